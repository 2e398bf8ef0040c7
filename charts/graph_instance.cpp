#include "charts/graph_instance.h"

#include "charts/graph_desc.h"
#include "charts/graph_object.h"
#include "charts/graph_slots.h"
#include "charts/shapes.h"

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

namespace {

struct PickList {
    GraphObject* list = nullptr;
    GraphMethod add = nullptr;
    GraphObject* receiver = nullptr;
};
PickList g_pick;

}  // namespace

void set_pick_list(GraphObject* list) {
    g_pick = {};
    g_pick.list = list;
    if (list) g_pick.add = find_method(list, OBJ_ADD, &g_pick.receiver);
}

GraphObject* current_pick_list() { return g_pick.list; }

void add_pick_point(GraphObject* point, XPoint pixel) {
    if (!g_pick.list) return;
    PickInfo info = {};
    send_message(point, OBJ_PICK_INFO, {&info.valid1, &info.row1, &info.column1, &info.valid2, &info.row2, &info.column2});
    add_pick_object(create_selectable_point(pixel.x, pixel.y, 0, 0, info.valid1, info.row1, info.column1, info.valid2,
                                            info.row2, info.column2));
}

void add_pick_object(GraphObject* object) {
    if (!g_pick.list) {
        obj_destroy(object);
        return;
    }
    const GraphWord child[1] = {GraphWord(object)};
    g_pick.add(g_pick.receiver, child);
}
