// The data ranges of graphs follow the cells they read when a block of
// cells moves (block moves, row, column and sheet inserts and deletes, and
// their undo).
#pragma once
#include <string>
#include <vector>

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

// A range text of a graph and the range it named when it was noted.
struct NotedGraphRange {
    int graph;
    int dataset;
    int which;
    RangeRef range;
};
// Before a sheet is renamed: every range text of the workbook's graphs
// 1..100 and of its scratch graphs that names the sheet in a sheet part,
// with the range it reads as now.
std::vector<NotedGraphRange> note_graph_ranges_naming_sheet(int workbook, int sheet);
// After the rename: each noted text that no longer reads as its range is
// written again in the canonical form (the sheet part of both corners), so
// that the graph goes on drawing the same cells.
void rewrite_noted_graph_ranges(int workbook, const std::vector<NotedGraphRange>& noted);

// A range text a window holds for the workbook's graphs (an open data set
// dialog's field or working copy, edit_held_range_texts) and, when it named
// the sheet being renamed, the range it read as then.
struct NotedHeldRange {
    std::string text;
    int names_sheet;
    RangeRef range;
};
// Before a sheet is renamed: every range text the windows hold, in their
// order, those naming the sheet with their range.
std::vector<NotedHeldRange> note_held_ranges_naming_sheet(int workbook, int sheet);
// After the rename: the held texts that named the sheet and no longer read
// as their range are put back in the canonical form, as the graphs' own, so
// that what the dialogs store later reads the same cells.
void rewrite_noted_held_ranges(int workbook, const std::vector<NotedHeldRange>& noted);

// A graph whose range cannot be read is told so once, not at every redraw
// that follows (each recalculation that touches its other ranges redraws
// it): while graph n draws, a range refusal already told for the same range
// texts and chart kind is not told again. A drawing without a refused range
// forgets what was told. Outside a drawing every refusal is told.
void begin_graph_range_reports(int workbook, int graph);
// Whether the refusal (message, context) is to be told now; notes it.
int graph_range_report_due(int message, const char* context);
void end_graph_range_reports();
