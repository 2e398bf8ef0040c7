// The cell selection of a main window: one normalised range, shown
// highlighted in the views.
//
// The selection is kept in the window and repainted as it changes; taking
// the X PRIMARY selection comes with the X selection clipboard.
#pragma once

struct WorkbookWindow;

// Drops the window's selection.
void clear_selection(WorkbookWindow* window);
// The range between two corners, normalised.
void select_range(WorkbookWindow* window, int sheet1, int row1, int column1, int sheet2, int row2, int column2);
// Rows 1 to the workbook's last row, columns 0 to its last column, of the sheet.
void select_sheet(WorkbookWindow* window, int sheet);
// The active view's cursor cell becomes a one-cell selection.
void select_cursor_cell(WorkbookWindow* window);
// Extends the selection to the cell: without one, from the active view's
// cursor cell; with one, the end nearer the cell moves.
void extend_selection(WorkbookWindow* window, int sheet, int row, int column);
// Selection by the column and row buttons: the whole column (row), or with
// a selection the selection extended by whole columns (rows).
void select_column(WorkbookWindow* window, int column);
void select_row(WorkbookWindow* window, int row);
// Ends a pointing operation at the release of a drag.
void finish_pointing(WorkbookWindow* window);
