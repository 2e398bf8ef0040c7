// The cell painter and the scrolls on an X server (DISPLAY must name one,
// e.g. Xvfb with a screen larger than 1280 by 1024; without one the
// benchmarks are skipped). A main pane of about 1280 by 1024 pixels shows a
// sheet full of cells: numbers in several formats, labels, a few fonts and
// colours, and borders on one cell in ten. Every timing ends with XSync, so
// the server has drawn what was asked.
//
//   BM_RepaintPane         repaint_pane of the main pane (show_view_buffer
//                          through the hidden buffer when buffered)
//   BM_PageDown            one page down (the pane repainted)
//   BM_ScrollDownOneStep   one row down: the pane copied, one row painted
//   BM_ScrollRightOneStep  one column right
//   BM_RepaintPaneWithOverlays  repaint_pane with twelve overlays over the
//                          pane (filled and outlined rectangles and ovals,
//                          lines, texts, one anchored to a row far below)
// Arguments: zoom percent, and 1 for the hidden buffer (the settings
// multibufferedPagingEnabled and multibufferedScrollingEnabled).
#include <benchmark/benchmark.h>

#include <X11/IntrinsicP.h>

#include <cstdio>
#include <cstdlib>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "window/headers.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/view.h"

namespace {

constexpr int kRows = 4000;
constexpr int kColumns = 60;
constexpr int kPaneWidth = 1280;
constexpr int kPaneHeight = 1024;

struct PaintSheet {
    WorkbookWindow* window = nullptr;
    SheetView* view = nullptr;
    Display* display = nullptr;
};

PaintSheet* paint_sheet() {
    static PaintSheet sheet;
    static bool tried = false;
    if (tried) return sheet.window ? &sheet : nullptr;
    tried = true;
    if (!getenv("DISPLAY")) return nullptr;
    if (!top_level_shell()) {
        static char name[] = "qell_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        if (!initialize_toolkit(&argc, argv, "Qllite4")) return nullptr;
    }
    read_settings();
    sheet.window = create_workbook_window(nullptr, -1, "Qllite4");
    if (!sheet.window) return nullptr;
    sheet.view = sheet.window->views[0];
    sheet.display = XtDisplay(sheet.window->shell);
    const int book = sheet.window->workbook;
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int k = row * 7 + column;
            if (k % 6 == 0) {
                char text[32];
                snprintf(text, sizeof text, "Item %d", k);
                set_cell_text(book, 1, row, column, text, nullptr);
            } else {
                set_cell_number(book, 1, row, column, k * 1.25 - 40, nullptr);
            }
        }
    const uint32_t sheets = make_sheets_word(1, 1);
    for (int column = 0; column < kColumns; column += 6) {
        set_range_format(book, 1, kRows, make_columns_word(column + 1, column + 1), sheets, NUMBER_FORMAT_FIXED, 2, 0);
        set_range_format(book, 1, kRows, make_columns_word(column + 2, column + 2), sheets, NUMBER_FORMAT_DOLLARS, 2, 0);
        set_range_format(book, 1, kRows, make_columns_word(column + 3, column + 3), sheets, NUMBER_FORMAT_PERCENT, 1,
                         0);
        set_range_font_style(book, 1, kRows, make_columns_word(column + 4, column + 4), sheets, FONT_STYLE_BOLD, 0);
        set_range_font_family(book, 1, kRows, make_columns_word(column + 5, column + 5), sheets, FONT_TIMES_ROMAN, 0);
        set_range_colors(book, 1, kRows, make_columns_word(column + 5, column + 5), sheets, 4, 1, 0);
    }
    // Borders on one cell in ten: every tenth column.
    for (int column = 0; column < kColumns; column += 10)
        set_range_bottom_border(book, 1, kRows, make_columns_word(column, column), sheets, 2, 3, 0);
    update_spill_over(book);
    open_view(sheet.window, 0, 100, 1, 1, 0, 41, 19, 0, 0, -1, -1, 1, 0, 0);
    XSync(sheet.display, False);
    volatile int stop = 0;
    drain_pending_events(&stop);
    // The main pane is made 1280 by 1024 pixels, whatever the fonts make
    // of the columns: the shell grows or shrinks by what the pane lacks.
    Widget pane = sheet.view->main_pane.widget;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int dw = kPaneWidth - pane->core.width, dh = kPaneHeight - pane->core.height;
        if (dw == 0 && dh == 0) break;
        Dimension width = 0, height = 0;
        XtVaGetValues(sheet.window->shell, XtNwidth, &width, XtNheight, &height, nullptr);
        XtVaSetValues(sheet.window->shell, XtNwidth, width + dw, XtNheight, height + dh, nullptr);
        XSync(sheet.display, False);
        drain_pending_events(&stop);
    }
    return &sheet;
}

// Sets the zoom and the hidden buffer of the arguments; false when there is
// no X server.
bool prepare(benchmark::State& state, PaintSheet** out) {
    PaintSheet* sheet = paint_sheet();
    if (!sheet) {
        state.SkipWithError("no X display");
        return false;
    }
    Settings* settings = settings_record();
    settings->multibufferedPagingEnabled = settings->multibufferedScrollingEnabled = static_cast<int>(state.range(1));
    set_view_zoom(sheet->view, static_cast<int>(state.range(0)));
    realize_view_drawables(sheet->view);
    go_home(sheet->view);
    XSync(sheet->display, False);
    volatile int stop = 0;
    drain_pending_events(&stop);
    state.counters["pane_w"] = sheet->view->main_pane.widget->core.width;
    state.counters["pane_h"] = sheet->view->main_pane.widget->core.height;
    state.counters["cols"] = sheet->view->main_pane.last_column - sheet->view->main_pane.first_column + 1;
    state.counters["rows"] = sheet->view->main_pane.last_row - sheet->view->main_pane.first_row + 1;
    *out = sheet;
    return true;
}

// Drops the exposure events the drawing left, outside the timing.
void drain(benchmark::State& state, PaintSheet* sheet) {
    state.PauseTiming();
    volatile int stop = 0;
    drain_pending_events(&stop);
    state.ResumeTiming();
}

// Repaints the pane in every turn; the requests of one repaint are counted.
void repaint_turns(benchmark::State& state, PaintSheet* sheet) {
    unsigned long requests = 0;
    for (auto _ : state) {
        const unsigned long before = XNextRequest(sheet->display);
        show_view_buffer(sheet->view);
        requests = XNextRequest(sheet->display) - before;
        XSync(sheet->display, False);
        drain(state, sheet);
    }
    state.counters["requests"] = static_cast<double>(requests);
}

void BM_RepaintPane(benchmark::State& state) {
    PaintSheet* sheet;
    if (!prepare(state, &sheet)) return;
    repaint_turns(state, sheet);
}

void BM_PageDown(benchmark::State& state) {
    PaintSheet* sheet;
    if (!prepare(state, &sheet)) return;
    for (auto _ : state) {
        page_down(sheet->view);
        XSync(sheet->display, False);
        if (sheet->view->main_pane.first_row > kRows - 100) {
            state.PauseTiming();
            go_home(sheet->view);
            state.ResumeTiming();
        }
        drain(state, sheet);
    }
}

void scroll_steps(benchmark::State& state, void (*step)(SheetView*), bool rows) {
    PaintSheet* sheet;
    if (!prepare(state, &sheet)) return;
    for (auto _ : state) {
        step(sheet->view);
        XSync(sheet->display, False);
        const SheetPane& main = sheet->view->main_pane;
        if ((rows ? main.first_row : main.first_column) > (rows ? kRows - 100 : kColumns - 25)) {
            state.PauseTiming();
            go_home(sheet->view);
            state.ResumeTiming();
        }
        drain(state, sheet);
    }
}

void BM_ScrollDownOneStep(benchmark::State& state) { scroll_steps(state, scroll_down_one_step, true); }
void BM_ScrollRightOneStep(benchmark::State& state) { scroll_steps(state, scroll_right_one_step, false); }

// Twelve overlays spread over the pane, taken away again afterwards.
void add_bench_overlays(int book) {
    for (int i = 0; i < 12; ++i) {
        Overlay* o = new_overlay(book);
        o->kind = static_cast<int16_t>(i % 4);
        o->sheet = 1;
        o->x1 = 40 + (i % 4) * 300;
        o->y1 = 30 + (i / 4) * 300;
        o->x2 = o->x1 + 220;
        o->y2 = o->y1 + 160;
        if (o->kind == OVERLAY_TEXT) {
            o->text.text = QLstrdup("An overlay text");
            o->text.font = 1 | 2 << 4;
            o->text.style = 1;
            o->text.color = 3;
            o->y2 = o->y1 - 14;
        } else if (o->kind == OVERLAY_LINE) {
            o->line.color = 4;
            o->line.width = 1;
            if (i == 6) {  // from the pane down to row 3000
                o->flags = OVERLAY_ANCHOR_ROW2;
                o->row2 = 3000;
                o->y2 = 0;
            }
        } else {
            o->shape.pattern = static_cast<uint8_t>(i < 4 ? 9 : 0);
            o->shape.fill = static_cast<uint16_t>(5 | 1 << 6 | 1 << 12);
            o->shape.outline = 2;
        }
        put_overlay_on_top(book, o);
    }
}

void BM_RepaintPaneWithOverlays(benchmark::State& state) {
    PaintSheet* sheet;
    if (!prepare(state, &sheet)) return;
    const int book = sheet->window->workbook;
    add_bench_overlays(book);
    repaint_turns(state, sheet);
    state.counters["overlays"] = count_overlays(book);
    free_overlays(book);
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"zoom", "buffered"});
    for (int zoom : {100, 50, 75, 33, 150, 25})
        for (int buffered : {0, 1}) b->Args({zoom, buffered});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_RepaintPane)->Apply(arguments);
BENCHMARK(BM_RepaintPaneWithOverlays)->Apply([](benchmark::internal::Benchmark* b) {
    b->ArgNames({"zoom", "buffered"})->Args({100, 0})->Args({50, 0})->Unit(benchmark::kMillisecond);
});
BENCHMARK(BM_PageDown)->Apply(arguments);
BENCHMARK(BM_ScrollDownOneStep)->Apply(arguments);
BENCHMARK(BM_ScrollRightOneStep)->Apply(arguments);
