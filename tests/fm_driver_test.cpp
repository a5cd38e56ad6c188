// The FM driver in pcemu, inside the real show: small CMF songs written over
// the carried one, one feature each, read back from the OPL2's write log;
// then the carried song over its whole length, its restart and what the
// driver leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "cmf_fixture.h"
#include "fm_show.h"

namespace {

using cmf::Track;
using fm_show::SONG_TICK;

struct Played {
    cmf::Chip chip;
    std::vector<fm_show::StatusWrite> status;
};

// The song plays while the show draws (about five seconds); Esc typed ahead
// ends the show right after.
Played play(const std::vector<uint8_t>& song)
{
    fm_show::Show show({song});
    EXPECT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    return {cmf::replay(show.opl_log()), show.status_writes};
}

double ticks_between(uint64_t from_ns, uint64_t to_ns) { return (double(to_ns) - double(from_ns)) * 1e-9 / SONG_TICK; }

TEST(FmDriver, NotesSoundAtTheirPitchAndTime)
{
    Track t;
    t.at(0, {0xF0, 0x03, 0x01, 0x02, 0xF7})           // system exclusive, passed over
        .at(0, {0xFF, 0x01, 0x04, 'l', 'e', 'a', 'd'})  // a text event, passed over
        .at(0, {0x90, 60, 127})
        .at(48, {0x80, 60, 64})
        .at(0, {0x90, 69, 127})
        .at(96, {0x80, 69, 0})
        .at(0, {0x91, 127, 127})  // above the chip's range: its highest octave there
        .at(1, {0x91, 0, 127})
        .end(10);
    const Played p = play(cmf::song(t));
    ASSERT_EQ(p.chip.on.size(), 4u);
    EXPECT_NEAR(cmf::cents(p.chip.on[0].hz, 60), 0, 3);
    EXPECT_NEAR(cmf::cents(p.chip.on[1].hz, 69), 0, 3);
    EXPECT_NEAR(cmf::cents(p.chip.on[2].hz, 127 - 24), 0, 3);
    EXPECT_NEAR(cmf::cents(p.chip.on[3].hz, 0), 0, 5);  // F-number 172: the coarsest step
    EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.on[1].time_ns), 48, 1);
    EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.on[2].time_ns), 144, 1);
    ASSERT_GE(p.chip.off.size(), 2u);
    EXPECT_EQ(p.chip.off[0].channel, p.chip.on[0].channel);
    EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.off[0].time_ns), 48, 1);
    EXPECT_EQ(p.chip.off[1].channel, p.chip.on[1].channel);
    EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.off[1].time_ns), 144, 1);
}

// Running status carries note-ons, and a note-on of velocity 0 is a note-off.
TEST(FmDriver, RunningStatusAndVelocityZeroNoteOff)
{
    Track t;
    t.at(0, {0x90, 60, 100}).at(24, {60, 0}).at(0, {64, 100}).at(24, {64, 0}).at(0, {67, 100}).end(24);
    const Played p = play(cmf::song(t));
    ASSERT_EQ(p.chip.on.size(), 3u);
    const double notes[3] = {60, 64, 67};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(cmf::cents(p.chip.on[i].hz, notes[i]), 0, 3) << i;
        EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.on[i].time_ns), 24 * i, 1) << i;
    }
    ASSERT_GE(p.chip.off.size(), 2u);
    EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.off[0].time_ns), 24, 1);
    EXPECT_NEAR(ticks_between(p.chip.on[0].time_ns, p.chip.off[1].time_ns), 48, 1);
}

// Softer notes get more attenuation on the carrier, the loudest none beyond
// the instrument's own level (10h for the modulator, 00h for the carrier).
TEST(FmDriver, VelocitySetsTheCarrierLevel)
{
    Track t;
    for (uint8_t v : {127, 96, 64, 32, 8})
        t.at(0, {0x90, 60, v}).at(4, {0x80, 60, 0});
    const Played p = play(cmf::song(t.end()));
    ASSERT_EQ(p.chip.on.size(), 5u);
    EXPECT_EQ(p.chip.on[0].level & 0x3F, 0x00);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_GT(p.chip.on[i].level & 0x3F, p.chip.on[i - 1].level & 0x3F) << i;
}

// A program change picks the song's instrument record for the next notes.
TEST(FmDriver, ProgramChangeLoadsTheInstrument)
{
    Track t;
    t.at(0, {0x90, 60, 100}).at(4, {0x80, 60, 0}).at(0, {0xC0, 1}).at(0, {0x90, 60, 100}).at(4, {0x80, 60, 0});
    t.at(0, {0xC0, 0}).at(0, {0x90, 60, 100}).end(4);
    const Played p = play(cmf::song(t, {cmf::sine(1), cmf::sine(2)}));
    ASSERT_EQ(p.chip.on.size(), 3u);
    EXPECT_EQ(p.chip.on[0].character, 1);
    EXPECT_EQ(p.chip.on[1].character, 2);
    EXPECT_EQ(p.chip.on[2].character, 1);
}

// With every voice sounding, a new note releases the oldest one and takes
// its channel.
TEST(FmDriver, NineVoicesThenTheOldestNoteGoes)
{
    Track t;
    for (uint8_t i = 0; i < 11; ++i)
        t.at(i ? 1 : 0, {0x90, uint8_t(48 + i), 100});
    const Played p = play(cmf::song(t.end(10)));
    ASSERT_EQ(p.chip.on.size(), 11u);
    std::vector<int> first_nine;
    for (int i = 0; i < 9; ++i)
        first_nine.push_back(p.chip.on[i].channel);
    std::sort(first_nine.begin(), first_nine.end());
    EXPECT_EQ(first_nine, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(p.chip.on[9].channel, p.chip.on[0].channel);
    EXPECT_EQ(p.chip.on[10].channel, p.chip.on[1].channel);
    ASSERT_GE(p.chip.off.size(), 2u);
    EXPECT_EQ(p.chip.off[0].channel, p.chip.on[0].channel);
    EXPECT_LE(p.chip.off[0].time_ns, p.chip.on[9].time_ns);
    EXPECT_NEAR(cmf::cents(p.chip.on[10].hz, 58), 0, 3);
}

// Rhythm mode: MIDI channels 11..15 strike the five drums, the melody keeps
// six voices, and controller 67h = 0 gives the drums' channels back.
TEST(FmDriver, RhythmModeDrumsAndSixMelodicVoices)
{
    Track t;
    t.at(0, {0xB0, 0x67, 1});
    for (uint8_t ch = 11; ch <= 15; ++ch)
        t.at(0, {uint8_t(0x90 | ch), 48, 100});
    for (uint8_t i = 0; i < 7; ++i)
        t.at(1, {0x90, uint8_t(60 + i), 100});
    t.at(4, {0x8C, 48, 0});  // snare off
    t.at(4, {0xB0, 0x67, 0}).at(4, {0x91, 50, 100}).at(0, {0x92, 52, 100}).at(0, {0x93, 53, 100}).end(4);
    fm_show::Show show({cmf::song(t)});
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    const cmf::Chip chip = cmf::replay(show.opl_log());
    ASSERT_EQ(chip.on.size(), 5u + 7u + 3u);
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ(chip.on[d].channel, 11 + d);
    for (int i = 5; i < 12; ++i)
        EXPECT_LE(chip.on[i].channel, 5) << i;
    EXPECT_EQ(chip.on[11].channel, chip.on[5].channel);  // the seventh melodic note took the oldest voice
    EXPECT_NEAR(cmf::cents(chip.on[0].hz, 48), 0, 3);    // the bass drum at its note's pitch
    ASSERT_FALSE(chip.off.empty());
    bool snare_off = false;
    for (const cmf::KeyOff& k : chip.off)
        snare_off |= k.channel == 12;
    EXPECT_TRUE(snare_off);
    std::vector<int> after = {chip.on[12].channel, chip.on[13].channel, chip.on[14].channel};
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](int c) { return c >= 6; }))
        << "melodic notes get channels 6..8 back after rhythm mode";
    bool rhythm_off = false;
    for (const pcemu::OplWrite& w : show.opl_log())
        if (w.reg == 0xBD && !(w.value & 0x20) && w.time_ns > chip.on[11].time_ns)
            rhythm_off = true;
    EXPECT_TRUE(rhythm_off);
}

// Controllers 68h and 69h move the notes after them up and down by
// value/128 of a semitone; a pitch bend retunes the sounding note.
TEST(FmDriver, TransposeAndPitchBend)
{
    Track t;
    t.at(0, {0xB0, 0x68, 64}).at(0, {0x90, 60, 100}).at(4, {0x80, 60, 0});
    t.at(0, {0xB0, 0x69, 32}).at(0, {0x90, 60, 100}).at(4, {0x80, 60, 0});
    t.at(0, {0xB0, 0x68, 0}).at(0, {0x90, 60, 100}).at(4, {0xE0, 0x00, 0x60}).at(4, {0x80, 60, 0}).end(4);
    fm_show::Show show({cmf::song(t)});
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    const cmf::Chip chip = cmf::replay(show.opl_log());
    ASSERT_EQ(chip.on.size(), 3u);
    EXPECT_NEAR(cmf::cents(chip.on[0].hz, 60.5), 0, 3);
    EXPECT_NEAR(cmf::cents(chip.on[1].hz, 60 - 0.25), 0, 3);
    EXPECT_NEAR(cmf::cents(chip.on[2].hz, 60), 0, 3);
    // The bend (3000h: a semitone up) is written to the keyed channel.
    std::array<uint8_t, 256> regs{};
    double bent = 0;
    for (const pcemu::OplWrite& w : show.opl_log()) {
        regs[w.reg] = w.value;
        const int ch = chip.on[2].channel;
        if (w.time_ns > chip.on[2].time_ns && w.reg == 0xB0 + ch && (w.value & 0x20) && bent == 0)
            bent = cmf::sounding_hz(regs, ch);
    }
    EXPECT_NEAR(cmf::cents(bent, 61), 0, 3);
}

// Status FFh from the start, the marker's value from controller 66h, 0 at
// the end of the track, where every voice is released.
TEST(FmDriver, MarkersAndTheEndOfTheTrackInTheStatusByte)
{
    Track t;
    t.at(0, {0x90, 60, 100}).at(0, {0x91, 64, 100}).at(10, {0xB0, 0x66, 5}).at(10, {0xFF, 0x2F, 0x00});
    const Played p = play(cmf::song(t));
    std::vector<uint8_t> values;
    for (const fm_show::StatusWrite& w : p.status)
        values.push_back(w.value);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(values.end() - 3, values.end()), (std::vector<uint8_t>{0xFF, 0x05, 0x00}));
    const double marker = p.status[p.status.size() - 2].time, end = p.status.back().time;
    EXPECT_NEAR((end - marker) / SONG_TICK, 10, 1);
    ASSERT_EQ(p.chip.off.size(), 2u);  // both notes released at the end
    for (const cmf::KeyOff& k : p.chip.off)
        EXPECT_NEAR(double(k.time_ns) * 1e-9, end, SONG_TICK);
}

// FFFFh at a port where no chip answers: AX = 0, no vector taken, the show
// runs silent.
TEST(FmDriver, NoChipAtThePortTakesNoVector)
{
    fm_show::Show show({});
    ASSERT_EQ(show.pc->run_to("fm_init"), pcemu::Stop::breakpoint) << show.pc->error();
    show.pc->write("sb_base_port", 0x240);  // nothing there
    ASSERT_EQ(show.run(), pcemu::Stop::exited) << show.pc->error();
    EXPECT_EQ(show.pc->exit_status(), 0);
    EXPECT_EQ(show.pc->read("no_music", 2), 1u);
    for (const pcemu::VectorChange& v : show.pc->vector_changes())
        EXPECT_NE(v.vector, 8);
}

// One driver call through the host's fm_call, its register block in
// fade_buffer (unused until the fade): BX the function, AX, DX, CX, DI.
struct DriverRegs {
    uint16_t ax, bx, cx, dx, di, flags;
};

DriverRegs driver_call(pcemu::Pc& pc, uint16_t function, uint16_t ax = 0, uint16_t dx = 0, uint16_t cx = 0,
                       uint16_t di = 0)
{
    const uint32_t at = pc.linear("fade_buffer");
    const uint16_t in[6] = {ax, function, cx, dx, di, 0};
    for (int i = 0; i < 6; ++i)
        pc.poke16(at + 2 * i, in[i]);
    pc.call("fm_call", {at - pc.load_segment() * 16u});
    return {pc.peek16(at), function, cx, pc.peek16(at + 6), di, pc.peek16(at + 10)};
}

// The functions the show never calls: version, BIOS clock divisor,
// transposition, the channel attenuation table, a direct note and a direct
// register write, pause and resume, and the two numbers that are errors.
TEST(FmDriver, FunctionsOfItsOwn)
{
    fm_show::Show show({});
    ASSERT_EQ(show.pc->run_to("start_song"), pcemu::Stop::breakpoint) << show.pc->error();
    pcemu::Pc& pc = *show.pc;
    auto ax = [&](uint16_t f, uint16_t a = 0, uint16_t d = 0, uint16_t c = 0, uint16_t i = 0) {
        return driver_call(pc, f, a, d, c, i).ax;
    };
    EXPECT_EQ(ax(0), 0x0100);
    EXPECT_EQ(ax(3, 0x8000), 0);
    EXPECT_EQ(ax(3, 0), 0x8000);
    EXPECT_EQ(ax(5, 2), 0);

    size_t from = show.opl_log().size();
    EXPECT_EQ(ax(14, 0, 60, 127, 0), 0);  // channel 0, note 60, velocity 127
    EXPECT_EQ(ax(5, 0), 2);
    ax(14, 0, 60, 0, 0);
    cmf::Chip chip = cmf::replay(show.opl_log(), from);
    ASSERT_EQ(chip.on.size(), 1u);
    EXPECT_NEAR(cmf::cents(chip.on[0].hz, 62), 0, 3);
    ASSERT_EQ(chip.off.size(), 1u);
    const uint8_t full = chip.on[0].level & 0x3F;

    const DriverRegs table = driver_call(pc, 12);
    pc.poke8(uint32_t(table.dx) * 16 + table.ax, 16);  // channel 0: 16 steps softer
    from = show.opl_log().size();
    ax(14, 0, 60, 127, 0);
    chip = cmf::replay(show.opl_log(), from);
    ASSERT_EQ(chip.on.size(), 1u);
    EXPECT_EQ(chip.on[0].level & 0x3F, full + 16);

    EXPECT_EQ(ax(14, 0x08, 0x40, 0, 1), 0);  // a register: 08h = 40h
    EXPECT_EQ(show.opl_registers()[0x08], 0x40);

    EXPECT_EQ(ax(9), 0);  // pause releases the note
    EXPECT_EQ(show.opl_registers()[0xB0 + chip.on[0].channel] & 0x20, 0);
    EXPECT_EQ(ax(10), 0);

    for (uint16_t f : {11, 13, 15}) {
        const DriverRegs r = driver_call(pc, f);
        EXPECT_EQ(r.ax, 0xFFFF) << f;
        EXPECT_EQ(r.flags & 1, 1) << f;
    }
    const DriverRegs bad = driver_call(pc, 14, 0, 0, 0, 2);
    EXPECT_EQ(bad.ax, 0xFFFF);
    EXPECT_EQ(bad.flags & 1, 1);
}

// A far call straight into the driver with every register set to a pattern:
// all but the results come back as they were, 32-bit halves, segment
// registers, the interrupt and direction flags included.
TEST(FmDriver, KeepsEveryRegisterButItsResults)
{
    fm_show::Show show({});
    ASSERT_EQ(show.pc->run_to("start_song"), pcemu::Stop::breakpoint) << show.pc->error();
    pcemu::Pc& pc = *show.pc;
    const uint32_t at = pc.linear("fade_buffer");
    const uint16_t driver = show.driver_segment();
    const uint8_t far_call[] = {0x9A, 0x00, 0x00, uint8_t(driver), uint8_t(driver >> 8)};
    for (size_t i = 0; i < sizeof far_call; ++i)
        pc.poke8(uint32_t(at + i), far_call[i]);
    const struct {
        uint16_t function;
        bool far_result;  // DX:AX
    } cases[] = {{0, false}, {1, true}, {5, false}, {12, true}, {11, false}};
    const int regs[] = {UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP,
                        UC_X86_REG_ESP, UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_FS,  UC_X86_REG_GS};
    for (const auto& c : cases) {
        std::map<int, uint32_t> before;
        pc.set_reg(UC_X86_REG_EAX, 0xA5A50000u);
        pc.set_reg(UC_X86_REG_EDX, 0x5A5A0000u);
        pc.set_reg(UC_X86_REG_EBX, 0x3C3C0000u | c.function);
        pc.set_reg(UC_X86_REG_ECX, 0xC3C30000u);
        pc.set_reg(UC_X86_REG_ESI, 0x12345678u);
        pc.set_reg(UC_X86_REG_EDI, 0x87650000u);
        pc.set_reg(UC_X86_REG_EBP, 0x0F0F0F0Fu);
        pc.set_reg(UC_X86_REG_FS, 0x1357);
        pc.set_reg(UC_X86_REG_GS, 0x2468);
        pc.set_reg(UC_X86_REG_EFLAGS, 0x0602);  // IF and DF set
        for (int r : regs)
            before[r] = pc.reg(r);
        pc.set_reg(UC_X86_REG_CS, at >> 4);
        pc.set_reg(UC_X86_REG_EIP, at & 15);
        ASSERT_EQ(pc.machine().run(at + sizeof far_call), pcemu::Stop::returned) << pc.error();
        for (int r : regs)
            EXPECT_EQ(pc.reg(r), before[r]) << "function " << c.function << ", register " << r;
        EXPECT_EQ(pc.reg(UC_X86_REG_EAX) >> 16, 0xA5A5u) << "function " << c.function;
        if (c.function == 0)
            EXPECT_EQ(pc.reg(UC_X86_REG_EAX) & 0xFFFF, 0x0100u);
        if (!c.far_result)
            EXPECT_EQ(pc.reg(UC_X86_REG_EDX), 0x5A5A0000u) << "function " << c.function;
        else
            EXPECT_EQ(pc.reg(UC_X86_REG_EDX) >> 16, 0x5A5Au) << "function " << c.function;
        EXPECT_EQ(pc.reg(UC_X86_REG_EFLAGS) & 0x0600, 0x0600u) << "function " << c.function;
    }
}

// ---- The carried song, over the whole show -------------------------------------------

struct SongNote {
    uint32_t tick;
    int channel;  // MIDI
    int note;
};

// The note-ons of a CMF music block, with the rhythm channels marked while
// controller 67h has them.
std::vector<SongNote> song_notes(const std::vector<uint8_t>& song, uint32_t* end_tick)
{
    std::vector<SongNote> notes;
    size_t at = loader_files::le16(song, 8);
    auto number = [&] {
        uint32_t n = 0;
        uint8_t b;
        do {
            b = song[at++];
            n = n << 7 | (b & 0x7F);
        } while (b & 0x80);
        return n;
    };
    uint32_t tick = 0;
    uint8_t status = 0;
    bool rhythm = false;
    for (;;) {
        tick += number();
        uint8_t b = song[at];
        if (b == 0xFF) {
            const uint8_t type = song[at + 1];
            at += 2;
            const uint32_t length = number();
            at += length;
            if (type == 0x2F)
                break;
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            ++at;
            at += number();
            continue;
        }
        if (b & 0x80) {
            status = b;
            ++at;
        }
        const int kind = status >> 4, channel = status & 15;
        const uint8_t d1 = song[at++];
        const uint8_t d2 = (kind == 0xC || kind == 0xD) ? 0 : song[at++];
        if (kind == 0xB && d1 == 0x67)
            rhythm = d2 != 0;
        if (kind == 0x9 && d2 != 0)
            notes.push_back({tick, rhythm && channel >= 11 ? channel : -1, d1});
    }
    *end_tick = tick;
    return notes;
}

class CarriedSong : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        song_ = new std::vector<uint8_t>(loader_files::read_file(loader_files::content_path("song.cmf")));
        notes_ = new std::vector<SongNote>(song_notes(*song_, &end_tick_));
        // Long enough for the drawing, one whole pass and the start of the next.
        const double length = end_tick_ * SONG_TICK;
        show_ = new fm_show::Show({{}, {}, length + 10});
        show_->pc->count_calls("start_song");
        show_->run();
    }
    static void TearDownTestSuite()
    {
        delete show_;
        delete notes_;
        delete song_;
    }

    static std::vector<uint8_t>* song_;
    static std::vector<SongNote>* notes_;
    static uint32_t end_tick_;
    static fm_show::Show* show_;
};

std::vector<uint8_t>* CarriedSong::song_;
std::vector<SongNote>* CarriedSong::notes_;
uint32_t CarriedSong::end_tick_;
fm_show::Show* CarriedSong::show_;

TEST_F(CarriedSong, EveryNoteOnAtItsPitchAndTick)
{
    ASSERT_EQ(show_->pc->stop_reason(), pcemu::Stop::exited) << show_->pc->error();
    const cmf::Chip chip = cmf::replay(show_->opl_log());
    ASSERT_GE(chip.on.size(), notes_->size());
    const uint64_t start = chip.on[0].time_ns;
    const uint32_t first_tick = (*notes_)[0].tick;
    for (size_t i = 0; i < notes_->size(); ++i) {
        const SongNote& n = (*notes_)[i];
        const cmf::KeyOn& k = chip.on[i];
        if (n.channel >= 11)
            EXPECT_EQ(k.channel, n.channel) << "note " << i << " at tick " << n.tick;
        else
            EXPECT_LE(k.channel, 8) << "note " << i << " at tick " << n.tick;
        EXPECT_NEAR(cmf::cents(k.hz, n.note), 0, 3) << "note " << i << " at tick " << n.tick;
        EXPECT_NEAR(ticks_between(start, k.time_ns), double(n.tick - first_tick), 1)
            << "note " << i << " at tick " << n.tick;
        if (::testing::Test::HasFailure())
            break;
    }
}

// The end of the track writes 0; the show's next poll sees it and starts the
// song again, which writes FFh.
TEST_F(CarriedSong, EndsWithStatusZeroAndTheShowStartsItAgain)
{
    const std::vector<fm_show::StatusWrite>& driver_writes = show_->status_writes;
    auto zero = std::find_if(driver_writes.begin(), driver_writes.end(),
                             [](const fm_show::StatusWrite& w) { return w.value == 0; });
    ASSERT_NE(zero, driver_writes.end());
    const double play = driver_writes.front().time;
    EXPECT_NEAR((zero->time - play) / SONG_TICK, end_tick_ + 1, 1);
    ASSERT_NE(zero + 1, driver_writes.end());
    EXPECT_EQ((zero + 1)->value, 0xFF);
    EXPECT_LT((zero + 1)->time - zero->time, 0.01);
    EXPECT_EQ(show_->pc->calls("start_song"), 2u);
}

TEST_F(CarriedSong, LeavesTimerVectorsAndChipAsFound)
{
    EXPECT_TRUE(show_->pc->pit_restored());
    const auto ivt = show_->pc->ivt(), before = show_->pc->ivt_at_start();
    EXPECT_EQ(ivt[8], before[8]);
    EXPECT_EQ(ivt[9], before[9]);
    const auto& regs = show_->opl_registers();
    for (int ch = 0; ch < 9; ++ch)
        EXPECT_EQ(regs[0xB0 + ch] & 0x20, 0) << "channel " << ch << " keyed";
    EXPECT_EQ(regs[0xBD] & 0x1F, 0) << "a drum keyed";
    EXPECT_NEAR(double(show_->pc->bios_ticks()), double(show_->pc->bios_ticks_expected()), 1.0);
}

}  // namespace
