#include "model/undo.h"

#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/clear.h"
#include "model/copy.h"
#include "model/qlalloc.h"
#include "model/range_watch.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "window/main.h"
#include "window/overlay.h"
#include "window/repaint.h"

namespace {

UndoRecord* newest_step(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? book->undo_list : nullptr;
}

void push_saved_cell(UndoRecord* step, CellRecord* cell) {
    cell->next = step->saved_cells;
    step->saved_cells = cell_handle(cell);
}

// Frees every step of a list.
void free_undo_list(UndoRecord** head) {
    UndoRecord* step = *head;
    *head = nullptr;
    while (step) {
        UndoRecord* next = step->next;
        free_undo_record(step);
        step = next;
    }
}

void show_newest_kind(int workbook) {
    const int kind = top_undo_kind(workbook);
    set_undo_label(workbook, kind, kind != UNDO_NONE);
}

// The sizes and page breaks of count deleted rows (columns) from first on.
void save_deleted_dimensions(int workbook, UndoRecord* step, int sheet, int first, int count, bool rows) {
    if (count <= 0) return;
    auto* sizes = static_cast<int16_t*>(QLmalloc(sizeof(int16_t) * static_cast<size_t>(count)));
    auto* breaks = static_cast<uint8_t*>(QLmalloc(static_cast<size_t>(count)));
    for (int i = 0; i < count; ++i) {
        const int index = first + i;
        sizes[i] = static_cast<int16_t>(rows ? stored_row_height(workbook, sheet, index)
                                             : stored_column_width(workbook, sheet, index));
        breaks[i] = static_cast<uint8_t>(rows ? row_page_break(workbook, sheet, index)
                                              : column_page_break(workbook, sheet, index));
    }
    if (rows) {
        step->heights = sizes;
        step->row_breaks = breaks;
        step->height_count = count;
    } else {
        step->widths = sizes;
        step->column_breaks = breaks;
        step->width_count = count;
    }
}

void notify_range(int workbook, int bits, const RangeRef& r) {
    notify_range_watchers(workbook, bits | WATCH_UNDO, r.row1, r.row2, range_columns_word(r),
                          make_sheets_word(range_sheet1(r), range_sheet2(r)));
}

// Clears the written area with recalculation held off, puts the replaced
// cells back, then recalculates: the undo of every step that only wrote
// cells into its target range.
void undo_written_cells(int workbook, UndoRecord* step, bool dependants_only) {
    Workbook* book = workbook_by_number(workbook);
    const int mode = book->recalc_mode;
    book->recalc_mode = RECALC_MANUAL;
    clear_range(workbook, step->target, 1);
    restore_saved_cells(workbook, step);
    book->recalc_mode = mode;
    add_changed_range(workbook, step->target);
    if (dependants_only) recalc_dependents(workbook);
    else recalc_workbook(workbook);
}

}  // namespace

void record_undo_step(UndoRequest request) {
    Workbook* book = workbook_by_number(request.workbook);
    if (!book) return;
    trim_undo_list(book);
    book->undo_recording = 1;
    if (request.kind <= UNDO_NONE || request.kind >= UNDO_KIND_COUNT) {
        book->undo_recording = 0;
        return;
    }
    auto* step = static_cast<UndoRecord*>(QLcalloc(1, sizeof(UndoRecord)));
    switch (request.kind) {
        case UNDO_EDIT:
        case UNDO_CLEAR:
        case UNDO_GOAL_SEEK:
            step->target = request.a;
            break;
        case UNDO_COPY:
            step->source = request.a;
            copy_destination_range(&step->target, request.a, request.b);
            break;
        case UNDO_PASTE:
        case UNDO_EXTRACT:
            step->target = request.b;
            break;
        case UNDO_SORT:
            step->source = request.a;
            book->undo_recording = 0;
            break;
        default:  // move, inserts and deletes
            step->source = request.a;
            step->target = request.b;
            break;
    }
    if (request.kind == UNDO_SHEET_DELETE)
        step->sheet_count = range_sheet1(request.a) - range_sheet1(request.b);
    if (request.kind == UNDO_ROW_DELETE)
        save_deleted_dimensions(request.workbook, step, range_sheet1(request.b), request.b.row1,
                                request.a.row1 - request.b.row1, true);
    if (request.kind == UNDO_COLUMN_DELETE)
        save_deleted_dimensions(request.workbook, step, range_sheet1(request.b), request.b.col1,
                                request.a.col1 - request.b.col1, false);
    step->kind = static_cast<uint32_t>(request.kind);
    step->next = book->undo_list;
    book->undo_list = step;
    set_undo_label(request.workbook, request.kind, 1);
}

void cancel_undo_step(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    book->undo_recording = 0;
    if (UndoRecord* step = book->undo_list) {
        book->undo_list = step->next;
        free_undo_record(step);
    }
    show_newest_kind(workbook);
}

void keep_cell_for_undo(int workbook, CellRecord* cell) {
    if (!cell) return;
    if (cell_kind(cell) == CELL_ALIAS) {
        // The alias goes (its master's spill is laid out again later); the
        // format-only cell it covered comes back and is kept in its place.
        const int sheet = cell->sheet, row = cell->row, column = cell->column;
        delete_cell(workbook, cell);
        cell = find_cell(workbook, sheet, row, column);
        if (!cell || cell_kind(cell) == CELL_ALIAS) return;
    }
    unlink_cell(workbook, cell);
    chain_cell_for_undo(workbook, cell);
}

void chain_cell_for_undo(int workbook, CellRecord* cell) {
    if (!cell) return;
    UndoRecord* step = newest_step(workbook);
    if (!step || cell_kind(cell) == CELL_ALIAS) {
        free_cell_record(cell);
        return;
    }
    push_saved_cell(step, cell);
}

void set_undo_range(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    if (UndoRecord* step = newest_step(workbook)) step->target = range_from_words(row1, row2, columns, sheets);
}

int top_undo_kind(int workbook) {
    const UndoRecord* step = newest_step(workbook);
    return step ? static_cast<int>(step->kind) : UNDO_NONE;
}

int undo_step_count(int workbook) {
    int count = 0;
    for (const UndoRecord* step = newest_step(workbook); step; step = step->next) ++count;
    return count;
}

// The kinds reversed here are those whose operations write or remove cells
// inside one range (edit, copy, clear, paste, extract, goal seek). Moves,
// sheet, row and column inserts and deletes and sorts are reversed by the
// operations that record them; until those exist nothing records such a
// step, and one found is taken off like an unknown kind.
void undo_last_step(int workbook, int notify) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    book->undo_recording = 0;
    if (UndoRecord* step = book->undo_list) {
        switch (step->kind) {
            case UNDO_EDIT:
                undo_written_cells(workbook, step, true);
                if (notify) notify_range(workbook, WATCH_CELL_INPUT, step->target);
                break;
            case UNDO_COPY:
                undo_written_cells(workbook, step, false);
                notify_range(workbook, WATCH_COPY, step->target);
                break;
            case UNDO_PASTE:
            case UNDO_EXTRACT:
                undo_written_cells(workbook, step, false);
                if (step->kind == UNDO_PASTE) notify_range(workbook, WATCH_COPY, step->target);
                break;
            case UNDO_GOAL_SEEK:
                set_goal_seek_continuable(workbook, 0);
                [[fallthrough]];
            case UNDO_CLEAR:
                restore_saved_cells(workbook, step);
                add_changed_range(workbook, step->target);
                recalc_workbook(workbook);
                notify_range(workbook, WATCH_CLEAR, step->target);
                break;
            default:
                break;
        }
        book->undo_list = step->next;
        free_undo_record(step);
        update_spill_over(workbook);
    }
    refresh_cursor(workbook);
    show_newest_kind(workbook);
}

void trim_undo_list(Workbook* book) {
    if (!book) return;
    const int keep = settings_record()->maximumUndoLevels - 1;
    if (keep <= 0) {
        free_undo_list(&book->undo_list);
        return;
    }
    UndoRecord* step = book->undo_list;
    for (int i = 1; step && i < keep; ++i) step = step->next;
    if (step) free_undo_list(&step->next);
}

void free_undo_lists(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    free_undo_list(&book->undo_list);
    free_undo_list(&book->redo_list);
    book->undo_recording = 0;
}

void free_undo_dimension_arrays(UndoRecord* record) {
    QLfree(record->widths);
    QLfree(record->heights);
    QLfree(record->column_breaks);
    QLfree(record->row_breaks);
    record->widths = record->heights = nullptr;
    record->column_breaks = record->row_breaks = nullptr;
    record->width_count = record->height_count = 0;
}

void free_undo_record(UndoRecord* record) {
    if (!record) return;
    QLfree(record->sheet_name);
    QLfree(record->permutation);
    while (record->saved_cells) {
        CellRecord* cell = cell_from_handle(record->saved_cells);
        record->saved_cells = cell->next;
        cell->next = 0;
        free_cell_record(cell);
    }
    while (Overlay* overlay = record->overlays) {
        record->overlays = overlay->next;
        free_overlay(overlay);
    }
    free_dimension_list(&record->row_dimensions);
    free_dimension_list(&record->column_dimensions);
    free_undo_dimension_arrays(record);
    QLfree(record);
}

void restore_saved_cells(int workbook, UndoRecord* record) {
    while (record->saved_cells) {
        CellRecord* cell = cell_from_handle(record->saved_cells);
        record->saved_cells = cell->next;
        cell->next = 0;
        // An alias at the position gives way to the format-only cell it
        // covered, which gives way too.
        for (int i = 0; i < 3; ++i) {
            CellRecord* there = find_cell(workbook, cell->sheet, cell->row, cell->column);
            if (!there) break;
            delete_cell(workbook, there);
        }
        insert_cell(workbook, cell);
    }
    free_undo_dimension_arrays(record);
}

void restore_saved_overlays(int workbook, UndoRecord* record) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !record->overlays) return;
    Overlay* last = record->overlays;
    while (last->next) last = last->next;
    last->next = book->overlays;
    book->overlays = record->overlays;
    record->overlays = nullptr;
}

void load_undo_labels() {
    static const char* const resources[UNDO_KIND_COUNT] = {
        "undoNoneLabel",     "undoEditLabel",   "undoMoveLabel",    "undoCopyLabel",     "undoClearLabel",
        "undoSheetInsLabel", "undoRowInsLabel", "undoColInsLabel",  "undoDelSheetLabel", "undoDelRowLabel",
        "undoDelColLabel",   "undoPasteLabel",  "undoExtractLabel", "undoSortLabel",     "undoGoalSeekLabel",
    };
    Widget top = top_level_shell();
    if (!top) return;
    // The labels are read again for every workbook the settings are applied
    // to: the copies made by an earlier reading go.
    static bool copied[UNDO_KIND_COUNT];
    Settings* settings = settings_record();
    for (int kind = 0; kind < UNDO_KIND_COUNT; ++kind) {
        const char* text = resource_value(XtDisplay(top), resources[kind], nullptr);
        if (!text) continue;
        char* copy = QLstrdup(text);
        if (copied[kind]) QLfree(settings->undoLabel[kind]);
        settings->undoLabel[kind] = copy;
        copied[kind] = true;
    }
}
