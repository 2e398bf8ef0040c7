#include "window/selection.h"

#include "model/cell.h"
#include "window/mainform.h"
#include "window/repaint.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

int last_row(const WorkbookWindow* window) {
    const Workbook* book = workbook_by_number(window->workbook);
    return book ? min_of(book->max_row, MAX_ROWS) : MAX_ROWS;
}

int last_column(const WorkbookWindow* window) {
    const Workbook* book = workbook_by_number(window->workbook);
    return book ? min_of(book->max_column, MAX_COLUMNS - 1) : MAX_COLUMNS - 1;
}

// One axis of extend_selection: the end nearer the new coordinate moves; on
// a tie, or inside a selection of at most two steps, the end at the cursor.
void extend_axis(int* low, int* high, int target, int cursor) {
    int to_low = target > *low ? target - *low : *low - target;
    int to_high = target > *high ? target - *high : *high - target;
    bool inside = *high - *low <= 2 && target >= *low && target <= *high;
    int fixed;
    if (to_low == to_high || inside)
        fixed = *low == cursor ? *high : *low;
    else
        fixed = to_low > to_high ? *low : *high;
    *low = min_of(fixed, target);
    *high = max_of(fixed, target);
}

}  // namespace

namespace {

void repaint_selection(const WorkbookWindow* window) {
    const RangeRef& s = window->selection;
    repaint_range(window->workbook, s.row1, s.row2, make_columns_word(s.col1, s.col2),
                  make_sheets_word(range_sheet1(s), range_sheet2(s)));
}

}  // namespace

void clear_selection(WorkbookWindow* window) {
    if (!window || !window->selection_active) return;
    window->selection_active = 0;
    repaint_selection(window);
}

void select_cursor_cell(WorkbookWindow* window) {
    if (!window || !window->active_view) return;
    const SheetView* view = window->active_view;
    select_range(window, view->sheet, view->cursor_row, view->cursor_column, view->sheet, view->cursor_row,
                 view->cursor_column);
}

void select_range(WorkbookWindow* window, int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    if (!window) return;
    RangeRef range;
    range.row1 = min_of(row1, row2);
    range.row2 = max_of(row1, row2);
    range.col1 = static_cast<uint16_t>(min_of(column1, column2));
    range.col2 = static_cast<uint16_t>(max_of(column1, column2));
    range.sheet1 = static_cast<uint16_t>(min_of(sheet1, sheet2));
    range.sheet2 = static_cast<uint16_t>(max_of(sheet1, sheet2));
    if (range.row1 == range.row2 && range.col1 == range.col2 && range.sheet1 == range.sheet2)
        range.sheet1 |= RANGE_SINGLE_CELL;
    // What leaves the selection loses its highlight, what enters gains it.
    if (window->selection_active) {
        window->selection_active = 0;
        repaint_selection(window);
    }
    window->selection = range;
    window->selection_active = 1;
    repaint_selection(window);
}

void select_sheet(WorkbookWindow* window, int sheet) {
    if (window) select_range(window, sheet, 1, 0, sheet, last_row(window), last_column(window));
}

void extend_selection(WorkbookWindow* window, int sheet, int row, int column) {
    if (!window) return;
    SheetView* view = window->active_view;
    if (!view) return;
    if (!window->selection_active) {
        select_range(window, view->sheet, view->cursor_row, view->cursor_column, sheet, row, column);
        return;
    }
    RangeRef& s = window->selection;
    int sheet1 = range_sheet1(s), sheet2 = range_sheet2(s);
    int row1 = s.row1, row2 = s.row2, column1 = s.col1, column2 = s.col2;
    extend_axis(&sheet1, &sheet2, sheet, view->sheet);
    extend_axis(&row1, &row2, row, view->cursor_row);
    extend_axis(&column1, &column2, column, view->cursor_column);
    select_range(window, sheet1, row1, column1, sheet2, row2, column2);
}

void select_column(WorkbookWindow* window, int column) {
    if (!window || !window->active_view) return;
    SheetView* view = window->active_view;
    if (window->selection_active) {
        int row = view->cursor_row - 1 > last_row(window) - view->cursor_row ? 1 : last_row(window);
        extend_selection(window, view->sheet, row, column);
    } else {
        select_range(window, view->sheet, 1, column, view->sheet, last_row(window), column);
    }
}

void select_row(WorkbookWindow* window, int row) {
    if (!window || !window->active_view) return;
    SheetView* view = window->active_view;
    if (window->selection_active) {
        int column = view->cursor_column > last_column(window) - view->cursor_column ? 0 : last_column(window);
        extend_selection(window, view->sheet, row, column);
    } else {
        select_range(window, view->sheet, row, 0, view->sheet, row, last_column(window));
    }
}

// Pointing into the edit line and the destination of a waiting copy or move
// come with cell entry; with nothing waiting there is nothing to finish.
void finish_pointing(WorkbookWindow*) {}
