#include "charts/graph_ranges.h"

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/range_util.h"
#include "model/range_watch.h"

namespace {

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

void shift_description(int workbook, GraphDescription* description, RangeRef block, int ds, int dr, int dc) {
    for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset) {
        if (dataset_is_blank(description, dataset)) continue;
        for (int which = DATASET_X_RANGE; which < DATASET_X_RANGE + DATASET_TEXT_COUNT - 1; ++which) {
            char*& text = description->dataset_text[which][dataset];
            if (!text || !text[0]) continue;
            RangeRef r{};
            if (!parse_range(workbook, text, 1, &r)) continue;
            if (!shift_range_corners(block, &r, ds, dr, dc)) continue;
            const int s1 = clamp(range_sheet1(r), 1, MAX_SHEETS), s2 = clamp(range_sheet2(r), 1, MAX_SHEETS);
            r.sheet1 = static_cast<uint16_t>((r.sheet1 & ~RANGE_SHEET_MASK) | s1);
            r.sheet2 = static_cast<uint16_t>((r.sheet2 & ~RANGE_SHEET_MASK) | s2);
            r.row1 = clamp(r.row1, 1, MAX_ROWS);
            r.row2 = clamp(r.row2, 1, MAX_ROWS);
            r.col1 = static_cast<uint16_t>(clamp(r.col1, 0, MAX_COLUMNS - 1));
            r.col2 = static_cast<uint16_t>(clamp(r.col2, 0, MAX_COLUMNS - 1));
            normalize_range(&r);
            const char* moved = range_text(workbook, r, 1);
            if (!moved) continue;
            QLfree(text);
            text = QLstrdup(moved);
        }
    }
}

}  // namespace

void shift_all_graph_ranges(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                            int sheet_offset, int row_offset, int column_offset) {
    const RangeRef block = range_from_words(row1, row2, columns, sheets);
    for (int graph = 1; graph <= MAX_GRAPHS; ++graph)
        if (GraphDescription* description = graph_by_number(workbook, graph))
            shift_description(workbook, description, block, sheet_offset, row_offset, column_offset);
    for (int graph = -1; graph >= -SESSION_GRAPHS; --graph) {
        GraphDescription* description = graph_by_number(workbook, graph);
        if (description && description->workbook == workbook)
            shift_description(workbook, description, block, sheet_offset, row_offset, column_offset);
    }
}
