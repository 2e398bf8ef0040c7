// Cursor motion and scrolling of a view's main pane, and its two scroll
// bars. Going to a cell, home, pages and the jumps repaint the pane; one
// row or column copies the pixels that stay visible and paints only the new
// strip. With a double-buffering setting on, the repaint or the strip goes
// to the pane's hidden buffer, which is then shown in one copy.
//
// The moves read the window's extending bit (Shift held): with it they
// extend the selection to the new cursor, without it they clear it.
#pragma once
#include <X11/Intrinsic.h>

struct SheetView;
struct WorkbookWindow;

// ---- cursor motion (motion.cpp) ----

// Moves the cursor to a cell, scrolling as needed; a hidden column is
// refused with "Column is hidden".
void goto_cell(SheetView* view, int row, int column);
// Scrolls to the title origin and puts the cursor there.
void go_home(SheetView* view);
// Makes (row, column) the top-left cell and puts the cursor there.
void scroll_view_to(SheetView* view, int row, int column);
// Makes (row, column) the top-left cell and moves the cursor by as much.
void scroll_view_keep_cursor(SheetView* view, int row, int column);
// One screen.
void page_down(SheetView* view);
void page_up(SheetView* view);
void page_screen_right(SheetView* view);
void page_screen_left(SheetView* view);
// One visible cell.
void move_cursor_down(SheetView* view);
void move_cursor_up(SheetView* view);
void move_cursor_right(SheetView* view);
void move_cursor_left(SheetView* view);
// To the end of the run of filled or empty cells in the direction of the
// arrow keysym (XK_Left, XK_Up, XK_Right, XK_Down).
void jump_to_run_end(SheetView* view, unsigned long keysym);
// The Tab order in the active view: forwards (0) or backwards (1), over the
// unprotected cells while the workbook is protected.
void tab_to_next_cell(WorkbookWindow* window, int backwards);
// Tells the range watchers (action 0x200) what the main pane now shows.
void notify_visible_range(SheetView* view);

// ---- scrolling (scroll.cpp) ----

// One row or column, keeping the rest of the pane.
void scroll_down_one_step(SheetView* view);
void scroll_up_one_row(SheetView* view);
// The mouse wheel: three one-step scrolls down (forward) or up, of columns
// instead of rows when asked; the cursor keeps its place on the screen.
void scroll_by_wheel(SheetView* view, bool forward, bool columns);
void scroll_left_one_column(SheetView* view);
void scroll_right_one_step(SheetView* view);
// Repaints the main pane, through its hidden buffer when double-buffered
// paging is on.
void show_view_buffer(SheetView* view);
// Takes the exposure events of the copies of a one-step scroll and paints
// what the copies could not provide. Only the drawables given (not 0) were
// copied to; their events are queued after a round trip, so this never
// blocks.
void wait_for_scroll_exposures(SheetView* view, Drawable main_pane, Drawable header_strip, Drawable title_pane);
// Repaints the cells or header buttons under a GraphicsExpose rectangle.
void repaint_exposed_area(SheetView* view, XEvent* event);
// Discards the display's queued pointer-drag events.
void drop_pending_motion_events(Display* display);

void update_vertical_scroll_bar(SheetView* view);
void update_horizontal_scroll_bar(SheetView* view);
void update_vertical_scroll_bars(WorkbookWindow* window);
void update_horizontal_scroll_bars(WorkbookWindow* window);
// The seven callbacks of "vScroll" and "hScroll" (client data: the view).
void vertical_scroll_callbacks(Widget widget, XtPointer view, XtPointer call_data);
void horizontal_scroll_callbacks(Widget widget, XtPointer view, XtPointer call_data);
