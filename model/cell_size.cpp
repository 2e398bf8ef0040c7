#include "model/cell_size.h"

#include "model/qlalloc.h"

// Intervals and custom labels are created by the dimension store; a sheet
// without them has empty lists and nothing to clear.
void free_dimension_list(DimensionList* list) {
    list->head = list->tail = list->cursor = nullptr;
}
void clear_row_labels(int, int) {}
void clear_column_labels(int, int) {}
