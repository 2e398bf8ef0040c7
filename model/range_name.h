// Named ranges of a workbook.
#pragma once
#include "model/range_util.h"

struct NamedRange;

void free_range_names(int workbook);
// The entry with exactly this name (byte comparison), its range copied to
// out when out is not null; null when there is none.
NamedRange* find_range_name(int workbook, const char* name, RangeRef* out);
