// An SVGA card whose BIOS has the VESA extensions (VBE 1.2): functions
// 4F00h (controller information), 4F02h (set mode; 0101h = 640x480x256)
// and 4F05h (window A position) with 64 KB granularity. Its chipset
// registers are not modelled: banks move only through the BIOS.
//
// Knob: "status=XXXX", the AX that 4F00h answers (hex), e.g. 014F for a
// BIOS that has the function but fails it.
#include "adapter.h"
#include "machine.h"

namespace pcemu {

namespace {

enum : uint16_t { VBE_OK = 0x004F, VBE_FAILED = 0x014F };
enum : uint32_t { GRANULARITY = 0x10000 };

// The controller information points into the video ROM at C000h.
enum : uint16_t { OEM_STRING = 0x0100, MODE_LIST = 0x0120 };

class VesaAdapter : public Adapter {
public:
    std::string name() const override { return "vesa"; }

    void attach(Vga& vga) override
    {
        Adapter::attach(vga);
        Machine& m = vga.machine();
        const char oem[] = "pcemu VESA";
        for (unsigned i = 0; i < sizeof oem; ++i)
            m.write8(Machine::lin(VGA_ROM_SEGMENT, OEM_STRING) + i, uint8_t(oem[i]));
        m.write16(Machine::lin(VGA_ROM_SEGMENT, MODE_LIST), MODE_101.number);
        m.write16(Machine::lin(VGA_ROM_SEGMENT, MODE_LIST + 2), 0xFFFF);
    }

    bool set_knob(const std::string& knob) override
    {
        uint32_t status;
        if (!knob_value(knob, "status", status))
            return false;
        info_status_ = uint16_t(status);
        return true;
    }

    void mode_set(const VideoMode&) override { window_ = 0; }

    bool vbe_call(Regs& r) override
    {
        switch (r.al()) {
        case 0x00:
            controller_info(Machine::lin(r.es, r.di()));
            r.set_ax(info_status_);
            return true;
        case 0x02:
            if ((r.bx() & 0x1FF) != MODE_101.number) {
                r.set_ax(VBE_FAILED);
                return true;
            }
            vga().machine().set_video_mode(MODE_101, r.bx() & 0x8000, true);
            r.set_ax(VBE_OK);
            return true;
        case 0x05:
            if (r.bl() != 0) {  // window A only
                r.set_ax(VBE_FAILED);
                return true;
            }
            if (r.bh() == 0) {
                window_ = r.dx();
                vga().bank_changed();
            } else {
                r.set_dx(window_);
            }
            r.set_ax(VBE_OK);
            return true;
        default:
            return false;
        }
    }

    uint32_t bank_base(bool) const override { return uint32_t(window_) * GRANULARITY; }

private:
    void controller_info(uint32_t at)
    {
        Machine& m = vga().machine();
        for (uint32_t i = 0; i < 256; ++i)
            m.write8(at + i, 0);
        const char sig[] = "VESA";
        for (int i = 0; i < 4; ++i)
            m.write8(at + i, uint8_t(sig[i]));
        m.write16(at + 4, 0x0102);  // version 1.2
        m.write16(at + 6, OEM_STRING);
        m.write16(at + 8, VGA_ROM_SEGMENT);
        m.write16(at + 14, MODE_LIST);
        m.write16(at + 16, VGA_ROM_SEGMENT);
        m.write16(at + 18, uint16_t(Vga::VIDEO_MEMORY / 0x10000));  // in 64 KB blocks
    }

    static inline const VideoMode MODE_101 = svga_640x480(0x101);

    uint16_t window_ = 0;
    uint16_t info_status_ = VBE_OK;
};

}  // namespace

std::unique_ptr<Adapter> make_vesa_adapter() { return std::make_unique<VesaAdapter>(); }

}  // namespace pcemu
