// Page and printer setup blocks kept whole in every workbook; the lengths a
// page can have and the texts of lengths in the page units.
#pragma once
#include <cstddef>
#include <cstdint>

struct PageSettings {
    int32_t size_code;        // 0..16
    int32_t orientation;      // 0 portrait, 1 landscape
    int32_t custom_width;     // points, used for size code 16
    int32_t custom_height;
    int32_t top_margin;
    int32_t bottom_margin;
    int32_t left_margin;
    int32_t right_margin;
    double scale;             // percent
    int32_t shrink_mode;      // 0 off, 2 horizontal, 3 vertical, 4 both
    int32_t center_mode;      // 0 off, 2 horizontal, 3 vertical, 4 both
    char header_line[512];
    char footer_line[512];
    int32_t header_switch;
    int32_t footer_switch;
    int32_t column_titles_set;
    int32_t row_titles_set;
    char row_titles[20];      // columns repeated at the left of every page
    char column_titles[20];   // rows repeated at the top of every page
    int32_t headings_switch;
    int32_t graph_expand;
    int32_t units;            // 0 points, 1 inches, 2 centimetres
};

struct PrinterSettings {
    int32_t destination;      // 0 printer, 1 file, 2 both
    int32_t output_type;      // 0 PostScript, 1 text
    int32_t cpi_choice;       // 0 10 CPI, 1 12 CPI, 2 16.5 CPI
    int32_t lpi_choice;       // 0 6 LPI, 1 8 LPI, 2 12 LPI
    int32_t single_sheet;     // 0 all sheets
    char printer_name[512];
    char print_command[512];  // %s stands for the file
    char output_path[512];    // empty: a temporary file
    char second_output_path[512];
    char print_area[128];     // reference or range name, empty for none
    int32_t page_size_setup_disabled;
};

// Portrait height and width in points of the page size code.
void page_size_points(const PageSettings* settings, int* height, int* width);

// The longest length of a page, in points (200 inches): a custom page size
// or a margin beyond it is refused where it is typed, before it becomes the
// block's int.
constexpr int MAX_PAGE_POINTS = 14400;

// The fields of the block that hold lengths, named as the page options
// dialog labels them.
enum PageField : int {
    PAGE_FIELD_NONE = 0,
    PAGE_FIELD_HEIGHT,
    PAGE_FIELD_WIDTH,
    PAGE_FIELD_TOP_MARGIN,
    PAGE_FIELD_BOTTOM_MARGIN,
    PAGE_FIELD_LEFT_MARGIN,
    PAGE_FIELD_RIGHT_MARGIN,
};
// "Page Height", "Page Width", "Top Margin", "Bottom Margin", "Left Margin",
// "Right Margin" ("" for none).
const char* page_field_name(PageField field);

// A length of the field, in points, that the block cannot hold: not
// finite, a page size not above 0, a margin below 0, either beyond
// MAX_PAGE_POINTS. The field's name, the length as shown and the range it
// must lie in (in the unit) go into detail. False when it fits.
bool page_length_refused(PageField field, double points, const char* shown, int unit, char* detail, size_t size);

// What makes the block's page one that nothing can be printed on: a custom
// size (code 16) outside 1..MAX_PAGE_POINTS, a margin outside
// 0..MAX_PAGE_POINTS, or two opposite margins that leave no room between
// them on the page as it is turned. The first such field, its name and the
// reason written into detail (in the block's units); PAGE_FIELD_NONE when
// the page holds a printable area.
PageField page_settings_fault(const PageSettings* settings, char* detail, size_t size);

// Length units of the page settings: 0 points, 1 inches (72 points),
// 2 centimetres (28.35 points), 3 percent (taken as typed).
// The length, given in points, written in the unit: "%.3g" of the length in
// single precision and the unit's two letters (PT, IN, CM, "% ").
void format_length_in_unit(char* out, size_t size, float points, int unit);
// The length in points a text gives: a number and an optional unit word
// (", in, cm, %, pt; any other word and none take the default unit, inches
// and centimetres converted, any other unit as typed). False for a text
// that does not start with a number or whose number is not finite.
bool length_text_points(const char* text, int default_unit, double* points);
