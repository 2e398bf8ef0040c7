#include "model/move.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "charts/graph_ranges.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/clear.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_watch.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

int keeps_attributes = 0;
OffSheetCount off_sheet{};

// Keeps the position in *first when it comes before it, or when count is the
// first of the kind.
void keep_first(int count, int sheet, int row, int column, int* first_sheet, int* first_row, int* first_column) {
    const int at[3] = {sheet, row, column};
    const int first[3] = {*first_sheet, *first_row, *first_column};
    if (count > 1 && !std::lexicographical_compare(at, at + 3, first, first + 3)) return;
    *first_sheet = sheet;
    *first_row = row;
    *first_column = column;
}

int min_of(int a, int b) { return a < b ? a : b; }

bool in_limits(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

// Whether the range holds a position of the sheets: corners in order and
// the first inside the limits.
bool positions_in_limits(const RangeRef& r) {
    return r.row1 <= r.row2 && r.col1 <= r.col2 && range_sheet1(r) <= range_sheet2(r) &&
           in_limits(range_sheet1(r), r.row1, r.col1) && in_limits(range_sheet2(r), r.row2, r.col2);
}

bool inside(const RangeRef& r, int sheet, int row, int column) {
    return sheet >= range_sheet1(r) && sheet <= range_sheet2(r) && row >= r.row1 && row <= r.row2 &&
           column >= r.col1 && column <= r.col2;
}

RangeRef block_range(int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    RangeRef r{};
    r.row1 = row1;
    r.row2 = row2;
    r.col1 = static_cast<uint16_t>(column1);
    r.col2 = static_cast<uint16_t>(column2);
    r.sheet1 = static_cast<uint16_t>(sheet1);
    r.sheet2 = static_cast<uint16_t>(sheet2);
    return r;
}

// What a move does to the operands of one formula.
struct MoveRewrite {
    RangeRef source;       // S as the caller gave it
    RangeRef destination;  // D
    int ds, dr, dc;
};

enum RewriteResult { REWRITE_CHANGED = 1, REWRITE_NOT_REVERSIBLE = 2, REWRITE_INVALIDATED = 4 };

// A corner in S moves; one in D outside S keeps its address and so cannot be
// told apart from a moved one afterwards.
int move_corner(const MoveRewrite& m, int* sheet, int* row, int* column, bool* moved) {
    *moved = false;
    if (inside(m.source, *sheet, *row, *column)) {
        *sheet += m.ds;
        *row += m.dr;
        *column += m.dc;
        *moved = true;
        return in_limits(*sheet, *row, *column) ? REWRITE_CHANGED : REWRITE_CHANGED | REWRITE_NOT_REVERSIBLE;
    }
    return inside(m.destination, *sheet, *row, *column) ? REWRITE_NOT_REVERSIBLE : 0;
}

void make_invalid(FormulaNode* node) {
    if (node->kind == RANGE) free_range_block(node->payload.range);
    node->kind = OPERATOR;
    std::memset(&node->payload, 0, sizeof node->payload);
    node->payload.op = OP_INVALID_REF;
}

// The range after the move, and what became of it: invalid, or a corner
// swapped or the single-cell mark changed by normalizing (both of which the
// reverse move cannot take back).
int move_range_corners(const MoveRewrite& m, RangeRef* r, bool* valid) {
    int s1 = range_sheet1(*r), r1 = r->row1, c1 = r->col1;
    int s2 = range_sheet2(*r), r2 = r->row2, c2 = r->col2;
    bool moved1 = false, moved2 = false;
    int result = move_corner(m, &s1, &r1, &c1, &moved1) | move_corner(m, &s2, &r2, &c2, &moved2);
    *valid = true;
    if (!moved1 && !moved2) return result & ~REWRITE_CHANGED;
    if (!in_limits(s1, r1, c1) || !in_limits(s2, r2, c2)) {
        *valid = false;
        return result | REWRITE_CHANGED | REWRITE_NOT_REVERSIBLE;
    }
    if (s1 > s2 || r1 > r2 || c1 > c2) result |= REWRITE_NOT_REVERSIBLE;
    const bool single = s1 == s2 && r1 == r2 && c1 == c2;
    if (single != range_is_single_cell(*r)) result |= REWRITE_NOT_REVERSIBLE;
    r->sheet1 = static_cast<uint16_t>((r->sheet1 & ~(RANGE_SHEET_MASK | RANGE_SINGLE_CELL)) | s1 |
                                      (single ? RANGE_SINGLE_CELL : 0));
    r->sheet2 = static_cast<uint16_t>((r->sheet2 & ~RANGE_SHEET_MASK) | s2);
    r->row1 = r1;
    r->row2 = r2;
    r->col1 = static_cast<uint16_t>(c1);
    r->col2 = static_cast<uint16_t>(c2);
    normalize_range(r);
    return result | REWRITE_CHANGED;
}

void store_compact_or_range(FormulaNode* node, const RangeRef& r, int cell_sheet) {
    if (range_sheet1(r) == cell_sheet && range_sheet2(r) == cell_sheet && !((r.sheet1 | r.sheet2) & RANGE_SHEET_ABS) &&
        r.row2 <= 65535) {
        FormulaCompactRange& c = node->payload.compact;
        c.row1 = static_cast<uint16_t>(r.row1);
        c.row2 = static_cast<uint16_t>(r.row2);
        c.column1 = static_cast<uint16_t>(r.col1 | ((r.sheet1 & RANGE_ROW_ABS) ? COMPACT_ROW_ABS : 0) |
                                          ((r.sheet1 & RANGE_COL_ABS) ? COMPACT_COL_ABS : 0) |
                                          (range_is_single_cell(r) ? COMPACT_SINGLE_CELL : 0));
        c.column2 = static_cast<uint16_t>(r.col2 | ((r.sheet2 & RANGE_ROW_ABS) ? COMPACT_ROW_ABS : 0) |
                                          ((r.sheet2 & RANGE_COL_ABS) ? COMPACT_COL_ABS : 0));
        node->kind = COMPACT_RANGE;
        return;
    }
    RangeRef* record = new_range_block();
    *record = r;
    node->kind = RANGE;
    node->payload.range = record;
}

// Rewrites (or with dry_run only judges) the operands of the formula of a
// cell at old_sheet that will stand on new_sheet after the move.
int rewrite_formula(const MoveRewrite& m, CompiledFormula* formula, int old_sheet, int new_sheet, bool dry_run) {
    int result = 0;
    for (int i = 0; i < formula->node_count; ++i) {
        FormulaNode* node = &formula->nodes[i];
        switch (node->kind) {
            case CELL: {
                FormulaCellOperand& c = node->payload.cell;
                int sheet = c.sheet & RANGE_SHEET_MASK, row = c.row, column = c.column;
                bool moved = false;
                const int r = move_corner(m, &sheet, &row, &column, &moved);
                result |= r;
                if (dry_run || !moved) break;
                if (!in_limits(sheet, row, column)) {
                    make_invalid(node);
                    result |= REWRITE_INVALIDATED;
                    break;
                }
                c.sheet = static_cast<uint16_t>((c.sheet & ~RANGE_SHEET_MASK) | sheet);
                c.row = row;
                c.column = static_cast<uint16_t>(column);
                break;
            }
            case RANGE: {
                RangeRef r = *node->payload.range;
                bool valid = true;
                const int outcome = move_range_corners(m, &r, &valid);
                result |= outcome;
                if (dry_run || !(outcome & REWRITE_CHANGED)) break;
                if (!valid) {
                    make_invalid(node);
                    result |= REWRITE_INVALIDATED;
                } else {
                    *node->payload.range = r;
                }
                break;
            }
            case COMPACT_RANGE: {
                RangeRef r = compact_range_on_sheet(node->payload.compact, old_sheet);
                bool valid = true;
                int outcome = move_range_corners(m, &r, &valid);
                // A range on the cell's own sheet must be spelled out when the
                // cell changes sheet without it.
                if (!(outcome & REWRITE_CHANGED) && new_sheet != old_sheet) outcome |= REWRITE_CHANGED;
                result |= outcome;
                if (dry_run || !(outcome & REWRITE_CHANGED)) break;
                if (!valid) {
                    make_invalid(node);
                    result |= REWRITE_INVALIDATED;
                } else {
                    store_compact_or_range(node, r, new_sheet);
                }
                break;
            }
            default:
                break;
        }
    }
    return result;
}

void append_block_cells(int workbook, const RangeRef& r, int pools, std::vector<CellRecord*>* out) {
    RangeRef clipped = r;
    clipped.row1 = r.row1 < 1 ? 1 : r.row1;
    clipped.row2 = min_of(r.row2, MAX_ROWS);
    clipped.col2 = static_cast<uint16_t>(min_of(r.col2, MAX_COLUMNS - 1));
    clipped.sheet2 = static_cast<uint16_t>(min_of(range_sheet2(r), MAX_SHEETS));
    if (clipped.row1 > clipped.row2 || clipped.col1 > clipped.col2 || range_sheet1(clipped) > range_sheet2(clipped))
        return;
    RangeIterator iterator;
    init_range_iterator(workbook, clipped.row1, clipped.row2, range_columns_word(clipped),
                        make_sheets_word(range_sheet1(clipped), range_sheet2(clipped)), &iterator, pools);
    while (CellRecord* cell = next_range_cell(&iterator)) out->push_back(cell);
}

// 1 when a sheet of the block holds a cell inside it.
bool block_holds_cells(int workbook, const RangeRef& block) {
    for (int sheet = range_sheet1(block); sheet <= range_sheet2(block); ++sheet) {
        RangeRef part = block;
        part.sheet1 = part.sheet2 = static_cast<uint16_t>(sheet);
        if (sheet >= 1 && clip_to_sheet_used_range(workbook, sheet, &part)) return true;
    }
    return false;
}

// Hands a cell taken out of the hash to the newest undo step, or frees it.
void drop_cell(Workbook* book, int workbook, CellRecord* cell) {
    if (book->undo_recording) chain_cell_for_undo(workbook, cell);
    else free_cell_record(cell);
}

// Empties the position for a moved cell: an alias gives way (and the
// format-only cell it covered comes back), a format-only cell goes to the
// undo step.
void clear_landing_position(Workbook* book, int workbook, int sheet, int row, int column) {
    for (int i = 0; i < 4; ++i) {
        CellRecord* there = find_cell(workbook, sheet, row, column);
        if (!there) return;
        if (cell_kind(there) == CELL_FORMAT_ONLY && book->undo_recording) {
            unlink_cell(workbook, there);
            chain_cell_for_undo(workbook, there);
        } else {
            delete_cell(workbook, there);
        }
    }
}

}  // namespace

void set_block_move_keeps_attributes(int on) { keeps_attributes = on; }

void reset_off_sheet_count() { off_sheet = OffSheetCount{}; }

const OffSheetCount& off_sheet_count() { return off_sheet; }

void note_cell_off_sheet(int sheet, int row, int column) {
    keep_first(++off_sheet.cells, sheet, row, column, &off_sheet.cell_sheet, &off_sheet.cell_row,
               &off_sheet.cell_column);
}

void note_reference_off_sheet(int sheet, int row, int column) {
    keep_first(++off_sheet.formulas, sheet, row, column, &off_sheet.formula_sheet, &off_sheet.formula_row,
               &off_sheet.formula_column);
}

void move_destination_range(RangeRef* out, RangeRef source, int sheet, int row, int column) {
    *out = block_range(sheet, row, column, min_of(sheet + range_sheet2(source) - range_sheet1(source), MAX_SHEETS),
                       min_of(row + source.row2 - source.row1, MAX_ROWS),
                       min_of(column + source.col2 - source.col1, MAX_COLUMNS - 1));
}

int move_block(int workbook, RangeRef source, int sheet, int row, int column, int skip) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 1;
    MoveRewrite m{};
    m.source = source;
    m.ds = sheet - range_sheet1(source);
    m.dr = row - source.row1;
    m.dc = column - source.col1;
    move_destination_range(&m.destination, source, sheet, row, column);
    const RangeRef& D = m.destination;

    if (!skip) {
        shift_range_names(workbook, source, m.ds, m.dr, m.dc);
        shift_all_graph_ranges(workbook, source, m.ds, m.dr, m.dc);
        shift_print_range(workbook, source, m.ds, m.dr, m.dc);
        if (!keeps_attributes) move_range_attributes(workbook, source, m.ds, m.dr, m.dc);
    }
    RangeRef used = source;
    used.row2 = min_of(used.row2, MAX_ROWS);
    used.col2 = static_cast<uint16_t>(min_of(used.col2, MAX_COLUMNS - 1));
    used.sheet2 = static_cast<uint16_t>(min_of(range_sheet2(used), MAX_SHEETS));
    // A block wholly beyond the sheet (rows after the last, say) has no
    // cell to move; what it lands on still gives way to it, and references
    // into that are kept for undo.
    const bool source_in_limits = positions_in_limits(used);
    if (!source_in_limits && !positions_in_limits(D)) return 1;
    book->modified = 1;

    // The cells of the block and those it lands on, gathered before any is
    // put back, so that an overlapping move loses nothing. The insert and
    // delete workers take the format-only cells along with their rows. An
    // empty block still takes the place of what it lands on, and the
    // references into it still follow it.
    const int pools = POOL_CONSTANT | POOL_OBJECT | (keeps_attributes ? POOL_FORMAT : 0);
    // The format-only cells under the spill-over of the block go with their
    // rows too.
    if (keeps_attributes) {
        take_down_spill_over(workbook, source);
        take_down_spill_over(workbook, D);
    }
    std::vector<CellRecord*> moving, displaced, formulas;
    if (source_in_limits && block_holds_cells(workbook, used)) append_block_cells(workbook, source, pools, &moving);
    std::vector<CellRecord*> landing;
    append_block_cells(workbook, D, POOL_CONSTANT | POOL_OBJECT, &landing);
    for (CellRecord* cell : landing)
        if (!inside(source, cell->sheet, cell->row, cell->column)) displaced.push_back(cell);
    PoolIterator walk;
    init_pool_iterator(&book->formula_pool, &walk);
    while (CellRecord* cell = next_pool_cell(&walk))
        if (cell_in_hash(cell)) formulas.push_back(cell);

    for (CellRecord* cell : moving) {
        mark_spill_neighbours(workbook, cell->sheet, cell->row, cell->column);
        unlink_cell(workbook, cell);
    }
    for (CellRecord* cell : displaced) {
        mark_spill_neighbours(workbook, cell->sheet, cell->row, cell->column);
        unlink_cell(workbook, cell);
    }

    // Every formula of the workbook: references into the block follow it. A
    // formula whose rewrite the reverse move could not take back is kept as
    // it was for undo.
    std::vector<CellRecord*> moving_formulas, invalidated;
    for (CellRecord* cell : formulas) {
        const int s = cell->sheet, r = cell->row, c = cell->column;
        const bool in_source = inside(source, s, r, c);
        const bool in_landing = !in_source && inside(D, s, r, c);
        if (!in_source && !in_landing && skip) continue;
        if (!skip && !in_landing) {
            CompiledFormula* formula = cell_formula(cell);
            const int new_sheet = in_source ? s + m.ds : s;
            if (formula && formula->nodes) {
                const int judged = rewrite_formula(m, formula, s, new_sheet, true);
                const bool dropped = in_source && !in_limits(s + m.ds, r + m.dr, c + m.dc);
                if (book->undo_recording && ((judged & REWRITE_NOT_REVERSIBLE) || dropped))
                    chain_cell_for_undo(workbook, duplicate_cell(cell));
                if ((judged & REWRITE_CHANGED) &&
                    (rewrite_formula(m, formula, s, new_sheet, false) & REWRITE_INVALIDATED) && !dropped)
                    invalidated.push_back(cell);
            }
        }
        if (in_source || in_landing) {
            mark_spill_neighbours(workbook, s, r, c);
            unlink_cell(workbook, cell);
            if (in_source) moving_formulas.push_back(cell);
            else displaced.push_back(cell);
        }
    }

    for (CellRecord* cell : displaced) drop_cell(book, workbook, cell);

    moving.insert(moving.end(), moving_formulas.begin(), moving_formulas.end());
    for (CellRecord* cell : moving) {
        const int s = cell->sheet + m.ds, r = cell->row + m.dr, c = cell->column + m.dc;
        if (!in_limits(s, r, c)) {
            if (cell_kind(cell) != CELL_FORMAT_ONLY) note_cell_off_sheet(cell->sheet, cell->row, cell->column);
            // Kept for undo at its own address; a formula was kept as it was
            // before its references moved.
            if (book->undo_recording && cell_kind(cell) != CELL_FORMULA) chain_cell_for_undo(workbook, cell);
            else free_cell_record(cell);
            continue;
        }
        cell->sheet = static_cast<uint32_t>(s);
        cell->row = static_cast<uint32_t>(r);
        cell->column = static_cast<uint32_t>(c);
        clear_landing_position(book, workbook, s, r, c);
        insert_cell(workbook, cell);
    }

    if (!skip) {
        if (source_in_limits) add_changed_range(workbook, used);
        if (positions_in_limits(D)) add_changed_range(workbook, D);
        // A formula that lost a reference off the sheets now reads an
        // illegal reference, whatever changed around it.
        for (CellRecord* cell : invalidated) {
            if (!cell_in_hash(cell)) continue;
            note_reference_off_sheet(cell->sheet, cell->row, cell->column);
            RangeRef at;
            make_cell_range(&at, static_cast<int>(cell->sheet), static_cast<int>(cell->row),
                            static_cast<int>(cell->column), 0);
            add_changed_range(workbook, at);
        }
        // Every cell is in place: what the recalculation takes away (results
        // spilled over cells) is saved where it stands now.
        mark_undo_recalc(workbook);
        recalc_workbook(workbook);
    }
    if (source_in_limits)
        repaint_range(workbook, used.row1, used.row2, range_columns_word(used),
                      make_sheets_word(range_sheet1(used), range_sheet2(used)));
    if (positions_in_limits(D))
        repaint_range(workbook, D.row1, D.row2, range_columns_word(D),
                      make_sheets_word(range_sheet1(D), range_sheet2(D)));
    return 1;
}

// ---------------------------------------------------------------------------
// The ranges of the workers

void sheet_insert_ranges(int first, int count, RangeRef* block, RangeRef* destination) {
    *block = block_range(first, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1);
    *destination = block_range(first + count, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1);
}

void row_insert_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination) {
    *block = block_range(sheet, first, 0, sheet, MAX_ROWS, MAX_COLUMNS - 1);
    *destination = block_range(sheet, first + count, 0, sheet, min_of(MAX_ROWS + count, MAX_ROWS), MAX_COLUMNS - 1);
}

void column_insert_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination) {
    *block = block_range(sheet, 1, first, sheet, MAX_ROWS, MAX_COLUMNS - 1);
    *destination = block_range(sheet, 1, first + count, sheet, MAX_ROWS, MAX_COLUMNS - 1);
}

void sheet_delete_ranges(int first, int count, RangeRef* block, RangeRef* destination) {
    *block = block_range(first + count, 1, 0, MAX_SHEETS + count, MAX_ROWS, MAX_COLUMNS - 1);
    *destination = block_range(first, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1);
}

void row_delete_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination) {
    *block = block_range(sheet, first + count, 0, sheet, MAX_ROWS + count, MAX_COLUMNS - 1);
    *destination = block_range(sheet, first, 0, sheet, MAX_ROWS, MAX_COLUMNS - 1);
}

void column_delete_ranges(int sheet, int first, int count, RangeRef* block, RangeRef* destination) {
    *block = block_range(sheet, 1, first + count, sheet, MAX_ROWS, MAX_COLUMNS - 1 + count);
    *destination = block_range(sheet, 1, first, sheet, MAX_ROWS, MAX_COLUMNS - 1);
}

// ---------------------------------------------------------------------------
// Inserting and deleting rows and columns

namespace {

// Suppresses repainting and makes the block move leave the attributes to
// the worker, for the life of the bracket.
struct WorkerBracket {
    int workbook;
    int was_suppressed;
    explicit WorkerBracket(int w) : workbook(w) {
        was_suppressed = repaint_suppressed(w);
        set_repaint_suppressed(w, 1);
        set_block_move_keeps_attributes(1);
    }
    ~WorkerBracket() {
        set_repaint_suppressed(workbook, was_suppressed);
        set_block_move_keeps_attributes(0);
    }
};

void notify_shift(int workbook, int bits, const RangeRef& block, const RangeRef& destination) {
    notify_block_shift_watchers(workbook, bits, block.row1, block.row2, range_columns_word(block),
                                make_sheets_word(range_sheet1(block), range_sheet2(block)), destination.row1,
                                destination.row2, range_columns_word(destination),
                                make_sheets_word(range_sheet1(destination), range_sheet2(destination)));
}

// The format-only cells of the deleted area go too (to the undo step when it
// saves cells): formats travel with their rows.
void remove_format_cells(int workbook, const RangeRef& area) {
    Workbook* book = workbook_by_number(workbook);
    std::vector<CellRecord*> cells;
    append_block_cells(workbook, area, POOL_FORMAT, &cells);
    for (CellRecord* cell : cells) {
        unlink_cell(workbook, cell);
        drop_cell(book, workbook, cell);
    }
}

// Clears the deleted area and takes the aliases out of it first, so that
// every format-only cell it covers is in the hash. Nothing is recalculated
// until the block move after it has put every cell in place.
void clear_deleted_area(int workbook, const RangeRef& area) {
    Workbook* book = workbook_by_number(workbook);
    const int mode = book->recalc_mode;
    book->recalc_mode = RECALC_MANUAL;
    take_down_spill_over(workbook, area);
    clear_range(workbook, area, 1);
    remove_format_cells(workbook, area);
    book->recalc_mode = mode;
}

}  // namespace

int insert_rows(int workbook, int sheet, int first, int count) {
    int overlays_moved = 0;
    {
        WorkerBracket bracket(workbook);
        shift_row_dimensions(workbook, sheet, first, count);
        shift_row_attributes(workbook, sheet, first, count);
        overlays_moved = shift_overlay_anchors(workbook, sheet, 0, first, count);
        RangeRef block, destination;
        row_insert_ranges(sheet, first, count, &block, &destination);
        move_block(workbook, block, sheet, first + count, 0, 0);
        notify_shift(workbook, WATCH_INSERT_ROWS, block, destination);
    }
    row_sizes_changed(workbook, first);
    // Shapes reaching over the lines are drawn anew, also above them.
    if (overlays_moved) repaint_workbook(workbook);
    return 1;
}

int insert_columns(int workbook, int sheet, int first, int count) {
    int overlays_moved = 0;
    {
        WorkerBracket bracket(workbook);
        shift_column_dimensions(workbook, sheet, first, count);
        shift_column_attributes(workbook, sheet, first, count);
        overlays_moved = shift_overlay_anchors(workbook, sheet, 1, first, count);
        RangeRef block, destination;
        column_insert_ranges(sheet, first, count, &block, &destination);
        move_block(workbook, block, sheet, 1, first + count, 0);
        notify_shift(workbook, WATCH_INSERT_COLUMNS, block, destination);
    }
    column_sizes_changed(workbook, first);
    // Shapes reaching over the lines are drawn anew, also above them.
    if (overlays_moved) repaint_workbook(workbook);
    return 1;
}

int delete_rows(int workbook, int sheet, int first, int count) {
    int overlays_moved = 0;
    {
        WorkerBracket bracket(workbook);
        clear_deleted_area(workbook, block_range(sheet, first, 0, sheet, min_of(first + count - 1, MAX_ROWS),
                                                 MAX_COLUMNS - 1));
        delete_row_dimensions(workbook, sheet, first, count);
        shift_row_attributes(workbook, sheet, first, -count);
        overlays_moved = shift_overlay_anchors(workbook, sheet, 0, first, -count);
        RangeRef block, destination;
        row_delete_ranges(sheet, first, count, &block, &destination);
        move_block(workbook, block, sheet, first, 0, 0);
        notify_shift(workbook, WATCH_DELETE_ROWS, block, destination);
    }
    row_sizes_changed(workbook, first);
    // Shapes reaching over the lines are drawn anew, also above them.
    if (overlays_moved) repaint_workbook(workbook);
    return 1;
}

int delete_columns(int workbook, int sheet, int first, int count) {
    int overlays_moved = 0;
    {
        WorkerBracket bracket(workbook);
        clear_deleted_area(workbook, block_range(sheet, 1, first, sheet, MAX_ROWS,
                                                 min_of(first + count - 1, MAX_COLUMNS - 1)));
        delete_column_dimensions(workbook, sheet, first, count);
        shift_column_attributes(workbook, sheet, first, -count);
        overlays_moved = shift_overlay_anchors(workbook, sheet, 1, first, -count);
        RangeRef block, destination;
        column_delete_ranges(sheet, first, count, &block, &destination);
        move_block(workbook, block, sheet, 1, first, 0);
        notify_shift(workbook, WATCH_DELETE_COLUMNS, block, destination);
    }
    column_sizes_changed(workbook, first);
    // Shapes reaching over the lines are drawn anew, also above them.
    if (overlays_moved) repaint_workbook(workbook);
    return 1;
}

// ---------------------------------------------------------------------------
// Inserting and deleting sheets

namespace {

// An empty record of a new sheet; what the cell store counts at the
// position (its cells and their extent) stays.
void reset_sheet_record(SheetRecord* record) {
    const int32_t cells = record->cell_count;
    const SheetExtent extent = record->saved_extent;
    std::memset(record, 0, sizeof *record);
    record->cell_count = cells;
    record->saved_extent = extent;
    record->options1 = SHEET_OPTION_WORKBOOK;
    record->options2 = SHEET_OPTION_WORKBOOK | SHEET_OPTION_WORKBOOK << 2 | SHEET_OPTION_WORKBOOK << 4 |
                       SHEET_OPTION_WORKBOOK << 6;
}

void ensure_sheet_capacity(Workbook* book, int count) {
    if (count <= book->sheet_capacity) return;
    const int capacity = count + 3;
    book->sheets =
        static_cast<SheetRecord*>(QLrealloc(book->sheets, sizeof(SheetRecord) * static_cast<size_t>(capacity)));
    std::memset(book->sheets + book->sheet_capacity, 0,
                sizeof(SheetRecord) * static_cast<size_t>(capacity - book->sheet_capacity));
    book->sheet_capacity = capacity;
}

// Moves count sheet records from index from to index to (1-based sheets).
// What the cell store counts per sheet position (its cells and their
// extent) stays with the position: the cells have moved already.
void move_sheet_records(Workbook* book, int to, int from, int count) {
    if (count <= 0 || to == from) return;
    const int low = to < from ? to : from;
    const int high = (to > from ? to : from) + count - 1;
    std::vector<SheetRecord> kept(book->sheets + low - 1, book->sheets + high);
    std::memmove(&book->sheets[to - 1], &book->sheets[from - 1], sizeof(SheetRecord) * static_cast<size_t>(count));
    for (int sheet = low; sheet <= high; ++sheet) {
        book->sheets[sheet - 1].cell_count = kept[static_cast<size_t>(sheet - low)].cell_count;
        book->sheets[sheet - 1].saved_extent = kept[static_cast<size_t>(sheet - low)].saved_extent;
    }
}

}  // namespace

void put_sheet_record(int workbook, int sheet, SheetRecord* record) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || sheet < 1 || sheet > book->sheet_count) return;
    free_sheet_record(workbook, sheet);
    SheetRecord& there = book->sheets[sheet - 1];
    const int32_t cells = there.cell_count;
    const SheetExtent extent = there.saved_extent;
    there = *record;
    there.cell_count = cells;
    there.saved_extent = extent;
    std::memset(record, 0, sizeof *record);
}

int insert_sheets(int workbook, int first, int count, int watch_bits) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || count < 1) return 1;
    // The graph range texts are written once the sheets carry their new
    // places and names.
    HeldGraphRanges graph_ranges(workbook);
    RangeRef block, destination;
    sheet_insert_ranges(first, count, &block, &destination);
    {
        WorkerBracket bracket(workbook);
        const int old_count = book->sheet_count;
        ensure_sheet_capacity(book, old_count + count);
        book->sheet_count = old_count + count;
        shift_sheet_attributes(workbook, first, count);
        shift_overlays_for_sheets(workbook, first, count);
        move_block(workbook, block, first + count, 1, 0, 0);
        notify_shift(workbook, watch_bits | WATCH_INSERT_SHEETS, block, destination);

        insert_view_sheet_states(workbook, first, count);
        move_sheet_records(book, first + count, first, old_count - first + 1);
        for (int sheet = first; sheet < first + count; ++sheet) reset_sheet_record(&book->sheets[sheet - 1]);
        for (int sheet = first; sheet < first + count; ++sheet) {
            char name[SHEET_NAME_BUFFER_SIZE];
            make_default_sheet_name(workbook, name, sheet);
            book->sheets[sheet - 1].name = QLstrdup(name);
        }
        book->modified = 1;
    }
    graph_ranges.release(block, count, 0, 0);
    update_sheet_tabs(workbook, first, count);
    return 1;
}

int delete_sheets(int workbook, int first, int count, int watch_bits) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || first < 1 || first > book->sheet_count) return 1;
    count = min_of(count, book->sheet_count - first + 1);
    if (count < 1) return 1;
    HeldGraphRanges graph_ranges(workbook);
    RangeRef block, destination;
    sheet_delete_ranges(first, count, &block, &destination);
    const bool every_sheet = first == 1 && count == book->sheet_count;
    {
        WorkerBracket bracket(workbook);
        clear_deleted_area(workbook, block_range(first, 1, 0, first + count - 1, MAX_ROWS, MAX_COLUMNS - 1));
        shift_sheet_attributes(workbook, first, -count);
        shift_overlays_for_sheets(workbook, first, -count);

        // The deleted sheets' records (names, sizes, labels, switches) go to
        // the undo step whole, or are freed.
        UndoRecord* step = book->undo_recording ? newest_undo_step(workbook) : nullptr;
        if (step && !step->deleted_sheets) {
            step->deleted_sheets =
                static_cast<SheetRecord*>(QLcalloc(static_cast<size_t>(count), sizeof(SheetRecord)));
            std::memcpy(step->deleted_sheets, &book->sheets[first - 1], sizeof(SheetRecord) * static_cast<size_t>(count));
            step->deleted_sheet_count = count;
            for (int sheet = first; sheet < first + count; ++sheet) reset_sheet_record(&book->sheets[sheet - 1]);
        }
        if (!every_sheet) {
            move_block(workbook, block, first, 1, 0, 0);
            for (int sheet = first; sheet < first + count; ++sheet) free_sheet_record(workbook, sheet);
            move_sheet_records(book, first, first + count, book->sheet_count - (first + count) + 1);
            for (int sheet = book->sheet_count - count + 1; sheet <= book->sheet_count; ++sheet) reset_sheet_record(&book->sheets[sheet - 1]);
            book->sheet_count -= count;
            delete_view_sheet_states(workbook, first, count);
            notify_shift(workbook, watch_bits | WATCH_DELETE_SHEETS, block, destination);
        } else {
            // Every sheet went: one cleared sheet stays.
            if (step) step->sheet_count = -count;
            for (int sheet = 2; sheet <= book->sheet_count; ++sheet) {
                free_sheet_record(workbook, sheet);
                reset_sheet_record(&book->sheets[sheet - 1]);
            }
            free_sheet_record(workbook, 1);
            reset_sheet_record(&book->sheets[0]);
            char name[SHEET_NAME_BUFFER_SIZE];
            book->sheet_count = 1;
            make_default_sheet_name(workbook, name, 1);
            book->sheets[0].name = QLstrdup(name);
            if (count > 1) delete_view_sheet_states(workbook, 2, count - 1);
            notify_shift(workbook, watch_bits | WATCH_DELETE_SHEETS, block, destination);
        }
        book->modified = 1;
    }
    // No sheet moved when every sheet went.
    graph_ranges.release(block, every_sheet ? 0 : -count, first, count);
    if (every_sheet) {
        // The first tab stays for the cleared sheet, under its new name, and
        // the views show it empty.
        if (count > 1) update_sheet_tabs(workbook, 2, -(count - 1));
        update_sheet_tabs(workbook, 1, 0);
        repaint_workbook(workbook);
        refresh_cursor(workbook);
    } else {
        update_sheet_tabs(workbook, first, -count);
    }
    return 1;
}
