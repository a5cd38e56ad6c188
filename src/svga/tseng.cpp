// Tseng ET3000 and ET4000: port 3CDh selects the read and write segments.
// Only the ET4000 has CRTC 33h (its low 4 bits hold what is written) and
// needs the key (3BFh = 03h, 3D8h = A0h) before its extended registers work.
#include "svga/svga.h"

static bool crtc33_holds(uint8_t v)
{
    out_idx(CRTC, 0x33, v);
    return (in_idx(CRTC, 0x33) & 0x0F) == v;
}

static bool segment_holds(uint8_t v)
{
    outb(TSENG_SEGMENT, v);
    return inb(TSENG_SEGMENT) == v;
}

static void send_et4000_key()
{
    outb(HERCULES_COMPAT, 0x03);
    outb(MODE_CONTROL, 0xA0);
}

bool probe_tseng(bool* et4000)
{
    *et4000 = false;
    uint8_t saved_crtc33 = in_idx(CRTC, 0x33);
    if (crtc33_holds(0x0A) && crtc33_holds(0x05)) {
        out_idx(CRTC, 0x33, saved_crtc33);
        *et4000 = true;
        send_et4000_key();
    }
    uint8_t saved_segment = inb(TSENG_SEGMENT);
    if (!segment_holds(0xAA) || !segment_holds(0x55))
        return false;
    outb(TSENG_SEGMENT, saved_segment);
    return true;
}

// The bank in bits 2-0 (write) and 5-3 (read), bits 7-6 = 01b.
void bank_et3000(uint16_t bank)
{
    outb(TSENG_SEGMENT, uint8_t(((bank & 0x07) * 9) | 0x40));
    irq_enable();
}

// The bank in bits 3-0 (write) and 7-4 (read); the key goes again each time.
void bank_et4000(uint16_t bank)
{
    send_et4000_key();
    outb(TSENG_SEGMENT, uint8_t((bank & 0x0F) * 0x11));
    irq_enable();
}
