// Named ranges of a workbook.
#pragma once

void free_range_names(int workbook);
