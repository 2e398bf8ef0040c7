// The chart objects on a polyline of 16383 vertices (a full column of data)
// with a marker at every vertex: building it, measuring it, drawing it into
// a 1024 x 768 pixmap of an X server (DISPLAY must name one, such as an
// Xvfb) and printing it as PostScript to /dev/null.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <malloc.h>

#include <cmath>

#include "charts/graph_context.h"
#include "charts/shapes.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"

namespace {

constexpr int kVertices = 16383;
constexpr int kWidth = 1024, kHeight = 768;

GraphObject* build_line(int marker) {
    GraphObject* line = create_line(line_style_by_index(2), 1, colour_slot_by_index(2), marker_by_index(marker), 0);
    for (int i = 0; i < kVertices; ++i)
        obj_add(line, create_point(static_cast<float>(i), static_cast<float>(std::sin(i * 0.01) * 100.0), 0, 0));
    return line;
}

// World (0..16383, -100..100) onto the pixmap, y down.
Matrix2D window_transform() {
    return {static_cast<float>(kWidth) / kVertices, 0, 0, 0, -static_cast<float>(kHeight) / 220.0f, kHeight / 2.0f};
}

void BM_ChartPolylineBuild(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        GraphObject* line = build_line(13);
        bytes = mallinfo2().uordblks - before;
        state.PauseTiming();
        obj_destroy(line);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    state.counters["bytes_per_vertex"] = static_cast<double>(bytes) / kVertices;
}
BENCHMARK(BM_ChartPolylineBuild)->Unit(benchmark::kMillisecond);

void BM_ChartPolylineMeasure(benchmark::State& state) {
    GraphObject* line = build_line(13);
    const Matrix2D device = window_transform();
    set_bbox_with_decorations(1);
    for (auto _ : state) {
        BoundingBox box;
        init_empty_box(&box);
        obj_bbox(line, &box, &device);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    obj_destroy(line);
}
BENCHMARK(BM_ChartPolylineMeasure)->Unit(benchmark::kMillisecond);

// One connection for the whole run: the bitmaps and private GCs of the
// chart library are made once, on the first display drawn on.
Display* bench_display() {
    static Display* display = getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    return display;
}

// Markers 1 (none) and 13 (filled squares).
void BM_ChartPolylineDrawX(benchmark::State& state) {
    Display* display = bench_display();
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const int screen = DefaultScreen(display);
    Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), kWidth, kHeight,
                                  static_cast<unsigned>(DefaultDepth(display, screen)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetGraphicsExposures(display, gc, False);
    load_graph_colour(display, BlackPixel(display, screen), 2);
    create_pattern_bitmaps(display);
    create_marker_bitmaps(display);
    GraphObject* line = build_line(static_cast<int>(state.range(0)));
    const Matrix2D device = window_transform();
    for (auto _ : state) {
        XSetForeground(display, gc, WhitePixel(display, screen));
        XFillRectangle(display, pixmap, gc, 0, 0, kWidth, kHeight);
        obj_draw_x(line, &device, display, pixmap, gc, nullptr);
        XSync(display, False);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    obj_destroy(line);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
}
BENCHMARK(BM_ChartPolylineDrawX)->Arg(1)->Arg(13)->Unit(benchmark::kMillisecond);

void BM_ChartPolylinePrint(benchmark::State& state) {
    GraphObject* line = build_line(13);
    const Matrix2D device = window_transform();
    OutputFontList* fonts = new_output_font_list(1);
    fonts->items[0].family = "Helvetica";
    fonts->items[0].size = 10;
    auto* job = new PrintJob();
    for (auto _ : state) {
        if (!output_open(&job->context, "PostScript", 2, "/dev/null", fonts, nullptr, 0, 0, "bench")) {
            state.SkipWithError("the output did not open");
            break;
        }
        output_begin_page(job->context);
        obj_draw_output(line, &device, nullptr, 0, nullptr, job);
        output_end_page(job->context);
        output_close(job->context);
        job->context = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    delete job;
    free_output_font_list(fonts);
    obj_destroy(line);
}
BENCHMARK(BM_ChartPolylinePrint)->Unit(benchmark::kMillisecond);

}  // namespace
