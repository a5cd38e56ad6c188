/*
 * Turns key names into the bytes a keyboard sends and into BIOS buffer words.
 * Machine::schedule_keys drives it: typed-ahead names go through key_word() into the BIOS buffer,
 * timed ones through key_bytes() into the Kbc queue. Both look a name up with single(), which
 * tries the named keys and then the plain layout table; key_bytes() alone also knows combinations
 * and raw bytes. An unknown name comes back as an empty optional, which schedule_keys turns into
 * an exception.
 */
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

// The characters of keys 00h-39h.
const char plain_keys[LAYOUT_KEYS + 1] =
    "\0\x1b"
    "1234567890-=\x08\t"
    "qwertyuiop[]\r\0"
    "asdfghjkl;'`\0\\"
    "zxcvbnm,./\0*\0 ";
// Indexed by scan code like plain_keys, so a zero holds the place of a key that types nothing,
// such as left Shift at 2Ah. Without it the later keys would move down by one.
const char shifted_keys[LAYOUT_KEYS + 1] =
    "\0\x1b"
    "!@#$%^&*()_+\x08\t"
    "QWERTYUIOP{}\r\0"
    "ASDFGHJKL:\"~\0|"
    "ZXCVBNM<>?\0*\0 ";

// The named keys, and the letters and digits by their character.
std::optional<Named> single(const std::string& name)
{
    for (const Named& k : named_keys)
        if (name == k.name)
            return k;
    if (name.size() != 1)
        return std::nullopt;
    const char c = name[0];
    if ((c < 'a' || c > 'z') && (c < '0' || c > '9'))
        return std::nullopt;
    for (uint8_t scan = 0; scan < LAYOUT_KEYS; ++scan)
        if (plain_keys[scan] == c)
            return Named{nullptr, scan, uint8_t(c)};
    return std::nullopt;
}

}  // namespace

uint8_t layout_char(uint8_t scan, bool shift)
{
    return scan < LAYOUT_KEYS ? uint8_t((shift ? shifted_keys : plain_keys)[scan]) : 0;
}

std::optional<KeyBytes> key_bytes(const std::string& name)
{
    if (auto k = single(name))
        return KeyBytes{{k->scan}, {uint8_t(k->scan | 0x80)}};
    if (name == "ctrl-alt-del")
        return KeyBytes{{0x1D, 0x38, 0x53}, {0xD3, 0xB8, 0x9D}};
    // Break sends its make and break codes together as it goes down, so only Ctrl is left for the
    // release.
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
            // An empty item, as in raw:1E,,9E, spoils the whole name. Break codes have to be spelt
            // out, because all raw bytes go into press and release stays empty.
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
    // The key a gives 1E61h. Shift and other keys without a character were refused above.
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
        // Kbc::script keeps bytes of the same time in the order of the calls, so a code of several
        // bytes stays in sequence.
        for (uint8_t b : bytes->press)
            kbc_.script(at, b);
        for (uint8_t b : bytes->release)
            kbc_.script(at + at_seconds(0.05), b);
    }
}

}  // namespace pcemu
