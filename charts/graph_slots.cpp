#include "charts/graph_slots.h"

#include <cmath>

#include "charts/graph_desc.h"
#include "charts/graph_ranges.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/view_services.h"

namespace {

// The scratch slots, one set for the whole program: slot -n is entry n - 1.
GraphDescription* g_session_graphs[SESSION_GRAPHS];

// The slot that graph n of the workbook lives in, or null when n names no
// slot (or names a workbook slot of a workbook that does not exist).
GraphDescription** graph_slot(int workbook, int graph) {
    if (graph >= 1 && graph <= MAX_GRAPHS) {
        if (workbook < 1 || workbook > MAX_WORKBOOKS) return nullptr;
        Workbook* book = workbook_by_number(workbook);
        return book ? &book->graphs[graph - 1] : nullptr;
    }
    if (graph <= -1 && graph >= -SESSION_GRAPHS) return &g_session_graphs[-graph - 1];
    return nullptr;
}

void store_graph(GraphDescription** slot, GraphDescription* description, int workbook, int graph) {
    description->workbook = workbook;
    description->number = graph;
    *slot = description;
}

}  // namespace

int new_graph(int workbook) {
    for (int n = 1; n <= MAX_GRAPHS; ++n) {
        GraphDescription** slot = graph_slot(workbook, n);
        if (!slot) return 0;  // no such workbook
        if (!*slot) {
            store_graph(slot, new_graph_description(), workbook, n);
            return n;
        }
    }
    return 0;
}

int new_session_graph(int workbook) {
    for (int n = -1; n >= -SESSION_GRAPHS; --n) {
        GraphDescription** slot = graph_slot(workbook, n);
        if (!*slot) {
            store_graph(slot, new_graph_description(), workbook, n);
            return n;
        }
    }
    return 0;
}

GraphDescription* graph_by_number(int workbook, int graph) {
    GraphDescription** slot = graph_slot(workbook, graph);
    return slot ? *slot : nullptr;
}

void delete_graph(int workbook, int graph) {
    GraphDescription** slot = graph_slot(workbook, graph);
    if (!slot || !*slot) return;
    // Freed while still in its slot: its instance is destroyed through it.
    free_graph_description(*slot);
    *slot = nullptr;
}

void delete_all_graphs(int workbook) {
    for (int n = 1; n <= MAX_GRAPHS; ++n) delete_graph(workbook, n);
}

void replace_graph(int workbook, int graph, GraphDescription* description) {
    GraphDescription** slot = graph_slot(workbook, graph);
    if (!slot) return;
    if (*slot != description) {
        free_graph_description(*slot);
        *slot = nullptr;
    }
    if (description) store_graph(slot, description, workbook, graph);
}

void copy_graph(int source_workbook, int source_graph, int target_workbook, int target_graph) {
    GraphDescription* source = graph_by_number(source_workbook, source_graph);
    GraphDescription** target = graph_slot(target_workbook, target_graph);
    if (!source || !target) return;
    // The copy is made before the target is emptied, so that copying a graph
    // onto its own slot cannot read a freed description.
    GraphDescription* copy = copy_graph_description(source);
    delete_graph(target_workbook, target_graph);
    copy->number = target_graph;
    *target = copy;
}

// ---- redraw after a recalculation ----

int range_changed_by_recalc(int workbook, RangeRef range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    for (const ChangedRange* entry = book->changed_ranges; entry; entry = entry->next)
        if (ranges_intersect(entry->range, range)) return 1;
    // Positions outside the used range hold no cell, so only the overlap is
    // looked at.
    if (!clip_to_used_range(workbook, &range)) return 0;
    for (int sheet = range_sheet1(range); sheet <= range_sheet2(range); ++sheet)
        for (int row = range.row1; row <= range.row2; ++row)
            for (int column = range.col1; column <= range.col2; ++column) {
                CellRecord* cell = find_cell(workbook, sheet, row, column);
                if (!cell || cell_kind(cell) != CELL_FORMULA) continue;
                if (!(cell->flags & CELL_VISITED)) {
                    int held = hold_cell_pools(workbook, POOLS_ALL);
                    update_formula_cell(workbook, cell);
                    release_cell_pools(workbook, held);
                }
                if (cell->flags & CELL_VALUE_CHANGED) return 1;
            }
    return 0;
}

int graph_data_changed(int workbook, int graph) {
    GraphDescription* description = graph_by_number(workbook, graph);
    if (!description || !description->live_redraw) return 0;
    int sheet = graph_current_sheet(workbook);
    for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset) {
        if (dataset_is_blank(description, dataset)) continue;
        for (int text = DATASET_X_RANGE; text <= DATASET_ANNOTATION_RANGE; ++text) {
            RangeRef range;
            const char* source = description->dataset_text[text][dataset];
            if (!source || !*source) continue;
            if (parse_range_or_name(workbook, source, sheet, &range) && range_changed_by_recalc(workbook, range))
                return 1;
        }
    }
    return 0;
}

void redraw_changed_graphs(int workbook) {
    // A sheet insert or delete redraws them once its sheets are in place.
    if (graph_ranges_held(workbook)) return;
    for (int n = 1; n <= MAX_GRAPHS; ++n)
        if (graph_data_changed(workbook, n)) redraw_graph(workbook, n);
    for (int n = -1; n >= -SESSION_GRAPHS; --n)
        if (graph_data_changed(workbook, n)) redraw_graph(workbook, n);
}

int graph_in_cell(int workbook, int graph) {
    if (!workbook_by_number(workbook)) return 0;
    RangeIterator iterator;
    init_range_iterator(workbook, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1), make_sheets_word(1, MAX_SHEETS),
                        &iterator, POOL_OBJECT);
    while (CellRecord* cell = next_range_cell(&iterator))
        if ((cell->type >> 4) == VALUE_CHART && cell->value.graph == graph) return 1;
    return 0;
}

int graph_units_to_pixels(float units, int unit_pixels) {
    const double pixels = static_cast<double>(units) * (unit_pixels > 0 ? unit_pixels : 1);
    if (!(pixels >= 1.0)) return 1;  // NaN fails this too
    if (pixels >= 32767.0) return 32767;
    return static_cast<int>(std::lround(pixels));
}

void graph_pixel_size(int workbook, int graph, int* width, int* height) {
    *width = *height = 1;
    if (!graph_by_number(workbook, graph)) return;
    *width = graph_units_to_pixels(get_graph_width(workbook, graph), graph_char_width(workbook));
    *height = graph_units_to_pixels(get_graph_height(workbook, graph), graph_line_height(workbook));
}
