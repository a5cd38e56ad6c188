// Adapter detection of LOADER.EXE in DOSBox, on the machine types that stand
// for the chipsets: Paradise and ET4000 run the show to status 0 (the VESA
// machine's run is in dosbox_test.cpp); plain VGA gets the failure message
// alone and status 1. DOSBox's ET3000 keeps only bits 5-0 of port 3CDh, so
// the segment register test fails there and the ET3000 is not recognised.
#include <gtest/gtest.h>

#include "dosbox_run.h"
#include "svga_message.h"

namespace {

class DosboxAdapter : public ::testing::TestWithParam<std::string> {};

TEST_P(DosboxAdapter, ShowRunsToStatusZero)
{
    const DosboxRun run = run_in_dosbox(GetParam());
    ASSERT_TRUE(run.finished) << "DOSBox did not end the batch";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(Chipsets, DosboxAdapter, ::testing::Values("paradise", "et4000"));

class DosboxNoChipset : public ::testing::TestWithParam<std::string> {};

TEST_P(DosboxNoChipset, PrintsTheFailureMessageAloneAndExitsWithOne)
{
    const DosboxRun run = run_in_dosbox(GetParam());
    ASSERT_TRUE(run.finished) << "DOSBox did not end the batch";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, adapter_missing_output);
}

INSTANTIATE_TEST_SUITE_P(Machines, DosboxNoChipset, ::testing::Values("vga", "et3000"));

// What the Tseng probe reads on DOSBox's two Tseng machines (TSENGREGS.COM:
// CRTC 33h after 0Ah and 05h, port 3CDh after AAh and 55h).
TEST(DosboxTseng, Et3000DropsTheSegmentRegistersTopBitsAndEt4000KeepsThemAll)
{
    const std::string program = LOADER_TESTS_DIR "/TSENGREGS.COM";
    const DosboxRun et3000 = run_in_dosbox("et3000", false, program);
    ASSERT_TRUE(et3000.finished);
    EXPECT_EQ(et3000.output, "00 00 2A 55 \r\n");  // no CRTC 33h; AAh reads 2Ah
    const DosboxRun et4000 = run_in_dosbox("et4000", false, program);
    ASSERT_TRUE(et4000.finished);
    EXPECT_EQ(et4000.output, "0A 05 AA 55 \r\n");
}

}  // namespace
