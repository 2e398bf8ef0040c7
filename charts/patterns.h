// The fill patterns of the chart library: 16 by 16 bitmaps used as stipples
// of chart areas, filled cells and filled overlays.
#pragma once
#include <X11/Xlib.h>

// Makes the pattern bitmaps on the display's default root window, once per
// run; later calls do nothing.
void create_pattern_bitmaps(Display* display);
