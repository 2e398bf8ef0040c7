// The sheet the file and clipboard benchmarks work on: numbers in the left
// half of the columns and, in the right half, formulas that read the number
// beside them and the formula above (=A5+F4 in a sheet of 10 columns).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

struct CellAttributes;

// The address text of a cell ("B7").
std::string address_text(int row, int column);
// Fills rows 1..rows and columns 0..columns-1 of sheet 1, every cell with
// the attributes (null: none).
void fill_bench_sheet(int book, int rows, int columns, const CellAttributes* attributes);
// Times one evaluation of the formula at the cell per iteration (compiled
// once; a formula that does not compile skips the benchmark): the result is
// the "result" counter (an error as minus its code), items_per_iteration
// the items processed. The workbook stays the caller's.
void time_formula(benchmark::State& state, int book, int sheet, int row, int column, const char* text,
                  int64_t items_per_iteration);
