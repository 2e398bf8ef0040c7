// Benchmarks of the lookups over a full column (16383 rows): VLOOKUP and
// MATCH of the last value, PRODUCT of the column, and loading a linked file
// of 16383 cells into the cache (first XVALUE after the file changed).
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_sheet.h"

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/file_link.h"
#include "model/cell.h"
#include "model/cell_value.h"

namespace {

constexpr int kRows = 16383;

int column_book() {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    int book = create_workbook();
    for (int row = 1; row <= kRows; ++row) {
        set_cell_number(book, 1, row, 0, row, nullptr);
        set_cell_number(book, 1, row, 1, 1 + 1.0 / row, nullptr);
    }
    return book;
}

void run_formula(benchmark::State& state, const char* text) {
    int book = column_book();
    time_formula(state, book, 1, 1, 5, text, kRows);
    free_workbook(book);
}

void BM_VlookupLastRow(benchmark::State& state) { run_formula(state, "=VLOOKUP(16383,A1..B16383,1)"); }
void BM_MatchLastRow(benchmark::State& state) { run_formula(state, "=MATCH(16383,A1..A16383)"); }
void BM_ProductColumn(benchmark::State& state) { run_formula(state, "=PRODUCT(B1..B16383)"); }

// XVALUE of a 16383-cell native file whose modification time changes
// before every call, so that each call loads the whole file again.
void BM_LinkedFileReload(benchmark::State& state) {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    char dir[] = "/tmp/qell_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string path = std::string(dir) + "/linked.qlv";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("0::QLV4.0\n", f);
    for (int row = 1; row <= kRows; ++row) std::fprintf(f, "Cn@A%d::=%d\nCl@B%d::\"label %d\"\n", row, row, row, row);
    std::fclose(f);
    int book = create_workbook();
    std::string text = "=XVALUE(\"" + path + "\",A16383)";
    CompiledFormula formula;
    compile_formula(book, text.c_str(), 1, &formula);
    long stamp = 0;
    double result = 0;
    for (auto _ : state) {
        timespec times[2] = {{0, UTIME_OMIT}, {1700000000, ++stamp % 1000000000}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        Value v;
        evaluate_formula(&v, book, 1, 1, 5, formula.nodes, formula.root);
        result = v.tag == VAL_NUMBER ? static_cast<double>(v.number) : -1;
        free_value(&v);
    }
    state.counters["result"] = result;
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
    clear_compiled_formula(&formula);
    free_workbook(book);
    unlink(path.c_str());
    rmdir(dir);
}

BENCHMARK(BM_VlookupLastRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchLastRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductColumn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkedFileReload)->Unit(benchmark::kMillisecond);

}  // namespace
