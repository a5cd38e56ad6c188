// The Sound Blaster model on its own, without a CPU: OPL2 timers on emulated
// time, the DSP handshake, and what the OPL log turns into.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "loader_files.h"
#include "sound_blaster.h"

using namespace pcemu;

namespace {

// Drives the OPL2 and DSP models directly, passing the timers explicit times, so that each result
// depends only on the listed steps. Opl2 takes absolute nanoseconds with data writes and status
// reads, while SbDsp counts polls instead of time. SoundBlaster is checked only for the ports it
// claims. The last test feeds a hand-made write log to the text and WAV writers and measures the
// resulting samples.
constexpr uint64_t us = 1000;

struct Step {
    // Counted from the creation of the chip, not from the previous step; steps are listed in time
    // order.
    uint64_t at_us;
    int reg;         // -1: read the status and expect `value` in bits 7-5
    uint8_t value;
};

struct TimerCase {
    const char* name;
    std::vector<Step> steps;
};

// A timer counts from its preset up to 256: timer 2 preset to FEh needs 2 ticks of 320 us, so a
// start at 100 us overflows at 740 us. In the masked case, writing 21h at 1000 us must not restart
// the running count: the next overflow is at 1040 us, 13 x 80 from time 0, where a restart would
// give 1080.
const TimerCase timer_cases[] = {
    {"timer 1 preset FFh overflows 80 us after its start",
     {{0, 0x02, 0xFF}, {0, 0x04, 0x21}, {79, -1, 0x00}, {80, -1, 0xC0}}},
    {"timer 1 preset 00h takes 256 ticks",
     {{0, 0x02, 0x00}, {0, 0x04, 0x01}, {20479, -1, 0x00}, {20480, -1, 0xC0}}},
    {"timer 2 ticks every 320 us",
     {{0, 0x03, 0xFE}, {100, 0x04, 0x42}, {739, -1, 0x00}, {740, -1, 0xA0}}},
    {"both flags latch together",
     {{0, 0x02, 0xFF}, {0, 0x03, 0xFF}, {0, 0x04, 0x03}, {400, -1, 0xE0}}},
    {"a masked timer runs but latches nothing",
     {{0, 0x02, 0xFF}, {0, 0x04, 0x61}, {1000, -1, 0x00}, {1000, 0x04, 0x21}, {1039, -1, 0x00},
      {1040, -1, 0xC0}}},
    {"bit 7 clears the flags and leaves the timers running",
     {{0, 0x02, 0xFF}, {0, 0x04, 0x21}, {100, -1, 0xC0}, {100, 0x04, 0x80}, {100, -1, 0x00},
      {160, -1, 0xC0}}},
    {"clearing the start bit stops the timer",
     {{0, 0x02, 0xFF}, {0, 0x04, 0x21}, {40, 0x04, 0x20}, {1000, -1, 0x00}}},
    {"the detection sequence: masked, cleared, then timer 1 alone",
     {{0, 0x01, 0x00}, {0, 0x04, 0x60}, {1, 0x04, 0x80}, {2, -1, 0x00}, {3, 0x02, 0xFF},
      {4, 0x04, 0x21}, {84, -1, 0xC0}, {85, 0x04, 0x60}, {86, 0x04, 0x80}, {90, -1, 0x00}}},
};

TEST(Opl2Timers, FlagsFollowEmulatedTime)
{
    for (const TimerCase& c : timer_cases) {
        SCOPED_TRACE(c.name);
        // A fresh chip for each case, so no flag or running timer carries over.
        Opl2 opl;
        for (const Step& s : c.steps) {
            if (s.reg < 0) {
                // Without knobs, bits 2 and 1 of the status read as set, hence 06h under the
                // expected flags.
                EXPECT_EQ(opl.read_status(s.at_us * us), s.value | 0x06) << "at " << s.at_us << " us";
            } else {
                opl.write_index(uint8_t(s.reg));
                opl.write_data(s.value, s.at_us * us);
            }
        }
    }
}

TEST(Opl2, LogsEveryWriteAndStatusKnobsReplaceTheLowBitsOrAll)
{
    Opl2 opl({0x1F, std::nullopt});
    opl.write_index(0xB0);
    opl.write_data(0x31, 5 * us);
    opl.write_index(0x04);
    opl.write_data(0x80, 7 * us);
    // The write of 80h to register 04h acts as a command, yet it is logged like any other. ASSERT,
    // because the next lines index the second entry.
    ASSERT_EQ(opl.log().size(), 2u);
    EXPECT_EQ(opl.log()[1].time_ns, 7 * us);
    EXPECT_EQ(opl.log()[1].reg, 0x04);
    EXPECT_EQ(opl.registers()[0xB0], 0x31);
    EXPECT_EQ(opl.read_status(8 * us), 0x1F);

    // The second knob replaces the whole byte: E0h comes back, not E6h.
    Opl2 stuck({0x06, 0xE0});
    EXPECT_EQ(stuck.read_status(0), 0xE0);
}

TEST(SbDsp, ResetAnswersAaAfterTheSetNumberOfStatusPolls)
{
    SbDsp dsp({3, std::nullopt, 0});
    EXPECT_EQ(dsp.read(DSP_READ_STATUS) & 0x80, 0) << "no reset yet";
    dsp.write(DSP_RESET, 0);
    EXPECT_EQ(dsp.state().resets, 0u) << "a 0 without a 1 is no pulse";
    dsp.write(DSP_RESET, 1);
    dsp.write(DSP_RESET, 0);
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_EQ(dsp.read(DSP_READ_STATUS) & 0x80, 0) << "poll " << poll;
    // Only the fourth poll sees the byte: three polls must fail first, however much time passes.
    EXPECT_EQ(dsp.read(DSP_READ_STATUS) & 0x80, 0x80);
    EXPECT_EQ(dsp.read(DSP_READ_DATA), 0xAA);
    EXPECT_EQ(dsp.read(DSP_READ_STATUS) & 0x80, 0);
    EXPECT_EQ(dsp.state().resets, 1u);
}

TEST(SbDsp, IdentificationAnswersTheComplementOrTheKnobsByte)
{
    const struct {
        // Empty means the true complement, C6h becoming 39h; 38h is a near miss and C6h a plain
        // echo.
        std::optional<uint8_t> knob;
        uint8_t answer;
    } cases[] = {{std::nullopt, 0x39}, {0x38, 0x38}, {0xC6, 0xC6}};
    for (const auto& c : cases) {
        // The last knob keeps the write port busy for two polls after a byte, so the third poll is
        // the first to read bit 7 clear.
        SbDsp dsp({0, c.knob, 2});
        dsp.write(DSP_WRITE, 0xE0);
        EXPECT_EQ(dsp.read(DSP_WRITE) & 0x80, 0x80) << "busy after a byte";
        EXPECT_EQ(dsp.read(DSP_WRITE) & 0x80, 0x80);
        EXPECT_EQ(dsp.read(DSP_WRITE) & 0x80, 0);
        dsp.write(DSP_WRITE, 0xC6);
        EXPECT_EQ(dsp.read(DSP_READ_STATUS) & 0x80, 0x80);
        EXPECT_EQ(dsp.read(DSP_READ_DATA), c.answer);
        EXPECT_EQ(dsp.state().received, (std::vector<uint8_t>{0xE0, 0xC6}));
    }
}

TEST(SoundBlaster, AnswersOnlyAtItsBaseAndTheAdlibAlias)
{
    SoundBlasterConfig config = *parse_sb_option("240h");
    SoundBlaster card(config);
    for (uint16_t port : {0x246, 0x24A, 0x24C, 0x24E, 0x248, 0x249, 0x388, 0x389})
        EXPECT_TRUE(card.claims(port)) << std::hex << port;
    for (uint16_t port : {0x226, 0x240, 0x247, 0x24B, 0x24F, 0x38A})
        EXPECT_FALSE(card.claims(port)) << std::hex << port;

    config.dsp = false;
    EXPECT_FALSE(SoundBlaster(config).claims(0x24E));
    config.dsp = true;
    config.fm = false;
    EXPECT_FALSE(SoundBlaster(config).claims(0x248));
    // "none" parses to a configuration without a card, whereas "22x" yields no configuration at
    // all.
    EXPECT_FALSE(SoundBlaster(*parse_sb_option("none")).claims(0x22E));
    EXPECT_FALSE(parse_sb_option("22x"));
}

TEST(OplOutput, LogLinesAndWavFollowTheWrites)
{
    // Times are in nanoseconds. B0h = 32h holds key-on in bit 5, block 4 in bits 4-2 and the
    // F-number's top bits, 2; with A0h = 41h that makes 241h. The final 12h drops key-on.
    std::vector<OplWrite> log = {
        // One operator pair: a sine carrier at full level, fast attack, key on at 0.5 s.
        {0, 0x20, 0x01},          {0, 0x23, 0x01},          {0, 0x40, 0x3F},
        {0, 0x43, 0x00},          {0, 0x60, 0xF0},          {0, 0x63, 0xF0},
        {0, 0x80, 0x00},          {0, 0x83, 0x00},          {0, 0xA0, 0x41},
        {500'000'123, 0xB0, 0x32}, {1'250'000'000, 0xB0, 0x12},
    };
    const std::string dir = LOADER_TESTS_DIR;
    ASSERT_TRUE(write_opl_log(dir + "/opl_unit.log", log));
    std::ifstream text(dir + "/opl_unit.log");
    std::string line;
    // Nine writes at time 0 come first, so the tenth line is the key-on.
    for (int i = 0; i < 10; ++i)
        std::getline(text, line);
    // The log prints microseconds: the odd 123 ns disappear.
    EXPECT_EQ(line, "0.500000 B0 32");

    ASSERT_TRUE(write_opl_wav(dir + "/opl_unit.wav", log, 1'000'000'000));
    const std::vector<uint8_t> wav = loader_files::read_file(dir + "/opl_unit.wav");
    // A 44-byte header, then one second of 16-bit mono. The requested length decides the size, so
    // the write at 1.25 s adds nothing.
    ASSERT_EQ(wav.size(), 44u + 2 * 44100);
    auto sample = [&](size_t n) { return int16_t(wav[44 + 2 * n] | wav[45 + 2 * n] << 8); };
    // Root mean square of the samples between two times in seconds.
    auto energy = [&](double from, double to) {
        double sum = 0;
        for (size_t n = size_t(from * 44100); n < size_t(to * 44100); ++n)
            sum += double(sample(n)) * sample(n);
        return std::sqrt(sum / ((to - from) * 44100));
    };
    EXPECT_LT(energy(0.0, 0.49), 1.0) << "silent before the key-on";
    EXPECT_GT(energy(0.52, 1.0), 1000.0) << "a tone after it";

    // F-number 241h in block 4 is 577 x 49,716 / 2^16 = 437.7 Hz of the
    // chip's own rate: at 44.1 kHz that must stay 437.7 Hz, about 131
    // rising zero crossings in 0.3 s.
    int crossings = 0;
    // Chip-rate samples stored without resampling would sound at 437.7 x 44,100 / 49,716 = 388 Hz
    // and give about 116 crossings, well outside the tolerance of 2.
    for (size_t n = size_t(0.6 * 44100); n < size_t(0.9 * 44100); ++n)
        crossings += sample(n) < 0 && sample(n + 1) >= 0;
    EXPECT_NEAR(crossings, 131, 2);
}

}  // namespace
