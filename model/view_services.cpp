/*
 * Routes the model's requests to a user interface through one table of function pointers, so that
 * model code can run with or without a window. A front end installs its table first; from then on
 * each forwarding function looks up its own pointer and calls it with the arguments it was given.
 * When a pointer is null, a notice does nothing and a query answers with a fixed fallback. The
 * table is shared by the whole process, and the workbook number passed along tells the services
 * which workbook is meant. The conversions between size units and pixels are computed here and
 * need no service.
 */
#include "model/view_services.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

// Value-initialized, so every pointer is null until a table is installed, and calls made before
// that take the fallbacks.
ViewServices g_services{};

}  // namespace

// The table is copied, so the caller's structure may go away after the call. It replaces the old
// table whole: a pointer left null in the new one switches that service off, even if the previous
// table had it. Null puts back the state before any installation.
void install_view_services(const ViewServices* services) { g_services = services ? *services : ViewServices{}; }

// The reference is to the live table, so a later installation shows through it. Code that wants to
// put the present services back afterwards must take a copy by value first.
const ViewServices& installed_view_services() { return g_services; }

// ---------------------------------------------------------------------------
// Repainting and notices: nothing to draw without a window.

void repaint_cell(int workbook, int sheet, int row, int column) {
    // The pointer is tested at each call, not once at installation, so a table may fill in just
    // some of the services.
    if (g_services.repaint_cell) g_services.repaint_cell(workbook, sheet, row, column);
}

void repaint_range(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets) {
    if (g_services.repaint_range) g_services.repaint_range(workbook, row1, row2, columns, sheets);
}

void repaint_spill_outside_range(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets) {
    if (g_services.repaint_spill_outside_range)
        g_services.repaint_spill_outside_range(workbook, row1, row2, columns, sheets);
}

void repaint_workbook(int workbook) {
    if (g_services.repaint_workbook) g_services.repaint_workbook(workbook);
}

void repaint_uncomputed_formulas(int workbook) {
    if (g_services.repaint_uncomputed_formulas) g_services.repaint_uncomputed_formulas(workbook);
}

void refresh_cursor(int workbook) {
    if (g_services.refresh_cursor) g_services.refresh_cursor(workbook);
}

void row_sizes_changed(int workbook, int first_row) {
    if (g_services.row_sizes_changed) g_services.row_sizes_changed(workbook, first_row);
}

void column_sizes_changed(int workbook, int first_column) {
    if (g_services.column_sizes_changed) g_services.column_sizes_changed(workbook, first_column);
}

void default_font_changed(int workbook) {
    if (g_services.default_font_changed) g_services.default_font_changed(workbook);
}

void cell_defaults_changed(int workbook) {
    if (g_services.cell_defaults_changed) g_services.cell_defaults_changed(workbook);
}

void relayout_workbook_views(int workbook) {
    if (g_services.relayout_workbook_views) g_services.relayout_workbook_views(workbook);
}

void refresh_scroll_bars(int workbook) {
    if (g_services.refresh_scroll_bars) g_services.refresh_scroll_bars(workbook);
}

void scroll_active_view_to(int workbook, int row, int column) {
    if (g_services.scroll_active_view_to) g_services.scroll_active_view_to(workbook, row, column);
}

void move_active_cursor(int workbook, int row, int column) {
    if (g_services.move_active_cursor) g_services.move_active_cursor(workbook, row, column);
}

// ---------------------------------------------------------------------------
// View state: no views without a window.

int get_view_state(int workbook, int n, RangeRef* visible, int* zoom, int* cursor_row, int* cursor_column,
                   int* title_rows, int* title_columns, RangeRef* titles) {
    // On 0 from here none of the output arguments has been written, so a caller must test the
    // result before it reads them.
    if (!g_services.get_view_state) return 0;
    return g_services.get_view_state(workbook, n, visible, zoom, cursor_row, cursor_column, title_rows,
                                     title_columns, titles);
}

// All fifteen arguments are plain integers, so a swapped pair would compile unnoticed; keep the
// order the same here and in the service. The cursor comes after the titles here, while the two
// functions that set a sheet's view state take it before them.
void restore_view(int workbook, int n, int zoom, int sheet, int first_row, int first_column, int last_row,
                  int last_column, int title_rows_first, int title_rows_last, int title_columns_first,
                  int title_columns_last, int cursor_row, int cursor_column, int without_tabs) {
    if (g_services.restore_view)
        g_services.restore_view(workbook, n, zoom, sheet, first_row, first_column, last_row, last_column,
                                title_rows_first, title_rows_last, title_columns_first, title_columns_last,
                                cursor_row, cursor_column, without_tabs);
}

int get_view_sheet_state(int workbook, int n, int sheet, ViewSheetPosition* position) {
    // Without the service the position is left as the caller had it.
    return g_services.get_view_sheet_state ? g_services.get_view_sheet_state(workbook, n, sheet, position) : 0;
}

void set_one_view_sheet_state(int workbook, int n, int sheet, int top_row, int left_column, int cursor_row,
                              int cursor_column, int title_rows_first, int title_rows_last,
                              int title_columns_first, int title_columns_last) {
    // A negative view number is refused because set_sheet_view_state passes -1 in that place to
    // the same service; let through, a bad n would be taken for that call.
    if (n < 0 || !g_services.set_view_sheet_state) return;
    g_services.set_view_sheet_state(workbook, n, sheet, top_row, left_column, cursor_row, cursor_column,
                                    title_rows_first, title_rows_last, title_columns_first, title_columns_last);
}

void set_sheet_view_state(int workbook, int sheet, int top_row, int left_column, int cursor_row, int cursor_column,
                          int title_rows_first, int title_rows_last, int title_columns_first,
                          int title_columns_last) {
    if (!g_services.set_view_sheet_state) return;
    // The -1 stands where set_one_view_sheet_state passes a view number: this call names a sheet
    // but no single view.
    g_services.set_view_sheet_state(workbook, -1, sheet, top_row, left_column, cursor_row, cursor_column,
                                    title_rows_first, title_rows_last, title_columns_first, title_columns_last);
}

int convert_overlay_units(int workbook, int corners[4], int to_pixels) {
    // The service gets the caller's own array; with no service the four corners stay unconverted
    // and the result is 0.
    return g_services.convert_overlay_units ? g_services.convert_overlay_units(workbook, corners, to_pixels) : 0;
}

void select_printer_by_name(int workbook, const char* name) {
    if (g_services.select_printer_by_name) g_services.select_printer_by_name(workbook, name);
}

void redraw_graph(int workbook, int graph) {
    if (g_services.redraw_graph) g_services.redraw_graph(workbook, graph);
}

void set_undo_label(int workbook, int kind, int sensitive) {
    if (g_services.set_undo_label) g_services.set_undo_label(workbook, kind, sensitive);
}

void set_goal_seek_continuable(int workbook, int flag) {
    if (g_services.set_goal_seek_continuable) g_services.set_goal_seek_continuable(workbook, flag);
}

void reset_workbook_graph_cursors(int workbook) {
    if (g_services.reset_workbook_graph_cursors) g_services.reset_workbook_graph_cursors(workbook);
}

// ---------------------------------------------------------------------------
// Message line

void set_message_line_format(int workbook, const char* format, ...) {
    // Leaves before any formatting, so without a message line the variable arguments are not read
    // at all.
    if (!g_services.show_message_line) return;
    // Holds up to 4095 characters and the terminator; longer text is cut. The buffer ends with
    // this call, so a service that needs the text later has to copy it.
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf keeps the text inside the buffer even when a caller's
    // values would make it longer.
    vsnprintf(buffer, sizeof buffer, format, arguments);
    // Must come before the function returns, on every path that has passed va_start.
    va_end(arguments);
    g_services.show_message_line(workbook, buffer);
}

void clear_message_line(int workbook) {
    // Clearing uses the same service as showing a message, so a table needs no second entry for
    // it.
    if (g_services.show_message_line) g_services.show_message_line(workbook, "");
}

// ---------------------------------------------------------------------------
// Cell measures

namespace {

// Halves go up, towards positive infinity, on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
int round_half_up(double value) {
    const double rounded = std::floor(value + 0.5);
    // The limits are tested while the value is still a double, because converting one outside the
    // range of int is undefined.
    if (rounded >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit in an int, so the literal with a
    // minus sign would have a wider type.
    if (rounded <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(rounded);
}

}  // namespace

// A size unit is a hundredth of unit_pixels: 150 units at 7 pixels are 10.5, rounded to 11. The
// cast comes before the multiplication, so a large product cannot overflow an int.
int size_units_to_pixels(int units, int unit_pixels) {
    return round_half_up(static_cast<double>(units) * unit_pixels / 100.0);
}

// The inverse of size_units_to_pixels up to rounding: 11 pixels at 7 give 157 units, not the 150
// they may have come from, though 157 converts to 11 pixels again.
int pixels_to_size_units(int pixels, int unit_pixels) {
    // Keeps a zero unit out of the division below; a negative one gets the same answer, 0.
    if (unit_pixels <= 0) return 0;
    return round_half_up(static_cast<double>(pixels) * 100.0 / unit_pixels);
}

int window_metrics(int workbook, WindowMetrics* metrics) {
    // On the fallback 0 the metrics are not filled in.
    return g_services.window_metrics ? g_services.window_metrics(workbook, metrics) : 0;
}

TextExtent measure_cell_text(const char* text, const CellAttributes* attributes) {
    return g_services.measure_cell_text ? g_services.measure_cell_text(text, attributes) : TextExtent{};
}

void set_repaint_suppressed(int workbook, int on) {
    if (g_services.set_repaint_suppressed) g_services.set_repaint_suppressed(workbook, on);
}

// The flag is kept by the services, not here. Without them setting it has no effect and this reads
// 0; the repaint functions above forward their calls without asking for it.
int repaint_suppressed(int workbook) {
    return g_services.repaint_suppressed ? g_services.repaint_suppressed(workbook) : 0;
}

// ---------------------------------------------------------------------------
// Metric services: the sizes of the defaults without a window.

int graph_char_width(int workbook) {
    return g_services.graph_char_width ? g_services.graph_char_width(workbook) : 0;
}

int graph_line_height(int workbook) {
    return g_services.graph_line_height ? g_services.graph_line_height(workbook) : 0;
}

float column_width_for_characters(int workbook, int characters) {
    if (g_services.column_width_for_characters) return g_services.column_width_for_characters(workbook, characters);
    // One character counts as 100 size units, the scale size_units_to_pixels divides by: 12
    // characters give 1200, which at 8 pixels per character come to 96 pixels.
    return static_cast<float>(characters * 100);
}

float row_height_for_lines(int workbook, int lines) {
    if (g_services.row_height_for_lines) return g_services.row_height_for_lines(workbook, lines);
    // The same scale by lines: 3 lines give 300.
    return static_cast<float>(lines * 100);
}

unsigned long window_color_pixel(int workbook, int index) {
    return g_services.window_color_pixel ? g_services.window_color_pixel(workbook, index) : 0;
}

void wrap_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text) {
    // The service works on the caller's text itself; without it the text stays as it was.
    if (g_services.wrap_text_to_column) g_services.wrap_text_to_column(workbook, sheet, column, attributes, text);
}

void repeat_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text) {
    if (g_services.repeat_text_to_column)
        g_services.repeat_text_to_column(workbook, sheet, column, attributes, text);
}

void auto_fit_column(int workbook, int column) {
    if (g_services.auto_fit_column) g_services.auto_fit_column(workbook, column);
}

void auto_fit_row(int workbook, int row) {
    if (g_services.auto_fit_row) g_services.auto_fit_row(workbook, row);
}

void show_cell_message(int workbook, CellRecord* cell, int bell) {
    if (g_services.show_cell_message) g_services.show_cell_message(workbook, cell, bell);
}

// ---------------------------------------------------------------------------
// Bell, sheet tabs, reports

void ring_bell() {
    if (g_services.ring_bell) g_services.ring_bell();
}

void update_sheet_tabs(int workbook, int first, int count) {
    if (g_services.update_sheet_tabs) g_services.update_sheet_tabs(workbook, first, count);
}

void insert_view_sheet_states(int workbook, int first, int count) {
    if (g_services.insert_view_sheet_states) g_services.insert_view_sheet_states(workbook, first, count);
}

void delete_view_sheet_states(int workbook, int first, int count) {
    if (g_services.delete_view_sheet_states) g_services.delete_view_sheet_states(workbook, first, count);
}

int load_workbook_picture(int workbook, int sheet, int row, int column, const char* path, int kind) {
    if (!g_services.load_workbook_picture) return 0;
    return g_services.load_workbook_picture(workbook, sheet, row, column, path, kind);
}

void free_picture_image(CellPicture* picture) {
    if (g_services.free_picture_image) g_services.free_picture_image(picture);
}

void copy_picture_image(const CellPicture* picture, CellPicture* copy) {
    // Without the service nothing is written to copy, so it keeps whatever the caller put there.
    if (g_services.copy_picture_image) g_services.copy_picture_image(picture, copy);
}

void palette_changed(int workbook) {
    if (g_services.palette_changed) g_services.palette_changed(workbook);
}

void redraw_header_label(int workbook, int sheet, int columns, int index) {
    if (g_services.redraw_header_label) g_services.redraw_header_label(workbook, sheet, columns, index);
}

void end_overlay_editing(int workbook) {
    if (g_services.end_overlay_editing) g_services.end_overlay_editing(workbook);
}

int active_view_sheet(int workbook) {
    // The fallback is 1, where the other integer queries that rest on a service fall back to 0.
    return g_services.active_view_sheet ? g_services.active_view_sheet(workbook) : 1;
}

GraphObject* copy_drawn_graph(int workbook, int graph, GraphDescription* description) {
    // Null is a normal answer when no service is installed, and the description is then untouched,
    // so callers have to test for it.
    return g_services.copy_drawn_graph ? g_services.copy_drawn_graph(workbook, graph, description) : nullptr;
}

void destroy_drawn_graph(int workbook, int graph) {
    if (g_services.destroy_drawn_graph) g_services.destroy_drawn_graph(workbook, graph);
}

void free_drawn_tree(GraphObject* tree) {
    if (g_services.free_drawn_tree) g_services.free_drawn_tree(tree);
}

void edit_held_range_texts(int workbook, HeldRangeEdit edit, void* context) {
    // The callback is tested as well as the service, so the service is not called with a null
    // edit. The context goes through unread.
    if (g_services.edit_held_range_texts && edit) g_services.edit_held_range_texts(workbook, edit, context);
}

int workbook_has_window(int workbook) {
    return g_services.workbook_has_window ? g_services.workbook_has_window(workbook) : 0;
}

int window_can_report(int workbook) {
    return g_services.window_can_report ? g_services.window_can_report(workbook) : 0;
}

void show_report_in_window(int workbook, const char* line, int destinations) {
    if (g_services.show_report_in_window) g_services.show_report_in_window(workbook, line, destinations);
}
