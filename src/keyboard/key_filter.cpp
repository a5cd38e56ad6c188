/*
 * Swaps interrupt vector 9 for the filter's handler and back; install comes first, since removal
 * restores the vector it saved.
 */
#include "keyboard/keyboard.h"
#include "content/content.h"

enum : uint8_t { KEYBOARD_VECTOR = 9 };

void install_key_filter()
{
    irq_disable();
    saved_key_vector = get_vector(KEYBOARD_VECTOR);
    set_vector(KEYBOARD_VECTOR, near_far(reinterpret_cast<const void*>(key_filter_isr)));
    irq_enable();
}

void remove_key_filter()
{
    irq_disable();
    set_vector(KEYBOARD_VECTOR, saved_key_vector);
    irq_enable();
}
