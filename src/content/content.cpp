#include "content/content.h"

// Numbered sections keep the variables in this order (see loader.ld).
__attribute__((section(".data.show.1"))) FarPtr song_ref = {0, 0};
__attribute__((section(".data.show.2"))) uint16_t svga_present = 0;
__attribute__((section(".data.show.3"))) uint16_t no_music = 0;
__attribute__((section(".data.show.4"))) FarPtr saved_key_vector = {0, 0};

void content_init() { song_ref = far_item(song_data); }
