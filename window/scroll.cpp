#include "window/scroll.h"

#include <X11/IntrinsicP.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include "model/cell.h"
#include "model/cell_size.h"
#include "model/qlg_error.h"
#include "model/range_watch.h"
#include "model/scan.h"
#include "model/settings.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/paint.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

int row_limit(const SheetView* view) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    return book ? min_of(book->max_row, MAX_ROWS) : MAX_ROWS;
}

int column_limit(const SheetView* view) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    return book ? min_of(book->max_column, MAX_COLUMNS - 1) : MAX_COLUMNS - 1;
}

// The range notice of a scroll: the area now shown.
void notify_shown_area(SheetView* view) {
    const SheetPane& main = view->main_pane;
    notify_range_watchers(view->window->workbook, 0x200, main.first_row, min_of(main.last_row, MAX_ROWS),
                          make_columns_word(main.first_column, min_of(main.last_column, MAX_COLUMNS - 1)),
                          make_sheets_word(view->sheet, view->sheet));
}

// After the first row or column changed: the pane, the buttons of that axis
// and the title pane scrolling with it.
void show_scrolled(SheetView* view, bool rows_changed, bool columns_changed) {
    if (!rows_changed && !columns_changed) return;
    show_view_buffer(view);
    if (columns_changed) {
        redraw_column_buttons(view);
        if (view->title_rows_pane.in_use) {
            repaint_pane(view, &view->title_rows_pane);
            redraw_title_row_buttons(view);
        }
    }
    if (rows_changed) {
        redraw_row_buttons(view);
        if (view->title_columns_pane.in_use) {
            redraw_title_column_buttons(view);
            repaint_pane(view, &view->title_columns_pane);
        }
    }
}

// Sets the first row and column, lays out, redraws and updates the bars;
// with move_cursor the cursor goes along by the same amount (clamped into
// the pane), else it stays for the caller to set.
void scroll_first(SheetView* view, int first_row, int first_column, bool move_cursor) {
    SheetPane& main = view->main_pane;
    first_row = min_of(max_of(first_row, view->origin_row), MAX_ROWS);
    first_column = min_of(max_of(first_column, view->origin_column), MAX_COLUMNS - 1);
    const int row_change = first_row - main.first_row, column_change = first_column - main.first_column;
    main.first_row = first_row;
    main.first_column = first_column;
    layout_view_rows(view);
    layout_view_columns(view);
    update_vertical_scroll_bars(view->window);
    update_horizontal_scroll_bars(view->window);
    show_scrolled(view, row_change != 0, column_change != 0);
    if (move_cursor) set_view_cursor(view, view->cursor_row + row_change, view->cursor_column + column_change);
    if (row_change || column_change) notify_shown_area(view);
}

// The index one step from index past a hidden block, in the direction.
int step_over_hidden(const SheetView* view, bool columns, int index, int direction) {
    int edge = index;
    const int workbook = view->window->workbook;
    bool hidden = columns ? hidden_column_edge(workbook, view->sheet, index, &edge, direction < 0)
                          : hidden_row_edge(workbook, view->sheet, index, &edge, direction < 0);
    return hidden ? edge : index;
}

void set_scroll_bar(Widget bar, int minimum, int maximum, int shown, int first) {
    if (!bar) return;
    if (maximum <= minimum) maximum = minimum + 1;
    int slider = shown < 1 ? 1 : min_of(shown, maximum - minimum);
    int value = first < minimum ? minimum : min_of(first, maximum - slider);
    XtVaSetValues(bar, XmNsliderSize, slider, XmNvalue, value, XmNminimum, minimum, XmNmaximum, maximum, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Going to a cell

void goto_cell(SheetView* view, int row, int column) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    row = row < view->origin_row ? view->origin_row : min_of(min_of(row, MAX_ROWS), row_limit(view));
    column = column < view->origin_column ? view->origin_column
                                          : min_of(min_of(column, MAX_COLUMNS - 1), column_limit(view));
    if (hidden_column_edge(window->workbook, view->sheet, column, nullptr, 0)) {
        report_error(window->workbook, 50, REPORT_DIALOG, message_text(GOTO_MSG), 0, message_text(COLUMN_HIDDEN_MSG));
        return;
    }
    const int old_first_row = main.first_row, old_first_column = main.first_column;
    if (row < main.first_row) main.first_row = row;
    else if (row > main.last_row) main.first_row += row - main.last_row;
    layout_view_rows(view);
    while (main.first_row < row && main.first_row < MAX_ROWS - 1 &&
           row_y_offset(view, &main, row) + row_pixel_height(view, &main, row) > view->data_height) {
        ++main.first_row;
        layout_view_rows(view);
    }
    if (column < main.first_column) main.first_column = column;
    else if (column > main.last_column) main.first_column += column - main.last_column;
    layout_view_columns(view);
    while (main.first_column < column && main.first_column < MAX_COLUMNS - 1 &&
           column_x_offset(view, &main, column) + column_pixel_width(view, &main, column) > view->data_width) {
        ++main.first_column;
        layout_view_columns(view);
    }
    if (window->entry_mode & ENTRY_EXTENDING) extend_selection(window, view->sheet, row, column);
    else clear_selection(window);
    const bool rows_changed = main.first_row != old_first_row, columns_changed = main.first_column != old_first_column;
    show_scrolled(view, rows_changed, columns_changed);
    if (rows_changed || columns_changed) notify_shown_area(view);
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    set_view_cursor(view, row, column);
}

void go_home(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    if (window->entry_mode & ENTRY_EXTENDING) extend_selection(window, view->sheet, view->origin_row, view->origin_column);
    else clear_selection(window);
    const bool rows_changed = main.first_row != view->origin_row;
    const bool columns_changed = main.first_column != view->origin_column;
    main.first_row = view->origin_row;
    main.first_column = view->origin_column;
    layout_view_rows(view);
    layout_view_columns(view);
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    show_scrolled(view, rows_changed, columns_changed);
    if (rows_changed || columns_changed) notify_shown_area(view);
    set_view_cursor(view, view->origin_row, view->origin_column);
}

void scroll_view_to(SheetView* view, int row, int column) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    if (window->entry_mode & ENTRY_EXTENDING) extend_selection(window, view->sheet, row, column);
    else clear_selection(window);
    SheetPane& main = view->main_pane;
    const int first_row = row < view->origin_row ? view->origin_row : min_of(row, MAX_ROWS);
    const int first_column = column < view->origin_column ? view->origin_column : min_of(column, MAX_COLUMNS - 1);
    const bool rows_changed = first_row != main.first_row, columns_changed = first_column != main.first_column;
    main.first_row = first_row;
    main.first_column = first_column;
    layout_view_columns(view);
    layout_view_rows(view);
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    show_scrolled(view, rows_changed, columns_changed);
    set_view_cursor(view, first_row, first_column);
}

// ---------------------------------------------------------------------------
// One step. These move the first row or column and repaint the pane; copying
// the pixels that stay visible and painting only the new strip come with the
// cell painter, when there are pixels worth keeping.

void scroll_down_one_step(SheetView* view) {
    if (!view) return;
    const int next = step_over_hidden(view, false, view->main_pane.first_row + 1, 1);
    if (next <= MAX_ROWS) scroll_first(view, next, view->main_pane.first_column, false);
}

void scroll_up_one_row(SheetView* view) {
    if (!view) return;
    const int previous = step_over_hidden(view, false, view->main_pane.first_row - 1, -1);
    if (previous >= view->origin_row) scroll_first(view, previous, view->main_pane.first_column, false);
    else update_vertical_scroll_bars(view->window);
}

void scroll_left_one_column(SheetView* view) {
    if (!view) return;
    const int previous = step_over_hidden(view, true, view->main_pane.first_column - 1, -1);
    if (previous >= view->origin_column) scroll_first(view, view->main_pane.first_row, previous, false);
    else update_horizontal_scroll_bars(view->window);
}

void scroll_right_one_step(SheetView* view) {
    if (!view) return;
    const int next = step_over_hidden(view, true, view->main_pane.first_column + 1, 1);
    if (next <= MAX_COLUMNS - 1) scroll_first(view, view->main_pane.first_row, next, false);
}

void show_view_buffer(SheetView* view) {
    if (!view) return;
    SheetPane& main = view->main_pane;
    const bool paging = settings_record()->multibufferedPagingEnabled;
    const bool buffered = main.buffer_a != main.buffer_b;
    if (paging && buffered) main.drawable = main.back_buffer;
    repaint_pane(view, &main);
    if (!paging || !buffered || !main.widget || !XtIsRealized(main.widget)) return;
    // The hidden buffer is shown at once, then becomes the front one.
    Display* display = XtDisplay(main.widget);
    GC gc = XCreateGC(display, XtWindow(main.widget), 0, nullptr);
    XCopyArea(display, main.back_buffer, XtWindow(main.widget), gc, 0, 0, main.widget->core.width,
              main.widget->core.height, 0, 0);
    XFreeGC(display, gc);
    main.back_buffer = main.back_buffer == main.buffer_a ? main.buffer_b : main.buffer_a;
    main.drawable = XtWindow(main.widget);
}

// ---------------------------------------------------------------------------
// Scroll bars

void update_vertical_scroll_bar(SheetView* view) {
    if (!view || !view->vertical_scroll_bar) return;
    RangeRef used;
    int last_used = sheet_used_range(view->window->workbook, view->sheet, &used) ? used.row2 : 0;
    const SheetPane& main = view->main_pane;
    int maximum = max_of(max_of(last_used + 1, main.last_row), 2);
    int minimum = view->title_rows_pane.in_use ? view->title_rows_pane.last_row + 1 : 1;
    int shown = min_of(main.last_row - main.first_row, maximum - 1);
    set_scroll_bar(view->vertical_scroll_bar, minimum, maximum, shown, main.first_row);
}

void update_horizontal_scroll_bar(SheetView* view) {
    if (!view || !view->horizontal_scroll_bar) return;
    RangeRef used;
    int last_used = sheet_used_range(view->window->workbook, view->sheet, &used) ? used.col2 : 0;
    const SheetPane& main = view->main_pane;
    int maximum = max_of(last_used + 1, main.last_column);
    int minimum = view->title_columns_pane.in_use ? view->title_columns_pane.last_column + 1 : 0;
    int shown = min_of(main.last_column - main.first_column, maximum);
    set_scroll_bar(view->horizontal_scroll_bar, minimum, maximum, shown, main.first_column);
}

void update_vertical_scroll_bars(WorkbookWindow* window) {
    if (window)
        for (SheetView* view : window->views) update_vertical_scroll_bar(view);
}

void update_horizontal_scroll_bars(WorkbookWindow* window) {
    if (window)
        for (SheetView* view : window->views) update_horizontal_scroll_bar(view);
}

// The callbacks move the pane by the reason; the pages, jumps and the
// run-end moves of the cursor come with cursor motion.
namespace {

void scroll_callback(SheetView* view, XtPointer call_data, bool rows) {
    auto* reason = static_cast<XmScrollBarCallbackStruct*>(call_data);
    if (!view || !reason) return;
    SheetPane& main = view->main_pane;
    const int first = rows ? main.first_row : main.first_column;
    const int shown = rows ? main.last_row - main.first_row : main.last_column - main.first_column;
    int target = first;
    switch (reason->reason) {
    case XmCR_INCREMENT:
        clear_selection(view->window);
        if (rows) {
            scroll_down_one_step(view);
            set_view_cursor(view, view->cursor_row + 1, view->cursor_column);
        } else {
            scroll_right_one_step(view);
            set_view_cursor(view, view->cursor_row, view->cursor_column + 1);
        }
        return;
    case XmCR_DECREMENT:
        clear_selection(view->window);
        if (rows) {
            scroll_up_one_row(view);
            set_view_cursor(view, view->cursor_row - 1, view->cursor_column);
        } else {
            scroll_left_one_column(view);
            set_view_cursor(view, view->cursor_row, view->cursor_column - 1);
        }
        return;
    case XmCR_PAGE_INCREMENT: target = first + max_of(shown, 1); break;
    case XmCR_PAGE_DECREMENT: target = first - max_of(shown, 1); break;
    case XmCR_TO_TOP: target = rows ? view->origin_row : view->origin_column; break;
    case XmCR_TO_BOTTOM:
    case XmCR_DRAG:
    case XmCR_VALUE_CHANGED: target = reason->value; break;
    default: return;
    }
    if (target == first) return;
    if (rows) scroll_first(view, target, main.first_column, true);
    else scroll_first(view, main.first_row, target, true);
}

}  // namespace

void vertical_scroll_callbacks(Widget, XtPointer view, XtPointer call_data) {
    scroll_callback(static_cast<SheetView*>(view), call_data, true);
}

void horizontal_scroll_callbacks(Widget, XtPointer view, XtPointer call_data) {
    scroll_callback(static_cast<SheetView*>(view), call_data, false);
}
