// Benchmarks of what the X selection does with a large selection, without
// a window: a sheet of 16383 rows by 10 columns, numbers in A..E (two
// places, fixed) and formulas in F..J reading their row and the row above
// (=A5+F4), as a cells text (the "QL4_CELLS" answer), pasted into another
// workbook and the paste undone, laid out as plain text (the STRING
// answer), and that text pasted back as cells (a text paste).
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstring>
#include <string>

#include "bench/bench_sheet.h"
#include "fileio/cells_text.h"
#include "fileio/text_export.h"
#include "fileio/text_import.h"
#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/undo.h"
#include "model/wb_options.h"

namespace {

constexpr int kRows = 16383;
constexpr int kColumns = 10;

int new_book() {
    // Numbers are turned into text and back here, so the decimal sign must be a point whatever the
    // environment's locale says.
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    int book = create_workbook();
    Workbook* wb = workbook_by_number(book);
    wb->default_column_width = 1000;
    wb->default_row_height = 100;
    set_import_whitespace_threshold(book, 100);
    return book;
}

int filled_book() {
    int book = new_book();
    // Zeroed first, so that the fields not set below hold zero.
    CellAttributes fixed = {};
    fixed.format = NUMBER_FORMAT_FIXED;
    fixed.places = 2;
    fixed.justification = JUSTIFY_AUTOMATIC;
    fill_bench_sheet(book, kRows, kColumns, &fixed);
    recalc_now(book);
    return book;
}

RangeRef sheet_range() {
    // Both ends are inclusive and columns count from 0, so the last column is kColumns - 1 = 9,
    // which is J.
    RangeRef r;
    make_range(&r, 1, 1, 0, 1, kRows, kColumns - 1, 0);
    return r;
}

// The two texts of the filled sheet, made once.
const std::string& cells_text() {
    static std::string text;
    // An empty string means the text has not been made yet. The workbook is only needed to produce
    // it, so it is freed at once and later calls return the kept copy.
    if (text.empty()) {
        int book = filled_book();
        RangeRef r = sheet_range();
        char* made = range_to_cells_text(book, r.row1, r.row2, range_columns_word(r), range_sheets_word(r), 4);
        text = made;
        // The caller owns the returned buffer; it can go as soon as the string has copied it.
        QLfree(made);
        free_workbook(book);
    }
    return text;
}

const std::string& plain_text() {
    static std::string text;
    if (text.empty()) {
        int book = filled_book();
        // Works like cells_text(), but keeps the laid-out plain text that BM_PasteText reads back.
        char* made = format_range_as_text(book, sheet_range());
        text = made;
        QLfree(made);
        free_workbook(book);
    }
    return text;
}

void BM_CellsTextOfSheet(benchmark::State& state) {
    int book = filled_book();
    RangeRef r = sheet_range();
    size_t bytes = 0;
    for (auto _ : state) {
        char* text = range_to_cells_text(book, r.row1, r.row2, range_columns_word(r), range_sheets_word(r), 4);
        // Taking the length and freeing the buffer are inside the timed loop, along with making
        // the text.
        bytes = strlen(text);
        QLfree(text);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    free_workbook(book);
}
BENCHMARK(BM_CellsTextOfSheet)->Unit(benchmark::kMillisecond);

void BM_PasteCellsText(benchmark::State& state) {
    // Fetched before the loop, so that building the text on first use is not timed.
    const std::string& text = cells_text();
    for (auto _ : state) {
        state.PauseTiming();
        // A new workbook each time, so every paste lands on an empty sheet and no undo steps pile
        // up from earlier iterations.
        int book = new_book();
        state.ResumeTiming();
        if (!paste_cells_text(book, text.c_str(), 1, 1, 0)) state.SkipWithError("paste failed");
        state.PauseTiming();
        free_workbook(book);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteCellsText)->Unit(benchmark::kMillisecond);

void BM_UndoPaste(benchmark::State& state) {
    const std::string& text = cells_text();
    for (auto _ : state) {
        state.PauseTiming();
        // The paste goes over a sheet that already holds cells at the same places, from A1 on. One
        // undo uses up the step, so the fill and the paste are repeated untimed for each
        // iteration.
        int book = filled_book();
        paste_cells_text(book, text.c_str(), 1, 1, 0);
        state.ResumeTiming();
        undo_last_step(book, 0);
        state.PauseTiming();
        free_workbook(book);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoPaste)->Unit(benchmark::kMillisecond);

void BM_FormatRangeAsText(benchmark::State& state) {
    int book = filled_book();
    size_t bytes = 0;
    for (auto _ : state) {
        // The range is built anew in each iteration, a small fixed cost beside laying out 163,830
        // cells.
        char* text = format_range_as_text(book, sheet_range());
        bytes = strlen(text);
        QLfree(text);
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
    free_workbook(book);
}
BENCHMARK(BM_FormatRangeAsText)->Unit(benchmark::kMillisecond);

void BM_PasteText(benchmark::State& state) {
    const std::string& text = plain_text();
    for (auto _ : state) {
        state.PauseTiming();
        int book = new_book();
        RangeRef at;
        // The target is the single cell A1, although the text holds a whole sheet.
        make_cell_range(&at, 1, 1, 0, 0);
        state.ResumeTiming();
        // The column preparation comes before the placing and is released after it; both are timed
        // as part of the paste.
        prepare_text_columns(text.data(), text.size());
        // The undo step is recorded before the cells are written, while the sheet is still as it
        // was.
        record_undo_step(UndoRequest{book, UNDO_PASTE, at, at});
        if (!place_text_in_range(book, text.data(), text.size(), at)) state.SkipWithError("paste failed");
        // Reporting a failed paste does not leave the loop body, so the columns and the workbook
        // are still freed.
        free_text_columns();
        state.PauseTiming();
        free_workbook(book);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteText)->Unit(benchmark::kMillisecond);

}  // namespace
