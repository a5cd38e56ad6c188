// The embedded content as the program sees it: five picture bands, the
// palette, the song, the FM driver image and the closing screen, each a far
// item inside one 64 KB segment; and the show's module variables.
#pragma once

#include "pc/pc.h"

extern "C" {

enum : uint16_t {
    PICTURE_WIDTH = 640,
    PICTURE_HEIGHT = 480,
    BAND_ROWS = 96,
    BAND_BYTES = 61440,
    PALETTE_BYTES = 768,
    SONG_BYTES = 6272,
    FM_DRIVER_BYTES = 5300,
    CLOSING_SCREEN_BYTES = 4000,
};

// The far items (their addresses are image offsets: use image_far()).
extern const uint8_t picture_band0[BAND_BYTES];
extern const uint8_t picture_band1[BAND_BYTES];
extern const uint8_t picture_band2[BAND_BYTES];
extern const uint8_t picture_band3[BAND_BYTES];
extern const uint8_t picture_band4[BAND_BYTES];
extern const uint8_t picture_palette[PALETTE_BYTES];
extern const uint8_t song_data[SONG_BYTES];
extern const uint8_t fm_driver_image[FM_DRIVER_BYTES];
extern const uint8_t closing_screen[CLOSING_SCREEN_BYTES];

static inline FarPtr far_item(const uint8_t* item) { return image_far(uint32_t(item)); }

// The show's module variables, in this order in memory.
extern FarPtr song_ref;          // the song's first byte; set once at start-up
extern uint16_t svga_present;    // 1 when detect_adapter recognised a chipset
extern uint16_t no_music;        // 1 when there is no music for the rest of the run
extern FarPtr saved_key_vector;  // vector 9 as install_key_filter found it

// Called by the start-up before the show: makes song_ref point at the song.
void content_init();

}
