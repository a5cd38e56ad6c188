// FM music: Sound Blaster detection, and the host of the FM music driver
// that plays the embedded CMF song from the timer interrupt.
#pragma once

#include "pc/pc.h"

extern "C" {

// ---- Sound card detection ---------------------------------------------------

extern uint16_t sb_base_port;    // 220h until detection
extern uint16_t fm_index_delay;  // idle iterations after an FM index write
extern uint16_t fm_data_delay;   // idle iterations after an FM data write

// 4: the DSP identified itself; 2: the FM chip passed its timer test.
uint16_t detect_sound_card();
uint16_t probe_sound_card();
uint16_t dsp_reset();  // 0 when the DSP answered the reset

// DSP byte transfers; false on a time-out.
bool dsp_read(uint8_t* value);
bool dsp_write(uint8_t value);

void fm_write(uint8_t reg, uint8_t value);
bool fm_wait_status(uint8_t expected);  // bits 7-5 only

// ---- FM driver host -----------------------------------------------------------

extern FarPtr fm_driver_entry;  // offset 0 of the driver block
extern volatile uint8_t music_status;
extern FarPtr saved_status_address;

// Registers of one driver call: BX the function, arguments in AX, DX, CX,
// DI; AX and DX come back with the results, flags with the driver's flags.
struct FmRegs {
    uint16_t ax, bx, cx, dx, di, flags;
};

void fm_call(FmRegs* regs);  // far call to fm_driver_entry

FarPtr load_fm_driver();  // 0000:0000 when DOS has no block for it
uint16_t fm_init();
void start_song();
uint16_t music_playing();
void fm_stop();
void fm_shutdown();

void fm_reset();
void fm_set_driver_clock(uint16_t divisor);
void fm_set_instruments(FarPtr records, uint16_t count);
void fm_play(FarPtr music);

// Driver functions the show never calls.
uint32_t fm_function_0();
FarPtr fm_function_1(FarPtr status_byte);
uint32_t fm_function_3(uint16_t value);
uint32_t fm_function_5(uint16_t value);
uint32_t fm_function_9();
uint32_t fm_function_10();
FarPtr fm_function_12();
void fm_function_12_store(uint16_t index, uint16_t value);
uint32_t fm_function_14(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

}
