// The failure message as standard output shows it: four lines, each ended
// by LF CR, without the "$" that ends it for DOS.
#pragma once

#include <string>

inline const std::string adapter_missing_output =
    " It appears that you do not have a TSENG, TRIDENT, PARADISE,\n\r"
    " OR 100% VESA SUPER VGA video card, which is required for this \n\r"
    " awesome loader.  If you do and see this message, please notify\n\r"
    " Quillmaker <TiLX> Senior Staff, THANX!!! \n\r";
