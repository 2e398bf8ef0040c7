#include "window/edit.h"

// There is no sheet view and no cursor cell to edit yet.
void begin_cell_edit(WorkbookWindow*, int, int) {}
