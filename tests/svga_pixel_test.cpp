// Modes, pixels and banks of the real LOADER.EXE on pcemu: put_pixel's
// bank and offset at the bank boundaries, the pixels it drops, select_bank
// and the six bank routines with their exact register writes per bank and
// their interrupt discipline.
#include <gtest/gtest.h>

#include "svga_fixture.h"

namespace {

// An adapter detected and its graphics mode set.
struct GraphicsPc : SvgaPc {
    explicit GraphicsPc(const std::string& adapter) : SvgaPc(adapter)
    {
        call("detect_adapter");
        call("set_graphics_mode");
        switches_at_mode = bank_switches();
    }
    size_t switches_since_mode() const { return bank_switches() - switches_at_mode; }
    size_t switches_at_mode = 0;
};

TEST(GraphicsMode, EachChipsetSetsItsModeAndPreparesTheRecord)
{
    const std::vector<std::tuple<const char*, uint16_t, bool>> cases = {
        {"vesa", 0x0101, true}, {"trident", 0x5D, false}, {"paradise", 0x5F, false},
        {"et3000", 0x2E, false}, {"et4000", 0x2E, false}};
    for (const auto& [adapter, mode, vbe] : cases) {
        GraphicsPc g(adapter);
        ASSERT_FALSE(g.pc->mode_sets().empty());
        EXPECT_EQ(g.pc->mode_sets().back().mode, mode) << adapter;
        EXPECT_EQ(g.pc->mode_sets().back().vbe, vbe) << adapter;
        EXPECT_EQ(g.field(SvgaPc::current_bank), 0xFFFFu) << adapter;
        EXPECT_EQ(g.field(SvgaPc::screen_width), 640u) << adapter;
        EXPECT_EQ(g.field(SvgaPc::screen_height), 480u) << adapter;
    }
}

TEST(GraphicsMode, WithoutAChipsetChangesNothing)
{
    SvgaPc s("vga");
    s.call("detect_adapter");
    const size_t modes = s.pc->mode_sets().size();
    const auto services = s.pc->service_calls();
    s.call("set_graphics_mode");
    EXPECT_EQ(s.pc->mode_sets().size(), modes);
    EXPECT_EQ(s.pc->service_calls(), services);
    EXPECT_EQ(s.field(SvgaPc::current_bank), 0u);
    EXPECT_EQ(s.field(SvgaPc::screen_width), 0u);
}

TEST(TextMode, SetsMode03AndLeavesTheRecord)
{
    GraphicsPc g("paradise");
    g.put_pixel(0, 0, 1);
    g.call("set_text_mode");
    EXPECT_EQ(g.pc->mode_sets().back().mode, 0x03);
    EXPECT_EQ(g.field(SvgaPc::current_bank), 0u);
    EXPECT_EQ(g.field(SvgaPc::screen_width), 640u);
    EXPECT_EQ(g.field(SvgaPc::screen_height), 480u);
}

// Pixels at the bank boundaries land at bank x 64 KB + offset; the first
// pixel after the mode set maps its bank even when that is bank 0.
TEST(PutPixel, MapsTheBankAndOffsetOfTheLinearAddress)
{
    struct Case {
        int16_t x, y;
        uint16_t bank;
        uint32_t offset;
    };
    const Case cases[] = {{0, 0, 0, 0x0000},     {255, 102, 0, 0xFFFF}, {256, 102, 1, 0x0000},
                          {512, 204, 2, 0x0000}, {127, 307, 2, 0xFFFF}, {384, 409, 4, 0x0000},
                          {639, 479, 4, 0xAFFF}};
    for (const char* adapter : {"paradise", "trident", "et4000"}) {
        for (const Case& c : cases) {
            GraphicsPc g(adapter);
            g.put_pixel(c.x, c.y, 0x2A);
            EXPECT_EQ(g.switches_since_mode(), 1u) << adapter << " " << c.x << "," << c.y;
            EXPECT_EQ(g.field(SvgaPc::current_bank), c.bank);
            EXPECT_EQ(g.window_base(), uint32_t(c.bank) << 16);
            EXPECT_EQ(g.video_memory()[(uint32_t(c.bank) << 16) + c.offset], 0x2A);
        }
    }
}

TEST(PutPixel, SwitchesOnlyWhenTheBankChanges)
{
    GraphicsPc g("et3000");
    for (auto [x, y] : {std::pair{0, 0}, {255, 102}, {256, 102}, {0, 103}, {0, 0}})
        g.put_pixel(int16_t(x), int16_t(y), 7);
    EXPECT_EQ(g.switches_since_mode(), 3u);  // bank 0, bank 1, bank 0 again
}

TEST(PutPixel, DropsPixelsOffTheScreenAndBeforeTheMode)
{
    GraphicsPc g("vesa");
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-32768, -32768}, {32767, 100}})
        g.put_pixel(int16_t(x), int16_t(y), 0x55);
    EXPECT_EQ(g.switches_since_mode(), 0u);
    EXPECT_EQ(g.field(SvgaPc::current_bank), 0xFFFFu);
    EXPECT_EQ(std::count(g.video_memory().begin(), g.video_memory().end(), 0x55), 0);

    SvgaPc before("vesa");
    before.call("detect_adapter");
    const size_t switches = before.bank_switches();
    before.put_pixel(0, 0, 0x55);
    before.put_pixel(100, 100, 0x55);
    EXPECT_EQ(before.bank_switches(), switches);
    EXPECT_EQ(before.field(SvgaPc::current_bank), 0u);
    EXPECT_EQ(std::count(before.video_memory().begin(), before.video_memory().end(), 0x55), 0);
}

TEST(PutPixel, StoresTheColoursLowByte)
{
    GraphicsPc g("vesa");
    g.put_pixel(10, 0, 0xFF80);
    EXPECT_EQ(g.video_memory()[10], 0x80);
    EXPECT_EQ(g.video_memory()[11], 0x00);
}

// select_bank programs the chipset even for the bank already mapped, with
// interrupts disabled from before current_bank changes, and returns with
// them enabled whatever they were.
TEST(SelectBank, AlwaysProgramsTheChipsetAndEndsWithInterruptsOn)
{
    GraphicsPc g("et4000");
    for (bool interrupts_on : {false, true, false}) {
        uint32_t flags = g.pc->reg(UC_X86_REG_EFLAGS);
        g.pc->set_reg(UC_X86_REG_EFLAGS, interrupts_on ? flags | 0x200 : flags & ~0x200u);
        const size_t switches = g.bank_switches();
        g.call("select_bank", {2});
        EXPECT_EQ(g.bank_switches(), switches + 1);
        EXPECT_EQ(g.field(SvgaPc::current_bank), 2u);
        EXPECT_TRUE(g.pc->reg(UC_X86_REG_EFLAGS) & 0x200);
        for (const pcemu::PortAccess& a : g.accesses())
            EXPECT_FALSE(a.interrupts_enabled) << std::hex << a.port;
    }
}

// Each bank routine's register traffic for banks 0 to 4, all of it with
// interrupts disabled, and interrupts enabled after it.
std::vector<std::string> bank_traffic(const std::string& adapter, uint8_t value, bool first_switch)
{
    char last[24];
    if (adapter == "et3000" || adapter == "et4000")
        std::snprintf(last, sizeof last, "out 3CD %02X", value);
    else if (adapter == "trident")
        std::snprintf(last, sizeof last, "out 3C4 %02X0E", value);
    else
        std::snprintf(last, sizeof last, "out 3CE %02X09", value);
    std::vector<std::string> traffic;
    if (adapter == "et4000")
        traffic = {"out 3BF 03", "out 3D8 A0"};
    else if (adapter == "trident")  // mode 5Dh leaves the 128 KB map; the first switch sets 64 KB
        traffic = {"out 3CE 06", first_switch ? "in 3CF 01" : "in 3CF 05", "out 3CE 0506", "out 3C4 0B", "in 3C5 03"};
    else if (adapter == "paradise")
        traffic = {"out 3CE 050F"};
    traffic.push_back(last);
    return traffic;
}

TEST(BankRoutines, WriteTheChipsetsValueForEachBank)
{
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> values = {
        {"et3000", {0x40, 0x49, 0x52, 0x5B, 0x64}},
        {"et4000", {0x00, 0x11, 0x22, 0x33, 0x44}},
        {"trident", {0x02, 0x03, 0x00, 0x01, 0x06}},
        {"paradise", {0x00, 0x10, 0x20, 0x30, 0x40}},
    };
    for (const auto& [adapter, value] : values) {
        GraphicsPc g(adapter);
        for (uint16_t bank = 0; bank < 5; ++bank) {
            g.call("select_bank", {bank});
            EXPECT_EQ(g.access_text(), bank_traffic(adapter, value[bank], bank == 0)) << adapter << " bank " << bank;
            EXPECT_EQ(g.window_base(), uint32_t(bank) << 16) << adapter << " bank " << bank;
            for (const pcemu::PortAccess& a : g.accesses())
                EXPECT_FALSE(a.interrupts_enabled) << adapter;
            EXPECT_TRUE(g.pc->reg(UC_X86_REG_EFLAGS) & 0x200) << adapter;
        }
    }
}

// The VESA bank routine asks the BIOS: 4F05h with BX = 0 and DX = bank.
TEST(BankRoutines, VesaPassesTheBankAsTheWindowPosition)
{
    GraphicsPc g("vesa");
    const uint64_t calls = g.pc->service_calls()["10/4F"];
    for (uint16_t bank : {3, 0, 4}) {
        g.call("select_bank", {bank});
        EXPECT_EQ(g.window_base(), uint32_t(bank) << 16);
    }
    EXPECT_EQ(g.pc->service_calls()["10/4F"], calls + 3);
}

// bank_none only enables interrupts.
TEST(BankRoutines, NoneOnlyEnablesInterrupts)
{
    SvgaPc s("vga");
    s.call("detect_adapter");
    s.pc->set_reg(UC_X86_REG_EFLAGS, s.pc->reg(UC_X86_REG_EFLAGS) & ~0x200u);
    s.call("select_bank", {3});
    EXPECT_TRUE(s.access_text().empty());
    EXPECT_EQ(s.field(SvgaPc::current_bank), 3u);
    EXPECT_TRUE(s.pc->reg(UC_X86_REG_EFLAGS) & 0x200);
}

}  // namespace
