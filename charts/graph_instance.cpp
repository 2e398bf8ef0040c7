#include "charts/graph_instance.h"

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"

// Charts are not drawn yet, so no description has an instance of its own:
// there is never anything to copy, and destroying only forgets the pointer.

GraphObject* copy_graph_instance(int workbook, int graph, GraphDescription* description) {
    (void)workbook;
    (void)graph;
    (void)description;
    return nullptr;
}

void destroy_graph_instance(int workbook, int graph) {
    GraphDescription* source = graph_by_number(workbook, graph);
    if (source) source->instance = nullptr;
}
