// The closing screen slides up from the bottom edge, one text row a frame,
// and comes to rest two rows below the top. Each frame copies the whole
// screen; what lies past the visible page is simply not shown.
#include "effects/effects.h"
#include "content/content.h"

void scroll_in_closing_screen()
{
    for (uint16_t frame = 0; frame < 22; ++frame) {
        wait_retrace();
        far_copy_words(far_ptr(0xB800, uint16_t(3680 - 160 * frame)), far_item(closing_screen),
                       CLOSING_SCREEN_BYTES / 2);
    }
}
