#include "dialogs/opendialog.h"

#include "window/fileopen.h"
#include "window/mainform.h"

// The open dialog is not built yet; nothing is shown.
void open_file_dialog(WorkbookWindow*) {}

void open_sheet_select_dialog(WorkbookWindow* window, const char* path) {
    if (!window) return;
    window->file_format = FORMAT_XLS;
    open_file_in_window(window, path, 0);
}
