// Benchmarks of the cell store: filling, finding and emptying a sheet.
// Run: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQELL_TESTS=OFF -DQELL_BENCH=ON
//      cmake --build build-bench && build-bench/bench/qell_bench
#include <benchmark/benchmark.h>

#include "model/cell.h"
#include "tests/support/cell_records.h"

namespace {

// 100,000 numbers: a full column of 16383 rows and five more columns.
constexpr int kRows = 16383;
constexpr int kCells = 100000;

void fill(int book) {
    // Goes down a column before starting the next: i = 16382 is row 16383 of column 0, i = 16383
    // is row 1 of column 1, and the last cell is row 1702 of column 6.
    for (int i = 0; i < kCells; ++i) put_number_cell(book, 1, 1 + i % kRows, i / kRows, i);
}

void BM_FillNumbers(benchmark::State& state) {
    for (auto _ : state) {
        int book = create_workbook();
        fill(book);
        // Freeing the workbook is kept out of the time, which covers creating and filling it.
        state.PauseTiming();
        free_workbook(book);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_FillNumbers)->Unit(benchmark::kMillisecond);

void BM_FindEveryCell(benchmark::State& state) {
    int book = create_workbook();
    fill(book);
    double sum = 0;
    for (auto _ : state) {
        // The pointer is used without a null test, so these positions must be exactly those that
        // fill() stored.
        for (int i = 0; i < kCells; ++i) sum += find_cell(book, 1, 1 + i % kRows, i / kRows)->value.number;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCells);
    // Worked out from the block's size and its capacity, not measured on the heap.
    state.counters["bytes_per_cell"] =
        static_cast<double>(sizeof(CellBlock)) / CELLS_PER_BLOCK;
    free_workbook(book);
}
BENCHMARK(BM_FindEveryCell)->Unit(benchmark::kMillisecond);

void BM_DeleteEveryCell(benchmark::State& state) {
    for (auto _ : state) {
        // Deleting empties the sheet, so every iteration needs a newly filled one.
        state.PauseTiming();
        int book = create_workbook();
        fill(book);
        state.ResumeTiming();
        // The time includes looking each cell up, in the order they were filled.
        for (int i = 0; i < kCells; ++i) delete_cell(book, find_cell(book, 1, 1 + i % kRows, i / kRows));
        state.PauseTiming();
        free_workbook(book);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_DeleteEveryCell)->Unit(benchmark::kMillisecond);

}  // namespace
