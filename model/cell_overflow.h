// Text spill-over into empty neighbour cells through alias cells.
#pragma once

struct CellRecord;

void layout_cell_spill(int workbook, CellRecord* record);
void drop_spill_aliases(int workbook, CellRecord* master);
