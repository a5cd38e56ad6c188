// The screen effects of LOADER.EXE on pcemu: wait_retrace, load_palette,
// fade_out and scroll_in_closing_screen called one at a time in the real
// binary, and the closing screen the whole show leaves behind.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <functional>

#include "loader_files.h"
#include "machine.h"
#include "pcemu.h"

namespace {

constexpr double GRAPHICS_FRAME = 1 / 60.0, TEXT_FRAME = 1 / 70.0;
constexpr uint32_t SCRATCH = 0x90000;  // free conventional memory for tables and code

// LOADER.EXE stopped at show_main with the VESA card found, interrupts
// masked at the PIC so that nothing delays a wait.
struct Effects {
    explicit Effects(pcemu::Config config = configured()) : pc(config)
    {
        pc.load(loader_files::exe_path());
        EXPECT_EQ(pc.run_to("show_main"), pcemu::Stop::breakpoint) << pc.error();
        pc.call("detect_adapter");
        pc.machine().port_out(0x21, 1, 0xFF);
    }
    static pcemu::Config configured()
    {
        pcemu::Config c;
        c.log_ports = true;
        c.log_status_reads = true;
        c.record_screens = true;
        return c;
    }
    std::array<uint8_t, 768>& dac() { return pc.machine().vga().dac(); }
    std::vector<uint8_t>& video_memory() { return pc.machine().vga().memory(); }
    bool in_retrace() { return pc.machine().vga().input_status(pc.machine().now()) & 0x08; }
    double instructions(double n) { return n / pc.machine().instructions_per_second(); }

    // Runs a poll of 3DAh until bit 3 is set: the CPU is then inside a retrace.
    void run_into_retrace()
    {
        static const uint8_t poll[] = {0xBA, 0xDA, 0x03,  // mov dx, 3DAh
                                       0xEC,              // in al, dx
                                       0xA8, 0x08,        // test al, 8
                                       0x74, 0xFB,        // jz in
                                       0xEB, 0xFE};       // jmp $
        for (unsigned i = 0; i < sizeof poll; ++i)
            pc.poke8(SCRATCH + i, poll[i]);
        pc.set_reg(UC_X86_REG_CS, SCRATCH >> 4);
        pc.set_reg(UC_X86_REG_EIP, 0);
        pc.machine().watch(SCRATCH + 8, "in_retrace", true);
        EXPECT_EQ(pc.machine().run(), pcemu::Stop::breakpoint) << pc.error();
        pc.machine().unbreak_all();
    }

    pcemu::Pc pc;
};

// Called in the display period, wait_retrace returns at the end of the
// next retrace; called inside a retrace, at the end of that same one.
TEST(WaitRetrace, ReturnsAtTheEndOfTheRetraceItSees)
{
    Effects e;
    e.pc.call("set_graphics_mode");

    e.pc.call("wait_retrace");  // now just past a retrace's end
    double t0 = e.pc.seconds();
    e.pc.call("wait_retrace");
    EXPECT_NEAR(e.pc.seconds() - t0, GRAPHICS_FRAME, e.instructions(40));

    e.run_into_retrace();
    ASSERT_TRUE(e.in_retrace());
    size_t seen = e.pc.retraces().size();
    t0 = e.pc.seconds();
    e.pc.call("wait_retrace");
    EXPECT_FALSE(e.in_retrace());
    EXPECT_EQ(e.pc.retraces().size(), seen + 1);
    EXPECT_LT(e.pc.seconds() - t0, 0.01 * GRAPHICS_FRAME) << "waited for the next retrace";
}

// Entries 0..count-1 from the table through INT 10h AX=1012h, the rest as
// the mode set left them.
TEST(LoadPalette, SetsTheFirstCountEntriesAndKeepsTheRest)
{
    for (uint16_t count : {256, 128, 5, 1}) {
        SCOPED_TRACE(count);
        Effects e;
        e.pc.call("set_graphics_mode");
        const std::array<uint8_t, 768> before = e.dac();
        std::vector<uint8_t> table(768);
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = uint8_t((i * 37 + 11) % 64);
            e.pc.poke8(SCRATCH + uint32_t(i), table[i]);
        }
        e.pc.call("load_palette", {(SCRATCH >> 4) << 16, count});
        for (size_t i = 0; i < 768; ++i)
            ASSERT_EQ(e.dac()[i], i < count * 3u ? table[i] : before[i]) << "byte " << i;
        ASSERT_FALSE(e.pc.dac_loads().empty());
        EXPECT_EQ(e.pc.dac_loads().back().first, 0);
        EXPECT_EQ(e.pc.dac_loads().back().count, count);
    }
}

// One 384-byte burst after each of the 130 retrace ends: two reads of the
// DAC, then 64 steps of two writes. Each burst is preceded by nothing but
// the 3DAh polls, and its index is set anew: 00h, 80h, 00h, 80h, ...
void expect_fade_transfers(const std::vector<pcemu::PortAccess>& log, size_t from, double max_gap)
{
    size_t i = from;
    for (int t = 0; t < 130; ++t) {
        SCOPED_TRACE("transfer " + std::to_string(t));
        bool seen = false;
        double end = 0;
        while (true) {
            ASSERT_LT(i, log.size());
            const pcemu::PortAccess& a = log[i++];
            ASSERT_TRUE(a.port == 0x3DA && !a.write) << std::hex << "port " << a.port;
            if (a.value & 0x08)
                seen = true;
            else if (seen) {
                end = a.time;
                break;
            }
        }
        const bool reading = t < 2;
        ASSERT_LT(i, log.size());
        EXPECT_EQ(log[i].port, reading ? 0x3C7 : 0x3C8);
        EXPECT_TRUE(log[i].write);
        EXPECT_EQ(log[i].value, t % 2 ? 0x80u : 0x00u);
        EXPECT_LT(log[i].time - end, max_gap) << "work between the retrace's end and the transfer";
        ++i;
        for (int n = 0; n < 384; ++n, ++i) {
            ASSERT_LT(i, log.size());
            ASSERT_EQ(log[i].port, 0x3C9) << "access " << n;
            ASSERT_EQ(log[i].write, !reading) << "access " << n;
        }
    }
    EXPECT_EQ(i, log.size()) << "port accesses after the last transfer";
}

struct FadeCase {
    const char* name;
    std::function<uint8_t(size_t)> component;
};

// 0s, 63s and every value between; and a DAC that is black already. The
// colours are put straight into the DAC, not through load_palette.
const FadeCase fade_cases[] = {
    {"mixed", [](size_t i) { return uint8_t(i % 4 == 0 ? 0 : i % 4 == 1 ? 63 : (i * 37) % 64); }},
    {"black", [](size_t) { return uint8_t(0); }},
};

TEST(FadeOut, StepsEveryComponentDownOneUnitAFrameToBlackIn130Retraces)
{
    for (const FadeCase& c : fade_cases) {
        SCOPED_TRACE(c.name);
        Effects e;
        e.pc.call("set_graphics_mode");
        std::array<uint8_t, 768> start;
        for (size_t i = 0; i < 768; ++i)
            e.dac()[i] = start[i] = c.component(i);
        const size_t r0 = e.pc.retraces().size(), p0 = e.pc.port_log().size();
        const double t0 = e.pc.seconds();
        e.pc.call("fade_out");
        const double t1 = e.pc.seconds();

        const std::vector<double>& r = e.pc.retraces();
        ASSERT_EQ(r.size() - r0, 130u);
        EXPECT_LT(r[r0] - t0, GRAPHICS_FRAME);
        for (size_t i = r0 + 1; i < r.size(); ++i)
            ASSERT_NEAR(r[i] - r[i - 1], GRAPHICS_FRAME, e.instructions(20)) << "retrace " << i - r0;
        EXPECT_LT(t1 - r.back(), 0.1 * GRAPHICS_FRAME);

        // Screen i is the DAC at the retrace end before transfer i. Entries
        // 0..127 take step k at transfer 2k, entries 128..255 one frame later.
        auto expected = [&](size_t byte, int low_steps, int high_steps) {
            int k = byte < 384 ? low_steps : high_steps;
            return uint8_t(std::max(int(start[byte]) - k, 0));
        };
        for (int t = 0; t < 130; ++t) {
            const pcemu::Screen& s = e.pc.screens()[r0 + size_t(t)];
            int low = std::max((t - 1) / 2, 0), high = std::max((t - 2) / 2, 0);
            for (size_t b = 0; b < 768; ++b)
                ASSERT_EQ(s.dac[b], expected(b, low, high)) << "before transfer " << t << ", byte " << b;
        }
        EXPECT_EQ(e.dac(), (std::array<uint8_t, 768>{}));
        EXPECT_EQ(e.pc.memory(e.pc.linear("fade_buffer"), 768), std::vector<uint8_t>(768, 0));
        expect_fade_transfers(e.pc.port_log(), p0, e.instructions(12));
    }
}

std::vector<uint8_t> closing_screen()
{
    std::vector<uint8_t> bytes = loader_files::read_file(loader_files::content_path("closing.bin"));
    EXPECT_EQ(bytes.size(), 4000u);
    bytes.resize(4000);
    return bytes;
}

// Text rows [first, first + count) of a page against closing rows from `row`.
::testing::AssertionResult rows_are(const uint8_t* page, int first, const std::vector<uint8_t>& from, int row,
                                    int count)
{
    for (int n = 0; n < count; ++n)
        if (!std::equal(page + 160 * (first + n), page + 160 * (first + n + 1), from.begin() + 160 * (row + n)))
            return ::testing::AssertionFailure() << "text row " << first + n << " is not closing row " << row + n;
    return ::testing::AssertionSuccess();
}

// 22 copies, one after each retrace end: frame k puts closing rows 0..k+1
// on text rows 23-k..24 and writes nothing above them. The page is marked
// first so that any write shows.
TEST(ClosingScreen, SlidesUpOneRowAFrameAndRestsOnRowTwo)
{
    const std::vector<uint8_t> closing = closing_screen();
    Effects e;
    e.pc.call("set_text_mode");
    const uint8_t MARK = 0xEE;
    std::fill(e.video_memory().begin(), e.video_memory().begin() + 0x8000, MARK);
    const std::vector<uint8_t> marked(4000, MARK);
    const uint16_t cursor = e.pc.peek16(0x450);
    const auto services = e.pc.service_calls();
    const size_t r0 = e.pc.retraces().size(), p0 = e.pc.port_log().size();

    e.pc.call("scroll_in_closing_screen");

    const std::vector<pcemu::Screen>& s = e.pc.screens();
    ASSERT_EQ(s.size() - r0, 22u);
    for (size_t i = r0 + 1; i < s.size(); ++i)
        EXPECT_NEAR(s[i].time - s[i - 1].time, TEXT_FRAME, e.instructions(20));
    EXPECT_EQ(s[r0].text, marked) << "a copy before the first retrace";
    for (int k = 0; k < 22; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::vector<uint8_t> page = k < 21 ? s[r0 + size_t(k) + 1].text : e.pc.text_page();
        EXPECT_TRUE(rows_are(page.data(), 23 - k, closing, 0, k + 2));
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + 160 * (23 - k), marked.begin()))
            << "written above its top row";
    }
    const std::vector<uint8_t> page = e.pc.text_page();
    EXPECT_TRUE(rows_are(page.data(), 2, closing, 0, 23));
    // Every copy is the whole screen: the first one reaches byte 7679.
    EXPECT_EQ(e.video_memory()[7679], closing[3999]);
    EXPECT_EQ(e.video_memory()[7680], MARK);

    // Only the retrace polls: no cursor, register or BIOS work.
    for (size_t i = p0; i < e.pc.port_log().size(); ++i)
        ASSERT_EQ(e.pc.port_log()[i].port, 0x3DA);
    EXPECT_EQ(e.pc.peek16(0x450), cursor);
    EXPECT_EQ(e.pc.service_calls(), services);
}

// The whole show, silent, with Esc typed ahead: the text page at exit holds
// closing rows 0..22 on text rows 2..24 below two blank rows.
TEST(ClosingScreen, IsWhatTheShowLeavesOnTheScreen)
{
    const std::vector<uint8_t> closing = closing_screen();
    pcemu::Config config;
    config.type_ahead = {"esc"};
    pcemu::Pc pc(config);
    pc.load(loader_files::exe_path());
    ASSERT_EQ(pc.run(), pcemu::Stop::exited) << pc.error();
    const std::vector<uint8_t> page = pc.text_page();
    EXPECT_TRUE(rows_are(page.data(), 2, closing, 0, 23));
    for (int i = 0; i < 160 * 2; i += 2)
        ASSERT_EQ(page[size_t(i)], ' ') << "cell " << i / 2 << " of the top rows";
    EXPECT_EQ(pc.peek16(0x450), 0) << "the cursor left the top-left corner";
}

// pcemu --text-png draws that page as a 640x400 PNG (80x25 cells of 8x16)
// in colour.
TEST(ClosingScreen, PcemuWritesTheTextPageAsAPng)
{
    const std::string png = LOADER_TESTS_DIR "/closing_screen.png";
    std::remove(png.c_str());
    const std::string command = LOADER_BUILD_DIR "/pcemu --sb none --type-ahead esc --text-png " + png + " " +
                                loader_files::exe_path();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 400u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    // The two blank rows on top are black; the art below is not all one colour.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.begin() + 640 * 32 * 3, [](uint8_t v) { return v == 0; }));
    EXPECT_FALSE(std::all_of(pixels.begin() + 640 * 32 * 3, pixels.end(), [&](uint8_t v) { return v == 0; }));
}

}  // namespace
