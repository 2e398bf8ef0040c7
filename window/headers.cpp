#include "window/headers.h"

#include <X11/IntrinsicP.h>
#include <X11/cursorfont.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "window/edit.h"
#include "window/keyevent.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// What differs between the column and the row family. Every operation below
// is written once over an axis.
struct Axis {
    bool columns;
    LineGeometry* SheetPane::*lines;
    int32_t SheetPane::*capacity;
    int32_t SheetPane::*first;
    int32_t SheetPane::*last;
    int32_t SheetPane::*extent;      // the pane's unzoomed width or height
    int first_capacity;
    int lowest;                      // 0 or 1
    int highest;                     // 1023 or 16383
    int edge_before;                 // EDGE_LEFT or EDGE_ABOVE
    int edge_after;                  // EDGE_RIGHT or EDGE_BELOW
    int zone;                        // pixels of the resize zone left of (above) a border
    int least_coordinate;            // a press must lie beyond this to resize
    unsigned cursor_shape;           // X font cursor of the resize cursor
};

const Axis kColumns = {true,  &SheetPane::columns, &SheetPane::column_capacity, &SheetPane::first_column,
                       &SheetPane::last_column, &SheetPane::width, 15, 0, MAX_COLUMNS - 1, EDGE_LEFT, EDGE_RIGHT, 6, 1,
                       96};
const Axis kRows = {false, &SheetPane::rows, &SheetPane::row_capacity, &SheetPane::first_row,
                    &SheetPane::last_row, &SheetPane::height, 25, 1, MAX_ROWS, EDGE_ABOVE, EDGE_BELOW, 8, 5, 16};

// The pointer interaction of one strip: the line being resized, the grab
// offset, the guide line and the resize cursor.
struct DragState {
    int slot = -1;
    int grab = 0;        // unzoomed pixels from the pointer to the line's far border at the press
    int guide = -1;      // window coordinate of the guide line, -1 when none is drawn
    SheetView* guide_view = nullptr;
    Cursor cursor = None;
};

DragState g_column_drag;
DragState g_row_drag;
// Set while an expose of the column strip draws: HIDE_DBG2 traces it.
bool g_trace_expose = false;

DragState& drag_of(const Axis& axis) { return axis.columns ? g_column_drag : g_row_drag; }

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// The size of one index in unzoomed pixels, hidden or not.
int line_pixels(const SheetView* view, const Axis& axis, int index) {
    const WorkbookWindow* window = view->window;
    if (axis.columns) return column_width_to_pixels(window, column_width(window->workbook, view->sheet, index));
    return row_height_to_pixels(window, row_height(window->workbook, view->sheet, index));
}

// 1 when the index is hidden; *after gets the index after its hidden block.
int line_hidden(const SheetView* view, const Axis& axis, int index, int* after) {
    if (index < axis.lowest || index > axis.highest) return 0;
    const int workbook = view->window->workbook;
    return axis.columns ? hidden_column_edge(workbook, view->sheet, index, after, 0)
                        : hidden_row_edge(workbook, view->sheet, index, after, 0);
}

void ensure_capacity(SheetPane* pane, const Axis& axis, int entries) {
    LineGeometry*& lines = pane->*axis.lines;
    int32_t& capacity = pane->*axis.capacity;
    if (!lines) {
        capacity = max_of(axis.first_capacity, entries);
        lines = static_cast<LineGeometry*>(QLcalloc(static_cast<size_t>(capacity), sizeof(LineGeometry)));
    }
    while (entries > capacity) {
        lines = static_cast<LineGeometry*>(QLrealloc(lines, sizeof(LineGeometry) * static_cast<size_t>(capacity + 10)));
        capacity += 10;
    }
}

void set_entry(LineGeometry* entry, int offset, int size, int hidden, int next_visible) {
    entry->offset = offset;
    entry->size = static_cast<int16_t>(min_of(size, 32767));
    entry->hidden = static_cast<uint16_t>(hidden);
    entry->next_visible = next_visible;
}

// The pane sharing the main pane's array of the axis: the title-rows pane
// scrolls with the main pane's columns, the title-columns pane with its rows.
SheetPane* sharing_pane(SheetView* view, const Axis& axis) {
    return axis.columns ? &view->title_rows_pane : &view->title_columns_pane;
}

// The title pane holding the locked titles of the axis.
SheetPane* title_pane(SheetView* view, const Axis& axis) {
    return axis.columns ? &view->title_columns_pane : &view->title_rows_pane;
}

int layout_lines(SheetView* view, const Axis& axis) {
    SheetPane* pane = &view->main_pane;
    ensure_capacity(pane, axis, 2);
    const int first = pane->*axis.first;
    const int extent = pane->*axis.extent;
    int index = first, sum = 0, count = 0;
    do {
        ensure_capacity(pane, axis, count + 2);
        LineGeometry* entry = &(pane->*axis.lines)[count];
        int after = 0;
        if (line_hidden(view, axis, index, &after)) {
            set_entry(entry, sum, 0, 1, after);
        } else {
            int size = line_pixels(view, axis, index);
            set_entry(entry, sum, size, 0, 0);
            sum += size;
        }
        ++count;
        ++index;
        // Past the sheet every index takes the default size; should that be
        // no pixel at all, the walk stops there.
        if (index > axis.highest + 1 && line_pixels(view, axis, index) <= 0) break;
    } while (sum < extent);
    pane->*axis.last = first + count - 1;
    set_entry(&(pane->*axis.lines)[count], sum, line_pixels(view, axis, index), 0, 0);

    SheetPane* sharing = sharing_pane(view, axis);
    sharing->*axis.lines = pane->*axis.lines;
    sharing->*axis.capacity = pane->*axis.capacity;
    sharing->*axis.first = first;
    sharing->*axis.last = pane->*axis.last;
    return pane->*axis.capacity;
}

int line_offset(const SheetView* view, const SheetPane* pane, const Axis& axis, int index) {
    const int first = pane->*axis.first, last = pane->*axis.last;
    const LineGeometry* lines = pane->*axis.lines;
    if (index == first) return 0;
    if (lines && index > first && index <= last) return lines[index - first].offset;
    int sum = 0;
    if (index < first) {
        for (int i = index; i < first; ++i) sum += line_pixels(view, axis, i);
        return -sum;
    }
    sum = lines ? lines[last - first].offset : 0;
    for (int i = lines ? last : first; i < index; ++i) sum += line_pixels(view, axis, i);
    return sum;
}

int line_size(const SheetView* view, const SheetPane* pane, const Axis& axis, int index) {
    const int first = pane->*axis.first, last = pane->*axis.last;
    const LineGeometry* lines = pane->*axis.lines;
    if (lines && index >= first && index <= last) return lines[index - first].size;
    return line_pixels(view, axis, index);
}

int zoom_percent(const SheetView* view) { return view->zoom > 0 ? view->zoom : 100; }

int64_t zoomed(const SheetView* view, int64_t unzoomed) { return unzoomed * zoom_percent(view) / 100; }

// The line drawn on a window pixel: the last whose leading edge is drawn at
// or before it, compared in window pixels with the very edges the painter
// and the strips draw. A pixel at or past the pane's drawn far edge lies
// beyond it and takes the last line that starts inside the pane.
int line_at(const SheetView* view, const SheetPane* pane, const Axis& axis, int coordinate, int* index, int* slot) {
    const int extent = pane->*axis.extent;
    int flags = 0;
    if (coordinate < 0) flags |= axis.edge_before;
    const bool beyond = coordinate >= zoomed(view, extent);
    if (beyond) flags |= axis.edge_after;
    const LineGeometry* lines = pane->*axis.lines;
    const int count = lines ? pane->*axis.last - pane->*axis.first + 1 : 0;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        const bool starts_before = beyond ? lines[i].offset < extent : zoomed(view, lines[i].offset) <= coordinate;
        if (!starts_before) break;
        found = i;
    }
    if (found >= 0) {
        const LineGeometry& entry = lines[found];
        if (entry.offset + entry.size > extent || entry.offset >= extent) flags |= axis.edge_after;
    }
    if (index) *index = pane->*axis.first + found;
    if (slot) *slot = found;
    return flags;
}

// The lines drawn on window pixels from..to.
void lines_under(const SheetView* view, const SheetPane* pane, const Axis& axis, int from, int to, int* first,
                 int* last) {
    line_at(view, pane, axis, from, first, nullptr);
    line_at(view, pane, axis, to, last, nullptr);
}

Widget strip_of(const SheetView* view, const Axis& axis, bool title) {
    if (axis.columns) return title ? view->title_column_buttons : view->column_buttons;
    return title ? view->title_row_buttons : view->row_buttons;
}

bool drawable_widget(Widget widget) { return widget && XtIsRealized(widget) && XtIsManaged(widget); }

int index_limit(const SheetView* view, const Axis& axis) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    int limit = book ? (axis.columns ? book->max_column : book->max_row) : axis.highest;
    return min_of(limit, axis.highest);
}

// The ink of the digits in a header font: how high a number stands.
XCharStruct number_ink(XFontStruct* font) {
    XCharStruct ink = {};
    int direction = 0, ascent = 0, descent = 0;
    if (font) XTextExtents(font, "0123456789", 10, &direction, &ascent, &descent, &ink);
    return ink;
}

// How much room a label takes along its strip: the ink height of the
// digits for a row number; for column letters the width of as many of the
// widest letter as the last column the main pane shows has.
int label_room(const SheetView* view, const Axis& axis, XFontStruct* font) {
    if (!font) return 0;
    if (!axis.columns) {
        const XCharStruct ink = number_ink(font);
        return ink.ascent + ink.descent;
    }
    const int last = min_of(view->main_pane.last_column, index_limit(view, axis));
    const char* label = column_label(view->window->workbook, view->sheet, max_of(last, 0));
    const int letters = label ? min_of(static_cast<int>(strlen(label)), 3) : 1;
    return XTextWidth(font, "WWW", max_of(letters, 1));
}

// The default line of the axis on the screen at the view's zoom.
int default_line_pixels(const SheetView* view, const Axis& axis) {
    const WorkbookWindow* window = view->window;
    return (axis.columns ? window->default_column_pixels : window->default_row_pixels) * view->zoom / 100;
}

// How many lines apart the labels stand in a strip whose buttons are
// smaller than the labels (a view zoomed out): one line in so many shows
// its label, drawn over its neighbours, so that the strip stays readable.
int label_step(const SheetView* view, const Axis& axis, int room) {
    const int line = default_line_pixels(view, axis);
    const int gap = axis.columns ? 8 : 4;
    for (const int step : {2, 5, 10, 20, 50, 100, 200, 500, 1000})
        if (step * line >= room + gap) return step;
    return 1000;
}

// The screen position and length of a shown line of the pane, false for
// a line outside it or hidden.
bool shown_line(const SheetView* view, const SheetPane* pane, const Axis& axis, int index, int* position,
                int* length) {
    const LineGeometry* lines = pane->*axis.lines;
    const int first = pane->*axis.first, last = pane->*axis.last;
    if (!lines || index < first || index > last || lines[index - first].hidden) return false;
    const int slot = index - first, zoom = view->zoom;
    *position = zoom * lines[slot].offset / 100;
    *length = index == last ? zoom * lines[slot].size / 100 : zoom * lines[slot + 1].offset / 100 - *position;
    return *length > 0;
}

// The parts of the sparse labels that fall on one button (x, y, width,
// height in the strip): each label is centred on its own line (and kept
// inside the strip, so that the first and last stand whole), and every
// button draws what of its neighbours' labels reaches over it, so that
// redrawing one button leaves the labels whole. The labelled lines are the
// multiples of the step; a title strip without one labels its first line.
void draw_sparse_labels(SheetView* view, const SheetPane* pane, const Axis& axis, bool title, const GcSet* gcs,
                        Drawable drawable, int index, int x, int y, int width, int height) {
    Display* display = XtDisplay(view->window->shell);
    XFontStruct* font = gcs->font;
    const XCharStruct ink = number_ink(font);
    const int ink_height = ink.ascent + ink.descent;
    const int room = label_room(view, axis, font);
    if (room <= 0 || ink_height <= 0) return;
    const int step = label_step(view, axis, room);
    const int limit = index_limit(view, axis);
    // Where the buttons end: the pane's extent, or the last button's far
    // edge before it.
    int strip_length = view->zoom * (pane->*axis.extent) / 100;
    int last_position = 0, last_length = 0;
    if (shown_line(view, pane, axis, pane->*axis.last, &last_position, &last_length))
        strip_length = min_of(strip_length, last_position + last_length);
    XRectangle clip = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
                       static_cast<unsigned short>(height)};
    XSetClipRectangles(display, gcs->text_gc, 0, 0, &clip, 1, Unsorted);
    auto draw_label = [&](int labelled) {
        int position = 0, length = 0;
        if (labelled < axis.lowest || labelled > limit || !shown_line(view, pane, axis, labelled, &position, &length))
            return;
        const char* label = axis.columns ? column_label(view->window->workbook, view->sheet, labelled)
                                         : row_label(view->window->workbook, view->sheet, labelled);
        if (!label || !*label) return;
        const int count = static_cast<int>(strlen(label));
        const int text_width = XTextWidth(font, label, count);
        if (axis.columns) {
            const int left = max_of(min_of(position + (length - text_width) / 2, strip_length - text_width), 0);
            if (left + text_width <= x || left >= x + width) return;
            const int font_height = font->ascent + font->descent;
            const int baseline = font_height <= height ? y + (height - font_height) / 2 + font->ascent
                                                       : y + (height - ink_height) / 2 + ink.ascent;
            XDrawString(display, drawable, gcs->text_gc, left, baseline, label, count);
        } else {
            const int top = max_of(min_of(position + (length - ink_height) / 2, strip_length - ink_height), 0);
            if (top + ink_height <= y || top >= y + height || text_width > width) return;
            XDrawString(display, drawable, gcs->text_gc, x + width - text_width - 4, top + ink.ascent, label, count);
        }
    };
    for (int labelled = (index - 2 * step) / step * step; labelled <= index + 2 * step; labelled += step)
        draw_label(labelled);
    const int first = pane->*axis.first, last = pane->*axis.last;
    if (title && last / step * step < first) draw_label(first);
    XSetClipMask(display, gcs->text_gc, None);
}

void draw_button(SheetView* view, const Axis& axis, int index, int pressed, bool title) {
    WorkbookWindow* window = view->window;
    SheetPane* pane = title ? title_pane(view, axis) : &view->main_pane;
    const LineGeometry* lines = pane->*axis.lines;
    const int first = pane->*axis.first, last = pane->*axis.last;
    const int slot = index - first;
    Widget strip = strip_of(view, axis, title);
    if (!lines || slot < 0 || index > last || !drawable_widget(strip)) return;
    const GcSet* gcs = &window->border_gcs;
    if (title)
        gcs = &window->title_gcs;
    else if (window->active_view == view && index == (axis.columns ? view->cursor_column : view->cursor_row))
        gcs = &window->highlight_gcs;
    if (!gcs->text_gc) return;

    const int zoom = view->zoom;
    const int position = zoom * lines[slot].offset / 100;
    const int length = index == last ? zoom * lines[slot].size / 100 : zoom * lines[slot + 1].offset / 100 - position;
    // The strip's thickness as laid out (the widget may not have taken it
    // yet); a zoom never changes it.
    const int thickness = axis.columns ? view->column_header_height : view->row_header_width;
    if (length <= 0 || thickness <= 0) return;
    const int x = axis.columns ? position : 0, y = axis.columns ? 0 : position;
    const int width = axis.columns ? length : thickness, height = axis.columns ? thickness : length;
    Display* display = XtDisplay(strip);
    if (index > index_limit(view, axis)) {
        XClearArea(display, XtWindow(strip), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), False);
        return;
    }
    // A button smaller than the labels shows the sparse labels instead.
    if (length < label_room(view, axis, gcs->font)) {
        draw_header_box(display, XtWindow(strip), gcs, nullptr, x, y, width, height, axis.columns ? 1 : 2, pressed);
        draw_sparse_labels(view, pane, axis, title, gcs, XtWindow(strip), index, x, y, width, height);
        return;
    }
    // (The label is taken last: the labels are made in one buffer.)
    const char* label = axis.columns ? column_label(window->workbook, view->sheet, index)
                                     : row_label(window->workbook, view->sheet, index);
    draw_header_box(display, XtWindow(strip), gcs, label, x, y, width, height, axis.columns ? 1 : 2, pressed);
}

// The buttons of a span of the main pane (or the title pane), stepping over
// hidden blocks; lines outside the laid-out span are not drawn.
void draw_buttons(SheetView* view, const Axis& axis, int first, int last, bool title) {
    SheetPane* pane = title ? title_pane(view, axis) : &view->main_pane;
    const LineGeometry* lines = pane->*axis.lines;
    if (!lines) return;
    const int pane_first = pane->*axis.first, pane_last = pane->*axis.last;
    for (int index = max_of(first, pane_first); index <= min_of(last, pane_last);) {
        const LineGeometry& entry = lines[index - pane_first];
        if (entry.hidden) {
            index = entry.next_visible;
            continue;
        }
        if (g_trace_expose) printf("%s ", column_letters(index));
        draw_button(view, axis, index, 0, title);
        ++index;
    }
}

void redraw_title_buttons(SheetView* view, const Axis& axis) {
    SheetPane* pane = title_pane(view, axis);
    if (!view->titles_locked || !pane->in_use) return;
    draw_buttons(view, axis, pane->*axis.first, pane->*axis.last, true);
}

int near_border(SheetView* view, const Axis& axis, int coordinate) {
    if (coordinate <= axis.least_coordinate) return 0;
    const SheetPane* pane = &view->main_pane;
    int index, slot;
    line_at(view, pane, axis, coordinate, &index, &slot);
    if (slot < 0 || index > axis.highest) return 0;
    const LineGeometry& entry = (pane->*axis.lines)[slot];
    const int border = entry.offset + entry.size;
    if (border > pane->*axis.extent) return 0;
    // The zone takes at most the far half of the button as drawn: a zoomed
    // out button lower (narrower) than the zone keeps pixels that select.
    const int far_edge = static_cast<int>(zoomed(view, border));
    const int length = far_edge - static_cast<int>(zoomed(view, entry.offset));
    return far_edge - min_of(axis.zone, length / 2 + 1) < coordinate ? 1 : 0;
}

void set_resize_cursor(SheetView* view, const Axis& axis, int on) {
    Widget strip = strip_of(view, axis, false);
    if (!strip || !XtIsRealized(strip)) return;
    Display* display = XtDisplay(strip);
    DragState& drag = drag_of(axis);
    if (on) {
        if (drag.cursor == None) drag.cursor = XCreateFontCursor(display, axis.cursor_shape);
        XDefineCursor(display, XtWindow(strip), drag.cursor);
    } else {
        XUndefineCursor(display, XtWindow(strip));
    }
}

// One XOR line across the strip, the main pane and, with locked titles,
// the pane sharing the axis.
void xor_guide(SheetView* view, const Axis& axis, int position) {
    GC gc = view->window->border_gcs.highlight_gc;
    if (!gc) return;
    Widget widgets[3] = {strip_of(view, axis, false), view->main_pane.widget, nullptr};
    SheetPane* sharing = sharing_pane(view, axis);
    if (view->titles_locked && sharing->in_use) widgets[2] = sharing->widget;
    for (Widget widget : widgets) {
        if (!drawable_widget(widget)) continue;
        const int length = axis.columns ? widget->core.height : widget->core.width;
        if (axis.columns)
            XDrawLine(XtDisplay(widget), XtWindow(widget), gc, position, 0, position, length);
        else
            XDrawLine(XtDisplay(widget), XtWindow(widget), gc, 0, position, length, position);
    }
}

void draw_guide(SheetView* view, const Axis& axis, int position) {
    DragState& drag = drag_of(axis);
    xor_guide(view, axis, position);
    drag.guide = position;
    drag.guide_view = view;
}

void erase_guide(SheetView* view, const Axis& axis) {
    DragState& drag = drag_of(axis);
    if (drag.guide >= 0 && drag.guide_view == view) xor_guide(view, axis, drag.guide);
    drag.guide = -1;
    drag.guide_view = nullptr;
}

void move_guide(SheetView* view, const Axis& axis, int position) {
    DragState& drag = drag_of(axis);
    if (drag.guide == position && drag.guide_view == view) return;
    erase_guide(view, axis);
    draw_guide(view, axis, position);
}

void select_line(WorkbookWindow* window, const Axis& axis, int index) {
    if (axis.columns) select_column(window, index);
    else select_row(window, index);
}

// Scrolls one line towards the pointer while a selecting drag is held
// beyond the pane, until the button goes up or the pointer comes back.
void autoscroll(SheetView* view, const Axis& axis) {
    WorkbookWindow* window = view->window;
    Widget pane_widget = view->main_pane.widget;
    if (!drawable_widget(pane_widget)) return;
    Display* display = XtDisplay(pane_widget);
    drop_pending_motion_events(display);
    for (;;) {
        Window root, child;
        int root_x, root_y, x, y;
        unsigned mask;
        if (!XQueryPointer(display, XtWindow(pane_widget), &root, &child, &root_x, &root_y, &x, &y, &mask)) break;
        if (!(mask & Button1Mask)) break;
        const int coordinate = axis.columns ? x : y;
        const int length = axis.columns ? pane_widget->core.width : pane_widget->core.height;
        if (coordinate >= 0 && coordinate < length) break;
        const int cursor = axis.columns ? view->cursor_column : view->cursor_row;
        const int origin = axis.columns ? view->origin_column : view->origin_row;
        int target = -1;
        if (coordinate < 0 && cursor > origin) {
            target = cursor - 1;
            if (axis.columns) scroll_left_one_column(view);
            else scroll_up_one_row(view);
        } else if (coordinate >= length && cursor < axis.highest) {
            target = cursor + 1;
            if (axis.columns) scroll_right_one_step(view);
            else scroll_down_one_step(view);
        }
        if (target >= 0) {
            select_line(window, axis, target);
            if (axis.columns) set_view_cursor(view, view->cursor_row, target);
            else set_view_cursor(view, target, view->cursor_column);
        }
        XFlush(display);
        usleep(20000);  // paces the scrolling and leaves the processor to others
    }
}

void relayout_from(WorkbookWindow* window, const Axis& axis, int first) {
    if (!window) return;
    for (SheetView* view : window->views) {
        if (!view) continue;
        SheetPane* title = title_pane(view, axis);
        if (view->titles_locked && title->in_use && title->*axis.last >= first &&
            (view->corner_pane.in_use || title->in_use)) {
            layout_view_panes(view, 1);
            redraw_view(view);
        }
        SheetPane* main = &view->main_pane;
        if (main->*axis.last < first) continue;
        layout_lines(view, axis);
        draw_buttons(view, axis, first, main->*axis.last, false);
        SheetPane* sharing = sharing_pane(view, axis);
        const uint32_t sheets = make_sheets_word(view->sheet, view->sheet);
        const int from = max_of(first, main->*axis.first);
        if (axis.columns) {
            repaint_pane_range(view, sharing, sharing->first_row, sharing->last_row,
                               make_columns_word(from, min_of(main->last_column, MAX_COLUMNS - 1)), sheets);
            repaint_pane(view, main);
            repaint_spill_outside_range(window->workbook, main->first_row, min_of(main->last_row, MAX_ROWS),
                                        make_columns_word(from, min_of(main->last_column, MAX_COLUMNS - 1)), sheets);
        } else {
            repaint_pane_range(view, sharing, from, min_of(main->last_row, MAX_ROWS),
                               make_columns_word(sharing->first_column, sharing->last_column), sheets);
            repaint_pane(view, main);
            repaint_spill_outside_range(window->workbook, from, min_of(main->last_row, MAX_ROWS),
                                        make_columns_word(main->first_column,
                                                          min_of(main->last_column, MAX_COLUMNS - 1)),
                                        sheets);
        }
        if (window->active_view == view) set_view_cursor(view, view->cursor_row, view->cursor_column);
    }
    if (axis.columns) update_horizontal_scroll_bars(window);
    else update_vertical_scroll_bars(window);
}

// ---- the strips' callbacks ----

void expose_strip(SheetView* view, const Axis& axis, XtPointer call_data, bool title) {
    auto* reason = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
    if (!view || !reason || !reason->event || reason->event->type != Expose) return;
    SheetPane* pane = title ? title_pane(view, axis) : &view->main_pane;
    if (title && (!view->titles_locked || !pane->in_use)) return;
    const XExposeEvent& e = reason->event->xexpose;
    const int from = axis.columns ? e.x : e.y;
    const int to = from + (axis.columns ? e.width : e.height) - 1;
    int first, last;
    lines_under(view, pane, axis, from, to, &first, &last);
    g_trace_expose = axis.columns && !title && getenv("HIDE_DBG2");
    if (g_trace_expose) printf("draw cb button ++++> ");
    draw_buttons(view, axis, first, last, title);
    if (g_trace_expose) {
        printf("\n");
        fflush(stdout);
    }
    g_trace_expose = false;
}

void strip_input(SheetView* view, const Axis& axis, XtPointer call_data) {
    XEvent* event = sheet_input_event(view, call_data);
    if (!event || (event->type != ButtonPress && event->type != ButtonRelease) || event->xbutton.button != Button1) return;
    WorkbookWindow* window = view->window;
    SheetPane* pane = &view->main_pane;
    const int coordinate = axis.columns ? event->xbutton.x : event->xbutton.y;
    DragState& drag = drag_of(axis);

    if (event->type == ButtonPress) {
        int index, slot;
        const int flags = line_at(view, pane, axis, coordinate, &index, &slot);
        if (index > axis.highest || slot < 0) return;
        point_or_act_in(view, Button1);
        // A line the pane's far edge cuts off scrolls in whole first, as a
        // click on its cells does: the cursor never rests on a cut-off line,
        // and the line pressed is the one selected and given the cursor.
        // Its far border lay beyond the pane: the press resizes nothing.
        bool scrolled = false;
        if ((flags & axis.edge_after) && coordinate >= 0) {
            auto cut = [&] {
                const LineGeometry& entry = (pane->*axis.lines)[index - pane->*axis.first];
                return entry.offset + entry.size > pane->*axis.extent;
            };
            while (pane->*axis.first < index && cut()) {
                const int before = pane->*axis.first;
                if (axis.columns) scroll_right_one_step(view);
                else scroll_down_one_step(view);
                if (pane->*axis.first == before) break;
                scrolled = true;
            }
            slot = index - pane->*axis.first;
        }
        if (axis.columns) set_view_cursor(view, view->cursor_row, index);
        else set_view_cursor(view, index, view->cursor_column);
        const unsigned state = event->xbutton.state;
        if (!scrolled && near_border(view, axis, coordinate) && !(state & (ShiftMask | ControlMask | Mod1Mask))) {
            clear_selection(window);
            window->entry_mode |= ENTRY_BORDER_DRAG;
            const LineGeometry& entry = (pane->*axis.lines)[slot];
            drag.slot = slot;
            drag.grab = entry.offset + entry.size - unzoomed_pixel(view, coordinate);
            draw_guide(view, axis, static_cast<int>(zoomed(view, entry.offset + entry.size)));
        } else if (state & ShiftMask) {
            select_line(window, axis, index);
            window->entry_mode |= ENTRY_EXTENDING;
        } else {
            clear_selection(window);
            window->entry_mode |= ENTRY_EXTENDING;
            drag.slot = slot;
            draw_button(view, axis, index, 1, false);
            select_line(window, axis, index);
        }
        return;
    }

    if (window->entry_mode & ENTRY_BORDER_DRAG) {
        erase_guide(view, axis);
        window->entry_mode &= ~static_cast<unsigned>(ENTRY_BORDER_DRAG);
        const LineGeometry* lines = pane->*axis.lines;
        if (!lines || drag.slot < 0 || drag.slot > pane->*axis.last - pane->*axis.first) return;
        const int index = pane->*axis.first + drag.slot;
        int pixels = unzoomed_pixel(view, coordinate) + drag.grab - lines[drag.slot].offset;
        const int workbook = window->workbook;
        if (axis.columns) {
            pixels = max_of(pixels, window->zero_width);
            int width = min_of(max_of(pixels_to_column_width(window, pixels), 0), 25500);
            set_column_width(workbook, view->sheet, index, width);
            update_spill_over(workbook);
            relayout_window_columns_from(window, index);
        } else {
            pixels = max_of(pixels, window->min_row_pixels);
            int height = min_of(max_of(pixels_to_row_height(window, pixels), 0), 2000);
            set_row_height(workbook, view->sheet, index, height);
            update_spill_over(workbook);
            relayout_window_rows_from(window, index);
        }
        if (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING))
            place_in_cell_editor(view, window->edit_sheet, window->edit_row, window->edit_column);
        else
            place_in_cell_editor(view, view->sheet, view->cursor_row, view->cursor_column);
        drag.slot = -1;
    } else if (window->entry_mode & ENTRY_EXTENDING) {
        window->entry_mode &= ~static_cast<unsigned>(ENTRY_EXTENDING);
        draw_buttons(view, axis, pane->*axis.first, pane->*axis.last, false);
        finish_pointing(window);
    } else {
        draw_buttons(view, axis, pane->*axis.first, pane->*axis.last, false);
    }
}

void strip_motion(SheetView* view, const Axis& axis, XEvent* event) {
    if (!view || !event || event->type != MotionNotify) return;
    WorkbookWindow* window = view->window;
    const int coordinate = axis.columns ? event->xmotion.x : event->xmotion.y;
    if (!(event->xmotion.state & Button1Mask)) {
        set_resize_cursor(view, axis, near_border(view, axis, coordinate));
        return;
    }
    if (window->entry_mode & ENTRY_BORDER_DRAG) {
        move_guide(view, axis, coordinate + drag_of(axis).grab * view->zoom / 100);
        return;
    }
    if (!(window->entry_mode & ENTRY_EXTENDING)) return;
    int index, slot;
    const int flags = line_at(view, &view->main_pane, axis, coordinate, &index, &slot);
    if (coordinate < 0 || (flags & axis.edge_after)) {
        autoscroll(view, axis);
        return;
    }
    const int cursor = axis.columns ? view->cursor_column : view->cursor_row;
    if (index != cursor && index != view->main_pane.*axis.last && index <= axis.highest && window->selection_active)
        select_line(window, axis, index);
}

}  // namespace

// ---------------------------------------------------------------------------
// Geometry

int layout_view_columns(SheetView* view) { return view ? layout_lines(view, kColumns) : 0; }
int layout_view_rows(SheetView* view) { return view ? layout_lines(view, kRows) : 0; }

void layout_window_columns(WorkbookWindow* window) {
    if (window)
        for (SheetView* view : window->views) layout_view_columns(view);
}

void layout_window_rows(WorkbookWindow* window) {
    if (window)
        for (SheetView* view : window->views) layout_view_rows(view);
}

int column_x_offset(const SheetView* view, const SheetPane* pane, int column) {
    return line_offset(view, pane, kColumns, column);
}
int row_y_offset(const SheetView* view, const SheetPane* pane, int row) { return line_offset(view, pane, kRows, row); }
int column_pixel_width(const SheetView* view, const SheetPane* pane, int column) {
    return line_size(view, pane, kColumns, column);
}
int row_pixel_height(const SheetView* view, const SheetPane* pane, int row) { return line_size(view, pane, kRows, row); }

int columns_pixel_width(WorkbookWindow* window, RangeRef range) {
    if (!window || !window->active_view) return 0;
    int sum = 0;
    for (int column = range.col1; column <= range.col2; ++column)
        sum += column_width(window->workbook, window->active_view->sheet, column);
    return column_width_to_pixels(window, sum);
}

int unzoomed_pixel(const SheetView* view, int pixel) {
    // The last u with u × zoom / 100 <= pixel, the division truncating
    // towards zero as the painter's does.
    const int64_t zoom = zoom_percent(view), p = pixel;
    const int64_t u = p >= 0 ? (100 * p + 99) / zoom : -((-100 * p + zoom - 1) / zoom);
    return static_cast<int>(u < INT32_MIN ? INT32_MIN : u > INT32_MAX ? INT32_MAX : u);
}

bool pixel_shows(const SheetView* view, int pixel, int first, int last) {
    if (first > last) return false;
    // Below 100 % the last pixel's place may be shared with the next one,
    // above it the last pixel covers the window pixels up to the next one's.
    return zoomed(view, first) <= pixel &&
           (pixel <= zoomed(view, last) || pixel < zoomed(view, int64_t{last} + 1));
}

int column_at_x(const SheetView* view, const SheetPane* pane, int x, int* column, int* slot) {
    return line_at(view, pane, kColumns, x, column, slot);
}
int row_at_y(const SheetView* view, const SheetPane* pane, int y, int* row, int* slot) {
    return line_at(view, pane, kRows, y, row, slot);
}

void columns_under(const SheetView* view, const SheetPane* pane, int from, int to, int* first, int* last) {
    lines_under(view, pane, kColumns, from, to, first, last);
}
void rows_under(const SheetView* view, const SheetPane* pane, int from, int to, int* first, int* last) {
    lines_under(view, pane, kRows, from, to, first, last);
}

// ---------------------------------------------------------------------------
// Header buttons

void draw_column_button(SheetView* view, int column, int pressed) {
    if (view) draw_button(view, kColumns, column, pressed, false);
}
void draw_row_button(SheetView* view, int row, int pressed) {
    if (view) draw_button(view, kRows, row, pressed, false);
}
void draw_column_buttons(SheetView* view, int first, int last) {
    if (view) draw_buttons(view, kColumns, first, last, false);
}
void draw_row_buttons(SheetView* view, int first, int last) {
    if (view) draw_buttons(view, kRows, first, last, false);
}
void redraw_column_buttons(SheetView* view) {
    if (view) draw_buttons(view, kColumns, view->main_pane.first_column, view->main_pane.last_column, false);
}
bool header_labels_sparse(const SheetView* view, int columns) {
    if (!view) return false;
    const Axis& axis = columns ? kColumns : kRows;
    return default_line_pixels(view, axis) < label_room(view, axis, view->window->border_gcs.font);
}

void redraw_row_buttons(SheetView* view) {
    if (view) draw_buttons(view, kRows, view->main_pane.first_row, view->main_pane.last_row, false);
}
void draw_title_column_button(SheetView* view, int column, int pressed) {
    if (view) draw_button(view, kColumns, column, pressed, true);
}
void draw_title_row_button(SheetView* view, int row, int pressed) {
    if (view) draw_button(view, kRows, row, pressed, true);
}
void redraw_title_column_buttons(SheetView* view) {
    if (view) redraw_title_buttons(view, kColumns);
}
void redraw_title_row_buttons(SheetView* view) {
    if (view) redraw_title_buttons(view, kRows);
}

// ---------------------------------------------------------------------------
// Relayout

void relayout_window_columns_from(WorkbookWindow* window, int first) { relayout_from(window, kColumns, first); }
void relayout_window_rows_from(WorkbookWindow* window, int first) { relayout_from(window, kRows, first); }

void dimension_change_hook() {}

// ---------------------------------------------------------------------------
// The pointer in the strips

int near_column_border(SheetView* view, int x) { return view ? near_border(view, kColumns, x) : 0; }
int near_row_border(SheetView* view, int y) { return view ? near_border(view, kRows, y) : 0; }
void set_column_resize_cursor(SheetView* view, int on) {
    if (view) set_resize_cursor(view, kColumns, on);
}
void set_row_resize_cursor(SheetView* view, int on) {
    if (view) set_resize_cursor(view, kRows, on);
}
void draw_column_guide(SheetView* view, int x) {
    if (view) draw_guide(view, kColumns, x);
}
void move_column_guide(SheetView* view, int x) {
    if (view) move_guide(view, kColumns, x);
}
void erase_column_guide(SheetView* view) {
    if (view) erase_guide(view, kColumns);
}
void draw_row_guide(SheetView* view, int y) {
    if (view) draw_guide(view, kRows, y);
}
void move_row_guide(SheetView* view, int y) {
    if (view) move_guide(view, kRows, y);
}
void erase_row_guide(SheetView* view) {
    if (view) erase_guide(view, kRows);
}
void autoscroll_column_drag(SheetView* view) {
    if (view) autoscroll(view, kColumns);
}
void autoscroll_row_drag(SheetView* view) {
    if (view) autoscroll(view, kRows);
}

void expose_column_strip(Widget, XtPointer view, XtPointer call_data) {
    expose_strip(static_cast<SheetView*>(view), kColumns, call_data, false);
}
void expose_row_strip(Widget, XtPointer view, XtPointer call_data) {
    expose_strip(static_cast<SheetView*>(view), kRows, call_data, false);
}
void expose_title_column_strip(Widget, XtPointer view, XtPointer call_data) {
    expose_strip(static_cast<SheetView*>(view), kColumns, call_data, true);
}
void expose_title_row_strip(Widget, XtPointer view, XtPointer call_data) {
    expose_strip(static_cast<SheetView*>(view), kRows, call_data, true);
}
void column_strip_input(Widget, XtPointer view, XtPointer call_data) {
    strip_input(static_cast<SheetView*>(view), kColumns, call_data);
}
void row_strip_input(Widget, XtPointer view, XtPointer call_data) {
    strip_input(static_cast<SheetView*>(view), kRows, call_data);
}
void column_strip_motion(Widget, XtPointer view, XEvent* event, Boolean*) {
    strip_motion(static_cast<SheetView*>(view), kColumns, event);
}
void row_strip_motion(Widget, XtPointer view, XEvent* event, Boolean*) {
    strip_motion(static_cast<SheetView*>(view), kRows, event);
}
void column_strip_leave(Widget, XtPointer view, XEvent*, Boolean*) {
    if (view) set_resize_cursor(static_cast<SheetView*>(view), kColumns, 0);
}
void row_strip_leave(Widget, XtPointer view, XEvent*, Boolean*) {
    if (view) set_resize_cursor(static_cast<SheetView*>(view), kRows, 0);
}
void column_strip_resize(Widget, XtPointer, XtPointer) {}
void row_strip_resize(Widget, XtPointer, XtPointer) {}
