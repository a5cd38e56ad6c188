// Pictures of the screen for people to look at: the graphics frame in the
// DAC's colours, and the text page drawn with a CP437 8x16 font (Debian's
// console-setup font Uni2-VGA16, found through its Unicode table) in the
// colours the attribute palette and the DAC give the 16 text colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pcemu.h"

namespace pcemu {

struct Rgb {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels;  // red, green, blue a pixel
};

Rgb frame_picture(const Frame& frame);
// 80x25 cells (character, attribute) as 640x400 pixels. Throws
// std::runtime_error when the font cannot be read.
Rgb text_picture(const std::vector<uint8_t>& cells, const std::array<uint8_t, 768>& dac);
bool write_png(const std::string& path, const Rgb& picture);

}  // namespace pcemu
