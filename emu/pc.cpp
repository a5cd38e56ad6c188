// pcemu::Pc, the face of the machine the tests use.
#include <stdexcept>

#include "machine.h"

namespace pcemu {

Pc::Pc(const Config& config) : m_(std::make_unique<Machine>(config)) {}
// Defaulted here rather than in the header, where Machine is only declared: deleting through the
// unique_ptr needs the complete type.
Pc::~Pc() = default;

void Pc::load(const std::string& path) { m_->load(path); }

Stop Pc::run()
{
    // A plain run should not halt at a routine's entry, so stops are cleared first.
    m_->unbreak_all();
    return m_->run();
}

Stop Pc::run_to(const std::string& routine)
{
    // The true makes this watch end the run at the entry; count_calls() sets the same watch with
    // false. The name is resolved first, so an unknown one throws before anything executes.
    m_->watch(m_->routine_linear(routine), routine, true);
    Stop stop = m_->run();
    // Cleared whatever ended the run, so the next one does not stop here again.
    m_->unbreak_all();
    return stop;
}

// The return address is CS:FFFEh, past DGROUP's code: the run ends when the
// routine's RETL lands there.
uint32_t Pc::call(const std::string& routine, const std::vector<uint32_t>& args)
{
    Machine& m = *m_;
    const uint16_t RETURN_OFFSET = 0xFFFE;
    // Looked up before the stack or a register changes: an unknown name throws with the CPU state
    // intact.
    uint32_t entry = m.routine_linear(routine);
    uint16_t cs = uint16_t(m.reg(UC_X86_REG_CS)), ip = uint16_t(m.reg(UC_X86_REG_IP));
    uint32_t esp = m.reg(UC_X86_REG_ESP);
    uint16_t ss = uint16_t(m.reg(UC_X86_REG_SS));
    uint16_t sp = uint16_t(esp);
    auto push32 = [&](uint32_t v) {
        // SP wraps within 16 bits, as a real-mode stack does: from 0002h a push moves to FFFEh,
        // and the high word lands at 0000h.
        sp = uint16_t(sp - 4);
        m.write16(Machine::lin(ss, sp), uint16_t(v));
        m.write16(Machine::lin(ss, uint16_t(sp + 2)), uint16_t(v >> 16));
    };
    // Last argument first, so args[0] lies just above the return address. With SP at 1000h and two
    // arguments, args[1] goes to 0FFCh, args[0] to 0FF8h and the return address to 0FF4h. An empty
    // list pushes nothing.
    for (size_t i = args.size(); i-- > 0;)
        push32(args[i]);
    push32(RETURN_OFFSET);
    // Only SP moved; the upper half of ESP keeps its earlier value.
    m.set_reg(UC_X86_REG_ESP, (esp & 0xFFFF0000u) | sp);
    m.set_reg(UC_X86_REG_CS, m.load_segment);
    // The entry is a linear address, so the segment's base comes off to give the offset within CS.
    m.set_reg(UC_X86_REG_EIP, entry - Machine::lin(m.load_segment, 0));
    // A stop inside the routine would end the run early and be taken for a failed call.
    m.unbreak_all();
    Stop stop = m.run(Machine::lin(m.load_segment, RETURN_OFFSET));
    // The throw skips the restore below, so CS:IP and ESP stay where the run ended.
    if (stop != Stop::returned)
        throw std::runtime_error(routine + " did not return: " + (m.error.empty() ? "the run ended" : m.error));
    uint32_t eax = m.reg(UC_X86_REG_EAX);
    // Putting ESP back also drops the arguments, which cdecl leaves to the caller. Apart from ESP,
    // CS and EIP, registers keep what the routine left.
    m.set_reg(UC_X86_REG_ESP, esp);
    m.set_reg(UC_X86_REG_CS, cs);
    m.set_reg(UC_X86_REG_EIP, ip);
    return eax;
}

void Pc::count_calls(const std::string& routine) { m_->watch(m_->routine_linear(routine), routine, false); }

uint64_t Pc::calls(const std::string& routine) const { return m_->calls(routine); }

std::vector<std::string> Pc::first_calls() const { return m_->first_calls; }

Stop Pc::stop_reason() const { return m_->stop_reason; }
int Pc::exit_status() const { return m_->exit_status; }
const std::string& Pc::error() const { return m_->error; }
const std::string& Pc::standard_output() const { return m_->standard_output; }
double Pc::seconds() const { return m_->seconds(); }
// The machine's clock is its instruction count, so now() serves as both.
uint64_t Pc::instructions() const { return m_->now(); }

std::array<uint32_t, 256> Pc::ivt() const
{
    std::array<uint32_t, 256> v;
    // An int counter, since a uint8_t could never reach 256 and end the loop.
    for (int n = 0; n < 256; ++n)
        v[n] = m_->vector(uint8_t(n));
    return v;
}

const std::array<uint32_t, 256>& Pc::ivt_at_start() const { return m_->ivt_at_start; }
const std::vector<PortAccess>& Pc::port_log() const { return m_->port_log; }
const Opl2* Pc::opl() const { return m_->sound_blaster() ? m_->sound_blaster()->opl() : nullptr; }
const SbDsp* Pc::sb_dsp() const { return m_->sound_blaster() ? m_->sound_blaster()->dsp() : nullptr; }
const std::vector<VectorChange>& Pc::vector_changes() const { return m_->vector_changes; }
const std::vector<ModeSet>& Pc::mode_sets() const { return m_->mode_sets; }
const std::vector<DacLoad>& Pc::dac_loads() const { return m_->dac_loads; }
const std::vector<BankSwitch>& Pc::bank_switches() const { return m_->bank_switches; }
const std::vector<double>& Pc::retraces() const { return m_->retraces; }
const std::vector<Screen>& Pc::screens() const { return m_->screens; }
const std::vector<Event>& Pc::events() const { return m_->events; }
std::map<std::string, uint64_t> Pc::service_calls() const { return m_->service_calls(); }
const Frame& Pc::first_wait_frame() const { return m_->first_wait_frame; }
Frame Pc::frame() const { return m_->frame(); }
std::array<uint8_t, 768> Pc::dac() const { return m_->vga().dac(); }

std::vector<uint8_t> Pc::text_page() const
{
    const std::vector<uint8_t>& vram = m_->vga().memory();
    // 80 x 25 cells of two bytes, character then attribute, make 4000.
    return std::vector<uint8_t>(vram.begin(), vram.begin() + 4000);
}

std::vector<uint16_t> Pc::key_buffer() const { return m_->key_buffer(); }
uint16_t Pc::bios_ticks() const { return m_->read16(0x46C); }

// Whole ticks only: at the PC's standard 1,193,182 Hz timer clock, 10 seconds give 182. Unlike the
// 16-bit bios_ticks(), this does not wrap at 65536.
uint64_t Pc::bios_ticks_expected() const { return uint64_t(m_->seconds() * Pit::INPUT_HZ / 65536.0); }

bool Pc::pit_restored() const { return m_->pit().divisor() == 65536; }

std::map<std::string, uint64_t> Pc::routine_instructions() const
{
    // Each instruction goes to the routine whose range holds it.
    std::map<std::string, uint64_t> by_routine;
    const std::vector<uint32_t>& profile = m_->routine_profile;
    for (const auto& [name, sym] : m_->symbols) {
        if (sym.size == 0)
            continue;
        uint64_t sum = 0;
        // The profile is indexed by load image offset, like the symbols' addresses. The second
        // bound cuts off a range that runs past its end, and an empty profile gives an empty map.
        for (uint32_t a = sym.address; a < sym.address + sym.size && a < profile.size(); ++a)
            sum += profile[a];
        // Routines that executed nothing are left out, so a missing name means zero.
        if (sum)
            by_routine[name] = sum;
    }
    return by_routine;
}

std::optional<Symbol> Pc::symbol(const std::string& name) const
{
    auto it = m_->symbols.find(name);
    if (it == m_->symbols.end())
        return std::nullopt;
    return it->second;
}

uint16_t Pc::load_segment() const { return m_->load_segment; }
uint32_t Pc::linear(const std::string& name) const { return m_->routine_linear(name); }

uint32_t Pc::read(const std::string& variable, unsigned bytes) const
{
    uint32_t a = linear(variable);
    // Falls back on the symbol's own size. An array or a symbol of size 0 usually fails the check
    // below and needs an explicit width.
    if (bytes == 0)
        bytes = symbol(variable)->size;
    if (bytes != 1 && bytes != 2 && bytes != 4)
        throw std::runtime_error(variable + ": give the width to read");
    uint32_t v = 0;
    // Lowest byte first: 34h, 12h read as 1234h. Narrow values are zero-extended, not
    // sign-extended.
    for (unsigned i = 0; i < bytes; ++i)
        v |= uint32_t(m_->read8(a + i)) << (8 * i);
    return v;
}

void Pc::write(const std::string& variable, uint32_t value, unsigned bytes)
{
    uint32_t a = linear(variable);
    if (bytes == 0)
        bytes = symbol(variable)->size;
    if (bytes != 1 && bytes != 2 && bytes != 4)
        throw std::runtime_error(variable + ": give the width to write");
    // Bits above the width are dropped: 1234h written as one byte stores 34h.
    for (unsigned i = 0; i < bytes; ++i)
        m_->write8(a + i, uint8_t(value >> (8 * i)));
}

uint8_t Pc::peek8(uint32_t a) const { return m_->read8(a); }
uint16_t Pc::peek16(uint32_t a) const { return m_->read16(a); }
void Pc::poke8(uint32_t a, uint8_t v) { m_->write8(a, v); }
void Pc::poke16(uint32_t a, uint16_t v) { m_->write16(a, v); }

std::vector<uint8_t> Pc::memory(uint32_t a, uint32_t size) const
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = m_->read8(a + i);
    return bytes;
}

uint32_t Pc::reg(int uc_reg) const { return m_->reg(uc_reg); }
void Pc::set_reg(int uc_reg, uint32_t value) { m_->set_reg(uc_reg, value); }

std::vector<Pc::Block> Pc::memory_blocks() const { return m_->memory_blocks(); }
uint16_t Pc::psp_segment() const { return m_->psp; }
// The Pc keeps ownership, so the reference is good only while it lives.
Machine& Pc::machine() { return *m_; }

}  // namespace pcemu
