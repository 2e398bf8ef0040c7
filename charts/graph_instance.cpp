/*
 * Keeps the run-time side of a graph: its chart tree, last transform and pick list, held in an
 * instance that hangs on the description through a classless wrapper. An instance is created
 * empty, filled by a drawing, and can be copied, emptied or destroyed; the description code
 * reaches these functions through a table of view services. While a list is set as the current
 * pick list, selectable points and areas are added to it in pixels. Picking later asks each entry
 * for its distance and then the nearest one for its cells, in that order. The code also computes
 * plot boxes and the world-to-window map.
 */
#include "charts/graph_instance.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "charts/chart_builders.h"
#include "charts/datasets.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_ranges.h"
#include "charts/graph_object.h"
#include "charts/graph_util.h"
#include "charts/graph_slots.h"
#include "charts/shapes.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/view_services.h"

namespace {

// Passes a null wrapper through as null, so that callers need one test for a graph that was never
// drawn.
GraphInstance* instance_of(GraphObject* wrapper) {
    return wrapper ? static_cast<GraphInstance*>(wrapper->data) : nullptr;
}

// Having no class, the wrapper must be released with free_instance_object, not by a destroy
// message.
GraphObject* wrap_instance(GraphInstance* instance) {
    // The wrapper has no class: it is only ever freed, never sent messages.
    return create_object(nullptr, instance, nullptr);
}

// The current pick list is dropped first if it is this one, since add_pick_object would otherwise
// call into a destroyed object. Both pointers are then nulled, so a repeated call does nothing and
// picking finds no list. The transform and the error mark are kept.
void destroy_objects(GraphInstance* instance) {
    if (instance->picks && instance->picks == current_pick_list()) set_pick_list(nullptr);
    if (instance->tree) obj_destroy(instance->tree);
    if (instance->picks) obj_destroy(instance->picks);
    instance->tree = instance->picks = nullptr;
}

}  // namespace

// Writes global state, so the last caller wins: work on one graph after another needs this call
// again.
void set_graph_context(const GraphDescription* d) {
    set_current_graph_workbook(d->workbook);
    set_current_graph_colours(colour_slot_by_index(static_cast<int>(d->background_color)),
                              colour_slot_by_index(static_cast<int>(d->foreground_color)));
    set_current_graph_font(static_cast<int>(d->font_family), static_cast<int>(d->font_style),
                           static_cast<int>(d->font_size));
}

namespace {

// The descriptions (display-free) reach the trees of their graphs through
// the view services; the first tree made puts the chart library's own
// functions there unless a table already has them.
void install_drawn_graph_services() {
    // The whole table is read, three entries are changed and the whole is put back, which keeps
    // the other services. free_drawn_tree alone stands for all three: if it is set, none is
    // replaced.
    ViewServices services = installed_view_services();
    if (services.free_drawn_tree) return;
    services.copy_drawn_graph = copy_graph_instance;
    services.destroy_drawn_graph = destroy_graph_instance;
    services.free_drawn_tree = free_instance_object;
    install_view_services(&services);
}

}  // namespace

// The wrapper is returned but not stored in the description; the caller has to do that, as
// draw_graph does.
GraphObject* create_graph(int workbook, int graph) {
    install_drawn_graph_services();
    GraphDescription* d = graph_by_number(workbook, graph);
    if (!d) {
        // Reported; the caller goes on without the graph.
        report_error(workbook, 1000, REPORT_DIALOG, "create_graph", GR_BAD_SI_OR_GI, nullptr);
        return nullptr;
    }
    // Each field is set by hand after the allocation. A new field of GraphInstance needs a line
    // here and in copy_graph_instance.
    GraphInstance* instance = static_cast<GraphInstance*>(QLmalloc(sizeof(GraphInstance)));
    instance->description = d;
    set_identity_matrix(&instance->window);
    instance->tree = instance->picks = nullptr;
    instance->drawn_with_error = 0;
    set_graph_context(d);
    set_bbox_with_decorations(1);
    return wrap_instance(instance);
}

GraphInstance* graph_instance(int workbook, int graph) {
    GraphDescription* d = graph_by_number(workbook, graph);
    return d ? instance_of(d->instance) : nullptr;
}

// The new tree belongs to the caller and is not stored in the instance here. Null can mean a
// refused drawable, an unknown kind or a builder that made nothing, so callers must be ready to go
// on without a tree.
GraphObject* build_chart(Display* display, Drawable drawable, GraphDescription* d) {
    if (!display || !drawable) {
        report_graph_error(1000, nullptr, nullptr, GR_NULL_WINDOW, nullptr);
        return nullptr;
    }
    GraphObject* chart = nullptr;
    switch (d->kind) {
    case CHART_LINE:
    case CHART_POLAR:
    case CHART_BAR:
    case CHART_HILO:
    case CHART_HISTOGRAM:
    case CHART_SCATTER:
    case CHART_BOX:
    case CHART_AREA:
    case CHART_STACKED_BAR: chart = build_xy_chart(display, drawable, d); break;
    case CHART_SURFACE: chart = build_surface_chart(display, drawable, d); break;
    case CHART_PIE: chart = build_pie_chart(display, drawable, d); break;
    case CHART_CONTOUR: chart = build_contour_chart(display, drawable, d); break;
    case CHART_CONTROL: chart = build_control_chart(display, drawable, d); break;
    default:
        report_graph_error(50, nullptr, nullptr, GR_BAD_GRAPH_TYPE, nullptr);
        return nullptr;
    }
    if (!chart) return nullptr;
    // Surface and contour charts are the kinds that skip annotations; pie and control charts take
    // them like the xy kinds. No annotations means nothing is added.
    if (d->kind != CHART_SURFACE && d->kind != CHART_CONTOUR)
        if (GraphObject* annotations = build_annotations(d)) obj_add(chart, annotations);
    return chart;
}

// Only the pointer to the new description is kept. The caller receives the wrapper and has to
// attach it to that description.
GraphObject* copy_graph_instance(int workbook, int graph, GraphDescription* description) {
    GraphInstance* source = graph_instance(workbook, graph);
    if (!source) return nullptr;
    set_current_graph_workbook(workbook);
    GraphInstance* copy = static_cast<GraphInstance*>(QLmalloc(sizeof(GraphInstance)));
    copy->description = description;
    copy->window = source->window;
    // Each copy is one message 3 to a whole tree, so that the relative
    // points in it refer to the copied objects, not to the source's.
    copy->tree = source->tree ? obj_copy(source->tree) : nullptr;
    // The pick list is copied apart from the tree, so the copy can be picked without being drawn
    // again and either instance can be destroyed on its own.
    copy->picks = source->picks ? obj_copy(source->picks) : nullptr;
    copy->drawn_with_error = source->drawn_with_error;
    return wrap_instance(copy);
}

// The instance itself survives without tree and picks; the next draw_graph fills it again, and
// until then picking returns 0.
void clear_graph_objects(int workbook, int graph) {
    GraphInstance* instance = graph_instance(workbook, graph);
    if (!instance) return;
    set_current_graph_workbook(workbook);
    destroy_objects(instance);
}

// The order matters: the objects are reached through the instance and the instance through the
// wrapper, so the wrapper goes last. The description's pointer is not cleared here;
// destroy_graph_instance does that for a graph in its slot.
void free_instance_object(GraphObject* wrapper) {
    GraphInstance* instance = instance_of(wrapper);
    if (!instance) return;
    destroy_objects(instance);
    QLfree(instance);
    free_object(wrapper);
}

void destroy_graph_instance(int workbook, int graph) {
    GraphDescription* d = graph_by_number(workbook, graph);
    if (!d || !d->instance) return;
    set_current_graph_workbook(workbook);
    free_instance_object(d->instance);
    // Without this, the next drawing would take the freed wrapper for a live instance and not
    // create a new one.
    d->instance = nullptr;
}

void free_graph(int workbook, int graph) {
    // Through the slot, so that it does not keep the freed description.
    delete_graph(workbook, graph);
}

void graph_plot_box_of_size(int workbook, int graph, int width, int height, BoundingBox* box) {
    double w = width, h = height;
    const int char_width = graph_char_width(workbook), line_height = graph_line_height(workbook);
    // Both character units must be positive for the description's size to count; otherwise the
    // size passed in stays. With 8 by 16 pixel characters, a graph of 80 by 24 is 640 by 384
    // pixels, and its box runs from 32 to 608 in x and from 364.8 to 19.2 in y.
    if (GraphDescription* d = graph_by_number(workbook, graph); d && char_width > 0 && line_height > 0) {
        w = d->width * char_width;
        h = d->height * line_height;
    }
    box->minimum = {static_cast<float>(0.05 * w), static_cast<float>(0.95 * h), 0.0f, VECTOR_VALID};
    box->maximum = {static_cast<float>(0.95 * w), static_cast<float>(0.05 * h), 0.0f, VECTOR_VALID};
    box->valid = 1;
}

// With 0 by 0 as the fallback, the box shrinks to the origin when the character units are unknown.
void graph_plot_box(int workbook, int graph, BoundingBox* box) { graph_plot_box_of_size(workbook, graph, 0, 0, box); }

// The same 640 by 384 graph gives x from 312 to 328 and y from 200 to 184. Without a description
// the square lies around the origin.
void graph_center_box(int workbook, int graph, BoundingBox* box) {
    double w = 0, h = 0;
    if (GraphDescription* d = graph_by_number(workbook, graph)) {
        w = d->width * graph_char_width(workbook);
        h = d->height * graph_line_height(workbook);
    }
    box->minimum = {static_cast<float>(w / 2 - 8), static_cast<float>(h / 2 + 8), 0.0f, VECTOR_VALID};
    box->maximum = {static_cast<float>(w / 2 + 8), static_cast<float>(h / 2 - 8), 0.0f, VECTOR_VALID};
    box->valid = 1;
}

namespace {

// A flat side pulled apart by half a unit, or by a few steps of single
// precision where half a unit is lost in it.
void widen_flat(float* low, float* high) {
    // Only exactly equal ends are touched, so a very narrow side stays as it is. A side at 3
    // becomes 2.5 to 3.5. At 1e8, where neighbouring floats are 8 apart, half a unit would vanish,
    // so the relative term gives about 48 instead.
    if (*low != *high) return;
    const float d = std::fmax(0.5f, std::fabs(*high) * 4 * FLT_EPSILON);
    *low -= d;
    *high += d;
}

}  // namespace

// Works on copies of the limits, so widening never changes the caller's box. A world from 0 to 10
// both ways and a window from (40, 380) to (760, 20) give a = 72, c = 40, e = -36 and f = 380: y =
// 0 lands on 380 and y = 10 on 20.
void map_box_to_box(const BoundingBox* world, const BoundingBox* window, Matrix2D* out) {
    float x0 = world->minimum.x, x1 = world->maximum.x, y0 = world->minimum.y, y1 = world->maximum.y;
    widen_flat(&x0, &x1);
    widen_flat(&y0, &y1);
    // The differences are taken in double to keep digits that single precision would lose, and the
    // widening above keeps the divisor from being zero for a flat side.
    const double sx = (static_cast<double>(window->minimum.x) - window->maximum.x) / (static_cast<double>(x0) - x1);
    const double sy = (static_cast<double>(window->minimum.y) - window->maximum.y) / (static_cast<double>(y0) - y1);
    out->a = static_cast<float>(sx);
    out->b = 0.0f;
    out->c = static_cast<float>(window->minimum.x - x0 * sx);
    out->d = 0.0f;
    out->e = static_cast<float>(sy);
    out->f = static_cast<float>(window->minimum.y - y0 * sy);
}

int pick_graph_point(int workbook, int graph, float x, float y, RangeRef* first, RangeRef* second) {
    GraphInstance* instance = graph_instance(workbook, graph);
    if (!instance || !instance->picks) return 0;
    set_current_graph_workbook(workbook);
    GraphObject* nearest = nullptr;
    // Equal to the distance that an area without vertices reports, so the strict comparison below
    // never selects one.
    double best = 1e37;
    ListNode* head = container_children(instance->picks);
    ListNode* last = head;
    while (last && last->next) last = last->next;
    // The search runs from the tail to the head. Of entries at equal distance, the one nearer the
    // tail wins, and the first at distance 0 ends the search.
    for (ListNode* n = last; n; n = n->previous) {
        GraphObject* candidate = static_cast<GraphObject*>(n->data);
        const double distance = send_message(candidate, OBJ_PICK_DISTANCE, {static_cast<double>(x), static_cast<double>(y)}).d;
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
        if (distance <= 0) break;
    }
    if (!nearest) return 0;
    PickInfo info = {};
    // Must follow the distance message: a pixel area moves its nearest vertex's cells into place
    // while answering that one, and this message only reads them.
    send_message(nearest, OBJ_PICK_INFO, {&info.valid1, &info.row1, &info.column1, &info.valid2, &info.row2, &info.column2});
    if (!info.valid1 && !info.valid2) return 0;
    // The entries hold rows and columns but no sheet, so the sheet current at the time of picking
    // is used.
    const int sheet = graph_current_sheet(workbook);
    // Either output may be null. A cell that is not valid is still written, with row 0 and its
    // column and sheet filled in; the flag bit goes into sheet1 alone.
    auto cell = [&](uint8_t valid, int row, int column, RangeRef* out) {
        if (!out) return;
        *out = {};
        out->row1 = out->row2 = row;
        out->col1 = out->col2 = static_cast<uint16_t>(column);
        out->sheet1 = static_cast<uint16_t>(sheet | RANGE_SINGLE_CELL);
        out->sheet2 = static_cast<uint16_t>(sheet);
        if (!valid) out->row1 = out->row2 = 0;
    };
    cell(info.valid1, info.row1, info.column1, first);
    cell(info.valid2, info.row2, info.column2, second);
    return 1;
}

// ---- the pick list of the drawing in progress ----

namespace {

// Points at the list without owning it; add and receiver are the looked-up method and the object
// it has to be called on.
struct PickList {
    GraphObject* list = nullptr;
    GraphMethod add = nullptr;
    GraphObject* receiver = nullptr;
};
PickList g_pick;

}  // namespace

void set_pick_list(GraphObject* list) {
    // Everything is cleared first, so passing null leaves no method or receiver of the former list
    // behind.
    g_pick = {};
    g_pick.list = list;
    if (list) g_pick.add = find_method(list, OBJ_ADD, &g_pick.receiver);
}

GraphObject* current_pick_list() { return g_pick.list; }

// Tests for a list before asking the point for its cells, which spares the message when nothing is
// being recorded. The point becomes an area with one vertex.
void add_pick_point(GraphObject* point, XPoint pixel) {
    if (!g_pick.list) return;
    PickInfo info = {};
    send_message(point, OBJ_PICK_INFO, {&info.valid1, &info.row1, &info.column1, &info.valid2, &info.row2, &info.column2});
    add_pick_area(1, &pixel, &info);
}

void add_pick_area(int count, const XPoint* pixels, const PickInfo* cells) {
    if (g_pick.list) add_pick_object(create_pixel_pick(count, pixels, cells));
}

// ---- selectable points and areas in pixels ----

namespace {

struct PixelVertex {
    XPoint pixel;
    PickInfo cells;
};

// A block of variable length: the vertices run on past the declared one, so it must be allocated
// with pixel_pick_size and never by sizeof.
struct PixelPick {
    PickInfo cells;  // the nearest vertex's, after a distance was asked
    int count;
    PixelVertex vertices[1];  // count of them
};

PixelPick* pixel_pick_of(GraphObject* o) { return static_cast<PixelPick*>(o->data); }

size_t pixel_pick_size(int count) {
    // An empty area still gets room for one vertex, so the block is never shorter than the
    // declared array.
    return offsetof(PixelPick, vertices) + sizeof(PixelVertex) * static_cast<size_t>(count > 0 ? count : 1);
}

// Declared ahead because pixpick_copy hands it to the new object, while its definition needs the
// methods below.
GraphMethod pixpick_func(GraphObject* object, int message, GraphObject** receiver);

GraphWord pixpick_destroy(GraphObject* self, const GraphWord*) {
    free_object(self);
    return GraphWord();
}

// The block holds plain values and no pointers, so copying its bytes gives an independent area,
// including the cells chosen by the last distance query.
GraphWord pixpick_copy(GraphObject* self, const GraphWord*) {
    const PixelPick* from = pixel_pick_of(self);
    GraphObject* copy = create_object_with_data(nullptr, pixel_pick_size(from->count), pixpick_func);
    memcpy(copy->data, from, pixel_pick_size(from->count));
    return GraphWord(copy);
}

// The six arguments are pointers in a fixed order, valid flags as bytes and rows and columns as
// ints; senders must pass exactly these types. Before a distance was asked, the cells are those of
// the first vertex.
GraphWord pixpick_info(GraphObject* self, const GraphWord* a) {
    const PickInfo& p = pixel_pick_of(self)->cells;
    *a[0].as<uint8_t>() = p.valid1;
    *a[1].as<int>() = p.row1;
    *a[2].as<int>() = p.column1;
    *a[3].as<uint8_t>() = p.valid2;
    *a[4].as<int>() = p.row2;
    *a[5].as<int>() = p.column2;
    return GraphWord();
}

// The distance of the nearest vertex (|dx| + |dy|), whose cells become the
// area's; 0 when the vertices wind around the pixel (more than a tenth of
// pi), 1e37 without vertices.
GraphWord pixpick_distance(GraphObject* self, const GraphWord* a) {
    PixelPick* p = pixel_pick_of(self);
    if (p->count <= 0) {
        // Clears the flags as well, so that a later info message shows no cell.
        p->cells.valid1 = p->cells.valid2 = 0;
        return GraphWord(1e37);
    }
    const double x = a[0].d, y = a[1].d;
    // Brings the step between two directions into -pi to pi, so that crossing the cut of atan2
    // does not count as a turn: from 3.0 to -3.0 the step -6.0 becomes about 0.28.
    auto wrapped = [](double d) {
        while (d > M_PI) d -= 2 * M_PI;
        while (d < -M_PI) d += 2 * M_PI;
        return d;
    };
    double nearest = 0, winding = 0, first_angle = 0, previous_angle = 0;
    int nearest_vertex = 0;
    for (int k = 0; k < p->count; ++k) {
        const XPoint v = p->vertices[k].pixel;
        // For the pixel (10, 10) and a vertex at (13, 6) this is 3 + 4 = 7.
        const double distance = std::fabs(x - v.x) + std::fabs(v.y - y);
        if (k == 0 || distance < nearest) {
            nearest = distance;
            nearest_vertex = k;
        }
        const double angle = std::atan2(v.y - y, v.x - x);
        if (k == 0) first_angle = angle;
        else winding += wrapped(angle - previous_angle);
        previous_angle = angle;
    }
    // The step back to the first vertex closes the outline; without it the sum for a pixel outside
    // would not return to 0. A single vertex adds 0 here, so it is judged by distance alone.
    winding += wrapped(first_angle - previous_angle);
    p->cells = p->vertices[nearest_vertex].cells;
    // A closed outline sums to about 0 around a pixel outside it and to 2 pi or more, either way
    // round, when it winds around the pixel. A square centred on the pixel makes four steps of pi
    // / 2, about 6.28, so the distance is 0. The threshold only has to absorb rounding.
    return GraphWord(std::fabs(winding) > 0.3141592653589793 ? 0.0 : nearest);
}

// Drawing, measuring and transforming are accepted and do nothing, since an area is already in
// pixels. An unlisted message gives null, which is left to dispatch_to.
GraphMethod pixpick_method(int message) {
    switch (message) {
    case OBJ_DESTROY: return pixpick_destroy;
    case OBJ_COPY: return pixpick_copy;
    case OBJ_PICK_INFO: return pixpick_info;
    case OBJ_PICK_DISTANCE: return pixpick_distance;
    case OBJ_DUMP:
    case OBJ_TRANSFORM:
    case OBJ_BBOX:
    case OBJ_DRAW_X:
    case OBJ_DRAW_OUTPUT:
    case OBJ_IDRAW:
    case OBJ_COLLECT: return nop_method;
    default: return nullptr;
    }
}

GraphMethod pixpick_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("pixpick_func", o, n, r, o ? pixpick_method(n) : nullptr);
}

}  // namespace

// The two arrays run in parallel with count entries each. A negative count is taken as 0, and then
// neither array is read.
GraphObject* create_pixel_pick(int count, const XPoint* pixels, const PickInfo* cells) {
    if (count < 0) count = 0;
    GraphObject* o = create_object_with_data(nullptr, pixel_pick_size(count), pixpick_func);
    PixelPick* p = pixel_pick_of(o);
    p->cells = count > 0 ? cells[0] : PickInfo{};
    p->count = count;
    for (int k = 0; k < count; ++k) p->vertices[k] = {pixels[k], cells[k]};
    return o;
}

// Takes over the object in both cases, so the caller must not use or destroy it afterwards.
void add_pick_object(GraphObject* object) {
    if (!g_pick.list) {
        obj_destroy(object);
        return;
    }
    const GraphWord child[1] = {GraphWord(object)};
    // Calls the method found by set_pick_list directly, which saves a lookup for each object
    // registered.
    g_pick.add(g_pick.receiver, child);
}
