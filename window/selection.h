// The cell selection of a main window: one normalised range, shown
// highlighted in the views. Making a selection takes the X PRIMARY
// selection, so that the cells can be pasted into other programs and other
// instances; clearing it gives PRIMARY up. While a cell is edited, a
// selection made by pointing becomes a reference in the edit text.
#pragma once

struct WorkbookWindow;

// "<range> selected" in the message line.
void show_selection_message(WorkbookWindow* window);
// Drops the window's selection (kept for Reselect), gives up PRIMARY and
// empties the message line.
void clear_selection(WorkbookWindow* window);
// Reselect: the last selection again, with the cursor at its second corner.
void restore_selection(WorkbookWindow* window);
// The range between two corners, normalised.
void select_range(WorkbookWindow* window, int sheet1, int row1, int column1, int sheet2, int row2, int column2);
// Rows 1 to the workbook's last row, columns 0 to its last column, of the sheet.
void select_sheet(WorkbookWindow* window, int sheet);
void select_whole_sheet(WorkbookWindow* window);
// The active view's cursor cell becomes a one-cell selection.
void select_cursor_cell(WorkbookWindow* window);
// Extends the selection to the cell: without one, from the active view's
// cursor cell; with one, on each axis the end nearer the cell moves (on a
// tie, or inside a selection of at most two steps, the end at the cursor).
// Only what entered or left the selection is repainted.
void extend_selection(WorkbookWindow* window, int sheet, int row, int column);
// Selection by the column and row buttons: the whole column (row), or with
// a selection the selection extended by whole columns (rows).
void select_column(WorkbookWindow* window, int column);
void select_row(WorkbookWindow* window, int row);
// Ends a pointing: while a cell is edited the selection (or the cursor
// cell) goes into the edit text as a reference.
void finish_pointing(WorkbookWindow* window);
