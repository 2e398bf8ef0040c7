// Benchmarks of the Lotus readers on a sheet of everyday formulas, against
// the native reader on the same cells: the 8192 rows a Lotus worksheet
// holds, numbers of both signs in A..E and, in F..J, a choice by a
// comparison with 0 (=IF(D5>0,E5,-E5)), a sum (=SUM(A5..E5)), a product
// (=A5*B5*C5), a reference (=F5) and a sum of references (=G5+H5). The sheet
// is saved once as WK1 (write_wk1_file), as WK3 with its FM3 file
// (write_wk3_file) and as a native file (write_native_file); each run loads
// one file into an empty workbook, the passes over the formulas read and
// the recalculation included, without a window.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "bench/bench_sheet.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/wk1_file.h"
#include "fileio/wk3_file.h"
#include "formula/builtin_registry.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"

namespace {

constexpr int kRows = 8192;
constexpr int kColumns = 10;

int everyday_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    const int book = create_workbook();
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < 5; ++column)
            set_cell_number(book, 1, row, column, (row % 7 - 3) * 0.25 + column, nullptr);
    for (int row = 1; row <= kRows; ++row) {
        auto at = [row](int column) { return address_text(row, column); };
        const std::string texts[5] = {
            "=IF(" + at(3) + ">0," + at(4) + ",-" + at(4) + ")",
            "=SUM(" + at(0) + ".." + at(4) + ")",
            "=" + at(0) + "*" + at(1) + "*" + at(2),
            "=" + at(5),
            "=" + at(6) + "+" + at(7),
        };
        for (int i = 0; i < 5; ++i) set_cell_formula(book, 1, row, 5 + i, 1, texts[i].c_str(), nullptr, nullptr);
    }
    return book;
}

// The files of the sheet in a directory of their own, made once.
const std::string& saved_files() {
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/qell-bench-load-XXXXXX";
        if (!mkdtemp(name)) abort();
        dir = name;
        const int book = everyday_book();
        if (!write_wk1_file(book, (dir + "/sheet.wk1").c_str(), 1)) abort();
        if (!write_wk3_file(book, (dir + "/sheet.wk3").c_str())) abort();
        if (!write_native_file(book, (dir + "/sheet.ql4").c_str(), 6, 0)) abort();
        free_workbook(book);
        std::atexit([] {
            for (const char* file : {"/sheet.wk1", "/sheet.wk3", "/sheet.fm3", "/sheet.ql4"})
                unlink((dir + file).c_str());
            rmdir(dir.c_str());
        });
    }
    return dir;
}

template <typename Load>
void time_load(benchmark::State& state, const std::string& path, Load load) {
    for (auto _ : state) {
        state.PauseTiming();
        const int book = create_workbook();
        state.ResumeTiming();
        if (!load(book, path.c_str())) state.SkipWithError("load failed");
        state.PauseTiming();
        if (workbook_by_number(book)->cell_count != kRows * kColumns) state.SkipWithError("load incomplete");
        free_workbook(book);
        state.ResumeTiming();
    }
}

void BM_LoadWk1Everyday(benchmark::State& state) {
    time_load(state, saved_files() + "/sheet.wk1",
              [](int book, const char* path) { return read_wk1_file(book, path) != 0; });
}
BENCHMARK(BM_LoadWk1Everyday)->Unit(benchmark::kMillisecond);

void BM_LoadWk3Everyday(benchmark::State& state) {
    time_load(state, saved_files() + "/sheet.wk3",
              [](int book, const char* path) { return read_wk3_file(book, path) == 1; });
}
BENCHMARK(BM_LoadWk3Everyday)->Unit(benchmark::kMillisecond);

void BM_LoadNativeEveryday(benchmark::State& state) {
    time_load(state, saved_files() + "/sheet.ql4",
              [](int book, const char* path) { return read_native_file(book, path) != 0; });
}
BENCHMARK(BM_LoadNativeEveryday)->Unit(benchmark::kMillisecond);

}  // namespace
