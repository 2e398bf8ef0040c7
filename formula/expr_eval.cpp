#include "formula/expr_eval.h"

#include <csignal>

namespace {

// No formula evaluation can be in progress yet, so there is nothing to unwind
// to: the handler puts the default action back and raises the signal again,
// which ends the program as if no handler had been installed. Returning from
// a trapped arithmetic fault instead would run the faulting instruction again
// for ever.
void float_exception_handler(int signal_number) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

}  // namespace

void install_float_exception_trap() {
    struct sigaction action = {};
    action.sa_handler = float_exception_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}
