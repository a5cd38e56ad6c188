// Palette load through the BIOS, and a fade to black paced by the display:
// every DAC transfer of 128 entries starts right after a retrace ends.
#include "effects/effects.h"

uint8_t fade_buffer[768];

enum : uint16_t { HALF = 384 };  // 128 entries of red, green, blue

void wait_retrace()
{
    while (!(inb(INPUT_STATUS) & 0x08)) {
    }
    while (inb(INPUT_STATUS) & 0x08) {
    }
}

void load_palette(FarPtr table, uint16_t count) { bios_set_dac_block(0, count, table); }

static void read_dac_half(uint8_t first_entry, uint8_t* rgb)
{
    wait_retrace();
    outb(DAC_READ_INDEX, first_entry);
    for (uint16_t i = 0; i < HALF; ++i)
        rgb[i] = inb(DAC_DATA);
}

static void write_dac_half(uint8_t first_entry, const uint8_t* rgb)
{
    wait_retrace();
    outb(DAC_WRITE_INDEX, first_entry);
    for (uint16_t i = 0; i < HALF; ++i)
        outb(DAC_DATA, rgb[i]);
}

void fade_out()
{
    read_dac_half(0x00, fade_buffer);
    read_dac_half(0x80, fade_buffer + HALF);
    for (uint16_t step = 0; step < 64; ++step) {
        for (uint16_t i = 0; i < sizeof fade_buffer; ++i)
            if (fade_buffer[i])
                --fade_buffer[i];
        write_dac_half(0x00, fade_buffer);
        write_dac_half(0x80, fade_buffer + HALF);
    }
}
