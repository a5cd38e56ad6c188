// Screen effects: the retrace wait, the palette load and the fade to black,
// and the closing screen that slides up into view.
#pragma once

#include "pc/pc.h"

extern "C" {

enum : uint16_t {
    INPUT_STATUS = 0x3DA,  // bit 3: vertical retrace in progress
    DAC_READ_INDEX = 0x3C7,
    DAC_WRITE_INDEX = 0x3C8,
    DAC_DATA = 0x3C9,
};

extern uint8_t fade_buffer[768];

void wait_retrace();
void load_palette(FarPtr table, uint16_t count);
void fade_out();
void scroll_in_closing_screen();

}
