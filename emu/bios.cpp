// The BIOS: the vector table's handlers as ROM stubs at F000:E000h, one a
// vector, 16 bytes apart. A stub that the machine serves starts with the
// trap INT FEh, whose service runs here with the registers of the caller;
// then the stub goes on (the timer's calls INT 1Ch and sends the EOI
// itself) and IRETs. A vector nobody serves traps too, and stops the run.
#include <cstdio>
#include <stdexcept>

#include "keys.h"
#include "machine.h"

namespace pcemu {

namespace {

// BIOS data area offsets (segment 40h).
enum : uint32_t {
    EQUIPMENT = BDA + 0x10,
    MEMORY_KB = BDA + 0x13,
    SHIFT_FLAGS = BDA + 0x17,   // bit 0 right shift, 1 left shift, 2 ctrl, 3 alt, 4-6 locks
    SHIFT_FLAGS2 = BDA + 0x18,  // keys held: bit 0 left ctrl, 1 left alt, 4-6 lock keys
    KBD_HEAD = BDA + 0x1A,
    KBD_TAIL = BDA + 0x1C,
    VIDEO_MODE = BDA + 0x49,
    COLUMNS = BDA + 0x4A,
    PAGE_SIZE = BDA + 0x4C,
    PAGE_START = BDA + 0x4E,
    CURSOR = BDA + 0x50,
    ACTIVE_PAGE = BDA + 0x62,
    CRTC_BASE = BDA + 0x63,
    TICKS = BDA + 0x6C,
    MIDNIGHT = BDA + 0x70,
    BREAK_FLAG = BDA + 0x71,
    KBD_START = BDA + 0x80,
    KBD_END = BDA + 0x82,
    ROWS = BDA + 0x84,
    KBD_FLAGS3 = BDA + 0x96,
    KBD_LEDS = BDA + 0x97,
};

constexpr uint32_t TICKS_A_DAY = 0x1800B0;

enum : uint8_t { TRAP = 0xFE };

uint32_t stub(uint8_t vector) { return Machine::lin(ROM_SEGMENT, uint16_t(STUB_OFFSET + 16 * vector)); }

const char keypad_digits[] = "789-456+1230.";  // keys 47h-53h with Num Lock

}  // namespace

void Machine::bios_init()
{
    uint8_t* rom = ram_.data();
    for (int v = 0; v < 256; ++v) {
        uint32_t at = stub(uint8_t(v));
        rom[at] = 0xCD, rom[at + 1] = TRAP, rom[at + 2] = 0xCF;  // trap; iret
        set_vector(uint8_t(v), uint32_t(ROM_SEGMENT) << 16 | uint16_t(STUB_OFFSET + 16 * v));
    }
    // Timer: tick, INT 1Ch, EOI, iret.
    static const uint8_t timer[] = {0xCD, TRAP, 0xCD, 0x1C, 0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF};
    std::copy(std::begin(timer), std::end(timer), rom + stub(0x08));
    // The hooks a program may take over do nothing here.
    for (uint8_t v : {0x1B, 0x1C})
        rom[stub(v)] = 0xCF;
    rom[Machine::lin(ROM_SEGMENT, 0xFFFE)] = 0xFC;  // model byte: AT
    vector_changes.clear();

    write16(EQUIPMENT, 0x0021);  // colour 80x25, a floppy
    write16(MEMORY_KB, uint16_t(config_.memory_kb));
    write16(KBD_HEAD, 0x1E);
    write16(KBD_TAIL, 0x1E);
    write16(KBD_START, 0x1E);
    write16(KBD_END, 0x3E);
    write8(KBD_FLAGS3, 0x10);  // a 101-key keyboard
    write16(CRTC_BASE, 0x3D4);
    set_video_mode(VGA_TEXT_03, false, false);
    mode_sets.clear();
}

// The BIOS mode set (INT 10h AH=00h and VBE 4F02h): the VGA's part, then
// the data area: mode, columns, page, cursor home.
void Machine::set_video_mode(const VideoMode& mode, bool keep_memory, bool vbe)
{
    vga_->set_mode(mode, keep_memory);
    write8(VIDEO_MODE, uint8_t(mode.number));
    write16(COLUMNS, mode.text ? mode.width : uint16_t(mode.width / 8));
    write16(PAGE_SIZE, mode.text ? 4096 : 0);
    write16(PAGE_START, 0);
    for (int page = 0; page < 8; ++page)
        write16(CURSOR + 2 * page, 0);
    write8(ACTIVE_PAGE, 0);
    write8(ROWS, uint8_t(mode.text ? mode.height - 1 : 24));
    mode_sets.push_back({seconds(), mode.number, vbe, !mode.text});
}

Regs Machine::read_regs() const
{
    Regs r;
    r.eax = reg(UC_X86_REG_EAX), r.ebx = reg(UC_X86_REG_EBX), r.ecx = reg(UC_X86_REG_ECX);
    r.edx = reg(UC_X86_REG_EDX), r.esi = reg(UC_X86_REG_ESI), r.edi = reg(UC_X86_REG_EDI);
    r.ebp = reg(UC_X86_REG_EBP);
    r.ds = uint16_t(reg(UC_X86_REG_DS)), r.es = uint16_t(reg(UC_X86_REG_ES));
    // The trap runs on the INT's frame: IP, CS, FLAGS.
    r.flags = read16(lin(uint16_t(reg(UC_X86_REG_SS)), uint16_t(reg(UC_X86_REG_SP) + 4)));
    return r;
}

void Machine::write_regs(const Regs& r)
{
    set_reg(UC_X86_REG_EAX, r.eax), set_reg(UC_X86_REG_EBX, r.ebx), set_reg(UC_X86_REG_ECX, r.ecx);
    set_reg(UC_X86_REG_EDX, r.edx), set_reg(UC_X86_REG_ESI, r.esi), set_reg(UC_X86_REG_EDI, r.edi);
    set_reg(UC_X86_REG_EBP, r.ebp);
    set_reg(UC_X86_REG_DS, r.ds), set_reg(UC_X86_REG_ES, r.es);
    write16(lin(uint16_t(reg(UC_X86_REG_SS)), uint16_t(reg(UC_X86_REG_SP) + 4)), r.flags);
}

std::map<std::string, uint64_t> Machine::service_calls() const
{
    std::map<std::string, uint64_t> calls;
    for (int v = 0; v < 256; ++v)
        for (int ah = 0; ah < 256; ++ah)
            if (service_count_[v][ah]) {
                char key[8];
                snprintf(key, sizeof key, "%02X/%02X", v, ah);
                calls[key] = service_count_[v][ah];
            }
    return calls;
}

void Machine::service(uint8_t vector)
{
    switch (vector) {
    case 0x08:
        int08();
        return;
    case 0x09:
        int09();
        return;
    case 0x10:
    case 0x16:
    case 0x20:
    case 0x21: {
        Regs r = read_regs();
        ++service_count_[vector][r.ah()];
        if (vector == 0x10)
            int10(r);
        else if (vector == 0x16)
            int16(r);
        else if (vector == 0x20)
            r.eax = 0x4C00, int21(r);
        else
            int21(r);
        if (!done_ || stop_reason == Stop::exited)
            write_regs(r);
        return;
    }
    default: {
        char text[64];
        snprintf(text, sizeof text, "INT %02Xh: no handler in this BIOS and DOS", vector);
        stop(Stop::error, text);
    }
    }
}

// ---- timer -------------------------------------------------------------------

void Machine::int08()
{
    uint32_t ticks = uint32_t(read16(TICKS)) | uint32_t(read16(TICKS + 2)) << 16;
    if (++ticks >= TICKS_A_DAY) {
        ticks = 0;
        write8(MIDNIGHT, 1);
    }
    write16(TICKS, uint16_t(ticks));
    write16(TICKS + 2, uint16_t(ticks >> 16));
}

// ---- video -------------------------------------------------------------------

void Machine::int10(Regs& r)
{
    char text[80];
    if (r.ah() == 0x00) {
        const VideoMode* mode = vga_->adapter().bios_mode(r.al() & 0x7F);
        if (!mode) {
            snprintf(text, sizeof text, "INT 10h AH=00h: the %s BIOS has no mode %02Xh",
                     vga_->adapter().name().c_str(), r.al() & 0x7F);
            stop(Stop::error, text);
            return;
        }
        set_video_mode(*mode, r.al() & 0x80, false);
        return;
    }
    if (r.ax() == 0x1012) {  // DAC block from ES:DX
        uint32_t table = lin(r.es, r.dx());
        for (uint32_t i = 0; i < uint32_t(r.cx()) * 3; ++i) {
            uint32_t entry = (r.bx() * 3 + i) % 768;
            vga_->dac()[entry] = read8(table + i) & 0x3F;
        }
        dac_loads.push_back({seconds(), r.bx(), r.cx()});
        return;
    }
    if (r.ah() == 0x4F) {
        vga_->adapter().vbe_call(r);  // without a VESA BIOS AX comes back as it was
        return;
    }
    snprintf(text, sizeof text, "INT 10h AX=%04Xh: not in this BIOS", r.ax());
    stop(Stop::error, text);
}

// ---- keyboard ----------------------------------------------------------------

bool Machine::buffer_key(uint16_t key)
{
    uint16_t tail = read16(KBD_TAIL);
    uint16_t next = uint16_t(tail + 2);
    if (next >= read16(KBD_END))
        next = read16(KBD_START);
    if (next == read16(KBD_HEAD)) {
        event("buffer-full");
        return false;
    }
    write16(BDA + tail, key);
    write16(KBD_TAIL, next);
    return true;
}

std::vector<uint16_t> Machine::key_buffer() const
{
    std::vector<uint16_t> keys;
    for (uint16_t at = read16(KBD_HEAD); at != read16(KBD_TAIL);) {
        keys.push_back(read16(BDA + at));
        at = uint16_t(at + 2);
        if (at >= read16(KBD_END))
            at = read16(KBD_START);
        if (keys.size() > 64)
            break;
    }
    return keys;
}

void Machine::type_ahead(uint16_t key)
{
    if (!buffer_key(key))
        throw std::runtime_error("the keyboard buffer is full");
}

void Machine::int16(Regs& r)
{
    uint16_t head = read16(KBD_HEAD);
    bool empty = head == read16(KBD_TAIL);
    switch (r.ah()) {
    case 0x00:
        if (empty) {  // wait with interrupts on, then look again
            idle();
            return;
        }
        r.set_ax(read16(BDA + head));
        head = uint16_t(head + 2);
        write16(KBD_HEAD, head >= read16(KBD_END) ? read16(KBD_START) : head);
        return;
    case 0x01:
        if (first_wait_frame.pixels.empty() && vga_->graphics())
            first_wait_frame = frame();
        r.set_flag(ZF, empty);
        if (!empty)
            r.set_ax(read16(BDA + head));
        return;
    case 0x02:
        r.set_al(read8(SHIFT_FLAGS));
        return;
    case 0x05:
        r.set_al(buffer_key(r.cx()) ? 0 : 1);
        return;
    default: {
        char text[64];
        snprintf(text, sizeof text, "INT 16h AH=%02Xh: not in this BIOS", r.ah());
        stop(Stop::error, text);
    }
    }
}

// INT 9: reads the byte at port 60h, keeps the shift and lock state at
// 40:17h, puts keys into the buffer, and sends the EOI.
void Machine::int09()
{
    keyboard_byte(uint8_t(port_in(0x60, 1)));
    port_out(0x20, 1, 0x20);
}

void Machine::keyboard_byte(uint8_t code)
{
    if (pause_bytes_ > 0) {  // the rest of E1 1D 45 E1 9D C5
        --pause_bytes_;
        return;
    }
    if (code == 0xE0 || code == 0xE1) {
        prefix_ = code;
        if (code == 0xE1) {
            pause_bytes_ = 5;
            prefix_ = 0;
            event("pause");
        }
        return;
    }
    bool extended = prefix_ == 0xE0;
    prefix_ = 0;
    bool release = code & 0x80;
    uint8_t scan = code & 0x7F;
    uint8_t flags = read8(SHIFT_FLAGS), held = read8(SHIFT_FLAGS2);

    auto set = [&](uint8_t& byte, uint8_t bit, bool on) { byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit); };
    auto store = [&]() {
        write8(SHIFT_FLAGS, flags);
        write8(SHIFT_FLAGS2, held);
    };
    switch (scan) {
    case 0x2A:  // left shift (E0 2A is the fake shift of the grey keys)
        if (!extended)
            set(flags, 0x02, !release);
        store();
        return;
    case 0x36:
        if (!extended)
            set(flags, 0x01, !release);
        store();
        return;
    case 0x1D:
        set(flags, 0x04, !release);
        if (!extended)
            set(held, 0x01, !release);
        store();
        return;
    case 0x38:
        set(flags, 0x08, !release);
        if (!extended)
            set(held, 0x02, !release);
        store();
        return;
    case 0x3A:
    case 0x45:
    case 0x46: {
        if (scan == 0x46 && (flags & 0x04)) {  // Ctrl-Break (and the XT's Ctrl-Scroll Lock)
            if (!release) {
                event("ctrl-break");
                write8(BREAK_FLAG, 0x80);
                buffer_key(0x0000);
            }
            return;
        }
        uint8_t bit = scan == 0x3A ? 0x40 : scan == 0x45 ? 0x20 : 0x10;
        if (release) {
            set(held, bit, false);
        } else if (!(held & bit)) {
            set(held, bit, true);
            flags ^= bit;
            uint8_t leds = uint8_t((flags >> 4) & 7);  // scroll, num, caps
            write8(KBD_LEDS, uint8_t((read8(KBD_LEDS) & ~7) | leds));
            port_out(0x60, 1, 0xED);
            port_out(0x60, 1, leds);
        }
        store();
        return;
    }
    default:
        break;
    }
    if (release)
        return;
    bool ctrl = flags & 0x04, alt = flags & 0x08, shift = flags & 0x03;
    if (scan == 0x53 && ctrl && alt) {
        event("ctrl-alt-del");
        return;
    }
    if (scan == 0x37 && extended) {
        event(alt ? "sysrq" : "printscreen");
        return;
    }
    if (scan == 0x54) {
        event("sysrq");
        return;
    }
    uint8_t ascii = 0;
    if (scan < LAYOUT_KEYS) {
        ascii = layout_char(scan, shift);
        bool letter = (ascii | 0x20) >= 'a' && (ascii | 0x20) <= 'z';
        if (letter && (flags & 0x40))
            ascii ^= 0x20;  // Caps Lock turns letters round
        if (ctrl)
            ascii = letter ? uint8_t(ascii & 0x1F) : scan == 0x1C ? 0x0A : scan == 0x0E ? 0x7F : scan == 0x01 ? 0x1B : 0;
        if (alt)
            ascii = 0;
        if (extended)  // keypad Enter and keypad '/'
            ascii = scan == 0x1C ? 0x0D : scan == 0x35 ? '/' : 0;
    } else if (scan >= 0x47 && scan <= 0x53 && !extended && ((flags & 0x20) != 0) != (shift != 0)) {
        ascii = uint8_t(keypad_digits[scan - 0x47]);
    } else if (scan > 0x58) {
        return;  // keys a US keyboard does not have
    }
    buffer_key(uint16_t(scan << 8 | ascii));
}

}  // namespace pcemu
