// The data ranges of graphs follow the cells they read when a block of
// cells moves (block moves, row, column and sheet inserts and deletes, and
// their undo).
#pragma once
#include "model/range_util.h"

struct GraphDescription;

// The sheet range texts are read relative to: the one the workbook window's
// current view shows (1 without a window).
int graph_current_sheet(int workbook);
// Shifts the range texts of every workbook graph 1..100 and of every scratch
// graph of the workbook.
void shift_all_graph_ranges(int workbook, RangeRef block, int sheet_offset, int row_offset, int column_offset);
// Shifts the range texts of one graph's non-blank data sets. Every text that
// parses as a range is written back in its canonical form with the sheet
// part of both corners, moved or not; a range name stays as typed.
void shift_graph_ranges(int workbook, int graph, int current_sheet, GraphDescription* description, RangeRef block,
                        int sheet_offset, int row_offset, int column_offset);
// Moves each corner of the range that lies inside the block (sheet, row and
// column) by the offsets, clamped to sheets 1..3, rows 1..16383 and columns
// 0..1023; then normalises the range and answers normalize_range's result.
int shift_range_ref(RangeRef block, int sheet_offset, int row_offset, int column_offset, RangeRef* range);
