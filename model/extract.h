// Extract: the rows of a range whose key-column cell satisfies a criterion
// (see SearchCriterion) copied by value into consecutive rows.
#pragma once
#include "model/range_util.h"

// Copies the rows of the source whose cell in the key column
// satisfies the criterion, by value, into consecutive rows from the
// destination's first corner. With check: refused when protection is on and
// the area written holds a protected cell; else the copy is recorded as an
// undo step of the extract kind. Errors are reported in a message dialog
// titled "Extract". The number of rows copied, or -1 on an error.
int extract_rows(int workbook, RangeRef source, RangeRef destination, int key_column, int formula,
                 const char* criterion, int check, int case_order, int accent_order);
