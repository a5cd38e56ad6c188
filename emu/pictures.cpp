/*
 * Turns captured screens into RGB pictures and saves them as PNG. A graphics frame maps each pixel
 * through its own DAC copy; a text page goes cell by cell through a CP437 font, the attribute
 * palette and then the DAC. Both paths widen the DAC's 6-bit levels to 8 bits and yield packed
 * rows of three bytes a pixel, the layout write_png() expects. The font is read from a file on the
 * first text picture and kept for later ones, with shades and blocks drawn in code instead.
 */
#include "pictures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace pcemu {

namespace {

// Scales so that 63 becomes exactly 255, where a shift by two would stop at 252; 32 gives 129. The
// mask drops the two bits a DAC level does not use.
uint8_t eight_bits(uint8_t six) { return uint8_t((six & 0x3F) * 255 / 63); }

// Code page 437 in Unicode.
const uint16_t cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The VGA's 16 text colours sit at these DAC entries (attribute palette).
const uint8_t attribute_palette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The shades and half blocks (B0h-B2h, DBh-DFh) are plain shapes, drawn here
// as the VGA's own font has them (console fonts lack some or substitute
// others). False for any other character.
bool block_element(uint8_t c, std::array<uint8_t, 16>& glyph)
{
    for (unsigned y = 0; y < 16; ++y) {
        switch (c) {
        // Bit 7 is the leftmost pixel. Alternating rows stagger the dots, and the three shades
        // light 2, 4 and 6 of every 8 pixels.
        case 0xB0: glyph[y] = (y & 1) ? 0x22 : 0x88; break;
        case 0xB1: glyph[y] = (y & 1) ? 0x55 : 0xAA; break;
        case 0xB2: glyph[y] = (y & 1) ? 0xDD : 0x77; break;
        case 0xDB: glyph[y] = 0xFF; break;
        case 0xDC: glyph[y] = y >= 8 ? 0xFF : 0x00; break;
        case 0xDD: glyph[y] = 0xF0; break;
        case 0xDE: glyph[y] = 0x0F; break;
        case 0xDF: glyph[y] = y < 8 ? 0xFF : 0x00; break;
        // Reached on the first row, before anything is stored, so the caller's glyph is unchanged.
        default: return false;
        }
    }
    return true;
}

// A PSF1 font with its Unicode table: 16 bytes a glyph, reordered into CP437.
std::array<std::array<uint8_t, 16>, 256> cp437_font()
{
    // gzopen() also reads files that are not compressed, so either form of the font works.
    gzFile f = gzopen(PCEMU_FONT, "rb");
    if (!f)
        throw std::runtime_error("cannot read the font " PCEMU_FONT);
    std::vector<uint8_t> data;
    uint8_t buffer[4096];
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    gzclose(f);
    // Bytes 0 and 1 are the magic number, byte 2 the mode flags and byte 3 the glyph height. The
    // size test comes first so that the header can be indexed.
    if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != 16 || !(data[2] & 0x02))
        throw std::runtime_error(PCEMU_FONT ": not an 8x16 PSF1 font with a Unicode table");
    unsigned glyphs = (data[2] & 0x01) ? 512 : 256;
    // The Unicode table follows the bitmaps: with 256 glyphs it starts at 4 + 4096 = 4100.
    size_t table = 4 + size_t(glyphs) * 16;
    std::map<uint16_t, unsigned> glyph_of;
    unsigned glyph = 0;
    // The table holds one list of 16-bit codes per glyph, in glyph order. Testing at + 1 keeps a
    // cut-off last code from being read past the end.
    for (size_t at = table; at + 1 < data.size() && glyph < glyphs; at += 2) {
        uint16_t code = uint16_t(data[at] | data[at + 1] << 8);
        // FFFFh closes a glyph's list, so the count advances even for an empty one. If two glyphs
        // claim a code, the first keeps it.
        if (code == 0xFFFF)
            ++glyph;
        else if (code != 0xFFFE && !glyph_of.count(code))
            glyph_of[code] = glyph;
    }
    // Zeroed, and the loop starts at 1, so character 0 stays blank.
    std::array<std::array<uint8_t, 16>, 256> font{};
    for (int c = 1; c < 256; ++c) {
        if (block_element(uint8_t(c), font[c]))
            continue;
        auto it = glyph_of.find(cp437[c]);
        if (it == glyph_of.end())
            it = glyph_of.find(0xFFFD);  // the replacement glyph
        // With no replacement glyph either, the character stays blank. An entry in the map implies
        // data beyond the table's start, so every bitmap is present; glyph 65 begins at 4 + 1040 =
        // 1044.
        if (it != glyph_of.end())
            std::copy_n(data.begin() + 4 + it->second * 16, 16, font[c].begin());
    }
    return font;
}

}  // namespace

Rgb frame_picture(const Frame& frame)
{
    // Sized from the pixels held, so an empty frame gives an empty picture.
    Rgb p{frame.width, frame.height, std::vector<uint8_t>(frame.pixels.size() * 3)};
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        for (int k = 0; k < 3; ++k)
            p.pixels[i * 3 + k] = eight_bits(frame.dac[frame.pixels[i] * 3 + k]);
    return p;
}

Rgb text_picture(const std::vector<uint8_t>& cells, const std::array<uint8_t, 768>& dac)
{
    // Built once, on the first call; if loading throws, the next call tries again.
    static const auto font = cp437_font();
    Rgb p{640, 400, std::vector<uint8_t>(640 * 400 * 3)};
    for (unsigned row = 0; row < 25; ++row)
        for (unsigned col = 0; col < 80; ++col) {
            // The caller must supply at least 4000 bytes, since the size is not checked here.
            uint8_t ch = cells[(row * 80 + col) * 2], attr = cells[(row * 80 + col) * 2 + 1];
            // Bit 7 is blink, so the background has 8 colours.
            const uint8_t* fg = &dac[attribute_palette[attr & 0x0F] * 3];
            // Attribute 1Eh takes DAC entry 01h for the background and 3Eh for the foreground; 9Eh
            // looks the same, as its blink bit is masked off.
            const uint8_t* bg = &dac[attribute_palette[(attr >> 4) & 0x07] * 3];
            for (unsigned y = 0; y < 16; ++y)
                for (unsigned x = 0; x < 8; ++x) {
                    const uint8_t* c = (font[ch][y] & (0x80 >> x)) ? fg : bg;
                    // Row 1, column 2, y 3, x 4 is pixel 19 * 640 + 20 = 12180, at byte 36540.
                    size_t at = ((row * 16 + y) * 640 + col * 8 + x) * 3;
                    for (int k = 0; k < 3; ++k)
                        p.pixels[at + k] = eight_bits(c[k]);
                }
        }
    return p;
}

bool write_png(const std::string& path, const Rgb& picture)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a nonzero result, so any failure below frees
    // its structures and closes the file. A zero width or height ends this way too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, so row y starts at y * width * 3; size_t keeps that product
    // from wrapping at 32 bits.
    for (unsigned y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<uint8_t*>(&picture.pixels[size_t(y) * picture.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    return fclose(f) == 0;
}

}  // namespace pcemu
