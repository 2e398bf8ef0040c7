/*
 * Empties a range in two passes, first gathering the cells that may go, then taking each out of
 * the workbook, with a single recalculation at the end. The protection test also serves the copy
 * commands, for targets that hold a cell.
 */
#include "model/clear.h"

#include <vector>

#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/undo.h"

int cell_is_protected(int workbook, const CellRecord* cell) {
    const Workbook* book = workbook_by_number(workbook);
    if (!book || !cell || book->protection_level == 0) return 0;
    const int protection = cell_protection(cell);
    return protection == PROTECTION_ON ||
           (protection == PROTECTION_DEFAULT && book->default_attributes[DEFAULT_PROTECTION] != PROTECTION_OFF);
}

int clear_range(int workbook, RangeRef range, int force) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    RangeRef used = range;
    if (!clip_to_used_range(workbook, &used)) return 0;
    // Set even when protection then keeps every cell: the call still adds the changed range,
    // recalculates and returns 1.
    book->modified = 1;

    // The cells are gathered first: taking them out changes the hash the
    // walk goes through.
    std::vector<CellRecord*> cells;
    RangeIterator iterator;
    init_range_iterator(workbook, used.row1, used.row2, range_columns_word(used),
                        make_sheets_word(range_sheet1(used), range_sheet2(used)), &iterator, POOLS_WITH_VALUES);
    while (CellRecord* cell = next_range_cell(&iterator))
        if (force || !cell_is_protected(workbook, cell)) cells.push_back(cell);

    for (CellRecord* cell : cells) {
        mark_spill_neighbours(workbook, cell->sheet, cell->row, cell->column);
        unlink_cell(workbook, cell);
        // An undo step being recorded takes the unlinked record over, so freeing it here as well
        // would leave that step with a dangling pointer.
        if (book->undo_recording) chain_cell_for_undo(workbook, cell);
        else free_cell_record(cell);
    }
    add_changed_range(workbook, range);
    recalc_workbook(workbook);
    return 1;
}
