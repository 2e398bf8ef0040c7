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
                unlock_titles(view_);
                set_view_zoom(view_, zoom);
                settings_record()->multibufferedScrollingEnabled = buffered;
                realize_view_drawables(view_);
                go_home(view_);
                scroll_view_to(view_, 5, 3);
                if (titles) {
                    set_view_cursor(view_, 7, 5);
                    lock_titles(view_);
                }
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
    EXPECT_EQ(maximum, view_->main_pane.last_row);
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
