#include "dialogs/savedialog.h"

#include "model/qlg_error.h"
#include "window/fileopen.h"
#include "window/mainform.h"

// There is no save dialog yet to ask for a file name: the workbook cannot be
// saved, which is reported.
void open_save_dialog(WorkbookWindow* window) {
    report_error(window->workbook, 50, REPORT_STDERR | REPORT_DIALOG, "", BAD_FILE_WRITE,
                 message_text(UNTITLED_MSG));
}

void save_with_sheet_check(WorkbookWindow* window, const char* path) {
    save_window_workbook(window, path, 0);
}
