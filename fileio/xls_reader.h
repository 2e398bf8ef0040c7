// Reader of Excel workbooks of BIFF3, BIFF4 and BIFF5, plain or in the
// "Book" stream of a compound document: cells with values, formulas and
// attributes, column widths and hidden columns, row heights and hidden
// rows, notes, defined names, sheet names, the grid and the view of the
// first sheet. All worksheets are read into sheets 1, 2, ..., or one of
// them into sheet 1.
#pragma once
#include <vector>

struct CompoundFile;

// What the file says about the windows, kept for a workbook read apart
// from its window until it has one (apply_xls_view_state).
struct XlsViewState {
    struct SheetPanes {
        int sheet;
        int top_row, left_column;
        int title_rows_first, title_rows_last, title_columns_first, title_columns_last;
    };
    std::vector<SheetPanes> panes;
    // The view of the first sheet.
    int known = 0;
    int first_row = 1, first_column = 0, last_row = 1, last_column = 0;
    int title_rows_first = 0, title_rows_last = 0, title_columns_first = -1, title_columns_last = -1;
    int cursor_row = 0, cursor_column = 0;
};

// How a load ended.
enum XlsLoadStatus : int {
    XLS_LOADED = 0,          // read whole
    XLS_NOT_OPENED = 1,      // no Excel stream (nothing reported: report_not_xls tells why)
    XLS_FAILED = 2,          // an error was reported while reading
    XLS_SHEETS_EXCEEDED = 3, // more worksheets than sheets: those that fit were read (reported)
};

// Imports the file into the workbook (sheet 0: every worksheet; n: the
// n-th worksheet into sheet 1). 1 when read without error, 0 when an error
// was reported or the file is not an Excel file, -1 when closing it failed.
int Xlsread(int workbook, const char* path, int sheet);
// The same for a workbook without a window yet: the view is left in the
// state and the status tells how the load ended. Reports go to the window
// of report_workbook (its metrics also size the columns) when not 0.
int load_xls_file(int workbook, const char* path, int sheet, XlsViewState* state, int report_workbook,
                  XlsLoadStatus* status);
// Gives the workbook's window the panes and the view of the state.
void apply_xls_view_state(int workbook, const XlsViewState* state);

// Calls the callback with the name of every worksheet of the file, in file
// order; nothing when the file does not open.
void list_xls_sheet_names(const char* path, void (*callback)(void* data, const char* name), void* data);
// Opens the stream ("Book" is looked for, then "Workbook") and accepts it
// when its first record begins a BIFF3, BIFF4 or BIFF5 file; the handle is
// then at position 0. Null otherwise, with detected_biff_version set (2 for
// BIFF2, 97 for a later or unknown version, 0 when no record could be read).
CompoundFile* open_xls_stream(const char* path, const char* stream_name);
