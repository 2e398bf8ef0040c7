#include "charts/patterns.h"

namespace {
Display* g_pattern_display = nullptr;
}  // namespace

// The pattern table comes with the chart library's drawing attributes; until
// then there are no bitmaps to make, and only the first display is noted.
void create_pattern_bitmaps(Display* display) {
    if (!g_pattern_display) g_pattern_display = display;
}
