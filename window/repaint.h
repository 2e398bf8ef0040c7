// Repaint interface: how the model, the formula engine and the file readers
// ask the windows of a workbook to redraw, and the services that need a
// window's metrics. Every operation does nothing for a workbook without a
// window.
//
// While the window's repaint-suspended switch is on (a file is read, a bulk
// operation runs) the cell and range repaints draw nothing; the notices and
// services act regardless.
#pragma once
#include <cstdint>

struct CellAttributes;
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

// ---- metric services (for a workbook with a window) ----
// The width of "0" and the line height of the reference font of charts in
// cells (family 1, style 1, size step 3).
int graph_char_width(int workbook);
int graph_line_height(int workbook);
// Graph sizes are kept in units of the reference font's "0" width and line
// height; on the screen they are whole pixels, rounded to nearest and at
// least 1 (a size of 0, a negative one or NaN from a damaged file too),
// at most 32767.
int graph_units_to_pixels(float units, int unit_pixels);
// Graph n's width and height in pixels (1 x 1 for no such graph).
void graph_pixel_size(int workbook, int graph, int* width, int* height);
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
