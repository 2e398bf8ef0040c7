#include "window/edit.h"

// Cell entry comes with keyboard input: until then no key starts an entry,
// so none is ever under way to cancel, accept or end.
void begin_cell_edit(WorkbookWindow*, int, int) {}
void cancel_cell_entry(WorkbookWindow*) {}
void accept_cell_entry(WorkbookWindow*) {}
void edit_field_key(WorkbookWindow*, XKeyEvent*) {}
