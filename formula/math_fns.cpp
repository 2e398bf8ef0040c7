#include "formula/builtin_registry.h"

void register_math_builtins() {}
