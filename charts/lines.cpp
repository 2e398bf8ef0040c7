// Point lists, polylines, filled polygons, selectable polygons, rectangles,
// arcs and wedges.
#include <X11/Xlib.h>

#include <cmath>
#include <vector>

#include "charts/graph_context.h"
#include "charts/graph_instance.h"
#include "charts/graph_util.h"
#include "charts/idraw.h"
#include "charts/shapes.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"

namespace {

GraphObject* vertex(ListNode* node) { return static_cast<GraphObject*>(node->data); }

// Looks the message up from the base object on, so a class's own method can hand over to the one
// it overrides. Looking it up on self would find the same method again and recurse without end.
// The arguments pass through unchanged.
GraphWord to_base(GraphObject* self, int message, const GraphWord* a) {
    GraphObject* receiver = nullptr;
    GraphMethod method = find_method(self->base, message, &receiver);
    return method(receiver, a);
}

// For classes whose data is a single QLmalloc block. The block goes first, because its address is
// read from the object that is freed next. Styles, colours and patterns the block points to are
// not freed.
GraphWord free_record(GraphObject* self, const GraphWord*) {
    QLfree(self->data);
    free_object(self);
    return GraphWord();
}

// Word 4 of the output messages is the print job. Without a job the context is null, and the
// output methods then skip their own drawing.
GraphicsContext* job_context(const GraphWord* a) {
    PrintJob* job = a[4].as<PrintJob>();
    return job ? job->context : nullptr;
}

// ---- the point list ----

GraphWord ptlist_create(GraphObject*, const GraphWord*) { return constructor_word(&create_point_list); }
GraphWord ptlist_destroy(GraphObject* self, const GraphWord*) {
    free_object(self);
    return GraphWord();
}
GraphWord ptlist_copy(GraphObject* self, const GraphWord*) {
    return GraphWord(create_object(obj_copy(self->base), nullptr, pt_list_func));
}

// Sends one message with the same words to every vertex in list order. The vertices' answers are
// dropped, so a result has to come back through a pointer in the words, as the bounding box does.
GraphWord each_point(GraphObject* self, int message, const GraphWord* a) {
    for (ListNode* n = container_children(self); n; n = n->next) {
        GraphObject* receiver = nullptr;
        GraphMethod method = find_method(vertex(n), message, &receiver);
        method(receiver, a);
    }
    return GraphWord();
}

GraphWord ptlist_transform(GraphObject* self, const GraphWord* a) { return each_point(self, OBJ_TRANSFORM, a); }
GraphWord ptlist_bbox(GraphObject* self, const GraphWord* a) { return each_point(self, OBJ_BBOX, a); }
// Word 0 is the box to test against and word 1 the matrix. The vertices grow an empty box, which
// is then mapped by the matrix and compared, so the test is on the bounding box and not on the
// line itself.
GraphWord ptlist_hit(GraphObject* self, const GraphWord* a) {
    const Matrix2D* m = a[1].as<Matrix2D>();
    BoundingBox box;
    init_empty_box(&box);
    const GraphWord words[2] = {GraphWord(&box), GraphWord(m)};
    each_point(self, OBJ_BBOX, words);
    transform_box(m, &box, &box);
    return GraphWord(boxes_overlap(&box, a[0].as<BoundingBox>()));
}

GraphMethod ptlist_method(int message) {
    switch (message) {
    case OBJ_CREATE: return ptlist_create;
    case OBJ_DESTROY: return ptlist_destroy;
    case OBJ_COPY: return ptlist_copy;
    case OBJ_TRANSFORM: return ptlist_transform;
    case OBJ_BBOX: return ptlist_bbox;
    case OBJ_HIT: return ptlist_hit;
    default: return nullptr;
    }
}

// ---- splines ----

// Second derivatives of the natural cubic spline through (t[i], y[i]).
std::vector<double> spline_second_derivatives(const std::vector<double>& t, const std::vector<double>& y) {
    const size_t m = y.size();
    std::vector<double> second(m, 0.0), u(m, 0.0);
    // Forward sweep over the tridiagonal equations. Until the back substitution, second holds
    // elimination factors and u the right-hand sides. The end entries stay 0, which makes the
    // spline natural. For t = 0, 1, 2 and y = 0, 1, 0 the middle step has sig 0.5 and p 2, leaving
    // second -0.25 and u -3.
    for (size_t i = 1; i + 1 < m; ++i) {
        const double sig = (t[i] - t[i - 1]) / (t[i + 1] - t[i - 1]);
        const double p = sig * second[i - 1] + 2.0;
        second[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (t[i + 1] - t[i]) - (y[i] - y[i - 1]) / (t[i] - t[i - 1]);
        u[i] = (6.0 * u[i] / (t[i + 1] - t[i - 1]) - sig * u[i - 1]) / p;
    }
    if (m > 0) second[m - 1] = 0.0;
    // Back substitution from the last but one knot down to 0; in the example above second[1]
    // becomes -0.25 * 0 - 3 = -3. Both callers return early for fewer than two points, so m - 1
    // does not wrap round.
    for (size_t k = m - 1; k-- > 0;) second[k] = second[k] * second[k + 1] + u[k];
    return second;
}

// The spline's value at x, the knot interval found by bisection; equal knots
// are reported and give 0.
double spline_value(const std::vector<double>& t, const std::vector<double>& y, const std::vector<double>& second,
                    double x) {
    size_t low = 0, high = t.size() - 1;
    // Narrows the interval until low and high are neighbours. An x equal to a knot takes the
    // interval that starts there: with knots 0, 10, 20 and x = 10, low becomes 1 and high stays 2.
    while (high - low > 1) {
        const size_t middle = (high + low) / 2;
        if (t[middle] > x) high = middle;
        else low = middle;
    }
    const double h = t[high] - t[low];
    if (h == 0.0) {
        report_graph_error(1001, nullptr, "spline_value", GR_TOO_FEW_SPLINE_POINTS, nullptr);
        return 0.0;
    }
    // The weights a and b add up to 1. At a knot one is 1 and the other 0, so the cubic terms
    // vanish and the curve passes exactly through the given point.
    const double a = (t[high] - x) / h, b = (x - t[low]) / h;
    return a * y[low] + b * y[high] + ((a * a * a - a) * second[low] + (b * b * b - b) * second[high]) * h * h / 6.0;
}

// The pixel positions of the spline through the positions, at ten steps
// between two of them, without repeats.
std::vector<XPoint> spline_pixels(const std::vector<XPoint>& points) {
    const size_t m = points.size();
    if (m < 2) return points;
    std::vector<double> t(m), xs(m), ys(m);
    for (size_t i = 0; i < m; ++i) {
        // Knots stand 10 apart so that whole steps give ten samples per segment. Three points have
        // knots 0, 10, 20 and are sampled at 0 to 20, which is 21 positions before repeats are
        // dropped.
        t[i] = 10.0 * static_cast<double>(i);
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    // x and y are two separate splines over the knot parameter, so the curve may run straight up
    // or turn back, which a spline of y over x could not do.
    const std::vector<double> sx = spline_second_derivatives(t, xs), sy = spline_second_derivatives(t, ys);
    std::vector<XPoint> curve;
    curve.reserve(10 * m);
    for (size_t step = 0; step <= 10 * (m - 1); ++step) {
        const double at = static_cast<double>(step);
        const XPoint p = {x_coordinate(spline_value(t, xs, sx, at)), x_coordinate(spline_value(t, ys, sy, at))};
        if (curve.empty() || p.x != curve.back().x || p.y != curve.back().y) curve.push_back(p);
    }
    return curve;
}

// The Bézier control points of the spline through the points: for each
// segment its start and two control points, then the last point.
std::vector<Vector3> bezier_points(const std::vector<Vector3>& points) {
    const size_t m = points.size();
    if (m < 2) return points;
    std::vector<double> t(m), xs(m), ys(m);
    for (size_t i = 0; i < m; ++i) {
        // Knots stand 1 apart here, so the interval length drops out of the slope and control
        // point formulas below. Changing the spacing means changing those formulas too.
        t[i] = static_cast<double>(i);
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    const std::vector<double> sx = spline_second_derivatives(t, xs), sy = spline_second_derivatives(t, ys);
    // The spline's first derivative at knot i, from the difference of the neighbouring values and
    // the second derivatives s.
    auto slope = [&](const std::vector<double>& v, const std::vector<double>& s, size_t i) {
        if (i + 1 < m) return v[i + 1] - v[i] - s[i] / 3.0 - s[i + 1] / 6.0;
        return v[m - 1] - v[m - 2] + s[m - 2] / 6.0 + s[m - 1] / 3.0;
    };
    std::vector<Vector3> out;
    out.reserve(3 * m - 2);
    for (size_t i = 0; i + 1 < m; ++i) {
        // The first control point lies a third of the starting slope along, and the second adds
        // the curvature term. For values 0, 1, 0 the first segment has second derivatives 0 and -3
        // and slope 1.5, so its control values are 0.5 and 1.
        const double dx = slope(xs, sx, i), dy = slope(ys, sy, i);
        // Starting from a copy of the vertex keeps the members other than x and y as they were.
        Vector3 p = points[i];
        out.push_back(p);
        p.x = static_cast<float>(xs[i] + dx / 3.0);
        p.y = static_cast<float>(ys[i] + dy / 3.0);
        out.push_back(p);
        p.x = static_cast<float>(xs[i] + 2.0 * dx / 3.0 + sx[i] / 6.0);
        p.y = static_cast<float>(ys[i] + 2.0 * dy / 3.0 + sy[i] / 6.0);
        out.push_back(p);
    }
    // Each segment leaves out its end, since that is the next one's start; only the last point has
    // to be added. Three points give 3 * 3 - 2 = 7 entries.
    out.push_back(points[m - 1]);
    return out;
}

// ---- the polyline ----

struct Polyline {
    // When 1, line_draw_x hands each vertex and its pixel to add_pick_point while it draws the
    // line.
    int pick;
    LineAttributes attributes;  // its colour is not used for drawing
    ColourSlot* colour;         // of the line and its markers
    ColourSlot* fill_colour;    // for idraw output
    const FillPattern* pattern;  // for idraw output
};

Polyline* polyline_of(GraphObject* o) { return static_cast<Polyline*>(o->data); }

GraphWord line_create(GraphObject*, const GraphWord*) { return constructor_word(&create_line); }
// The record is copied member by member, so both lines share styles, colours and marker, while
// obj_copy gives the new line its own base.
GraphWord line_copy(GraphObject* self, const GraphWord*) {
    Polyline* data = static_cast<Polyline*>(QLmalloc(sizeof(Polyline)));
    *data = *polyline_of(self);
    return GraphWord(create_object(obj_copy(self->base), data, line_func));
}

GraphWord line_set_style(GraphObject* self, const GraphWord* a) {
    set_line_style(&polyline_of(self)->attributes, a[0].as<LineStyle>());
    return GraphWord();
}
GraphWord line_get_style(GraphObject* self, const GraphWord*) {
    return GraphWord(get_line_style(&polyline_of(self)->attributes));
}
GraphWord line_set_width(GraphObject* self, const GraphWord* a) {
    set_line_width(&polyline_of(self)->attributes, static_cast<int>(a[0].i));
    return GraphWord();
}
GraphWord line_get_width(GraphObject* self, const GraphWord*) {
    return GraphWord(get_line_width(&polyline_of(self)->attributes));
}
// Changes only the colour within the attributes. Drawing uses Polyline::colour, which this leaves
// as create_line set it.
GraphWord line_set_attr_colour(GraphObject* self, const GraphWord* a) {
    set_line_colour(&polyline_of(self)->attributes, a[0].as<ColourSlot>());
    return GraphWord();
}
GraphWord line_get_attr_colour(GraphObject* self, const GraphWord*) {
    return GraphWord(get_line_colour(&polyline_of(self)->attributes));
}
GraphWord line_set_marker(GraphObject* self, const GraphWord* a) {
    set_line_marker(&polyline_of(self)->attributes, a[0].as<MarkerStyle>());
    return GraphWord();
}
GraphWord line_get_marker(GraphObject* self, const GraphWord*) {
    return GraphWord(get_line_marker(&polyline_of(self)->attributes));
}
GraphWord line_set_smooth(GraphObject* self, const GraphWord* a) {
    set_line_smooth(&polyline_of(self)->attributes, static_cast<int>(a[0].i));
    return GraphWord();
}
GraphWord line_get_smooth(GraphObject* self, const GraphWord*) {
    return GraphWord(get_line_smooth(&polyline_of(self)->attributes));
}
GraphWord line_set_closed(GraphObject* self, const GraphWord* a) {
    set_line_closed(&polyline_of(self)->attributes, static_cast<int>(a[0].i));
    return GraphWord();
}
GraphWord line_is_closed(GraphObject* self, const GraphWord*) {
    return GraphWord(get_line_closed(&polyline_of(self)->attributes));
}
// Drawing on X or the printer does not read this; line_idraw passes it on. A polygon forwards its
// own setting here so that its idraw fragment shows the same fill.
GraphWord line_set_pattern(GraphObject* self, const GraphWord* a) {
    polyline_of(self)->pattern = a[0].as<FillPattern>();
    return GraphWord();
}
GraphWord line_set_fill_colour(GraphObject* self, const GraphWord* a) {
    polyline_of(self)->fill_colour = a[0].as<ColourSlot>();
    return GraphWord();
}
GraphWord line_set_pick(GraphObject* self, const GraphWord* a) {
    polyline_of(self)->pick = a[0].i ? 1 : 0;
    return GraphWord();
}

// X requests carry at most this many points of a line.
constexpr size_t kLinesPerRequest = 16000;

void draw_piece(Display* display, Drawable drawable, GC gc, XPoint* points, size_t count) {
    // Long pieces go in parts that share their joining point.
    for (size_t start = 0; count - start >= 2; start += kLinesPerRequest - 1) {
        const size_t n = std::min(kLinesPerRequest, count - start);
        XDrawLines(display, drawable, gc, points + start, static_cast<int>(n), CoordModeOrigin);
        if (start + n >= count) break;
    }
}

// Draws the line first and the markers over it. Words 0 to 4 are the matrix, display, drawable, GC
// and the box that needs drawing.
GraphWord line_draw_x(GraphObject* self, const GraphWord* a) {
    const Polyline* line = polyline_of(self);
    const Matrix2D* m = a[0].as<Matrix2D>();
    ListNode* vertices = container_children(self);
    if (!vertices) return GraphWord();
    {
        GraphObject* receiver = nullptr;
        // The hit message wants the box first and the matrix second, the reverse of their order in
        // the draw message. A line outside the box is neither drawn nor entered for picking.
        const GraphWord hit[2] = {a[4], a[0]};
        if (!find_method(self->base, OBJ_HIT, &receiver)(receiver, hit).i) return GraphWord();
    }
    Display* display = a[1].as<Display>();
    const Drawable drawable = static_cast<Drawable>(a[2].i);
    GC gc = static_cast<GC>(a[3].p);
    const LineAttributes& attributes = line->attributes;
    if (!style_not_drawn(&attributes)) {
        // The GC belongs to the caller and may still hold another object's settings, so everything
        // the line depends on is set again here.
        XSetFunction(display, gc, GXcopy);
        XSetForeground(display, gc, colour_slot_pixel(line->colour));
        XSetLineAttributes(display, gc, static_cast<unsigned>(get_line_width(&attributes)),
                           style_is_solid(&attributes) ? LineSolid : LineOnOffDash, CapRound, JoinRound);
        set_gc_dashes(display, gc, &attributes);
        // Pixel positions without repeats; a vertex without a marker starts
        // a new piece.
        std::vector<XPoint> points;
        // Indices into points where a piece begins. Five vertices at different pixels, the third
        // without a marker, give starts 0 and 2; with the closing entry 5 the pieces are points 0
        // to 1 and 2 to 4, leaving a gap between the second and third.
        std::vector<size_t> piece_starts = {0};
        bool new_piece = false;
        for (ListNode* n = vertices; n; n = n->next) {
            GraphObject* v = vertex(n);
            const XPoint p = object_pixel(v, m);
            // Comes before the test for repeats, so that a vertex sharing a pixel with the one
            // before it can still be picked.
            if (line->pick) add_pick_point(v, p);
            if (send_message(v, OBJ_NO_MARKER).i && !points.empty()) new_piece = true;
            // A repeated pixel adds nothing to a piece, but the first point of a new piece is kept
            // even when it repeats, because the piece needs its own start.
            if (!points.empty() && !new_piece && p.x == points.back().x && p.y == points.back().y) continue;
            if (new_piece) {
                piece_starts.push_back(points.size());
                new_piece = false;
            }
            points.push_back(p);
        }
        // The closing point is added after the loop, where the test for repeats does not drop it,
        // and belongs to the last piece.
        if (get_line_closed(&attributes) && !points.empty()) points.push_back(points.front());
        if (get_line_smooth(&attributes)) {
            // The curve is resampled, so the old indices no longer fit its points. It is drawn as
            // one piece, with the gaps closed.
            points = spline_pixels(points);
            piece_starts = {0};
        }
        // The end of the last piece, so that each piece runs from one entry to the next.
        piece_starts.push_back(points.size());
        for (size_t i = 0; i + 1 < piece_starts.size(); ++i)
            draw_piece(display, drawable, gc, points.data() + piece_starts[i], piece_starts[i + 1] - piece_starts[i]);
    }
    // Outside the style test, so a line that is not drawn still shows its markers. The function
    // and foreground are set again because the block above may have been skipped.
    if (line_has_marker(&attributes)) {
        XSetFunction(display, gc, GXcopy);
        XSetForeground(display, gc, colour_slot_pixel(line->colour));
        for (ListNode* n = vertices; n; n = n->next) {
            GraphObject* v = vertex(n);
            if (send_message(v, OBJ_NO_MARKER).i) continue;
            send_message(v, OBJ_MARK_X, {m, display, GraphWord(static_cast<long>(drawable)), gc, attributes.marker});
        }
    }
    return GraphWord();
}

// Sets colour, width and style in the print context without drawing. line_draw_output calls it for
// the line, and a polygon reaches it through its base before filling.
GraphWord line_output_attributes(GraphObject* self, const GraphWord* a) {
    const Polyline* line = polyline_of(self);
    GraphicsContext* context = job_context(a);
    if (style_not_drawn(&line->attributes) || !context) return GraphWord();
    output_set_color(context, job_colour_rgb(a[4].as<PrintJob>(), line->colour));
    output_set_line_width(context, print_line_width(get_line_width(&line->attributes)));
    output_set_line_style(context, print_line_style(line_style_index(&line->attributes)));
    return GraphWord();
}

// The vertices' coordinates mapped by the matrix, y up.
std::vector<Vector3> output_vertices(GraphObject* self, const Matrix2D* m) {
    std::vector<Vector3> points;
    for (ListNode* n = container_children(self); n; n = n->next) {
        Vector3 v;
        init_vector(&v);
        // obj_coords receives the matrix but does not map the result; the next call does.
        obj_coords(vertex(n), &v, m);
        transform_vector(m, &v, &v);
        // The matrix is made for a y that runs down, the printer's runs up: a mapped y of 30
        // becomes -30.
        v.y = -v.y;
        points.push_back(v);
    }
    return points;
}

// Paths of the printer hold about 500 points at most.
constexpr size_t kPointsPerPath = 500;

GraphWord line_draw_output(GraphObject* self, const GraphWord* a) {
    const Polyline* line = polyline_of(self);
    GraphicsContext* context = job_context(a);
    if (style_not_drawn(&line->attributes) || !context) return GraphWord();
    std::vector<Vector3> points = output_vertices(self, a[0].as<Matrix2D>());
    if (points.empty()) return GraphWord();
    const bool smooth = get_line_smooth(&line->attributes);
    // The first point is repeated before the Bézier conversion, so the closing stretch of a smooth
    // line is curved as well.
    if (get_line_closed(&line->attributes)) points.push_back(points.front());
    if (smooth) points = bezier_points(points);
    line_output_attributes(self, a);
    output_move_to(context, points[0].x, points[0].y);
    output_begin_path(context);
    const size_t step = smooth ? 3 : 1;
    // A straight line takes one point per step, a curve three: two control points and an end.
    // Seven Bézier points are used as 1 to 3 and 4 to 6, after the move to point 0.
    for (size_t i = 1; i + step - 1 < points.size(); i += step) {
        if (smooth)
            output_curve_to(context, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                            points[i + 2].y);
        else
            output_line_to(context, points[i].x, points[i].y);
        // A new path at the current point every 500 vertices.
        const size_t passed = i + step - 1;
        // The division changes when a multiple of 500 is passed, even if steps of 3 jump over it:
        // a curve goes from 498 to 501, and 498 / 500 is 0 while 501 / 500 is 1. The second test
        // avoids beginning a path with nothing left to draw.
        if (passed / kPointsPerPath != (passed - step) / kPointsPerPath && passed + 1 < points.size()) {
            output_end_path(context);
            output_begin_path(context);
        }
    }
    output_end_path(context);
    return GraphWord();
}

GraphWord line_idraw(GraphObject* self, const GraphWord* a) {
    const Polyline* line = polyline_of(self);
    write_idraw_polyline(&line->attributes, line->colour, line->fill_colour, line->pattern, container_children(self), a);
    return GraphWord();
}

GraphMethod line_method(int message) {
    switch (message) {
    case OBJ_CREATE: return line_create;
    case OBJ_DESTROY: return free_record;
    case OBJ_COPY: return line_copy;
    case OBJ_SET_STYLE: return line_set_style;
    case OBJ_GET_STYLE: return line_get_style;
    case OBJ_SET_WIDTH: return line_set_width;
    case OBJ_GET_WIDTH: return line_get_width;
    case OBJ_SET_ATTR_COLOUR: return line_set_attr_colour;
    case OBJ_GET_ATTR_COLOUR: return line_get_attr_colour;
    case OBJ_SET_MARKER: return line_set_marker;
    case OBJ_GET_MARKER: return line_get_marker;
    case OBJ_SET_SMOOTH: return line_set_smooth;
    case OBJ_GET_SMOOTH: return line_get_smooth;
    case OBJ_DRAW_X: return line_draw_x;
    case OBJ_SET_CLOSED: return line_set_closed;
    case OBJ_IS_CLOSED: return line_is_closed;
    case OBJ_DRAW_OUTPUT: return line_draw_output;
    case OBJ_IDRAW: return line_idraw;
    // A line has no fill to register with the print job. poly_collect forwards to its base, and
    // the message ends here.
    case OBJ_COLLECT: return nop_method;
    case OBJ_SET_PATTERN: return line_set_pattern;
    case OBJ_SET_FILL_COLOUR: return line_set_fill_colour;
    case OBJ_OUTPUT_ATTRS: return line_output_attributes;
    case OBJ_SET_PICK: return line_set_pick;
    default: return nullptr;
    }
}

// ---- the filled polygon ----

struct Polygon {
    int pick;
    // The outline below keeps the same pattern for idraw output; create_polygon and
    // poly_set_pattern write both.
    const FillPattern* pattern;
    ColourSlot* fill;
    // Colours the clear bits of a pattern, while fill colours the set ones.
    ColourSlot* stipple_background;  // or null: the GC's or output's background
};

Polygon* polygon_of(GraphObject* o) { return static_cast<Polygon*>(o->data); }

GraphWord poly_create(GraphObject*, const GraphWord*) { return constructor_word(&create_polygon); }
GraphWord poly_copy(GraphObject* self, const GraphWord*) {
    Polygon* data = static_cast<Polygon*>(QLmalloc(sizeof(Polygon)));
    *data = *polygon_of(self);
    return GraphWord(create_object(obj_copy(self->base), data, poly_func));
}
GraphWord poly_set_pattern(GraphObject* self, const GraphWord* a) {
    polygon_of(self)->pattern = a[0].as<FillPattern>();
    return to_base(self, OBJ_SET_PATTERN, a);
}
// Sets the colour here for filling and in the outline for its idraw fragment.
GraphWord poly_set_fill_colour(GraphObject* self, const GraphWord* a) {
    polygon_of(self)->fill = a[0].as<ColourSlot>();
    return to_base(self, OBJ_SET_FILL_COLOUR, a);
}
GraphWord poly_set_stipple(GraphObject* self, const GraphWord* a) {
    polygon_of(self)->stipple_background = a[0].as<ColourSlot>();
    return GraphWord();
}
GraphWord poly_get_pattern(GraphObject* self, const GraphWord*) { return GraphWord(polygon_of(self)->pattern); }
GraphWord poly_get_fill_colour(GraphObject* self, const GraphWord*) { return GraphWord(polygon_of(self)->fill); }
GraphWord poly_get_stipple(GraphObject* self, const GraphWord*) {
    return GraphWord(polygon_of(self)->stipple_background);
}
GraphWord poly_set_pick(GraphObject* self, const GraphWord* a) {
    polygon_of(self)->pick = a[0].i ? 1 : 0;
    // The outline's own picking is switched off, so that drawing the polygon, which also draws the
    // outline, does not enter the vertices as points of a line.
    send_message(self->base, OBJ_SET_PICK, {0});
    return GraphWord();
}

// Fills first and then lets the base draw the outline and markers, so that they lie on top of the
// fill.
GraphWord poly_draw_x(GraphObject* self, const GraphWord* a) {
    const Polygon* polygon = polygon_of(self);
    const Matrix2D* m = a[0].as<Matrix2D>();
    ListNode* vertices = container_children(self);
    if (!vertices) return GraphWord();
    {
        GraphObject* receiver = nullptr;
        const GraphWord hit[2] = {a[4], a[0]};
        if (!find_method(self->base, OBJ_HIT, &receiver)(receiver, hit).i) return GraphWord();
    }
    Display* display = a[1].as<Display>();
    const Drawable drawable = static_cast<Drawable>(a[2].i);
    GC gc = static_cast<GC>(a[3].p);
    // Without a pattern, or with an empty one, only the fill is left out; the outline is still
    // drawn.
    if (polygon->pattern && !pattern_is_empty(polygon->pattern)) {
        // Must come before pattern_bitmap is asked for the stipple below.
        create_pattern_bitmaps(display);
        XGCValues values = {};
        unsigned long mask = GCFunction | GCForeground | GCFillStyle | GCFillRule | GCStipple;
        values.function = GXcopy;
        values.foreground = colour_slot_pixel(polygon->fill);
        // Opaque stippling paints the pattern's set bits in the foreground and its clear bits in
        // the background, so both colours cover what was there before.
        values.fill_style = FillOpaqueStippled;
        values.fill_rule = WindingRule;
        values.stipple = pattern_bitmap(polygon->pattern);
        // Without a stipple background the mask leaves GCBackground out, and the GC keeps the
        // background it came with.
        if (polygon->stipple_background) {
            values.background = colour_slot_pixel(polygon->stipple_background);
            mask |= GCBackground;
        }
        XChangeGC(display, gc, mask, &values);
        std::vector<XPoint> points;
        for (ListNode* n = vertices; n; n = n->next) {
            const XPoint p = object_pixel(vertex(n), m);
            if (points.empty() || p.x != points.back().x || p.y != points.back().y) points.push_back(p);
        }
        // Complex tells X that the outline may be concave or cross itself; a simpler shape hint
        // would leave such a fill undefined.
        XFillPolygon(display, drawable, gc, points.data(), static_cast<int>(points.size()), Complex, CoordModeOrigin);
        // The outline is drawn next with the same GC and would otherwise come out stippled.
        XSetFillStyle(display, gc, FillSolid);
    }
    return to_base(self, OBJ_DRAW_X, a);
}

// Packs the colour as 0xRRGGBB. Components are held to 0..1 and cut to whole numbers, so 1, 0.5, 0
// gives 255, 127, 0, which is 0xFF7F00. A null slot gives black.
int slot_rgb(const ColourSlot* slot) {
    if (!slot) return 0;
    auto byte = [](float v) { return static_cast<int>((v > 0 ? (v < 1 ? v : 1) : 0) * 255.0f); };
    return (byte(slot->red) << 16) | (byte(slot->green) << 8) | byte(slot->blue);
}

GraphWord poly_draw_output(GraphObject* self, const GraphWord* a) {
    const Polygon* polygon = polygon_of(self);
    GraphicsContext* context = job_context(a);
    PrintJob* job = a[4].as<PrintJob>();
    if (context && polygon->pattern && !pattern_is_empty(polygon->pattern)) {
        std::vector<Vector3> points = output_vertices(self, a[0].as<Matrix2D>());
        if (!points.empty()) {
            // Colour, width and line style are set before the fill settings are saved, so the
            // restoring further down does not undo them.
            to_base(self, OBJ_OUTPUT_ATTRS, a);
            // The context is shared with whatever is drawn later, so the fill settings changed
            // below are kept and put back.
            const int kept_fill = output_fill_color(context), kept_mode = output_fill_mode(context);
            const int kept_pattern_colour = output_pattern_color(context);
            const int kept_pattern = output_fill_pattern(context);
            const bool solid = pattern_is_solid(polygon->pattern);
            if (solid) {
                output_set_fill_mode(context, 1);
                output_set_fill_color(context, slot_rgb(polygon->fill));
            } else {
                output_set_fill_mode(context, 2);
                // Uses the same print_fill_pattern number that poly_collect registers with the
                // job; the two must go on using the same mapping.
                output_set_fill_pattern(context, print_pattern_index(job, print_fill_pattern(polygon->pattern->index)));
                // With a pattern, the fill colour is the ground and the pattern colour draws the
                // figure. Without a stipple background the ground stays as the context has it.
                if (polygon->stipple_background) output_set_fill_color(context, slot_rgb(polygon->stipple_background));
                output_set_pattern_color(context, slot_rgb(polygon->fill));
            }
            std::vector<double> xs(points.size()), ys(points.size());
            for (size_t i = 0; i < points.size(); ++i) xs[i] = points[i].x, ys[i] = points[i].y;
            output_move_to(context, xs[0], ys[0]);
            output_fill_polygon(context, xs.data(), ys.data(), static_cast<int>(points.size()));
            output_set_fill_color(context, kept_fill);
            output_set_fill_mode(context, kept_mode);
            // The solid case did not touch the pattern or its colour, so there is nothing to put
            // back.
            if (!solid) {
                output_set_fill_pattern(context, kept_pattern);
                output_set_pattern_color(context, kept_pattern_colour);
            }
        }
    }
    return to_base(self, OBJ_DRAW_OUTPUT, a);
}

// Registers the fill pattern with the print job.
GraphWord poly_collect(GraphObject* self, const GraphWord* a) {
    const Polygon* polygon = polygon_of(self);
    PrintJob* job = a[4].as<PrintJob>();
    // Solid and empty patterns need no entry in the job, because poly_draw_output asks for no
    // pattern index for them.
    if (job && polygon->pattern && !pattern_is_empty(polygon->pattern) && !pattern_is_solid(polygon->pattern)) {
        const int p = print_fill_pattern(polygon->pattern->index);
        if (p != 1) register_print_pattern(job, p);
    }
    return to_base(self, OBJ_COLLECT, a);
}

// Sends the output message to the vertices themselves, without the fill or the outline.
GraphWord poly_output_points(GraphObject* self, const GraphWord* a) {
    for (ListNode* n = container_children(self); n; n = n->next) {
        GraphObject* receiver = nullptr;
        find_method(vertex(n), OBJ_DRAW_OUTPUT, &receiver)(receiver, a);
    }
    return GraphWord();
}

// Picks the fill from a ramp of n colours by how squarely the polygon faces a fixed light. Fewer
// than three colours, a null ramp or vertices that span no plane leave the fill as it was.
GraphWord poly_shade(GraphObject* self, const GraphWord* a) {
    ColourSlot* ramp = a[0].as<ColourSlot>();
    const int n = static_cast<int>(a[1].i);
    if (n < 3 || !ramp) return GraphWord();
    Vector3 light = {0.0f, 1.0f, -1.0f, VECTOR_VALID}, normal, first;
    vector_norm(&light, &light);
    if (!plane_norm(self, &light, &normal, &first)) return GraphWord();
    // Both vectors have length 1, and plane_norm has turned the normal towards the light, so c
    // runs from 0 to 1.
    const float c = dot_product(&normal, &light);
    // With n = 10, c = 0 gives slot 5, and c = 1 gives 10, which is brought down to 9. The second
    // bound covers rounding on the other side.
    int slot = static_cast<int>((c + 1.0f) * static_cast<float>(n) / 2.0f);
    if (slot > n - 1) slot = n - 1;
    if (slot < 0) slot = 0;
    // The fill points into the caller's ramp, which must therefore outlive its use by this
    // polygon.
    polygon_of(self)->fill = &ramp[slot];
    return GraphWord();
}

GraphMethod poly_method(int message) {
    switch (message) {
    case OBJ_CREATE: return poly_create;
    case OBJ_DESTROY: return free_record;
    case OBJ_COPY: return poly_copy;
    case OBJ_DRAW_X: return poly_draw_x;
    case OBJ_DRAW_OUTPUT: return poly_draw_output;
    case OBJ_COLLECT: return poly_collect;
    case OBJ_SET_PATTERN: return poly_set_pattern;
    case OBJ_GET_PATTERN: return poly_get_pattern;
    case OBJ_SET_FILL_COLOUR: return poly_set_fill_colour;
    case OBJ_GET_FILL_COLOUR: return poly_get_fill_colour;
    case OBJ_SET_STIPPLE_BG: return poly_set_stipple;
    case OBJ_GET_STIPPLE_BG: return poly_get_stipple;
    case OBJ_OUTPUT_POINTS: return poly_output_points;
    case OBJ_SHADE: return poly_shade;
    case OBJ_SET_PICK: return poly_set_pick;
    default: return nullptr;
    }
}

// ---- the selectable polygon ----

PickInfo* pick_of(GraphObject* o) { return static_cast<PickInfo*>(o->data); }

// The base polygon serves as the holder of the vertices. Its look hardly matters, because
// selpoly_method answers the drawing messages itself and so keeps them from reaching the base.
GraphObject* new_selectable_polygon(const PickInfo& pick) {
    ColourSlot* background = current_graph_background();
    GraphObject* base = create_polygon(line_style_by_index(1), 1, background, marker_by_index(1),
                                       fill_pattern_by_index(1), background, nullptr);
    PickInfo* data = static_cast<PickInfo*>(QLmalloc(sizeof(PickInfo)));
    *data = pick;
    return create_object(base, data, selpoly_func);
}

GraphWord selpoly_create(GraphObject*, const GraphWord*) { return constructor_word(&create_selectable_polygon); }
GraphWord selpoly_copy(GraphObject* self, const GraphWord*) {
    PickInfo* data = static_cast<PickInfo*>(QLmalloc(sizeof(PickInfo)));
    *data = *pick_of(self);
    return GraphWord(create_object(obj_copy(self->base), data, selpoly_func));
}

// Registers a copy of itself in pixel coordinates on the pick list.
GraphWord selpoly_draw_x(GraphObject* self, const GraphWord* a) {
    // Paints nothing. Without a pick list there is nobody to register with, so the walk over the
    // vertices is skipped.
    ListNode* vertices = container_children(self);
    if (!vertices || !current_pick_list()) return GraphWord();
    std::vector<XPoint> pixels;
    std::vector<PickInfo> cells;
    for (ListNode* n = vertices; n; n = n->next) {
        pixels.push_back(object_pixel(vertex(n), a[0].as<Matrix2D>()));
        // Cleared first, so a vertex that does not answer the message leaves its cells marked as
        // not valid.
        PickInfo info = {};
        send_message(vertex(n), OBJ_PICK_INFO,
                     {&info.valid1, &info.row1, &info.column1, &info.valid2, &info.row2, &info.column2});
        cells.push_back(info);
    }
    // The two arrays run in parallel: entry i of cells belongs to corner i of pixels.
    add_pick_area(static_cast<int>(pixels.size()), pixels.data(), cells.data());
    return GraphWord();
}

// The six words are addresses to fill in: the two valid flags as bytes, the rows and columns as
// int. A caller has to pass variables of exactly these sizes.
GraphWord selpoly_pick_info(GraphObject* self, const GraphWord* a) {
    const PickInfo* p = pick_of(self);
    *a[0].as<uint8_t>() = p->valid1;
    *a[1].as<int>() = p->row1;
    *a[2].as<int>() = p->column1;
    *a[3].as<uint8_t>() = p->valid2;
    *a[4].as<int>() = p->row2;
    *a[5].as<int>() = p->column2;
    return GraphWord();
}

// 0 when the point lies inside (by the winding angle), else the distance of
// the nearest vertex, whose cells become the polygon's.
GraphWord selpoly_distance(GraphObject* self, const GraphWord* a) {
    PickInfo* pick = pick_of(self);
    ListNode* vertices = container_children(self);
    // With no vertices the cells are marked as not valid and the distance is made huge, so that
    // any real candidate is nearer.
    if (!vertices) {
        pick->valid1 = pick->valid2 = 0;
        return GraphWord(1e37);
    }
    const double x = a[0].d, y = a[1].d;
    double nearest = 0, winding = 0, first_angle = 0, previous_angle = 0;
    GraphObject* nearest_vertex = nullptr;
    bool first = true;
    // Brings a difference of angles into -pi..pi, the short way round. From 3.0 to -3.0 the plain
    // difference is -6, which becomes about 0.28.
    auto wrapped = [](double d) {
        while (d > M_PI) d -= 2 * M_PI;
        while (d < -M_PI) d += 2 * M_PI;
        return d;
    };
    // One walk finds the nearest vertex and adds up the turns seen from the point. On equal
    // distances the earlier vertex stays.
    for (ListNode* n = vertices; n; n = n->next) {
        GraphObject* v = vertex(n);
        const double distance = send_message(v, OBJ_PICK_DISTANCE, {x, y}).d;
        Vector3 p;
        init_vector(&p);
        obj_coords(v, &p, nullptr);
        const double angle = std::atan2(p.y - y, p.x - x);
        if (first || distance < nearest) {
            nearest = distance;
            nearest_vertex = v;
        }
        if (first) first_angle = angle;
        else winding += wrapped(angle - previous_angle);
        previous_angle = angle;
        first = false;
    }
    // The turn from the last vertex back to the first closes the outline; without it the sum would
    // stop short of a full circle.
    winding += wrapped(first_angle - previous_angle);
    // Done for points inside as well, and it overwrites the polygon's own cells. OBJ_PICK_INFO
    // therefore answers for the point tested last.
    send_message(nearest_vertex, OBJ_PICK_INFO,
                 {&pick->valid1, &pick->row1, &pick->column1, &pick->valid2, &pick->row2, &pick->column2});
    // Round an inner point the turns add up to about 2 pi either way, as four quarter turns do in
    // a square; for an outer point they cancel to about 0. The limit of a tenth of pi only has to
    // absorb rounding.
    return GraphWord(std::fabs(winding) > 0.3141592653589793 ? 0.0 : nearest);
}

GraphMethod selpoly_method(int message) {
    switch (message) {
    case OBJ_CREATE: return selpoly_create;
    case OBJ_DESTROY: return free_record;
    case OBJ_COPY: return selpoly_copy;
    case OBJ_DRAW_X: return selpoly_draw_x;
    // Answered with nothing, so that the base polygon does not appear on paper or in a drawing.
    case OBJ_DRAW_OUTPUT:
    case OBJ_IDRAW:
    case OBJ_COLLECT: return nop_method;
    case OBJ_PICK_INFO: return selpoly_pick_info;
    case OBJ_PICK_DISTANCE: return selpoly_distance;
    default: return nullptr;
    }
}

// ---- rectangles, wedges and arcs: their base holds everything ----

GraphWord shape_destroy(GraphObject* self, const GraphWord*) {
    free_object(self);
    return GraphWord();
}
GraphWord shape_copy(GraphObject* self, const GraphWord*) {
    return GraphWord(create_object(obj_copy(self->base), nullptr, rect_func));
}
GraphWord rect_create(GraphObject*, const GraphWord*) { return constructor_word(&create_rectangle); }
GraphWord wedge_create(GraphObject*, const GraphWord*) { return constructor_word(&create_wedge); }

void add_arc_points(GraphObject* line, float cx, float cy, float radius, float start, float end) {
    constexpr double two_pi = 6.283185307179586;
    constexpr double step = 0.0872664625997164739;  // 5 degrees
    double s = start, e = end;
    // The loops below add full turns until the angles are in order and would not end for an
    // infinite angle. Such an arc gets no points.
    if (!std::isfinite(s) || !std::isfinite(e)) return;
    while (s < 0) s += two_pi;
    while (e < s) e += two_pi;
    // A point closer to the end than float angles can tell apart is left to
    // the end point itself.
    for (double t = s; t < e - 1e-5; t += step)
        obj_add(line, create_point(static_cast<float>(cx + radius * std::cos(t)),
                                   static_cast<float>(cy + radius * std::sin(t)), 0, 0));
    // The end goes in exactly, whatever the step. From 0 to -pi/2 the end is raised to 3 pi/2,
    // giving 54 points at 5 degrees and this one. Equal angles give this point alone.
    obj_add(line, create_point(static_cast<float>(cx + radius * std::cos(e)),
                               static_cast<float>(cy + radius * std::sin(e)), 0, 0));
}

}  // namespace

GraphObject* create_point_list() { return create_object(create_collection(), nullptr, pt_list_func); }

GraphObject* create_line(const LineStyle* style, int width, ColourSlot* colour, const MarkerStyle* marker, int smooth) {
    Polyline* data = static_cast<Polyline*>(QLmalloc(sizeof(Polyline)));
    // QLmalloc returns raw memory, so every member has to be given a value here.
    data->pick = 0;
    // The colour within the attributes starts as null; the one that is drawn goes into
    // data->colour.
    data->attributes = {style, 0, marker, nullptr};
    set_line_width(&data->attributes, width);
    set_line_smooth(&data->attributes, smooth);
    data->colour = colour;
    data->fill_colour = current_graph_background();
    data->pattern = fill_pattern_by_index(1);
    return create_object(create_point_list(), data, line_func);
}

GraphObject* create_smooth_line(const LineStyle* style, int width, ColourSlot* colour, const MarkerStyle* marker) {
    return create_line(style, width, colour, marker, 1);
}

// Takes over style, width, colour, marker and smoothing, but not the closed setting.
GraphObject* create_line_from_attributes(const LineAttributes* attributes) {
    return create_line(attributes->style, get_line_width(attributes), attributes->colour, attributes->marker,
                       get_line_smooth(attributes));
}

GraphObject* create_line_segment(float x1, float y1, float x2, float y2, const LineStyle* style, int width,
                                 ColourSlot* colour, const MarkerStyle* marker) {
    GraphObject* line = create_line(style, width, colour, marker, 0);
    obj_add(line, create_point(x1, y1, 0, 0));
    obj_add(line, create_point(x2, y2, 0, 0));
    return line;
}

GraphObject* create_polygon(const LineStyle* style, int width, ColourSlot* colour, const MarkerStyle* marker,
                            const FillPattern* pattern, ColourSlot* fill, ColourSlot* stipple_background) {
    GraphObject* outline = create_line(style, width, colour, marker, 0);
    // Makes the outline run back to its first vertex, so callers add each corner once. Pattern and
    // fill go to the outline as well, for its idraw fragment.
    send_message(outline, OBJ_SET_CLOSED, {1});
    send_message(outline, OBJ_SET_PATTERN, {pattern});
    send_message(outline, OBJ_SET_FILL_COLOUR, {fill});
    Polygon* data = static_cast<Polygon*>(QLmalloc(sizeof(Polygon)));
    *data = {0, pattern, fill, stipple_background};
    return create_object(outline, data, poly_func);
}

GraphObject* create_rectangle(float x1, float y1, float x2, float y2, const LineStyle* style, int width,
                              ColourSlot* colour, const MarkerStyle* marker, const FillPattern* pattern,
                              ColourSlot* fill, ColourSlot* stipple_background) {
    GraphObject* polygon = create_polygon(style, width, colour, marker, pattern, fill, stipple_background);
    // The corners go round the edge; in another order the sides would cross. They are added to the
    // polygon before it is wrapped, and the wrapper finds them through its base.
    obj_add(polygon, create_point(x1, y1, 0, 0));
    obj_add(polygon, create_point(x2, y1, 0, 0));
    obj_add(polygon, create_point(x2, y2, 0, 0));
    obj_add(polygon, create_point(x1, y2, 0, 0));
    return create_object(polygon, nullptr, rect_func);
}

GraphObject* create_wedge(float cx, float cy, float radius, float start, float end, const LineStyle* style, int width,
                          ColourSlot* colour, const FillPattern* pattern, ColourSlot* fill,
                          ColourSlot* stipple_background) {
    GraphObject* polygon =
        create_polygon(style, width, colour, marker_by_index(1), pattern, fill, stipple_background);
    // With the centre as first vertex, the closed outline draws both straight sides of the wedge.
    obj_add(polygon, create_point(cx, cy, 0, 0));
    add_arc_points(polygon, cx, cy, radius, start, end);
    return create_object(polygon, nullptr, wedge_func);
}

GraphObject* create_arc(float cx, float cy, float radius, float start, float end, const LineStyle* style, int width,
                        ColourSlot* colour) {
    // An open line without the centre, so neither the straight sides nor a fill appear.
    GraphObject* line = create_line(style, width, colour, marker_by_index(1), 0);
    add_arc_points(line, cx, cy, radius, start, end);
    return create_object(line, nullptr, wedge_func);
}

GraphObject* create_selectable_polygon() { return new_selectable_polygon(PickInfo{}); }

// Builds a separate polygon with vertices of its own at the same coordinates, each carrying the
// same cells. The given polygon is left as it is; one without vertices gives null, which the
// caller must check.
GraphObject* make_selectable_polygon(GraphObject* polygon, int valid1, int row1, int column1, int valid2, int row2,
                                     int column2) {
    ListNode* vertices = container_children(polygon);
    if (!vertices) return nullptr;
    // The flags are cut to a byte, so 1 stays 1 but 256 would become 0.
    const PickInfo pick = {static_cast<uint8_t>(valid1), row1, column1, static_cast<uint8_t>(valid2), row2, column2};
    GraphObject* selectable = new_selectable_polygon(pick);
    for (ListNode* n = vertices; n; n = n->next) {
        Vector3 v;
        init_vector(&v);
        obj_coords(vertex(n), &v, nullptr);
        obj_add(selectable, create_selectable_point(v.x, v.y, 0, 0, valid1, row1, column1, valid2, row2, column2));
    }
    return selectable;
}

// Finds the unit normal from the first vertex, the vertex farthest from it and the one farthest
// from the line through those two. This avoids a normal taken from three vertices almost in line.
// Normal and first are written only when the answer is 1.
int plane_norm(GraphObject* polygon, const Vector3* view, Vector3* normal, Vector3* first) {
    std::vector<Vector3> points;
    Matrix2D identity;
    set_identity_matrix(&identity);
    for (ListNode* n = container_children(polygon); n; n = n->next) {
        Vector3 v;
        init_vector(&v);
        obj_coords(vertex(n), &v, &identity);
        points.push_back(v);
    }
    if (points.size() < 3) {
        report_graph_error(1001, nullptr, "plane_norm", GR_TOO_FEW_PLANE_POINTS, nullptr);
        return 0;
    }
    const Vector3 f = points[0];
    size_t far = 0;
    // Below any squared distance, so the first vertex is accepted at 0 and far has a valid value
    // from the start.
    float far_distance = -1;
    for (size_t i = 0; i < points.size(); ++i) {
        Vector3 d;
        init_vector(&d);
        subtract_vectors(&points[i], &f, &d);
        const float s = dot_product(&d, &d);
        if (s > far_distance) {
            far_distance = s;
            far = i;
        }
    }
    Vector3 e;
    init_vector(&e);
    subtract_vectors(&f, &points[far], &e);
    Vector3 best;
    init_vector(&best);
    float best_length = 0;
    for (const Vector3& v : points) {
        Vector3 d, c;
        init_vector(&d);
        init_vector(&c);
        subtract_vectors(&f, &v, &d);
        // The squared length grows with the vertex's distance from e. For (0,0,0), (1,0,0),
        // (4,0,0), (0,3,0), far is (4,0,0); the second vertex gives 0 and the last gives (0,0,12),
        // length 144, which wins.
        cross_product(&e, &d, &c);
        const float length = dot_product(&c, &c);
        if (length > best_length) {
            best_length = length;
            best = c;
        }
    }
    // Still 0 when all vertices lie on one line or coincide; no plane is defined then, and
    // vector_norm would have no direction to work on.
    if (!(best_length > 0)) {
        report_graph_error(1001, nullptr, "plane_norm", GR_TOO_FEW_PLANE_POINTS, nullptr);
        return 0;
    }
    vector_norm(&best, &best);
    // The order of the vertices decides the sign of the cross product. The normal is flipped where
    // needed to point to the same side as view, so the order does not matter to callers.
    if (dot_product(&best, view) < 0) scale_vector(&best, -1.0f, &best);
    *normal = best;
    *first = f;
    return 1;
}

// The class function for point lists: it finds the list's own method and leaves the rest to
// dispatch_to. A null object gets no own method.
GraphMethod pt_list_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("pt_list_func", o, n, r, o ? ptlist_method(n) : nullptr);
}
GraphMethod line_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("line_func", o, n, r, o ? line_method(n) : nullptr);
}
GraphMethod poly_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("poly_func", o, n, r, o ? poly_method(n) : nullptr);
}
GraphMethod selpoly_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("selpoly_func", o, n, r, o ? selpoly_method(n) : nullptr);
}
// Only creating, destroying and copying are the rectangle's own; drawing, picking and attributes
// are left to the polygon below it.
GraphMethod rect_func(GraphObject* o, int n, GraphObject** r) {
    GraphMethod own = nullptr;
    if (o) own = n == OBJ_CREATE ? rect_create : n == OBJ_DESTROY ? shape_destroy : n == OBJ_COPY ? shape_copy : nullptr;
    return dispatch_to("rect_func", o, n, r, own);
}
// Serves wedges and arcs alike: the base is a polygon for the one and an open line for the other,
// and that decides how they are drawn.
GraphMethod wedge_func(GraphObject* o, int n, GraphObject** r) {
    GraphMethod own = nullptr;
    if (o) own = n == OBJ_CREATE ? wedge_create : n == OBJ_DESTROY ? shape_destroy : n == OBJ_COPY ? shape_copy : nullptr;
    return dispatch_to("wedge_func", o, n, r, own);
}
