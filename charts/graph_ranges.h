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
// 1 when one of graph n's range texts lacks a sheet part, so that what the
// graph draws depends on the sheet shown (graph_current_sheet).
int graph_reads_shown_sheet(int workbook, int graph);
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

// A range text of a graph and the range it named when it was noted;
// whether it names its sheets, so that it reads the same whatever sheet is
// shown (parse_range_naming_sheets).
struct NotedGraphRange {
    int graph;
    int dataset;
    int which;
    RangeRef range;
    bool names_sheets = false;
};
// Before a sheet is renamed: every range text of the workbook's graphs
// 1..100 and of its scratch graphs that names the sheet in a sheet part,
// with the range it reads as now.
std::vector<NotedGraphRange> note_graph_ranges_naming_sheet(int workbook, int sheet);
// After the rename: each noted text that no longer reads as its range is
// written again in the canonical form (the sheet part of both corners), so
// that the graph goes on drawing the same cells.
void rewrite_noted_graph_ranges(int workbook, const std::vector<NotedGraphRange>& noted);

// A sheet insert or delete moves the cells first and the sheet records, with
// their names, after them: a range text written in between would name the
// sheet that stood at the new place before, and a graph drawn in between
// would read cells that have moved away. From the making of this object
// (before anything moves) to release (once the sheet records have moved)
// the workbook's range texts are held: shift_all_graph_ranges leaves them
// alone and a recalculation redraws none of the workbook's graphs.
class HeldGraphRanges {
  public:
    explicit HeldGraphRanges(int workbook);
    // Without release the texts stay as they are.
    ~HeldGraphRanges();
    HeldGraphRanges(const HeldGraphRanges&) = delete;
    HeldGraphRanges& operator=(const HeldGraphRanges&) = delete;
    // The sheets of the block have moved by the offset and deleted_count
    // sheets from first_deleted on are gone (0 for an insert). Every text
    // that would now read other cells than before is written again, in the
    // canonical form (the sheet part of both corners), for the cells it
    // read; a text with a corner on a deleted sheet stays as it was, so
    // that it reads again once undo brings the sheet back. The live graphs
    // are redrawn unless the workbook recalculates by hand.
    void release(RangeRef block, int sheet_offset, int first_deleted, int deleted_count);

  private:
    int workbook_;
    int previous_;
    bool released_ = false;
    std::vector<NotedGraphRange> noted_;
};
// Whether the workbook's range texts are held (HeldGraphRanges).
int graph_ranges_held(int workbook);

// What an undo step keeps of the range texts its move, insert or delete
// rewrote (while the workbook's newest step saves what its operation
// changes): each text as it was before and as the step left it. Undo puts
// them back as they were, as it does the formulas and names: the reverse
// move alone cannot, where a corner lay in the deleted lines or was clamped
// at the sheet's edge, and it would write the sheet part of a text that had
// none. Owned by the step.
struct GraphRangeUndoMemo;
void free_graph_range_undo_memo(GraphRangeUndoMemo* memo);
// Before the step's reversal: notes which of the texts still read as the
// step left them (one that names its sheets, by the cells it names: a sheet
// renamed since wrote it anew); a text changed since (in a graph's data set
// dialog, say) is left as it is.
void note_graph_ranges_as_left(int workbook, GraphRangeUndoMemo* memo);
// After the reversal: those texts as they were before the step; one that
// named a sheet renamed since, in the canonical form with the sheet's name
// of now, for the cells it named.
void put_back_graph_ranges(int workbook, GraphRangeUndoMemo* memo);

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
