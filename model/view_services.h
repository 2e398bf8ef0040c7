// View services: how the model, the formula engine, the file formats and the
// graph descriptions reach the windows of a workbook (repaints and notices,
// the message line, bell and reports, view state and sheet tabs for the file
// formats, the measures that need a window's fonts, overlay units, the
// palette on the display, pictures' images, the drawn trees of graphs)
// without depending on the display layers. The window layer
// installs its table of services when the toolkit starts or a window is
// registered; with nothing installed (a converter, a test without a display)
// every service acts as for a workbook without a window: nothing is drawn,
// get_view_state finds no view, the metric services give the sizes of the
// defaults, and reports go to standard error only.
//
// Callers use the functions below by their usual names; each one passes the
// call to the installed service, or does the no-window default for a missing
// entry.
//
// While the window's repaint-suppressed switch is on (a file is read, a bulk
// operation runs) the cell and range repaints draw nothing; the notices and
// services act regardless.
#pragma once
#include <cstdint>

// The views a workbook window can hold (numbered 0..MAX_VIEWS - 1).
constexpr int MAX_VIEWS = 10;

struct CellAttributes;
struct CellPicture;
struct GraphDescription;
struct GraphObject;
struct CellRecord;
struct RangeRef;

// ---- repainting ----

void repaint_cell(int workbook, int sheet, int row, int column);
// A range in four words (rows, columns word, sheets word).
void repaint_range(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets);
// The positions outside the range that the text of its cells spills over.
void repaint_spill_outside_range(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets);
// Every view: the column and row buttons (also while repaint is suppressed),
// then every cell.
void repaint_workbook(int workbook);
// Repaints, in every view, the formula cells not yet brought up to date in
// the current recalculation pass (or whose value changed), so that the
// visible ones compute as they are drawn.
void repaint_uncomputed_formulas(int workbook);
// The active view's cursor drawn again.
void refresh_cursor(int workbook);

// ---- geometry notices ----

// Row heights or hidden rows changed from that row on.
void row_sizes_changed(int workbook, int first_row);
void column_sizes_changed(int workbook, int first_column);
// The header fonts, metrics and header sizes follow the workbook's default font.
void default_font_changed(int workbook);
// The workbook's default cell attributes were put back under the window (an
// undo): the dialogs that show them show them again.
void cell_defaults_changed(int workbook);
void relayout_workbook_views(int workbook);
void refresh_scroll_bars(int workbook);

// ---- cursor and scrolling on behalf of importers ----
void scroll_active_view_to(int workbook, int row, int column);
void move_active_cursor(int workbook, int row, int column);

// ---- view state for the file formats ----

// 0 for an empty view slot; else 1 with the shown range (a last column of
// which only the first pixel shows is left out, unless it is the only one),
// the zoom, the cursor, whether title rows and columns are in use and the
// range of the titles.
int get_view_state(int workbook, int n, RangeRef* visible, int* zoom, int* cursor_row, int* cursor_column,
                   int* title_rows, int* title_columns, RangeRef* titles);

// Opens or updates view n from a file's values. Sheet 0 means the sheet the
// view already shows (sheet 1 for a new view). Values outside what the
// workbook holds are ignored or clamped (see open_view).
void restore_view(int workbook, int n, int zoom, int sheet, int first_row, int first_column, int last_row,
                  int last_column, int title_rows_first, int title_rows_last, int title_columns_first,
                  int title_columns_last, int cursor_row, int cursor_column, int without_tabs);

// What view n keeps of one sheet: its corner and cursor (the view's own
// when it shows the sheet now) and the titles locked on it.
struct ViewSheetPosition {
    int shown;  // 1 when the view shows the sheet now
    int top_row, left_column, cursor_row, cursor_column;
    int title_rows, title_columns;  // 1 when locked
    int title_rows_first, title_rows_last, title_columns_first, title_columns_last;
};
// 0 when there is no view n or it keeps nothing of the sheet; else 1 with
// the position.
int get_view_sheet_state(int workbook, int n, int sheet, ViewSheetPosition* position);
// What view n keeps of the sheet, from a file's values (a sheet the
// workbook does not have is ignored, rows and columns are kept on the
// sheet); set_sheet_view_state does it for every view of the workbook.
void set_one_view_sheet_state(int workbook, int n, int sheet, int top_row, int left_column, int cursor_row,
                              int cursor_column, int title_rows_first, int title_rows_last,
                              int title_columns_first, int title_columns_last);
void set_sheet_view_state(int workbook, int sheet, int top_row, int left_column, int cursor_row, int cursor_column,
                          int title_rows_first, int title_rows_last, int title_columns_first,
                          int title_columns_last);
// Overlay corners between the units of a file (hundredths of the default
// font's "0" width and line height) and the window's pixels (to_pixels 1)
// or back; 0 and the corners left as they are without a window.
int convert_overlay_units(int workbook, int corners[4], int to_pixels);
// The printer of the print options chosen by its name (from a file).
void select_printer_by_name(int workbook, const char* name);

// Redraws a graph after a recalculation changed its data: a workbook
// graph's image shown in chart cells (n > 0), or the graph window showing a
// scratch graph (n < 0).
void redraw_graph(int workbook, int graph);

// The Edit menu's Undo entry shows the label of the undo kind and the
// sensitivity (once the menu bar exists).
void set_undo_label(int workbook, int kind, int sensitive);
// Whether goal seek can go on (the goal seek dialog's Continue button).
void set_goal_seek_continuable(int workbook, int flag);
// The cursors of the window's graph windows taken away.
void reset_workbook_graph_cursors(int workbook);

// ---- message line ----
// Formats like printf into a 4096-byte buffer (a longer text is cut) and
// shows it in the workbook window's message line.
void set_message_line_format(int workbook, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empties the workbook window's message line.
void clear_message_line(int workbook);

// ---- cell measures ----

// Column widths and row heights are kept in hundredths of the default
// font's "0" width and line height: whole pixels from those units and back,
// halves rounded up on both sides of 0 (negative overlay offsets too); back
// to units gives 0 for a unit of 0 pixels or less.
int size_units_to_pixels(int units, int unit_pixels);
int pixels_to_size_units(int pixels, int unit_pixels);

// The window's default font: the "0" width and the line height in pixels,
// and the offset of a cell's first baseline.
struct WindowMetrics {
    int zero_width, line_height, baseline_offset;
};
// 1 and the metrics for a workbook with a window; 0 without one.
int window_metrics(int workbook, WindowMetrics* metrics);
// A text's extents in the font of the attributes: width across and height
// down by the orientation (turned texts swap them), the font's ascent and
// descent; all 0 without a display.
struct TextExtent {
    int width, height, ascent, descent;
};
TextExtent measure_cell_text(const char* text, const CellAttributes* attributes);

// ---- repaint suppression ----

// The window's switch that makes the cell and range repaints and the header
// label redraws do nothing (nothing to set, and 0, without a window).
void set_repaint_suppressed(int workbook, int on);
int repaint_suppressed(int workbook);

// ---- metric services ----
// Without a window: 0 for the graph font and the pixel, the character and line counts alone for importers, and the text
// left as it is by the wrap and repeat services.
// The width of "0" and the line height of the reference font of charts in
// cells (family 1, style 1, size step 3).
int graph_char_width(int workbook);
int graph_line_height(int workbook);
// Widths and heights for importers that count characters and lines: the
// count in hundredths plus what 4 (2) pixels make.
float column_width_for_characters(int workbook, int characters);
float row_height_for_lines(int workbook, int lines);
// The pixel of palette colour 0..63.
unsigned long window_color_pixel(int workbook, int index);
// Word-wraps the text in place to the width of the column on the sheet in
// the font of the attributes (line feeds replace blanks; a word wider than
// the column stays whole).
void wrap_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text);
// Repeats the text in place across the column, one copy more than fits
// whole; the buffer holds at least 4096 bytes and the result at most 4095.
void repeat_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text);

// The column's width (row's height) on the active view's sheet set to what
// its widest (tallest) content needs; nothing when it holds no value.
void auto_fit_column(int workbook, int column);
void auto_fit_row(int workbook, int row);

// Shows "Cell <column><row>: <display text>" for the cell in the workbook
// window's message line, ringing the bell when asked.
void show_cell_message(int workbook, CellRecord* cell, int bell);

// ---- bell and sheet tabs ----

// The display's bell (nothing without a display).
void ring_bell();
// Refreshes the sheet tabs of every view of the workbook after sheets were
// added (count > 0), deleted (count < 0) or renamed (count 0).
void update_sheet_tabs(int workbook, int first, int count);
// Keeps every view's per-sheet states in step with sheets inserted at first
// or deleted from first.
void insert_view_sheet_states(int workbook, int first, int count);
void delete_view_sheet_states(int workbook, int first, int count);

// The window's palette pixels made again from the workbook's palette (after
// a file set its colours).
void palette_changed(int workbook);
// The header button of a column (columns 1) or row index redrawn in the
// views showing the sheet (every column or row button for index < 0), unless
// repaint is suppressed.
void redraw_header_label(int workbook, int sheet, int columns, int index);
// An overlay the window's overlay editor holds is finished (before the
// overlay list changes under it).
void end_overlay_editing(int workbook);

// ---- picture images ----

// A picture file (X bitmap kind 0, XPM kind 1) read into a picture cell: 1
// when stored; 0 when it cannot be read, and always without a display.
int load_workbook_picture(int workbook, int sheet, int row, int column, const char* path, int kind);
// The image of a picture record freed; a copy of it made for the copy of the
// record (nothing without a display).
void free_picture_image(CellPicture* picture);
void copy_picture_image(const CellPicture* picture, CellPicture* copy);

// ---- the drawn trees of graphs ----

// The sheet the active view shows (1 without a window).
int active_view_sheet(int workbook);
// The object tree of graph n's last drawing copied for the description (null
// when nothing was drawn); the tree of graph n destroyed through its slot;
// a tree that no slot holds freed.
GraphObject* copy_drawn_graph(int workbook, int graph, GraphDescription* description);
void destroy_drawn_graph(int workbook, int graph);
void free_drawn_tree(GraphObject* tree);

// ---- range texts the windows hold ----

// What a window does with one range text it holds: the text to put in its
// place, or null to keep it. The answer is copied before the next call.
using HeldRangeEdit = const char* (*)(const char* text, void* context);
// Every range text of the workbook's graphs that its window holds outside
// the graph descriptions (the fields and the working copy of an open data
// set dialog) handed to the function, always in the same order while
// nothing changes (nothing without a window).
void edit_held_range_texts(int workbook, HeldRangeEdit edit, void* context);

// ---- reports ----

// Whether the workbook has a window (which a fatal error saves from), and
// whether reports can go to it (the window is realized).
int workbook_has_window(int workbook);
int window_can_report(int workbook);
// A report line shown in the window: in the message line with the bell
// (REPORT_MESSAGE_LINE), to the extra hook (REPORT_HOOK), in the error
// dialog (REPORT_DIALOG); the destinations are those bits.
void show_report_in_window(int workbook, const char* line, int destinations);

// ---- the table ----

// One entry per service (set_view_sheet_state takes the view, every view
// for n < 0); a null entry keeps that service's no-window
// default. The entries take what the functions above take (the message line
// takes the text already formatted).
struct ViewServices {
    void (*repaint_cell)(int workbook, int sheet, int row, int column);
    void (*repaint_range)(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets);
    void (*repaint_spill_outside_range)(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets);
    void (*repaint_workbook)(int workbook);
    void (*repaint_uncomputed_formulas)(int workbook);
    void (*refresh_cursor)(int workbook);
    void (*row_sizes_changed)(int workbook, int first_row);
    void (*column_sizes_changed)(int workbook, int first_column);
    void (*default_font_changed)(int workbook);
    void (*cell_defaults_changed)(int workbook);
    void (*relayout_workbook_views)(int workbook);
    void (*refresh_scroll_bars)(int workbook);
    void (*scroll_active_view_to)(int workbook, int row, int column);
    void (*move_active_cursor)(int workbook, int row, int column);
    int (*get_view_state)(int workbook, int n, RangeRef* visible, int* zoom, int* cursor_row, int* cursor_column,
                          int* title_rows, int* title_columns, RangeRef* titles);
    void (*restore_view)(int workbook, int n, int zoom, int sheet, int first_row, int first_column, int last_row,
                         int last_column, int title_rows_first, int title_rows_last, int title_columns_first,
                         int title_columns_last, int cursor_row, int cursor_column, int without_tabs);
    int (*get_view_sheet_state)(int workbook, int n, int sheet, ViewSheetPosition* position);
    void (*set_view_sheet_state)(int workbook, int n, int sheet, int top_row, int left_column, int cursor_row,
                                 int cursor_column, int title_rows_first, int title_rows_last,
                                 int title_columns_first, int title_columns_last);
    int (*convert_overlay_units)(int workbook, int corners[4], int to_pixels);
    void (*select_printer_by_name)(int workbook, const char* name);
    void (*redraw_graph)(int workbook, int graph);
    void (*set_undo_label)(int workbook, int kind, int sensitive);
    void (*set_goal_seek_continuable)(int workbook, int flag);
    void (*reset_workbook_graph_cursors)(int workbook);
    void (*show_message_line)(int workbook, const char* text);
    int (*window_metrics)(int workbook, WindowMetrics* metrics);
    TextExtent (*measure_cell_text)(const char* text, const CellAttributes* attributes);
    void (*set_repaint_suppressed)(int workbook, int on);
    int (*repaint_suppressed)(int workbook);
    int (*graph_char_width)(int workbook);
    int (*graph_line_height)(int workbook);
    float (*column_width_for_characters)(int workbook, int characters);
    float (*row_height_for_lines)(int workbook, int lines);
    unsigned long (*window_color_pixel)(int workbook, int index);
    void (*wrap_text_to_column)(int workbook, int sheet, int column, const CellAttributes* attributes, char* text);
    void (*repeat_text_to_column)(int workbook, int sheet, int column, const CellAttributes* attributes,
                                  char* text);
    void (*auto_fit_column)(int workbook, int column);
    void (*auto_fit_row)(int workbook, int row);
    void (*show_cell_message)(int workbook, CellRecord* cell, int bell);
    void (*ring_bell)();
    void (*update_sheet_tabs)(int workbook, int first, int count);
    void (*insert_view_sheet_states)(int workbook, int first, int count);
    void (*delete_view_sheet_states)(int workbook, int first, int count);
    int (*load_workbook_picture)(int workbook, int sheet, int row, int column, const char* path, int kind);
    void (*free_picture_image)(CellPicture* picture);
    void (*copy_picture_image)(const CellPicture* picture, CellPicture* copy);
    void (*palette_changed)(int workbook);
    unsigned long (*color_index_pixel)(int number);
    void (*palette_rgb)(unsigned short table[64][3]);
    void (*redraw_header_label)(int workbook, int sheet, int columns, int index);
    void (*end_overlay_editing)(int workbook);
    int (*active_view_sheet)(int workbook);
    GraphObject* (*copy_drawn_graph)(int workbook, int graph, GraphDescription* description);
    void (*destroy_drawn_graph)(int workbook, int graph);
    void (*free_drawn_tree)(GraphObject* tree);
    void (*edit_held_range_texts)(int workbook, HeldRangeEdit edit, void* context);
    int (*workbook_has_window)(int workbook);
    int (*window_can_report)(int workbook);
    void (*show_report_in_window)(int workbook, const char* line, int destinations);
};

// Installs the table (copied); null goes back to the no-window defaults.
void install_view_services(const ViewServices* services);
// The table in force (every entry null when none is installed).
const ViewServices& installed_view_services();
