/*
 * Connects the rest of the program to a workbook's window: it repaints cells and headers, reports
 * and restores view state, and measures text for layout. The functions take a workbook number,
 * look up its window, and in most cases do nothing or return 0 when there is none. Repaint
 * requests are spread over the window's views that show the sheet, then over the panes of each
 * view, and the cursor is set again afterwards. A suppression flag kept in the window makes the
 * cell, range, spill and header label repaints return at once. The last function gathers
 * everything into one table of services and installs it, which is how callers reach these
 * functions.
 */
#include "window/repaint.h"

#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "charts/graph_draw.h"
#include "charts/graph_instance.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_window.h"
#include "dialogs/defaultsdialog.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/editmenu.h"
#include "dialogs/goalseekdialog.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "output/print_dialogs.h"
#include "window/cell_pictures.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/overlay_editor.h"
#include "window/paint.h"
#include "window/pixmaps.h"
#include "window/scroll.h"
#include "window/settings_reader.h"
#include "window/view.h"
#include "window/xcolor.h"
#include "window/xfonts.h"

namespace {

// Pixel width of the first length bytes of the text in the attributes' font.
int text_width(const CellAttributes* a, const char* text, int length) {
    // Follows the same order of choice as the painter's own width function: font set first, its
    // ASCII font for plain ASCII text, then the single font. Wrapping and repeating rely on this,
    // since a different width here would break lines at other places than the drawn text needs.
    // Without a loaded single font the width is 0.
    if (needs_font_set(a->font_family, a->font_style, a->font_size)) {
        XFontSet font_set = load_font_set(a->font_family, a->font_style, a->font_size);
        XFontStruct* ascii = font_set_ascii_font(font_set);
        if (ascii && is_ascii_text(text, length)) return XTextWidth(ascii, text, length);
        return font_set_escapement(font_set, text, length);
    }
    XFontStruct* font = load_font(a->font_family, a->font_style, a->font_size);
    return font ? XTextWidth(font, text, length) : 0;
}

// The model keeps widths in its own units; the window is needed to turn them into pixels.
int column_pixels(WorkbookWindow* window, int sheet, int column) {
    return column_width_to_pixels(window, column_width(window->workbook, sheet, column));
}

}  // namespace

// ---------------------------------------------------------------------------
// Repainting

namespace {

// The panes of a view that show cells: the main pane and, with locked
// titles, the title panes (each checks that it is in use).
template <typename Paint>
void for_each_pane(SheetView* view, Paint paint) {
    // The main pane is painted in either case, the three title panes only with locked titles. The
    // callback gets a pointer into the view, so it works on the live pane and not on a copy.
    paint(&view->main_pane);
    if (!view->titles_locked) return;
    paint(&view->corner_pane);
    paint(&view->title_columns_pane);
    paint(&view->title_rows_pane);
}

// The word holds the first sheet in its low 12 bits and the last one in the 12 bits from bit 16
// on: 0x00050002 means the sheets 2 to 5, both included.
bool sheet_in_pair(int sheet, uint32_t sheets) {
    return sheet >= static_cast<int>(sheets & 0xfff) && sheet <= static_cast<int>((sheets >> 16) & 0xfff);
}

}  // namespace

static void window_repaint_cell(int workbook, int sheet, int row, int column) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || window->repaint_suppressed) return;
    for (SheetView* view : window->views) {
        if (!view || view->sheet != sheet) continue;
        for_each_pane(view, [&](SheetPane* pane) { repaint_pane_cell(view, pane, row, column); });
    }
    // The cell under the cursor has just been painted over, so the cursor is set again at its own
    // position. Only the active view is looked at, and only when the repainted cell is the
    // cursor's.
    SheetView* active = window->active_view;
    if (active && active->sheet == sheet && active->cursor_row == row && active->cursor_column == column)
        set_view_cursor(active, row, column);
}

static void window_repaint_range(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || window->repaint_suppressed) return;
    // Remembers whether the active view was among those repainted. The cursor is then set once
    // after the loop, without testing whether it lies inside the range.
    bool active_shown = false;
    for (SheetView* view : window->views) {
        if (!view || !sheet_in_pair(view->sheet, sheets)) continue;
        for_each_pane(view, [&](SheetPane* pane) { repaint_pane_range(view, pane, row1, row2, columns, sheets); });
        if (view == window->active_view) active_shown = true;
    }
    if (active_shown) set_view_cursor(window->active_view, window->active_view->cursor_row,
                                      window->active_view->cursor_column);
}

// Finds the cells of the range whose content spills over neighbours and repaints the spilled
// positions beyond the range. With columns 2 to 4 as the range and a spill over 3 to 6 in one of
// its rows, the columns 5 and 6 are repainted; 3 and 4 are left to the repaint of the range
// itself.
static void window_repaint_spill_outside_range(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || window->repaint_suppressed) return;
    // The columns word has the first column in its low 16 bits and the last in its high 16 bits,
    // unlike the 12-bit fields of the sheets word.
    const int column1 = static_cast<int>(columns & 0xffff), column2 = static_cast<int>(columns >> 16);
    // The pools stay held while the iterator hands out pointers to their cells. The value returned
    // has to go to release_cell_pools at the end, so a new early return inside the loop would have
    // to release them too.
    const int held = hold_cell_pools(workbook, POOLS_WITH_VALUES);
    RangeIterator iterator;
    init_range_iterator(workbook, row1, row2, columns, sheets, &iterator, POOLS_WITH_VALUES);
    while (CellRecord* cell = next_range_cell(&iterator)) {
        // Cells without this flag are skipped before the costlier question for their spill range.
        if (!(cell->flags & CELL_HAS_ALIASES)) continue;
        RangeRef spill;
        if (!spill_range_of_cell(workbook, cell, &spill)) continue;
        const int sheet = cell->sheet;
        for (int row = spill.row1; row <= spill.row2; ++row)
            for (int column = spill.col1; column <= spill.col2; ++column) {
                const bool inside = sheet_in_pair(sheet, sheets) && row >= row1 && row <= row2 &&
                                    column >= column1 && column <= column2;
                if (!inside) repaint_cell(workbook, sheet, row, column);
            }
    }
    release_cell_pools(workbook, held);
}

// Redraws the header buttons of each view, title headers included, and then asks for the whole
// cell area. This function does not test the suppression flag itself.
static void window_repaint_workbook(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    for (SheetView* view : window->views) {
        if (!view) continue;
        redraw_column_buttons(view);
        redraw_row_buttons(view);
        redraw_title_column_buttons(view);
        redraw_title_row_buttons(view);
    }
    // Rows and sheets count from 1, columns from 0, which is why only the columns end at their
    // maximum less one.
    repaint_range(workbook, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1), make_sheets_word(1, MAX_SHEETS));
}

// Looks only at the positions on display, pane by pane, instead of walking all formulas of the
// workbook. A formula is repainted when it has not been visited or when its value is marked as
// changed.
static void window_repaint_uncomputed_formulas(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    for (SheetView* view : window->views) {
        if (!view) continue;
        auto repaint_formulas = [&](SheetPane* pane) {
            // Locked titles do not mean that each title pane is used, and the bounds of an unused
            // pane must not be walked.
            if (!pane->in_use) return;
            // The last column and row of a pane are checked against the sheet's limits as well, so
            // that no cell beyond the sheet is looked up.
            for (int column = pane->first_column; column <= pane->last_column && column < MAX_COLUMNS; ++column)
                for (int row = pane->first_row; row <= pane->last_row && row <= MAX_ROWS; ++row) {
                    const CellRecord* cell = find_cell(workbook, view->sheet, row, column);
                    if (cell && cell_kind(cell) == CELL_FORMULA &&
                        (!(cell->flags & CELL_VISITED) || (cell->flags & CELL_VALUE_CHANGED)))
                        repaint_pane_cell(view, pane, row, column);
                }
        };
        if (view->titles_locked) {
            repaint_formulas(&view->corner_pane);
            repaint_formulas(&view->title_rows_pane);
            repaint_formulas(&view->title_columns_pane);
        }
        repaint_formulas(&view->main_pane);
    }
    // Comes last, since the repaints above may have gone over the cursor's cell.
    refresh_cursor(workbook);
}

// Setting the cursor to the position it already has makes the view show it again.
static void window_refresh_cursor(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (window && window->active_view)
        set_view_cursor(window->active_view, window->active_view->cursor_row, window->active_view->cursor_column);
}

// ---------------------------------------------------------------------------
// Geometry notices

static void window_row_sizes_changed(int workbook, int first_row) {
    relayout_window_rows_from(window_by_workbook(workbook), first_row);
}

static void window_column_sizes_changed(int workbook, int first_column) {
    relayout_window_columns_from(window_by_workbook(workbook), first_column);
}

static void window_default_font_changed(int workbook) { apply_default_font(window_by_workbook(workbook)); }

static void window_cell_defaults_changed(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    fill_cell_defaults_dialog(window);
    fill_border_defaults_dialog(window);
}

static void window_relayout_workbook_views(int workbook) {
    if (WorkbookWindow* window = window_by_workbook(workbook)) layout_window_views(window);
}

static void window_refresh_scroll_bars(int workbook) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return;
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
}

// ---------------------------------------------------------------------------
// View state

static void window_restore_view(int workbook, int n, int zoom, int sheet, int first_row, int first_column, int last_row,
                  int last_column, int title_rows_first, int title_rows_last, int title_columns_first,
                  int title_columns_last, int cursor_row, int cursor_column, int without_tabs) {
    WorkbookWindow* window = window_by_workbook(workbook);
    // The view number indexes the window's array of views, so it is checked before the first
    // access.
    if (!window || n < 0 || n >= MAX_VIEWS) return;
    // Sheet 0 asks for no change: an open view keeps the sheet it shows, and a view that does not
    // exist yet starts on sheet 1.
    if (sheet == 0) sheet = window->views[n] ? window->views[n]->sheet : 1;
    open_view(window, n, zoom, sheet, first_row, first_column, last_row, last_column, title_rows_first,
              title_rows_last, title_columns_first, title_columns_last, cursor_row, cursor_column, without_tabs);
}

// Returns 0 and leaves the outputs untouched when the view number is out of range or the view is
// not open. A caller may pass null for each output it does not want.
static int window_get_view_state(int workbook, int n, RangeRef* visible, int* zoom, int* cursor_row, int* cursor_column,
                   int* title_rows, int* title_columns, RangeRef* titles) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || n < 0 || n >= MAX_VIEWS || !window->views[n]) return 0;
    const SheetView* view = window->views[n];
    const SheetPane& main = view->main_pane;
    // A last column of which only the first pixel is inside the pane is
    // left out: one unzoomed pixel, or, below 100 % (where the pane's extent
    // covers its last screen pixel whole), one screen pixel.
    int last_column = main.last_column;
    // The pane must show more than one column, so the last one can never drop below the first.
    if (last_column > main.first_column && main.columns) {
        const int offset = main.columns[last_column - main.first_column].offset;
        // A zoom of 0 or less counts as 100. Inside this block the name hides the output parameter
        // zoom, which is written further down.
        const int zoom = view->zoom > 0 ? view->zoom : 100;
        // With a data width of 300, a last column at offset 299 is dropped for its single pixel.
        // At zoom 50 an offset of 298 is dropped too: 150 - 149 leaves one screen pixel, although
        // two unzoomed ones remain.
        if (view->data_width - offset == 1 || view->data_width * zoom / 100 - offset * zoom / 100 <= 1) --last_column;
    }
    // The pane's last row and column are cut to the sheet's limits, so the range names only
    // existing cells.
    if (visible)
        make_range(visible, view->sheet, main.first_row, main.first_column, view->sheet,
                   main.last_row < MAX_ROWS ? main.last_row : MAX_ROWS,
                   last_column < MAX_COLUMNS ? last_column : MAX_COLUMNS - 1, 0);
    if (zoom) *zoom = view->zoom;
    if (cursor_row) *cursor_row = view->cursor_row;
    if (cursor_column) *cursor_column = view->cursor_column;
    if (title_rows) *title_rows = view->title_rows_pane.in_use;
    if (title_columns) *title_columns = view->title_columns_pane.in_use;
    // Takes the rows from the title rows pane and the columns from the title columns pane. The
    // range is filled even when a pane is not in use, so it has to be read together with the two
    // in-use flags.
    if (titles)
        make_range(titles, view->sheet, view->title_rows_pane.first_row, view->title_columns_pane.first_column,
                   view->sheet, view->title_rows_pane.last_row, view->title_columns_pane.last_column, 0);
    return 1;
}

static void window_scroll_active_view_to(int workbook, int row, int column) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (window && window->active_view) scroll_view_to(window->active_view, row, column);
}

static void window_move_active_cursor(int workbook, int row, int column) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (window && window->active_view) goto_cell(window->active_view, row, column);
}

static void window_redraw_graph(int workbook, int graph) {
    WorkbookWindow* window = window_by_workbook(workbook);
    // Number 0 stands for no graph. Positive numbers have a pixmap, which is redrawn together with
    // the cells showing it; negative ones have none and are only looked for among the editors.
    if (!window || graph == 0) return;
    // A workbook graph is also shown by the editor of its duplicate.
    if (graph > 0) refresh_graph_pixmap(window, graph);
    // Stops at the first editor with this number, so at most one editor window is redrawn for a
    // request.
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number == graph) {
            redraw_graph_window(editor);
            return;
        }
}

static void window_set_undo_label(int workbook, int kind, int sensitive) {
    WorkbookWindow* window = window_by_workbook(workbook);
    // The kind indexes the table of labels, hence the check on both ends. A kind outside it
    // changes neither the label nor the sensitivity.
    if (!window || kind < 0 || kind >= UNDO_KIND_COUNT) return;
    // The label can only be set once the menu exists and has a text for this kind. The sensitivity
    // below is set in either case.
    if (window->menu_bar_built && window->edit_menu && window->edit_menu->undoB)
        if (const char* label = window->edit_menu->undo_labels[kind]) {
            // The label widget keeps its own copy of a compound string, so this one is freed right
            // after it has been set.
            XmString text = compound_string_of(label);
            XtVaSetValues(window->edit_menu->undoB, XmNlabelString, text, nullptr);
            XmStringFree(text);
        }
    // The tool bar's button with the entry.
    set_undo_sensitive(window, sensitive);
}

static void window_set_goal_seek_continuable(int workbook, int flag) {
    enable_goal_seek_continue(window_by_workbook(workbook), flag);
}

static void window_reset_workbook_graph_cursors(int workbook) {
    if (WorkbookWindow* window = window_by_workbook(workbook)) reset_graph_window_cursors(window);
}

// ---------------------------------------------------------------------------
// Message line

static void window_show_message_line(int workbook, const char* text) {
    if (WorkbookWindow* window = window_by_workbook(workbook)) set_message_line(window, text);
}

// ---------------------------------------------------------------------------
// Metric services

static int window_graph_char_width(int workbook) {
    // Without a window there is no font to measure and the result is 0, so a caller that divides
    // by it has to check first. The line height below behaves the same way.
    const WorkbookWindow* window = window_by_workbook(workbook);
    return window ? window->header_zero_width : 0;
}

static int window_graph_line_height(int workbook) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return window ? window->header_line_height : 0;
}

// Breaks the text in place by turning blanks into line feeds, so it never grows and the caller's
// buffer needs no spare room. With 10 pixels a character and a limit of 55, "aa bb cc dd" is 80
// pixels wide at the third blank, so the second blank becomes the break; the rest, "cc dd",
// measures 50 and stays whole.
static void window_wrap_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !attributes || !text) return;
    // Three pixels of the column are kept free, the same as when a text is repeated to fill it.
    const int limit = column_pixels(window, sheet, column) - 3;
    const size_t length = strlen(text);
    if (length == 0) return;
    // One zeroed mark for each byte. Blanks to be dropped are only marked here and taken out at
    // the end, so that positions stay valid while the loop runs.
    auto* removed = static_cast<char*>(QLcalloc(length, 1));
    size_t line_start = 0;
    long candidate = -1;  // the last blank that followed a non-blank
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A line feed already in the text starts a new line, and a blank before it can no longer
        // serve as a break.
        if (c == '\n') {
            line_start = i + 1;
            candidate = -1;
            continue;
        }
        if (c != ' ' || i == 0) continue;
        const auto before = static_cast<unsigned char>(text[i - 1]);
        // Only the first blank of a run can become a break, so a run of blanks is not measured
        // again and again.
        if (is_blank_char(before) || is_control_char(before)) continue;
        // The line is too long only at this blank, so the break goes to the candidate before it. A
        // word wider than the column has no earlier candidate on its line and is left whole.
        if (candidate >= 0 &&
            text_width(attributes, text + line_start, static_cast<int>(i - line_start)) >= limit) {
            text[candidate] = '\n';
            // The further blanks after the break are dropped, or the new line would begin with
            // them.
            size_t next = static_cast<size_t>(candidate) + 1;
            while (next < length && text[next] == ' ') removed[next++] = 1;
            line_start = next;
        }
        candidate = static_cast<long>(i);
    }
    // No blank follows the last word, so the loop never measured it. Here a line exactly as wide
    // as the limit still fits, while at a blank it is already broken.
    if (candidate >= 0 &&
        text_width(attributes, text + line_start, static_cast<int>(length - line_start)) > limit)
        text[candidate] = '\n';
    // The write position never passes the read position, so the text can be closed up within the
    // same buffer.
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i)
        if (!removed[i]) text[kept++] = text[i];
    text[kept] = '\0';
    QLfree(removed);
}

// Fills a column with copies of the text, written behind the original in the caller's buffer. That
// buffer must hold 4096 bytes: the copies stop at 4095, and the terminator follows.
static void window_repeat_text_to_column(int workbook, int sheet, int column, const CellAttributes* attributes, char* text) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !attributes || !text) return;
    const size_t length = strlen(text);
    const int width = text_width(attributes, text, static_cast<int>(length));
    // Covers an empty text and a font that did not load. It also keeps the division below from
    // dividing by 0.
    if (width <= 0) {
        text[0] = '\0';
        return;
    }
    // Counts the copies added to the original. In a column of 43 pixels a text of 10 gets 40 / 10
    // = 4 more, five in all, and so reaches past the column's edge.
    int copies = (column_pixels(window, sheet, column) - 3) / width;
    size_t total = length;
    for (; copies > 0 && total + length <= 4095; --copies) {
        // The first length bytes are never overwritten, so they serve as the source each time. The
        // old terminator is, which is why a new one is written after the loop.
        memmove(text + total, text, length);
        total += length;
    }
    text[total] = '\0';
}

// A character counts 100 units, and the width of 4 pixels is added as a margin, the same 4 that
// fitting a column adds. Without a window the margin is left out: 8 characters then give 800.
static float window_column_width_for_characters(int workbook, int characters) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return static_cast<float>(characters * 100 + (window ? pixels_to_column_width(window, 4) : 0));
}

// Works like the column width, with 100 units a line and 2 pixels of margin.
static float window_row_height_for_lines(int workbook, int lines) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return static_cast<float>(lines * 100 + (window ? pixels_to_row_height(window, 2) : 0));
}

static unsigned long window_window_color_pixel(int workbook, int index) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || index < 0 || index >= PALETTE_SIZE) return 0;
    return window->palette[index];
}

namespace {

// The pixel width (columns) or height (rows) a cell needs for what it shows.
int cell_extent(int workbook, CellRecord* cell, bool width) {
    const int form = cell_value_form(cell);
    // A chart cell whose graph no longer exists falls through and is measured by its text, as is a
    // picture cell without a picture.
    if (form == VALUE_CHART && graph_by_number(workbook, cell->value.graph)) {
        int graph_width = 1, graph_height = 1;
        graph_pixel_size(workbook, cell->value.graph, &graph_width, &graph_height);
        return width ? graph_width : graph_height;
    }
    if (form == VALUE_PICTURE && cell->value.picture)
        return width ? cell->value.picture->width : cell->value.picture->height;
    CellAttributes a = {};
    // Fills in the attributes along with the text, so the font loaded below belongs to this cell.
    const std::string text = cell_display_text(workbook, cell, &a);
    int lines = 0, widest = 0, height = 0, ascent = 0, descent = 0, stacked_width = 0, stacked_height = 0;
    // Both the flat and the stacked extents are taken here, and the orientation picks between them
    // afterwards. A font that cannot be loaded gives an extent of 0.
    if (needs_font_set(a.font_family, a.font_style, a.font_size)) {
        XFontSet font_set = load_font_set(a.font_family, a.font_style, a.font_size);
        if (!font_set) return 0;
        font_set_text_extents(font_set, text.c_str(), &lines, &widest, &height, &ascent, &descent);
        font_set_stacked_text_extents(font_set, text.c_str(), &lines, &stacked_width, &stacked_height, &ascent,
                                      &descent);
    } else {
        XFontStruct* font = load_font(a.font_family, a.font_style, a.font_size);
        if (!font) return 0;
        font_text_extents(font, text.c_str(), &lines, &widest, &height);
        font_stacked_text_extents(font, text.c_str(), &lines, &stacked_width, &stacked_height);
    }
    // A quarter turn exchanges the two sides. A text 80 wide and 16 high needs a width of 16 when
    // rotated and, with the extra pixel added to text heights, a height of 81.
    const bool rotated = a.orientation == ORIENTATION_UP || a.orientation == ORIENTATION_DOWN;
    if (width) return a.orientation == ORIENTATION_VERTICAL ? stacked_width : rotated ? height : widest;
    return (a.orientation == ORIENTATION_VERTICAL ? stacked_height : rotated ? widest : height) + 1;
}

// The largest extent over the valued cells of the range; -1 when it has none.
int largest_extent(int workbook, RangeRef range, bool width) {
    // Cutting the range down first matters because callers pass whole columns and rows. A range
    // with nothing used in it ends here.
    if (!clip_to_used_range(workbook, &range)) return -1;
    // Starting at -1 keeps a range without cells apart from one whose cells need 0 pixels.
    int largest = -1;
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, make_columns_word(range.col1, range.col2),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator, POOLS_WITH_VALUES);
    while (CellRecord* cell = next_range_cell(&iterator)) {
        const int extent = cell_extent(workbook, cell, width);
        if (extent > largest) largest = extent;
    }
    return largest;
}

}  // namespace

// Works on the sheet of the active view, since only a column is given. The whole column is
// measured, not just the part on display.
static void window_auto_fit_column(int workbook, int column) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !window->active_view || column < 0 || column > MAX_COLUMNS - 1) return;
    const int sheet = window->active_view->sheet;
    RangeRef range;
    make_range(&range, sheet, 1, column, sheet, MAX_ROWS, column, 0);
    const int widest = largest_extent(workbook, range, true);
    // A column without values keeps the width it has.
    if (widest < 0) return;
    // Four pixels are added before the conversion, so the margin is the same whatever the text's
    // width. The result is capped at 25500 units.
    const int width = pixels_to_column_width(window, widest + 4);
    set_column_width(workbook, sheet, column, width < 25500 ? width : 25500);
}

// The counterpart for rows, which count from 1 where columns count from 0. It adds 6 pixels and
// caps the height at 2000 units.
static void window_auto_fit_row(int workbook, int row) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !window->active_view || row < 1 || row > MAX_ROWS) return;
    const int sheet = window->active_view->sheet;
    RangeRef range;
    make_range(&range, sheet, row, 0, sheet, row, MAX_COLUMNS - 1, 0);
    const int tallest = largest_extent(workbook, range, false);
    // As with columns, a row without values keeps its height.
    if (tallest < 0) return;
    const int height = pixels_to_row_height(window, tallest + 6);
    set_row_height(workbook, sheet, row, height < 2000 ? height : 2000);
}

static void window_show_cell_message(int workbook, CellRecord* cell, int bell) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !cell) return;
    // The letters can be null, and an empty string then takes their place, because building a
    // std::string from a null pointer is undefined. For a cell in row 7 the line reads as the
    // message word, a blank, the letters, "7: " and the cell's displayed text.
    const char* letters = column_letters(cell->column);
    char row_text[16];
    snprintf(row_text, sizeof row_text, "%d", static_cast<int>(cell->row));
    std::string text = std::string(message_text(MSG_CELL)) + " " + (letters ? letters : "") + row_text + ": " +
                       cell_display_text(workbook, cell, nullptr);
    set_message_line(window, text.c_str());
    if (bell) ring_bell();
}

// ---------------------------------------------------------------------------
// Overlay units

static int window_convert_overlay_units(int workbook, int corners[4], int to_pixels) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    if (!window) return 0;
    // The corners are converted in place as two pairs: the even entries with the column measure,
    // the odd ones with the row measure. Without a window the function has already returned 0 and
    // the values keep their old unit, so callers have to look at the result.
    if (to_pixels) {
        corners[0] = column_width_to_pixels(window, corners[0]);
        corners[1] = row_height_to_pixels(window, corners[1]);
        corners[2] = column_width_to_pixels(window, corners[2]);
        corners[3] = row_height_to_pixels(window, corners[3]);
    } else {
        corners[0] = pixels_to_column_width(window, corners[0]);
        corners[1] = pixels_to_row_height(window, corners[1]);
        corners[2] = pixels_to_column_width(window, corners[2]);
        corners[3] = pixels_to_row_height(window, corners[3]);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Cell measures and repaint suppression

static int window_window_metrics(int workbook, WindowMetrics* metrics) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || !metrics) return 0;
    // These are the window's stored measures, copied without any conversion. The structure is left
    // untouched when 0 is returned.
    metrics->zero_width = window->zero_width;
    metrics->line_height = window->line_height;
    metrics->baseline_offset = window->baseline_offset;
    return 1;
}

// Needs no window, as the fonts are found from the attributes alone; these are used at once and
// must not be null. When the font cannot be loaded, all four results are 0.
static TextExtent window_measure_cell_text(const char* text, const CellAttributes* attributes) {
    TextExtent e{};
    const CellAttributes& a = *attributes;
    int lines = 0, across = 0, down = 0;
    bool stacked = a.orientation == ORIENTATION_VERTICAL;
    bool rotated = a.orientation == ORIENTATION_UP || a.orientation == ORIENTATION_DOWN;
    if (needs_font_set(a.font_family, a.font_style, a.font_size)) {
        XFontSet font_set = load_font_set(a.font_family, a.font_style, a.font_size);
        if (!font_set) return e;
        if (stacked)
            font_set_stacked_text_extents(font_set, text, &lines, &across, &down, &e.ascent, &e.descent);
        else
            font_set_text_extents(font_set, text, &lines, &across, &down, &e.ascent, &e.descent);
    } else {
        XFontStruct* font = load_font(a.font_family, a.font_style, a.font_size);
        if (!font) return e;
        // The extents functions for a single font return no ascent or descent, unlike those for
        // font sets, so both are read from the font here.
        e.ascent = font->ascent;
        e.descent = font->descent;
        if (stacked)
            font_stacked_text_extents(font, text, &lines, &across, &down);
        else
            font_text_extents(font, text, &lines, &across, &down);
    }
    // Rotated text exchanges its sides: 80 across and 16 down become a width of 16 and a height of
    // 80. Ascent and descent stay those of the upright text.
    e.width = rotated ? down : across;
    e.height = rotated ? across : down;
    return e;
}

// While the flag is set, cell, range, spill and header label repaints are dropped, not queued.
// Whoever clears it has to ask for a repaint of what changed in the meantime.
static void window_set_repaint_suppressed(int workbook, int on) {
    if (WorkbookWindow* window = window_by_workbook(workbook)) window->repaint_suppressed = on;
}

// Gives back the stored value as it was set, and 0 when the workbook has no window.
static int window_repaint_suppressed(int workbook) {
    const WorkbookWindow* window = window_by_workbook(workbook);
    return window ? window->repaint_suppressed : 0;
}

// ---------------------------------------------------------------------------
// Header labels

// Redraws the header button of the index (every button for index < 0) in
// the views showing the sheet, unless repaint is suppressed.
static void window_redraw_header_label(int workbook, int sheet, int columns, int index) {
    WorkbookWindow* window = window_by_workbook(workbook);
    if (!window || window->repaint_suppressed) return;
    for (SheetView* view : window->views) {
        if (!view || view->sheet != sheet) continue;
        // A negative index redraws the title buttons and the main ones, and the loop goes on with
        // the next view, as the same sheet may be shown in several.
        if (index < 0) {
            if (columns) {
                redraw_title_column_buttons(view);
                redraw_column_buttons(view);
            } else {
                redraw_title_row_buttons(view);
                redraw_row_buttons(view);
            }
            continue;
        }
        // Columns and rows differ only in which fields hold their bounds, so the bounds are picked
        // here and the test below is shared.
        const SheetPane& title = columns ? view->title_columns_pane : view->title_rows_pane;
        int title_first = columns ? title.first_column : title.first_row;
        int title_last = columns ? title.last_column : title.last_row;
        int first = columns ? view->main_pane.first_column : view->main_pane.first_row;
        int last = columns ? view->main_pane.last_column : view->main_pane.last_row;
        // The title pane is asked first, so an index within both ranges is drawn only as a title
        // button. An index that lies in neither is not on display and draws nothing.
        if (view->titles_locked && title.in_use && index >= title_first && index <= title_last) {
            if (columns) draw_title_column_button(view, index, 0);
            else draw_title_row_button(view, index, 0);
        } else if (index >= first && index <= last) {
            if (columns) draw_column_button(view, index, 0);
            else draw_row_button(view, index, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Installation

void install_window_view_services() {
    // The table starts out zeroed, so an entry not assigned below stays null. A new service
    // therefore needs its line here as well as its function.
    ViewServices services{};
    services.repaint_cell = window_repaint_cell;
    services.repaint_range = window_repaint_range;
    services.repaint_spill_outside_range = window_repaint_spill_outside_range;
    services.repaint_workbook = window_repaint_workbook;
    services.repaint_uncomputed_formulas = window_repaint_uncomputed_formulas;
    services.refresh_cursor = window_refresh_cursor;
    services.row_sizes_changed = window_row_sizes_changed;
    services.column_sizes_changed = window_column_sizes_changed;
    services.default_font_changed = window_default_font_changed;
    services.cell_defaults_changed = window_cell_defaults_changed;
    services.relayout_workbook_views = window_relayout_workbook_views;
    services.refresh_scroll_bars = window_refresh_scroll_bars;
    services.scroll_active_view_to = window_scroll_active_view_to;
    services.move_active_cursor = window_move_active_cursor;
    services.get_view_state = window_get_view_state;
    services.restore_view = window_restore_view;
    services.redraw_graph = window_redraw_graph;
    services.set_undo_label = window_set_undo_label;
    services.set_goal_seek_continuable = window_set_goal_seek_continuable;
    services.reset_workbook_graph_cursors = window_reset_workbook_graph_cursors;
    services.graph_char_width = window_graph_char_width;
    services.graph_line_height = window_graph_line_height;
    services.column_width_for_characters = window_column_width_for_characters;
    services.row_height_for_lines = window_row_height_for_lines;
    services.window_color_pixel = window_window_color_pixel;
    services.wrap_text_to_column = window_wrap_text_to_column;
    services.repeat_text_to_column = window_repeat_text_to_column;
    services.auto_fit_column = window_auto_fit_column;
    services.auto_fit_row = window_auto_fit_row;
    services.show_cell_message = window_show_cell_message;
    services.show_message_line = window_show_message_line;
    services.ring_bell = window_ring_bell;
    services.update_sheet_tabs = window_update_sheet_tabs;
    services.insert_view_sheet_states = window_insert_view_sheet_states;
    services.delete_view_sheet_states = window_delete_view_sheet_states;
    services.get_view_sheet_state = window_get_view_sheet_state;
    services.set_view_sheet_state = window_set_view_sheet_state;
    services.convert_overlay_units = window_convert_overlay_units;
    // The lambdas in this table adapt functions with another signature, mostly by turning the
    // workbook number into its window.
    services.select_printer_by_name = [](int workbook, const char* name) { select_printer(workbook, name); };
    services.load_workbook_picture = window_load_workbook_picture;
    services.free_picture_image = window_free_picture_image;
    services.copy_picture_image = window_copy_picture_image;
    services.window_metrics = window_window_metrics;
    services.measure_cell_text = window_measure_cell_text;
    services.set_repaint_suppressed = window_set_repaint_suppressed;
    services.repaint_suppressed = window_repaint_suppressed;
    services.color_index_pixel = window_color_index_pixel;
    services.palette_rgb = window_palette_rgb;
    services.palette_changed = [](int workbook) { reset_window_palette(window_by_workbook(workbook)); };
    services.redraw_header_label = window_redraw_header_label;
    services.end_overlay_editing = [](int workbook) { finish_overlay_editing(window_by_workbook(workbook)); };
    services.active_view_sheet = [](int workbook) { return active_sheet(window_by_workbook(workbook)); };
    // The graph instance functions already have the form the table wants and are entered without a
    // wrapper.
    services.copy_drawn_graph = copy_graph_instance;
    services.destroy_drawn_graph = destroy_graph_instance;
    services.free_drawn_tree = free_instance_object;
    services.edit_held_range_texts = edit_dataset_dialog_ranges;
    services.workbook_has_window = [](int workbook) { return window_by_workbook(workbook) ? 1 : 0; };
    services.window_can_report = window_can_report_to;
    services.show_report_in_window = window_show_report;
    install_view_services(&services);
}
