// Graphs of a workbook with a real main window: drawn into pixmaps and read
// back, with the 16-pixel rules and only the background after an error;
// surfaces and contours; picking; printed standalone and in a sheet page,
// rendered by Ghostscript; the X resources and colormap cells of many
// drawings; copies of drawn graphs; chart cells naming no graph.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "charts/attributes.h"
#include "charts/axes.h"
#include "charts/datasets.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_draw.h"
#include "charts/graph_instance.h"
#include "charts/graph_print.h"
#include "charts/graph_slots.h"
#include "charts/shapes.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "model/view_services.h"
#include "model/wb_options.h"
#include "tests/support/toolkit_setup.h"
#include "window/settings_reader.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "output/print_render.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/private_server.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/pixmaps.h"
#include "window/repaint.h"
#include "window/xfonts.h"

namespace {

constexpr int kWhite = 0xffffff;

class ChartWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!getenv("DISPLAY")) return;
        if (!top_level_shell()) {
            static char arg0[] = "test_charts";
            static char* argv[] = {arg0, nullptr};
            int argc = 1;
            if (!initialize_test_toolkit(&argc, argv, "Qllite4")) return;
        }
        read_settings();
        window = create_workbook_window(nullptr, 1, "Qllite4");
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no X display";
        display = XtDisplay(window->shell);
        if (DefaultDepth(display, DefaultScreen(display)) < 24) GTEST_SKIP() << "needs a true-colour screen";
        book = window->workbook;
        set_quiet_error_reporting(1);
        // Z heights over a 4 x 4 block A1..D4 (x along the columns), a
        // column of numbers in F1..F6 and an annotation in H1.
        for (int r = 1; r <= 4; ++r)
            for (int c = 0; c < 4; ++c) set_cell_number(book, 1, r, c, r * c, nullptr);
        for (int r = 1; r <= 6; ++r) set_cell_number(book, 1, r, 5, r * r, nullptr);
        set_cell_text(book, 1, 1, 7, "(3,20)Mark", nullptr);
    }
    void TearDown() override {
        if (!window) return;
        for (Pixmap p : pixmaps) XFreePixmap(display, p);
        pixmaps.clear();
        delete_all_graphs(book);
        set_quiet_error_reporting(0);
    }
    Pixmap pixmap(int width, int height, unsigned long fill = 0x00ff00) {
        Pixmap p = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned>(width),
                                 static_cast<unsigned>(height),
                                 static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
        GC gc = XCreateGC(display, p, 0, nullptr);
        XSetForeground(display, gc, fill);
        XFillRectangle(display, p, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(display, gc);
        pixmaps.push_back(p);
        return p;
    }
    // Every pixel's colour and how often it shows.
    std::multiset<int> colours(Pixmap p, int width, int height, int x = 0, int y = 0) {
        XImage* image = XGetImage(display, p, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        std::multiset<int> seen;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) seen.insert(static_cast<int>(XGetPixel(image, i, j) & 0xffffff));
        XDestroyImage(image);
        return seen;
    }
    int line_graph() {
        const int g = new_graph(book);
        set_dataset_y_range(book, g, 0, "F1..F6");
        set_dataset_annotation_range(book, g, 0, "H1");
        set_graph_title(book, g, "Squares");
        // The Y axis from 0 to 40 (ticks 0, 10, ..., 40).
        set_graph_y_auto_scale(book, g, 0);
        set_graph_y_scale_min(book, g, 0);
        set_graph_y_scale_max(book, g, 40);
        return g;
    }
    int surface_graph(int kind) {
        const int g = new_graph(book);
        set_graph_type(book, g, kind);
        set_dataset_z_range(book, g, 0, "A1..D4");
        set_dataset_fill_color(book, g, 0, 5);  // blue
        set_dataset_fill_style(book, g, 0, 2);  // solid
        set_dataset_shade_type(book, g, 0, 2);  // by height
        return g;
    }

    // Rows 1..last row, columns A..last column of sheet 1 printed as
    // PostScript into the file.
    void print_sheet_to(const TempFile& file, int last_row, int last_column) {
        PrinterSettings printer = fallback_printer_settings();
        printer.destination = 1;
        printer.output_type = 0;
        snprintf(printer.output_path, sizeof printer.output_path, "%s", file.path.c_str());
        RangeRef range;
        make_range(&range, 1, 1, 0, 1, last_row, last_column, 0);
        print_range(PrintRequest{book, range, printer, nullptr});
    }

    static WorkbookWindow* window;
    Display* display = nullptr;
    int book = 0;
    std::vector<Pixmap> pixmaps;
};
WorkbookWindow* ChartWindow::window = nullptr;

// A zero or a negative value on a logarithmic axis is an error of the chart
// (Cell J2 told in the error dialog), in every kind that has such an axis:
// the drawing, in a graph window or a chart cell alike, shows only the
// background, and so does the chart printed from it; with the value
// positive again the chart is drawn and printed.
TEST_F(ChartWindow, NotPositiveOnALogAxisShowsAndPrintsOnlyTheBackground) {
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c < 3; ++c) set_cell_number(book, 1, r, 9 + c, r * (c + 1), nullptr);  // J1..L4
    enum Axis { X = 1, Y = 2, Z = 4 };
    const struct {
        int kind;
        int log;
        const char *x, *y, *z, *lo, *hi, *lo_var, *hi_var;
    } cases[] = {
        {CHART_LINE, Y, "", "J1..J4", "", "", "", "", ""},
        {CHART_BAR, Y, "", "J1..J4", "", "", "", "", ""},
        {CHART_AREA, Y, "", "J1..J4", "", "", "", "", ""},
        {CHART_STACKED_BAR, Y, "", "J1..J4", "", "", "", "", ""},
        {CHART_SCATTER, X, "J1..J4", "K1..K4", "", "", "", "", ""},
        {CHART_HISTOGRAM, X, "J1..J4", "", "", "", "", "", ""},
        {CHART_HILO, Y, "", "K1..K4", "", "J1..J4", "L1..L4", "", ""},
        {CHART_BOX, Y, "", "K1..K4", "", "", "", "J1..J4", "L1..L4"},
        {CHART_POLAR, Y, "K1..K4", "J1..J4", "", "", "", "", ""},
        {CHART_CONTROL, Y, "", "J1..J4", "", "", "", "J1..J4", ""},
        {CHART_SURFACE, Z, "", "", "J1..L4", "", "", "", ""},
        {CHART_CONTOUR, Z, "", "", "J1..L4", "", "", "", ""},
    };
    auto print_alone = [&](int g, Pixmap p, std::string* path) {
        auto* job = new PrintJob();
        job->workbook = book;
        load_print_colour_table(job);
        collect_graph_fonts(book, g, display, p, job);
        build_print_font_list(job);
        static int serial = 0;
        *path = std::string(testing::TempDir()) + "/log-chart-" + std::to_string(getpid()) + "-" +
                std::to_string(++serial) + ".ps";
        const bool opened =
            output_open(&job->context, "PostScript", 2, path->c_str(), job->fonts, job->patterns, 0, 0, "test");
        if (opened) {
            print_graph(book, g, display, p, job, 0, 0, 1);
            output_close(job->context);
        }
        job->context = nullptr;
        free_print_font_list(job);
        delete job;
        return opened;
    };
    auto dark_pixels = [](const std::string& path) {
        Picture page;
        if (!render_page(path, 1, &page)) return -1;
        int dark = 0;
        for (int y = 0; y < page.height; y += 2)
            for (int x = 0; x < page.width; x += 2) dark += (page.at(x, y) & 0xffffff) != kWhite;
        return dark;
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int g = new_graph(book);
        set_graph_type(book, g, c.kind);
        set_graph_title(book, g, "Logged");
        set_graph_x_axis_log(book, g, (c.log & X) != 0);
        set_graph_y_axis_log(book, g, (c.log & Y) != 0);
        set_graph_z_axis_log(book, g, (c.log & Z) != 0);
        set_graph_x_ticks(book, g, 4);  // the histogram's bins
        set_dataset_x_range(book, g, 0, c.x);
        set_dataset_y_range(book, g, 0, c.y);
        set_dataset_z_range(book, g, 0, c.z);
        set_dataset_lo_range(book, g, 0, c.lo);
        set_dataset_hi_range(book, g, 0, c.hi);
        set_dataset_lo_var_range(book, g, 0, c.lo_var);
        set_dataset_hi_var_range(book, g, 0, c.hi_var);
        for (const double j2 : {2.0, ++serial % 2 ? 0.0 : -2.0, 2.0}) {
            SCOPED_TRACE(j2);
            set_cell_number(book, 1, 2, 9, j2, nullptr);
            Pixmap p = pixmap(300, 200);
            set_quiet_error_reporting(1);
            draw_graph(book, g, display, p);
            const bool positive = j2 > 0;
            EXPECT_EQ(graph_error_happened() != 0, !positive);
            if (!positive) {
                EXPECT_EQ(last_reported_message(), GR_LOG_OF_NEG_DATA);
            }
            const size_t background = colours(p, 300, 200).count(kWhite);
            if (positive) {
                EXPECT_LT(background, 300u * 200u) << "the chart is drawn";
            } else {
                EXPECT_EQ(background, 300u * 200u) << "only the background";
            }
            std::string path;
            ASSERT_TRUE(print_alone(g, p, &path));
            const std::string text = read_back_text(path);
            EXPECT_EQ(text.find("Logged") != std::string::npos, positive) << text;
            if (c.kind == CHART_HILO) {
                EXPECT_EQ(dark_pixels(path) > 50, positive) << "the printed page";
            }
            unlink(path.c_str());
            if (c.kind != CHART_HILO) continue;
            // In a cell of a printed sheet, the same.
            set_chart_cell(book, 1, 10, 0, g, nullptr);
            TempFile sheet;
            PrinterSettings printer = fallback_printer_settings();
            printer.destination = 1;
            printer.output_type = 0;
            snprintf(printer.output_path, sizeof printer.output_path, "%s", sheet.path.c_str());
            RangeRef range;
            make_range(&range, 1, 10, 0, 1, 30, 8, 0);
            print_range(PrintRequest{book, range, printer, nullptr});
            EXPECT_EQ(read_back_text(sheet.path).find("Logged") != std::string::npos, positive) << "the sheet";
        }
    }
}

TEST_F(ChartWindow, SixteenPixelsAreLeftAloneSeventeenAreDrawn) {
    const int g = line_graph();
    Pixmap small = pixmap(16, 16);
    draw_graph(book, g, display, small);
    EXPECT_EQ(last_reported_message(), GR_WINDOW_TOO_SMALL);
    const std::multiset<int> untouched = colours(small, 16, 16);
    EXPECT_EQ(untouched.count(0x00ff00), 256u);
    Pixmap tiny = pixmap(17, 17);
    draw_graph(book, g, display, tiny);
    EXPECT_EQ(colours(tiny, 17, 17).count(0x00ff00), 0u);  // at least its background
}

// The reports the window is asked to show while the object lives, with
// their destinations.
class ShownReports {
  public:
    struct Report {
        std::string line;
        int destinations;
    };
    ShownReports() : saved_(installed_view_services()) {
        ViewServices services = saved_;
        services.show_report_in_window = [](int, const char* line, int destinations) {
            current_->shown.push_back({line, destinations});
        };
        current_ = this;
        install_view_services(&services);
        set_quiet_error_reporting(0);
        report_error(0, 10000, 0, nullptr, 0, nullptr);  // forget an earlier report shown once in a row
    }
    ~ShownReports() {
        set_quiet_error_reporting(1);
        install_view_services(&saved_);
        current_ = nullptr;
    }
    ShownReports(const ShownReports&) = delete;
    ShownReports& operator=(const ShownReports&) = delete;
    std::vector<Report> shown;

  private:
    ViewServices saved_;
    static inline ShownReports* current_ = nullptr;
};

// The report line: key, ERROR, the message text and the (empty) detail.
const std::string kTooSmall = "GR_WINDOW_TOO_SMALL: ERROR: graph window is too small ";

// A chart given too little room says so with the bell on the message line,
// where the next command the user types still reaches the sheet; the caller
// may hold the report back to tell it when the chart reaches the screen.
TEST_F(ChartWindow, TooLittleRoomIsToldOnTheMessageLine) {
    const int g = line_graph();
    const struct {
        int width, height;
        bool too_small;
    } cases[] = {{16, 16, true}, {300, 16, true}, {16, 300, true}, {45, 45, true}, {300, 200, false}};
    // The graph's own size gives its plot box, as in a chart cell.
    auto set_size = [&](int width, int height) {
        set_graph_width(book, g, static_cast<float>(width) / static_cast<float>(graph_char_width(book)));
        set_graph_height(book, g, static_cast<float>(height) / static_cast<float>(graph_line_height(book)));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        set_size(c.width, c.height);
        for (int report_size : {1, 0}) {
            ShownReports reports;
            Pixmap p = pixmap(c.width, c.height);
            EXPECT_EQ(draw_graph(book, g, display, p, report_size), c.too_small ? 1 : 0);
            if (c.too_small && report_size) {
                ASSERT_EQ(reports.shown.size(), 1u);
                EXPECT_EQ(reports.shown[0].line, kTooSmall);
                EXPECT_EQ(reports.shown[0].destinations, REPORT_MESSAGE_LINE);
            } else {
                EXPECT_TRUE(reports.shown.empty()) << reports.shown[0].line;
            }
        }
    }
    // Squeezed into 45 x 45 pixels the chart is still drawn.
    set_size(45, 45);
    Pixmap squeezed = pixmap(45, 45);
    draw_graph(book, g, display, squeezed, 0);
    EXPECT_GT(colours(squeezed, 45, 45).count(0x000000), 0u);
    EXPECT_EQ(colours(squeezed, 45, 45).count(0x00ff00), 0u);
}

// A chart with an error of its own tells that error alone, however little
// room it has.
TEST_F(ChartWindow, AChartsOwnErrorIsItsOnlyReport) {
    set_cell_text(book, 1, 1, 9, "one", nullptr);
    set_cell_text(book, 1, 2, 9, "two", nullptr);
    set_cell_text(book, 1, 3, 9, "three", nullptr);
    const int g = new_graph(book);
    set_graph_type(book, g, CHART_PIE);
    set_dataset_x_range(book, g, 0, "J1..J3");
    set_dataset_y_range(book, g, 0, "K1..K3");
    const struct {
        double slices[3];
        int message;
    } pies[] = {{{1, -1, 2}, GR_NEG_PIE_DATA}, {{0, 0, 0}, GR_PIE_DATA_TOO_SMALL}};
    for (const auto& pie : pies) {
        for (int r = 0; r < 3; ++r) set_cell_number(book, 1, r + 1, 10, pie.slices[r], nullptr);
        for (int size : {16, 45, 300}) {
            SCOPED_TRACE(std::to_string(pie.message) + " in " + std::to_string(size));
            set_graph_width(book, g, static_cast<float>(size) / static_cast<float>(graph_char_width(book)));
            set_graph_height(book, g, static_cast<float>(size) / static_cast<float>(graph_line_height(book)));
            ShownReports reports;
            Pixmap p = pixmap(size, size);
            EXPECT_EQ(draw_graph(book, g, display, p), 0);
            ASSERT_EQ(reports.shown.size(), 1u);
            EXPECT_EQ(reports.shown[0].line.rfind(message_key(pie.message), 0), 0u) << reports.shown[0].line;
            EXPECT_EQ(reports.shown[0].destinations, REPORT_DIALOG);
        }
    }
}

TEST_F(ChartWindow, AnErrorOrAKindOfItsOwnLeavesOnlyTheBackground) {
    const int good = line_graph();
    Pixmap drawn = pixmap(300, 200);
    draw_graph(book, good, display, drawn);
    const std::multiset<int> chart = colours(drawn, 300, 200);
    EXPECT_GT(chart.count(kWhite), 10000u);
    EXPECT_GT(chart.count(0x000000), 100u);  // the outline, axes and labels
    const struct {
        int kind;
        const char* y;
        int message;
    } cases[] = {{15, "F1..F6", GR_BAD_GRAPH_TYPE}, {CHART_LINE, "A1..D4", GR_BLOCK_NOT_ALLOWED},
                 {CHART_CONTROL_LOWER, "F1..F6", GR_BAD_GRAPH_TYPE}};
    for (const auto& c : cases) {
        const int g = line_graph();
        set_graph_type(book, g, c.kind);
        set_dataset_y_range(book, g, 0, c.y);
        Pixmap p = pixmap(300, 200);
        set_quiet_error_reporting(1);
        draw_graph(book, g, display, p);
        EXPECT_EQ(last_reported_message(), c.message) << c.kind;
        EXPECT_EQ(colours(p, 300, 200).count(kWhite), 300u * 200u) << c.kind;
    }
}

TEST_F(ChartWindow, ASurfaceIsDrawnInItsRampOverItsFrame) {
    const int g = surface_graph(CHART_SURFACE);
    Pixmap p = pixmap(400, 300);
    draw_graph(book, g, display, p);
    EXPECT_FALSE(graph_error_happened());
    const std::multiset<int> seen = colours(p, 400, 300);
    // The colours of the height ramp (magenta through blue, cyan, green and
    // yellow to red), the black frame, white.
    std::set<int> ramp;
    for (int c : seen)
        if (c != 0 && c != kWhite) ramp.insert(c);
    EXPECT_GE(ramp.size(), 4u);
    EXPECT_GT(seen.count(kWhite), 20000u);
    // The cells of the mesh can be picked: the first hit carries a Z cell.
    GraphInstance* instance = graph_instance(book, g);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(obj_count(instance->picks), 9);  // the cells of a 4 x 4 mesh
    RangeRef a, b;
    bool picked = false;
    for (int y = 20; y < 280 && !picked; y += 10)
        for (int x = 20; x < 380 && !picked; x += 10)
            if (pick_graph_point(book, g, static_cast<float>(x), static_cast<float>(y), &a, &b)) picked = true;
    ASSERT_TRUE(picked);
    EXPECT_GE(a.row1, 1);
    EXPECT_LE(a.row1, 4);
    EXPECT_LE(a.col1, 3);
    EXPECT_EQ(a.row1, a.row2);
}

TEST_F(ChartWindow, ContourBandsRiseWithTheHeights) {
    const int g = surface_graph(CHART_CONTOUR);
    set_dataset_shade_type(book, g, 0, 1);  // a ramp from black to the fill colour
    // The graph's own size in the window's units, as chart cells have it.
    const int width = static_cast<int>(get_graph_width(book, g) * graph_char_width(book));
    const int height = static_cast<int>(get_graph_height(book, g) * graph_line_height(book));
    ASSERT_GT(width, 100);
    Pixmap p = pixmap(width, height);
    draw_graph(book, g, display, p);
    EXPECT_FALSE(graph_error_happened());
    GraphInstance* instance = graph_instance(book, g);
    ASSERT_NE(instance, nullptr);
    // X and Y are the positions 1..4; the height at (x, y) is (x - 1) y: the
    // low corner (1, 1) lies at 0, the high one (4, 4) at 12.
    auto pixel_at = [&](float x, float y) {
        Vector3 v = {x, y, 0, VECTOR_VALID}, q;
        transform_vector(&instance->window, &v, &q);
        const int px = static_cast<int>(q.x), py = static_cast<int>(q.y);
        EXPECT_TRUE(px >= 0 && px < width && py >= 0 && py < height) << px << "," << py;
        if (px < 0 || px >= width || py < 0 || py >= height) return -1;
        return *colours(p, 1, 1, px, py).begin();
    };
    const int low = pixel_at(1.1f, 1.1f), high = pixel_at(3.9f, 3.9f);
    EXPECT_NE(low, high);
    EXPECT_LT(high & 0xff, 256);
    EXPECT_GT(high & 0xff, low & 0xff);  // black to blue: higher is bluer
}

TEST_F(ChartWindow, ManyDrawingsKeepTheirGcsPixmapsAndRamps) {
    const int g = surface_graph(CHART_SURFACE);
    set_dataset_y_range(book, g, 1, "F1..F4");
    Pixmap p = pixmap(300, 200);
    auto count = [&](const char* type) {
        int clients = 0;
        XResClient* list = nullptr;
        XResQueryClients(display, &clients, &list);
        long found = -1;
        for (int i = 0; i < clients; ++i)
            if ((p & ~list[i].resource_mask) == list[i].resource_base) {
                int types = 0;
                XResType* counts = nullptr;
                XResQueryClientResources(display, list[i].resource_base, &types, &counts);
                const Atom atom = XInternAtom(display, type, False);
                found = 0;
                for (int t = 0; t < types; ++t)
                    if (counts[t].resource_type == atom) found = counts[t].count;
                XFree(counts);
            }
        XFree(list);
        return found;
    };
    int event, error;
    if (!XResQueryExtension(display, &event, &error)) GTEST_SKIP() << "no X-Resource extension";
    draw_graph(book, g, display, p);
    XSync(display, False);
    const long gcs = count("GC"), pixmap_count = count("PIXMAP");
    const int ramps = colour_ramps_made();
    ASSERT_GT(gcs, 0);
    for (int i = 0; i < 199; ++i) draw_graph(book, g, display, p);
    XSync(display, False);
    EXPECT_EQ(count("GC"), gcs);
    EXPECT_EQ(count("PIXMAP"), pixmap_count);
    EXPECT_EQ(colour_ramps_made(), ramps);
}

TEST_F(ChartWindow, PrintedAloneTheChartShowsItsLabels) {
    const int g = line_graph();
    Pixmap p = pixmap(400, 300);
    // Never drawn: nothing to print.
    {
        auto* job = new PrintJob();
        job->workbook = book;
        PsDocument doc({{"Helvetica", 10}});
        job->context = doc.context();
        const std::string before = doc.text_so_far();
        print_graph(book, g, display, p, job, 0, 0, 1);
        EXPECT_EQ(doc.text_so_far(), before);
        doc.finish();
        delete job;
    }
    draw_graph(book, g, display, p);
    auto* job = new PrintJob();
    job->workbook = book;
    load_print_colour_table(job);
    collect_graph_fonts(book, g, display, p, job);
    build_print_font_list(job);
    TempFile file;
    ASSERT_TRUE(output_open(&job->context, "PostScript", 2, file.path.c_str(), job->fonts, job->patterns, 0, 0,
                            "test"));
    print_graph(book, g, display, p, job, 0, 0, 1);
    output_close(job->context);
    job->context = nullptr;
    free_print_font_list(job);
    delete job;
    EXPECT_TRUE(prints_cleanly(file.path));
    const std::string text = read_back_text(file.path);
    EXPECT_NE(text.find("Squares"), std::string::npos) << text;
    EXPECT_NE(text.find("Mark"), std::string::npos) << text;
    EXPECT_NE(text.find("20"), std::string::npos) << text;  // a tick label of 0..40
    Picture page;
    ASSERT_TRUE(render_page(file.path, 1, &page));
    int dark = 0;
    for (int y = 0; y < page.height; y += 2)
        for (int x = 0; x < page.width; x += 2) dark += page.at(x, y) == 0;
    EXPECT_GT(dark, 50);
}

TEST_F(ChartWindow, ACopyPrintsAfterItsSourceIsGone) {
    const int g = line_graph();
    Pixmap p = pixmap(400, 300);
    draw_graph(book, g, display, p);
    const int copy = new_graph(book);
    copy_graph(book, g, book, copy);
    ASSERT_NE(graph_instance(book, copy), nullptr);
    delete_graph(book, g);
    // Its annotation's margin box refers to the copied text (ASan checks).
    auto* job = new PrintJob();
    job->workbook = book;
    collect_graph_fonts(book, copy, display, p, job);
    build_print_font_list(job);
    TempFile file;
    ASSERT_TRUE(output_open(&job->context, "PostScript", 2, file.path.c_str(), job->fonts, job->patterns, 0, 0,
                            "test"));
    print_graph(book, copy, display, p, job, 0, 0, 1);
    output_close(job->context);
    job->context = nullptr;
    free_print_font_list(job);
    delete job;
    EXPECT_NE(read_back_text(file.path).find("Mark"), std::string::npos);
}

TEST_F(ChartWindow, ChartCellsPrintTheirChartOrAnEmptyBox) {
    const int g = line_graph();
    set_chart_cell(book, 1, 10, 0, g, nullptr);
    set_chart_cell(book, 1, 40, 0, 97, nullptr);  // "//g97": no such graph
    EXPECT_EQ(create_graph(book, 97), nullptr);
    EXPECT_EQ(last_reported_message(), GR_BAD_SI_OR_GI);
    TempFile file;
    print_sheet_to(file, 60, 8);
    EXPECT_TRUE(prints_cleanly(file.path));
    EXPECT_NE(read_back_text(file.path).find("Squares"), std::string::npos);
}

// A chart in A8 prints over the cells it covers on the screen, in the same
// shares of them: its area ends on paper where the screen's pixels end
// within the last covered row, and its x axis with its labels lies inside,
// none of it cut at the covered cells' edge.
TEST_F(ChartWindow, AChartCellPrintsOverTheCellsItCoversOnTheScreen) {
    const int g = line_graph();
    set_graph_background_color(book, g, 3);
    const int background = palette_rgb24(3);
    auto dark = [](int rgb) { return ((rgb >> 16) & 255) < 100 && ((rgb >> 8) & 255) < 100 && (rgb & 255) < 100; };
    ASSERT_NE(background, kWhite);
    ASSERT_NE(background, palette_rgb24(sheet_grid_color(book, 1)));
    ASSERT_FALSE(dark(background));
    // Below the fixture's cells, nothing left by other tests.
    RangeRef below;
    make_range(&below, 1, 7, 0, 1, 200, 30, 0);
    clear_range(book, below, 1);
    set_chart_cell(book, 1, 8, 0, g, nullptr);
    ASSERT_TRUE(refresh_graph_pixmap(window, g));
    RangeRef covered;
    ASSERT_TRUE(spill_range_of_cell(book, find_cell(book, 1, 8, 0), &covered));
    ASSERT_GT(covered.row2, 8) << "the chart covers rows below its cell";
    PageSettings page;
    get_page_setup(book, &page);
    ASSERT_EQ(page.center_mode, 0);
    ASSERT_EQ(page.scale, 100);
    ASSERT_EQ(page.orientation, 0);

    // Where the chart's pixels end on the screen, row by row, on paper.
    const double line_unit = font_point_size(settings_record()->cellFontSize);
    double top = page.top_margin;
    for (int r = 1; r < 8; ++r) top += row_height(book, 1, r) / 100.0 * line_unit;
    int pixel_width = 0, pixel_height = 0;
    graph_pixel_size(book, g, &pixel_width, &pixel_height);
    double bottom = top;
    for (int r = 8, left = pixel_height; left > 0; ++r) {
        const int pixels = row_height_to_pixels(window, row_height(book, 1, r));
        const double paper = row_height(book, 1, r) / 100.0 * line_unit;
        bottom += pixels >= left ? paper * left / pixels : paper;
        left -= pixels;
        if (left <= 0) {
            EXPECT_EQ(r, covered.row2) << "the last row the pixels reach is the last covered";
        }
    }

    TempFile file;
    print_sheet_to(file, 40, 8);
    ASSERT_TRUE(prints_cleanly(file.path));
    Picture picture;
    ASSERT_TRUE(render_page(file.path, 1, &picture));
    // The chart's area on the page: its background's pixels (y down from
    // the page's top edge).
    int first_x = picture.width, last_x = -1, first_y = picture.height, last_y = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x + 0.5, picture.height - y - 0.5) == background) {
                first_x = std::min(first_x, x);
                last_x = std::max(last_x, x);
                first_y = std::min(first_y, y);
                last_y = std::max(last_y, y);
            }
    ASSERT_GE(last_y, 0) << "the chart's background is printed";
    EXPECT_NEAR(first_y, top, 1.5);
    EXPECT_NEAR(last_y + 1, bottom, 1.5) << "the chart ends where its pixels end among the rows";
    // The x axis: the lowest dark line across most of the area; tick labels
    // below it, and nothing dark touching the area's lower edge.
    int axis = -1, lowest_dark = -1;
    for (int y = first_y; y <= last_y; ++y) {
        int count = 0;
        for (int x = first_x; x <= last_x; ++x) count += dark(picture.at(x + 0.5, picture.height - y - 0.5));
        if (count > (last_x - first_x) / 2) axis = y;
        if (count > 0) lowest_dark = y;
    }
    ASSERT_GT(axis, first_y + (last_y - first_y) / 2) << "the x axis is printed in the chart's lower half";
    EXPECT_GT(lowest_dark, axis + 3) << "the tick labels under the axis";
    EXPECT_LT(lowest_dark, last_y - 1) << "nothing cut at the lower edge";
    clear_range(book, below, 1);
}

TEST_F(ChartWindow, TheCompassNeedsSeventeenPixels) {
    Window w = XtWindow(window->shell);
    GC gc = XCreateGC(display, w, 0, nullptr);
    Pixmap small = pixmap(16, 40);
    draw_compass(display, small, gc, 0.5, -0.5);
    EXPECT_EQ(last_reported_message(), GR_COMPASS_TOO_SMALL);
    Pixmap p = pixmap(120, 120);
    set_graph_context(graph_by_number(book, line_graph()));
    load_graph_colours(display, book);
    draw_compass(display, p, gc, 0.7, -0.4);
    const std::multiset<int> seen = colours(p, 120, 120);
    EXPECT_GT(seen.count(kWhite), 1000u);
    EXPECT_GT(seen.count(0x000000), 50u);  // edges and labels in colour 2
    EXPECT_EQ(seen.count(0x00ff00), 0u);
    XFreeGC(display, gc);
}

// The chart tree as idraw fragments, under the transform of its drawing.
std::string idraw_of(GraphInstance* instance) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    send_message(instance->tree, OBJ_IDRAW, {&instance->window, 0, 0, 0, 0, file});
    fclose(file);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

TEST_F(ChartWindow, CategoryLabelsTurnWhenTooWideAndGridsFollowTheTicks) {
    for (int r = 1; r <= 6; ++r) {
        char label[64];
        snprintf(label, sizeof label, "A rather long category %d", r);
        set_cell_text(book, 1, r, 9, label, nullptr);
    }
    const int g = line_graph();
    set_dataset_x_range(book, g, 0, "J1..J6");
    set_graph_y_grid_lines(book, g, 1);
    Pixmap p = pixmap(400, 300);
    draw_graph(book, g, display, p);
    const std::string turned = idraw_of(graph_instance(book, g));
    // Six labels, each a text turned to read upwards.
    EXPECT_EQ(count_of(turned, "(A rather long category"), 6);
    EXPECT_EQ(count_of(turned, "[ 0 1.000 -1.000 0 "), 6) << turned.substr(0, 2000);
    // Y ticks 0, 20, 40: a grid line each, across the plot.
    const int lines_with_grid = count_of(turned, "2 MLine");
    set_graph_y_grid_lines(book, g, 0);
    set_cell_text(book, 1, 1, 9, "a", nullptr);
    for (int r = 2; r <= 6; ++r) set_cell_text(book, 1, r, 9, "b", nullptr);
    draw_graph(book, g, display, p);
    const std::string upright = idraw_of(graph_instance(book, g));
    EXPECT_EQ(count_of(upright, "[ 0 1.000 -1.000 0 "), 0);
    EXPECT_EQ(count_of(upright, "2 MLine"), lines_with_grid - 3);
}

TEST(ChartClasses, NullObjectsAreReportedAndTheProgramGoesOn) {
    set_quiet_error_reporting(1);
    for (DispatchFunction f : {axis_func, frame_func, dataset_func}) {
        GraphObject* receiver = nullptr;
        GraphMethod method = f(nullptr, OBJ_COPY, &receiver);
        EXPECT_EQ(last_reported_message(), GR_NON_OBJECT);
        EXPECT_EQ(method(receiver, nullptr).p, nullptr);
    }
    set_quiet_error_reporting(0);
}

// ---- an 8-bit PseudoColor server of our own ----

int free_cells(Display* display) {
    const Colormap map = DefaultColormap(display, DefaultScreen(display));
    std::vector<unsigned long> taken;
    unsigned long pixel;
    while (XAllocColorCells(display, map, False, nullptr, 0, &pixel, 1)) taken.push_back(pixel);
    if (!taken.empty()) XFreeColors(display, map, taken.data(), static_cast<int>(taken.size()), 0);
    return static_cast<int>(taken.size());
}

TEST_F(ChartWindow, RampsAreMadeOnceAndTheirCellsGivenBack) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    PrivateXServer server("200x200x8");
    Display* own = server.display();
    ASSERT_NE(own, nullptr) << server.failure();
    if (DefaultVisual(own, DefaultScreen(own))->c_class != PseudoColor) GTEST_SKIP() << "not PseudoColor";
    const int g = line_graph();
    set_dataset_fill_color(book, g, 0, 9);
    set_dataset_shade_type(book, g, 0, 1);  // black to the fill colour
    GraphDescription* d = graph_by_number(book, g);
    set_graph_context(d);
    Pixmap target = XCreatePixmap(own, DefaultRootWindow(own), 100, 100, 8);
    const int before = free_cells(own);
    GraphObject* tree = build_chart(own, target, d);
    obj_destroy(tree);
    const int after_first = free_cells(own);
    const int ramps = colour_ramps_made();
    EXPECT_LT(after_first, before);
    for (int i = 0; i < 199; ++i) obj_destroy(build_chart(own, target, d));
    EXPECT_EQ(free_cells(own), after_first);
    EXPECT_EQ(colour_ramps_made(), ramps);
    drop_unused_colour_ramps();
    EXPECT_EQ(free_cells(own), before);
    XFreePixmap(own, target);
}

}  // namespace
