// Adapter detection of the real LOADER.EXE on pcemu's adapter models and
// their fault knobs: which chipset each answers as, the probes' order and
// their exact register traffic, what they leave in the registers, and the
// probe byte at B800:0000 in each bank.
#include <gtest/gtest.h>

#include <algorithm>

#include "svga_fixture.h"

namespace {

struct Detection {
    const char* adapter;
    const char* chipset;  // "paradise", "vesa", "trident", "tseng", or "" for none
    bool et4000;
    const char* bank_routine;
};

std::ostream& operator<<(std::ostream& os, const Detection& d) { return os << d.adapter; }

class Detect : public ::testing::TestWithParam<Detection> {};

TEST_P(Detect, SetsTheRecordAndSvgaPresent)
{
    const Detection& d = GetParam();
    SvgaPc s(d.adapter);
    s.pc->write("svga_present", 1);
    s.call("detect_adapter");
    const std::string chipset = d.chipset;
    EXPECT_EQ(s.field(SvgaPc::is_paradise), chipset == "paradise");
    EXPECT_EQ(s.field(SvgaPc::is_vesa), chipset == "vesa");
    EXPECT_EQ(s.field(SvgaPc::is_trident), chipset == "trident");
    EXPECT_EQ(s.field(SvgaPc::is_tseng), chipset == "tseng");
    EXPECT_EQ(s.field(SvgaPc::is_et4000), d.et4000);
    EXPECT_EQ(s.field(SvgaPc::adapter_found), !chipset.empty());
    EXPECT_EQ(s.pc->read("svga_present"), !chipset.empty());
    EXPECT_EQ(s.field(SvgaPc::bank_routine), s.routine(d.bank_routine));
    EXPECT_EQ(s.field(SvgaPc::current_bank), 0u);
    EXPECT_EQ(s.field(SvgaPc::screen_width), 0u);
    EXPECT_EQ(s.field(SvgaPc::screen_height), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, Detect,
    ::testing::Values(Detection{"vga", "", false, "bank_none"},
                      Detection{"paradise", "paradise", false, "bank_paradise"},
                      Detection{"paradise+memory=3", "paradise", false, "bank_paradise"},
                      Detection{"paradise+memory=1", "", false, "bank_none"},
                      Detection{"paradise+memory=0", "", false, "bank_none"},
                      Detection{"paradise+fixed-window", "", false, "bank_none"},
                      Detection{"vesa", "vesa", false, "bank_vesa"},
                      Detection{"vesa+status=014F", "", false, "bank_none"},
                      Detection{"vesa+status=104E", "", false, "bank_none"},
                      Detection{"trident", "trident", false, "bank_trident"},
                      Detection{"trident+version=02", "trident", false, "bank_trident"},
                      Detection{"trident+version=0F", "trident", false, "bank_trident"},
                      Detection{"trident+version=01", "", false, "bank_none"},
                      Detection{"trident+version=10", "", false, "bank_none"},
                      Detection{"et3000", "tseng", false, "bank_et3000"},
                      Detection{"et4000", "tseng", true, "bank_et4000"},
                      Detection{"et4000+crtc33-absent", "tseng", false, "bank_et3000"},
                      Detection{"et4000+segment-absent", "", false, "bank_none"}),
    [](const auto& info) {
        std::string name = info.param.adapter;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The probes run Paradise, VESA, Trident, Tseng, and the first success ends
// detection.
TEST(DetectOrder, ProbesInOrderUntilTheFirstSuccess)
{
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"paradise", {"probe_paradise"}},
        {"vesa", {"probe_paradise", "probe_vesa"}},
        {"trident", {"probe_paradise", "probe_vesa", "probe_trident"}},
        {"et4000", {"probe_paradise", "probe_vesa", "probe_trident", "probe_tseng"}},
        {"vga", {"probe_paradise", "probe_vesa", "probe_trident", "probe_tseng"}},
    };
    for (const auto& [adapter, probes] : cases) {
        SvgaPc s(adapter);
        for (const char* probe : {"probe_paradise", "probe_vesa", "probe_trident", "probe_tseng"})
            s.pc->count_calls(probe);
        s.call("detect_adapter");
        std::vector<std::string> called = s.pc->first_calls();
        called.erase(std::remove(called.begin(), called.end(), "show_main"), called.end());  // run_to's stop
        EXPECT_EQ(called, probes) << adapter;
        EXPECT_EQ(s.pc->service_calls().count("10/4F"), probes.size() > 1u) << adapter;
    }
}

// Plain VGA fails every probe: the whole traffic, in order. The bank test
// fails on pattern 1234h (the window does not move) after its restores and
// ends with bank 0; nothing that failed to read back is restored.
TEST(DetectTraffic, PlainVgaFailsEveryProbeAndUndoesNothingThatFailed)
{
    SvgaPc s("vga");
    s.call("detect_adapter");
    const std::vector<std::string> expected = {
        "out 3CE 09", "in 3CF 00",                    // GC[09h] is 0
        "out 3CE 050F",                               // unlock
        "out 3CE 0109", "out 3CE 0009", "out 3CE 0109", "out 3CE 0009",  // bank test, pattern 1234h
        "out 3CE 0009", "out 3CE 0109", "out 3CE 0009",                  // restores, then bank 0
        "out 3C4 0B", "in 3C5 00",                    // Trident: SEQ[0Bh]
        "out 3D4 33", "in 3D5 00",                    // ET4000: save CRTC[33h]
        "out 3D4 0A33", "out 3D4 33", "in 3D5 00",    // 0Ah does not hold: left there
        "in 3CD FF", "out 3CD AA", "in 3CD FF",       // segment register: AAh left there
    };
    EXPECT_EQ(s.access_text(), expected);
}

// An ET4000 passes the Tseng probe: CRTC[33h] and 3CDh get their old values
// back, and the key is sent between the two tests and left sent.
TEST(DetectTraffic, Et4000RestoresWhatHeldAndSendsTheKey)
{
    SvgaPc s("et4000");
    s.pc->machine().port_out(0x3D4, 2, 0x0733);  // CRTC[33h] = 7
    s.pc->machine().port_out(0x3CD, 1, 0x21);
    s.call("detect_adapter");
    std::vector<std::string> text = s.access_text();
    const std::vector<std::string> tseng(text.end() - 17, text.end());
    const std::vector<std::string> expected = {
        "out 3D4 33", "in 3D5 07",
        "out 3D4 0A33", "out 3D4 33", "in 3D5 0A",
        "out 3D4 0533", "out 3D4 33", "in 3D5 05",
        "out 3D4 0733",
        "out 3BF 03", "out 3D8 A0",
        "in 3CD 21", "out 3CD AA", "in 3CD AA", "out 3CD 55", "in 3CD 55", "out 3CD 21",
    };
    EXPECT_EQ(tseng, expected);
    EXPECT_EQ(text.end()[-18], "in 3C5 00");  // the Trident probe came just before
}

// A Paradise chip: the bank test with both patterns, then GC[0Bh]; the
// registers stay unlocked and bank 0 stays mapped.
TEST(DetectTraffic, ParadisePassesBothPatternsThenReadsTheMemoryCode)
{
    SvgaPc s("paradise");
    s.call("detect_adapter");
    std::vector<std::string> pattern = {"out 3CE 0109", "out 3CE 0009", "out 3CE 0109", "out 3CE 0009",
                                        "out 3CE 0009", "out 3CE 0109", "out 3CE 0009"};
    std::vector<std::string> expected = {"out 3CE 09", "in 3CF 00", "out 3CE 050F"};
    expected.insert(expected.end(), pattern.begin(), pattern.end());
    expected.insert(expected.end(), pattern.begin(), pattern.end());
    expected.insert(expected.end(), {"out 3CE 0B", "in 3CF 80"});
    EXPECT_EQ(s.access_text(), expected);
    EXPECT_EQ(s.window_base(), 0u);
}

// After a failed Paradise check the registers stay unlocked with bank 0; the
// Trident probe's SEQ[0Bh] read is not undone; the index ports keep the
// last index written.
TEST(DetectState, FailedProbesLeaveTheirRegistersAsTheyEnded)
{
    SvgaPc s("paradise+memory=1");
    s.call("detect_adapter");
    pcemu::Machine& m = s.pc->machine();
    EXPECT_EQ(m.port_in(0x3CE, 1), 0x0Bu);  // GC index: the memory code was read last
    m.port_out(0x3CE, 1, 0x0F);
    EXPECT_EQ(m.port_in(0x3CF, 1), 0x05u);
    m.port_out(0x3CE, 1, 0x09);
    EXPECT_EQ(m.port_in(0x3CF, 1), 0x00u);
    EXPECT_EQ(m.port_in(0x3C4, 1), 0x0Bu);
    EXPECT_EQ(m.port_in(0x3D4, 1), 0x33u);
    for (const pcemu::PortAccess& a : s.accesses())
        EXPECT_FALSE(a.write && a.port == 0x3C4 && a.width == 2 && (a.value & 0xFF) == 0x0B) << "SEQ[0Bh] written";
}

// GC[09h] reading anything but 0 ends the Paradise probe at once.
TEST(DetectState, NonZeroBankRegisterSkipsTheParadiseProbe)
{
    SvgaPc s("paradise");
    s.pc->machine().port_out(0x3CE, 2, 0x050F);
    s.pc->machine().port_out(0x3CE, 2, 0x0109);
    s.call("detect_adapter");
    const std::vector<std::string> text = s.access_text();
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(text.begin(), text.begin() + 3),
              (std::vector<std::string>{"out 3CE 09", "in 3CF 01", "out 3C4 0B"}));
    EXPECT_EQ(s.field(SvgaPc::is_paradise), 0u);
}

// The probe byte keeps in every bank what it held before: on a Paradise
// whose window moves (banks 0 and 1 are 4 KB apart in video memory), on one
// whose window does not (one byte for both banks), and on plain VGA.
TEST(DetectState, ProbeByteRestoredInEachBank)
{
    for (const char* adapter : {"paradise", "paradise+fixed-window", "vga"}) {
        SvgaPc s(adapter);
        s.video_memory()[0x0000] = 0x5A;
        s.video_memory()[0x1000] = 0xC3;
        s.call("detect_adapter");
        EXPECT_EQ(s.video_memory()[0x0000], 0x5A) << adapter;
        EXPECT_EQ(s.video_memory()[0x1000], 0xC3) << adapter;
        EXPECT_EQ(s.window_base(), 0u) << adapter;
    }
}

// bank_test itself: passes on a moving window, fails on a fixed one; bank 0
// is mapped when it returns either way.
TEST(BankTest, PassesOnlyWhenTheWindowMoves)
{
    for (const auto& [adapter, pass] : {std::pair{"paradise", 1u}, std::pair{"paradise+fixed-window", 0u}}) {
        SvgaPc s(adapter);
        s.pc->machine().port_out(0x3CE, 2, 0x050F);
        s.video_memory()[0x0000] = 0x11;
        const uint32_t result = s.call("bank_test", {s.routine("set_paradise_offset"), 1, 0});
        EXPECT_EQ(result & 0xFFFF, pass) << adapter;
        EXPECT_EQ(s.video_memory()[0x0000], 0x11) << adapter;
        EXPECT_EQ(s.window_base(), 0u) << adapter;
    }
}

}  // namespace
