// Trident TVGA 8900: the sequencer has two register sets. Reading SEQ 0Bh
// (the chip version) selects the new set, writing it selects the old one.
// In the new set SEQ 0Eh (mode control 1) holds the 64 KB bank for reads
// and writes in bits 3-0, with bit 1 inverted as written; in the old set
// SEQ 0Eh is mode control 2 and moves no window. BIOS mode 5Dh is
// 640x480x256, left with the 128 KB memory map (GC 06h bits 3-2 = 00b),
// the old register set and bank 0.
//
// Knob: "version=HH", what SEQ 0Bh reads.
#include "adapter.h"
#include "vga.h"

namespace pcemu {

namespace {

enum : uint8_t { VERSION = 0x0B, MODE_CONTROL = 0x0E, PAGE_INVERT = 0x02 };

class TridentAdapter : public Adapter {
public:
    std::string name() const override { return "trident"; }

    bool set_knob(const std::string& knob) override
    {
        uint32_t version;
        if (!knob_value(knob, "version", version) || version > 0xFF)
            return false;
        version_ = uint8_t(version);
        return true;
    }

    const VideoMode* bios_mode(uint8_t number) const override
    {
        return number == MODE_5D.number ? &MODE_5D : Adapter::bios_mode(number);
    }

    void mode_set(const VideoMode&) override
    {
        new_set_ = false;
        mode_control_1_ = PAGE_INVERT;  // bank 0
        mode_control_2_ = 0;
    }

    bool read_reg(RegFile file, uint8_t index, uint8_t& value) override
    {
        if (file != RegFile::seq || (index != VERSION && index != MODE_CONTROL))
            return false;
        if (index == VERSION) {
            new_set_ = true;
            value = version_;
        } else {
            value = new_set_ ? mode_control_1_ : mode_control_2_;
        }
        return true;
    }

    bool write_reg(RegFile file, uint8_t index, uint8_t value) override
    {
        if (file != RegFile::seq || (index != VERSION && index != MODE_CONTROL))
            return false;
        if (index == VERSION) {
            new_set_ = false;
        } else if (new_set_) {
            mode_control_1_ = value;
            vga().bank_changed();
        } else {
            mode_control_2_ = value;
        }
        return true;
    }

    uint32_t bank_base(bool) const override { return uint32_t((mode_control_1_ ^ PAGE_INVERT) & 0x0F) << 16; }

private:
    static inline const VideoMode MODE_5D = [] {
        VideoMode mode = svga_640x480(0x5D);
        mode.memory_map = 0;
        return mode;
    }();

    uint8_t version_ = 0x03;
    bool new_set_ = false;
    uint8_t mode_control_1_ = PAGE_INVERT, mode_control_2_ = 0;
};

}  // namespace

std::unique_ptr<Adapter> make_trident_adapter() { return std::make_unique<TridentAdapter>(); }

}  // namespace pcemu
