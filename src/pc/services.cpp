// The BIOS and DOS services the show calls, each a small typed wrapper
// around intcall().
#include "pc.h"

// Registers not named here start at zero. DS and ES both hold the program's single segment, so a
// near pointer needs only its offset; wrappers given a FarPtr overwrite ES.
static BiosRegs regs(uint16_t ax)
{
    BiosRegs r{};
    r.ax = ax;
    r.ds = r.es = code_segment();
    return r;
}

void bios_set_video_mode(uint8_t mode)
{
    // A mode is one byte, so AH stays 0, the set-mode function.
    BiosRegs r = regs(mode);
    intcall(0x10, &r, &r);
}

void bios_set_dac_block(uint16_t first, uint16_t count, FarPtr rgb)
{
    BiosRegs r = regs(0x1012);
    r.bx = first;
    r.cx = count;
    r.dx = rgb.off;
    r.es = rgb.seg;
    intcall(0x10, &r, &r);
}

uint16_t vbe_controller_info(FarPtr buffer)
{
    BiosRegs r = regs(0x4F00);
    r.di = buffer.off;
    r.es = buffer.seg;
    intcall(0x10, &r, &r);
    return r.ax;
}

void vbe_set_mode(uint16_t mode)
{
    BiosRegs r = regs(0x4F02);
    r.bx = mode;
    intcall(0x10, &r, &r);
}

void vbe_set_window_a(uint16_t position)
{
    BiosRegs r = regs(0x4F05);
    r.bx = 0x0000;  // BH = 0 set position, BL = 0 window A
    r.dx = position;
    intcall(0x10, &r, &r);
}

bool bios_keystroke_waiting()
{
    BiosRegs r = regs(0x0100);
    intcall(0x16, &r, &r);
    return !(r.flags & FLAG_ZF);
}

void dos_print(const char* text)
{
    BiosRegs r = regs(0x0900);
    // DOS prints from DS:DX up to a '$', which the text must therefore contain.
    r.dx = near_offset(text);
    intcall(0x21, &r, &r);
}

bool dos_allocate(uint16_t paragraphs, uint16_t* segment)
{
    BiosRegs r = regs(0x4800);
    r.bx = paragraphs;
    intcall(0x21, &r, &r);
    // On carry AX is an error code, not a segment, so *segment keeps its old value.
    if (r.flags & FLAG_CF)
        return false;
    *segment = r.ax;
    return true;
}

void dos_exit(uint8_t status)
{
    BiosRegs r = regs(uint16_t(0x4C00 | status));
    intcall(0x21, &r, &r);
    __builtin_unreachable();
}
