// 8254 timer channel 0: counter at 40h, control word at 43h, output on
// IRQ0. Periods are kept in instructions of the machine's clock.
#include "devices.h"
#include "machine.h"

#include <cmath>

namespace pcemu {

Pit::Pit(Machine& m) : m_(m) {}

double Pit::period() const { return divisor() * m_.instructions_per_second() / INPUT_HZ; }

uint64_t Pit::next_event() const
{
    if (!running_)
        return NO_EVENT;
    return uint64_t(std::ceil(period_start_ + period()));
}

void Pit::advance(uint64_t now)
{
    while (running_ && double(now) >= period_start_ + period()) {
        period_start_ += period();
        if (pending_) {  // the count written during the period loads now
            divisor_ = pending_divisor_;
            pending_ = false;
        }
        ++irqs_;
        m_.pic().raise(0);
    }
}

// The count falls from the divisor to zero over the period (mode 3 counts
// by twos through each half; the latch shows the mode 2 count, which is
// what a program times by).
uint16_t Pit::current_count() const
{
    if (!running_)
        return divisor_;
    double elapsed = (double(m_.now()) - period_start_) * INPUT_HZ / m_.instructions_per_second();
    return uint16_t(divisor() - uint32_t(elapsed) % divisor());
}

uint8_t Pit::in(uint16_t port)
{
    if (port != 0x40)
        return 0xFF;
    uint16_t count = latched_ ? latch_ : current_count();
    uint8_t v;
    if (access_ == 1)
        v = uint8_t(count);
    else if (access_ == 2)
        v = uint8_t(count >> 8);
    else {
        v = read_high_ ? uint8_t(count >> 8) : uint8_t(count);
        read_high_ = !read_high_;
        if (read_high_)
            return v;
    }
    latched_ = false;
    return v;
}

void Pit::out(uint16_t port, uint8_t value)
{
    if (port == 0x43) {
        if (value >> 6 != 0)  // channels 1 and 2 and read-back are not modelled
            return;
        uint8_t access = (value >> 4) & 3;
        if (access == 0) {  // counter latch
            latch_ = current_count();
            latched_ = true;
            read_high_ = false;
            return;
        }
        access_ = access;
        mode_ = (value >> 1) & 7;
        if (mode_ > 5)
            mode_ &= 3;
        write_high_ = read_high_ = false;
        running_ = false;  // the counter waits for its count
        return;
    }
    if (port != 0x40)
        return;
    uint16_t count;
    if (access_ == 1)
        count = value;
    else if (access_ == 2)
        count = uint16_t(value << 8);
    else if (!write_high_) {
        low_byte_ = value;
        write_high_ = true;
        return;
    } else {
        count = uint16_t(value << 8 | low_byte_);
        write_high_ = false;
    }
    if (!running_) {
        divisor_ = count;
        running_ = true;
        period_start_ = double(m_.now());
        m_.reschedule(next_event());
    } else {
        pending_divisor_ = count;
        pending_ = true;
    }
}

}  // namespace pcemu
