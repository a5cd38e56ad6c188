// Western Digital Paradise (PVGA1A, WD90C00): the Paradise registers live
// in the graphics controller. PR0A (GC 09h) places the CPU's window in video
// memory in 4 KB units; PR1 (GC 0Bh) shows the installed memory in bits
// 7-6 (00b and 01b: 256 KB, 10b: 512 KB, 11b: 1 MB); PR5 (GC 0Fh) locks
// PR0A to PR4 (GC 09h-0Eh) unless its bits 2-0 hold 5: locked, they read
// 00h and ignore writes. BIOS mode 5Fh is 640x480x256; the BIOS leaves PR0A
// at 0 and the registers locked.
//
// Knobs: "fixed-window" (PR0A keeps what is written but the window stays
// at the start of video memory), "memory=N" (the code N in PR1 bits 7-6).
#include "adapter.h"
#include "vga.h"

namespace pcemu {

namespace {

enum : uint8_t { PR0A = 0x09, PR1 = 0x0B, PR4 = 0x0E, PR5 = 0x0F, UNLOCK = 0x05 };

class ParadiseAdapter : public Adapter {
public:
    std::string name() const override { return "paradise"; }

    bool set_knob(const std::string& knob) override
    {
        uint32_t code;
        if (knob == "fixed-window")
            fixed_window_ = true;
        else if (knob_value(knob, "memory", code) && code < 4)
            memory_code_ = uint8_t(code);
        else
            return false;
        return true;
    }

    const VideoMode* bios_mode(uint8_t number) const override
    {
        return number == MODE_5F.number ? &MODE_5F : Adapter::bios_mode(number);
    }

    void mode_set(const VideoMode&) override
    {
        pr0a_ = 0;
        pr5_ = 0;
    }

    bool read_reg(RegFile file, uint8_t index, uint8_t& value) override
    {
        if (file != RegFile::gc || index < PR0A || index > PR5)
            return false;
        if (index == PR5)
            value = pr5_;
        else if (!unlocked())
            value = 0;
        else if (index == PR0A)
            value = pr0a_;
        else if (index == PR1)
            value = uint8_t(memory_code_ << 6);
        else
            value = 0;
        return true;
    }

    bool write_reg(RegFile file, uint8_t index, uint8_t value) override
    {
        if (file != RegFile::gc || index < PR0A || index > PR5)
            return false;
        if (index == PR5) {
            pr5_ = value;
        } else if (index == PR0A && unlocked()) {
            pr0a_ = value;
            vga().bank_changed();
        }
        return true;
    }

    uint32_t bank_base(bool) const override { return fixed_window_ ? 0 : uint32_t(pr0a_) * 0x1000; }

private:
    static inline const VideoMode MODE_5F = svga_640x480(0x5F);

    bool unlocked() const { return (pr5_ & 0x07) == UNLOCK; }

    uint8_t pr0a_ = 0, pr5_ = 0;
    uint8_t memory_code_ = 2;  // 512 KB
    bool fixed_window_ = false;
};

}  // namespace

std::unique_ptr<Adapter> make_paradise_adapter() { return std::make_unique<ParadiseAdapter>(); }

}  // namespace pcemu
