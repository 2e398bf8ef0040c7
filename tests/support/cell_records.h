// Cell records put straight into a workbook's hash, without the cell setters
// and what they do besides: for the tests and the benchmarks of the cell
// store and of what walks it.
#pragma once
#include "model/cell.h"

// The pool a record of the kind comes from.
CellPool* pool_for_kind(Workbook* wb, int kind);
// A record of the kind from its pool, placed at the position and typed with
// the value form, not yet in the hash.
CellRecord* new_cell_record(int book, int sheet, int row, int column, int kind, int value_form);
// An alias cell at the position standing for its master's spill, not yet
// in the hash.
CellRecord* new_alias_record(int book, int sheet, int row, int column, int master_sheet, int master_row,
                             int master_column);
// A record of the kind with the value in its number field, linked into the
// hash; only a number cell's value form says it holds a number.
CellRecord* put_cell(int book, int sheet, int row, int column, int kind, double value = 0);
// A number cell holding the value, linked into the hash.
CellRecord* put_number_cell(int book, int sheet, int row, int column, double value);
