#include "model/range_watch.h"

// Nothing watches a workbook yet.
int notify_workbook_watchers(int, int) { return 1; }
