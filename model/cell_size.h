// Row heights and column widths of a sheet, kept as lists of intervals.
#pragma once

struct DimensionInterval;

struct DimensionList {
    DimensionInterval* head;
    DimensionInterval* tail;
    DimensionInterval* cursor;
};

void free_dimension_list(DimensionList* list);
void clear_row_labels(int workbook, int sheet);
void clear_column_labels(int workbook, int sheet);
