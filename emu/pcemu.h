// pcemu: the instrumented PC that runs LOADER.EXE for the tests.
//
// A 386 in real mode with 1 MB (Unicorn), a BIOS and DOS whose services run
// here and are reached through real interrupt vectors, the PIC, PIT,
// keyboard controller and VGA with a chosen adapter model. Time is the
// instruction count at a set rate, so one run gives the same counts, times
// and logs every time.
//
//   pcemu::Config c;  c.type_ahead = {"esc"};
//   pcemu::Pc pc(c);
//   pc.load(LOADER_EXE);          // reads LOADER.sym beside it when present
//   pc.run();                     // to INT 21h AH=4Ch, an error, or the limit
//   EXPECT_EQ(pc.exit_status(), 0);
//
// Routines of the binary can be driven one by one: run_to("show_main")
// stops at a routine's entry, call("select_bank", {bank}) pushes cdecl
// 4-byte arguments and a return address that ends the call, and returns EAX.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound_blaster.h"

namespace pcemu {

class Machine;

// A key pressed (and released 50 ms later) at an emulated time. Names:
// esc, enter, space, a..z, 0..9, lshift, rshift, lctrl, lalt, capslock,
// numlock, ctrl-alt-del, ctrl-break, ctrl-c, pause, printscreen, sysrq,
// or raw:HH[,HH...] for bytes delivered to port 60h as they are.
struct KeyPress {
    double at_seconds;
    std::string key;
};

// The Sound Blaster of a run: none by default, a base port (= 0x220), or a
// whole card configuration with its fault knobs.
struct SoundBlasterSetting : SoundBlasterConfig {
    SoundBlasterSetting() { base.reset(); }
    SoundBlasterSetting(uint16_t port) { base = port; }
    SoundBlasterSetting(const SoundBlasterConfig& card) : SoundBlasterConfig(card) {}
};

struct Config {
    std::string adapter = "vesa";   // vga, vesa, or a chipset model's name
    unsigned memory_kb = 640;       // conventional memory: the top of the DOS arena
    double cpu_hz = 25e6;           // a 25 MHz 386 ...
    double cycles_per_instruction = 4.5;  // ... at 4.5 cycles an instruction
    std::vector<std::string> type_ahead;  // keys in the BIOS buffer before the start
    std::vector<KeyPress> keys;
    double max_seconds = 120;       // emulated; the run then stops with Stop::time_limit
    std::string command_tail;       // the PSP's command line
    bool log_ports = false;         // every port access into port_log()
    bool log_status_reads = false;  // ... including the reads of 3DAh
    bool count_routines = false;    // instructions by routine of the symbol table
    bool record_screens = false;    // the DAC and text page at each retrace end into screens()
    SoundBlasterSetting sound_blaster;
};

enum class Stop {
    exited,       // INT 21h AH=4Ch
    time_limit,   // max_seconds reached
    error,        // an unmodelled service, a CPU fault, a bad load: error()
    breakpoint,   // run_to() reached its routine
    returned,     // call() came back
};

struct PortAccess {
    double time;
    uint16_t port;
    uint8_t width;  // 1, 2 or 4
    bool write;
    uint32_t value;
    bool interrupts_enabled;  // IF at the access
};

struct VectorChange {
    double time;
    uint8_t vector;
    uint32_t before, after;  // segment << 16 | offset
};

struct ModeSet {
    double time;
    uint16_t mode;  // BIOS mode (AH=00h) or VBE mode (4F02h)
    bool vbe;
    bool graphics;
};

struct DacLoad {
    double time;
    uint16_t first, count;
};

struct BankSwitch {
    double time;
    uint32_t read_base, write_base;  // video memory offsets the A000h window shows
};

// Things the hardware or BIOS noticed that have no other record: keyboard
// "ctrl-alt-del", "ctrl-break", "pause", "printscreen", "sysrq",
// "buffer-full", "leds XX", port 61h "kbd-ack" pulses.
struct Event {
    double time;
    std::string what;
};

struct Frame {
    double time = 0;
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels;  // one byte a pixel, rows top to bottom
    std::array<uint8_t, 768> dac{};
};

// What the display held when the program saw a retrace end (Config::record_screens).
struct Screen {
    double time;
    std::array<uint8_t, 768> dac;
    std::vector<uint8_t> text;  // video memory bytes 0..3999: the 80x25 text page
};

struct Symbol {
    uint32_t address;  // offset in the load image (= offset in DGROUP)
    uint32_t size;
};

class Pc {
public:
    explicit Pc(const Config& config = {});
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Loads an MZ executable (or a .COM) as DOS does. Also reads the symbol
    // table beside it (name.sym) when there is one. Throws std::runtime_error
    // with a one-line message for a missing or malformed file.
    void load(const std::string& path);

    Stop run();                            // to exit, error or limit
    Stop run_to(const std::string& routine);  // stops at the routine's entry
    // Calls a routine of the binary (cdecl, 4-byte slots) from the current
    // state and returns EAX; the CPU's CS:IP and stack are put back after.
    // Throws std::runtime_error when the call does not come back.
    uint32_t call(const std::string& routine, const std::vector<uint32_t>& args = {});

    // Counts calls (executions of the entry) of these routines.
    void count_calls(const std::string& routine);
    uint64_t calls(const std::string& routine) const;
    // Counted routines in the order of their first call.
    std::vector<std::string> first_calls() const;

    // ---- results ----
    Stop stop_reason() const;
    int exit_status() const;  // -1 until INT 21h AH=4Ch
    const std::string& error() const;
    const std::string& standard_output() const;
    double seconds() const;
    uint64_t instructions() const;
    std::array<uint32_t, 256> ivt() const;          // segment << 16 | offset
    const std::array<uint32_t, 256>& ivt_at_start() const;
    const std::vector<PortAccess>& port_log() const;
    // The Sound Blaster's chips: the OPL2 registers, timers and write log,
    // and the DSP state; null where the card has no such chip.
    const Opl2* opl() const;
    const SbDsp* sb_dsp() const;
    const std::vector<VectorChange>& vector_changes() const;
    const std::vector<ModeSet>& mode_sets() const;
    const std::vector<DacLoad>& dac_loads() const;
    const std::vector<BankSwitch>& bank_switches() const;
    const std::vector<double>& retraces() const;  // retrace ends the program saw at 3DAh
    const std::vector<Screen>& screens() const;   // one a retrace end, with record_screens
    const std::vector<Event>& events() const;
    // INT n AH=xx calls so far, keyed "16/01" (hex): count.
    std::map<std::string, uint64_t> service_calls() const;
    // The frame at the first keystroke check (INT 16h AH=01h) after a
    // graphics mode was set; empty until then.
    const Frame& first_wait_frame() const;
    Frame frame() const;                        // the current mode's frame and DAC
    std::array<uint8_t, 768> dac() const;
    std::vector<uint8_t> text_page() const;     // B800h:0000, 80x25 cells
    std::vector<uint16_t> key_buffer() const;   // BIOS buffer words, head to tail
    uint16_t bios_ticks() const;                // 40:6Ch (low word)
    uint64_t bios_ticks_expected() const;       // timer ticks of the emulated time
    bool pit_restored() const;                  // channel 0 divisor back to 65536
    std::map<std::string, uint64_t> routine_instructions() const;  // count_routines

    // ---- symbols and memory ----
    std::optional<Symbol> symbol(const std::string& name) const;
    uint16_t load_segment() const;
    uint32_t linear(const std::string& name) const;  // throws for an unknown name
    uint32_t read(const std::string& variable, unsigned bytes = 0) const;  // 0: symbol's size (1, 2, 4)
    void write(const std::string& variable, uint32_t value, unsigned bytes = 0);
    uint8_t peek8(uint32_t linear) const;
    uint16_t peek16(uint32_t linear) const;
    void poke8(uint32_t linear, uint8_t value);
    void poke16(uint32_t linear, uint16_t value);
    std::vector<uint8_t> memory(uint32_t linear, uint32_t size) const;
    // Registers by Unicorn's UC_X86_REG_* number.
    uint32_t reg(int uc_reg) const;
    void set_reg(int uc_reg, uint32_t value);

    // DOS memory arena: every MCB as {segment of the MCB, owner, paragraphs}.
    struct Block {
        uint16_t mcb, owner, paragraphs;
    };
    std::vector<Block> memory_blocks() const;
    uint16_t psp_segment() const;

    Machine& machine();  // the devices, for tests that reach into them

private:
    std::unique_ptr<Machine> m_;
};

// Names of the adapter models pcemu knows.
std::vector<std::string> adapter_names();

}  // namespace pcemu
