// Benchmarks of the structural edits on a full sheet: 16383 rows by 10
// columns, numbers in A..E and formulas in F..J reading the row above and a
// SUM window of five rows (=F4+SUM(A1..A5)). A row inserted at row 1 and
// deleted again, both undone, and a 16383 x 5 formula block copied.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/sheet_commands.h"
#include "model/undo.h"

namespace {

constexpr int kRows = 16383;
constexpr int kColumns = 10;

int filled_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    const int book = create_workbook();
    // Automatic recalculation: each edit recalculates what it changed.
    workbook_by_number(book)->recalc_mode = 0;
    recalc_now(book);
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < kColumns / 2; ++column) set_cell_number(book, 1, row, column, row + column, nullptr);
    for (int row = 1; row <= kRows; ++row)
        for (int column = kColumns / 2; column < kColumns; ++column) {
            std::string text = "=";
            if (row > 1) text += std::string(cell_address_text(row - 1, column)) + "+";
            const int first = row > 2 ? row - 2 : 1, last = row + 2 < kRows ? row + 2 : kRows;
            const int source = column - kColumns / 2;
            text += "SUM(" + std::string(cell_address_text(first, source)) + ".." + cell_address_text(last, source) + ")";
            set_cell_formula(book, 1, row, column, 1, text.c_str(), nullptr, nullptr);
        }
    return book;
}

// One book for all the benchmarks: each leaves it as it found it.
int shared_book() {
    static const int book = filled_book();
    return book;
}

void BM_InsertRowAtTop(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        if (!insert_rows_command(book, 1, 1, 1)) state.SkipWithError("insert refused");
        state.PauseTiming();
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertRowAtTop)->Unit(benchmark::kMillisecond);

void BM_UndoInsertRow(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        state.PauseTiming();
        insert_rows_command(book, 1, 1, 1);
        state.ResumeTiming();
        undo_last_step(book, 0);
    }
}
BENCHMARK(BM_UndoInsertRow)->Unit(benchmark::kMillisecond);

void BM_DeleteRowAtTop(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        if (!delete_rows_command(book, 1, 1, 1)) state.SkipWithError("delete refused");
        state.PauseTiming();
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteRowAtTop)->Unit(benchmark::kMillisecond);

void BM_UndoDeleteRow(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        state.PauseTiming();
        delete_rows_command(book, 1, 1, 1);
        state.ResumeTiming();
        undo_last_step(book, 0);
    }
}
BENCHMARK(BM_UndoDeleteRow)->Unit(benchmark::kMillisecond);

void BM_CopyFormulaBlock(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        // F1..J16383 onto K1: a fresh area the first time, replaced cells
        // handed to the undo step after; undone outside the timing.
        if (!copy_formulas_command(book, 1, kRows, (5u | (9u << 16)), (1u | (1u << 16)), 1, 1, (10u | (10u << 16)),
                                   (1u | (1u << 16))))
            state.SkipWithError("copy refused");
        state.PauseTiming();
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyFormulaBlock)->Unit(benchmark::kMillisecond);

}  // namespace
