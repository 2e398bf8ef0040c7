#include "window/repaint.h"

#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/view.h"
#include "window/xfonts.h"

namespace {

// Pixel width of the first length bytes of the text in the attributes' font.
int text_width(const CellAttributes* a, const char* text, int length) {
    if (needs_font_set(a->font_family, a->font_style, a->font_size)) {
        XFontSet font_set = load_font_set(a->font_family, a->font_style, a->font_size);
        return font_set ? XmbTextEscapement(font_set, text, length) : 0;
    }
    XFontStruct* font = load_font(a->font_family, a->font_style, a->font_size);
    return font ? XTextWidth(font, text, length) : 0;
}

int column_pixels(WorkbookWindow* window, int sheet, int column) {
    return column_width_to_pixels(window, column_width(window->workbook, sheet, column));
}

}  // namespace

// ---------------------------------------------------------------------------
// Repainting. The cell painter draws cells; until it is built the cell and
// range repaints have nothing to draw and only the header buttons, which
// this layer owns, are redrawn.

void repaint_cell(int, int, int, int) {}
void repaint_range(int, int, int, uint32_t, uint32_t) {}
void repaint_spill_outside_range(int, int, int, uint32_t, uint32_t) {}
void repaint_uncomputed_formulas(int) {}

void repaint_workbook(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    for (SheetView* view : window->views) {
        if (!view) continue;
        redraw_column_buttons(view);
        redraw_row_buttons(view);
        redraw_title_column_buttons(view);
        redraw_title_row_buttons(view);
    }
    repaint_range(workbook, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1), make_sheets_word(1, MAX_SHEETS));
}

void refresh_cursor(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (window && window->active_view)
        set_view_cursor(window->active_view, window->active_view->cursor_row, window->active_view->cursor_column);
}

// ---------------------------------------------------------------------------
// Geometry notices

void row_sizes_changed(int workbook, int first_row) {
    relayout_window_rows_from(window_by_workbook(workbook), first_row);
}

void column_sizes_changed(int workbook, int first_column) {
    relayout_window_columns_from(window_by_workbook(workbook), first_column);
}

void default_font_changed(int workbook) { apply_default_font(window_by_workbook(workbook)); }

void relayout_workbook_views(int workbook) {
    if (WorkbookWindow* window = window_by_workbook(workbook)) layout_window_views(window);
}

void refresh_scroll_bars(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
}

// ---------------------------------------------------------------------------
// View state

void restore_view(int workbook, int n, int zoom, int sheet, int first_row, int first_column, int last_row,
                  int last_column, int title_rows_first, int title_rows_last, int title_columns_first,
                  int title_columns_last, int cursor_row, int cursor_column, int without_tabs) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || n < 0 || n >= MAX_VIEWS) return;
    if (sheet == 0) sheet = window->views[n] ? window->views[n]->sheet : 1;
    open_view(window, n, zoom, sheet, first_row, first_column, last_row, last_column, title_rows_first,
              title_rows_last, title_columns_first, title_columns_last, cursor_row, cursor_column, without_tabs);
}

// Chart images in cells and graph windows come with the chart library.
void redraw_graph(int, int) {}

// ---------------------------------------------------------------------------
// Message line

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

// ---------------------------------------------------------------------------
// Metric services

int graph_char_width(int workbook) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return window ? window->header_zero_width : 0;
}

int graph_line_height(int workbook) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return window ? window->header_line_height : 0;
}

void wrap_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !attributes || !text) return;
    const int limit = column_pixels(window, sheet, column) - 3;
    const size_t length = strlen(text);
    if (length == 0) return;
    auto* removed = static_cast<char*>(QLcalloc(length, 1));
    size_t line_start = 0;
    long candidate = -1;  // the last blank that followed a non-blank
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            line_start = i + 1;
            candidate = -1;
            continue;
        }
        if (c != ' ' || i == 0) continue;
        const auto before = static_cast<unsigned char>(text[i - 1]);
        if (is_blank_char(before) || is_control_char(before)) continue;
        if (candidate >= 0 &&
            text_width(attributes, text + line_start, static_cast<int>(i - line_start)) >= limit) {
            text[candidate] = '\n';
            size_t next = static_cast<size_t>(candidate) + 1;
            while (next < length && text[next] == ' ') removed[next++] = 1;
            line_start = next;
        }
        candidate = static_cast<long>(i);
    }
    if (candidate >= 0 &&
        text_width(attributes, text + line_start, static_cast<int>(length - line_start)) > limit)
        text[candidate] = '\n';
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i)
        if (!removed[i]) text[kept++] = text[i];
    text[kept] = '\0';
    QLfree(removed);
}

void repeat_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !attributes || !text) return;
    const size_t length = strlen(text);
    const int width = text_width(attributes, text, static_cast<int>(length));
    if (width <= 0) {
        text[0] = '\0';
        return;
    }
    int copies = (column_pixels(window, sheet, column) - 3) / width;
    size_t total = length;
    for (; copies > 0 && total + length <= 4095; --copies) {
        memmove(text + total, text, length);
        total += length;
    }
    text[total] = '\0';
}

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
