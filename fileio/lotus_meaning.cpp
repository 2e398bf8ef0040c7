#include "fileio/lotus_meaning.h"

#include <cstring>

#include "fileio/changed_cells.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"

namespace {

// What an operand computes to, as the operators take it.
enum class Operand { NUMBER, TEXT, EMPTY, ERROR, OTHER };

struct Seen {
    Operand kind = Operand::OTHER;
    std::string text;  // of a text
};

// The value of a cell as an operand: an empty position, a format-only cell
// or one without a value is empty (0 here, and an empty text to a peer's
// comparison with a text).
Seen cell_operand(int workbook, const ValueCell& ref) {
    Seen seen;
    const CellRecord* cell = find_cell(workbook, ref.sheet & RANGE_SHEET_MASK, ref.row, ref.column);
    const int form = cell ? cell_value_form(cell) : VALUE_NONE;
    switch (form) {
        case VALUE_NONE: seen.kind = Operand::EMPTY; break;
        case VALUE_NUMBER: seen.kind = Operand::NUMBER; break;
        case VALUE_ERROR: seen.kind = Operand::ERROR; break;
        case VALUE_HEAP_STRING:
        case VALUE_INLINE_STRING:
        case VALUE_REPEAT_TEXT: {
            static char text[CELL_TEXT_BUFFER_SIZE];
            seen.kind = Operand::TEXT;
            seen.text = copy_cell_text(cell, text, sizeof text);
            break;
        }
        default: seen.kind = Operand::OTHER; break;
    }
    return seen;
}

// The operand at the node, computed at the cell as the formula computes it.
Seen evaluate_operand(int workbook, const CellRecord* cell, FormulaNode* nodes, int index) {
    Value value{};
    evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row), cell->column,
                        nodes, index);
    Seen seen;
    switch (value.tag) {
        case VAL_NUMBER: seen.kind = Operand::NUMBER; break;
        case VAL_STRING:
            seen.kind = Operand::TEXT;
            seen.text = value.text ? static_cast<const char*>(value.text) : "";
            break;
        case VAL_CELL: seen = cell_operand(workbook, value.cell); break;
        case VAL_ERROR: seen.kind = Operand::ERROR; break;
        default: seen.kind = Operand::OTHER; break;
    }
    free_value(&value);
    return seen;
}

bool ends_in_blank(const std::string& text) {
    return !text.empty() && is_blank_char(static_cast<unsigned char>(text.back()));
}

// Every byte has a rank of its own: texts of equal ranks are the same bytes.
bool collation_tells_bytes_apart(const Workbook* book) {
    bool seen[256] = {};
    for (int c = 1; c < 256; ++c) {
        if (seen[book->collation[c]]) return false;
        seen[book->collation[c]] = true;
    }
    return true;
}

int operand_message(uint32_t op) {
    switch (op) {
        case OP_BIT_AND: return FN_ERR_OPRND_OF_AMPSD;
        case OP_EQUAL: return FN_ERR_OPRND_OF_EE;
        case OP_NOT_EQUAL: return FN_ERR_OPRND_OF_NE;
        case OP_LESS: return FN_ERR_OPRND_OF_LT;
        case OP_GREATER: return FN_ERR_OPRND_OF_GT;
        case OP_LESS_EQUAL: return FN_ERR_OPRND_OF_LE;
        default: return FN_ERR_OPRND_OF_GE;
    }
}

struct Checker {
    int workbook;
    const CellRecord* cell;
    FormulaNode* nodes;
    int count;
    std::vector<LotusOperatorCheck> checks;

    LotusOperatorCheck refused(int index) {
        char text[1024];
        print_formula_node(workbook, static_cast<int>(cell->sheet), nodes, index, text, text + sizeof text);
        return {LotusOperatorForm::REFUSED, changed_reason(operand_message(nodes[index].payload.op), text)};
    }

    LotusOperatorCheck check(int index) {
        const FormulaNode& node = nodes[index];
        const uint32_t op = node.payload.op;
        const Seen left = evaluate_operand(workbook, cell, nodes, node.left);
        const Seen right = evaluate_operand(workbook, cell, nodes, node.right);
        // An error, or an operand no operator takes (a range), fails on
        // both sides.
        if (left.kind == Operand::ERROR || right.kind == Operand::ERROR || left.kind == Operand::OTHER ||
            right.kind == Operand::OTHER)
            return {};
        const bool left_text = left.kind == Operand::TEXT, right_text = right.kind == Operand::TEXT;
        if (op == OP_BIT_AND) return left_text && right_text ? LotusOperatorCheck{} : refused(index);
        if (!left_text && !right_text) return {};
        const bool equality = op == OP_EQUAL || op == OP_NOT_EQUAL;
        if (left_text && right_text) {
            if (!equality) return refused(index);
            // Lotus's @EXACT compares the bytes, as the program does when
            // it counts trailing blanks, or when neither text ends in one
            // and the collation tells every byte apart.
            const Workbook* book = workbook_by_number(workbook);
            const bool bytes = book && (book->compare_trailing_blanks ||
                                        (!ends_in_blank(left.text) && !ends_in_blank(right.text) &&
                                         collation_tells_bytes_apart(book)));
            if (!bytes) return refused(index);
            return {op == OP_EQUAL ? LotusOperatorForm::EXACT : LotusOperatorForm::NOT_EXACT, ""};
        }
        // A text and a number are unequal on both sides, but ordered the
        // other way; an empty cell is 0 here and an empty text there.
        if (equality && left.kind != Operand::EMPTY && right.kind != Operand::EMPTY) return {};
        return refused(index);
    }

    void walk(int index) {
        if (index < 0 || index >= count) return;
        const FormulaNode& node = nodes[index];
        switch (node.kind) {
            case OPERATOR: {
                walk(node.left);
                walk(node.right);
                const uint32_t op = node.payload.op;
                if (op == OP_BIT_AND || (op >= OP_EQUAL && op <= OP_GREATER_EQUAL)) checks.push_back(check(index));
                break;
            }
            case FUNCTION: walk(node.right); break;
            case ARG:
                walk(node.left);
                walk(node.right);
                break;
            case EXTENSION:
                walk(node.left);
                walk(node.right);
                break;
            default: break;
        }
    }
};

}  // namespace

std::vector<LotusOperatorCheck> lotus_operator_checks(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return {};
    Checker checker{workbook, cell, formula->nodes, formula->node_count, {}};
    checker.walk(formula->root);
    return checker.checks;
}

std::string first_lotus_refusal(const std::vector<LotusOperatorCheck>& checks) {
    for (const LotusOperatorCheck& check : checks)
        if (check.form == LotusOperatorForm::REFUSED) return check.refusal;
    return "";
}
