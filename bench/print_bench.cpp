// Benchmarks of printing a full sheet without a window: 16383 rows by 10
// columns of numbers (grid and headings on, the default page) to PostScript
// and to plain text, and the same sheet with a border, a fill pattern and a
// font of its own on every cell. Each run reports the pages, the bytes
// written and the peak resident memory of the process.
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formula/builtin_registry.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "output/print_engine.h"
#include "output/ps_driver.h"
#include "window/mainform.h"

namespace {

constexpr int kRows = 16383;
constexpr int kColumns = 10;

int print_book(bool dressed) {
    std::setlocale(LC_NUMERIC, "C");
    install_builtin_entries();
    set_quiet_error_reporting(1);
    open_print_driver();
    const int book = create_workbook();
    copy_settings_to_book(book);
    set_print_sheets(book, 1);
    set_print_grid(book, 1);
    Workbook* wb = workbook_by_number(book);
    wb->default_column_width = 1000;
    wb->default_row_height = 100;
    wb->recalc_mode = 0;
    PageSettings page;
    get_page_setup(book, &page);
    page.headings_switch = 1;
    set_page_setup(book, &page);
    CellAttributes a = {};
    if (dressed) {
        a.top_border_style = a.bottom_border_style = a.left_border_style = a.right_border_style = 3;
        a.pattern = 10;
        a.pattern_color = 3;
        a.background = 5;
        a.font_family = FONT_TIMES_ROMAN;
        a.font_style = FONT_STYLE_BOLD;
    }
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            set_cell_number(book, 1, row, column, row * 10 + column + 0.25, dressed ? &a : nullptr);
    return book;
}

void print_sheet(benchmark::State& state, bool dressed, int type) {
    const int book = print_book(dressed);
    char path[] = "/tmp/qell-print-bench-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    RangeRef range;
    parse_range(book, "A1..J16383", 1, &range);
    PrinterSettings printer = fallback_printer_settings();
    printer.destination = 1;
    printer.output_type = type;
    snprintf(printer.output_path, sizeof printer.output_path, "%s", path);
    for (auto _ : state) print_range(PrintRequest{book, range, printer, nullptr});
    std::string text;
    if (FILE* file = fopen(path, "r")) {
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        fclose(file);
    }
    unlink(path);
    // Text pages end in a form feed; PostScript pages start with %%Page:.
    int pages = 0;
    const std::string marker = type == 1 ? "\f" : "\n%%Page: ";
    for (size_t at = 0; (at = text.find(marker, at)) != std::string::npos; at += marker.size()) ++pages;
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pages"] = pages;
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
    free_workbook(book);
}

void BM_PrintNumbersPostScript(benchmark::State& state) { print_sheet(state, false, 0); }
void BM_PrintNumbersText(benchmark::State& state) { print_sheet(state, false, 1); }
void BM_PrintDressedPostScript(benchmark::State& state) { print_sheet(state, true, 0); }

BENCHMARK(BM_PrintNumbersPostScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintNumbersText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintDressedPostScript)->Unit(benchmark::kMillisecond);

}  // namespace
