// Text spill-over: a cell whose content is wider or taller than its cell
// shows the overflow across empty neighbour positions, each covered position
// holding an alias cell (kind 1) that points back at its master. Changes
// that can alter spill-over mark the cells concerned; update_spill_over then
// re-lays out every marked cell once. The spill machinery never changes the
// workbook's modified flag.
//
// Also here: the format-only cells that alias cells cover (see below). The
// repaint-suppression switch of the workbook's window is a view service
// (model/view_services.h).
#pragma once
#include <cstdint>

#include "model/range_util.h"
#include "model/view_services.h"

struct CellRecord;

// The format-only cells under alias cells: a position that spill-over covers
// keeps its own attributes (its borders are drawn, a value typed there takes
// them) although the hash holds the alias. The record is taken out of the
// hash when the alias comes and put back when the alias goes; meanwhile it is
// found through the alias (open addressing on the alias's record handle).
struct CoveredFormatCells {
    uint32_t* aliases;   // record handles of the aliases, 0 for a free slot
    CellRecord** cells;  // the format-only record under each
    int32_t capacity;    // a power of two, or 0
    int32_t count;
};

// ---- measuring and laying out ----

// How far what the cell shows reaches beyond its cell, in hundredths of the
// row and column units: above and left are the excess above the row's top
// and left of the column's left edge, below and right the extents measured
// from the top and left edge. Stores the centre-across span of a
// justification-5 cell in its extension. All 0 for a workbook without a
// window (nothing can be measured, so nothing spills).
void cell_display_extent(int workbook, CellRecord* cell, int* above, int* below, int* left, int* right);
// Recomputes and creates the spill-over of one cell, which must have no
// aliases.
void layout_cell_spill(int workbook, CellRecord* cell);
// The columns (rows) the text of the cell at the position covers, given the
// excess before and the extent after its own edge.
void spill_columns(int workbook, int sheet, int row, int column, int left, int right, int* first, int* last);
void spill_rows(int workbook, int sheet, int row, int column, int above, int below, int* first, int* last);
// An alias cell for the master at a position that is empty for spill-over.
void create_alias_cell(int workbook, int sheet, int row, int column, int master_row, int master_column);
// Removes every alias cell of a master.
void drop_spill_aliases(int workbook, CellRecord* master);
// Re-lays out every marked cell.
void update_spill_over(int workbook);
// Before a bulk edit gathers the cells of the range: every alias cell there
// goes, the masters spilling into it losing all their aliases and marked to
// be laid out again by the next update_spill_over, so that the edit meets no
// alias (a record its own deletions could free) and finds every format-only
// cell of the range in the hash.
void take_down_spill_over(int workbook, RangeRef range);

// ---- marking ----

// 1 when the cell's content can reach beyond its cell.
int cell_can_spill(const CellRecord* cell);
// A cell that can spill; for an alias its master.
void mark_cell_for_spill(int workbook, CellRecord* cell);
void mark_master_for_spill(int workbook, CellRecord* alias);
// The cell at a position and the ring around its spill rectangle; called
// before a cell's content or attributes change.
void mark_spill_neighbours(int workbook, int sheet, int row, int column);
void mark_spill_in_range(int workbook, RangeRef range);
void mark_spill_in_column(int workbook, int sheet, int column);
void mark_spill_in_row(int workbook, int sheet, int row);
// Every cell that can spill (after a default size or font change).
void mark_all_spill_cells(int workbook);
// Every chart cell showing the graph.
void mark_chart_cells_for_spill(int workbook, int graph);

// ---- queries ----

void alias_master_position(const CellRecord* alias, int* row, int* column);
// The cell's spill rectangle (its own position without aliases); 0 for null.
int spill_range_of_cell(int workbook, const CellRecord* cell, RangeRef* range);
// 1 when the position is the cell's own, its master's (alias), or holds one
// of its aliases (master).
int cell_spans_position(int workbook, const CellRecord* cell, int row, int column);

// ---- covered format-only cells ----

// The format-only cell under an alias, or null.
CellRecord* covered_format_cell(int workbook, const CellRecord* alias);
// Walks the covered cells: *slot starts at 0; null at the end. The alias
// over each is given too.
CellRecord* next_covered_format_cell(int workbook, int* slot, CellRecord** alias);
// After an alias record at the position was deleted: the format-only cell
// it covered goes back into the hash.
void restore_covered_format_cell(int workbook, uint32_t alias_handle, int sheet, int row, int column);
// Frees the table (the records go with the format pool).
void free_covered_format_cells(int workbook);

