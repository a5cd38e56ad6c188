// LOADER.EXE on DOSBox, an emulator nobody here wrote: typed-ahead Esc, the
// whole show, exit status 0 and the closing screen at rest on the text page.
#include <gtest/gtest.h>

#include "dosbox_run.h"

namespace {

TEST(Dosbox, VesaShowRunsToTheClosingScreen)
{
    const DosboxRun run = run_in_dosbox("vesa");
    ASSERT_TRUE(run.finished) << "DOSBox did not end the batch";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    const std::vector<uint8_t> screen = loader_files::read_file(loader_files::content_path("closing.bin"));
    ASSERT_EQ(run.text_page.size(), 4000u);
    // Text rows 2..24 hold the closing screen's rows 0..22.
    EXPECT_TRUE(std::equal(screen.begin(), screen.begin() + 23 * 160, run.text_page.begin() + 2 * 160));
}

}  // namespace
