// The CMF music block: MIDI events with delta times in clock ticks, played
// on nine melodic OPL2 voices, or six and the five drums in rhythm mode.
#include "driver.h"

// ---- Song position and the status byte ------------------------------------------

static FarPtr cursor;          // the next byte of the music block
static uint32_t wait;          // ticks until the next event
static uint8_t running_status;
static bool playing;
static bool paused;
static FarPtr status_address;  // 0000:0000 until the host gives one

static uint8_t next_byte()
{
    uint8_t b = far_read8(cursor);
    cursor.off++;
    return b;
}

// A MIDI variable-length number: seven bits a byte, high bit set on all
// bytes but the last.
static uint32_t read_number()
{
    uint32_t n = 0;
    uint8_t b;
    do {
        b = next_byte();
        n = n << 7 | (b & 0x7F);
    } while (b & 0x80);
    return n;
}

static void set_status(uint8_t value)
{
    if (status_address.seg | status_address.off)
        far_write8(status_address, value);
}

FarPtr song_status_address(const FarPtr& status)
{
    FarPtr old = status_address;
    status_address = status;
    return old;
}

// ---- Instruments -------------------------------------------------------------------

// Played when the song brings none: program p takes default p mod 8.
static const Instrument default_instruments[8] = {
    {{0x21, 0x01}, {0x1A, 0x00}, {0xF3, 0xF2}, {0x54, 0x75}, {0x00, 0x00}, 0x0A},  // piano
    {{0x32, 0x31}, {0x04, 0x00}, {0xF0, 0xF0}, {0x05, 0x05}, {0x00, 0x00}, 0x01},  // organ
    {{0x31, 0x21}, {0x1E, 0x00}, {0x71, 0x61}, {0x13, 0x15}, {0x00, 0x00}, 0x0E},  // strings
    {{0x01, 0x01}, {0x0D, 0x00}, {0xF8, 0xF5}, {0x46, 0x57}, {0x01, 0x00}, 0x08},  // bass
    {{0x21, 0x21}, {0x16, 0x00}, {0x73, 0x72}, {0x27, 0x28}, {0x00, 0x00}, 0x0C},  // brass
    {{0x61, 0xE1}, {0x2C, 0x00}, {0x52, 0x62}, {0x03, 0x06}, {0x00, 0x00}, 0x08},  // flute
    {{0x07, 0x01}, {0x24, 0x00}, {0xF5, 0xF4}, {0x15, 0x14}, {0x00, 0x00}, 0x06},  // bell
    {{0x01, 0x00}, {0x00, 0x00}, {0xF8, 0xF6}, {0x47, 0x47}, {0x00, 0x00}, 0x04},  // drum
};

static FarPtr song_records;   // 16-byte CMF instrument records
static int16_t song_record_count;  // 0: the defaults

static void fetch_instrument(uint8_t program, Instrument* ins)
{
    uint8_t* to = reinterpret_cast<uint8_t*>(ins);
    if (song_record_count <= 0) {
        const uint8_t* from = reinterpret_cast<const uint8_t*>(&default_instruments[program & 7]);
        for (uint8_t i = 0; i < sizeof(Instrument); ++i)
            to[i] = from[i];
        return;
    }
    if (program >= song_record_count)
        program = 0;
    FarPtr at = song_records;
    at.off = uint16_t(at.off + program * 16);
    for (uint8_t i = 0; i < sizeof(Instrument); ++i, at.off++)
        to[i] = far_read8(at);
}

// ---- Channels and voices ---------------------------------------------------------

enum : uint8_t {
    NO_PROGRAM = 0xFF,
    FIRST_DRUM_CHANNEL = 11,  // bass drum, snare, tom, top cymbal, hi-hat
    DRUMS = 5,
    MELODIC_IN_RHYTHM = 6,
};

uint8_t channel_attenuation[16];
static uint8_t program[16];
static int16_t bend[16];         // 1/128 semitones, +-2 semitones
static int8_t transpose;         // semitones (function 5)
static int16_t fine_transpose;   // 1/128 semitones (controllers 68h, 69h)
static uint8_t rhythm;           // the BDh register as last written

struct Voice {
    uint8_t channel, note, loaded;  // loaded: the program in the chip
    bool keyed;
    uint16_t since;  // note-on or release time, in events
    uint16_t block_fnum;
};
static Voice voice[OPL_CHANNELS];
static uint16_t event_clock;
static uint8_t drum_loaded[DRUMS];

// velocity / 4 -> attenuation in 0.75 dB steps, 40 log10(velocity / 127) dB
static const uint8_t velocity_attenuation[32] = {
    63, 63, 59, 51, 45, 41, 37, 33, 31, 28, 26, 24, 22, 20, 18, 17,
    15, 14, 13, 11, 10, 9,  8,  7,  6,  5,  4,  3,  3,  2,  1,  0,
};

static uint8_t voices() { return (rhythm & RHYTHM_ON) ? uint8_t(MELODIC_IN_RHYTHM) : uint8_t(OPL_CHANNELS); }

static void forget_instruments()
{
    for (Voice& v : voice)
        v.loaded = NO_PROGRAM;
    for (uint8_t& d : drum_loaded)
        d = NO_PROGRAM;
}

static int16_t pitch_of(uint8_t channel, uint8_t note)
{
    return int16_t((note + transpose) * 128 + fine_transpose + bend[channel]);
}

static uint8_t attenuation(uint8_t channel, uint8_t velocity)
{
    return uint8_t(velocity_attenuation[velocity >> 2] + channel_attenuation[channel]);
}

static void key_off(Voice& v)
{
    v.keyed = false;
    v.since = ++event_clock;
    opl_pitch(uint8_t(&v - voice), v.block_fnum, false);
}

// A free voice, the one released longest ago, preferring one that holds the
// program already; with none free, the note that started longest ago.
static Voice& allocate(uint8_t channel, uint8_t note)
{
    Voice* best = nullptr;
    uint16_t best_age = 0;
    for (uint8_t i = 0; i < voices(); ++i) {
        Voice& v = voice[i];
        if (v.keyed && v.channel == channel && v.note == note)
            return v;
        uint16_t age = uint16_t(event_clock - v.since);
        if (!v.keyed) {
            age = uint16_t(age | 0x8000);
            if (v.loaded == program[channel])
                age = 0xFFFF;
        }
        if (!best || age > best_age) {
            best = &v;
            best_age = age;
        }
    }
    return *best;
}

static void melodic_on(uint8_t channel, uint8_t note, uint8_t velocity)
{
    Voice& v = allocate(channel, note);
    uint8_t ch = uint8_t(&v - voice);
    if (v.keyed)
        opl_pitch(ch, v.block_fnum, false);
    Instrument ins;
    fetch_instrument(program[channel], &ins);
    if (v.loaded != program[channel]) {
        opl_load_channel(ch, ins);
        v.loaded = program[channel];
    }
    uint8_t op = modulator_of(ch);
    uint8_t a = attenuation(channel, velocity);
    if (ins.feedback & 1)  // additive: the modulator is heard too
        opl_level(op, ins.level[0], a);
    else
        opl_level(op, ins.level[0], 0);
    opl_level(uint8_t(op + 3), ins.level[1], a);
    v.channel = channel;
    v.note = note;
    v.keyed = true;
    v.since = ++event_clock;
    v.block_fnum = block_fnum(pitch_of(channel, note));
    opl_pitch(ch, v.block_fnum, true);
}

// ---- Rhythm section --------------------------------------------------------------

// Bass drum: both operators of channel 6. Snare and hi-hat: channel 7's
// carrier and modulator; tom and top cymbal: channel 8's modulator and
// carrier, each pair sounding its channel's pitch. A one-operator drum takes
// the modulator half of its instrument.
static const uint8_t drum_channel[DRUMS] = {6, 7, 8, 8, 7};
static const uint8_t drum_operator[DRUMS] = {0x13, 0x14, 0x12, 0x15, 0x11};

static void write_rhythm(uint8_t value)
{
    rhythm = value;
    opl_write(OPL_RHYTHM, value);
}

static void drum_on(uint8_t drum, uint8_t note, uint8_t velocity)
{
    uint8_t channel = uint8_t(FIRST_DRUM_CHANNEL + drum);
    uint8_t key = uint8_t(0x10 >> drum);
    uint8_t op = drum_operator[drum];
    uint8_t half = drum == 0 ? 1 : 0;
    if (rhythm & key)
        write_rhythm(uint8_t(rhythm & ~key));
    Instrument ins;
    fetch_instrument(program[channel], &ins);
    if (drum_loaded[drum] != program[channel]) {
        if (drum == 0)
            opl_load_channel(6, ins);
        else
            opl_load_operator(op, ins, 0);
        drum_loaded[drum] = program[channel];
    }
    if (drum == 0)
        opl_level(0x10, ins.level[0], (ins.feedback & 1) ? attenuation(channel, velocity) : 0);
    opl_level(op, ins.level[half], attenuation(channel, velocity));
    opl_pitch(drum_channel[drum], block_fnum(pitch_of(channel, note)), false);
    write_rhythm(uint8_t(rhythm | key));
}

static bool is_drum(uint8_t channel) { return (rhythm & RHYTHM_ON) && channel >= FIRST_DRUM_CHANNEL; }

static void set_rhythm_mode(bool on)
{
    for (uint8_t i = MELODIC_IN_RHYTHM; i < OPL_CHANNELS; ++i)
        if (voice[i].keyed)
            key_off(voice[i]);
    forget_instruments();
    write_rhythm(on ? RHYTHM_ON : 0);
}

// ---- Events ---------------------------------------------------------------------

static void note_off(uint8_t channel, uint8_t note)
{
    if (is_drum(channel)) {
        uint8_t key = uint8_t(0x10 >> (channel - FIRST_DRUM_CHANNEL));
        if (rhythm & key)
            write_rhythm(uint8_t(rhythm & ~key));
        return;
    }
    for (uint8_t i = 0; i < voices(); ++i)
        if (voice[i].keyed && voice[i].channel == channel && voice[i].note == note)
            key_off(voice[i]);
}

void song_note(uint8_t channel, uint8_t note, uint8_t velocity)
{
    channel &= 15;
    note &= 127;
    if (velocity == 0)
        note_off(channel, note);
    else if (is_drum(channel))
        drum_on(uint8_t(channel - FIRST_DRUM_CHANNEL), note, velocity & 127);
    else
        melodic_on(channel, note, velocity & 127);
}

static void all_notes_off()
{
    for (uint8_t i = 0; i < OPL_CHANNELS; ++i)
        if (voice[i].keyed)
            key_off(voice[i]);
    if (rhythm & 0x1F)
        write_rhythm(uint8_t(rhythm & ~0x1F));
}

// Every note off at once, the chip silenced, playback over: status 0.
void song_stop()
{
    for (Voice& v : voice)
        v.keyed = false;
    if (rhythm & 0x1F)
        write_rhythm(uint8_t(rhythm & ~0x1F));
    opl_silence();
    playing = false;
    set_status(0);
}

static void pitch_bend(uint8_t channel, uint8_t low, uint8_t high)
{
    bend[channel] = int16_t((high << 7 | low) - 0x2000) >> 5;
    for (uint8_t i = 0; i < voices(); ++i) {
        Voice& v = voice[i];
        if (v.keyed && v.channel == channel) {
            v.block_fnum = block_fnum(pitch_of(channel, v.note));
            opl_pitch(i, v.block_fnum, true);
        }
    }
}

static void controller(uint8_t number, uint8_t value)
{
    switch (number) {
    case 0x66:  // marker: the host sees it in the status byte
        set_status(value);
        break;
    case 0x67:
        set_rhythm_mode(value != 0);
        break;
    case 0x68:  // transpose up, 1/128 semitones
        fine_transpose = value;
        break;
    case 0x69:  // transpose down
        fine_transpose = int16_t(-value);
        break;
    case 0x7B:  // all notes off
        all_notes_off();
        break;
    }
}

// Meta events (FFh type length data) and system exclusive (F0h/F7h length
// data) are passed over by their length; FFh 2Fh is the end of the track.
static void system_event(uint8_t status)
{
    uint16_t skip = 0;
    if (status == 0xFF) {
        uint8_t type = next_byte();
        skip = uint16_t(read_number());
        if (type == 0x2F) {
            song_stop();
            return;
        }
    } else if (status == 0xF0 || status == 0xF7) {
        skip = uint16_t(read_number());
    } else if (status == 0xF2) {
        skip = 2;
    } else if (status == 0xF1 || status == 0xF3) {
        skip = 1;
    }
    cursor.off = uint16_t(cursor.off + skip);
}

static void song_event()
{
    uint8_t b = next_byte();
    if (b >= 0xF0) {
        system_event(b);
        return;
    }
    if (b & 0x80) {
        running_status = b;
        b = next_byte();
    } else if (running_status == 0) {
        return;  // a data byte with no status to run on
    }
    uint8_t channel = running_status & 15;
    uint8_t kind = running_status >> 4;
    if (kind == 0xC) {
        program[channel] = b;
        return;
    }
    if (kind == 0xD)  // channel pressure
        return;
    uint8_t data = next_byte();
    if (kind == 0x8)
        note_off(channel, b);
    else if (kind == 0x9)
        song_note(channel, b, data);
    else if (kind == 0xB)
        controller(b, data);
    else if (kind == 0xE)
        pitch_bend(channel, b, data);
}

// One clock tick: the events that are due, then one tick less to wait. An
// event at tick t after the start plays at the (t + 1)th timer interrupt.
void song_tick()
{
    if (!playing || paused)
        return;
    while (wait == 0 && playing) {
        song_event();
        if (playing)
            wait = read_number();
    }
    if (wait)
        --wait;
}

// ---- Host functions ------------------------------------------------------------

void song_reset()
{
    song_stop();
    song_record_count = 0;
    write_rhythm(0);
    transpose = 0;
    fine_transpose = 0;
    for (uint8_t ch = 0; ch < 16; ++ch) {
        program[ch] = 0;
        bend[ch] = 0;
    }
    forget_instruments();
}

void song_instruments(const FarPtr& records, int16_t count)
{
    song_records = records;
    song_record_count = count;
    forget_instruments();
}

void song_play(const FarPtr& music)
{
    cursor = music;
    running_status = 0;
    paused = false;
    playing = true;
    wait = read_number();
    set_status(0xFF);
}

void song_pause(bool pause)
{
    if (pause && !paused)
        all_notes_off();
    paused = pause;
}

int16_t song_transpose(int16_t semitones)
{
    int16_t old = transpose;
    transpose = int8_t(semitones);
    return old;
}
