#include "model/scan.h"

#include "model/cell.h"

// The extent bookkeeping is built with cell iteration; until then the cell
// store's hooks only keep the contract that a workbook with cells says so.
void note_cell_added(int, int, int, int) {}
void note_cell_removed(int, int, int, int) {}

int workbook_used_range(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book && book->cell_count > 0 ? 1 : 0;
}
