// The VGA core: sequencer, graphics controller and CRTC (index and data
// ports), attribute controller, input status 3DAh with the vertical retrace
// at the mode's refresh rate, the DAC, and 1 MB of video memory behind the
// A0000h-BFFFFh window as the adapter model maps it. Video memory is one
// linear array of bytes as the CPU sees it in the chained modes: pixel n of
// a 256-colour mode is byte n, and text cell n is bytes 2n (character) and
// 2n + 1 (attribute) from the start of the text page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapter.h"
#include "port_device.h"

namespace pcemu {

class Machine;

class Vga : public PortDevice {
public:
    static constexpr uint32_t VIDEO_MEMORY = 1 << 20;
    static constexpr uint32_t NO_MEMORY = 0xFFFFFFFF;

    Vga(Machine& m, std::unique_ptr<Adapter> adapter);
    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    // The A0000h window, offset 0..1FFFFh from A0000h.
    uint8_t read_window(uint32_t offset) const
    {
        uint32_t base = read_page_[offset >> 12];
        return base == NO_MEMORY ? 0xFF : memory_[base + (offset & 0xFFF)];
    }
    void write_window(uint32_t offset, uint8_t value)
    {
        uint32_t base = write_page_[offset >> 12];
        if (base != NO_MEMORY)
            memory_[base + (offset & 0xFFF)] = value;
    }

    // The BIOS mode set: registers for the mode, memory cleared unless
    // keep_memory, the mode's default DAC colours, then the model's part.
    void set_mode(const VideoMode& mode, bool keep_memory);
    const VideoMode& mode() const { return mode_; }
    bool graphics() const { return !mode_.text; }

    // The bank registers changed: remaps the window and records the switch.
    void bank_changed();
    // Any register that moves the window changed: remaps it.
    void remap();

    uint8_t reg(RegFile file, uint8_t index) const;
    void set_reg(RegFile file, uint8_t index, uint8_t value);

    std::array<uint8_t, 768>& dac() { return dac_; }
    const std::array<uint8_t, 768>& dac() const { return dac_; }
    std::vector<uint8_t>& memory() { return memory_; }
    const std::vector<uint8_t>& memory() const { return memory_; }
    Adapter& adapter() { return *adapter_; }
    Machine& machine() { return m_; }

    // Input status 1 (3DAh) bits 3 (vertical retrace) and 0 (display
    // disabled) at instruction count `now`.
    uint8_t input_status(uint64_t now) const;

private:
    uint32_t map(uint32_t offset, bool write) const;
    uint8_t indexed_read(RegFile file, uint8_t index);
    void indexed_write(RegFile file, uint8_t index, uint8_t value);
    void set_timing();

    Machine& m_;
    std::unique_ptr<Adapter> adapter_;
    std::vector<uint8_t> memory_;
    std::array<uint32_t, 32> read_page_{}, write_page_{};
    VideoMode mode_;
    uint64_t frame_fixed_ = 1, line_fixed_ = 1;  // frame and line in 1/65536 instruction

    std::array<uint8_t, 8> seq_{};
    std::array<uint8_t, 16> gc_{};
    std::array<uint8_t, 32> crtc_{};
    std::array<uint8_t, 32> attr_{};
    uint8_t seq_index_ = 0, gc_index_ = 0, crtc_index_ = 0, attr_index_ = 0;
    bool attr_data_next_ = false;
    uint8_t misc_ = 0x67;

    std::array<uint8_t, 768> dac_{};
    uint8_t dac_write_ = 0, dac_read_ = 0, dac_step_ = 0, pel_mask_ = 0xFF;
    bool dac_reading_ = false;
    bool saw_retrace_ = false;
};

// The DAC colours an IBM VGA BIOS loads for a mode: the 64 EGA colours in
// text modes, the standard 256-colour table otherwise. 6-bit values.
std::array<uint8_t, 768> default_dac(const VideoMode& mode);

}  // namespace pcemu
