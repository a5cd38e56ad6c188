// Adapter models: what one graphics card adds to the VGA core. A model
// answers its chipset's probe registers and ports, knows its BIOS's mode
// numbers, may have a VESA BIOS, and maps the A000h window onto video
// memory through its bank registers. emu/README.md says how to add one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pcemu {

class Vga;
struct Regs;

// The VGA's indexed register files.
enum class RegFile { seq, gc, crtc };

struct VideoMode {
    uint16_t number;        // BIOS mode (AL of AH=00h) or VBE mode number
    bool text;
    uint16_t width, height;  // characters in text modes, pixels otherwise
    double refresh_hz;
    uint16_t total_lines;    // scan lines a frame
    uint16_t active_lines;   // lines shown; the rest is vertical blanking
    uint16_t retrace_line;   // vertical retrace: this line and the next
    uint8_t memory_map;      // GC 06h bits 3-2: 1 = A0000h 64 KB, 3 = B8000h 32 KB
};

// The modes of an IBM VGA BIOS that pcemu models.
extern const VideoMode VGA_TEXT_03;  // 80x25 colour text, 70 Hz
extern const VideoMode VGA_13;       // 320x200x256, 70 Hz
// 640x480 with 256 colours at 60 Hz, as the SVGA BIOSes set it.
VideoMode svga_640x480(uint16_t number);

class Adapter {
public:
    virtual ~Adapter() = default;
    virtual std::string name() const = 0;

    // Called once when the VGA core takes the model.
    virtual void attach(Vga& vga) { vga_ = &vga; }

    // A fault knob from the model's name ("paradise+memory=1"): true when
    // the model has it. Each model's file lists its knobs.
    virtual bool set_knob(const std::string& /*knob*/) { return false; }

    // INT 10h AH=00h: the BIOS's mode with this number, or nullptr when the
    // BIOS has none (the run then stops: the program relied on a mode the
    // card does not have). The VGA modes by default.
    virtual const VideoMode* bios_mode(uint8_t number) const;
    // After the core has set a mode (registers, cleared memory, default DAC):
    // the chip puts its own registers, bank registers included, as its BIOS
    // leaves them.
    virtual void mode_set(const VideoMode&) {}

    // INT 10h AH=4Fh. False: no VESA BIOS here; AX comes back unchanged, as
    // from any BIOS without the extensions.
    virtual bool vbe_call(Regs&) { return false; }

    // Indexed registers beyond the VGA's own: true when the chip has this
    // one (it then answers or takes the value), false to leave it to the
    // core, which keeps the VGA's registers and reads 00h for others.
    virtual bool read_reg(RegFile, uint8_t /*index*/, uint8_t& /*value*/) { return false; }
    virtual bool write_reg(RegFile, uint8_t /*index*/, uint8_t /*value*/) { return false; }

    // The ports between 3C0h and 3CFh that the VGA itself does not use
    // (Tseng's 3CDh): a port the chip lacks reads FFh and ignores writes.
    virtual uint8_t in(uint16_t /*port*/) { return 0xFF; }
    virtual void out(uint16_t /*port*/, uint8_t /*value*/) {}

    // Where the window's first byte lies in video memory, for CPU reads and
    // for CPU writes (chips with separate read and write banks differ).
    // A model that writes a bank register calls vga().bank_changed().
    virtual uint32_t bank_base(bool /*write*/) const { return 0; }

protected:
    Vga& vga() const { return *vga_; }

private:
    Vga* vga_ = nullptr;
};

// A knob "key=HH" (hex): true and its value when the knob has this key.
bool knob_value(const std::string& knob, const std::string& key, uint32_t& value);

// The models by name ("vga", "vesa", then the chipsets), each optionally
// followed by "+knob" fault knobs; nullptr for an unknown name or knob.
std::unique_ptr<Adapter> make_adapter(const std::string& name);
std::vector<std::string> adapter_names();

}  // namespace pcemu
