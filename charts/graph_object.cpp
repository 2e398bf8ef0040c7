/*
 * Finds and runs the methods of graph objects, which are linked into chains of bases. send_message
 * asks find_method, which calls the object's dispatch function; one such as nullobj_func hands
 * over to dispatch_to, which picks the class's own method or moves on to the base. Copies share
 * g_copy, which nested OBJ_COPY sends and note_copied_reference fill and the outermost copy
 * settles and empties.
 */
#include "charts/graph_object.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "charts/graph_context.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

GraphObject* create_object(GraphObject* base, void* data, DispatchFunction dispatch) {
    GraphObject* object = static_cast<GraphObject*>(QLmalloc(sizeof(GraphObject)));
    object->base = base;
    object->dispatch = dispatch;
    object->data = data;
    return object;
}

GraphObject* create_object_with_data(GraphObject* base, size_t data_size, DispatchFunction dispatch) {
    // The data follows the record, aligned for the pointers, ints, floats
    // and doubles classes keep.
    constexpr size_t align = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);
    // Rounds the record size up to a multiple of align: 12 bytes with align 8 give (12 + 7) / 8 *
    // 8 = 16, while 24 stay 24.
    constexpr size_t header = (sizeof(GraphObject) + align - 1) / align * align;
    char* block = static_cast<char*>(QLmalloc(header + data_size));
    GraphObject* object = reinterpret_cast<GraphObject*>(block);
    object->base = base;
    object->dispatch = dispatch;
    object->data = block + header;
    return object;
}

void free_object(GraphObject* object) {
    if (!object) return;
    if (object->base) send_message(object->base, OBJ_DESTROY);
    QLfree(object);
}

GraphWord nop_method(GraphObject*, const GraphWord*) { return GraphWord(); }

GraphMethod dispatch_to(const char* name, GraphObject* object, int message, GraphObject** receiver, GraphMethod own) {
    if (!object) {
        report_graph_error(1000, nullptr, name, GR_NON_OBJECT, nullptr);
        *receiver = nullptr;
        return nop_method;
    }
    *receiver = object;
    if (own) return own;
    // The base's dispatch overwrites *receiver, so an inherited method runs on the object that
    // answers it and sees that object's data. If no class answers, the last one in the chain makes
    // the report.
    if (object->base) return object->base->dispatch(object->base, message, receiver);
    report_graph_error(1000, nullptr, name, GR_BAD_CMD, nullptr);
    return nop_method;
}

GraphMethod find_method(GraphObject* object, int message, GraphObject** receiver) {
    if (!object) return dispatch_to("find_method", nullptr, message, receiver, nullptr);
    return object->dispatch(object, message, receiver);
}

namespace {

// The copy in progress: its depth of nested copies, every object copied
// with its copy, and the reference fields to re-target when it ends.
struct CopyRecord {
    int depth = 0;
    std::unordered_map<GraphObject*, GraphObject*> copies;
    std::vector<GraphObject**> references;
};
CopyRecord g_copy;

}  // namespace

// The field's address is kept until the outermost copy returns, so the data holding it must not
// move or be freed before then.
void note_copied_reference(GraphObject** field) {
    if (g_copy.depth > 0) g_copy.references.push_back(field);
}

GraphWord send_message(GraphObject* object, int message, std::initializer_list<GraphWord> arguments) {
    GraphWord words[8];
    // Words beyond those passed stay 0, and a ninth argument or later is dropped.
    std::copy_n(arguments.begin(), std::min<size_t>(arguments.size(), 8), words);
    GraphObject* receiver = nullptr;
    GraphMethod method = find_method(object, message, &receiver);
    if (message != OBJ_COPY || !object) return method(receiver, words);
    ++g_copy.depth;
    const GraphWord copy = method(receiver, words);
    g_copy.copies[object] = copy.as<GraphObject>();
    // Waiting for depth 0 lets a reference reach an object that is copied after the one referring
    // to it.
    if (--g_copy.depth == 0) {
        for (GraphObject** field : g_copy.references) {
            auto found = g_copy.copies.find(*field);
            if (found != g_copy.copies.end()) *field = found->second;
        }
        // Old addresses must not survive, as a later object could be given one of them and match
        // wrongly.
        g_copy.copies.clear();
        g_copy.references.clear();
    }
    return copy;
}

// ---- the root class ----

namespace {

GraphWord null_create(GraphObject*, const GraphWord*) { return constructor_word(&create_null_object); }
GraphWord null_destroy(GraphObject* self, const GraphWord*) {
    free_object(self);
    return GraphWord();
}
GraphWord null_copy(GraphObject*, const GraphWord*) { return GraphWord(create_null_object()); }
GraphWord null_first_argument(GraphObject*, const GraphWord* a) { return a[0]; }

// Drawing, measuring and the like quietly answer 0; a message that gets null here, such as
// OBJ_ADD, is reported by dispatch_to, as a null object has no base.
GraphMethod null_method(int message) {
    switch (message) {
    case OBJ_CREATE: return null_create;
    case OBJ_DESTROY: return null_destroy;
    case OBJ_COPY: return null_copy;
    case OBJ_NTH:
    case OBJ_COUNT:
    case OBJ_HIT:
    case OBJ_TRANSFORM:
    case OBJ_BBOX:
    case OBJ_DRAW_X:
    case OBJ_DRAW_OUTPUT:
    case OBJ_IDRAW:
    case OBJ_COLLECT:
    case OBJ_VIEW3D: return nop_method;
    case OBJ_SELECT: return null_first_argument;
    default: return nullptr;
    }
}

}  // namespace

GraphObject* create_null_object() { return create_object(nullptr, nullptr, nullobj_func); }

GraphMethod nullobj_func(GraphObject* object, int message, GraphObject** receiver) {
    return dispatch_to("nullobj_func", object, message, receiver, object ? null_method(message) : nullptr);
}
