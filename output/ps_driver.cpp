#include "output/ps_driver.h"

// No output driver is registered yet, so there is no driver to keep and no
// metrics store to read user fonts into: both register nothing, as a missing
// AFM file does.

void open_print_driver() {}

void register_user_font(int family, int style, const char* path) {
    (void)family;
    (void)style;
    (void)path;
}
