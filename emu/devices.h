// The motherboard devices: 8259 interrupt controller, 8254 timer channel 0
// and the keyboard controller. Each runs on the machine's instruction
// clock; next_event() says when it next needs the CPU to stop so that it can
// raise an interrupt.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>

#include "port_device.h"

namespace pcemu {

class Machine;

constexpr uint64_t NO_EVENT = std::numeric_limits<uint64_t>::max();

// The master 8259A at 20h/21h: edge-triggered IRQ0..7 to vectors 08h..0Fh,
// IRR, ISR and IMR, fixed priority (IRQ0 highest), non-specific EOI. The
// initialisation words are accepted and only the vector base is kept.
class Pic : public PortDevice {
public:
    explicit Pic(Machine& m) : m_(m) {}
    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    void raise(int irq) { irr_ |= uint8_t(1 << irq); }
    // The vector of the interrupt the CPU would take now, or -1.
    int pending() const;
    int acknowledge();  // moves the request into service; returns its vector

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }
    uint64_t eois() const { return eois_; }

private:
    int highest(uint8_t bits) const;

    Machine& m_;
    uint8_t irr_ = 0, isr_ = 0, imr_ = 0xB8;  // as a BIOS leaves it: IRQ0, 1, 2, 6 open
    uint8_t base_ = 0x08;
    int icw_step_ = 0;  // >0 while the initialisation words come in
    bool icw4_ = false;
    bool read_isr_ = false;
    uint64_t eois_ = 0;
};

// 8254 channel 0 at 40h with its control port 43h, input 1,193,182 Hz,
// output on IRQ0. Modes 2 and 3 give one interrupt a period of `divisor`
// input clocks (0 meaning 65,536). A new count written without a control
// word takes effect at the end of the running period, as on the chip.
class Pit : public PortDevice {
public:
    static constexpr double INPUT_HZ = 1193182.0;

    explicit Pit(Machine& m);
    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    uint64_t next_event() const;
    void advance(uint64_t now);

    uint32_t divisor() const { return divisor_ ? divisor_ : 65536; }
    uint8_t mode() const { return mode_; }
    uint64_t interrupts() const { return irqs_; }

private:
    double period() const;  // in instructions
    uint16_t current_count() const;

    Machine& m_;
    uint16_t divisor_ = 0, pending_divisor_ = 0;
    bool pending_ = false;
    uint8_t mode_ = 3, access_ = 3;  // access: 1 low, 2 high, 3 low then high
    bool write_high_ = false, read_high_ = false;
    uint8_t low_byte_ = 0;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool running_ = true;
    double period_start_ = 0;  // instruction count where the running period began
    uint64_t irqs_ = 0;
};

// The keyboard controller: port 60h data (scan code set 1 from the
// keyboard), 64h status, and the system control port 61h. Bytes arrive from
// a script at emulated times; each raises IRQ1 when it reaches the output
// buffer, and the next one follows 1 ms after the previous was read, as the
// keyboard's serial line paces them. Port 60h keeps its byte after a read.
class Kbc : public PortDevice {
public:
    explicit Kbc(Machine& m) : m_(m) {}
    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    // Queues bytes from the keyboard for delivery at instruction count `at`.
    void script(uint64_t at, uint8_t byte);
    uint64_t next_event() const;
    void advance(uint64_t now);

    uint8_t leds() const { return leds_; }
    uint64_t acknowledges() const { return acks_; }  // bit-7 pulses on port 61h
    bool output_full() const { return full_; }

private:
    struct Scripted {
        uint64_t at;
        uint8_t byte;
    };
    Machine& m_;
    std::deque<Scripted> queue_;
    uint8_t data_ = 0;
    bool full_ = false;
    uint64_t ready_at_ = 0;  // earliest time for the next byte
    uint8_t port61_ = 0;
    uint64_t acks_ = 0;
    bool led_command_ = false;
    uint8_t leds_ = 0;
};

}  // namespace pcemu
