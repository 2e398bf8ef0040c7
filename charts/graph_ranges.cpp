#include "charts/graph_ranges.h"

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/view_services.h"

namespace {

int clamp(long value, long low, long high) { return static_cast<int>(value < low ? low : value > high ? high : value); }

bool inside(int low, int value, int high) { return value >= low && value <= high; }

void shift_corner(const RangeRef& block, uint16_t* sheet_word, int32_t* row, uint16_t* column, int ds, int dr,
                  int dc) {
    const int sheet = *sheet_word & RANGE_SHEET_MASK;
    if (!inside(range_sheet1(block), sheet, range_sheet2(block)) || !inside(block.row1, *row, block.row2) ||
        !inside(block.col1, *column, block.col2))
        return;
    const int new_sheet = clamp(static_cast<long>(sheet) + ds, 1, MAX_SHEETS);
    *sheet_word = static_cast<uint16_t>((*sheet_word & ~RANGE_SHEET_MASK) | new_sheet);
    *row = clamp(static_cast<long>(*row) + dr, 1, MAX_ROWS);
    *column = static_cast<uint16_t>(clamp(static_cast<long>(*column) + dc, 0, MAX_COLUMNS - 1));
}

}  // namespace

int graph_current_sheet(int workbook) { return active_view_sheet(workbook); }

int shift_range_ref(RangeRef block, int sheet_offset, int row_offset, int column_offset, RangeRef* range) {
    shift_corner(block, &range->sheet1, &range->row1, &range->col1, sheet_offset, row_offset, column_offset);
    shift_corner(block, &range->sheet2, &range->row2, &range->col2, sheet_offset, row_offset, column_offset);
    return normalize_range(range);
}

void shift_graph_ranges(int workbook, int, int current_sheet, GraphDescription* description, RangeRef block,
                        int sheet_offset, int row_offset, int column_offset) {
    for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset) {
        if (dataset_is_blank(description, dataset)) continue;
        for (int which = DATASET_X_RANGE; which <= DATASET_ANNOTATION_RANGE; ++which) {
            char*& text = description->dataset_text[which][dataset];
            RangeRef range{};
            if (!text || !text[0] || !parse_range(workbook, text, current_sheet, &range)) continue;
            shift_range_ref(block, sheet_offset, row_offset, column_offset, &range);
            const char* canonical = range_text(workbook, range, 0);
            if (!canonical) continue;
            char* copy = QLstrdup(canonical);
            QLfree(text);
            text = copy;
        }
    }
}

void shift_all_graph_ranges(int workbook, RangeRef block, int sheet_offset, int row_offset, int column_offset) {
    const int sheet = graph_current_sheet(workbook);
    for (int n = 1; n <= MAX_GRAPHS; ++n) {
        if (GraphDescription* d = graph_by_number(workbook, n))
            shift_graph_ranges(workbook, n, sheet, d, block, sheet_offset, row_offset, column_offset);
        // A scratch graph follows the cells of its own workbook only.
        if (n <= SESSION_GRAPHS)
            if (GraphDescription* d = graph_by_number(workbook, -n); d && d->workbook == workbook)
                shift_graph_ranges(workbook, -n, sheet, d, block, sheet_offset, row_offset, column_offset);
    }
}
