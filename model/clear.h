// Clearing a range: the values, formulas, charts and pictures of its cells
// go (format-only cells and the attributes kept over ranges stay), handed to
// the newest undo step while it saves cells.
#pragma once
#include "model/range_util.h"

struct CellRecord;

// 1 when the cell is protected against change: the workbook's protection is
// on and the cell's protection is on, or is the default while the
// workbook's default is not off.
int cell_is_protected(int workbook, const CellRecord* cell);
// Clears the range, skipping protected cells unless force is set; adds the
// whole range to the changed ranges and recalculates. 1, or 0 (nothing done)
// when the range holds no used cell.
int clear_range(int workbook, RangeRef range, int force);
