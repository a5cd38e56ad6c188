// Block copies: the compiler's memcpy/memset inside DGROUP, and far copies
// between any two segments.
#include "pc.h"

extern "C" void* memcpy(void* dst, const void* src, unsigned long n)
{
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

extern "C" void* memset(void* dst, int c, unsigned long n)
{
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

// DS:SI -> ES:DI with 16-bit addressing; DS and ES are put back at once.
#define FAR_COPY(insn)                                                         \
    uint16_t si = src.off, di = dst.off;                                       \
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%es\n\tmovw %w4, %%ds\n\t" \
                 "rep " insn "\n\tpopw %%es\n\tpopw %%ds"                      \
                 : "+S"(si), "+D"(di), "+c"(count)                             \
                 : "r"(dst.seg), "r"(src.seg)                                  \
                 : "memory")

void far_copy(FarPtr dst, FarPtr src, uint16_t count) { FAR_COPY("movsb"); }
void far_copy_words(FarPtr dst, FarPtr src, uint16_t count) { FAR_COPY("movsw"); }
