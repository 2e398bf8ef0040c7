// Overlays in a real main window: the list and its ids, drawing per cell in
// every pane (titles, zoom, shapes far beyond X's 16-bit coordinates), the
// editor driven by XTest pointer and key events on the main pane, sheet
// deletion with undo, the native file round trip, anchored shapes following
// inserted and deleted rows, and printed pages rendered by Ghostscript
// showing each shape over the cells the screen draws it on.
#include "tests/window/file_window_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "charts/patterns.h"
#include "dialogs/attribute_menus.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/range_attr.h"
#include "model/wb_options.h"
#include "output/print_engine.h"
#include "output/print_render.h"
#include "tests/output/ps_fixture.h"
#include "window/fileopen.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/toolbar.h"
#include "dialogs/filemenu.h"
#include "dialogs/menus.h"
#include "fileio/native_reader.h"
#include "window/view.h"
#include "window/widget_text.h"

namespace {

enum Tool { SEND_BACK, SELECT, LINE, TEXT, RECT, FILLED_RECT, OVAL, FILLED_OVAL };

class Overlays : public FileWindowTest {
  protected:
    void TearDown() override {
        if (window_) {
            close_overlay_editor(window_);
            if (wb()) {
                EXPECT_EQ(temporaries(), 0);
            }
        }
        FileWindowTest::TearDown();
    }

    Widget pane() const { return view_->main_pane.widget; }
    OverlayEditor* editor() { return overlay_editor_of(window_); }

    // The editor opened, its dialog moved to the screen's bottom right
    // corner, out of the way of the pane, and the keys on the pane again.
    void open_editor() {
        open_overlay_editor(window_);
        settle(30);
        Widget shell = XtParent(editor()->dialog);
        const Dimension width = shell->core.width, height = shell->core.height;
        XtVaSetValues(shell, XmNx, static_cast<Position>(WidthOfScreen(XtScreen(shell)) - width - 4), XmNy,
                      static_cast<Position>(HeightOfScreen(XtScreen(shell)) - height - 4), nullptr);
        settle(30);
        focus_pane();
    }
    void choose(int tool) {
        XtCallCallbacks(editor()->tools[tool], XmNactivateCallback, nullptr);
        settle();
    }
    void shift(bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), down ? True : False, CurrentTime);
        settle();
    }
    void drag(int x0, int y0, int x1, int y1, bool with_shift = false) {
        pointer_to(pane(), x0, y0);
        if (with_shift) shift(true);
        button(1, true);
        pointer_to(pane(), (x0 + x1) / 2, (y0 + y1) / 2);
        pointer_to(pane(), x1, y1);
        button(1, false);
        if (with_shift) shift(false);
        settle(20);
    }
    void click(int x, int y) {
        pointer_to(pane(), x, y);
        button(1, true);
        button(1, false);
    }

    std::vector<Overlay*> list() {
        std::vector<Overlay*> result;
        for (Overlay* o = wb()->overlays; o; o = o->next) result.push_back(o);
        return result;
    }
    int temporaries() {
        int count = 0;
        for (Overlay* o = wb()->overlays; o; o = o->next)
            if (o->flags & OVERLAY_TEMPORARY) ++count;
        return count;
    }

    // An overlay put straight into the list (unanchored, on sheet 1).
    Overlay* add(int kind, int x1, int y1, int x2, int y2, int sheet = 1) {
        Overlay* o = new_overlay(book());
        o->kind = static_cast<int16_t>(kind);
        o->sheet = static_cast<int16_t>(sheet);
        o->x1 = x1, o->y1 = y1, o->x2 = x2, o->y2 = y2;
        if (kind == OVERLAY_LINE) {
            o->attr_code = 2;
            o->line.color = 3;
            o->line.width = 1;
        } else if (kind == OVERLAY_TEXT) {
            o->attr_code = 1;
            o->text.text = QLstrdup("Text");
            o->text.font = 1 | 1 << 4;
            o->text.style = 1;
            o->text.color = 2;
        } else {
            o->attr_code = 2;
            o->shape.pattern = 1;  // the empty stipple: all in the fill background colour
            o->shape.fill = static_cast<uint16_t>(2 | 5 << 6 | 1 << 12);
            o->shape.outline = 3;
        }
        put_overlay_on_top(book(), o);
        return o;
    }
    void repaint() {
        redraw_view(view_);
        settle(20);
    }
    unsigned long color(int index) { return color_index_pixel(index); }
    // The menus set so that fills are plain colour 5 and outlines colour 3.
    void set_menus() {
        set_color_menu(&editor()->foreground_menu, 3);
        set_color_menu(&editor()->background_menu, 5);
        set_pattern_menu(&editor()->pattern_menu, 1);
    }
    // Cell centres and inner points of the main pane.
    int mid_x(int column) { return cell_x(column) + cell_width(column) / 2; }
    int mid_y(int row) { return cell_y(row) + cell_height(row) / 2; }
};

// ---------------------------------------------------------------------------
// The list

TEST_F(Overlays, IdsSkipThoseInUseAndWrapWithoutOverflow) {
    EXPECT_EQ(count_overlays(book()), 0);
    wb()->next_overlay_id = 5;
    Overlay* six = add(OVERLAY_LINE, 0, 0, 1, 1);
    Overlay* seven = add(OVERLAY_LINE, 0, 0, 1, 1);
    EXPECT_EQ(six->id, 6);
    EXPECT_EQ(seven->id, 7);
    wb()->next_overlay_id = 5;
    EXPECT_EQ(next_overlay_id(book()), 8);
    wb()->next_overlay_id = -1;
    EXPECT_EQ(next_overlay_id(book()), 1);
    // A file can raise the counter to the largest id.
    wb()->next_overlay_id = INT_MAX;
    EXPECT_EQ(next_overlay_id(book()), INT_MIN);
    EXPECT_EQ(next_overlay_id(book()), INT_MIN + 1);
    wb()->next_overlay_id = -2;
    EXPECT_EQ(next_overlay_id(book()), -1);
    EXPECT_EQ(next_overlay_id(book()), 1);
    EXPECT_EQ(overlay_by_id(book(), 7), seven);
    EXPECT_EQ(overlay_by_id(book(), 99), nullptr);
    EXPECT_EQ(count_overlays(book()), 2);
}

TEST_F(Overlays, TopBackRemoveAndTemporaries) {
    Overlay* a = add(OVERLAY_RECTANGLE, 10, 10, 60, 40);
    Overlay* b = add(OVERLAY_RECTANGLE, 30, 20, 80, 50);
    // Later ones lie on top.
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 40, 30), b);
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 15, 15), a);
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 90, 90), nullptr);
    send_overlay_to_back(book(), b);
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 40, 30), a);
    put_overlay_on_top(book(), b);
    EXPECT_EQ(list(), (std::vector<Overlay*>{a, b}));
    Overlay* copy = new_overlay(book());
    copy->flags = OVERLAY_TEMPORARY;
    send_overlay_to_back(book(), copy);
    free_temporary_overlays(book());
    EXPECT_EQ(list(), (std::vector<Overlay*>{a, b}));
    remove_overlay(book(), a);
    EXPECT_EQ(list(), (std::vector<Overlay*>{b}));
    free_overlay(a);
    // A text's box lies above its baseline and is still hit.
    Overlay* text = add(OVERLAY_TEXT, 200, 100, 240, 88);
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 220, 95), text);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(Overlays, ShapesAreDrawnAcrossCellsOnlyOnTheirSheetWhereTheSheetShowsThem) {
    const int x1 = mid_x(1), y1 = mid_y(2), x2 = mid_x(2), y2 = mid_y(3);
    add(OVERLAY_RECTANGLE, x1, y1, x2, y2);
    repaint();
    // The fill in both cells the box crosses, the outline on its edge.
    EXPECT_EQ(pixel(pane(), x1 + 3, y1 + 3), color(5));
    EXPECT_EQ(pixel(pane(), x2 - 3, y2 - 3), color(5));
    EXPECT_EQ(pixel(pane(), x1, y1 + 5), color(3));
    EXPECT_EQ(pixel(pane(), x2, y2 - 5), color(3));
    const unsigned long outside = pixel(pane(), x2 + 5, y2 + 5);
    EXPECT_NE(outside, color(5));
    // The sheet's display switch hides them.
    set_sheet_switch(book(), 1, SHEET_DISPLAY_OVERLAYS, 0);
    repaint();
    EXPECT_NE(pixel(pane(), x1 + 3, y1 + 3), color(5));
    set_sheet_switch(book(), 1, SHEET_DISPLAY_OVERLAYS, 2);
    // One of another sheet is not drawn; shown on all sheets, it is.
    wb()->overlays->sheet = 2;
    repaint();
    EXPECT_NE(pixel(pane(), x1 + 3, y1 + 3), color(5));
    wb()->overlays->flags |= OVERLAY_ALL_SHEETS;
    repaint();
    EXPECT_EQ(pixel(pane(), x1 + 3, y1 + 3), color(5));
    // Pattern 0 and outline 0 draw nothing.
    wb()->overlays->shape.pattern = 0;
    wb()->overlays->shape.outline = 0;
    repaint();
    EXPECT_EQ(pixel(pane(), x1 + 3, y1 + 3), outside);
    EXPECT_EQ(pixel(pane(), x1, y1 + 5), outside);
}

TEST_F(Overlays, LinesOvalsAndTextsAreDrawn) {
    add(OVERLAY_LINE, 10, 200, 150, 200);
    add(OVERLAY_OVAL, 200, 20, 300, 80);
    Overlay* text = add(OVERLAY_TEXT, 20, 150, 20, 150);
    normalize_overlay(window_, text);
    repaint();
    EXPECT_EQ(pixel(pane(), 80, 200), color(3));
    EXPECT_EQ(pixel(pane(), 250, 50), color(5));   // the oval's middle
    EXPECT_NE(pixel(pane(), 202, 22), color(5));   // its box's corner
    EXPECT_EQ(pixel(pane(), 200, 50), color(3));   // its outline at the left
    EXPECT_GT(text->x2, text->x1);
    EXPECT_LT(text->y2, text->y1);
    int inked = 0;
    for (int y = text->y2; y < text->y1; ++y)
        for (int x = text->x1; x < text->x2; ++x) inked += pixel(pane(), x, y) == color(2);
    EXPECT_GT(inked, 5);
}

TEST_F(Overlays, TitlePanesShowTheOverlayShiftedByTheTitles) {
    goto_cell(view_, 4, 3);
    lock_titles(view_);
    settle(20);
    ASSERT_TRUE(view_->title_columns_pane.in_use);
    ASSERT_TRUE(view_->title_rows_pane.in_use);
    Overlay* o = add(OVERLAY_RECTANGLE, 10, 10, 400, 300);
    repaint();
    Widget columns = view_->title_columns_pane.widget;
    EXPECT_EQ(pixel(columns, 20, 5 + view_->title_rows_pane.height), color(5));
    EXPECT_EQ(pixel(columns, 10, 5 + view_->title_rows_pane.height), color(3));
    int width = 0;
    for (int c = view_->title_columns_pane.first_column; c <= view_->title_columns_pane.last_column; ++c)
        width += view_->title_columns_pane.columns[c - view_->title_columns_pane.first_column].size;
    // In the main pane x1 lies at 10 minus the title width: the right edge at 400 - width.
    EXPECT_EQ(pixel(pane(), 400 - width, 100), color(3));
    EXPECT_EQ(pixel(pane(), 390 - width, 100), color(5));
    OverlayBox box;
    ASSERT_TRUE(overlay_pane_box(view_, &view_->main_pane, o, &box));
    EXPECT_EQ(box.x1, 10 - width);
}

// Anchored corners stay with their cells in every pane: the locked titles
// shift only the corners placed from the data area's origin.
TEST_F(Overlays, AnchoredShapesStayOnTheirCellsWithLockedTitles) {
    goto_cell(view_, 4, 3);
    lock_titles(view_);
    settle(20);
    const SheetPane& columns = view_->title_columns_pane;
    ASSERT_TRUE(columns.in_use);
    ASSERT_TRUE(view_->title_rows_pane.in_use);
    // E6..G9 lies in the main pane, B5..C7 in the title columns' pane.
    Overlay* main = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    main->flags = OVERLAY_ANCHOR_FLAGS;
    main->row1 = 6, main->col1 = 4, main->row2 = 9, main->col2 = 6;
    main->shape.pattern = 0;
    Overlay* titled = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    titled->flags = OVERLAY_ANCHOR_FLAGS;
    titled->row1 = 5, titled->col1 = 1, titled->row2 = 7, titled->col2 = 2;
    titled->shape.pattern = 0;
    repaint();
    EXPECT_EQ(pixel(pane(), cell_x(4), mid_y(7)), color(3));
    EXPECT_EQ(pixel(pane(), mid_x(5), cell_y(6)), color(3));
    EXPECT_EQ(pixel(pane(), cell_x(6), mid_y(8)), color(3));
    EXPECT_EQ(pixel(pane(), mid_x(5), cell_y(9)), color(3));
    EXPECT_NE(pixel(pane(), mid_x(5), mid_y(7)), color(3));
    OverlayBox box;
    ASSERT_TRUE(overlay_pane_box(view_, &view_->main_pane, main, &box));
    EXPECT_EQ(box.left, cell_x(4));
    EXPECT_EQ(box.top, cell_y(6));
    ASSERT_GE(columns.last_column, 2);
    ASSERT_LE(columns.first_row, 5);
    const int bx = columns.columns[1 - columns.first_column].offset;
    const int cx = columns.columns[2 - columns.first_column].offset;
    const int y5 = columns.rows[5 - columns.first_row].offset, y7 = columns.rows[7 - columns.first_row].offset;
    EXPECT_EQ(pixel(columns.widget, bx, (y5 + y7) / 2), color(3));
    EXPECT_EQ(pixel(columns.widget, (bx + cx) / 2, y5), color(3));
    EXPECT_EQ(pixel(columns.widget, (bx + cx) / 2, y7), color(3));
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, mid_x(5), mid_y(7)), main);
}

TEST_F(Overlays, ZoomedPanesDrawAndHitWhereTheCellPainterDraws) {
    set_view_zoom(view_, 200);
    settle(30);
    Overlay* o = add(OVERLAY_RECTANGLE, 40, 30, 120, 70);
    repaint();
    EXPECT_EQ(pixel(pane(), 2 * 80, 2 * 50), color(5));
    EXPECT_EQ(pixel(pane(), 2 * 40, 2 * 50), color(3));
    EXPECT_NE(pixel(pane(), 2 * 130, 2 * 50), color(5));
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 2 * 100, 2 * 60), o);
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 2 * 125, 2 * 60), nullptr);

    // The editor takes pointer positions at the same scale.
    open_editor();
    set_menus();
    choose(FILLED_RECT);
    drag(400, 300, 500, 360);
    ASSERT_EQ(count_overlays(book()), 2);
    Overlay* made = list().back();
    EXPECT_EQ(made->x1, 200);
    EXPECT_EQ(made->y1, 150);
    EXPECT_EQ(made->x2, 250);
    EXPECT_EQ(made->y2, 180);
    EXPECT_EQ(pixel(pane(), 450, 330), color(5));
    set_view_zoom(view_, 100);
}

TEST_F(Overlays, AtEveryZoomTheEdgePixelsOfAShapeAreItsOwn) {
    // A rectangle anchored on B2..D4: its left and top sides are drawn on
    // the first pixels of B and of row 2, its right side on D's first.
    Overlay* o = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    o->flags = OVERLAY_ANCHOR_FLAGS;
    o->row1 = 2, o->col1 = 1, o->row2 = 4, o->col2 = 3;
    o->shape.pattern = 0;
    for (const int zoom : {50, 67, 75, 150, 200}) {
        SCOPED_TRACE(zoom);
        set_view_zoom(view_, zoom);
        repaint();
        const int left = cell_x(1), top = cell_y(2), right = cell_x(3);
        EXPECT_EQ(pixel(pane(), left, mid_y(3)), color(3));
        EXPECT_EQ(pixel(pane(), mid_x(2), top), color(3));
        EXPECT_EQ(pixel(pane(), right, mid_y(3)), color(3));
        SheetPane* main = &view_->main_pane;
        EXPECT_EQ(overlay_at_point(view_, main, left, mid_y(3)), o);
        EXPECT_EQ(overlay_at_point(view_, main, left - 1, mid_y(3)), nullptr);
        EXPECT_EQ(overlay_at_point(view_, main, mid_x(2), top), o);
        EXPECT_EQ(overlay_at_point(view_, main, mid_x(2), top - 1), nullptr);
        EXPECT_EQ(overlay_at_point(view_, main, right, mid_y(3)), o);
        EXPECT_EQ(overlay_at_point(view_, main, right + cell_width(3) / 2, mid_y(3)), nullptr);
    }
    remove_overlay(book(), o);
    free_overlay(o);

    // The editor puts a corner on the pixel pressed or released: its side
    // is drawn there, whichever of the pixels of a zoom out it is.
    set_view_zoom(view_, 75);
    settle(30);
    open_editor();
    set_menus();
    choose(RECT);
    for (const int x : {301, 302, 303}) {
        SCOPED_TRACE(x);
        drag(x, x - 100, x + 100, x);
        ASSERT_EQ(count_overlays(book()), 1);
        Overlay* made = list().back();
        // Where the editor draws its sides: each unzoomed value × zoom / 100.
        OverlayBox box;
        ASSERT_TRUE(overlay_pane_box(view_, &view_->main_pane, made, &box));
        EXPECT_EQ(box.left * 75 / 100, x);
        EXPECT_EQ(box.top * 75 / 100, x - 100);
        EXPECT_EQ(box.right * 75 / 100, x + 100);
        EXPECT_EQ(box.bottom * 75 / 100, x);
        EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, x, x - 50), made);
        remove_overlay(book(), made);
        free_overlay(made);
    }
    set_view_zoom(view_, 100);
}

TEST_F(Overlays, FarAnchorsAndHugeShapesAreClippedNotWrapped) {
    // An oval far larger than X's 16-bit coordinates, filled over the whole pane.
    add(OVERLAY_OVAL, -100000, -100000, 100000, 100000);
    // Anchors and offsets from a damaged file: beyond the sheet, near the limits.
    Overlay* wild = add(OVERLAY_RECTANGLE, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    wild->flags = OVERLAY_ANCHOR_FLAGS;
    wild->row1 = INT_MIN;
    wild->row2 = INT_MAX;
    wild->col1 = -300;
    wild->col2 = 32000;
    wild->shape.pattern = 0;
    // A line from row 1 to row 16000, seen halfway down: its middle crosses
    // the pane where a 16-bit wrap would put it elsewhere.
    Overlay* line = add(OVERLAY_LINE, 50, 0, 50, 0);
    line->flags = OVERLAY_ANCHOR_ROW1 | OVERLAY_ANCHOR_ROW2;
    line->row1 = 1;
    line->row2 = 16000;
    goto_cell(view_, 8000, 0);
    settle(30);
    repaint();
    const int y = mid_y(view_->main_pane.first_row + 2);
    EXPECT_EQ(pixel(pane(), 50, y), color(3));
    EXPECT_EQ(pixel(pane(), 54, y), color(5));
    EXPECT_EQ(pixel(pane(), 300, 200), color(5));
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 50, y), line);
    EXPECT_EQ(warnings.size(), 0u);
}

// ---------------------------------------------------------------------------
// The editor

TEST_F(Overlays, TheToolbarButtonAndTheMenuEntryOpenTheEditor) {
    XtCallCallbacks(window_->toolbar->overlay_button, XmNactivateCallback, nullptr);
    settle(20);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(window_->entry_mode & ENTRY_OVERLAY_EDITOR);
    EXPECT_TRUE(XtIsManaged(editor()->dialog));
    EXPECT_EQ(editor()->tool, FILLED_RECT);
    // Its tools carry their tips, and the chosen tool shows inverted.
    char* tip = nullptr;
    XtVaGetValues(editor()->tools[SEND_BACK], XmNuserData, &tip, nullptr);
    EXPECT_STREQ(tip, "Send object to back");
    XtVaGetValues(editor()->tools[FILLED_OVAL], XmNuserData, &tip, nullptr);
    EXPECT_STREQ(tip, "Draw filled oval overlay object");
    Pixmap shown = 0, other = 0;
    XtVaGetValues(editor()->tools[FILLED_RECT], XmNlabelPixmap, &shown, nullptr);
    choose(LINE);
    XtVaGetValues(editor()->tools[FILLED_RECT], XmNlabelPixmap, &other, nullptr);
    EXPECT_NE(shown, other);
    // Tools > Overlay... closes it, and opens it again.
    XtCallCallbacks(window_->tools_menu->overlayEditB, XmNactivateCallback, nullptr);
    settle(20);
    EXPECT_FALSE(window_->entry_mode & ENTRY_OVERLAY_EDITOR);
    EXPECT_FALSE(XtIsManaged(editor()->dialog));
    XtCallCallbacks(window_->tools_menu->overlayEditB, XmNactivateCallback, nullptr);
    settle(20);
    EXPECT_TRUE(window_->entry_mode & ENTRY_OVERLAY_EDITOR);
    // Help shows the editor's topic in the help browser.
    static std::string help = std::string(QELL_SOURCE_DIR) + "/help/qllite4-help.html";
    char* const help_file = window_->help_file;
    window_->help_file = help.data();
    XtCallCallbacks(editor()->help, XmNactivateCallback, nullptr);
    settle(50);
    ASSERT_NE(window_->dialogs[DIALOG_HELP], nullptr);
    EXPECT_TRUE(XtIsManaged(*static_cast<Widget*>(window_->dialogs[DIALOG_HELP])));
    XtUnmanageChild(*static_cast<Widget*>(window_->dialogs[DIALOG_HELP]));
    window_->help_file = help_file;
    // Cancel closes it.
    XtCallCallbacks(editor()->cancel, XmNactivateCallback, nullptr);
    settle(20);
    EXPECT_FALSE(window_->entry_mode & ENTRY_OVERLAY_EDITOR);
}

struct Creation {
    int tool;
    bool shift;
    int kind;
    bool filled;
};

TEST_F(Overlays, EveryKindIsCreatedByDraggingAndShiftMakesSquares) {
    open_editor();
    set_menus();
    const Creation cases[] = {
        {RECT, false, OVERLAY_RECTANGLE, false}, {FILLED_RECT, false, OVERLAY_RECTANGLE, true},
        {OVAL, false, OVERLAY_OVAL, false},      {FILLED_OVAL, false, OVERLAY_OVAL, true},
        {LINE, false, OVERLAY_LINE, false},      {FILLED_RECT, true, OVERLAY_RECTANGLE, true},
        {FILLED_OVAL, true, OVERLAY_OVAL, true},
    };
    const int x0 = mid_x(1), y0 = mid_y(2), x1 = mid_x(2) + 10, y1 = mid_y(3) + 4;
    for (const Creation& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool) + (c.shift ? " with Shift" : ""));
        choose(c.tool);
        // Drawn from the bottom right to the top left: the corners come out ordered.
        drag(x1, y1, x0, y0, c.shift);
        ASSERT_EQ(count_overlays(book()), 1);
        Overlay* o = wb()->overlays;
        EXPECT_EQ(o->kind, c.kind);
        EXPECT_EQ(o->sheet, 1);
        EXPECT_EQ(o->flags, 0);
        if (c.kind == OVERLAY_LINE) {
            EXPECT_EQ(o->x1, x1);
            EXPECT_EQ(o->y1, y1);
            EXPECT_EQ(o->x2, x0);
            EXPECT_EQ(o->y2, y0);
            EXPECT_EQ(o->line.color, 3);
            EXPECT_EQ(pixel(pane(), (x0 + x1) / 2, (y0 + y1) / 2), color(3));
        } else {
            const int side = std::max(x1 - x0, y1 - y0);
            EXPECT_EQ(o->x2, x1);
            EXPECT_EQ(o->y2, y1);
            EXPECT_EQ(o->x1, c.shift ? x1 - side : x0);
            EXPECT_EQ(o->y1, c.shift ? y1 - side : y0);
            EXPECT_EQ(o->attr_code, 2);
            EXPECT_EQ(o->shape.outline, 3);
            EXPECT_EQ(o->shape.pattern, c.filled ? 1 : 0);
            const int cx = (o->x1 + o->x2) / 2, cy = (o->y1 + o->y2) / 2;
            // The fill over both cells the box crosses.
            EXPECT_EQ(pixel(pane(), cx, cy) == color(5), c.filled);
            EXPECT_EQ(pixel(pane(), x1 - 3, y1 - 10) == color(5), c.filled && c.kind == OVERLAY_RECTANGLE);
        }
        remove_overlay(book(), o);
        free_overlay(o);
        repaint();
    }
    // A click without a drag makes nothing.
    choose(FILLED_RECT);
    click(x0, y0);
    EXPECT_EQ(count_overlays(book()), 0);
    EXPECT_EQ(editor()->current, nullptr);
}

TEST_F(Overlays, TextIsTypedErasedAndEndedWithReturn) {
    open_editor();
    set_menus();
    choose(TEXT);
    click(40, 120);
    ASSERT_NE(editor()->current, nullptr);
    EXPECT_EQ(count_overlays(book()), 0);  // not in the list while typed
    type_text("Abc");
    key(XK_BackSpace);
    EXPECT_STREQ(editor()->current->text.text, "Ab");
    key(XK_Return);
    ASSERT_EQ(count_overlays(book()), 1);
    Overlay* o = wb()->overlays;
    EXPECT_STREQ(o->text.text, "Ab");
    EXPECT_EQ(o->x1, 40);
    EXPECT_EQ(o->y1, 120);
    EXPECT_GT(o->x2, 40);
    EXPECT_LT(o->y2, 120);
    EXPECT_EQ(o->text.color, 3);
    int inked = 0;
    for (int y = o->y2; y < o->y1; ++y)
        for (int x = o->x1; x < o->x2; ++x) inked += pixel(pane(), x, y) == color(3);
    EXPECT_GT(inked, 5);
    // A text ended with no characters is dropped.
    click(200, 200);
    key(XK_Return);
    EXPECT_EQ(count_overlays(book()), 1);
    // Selected, Delete takes its last character rather than the text.
    choose(SELECT);
    click(o->x1 + 2, o->y1 - 2);
    ASSERT_EQ(editor()->current, o);
    key(XK_Delete);
    EXPECT_STREQ(o->text.text, "A");
    key(XK_Return);
    EXPECT_EQ(count_overlays(book()), 1);
}

TEST_F(Overlays, SelectedShapesResizeByTheirHandles) {
    Overlay* o = add(OVERLAY_RECTANGLE, 40, 40, 120, 90);
    repaint();
    open_editor();
    choose(SELECT);
    click(80, 60);
    ASSERT_EQ(editor()->current, o);
    // The handle cursor over the bottom right corner.
    pointer_to(pane(), 121, 91);
    EXPECT_EQ(overlay_handle_at(view_, o, 121, 91), HANDLE_BOTTOM | HANDLE_RIGHT);
    EXPECT_EQ(overlay_handle_at(view_, o, 80, 40), HANDLE_TOP);
    EXPECT_EQ(overlay_handle_at(view_, o, 80, 60), HANDLE_NONE);
    button(1, true);
    EXPECT_EQ(temporaries(), 1);
    pointer_to(pane(), 150, 110);
    pointer_to(pane(), 170, 130);
    button(1, false);
    settle(20);
    EXPECT_EQ(o->x1, 40);
    EXPECT_EQ(o->y1, 40);
    EXPECT_EQ(o->x2, 170);
    EXPECT_EQ(o->y2, 130);
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(editor()->current, nullptr);
    EXPECT_EQ(pixel(pane(), 160, 120), color(5));
    // With Shift a corner keeps the box square: both grabbed edges go as
    // far from their opposite edges as the farther of the two.
    click(100, 80);
    ASSERT_EQ(editor()->current, o);
    pointer_to(pane(), 40, 40);
    shift(true);
    button(1, true);
    pointer_to(pane(), 30, 35);
    button(1, false);
    shift(false);
    EXPECT_EQ(o->x1, 30);
    EXPECT_EQ(o->y1, 130 - 140);
    EXPECT_EQ(o->x2, 170);
    EXPECT_EQ(o->y2, 130);
    // Locked overlays cannot be selected.
    o->flags |= OVERLAY_LOCKED;
    click(100, 80);
    EXPECT_EQ(editor()->current, nullptr);
}

TEST_F(Overlays, LeavingThePaneCancelsResizesAndDropsNewShapes) {
    Overlay* o = add(OVERLAY_RECTANGLE, 40, 40, 120, 90);
    repaint();
    open_editor();
    // A new shape dragged out of the pane is dropped.
    choose(FILLED_RECT);
    pointer_to(pane(), 200, 60);
    button(1, true);
    pointer_to(pane(), 260, 100);
    pointer_to(pane(), -20, 100);
    button(1, false);
    EXPECT_EQ(count_overlays(book()), 1);
    EXPECT_EQ(editor()->current, nullptr);
    // A resize, even one that made both corners meet, comes back as it was.
    for (int to_x : {150, 40}) {
        SCOPED_TRACE("dragged to " + std::to_string(to_x));
        choose(SELECT);
        click(80, 60);
        ASSERT_EQ(editor()->current, o);
        pointer_to(pane(), 120, 90);
        button(1, true);
        pointer_to(pane(), to_x, to_x);
        pointer_to(pane(), to_x, 40);
        pointer_to(pane(), -20, 40);
        button(1, false);
        EXPECT_EQ(list(), std::vector<Overlay*>{o});
        EXPECT_EQ(o->x1, 40);
        EXPECT_EQ(o->y1, 40);
        EXPECT_EQ(o->x2, 120);
        EXPECT_EQ(o->y2, 90);
        EXPECT_EQ(o->flags, 0);
        EXPECT_EQ(editor()->current, nullptr);
        EXPECT_EQ(pixel(pane(), 110, 80), color(5));
    }
}

TEST_F(Overlays, SendToBackApplyAndDelete) {
    Overlay* a = add(OVERLAY_RECTANGLE, 40, 40, 120, 90);
    Overlay* b = add(OVERLAY_RECTANGLE, 80, 60, 160, 120);
    repaint();
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 100, 80), b);
    open_editor();
    choose(SEND_BACK);
    click(100, 80);
    EXPECT_EQ(overlay_at_point(view_, &view_->main_pane, 100, 80), a);
    EXPECT_EQ(list(), (std::vector<Overlay*>{b, a}));
    EXPECT_EQ(pixel(pane(), 100, 80), color(5));
    // Apply gives the selected shape the menus' values.
    choose(SELECT);
    click(100, 80);
    ASSERT_EQ(editor()->current, a);
    set_color_menu(&editor()->foreground_menu, 4);
    set_color_menu(&editor()->background_menu, 6);
    set_pattern_menu(&editor()->pattern_menu, 1);
    XtCallCallbacks(editor()->apply, XmNactivateCallback, nullptr);
    settle(20);
    EXPECT_EQ(a->shape.outline, 4);
    EXPECT_EQ((a->shape.fill >> 6) & 0x3f, 6);
    EXPECT_EQ(pixel(pane(), 100, 80), color(6));
    // Delete removes the selected one, by button and by key.
    click(100, 80);
    ASSERT_EQ(editor()->current, a);
    XtCallCallbacks(editor()->del, XmNactivateCallback, nullptr);
    settle(20);
    EXPECT_EQ(list(), std::vector<Overlay*>{b});
    EXPECT_NE(pixel(pane(), 60, 50), color(5));
    click(100, 80);
    ASSERT_EQ(editor()->current, b);
    key(XK_Delete);
    EXPECT_EQ(count_overlays(book()), 0);
    EXPECT_NE(pixel(pane(), 100, 80), color(5));
    // Apply and Delete with nothing selected do nothing.
    XtCallCallbacks(editor()->apply, XmNactivateCallback, nullptr);
    XtCallCallbacks(editor()->del, XmNactivateCallback, nullptr);
}

// Gestures cut short by everything that can come in between: the editor
// lets go of its overlay, no backup stays in the list, nothing is freed
// twice (the sanitizers watch).
TEST_F(Overlays, GesturesCutShortLeaveNoTemporaryOverlay) {
    enum State { SELECTED, CREATING, RESIZING, TYPING };
    struct Interruption {
        const char* name;
        std::function<void()> run;
    };
    const Interruption interruptions[] = {
        {"Delete", [&] { key(XK_Delete); }},
        {"Return", [&] { key(XK_Return); }},
        {"tool change", [&] { choose(LINE); }},
        {"closing", [&] { close_overlay_editor(window_); }},
        {"File New", [&] { reset_window_workbook(window_); settle(20); }},
        {"sheet deletion", [&] { delete_sheets_command(book(), 1, 1); settle(20); }},
    };
    for (State state : {SELECTED, CREATING, RESIZING, TYPING}) {
        for (const Interruption& interruption : interruptions) {
            SCOPED_TRACE(std::string(interruption.name) + " in state " + std::to_string(state));
            insert_sheets_command(book(), 2, 1);
            Overlay* o = add(OVERLAY_TEXT, 40, 80, 40, 80);
            normalize_overlay(window_, o);
            add(OVERLAY_RECTANGLE, 150, 40, 250, 100, 2);
            repaint();
            open_editor();
            bool held = false;
            switch (state) {
            case SELECTED:
                choose(SELECT);
                click(o->x1 + 2, o->y1 - 2);
                break;
            case CREATING:
                choose(FILLED_OVAL);
                pointer_to(pane(), 300, 60);
                button(1, true);
                pointer_to(pane(), 340, 90);
                held = true;
                break;
            case RESIZING:
                choose(SELECT);
                click(o->x1 + 2, o->y1 - 2);
                pointer_to(pane(), o->x1, o->y1);
                button(1, true);
                pointer_to(pane(), 60, 100);
                held = true;
                type_text("x");  // ignored while the handle is held
                break;
            case TYPING:
                choose(TEXT);
                click(300, 150);
                type_text("new");
                break;
            }
            interruption.run();
            if (held) button(1, false);
            close_overlay_editor(window_);
            settle(20);
            EXPECT_EQ(temporaries(), 0);
            EXPECT_EQ(editor()->current, nullptr);
            for (Overlay* each : list())
                if (each->kind == OVERLAY_TEXT) {
                    EXPECT_NE(each->text.text, nullptr);
                }
            reset_window_workbook(window_);
            settle(20);
        }
    }
}

TEST_F(Overlays, HidingTheDialogClosesTheEditorAndKeepsTheShapeOnce) {
    open_editor();
    set_menus();
    choose(FILLED_RECT);
    pointer_to(pane(), 60, 60);
    button(1, true);
    pointer_to(pane(), 160, 120);
    // As the window manager's close does: the dialog goes, its unmap
    // callback closes the editor, which finishes the shape once.
    XtUnmanageChild(editor()->dialog);
    settle(20);
    button(1, false);
    EXPECT_FALSE(window_->entry_mode & ENTRY_OVERLAY_EDITOR);
    EXPECT_EQ(editor()->current, nullptr);
    ASSERT_EQ(count_overlays(book()), 1);
    EXPECT_EQ(wb()->overlays->x2, 160);
    EXPECT_EQ(pixel(pane(), 100, 100), color(5));
    close_overlay_editor(window_);
    EXPECT_EQ(count_overlays(book()), 1);
}

TEST_F(Overlays, DeletedSheetsHandTheirOverlaysToUndo) {
    insert_sheets_command(book(), 2, 2);
    ASSERT_EQ(wb()->sheet_count, 3);
    Overlay* one = add(OVERLAY_LINE, 0, 0, 10, 10, 1);
    Overlay* two = add(OVERLAY_LINE, 0, 0, 10, 10, 2);
    Overlay* three = add(OVERLAY_LINE, 0, 0, 10, 10, 3);
    Overlay* every = add(OVERLAY_LINE, 0, 0, 10, 10, 2);
    every->flags = OVERLAY_ALL_SHEETS;
    ASSERT_EQ(delete_sheets_command(book(), 2, 1), 1);
    EXPECT_EQ(list(), (std::vector<Overlay*>{one, three, every}));
    EXPECT_EQ(three->sheet, 2);
    EXPECT_EQ(every->sheet, 2);
    undo_last_step(book(), 0);
    EXPECT_EQ(count_overlays(book()), 4);
    EXPECT_EQ(overlay_linked(book(), two), 1);
    // Back at its place in the drawing order.
    EXPECT_EQ(list(), (std::vector<Overlay*>{one, two, three, every}));
    EXPECT_EQ(two->sheet, 2);
    EXPECT_EQ(three->sheet, 3);
}

TEST_F(Overlays, ANativeSaveAndReopenKeepsEveryOverlay) {
    Overlay* r = add(OVERLAY_RECTANGLE, 14, 21, 140, 77);
    r->shape.pattern = 9;
    Overlay* t = add(OVERLAY_TEXT, 30, 300, 60, 290);
    t->text.font = 3 | 2 << 4;
    t->text.style = 2;
    t->text.color = 7;
    Overlay* l = add(OVERLAY_LINE, -35, 12, 70, -8);
    l->flags = OVERLAY_ANCHOR_COLUMN1 | OVERLAY_ANCHOR_ROW2;
    l->col1 = 3;
    l->row2 = 12;
    Overlay* o = add(OVERLAY_OVAL, 5, 6, 50, 60);
    o->flags = OVERLAY_ANCHOR_FLAGS | OVERLAY_LOCKED | OVERLAY_ALL_SHEETS;
    o->col1 = 2, o->row1 = 4, o->col2 = 5, o->row2 = 9;
    o->shape.outline = 0;
    std::vector<Overlay> before;
    std::vector<std::string> texts;
    for (Overlay* each : list()) {
        before.push_back(*each);
        texts.push_back(each->kind == OVERLAY_TEXT ? each->text.text : "");
    }
    window_->file_format = FORMAT_NATIVE;
    ASSERT_EQ(save_window_workbook(window_, path("overlays.ql4").c_str(), 0), 1);
    reset_window_workbook(window_);
    ASSERT_EQ(count_overlays(book()), 0);
    ASSERT_EQ(open_file_in_window(window_, path("overlays.ql4").c_str(), 0), 1);
    const std::vector<Overlay*> after = list();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE("overlay " + std::to_string(i));
        const Overlay& a = *after[i];
        const Overlay& b = before[i];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.sheet, b.sheet);
        EXPECT_EQ(a.row1, b.row1);
        EXPECT_EQ(a.col1, b.col1);
        EXPECT_EQ(a.row2, b.row2);
        EXPECT_EQ(a.col2, b.col2);
        EXPECT_EQ(a.x1, b.x1);
        EXPECT_EQ(a.y1, b.y1);
        EXPECT_EQ(a.x2, b.x2);
        EXPECT_EQ(a.y2, b.y2);
        if (a.kind == OVERLAY_TEXT) {
            EXPECT_EQ(std::string(a.text.text), texts[i]);
            EXPECT_EQ(a.text.font, b.text.font);
            EXPECT_EQ(a.text.style, b.text.style);
            EXPECT_EQ(a.text.color, b.text.color);
        } else if (a.kind == OVERLAY_LINE) {
            EXPECT_EQ(a.line.color, b.line.color);
        } else {
            EXPECT_EQ(a.shape.fill, b.shape.fill);
            EXPECT_EQ(a.shape.pattern, b.shape.pattern);
            EXPECT_EQ(a.shape.outline, b.shape.outline);
        }
    }
    EXPECT_GE(wb()->next_overlay_id, before.back().id);
}

// An overlay still being edited is in the workbook before every save and
// replacement, finished as the editor finishes it: a text typed without
// Return and a rectangle whose drag is not yet released go into the file
// of the tool bar's Save (on the button, and on its key during the drag)
// as the window shows them, and File > New asks the question about a text
// being typed in an unchanged workbook.
TEST_F(Overlays, SavesAndNewFinishTheOverlayBeingEdited) {
    const std::string file = path("shapes.ql4");
    ASSERT_EQ(save_workbook_as(window_, file.c_str(), FORMAT_NATIVE, 0), 1);
    ASSERT_EQ(wb()->modified, 0);
    // The overlays of the file, read back into a workbook of its own.
    auto in_file = [&] {
        std::vector<Overlay> found;
        std::vector<std::string> texts;
        const int read = create_workbook();
        if (read_native_file(read, file.c_str()) == 1)
            for (Overlay* o = workbook_by_number(read)->overlays; o; o = o->next) {
                found.push_back(*o);
                texts.push_back(o->kind == OVERLAY_TEXT && o->text.text ? o->text.text : "");
            }
        free_workbook(read);
        return std::make_pair(found, texts);
    };
    auto message_line = [&] { return widget_text(window_->messageText); };

    open_editor();
    set_menus();
    choose(TEXT);
    click(40, 120);
    type_text("unsaved text");
    ASSERT_EQ(count_overlays(book()), 0) << "not in the list while typed";
    ASSERT_EQ(wb()->modified, 0);
    Widget save = window_->toolbar->save_button;
    wait_until_viewable(save);
    pointer_to(save, save->core.width / 2, save->core.height / 2);
    button(1, true);
    button(1, false);
    settle(50);
    EXPECT_EQ(editor()->current, nullptr);
    ASSERT_EQ(count_overlays(book()), 1);
    EXPECT_STREQ(wb()->overlays->text.text, "unsaved text");
    EXPECT_EQ(wb()->overlays->x1, 40);
    EXPECT_EQ(wb()->overlays->y1, 120);
    auto [saved, texts] = in_file();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].kind, OVERLAY_TEXT);
    EXPECT_EQ(texts[0], "unsaved text");
    EXPECT_EQ(wb()->modified, 0) << "the file holds the whole workbook";
    EXPECT_EQ(message_line(), "sheet saved to " + file);

    // A rectangle dragged out, its button still down, saved on Ctrl+s.
    choose(FILLED_RECT);
    focus_pane();
    pointer_to(pane(), 200, 60);
    button(1, true);
    pointer_to(pane(), 260, 90);
    pointer_to(pane(), 300, 110);
    key(XK_s, {XK_Control_L});
    button(1, false);
    settle(20);
    ASSERT_EQ(count_overlays(book()), 2);
    const Overlay* drawn = wb()->overlays->next;
    EXPECT_EQ(drawn->x1, 200);
    EXPECT_EQ(drawn->x2, 300);
    EXPECT_EQ(drawn->y2, 110);
    std::tie(saved, texts) = in_file();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].kind, OVERLAY_RECTANGLE);
    // In the file's units: the width and height the window shows.
    EXPECT_GT(saved[1].x2, saved[1].x1);
    EXPECT_GT(saved[1].y2, saved[1].y1);
    EXPECT_EQ(wb()->modified, 0);

    // A text being typed is a change New asks about.
    choose(TEXT);
    click(60, 200);
    type_text("new");
    XmPushButtonCallbackStruct data = {};
    data.reason = XmCR_ACTIVATE;
    XtCallCallbacks(window_->file_menu->newB, XmNactivateCallback, &data);
    settle(20);
    ASSERT_NE(window_->saveOrNot, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->saveOrNot));
    EXPECT_EQ(window_->pending_file_action, PENDING_NEW);
    EXPECT_EQ(count_overlays(book()), 3);
    EXPECT_EQ(wb()->modified, 1);
    XtUnmanageChild(window_->saveOrNot);
}

// ---------------------------------------------------------------------------
// Inserted and deleted rows and columns

TEST_F(Overlays, AnchoredShapesFollowInsertedRowsOnTheScreenInUndoAndInTheFile) {
    // A rectangle over B2..C4 (anchored at both corners, as a file gives it).
    Overlay* r = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    r->flags = OVERLAY_ANCHOR_FLAGS;
    r->row1 = 2, r->col1 = 1, r->row2 = 4, r->col2 = 2;
    r->shape.pattern = 0;
    repaint();
    const int left = cell_x(1) + 6;
    EXPECT_EQ(pixel(pane(), left, cell_y(2)), color(3));
    ASSERT_EQ(insert_rows_command(book(), 1, 1, 2), 1);
    settle(20);
    EXPECT_EQ(r->row1, 4);
    EXPECT_EQ(r->row2, 6);
    EXPECT_EQ(r->col1, 1);
    // Drawn over the cells' new place, and gone from the old one.
    EXPECT_EQ(pixel(pane(), left, cell_y(4)), color(3));
    EXPECT_EQ(pixel(pane(), left, cell_y(6)), color(3));
    EXPECT_NE(pixel(pane(), left, cell_y(2)), color(3));
    undo_last_step(book(), 0);
    settle(20);
    EXPECT_EQ(r->row1, 2);
    EXPECT_EQ(r->row2, 4);
    EXPECT_EQ(pixel(pane(), left, cell_y(2)), color(3));
    EXPECT_NE(pixel(pane(), left, cell_y(6)), color(3));

    // A column inserted before B and the rows again: the saved file reads
    // back with the anchors where the cells went.
    ASSERT_EQ(insert_columns_command(book(), 1, 0, 1), 1);
    ASSERT_EQ(insert_rows_command(book(), 1, 3, 1), 1);
    EXPECT_EQ(r->col1, 2);
    EXPECT_EQ(r->col2, 3);
    EXPECT_EQ(r->row1, 2);
    EXPECT_EQ(r->row2, 5);
    window_->file_format = FORMAT_NATIVE;
    ASSERT_EQ(save_window_workbook(window_, path("moved.ql4").c_str(), 0), 1);
    reset_window_workbook(window_);
    ASSERT_EQ(open_file_in_window(window_, path("moved.ql4").c_str(), 0), 1);
    ASSERT_EQ(count_overlays(book()), 1);
    const Overlay* back = wb()->overlays;
    EXPECT_EQ(back->col1, 2);
    EXPECT_EQ(back->col2, 3);
    EXPECT_EQ(back->row1, 2);
    EXPECT_EQ(back->row2, 5);
    EXPECT_EQ(back->x1, 0);
    EXPECT_EQ(back->y2, 0);
}

// ---------------------------------------------------------------------------
// Printing

namespace {

// The pixels of one colour on a rendered page: their box (rows from the
// top) and count.
struct PageBox {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1, count = 0;
};
PageBox page_box(const Picture& picture, int rgb, int x0 = 0, int y0 = 0, int x1 = INT_MAX, int y1 = INT_MAX) {
    PageBox box;
    for (int y = std::max(y0, 0); y < std::min(y1, picture.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, picture.width); ++x) {
            const unsigned char* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            if ((p[0] << 16 | p[1] << 8 | p[2]) != rgb) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            ++box.count;
        }
    return box;
}
int page_pixel(const Picture& picture, int x, int y) { return picture.at(x + 0.5, picture.height - 1 - y + 0.5); }

}  // namespace

class PrintedOverlays : public Overlays {
  protected:
    void SetUp() override {
        Overlays::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The colours the pages are searched for must differ.
        std::vector<int> seen;
        for (int index : {1, 2, 3, 4, 5, 6, 7, 8}) {
            const int rgb = palette_rgb24(index);
            ASSERT_EQ(std::count(seen.begin(), seen.end(), rgb), 0) << "colour " << index;
            seen.push_back(rgb);
        }
        // No grid lines on the screen or the page between the shapes.
        set_sheet_switch(book(), 1, SHEET_PRINT_GRID, 0);
        set_sheet_switch(book(), 1, SHEET_DISPLAY_GRID, 0);
    }
    void paint_cell(int row, int column, int colour) {
        set_range_colors(book(), row, row, make_columns_word(column, column), make_sheets_word(1, 1), 0, colour, 0);
    }
    // Prints the range to a file of the folder, which must print cleanly.
    std::string print(const char* range_text) {
        RangeRef r{};
        EXPECT_TRUE(parse_range(book(), range_text, 1, &r));
        PrinterSettings printer = fallback_printer_settings();
        printer.destination = 1;
        printer.output_type = 0;
        const std::string file = path("page.ps");
        snprintf(printer.output_path, sizeof printer.output_path, "%s", file.c_str());
        print_range(PrintRequest{book(), r, printer, "overlays"});
        EXPECT_TRUE(prints_cleanly(file));
        return file;
    }
};

TEST_F(PrintedOverlays, AnchoredShapesPrintOverTheirCellsOnEveryPage) {
    label(1, 0, "a");
    label(80, 5, "f");
    // Cells to find the page's grid by, away from the shapes: A1 and F3, and
    // A60 on the second page down.
    paint_cell(1, 0, 5);
    paint_cell(3, 5, 6);
    paint_cell(60, 0, 5);
    // The file's rectangle over B2..C4 and line from D6 to F8, a text at E10
    // and a rectangle over B60..C62.
    Overlay* r = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    r->flags = OVERLAY_ANCHOR_FLAGS;
    r->row1 = 2, r->col1 = 1, r->row2 = 4, r->col2 = 2;
    r->shape.pattern = 0;
    Overlay* l = add(OVERLAY_LINE, 0, 0, 0, 0);
    l->flags = OVERLAY_ANCHOR_FLAGS;
    l->row1 = 6, l->col1 = 3, l->row2 = 8, l->col2 = 5;
    l->line.color = 4;
    Overlay* t = add(OVERLAY_TEXT, 0, 0, 30, -12);
    t->flags = OVERLAY_ANCHOR_COLUMN1 | OVERLAY_ANCHOR_ROW1;
    t->row1 = 10, t->col1 = 4;
    t->text.color = 7;
    Overlay* far = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    far->flags = OVERLAY_ANCHOR_FLAGS;
    far->row1 = 60, far->col1 = 1, far->row2 = 62, far->col2 = 2;
    far->shape.pattern = 0;
    repaint();
    // The screen draws the rectangle's corners at B2's and C4's top left.
    EXPECT_EQ(pixel(pane(), cell_x(1), cell_y(2) + 5), color(3));
    EXPECT_EQ(pixel(pane(), cell_x(2), cell_y(3) + 5), color(3));

    // Columns A..F fit across one page; rows 1..80 take two pages down.
    const std::string file = print("A1..F80");
    Picture one, two;
    ASSERT_TRUE(render_page(file, 1, &one));
    const PageBox a1 = page_box(one, palette_rgb24(5)), f3 = page_box(one, palette_rgb24(6));
    ASSERT_GT(a1.count, 20);
    ASSERT_GT(f3.count, 20);
    // The grid: column c's left edge and row r's top edge on the page.
    const double w = (f3.left - a1.left) / 5.0, h = (f3.top - a1.top) / 2.0;
    ASSERT_GT(w, 20);
    ASSERT_GT(h, 5);
    auto X = [&](int column) { return a1.left + column * w; };
    auto Y = [&](int row) { return a1.top + (row - 1) * h; };
    // Lines 1 point wide lie across the edges they follow: 2 pixels.
    constexpr double kNear = 2;
    // The rectangle runs from B2's top left to C4's top left.
    const PageBox rect = page_box(one, palette_rgb24(3));
    ASSERT_GT(rect.count, 0) << "the anchored rectangle is on the page";
    EXPECT_NEAR(rect.left, X(1), kNear);
    EXPECT_NEAR(rect.top, Y(2), kNear);
    EXPECT_NEAR(rect.right, X(2), kNear);
    EXPECT_NEAR(rect.bottom, Y(4), kNear);
    // The line from D6's top left to F8's.
    const PageBox line = page_box(one, palette_rgb24(4));
    ASSERT_GT(line.count, 0) << "the anchored line is on the page";
    EXPECT_NEAR(line.left, X(3), kNear);
    EXPECT_NEAR(line.right, X(5), kNear);
    EXPECT_NEAR(line.top, Y(6), kNear);
    EXPECT_NEAR(line.bottom, Y(8), kNear);
    // The text starts at E10's left edge, its baseline on row 10's top edge.
    const PageBox text = page_box(one, palette_rgb24(7));
    ASSERT_GT(text.count, 5) << "the anchored text is on the page";
    EXPECT_NEAR(text.left, X(4), kNear);
    EXPECT_NEAR(text.bottom, Y(10), kNear);
    EXPECT_LT(text.top, Y(10) - 3);
    // Nothing of the far rectangle on the first page.
    EXPECT_EQ(rect.count, page_box(one, palette_rgb24(3), 0, 0, one.width, static_cast<int>(Y(5))).count);

    // The second page down shows the far rectangle over its cells.
    ASSERT_TRUE(render_page(file, 2, &two));
    const PageBox a60 = page_box(two, palette_rgb24(5));
    ASSERT_GT(a60.count, 20) << "A60 prints on the second page";
    const PageBox far_rect = page_box(two, palette_rgb24(3));
    ASSERT_GT(far_rect.count, 0) << "the far rectangle is on the second page";
    EXPECT_NEAR(far_rect.left, a60.left + w, kNear);
    EXPECT_NEAR(far_rect.top, a60.top, kNear);
    EXPECT_NEAR(far_rect.right, a60.left + 2 * w, kNear);
    EXPECT_NEAR(far_rect.bottom, a60.top + 2 * h, kNear);
}

TEST_F(PrintedOverlays, AfterRowsAreInsertedAShapePrintsOverItsMovedCells) {
    label(1, 0, "a");
    label(20, 5, "f");
    Overlay* r = add(OVERLAY_RECTANGLE, 0, 0, 0, 0);
    r->flags = OVERLAY_ANCHOR_FLAGS;
    r->row1 = 2, r->col1 = 1, r->row2 = 4, r->col2 = 2;
    r->shape.pattern = 0;
    ASSERT_EQ(insert_rows_command(book(), 1, 1, 2), 1);
    // The cells that were B2 and C4 are B4 and C6 now; A1 (given a label
    // again, so that row 1 prints) and F3 mark the grid.
    label(1, 0, "a");
    paint_cell(1, 0, 5);
    paint_cell(3, 5, 6);
    const std::string file = print("A1..F22");
    Picture page;
    ASSERT_TRUE(render_page(file, 1, &page));
    const PageBox a1 = page_box(page, palette_rgb24(5)), f3 = page_box(page, palette_rgb24(6));
    ASSERT_GT(a1.count, 20);
    ASSERT_GT(f3.count, 20);
    const double w = (f3.left - a1.left) / 5.0, h = (f3.top - a1.top) / 2.0;
    const PageBox rect = page_box(page, palette_rgb24(3));
    ASSERT_GT(rect.count, 0);
    EXPECT_NEAR(rect.left, a1.left + w, 2);
    EXPECT_NEAR(rect.top, a1.top + 3 * h, 2);
    EXPECT_NEAR(rect.right, a1.left + 2 * w, 2);
    EXPECT_NEAR(rect.bottom, a1.top + 5 * h, 2);
}

TEST_F(PrintedOverlays, AnOvalFilledWithNoPatternPrintsItsBackgroundColourWhereTheScreenShowsIt) {
    label(1, 0, "a");
    label(12, 5, "f");
    // E2..F4 in colour 6; the oval inside them, unanchored, in the screen's
    // pixels: filled with the pattern "None", foreground black, background
    // white, as the editor's filled oval makes it.
    for (int row = 2; row <= 4; ++row)
        for (int column = 4; column <= 5; ++column) paint_cell(row, column, 6);
    const int x1 = cell_x(4) + 4, y1 = cell_y(2) + 4, x2 = cell_x(6) - 4, y2 = cell_y(5) - 4;
    // A line from E7 far out to the right, past the printed columns, and
    // F1, the last printed column's, painted to find its edge.
    paint_cell(1, 5, 5);
    Overlay* line = add(OVERLAY_LINE, cell_x(4), cell_y(7), cell_x(4) + 3000, cell_y(7));
    line->line.color = 4;
    Overlay* o = add(OVERLAY_OVAL, x1, y1, x2, y2);
    o->shape.pattern = 1;
    o->shape.fill = static_cast<uint16_t>(2 | 1 << 6 | 1 << 12);
    o->shape.outline = 0;
    repaint();
    EXPECT_EQ(pixel(pane(), (x1 + x2) / 2, (y1 + y2) / 2), color(1));
    EXPECT_EQ(pixel(pane(), x1 + 1, y1 + 1), color(6));

    const std::string file = print("A1..F12");
    Picture page;
    ASSERT_TRUE(render_page(file, 1, &page));
    // The painted cells on the page, and the oval's box mapped onto them
    // from the screen's.
    const PageBox cells = page_box(page, palette_rgb24(6));
    ASSERT_GT(cells.count, 100);
    const double sx = (cells.right + 1 - cells.left) / static_cast<double>(cell_x(6) - cell_x(4));
    const double sy = (cells.bottom + 1 - cells.top) / static_cast<double>(cell_y(5) - cell_y(2));
    auto px = [&](int x) { return cells.left + (x - cell_x(4)) * sx; };
    auto py = [&](int y) { return cells.top + (y - cell_y(2)) * sy; };
    const int cx = static_cast<int>(std::lround(px((x1 + x2) / 2))), cy = static_cast<int>(std::lround(py((y1 + y2) / 2)));
    EXPECT_EQ(page_pixel(page, cx, cy), palette_rgb24(1)) << "white where the screen shows white";
    EXPECT_EQ(page_box(page, palette_rgb24(2), cells.left, cells.top, cells.right + 1, cells.bottom + 1).count, 0)
        << "nothing of the foreground colour: no black disc";
    // White inside the oval, from edge to edge across its middle, and the
    // cells' colour just outside its box.
    const PageBox white = page_box(page, palette_rgb24(1), cells.left, cy, cells.right + 1, cy + 1);
    EXPECT_NEAR(white.left, px(x1), 2);
    EXPECT_NEAR(white.right, px(x2), 2);
    EXPECT_EQ(page_pixel(page, static_cast<int>(px(x1)) + 1, static_cast<int>(py(y1)) + 1), palette_rgb24(6));
    // The line starts where the screen puts it and is cut where the
    // printed cells end.
    const PageBox f1 = page_box(page, palette_rgb24(5)), drawn = page_box(page, palette_rgb24(4));
    ASSERT_GT(f1.count, 20);
    ASSERT_GT(drawn.count, 20);
    EXPECT_NEAR(drawn.left, px(cell_x(4)), 2);
    EXPECT_NEAR(drawn.top, py(cell_y(7)), 2);
    EXPECT_NEAR(drawn.right, f1.right, 2);
}

// Every fill pattern of a filled rectangle, on the screen and on paper: the
// same share of the fill foreground colour and of the fill background
// colour; pattern 0 fills nothing, pattern 1 ("None") is all background.
TEST_F(PrintedOverlays, EveryFillPatternPrintsAsTheScreenShowsIt) {
    label(1, 0, "a");
    label(60, 5, "f");
    constexpr int kSize = 64, kStep = 72, kAcross = 6, kBatch = 18;
    for (int first = 0; first <= 67; first += kBatch) {
        free_overlays(book());
        std::vector<Overlay*> shapes;
        for (int pattern = first; pattern <= std::min(first + kBatch - 1, 67); ++pattern) {
            const int i = pattern - first;
            const int x = 8 + (i % kAcross) * kStep, y = 8 + (i / kAcross) * kStep;
            Overlay* o = add(OVERLAY_RECTANGLE, x, y, x + kSize, y + kSize);
            o->shape.pattern = static_cast<uint8_t>(pattern);
            o->shape.fill = static_cast<uint16_t>(3 | 5 << 6 | 1 << 12);
            o->shape.outline = 0;
            shapes.push_back(o);
        }
        // A calibration square in colour 4 beside them, for the page's scale.
        Overlay* mark = add(OVERLAY_RECTANGLE, 8, 8 + 3 * kStep, 8 + kSize, 8 + 3 * kStep + kSize);
        mark->shape.pattern = 1;
        mark->shape.fill = static_cast<uint16_t>(4 | 4 << 6 | 1 << 12);
        mark->shape.outline = 0;
        repaint();
        const std::vector<unsigned long> screen = image_of(pane());
        const int width = pane()->core.width;
        ASSERT_GE(width, 8 + kAcross * kStep);
        ASSERT_GE(static_cast<int>(pane()->core.height), 8 + 4 * kStep);
        const std::string file = print("A1..F60");
        Picture page;
        ASSERT_TRUE(render_page(file, 1, &page));
        const PageBox calibration = page_box(page, palette_rgb24(4));
        ASSERT_GT(calibration.count, 100);
        const double sx = (calibration.right + 1 - calibration.left) / static_cast<double>(kSize);
        const double sy = (calibration.bottom + 1 - calibration.top) / static_cast<double>(kSize);
        for (Overlay* o : shapes) {
            SCOPED_TRACE("pattern " + std::to_string(o->shape.pattern));
            // 32 by 32 pixels in the middle of each: two whole tiles of the
            // 16-pixel patterns each way, whatever their phase.
            const int sx0 = (o->x1 + o->x2) / 2 - 16, sy0 = (o->y1 + o->y2) / 2 - 16;
            int screen_fore = 0, screen_back = 0;
            for (int y = sy0; y < sy0 + 32; ++y)
                for (int x = sx0; x < sx0 + 32; ++x) {
                    const unsigned long p = screen[static_cast<size_t>(y) * width + x];
                    screen_fore += p == color(3);
                    screen_back += p == color(5);
                }
            // The same place on the page, through the calibration square.
            const double cx = (o->x1 + o->x2) / 2.0, cy = (o->y1 + o->y2) / 2.0;
            const int px0 = static_cast<int>(std::lround(calibration.left + (cx - 8) * sx)) - 16;
            const int py0 = static_cast<int>(std::lround(calibration.top + (cy - (8 + 3 * kStep)) * sy)) - 16;
            const PageBox fore = page_box(page, palette_rgb24(3), px0, py0, px0 + 32, py0 + 32);
            const PageBox back = page_box(page, palette_rgb24(5), px0, py0, px0 + 32, py0 + 32);
            // The bits of the pattern's stipple, four tiles of it.
            int bits = 0;
            const unsigned char* bytes = fill_pattern_bytes(pattern_stipple_index(o->shape.pattern));
            for (int k = 0; k < FILL_PATTERN_BYTES; ++k) bits += __builtin_popcount(bytes[k]);
            const int fore_expected = o->shape.pattern == 0 ? 0 : 4 * bits;
            const int back_expected = o->shape.pattern == 0 ? 0 : 1024 - 4 * bits;
            EXPECT_EQ(screen_fore, fore_expected);
            EXPECT_EQ(screen_back, back_expected);
            EXPECT_EQ(fore.count, fore_expected);
            EXPECT_EQ(back.count, back_expected);
        }
    }
}

}  // namespace
