#include "model/find.h"

#include "model/cell.h"

// No search has run yet, so there is no state to drop.
void drop_search_state(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (book) book->search_state = nullptr;
}
