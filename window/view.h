// Sheet views: the records of a view onto one sheet of a workbook, its four
// drawing panes and the per-sheet scroll and title state. View 0 lives in the
// main window's form; views 1..9 have shells of their own.
//
// The widget tree of a view is not built yet: open_view leaves every view
// slot empty, so a main window has no view and the operations below that
// act on a view do nothing for a null one.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

struct WorkbookWindow;
struct LineGeometry;
struct FormatPopupRecord;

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

// Opens view n of the window (building it when its slot is empty) or
// updates it with zoom, sheet, visible range, title rows and columns and
// cursor, and returns it. The view builder is not there yet: the slot stays
// empty and the result is null.
SheetView* open_view(WorkbookWindow* window, int n, int zoom, int sheet, int first_row, int first_column,
                     int last_row, int last_column, int title_rows_first, int title_rows_last,
                     int title_columns_first, int title_columns_last, int cursor_row, int cursor_column,
                     int without_tabs);
// Closes an extra view; nothing for a null view or view 0.
void close_view(SheetView* view);
// Removes the locked titles of the view.
void unlock_titles(SheetView* view);
// Changes the zoom of the view (percent).
void set_view_zoom(SheetView* view, int zoom);
// Scrolls the view to its title origin and puts the cursor there.
void go_home(SheetView* view);
// Cancels a pending cell-note popup of the window and takes a shown one away.
void hide_note_popup(WorkbookWindow* window);
