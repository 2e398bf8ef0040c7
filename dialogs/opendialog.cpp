#include "dialogs/opendialog.h"

// The open dialog is not built yet; nothing is shown.
void open_file_dialog(WorkbookWindow*) {}
