// The cell painter on the test X server: cells set through the model and
// checked pixel by pixel at the offsets the geometry gives them; the cursor
// frame, the cell-address field and the edit line; keys pressed through the
// server; the image scaler; the repaint interface's rules.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/range_attr.h"
#include "model/wb_options.h"
#include "tests/window/sheet_fixture.h"
#include "window/headers.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/scale_image.h"
#include "window/pixmaps.h"
#include "window/view.h"
#include "charts/graph_slots.h"
#include "formula/recalc.h"
#include "model/settings.h"

namespace {

class Painting : public SheetTest {};

TEST_F(Painting, AFilledSheetIsDrawnAndKeptAsAPicture) {
    fill_sheet(40, 12);
    label(2, 0, "A label that spills over three cells");
    set_note(book(), 1, 3, 1, "a note", 0);
    redraw();
    write_ppm(window_->shell, "filled_sheet.ppm");
    const Widget pane = view_->main_pane.widget;
    // Numbers are drawn: some pixel of B1 is in the text colour.
    bool text_seen = false;
    for (int x = cell_x(1); x < cell_x(1) + cell_width(1) && !text_seen; ++x)
        for (int y = cell_y(1); y < cell_y(1) + cell_height(1) - 1; ++y)
            if (pixel(pane, x, y) == palette(1)) text_seen = true;
    EXPECT_TRUE(text_seen);
}

TEST_F(Painting, GridAndPageBreakLinesLieOnTheLaidOutEdges) {
    const Widget pane = view_->main_pane.widget;
    const unsigned long grid = palette(sheet_grid_color(book(), 1));
    const unsigned long background = palette(1);
    ASSERT_NE(grid, background);
    // C3: its right and bottom edges are grid lines, its inside is background.
    const int right = cell_x(2) + cell_width(2) - 1, bottom = cell_y(3) + cell_height(3) - 1;
    EXPECT_EQ(pixel(pane, right, cell_y(3) + 3), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, cell_y(3) + 3), background);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom - 2), background);

    // A row and a column page break show double: a second line two pixels in.
    set_row_page_break(book(), 1, 3);
    set_column_page_break(book(), 1, 2);
    redraw();
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom - 2), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom - 1), background);
    EXPECT_EQ(pixel(pane, right - 2, cell_y(3) + 3), grid);

    // Without the grid only the page breaks are left.
    set_sheet_switch(book(), 1, SHEET_DISPLAY_GRID, 0);
    redraw();
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom), grid);
    EXPECT_EQ(pixel(pane, cell_x(4) + 5, bottom), grid) << "the break runs across the row";
    EXPECT_EQ(pixel(pane, cell_x(4) + cell_width(4) - 1, cell_y(5) + 3), background) << "no grid";
    EXPECT_EQ(pixel(pane, cell_x(4) + 5, cell_y(5) + cell_height(5) - 1), background);
}

TEST_F(Painting, TheCursorFrameFollowsARealRightKeyAndTheAddressFieldShowsTheCell) {
    number(1, 1, 42);
    redraw();
    const Widget pane = view_->main_pane.widget;
    const unsigned long cursor = settings_record()->cursorColor;
    set_view_cursor(view_, 1, 0);
    settle();
    EXPECT_EQ(pixel(pane, cell_x(0) + 5, cell_y(1)), cursor);
    EXPECT_EQ(pixel(pane, cell_x(0) + 5, cell_y(1) + 1), cursor);

    focus_pane();
    key(XK_Right);
    EXPECT_EQ(view_->cursor_column, 1);
    EXPECT_NE(pixel(pane, cell_x(0) + 5, cell_y(1)), cursor) << "the old frame is gone";
    EXPECT_EQ(pixel(pane, cell_x(1) + 5, cell_y(1)), cursor);
    char* address = XmTextFieldGetString(window_->cellAddress);
    EXPECT_STREQ(address, "[B1]");
    XtFree(address);
    char* edit = XmTextGetString(window_->editText);
    EXPECT_STREQ(edit, "=42");
    XtFree(edit);
}

TEST_F(Painting, CommandKeysMoveTheCursorShiftExtendsAndRepeatsAreDrained) {
    focus_pane();
    struct Case {
        KeySym key;
        std::vector<KeySym> modifiers;
        int row, column;
    } cases[] = {
        {XK_Down, {}, 2, 0},
        {XK_Right, {}, 2, 1},
        {XK_Next, {XK_Control_L}, MAX_ROWS, 0},
        {XK_Prior, {XK_Control_L}, 1, 0},
        {XK_Tab, {}, 1, 1},
        {XK_Tab, {XK_Control_L}, 1, 0},
        {XK_Right, {XK_Alt_L}, 1, wb()->max_column},
        {XK_Home, {}, 1, 0},
    };
    for (const Case& c : cases) {
        key(c.key, c.modifiers);
        EXPECT_EQ(view_->cursor_row, c.row) << XKeysymToString(c.key);
        EXPECT_EQ(view_->cursor_column, c.column) << XKeysymToString(c.key);
    }

    // Shift held: the moves extend the selection from the cursor cell.
    key(XK_Down, {XK_Shift_L});
    key(XK_Right, {XK_Shift_L});
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(window_->selection.row1, 1);
    EXPECT_EQ(window_->selection.row2, 2);
    EXPECT_EQ(window_->selection.col1, 0);
    EXPECT_EQ(window_->selection.col2, 1);
    EXPECT_EQ(window_->entry_mode & ENTRY_EXTENDING, 0u);
    // The selected cells are drawn highlighted.
    EXPECT_EQ(pixel(view_->main_pane.widget, cell_x(0) + 5, cell_y(2) + 5), settings_record()->selectForeground);
    key(XK_Down);
    EXPECT_FALSE(window_->selection_active) << "a plain move clears it";

    // Five presses queued before the program looks: one move, the rest dropped.
    const int row = view_->cursor_row;
    for (int i = 0; i < 5; ++i) queue_key(XK_Down);
    settle();
    EXPECT_EQ(view_->cursor_row, row + 1);
}

TEST_F(Painting, SpilledTextHasNoGridInsideAndNumbersThatDoNotFitAreMarked) {
    label(1, 0, "A long label that spills over into B1 and C1");
    number(2, 0, 123456789012.0);
    set_range_format(book(), 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    number(3, 0, 123456789012.0);
    set_range_format(book(), 3, 3, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    set_range_justification(book(), 3, 3, make_columns_word(0, 0), make_sheets_word(1, 1), JUSTIFY_LEFT, 0);
    number(4, 0, 123456789012.0);
    set_range_format(book(), 4, 4, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    set_range_justification(book(), 4, 4, make_columns_word(0, 0), make_sheets_word(1, 1), JUSTIFY_CENTER, 0);
    set_view_cursor(view_, 10, 5);
    redraw();
    const Widget pane = view_->main_pane.widget;
    const unsigned long grid = palette(sheet_grid_color(book(), 1));
    const unsigned long text = palette(2);
    // Row 1: no vertical grid line between A1, B1 and C1 (above the text).
    EXPECT_NE(pixel(pane, cell_x(0) + cell_width(0) - 1, cell_y(1) + 1), grid);
    EXPECT_NE(pixel(pane, cell_x(1) + cell_width(1) - 1, cell_y(1) + 1), grid);
    EXPECT_EQ(pixel(pane, cell_x(5) + cell_width(5) - 1, cell_y(1) + 1), grid) << "an empty cell keeps its line";
    // Right-justified number: three lines at the left; left-justified: at
    // the right; centred: both sides.
    auto marked = [&](int row, int x) { return pixel(pane, x, cell_y(row) + 1) == text; };
    const int left = cell_x(0), right = cell_x(0) + cell_width(0) - 1;
    EXPECT_TRUE(marked(2, left) && marked(2, left + 1) && marked(2, left + 2));
    EXPECT_FALSE(marked(2, right - 1));
    EXPECT_TRUE(marked(3, right) && marked(3, right - 1) && marked(3, right - 2));
    EXPECT_FALSE(marked(3, left + 1));
    EXPECT_TRUE(marked(4, left + 1) && marked(4, right - 1));
}

TEST_F(Painting, ShrinkingAThreeByThreeBoxKeepsTheColourMetFirstOnATie) {
    Window root = DefaultRootWindow(display_);
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    Pixmap source = XCreatePixmap(display_, root, 3, 3, static_cast<unsigned>(depth));
    Pixmap target = XCreatePixmap(display_, root, 4, 4, static_cast<unsigned>(depth));
    GC gc = XCreateGC(display_, source, 0, nullptr);
    const unsigned long red = palette(4) , blue = palette(6), green = palette(5);
    ASSERT_NE(red, blue);
    const unsigned long box[9] = {red, blue, red, blue, green, blue, red, blue, red};
    for (int i = 0; i < 9; ++i) {
        XSetForeground(display_, gc, box[i]);
        XDrawPoint(display_, source, gc, i % 3, i / 3);
    }
    XSetForeground(display_, gc, green);
    XFillRectangle(display_, target, gc, 0, 0, 4, 4);
    scale_image(display_, source, target, gc, 0, 0, 3, 3, 1, 1, 1, 1);
    XImage* image = XGetImage(display_, target, 0, 0, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 1, 1), red);
    EXPECT_EQ(XGetPixel(image, 0, 0), green) << "nothing outside the target rectangle";
    XDestroyImage(image);
    // Enlarging repeats each pixel over its share of the target.
    scale_image(display_, source, target, gc, 0, 0, 2, 2, 0, 0, 4, 4);
    image = XGetImage(display_, target, 0, 0, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 1, 1), red);
    EXPECT_EQ(XGetPixel(image, 2, 1), blue);
    EXPECT_EQ(XGetPixel(image, 3, 3), green);
    XDestroyImage(image);
    XFreeGC(display_, gc);
    XFreePixmap(display_, source);
    XFreePixmap(display_, target);
}

TEST_F(Painting, AtZoomFiftyHiddenDecoratedRowsAndAWindowOffTheScreenRaiseNoError) {
    fill_sheet(30, 12);
    set_note(book(), 1, 4, 1, "a note", 0);
    set_range_bottom_border(book(), 4, 4, make_columns_word(0, 11), make_sheets_word(1, 1), 3, 5, 0);
    set_view_zoom(view_, 50);
    settle();
    int before = 0, after = 0;
    hide_rows(book(), 1, 4, 4, &before, &after);
    row_sizes_changed(book(), 4);
    redraw();
    const Widget pane = view_->main_pane.widget;
    // Row 5 starts where row 4 would have: its top is not row 4's border.
    const unsigned long border = palette(3);
    EXPECT_NE(pixel(pane, cell_x(2) + 3, cell_y(5)), border);
    // Partly off the right edge of the screen every decorated cell is still
    // scaled in (the image is made, not read from the window).
    const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
    XMoveWindow(display_, XtWindow(window_->shell), screen_width - 300, 50);
    settle(50);
    redraw();
    repaint_pane(view_, &view_->main_pane);
    settle();
    EXPECT_TRUE(x_errors.empty());
}

TEST_F(Painting, ALongMessageIsCutToTheBuffer) {
    const std::string text(10000, 'x');
    set_message_line_format(book(), "%s and more", text.c_str());
    char* shown = XmTextFieldGetString(window_->messageText);
    EXPECT_EQ(strlen(shown), 4095u);
    XtFree(shown);
}

TEST_F(Painting, GraphPixmapsCoverGraphsOneToAHundred) {
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(new_graph(book()), n);
    ASSERT_TRUE(set_chart_cell(book(), 1, 2, 1, 100, nullptr));
    EXPECT_EQ(update_graph_pixmap(window_, 100, 0), 1);
    EXPECT_NE(window_->graph_pixmaps[100], 0u);
    EXPECT_EQ(update_graph_pixmap(window_, 101, 0), 0);
    EXPECT_EQ(update_graph_pixmap(window_, 0, 0), 0);
    // Nothing shows graph 99: it gets no pixmap.
    EXPECT_EQ(update_graph_pixmap(window_, 99, 0), 1);
    EXPECT_EQ(window_->graph_pixmaps[99], 0u);
    EXPECT_EQ(graph_number_at_cell(window_, 1, 2, 1), 100);
    redraw();
    reset_window_workbook(window_);
    EXPECT_EQ(window_->graph_pixmaps[100], 0u) << "freed on reset";
}

TEST_F(Painting, WhileRepaintIsSuspendedCellsAreNotDrawnButButtonsAre) {
    const Widget pane = view_->main_pane.widget;
    set_view_cursor(view_, 10, 5);
    const unsigned long before = pixel(pane, cell_x(1) + 5, cell_y(1) + 5);
    set_repaint_suppressed(book(), 1);
    set_range_colors(book(), 1, 1, make_columns_word(1, 1), make_sheets_word(1, 1), 2, 4, 0);
    repaint_cell(book(), 1, 1, 1);
    repaint_range(book(), 1, 5, make_columns_word(0, 5), make_sheets_word(1, 1));
    EXPECT_EQ(pixel(pane, cell_x(1) + 5, cell_y(1) + 5), before);
    set_repaint_suppressed(book(), 0);
    repaint_cell(book(), 1, 1, 1);
    EXPECT_EQ(pixel(pane, cell_x(1) + 5, cell_y(1) + 5), palette(4));
    // A range on another sheet leaves this view alone.
    set_range_colors(book(), 1, 1, make_columns_word(2, 2), make_sheets_word(1, 1), 2, 4, 0);
    repaint_range(book(), 1, 1, make_columns_word(2, 2), make_sheets_word(2, 3));
    EXPECT_NE(pixel(pane, cell_x(2) + 5, cell_y(1) + 5), palette(4));
}

TEST_F(Painting, AsNeededEvaluatesOnlyTheFormulasShown) {
    number(1, 0, 5);
    const int below = view_->main_pane.last_row + 40;
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 0, 1, "=A1*2", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 1, below, 0, 1, "=A1*3", nullptr, nullptr));
    set_recalc_method(book(), RECALC_AS_NEEDED);
    redraw();
    number(1, 0, 7);
    RangeRef changed;
    make_range(&changed, 1, 1, 0, 1, 1, 0, 0);
    add_changed_range(book(), changed);
    recalc_workbook(book());
    settle();
    const CellRecord* shown = find_cell(book(), 1, 2, 0);
    const CellRecord* hidden = find_cell(book(), 1, below, 0);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(shown->flags & CELL_VISITED);
    EXPECT_DOUBLE_EQ(shown->value.number, 14);
    EXPECT_FALSE(hidden->flags & CELL_VISITED) << "not shown, not evaluated";
    goto_cell(view_, below, 0);
    settle();
    EXPECT_TRUE(hidden->flags & CELL_VISITED);
    EXPECT_DOUBLE_EQ(hidden->value.number, 21);
}

}  // namespace
