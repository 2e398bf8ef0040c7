#include "window/scroll.h"

#include <X11/IntrinsicP.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <initializer_list>

#include "model/cell.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "model/scan.h"
#include "model/settings.h"
#include "window/headers.h"
#include "window/kept_pictures.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/paint.h"
#include "window/selection.h"
#include "window/view.h"
#include "window/zoom_paint.h"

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
    if (axis.columns) paint_cell_block_again(view, pane, pane->first_row, first, pane->last_row, last);
    else paint_cell_block_again(view, pane, first, pane->first_column, last, pane->last_column);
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

// The pixel copies of a one-step scroll by `shift` pixels at zoom 100:
// towards the origin (forward) or away from it. Returns through the three
// pointers the drawables copied to.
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
        // The strip's thickness follows the zoom: copy across all of it.
        const int across = axis.columns ? strip->core.height : strip->core.width;
        *strip_to = copy_band(display, XtWindow(strip), XtWindow(strip), gc, axis, from, to, zlength, across);
    }
}

void wait_for_exposures(SheetView* view, const Drawable* drawables, int count);

// The end of a one-step scroll: the exposures of the copies (kept pictures
// of the zoomed panes among them), the overlays, the hidden buffer shown,
// the range notice.
void finish_step(SheetView* view, Drawable main_to, Drawable strip_to, Drawable title_to, const Axis& axis,
                 Drawable main_kept = None, Drawable title_kept = None) {
    const Drawable copied[] = {main_to, strip_to, title_to, main_kept, title_kept};
    wait_for_exposures(view, copied, 5);
    // Labels drawn over several lines' buttons do not move with the lines'
    // pixels (a line copied next to one painted would show a label cut).
    if (header_labels_sparse(view, axis.columns)) {
        if (axis.columns) redraw_column_buttons(view);
        else redraw_row_buttons(view);
    }
    draw_overlays_in_pane(view, &view->main_pane);
    draw_overlays_in_pane(view, &(view->*axis.title_pane));
    SheetPane& main = view->main_pane;
    if (scrolls_buffered(view) && main.drawable != XtWindow(main.widget)) display_back_buffer(&main);
    notify_visible_range(view);
}

// ---- one step at a zoom other than 100 ----
//
// A line keeps its pixels when its zoomed size is the same in the new
// layout: it is copied from where the pane shows it now, or else from the
// picture kept at the step before (at 50 % rows of 25 pixels are 12 and 13
// pixels high in turn, so the pane itself has none the right size); every
// other line, and the cells painted since the picture was taken, are
// painted. The header strip copies from itself and draws the rest.

int zoomed(int pixels, int zoom) { return pixels * zoom / 100; }

// The lines along the axis as the pane showed them before the step.
struct OldLayout {
    int first;
    int count;
    KeptLine lines[64];
    KeptLine* more;
    const KeptLine& line(int i) const { return more ? more[i] : lines[i]; }
};

void save_layout(const SheetPane& main, const Axis& axis, OldLayout* old) {
    old->first = main.*axis.first;
    old->count = main.*axis.last - old->first + 1;
    old->more = old->count > 64 ? static_cast<KeptLine*>(QLmalloc(sizeof(KeptLine) * static_cast<size_t>(old->count)))
                                : nullptr;
    KeptLine* to = old->more ? old->more : old->lines;
    const LineGeometry* lines = main.*axis.lines;
    for (int i = 0; i < old->count; ++i) to[i] = {old->first + i, lines[i].offset, lines[i].size};
}

// Whether a line at (offset, size) of a layout of the given extent shows
// the same pixels at (to_offset, to_size) of the new one: the same size,
// unzoomed and zoomed, and whole in both (a line reaching the pane's far
// edge is scaled over its visible part only).
bool same_pixels(int offset, int size, int extent, int to_offset, int to_size, int to_extent, int zoom) {
    if (size <= 0 || size != to_size || offset + size >= extent || to_offset + to_size >= to_extent) return false;
    return zoomed(offset + size, zoom) - zoomed(offset, zoom) ==
           zoomed(to_offset + to_size, zoom) - zoomed(to_offset, zoom);
}

enum LineSource { PAINT_LINE, FROM_PANE, FROM_PICTURE };

// Where each line of the new layout (by slot) gets its pixels.
struct LinePlan {
    int source;
    int from;  // zoomed start in the source
    int to;    // zoomed start in the pane
    int size;  // zoomed size
};

void plan_lines(const SheetView* view, const SheetPane& main, const Axis& axis, const OldLayout& old,
                const KeptPicture* picture, LinePlan* plan) {
    const int zoom = view->zoom, extent = view->*axis.extent;
    const int first = main.*axis.first, count = main.*axis.last - first + 1;
    const LineGeometry* lines = main.*axis.lines;
    for (int i = 0; i < count; ++i) {
        const int index = first + i, offset = lines[i].offset, size = lines[i].size;
        LinePlan& p = plan[i];
        p = {PAINT_LINE, 0, zoomed(offset, zoom), zoomed(offset + size, zoom) - zoomed(offset, zoom)};
        if (size <= 0) continue;
        const int o = index - old.first;
        if (o >= 0 && o < old.count) {
            const KeptLine& line = old.line(o);
            if (same_pixels(line.offset, line.size, extent, offset, size, extent, zoom)) {
                p.source = FROM_PANE;
                p.from = zoomed(line.offset, zoom);
                continue;
            }
        }
        const int k = picture ? index - picture->first : -1;
        if (k >= 0 && k < picture->line_count) {
            const KeptLine& line = picture->lines[k];
            if (same_pixels(line.offset, line.size, picture->extent, offset, size, extent, zoom)) {
                p.source = FROM_PICTURE;
                p.from = zoomed(line.offset, zoom);
            }
        }
    }
}

// Copies the lines of one source from `from` to `to`, adjacent lines
// shifted alike as one band across the whole drawable. Returns whether
// anything was copied.
bool copy_lines(Display* display, Drawable from, Drawable to, GC gc, const Axis& axis, const LinePlan* plan, int count,
                int source, int across) {
    // The bands in the order of the lines.
    struct Band {
        int from, to, length;
    };
    Band* bands = static_cast<Band*>(QLmalloc(sizeof(Band) * static_cast<size_t>(count > 0 ? count : 1)));
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const LinePlan& p = plan[i];
        if (p.source != source || p.size <= 0) continue;
        if (n > 0 && bands[n - 1].from + bands[n - 1].length == p.from && bands[n - 1].to + bands[n - 1].length == p.to)
            bands[n - 1].length += p.size;
        else
            bands[n++] = {p.from, p.to, p.size};
    }
    // Within one drawable every band is read before it is written over:
    // bands moving toward the origin go first to last, the others last to
    // first.
    const bool forward = n == 0 || bands[0].from >= bands[0].to;
    for (int k = 0; k < n; ++k) {
        const Band& band = bands[forward ? k : n - 1 - k];
        copy_band(display, from, to, gc, axis, band.from, band.to, band.length, across);
    }
    QLfree(bands);
    return n > 0;
}

// The lines of a pane not copied get painted, and so do the cells painted
// since the picture the other lines came from was taken.
void paint_planned(SheetView* view, SheetPane* pane, const Axis& axis, const LinePlan* plan, int count,
                   const KeptPicture* picture) {
    const int first = view->main_pane.*axis.first;
    for (int i = 0; i < count;) {
        if (plan[i].source != PAINT_LINE) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < count && plan[j + 1].source == PAINT_LINE) ++j;
        paint_lines(view, pane, axis, first + i, first + j);
        i = j + 1;
    }
    if (!picture) return;
    // Painting adds to the list: take it as it is now.
    KeptBlock dirty[kMaxKeptDirty];
    const int dirty_count = picture->dirty_count;
    for (int d = 0; d < dirty_count; ++d) dirty[d] = picture->dirty[d];
    for (int d = 0; d < dirty_count; ++d) {
        const KeptBlock& b = dirty[d];
        const int along_first = axis.columns ? b.first_column : b.first_row;
        const int along_last = axis.columns ? b.last_column : b.last_row;
        for (int index = along_first; index <= along_last; ++index) {
            const int i = index - first;
            if (i < 0 || i >= count || plan[i].source != FROM_PICTURE) continue;
            if (axis.columns) paint_cell_block_again(view, pane, b.first_row, index, b.last_row, index);
            else paint_cell_block_again(view, pane, index, b.first_column, index, b.last_column);
        }
    }
}

// One pane of a zoomed step: copies from the pane window and the kept
// picture, then paints. Returns the drawable copied to, if any.
Drawable step_pane(SheetView* view, SheetPane* pane, const Axis& axis, const LinePlan* plan, int count,
                   const KeptPicture* picture, Drawable to) {
    Display* display = XtDisplay(pane->widget);
    GC gc = view->window->data_gcs.plain_gc;
    Window window = XtWindow(pane->widget);
    const int across = axis.columns ? pane->widget->core.height : pane->widget->core.width;
    // A picture in the drawable copied to (a hidden buffer) moves its lines
    // before the pane's overwrite any; the pane window's lines move before
    // a picture's overwrite them.
    bool copied = false;
    const bool in_place = picture && picture->pixmap == to;
    if (in_place) copied |= copy_lines(display, to, to, gc, axis, plan, count, FROM_PICTURE, across);
    copied |= copy_lines(display, window, to, gc, axis, plan, count, FROM_PANE, across);
    if (picture && !in_place)
        copied |= copy_lines(display, picture->pixmap, to, gc, axis, plan, count, FROM_PICTURE, across);
    paint_planned(view, pane, axis, plan, count, picture);
    return copied ? to : 0;
}

// A step at a zoom other than 100 to the new first line, moving the lines
// that stay by `shift` pixels.
void zoomed_step(SheetView* view, const Axis& axis, int new_first, int shift) {
    SheetPane& main = view->main_pane;
    SheetPane& title = view->*axis.title_pane;
    const bool titles = title.in_use && realized(title.widget) && title.*axis.lines;
    erase_overlays_in_pane(view, &main);
    if (titles) erase_overlays_in_pane(view, &title);
    // The pictures of the steps before. A shift of a whole number of zoomed
    // pixels keeps every line's zoomed size, and the pane has all a step
    // needs; another shift changes sizes, and a picture taken now, before
    // anything moves, serves the next step. A double-buffered pane's hidden
    // buffer is such a picture already: the frame shown two steps ago.
    const bool buffered = scrolls_buffered(view);
    const KeptPicture* main_picture = buffered ? buffer_picture(view, &main, main.back_buffer, axis.columns)
                                               : last_pane_picture(view, &main, axis.columns);
    const KeptPicture* title_picture = titles ? last_pane_picture(view, &title, axis.columns) : nullptr;
    OldLayout old;
    save_layout(main, axis, &old);
    const bool keep = shift * view->zoom % 100 != 0;
    const Drawable main_kept = keep && !buffered ? keep_pane_picture(view, &main, axis.columns) : None;
    const Drawable title_kept = keep && titles ? keep_pane_picture(view, &title, axis.columns) : None;

    main.*axis.first = new_first;
    layout(view, axis);
    update_bars(view, axis);
    const int count = main.*axis.last - new_first + 1;
    Drawable main_to = 0, strip_to = 0, title_to = 0;
    if (line_end(view, axis, count - 1) < view->*axis.extent) {
        // The end of the sheet leaves part of the pane without lines.
        redraw_view(view);
        erase_cursor_frame(view);
    } else {
        LinePlan* plan = static_cast<LinePlan*>(QLmalloc(sizeof(LinePlan) * static_cast<size_t>(count)));
        plan_lines(view, main, axis, old, main_picture, plan);
        if (buffered) main.drawable = main.back_buffer;
        // The cells of the main pane, the cursor's among them (its frame
        // came along with the pixels), go to the server together.
        ZoomBatch batch;
        open_zoom_batch(&batch, view, &main);
        main_to = step_pane(view, &main, axis, plan, count, main_picture, main.drawable);
        erase_cursor_frame(view);
        close_zoom_batch(&batch);
        if (titles) {
            plan_lines(view, main, axis, old, title_picture, plan);
            title_to = step_pane(view, &title, axis, plan, count, title_picture, XtWindow(title.widget));
        }
        // The header strip has only itself to copy from.
        Widget strip = view->*axis.strip;
        if (realized(strip) && XtIsManaged(strip)) {
            plan_lines(view, main, axis, old, nullptr, plan);
            const int across = axis.columns ? strip->core.height : strip->core.width;
            if (copy_lines(XtDisplay(strip), XtWindow(strip), XtWindow(strip), view->window->data_gcs.plain_gc, axis,
                           plan, count, FROM_PANE, across))
                strip_to = XtWindow(strip);
            for (int i = 0; i < count;) {
                int j = i;
                if (plan[i].source == PAINT_LINE) {
                    while (j + 1 < count && plan[j + 1].source == PAINT_LINE) ++j;
                    draw_buttons(view, axis, new_first + i, new_first + j);
                }
                i = j + 1;
            }
        }
        QLfree(plan);
    }
    QLfree(old.more);
    const Drawable shown = main.drawable;
    finish_step(view, main_to, strip_to, title_to, axis, main_kept, title_kept);
    if (buffered && shown != XtWindow(main.widget)) keep_buffer_picture(view, &main, shown, axis.columns);
}

// Handles the exposures already queued for the windows a step copies (a
// window just uncovered): copied first, their unpainted parts would move,
// and their painting would then land where those parts were.
void handle_queued_exposures(SheetView* view, const Axis& axis) {
    Widget widgets[] = {view->main_pane.widget, (view->*axis.title_pane).widget, view->*axis.strip};
    for (Widget widget : widgets) {
        if (!realized(widget)) continue;
        XEvent event;
        while (XCheckTypedWindowEvent(XtDisplay(widget), XtWindow(widget), Expose, &event)) XtDispatchEvent(&event);
    }
}

// Scrolling forward (down or right) by one step.
void step_forward(SheetView* view, const Axis& axis) {
    SheetPane& main = view->main_pane;
    if (!(main.*axis.lines)) return;
    handle_queued_exposures(view, axis);
    // At another zoom the frame moves with the pixels and goes afterwards.
    const bool zoomed = view->zoom != 100 && realized(main.widget);
    if (!zoomed) erase_cursor_frame(view);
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
        if (zoomed) erase_cursor_frame(view);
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
    if (zoomed) {
        zoomed_step(view, axis, first + gone, shift);
        return;
    }
    if (!main.widget || !realized(main.widget)) {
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
    handle_queued_exposures(view, axis);
    if (view->zoom != 100 && realized(main.widget) && main.*axis.lines) {
        const int size = axis.columns ? column_pixel_width(view, &main, previous) : row_pixel_height(view, &main, previous);
        zoomed_step(view, axis, previous, size);
        return;
    }
    erase_cursor_frame(view);
    erase_overlays_in_pane(view, &main);
    erase_overlays_in_pane(view, &(view->*axis.title_pane));
    main.*axis.first = previous;
    layout(view, axis);
    update_bars(view, axis);
    const int shift = main.*axis.lines ? (main.*axis.lines)[1].offset : 0;
    if (!realized(main.widget)) {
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
    const Drawable* drawables;
    int count;
};

Bool is_scroll_exposure(Display*, XEvent* event, XPointer argument) {
    const auto* wait = reinterpret_cast<const ExposureWait*>(argument);
    Drawable drawable;
    if (event->type == GraphicsExpose) drawable = event->xgraphicsexpose.drawable;
    else if (event->type == NoExpose) drawable = event->xnoexpose.drawable;
    else return False;
    for (int i = 0; i < wait->count; ++i)
        if (wait->drawables[i] && wait->drawables[i] == drawable) return True;
    return False;
}

// Takes the exposure events of the copies to the drawables: a part a copy
// could not provide is painted, except in a kept picture, which is then
// not used.
void wait_for_exposures(SheetView* view, const Drawable* drawables, int count) {
    if (!view || !realized(view->main_pane.widget)) return;
    bool any = false;
    for (int i = 0; i < count; ++i) any |= drawables[i] != 0;
    if (!any) return;
    Display* display = XtDisplay(view->main_pane.widget);
    ExposureWait wait = {drawables, count};
    // After the round trip the server has answered every copy.
    XSync(display, False);
    XEvent event;
    while (XCheckIfEvent(display, &event, is_scroll_exposure, reinterpret_cast<XPointer>(&wait))) {
        if (event.type != GraphicsExpose) continue;
        const XGraphicsExposeEvent& e = event.xgraphicsexpose;
        bool picture = false;
        for (SheetPane* pane : {&view->main_pane, &view->title_columns_pane, &view->title_rows_pane})
            if (pane->pictures)
                for (const KeptPicture& kept : pane->pictures->pictures)
                    if (kept.pixmap && kept.pixmap == e.drawable) {
                        lose_pane_picture_area(view, pane, e.drawable, e.x, e.y, e.width, e.height);
                        picture = true;
                    }
        if (!picture) repaint_exposed_area(view, &event);
    }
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

void scroll_by_wheel(SheetView* view, bool forward, bool columns) {
    if (!view) return;
    constexpr int kWheelSteps = 3;
    for (int i = 0; i < kWheelSteps; ++i) {
        const SheetPane& main = view->main_pane;
        const int before = columns ? main.first_column : main.first_row;
        if (columns && forward) scroll_right_one_step(view);
        else if (columns) scroll_left_one_column(view);
        else if (forward) scroll_down_one_step(view);
        else scroll_up_one_row(view);
        const int change = (columns ? view->main_pane.first_column : view->main_pane.first_row) - before;
        if (change == 0) break;
        if (columns) set_view_cursor(view, view->cursor_row, view->cursor_column + change);
        else set_view_cursor(view, view->cursor_row + change, view->cursor_column);
    }
}

void wait_for_scroll_exposures(SheetView* view, Drawable main_pane, Drawable header_strip, Drawable title_pane) {
    const Drawable copied[] = {main_pane, header_strip, title_pane};
    wait_for_exposures(view, copied, 3);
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
        columns_under(view, pane, e.x, e.x + e.width - 1, &first_column, &last_column);
        rows_under(view, pane, e.y, e.y + e.height - 1, &first_row, &last_row);
        paint_cell_block_again(view, pane, first_row, first_column, last_row, last_column);
    } else if (e.drawable == window_of(view->column_buttons)) {
        columns_under(view, &main, e.x, e.x + e.width - 1, &first_column, &last_column);
        for (int column = max_of(first_column, main.first_column); column <= min_of(last_column, main.last_column);
             ++column)
            draw_column_button(view, column, 0);
    } else if (e.drawable == window_of(view->row_buttons)) {
        rows_under(view, &main, e.y, e.y + e.height - 1, &first_row, &last_row);
        for (int row = max_of(first_row, main.first_row); row <= min_of(last_row, main.last_row); ++row)
            draw_row_button(view, row, 0);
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
    // A screenful beyond the last shown row, so that the arrow and the
    // trough still scroll when every used cell is in view.
    const int span = main.last_row - main.first_row;
    const int maximum = max_of(max_of(last_used + 1, min_of(main.last_row + max_of(span, 1), MAX_ROWS + 1)), 2);
    const int minimum = view->title_rows_pane.in_use ? view->title_rows_pane.last_row + 1 : 1;
    const int shown = min_of(span, maximum - 1);
    set_scroll_bar(view->vertical_scroll_bar, minimum, maximum, shown, main.first_row);
}

void update_horizontal_scroll_bar(SheetView* view) {
    if (!view || !view->horizontal_scroll_bar) return;
    RangeRef used;
    const int last_used = sheet_used_range(view->window->workbook, view->sheet, &used) ? used.col2 : 0;
    const SheetPane& main = view->main_pane;
    const int span = main.last_column - main.first_column;
    const int maximum = max_of(last_used + 1, min_of(main.last_column + max_of(span, 1), MAX_COLUMNS));
    const int minimum = view->title_columns_pane.in_use ? view->title_columns_pane.last_column + 1 : 0;
    const int shown = min_of(span, maximum);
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
