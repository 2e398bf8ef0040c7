// The data ranges of graphs follow the cells they read when a block moves.
#pragma once
#include <cstdint>

// For each graph of the workbook's slots and each scratch graph of the
// workbook: every range text of every non-blank data set whose corners lie
// inside the moved block (four words) moves by the offsets; moved corners
// are clamped to the sheets, normalised and printed back.
void shift_all_graph_ranges(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                            int sheet_offset, int row_offset, int column_offset);
