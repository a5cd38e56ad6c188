// The FM driver host in the real LOADER.EXE: the show with a scripted
// stand-in driver (tests/dos/fmscript.S) written over the carried image,
// which logs every call and answers what the test tells it; music_playing
// on its own; a machine with too little memory for the driver block.
#include <gtest/gtest.h>

#include "fm_show.h"

namespace {

// The stand-in's script and log, at these offsets of its image.
enum : uint32_t {
    INIT_AX = 8,
    INIT_CARRY = 10,
    FN1_RESULT = 12,
    PLAY_STATUS = 16,
    LOG_COUNT = 18,
    LOG = 20,
    LOG_ENTRIES = 64,
};

struct Call {
    uint16_t bx, ax, dx, cx, di;
    bool operator==(const Call& o) const
    {
        return bx == o.bx && ax == o.ax && dx == o.dx && cx == o.cx && di == o.di;
    }
};

std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << std::hex << "{bx " << c.bx << ", ax " << c.ax << ", dx " << c.dx << ", cx " << c.cx << ", di "
              << c.di << "}";
}

struct Script {
    uint16_t init_ax = 1, init_carry = 0;
    uint16_t fn1_offset = 0x5678, fn1_segment = 0x1234;
    uint16_t play_status = 0xFFFF;  // FFFFh: the status byte is left alone
};

std::vector<uint8_t> stand_in(const Script& s)
{
    std::vector<uint8_t> image = loader_files::read_file(LOADER_TESTS_DIR "/FMSCRIPT.BIN");
    auto put16 = [&](uint32_t at, uint16_t v) {
        image[at] = uint8_t(v);
        image[at + 1] = uint8_t(v >> 8);
    };
    put16(INIT_AX, s.init_ax);
    put16(INIT_CARRY, s.init_carry);
    put16(FN1_RESULT, s.fn1_offset);
    put16(FN1_RESULT + 2, s.fn1_segment);
    put16(PLAY_STATUS, s.play_status);
    return image;
}

std::vector<Call> logged_calls(fm_show::Show& show)
{
    std::vector<Call> calls;
    const uint32_t base = uint32_t(show.driver_segment()) * 16;
    const uint16_t count = show.pc->peek16(base + LOG_COUNT);
    for (uint16_t i = 0; i < count && i < LOG_ENTRIES; ++i) {
        const uint32_t e = base + LOG + 10 * i;
        calls.push_back({show.pc->peek16(e), show.pc->peek16(e + 2), show.pc->peek16(e + 4), show.pc->peek16(e + 6),
                         show.pc->peek16(e + 8)});
    }
    return calls;
}

// The carried song's segment and the far address of music_status.
struct Addresses {
    uint16_t song_segment, loader_segment, status_offset;
};

Addresses addresses(fm_show::Show& show)
{
    const uint32_t song = show.pc->linear("song_data");
    return {uint16_t(song >> 4), show.pc->load_segment(), uint16_t(show.pc->linear("music_status") - show.pc->load_segment() * 16u)};
}

TEST(FmHost, InitialisesStartsTheSongStopsAndShutsDown)
{
    fm_show::Show show({{}, stand_in({})});
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    const Addresses a = addresses(show);
    const std::vector<Call> expected = {
        {0xFFFD, 0x220, 0, 0, 0},
        {0xFFFF, 0, 0, 0, 0},
        {1, a.status_offset, a.loader_segment, 0, 0},
        {8, 0, 0, 0, 0},
        {4, 0x308C, 0, 0, 0},
        {2, 0x28, a.song_segment, 9, 0},
        {6, 0xB8, a.song_segment, 0, 0},
        {7, 0, 0, 0, 0},
        {0xFFFE, 0, 0, 0, 0},
        {1, 0x5678, 0x1234, 0, 0},  // fm_shutdown: exactly what function 1 returned
    };
    EXPECT_EQ(logged_calls(show), expected);
    EXPECT_EQ(show.pc->read("saved_status_address", 4), 0x12345678u);
    EXPECT_EQ(show.pc->read("no_music", 2), 0u);
}

TEST(FmHost, WithoutInstrumentsTheSongStartSkipsFunction2)
{
    std::vector<uint8_t> song = loader_files::read_file(loader_files::content_path("song.cmf"));
    song[6] = song[7] = 0;
    fm_show::Show show({song, stand_in({})});
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    const std::vector<Call> calls = logged_calls(show);
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[3].bx, 8);
    EXPECT_EQ(calls[4].bx, 4);
    EXPECT_EQ(calls[5].bx, 6);
    EXPECT_EQ(calls[5].ax, 0xB8);
}

// The divisor is 1,193,180 / clock as signed 32-bit numbers, truncated,
// its low 16 bits kept.
TEST(FmHost, ClockDivisorFromTheSongsTicksPerSecond)
{
    const struct {
        int16_t ticks_per_second;
        uint16_t divisor;
    } cases[] = {{96, 0x308C}, {19, 62798}, {18, uint16_t(66287)}, {1000, 1193}, {-96, uint16_t(-12428)}};
    for (const auto& c : cases) {
        std::vector<uint8_t> song = loader_files::read_file(loader_files::content_path("song.cmf"));
        song[0x0C] = uint8_t(c.ticks_per_second);
        song[0x0D] = uint8_t(uint16_t(c.ticks_per_second) >> 8);
        fm_show::Show show({song, stand_in({})});
        ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
        const std::vector<Call> calls = logged_calls(show);
        ASSERT_GE(calls.size(), 5u);
        EXPECT_EQ(calls[4].bx, 4);
        EXPECT_EQ(calls[4].ax, c.divisor) << c.ticks_per_second << " ticks a second";
    }
}

// A stand-in whose songs end at once (status 0 after function 6): every
// poll of the wait finds the song over and starts it again, in full.
TEST(FmHost, EveryRestartRepeatsTheWholeSongStart)
{
    Script s;
    s.play_status = 0;
    fm_show::Show show({{}, stand_in(s), 6.0});
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    const std::vector<Call> calls = logged_calls(show);
    ASSERT_EQ(calls.size(), size_t(LOG_ENTRIES));
    const std::vector<Call> start(calls.begin() + 3, calls.begin() + 7);
    for (size_t i = 7; i + 4 <= calls.size(); i += 4)
        EXPECT_EQ(std::vector<Call>(calls.begin() + i, calls.begin() + i + 4), start) << "restart at call " << i;
}

// FFFFh failing, by AX = 0 or by the carry flag: no function 1, nothing
// saved, and no driver call for the rest of the run.
TEST(FmHost, FailedInitialisationMeansNoMoreCalls)
{
    for (const Script& s : {Script{0, 0}, Script{1, 1}}) {
        fm_show::Show show({{}, stand_in(s), 6.0});
        ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
        const std::vector<Call> calls = logged_calls(show);
        ASSERT_EQ(calls.size(), 2u) << "AX " << s.init_ax << ", carry " << s.init_carry;
        EXPECT_EQ(calls[0].bx, 0xFFFD);
        EXPECT_EQ(calls[1].bx, 0xFFFF);
        EXPECT_EQ(show.pc->read("saved_status_address", 4), 0u);
        EXPECT_EQ(show.pc->read("no_music", 2), 1u);
        EXPECT_EQ(show.pc->exit_status(), 0);
    }
}

// The poll: 0 stays 0; FFh stays FFh; any other value is returned and
// replaced by FFh. The caller's interrupt flag comes back as it was.
TEST(FmHost, MusicPlayingTestsAndRearmsTheStatus)
{
    fm_show::Show show({});
    ASSERT_EQ(show.pc->run_to("show_main"), pcemu::Stop::breakpoint) << show.pc->error();
    const struct {
        uint8_t status;
        uint32_t result;
        uint8_t after;
    } cases[] = {{0x00, 0, 0x00}, {0xFF, 0xFF, 0xFF}, {0x05, 5, 0xFF}, {0xFF, 0xFF, 0xFF}};
    for (bool interrupts : {true, false}) {
        for (const auto& c : cases) {
            const uint32_t flags = show.pc->reg(UC_X86_REG_EFLAGS);
            show.pc->set_reg(UC_X86_REG_EFLAGS, interrupts ? flags | 0x200 : flags & ~0x200u);
            show.pc->write("music_status", c.status);
            EXPECT_EQ(show.pc->call("music_playing") & 0xFFFF, c.result) << int(c.status);
            EXPECT_EQ(show.pc->read("music_status"), c.after) << int(c.status);
            EXPECT_EQ((show.pc->reg(UC_X86_REG_EFLAGS) & 0x200) != 0, interrupts) << int(c.status);
        }
    }
}

// Memory that ends within a kilobyte behind the program's own block: DOS has
// no 332 paragraphs for the driver, and the show runs silent.
TEST(FmHost, NoMemoryForTheDriverMeansASilentShow)
{
    fm_show::Show probe({});
    ASSERT_EQ(probe.run(), pcemu::Stop::exited);
    unsigned kb = 640;
    for (const auto& b : probe.pc->memory_blocks())
        if (b.owner == probe.pc->psp_segment() && b.mcb == probe.pc->psp_segment() - 1)
            kb = (uint32_t(b.mcb) + 1 + b.paragraphs) * 16 / 1024 + 1;
    fm_show::Show show({{}, {}, 0, kb});
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error() << " at " << kb << " KB";
    EXPECT_EQ(show.pc->exit_status(), 0);
    EXPECT_EQ(show.pc->read("no_music", 2), 1u);
    EXPECT_EQ(show.driver_segment(), 0);
    for (const pcemu::VectorChange& v : show.pc->vector_changes())
        EXPECT_NE(v.vector, 8) << "the timer vector was taken";
}

}  // namespace
