// pcemu_speed: emulated instructions per wall second over full shows of
// LOADER.EXE (VESA adapter, Esc at 4 emulated seconds, during the wait for
// it), with and without the Sound Blaster and its music.
#include <chrono>
#include <cstdio>

#include "pcemu.h"

int main(int argc, char** argv)
{
    const char* exe = argc > 1 ? argv[1] : LOADER_EXE;
    for (bool music : {false, true}) {
        pcemu::Config config;
        config.adapter = "vesa";
        config.keys = {{4.0, "esc"}};
        if (music)
            config.sound_blaster = 0x220;
        pcemu::Pc pc(config);
        pc.load(exe);
        auto start = std::chrono::steady_clock::now();
        pc.run();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (pc.stop_reason() != pcemu::Stop::exited) {
            fprintf(stderr, "pcemu_speed: the show did not end: %s\n", pc.error().c_str());
            return 1;
        }
        printf("%-14s %10llu instructions  %7.3f emulated s  %6.3f wall s  %6.1f million instructions/s\n",
               music ? "show, music" : "show, silent", (unsigned long long)pc.instructions(), pc.seconds(), wall,
               pc.instructions() / wall / 1e6);
    }
}
