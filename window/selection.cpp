/*
 * Keeps a window's selected block of cells, and uses it as the operand when pointing ends. The
 * select calls put their corners in order and go through set_selection, which takes PRIMARY,
 * stores the range with its active flag, repaints and reports on the message line. Clearing drops
 * the flag but leaves the range stored, and that range is what restore_selection brings back. At
 * the end of pointing the selection, or else the cursor cell, becomes the destination of a waiting
 * copy or move, or the reference put into the entry being edited. Extending reads the view's
 * cursor, so it must run before the cursor moves.
 */
#include "window/selection.h"

#include <Xm/Text.h>

#include <string>

#include "dialogs/editmenu.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/sheet_commands.h"
#include "model/qlg_error.h"
#include "window/cutpaste.h"
#include "window/edit.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/view.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// Rows count from 1, so the limit is itself the last row; with no workbook found it falls back to
// MAX_ROWS.
int last_row(const WorkbookWindow* window) {
    const Workbook* book = workbook_by_number(window->workbook);
    return book ? min_of(book->max_row, MAX_ROWS) : MAX_ROWS;
}

// Columns count from 0, so the highest index is MAX_COLUMNS - 1, where rows go up to MAX_ROWS
// itself.
int last_column(const WorkbookWindow* window) {
    const Workbook* book = workbook_by_number(window->workbook);
    return book ? min_of(book->max_column, MAX_COLUMNS - 1) : MAX_COLUMNS - 1;
}

// One axis of extend_selection: the end nearer the new coordinate moves; on
// a tie, or inside a selection of at most two steps, the end at the cursor.
void extend_axis(int* low, int* high, int target, int cursor) {
    // Distances from the target to both ends. With 3..10 and target 12 they are 9 and 2, so 3
    // stays fixed and the result is 3..12; with target 5 they are 2 and 5, so 10 stays fixed and
    // the result is 5..10.
    int to_low = target > *low ? target - *low : *low - target;
    int to_high = target > *high ? target - *high : *high - target;
    bool inside = *high - *low <= 2 && target >= *low && target <= *high;
    int fixed;
    // The small-selection case lets a selection shrink back to one cell. For 4..5 with the cursor
    // at 5 and target 4, the nearest-end rule would hold 5 and leave 4..5 unchanged; here 4 is
    // held and the result is 4..4.
    if (to_low == to_high || inside)
        fixed = *low == cursor ? *high : *low;
    else
        fixed = to_low > to_high ? *low : *high;
    *low = min_of(fixed, target);
    *high = max_of(fixed, target);
}

void repaint_block(const WorkbookWindow* window, const RangeRef& r, int row1, int row2, int column1, int column2) {
    // An empty block is normal input: repaint_difference passes reversed bounds for a side where
    // nothing sticks out, including a last column of -1 when b starts at column 0.
    if (row1 > row2 || column1 > column2) return;
    repaint_range(window->workbook, row1, row2, make_columns_word(column1, column2),
                  make_sheets_word(range_sheet1(r), range_sheet2(r)));
}

// Repaints the cells of a that are not in b: at most four blocks (rows
// above and below b, and left and right of it beside b's rows).
void repaint_difference(const WorkbookWindow* window, const RangeRef& a, const RangeRef& b) {
    const bool same_sheets = range_sheet1(a) == range_sheet1(b) && range_sheet2(a) == range_sheet2(b);
    // Without a common cell, or with different sheet spans, there is nothing to subtract, so all
    // of a is repainted. The block arithmetic below relies on the two ranges overlapping.
    if (!same_sheets || a.row2 < b.row1 || b.row2 < a.row1 || a.col2 < b.col1 || b.col2 < a.col1) {
        repaint_block(window, a, a.row1, a.row2, a.col1, a.col2);
        return;
    }
    // For a of rows 2..10, columns 1..5 and b of rows 4..8, columns 2..3, the blocks are rows 2..3
    // and 9..10 at full width, then rows 4..8 in column 1 and in columns 4..5.
    repaint_block(window, a, a.row1, b.row1 - 1, a.col1, a.col2);
    repaint_block(window, a, b.row2 + 1, a.row2, a.col1, a.col2);
    const int row1 = max_of(a.row1, b.row1), row2 = min_of(a.row2, b.row2);
    repaint_block(window, a, row1, row2, a.col1, b.col1 - 1);
    repaint_block(window, a, row1, row2, b.col2 + 1, a.col2);
}

void repaint_selection(const WorkbookWindow* window) {
    const RangeRef& s = window->selection;
    repaint_block(window, s, s.row1, s.row2, s.col1, s.col2);
}

// The common end of every select operation.
void selection_made(WorkbookWindow* window) {
    // There is now a range that can be brought back after clearing, so the reselect button is
    // enabled, provided the menus have been built.
    if (window->menu_bar_built && window->edit_menu) set_sensitive(window->edit_menu->reselectB, 1);
    show_selection_message(window);
}

// PRIMARY taken for the window; when that fails the bell rings and no
// selection is left.
bool take_primary(WorkbookWindow* window) {
    if (own_cell_selection(window)) return true;
    ring_bell();
    clear_selection(window);
    return false;
}

// Accepts two opposite corners in either order: rows 9 and 3 with columns 4 and 1 give rows 3..9,
// columns 1..4. A one-cell range also carries a flag bit in sheet1, so the sheet number must be
// read through range_sheet1, not from the raw field.
RangeRef normalised(int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    RangeRef range;
    range.row1 = min_of(row1, row2);
    range.row2 = max_of(row1, row2);
    range.col1 = static_cast<uint16_t>(min_of(column1, column2));
    range.col2 = static_cast<uint16_t>(max_of(column1, column2));
    range.sheet1 = static_cast<uint16_t>(min_of(sheet1, sheet2));
    range.sheet2 = static_cast<uint16_t>(max_of(sheet1, sheet2));
    if (range.row1 == range.row2 && range.col1 == range.col2 && range.sheet1 == range.sheet2)
        range.sheet1 |= RANGE_SINGLE_CELL;
    return range;
}

// Sets the selection; with whole, the workbook is repainted, else only what
// entered or left the selection.
void set_selection(WorkbookWindow* window, const RangeRef& range, bool whole) {
    // Ownership comes first: if it fails, the new range is not stored, and a selection that was
    // active has been cleared.
    if (!take_primary(window)) return;
    // A copy, because the stored range is overwritten before the repaint needs the old one.
    const RangeRef old = window->selection;
    const bool was_active = window->selection_active != 0;
    window->selection = range;
    window->selection_active = 1;
    if (whole) {
        repaint_workbook(window->workbook);
    } else if (was_active) {
        // The first call repaints cells that left the selection, the second those that entered it;
        // cells in both keep their look and are not touched.
        repaint_difference(window, old, range);
        repaint_difference(window, range, old);
    } else {
        repaint_selection(window);
    }
    selection_made(window);
}

// Sheets and rows start at 1 and columns at 0, hence the different bounds.
bool valid_corner(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

}  // namespace

void show_selection_message(WorkbookWindow* window) {
    if (!window || !window->selection_active) return;
    const int sheet = window->active_view ? window->active_view->sheet : 1;
    const char* text = range_text(window->workbook, window->selection, sheet);
    std::string message(std::string(text ? text : "").size() + 256, '\0');
    // The buffer is the range text's length plus 256 for the wording around it; c_str() then ends
    // the message at the first zero byte, so the padding is not shown.
    expand_message(message.data(), message.size(), MSG_SELECTED, text, 0);
    set_message_line(window, message.c_str());
}

void clear_selection(WorkbookWindow* window) {
    if (!window || !window->selection_active) return;
    // The flag goes down before the repaint and the release of PRIMARY, so a nested call returns
    // at once. The range itself stays, both for this repaint and for restore_selection.
    window->selection_active = 0;
    repaint_selection(window);
    disown_cell_selection();
    set_message_line(window, "");
}

void restore_selection(WorkbookWindow* window) {
    if (!window || !window->active_view) return;
    if (!own_cell_selection(window)) {
        ring_bell();
        return;
    }
    // A cursor move without the extending bit clears an active selection, so the flag is set after
    // goto_cell; set earlier, it would be dropped again by the move.
    goto_cell(window->active_view, window->selection.row2, window->selection.col2);
    window->selection_active = 1;
    repaint_selection(window);
    selection_made(window);
}

// Can leave the window without a selection when PRIMARY is refused, so callers that go on to use
// the range test selection_active again.
void select_cursor_cell(WorkbookWindow* window) {
    if (!window || !window->active_view) return;
    const SheetView* view = window->active_view;
    select_range(window, view->sheet, view->cursor_row, view->cursor_column, view->sheet, view->cursor_row,
                 view->cursor_column);
}

void select_range(WorkbookWindow* window, int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    if (window) set_selection(window, normalised(sheet1, row1, column1, sheet2, row2, column2), false);
}

void select_sheet(WorkbookWindow* window, int sheet) {
    // So large a change is painted by refreshing the whole workbook instead of working out
    // differences.
    if (window) set_selection(window, normalised(sheet, 1, 0, sheet, last_row(window), last_column(window)), true);
}

void select_whole_sheet(WorkbookWindow* window) {
    if (window && window->active_view) select_sheet(window, window->active_view->sheet);
}

void extend_selection(WorkbookWindow* window, int sheet, int row, int column) {
    if (!window) return;
    SheetView* view = window->active_view;
    if (!view) return;
    if (!window->selection_active) {
        // With nothing selected, the cursor cell on the active view's sheet is the other corner.
        select_range(window, view->sheet, view->cursor_row, view->cursor_column, sheet, row, column);
        return;
    }
    const RangeRef& s = window->selection;
    int sheet1 = range_sheet1(s), sheet2 = range_sheet2(s);
    int row1 = s.row1, row2 = s.row2, column1 = s.col1, column2 = s.col2;
    // Sheets, rows and columns are extended independently. From rows 2..5, columns 1..3 with the
    // cursor at row 5, column 3, a target of row 8, column 2 gives rows 2..8 and columns 1..2.
    extend_axis(&sheet1, &sheet2, sheet, view->sheet);
    extend_axis(&row1, &row2, row, view->cursor_row);
    extend_axis(&column1, &column2, column, view->cursor_column);
    select_range(window, sheet1, row1, column1, sheet2, row2, column2);
}

void select_column(WorkbookWindow* window, int column) {
    if (!window || !window->active_view) return;
    SheetView* view = window->active_view;
    if (window->selection_active) {
        // Takes the edge row farther from the cursor: with 100 rows, cursor row 30 gives 100 and
        // cursor row 80 gives 1. A selection already covering rows 1..100 keeps its full height
        // either way.
        int row = view->cursor_row - 1 > last_row(window) - view->cursor_row ? 1 : last_row(window);
        extend_selection(window, view->sheet, row, column);
        // Moved after the extension, which uses the old cursor column to decide which end gives
        // way.
        if (column != view->cursor_column) set_view_cursor(view, view->cursor_row, column);
    } else {
        select_range(window, view->sheet, 1, column, view->sheet, last_row(window), column);
    }
}

void select_row(WorkbookWindow* window, int row) {
    if (!window || !window->active_view) return;
    SheetView* view = window->active_view;
    if (window->selection_active) {
        // The same choice across, counted from 0: with last column 25, cursor column 13 gives 0
        // and cursor column 12 gives 25.
        int column = view->cursor_column > last_column(window) - view->cursor_column ? 0 : last_column(window);
        extend_selection(window, view->sheet, row, column);
        if (row != view->cursor_row) set_view_cursor(view, row, view->cursor_column);
    } else {
        select_range(window, view->sheet, row, 0, view->sheet, row, last_column(window));
    }
}

// A copy or move waiting for its destination comes with the Edit menu's
// commands; only the pointing of an entry is finished here.
namespace {

// A copy or move waiting for its destination runs with the selection (or
// the cursor cell) as destination; the window is ready again afterwards.
void finish_waiting_copy_or_move(WorkbookWindow* window) {
    // This may fail to get PRIMARY; the command is then skipped below, but the window is still
    // made ready.
    if (!window->selection_active) select_cursor_cell(window);
    // Range and mode are copied up front, since the mode is reset before the report is composed.
    const int workbook = window->workbook;
    const RangeRef source = window->pending_source;
    const RangeRef destination = window->selection;
    const uint32_t mode = window->entry_mode;
    int done = 0, message = 0;
    if (window->selection_active) {
        const uint32_t sheets = make_sheets_word(range_sheet1(source), range_sheet2(source));
        const uint32_t to_sheets = make_sheets_word(range_sheet1(destination), range_sheet2(destination));
        if (mode & ENTRY_COPY_VALUES) {
            done = copy_values_command(workbook, source.row1, source.row2, range_columns_word(source), sheets,
                                       destination.row1, destination.row2, range_columns_word(destination), to_sheets);
            message = VALUES_COPIED_MSG;
        } else if (mode & ENTRY_COPY_FORMULAS) {
            done = copy_formulas_command(workbook, source.row1, source.row2, range_columns_word(source), sheets,
                                         destination.row1, destination.row2, range_columns_word(destination),
                                         to_sheets);
            message = FORMULAS_COPIED_MSG;
        } else {
            // A move is given just the first sheet and top-left cell of the destination, so the
            // size of the pointed block has no effect on it, whereas the copies receive the full
            // block.
            done = move_range_command(workbook, source.row1, source.row2, range_columns_word(source), sheets,
                                      range_sheet1(destination), destination.row1, destination.col1);
            message = CELLS_MOVED_MSG;
        }
    }
    update_spill_over(workbook);
    // Clearing also blanks the message line, so the report has to be set after it.
    clear_selection(window);
    // A destination begun in the edit line and then pointed at instead.
    if (window->editText) set_edit_field_editable(window->editText, 0);
    set_sensitive(window->acceptB, 0);
    set_sensitive(window->cancelB, 0);
    set_menus_sensitive(window, 1);
    window->entry_mode = ENTRY_READY;
    // A command that reports no success leaves no summary here, though the entry state has already
    // been reset.
    if (!done) return;
    const int sheet = window->active_view ? window->active_view->sheet : 1;
    const std::string from = range_text(workbook, source, sheet) ? range_text(workbook, source, sheet) : "";
    const std::string to = range_text(workbook, destination, sheet) ? range_text(workbook, destination, sheet) : "";
    // The catalogue text (a message file may replace it) is filled in, never
    // used as a format: its first "%s" takes the source, the second the
    // destination.
    std::string text = message_text(message);
    const std::string* parts[] = {&from, &to};
    // The search resumes behind each inserted text, so a "%s" inside a range name is not taken for
    // a placeholder. In "Copied %s to %s" the first is found at 7, and with "A1" put in the next
    // search starts at 9. A text with fewer placeholders ends the loop early.
    size_t at = 0;
    for (const std::string* part : parts) {
        at = text.find("%s", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, *part);
        at += part->size();
    }
    // What the copy or move pushed off the sheet, as the command told it.
    if (const char* off = off_sheet_message(); off && off[0]) text = text + "; " + off;
    set_message_line(window, text.c_str());
}

}  // namespace

void finish_pointing(WorkbookWindow* window) {
    // Pointing is over whichever branch follows, including the early returns.
    if (window) window->pointing_view = nullptr;
    if (window && (window->entry_mode & (ENTRY_COPY_FORMULAS | ENTRY_COPY_VALUES | ENTRY_MOVE_WAITING))) {
        finish_waiting_copy_or_move(window);
        return;
    }
    if (!window || !(window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING))) return;
    SheetView* edit_view = window->edit_view;
    SheetView* active = window->active_view;
    if (!edit_view || !active) return;
    if (!window->selection_active) select_cursor_cell(window);
    if (!window->selection_active) return;
    const RangeRef& s = window->selection;
    // Both corners must lie on the sheet grid before they are turned into reference text for the
    // entry.
    if (!valid_corner(range_sheet1(s), s.row1, s.col1) || !valid_corner(range_sheet2(s), s.row2, s.col2)) return;
    const char* text = range_text(window->workbook, s, edit_view->sheet);
    if (!text) return;
    // Copied before further calls, so the reference does not depend on how long range_text's
    // pointer stays valid.
    const std::string reference = text;
    Widget widget = edit_view->entry_widget ? edit_view->entry_widget : window->editText;
    if (replace_reference_before_cursor(widget, reference.c_str(), 1)) {
        activate_view(edit_view);
        // Reads active_view afresh because activate_view has just run; the cursor returns to the
        // cell being edited, and the focus goes back to its entry widget.
        goto_cell(window->active_view, window->edit_row, window->edit_column);
        set_keyboard_focus(widget);
        return;
    }
    // A label being typed (smartEdit): pointing elsewhere commits it.
    const int row = active->cursor_row, column = active->cursor_column;
    // The pointed position was saved beforehand, so the cursor ends there even if accepting the
    // entry moves it.
    accept_cell_entry(window);
    goto_cell(active, row, column);
}
