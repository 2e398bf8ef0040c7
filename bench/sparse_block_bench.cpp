// Benchmarks of copies, moves and clears of big blocks that hold few cells:
// the block A25..AMA16383 (16,359 rows by 1,015 columns, 16.6 million
// positions) holding 40 cells on sheet 1 (numbers, labels and formulas
// reading cells of the block), copied by value and with its formulas onto
// the same place of sheet 2, moved there, and cleared. Sheet 2 holds 20
// cells, two format-only cells and a range format of its own inside the
// area written. Each operation runs as the Edit menu runs it (protection
// check, undo step, worker, recalculation) and is undone outside the
// timing; the BM_UndoSparseBlock benchmarks time the undo instead.
// peak_mb: how far the process's resident size rose during one run.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/sheet_commands.h"
#include "model/undo.h"

namespace {

constexpr int kFirstRow = 25;
constexpr int kLastRow = 16383;
constexpr int kLastColumn = 1014;

int sparse_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    const int book = create_workbook();
    Workbook* wb = workbook_by_number(book);
    wb->sheet_count = 3;
    wb->max_sheets = 3;
    wb->recalc_mode = 0;
    for (int i = 0; i < 40; ++i) {
        const int row = kFirstRow + (i * 409) % (kLastRow - kFirstRow + 1);
        const int column = (i * 131) % (kLastColumn + 1);
        if (i % 4 == 0) {
            set_cell_text(book, 1, row, column, "label", nullptr);
        } else if (i % 4 == 3) {
            // Reads the number placed just before it.
            const int before = i - 1;
            const int from_row = kFirstRow + (before * 409) % (kLastRow - kFirstRow + 1);
            const int from_column = (before * 131) % (kLastColumn + 1);
            std::string text = std::string("=") + cell_address_text(from_row, from_column) + "*2";
            set_cell_formula(book, 1, row, column, 1, text.c_str(), nullptr, nullptr);
        } else {
            set_cell_number(book, 1, row, column, i, nullptr);
        }
    }
    for (int i = 0; i < 20; ++i)
        set_cell_number(book, 2, kFirstRow + (i * 811) % (kLastRow - kFirstRow + 1), (i * 53) % (kLastColumn + 1),
                        100 + i, nullptr);
    CellAttributes format{};
    format.format = 4;
    create_format_only_cell(book, 2, 30, 3, &format);
    create_format_only_cell(book, 2, 9000, 700, &format);
    set_range_format(book, 100, 5000, make_columns_word(10, 400), make_sheets_word(2, 2), 2, 3, 0);
    recalc_now(book);
    return book;
}

int shared_book() {
    static const int book = sparse_book();
    return book;
}

enum Operation { COPY_VALUES, COPY_FORMULAS, MOVE, CLEAR };

int run_operation(int book, Operation operation) {
    const uint32_t columns = make_columns_word(0, kLastColumn);
    switch (operation) {
        case COPY_VALUES:
            return copy_values_command(book, kFirstRow, kLastRow, columns, make_sheets_word(1, 1), kFirstRow,
                                       kFirstRow, make_columns_word(0, 0), make_sheets_word(2, 2));
        case COPY_FORMULAS:
            return copy_formulas_command(book, kFirstRow, kLastRow, columns, make_sheets_word(1, 1), kFirstRow,
                                         kFirstRow, make_columns_word(0, 0), make_sheets_word(2, 2));
        case MOVE:
            return move_range_command(book, kFirstRow, kLastRow, columns, make_sheets_word(1, 1), 2, kFirstRow, 0);
        case CLEAR:
            return clear_range_command(book, kFirstRow, kLastRow, columns, make_sheets_word(1, 1));
    }
    return 0;
}

// A field of /proc/self/status in kB.
long status_kb(const char* field) {
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file) return 0;
    char line[256];
    long value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') value = std::atol(line + length + 1);
    std::fclose(file);
    return value;
}

// Resets the process's peak resident size to its present one.
void reset_peak() {
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

void report(benchmark::State& state, int book, long resident_before) {
    state.counters["peak_mb"] = static_cast<double>(status_kb("VmHWM") - resident_before) / 1024.0;
    state.counters["cells"] = workbook_by_number(book)->cell_count;
}

void BM_SparseBlock(benchmark::State& state, Operation operation) {
    const int book = shared_book();
    long resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_peak();
        resident = status_kb("VmRSS");
        state.ResumeTiming();
        if (!run_operation(book, operation)) state.SkipWithError("refused");
        state.PauseTiming();
        report(state, book, resident);
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_SparseBlock, copy_values, COPY_VALUES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SparseBlock, copy_formulas, COPY_FORMULAS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SparseBlock, move, MOVE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SparseBlock, clear, CLEAR)->Unit(benchmark::kMillisecond);

void BM_UndoSparseBlock(benchmark::State& state, Operation operation) {
    const int book = shared_book();
    long resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!run_operation(book, operation)) state.SkipWithError("refused");
        reset_peak();
        resident = status_kb("VmRSS");
        state.ResumeTiming();
        undo_last_step(book, 0);
        state.PauseTiming();
        report(state, book, resident);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_UndoSparseBlock, copy_values, COPY_VALUES)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoSparseBlock, copy_formulas, COPY_FORMULAS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoSparseBlock, move, MOVE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UndoSparseBlock, clear, CLEAR)->Unit(benchmark::kMillisecond);

}  // namespace
