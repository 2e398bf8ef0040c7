// Copying between ranges: the area a copy writes, and the formula
// references of a copied or pasted cell moved by the distance it travelled.
#pragma once
#include "model/range_util.h"

struct CellRecord;
struct FormulaNode;

// The area a copy of source onto destination writes: from the
// destination's first corner, as many rows, columns and sheets as the larger
// of source and destination, clamped to row 16383, column 1023 and sheet 3;
// no absolute marks.
void copy_destination_range(RangeRef* out, RangeRef source, RangeRef destination);
// Moves the relative parts of every reference of the cell's formula by the
// offsets; a reference pushed off the sheets becomes the invalid-reference
// operator ("??"). Named operands are made plain first, unless absolute in
// every part. Returns the formula's node count (0 without a formula).
int shift_formula_references(CellRecord* cell, int sheet_offset, int row_offset, int column_offset);
// A named cell or range operand becomes a plain operand holding the name's
// range, unless every part of that range is absolute (then it keeps the
// name). formula_sheet is the sheet of the formula's cell.
void unname_relative_reference(FormulaNode* node, int formula_sheet);
