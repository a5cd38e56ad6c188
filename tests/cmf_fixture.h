// Small CMF songs for the driver tests, and what a run of one left on the
// OPL2: the notes keyed on each channel and the drums struck, read back
// from the chip's write log.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sound_blaster.h"

namespace cmf {

// A MIDI track being written: a delta time before every event.
struct Track {
    std::vector<uint8_t> bytes;

    Track& at(uint32_t delta, std::initializer_list<uint8_t> event)
    {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = uint8_t(delta & 0x7F);
            delta >>= 7;
        } while (delta);
        while (n--)
            bytes.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
        bytes.insert(bytes.end(), event);
        return *this;
    }
    Track& end(uint32_t delta = 0) { return at(delta, {0xFF, 0x2F, 0x00}); }
};

using Record = std::vector<uint8_t>;  // 16 bytes: 20h..E0h in mod/car pairs, C0h

// Two plain sine instruments, told apart by their multipliers (20h).
inline Record sine(uint8_t multiple, uint8_t feedback = 0x00)
{
    return {multiple, multiple, 0x10, 0x00, 0xF0, 0xF0, 0x77, 0x77, 0, 0, feedback, 0, 0, 0, 0, 0};
}

// A CMF 1.1 file: header, the records at 28h (none: instrument_offset 0),
// then the music block.
inline std::vector<uint8_t> song(const Track& music, const std::vector<Record>& instruments = {sine(1)},
                                 uint16_t ticks_per_second = 96)
{
    std::vector<uint8_t> f(0x28, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    f[0] = 'C', f[1] = 'T', f[2] = 'M', f[3] = 'F';
    put16(0x04, 0x0101);
    put16(0x06, instruments.empty() ? 0 : 0x28);
    put16(0x08, uint16_t(0x28 + 16 * instruments.size()));
    put16(0x0A, 48);
    put16(0x0C, ticks_per_second);
    put16(0x24, uint16_t(instruments.size()));
    put16(0x26, 0x80);
    for (const Record& r : instruments)
        f.insert(f.end(), r.begin(), r.end());
    f.insert(f.end(), music.bytes.begin(), music.bytes.end());
    return f;
}

// ---- The chip's side ------------------------------------------------------------

// A melodic note keyed on (B0h bit 5 going from 0 to 1) or a drum struck
// (its BDh bit going from 0 to 1 in rhythm mode).
struct KeyOn {
    uint64_t time_ns;
    int channel;       // OPL channel 0..8, or for a drum 11..15 as MIDI counts it
    double hz;         // the pitch the channel sounds
    uint8_t level;     // the carrier's 40h register at the time (the drum's operator)
    uint8_t character; // the modulator's 20h register (which instrument is loaded)
};

struct KeyOff {
    uint64_t time_ns;
    int channel;
};

struct Chip {
    std::vector<KeyOn> on;
    std::vector<KeyOff> off;
    std::array<uint8_t, 256> regs{};
};

inline double sounding_hz(const std::array<uint8_t, 256>& regs, int channel)
{
    const int fnum = regs[0xA0 + channel] | (regs[0xB0 + channel] & 3) << 8;
    const int block = regs[0xB0 + channel] >> 2 & 7;
    return fnum * 49716.0 / double(1 << (20 - block));
}

inline int modulator_of(int channel) { return channel % 3 + channel / 3 * 8; }

// The log replayed from position `from`, with the registers as they stood there.
inline Chip replay(const std::vector<pcemu::OplWrite>& log, size_t from = 0)
{
    Chip chip;
    for (size_t i = 0; i < from && i < log.size(); ++i)
        chip.regs[log[i].reg] = log[i].value;
    // drum: BDh bit, its operator and its pitch channel
    static const struct { uint8_t bit; int op, channel; } drums[5] = {
        {0x10, 0x13, 6}, {0x08, 0x14, 7}, {0x04, 0x12, 8}, {0x02, 0x15, 8}, {0x01, 0x11, 7}};
    for (size_t i = from; i < log.size(); ++i) {
        const pcemu::OplWrite& w = log[i];
        const uint8_t before = chip.regs[w.reg];
        chip.regs[w.reg] = w.value;
        if (w.reg >= 0xB0 && w.reg <= 0xB8) {
            const int ch = w.reg - 0xB0;
            const int op = modulator_of(ch);
            if ((w.value & 0x20) && !(before & 0x20))
                chip.on.push_back({w.time_ns, ch, sounding_hz(chip.regs, ch), chip.regs[0x43 + op], chip.regs[0x20 + op]});
            if (!(w.value & 0x20) && (before & 0x20))
                chip.off.push_back({w.time_ns, ch});
        }
        if (w.reg == 0xBD && (w.value & 0x20)) {
            for (int d = 0; d < 5; ++d) {
                const auto& drum = drums[d];
                if ((w.value & drum.bit) && !(before & drum.bit))
                    chip.on.push_back({w.time_ns, 11 + d, sounding_hz(chip.regs, drum.channel),
                                       chip.regs[0x40 + drum.op], chip.regs[0x20 + drum.op]});
                if (!(w.value & drum.bit) && (before & drum.bit))
                    chip.off.push_back({w.time_ns, 11 + d});
            }
        }
    }
    return chip;
}

// Equal temperament, A4 (note 69) = 440 Hz.
inline double note_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// How far a sounding pitch is from a note, in cents.
inline double cents(double hz, double note) { return 1200.0 * std::log2(hz / note_hz(note)); }

}  // namespace cmf
