#include "keys.h"

#include <cstdlib>
#include <stdexcept>

#include "machine.h"

namespace pcemu {

namespace {

// Make codes of the single keys; the break code is the make code | 80h.
struct Named {
    const char* name;
    uint8_t scan;
    uint8_t ascii;
};

const Named named_keys[] = {
    {"esc", 0x01, 0x1B},   {"enter", 0x1C, 0x0D},  {"space", 0x39, 0x20}, {"lshift", 0x2A, 0},
    {"rshift", 0x36, 0},   {"lctrl", 0x1D, 0},     {"lalt", 0x38, 0},     {"capslock", 0x3A, 0},
    {"numlock", 0x45, 0},
};

const char letters_row[] = "qwertyuiopasdfghjklzxcvbnm";
const uint8_t letter_scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                                0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};

std::optional<Named> single(const std::string& name)
{
    for (const Named& k : named_keys)
        if (name == k.name)
            return k;
    if (name.size() == 1) {
        char c = name[0];
        if (c >= '1' && c <= '9')
            return Named{nullptr, uint8_t(0x02 + (c - '1')), uint8_t(c)};
        if (c == '0')
            return Named{nullptr, 0x0B, '0'};
        for (int i = 0; i < 26; ++i)
            if (letters_row[i] == c)
                return Named{nullptr, letter_scans[i], uint8_t(c)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyBytes> key_bytes(const std::string& name)
{
    if (auto k = single(name))
        return KeyBytes{{k->scan}, {uint8_t(k->scan | 0x80)}};
    if (name == "ctrl-alt-del")
        return KeyBytes{{0x1D, 0x38, 0x53}, {0xD3, 0xB8, 0x9D}};
    if (name == "ctrl-break")
        return KeyBytes{{0x1D, 0xE0, 0x46, 0xE0, 0xC6}, {0x9D}};
    if (name == "ctrl-c")
        return KeyBytes{{0x1D, 0x2E}, {0xAE, 0x9D}};
    if (name == "pause")
        return KeyBytes{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}};
    if (name == "printscreen")
        return KeyBytes{{0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}};
    if (name == "sysrq")
        return KeyBytes{{0x38, 0x54}, {0xD4, 0xB8}};
    if (name.rfind("raw:", 0) == 0) {
        KeyBytes raw;
        size_t at = 4;
        while (at < name.size()) {
            size_t comma = name.find(',', at);
            std::string hex = name.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            char* end = nullptr;
            unsigned long v = std::strtoul(hex.c_str(), &end, 16);
            if (hex.empty() || hex.size() > 2 || *end)
                return std::nullopt;
            raw.press.push_back(uint8_t(v));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        if (raw.press.empty())
            return std::nullopt;
        return raw;
    }
    return std::nullopt;
}

std::optional<uint16_t> key_word(const std::string& name)
{
    auto k = single(name);
    if (!k || !k->ascii)
        return std::nullopt;
    return uint16_t(k->scan << 8 | k->ascii);
}

// The scripted keys into the keyboard controller, the typed-ahead ones into
// the BIOS buffer.
void Machine::schedule_keys()
{
    for (const std::string& name : config_.type_ahead) {
        auto word = key_word(name);
        if (!word)
            throw std::runtime_error("not a key to type ahead: " + name);
        type_ahead(*word);
    }
    for (const KeyPress& key : config_.keys) {
        auto bytes = key_bytes(key.key);
        if (!bytes)
            throw std::runtime_error("not a key: " + key.key);
        uint64_t at = at_seconds(key.at_seconds);
        for (uint8_t b : bytes->press)
            kbc_.script(at, b);
        for (uint8_t b : bytes->release)
            kbc_.script(at + at_seconds(0.05), b);
    }
}

}  // namespace pcemu
