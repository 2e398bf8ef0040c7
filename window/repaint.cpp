#include "window/repaint.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "model/cell.h"
#include "model/cell_text.h"
#include "model/qlg_error.h"
#include "model/range_util.h"

#include "window/mainform.h"
#include "window/motif-util.h"

// Sheet views come with the main window; until then there is nothing to repaint.
void repaint_cell(int, int, int, int) {}
void repaint_uncomputed_formulas(int) {}
// Chart images in cells and graph windows come later too.
void redraw_graph(int, int) {}

void set_message_line_format(int workbook, const char* format, ...) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf keeps the text inside the buffer even when a caller's
    // values would make it longer.
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    set_message_line(window, buffer);
}

void clear_message_line(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (window) set_message_line(window, "");
}

// Wrapping and repeating measure text in the column's pixel width, which
// comes with the sheet views; until then the text stays as it is.
void wrap_text_to_column(int, int, int, const CellAttributes*, char*) {}
void repeat_text_to_column(int, int, int, const CellAttributes*, char*) {}

void show_cell_message(int workbook, CellRecord* cell, int bell) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !cell) return;
    const char* letters = column_letters(cell->column);
    char row_text[16];
    snprintf(row_text, sizeof row_text, "%d", static_cast<int>(cell->row));
    std::string text = std::string(message_text(MSG_CELL)) + " " + (letters ? letters : "") + row_text + ": " +
                       cell_display_text(workbook, cell, nullptr);
    set_message_line(window, text.c_str());
    if (bell) ring_bell();
}
