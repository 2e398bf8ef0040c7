// Moving blocks of cells, and inserting and deleting sheets, rows and
// columns on top of it. A move rewrites every formula reference of the
// workbook so that references into the block follow it, and shifts the
// named ranges, the print range, the range attributes and the graph data
// ranges with it; the inserts and deletes also shift the row and column
// sizes, the sheet records, overlays and view states.
#pragma once
#include "model/range_util.h"

struct SheetRecord;

// Moves the block to the destination corner (cells landing beyond row
// 16383, column 1023 or sheet 3 are dropped). With skip the side tables
// (names, print range, attributes, graph ranges) and the formulas are left
// alone and nothing is recalculated. Returns 1.
int move_block(int workbook, RangeRef source, int sheet, int row, int column, int skip);
// What the block moves and the copies pushed off the sheets since the count
// was reset: the cells dropped past row 16383, column 1023 or sheet 3 (kept
// by the undo step while it saves cells; for a copy, the source cells not
// copied because their places lie past the sheet's edge), and the formulas
// left with a reference moved or copied off the sheets (written "??"); each
// with the first of them by sheet, row and column (a dropped or uncopied
// cell where it stood, a formula where it stands now).
struct OffSheetCount {
    int cells;
    int cell_sheet, cell_row, cell_column;
    int formulas;
    int formula_sheet, formula_row, formula_column;
};
void reset_off_sheet_count();
const OffSheetCount& off_sheet_count();
void note_cell_off_sheet(int sheet, int row, int column);
void note_reference_off_sheet(int sheet, int row, int column);

// The block of the source's size at the destination corner, each last part
// clamped to row 16383, column 1023 and sheet 3.
void move_destination_range(RangeRef* out, RangeRef source, int sheet, int row, int column);
// While set, move_block leaves the range attributes (and the format-only
// cells follow the moved cells): the insert and delete workers shift those
// themselves.
void set_block_move_keeps_attributes(int on);

// The block each worker moves and where it goes.
void sheet_insert_ranges(int first, int count, RangeRef* block, RangeRef* destination);
void row_insert_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination);
void column_insert_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination);
void sheet_delete_ranges(int first, int count, RangeRef* block, RangeRef* destination);
void row_delete_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination);
void column_delete_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination);

// Puts a sheet record (a deleted sheet's, kept by undo) in place of the
// record of an existing sheet, which is freed; the record given is left
// empty. What the cell store counts at the position stays.
void put_sheet_record(int workbook, int sheet, SheetRecord* record);

// The workers; each returns 1. The watch bits of the sheet workers are
// added to the hook's own bit (0x800 insert, 0x1000 delete).
int insert_sheets(int workbook, int first, int count, int watch_bits);
int insert_rows(int workbook, int sheet, int first, int count);
int insert_columns(int workbook, int sheet, int first, int count);
int delete_sheets(int workbook, int first, int count, int watch_bits);
int delete_rows(int workbook, int sheet, int first, int count);
int delete_columns(int workbook, int sheet, int first, int count);
