#include "formula/expr_parser.h"

// Formulas are compiled by the parser; until it exists no cell holds one.
void free_compiled_formula(CompiledFormula*) {}
CompiledFormula* copy_compiled_formula(const CompiledFormula*) { return nullptr; }
