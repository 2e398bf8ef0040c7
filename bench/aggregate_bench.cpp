// Benchmarks of aggregates over whole sheets: SUMPRODUCT of two whole sheets
// (rows 1..16383, columns A..AMJ), which cover 16.7 million positions each,
// when the sheets hold a few cells and when they hold 100,000 numbers each.
// The cost follows the cells that exist, not the positions.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <clocale>

#include "bench/bench_sheet.h"

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/cell_value.h"

namespace {

constexpr int kRows = 16383;

// A workbook of three sheets written as letters (A!, B!, C!).
int new_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    int book = create_workbook();
    Workbook* wb = workbook_by_number(book);
    wb->sheet_count = 3;
    wb->sheet_naming = 0;
    return book;
}

// n numbers on each of sheets 1 and 2, down the columns from A1.
void fill_both_sheets(int book, int n) {
    for (int i = 0; i < n; ++i) {
        set_cell_number(book, 1, 1 + i % kRows, i / kRows, i % 97, nullptr);
        set_cell_number(book, 2, 1 + i % kRows, i / kRows, i % 89, nullptr);
    }
}

// One evaluation of =SUMPRODUCT(A!A1..A!AMJ16383,B!A1..B!AMJ16383) on sheet 3.
void BM_WholeSheetSumproduct(benchmark::State& state) {
    int cells = static_cast<int>(state.range(0));
    int book = new_book();
    fill_both_sheets(book, cells);
    time_formula(state, book, 3, 1, 0, "=SUMPRODUCT(A!A1..A!AMJ16383,B!A1..B!AMJ16383)", 2 * int64_t{cells});
    free_workbook(book);
}
BENCHMARK(BM_WholeSheetSumproduct)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
