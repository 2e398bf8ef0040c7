// Every chart kind drawn from sheet data with a real main window: pixel
// probes at chart points mapped through the instance's window transform in
// the X pixmap, and through the print transform in the page Ghostscript
// renders from the chart printed alone; the texts Ghostscript reads back.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "charts/attributes.h"
#include "charts/chart_builders.h"
#include "charts/datasets.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_draw.h"
#include "charts/graph_instance.h"
#include "charts/graph_print.h"
#include "charts/graph_slots.h"
#include "charts/shapes.h"
#include "charts/surface.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/page_setup.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "tests/support/toolkit_setup.h"
#include "window/settings_reader.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "tests/output/ps_fixture.h"
#include "window/fileopen.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/repaint.h"
#include "window/xfonts.h"

namespace {

// Fills cells, builds a chart from them with the graph setters and probes the result. draw puts
// the chart into a pixmap and at reads the pixel under a chart point; print then writes the same
// chart as PostScript, has Ghostscript render it and read its texts back, and leaves in a
// PrintedChart the map from chart points to the page. at and print work on the chart drawn last,
// so draw has to come first. The tests share one workbook window, and TearDown removes the graphs
// and clears the cells between them.
constexpr int kWhite = 0xffffff;
constexpr double kPi = std::numbers::pi;

// Colours compared channel by channel: the page fills solid colours with
// each 16-bit channel scaled to 255 and cut, the screen with its top byte.
bool near(int a, int b) {
    // The channels are compared one by one because the difference of whole pixels says nothing:
    // 0x000100 and 0x0000ff differ by 1 as numbers but by 255 in blue.
    for (int shift : {0, 8, 16})
        if (std::abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) > 2) return false;
    return true;
}
::testing::AssertionResult has_colour(int seen, int expected) {
    if (near(seen, expected)) return ::testing::AssertionSuccess();
    char text[64];
    snprintf(text, sizeof text, "%06x, expected %06x", seen, expected);
    return ::testing::AssertionFailure() << text;
}

// The pixel can be read as red, green and blue bytes only on a true-colour screen, which is why
// SetUp skips the test below a depth of 24.
int slot_rgb(int index) { return static_cast<int>(colour_slot_pixel(colour_slot_by_index(index)) & 0xffffff); }

// A chart printed alone on a page of its own and rendered at 72 dots an
// inch, with the map of chart points onto the page.
struct PrintedChart {
    TempFile file;
    Picture page;
    std::string text;
    // Takes chart points to printer points before any expansion; box is the extent of the chart's
    // tree under this map.
    Matrix2D p = {};
    BoundingBox box = {};
    // x0 and y0 are the page position of the box's left and top edges, s the expansion and dy the
    // height of the box before it.
    double x0 = 0, y0 = 0, s = 1, dy = 0;

    // The page colour at the chart point.
    int at(double x, double y) const {
        Vector3 v = {static_cast<float>(x), static_cast<float>(y), 0, VECTOR_VALID}, q;
        transform_vector(&p, &v, &q);
        // The window transform counts y downwards and the page upwards, hence the flip: the box's
        // top, its minimum y, lands on y0 and its bottom, the maximum y, on y0 - s * dy.
        return page.at(x0 + s * (q.x - box.minimum.x), y0 - s * dy + s * (box.maximum.y - q.y));
    }
};

class ChartKinds : public ::testing::Test {
  protected:
    // One window serves the whole suite. Without a display, or when the toolkit cannot start,
    // window stays null and SetUp skips each test. The toolkit is started only if no shell exists
    // yet, since other tests in the same program may have done so.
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
        // Tests read errors back through graph_error_happened and last_reported_message, so one
        // left by an earlier test is cleared here.
        set_quiet_error_reporting(1);
        clear_graph_error();
    }
    // Runs after skipped tests too, hence the check for a window.
    void TearDown() override {
        if (!window) return;
        if (pixmap_) XFreePixmap(display, pixmap_);
        pixmap_ = 0;
        delete_all_graphs(book);
        RangeRef all;
        // Rows 1 to 200 of columns 0 to 40 on sheet 1 take in every cell that the column helper is
        // asked to fill.
        make_range(&all, 1, 1, 0, 1, 200, 40, 0);
        clear_range(book, all, 1);
        set_quiet_error_reporting(0);
    }

    // Columns count from 0 (0 is A) and rows from 1. A NAN writes nothing, which is how the tests
    // leave a cell empty in the middle of a range.
    void column(int c, const std::vector<double>& values, int first_row = 1) {
        for (size_t i = 0; i < values.size(); ++i)
            if (!std::isnan(values[i])) set_cell_number(book, 1, first_row + static_cast<int>(i), c, values[i], nullptr);
    }
    int chart(int kind) {
        const int g = new_graph(book);
        set_graph_type(book, g, kind);
        return g;
    }
    // A data set of Y and X ranges with a solid fill in the colour slot.
    void dataset(int g, int i, const char* x, const char* y, int fill_colour) {
        set_dataset_x_range(book, g, i, x);
        set_dataset_y_range(book, g, i, y);
        set_dataset_fill_style(book, g, i, 2);
        set_dataset_fill_color(book, g, i, fill_colour);
    }
    // Draws the graph into a pixmap of its own size; no error reported.
    void draw(int g) {
        // The graph's size is kept in characters and lines; the sheet's character width and line
        // height turn it into pixels.
        width_ = static_cast<int>(get_graph_width(book, g) * graph_char_width(book));
        height_ = static_cast<int>(get_graph_height(book, g) * graph_line_height(book));
        // A failed ASSERT leaves only this function, and the calling test carries on with its
        // probes.
        ASSERT_GT(width_, 100);
        // A test may draw several charts, or one chart again after a change, so the pixmap of the
        // previous drawing is freed first.
        if (pixmap_) XFreePixmap(display, pixmap_);
        pixmap_ = XCreatePixmap(display, DefaultRootWindow(display), static_cast<unsigned>(width_),
                                static_cast<unsigned>(height_),
                                static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
        // Cleared right before drawing so that the check below speaks of this drawing alone.
        clear_graph_error();
        draw_graph(book, g, display, pixmap_);
        ASSERT_FALSE(graph_error_happened()) << last_reported_message();
        // Remembered for at and print, which take no graph number.
        graph_ = g;
    }
    // The pixmap's colour at the chart point.
    int at(double x, double y) {
        GraphInstance* instance = graph_instance(book, graph_);
        Vector3 v = {static_cast<float>(x), static_cast<float>(y), 0, VECTOR_VALID}, q;
        transform_vector(&instance->window, &v, &q);
        const int px = static_cast<int>(q.x), py = static_cast<int>(q.y);
        // XGetImage raises a BadMatch error for a rectangle that reaches outside a pixmap, so the
        // position is checked before the request.
        if (px < 0 || px >= width_ || py < 0 || py >= height_) return -1;
        XImage* image = XGetImage(display, pixmap_, px, py, 1, 1, AllPlanes, ZPixmap);
        const int colour = static_cast<int>(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
        return colour;
    }
    // Prints the drawn graph alone (expanded to the page and centred when
    // asked) and renders the page.
    void print(PrintedChart* out, bool expand = false) {
        Workbook* wb = workbook_by_number(book);
        // Both settings are written on every call, so an expanded print does not carry over to the
        // next plain one in the same workbook.
        wb->page_settings.graph_expand = expand ? 1 : 0;
        wb->page_settings.center_mode = expand ? 4 : 0;
        auto* job = new PrintJob();
        job->workbook = book;
        load_print_colour_table(job);
        // The colour table and fonts are gathered before output_open, which is handed the finished
        // font list and the patterns of the job.
        collect_graph_fonts(book, graph_, display, pixmap_, job);
        build_print_font_list(job);
        ASSERT_TRUE(output_open(&job->context, "PostScript", 2, out->file.path.c_str(), job->fonts, job->patterns, 0,
                                0, "test"));
        // The map print_graph uses: the window transform scaled from pixels
        // to points by the reference font, the tree's box under it placed on
        // the printable area.
        GraphicsContext* c = job->context;
        // The font must be set before the width of "0" is measured. If that zero is 6 points wide
        // and a sheet character 8 pixels, sx is 0.75 points for each pixel.
        output_set_font(c, print_font_index(job, 1, 1, 3, 1, 1, 0));
        const double sx = output_text_width(c, "0") / graph_char_width(book);
        const double sy = font_point_size(3) / static_cast<double>(graph_line_height(book));
        Matrix2D scale;
        set_scale_matrix(static_cast<float>(sx), static_cast<float>(sy), &scale);
        // The order matters: chart points go to pixels first and from there to points.
        compose_matrices(&graph_instance(book, graph_)->window, &scale, &out->p);
        init_empty_box(&out->box);
        // Marker extents read as 0 while this switch is off, so it is set before the box is
        // measured.
        set_bbox_with_decorations(1);
        obj_bbox(graph_instance(book, graph_)->tree, &out->box, &out->p);
        transform_box(&out->p, &out->box, &out->box);
        const PageSettings& page = wb->page_settings;
        int page_height = 0, page_width = 0;
        page_size_points(&page, &page_height, &page_width);
        // page_size_points is followed by a swap for the turned page, so that the margins are
        // taken from the right sides.
        if (page.orientation) std::swap(page_width, page_height);
        const double printable_width = page_width - page.left_margin - page.right_margin;
        const double printable_height = page_height - page.top_margin - page.bottom_margin;
        const double dx = out->box.maximum.x - out->box.minimum.x;
        out->dy = out->box.maximum.y - out->box.minimum.y;
        // The smaller ratio is used so that both sides fit. A box of 250 by 200 on a printable
        // area of 500 by 700 gives min(2, 3.5) = 2; it fills the width, and the 300 points left in
        // height are split, 150 above and 150 below.
        out->s = expand ? std::min(printable_width / dx, printable_height / out->dy) : 1.0;
        out->x0 = page.left_margin + (expand ? (printable_width - out->s * dx) / 2 : 0);
        // Without expansion the chart starts at the top left corner of the printable area; y
        // counts from the bottom of the page.
        out->y0 = printable_height + page.bottom_margin - (expand ? (printable_height - out->s * out->dy) / 2 : 0);

        print_graph(book, graph_, display, pixmap_, job, 0, 0, 1);
        // The output is closed before the font list and the job are freed, and before Ghostscript
        // opens the file below.
        output_close(job->context);
        job->context = nullptr;
        free_print_font_list(job);
        delete job;
        ASSERT_TRUE(prints_cleanly(out->file.path));
        ASSERT_TRUE(render_page(out->file.path, 1, &out->page));
        // The page's texts, its minus signs read as the hyphens they were.
        out->text = read_back_text(out->file.path);
        // U+2212 takes three bytes in UTF-8, which is why three are replaced by the one hyphen.
        for (size_t at = out->text.find("\u2212"); at != std::string::npos; at = out->text.find("\u2212", at))
            out->text.replace(at, 3, "-");
    }
    // Finds the data set inside a drawn tree; the result points into that tree and is not for the
    // caller to free.
    DatasetData* plot_of(GraphObject* tree, int kind);

    static WorkbookWindow* window;
    Display* display = nullptr;
    int book = 0;
    Pixmap pixmap_ = 0;
    int width_ = 0, height_ = 0, graph_ = 0;
};
WorkbookWindow* ChartKinds::window = nullptr;

TEST_F(ChartKinds, PieSlicesTakeSlotsThreeFourFiveWithTheirPercentages) {
    // The values add up to 4, so the shares are 25, 25 and 50 per cent and the angles 90, 90 and
    // 180 degrees.
    column(0, {1, 1, 2});
    set_cell_text(book, 1, 1, 1, "east", nullptr);
    set_cell_text(book, 1, 2, 1, "north", nullptr);
    set_cell_text(book, 1, 3, 1, "west", nullptr);
    const int g = chart(CHART_PIE);
    set_dataset_x_range(book, g, 0, "B1..B3");
    set_dataset_y_range(book, g, 0, "A1..A3");
    set_dataset_fill_style(book, g, 0, 2);
    draw(g);
    PrintedChart printed;
    print(&printed);
    // Wedges of 90, 90 and 180 degrees from 3 o'clock counter-clockwise.
    const struct {
        double degrees;
        int slot;
    } probes[] = {{45, 3}, {135, 4}, {270, 5}};
    for (const auto& probe : probes) {
        // The pie is a unit circle around the origin; half the radius along the middle of a wedge
        // is well clear of its edges.
        const double a = probe.degrees * kPi / 180, x = 0.5 * std::cos(a), y = 0.5 * std::sin(a);
        EXPECT_TRUE(has_colour(at(x, y), slot_rgb(probe.slot))) << probe.degrees;
        EXPECT_TRUE(has_colour(printed.at(x, y), slot_rgb(probe.slot))) << probe.degrees;
    }
    // This corner is 1.27 from the centre and so outside the circle, though inside the square
    // around it.
    EXPECT_TRUE(has_colour(at(0.9, 0.9), kWhite));
    EXPECT_EQ(count_of(printed.text, "(25.0%)"), 2) << printed.text;
    EXPECT_EQ(count_of(printed.text, "(50.0%)"), 1) << printed.text;
    EXPECT_NE(printed.text.find("north"), std::string::npos);
}

TEST_F(ChartKinds, AnEmptyCellTurnsTheFollowingSlicesOutTogether) {
    // Three slices of 120 degrees remain. The empty cell stands between the first and the second,
    // so the split comes at 120 degrees.
    column(0, {1, NAN, 1, 1});
    const int g = chart(CHART_PIE);
    set_dataset_x_range(book, g, 0, "B1..B4");
    set_dataset_y_range(book, g, 0, "A1..A4");
    set_dataset_fill_style(book, g, 0, 2);
    draw(g);
    // The last two slices (120..360 degrees) moved by 0.2 along 240 degrees:
    // the first stays, the centre of the others lies at (-0.1, -0.17).
    const double m = 240 * kPi / 180, cx = 0.2 * std::cos(m), cy = 0.2 * std::sin(m);
    // The middle of the first slice, at 60 degrees, probed from the unmoved centre.
    EXPECT_TRUE(has_colour(at(0.5 * std::cos(kPi / 3), 0.5 * std::sin(kPi / 3)), slot_rgb(3)));
    EXPECT_TRUE(has_colour(at(0.5 * cx, 0.5 * cy), kWhite));  // between both centres
    // Measured from the moved centre, 4.5 radians is about 258 degrees, in the third slice, and
    // 2.5 is about 143, in the second. Their slots 5 and 4 show that the empty cell uses up no
    // colour.
    EXPECT_TRUE(has_colour(at(cx + 0.5 * std::cos(4.5), cy + 0.5 * std::sin(4.5)), slot_rgb(5)));
    EXPECT_TRUE(has_colour(at(cx + 0.5 * std::cos(2.5), cy + 0.5 * std::sin(2.5)), slot_rgb(4)));
}

TEST_F(ChartKinds, BarsAreSevenTenthsOfTheGapWideAndSkewedSideBySide) {
    column(0, {1, 2, 4});
    column(1, {3, 5, 4});
    column(2, {2, 6, 1});
    // One data set: bars 0.7 wide around 1, 2 and 4 (the gap is 1) unless
    // skewed; a bar chart is always skewed, its one data set 0.49 wide.
    const struct {
        int kind;
        double half;
    } cases[] = {{CHART_STACKED_BAR, 0.35}, {CHART_BAR, 0.245}};
    for (const auto& c : cases) {
        const int g = chart(c.kind);
        dataset(g, 0, "A1..A3", "B1..B3", 9);
        draw(g);
        PrintedChart printed;
        print(&printed);
        for (double x : {1.0, 2.0, 4.0}) {
            // Probes 0.04 inside and 0.04 outside each edge pin the edge down: for a stacked bar
            // at 1 the right edge is at 1.35, so 1.31 must be filled and 1.39 white.
            for (double inside : {x - c.half + 0.04, x + c.half - 0.04}) {
                EXPECT_TRUE(has_colour(at(inside, 0.5), slot_rgb(9))) << c.kind << " " << inside;
                EXPECT_TRUE(has_colour(printed.at(inside, 0.5), slot_rgb(9))) << c.kind << " " << inside;
            }
            for (double outside : {x - c.half - 0.04, x + c.half + 0.04}) {
                EXPECT_TRUE(has_colour(at(outside, 0.5), kWhite)) << c.kind << " " << outside;
                EXPECT_TRUE(has_colour(printed.at(outside, 0.5), kWhite)) << c.kind << " " << outside;
            }
        }
        // The bar at 2 has the height 5, so a probe at 4.8 is just under its top.
        EXPECT_TRUE(has_colour(at(2, 4.8), slot_rgb(9)));
        EXPECT_TRUE(has_colour(at(1, 3.3), kWhite));  // above the bar of 3
    }

    // Two data sets: bars 0.245 wide, centred 0.175 left and right of each X.
    const int pair = chart(CHART_BAR);
    dataset(pair, 0, "A1..A3", "B1..B3", 9);
    dataset(pair, 1, "A1..A3", "C1..C3", 12);
    draw(pair);
    for (double x : {1.0, 2.0, 4.0}) {
        EXPECT_TRUE(has_colour(at(x - 0.175, 0.5), slot_rgb(9))) << x;
        EXPECT_TRUE(has_colour(at(x + 0.175, 0.5), slot_rgb(12))) << x;
        // Each bar reaches 0.1225 to either side of its centre, from 0.0525 to 0.2975 away from X.
        // That leaves a gap in the middle, and 0.33 is past the outer edge.
        EXPECT_TRUE(has_colour(at(x, 0.5), kWhite)) << x;
        EXPECT_TRUE(has_colour(at(x - 0.33, 0.5), kWhite)) << x;
    }
}

TEST_F(ChartKinds, StackedBarsShowTheSumBehindTheFirst) {
    column(0, {10});
    column(1, {5});
    const int g = chart(CHART_STACKED_BAR);
    dataset(g, 0, "", "A1", 9);
    dataset(g, 1, "", "B1", 12);
    draw(g);
    PrintedChart printed;
    print(&printed);
    // Data set 1 (15, behind), data set 0 (10, in front), from 0 up.
    EXPECT_TRUE(has_colour(at(1, 9), slot_rgb(9)));
    // Height 11 is above the first bar and only the sum of 15 reaches it. At 9 both bars cover the
    // point, so the colour there depends on the drawing order.
    EXPECT_TRUE(has_colour(at(1, 11), slot_rgb(12)));
    EXPECT_TRUE(has_colour(at(1, 14.5), slot_rgb(12)));
    EXPECT_TRUE(has_colour(at(1, 15.5), kWhite));
    EXPECT_TRUE(has_colour(printed.at(1, 9), slot_rgb(9)));
    EXPECT_TRUE(has_colour(printed.at(1, 14.5), slot_rgb(12)));
}

TEST_F(ChartKinds, AnEmptyCellBreaksALineAndItsFill) {
    column(0, {1, 2, NAN, 4, 5});
    const int g = chart(CHART_LINE);
    dataset(g, 0, "", "A1..A5", 10);
    draw(g);
    GraphInstance* instance = graph_instance(book, g);
    ASSERT_NE(instance, nullptr);
    // Two filled pieces down to 0: over 1..2 and over 4..5, none between.
    EXPECT_TRUE(has_colour(at(1.5, 0.5), slot_rgb(10)));
    EXPECT_TRUE(has_colour(at(4.5, 0.5), slot_rgb(10)));
    EXPECT_TRUE(has_colour(at(3, 0.5), kWhite));
    EXPECT_TRUE(has_colour(at(1.5, 1.8), kWhite));  // above the line from (1, 1) to (2, 2)
    // Each point of the line can be picked: its Y cell.
    RangeRef first, second;
    // The fourth cell, 4 at position 4. It is only the third number in the range, and the row
    // expected back is still 4: the empty cell keeps its place in the count.
    Vector3 v = {4, 4, 0, VECTOR_VALID}, q;
    transform_vector(&instance->window, &v, &q);
    ASSERT_EQ(pick_graph_point(book, g, q.x, q.y, &first, &second), 1);
    EXPECT_EQ(second.row1, 4);
    EXPECT_EQ(second.col1, 0);
}

TEST_F(ChartKinds, AHistogramOverNoughtToTenCountsTenInTheLastBin) {
    column(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const int g = chart(CHART_HISTOGRAM);
    dataset(g, 0, "A1..A11", "", 11);
    // Ten ticks over 0 to 10 make bins one unit wide.
    set_graph_x_ticks(book, g, 10);
    draw(g);
    PrintedChart printed;
    print(&printed);
    // Bins [i, i + 1] with one value each; the last holds 9 and 10.
    for (double x : {0.5, 4.5, 8.5}) {
        EXPECT_TRUE(has_colour(at(x, 0.5), slot_rgb(11))) << x;
        EXPECT_TRUE(has_colour(at(x, 1.5), kWhite)) << x;
        EXPECT_TRUE(has_colour(printed.at(x, 0.5), slot_rgb(11))) << x;
    }
    // Height 1.5 is filled only if this bin holds two values. The 10 lies on the upper edge of the
    // range and has to be counted here, as there is no bin after it.
    EXPECT_TRUE(has_colour(at(9.5, 1.5), slot_rgb(11)));
    EXPECT_TRUE(has_colour(printed.at(9.5, 1.5), slot_rgb(11)));
}

TEST_F(ChartKinds, BoxesSpanTheVariancesAndHiLoSegmentsTheLowAndHigh) {
    column(0, {1, 2, 3});
    column(1, {5, 6, 7});   // Y
    column(2, {1, 2, 3});   // low
    column(3, {9, 10, 11}); // high
    column(4, {4, 5, 6});   // lower variance
    column(5, {6, 7, 8});   // upper variance
    const int box = chart(CHART_BOX);
    dataset(box, 0, "A1..A3", "B1..B3", 13);
    set_dataset_lo_range(book, box, 0, "C1..C3");
    set_dataset_hi_range(book, box, 0, "D1..D3");
    set_dataset_lo_var_range(book, box, 0, "E1..E3");
    set_dataset_hi_var_range(book, box, 0, "F1..F3");
    set_dataset_line_style(book, box, 0, 1);
    // A heavy line, so that a probe on the segment does not miss it by a pixel.
    set_dataset_line_width(book, box, 0, 4);
    set_dataset_line_color(book, box, 0, 14);
    draw(box);
    PrintedChart printed;
    print(&printed);
    // A box 0.2 of the gap wide from the lower to the upper variance; the
    // segment from the low to the high value through it.
    EXPECT_TRUE(has_colour(at(2.05, 6), slot_rgb(13)));
    EXPECT_TRUE(has_colour(printed.at(2.05, 6), slot_rgb(13)));
    EXPECT_TRUE(has_colour(at(2.15, 6), kWhite));
    EXPECT_TRUE(has_colour(at(2, 8.5), slot_rgb(14)));
    EXPECT_TRUE(has_colour(printed.at(2, 8.5), slot_rgb(14)));
    EXPECT_TRUE(has_colour(at(2, 10.5), kWhite));

    const int hilo = chart(CHART_HILO);
    dataset(hilo, 0, "A1..A3", "B1..B3", 13);
    set_dataset_lo_range(book, hilo, 0, "C1..C3");
    set_dataset_hi_range(book, hilo, 0, "D1..D3");
    set_dataset_fill_style(book, hilo, 0, 1);
    set_dataset_line_style(book, hilo, 0, 1);
    set_dataset_line_width(book, hilo, 0, 4);
    set_dataset_line_color(book, hilo, 0, 14);
    draw(hilo);
    // Both probes lie near the ends of the segment from 2 to 10, one on each side of the Y value
    // 6.
    EXPECT_TRUE(has_colour(at(2, 3), slot_rgb(14)));
    EXPECT_TRUE(has_colour(at(2, 9), slot_rgb(14)));
    EXPECT_TRUE(has_colour(at(2.3, 4), kWhite));
    EXPECT_TRUE(has_colour(at(2, 11), kWhite));
}

TEST_F(ChartKinds, APolarCircleIsFilledFromTheOrigin) {
    std::vector<double> angles, radii;
    // Steps of 10 degrees, with 37 points for 36 steps so that the last one closes the circle. The
    // angles are in radians.
    for (int k = 0; k <= 36; ++k) {
        angles.push_back(2 * kPi * k / 36);
        radii.push_back(2);
    }
    column(0, angles);
    column(1, radii);
    const int g = chart(CHART_POLAR);
    dataset(g, 0, "A1..A37", "B1..B37", 9);
    draw(g);
    PrintedChart printed;
    print(&printed);
    for (double a : {0.3, 2.0, 4.0}) {
        // Data are given as angle and radius, but the chart's own coordinates are x and y, so the
        // probes are converted. A radius of 1.5 is inside the circle of 2, and 2.3 outside.
        EXPECT_TRUE(has_colour(at(1.5 * std::cos(a), 1.5 * std::sin(a)), slot_rgb(9))) << a;
        EXPECT_TRUE(has_colour(printed.at(1.5 * std::cos(a), 1.5 * std::sin(a)), slot_rgb(9))) << a;
        EXPECT_TRUE(has_colour(at(2.3 * std::cos(a), 2.3 * std::sin(a)), kWhite)) << a;
    }
}

TEST_F(ChartKinds, ContourBandsFollowTheZTicksWithTheirLegend) {
    // Heights 0..12 over a 4 x 4 block: (x - 1) y with x and y the
    // positions 1..4.
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c < 4; ++c) set_cell_number(book, 1, r, c, c * r, nullptr);
    const int g = chart(CHART_CONTOUR);
    set_dataset_z_range(book, g, 0, "A1..D4");
    set_dataset_fill_style(book, g, 0, 2);
    set_dataset_fill_color(book, g, 0, 5);
    set_dataset_shade_type(book, g, 0, 2);
    set_graph_legend(book, g, 1);
    draw(g);
    PrintedChart printed;
    print(&printed);
    for (const char* band : {"0-2", "2-4", "4-6", "6-8", "8-10", "10-12"})
        EXPECT_NE(printed.text.find(band), std::string::npos) << band << "\n" << printed.text;
    // The largest height is 3 * 4 = 12, so no band may begin there.
    EXPECT_EQ(printed.text.find("12-14"), std::string::npos);
    // The lowest band listed first, at the top.
    EXPECT_LT(printed.text.find("0-2"), printed.text.find("10-12"));
    // A point of each band in that band's colour.
    GraphObject* tree = graph_instance(book, g)->tree;
    ASSERT_NE(tree, nullptr);
    const DatasetData* data = plot_of(tree, CHART_CONTOUR);
    ASSERT_NE(data, nullptr);
    for (double x : {1.2, 3.8}) {
        // Along y = 1.2 the height is (x - 1) * 1.2: 0.24 at x = 1.2, in the band 0-2, and 3.36 at
        // x = 3.8, in the band 2-4.
        const double z = (x - 1) * 1.2;
        // The expected colour is looked up with the chart's own ramp and the same limits: heights
        // 0 to 12 in 6 bands.
        const ColourSlot* band = contour_level_colour(static_cast<float>(z), 0, 12, 6, data->fill_colour,
                                                      data->shading, data->shading_count);
        EXPECT_TRUE(has_colour(at(x, 1.2), static_cast<int>(colour_slot_pixel(band) & 0xffffff))) << x;
    }
    // The heights are 0.24 and 2.8 * 3.8 = 10.64, in the lowest and the highest band, whose
    // colours must be told apart.
    EXPECT_FALSE(near(at(1.2, 1.2), at(3.8, 3.8)));
}

TEST_F(ChartKinds, ManualZTicksSetTheContourBands) {
    for (int r = 1; r <= 4; ++r)
        for (int c = 0; c < 4; ++c) set_cell_number(book, 1, r, c, c * r, nullptr);
    const int g = chart(CHART_CONTOUR);
    set_dataset_z_range(book, g, 0, "A1..D4");
    set_dataset_fill_style(book, g, 0, 2);
    set_dataset_shade_type(book, g, 0, 2);
    set_graph_legend(book, g, 1);
    // The automatic ticks are switched off so that the count set next decides the levels.
    set_graph_z_axis_auto_tick(book, g, 0);
    // A count of 3: 4 levels over 0..12, 3 bands.
    set_graph_z_ticks(book, g, 3);
    draw(g);
    PrintedChart printed;
    print(&printed);
    // Levels at 0, 4, 8 and 12 bound these three bands.
    for (const char* band : {"0-4", "4-8", "8-12"})
        EXPECT_NE(printed.text.find(band), std::string::npos) << band << "\n" << printed.text;
    // A count of 0 asks for one level: the two ends of the heights serve,
    // one band.
    set_graph_z_ticks(book, g, 0);
    draw(g);
    PrintedChart fewer;
    print(&fewer);
    EXPECT_NE(fewer.text.find("0-12"), std::string::npos) << fewer.text;
}

TEST_F(ChartKinds, ControlChartsShowBothPartsAndStayKindTen) {
    column(0, {1, 2, 3, 4});
    column(1, {10, 12, 11, 13});  // Y
    column(2, {1, 2, 1, 3});      // lower variance
    const int g = chart(CHART_CONTROL);
    set_dataset_x_range(book, g, 0, "A1..A4");
    set_dataset_y_range(book, g, 0, "B1..B4");
    set_dataset_lo_var_range(book, g, 0, "C1..C4");
    set_dataset_line_color(book, g, 0, 9);
    set_dataset_line_width(book, g, 0, 4);
    draw(g);
    EXPECT_EQ(get_graph_type(book, g), CHART_CONTROL);
    // The Y line in the upper half of the picture, the variances below it.
    XImage* image = XGetImage(display, pixmap_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              AllPlanes, ZPixmap);
    int upper = 0, lower = 0;
    // Pixels in the line colour are counted on both sides of the middle row, since the two parts
    // of the chart have scales of their own and a probe by chart point would reach only one of
    // them.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (near(static_cast<int>(XGetPixel(image, x, y) & 0xffffff), slot_rgb(9))) ++(y < height_ / 2 ? upper : lower);
    XDestroyImage(image);
    EXPECT_GT(upper, 100);
    EXPECT_GT(lower, 100);
    // Without a lower variance range the lower part reports it; the kind
    // still reads 10 afterwards.
    set_dataset_lo_var_range(book, g, 0, "");
    clear_graph_error();
    // Calls draw_graph directly because the draw helper fails the test on any chart error, and
    // here one is wanted.
    draw_graph(book, g, display, pixmap_);
    EXPECT_TRUE(graph_error_happened());
    EXPECT_EQ(last_reported_message(), GR_BAD_DATA_RANGE);
    EXPECT_EQ(get_graph_type(book, g), CHART_CONTROL);
}

TEST_F(ChartKinds, LegendEntriesStackDataSetZeroOnTop) {
    column(0, {0, 7.3, 4});
    column(1, {2, 3, 1});
    column(2, {3, 1, 2});
    const int g = chart(CHART_LINE);
    set_graph_legend(book, g, 1);
    const char* names[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        set_dataset_y_range(book, g, i, i == 0 ? "A1..A3" : i == 1 ? "B1..B3" : "C1..C3");
        set_dataset_legend(book, g, i, names[i]);
        // Markers 2, 3 and 4, a different one for each data set.
        set_dataset_marker(book, g, i, i + 2);
    }
    set_dataset_disabled(book, g, 1, 1);  // no entry
    draw(g);
    PrintedChart printed;
    print(&printed);
    const size_t alpha = printed.text.find("alpha"), gamma = printed.text.find("gamma");
    ASSERT_NE(alpha, std::string::npos) << printed.text;
    ASSERT_NE(gamma, std::string::npos) << printed.text;
    // The text is read from the top of the page down, so an earlier position means a higher entry.
    EXPECT_LT(alpha, gamma);
    EXPECT_EQ(printed.text.find("beta"), std::string::npos);
    // The axis labels, read from the page: Y from 0 to 8 by 2, X at the
    // positions 1, 2, 3.
    std::vector<std::string> words;
    for (size_t at = 0; at < printed.text.size();) {
        // Split into whole words, so that a label such as "1" is not found inside another number.
        // When the last word ends the text, end is npos, which also ends the loop.
        const size_t begin = printed.text.find_first_not_of(" \r\n", at);
        if (begin == std::string::npos) break;
        const size_t end = printed.text.find_first_of(" \r\n", begin);
        words.push_back(printed.text.substr(begin, end - begin));
        at = end;
    }
    // The largest value is 7.3, and the axis runs on to the next tick at 8.
    for (const char* label : {"0", "2", "4", "6", "8", "1", "3"})
        EXPECT_NE(std::find(words.begin(), words.end(), label), words.end()) << label << "\n" << printed.text;
}

TEST_F(ChartKinds, PrintedExpandedAndCentredTheChartFillsThePage) {
    column(0, {1, 2, 4});
    column(1, {3, 5, 4});
    const int g = chart(CHART_STACKED_BAR);
    dataset(g, 0, "A1..A3", "B1..B3", 9);
    draw(g);
    PrintedChart at_one, expanded;
    print(&at_one);
    print(&expanded, true);
    EXPECT_GT(expanded.s, 1.0);
    for (double x : {1.0, 2.0, 4.0}) {
        // The bars reach 0.35 to either side of X whatever the expansion, so 0.3 is inside and 0.4
        // outside; the next bar starts no nearer than 0.65.
        EXPECT_TRUE(has_colour(expanded.at(x + 0.3, 0.5), slot_rgb(9))) << x;
        EXPECT_TRUE(has_colour(expanded.at(x + 0.4, 0.5), kWhite)) << x;
    }
    // Centred: as much room left of the chart as right of it.
    const Workbook* wb = workbook_by_number(book);
    int page_height = 0, page_width = 0;
    page_size_points(&wb->page_settings, &page_height, &page_width);
    // The room left between the chart's right edge and the right margin, compared below with the
    // room on the left to within one point.
    const double right = page_width - wb->page_settings.right_margin -
                         (expanded.x0 + expanded.s * (expanded.box.maximum.x - expanded.box.minimum.x));
    EXPECT_NEAR(expanded.x0 - wb->page_settings.left_margin, right, 1.0);
}

TEST_F(ChartKinds, ASurfaceTurnsWithItsViewAngles) {
    // A valley across the rows with a slope along the columns: the shape has no symmetry that
    // would make a turned view look the same.
    for (int r = 1; r <= 5; ++r)
        for (int c = 0; c < 5; ++c) set_cell_number(book, 1, r, c, (r - 3) * (r - 3) + c, nullptr);
    const int g = chart(CHART_SURFACE);
    set_dataset_z_range(book, g, 0, "A1..E5");
    set_dataset_fill_style(book, g, 0, 2);
    set_dataset_shade_type(book, g, 0, 2);
    auto picture = [&] {
        draw(g);
        XImage* image = XGetImage(display, pixmap_, 0, 0, static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), AllPlanes, ZPixmap);
        std::vector<int> pixels;
        // Every third pixel in both directions is enough to tell two views apart and keeps the
        // lists short.
        for (int y = 0; y < height_; y += 3)
            for (int x = 0; x < width_; x += 3) pixels.push_back(static_cast<int>(XGetPixel(image, x, y) & 0xffffff));
        XDestroyImage(image);
        return pixels;
    };
    const std::vector<int> front = picture();
    set_graph_theta(book, g, 2.0f);
    set_graph_phi(book, g, -0.3f);
    const std::vector<int> turned = picture();
    int differ = 0;
    for (size_t i = 0; i < front.size(); ++i) differ += front[i] != turned[i];
    // More than a twentieth of the samples must change, so a few shifted pixels at the edges do
    // not pass for a turned surface.
    EXPECT_GT(differ, static_cast<int>(front.size() / 20));
    // Quarter-pi angles bring back exactly the first picture, so these are the angles a new chart
    // starts with.
    set_graph_theta(book, g, static_cast<float>(kPi / 4));
    set_graph_phi(book, g, static_cast<float>(-kPi / 4));
    EXPECT_EQ(picture(), front);
}

TEST_F(ChartKinds, ShadedBarsTakeTheirRampSlotByHeight) {
    // The bar of the largest value the last slot, half of it the middle one;
    // a data set whose largest value is 0 or below, slot 0 for every bar.
    const struct {
        std::vector<double> values;
        std::vector<int> slots;
    } cases[] = {{{2, 1, 0}, {31, 16, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{-1, -2, -3}, {0, 0, 0}}};
    // With 32 slots and a largest value of 2, the bar of 2 takes slot 31, the bar of 1 slot 16 and
    // the bar of 0 slot 0. The other rows have no positive maximum to measure against.
    for (const auto& c : cases) {
        column(0, c.values);
        const int g = chart(CHART_STACKED_BAR);
        dataset(g, 0, "", "A1..A3", 5);
        set_dataset_shade_type(book, g, 0, 2);
        GraphDescription* d = graph_by_number(book, g);
        // The data set is built here without draw_graph, so the graph context and the colours have
        // to be in place before create_dataset.
        set_graph_context(d);
        load_graph_colours(display, book);
        GraphObject* set = create_dataset(display, d, 0);
        DatasetData* data = dataset_data(set);
        ASSERT_FALSE(data->flags & DATASET_EMPTY) << last_reported_message();
        ASSERT_NE(data->shading, nullptr);
        // Each bar is followed by the selectable polygon over it.
        ASSERT_EQ(obj_count(data->plot), 6);
        for (int i = 0; i < 3; ++i) {
            // Bars sit at the even places 0, 2 and 4 among the children.
            auto* fill = send_message(obj_nth(data->plot, 2 * i), OBJ_GET_FILL_COLOUR).as<ColourSlot>();
            // Addresses are compared, not colours: the bar must refer to the ramp slot itself.
            EXPECT_EQ(fill, &data->shading[c.slots[static_cast<size_t>(i)]]) << c.values[0] << " bar " << i;
        }
        // The test built this tree and frees it, after the last use of data, which was taken from
        // it.
        obj_destroy(set);
    }
}

TEST_F(ChartKinds, ThreePiesLieTwoInTheFirstRowOneInTheSecond) {
    // Two equal values make the first slice the upper half of each pie, from 0 to 180 degrees.
    column(0, {1, 1});
    set_cell_text(book, 1, 1, 1, "a", nullptr);
    set_cell_text(book, 1, 2, 1, "b", nullptr);
    const int g = chart(CHART_PIE);
    for (int i = 0; i < 3; ++i) {
        set_dataset_x_range(book, g, i, "B1..B2");
        set_dataset_y_range(book, g, i, "A1..A2");
        set_dataset_fill_style(book, g, i, 2);
    }
    draw(g);
    // Slot 3 (each pie's first slice): in the upper half left and right of
    // the middle but not on it, in the lower half across the middle (the
    // second row centred under the first).
    XImage* image = XGetImage(display, pixmap_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              AllPlanes, ZPixmap);
    int upper_left = 0, upper_right = 0, upper_middle = 0, lower_middle = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            if (!near(static_cast<int>(XGetPixel(image, x, y) & 0xffffff), slot_rgb(3))) continue;
            // A strip of five pixel columns around the middle, narrow enough to fit between the
            // two pies of the first row.
            const bool middle = std::abs(x - width_ / 2) < 3;
            if (y < height_ / 2) {
                ++(x < width_ / 2 ? upper_left : upper_right);
                upper_middle += middle;
            } else {
                lower_middle += middle;
            }
        }
    XDestroyImage(image);
    EXPECT_GT(upper_left, 100);
    EXPECT_GT(upper_right, 100);
    EXPECT_EQ(upper_middle, 0);
    EXPECT_GT(lower_middle, 10);
}

TEST_F(ChartKinds, ASliceOfNoughtIsLabelledNoughtPerCent) {
    column(0, {1, 0, 3});
    const int g = chart(CHART_PIE);
    set_dataset_x_range(book, g, 0, "B1..B3");
    set_dataset_y_range(book, g, 0, "A1..A3");
    draw(g);
    PrintedChart printed;
    print(&printed);
    // The opening bracket belongs to the search: "0.0%)" alone could also match the end of a label
    // like "(50.0%)". The shares are 1, 0 and 3 out of 4, and the nought keeps its label.
    for (const char* label : {"(25.0%)", "(0.0%)", "(75.0%)"})
        EXPECT_NE(printed.text.find(label), std::string::npos) << label << "\n" << printed.text;
}

TEST_F(ChartKinds, WithoutDataTheFrameSpansMinusAHalfToAHalf) {
    const int g = chart(CHART_LINE);
    draw(g);
    PrintedChart printed;
    print(&printed);
    // These labels come from the frame alone, since no data set has a range.
    for (const char* label : {"-0.5", "0.0", "0.5"}) EXPECT_NE(printed.text.find(label), std::string::npos) << label;
    EXPECT_TRUE(has_colour(at(0, 0), kWhite));
}

TEST_F(ChartKinds, APrintedSheetShowsTheChartInsideItsCell) {
    column(0, {1, 2, 4});
    column(1, {3, 5, 4});
    const int g = chart(CHART_STACKED_BAR);
    dataset(g, 0, "A1..A3", "B1..B3", 9);
    draw(g);
    // The leftmost page point in the bars' colour, the chart in cell A5 or
    // in cell D5.
    auto leftmost = [&](int column) {
        RangeRef cells;
        // A5 to D5 are emptied first, so that the chart placed by the previous call is not printed
        // as well.
        make_range(&cells, 1, 5, 0, 1, 5, 3, 0);
        clear_range(book, cells, 1);
        set_chart_cell(book, 1, 5, column, g, nullptr);
        TempFile file;
        PrinterSettings printer = fallback_printer_settings();
        printer.destination = 1;
        printer.output_type = 0;
        snprintf(printer.output_path, sizeof printer.output_path, "%s", file.path.c_str());
        RangeRef range;
        // Rows 1 to 40 and columns A to M leave room for the chart in either cell.
        make_range(&range, 1, 1, 0, 1, 40, 12, 0);
        print_range(PrintRequest{book, range, printer, nullptr});
        EXPECT_TRUE(prints_cleanly(file.path));
        Picture page;
        EXPECT_TRUE(render_page(file.path, 1, &page));
        // Starts at the page width, to the right of every pixel, so the first match replaces it.
        // The count checked below makes sure that bars were found and not just a stray dot.
        int left = page.width, count = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (near(page.at(x, y), slot_rgb(9))) {
                    left = std::min(left, x);
                    ++count;
                }
        EXPECT_GT(count, 200) << column;
        return left;
    };
    const int in_a = leftmost(0), in_d = leftmost(3);
    // Three columns of the default width further right.
    EXPECT_GT(in_d - in_a, 90);
    EXPECT_LT(in_d - in_a, 300);
}

TEST_F(ChartKinds, TheGalleryWorkbookSavedAndOpenedAgainDrawsTheSame) {
    const std::string gallery = std::string(QELL_SOURCE_DIR) + "/tests/charts/data/gallery.ql4";
    window->file_format = FORMAT_NATIVE;
    ASSERT_EQ(open_file_in_window(window, gallery.c_str(), 0), 1);
    // Every chart as drawn, and that it is more than its background.
    auto pictures = [&] {
        std::vector<std::vector<int>> all;
        // Read again on each call, because opening a file may give the window another workbook,
        // and draw and TearDown go by this number.
        book = window->workbook;
        for (int g = 1; g <= 13; ++g) {
            EXPECT_NE(graph_by_number(book, g), nullptr) << g;
            // A missing chart has already failed the check above; going on would draw a graph that
            // is not there.
            if (!graph_by_number(book, g)) continue;
            draw(g);
            XImage* image = XGetImage(display, pixmap_, 0, 0, static_cast<unsigned>(width_),
                                      static_cast<unsigned>(height_), AllPlanes, ZPixmap);
            std::vector<int> pixels;
            int coloured = 0;
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) {
                    pixels.push_back(static_cast<int>(XGetPixel(image, x, y) & 0xffffff));
                    coloured += pixels.back() != kWhite;
                }
            XDestroyImage(image);
            EXPECT_GT(coloured, 2000) << g;
            all.push_back(std::move(pixels));
        }
        return all;
    };
    const auto before = pictures();
    TempFile first(".ql4"), second(".ql4");
    // The first file is saved from the gallery and the second from the workbook read back out of
    // the first, so equal chart records show that saving and opening lose nothing on the way.
    ASSERT_EQ(save_window_workbook(window, first.path.c_str(), 0), 1);
    ASSERT_EQ(open_file_in_window(window, first.path.c_str(), 0), 1);
    const auto after = pictures();
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    // Compared inside EXPECT_TRUE so that a difference names the chart instead of printing two
    // long lists of pixels.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i] == before[i]) << "chart " << i + 1;
    ASSERT_EQ(save_window_workbook(window, second.path.c_str(), 0), 1);
    // The chart records of both saves, byte for byte.
    auto charts = [](const std::string& text) {
        std::string records;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            // On a last line without a newline end is npos, and substr stops at the end of the
            // text.
            const std::string line = text.substr(at, end - at);
            // Also holds for an empty line: index 0 of an empty string reads as the null
            // character.
            if (line[0] == 'G') records += line + "\n";
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return records;
    };
    const std::string records = charts(read_file(first.path));
    // The newline put in front lets the first record match as well, so each of the 13 charts is
    // counted once and only at the start of a line.
    EXPECT_EQ(count_of("\n" + records, "\nGt:"), 13);
    EXPECT_TRUE(charts(read_file(second.path)) == records);
}

// The dataset object of a chart tree whose plot is of the kind's class: the
// contour chart's data set under its clip.
DatasetData* ChartKinds::plot_of(GraphObject* tree, int) {
    // Only the direct children of the tree are searched, and the first clip with a data set under
    // it is taken.
    const int count = obj_count(tree);
    for (int i = 0; i < count; ++i) {
        GraphObject* child = obj_nth(tree, i);
        // The base is tested before dataset_data is asked, so a clip around nothing is passed
        // over.
        if (child->dispatch == clip_func && child->base && dataset_data(child->base)) return dataset_data(child->base);
    }
    return nullptr;
}

}  // namespace
