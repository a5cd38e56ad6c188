// The OPL2 (YM3812) FM chip: index and status port at base+8, data port at
// base+9. The chip needs 3.3 us after an index write and 23 us after a data
// write before it takes the next; reads of the status port make that wait at
// ISA bus speed on any processor.
#include "driver.h"

uint16_t base_port = 0x220;

enum : uint8_t {
    INDEX_READS = 6,
    DATA_READS = 35,
};

// Timer 1 overflows 80 us after it starts: at ISA speed these reads give it
// 2 ms, and a fast emulator some thousands of instructions.
enum : uint16_t { TIMER_READS = 2048 };

static uint16_t status_port() { return uint16_t(base_port + 8); }

// n reads of the status port in one string instruction: each is a whole
// I/O bus cycle, as a loop of INs would be, at a fraction of the
// instructions. The bytes read land in a scratch buffer.
static uint8_t status_bytes[DATA_READS];

static void status_reads(uint16_t n)
{
    uint8_t* to = status_bytes;
    asm volatile("rep insb" : "+D"(to), "+c"(n) : "d"(status_port()) : "memory");
}

// The levels (40h..55h) and F-number low bytes (A0h..A8h) as the chip holds
// them: most notes repeat these, and a value the chip has already is not
// sent again.
static uint8_t shadow[0x16 + OPL_CHANNELS];

static uint8_t* shadow_of(uint8_t reg)
{
    if (reg >= 0x40 && reg <= 0x55)
        return &shadow[reg - 0x40];
    if (reg >= 0xA0 && reg <= 0xA8)
        return &shadow[reg - 0xA0 + 0x16];
    return nullptr;
}

void opl_write(uint8_t reg, uint8_t value)
{
    if (uint8_t* held = shadow_of(reg)) {
        if (*held == value)
            return;
        *held = value;
    }
    outb(status_port(), reg);
    status_reads(INDEX_READS);
    outb(uint16_t(base_port + 9), value);
    status_reads(DATA_READS);
}

// Bits 7-5 of the status: IRQ, timer 1 and timer 2 flags.
static uint8_t timer_flags() { return inb(status_port()) & 0xE0; }

// Timer 1 preset to FFh overflows at its first 80 us step: a chip that is
// there shows IRQ and timer 1 (C0h) soon after, and nothing before.
bool opl_detect()
{
    static const uint8_t stop[2][2] = {{0x04, 0x60}, {0x04, 0x80}};  // mask and stop both timers, clear the flags
    static const uint8_t start[2][2] = {{0x02, 0xFF}, {0x04, 0x21}};  // timer 1 from FFh, timer 2 masked
    for (const auto& w : stop)
        opl_write(w[0], w[1]);
    bool found = timer_flags() == 0;
    for (const auto& w : start)
        opl_write(w[0], w[1]);
    uint16_t reads = TIMER_READS;
    while (timer_flags() != 0xC0 && --reads)
        ;
    for (const auto& w : stop)
        opl_write(w[0], w[1]);
    return found && reads != 0;
}

// Every register to 0, then waveform select enabled (test register 01h).
void opl_reset()
{
    for (uint8_t& held : shadow)
        held = 0xFF;  // not known: sent
    for (uint8_t reg = 0x01; reg <= 0xF5; ++reg)
        opl_write(reg, 0);
    opl_write(0x01, 0x20);
}

// The modulator's operator offset of each channel; its carrier is 3 above.
static const uint8_t modulator_offset[OPL_CHANNELS] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

uint8_t modulator_of(uint8_t channel) { return modulator_offset[channel]; }

// One operator from one half of an instrument (0 modulator, 1 carrier),
// its level excepted: note-on sets that from the velocity.
void opl_load_operator(uint8_t op, const Instrument& ins, uint8_t half)
{
    static const uint8_t reg[4] = {0x20, 0x60, 0x80, 0xE0};
    static const uint8_t field[4] = {0, 4, 6, 8};  // the mod/car pairs of a record
    const uint8_t* bytes = &ins.character[half];
    for (uint8_t i = 0; i < 4; ++i)
        opl_write(uint8_t(reg[i] + op), bytes[field[i]]);
}

void opl_load_channel(uint8_t channel, const Instrument& ins)
{
    uint8_t op = modulator_of(channel);
    opl_load_operator(op, ins, 0);
    opl_load_operator(uint8_t(op + 3), ins, 1);
    opl_write(uint8_t(0xC0 + channel), ins.feedback);
}

// Key scaling bits kept; total level attenuated further, up to 3Fh.
void opl_level(uint8_t op, uint8_t level, uint8_t attenuation)
{
    uint16_t total = uint16_t((level & 0x3F) + attenuation);
    if (total > 0x3F)
        total = 0x3F;
    opl_write(uint8_t(0x40 + op), uint8_t((level & 0xC0) | total));
}

void opl_pitch(uint8_t channel, uint16_t block_fnum, bool key_on)
{
    opl_write(uint8_t(0xA0 + channel), uint8_t(block_fnum));
    opl_write(uint8_t(0xB0 + channel), uint8_t(block_fnum >> 8 | (key_on ? 0x20 : 0)));
}

// ---- Pitch ------------------------------------------------------------------------

// The chip sounds fnum * 49,716 / 2^(20 - block) Hz. Each MIDI note gets the
// lowest block whose F-number fits 10 bits; the notes above the chip's top
// (block 7, F-number 1023, 6,208 Hz) sound in their highest octave below it.
struct NoteTable {
    uint16_t block_fnum[128];
};

static constexpr NoteTable make_note_table()
{
    NoteTable t{};
    double hz = 440.0;  // note 69, A4
    const double semitone = 1.0594630943592953;
    for (int n = 69; n > 0; --n)
        hz /= semitone;
    for (int n = 0; n < 128; ++n, hz *= semitone) {
        double sound = hz;
        while (sound > 1023.0 * 49716.0 / 8192.0)
            sound /= 2;
        double fnum = sound * 1048576.0 / 49716.0;
        int block = 0;
        while (fnum >= 1023.5) {
            fnum /= 2;
            ++block;
        }
        t.block_fnum[n] = uint16_t(block << 10 | int(fnum + 0.5));
    }
    return t;
}

static constexpr NoteTable note_table = make_note_table();

static uint32_t linear(uint16_t bf) { return uint32_t(bf & 0x3FF) << (bf >> 10); }

// Between two notes the frequency is interpolated in a straight line, which
// stays within 0.1 % of the exact curve over one semitone.
uint16_t block_fnum(int16_t pitch)
{
    if (pitch < 0)
        pitch = 0;
    if (pitch > 127 * 128)
        pitch = 127 * 128;
    uint8_t note = uint8_t(pitch >> 7);
    uint8_t fraction = uint8_t(pitch & 127);
    uint16_t here = note_table.block_fnum[note];
    if (fraction == 0)
        return here;
    int32_t low = int32_t(linear(here));
    int32_t high = int32_t(linear(note_table.block_fnum[note + 1]));
    uint32_t f = uint32_t(low + ((high - low) * fraction >> 7));
    uint16_t block = 0;
    while (f > 0x3FF) {
        f >>= 1;
        block = uint16_t(block + 0x400);
    }
    return uint16_t(block | f);
}

// Every channel keyed off, every operator at full attenuation, the drums off.
void opl_silence()
{
    for (uint8_t ch = 0; ch < OPL_CHANNELS; ++ch) {
        opl_write(uint8_t(0xB0 + ch), 0);
        opl_write(uint8_t(0x40 + modulator_of(ch)), 0x3F);
        opl_write(uint8_t(0x43 + modulator_of(ch)), 0x3F);
    }
}
