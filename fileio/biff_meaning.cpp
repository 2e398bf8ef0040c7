#include "fileio/biff_meaning.h"

#include <algorithm>
#include <cstring>

#include "fileio/changed_cells.h"
#include "fileio/formula_operands.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/qlg_error.h"

namespace {

// An operand as a comparison takes it, and whether it is a text as
// computed, not a cell's.
struct Operand : FormulaOperand {
    bool string_value = false;
};

// The operand at the node, computed at the cell as the formula computes it.
Operand evaluate_operand(int workbook, const CellRecord* cell, FormulaNode* nodes, int index) {
    Value value{};
    evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row), cell->column,
                        nodes, index);
    const bool string_value = value.tag == VAL_STRING;
    return {operand_of_value(workbook, &value), string_value};
}

constexpr int UNKNOWN = 2;

int sign_of(double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters whose order both peers give as their bytes' order, case aside:
// the blank, digits and letters (punctuation and letters beyond ASCII sort
// by the peer's collation).
bool sorts_by_byte(char c) { return c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// The order of two texts in an Excel file (-1, 0, 1), or UNKNOWN.
int excel_text_order(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && lowered(a[i]) == lowered(b[i])) ++i;
    if (i == a.size() || i == b.size()) return sign_of(static_cast<double>(a.size()) - static_cast<double>(b.size()));
    const char x = lowered(a[i]), y = lowered(b[i]);
    if (!sorts_by_byte(x) || !sorts_by_byte(y)) return UNKNOWN;
    return x < y ? -1 : 1;
}

// Whether two texts are equal in an Excel file (1, 0), or UNKNOWN: equal
// without their ASCII case; letters beyond ASCII may be one letter in two
// cases.
int excel_text_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        for (char c : a + b)
            if (static_cast<unsigned char>(c) >= 128) return UNKNOWN;
        return 0;
    }
    int equal = 1;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowered(a[i]) == lowered(b[i])) continue;
        if (static_cast<unsigned char>(a[i]) >= 128 || static_cast<unsigned char>(b[i]) >= 128) return UNKNOWN;
        equal = 0;
    }
    return equal;
}

// The operand as an Excel comparison takes it beside the other: an empty
// cell is 0 beside a number and the empty text beside a text.
Operand as_excel_compares(const Operand& x, const Operand& other) {
    if (x.kind != OperandKind::EMPTY) return x;
    Operand out;
    out.kind = other.kind == OperandKind::TEXT ? OperandKind::TEXT : OperandKind::NUMBER;
    return out;
}

// Excel's order of two operands (-1, 0, 1), or UNKNOWN; for "=" and "<>"
// of texts equal only means equal without case.
int excel_order(const Operand& left, const Operand& right, bool equality) {
    const Operand a = as_excel_compares(left, right), b = as_excel_compares(right, left);
    if (a.kind == OperandKind::NUMBER && b.kind == OperandKind::NUMBER) return sign_of(a.number - b.number);
    // A text above every number.
    if (a.kind == OperandKind::NUMBER) return -1;
    if (b.kind == OperandKind::NUMBER) return 1;
    if (!equality) return excel_text_order(a.text, b.text);
    const int equal = excel_text_equal(a.text, b.text);
    return equal == UNKNOWN ? UNKNOWN : equal ? 0 : 1;
}

// EXACT of the two in an Excel file (1, 0), or UNKNOWN: both as texts,
// an empty cell the empty text, a number its digits.
int excel_exact(const Operand& a, const Operand& b) {
    if (a.kind == OperandKind::NUMBER && b.kind == OperandKind::NUMBER) return UNKNOWN;
    if (a.kind == OperandKind::NUMBER || b.kind == OperandKind::NUMBER) {
        // A number's text is not empty and has digits, a point, a sign and
        // an exponent only.
        const std::string& t = a.kind == OperandKind::NUMBER ? b.text : a.text;
        if (t.empty() || t.find_first_not_of("0123456789.+-eE") != std::string::npos) return 0;
        return UNKNOWN;
    }
    return a.text == b.text ? 1 : 0;
}

// The program's comparison of the two when the workbook compares trailing
// blanks (as a workbook read from an Excel file does): an empty cell is the
// empty text when an operand is a text as computed, else 0; a text is below
// a number; two texts compare by their bytes.
int order_counting_blanks(const Operand& left, const Operand& right) {
    const bool string_side = left.string_value || right.string_value;
    auto text_of = [&](const Operand& x) {
        return x.kind == OperandKind::TEXT || (x.kind == OperandKind::EMPTY && string_side);
    };
    const bool a_text = text_of(left), b_text = text_of(right);
    if (a_text != b_text) return a_text ? -1 : 1;
    if (!a_text)
        return sign_of((left.kind == OperandKind::NUMBER ? left.number : 0) -
                       (right.kind == OperandKind::NUMBER ? right.number : 0));
    const std::string& a = left.text;
    const std::string& b = right.text;
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c) return c < 0 ? -1 : 1;
    return sign_of(static_cast<double>(a.size()) - static_cast<double>(b.size()));
}

FormulaTextOperator text_operator(uint32_t op) {
    switch (op) {
        case OP_EQUAL: return FormulaTextOperator::Equal;
        case OP_NOT_EQUAL: return FormulaTextOperator::NotEqual;
        case OP_LESS: return FormulaTextOperator::Less;
        case OP_GREATER: return FormulaTextOperator::Greater;
        case OP_LESS_EQUAL: return FormulaTextOperator::LessEqual;
        default: return FormulaTextOperator::GreaterEqual;
    }
}

// The check of a comparison of the cell's formula.
struct Checker {
    int workbook;
    const CellRecord* cell;
    FormulaNode* nodes;

    BiffComparisonCheck check(int index) {
        const FormulaNode& node = nodes[index];
        BiffComparisonCheck out;
        out.op = text_operator(node.payload.op);
        const Operand left = evaluate_operand(workbook, cell, nodes, node.left);
        const Operand right = evaluate_operand(workbook, cell, nodes, node.right);
        // An error, or an operand no comparison takes (a range), fails on
        // both sides.
        if (left.kind == OperandKind::ERROR || right.kind == OperandKind::ERROR || left.kind == OperandKind::OTHER ||
            right.kind == OperandKind::OTHER)
            return out;
        // The program's value, and the value once read back (the reader
        // compares with trailing blanks): a comparison that changes is
        // refused.
        int ours = 0;
        if (!program_value(index, &ours)) return out;
        const Workbook* book = workbook_by_number(workbook);
        if (book && !book->compare_trailing_blanks &&
            compare_result(node.payload.op, order_counting_blanks(left, right)) != ours)
            return refused(index);

        const bool equality = out.op == FormulaTextOperator::Equal || out.op == FormulaTextOperator::NotEqual;
        const bool left_text = left.kind == OperandKind::TEXT, right_text = right.kind == OperandKind::TEXT;
        if (equality && left_text && right_text) {
            // EXACT counts the case, as the program does: the form a text
            // comparison is written in and read back as.
            const int exact = excel_exact(left, right);
            if (exact != UNKNOWN && (out.op == FormulaTextOperator::Equal ? exact : !exact) == ours) {
                out.form = out.op == FormulaTextOperator::Equal ? BiffComparisonForm::EXACT
                                                                : BiffComparisonForm::NOT_EXACT;
                return out;
            }
        }
        const int order = excel_order(left, right, equality);
        if (order != UNKNOWN && compare_result(node.payload.op, order) == ours) return out;
        // A text and a number: the file orders the kinds (a text below a
        // number, as here: ISTEXT 1 against 0, turned over).
        if (!equality && left_text != right_text &&
            compare_result(node.payload.op, (right_text ? 1 : 0) - (left_text ? 1 : 0)) == ours) {
            out.form = BiffComparisonForm::KINDS;
            return out;
        }
        return refused(index);
    }

    // The comparison's value here, 1 or 0; false for an error.
    bool program_value(int index, int* value_out) {
        Value value{};
        evaluate_formula(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row), cell->column,
                         nodes, index);
        const bool known = value.tag == VAL_NUMBER;
        *value_out = known && value.number != 0 ? 1 : 0;
        free_value(&value);
        return known;
    }

    BiffComparisonCheck refused(int index) {
        const uint32_t op = nodes[index].payload.op;
        BiffComparisonCheck out;
        out.op = text_operator(op);
        out.form = BiffComparisonForm::REFUSED;
        out.refusal = changed_reason(comparison_message(op), formula_node_text(workbook, cell, nodes, index));
        return out;
    }
};

}  // namespace

std::vector<BiffComparisonCheck> biff_comparison_checks(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return {};
    Checker checker{workbook, cell, formula->nodes};
    std::vector<BiffComparisonCheck> checks;
    walk_formula_tree(formula->nodes, formula->node_count, formula->root, [](int) {}, [&](int index) {
        const FormulaNode& node = formula->nodes[index];
        if (node.kind == OPERATOR && node.payload.op >= OP_EQUAL && node.payload.op <= OP_GREATER_EQUAL)
            checks.push_back(checker.check(index));
    });
    return checks;
}

bool biff_number_in_excel(const CellRecord* cell) {
    if (!cell || cell_value_form(cell) != VALUE_NUMBER) return false;
    const int kind = cell_kind(cell);
    if (kind != CELL_FORMULA && kind != CELL_CONSTANT_FORMULA) return true;
    const CompiledFormula* formula = cell_formula(cell);
    if (!formula || !formula->nodes || formula->root < 0 || formula->root >= formula->node_count) return false;
    const FormulaNode& top = formula->nodes[formula->root];
    switch (top.kind) {
        case NUMBER: return true;
        case OPERATOR:
            switch (top.payload.op) {
                case OP_ADD: case OP_SUBTRACT: case OP_PLUS: case OP_NEGATE: case OP_MULTIPLY: case OP_DIVIDE:
                case OP_POWER: case OP_PERCENT:
                    return true;
                default: return false;
            }
        case FUNCTION: {
            const BuiltinFunction* function = top.payload.function;
            if (!function || function->result_class != RESULT_NUMBER || !function->name) return false;
            for (const char* name : {"EXACT", "ISNUMBER", "ISSTRING", "ISERROR", "TRUE", "FALSE", "FILEEXISTS"})
                if (std::strcmp(function->name, name) == 0) return false;
            return true;
        }
        default: return false;
    }
}
