// 8259A interrupt controller, master only: command port 20h, data port 21h.
#include "devices.h"
#include "machine.h"

namespace pcemu {

int Pic::highest(uint8_t bits) const
{
    for (int irq = 0; irq < 8; ++irq)
        if (bits & (1 << irq))
            return irq;
    return -1;
}

// A request goes to the CPU when it is unmasked and of higher priority than
// everything in service.
int Pic::pending() const
{
    int request = highest(uint8_t(irr_ & ~imr_));
    if (request < 0)
        return -1;
    int in_service = highest(isr_);
    if (in_service >= 0 && in_service <= request)
        return -1;
    return base_ + request;
}

int Pic::acknowledge()
{
    int request = highest(uint8_t(irr_ & ~imr_));
    irr_ &= uint8_t(~(1 << request));
    isr_ |= uint8_t(1 << request);
    return base_ + request;
}

uint8_t Pic::in(uint16_t port)
{
    if (port == 0x21)
        return imr_;
    return read_isr_ ? isr_ : irr_;
}

void Pic::out(uint16_t port, uint8_t value)
{
    if (port == 0x20) {
        if (value & 0x10) {  // ICW1
            icw_step_ = 2;
            icw4_ = value & 0x01;
            imr_ = 0;
            isr_ = 0;
            return;
        }
        if ((value & 0x18) == 0x08) {  // OCW3
            if (value & 0x02)
                read_isr_ = value & 0x01;
            return;
        }
        if ((value & 0xE0) == 0x20) {  // OCW2: non-specific EOI
            int irq = highest(isr_);
            if (irq >= 0)
                isr_ &= uint8_t(~(1 << irq));
            ++eois_;
        }
        if (pending() >= 0)
            m_.reschedule(m_.now());
        return;
    }
    switch (icw_step_) {
    case 2:  // ICW2: vector base
        base_ = value & 0xF8;
        icw_step_ = 3;
        return;
    case 3:  // ICW3 (cascade), then ICW4 when announced
        icw_step_ = icw4_ ? 4 : 0;
        return;
    case 4:
        icw_step_ = 0;
        return;
    default:  // OCW1: the mask
        imr_ = value;
        if (pending() >= 0)
            m_.reschedule(m_.now());
    }
}

}  // namespace pcemu
