/*
 * Does the arithmetic charts are laid out with: vectors, bounding boxes, 2D affine matrices and a
 * projection of 3D points onto a view plane. Boxes grow point by point or by union, are then
 * limited or widened by the axis settings of a graph description, and are mapped by matrices,
 * while surface points go through project_to_view instead. A valid flag travels with vectors and
 * boxes, so an unusable value drops out of sums and extents rather than stopping the work. Apart
 * from one cached view kept between projections, the functions work on what their callers pass in.
 */
#include "charts/geometry.h"

#include <cfloat>
#include <cmath>

#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_util.h"
#include "model/qlg_error.h"

// ---- vectors ----

void init_vector(Vector3* v) { *v = {0.0f, 0.0f, 0.0f, VECTOR_VALID}; }

void copy_vector(const Vector3* from, Vector3* to) { *to = *from; }

namespace {

// Changes only the valid bit. The other flags, such as the ones that hold a coordinate fixed in
// transform_vector, stay as they were in the result vector.
uint8_t with_valid(uint8_t flags, bool valid) {
    return static_cast<uint8_t>((flags & ~VECTOR_VALID) | (valid ? VECTOR_VALID : 0));
}

bool valid(const Vector3* v) { return (v->flags & VECTOR_VALID) != 0; }

}  // namespace

// The result's old flags are read, so it must be initialised beforehand. The validity of both
// operands is taken before anything is written, which lets the result be one of the operands, as
// in the summing loop of quad_light_cosine.
void add_vectors(const Vector3* a, const Vector3* b, Vector3* out) {
    const bool both = valid(a) && valid(b);
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    out->flags = with_valid(out->flags, both);
}

void subtract_vectors(const Vector3* a, const Vector3* b, Vector3* out) {
    const bool both = valid(a) && valid(b);
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    out->flags = with_valid(out->flags, both);
}

void scale_vector(const Vector3* a, float s, Vector3* out) {
    const bool v = valid(a);
    out->x = s * a->x;
    out->y = s * a->y;
    out->z = s * a->z;
    out->flags = with_valid(out->flags, v);
}

void cross_product(const Vector3* a, const Vector3* b, Vector3* out) {
    // Built in a separate vector because each component needs two others of both inputs; writing
    // straight to the result would spoil them when it is also an operand.
    const Vector3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x,
                       with_valid(out->flags, valid(a) && valid(b))};
    *out = r;
}

float dot_product(const Vector3* a, const Vector3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void vector_norm(const Vector3* in, Vector3* out) {
    // Squares are summed in double, since a component of 1e30 would already overflow when squared
    // in single precision.
    double length = std::sqrt(static_cast<double>(in->x) * in->x + static_cast<double>(in->y) * in->y +
                              static_cast<double>(in->z) * in->z);
    // Written as a negated test so that a NaN length is caught too. A zero vector is reported and
    // then divided by 1e-37, which leaves it zero instead of dividing by zero.
    if (!(length > 1e-37)) {
        report_graph_error(1001, nullptr, "vector_norm", GR_VECNORM_ERROR, nullptr);
        length = 1e-37;
    }
    // Unlike the sums above, the flags come whole from the input, so the result needs no
    // initialising.
    const uint8_t flags = in->flags;
    out->x = static_cast<float>(in->x / length);
    out->y = static_cast<float>(in->y / length);
    out->z = static_cast<float>(in->z / length);
    out->flags = flags;
}

void combine_vectors(float s, float t, const Vector3* a, const Vector3* b, Vector3* out) {
    const Vector3 r = {s * a->x + t * b->x, s * a->y + t * b->y, s * a->z + t * b->z,
                       with_valid(out->flags, valid(a) && valid(b))};
    *out = r;
}

// Averages the unit normals at the four corners, so a quadrilateral that is not flat still gets
// one direction, then takes its cosine with the light. The corner order decides the sign: (0,0,0),
// (1,0,0), (1,1,0), (0,1,0) with light (0,0,1) gives 1, and the reverse order gives -1.
float quad_light_cosine(const Vector3* p1, const Vector3* p2, const Vector3* p3, const Vector3* p4,
                        const Vector3* light) {
    Vector3 e[4];
    for (Vector3& v : e) init_vector(&v);
    subtract_vectors(p1, p4, &e[0]);
    subtract_vectors(p2, p1, &e[1]);
    subtract_vectors(p3, p2, &e[2]);
    subtract_vectors(p4, p3, &e[3]);
    Vector3 n;
    init_vector(&n);
    n.x = n.y = n.z = 0.0f;
    for (int i = 0; i < 4; ++i) {
        Vector3 c;
        init_vector(&c);
        cross_product(&e[i], &e[(i + 1) % 4], &c);
        // Each corner counts equally because its normal is brought to length 1 first. If two
        // neighbouring corners coincide, the two products using the zero edge are reported and add
        // nothing, and the other two still give the normal.
        vector_norm(&c, &c);
        add_vectors(&n, &c, &n);
    }
    vector_norm(&n, &n);
    Vector3 l;
    vector_norm(light, &l);
    return dot_product(&n, &l);
}

void print_vector(const Vector3* v, FILE* file) { fprintf(file, "( %f, %f )", v->x, v->y); }

// ---- boxes ----

void init_empty_box(BoundingBox* box) {
    // The maximum lies below the minimum, so the corners mean nothing until valid is set.
    // Extending or uniting such a box replaces them instead of comparing with them.
    box->maximum = {-1.0f, -1.0f, -1.0f, VECTOR_VALID};
    box->minimum = {0.0f, 0.0f, 0.0f, VECTOR_VALID};
    box->valid = 0;
}

void init_unit_box(BoundingBox* box) {
    box->maximum = {1.0f, 1.0f, 1.0f, VECTOR_VALID};
    box->minimum = {0.0f, 0.0f, 0.0f, VECTOR_VALID};
    box->valid = 1;
}

void copy_box(const BoundingBox* from, BoundingBox* to) { *to = *from; }

void order_box_corners(BoundingBox* box) {
    auto order = [](float& high, float& low) {
        if (high < low) {
            const float t = high;
            high = low;
            low = t;
        }
    };
    order(box->maximum.x, box->minimum.x);
    order(box->maximum.y, box->minimum.y);
    order(box->maximum.z, box->minimum.z);
    // Marks the box valid whatever it was before, so callers must pass corners that hold real
    // values; transform_box turns invalid boxes away first.
    box->valid = 1;
}

void ensure_box_extent(BoundingBox* box) {
    // An invalid box becomes a unit cube about the origin, which gives later scaling something to
    // divide by.
    if (!box->valid) {
        box->maximum.x = box->maximum.y = box->maximum.z = 0.5f;
        box->minimum.x = box->minimum.y = box->minimum.z = -0.5f;
        box->valid = 1;
        return;
    }
    // Half a unit each way, or a few steps of single precision where half a
    // unit is lost in it (values of 2^24 and more).
    auto widen = [](float& high, float& low) {
        if (low == high) {
            // Equal limits of 5 become 4.5 and 5.5. At 16777216 the second term is 8 and wins,
            // where adding 0.5 would be rounded away.
            const float d = std::fmax(0.5f, std::fabs(high) * 4 * FLT_EPSILON);
            low -= d;
            high += d;
        }
    };
    widen(box->maximum.x, box->minimum.x);
    widen(box->maximum.y, box->minimum.y);
    widen(box->maximum.z, box->minimum.z);
}

void extend_box_by_point(const Vector3* point, const BoundingBox* box, BoundingBox* out) {
    // The first point becomes both corners, so the box starts with no extent. It is copied
    // beforehand because it may be a corner of the result itself.
    if (!box->valid) {
        const Vector3 p = *point;
        out->maximum = p;
        out->minimum = p;
        out->valid = valid(&p) ? 1 : 0;
        return;
    }
    if (!valid(point)) {
        if (out != box) *out = *box;
        return;
    }
    BoundingBox r = *box;
    // fmax and fmin return the other operand when one is NaN, so a NaN coordinate leaves that side
    // of the box unchanged.
    r.maximum.x = std::fmax(r.maximum.x, point->x);
    r.maximum.y = std::fmax(r.maximum.y, point->y);
    r.maximum.z = std::fmax(r.maximum.z, point->z);
    r.minimum.x = std::fmin(r.minimum.x, point->x);
    r.minimum.y = std::fmin(r.minimum.y, point->y);
    r.minimum.z = std::fmin(r.minimum.z, point->z);
    *out = r;
}

void union_boxes(const BoundingBox* a, const BoundingBox* b, BoundingBox* out) {
    // An invalid box is the neutral element of a union: the other one is returned as it is, and
    // two invalid boxes give an invalid one.
    if (!a->valid) {
        *out = *b;
        return;
    }
    if (!b->valid) {
        *out = *a;
        return;
    }
    BoundingBox r = *a;
    r.maximum.x = std::fmax(a->maximum.x, b->maximum.x);
    r.maximum.y = std::fmax(a->maximum.y, b->maximum.y);
    r.maximum.z = std::fmax(a->maximum.z, b->maximum.z);
    r.minimum.x = std::fmin(a->minimum.x, b->minimum.x);
    r.minimum.y = std::fmin(a->minimum.y, b->minimum.y);
    r.minimum.z = std::fmin(a->minimum.z, b->minimum.z);
    r.valid = 1;
    *out = r;
}

void intersect_boxes(const BoundingBox* a, const BoundingBox* b, BoundingBox* out) {
    if (!a->valid || !b->valid) {
        init_empty_box(out);
        return;
    }
    BoundingBox r = *a;
    r.maximum.x = std::fmin(a->maximum.x, b->maximum.x);
    r.maximum.y = std::fmin(a->maximum.y, b->maximum.y);
    r.maximum.z = std::fmin(a->maximum.z, b->maximum.z);
    r.minimum.x = std::fmax(a->minimum.x, b->minimum.x);
    r.minimum.y = std::fmax(a->minimum.y, b->minimum.y);
    r.minimum.z = std::fmax(a->minimum.z, b->minimum.z);
    r.valid = 1;
    // The comparison is strict, so boxes that only touch give a valid intersection with no extent
    // along that axis, in keeping with boxes_overlap. Separate boxes give the empty box.
    if (r.minimum.x > r.maximum.x || r.minimum.y > r.maximum.y || r.minimum.z > r.maximum.z) {
        init_empty_box(out);
        return;
    }
    *out = r;
}

int boxes_overlap(const BoundingBox* a, const BoundingBox* b) {
    // A missing box counts as unlimited and overlaps whatever it is compared with, whereas a box
    // that is present but invalid overlaps nothing.
    if (!a || !b) return 1;
    if (!a->valid || !b->valid) return 0;
    return a->minimum.x <= b->maximum.x && b->minimum.x <= a->maximum.x && a->minimum.y <= b->maximum.y &&
                   b->minimum.y <= a->maximum.y && a->minimum.z <= b->maximum.z && b->minimum.z <= a->maximum.z
               ? 1
               : 0;
}

void print_box_corners(const BoundingBox* box, FILE* file) {
    fprintf(file, "%.0f %.0f %.0f %.0f\n", box->minimum.x, box->maximum.y, box->maximum.x, box->minimum.y);
}

void print_box(const BoundingBox* box, FILE* file) {
    fprintf(file, "%.0f %.0f %.0f %.0f\n", box->minimum.x, box->minimum.y, box->maximum.x, box->maximum.y);
}

void print_box_valid(const BoundingBox* box, FILE* file) {
    fprintf(file, "%.3f %.3f %.3f %.3f %d\n", box->minimum.x, box->minimum.y, box->maximum.x, box->maximum.y,
            box->valid);
}

// ---- axis limits ----

void prepare_axis_limits(int log, float* minimum, int minimum_given, float* maximum, int maximum_given,
                         const char* axis_name) {
    // The swap comes before the logarithms and happens even for limits that are not given. Only
    // given limits are converted.
    if (*maximum < *minimum) {
        const float t = *maximum;
        *maximum = *minimum;
        *minimum = t;
    }
    // The maximum goes first because a failed minimum is placed one decade below the converted
    // maximum. With 1000 as maximum and a minimum that has no logarithm, the limits become 3 and
    // 2, that is 100 to 1000. A maximum that fails becomes 2, that is 100.
    if (log && maximum_given && !log10_in_place(maximum)) {
        report_graph_error(1001, nullptr, axis_name, GR_LOG_OF_NEG_MAX, nullptr);
        *maximum = 2.0f;
    }
    if (log && minimum_given && !log10_in_place(minimum)) {
        report_graph_error(1001, nullptr, axis_name, GR_LOG_OF_NEG_MIN, nullptr);
        *minimum = *maximum - 1.0f;
    }
}

namespace {

struct AxisLimits {
    float minimum, maximum;
    bool given;
};

AxisLimits prepared_axis(const GraphAxis& axis, const char* name) {
    // Works on copies, so the description keeps the limits as entered. One automatic-scale setting
    // covers both ends: either both are given or neither is.
    AxisLimits limits = {axis.scale_min, axis.scale_max, axis.auto_scale == 0};
    prepare_axis_limits(axis.log, &limits.minimum, limits.given, &limits.maximum, limits.given, name);
    return limits;
}

void set_range(const AxisLimits& limits, float* low, float* high) {
    if (!limits.given) return;
    *low = limits.minimum;
    *high = limits.maximum;
}

// A surface's given limits can only widen its box.
void widen_range(const AxisLimits& limits, float* low, float* high, int too_high, int too_low) {
    if (!limits.given) return;
    // With data from 0 to 10 and given limits -5 and 8, the low end moves to -5, while 8 would cut
    // off data, so it is reported and the high end stays 10.
    if (limits.minimum > *low) report_graph_error(1000, nullptr, nullptr, too_high, nullptr);
    else *low = limits.minimum;
    if (limits.maximum < *high) report_graph_error(1000, nullptr, nullptr, too_low, nullptr);
    else *high = limits.maximum;
}

}  // namespace

// Expects a box that already holds the data's extents: axes without given limits keep them, and a
// surface compares its limits against them. For logarithmic axes the limits arrive as base-10
// logarithms, so the box must be in logarithms too.
void box_from_axis_limits(BoundingBox* box, const GraphDescription* d) {
    Vector3& low = box->minimum;
    Vector3& high = box->maximum;
    switch (d->kind) {
    case CHART_SURFACE: {
        const AxisLimits x = prepared_axis(d->x_axis, "X");
        const AxisLimits y = prepared_axis(d->y_axis, "Y");
        const AxisLimits z = prepared_axis(d->z_axis, "Z");
        widen_range(x, &low.x, &high.x, GR_SURF_XMIN_TOO_HIGH, GR_SURF_XMAX_TOO_LOW);
        widen_range(y, &low.y, &high.y, GR_SURF_YMIN_TOO_HIGH, GR_SURF_YMAX_TOO_LOW);
        widen_range(z, &low.z, &high.z, GR_SURF_ZMIN_TOO_HIGH, GR_SURF_ZMAX_TOO_LOW);
        break;
    }
    case CHART_CONTOUR: set_range(prepared_axis(d->z_axis, "Z"), &low.z, &high.z); break;
    case CHART_CONTROL:
    case CHART_CONTROL_LOWER:
        set_range(prepared_axis(d->x_axis, "X"), &low.x, &high.x);
        set_range(prepared_axis(d->yaux_axis, "Aux. Y"), &low.y, &high.y);
        set_range(prepared_axis(d->yaux_axis, "Y Aux"), &low.y, &high.y);
        break;
    case 15: break;
    default:
        set_range(prepared_axis(d->x_axis, "X"), &low.x, &high.x);
        set_range(prepared_axis(d->y_axis, "Y"), &low.y, &high.y);
        break;
    }
}

// ---- matrices ----

Matrix2D* set_identity_matrix(Matrix2D* m) {
    *m = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    return m;
}

// The six entries are a to f in order, and transform_vector uses them as x' = a x + b y + c and y'
// = d x + e y + f, so the shifts go third and last.
Matrix2D* set_translation_matrix(float tx, float ty, Matrix2D* m) {
    *m = {1.0f, 0.0f, tx, 0.0f, 1.0f, ty};
    return m;
}

Matrix2D* set_scale_matrix(float sx, float sy, Matrix2D* m) {
    *m = {sx, 0.0f, 0.0f, 0.0f, sy, 0.0f};
    return m;
}

Matrix2D* set_rotation_matrix(float angle, Matrix2D* m) {
    constexpr float two_pi = 6.2831855f;
    constexpr float half_pi = 1.5707964f;
    // An infinite angle would never leave the loops that bring it into one turn, so it counts as
    // no rotation, as does NaN.
    if (!std::isfinite(angle)) angle = 0.0f;
    while (angle < 0.0f) angle += two_pi;
    while (angle >= two_pi) angle -= two_pi;
    // Angles within 0.001 of a quarter or three-quarter turn get exact zeros and ones, where sine
    // and cosine would leave tiny remainders on the diagonal.
    if (std::fabs(angle - 3.0f * half_pi) < 0.001f) {
        *m = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    } else if (std::fabs(angle - half_pi) < 0.001f) {
        *m = {0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    } else {
        const float c = std::cos(angle), s = std::sin(angle);
        *m = {c, -s, 0.0f, s, c, 0.0f};
    }
    return m;
}

// The result applies A first and then B. A translation by 3 followed by a scale of 2 has c = 3 * 2
// + 0 = 6, while the opposite order gives 3. It is built apart, so it may replace either input.
void compose_matrices(const Matrix2D* A, const Matrix2D* B, Matrix2D* out) {
    const Matrix2D r = {A->a * B->a + A->d * B->b,        A->b * B->a + A->e * B->b,
                        A->c * B->a + A->f * B->b + B->c, A->a * B->d + A->d * B->e,
                        A->b * B->d + A->e * B->e,        A->c * B->d + A->f * B->e + B->f};
    *out = r;
}

void transform_vector(const Matrix2D* m, const Vector3* in, Vector3* out) {
    // Both rows need the original x and y, so the input is copied in case it is also the result. A
    // fixed coordinate is kept unchanged, yet still contributes to the other one.
    const Vector3 v = *in;
    Vector3 r = v;
    if (!(v.flags & VECTOR_X_FIXED)) r.x = m->a * v.x + m->b * v.y + m->c;
    if (!(v.flags & VECTOR_Y_FIXED)) r.y = m->d * v.x + m->e * v.y + m->f;
    *out = r;
}

// Maps only the two stored corners, so the result encloses the mapped box when the matrix keeps
// sides parallel to the axes. Scaling y by -1 turns 2..5 into -2..-5, which the reordering makes
// -5..-2. An invalid box returns 0 and leaves the result untouched.
int transform_box(const Matrix2D* m, const BoundingBox* box, BoundingBox* out) {
    if (!box->valid) return 0;
    BoundingBox r = *box;
    transform_vector(m, &box->maximum, &r.maximum);
    transform_vector(m, &box->minimum, &r.minimum);
    order_box_corners(&r);
    *out = r;
    return 1;
}

// Returns 0 without touching the result when there is no usable inverse. Scales 2 and 4 with
// shifts 6 and 8 give 0.5, 0, -3, 0, 0.25, -2, so that (6, 8) maps back to the origin.
int invert_matrix(const Matrix2D* m, Matrix2D* out) {
    const double a = m->a, b = m->b, c = m->c, d = m->d, e = m->e, f = m->f;
    const double det = a * e - b * d;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(e) ||
        !std::isfinite(f) || det == 0.0 || !std::isfinite(det))
        return 0;
    double r[6];
    // The determinant is not zero, so a zero b or d means both a and e can be divided by, and a
    // zero a or e means both b and d can. These cases keep the matching entries of the inverse at
    // zero.
    if (b == 0.0) {
        r[0] = 1 / a, r[1] = 0, r[2] = -c / a;
        r[3] = -d / (a * e), r[4] = 1 / e, r[5] = (c * d - a * f) / (a * e);
    } else if (d == 0.0) {
        r[0] = 1 / a, r[1] = -b / (a * e), r[2] = (b * f - c * e) / (a * e);
        r[3] = 0, r[4] = 1 / e, r[5] = -f / e;
    } else if (a == 0.0) {
        r[0] = -e / (b * d), r[1] = 1 / d, r[2] = (c * e - b * f) / (b * d);
        r[3] = 1 / b, r[4] = 0, r[5] = -c / b;
    } else if (e == 0.0) {
        r[0] = 0, r[1] = 1 / d, r[2] = -f / d;
        r[3] = 1 / b, r[4] = -a / (b * d), r[5] = (a * f - c * d) / (b * d);
    } else {
        r[0] = e / det, r[1] = -b / det, r[2] = (b * f - c * e) / det;
        r[3] = -d / det, r[4] = a / det, r[5] = (c * d - a * f) / det;
    }
    // The work is in double, so each entry is checked to fit single precision before it is
    // narrowed.
    for (double v : r)
        if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return 0;
    *out = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
            static_cast<float>(r[3]), static_cast<float>(r[4]), static_cast<float>(r[5])};
    return 1;
}

void copy_matrix(const Matrix2D* from, Matrix2D* to) { *to = *from; }

void print_matrix(const Matrix2D* m, FILE* file) {
    // Printed column by column, a d b e c f, which is the order a PostScript matrix takes.
    fprintf(file, "[ %.3f %.3f %.3f %.3f %.3f %.3f ]\n", m->a, m->d, m->b, m->e, m->c, m->f);
}

void print_matrix_rounded(const Matrix2D* m, FILE* file) {
    fprintf(file, "[ %.0f %.0f %.0f %.0f %.0f %.0f ]\n", m->a, m->d, m->b, m->e, m->c, m->f);
}

// ---- orientation ----

float direction_angle(const Matrix2D* m, const Vector3* direction) {
    // When both off-diagonal entries are set, x and y change places and the angle is measured from
    // the y axis, as suits a matrix that exchanges the axes.
    if (m->b != 0.0f && m->d != 0.0f) return std::atan2(direction->x, direction->y);
    return std::atan2(direction->y, direction->x);
}

int is_vertical(const Matrix2D* m, const Vector3*, const Vector3* direction) {
    constexpr float quarter = 0.785398163f;
    const float angle = std::fabs(direction_angle(m, direction));
    // Vertical means strictly between 45 and 135 degrees on either side. Direction (0, 1) under
    // the identity gives 90 degrees and 1; an exact diagonal counts as horizontal.
    return angle > quarter && angle < 3.0f * quarter ? 1 : 0;
}

// ---- projection ----

namespace {

// Keeps the axes of the last view, so that projecting many points with the same box and angles
// computes the sines and cosines once. There is room for one view only, so alternating between two
// rebuilds it at each call.
struct ViewCache {
    bool ready = false;
    float box[6] = {};
    double azimuth = 0, elevation = 0;
    double v[3] = {}, h[3] = {}, u[3] = {}, centre[3] = {};
};

ViewCache g_view;

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise3(double* v) {
    double length = std::sqrt(dot3(v, v));
    if (!(length > 1e-37)) {
        report_graph_error(1001, nullptr, "vector_norm", GR_VECNORM_ERROR, nullptr);
        length = 1e-37;
    }
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

void set_up_view(const BoundingBox* B, double azimuth, double elevation) {
    const float box[6] = {B->minimum.x, B->minimum.y, B->minimum.z, B->maximum.x, B->maximum.y, B->maximum.z};
    bool same = g_view.ready && g_view.azimuth == azimuth && g_view.elevation == elevation;
    for (int i = 0; same && i < 6; ++i) same = g_view.box[i] == box[i];
    if (same) return;
    for (int i = 0; i < 6; ++i) g_view.box[i] = box[i];
    g_view.azimuth = azimuth;
    g_view.elevation = elevation;
    double* v = g_view.v;
    v[0] = std::cos(elevation) * std::cos(azimuth);
    if (std::fabs(v[0]) < 1e-37 && v[0] != 0.0) v[0] = v[0] < 0 ? -1e-36 : 1e-36;
    v[1] = std::cos(elevation) * std::sin(azimuth);
    v[2] = std::sin(elevation);
    normalise3(v);
    double* c = g_view.centre;
    c[0] = c[1] = c[2] = 0.5;
    const double vc = dot3(v, c);
    // Removes the part of the cube's centre along the viewing direction, leaving its place in the
    // view plane. Subtracting that later puts the middle of the box at (0, 0).
    for (int i = 0; i < 3; ++i) c[i] -= vc * v[i];
    // The horizontal screen axis (1, -v.x / v.y, 0) normalised, written so
    // that it stays finite when v.y is 0; looking along z it is the x axis.
    double* h = g_view.h;
    if (v[0] == 0.0 && v[1] == 0.0) {
        h[0] = 1.0, h[1] = 0.0, h[2] = 0.0;
    } else {
        const double sign = v[1] < 0.0 ? -1.0 : 1.0;
        h[0] = v[1], h[1] = -v[0], h[2] = 0.0;
        normalise3(h);
        for (int i = 0; i < 3; ++i) h[i] *= sign;
    }
    double* u = g_view.u;
    // The second screen axis is the cross product of h and v. Those are perpendicular and of
    // length 1, so it needs no normalising.
    u[0] = h[1] * v[2] - h[2] * v[1];
    u[1] = h[2] * v[0] - h[0] * v[2];
    u[2] = h[0] * v[1] - h[1] * v[0];
    g_view.ready = true;
}

}  // namespace

void project_to_view(const Vector3* in, const BoundingBox* B, Vector3* out, double azimuth, double elevation) {
    set_up_view(B, azimuth, elevation);
    const double dx = B->maximum.x - B->minimum.x, dy = B->maximum.y - B->minimum.y,
                 dz = B->maximum.z - B->minimum.z;
    // A box flat along some axis cannot be scaled to the unit cube, so z is passed on as y, and x
    // is left as the caller had it. y is taken before z is cleared, because input and result may
    // be the same vector.
    if (dx == 0.0 || dy == 0.0 || dz == 0.0) {
        out->y = in->z;
        out->z = 0.0f;
        return;
    }
    // Scales each axis to 0..1 so that differing units weigh equally, then drops the depth. With
    // both angles 0 the view is along x, and the maximum corner (1, 1, 1) lands at (-0.5, 0.5)
    // whatever its x.
    double q[3] = {(in->x - B->minimum.x) / dx, (in->y - B->minimum.y) / dy, (in->z - B->minimum.z) / dz};
    const double vq = dot3(g_view.v, q);
    for (int i = 0; i < 3; ++i) q[i] = q[i] - vq * g_view.v[i] - g_view.centre[i];
    out->x = static_cast<float>(dot3(g_view.h, q));
    out->y = static_cast<float>(dot3(g_view.u, q));
    out->z = 0.0f;
}

short x_coordinate(double value) {
    // NaN compares unequal to itself and becomes 0. Limiting the rest to 4000 either way keeps the
    // conversion within the 16-bit coordinates of X11; fractions are cut towards zero, so -12.9
    // gives -12.
    if (!(value == value)) return 0;
    if (value > 4000.0) return 4000;
    if (value < -4000.0) return -4000;
    return static_cast<short>(value);
}
