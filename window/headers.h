// Column and row geometry of the sheet panes and the header strips: the
// pixel layout of the columns and rows a pane shows (LineGeometry arrays),
// hit testing, the column and row buttons with their labels, and the pointer
// in the two header strips: a click selects whole columns or rows, a drag
// extends the selection and scrolls, and a drag near a border resizes a
// column or row with an XOR guide line.
//
// Geometry is in unzoomed pixels; drawing applies the view's zoom to every
// edge (x × zoom / 100, integer arithmetic), and hit testing compares a
// window pixel with those drawn edges, so that a pixel always belongs to
// what is drawn on it. Everything is told for columns; the row twins differ
// only where their comments say.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

#include "model/range_util.h"

struct SheetView;
struct SheetPane;
struct WorkbookWindow;

// One column (row) from the pane's first shown index on.
struct LineGeometry {
    int16_t size;          // unzoomed pixels; 0 when hidden
    uint16_t hidden;       // 1 when hidden
    int32_t offset;        // distance of the leading edge from the pane origin
    int32_t next_visible;  // hidden: the first index after its hidden block; else 0
};

// Flags of column_at_x and row_at_y.
enum LineEdgeFlag : int {
    EDGE_LEFT = 1,    // x before the pane
    EDGE_RIGHT = 2,   // x beyond the pane, or on a column cut off at its right edge
    EDGE_ABOVE = 4,
    EDGE_BELOW = 8,
};

// ---- geometry ----

// Lays out the main pane's columns from its first column until the pane's
// width is filled (hidden columns get entries of size 0), shares them with
// the title-rows pane, and returns the array's capacity.
int layout_view_columns(SheetView* view);
int layout_view_rows(SheetView* view);
void layout_window_columns(WorkbookWindow* window);
void layout_window_rows(WorkbookWindow* window);
// Unzoomed x of the column's left edge relative to the pane origin, also for
// columns outside the pane's span.
int column_x_offset(const SheetView* view, const SheetPane* pane, int column);
int row_y_offset(const SheetView* view, const SheetPane* pane, int row);
// The laid-out size of a shown column (0 when hidden), else its width in pixels.
int column_pixel_width(const SheetView* view, const SheetPane* pane, int column);
int row_pixel_height(const SheetView* view, const SheetPane* pane, int row);
// Pixel width of the sum of the widths of the range's columns on the active
// view's sheet.
int columns_pixel_width(WorkbookWindow* window, RangeRef range);
// The unzoomed pane pixel drawn on a window pixel: the last one whose
// zoomed place (value × zoom / 100, where every edge of a cell, a header
// button or an overlay is drawn) is at or before it; several share a pixel
// below 100 %, one covers several above.
int unzoomed_pixel(const SheetView* view, int pixel);
// Whether a window pixel shows some of the unzoomed pixels first..last.
bool pixel_shows(const SheetView* view, int pixel, int first, int last);
// The column (row) drawn on window x (y): the last whose left edge is drawn
// at or before it, with its slot in the geometry array (-1 before the
// first); returns LineEdgeFlag bits.
int column_at_x(const SheetView* view, const SheetPane* pane, int x, int* column, int* slot);
int row_at_y(const SheetView* view, const SheetPane* pane, int y, int* row, int* slot);
// The first and last columns (rows) drawn on window pixels from..to.
void columns_under(const SheetView* view, const SheetPane* pane, int from, int to, int* first, int* last);
void rows_under(const SheetView* view, const SheetPane* pane, int from, int to, int* first, int* last);

// ---- header buttons ----

void draw_column_button(SheetView* view, int column, int pressed);
void draw_row_button(SheetView* view, int row, int pressed);
// The buttons of a span, stepping over hidden blocks.
void draw_column_buttons(SheetView* view, int first, int last);
void draw_row_buttons(SheetView* view, int first, int last);
void redraw_column_buttons(SheetView* view);
void redraw_row_buttons(SheetView* view);
// Whether the view's rows are lower than their numbers (columns narrower
// than their letters), so that only every few lines show theirs, drawn over
// the neighbouring buttons: pixels of the strip moved by a scroll then no
// longer match, and it is drawn again.
bool header_labels_sparse(const SheetView* view, int columns);
// The buttons over the locked title columns ("rowTitleBorder") and beside
// the locked title rows ("colTitleBorder").
void draw_title_column_button(SheetView* view, int column, int pressed);
void draw_title_row_button(SheetView* view, int row, int pressed);
void redraw_title_column_buttons(SheetView* view);
void redraw_title_row_buttons(SheetView* view);

// ---- relayout ----

// After widths or visibility changed from the column on: every view of the
// window lays out its columns again and redraws what moved.
void relayout_window_columns_from(WorkbookWindow* window, int first);
void relayout_window_rows_from(WorkbookWindow* window, int first);
// Called by the hide and unhide commands before they re-lay out; it does nothing.
void dimension_change_hook();

// ---- the pointer in the strips ----

// 1 when window x lies in the resize zone left of a column's right border:
// the last few pixels of its button, never more than the far half of it,
// so that a button of a zoomed-out view can still be clicked to select.
int near_column_border(SheetView* view, int x);
int near_row_border(SheetView* view, int y);
void set_column_resize_cursor(SheetView* view, int on);
void set_row_resize_cursor(SheetView* view, int on);
// The XOR guide line at window x across the column strip, the main pane and
// the title-rows pane; drawing it twice erases it.
void draw_column_guide(SheetView* view, int x);
void move_column_guide(SheetView* view, int x);
void erase_column_guide(SheetView* view);
void draw_row_guide(SheetView* view, int y);
void move_row_guide(SheetView* view, int y);
void erase_row_guide(SheetView* view);
// Scrolls while a header drag is held beyond the pane's edge.
void autoscroll_column_drag(SheetView* view);
void autoscroll_row_drag(SheetView* view);

// Callbacks of "columnBorder", "rowBorder", "rowTitleBorder" and
// "colTitleBorder" (client data: the view). The motion and leave handlers
// are event handlers.
void expose_column_strip(Widget widget, XtPointer view, XtPointer call_data);
void expose_row_strip(Widget widget, XtPointer view, XtPointer call_data);
void expose_title_column_strip(Widget widget, XtPointer view, XtPointer call_data);
void expose_title_row_strip(Widget widget, XtPointer view, XtPointer call_data);
void column_strip_input(Widget widget, XtPointer view, XtPointer call_data);
void row_strip_input(Widget widget, XtPointer view, XtPointer call_data);
void column_strip_motion(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
void row_strip_motion(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
void column_strip_leave(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
void row_strip_leave(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
void column_strip_resize(Widget widget, XtPointer view, XtPointer call_data);
void row_strip_resize(Widget widget, XtPointer view, XtPointer call_data);
