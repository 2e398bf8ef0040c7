#include "model/copy.h"

#include <cstring>
#include <utility>

#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/range_name.h"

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
