// The show's spine on pcemu: the real LOADER.EXE on the VESA adapter with no
// sound card and Esc typed ahead.
#include <gtest/gtest.h>

#include "loader_files.h"
#include "pcemu.h"

namespace {

const std::vector<std::string> show_sequence = {
    "detect_adapter",  "set_graphics_mode", "install_key_filter", "detect_sound_card", "load_palette",
    "put_pixel",       "fade_out",          "set_text_mode",      "scroll_in_closing_screen",
    "remove_key_filter"};

class Spine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pcemu::Config config;
        config.adapter = "vesa";
        config.type_ahead = {"esc"};
        pc_ = new pcemu::Pc(config);
        pc_->load(loader_files::exe_path());
        for (const std::string& routine : show_sequence)
            pc_->count_calls(routine);
        pc_->count_calls("music_playing");
        psp_at_start_ = pc_->psp_segment();
        pc_->run();
    }
    static void TearDownTestSuite() { delete pc_; }

    static pcemu::Pc* pc_;
    static uint16_t psp_at_start_;
};

pcemu::Pc* Spine::pc_;
uint16_t Spine::psp_at_start_;

TEST_F(Spine, EndsWithStatusZero)
{
    ASSERT_EQ(pc_->stop_reason(), pcemu::Stop::exited) << pc_->error();
    EXPECT_EQ(pc_->exit_status(), 0);
    EXPECT_EQ(pc_->standard_output(), "");
}

TEST_F(Spine, CallsTheShowsRoutinesFirstInTheirOrder)
{
    EXPECT_EQ(pc_->first_calls(), show_sequence);
    EXPECT_EQ(pc_->calls("put_pixel"), 640u * 480u);
    EXPECT_EQ(pc_->calls("set_text_mode"), 2u);
    EXPECT_EQ(pc_->calls("music_playing"), 0u);  // no card: the wait only polls the keyboard
}

// The Esc typed ahead ends the wait at its first check and stays in the buffer.
TEST_F(Spine, TypedAheadEscEndsTheWaitAtOnceAndStaysInTheBuffer)
{
    EXPECT_EQ(pc_->service_calls().at("16/01"), 1u);
    EXPECT_EQ(pc_->key_buffer(), std::vector<uint16_t>{0x011B});
}

TEST_F(Spine, ShrinksItsBlockToPspImageAndStack)
{
    auto image = pc_->symbol("__image_paragraphs");
    ASSERT_TRUE(image);
    auto blocks = pc_->memory_blocks();
    const pcemu::Pc::Block* own = nullptr;
    for (const auto& b : blocks)
        if (b.mcb == psp_at_start_ - 1)
            own = &b;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, psp_at_start_);
    EXPECT_EQ(own->paragraphs, 0x10 + image->address);  // PSP, then image and stack
    EXPECT_EQ(blocks.back().owner, 0);                   // the rest is free again
}

TEST_F(Spine, LeavesTheVectorTableAsItFoundIt)
{
    EXPECT_EQ(pc_->ivt(), pc_->ivt_at_start());
    EXPECT_FALSE(pc_->vector_changes().empty());  // vector 9 was taken and given back
}

}  // namespace
