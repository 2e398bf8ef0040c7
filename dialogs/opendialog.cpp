#include "dialogs/opendialog.h"

#include "dialogs/filemenu.h"
#include "dialogs/menus.h"
#include "window/fileopen.h"
#include "window/mainform.h"

// The open dialog is not part of the program yet: reported, titled with the
// File menu's Open entry.
void open_file_dialog(WorkbookWindow* window) {
    report_not_available(window, window && window->file_menu ? window->file_menu->openB : nullptr);
}

void open_sheet_select_dialog(WorkbookWindow* window, const char* path) {
    if (!window) return;
    window->file_format = FORMAT_XLS;
    open_file_in_window(window, path, 0);
}
