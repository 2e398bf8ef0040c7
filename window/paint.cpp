#include "window/paint.h"

#include <X11/IntrinsicP.h>
#include <Xm/Xm.h>

#include "model/cell.h"
#include "model/range_watch.h"
#include "window/headers.h"
#include "window/keyevent.h"
#include "window/mainform.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// Clamps an index into a pane's shown span (first..last entries) and moves
// it off hidden lines: a line cut off by the pane's edge gives way to the
// one before it.
int clamp_into_pane(int index, int first, int last, const LineGeometry* lines, int extent) {
    index = min_of(max_of(index, first), last);
    if (!lines) return index;
    int i = index - first;
    if (i > 0 && lines[i].offset + lines[i].size > extent && lines[i].size < extent) --i;
    while (i > 0 && lines[i].hidden) --i;
    while (i < last - first && lines[i].hidden) ++i;
    return first + i;
}

}  // namespace

// Positions are painted by the cell painter, which is not built yet: the
// block, cell and range repaints have nothing to draw.
void paint_cell_block(SheetView*, SheetPane*, int, int, int, int) {}
void repaint_pane_cell(SheetView*, SheetPane*, int, int) {}
void repaint_pane_range(SheetView*, SheetPane*, int, int, unsigned, unsigned) {}
void draw_cell_cursor(SheetView*, int, int) {}

// Clears the pane's window (unless it is double-buffered, whose back buffer
// the painter covers); the cells are painted once the painter exists.
void repaint_pane(SheetView* view, SheetPane* pane) {
    if (!view || !pane || !pane->in_use || !pane->widget || !XtIsRealized(pane->widget)) return;
    if (pane->buffer_a == pane->buffer_b) XClearArea(XtDisplay(pane->widget), XtWindow(pane->widget), 0, 0, 0, 0, False);
}

void redraw_view(SheetView* view) {
    if (!view) return;
    repaint_pane(view, &view->main_pane);
    redraw_column_buttons(view);
    redraw_row_buttons(view);
    if (!view->titles_locked) return;
    repaint_pane(view, &view->corner_pane);
    redraw_title_column_buttons(view);
    repaint_pane(view, &view->title_columns_pane);
    repaint_pane(view, &view->title_rows_pane);
    redraw_title_row_buttons(view);
}

// Clamps and moves the cursor, makes the view active and redraws the header
// buttons of the old and new cursor. The cursor frame, the cell-address
// field and the edit line are drawn by the painter once it is built.
void set_view_cursor(SheetView* view, int row, int column) {
    if (!view || row > MAX_ROWS || column > MAX_COLUMNS - 1) return;
    const SheetPane& main = view->main_pane;
    row = max_of(clamp_into_pane(row, main.first_row, main.last_row, main.rows, view->data_height), 1);
    column = max_of(clamp_into_pane(column, main.first_column, main.last_column, main.columns, view->data_width), 0);

    WorkbookWindow* window = view->window;
    SheetView* old_view = window->active_view;
    const int old_row = old_view ? old_view->cursor_row : 0;
    const int old_column = old_view ? old_view->cursor_column : 0;
    window->active_view = view;
    view->cursor_row = row;
    view->cursor_column = column;
    const bool view_changed = old_view != view;
    if (old_view && (view_changed || old_row != row)) draw_row_button(old_view, old_row, 0);
    if (old_view && (view_changed || old_column != column)) draw_column_button(old_view, old_column, 0);
    if (view_changed || old_row != row) draw_row_button(view, row, 0);
    if (view_changed || old_column != column) draw_column_button(view, column, 0);
}

// Nothing to paint yet (see above).
void expose_data_pane(Widget, XtPointer, XtPointer) {}
void expose_corner_title_pane(Widget, XtPointer, XtPointer) {}
void expose_col_title_pane(Widget, XtPointer, XtPointer) {}
void expose_row_title_pane(Widget, XtPointer, XtPointer) {}
void title_pane_input(Widget, XtPointer, XtPointer) {}
void data_pane_leave(Widget, XtPointer, XEvent*, Boolean*) {}

// Keys go to the sheet's key handler; a button-1 click moves the cursor to
// the cell. Shift-clicks, double clicks, the popup menu and pasting come
// with the painter, the selection and the clipboard.
void data_pane_input(Widget, XtPointer client_data, XtPointer call_data) {
    auto* view = static_cast<SheetView*>(client_data);
    XEvent* event = sheet_input_event(view, call_data);
    if (!event || event->type != ButtonPress || event->xbutton.button != Button1) return;
    const Workbook* book = workbook_by_number(view->window->workbook);
    int row, column;
    row_at_y(view, &view->main_pane, event->xbutton.y, &row, nullptr);
    column_at_x(view, &view->main_pane, event->xbutton.x, &column, nullptr);
    if (book) {
        row = min_of(row, book->max_row);
        column = min_of(column, book->max_column);
    }
    clear_selection(view->window);
    set_view_cursor(view, row, column);
}

// Drag selection comes with the selection.
void drag_select_cells(Widget, XtPointer, XEvent*, Boolean*) {}

void resize_data_pane(Widget widget, XtPointer client_data, XtPointer) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view || !widget || !XtIsRealized(widget) || (view->window->entry_mode & ENTRY_PANE_LAYOUT)) return;
    const int zoom = view->zoom > 0 ? view->zoom : 100;
    WorkbookWindow* window = view->window;
    view->data_height = widget->core.height * 100 / zoom;
    view->main_pane.height = view->title_columns_pane.height = view->data_height;
    layout_view_rows(view);
    update_vertical_scroll_bars(window);
    view->data_width = widget->core.width * 100 / zoom;
    view->main_pane.width = view->title_rows_pane.width = view->data_width;
    layout_view_columns(view);
    update_horizontal_scroll_bars(window);
    resize_pane_buffers(&view->main_pane);
    if (window->active_view == view) set_view_cursor(view, view->cursor_row, view->cursor_column);
    const SheetPane& main = view->main_pane;
    notify_range_watchers(window->workbook, 0x200, main.first_row, min_of(main.last_row, MAX_ROWS),
                          make_columns_word(main.first_column, min_of(main.last_column, MAX_COLUMNS - 1)),
                          make_sheets_word(view->sheet, view->sheet));
}
