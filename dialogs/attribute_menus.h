// The cell attribute styles that the colour, fill pattern and line style
// option menus offer and that the cell painter and printing draw: the border
// line style records and the map from a cell's fill pattern to its drawing
// pattern.
#pragma once
#include <cstdint>

// How one border style is drawn: kind 0 nothing, 1 parallel lines (line
// count of them, one pixel apart), 2 a double line; the dash list (on/off
// lengths in pixels, the first dash_count used) or none for a solid line.
struct BorderStyleRecord {
    int16_t kind;
    int16_t line_count;
    int16_t dash_count;
    int16_t dash_offset;
    uint8_t dashes[8];
};

// The record of border style 1..13; null for any other value.
const BorderStyleRecord* border_style_record(int style);
// The index of a cell fill pattern's drawing pattern in the chart library's
// pattern table: 0 and 1 give 0, 2..4 the pattern + 2, 5 and above + 3.
int pattern_stipple_index(int pattern);
