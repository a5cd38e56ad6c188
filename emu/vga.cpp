// The VGA core. Indexed registers: the adapter model sees every access
// first; what it leaves is the VGA's own (sequencer 00h-04h, graphics
// controller 00h-08h, CRTC 00h-18h), and any other index reads 00h.
#include "vga.h"

#include <algorithm>

#include "machine.h"

namespace pcemu {

namespace {

constexpr uint8_t SEQ_COUNT = 5, GC_COUNT = 9, CRTC_COUNT = 0x19;

// IBM's 16 text colours as 6-bit RGB, and the attribute palette that puts
// them at DAC entries 0-5, 14h, 7, 38h-3Fh.
uint8_t ega_level(int bit2, int bit1) { return uint8_t((bit2 ? 0x2A : 0) + (bit1 ? 0x15 : 0)); }

}  // namespace

std::array<uint8_t, 768> default_dac(const VideoMode& mode)
{
    std::array<uint8_t, 768> dac{};
    if (mode.text) {
        // Entry n is the EGA colour rgbRGB: bits 2/1/0 primary, 5/4/3 secondary.
        for (int n = 0; n < 64; ++n) {
            dac[n * 3 + 0] = ega_level(n & 4, n & 32);
            dac[n * 3 + 1] = ega_level(n & 2, n & 16);
            dac[n * 3 + 2] = ega_level(n & 1, n & 8);
        }
        return dac;
    }
    // 16 CGA colours, 16 greys, then 24 hues at three saturations for each of
    // three intensities, then black.
    static const uint8_t cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // high, low, and the three steps between, per intensity and saturation
    static const uint8_t ramps[9][5] = {
        {63, 0, 16, 31, 47},  {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
        {28, 0, 7, 14, 21},   {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
        {16, 0, 4, 8, 12},    {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
    int e = 0;
    for (auto& c : cga)
        for (int k = 0; k < 3; ++k)
            dac[e * 3 + k] = c[k], e += k == 2;
    for (uint8_t g : grey)
        dac[e * 3] = dac[e * 3 + 1] = dac[e * 3 + 2] = g, ++e;
    for (auto& r : ramps) {
        uint8_t hi = r[0], lo = r[1], s1 = r[2], s2 = r[3], s3 = r[4];
        const uint8_t hues[24][3] = {
            {lo, lo, hi}, {s1, lo, hi}, {s2, lo, hi}, {s3, lo, hi}, {hi, lo, hi}, {hi, lo, s3},
            {hi, lo, s2}, {hi, lo, s1}, {hi, lo, lo}, {hi, s1, lo}, {hi, s2, lo}, {hi, s3, lo},
            {hi, hi, lo}, {s3, hi, lo}, {s2, hi, lo}, {s1, hi, lo}, {lo, hi, lo}, {lo, hi, s1},
            {lo, hi, s2}, {lo, hi, s3}, {lo, hi, hi}, {lo, s3, hi}, {lo, s2, hi}, {lo, s1, hi}};
        for (auto& h : hues)
            for (int k = 0; k < 3; ++k)
                dac[e * 3 + k] = h[k], e += k == 2;
    }
    return dac;
}

Vga::Vga(Machine& m, std::unique_ptr<Adapter> adapter)
    : m_(m), adapter_(std::move(adapter)), memory_(VIDEO_MEMORY, 0), mode_(VGA_TEXT_03)
{
    adapter_->attach(*this);
    Bus& bus = m.bus();
    bus.attach(0x3C0, 16, this);
    bus.attach(0x3D4, 2, this);
    bus.attach(0x3DA, 1, this);
    set_mode(VGA_TEXT_03, false);
}

void Vga::set_mode(const VideoMode& mode, bool keep_memory)
{
    mode_ = mode;
    seq_ = {0x03, 0x01, 0x0F, 0x00, uint8_t(mode.text ? 0x02 : 0x0E)};
    gc_ = {};
    gc_[5] = mode.text ? 0x10 : 0x40;
    gc_[6] = uint8_t(mode.memory_map << 2 | (mode.text ? 0x02 : 0x01));
    gc_[8] = 0xFF;
    misc_ = mode.height == 480 ? 0xE3 : 0x67;
    if (!keep_memory) {
        if (mode.text) {
            for (uint32_t i = 0; i < 0x8000; i += 2)
                memory_[i] = 0x20, memory_[i + 1] = 0x07;
        } else {
            std::fill(memory_.begin(), memory_.end(), 0);
        }
    }
    dac_ = default_dac(mode);
    pel_mask_ = 0xFF;
    set_timing();
    adapter_->mode_set(mode);
    remap();
}

// The window's 4 KB pages: the memory map of GC 06h picks the part of
// A0000h-BFFFFh that answers, the adapter's bank base says where it starts.
uint32_t Vga::map(uint32_t offset, bool write) const
{
    static const uint32_t start[4] = {0x00000, 0x00000, 0x10000, 0x18000};
    static const uint32_t size[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    uint8_t map = (gc_[6] >> 2) & 3;
    if (offset < start[map] || offset >= start[map] + size[map])
        return NO_MEMORY;
    uint32_t address = adapter_->bank_base(write) + offset - start[map];
    return address < VIDEO_MEMORY ? address : NO_MEMORY;
}

void Vga::remap()
{
    for (uint32_t page = 0; page < 32; ++page) {
        read_page_[page] = map(page << 12, false);
        write_page_[page] = map(page << 12, true);
    }
}

void Vga::bank_changed()
{
    remap();
    m_.bank_switches.push_back({m_.seconds(), adapter_->bank_base(false), adapter_->bank_base(true)});
}

uint8_t Vga::reg(RegFile file, uint8_t index) const
{
    switch (file) {
    case RegFile::seq:
        return index < SEQ_COUNT ? seq_[index] : 0;
    case RegFile::gc:
        return index < GC_COUNT ? gc_[index] : 0;
    default:
        return index < CRTC_COUNT ? crtc_[index] : 0;
    }
}

void Vga::set_reg(RegFile file, uint8_t index, uint8_t value)
{
    switch (file) {
    case RegFile::seq:
        if (index < SEQ_COUNT)
            seq_[index] = value;
        break;
    case RegFile::gc:
        if (index < GC_COUNT)
            gc_[index] = value;
        if (index == 6)
            remap();
        break;
    default:
        if (index < CRTC_COUNT)
            crtc_[index] = value;
    }
}

uint8_t Vga::indexed_read(RegFile file, uint8_t index)
{
    uint8_t v;
    if (adapter_->read_reg(file, index, v))
        return v;
    return reg(file, index);
}

void Vga::indexed_write(RegFile file, uint8_t index, uint8_t value)
{
    if (!adapter_->write_reg(file, index, value))
        set_reg(file, index, value);
}

// Vertical timing of the mode: the frame is total_lines long, the retrace
// takes two lines from retrace_line, blanking runs from the last active line
// to the end of the frame. Each line blanks its last fifth horizontally.
// Positions are in 1/65536 instruction, so a poll costs two divisions.
void Vga::set_timing()
{
    double frame = m_.instructions_per_second() / mode_.refresh_hz;
    frame_fixed_ = uint64_t(frame * 65536.0);
    line_fixed_ = frame_fixed_ / mode_.total_lines;
}

uint8_t Vga::input_status(uint64_t now) const
{
    uint64_t position = (now << 16) % frame_fixed_;
    uint64_t line = position / line_fixed_;
    uint64_t within = position - line * line_fixed_;
    uint8_t v = 0;
    if (line >= mode_.retrace_line && line < uint64_t(mode_.retrace_line) + 2)
        v |= 0x08;
    if (line >= mode_.active_lines || within * 5 >= line_fixed_ * 4)
        v |= 0x01;
    return v;
}

uint8_t Vga::in(uint16_t port)
{
    switch (port) {
    case 0x3DA: {
        attr_data_next_ = false;  // a status read sets 3C0h back to the index
        uint8_t v = input_status(m_.now());
        if (v & 0x08)
            saw_retrace_ = true;
        else if (saw_retrace_) {
            saw_retrace_ = false;
            m_.retraces.push_back(m_.seconds());
            if (m_.config().record_screens)
                m_.screens.push_back({m_.seconds(), dac_, {memory_.begin(), memory_.begin() + 4000}});
        }
        return v;
    }
    case 0x3C0:
        return attr_index_;
    case 0x3C1:
        return attr_[attr_index_ & 0x1F];
    case 0x3C4:
        return seq_index_;
    case 0x3C5:
        return indexed_read(RegFile::seq, seq_index_);
    case 0x3CE:
        return gc_index_;
    case 0x3CF:
        return indexed_read(RegFile::gc, gc_index_);
    case 0x3D4:
        return crtc_index_;
    case 0x3D5:
        return indexed_read(RegFile::crtc, crtc_index_);
    case 0x3C6:
        return pel_mask_;
    case 0x3C7:
        return dac_reading_ ? 0x03 : 0x00;
    case 0x3C8:
        return dac_write_;
    case 0x3C9: {
        uint8_t v = dac_[dac_read_ * 3 + dac_step_];
        if (++dac_step_ == 3)
            dac_step_ = 0, ++dac_read_;
        return v;
    }
    case 0x3CC:
        return misc_;
    default:  // 3C0h-3CFh ports the VGA does not use: the chipset's (Tseng's 3CDh)
        return adapter_->in(port);
    }
}

void Vga::out(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x3C0:
        if (attr_data_next_)
            attr_[attr_index_ & 0x1F] = value;
        else
            attr_index_ = value;
        attr_data_next_ = !attr_data_next_;
        return;
    case 0x3C2:
        misc_ = value;
        return;
    case 0x3C4:
        seq_index_ = value;
        return;
    case 0x3C5:
        indexed_write(RegFile::seq, seq_index_, value);
        return;
    case 0x3CE:
        gc_index_ = value;
        return;
    case 0x3CF:
        indexed_write(RegFile::gc, gc_index_, value);
        return;
    case 0x3D4:
        crtc_index_ = value;
        return;
    case 0x3D5:
        indexed_write(RegFile::crtc, crtc_index_, value);
        return;
    case 0x3C6:
        pel_mask_ = value;
        return;
    case 0x3C7:
        dac_read_ = value, dac_step_ = 0, dac_reading_ = true;
        return;
    case 0x3C8:
        dac_write_ = value, dac_step_ = 0, dac_reading_ = false;
        return;
    case 0x3C9:
        dac_[dac_write_ * 3 + dac_step_] = value & 0x3F;
        if (++dac_step_ == 3)
            dac_step_ = 0, ++dac_write_;
        return;
    default:
        adapter_->out(port, value);
    }
}

}  // namespace pcemu
