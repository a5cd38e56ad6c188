// The keyboard controller: output buffer at 60h with IRQ1, status at 64h,
// and port 61h, whose bit 7 pulsed high then low acknowledges a byte the
// XT way (recorded) and whose bit 4 toggles with the memory refresh.
#include "devices.h"
#include "machine.h"

#include <cstdio>

namespace pcemu {

void Kbc::script(uint64_t at, uint8_t byte)
{
    // Keep the queue in time order; bytes of the same time stay in order.
    auto it = queue_.end();
    while (it != queue_.begin() && std::prev(it)->at > at)
        --it;
    queue_.insert(it, Scripted{at, byte});
}

uint64_t Kbc::next_event() const
{
    if (queue_.empty() || full_)
        return NO_EVENT;
    return std::max(queue_.front().at, ready_at_);
}

void Kbc::advance(uint64_t now)
{
    if (full_ || queue_.empty() || now < next_event())
        return;
    data_ = queue_.front().byte;
    queue_.pop_front();
    full_ = true;
    m_.pic().raise(1);
}

uint8_t Kbc::in(uint16_t port)
{
    switch (port) {
    case 0x60:
        if (full_) {
            full_ = false;
            ready_at_ = m_.now() + m_.at_seconds(0.001);
            m_.reschedule(next_event());
        }
        return data_;
    case 0x61: {
        // Refresh request toggles every 15 us.
        bool refresh = uint64_t(m_.seconds() / 15e-6) & 1;
        return uint8_t((port61_ & 0x0F) | (refresh ? 0x10 : 0));
    }
    default:  // 64h: bit 0 output full, bit 2 system flag, bit 4 not inhibited
        return uint8_t(0x14 | (full_ ? 0x01 : 0));
    }
}

void Kbc::out(uint16_t port, uint8_t value)
{
    if (port == 0x61) {
        if ((port61_ & 0x80) && !(value & 0x80)) {
            ++acks_;
            m_.event("kbd-ack");
        }
        port61_ = value;
        return;
    }
    if (port == 0x60) {  // to the keyboard: only the LED command is understood
        if (led_command_) {
            led_command_ = false;
            leds_ = value & 7;
            char text[16];
            snprintf(text, sizeof text, "leds %02X", leds_);
            m_.event(text);
        } else if (value == 0xED) {
            led_command_ = true;
        }
    }
}

}  // namespace pcemu
