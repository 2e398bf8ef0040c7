#include "formula/builtin_registry.h"

void register_stat_builtins() {}
