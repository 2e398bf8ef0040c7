// Benchmarks of sorting a full sheet: 16383 rows of a random number (A), a
// random text (B), the row's number (C) and a formula reading it (D =C5*2),
// with a formula beside the range reading each key (F =A5+1). The rows A..D
// are sorted by the numbers or by the texts, with the references updated,
// and the sort is undone outside the timing; the undo is timed on its own.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <clocale>
#include <random>
#include <string>

#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/sort.h"
#include "model/undo.h"

namespace {

constexpr int kRows = 16383;

int filled_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    const int book = create_workbook();
    workbook_by_number(book)->recalc_mode = 0;
    std::mt19937 random(16383);
    for (int row = 1; row <= kRows; ++row) {
        set_cell_number(book, 1, row, 0, static_cast<double>(random() % 100000), nullptr);
        std::string text;
        for (int i = 0; i < 6; ++i) text += static_cast<char>('a' + random() % 26);
        set_cell_text(book, 1, row, 1, text.c_str(), nullptr);
        set_cell_number(book, 1, row, 2, row, nullptr);
        const std::string r = std::to_string(row);
        set_cell_formula(book, 1, row, 3, 1, ("=C" + r + "*2").c_str(), nullptr, nullptr);
        set_cell_formula(book, 1, row, 5, 1, ("=A" + r + "+1").c_str(), nullptr, nullptr);
    }
    recalc_now(book);
    return book;
}

int shared_book() {
    static const int book = filled_book();
    return book;
}

int sort_by(int book, int column) {
    const int32_t keys[SORT_MAX_KEYS] = {column, -1, -1, -1, -1};
    const uint32_t ascending[SORT_MAX_KEYS] = {1, 1, 1, 1, 1};
    RangeRef range{};
    make_range(&range, 1, 1, 0, 1, kRows, 3, 0);
    return sort_range(SortRequest{book, range, keys, ascending, 0, 0, 1, 1});
}

// The argument is the key column: 0 the numbers, 1 the texts.
void BM_SortFullSheet(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        if (!sort_by(book, static_cast<int>(state.range(0)))) state.SkipWithError("sort refused");
        state.PauseTiming();
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortFullSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UndoSort(benchmark::State& state) {
    const int book = shared_book();
    for (auto _ : state) {
        state.PauseTiming();
        if (!sort_by(book, 0)) state.SkipWithError("sort refused");
        state.ResumeTiming();
        undo_last_step(book, 0);
    }
}
BENCHMARK(BM_UndoSort)->Unit(benchmark::kMillisecond);

}  // namespace
