// mkclosing: turns ANSI text art (.ANS: CP437 bytes with ANSI.SYS escape
// sequences, optionally followed by a SAUCE record) into the 80x25 closing
// screen: 4,000 bytes of character, attribute, the layout of the colour text
// page at B800h.
//
//   mkclosing SCREEN.ans OUT.bin
//
// Cells the art never writes are spaces on attribute 0Fh. The screen is
// refused when the art reaches past 80x25, when a cell has the blink bit
// (attribute bit 7: SGR 5 or a bright background), or when rows 0, 23 and 24
// are not blank: the screen slides in so that rows 0..22 show on text rows
// 2..24, and rows 23 and 24 never show at all.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int columns = 80, rows = 25;
constexpr uint8_t blank_attribute = 0x0F, blink = 0x80;
constexpr int blank_rows[] = {0, 23, 24};

struct Refusal {
    std::string why;
};

// ANSI colour numbers run red = 1, green = 2, blue = 4; the text
// attribute's run blue = 1, green = 2, red = 4.
constexpr uint8_t vga_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// As with DOS's ANSI.SYS, a glyph in the last column moves the cursor to the
// start of the next row at once, so a full 80-column row needs no CR LF (and
// one after it leaves a row empty).
struct Cursor {
    int row = 0, column = 0;
    uint8_t attribute = 0x07;
};

// SGR: the attribute as ANSI.SYS builds it.
void select_graphic_rendition(uint8_t& attribute, const std::vector<int>& params)
{
    for (int p : params) {
        if (p == 0)
            attribute = 0x07;
        else if (p == 1)
            attribute |= 0x08;
        else if (p == 22)
            attribute &= ~0x08;
        else if (p == 5 || p == 6)
            attribute |= blink;
        else if (p == 25)
            attribute &= ~blink;
        else if (p >= 30 && p <= 37)
            attribute = uint8_t((attribute & 0xF8) | vga_colour[p - 30]);
        else if (p == 39)
            attribute = uint8_t((attribute & 0xF8) | 7);
        else if (p >= 90 && p <= 97)
            attribute = uint8_t((attribute & 0xF0) | 0x08 | vga_colour[p - 90]);
        else if (p >= 40 && p <= 47)
            attribute = uint8_t((attribute & 0x8F) | vga_colour[p - 40] << 4);
        else if (p == 49)
            attribute &= 0x8F;
        else if (p >= 100 && p <= 107)
            attribute = uint8_t((attribute & 0x0F) | blink | vga_colour[p - 100] << 4);
        else
            throw Refusal{"unsupported SGR parameter " + std::to_string(p)};
    }
}

std::vector<uint8_t> convert(const std::vector<uint8_t>& art)
{
    std::vector<uint8_t> screen(columns * rows * 2);
    auto clear = [&](int from, int to) {
        for (int cell = from; cell < to; ++cell) {
            screen[2 * cell] = ' ';
            screen[2 * cell + 1] = blank_attribute;
        }
    };
    clear(0, columns * rows);
    Cursor at, saved;
    auto put = [&](uint8_t glyph) {
        if (at.row >= rows)
            throw Refusal{"art reaches row " + std::to_string(at.row) + ", the screen has 25 rows"};
        uint8_t* cell = &screen[(at.row * columns + at.column) * 2];
        cell[0] = glyph;
        cell[1] = at.attribute;
        if (++at.column == columns) {
            at.column = 0;
            ++at.row;
        }
    };

    for (size_t i = 0; i < art.size(); ++i) {
        const uint8_t byte = art[i];
        if (byte == 0x1A)  // end of the art; a SAUCE record may follow
            break;
        if (byte == '\r') {
            at.column = 0;
        } else if (byte == '\n') {
            ++at.row;
        } else if (byte == '\t') {
            at.column = std::min(columns - 1, (at.column / 8 + 1) * 8);
        } else if (byte == 0x1B && i + 1 < art.size() && art[i + 1] == '[') {
            std::vector<int> params;
            int value = -1;
            size_t k = i + 2;
            const bool private_mode = k < art.size() && art[k] == '?';  // ESC[?7h and the like: no effect here
            k += private_mode;
            for (; k < art.size() && ((art[k] >= '0' && art[k] <= '9') || art[k] == ';'); ++k) {
                if (art[k] == ';') {
                    params.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else {
                    value = (value < 0 ? 0 : value * 10) + (art[k] - '0');
                }
            }
            if (value >= 0 || !params.empty())
                params.push_back(value < 0 ? 0 : value);
            if (k == art.size())
                throw Refusal{"escape sequence cut short at byte " + std::to_string(i)};
            const int n = params.empty() || params[0] == 0 ? 1 : params[0];
            if (private_mode) {
                i = k;
                continue;
            }
            switch (art[k]) {
            case 'm':
                select_graphic_rendition(at.attribute, params.empty() ? std::vector<int>{0} : params);
                break;
            case 'C':
                at.column = std::min(columns - 1, at.column + n);
                break;
            case 'D':
                at.column = std::max(0, at.column - n);
                break;
            case 'A':
                at.row = std::max(0, at.row - n);
                break;
            case 'B':
                at.row += n;
                break;
            case 'H':
            case 'f':
                at.row = n - 1;
                at.column = std::min(columns, params.size() > 1 && params[1] ? params[1] : 1) - 1;
                break;
            case 's':
                saved = at;
                break;
            case 'u':
                at.row = saved.row;
                at.column = saved.column;
                break;
            case 'J':  // ESC[2J clears the screen and homes the cursor
                clear(0, columns * rows);
                at.row = at.column = 0;
                break;
            case 'K':  // erase to the end of the row
                if (at.row < rows)
                    clear(at.row * columns + at.column, (at.row + 1) * columns);
                break;
            default:
                throw Refusal{std::string("unsupported escape sequence ESC[...") + char(art[k]) + " at byte " +
                              std::to_string(i)};
            }
            i = k;
        } else {
            put(byte);
        }
    }
    return screen;
}

// A SAUCE record (128 bytes at the end, "SAUCE00") that describes a
// character screen must say 80 columns.
void check_sauce(const std::vector<uint8_t>& art)
{
    if (art.size() < 128)
        return;
    const uint8_t* sauce = &art[art.size() - 128];
    if (std::string(sauce, sauce + 7) != "SAUCE00")
        return;
    const int sauce_columns = sauce[96] | sauce[97] << 8, sauce_rows = sauce[98] | sauce[99] << 8;
    if (sauce[94] == 1 && sauce_columns && sauce_columns != columns)
        throw Refusal{"SAUCE record says " + std::to_string(sauce_columns) + " columns, the screen has 80"};
    if (sauce[94] == 1 && sauce_rows > rows)
        throw Refusal{"SAUCE record says " + std::to_string(sauce_rows) + " rows, the screen has 25"};
}

void check(const std::vector<uint8_t>& screen)
{
    char where[96];
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const uint8_t attribute = screen[(row * columns + column) * 2 + 1];
            if (attribute & blink) {
                std::snprintf(where, sizeof where, "blink bit set at row %d, column %d (attribute %02Xh)", row,
                              column, attribute);
                throw Refusal{where};
            }
        }
    for (int row : blank_rows)
        for (int column = 0; column < columns; ++column) {
            const uint8_t glyph = screen[(row * columns + column) * 2];
            const uint8_t attribute = screen[(row * columns + column) * 2 + 1];
            if (glyph != ' ' || attribute != blank_attribute) {
                std::snprintf(where, sizeof where,
                              "row %d must be blank (spaces on 0Fh), column %d holds %02Xh on %02Xh", row, column,
                              glyph, attribute);
                throw Refusal{where};
            }
        }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkclosing SCREEN.ans OUT.bin\n");
        return 1;
    }
    const std::string source = argv[1];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkclosing: %s: cannot open it\n", source.c_str());
        return 1;
    }
    const std::vector<uint8_t> art((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> screen;
    try {
        check_sauce(art);
        screen = convert(art);
        check(screen);
    } catch (const Refusal& refusal) {
        std::fprintf(stderr, "mkclosing: %s: %s\n", source.c_str(), refusal.why.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(screen.data()), std::streamsize(screen.size()));
    if (!out) {
        std::fprintf(stderr, "mkclosing: %s: cannot write it\n", argv[2]);
        return 1;
    }
    return 0;
}
