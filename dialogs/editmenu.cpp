/*
 * Builds the Edit menu and the matching entries of a popup menu, and carries out their commands on
 * the window's selection or cursor cell. Both menus get their range entries from
 * add_edit_range_entries, so the same widget names and callbacks serve both. Callbacks shared by
 * several entries tell them apart by widget name: insert_delete_callback looks the name up in two
 * tables, move_copy_callback compares it directly. Clearing, inserting and deleting act at once,
 * while move and copy only record the source and switch the window into a mode that waits for a
 * destination.
 */
#include "dialogs/editmenu.h"

#include <cstring>

#include "dialogs/menus.h"
#include "dialogs/nrdialog.h"
#include "dialogs/prompts.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "window/edit.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

void edit_cell_callback(Widget, XtPointer client_data, XtPointer) {
    begin_cell_edit(static_cast<WorkbookWindow*>(client_data), -1, 0);
}

void edit_select_all_callback(Widget, XtPointer client_data, XtPointer) {
    select_whole_sheet(static_cast<WorkbookWindow*>(client_data));
}

void reselect_callback(Widget, XtPointer client_data, XtPointer) {
    restore_selection(static_cast<WorkbookWindow*>(client_data));
}

// The insert and delete entries: name, and which command they run.
enum class RangeCommand { INSERT_ROWS, INSERT_COLUMNS, INSERT_SHEETS, ROW_BREAK, COLUMN_BREAK,
                          DELETE_ROWS, DELETE_COLUMNS, DELETE_SHEETS, NO_ROW_BREAK, NO_COLUMN_BREAK };

struct RangeEntry {
    const char* name;
    RangeCommand command;
};

// The order must match insert_slots in add_edit_range_entries, which pairs names and record fields
// by index. The names are also the lookup keys of insert_delete_callback. Note the pairing of the
// breaks: the "vert" entry sets a row break and the "hor" entry a column break.
const RangeEntry INSERT_ENTRIES[] = {
    {"insertRowB", RangeCommand::INSERT_ROWS},       {"insertColB", RangeCommand::INSERT_COLUMNS},
    {"insertSheetB", RangeCommand::INSERT_SHEETS},   {"vertPageBreakB", RangeCommand::ROW_BREAK},
    {"horPageBreakB", RangeCommand::COLUMN_BREAK},
};
// Paired by index with delete_slots, under the same rule as the insert table. No name may occur in
// both tables, because the lookup searches the two one after the other.
const RangeEntry DELETE_ENTRIES[] = {
    {"deleteRowB", RangeCommand::DELETE_ROWS},         {"deleteColB", RangeCommand::DELETE_COLUMNS},
    {"deleteSheetB", RangeCommand::DELETE_SHEETS},     {"deleteVirPageBreakB", RangeCommand::NO_ROW_BREAK},
    {"deleteHorPageBreakB", RangeCommand::NO_COLUMN_BREAK},
};

// The range supplies the first row or column and the counts, but the sheet comes from the caller,
// even for the sheet commands.
void run_range_command(WorkbookWindow* window, RangeCommand command, const RangeRef& r, int sheet) {
    const int workbook = window->workbook;
    // Both ends belong to the range, hence the + 1: rows 3 to 5 give 5 - 3 + 1 = 3 rows, and a
    // single cell gives 1.
    const int rows = r.row2 - r.row1 + 1;
    const int columns = r.col2 - r.col1 + 1;
    const int sheets = range_sheet2(r) - range_sheet1(r) + 1;
    switch (command) {
        case RangeCommand::INSERT_ROWS: insert_rows_command(workbook, sheet, r.row1, rows); break;
        case RangeCommand::INSERT_COLUMNS: insert_columns_command(workbook, sheet, r.col1, columns); break;
        case RangeCommand::INSERT_SHEETS: insert_sheets_command(workbook, sheet, sheets); break;
        // A page break takes only the first row or column of the range, however large the range
        // is; the last argument is 1 to set the break and 0 to remove it.
        case RangeCommand::ROW_BREAK: set_row_page_break_command(workbook, sheet, r.row1, 1); break;
        case RangeCommand::COLUMN_BREAK: set_column_page_break_command(workbook, sheet, r.col1, 1); break;
        case RangeCommand::DELETE_ROWS: delete_rows_command(workbook, sheet, r.row1, rows); break;
        case RangeCommand::DELETE_COLUMNS: delete_columns_command(workbook, sheet, r.col1, columns); break;
        case RangeCommand::DELETE_SHEETS: delete_sheets_command(workbook, sheet, sheets); break;
        case RangeCommand::NO_ROW_BREAK: set_row_page_break_command(workbook, sheet, r.row1, 0); break;
        case RangeCommand::NO_COLUMN_BREAK: set_column_page_break_command(workbook, sheet, r.col1, 0); break;
    }
}

Widget add_entry(Widget pane, const char* name, XtCallbackProc callback, WorkbookWindow* window) {
    return create_push_gadget(pane, name, callback, window);
}

}  // namespace

// Returns a zeroed record that the caller takes over. Creation order is the order of the entries
// in the menu, separators included, so moving a line moves its entry.
EditMenuRecord* build_edit_menu(WorkbookWindow* window) {
    auto* menu = static_cast<EditMenuRecord*>(QLcalloc(1, sizeof(EditMenuRecord)));
    menu->window = window;
    Widget pane = create_cascade_menu(window->menuBar, &menu->cascade, "edit");
    menu->pane = pane;
    menu->undoB = add_entry(pane, "undoB", undo_callback, window);
    create_separator_gadget(pane);
    menu->editCellB = add_entry(pane, "editCellB", edit_cell_callback, window);
    create_separator_gadget(pane);
    menu->selectAllB = add_entry(pane, "selectAllB", edit_select_all_callback, window);
    menu->selectB = add_entry(pane, "selectB", select_callback, window);
    menu->reselectB = add_entry(pane, "reselectB", reselect_callback, window);
    // The entry starts greyed out, though its callback is already attached.
    XtSetSensitive(menu->reselectB, False);
    create_separator_gadget(pane);
    menu->nrB = add_entry(pane, "nrB", named_range_callback, window);
    menu->sheetNameB = add_entry(pane, "sheetNameB", sheet_name_callback, window);
    create_separator_gadget(pane);
    add_edit_range_entries(window, menu);
    return menu;
}

// Expects menu->pane to be set, since every entry and submenu goes under it. The callbacks get the
// window and not the record, so they work alike from the menu bar and from the popup.
void add_edit_range_entries(WorkbookWindow* window, EditMenuRecord* menu) {
    Widget pane = menu->pane;
    menu->moveB = add_entry(pane, "moveB", move_copy_callback, window);
    Widget copy = create_cascade_menu(pane, &menu->copyB, "copy");
    menu->copyFormulaB = add_entry(copy, "copyFormulaB", move_copy_callback, window);
    menu->copyValueB = add_entry(copy, "copyValueB", move_copy_callback, window);
    menu->eraseB = add_entry(pane, "eraseB", clear_callback, window);
    Widget insert = create_cascade_menu(pane, &menu->insertB, "insert");
    Widget* insert_slots[] = {&menu->insertRowB, &menu->insertColB, &menu->insertSheetB, &menu->vertPageBreakB,
                              &menu->horPageBreakB};
    // The 5 is the length of both the slot array and the entry table; a new entry needs a line in
    // each and a higher bound here.
    for (int i = 0; i < 5; ++i)
        *insert_slots[i] = add_entry(insert, INSERT_ENTRIES[i].name, insert_delete_callback, window);
    Widget remove = create_cascade_menu(pane, &menu->deleteB, "delete");
    Widget* delete_slots[] = {&menu->deleteRowB, &menu->deleteColB, &menu->deleteSheetB, &menu->deleteVirPageBreakB,
                              &menu->deleteHorPageBreakB};
    for (int i = 0; i < 5; ++i)
        *delete_slots[i] = add_entry(remove, DELETE_ENTRIES[i].name, insert_delete_callback, window);
    menu->deleteCellNoteB = add_entry(remove, "deleteCellNoteB", delete_note_callback, window);
}

// Only the range entries are made here, so undoB, editCellB, selectAllB and the other fields of
// the menu bar's version stay null in this record. Code that walks a record of this kind has to
// allow for that.
EditMenuRecord* add_edit_popup_entries(WorkbookWindow* window, Widget popup) {
    auto* menu = static_cast<EditMenuRecord*>(QLcalloc(1, sizeof(EditMenuRecord)));
    menu->window = window;
    menu->pane = popup;
    add_edit_range_entries(window, menu);
    create_separator_gadget(popup);
    return menu;
}

void undo_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // Never under an entry being typed or a destination being pointed at.
    if (window->menus_held) return;
    set_busy_cursor(window, 1);
    undo_last_step(window->workbook, 1);
    set_busy_cursor(window, 0);
}

// Starts a move or copy but changes no cells: it remembers the source, prompts in the message line
// and sets a mode bit that marks the window as waiting.
void move_copy_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    SheetView* view = window->active_view;
    if (!view) return;
    // Without a selection the cursor cell becomes the selection, so the source is taken from the
    // same field either way.
    if (!window->selection_active) select_cursor_cell(window);
    // Copied before the selection is cleared; everything below reads the source from
    // pending_source and no longer from the selection.
    window->pending_source = window->selection;
    clear_selection(window);
    const RangeRef& source = window->pending_source;
    set_view_cursor(view, source.row1, source.col1);
    // While the destination is awaited the menus are off and cancelB is on, leaving the user a way
    // out.
    set_menus_sensitive(window, 0);
    set_sensitive(window->cancelB, 1);
    const char* name = XtName(widget);
    // Move is the default, and only the two copy names change it; a new entry using this callback
    // would act as a move unless it gets its own branch.
    int message = MOVING_MSG;
    unsigned mode = ENTRY_MOVE_WAITING;
    if (strcmp(name, "copyFormulaB") == 0) {
        message = COPYING_FORM_MSG;
        mode = ENTRY_COPY_FORMULAS;
    } else if (strcmp(name, "copyValueB") == 0) {
        message = COPYING_VALUE_MSG;
        mode = ENTRY_COPY_VALUES;
    }
    char text[1024];
    expand_message(text, sizeof text, message, range_text(window->workbook, source, view->sheet), 0);
    set_message_line(window, text);
    // Added with OR, so bits already set in entry_mode are kept.
    window->entry_mode |= mode;
}

void clear_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    RangeRef range;
    // A false result ends the command before the busy cursor is set, so no early return leaves
    // that cursor on.
    if (!take_selection_or_cursor(window, &range)) return;
    set_busy_cursor(window, 1);
    clear_range_command(window->workbook, range.row1, range.row2, range_columns_word(range),
                        range_sheets_word(range));
    // Run after the clearing, as after inserts and deletes, since emptied cells can change how far
    // neighbouring text may spill.
    update_spill_over(window->workbook);
    set_busy_cursor(window, 0);
}

void insert_delete_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    const char* name = XtName(widget);
    const RangeEntry* entry = nullptr;
    for (const RangeEntry& e : INSERT_ENTRIES)
        if (strcmp(e.name, name) == 0) entry = &e;
    for (const RangeEntry& e : DELETE_ENTRIES)
        if (strcmp(e.name, name) == 0) entry = &e;
    SheetView* view = window->active_view;
    RangeRef range;
    // An unknown widget name, a window without an active view or a missing range all end here with
    // nothing changed.
    if (!entry || !view || !take_selection_or_cursor(window, &range)) return;
    // Noted before the command runs, so the view can return to the range's first cell. With rows 3
    // to 5 of column 2 selected, insertRowB inserts 3 rows at row 3 and the cursor ends at row 3,
    // column 2.
    const int row = range.row1, column = range.col1, sheet = view->sheet;
    set_busy_cursor(window, 1);
    run_range_command(window, entry->command, range, sheet);
    update_spill_over(window->workbook);
    set_busy_cursor(window, 0);
    if (entry->command == RangeCommand::INSERT_SHEETS) show_sheet_in_view(view, sheet);
    goto_cell(view, row, column);
}

void delete_note_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    SheetView* view = window->active_view;
    if (!view) return;
    RangeRef cell;
    // Built from the cursor alone: a larger selection is ignored and only the cursor cell loses
    // its note.
    make_cell_range(&cell, view->sheet, view->cursor_row, view->cursor_column, 0);
    // The deletion is handed over as a function together with the cell it affects. It captures
    // local variables by reference, so it may run only while this callback has not returned.
    run_format_command(window->workbook, cell,
                       [&] { delete_note(window->workbook, view->sheet, view->cursor_row, view->cursor_column); });
    show_sheet_in_view(view, view->sheet);
}
