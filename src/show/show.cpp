#include "show/show.h"
#include "content/content.h"
#include "effects/effects.h"
#include "keyboard/keyboard.h"
#include "music/music.h"
#include "svga/svga.h"

// One put_pixel per pixel, rows top to bottom. The five range tests on y
// pick the row's band; y is the same for the whole row, so they run once a
// row, and the row's bytes are then read through GS.
static void draw_picture()
{
    const uint8_t* const band[5] = {picture_band0, picture_band1, picture_band2, picture_band3, picture_band4};
    for (uint16_t y = 0; y < 480; ++y) {
        uint16_t k = 0;
        if (y < 96)
            k = 0;
        if (y > 95 && y < 192)
            k = 1;
        if (y > 191 && y < 288)
            k = 2;
        if (y > 287 && y < 384)
            k = 3;
        if (y > 383 && y < 480)
            k = 4;
        const FarPtr source = far_item(band[k]);
        gs_select(source.seg);
        const uint32_t row = uint16_t(source.off + (y - k * BAND_ROWS) * PICTURE_WIDTH);
        // x from 0 while below screen_width, tested at the loop's end.
        const uint16_t width = uint16_t(adapter.screen_width);
        uint16_t x = 0;
        if (width != 0)
            do
                put_pixel(int16_t(x), int16_t(y), gs_read8(row + x));
            while (++x < width);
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
