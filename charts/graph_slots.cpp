#include "charts/graph_slots.h"

#include "charts/graph_desc.h"
#include "model/cell.h"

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
