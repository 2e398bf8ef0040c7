// Sheet views on the test X server: the widget tree, header buttons drawn
// where the geometry puts them, the header strips driven by real pointer
// events (XTest), locked titles, zoom, sheet tabs, extra views (their
// windows kept by locked titles, their titles), the cell-note popup, double
// buffering, and view values read from files.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/cursorfont.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialogs/menus.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "tests/support/pointer_cursor.h"
#include "tests/support/program_runner.h"
#include "tests/support/toolkit_setup.h"
#include "tests/window/sheet_fixture.h"
#include "tests/window/window_fixture.h"
#include "window/ExtArrowB.h"
#include "window/fileopen.h"
#include "window/Tabs.h"
#include "window/TabsP.h"
#include "window/headers.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/view.h"
#include "window/xfonts.h"

namespace {

class Views : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        view_ = main_view();
        ASSERT_NE(view_, nullptr);
        int major = 0, minor = 0, event = 0, error = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor)) << "no XTest on the server";
    }

    // ---- pointer and keys through the server ----

    void root_of(Widget widget, int x, int y, int* root_x, int* root_y) {
        Window child;
        XTranslateCoordinates(display_, XtWindow(widget), DefaultRootWindow(display_), x, y, root_x, root_y, &child);
    }
    void move_to(Widget widget, int x, int y) {
        int root_x, root_y;
        root_of(widget, x, y, &root_x, &root_y);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
        settle();
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        settle();
    }
    void click(Widget widget, int x, int y) {
        move_to(widget, x, y);
        button(true);
        button(false);
    }
    void drag(Widget widget, int x0, int y0, int x1, int y1) {
        move_to(widget, x0, y0);
        button(true);
        move_to(widget, (x0 + x1) / 2, (y0 + y1) / 2);
        move_to(widget, x1, y1);
        button(false);
    }
    void shift(bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), down ? True : False, CurrentTime);
        settle();
    }

    // ---- what the server shows ----

    unsigned long pixel(Widget widget, int x, int y) {
        XImage* image = XGetImage(display_, XtWindow(widget), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0UL;
        unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }
    Pixel background(Widget widget) {
        Pixel value = 0;
        XtVaGetValues(widget, XmNbackground, &value, nullptr);
        return value;
    }

    // ---- geometry of the main pane ----

    // Window x (y) of a column's (row's) far border in its strip.
    int column_border(int column) {
        const SheetPane& pane = view_->main_pane;
        const LineGeometry& entry = pane.columns[column - pane.first_column];
        return (entry.offset + entry.size) * view_->zoom / 100;
    }
    int row_border(int row) {
        const SheetPane& pane = view_->main_pane;
        const LineGeometry& entry = pane.rows[row - pane.first_row];
        return (entry.offset + entry.size) * view_->zoom / 100;
    }
    int column_pixels(int column) {
        return column_width_to_pixels(window_, column_width(book(), view_->sheet, column));
    }
    int row_pixels(int row) { return row_height_to_pixels(window_, row_height(book(), view_->sheet, row)); }

    SheetView* view_ = nullptr;
};

// ---- the widget tree ----

TEST_F(Views, TheMainViewHasEveryNamedPartInItsPlace) {
    const char* names[] = {"sabFrame",       "viewSelectAllB", "TitleColumnFrame", "rowTitleBorder",
                           "columnFrame",    "columnBorder",   "rowFrame",         "colTitleBorder",
                           "rowBorder",      "dataFrame",      "topLeftCornerData", "rowTitleData",
                           "colTitleData",   "dataArea",       "vScroll",          "hScroll",
                           "tabFrame",       "tabArea",        "topTabArrow",      "pageleftTabArrow",
                           "leftTabArrow",   "rightTabArrow",  "pagerightTabArrow", "bottomTabArrow"};
    for (const char* name : names)
        EXPECT_NE(XtNameToWidget(window_->mainForm, (std::string("*") + name).c_str()), nullptr) << name;
    EXPECT_EQ(XtNameToWidget(window_->mainForm, "*dataArea"), view_->main_pane.widget);
    EXPECT_EQ(XtNameToWidget(window_->mainForm, "*columnBorder"), view_->column_buttons);
    EXPECT_EQ(XtParent(view_->row_buttons), view_->row_buttons_frame);
    EXPECT_STREQ(XtName(view_->row_buttons_frame), "rowFrame");
    EXPECT_STREQ(XtName(view_->title_row_buttons_frame), "rowFrame");
    EXPECT_EQ(XtClass(view_->sheet_tabs), qlwTabsWidgetClass);
    EXPECT_EQ(view_->form, window_->mainForm);
    EXPECT_EQ(window_->active_view, view_);
    EXPECT_EQ(view_->zoom, 100);

    // The arrows: three of them extended, their directions as named.
    struct Arrow {
        Widget widget;
        bool extended;
        int direction;
    };
    const Arrow arrows[] = {{view_->first_tab_arrow, true, QlwARROW_BAR_LEFT},
                            {view_->page_left_tab_arrow, true, QlwARROW_DOUBLE_LEFT},
                            {view_->left_tab_arrow, false, XmARROW_LEFT},
                            {view_->right_tab_arrow, false, XmARROW_RIGHT},
                            {view_->page_right_tab_arrow, true, QlwARROW_DOUBLE_RIGHT},
                            {view_->last_tab_arrow, true, QlwARROW_BAR_RIGHT}};
    for (const Arrow& arrow : arrows) {
        EXPECT_EQ(XtClass(arrow.widget) == qlwExtArrowButtonWidgetClass, arrow.extended) << XtName(arrow.widget);
        unsigned char direction = 255;
        XtVaGetValues(arrow.widget, XmNarrowDirection, &direction, nullptr);
        EXPECT_EQ(direction, arrow.direction) << XtName(arrow.widget);
    }

    // One tab per sheet and the tab that adds one.
    int count = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(view_->sheet_tabs, XmNitemCount, &count, XmNitems, &items, nullptr);
    ASSERT_EQ(count, wb()->sheet_count + 1);
    EXPECT_EQ(compound_text(items[0]), wb()->sheets[0].name);
    EXPECT_EQ(compound_text(items[count - 1]), settings_record()->tabNewString);

    // Title panes and their strips stay out until titles are locked.
    for (Widget hidden : {view_->corner_frame, view_->title_rows_frame, view_->title_columns_frame,
                          view_->title_row_buttons_frame, view_->title_column_buttons_frame})
        EXPECT_FALSE(XtIsManaged(hidden)) << XtName(hidden);

    // Tool tips come from the settings.
    XtPointer tip = nullptr;
    XtVaGetValues(view_->select_all_button, XmNuserData, &tip, nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_STREQ(static_cast<const char*>(tip), settings_record()->tipSelectAllLabel);

    // The strips line up with the data area, and the pane shows whole
    // columns and rows from A1 with the last one maybe cut off.
    int pane_x, pane_y, strip_x, strip_y;
    root_of(view_->main_pane.widget, 0, 0, &pane_x, &pane_y);
    root_of(view_->column_buttons, 0, 0, &strip_x, &strip_y);
    EXPECT_EQ(strip_x, pane_x);
    root_of(view_->row_buttons, 0, 0, &strip_x, &strip_y);
    EXPECT_EQ(strip_y, pane_y);
    const SheetPane& pane = view_->main_pane;
    EXPECT_EQ(pane.first_row, 1);
    EXPECT_EQ(pane.first_column, 0);
    EXPECT_EQ(view_->data_width, view_->main_pane.widget->core.width);
    int offset = 0;
    for (int column = pane.first_column; column <= pane.last_column; ++column) {
        EXPECT_EQ(pane.columns[column].offset, offset) << column;
        EXPECT_EQ(pane.columns[column].size, column_pixels(column)) << column;
        offset += pane.columns[column].size;
    }
    EXPECT_GE(offset, view_->data_width);
    EXPECT_LT(offset - pane.columns[pane.last_column].size, view_->data_width);
    EXPECT_EQ(view_->title_rows_pane.columns, pane.columns);
    EXPECT_EQ(view_->title_columns_pane.rows, pane.rows);
}

// ---- header buttons on the screen ----

TEST_F(Views, HeaderButtonsAreDrawnAtTheLaidOutOffsetsAtEveryZoom) {
    const GcSet& border = window_->border_gcs;
    const GcSet& highlight = window_->highlight_gcs;
    auto check_columns = [&](const char* when) {
        SCOPED_TRACE(when);
        Widget strip = view_->column_buttons;
        const int middle = strip->core.height / 2;
        const Pixel cleared = background(strip);
        const SheetPane& pane = view_->main_pane;
        for (int column = pane.first_column; column < pane.last_column; ++column) {
            const LineGeometry& entry = pane.columns[column - pane.first_column];
            if (entry.hidden) continue;
            const int x = entry.offset * view_->zoom / 100;
            const int width = pane.columns[column + 1 - pane.first_column].offset * view_->zoom / 100 - x;
            const GcSet& set = column == view_->cursor_column ? highlight : border;
            EXPECT_EQ(pixel(strip, x, middle), cleared) << "column " << column;
            EXPECT_EQ(pixel(strip, x + 2, middle), set.top_shadow) << "column " << column;
            EXPECT_EQ(pixel(strip, x + 5, middle), set.background) << "column " << column;
            EXPECT_EQ(pixel(strip, x + width - 3, middle), set.bottom_shadow) << "column " << column;
        }
    };
    auto check_rows = [&](const char* when) {
        SCOPED_TRACE(when);
        Widget strip = view_->row_buttons;
        const SheetPane& pane = view_->main_pane;
        for (int row = pane.first_row; row < pane.last_row; ++row) {
            const LineGeometry& entry = pane.rows[row - pane.first_row];
            const int y = entry.offset * view_->zoom / 100;
            const int height = pane.rows[row + 1 - pane.first_row].offset * view_->zoom / 100 - y;
            const GcSet& set = row == view_->cursor_row ? highlight : border;
            EXPECT_EQ(pixel(strip, 6, y + 1), set.top_shadow) << "row " << row;
            EXPECT_EQ(pixel(strip, 6, y + height / 2), set.background) << "row " << row;
            EXPECT_EQ(pixel(strip, 6, y + height - 2), set.bottom_shadow) << "row " << row;
        }
    };
    settle(50);
    check_columns("zoom 100");
    check_rows("zoom 100");

    // A hidden column takes no room: the next button starts where it would.
    const int b_offset = view_->main_pane.columns[1].offset;
    hide_columns(book(), 1, 1, 1, nullptr, nullptr);
    relayout_window_columns_from(window_, 1);
    settle(50);
    EXPECT_EQ(view_->main_pane.columns[1].hidden, 1);
    EXPECT_EQ(view_->main_pane.columns[1].next_visible, 2);
    EXPECT_EQ(view_->main_pane.columns[2].offset, b_offset);
    int column = -1;
    column_at_x(view_, &view_->main_pane, b_offset, &column, nullptr);
    EXPECT_EQ(column, 2);
    check_columns("column B hidden");

    set_view_zoom(view_, 200);
    settle(50);
    int hit = -1;
    column_at_x(view_, &view_->main_pane, 100, &hit, nullptr);
    int expected = -1;
    for (int c = 0; view_->main_pane.columns[c].offset <= 50; ++c) expected = c;
    EXPECT_EQ(hit, expected) << "x 100 at zoom 200 is the column under unzoomed x 50";
    check_columns("zoom 200");
    check_rows("zoom 200");
    set_view_zoom(view_, 50);
    settle(50);
    check_columns("zoom 50");
    check_rows("zoom 50");
}

// ---- the pointer in the header strips ----

TEST_F(Views, DraggingAColumnBorderResizesTheColumnWithAGuideLine) {
    Widget strip = view_->column_buttons;
    Widget pane = view_->main_pane.widget;
    const int middle = strip->core.height / 2;
    const Pixel white = background(pane);
    for (int zoom : {100, 200}) {
        SCOPED_TRACE(zoom);
        set_view_zoom(view_, zoom);
        settle(30);
        const LineGeometry& b = view_->main_pane.columns[1];
        const int offset = b.offset, far_border = b.offset + b.size;
        const int border = column_border(1);
        // The pointer's distance from the border, in unzoomed pixels, goes along.
        const int grab = far_border - (border - 5) * 100 / zoom;
        const int guide = border + 25 + grab * zoom / 100;
        move_to(strip, border - 5, middle);
        button(true);
        EXPECT_TRUE(window_->entry_mode & ENTRY_BORDER_DRAG);
        EXPECT_EQ(pixel(pane, border, 10), white ^ 0xffffff) << "the guide line inverts the pane";
        move_to(strip, border + 25, middle);
        EXPECT_EQ(pixel(pane, border, 10), white) << "moving the guide erases it";
        EXPECT_EQ(pixel(pane, guide, 10), white ^ 0xffffff);
        button(false);
        EXPECT_FALSE(window_->entry_mode & ENTRY_BORDER_DRAG);
        EXPECT_EQ(pixel(pane, guide, 10), white) << "no guide after the release";
        const int grown = (border + 25) * 100 / zoom + grab - offset;
        EXPECT_EQ(column_width(book(), 1, 1), pixels_to_column_width(window_, grown));
        EXPECT_EQ(view_->main_pane.columns[2].offset, view_->main_pane.columns[1].offset + column_pixels(1));
        settle(30);
        const int c_x = view_->main_pane.columns[2].offset * zoom / 100;
        EXPECT_EQ(pixel(strip, c_x + 2, middle), window_->border_gcs.top_shadow) << "C is drawn where it now starts";
        set_column_width(book(), 1, 1, -1);
        relayout_window_columns_from(window_, 1);
    }
}

TEST_F(Views, ClickingAColumnButtonSelectsItAndShiftExtendsByWholeColumns) {
    Widget strip = view_->column_buttons;
    const int middle = strip->core.height / 2;
    // 7 pixels left of the border lies outside the resize zone.
    click(strip, column_border(1) - 7, middle);
    EXPECT_FALSE(window_->entry_mode & (ENTRY_BORDER_DRAG | ENTRY_EXTENDING));
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(view_->cursor_column, 1);
    const RangeRef& s = window_->selection;
    EXPECT_EQ(s.col1, 1);
    EXPECT_EQ(s.col2, 1);
    EXPECT_EQ(s.row1, 1);
    EXPECT_EQ(s.row2, wb()->max_row);
    EXPECT_EQ(column_width(book(), 1, 1), default_column_width(book()));

    shift(true);
    click(strip, column_border(3) - 20, middle);
    shift(false);
    EXPECT_EQ(window_->selection.col1, 1);
    EXPECT_EQ(window_->selection.col2, 3);
    EXPECT_EQ(view_->cursor_column, 3);

    // A drag over the buttons extends the selection column by column.
    drag(strip, column_border(0) - 20, middle, column_border(2) - 20, middle);
    EXPECT_EQ(window_->selection.col1, 0);
    EXPECT_EQ(window_->selection.col2, 2);

    // Rows: the zone is 8 pixels.
    Widget rows = view_->row_buttons;
    click(rows, rows->core.width / 2, row_border(4) - 9);
    EXPECT_EQ(window_->selection.row1, 4);
    EXPECT_EQ(window_->selection.row2, 4);
    EXPECT_EQ(window_->selection.col2, wb()->max_column);
    const int row_size = view_->main_pane.rows[3].size;
    drag(rows, rows->core.width / 2, row_border(4) - 7, rows->core.width / 2, row_border(4) + 13);
    EXPECT_EQ(row_height(book(), 1, 4), pixels_to_row_height(window_, row_size + 20));

    // The select-all button takes the whole sheet.
    click(view_->select_all_button, 5, 5);
    EXPECT_EQ(window_->selection.row1, 1);
    EXPECT_EQ(window_->selection.col1, 0);
    EXPECT_EQ(window_->selection.row2, wb()->max_row);
    EXPECT_EQ(window_->selection.col2, wb()->max_column);
}

TEST_F(Views, ResizingStopsAtOneCharacterAndSixPixelsAndIsCapped) {
    Widget columns = view_->column_buttons;
    Widget rows = view_->row_buttons;
    const int middle = columns->core.height / 2;
    drag(columns, column_border(1) - 5, middle, 0, middle);
    EXPECT_EQ(column_width(book(), 1, 1), pixels_to_column_width(window_, window_->zero_width));
    drag(rows, rows->core.width / 2, row_border(2) - 5, rows->core.width / 2, 0);
    EXPECT_EQ(row_height(book(), 1, 2), pixels_to_row_height(window_, window_->min_row_pixels));

    // A height never exceeds 2000 hundredths, a width 25500.
    ASSERT_GT(pixels_to_row_height(window_, rows->core.height - 2), 2000) << "the strip is long enough to pass the cap";
    drag(rows, rows->core.width / 2, row_border(1) - 5, rows->core.width / 2, rows->core.height - 2);
    EXPECT_EQ(row_height(book(), 1, 1), 2000);
    set_row_height(book(), 1, 1, -1);
    relayout_window_rows_from(window_, 1);
    set_column_width(book(), 1, 1, -1);
    relayout_window_columns_from(window_, 1);
    set_view_zoom(view_, 10);
    settle(30);
    // The strip is as thick as the zoom makes it.
    const int zoomed_middle = columns->core.height / 2;
    drag(columns, column_border(1) - 5, zoomed_middle, column_border(1) + 300, zoomed_middle);
    EXPECT_EQ(column_width(book(), 1, 1), 25500);
}

TEST_F(Views, DraggingPastThePaneScrollsAndExtendsTheSelectionUntilTheRelease) {
    Widget strip = view_->column_buttons;
    const int middle = strip->core.height / 2;
    move_to(strip, column_border(0) - 20, middle);
    button(true);
    ASSERT_TRUE(window_->selection_active);
    // The scrolling loop holds the program until the button goes up, which
    // another connection to the server does after a while.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Display* other = XOpenDisplay(nullptr);
        if (!other) return;
        XTestFakeButtonEvent(other, 1, False, CurrentTime);
        XCloseDisplay(other);
    });
    move_to(strip, strip->core.width + 40, middle);
    releaser.join();
    settle();
    EXPECT_GT(view_->main_pane.first_column, 0) << "the pane scrolled right";
    EXPECT_GT(view_->cursor_column, 0) << "the cursor went along, a column a step";
    EXPECT_EQ(window_->selection.col1, 0);
    EXPECT_EQ(window_->selection.col2, view_->cursor_column);
    EXPECT_EQ(window_->selection.row2, wb()->max_row);
    EXPECT_FALSE(window_->entry_mode & ENTRY_EXTENDING);
}

TEST_F(Views, TheDebugTracesPrintWhenTheirVariablesAreSet) {
    setenv("HIDE_DBG2", "1", 1);
    XmDrawingAreaCallbackStruct reason = {};
    XEvent event = {};
    event.type = Expose;
    event.xexpose.x = 0;
    event.xexpose.width = column_border(1);
    reason.event = &event;
    testing::internal::CaptureStdout();
    expose_column_strip(view_->column_buttons, view_, &reason);
    expose_row_strip(view_->row_buttons, view_, &reason);
    std::string out = testing::internal::GetCapturedStdout();
    unsetenv("HIDE_DBG2");
    EXPECT_EQ(out, "draw cb button ++++> A B \n");

    setenv("HIDE_DBG", "1", 1);
    testing::internal::CaptureStdout();
    hide_rows(book(), 1, 3, 4, nullptr, nullptr);
    out = testing::internal::GetCapturedStdout();
    unsetenv("HIDE_DBG");
    EXPECT_EQ(out, "(3:4 -1 <0 1 0>) \n\n");
}

TEST_F(Views, TheInCellEditorOpensOverTheCursorCell) {
    set_view_cursor(view_, 3, 2);
    open_in_cell_editor(view_);
    Widget editor = view_->cell_editor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view_->entry_widget, editor);
    EXPECT_STREQ(XtName(editor), "editText");
    EXPECT_EQ(XtParent(editor), view_->main_pane.widget);
    EXPECT_TRUE(XtIsManaged(editor));
    EXPECT_TRUE(XmTextGetEditable(editor));
    EXPECT_TRUE(XtIsSensitive(window_->cancelB));
    EXPECT_TRUE(XtIsSensitive(window_->acceptB));
    EXPECT_EQ(editor->core.x, column_x_offset(view_, &view_->main_pane, 2));
    EXPECT_EQ(editor->core.y, row_y_offset(view_, &view_->main_pane, 3));
    EXPECT_EQ(editor->core.width, column_pixels(2));
    // As high as the row, or as the text asks to be for a line of its font
    // inside its frame when that is more.
    XtWidgetGeometry wanted = {};
    XtQueryGeometry(editor, nullptr, &wanted);
    EXPECT_EQ(editor->core.height, std::max(row_pixels(3), static_cast<int>(wanted.height)));
    // Zoomed, it follows the cell.
    set_view_zoom(view_, 200);
    place_in_cell_editor(view_, 1, 3, 2);
    EXPECT_EQ(editor->core.x, 2 * column_x_offset(view_, &view_->main_pane, 2));
    EXPECT_EQ(editor->core.width, 2 * column_pixels(2));
    set_sensitive(window_->cancelB, 0);
    set_sensitive(window_->acceptB, 0);
    set_menus_sensitive(window_, 1);
}

TEST_F(Views, FileNewTakesTheViewsBackToOneSheet) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 2), 1);
    EXPECT_EQ(wb()->sheet_count, 3);
    SheetView* extra = open_view(window_, 3, 100, 2, 1, 0, 5, 3, 0, 0, -1, -1, 1, 0, 0);
    wait_until_viewable(extra->shell);
    show_sheet_in_view(view_, 3);
    set_view_cursor(view_, 4, 3);
    lock_titles(view_);
    set_view_zoom(view_, 150);
    reset_window_workbook(window_);
    settle(30);
    EXPECT_EQ(window_->views[3], nullptr);
    EXPECT_EQ(view_->sheet, 1);
    EXPECT_EQ(view_->zoom, 100);
    EXPECT_FALSE(view_->titles_locked);
    EXPECT_EQ(view_->cursor_row, 1);
    EXPECT_EQ(view_->cursor_column, 0);
    int count = 0;
    XtVaGetValues(view_->sheet_tabs, XmNitemCount, &count, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(wb()->sheet_count, 1);
}

TEST_F(Views, TheResizeZonesShowTheirOwnCursors) {
    // What the X font cursors 96 and 16 look like on this server.
    Widget pane = view_->main_pane.widget;
    auto font_cursor = [&](unsigned shape, CursorImage* image) {
        Cursor cursor = XCreateFontCursor(display_, shape);
        XDefineCursor(display_, XtWindow(pane), cursor);
        move_to(pane, 20, 20);
        bool read = pointer_cursor(display_, image);
        XUndefineCursor(display_, XtWindow(pane));
        XFreeCursor(display_, cursor);
        return read;
    };
    CursorImage column_cursor, row_cursor, shown;
    if (!font_cursor(96, &column_cursor)) GTEST_SKIP() << "no XFIXES";
    ASSERT_TRUE(font_cursor(16, &row_cursor));
    ASSERT_NE(column_cursor, row_cursor);

    Widget columns = view_->column_buttons;
    move_to(columns, column_border(1) - 3, columns->core.height / 2);
    ASSERT_TRUE(pointer_cursor(display_, &shown));
    EXPECT_EQ(shown, column_cursor);
    move_to(columns, column_border(1) - 30, columns->core.height / 2);
    ASSERT_TRUE(pointer_cursor(display_, &shown));
    EXPECT_NE(shown, column_cursor) << "away from the border the normal cursor";
    move_to(columns, column_border(1) - 3, columns->core.height / 2);
    move_to(pane, 20, 20);
    ASSERT_TRUE(pointer_cursor(display_, &shown));
    EXPECT_NE(shown, column_cursor) << "leaving the strip restores it";

    Widget rows = view_->row_buttons;
    move_to(rows, rows->core.width / 2, row_border(2) - 4);
    ASSERT_TRUE(pointer_cursor(display_, &shown));
    EXPECT_EQ(shown, row_cursor);
}

// ---- titles, zoom and sheets ----

TEST_F(Views, LockingUnlockingAndSwitchingSheetsKeepEachSheetsTitles) {
    set_view_cursor(view_, 1, 0);
    lock_titles(view_);
    EXPECT_EQ(last_reported_message(), NO_TITLES_CHOSEN);
    EXPECT_FALSE(view_->titles_locked);

    // Columns A and B only: no title rows, no corner.
    set_view_cursor(view_, 1, 2);
    lock_titles(view_);
    settle(30);
    ASSERT_TRUE(view_->titles_locked);
    EXPECT_TRUE(view_->title_columns_pane.in_use);
    EXPECT_FALSE(view_->title_rows_pane.in_use);
    EXPECT_FALSE(view_->corner_pane.in_use);
    EXPECT_EQ(view_->title_columns_pane.first_column, 0);
    EXPECT_EQ(view_->title_columns_pane.last_column, 1);
    EXPECT_EQ(view_->origin_column, 2);
    EXPECT_EQ(view_->main_pane.first_column, 2);
    EXPECT_TRUE(XtIsManaged(view_->title_columns_frame));
    EXPECT_TRUE(XtIsManaged(view_->title_column_buttons_frame));
    EXPECT_FALSE(XtIsManaged(view_->corner_frame));
    EXPECT_EQ(view_->title_columns_width, column_pixels(0) + column_pixels(1));
    // The title buttons stand over the title pane, in the title colours.
    int pane_x, pane_y, strip_x, strip_y;
    root_of(view_->title_columns_pane.widget, 0, 0, &pane_x, &pane_y);
    root_of(view_->title_column_buttons, 0, 0, &strip_x, &strip_y);
    EXPECT_EQ(strip_x, pane_x);
    EXPECT_EQ(pixel(view_->title_column_buttons, 2, view_->column_header_height / 2), window_->title_gcs.top_shadow);
    lock_titles(view_);
    EXPECT_EQ(last_reported_message(), TITLES_LOCKED);

    // Sheet 2 locks three rows.
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    show_sheet_in_view(view_, 2);
    settle(30);
    EXPECT_EQ(view_->sheet, 2);
    EXPECT_FALSE(view_->titles_locked);
    EXPECT_EQ(view_->origin_column, 0);
    set_view_cursor(view_, 4, 0);
    lock_titles(view_);
    EXPECT_TRUE(view_->title_rows_pane.in_use);
    EXPECT_FALSE(view_->title_columns_pane.in_use);
    EXPECT_EQ(view_->title_rows_pane.last_row, 3);
    set_view_cursor(view_, 6, 3);

    // Back and forth: each sheet gets its own titles, origin and cursor.
    show_sheet_in_view(view_, 1);
    settle(30);
    EXPECT_TRUE(view_->title_columns_pane.in_use);
    EXPECT_FALSE(view_->title_rows_pane.in_use);
    EXPECT_EQ(view_->origin_column, 2);
    EXPECT_EQ(view_->cursor_row, 1);
    EXPECT_EQ(view_->cursor_column, 2);
    EXPECT_TRUE(XtIsManaged(view_->title_columns_frame));
    EXPECT_FALSE(XtIsManaged(view_->title_rows_frame));
    show_sheet_in_view(view_, 2);
    settle(30);
    EXPECT_TRUE(view_->title_rows_pane.in_use);
    EXPECT_EQ(view_->origin_row, 4);
    EXPECT_EQ(view_->cursor_row, 6);
    EXPECT_EQ(view_->cursor_column, 3);

    unlock_titles(view_);
    EXPECT_FALSE(view_->titles_locked);
    EXPECT_EQ(view_->origin_row, 1);
    EXPECT_FALSE(XtIsManaged(view_->title_rows_frame));
    unlock_titles(view_);
    EXPECT_EQ(last_reported_message(), TITLES_NOT_LOCKED);
    show_sheet_in_view(view_, 1);
    show_sheet_in_view(view_, 2);
    EXPECT_FALSE(view_->titles_locked);
    show_sheet_in_view(view_, 1);
    EXPECT_TRUE(view_->title_columns_pane.in_use);

    // Both at once make the corner.
    unlock_titles(view_);
    set_view_cursor(view_, view_->main_pane.first_row + 2, view_->main_pane.first_column + 1);
    lock_titles(view_);
    settle(30);
    EXPECT_TRUE(view_->corner_pane.in_use);
    EXPECT_TRUE(XtIsManaged(view_->corner_frame));
    EXPECT_EQ(view_->corner_pane.rows, view_->title_rows_pane.rows);
    EXPECT_EQ(view_->corner_pane.columns, view_->title_columns_pane.columns);

    // A sheet number the workbook does not have changes nothing.
    show_sheet_in_view(view_, 3);
    EXPECT_EQ(view_->sheet, 1);
}

// What a pulldown covered on locked titles is drawn again when it closes,
// each title pane by its own exposures.
TEST_F(Views, LockedTitlesAreDrawnAgainWhereAPulldownLay) {
    for (int row = 1; row <= 12; ++row)
        for (int column = 0; column <= 4; ++column) set_cell_text(book(), 1, row, column, "Title", nullptr);
    update_spill_over(book());
    set_view_cursor(view_, 4, 2);
    lock_titles(view_);
    settle(50);
    ASSERT_TRUE(view_->title_rows_pane.in_use);
    ASSERT_TRUE(view_->title_columns_pane.in_use);
    auto picture = [&](Widget widget) {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display_, XtWindow(widget), 0, 0, widget->core.width, widget->core.height,
                                  AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < widget->core.height; ++y)
            for (int x = 0; x < widget->core.width; ++x) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    };
    auto on_screen = [&](Widget widget) {
        int x, y;
        root_of(widget, 0, 0, &x, &y);
        XRectangle r = {static_cast<short>(x), static_cast<short>(y), widget->core.width, widget->core.height};
        return r;
    };
    auto overlap = [](const XRectangle& a, const XRectangle& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    // The File pulldown hangs over the title columns, the Options pulldown
    // over the title rows.
    const std::pair<const char*, Widget> cases[] = {{"fileB", view_->title_columns_pane.widget},
                                                    {"optionsB", view_->title_rows_pane.widget}};
    for (const auto& [cascade, title] : cases) {
        SCOPED_TRACE(cascade);
        const std::vector<unsigned long> before = picture(title);
        Widget button = XtNameToWidget(window_->menuBar, cascade);
        Widget pulldown = nullptr;
        XtVaGetValues(button, XmNsubMenuId, &pulldown, nullptr);
        ASSERT_NE(pulldown, nullptr);
        click(button, 10, 10);
        wait_until_viewable(pulldown);
        ASSERT_TRUE(overlap(on_screen(pulldown), on_screen(title))) << "the pulldown lies over the titles";
        Widget pane = view_->main_pane.widget;
        // A click near the pane's far corner, away from the pulldowns,
        // closes it: on the last whole row and column (those the edges cut
        // off would scroll in, the titles along with them).
        const SheetPane& main = view_->main_pane;
        const LineGeometry& column = main.columns[main.last_column - 1 - main.first_column];
        const LineGeometry& row = main.rows[main.last_row - 1 - main.first_row];
        click(pane, column.offset + column.size / 2, row.offset + row.size / 2);
        settle(100);
        EXPECT_TRUE(picture(title) == before) << "the titles are drawn again";
    }
}

// The header strips keep their thickness at every zoom and follow the
// zoomed panes' lengths only; the view keeps its size on the screen.
TEST_F(Views, ZoomKeepsTheHeaderStripsThicknessAndTheViewsSize) {
    Widget pane = view_->main_pane.widget, rows = view_->row_buttons, columns = view_->column_buttons;
    const int thickness = rows->core.width, height = columns->core.height;
    ASSERT_GT(thickness, 0);
    ASSERT_GT(height, 0);
    const int across = rows->core.width + pane->core.width, down = columns->core.height + pane->core.height;
    const int data_width = view_->data_width;
    const int last = view_->main_pane.last_column;
    for (int zoom : {200, 50, 25, 10, 37, 100}) {
        SCOPED_TRACE(zoom);
        set_view_zoom(view_, zoom);
        settle(30);
        EXPECT_EQ(rows->core.width, thickness);
        EXPECT_EQ(columns->core.height, height);
        EXPECT_EQ(view_->select_all_button->core.width, thickness);
        EXPECT_EQ(view_->select_all_button->core.height, height);
        EXPECT_NEAR(pane->core.width, across - thickness, 1);
        EXPECT_NEAR(pane->core.height, down - height, 1);
        // The strips run along the zoomed panes.
        EXPECT_EQ(rows->core.height, pane->core.height);
        EXPECT_EQ(columns->core.width, pane->core.width);
        if (zoom == 200) {
            EXPECT_LT(view_->main_pane.last_column, last);
        }
    }
    // Each zoom rounds the unzoomed extents once.
    EXPECT_NEAR(view_->data_width, data_width, 6);
    EXPECT_EQ(view_->main_pane.last_column, last);
    // Out-of-range zooms are held to 10..400.
    set_view_zoom(view_, 0);
    EXPECT_EQ(view_->zoom, MIN_ZOOM);
    set_view_zoom(view_, 1000);
    EXPECT_EQ(view_->zoom, MAX_ZOOM);
}

// Row numbers and column letters are drawn in the header font at its size at
// every zoom: as tall as at 100 % wherever they fit, none where a row's
// button is lower than its number.
TEST_F(Views, HeaderLabelsKeepTheFontsSizeAtEveryZoom) {
    // The rows of a button's rectangle in the strip that hold label ink.
    auto label_height = [&](Widget strip, int x, int y, int width, int height, unsigned long ink) {
        XImage* image = XGetImage(display_, XtWindow(strip), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return 0;
        int top = height, bottom = -1;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                if (XGetPixel(image, i, j) == ink) {
                    top = std::min(top, j);
                    bottom = std::max(bottom, j);
                }
        XDestroyImage(image);
        return bottom < top ? 0 : bottom - top + 1;
    };
    set_view_cursor(view_, 20, 5);
    // The label of the pane's second row and second column, over the whole
    // button.
    auto row_label = [&] {
        SheetPane* pane = &view_->main_pane;
        const int row = pane->first_row + 1, offset = row_y_offset(view_, pane, row);
        const int y = offset * view_->zoom / 100, end = (offset + row_pixel_height(view_, pane, row)) * view_->zoom / 100;
        return label_height(view_->row_buttons, 4, y, view_->row_buttons->core.width - 8, end - y,
                            window_->border_gcs.foreground);
    };
    auto column_label = [&] {
        SheetPane* pane = &view_->main_pane;
        const int column = pane->first_column + 1, offset = column_x_offset(view_, pane, column);
        const int x = offset * view_->zoom / 100;
        const int end = (offset + column_pixel_width(view_, pane, column)) * view_->zoom / 100;
        return label_height(view_->column_buttons, x + 4, 0, end - x - 8, view_->column_buttons->core.height,
                            window_->border_gcs.foreground);
    };
    // The heights of the bands of the row strip that hold label ink, in
    // either colour (the cursor's row is drawn highlighted), top down.
    auto sparse_label_runs = [&] {
        Widget strip = view_->row_buttons;
        const int width = strip->core.width - 8, height = strip->core.height;
        std::vector<int> runs;
        XImage* image = XGetImage(display_, XtWindow(strip), 4, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return runs;
        int run = 0;
        for (int j = 0; j < height; ++j) {
            bool ink = false;
            for (int i = 0; i < width && !ink; ++i) {
                const unsigned long pixel = XGetPixel(image, i, j);
                ink = pixel == window_->border_gcs.foreground || pixel == window_->highlight_gcs.foreground;
            }
            if (ink) {
                ++run;
            } else if (run) {
                runs.push_back(run);
                run = 0;
            }
        }
        if (run) runs.push_back(run);
        XDestroyImage(image);
        return runs;
    };
    settle(30);
    const int row_at_100 = row_label(), column_at_100 = column_label();
    ASSERT_GT(row_at_100, 4);
    ASSERT_GT(column_at_100, 4);
    const int row_height = row_pixel_height(view_, &view_->main_pane, view_->main_pane.first_row + 1);
    for (int zoom : {200, 75, 50, 25}) {
        SCOPED_TRACE(zoom);
        set_view_zoom(view_, zoom);
        settle(30);
        EXPECT_EQ(column_label(), column_at_100);
        if (row_height * zoom / 100 >= row_at_100) {
            EXPECT_EQ(row_label(), row_at_100);
            continue;
        }
        // Buttons lower than a number: every few rows show theirs whole,
        // over their neighbours, also after the cursor has passed over
        // them and their neighbours were drawn again.
        const std::vector<int> runs = sparse_label_runs();
        ASSERT_GE(runs.size(), 3u) << "numbers shown down the strip";
        for (size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], row_at_100) << "number " << i << " whole";
        for (int row = view_->main_pane.first_row; row < view_->main_pane.first_row + 12; ++row)
            set_view_cursor(view_, row, 5);
        settle(30);
        EXPECT_EQ(sparse_label_runs(), runs);
        set_view_cursor(view_, 20, 5);
    }
}

// Zooming keeps the cursor on its cell and in sight, wherever it is.
TEST_F(Views, ZoomKeepsTheCursorOnItsCell) {
    struct Case {
        int row, column;
    };
    for (Case c : {Case{MAX_ROWS, 0}, Case{30, 12}, Case{1, 0}}) {
        goto_cell(view_, c.row, c.column);
        for (int zoom : {150, 200, 400, 50, 100}) {
            SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " zoom " << zoom);
            set_view_zoom(view_, zoom);
            settle(30);
            EXPECT_EQ(view_->cursor_row, c.row);
            EXPECT_EQ(view_->cursor_column, c.column);
            const SheetPane& pane = view_->main_pane;
            ASSERT_GE(c.row, pane.first_row);
            ASSERT_LE(c.row, pane.last_row);
            EXPECT_LE(row_y_offset(view_, &view_->main_pane, c.row) + row_pixel_height(view_, &view_->main_pane, c.row),
                      view_->data_height);
            ASSERT_GE(c.column, pane.first_column);
            ASSERT_LE(c.column, pane.last_column);
        }
    }
}

TEST_F(Views, TheNewTabAppendsASheetAndTheArrowsScrollTheTabs) {
    Widget tabs = view_->sheet_tabs;
    auto tab_x = [&](int position) {
        // Where the tab strip lays out the label of a position.
        QlwTabsWidget tw = reinterpret_cast<QlwTabsWidget>(tabs);
        const QlwTabsPart& t = tw->tabs;
        const int slant = tabs->core.height / 4;
        int x = slant;
        for (int p = t.top_item; p < position; ++p)
            x += XmStringWidth(t.font_list, t.items[p - 1]) + 2 * t.margin_width + slant;
        return x + (XmStringWidth(t.font_list, t.items[position - 1]) + 2 * t.margin_width) / 2;
    };
    auto count = [&] {
        int items = 0;
        XtVaGetValues(tabs, XmNitemCount, &items, nullptr);
        return items;
    };
    for (int sheets = 2; sheets <= 3; ++sheets) {
        click(tabs, tab_x(count()), tabs->core.height / 2);
        EXPECT_EQ(wb()->sheet_count, sheets);
        EXPECT_EQ(view_->sheet, sheets);
        EXPECT_EQ(count(), sheets + 1);
        int selected = 0;
        XtVaGetValues(tabs, XmNselectedPosition, &selected, nullptr);
        EXPECT_EQ(selected, sheets);
    }
    // At the limit the last sheet is shown instead.
    show_sheet_in_view(view_, 1);
    click(tabs, tab_x(count()), tabs->core.height / 2);
    EXPECT_EQ(last_reported_message(), MAX_SHEETS_ERROR);
    XtUnmanageChild(window_->messageDialog);
    EXPECT_EQ(wb()->sheet_count, 3);
    EXPECT_EQ(view_->sheet, 3);
    click(tabs, tab_x(1), tabs->core.height / 2);
    EXPECT_EQ(view_->sheet, 1);

    // Long names leave room for only some of the tabs; the arrows move the
    // first one shown as their table says.
    for (int sheet = 1; sheet <= 3; ++sheet)
        set_sheet_name(book(), sheet, (std::string(70, 'a' + static_cast<char>(sheet)) + " sheet").c_str());
    settle(30);
    auto top_visible = [&] {
        int top = 0, visible = 0;
        XtVaGetValues(tabs, QlwNtopItem, &top, XmNvisibleItemCount, &visible, nullptr);
        return std::make_pair(top, visible);
    };
    const int n = count();
    auto [top, visible] = top_visible();
    ASSERT_EQ(top, 1);
    ASSERT_LT(visible, n) << "the tabs must not all fit";
    // Each arrow moves the first tab shown as the table of the arrows says,
    // from where the strip stands at the press.
    enum Arrow { LEFT, RIGHT, FIRST, LAST, PAGE_LEFT, PAGE_RIGHT };
    auto expected_top = [&](Arrow arrow, int t, int v) {
        const bool more = v + t - 2 < n;
        switch (arrow) {
        case LEFT: return t > 1 ? t - 1 : t;
        case RIGHT: return more ? t + 1 : t;
        case FIRST: return 1;
        case LAST: return more ? std::max(t, n - v + 2) : t;
        case PAGE_LEFT: return t > 1 ? (t > v ? t - v + 1 : 1) : t;
        case PAGE_RIGHT: return more ? std::max(t + v < n ? t + v - 1 : n - v + 2, t) : t;
        }
        return t;
    };
    const std::pair<Arrow, Widget> presses[] = {
        {LAST, view_->last_tab_arrow},        {FIRST, view_->first_tab_arrow},
        {LEFT, view_->left_tab_arrow},        {RIGHT, view_->right_tab_arrow},
        {PAGE_RIGHT, view_->page_right_tab_arrow}, {PAGE_LEFT, view_->page_left_tab_arrow},
        {LAST, view_->last_tab_arrow},        {PAGE_RIGHT, view_->page_right_tab_arrow},
        {RIGHT, view_->right_tab_arrow},      {PAGE_LEFT, view_->page_left_tab_arrow},
    };
    for (const auto& [arrow, widget] : presses) {
        auto [t, v] = top_visible();
        click(widget, widget->core.width / 2, widget->core.height / 2);
        const int asked = expected_top(arrow, t, v);
        auto [now, shown] = top_visible();
        // The strip itself moves a first tab back while the tabs before it
        // still fit beside the last one.
        if (now != asked) {
            EXPECT_LT(now, asked) << XtName(widget) << " from " << t << " with " << v;
            EXPECT_GE(now + shown - 1, n) << XtName(widget) << " from " << t << " with " << v;
        }
    }
    click(view_->last_tab_arrow, 3, 3);
    EXPECT_GT(top_visible().first, 1);
    click(view_->first_tab_arrow, 3, 3);
    EXPECT_EQ(top_visible().first, 1);
}

// ---- extra views ----

TEST_F(Views, ExtraViewsOpenInShellsOfTheirOwnAndClose) {
    SheetView* view = open_view(window_, 1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(window_->views[1], view);
    wait_until_viewable(view->shell);
    EXPECT_EQ(view->number, 1);
    EXPECT_STREQ(XtName(view->form), "mainForm");
    char* title = nullptr;
    XtVaGetValues(view->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Untitled");
    XmString label = nullptr;
    XtVaGetValues(view->close_button, XmNlabelString, &label, nullptr);
    EXPECT_EQ(compound_text(label), "Cancel");
    XmStringFree(label);
    Position main_x, main_y, x, y;
    XtVaGetValues(window_->shell, XmNx, &main_x, XmNy, &main_y, nullptr);
    XtVaGetValues(view->shell, XmNx, &x, XmNy, &y, nullptr);
    EXPECT_EQ(x, main_x + 50);
    EXPECT_EQ(y, main_y + 50);
    // Rows 1..8 and columns A..F fill the pane.
    EXPECT_EQ(view->main_pane.first_column, 0);
    EXPECT_EQ(view->main_pane.last_column, 5);
    EXPECT_EQ(view->main_pane.last_row, 8);
    EXPECT_EQ(view->data_width, 6 * column_pixels(0));

    // Its strips work like the main view's.
    click(view->column_buttons, column_x_offset(view, &view->main_pane, 3) + 10, 5);
    EXPECT_EQ(window_->active_view, view);
    EXPECT_EQ(view->cursor_column, 3);

    // A second view, closed by the window manager's request: the view
    // worked in stays the active one.
    SheetView* second = open_view(window_, 2, 100, 1, 1, 0, 4, 2, 0, 0, -1, -1, 1, 0, 0);
    wait_until_viewable(second->shell);
    send_close_request(display_, XtWindow(second->shell));
    settle(50);
    EXPECT_EQ(window_->views[2], nullptr);
    EXPECT_EQ(window_->active_view, view);

    // An open view takes a new title; Cancel closes it.
    window_->file_name = QLstrdup("/tmp/book.qs4");
    open_view(window_, 1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    XtVaGetValues(view->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "/tmp/book.qs4");
    click(view->close_button, 5, 5);
    EXPECT_EQ(window_->views[1], nullptr);
    EXPECT_EQ(window_->active_view, view_);
    // The main view never closes.
    close_view(view_);
    EXPECT_EQ(window_->views[0], view_);
}

// A view window moved and sized by the user, titles locked at B3 and
// unlocked: the window keeps its place and size all along (a window that
// grew for a moment was moved by a window manager), and every pane is laid
// out over the size it has, drawn to its edges.
TEST_F(Views, LockingTitlesInAViewKeepsItsWindowAndDrawsEveryPaneWhole) {
    SheetView* view = open_view(window_, 1, 100, 1, 1, 0, 30, 10, 0, 0, -1, -1, 1, 0, 0);
    ASSERT_NE(view, nullptr);
    wait_until_viewable(view->shell);
    Window shell = XtWindow(view->shell);
    XMoveResizeWindow(display_, shell, 650, 0, 620, 600);
    settle(100);
    auto geometry = [&] {
        XWindowAttributes a = {};
        XGetWindowAttributes(display_, shell, &a);
        return std::vector<int>{a.x, a.y, a.width, a.height};
    };
    const std::vector<int> placed = {650, 0, 620, 600};
    ASSERT_EQ(geometry(), placed);
    // Every size the window takes on the way.
    std::vector<std::pair<int, int>> sizes;
    auto record = [](Widget, XtPointer data, XEvent* event, Boolean*) {
        if (event->type == ConfigureNotify)
            static_cast<std::vector<std::pair<int, int>>*>(data)->emplace_back(event->xconfigure.width,
                                                                                event->xconfigure.height);
    };
    XtAddEventHandler(view->shell, StructureNotifyMask, False, record, &sizes);
    // Whether the pane's rightmost and bottom pixels show the grid.
    auto drawn_to_the_edges = [&] {
        Widget pane = view->main_pane.widget;
        std::vector<unsigned long> right, bottom;
        for (int y = 0; y < pane->core.height; y += 3) right.push_back(pixel(pane, pane->core.width - 2, y));
        for (int x = 0; x < pane->core.width; x += 3) bottom.push_back(pixel(pane, x, pane->core.height - 2));
        auto colours = [](std::vector<unsigned long> v) {
            std::sort(v.begin(), v.end());
            return std::unique(v.begin(), v.end()) - v.begin();
        };
        return colours(right) > 1 && colours(bottom) > 1;
    };

    for (bool locking : {true, false}) {
        SCOPED_TRACE(locking ? "lock" : "unlock");
        if (locking) {
            set_view_cursor(view, 3, 1);
            lock_titles(view);
        } else {
            unlock_titles(view);
        }
        settle(100);
        EXPECT_EQ(view->titles_locked, locking ? 1 : 0);
        EXPECT_EQ(geometry(), placed) << "the window keeps its place and size";
        for (const auto& [width, height] : sizes) {
            EXPECT_EQ(width, 620);
            EXPECT_EQ(height, 600);
        }
        Widget pane = view->main_pane.widget;
        EXPECT_EQ(pane->core.width, view->data_width) << "the pane is laid out over the size it has";
        EXPECT_EQ(pane->core.height, view->data_height);
        EXPECT_TRUE(drawn_to_the_edges());
        if (locking) {
            EXPECT_GE(view->title_rows_pane.widget->core.width, view->data_width) << "over the main pane";
            EXPECT_LE(view->title_rows_pane.widget->core.width, view->data_width + 1);
            EXPECT_EQ(view->title_columns_pane.widget->core.height, view->data_height);
        }
        // Scrolled, the pane is drawn whole again.
        for (int step = 0; step < 4; ++step) move_cursor_right(view);
        for (int step = 0; step < 30; ++step) move_cursor_down(view);
        settle(50);
        EXPECT_TRUE(drawn_to_the_edges());
    }
    XtRemoveEventHandler(view->shell, StructureNotifyMask, False, record, &sizes);
    close_view(view);
}

// Every window of the workbook shows its name: a view opened while the
// workbook is untitled takes the name a Save As gives it.
TEST_F(Views, AViewsTitleFollowsTheWorkbooksName) {
    SheetView* view = open_view(window_, 1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    ASSERT_NE(view, nullptr);
    auto title_of = [](Widget shell) {
        char* title = nullptr;
        XtVaGetValues(shell, XmNtitle, &title, nullptr);
        return std::string(title ? title : "");
    };
    EXPECT_EQ(title_of(view->shell), "Untitled");
    char pattern[] = "/tmp/qell-view-title-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/named.ql4";
    ASSERT_EQ(save_workbook_as(window_, path.c_str(), FORMAT_NATIVE, 0), 1);
    EXPECT_EQ(title_of(window_->shell), path);
    EXPECT_EQ(title_of(view->shell), path) << "the view shows the new name too";
    reset_window_workbook(window_);
    EXPECT_EQ(title_of(window_->shell), "Untitled");
    unlink(path.c_str());
    rmdir(pattern);
}

TEST_F(Views, ViewValuesFromAFileAreKeptInsideTheWorkbook) {
    restore_view(book(), 12, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    restore_view(book(), -1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    restore_view(book(), 1, 100, 7, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    for (int n = 1; n < MAX_VIEWS; ++n) EXPECT_EQ(window_->views[n], nullptr) << n;

    restore_view(book(), 1, 0, 0, -40, -3, 99999, 5000, 70000, 80000, -5, 3000, 0, 9999, 0);
    SheetView* view = window_->views[1];
    ASSERT_NE(view, nullptr);
    wait_until_viewable(view->shell);
    EXPECT_EQ(view->sheet, 1) << "sheet 0 opens a new view on sheet 1";
    EXPECT_EQ(view->zoom, MIN_ZOOM);
    EXPECT_EQ(view->main_pane.first_row, 1);
    EXPECT_EQ(view->main_pane.first_column, 0);
    EXPECT_FALSE(view->title_rows_pane.in_use);
    EXPECT_FALSE(view->title_columns_pane.in_use);
    EXPECT_LE(view->cursor_column, MAX_COLUMNS - 1);
    EXPECT_GE(view->cursor_row, 1);

    // Per-sheet states: a sheet beyond the workbook is ignored, the rest kept in bounds.
    set_sheet_view_state(book(), 9, 1, 1, 1, 1, 1, 2, 0, 1);
    set_sheet_view_state(book(), 1, 90000, -7, 0, 4000, 3, 1, 2, -9);
    const ViewSheetState& state = view_->sheet_states[0];
    EXPECT_EQ(state.top_row, MAX_ROWS);
    EXPECT_EQ(state.left_column, 0);
    EXPECT_EQ(state.cursor_row, 1);
    EXPECT_EQ(state.cursor_column, MAX_COLUMNS - 1);
    EXPECT_EQ(state.title_rows_first, 3);
    EXPECT_EQ(state.title_rows_last, 3);
    EXPECT_EQ(state.title_columns_last, 2);
    EXPECT_EQ(state.lock_flags, LOCK_TITLE_ROWS | LOCK_TITLE_COLUMNS);
    restore_view(book(), 1, 150, 0, 5, 2, 20, 8, 0, 0, -1, -1, 6, 3, 0);
    EXPECT_EQ(view->sheet, 1) << "sheet 0 keeps the view's sheet";
    EXPECT_EQ(view->zoom, 150);
}

// ---- the cell-note popup ----

class NotePopup : public Views {
  protected:
    void SetUp() override {
        Views::SetUp();
        saved_delay_ = settings_record()->noteDelay;
        settings_record()->noteDelay = 60;
    }
    void TearDown() override {
        settings_record()->noteDelay = saved_delay_;
        Views::TearDown();
    }
    Widget popup() { return reinterpret_cast<Widget>(window_->note_popup[NOTE_POPUP_SHELL]); }
    // Rests the pointer over a cell of the view's main pane.
    void rest_over(SheetView* view, int row, int column) {
        const SheetPane* pane = &view->main_pane;
        move_to(pane->widget, column_x_offset(view, pane, column) + 10, row_y_offset(view, pane, row) + 5);
    }
    int saved_delay_ = 0;
};

TEST_F(NotePopup, MotionOverANotedCellShowsTheNoteAfterTheDelay) {
    set_note(book(), 1, 2, 1, "short note", 0);
    install_note_handlers(view_);
    rest_over(view_, 2, 1);
    EXPECT_NE(window_->note_popup[NOTE_POPUP_TIMER], 0u);
    settle(200);
    ASSERT_NE(popup(), nullptr);
    EXPECT_STREQ(XtName(popup()), "noteShell");
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, XtWindow(popup()), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    Widget label = reinterpret_cast<Widget>(window_->note_popup[NOTE_POPUP_LABEL]);
    EXPECT_STREQ(XtName(label), "noteLabel");
    XmString text = nullptr;
    XtVaGetValues(label, XmNlabelString, &text, nullptr);
    EXPECT_EQ(compound_text(text), "short note");
    XmStringFree(text);
    Window root, child;
    int root_x, root_y, x, y;
    unsigned mask;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &x, &y, &mask);
    EXPECT_EQ(popup()->core.x, root_x + 4);
    EXPECT_EQ(popup()->core.y, root_y + 4);

    // The next motion takes it away; a cell without a note shows nothing.
    rest_over(view_, 3, 1);
    EXPECT_EQ(popup(), nullptr);
    settle(200);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(window_->note_popup[NOTE_POPUP_TIMER], 0u);
}

// Notes of several lines, descenders on the last one: every line is drawn
// inside the popup with room to spare at its edges (the last line once sat
// on the popup's bottom edge).
TEST_F(NotePopup, EveryLineOfTheNoteIsDrawnInsideThePopup) {
    const char* notes[] = {"gjqy pgjq\nyqgj pjqg\ngypq jgpy",
                           "a long note that is wrapped into lines of its own, ending in a gypsy quip"};
    for (const char* note : notes) {
        SCOPED_TRACE(note);
        set_note(book(), 1, 2, 1, note, 0);
        install_note_handlers(view_);
        rest_over(view_, 3, 1);
        rest_over(view_, 2, 1);
        settle(200);
        ASSERT_NE(popup(), nullptr);
        Widget label = reinterpret_cast<Widget>(window_->note_popup[NOTE_POPUP_LABEL]);
        XSync(display_, False);
        // The label fills the popup, and the text's ink stays off its edges.
        EXPECT_EQ(label->core.width, popup()->core.width);
        EXPECT_EQ(label->core.height, popup()->core.height);
        const int width = label->core.width, height = label->core.height;
        XImage* image = XGetImage(display_, XtWindow(label), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        const unsigned long paper = background(label);
        int top = height, bottom = -1, left = width, right = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (XGetPixel(image, x, y) != paper) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        XDestroyImage(image);
        ASSERT_GE(bottom, 0) << "the note was drawn";
        EXPECT_GE(height - 1 - bottom, 4) << "the last line sits on the bottom edge";
        EXPECT_GE(top, 4) << "the first line sits on the top edge";
        EXPECT_GE(left, 4);
        EXPECT_GE(width - 1 - right, 4) << "the longest line reaches the right edge";
        EXPECT_GE(bottom - top, height / 2) << "every line was drawn";
    }
}

TEST_F(NotePopup, TheNoteIsLookedUpOnTheSheetOfTheViewUnderThePointer) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    set_note(book(), 1, 2, 1, "first sheet", 0);
    set_note(book(), 2, 2, 1, "second sheet", 0);
    SheetView* view = open_view(window_, 1, 100, 2, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    ASSERT_NE(view, nullptr);
    wait_until_viewable(view->shell);
    install_note_handlers(view);
    activate_view(view_);
    ASSERT_EQ(window_->active_view->sheet, 1);
    rest_over(view, 2, 1);
    settle(200);
    ASSERT_NE(popup(), nullptr);
    XmString text = nullptr;
    XtVaGetValues(reinterpret_cast<Widget>(window_->note_popup[NOTE_POPUP_LABEL]), XmNlabelString, &text, nullptr);
    EXPECT_EQ(compound_text(text), "second sheet");
    XmStringFree(text);
}

TEST_F(NotePopup, ClosingAViewWithTheTimeOutPendingIsClean) {
    set_note(book(), 1, 2, 1, "pending", 0);
    SheetView* view = open_view(window_, 1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    wait_until_viewable(view->shell);
    install_note_handlers(view);
    rest_over(view, 2, 1);
    ASSERT_NE(window_->note_popup[NOTE_POPUP_TIMER], 0u);
    close_view(view);
    EXPECT_EQ(window_->note_popup[NOTE_POPUP_TIMER], 0u);
    settle(200);  // the time-out would have fired here
    EXPECT_EQ(popup(), nullptr);
}

TEST(WrapNoteText, ShortNotesStayLongLinesBreakAtBlanks) {
    struct Case {
        const char* text;
        const char* wrapped;
        int lines;
    };
    const Case cases[] = {
        {"exactly thirty characters long", "exactly thirty characters long", 1},
        {"aaaaaaaaaaaaa bb cccccccccccccc", "aaaaaaaaaaaaa\nbb cccccccccccccc", 2},
        {"aaaaaaaaaaaaa   bb cccccccccccccc", "aaaaaaaaaaaaa\nbb cccccccccccccc", 2},
        {"short\nlines stay\nas they are", "short\nlines stay\nas they are", 1},
        {"first line\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b", "first line\naaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\nb",
         3},
        {"", "", 1},
    };
    for (const Case& c : cases) {
        int lines = 0;
        char* wrapped = wrap_note_text(c.text, &lines);
        EXPECT_STREQ(wrapped, c.wrapped) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        QLfree(wrapped);
    }
}

// ---- double buffering ----

TEST_F(Views, DoubleBufferedPanesDrawThroughTwoPixmapsOfTheirSize) {
    SheetPane& pane = view_->main_pane;
    const Window window = XtWindow(pane.widget);
    EXPECT_EQ(pane.buffer_a, window) << "off by default";
    EXPECT_EQ(pane.drawable, window);
    Settings* settings = settings_record();
    settings->multibufferedPagingEnabled = 1;
    realize_view_drawables(view_);
    auto size_of = [&](Drawable drawable) {
        Window root;
        int x, y;
        unsigned width = 0, height = 0, border, depth;
        XGetGeometry(display_, drawable, &root, &x, &y, &width, &height, &border, &depth);
        return std::make_pair(width, height);
    };
    ASSERT_NE(pane.buffer_a, window);
    ASSERT_NE(pane.buffer_b, window);
    EXPECT_NE(pane.buffer_a, pane.buffer_b);
    EXPECT_EQ(pane.back_buffer, pane.buffer_b);
    EXPECT_EQ(pane.drawable, window);
    EXPECT_EQ(size_of(pane.buffer_a), size_of(window));
    XImage* image = XGetImage(display_, pane.buffer_b, 3, 3, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0), background(pane.widget));
    XDestroyImage(image);

    // Showing swaps the buffers; the painter draws into the window between.
    const Drawable back = pane.back_buffer;
    show_view_buffer(view_);
    EXPECT_NE(pane.back_buffer, back);
    EXPECT_EQ(pane.drawable, window);

    // A larger pane gets larger buffers.
    Dimension shell_width = 0;
    XtVaGetValues(window_->shell, XmNwidth, &shell_width, nullptr);
    XtVaSetValues(window_->shell, XmNwidth, shell_width + 60, nullptr);
    settle(50);
    EXPECT_EQ(size_of(pane.buffer_a), size_of(window));
    EXPECT_EQ(size_of(pane.buffer_a).first, pane.widget->core.width);
    settings->multibufferedPagingEnabled = 0;
    free_pane_buffers(&pane);
    EXPECT_EQ(pane.buffer_a, window);
    EXPECT_EQ(create_pane_buffers(&pane), 2);
    // Left for the window's destruction to free.
}

// ---- views usable at every zoom ----

class UsableViews : public SheetTest {
  protected:
    void TearDown() override {
        if (window_) {
            if (view_ && view_->titles_locked) unlock_titles(view_);
            if (view_) set_view_zoom(view_, 100);
            for (int n = 1; n < MAX_VIEWS; ++n)
                if (window_->views[n]) close_view(window_->views[n]);
        }
        SheetTest::TearDown();
    }

    // The bands of a header strip (along x for a column strip, along y for
    // a row strip) whose pixels hold label ink in any of the header colours:
    // first and last pixel of each, glyphs of one label joined across gaps
    // of a few pixels.
    std::vector<std::pair<int, int>> ink_bands(Widget strip, bool along_x) {
        const std::vector<unsigned long> image = image_of(strip);
        const int width = strip->core.width, height = strip->core.height;
        const unsigned long inks[] = {window_->border_gcs.foreground, window_->highlight_gcs.foreground,
                                      window_->title_gcs.foreground};
        std::vector<std::pair<int, int>> bands;
        const int length = along_x ? width : height, across = along_x ? height : width;
        for (int i = 0; i < length; ++i) {
            bool ink = false;
            for (int j = 0; j < across && !ink; ++j) {
                const unsigned long value = image[along_x ? j * width + i : i * width + j];
                ink = std::find(std::begin(inks), std::end(inks), value) != std::end(inks);
            }
            if (!ink) continue;
            if (!bands.empty() && i - bands.back().second <= 3)
                bands.back().second = i;
            else
                bands.emplace_back(i, i);
        }
        return bands;
    }

    // The ink extent of a label in the header font: its width, or for
    // digits their height.
    int label_ink(const char* label, bool width) {
        XCharStruct ink = {};
        int direction = 0, ascent = 0, descent = 0;
        XTextExtents(window_->border_gcs.font, label, static_cast<int>(strlen(label)), &direction, &ascent, &descent,
                     &ink);
        return width ? ink.rbearing - ink.lbearing : ink.ascent + ink.descent;
    }
};

// Locked titles that the cell area cannot hold at a zoom give way to the
// main pane: it keeps at least a whole row and column and its scroll bar,
// and the cursor goes on down and right with the keys, the main pane
// scrolling under the titles.
TEST_F(UsableViews, LockedTitlesLeaveTheMainPaneARowAndAColumnAtEveryZoom) {
    struct Case {
        int row, column, zoom;  // the cursor when the titles are locked above and left of it
    };
    for (Case c : {Case{11, 1, 200}, Case{15, 3, 400}}) {
        SCOPED_TRACE(testing::Message() << "titles above row " << c.row << " left of column " << c.column << " at "
                                        << c.zoom << " %");
        set_view_cursor(view_, c.row, c.column);
        lock_titles(view_);
        ASSERT_EQ(view_->titles_locked, 1);
        set_view_zoom(view_, c.zoom);
        settle(50);
        Widget pane = view_->main_pane.widget;
        const int row = row_height_to_pixels(window_, row_height(book(), 1, c.row)) * c.zoom / 100;
        const int column = column_width_to_pixels(window_, column_width(book(), 1, c.column)) * c.zoom / 100;
        EXPECT_GE(pane->core.height, row);
        EXPECT_GE(pane->core.width, column);
        EXPECT_GE(view_->vertical_scroll_bar->core.height, row);
        EXPECT_GE(view_->horizontal_scroll_bar->core.width, column);
        EXPECT_TRUE(view_->title_rows_pane.in_use && view_->title_columns_pane.in_use);

        focus_pane();
        for (int step = 1; step <= 3; ++step) {
            key(XK_Down);
            EXPECT_EQ(view_->cursor_row, c.row + step);
            EXPECT_GE(view_->cursor_row, view_->main_pane.first_row);
            EXPECT_LE(view_->cursor_row, view_->main_pane.last_row);
        }
        key(XK_Right);
        EXPECT_EQ(view_->cursor_column, c.column + 1);
        EXPECT_LE(view_->cursor_column, view_->main_pane.last_column);
        EXPECT_EQ(view_->title_rows_pane.first_row, 1) << "the titles stay locked";
        unlock_titles(view_);
        set_view_zoom(view_, 100);
        goto_cell(view_, 1, 0);
    }
}

// A window made smaller by hand than its locked titles leaves the main pane
// a row and a column, its scroll bar and a cursor that goes on down under
// the titles; grown again, the titles show all their lines.
TEST_F(UsableViews, LockedTitlesGiveWayToAWindowMadeSmallerByHand) {
    Display* display = XtDisplay(window_->shell);
    const Dimension width = window_->shell->core.width, height = window_->shell->core.height;
    set_view_cursor(view_, 11, 1);
    lock_titles(view_);
    ASSERT_EQ(view_->titles_locked, 1);
    const int full_titles = view_->title_rows_height;
    auto resize_by_hand = [&](int w, int h) {
        // As a window manager does it: the window is resized, the program
        // follows the size it is given.
        XResizeWindow(display, XtWindow(window_->shell), static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(display, False);
        settle(300);
    };
    resize_by_hand(600, 400);
    Widget pane = view_->main_pane.widget;
    const int row = row_height_to_pixels(window_, row_height(book(), 1, 11));
    const int column = column_width_to_pixels(window_, column_width(book(), 1, 1));
    EXPECT_GE(pane->core.height, row);
    EXPECT_GE(pane->core.width, column);
    EXPECT_GE(view_->vertical_scroll_bar->core.height, row);
    EXPECT_LT(view_->title_rows_height, full_titles) << "the title rows gave way";
    focus_pane();
    for (int step = 1; step <= 3; ++step) {
        key(XK_Down);
        EXPECT_EQ(view_->cursor_row, 11 + step);
        EXPECT_GE(view_->cursor_row, view_->main_pane.first_row);
        EXPECT_LE(view_->cursor_row, view_->main_pane.last_row);
    }
    resize_by_hand(width, height);
    EXPECT_EQ(view_->title_rows_height, full_titles) << "the title rows came back whole";
    EXPECT_EQ(view_->title_rows_pane.last_row, 10);
}

// Zoomed out so far that the buttons are smaller than their labels, every
// few lines show theirs whole, drawn over the neighbouring buttons: the
// column letters all along the main strip at 10 % (past Z too), and the
// numbers and letters of the locked titles' strips at 25 % and 10 %, also
// when the title rows hold no multiple of the step.
TEST_F(UsableViews, EveryFewLinesShowTheirLabelsWholeInTheMainAndTitleStrips) {
    set_view_zoom(view_, 10);
    settle(50);
    const SheetPane& main = view_->main_pane;
    ASSERT_GT(main.last_column, 40) << "the pane shows columns past Z";
    std::vector<int> labelled;
    for (const auto& [first, last] : ink_bands(view_->column_buttons, true)) {
        int column = -1;
        column_at_x(view_, &main, (first + last) / 2, &column, nullptr);
        EXPECT_EQ(last - first + 1, label_ink(column_letters(column), true)) << column_letters(column) << " whole";
        labelled.push_back(column);
    }
    ASSERT_GE(labelled.size(), 3u);
    EXPECT_LE(labelled.front(), main.first_column + 10);
    EXPECT_GE(labelled.back(), main.last_column - 10);
    for (size_t i = 1; i < labelled.size(); ++i) EXPECT_LE(labelled[i] - labelled[i - 1], 10) << "after " << labelled[i - 1];

    struct Case {
        int zoom, row, column;  // the cursor when the titles are locked above and left of it
    };
    for (Case c : {Case{25, 4, 1}, Case{25, 11, 3}, Case{10, 11, 3}}) {
        SCOPED_TRACE(testing::Message() << "titles above row " << c.row << " left of column " << c.column << " at "
                                        << c.zoom << " %");
        set_view_zoom(view_, 100);
        goto_cell(view_, 1, 0);
        set_view_cursor(view_, c.row, c.column);
        lock_titles(view_);
        set_view_zoom(view_, c.zoom);
        settle(50);
        const std::vector<std::pair<int, int>> numbers = ink_bands(view_->title_row_buttons, false);
        EXPECT_FALSE(numbers.empty()) << "no number beside the title rows";
        for (const auto& [first, last] : numbers) EXPECT_EQ(last - first + 1, label_ink("0123456789", false));
        EXPECT_FALSE(ink_bands(view_->title_column_buttons, true).empty()) << "no letter over the title columns";
        unlock_titles(view_);
    }
}

// View > Create New View opens a window on rows 1..8 of columns A..F beside
// the main window, not one as large as it.
TEST_F(UsableViews, ANewViewShowsRowsOneToEightOfColumnsAToF) {
    new_view_callback(nullptr, window_, nullptr);
    SheetView* view = window_->views[1];
    ASSERT_NE(view, nullptr);
    wait_until_viewable(view->shell);
    settle(50);
    int width = 0, height = 0;
    for (int column = 0; column <= 5; ++column)
        width += column_width_to_pixels(window_, column_width(book(), 1, column));
    for (int row = 1; row <= 8; ++row) height += row_height_to_pixels(window_, row_height(book(), 1, row));
    EXPECT_EQ(view->main_pane.first_row, 1);
    EXPECT_EQ(view->main_pane.first_column, 0);
    EXPECT_EQ(view->main_pane.last_row, 8);
    EXPECT_EQ(view->main_pane.last_column, 5);
    EXPECT_EQ(view->main_pane.widget->core.width, width);
    EXPECT_EQ(view->main_pane.widget->core.height, height);
    EXPECT_LT(view->shell->core.width, window_->shell->core.width);
    EXPECT_LT(view->shell->core.height, window_->shell->core.height);
}

// The in-cell editor is as tall as its font and as large as the cell at
// 100 % when the view is zoomed out, so that what is typed shows whole: the
// typed text's ink is as high at 75 % and 50 % as at 100 %, inside the pane.
TEST_F(UsableViews, TheInCellEditorShowsWhatIsTypedWholeAtEveryZoom) {
    Settings* settings = settings_record();
    const int in_cell = settings->inCellEditOn;
    settings->inCellEditOn = 1;
    int ink_at_100 = 0;
    for (int zoom : {100, 75, 50}) {
        SCOPED_TRACE(zoom);
        set_view_zoom(view_, zoom);
        set_view_cursor(view_, 3, 1);
        focus_pane();
        type_text("Hgy");
        Widget editor = view_->cell_editor;
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(XtIsManaged(editor));
        settle(50);
        // The text's ink inside the focus highlight and the shadow, which
        // are drawn around it.
        Pixel ink = 0;
        Dimension highlight = 0, shadow = 0;
        XtVaGetValues(editor, XmNforeground, &ink, XmNhighlightThickness, &highlight, XmNshadowThickness, &shadow,
                      nullptr);
        const int inner = highlight + shadow;
        const std::vector<unsigned long> image = image_of(editor);
        int top = editor->core.height, bottom = -1;
        for (int y = inner; y < editor->core.height - inner; ++y)
            for (int x = inner; x < editor->core.width - inner; ++x)
                if (image[y * editor->core.width + x] == ink) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const int ink_height = bottom < top ? 0 : bottom - top + 1;
        EXPECT_GE(editor->core.height, window_->line_height + 2 * inner) << "lower than its font";
        // The letters' ink whole: from the top of the H to the foot of g and y.
        CellAttributes a = {};
        cell_attributes(book(), 1, 3, 1, &a);
        apply_default_attributes(book(), &a);
        XCharStruct letters = {};
        int direction = 0, ascent = 0, descent = 0;
        XTextExtents(load_font(a.font_family, a.font_style, a.font_size), "Hgy", 3, &direction, &ascent, &descent,
                     &letters);
        EXPECT_GE(ink_height, letters.ascent + letters.descent) << "the typed text cut or unseen";
        if (zoom == 100) ink_at_100 = ink_height;
        else EXPECT_EQ(ink_height, ink_at_100);
        EXPECT_GE(editor->core.x, 0);
        EXPECT_GE(editor->core.y, 0);
        EXPECT_LE(editor->core.y + editor->core.height, view_->main_pane.widget->core.height);
        key(XK_Escape);
        EXPECT_EQ(find_cell(book(), 1, 3, 1), nullptr);
    }
    settings->inCellEditOn = in_cell;
}

}  // namespace
