// The US keyboard in scan code set 1: the characters of its keys, and key
// names (as the command line and pcemu::KeyPress give them) turned into
// what the keyboard sends and into BIOS buffer words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pcemu {

struct KeyBytes {
    std::vector<uint8_t> press, release;  // release: sent 50 ms after press
};

// Scan code set 1, US layout: the character that key `scan` (below
// LAYOUT_KEYS) types, plain or with Shift; 0 for a key that types none.
enum : uint8_t { LAYOUT_KEYS = 0x3A };
uint8_t layout_char(uint8_t scan, bool shift);

std::optional<KeyBytes> key_bytes(const std::string& name);
// The BIOS buffer word (scan code << 8 | character) of a typed-ahead key.
std::optional<uint16_t> key_word(const std::string& name);

}  // namespace pcemu
