// Cells texts: a range of cells in the native record format, as the X
// selection exchanges them between instances. A text holds a header, an X
// record naming the range it came from, and the C records of the range's
// numbers, texts and formulas (version 5 also the L records of the workbook
// and an S d record before each sheet's cells). Reading places the cells
// relative to the X record, so cells copied from B2..D5 and pasted at F10
// land in F10..H13 with their formulas' relative references moved along.
#pragma once
#include <cstdint>

#include "model/range_util.h"

struct RecordStream;

// A new text of the range's cells (the caller frees it): target 3 a
// version-4 text (one sheet only), any other target a version-5 text. Null
// after a reported failure (a version-4 text of several sheets).
char* range_to_cells_text(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, int target);
// Writes the range's cells into a cell file (saved beside the path, then
// renamed over it): version 4 when the range has one sheet, else version 5.
// 1, or 0 after the failure was reported (an old file stays as it was).
int write_cells_file(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, const char* path);
// The export dialog's entry: write_cells_file.
int export_range_cells(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
// The X record and the cell records of the range; 1, or 0 with the
// stream's error set.
int write_range_cells(int workbook, RecordStream* stream, RangeRef range);
// The numbers, texts and formulas of the range on one sheet, formulas with
// their names made plain (on a copy; the cells are not changed).
int write_range_cell_records(int workbook, RecordStream* stream, RangeRef range);
// Pastes a cells text with its first cell at the position, as one undo
// step of the paste kind. 1, or 0 after the failure was reported.
int paste_cells_text(int workbook, const char* text, int sheet, int row, int column);
// Reads the cells of an open stream placed from the position on: the
// destination is cleared first; records before the X record are skipped.
// 1, or 0 after the failure was reported (cells placed before it stay).
int read_cells_at(int workbook, RecordStream* stream, int sheet, int row, int column);
// Reads a cell file with its first cell at the position, recorded as a
// paste step as the paste of a cells text is (a file refused before its X
// record leaves the undo list as it was). 1, or 0 after the failure was
// reported (cells placed before it stay, and Undo takes them back).
int import_cells_file_at(int workbook, const char* path, int sheet, int row, int column);
// The import dialog's entry: refused while protection is on; the file is
// imported at the range's first cell and the workbook marked modified. The
// workbook number, or 0 when refused or the file does not open.
int import_cells_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
