// Cell painting: drawing cell positions into the panes of a view (fill,
// selection highlight, charts and pictures, grid and page-break lines, note
// marks, borders, text, the marks of numbers that do not fit, overlays),
// the cell cursor, and the expose, resize, pointer and drag handling of the
// panes. At a zoom other than 100 a decorated position is drawn full size
// off screen and scaled into the pane.
#pragma once
#include <X11/Intrinsic.h>

struct SheetView;
struct SheetPane;
struct WorkbookWindow;

// The pixel cells are painted with for a colour of the palette (an index
// outside 1..63 gives the window's first palette entry).
Pixel palette_pixel(const WorkbookWindow* window, int index);
// Draws one position of the pane completely; nothing for a position the
// pane does not show, outside the sheet or the workbook's limits, or of no
// width or height (a hidden row or column).
void paint_cell(SheetView* view, SheetPane* pane, int row, int column, int highlighted);
// Paints a block of positions of a pane, row by row, stepping over hidden
// column blocks; selected positions are highlighted.
void paint_cell_block(SheetView* view, SheetPane* pane, int first_row, int first_column, int last_row,
                      int last_column);
// The same for cells shown as before, only elsewhere or after their pixels
// were lost (a scroll, an exposure): the pictures kept of the pane for
// zoomed scrolls still show them as they are.
void paint_cell_block_again(SheetView* view, SheetPane* pane, int first_row, int first_column, int last_row,
                            int last_column);
// Repaints every position of an in-use pane (its window cleared first
// unless the pane is double-buffered).
void repaint_pane(SheetView* view, SheetPane* pane);
// Repaints one position when the pane is in use and shows it.
void repaint_pane_cell(SheetView* view, SheetPane* pane, int row, int column);
// Repaints the part of a range (four words) that the pane shows.
void repaint_pane_range(SheetView* view, SheetPane* pane, int row1, int row2, unsigned columns, unsigned sheets);
// The main pane with its column and row buttons and, with locked titles,
// the title panes with their buttons.
void redraw_view(SheetView* view);
// The cursor frame around the position in the main pane.
void draw_cell_cursor(SheetView* view, int row, int column);
// Moves the view's cursor (clamped into the main pane, off hidden rows and
// columns). In the active view the old frame is erased, the new one drawn,
// and, unless an entry is under way, the cell-address field and the edit
// line show the cell; any other view keeps the position until it is
// active again.
void set_view_cursor(SheetView* view, int row, int column);
// The one way a view becomes the window's active view: the view the user
// last acted in (a key, a click, the keyboard focus), or the one a command
// hands the user (a new view, the main view after a close or an open, the
// edit view after a cancel). The cursor frame leaves the view that was
// active and is drawn at this view's cursor, whose cell the address box,
// the edit line and the tool bar show; typed entries and the commands go to
// it. Nothing when the view is active already.
void make_view_active(SheetView* view);
// A press of a pointer button (1 to 3) into the view's cells or header
// strips: the view becomes active and takes the keys that follow, whichever
// window had the keyboard (a window manager may leave it where it was).
// While text is typed, button 1 points at the view's cells for it instead:
// the view is active and takes the keys until the pointing ends, and the
// keyboard stays with the text; the other buttons change nothing then.
void point_or_act_in(SheetView* view, unsigned button);
// Moves the cursor while button 1 is held with the pointer outside the pane.
void autoscroll_while_dragging(SheetView* view);
// The graph a chart cell shows at the position (an alias traced to its
// master), else 0.
int graph_number_at_cell(WorkbookWindow* window, int sheet, int row, int column);
// Whether the selection of the window highlights the position of the view.
int position_selected(const WorkbookWindow* window, const SheetView* view, int row, int column);

// Callbacks of the four panes (client data: the view).
void expose_data_pane(Widget widget, XtPointer view, XtPointer call_data);
void expose_corner_title_pane(Widget widget, XtPointer view, XtPointer call_data);
void expose_col_title_pane(Widget widget, XtPointer view, XtPointer call_data);
void expose_row_title_pane(Widget widget, XtPointer view, XtPointer call_data);
void data_pane_input(Widget widget, XtPointer view, XtPointer call_data);
void title_pane_input(Widget widget, XtPointer view, XtPointer call_data);
void resize_data_pane(Widget widget, XtPointer view, XtPointer call_data);
void data_pane_leave(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
void drag_select_cells(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
