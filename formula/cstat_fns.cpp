#include "formula/builtin_registry.h"

void register_conditional_builtins() {}
