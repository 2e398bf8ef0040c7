// The editing commands of the Edit menu, the sheet tabs and the tool bar:
// each checks the workbook's protection for the whole operation (a refusal
// is reported in a message dialog titled by the command), records the undo
// step, runs the worker, tells the range watchers and re-lays out the
// spill-over. Ranges travel as four words (first row, last row, columns
// word, sheets word).
#pragma once
#include <cstdint>

// A copy, move or insert that pushes cells past the sheet's last row or
// column (they are dropped; a copy leaves those source cells uncopied), or
// leaves formulas referring off the sheet, says so in the message line: how
// many and the first, and that Undo puts them back. The text of the last
// command's such message (empty when its command pushed nothing off), for a
// caller that writes its own message after the command.
const char* off_sheet_message();

int clear_range_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
int copy_formulas_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                          int32_t to_row1, int32_t to_row2, uint32_t to_columns, uint32_t to_sheets);
int copy_values_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                        int32_t to_row1, int32_t to_row2, uint32_t to_columns, uint32_t to_sheets);
// Moves the range to the corner (sheet, row, column); refused (message
// CP_ERR_SRC_DST) when the block would reach a sheet the workbook lacks.
int move_range_command(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, int sheet,
                       int row, int column);
// Set (on 1) or clear a page break of a row or column of the sheet; no undo
// step. 1 done, 0 refused.
int set_row_page_break_command(int workbook, int sheet, int row, int on);
int set_column_page_break_command(int workbook, int sheet, int column, int on);
// Inserts count sheets before sheet first (sheet count + 1 appends); refused
// when the sheet count would pass the workbook's maximum.
int insert_sheets_command(int workbook, int first, int count);
int insert_columns_command(int workbook, int sheet, int first, int count);
int insert_rows_command(int workbook, int sheet, int first, int count);
int delete_sheets_command(int workbook, int first, int count);
int delete_columns_command(int workbook, int sheet, int first, int count);
int delete_rows_command(int workbook, int sheet, int first, int count);
// Gives the sheet a new name: the graphs whose range texts name the sheet
// by its old name are written to name the same cells under the new one (so
// are the range texts an open data set dialog holds, and the print range
// and the print titles where the text fits its field), the watchers are told
// and the workbook counts as modified. A name that holds a control
// character is refused (message 709 in the message line): false, nothing
// changed.
bool rename_sheet_command(int workbook, int sheet, const char* name);
