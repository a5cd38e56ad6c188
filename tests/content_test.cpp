// The content converters on small pictures and screens made here, their
// refusals, and the constraints of the content the build embedded.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "loader_files.h"

using namespace loader_files;
namespace fs = std::filesystem;

namespace {

// status is what std::system returned, not a decoded exit code, so the tests only compare it with
// zero.
struct Outcome {
    int status;
    std::string messages;
};

// Deletes the directory an earlier run left and makes it anew, so a test can't pass on stale
// output. Names must differ between cases, as a reused name wipes the earlier case's files.
fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::path(LOADER_TESTS_DIR) / "content_scratch" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

Outcome run(const std::string& command, const fs::path& dir)
{
    const fs::path log = dir / "messages.txt";
    const int status = std::system((command + " 2>" + log.string()).c_str());
    const std::vector<uint8_t> text = read_file(log.string());
    return {status, std::string(text.begin(), text.end())};
}

void save(const fs::path& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// ------------------------------------------------------------ pictures

struct Png {
    unsigned width = 640, height = 480;
    int colour_type = PNG_COLOR_TYPE_PALETTE, bit_depth = 8;
    std::vector<uint8_t> pixels;  // one index or RGB triple a pixel, unpacked
    std::vector<png_color> palette;
};

// pixels must hold height full rows in the unpacked form. The calls follow libpng's order: header
// and palette first, then png_write_info, and only after it the packing request, then the rows.
void write_png(const fs::path& path, const Png& image)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    png_write_info(png, info);
    if (image.bit_depth < 8)
        png_set_packing(png);
    const size_t stride = image.colour_type == PNG_COLOR_TYPE_RGB ? image.width * 3 : image.width;
    for (unsigned y = 0; y < image.height; ++y)
        png_write_row(png, &image.pixels[y * stride]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Rounds to nearest: 128 gives 31.62 and so 32, where cutting off the fraction would give 31.
uint8_t dac_level(int level) { return uint8_t(std::lround(level * 63 / 255.0)); }

std::vector<uint8_t> bands(const fs::path& dir)
{
    // Joined in order, the five bands of 96 * 640 = 61440 bytes make up the 307200 pixels of the
    // screen.
    std::vector<uint8_t> all;
    for (int k = 0; k < 5; ++k) {
        const std::vector<uint8_t> band = read_file((dir / ("band" + std::to_string(k) + ".bin")).string());
        EXPECT_EQ(band.size(), 61440u) << "band " << k;
        all.insert(all.end(), band.begin(), band.end());
    }
    return all;
}

// Pixel (x, y) lands in byte (y - 96k) * 640 + x of band k, whatever the bit
// depth of the indexes; the palette goes to the nearest 6-bit level.
TEST(PictureConverter, SplitsAnIndexedPictureIntoBandsAndScalesThePalette)
{
    for (int depth : {8, 4, 1}) {
        SCOPED_TRACE("bit depth " + std::to_string(depth));
        const fs::path dir = scratch("indexed" + std::to_string(depth));
        const int colours = 1 << depth;
        Png image;
        image.bit_depth = depth;
        // The x * y term gives neighbouring rows different steps, so a shifted row or column shows
        // up. Pixel (1, 2) is 7 + 26 + 2 = 35, which at depth 4 becomes 35 % 16 = 3.
        for (unsigned y = 0; y < 480; ++y)
            for (unsigned x = 0; x < 640; ++x)
                image.pixels.push_back(uint8_t((x * 7 + y * 13 + x * y) % colours));
        // Each channel runs differently, so swapped channels fail: entry 100 is (100, 155, 44), as
        // 300 % 256 = 44.
        for (int i = 0; i < colours; ++i)
            image.palette.push_back({png_byte(i), png_byte(255 - i), png_byte(i * 3 % 256)});
        write_png(dir / "in.png", image);

        const Outcome r = run(std::string(MKPICTURE) + " " + (dir / "in.png").string() + " " + dir.string(), dir);
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(bands(dir), image.pixels);
        const std::vector<uint8_t> palette = read_file((dir / "palette.bin").string());
        ASSERT_EQ(palette.size(), 768u);
        // The output has 256 entries at each depth; those past the PNG's own palette, 16 to 255 at
        // depth 4, must be zero.
        for (int i = 0; i < 256; ++i) {
            const bool used = i < colours;
            EXPECT_EQ(palette[3 * i], used ? dac_level(i) : 0) << "entry " << i;
            EXPECT_EQ(palette[3 * i + 1], used ? dac_level(255 - i) : 0) << "entry " << i;
            EXPECT_EQ(palette[3 * i + 2], used ? dac_level(i * 3 % 256) : 0) << "entry " << i;
        }
    }
}

// How the converter orders the colours it finds is left open: each sampled pixel is looked up
// through the palette and must give back its source colour at DAC precision.
TEST(PictureConverter, NumbersTheColoursOfAnRgbPicture)
{
    const fs::path dir = scratch("rgb");
    Png image;
    image.colour_type = PNG_COLOR_TYPE_RGB;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) {
            // Pixel (100, 70) lies in tile column 2 and row 2, so c = 2 + 32 = 34. Red equals c,
            // which makes all 256 colours distinct and fills the palette exactly to its limit.
            const int c = (x / 40 + y / 30 * 16) % 256;  // 256 colours, 16x16 tiles
            image.pixels.insert(image.pixels.end(), {uint8_t(c), uint8_t(c * 5), uint8_t(255 - c)});
        }
    write_png(dir / "in.png", image);

    const Outcome r = run(std::string(MKPICTURE) + " " + (dir / "in.png").string() + " " + dir.string(), dir);
    ASSERT_EQ(r.status, 0) << r.messages;
    const std::vector<uint8_t> pixels = bands(dir), palette = read_file((dir / "palette.bin").string());
    ASSERT_EQ(palette.size(), 768u);
    // 997 shares no factor with the row length 640, so the samples wander across the columns
    // instead of staying in a few.
    for (size_t i = 0; i < pixels.size(); i += 997) {
        const uint8_t* rgb = &image.pixels[3 * i];
        EXPECT_EQ(palette[3 * pixels[i]], dac_level(rgb[0])) << "pixel " << i;
        EXPECT_EQ(palette[3 * pixels[i] + 1], dac_level(rgb[1])) << "pixel " << i;
        EXPECT_EQ(palette[3 * pixels[i] + 2], dac_level(rgb[2])) << "pixel " << i;
    }
}

TEST(PictureConverter, RefusesWhatDoesNotFitTheScreenOrThePalette)
{
    struct Case {
        const char* name;
        std::string fault;
    };
    // The name does three jobs: it picks the input built below, names the scratch directory and
    // names the PNG. No branch matches "missing", so that file is never written.
    const Case cases[] = {
        {"small", "320x200 pixels, the picture must be 640x480"},
        {"tall", "640x481 pixels, the picture must be 640x480"},
        {"colourful", "more than 256 colours"},
        {"text", "not a PNG file"},
        {"missing", "cannot open it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = scratch(std::string("refuse_") + c.name), in = dir / (std::string(c.name) + ".png");
        Png image;
        if (std::string(c.name) == "small" || std::string(c.name) == "tall") {
            image.width = c.name[0] == 's' ? 320 : 640;
            image.height = c.name[0] == 's' ? 200 : 481;
            image.pixels.assign(image.width * image.height, 0);
            image.palette.push_back({0, 0, 0});
            write_png(in, image);
        } else if (std::string(c.name) == "colourful") {
            image.colour_type = PNG_COLOR_TYPE_RGB;
            image.pixels.assign(640 * 480 * 3, 0);
            // Green takes the ninth bit: i = 256 gives (0, 1, 0), distinct from i = 0. The rest of
            // the picture is black, already counted as i = 0, so the total is exactly 257, one
            // over the limit.
            for (int i = 0; i < 257; ++i)  // 257 colours in the first row
                image.pixels[3 * i] = uint8_t(i), image.pixels[3 * i + 1] = uint8_t(i >> 8);
            write_png(in, image);
        } else if (std::string(c.name) == "text") {
            save(in, "a picture, honestly\n");
        }
        const Outcome r = run(std::string(MKPICTURE) + " " + in.string() + " " + dir.string(), dir);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.messages.find(in.string()), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find(c.fault), std::string::npos) << r.messages;
    }
}

// ------------------------------------------------------------ closing screens

const std::string esc = "\x1b[";

std::vector<uint8_t> convert_screen(const std::string& name, const std::string& art, Outcome& result)
{
    const fs::path dir = scratch("screen_" + name);
    save(dir / (name + ".ans"), art);
    result = run(std::string(MKCLOSING) + " " + (dir / (name + ".ans")).string() + " " + (dir / "out.bin").string(),
                 dir);
    return read_file((dir / "out.bin").string());
}

// The end-of-file byte and a SAUCE record for ANSI art of columns x rows.
std::string sauce(uint8_t columns, uint8_t rows)
{
    // After the 1Ah byte come 128 bytes: 7 of signature and version, 83 of text fields, 4 of file
    // size, 2 of type, 4 of columns and rows (low byte first), 28 left at zero. Counted and braced
    // strings keep the zero bytes.
    return std::string("\x1ASAUCE00") + std::string(83, ' ') + std::string(4, '\0') +
           std::string{'\x01', '\x01', char(columns), '\0', char(rows), '\0'} + std::string(28, '\0');
}

// A cell is two bytes, character then attribute: row 4, column 2 is cell 322, bytes 644 and 645.
uint8_t glyph(const std::vector<uint8_t>& s, int row, int column) { return s[(row * 80 + column) * 2]; }
uint8_t attribute(const std::vector<uint8_t>& s, int row, int column) { return s[(row * 80 + column) * 2 + 1]; }

TEST(ClosingConverter, PlacesCp437CellsWithTheirColours)
{
    // An editor's preamble (wrap mode, clear screen); row 1: bright yellow on
    // blue, a skip of five cells, red; row 2 a full 80-column line of blocks,
    // after which the cursor stands at the start of row 3 without CR LF; row 4
    // a box corner placed by cursor position, the place saved and restored
    // around an erased row 9; then a SAUCE record.
    const std::string full(80, '\xDB');
    // Cursor positions count from 1, the checks from 0: 5;3H is row 4, column 2. The save happens
    // after the corner is written, so the restored cursor stands at column 3, where w goes. The K
    // sent from 10;2H clears b and c but leaves a.
    const std::string art = esc + "?7h" + esc + "2J\r\n" + esc + "1;33;44mAB" + esc + "0m" + esc + "5C" + esc + "31m\xB0\r\n" + esc + "0;36m" +
                            full + esc + "0mZ" + esc + "5;3H" + esc + "1;37;42m\xC9" + esc + "s" + esc + "10;1Habc" + esc + "10;2H" +
                            esc + "K" + esc + "uw" + sauce(80, 25);
    Outcome r;
    const std::vector<uint8_t> s = convert_screen("cells", art, r);
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(s.size(), 4000u);
    EXPECT_EQ(glyph(s, 1, 0), 'A');
    // Blue background 1, yellow 6 plus 8 for bold: 1Eh. ANSI numbers red and blue the other way
    // round from the attribute byte, so 44 becomes 1 and, below, 31 becomes 4.
    EXPECT_EQ(attribute(s, 1, 0), 0x1E);
    EXPECT_EQ(attribute(s, 1, 1), 0x1E);
    // Moving the cursor writes nothing, so these cells keep the blank fill of a space with
    // attribute 0Fh, not the 07h that the reset had just set.
    for (int column = 2; column < 7; ++column)
        EXPECT_EQ(attribute(s, 1, column) << 8 | glyph(s, 1, column), 0x0F20) << "skipped cell " << column;
    EXPECT_EQ(glyph(s, 1, 7), 0xB0);
    EXPECT_EQ(attribute(s, 1, 7), 0x04);
    EXPECT_EQ(glyph(s, 2, 79), 0xDB);
    EXPECT_EQ(attribute(s, 2, 79), 0x03);
    EXPECT_EQ(glyph(s, 3, 0), 'Z');
    EXPECT_EQ(attribute(s, 3, 0), 0x07);
    EXPECT_EQ(glyph(s, 4, 2), 0xC9);
    EXPECT_EQ(attribute(s, 4, 2), 0x2F);
    EXPECT_EQ(glyph(s, 4, 3), 'w');
    EXPECT_EQ(glyph(s, 9, 0), 'a');
    EXPECT_EQ(attribute(s, 9, 1) << 8 | glyph(s, 9, 1), 0x0F20) << "erased";
    EXPECT_EQ(attribute(s, 5, 0) << 8 | glyph(s, 5, 0), 0x0F20);
}

TEST(ClosingConverter, RefusesBlinkOversizeAndTextInTheBlankRows)
{
    struct Case {
        const char* name;
        std::string art, fault;
    };
    // Row 23 is addressed as 24;1H. The coloured space shows that a background alone makes a cell
    // count as not blank. 103 asks for a bright background, which needs attribute bit 7, the same
    // bit as blink. Twenty-five line feeds put x on row 25, one past the last.
    const Case cases[] = {
        {"row0", "  x", "row 0 must be blank"},
        {"row23", esc + "24;1H" + "x", "row 23 must be blank"},
        {"row24_colour", esc + "25;80H" + esc + "44m ", "row 24 must be blank"},
        {"blink", "\r\n" + esc + "5;31mx", "blink bit set at row 1"},
        {"bright_background", "\r\n\r\n" + esc + "103mx", "blink bit set at row 2"},
        {"too_tall", std::string(25, '\n') + "x", "25 rows"},
        {"too_wide", sauce(160, 25), "160 columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r;
        convert_screen(c.name, c.art, r);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.messages.find(std::string(c.name) + ".ans"), std::string::npos) << r.messages;
        EXPECT_NE(r.messages.find(c.fault), std::string::npos) << r.messages;
    }
}

// ------------------------------------------------------------ the embedded content

TEST(EmbeddedContent, PaletteLiesInTheDacRangeAndReachesItsTop)
{
    const std::vector<uint8_t> palette = read_file(content_path("palette.bin"));
    ASSERT_EQ(palette.size(), 768u);
    uint8_t top = 0;
    for (size_t i = 0; i < palette.size(); ++i) {
        EXPECT_LE(palette[i], 63) << "value " << i;
        top = std::max(top, palette[i]);
    }
    // The range check alone would pass a palette scaled too dark; full brightness must occur
    // somewhere.
    EXPECT_EQ(top, 63);
}

TEST(EmbeddedContent, PictureFillsFiveBandsWithMostOfThePalette)
{
    const std::vector<uint8_t> pixels = bands(LOADER_CONTENT_DIR);
    EXPECT_GE(std::set<uint8_t>(pixels.begin(), pixels.end()).size(), 200u);
}

TEST(EmbeddedContent, ClosingScreenIsColouredTextArtWithBlankEdgesAndNoBlink)
{
    const std::vector<uint8_t> s = read_file(content_path("closing.bin"));
    ASSERT_EQ(s.size(), 4000u);
    for (int row : {0, 23, 24})
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(attribute(s, row, column) << 8 | glyph(s, row, column), 0x0F20)
                << "row " << row << " column " << column;
    std::set<int> foregrounds;
    int art_cells = 0;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(s[2 * i + 1] & 0x80, 0) << "blink at cell " << i;
        // A space shows no foreground, so its colour is not counted.
        if (s[2 * i] != ' ')
            foregrounds.insert(s[2 * i + 1] & 0x0F);
        art_cells += s[2 * i] >= 0xB0 && s[2 * i] <= 0xDF;  // CP437 shades, lines and blocks
    }
    EXPECT_GE(foregrounds.size(), 4u);
    EXPECT_GE(art_cells, 100);
}

}  // namespace
