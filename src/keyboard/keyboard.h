// The keyboard filter: while it is in place only Esc reaches the BIOS.
#pragma once

#include "pc/pc.h"

extern "C" {

void install_key_filter();
void remove_key_filter();
void key_filter_isr();  // entered by the CPU on vector 9, never called

}
