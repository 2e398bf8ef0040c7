// Lotus WKS and WK1 files read into sheet 1 of a workbook and one sheet of a
// workbook written as such a file, through the worksheet record library
// (fileio/worksheet.h) and its formula translators (fileio/lotus_formula.h).
#pragma once

// What the window record of the file says of the view: applied once the
// workbook has its window.
struct Wk1ViewState {
    int seen;  // 1 once a window record was read
    int first_row, first_column, last_row, last_column;  // rows 1-based
    int title_rows_first, title_rows_last;               // 0, 0 for none
    int title_columns_first, title_columns_last;         // -1, -1 for none
    int cursor_row, cursor_column;
};

// The format code and places of a Lotus format byte (bit 7, protection, is
// not read); places the byte does not give are default_places.
void lotus_format_to_code(int byte, int* code, int* places, int default_places);
// The Lotus format byte (without protection) of a format code and places.
int code_to_lotus_format(int code, int places);

// Reads the file into sheet 1 of the workbook without touching a window:
// the view of the file is left in the state for apply_wk1_view_state.
// Reports go to the window of report_workbook when it is not 0, else to the
// workbook's. Returns 1 when the file was read up to its EOF record (cells
// that could not be stored were left out and reported; *clean, when given,
// says whether nothing was reported); 0 when it was refused (not a
// worksheet, a record cut or longer than 2071 bytes, a record too short for
// its fields, no EOF), after a report; what was read before stays.
int load_wk1_file(int workbook, const char* path, Wk1ViewState* view, int report_workbook, int* clean);
// Opens or updates the workbook's first view with the file's view.
void apply_wk1_view_state(int workbook, const Wk1ViewState* view);
// load_wk1_file and apply_wk1_view_state: 1 when no library error was reported.
int read_wk1_file(int workbook, const char* path);

// Writes one sheet of the workbook (0 means 1): its cells, widths and the
// names of ranges on it, with the view of the workbook's first view; a WK1
// file when the name ends in ".wk1" (any case), else WKS. Cells beyond IV
// or row 8192 are left out, formulas that do not encode (among them those
// referring to another sheet) become labels; each is reported. The file is
// written beside the target and replaces it only when every write worked;
// *written (when given) says whether it did. What the file does not hold is
// counted (fileio/changed_cells.h): cells written otherwise, the other
// sheets, the sheet's notes and name, names it cannot hold; only a file
// holding the whole workbook clears its modified mark. Returns 1 when
// nothing was reported.
int save_wk1_file(int workbook, const char* path, int sheet, int* written);
int write_wk1_file(int workbook, const char* path, int sheet);
