// provisional: writes stand-in content of the exact sizes and formats until
// the real content is built.
//
//   provisional picture OUTDIR   a test picture in five bands, a grey palette
//   provisional song OUTDIR      a minimal CMF 1.1 song
//   provisional screen OUTDIR    a closing screen with one line of text
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

static void save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

int main(int argc, char** argv)
{
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "picture" && what != "song" && what != "screen") {
        std::fprintf(stderr, "usage: provisional picture|song|screen OUTDIR\n");
        return 1;
    }
    const std::string dir = argv[2];
    if (what == "picture") {

    for (int k = 0; k < 5; ++k) {
        std::vector<uint8_t> band(61440);
        for (int row = 0; row < 96; ++row)
            for (int x = 0; x < 640; ++x)
                band[row * 640 + x] = uint8_t((x + (96 * k + row)) / 4);
        save(dir + "/band" + std::to_string(k) + ".bin", band);
    }

    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i)
        palette[i] = uint8_t((i / 3) >> 2);
    save(dir + "/palette.bin", palette);
    }
    if (what == "song") {

    // CMF 1.1: header, 9 instrument records, a music block that is one text
    // event and the end of track at 1839h, FFh at 183Ch, zeros to 6,272.
    std::vector<uint8_t> song(6272, 0);
    auto put16 = [&](size_t at, uint16_t v) { song[at] = uint8_t(v); song[at + 1] = uint8_t(v >> 8); };
    std::memcpy(&song[0], "CTMF", 4);
    put16(0x04, 0x0101);
    put16(0x06, 0x0028);
    put16(0x08, 0x00B8);
    put16(0x0A, 45);
    put16(0x0C, 96);
    for (int ch = 0; ch < 16; ++ch)
        song[0x14 + ch] = (ch <= 4 || ch >= 11) ? 1 : 0;
    put16(0x24, 9);
    put16(0x26, 0x0080);
    static const uint8_t sine[16] = {0x01, 0x01, 0x10, 0x00, 0xF0, 0xF0, 0x77, 0x77, 0, 0, 0x00};
    for (int i = 0; i < 9; ++i)
        std::memcpy(&song[0x28 + 16 * i], sine, 16);
    const size_t text_len = 0x1839 - 0xB8 - 5;  // delta, FF 01, two length bytes
    size_t at = 0xB8;
    song[at++] = 0x00;
    song[at++] = 0xFF;
    song[at++] = 0x01;
    song[at++] = uint8_t(0x80 | (text_len >> 7));
    song[at++] = uint8_t(text_len & 0x7F);
    std::memset(&song[at], ' ', text_len);
    at += text_len;
    const uint8_t end_of_track[] = {0xFF, 0x2F, 0x00, 0xFF};
    std::memcpy(&song[at], end_of_track, sizeof end_of_track);
    save(dir + "/song.cmf", song);
    }
    if (what == "screen") {

    std::vector<uint8_t> screen(4000);
    for (int i = 0; i < 2000; ++i) {
        screen[2 * i] = ' ';
        screen[2 * i + 1] = 0x0F;
    }
    const char* line = "LOADER";
    for (size_t i = 0; line[i]; ++i)
        screen[160 * 10 + 2 * (37 + i)] = uint8_t(line[i]);
    save(dir + "/closing.bin", screen);
    }
    return 0;
}
