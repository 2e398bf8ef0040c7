#include "window/edit.h"

// There is no sheet view and no cursor cell to edit yet, so no entry is ever
// under way to start, cancel, accept or end.
void begin_cell_edit(WorkbookWindow*, int, int) {}
void cancel_cell_entry(WorkbookWindow*) {}
void accept_cell_entry(WorkbookWindow*) {}
void edit_field_key(WorkbookWindow*, XKeyEvent*) {}
