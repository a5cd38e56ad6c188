// Plain VGA: no chipset extensions, no VESA BIOS, the IBM modes.
#include "adapter.h"

namespace pcemu {

// 720x400 text and 320x200 graphics: 449 lines at 70 Hz, retrace at line
// 412. 640x480: 525 lines at 60 Hz, retrace at line 490.
const VideoMode VGA_TEXT_03 = {0x03, true, 80, 25, 70.0, 449, 400, 412, 3};
const VideoMode VGA_13 = {0x13, false, 320, 200, 70.0, 449, 400, 412, 1};

VideoMode svga_640x480(uint16_t number) { return {number, false, 640, 480, 60.0, 525, 480, 490, 1}; }

const VideoMode* Adapter::bios_mode(uint8_t number) const
{
    switch (number) {
    case 0x03:
        return &VGA_TEXT_03;
    case 0x13:
        return &VGA_13;
    default:
        return nullptr;
    }
}

namespace {

class PlainVga : public Adapter {
public:
    std::string name() const override { return "vga"; }
};

}  // namespace

std::unique_ptr<Adapter> make_vga_adapter() { return std::make_unique<PlainVga>(); }

}  // namespace pcemu
