// Inspection of compiled formulas (what their nodes refer to, a debug
// listing) and the small text operations the parser and other parts use.
#pragma once

struct FormulaNode;

// 1 when any node is a CELL, RANGE, COMPACT_RANGE, NAMED_CELL or
// NAMED_RANGE operand, else 0.
int formula_has_references(const FormulaNode* nodes, int count);
// 1 when any node is a FUNCTION (a built-in call), else 0.
int formula_has_builtin_calls(const FormulaNode* nodes, int count);

// The name of a node kind ("OPERATOR" .. "EXTENSION"), "?" for none.
const char* formula_node_kind_name(int kind);

// Debug listing on standard output, one line per node, a blank line at the
// end. Nothing in the program calls them; they help when reading formulas.
void dump_formula(const FormulaNode* nodes, int count);
void dump_formula_node(const FormulaNode* node, int index);

// Converts the letters marked lower-case in the current character set to
// their upper-case forms, in place; lowercase_text does the reverse. Both
// return the text.
char* uppercase_text(char* text);
char* lowercase_text(char* text);
// Removes trailing blank characters in place, but never the first character.
char* strip_trailing_blanks(char* text);
