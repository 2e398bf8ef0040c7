#include "window/edit.h"

// Cell entry is not built yet: a typed character starts no entry, so none
// is ever under way to cancel, accept or end.
void begin_cell_edit(WorkbookWindow*, int, int) {}
void begin_cell_entry_with_text(WorkbookWindow*, const char*, int, int) {}
void cancel_cell_entry(WorkbookWindow*) {}
void accept_cell_entry(WorkbookWindow*) {}
void edit_field_key(WorkbookWindow*, XKeyEvent*) {}
