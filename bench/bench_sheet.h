// The sheet the file and clipboard benchmarks work on: numbers in the left
// half of the columns and, in the right half, formulas that read the number
// beside them and the formula above (=A5+F4 in a sheet of 10 columns).
#pragma once
#include <string>

struct CellAttributes;

// The address text of a cell ("B7").
std::string address_text(int row, int column);
// Fills rows 1..rows and columns 0..columns-1 of sheet 1, every cell with
// the attributes (null: none).
void fill_bench_sheet(int book, int rows, int columns, const CellAttributes* attributes);
