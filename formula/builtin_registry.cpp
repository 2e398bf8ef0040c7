/*
 * Fills in the entries of the builtin_functions table, finding rows by name, in a single pass over
 * the modules' register functions.
 */
#include "formula/builtin_registry.h"

#include <cstring>

// The name must match exactly, case included; only the first matching row changes.
int set_builtin_entry(const char* name, BuiltinEntry entry) {
    for (BuiltinFunction& row : builtin_functions) {
        if (strcmp(row.name, name) == 0) {
            row.entry = entry;
            return 1;
        }
    }
    return 0;
}

void install_builtin_entries() {
    static bool installed = false;
    if (installed) return;
    // Set before the calls, so a register function that came back here would return at once.
    installed = true;
    register_logic_builtins();
    register_math_builtins();
    register_stat_builtins();
    register_conditional_builtins();
    register_string_builtins();
    register_misc_builtins();
    register_date_match_builtins();
    register_finance_builtins();
    register_erf_builtins();
    register_order_builtins();
    register_matrix_builtins();
}
