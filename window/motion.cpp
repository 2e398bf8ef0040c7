// Cursor motion: going to a cell, home, pages, one cell, the run-end jumps
// and the Tab order. Every move that changes the main pane's first row or
// column tells the range watchers what is shown now.
#include <X11/IntrinsicP.h>
#include <X11/keysym.h>

#include "model/cell.h"
#include "model/cell_size.h"
#include "model/qlg_error.h"
#include "model/range_watch.h"
#include "model/scan.h"
#include "model/wb_options.h"
#include "window/headers.h"
#include "window/mainform.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// The last row a move may reach: the workbook's own max_row, capped at MAX_ROWS, which also serves
// when the number finds no workbook. Rows count from 1.
int row_limit(const SheetView* view) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    return book ? min_of(book->max_row, MAX_ROWS) : MAX_ROWS;
}

// Columns count from 0, so the highest index is MAX_COLUMNS - 1 where the row version has
// MAX_ROWS.
int column_limit(const SheetView* view) {
    const Workbook* book = workbook_by_number(view->window->workbook);
    return book ? min_of(book->max_column, MAX_COLUMNS - 1) : MAX_COLUMNS - 1;
}

bool extending(const SheetView* view) { return (view->window->entry_mode & ENTRY_EXTENDING) != 0; }

// The selection follows the cursor to the cell while Shift is held, else it goes.
void extend_or_clear(SheetView* view, int row, int column) {
    // The moves here call this before set_view_cursor, so the view still holds the old cursor
    // while the selection grows or goes.
    if (extending(view)) extend_selection(view->window, view->sheet, row, column);
    else clear_selection(view->window);
}

// After the first row or column changed: the pane, the buttons of that axis
// and the title pane scrolling with it.
void show_scrolled(SheetView* view, bool rows_changed, bool columns_changed) {
    // Callers change the first line and lay the pane out again before coming here, since the
    // drawing below relies on the new layout.
    if (!rows_changed && !columns_changed) return;
    show_view_buffer(view);
    if (columns_changed) {
        redraw_column_buttons(view);
        // The title rows pane shares its columns with the main pane, so a sideways scroll moves it
        // too; the title columns pane below is the same case for rows.
        if (view->title_rows_pane.in_use) {
            repaint_pane(view, &view->title_rows_pane);
            redraw_title_row_buttons(view);
        }
    }
    if (rows_changed) {
        redraw_row_buttons(view);
        if (view->title_columns_pane.in_use) {
            redraw_title_column_buttons(view);
            repaint_pane(view, &view->title_columns_pane);
        }
    }
}

// Pixel position just past a line of the main pane: its offset plus its size. Compared with
// data_height or data_width it tells whether the line fits whole, so the pane must be laid out for
// its current first line.
int line_end(const SheetView* view, bool columns, int index) {
    const SheetPane* main = &view->main_pane;
    return columns ? column_x_offset(view, main, index) + column_pixel_width(view, main, index)
                   : row_y_offset(view, main, index) + row_pixel_height(view, main, index);
}

// A cell that carries nothing but a format counts as empty, just like a missing one, so the
// run-end jumps pass over formatted blanks.
bool position_empty(int workbook, int sheet, int row, int column) {
    const CellRecord* cell = find_cell(workbook, sheet, row, column);
    return !cell || cell_kind(cell) == CELL_FORMAT_ONLY;
}

// What differs between the row and the column moves.
struct Axis {
    // The member pointers let one routine serve both directions: view->*axis.cursor is cursor_row
    // with kRows and cursor_column with kColumns.
    bool columns;
    int32_t SheetPane::*first;
    int32_t SheetPane::*last;
    int32_t SheetView::*cursor;
    // The cursor's index across the axis, which a page or a single step leaves unchanged.
    int32_t SheetView::*other_cursor;
    // Lowest index the main pane may start at; backward moves stop here.
    int32_t SheetView::*origin;
    // Pixel size of the data area along the axis, the bound that line_end is held against.
    int32_t SheetView::*extent;
    // Last index the sheet can have on this axis, whatever the workbook's own limit is.
    int highest;
};

const Axis kRows = {false, &SheetPane::first_row, &SheetPane::last_row, &SheetView::cursor_row,
                    &SheetView::cursor_column, &SheetView::origin_row, &SheetView::data_height, MAX_ROWS};
const Axis kColumns = {true, &SheetPane::first_column, &SheetPane::last_column, &SheetView::cursor_column,
                       &SheetView::cursor_row, &SheetView::origin_column, &SheetView::data_width, MAX_COLUMNS - 1};

int limit_of(const SheetView* view, const Axis& axis) { return axis.columns ? column_limit(view) : row_limit(view); }

// Must follow each change of the pane's first line: the last shown line and the offsets are read
// afterwards and would otherwise belong to the old position.
void layout(SheetView* view, const Axis& axis) {
    if (axis.columns) layout_view_columns(view);
    else layout_view_rows(view);
}

void update_bars(SheetView* view, const Axis& axis) {
    if (axis.columns) update_horizontal_scroll_bars(view->window);
    else update_vertical_scroll_bars(view->window);
}

// (index along the axis, index across it) as (row, column).
void to_position(const Axis& axis, int along, int across, int* row, int* column) {
    *row = axis.columns ? across : along;
    *column = axis.columns ? along : across;
}

void set_cursor_along(SheetView* view, const Axis& axis, int along) {
    int row, column;
    to_position(axis, along, view->*axis.other_cursor, &row, &column);
    set_view_cursor(view, row, column);
}

void extend_or_clear_along(SheetView* view, const Axis& axis, int along) {
    int row, column;
    to_position(axis, along, view->*axis.other_cursor, &row, &column);
    extend_or_clear(view, row, column);
}

// The header buttons and title pane of the axis, after its first line changed.
void redraw_axis(SheetView* view, const Axis& axis) {
    show_scrolled(view, !axis.columns, axis.columns);
}

// Pages so that the last shown line, or the one after it, becomes the first, and keeps the
// cursor's distance from the top. With rows 1 to 20 shown and the cursor on 5, a wholly visible
// row 20 gives first row 21 and cursor 25; a cut row 20 gives 20 and 24.
void page_forward(SheetView* view, const Axis& axis) {
    SheetPane& main = view->main_pane;
    const int last = main.*axis.last, limit = limit_of(view, axis);
    // The end is already on show, so nothing scrolls and the cursor goes to the last line that is
    // both shown and within the limit.
    if (last >= axis.highest || last >= limit) {
        extend_or_clear_along(view, axis, min_of(last, limit));
        set_cursor_along(view, axis, min_of(last, limit));
        return;
    }
    // When Shift is held and nothing is selected yet, the cell under the cursor is selected before
    // the page moves, so that the extension below starts from there.
    if (extending(view) && !view->window->selection_active) select_cursor_cell(view->window);
    const int old_first = main.*axis.first;
    int new_first = last;
    // The test is strict: a line ending exactly at the extent counts as cut and is shown again at
    // the top of the next page.
    if (line_end(view, axis.columns, last) < view->*axis.extent) ++new_first;
    // Happens when the line before the limit was the last one wholly shown. goto_cell clamps the
    // target and does its own scrolling, selection and repainting, hence the return. With limit
    // 100, last 99, first 80 and cursor 85, the target 105 becomes 100.
    if (new_first >= limit) {
        int row, column;
        to_position(axis, new_first + (view->*axis.cursor - old_first), view->*axis.other_cursor, &row, &column);
        goto_cell(view, row, column);
        return;
    }
    main.*axis.first = new_first;
    layout(view, axis);
    int cursor = new_first + (view->*axis.cursor - old_first);
    // The new page may hold fewer lines than the old one, so the cursor is held between the new
    // first line and the last one now shown or allowed. This needs the last line from the layout
    // just done.
    cursor = max_of(new_first, min_of(cursor, min_of(main.*axis.last, limit)));
    extend_or_clear_along(view, axis, cursor);
    redraw_axis(view, axis);
    update_bars(view, axis);
    set_cursor_along(view, axis, cursor);
    notify_visible_range(view);
}

// Line sizes vary, so the new first line can't be computed by subtraction: the pane is moved back
// line by line and laid out again until the old first line has become its last one or the origin
// is reached.
void page_backward(SheetView* view, const Axis& axis) {
    SheetPane& main = view->main_pane;
    const int origin = view->*axis.origin;
    // Already at the origin: the cursor goes to the first line and nothing scrolls.
    if (main.*axis.first <= origin) {
        extend_or_clear_along(view, axis, main.*axis.first);
        set_cursor_along(view, axis, main.*axis.first);
        return;
    }
    if (extending(view) && !view->window->selection_active) select_cursor_cell(view->window);
    const int old_first = main.*axis.first;
    // Taken now because the loop below changes the first line. It is the cursor's place within the
    // page, applied again at the end.
    const int distance = view->*axis.cursor - old_first;
    // The old first line ends up as the last, or nearly last, shown one.
    while (main.*axis.last > old_first && main.*axis.first > origin) {
        --(main.*axis.first);
        layout(view, axis);
    }
    const int old_first_offset = axis.columns ? column_x_offset(view, &main, old_first)
                                              : row_y_offset(view, &main, old_first);
    // If the old first line now starts more than one pixel beyond the data area, the walk went a
    // line too far and one step is taken back.
    if (old_first_offset > view->*axis.extent + 1) {
        ++(main.*axis.first);
        layout(view, axis);
    }
    if (main.*axis.first != old_first) {
        redraw_axis(view, axis);
        notify_visible_range(view);
    }
    update_bars(view, axis);
    // Clamped at both ends, because near the origin or among larger lines the new page may have no
    // line at the old distance.
    const int cursor = max_of(main.*axis.first, min_of(main.*axis.first + distance, main.*axis.last));
    extend_or_clear_along(view, axis, cursor);
    set_cursor_along(view, axis, cursor);
}

// One visible line forwards (down, right) or backwards.
void move_one(SheetView* view, const Axis& axis, int direction) {
    SheetPane& main = view->main_pane;
    const int workbook = view->window->workbook;
    const int cursor = view->*axis.cursor;
    int target = cursor + direction;
    int edge = target;
    // If the target is hidden, the edge returned for the direction of travel takes its place, so a
    // step jumps over a hidden run.
    const bool hidden = axis.columns ? hidden_column_edge(workbook, view->sheet, target, &edge, direction < 0)
                                     : hidden_row_edge(workbook, view->sheet, target, &edge, direction < 0);
    if (hidden) target = edge;
    // Rows start at 1 and columns at 0; a forward target below that is refused along with those
    // past the limit.
    const int lowest = axis.columns ? 0 : 1;
    // A refused move returns before the selection is touched, so neither cursor nor selection
    // changes at the end of the sheet.
    if (direction > 0 && (target < lowest || target > axis.highest || target > limit_of(view, axis))) return;
    if (direction < 0 && target < view->*axis.origin) return;
    extend_or_clear_along(view, axis, target);
    if (direction > 0) {
        // The second test catches a target that is shown but cut off by the far edge, so the pane
        // scrolls for it as well.
        if (target > main.*axis.last || line_end(view, axis.columns, target) > view->*axis.extent) {
            if (axis.columns) scroll_right_one_step(view);
            else scroll_down_one_step(view);
        }
    } else if (target < main.*axis.first || cursor == main.*axis.first) {
        if (axis.columns) scroll_left_one_column(view);
        else scroll_up_one_row(view);
    }
    set_cursor_along(view, axis, target);
}

// The walk of jump_to_run_end along one axis, in the direction.
int run_end(SheetView* view, const Axis& axis, int direction) {
    const int workbook = view->window->workbook;
    RangeRef used;
    sheet_used_range(workbook, view->sheet, &used);
    const int used_last = axis.columns ? used.col2 : used.row2;
    const int across = view->*axis.other_cursor;
    auto empty = [&](int along) {
        int row, column;
        to_position(axis, along, across, &row, &column);
        return position_empty(workbook, view->sheet, row, column);
    };
    int c = view->*axis.cursor;
    if (direction < 0) {
        const int origin = view->*axis.origin;
        // Beyond the used range there are no filled cells to find, so the walk starts one past its
        // end and looks at used_last first.
        if (c > used_last) c = used_last + 1;
        const bool start_empty = empty(c);
        bool walk_empty = start_empty, first = true, e;
        int previous;
        do {
            previous = c;
            c = max_of(c - 1, origin);
            e = empty(c);
            // The kind of walk is settled once, at the first step; later steps just compare
            // against it.
            if (first) walk_empty = start_empty || e;
            first = false;
        } while (e == walk_empty && c > origin);
        // A filled c is the answer, as is an origin reached over blanks. What remains is a filled
        // run ended by a blank, where the cell before the blank is wanted.
        return !e || walk_empty ? c : previous;
    }
    const int limit = limit_of(view, axis);
    // No data lies further on, so the jump goes straight to the limit.
    if (c >= used_last) return limit;
    const bool start_empty = empty(c);
    bool walk_empty = start_empty, first = true, e;
    int previous;
    do {
        previous = c;
        ++c;
        e = empty(c);
        if (first) walk_empty = start_empty || e;
        first = false;
    } while (e == walk_empty && c < used_last);
    // The used range ended without a change of kind. Blanks lead on to the limit, while a filled
    // run stops at its own last cell.
    if (c == used_last && e == walk_empty && used_last < limit) return walk_empty ? limit : used_last;
    return !e || walk_empty ? c : previous;
}

}  // namespace

void notify_visible_range(SheetView* view) {
    if (!view) return;
    const SheetPane& main = view->main_pane;
    // The last row and column are capped to the sheet, and both ends of the sheet word name this
    // view's sheet.
    notify_range_watchers(view->window->workbook, 0x200, main.first_row, min_of(main.last_row, MAX_ROWS),
                          make_columns_word(main.first_column, min_of(main.last_column, MAX_COLUMNS - 1)),
                          make_sheets_word(view->sheet, view->sheet));
}

// ---------------------------------------------------------------------------
// Going to a cell

void goto_cell(SheetView* view, int row, int column) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    // Out-of-range requests are moved to the nearest permitted position instead of refused;
    // callers such as page_forward and tab_to_next_cell rely on this.
    row = row < view->origin_row ? view->origin_row : min_of(min_of(row, MAX_ROWS), row_limit(view));
    column = column < view->origin_column ? view->origin_column
                                          : min_of(min_of(column, MAX_COLUMNS - 1), column_limit(view));
    // Tested before anything is changed, so a refused move leaves pane, selection and cursor as
    // they were.
    if (hidden_column_edge(window->workbook, view->sheet, column, nullptr, 0)) {
        report_error(window->workbook, 50, REPORT_DIALOG, message_text(GOTO_MSG), 0, message_text(COLUMN_HIDDEN_MSG));
        return;
    }
    const int old_first_row = main.first_row, old_first_column = main.first_column;
    // Scrolls no further than needed: a row above the pane becomes the first, one below shifts the
    // pane by the shortfall. With 1 to 20 shown, row 25 makes the first row 6.
    if (row < main.first_row) main.first_row = row;
    else if (row > main.last_row) main.first_row += row - main.last_row;
    layout_view_rows(view);
    // Counting rows isn't enough when heights differ, so the first row advances until the target
    // fits whole. It stops once the target is itself first, so a row taller than the pane still
    // ends up at the top.
    while (main.first_row < row && main.first_row < MAX_ROWS - 1 && line_end(view, false, row) > view->data_height) {
        ++main.first_row;
        layout_view_rows(view);
    }
    if (column < main.first_column) main.first_column = column;
    else if (column > main.last_column) main.first_column += column - main.last_column;
    layout_view_columns(view);
    // The same fitting loop for columns, laid out again after each step because the offsets depend
    // on the first column.
    while (main.first_column < column && main.first_column < MAX_COLUMNS - 1 &&
           line_end(view, true, column) > view->data_width) {
        ++main.first_column;
        layout_view_columns(view);
    }
    extend_or_clear(view, row, column);
    const bool rows_changed = main.first_row != old_first_row, columns_changed = main.first_column != old_first_column;
    show_scrolled(view, rows_changed, columns_changed);
    // The first row and column saved on entry decide this, so a move within the shown page
    // repaints no pane and leaves the watchers alone.
    if (rows_changed || columns_changed) notify_visible_range(view);
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    set_view_cursor(view, row, column);
}

void go_home(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    extend_or_clear(view, view->origin_row, view->origin_column);
    // The cursor hasn't moved yet, so this paints the cell it is leaving, while the pane's first
    // row and column still match what is on screen.
    paint_cell(view, &main, view->cursor_row, view->cursor_column, 0);
    // Both flags must be taken before the assignments below overwrite the old first row and
    // column.
    const bool rows_changed = main.first_row != view->origin_row;
    const bool columns_changed = main.first_column != view->origin_column;
    main.first_row = view->origin_row;
    main.first_column = view->origin_column;
    layout_view_rows(view);
    layout_view_columns(view);
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    show_scrolled(view, rows_changed, columns_changed);
    if (rows_changed || columns_changed) notify_visible_range(view);
    set_view_cursor(view, view->origin_row, view->origin_column);
}

namespace {

// Makes (row, column) the top-left cell; returns the change of the first
// row and column.
void scroll_to(SheetView* view, int row, int column, int* row_change, int* column_change) {
    WorkbookWindow* window = view->window;
    SheetPane& main = view->main_pane;
    // Clamped to the origin and the sheet's size, not to the workbook's own limit. The changes
    // handed back are signed and use the clamped values: from first row 10 to 4 gives -6.
    const int first_row = row < view->origin_row ? view->origin_row : min_of(row, MAX_ROWS);
    const int first_column = column < view->origin_column ? view->origin_column : min_of(column, MAX_COLUMNS - 1);
    *row_change = first_row - main.first_row;
    *column_change = first_column - main.first_column;
    // Done before the pane moves, as in go_home, but here the cell is painted with its present
    // selection state.
    paint_cell(view, &main, view->cursor_row, view->cursor_column,
               position_selected(window, view, view->cursor_row, view->cursor_column));
    main.first_row = first_row;
    main.first_column = first_column;
    layout_view_columns(view);
    layout_view_rows(view);
    update_vertical_scroll_bars(window);
    update_horizontal_scroll_bars(window);
    show_scrolled(view, *row_change != 0, *column_change != 0);
}

}  // namespace

void scroll_view_to(SheetView* view, int row, int column) {
    if (!view) return;
    extend_or_clear(view, row, column);
    int row_change, column_change;
    scroll_to(view, row, column, &row_change, &column_change);
    // Reads the first row and column after scroll_to has clamped them, so the cursor sits on the
    // real top-left cell.
    set_view_cursor(view, view->main_pane.first_row, view->main_pane.first_column);
}

void scroll_view_keep_cursor(SheetView* view, int row, int column) {
    if (!view) return;
    int row_change, column_change;
    const int cursor_row = view->cursor_row, cursor_column = view->cursor_column;
    scroll_to(view, row, column, &row_change, &column_change);
    // Shifting the cursor by the same amount as the pane keeps its place on the page: cursor 12
    // with a change of -6 goes to 6. The lower bounds are the first row, 1, and the first column,
    // 0. The selection is left alone.
    set_view_cursor(view, max_of(cursor_row + row_change, 1), max_of(cursor_column + column_change, 0));
}

// ---------------------------------------------------------------------------
// Pages and single cells

void page_down(SheetView* view) {
    if (view) page_forward(view, kRows);
}
void page_screen_right(SheetView* view) {
    if (view) page_forward(view, kColumns);
}
void page_up(SheetView* view) {
    if (view) page_backward(view, kRows);
}
void page_screen_left(SheetView* view) {
    if (view) page_backward(view, kColumns);
}

void move_cursor_down(SheetView* view) {
    if (view) move_one(view, kRows, 1);
}
void move_cursor_up(SheetView* view) {
    if (view) move_one(view, kRows, -1);
}
void move_cursor_right(SheetView* view) {
    if (view) move_one(view, kColumns, 1);
}
void move_cursor_left(SheetView* view) {
    if (view) move_one(view, kColumns, -1);
}

// ---------------------------------------------------------------------------
// Jumps

void jump_to_run_end(SheetView* view, unsigned long keysym) {
    if (!view) return;
    const int row = view->cursor_row, column = view->cursor_column;
    switch (keysym) {
    // run_end supplies the index and goto_cell does the rest, so these jumps extend the selection
    // under Shift and refuse hidden columns like other moves.
    case XK_Left: goto_cell(view, row, run_end(view, kColumns, -1)); break;
    case XK_Right: goto_cell(view, row, run_end(view, kColumns, 1)); break;
    case XK_Up: goto_cell(view, run_end(view, kRows, -1), column); break;
    case XK_Down: goto_cell(view, run_end(view, kRows, 1), column); break;
    default: break;
    }
}

void tab_to_next_cell(WorkbookWindow* window, int backwards) {
    if (!window || !window->active_view) return;
    SheetView* view = window->active_view;
    const int workbook = window->workbook;
    const int row = view->cursor_row, column = view->cursor_column;
    // Without protection Tab is a plain step sideways that wraps at the sheet's edge to the next
    // or previous row, and from the last row to the first or back. goto_cell brings the wrapped
    // position within the origin and limits.
    if (protection_level(workbook) == 0) {
        if (!backwards) {
            if (column <= MAX_COLUMNS - 2) move_cursor_right(view);
            else goto_cell(view, row >= MAX_ROWS ? 1 : row + 1, 0);
        } else {
            if (column > 0) move_cursor_left(view);
            else goto_cell(view, row <= 1 ? MAX_ROWS : row - 1, MAX_COLUMNS - 1);
        }
        return;
    }
    RangeRef box;
    // If cells are protected by default, the search can be confined to the box around the
    // unprotected ones, and without such a box the cursor stays put. Otherwise any cell up to the
    // limits may qualify.
    if (default_protection(workbook, nullptr) == PROTECTION_ON) {
        if (!unprotected_box(workbook, &box)) return;
    } else {
        box.row1 = 1;
        box.row2 = row_limit(view);
        box.col1 = 0;
        box.col2 = static_cast<uint16_t>(column_limit(view));
    }
    const int row1 = box.row1, row2 = box.row2, column1 = box.col1, column2 = box.col2;
    if (row1 > row2 || column1 > column2) return;
    // The walk starts at the cursor brought into the box and visits every
    // other position of the box once.
    int r = min_of(max_of(row, row1), row2), c = min_of(max_of(column, column1 - 1), column2 + 1);
    // The cast comes before the multiplication so that the product is formed as a long. It bounds
    // the loop when the cursor lies outside the box and the walk can't come back to it.
    const long positions = static_cast<long>(row2 - row1 + 1) * (column2 - column1 + 1);
    for (long step = 1; step < positions + 1; ++step) {
        if (!backwards) {
            // A cursor left of the box starts at column1 - 1, so this first step lands on column1.
            // In a box of columns 1 to 3, going on from 3 gives column 1 of the next row, and the
            // last row leads back to the first.
            if (++c > column2) {
                c = column1;
                r = r >= row2 ? row1 : r + 1;
            }
        } else if (--c < column1) {
            c = column2;
            r = r <= row1 ? row2 : r - 1;
        }
        // Back at the starting cell with nothing found: the cursor stays.
        if (r == row && c == column) return;
        CellAttributes a = {};
        cell_attributes(workbook, view->sheet, r, c, &a);
        // The workbook defaults must be applied before the test, so that a cell without a
        // protection setting of its own is judged by the default.
        apply_default_attributes(workbook, &a);
        if (a.protection < PROTECTION_ON) {
            goto_cell(view, r, c);
            return;
        }
    }
}
