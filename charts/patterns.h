// The fill patterns of the chart library: 16 by 16 bitmaps used as stipples
// of chart areas, filled cells and filled overlays, and, through the
// PostScript driver's pattern table, as the fill patterns of printed pages.
#pragma once
#include <X11/Xlib.h>

// Patterns 0..70; an index of 70 or more stands for pattern 70.
constexpr int FILL_PATTERN_COUNT = 71;
constexpr int FILL_PATTERN_BYTES = 32;

// The source bytes of pattern n: 16 rows from the top, two bytes a row, least
// significant bit leftmost (X bitmap order). Indexes outside 0..70 give
// pattern 70.
const unsigned char* fill_pattern_bytes(int n);

// One drawing pattern: its 16 by 16 bitmap (None until the bitmaps are
// made), its index and its flags.
struct FillPattern {
    Pixmap bitmap;
    int index;
    unsigned char flags;
};
enum FillPatternFlag : unsigned char { PATTERN_NO_FILL = 1, PATTERN_SOLID = 2 };

// Makes the pattern bitmaps on the display's default root window, once per
// run; later calls do nothing.
void create_pattern_bitmaps(Display* display);
void free_pattern_bitmaps(Display* display);
// The record of pattern index 0..69; any other index gives record 70. Index
// and flags are set before any bitmap is made.
const FillPattern* fill_pattern_by_index(int index);
// The grey pattern of a grey level 0 (black, pattern 3) .. 1 (white, 7).
const FillPattern* grey_fill_pattern(float grey);
// The record's bitmap; whether it fills nothing (pattern 1) or solid (2).
Pixmap pattern_bitmap(const FillPattern* pattern);
int pattern_is_empty(const FillPattern* pattern);
int pattern_is_solid(const FillPattern* pattern);
