// Sheet views: one window onto one sheet of a workbook. View 0 lives in the
// main window's form; views 1..9 have shells of their own. Each view has a
// select-all corner button, the column and row button strips, four drawing
// panes (locked titles split the cell area into the corner, the title rows,
// the title columns and the scrolled main pane), two scroll bars and a strip
// of sheet tabs with six arrow buttons.
//
// All pixel sizes kept here are unzoomed; a value is zoomed for the screen
// as value × zoom / 100 (integer division) when a widget is sized or a
// coordinate drawn. A pane's extent taken from its window's pixels is
// rounded up (unzoomed_extent), so that the pane covers all of them.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

#include "model/view_services.h"

struct WorkbookWindow;
struct LineGeometry;
struct FormatPopupRecord;
struct PanePictures;

// One drawing pane of a view. Sizes are unzoomed pixels.
struct SheetPane {
    Widget widget;
    Drawable buffer_a;      // the two display buffers of a double-buffered pane,
    Drawable buffer_b;      // both the pane window otherwise
    Drawable back_buffer;   // the buffer drawn into next
    Drawable drawable;      // where the cell painter draws
    LineGeometry* columns;  // one per shown column, first column at index 0
    LineGeometry* rows;     // one per shown row
    int32_t width;
    int32_t height;
    int32_t row_capacity;
    int32_t column_capacity;
    int32_t first_row;
    int32_t first_column;
    int32_t last_row;
    int32_t last_column;
    int32_t in_use;
    PanePictures* pictures;  // kept for one-step scrolls at another zoom than 100, or null
};

// What a view remembers of each sheet it has shown.
struct ViewSheetState {
    int32_t title_rows_first;  // 0 when none
    int32_t title_rows_last;
    int32_t top_row;
    int32_t cursor_row;
    int16_t title_columns_first;
    int16_t title_columns_last;
    int16_t left_column;
    int16_t cursor_column;
    uint8_t lock_flags;        // bit 0 title rows locked, bit 1 title columns locked
};

enum ViewLockFlag : uint8_t { LOCK_TITLE_ROWS = 1, LOCK_TITLE_COLUMNS = 2 };

struct SheetView {
    int32_t number;            // 0 the main view, 1..9 extra views
    Widget shell;              // extra views only
    Widget form;               // mainForm of the main window for view 0
    Widget cell_editor;        // the in-cell editor, or null
    Widget entry_widget;       // where typed cell text goes
    Widget corner_frame;
    Widget title_columns_frame;
    Widget title_column_buttons_frame;  // "TitleColumnFrame"
    Widget title_column_buttons;        // "rowTitleBorder"
    Widget title_rows_frame;
    Widget title_row_buttons_frame;     // first "rowFrame"
    Widget title_row_buttons;           // "colTitleBorder"
    Widget main_frame;
    Widget row_buttons_frame;           // second "rowFrame"
    Widget row_buttons;                 // "rowBorder"
    Widget column_buttons_frame;        // "columnFrame"
    Widget column_buttons;              // "columnBorder"
    Widget vertical_scroll_bar;         // "vScroll"
    Widget horizontal_scroll_bar;       // "hScroll"
    Widget tab_frame;                   // "tabFrame"
    Widget tab_form;
    Widget left_arrows_form;
    Widget first_tab_arrow;             // "topTabArrow"
    Widget page_left_tab_arrow;         // "pageleftTabArrow"
    Widget left_tab_arrow;              // "leftTabArrow"
    Widget sheet_tabs;                  // "tabArea"
    Widget right_arrows_form;
    Widget right_tab_arrow;             // "rightTabArrow"
    Widget page_right_tab_arrow;        // "pagerightTabArrow"
    Widget last_tab_arrow;              // "bottomTabArrow"
    Widget button_row;                  // "viewRC" of an extra view
    Widget button_separator;            // "viewSep" of an extra view
    Widget select_all_frame;            // "sabFrame"
    Widget select_all_button;           // "viewSelectAllB"
    Widget help_button;                 // "viewHelpB"
    Widget close_button;                // "viewCancelB"
    FormatPopupRecord* popup_menu;
    SheetPane corner_pane;              // "topLeftCornerData"
    SheetPane title_rows_pane;          // "colTitleData"
    SheetPane title_columns_pane;       // "rowTitleData"
    SheetPane main_pane;                // "dataArea"
    ViewSheetState* sheet_states;       // one per sheet slot of the workbook
    WorkbookWindow* window;
    int32_t sheet_state_capacity;
    int32_t sheet;                      // the sheet shown, 1-based
    int32_t cursor_row;
    int32_t cursor_column;
    int32_t zoom;                       // percent, 10..400
    int32_t row_header_width;           // pixels, never zoomed
    int32_t column_header_height;
    int32_t data_width;                 // unzoomed size of the main pane
    int32_t data_height;
    int32_t titles_locked;
    int32_t origin_row;
    int32_t origin_column;
    int32_t title_columns_width;
    int32_t title_rows_height;
};

constexpr int MIN_ZOOM = 10;
constexpr int MAX_ZOOM = 400;

// ---- opening, laying out and closing ----

// Opens view n (0..9) of the window, building it when its slot is empty, or
// updates it: zoom, sheet, the main pane's first and last row and column,
// title rows and columns (rows <= 0 or columns < 0: none), cursor. Returns
// the view.
SheetView* open_view(WorkbookWindow* window, int n, int zoom, int sheet, int first_row, int first_column,
                     int last_row, int last_column, int title_rows_first, int title_rows_last,
                     int title_columns_first, int title_columns_last, int cursor_row, int cursor_column,
                     int without_tabs);
// Builds a view record and its widget tree.
SheetView* create_view_widgets(WorkbookWindow* window, int main_view, int without_tabs);
// First-time header sizes and pane extents.
void init_view_geometry(SheetView* view);
// Computes the title extents and sizes every widget of the cell area; with
// keep the cell area keeps its size on the screen, without it the shell
// follows the panes' extents.
void layout_view_panes(SheetView* view, int keep);
void layout_window_views(WorkbookWindow* window);
// A view's window that reaches past the screen (the frame the window
// manager puts around it counted) is laid out again within it, as the
// range it shows asks; a window that fits is left as it is.
void fit_view_to_screen(SheetView* view);
// The panes (keeping the cell area's size), the columns, the horizontal
// scroll bar, the rows and the vertical scroll bar laid out again, and with
// redraw the whole view drawn again.
void relayout_view(SheetView* view, int redraw);
// Locked titles that leave the main pane less than a row or a column (a
// window made smaller by hand), or show fewer of their lines than they hold
// (a window grown again), are laid out again for the room the window gives
// the cell area, and the view is drawn again.
void fit_titles_to_cell_area(SheetView* view);
// Attaches the strips and panes of the cell area to their neighbours by
// what is shown: the column strip (when the header strips are on) right of
// the title-column strip or the row strip, the panes under the column strip
// and right of the row strip, title panes before the main pane.
void attach_view_frames(SheetView* view);
// Pixel sums of a pane's rows (columns) first..last on the view's sheet; 0
// for a pane out of use.
int sum_visible_row_heights(const SheetView* view, const SheetPane* pane);
int sum_visible_column_widths(const SheetView* view, const SheetPane* pane);
// Sets the drawables of the four panes (double buffers for the main pane
// when a double-buffering setting is on).
void realize_view_drawables(SheetView* view);
// Makes the two display buffers of a pane: two off-screen pixmaps of the
// pane window's size, cleared to its background. Returns 2, or 0 when the
// pane draws into its window.
int create_pane_buffers(SheetPane* pane);
// Remakes the buffers after the pane window changed its size.
void resize_pane_buffers(SheetPane* pane);
// Frees the buffers; the pane draws into its window again.
void free_pane_buffers(SheetPane* pane);
// Frees the record and what it owns (geometry, states), not its widgets nor
// its pane buffers, which go with the widgets (free_pane_buffers first).
void free_view_record(SheetView* view);
// Closes an extra view; nothing for a null view or view 0.
void close_view(SheetView* view);
// Moves an extra view's shell 50 × n pixels right of and below the main shell.
void place_view_shell(SheetView* view);

// Widget callbacks (client data: the view).
void close_view_callback(Widget widget, XtPointer view, XtPointer call_data);
void view_help_callback(Widget widget, XtPointer view, XtPointer call_data);
void select_all_callback(Widget widget, XtPointer view, XtPointer call_data);
void focus_pane_on_map(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
// FocusIn of the view's shell (the main window's for view 0): the window
// that a window manager or a program gives the keyboard at the user's act
// (a title bar, Alt+Tab, a task bar or pager, the focus following the
// pointer) has the active view; not when the keyboard comes back from a
// menu, comes with a click on the main window's bars, or is the manager's
// fallback as a dialog of the program closes (see note_dialog_closed): the
// keyboard then goes back where the user worked.
void view_shell_focus(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
// A dialog or message of the window closed (its shell popped down), shown
// over the dialog over_dialog (null when over a sheet window): until the
// user's next key or click, and for a short while at most, the keyboard a
// window manager moves to one of the program's windows changes no active
// view and is given back (return_keyboard_after_close).
void note_dialog_closed(WorkbookWindow* window, Widget closed_shell, Widget over_dialog);
// Where the keyboard belongs once a dialog closed, given the window of the
// dialog it was shown over (None for none): that dialog while it is up, in
// the widget that had the keys (the field it starts in instead of a push
// button clicked); else the edit widget of an entry under way; else the
// active view's main pane. Null when there is none.
Widget keyboard_place_after_close(WorkbookWindow* window, Window over_dialog_window);
// Gives that place the keyboard; holding_shell is the shell that holds it
// now (null when unknown).
void return_keyboard_after_close(WorkbookWindow* window, Window over_dialog_window, Widget holding_shell);

// ---- the active view ----

// The view whose window the shell is: view 0 for a main window's shell, an
// extra view for its own; null for any other shell.
SheetView* view_of_shell(Widget shell);
// The shell of the window the user works in: the main window or the extra
// view that holds the keyboard, else the active view's window.
Widget shell_worked_in(const WorkbookWindow* window);
// Called with every event from the server before it is dispatched: a click
// that comes to an extra view or to the main view's part of the main window
// makes that window's view the active view, unless text is being typed (see
// make_view_active). The main window's menu bar, tool bar, address box,
// edit line and message line serve the active view: a click there leaves it
// as it is.
void follow_input_to_view(const XEvent* event);
// Called after an event from the server was dispatched: a key or click that
// went to a pulldown or popup menu is marked off, so that the keyboard the
// menu gave back as it closed is told from a window manager's later move.
void input_dispatched(const XEvent* event);
void scroll_sheet_tabs(Widget arrow, XtPointer view, XtPointer call_data);
void sheet_tab_selected(Widget widget, XtPointer view, XtPointer call_data);

// ---- per-sheet state, titles, zoom, sheets ----

// Stores one sheet's state: title rows <= 0 and title columns < 0 mean none.
void set_view_sheet_state(SheetView* view, int sheet, int top_row, int left_column, int cursor_row,
                          int cursor_column, int title_rows_first, int title_rows_last, int title_columns_first,
                          int title_columns_last);
// The window layer's view services of the views' per-sheet states
// (set_sheet_view_state and get_view_sheet_state in model/view_services.h):
// set_view_sheet_state on view n, or on every open view for n < 0.
void window_set_view_sheet_state(int workbook, int n, int sheet, int top_row, int left_column, int cursor_row,
                                 int cursor_column, int title_rows_first, int title_rows_last,
                                 int title_columns_first, int title_columns_last);
int window_get_view_sheet_state(int workbook, int n, int sheet, ViewSheetPosition* position);
// Locks the rows above and the columns left of the cursor.
void lock_titles(SheetView* view);
void unlock_titles(SheetView* view);
// Changes the zoom (percent), keeping the cell area's size on the screen.
void set_view_zoom(SheetView* view, int zoom);
// The unzoomed extent of a pane whose window is the given number of pixels
// long at the zoom: the least whose zoomed length covers every one of them
// (pixels × 100 / zoom rounded up), so that each pixel shows a line of the
// pane and a line drawn whole to the window's edge is not cut off.
int unzoomed_extent(int pixels, int zoom);
// Switches the view to another sheet, restoring that sheet's titles and cursor.
void show_sheet_in_view(SheetView* view, int sheet);
// The same without keeping the state of the sheet the view showed (it was
// deleted).
void show_saved_sheet_in_view(SheetView* view, int sheet);

// ---- the in-cell editor ----

void create_in_cell_editor(WorkbookWindow* window, SheetView* view);
void place_in_cell_editor(SheetView* view, int sheet, int row, int column);
void open_in_cell_editor(SheetView* view);

// ---- the cell-note popup ----

// Installs (or, without notes or with noteDelay 0, removes) the pointer
// handlers of the four panes.
void install_note_handlers(SheetView* view);
void note_pointer_motion(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
void note_pointer_leave(Widget widget, XtPointer view, XEvent* event, Boolean* dispatch);
// Time-out procedure: shows the note under the pointer.
void show_note_popup(XtPointer view, XtIntervalId* id);
// Cancels a pending cell-note popup of the window and takes a shown one away.
void hide_note_popup(WorkbookWindow* window);
// A newly allocated (QLmalloc) copy of a note text, wrapped when a line is
// longer than 30 characters; *lines gets the line count.
char* wrap_note_text(const char* text, int* lines);

// Redraws the headers and panes and, for the active view, the cursor.
void repaint_view_contents(SheetView* view);
