// Workbook options: accessors of the option fields of a Workbook and the
// per-sheet switches that fall back to them.
#include "model/wb_options.h"

#include <cstring>
#include <utility>

#include "model/cell.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/settings.h"

namespace {

// A null result means there is no workbook of that number; the functions below test for it, so a
// bad number reads as zeros or defaults and writes nothing.
Workbook* book_of(int workbook) { return workbook_by_number(workbook); }

// Stores a value in an unchecked option field.
void store(int workbook, int32_t Workbook::*field, int value, bool modifies) {
    // No range check is made: the caller's value goes into the field as it stands. With modifies
    // false the workbook's modified flag keeps its state, so the change alone does not mark the
    // workbook as changed.
    Workbook* book = book_of(workbook);
    if (!book) return;
    book->*field = value;
    if (modifies) book->modified = 1;
}

// 0 stands both for a stored 0 and for a workbook that does not exist; a caller that must tell
// them apart has to look the workbook up itself.
int load(int workbook, int32_t Workbook::*field) {
    const Workbook* book = book_of(workbook);
    return book ? book->*field : 0;
}

// Stores a value of low..high; 1 when stored.
int store_checked(int workbook, int32_t Workbook::*field, int value, int low, int high) {
    // Both ends of the range are allowed. A refused value leaves the field as it was, and a stored
    // one does not set the modified flag, unlike store with modifies true.
    Workbook* book = book_of(workbook);
    if (!book || value < low || value > high) return 0;
    book->*field = value;
    return 1;
}

// All or nothing: one bad value among the three refuses the call and keeps the old setting whole.
// As in store_checked, the modified flag is not touched.
int store_highlight(int workbook, HighlightSetting Workbook::*field, int on, int foreground, int background) {
    Workbook* book = book_of(workbook);
    if (!book) return 0;
    if (on < 0 || on > 1 || foreground < 0 || foreground > MAX_OPTION_COLOR || background < 0 ||
        background > MAX_OPTION_COLOR)
        return 0;
    book->*field = HighlightSetting{on, foreground, background};
    return 1;
}

// Each out pointer may be null when the caller does not want that part. Without a workbook the
// values of an empty HighlightSetting are given, so the outputs passed are written in either case.
void load_highlight(int workbook, HighlightSetting Workbook::*field, int* on, int* foreground, int* background) {
    const Workbook* book = book_of(workbook);
    HighlightSetting h = book ? book->*field : HighlightSetting{};
    if (on) *on = h.on;
    if (foreground) *foreground = h.foreground;
    if (background) *background = h.background;
}

// Where each SheetSwitch lies: the options byte and the shift of its two bits.
struct SwitchPlace {
    // A pointer to member rather than an address, so that one table entry serves the records of
    // all sheets.
    uint8_t SheetRecord::*byte;
    int shift;
};

// Indexed by the which argument of sheet_switch and set_sheet_switch, so the order must follow the
// SheetSwitch numbers. The four switches in options2 fill its eight bits; the upper six bits of
// options1 hold the sheet's grid colour, so neither byte has room for another switch.
constexpr SwitchPlace switch_places[] = {
    {&SheetRecord::options1, 0},  // display grid
    {&SheetRecord::options2, 0},  // print grid
    {&SheetRecord::options2, 2},  // print this sheet
    {&SheetRecord::options2, 4},  // display overlays
    {&SheetRecord::options2, 6},  // print overlays
};
// Taken from the table itself, so the bounds checks on which follow when an entry is added.
constexpr int SWITCH_COUNT = sizeof switch_places / sizeof switch_places[0];

// Sheets are numbered from 1 while the array starts at 0: sheet 1 is sheets[0], and sheet_count is
// the last valid number. The pointer is into the workbook's own array, so writing through it
// changes the workbook.
SheetRecord* sheet_record(int workbook, int sheet) {
    Workbook* book = book_of(workbook);
    if (!book || sheet < 1 || sheet > book->sheet_count) return nullptr;
    return &book->sheets[sheet - 1];
}

// The sheet's switch, or the workbook's option when the switch is 2.
int effective(int workbook, int sheet, int which, int32_t Workbook::*field) {
    // A sheet that does not exist also comes back as SHEET_OPTION_WORKBOOK, so it gets the
    // workbook's option, and a missing workbook ends at load's 0.
    int value = sheet_switch(workbook, sheet, which);
    return value == SHEET_OPTION_WORKBOOK ? load(workbook, field) : value;
}

// The edges count as inside. The corners of the block may come in any order: each dimension is
// swapped on its own in local copies, so rows 10..5 test like 5..10 and the caller's range stays
// as it is.
bool corner_inside(const RangeRef& block, int sheet, int row, int column) {
    int s1 = range_sheet1(block), s2 = range_sheet2(block);
    int r1 = block.row1, r2 = block.row2;
    int c1 = block.col1, c2 = block.col2;
    if (s1 > s2) std::swap(s1, s2);
    if (r1 > r2) std::swap(r1, r2);
    if (c1 > c2) std::swap(c1, c2);
    return sheet >= s1 && sheet <= s2 && row >= r1 && row <= r2 && column >= c1 && column <= c2;
}

}  // namespace

// ---- unchecked options ----

void set_auto_move(int workbook, int direction) { store(workbook, &Workbook::auto_move, direction, true); }
int auto_move(int workbook) { return load(workbook, &Workbook::auto_move); }
void set_grid_display(int workbook, int on) { store(workbook, &Workbook::grid_display, on, true); }
int grid_display(int workbook) { return load(workbook, &Workbook::grid_display); }
void set_grid_color(int workbook, int color) { store(workbook, &Workbook::grid_color, color, true); }
int grid_color(int workbook) { return load(workbook, &Workbook::grid_color); }
// Stored without setting the modified flag, as are the print_sheets, display_overlays and
// print_overlays options below; the grid display and colour options above do set it.
void set_print_grid(int workbook, int on) { store(workbook, &Workbook::print_grid, on, false); }
int print_grid(int workbook) { return load(workbook, &Workbook::print_grid); }
void set_print_sheets(int workbook, int on) { store(workbook, &Workbook::print_sheets, on, false); }
void set_display_overlays(int workbook, int on) { store(workbook, &Workbook::display_overlays, on, false); }
int display_overlays(int workbook) { return load(workbook, &Workbook::display_overlays); }
void set_print_overlays(int workbook, int on) { store(workbook, &Workbook::print_overlays, on, false); }
int print_overlays(int workbook) { return load(workbook, &Workbook::print_overlays); }
void set_case_order(int workbook, int order) { store(workbook, &Workbook::case_order, order, true); }
int case_order(int workbook) { return load(workbook, &Workbook::case_order); }
void set_accent_order(int workbook, int order) { store(workbook, &Workbook::accent_order, order, true); }
int accent_order(int workbook) { return load(workbook, &Workbook::accent_order); }
void set_protection_level(int workbook, int level) { store(workbook, &Workbook::protection_level, level, true); }
int protection_level(int workbook) { return load(workbook, &Workbook::protection_level); }
void set_copy_options(int workbook, int mask) { store(workbook, &Workbook::copy_options, mask, true); }
int copy_options(int workbook) { return load(workbook, &Workbook::copy_options); }

// ---- text import ----

int set_import_whitespace_threshold(int workbook, int percent) {
    // The workbook is looked up here as well because store returns nothing: without this test a
    // missing workbook would be reported as stored.
    if (percent < 0 || percent > 100 || !workbook_by_number(workbook)) return 0;
    store(workbook, &Workbook::import_whitespace_threshold, percent, true);
    return 1;
}
int import_whitespace_threshold(int workbook) { return load(workbook, &Workbook::import_whitespace_threshold); }
void set_import_one_word_mode(int workbook, int on) {
    // Any nonzero value is kept as 1, so the getter gives 0 or 1 for what was set here.
    store(workbook, &Workbook::import_one_word_mode, on ? 1 : 0, true);
}
int import_one_word_mode(int workbook) { return load(workbook, &Workbook::import_one_word_mode); }

// ---- checked recalculation options ----

int set_recalc_mode(int workbook, int mode) { return store_checked(workbook, &Workbook::recalc_mode, mode, 0, 1); }
int recalc_mode(int workbook) { return load(workbook, &Workbook::recalc_mode); }
int set_recalc_method(int workbook, int method) {
    return store_checked(workbook, &Workbook::recalc_method, method, 0, 1);
}
int recalc_method(int workbook) { return load(workbook, &Workbook::recalc_method); }
int set_constraint_checking(int workbook, int on) {
    return store_checked(workbook, &Workbook::constraint_checking, on, 0, 1);
}
int constraint_checking(int workbook) { return load(workbook, &Workbook::constraint_checking); }
int set_recalc_extra_flag(int workbook, int on) {
    return store_checked(workbook, &Workbook::recalc_extra_flag, on, 0, 1);
}
int recalc_extra_flag(int workbook) { return load(workbook, &Workbook::recalc_extra_flag); }
int set_iteration_limit(int workbook, int limit) {
    // A limit of 0 is accepted, and so is MAX_ITERATION_LIMIT itself.
    return store_checked(workbook, &Workbook::iteration_limit, limit, 0, MAX_ITERATION_LIMIT);
}
int iteration_limit(int workbook) { return load(workbook, &Workbook::iteration_limit); }

// ---- highlights ----

int set_error_highlight(int workbook, int on, int foreground, int background) {
    return store_highlight(workbook, &Workbook::error_highlight, on, foreground, background);
}
void error_highlight(int workbook, int* on, int* foreground, int* background) {
    load_highlight(workbook, &Workbook::error_highlight, on, foreground, background);
}
int set_negative_highlight(int workbook, int on, int foreground, int background) {
    return store_highlight(workbook, &Workbook::negative_highlight, on, foreground, background);
}
void negative_highlight(int workbook, int* on, int* foreground, int* background) {
    load_highlight(workbook, &Workbook::negative_highlight, on, foreground, background);
}
int set_constraint_highlight(int workbook, int on, int foreground, int background) {
    return store_highlight(workbook, &Workbook::constraint_highlight, on, foreground, background);
}
void constraint_highlight(int workbook, int* on, int* foreground, int* background) {
    load_highlight(workbook, &Workbook::constraint_highlight, on, foreground, background);
}

// ---- blocks ----

void set_graph_auto_styles(int workbook, int line_markers, int line_color, int line_style, int fill_style,
                           int fill_color) {
    // The five styles are stored unchecked and always together; to change one, read the others
    // first with get_graph_auto_styles and pass them back.
    Workbook* book = book_of(workbook);
    if (!book) return;
    book->graph_auto_styles[AUTO_LINE_MARKERS] = line_markers;
    book->graph_auto_styles[AUTO_LINE_COLOR] = line_color;
    book->graph_auto_styles[AUTO_LINE_STYLE] = line_style;
    book->graph_auto_styles[AUTO_FILL_STYLE] = fill_style;
    book->graph_auto_styles[AUTO_FILL_COLOR] = fill_color;
    book->modified = 1;
}

void get_graph_auto_styles(int workbook, int* line_markers, int* line_color, int* line_style, int* fill_style,
                           int* fill_color) {
    const Workbook* book = book_of(workbook);
    int styles[GRAPH_AUTO_STYLE_COUNT] = {};
    // Copies as many bytes as the local array has, so the workbook's field must hold at least
    // GRAPH_AUTO_STYLE_COUNT ints. Without a workbook the zeros remain and are handed out.
    if (book) memcpy(styles, book->graph_auto_styles, sizeof styles);
    if (line_markers) *line_markers = styles[AUTO_LINE_MARKERS];
    if (line_color) *line_color = styles[AUTO_LINE_COLOR];
    if (line_style) *line_style = styles[AUTO_LINE_STYLE];
    if (fill_style) *fill_style = styles[AUTO_FILL_STYLE];
    if (fill_color) *fill_color = styles[AUTO_FILL_COLOR];
}

void set_page_setup(int workbook, const PageSettings* settings) {
    Workbook* book = book_of(workbook);
    if (!book || !settings) return;
    // The whole record is replaced, so a caller that changes one field must start from the record
    // get_page_setup gives.
    book->page_settings = *settings;
    book->modified = 1;
}

void get_page_setup(int workbook, PageSettings* settings) {
    const Workbook* book = book_of(workbook);
    // Without a workbook the caller's record is left untouched, not zeroed as the plain getters
    // would give, so it should hold sensible values before the call.
    if (book && settings) *settings = book->page_settings;
}

void set_print_setup(int workbook, const PrinterSettings* settings) {
    Workbook* book = book_of(workbook);
    if (!book || !settings) return;
    // This replaces the print area text too, which is part of the record and which
    // shift_print_range rewrites in place.
    book->printer_settings = *settings;
    book->modified = 1;
}

void get_print_setup(int workbook, PrinterSettings* settings) {
    const Workbook* book = book_of(workbook);
    if (book && settings) *settings = book->printer_settings;
}

// ---- per-sheet switches ----

int sheet_switch(int workbook, int sheet, int which) {
    const SheetRecord* record = sheet_record(workbook, sheet);
    // An unknown sheet or switch reads as "follow the workbook", which lets effective fall back
    // without a separate error case.
    if (!record || which < 0 || which >= SWITCH_COUNT) return SHEET_OPTION_WORKBOOK;
    const SwitchPlace& place = switch_places[which];
    // With options2 at 0x24 (binary 00 10 01 00) the shift 2 gives 1 for printing the sheet, the
    // shift 4 gives 2 for displaying overlays, which then follows the workbook, and the shifts 0
    // and 6 give 0.
    return (record->*place.byte >> place.shift) & 3;
}

int set_sheet_switch(int workbook, int sheet, int which, int value) {
    SheetRecord* record = sheet_record(workbook, sheet);
    // Two bits could hold a 3, but values above SHEET_OPTION_WORKBOOK are refused here.
    if (!record || which < 0 || which >= SWITCH_COUNT || value < 0 || value > SHEET_OPTION_WORKBOOK) return 0;
    const SwitchPlace& place = switch_places[which];
    uint8_t& byte = record->*place.byte;
    // Clears the switch's two bits, then puts the value in, leaving its neighbours in the byte
    // alone. Setting the shift 4 of 0x24 to 1 gives 0x04 after the mask and 0x14 in the end.
    byte = static_cast<uint8_t>((byte & ~(3 << place.shift)) | (value << place.shift));
    // The lookup cannot give null here, since sheet_record has already found the workbook.
    book_of(workbook)->modified = 1;
    return 1;
}

int set_sheet_grid_color(int workbook, int sheet, int color) {
    SheetRecord* record = sheet_record(workbook, sheet);
    if (!record || color < 0 || color > MAX_OPTION_COLOR) return 0;
    // The low two bits are the display grid switch and must survive; the colour takes the six
    // above. Colour 5 on a byte of 0x01 gives 0x15. MAX_OPTION_COLOR must not exceed 63, or the
    // cast would cut the colour.
    record->options1 = static_cast<uint8_t>((record->options1 & 0x03) | (color << 2));
    book_of(workbook)->modified = 1;
    return 1;
}

int sheet_grid_display(int workbook, int sheet) {
    return effective(workbook, sheet, SHEET_DISPLAY_GRID, &Workbook::grid_display);
}

int sheet_grid_color(int workbook, int sheet) {
    const SheetRecord* record = sheet_record(workbook, sheet);
    // Colour 0 in the record means the sheet has no colour of its own, so setting 0 with
    // set_sheet_grid_color puts the sheet back on the workbook's colour.
    int color = record ? record->options1 >> 2 : 0;
    return color ? color : grid_color(workbook);
}

int sheet_print_grid(int workbook, int sheet) {
    return effective(workbook, sheet, SHEET_PRINT_GRID, &Workbook::print_grid);
}

int sheet_printed(int workbook, int sheet) { return effective(workbook, sheet, SHEET_PRINT, &Workbook::print_sheets); }

int sheet_overlays_displayed(int workbook, int sheet) {
    return effective(workbook, sheet, SHEET_DISPLAY_OVERLAYS, &Workbook::display_overlays);
}

int sheet_overlays_printed(int workbook, int sheet) {
    return effective(workbook, sheet, SHEET_PRINT_OVERLAYS, &Workbook::print_overlays);
}

// ---- the print range after a block move ----

void shift_print_range(int workbook, RangeRef moved, int sheet_offset, int row_offset, int column_offset) {
    // Reads the print area text as a range, shifts those of its two corners that lie in the moved
    // block, and writes the range back as text. Until the final copy, every early return leaves
    // the stored text and the modified flag as they were.
    Workbook* book = book_of(workbook);
    if (!book) return;
    char* area = book->printer_settings.print_area;
    constexpr size_t AREA_SIZE = sizeof book->printer_settings.print_area;
    // The field comes from files too: read it as a terminated copy.
    char old_text[AREA_SIZE + 1];
    // The field may be full with no terminator, so the length is bounded by its size and the copy
    // has one byte more for the terminator.
    size_t old_length = strnlen(area, AREA_SIZE);
    memcpy(old_text, area, old_length);
    old_text[old_length] = '\0';
    // A text that names no sheet is taken to mean the first sheet of the moved block.
    const int current_sheet = range_sheet1(moved);
    RangeRef r{};
    if (!parse_range(workbook, old_text, current_sheet, &r)) return;
    // A text that names the sheets of both corners reads the same from any
    // sheet shown when printing: it is written naming them again, or it
    // would print the sheet shown instead of the one it named.
    RangeRef named{};
    // 0 is no sheet number, since sheets count from 1; it is passed to range_text below in place
    // of the current sheet.
    const int written_from = parse_range_naming_sheets(workbook, old_text, &named) ? 0 : current_sheet;

    bool moved_corner = false;
    // The corners are tested separately, so a move that takes only one of them stretches or
    // shrinks the range. For A1:B10, moving A5:C10 down by 3 leaves A1 alone and takes B10 to B13.
    if (corner_inside(moved, range_sheet1(r), r.row1, r.col1)) {
        // Only the sheet number's bits change; the other bits of the word are kept as parsed.
        r.sheet1 = static_cast<uint16_t>((r.sheet1 & ~RANGE_SHEET_MASK) |
                                         ((range_sheet1(r) + sheet_offset) & RANGE_SHEET_MASK));
        r.row1 += row_offset;
        // The column is a 16-bit unsigned value, so a negative result wraps to a large one: 2
        // moved by -5 becomes 65533. The range has to pass normalize_range before it is written.
        r.col1 = static_cast<uint16_t>(r.col1 + column_offset);
        moved_corner = true;
    }
    if (corner_inside(moved, range_sheet2(r), r.row2, r.col2)) {
        r.sheet2 = static_cast<uint16_t>((r.sheet2 & ~RANGE_SHEET_MASK) |
                                         ((range_sheet2(r) + sheet_offset) & RANGE_SHEET_MASK));
        r.row2 += row_offset;
        r.col2 = static_cast<uint16_t>(r.col2 + column_offset);
        moved_corner = true;
    }
    // A block that crosses only the middle of the print range, touching neither corner, does not
    // change it.
    if (!moved_corner) return;
    // A corner pushed off the sheet gives an invalid range, and a long sheet
    // name a text too long for the field: the old text stays then.
    if (!normalize_range(&r)) return;
    const char* text = range_text(workbook, r, written_from);
    if (!text) return;
    size_t length = strlen(text);
    // The terminator needs a byte as well, so the longest text that fits has AREA_SIZE - 1
    // characters.
    if (length >= AREA_SIZE) return;
    memcpy(area, text, length + 1);
    book->modified = 1;
}

namespace {

// A size in hundredths of a unit of the given pixels: the number of pixels
// the settings' hundredths make plus the padding, converted back, rounded as
// the window rounds.
int padded_size(int hundredths, int unit_pixels, int padding) {
    // The integer division drops part of a pixel before the padding is added: 850 hundredths of 9
    // pixels make 76, not 76.5.
    const int pixels = unit_pixels * hundredths / 100 + padding;
    // For 1000 hundredths of 9 pixels with padding 4, 94 pixels give 1044.4 and so 1044; for 100
    // of 18 with padding 7, 25 pixels give 138.9 and so 139. Adding 0.5 and truncating rounds
    // properly only for sizes of 0 or more, and unit_pixels must not be 0.
    return static_cast<int>(pixels * 100.0 / unit_pixels + 0.5);
}

// Fixed sizes stand in for the default font's "0" width and line height, so the sizes computed
// from the settings are the same with or without a window.
constexpr int NOMINAL_ZERO_WIDTH = 9;
constexpr int NOMINAL_LINE_HEIGHT = 18;
constexpr int COLUMN_PADDING_PIXELS = 4;
constexpr int ROW_PADDING_PIXELS = 7;

}  // namespace

// Overwrites the workbook's options and default attributes with those of the settings record,
// mostly through the public setters so that their checks apply. Options set earlier on the
// workbook are lost, so file or user values must be applied after this call.
void apply_settings_defaults(int w) {
    Workbook* book = book_of(w);
    if (!book) return;
    const Settings* s = settings_record();
    set_grid_display(w, s->gridEnabled);
    set_grid_color(w, s->gridColorIndex);
    set_print_grid(w, s->printGrid);
    set_display_overlays(w, s->displayOverlays);
    set_print_overlays(w, s->printOverlays);
    set_print_sheets(w, s->printSheets);
    set_auto_move(w, s->autoMove);
    set_default_font_family(w, s->cellFontFamily);
    set_default_font_size(w, s->cellFontSize);
    set_default_font_style(w, s->cellFontStyle);
    set_default_justification(w, s->defaultJustification);
    set_default_wrap(w, s->defaultWrap);
    set_default_underline(w, s->defaultUnderline);
    set_copy_options(w, s->copyOptions);
    set_case_order(w, s->caseOrder);
    set_accent_order(w, s->accentOrder);
    // Comes after the case and accent orders are stored, so that a table built from them sees the
    // new values.
    build_workbook_collation_table(w);
    book->import_whitespace_threshold = s->whiteSpaceThreshold;
    book->import_one_word_mode = s->oneWordPerColumn;
    set_default_colors(w, s->cellForegroundIndex, s->cellBackgroundIndex);
    set_default_strikethrough(w, s->defaultStrikethru);
    set_default_orientation(w, s->defaultOrientation);
    set_default_pattern(w, s->defaultPatternColorIndex, s->defaultPatternIndex);
    set_default_top_border(w, s->defaultTopBorderColorIndex, s->defaultTopBorderIndex);
    set_default_left_border(w, s->defaultLeftBorderColorIndex, s->defaultLeftBorderIndex);
    set_default_right_border(w, s->defaultRightBorderColorIndex, s->defaultRightBorderIndex);
    set_default_bottom_border(w, s->defaultBottomBorderColorIndex, s->defaultBottomBorderIndex);
    set_default_vertical_justification(w, s->defaultVerticalJustification);
    set_default_shadow(w, s->defaultShadow);
    init_locale_record(&book->number_locale);
    set_default_format(w, s->defaultFormat, s->defaultPlaces);
    set_unprotected_colors(w, s->protectForegroundIndex, s->protectBackgroundIndex);
    set_protection_level(w, s->protectionEnabled);
    set_default_protection(w, s->defaultProtection);
    // The results of the checked setters are ignored here and below: a settings value out of range
    // is skipped and the workbook keeps what it had for that option.
    set_error_highlight(w, s->errorHighlight, s->errorForegroundIndex, s->errorBackgroundIndex);
    set_negative_highlight(w, s->negativeHighlight, s->negativeForegroundIndex, s->negativeBackgroundIndex);
    set_constraint_highlight(w, s->constraintHighlight, s->constraintForegroundIndex, s->constraintBackgroundIndex);
    set_print_setup(w, &s->printerSettings);
    set_page_setup(w, &s->pageSettings);
    set_graph_auto_styles(w, s->autoLineMarkers, s->autoLineColor, s->autoLineStyle, s->autoFillStyle,
                          s->autoFillColor);
    set_recalc_mode(w, s->recalcMode);
    set_recalc_method(w, s->recalcMethod);
    set_constraint_checking(w, s->constraintsEnabled);
    // No settings value is read for this flag; it is put to 0.
    set_recalc_extra_flag(w, 0);
    set_iteration_limit(w, s->iterationLimit);
    // The settings give the size of the content alone; the padding is added here, so the stored
    // default is larger than the settings value.
    set_default_column_width(w, padded_size(s->columnWidth, NOMINAL_ZERO_WIDTH, COLUMN_PADDING_PIXELS));
    set_default_row_height(w, padded_size(s->rowHeight, NOMINAL_LINE_HEIGHT, ROW_PADDING_PIXELS));
    // The workbook counts as changed after this call whatever the setters did; a caller that wants
    // a fresh workbook to start unmodified must clear the flag afterwards.
    book->modified = 1;
}
