// Overlays in a real main window: the list and its ids, drawing per cell in
// every pane (titles, zoom, shapes far beyond X's 16-bit coordinates), the
// editor driven by XTest pointer and key events on the main pane, sheet
// deletion with undo, and the native file round trip.
#include "tests/window/file_window_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "window/fileopen.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/toolbar.h"
#include "dialogs/menus.h"
#include "window/view.h"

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

}  // namespace
