// Workbooks exported in Excel form: one sheet as a BIFF4 worksheet in a
// plain file, or every sheet as a BIFF5 workbook in the "Book" stream of a
// compound document. Cells with their values, formulas and attributes,
// column widths, row heights, hidden rows and columns, named ranges, the
// view of each sheet and notes are written; charts, pictures, overlays and
// page settings are not.
#pragma once

// Save types of Xlswrite (the window's format codes of the two forms).
enum XlsSaveType : int { XLS_SAVE_WORKSHEET = 4, XLS_SAVE_WORKBOOK = 7 };

// Writes the workbook to the path: save type 7 every sheet as a BIFF5
// workbook, any other the sheet (0 meaning sheet 1) as a BIFF4 worksheet.
// The file is written beside the path and renamed over it only when every
// write and the close worked, so a failure keeps the old file. 1 when the
// file was written without a report. 0 when the used range does not fit
// the format (reported in a dialog, nothing written), when writing failed
// (reported, the old file kept), or when the file was written complete
// after a report (a cell left out, a formula written as its text, a label
// or a note cut).
int Xlswrite(int workbook, const char* path, int sheet, int save_type);
// The same; complete, when given, is 1 when the file was written whole and
// put in place, reports or not. What the file does not hold is counted
// (fileio/changed_cells.h): cells written otherwise, names and notes it
// cannot hold, and for a worksheet the other sheets and the sheet's name;
// only a file holding the whole workbook clears its modified mark.
int save_xls_file(int workbook, const char* path, int sheet, int save_type, int* complete);
