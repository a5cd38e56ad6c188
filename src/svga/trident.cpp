// Trident: reading SEQ 0Bh selects the new register set, in which SEQ 0Eh
// holds the 64 KB bank with bit 1 inverted. GC 06h bit 2 turns the 128 KB
// memory map at A000h into the 64 KB one.
#include "svga/svga.h"

bool probe_trident()
{
    uint8_t v = in_idx(SEQ, 0x0B);
    return v >= 0x02 && v <= 0x0F;
}

void bank_trident(uint16_t)
{
    uint8_t b8 = uint8_t(adapter.current_bank);
    out_idx(GC, 0x06, in_idx(GC, 0x06) | 0x04);
    in_idx(SEQ, 0x0B);
    out_idx(SEQ, 0x0E, b8 ^ 0x02);
    irq_enable();
}
