// Lotus WK3 workbooks with their FM3 format files: read into a workbook
// (sheets A, B, C with their cells, formulas, number formats, names, widths
// and view from the WK3 file; fonts, colours and row heights from the FM3
// file beside it) and written from one (both files).
#pragma once

struct Wk1ViewState;

// Reads the FM3 file beside the path (when there is one), then the WK3 file,
// into the workbook without touching a window: the view of the file is left
// in the state for apply_wk1_view_state. Reports go to the window of
// report_workbook when not 0. Returns 1 when the WK3 file was read up to its
// EOF record (cells and names the workbook cannot hold were left out and
// reported, a damaged FM3 file reported; *clean, when given, says whether
// nothing was reported); 0 when it was refused (not a WK3 file, a record cut
// or too long, a cell record short of its fields, no EOF record), after a
// report of "reading record" when it was a WK3 file.
int load_wk3_file(int workbook, const char* path, Wk1ViewState* view, int report_workbook, int* clean);
// load_wk3_file and apply_wk1_view_state: 1 when read without a report, 0
// when a report was made or the file was refused.
int read_wk3_file(int workbook, const char* path);

// Writes the workbook as a WK3 file at the path and its FM3 file beside it.
// Both are written beside their targets and replace them only when both
// were written whole, so a failure keeps both old files; *written (when
// given) says whether they were replaced. Cells past IV or row 8192 are left
// out, formulas the code cannot hold are written as their text; each is
// reported. What the files do not hold is counted (fileio/changed_cells.h):
// those cells, the notes, names they cannot hold; only files holding the
// whole workbook clear its modified mark. Returns 1 when nothing was
// reported.
int save_wk3_file(int workbook, const char* path, int* written);
int write_wk3_file(int workbook, const char* path);
