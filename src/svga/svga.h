// SVGA output: the adapter record, chipset detection and the failure exit,
// the 640x480x256 and text modes, bank switching and put_pixel.
#pragma once

#include "pc/pc.h"

extern "C" {

// VGA register ports.
enum : uint16_t {
    SEQ = 0x3C4,   // sequencer index; data at 3C5h
    GC = 0x3CE,    // graphics controller index; data at 3CFh
    CRTC = 0x3D4,  // CRT controller (colour) index; data at 3D5h
    TSENG_SEGMENT = 0x3CD,
    HERCULES_COMPAT = 0x3BF,
    MODE_CONTROL = 0x3D8,
};

// A bank routine maps 64 KB bank b at A000h. It is entered from select_bank
// with interrupts disabled and current_bank already b, and enables
// interrupts as its last act.
typedef void (*BankRoutine)(uint16_t bank);

// Sets a bank from an 8-bit number (bank_test's setter).
typedef void (*BankSetter)(uint8_t bank);

struct AdapterRecord {
    BankRoutine bank_routine;  // never null once detect_adapter has run
    uint16_t current_bank;     // FFFFh: nothing mapped since the mode was set
    uint16_t adapter_found;
    uint16_t is_tseng;
    uint16_t is_et4000;
    uint16_t is_paradise;
    uint16_t is_trident;
    uint16_t is_vesa;
    int16_t screen_width;
    int16_t screen_height;
};

extern AdapterRecord adapter;
extern uint8_t vbe_info_buffer[262];
extern const char adapter_missing_message[];

void detect_adapter();
[[noreturn]] void adapter_missing_exit();
uint16_t bank_test(BankSetter setter, uint8_t first_bank, uint8_t second_bank);

void set_graphics_mode();
void set_text_mode();
// Called once a pixel, so its arguments come in registers (x in AX, y in
// DX, colour in CX), not on the stack.
__attribute__((regparm(3))) void put_pixel(int16_t x, int16_t y, uint16_t colour);
void select_bank(uint16_t bank);

// Per chipset: the probe (true when the chip answers) and the bank routine.
bool probe_paradise();
bool probe_vesa();
bool probe_trident();
bool probe_tseng(bool* et4000);
void set_paradise_offset(uint8_t value);

void bank_none(uint16_t bank);
void bank_paradise(uint16_t bank);
void bank_vesa(uint16_t bank);
void bank_trident(uint16_t bank);
void bank_et3000(uint16_t bank);
void bank_et4000(uint16_t bank);

}
