// Chipset detection: four probes in a fixed order, the first success wins.
#include "svga/svga.h"
#include "content/content.h"

AdapterRecord adapter;
uint8_t vbe_info_buffer[262];

// Line ends are LF CR, in that order, as this message has always had them.
const char adapter_missing_message[] =
    " It appears that you do not have a TSENG, TRIDENT, PARADISE,\n\r"
    " OR 100% VESA SUPER VGA video card, which is required for this \n\r"
    " awesome loader.  If you do and see this message, please notify\n\r"
    " Quillmaker <TiLX> Senior Staff, THANX!!! \n\r"
    "$";

static void recognised(uint16_t* flag, BankRoutine routine)
{
    *flag = 1;
    adapter.bank_routine = routine;
    adapter.adapter_found = 1;
}

void detect_adapter()
{
    adapter.bank_routine = bank_none;
    adapter.current_bank = 0;
    adapter.is_vesa = adapter.adapter_found = adapter.is_tseng = 0;
    adapter.is_et4000 = adapter.is_paradise = adapter.is_trident = 0;

    bool et4000;
    if (probe_paradise()) {
        recognised(&adapter.is_paradise, bank_paradise);
    } else if (probe_vesa()) {
        recognised(&adapter.is_vesa, bank_vesa);
    } else if (probe_trident()) {
        recognised(&adapter.is_trident, bank_trident);
    } else if (probe_tseng(&et4000)) {
        recognised(&adapter.is_tseng, et4000 ? bank_et4000 : bank_et3000);
        adapter.is_et4000 = et4000;
    } else {
        svga_present = 0;
        return;
    }
    svga_present = 1;
}

// The probe byte is B800:0000. Each bank gets one half of the pattern; both
// must read back, and every bank gets its old byte back, restored in the
// reverse order of the saves (so a window that never moves ends right too).
static bool bank_test_pattern(BankSetter set, uint8_t first, uint8_t second, uint16_t pattern)
{
    const FarPtr probe = far_ptr(0xB800, 0);
    const uint8_t low = uint8_t(pattern), high = uint8_t(pattern >> 8);

    set(first);
    uint8_t old_first = far_read8(probe);
    far_write8(probe, low);
    set(second);
    uint8_t old_second = far_read8(probe);
    far_write8(probe, high);
    set(first);
    uint8_t r1 = low ^ far_read8(probe);
    set(second);
    uint8_t r2 = high ^ far_read8(probe);
    set(second);
    far_write8(probe, old_second);
    set(first);
    far_write8(probe, old_first);
    set(0);
    return r1 == 0 && r2 == 0;
}

uint16_t bank_test(BankSetter setter, uint8_t first_bank, uint8_t second_bank)
{
    return bank_test_pattern(setter, first_bank, second_bank, 0x1234) &&
           bank_test_pattern(setter, first_bank, second_bank, 0x4321);
}

void adapter_missing_exit()
{
    dos_print(adapter_missing_message);
    dos_exit(1);
}
