// Text, CSV and TSV files imported into a sheet at a destination cell.
//
// A plain text file is split into cells like a text paste (common blank
// columns, or one word per cell). A CSV or TSV file is read field by field:
// a field that reads as a number becomes a number cell, any other non-empty
// field a text cell with its backslash escapes decoded, an empty field
// empties its cell. The CSV dialect is the one the CSV export writes
// (quotes around texts, a backslash before a quote inside them) and the one
// other programs write (a doubled quote inside quotes for one quote, line
// ends inside quotes kept in the field, CR LF or CR line ends). Control
// characters (a NUL among them), which no cell holds, are left out of the
// texts, and the import's report counts them with the first cell.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>

#include "model/range_util.h"

// Imports a plain text file at the first cell of the range: refused while
// protection is on. An import that places cells records one undo step (a
// paste over the cells it wrote), whose Undo puts back what it replaced.
// 1 when imported, 0 after a report.
int import_text_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
// Imports a CSV file (tab_separated 0) or a TSV file (1) at the first cell
// of the range, refused, reported and recorded for Undo as the text import
// (the step covers the span the fields reached; the cells in it beside the
// ends of shorter rows come back as they are). The result of the
// recalculation that ends it, or 0 after a report.
int import_delimited_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns,
                          uint32_t sheets, int tab_separated);

// Result of read_delimited_field besides 0 (the end of the file).
enum DelimitedField : int {
    DELIMITED_FIELD = 1,    // a field, possibly empty
    DELIMITED_ROW_END = 2,  // an empty line: no field, only rows to move down
};
// Fields longer than this are cut (the rest is read and dropped); a text
// cell keeps at most 4095 bytes after its escapes are decoded.
constexpr size_t DELIMITED_FIELD_MAX = 4 * 4095;

// The reading state of one delimited file.
struct DelimitedReader {
    FILE* file;
    int tab_separated;
    int pending_rows;  // rows the field after the last one moves down
    int cut;           // the last field read was longer than DELIMITED_FIELD_MAX
    int dropped;       // control characters (NUL and the like) left out of the last field (or
                       // of the empty line or the end of the file read last)
};

// Reads the next field: row_advance is the number of rows to move down
// before it (1 after the field that ended the previous row, more for empty
// lines). 0 at the end of the file with no field left.
int read_delimited_field(DelimitedReader* reader, int* row_advance, std::string* field);

// Text holding tabs (a paste) placed from the destination's first cell on,
// its fields read as a TSV file's: a tab ends a field, a line end a row. A
// field that reads as a number becomes a number with the format its form
// suggests, any other non-empty field a text stored as it came, an empty
// field empties its cell; the cells keep their other attributes. Only the
// positions the fields cover change: a short row leaves the cells right of
// it alone. Refused, like the text paste, over protected cells while the
// undo step being recorded is a paste; that step gets the range the fields
// span, holding the cells no field covers as they were. The workbook
// number, or 0 when nothing was placed.
int place_tab_separated_text(int workbook, const char* text, size_t length, RangeRef destination);
