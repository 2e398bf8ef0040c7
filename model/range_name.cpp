#include "model/range_name.h"

// Names are defined by the named-range code; none exist yet.
void free_range_names(int) {}

NamedRange* find_range_name(int, const char*, RangeRef*) { return nullptr; }
