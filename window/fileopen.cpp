#include "window/fileopen.h"

#include "fileio/file_probe.h"
#include "model/qlg_error.h"
#include "window/mainform.h"

int format_code_for_file(int bits) {
    static const struct {
        int bit;
        int code;
    } order[] = {
        {FILE_NATIVE, FORMAT_NATIVE}, {FILE_NATIVE_SHEET, FORMAT_NATIVE_SHEET}, {FILE_LEGACY, FORMAT_LEGACY},
        {FILE_WKS, FORMAT_WKS},       {FILE_WK1, FORMAT_WK1},                   {FILE_XLS, FORMAT_XLS},
        {FILE_WK3, FORMAT_WK3},
    };
    for (const auto& entry : order)
        if (bits & entry.bit) return entry.code;
    return -1;
}

// No file reader exists yet: every file is refused, and the window keeps its
// empty workbook.
int open_file_in_window(WorkbookWindow* window, const char* path, int) {
    int workbook = window ? window->workbook : 0;
    report_error(workbook, 50, REPORT_STDERR | REPORT_MESSAGE_LINE, "", BAD_FILE_READ, path);
    return 0;
}

// No file writer exists yet: nothing is saved, and the pending file action is
// not carried out.
int save_window_workbook(WorkbookWindow* window, const char* path, int) {
    int workbook = window ? window->workbook : 0;
    report_error(workbook, 50, REPORT_STDERR | REPORT_DIALOG, "", BAD_FILE_WRITE, path);
    return 0;
}
