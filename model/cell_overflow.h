// Text spill-over into empty neighbour cells through alias cells.
#pragma once

struct CellRecord;

void layout_cell_spill(int workbook, CellRecord* record);
void drop_spill_aliases(int workbook, CellRecord* master);
// Marks the cell at a position and the ring around its spill rectangle for
// spill-over recompute; called before a cell's content or attributes change.
void mark_spill_neighbours(int workbook, int sheet, int row, int column);
