#include "dialogs/nrdialog.h"

// The dialog's widgets come with the named range commands; until then the
// window's slot for it stays null.
void create_named_range_dialog(WorkbookWindow*) {}
