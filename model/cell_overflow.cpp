#include "model/cell_overflow.h"

// Spill-over layout creates alias cells for texts wider than their column;
// until it exists no cell has aliases.
void layout_cell_spill(int, CellRecord*) {}
void drop_spill_aliases(int, CellRecord*) {}
void mark_spill_neighbours(int, int, int, int) {}
