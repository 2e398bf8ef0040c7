#include "dialogs/savedialog.h"

#include "dialogs/filemenu.h"
#include "dialogs/menus.h"
#include "window/fileopen.h"
#include "window/mainform.h"

// There is no save dialog yet to ask for a file name: reported, titled with
// the File menu's Save As entry; the workbook stays as it is.
void open_save_dialog(WorkbookWindow* window) {
    report_not_available(window, window && window->file_menu ? window->file_menu->saveAsB : nullptr);
}

void save_with_sheet_check(WorkbookWindow* window, const char* path) {
    save_window_workbook(window, path, 0);
}
