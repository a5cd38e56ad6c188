// svga_pixels: what drawing the picture costs in emulated instructions on
// each adapter model: per pixel over the whole drawing (band fetch, the
// put_pixel call and put_pixel, from the first put_pixel to the first
// keystroke check; the few timer interrupts meanwhile included), and the
// instructions of one put_pixel call whose bank is already mapped.
#include <unicorn/unicorn.h>

#include <cstdio>

#include "pcemu.h"

int main(int argc, char** argv)
{
    const char* exe = argc > 1 ? argv[1] : LOADER_EXE;
    printf("%-9s %14s %16s\n", "adapter", "per pixel", "put_pixel path");
    for (const char* adapter : {"vesa", "paradise", "trident", "et3000", "et4000"}) {
        pcemu::Config config;
        config.adapter = adapter;
        config.type_ahead = {"esc"};
        pcemu::Pc pc(config);
        pc.load(exe);
        if (pc.run_to("put_pixel") != pcemu::Stop::breakpoint) {
            fprintf(stderr, "svga_pixels: no put_pixel on %s: %s\n", adapter, pc.error().c_str());
            return 1;
        }
        const uint64_t start = pc.instructions();
        if (pc.run_to("bios_keystroke_waiting") != pcemu::Stop::breakpoint) {
            fprintf(stderr, "svga_pixels: the drawing did not end on %s: %s\n", adapter, pc.error().c_str());
            return 1;
        }
        const double per_pixel = double(pc.instructions() - start) / (640.0 * 480.0);

        // Pixel (1, 479) after (0, 479): bank 4 is mapped already. put_pixel
        // takes x, y and colour in AX, DX and CX.
        auto put_pixel = [&](uint16_t x, uint16_t y) {
            pc.set_reg(UC_X86_REG_EAX, x);
            pc.set_reg(UC_X86_REG_EDX, y);
            pc.set_reg(UC_X86_REG_ECX, 1);
            const uint64_t before = pc.instructions();
            pc.call("put_pixel");
            return pc.instructions() - before;
        };
        put_pixel(0, 479);
        const uint64_t path = put_pixel(1, 479);
        printf("%-9s %14.2f %16llu\n", adapter, per_pixel, (unsigned long long)path);
    }
    return 0;
}
