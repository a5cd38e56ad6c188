// A VESA BIOS: function 4F00h answers 004Fh; banks go through 4F05h. The
// 64 KB bank number is the window position, which is right where the
// window granularity is 64 KB.
#include "svga/svga.h"

bool probe_vesa() { return vbe_controller_info(near_far(vbe_info_buffer)) == 0x004F; }

void bank_vesa(uint16_t bank)
{
    vbe_set_window_a(bank);
    irq_enable();
}
