// mkpicture: turns a 640x480 PNG of at most 256 colours into the five picture
// bands and the DAC palette.
//
//   mkpicture PICTURE.png OUTDIR
//
// OUTDIR receives band0.bin..band4.bin (rows 96k..96k+95, 640 bytes a row)
// and palette.bin (256 entries of red, green, blue in the DAC's 6-bit range).
// An indexed PNG keeps its indexes and its palette; a grey or RGB one gets
// its colours numbered in the order they first appear, top row first. A
// picture of another size, or of more than 256 colours, is refused.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned width = 640, height = 480, band_rows = 96;

struct Picture {
    std::vector<uint8_t> pixels;       // width * height palette indexes
    std::vector<uint8_t> palette_rgb;  // 256 entries of 8-bit red, green, blue
};

struct Refusal {
    std::string why;
};

void png_fault(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

// Reads the rows as palette indexes, or as RGB triples when the PNG has no
// palette. Throws a Refusal for a file that libpng cannot read or that has
// the wrong size.
std::vector<uint8_t> read_rows(FILE* file, bool& indexed, std::vector<uint8_t>& plte)
{
    uint8_t signature[8] = {};
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8))
        throw Refusal{"not a PNG file"};

    std::string fault;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fault, png_fault, png_warning_ignored);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> rows;
    std::vector<png_bytep> row_pointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Refusal{"unreadable PNG: " + fault};
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w != width || h != height) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Refusal{std::to_string(w) + "x" + std::to_string(h) + " pixels, the picture must be 640x480"};
    }
    const int colour_type = png_get_color_type(png, info);
    indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        png_set_packing(png);
        png_colorp entries;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        for (int i = 0; i < count; ++i)
            plte.insert(plte.end(), {entries[i].red, entries[i].green, entries[i].blue});
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t stride = png_get_rowbytes(png, info);
    rows.resize(stride * height);
    for (unsigned y = 0; y < height; ++y)
        row_pointers.push_back(&rows[y * stride]);
    png_read_image(png, row_pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return rows;
}

Picture load(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw Refusal{"cannot open it"};
    bool indexed = false;
    Picture picture;
    std::vector<uint8_t> rows;
    try {
        rows = read_rows(file, indexed, picture.palette_rgb);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);

    if (indexed) {
        picture.pixels = std::move(rows);
        picture.palette_rgb.resize(768);
        return picture;
    }

    // Number the colours of an RGB picture as they first appear.
    std::map<uint32_t, uint8_t> index_of;
    picture.pixels.resize(width * height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t* rgb = &rows[3 * i];
        const uint32_t colour = uint32_t(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
        auto found = index_of.find(colour);
        if (found == index_of.end()) {
            if (index_of.size() == 256)
                throw Refusal{"more than 256 colours, the palette has 256 entries"};
            found = index_of.emplace(colour, uint8_t(index_of.size())).first;
            picture.palette_rgb.insert(picture.palette_rgb.end(), rgb, rgb + 3);
        }
        picture.pixels[i] = found->second;
    }
    picture.palette_rgb.resize(768);
    return picture;
}

// The DAC takes 6 bits a colour: 0..255 maps to the nearest of 0..63.
uint8_t dac_level(uint8_t level) { return uint8_t((level * 63 + 127) / 255); }

bool save(const std::string& path, const uint8_t* bytes, size_t count)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(count));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkpicture PICTURE.png OUTDIR\n");
        return 1;
    }
    const std::string source = argv[1], dir = argv[2];
    Picture picture;
    try {
        picture = load(source);
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "mkpicture: %s: %s\n", source.c_str(), refusal.why.c_str());
        return 1;
    }

    for (unsigned k = 0; k < height / band_rows; ++k) {
        const std::string band = dir + "/band" + std::to_string(k) + ".bin";
        if (!save(band, &picture.pixels[k * band_rows * width], band_rows * width)) {
            std::fprintf(stderr, "mkpicture: %s: cannot write it\n", band.c_str());
            return 1;
        }
    }
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = dac_level(picture.palette_rgb[i]);
    if (!save(dir + "/palette.bin", palette.data(), palette.size())) {
        std::fprintf(stderr, "mkpicture: %s/palette.bin: cannot write it\n", dir.c_str());
        return 1;
    }
    return 0;
}
