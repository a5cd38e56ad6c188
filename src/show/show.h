// The show: recognise the adapter, draw the picture to music, wait for Esc,
// fade out and slide the closing screen in. The start-up calls show_main
// and ends the process with its result.
#pragma once

#include <stdint.h>

extern "C" uint16_t show_main();
