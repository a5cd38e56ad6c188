// PC services for real-mode code: I/O ports, far memory, the interrupt
// flag, the interrupt vector table, and the BIOS and DOS calls the show uses.
//
// Compiled code keeps CS = DS = ES = SS (GCC assumes it); other segments are
// reached through FS here, which GCC never touches.
#pragma once

#include <stdint.h>

extern "C" {

// A real-mode address: linear = seg * 16 + off. Stored offset word first, as
// the vector table stores it.
struct FarPtr {
    uint16_t off;
    uint16_t seg;
};

static inline FarPtr far_ptr(uint16_t seg, uint16_t off) { return FarPtr{off, seg}; }

// ---- I/O ports ----------------------------------------------------------

static inline uint8_t inb(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

static inline void outb(uint16_t port, uint8_t v)
{
    asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

static inline void outw(uint16_t port, uint16_t v)
{
    asm volatile("outw %0, %1" : : "a"(v), "Nd"(port));
}

// Indexed VGA/SVGA registers: one 16-bit write sets index (low byte) and
// value (high byte); a read selects the index, then reads the data port.
static inline void out_idx(uint16_t port, uint8_t index, uint8_t v)
{
    outw(port, uint16_t(v << 8 | index));
}

static inline uint8_t in_idx(uint16_t port, uint8_t index)
{
    outb(port, index);
    return inb(uint16_t(port + 1));
}

// ---- Far memory -----------------------------------------------------------

static inline uint16_t code_segment()
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// The far address of a linear offset inside this program's image.
static inline FarPtr image_far(uint32_t image_offset)
{
    return FarPtr{uint16_t(image_offset & 15), uint16_t(code_segment() + (image_offset >> 4))};
}

static inline uint8_t far_read8(FarPtr p)
{
    uint8_t v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(v) : "r"(p.seg), "r"(uint32_t(p.off)) : "memory");
    return v;
}

static inline uint16_t far_read16(FarPtr p)
{
    uint16_t v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(v) : "r"(p.seg), "r"(uint32_t(p.off)) : "memory");
    return v;
}

static inline void far_write8(FarPtr p, uint8_t v)
{
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
                 : : "r"(p.seg), "r"(uint32_t(p.off)), "q"(v) : "memory");
}

static inline void far_write16(FarPtr p, uint16_t v)
{
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
                 : : "r"(p.seg), "r"(uint32_t(p.off)), "r"(v) : "memory");
}

// A far item read byte after byte: gs_select puts its segment in GS once
// (GCC never touches GS either, and interrupt handlers keep it), and each
// gs_read8 is one load, zero-extended. off is below 64 KB.
static inline void gs_select(uint16_t seg) { asm volatile("movw %0, %%gs" : : "r"(seg)); }

static inline uint16_t gs_read8(uint32_t off)
{
    uint32_t v;
    asm volatile("movzbl %%gs:(%1), %0" : "=r"(v) : "r"(off));
    if (v > 0xFF)  // never: saying so spares callers a second extension
        __builtin_unreachable();
    return uint16_t(v);
}

// Copies count bytes, or count words, in ascending order.
void far_copy(FarPtr dst, FarPtr src, uint16_t count);
void far_copy_words(FarPtr dst, FarPtr src, uint16_t count);

// ---- Interrupt flag and vectors -------------------------------------------

static inline void irq_disable() { asm volatile("cli" : : : "memory"); }
static inline void irq_enable() { asm volatile("sti" : : : "memory"); }

// Disables interrupts and returns the FLAGS word from before.
static inline uint16_t irq_save()
{
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=rm"(flags) : : "memory");
    return flags;
}

static inline void irq_restore(uint16_t flags)
{
    asm volatile("pushw %0\n\tpopfw" : : "g"(flags) : "memory", "cc");
}

static inline FarPtr get_vector(uint8_t n)
{
    return FarPtr{far_read16(far_ptr(0, uint16_t(n * 4))), far_read16(far_ptr(0, uint16_t(n * 4 + 2)))};
}

// Writes offset word, then segment word. Callers disable interrupts around it.
static inline void set_vector(uint8_t n, FarPtr handler)
{
    far_write16(far_ptr(0, uint16_t(n * 4)), handler.off);
    far_write16(far_ptr(0, uint16_t(n * 4 + 2)), handler.seg);
}

// ---- BIOS and DOS -----------------------------------------------------------

// Registers in and out of a software interrupt.
struct BiosRegs {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};

enum : uint16_t { FLAG_CF = 0x0001, FLAG_ZF = 0x0040 };

// The one way into the BIOS and DOS: INT int_no with *in, results in *out.
void intcall(uint8_t int_no, const BiosRegs* in, BiosRegs* out);

void bios_set_video_mode(uint8_t mode);                              // INT 10h AH=00h
void bios_set_dac_block(uint16_t first, uint16_t count, FarPtr rgb); // INT 10h AX=1012h
uint16_t vbe_controller_info(FarPtr buffer);                         // INT 10h AX=4F00h
void vbe_set_mode(uint16_t mode);                                    // INT 10h AX=4F02h
void vbe_set_window_a(uint16_t position);                            // INT 10h AX=4F05h
bool bios_keystroke_waiting();                                       // INT 16h AH=01h
void dos_print(const char* text);                                    // INT 21h AH=09h
bool dos_allocate(uint16_t paragraphs, uint16_t* segment);           // INT 21h AH=48h
[[noreturn]] void dos_exit(uint8_t status);                          // INT 21h AH=4Ch

// A near address in DGROUP as the 16-bit offset the BIOS wants.
static inline uint16_t near_offset(const void* p) { return uint16_t(uint32_t(p)); }

// A near object's far address.
static inline FarPtr near_far(const void* p) { return FarPtr{near_offset(p), code_segment()}; }

// ---- Counted delays -------------------------------------------------------

// An idle loop of n empty iterations; the empty asm keeps the compiler from
// removing it. It touches no port and reads no clock.
static inline void idle(uint16_t n)
{
    while (n--)
        asm volatile("");
}

}  // extern "C"
