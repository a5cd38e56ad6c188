// YM3812 (OPL2): the register file, both timers and the status byte.
//
// Timer 1 counts up from its preset (register 02h) once every 80 us and
// timer 2 (register 03h) once every 320 us; each overflows after 256 minus
// its preset ticks and starts again from the preset. An overflow of a timer
// that register 04h does not mask latches its flag (status bit 6 or 5), and
// either flag raises the IRQ bit 7. Register 04h: bit 7 clears the flags
// (the rest of that write is ignored), bits 6 and 5 mask timers 1 and 2,
// bits 0 and 1 start them; a start bit going from 0 to 1 loads the preset.
// The chip's tick clock is taken to begin with the start, so a timer's
// first overflow comes a whole period after it.
#include "sound_blaster.h"

namespace pcemu {

namespace {

enum : uint8_t {
    REG_TIMER1 = 0x02,
    REG_TIMER2 = 0x03,
    REG_TIMER_CONTROL = 0x04,
    CONTROL_RESET_FLAGS = 0x80,
};

struct TimerBits {
    uint8_t preset_reg;
    uint64_t tick_ns;
    uint8_t mask_bit, start_bit, flag;
};

const TimerBits timer_bits[2] = {
    {REG_TIMER1, 80'000, 0x40, 0x01, OPL_STATUS_T1},
    {REG_TIMER2, 320'000, 0x20, 0x02, OPL_STATUS_T2},
};

}  // namespace

void Opl2::advance(uint64_t now)
{
    const uint8_t control = regs_[REG_TIMER_CONTROL];
    for (int i = 0; i < 2; ++i) {
        const TimerBits& bits = timer_bits[i];
        Timer& timer = timers_[i];
        if (!timer.started || timer.next_overflow_ns > now)
            continue;
        const uint64_t period = (256 - regs_[bits.preset_reg]) * bits.tick_ns;
        timer.next_overflow_ns += ((now - timer.next_overflow_ns) / period + 1) * period;
        if (!(control & bits.mask_bit))
            flags_ |= bits.flag;
    }
}

void Opl2::write_timer_control(uint8_t value, uint64_t now)
{
    if (value & CONTROL_RESET_FLAGS) {
        flags_ = 0;
        return;
    }
    const uint8_t before = regs_[REG_TIMER_CONTROL];
    regs_[REG_TIMER_CONTROL] = value;
    for (int i = 0; i < 2; ++i) {
        const TimerBits& bits = timer_bits[i];
        Timer& timer = timers_[i];
        const bool start = value & bits.start_bit;
        if (start && !(before & bits.start_bit))
            timer.next_overflow_ns = now + (256 - regs_[bits.preset_reg]) * bits.tick_ns;
        timer.started = start;
    }
}

uint8_t Opl2::read_status(uint64_t now)
{
    advance(now);
    if (config_.stuck_status)
        return *config_.stuck_status;
    const uint8_t irq = flags_ ? OPL_STATUS_IRQ : 0;
    return uint8_t(irq | flags_ | (config_.status_low_bits & 0x1F));
}

void Opl2::write_data(uint8_t value, uint64_t now)
{
    advance(now);
    log_.push_back({now, index_, value});
    if (index_ == REG_TIMER_CONTROL)
        write_timer_control(value, now);
    else
        regs_[index_] = value;
}

}  // namespace pcemu
