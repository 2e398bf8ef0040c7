/*
 * Reduces cells, computed values, formula nodes and formula texts to one FormulaOperand, and
 * offers small helpers over compiled formula trees and formula strings. Evaluation leads into
 * operand_of_value, which turns a reference into its cell's value through cell_operand and then
 * frees the computed value. The operand owns its text, so it outlives both the value and the cell
 * it came from.
 */
#include "fileio/formula_operands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/expr_eval.h"
#include "formula/expr_print.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_value.h"

OperandKind operand_kind_of_form(int form) {
    switch (form) {
        case VALUE_NONE: return OperandKind::EMPTY;
        case VALUE_NUMBER: return OperandKind::NUMBER;
        case VALUE_ERROR: return OperandKind::ERROR;
        case VALUE_HEAP_STRING:
        case VALUE_INLINE_STRING:
        case VALUE_REPEAT_TEXT: return OperandKind::TEXT;
        default: return OperandKind::OTHER;
    }
}

FormulaOperand cell_operand(const CellRecord* cell) {
    FormulaOperand seen;
    seen.kind = operand_kind_of_form(cell ? cell_value_form(cell) : VALUE_NONE);
    // A null cell was given the form VALUE_NONE and so the kind EMPTY, which is why the cell can
    // be read here without another null test.
    if (seen.kind == OperandKind::NUMBER) seen.number = cell->value.number;
    if (seen.kind == OperandKind::TEXT) {
        // All calls share this buffer, so its content lasts only until the next one; assigning to
        // seen.text takes a copy. Two threads must not run this at once.
        static char text[CELL_TEXT_BUFFER_SIZE];
        seen.text = copy_cell_text(cell, text, sizeof text);
    }
    return seen;
}

FormulaOperand operand_of_value(int workbook, Value* value) {
    FormulaOperand seen;
    switch (value->tag) {
        case VAL_NUMBER:
            seen.kind = OperandKind::NUMBER;
            seen.number = value->number;
            break;
        case VAL_STRING:
            seen.kind = OperandKind::TEXT;
            seen.text = value->text ? static_cast<const char*>(value->text) : "";
            break;
        case VAL_CELL:
            // The sheet field can carry bits beside the sheet number, so it is masked before the
            // lookup.
            seen = cell_operand(find_cell(workbook, value->cell.sheet & RANGE_SHEET_MASK, value->cell.row,
                                          value->cell.column));
            break;
        case VAL_ERROR: seen.kind = OperandKind::ERROR; break;
        default: seen.kind = OperandKind::OTHER; break;
    }
    // Must come last: the text and the reference above are read out of the value.
    free_value(value);
    return seen;
}

FormulaOperand operand_at_node(int workbook, const CellRecord* cell, FormulaNode* nodes, int index) {
    Value value{};
    evaluate_expression(&value, workbook, static_cast<int>(cell->sheet), static_cast<int>(cell->row), cell->column,
                        nodes, index);
    return operand_of_value(workbook, &value);
}

FormulaOperand operand_of_text(int workbook, int sheet, int row, int column, const std::string& text) {
    Value value{};
    if (!evaluate_formula_text(workbook, text.c_str(), sheet, row, column, &value)) {
        free_value(&value);
        return {};
    }
    return operand_of_value(workbook, &value);
}

const char* called_function_name(const FormulaNode& node) {
    return node.kind == FUNCTION && node.payload.function && node.payload.function->name
               ? node.payload.function->name
               : "";
}

std::vector<int> call_argument_nodes(const FormulaNode* nodes, int count, int call) {
    std::vector<int> out;
    // Arguments are ARG nodes chained through right, each with its expression in left. The guard
    // ends the walk after count steps, even if the links form a loop.
    for (int arg = nodes[call].right, guard = 0; arg >= 0 && arg < count && guard < count;
         arg = nodes[arg].right, ++guard) {
        if (nodes[arg].kind != ARG) break;
        out.push_back(nodes[arg].left);
    }
    return out;
}

std::string formula_node_text(int workbook, const CellRecord* cell, const FormulaNode* nodes, int index) {
    char text[1024];
    print_formula_node(workbook, static_cast<int>(cell->sheet), nodes, index, text, text + sizeof text);
    return text;
}

size_t string_constant_end(const std::string& text, size_t at) {
    for (size_t i = at + 1; i < text.size(); ++i) {
        // Skips the escaped character, so in "a\"b" the middle quote does not end the constant.
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i;
    }
    return text.size();
}

bool spells_number(const std::string& text, double* value) {
    // Tested before strtod, which by itself would also accept inf, nan and 0x10.
    if (text.find_first_not_of("0123456789.eE+- ") != std::string::npos) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    if (end == start) return false;
    while (*end == ' ') ++end;
    // Stored before the last test: "1 2" puts 1 in value and still returns false, so read value
    // only after true.
    if (value) *value = number;
    return *end == 0;
}

bool prints_without_exponent(double number, std::string* digits) {
    char text[64];
    // 15 digits print 123456789012345 in full, but 1e15 as 1e+15 and 0.00001 as 1e-05.
    std::snprintf(text, sizeof text, "%.15g", number);
    if (digits) *digits = text;
    // The letters i and n catch inf and nan.
    return std::strpbrk(text, "eEin") == nullptr;
}
