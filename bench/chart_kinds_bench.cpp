// Whole charts from sheet data, on an X server (DISPLAY must name one, such
// as an Xvfb), in a real main window:
//
//   BM_LineChartDraw       a line chart with a marker at every point over a
//                          full column of (X, Y) rows (16383), built from the
//                          sheet, fitted and drawn into a 1024 x 768 pixmap
//                          (draw_graph, ended by XSync);
//   BM_LineChartPrint      that chart printed alone as PostScript to
//                          /dev/null (fonts collected, output opened, the
//                          page, output closed);
//   BM_SurfaceDraw/Print   a surface chart of 100 x 100 heights;
//   BM_ContourDraw/Print   a contour chart of the same heights;
//   BM_ChangeShown         one data cell of the line chart changed as typing
//                          changes it, the dependents recalculated, the
//                          chart redrawn in its cell and the pane repainted
//                          (ended by XSync).
// Counter: the heap bytes per data point the line chart keeps after it was
// drawn (its tree and the pick list of the drawing).
// Run: see README.md (Development, Benchmarks).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>

#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_draw.h"
#include "charts/graph_instance.h"
#include "charts/graph_print.h"
#include "charts/graph_slots.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/pixmaps.h"
#include "window/repaint.h"

namespace {

constexpr int kRows = 16383;
constexpr int kMesh = 100;
constexpr int kWidth = 1024, kHeight = 768;

struct ChartSheet {
    WorkbookWindow* window = nullptr;
    Display* display = nullptr;
    int book = 0;
    int line = 0, surface = 0, contour = 0;
    Pixmap pixmap = 0;
};

// The description sized so that the chart is the pixmap's size.
void size_chart(const ChartSheet& sheet, int graph) {
    set_graph_width(sheet.book, graph, static_cast<float>(kWidth) / static_cast<float>(graph_char_width(sheet.book)));
    set_graph_height(sheet.book, graph,
                     static_cast<float>(kHeight) / static_cast<float>(graph_line_height(sheet.book)));
}

ChartSheet* chart_sheet() {
    static ChartSheet sheet;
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
    if (!sheet.window || graph_char_width(sheet.window->workbook) <= 0) return nullptr;
    sheet.display = XtDisplay(sheet.window->shell);
    const int book = sheet.book = sheet.window->workbook;
    set_quiet_error_reporting(1);
    for (int row = 1; row <= kRows; ++row) {
        set_cell_number(book, 1, row, 0, row, nullptr);
        set_cell_number(book, 1, row, 1, std::sin(row * 0.01) * 100.0, nullptr);
    }
    // Heights of a 100 x 100 mesh in D1..CY100: a bowl with ripples.
    for (int j = 0; j < kMesh; ++j)
        for (int i = 0; i < kMesh; ++i) {
            const double x = (i - 49.5) / 10, y = (j - 49.5) / 10;
            set_cell_number(book, 1, j + 1, 3 + i, x * x + y * y + 3 * std::sin(x * 2) * std::cos(y * 2), nullptr);
        }
    sheet.line = new_graph(book);
    set_dataset_x_range(book, sheet.line, 0, "A1..A16383");
    set_dataset_y_range(book, sheet.line, 0, "B1..B16383");
    set_dataset_marker(book, sheet.line, 0, 2);
    set_dataset_line_color(book, sheet.line, 0, 5);
    for (int* graph : {&sheet.surface, &sheet.contour}) {
        *graph = new_graph(book);
        set_graph_type(book, *graph, graph == &sheet.surface ? CHART_SURFACE : CHART_CONTOUR);
        set_dataset_z_range(book, *graph, 0, "D1..CY100");
        set_dataset_fill_style(book, *graph, 0, 2);
        set_dataset_fill_color(book, *graph, 0, 5);
        set_dataset_shade_type(book, *graph, 0, 2);
        set_graph_legend(book, *graph, 1);
    }
    for (int graph : {sheet.line, sheet.surface, sheet.contour}) size_chart(sheet, graph);
    const int screen = DefaultScreen(sheet.display);
    sheet.pixmap = XCreatePixmap(sheet.display, RootWindow(sheet.display, screen), kWidth, kHeight,
                                 static_cast<unsigned>(DefaultDepth(sheet.display, screen)));
    // The line chart in cell CZ1 of the window, out of the way of the data.
    set_chart_cell(book, 1, 1, 103, sheet.line, nullptr);
    XSync(sheet.display, False);
    volatile int stop = 0;
    drain_pending_events(&stop);
    return &sheet;
}

void draw_chart(benchmark::State& state, int ChartSheet::*which) {
    ChartSheet* sheet = chart_sheet();
    if (!sheet) {
        state.SkipWithError("no X display");
        return;
    }
    const int graph = sheet->*which;
    // What the chart keeps after a drawing: its tree and pick list.
    clear_graph_objects(sheet->book, graph);
    const size_t before = mallinfo2().uordblks;
    draw_graph(sheet->book, graph, sheet->display, sheet->pixmap);
    XSync(sheet->display, False);
    const size_t kept = mallinfo2().uordblks - before;
    if (graph_error_happened()) state.SkipWithError("the chart reported an error");
    for (auto _ : state) {
        draw_graph(sheet->book, graph, sheet->display, sheet->pixmap);
        XSync(sheet->display, False);
    }
    const double points = which == &ChartSheet::line ? kRows : kMesh * kMesh;
    state.counters["bytes_per_point"] = static_cast<double>(kept) / points;
}

void print_chart(benchmark::State& state, int ChartSheet::*which) {
    ChartSheet* sheet = chart_sheet();
    if (!sheet) {
        state.SkipWithError("no X display");
        return;
    }
    const int graph = sheet->*which;
    draw_graph(sheet->book, graph, sheet->display, sheet->pixmap);
    for (auto _ : state) {
        PrintJob job = {};
        job.workbook = sheet->book;
        load_print_colour_table(&job);
        collect_graph_fonts(sheet->book, graph, sheet->display, sheet->pixmap, &job);
        build_print_font_list(&job);
        if (!output_open(&job.context, "PostScript", 2, "/dev/null", job.fonts, job.patterns, 0, 0, "bench")) {
            state.SkipWithError("the output did not open");
            break;
        }
        print_graph(sheet->book, graph, sheet->display, sheet->pixmap, &job, 0, 0, 1);
        output_close(job.context);
        job.context = nullptr;
        free_print_font_list(&job);
    }
}

void BM_LineChartDraw(benchmark::State& state) { draw_chart(state, &ChartSheet::line); }
void BM_LineChartPrint(benchmark::State& state) { print_chart(state, &ChartSheet::line); }
void BM_SurfaceDraw(benchmark::State& state) { draw_chart(state, &ChartSheet::surface); }
void BM_SurfacePrint(benchmark::State& state) { print_chart(state, &ChartSheet::surface); }
void BM_ContourDraw(benchmark::State& state) { draw_chart(state, &ChartSheet::contour); }
void BM_ContourPrint(benchmark::State& state) { print_chart(state, &ChartSheet::contour); }
BENCHMARK(BM_LineChartDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineChartPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfacePrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourPrint)->Unit(benchmark::kMillisecond);

void BM_ChangeShown(benchmark::State& state) {
    ChartSheet* sheet = chart_sheet();
    if (!sheet) {
        state.SkipWithError("no X display");
        return;
    }
    refresh_graph_pixmap(sheet->window, sheet->line);
    XSync(sheet->display, False);
    RangeRef cell;
    make_range(&cell, 1, 8000, 1, 1, 8000, 1, 0);
    double value = 0;
    for (auto _ : state) {
        // As the edit line commits a typed number.
        set_cell_number(sheet->book, 1, 8000, 1, value, nullptr);
        value = value > 50 ? -50 : value + 25;
        add_changed_range(sheet->book, cell);
        recalc_dependents(sheet->book);
        XSync(sheet->display, False);
    }
}
BENCHMARK(BM_ChangeShown)->Unit(benchmark::kMillisecond);

}  // namespace
