// A range laid out as fixed-width plain text, as the sheet shows it: each
// column is width/100 + 1 characters wide, each cell's display text placed
// by its justification, text spilling over empty neighbours written across
// them. The X selection offers a selection as such a text; it is written
// into a memory text.
#pragma once
#include <cstddef>
#include <cstdint>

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

// The largest number of lines (1 + the line feeds of the display text)
// among the cells of the row from the first to the last column that are
// neither empty nor alias cells; 0 when there are none.
int row_line_count(int workbook, int sheet, int row, int first_column, int last_column);
// Lays the range (its first sheet, narrowed to the used range) out into the
// text stream: one text line per line of each row, trailing blanks dropped,
// blank lines between rows kept and those at the end left out.
void layout_range_text(int workbook, MemoryText* destination, RangeRef range);
// The layout as a new text (the caller frees it); empty when the range
// holds no used cell.
char* format_range_as_text(int workbook, RangeRef range);
