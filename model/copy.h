// Copying between ranges: the area a copy writes, and the formula
// references of a copied or pasted cell moved by the distance it travelled.
#pragma once
#include <cstdint>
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

// Copies the source onto the destination by value (numbers and texts,
// formulas giving their current results) or whole (cells with their
// formulas, relative references moved by the distance copied). Shapes: a
// row onto a column repeats the row in every row of the destination; a
// column onto a row the column in every column; a block onto one cell or an
// area of its own shape; one cell onto every cell of the destination; any
// other combination, or a range over more than one sheet, is refused with
// "illegal combination of source/destination range". Every source position
// is read before any target is written. Protected targets are skipped unless
// force is set; replaced cells go to the undo step while it saves cells. The
// copy options decide which attributes travel with the values. 1 done, 0
// refused or nothing to copy.
int copy_range_values(int workbook, RangeRef source, RangeRef destination, int force);
int copy_range_formulas(int workbook, RangeRef source, RangeRef destination, int force);
// Copies, by value, the columns column1..column2 of the listed rows of the
// sheet into consecutive rows from the corner (to_sheet, to_row, to_column),
// every source read before any target is written (the destination may
// overlap the rows). Protected targets are skipped unless force is set;
// replaced cells go to the undo step while it saves cells. 1 done, 0
// nothing to copy.
int copy_rows_values(int workbook, int sheet, const int32_t* rows, int count, int column1, int column2, int to_sheet,
                     int to_row, int to_column, int force);
// Adds the area a copy writes to the changed ranges.
void note_copy_destination(int workbook, RangeRef source, RangeRef destination);
// The values copy's two halves: one source cell read into the module state
// (its value brought up to date, its attributes), and that value written at
// a target with the target's attributes combined with the source's by the
// copy options (numbers and texts only; anything else leaves it empty).
void read_copy_source_cell(int workbook, int sheet, int row, int column);
void write_copy_destination_cell(int workbook, int sheet, int row, int column);
