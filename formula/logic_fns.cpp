#include "formula/builtin_registry.h"

void register_logic_builtins() {}
