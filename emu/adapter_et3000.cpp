// Tseng ET3000: the segment select register at 3CDh maps the window, bits
// 2-0 the write segment and bits 5-3 the read segment, 64 KB each; bits
// 7-6 (the segment size) are kept but the model always maps 64 KB. The
// ET3000 has no CRTC 33h and no ET4000 key. BIOS mode 2Eh is 640x480x256,
// left with segment 0 and bits 7-6 = 01b (40h).
#include "adapter.h"
#include "vga.h"

namespace pcemu {

namespace {

enum : uint16_t { SEGMENT_SELECT = 0x3CD };

class Et3000Adapter : public Adapter {
public:
    std::string name() const override { return "et3000"; }

    const VideoMode* bios_mode(uint8_t number) const override
    {
        return number == MODE_2E.number ? &MODE_2E : Adapter::bios_mode(number);
    }

    void mode_set(const VideoMode&) override { segment_ = 0x40; }

    uint8_t in(uint16_t port) override { return port == SEGMENT_SELECT ? segment_ : 0xFF; }

    void out(uint16_t port, uint8_t value) override
    {
        if (port != SEGMENT_SELECT)
            return;
        segment_ = value;
        vga().bank_changed();
    }

    uint32_t bank_base(bool write) const override
    {
        return uint32_t(write ? segment_ & 0x07 : (segment_ >> 3) & 0x07) << 16;
    }

private:
    static inline const VideoMode MODE_2E = svga_640x480(0x2E);

    uint8_t segment_ = 0x40;
};

}  // namespace

std::unique_ptr<Adapter> make_et3000_adapter() { return std::make_unique<Et3000Adapter>(); }

}  // namespace pcemu
