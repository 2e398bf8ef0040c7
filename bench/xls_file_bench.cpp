// Benchmarks of the Excel files: the sheet of the native file benchmarks
// (16383 rows by 10 columns, numbers in A..E and formulas in F..J that read
// their row and the row above) exported as a BIFF5 workbook with Xlswrite
// (its natural-order recalculation included) and that file imported into a
// new workbook with Xlsread (its recalculation included), without a
// window. Counter: the file's bytes.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "bench/bench_sheet.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/builtin_registry.h"
#include "model/cell.h"
#include "model/qlg_error.h"

namespace {

constexpr int kRows = 16383;
constexpr int kColumns = 10;

int filled_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    int book = create_workbook();
    fill_bench_sheet(book, kRows, kColumns, nullptr);
    return book;
}

// A file of the sheet in a directory of its own, made once.
const std::string& exported_file() {
    static std::string path;
    if (path.empty()) {
        char dir[] = "/tmp/qell-bench-xls-XXXXXX";
        if (!mkdtemp(dir)) abort();
        path = std::string(dir) + "/sheet.xls";
        int book = filled_book();
        if (!Xlswrite(book, path.c_str(), 0, XLS_SAVE_WORKBOOK)) abort();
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

void BM_ExportXlsWorkbook(benchmark::State& state) {
    const std::string target = exported_file() + ".out.xls";
    int book = filled_book();
    for (auto _ : state) {
        if (!Xlswrite(book, target.c_str(), 0, XLS_SAVE_WORKBOOK)) state.SkipWithError("export failed");
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(target));
    free_workbook(book);
    unlink(target.c_str());
}
BENCHMARK(BM_ExportXlsWorkbook)->Unit(benchmark::kMillisecond);

void BM_ImportXlsWorkbook(benchmark::State& state) {
    const std::string& path = exported_file();
    for (auto _ : state) {
        state.PauseTiming();
        int book = create_workbook();
        state.ResumeTiming();
        if (Xlsread(book, path.c_str(), 0) != 1) state.SkipWithError("import failed");
        state.PauseTiming();
        if (workbook_by_number(book)->cell_count != kRows * kColumns) state.SkipWithError("import incomplete");
        free_workbook(book);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(file_bytes(path));
}
BENCHMARK(BM_ImportXlsWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
