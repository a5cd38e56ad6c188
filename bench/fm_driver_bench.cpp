// The FM driver's share of the CPU while the carried song plays: the real
// show on pcemu, every instruction counted that runs inside the driver's
// block, by where it was entered (timer interrupt, keyboard interrupt, host
// call), and every port access among them. The budget: the timer handler
// under 1 % of a 16 MHz 386SX, at 4.5 clocks an instruction (each
// repetition of a string instruction counted as one) and a microsecond a
// port access.
#include <unicorn/unicorn.h>

#include <cstdio>

#include "fm_show.h"

namespace {

constexpr double CPU_HZ = 16e6;
constexpr double CLOCKS_PER_INSTRUCTION = 4.5;
constexpr double PORT_SECONDS = 1e-6;
constexpr double BUDGET = 0.01;

enum Entry { HOST, TIMER, KEYBOARD, ENTRIES };

struct Counts {
    uint32_t base = 0;  // the driver block, linear
    uint32_t timer = 0, keyboard = 0;
    Entry in = HOST;
    uint64_t instructions[ENTRIES] = {}, ports[ENTRIES] = {}, entries[ENTRIES] = {};
};

// IN and OUT, with an immediate port (E4h..E7h) or the port in DX
// (ECh..EFh), and INSB/INSW, with or without REP (F3h): the CPU runs a REP
// string instruction once a repetition, and each is a port access.
bool is_port_instruction(const uint8_t* code)
{
    const uint8_t op = code[0] == 0xF3 ? code[1] : code[0];
    return (op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || op == 0x6C || op == 0x6D;
}

void on_driver_code(uc_engine* uc, uint64_t address, uint32_t, void* user)
{
    Counts* c = static_cast<Counts*>(user);
    const uint32_t offset = uint32_t(address) - c->base;
    if (offset == 0 || offset == c->timer || offset == c->keyboard) {
        c->in = offset == 0 ? HOST : offset == c->timer ? TIMER : KEYBOARD;
        ++c->entries[c->in];
    }
    uint8_t code[2];
    uc_mem_read(uc, address, code, 2);
    ++c->instructions[c->in];
    if (is_port_instruction(code))
        ++c->ports[c->in];
}

double cpu_seconds(uint64_t instructions, uint64_t ports)
{
    return double(instructions) * CLOCKS_PER_INSTRUCTION / CPU_HZ + double(ports) * PORT_SECONDS;
}

}  // namespace

int main()
{
    // One pass of the song and a little of the next, after the drawing.
    fm_show::Show show({{}, {}, 60.0});
    if (show.pc->run_to("start_song") != pcemu::Stop::breakpoint) {
        std::fprintf(stderr, "the show never started the song: %s\n", show.pc->error().c_str());
        return 1;
    }
    Counts counts;
    counts.base = uint32_t(show.driver_segment()) * 16;
    const auto ivt = show.pc->ivt();
    counts.timer = (ivt[8] >> 16) * 16 + (ivt[8] & 0xFFFF) - counts.base;
    counts.keyboard = (ivt[9] >> 16) * 16 + (ivt[9] & 0xFFFF) - counts.base;
    uc_engine* uc = show.pc->machine().uc();
    uc_hook h;
    const uint32_t driver_bytes = show.pc->symbol("fm_driver_image")->size;
    uc_hook_add(uc, &h, UC_HOOK_CODE, (void*)on_driver_code, &counts, counts.base, counts.base + driver_bytes - 1);
    uc_ctl_flush_tlb(uc);  // code translated before the hook (the initialisation) gets it too
    const double start = show.pc->seconds();
    const size_t writes_before = show.opl_log().size();
    if (show.run() != pcemu::Stop::exited) {
        std::fprintf(stderr, "the show did not end: %s\n", show.pc->error().c_str());
        return 1;
    }
    const double seconds = show.pc->seconds() - start;

    std::printf("FM driver, carried song, %.1f s of music (%zu OPL writes)\n", seconds,
                show.opl_log().size() - writes_before);
    const char* names[ENTRIES] = {"host calls", "timer handler", "keyboard handler"};
    double total = 0;
    for (int e = 0; e < ENTRIES; ++e) {
        const double share = cpu_seconds(counts.instructions[e], counts.ports[e]) / seconds;
        total += share;
        std::printf("  %-17s %8llu entries %10.0f instructions/s %8.0f port accesses/s  %6.3f %% of a 16 MHz 386SX\n",
                    names[e], (unsigned long long)counts.entries[e], counts.instructions[e] / seconds,
                    counts.ports[e] / seconds, share * 100);
    }
    const double timer_share = cpu_seconds(counts.instructions[TIMER], counts.ports[TIMER]) / seconds;
    std::printf("  timer handler: %.3f %% of the CPU (budget %.0f %%): %s\n", timer_share * 100, BUDGET * 100,
                timer_share < BUDGET ? "within" : "OVER");
    std::printf("  with the host's calls: %.3f %%\n", total * 100);
    return timer_share < BUDGET ? 0 : 1;
}
