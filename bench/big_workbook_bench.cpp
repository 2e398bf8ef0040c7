// Benchmarks of workbooks as they grow. Each operation should cost in
// proportion to the cells it works on, however many other cells the
// workbook holds.
//
// The 16383-row sheet of the file benchmarks (numbers in the left half of
// the columns; in the right half formulas reading the number beside them
// and the formula above, =A5+F4) at 10, 20, 40 and 80 columns, recalculating
// automatically in natural order: a full recalculation, the recalculation
// after A1 changed (one chain of 16383 formulas), loading and saving the
// native file, copying one fixed 16383 x 5 block of formulas to the right of
// the sheet and inserting a row at the top (both undone outside the timing).
//
// One changed number with 10,000, 100,000 and 1,000,000 formulas that do not
// read it (each reads the formula above it, =A4+1), in both methods: natural
// order (method 1) walks every formula; As Needed (method 0) only marks them.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_sheet.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "formula/builtin_registry.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/sheet_commands.h"
#include "model/undo.h"

namespace {

constexpr int kRows = 16383;
constexpr int kBlockColumns = 5;

void prepare_process() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
}

int natural_order_book() {
    prepare_process();
    int book = create_workbook();
    Workbook* wb = workbook_by_number(book);
    wb->recalc_mode = 0;
    wb->recalc_method = 1;
    wb->iteration_limit = 0;
    wb->constraint_checking = 0;
    return book;
}

// A folder of its own for the files, removed at exit.
const std::string& bench_folder() {
    static std::string folder;
    if (folder.empty()) {
        char name[] = "/tmp/qell-bench-XXXXXX";
        if (!mkdtemp(name)) abort();
        folder = name;
        std::atexit([] {
            for (int columns : {10, 20, 40, 80}) {
                std::string base = folder + "/sheet" + std::to_string(columns);
                unlink((base + ".ql4").c_str());
                unlink((base + ".out.ql4").c_str());
            }
            rmdir(folder.c_str());
        });
    }
    return folder;
}

std::string file_of(int columns, const char* suffix) {
    return bench_folder() + "/sheet" + std::to_string(columns) + suffix;
}

// FNV-1a of a file's bytes (low 32 bits), so that two builds can show that
// they write the same file.
double file_hash(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return -1;
    uint64_t hash = 1469598103934665603ull;
    int c;
    while ((c = fgetc(file)) != EOF) hash = (hash ^ static_cast<uint64_t>(c)) * 1099511628211ull;
    fclose(file);
    return static_cast<double>(hash & 0xffffffffu);
}

long file_bytes(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

// The sheet of the given width, made once and saved once (as made) for the
// load benchmark. Every benchmark leaves it as it found it.
int sheet_book(int columns) {
    static std::map<int, int> books;
    auto found = books.find(columns);
    if (found != books.end()) return found->second;
    int book = natural_order_book();
    fill_bench_sheet(book, kRows, columns, nullptr);
    recalc_workbook(book);
    if (!write_native_file(book, file_of(columns, ".ql4").c_str(), 6, 0)) abort();
    books[columns] = book;
    return book;
}

void count_cells(benchmark::State& state, int book) {
    state.counters["cells"] = workbook_by_number(book)->cell_count;
}

void BM_GrowingFullRecalc(benchmark::State& state) {
    const int book = sheet_book(static_cast<int>(state.range(0)));
    for (auto _ : state) recalc_workbook(book);
    count_cells(state, book);
}
BENCHMARK(BM_GrowingFullRecalc)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_GrowingRecalcAfterChange(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const int book = sheet_book(columns);
    RangeRef a1;
    make_cell_range(&a1, 1, 1, 0, 0);
    double value = 0.25;
    for (auto _ : state) {
        value += 1;
        set_cell_number(book, 1, 1, 0, value, nullptr);
        add_changed_range(book, a1);
        recalc_workbook(book);
    }
    CellRecord* last = find_cell(book, 1, kRows, columns / 2);
    state.counters["last_value"] = last && cell_value_form(last) == VALUE_NUMBER ? last->value.number : -1;
    count_cells(state, book);
    set_cell_number(book, 1, 1, 0, 0.25, nullptr);  // as made: row * 0.25 + column
    add_changed_range(book, a1);
    recalc_workbook(book);
}
BENCHMARK(BM_GrowingRecalcAfterChange)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_GrowingSave(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const int book = sheet_book(columns);
    const std::string target = file_of(columns, ".out.ql4");
    for (auto _ : state)
        if (!write_native_file(book, target.c_str(), 6, 0)) state.SkipWithError("save failed");
    state.counters["file_bytes"] = static_cast<double>(file_bytes(target));
    state.counters["file_hash"] = file_hash(target);
    count_cells(state, book);
}
BENCHMARK(BM_GrowingSave)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_GrowingLoad(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    sheet_book(columns);
    const std::string path = file_of(columns, ".ql4");
    // One load before the timing: the first one also makes the process's
    // heap grow and the system map its pages, which the loads after it
    // (and the smaller sheets, timed over many loads) do not pay.
    const int warm = create_workbook();
    read_native_file(warm, path.c_str());
    free_workbook(warm);
    int cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int book = create_workbook();
        state.ResumeTiming();
        if (!read_native_file(book, path.c_str())) state.SkipWithError("load failed");
        state.PauseTiming();
        cells = workbook_by_number(book)->cell_count;
        free_workbook(book);
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
    state.counters["file_hash"] = file_hash(path);
}
BENCHMARK(BM_GrowingLoad)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_GrowingCopyBlock(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const int book = sheet_book(columns);
    const uint32_t from = static_cast<uint32_t>(columns / 2);
    const uint32_t to = static_cast<uint32_t>(columns);
    const uint32_t sheets = make_sheets_word(1, 1);
    for (auto _ : state) {
        // The first five formula columns onto the empty columns right of the
        // sheet; undone outside the timing.
        if (!copy_formulas_command(book, 1, kRows, make_columns_word(from, from + kBlockColumns - 1), sheets, 1, 1,
                                   make_columns_word(to, to), sheets))
            state.SkipWithError("copy refused");
        state.PauseTiming();
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
    count_cells(state, book);
}
BENCHMARK(BM_GrowingCopyBlock)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_GrowingInsertRow(benchmark::State& state) {
    const int book = sheet_book(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!insert_rows_command(book, 1, 1, 1)) state.SkipWithError("insert refused");
        state.PauseTiming();
        undo_last_step(book, 0);
        state.ResumeTiming();
    }
    count_cells(state, book);
}
BENCHMARK(BM_GrowingInsertRow)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// Column 1000 holds the number that changes (row 1) and the one formula
// reading it; the unrelated formulas fill the columns from A on, each
// reading the formula above it (the first row a formula without references).
constexpr int kChangedColumn = 1000;

int unrelated_book(int formulas) {
    static std::map<int, int> books;
    auto found = books.find(formulas);
    if (found != books.end()) return found->second;
    int book = natural_order_book();
    for (int i = 0; i < formulas; ++i) {
        const int row = 1 + i % kRows, column = i / kRows;
        std::string text = "=";
        text += row == 1 ? "1" : address_text(row - 1, column);
        text += "+1";
        set_cell_formula(book, 1, row, column, 1, text.c_str(), nullptr, nullptr);
    }
    set_cell_number(book, 1, 1, kChangedColumn, 1, nullptr);
    std::string reader = "=";
    reader += address_text(1, kChangedColumn);
    reader += "*2";
    set_cell_formula(book, 1, 1, kChangedColumn + 1, 1, reader.c_str(), nullptr, nullptr);
    recalc_workbook(book);
    books[formulas] = book;
    return book;
}

void BM_ChangeAmongUnrelated(benchmark::State& state) {
    const int book = unrelated_book(static_cast<int>(state.range(0)));
    Workbook* wb = workbook_by_number(book);
    wb->recalc_method = static_cast<int>(state.range(1));
    RangeRef changed;
    make_cell_range(&changed, 1, 1, kChangedColumn, 0);
    double value = 1;
    for (auto _ : state) {
        value += 1;
        set_cell_number(book, 1, 1, kChangedColumn, value, nullptr);
        add_changed_range(book, changed);
        recalc_workbook(book);
    }
    CellRecord* reader = find_cell(book, 1, 1, kChangedColumn + 1);
    state.counters["reader_value"] = reader && cell_value_form(reader) == VALUE_NUMBER ? reader->value.number : -1;
    state.SetLabel(state.range(1) ? "natural order" : "as needed");
    wb->recalc_method = 1;
    count_cells(state, book);
}
BENCHMARK(BM_ChangeAmongUnrelated)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
