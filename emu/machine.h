// The machine behind pcemu::Pc: the CPU (Unicorn), memory, the clock, the
// bus and its devices, the BIOS and DOS. Devices and adapter models reach
// the rest of the machine through it.
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devices.h"
#include "pcemu.h"
#include "port_device.h"
#include "vga.h"

namespace pcemu {

class SoundBlaster;

// The registers a BIOS or DOS service sees and changes. FLAGS is the word
// the INT pushed: a service sets CF and ZF there, and IRET returns them.
struct Regs {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es, flags;
    uint16_t ax() const { return uint16_t(eax); }
    uint8_t ah() const { return uint8_t(eax >> 8); }
    uint8_t al() const { return uint8_t(eax); }
    uint16_t bx() const { return uint16_t(ebx); }
    uint8_t bh() const { return uint8_t(ebx >> 8); }
    uint8_t bl() const { return uint8_t(ebx); }
    uint16_t cx() const { return uint16_t(ecx); }
    uint16_t dx() const { return uint16_t(edx); }
    uint8_t dl() const { return uint8_t(edx); }
    uint16_t di() const { return uint16_t(edi); }
    void set_ax(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
    void set_al(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
    void set_ah(uint8_t v) { eax = (eax & 0xFFFF00FFu) | uint32_t(v) << 8; }
    void set_bx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
    void set_cx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
    void set_dx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
    void set_flag(uint16_t mask, bool on) { flags = on ? uint16_t(flags | mask) : uint16_t(flags & ~mask); }
};

enum : uint16_t { CF = 0x0001, ZF = 0x0040, IF = 0x0200, TF = 0x0100 };

// Memory layout of the machine.
enum : uint32_t {
    ROM_SEGMENT = 0xF000,
    STUB_OFFSET = 0xE000,   // F000:E000 + 16 * vector: the handler of each vector
    VGA_ROM_SEGMENT = 0xC000,
    WINDOW_BASE = 0xA0000,
    WINDOW_SIZE = 0x20000,
    BDA = 0x400,
    FIRST_MCB = 0x0100,     // segment of the first memory control block
};

class Machine {
public:
    explicit Machine(const Config& config);
    ~Machine();

    const Config& config() const { return config_; }

    // ---- clock ----
    uint64_t now() const { return icount_; }
    double seconds() const { return double(icount_) / instructions_per_second_; }
    uint64_t nanoseconds() const { return uint64_t(seconds() * 1e9); }
    double instructions_per_second() const { return instructions_per_second_; }
    uint64_t at_seconds(double s) const { return uint64_t(s * instructions_per_second_); }
    // A device's next event changed: the CPU stops by then.
    void reschedule(uint64_t at)
    {
        if (at < stop_at_)
            stop_at_ = at;
    }

    // ---- memory ----
    uint8_t* ram() { return ram_.data(); }
    const uint8_t* ram() const { return ram_.data(); }
    uint8_t read8(uint32_t a) const;
    uint16_t read16(uint32_t a) const { return uint16_t(read8(a) | read8(a + 1) << 8); }
    void write8(uint32_t a, uint8_t v);
    void write16(uint32_t a, uint16_t v)
    {
        write8(a, uint8_t(v));
        write8(a + 1, uint8_t(v >> 8));
    }
    static uint32_t lin(uint16_t seg, uint16_t off) { return uint32_t(seg) * 16 + off; }
    uint32_t vector(uint8_t n) const { return uint32_t(read16(n * 4 + 2)) << 16 | read16(n * 4); }
    void set_vector(uint8_t n, uint32_t seg_off);  // records the change

    // ---- CPU ----
    uc_engine* uc() { return uc_; }
    uint32_t reg(int r) const;
    void set_reg(int r, uint32_t v);
    bool interrupts_enabled() const { return reg(UC_X86_REG_EFLAGS) & IF; }

    // ---- ports ----
    Bus& bus() { return bus_; }
    uint32_t port_in(uint16_t port, int width);
    void port_out(uint16_t port, int width, uint32_t value);

    // ---- devices ----
    Pic& pic() { return pic_; }
    Pit& pit() { return pit_; }
    Kbc& kbc() { return kbc_; }
    Vga& vga() { return *vga_; }
    SoundBlaster* sound_blaster() { return sound_blaster_.get(); }

    // ---- running ----
    void load(const std::string& path);
    Stop run(uint64_t until_linear = NO_ADDRESS);
    void stop(Stop reason, const std::string& error = {});
    // The CPU waits for an interrupt (a blocking BIOS call): time moves on
    // to the next device event.
    // The service's trap runs again when the CPU comes back to it.
    void idle()
    {
        idle_ = true;
        repeat_trap_ = true;
        uc_emu_stop(uc_);
    }

    // ---- records ----
    Stop stop_reason = Stop::exited;
    int exit_status = -1;
    std::string error;
    std::string standard_output;
    std::vector<PortAccess> port_log;
    std::vector<VectorChange> vector_changes;
    std::vector<ModeSet> mode_sets;
    std::vector<DacLoad> dac_loads;
    std::vector<BankSwitch> bank_switches;
    std::vector<double> retraces;
    std::vector<Screen> screens;
    std::vector<Event> events;
    std::map<std::string, uint64_t> service_calls() const;
    Frame first_wait_frame;
    std::array<uint32_t, 256> ivt_at_start{};
    void event(const std::string& what) { events.push_back({seconds(), what}); }
    Frame frame() const;

    // ---- symbols and watched routines ----
    std::unordered_map<std::string, Symbol> symbols;
    uint16_t load_segment = 0, psp = 0;
    uint32_t routine_linear(const std::string& name) const;
    void watch(uint32_t linear, const std::string& name, bool is_break);
    void unbreak_all();
    uint64_t calls(const std::string& name) const;
    std::vector<std::string> first_calls;
    std::vector<uint32_t> routine_profile;  // instructions by image offset (count_routines)

    static constexpr uint64_t NO_ADDRESS = ~0ull;

    // ---- BIOS and DOS (bios.cpp, dos.cpp) ----
    void bios_init();
    void dos_init();
    std::vector<Pc::Block> memory_blocks() const;  // the MCB chain, as far as it is sound
    void service(uint8_t vector);  // a ROM stub's trap
    void set_video_mode(const VideoMode& mode, bool keep_memory, bool vbe);
    void type_ahead(uint16_t key);
    bool buffer_key(uint16_t key);
    std::vector<uint16_t> key_buffer() const;

private:
    struct Watch {
        uint64_t calls = 0;
        std::string name;
        bool is_break = false;
        uint64_t resume_icount = NO_EVENT;
    };

    static void on_code(uc_engine*, uint64_t, uint32_t, void*);
    static void on_code_profile(uc_engine*, uint64_t, uint32_t, void*);
    void watch_hit(uint64_t address);
    static void on_interrupt(uc_engine*, uint32_t, void*);
    static uint32_t on_in(uc_engine*, uint32_t, int, void*);
    static void on_out(uc_engine*, uint32_t, int, uint32_t, void*);
    static uint64_t on_window_read(uc_engine*, uint64_t, unsigned, void*);
    static void on_window_write(uc_engine*, uint64_t, unsigned, uint64_t, void*);
    static void on_ivt_write(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*);

    void software_interrupt(uint8_t n);
    void deliver(uint8_t vector, uint16_t return_ip);
    void advance_devices();
    uint64_t next_event() const;
    void schedule_keys();

    // BIOS parts
    void int08();
    void int09();
    void int10(Regs&);
    void int16(Regs&);
    void int21(Regs&);
    void keyboard_byte(uint8_t code);
    void dos_alloc(Regs&);
    void dos_free(Regs&);
    void dos_resize(Regs&);
    Regs read_regs() const;
    void write_regs(const Regs&);

    Config config_;
    double instructions_per_second_;
    uc_engine* uc_ = nullptr;
    std::vector<uint8_t> ram_;
    uint64_t icount_ = 0;
    uint64_t stop_at_ = NO_EVENT;
    bool stopped_in_hook_ = false;
    bool idle_ = false;
    bool repeat_trap_ = false;
    bool done_ = false;

    Bus bus_;
    Pic pic_;
    Pit pit_;
    Kbc kbc_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<SoundBlaster> sound_blaster_;
    std::unique_ptr<PortDevice> sound_blaster_port_;
    std::unordered_map<uint64_t, Watch> watches_;
    std::vector<uint8_t> watched_;  // 1 at each watched linear address
    uint8_t prefix_ = 0;        // keyboard: E0h or E1h came before
    int pause_bytes_ = 0;       // keyboard: bytes of the Pause sequence still to come
    std::array<std::array<uint64_t, 256>, 256> service_count_{};  // [vector][AH]
};

}  // namespace pcemu
