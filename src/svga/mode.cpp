// The 640x480x256 mode, the text mode, and pixels through 64 KB banks.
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

void put_pixel(int16_t x, int16_t y, uint16_t colour)
{
    if (x < 0 || x >= adapter.screen_width || y < 0 || y >= adapter.screen_height)
        return;
    uint32_t address = uint32_t(uint16_t(y)) * uint16_t(adapter.screen_width) + uint16_t(x);
    uint16_t bank = uint16_t(address >> 16);
    if (bank != adapter.current_bank)
        select_bank(bank);
    far_write8(far_ptr(0xA000, uint16_t(address)), uint8_t(colour));
}
