#include "model/copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/move.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

bool in_limits(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

// The operand becomes "??"; its links (a reference list's next item) stay.
void make_invalid_reference(FormulaNode* node) {
    if (node->kind == RANGE) free_range_block(node->payload.range);
    node->kind = OPERATOR;
    std::memset(&node->payload, 0, sizeof node->payload);
    node->payload.op = OP_INVALID_REF;
}

// The operands written "??" (a reference that has left the sheets).
int invalid_reference_count(const CompiledFormula* formula) {
    int count = 0;
    for (int i = 0; formula && formula->nodes && i < formula->node_count; ++i)
        count += formula->nodes[i].kind == OPERATOR && formula->nodes[i].payload.op == OP_INVALID_REF;
    return count;
}

struct Offsets {
    int sheet, row, column;
};

// One corner: the parts without their absolute mark move.
void shift_corner(uint16_t marks, int* sheet, int* row, int* column, const Offsets& d) {
    if (!(marks & RANGE_SHEET_ABS)) *sheet += d.sheet;
    if (!(marks & RANGE_ROW_ABS)) *row += d.row;
    if (!(marks & RANGE_COL_ABS)) *column += d.column;
}

void shift_cell(FormulaNode* node, const Offsets& d) {
    FormulaCellOperand& c = node->payload.cell;
    int sheet = c.sheet & RANGE_SHEET_MASK, row = c.row, column = c.column;
    shift_corner(c.sheet, &sheet, &row, &column, d);
    if (!in_limits(sheet, row, column)) {
        make_invalid_reference(node);
        return;
    }
    c.sheet = static_cast<uint16_t>((c.sheet & ~RANGE_SHEET_MASK) | sheet);
    c.row = row;
    c.column = static_cast<uint16_t>(column);
}

void shift_range(FormulaNode* node, const Offsets& d) {
    RangeRef& r = *node->payload.range;
    int sheet1 = range_sheet1(r), row1 = r.row1, column1 = r.col1;
    int sheet2 = range_sheet2(r), row2 = r.row2, column2 = r.col2;
    shift_corner(r.sheet1, &sheet1, &row1, &column1, d);
    shift_corner(r.sheet2, &sheet2, &row2, &column2, d);
    if (!in_limits(sheet1, row1, column1) || !in_limits(sheet2, row2, column2)) {
        make_invalid_reference(node);
        return;
    }
    r.sheet1 = static_cast<uint16_t>((r.sheet1 & ~RANGE_SHEET_MASK) | sheet1);
    r.sheet2 = static_cast<uint16_t>((r.sheet2 & ~RANGE_SHEET_MASK) | sheet2);
    r.row1 = row1;
    r.row2 = row2;
    r.col1 = static_cast<uint16_t>(column1);
    r.col2 = static_cast<uint16_t>(column2);
    if ((r.sheet1 | r.sheet2) & RANGE_ABS_MARKS) normalize_range(&r);
}

// A range on the formula's own sheet: the sheet offset does not apply.
void shift_compact_range(FormulaNode* node, const Offsets& d) {
    FormulaCompactRange& c = node->payload.compact;
    int row1 = c.row1, row2 = c.row2;
    int column1 = c.column1 & COMPACT_COLUMN_MASK, column2 = c.column2 & COMPACT_COLUMN_MASK;
    if (!(c.column1 & COMPACT_ROW_ABS)) row1 += d.row;
    if (!(c.column1 & COMPACT_COL_ABS)) column1 += d.column;
    if (!(c.column2 & COMPACT_ROW_ABS)) row2 += d.row;
    if (!(c.column2 & COMPACT_COL_ABS)) column2 += d.column;
    if (!in_limits(1, row1, column1) || !in_limits(1, row2, column2)) {
        make_invalid_reference(node);
        return;
    }
    uint16_t marks1 = c.column1 & (COMPACT_ROW_ABS | COMPACT_COL_ABS);
    uint16_t marks2 = c.column2 & (COMPACT_ROW_ABS | COMPACT_COL_ABS);
    const uint16_t single = c.column1 & COMPACT_SINGLE_CELL;
    // Normal form: each axis ascending, its marks travelling with it.
    if (row1 > row2) {
        std::swap(row1, row2);
        const uint16_t a = marks1 & COMPACT_ROW_ABS, b = marks2 & COMPACT_ROW_ABS;
        marks1 = static_cast<uint16_t>((marks1 & ~COMPACT_ROW_ABS) | b);
        marks2 = static_cast<uint16_t>((marks2 & ~COMPACT_ROW_ABS) | a);
    }
    if (column1 > column2) {
        std::swap(column1, column2);
        const uint16_t a = marks1 & COMPACT_COL_ABS, b = marks2 & COMPACT_COL_ABS;
        marks1 = static_cast<uint16_t>((marks1 & ~COMPACT_COL_ABS) | b);
        marks2 = static_cast<uint16_t>((marks2 & ~COMPACT_COL_ABS) | a);
    }
    c.row1 = static_cast<uint16_t>(row1);
    c.row2 = static_cast<uint16_t>(row2);
    c.column1 = static_cast<uint16_t>(column1 | marks1 | single);
    c.column2 = static_cast<uint16_t>(column2 | marks2);
}

}  // namespace

void copy_destination_range(RangeRef* out, RangeRef source, RangeRef destination) {
    const int rows = max_of(source.row2 - source.row1, destination.row2 - destination.row1);
    const int columns = max_of(source.col2 - source.col1, destination.col2 - destination.col1);
    const int sheets =
        max_of(range_sheet2(source) - range_sheet1(source), range_sheet2(destination) - range_sheet1(destination));
    const int sheet1 = range_sheet1(destination);
    *out = RangeRef{};
    out->row1 = destination.row1;
    out->row2 = min_of(destination.row1 + rows, MAX_ROWS);
    out->col1 = destination.col1;
    out->col2 = static_cast<uint16_t>(min_of(destination.col1 + columns, MAX_COLUMNS - 1));
    out->sheet1 = static_cast<uint16_t>(sheet1);
    out->sheet2 = static_cast<uint16_t>(min_of(sheet1 + sheets, MAX_SHEETS));
}

void unname_relative_reference(FormulaNode* node, int formula_sheet) {
    if ((node->kind != NAMED_CELL && node->kind != NAMED_RANGE) || !node->payload.named) return;
    const RangeRef& r = node->payload.named->range;
    const bool absolute = node->kind == NAMED_CELL
                              ? (r.sheet1 & RANGE_ABS_MARKS) == RANGE_ABS_MARKS
                              : (r.sheet1 & RANGE_ABS_MARKS) == RANGE_ABS_MARKS &&
                                    (r.sheet2 & RANGE_ABS_MARKS) == RANGE_ABS_MARKS;
    if (!absolute) make_operand_plain(node, formula_sheet);
}

int shift_formula_references(CellRecord* cell, int sheet_offset, int row_offset, int column_offset) {
    CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return 0;
    const Offsets d{sheet_offset, row_offset, column_offset};
    for (int i = 0; i < formula->node_count; ++i) {
        FormulaNode* node = &formula->nodes[i];
        unname_relative_reference(node, static_cast<int>(cell->sheet));
        switch (node->kind) {
            case CELL: shift_cell(node, d); break;
            case RANGE: shift_range(node, d); break;
            case COMPACT_RANGE: shift_compact_range(node, d); break;
            default: break;
        }
    }
    return formula->node_count;
}

// ---------------------------------------------------------------------------
// Copying ranges

namespace {

// The values copy's state between reading a source cell and writing its
// target.
CellValue copy_source_value;
CellAttributes copy_source_attributes;
CellAttributes copy_target_attributes;

void free_value_text(CellValue* value) {
    if (value->form == VALUE_HEAP_STRING) std::free(value->text);
    value->form = VALUE_NONE;
}

// The attribute bits the copy options carry from source to target.
int copy_attribute_mask(int workbook) {
    const int options = copy_options(workbook);
    int mask = 0;
    if (options & COPY_FORMATS) mask |= ATTR_FORMAT | ATTR_PLACES;
    if (options & COPY_FONTS) mask |= ATTR_FONT_FAMILY | ATTR_FONT_SIZE | ATTR_FONT_STYLE;
    if (options & COPY_COLORS) mask |= ATTR_FOREGROUND | ATTR_BACKGROUND;
    if (options & COPY_JUSTIFICATION) mask |= ATTR_JUSTIFICATION | ATTR_WRAP;
    return mask;
}

// How the positions of the source map onto the targets: each target (sheet,
// row, column) takes the source position (source row, source column) of the
// source's sheet.
struct CopyTarget {
    int sheet, row, column;
    int source_row, source_column;
};

enum CopyShape { ROW_INTO_ROWS, COLUMN_INTO_COLUMNS, BLOCK_AT_CORNER, CELL_INTO_EACH };

// A copy's shape and the area of the destination sheet it writes, clipped
// to the sheet's limits (empty when it lies wholly outside them).
struct CopyPlan {
    RangeRef source;
    RangeRef destination;
    CopyShape shape;
    int sheet;
    int row1, row2, column1, column2;
};

// The plan of a copy; false when the shapes do not combine.
bool plan_copy(RangeRef s, RangeRef d, CopyPlan* plan) {
    if (range_sheet1(s) != range_sheet2(s) || range_sheet1(d) != range_sheet2(d)) return false;
    const int source_rows = s.row2 - s.row1 + 1, source_columns = s.col2 - s.col1 + 1;
    const int rows = d.row2 - d.row1 + 1, columns = d.col2 - d.col1 + 1;
    *plan = CopyPlan{s, d, CELL_INTO_EACH, range_sheet1(d), d.row1, d.row2, d.col1, d.col2};
    if (source_rows == 1 && source_columns > 1 && columns == 1) {
        plan->shape = ROW_INTO_ROWS;
        plan->column2 = d.col1 + source_columns - 1;
    } else if (source_columns == 1 && source_rows > 1 && rows == 1) {
        plan->shape = COLUMN_INTO_COLUMNS;
        plan->row2 = d.row1 + source_rows - 1;
    } else if (source_rows > 1 || source_columns > 1) {
        const bool single = rows == 1 && columns == 1;
        if (!single && (rows != source_rows || columns != source_columns)) return false;
        plan->shape = BLOCK_AT_CORNER;
        plan->row2 = d.row1 + source_rows - 1;
        plan->column2 = d.col1 + source_columns - 1;
    }
    plan->row1 = max_of(plan->row1, 1);
    plan->row2 = min_of(plan->row2, MAX_ROWS);
    plan->column1 = max_of(plan->column1, 0);
    plan->column2 = min_of(plan->column2, MAX_COLUMNS - 1);
    return true;
}

bool plan_is_empty(const CopyPlan& plan) { return plan.row1 > plan.row2 || plan.column1 > plan.column2; }

// The source position a target takes.
CopyTarget copy_target_at(const CopyPlan& plan, int row, int column) {
    const RangeRef& s = plan.source;
    const RangeRef& d = plan.destination;
    CopyTarget target{plan.sheet, row, column, s.row1, s.col1};
    switch (plan.shape) {
        case ROW_INTO_ROWS: target.source_column = s.col1 + (column - d.col1); break;
        case COLUMN_INTO_COLUMNS: target.source_row = s.row1 + (row - d.row1); break;
        case BLOCK_AT_CORNER:
            target.source_row = s.row1 + (row - d.row1);
            target.source_column = s.col1 + (column - d.col1);
            break;
        case CELL_INTO_EACH: break;
    }
    return target;
}

// A position of one sheet as one word that sorts rows ascending, columns
// ascending within a row.
uint32_t position_key(int row, int column) {
    return static_cast<uint32_t>(row) << 10 | static_cast<uint32_t>(column);
}

// The area of the targets that take the source position, inside the plan's
// area; false when it is empty (the source's targets all lie past the
// sheet's edge).
bool targets_of_source(const CopyPlan& plan, int row, int column, int* row1, int* row2, int* column1,
                       int* column2) {
    const RangeRef& s = plan.source;
    const RangeRef& d = plan.destination;
    *row1 = plan.row1, *row2 = plan.row2, *column1 = plan.column1, *column2 = plan.column2;
    switch (plan.shape) {
        case ROW_INTO_ROWS: *column1 = *column2 = d.col1 + (column - s.col1); break;
        case COLUMN_INTO_COLUMNS: *row1 = *row2 = d.row1 + (row - s.row1); break;
        case BLOCK_AT_CORNER:
            *row1 = *row2 = d.row1 + (row - s.row1);
            *column1 = *column2 = d.col1 + (column - s.col1);
            break;
        case CELL_INTO_EACH: break;
    }
    *row1 = max_of(*row1, plan.row1);
    *row2 = min_of(*row2, plan.row2);
    *column1 = max_of(*column1, plan.column1);
    *column2 = min_of(*column2, plan.column2);
    return *row1 <= *row2 && *column1 <= *column2;
}

// Adds the keys of the targets that take the source position, inside the
// plan's area.
void add_targets_of_source(const CopyPlan& plan, int row, int column, std::vector<uint32_t>* keys) {
    int row1, row2, column1, column2;
    if (!targets_of_source(plan, row, column, &row1, &row2, &column1, &column2)) return;
    for (int r = row1; r <= row2; ++r)
        for (int c = column1; c <= column2; ++c) keys->push_back(position_key(r, c));
}

// The cells of the range (clipped to the sheets' limits) held in the pools,
// gathered before the caller changes any.
std::vector<CellRecord*> cells_of_range(int workbook, int sheet, int row1, int row2, int column1, int column2,
                                        int pools) {
    std::vector<CellRecord*> cells;
    row1 = max_of(row1, 1);
    row2 = min_of(row2, MAX_ROWS);
    column2 = min_of(column2, MAX_COLUMNS - 1);
    if (row1 > row2 || column1 > column2 || sheet < 1 || sheet > MAX_SHEETS) return cells;
    RangeIterator iterator;
    init_range_iterator(workbook, row1, row2, make_columns_word(column1, column2), make_sheets_word(sheet, sheet),
                        &iterator, pools);
    while (CellRecord* cell = next_range_cell(&iterator)) cells.push_back(cell);
    return cells;
}

void refuse_copy(int workbook) {
    report_error(workbook, 1000, REPORT_DIALOG, message_text(COPY_MSG), CP_ERR_SRC_DST, "");
}

// Takes the target out: to the undo step while it saves cells, else deleted.
void take_out_target(Workbook* book, int workbook, CellRecord* target) {
    if (!target) return;
    if (book->undo_recording) keep_cell_for_undo(workbook, target);
    else delete_cell(workbook, target);
}

bool target_protected(int workbook, const CopyTarget& target, int force) {
    CellAttributes attributes{};
    const CellRecord* cell = cell_attributes(workbook, target.sheet, target.row, target.column, &attributes);
    copy_target_attributes = attributes;
    if (force) return false;
    if (cell) return cell_is_protected(workbook, cell) != 0;
    const Workbook* book = workbook_by_number(workbook);
    if (!book || book->protection_level == 0) return false;
    return attributes.protection == PROTECTION_ON ||
           (attributes.protection == PROTECTION_DEFAULT &&
            book->default_attributes[DEFAULT_PROTECTION] != PROTECTION_OFF);
}

// The source cells a copy reads, each read once before any target is
// written: a copy onto an area overlapping its source gives every target the
// source as it was, never a part already copied. Positions without a cell
// of a value pool have no snapshot and read as empty.
struct SourceSnapshot {
    int row, column;
    CellValue value;            // values copy
    CellAttributes attributes;  // values copy
    CellRecord* duplicate;      // formulas copy: the cell, out of the hash; null when empty
};

bool snapshot_before(const SourceSnapshot& a, const SourceSnapshot& b) {
    return position_key(a.row, a.column) < position_key(b.row, b.column);
}

// Reads the source's cells, rows ascending, columns ascending, into
// snapshots filled by read(snapshot, sheet), sorted by position. Reading a
// formula may bring it up to date, and an evaluation may put cells into the
// source (a matrix result spilling over): those are read too.
template <typename Read>
std::vector<SourceSnapshot> take_snapshots(int workbook, const RangeRef& source, Read read) {
    const Workbook* book = workbook_by_number(workbook);
    const int sheet = range_sheet1(source);
    std::vector<SourceSnapshot> snapshots;
    for (;;) {
        const uint32_t stamp = book->cell_stamp;
        std::vector<SourceSnapshot> unread;
        for (CellRecord* cell :
             cells_of_range(workbook, sheet, source.row1, source.row2, source.col1, source.col2, POOLS_WITH_VALUES)) {
            const SourceSnapshot probe{static_cast<int>(cell->row), static_cast<int>(cell->column), {}, {}, nullptr};
            if (!std::binary_search(snapshots.begin(), snapshots.end(), probe, snapshot_before))
                unread.push_back(probe);
        }
        std::sort(unread.begin(), unread.end(), snapshot_before);
        for (SourceSnapshot& snapshot : unread) read(&snapshot, sheet);
        snapshots.insert(snapshots.end(), unread.begin(), unread.end());
        std::inplace_merge(snapshots.begin(), snapshots.end() - static_cast<std::ptrdiff_t>(unread.size()),
                           snapshots.end(), snapshot_before);
        if (unread.empty() || book->cell_stamp == stamp) break;
    }
    return snapshots;
}

// The snapshot of a source position; null when it held no cell.
const SourceSnapshot* find_snapshot(const std::vector<SourceSnapshot>& snapshots, int row, int column) {
    const SourceSnapshot probe{row, column, {}, {}, nullptr};
    auto found = std::lower_bound(snapshots.begin(), snapshots.end(), probe, snapshot_before);
    return found != snapshots.end() && found->row == row && found->column == column ? &*found : nullptr;
}

// The targets a copy visits, rows ascending, columns ascending within a
// row: those whose source holds a cell and those holding a cell (of any
// kind) themselves. Every other target is empty and stays empty, so that a
// copy costs by the cells of its source and destination, not by the
// positions of the area.
std::vector<CopyTarget> targets_to_visit(int workbook, const CopyPlan& plan,
                                         const std::vector<SourceSnapshot>& snapshots) {
    std::vector<uint32_t> keys;
    if (!plan_is_empty(plan)) {
        for (const SourceSnapshot& snapshot : snapshots)
            add_targets_of_source(plan, snapshot.row, snapshot.column, &keys);
        for (CellRecord* cell :
             cells_of_range(workbook, plan.sheet, plan.row1, plan.row2, plan.column1, plan.column2, POOLS_ALL))
            keys.push_back(position_key(static_cast<int>(cell->row), static_cast<int>(cell->column)));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<CopyTarget> targets;
    targets.reserve(keys.size());
    for (uint32_t key : keys) targets.push_back(copy_target_at(plan, static_cast<int>(key >> 10), key & 1023));
    return targets;
}

// Counts the source cells that would copy something but whose every target
// lies past the sheet's last row or column, so that the command can say
// they were not copied.
template <typename Copies>
void note_sources_past_the_edge(const CopyPlan& plan, const std::vector<SourceSnapshot>& snapshots, Copies copies) {
    int row1, row2, column1, column2;
    for (const SourceSnapshot& snapshot : snapshots)
        if (copies(snapshot) && !targets_of_source(plan, snapshot.row, snapshot.column, &row1, &row2, &column1,
                                                   &column2))
            note_cell_off_sheet(range_sheet1(plan.source), snapshot.row, snapshot.column);
}

bool prepare_copy(int workbook, RangeRef source, RangeRef destination, CopyPlan* plan) {
    RangeRef used = source;
    if (!clip_to_used_range(workbook, &used)) {
        clear_message_line(workbook);
        return false;
    }
    if (!plan_copy(source, destination, plan)) {
        refuse_copy(workbook);
        return false;
    }
    return true;
}

void finish_copy(int workbook, RangeRef source, RangeRef destination) {
    note_copy_destination(workbook, source, destination);
    recalc_workbook(workbook);
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
}

}  // namespace

void note_copy_destination(int workbook, RangeRef source, RangeRef destination) {
    RangeRef area;
    copy_destination_range(&area, source, destination);
    add_changed_range(workbook, area);
}

void read_copy_source_cell(int workbook, int sheet, int row, int column) {
    free_value_text(&copy_source_value);
    copy_source_value = CellValue{};
    copy_source_attributes = CellAttributes{};
    get_cell_value(workbook, sheet, row, column, &copy_source_value);
    cell_attributes(workbook, sheet, row, column, &copy_source_attributes);
}

void write_copy_destination_cell(int workbook, int sheet, int row, int column) {
    CellAttributes combined = copy_target_attributes;
    copy_attributes_by_mask(&combined, &copy_source_attributes, copy_attribute_mask(workbook));
    if (copy_source_value.form == VALUE_NUMBER)
        set_cell_number(workbook, sheet, row, column, copy_source_value.number, &combined);
    else if (copy_source_value.form == VALUE_HEAP_STRING)
        set_cell_text(workbook, sheet, row, column, copy_source_value.text, &combined);
    free_value_text(&copy_source_value);
}

namespace {

// Writes one target of a values copy from the snapshot of its source.
void write_value_target(Workbook* book, int workbook, const CopyTarget& target, const SourceSnapshot& snapshot) {
    copy_source_value = snapshot.value;
    if (copy_source_value.form == VALUE_HEAP_STRING) copy_source_value.text = QLstrdup(snapshot.value.text);
    copy_source_attributes = snapshot.attributes;
    if (copy_source_value.form == VALUE_NONE) mark_spill_neighbours(workbook, target.sheet, target.row, target.column);
    take_out_target(book, workbook, find_cell(workbook, target.sheet, target.row, target.column));
    write_copy_destination_cell(workbook, target.sheet, target.row, target.column);
}

}  // namespace

int copy_range_values(int workbook, RangeRef source, RangeRef destination, int force) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    CopyPlan plan;
    if (!prepare_copy(workbook, source, destination, &plan)) return 0;
    std::vector<SourceSnapshot> snapshots = take_snapshots(workbook, source, [&](SourceSnapshot* snapshot, int sheet) {
        copy_source_value = CellValue{};
        read_copy_source_cell(workbook, sheet, snapshot->row, snapshot->column);
        snapshot->value = copy_source_value;
        snapshot->attributes = copy_source_attributes;
        copy_source_value = CellValue{};
    });
    note_sources_past_the_edge(plan, snapshots, [](const SourceSnapshot& snapshot) {
        return snapshot.value.form == VALUE_NUMBER || snapshot.value.form == VALUE_HEAP_STRING;
    });
    const SourceSnapshot empty{0, 0, {}, {}, nullptr};
    book->raw_text = 1;
    for (const CopyTarget& target : targets_to_visit(workbook, plan, snapshots)) {
        if (target_protected(workbook, target, force)) continue;
        const SourceSnapshot* snapshot = find_snapshot(snapshots, target.source_row, target.source_column);
        write_value_target(book, workbook, target, snapshot ? *snapshot : empty);
    }
    for (SourceSnapshot& snapshot : snapshots) free_value_text(&snapshot.value);
    book->raw_text = 0;
    finish_copy(workbook, source, destination);
    return 1;
}

int copy_range_formulas(int workbook, RangeRef source, RangeRef destination, int force) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    CopyPlan plan;
    if (!prepare_copy(workbook, source, destination, &plan)) return 0;
    const int sheet = range_sheet1(source);
    std::vector<SourceSnapshot> snapshots =
        take_snapshots(workbook, source, [&](SourceSnapshot* snapshot, int on_sheet) {
            CellRecord* cell = find_cell(workbook, on_sheet, snapshot->row, snapshot->column);
            if (cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS)
                snapshot->duplicate = duplicate_cell(cell);
        });
    note_sources_past_the_edge(plan, snapshots,
                               [](const SourceSnapshot& snapshot) { return snapshot.duplicate != nullptr; });
    const int mask = copy_attribute_mask(workbook);
    for (const CopyTarget& target : targets_to_visit(workbook, plan, snapshots)) {
        if (target_protected(workbook, target, force)) continue;
        const SourceSnapshot* snapshot = find_snapshot(snapshots, target.source_row, target.source_column);
        CellRecord* old = find_cell(workbook, target.sheet, target.row, target.column);
        if (!snapshot || !snapshot->duplicate) {
            mark_spill_neighbours(workbook, target.sheet, target.row, target.column);
            take_out_target(book, workbook, old);
            repaint_cell(workbook, target.sheet, target.row, target.column);
            continue;
        }
        CellRecord* copy = duplicate_cell(snapshot->duplicate);
        CellAttributes source_attributes{};
        unpack_cell_attributes(snapshot->duplicate, &source_attributes);
        pack_cell_attributes(workbook, copy, &copy_target_attributes, ATTR_ALL);
        pack_cell_attributes(workbook, copy, &source_attributes, mask);
        copy->sheet = static_cast<uint32_t>(target.sheet);
        copy->row = static_cast<uint32_t>(target.row);
        copy->column = static_cast<uint32_t>(target.column);
        if (cell_formula(copy)) {
            const int invalid = invalid_reference_count(cell_formula(copy));
            shift_formula_references(copy, target.sheet - sheet, target.row - target.source_row,
                                     target.column - target.source_column);
            if (invalid_reference_count(cell_formula(copy)) > invalid)
                note_reference_off_sheet(target.sheet, target.row, target.column);
        }
        take_out_target(book, workbook, old);
        // An alias gives way to the format-only cell it covered, which the
        // copy replaces with the target's attributes already taken over.
        while (CellRecord* there = find_cell(workbook, target.sheet, target.row, target.column)) delete_cell(workbook, there);
        insert_cell(workbook, copy);
    }
    for (SourceSnapshot& snapshot : snapshots)
        if (snapshot.duplicate) free_cell_record(snapshot.duplicate);
    finish_copy(workbook, source, destination);
    return 1;
}

// ---------------------------------------------------------------------------
// Copying chosen rows

int copy_rows_values(int workbook, int sheet, const int32_t* rows, int count, int column1, int column2, int to_sheet,
                     int to_row, int to_column, int force) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !rows || count <= 0 || column1 > column2) return 0;
    std::vector<CopyTarget> targets;
    std::vector<SourceSnapshot> snapshots;
    for (int i = 0; i < count; ++i)
        for (int c = column1; c <= column2; ++c) {
            const CopyTarget target{to_sheet, to_row + i, to_column + (c - column1), rows[i], c};
            if (!in_limits(target.sheet, target.row, target.column)) continue;
            copy_source_value = CellValue{};
            read_copy_source_cell(workbook, sheet, rows[i], c);
            snapshots.push_back(SourceSnapshot{rows[i], c, copy_source_value, copy_source_attributes, nullptr});
            copy_source_value = CellValue{};
            targets.push_back(target);
        }
    book->raw_text = 1;
    for (size_t i = 0; i < targets.size(); ++i)
        if (!target_protected(workbook, targets[i], force)) write_value_target(book, workbook, targets[i], snapshots[i]);
    for (SourceSnapshot& snapshot : snapshots) free_value_text(&snapshot.value);
    book->raw_text = 0;
    RangeRef area{};
    area.row1 = to_row;
    area.row2 = min_of(to_row + count - 1, MAX_ROWS);
    area.col1 = static_cast<uint16_t>(to_column);
    area.col2 = static_cast<uint16_t>(min_of(to_column + column2 - column1, MAX_COLUMNS - 1));
    area.sheet1 = area.sheet2 = static_cast<uint16_t>(to_sheet);
    add_changed_range(workbook, area);
    recalc_workbook(workbook);
    book->modified = 1;
    return 1;
}
