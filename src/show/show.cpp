#include "show/show.h"
#include "content/content.h"
#include "effects/effects.h"
#include "keyboard/keyboard.h"
#include "music/music.h"
#include "svga/svga.h"

// One put_pixel per pixel, rows top to bottom; each pixel's byte comes from
// its band, found by five range tests on y.
static void draw_picture()
{
    const FarPtr band[5] = {far_item(picture_band0), far_item(picture_band1), far_item(picture_band2),
                            far_item(picture_band3), far_item(picture_band4)};
    auto pixel = [&](uint16_t k, uint16_t x, uint16_t y) {
        return far_read8(far_ptr(band[k].seg, uint16_t((y - k * BAND_ROWS) * PICTURE_WIDTH + x)));
    };
    for (uint16_t y = 0; y < 480; ++y) {
        for (uint16_t x = 0; x < uint16_t(adapter.screen_width); ++x) {
            uint8_t colour = 0;
            if (y < 96)
                colour = pixel(0, x, y);
            if (y > 95 && y < 192)
                colour = pixel(1, x, y);
            if (y > 191 && y < 288)
                colour = pixel(2, x, y);
            if (y > 287 && y < 384)
                colour = pixel(3, x, y);
            if (y > 383 && y < 480)
                colour = pixel(4, x, y);
            put_pixel(int16_t(x), int16_t(y), colour);
        }
    }
}

// Polls until a keystroke waits in the BIOS buffer (it stays there),
// restarting the song whenever it has ended.
static void wait_for_key()
{
    while (!bios_keystroke_waiting())
        if (no_music == 0 && music_playing() == 0)
            start_song();
}

uint16_t show_main()
{
    detect_adapter();
    if (svga_present == 0)
        adapter_missing_exit();
    set_graphics_mode();
    install_key_filter();

    no_music = 0;
    if (detect_sound_card()) {
        fm_driver_entry = load_fm_driver();
        if (fm_driver_entry.seg == 0)  // DOS had no block: play silent
            no_music = 1;
    } else {
        no_music = 1;
    }
    if (no_music == 0) {
        if (fm_init())
            start_song();
        else
            no_music = 1;
    }

    load_palette(far_item(picture_palette), 256);
    draw_picture();
    wait_for_key();

    fade_out();
    if (no_music == 0) {
        fm_stop();
        fm_shutdown();
    }
    set_text_mode();
    set_text_mode();
    scroll_in_closing_screen();
    remove_key_filter();
    return 0;
}
