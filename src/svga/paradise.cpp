// Western Digital Paradise: GC 09h is the bank (window A offset) register in
// 4 KB units, GC 0Fh = 05h unlocks the extended registers, and bits 7-6 of
// GC 0Bh give the installed video memory.
#include "svga/svga.h"

void set_paradise_offset(uint8_t value) { out_idx(GC, 0x09, value); }

bool probe_paradise()
{
    if (in_idx(GC, 0x09) != 0)
        return false;
    out_idx(GC, 0x0F, 0x05);
    if (!bank_test(set_paradise_offset, 1, 0))
        return false;
    return (in_idx(GC, 0x0B) & 0xC0) > 0x40;  // memory codes 10b and 11b
}

void bank_paradise(uint16_t)
{
    uint8_t b8 = uint8_t(adapter.current_bank);
    out_idx(GC, 0x0F, 0x05);  // unlock on every switch
    out_idx(GC, 0x09, uint8_t(b8 * 16));
    irq_enable();
}
