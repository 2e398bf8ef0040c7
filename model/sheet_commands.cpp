#include "model/sheet_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "charts/graph_ranges.h"

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/clear.h"
#include "model/copy.h"
#include "model/move.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/range_attr.h"
#include "model/range_watch.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

enum ProtectionLevelCode { PROTECTION_LEVEL_OFF = 0, PROTECTION_MAX = 1, PROTECTION_MID = 2, PROTECTION_MIN = 3 };

RangeRef sheet_block(int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    RangeRef r{};
    make_range(&r, sheet1, row1, column1, sheet2, row2, column2, 0);
    return r;
}

RangeRef plain(RangeRef r) {
    r.sheet1 &= RANGE_SHEET_MASK;
    r.sheet2 &= RANGE_SHEET_MASK;
    return r;
}

// A range has protection when, narrowed to the used range, it holds a
// protected cell.
bool has_protection(int workbook, RangeRef range) {
    range = plain(range);
    if (!clip_to_used_range(workbook, &range)) return false;
    return range_has_protection(workbook, range, 2) != 0;
}

int refuse(int workbook, int title, int message) {
    report_error(workbook, 1000, REPORT_DIALOG, message_text(title), message, "");
    return 0;
}

void notify(int workbook, int bits, const RangeRef& r) {
    notify_range_watchers(workbook, bits, r.row1, r.row2, range_columns_word(r),
                          make_sheets_word(range_sheet1(r), range_sheet2(r)));
}

int level_of(int workbook) { return workbook_by_number(workbook)->protection_level; }

// Records the step, runs the worker; a worker that changed nothing takes
// its step off again, one that did has the step note what it left.
template <typename Worker>
int run_recorded(int workbook, int kind, RangeRef a, RangeRef b, Worker worker) {
    record_undo_step(UndoRequest{workbook, kind, a, b});
    const int result = worker();
    if (!result) cancel_undo_step(workbook);
    else note_undo_step_end(workbook);
    return result;
}

// The insert and delete commands' protection checks: none at levels 1 and
// 2, none of the destroyed cells protected at level 3.
bool structure_refused(int workbook, int title, RangeRef destroyed) {
    const int level = level_of(workbook);
    if (level == PROTECTION_MAX || level == PROTECTION_MID) return refuse(workbook, title, NOT_ALLOWED_W_PROTECT), true;
    if (level == PROTECTION_MIN && has_protection(workbook, destroyed))
        return refuse(workbook, title, PROTECT_ALTER_ERR), true;
    return false;
}

int finish(int workbook, int result) {
    update_spill_over(workbook);
    return result;
}

// The message of the last command on what it pushed off the sheets.
std::string off_sheet_text;

// Says in the message line what the worker pushed off the sheets, if
// anything: how many cells went and which first (for a copy: how many
// source cells were not copied, their places past the sheet's edge), how
// many formulas were left referring off the sheets and which first, and
// that Undo gives it all back.
void tell_off_sheet(int workbook, bool copy) {
    const OffSheetCount& count = off_sheet_count();
    if (!count.cells && !count.formulas) return;
    const int current = active_view_sheet(workbook);
    auto part = [&](int message, int n, int sheet, int row, int column) {
        RangeRef at{};
        make_cell_range(&at, sheet, row, column, 0);
        const char* address = range_text(workbook, at, current);
        char text[1024];
        expand_message(text, sizeof text, message, address ? address : "", n);
        return std::string(text);
    };
    std::string text;
    if (count.cells)
        text = part(copy ? (count.cells == 1 ? COPY_CELL_NOT_COPIED : COPY_CELLS_NOT_COPIED)
                         : (count.cells == 1 ? OFF_SHEET_CELL : OFF_SHEET_CELLS),
                    count.cells, count.cell_sheet, count.cell_row, count.cell_column);
    if (count.formulas)
        text += (text.empty() ? "" : "; ") + part(count.formulas == 1 ? OFF_SHEET_FORMULA : OFF_SHEET_FORMULAS,
                                                 count.formulas, count.formula_sheet, count.formula_row,
                                                 count.formula_column);
    text += std::string("; ") + message_text(copy ? OFF_SHEET_UNDO_COPY : OFF_SHEET_UNDO);
    off_sheet_text = text;
    set_message_line_format(workbook, "%s", text.c_str());
}

// Runs a recorded worker that may push cells or references off the sheets,
// and says so when it has.
template <typename Worker>
int run_told(int workbook, int kind, RangeRef a, RangeRef b, bool copy, Worker worker) {
    reset_off_sheet_count();
    const int result = run_recorded(workbook, kind, a, b, worker);
    if (result) tell_off_sheet(workbook, copy);
    reset_off_sheet_count();
    return result;
}

}  // namespace

const char* off_sheet_message() { return off_sheet_text.c_str(); }

int clear_range_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    off_sheet_text.clear();
    if (!workbook_by_number(workbook)) return 0;
    const RangeRef range = plain(range_from_words(row1, row2, columns, sheets));
    if (level_of(workbook) == PROTECTION_MAX) {
        RangeRef used = range;
        if (!clip_to_used_range(workbook, &used)) return 1;
        if (has_protection(workbook, range)) return refuse(workbook, CLEAR_MSG, PROTECT_ALTER_ERR);
    }
    const int result = run_recorded(workbook, UNDO_CLEAR, range, range, [&] { return clear_range(workbook, range, 0); });
    if (result) notify(workbook, WATCH_CLEAR, range);
    return finish(workbook, result);
}

namespace {

int copy_command(int workbook, RangeRef source, RangeRef destination, bool values) {
    off_sheet_text.clear();
    if (!workbook_by_number(workbook)) return 0;
    source = plain(source);
    destination = plain(destination);
    if (level_of(workbook) == PROTECTION_MAX) {
        RangeRef area;
        copy_destination_range(&area, source, destination);
        if (has_protection(workbook, area)) return refuse(workbook, COPY_MSG, PROTECT_ALTER_ERR);
    }
    const int result = run_told(workbook, UNDO_COPY, source, destination, true, [&] {
        return values ? copy_range_values(workbook, source, destination, 0)
                      : copy_range_formulas(workbook, source, destination, 0);
    });
    if (result) {
        RangeRef area;
        copy_destination_range(&area, source, destination);
        notify(workbook, WATCH_COPY, area);
    }
    return finish(workbook, result);
}

}  // namespace

int copy_formulas_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                          int32_t to_row1, int32_t to_row2, uint32_t to_columns, uint32_t to_sheets) {
    return copy_command(workbook, range_from_words(row1, row2, columns, sheets),
                        range_from_words(to_row1, to_row2, to_columns, to_sheets), false);
}

int copy_values_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                        int32_t to_row1, int32_t to_row2, uint32_t to_columns, uint32_t to_sheets) {
    return copy_command(workbook, range_from_words(row1, row2, columns, sheets),
                        range_from_words(to_row1, to_row2, to_columns, to_sheets), true);
}

int move_range_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, int sheet,
                       int row, int column) {
    off_sheet_text.clear();
    if (!workbook_by_number(workbook)) return 0;
    const RangeRef source = plain(range_from_words(row1, row2, columns, sheets));
    // Every sheet the block lands on must exist: cells put on a sheet the
    // workbook does not have would be neither shown nor saved.
    const int last_sheet = sheet + range_sheet2(source) - range_sheet1(source);
    if (sheet < 1 || last_sheet > workbook_by_number(workbook)->sheet_count)
        return refuse(workbook, MOVE_MSG, CP_ERR_SRC_DST);
    RangeRef destination;
    move_destination_range(&destination, source, sheet, row, column);
    const int level = level_of(workbook);
    const bool refused = ((level == PROTECTION_MAX || level == PROTECTION_MID) &&
                          (has_protection(workbook, source) || has_protection(workbook, destination))) ||
                         (level == PROTECTION_MIN && has_protection(workbook, destination));
    if (refused) return refuse(workbook, MOVE_MSG, PROTECT_ALTER_ERR);
    const int result = run_told(workbook, UNDO_MOVE, source, destination, false,
                                [&] { return move_block(workbook, source, sheet, row, column, 0); });
    if (result) {
        notify(workbook, WATCH_MOVE, source);
        notify(workbook, WATCH_MOVE, destination);
    }
    return finish(workbook, result);
}

int set_row_page_break_command(int workbook, int sheet, int row, int on) {
    const int level = workbook_by_number(workbook) ? level_of(workbook) : -1;
    if (level < 0) return 0;
    if (level == PROTECTION_MAX || level == PROTECTION_MID)
        return refuse(workbook, SET_VERTICAL_PAGE_BREAK_MSG, NOT_ALLOWED_W_PROTECT);
    if (on) set_row_page_break(workbook, sheet, row);
    else clear_row_page_break(workbook, sheet, row);
    repaint_range(workbook, row, row, make_columns_word(0, MAX_COLUMNS - 1), make_sheets_word(sheet, sheet));
    return 1;
}

int set_column_page_break_command(int workbook, int sheet, int column, int on) {
    const int level = workbook_by_number(workbook) ? level_of(workbook) : -1;
    if (level < 0) return 0;
    if (level == PROTECTION_MAX || level == PROTECTION_MID)
        return refuse(workbook, SET_HORIZONTAL_PAGE_BREAK_MSG, NOT_ALLOWED_W_PROTECT);
    if (on) set_column_page_break(workbook, sheet, column);
    else clear_column_page_break(workbook, sheet, column);
    repaint_range(workbook, 1, MAX_ROWS, make_columns_word(column, column), make_sheets_word(sheet, sheet));
    return 1;
}

int insert_sheets_command(int workbook, int first, int count) {
    off_sheet_text.clear();
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1 || first < 1 || first > book->sheet_count + 1) return 0;
    const int maximum = book->max_sheets < MAX_SHEETS ? book->max_sheets : MAX_SHEETS;
    if (structure_refused(workbook, INSERT_SHEETS_MSG,
                          sheet_block(maximum - count + 1 < 1 ? 1 : maximum - count + 1, 1, 0, maximum, MAX_ROWS,
                                      MAX_COLUMNS - 1)))
        return 0;
    if (first == 1 && count >= MAX_SHEETS) return refuse(workbook, INSERT_SHEETS_MSG, INSERT_WOULD_ERASE_ALL);
    // No sheet may be pushed past the last one the workbook can have.
    if (book->sheet_count + count > maximum) return refuse(workbook, INSERT_SHEETS_MSG, MAX_SHEETS_ERROR);
    RangeRef block, destination;
    sheet_insert_ranges(first, count, &block, &destination);
    const int result = run_told(workbook, UNDO_SHEET_INSERT, block, destination, false,
                                [&] { return insert_sheets(workbook, first, count, 0); });
    return finish(workbook, result);
}

int insert_columns_command(int workbook, int sheet, int first, int count) {
    off_sheet_text.clear();
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1 || first < 0 || first >= MAX_COLUMNS || sheet < 1 || sheet > book->sheet_count) return 0;
    const int last = MAX_COLUMNS - 1;
    const int from = last - count + 1 < 0 ? 0 : last - count + 1;
    if (structure_refused(workbook, INSERT_COLUMNS_MSG, sheet_block(sheet, 1, from, sheet, MAX_ROWS, last))) return 0;
    if (first == 0 && count >= MAX_COLUMNS) return refuse(workbook, INSERT_COLUMNS_MSG, INSERT_WOULD_ERASE_ALL);
    RangeRef block, destination;
    column_insert_ranges(sheet, first, count, &block, &destination);
    const int result = run_told(workbook, UNDO_COLUMN_INSERT, block, destination, false,
                                [&] { return insert_columns(workbook, sheet, first, count); });
    return finish(workbook, result);
}

int insert_rows_command(int workbook, int sheet, int first, int count) {
    off_sheet_text.clear();
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1 || first < 1 || first > MAX_ROWS || sheet < 1 || sheet > book->sheet_count) return 0;
    const int from = MAX_ROWS - count + 1 < 1 ? 1 : MAX_ROWS - count + 1;
    if (structure_refused(workbook, INSERT_ROWS_MSG, sheet_block(sheet, from, 0, sheet, MAX_ROWS, MAX_COLUMNS - 1)))
        return 0;
    if (first == 1 && count >= MAX_ROWS) return refuse(workbook, INSERT_ROWS_MSG, INSERT_WOULD_ERASE_ALL);
    RangeRef block, destination;
    row_insert_ranges(sheet, first, count, &block, &destination);
    const int result = run_told(workbook, UNDO_ROW_INSERT, block, destination, false,
                                [&] { return insert_rows(workbook, sheet, first, count); });
    return finish(workbook, result);
}

int delete_sheets_command(int workbook, int first, int count) {
    off_sheet_text.clear();
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1 || first < 1 || first > book->sheet_count) return 0;
    if (structure_refused(workbook, DELETE_SHEETS_MSG,
                          sheet_block(first, 1, 0, first + count - 1 > MAX_SHEETS ? MAX_SHEETS : first + count - 1,
                                      MAX_ROWS, MAX_COLUMNS - 1)))
        return 0;
    if (first == 1 && count >= MAX_SHEETS) return refuse(workbook, DELETE_SHEETS_MSG, DELETE_WOULD_ERASE_ALL);
    if (count > book->sheet_count - first + 1) count = book->sheet_count - first + 1;
    RangeRef block, destination;
    sheet_delete_ranges(first, count, &block, &destination);
    const int result = run_recorded(workbook, UNDO_SHEET_DELETE, block, destination,
                                    [&] { return delete_sheets(workbook, first, count, 0); });
    return finish(workbook, result);
}

int delete_columns_command(int workbook, int sheet, int first, int count) {
    off_sheet_text.clear();
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1 || first < 0 || first >= MAX_COLUMNS || sheet < 1 || sheet > book->sheet_count) return 0;
    if (count > MAX_COLUMNS - first) count = MAX_COLUMNS - first;
    if (structure_refused(workbook, DELETE_COLUMNS_MSG,
                          sheet_block(sheet, 1, first, sheet, MAX_ROWS, first + count - 1)))
        return 0;
    if (first == 0 && count >= MAX_COLUMNS) return refuse(workbook, DELETE_COLUMNS_MSG, DELETE_WOULD_ERASE_ALL);
    RangeRef block, destination;
    column_delete_ranges(sheet, first, count, &block, &destination);
    const int result = run_recorded(workbook, UNDO_COLUMN_DELETE, block, destination,
                                    [&] { return delete_columns(workbook, sheet, first, count); });
    return finish(workbook, result);
}

int delete_rows_command(int workbook, int sheet, int first, int count) {
    off_sheet_text.clear();
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1 || first < 1 || first > MAX_ROWS || sheet < 1 || sheet > book->sheet_count) return 0;
    if (count > MAX_ROWS - first + 1) count = MAX_ROWS - first + 1;
    if (structure_refused(workbook, DELETE_ROWS_MSG, sheet_block(sheet, first, 0, sheet, first + count - 1,
                                                                 MAX_COLUMNS - 1)))
        return 0;
    if (first == 1 && count >= MAX_ROWS) return refuse(workbook, DELETE_ROWS_MSG, DELETE_WOULD_ERASE_ALL);
    RangeRef block, destination;
    row_delete_ranges(sheet, first, count, &block, &destination);
    const int result = run_recorded(workbook, UNDO_ROW_DELETE, block, destination,
                                    [&] { return delete_rows(workbook, sheet, first, count); });
    return finish(workbook, result);
}

namespace {

// The print range or a print titles field and, when it names the sheet
// being renamed, the range it read then.
struct NotedPrintText {
    char* field;
    size_t size;
    RangeRef range;
};

// Before a sheet is renamed: the print range and print titles that read as
// ranges on the sheet (read from the sheet shown, as printing reads them).
std::vector<NotedPrintText> note_print_texts_naming_sheet(int workbook, int sheet) {
    std::vector<NotedPrintText> noted;
    Workbook* book = workbook_by_number(workbook);
    if (!book) return noted;
    const int current = active_view_sheet(workbook);
    const NotedPrintText fields[] = {
        {book->printer_settings.print_area, sizeof book->printer_settings.print_area, {}},
        {book->page_settings.row_titles, sizeof book->page_settings.row_titles, {}},
        {book->page_settings.column_titles, sizeof book->page_settings.column_titles, {}},
    };
    for (NotedPrintText field : fields) {
        // The fields come from files too: read as terminated copies.
        const std::string text(field.field, strnlen(field.field, field.size));
        if (!parse_range(workbook, text.c_str(), current, &field.range)) continue;
        if (range_sheet1(field.range) <= sheet && sheet <= range_sheet2(field.range)) noted.push_back(field);
    }
    return noted;
}

// After the rename: each noted text that no longer reads as its range (it
// named the sheet by its old name) is written in the canonical form, the
// sheet part of both corners, where that fits its field; one that does not
// fit stays as it was.
void rewrite_noted_print_texts(int workbook, const std::vector<NotedPrintText>& noted) {
    const int current = active_view_sheet(workbook);
    for (const NotedPrintText& note : noted) {
        const std::string text(note.field, strnlen(note.field, note.size));
        RangeRef now{};
        if (parse_range(workbook, text.c_str(), current, &now) && ranges_equal(now, note.range)) continue;
        const char* canonical = range_text(workbook, note.range, 0);
        if (canonical && std::strlen(canonical) < note.size) std::snprintf(note.field, note.size, "%s", canonical);
    }
}

}  // namespace

bool rename_sheet_command(int workbook, int sheet, const char* name) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !name || sheet < 1 || sheet > book->sheet_count) return false;
    // A line break would stand the tab on two lines and cut the sheet's
    // record in a file; no control character belongs in a name.
    if (control_character_refused(workbook, name, false)) return false;
    const std::vector<NotedGraphRange> noted = note_graph_ranges_naming_sheet(workbook, sheet);
    // An open data set dialog holds range texts of its own, which it writes
    // back into its graph later: they follow the rename as the graphs do.
    const std::vector<NotedHeldRange> held = note_held_ranges_naming_sheet(workbook, sheet);
    // So do the print range and the print titles.
    const std::vector<NotedPrintText> print = note_print_texts_naming_sheet(workbook, sheet);
    set_sheet_name(workbook, sheet, name);
    rewrite_noted_graph_ranges(workbook, noted);
    rewrite_noted_held_ranges(workbook, held);
    rewrite_noted_print_texts(workbook, print);
    book->modified = 1;
    notify_range_watchers(workbook, WATCH_SHEET_RENAMED, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1),
                          make_sheets_word(sheet, sheet));
    return true;
}
