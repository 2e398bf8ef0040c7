// The evaluator of compiled formulas.
#pragma once

// Installs the handler of SIGFPE; called once at start-up.
void install_float_exception_trap();
