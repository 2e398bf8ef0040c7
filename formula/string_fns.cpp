#include "formula/builtin_registry.h"

void register_string_builtins() {}
