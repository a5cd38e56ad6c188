// Sound Blaster detection: at each base port, a DSP reset and identification,
// then a timer test on the FM chip. Every wait is a counted loop.
#include "music/music.h"

uint16_t sb_base_port = 0x220;
uint16_t fm_index_delay = 100;
uint16_t fm_data_delay = 600;

enum : uint16_t {
    DSP_RESET = 0x6,
    FM_INDEX = 0x8,  // read: FM status
    FM_DATA = 0x9,
    DSP_READ_DATA = 0xA,
    DSP_WRITE = 0xC,  // read: write status
    DSP_READ_STATUS = 0xE,
};

static uint16_t port(uint16_t offset) { return uint16_t(sb_base_port + offset); }

uint16_t detect_sound_card()
{
    static const uint16_t ports[] = {0x220, 0x230, 0x240, 0x250, 0x260};
    for (uint16_t base : ports) {
        sb_base_port = base;
        if (uint16_t found = probe_sound_card())
            return found;
    }
    sb_base_port = 0x210;
    return probe_sound_card();
}

bool dsp_read(uint8_t* value)
{
    for (uint16_t poll = 0; poll < 512; ++poll)
        if (inb(port(DSP_READ_STATUS)) & 0x80) {
            *value = inb(port(DSP_READ_DATA));
            return true;
        }
    return false;
}

bool dsp_write(uint8_t value)
{
    for (uint16_t poll = 0; poll < 512; ++poll)
        if (!(inb(port(DSP_WRITE)) & 0x80)) {
            outb(port(DSP_WRITE), value);
            return true;
        }
    return false;
}

uint16_t dsp_reset()
{
    outb(port(DSP_RESET), 0x01);
    idle(256);
    outb(port(DSP_RESET), 0x00);
    for (uint16_t attempt = 0; attempt < 32; ++attempt) {
        uint8_t value;
        if (dsp_read(&value) && value == 0xAA)
            return 0;
    }
    return 1;
}

void fm_write(uint8_t reg, uint8_t value)
{
    outb(port(FM_INDEX), reg);
    idle(fm_index_delay);
    outb(port(FM_DATA), value);
    idle(fm_data_delay);
}

bool fm_wait_status(uint8_t expected)
{
    for (uint16_t poll = 0; poll < 64; ++poll)
        if ((inb(port(FM_INDEX)) & 0xE0) == (expected & 0xE0))
            return true;
    return false;
}

static bool dsp_identifies()
{
    uint8_t answer;
    return dsp_reset() == 0 && dsp_write(0xE0) && dsp_write(0xC6) && dsp_read(&answer) &&
           answer == 0x39;
}

uint16_t probe_sound_card()
{
    uint16_t result = dsp_identifies() ? 4 : 0;

    // Timer 1 preset FFh overflows at its first tick: the status then shows
    // the interrupt and timer 1 flags (C0h).
    fm_write(0x01, 0x00);
    fm_write(0x04, 0x60);
    fm_write(0x04, 0x80);
    if (!fm_wait_status(0x00))
        return result;
    fm_write(0x02, 0xFF);
    fm_write(0x04, 0x21);
    if (!fm_wait_status(0xC0))
        return result;
    fm_write(0x04, 0x60);
    fm_write(0x04, 0x80);
    return result + 2;
}
