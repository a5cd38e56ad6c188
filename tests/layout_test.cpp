// LOADER.EXE read back: an MZ executable without relocations whose far items
// each start at a paragraph and lie inside 64 KB of their start.
#include <gtest/gtest.h>

#include "loader_files.h"

using namespace loader_files;

namespace {

// One far item: its name in LOADER.sym, its content file, and the length in bytes that both must
// have.
struct Item {
    const char* symbol;
    const char* file;
    uint32_t size;
};

// Each band is 61,440 bytes, which is 96 rows of 640 one-byte pixels, so the five make up 480
// rows.
const Item items[] = {
    {"picture_band0", "band0.bin", 61440}, {"picture_band1", "band1.bin", 61440},
    {"picture_band2", "band2.bin", 61440}, {"picture_band3", "band3.bin", 61440},
    {"picture_band4", "band4.bin", 61440}, {"picture_palette", "palette.bin", 768},
    {"song_data", "song.cmf", 6272},       {"fm_driver_image", "fmdriver.bin", 5300},
    {"closing_screen", "closing.bin", 4000},
};

class Layout : public ::testing::Test {
protected:
    std::vector<uint8_t> exe = read_file(exe_path());
    std::map<std::string, Symbol> sym = symbols();
    // The header gives its own length in 16-byte paragraphs. Symbol addresses count from the load
    // segment, so a symbol's bytes lie in the file at header_bytes() plus its address.
    uint32_t header_bytes() const { return le16(exe, 0x08) * 16u; }
};

TEST_F(Layout, HeaderDescribesARelocationFreeImage)
{
    ASSERT_GE(exe.size(), 32u);
    EXPECT_EQ(le16(exe, 0x00), 0x5A4D);
    const uint32_t pages = le16(exe, 0x04), last = le16(exe, 0x02);
    // The page count includes a partly filled last page, and a remainder of 0 means that the last
    // page is full. For 1,000 bytes, 2 pages and 488 give 1 * 512 + 488.
    EXPECT_EQ((pages - (last ? 1 : 0)) * 512 + last, exe.size());
    EXPECT_EQ(le16(exe, 0x06), 0) << "relocations";
    EXPECT_EQ(le16(exe, 0x16), 0) << "CS is the load segment";
    EXPECT_EQ(le16(exe, 0x0E), 0) << "SS is the load segment";
    EXPECT_EQ(le16(exe, 0x14), sym.at("_start").address);
    EXPECT_EQ(le16(exe, 0x10), sym.at("__stack_top").address);
    EXPECT_EQ(exe.size() - header_bytes(), sym.at("__image_end").address);
}

TEST_F(Layout, DgroupHoldsCodeDataBssAndAFourKilobyteStack)
{
    const uint32_t stack_top = sym.at("__stack_top").address;
    EXPECT_GE(stack_top - sym.at("__bss_end").address, 4096u);
    EXPECT_LE(stack_top, 0xFFFEu);
    for (const Item& item : items)
        EXPECT_GE(sym.at(item.symbol).address, stack_top) << item.symbol << " lies after DGROUP";
}

TEST_F(Layout, FarItemsArePlacedWholeAndUnchanged)
{
    for (const Item& item : items) {
        SCOPED_TRACE(item.symbol);
        const Symbol s = sym.at(item.symbol);
        EXPECT_EQ(s.address % 16, 0u) << "paragraph aligned";
        EXPECT_EQ(s.size, item.size);
        EXPECT_LE(s.size, 65536u) << "inside 64 KB of its start";
        const std::vector<uint8_t> file = read_file(content_path(item.file));
        ASSERT_EQ(file.size(), item.size);
        // Keeps std::equal below from reading past the end of exe.
        ASSERT_LE(header_bytes() + s.address + s.size, exe.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), exe.begin() + header_bytes() + s.address));
    }
}

TEST_F(Layout, ShowVariablesLieInTheirOrder)
{
    const char* order[] = {"song_ref", "svga_present", "no_music", "saved_key_vector"};
    const uint32_t sizes[] = {4, 2, 2, 4};
    // With song_ref at A, the others must lie at A+4, A+6 and A+8, without padding between them.
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_EQ(sym.at(order[i]).address + sizes[i], sym.at(order[i + 1]).address) << order[i];
}

}  // namespace
