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

#include <X11/Intrinsic.h>

struct WorkbookWindow;

// A colour menu: entry 0 defaultB (when built with it), entry n the button
// col<n>B for the window's dialog colours 1..count; originalB, unmanaged
// until a colour the menu does not offer is shown, stands for that colour.
constexpr int COLOR_MENU_ENTRIES = 64;
struct ColorMenu {
    int remembered;  // the index last shown
    Widget original; // originalB, or null when the menu offers 63 colours
    Widget option_menu;
    Widget pulldown;
    Widget entries[COLOR_MENU_ENTRIES];
};

// Fill patterns: defaultB (with the flag), noneB, then patterns 2..67.
constexpr int PATTERN_SWATCHES = 66;
struct PatternMenu {
    Widget option_menu;
    Widget pulldown;
    Widget defaultB;
    Widget noneB;
    Widget entries[PATTERN_SWATCHES];
};

// Line styles: defaultB (with the flag), noneB, then border styles 2..13.
constexpr int LINE_STYLE_SWATCHES = 12;
struct LineStyleMenu {
    Widget option_menu;
    Widget pulldown;
    Widget defaultB;
    Widget noneB;
    Widget entries[LINE_STYLE_SWATCHES];
};

constexpr int COLOR_SWATCH_WIDTH = 30, COLOR_SWATCH_HEIGHT = 15;
constexpr int STYLE_SWATCH_WIDTH = 48, STYLE_SWATCH_HEIGHT = 16;

void build_color_menu(WorkbookWindow* window, ColorMenu* menu, Widget parent, int with_default, const char* stem,
                      XtCallbackProc callback, XtPointer client_data);
// Remembers the index and shows its entry, or originalB with the index's
// swatch for a colour the menu does not offer. An index outside 0..63 shows
// defaultB (or col1B in a menu without it).
void set_color_menu(ColorMenu* menu, int index);
// 0 defaultB, n col<n>B, the remembered index for originalB.
int color_menu_choice(const ColorMenu* menu, Widget shown);
void build_pattern_menu(WorkbookWindow* window, PatternMenu* menu, Widget parent, int with_default,
                        const char* stem, XtCallbackProc callback, XtPointer client_data);
int pattern_menu_choice(const PatternMenu* menu, Widget shown);
void build_line_style_menu(WorkbookWindow* window, LineStyleMenu* menu, Widget parent, int with_default,
                           const char* stem, XtCallbackProc callback, XtPointer client_data);
int line_style_menu_choice(const LineStyleMenu* menu, Widget shown);
// Show a pattern (0..67) or line style (0..13): value 0 defaultB, 1 noneB,
// 2 and up the value's entry; a value outside the range shows defaultB
// (noneB in a menu without it).
void set_pattern_menu(PatternMenu* menu, int pattern);
void set_line_style_menu(LineStyleMenu* menu, int style);

// Fills the whole colour swatch with the pixel.
void paint_color_swatch(Widget widget, Pixmap pixmap, Pixel pixel);
// Paints the window's swatches 1..63 with its palette; nothing on monochrome.
void paint_window_swatches(WorkbookWindow* window);
// The cached swatches (0 until made): colour 1..63, pattern 2..67, style 2..13.
Pixmap color_swatch(int index);
Pixmap pattern_swatch(int pattern);
Pixmap line_style_swatch(int style);
