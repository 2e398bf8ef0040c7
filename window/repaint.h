// Repaint interface: how the model asks the windows to redraw.
#pragma once

void repaint_cell(int workbook, int sheet, int row, int column);
// Repaints, in every view, the formula cells not yet brought up to date in
// the current recalculation pass (or whose value changed), so that the
// visible ones compute as they are drawn.
void repaint_uncomputed_formulas(int workbook);

// Redraws a graph after a recalculation changed its data: a workbook
// graph's image shown in chart cells (n > 0), or the graph window showing a
// scratch graph (n < 0).
void redraw_graph(int workbook, int graph);

// ---- message line ----
// Formats like printf into a 4096-byte buffer (a longer text is cut) and
// shows it in the workbook window's message line.
void set_message_line_format(int workbook, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empties the workbook window's message line.
void clear_message_line(int workbook);

// ---- metric services ----
// Word-wraps the text in place to the width of the column on the sheet in
// the font of the attributes (line feeds replace blanks; a word wider than
// the column stays whole).
struct CellAttributes;
void wrap_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text);
// Repeats the text in place across the column, one copy more than fits
// whole; the buffer holds at least 4096 bytes and the result at most 4095.
void repeat_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text);

struct CellRecord;
// Shows "Cell <column><row>: <display text>" for the cell in the workbook
// window's message line, ringing the bell when asked.
void show_cell_message(int workbook, CellRecord* cell, int bell);
