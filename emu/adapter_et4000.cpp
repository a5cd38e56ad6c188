// Tseng ET4000: the segment select register at 3CDh maps the window, bits
// 3-0 the write segment and bits 7-4 the read segment, 64 KB each. CRTC
// 33h (extended start address) keeps bits 3-0 of what is written and is
// there without the key. The key, 03h to 3BFh and then A0h to 3D8h,
// enables the extended registers that need it (timing and clock selects),
// none of which the model has, so it takes no part here. BIOS mode 2Eh is
// 640x480x256, left with segment 0.
//
// Knobs: "crtc33-absent" (CRTC 33h reads 00h: the ET4000 test fails while
// the segment register works), "segment-absent" (3CDh reads FFh: CRTC 33h
// holds but the segment register test fails).
#include "adapter.h"
#include "vga.h"

namespace pcemu {

namespace {

enum : uint16_t { SEGMENT_SELECT = 0x3CD };
enum : uint8_t { EXT_START = 0x33 };

class Et4000Adapter : public Adapter {
public:
    std::string name() const override { return "et4000"; }

    bool set_knob(const std::string& knob) override
    {
        if (knob == "crtc33-absent")
            crtc33_absent_ = true;
        else if (knob == "segment-absent")
            segment_absent_ = true;
        else
            return false;
        return true;
    }

    const VideoMode* bios_mode(uint8_t number) const override
    {
        return number == MODE_2E.number ? &MODE_2E : Adapter::bios_mode(number);
    }

    void mode_set(const VideoMode&) override { segment_ = 0; }

    bool read_reg(RegFile file, uint8_t index, uint8_t& value) override
    {
        if (file != RegFile::crtc || index != EXT_START || crtc33_absent_)
            return false;
        value = ext_start_;
        return true;
    }

    bool write_reg(RegFile file, uint8_t index, uint8_t value) override
    {
        if (file != RegFile::crtc || index != EXT_START || crtc33_absent_)
            return false;
        ext_start_ = value & 0x0F;
        return true;
    }

    uint8_t in(uint16_t port) override { return port == SEGMENT_SELECT && !segment_absent_ ? segment_ : 0xFF; }

    void out(uint16_t port, uint8_t value) override
    {
        if (port != SEGMENT_SELECT || segment_absent_)
            return;
        segment_ = value;
        vga().bank_changed();
    }

    uint32_t bank_base(bool write) const override { return uint32_t(write ? segment_ & 0x0F : segment_ >> 4) << 16; }

private:
    static inline const VideoMode MODE_2E = svga_640x480(0x2E);

    uint8_t segment_ = 0, ext_start_ = 0;
    bool crtc33_absent_ = false, segment_absent_ = false;
};

}  // namespace

std::unique_ptr<Adapter> make_et4000_adapter() { return std::make_unique<Et4000Adapter>(); }

}  // namespace pcemu
