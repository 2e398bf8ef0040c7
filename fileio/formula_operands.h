// What the modules that judge the meaning of formulas for the peers' files
// share (biff_meaning, call_meaning, lotus_meaning, lotus_aggregates,
// xls_meaning): the value an operand computes to as the operators take it,
// read from a cell, from a computed value, at a node of a cell's formula or
// from a formula text; the walk over a compiled formula's tree, a call's
// name and arguments, the text of a node for a refusal's reason; the end of
// a string constant in a formula text, a text that spells a number, the
// digits a join writes for a number.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "formula/expr_parser.h"

struct CellRecord;
struct Value;

// What an operand computes to, as the operators take it.
enum class OperandKind { NUMBER, TEXT, EMPTY, ERROR, OTHER };

struct FormulaOperand {
    OperandKind kind = OperandKind::OTHER;
    std::string text;   // of a text
    double number = 0;  // of a number
};

// The kind of a value form (model/cell.h): no value is EMPTY, a text of any
// of its forms TEXT; "not available", a chart or a picture OTHER.
OperandKind operand_kind_of_form(int form);

// A cell's value as an operand: no cell (null), a format-only cell or one
// without a value is EMPTY (0 here, the empty text to a peer's comparison
// with a text).
FormulaOperand cell_operand(const CellRecord* cell);

// A computed value as an operand, the value freed: a reference is its
// cell's value, a range OTHER.
FormulaOperand operand_of_value(int workbook, Value* value);

// The operand at the node of the cell's formula, computed at the cell as the
// formula computes it.
FormulaOperand operand_at_node(int workbook, const CellRecord* cell, FormulaNode* nodes, int index);

// The value a formula text (the program's syntax, its "=" first) computes to
// at the cell (1-based row), as an operand; OTHER when it does not compile.
FormulaOperand operand_of_text(int workbook, int sheet, int row, int column, const std::string& text);

// ---- the tree of a compiled formula ----

// Walks the expression tree below the node: an operator's operands (the
// left one first), a call's arguments in turn, a conditional's branches.
// before(index) is called on reaching each operator and call, after(index)
// once its operands or arguments are walked: a reader of the formula's text
// meets the calls in the order of before and finishes the operations in the
// order of after.
template <typename Before, typename After>
void walk_formula_tree(const FormulaNode* nodes, int count, int index, Before&& before, After&& after,
                       int depth = 0) {
    if (index < 0 || index >= count || depth > MAX_FORMULA_NODES) return;
    const FormulaNode& node = nodes[index];
    switch (node.kind) {
        case OPERATOR:
        case FUNCTION:
            before(index);
            if (node.kind == OPERATOR) walk_formula_tree(nodes, count, node.left, before, after, depth + 1);
            walk_formula_tree(nodes, count, node.right, before, after, depth + 1);
            after(index);
            break;
        case ARG:
        case EXTENSION:
            walk_formula_tree(nodes, count, node.left, before, after, depth + 1);
            walk_formula_tree(nodes, count, node.right, before, after, depth + 1);
            break;
        default: break;
    }
}

// The built-in's name of a call node; "" for any other node.
const char* called_function_name(const FormulaNode& node);

// The argument expressions of a call node, in turn.
std::vector<int> call_argument_nodes(const FormulaNode* nodes, int count, int call);

// The text of the node of the cell's formula, as a refusal's reason names
// an operation or a call: printed for the cell's sheet, cut to 1023 bytes.
std::string formula_node_text(int workbook, const CellRecord* cell, const FormulaNode* nodes, int index);

// ---- formula texts ----

// The end of the string constant that opens (with a quote) at the index of
// a formula text: its closing quote, the first quote no backslash escapes,
// as the scanner reads a string; the text's size when none closes it.
size_t string_constant_end(const std::string& text, size_t at);

// ---- numbers in texts ----

// A text that spells a number whole, blanks around it allowed: digits, a
// point, an exponent and signs only (no hexadecimal, no infinity), what
// every peer reads as that number. The number in value, when given: one
// too large to be finite spells infinity.
bool spells_number(const std::string& text, double* value = nullptr);

// Whether the number's digits as the files' joins write them (and the
// program's STRCAT: "%.15g", in digits when given) have no exponent (which
// the files write in upper case, "%.15g" in lower) and are finite.
bool prints_without_exponent(double number, std::string* digits = nullptr);
