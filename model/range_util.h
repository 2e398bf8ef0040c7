// Range references: the 16-byte record every part of the system uses to name
// a cell or a block of cells over one or more sheets, its validity rules and
// normal form, the set operations on it, the process-wide free list of range
// records that compiled formulas use, and the text form in which references
// are typed, shown and stored (column letters, sheet parts, "$" marks and
// two corners joined by "..").
#pragma once
#include <cstddef>
#include <cstdint>

struct Workbook;

struct RangeRef {
    int32_t row1;     // first row, 1..16383
    int32_t row2;     // last row, 1..16383
    uint16_t col1;    // first column, 0..1023
    uint16_t col2;    // last column, 0..1023
    uint16_t sheet1;  // bits 0-11 sheet; 0x1000 row abs, 0x2000 column abs, 0x4000 sheet abs, 0x8000 single cell
    uint16_t sheet2;  // bits 0-11 sheet; 0x1000, 0x2000, 0x4000 absolute marks of corner 2
};
static_assert(sizeof(RangeRef) == 16, "RangeRef is a 16-byte record");

constexpr uint16_t RANGE_SHEET_MASK = 0x0fff;
constexpr uint16_t RANGE_ROW_ABS = 0x1000;
constexpr uint16_t RANGE_COL_ABS = 0x2000;
constexpr uint16_t RANGE_SHEET_ABS = 0x4000;
constexpr uint16_t RANGE_SINGLE_CELL = 0x8000;
constexpr uint16_t RANGE_ABS_MARKS = RANGE_ROW_ABS | RANGE_COL_ABS | RANGE_SHEET_ABS;

// Fixed limits of a workbook.
constexpr int MAX_SHEETS = 3;
constexpr int MAX_ROWS = 16383;
constexpr int MAX_COLUMNS = 1024;  // columns 0..1023

// Flag bits of make_range and make_cell_range.
enum RangeMakeFlag : int {
    MAKE_SINGLE_CELL = 1,
    MAKE_COL1_ABS = 2,
    MAKE_ROW1_ABS = 4,
    MAKE_COL2_ABS = 8,
    MAKE_ROW2_ABS = 16,
    MAKE_SHEET1_ABS = 32,
    MAKE_SHEET2_ABS = 64,
};

inline int range_sheet1(const RangeRef& r) { return r.sheet1 & RANGE_SHEET_MASK; }
inline int range_sheet2(const RangeRef& r) { return r.sheet2 & RANGE_SHEET_MASK; }
inline bool range_is_single_cell(const RangeRef& r) { return r.sheet1 & RANGE_SINGLE_CELL; }

// ---- the four-word form ----
// A range also travels as four words: first row, last row, the columns word
// (first column in the low 16 bits, last in the high 16 bits) and the sheets
// word (corner 1's sheet word in the low half, corner 2's in the high half;
// the sheets are bits 0-11 of each half, the marks ride along above them).

inline uint32_t range_columns_word(const RangeRef& r) {
    return static_cast<uint32_t>(r.col1) | (static_cast<uint32_t>(r.col2) << 16);
}
inline uint32_t range_sheets_word(const RangeRef& r) {
    return static_cast<uint32_t>(r.sheet1) | (static_cast<uint32_t>(r.sheet2) << 16);
}
inline RangeRef range_from_words(int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    RangeRef r;
    r.row1 = row1;
    r.row2 = row2;
    r.col1 = static_cast<uint16_t>(columns & 0xffff);
    r.col2 = static_cast<uint16_t>(columns >> 16);
    r.sheet1 = static_cast<uint16_t>(sheets & 0xffff);
    r.sheet2 = static_cast<uint16_t>(sheets >> 16);
    return r;
}
// The pieces of the two packed words.
inline int words_first_column(uint32_t columns) { return static_cast<int>(columns & 0xffff); }
inline int words_last_column(uint32_t columns) { return static_cast<int>(columns >> 16); }
inline int words_first_sheet(uint32_t sheets) { return static_cast<int>(sheets & RANGE_SHEET_MASK); }
inline int words_last_sheet(uint32_t sheets) { return static_cast<int>((sheets >> 16) & RANGE_SHEET_MASK); }
// make_columns_word and make_sheets_word (model/scan.h) build the two packed
// words from plain numbers.

// ---- building and checking ranges ----

// Builds a range from two corners. With MAKE_SINGLE_CELL it is
// make_cell_range of corner 1. Otherwise a sheet, row or column outside its
// limit (1..3, 1..16383, 0..1023) makes the range invalid (sheets and rows are
// stored as 0, columns as 1024), the absolute marks come from the MAKE_*_ABS
// flags, and the range is normalized.
void make_range(RangeRef* out, int sheet1, int row1, int column1, int sheet2, int row2, int column2, int flags);
// The single cell (sheet, row, column): both corners equal, the single-cell
// mark set, the marks MAKE_COL1_ABS, MAKE_ROW1_ABS and MAKE_SHEET1_ABS on both
// corners; out-of-limit values as in make_range.
void make_cell_range(RangeRef* out, int sheet, int row, int column, int flags);
// 1 when corner 1 (and, unless the range is a single cell, corner 2) lies
// within sheets 1..3, rows 1..16383 and columns 0..1023.
int range_is_valid(RangeRef r);
// Puts a valid range in normal form and returns 1: a single cell gets corner
// 2 equal to corner 1 with its marks; otherwise sheets, rows and columns are
// each put in ascending order, their absolute marks travelling with them.
// Returns 0 and leaves an invalid range untouched.
int normalize_range(RangeRef* r);
// Clears every absolute mark and the single-cell mark, then normalizes.
int make_range_relative(RangeRef* r);
// 1 when both ranges cover the same corners (marks ignored).
int ranges_equal(RangeRef a, RangeRef b);
// 1 when two ranges in normal form share at least one cell.
int ranges_intersect(RangeRef a, RangeRef b);
// The common part of two ranges in normal form into out (its mark bits are
// kept); 0 when they are disjoint.
int intersect_ranges(RangeRef a, RangeRef b, RangeRef* out);

// Range records of compiled formulas: one process-wide free list shared by
// all workbooks, grown 100 records at a time and never given back to the
// allocator. A record comes zeroed.
RangeRef* new_range_block();
void free_range_block(RangeRef* record);

// ---- text of ranges ----
// column_letters, cell_address_text and range_text return buffers that the
// next call of the same operation overwrites; callers copy what they keep.
// range_text's buffer grows with the text, so no sheet name is too long.

// The letters of a column 0..1023 in the current alphabet (lower case when
// the setting displayLowerCase is on), or null for any other column.
const char* column_letters(int column);
// The column letters followed by the row in decimal, or null for a column
// outside 0..1023.
const char* cell_address_text(int row, int column);
// Writes the sheet part of a sheet with its "!" into out (out_size bytes
// including the terminator) and returns 1. Returns 0 with an empty buffer
// when the sheet cannot be written (no such sheet, unknown naming mode, a
// sheet without a name) or the text does not fit.
int sheet_prefix_text(int workbook, int sheet, char* out, size_t out_size);
// The size (with the terminator) that sheet_prefix_text needs for the sheet,
// or 0 when the sheet cannot be written.
size_t sheet_prefix_size(int workbook, int sheet);
// The canonical text of a range seen from the current sheet, or null when the
// range is invalid or a sheet part cannot be written.
const char* range_text(int workbook, RangeRef r, int current_sheet);
// Rewrites the range text held in buffer (buffer_size bytes) as its canonical
// text; null, with the buffer unchanged, when it does not parse or the
// canonical text does not fit.
char* normalize_range_text(int workbook, char* buffer, size_t buffer_size, int current_sheet);

// The column (0-based) of the letters at the start of text, or -1 when there
// are none, they give a column above highest_column, or a letter follows them
// that the count could not take.
int parse_column_letters(const char* text, int highest_column);
int column_from_letters(const char* text);
// Reads an optional "$", column letters, an optional "$" and a row 1..16383;
// what follows the row is not looked at. 1 with row and column set, else 0.
int parse_cell_address(const char* text, int* row, int* column);

// Maps a sheet name to its 1-based number, 0 for none.
using SheetLookup = int (*)(Workbook* book, const char* name);
// The first sheet whose name equals name ignoring case (nameless sheets are
// skipped), or 0.
int sheet_number_by_name(Workbook* book, const char* name);
// Reads an optional sheet part ("$", a plain, double-quoted or single-quoted
// name, then "!" or a single "."; blanks around it) at *cursor. Returns 1
// when there is none (cursor unchanged) or it was accepted (sheet_word holds
// the sheet and RANGE_SHEET_ABS when it was marked, and the cursor has moved
// past the separator and the blanks after it); 0 when a sheet part was found
// but names no sheet. Naming mode 0 reads the name's leading letters as
// sheet letters (1..highest_sheet); modes 1 and 2 ask lookup.
int parse_sheet_prefix(SheetLookup lookup, Workbook* book, const char** cursor, uint16_t* sheet_word,
                       int naming_mode, int highest_sheet);
// The sheet that a sheet part (letters, plain name or quoted name, an
// optional "!" after it) denotes in the workbook's naming mode, or -1.
int sheet_number_of_text(int workbook, const char* text);
// Reads a whole range text; 1 with the normalized range in out, else 0.
int parse_range_text(SheetLookup lookup, Workbook* book, const char* text, int current_sheet, RangeRef* out,
                     int naming_mode, int highest_sheet, int highest_row, int highest_column);
// parse_range_text with the workbook's naming mode (0 without a workbook)
// and the limits 3 sheets, 16383 rows, 1023 columns.
int parse_range(int workbook, const char* text, int current_sheet, RangeRef* out);
// 1 when the text reads as a range each of whose corners names its sheet,
// so that it reads the same whatever sheet is current (the range, marks
// included, in out); 0 for a text that does not parse or reads a sheet
// relative to the current one.
int parse_range_naming_sheets(int workbook, const char* text, RangeRef* out);
// 0 bad, 1 good, 2 good after lowering a sheet above 3, a row above 16383 or
// a column above 1023 to that limit (read with the limits 4095 sheets,
// 9999999 rows and 4095 columns).
int parse_range_clamped(int workbook, const char* text, int current_sheet, RangeRef* out);
// 1 when text is a range (parse_range) or exactly the name of a named range
// of the workbook (whose range is copied to out), else 0.
int parse_range_or_name(int workbook, const char* text, int current_sheet, RangeRef* out);
// The distance of c from the first letter of the current lower-case
// alphabet, else of the upper-case alphabet, when it lies within that
// alphabet's first and last letter; else -1.
int letter_value(int c);
// Reads the setting displayLowerCase again (it is otherwise taken on the
// first use of the letters and kept).
void reload_display_lower_case();
