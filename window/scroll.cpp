#include "window/scroll.h"

#include <X11/IntrinsicP.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include "model/cell.h"
#include "model/cell_size.h"
#include "model/scan.h"
#include "model/settings.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/paint.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

bool realized(Widget widget) { return widget && XtIsRealized(widget); }

// What differs between scrolling rows and scrolling columns.
struct Axis {
    bool columns;
    int32_t SheetPane::*first;
    int32_t SheetPane::*last;
    LineGeometry* SheetPane::*lines;
    int32_t SheetView::*extent;        // data_height or data_width
    SheetPane SheetView::*title_pane;  // the title pane scrolling along
    Widget SheetView::*strip;          // the header strip scrolling along
    int lowest;
    int highest;
    int32_t SheetView::*origin;
};

const Axis kRows = {false, &SheetPane::first_row, &SheetPane::last_row, &SheetPane::rows, &SheetView::data_height,
                    &SheetView::title_columns_pane, &SheetView::row_buttons, 1, MAX_ROWS, &SheetView::origin_row};
const Axis kColumns = {true, &SheetPane::first_column, &SheetPane::last_column, &SheetPane::columns,
                       &SheetView::data_width, &SheetView::title_rows_pane, &SheetView::column_buttons, 0,
                       MAX_COLUMNS - 1, &SheetView::origin_column};

void layout(SheetView* view, const Axis& axis) {
    if (axis.columns) layout_view_columns(view);
    else layout_view_rows(view);
}

void update_bars(SheetView* view, const Axis& axis) {
    if (axis.columns) update_horizontal_scroll_bars(view->window);
    else update_vertical_scroll_bars(view->window);
}

// The offset and size of the line at slot i of the main pane's layout.
int line_end(const SheetView* view, const Axis& axis, int i) {
    const LineGeometry& line = (view->main_pane.*axis.lines)[i];
    return line.offset + line.size;
}

// The index one step from index past a hidden block, in the direction.
int step_over_hidden(const SheetView* view, const Axis& axis, int index, int direction) {
    int edge = index;
    const int workbook = view->window->workbook;
    bool hidden = axis.columns ? hidden_column_edge(workbook, view->sheet, index, &edge, direction < 0)
                               : hidden_row_edge(workbook, view->sheet, index, &edge, direction < 0);
    return hidden ? edge : index;
}

// Paints the lines first..last of the axis across a pane.
void paint_lines(SheetView* view, SheetPane* pane, const Axis& axis, int first, int last) {
    if (!pane->in_use) return;
    if (axis.columns) paint_cell_block(view, pane, pane->first_row, first, pane->last_row, last);
    else paint_cell_block(view, pane, first, pane->first_column, last, pane->last_column);
}

void draw_buttons(SheetView* view, const Axis& axis, int first, int last) {
    if (axis.columns) draw_column_buttons(view, first, last);
    else draw_row_buttons(view, first, last);
}

void erase_cursor_frame(SheetView* view) {
    paint_cell(view, &view->main_pane, view->cursor_row, view->cursor_column,
               position_selected(view->window, view, view->cursor_row, view->cursor_column));
}

// Copies a band of a drawable along the axis: from `from` to `to` (pixels
// along the axis), `length` long, `across` wide. Returns the destination.
Drawable copy_band(Display* display, Drawable source, Drawable target, GC gc, const Axis& axis, int from, int to,
                   int length, int across) {
    if (!source || !target || length <= 0 || across <= 0) return 0;
    if (axis.columns)
        XCopyArea(display, source, target, gc, from, 0, static_cast<unsigned>(length), static_cast<unsigned>(across),
                  to, 0);
    else
        XCopyArea(display, source, target, gc, 0, from, static_cast<unsigned>(across), static_cast<unsigned>(length), 0,
                  to);
    return target;
}

// Whether the scroll goes through the main pane's hidden buffer.
bool scrolls_buffered(const SheetView* view) {
    const SheetPane& main = view->main_pane;
    return settings_record()->multibufferedScrollingEnabled && main.buffer_a && main.buffer_a != main.buffer_b;
}

// Shows the hidden buffer of the main pane in one copy and swaps the buffers.
void display_back_buffer(SheetPane* pane) {
    Display* display = XtDisplay(pane->widget);
    XGCValues values = {};
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, XtWindow(pane->widget), GCGraphicsExposures, &values);
    XCopyArea(display, pane->back_buffer, XtWindow(pane->widget), gc, 0, 0, pane->widget->core.width,
              pane->widget->core.height, 0, 0);
    XFreeGC(display, gc);
    pane->back_buffer = pane->back_buffer == pane->buffer_a ? pane->buffer_b : pane->buffer_a;
    pane->drawable = XtWindow(pane->widget);
}

// The pixels along the axis of one main-pane pixel at the view's zoom: a
// copy keeps the picture equal to a repaint only when the shift in zoomed
// pixels is whole for every line.
bool shift_is_whole(const SheetView* view, int shift) { return shift * view->zoom % 100 == 0; }

// The pixel copies of a one-step scroll by `shift` unzoomed pixels: towards
// the origin (forward) or away from it. Returns through the three pointers
// the drawables copied to.
void copy_panes(SheetView* view, const Axis& axis, int shift, bool forward, Drawable* main_to, Drawable* strip_to,
                Drawable* title_to) {
    SheetPane& main = view->main_pane;
    Display* display = XtDisplay(main.widget);
    GC gc = view->window->data_gcs.plain_gc;
    const int zoom = view->zoom;
    const int extent = view->*axis.extent;
    const int zshift = shift * zoom / 100;
    const int zlength = forward ? (extent - shift) * zoom / 100 : extent * zoom / 100;
    const int from = forward ? zshift : 0, to = forward ? 0 : zshift;
    Window main_window = XtWindow(main.widget);
    const int main_across = (axis.columns ? view->data_height : view->data_width) * zoom / 100;
    if (scrolls_buffered(view)) {
        main.drawable = main.back_buffer;
        *main_to = copy_band(display, main_window, main.back_buffer, gc, axis, from, to, zlength, main_across);
    } else {
        *main_to = copy_band(display, main_window, main_window, gc, axis, from, to, zlength, main_across);
    }
    SheetPane& title = view->*axis.title_pane;
    *title_to = 0;
    if (title.in_use && realized(title.widget)) {
        const int across = (axis.columns ? view->title_rows_height : view->title_columns_width) * zoom / 100;
        *title_to = copy_band(display, XtWindow(title.widget), XtWindow(title.widget), gc, axis, from, to, zlength,
                              across);
    }
    Widget strip = view->*axis.strip;
    *strip_to = 0;
    if (realized(strip) && XtIsManaged(strip)) {
        const int across = axis.columns ? view->column_header_height : view->row_header_width;
        *strip_to = copy_band(display, XtWindow(strip), XtWindow(strip), gc, axis, from, to, zlength, across);
    }
}

// The end of a one-step scroll: the exposures of the copies, the overlays,
// the hidden buffer shown, the range notice.
void finish_step(SheetView* view, Drawable main_to, Drawable strip_to, Drawable title_to, const Axis& axis) {
    wait_for_scroll_exposures(view, main_to, strip_to, title_to);
    draw_overlays_in_pane(view, &view->main_pane);
    draw_overlays_in_pane(view, &(view->*axis.title_pane));
    SheetPane& main = view->main_pane;
    if (scrolls_buffered(view) && main.drawable != XtWindow(main.widget)) display_back_buffer(&main);
    notify_visible_range(view);
}

// Scrolling forward (down or right) by one step.
void step_forward(SheetView* view, const Axis& axis) {
    SheetPane& main = view->main_pane;
    if (!(main.*axis.lines)) return;
    erase_cursor_frame(view);
    const int extent = view->*axis.extent;
    const int first = main.*axis.first, last = main.*axis.last;
    const int last_slot = last - first;
    const int last_size = (main.*axis.lines)[last_slot].size;
    // A line too large for the pane becomes the first one and the pane is
    // drawn again.
    int jump = 0;
    if (line_end(view, axis, last_slot) > extent) {
        if (last_size > extent) jump = last == first ? last + 1 : last;
    } else {
        const int next = last + 1;
        const int next_size = axis.columns ? column_pixel_width(view, &main, next) : row_pixel_height(view, &main, next);
        if (next <= axis.highest && next_size > extent) jump = next;
    }
    if (jump) {
        if (jump > axis.highest) return;
        main.*axis.first = jump;
        layout(view, axis);
        update_bars(view, axis);
        redraw_view(view);
        notify_visible_range(view);
        return;
    }

    // How many leading lines go: enough that the cut-off last line fits.
    const int overhang = line_end(view, axis, last_slot) - extent;
    int shift = 0, gone = 0;
    while (shift <= overhang && gone <= last_slot) shift += (main.*axis.lines)[gone++].size;
    if (first + gone > axis.highest) return;
    if (!main.widget || !realized(main.widget) || !shift_is_whole(view, shift)) {
        main.*axis.first = first + gone;
        layout(view, axis);
        update_bars(view, axis);
        redraw_view(view);
        notify_visible_range(view);
        return;
    }
    erase_overlays_in_pane(view, &main);
    erase_overlays_in_pane(view, &(view->*axis.title_pane));
    Drawable main_to = 0, strip_to = 0, title_to = 0;
    if (gone > 0) copy_panes(view, axis, shift, true, &main_to, &strip_to, &title_to);
    main.*axis.first = first + gone;
    layout(view, axis);
    update_bars(view, axis);

    // The lines reaching into the strip the copy left are painted.
    const int new_first = main.*axis.first;
    int slot = last_slot;
    const int new_last_slot = main.*axis.last - new_first;
    if (slot > new_last_slot) slot = new_last_slot;
    while (slot > 0 && line_end(view, axis, slot) > extent - shift) --slot;
    const int from = new_first + slot, to = main.*axis.last;
    draw_buttons(view, axis, from, to);
    paint_lines(view, &main, axis, from, to);
    paint_lines(view, &(view->*axis.title_pane), axis, from, to);
    finish_step(view, main_to, strip_to, title_to, axis);
}

// Scrolling backward (up or left) by one line.
void step_backward(SheetView* view, const Axis& axis) {
    SheetPane& main = view->main_pane;
    const int first = main.*axis.first;
    const int previous = step_over_hidden(view, axis, first - 1, -1);
    if (previous < view->*axis.origin || previous < axis.lowest) {
        update_bars(view, axis);
        return;
    }
    erase_cursor_frame(view);
    erase_overlays_in_pane(view, &main);
    erase_overlays_in_pane(view, &(view->*axis.title_pane));
    main.*axis.first = previous;
    layout(view, axis);
    update_bars(view, axis);
    const int shift = main.*axis.lines ? (main.*axis.lines)[1].offset : 0;
    if (!realized(main.widget) || !shift_is_whole(view, shift)) {
        redraw_view(view);
        notify_visible_range(view);
        return;
    }
    Drawable main_to = 0, strip_to = 0, title_to = 0;
    copy_panes(view, axis, shift, false, &main_to, &strip_to, &title_to);
    draw_buttons(view, axis, previous, first - 1);
    paint_lines(view, &main, axis, previous, first - 1);
    paint_lines(view, &(view->*axis.title_pane), axis, previous, first - 1);
    finish_step(view, main_to, strip_to, title_to, axis);
}

struct ExposureWait {
    Drawable drawables[3];
};

Bool is_scroll_exposure(Display*, XEvent* event, XPointer argument) {
    const auto* wait = reinterpret_cast<const ExposureWait*>(argument);
    Drawable drawable;
    if (event->type == GraphicsExpose) drawable = event->xgraphicsexpose.drawable;
    else if (event->type == NoExpose) drawable = event->xnoexpose.drawable;
    else return False;
    for (Drawable d : wait->drawables)
        if (d && d == drawable) return True;
    return False;
}

}  // namespace

// ---------------------------------------------------------------------------
// One step

void scroll_down_one_step(SheetView* view) {
    if (view) step_forward(view, kRows);
}
void scroll_right_one_step(SheetView* view) {
    if (view) step_forward(view, kColumns);
}
void scroll_up_one_row(SheetView* view) {
    if (view) step_backward(view, kRows);
}
void scroll_left_one_column(SheetView* view) {
    if (view) step_backward(view, kColumns);
}

void wait_for_scroll_exposures(SheetView* view, Drawable main_pane, Drawable header_strip, Drawable title_pane) {
    if (!view || !realized(view->main_pane.widget)) return;
    Display* display = XtDisplay(view->main_pane.widget);
    ExposureWait wait = {{main_pane, header_strip, title_pane}};
    if (!main_pane && !header_strip && !title_pane) return;
    // After the round trip the server has answered every copy.
    XSync(display, False);
    XEvent event;
    while (XCheckIfEvent(display, &event, is_scroll_exposure, reinterpret_cast<XPointer>(&wait)))
        if (event.type == GraphicsExpose) repaint_exposed_area(view, &event);
}

void repaint_exposed_area(SheetView* view, XEvent* event) {
    if (!view || !event || event->type != GraphicsExpose) return;
    const XGraphicsExposeEvent& e = event->xgraphicsexpose;
    auto window_of = [](Widget widget) -> Drawable { return realized(widget) ? XtWindow(widget) : 0; };
    SheetPane* pane = nullptr;
    SheetPane& main = view->main_pane;
    if (e.drawable == window_of(main.widget) || e.drawable == main.drawable) pane = &main;
    else if (e.drawable == window_of(view->title_columns_pane.widget)) pane = &view->title_columns_pane;
    else if (e.drawable == window_of(view->title_rows_pane.widget)) pane = &view->title_rows_pane;
    int first_column = 0, last_column = 0, first_row = 0, last_row = 0;
    if (pane) {
        column_at_x(view, pane, e.x, &first_column, nullptr);
        column_at_x(view, pane, e.x + e.width - 1, &last_column, nullptr);
        row_at_y(view, pane, e.y, &first_row, nullptr);
        row_at_y(view, pane, e.y + e.height - 1, &last_row, nullptr);
        paint_cell_block(view, pane, first_row, first_column, last_row, last_column);
    } else if (e.drawable == window_of(view->column_buttons)) {
        column_at_x(view, &main, e.x, &first_column, nullptr);
        column_at_x(view, &main, e.x + e.width - 1, &last_column, nullptr);
        for (int column = max_of(first_column, main.first_column); column <= last_column; ++column)
            draw_column_button(view, column, 0);
    } else if (e.drawable == window_of(view->row_buttons)) {
        row_at_y(view, &main, e.y, &first_row, nullptr);
        row_at_y(view, &main, e.y + e.height - 1, &last_row, nullptr);
        for (int row = max_of(first_row, main.first_row); row <= last_row; ++row) draw_row_button(view, row, 0);
    }
}

void drop_pending_motion_events(Display* display) {
    if (!display) return;
    XEvent discarded;
    while (XCheckMaskEvent(display, ButtonMotionMask | PointerMotionMask, &discarded)) {
    }
}

void show_view_buffer(SheetView* view) {
    if (!view) return;
    SheetPane& main = view->main_pane;
    const bool paging = settings_record()->multibufferedPagingEnabled;
    const bool buffered = main.buffer_a && main.buffer_a != main.buffer_b;
    if (paging && buffered) main.drawable = main.back_buffer;
    repaint_pane(view, &main);
    if (paging && buffered && realized(main.widget)) display_back_buffer(&main);
}

// ---------------------------------------------------------------------------
// Scroll bars

namespace {

void set_scroll_bar(Widget bar, int minimum, int maximum, int shown, int first) {
    if (!bar) return;
    if (maximum <= minimum) maximum = minimum + 1;
    const int slider = shown < 1 ? 1 : min_of(shown, maximum - minimum);
    const int value = first < minimum ? minimum : min_of(first, maximum - slider);
    XtVaSetValues(bar, XmNsliderSize, slider, XmNvalue, value, XmNminimum, minimum, XmNmaximum, maximum, nullptr);
}

}  // namespace

void update_vertical_scroll_bar(SheetView* view) {
    if (!view || !view->vertical_scroll_bar) return;
    RangeRef used;
    const int last_used = sheet_used_range(view->window->workbook, view->sheet, &used) ? used.row2 : 0;
    const SheetPane& main = view->main_pane;
    const int maximum = max_of(max_of(last_used + 1, main.last_row), 2);
    const int minimum = view->title_rows_pane.in_use ? view->title_rows_pane.last_row + 1 : 1;
    const int shown = min_of(main.last_row - main.first_row, maximum - 1);
    set_scroll_bar(view->vertical_scroll_bar, minimum, maximum, shown, main.first_row);
}

void update_horizontal_scroll_bar(SheetView* view) {
    if (!view || !view->horizontal_scroll_bar) return;
    RangeRef used;
    const int last_used = sheet_used_range(view->window->workbook, view->sheet, &used) ? used.col2 : 0;
    const SheetPane& main = view->main_pane;
    const int maximum = max_of(last_used + 1, main.last_column);
    const int minimum = view->title_columns_pane.in_use ? view->title_columns_pane.last_column + 1 : 0;
    const int shown = min_of(main.last_column - main.first_column, maximum);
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

namespace {

void scroll_callback(SheetView* view, XtPointer call_data, bool rows) {
    auto* reason = static_cast<XmScrollBarCallbackStruct*>(call_data);
    if (!view || !reason) return;
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    switch (reason->reason) {
    case XmCR_INCREMENT:
        clear_selection(window);
        if (rows) {
            scroll_down_one_step(view);
            set_view_cursor(view, view->cursor_row + 1, view->cursor_column);
        } else {
            scroll_right_one_step(view);
            set_view_cursor(view, view->cursor_row, view->cursor_column + 1);
        }
        return;
    case XmCR_DECREMENT:
        clear_selection(window);
        if (rows) {
            scroll_up_one_row(view);
            set_view_cursor(view, view->cursor_row - 1, view->cursor_column);
        } else {
            scroll_left_one_column(view);
            set_view_cursor(view, view->cursor_row, view->cursor_column - 1);
        }
        return;
    case XmCR_PAGE_INCREMENT:
        if (rows) page_down(view);
        else page_screen_right(view);
        return;
    case XmCR_PAGE_DECREMENT:
        if (rows) page_up(view);
        else page_screen_left(view);
        return;
    case XmCR_TO_TOP:
        if (rows) goto_cell(view, 1, view->cursor_column);
        else goto_cell(view, view->cursor_row, 0);
        return;
    case XmCR_TO_BOTTOM: {
        RangeRef used;
        if (!sheet_used_range(window->workbook, view->sheet, &used)) return;
        if (rows) goto_cell(view, used.row2, view->cursor_column);
        else goto_cell(view, view->cursor_row, used.col2);
        return;
    }
    case XmCR_DRAG: {
        const int value = reason->value;
        const int first = rows ? main.first_row : main.first_column;
        if (value == first) return;
        if (value == first + 1 || value == first - 1) {
            if (rows && value > first) {
                scroll_down_one_step(view);
                move_cursor_down(view);
            } else if (rows) {
                scroll_up_one_row(view);
                move_cursor_up(view);
            } else if (value > first) {
                scroll_right_one_step(view);
                move_cursor_right(view);
            } else {
                scroll_left_one_column(view);
                move_cursor_left(view);
            }
            if (realized(main.widget)) drop_pending_motion_events(XtDisplay(main.widget));
        } else if (rows) {
            scroll_view_keep_cursor(view, value, main.first_column);
        } else {
            scroll_view_keep_cursor(view, main.first_row, value);
        }
        return;
    }
    default: return;
    }
}

}  // namespace

void vertical_scroll_callbacks(Widget, XtPointer view, XtPointer call_data) {
    scroll_callback(static_cast<SheetView*>(view), call_data, true);
}

void horizontal_scroll_callbacks(Widget, XtPointer view, XtPointer call_data) {
    scroll_callback(static_cast<SheetView*>(view), call_data, false);
}
