// Row heights and column widths of a sheet, kept as lists of intervals: only
// the indexes that differ from the workbook defaults (a stored size, a manual
// page break, the hidden flag) have an entry. Sizes are hundredths of the
// display unit: a column width in hundredths of the width of "0" in the
// window's default cell font, a row height in hundredths of its line height.
// Nothing here deals in pixels.
//
// The setters mark the cells they affect for spill-over relayout and never
// repaint; the caller re-lays out the views and runs update_spill_over.
#pragma once
#include <cstdint>

// One run of consecutive indexes with equal attributes.
struct DimensionInterval {
    DimensionInterval* next;   // higher indexes
    DimensionInterval* prev;
    int32_t first;             // rows 1..16383, columns 0..1023
    int32_t last;              // first <= last
    int16_t size;              // hundredths; -1 the workbook default
    uint8_t page_break;        // 1: a manual page break on each index
    uint8_t hidden;            // 1: hidden
    // Inside a hidden block (a maximal run of touching hidden intervals):
    // the block's first interval (null for the first itself) and its last
    // interval (null for the last itself). Null for visible intervals.
    DimensionInterval* block_start;
    DimensionInterval* block_end;
};

struct DimensionList {
    DimensionInterval* head;
    DimensionInterval* tail;
    DimensionInterval* cursor;  // where the next lookup starts; null only when empty
};

// A custom label of a row or column header; the lists are unordered, new
// entries in front.
struct HeaderLabel {
    HeaderLabel* next;
    int32_t index;
    char* text;  // owned
};

// ---- list primitives ----

// The interval holding the index, or null; moves the list's cursor.
DimensionInterval* find_dimension_interval(int index, DimensionList* list);
// Gives one index these attributes, splitting, growing or merging intervals.
void set_dimension(int index, int size, int page_break, int hidden, DimensionList* list);
// The index reverts to the defaults (and becomes visible).
void reset_dimension(int index, DimensionList* list);
// Unlinks and frees one interval; the cursor moves to its successor, or to
// its predecessor when it was the tail.
void unlink_dimension_interval(DimensionList* list, DimensionInterval* interval);
void free_dimension_list(DimensionList* list);
// Hidden-block links: relink_hidden_block restores the links of the blocks
// around one interval; the forward and backward links start at a block's
// first and last interval.
void relink_hidden_block(DimensionInterval* interval);
void link_hidden_block_forward(DimensionInterval* interval);
void link_hidden_block_backward(DimensionInterval* interval);
// With before: the index just before the interval's hidden block; else the
// index just after it.
int hidden_block_edge(const DimensionInterval* interval, int before);

// ---- queries (sheet 1..3) ----

int column_width(int workbook, int sheet, int column);
int row_height(int workbook, int sheet, int row);
// The stored size, -1 for the default.
int stored_column_width(int workbook, int sheet, int column);
int stored_row_height(int workbook, int sheet, int row);
int column_page_break(int workbook, int sheet, int column);
int row_page_break(int workbook, int sheet, int row);
// 0 when the index is visible; 1 when hidden, and then *edge (when given)
// is the index just before (before = 1) or just after (before = 0) its
// hidden block: -1, 0, 1024 or 16384 beyond the axis.
int hidden_column_edge(int workbook, int sheet, int column, int* edge, int before);
int hidden_row_edge(int workbook, int sheet, int row, int* edge, int before);
// 1 when the column is visible; *width gets its width in effect.
int visible_column_width(int workbook, int sheet, int column, int* width);
int default_column_width(int workbook);
int default_row_height(int workbook);

// ---- setters ----

// Return the size now in effect; -1 asks for the default (the entry goes
// when nothing else is stored). Setting a size or page break, or clearing a
// page break, leaves the index visible.
int set_column_width(int workbook, int sheet, int column, int width);
int set_row_height(int workbook, int sheet, int row, int height);
void set_column_page_break(int workbook, int sheet, int column);
void set_row_page_break(int workbook, int sheet, int row);
void clear_column_page_break(int workbook, int sheet, int column);
void clear_row_page_break(int workbook, int sheet, int row);
// Hide first..last; *before and *after (may be null) get the visible
// indexes just outside the whole hidden block. Return 1.
int hide_columns(int workbook, int sheet, int first, int last, int* before, int* after);
int hide_rows(int workbook, int sheet, int first, int last, int* before, int* after);
// Show every hidden index of first..last; return first.
int unhide_columns(int workbook, int sheet, int first, int last);
int unhide_rows(int workbook, int sheet, int first, int last);
// The workbook defaults; every cell that can spill is marked.
void set_default_column_width(int workbook, int width);
void set_default_row_height(int workbook, int height);

// The workers behind hiding and showing, on one list of the sheet (a column
// list when the list is the sheet's column list).
void hide_dimension_range(int workbook, int sheet, DimensionList* list, int first, int last, int* before,
                          int* after);
void unhide_dimension_range(int workbook, int sheet, DimensionList* list, int first, int last);
void unhide_dimension_list(int workbook, int sheet, DimensionList* list);

// ---- inserting and deleting rows and columns ----

// count indexes inserted at first: later entries move up; an interval that
// holds first but starts before it grows over the new indexes.
void shift_column_dimensions(int workbook, int sheet, int first, int count);
void shift_row_dimensions(int workbook, int sheet, int first, int count);
// first..first + count - 1 deleted: their entries go, later ones move down.
void delete_column_dimensions(int workbook, int sheet, int first, int count);
void delete_row_dimensions(int workbook, int sheet, int first, int count);
// Undoes a deletion with the count saved sizes and page breaks; restored
// indexes are visible.
void restore_column_dimensions(int workbook, int sheet, int first, int count, const int16_t* sizes,
                               const uint8_t* page_breaks);
void restore_row_dimensions(int workbook, int sheet, int first, int count, const int16_t* sizes,
                            const uint8_t* page_breaks);
void shift_dimension_list(int first, int count, DimensionList* list);
void delete_dimension_entries(int first, int count, DimensionList* list);
void insert_dimension_entries(int first, int count, const int16_t* sizes, const uint8_t* page_breaks,
                              DimensionList* list);

// ---- custom header labels ----

// The custom label, else the column letters.
const char* column_label(int workbook, int sheet, int column);
// The custom label, else the row number in a static buffer that the next
// call overwrites.
const char* row_label(int workbook, int sheet, int row);
// Replaces, adds (in front) or with null removes the index's entry.
void set_label_in_list(HeaderLabel** list, int index, const char* text);
// Frees every label of the list and empties it.
void free_header_labels(HeaderLabel** list);
// set_label_in_list on the sheet's list, then the header button redrawn in
// every view showing the sheet.
void set_column_label(int workbook, int sheet, int column, const char* text);
void set_row_label(int workbook, int sheet, int row, const char* text);
void clear_column_labels(int workbook, int sheet);
void clear_row_labels(int workbook, int sheet);

// ---- diagnostics (environment variable HIDE_DBG) ----

void dump_column_dimensions(int workbook, int sheet);
void dump_row_dimensions(int workbook, int sheet);
