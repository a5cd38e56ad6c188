// The 640x480x256 mode, the text mode, and bank switching; put_pixel is
// in put_pixel.S.
#include "svga/svga.h"

void bank_none(uint16_t) { irq_enable(); }

void set_graphics_mode()
{
    if (adapter.is_vesa)
        vbe_set_mode(0x0101);
    else if (adapter.is_trident)
        bios_set_video_mode(0x5D);
    else if (adapter.is_paradise)
        bios_set_video_mode(0x5F);
    else if (adapter.is_tseng)
        bios_set_video_mode(0x2E);
    else
        return;
    adapter.current_bank = 0xFFFF;
    adapter.screen_width = 640;
    adapter.screen_height = 480;
}

void set_text_mode() { bios_set_video_mode(0x03); }

void select_bank(uint16_t bank)
{
    irq_disable();
    adapter.current_bank = bank;
    adapter.bank_routine(bank);
}

// put_pixel (put_pixel.S) reads these fields by their offsets.
static_assert(__builtin_offsetof(AdapterRecord, current_bank) == 4);
static_assert(__builtin_offsetof(AdapterRecord, screen_width) == 18);
static_assert(__builtin_offsetof(AdapterRecord, screen_height) == 20);
