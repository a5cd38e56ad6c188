// The FM driver host: loads the driver image into a DOS block of its own,
// calls it through its single entry point and starts the song.
#include "music/music.h"
#include "content/content.h"

FarPtr fm_driver_entry = {0, 0};
// Changes at interrupt time through the address fm_init hands the driver, hence volatile.
volatile uint8_t music_status = 0;
FarPtr saved_status_address = {0, 0};

enum : uint16_t {
    FN_STATUS_ADDRESS = 1,
    FN_INSTRUMENTS = 2,
    FN_CLOCK = 4,
    FN_PLAY = 6,
    FN_STOP = 7,
    FN_RESET = 8,
    FN_FUNCTION_12 = 12,
    FN_SHUTDOWN = 0xFFFE,
    FN_INIT = 0xFFFF,
    FN_BASE_PORT = 0xFFFD,
};

enum : int32_t { PIT_INPUT_HZ = 1193180 };

// The driver block: the image taken up to whole paragraphs, 14Ch (5,312 bytes).
enum : uint16_t { FM_DRIVER_PARAGRAPHS = (FM_DRIVER_BYTES + 15) / 16 };

// The arguments run AX, DX, CX, DI, unlike the fields of FmRegs; the copy returned holds what the
// driver left in the registers.
static FmRegs call(uint16_t function, uint16_t ax = 0, uint16_t dx = 0, uint16_t cx = 0,
                   uint16_t di = 0)
{
    FmRegs r{ax, function, cx, dx, di, 0};
    fm_call(&r);
    return r;
}

static uint32_t dx_ax(const FmRegs& r) { return uint32_t(r.dx) << 16 | r.ax; }
static FarPtr far_result(const FmRegs& r) { return FarPtr{r.ax, r.dx}; }
// A far pointer travels with its offset in AX and its segment in DX, the way far_result reads one
// back.
static FmRegs call_far(uint16_t function, FarPtr p, uint16_t cx = 0)
{
    return call(function, p.off, p.seg, cx);
}

// Leaves fm_driver_entry alone: the caller has to store the result there before any other driver
// call.
FarPtr load_fm_driver()
{
    uint16_t block;
    if (!dos_allocate(FM_DRIVER_PARAGRAPHS, &block))
        return FarPtr{0, 0};
    far_copy(far_ptr(block, 0), far_item(fm_driver_image), FM_DRIVER_BYTES);
    return far_ptr(block, 0);
}

uint16_t fm_init()
{
    call(FN_BASE_PORT, sb_base_port);
    FmRegs r = call(FN_INIT);
    if (r.ax == 0 || (r.flags & FLAG_CF))
        return 0;
    // The driver's previous status address is kept for fm_shutdown to give back.
    saved_status_address = far_result(call_far(FN_STATUS_ADDRESS, near_far(const_cast<uint8_t*>(&music_status))));
    return 1;
}

void fm_reset() { call(FN_RESET); }
void fm_set_driver_clock(uint16_t divisor) { call(FN_CLOCK, divisor); }
void fm_set_instruments(FarPtr records, uint16_t count) { call_far(FN_INSTRUMENTS, records, count); }
void fm_play(FarPtr music) { call_far(FN_PLAY, music); }
void fm_stop() { call(FN_STOP); }

void start_song()
{
    const FarPtr song = song_ref;
    auto field = [&](uint16_t at) { return far_read16(far_ptr(song.seg, uint16_t(song.off + at))); };
    const FarPtr instruments = far_ptr(song.seg, uint16_t(song.off + field(0x06)));
    const FarPtr music = far_ptr(song.seg, uint16_t(song.off + field(0x08)));
    const int32_t clock = int16_t(field(0x0C));
    const int16_t count = int8_t(field(0x24));

    // Reset comes first because it stops the song and drops the instrument records; play comes
    // last, when clock and instruments are in place.
    fm_reset();
    // 96 ticks a second give 1193180 / 96 = 12428. The quotient fits 16 bits only from 19 ticks a
    // second up.
    fm_set_driver_clock(uint16_t(PIT_INPUT_HZ / clock));
    if (instruments.off != 0)
        fm_set_instruments(instruments, uint16_t(count));
    fm_play(music);
}

// Returns 0 once the song is over, otherwise the last status byte. A song marker is seen once: the
// exchange hands back, say, 5 and leaves FFh for the next call.
uint16_t music_playing()
{
    // With interrupts on, the driver could write 0 between the test and the exchange, and FFh
    // would then hide the song's end.
    uint16_t flags = irq_save();
    uint8_t status = music_status;
    if (status != 0) {
        status = 0xFF;
        asm volatile("xchgb %0, %1" : "+q"(status), "+m"(music_status));
    }
    irq_restore(flags);
    return status;
}

void fm_shutdown()
{
    // Shutdown runs while the driver still points at music_status; only then does the old address
    // return.
    call(FN_SHUTDOWN);
    call_far(FN_STATUS_ADDRESS, saved_status_address);
}

uint32_t fm_function_0() { return dx_ax(call(0)); }
FarPtr fm_function_1(FarPtr status_byte) { return far_result(call_far(FN_STATUS_ADDRESS, status_byte)); }
uint32_t fm_function_3(uint16_t value) { return dx_ax(call(3, value)); }
uint32_t fm_function_5(uint16_t value) { return dx_ax(call(5, value)); }
uint32_t fm_function_9() { return dx_ax(call(9)); }
uint32_t fm_function_10() { return dx_ax(call(10)); }
FarPtr fm_function_12() { return far_result(call(FN_FUNCTION_12)); }
uint32_t fm_function_14(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return dx_ax(call(14, a, b, c, d)); }

void fm_function_12_store(uint16_t index, uint16_t value)
{
    // Only the low byte of the index counts: 0105h selects entry 5, while 16 to 255 store nothing.
    uint8_t i = uint8_t(index);
    if (i > 15)
        return;
    FarPtr table = fm_function_12();
    far_write8(far_ptr(table.seg, uint16_t(table.off + i)), uint8_t(value));
}
