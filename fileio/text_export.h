// A range laid out as fixed-width plain text, as the sheet shows it: each
// column is width/100 + 1 characters wide, each cell's display text placed
// by its justification, text spilling over empty neighbours written across
// them. The X selection offers a selection as such a text in a memory text,
// the text export writes it into a file and text printing prints its pages
// with it, with title rows and columns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/range_util.h"

// A growing text in memory (mode 'w'), or a given text being read (mode 'r').
// A written text grows by 1024 bytes whenever it is full.
struct MemoryText {
    char mode;
    char* start;
    size_t end;       // bytes written (w) or the read position (r)
    size_t capacity;
};

// A stream over the text (mode "r") or over a new empty text (mode "w");
// null for another mode.
MemoryText* open_memory_text(const char* text, const char* mode);
// Appends one character; -1 on a read stream.
int memory_text_putc(MemoryText* stream, int c);
int memory_text_append(MemoryText* stream, int c);
// Appends a text; -1 on a read stream.
int memory_text_puts(MemoryText* stream, const char* text);
// Terminates a written text and frees the stream; returns the text of a
// written stream (the caller frees it), null for a read stream.
char* close_memory_text(MemoryText* stream);

// Where a layout goes: a memory text, or a file (failed is set when a
// write to it fails).
struct TextDestination {
    MemoryText* memory;
    FILE* file;
    int failed;
};

// Rows repeated above the body of a layout.
struct TextTitleRows {
    int first;
    int last;
};

// The largest number of lines (1 + the line feeds of the display text)
// among the cells of the row from the first to the last column that are
// neither empty nor alias cells; 0 when there are none.
int row_line_count(int workbook, int sheet, int row, int first_column, int last_column);
// Lays the range (its first sheet, normalised and narrowed to the used
// range) out: one text line per line of each row, trailing blanks dropped,
// blank lines between rows kept and those at the end left out. Hidden
// columns take no characters. With title columns, their block stands in
// front of the body and the body starts right of the last title column;
// with title rows, they come first and the body starts below the last of
// them. A row gets its given line count (one per title row, one per body
// row from the body's first row; 0 leaves the row out), else the most
// lines of its cells. A body left empty writes nothing and gives 0; else
// 1, or 0 when a write to a file failed.
int layout_range_text(int workbook, TextDestination* destination, RangeRef range,
                      const RangeRef* title_columns = nullptr, const TextTitleRows* title_rows = nullptr,
                      const int* title_line_counts = nullptr, const int* body_line_counts = nullptr);
// The layout as a new text (the caller frees it); empty when the range
// holds no used cell.
char* format_range_as_text(int workbook, RangeRef range, const RangeRef* title_columns = nullptr,
                           const TextTitleRows* title_rows = nullptr, const int* title_line_counts = nullptr,
                           const int* body_line_counts = nullptr);
// The layout into the file at the path, saved as workbook files are: beside
// it under a new name, renamed over it once every write and the close
// succeeded, the old file kept otherwise. 1 when written; 0 after a report
// (name "Export error", message 8 with the path).
int export_range_text(int workbook, const char* path, RangeRef range, const RangeRef* title_columns = nullptr,
                      const TextTitleRows* title_rows = nullptr, const int* title_line_counts = nullptr,
                      const int* body_line_counts = nullptr);
