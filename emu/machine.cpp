// The CPU loop: Unicorn runs the program between device events; hardware
// interrupts go in between, through the IVT as the CPU takes them.
//
// Time is the instruction count. A code hook counts every instruction and
// stops the CPU when the next device event is due; an instruction that the
// hook stopped has not run, so it is counted once more when it does.
#include "machine.h"

#include <cstdio>
#include <stdexcept>

#include "sound_blaster.h"

// Unicorn 2.0.1 builds and frees a tree of page locks on every guest store
// to RAM (its check for stores into translated code), although it never
// takes a page lock: a third of the run went there. Unicorn 2.0.2 drops the
// tree; these two replace 2.0.1's, which it calls through the PLT, and do
// what 2.0.2 does.
extern "C" {
void* page_collection_lock_x86_64(void*, uint64_t, uint64_t)
{
    static uint64_t unused[4];
    return unused;
}
void page_collection_unlock_x86_64(void*) {}
}

namespace pcemu {

namespace {

// The Sound Blaster's ports on the bus; the card keeps time in nanoseconds.
class SoundBlasterPorts : public PortDevice {
public:
    SoundBlasterPorts(Machine& m, SoundBlaster& card) : m_(m), card_(card) {}
    uint8_t in(uint16_t port) override { return card_.in(port, m_.nanoseconds()); }
    void out(uint16_t port, uint8_t value) override { card_.out(port, value, m_.nanoseconds()); }

private:
    Machine& m_;
    SoundBlaster& card_;
};

}  // namespace

Machine::Machine(const Config& config)
    : config_(config),
      instructions_per_second_(config.cpu_hz / config.cycles_per_instruction),
      ram_(1 << 20, 0),
      pic_(*this),
      pit_(*this),
      kbc_(*this)
{
    std::unique_ptr<Adapter> adapter = make_adapter(config.adapter);
    if (!adapter)
        throw std::runtime_error("unknown adapter: " + config.adapter);
    if (config.memory_kb < 64 || config.memory_kb > 640)
        throw std::runtime_error("memory must be 64 to 640 KB");

    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK)
        throw std::runtime_error("Unicorn: cannot open a 16-bit x86");
    uc_mem_map_ptr(uc_, 0, WINDOW_BASE, UC_PROT_ALL, ram_.data());
    uc_mem_map_ptr(uc_, 0xC0000, 0x40000, UC_PROT_ALL, ram_.data() + 0xC0000);
    uc_mmio_map(uc_, WINDOW_BASE, WINDOW_SIZE, on_window_read, this, on_window_write, this);

    uc_hook h;
    if (config.count_routines)
        uc_hook_add(uc_, &h, UC_HOOK_CODE, (void*)on_code_profile, this, 1, 0);
    else
        uc_hook_add(uc_, &h, UC_HOOK_CODE, (void*)on_code, this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_INTR, (void*)on_interrupt, this, 1, 0);
    uc_hook_add(uc_, &h, UC_HOOK_INSN, (void*)on_in, this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc_, &h, UC_HOOK_INSN, (void*)on_out, this, 1, 0, UC_X86_INS_OUT);
    uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE, (void*)on_ivt_write, this, 0, 0x3FF);

    bus_.attach(0x20, 2, &pic_);
    bus_.attach(0x40, 4, &pit_);
    bus_.attach(0x60, 1, &kbc_);
    bus_.attach(0x61, 1, &kbc_);
    bus_.attach(0x64, 1, &kbc_);
    vga_ = std::make_unique<Vga>(*this, std::move(adapter));

    // The Sound Blaster plugs in here: its ports go to the card.
    if (config.sound_blaster.base) {
        sound_blaster_ = std::make_unique<SoundBlaster>(config.sound_blaster);
        sound_blaster_port_ = std::make_unique<SoundBlasterPorts>(*this, *sound_blaster_);
        for (uint32_t p = 0; p < 0x10000; ++p)
            if (sound_blaster_->claims(uint16_t(p)))
                bus_.attach(uint16_t(p), 1, sound_blaster_port_.get());
    }

    bios_init();
    dos_init();
    schedule_keys();
}

Machine::~Machine()
{
    if (uc_)
        uc_close(uc_);
}

// ---- memory and registers ------------------------------------------------

uint8_t Machine::read8(uint32_t a) const
{
    a &= 0xFFFFF;
    if (a >= WINDOW_BASE && a < WINDOW_BASE + WINDOW_SIZE)
        return vga_->read_window(a - WINDOW_BASE);
    return ram_[a];
}

void Machine::write8(uint32_t a, uint8_t v)
{
    a &= 0xFFFFF;
    if (a >= WINDOW_BASE && a < WINDOW_BASE + WINDOW_SIZE)
        vga_->write_window(a - WINDOW_BASE, v);
    else
        ram_[a] = v;
}

void Machine::set_vector(uint8_t n, uint32_t seg_off)
{
    uint32_t before = vector(n);
    write16(n * 4, uint16_t(seg_off));
    write16(n * 4 + 2, uint16_t(seg_off >> 16));
    if (before != seg_off)
        vector_changes.push_back({seconds(), n, before, seg_off});
}

uint32_t Machine::reg(int r) const
{
    uint32_t v = 0;
    uc_reg_read(uc_, r, &v);
    return v;
}

void Machine::set_reg(int r, uint32_t v) { uc_reg_write(uc_, r, &v); }

// ---- ports ---------------------------------------------------------------

uint32_t Machine::port_in(uint16_t port, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint32_t(bus_.in8(uint16_t(port + i))) << (8 * i);
    if (config_.log_ports && (port != 0x3DA || config_.log_status_reads))
        port_log.push_back({seconds(), port, uint8_t(width), false, v, interrupts_enabled()});
    return v;
}

void Machine::port_out(uint16_t port, int width, uint32_t value)
{
    if (config_.log_ports)
        port_log.push_back({seconds(), port, uint8_t(width), true, value, interrupts_enabled()});
    for (int i = 0; i < width; ++i)
        bus_.out8(uint16_t(port + i), uint8_t(value >> (8 * i)));
}

// ---- hooks -----------------------------------------------------------------

// Watched addresses are marked in a byte map of the address space, so one
// code hook serves them all (Unicorn runs every code hook's range check on
// every instruction).
void Machine::on_code(uc_engine* uc, uint64_t address, uint32_t, void* user)
{
    Machine* m = static_cast<Machine*>(user);
    ++m->icount_;
    if (m->icount_ > m->stop_at_) {  // stop_at_ instructions have run, this one has not
        m->stopped_in_hook_ = true;
        uc_emu_stop(uc);
        return;  // a watch counts it when it runs, after any interrupt taken here
    }
    if (!m->watched_.empty() && m->watched_[address])
        m->watch_hit(address);
}

void Machine::on_code_profile(uc_engine* uc, uint64_t address, uint32_t size, void* user)
{
    Machine* m = static_cast<Machine*>(user);
    on_code(uc, address, size, user);
    if (m->stopped_in_hook_)
        return;  // not run yet: counted when it runs
    uint32_t offset = uint32_t(address) - lin(m->load_segment, 0);
    if (offset < m->routine_profile.size())
        ++m->routine_profile[offset];
}

void Machine::watch_hit(uint64_t address)
{
    Watch& w = watches_.at(address);
    if (w.resume_icount == icount_)  // the same execution, after a stop
        return;
    w.resume_icount = icount_;
    if (w.calls++ == 0)
        first_calls.push_back(w.name);
    if (w.is_break) {
        stopped_in_hook_ = true;
        stop(Stop::breakpoint);
    }
}

uint32_t Machine::on_in(uc_engine*, uint32_t port, int size, void* user)
{
    return static_cast<Machine*>(user)->port_in(uint16_t(port), size);
}

void Machine::on_out(uc_engine*, uint32_t port, int size, uint32_t value, void* user)
{
    static_cast<Machine*>(user)->port_out(uint16_t(port), size, value);
}

uint64_t Machine::on_window_read(uc_engine*, uint64_t offset, unsigned size, void* user)
{
    const Vga& vga = *static_cast<Machine*>(user)->vga_;
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= uint64_t(vga.read_window(uint32_t(offset + i) & (WINDOW_SIZE - 1))) << (8 * i);
    return v;
}

void Machine::on_window_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
{
    Vga& vga = *static_cast<Machine*>(user)->vga_;
    for (unsigned i = 0; i < size; ++i)
        vga.write_window(uint32_t(offset + i) & (WINDOW_SIZE - 1), uint8_t(value >> (8 * i)));
}

// Called before the store: the change is recorded vector by vector.
void Machine::on_ivt_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* user)
{
    Machine* m = static_cast<Machine*>(user);
    for (int i = 0; i < size; ++i) {
        uint32_t a = uint32_t(address) + i;
        if (a >= 0x400)
            break;
        uint8_t n = uint8_t(a / 4);
        uint32_t before = m->vector(n);
        // Vector words: offset (bytes 0-1) then segment (bytes 2-3), so byte
        // k of the vector is byte k of segment << 16 | offset.
        const unsigned shift = 8 * (a % 4);
        uint32_t after = (before & ~(0xFFu << shift)) | uint32_t(uint8_t(value >> (8 * i))) << shift;
        if (after != before)
            m->vector_changes.push_back({m->seconds(), n, before, after});
    }
}

// INT n, INT 3, or a CPU exception. The ROM's trap (INT FEh inside a
// handler stub) runs the service of that stub's vector.
void Machine::on_interrupt(uc_engine*, uint32_t intno, void* user)
{
    Machine* m = static_cast<Machine*>(user);
    uint16_t cs = uint16_t(m->reg(UC_X86_REG_CS)), ip = uint16_t(m->reg(UC_X86_REG_IP));
    uint32_t next = lin(cs, ip);
    bool int_n = m->read8(next - 2) == 0xCD && m->read8(next - 1) == intno;
    bool int3 = intno == 3 && m->read8(next - 1) == 0xCC;
    if (!int_n && !int3) {
        char text[80];
        snprintf(text, sizeof text, "CPU exception %u at %04X:%04X", intno, cs, ip);
        m->stop(Stop::error, text);
        return;
    }
    uint32_t stub = uint16_t(ip - 2) - STUB_OFFSET;
    if (cs == ROM_SEGMENT && intno == 0xFE && stub < 0x1000 && stub % 16 == 0) {
        m->service(uint8_t(stub / 16));
        return;
    }
    m->software_interrupt(uint8_t(intno));
}

// ---- interrupts --------------------------------------------------------------

// As the CPU does it: FLAGS, CS and IP pushed, IF and TF cleared, CS:IP from
// the vector table.
void Machine::deliver(uint8_t vector, uint16_t return_ip)
{
    uint16_t ss = uint16_t(reg(UC_X86_REG_SS));
    uint32_t esp = reg(UC_X86_REG_ESP);
    uint16_t sp = uint16_t(esp);
    uint32_t eflags = reg(UC_X86_REG_EFLAGS);
    uint16_t cs = uint16_t(reg(UC_X86_REG_CS));
    sp = uint16_t(sp - 2), write16(lin(ss, sp), uint16_t(eflags));
    sp = uint16_t(sp - 2), write16(lin(ss, sp), cs);
    sp = uint16_t(sp - 2), write16(lin(ss, sp), return_ip);
    set_reg(UC_X86_REG_ESP, (esp & 0xFFFF0000u) | sp);
    set_reg(UC_X86_REG_EFLAGS, eflags & ~uint32_t(IF | TF));
    uint32_t target = this->vector(vector);
    set_reg(UC_X86_REG_CS, target >> 16);
    set_reg(UC_X86_REG_EIP, target & 0xFFFF);
}

// Unicorn goes on at the CS:IP the hook leaves.
void Machine::software_interrupt(uint8_t n)
{
    deliver(n, uint16_t(reg(UC_X86_REG_IP)));
}

void Machine::advance_devices()
{
    pit_.advance(icount_);
    kbc_.advance(icount_);
}

uint64_t Machine::next_event() const { return std::min(pit_.next_event(), kbc_.next_event()); }

void Machine::stop(Stop reason, const std::string& text)
{
    if (done_ && stop_reason == Stop::error)
        return;  // the first error stands
    done_ = true;
    stop_reason = reason;
    if (!text.empty())
        error = text;
    uc_emu_stop(uc_);
}

Stop Machine::run(uint64_t until_linear)
{
    if (load_segment == 0 && psp == 0)
        throw std::runtime_error("nothing loaded");
    if (exit_status >= 0)
        return Stop::exited;  // the program has ended; nothing runs after INT 21h AH=4Ch
    const uint64_t limit = at_seconds(config_.max_seconds);
    done_ = false;
    while (!done_) {
        advance_devices();
        if (icount_ >= limit) {
            stop(Stop::time_limit);
            break;
        }
        int vector = pic_.pending();
        bool enabled = interrupts_enabled();
        if (vector >= 0 && enabled) {
            pic_.acknowledge();
            deliver(uint8_t(vector), uint16_t(reg(UC_X86_REG_IP)));
            idle_ = false;
        } else if (idle_) {
            uint64_t next = std::min(next_event(), limit);
            if (!enabled || next == NO_EVENT) {
                stop(Stop::error, "the CPU waits for an interrupt that cannot come");
                break;
            }
            icount_ = std::max(icount_, next);
            continue;
        }
        stop_at_ = std::min(next_event(), limit);
        if (vector >= 0 && !enabled)
            stop_at_ = std::min(stop_at_, icount_ + 16);  // look again soon after STI
        // Unicorn takes the linear start address and keeps IP = begin - CS * 16.
        uint16_t ip = uint16_t(reg(UC_X86_REG_IP));
        set_reg(UC_X86_REG_EIP, ip);
        uint32_t begin = lin(uint16_t(reg(UC_X86_REG_CS)), ip);
        stopped_in_hook_ = false;
        uc_err e = uc_emu_start(uc_, begin, until_linear, 0, 0);
        if (stopped_in_hook_) {
            // Stopped from a code hook, Unicorn leaves the linear address in EIP.
            --icount_;
            set_reg(UC_X86_REG_EIP, uint16_t(reg(UC_X86_REG_EIP) - reg(UC_X86_REG_CS) * 16));
        }
        if (repeat_trap_) {
            set_reg(UC_X86_REG_EIP, uint16_t(reg(UC_X86_REG_IP) - 2));
            set_reg(UC_X86_REG_EFLAGS, reg(UC_X86_REG_EFLAGS) | IF);
            repeat_trap_ = false;
        }
        if (e != UC_ERR_OK) {
            char text[120];
            snprintf(text, sizeof text, "CPU: %s at %04X:%04X", uc_strerror(e), reg(UC_X86_REG_CS),
                     reg(UC_X86_REG_IP) & 0xFFFF);
            stop(Stop::error, text);
            break;
        }
        uint32_t pc = lin(uint16_t(reg(UC_X86_REG_CS)), uint16_t(reg(UC_X86_REG_IP)));
        if (!done_ && until_linear != NO_ADDRESS && pc == until_linear)
            stop(Stop::returned);
        else if (!done_ && !stopped_in_hook_ && !idle_ && read8(pc - 1) == 0xF4)
            idle_ = true;  // HLT: Unicorn returns after it; the CPU waits for an interrupt
    }
    return stop_reason;
}

// ---- symbols and watches ---------------------------------------------------

uint32_t Machine::routine_linear(const std::string& name) const
{
    auto it = symbols.find(name);
    if (it == symbols.end())
        throw std::runtime_error("no symbol " + name);
    return lin(load_segment, 0) + it->second.address;
}

void Machine::watch(uint32_t linear, const std::string& name, bool is_break)
{
    auto it = watches_.find(linear);
    if (it != watches_.end()) {
        it->second.is_break |= is_break;
        return;
    }
    Watch& w = watches_[linear];
    w.name = name;
    w.is_break = is_break;
    if (watched_.empty())
        watched_.assign(0x110000, 0);
    watched_[linear] = 1;
}

uint64_t Machine::calls(const std::string& name) const
{
    for (const auto& [address, w] : watches_)
        if (w.name == name)
            return w.calls;
    return 0;
}

void Machine::unbreak_all()
{
    for (auto& [address, w] : watches_)
        w.is_break = false;
}

Frame Machine::frame() const
{
    Frame f;
    f.time = seconds();
    const VideoMode& mode = vga_->mode();
    f.dac = vga_->dac();
    if (mode.text)
        return f;
    f.width = mode.width;
    f.height = mode.height;
    const std::vector<uint8_t>& vram = vga_->memory();
    f.pixels.assign(vram.begin(), vram.begin() + uint32_t(mode.width) * mode.height);
    return f;
}

}  // namespace pcemu
