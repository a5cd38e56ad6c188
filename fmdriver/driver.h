// The FM music driver: a CMF player for the OPL2 chip of a Sound Blaster,
// paced by the PC timer. It runs from offset 0 of the segment it was copied
// to, with CS = DS = ES = SS on a stack of its own inside the image.
#pragma once

#include "pc/pc.h"

extern "C" {

// ---- entry.S: the far-call entry and the two interrupt handlers -------------

// The registers of the host's call: BX the function, AX, DX, CX, DI its
// arguments, a far address in DX:AX. The function leaves its results in ax
// and dx (the caller gets the other registers back unchanged) and sets
// carry for an error.
struct HostCall {
    union {
        struct {
            uint16_t ax, dx;
        };
        FarPtr dx_ax;
    };
    uint16_t bx, cx, di, carry;
};
extern HostCall host_call;

void timer_isr();
void keyboard_isr();

// Called from entry.S with interrupts disabled.
void driver_function();
uint8_t timer_tick();  // 1: chain to the BIOS timer handler this time

extern FarPtr saved_vector[2];  // vectors 8 and 9 as the driver found them

// ---- opl.cpp: the OPL2 chip -----------------------------------------------------

enum : uint8_t {
    OPL_CHANNELS = 9,
    OPL_RHYTHM = 0xBD,  // AM/vibrato depth, rhythm mode, the five drum keys
    RHYTHM_ON = 0x20,
};

// An instrument as the chip takes it: the CMF record's first 11 bytes.
struct Instrument {
    uint8_t character[2];  // 20h: AM, vibrato, sustain, KSR, multiplier (mod, car)
    uint8_t level[2];      // 40h: key scaling, total level
    uint8_t attack[2];     // 60h: attack, decay
    uint8_t sustain[2];    // 80h: sustain level, release
    uint8_t wave[2];       // E0h: waveform
    uint8_t feedback;      // C0h: feedback, connection
};

extern uint16_t base_port;  // the card's base: FM at base+8 (index/status), base+9 (data)

void opl_write(uint8_t reg, uint8_t value);
bool opl_detect();
void opl_reset();
uint8_t modulator_of(uint8_t channel);  // operator offset; the carrier is 3 above
void opl_load_operator(uint8_t op, const Instrument& ins, uint8_t half);
void opl_load_channel(uint8_t channel, const Instrument& ins);
void opl_level(uint8_t op, uint8_t level, uint8_t attenuation);
void opl_pitch(uint8_t channel, uint16_t block_fnum, bool key_on);
uint16_t block_fnum(int16_t pitch);  // pitch in 1/128 semitones above MIDI note 0
void opl_silence();

// ---- sequencer.cpp: the CMF music block ------------------------------------------

extern uint8_t channel_attenuation[16];  // function 12's table, in 0.75 dB steps

void song_reset();
void song_instruments(const FarPtr& records, int16_t count);
void song_play(const FarPtr& music);
void song_stop();
void song_pause(bool paused);
void song_tick();
int16_t song_transpose(int16_t semitones);
void song_note(uint8_t channel, uint8_t note, uint8_t velocity);
FarPtr song_status_address(const FarPtr& status);

}
