// Benchmarks of printed output: a full sheet of cell texts written through
// the graphics output layer and the PostScript driver, and the text width
// questions the print engine asks while it lays out cells.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "output/graphics_output.h"

namespace {

constexpr int kRows = 16383;
constexpr int kColumns = 8;
constexpr int kRowsPerPage = 60;

struct Output {
    char path[32] = "/tmp/qell-bench-XXXXXX";
    OutputFontList* fonts = nullptr;
    GraphicsContext* context = nullptr;
    Output() {
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        fonts = new_output_font_list(2);
        fonts->items[0] = {"Helvetica", 1, 10, 4, 0, 0, 0, -1, "", nullptr};
        fonts->items[1] = {"Times", 1, 10, 7, 0, 0, 0, -1, "", nullptr};
        output_open(&context, "PostScript", 2, path, fonts, nullptr, 0, 0, "bench");
    }
    ~Output() {
        output_close(context);
        free_output_font_list(fonts);
        unlink(path);
    }
};

// 16383 rows of 8 cells, right-aligned numbers as the print engine places
// them: measure, move, show; a page every 60 rows.
void BM_PrintSheetText(benchmark::State& state) {
    long bytes = 0;
    for (auto _ : state) {
        Output out;
        GraphicsContext* c = out.context;
        char text[32];
        for (int row = 0; row < kRows; ++row) {
            if (row % kRowsPerPage == 0) {
                if (row) output_end_page(c);
                output_begin_page(c);
            }
            double y = 750 - (row % kRowsPerPage) * 12;
            for (int column = 0; column < kColumns; ++column) {
                snprintf(text, sizeof text, "%d.%02d", row * 7 + column, row % 100);
                output_set_font(c, column % 2);
                double width = output_text_width(c, text);
                output_move_to(c, 40 + 70 * (column + 1) - width, y);
                output_draw_text(c, text);
            }
        }
        output_end_page(c);
        fflush(c->output_file);
        struct stat info;
        if (stat(out.path, &info) == 0) bytes = static_cast<long>(info.st_size);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PrintSheetText)->Unit(benchmark::kMillisecond);

void BM_TextWidth(benchmark::State& state) {
    Output out;
    double sum = 0;
    for (auto _ : state) {
        sum += output_text_width(out.context, "Total 1,234,567.89");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextWidth);

}  // namespace
