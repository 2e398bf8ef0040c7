// The pixel under the pointer at every zoom: each pixel of a cell, a row or
// column button and its resize zone, where the pane and the strips draw them
// (read back from the grid lines), takes that cell, row or column, in the
// pane's hit test and for real clicks, a drag, pointing, the middle-click
// paste and clicks on the header buttons. Zooming away and back gives the
// pane back its lines to the last pixel.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/keysym.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "charts/graph_slots.h"
#include "chartwin/graph_window.h"
#include "model/cell.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/range_attr.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/view_services.h"
#include "model/wb_options.h"
#include "tests/window/sheet_fixture.h"
#include "window/headers.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"
#include "window/widget_text.h"

namespace {

class ZoomedHits : public SheetTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A column and a row of their own sizes among the default ones.
        set_column_width(book(), 1, 1, 1037);
        set_row_height(book(), 1, 3, 173);
        column_sizes_changed(book(), 0);
        row_sizes_changed(book(), 1);
        set_view_zoom(view_, GetParam());
        set_view_cursor(view_, 1, 0);
        redraw();
        settle(30);
    }

    Widget pane() const { return view_->main_pane.widget; }

    // The last pixel of each column (row) the pane draws, from its first
    // one on, read back from the grid lines along the first pixel line of
    // row 2 (column B), away from the cursor frame in A1.
    std::vector<int> drawn_edges(bool columns) {
        const std::vector<unsigned long> image = image_of(pane());
        const int width = pane()->core.width, height = pane()->core.height;
        const unsigned long grid = palette(sheet_grid_color(book(), 1));
        const int across = columns ? cell_y(2) : cell_x(1);
        std::vector<int> edges;
        for (int i = 0; i < (columns ? width : height); ++i)
            if (image[static_cast<size_t>(columns ? across * width + i : i * width + across)] == grid)
                edges.push_back(i);
        return edges;
    }

    // The line drawn on pixel p by the edges: the first whose last pixel
    // is at or after it.
    static int line_of(const std::vector<int>& edges, int p) {
        int line = 0;
        while (line < static_cast<int>(edges.size()) && edges[static_cast<size_t>(line)] < p) ++line;
        return line;
    }

    // A press of a pointer button, at least the double-click time after
    // the press before.
    void press(unsigned number) {
        static std::chrono::steady_clock::time_point last;
        const auto since = std::chrono::steady_clock::now() - last;
        if (since < std::chrono::milliseconds(250))
            settle(static_cast<int>(250 - std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
        button(number, true);
        last = std::chrono::steady_clock::now();
    }
    // A press and release at a pixel of a widget.
    void click_at(Widget widget, int x, int y, unsigned number = 1) {
        pointer_to(widget, x, y);
        press(number);
        button(number, false);
    }
};

TEST_P(ZoomedHits, EveryPixelOfAColumnOrRowAsDrawnTakesIt) {
    const SheetPane* main = &view_->main_pane;
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "columns" : "rows");
        const std::vector<int> edges = drawn_edges(columns);
        // At 400 % only a few lines fit; the sized line is always among them.
        ASSERT_GE(edges.size(), 2u);
        const int first = columns ? main->first_column : main->first_row;
        for (int p = 0; p <= edges.back(); ++p) {
            int line = -1;
            const int flags = columns ? column_at_x(view_, main, p, &line, nullptr) : row_at_y(view_, main, p, &line, nullptr);
            ASSERT_EQ(line, first + line_of(edges, p)) << "pixel " << p;
            // The last line seen may reach past the pane's edge.
            if (p <= edges[edges.size() - 2]) {
                ASSERT_EQ(flags, 0) << "pixel " << p;
            }
        }
        // The strip draws each button from the pixel after the grid line
        // before it: the cleared gap, then the bevel's light side (above
        // the column letters, left of the row numbers).
        Widget strip = columns ? view_->column_buttons : view_->row_buttons;
        const int middle = columns ? 1 : 6;
        for (size_t k = 0; k + 1 < edges.size(); ++k) {
            const int start = edges[k] + 1, length = edges[k + 1] - edges[k];
            if (length < 6) continue;
            const int index = first + static_cast<int>(k) + 1;
            const bool cursor = index == (columns ? view_->cursor_column : view_->cursor_row);
            const GcSet& set = cursor ? window_->highlight_gcs : window_->border_gcs;
            const unsigned long light = columns ? pixel(strip, start + 2, middle) : pixel(strip, middle, start + 1);
            EXPECT_EQ(light, set.top_shadow) << "button " << index << " at " << start;
        }
    }
}

TEST_P(ZoomedHits, ClicksOnEdgePixelsSetTheCursorOnTheCellDrawnThere) {
    const std::vector<int> x_edges = drawn_edges(true), y_edges = drawn_edges(false);
    ASSERT_GE(x_edges.size(), 2u);
    ASSERT_GE(y_edges.size(), 3u);
    const int a_middle = x_edges[0] / 2, row3_middle = (y_edges[1] + y_edges[2]) / 2;
    struct Click {
        int x, y, row, column;
    } clicks[] = {
        {a_middle, y_edges[0] + 1, 2, 0},        // where row 2 begins
        {a_middle, y_edges[0], 1, 0},            // row 1's grid line
        {x_edges[1], row3_middle, 3, 1},         // B's grid line
        {x_edges[0], y_edges[1], 2, 0},          // A2's bottom right corner
        {x_edges[0] + 1, y_edges[1] + 1, 3, 1},  // B3's top left corner
        {x_edges[1] + 1, row3_middle, 3, 2},     // where C begins (at 400 % cut off: it scrolls in)
    };
    for (const Click& c : clicks) {
        click_at(pane(), c.x, c.y);
        EXPECT_EQ(view_->cursor_row, c.row) << "click at " << c.x << "," << c.y;
        EXPECT_EQ(view_->cursor_column, c.column) << "click at " << c.x << "," << c.y;
    }
}

// The last row and column the pane shows are cut off by its edges (the
// fixture's pane is no whole number of cells at any of these zooms): a
// click on them takes that cell, the view scrolling to show it whole.
TEST_P(ZoomedHits, AClickOnARowOrColumnCutOffByThePanesEdgeTakesIt) {
    const int width = pane()->core.width, height = pane()->core.height;
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "the last column" : "the last row");
        go_home(view_);  // A1 at the top left
        set_view_cursor(view_, 1, 0);
        redraw();
        settle();
        const std::vector<int> x_edges = drawn_edges(true), y_edges = drawn_edges(false);
        ASSERT_GE(x_edges.size(), 2u);
        ASSERT_GE(y_edges.size(), 2u);
        // A pixel of the cut line (after the last grid line drawn), in the
        // middle of a whole line across.
        const int extent = columns ? width : height;
        const int p = ((columns ? x_edges : y_edges).back() + extent) / 2;
        const int across = columns ? (y_edges[0] + y_edges[1]) / 2 : (x_edges[0] + x_edges[1]) / 2;
        const SheetPane* main = &view_->main_pane;
        int line = -1;
        const int flags =
            columns ? column_at_x(view_, main, p, &line, nullptr) : row_at_y(view_, main, p, &line, nullptr);
        ASSERT_NE(flags & (columns ? EDGE_RIGHT : EDGE_BELOW), 0) << "the line at pixel " << p << " is whole";
        if (columns) click_at(pane(), p, across);
        else click_at(pane(), across, p);
        settle();
        EXPECT_EQ(columns ? view_->cursor_column : view_->cursor_row, line) << "a click at pixel " << p;
        EXPECT_EQ(columns ? view_->cursor_row : view_->cursor_column, columns ? 2 : 1);
        // Scrolled in whole: the cursor's line ends inside the pane.
        auto whole = [&] {
            const int first = columns ? main->first_column : main->first_row;
            const LineGeometry& entry = (columns ? main->columns : main->rows)[line - first];
            return entry.offset + entry.size <= (columns ? view_->data_width : view_->data_height);
        };
        EXPECT_TRUE(whole());

        // The same line's button in the header strip: the line is selected,
        // has the cursor and scrolls in whole; nothing is resized.
        go_home(view_);
        set_view_cursor(view_, 1, 0);
        settle();
        const int size_before = columns ? column_width(book(), 1, line) : row_height(book(), 1, line);
        Widget strip = columns ? view_->column_buttons : view_->row_buttons;
        if (columns) click_at(strip, p, strip->core.height / 2);
        else click_at(strip, 6, p);
        settle();
        ASSERT_TRUE(window_->selection_active);
        EXPECT_EQ(columns ? window_->selection.col1 : window_->selection.row1, line);
        EXPECT_EQ(columns ? window_->selection.col2 : window_->selection.row2, line);
        EXPECT_EQ(columns ? view_->cursor_column : view_->cursor_row, line);
        EXPECT_TRUE(whole());
        EXPECT_EQ(columns ? column_width(book(), 1, line) : row_height(book(), 1, line), size_before);
        clear_selection(window_);
    }
}

TEST_P(ZoomedHits, HeaderButtonsSelectFromTheirFirstPixelAndResizeAtTheirLast) {
    const SheetPane* main = &view_->main_pane;
    for (const bool columns : {true, false}) {
        SCOPED_TRACE(columns ? "columns" : "rows");
        const std::vector<int> edges = drawn_edges(columns);
        ASSERT_GE(edges.size(), 2u);
        // Every button but the last one seen (which may reach past the
        // pane) resizes at its last pixel and selects at its first.
        const int least = columns ? 1 : 5;
        for (size_t k = 0; k + 1 < edges.size(); ++k) {
            const int start = k == 0 ? 0 : edges[k - 1] + 1, last = edges[k];
            if (start > least) {
                EXPECT_EQ(columns ? near_column_border(view_, start) : near_row_border(view_, start), 0)
                    << "first pixel " << start;
            }
            if (last > least) {
                EXPECT_EQ(columns ? near_column_border(view_, last) : near_row_border(view_, last), 1)
                    << "last pixel " << last;
            }
        }
        // Real clicks on the first pixel of the sized line and of the line
        // after it select them whole.
        Widget strip = columns ? view_->column_buttons : view_->row_buttons;
        const int across = columns ? strip->core.height / 2 : 6;
        const int first = columns ? main->first_column : main->first_row;
        for (const int k : {0, 1}) {
            const int start = edges[static_cast<size_t>(k)] + 1, index = first + k + 1;
            if (columns) click_at(strip, start, across);
            else click_at(strip, across, start);
            EXPECT_FALSE(window_->entry_mode & ENTRY_BORDER_DRAG);
            ASSERT_TRUE(window_->selection_active) << "a click at " << start;
            const RangeRef& s = window_->selection;
            EXPECT_EQ(columns ? s.col1 : s.row1, index) << "a click at " << start;
            EXPECT_EQ(columns ? s.col2 : s.row2, index) << "a click at " << start;
            // The cursor stays off a line cut off by the pane's edge.
            if (static_cast<size_t>(k) + 1 < edges.size()) {
                EXPECT_EQ(columns ? view_->cursor_column : view_->cursor_row, index);
            }
        }
        clear_selection(window_);
        settle();
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedHits, ::testing::Values(10, 25, 33, 50, 67, 75, 100, 150, 200, 400));

// The gestures of the pane at a few zooms: each takes the cell drawn where
// it ends.
class ZoomedGestures : public ZoomedHits {};

TEST_P(ZoomedGestures, ADragPointingAndAMiddleClickTakeTheCellDrawnAtTheEdgePixel) {
    const std::vector<int> x_edges = drawn_edges(true), y_edges = drawn_edges(false);
    ASSERT_GE(x_edges.size(), 4u);
    ASSERT_GE(y_edges.size(), 4u);
    // The first pixels of C3 and of B2.
    const int c3_x = x_edges[1] + 1, c3_y = y_edges[1] + 1;
    const int b2_x = x_edges[0] + 1, b2_y = y_edges[0] + 1;
    const int a_middle = x_edges[0] / 2, row1_middle = y_edges[0] / 2;

    // A drag from A1 to C3's first pixel selects A1..C3.
    pointer_to(pane(), a_middle, row1_middle);
    press(1);
    pointer_to(pane(), c3_x + 1, c3_y + 1);
    pointer_to(pane(), c3_x, c3_y);
    button(1, false);
    ASSERT_TRUE(window_->selection_active);
    const RangeRef s = window_->selection;
    EXPECT_EQ(s.row1, 1);
    EXPECT_EQ(s.col1, 0);
    EXPECT_EQ(s.row2, 3);
    EXPECT_EQ(s.col2, 2);
    clear_selection(window_);

    // Pointing: a formula typed in D5, a click on B2's first pixel.
    set_view_cursor(view_, 5, 3);
    focus_pane();
    type_text("=");
    click_at(pane(), b2_x, b2_y);
    EXPECT_EQ(widget_text(window_->editText), "=B2");
    key(XK_Escape);

    // The middle click pastes the window's own selection, A1, into the
    // cell drawn under it.
    set_cell_number(book(), 1, 1, 0, 42, nullptr);
    select_range(window_, 1, 1, 0, 1, 1, 0);
    settle();
    click_at(pane(), c3_x, c3_y, 2);
    for (int i = 0; i < 100 && !find_cell(book(), 1, 3, 2); ++i) settle(20);
    ASSERT_NE(find_cell(book(), 1, 3, 2), nullptr) << "nothing pasted into C3";
    CellValue value{};
    get_cell_value(book(), 1, 3, 2, &value);
    EXPECT_EQ(value.form, VALUE_NUMBER);
    EXPECT_EQ(value.number, 42);
    EXPECT_EQ(find_cell(book(), 1, 2, 1), nullptr) << "B2, the cell before, is left alone";
}

// A double click on the first pixel of a chart cell opens its graph's
// editor; one on the last pixel of the cell before it opens nothing.
TEST_P(ZoomedGestures, ADoubleClickOnAChartCellsEdgePixelOpensItsGraph) {
    const std::vector<int> x_edges = drawn_edges(true), y_edges = drawn_edges(false);
    ASSERT_GE(x_edges.size(), 3u);
    ASSERT_GE(y_edges.size(), 3u);
    const int graph = new_graph(book());
    ASSERT_NE(graph, 0);
    ASSERT_NE(set_chart_cell(book(), 1, 2, 1, graph, nullptr), 0);
    redraw();
    settle(30);
    auto editors_open = [this, graph]() {
        int open = 0;
        for (const GraphWindow* editor : window_->graph_editors)
            if (editor && editor->graph_number && editor->target_number == graph) ++open;
        return open;
    };
    auto double_click = [this](int x, int y) {
        pointer_to(pane(), x, y);
        press(1);  // at least the double-click time after any press before
        button(1, false);
        button(1, true);
        button(1, false);
        settle(30);
    };
    // The last pixel of A1, at B2's top left corner: A1 is drawn there.
    double_click(x_edges[0], y_edges[0]);
    EXPECT_EQ(editors_open(), 0);
    EXPECT_EQ(view_->cursor_row, 1);
    EXPECT_EQ(view_->cursor_column, 0);
    // B2's first pixel.
    double_click(x_edges[0] + 1, y_edges[0] + 1);
    EXPECT_EQ(editors_open(), 1);
    EXPECT_EQ(view_->cursor_row, 2);
    EXPECT_EQ(view_->cursor_column, 1);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedGestures, ::testing::Values(25, 75, 150));

// A pane of ten whole columns of 112 pixels and 24 whole rows of 25 (1120
// by 600 pixels at 100 %) taken through zooms and back: each zoom it comes
// back to lays it out as it did the first time, the pane keeps its pixels on
// the screen and has each of them painted at every zoom, and back at 100 %
// clicks on the last whole column and row take their cells without
// scrolling.
class ZoomRoundTrips : public SheetTest, public ::testing::WithParamInterface<std::vector<int>> {
  protected:
    static constexpr int kWidth = 1120, kHeight = 600;

    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        set_default_column_width(book(), pixels_to_column_width(window_, 112));
        set_default_row_height(book(), pixels_to_row_height(window_, 25));
        ASSERT_EQ(column_width_to_pixels(window_, column_width(book(), 1, 0)), 112);
        ASSERT_EQ(row_height_to_pixels(window_, row_height(book(), 1, 1)), 25);
        // Every cell a colour and a fill pattern: a zoomed pane draws such
        // cells full size and scales them in, up to the pane's extent.
        const uint32_t columns = make_columns_word(0, 120), sheets = make_sheets_word(1, 1);
        set_range_colors(book(), 1, 300, columns, sheets, 2, 4, 0);
        set_range_pattern(book(), 1, 300, columns, sheets, 6, 3, 0);
        // The window sized to show A1..J24.
        open_view(window_, 0, 100, 1, 1, 0, 24, 9, 0, 0, -1, -1, 1, 0, 0);
        redraw();
        settle(30);
        ASSERT_EQ(pane()->core.width, kWidth);
        ASSERT_EQ(pane()->core.height, kHeight);
        ASSERT_EQ(view_->data_width, kWidth);
        ASSERT_EQ(view_->data_height, kHeight);
        ASSERT_EQ(view_->main_pane.last_column, 9);
        ASSERT_EQ(view_->main_pane.last_row, 24);
    }

    Widget pane() const { return view_->main_pane.widget; }

    struct Geometry {
        int data_width, data_height, last_column, last_row, pane_width, pane_height;
        bool operator==(const Geometry& o) const {
            return data_width == o.data_width && data_height == o.data_height && last_column == o.last_column &&
                   last_row == o.last_row && pane_width == o.pane_width && pane_height == o.pane_height;
        }
    };
    Geometry geometry() const {
        return {view_->data_width, view_->data_height, view_->main_pane.last_column, view_->main_pane.last_row,
                pane()->core.width, pane()->core.height};
    }
    static std::string text(const Geometry& g) {
        return std::to_string(g.data_width) + "x" + std::to_string(g.data_height) + " to column " +
               std::to_string(g.last_column) + " row " + std::to_string(g.last_row) + " in " +
               std::to_string(g.pane_width) + "x" + std::to_string(g.pane_height) + " pixels";
    }

    // Every pixel of the pane painted: none shows the window's own
    // background, which a repaint clears it to first.
    void expect_every_pixel_painted() {
        Pixel background = 0;
        XtVaGetValues(pane(), XmNbackground, &background, nullptr);
        for (const int index : {2, 4, 6, sheet_grid_color(book(), 1)})
            ASSERT_NE(palette(index), background) << "colour " << index << " is the pane's own";
        const std::vector<unsigned long> image = image_of(pane());
        const int width = pane()->core.width, height = pane()->core.height;
        ASSERT_EQ(image.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
        std::set<int> columns, rows;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image[static_cast<size_t>(y * width + x)] == background) {
                    columns.insert(x);
                    rows.insert(y);
                }
        EXPECT_TRUE(columns.empty()) << "unpainted pixels in " << columns.size() << " pixel columns from "
                                     << *columns.begin() << " to " << *columns.rbegin() << " and " << rows.size()
                                     << " pixel rows from " << *rows.begin() << " to " << *rows.rbegin();
    }
};

TEST_P(ZoomRoundTrips, EachZoomComesBackToItsGeometryWithEveryPixelPainted) {
    std::vector<std::pair<int, Geometry>> seen = {{100, geometry()}};
    for (const int zoom : GetParam()) {
        SCOPED_TRACE("at " + std::to_string(zoom) + " %");
        set_view_zoom(view_, zoom);
        settle(30);
        // The pane keeps its pixels on the screen.
        EXPECT_EQ(pane()->core.width, kWidth);
        EXPECT_EQ(pane()->core.height, kHeight);
        const Geometry now = geometry();
        for (const auto& [at, before] : seen)
            if (at == zoom) {
                EXPECT_TRUE(now == before) << text(now) << ", before " << text(before);
            }
        seen.emplace_back(zoom, now);
        expect_every_pixel_painted();
    }
}

// Back at 100 %, Ctrl+Home: a click on J1, the last whole column, takes J1
// and leaves the view where it is, click after click, and so do clicks on
// the pane's last pixel column and row and on A24, the last whole row.
TEST_P(ZoomRoundTrips, BackAt100ClicksOnTheLastWholeColumnAndRowTakeThemWithoutScrolling) {
    for (const int zoom : GetParam()) set_view_zoom(view_, zoom);
    set_view_zoom(view_, 100);
    settle(30);
    focus_pane();
    key(XK_Home, {XK_Control_L});
    ASSERT_EQ(view_->cursor_row, 1);
    ASSERT_EQ(view_->cursor_column, 0);
    struct Click {
        int x, y, row, column;
    } clicks[] = {
        {1064, 12, 1, 9}, {1064, 12, 1, 9}, {1064, 12, 1, 9},  // J1's middle, three times
        {kWidth - 1, 12, 1, 9},                               // J1's grid line, the pane's last pixel column
        {56, 587, 24, 0},                                     // A24's middle
        {56, kHeight - 1, 24, 0},                             // A24's grid line, the pane's last pixel row
        {kWidth - 1, kHeight - 1, 24, 9},                     // the last pixel of J24
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE("a click at " + std::to_string(c.x) + "," + std::to_string(c.y));
        pointer_to(pane(), c.x, c.y);
        click_button();
        EXPECT_EQ(view_->cursor_row, c.row);
        EXPECT_EQ(view_->cursor_column, c.column);
        EXPECT_EQ(view_->main_pane.first_row, 1);
        EXPECT_EQ(view_->main_pane.first_column, 0);
        EXPECT_EQ(widget_text(window_->cellAddress),
                  "[" + std::string(column_letters(c.column)) + std::to_string(c.row) + "]");
    }
}

// With locked titles the cell area keeps its pixels too: the title panes
// take their lines at each zoom and the main pane the rest, and each zoom
// comes back to its geometry.
TEST_P(ZoomRoundTrips, WithLockedTitlesEachZoomComesBackToItsGeometry) {
    set_view_cursor(view_, 3, 2);
    lock_titles(view_);
    settle(30);
    ASSERT_TRUE(view_->title_rows_pane.in_use);
    ASSERT_TRUE(view_->title_columns_pane.in_use);
    auto across = [this] { return pane()->core.width + view_->title_columns_pane.widget->core.width; };
    auto down = [this] { return pane()->core.height + view_->title_rows_pane.widget->core.height; };
    const int width = across(), height = down();
    struct Seen {
        int zoom, data_width, data_height, title_width, title_height;
    };
    std::vector<Seen> seen = {{100, view_->data_width, view_->data_height, view_->title_columns_width,
                               view_->title_rows_height}};
    for (const int zoom : GetParam()) {
        SCOPED_TRACE("at " + std::to_string(zoom) + " %");
        set_view_zoom(view_, zoom);
        settle(30);
        EXPECT_EQ(across(), width);
        EXPECT_EQ(down(), height);
        const Seen now = {zoom, view_->data_width, view_->data_height, view_->title_columns_width,
                          view_->title_rows_height};
        for (const Seen& before : seen)
            if (before.zoom == zoom) {
                EXPECT_EQ(now.data_width, before.data_width);
                EXPECT_EQ(now.data_height, before.data_height);
                EXPECT_EQ(now.title_width, before.title_width);
                EXPECT_EQ(now.title_height, before.title_height);
            }
        seen.push_back(now);
    }
}

INSTANTIATE_TEST_SUITE_P(Trips, ZoomRoundTrips,
                         ::testing::Values(std::vector<int>{75, 100}, std::vector<int>{37, 100},
                                           std::vector<int>{50, 100}, std::vector<int>{75, 100, 50, 100},
                                           std::vector<int>{300, 100}, std::vector<int>{25, 75, 100, 75},
                                           std::vector<int>{150, 33, 150, 100}, std::vector<int>{67, 400, 67, 100}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& info) {
                             std::string name = "from100";
                             for (const int zoom : info.param) name += "_to" + std::to_string(zoom);
                             return name;
                         });

}  // namespace
