// The driver's functions, the PC timer that paces the song, and the two
// interrupt vectors the driver holds while it runs.
#include "driver.h"

HostCall host_call;

enum : uint16_t {
    VERSION = 0x0100,  // 1.00
    ERROR = 0xFFFF,
};

enum : uint8_t {
    PIT_CONTROL = 0x43,
    PIT_CHANNEL0 = 0x40,
    PIT_CH0_SQUARE_WAVE = 0x36,  // channel 0, low then high byte, mode 3
    TIMER_VECTOR = 8,
    KEYBOARD_VECTOR = 9,
};

static bool hooked;
static uint16_t clock_divisor;  // PIT channel 0 now; 0 counts 65,536
static uint16_t bios_divisor;   // the rate the BIOS handler expects; 0 = 65,536
static uint32_t chain_counter;

static void pit_program(uint16_t divisor)
{
    clock_divisor = divisor;
    outb(PIT_CONTROL, PIT_CH0_SQUARE_WAVE);
    outb(PIT_CHANNEL0, uint8_t(divisor));
    outb(PIT_CHANNEL0, uint8_t(divisor >> 8));
}

static uint32_t period(uint16_t divisor) { return divisor ? divisor : 0x10000; }

// The BIOS handler runs once per 65,536 PIT input cycles on average, so the
// DOS clock keeps time at any song clock; every other tick is acknowledged
// at the interrupt controller here.
uint8_t timer_tick()
{
    song_tick();
    chain_counter += period(clock_divisor);
    if (chain_counter < period(bios_divisor))
        return 0;
    chain_counter -= period(bios_divisor);
    return 1;
}

// Vectors 8 and 9, the handlers the driver puts there, and what it found.
static const uint8_t hooked_vector[2] = {TIMER_VECTOR, KEYBOARD_VECTOR};
static void (*const handler[2])() = {timer_isr, keyboard_isr};
FarPtr saved_vector[2];

static bool initialise()
{
    if (!opl_detect())
        return false;
    opl_reset();
    song_reset();
    if (!hooked) {
        chain_counter = 0;
        clock_divisor = bios_divisor;
        for (uint8_t i = 0; i < 2; ++i) {
            saved_vector[i] = get_vector(hooked_vector[i]);
            set_vector(hooked_vector[i], near_far(reinterpret_cast<const void*>(handler[i])));
        }
        hooked = true;
    }
    return true;
}

static void shut_down()
{
    song_stop();
    if (!hooked)
        return;
    pit_program(bios_divisor);
    for (uint8_t i = 0; i < 2; ++i)
        set_vector(hooked_vector[i], saved_vector[i]);
    hooked = false;
}

void driver_function()
{
    HostCall& r = host_call;
    uint16_t ax = 0;
    r.carry = 0;
    switch (r.bx) {
    case 0:
        ax = VERSION;
        break;
    case 1:
        r.dx_ax = song_status_address(r.dx_ax);
        return;
    case 2:
        song_instruments(r.dx_ax, int16_t(r.cx));
        break;
    case 3:
        ax = bios_divisor;
        bios_divisor = r.ax;
        break;
    case 4:
        pit_program(r.ax);
        break;
    case 5:
        ax = uint16_t(song_transpose(int16_t(r.ax)));
        break;
    case 6:
        song_play(r.dx_ax);
        break;
    case 7:
        song_stop();
        break;
    case 8:
        song_reset();
        break;
    case 9:
    case 10:
        song_pause(r.bx == 9);
        break;
    case 12:
        r.dx_ax = near_far(channel_attenuation);
        return;
    case 14:
        if (r.di == 0)
            song_note(uint8_t(r.ax), uint8_t(r.dx), uint8_t(r.cx));
        else if (r.di == 1)
            opl_write(uint8_t(r.ax), uint8_t(r.dx));
        else
            ax = ERROR, r.carry = 1;
        break;
    case 0xFFFD:
        base_port = r.ax;
        break;
    case 0xFFFE:
        shut_down();
        break;
    case 0xFFFF:
        ax = initialise();
        r.carry = !ax;
        break;
    default:  // 11, 13 and every other number
        ax = ERROR;
        r.carry = 1;
        break;
    }
    r.ax = ax;
}
