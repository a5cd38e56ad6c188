// What the build made: LOADER.EXE, its symbol table and the built content.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace loader_files {

inline std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

inline std::string exe_path() { return LOADER_BUILD_DIR "/LOADER.EXE"; }
inline std::string content_path(const std::string& item) { return LOADER_CONTENT_DIR "/" + item; }

// The picture as the build embeds it: its five bands, rows 0 to 479.
inline std::vector<uint8_t> embedded_picture()
{
    std::vector<uint8_t> picture;
    for (int band = 0; band < 5; ++band) {
        const std::vector<uint8_t> bytes = read_file(content_path("band" + std::to_string(band) + ".bin"));
        picture.insert(picture.end(), bytes.begin(), bytes.end());
    }
    return picture;
}

struct Symbol {
    uint32_t address = 0, size = 0;
};

// LOADER.sym: "address size name" a line, in hex.
inline std::map<std::string, Symbol> symbols()
{
    std::map<std::string, Symbol> table;
    std::ifstream in(LOADER_BUILD_DIR "/LOADER.sym");
    std::string address, size, name;
    while (in >> address >> size >> name)
        table[name] = Symbol{uint32_t(std::stoul(address, nullptr, 16)), uint32_t(std::stoul(size, nullptr, 16))};
    return table;
}

inline uint16_t le16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }

}  // namespace loader_files
