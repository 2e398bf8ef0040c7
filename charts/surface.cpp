// Surfaces, contours and the BSP tree node.
#include "charts/surface.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "charts/datasets.h"
#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "charts/graph_instance.h"
#include "charts/graph_util.h"
#include "charts/shapes.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"

namespace {

// The data behind a surf_func object. It owns mesh, cells and z_indexes, which free_mesh releases
// and surf_copy duplicates; the data set, colours, pattern and ramp are borrowed and have to
// outlive it.
struct Surface {
    GraphObject* dataset;  // the dataset object it was made from (not owned)
    // Derived from the mesh by rebuild_box, so code that moves mesh points has to rebuild it
    // before the box is used.
    BoundingBox box;
    // The numbers of X and Y values. The arrays are indexed and freed with these counts, so they
    // must not change while the arrays exist.
    int nx, ny;
    void* mesh;  // nx x ny x 3 floats
    LineAttributes line;
    ColourSlot* line_colour;
    const FillPattern* pattern;
    ColourSlot* fill_colour;
    // Set from the data set or by a colouring message, and not freed with the surface.
    ColourSlot* ramp;
    int ramp_count;
    // One entry per mesh point is allocated, but just the (nx - 1) x (ny - 1) entries that stand
    // for cells are filled; a cell is named by its lowest i and j.
    void* cells;     // nx x ny bytes of ramp indexes, or null
    // Laid out as i * ny + j, so that corner_pick can get back from a mesh point to the sheet cell
    // of its height.
    int* z_indexes;  // the Z value of each mesh point (nx * ny), -1 for none
};

Surface* surface_of(GraphObject* o) { return static_cast<Surface*>(o->data); }

float* point_at(void* mesh, int i, int j) { return &array_3d_at<float>(mesh, 0, 0, 0, i, j, 0); }
uint8_t& cell_at(void* cells, int i, int j) { return array_2d_at<uint8_t>(cells, 0, 0, i, j); }

Vector3 vector_at(void* mesh, int i, int j) {
    const float* p = point_at(mesh, i, j);
    return {p[0], p[1], p[2], VECTOR_VALID};
}

// The bounds passed here have to match those used at allocation. The pointers are cleared so that
// later tests for null see the arrays as gone.
void free_mesh(Surface* s) {
    if (s->mesh) free_array_3d(s->mesh, 0, 0, 0, s->nx, s->ny, 3);
    if (s->cells) free_array_2d(s->cells, 0, 0, s->nx, s->ny);
    QLfree(s->z_indexes);
    s->mesh = s->cells = nullptr;
    s->z_indexes = nullptr;
}

// The 0-based place of a value in its range (generated positions count from 1).
int place_of(const GraphRange* r, int i) {
    const int ordinal = r->values[i].ordinal;
    return r->generated ? ordinal - 1 : ordinal;
}

// The Z value at mesh point (i, j): read along the rows of the Z block when
// the X range is one column, else along its columns.
int z_index(const DatasetData* data, int i, int j) {
    const GraphRange& x = data->ranges[RANGE_X];
    const GraphRange& y = data->ranges[RANGE_Y];
    const GraphRange& z = data->ranges[RANGE_Z];
    // The place comes from the value's ordinal and not from i or j, so a height is found by where
    // its X and Y values stand in their ranges.
    const int a = place_of(&x, i), b = place_of(&y, j);
    const int nx = x.count, ny = y.count;
    // A single cell counts as both row and column; together with generated or refused X ranges it
    // takes the second layout.
    const bool x_column = x.accepted && !x.generated && range_is_column(&x) && !range_is_row(&x);
    // With 3 X and 4 Y values, places a = 2 and b = 1 give 4 * 2 + 1 = 9 for an X column and 3 * 1
    // + 2 = 5 otherwise.
    const long k = x_column ? static_cast<long>(ny) * a + b : static_cast<long>(nx) * b + a;
    // A Z block smaller than the X by Y grid gives -1 for the points it does not reach;
    // mesh_height puts those at 0 and corner_pick gives them no cell.
    return k >= 0 && k < z.count ? static_cast<int>(k) : -1;
}

float mesh_height(const DatasetData* data, int k) {
    if (k < 0) return 0.0f;
    int empty = 0;
    const float z = range_value_number(&data->ranges[RANGE_Z].values[k], &empty);
    return empty ? 0.0f : z;  // an empty cell lies at height 0, not at its place number
}

void rebuild_box(Surface* s) {
    // Starting from an empty box lets it shrink as well as grow when the mesh has moved.
    init_empty_box(&s->box);
    for (int i = 0; i < s->nx; ++i)
        for (int j = 0; j < s->ny; ++j) {
            const Vector3 v = vector_at(s->mesh, i, j);
            extend_box_by_point(&v, &s->box, &s->box);
        }
}

// Overwrites the pointers without freeing them, so s must be fresh, as new_surface_data makes it.
// The counts are set first because the allocations and both loops depend on them.
void init_surface_data(DatasetData* data, Surface* s) {
    s->dataset = data->object;
    s->nx = data->ranges[RANGE_X].count;
    s->ny = data->ranges[RANGE_Y].count;
    init_empty_box(&s->box);
    s->mesh = make_array_3d(sizeof(float), 0, 0, 0, s->nx, s->ny, 3);
    s->line = data->line;
    // The colour is taken through the data set's own line attributes, not through the copy stored
    // one step before.
    s->line_colour = get_line_colour(&data->line);
    s->pattern = data->pattern;
    s->fill_colour = data->fill_colour;
    s->ramp = data->shading;
    s->ramp_count = data->shading_count;
    s->cells = nullptr;
    // Without any mesh points there is no index array; corner_pick and surf_copy both test for
    // that.
    s->z_indexes = s->nx > 0 && s->ny > 0
                       ? static_cast<int*>(QLmalloc(sizeof(int) * static_cast<size_t>(s->nx) * static_cast<size_t>(s->ny)))
                       : nullptr;
    for (int i = 0; i < s->nx; ++i)
        for (int j = 0; j < s->ny; ++j) {
            // The flag is set but not looked at for X and Y: an empty cell there keeps the number
            // range_value_number gives it. For Z, mesh_height does look at its own flag.
            int empty = 0;
            float* p = point_at(s->mesh, i, j);
            p[0] = range_value_number(&data->ranges[RANGE_X].values[i], &empty);
            p[1] = range_value_number(&data->ranges[RANGE_Y].values[j], &empty);
            const int k = z_index(data, i, j);
            s->z_indexes[i * s->ny + j] = k;
            p[2] = mesh_height(data, k);
        }
    rebuild_box(s);
}

ColourSlot* cell_colour(const Surface* s, int i, int j) {
    // Until surf_shade or surf_height_colours has filled the cells, the whole surface has the
    // plain fill colour.
    if (!s->cells || !s->ramp || s->ramp_count <= 0) return s->fill_colour;
    // The index is held to the last slot of the ramp, so a stored byte cannot lead past its end.
    return &s->ramp[std::min<int>(cell_at(s->cells, i, j), s->ramp_count - 1)];
}

// Drops any earlier colouring and allocates the index array anew; the caller then has to fill it
// for each cell. The ramp is kept by pointer, so it must stay alive as long as the surface uses
// it.
void new_cells(Surface* s, ColourSlot* ramp, int n) {
    if (s->cells) free_array_2d(s->cells, 0, 0, s->nx, s->ny);
    s->cells = make_array_2d(1, 0, 0, s->nx, s->ny);
    s->ramp = ramp;
    s->ramp_count = n;
}

int clamp_index(double v, int n) {
    // Written as a negated comparison so that NaN, as well as negative values, ends in slot 0.
    if (!(v >= 0)) return 0;
    // The limit is tested before the cast, since converting a double outside the range of int is
    // undefined. With n = 8, the value 8 gives 7. n must be at least 1.
    return v >= n ? n - 1 : static_cast<int>(v);
}

// ---- the pick information of a corner ----

PickInfo corner_pick(const Surface* s, int i, int j) {
    PickInfo info = {};
    const DatasetData* data = dataset_data(s->dataset);
    const int k = s->z_indexes ? s->z_indexes[i * s->ny + j] : -1;
    if (!data || k < 0) return info;
    int valid = 0, row = 0, column = 0;
    range_value_cell(&data->ranges[RANGE_Z], k, &valid, &row, &column);
    info = {static_cast<uint8_t>(valid), row, column, static_cast<uint8_t>(valid), row, column};
    return info;
}

// The cell's area on the screen, each corner with the cell of its height.
void add_selectable_cell(const Surface* s, int i, int j, const XPoint corners[4]) {
    // The index pairs go round the cell in the same order as the caller's corners; if the two
    // orders differed, a corner would report its neighbour's cell.
    const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
    PickInfo cells[4];
    for (int k = 0; k < 4; ++k) cells[k] = corner_pick(s, ci[k], cj[k]);
    add_pick_area(4, corners, cells);
}

// ---- drawing on X ----

struct SurfaceGcs {
    Display* display = nullptr;
    unsigned depth = 0;
    GC fill = nullptr, line = nullptr;
};
// One pair of GCs serves the surfaces drawn on X. surf_draw_x copies the caller's GC into it
// before each drawing, so settings of an earlier surface do not carry over.
SurfaceGcs g_gcs;

// Makes sure g_gcs fits the drawable. X allows a GC to be used just with drawables of the depth it
// was made for, so a change of depth frees the pair and makes a new one, while an unchanged depth
// keeps it.
void prepare_gcs(Display* display, Drawable drawable) {
    Window root;
    int x, y;
    unsigned w, h, border, depth = 0;
    if (g_gcs.display != display) g_gcs = SurfaceGcs{};  // another server: its GCs went with it
    if (g_gcs.fill) {
        XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth);
        if (depth == g_gcs.depth) return;
        XFreeGC(display, g_gcs.fill);
        XFreeGC(display, g_gcs.line);
    } else {
        XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth);
    }
    g_gcs.display = display;
    g_gcs.depth = depth;
    g_gcs.fill = XCreateGC(display, drawable, 0, nullptr);
    g_gcs.line = XCreateGC(display, drawable, 0, nullptr);
}

// Draws the mesh with the words a[0] matrix, a[1] display, a[2] drawable, a[3] caller's GC and
// a[4] the device box to be redrawn. A surface with a base, as create_contour_surface makes,
// passes the message on and draws no mesh itself.
GraphWord surf_draw_x(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    if (self->base) {
        GraphObject* receiver = nullptr;
        return find_method(self->base, OBJ_DRAW_X, &receiver)(receiver, a);
    }
    if (s->nx < 2 || s->ny < 2) return GraphWord();
    const Matrix2D* m = a[0].as<Matrix2D>();
    BoundingBox on_device;
    init_empty_box(&on_device);
    transform_box(m, &s->box, &on_device);
    // A surface whose transformed box lies outside the redrawn area is skipped before any server
    // request is made.
    if (!boxes_overlap(&on_device, a[4].as<BoundingBox>())) return GraphWord();
    Display* display = a[1].as<Display>();
    const Drawable drawable = static_cast<Drawable>(a[2].i);
    GC caller = static_cast<GC>(a[3].p);
    // A mask with each GC component bit set, so XCopyGC takes over everything, including the
    // caller's clipping.
    const unsigned long all = (1UL << (GCLastBit + 1)) - 1;
    prepare_gcs(display, drawable);
    create_pattern_bitmaps(display);
    XCopyGC(display, caller, all, g_gcs.fill);
    XSetFunction(display, g_gcs.fill, GXcopy);
    XSetFillStyle(display, g_gcs.fill, FillOpaqueStippled);
    XSetFillRule(display, g_gcs.fill, WindingRule);
    // Copied after the drawing function is set, so the line GC inherits GXcopy; its fill style is
    // then turned back to solid, as lines would otherwise be stippled too.
    XCopyGC(display, g_gcs.fill, all, g_gcs.line);
    XSetFillStyle(display, g_gcs.line, FillSolid);
    XSetForeground(display, g_gcs.line, colour_slot_pixel(s->line_colour));
    XSetLineAttributes(display, g_gcs.line, 0, style_is_solid(&s->line) ? LineSolid : LineOnOffDash, CapRound,
                       JoinRound);
    set_gc_dashes(display, g_gcs.line, &s->line);
    const bool drawn = !style_not_drawn(&s->line);
    // Points are transformed once and looked up afterwards, because an inner mesh point is a
    // corner of four cells.
    std::vector<XPoint> pixels(static_cast<size_t>(s->nx) * static_cast<size_t>(s->ny));
    auto P = [&](int i, int j) -> XPoint& { return pixels[static_cast<size_t>(i) * s->ny + j]; };
    for (int i = 0; i < s->nx; ++i)
        for (int j = 0; j < s->ny; ++j) {
            Vector3 p = vector_at(s->mesh, i, j);
            transform_vector(m, &p, &p);
            P(i, j) = {x_coordinate(p.x), x_coordinate(p.y)};
        }
    const Pixmap stipple = pattern_bitmap(s->pattern ? s->pattern : fill_pattern_by_index(2));
    if (stipple) XSetStipple(display, g_gcs.fill, stipple);
    const bool picking = current_pick_list() != nullptr;
    // Cells are painted from the highest indexes to the lowest, so a cell nearer to (0, 0) covers
    // those painted before it. surf_draw_output keeps the same order.
    for (int j = s->ny - 2; j >= 0; --j)
        for (int i = s->nx - 2; i >= 0; --i) {
            XSetForeground(display, g_gcs.fill, colour_slot_pixel(cell_colour(s, i, j)));
            XPoint first[3] = {P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)};
            XFillPolygon(display, drawable, g_gcs.fill, first, 3, Convex, CoordModeOrigin);
            // Three points make an open line: just the two outer edges of this triangle are drawn,
            // not the diagonal.
            if (drawn) XDrawLines(display, drawable, g_gcs.line, first, 3, CoordModeOrigin);
            XPoint second[3] = {P(i, j + 1), P(i + 1, j), P(i, j)};
            XFillPolygon(display, drawable, g_gcs.fill, second, 3, Convex, CoordModeOrigin);
            // The other two edges of an inner cell are the outer edges of its neighbours at i - 1
            // and j - 1, which are painted later. At i = 0 or j = 0 one such neighbour is absent,
            // so both edges are drawn here.
            if (drawn && (j == 0 || i == 0)) {
                XPoint edge[3] = {P(i + 1, j), P(i, j), P(i, j + 1)};
                XDrawLines(display, drawable, g_gcs.line, edge, 3, CoordModeOrigin);
            }
            if (drawn) {
                // A cell folded over its diagonal on the screen shows the diagonal.
                const XPoint q1 = P(i, j + 1), q2 = P(i + 1, j);
                // Makes the sign of the side test independent of whether the diagonal runs left or
                // right on the screen.
                const double sign = q2.x >= q1.x ? 1.0 : -1.0;
                // Computed in double, since the differences of two 16-bit coordinates can reach
                // 65535 and their product would not fit a 32-bit int.
                auto side = [&](const XPoint& p) {
                    return sign * (static_cast<double>(q2.y - q1.y) * (p.x - q1.x) -
                                   static_cast<double>(p.y - q1.y) * (q2.x - q1.x));
                };
                // Take a diagonal from (0, 0) to (10, 10). Corners at (10, 0) and (0, 10) give 100
                // and -100, so both tests are false and the cell lies open. Moving the first
                // corner to (2, 8) gives -60: the tests differ, both corners are on one side, and
                // the diagonal is drawn as a fold.
                const bool above = side(P(i + 1, j + 1)) < 0, below = side(P(i, j)) > 0;
                if (above != below) XDrawLine(display, drawable, g_gcs.line, q2.x, q2.y, q1.x, q1.y);
            }
            if (picking) {
                const XPoint corners[4] = {P(i, j), P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)};
                add_selectable_cell(s, i, j, corners);
            }
        }
    return GraphWord();
}

// ---- drawing through the output layer ----

int rgb_of(const ColourSlot* slot) {
    if (!slot) return 0;
    // Limits each part to 0..1 and cuts off the fraction, so 0.5 becomes 127; NaN fails the first
    // test and becomes 0. Red 1, green 0.5 and blue 0 give 0xFF7F00.
    auto byte = [](float v) { return static_cast<int>((v > 0 ? (v < 1 ? v : 1) : 0) * 255.0f); };
    return byte(slot->red) * 65536 + byte(slot->green) * 256 + byte(slot->blue);
}

// The counterpart of surf_draw_x for the output layer, with the print job in a[4]. Cells go out as
// whole quadrilaterals here, without the split into triangles or the fold test.
GraphWord surf_draw_output(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    if (self->base) {
        GraphObject* receiver = nullptr;
        return find_method(self->base, OBJ_DRAW_OUTPUT, &receiver)(receiver, a);
    }
    PrintJob* job = a[4].as<PrintJob>();
    GraphicsContext* context = job ? job->context : nullptr;
    if (!context || s->nx < 2 || s->ny < 2) return GraphWord();
    // Line style, fill mode and scale are remembered and put back at the end. The early return
    // stands before the first change, so it has nothing to restore.
    const int kept_style = output_line_style(context), kept_mode = output_fill_mode(context);
    output_set_line_style(context, print_line_style(line_style_index(&s->line)));
    output_set_fill_mode(context, 1);
    output_set_color(context, job_colour_rgb(job, s->line_colour));
    const double scale_x = output_scale_x(context), scale_y = output_scale_y(context);
    std::vector<Vector3> points(static_cast<size_t>(s->nx) * static_cast<size_t>(s->ny));
    for (int i = 0; i < s->nx; ++i)
        for (int j = 0; j < s->ny; ++j) {
            Vector3 p = vector_at(s->mesh, i, j);
            transform_vector(a[0].as<Matrix2D>(), &p, &p);
            points[static_cast<size_t>(i) * s->ny + j] = p;
        }
    auto P = [&](int i, int j) { return points[static_cast<size_t>(i) * s->ny + j]; };
    const bool drawn = !style_not_drawn(&s->line);
    for (int j = s->ny - 2; j >= 0; --j)
        for (int i = s->nx - 2; i >= 0; --i) {
            output_set_fill_color(context, rgb_of(cell_colour(s, i, j)));
            const Vector3 c[4] = {P(i, j), P(i + 1, j), P(i + 1, j + 1), P(i, j + 1)};
            const double xs[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
            // The y coordinates change sign on their way from the transformed points to the output
            // layer.
            const double ys[4] = {-c[0].y, -c[1].y, -c[2].y, -c[3].y};
            output_move_to(context, xs[0], ys[0]);
            output_fill_polygon(context, xs, ys, 4);
            if (drawn) output_polygon(context, xs, ys, 4);
        }
    output_set_scale(context, scale_x, scale_y);
    output_set_fill_mode(context, kept_mode);
    output_set_line_style(context, kept_style);
    return GraphWord();
}

// ---- idraw ----

GraphWord surf_idraw(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    if (self->base) {
        GraphObject* receiver = nullptr;
        return find_method(self->base, OBJ_IDRAW, &receiver)(receiver, a);
    }
    // Needs no size check of its own: with fewer than two points in a direction the start index is
    // negative and the loop does not run.
    for (int j = s->ny - 2; j >= 0; --j)
        for (int i = s->nx - 2; i >= 0; --i) {
            // Each cell becomes a temporary polygon that answers the message in the surface's
            // place and is destroyed at once, so the receiver of the output must not hold on to
            // it.
            GraphObject* cell = create_cell_polygon(s->mesh, i, j, get_line_style(&s->line), get_line_width(&s->line),
                                                    s->line_colour, get_line_marker(&s->line), cell_colour(s, i, j));
            send_message(cell, OBJ_IDRAW, {a[0], a[1], a[2], a[3], a[4], a[5]});
            obj_destroy(cell);
        }
    return GraphWord();
}

// ---- colours ----

GraphWord surf_shade(GraphObject* self, const GraphWord* a) {
    // Colours each cell by the angle between its face and the light. It needs the real heights, so
    // it has to run before surf_view3d, which sets them to 0.
    Surface* s = surface_of(self);
    ColourSlot* ramp = a[0].as<ColourSlot>();
    const int n = static_cast<int>(a[1].i);
    if (!ramp || n <= 0 || s->nx < 2 || s->ny < 2) return GraphWord();
    new_cells(s, ramp, n);
    const DatasetData* data = dataset_data(s->dataset);
    // This direction serves just when the surface has no data set data to take a light from.
    Vector3 light = {0.0f, -1.0f, 1.0f, VECTOR_VALID};
    if (data) light = {data->light[0], data->light[1], data->light[2], VECTOR_VALID};
    for (int i = 0; i + 1 < s->nx; ++i)
        for (int j = 0; j + 1 < s->ny; ++j) {
            const Vector3 c[4] = {vector_at(s->mesh, i, j), vector_at(s->mesh, i + 1, j),
                                  vector_at(s->mesh, i + 1, j + 1), vector_at(s->mesh, i, j + 1)};
            const float k = quad_light_cosine(&c[0], &c[1], &c[2], &c[3], &light);
            // Maps a cosine from -1..1 onto the ramp. With 16 slots, 0.5 gives slot 12, while 1
            // gives 16, which clamp_index brings down to 15.
            cell_at(s->cells, i, j) = static_cast<uint8_t>(clamp_index(std::trunc((k + 1.0) / 2.0 * n), n));
        }
    return GraphWord();
}

// Colours each cell by its mean height within the height range of the surface. Like surf_shade, it
// must run before the projection flattens the mesh.
GraphWord surf_height_colours(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    ColourSlot* ramp = a[0].as<ColourSlot>();
    const int n = static_cast<int>(a[1].i);
    if (!ramp || n <= 0 || s->nx < 2 || s->ny < 2) return GraphWord();
    new_cells(s, ramp, n);
    BoundingBox b;
    init_empty_box(&b);
    Matrix2D identity;
    set_identity_matrix(&identity);
    // Asking through the message also takes in the box of a base, if there is one.
    send_message(self, OBJ_BBOX, {&b, &identity});
    // Done before low and high are taken, since the division by their difference needs them to be
    // apart.
    ensure_box_extent(&b);
    // The limits are multiplied by four because t is the sum of four corners, not their mean. For
    // heights 0 to 10, five slots and corners 2, 4, 4 and 6, t is 16 and 16 / 40 * 5 gives slot 2.
    const double low = 4.0 * b.minimum.z, high = 4.0 * b.maximum.z;
    for (int i = 0; i + 1 < s->nx; ++i)
        for (int j = 0; j + 1 < s->ny; ++j) {
            const double t = static_cast<double>(point_at(s->mesh, i, j)[2]) + point_at(s->mesh, i + 1, j)[2] +
                             point_at(s->mesh, i + 1, j + 1)[2] + point_at(s->mesh, i, j + 1)[2];
            cell_at(s->cells, i, j) = static_cast<uint8_t>(clamp_index(std::trunc((t - low) / (high - low) * n), n));
        }
    return GraphWord();
}

// ---- contours ----

void contour_cell(Surface* s, int i, int j, float level, GraphMethod add, GraphObject* receiver, ColourSlot* fill) {
    const int triangles[2][3][2] = {{{i, j}, {i, j + 1}, {i + 1, j + 1}}, {{i, j}, {i + 1, j + 1}, {i + 1, j}}};
    for (const auto& t : triangles) {
        float p[3], q[3];
        GraphObject* polygon = nullptr;
        if (!intersect_points(s->mesh, t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1], level, p, q, &polygon,
                              fill))
            continue;
        const GraphWord polygon_word[1] = {GraphWord(polygon)};
        // The fill goes in ahead of its line, so that in drawing order the line lies on top.
        add(receiver, polygon_word);
        const GraphWord segment[1] = {GraphWord(create_line_segment(p[0], p[1], q[0], q[1], get_line_style(&s->line),
                                                                    get_line_width(&s->line), s->line_colour,
                                                                    marker_by_index(1)))};
        add(receiver, segment);
    }
}

// Fills the base with contour objects for heights a[0] to a[1] in a[2] levels, with the ramp in
// a[3] and its length in a[4]. A surface without a base has nowhere to put them and is left alone.
GraphWord surf_contours(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    if (!self->base || s->nx < 2 || s->ny < 2) return GraphWord();
    const float z0 = static_cast<float>(a[0].d), z1 = static_cast<float>(a[1].d);
    int levels = static_cast<int>(a[2].i);
    ColourSlot* ramp = a[3].as<ColourSlot>();
    const int n = static_cast<int>(a[4].i);
    // The step is a division by the level count, so it is held to at least 1.
    if (levels < 1) levels = 1;
    const double step = (static_cast<double>(z1) - z0) / levels;
    GraphObject* receiver = nullptr;
    // The add method is looked up once and then called directly for each object of each cell.
    GraphMethod add = find_method(self->base, OBJ_ADD, &receiver);
    for (int j = s->ny - 2; j >= 0; --j)
        for (int i = s->nx - 2; i >= 0; --i) {
            const float* c[4] = {point_at(s->mesh, i, j), point_at(s->mesh, i + 1, j), point_at(s->mesh, i + 1, j + 1),
                                 point_at(s->mesh, i, j + 1)};
            auto lowest = [](const float* p, const float* q, const float* r) { return std::min({p[2], q[2], r[2]}); };
            // Each triangle first gets the colour of its lowest corner; the bands added later
            // cover the parts that rise above the next levels.
            ColourSlot* first = contour_level_colour(lowest(c[0], c[1], c[2]), z0, z1, levels, s->fill_colour, ramp, n);
            ColourSlot* second = contour_level_colour(lowest(c[0], c[2], c[3]), z0, z1, levels, s->fill_colour, ramp, n);
            // create_contour_polygon takes four corners, so a triangle repeats its last one.
            const GraphWord base_a[1] = {GraphWord(create_contour_polygon(c[0][0], c[0][1], c[1][0], c[1][1], c[2][0],
                                                                          c[2][1], c[2][0], c[2][1], first))};
            add(receiver, base_a);
            const GraphWord base_b[1] = {GraphWord(create_contour_polygon(c[0][0], c[0][1], c[2][0], c[2][1], c[3][0],
                                                                          c[3][1], c[3][0], c[3][1], second))};
            add(receiver, base_b);
            // One pick area per cell, whose points carry the sheet cells of the four heights. It
            // is added even when the cell has no contour lines.
            GraphObject* pick = create_selectable_polygon();
            const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
            for (int k = 0; k < 4; ++k) {
                const PickInfo p = corner_pick(s, ci[k], cj[k]);
                obj_add(pick, create_selectable_point(c[k][0], c[k][1], 0, 0, p.valid1, p.row1, p.column1, p.valid2,
                                                      p.row2, p.column2));
            }
            const GraphWord pick_word[1] = {GraphWord(pick)};
            add(receiver, pick_word);
            // An empty, reversed or non-finite height range leaves the cell with its base colours
            // and pick area.
            if (z0 == z1 || !(step > 0) || !std::isfinite(step)) continue;
            float lo = std::min({c[0][2], c[1][2], c[2][2], c[3][2]});
            float hi = std::max({c[0][2], c[1][2], c[2][2], c[3][2]});
            if (z1 < lo || hi < z0) continue;
            lo = std::max(lo, z0);
            hi = std::min(hi, z1);
            // Levels go by their number, never by adding steps: near 1e8 a
            // float step of 2 adds nothing.
            const long first_level = static_cast<long>(std::floor((lo - z0) / step));
            const long last_level = std::min<long>(static_cast<long>(std::ceil((hi - z0) / step)), levels + 1);
            // Levels rise, so each band, which covers the part of a triangle at or above its
            // level, is added after the lower bands and lies over them.
            for (long k = std::max(0L, first_level); k <= last_level; ++k) {
                const double level = z0 + k * step;
                // The colour is sampled half a step above the level, in the middle of the band, so
                // that rounding cannot move it into the band below: level 30 with step 10 asks for
                // 35.
                ColourSlot* band = n > 2 ? contour_level_colour(static_cast<float>(level + step / 2), z0, z1, levels,
                                                                s->fill_colour, ramp, n)
                                         : s->fill_colour;
                contour_cell(s, i, j, static_cast<float>(level), add, receiver, band);
            }
        }
    return GraphWord();
}

// ---- the other messages ----

GraphWord surf_create(GraphObject*, const GraphWord*) { return constructor_word(&create_surface); }

GraphWord surf_destroy(GraphObject* self, const GraphWord*) {
    Surface* s = surface_of(self);
    free_mesh(s);
    QLfree(s);
    free_object(self);
    return GraphWord();
}

GraphWord surf_copy(GraphObject* self, const GraphWord*) {
    const Surface* from = surface_of(self);
    Surface* s = static_cast<Surface*>(QLmalloc(sizeof(Surface)));
    *s = *from;
    // The plain assignment above left both surfaces with the same arrays; they are duplicated
    // here, or destroying one surface would free the arrays of the other.
    s->mesh = from->mesh ? copy_array_3d(from->mesh, sizeof(float), 0, 0, 0, from->nx, from->ny, 3) : nullptr;
    s->cells = from->cells ? copy_array_2d(from->cells, 1, 0, 0, from->nx, from->ny) : nullptr;
    s->z_indexes = nullptr;
    if (from->z_indexes) {
        const size_t size = sizeof(int) * static_cast<size_t>(from->nx) * static_cast<size_t>(from->ny);
        s->z_indexes = static_cast<int*>(QLmalloc(size));
        std::copy_n(from->z_indexes, static_cast<size_t>(from->nx) * static_cast<size_t>(from->ny), s->z_indexes);
    }
    GraphObject* copy = create_object(self->base ? obj_copy(self->base) : nullptr, s, surf_func);
    // The field still names the original's data set at this point, so its address is handed over
    // and not just its value.
    note_copied_reference(&s->dataset);
    return GraphWord(copy);
}

// Extends the caller's box and does not start it anew, so the caller has to initialise it first,
// as surf_height_colours does. The surface's own box is rebuilt on the way.
GraphWord surf_bbox(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    rebuild_box(s);
    BoundingBox* box = a[0].as<BoundingBox>();
    union_boxes(&s->box, box, box);
    if (self->base) {
        GraphObject* receiver = nullptr;
        find_method(self->base, OBJ_BBOX, &receiver)(receiver, a);
    }
    return GraphWord();
}

GraphWord surf_collect(GraphObject* self, const GraphWord* a) {
    if (!self->base) return GraphWord();
    GraphObject* receiver = nullptr;
    return find_method(self->base, OBJ_COLLECT, &receiver)(receiver, a);
}

// Projects the mesh in place. The heights are lost, so shading, height colours and contours have
// to come first; a second call would project coordinates that are already projected. Cell colours
// stay valid, since they are stored as ramp indexes.
GraphWord surf_view3d(GraphObject* self, const GraphWord* a) {
    Surface* s = surface_of(self);
    const BoundingBox* data_box = a[0].as<BoundingBox>();
    for (int i = 0; i < s->nx; ++i)
        for (int j = 0; j < s->ny; ++j) {
            float* p = point_at(s->mesh, i, j);
            Vector3 v = {p[0], p[1], p[2], VECTOR_VALID}, out = v;
            project_to_view(&v, data_box, &out, a[1].d, a[2].d);
            p[0] = out.x;
            p[1] = out.y;
            p[2] = 0.0f;
        }
    rebuild_box(s);
    return GraphWord();
}

// OBJ_ADD has no case here, which is why surf_contours looks the method up on the base.
GraphMethod surf_method(int message) {
    switch (message) {
    case OBJ_CREATE: return surf_create;
    case OBJ_DESTROY: return surf_destroy;
    case OBJ_COPY: return surf_copy;
    case OBJ_BBOX: return surf_bbox;
    case OBJ_DRAW_X: return surf_draw_x;
    case OBJ_DRAW_OUTPUT: return surf_draw_output;
    case OBJ_IDRAW: return surf_idraw;
    case OBJ_COLLECT: return surf_collect;
    case OBJ_VIEW3D: return surf_view3d;
    case OBJ_SHADE: return surf_shade;
    case OBJ_HEIGHT_COLOURS: return surf_height_colours;
    case OBJ_CONTOURS: return surf_contours;
    default: return nullptr;
    }
}

Surface* new_surface_data(DatasetData* data) {
    // Zeroed memory gives each pointer a null start before init_surface_data fills the structure.
    Surface* s = static_cast<Surface*>(QLcalloc(1, sizeof(Surface)));
    init_surface_data(data, s);
    return s;
}

GraphObject* quad(void* mesh, int i, int j, const LineStyle* style, int width, ColourSlot* line_colour,
                  const MarkerStyle* marker, ColourSlot* fill, bool three_d) {
    // A grey pattern that belongs to the fill colour wins over pattern 2; the surface's own
    // pattern is not used for these polygons.
    const FillPattern* pattern = fill && fill->grey_pattern ? fill->grey_pattern : fill_pattern_by_index(2);
    GraphObject* polygon = create_polygon(style, width, line_colour, marker, pattern, fill, nullptr);
    // The corners go round the cell; taking them row by row would make the outline cross itself.
    const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
    for (int k = 0; k < 4; ++k) {
        const float* p = point_at(mesh, ci[k], cj[k]);
        obj_add(polygon, three_d ? create_point_3d(p[0], p[1], p[2], 0, 0, 0) : create_point(p[0], p[1], 0, 0));
    }
    return polygon;
}

// ---- the BSP tree node ----

struct BspNode {
    GraphObject* back;
    GraphObject* polygon;
    GraphObject* front;
};

BspNode* node_of(GraphObject* o) { return static_cast<BspNode*>(o->data); }

GraphWord bsp_create(GraphObject*, const GraphWord*) { return constructor_word(&create_bsp_node); }
GraphWord bsp_destroy(GraphObject* self, const GraphWord*) {
    BspNode* n = node_of(self);
    for (GraphObject* part : {n->back, n->polygon, n->front})
        if (part) obj_destroy(part);
    QLfree(n);
    free_object(self);
    return GraphWord();
}
GraphWord bsp_copy(GraphObject* self, const GraphWord*) {
    const BspNode* n = node_of(self);
    BspNode* c = static_cast<BspNode*>(QLmalloc(sizeof(BspNode)));
    c->back = n->back ? obj_copy(n->back) : nullptr;
    c->polygon = n->polygon ? obj_copy(n->polygon) : nullptr;
    c->front = n->front ? obj_copy(n->front) : nullptr;
    return GraphWord(create_object(nullptr, c, bsp_func));
}
// Stores the polygon if the node has none yet, else splits it by the stored one and sends the
// pieces down. The node takes the polygon over in each case, so the caller must not use it
// afterwards.
GraphWord bsp_add(GraphObject* self, const GraphWord* a) {
    BspNode* n = node_of(self);
    GraphObject* polygon = a[0].as<GraphObject>();
    if (!n->polygon) {
        n->polygon = polygon;
        return GraphWord(self);
    }
    GraphObject* front = nullptr;
    GraphObject* back = nullptr;
    // No polygon class splits itself: the insertion is refused there and
    // the polygon is not stored.
    send_message(polygon, OBJ_SPLIT, {n->polygon, &front, &back});
    if (front) {
        // Child nodes are made when first needed. A new one is empty and stores the piece at once,
        // which ends the descent.
        if (!n->front) n->front = create_bsp_node();
        obj_add(n->front, front);
    }
    if (back) {
        if (!n->back) n->back = create_bsp_node();
        obj_add(n->back, back);
    }
    // A polygon that left no piece on either side has no owner in the tree, so it is destroyed
    // here.
    if (!front && !back) obj_destroy(polygon);
    return GraphWord(self);
}
GraphWord bsp_pass(GraphObject* self, int message, const GraphWord* a) {
    BspNode* n = node_of(self);
    // The order back, polygon, front makes drawing paint the rear subtree first and the front one
    // over it. Subtrees repeat the same order; results of the parts are dropped.
    for (GraphObject* part : {n->back, n->polygon, n->front}) {
        if (!part) continue;
        GraphObject* receiver = nullptr;
        find_method(part, message, &receiver)(receiver, a);
    }
    return GraphWord();
}
GraphWord bsp_bbox(GraphObject* self, const GraphWord* a) { return bsp_pass(self, OBJ_BBOX, a); }
GraphWord bsp_draw_x(GraphObject* self, const GraphWord* a) { return bsp_pass(self, OBJ_DRAW_X, a); }
GraphWord bsp_view3d(GraphObject* self, const GraphWord* a) { return bsp_pass(self, OBJ_VIEW3D, a); }
GraphWord bsp_shade(GraphObject* self, const GraphWord* a) { return bsp_pass(self, OBJ_SHADE, a); }

GraphMethod bsp_method(int message) {
    switch (message) {
    case OBJ_CREATE: return bsp_create;
    case OBJ_DESTROY: return bsp_destroy;
    case OBJ_COPY: return bsp_copy;
    case OBJ_ADD: return bsp_add;
    case OBJ_BBOX: return bsp_bbox;
    case OBJ_DRAW_X: return bsp_draw_x;
    case OBJ_VIEW3D: return bsp_view3d;
    case OBJ_SHADE: return bsp_shade;
    default: return nullptr;
    }
}

// A mesh point of the data set by its X and Y positions.
Vector3 data_point(const DatasetData* data, int i, int j) {
    int empty = 0;
    const float x = range_value_number(&data->ranges[RANGE_X].values[i], &empty);
    const float y = range_value_number(&data->ranges[RANGE_Y].values[j], &empty);
    // Reads the ranges directly and follows the same index and empty-cell rules as the surface
    // mesh, so the tree can be built without a Surface.
    return {x, y, mesh_height(data, z_index(data, i, j)), VECTOR_VALID};
}

}  // namespace

// Builds the surface and stores it as the plot of the data set, replacing the old plot and legend
// object. The returned pointer is the one held in data->plot, not a second object.
GraphObject* create_surface(DatasetData* data) {
    GraphObject* surface = create_object(nullptr, new_surface_data(data), surf_func);
    if (data->plot) obj_destroy(data->plot);
    data->plot = surface;
    if (data->legend_object) obj_destroy(data->legend_object);
    data->legend_object = create_null_object();
    if (data->shading && data->shading_count > 0) {
        // Shade type 1 colours by light, types 0 and 2 by height; with any other type the plain
        // fill stays.
        const int message = data->shade_type == 1 ? OBJ_SHADE : OBJ_HEIGHT_COLOURS;
        if (data->shade_type == 0 || data->shade_type == 1 || data->shade_type == 2)
            send_message(surface, message, {data->shading, data->shading_count});
    }
    return surface;
}

GraphObject* create_contour_surface(DatasetData* data) {
    // The display list is the base that surf_contours fills and to which the drawing messages are
    // passed on. The surface is reached through data->plot; the object returned is the new legend
    // object.
    GraphObject* surface = create_object(create_display_list(), new_surface_data(data), surf_func);
    if (data->plot) obj_destroy(data->plot);
    data->plot = surface;
    if (data->legend_object) obj_destroy(data->legend_object);
    data->legend_object = create_null_object();
    return data->legend_object;
}

GraphMethod surf_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("surf_func", o, n, r, o ? surf_method(n) : nullptr);
}

GraphObject* create_mesh_quad(void* mesh, int i, int j, const LineStyle* style, int width, ColourSlot* line_colour,
                              const MarkerStyle* marker, ColourSlot* fill) {
    // Keeps the z coordinate of the corners, unlike create_cell_polygon, which makes flat points
    // for a mesh that is already projected.
    return quad(mesh, i, j, style, width, line_colour, marker, fill, true);
}

GraphObject* create_cell_polygon(void* mesh, int i, int j, const LineStyle* style, int width,
                                 ColourSlot* line_colour, const MarkerStyle* marker, ColourSlot* fill) {
    return quad(mesh, i, j, style, width, line_colour, marker, fill, false);
}

// The corners must go round the outline. Callers with three corners pass the last one twice.
GraphObject* create_contour_polygon(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    ColourSlot* fill) {
    GraphObject* polygon =
        create_polygon(line_style_by_index(1), 0, nullptr, marker_by_index(1), fill_pattern_by_index(2), fill, nullptr);
    obj_add(polygon, create_point(x1, y1, 0, 0));
    obj_add(polygon, create_point(x2, y2, 0, 0));
    obj_add(polygon, create_point(x3, y3, 0, 0));
    obj_add(polygon, create_point(x4, y4, 0, 0));
    return polygon;
}

// Cuts a triangle of the mesh at height m. On 1, p and q hold the ends of the cut and *polygon a
// new polygon, owned by the caller, over the part at or above m. On 0 the outputs are left
// untouched.
int intersect_points(void* mesh, int i1, int j1, int i2, int j2, int i3, int j3, float m, float* p, float* q,
                     GraphObject** polygon, ColourSlot* fill) {
    const float* c[3] = {point_at(mesh, i1, j1), point_at(mesh, i2, j2), point_at(mesh, i3, j3)};
    const float h1 = c[0][2], h2 = c[1][2], h3 = c[2][2];
    if (std::isnan(h1) || std::isnan(h2) || std::isnan(h3) || std::isnan(m)) {
        // Unordered heights leave no corner apart from the other two.
        report_graph_error(1000, nullptr, "intersect_points", GR_STRANGE_3D_PT, nullptr);
        return 0;
    }
    const float highest = std::max({h1, h2, h3}), lowest = std::min({h1, h2, h3});
    if (m > highest || m < lowest || (h1 == h2 && h2 == h3)) return 0;
    // A corner exactly at m counts as up. If m equals the lowest height, all three are up and
    // there is no cut.
    const bool up1 = h1 >= m, up2 = h2 >= m, up3 = h3 >= m;
    if (up1 == up2 && up2 == up3) return 0;
    // The odd corner is the one alone on its side of the level, so the cut crosses the two edges
    // that meet in it.
    const int odd = up1 == up2 ? 2 : up2 == up3 ? 0 : 1;
    const float* o = c[odd];
    const float* e = c[(odd + 1) % 3];
    const float* f = c[(odd + 2) % 3];
    auto cross = [&](const float* to, float* out) {
        // The divisor is not zero, since one end is at or above m and the other below. With
        // heights 0, 10 and 20 and m = 5, corner 0 is odd and the cuts lie at 0.5 and 0.25 of its
        // edges.
        const float t = (m - o[2]) / (to[2] - o[2]);
        out[0] = o[0] + (to[0] - o[0]) * t;
        out[1] = o[1] + (to[1] - o[1]) * t;
        out[2] = m;
    };
    cross(e, p);
    cross(f, q);
    // If the odd corner is below, the upper part has four corners, ordered p, q, f, e to go round
    // it. Otherwise it is the small triangle at the odd corner, which is repeated as the fourth.
    if (m > o[2])
        *polygon = create_contour_polygon(p[0], p[1], q[0], q[1], f[0], f[1], e[0], e[1], fill);
    else
        *polygon = create_contour_polygon(p[0], p[1], q[0], q[1], o[0], o[1], o[0], o[1], fill);
    return 1;
}

ColourSlot* contour_level_colour(float z, float z0, float z1, int levels, ColourSlot* fallback, ColourSlot* ramp,
                                 int n) {
    // A ramp of one or two slots is not used for levels, in step with the test on n in
    // surf_contours.
    if (n <= 2 || !ramp) return fallback;
    if (z0 == z1) return &ramp[n / 2];
    // std::clamp needs its limits in order, and the range may be given reversed.
    z = std::clamp(z, std::min(z0, z1), std::max(z0, z1));
    if (levels < 1) levels = 1;
    const float step = (z1 - z0) / static_cast<float>(levels);
    const float k = std::floor((z - z0) / step);
    // Spreads the band numbers over the ramp. For 0 to 100 in 10 levels with 20 slots, z = 35 is
    // in band 3 and gets slot 6; z = 100 gives 20, which clamp_index turns into 19.
    const double slot = std::trunc(static_cast<double>(k) * step * n / (static_cast<double>(z1) - z0));
    return &ramp[clamp_index(slot, n)];
}

GraphObject* create_bsp_node() {
    // The zeroed parts matter: bsp_add takes a null polygon as the sign of an empty node.
    BspNode* n = static_cast<BspNode*>(QLcalloc(1, sizeof(BspNode)));
    return create_object(nullptr, n, bsp_func);
}

GraphMethod bsp_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("bsp_func", o, n, r, o ? bsp_method(n) : nullptr);
}

GraphObject* create_bsp_triangle(DatasetData* data, int i, int j, int di, int dj) {
    GraphObject* polygon = create_polygon(get_line_style(&data->line), 0, get_line_colour(&data->line),
                                          marker_by_index(1), data->pattern, data->fill_colour, nullptr);
    // For (di, dj) = (0, -1) the corners are (i, j), (i, j - 1), (i - 1, j - 1), and for (-1, 0)
    // they are (i, j), (i - 1, j), (i - 1, j - 1). The two triangles share a diagonal and together
    // cover one cell.
    const int corners[3][2] = {{i, j}, {i + di, j + dj}, {i + di + dj, j + dj + di}};
    for (const auto& c : corners) {
        const Vector3 v = data_point(data, c[0], c[1]);
        obj_add(polygon, create_point_3d(v.x, v.y, v.z, 0, 0, 0));
    }
    return polygon;
}

// Returns a tree that the caller owns; with fewer than two X or Y values it is an empty node. Both
// loops stop at 1 because a triangle reaches back to i - 1 and j - 1.
GraphObject* build_bsp_tree(DatasetData* data) {
    GraphObject* root = create_bsp_node();
    const GraphRange& x = data->ranges[RANGE_X];
    const GraphRange& y = data->ranges[RANGE_Y];
    for (int i = x.count - 1; i >= 1; --i)
        for (int j = y.count - 1; j >= 1; --j) {
            // A cell with an empty X or Y value on its border is left out. An empty Z value does
            // not exclude it, as mesh_height places that corner at 0.
            if (x.values[i].kind == GRAPH_VALUE_EMPTY || x.values[i - 1].kind == GRAPH_VALUE_EMPTY ||
                y.values[j].kind == GRAPH_VALUE_EMPTY || y.values[j - 1].kind == GRAPH_VALUE_EMPTY)
                continue;
            obj_add(root, create_bsp_triangle(data, i, j, 0, -1));
            obj_add(root, create_bsp_triangle(data, i, j, -1, 0));
        }
    // Sent after the last insertion, since the message reaches just the polygons that are in the
    // tree by then.
    if (data->shading && data->shading_count > 2) send_message(root, OBJ_SHADE, {data->shading, data->shading_count});
    return root;
}
