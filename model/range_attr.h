// Range attributes and workbook default attributes. Formatting a range sets
// an attribute on the positions themselves: each workbook keeps, per
// attribute, a list of boxes with a value (newer boxes win where they overlap
// older ones, equal neighbours merge), and writes the value into the cells
// that exist. Where neither a cell nor a range sets an attribute the
// workbook default applies.
#pragma once
#include <cstdint>

#include "model/cell_text.h"
#include "model/range_util.h"

constexpr int RANGE_ATTRIBUTE_LISTS = 19;
constexpr int DEFAULT_ATTRIBUTE_COUNT = 27;
constexpr int RANGE_PAYLOAD_SIZE = 32;

// The lists of a workbook, in this order.
enum RangeAttributeListIndex {
    RANGE_FONT_FAMILY = 0,
    RANGE_FONT_SIZE,
    RANGE_FONT_STYLE,
    RANGE_COLORS,           // 16-bit foreground, 16-bit background
    RANGE_FORMAT,           // byte: bits 0-5 format; 16-bit word: bits 6-9 places
    RANGE_JUSTIFICATION,
    RANGE_PROTECTION,
    RANGE_WRAP,
    RANGE_UNDERLINE,
    RANGE_CUSTOM_CURRENCY,  // 2 zero bytes, then a 28-byte NumberLocale
    RANGE_PATTERN,          // 16-bit pattern colour, 16-bit pattern
    RANGE_VERTICAL_JUSTIFICATION,
    RANGE_STRIKETHROUGH,
    RANGE_ORIENTATION,
    RANGE_TOP_BORDER,       // 16-bit style, 16-bit colour
    RANGE_LEFT_BORDER,
    RANGE_RIGHT_BORDER,
    RANGE_BOTTOM_BORDER,
    RANGE_SHADOW,
};

// The workbook default attributes, in this order.
enum DefaultAttributeIndex {
    DEFAULT_FONT_FAMILY = 0,
    DEFAULT_FONT_SIZE,
    DEFAULT_FONT_STYLE,
    DEFAULT_FOREGROUND,
    DEFAULT_BACKGROUND,
    DEFAULT_FORMAT,
    DEFAULT_PLACES,
    DEFAULT_WRAP,
    DEFAULT_UNDERLINE,
    DEFAULT_JUSTIFICATION,
    DEFAULT_PROTECTION,
    DEFAULT_STRIKETHROUGH,
    DEFAULT_ORIENTATION,
    DEFAULT_PATTERN_COLOR,
    DEFAULT_PATTERN,
    DEFAULT_TOP_BORDER_COLOR,
    DEFAULT_LEFT_BORDER_COLOR,
    DEFAULT_RIGHT_BORDER_COLOR,
    DEFAULT_BOTTOM_BORDER_COLOR,
    DEFAULT_TOP_BORDER_STYLE,
    DEFAULT_LEFT_BORDER_STYLE,
    DEFAULT_RIGHT_BORDER_STYLE,
    DEFAULT_BOTTOM_BORDER_STYLE,
    DEFAULT_VERTICAL_JUSTIFICATION,
    DEFAULT_SHADOW,
    DEFAULT_UNPROTECTED_FOREGROUND,
    DEFAULT_UNPROTECTED_BACKGROUND,
};

// One attribute value over one box of sheets, rows and columns (absolute
// flags always clear). Payload bytes the list does not use are zero.
struct RangeAttributes {
    RangeAttributes* next;
    RangeRef range;
    uint8_t payload[RANGE_PAYLOAD_SIZE];
};

// Head and tail of one list. No two records of a list overlap.
struct RangeAttributeList {
    RangeAttributes* head;
    RangeAttributes* tail;
};

// ---- range setters ----
// All take (workbook, first row, last row, columns word, sheets word,
// value(s), load flag); the columns word holds the first column in its low
// and the last in its high 16 bits, the sheets word the first sheet in bits
// 0-11 of its low half and the last in bits 0-11 of its high half. Values
// out of range, and boxes outside the grid, are refused: nothing changes.
// With the load flag the box is only added where the list does not cover it
// yet, and the cells are left alone.

void set_range_font_family(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int family, int load);
void set_range_font_size(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int size, int load);
void set_range_font_style(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int style, int load);
void set_range_colors(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int foreground,
                      int background, int load);
void set_range_justification(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int justification,
                             int load);
void set_range_protection(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int protection,
                          int load);
void set_range_wrap(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int wrap, int load);
void set_range_underline(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int underline, int load);
void set_range_strikethrough(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int strike,
                             int load);
void set_range_vertical_justification(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets,
                                      int justification, int load);
void set_range_orientation(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int orientation,
                           int load);
void set_range_shadow(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int shadow, int load);
void set_range_pattern(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int pattern_color,
                       int pattern, int load);
void set_range_top_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color, int style,
                          int load);
void set_range_left_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color, int style,
                           int load);
void set_range_right_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color, int style,
                            int load);
void set_range_bottom_border(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int color,
                             int style, int load);
void set_range_format(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, int format, int places,
                      int load);
// Records the currency over the box and gives every cell of it the currency
// and the format code (not range-checked). Does not mark the workbook modified.
void set_range_custom_currency(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets,
                               const NumberLocale* currency, int format, int load);

// ---- lists ----

// Inserts the record (taking ownership): it wins where it overlaps older
// records, and records of equal payload merge.
void insert_range_attributes(RangeAttributeList* list, RangeAttributes* record);
// Adds the record (taking ownership) only where the list does not cover it yet.
void add_uncovered_range_attributes(RangeAttributeList* list, RangeAttributes* record);
RangeAttributes* find_range_attributes(const RangeAttributeList* list, int sheet, int row, int column);
void free_attribute_list(RangeAttributeList* list);
// Frees the lists named by the AttributeMask bits (format also frees the
// custom-currency list); -1 frees all. Marks the workbook modified.
void clear_range_attributes(int workbook, int mask);

// ---- what the ranges set at a position (0 where no range does) ----

void range_font_family_at(int workbook, int sheet, int row, int column, int* family);
void range_font_size_at(int workbook, int sheet, int row, int column, int* size);
void range_font_style_at(int workbook, int sheet, int row, int column, int* style);
void range_colors_at(int workbook, int sheet, int row, int column, int* foreground, int* background);
void range_justification_at(int workbook, int sheet, int row, int column, int* justification);
void range_protection_at(int workbook, int sheet, int row, int column, int* protection);
void range_wrap_at(int workbook, int sheet, int row, int column, int* wrap);
void range_underline_at(int workbook, int sheet, int row, int column, int* underline);
void range_pattern_at(int workbook, int sheet, int row, int column, int* pattern, int* pattern_color);
void range_vertical_justification_at(int workbook, int sheet, int row, int column, int* justification);
void range_strikethrough_at(int workbook, int sheet, int row, int column, int* strike);
void range_orientation_at(int workbook, int sheet, int row, int column, int* orientation);
void range_shadow_at(int workbook, int sheet, int row, int column, int* shadow);
void range_top_border_at(int workbook, int sheet, int row, int column, int* style, int* color);
void range_left_border_at(int workbook, int sheet, int row, int column, int* style, int* color);
void range_right_border_at(int workbook, int sheet, int row, int column, int* style, int* color);
void range_bottom_border_at(int workbook, int sheet, int row, int column, int* style, int* color);
// Format and places from the format list; when a custom-currency record
// covers the position its currency is copied out (currency may be null) and
// a format of 20 is reported as 21. Returns 1 when a currency record covers
// the position.
int range_format_at(int workbook, int sheet, int row, int column, int* format, int* places, NumberLocale* currency);

// ---- shifting and moving ----

// Rows inserted (count > 0) before first_row, or deleted (count < 0) from
// first_row, on one sheet.
void shift_row_attributes(int workbook, int sheet, int first_row, int count);
void shift_column_attributes(int workbook, int sheet, int first_column, int count);
void shift_sheet_attributes(int workbook, int first_sheet, int count);
// The records lying wholly inside the moved block go with it; they win over
// what the lists hold at the destination.
void move_range_attributes(int workbook, RangeRef moved, int sheet_offset, int row_offset, int column_offset);

// The rows first_row..last_row of one sheet put in a new order: within the
// columns given, what the records set over row first_row + i moves to row
// target_rows[i] (the targets are those same rows, each once); the parts
// of the records outside the rows and columns stay. Marks the workbook
// modified.
void permute_row_attributes(int workbook, int sheet, int first_row, int last_row, int first_column,
                            int last_column, const int32_t* target_rows);

// ---- workbook defaults ----
// Setters refuse values out of range silently and mark the workbook modified
// when they store.

void set_default_font_family(int workbook, int family);
void default_font_family(int workbook, int* family);
void set_default_font_size(int workbook, int size);
void default_font_size(int workbook, int* size);
void set_default_font_style(int workbook, int style);
void default_font_style(int workbook, int* style);
void set_default_colors(int workbook, int foreground, int background);
void default_colors(int workbook, int* foreground, int* background);
void set_unprotected_colors(int workbook, int foreground, int background);
void unprotected_colors(int workbook, int* foreground, int* background);
void set_default_justification(int workbook, int justification);
void default_justification(int workbook, int* justification);
void set_default_protection(int workbook, int protection);
int default_protection(int workbook, int* protection);
void set_default_wrap(int workbook, int wrap);
void default_wrap(int workbook, int* wrap);
void set_default_underline(int workbook, int underline);
void default_underline(int workbook, int* underline);
void set_default_format(int workbook, int format, int places);
void default_format(int workbook, int* format, int* places);
void set_default_strikethrough(int workbook, int strike);
void default_strikethrough(int workbook, int* strike);
void set_default_orientation(int workbook, int orientation);
void default_orientation(int workbook, int* orientation);
void set_default_vertical_justification(int workbook, int justification);
void default_vertical_justification(int workbook, int* justification);
void set_default_shadow(int workbook, int shadow);
void default_shadow(int workbook, int* shadow);
void set_default_pattern(int workbook, int pattern_color, int pattern);
void default_pattern(int workbook, int* pattern_color, int* pattern);
void set_default_top_border(int workbook, int color, int style);
void default_top_border(int workbook, int* color, int* style);
void set_default_left_border(int workbook, int color, int style);
void default_left_border(int workbook, int* color, int* style);
void set_default_right_border(int workbook, int color, int style);
void default_right_border(int workbook, int* color, int* style);
void set_default_bottom_border(int workbook, int color, int style);
void default_bottom_border(int workbook, int* color, int* style);

// ---- protection ----

// 1 when the protection at the position (a non-alias cell's own, else the
// range's) is at least the level, or is 0 and the default is at least it.
int cell_protection_at_least(int workbook, int sheet, int row, int column, int level);
// 1 as soon as one position of the range passes cell_protection_at_least.
int range_has_protection(int workbook, RangeRef range, int level);
