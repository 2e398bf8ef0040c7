// A main window on the test X server with its graph windows: menus picked
// with the pointer, dialog buttons clicked, bar pixels counted in a graph
// window or a chart cell.
#pragma once
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_menu.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_window.h"
#include "model/cell.h"
#include "window/repaint.h"

class GraphWindows : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(window_->graph_menu, nullptr);
        if (DefaultDepth(display_, DefaultScreen(display_)) < 24) GTEST_SKIP() << "needs a true-colour screen";
    }
    void TearDown() override {
        // A window left up by a failed check must not cover the next test's.
        if (window_) close_all_graph_windows(window_);
        SheetTest::TearDown();
    }

    // Labels 1..4 in column A, values in column B: the bars of one data set.
    void fill_bar_data() {
        const double values[4] = {20, 50, 100, 30};
        for (int row = 1; row <= 4; ++row) {
            number(row, 0, row);
            number(row, 1, values[row - 1]);
        }
        redraw();
    }
    RangeRef data_range() const {
        RangeRef range{};
        range.row1 = 1;
        range.row2 = 4;
        range.col1 = 0;
        range.col2 = 1;
        range.sheet1 = 1;
        range.sheet2 = 1;
        return range;
    }
    // A workbook graph: bars of the data.
    int saved_bar_graph() {
        const int g = new_graph(book());
        build_quick_graph(book(), g, data_range(), 4);
        return g;
    }

    int open_editors() const {
        int count = 0;
        for (GraphWindow* editor : window_->graph_editors) count += editor && editor->graph_number != 0;
        return count;
    }
    // The one editor in use, or null.
    GraphWindow* single_editor() const {
        GraphWindow* found = nullptr;
        for (GraphWindow* editor : window_->graph_editors)
            if (editor && editor->graph_number) {
                if (found) return nullptr;
                found = editor;
            }
        return found;
    }
    std::vector<int> free_scratch_slots() const {
        std::vector<int> free;
        for (int n = -1; n >= -SESSION_GRAPHS; --n)
            if (!graph_by_number(book(), n)) free.push_back(n);
        return free;
    }
    Widget new_button(int kind) const {
        for (int i = 0; i < NEW_GRAPH_KINDS; ++i)
            if (new_graph_button_kinds[i] == kind) return window_->graph_menu->new_buttons[i];
        return nullptr;
    }

    bool viewable(Widget shell) {
        settle();
        XWindowAttributes attributes;
        return XtIsRealized(shell) && XGetWindowAttributes(display_, XtWindow(shell), &attributes) &&
               attributes.map_state == IsViewable;
    }

    // ---- pointer ----
    // Moves the pointer to the middle of a widget or gadget (a gadget is
    // found in its parent's window).
    void point_at(Widget widget) {
        Widget holder = widget;
        int x = 0, y = 0;
        while (holder && !XtIsWidget(holder)) {
            x += holder->core.x;
            y += holder->core.y;
            holder = XtParent(holder);
        }
        for (int i = 0; i < 200 && !viewable_window(holder); ++i) settle(5);
        raise_shell_of(holder);
        pointer_to(holder, x + widget->core.width / 2, y + widget->core.height / 2);
    }
    // A press and release of button 1 in the middle of a widget or gadget.
    void click(Widget widget) {
        point_at(widget);
        button(1, true);
        button(1, false);
        settle(30);
    }
    // Keyboard focus on the widget, in its shell.
    void focus_on(Widget widget) {
        Widget shell = widget;
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        XSetInputFocus(display_, XtWindow(shell), RevertToParent, CurrentTime);
        settle(20);
        XmProcessTraversal(widget, XmTRAVERSE_CURRENT);
        settle(20);
    }
    // The windows share the screen without a window manager: the one
    // looked at or clicked comes to the top first.
    void raise_shell_of(Widget widget) {
        while (widget && !XtIsShell(widget)) widget = XtParent(widget);
        if (widget && XtIsRealized(widget)) XRaiseWindow(display_, XtWindow(widget));
        settle(20);
    }
    bool viewable_window(Widget widget) {
        XWindowAttributes attributes;
        return XtIsRealized(widget) && XGetWindowAttributes(display_, XtWindow(widget), &attributes) &&
               attributes.map_state == IsViewable;
    }
    // Clicks through a menu path: a menu bar cascade, cascades inside
    // pulldowns, the entry.
    void pick(const std::vector<Widget>& path) {
        for (Widget widget : path) click(widget);
        settle(30);
    }
    // An entry of a graph editor's File, Edit or Options menu.
    void click_menu(GraphWindow* gw, Widget entry) {
        Widget pane = XtParent(entry);
        Widget cascade = pane == gw->file_menu->pane   ? gw->file_menu->cascade
                         : pane == gw->edit_menu->pane ? gw->edit_menu->cascade
                                                       : gw->options_menu->cascade;
        XRaiseWindow(display_, XtWindow(gw->shell));
        settle(20);
        pick({cascade, entry});
    }
    void double_click_cell(int row, int column) {
        pointer_to(view_->main_pane.widget, cell_x(column) + 3, cell_y(row) + 3);
        click_button(1, 0, 2);
        settle(100);
    }
    // Replaces a text field's text by the typed text (focus set on it).
    void type_into(Widget field, const std::string& text) {
        XmTextFieldSetString(field, const_cast<char*>(""));
        click(field);
        focus_on(field);
        type_text(text);
    }

    // ---- dialogs ----
    Widget select_dialog() const {
        auto* holder = static_cast<Widget*>(window_->dialogs[DIALOG_GRAPH_SELECT]);
        return holder ? *holder : nullptr;
    }
    std::vector<std::string> list_items() {
        std::vector<std::string> items;
        XmStringTable table = nullptr;
        int count = 0;
        XtVaGetValues(XmSelectionBoxGetChild(select_dialog(), XmDIALOG_LIST), XmNitems, &table, XmNitemCount, &count,
                      nullptr);
        for (int i = 0; i < count; ++i) {
            char* text = nullptr;
            if (XmStringGetLtoR(table[i], const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
                items.emplace_back(text);
                XtFree(text);
            }
        }
        return items;
    }
    // Clicks the list's item at the position (1-based).
    void choose_item(int position) {
        Widget list = XmSelectionBoxGetChild(select_dialog(), XmDIALOG_LIST);
        settle(30);
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        XmListPosToBounds(list, position, &x, &y, &width, &height);
        pointer_to(list, x + 5, y + height / 2);
        button(1, true);
        button(1, false);
        settle(30);
    }
    Widget name_prompt(GraphWindow* gw) const { return *static_cast<Widget*>(gw->graph_name_prompt); }
    std::string message_line() {
        char* text = XmTextGetString(window_->messageText);
        std::string line = text ? text : "";
        XtFree(text);
        return line;
    }

    // ---- pixels ----
    // Pixels of the bar colour of data set 1 in an image.
    int count_bar_pixels(const std::vector<unsigned long>& image, int graph) {
        const unsigned long bar = palette(get_dataset_fill_color(book(), graph, 0));
        int count = 0;
        for (unsigned long pixel : image) count += pixel == bar;
        return count;
    }
    int bar_pixels(GraphWindow* gw) {
        raise_shell_of(gw->shell);
        settle(20);
        return count_bar_pixels(image_of(gw->drawingArea), gw->graph_number);
    }
    int bar_pixels_in_cell(int row, int column) {
        const CellRecord* cell = find_cell(book(), 1, row, column);
        if (!cell) return -1;
        raise_shell_of(window_->shell);
        int width = 0, height = 0;
        graph_pixel_size(book(), cell->value.graph, &width, &height);
        // What the pane shows of it.
        Widget pane = view_->main_pane.widget;
        width = std::min(width, static_cast<int>(pane->core.width) - cell_x(column));
        height = std::min(height, static_cast<int>(pane->core.height) - cell_y(row));
        if (width <= 0 || height <= 0) return -1;
        XImage* image = XGetImage(display_, XtWindow(view_->main_pane.widget), cell_x(column), cell_y(row),
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return -1;
        std::vector<unsigned long> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return count_bar_pixels(pixels, cell->value.graph);
    }
};
