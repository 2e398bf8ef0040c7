#include "model/undo.h"

#include "charts/graph_ranges.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/clear.h"
#include "model/copy.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/move.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_watch.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/sort.h"
#include "model/view_services.h"
#include "model/wb_options.h"

// What a move, insert, delete or sort changes besides cells, as it was before
// and, for the names and the print range, as the operation left them. Its
// undo puts back a name or the print range only where it still holds what
// the operation left: one set since (the named range dialog, the printer
// options) is the user's newer work, which the reversal moves with its
// cells as it moves every reference, but no older value replaces.
// A print range text that names its sheets has its range noted too, by
// sheet number: a sheet renamed between the operation and its undo changes
// what such a text reads, not the cells it meant.
struct UndoSideTables {
    RangeAttributeList attributes[RANGE_ATTRIBUTE_LISTS];
    char** names;  // name texts, owned
    RangeRef* name_ranges;
    int32_t name_count;
    char print_area[sizeof(PrinterSettings::print_area)];
    bool print_area_named;      // it names its sheets, and reads print_area_range
    RangeRef print_area_range;
    bool left_noted;            // what follows was noted when the operation ended
    std::vector<int> names_left;  // per name: 1 and its range below when defined then, else 0
    std::vector<RangeRef> name_ranges_left;
    char print_area_left[sizeof(PrinterSettings::print_area)];
    bool print_area_left_named;
    RangeRef print_area_left_range;
    // Noted before the reversal: which still hold what the operation left.
    bool found_noted;
    std::vector<bool> name_holds;
    bool print_area_holds;
};

// What a format command changed, as it was: the cells whose attributes it
// changed, the format-only cells it made, the notes of its range, the
// default attributes and the unprotected box. The attribute lists are kept
// in the step's side tables.
struct FormatUndoMemo {
    struct Cell {
        uint32_t key;  // position_key
        int kind;
        CellAttributes attributes;
    };
    struct Note {
        uint32_t key;
        int index;  // its place in the workbook's list of notes
        int32_t flag;
        std::string text;
    };
    std::vector<Cell> cells;       // by key
    std::vector<uint32_t> created;  // format-only cells made by the command
    std::vector<Note> notes;       // by place in the list
    bool notes_changed = false;
    bool defaults_changed = false;
    int32_t defaults[DEFAULT_ATTRIBUTE_COUNT] = {};
    // As the command left them: its undo puts back each default that still
    // holds that, not one the cell defaults dialog set since.
    int32_t defaults_left[DEFAULT_ATTRIBUTE_COUNT] = {};
    bool box_changed = false;
    RangeRef unprotected_range{};
    int32_t unprotected_box_set = 0;
};

namespace {

UndoRecord* newest_step(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? book->undo_list : nullptr;
}

void copy_attribute_lists(const Workbook* book, UndoSideTables* tables) {
    for (int i = 0; i < RANGE_ATTRIBUTE_LISTS; ++i) {
        RangeAttributeList& copy = tables->attributes[i];
        for (const RangeAttributes* record = book->range_attributes[i].head; record; record = record->next) {
            auto* duplicate = static_cast<RangeAttributes*>(QLmalloc(sizeof(RangeAttributes)));
            *duplicate = *record;
            duplicate->next = nullptr;
            if (copy.tail) copy.tail->next = duplicate;
            else copy.head = duplicate;
            copy.tail = duplicate;
        }
    }
}

// Whether a print range field (terminated or not: it comes from files too)
// reads as a range that names its sheets, and which.
bool print_area_naming_sheets(int workbook, const char* area, RangeRef* range) {
    char text[sizeof(PrinterSettings::print_area) + 1];
    const size_t length = strnlen(area, sizeof(PrinterSettings::print_area));
    std::memcpy(text, area, length);
    text[length] = '\0';
    return parse_range_naming_sheets(workbook, text, range) != 0;
}

UndoSideTables* copy_side_tables(int workbook, const Workbook* book) {
    auto* tables = new UndoSideTables{};
    copy_attribute_lists(book, tables);
    int count = 0;
    for (const NamedRange* entry = book->named_ranges; entry; entry = entry->next) ++count;
    if (count) {
        tables->names = static_cast<char**>(QLcalloc(static_cast<size_t>(count), sizeof(char*)));
        tables->name_ranges = static_cast<RangeRef*>(QLcalloc(static_cast<size_t>(count), sizeof(RangeRef)));
    }
    for (const NamedRange* entry = book->named_ranges; entry; entry = entry->next, ++tables->name_count) {
        tables->names[tables->name_count] = QLstrdup(entry->name ? entry->name : "");
        tables->name_ranges[tables->name_count] = entry->range;
    }
    std::memcpy(tables->print_area, book->printer_settings.print_area, sizeof tables->print_area);
    tables->print_area_named = print_area_naming_sheets(workbook, tables->print_area, &tables->print_area_range);
    return tables;
}

void free_saved_sheets(UndoRecord* record) {
    for (int i = 0; i < record->deleted_sheet_count; ++i) {
        SheetRecord& sheet = record->deleted_sheets[i];
        QLfree(sheet.name);
        free_header_labels(&sheet.column_labels);
        free_header_labels(&sheet.row_labels);
        free_dimension_list(&sheet.row_heights);
        free_dimension_list(&sheet.column_widths);
    }
    QLfree(record->deleted_sheets);
    record->deleted_sheets = nullptr;
    record->deleted_sheet_count = 0;
}

void free_side_tables(UndoSideTables* tables) {
    if (!tables) return;
    for (auto& list : tables->attributes) free_attribute_list(&list);
    for (int i = 0; i < tables->name_count; ++i) QLfree(tables->names[i]);
    QLfree(tables->names);
    QLfree(tables->name_ranges);
    delete tables;
}

// The attribute lists as the tables kept them (the tables give them up).
void restore_attribute_lists(Workbook* book, UndoSideTables* tables) {
    for (int i = 0; i < RANGE_ATTRIBUTE_LISTS; ++i) {
        free_attribute_list(&book->range_attributes[i]);
        book->range_attributes[i] = tables->attributes[i];
        tables->attributes[i] = RangeAttributeList{};
    }
}

NamedRange* named_range(const Workbook* book, const char* name) {
    for (NamedRange* entry = book->named_ranges; entry; entry = entry->next)
        if (entry->name && std::strcmp(entry->name, name) == 0) return entry;
    return nullptr;
}

bool same_range(const RangeRef& a, const RangeRef& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_print_area(const char* a, const char* b) {
    return std::strncmp(a, b, sizeof(PrinterSettings::print_area)) == 0;
}

// Before the step's reversal: which names and whether the print range still
// hold what the operation left. A step that never noted that (its operation
// did not end through a command) puts everything back.
void note_side_tables_as_found(int workbook, UndoRecord* step) {
    const Workbook* book = workbook_by_number(workbook);
    UndoSideTables* tables = step->side_tables;
    if (!book || !tables) return;
    tables->found_noted = true;
    tables->name_holds.assign(static_cast<size_t>(tables->name_count), true);
    tables->print_area_holds = true;
    if (!tables->left_noted) return;
    for (int i = 0; i < tables->name_count; ++i) {
        const NamedRange* entry = named_range(book, tables->names[i]);
        tables->name_holds[i] = entry && tables->names_left[i] && same_range(entry->range, tables->name_ranges_left[i]);
    }
    RangeRef now{};
    tables->print_area_holds =
        same_print_area(book->printer_settings.print_area, tables->print_area_left) ||
        (tables->print_area_left_named && print_area_naming_sheets(workbook, book->printer_settings.print_area, &now) &&
         std::memcmp(&now, &tables->print_area_left_range, sizeof now) == 0);
}

// The print range as the tables kept it from before the operation; a text
// that named a sheet renamed since, written for the range it read with the
// names the sheets have now (kept as it was when that does not fit).
void restore_print_area(int workbook, Workbook* book, const UndoSideTables* tables) {
    char* area = book->printer_settings.print_area;
    std::memcpy(area, tables->print_area, sizeof tables->print_area);
    RangeRef now{};
    if (!tables->print_area_named || (print_area_naming_sheets(workbook, area, &now) &&
                                      std::memcmp(&now, &tables->print_area_range, sizeof now) == 0))
        return;
    const char* text = range_text(workbook, tables->print_area_range, 0);
    if (text && std::strlen(text) < sizeof tables->print_area)
        std::snprintf(area, sizeof tables->print_area, "%s", text);
}

// Puts the attribute lists back as they were before the step, and the
// ranges of the names and the print range that still held what the step
// left when its undo began (note_side_tables_as_found).
void restore_side_tables(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    UndoSideTables* tables = step->side_tables;
    if (!book || !tables) return;
    restore_attribute_lists(book, tables);
    for (int i = 0; i < tables->name_count; ++i) {
        if (tables->found_noted && !tables->name_holds[i]) continue;
        if (NamedRange* entry = named_range(book, tables->names[i])) entry->range = tables->name_ranges[i];
    }
    if (!tables->found_noted || tables->print_area_holds) restore_print_area(workbook, book, tables);
    mark_all_spill_cells(workbook);
}

// Puts one saved cell back, deleting what stands at its position: an alias
// there gives way to the format-only cell it covered, which gives way too.
// A note of an empty position (an alias record) empties it instead.
void restore_cell(int workbook, CellRecord* cell) {
    for (int i = 0; i < 3; ++i) {
        CellRecord* there = find_cell(workbook, cell->sheet, cell->row, cell->column);
        if (!there) break;
        delete_cell(workbook, there);
    }
    if (cell_kind(cell) == CELL_ALIAS) free_cell_record(cell);
    else insert_cell(workbook, cell);
}

// The cells a recalculation at the end of the step (or after it) took away,
// put back where the step had left the workbook; the rest of the step's
// cells stay for after its reversal.
void restore_cells_saved_after_recalc(int workbook, UndoRecord* step) {
    if (!step->recalc_marked) return;
    while (step->saved_cells && step->saved_cells != step->cells_at_recalc) {
        CellRecord* cell = cell_from_handle(step->saved_cells);
        step->saved_cells = cell->next;
        cell->next = 0;
        restore_cell(workbook, cell);
    }
    step->recalc_marked = 0;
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

// Takes off the oldest steps so that at most maximumUndoLevels - 1 remain
// (none when the setting is 1 or less) and hands them over, null when none
// went.
UndoRecord* detach_oldest_steps(Workbook* book) {
    const int keep = settings_record()->maximumUndoLevels - 1;
    UndoRecord* tail = nullptr;
    if (keep <= 0) {
        tail = book->undo_list;
        book->undo_list = nullptr;
        return tail;
    }
    UndoRecord* step = book->undo_list;
    for (int i = 1; step && i < keep; ++i) step = step->next;
    if (step) {
        tail = step->next;
        step->next = nullptr;
    }
    return tail;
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
// The format-only cells of the range are deleted, those under spill-over
// too (the cells are gathered first: deleting changes the hash the walk goes
// through).
void delete_format_only_cells(int workbook, const RangeRef& range) {
    take_down_spill_over(workbook, range);
    std::vector<CellRecord*> cells;
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator, POOL_FORMAT);
    while (CellRecord* cell = next_range_cell(&iterator)) cells.push_back(cell);
    for (CellRecord* cell : cells) delete_cell(workbook, cell);
}

void undo_written_cells(int workbook, UndoRecord* step, bool dependants_only) {
    Workbook* book = workbook_by_number(workbook);
    const int mode = book->recalc_mode;
    book->recalc_mode = RECALC_MANUAL;
    // What the recalculation after the writing spilled over first, so that
    // none of it outlives the clear.
    restore_cells_saved_after_recalc(workbook, step);
    clear_range(workbook, step->target, 1);
    if (step->format_cells_kept) delete_format_only_cells(workbook, step->target);
    if (step->side_tables) {
        restore_attribute_lists(book, step->side_tables);
        mark_all_spill_cells(workbook);
    }
    restore_saved_cells(workbook, step);
    book->recalc_mode = mode;
    add_changed_range(workbook, step->target);
    if (dependants_only) recalc_dependents(workbook);
    else recalc_workbook(workbook);
}

void notify_shift(int workbook, int bits, const RangeRef& from, const RangeRef& to) {
    notify_block_shift_watchers(workbook, bits | WATCH_UNDO, from.row1, from.row2, range_columns_word(from),
                                make_sheets_word(range_sheet1(from), range_sheet2(from)), to.row1, to.row2,
                                range_columns_word(to), make_sheets_word(range_sheet1(to), range_sheet2(to)));
}

// The moved block goes back; what it overwrote and the formulas it could not
// rewrite reversibly come back from the saved cells.
void undo_move(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    const RangeRef& a = step->source;
    const RangeRef& b = step->target;
    const int mode = book->recalc_mode;
    book->recalc_mode = RECALC_MANUAL;
    restore_cells_saved_after_recalc(workbook, step);
    note_graph_ranges_as_left(workbook, step->graph_memo);
    note_side_tables_as_found(workbook, step);
    move_block(workbook, b, range_sheet1(a), a.row1, a.col1, 0);
    restore_saved_cells(workbook, step);
    restore_side_tables(workbook, step);
    put_back_graph_ranges(workbook, step->graph_memo);
    book->recalc_mode = mode;
    add_changed_range(workbook, a);
    add_changed_range(workbook, b);
    recalc_workbook(workbook);
    notify_range(workbook, WATCH_MOVE, a);
    notify_range(workbook, WATCH_MOVE, b);
}

// Whether another sheet than this one has its name (as references read
// names: case aside).
bool sheet_name_held_elsewhere(const Workbook* book, int sheet) {
    const char* name = book->sheets[sheet - 1].name;
    if (!name) return false;
    for (int other = 1; other <= book->sheet_count; ++other)
        if (other != sheet && book->sheets[other - 1].name &&
            compare_ignoring_case(book->sheets[other - 1].name, name) == 0)
            return true;
    return false;
}

// Puts the records of the sheets a delete took out back in place of the
// fresh ones at first. A sheet whose name another sheet took since (a
// rename after the delete) comes back under the default name of its place
// instead: two sheets of one name would let a reference typed or read again
// name the wrong one. Returns what the message line is to say of that.
std::string restore_saved_sheets(Workbook* book, int workbook, UndoRecord* step, int first) {
    int count = 0;
    for (; count < step->deleted_sheet_count && first + count <= book->sheet_count; ++count)
        put_sheet_record(workbook, first + count, &step->deleted_sheets[count]);
    // Once every record is back: the fresh sheets' default names are gone.
    std::string renamed;
    for (int sheet = first; sheet < first + count; ++sheet) {
        if (!sheet_name_held_elsewhere(book, sheet)) continue;
        const std::string old_name = book->sheets[sheet - 1].name;
        char name[SHEET_NAME_BUFFER_SIZE];
        if (!make_default_sheet_name(workbook, name, sheet)[0]) make_default_sheet_name(workbook, name, 1);
        if (!name[0]) continue;
        QLfree(book->sheets[sheet - 1].name);
        book->sheets[sheet - 1].name = QLstrdup(name);
        char text[1024];
        expand_message(text, sizeof text, UNDO_SHEET_NAME_TAKEN, old_name.c_str(), 0);
        renamed += (renamed.empty() ? "" : "; ") + std::string(text) + " " + name;
    }
    update_sheet_tabs(workbook, first, 0);
    return renamed;
}

// Undoes a row or column insert or delete: the sizes first, then the block
// moved back with the attributes left alone, then the attributes shifted
// back, then the cells it took out.
void undo_line_shift(int workbook, UndoRecord* step, bool rows, bool inserted) {
    const RangeRef a = step->source;
    const RangeRef b = step->target;
    const int first_a = rows ? a.row1 : a.col1, first_b = rows ? b.row1 : b.col1;
    const int sheet = inserted ? range_sheet1(a) : range_sheet1(b);
    if (inserted && rows) delete_row_dimensions(workbook, sheet, first_a, first_b - first_a);
    else if (inserted) delete_column_dimensions(workbook, sheet, first_a, first_b - first_a);
    else if (rows) restore_row_dimensions(workbook, sheet, first_b, step->height_count, step->heights, step->row_breaks);
    else restore_column_dimensions(workbook, sheet, first_b, step->width_count, step->widths, step->column_breaks);
    set_block_move_keeps_attributes(1);
    move_block(workbook, b, range_sheet1(a), a.row1, a.col1, 0);
    set_block_move_keeps_attributes(0);
    const int reverse = rows ? (inserted ? WATCH_DELETE_ROWS : WATCH_INSERT_ROWS)
                             : (inserted ? WATCH_DELETE_COLUMNS : WATCH_INSERT_COLUMNS);
    notify_shift(workbook, reverse, b, a);
    const int from = inserted ? first_a : first_b;
    if (rows) shift_row_attributes(workbook, sheet, from, first_a - first_b);
    else shift_column_attributes(workbook, sheet, from, first_a - first_b);
    // The overlays' anchors as the step found them, and those that went
    // with deleted lines back in their places.
    undo_overlay_anchor_shift(workbook, step, sheet, rows ? 0 : 1, from, first_b - first_a);
    restore_saved_overlays(workbook, step);
    restore_saved_cells(workbook, step);
    // Sizes change from the first line the step touched: the inserted lines'
    // first (now gone) or the deleted lines' first (now back).
    const int changed = first_a < first_b ? first_a : first_b;
    if (rows) row_sizes_changed(workbook, changed);
    else column_sizes_changed(workbook, changed);
}

void undo_insert_or_delete(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    const RangeRef a = step->source;
    const RangeRef b = step->target;
    const int mode = book->recalc_mode;
    book->recalc_mode = RECALC_MANUAL;
    const int suppressed = repaint_suppressed(workbook);
    set_repaint_suppressed(workbook, 1);
    restore_cells_saved_after_recalc(workbook, step);
    note_graph_ranges_as_left(workbook, step->graph_memo);
    note_side_tables_as_found(workbook, step);
    std::string renamed;
    const int sheet_a = range_sheet1(a), sheet_b = range_sheet1(b);
    switch (step->kind) {
        case UNDO_SHEET_INSERT:
            delete_sheets(workbook, sheet_a, sheet_b - sheet_a, WATCH_UNDO);
            restore_saved_cells(workbook, step);
            break;
        case UNDO_ROW_INSERT:
        case UNDO_COLUMN_INSERT:
            undo_line_shift(workbook, step, step->kind == UNDO_ROW_INSERT, true);
            break;
        case UNDO_SHEET_DELETE:
            if (step->sheet_count > 0) {
                insert_sheets(workbook, sheet_b, step->sheet_count, WATCH_UNDO);
            } else if (step->sheet_count < 0) {
                // The delete took every sheet and left one cleared sheet: the
                // others are made again before their cells come back.
                const int count = -step->sheet_count;
                if (count > book->sheet_count) insert_sheets(workbook, book->sheet_count + 1, count - book->sheet_count, WATCH_UNDO);
            }
            renamed = restore_saved_sheets(book, workbook, step, sheet_b);
            restore_saved_cells(workbook, step);
            restore_saved_overlays(workbook, step);
            break;
        case UNDO_ROW_DELETE:
        case UNDO_COLUMN_DELETE:
            undo_line_shift(workbook, step, step->kind == UNDO_ROW_DELETE, false);
            break;
        default:
            break;
    }
    restore_side_tables(workbook, step);
    put_back_graph_ranges(workbook, step->graph_memo);
    book->recalc_mode = mode;
    add_changed_range(workbook, a);
    add_changed_range(workbook, b);
    recalc_workbook(workbook);
    set_repaint_suppressed(workbook, suppressed);
    repaint_workbook(workbook);
    // Said once the recalculation has cleared the message line.
    if (!renamed.empty()) set_message_line_format(workbook, "%s", renamed.c_str());
}


// ---- format steps ----

uint32_t position_key(int sheet, int row, int column) {
    return static_cast<uint32_t>(sheet) << 24 | static_cast<uint32_t>(row) << 10 | static_cast<uint32_t>(column);
}
int key_sheet(uint32_t key) { return static_cast<int>(key >> 24); }
int key_row(uint32_t key) { return static_cast<int>(key >> 10 & 0x3fff); }
int key_column(uint32_t key) { return static_cast<int>(key & 0x3ff); }

bool range_holds(const RangeRef& range, int sheet, int row, int column) {
    return sheet >= range_sheet1(range) && sheet <= range_sheet2(range) && row >= range.row1 && row <= range.row2 &&
           column >= range.col1 && column <= range.col2;
}

// Every cell of the range with its attributes, those under spill-over too
// (at their alias's position), by position.
std::vector<FormatUndoMemo::Cell> range_cell_attributes(int workbook, const RangeRef& range) {
    std::vector<FormatUndoMemo::Cell> cells;
    auto keep = [&](const CellRecord* cell, int sheet, int row, int column) {
        FormatUndoMemo::Cell kept{position_key(sheet, row, column), cell_kind(cell), {}};
        std::memset(&kept.attributes, 0, sizeof kept.attributes);
        unpack_cell_attributes(cell, &kept.attributes);
        cells.push_back(kept);
    };
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator, POOLS_ALL_BUT_ALIASES);
    while (const CellRecord* cell = next_range_cell(&iterator))
        keep(cell, static_cast<int>(cell->sheet), static_cast<int>(cell->row), static_cast<int>(cell->column));
    int slot = 0;
    CellRecord* alias = nullptr;
    while (const CellRecord* cell = next_covered_format_cell(workbook, &slot, &alias)) {
        const int sheet = static_cast<int>(alias->sheet), row = static_cast<int>(alias->row),
                  column = static_cast<int>(alias->column);
        if (range_holds(range, sheet, row, column)) keep(cell, sheet, row, column);
    }
    std::sort(cells.begin(), cells.end(),
              [](const FormatUndoMemo::Cell& a, const FormatUndoMemo::Cell& b) { return a.key < b.key; });
    return cells;
}

// The notes of the range with their places in the workbook's list.
std::vector<FormatUndoMemo::Note> range_notes(const Workbook* book, const RangeRef& range) {
    std::vector<FormatUndoMemo::Note> notes;
    int index = 0;
    for (const CellNote* note = book->notes; note; note = note->next, ++index)
        if (range_holds(range, note->sheet, note->row, note->column))
            notes.push_back({position_key(note->sheet, note->row, note->column), index, note->flag,
                             note->text ? note->text : ""});
    return notes;
}

bool same_notes(const std::vector<FormatUndoMemo::Note>& a, const std::vector<FormatUndoMemo::Note>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].index != b[i].index || a[i].flag != b[i].flag || a[i].text != b[i].text)
            return false;
    return true;
}

// The records of every attribute list, each as its list's number, box and
// payload, in one order whatever the lists' own: records never overlap, so
// the order of a list says nothing.
std::vector<std::string> attribute_records(const RangeAttributeList* lists) {
    std::vector<std::string> records;
    for (int i = 0; i < RANGE_ATTRIBUTE_LISTS; ++i)
        for (const RangeAttributes* record = lists[i].head; record; record = record->next) {
            std::string bytes(1, static_cast<char>(i));
            bytes.append(reinterpret_cast<const char*>(&record->range), sizeof record->range);
            bytes.append(reinterpret_cast<const char*>(record->payload), sizeof record->payload);
            records.push_back(bytes);
        }
    std::sort(records.begin(), records.end());
    return records;
}

// Leaves in the memo only what the command changed: the cells whose
// attributes differ now, the format-only cells that are new; the notes,
// lists, defaults and box only when they differ. True when something did.
bool keep_only_changes(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    FormatUndoMemo* memo = step->format_memo;
    const std::vector<FormatUndoMemo::Cell> now = range_cell_attributes(workbook, step->target);
    std::vector<FormatUndoMemo::Cell> changed;
    size_t i = 0;
    for (const FormatUndoMemo::Cell& cell : now) {
        while (i < memo->cells.size() && memo->cells[i].key < cell.key) ++i;
        if (i < memo->cells.size() && memo->cells[i].key == cell.key) {
            if (std::memcmp(&memo->cells[i].attributes, &cell.attributes, sizeof cell.attributes) != 0)
                changed.push_back(memo->cells[i]);
        } else if (cell.kind == CELL_FORMAT_ONLY) {
            memo->created.push_back(cell.key);
        }
    }
    memo->cells.swap(changed);
    memo->notes_changed = !same_notes(memo->notes, range_notes(book, step->target));
    if (!memo->notes_changed) memo->notes.clear();
    memo->defaults_changed = std::memcmp(memo->defaults, book->default_attributes, sizeof memo->defaults) != 0;
    std::memcpy(memo->defaults_left, book->default_attributes, sizeof memo->defaults_left);
    memo->box_changed = memo->unprotected_box_set != book->unprotected_box_set ||
                        std::memcmp(&memo->unprotected_range, &book->unprotected_range, sizeof(RangeRef)) != 0;
    // Lists that hold what they held (a record set again over its own box
    // comes first in its list) are put back as they were, records in their
    // order.
    if (step->side_tables &&
        attribute_records(book->range_attributes) == attribute_records(step->side_tables->attributes)) {
        restore_attribute_lists(book, step->side_tables);
        free_side_tables(step->side_tables);
        step->side_tables = nullptr;
    }
    return !memo->cells.empty() || !memo->created.empty() || memo->notes_changed || memo->defaults_changed ||
           memo->box_changed || step->side_tables;
}

// The notes of the range as the step found them, each at its place in the
// list.
void restore_range_notes(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    for (CellNote** link = &book->notes; *link;) {
        CellNote* note = *link;
        if (range_holds(step->target, note->sheet, note->row, note->column)) {
            *link = note->next;
            QLfree(note->text);
            QLfree(note);
        } else {
            link = &note->next;
        }
    }
    for (const FormatUndoMemo::Note& kept : step->format_memo->notes) {
        auto* note = static_cast<CellNote*>(QLcalloc(1, sizeof(CellNote)));
        note->sheet = static_cast<int16_t>(key_sheet(kept.key));
        note->row = key_row(kept.key);
        note->column = static_cast<int16_t>(key_column(kept.key));
        note->flag = kept.flag;
        note->text = QLstrdup(kept.text.c_str());
        CellNote** link = &book->notes;
        for (int i = 0; i < kept.index && *link; ++i) link = &(*link)->next;
        note->next = *link;
        *link = note;
    }
}

// Puts back what a format command changed.
void undo_format(int workbook, UndoRecord* step) {
    Workbook* book = workbook_by_number(workbook);
    FormatUndoMemo* memo = step->format_memo;
    if (!memo) return;
    const RangeRef& range = step->target;
    if (!memo->cells.empty() || !memo->created.empty()) {
        // The format-only cells under spill-over back in the hash, so that
        // each position's own cell is found there.
        take_down_spill_over(workbook, range);
        for (const FormatUndoMemo::Cell& kept : memo->cells) {
            const int sheet = key_sheet(kept.key), row = key_row(kept.key), column = key_column(kept.key);
            mark_spill_neighbours(workbook, sheet, row, column);
            CellRecord* cell = find_cell(workbook, sheet, row, column);
            if (cell && cell_kind(cell) != CELL_ALIAS)
                pack_cell_attributes(workbook, cell, &kept.attributes, ATTR_ALL);
            else if (!cell && kept.kind == CELL_FORMAT_ONLY)
                create_format_only_cell(workbook, sheet, row, column, &kept.attributes);
        }
        for (uint32_t key : memo->created) {
            CellRecord* cell = find_cell(workbook, key_sheet(key), key_row(key), key_column(key));
            if (cell && cell_kind(cell) == CELL_FORMAT_ONLY) delete_cell(workbook, cell);
        }
    }
    if (step->side_tables) restore_attribute_lists(book, step->side_tables);
    if (memo->notes_changed) restore_range_notes(workbook, step);
    if (memo->box_changed) {
        book->unprotected_range = memo->unprotected_range;
        book->unprotected_box_set = memo->unprotected_box_set;
    }
    book->modified = 1;
    if (memo->defaults_changed) {
        for (int i = 0; i < DEFAULT_ATTRIBUTE_COUNT; ++i)
            if (book->default_attributes[i] == memo->defaults_left[i]) book->default_attributes[i] = memo->defaults[i];
        mark_all_spill_cells(workbook);
        cell_defaults_changed(workbook);
        repaint_workbook(workbook);
    } else {
        const uint32_t columns = range_columns_word(range);
        const uint32_t sheets = make_sheets_word(range_sheet1(range), range_sheet2(range));
        repaint_range(workbook, range.row1, range.row2, columns, sheets);
        repaint_spill_outside_range(workbook, range.row1, range.row2, columns, sheets);
    }
}

}  // namespace

void record_undo_step(UndoRequest request) {
    Workbook* book = workbook_by_number(request.workbook);
    if (!book) return;
    // The step before stays in the list: what was trimmed for it goes.
    if (book->undo_list) free_undo_list(&book->undo_list->trimmed);
    UndoRecord* trimmed = detach_oldest_steps(book);
    book->undo_recording = 1;
    if (request.kind <= UNDO_NONE || request.kind >= UNDO_KIND_COUNT) {
        free_undo_list(&trimmed);
        book->undo_recording = 0;
        return;
    }
    auto* step = static_cast<UndoRecord*>(QLcalloc(1, sizeof(UndoRecord)));
    step->trimmed = trimmed;
    switch (request.kind) {
        case UNDO_EDIT:
        case UNDO_CLEAR:
        case UNDO_GOAL_SEEK:
            step->target = request.a;
            break;
        case UNDO_FORMAT:
            // The cells stay where they are: their attributes are kept,
            // not the cells.
            step->target = request.a;
            book->undo_recording = 0;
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
    if (request.kind == UNDO_MOVE || request.kind == UNDO_SORT ||
        (request.kind >= UNDO_SHEET_INSERT && request.kind <= UNDO_COLUMN_DELETE))
        step->side_tables = copy_side_tables(request.workbook, book);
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

void run_format_command(int workbook, RangeRef range, const std::function<void()>& change) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    const int recording = book->undo_recording;
    record_undo_step(UndoRequest{workbook, UNDO_FORMAT, range, range});
    UndoRecord* step = book->undo_list;
    auto* memo = new FormatUndoMemo;
    step->format_memo = memo;
    memo->cells = range_cell_attributes(workbook, range);
    memo->notes = range_notes(book, range);
    std::memcpy(memo->defaults, book->default_attributes, sizeof memo->defaults);
    memo->unprotected_range = book->unprotected_range;
    memo->unprotected_box_set = book->unprotected_box_set;
    step->side_tables = new UndoSideTables{};
    copy_attribute_lists(book, step->side_tables);
    change();
    // A command that changed nothing leaves no step, and the step before
    // goes on saving what it saved.
    if (book->undo_list == step && !keep_only_changes(workbook, step)) {
        cancel_undo_step(workbook);
        book->undo_recording = recording;
    }
}

void cancel_undo_step(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    book->undo_recording = 0;
    if (UndoRecord* step = book->undo_list) {
        book->undo_list = step->next;
        UndoRecord* trimmed = step->trimmed;
        step->trimmed = nullptr;
        free_undo_record(step);
        UndoRecord** end = &book->undo_list;
        while (*end) end = &(*end)->next;
        *end = trimmed;
    }
    show_newest_kind(workbook);
}

RangeRef record_cell_edit_step(int workbook, int sheet, int row, int column, CellRecord* old) {
    RangeRef cell;
    make_cell_range(&cell, sheet, row, column, 0);
    record_undo_step(UndoRequest{workbook, UNDO_EDIT, cell, cell});
    keep_cell_for_undo(workbook, old);
    return cell;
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

void keep_empty_position_for_undo(int workbook, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    UndoRecord* step = newest_step(workbook);
    if (!step) return;
    CellRecord* note = alloc_cell_record(&book->alias_pool);
    set_cell_type(note, CELL_ALIAS, VALUE_NONE);
    note->sheet = static_cast<uint32_t>(sheet);
    note->row = static_cast<uint32_t>(row);
    note->column = static_cast<uint32_t>(column);
    push_saved_cell(step, note);
}

void keep_format_only_cells_for_undo(int workbook, RangeRef range) {
    UndoRecord* step = newest_step(workbook);
    if (!step) return;
    // Those under spill-over too.
    take_down_spill_over(workbook, range);
    std::vector<CellRecord*> cells;
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator, POOL_FORMAT);
    while (CellRecord* cell = next_range_cell(&iterator)) cells.push_back(cell);
    for (CellRecord* cell : cells) push_saved_cell(step, duplicate_cell(cell));
    step->format_cells_kept = 1;
}

void keep_attribute_lists_for_undo(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    UndoRecord* step = newest_step(workbook);
    if (!book || !step || !book->undo_recording || step->side_tables) return;
    step->side_tables = new UndoSideTables{};
    copy_attribute_lists(book, step->side_tables);
}

void note_undo_step_end(int workbook) {
    const Workbook* book = workbook_by_number(workbook);
    UndoRecord* step = book ? book->undo_list : nullptr;
    UndoSideTables* tables = step ? step->side_tables : nullptr;
    if (!tables || step->kind == UNDO_FORMAT) return;
    tables->names_left.assign(static_cast<size_t>(tables->name_count), 0);
    tables->name_ranges_left.assign(static_cast<size_t>(tables->name_count), RangeRef{});
    for (int i = 0; i < tables->name_count; ++i)
        if (const NamedRange* entry = named_range(book, tables->names[i])) {
            tables->names_left[i] = 1;
            tables->name_ranges_left[i] = entry->range;
        }
    std::memcpy(tables->print_area_left, book->printer_settings.print_area, sizeof tables->print_area_left);
    tables->print_area_left_named =
        print_area_naming_sheets(workbook, tables->print_area_left, &tables->print_area_left_range);
    tables->left_noted = true;
}

void mark_undo_recalc(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    UndoRecord* step = book ? book->undo_list : nullptr;
    if (!step || !book->undo_recording || step->recalc_marked) return;
    step->cells_at_recalc = step->saved_cells;
    step->recalc_marked = 1;
}

void set_undo_range(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    if (UndoRecord* step = newest_step(workbook)) step->target = range_from_words(row1, row2, columns, sheets);
}

UndoRecord* newest_undo_step(int workbook) { return newest_step(workbook); }

int top_undo_kind(int workbook) {
    const UndoRecord* step = newest_step(workbook);
    return step ? static_cast<int>(step->kind) : UNDO_NONE;
}

int undo_step_count(int workbook) {
    int count = 0;
    for (const UndoRecord* step = newest_step(workbook); step; step = step->next) ++count;
    return count;
}

// A sort is reversed by the sort module from the permutation it kept; every
// other kind is reversed here.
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
            case UNDO_MOVE:
                undo_move(workbook, step);
                break;
            case UNDO_FORMAT:
                undo_format(workbook, step);
                break;
            case UNDO_SORT:
                note_side_tables_as_found(workbook, step);
                restore_cells_saved_after_recalc(workbook, step);
                undo_sort(workbook);
                restore_side_tables(workbook, step);
                notify_range(workbook, WATCH_SORT, step->source);
                break;
            case UNDO_SHEET_INSERT:
            case UNDO_ROW_INSERT:
            case UNDO_COLUMN_INSERT:
            case UNDO_SHEET_DELETE:
            case UNDO_ROW_DELETE:
            case UNDO_COLUMN_DELETE:
                undo_insert_or_delete(workbook, step);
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

void withdraw_undo_step(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->undo_list) return;
    UndoRecord* trimmed = book->undo_list->trimmed;
    book->undo_list->trimmed = nullptr;
    undo_last_step(workbook, 0);
    UndoRecord** end = &book->undo_list;
    while (*end) end = &(*end)->next;
    *end = trimmed;
    show_newest_kind(workbook);
}

void trim_undo_list(Workbook* book) {
    if (!book) return;
    UndoRecord* tail = detach_oldest_steps(book);
    free_undo_list(&tail);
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
    free_saved_sheets(record);
    free_side_tables(record->side_tables);
    free_overlay_undo_memo(record->overlay_memo);
    free_graph_range_undo_memo(record->graph_memo);
    delete record->format_memo;
    free_undo_list(&record->trimmed);
    QLfree(record);
}

void restore_saved_cells(int workbook, UndoRecord* record) {
    while (record->saved_cells) {
        CellRecord* cell = cell_from_handle(record->saved_cells);
        record->saved_cells = cell->next;
        cell->next = 0;
        restore_cell(workbook, cell);
    }
    free_undo_dimension_arrays(record);
}

void restore_saved_overlays(int workbook, UndoRecord* record) { restore_overlays_at_places(workbook, record); }
