/*
 * Draws a chart, or the turning cube, onto an X drawable. A chart drawing clears the error state,
 * sets the global graph context, rebuilds the chart tree with a fresh pick list installed,
 * measures the tree without and with its decorations to fit it into the plot box, then fills the
 * background and draws. The tree, the pick list and the fitted transform stay in the graph's
 * instance after the call. The context, the error state, the decoration switch and the current
 * pick list are global, so the order of these steps matters. The cube is kept between calls, and
 * each view turns a copy.
 */
#include "charts/graph_draw.h"

#include <cmath>
#include <numbers>

#include "charts/attributes.h"
#include "charts/graph_context.h"
#include "charts/graph_instance.h"
#include "charts/graph_ranges.h"
#include "charts/graph_util.h"
#include "charts/patterns.h"
#include "charts/shapes.h"
#include "charts/surface.h"
#include "charts/text.h"
#include "model/qlg_error.h"

namespace {

// Both sizes are zeroed first, so a query that fails without filling them reads as 0 by 0. The
// callers ignore the result and test the sizes, which sends such a drawable down their too-small
// branch.
bool drawable_size(Display* display, Drawable drawable, unsigned* width, unsigned* height) {
    Window root;
    int x, y;
    unsigned border, depth;
    *width = *height = 0;
    return XGetGeometry(display, drawable, &root, &x, &y, width, height, &border, &depth) != 0;
}

// Leaves the global decoration switch at the value passed here and does not put the old one back.
BoundingBox tree_box(GraphObject* tree, const Matrix2D* device, int decorations) {
    BoundingBox box;
    init_empty_box(&box);
    set_bbox_with_decorations(decorations);
    obj_bbox(tree, &box, device);
    return box;
}

// The transform that puts the tree's data into the plot box with room left
// for the labels and markers around it. When they leave the data 16 pixels
// or less, the data get 16 pixels and *squeezed is set.
Matrix2D fit_tree(GraphObject* tree, BoundingBox window, bool* squeezed) {
    *squeezed = false;
    Matrix2D identity;
    set_identity_matrix(&identity);
    // The data alone are measured first to get a provisional scale t. The second measurement takes
    // t as its device transform, because the room that decorations need depends on the scale.
    BoundingBox world = tree_box(tree, &identity, 0);
    // A tree that measures as empty gets the unit box, so that the mapping below has real limits
    // to work with.
    if (!world.valid) init_unit_box(&world);
    Matrix2D t;
    map_box_to_box(&world, &window, &t);
    const BoundingBox decorated = tree_box(tree, &t, 1);
    if (!decorated.valid) return t;
    // Each overhang is a difference in world units that the scale turns into pixels: with t.a =
    // 72, labels reaching 0.5 units left of the data give left = 36. The absolute value is needed
    // for top and bottom, where t.e is negative because window y grows downwards.
    const double left = std::fabs((world.minimum.x - decorated.minimum.x) * t.a);
    const double right = std::fabs((decorated.maximum.x - world.maximum.x) * t.a);
    const double top = std::fabs((decorated.maximum.y - world.maximum.y) * t.e);
    const double bottom = std::fabs((world.minimum.y - decorated.minimum.y) * t.e);
    // Window y grows downwards: the box minimum is the lower edge.
    double x0 = window.minimum.x + left, x1 = window.maximum.x - right;
    double y0 = window.minimum.y - bottom, y1 = window.maximum.y + top;
    // The missing width d is given back in proportion to the margins, so the larger margin loses
    // more. A window from 10 to 90 with left 60 and right 20 gives x0 = x1 = 70 and d = 16; x0
    // drops by 12 to 58, x1 rises by 4 to 74, and 16 pixels remain. Without margins the window
    // itself is too narrow and both ends move by d / 2.
    if (x0 + 16 >= x1) {
        const double d = x0 + 16 - x1, sum = left + right;
        x0 -= sum > 0 ? d * left / sum : d / 2;
        x1 += sum > 0 ? d * right / sum : d / 2;
        *squeezed = true;
    }
    // The same in y with the signs turned round, since y0 is the lower edge and the larger number;
    // afterwards y0 - y1 is 16.
    if (y1 + 16 >= y0) {
        const double d = y1 + 16 - y0, sum = top + bottom;
        y0 += sum > 0 ? d * bottom / sum : d / 2;
        y1 -= sum > 0 ? d * top / sum : d / 2;
        *squeezed = true;
    }
    BoundingBox shrunk = window;
    shrunk.minimum.x = static_cast<float>(x0);
    shrunk.maximum.x = static_cast<float>(x1);
    shrunk.minimum.y = static_cast<float>(y0);
    shrunk.maximum.y = static_cast<float>(y1);
    // The margins come from the first scale; the decorations are not measured again at this
    // smaller one.
    map_box_to_box(&world, &shrunk, &t);
    return t;
}

void fill_background(Display* display, Drawable drawable, GC gc, unsigned long pixel, unsigned width,
                     unsigned height) {
    // A filled rectangle takes the foreground colour, so a temporary GC carries the background
    // pixel there and the caller's GC stays unchanged. Function, plane mask and subwindow mode are
    // copied to make the fill act on the drawable as the drawing will.
    XGCValues values = {};
    values.foreground = values.background = pixel;
    GC fill = XCreateGC(display, drawable, GCForeground | GCBackground, &values);
    XCopyGC(display, gc, GCFunction | GCPlaneMask | GCSubwindowMode, fill);
    XFillRectangle(display, drawable, fill, 0, 0, width, height);
    XFreeGC(display, fill);
}

}  // namespace

int draw_graph(int workbook, int graph, Display* display, Drawable drawable, int report_size) {
    // Must come first: the later tests of graph_error_happened are meant to see errors of this
    // drawing, not of an earlier one.
    clear_graph_error();
    if (!display || !drawable) {
        report_graph_error(1000, nullptr, nullptr, GR_NULL_WINDOW, nullptr);
        return 0;
    }
    GraphDescription* d = graph_by_number(workbook, graph);
    if (!d) {
        create_graph(workbook, graph);  // reports the missing description
        return 0;
    }
    // Range refusals of this graph are told once for the same range texts.
    struct RangeReports {
        // Tied to the scope, so that each return below ends the reports that were begun here.
        RangeReports(int workbook, int graph) { begin_graph_range_reports(workbook, graph); }
        ~RangeReports() { end_graph_range_reports(); }
    } range_reports(workbook, graph);
    // create_graph only returns the wrapper; storing it here is what makes the description own it
    // and lets graph_instance find it.
    if (!d->instance) d->instance = create_graph(workbook, graph);
    GraphInstance* instance = graph_instance(workbook, graph);
    if (!instance) return 0;
    // Needed although create_graph sets the context too: an instance that already exists skips
    // that call, and the context may still be another graph's. The background colour read below
    // depends on it.
    set_graph_context(d);
    load_graph_colours(display, workbook);
    const unsigned long background = colour_slot_pixel(current_graph_background());
    XGCValues values = {};
    values.background = background;
    // With this off, copies made through the GC do not send GraphicsExpose or NoExpose events to
    // the program.
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, drawable, GCBackground | GCGraphicsExposures, &values);
    create_pattern_bitmaps(display);
    create_marker_bitmaps(display);

    if (instance->picks) {
        // The old list is taken out of use before it is destroyed, or the global pick state would
        // keep pointing at freed memory.
        if (instance->picks == current_pick_list()) set_pick_list(nullptr);
        obj_destroy(instance->picks);
    }
    instance->picks = create_display_list();
    // Installed before the tree is built and removed after the drawing, so that whatever registers
    // in either step lands in this instance's list.
    set_pick_list(instance->picks);
    if (instance->tree) obj_destroy(instance->tree);
    set_bbox_with_decorations(1);
    instance->tree = build_chart(display, drawable, d);
    // Taken before fitting and drawing, so it records errors up to the end of the build and none
    // from the later steps.
    instance->drawn_with_error = graph_error_happened();

    // A chart with an error of its own shows only its background whatever
    // its size: that error is the one told, with no word on the room.
    bool too_small = false;
    unsigned width = 0, height = 0;
    drawable_size(display, drawable, &width, &height);
    // The tree is built even for a drawable this small, so an error from building is already known
    // here and keeps too_small false.
    if (width <= 16 || height <= 16) {
        // Nothing is drawn, as for an error.
        too_small = !graph_error_happened();
        restore_graph_error(1);
    } else if (!instance->tree) {
        fill_background(display, drawable, gc, background, width, height);
    } else {
        BoundingBox window;
        // The drawable's size is only a fallback here; the description's size in character units
        // is used when those units are known.
        graph_plot_box_of_size(workbook, graph, static_cast<int>(width), static_cast<int>(height), &window);
        bool squeezed = false;
        instance->window = fit_tree(instance->tree, window, &squeezed);
        set_bbox_with_decorations(1);
        fill_background(display, drawable, gc, background, width, height);
        // Squeezed, the chart is still drawn.
        too_small = squeezed && !graph_error_happened();
        if (!graph_error_happened()) obj_draw_x(instance->tree, &instance->window, display, drawable, gc, nullptr);
    }
    // Only the registration ends. The list stays in instance->picks, where pick_graph_point
    // searches it.
    set_pick_list(nullptr);
    XFreeGC(display, gc);
    if (too_small && report_size) report_graph_size(workbook);
    // The result does not depend on report_size, so a caller that suppressed the message can still
    // give it later.
    return too_small ? 1 : 0;
}

// Makes no instance and builds no tree. A graph number without a description returns early and
// leaves the current context as it was.
void prepare_graph_context(int workbook, int graph, Display* display, Drawable drawable) {
    if (!display || !drawable) {
        report_graph_error(1000, nullptr, nullptr, GR_NULL_WINDOW, nullptr);
        return;
    }
    GraphDescription* d = graph_by_number(workbook, graph);
    if (!d) return;
    set_graph_context(d);
    load_graph_colours(display, workbook);
    XGCValues values = {};
    values.background = colour_slot_pixel(current_graph_background());
    GC gc = XCreateGC(display, drawable, GCBackground, &values);
    XFreeGC(display, gc);
}

// ---- the compass ----

namespace {

// Holds the unturned cube for one display; a call with another display builds a new one.
struct Compass {
    Display* display = nullptr;
    GraphObject* cube = nullptr;
};
Compass g_compass;

// The corners must be given in order around the quad, not row by row.
GraphObject* face(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                  float y3, float z3) {
    void* mesh = make_array_3d(sizeof(float), 0, 0, 0, 2, 2, 3);
    const float corners[4][3] = {{x0, y0, z0}, {x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}};
    // Mesh points (0,0), (1,0), (1,1), (0,1) in the quad's order.
    const int places[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The table turns walking order into mesh indices: for the corners (0,0,0), (1,0,0), (1,1,0),
    // (0,1,0), the third goes to mesh point (1,1) and the fourth to (0,1). Filling the mesh row by
    // row instead would cross two sides of the quad.
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) array_3d_at<float>(mesh, 0, 0, 0, places[k][0], places[k][1], c) = corners[k][c];
    GraphObject* quad = create_mesh_quad(mesh, 0, 0, line_style_by_index(2), 0, colour_slot_by_index(2),
                                         marker_by_index(1), colour_slot_by_index(1));
    free_array_3d(mesh, 0, 0, 0, 2, 2, 3);
    return quad;
}

// The three faces z = 0, x = 1 and y = 1 share the corner (1,1,0); the other three are not built.
GraphObject* build_compass() {
    GraphObject* cube = create_display_list();
    obj_add(cube, face(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0));
    obj_add(cube, face(1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1));
    obj_add(cube, face(0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1));
    // One line runs along a y edge, an x edge and a z edge in turn, 0.02 outside the cube so that
    // it does not coincide with the edges of the faces.
    GraphObject* edges = create_line(line_style_by_index(2), 1, colour_slot_by_index(2), marker_by_index(1), 0);
    obj_add(edges, create_point_3d(-0.02f, 1.02f, -0.02f, 0, 0, 0));
    obj_add(edges, create_point_3d(-0.02f, -0.02f, -0.02f, 0, 0, 0));
    obj_add(edges, create_point_3d(1.02f, -0.02f, -0.02f, 0, 0, 0));
    obj_add(edges, create_point_3d(1.02f, -0.02f, 1.02f, 0, 0, 0));
    obj_add(cube, edges);
    // Each label stands halfway along one leg of that line, 0.1 outside the cube.
    const struct {
        const char* name;
        float x, y, z;
    } labels[3] = {{"X", 0.5f, -0.1f, 0.0f}, {"Y", -0.1f, 0.5f, 0.0f}, {"Z", 1.1f, -0.1f, 0.5f}};
    for (const auto& l : labels) {
        GraphObject* link = create_link(create_tack_3d(l.x, l.y, l.z, 0, 0, 0));
        send_message(link, OBJ_ATTACH, {create_text(0, 0, l.name, colour_slot_by_index(2), 3, 1, 2), 0.5, 0.5, 0.5, 0.5});
        obj_add(cube, link);
    }
    return cube;
}

}  // namespace

void draw_compass(Display* display, Window window, GC gc, double theta, double phi) {
    if (!display || !window) {
        report_graph_error(1000, nullptr, nullptr, GR_NULL_WINDOW, nullptr);
        return;
    }
    if (g_compass.display != display) g_compass = {display, build_compass()};
    BoundingBox unit;
    init_unit_box(&unit);
    // This copy is turned to a fixed view only to find the scale. Because the scale does not
    // depend on theta and phi, the cube keeps its size while the angles change.
    GraphObject* reference = obj_copy(g_compass.cube);
    send_message(reference, OBJ_VIEW3D, {&unit, std::numbers::pi / 4, -std::numbers::pi / 4});
    unsigned width = 0, height = 0;
    drawable_size(display, window, &width, &height);
    if (width < 17 || height < 17) {
        report_graph_error(1000, nullptr, nullptr, GR_COMPASS_TOO_SMALL, nullptr);
        obj_destroy(reference);
        return;
    }
    BoundingBox box;
    // The middle 80% of the window, with the lower edge as the minimum: 200 by 200 pixels give x
    // from 20 to 180 and y from 180 to 20.
    box.minimum = {0.1f * width, 0.9f * height, 0.0f, VECTOR_VALID};
    box.maximum = {0.9f * width, 0.1f * height, 0.0f, VECTOR_VALID};
    box.valid = 1;
    Matrix2D identity, t;
    set_identity_matrix(&identity);
    BoundingBox plain = tree_box(reference, &identity, 0);
    map_box_to_box(&plain, &box, &t);
    BoundingBox decorated = tree_box(reference, &t, 1);
    // Unlike fit_tree, this maps the decorated box itself onto the window box, so the labels are
    // counted as part of the cube's extent.
    if (decorated.valid) map_box_to_box(&decorated, &box, &t);
    obj_destroy(reference);
    GraphObject* turned = obj_copy(g_compass.cube);
    send_message(turned, OBJ_VIEW3D, {&unit, theta, phi});
    XGCValues values = {};
    values.foreground = WhitePixel(display, DefaultScreen(display));
    GC white = XCreateGC(display, window, GCForeground, &values);
    XFillRectangle(display, window, white, 0, 0, width, height);
    XFreeGC(display, white);
    BoundingBox measured = tree_box(turned, &t, 1);
    (void)measured;
    obj_draw_x(turned, &t, display, window, gc, nullptr);
    obj_destroy(turned);
}
