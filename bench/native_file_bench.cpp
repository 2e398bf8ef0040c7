// Benchmarks of the native workbook file: a sheet of 16383 rows by 10
// columns, five of numbers (A..E) and five of formulas (F..J) that read
// their row and the row above (=A5+F4: the number beside the column's own
// number column plus the formula above), saved with write_native_file and
// loaded with read_native_file, its recalculation included, without a
// window. Counters: the file's bytes and the heap bytes per cell of the
// loaded workbook.
// The same sheet is exported as CSV (values, formulas by their results)
// and that file imported into an empty workbook; cut to the 8192 rows a
// Lotus worksheet holds, it is saved as WK1 (write_wk1_file) and that file
// loaded into an empty workbook (read_wk1_file), recalculation included;
// the same 8192 rows are saved as WK3 with its FM3 file (write_wk3_file) and
// loaded again (read_wk3_file).
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "bench/bench_sheet.h"
#include "fileio/delimited_export.h"
#include "fileio/file_import.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/record_stream.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "fileio/wk3_records.h"
#include "formula/builtin_registry.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/scan.h"

namespace {

constexpr int kRows = 16383;
constexpr int kColumns = 10;
constexpr int kCells = kRows * kColumns;

size_t heap_in_use() { return mallinfo2().uordblks; }

int filled_book(int rows = kRows) {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    int book = create_workbook();
    fill_bench_sheet(book, rows, kColumns, nullptr);
    return book;
}

constexpr int kLotusRows = 8192;

// A file of the sheet in a directory of its own, made once.
const std::string& saved_file() {
    static std::string path;
    if (path.empty()) {
        char dir[] = "/tmp/qell-bench-XXXXXX";
        if (!mkdtemp(dir)) abort();
        path = std::string(dir) + "/sheet.ql4";
        int book = filled_book();
        if (!write_native_file(book, path.c_str(), 6, 0)) abort();
        free_workbook(book);
        std::atexit([] {
            unlink(path.c_str());
            rmdir(path.substr(0, path.rfind('/')).c_str());
        });
    }
    return path;
}

long file_bytes(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

void BM_SaveNativeFile(benchmark::State& state) {
    const std::string target = saved_file() + ".out";
    int book = filled_book();
    for (auto _ : state) {
        if (!write_native_file(book, target.c_str(), 6, 0)) state.SkipWithError("save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(target));
    state.counters["cells"] = kCells;
    free_workbook(book);
    unlink(target.c_str());
}
BENCHMARK(BM_SaveNativeFile)->Unit(benchmark::kMillisecond);

void BM_LoadNativeFile(benchmark::State& state) {
    const std::string& path = saved_file();
    size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        size_t before = heap_in_use();
        int book = create_workbook();
        state.ResumeTiming();
        if (!read_native_file(book, path.c_str())) state.SkipWithError("load failed");
        state.PauseTiming();
        heap = heap_in_use() - before;
        free_workbook(book);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(path));
    state.counters["heap_bytes_per_cell"] = static_cast<double>(heap) / kCells;
}
BENCHMARK(BM_LoadNativeFile)->Unit(benchmark::kMillisecond);

// The pass over the file before a load that tells a file of earlier
// versions with UTF-8 texts from one of the set's bytes: a part of
// BM_LoadNativeFile.
void BM_ScanNativeFileEncoding(benchmark::State& state) {
    const std::string& path = saved_file();
    for (auto _ : state) benchmark::DoNotOptimize(native_text_is_utf8(path.c_str(), STREAM_READ_FILE));
}
BENCHMARK(BM_ScanNativeFileEncoding)->Unit(benchmark::kMillisecond);

int export_sheet_csv(int book, const std::string& path) {
    return export_range_csv(book, path.c_str(), 1, kRows, make_columns_word(0, kColumns - 1), make_sheets_word(1, 1));
}

void BM_ExportCsv(benchmark::State& state) {
    const std::string target = saved_file() + ".csv";
    int book = filled_book();
    for (auto _ : state) {
        if (!export_sheet_csv(book, target)) state.SkipWithError("export failed");
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(target));
    free_workbook(book);
    unlink(target.c_str());
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

void BM_ImportCsv(benchmark::State& state) {
    const std::string source = saved_file() + ".in.csv";
    int filled = filled_book();
    if (!export_sheet_csv(filled, source)) abort();
    free_workbook(filled);
    for (auto _ : state) {
        state.PauseTiming();
        int book = create_workbook();
        state.ResumeTiming();
        import_delimited_file(book, source.c_str(), 1, 1, 0, make_sheets_word(1, 1), 0);
        state.PauseTiming();
        if (workbook_by_number(book)->cell_count != kCells) state.SkipWithError("import incomplete");
        free_workbook(book);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(source));
    unlink(source.c_str());
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);

void BM_SaveWk1File(benchmark::State& state) {
    const std::string target = saved_file() + ".wk1";
    int book = filled_book(kLotusRows);
    for (auto _ : state) {
        if (!write_wk1_file(book, target.c_str(), 1)) state.SkipWithError("save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(target));
    state.counters["cells"] = kLotusRows * kColumns;
    free_workbook(book);
    unlink(target.c_str());
}
BENCHMARK(BM_SaveWk1File)->Unit(benchmark::kMillisecond);

void BM_LoadWk1File(benchmark::State& state) {
    const std::string source = saved_file() + ".in.wk1";
    int filled = filled_book(kLotusRows);
    if (!write_wk1_file(filled, source.c_str(), 1)) abort();
    free_workbook(filled);
    for (auto _ : state) {
        state.PauseTiming();
        int book = create_workbook();
        state.ResumeTiming();
        if (!read_wk1_file(book, source.c_str())) state.SkipWithError("load failed");
        state.PauseTiming();
        if (workbook_by_number(book)->cell_count != kLotusRows * kColumns) state.SkipWithError("load incomplete");
        free_workbook(book);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(source));
    unlink(source.c_str());
}
BENCHMARK(BM_LoadWk1File)->Unit(benchmark::kMillisecond);

void BM_SaveWk3File(benchmark::State& state) {
    const std::string target = saved_file() + ".wk3";
    int book = filled_book(kLotusRows);
    for (auto _ : state) {
        if (!write_wk3_file(book, target.c_str())) state.SkipWithError("save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(target));
    state.counters["fm3_bytes"] = static_cast<double>(file_bytes(fm3_path_for(target.c_str())));
    state.counters["cells"] = kLotusRows * kColumns;
    free_workbook(book);
    unlink(target.c_str());
    unlink(fm3_path_for(target.c_str()).c_str());
}
BENCHMARK(BM_SaveWk3File)->Unit(benchmark::kMillisecond);

void BM_LoadWk3File(benchmark::State& state) {
    const std::string source = saved_file() + ".in.wk3";
    int filled = filled_book(kLotusRows);
    if (!write_wk3_file(filled, source.c_str())) abort();
    free_workbook(filled);
    for (auto _ : state) {
        state.PauseTiming();
        int book = create_workbook();
        state.ResumeTiming();
        if (read_wk3_file(book, source.c_str()) != 1) state.SkipWithError("load failed");
        state.PauseTiming();
        if (workbook_by_number(book)->cell_count != kLotusRows * kColumns) state.SkipWithError("load incomplete");
        free_workbook(book);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(source));
    unlink(source.c_str());
    unlink(fm3_path_for(source.c_str()).c_str());
}
BENCHMARK(BM_LoadWk3File)->Unit(benchmark::kMillisecond);

}  // namespace
