// Formula parser and compiled formulas.
#pragma once

struct CompiledFormula;

void free_compiled_formula(CompiledFormula* formula);
CompiledFormula* copy_compiled_formula(const CompiledFormula* formula);
