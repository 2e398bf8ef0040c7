// The chart gallery: every chart of a workbook file drawn into an X pixmap
// (written as <name>-x.png) and printed alone on a PostScript page (<name>.ps,
// which scripts/chart_gallery.sh renders to <name>-ps.png), for a person to
// look at. The charts are named by their kind. Exits with 1 when the
// workbook does not open, a chart reports an error or a file cannot be
// written.
//
//     chart_gallery <workbook> <folder>
#include <X11/Xutil.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_draw.h"
#include "charts/graph_print.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/repaint.h"

namespace {

// Size in pixels of the pixmap, of the PNG and of each chart drawn. write_png reads this whole
// rectangle, so the pixmap must not be smaller.
constexpr int kWidth = 640, kHeight = 480;

// The graph type is the index into the table, so the order of the names is fixed by the type
// numbers. Types outside 0 to 15 share the last name, which keeps the file name valid.
const char* kind_name(int kind) {
    static const char* const names[] = {"line",    "surface", "pie",     "polar", "bar",     "hilo",
                                        "histogram", "contour", "scatter", "box",   "control", "lower",
                                        "upper",   "area",    "stackedbar", "none"};
    return kind >= 0 && kind < 16 ? names[kind] : "none";
}

// Copies the pixmap to the client and writes it row by row as 8-bit RGB. It returns false if the
// image, the file or a libpng step fails, and it releases whatever had been created by then.
bool write_png(Display* display, Pixmap pixmap, const std::string& path) {
    XImage* image = XGetImage(display, pixmap, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image) return false;
    FILE* file = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to setjmp, which then returns non-zero, makes ok false
    // and skips the writing block. The tests before it must stay in this order, since png_jmpbuf
    // needs a valid png.
    bool ok = file && png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(kWidth * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Takes the pixel as 0xRRGGBB; the casts keep the low 8 bits, so 0xff8040 becomes
                // ff, 80 and 40.
                row[x * 3] = static_cast<png_byte>(p >> 16);
                row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
                row[x * 3 + 2] = static_cast<png_byte>(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // fclose stands first so that the file is closed even when ok is already false. Its result
    // counts because buffered data may fail to reach the disk only at this point.
    if (file) ok = fclose(file) == 0 && ok;
    XDestroyImage(image);
    return ok;
}

// Prints one chart as a document of its own. The job is prepared before the output is opened:
// colours are loaded, the fonts the chart uses are collected, and the list built from them is
// handed to output_open. The result is false when the output cannot be opened.
bool print_alone(int book, int graph, Display* display, Pixmap pixmap, const std::string& path) {
    auto* job = new PrintJob();
    job->workbook = book;
    load_print_colour_table(job);
    collect_graph_fonts(book, graph, display, pixmap, job);
    build_print_font_list(job);
    bool ok = output_open(&job->context, "PostScript", 2, path.c_str(), job->fonts, job->patterns, 0, 0,
                          get_graph_name(book, graph)) != 0;
    if (ok) {
        print_graph(book, graph, display, pixmap, job, 0, 0, 1);
        output_close(job->context);
    }
    // The context is closed by now or was not opened, so the job must not keep pointing at it
    // while it is taken down.
    job->context = nullptr;
    free_print_font_list(job);
    delete job;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <workbook> <folder>\n", argv[0]);
        return 2;
    }
    // Gives the toolkit only the program name, so the workbook and folder arguments are not parsed
    // as toolkit options.
    int toolkit_argc = 1;
    // The test server resets when its last client leaves and drops a client
    // connecting at that moment: a connection held meanwhile keeps it up.
    Display* held = nullptr;
    // Tries for up to about 10 seconds, 100 attempts with a pause of 0.1 s after each failure.
    for (int attempt = 0; attempt < 100 && !(held = XOpenDisplay(nullptr)); ++attempt) usleep(100000);
    Widget shell = initialize_toolkit(&toolkit_argc, argv, "Qllite4");
    // Released only after the toolkit has made its own connection; closing it earlier could leave
    // the server without a client.
    if (held) XCloseDisplay(held);
    if (!shell) {
        fprintf(stderr, "%s: no X display\n", argv[0]);
        return 1;
    }
    read_settings();
    WorkbookWindow* window = create_workbook_window(argv[1], 1, "Qllite4");
    if (!window || !graph_by_number(window->workbook, 1)) {
        fprintf(stderr, "%s: %s holds no chart\n", argv[0], argv[1]);
        return 1;
    }
    const int book = window->workbook;
    Display* display = XtDisplay(window->shell);
    const int screen = DefaultScreen(display);
    Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), kWidth, kHeight,
                                  static_cast<unsigned>(DefaultDepth(display, screen)));
    int failures = 0;
    for (int g = 1; g <= 100; ++g) {
        // Chart numbers may have gaps, so a missing number is skipped and does not end the loop.
        if (!graph_by_number(book, g)) continue;
        // The chart at the pixmap's size rather than its own.
        if (graph_char_width(book) > 0 && graph_line_height(book) > 0) {
            set_graph_width(book, g, static_cast<float>(kWidth) / static_cast<float>(graph_char_width(book)));
            set_graph_height(book, g, static_cast<float>(kHeight) / static_cast<float>(graph_line_height(book)));
        }
        const std::string base = std::string(argv[2]) + "/" + kind_name(get_graph_type(book, g));
        draw_graph(book, g, display, pixmap);
        if (graph_error_happened()) {
            fprintf(stderr, "%s: chart %d (%s) reported message %d\n", argv[0], g, kind_name(get_graph_type(book, g)),
                    last_reported_message());
            ++failures;
        }
        // If the PNG fails, the PostScript page is not attempted, and the pair counts as one
        // failure. A chart that reported an error above is still written, so its output can be
        // looked at.
        if (!write_png(display, pixmap, base + "-x.png") || !print_alone(book, g, display, pixmap, base + ".ps")) {
            fprintf(stderr, "%s: %s not written\n", argv[0], base.c_str());
            ++failures;
        }
    }
    XFreePixmap(display, pixmap);
    return failures ? 1 : 0;
}
