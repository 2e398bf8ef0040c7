// What the modules that judge the meaning of formulas for the peers' files
// share (biff_meaning, call_meaning, lotus_meaning, lotus_aggregates,
// xls_meaning): the value an operand computes to as the operators take it,
// read from a cell, from a computed value, at a node of a cell's formula or
// from a formula text.
#pragma once
#include <string>

struct CellRecord;
struct FormulaNode;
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
