// Workbook options: the accessors of the settings a workbook carries besides
// its cells (cursor motion after an entry, grid and overlay display and
// printing, text comparison order, protection, what a values copy carries,
// page and printer setup, recalculation, highlight colours, automatic styles
// of new chart data sets), and the per-sheet display and print switches that
// fall back to the workbook's values.
//
// A new workbook's options are filled from the settings when it is made
// (apply_settings_defaults); the setting that gives each initial value is
// named below. Setters do
// nothing (and the checked ones return 0) for a number that holds no
// workbook; getters then return 0.
#pragma once

#include "model/page_setup.h"
#include "model/range_util.h"

// Auto move (setting autoMove): where the cursor goes after an entry.
enum AutoMoveDirection : int {
    AUTO_MOVE_OFF = 0,
    AUTO_MOVE_UP = 1,
    AUTO_MOVE_DOWN = 2,
    AUTO_MOVE_RIGHT = 3,
    AUTO_MOVE_LEFT = 4,
};

// Case order of text comparison (setting caseOrder).
enum CaseOrder : int {
    CASE_LOWER_AFTER_UPPER = 0,  // lower case after all upper case (byte order)
    CASE_LOWER_BY_UPPER = 1,     // each lower-case letter right after its upper-case letter
    CASE_LOWER_EQUAL = 2,        // lower case equal to upper case
};

// Accent order of text comparison (setting accentOrder).
enum AccentOrder : int {
    ACCENT_BYTE_ORDER = 0,       // accented letters in byte order
    ACCENT_AFTER_BASE = 1,       // right after the base letter
    ACCENT_EQUAL = 2,            // equal to the base letter
};

// Protection level (setting protectionEnabled).
enum ProtectionLevel : int {
    PROTECTION_LEVEL_OFF = 0,
    PROTECTION_LEVEL_MAX = 1,
    PROTECTION_LEVEL_MID = 2,
    PROTECTION_LEVEL_MIN = 3,
};

// What a values copy carries besides the values (settings copyFormat,
// copyFont, copyColor, copyJustification).
enum CopyOptionMask : int {
    COPY_FORMATS = 1,
    COPY_FONTS = 2,
    COPY_COLORS = 4,
    COPY_JUSTIFICATION = 8,
};

// Recalculation mode (setting recalcMode) and method (recalcMethod).
enum RecalcMode : int { RECALC_AUTOMATIC = 0, RECALC_MANUAL = 1 };
enum RecalcMethod : int { RECALC_AS_NEEDED = 0, RECALC_NATURAL_ORDER = 1 };

constexpr int MAX_ITERATION_LIMIT = 100;   // 0 = one pass (setting iterationLimit)
constexpr int MAX_OPTION_COLOR = 63;       // colour indexes 0..63

// The five automatic styles of new graph data sets, in their order
// (settings autoLineMarkers, autoLineColor, autoLineStyle, autoFillStyle,
// autoFillColor).
enum GraphAutoStyle : int {
    AUTO_LINE_MARKERS = 0,
    AUTO_LINE_COLOR = 1,
    AUTO_LINE_STYLE = 2,
    AUTO_FILL_STYLE = 3,
    AUTO_FILL_COLOR = 4,
    GRAPH_AUTO_STYLE_COUNT = 5,
};

// ---- unchecked options; every setter but those of print grid, print
// sheets and the overlays marks the workbook modified ----

void set_auto_move(int workbook, int direction);          // autoMove
int auto_move(int workbook);
void set_grid_display(int workbook, int on);              // gridEnabled
int grid_display(int workbook);
void set_grid_color(int workbook, int color);             // gridColorIndex
int grid_color(int workbook);
void set_print_grid(int workbook, int on);                // printGrid; not a modification
int print_grid(int workbook);
void set_print_sheets(int workbook, int on);              // printSheets; read through sheet_printed
void set_display_overlays(int workbook, int on);          // displayOverlays; not a modification
int display_overlays(int workbook);
void set_print_overlays(int workbook, int on);            // printOverlays; not a modification
int print_overlays(int workbook);
// The caller rebuilds the workbook's collation table after changing either order.
void set_case_order(int workbook, int order);             // caseOrder
int case_order(int workbook);
void set_accent_order(int workbook, int order);           // accentOrder
int accent_order(int workbook);
void set_protection_level(int workbook, int level);       // protectionEnabled
int protection_level(int workbook);
void set_copy_options(int workbook, int mask);            // CopyOptionMask
int copy_options(int workbook);

// ---- checked recalculation options: 1 when stored, 0 (nothing stored) for
// a value out of range; none marks the workbook modified ----

int set_recalc_mode(int workbook, int mode);              // 0..1, recalcMode
int recalc_mode(int workbook);
int set_recalc_method(int workbook, int method);          // 0..1, recalcMethod
int recalc_method(int workbook);
int set_constraint_checking(int workbook, int on);        // 0..1, constraintsEnabled
int constraint_checking(int workbook);
int set_recalc_extra_flag(int workbook, int on);          // 0..1, always 0 from the settings
int recalc_extra_flag(int workbook);
int set_iteration_limit(int workbook, int limit);         // 0..100, iterationLimit
int iteration_limit(int workbook);

// ---- highlights: on 0..1, colours 0..63, else 0 and nothing stored (not
// even the switch); not a modification ----

int set_error_highlight(int workbook, int on, int foreground, int background);
void error_highlight(int workbook, int* on, int* foreground, int* background);
int set_negative_highlight(int workbook, int on, int foreground, int background);
void negative_highlight(int workbook, int* on, int* foreground, int* background);
int set_constraint_highlight(int workbook, int on, int foreground, int background);
void constraint_highlight(int workbook, int* on, int* foreground, int* background);

// ---- blocks copied whole; each setter marks the workbook modified ----

void set_graph_auto_styles(int workbook, int line_markers, int line_color, int line_style, int fill_style,
                           int fill_color);
void get_graph_auto_styles(int workbook, int* line_markers, int* line_color, int* line_style, int* fill_style,
                           int* fill_color);
void set_page_setup(int workbook, const PageSettings* settings);
void get_page_setup(int workbook, PageSettings* settings);
void set_print_setup(int workbook, const PrinterSettings* settings);
void get_print_setup(int workbook, PrinterSettings* settings);

// ---- text import (the whitespace threshold in percent 0..100 and the
// one-word switch); the setters mark the workbook modified ----

// 1 when stored; 0 (nothing stored) for a threshold outside 0..100.
int set_import_whitespace_threshold(int workbook, int percent);
int import_whitespace_threshold(int workbook);
void set_import_one_word_mode(int workbook, int on);
int import_one_word_mode(int workbook);

// ---- per-sheet switches ----
// Each switch is a SheetOption (0 off, 1 on, 2 use the workbook option); the
// sheet's grid colour 0 means the workbook's.

enum SheetSwitch : int {
    SHEET_DISPLAY_GRID = 0,
    SHEET_PRINT_GRID = 1,
    SHEET_PRINT = 2,
    SHEET_DISPLAY_OVERLAYS = 3,
    SHEET_PRINT_OVERLAYS = 4,
};

// The raw switch of a sheet (2 for a sheet that does not exist).
int sheet_switch(int workbook, int sheet, int which);
// Stores a switch 0..2 of sheets 1..sheet_count and marks the workbook
// modified; 0 (nothing stored) for another sheet or value.
int set_sheet_switch(int workbook, int sheet, int which, int value);
// Stores the sheet's own grid colour 0..63 (0: the workbook's) and marks the
// workbook modified; 0 (nothing stored) for another sheet or colour.
int set_sheet_grid_color(int workbook, int sheet, int color);

// The effective values: the sheet's switch, or the workbook's option when
// the switch is 2 (or the sheet does not exist).
int sheet_grid_display(int workbook, int sheet);
int sheet_grid_color(int workbook, int sheet);
int sheet_print_grid(int workbook, int sheet);
int sheet_printed(int workbook, int sheet);
int sheet_overlays_displayed(int workbook, int sheet);
int sheet_overlays_printed(int workbook, int sheet);

// After a block move: moves each corner of the printer setup's print range
// that lies inside the moved block by the offsets, reading and writing the
// text with the block's first sheet as the current sheet (a text that names
// the sheets of both its corners is written naming them). A print range that
// does not parse (a range name, nothing) is left alone, and so is one whose
// moved form is invalid or does not fit the print range field.
void shift_print_range(int workbook, RangeRef moved, int sheet_offset, int row_offset, int column_offset);

// Gives the workbook what the settings make the defaults of a new workbook:
// the options above, the default cell attributes, the page and printer
// setup, the text import options, the number locale of the process, and a
// default column width and row height. A window replaces the width and height
// by those its default cell font gives; without a window they are what that
// font gives on a usual screen (a "0" of 9 pixels, lines of 18), with the
// same room around the text. Marks the workbook modified.
void apply_settings_defaults(int workbook);
