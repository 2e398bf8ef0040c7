// Opening and saving a window's workbook by file format code.
#pragma once

struct WorkbookWindow;

// File format codes of a window.
enum FileFormatCode : int {
    FORMAT_LEGACY = 0,
    FORMAT_WK1 = 1,
    FORMAT_WKS = 2,
    FORMAT_NATIVE_SHEET = 3,
    FORMAT_XLS = 4,
    FORMAT_WK3 = 5,
    FORMAT_NATIVE = 6,
    FORMAT_XLS_WORKBOOK = 7,
};

// The format code of the first file type bit set, or -1 when no bit names a format.
int format_code_for_file(int type_bits);
// 1 when the file at the path has the type of the format code; else 0
// after a report saying why (a directory, not readable, not of the format).
int check_file_type(int workbook, const char* path, int format_code);
// Loads the file into the window by the window's format code: 1 when it was
// read; 0 when it was refused (reported), the window then as it was.
int open_file_in_window(WorkbookWindow* window, const char* path, int sheet);
// The same in the format of the code, which becomes the window's only when
// the file was read.
int open_file_as(WorkbookWindow* window, const char* path, int format_code, int sheet);
// Saves the window's workbook to the path in the window's format code; 1 when saved.
int save_window_workbook(WorkbookWindow* window, const char* path, int sheet);
// The same in the format of the code; the window takes the code, the file
// name and the title only when the file was written. The message line then
// says what the file holds otherwise than the workbook or lacks, the
// unsaved changes of graph editors among it; the window's pending file
// action is carried out only when the file holds the whole workbook (which
// also clears its modified mark) and no graph editor holds unsaved changes.
int save_workbook_as(WorkbookWindow* window, const char* path, int format_code, int sheet);
