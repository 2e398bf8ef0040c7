// Cursor motion and scrolling of a view's main pane, and its two scroll bars.
#pragma once
#include <X11/Intrinsic.h>

struct SheetView;
struct WorkbookWindow;

// Moves the cursor to a cell, scrolling as needed; a hidden column is refused.
void goto_cell(SheetView* view, int row, int column);
// Scrolls to the title origin and puts the cursor there.
void go_home(SheetView* view);
// Makes (row, column) the top-left cell and puts the cursor there.
void scroll_view_to(SheetView* view, int row, int column);
// One row or column, keeping the rest of the pane.
void scroll_down_one_step(SheetView* view);
void scroll_up_one_row(SheetView* view);
void scroll_left_one_column(SheetView* view);
void scroll_right_one_step(SheetView* view);
// Repaints the main pane, through its hidden buffer when double-buffered
// paging is on.
void show_view_buffer(SheetView* view);
void update_vertical_scroll_bar(SheetView* view);
void update_horizontal_scroll_bar(SheetView* view);
void update_vertical_scroll_bars(WorkbookWindow* window);
void update_horizontal_scroll_bars(WorkbookWindow* window);
// The seven callbacks of "vScroll" and "hScroll" (client data: the view).
void vertical_scroll_callbacks(Widget widget, XtPointer view, XtPointer call_data);
void horizontal_scroll_callbacks(Widget widget, XtPointer view, XtPointer call_data);
