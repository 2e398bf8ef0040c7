// The formula printer: turns a compiled formula back into formula text, for
// the edit line, the cell's edit text and the file writers that store
// formulas as text. What it writes compiles back to the same nodes in the
// workbook's current syntax; in Lotus mode it writes the Lotus spellings of
// the operators and leaves out what Lotus syntax cannot express.
//
// Output buffers are bounded: every writer takes the buffer's size, never
// writes past it and always terminates the text (when the size is not 0).
#pragma once
#include <cstddef>
#include <string>

struct CompiledFormula;
struct FormulaNode;
struct FormulaCellOperand;

// Writes the whole formula ("=", the expression, ";" and the constraint,
// and outside Lotus mode the reference list and the comment) into out.
// Returns the length of the whole text; a result of out_size or more means
// the text was cut to fit.
size_t print_formula(int workbook, int current_sheet, const CompiledFormula* formula, char* out, size_t out_size);
// The whole text print_formula writes, however long.
std::string print_formula_text(int workbook, int current_sheet, const CompiledFormula* formula);
// Writes one node and, recursively, its operands at out, within end (one
// past the last byte the text may use). Returns the position after the text
// written, where the terminator is; the text is cut at end - 1.
char* print_formula_node(int workbook, int current_sheet, const FormulaNode* nodes, int index, char* out,
                         char* end);
// A built-in's name as displayed: "@" first when the setting displayAtSign
// is on, in lower case when displayLowerCase is on, and "()" after it when
// with_parentheses is set and displayAtSign is off. Returns out.
char* spell_builtin_name(char* out, size_t out_size, const char* name, int with_parentheses);
// The text of a cell operand seen from the current sheet: the sheet part
// (with "$" when the sheet is absolute) when the sheet is another or
// absolute, then "$" marks, column letters and row. 1 with the text in out;
// 0 (out empty) for a reference outside the limits or a sheet part that
// cannot be written. The same as cell_reference_text (model/cell_value.h).
int print_cell_operand(int workbook, int current_sheet, const FormulaCellOperand* cell, char* out, size_t out_size);
// Reads the display settings displayLowerCase and displayAtSign again (they
// are otherwise taken on the first print and kept).
void reload_formula_display_settings();
