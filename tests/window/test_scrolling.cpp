// Cursor motion and scrolling on the test X server: after every one-step
// scroll the panes show what a full repaint shows, in the four directions,
// with and without locked titles and the hidden buffer, at zoom 100 and 50;
// the page, run-end, Tab and scroll-bar cases; the exposure wait never
// blocks.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/keysym.h>
#include <Xm/ScrollBar.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "tests/window/sheet_fixture.h"
#include "window/headers.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/view.h"

namespace {

class Scrolling : public SheetTest {
  protected:
    void TearDown() override {
        settings_record()->multibufferedScrollingEnabled = 0;
        if (view_) free_pane_buffers(&view_->main_pane);
        SheetTest::TearDown();
    }

    // What the main pane, the title-columns or title-rows pane and the
    // header strip show now, and after a full repaint.
    struct Picture {
        std::vector<unsigned long> main, title, strip;
    };
    Picture picture(bool rows) {
        Picture p;
        p.main = image_of(view_->main_pane.widget);
        SheetPane& title = rows ? view_->title_columns_pane : view_->title_rows_pane;
        if (title.in_use) p.title = image_of(title.widget);
        p.strip = image_of(rows ? view_->row_buttons : view_->column_buttons);
        return p;
    }
    // The view at the zoom, through the hidden buffer or not, scrolled to
    // (row, column); with titles, locked above and left of the cursor at
    // (title_row, title_column).
    void start_at(int zoom, bool titles, bool buffered, int row, int column, int title_row, int title_column) {
        // Unlocking titles that are not locked raises an error dialog, which
        // would lie over the main pane: what a step copies from under it
        // comes back as exposures, and their repaint draws the cursor frame
        // that a zoomed step leaves erased.
        if (view_->titles_locked) unlock_titles(view_);
        set_view_zoom(view_, zoom);
        settings_record()->multibufferedScrollingEnabled = buffered;
        realize_view_drawables(view_);
        go_home(view_);
        scroll_view_to(view_, row, column);
        if (titles) {
            set_view_cursor(view_, title_row, title_column);
            lock_titles(view_);
        }
        EXPECT_FALSE(window_->messageDialog && XtIsManaged(window_->messageDialog));
    }
    Picture repainted(bool rows) {
        redraw_view(view_);
        if (view_->titles_locked) repaint_view_contents(view_);
        set_view_cursor(view_, view_->cursor_row, view_->cursor_column);
        settle();
        return picture(rows);
    }
};

struct StepCase {
    const char* name;
    void (*scroll)(SheetView*);
    bool rows;
};

TEST_F(Scrolling, EveryOneStepScrollShowsWhatAFullRepaintShows) {
    fill_sheet(80, 30);
    label(12, 3, "A label long enough to spill over three columns");
    set_note(book(), 1, 9, 4, "a note", 0);
    const StepCase steps[] = {{"down", scroll_down_one_step, true},
                              {"up", scroll_up_one_row, true},
                              {"right", scroll_right_one_step, false},
                              {"left", scroll_left_one_column, false}};
    for (int zoom : {100, 50})
        for (bool titles : {false, true})
            for (bool buffered : {false, true}) {
                SCOPED_TRACE("zoom " + std::to_string(zoom) + (titles ? " titles" : "") +
                             (buffered ? " buffered" : ""));
                start_at(zoom, titles, buffered, 5, 3, 7, 5);
                redraw();
                for (const StepCase& step : steps) {
                    SCOPED_TRACE(step.name);
                    const int first = step.rows ? view_->main_pane.first_row : view_->main_pane.first_column;
                    step.scroll(view_);
                    set_view_cursor(view_, view_->cursor_row, view_->cursor_column);
                    settle();
                    EXPECT_NE(first, step.rows ? view_->main_pane.first_row : view_->main_pane.first_column);
                    const Picture scrolled = picture(step.rows);
                    const Picture full = repainted(step.rows);
                    EXPECT_TRUE(scrolled.main == full.main);
                    EXPECT_TRUE(scrolled.title == full.title);
                    EXPECT_TRUE(scrolled.strip == full.strip);
                }
            }
    EXPECT_TRUE(x_errors.empty());
}

TEST_F(Scrolling, StepsJustAfterAWindowUncoveredThePaneShowWhatAFullRepaintShows) {
    // A window over the main pane and the row buttons goes away, and a step
    // comes before the program has taken the exposures (a key typed ahead).
    fill_sheet(80, 30);
    for (int zoom : {100, 50}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        start_at(zoom, false, false, 5, 3, 0, 0);
        redraw();
        settle();
        Window root = DefaultRootWindow(display_), child;
        int x = 0, y = 0;
        XTranslateCoordinates(display_, XtWindow(view_->main_pane.widget), root, 0, 0, &x, &y, &child);
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        Window cover = XCreateWindow(display_, root, x - 20, y + 30, 300, 200, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display_, cover);
        XSync(display_, False);
        XDestroyWindow(display_, cover);
        XSync(display_, False);
        for (auto step : {scroll_down_one_step, scroll_right_one_step}) {
            const bool rows = step == scroll_down_one_step;
            step(view_);
            set_view_cursor(view_, view_->cursor_row, view_->cursor_column);
            settle();
            const Picture scrolled = picture(rows);
            const Picture full = repainted(rows);
            EXPECT_TRUE(scrolled.main == full.main);
            EXPECT_TRUE(scrolled.strip == full.strip);
        }
    }
    EXPECT_TRUE(x_errors.empty());
}

// The pixels of a widget's window within the zoomed extent of a pane (what
// lies beyond is no cell's), row by row.
std::vector<char> pane_pixels(Display* display, Widget widget, const SheetView* view, const SheetPane* pane) {
    XSync(display, False);
    std::vector<char> bytes;
    const int width = std::min<int>(widget->core.width, pane ? pane->width * view->zoom / 100 : widget->core.width);
    const int height = std::min<int>(widget->core.height, pane ? pane->height * view->zoom / 100 : widget->core.height);
    if (width <= 0 || height <= 0) return bytes;
    XImage* image = XGetImage(display, XtWindow(widget), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return bytes;
    const int row_bytes = width * image->bits_per_pixel / 8;
    for (int y = 0; y < height; ++y)
        bytes.insert(bytes.end(), image->data + y * image->bytes_per_line, image->data + y * image->bytes_per_line + row_bytes);
    XDestroyImage(image);
    return bytes;
}

// One zoom per test, so that each stays well within the time a test may take
// on a busy machine.
class ZoomedScrolling : public Scrolling, public ::testing::WithParamInterface<int> {};

TEST_P(ZoomedScrolling, ConsecutiveStepsShowAtEveryPlaceWhatARepaintShows) {
    // Steps in a row, without repaints between them, so that rows and
    // columns come from the pane, from the picture kept at the step before,
    // or are painted; rows and columns of uneven sizes, hidden ones, and a
    // cell changed on the way.
    fill_sheet(100, 36);
    label(12, 3, "A label long enough to spill over three columns");
    set_note(book(), 1, 9, 4, "a note", 0);
    for (int row = 3; row < 100; row += 7) set_row_height(book(), 1, row, 130 + (row % 3) * 37);
    for (int column = 2; column < 36; column += 5) set_column_width(book(), 1, column, 700 + (column % 4) * 113);
    int before = 0, after = 0;
    hide_rows(book(), 1, 20, 21, &before, &after);
    hide_columns(book(), 1, 11, 11, &before, &after);
    row_sizes_changed(book(), 1);
    column_sizes_changed(book(), 0);
    std::vector<void (*)(SheetView*)> steps;
    for (int i = 0; i < 4; ++i) steps.push_back(scroll_down_one_step);
    for (int i = 0; i < 2; ++i) steps.push_back(scroll_right_one_step);
    for (int i = 0; i < 3; ++i) steps.push_back(scroll_up_one_row);
    steps.push_back(scroll_left_one_column);
    for (int i = 0; i < 2; ++i) steps.push_back(scroll_down_one_step);
    constexpr int kChangeAfter = 2;
    const int zoom = GetParam();
    for (bool titles : {false, true})
        for (bool buffered : {false, true}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + (titles ? " titles" : "") + (buffered ? " buffered" : ""));
            start_at(zoom, titles, buffered, 2, 1, 4, 2);
            // A cursor inside the pane all along: its row and column
            // buttons stay the same.
            set_view_cursor(view_, 15, 6);
            redraw();
            // A number cell in view gets a new value after a few steps.
            const int row = 13, column = 7;
            ASSERT_NE((row * 7 + column) % 5, 0);
            const double old_value = (row * 7 + column) * 1.25 - 40;
            number(row, column, old_value);
            redraw();
            struct Shot {
                int first_row, first_column;
                std::vector<char> main, title_columns, title_rows, rows, columns;
            };
            auto shoot = [&] {
                SheetPane& title_columns = view_->title_columns_pane;
                SheetPane& title_rows = view_->title_rows_pane;
                return Shot{view_->main_pane.first_row, view_->main_pane.first_column,
                            pane_pixels(display_, view_->main_pane.widget, view_, &view_->main_pane),
                            titles ? pane_pixels(display_, title_columns.widget, view_, &title_columns)
                                   : std::vector<char>(),
                            titles ? pane_pixels(display_, title_rows.widget, view_, &title_rows)
                                   : std::vector<char>(),
                            pane_pixels(display_, view_->row_buttons, view_, nullptr),
                            pane_pixels(display_, view_->column_buttons, view_, nullptr)};
            };
            std::vector<Shot> shots;
            for (size_t i = 0; i < steps.size(); ++i) {
                steps[i](view_);
                if (i + 1 == kChangeAfter) number(row, column, 4242);
                settle();
                ASSERT_EQ(view_->cursor_row, 15);
                shots.push_back(shoot());
            }
            // Each place again, repainted whole.
            for (size_t i = 0; i < shots.size(); ++i) {
                SCOPED_TRACE("step " + std::to_string(i));
                number(row, column, i + 1 < kChangeAfter ? old_value : 4242);
                view_->main_pane.first_row = shots[i].first_row;
                view_->main_pane.first_column = shots[i].first_column;
                layout_view_rows(view_);
                layout_view_columns(view_);
                redraw_view(view_);
                if (titles) repaint_view_contents(view_);
                paint_cell(view_, &view_->main_pane, view_->cursor_row, view_->cursor_column, 0);
                settle();
                const Shot full = shoot();
                EXPECT_TRUE(full.main == shots[i].main);
                EXPECT_TRUE(full.title_columns == shots[i].title_columns);
                EXPECT_TRUE(full.title_rows == shots[i].title_rows);
                EXPECT_TRUE(full.rows == shots[i].rows);
                EXPECT_TRUE(full.columns == shots[i].columns);
            }
        }
    EXPECT_TRUE(x_errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedScrolling, ::testing::Values(50, 75, 33, 150));

TEST_F(Scrolling, ScrollsWithoutTitlePanesOrIntoTheBackBufferReturnAtOnce) {
    // A wait for a copy that never happened would hang: the alarm ends it.
    alarm(20);
    for (bool buffered : {false, true}) {
        settings_record()->multibufferedScrollingEnabled = buffered;
        realize_view_drawables(view_);
        for (int i = 0; i < 3; ++i) {
            scroll_down_one_step(view_);
            scroll_right_one_step(view_);
        }
        scroll_up_one_row(view_);
        scroll_left_one_column(view_);
        settle();
    }
    alarm(0);
    EXPECT_EQ(view_->main_pane.first_row, 5);
    EXPECT_EQ(view_->main_pane.first_column, 4);
}

// Stepping with the arrow keys up to the last row and the last column,
// whose size leaves room in the pane past them: nothing is drawn there,
// neither grid nor a copy of what the steps moved.
struct SheetEndCase {
    int zoom;
    bool buffered;
};

class SheetEnd : public Scrolling, public ::testing::WithParamInterface<SheetEndCase> {};

TEST_P(SheetEnd, NothingIsDrawnPastTheLastRowOrColumn) {
    const SheetEndCase c = GetParam();
    const int sheet = view_->sheet;
    // Half the default size, so that the pane ends inside the line after
    // the last when the last is shown at the pane's end.
    set_row_height(book(), sheet, MAX_ROWS, row_height(book(), sheet, MAX_ROWS) / 2);
    set_column_width(book(), sheet, MAX_COLUMNS - 1, column_width(book(), sheet, MAX_COLUMNS - 1) / 2);
    for (int row = MAX_ROWS - 40; row <= MAX_ROWS; ++row) label(row, MAX_COLUMNS - 12, "Overflowing text");
    for (int column = MAX_COLUMNS - 12; column < MAX_COLUMNS; ++column) label(MAX_ROWS, column, "Last row");
    redraw();
    start_at(c.zoom, false, c.buffered, MAX_ROWS - 30, MAX_COLUMNS - 14, 0, 0);
    set_view_cursor(view_, MAX_ROWS - 30, MAX_COLUMNS - 14);
    focus_pane();
    for (int step = 0; step < 30; ++step) key(XK_Down);
    for (int step = 0; step < 13; ++step) key(XK_Right);
    ASSERT_EQ(view_->cursor_row, MAX_ROWS);
    ASSERT_EQ(view_->cursor_column, MAX_COLUMNS - 1);
    const SheetPane& pane = view_->main_pane;
    ASSERT_GT(pane.last_row, MAX_ROWS) << "the pane reaches past the last row";
    ASSERT_GT(pane.last_column, MAX_COLUMNS - 1) << "and past the last column";
    Widget widget = pane.widget;
    const int bottom = cell_y(MAX_ROWS) + cell_height(MAX_ROWS);
    const int right = cell_x(MAX_COLUMNS - 1) + cell_width(MAX_COLUMNS - 1);
    ASSERT_LT(bottom, widget->core.height);
    ASSERT_LT(right, widget->core.width);
    Pixel background = 0;
    XtVaGetValues(widget, XmNbackground, &background, nullptr);
    const std::vector<unsigned long> shown = image_of(widget);
    int drawn_below = 0, drawn_right = 0;
    for (int y = 0; y < widget->core.height; ++y)
        for (int x = 0; x < widget->core.width; ++x) {
            if (shown[static_cast<size_t>(y) * widget->core.width + x] == background) continue;
            if (y >= bottom) ++drawn_below;
            else if (x >= right) ++drawn_right;
        }
    EXPECT_EQ(drawn_below, 0) << "pixels drawn below the last row";
    EXPECT_EQ(drawn_right, 0) << "pixels drawn right of the last column";
}

INSTANTIATE_TEST_SUITE_P(Zooms, SheetEnd,
                         ::testing::Values(SheetEndCase{100, false}, SheetEndCase{150, false},
                                           SheetEndCase{100, true}),
                         [](const ::testing::TestParamInfo<SheetEndCase>& info) {
                             return "Zoom" + std::to_string(info.param.zoom) +
                                    (info.param.buffered ? "Buffered" : "");
                         });

TEST_F(Scrolling, GotoRefusesHiddenColumnsStepsOffHiddenRowsAndShowsFarRowsWhole) {
    int before = 0, after = 0;
    hide_columns(book(), 1, 3, 3, &before, &after);
    hide_rows(book(), 1, 6, 6, &before, &after);
    column_sizes_changed(book(), 3);
    row_sizes_changed(book(), 6);
    set_quiet_error_reporting(1);
    goto_cell(view_, 2, 3);
    EXPECT_TRUE(error_was_reported());
    set_quiet_error_reporting(0);
    EXPECT_EQ(view_->cursor_column, 0) << "the cursor stays";
    goto_cell(view_, 6, 1);
    EXPECT_EQ(view_->cursor_row, 5) << "the nearest visible row above";
    goto_cell(view_, 500, 1);
    const SheetPane& main = view_->main_pane;
    EXPECT_EQ(view_->cursor_row, 500);
    EXPECT_LE(row_y_offset(view_, &main, 500) + row_pixel_height(view_, &main, 500), view_->data_height);
    EXPECT_GT(row_y_offset(view_, &main, 501) + row_pixel_height(view_, &main, 501), view_->data_height)
        << "the last row wholly shown";
}

TEST_F(Scrolling, PagesStartAtTheCutOffRowAndPageUpFromTheOriginOnlyMovesTheCursor) {
    SheetPane& main = view_->main_pane;
    set_view_cursor(view_, 3, 2);
    page_up(view_);
    EXPECT_EQ(main.first_row, 1);
    EXPECT_EQ(view_->cursor_row, 1);

    set_view_cursor(view_, 3, 2);
    const int last = main.last_row;
    // The last row starts the next page unless it ends above the bottom.
    const bool above = row_y_offset(view_, &main, last) + row_pixel_height(view_, &main, last) < view_->data_height;
    page_down(view_);
    EXPECT_EQ(main.first_row, above ? last + 1 : last);
    EXPECT_EQ(view_->cursor_row, main.first_row + 2);
    page_up(view_);
    EXPECT_EQ(main.first_row, 1);
    EXPECT_EQ(view_->cursor_row, 3);

    // Columns the same way.
    const int last_column = main.last_column;
    page_screen_right(view_);
    EXPECT_GE(main.first_column, last_column);
    page_screen_left(view_);
    EXPECT_EQ(main.first_column, 0);
}

TEST_F(Scrolling, RunEndsTabsAndScrollBarsFollowTheirTable) {
    // B..D filled, E empty, G filled in row 2.
    for (int column : {1, 2, 3, 6}) number(2, column, column);
    struct Jump {
        int from_column;
        KeySym key;
        int row, column;
    } jumps[] = {
        {1, XK_Right, 2, 3},   // through the filled run, to its end
        {3, XK_Right, 2, 6},   // over the empty run, to the next filled cell
        {6, XK_Right, 2, wb()->max_column},  // past the used range: the limit
        {6, XK_Left, 2, 3},
        {1, XK_Left, 2, 0},
    };
    for (const Jump& j : jumps) {
        goto_cell(view_, 2, j.from_column);
        jump_to_run_end(view_, j.key);
        EXPECT_EQ(view_->cursor_row, j.row) << j.from_column << " " << XKeysymToString(j.key);
        EXPECT_EQ(view_->cursor_column, j.column) << j.from_column << " " << XKeysymToString(j.key);
    }
    number(9, 2, 1);
    goto_cell(view_, 2, 2);
    jump_to_run_end(view_, XK_Down);
    EXPECT_EQ(view_->cursor_row, 9);

    // Tab wraps at the last column; back from A1 to the last row's last column.
    goto_cell(view_, 4, MAX_COLUMNS - 1);
    tab_to_next_cell(window_, 0);
    EXPECT_EQ(view_->cursor_row, 5);
    EXPECT_EQ(view_->cursor_column, 0);
    wb()->max_row = 300;
    goto_cell(view_, 1, 0);
    tab_to_next_cell(window_, 1);
    EXPECT_EQ(view_->cursor_row, 300);
    EXPECT_EQ(view_->cursor_column, MAX_COLUMNS - 1);
    wb()->max_row = MAX_ROWS;

    // Under protection Tab skips the protected cells.
    set_range_protection(book(), 1, MAX_ROWS, make_columns_word(1, 2), make_sheets_word(1, 1), PROTECTION_ON, 0);
    set_protection_level(book(), 1);
    goto_cell(view_, 3, 0);
    tab_to_next_cell(window_, 0);
    EXPECT_EQ(view_->cursor_column, 3);
    set_protection_level(book(), 0);
}

TEST_F(Scrolling, TheVerticalBarFollowsTheUsedRowsAndTheSliderScrollsByCopyingOneRow) {
    auto bar = [&](int* minimum, int* maximum, int* value) {
        XtVaGetValues(view_->vertical_scroll_bar, XmNminimum, minimum, XmNmaximum, maximum, XmNvalue, value, nullptr);
    };
    int minimum, maximum, value;
    update_vertical_scroll_bar(view_);
    bar(&minimum, &maximum, &value);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 2 * view_->main_pane.last_row - view_->main_pane.first_row)
        << "a screenful beyond the last shown row";
    number(500, 0, 1);
    update_vertical_scroll_bar(view_);
    bar(&minimum, &maximum, &value);
    EXPECT_EQ(maximum, 501);

    XmScrollBarCallbackStruct reason = {};
    reason.reason = XmCR_DRAG;
    reason.value = 2;
    set_view_cursor(view_, 4, 1);
    vertical_scroll_callbacks(view_->vertical_scroll_bar, view_, &reason);
    EXPECT_EQ(view_->main_pane.first_row, 2);
    EXPECT_EQ(view_->cursor_row, 5);
    reason.value = 40;
    vertical_scroll_callbacks(view_->vertical_scroll_bar, view_, &reason);
    EXPECT_EQ(view_->main_pane.first_row, 40);
    EXPECT_EQ(view_->cursor_row, 43) << "the cursor keeps its place on the screen";
    reason.reason = XmCR_TO_BOTTOM;
    vertical_scroll_callbacks(view_->vertical_scroll_bar, view_, &reason);
    EXPECT_EQ(view_->cursor_row, 500);
    reason.reason = XmCR_TO_TOP;
    vertical_scroll_callbacks(view_->vertical_scroll_bar, view_, &reason);
    EXPECT_EQ(view_->cursor_row, 1);
    reason.reason = XmCR_INCREMENT;
    vertical_scroll_callbacks(view_->vertical_scroll_bar, view_, &reason);
    EXPECT_EQ(view_->main_pane.first_row, 2);
}

}  // namespace
