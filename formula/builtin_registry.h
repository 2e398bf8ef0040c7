// Installs the entry points of the built-in functions into the function
// table. Each function module has one register function that installs the
// entries of the functions it implements; rows whose module has not been
// built keep the "function not installed" placeholder.
#pragma once

#include "formula/functions.h"

// Installs every module's entries once; later calls do nothing.
void install_builtin_entries();
// Sets the entry of the named row; 0 when no row has that name.
int set_builtin_entry(const char* name, BuiltinEntry entry);

void register_logic_builtins();        // formula/logic_fns.cpp
void register_math_builtins();         // formula/math_fns.cpp
void register_stat_builtins();         // formula/stat_fns.cpp
void register_conditional_builtins();  // formula/cstat_fns.cpp
void register_string_builtins();       // formula/string_fns.cpp
void register_misc_builtins();         // formula/misc_fns.cpp
void register_date_match_builtins();   // formula/misc_fns2.cpp
void register_finance_builtins();      // formula/finance_fns.cpp
void register_erf_builtins();          // formula/erf.cpp
void register_order_builtins();        // formula/stat_fns2.cpp
void register_matrix_builtins();       // formula/matrix_fns.cpp
