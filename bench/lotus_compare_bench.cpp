// Benchmarks of the Lotus readers on files whose formulas compare: the
// 8192 rows a Lotus worksheet holds, numbers in A..E (of both signs) and,
// in F..J, formulas that choose by a comparison of a number with 0
// (=IF(A5>0,E5,-E5) in F5, =IF(B5>0,F5,-F5) in G5: the number column's
// value against 0, then the cell to the left or its negation). The sheet is
// saved as WK1 (write_wk1_file) and as WK3 with its FM3 file
// (write_wk3_file) once; each run loads the file into an empty workbook
// (read_wk1_file, read_wk3_file), the pass that gives the file's "&" and
// comparisons their Lotus meaning and the recalculation included, without
// a window.
// A file of another program whose comparisons the program has other forms
// for: labels "yes" and "No" in A..D, numbers in E, =IF(A5="yes",E5,-E5)
// in F5 and the like in G..J (a label against a text: read as
// @EXACT(@UPPER(A5),"YES")), written record by record with the worksheet
// library and loaded the same way.
// A sheet of everyday formulas against the native reader on the same cells:
// numbers of both signs in A..E and, in F..J, a choice by a comparison with
// 0 (=IF(D5>0,E5,-E5)), a sum (=SUM(A5..E5)), a product (=A5*B5*C5), a
// reference (=F5) and a sum of references (=G5+H5), saved as WK1, as WK3
// and as a native file (write_native_file) and loaded the same way
// (read_native_file for the native one).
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
#include "fileio/worksheet.h"
#include "formula/builtin_registry.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"

namespace {

constexpr int kRows = 8192;
constexpr int kColumns = 10;

int compared_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    const int book = create_workbook();
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < kColumns / 2; ++column)
            set_cell_number(book, 1, row, column, row * 0.25 + column - 1000, nullptr);
    for (int row = 1; row <= kRows; ++row)
        for (int column = kColumns / 2; column < kColumns; ++column) {
            const std::string number = address_text(row, column - kColumns / 2);
            const std::string left = address_text(row, column - 1);
            const std::string text = "=IF(" + number + ">0," + left + ",-" + left + ")";
            set_cell_formula(book, 1, row, column, 1, text.c_str(), nullptr, nullptr);
        }
    return book;
}

void write_peer_file(const std::string& path) {
    WorksheetStream stream;
    if (!open_worksheet(&stream, "", path.c_str())) abort();
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < 4; ++column)
            write_label_cell(&stream, 0x7f, column, row, (row + column) % 2 ? "No" : "yes");
        write_number_cell(&stream, 0x7f, 4, row, row * 0.25);
        for (int column = kColumns / 2; column < kColumns; ++column) {
            const int tested = column - kColumns / 2;
            const std::string text = "@IF(" + address_text(row + 1, tested) + "=\"yes\"," +
                                     address_text(row + 1, 4) + ",-" + address_text(row + 1, 4) + ")";
            const bool yes = tested < 4 && (row + tested) % 2 == 0;
            write_formula_cell(&stream, 0x7f, column, row, text.c_str(), yes ? row * 0.25 : -row * 0.25);
        }
    }
    if (close_worksheet(&stream) != 0) abort();
}

// The files of the sheet in a directory of their own, made once.
const std::string& saved_files() {
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/qell-bench-lotus-XXXXXX";
        if (!mkdtemp(name)) abort();
        dir = name;
        const int book = compared_book();
        if (!write_wk1_file(book, (dir + "/compare.wk1").c_str(), 1)) abort();
        if (!write_wk3_file(book, (dir + "/compare.wk3").c_str())) abort();
        free_workbook(book);
        write_peer_file(dir + "/peer.wk1");
        std::atexit([] {
            for (const char* file : {"/compare.wk1", "/compare.wk3", "/compare.fm3", "/peer.wk1"})
                unlink((dir + file).c_str());
            rmdir(dir.c_str());
        });
    }
    return dir;
}

int everyday_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    const int book = create_workbook();
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < kColumns / 2; ++column)
            set_cell_number(book, 1, row, column, (row % 7 - 3) * 0.25 + column, nullptr);
    for (int row = 1; row <= kRows; ++row) {
        auto at = [row](int column) { return address_text(row, column); };
        const std::string texts[kColumns / 2] = {
            "=IF(" + at(3) + ">0," + at(4) + ",-" + at(4) + ")",
            "=SUM(" + at(0) + ".." + at(4) + ")",
            "=" + at(0) + "*" + at(1) + "*" + at(2),
            "=" + at(5),
            "=" + at(6) + "+" + at(7),
        };
        for (int i = 0; i < kColumns / 2; ++i)
            set_cell_formula(book, 1, row, kColumns / 2 + i, 1, texts[i].c_str(), nullptr, nullptr);
    }
    return book;
}

// The files of the everyday sheet in a directory of their own, made once.
const std::string& everyday_files() {
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/qell-bench-everyday-XXXXXX";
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

void BM_LoadWk1Comparisons(benchmark::State& state) {
    time_load(state, saved_files() + "/compare.wk1",
              [](int book, const char* path) { return read_wk1_file(book, path) != 0; });
}
BENCHMARK(BM_LoadWk1Comparisons)->Unit(benchmark::kMillisecond);

void BM_LoadWk1TextComparisons(benchmark::State& state) {
    time_load(state, saved_files() + "/peer.wk1",
              [](int book, const char* path) { return read_wk1_file(book, path) != 0; });
}
BENCHMARK(BM_LoadWk1TextComparisons)->Unit(benchmark::kMillisecond);

void BM_LoadWk3Comparisons(benchmark::State& state) {
    time_load(state, saved_files() + "/compare.wk3",
              [](int book, const char* path) { return read_wk3_file(book, path) == 1; });
}
BENCHMARK(BM_LoadWk3Comparisons)->Unit(benchmark::kMillisecond);

void BM_LoadWk1Everyday(benchmark::State& state) {
    time_load(state, everyday_files() + "/sheet.wk1",
              [](int book, const char* path) { return read_wk1_file(book, path) != 0; });
}
BENCHMARK(BM_LoadWk1Everyday)->Unit(benchmark::kMillisecond);

void BM_LoadWk3Everyday(benchmark::State& state) {
    time_load(state, everyday_files() + "/sheet.wk3",
              [](int book, const char* path) { return read_wk3_file(book, path) == 1; });
}
BENCHMARK(BM_LoadWk3Everyday)->Unit(benchmark::kMillisecond);

void BM_LoadNativeEveryday(benchmark::State& state) {
    time_load(state, everyday_files() + "/sheet.ql4",
              [](int book, const char* path) { return read_native_file(book, path) != 0; });
}
BENCHMARK(BM_LoadNativeEveryday)->Unit(benchmark::kMillisecond);

}  // namespace
