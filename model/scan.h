// Cell iteration and the used extent of each sheet.
#pragma once
#include <cstdint>

struct SheetExtent {
    int32_t max_row;
    int32_t min_row;
    int32_t max_column_count;  // cells in the greatest column
    int32_t min_column_count;  // cells in the least column
    int16_t max_column;
    int16_t min_column;
    int16_t max_row_count;     // cells in the greatest row
    int16_t min_row_count;     // cells in the least row
};

struct ExtentCache {
    SheetExtent entries[10];   // entry 0 is the sheet's extent
    int32_t sheet;
    int32_t max_rows_length;
    int32_t max_columns_length;
    int32_t min_rows_length;
    int32_t min_columns_length;
    int32_t valid;
};

// Bookkeeping hooks of the cell store.
void note_cell_added(int workbook, int sheet, int row, int column);
void note_cell_removed(int workbook, int sheet, int row, int column);
// Used range of the whole workbook; returns 1 when the workbook has cells.
int workbook_used_range(int workbook);
