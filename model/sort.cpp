#include "model/sort.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/copy.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_watch.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

constexpr size_t SORT_TEXT_SIZE = 4096;

// The classes of one key's value, in ascending order.
enum KeyClass : uint8_t { KEY_TEXT = 0, KEY_NUMBER = 1, KEY_OTHER = 2, KEY_BLANK = 3 };

struct KeyValue {
    KeyClass kind;
    double number;
    std::string text;
};

void read_key(const CellRecord* cell, KeyValue* out) {
    out->number = 0;
    out->text.clear();
    if (!cell || cell_kind(cell) == CELL_FORMAT_ONLY || cell_kind(cell) == CELL_ALIAS) {
        out->kind = KEY_BLANK;
        return;
    }
    switch (cell_value_form(cell)) {
        case VALUE_HEAP_STRING:
        case VALUE_INLINE_STRING:
        case VALUE_REPEAT_TEXT: {
            char buffer[SORT_TEXT_SIZE];
            out->kind = KEY_TEXT;
            out->text = sort_cell_text(cell, buffer, sizeof buffer);
            break;
        }
        case VALUE_NUMBER:
            out->kind = KEY_NUMBER;
            out->number = cell->value.number;
            break;
        default:
            out->kind = KEY_OTHER;
            break;
    }
}

// The order of two values of one key with its direction applied. Texts and
// numbers follow the direction; other values and blanks come after them
// either way. A total preorder, as std::sort needs.
int key_order(const KeyValue& a, const KeyValue& b, bool ascending) {
    int result = 0;
    if (a.kind != b.kind) {
        result = a.kind < b.kind ? -1 : 1;
        if (a.kind >= KEY_OTHER || b.kind >= KEY_OTHER) return result;
    } else if (a.kind == KEY_TEXT) {
        result = compare_collated_ignoring_trailing_blanks(a.text.c_str(), b.text.c_str());
    } else if (a.kind == KEY_NUMBER) {
        result = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    }
    return ascending ? result : -result;
}

int key_count(const int32_t* columns) {
    int count = 0;
    while (count < SORT_MAX_KEYS && columns && columns[count] >= 0) ++count;
    return count;
}

bool inside_rows(int sheet, int row, int column, int s, int first, int last, int c1, int c2) {
    return sheet == s && row >= first && row <= last && column >= c1 && column <= c2;
}

// Every cell of the range in the pools given.
void range_cells(int workbook, int first, int last, uint32_t columns, uint32_t sheets, int pools,
                 std::vector<CellRecord*>* out) {
    RangeIterator iterator;
    init_range_iterator(workbook, first, last, columns, sheets, &iterator, pools);
    while (CellRecord* cell = next_range_cell(&iterator)) out->push_back(cell);
}

// The range's rows and columns on one sheet, and where each row goes.
struct Permutation {
    int sheet, first, last, c1, c2;
    const RowPermutationEntry* entries;
    bool holds(int sheet_, int row, int column) const {
        return inside_rows(sheet_, row, column, sheet, first, last, c1, c2);
    }
    int target(int row) const { return entries[row - first].target_row; }
};

// With update references: CELL operands into the rows, and range operands of
// one such row inside the range's columns, get the row's target. Named
// operands are left to the names, which move once per sort.
void follow_rows(const Permutation& p, CompiledFormula* formula, int cell_sheet) {
    for (int i = 0; i < formula->node_count; ++i) {
        FormulaNode* node = &formula->nodes[i];
        switch (node->kind) {
            case CELL: {
                FormulaCellOperand& c = node->payload.cell;
                if (p.holds(c.sheet & RANGE_SHEET_MASK, c.row, c.column)) c.row = p.target(c.row);
                break;
            }
            case RANGE: {
                RangeRef& r = *node->payload.range;
                if (r.row1 == r.row2 && range_sheet1(r) == p.sheet && range_sheet2(r) == p.sheet &&
                    p.holds(p.sheet, r.row1, r.col1) && r.col2 <= p.c2)
                    r.row1 = r.row2 = p.target(r.row1);
                break;
            }
            case COMPACT_RANGE: {
                FormulaCompactRange& c = node->payload.compact;
                const int col1 = c.column1 & COMPACT_COLUMN_MASK, col2 = c.column2 & COMPACT_COLUMN_MASK;
                if (c.row1 == c.row2 && p.holds(cell_sheet, c.row1, col1) && col2 <= p.c2)
                    c.row1 = c.row2 = static_cast<uint16_t>(p.target(c.row1));
                break;
            }
            default:
                break;
        }
    }
}

// A name of one cell or one row inside the sorted rows follows that row.
void follow_names(int workbook, const Permutation& p) {
    Workbook* book = workbook_by_number(workbook);
    for (NamedRange* entry = book->named_ranges; entry; entry = entry->next) {
        RangeRef& r = entry->range;
        if (r.row1 != r.row2 || range_sheet1(r) != p.sheet || range_sheet2(r) != p.sheet) continue;
        if (!p.holds(p.sheet, r.row1, r.col1) || r.col2 > p.c2) continue;
        r.row1 = r.row2 = p.target(r.row1);
        book->modified = 1;
    }
}

// Empties a landing position: aliases laid out by the cells put back before
// this one give way.
void clear_landing(int workbook, int sheet, int row, int column) {
    for (int i = 0; i < 4; ++i) {
        CellRecord* there = find_cell(workbook, sheet, row, column);
        if (!there) return;
        delete_cell(workbook, there);
    }
}

void notify(int workbook, int bits, const RangeRef& r) {
    notify_range_watchers(workbook, bits, r.row1, r.row2, range_columns_word(r),
                          make_sheets_word(range_sheet1(r), range_sheet2(r)));
}

// Puts the workbook's active collation table back when the sort is done.
struct CollationBracket {
    const uint8_t* saved;
    uint8_t table[COLLATION_TABLE_SIZE];
    CollationBracket(int accent_order, int case_order) {
        build_collation_table(table, accent_order, case_order);
        saved = set_collation_table(table);
    }
    ~CollationBracket() { set_collation_table(saved); }
};

}  // namespace

char* sort_cell_text(const CellRecord* cell, char* out, size_t out_size) {
    if (!out || out_size == 0) return out;
    out[0] = '\0';
    if (!cell) return out;
    std::vector<char> raw(SORT_TEXT_SIZE);
    copy_cell_text(cell, raw.data(), raw.size());
    unescape_c_string(out, raw.data(), out_size);
    return out;
}

int compare_sort_cells(const CellRecord* a, const CellRecord* b, int ascending) {
    KeyValue x, y;
    read_key(a, &x);
    read_key(b, &y);
    const int result = key_order(x, y, ascending != 0);
    return ascending ? result : -result;
}

namespace {

// What a permutation does to the formulas: their references follow the
// rows, the formulas in the range shift by their own displacement (the
// formulas shifted are first kept whole by the newest undo step when asked),
// or the formulas are left as they stand (the undo of a shifting sort, which
// then puts back the formulas it kept).
enum FormulaRewrite { FOLLOW_ROWS, SHIFT_IN_RANGE, SHIFT_KEEPING_FOR_UNDO, LEAVE_FORMULAS };

void permute(int workbook, int first_row, int last_row, uint32_t columns, uint32_t sheets,
             const RowPermutationEntry* permutation, FormulaRewrite rewrite) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !permutation || first_row > last_row) return;
    const Permutation p{words_first_sheet(sheets), first_row, last_row, words_first_column(columns),
                        words_last_column(columns), permutation};
    RangeRef range = range_from_words(first_row, last_row, columns, make_sheets_word(p.sheet, p.sheet));
    book->modified = 1;
    // Every position of the range changes: it is painted once at the end.
    const int suppressed = repaint_suppressed(workbook);
    set_repaint_suppressed(workbook, 1);

    // The spill-over of the rows is laid out again afterwards: the aliases in
    // the range go first, so that the format-only cells they cover are in
    // the hash and move with their rows.
    mark_spill_in_range(workbook, range);
    take_down_spill_over(workbook, range);
    std::vector<CellRecord*> moving;
    range_cells(workbook, first_row, last_row, columns, sheets, POOL_CONSTANT | POOL_OBJECT | POOL_FORMAT, &moving);
    for (CellRecord* cell : moving) {
        mark_spill_neighbours(workbook, cell->sheet, cell->row, cell->column);
        unlink_cell(workbook, cell);
    }

    std::vector<CellRecord*> formulas;
    PoolIterator walk;
    init_pool_iterator(&book->formula_pool, &walk);
    while (CellRecord* cell = next_pool_cell(&walk))
        if (cell_in_hash(cell)) formulas.push_back(cell);
    for (CellRecord* cell : formulas) {
        const bool in_range = p.holds(cell->sheet, cell->row, cell->column);
        CompiledFormula* formula = cell_formula(cell);
        if (formula && formula->nodes) {
            if (rewrite == FOLLOW_ROWS) {
                follow_rows(p, formula, cell->sheet);
            } else if (in_range && rewrite != LEAVE_FORMULAS && p.target(cell->row) != static_cast<int>(cell->row)) {
                // The shift may turn names into addresses, references above
                // row 1 into "??" and reorder a range's corners: none of which
                // the reverse shift undoes.
                if (rewrite == SHIFT_KEEPING_FOR_UNDO) chain_cell_for_undo(workbook, duplicate_cell(cell));
                shift_formula_references(cell, 0, p.target(cell->row) - cell->row, 0);
            }
        }
        if (in_range) {
            mark_spill_neighbours(workbook, cell->sheet, cell->row, cell->column);
            unlink_cell(workbook, cell);
            moving.push_back(cell);
        }
    }
    if (rewrite == FOLLOW_ROWS) follow_names(workbook, p);
    // What the ranges set over the rows goes with them, as the cells' own
    // attributes do.
    std::vector<int32_t> targets(static_cast<size_t>(last_row - first_row + 1));
    for (int row = first_row; row <= last_row; ++row) targets[row - first_row] = p.target(row);
    permute_row_attributes(workbook, p.sheet, first_row, last_row, p.c1, p.c2, targets.data());

    for (CellRecord* cell : moving) {
        cell->row = static_cast<uint32_t>(p.target(cell->row));
        clear_landing(workbook, cell->sheet, cell->row, cell->column);
        insert_cell(workbook, cell);
    }
    mark_spill_in_range(workbook, range);
    set_repaint_suppressed(workbook, suppressed);
    repaint_range(workbook, first_row, last_row, columns, make_sheets_word(p.sheet, p.sheet));
}

}  // namespace

void permute_rows(int workbook, int first_row, int last_row, uint32_t columns, uint32_t sheets,
                  const RowPermutationEntry* permutation, int update_references) {
    permute(workbook, first_row, last_row, columns, sheets, permutation,
            update_references ? FOLLOW_ROWS : SHIFT_IN_RANGE);
}

int sort_range(SortRequest request) {
    const int workbook = request.workbook;
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    const int keys = key_count(request.key_columns);
    for (int k = 0; k < keys; ++k)
        if (!request.ascending || request.ascending[k] > 1) return 0;
    RangeRef range = request.range;
    range.sheet1 &= RANGE_SHEET_MASK;
    range.sheet2 &= RANGE_SHEET_MASK;
    if (range_sheet1(range) != range_sheet2(range)) return 0;
    if (!clip_to_used_range(workbook, &range)) return 1;

    const int level = book->protection_level;
    if (request.record_undo && (level == 1 || level == 2) && range_has_protection(workbook, range, 2)) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(SORT_MSG), PROTECT_ALTER_ERR, "");
        return 0;
    }
    book->modified = 1;
    const int sheet = range_sheet1(range);
    const int rows = range.row2 - range.row1 + 1;
    // Formulas the As Needed method has not computed yet (copies just made,
    // cells not shown) are brought up to date before their values are
    // compared, under the workbook's own collation.
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < keys; ++k) computed_cell(workbook, sheet, range.row1 + i, request.key_columns[k]);
    auto* permutation = static_cast<RowPermutationEntry*>(QLmalloc(sizeof(RowPermutationEntry) * rows));
    {
        CollationBracket collation(request.accent_order, request.case_order);
        if (request.record_undo) record_undo_step(UndoRequest{workbook, UNDO_SORT, range, range});

        // Each row's key values are read once; the rows are then ordered by
        // them, equal rows by their place.
        std::vector<KeyValue> values(static_cast<size_t>(rows) * (keys ? keys : 1));
        for (int i = 0; i < rows; ++i)
            for (int k = 0; k < keys; ++k)
                read_key(find_cell(workbook, sheet, range.row1 + i, request.key_columns[k]),
                         &values[static_cast<size_t>(i) * keys + k]);
        std::vector<int> order(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            for (int k = 0; k < keys; ++k) {
                const int result = key_order(values[static_cast<size_t>(a) * keys + k],
                                             values[static_cast<size_t>(b) * keys + k], request.ascending[k] != 0);
                if (result) return result < 0;
            }
            return a < b;
        });
        for (int j = 0; j < rows; ++j) {
            RowPermutationEntry& entry = permutation[order[j]];
            entry.source_row = range.row1 + order[j];
            entry.target_row = range.row1 + j;
        }
        const bool undoable = request.record_undo && top_undo_kind(workbook) == UNDO_SORT;
        permute(workbook, range.row1, range.row2, range_columns_word(range), range_sheets_word(range), permutation,
                request.update_references ? FOLLOW_ROWS : undoable ? SHIFT_KEEPING_FOR_UNDO : SHIFT_IN_RANGE);
    }
    UndoRecord* step = request.record_undo ? newest_undo_step(workbook) : nullptr;
    if (step && step->kind == UNDO_SORT) {
        QLfree(step->permutation);
        step->permutation = permutation;
        step->update_references = request.update_references ? 1 : 0;
        // The rows are in place: cells a result spills over from now on go
        // to the step, to come back where they stood.
        book->undo_recording = 1;
        mark_undo_recalc(workbook);
        note_undo_step_end(workbook);
    } else {
        QLfree(permutation);
    }
    add_changed_range(workbook, range);
    recalc_workbook(workbook);
    update_spill_over(workbook);
    notify(workbook, WATCH_SORT, range);
    return 1;
}

int undo_sort(int workbook) {
    UndoRecord* step = newest_undo_step(workbook);
    if (!step || step->kind != UNDO_SORT || !step->permutation) return 1;
    const RangeRef& range = step->source;
    const int rows = range.row2 - range.row1 + 1;
    std::vector<RowPermutationEntry> inverse(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const RowPermutationEntry& entry = step->permutation[i];
        inverse[entry.target_row - range.row1] = RowPermutationEntry{entry.target_row, entry.source_row};
    }
    // Without updates the formulas the sort shifted come back whole from the
    // step.
    permute(workbook, range.row1, range.row2, range_columns_word(range), range_sheets_word(range), inverse.data(),
            step->update_references ? FOLLOW_ROWS : LEAVE_FORMULAS);
    restore_saved_cells(workbook, step);
    add_changed_range(workbook, range);
    recalc_workbook(workbook);
    return 1;
}
