// Benchmarks of text spill-over, on an X server (DISPLAY must name one, such
// as an Xvfb): a column of 16383 labels, each as wide as three columns,
// beside empty columns, in a real main window whose fonts measure them.
//
//   BM_FirstSpillPass       the first update_spill_over over all of them:
//                           every label measured, 32766 alias cells made;
//   BM_SpillPassAfterWidth  the pass after set_default_column_width: every
//                           label's aliases dropped, measured again and laid
//                           out anew.
// Counters: the alias cells made and the heap bytes each takes (its 32-byte
// record and its share of the pool's block headers).
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/xfonts.h"

namespace {

constexpr int kRows = 16383;

// One main window for the whole run, filled once.
struct SpillSheet {
    WorkbookWindow* window = nullptr;
    int book = 0;
    int width = 0;  // the default column width that makes each label three columns wide
};

SpillSheet* spill_sheet() {
    static SpillSheet sheet;
    static bool tried = false;
    if (tried) return sheet.window ? &sheet : nullptr;
    tried = true;
    if (!getenv("DISPLAY")) return nullptr;
    static char name[] = "qell_bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    if (!initialize_toolkit(&argc, argv, "Qllite4")) return nullptr;
    sheet.window = create_workbook_window(nullptr, -1, "Qllite4");
    if (!sheet.window) return nullptr;
    sheet.book = sheet.window->workbook;

    // A label about two and a half columns wide (plus its margin) covers
    // its own column and the next two.
    CellAttributes left = {};
    left.justification = JUSTIFY_LEFT;
    CellAttributes font = left;
    apply_default_attributes(sheet.book, &font);
    XFontStruct* x_font = load_font(font.font_family, font.font_style, font.font_size);
    sheet.width = default_column_width(sheet.book);
    const int column_pixels = column_width_to_pixels(sheet.window, sheet.width);
    std::string text = "label ";
    while (XTextWidth(x_font, text.c_str(), static_cast<int>(text.size())) + 2 < column_pixels * 5 / 2) text += 'x';

    // Filled while the columns are wide enough for every label, so that
    // nothing spills until the pass.
    set_default_column_width(sheet.book, sheet.width * 4);
    for (int row = 1; row <= kRows; ++row) set_cell_text(sheet.book, 1, row, 0, text.c_str(), &left);
    update_spill_over(sheet.book);
    return &sheet;
}

void count_aliases(benchmark::State& state, const SpillSheet& sheet) {
    const Workbook* book = workbook_by_number(sheet.book);
    int blocks = 0;
    for (const CellBlock* block = book->alias_pool.first; block; block = block->next) ++blocks;
    state.counters["alias_cells"] = book->alias_pool.count;
    state.counters["bytes_per_alias"] =
        book->alias_pool.count ? static_cast<double>(blocks) * sizeof(CellBlock) / book->alias_pool.count : 0;
}

void BM_FirstSpillPass(benchmark::State& state) {
    SpillSheet* sheet = spill_sheet();
    if (!sheet) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // No aliases, every label marked.
        set_default_column_width(sheet->book, sheet->width * 4);
        update_spill_over(sheet->book);
        set_default_column_width(sheet->book, sheet->width);
        state.ResumeTiming();
        update_spill_over(sheet->book);
    }
    count_aliases(state, *sheet);
}
BENCHMARK(BM_FirstSpillPass)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SpillPassAfterWidth(benchmark::State& state) {
    SpillSheet* sheet = spill_sheet();
    if (!sheet) {
        state.SkipWithError("no X display");
        return;
    }
    set_default_column_width(sheet->book, sheet->width);
    update_spill_over(sheet->book);
    bool narrower = false;
    for (auto _ : state) {
        state.PauseTiming();
        // A slightly different width: every label still covers three columns.
        narrower = !narrower;
        set_default_column_width(sheet->book, narrower ? sheet->width - 20 : sheet->width);
        state.ResumeTiming();
        update_spill_over(sheet->book);
    }
    count_aliases(state, *sheet);
}
BENCHMARK(BM_SpillPassAfterWidth)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
