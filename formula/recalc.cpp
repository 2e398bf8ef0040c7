#include "formula/recalc.h"

#include <cstdio>
#include <vector>

#include "charts/graph_slots.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/file_link.h"
#include "model/cell.h"
#include "model/undo.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "model/view_services.h"

namespace {

// The workbook whose recalc_dependents runs (0 for none): a formula cell of
// it inside a changed range is then not dirty for that reason alone. A
// recalculation started meanwhile (of a linked file being read, say) is an
// ordinary one.
int g_dependents_workbook = 0;

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// A range's bounds in ascending order, whatever order its corners come in.
struct Box {
    int sheet1, sheet2, row1, row2, column1, column2;
};

Box box_of(const RangeRef& r) {
    int s1 = range_sheet1(r), s2 = range_sheet2(r);
    return Box{min_of(s1, s2), max_of(s1, s2), min_of(r.row1, r.row2), max_of(r.row1, r.row2),
               min_of(r.col1, r.col2), max_of(r.col1, r.col2)};
}

bool box_holds(const Box& b, int sheet, int row, int column) {
    return sheet >= b.sheet1 && sheet <= b.sheet2 && row >= b.row1 && row <= b.row2 && column >= b.column1 &&
           column <= b.column2;
}

bool boxes_meet(const Box& a, const Box& b) {
    return a.sheet1 <= b.sheet2 && b.sheet1 <= a.sheet2 && a.row1 <= b.row2 && b.row1 <= a.row2 &&
           a.column1 <= b.column2 && b.column1 <= a.column2;
}

// The boxes of the changed-range list, worked out once for a whole pass.
struct ChangedBoxes {
    std::vector<Box> boxes;

    explicit ChangedBoxes(const ChangedRange* list) {
        for (; list; list = list->next) boxes.push_back(box_of(list->range));
    }
    bool hold(int sheet, int row, int column) const {
        for (const Box& b : boxes)
            if (box_holds(b, sheet, row, column)) return true;
        return false;
    }
    bool meet(const Box& box) const {
        for (const Box& b : boxes)
            if (boxes_meet(b, box)) return true;
        return false;
    }
};

// The box of a COMPACT_RANGE node on the given sheet.
Box compact_box(const FormulaCompactRange& c, int sheet) {
    int column1 = c.column1 & COMPACT_COLUMN_MASK, column2 = c.column2 & COMPACT_COLUMN_MASK;
    return Box{sheet, sheet, min_of(c.row1, c.row2), max_of(c.row1, c.row2), min_of(column1, column2),
               max_of(column1, column2)};
}

// The nodes of a formula's constraint expression lie together, after the
// value expression and before the reference list; their span is found from
// the constraint's root. An empty span (first > last) when there is none.
void constraint_span(const CompiledFormula* formula, int* first, int* last) {
    *first = 1;
    *last = 0;
    int root = formula->constraint_root;
    if (root < 0 || root >= formula->node_count) return;
    int pending[MAX_FORMULA_NODES];
    bool seen[MAX_FORMULA_NODES] = {};
    int count = 0;
    pending[count++] = root;
    seen[root] = true;
    int low = root, high = root;
    auto visit = [&](int index) {
        if (index < 0 || index >= formula->node_count || seen[index]) return;
        seen[index] = true;
        pending[count++] = index;
    };
    while (count > 0) {
        int index = pending[--count];
        low = min_of(low, index);
        high = max_of(high, index);
        const FormulaNode& node = formula->nodes[index];
        switch (node.kind) {
        case CELL:
        case RANGE:
        case COMPACT_RANGE:
        case NAMED_CELL:
        case NAMED_RANGE:
        case NUMBER:
        case STRING:
        case NAME:
            break;  // leaves (their right link only chains reference-list items)
        case RELATIVE:
            visit(node.payload.relative.row_offset);
            visit(node.payload.relative.column_offset);
            break;
        default:
            visit(node.left);
            visit(node.right);
            break;
        }
    }
    *first = low;
    *last = high;
}

// ---- the explicit stack of update_formula_cell ----
// Each frame is one cell whose precedents are being brought up to date: the
// next node to look at, the walk over a range precedent in progress, and the
// precedent being brought up to date above it. Frames are addressed by index
// because evaluations may run nested walks that grow (and move) the stack.

struct UpdateFrame {
    CellRecord* cell;
    CellRecord* pending;    // the precedent whose update runs above this frame
    int16_t node;           // next node of the formula to look at
    int16_t skip_first;     // span of the constraint's nodes, not precedents
    int16_t skip_last;
    uint8_t need;           // the cell needs recomputing
    uint8_t walking_range;  // range walks over the iterator
    uint8_t single_cells;   // single-cell references met so far
    RangeIterator range;
};

UpdateFrame* g_frames = nullptr;
int g_frame_count = 0;
int g_frame_capacity = 0;
constexpr int KEEP_FRAMES = 1024;  // a larger stack is given back after the outermost walk

// Starts work on a cell: visited and in progress; it needs recomputing when
// it is dirty.
void push_frame(CellRecord* cell) {
    if (g_frame_count == g_frame_capacity) {
        int capacity = g_frame_capacity ? g_frame_capacity * 2 : 64;
        g_frames = static_cast<UpdateFrame*>(QLrealloc(g_frames, sizeof(UpdateFrame) * capacity));
        g_frame_capacity = capacity;
    }
    cell->flags |= CELL_VISITED | CELL_EVALUATING;
    UpdateFrame& frame = g_frames[g_frame_count++];
    frame.cell = cell;
    frame.pending = nullptr;
    frame.node = 0;
    frame.need = (cell->flags & CELL_DIRTY) ? 1 : 0;
    frame.walking_range = 0;
    frame.single_cells = 0;
    int first = 1, last = 0;
    const CompiledFormula* formula = cell_formula(cell);
    if (formula && formula->constraint_root >= 0) constraint_span(formula, &first, &last);
    frame.skip_first = static_cast<int16_t>(first);
    frame.skip_last = static_cast<int16_t>(last);
}

void start_range_walk(int workbook, UpdateFrame& frame, const Box& box) {
    init_range_iterator(workbook, box.row1, box.row2, make_columns_word(box.column1, box.column2),
                        make_sheets_word(box.sheet1, box.sheet2), &frame.range, POOL_FORMULA);
    frame.walking_range = 1;
}

// The record at the position of the formula's single-cell reference number
// `index` (in node order): what find_cell gives, reached without a hash
// lookup when the formula remembers it from an earlier walk under the
// workbook's present cell stamp. No record was linked into or taken out of
// the hash since it was remembered, so it still stands where it was found;
// it is taken only when that is this position. Whatever is found is
// remembered for the next walk.
CellRecord* cell_at_reference(int workbook, CompiledFormula* formula, int index, int sheet, int row, int column) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book || index >= FORMULA_LOOKUPS) return find_cell(workbook, sheet, row, column);
    FormulaLookups& lookups = formula->lookups;
    const uint32_t stamp = book->cell_stamp;
    if (lookups.stamp != stamp) {
        lookups = FormulaLookups{};
        lookups.stamp = stamp;
    } else if (lookups.cells[index]) {
        CellRecord* cell = cell_from_handle(lookups.cells[index]);
        if (static_cast<int>(cell->row) == row && static_cast<int>(cell->column) == column &&
            static_cast<int>(cell->sheet) == sheet && cell_in_hash(cell))
            return cell;
    }
    CellRecord* cell = find_cell(workbook, sheet, row, column);
    lookups.cells[index] = cell ? cell_handle(cell) : 0;
    return cell;
}

// The cell named by the frame's next single-cell precedent, when it holds a
// compiled formula.
CellRecord* formula_cell_at(int workbook, UpdateFrame& frame, CompiledFormula* formula, int sheet, int row,
                            int column) {
    CellRecord* cell = cell_at_reference(workbook, formula, frame.single_cells++, sheet, row, column);
    return cell && cell_formula(cell) ? cell : nullptr;
}

// The next formula cell among the frame's precedents, in node order (a
// range's cells in the order of its walk), or null after the last.
CellRecord* next_precedent(int workbook, UpdateFrame& frame) {
    for (;;) {
        if (frame.walking_range) {
            if (CellRecord* cell = next_range_cell(&frame.range)) return cell;
            frame.walking_range = 0;
        }
        CompiledFormula* formula = cell_formula(frame.cell);
        if (!formula || frame.node >= formula->node_count) return nullptr;
        int index = frame.node++;
        if (index >= frame.skip_first && index <= frame.skip_last) continue;
        const FormulaNode& node = formula->nodes[index];
        switch (node.kind) {
        case CELL: {
            const FormulaCellOperand& c = node.payload.cell;
            const int sheet = c.sheet & RANGE_SHEET_MASK;
            if (CellRecord* cell = formula_cell_at(workbook, frame, formula, sheet, c.row, c.column)) return cell;
            break;
        }
        case NAMED_CELL: {
            const RangeRef& r = node.payload.named->range;
            if (CellRecord* cell = formula_cell_at(workbook, frame, formula, range_sheet1(r), r.row1, r.col1))
                return cell;
            break;
        }
        case RANGE:
            start_range_walk(workbook, frame, box_of(*node.payload.range));
            break;
        case COMPACT_RANGE:
            start_range_walk(workbook, frame, compact_box(node.payload.compact, frame.cell->sheet));
            break;
        case NAMED_RANGE:
            start_range_walk(workbook, frame, box_of(node.payload.named->range));
            break;
        default:
            break;
        }
    }
}

// The cell's precedents are current: evaluate it when it needs it.
void finish_cell(int workbook, CellRecord* cell, bool need) {
    if (need) {
        evaluate_formula_cell(workbook, cell);
        cell->flags &= static_cast<uint8_t>(~CELL_DIRTY);
        if (CompiledFormula* formula = cell_formula(cell)) {
            Workbook* book = workbook_by_number(workbook);
            formula->generation = static_cast<uint32_t>(book->generation);
        }
    }
    cell->flags &= static_cast<uint8_t>(~CELL_EVALUATING);
}

// After a precedent was looked at: stop when the cell has left the hash (a
// spilled result replaced it), else note a precedent newer than the cell.
// Returns false when the frame is done.
bool after_precedent(UpdateFrame& frame, const CellRecord* precedent) {
    CellRecord* cell = frame.cell;
    if (!cell_in_hash(cell)) {
        cell->flags &= static_cast<uint8_t>(~CELL_EVALUATING);
        return false;
    }
    const CompiledFormula* own = cell_formula(cell);
    const CompiledFormula* other = cell_formula(precedent);
    if (own && other && other->generation > own->generation) frame.need = 1;
    return true;
}

// depends_on_changes against a list that is not empty; own_position: a cell
// inside a changed range depends on it.
bool cell_depends_on(const ChangedBoxes& changed, const CellRecord* cell, bool own_position) {
    if (own_position && changed.hold(cell->sheet, cell->row, cell->column)) return true;
    const CompiledFormula* formula = cell_formula(cell);
    if (!formula) return false;
    for (int i = 0; i < formula->node_count; ++i) {
        const FormulaNode& node = formula->nodes[i];
        switch (node.kind) {
        case CELL:
            if (changed.hold(node.payload.cell.sheet & RANGE_SHEET_MASK, node.payload.cell.row,
                             node.payload.cell.column))
                return true;
            break;
        case NAMED_CELL: {
            // A name pushed off the sheets has no range to meet: what used
            // it must learn that it is gone.
            const RangeRef& r = node.payload.named->range;
            if (!range_is_valid(r) || changed.hold(range_sheet1(r), r.row1, r.col1)) return true;
            break;
        }
        case RANGE:
            if (changed.meet(box_of(*node.payload.range))) return true;
            break;
        case COMPACT_RANGE:
            if (changed.meet(compact_box(node.payload.compact, cell->sheet))) return true;
            break;
        case NAMED_RANGE:
            if (!range_is_valid(node.payload.named->range) || changed.meet(box_of(node.payload.named->range)))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

ChangedRange* copy_changed_range(const RangeRef& range) {
    ChangedRange* entry = static_cast<ChangedRange*>(QLmalloc(sizeof(ChangedRange)));
    entry->next = nullptr;
    entry->range = range;
    return entry;
}

// The text of a message with each "%d" replaced by the number ("%%" gives
// "%"); any other conversion is copied as it stands, so a replaced message
// text cannot make the formatting read values that are not there.
void format_count_message(char* out, size_t size, const char* text, int count) {
    size_t length = 0;
    char number[16];
    snprintf(number, sizeof number, "%d", count);
    for (const char* p = text ? text : ""; *p && length + 1 < size; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            for (const char* q = number; *q && length + 1 < size; ++q) out[length++] = *q;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out[length++] = '%';
            ++p;
        } else {
            out[length++] = *p;
        }
    }
    out[length] = '\0';
}

int run_recalculation(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    if (book->recalc_mode == 1) {
        clear_changed_ranges(workbook);
        return 0;
    }
    mark_undo_recalc(workbook);
    const bool full = book->changed_ranges == nullptr;
    if (full) mark_link_generation();
    book->recalc_pass_flags |= RECALC_RUNNING;
    if (book->iteration_limit <= 0) {
        recalc_pass(workbook);
    } else {
        for (int pass = 1; pass <= book->iteration_limit; ++pass) {
            if (pass >= 2) book->recalc_pass_flags |= RECALC_ITERATING;
            int violations = recalc_pass(workbook);
            if (book->constraint_checking && violations == 0) break;
        }
    }
    redraw_changed_graphs(workbook);
    if (full) age_linked_files(workbook);
    clear_changed_ranges(workbook);
    book->recalc_pass_flags = 0;
    if (book->formula_error_report)
        clear_message_line(workbook);
    else
        book->formula_error_report = 1;
    return 1;
}

}  // namespace

// ---- the changed-range list ----

void add_changed_range(int workbook, RangeRef range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    ChangedRange** tail = &book->changed_ranges;
    for (; *tail; tail = &(*tail)->next)
        if (ranges_equal((*tail)->range, range)) return;
    *tail = copy_changed_range(range);
}

void clear_changed_ranges(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    ChangedRange* entry = book->changed_ranges;
    book->changed_ranges = nullptr;
    while (entry) {
        ChangedRange* next = entry->next;
        QLfree(entry);
        entry = next;
    }
}

int has_changed_ranges(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book && book->changed_ranges ? 1 : 0;
}

// ---- recalculation ----

int recalc_workbook(int workbook) {
    int saved = g_dependents_workbook;
    g_dependents_workbook = 0;
    int result = run_recalculation(workbook);
    g_dependents_workbook = saved;
    return result;
}

int recalc_now(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    int mode = book->recalc_mode;
    book->recalc_mode = 0;
    book->recalc_pass_flags |= RECALC_FORCED;
    int result = recalc_workbook(workbook);
    book->recalc_mode = mode;
    book->recalc_pass_flags &= ~RECALC_FORCED;
    return result;
}

int recalc_dependents(int workbook) {
    int saved = g_dependents_workbook;
    g_dependents_workbook = workbook;
    int result = run_recalculation(workbook);
    g_dependents_workbook = saved;
    return result;
}

int recalc_pass(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;

    // Marks for this pass.
    bool any_dirty = false;
    const bool full = book->changed_ranges == nullptr;
    const ChangedBoxes changed(book->changed_ranges);
    const bool own_position = g_dependents_workbook != workbook;
    // Each cell is marked on its own, so the order is free: last block
    // first, so that the formulas the natural-order walk starts with are the
    // ones still in the processor's caches.
    for (CellBlock* block = book->formula_pool.last; block; block = block->prev) {
        for (int slot = CELLS_PER_BLOCK - 1; slot >= 0; --slot) {
            if (!(block->mask & (1u << slot))) continue;
            CellRecord* cell = &block->slots[slot];
            if (!cell_in_hash(cell)) continue;
            cell->flags &= static_cast<uint8_t>(~(CELL_VISITED | CELL_EVALUATING | CELL_VALUE_CHANGED | CELL_CIRCULAR));
            if (full || cell_depends_on(changed, cell, own_position)) {
                cell->flags |= CELL_DIRTY;
                any_dirty = true;
            }
        }
    }

    // Evaluations may empty blocks or add cells; the walk must not lose its place.
    int held = hold_cell_pools(workbook, POOLS_ALL);
    if (any_dirty) {
        book->generation = static_cast<int32_t>(static_cast<uint32_t>(book->generation) + 1);
        if (book->recalc_method == 0) {
            repaint_uncomputed_formulas(workbook);
        } else {
            PoolIterator walk;
            init_pool_iterator(&book->formula_pool, &walk);
            while (CellRecord* cell = next_pool_cell(&walk))
                if (cell_in_hash(cell) && !(cell->flags & CELL_VISITED)) update_formula_cell(workbook, cell);
        }
    }
    release_cell_pools(workbook, held);

    if (!book->constraint_checking) return 0;
    int violations = count_constraint_violations(workbook, &book->constant_pool) +
                     count_constraint_violations(workbook, &book->formula_pool);
    if (violations == 0) {
        clear_message_line(workbook);
        return 0;
    }
    char text[4096];
    format_count_message(text, sizeof text, message_text(violations == 1 ? MSG_CONSTRAINT_1 : MSG_CONSTRAINT_N),
                         violations);
    set_message_line_format(workbook, "%s", text);
    book->formula_error_report = 0;  // the text stays until the next recalculation
    return violations;
}

int depends_on_changes(int workbook, const CellRecord* cell) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !cell) return 0;
    if (!book->changed_ranges) return 1;
    return cell_depends_on(ChangedBoxes(book->changed_ranges), cell, g_dependents_workbook != workbook) ? 1 : 0;
}

// Natural order, depth first. The recursion of "update every precedent
// first" runs on an explicit stack of frames, so that a chain of formulas as
// long as a workbook can hold needs no machine stack: each frame walks its
// cell's precedents in node order; a precedent in progress marks the cell
// circular, one not yet visited gets a frame of its own on top, and when it
// is done the walk below resumes exactly where it left off.
void update_formula_cell(int workbook, CellRecord* cell) {
    if (!cell || (cell->flags & CELL_VISITED)) return;
    const int base = g_frame_count;
    push_frame(cell);
    while (g_frame_count > base) {
        const int top = g_frame_count - 1;
        CellRecord* precedent = g_frames[top].pending;
        if (precedent) {
            // Back from bringing a precedent up to date.
            g_frames[top].pending = nullptr;
        } else {
            precedent = next_precedent(workbook, g_frames[top]);
            if (!precedent) {
                UpdateFrame& frame = g_frames[top];
                CellRecord* done = frame.cell;
                bool need = frame.need;
                --g_frame_count;  // popped first: the evaluation may run walks of its own
                finish_cell(workbook, done, need);
                continue;
            }
            if (precedent->flags & CELL_EVALUATING) {
                g_frames[top].cell->flags |= CELL_CIRCULAR;
            } else if (!(precedent->flags & CELL_VISITED)) {
                g_frames[top].pending = precedent;
                push_frame(precedent);
                continue;
            }
        }
        if (!after_precedent(g_frames[top], precedent)) --g_frame_count;
    }
    if (base == 0 && g_frame_capacity > KEEP_FRAMES) {
        QLfree(g_frames);
        g_frames = nullptr;
        g_frame_capacity = 0;
    }
}

int count_constraint_violations(int workbook, CellPool* pool) {
    if (!workbook_by_number(workbook) || !pool) return 0;
    int violations = 0;
    int held = hold_cell_pools(workbook, POOLS_ALL);
    PoolIterator walk;
    init_pool_iterator(pool, &walk);
    while (CellRecord* cell = next_pool_cell(&walk)) {
        if (!cell_in_hash(cell) || cell_value_form(cell) == VALUE_ERROR) continue;
        const CompiledFormula* formula = cell_formula(cell);
        // A cell without a constraint is never violated; only those with
        // one are evaluated.
        if (!formula || formula->constraint_root < 0) continue;
        if (!check_cell_constraint(workbook, cell)) ++violations;
    }
    release_cell_pools(workbook, held);
    return violations;
}

int recalc_pass_flags(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? book->recalc_pass_flags : 0;
}
