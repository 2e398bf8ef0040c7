// Benchmarks of the matrix built-ins with their spill into the cells:
//
//   BM_FftSpill        =FFT of a column of 1024 numbers evaluated in its cell:
//                      the range read, the transform, 2047 cells spilled
//                      (the first run creates them, every later one rewrites
//                      them in place);
//   BM_InvertSpill     =INVERT of an n x n range of numbers, n = 20 and 60;
//   BM_MedianOfColumn  =MEDIAN of a column of 16383 numbers (collect, sort).
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/range_util.h"
#include "model/scan.h"

namespace {

int new_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    int book = create_workbook();
    workbook_by_number(book)->sheet_count = 1;
    return book;
}

// Stores the formula at the cell and evaluates it once per iteration.
void run_formula(benchmark::State& state, int book, int row, int column, const char* text) {
    if (!set_cell_formula(book, 1, row, column, 1, text, nullptr, nullptr)) {
        state.SkipWithError("the formula does not compile");
        return;
    }
    CellRecord* cell = find_cell(book, 1, row, column);
    for (auto _ : state) evaluate_formula_cell(book, cell);
    state.counters["value"] = cell_value_form(cell) == VALUE_NUMBER ? cell->value.number : -1;
    state.counters["cells"] = workbook_by_number(book)->cell_count;
}

void BM_FftSpill(benchmark::State& state) {
    int book = new_book();
    srand48(1);
    for (int i = 1; i <= 1024; ++i) set_cell_number(book, 1, i, 0, drand48(), nullptr);
    run_formula(state, book, 1, 2, "=FFT(A1..A1024)");
    free_workbook(book);
}
BENCHMARK(BM_FftSpill)->Unit(benchmark::kMicrosecond);

void BM_InvertSpill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    int book = new_book();
    srand48(2);
    for (int i = 1; i <= n; ++i)
        for (int j = 0; j < n; ++j) set_cell_number(book, 1, i, j, drand48() + (i - 1 == j ? n : 0), nullptr);
    std::string text = "=INVERT(A1.." + std::string(column_letters(n - 1)) + std::to_string(n) + ")";
    run_formula(state, book, 1, n + 1, text.c_str());
    free_workbook(book);
}
BENCHMARK(BM_InvertSpill)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_MedianOfColumn(benchmark::State& state) {
    int book = new_book();
    srand48(3);
    for (int i = 1; i <= 16383; ++i) set_cell_number(book, 1, i, 0, drand48(), nullptr);
    run_formula(state, book, 1, 2, "=MEDIAN(A1..A16383)");
    free_workbook(book);
}
BENCHMARK(BM_MedianOfColumn)->Unit(benchmark::kMicrosecond);

}  // namespace
