// The whole show of the real LOADER.EXE on each of pcemu's five SVGA
// adapter models: the frame buffer holds the embedded picture byte for byte,
// drawn with five bank switches; on plain VGA the failure message is all
// that happens.
#include <gtest/gtest.h>

#include "loader_files.h"
#include "pcemu.h"
#include "svga_message.h"

namespace {

class Show : public ::testing::TestWithParam<std::string> {};

TEST_P(Show, DrawsThePictureWithFiveBankSwitches)
{
    pcemu::Config config;
    config.adapter = GetParam();
    config.type_ahead = {"esc"};
    pcemu::Pc pc(config);
    pc.load(loader_files::exe_path());
    ASSERT_EQ(pc.run(), pcemu::Stop::exited) << pc.error();
    EXPECT_EQ(pc.exit_status(), 0);

    const pcemu::Frame& frame = pc.first_wait_frame();
    ASSERT_EQ(frame.width, 640u);
    ASSERT_EQ(frame.height, 480u);
    const std::vector<uint8_t> picture = loader_files::embedded_picture();
    ASSERT_EQ(picture.size(), 640u * 480u);
    EXPECT_TRUE(frame.pixels == picture) << "the frame differs from the embedded picture";

    double mode_time = -1;
    for (const pcemu::ModeSet& m : pc.mode_sets())
        if (m.mode != 0x03 && mode_time < 0)
            mode_time = m.time;
    ASSERT_GE(mode_time, 0);
    std::vector<uint32_t> windows;
    for (const pcemu::BankSwitch& b : pc.bank_switches())
        if (b.time >= mode_time && b.time <= frame.time)
            windows.push_back(b.write_base);
    EXPECT_EQ(windows, (std::vector<uint32_t>{0x00000, 0x10000, 0x20000, 0x30000, 0x40000}));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Show, ::testing::Values("vesa", "paradise", "trident", "et3000", "et4000"),
                         [](const auto& info) { return info.param; });

TEST(ShowWithoutChipset, PrintsTheMessageAloneAndExitsWithOne)
{
    pcemu::Config config;
    config.adapter = "vga";
    config.log_ports = true;
    pcemu::Pc pc(config);
    pc.load(loader_files::exe_path());
    const size_t modes = pc.mode_sets().size();
    ASSERT_EQ(pc.run(), pcemu::Stop::exited) << pc.error();
    EXPECT_EQ(pc.exit_status(), 1);
    EXPECT_EQ(pc.standard_output(), adapter_missing_output);
    EXPECT_EQ(pc.mode_sets().size(), modes);
    EXPECT_TRUE(pc.vector_changes().empty());
    EXPECT_EQ(pc.ivt(), pc.ivt_at_start());
    for (const pcemu::PortAccess& a : pc.port_log())  // no keyboard, timer, interrupt or sound port
        EXPECT_TRUE(a.port >= 0x3B0 && a.port < 0x3E0) << std::hex << a.port;
}

}  // namespace
