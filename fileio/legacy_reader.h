// Reader of the legacy line format: files of the program's versions 1 to 3
// (first line "QL v<major>.<minor>", names ending ".ql"), imported into a
// one-sheet workbook. There is no writer.
#pragma once
#include <string>

// What the file says of the view: applied once the workbook has its window.
struct LegacyViewState {
    int position_read;  // 1 once the position line was read
    int cursor_row;
    int cursor_column;
    int top_row;
    int left_column;
    int title_rows;     // count of rows from row 1, 0 for none
    int title_columns;  // count of columns from column A, 0 for none
};

// Reads the legacy file into the workbook and its window: 1 when read whole;
// 0 after a report (a file that does not open, a bad header, a version
// other than 1.x, 2.x, 3.0 and 3.1, a line the format does not allow).
int read_v2_file(int workbook, const char* path);
// The same without touching a window: the view of the file is left in the
// state for apply_legacy_view_state. Reports go to the window of
// report_workbook when it is not 0, else to the workbook's. After a refusal
// the workbook holds what was read before it.
int load_v2_file(int workbook, const char* path, LegacyViewState* view, int report_workbook);
// Scrolls the workbook's active view, puts its cursor and title areas where
// the file had them and lays out its rows and columns again.
void apply_legacy_view_state(int workbook, const LegacyViewState* view);

// Outside double quotes "&" becomes "&&", "|" becomes "||" and "^" becomes
// "**": the operators of old formulas in the current spelling.
void rewrite_legacy_operators(std::string* formula);
