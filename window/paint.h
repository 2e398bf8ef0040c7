// Cell painting: drawing cell positions into the panes of a view, the cell
// cursor, and the expose, resize, pointer and drag handling of the panes.
//
// The cell painter itself is not built yet: the operations below keep the
// geometry, the cursor position and the header buttons right, and leave
// the cells unpainted (each says what it does so far).
#pragma once
#include <X11/Intrinsic.h>

struct SheetView;
struct SheetPane;

// Paints a block of positions of a pane.
void paint_cell_block(SheetView* view, SheetPane* pane, int first_row, int first_column, int last_row,
                      int last_column);
// Repaints every position of an in-use pane.
void repaint_pane(SheetView* view, SheetPane* pane);
// Repaints one position when the pane is in use and shows it.
void repaint_pane_cell(SheetView* view, SheetPane* pane, int row, int column);
// Repaints the part of a range (four words) that the pane shows.
void repaint_pane_range(SheetView* view, SheetPane* pane, int row1, int row2, unsigned columns, unsigned sheets);
// The main pane with its column and row buttons and, with locked titles,
// the title panes with their buttons.
void redraw_view(SheetView* view);
void draw_cell_cursor(SheetView* view, int row, int column);
// Moves the view's cursor (clamped into the main pane, off hidden rows and
// columns); the view becomes the window's active view.
void set_view_cursor(SheetView* view, int row, int column);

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
