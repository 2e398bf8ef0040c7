// Points, tacks, selectable points, relative points and markers.
#include <X11/Xlib.h>

#include <cmath>

#include "charts/graph_context.h"
#include "charts/graph_instance.h"
#include "charts/idraw.h"
#include "charts/shapes.h"
#include "model/qlalloc.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"

namespace {

// ---- the point ----

Vector3* vector_of(GraphObject* o) { return static_cast<Vector3*>(o->data); }

// Gives the object its own copy of v, flags included, and no base object. Every plain point passes
// through here, whether it comes from a constructor or from point_copy.
GraphObject* new_point(const Vector3& v) {
    GraphObject* o = create_object_with_data(nullptr, sizeof(Vector3), point_func);
    *vector_of(o) = v;
    return o;
}

// Packs the fixed axes into the flags byte of a vector, which is also marked valid. For example
// (1, 0, 0) gives VECTOR_VALID | VECTOR_X_FIXED.
uint8_t fixed_flags(int x_fixed, int y_fixed, int z_fixed) {
    return static_cast<uint8_t>(VECTOR_VALID | (x_fixed ? VECTOR_X_FIXED : 0) | (y_fixed ? VECTOR_Y_FIXED : 0) |
                                (z_fixed ? VECTOR_Z_FIXED : 0));
}

// The point mapped by the matrix, as X coordinates.
XPoint pixel_of(const Vector3& v, const Matrix2D* m) {
    Vector3 p;
    transform_vector(m, &v, &p);
    return {x_coordinate(p.x), x_coordinate(p.y)};
}

// Tests the mapped point, so the box has to be in the coordinates the matrix maps to. The edges
// count as inside and z is tested as well: a point at z 0 misses a box spanning z 1 to 2.
int inside(const Vector3& v, const Matrix2D* m, const BoundingBox* box) {
    // A null box means no limit, while a box that is present but not valid contains nothing.
    if (!box) return 1;
    if (!box->valid) return 0;
    Vector3 p;
    transform_vector(m, &v, &p);
    return p.x >= box->minimum.x && p.x <= box->maximum.x && p.y >= box->minimum.y && p.y <= box->maximum.y &&
                   p.z >= box->minimum.z && p.z <= box->maximum.z
               ? 1
               : 0;
}

// The print job travels in argument 4 of the output messages. A null job gives a null context,
// which mark_draw_output takes as nothing to draw.
GraphicsContext* job_context(const GraphWord* a) {
    PrintJob* job = a[4].as<PrintJob>();
    return job ? job->context : nullptr;
}

// The point's own messages, on its coordinates v.
GraphWord point_xpoint(const Vector3& v, const GraphWord* a) {
    *a[1].as<XPoint>() = pixel_of(v, a[0].as<Matrix2D>());
    return GraphWord();
}

// The arguments are matrix, display, drawable, GC and marker style. The drawable is an X
// identifier and so travels as an integer, while the GC is a pointer.
GraphWord point_mark(const Vector3& v, const GraphWord* a) {
    draw_marker_bitmap(a[1].as<Display>(), static_cast<Drawable>(a[2].i), static_cast<GC>(a[3].p),
                       a[4].as<MarkerStyle>(), pixel_of(v, a[0].as<Matrix2D>()));
    return GraphWord();
}

// Draws nothing itself; it only moves the current position of the page to the mapped point.
GraphWord point_output(const Vector3& v, const GraphWord* a) {
    Vector3 p;
    transform_vector(a[0].as<Matrix2D>(), &v, &p);
    // The page's y axis runs opposite to the mapped one, so a mapped y of 50 goes out as -50.
    // mark_draw_output flips the sign in the same way, and the two must agree for markers to sit
    // on their points.
    output_move_to(job_context(a), p.x, -p.y);
    return GraphWord();
}

// Writes one "x y" line rounded to whole numbers, so 12.6 and 7.2 become "13 7". Unlike in
// point_output, y keeps its sign.
GraphWord point_idraw(const Vector3& v, const GraphWord* a) {
    Vector3 p;
    transform_vector(a[0].as<Matrix2D>(), &v, &p);
    fprintf(a[5].as<FILE>(), "%.0lf %.0lf\n", static_cast<double>(p.x), static_cast<double>(p.y));
    return GraphWord();
}

// The reply carries the address of the constructor, not a new object; the create methods of the
// other classes here do the same.
GraphWord point_create(GraphObject*, const GraphWord*) { return constructor_word(&create_point); }
// Serves as the destroy method of all five classes here. It is handed only the object, so whatever
// a record merely points to, such as a relative point's reference or a marker's colour slot, is
// not released by it.
GraphWord point_destroy(GraphObject* self, const GraphWord*) {
    free_object(self);
    return GraphWord();
}
GraphWord point_copy(GraphObject* self, const GraphWord*) { return GraphWord(new_point(*vector_of(self))); }
GraphWord point_dump(GraphObject* self, const GraphWord* a) {
    print_vector(vector_of(self), a[0].as<FILE>());
    return GraphWord();
}
// Source and result are the same vector: the stored coordinates are replaced, and successive
// transforms accumulate.
GraphWord point_transform(GraphObject* self, const GraphWord* a) {
    transform_vector(a[0].as<Matrix2D>(), vector_of(self), vector_of(self));
    return GraphWord();
}
// Grows the caller's box in place to take in the stored coordinates. No matrix is used, since a
// point has no extent that depends on the device; compare relpoint_bbox and mark_bbox.
GraphWord point_bbox(GraphObject* self, const GraphWord* a) {
    BoundingBox* box = a[0].as<BoundingBox>();
    extend_box_by_point(vector_of(self), box, box);
    return GraphWord();
}
GraphWord point_xpoint_method(GraphObject* self, const GraphWord* a) { return point_xpoint(*vector_of(self), a); }
GraphWord point_mark_method(GraphObject* self, const GraphWord* a) { return point_mark(*vector_of(self), a); }
GraphWord point_coords(GraphObject* self, const GraphWord* a) {
    *a[0].as<Vector3>() = *vector_of(self);
    return GraphWord();
}
GraphWord point_output_method(GraphObject* self, const GraphWord* a) { return point_output(*vector_of(self), a); }
GraphWord point_idraw_method(GraphObject* self, const GraphWord* a) { return point_idraw(*vector_of(self), a); }
// The box comes first and the matrix second here, the reverse of the drawing messages, where the
// matrix is argument 0.
GraphWord point_hit(GraphObject* self, const GraphWord* a) {
    return GraphWord(inside(*vector_of(self), a[1].as<Matrix2D>(), a[0].as<BoundingBox>()));
}
// Writes the projection over the stored coordinates, so the unprojected ones are gone afterwards.
// A caller that still needs them has to work on a copy.
GraphWord point_view3d(GraphObject* self, const GraphWord* a) {
    project_to_view(vector_of(self), a[0].as<BoundingBox>(), vector_of(self), a[1].d, a[2].d);
    return GraphWord();
}
GraphWord point_no_marker(GraphObject* self, const GraphWord*) {
    return GraphWord(vector_of(self)->flags & VECTOR_NO_MARKER ? 1 : 0);
}
// A plain point carries no data cell, so both validity bytes are cleared. The row and column
// results are left untouched, and a caller must check validity before reading them.
GraphWord point_pick_info(GraphObject*, const GraphWord* a) {
    *a[0].as<uint8_t>() = 0;
    *a[3].as<uint8_t>() = 0;
    return GraphWord();
}

// Maps a message to the method that answers it. Null means that the class has no method of its own
// for the message; point_func passes that on to dispatch_to.
GraphMethod point_method(int message) {
    switch (message) {
    case OBJ_CREATE: return point_create;
    case OBJ_DESTROY: return point_destroy;
    case OBJ_COPY: return point_copy;
    case OBJ_DUMP: return point_dump;
    case OBJ_TRANSFORM: return point_transform;
    case OBJ_BBOX: return point_bbox;
    case OBJ_XPOINT: return point_xpoint_method;
    case OBJ_MARK_X: return point_mark_method;
    case OBJ_COORDS: return point_coords;
    case OBJ_DRAW_OUTPUT: return point_output_method;
    case OBJ_IDRAW: return point_idraw_method;
    case OBJ_COLLECT: return nop_method;
    case OBJ_HIT: return point_hit;
    case OBJ_VIEW3D: return point_view3d;
    case OBJ_NO_MARKER: return point_no_marker;
    case OBJ_PICK_INFO: return point_pick_info;
    default: return nullptr;
    }
}

// ---- the tack ----

GraphWord tack_create(GraphObject*, const GraphWord*) { return constructor_word(&create_tack); }
// The base point is copied too, so the original and the copy can be moved and destroyed
// independently.
GraphWord tack_copy(GraphObject* self, const GraphWord*) {
    return GraphWord(create_object(obj_copy(self->base), nullptr, tack_func));
}

// A tack holds a position without showing it. The drawing messages need explicit empty methods
// because its base point has real ones for marking, output and idraw. Coordinates and boxes are
// not handled here, as they are the base point's business.
GraphMethod tack_method(int message) {
    switch (message) {
    case OBJ_CREATE: return tack_create;
    case OBJ_DESTROY: return point_destroy;
    case OBJ_COPY: return tack_copy;
    case OBJ_DRAW_X:
    case OBJ_MARK_X:
    case OBJ_DRAW_OUTPUT:
    case OBJ_IDRAW:
    case OBJ_COLLECT: return nop_method;
    default: return nullptr;
    }
}

// ---- the selectable point ----

PickInfo* pick_of(GraphObject* o) { return static_cast<PickInfo*>(o->data); }

GraphWord selpoint_create(GraphObject*, const GraphWord*) { return constructor_word(&create_selectable_point); }
// Copies the base point and then the whole pick record, so the copy refers to the same rows and
// columns.
GraphWord selpoint_copy(GraphObject* self, const GraphWord*) {
    GraphObject* copy = create_object_with_data(obj_copy(self->base), sizeof(PickInfo), selpoint_func);
    *pick_of(copy) = *pick_of(self);
    return GraphWord(copy);
}
// Drawing puts nothing on the drawable. It registers the object with its current pixel position,
// so picking relies on the points having been drawn with the matrix in use.
GraphWord selpoint_draw_x(GraphObject* self, const GraphWord* a) {
    add_pick_point(self, object_pixel(self, a[0].as<Matrix2D>()));
    return GraphWord();
}
// Fills six results in the order of the last six arguments of create_selectable_point: validity,
// row and column of the first cell, then of the second.
GraphWord selpoint_pick_info(GraphObject* self, const GraphWord* a) {
    const PickInfo* p = pick_of(self);
    *a[0].as<uint8_t>() = p->valid1;
    *a[1].as<int>() = p->row1;
    *a[2].as<int>() = p->column1;
    *a[3].as<uint8_t>() = p->valid2;
    *a[4].as<int>() = p->row2;
    *a[5].as<int>() = p->column2;
    return GraphWord();
}
// Adds the horizontal and vertical differences instead of taking the straight-line distance: from
// (3, 4) to a point at (1, 1) it gives 2 + 3 = 5. The coordinates are fetched without a device
// matrix, so the position passed in must be in the point's own units.
GraphWord selpoint_distance(GraphObject* self, const GraphWord* a) {
    Vector3 p;
    obj_coords(self, &p, nullptr);
    return GraphWord(std::fabs(a[0].d - p.x) + std::fabs(p.y - a[1].d));
}

// OBJ_DRAW_X registers the point for picking, while output and idraw are silenced. OBJ_MARK_X is
// not silenced, unlike in tack_method.
GraphMethod selpoint_method(int message) {
    switch (message) {
    case OBJ_CREATE: return selpoint_create;
    case OBJ_DESTROY: return point_destroy;
    case OBJ_COPY: return selpoint_copy;
    case OBJ_DRAW_X: return selpoint_draw_x;
    case OBJ_DRAW_OUTPUT:
    case OBJ_IDRAW:
    case OBJ_COLLECT: return nop_method;
    case OBJ_PICK_INFO: return selpoint_pick_info;
    case OBJ_PICK_DISTANCE: return selpoint_distance;
    default: return nullptr;
    }
}

// ---- the relative point ----

struct RelativePoint {
    // Read again at every query, so the reference has to outlive the point.
    GraphObject* reference;  // not owned
    // On each axis 0 is the minimum of the reference's box and 1 its maximum; values beyond that
    // range lie outside the box. The flags byte holds the fixed and no-marker flags.
    Vector3 fractions;
};

RelativePoint* relative_of(GraphObject* o) { return static_cast<RelativePoint*>(o->data); }

// The point at its fractions of the reference's box measured under the
// device matrix.
Vector3 relative_coordinates(GraphObject* self, const Matrix2D* device) {
    // Nothing is cached: the box is measured afresh on each call, which is how the point follows a
    // reference that moves or changes size.
    const RelativePoint* r = relative_of(self);
    BoundingBox b;
    init_empty_box(&b);
    Matrix2D identity;
    // The device matrix matters because a box may include parts sized in pixels, as marker_box
    // does. Without one, the box is measured under the identity.
    obj_bbox(r->reference, &b, device ? device : set_identity_matrix(&identity));
    const Vector3& f = r->fractions;
    // Interpolates between the box edges: with a minimum of 10, a maximum of 30 and a fraction of
    // 0.25, the result is 0.25 * 30 + 0.75 * 10 = 15. If the reference has no valid box, the
    // result lacks VECTOR_VALID and its coordinates mean nothing. The stored fixed flags are not
    // passed on.
    return {f.x * b.maximum.x + (1 - f.x) * b.minimum.x, f.y * b.maximum.y + (1 - f.y) * b.minimum.y,
            f.z * b.maximum.z + (1 - f.z) * b.minimum.z, static_cast<uint8_t>(b.valid ? VECTOR_VALID : 0)};
}

GraphWord relpoint_create(GraphObject*, const GraphWord*) { return constructor_word(&create_relative_point); }
// The record is copied as it stands, so at first the copy points to the same reference as the
// original. The address of the copy's field is then registered so that the pointer can be
// redirected.
GraphWord relpoint_copy(GraphObject* self, const GraphWord*) {
    GraphObject* copy = create_object_with_data(nullptr, sizeof(RelativePoint), relpoint_func);
    *relative_of(copy) = *relative_of(self);
    // Copied with its reference (as a whole swatch is), it follows the copy.
    note_copied_reference(&relative_of(copy)->reference);
    return GraphWord(copy);
}
GraphWord relpoint_coords(GraphObject* self, const GraphWord* a) {
    *a[0].as<Vector3>() = relative_coordinates(self, a[1].as<Matrix2D>());
    return GraphWord();
}
// Adds a single point to the box, but needs the device matrix to find where that point lies.
GraphWord relpoint_bbox(GraphObject* self, const GraphWord* a) {
    const Vector3 v = relative_coordinates(self, a[1].as<Matrix2D>());
    BoundingBox* box = a[0].as<BoundingBox>();
    extend_box_by_point(&v, box, box);
    return GraphWord();
}
// Resolves the fractions to coordinates and then shares the plain point's code. The matrix is used
// twice, first to measure the reference and then to map the result; the mark, output and idraw
// methods below work the same way.
GraphWord relpoint_xpoint(GraphObject* self, const GraphWord* a) {
    return point_xpoint(relative_coordinates(self, a[0].as<Matrix2D>()), a);
}
GraphWord relpoint_mark(GraphObject* self, const GraphWord* a) {
    return point_mark(relative_coordinates(self, a[0].as<Matrix2D>()), a);
}
GraphWord relpoint_output(GraphObject* self, const GraphWord* a) {
    return point_output(relative_coordinates(self, a[0].as<Matrix2D>()), a);
}
GraphWord relpoint_idraw(GraphObject* self, const GraphWord* a) {
    return point_idraw(relative_coordinates(self, a[0].as<Matrix2D>()), a);
}
GraphWord relpoint_hit(GraphObject* self, const GraphWord* a) {
    return GraphWord(inside(relative_coordinates(self, a[1].as<Matrix2D>()), a[1].as<Matrix2D>(),
                            a[0].as<BoundingBox>()));
}
GraphWord relpoint_no_marker(GraphObject* self, const GraphWord*) {
    return GraphWord(relative_of(self)->fractions.flags & VECTOR_NO_MARKER ? 1 : 0);
}

// Transforms and 3D projection are deliberately empty: the record holds fractions, not
// coordinates, and mapping them would spoil them. The point moves when its reference does.
GraphMethod relpoint_method(int message) {
    switch (message) {
    case OBJ_CREATE: return relpoint_create;
    case OBJ_DESTROY: return point_destroy;
    case OBJ_COPY: return relpoint_copy;
    case OBJ_TRANSFORM:
    case OBJ_COLLECT:
    case OBJ_VIEW3D: return nop_method;
    case OBJ_COORDS: return relpoint_coords;
    case OBJ_BBOX: return relpoint_bbox;
    case OBJ_XPOINT: return relpoint_xpoint;
    case OBJ_MARK_X: return relpoint_mark;
    case OBJ_DRAW_OUTPUT: return relpoint_output;
    case OBJ_IDRAW: return relpoint_idraw;
    case OBJ_HIT: return relpoint_hit;
    case OBJ_NO_MARKER: return relpoint_no_marker;
    default: return nullptr;
    }
}

// ---- the marker ----

struct Marker {
    Vector3 position;
    Vector3 direction;  // a direction: matrices turn and scale it, never move it
    // Copying a marker copies this pointer and the colour pointer, not what they point to, so
    // copies share both style and colour slot.
    const MarkerStyle* marker;
    ColourSlot* colour;
};

Marker* marker_of(GraphObject* o) { return static_cast<Marker*>(o->data); }

GraphObject* new_marker(const Marker& m) {
    GraphObject* o = create_object_with_data(nullptr, sizeof(Marker), mark_func);
    *marker_of(o) = m;
    return o;
}

GraphWord mark_create(GraphObject*, const GraphWord*) { return constructor_word(&create_marker); }
GraphWord mark_copy(GraphObject* self, const GraphWord*) { return GraphWord(new_marker(*marker_of(self))); }
GraphWord mark_dump(GraphObject* self, const GraphWord* a) {
    const Marker* m = marker_of(self);
    fprintf(a[0].as<FILE>(), "( MARKER %d %.3f %.3f )\n", marker_id(m->marker), m->position.x, m->position.y);
    return GraphWord();
}
GraphWord mark_transform(GraphObject* self, const GraphWord* a) {
    Marker* m = marker_of(self);
    // A local copy, because the offset is cleared below and the caller's matrix must stay as it
    // is.
    Matrix2D linear = *a[0].as<Matrix2D>();
    transform_vector(&linear, &m->position, &m->position);
    // Clears the offset only after the position has been mapped. A matrix that moves by (10, 0)
    // takes position (1, 1) to (11, 1) but leaves direction (1, 0) alone.
    linear.c = linear.f = 0.0f;
    transform_vector(&linear, &m->direction, &m->direction);
    return GraphWord();
}

// The marker's box: its pixel extent around the position, turned with its
// direction, in model units through the inverse of the device matrix.
void marker_box(const Marker* m, const Matrix2D* device, BoundingBox* box) {
    // When decorations are not counted, the marker contributes just its position, like a plain
    // point.
    if (!bbox_with_decorations()) {
        extend_box_by_point(&m->position, box, box);
        return;
    }
    int hot_x, hot_y, width, height;
    marker_pixel_extent(m->marker, &hot_x, &hot_y, &width, &height);
    Matrix2D identity, inverse;
    set_identity_matrix(&identity);
    const Vector3 origin = {0, 0, 0, VECTOR_VALID}, across = {1, 0, 0, VECTOR_VALID};
    // A matrix without an inverse cannot turn pixels into model units, so here too only the
    // position counts.
    if (!invert_matrix(device, &inverse)) {
        extend_box_by_point(&m->position, box, box);
        return;
    }
    // Compares the marker's direction with where the device sends the x axis. Direction (1, 0) on
    // an unturned device gives false on both sides, hence upright; on a device turned a quarter
    // the axis becomes vertical and the direction does not, so width and height change places.
    const bool upright = is_vertical(&identity, &m->position, &m->direction) == is_vertical(device, &origin, &across);
    BoundingBox r;
    init_empty_box(&r);
    // The corners are assigned directly rather than by extending the box, so it has to be marked
    // valid by hand.
    r.valid = 1;
    // The extent is measured in pixels from the hot spot. With hot spot (2, 5) and size 10 by 12,
    // an upright marker spans x -2 to 8 and y -5 to 7; a turned one spans x -5 to 7 and y -2 to 8.
    r.minimum = {static_cast<float>(upright ? -hot_x : -hot_y), static_cast<float>(upright ? -hot_y : -hot_x),
                 m->position.z, VECTOR_VALID};
    r.maximum = {static_cast<float>(upright ? width - hot_x : height - hot_y),
                 static_cast<float>(upright ? height - hot_y : width - hot_x), m->position.z, VECTOR_VALID};
    // Replaces the offset of the inverse with the position, so the pixel extent is scaled to model
    // units and lands around the marker. At two pixels a unit and position x 100, pixels -2 to 8
    // become 99 to 104.
    inverse.c = m->position.x;
    inverse.f = m->position.y;
    transform_box(&inverse, &r, &r);
    union_boxes(&r, box, box);
}

GraphWord mark_bbox(GraphObject* self, const GraphWord* a) {
    marker_box(marker_of(self), a[1].as<Matrix2D>(), a[0].as<BoundingBox>());
    return GraphWord();
}

// Takes the marker's box in model units, maps it back to device units and compares it with the
// given box there. With decorations not counted, the test covers only the marker's position.
int marker_hits(const Marker* m, const BoundingBox* box, const Matrix2D* matrix) {
    BoundingBox r;
    init_empty_box(&r);
    marker_box(m, matrix, &r);
    transform_box(matrix, &r, &r);
    return boxes_overlap(box, &r);
}

GraphWord mark_hit(GraphObject* self, const GraphWord* a) {
    return GraphWord(marker_hits(marker_of(self), a[0].as<BoundingBox>(), a[1].as<Matrix2D>()));
}

// A working GC shared by all markers and created at the first draw. It lets each marker set its
// own colour without disturbing the caller's GC.
GC g_marker_gc = nullptr;

GraphWord mark_draw_x(GraphObject* self, const GraphWord* a) {
    const Marker* m = marker_of(self);
    const Matrix2D* matrix = a[0].as<Matrix2D>();
    // Argument 4 is the visible box here, not a marker style as in point_mark. Invisible markers
    // and those outside the box are skipped before any X call.
    if (marker_is_invisible(m->marker) || !marker_hits(m, a[4].as<BoundingBox>(), matrix)) return GraphWord();
    // Bitmaps are not rotated: a marker whose direction appears vertical under the matrix uses its
    // alternate style instead.
    const MarkerStyle* style = is_vertical(matrix, &m->position, &m->direction) ? alternate_marker(m->marker) : m->marker;
    Display* display = a[1].as<Display>();
    const Drawable drawable = static_cast<Drawable>(a[2].i);
    if (!g_marker_gc) g_marker_gc = XCreateGC(display, drawable, 0, nullptr);
    // The mask has a bit for every GC component from 0 to GCLastBit, so clipping and all other
    // settings follow the caller's GC. The copy includes the foreground and so must come before
    // the colour is set.
    XCopyGC(display, static_cast<GC>(a[3].p), (1UL << (GCLastBit + 1)) - 1, g_marker_gc);
    XSetForeground(display, g_marker_gc, colour_slot_pixel(m->colour));
    draw_marker_bitmap(display, drawable, g_marker_gc, style, pixel_of(m->position, matrix));
    return GraphWord();
}

// Prints the marker as a symbol in its own colour and then restores the colour in force before.
// The direction is not consulted, so a turned marker prints the same symbol.
GraphWord mark_draw_output(GraphObject* self, const GraphWord* a) {
    const Marker* m = marker_of(self);
    GraphicsContext* context = job_context(a);
    if (marker_is_invisible(m->marker) || !context) return GraphWord();
    const int kept = output_color(context);
    output_set_color(context, job_colour_rgb(a[4].as<PrintJob>(), m->colour));
    Vector3 p;
    transform_vector(a[0].as<Matrix2D>(), &m->position, &p);
    // The symbol call takes no position, so the current point has to be set first.
    output_move_to(context, p.x, -p.y);
    output_draw_symbol(context, print_marker_symbol(marker_id(m->marker)));
    output_set_color(context, kept);
    return GraphWord();
}

GraphWord mark_idraw(GraphObject* self, const GraphWord* a) {
    const Marker* m = marker_of(self);
    write_idraw_marker(m->marker, m->colour, &m->position, &m->direction, a[0].as<Matrix2D>(), a[5].as<FILE>());
    return GraphWord();
}

// The empty OBJ_VIEW3D method leaves a marker's position and direction unprojected.
GraphMethod mark_method(int message) {
    switch (message) {
    case OBJ_CREATE: return mark_create;
    case OBJ_DESTROY: return point_destroy;
    case OBJ_COPY: return mark_copy;
    case OBJ_DUMP: return mark_dump;
    case OBJ_TRANSFORM: return mark_transform;
    case OBJ_BBOX: return mark_bbox;
    case OBJ_DRAW_X: return mark_draw_x;
    case OBJ_DRAW_OUTPUT: return mark_draw_output;
    case OBJ_IDRAW: return mark_idraw;
    case OBJ_COLLECT:
    case OBJ_VIEW3D: return nop_method;
    case OBJ_HIT: return mark_hit;
    default: return nullptr;
    }
}

}  // namespace

GraphObject* create_point(float x, float y, int x_fixed, int y_fixed) {
    return new_point({x, y, 0.0f, fixed_flags(x_fixed, y_fixed, 0)});
}

GraphObject* create_point_3d(float x, float y, float z, int x_fixed, int y_fixed, int z_fixed) {
    return new_point({x, y, z, fixed_flags(x_fixed, y_fixed, z_fixed)});
}

// Differs from create_point_3d only in the VECTOR_NO_MARKER flag, which point_no_marker reports.
// The cast is needed because the OR yields an int, which the braces would not narrow.
GraphObject* create_hidden_point(float x, float y, float z, int x_fixed, int y_fixed, int z_fixed) {
    return new_point({x, y, z, static_cast<uint8_t>(fixed_flags(x_fixed, y_fixed, z_fixed) | VECTOR_NO_MARKER)});
}

GraphObject* create_tack(float x, float y, int x_fixed, int y_fixed) {
    return create_object(create_point(x, y, x_fixed, y_fixed), nullptr, tack_func);
}

GraphObject* create_tack_3d(float x, float y, float z, int x_fixed, int y_fixed, int z_fixed) {
    return create_object(create_point_3d(x, y, z, x_fixed, y_fixed, z_fixed), nullptr, tack_func);
}

// The validity arguments are cut to one byte, so pass 0 or 1; 256 would be stored as 0.
GraphObject* create_selectable_point(float x, float y, int x_fixed, int y_fixed, int valid1, int row1, int column1,
                                     int valid2, int row2, int column2) {
    GraphObject* o = create_object_with_data(create_point(x, y, x_fixed, y_fixed), sizeof(PickInfo), selpoint_func);
    *pick_of(o) = {static_cast<uint8_t>(valid1), row1, column1, static_cast<uint8_t>(valid2), row2, column2};
    return o;
}

// A z fraction of 0 puts the point at the minimum z of the reference's box.
GraphObject* create_relative_point(GraphObject* reference, float x, float y, int x_fixed, int y_fixed) {
    return create_relative_point_3d(reference, x, y, 0.0f, x_fixed, y_fixed, 0);
}

GraphObject* create_relative_point_3d(GraphObject* reference, float x, float y, float z, int x_fixed, int y_fixed,
                                      int z_fixed) {
    GraphObject* o = create_object_with_data(nullptr, sizeof(RelativePoint), relpoint_func);
    *relative_of(o) = {reference, {x, y, z, fixed_flags(x_fixed, y_fixed, z_fixed)}};
    return o;
}

// Direction (1, 0) lies along the x axis, so on an unturned device the marker is drawn in its
// ordinary style.
GraphObject* create_marker(float x, float y, const MarkerStyle* marker, ColourSlot* colour) {
    return create_oriented_marker(x, y, 1.0f, 0.0f, marker, colour);
}

GraphObject* create_oriented_marker(float x, float y, float dx, float dy, const MarkerStyle* marker,
                                    ColourSlot* colour) {
    return new_marker({{x, y, 0.0f, VECTOR_VALID}, {dx, dy, 0.0f, VECTOR_VALID}, marker, colour});
}

// The class function also serves as the object's type when it is created. For a null object no
// method is looked up, and dispatch_to receives a null one.
GraphMethod point_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("point_func", o, n, r, o ? point_method(n) : nullptr);
}
GraphMethod tack_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("tack_func", o, n, r, o ? tack_method(n) : nullptr);
}
GraphMethod selpoint_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("selpoint_func", o, n, r, o ? selpoint_method(n) : nullptr);
}
GraphMethod relpoint_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("relpoint_func", o, n, r, o ? relpoint_method(n) : nullptr);
}
GraphMethod mark_func(GraphObject* o, int n, GraphObject** r) {
    return dispatch_to("mark_func", o, n, r, o ? mark_method(n) : nullptr);
}

// Works for any object that answers OBJ_XPOINT. The pixel is preset so that an object which does
// not fill it in gives (0, 0) rather than garbage.
XPoint object_pixel(GraphObject* point, const Matrix2D* m) {
    XPoint p = {0, 0};
    send_message(point, OBJ_XPOINT, {m, &p});
    return p;
}

// Packs a slot's print colour as 0xRRGGBB. Without a job or a slot the result is 0, which is
// black.
int job_colour_rgb(const PrintJob* job, const ColourSlot* slot) {
    if (!job || !slot) return 0;
    // An index outside the table falls back to entry 0.
    const unsigned short* c = job->colour_table[slot->index < 0 || slot->index >= GRAPH_COLOUR_SLOTS ? 0 : slot->index];
    // Keeps the high byte of each 16-bit component: 0xFFFF, 0x8000, 0 becomes 0xFF8000.
    return ((c[0] >> 8) << 16) | ((c[1] >> 8) << 8) | (c[2] >> 8);
}
