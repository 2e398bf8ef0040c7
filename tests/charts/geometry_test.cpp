// Vectors, boxes, matrices, the view projection and the data box from the
// axis limits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "model/qlg_error.h"

namespace {

// Checks the chart geometry functions against small numbers that can be worked out by hand: boxes,
// 2D matrices, the view projection and the merging of axis limits into a data box. Valid boxes
// come from one helper and empty ones from init_empty_box, because the valid mark decides whether
// a box's corners count at all. Error reporting is state shared by the whole program, so a test
// that provokes reports silences them first, reads the last message where it matters, and turns
// reporting on again at its end. The axis limit tests work on a description owned by their fixture
// and write its fields directly.
BoundingBox box_of(float x1, float y1, float z1, float x2, float y2, float z2) {
    BoundingBox b;
    b.minimum = {x1, y1, z1, VECTOR_VALID};
    b.maximum = {x2, y2, z2, VECTOR_VALID};
    b.valid = 1;
    return b;
}

TEST(Boxes, UnionIntersectionAndOverlap) {
    BoundingBox empty, out;
    init_empty_box(&empty);
    const BoundingBox a = box_of(0, 0, 0, 2, 2, 0), b = box_of(1, 1, 0, 3, 3, 0), far = box_of(5, 5, 0, 6, 6, 0);
    // An empty box adds nothing to a union: the result is a itself, and two empty boxes give
    // another empty one.
    union_boxes(&empty, &a, &out);
    EXPECT_EQ(out.minimum.x, 0);
    EXPECT_EQ(out.maximum.y, 2);
    EXPECT_EQ(out.valid, 1);
    union_boxes(&empty, &empty, &out);
    EXPECT_EQ(out.valid, 0);
    union_boxes(&a, &b, &out);
    EXPECT_EQ(out.maximum.x, 3);
    EXPECT_EQ(out.minimum.y, 0);
    // On x the ranges 0..2 and 1..3 share 1..2. The box far starts at 5, beyond 2, so the next
    // intersection is marked invalid.
    intersect_boxes(&a, &b, &out);
    EXPECT_EQ(out.minimum.x, 1);
    EXPECT_EQ(out.maximum.x, 2);
    intersect_boxes(&a, &far, &out);
    EXPECT_EQ(out.valid, 0);
    // A null first box counts as overlapping, whereas an empty one does not overlap a.
    EXPECT_EQ(boxes_overlap(nullptr, &a), 1);
    EXPECT_EQ(boxes_overlap(&empty, &a), 0);
    EXPECT_EQ(boxes_overlap(&a, &far), 0);
    // The boxes share only the corner (2, 2), so limits that are merely equal count as overlap.
    const BoundingBox touching = box_of(2, 2, 0, 4, 4, 0);
    EXPECT_EQ(boxes_overlap(&a, &touching), 1);
}

TEST(Boxes, ExtentsWidenFlatAxesAndPointsExtendValidBoxesOnly) {
    BoundingBox flat = box_of(0, 0, 3, 1, 1, 3);
    // Only the axis without extent is widened, by a half on each side: z 3..3 becomes 2.5..3.5
    // while x stays 0..1. The values are exact in binary, so plain equality holds.
    ensure_box_extent(&flat);
    EXPECT_EQ(flat.minimum.z, 2.5f);
    EXPECT_EQ(flat.maximum.z, 3.5f);
    EXPECT_EQ(flat.maximum.x, 1.0f);
    BoundingBox empty;
    init_empty_box(&empty);
    // An empty box is treated like one that is flat at 0, so it becomes valid and starts at -0.5.
    ensure_box_extent(&empty);
    EXPECT_EQ(empty.valid, 1);
    EXPECT_EQ(empty.minimum.y, -0.5f);

    BoundingBox box;
    init_empty_box(&box);
    const Vector3 invalid = {9, 9, 9, 0}, p = {1, 2, 0, VECTOR_VALID}, q = {-1, 5, 0, VECTOR_VALID};
    // Input and output are the same box here, so the function has to cope with being given one
    // object for both.
    extend_box_by_point(&invalid, &box, &box);
    EXPECT_EQ(box.valid, 0);
    extend_box_by_point(&p, &box, &box);
    extend_box_by_point(&q, &box, &box);
    // The point without the valid mark comes last and lies at 9; if it counted, the maximum y
    // would be 9 instead of 5.
    extend_box_by_point(&invalid, &box, &box);
    EXPECT_EQ(box.minimum.x, -1);
    EXPECT_EQ(box.maximum.y, 5);
}

// The float nearest to pi/2 is not exactly a quarter turn, and its plain cosine is about -4e-8.
// Equality with 0 and 1 therefore needs quarter turns to be recognised, including the one with a
// full turn added (5 pi/2).
TEST(Matrices, QuarterTurnsAreExact) {
    const struct {
        float angle;
        Matrix2D expected;
    } cases[] = {
        {static_cast<float>(std::numbers::pi / 2), {0, -1, 0, 1, 0, 0}},
        {static_cast<float>(-std::numbers::pi / 2), {0, 1, 0, -1, 0, 0}},
        {static_cast<float>(5 * std::numbers::pi / 2), {0, -1, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        Matrix2D m;
        set_rotation_matrix(c.angle, &m);
        EXPECT_EQ(m.a, c.expected.a) << c.angle;
        EXPECT_EQ(m.b, c.expected.b) << c.angle;
        EXPECT_EQ(m.d, c.expected.d) << c.angle;
        EXPECT_EQ(m.e, c.expected.e) << c.angle;
    }
    Matrix2D m;
    set_rotation_matrix(static_cast<float>(std::numbers::pi / 6), &m);
    // The sine of 30 degrees is 0.5; it stands in d and, negated, in b, since x' = a x + b y + c
    // and y' = d x + e y + f.
    EXPECT_NEAR(m.d, 0.5, 1e-6);
    EXPECT_NEAR(m.b, -0.5, 1e-6);
}

TEST(Matrices, FixedCoordinatesStayAndComposingAppliesTheFirstFirst) {
    Matrix2D scale, move, both;
    set_scale_matrix(2, 3, &scale);
    set_translation_matrix(10, 20, &move);
    // The fixed mark holds x at 5 while y is still scaled, 5 * 3 = 15; z passes through the 2D
    // matrix unchanged.
    const Vector3 fixed = {5, 5, 7, VECTOR_VALID | VECTOR_X_FIXED};
    Vector3 out;
    transform_vector(&scale, &fixed, &out);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 15);
    EXPECT_EQ(out.z, 7);
    // Scaling first gives 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23. Moving first would give 22 and 63.
    compose_matrices(&scale, &move, &both);
    const Vector3 p = {1, 1, 0, VECTOR_VALID};
    transform_vector(&both, &p, &out);
    EXPECT_EQ(out.x, 12);
    EXPECT_EQ(out.y, 23);
    // The turn maps (x, y) to (-y, x), so the unit square ends up at x -1..0 and y 0..1, with its
    // minimum and maximum sorted anew.
    BoundingBox box = box_of(0, 0, 0, 1, 1, 0), turned;
    Matrix2D quarter;
    set_rotation_matrix(static_cast<float>(std::numbers::pi / 2), &quarter);
    ASSERT_EQ(transform_box(&quarter, &box, &turned), 1);
    EXPECT_EQ(turned.minimum.x, -1);
    EXPECT_EQ(turned.maximum.y, 1);
    BoundingBox empty;
    init_empty_box(&empty);
    EXPECT_EQ(transform_box(&quarter, &empty, &turned), 0);
}

TEST(Matrices, InversesUndoTheirMatrices) {
    // Every branch of the inverse: general, b = 0, d = 0, a = 0, e = 0.
    const Matrix2D cases[] = {
        {2, 1, 3, 1, 4, -2}, {2, 0, 3, 5, 4, -2}, {2, 6, 3, 0, 4, -2}, {0, 6, 3, 5, 4, -2}, {2, 6, 3, 5, 0, -2},
        {1, 0, 0, 0, -1, 300}, {0, -1, 10, 1, 0, 5},
    };
    for (const Matrix2D& m : cases) {
        Matrix2D inverse, round;
        ASSERT_EQ(invert_matrix(&m, &inverse), 1);
        // A matrix followed by its inverse must give the identity. The tolerance for c and f is
        // wider because translations as large as 300 go into them.
        compose_matrices(&m, &inverse, &round);
        EXPECT_NEAR(round.a, 1, 1e-5);
        EXPECT_NEAR(round.b, 0, 1e-5);
        EXPECT_NEAR(round.c, 0, 1e-4);
        EXPECT_NEAR(round.d, 0, 1e-5);
        EXPECT_NEAR(round.e, 1, 1e-5);
        EXPECT_NEAR(round.f, 0, 1e-4);
    }
    // The first two have a determinant a e - b d of 0, as in 1 * 4 - 2 * 2; the others hold a NaN
    // or an infinity and must be refused too.
    const Matrix2D singular[] = {{0, 0, 5, 0, 0, 5}, {1, 2, 0, 2, 4, 0}, {NAN, 0, 0, 0, 1, 0}, {INFINITY, 0, 0, 0, 1, 0}};
    for (const Matrix2D& m : singular) {
        // The sevens show that a refused matrix leaves the output as it was.
        Matrix2D inverse = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(invert_matrix(&m, &inverse), 0);
        EXPECT_EQ(inverse.a, 7);
    }
}

// The direction is judged after the device matrix: a quarter turn sends (0, 1) to (-1, 0), which
// is horizontal, while a flip only reverses the sign.
TEST(Orientation, OnlyAQuarterTurnedDeviceSwapsTheDirection) {
    Matrix2D identity, flip, quarter;
    set_identity_matrix(&identity);
    set_scale_matrix(1, -1, &flip);
    set_rotation_matrix(static_cast<float>(std::numbers::pi / 2), &quarter);
    const Vector3 origin = {0, 0, 0, VECTOR_VALID}, up = {0, 1, 0, VECTOR_VALID}, right = {1, 0, 0, VECTOR_VALID};
    EXPECT_EQ(is_vertical(&identity, &origin, &up), 1);
    EXPECT_EQ(is_vertical(&identity, &origin, &right), 0);
    EXPECT_EQ(is_vertical(&flip, &origin, &up), 1);
    EXPECT_EQ(is_vertical(&quarter, &origin, &up), 0);
    EXPECT_EQ(is_vertical(&quarter, &origin, &right), 1);
}

// The projection as the view set-up defines it, where v.y is not 0.
Vector3 projected_by_definition(const Vector3& in, double azimuth, double elevation) {
    double v[3] = {cos(elevation) * cos(azimuth), cos(elevation) * sin(azimuth), sin(elevation)};
    double c[3] = {0.5, 0.5, 0.5};
    const double vc = v[0] * c[0] + v[1] * c[1] + v[2] * c[2];
    // Removes the part of the cube's centre that lies along the view direction, so that the centre
    // itself projects to (0, 0).
    for (int i = 0; i < 3; ++i) c[i] -= vc * v[i];
    // h is horizontal and perpendicular to v, since 1 * v[0] - (v[0] / v[1]) * v[1] = 0. Its x
    // part is positive, so h changes sides when the azimuth passes 0.
    double h[3] = {1, -v[0] / v[1], 0};
    const double hl = sqrt(h[0] * h[0] + h[1] * h[1]);
    h[0] /= hl, h[1] /= hl;
    const double u[3] = {h[1] * v[2] - h[2] * v[1], h[2] * v[0] - h[0] * v[2], h[0] * v[1] - h[1] * v[0]};
    double q[3] = {in.x, in.y, in.z};
    const double vq = v[0] * q[0] + v[1] * q[1] + v[2] * q[2];
    for (int i = 0; i < 3; ++i) q[i] = q[i] - vq * v[i] - c[i];
    return {static_cast<float>(h[0] * q[0] + h[1] * q[1] + h[2] * q[2]),
            static_cast<float>(u[0] * q[0] + u[1] * q[1] + u[2] * q[2]), 0, VECTOR_VALID};
}

TEST(Projection, FollowsTheViewSetUpAndStaysFiniteAtEveryAngle) {
    const BoundingBox unit = box_of(0, 0, 0, 1, 1, 1);
    const Vector3 corner = {1, 0, 1, VECTOR_VALID};
    const double pi = std::numbers::pi;
    for (double azimuth : {pi / 4, 1.0, -2.0})
        for (double elevation : {-pi / 4, 0.3}) {
            Vector3 out = {}, expected = projected_by_definition(corner, azimuth, elevation);
            project_to_view(&corner, &unit, &out, azimuth, elevation);
            EXPECT_NEAR(out.x, expected.x, 1e-5) << azimuth << " " << elevation;
            EXPECT_NEAR(out.y, expected.y, 1e-5) << azimuth << " " << elevation;
        }
    set_quiet_error_reporting(1);
    const struct {
        double azimuth, elevation;
    } edges[] = {{0, -pi / 4}, {pi, -pi / 4}, {0, pi / 2}, {pi / 3, -pi / 2}, {pi, 0}};
    for (const auto& e : edges) {
        Vector3 x_end = {}, origin = {};
        const Vector3 a = {1, 0, 0, VECTOR_VALID}, o = {0, 0, 0, VECTOR_VALID};
        project_to_view(&a, &unit, &x_end, e.azimuth, e.elevation);
        project_to_view(&o, &unit, &origin, e.azimuth, e.elevation);
        EXPECT_TRUE(std::isfinite(x_end.x) && std::isfinite(x_end.y)) << e.azimuth << " " << e.elevation;
        EXPECT_TRUE(std::isfinite(origin.x) && std::isfinite(origin.y)) << e.azimuth << " " << e.elevation;
    }
    // Looking along x (azimuth 0) the x axis shrinks to a point, and the
    // picture is the one a view just beside it gives; so is the view straight
    // down.
    Vector3 a = {}, b = {};
    const Vector3 x1 = {1, 0.5f, 0.5f, VECTOR_VALID}, x0 = {0, 0.5f, 0.5f, VECTOR_VALID};
    project_to_view(&x1, &unit, &a, 0, 0);
    project_to_view(&x0, &unit, &b, 0, 0);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    for (double elevation : {0.0, -pi / 4, pi / 2}) {
        project_to_view(&corner, &unit, &a, 0, elevation);
        // The side matters: by the definition h tends to (0, -1, 0) just above azimuth 0 and to
        // (0, 1, 0) just below, so the picture at 0 must match the positive side.
        project_to_view(&corner, &unit, &b, 1e-6, elevation);
        EXPECT_NEAR(a.x, b.x, 1e-4) << elevation;
        EXPECT_NEAR(a.y, b.y, 1e-4) << elevation;
    }
    project_to_view(&corner, &unit, &a, 0.7, pi / 2);
    // The definition still works here because the cosine of the double nearest to pi/2 is about
    // 6e-17, not 0.
    b = projected_by_definition(corner, 0.7, pi / 2);
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    // A flat box puts z into y and leaves x.
    const BoundingBox flat = box_of(0, 0, 0, 1, 1, 0);
    Vector3 out = {42, 0, 0, VECTOR_VALID};
    const Vector3 in = {0.5f, 0.5f, 7, VECTOR_VALID};
    project_to_view(&in, &flat, &out, 1, 1);
    EXPECT_EQ(out.x, 42);
    EXPECT_EQ(out.y, 7);
    set_quiet_error_reporting(0);
}

TEST(Geometry, XCoordinatesAreClampedNaNIncluded) {
    // Fractions are cut towards zero and values beyond 4000 either way are held there. NaN
    // compares false with both limits, so it needs a result of its own, 0.
    const struct {
        double value;
        short expected;
    } cases[] = {{5000, 4000}, {-5000, -4000}, {12.7, 12}, {NAN, 0}, {INFINITY, 4000}, {-1e300, -4000}};
    for (const auto& c : cases) EXPECT_EQ(x_coordinate(c.value), c.expected) << c.value;
}

TEST(Geometry, ZeroVectorsAreReportedAndStayFinite) {
    set_quiet_error_reporting(1);
    const Vector3 zero = {0, 0, 0, VECTOR_VALID};
    Vector3 out;
    vector_norm(&zero, &out);
    EXPECT_EQ(last_reported_message(), GR_VECNORM_ERROR);
    EXPECT_EQ(out.x, 0);
    const Vector3 p1 = {0, 0, 0, VECTOR_VALID}, p2 = {1, 0, 0, VECTOR_VALID}, p3 = {1, 1, 0, VECTOR_VALID},
                  p4 = {0, 1, 0, VECTOR_VALID}, light = {0, 0, 5, VECTOR_VALID};
    // The square lies in the plane z = 0 and the light points along z, so the cosine is 1; the
    // light's length of 5 must not enter it.
    EXPECT_NEAR(quad_light_cosine(&p1, &p2, &p3, &p4, &light), 1.0, 1e-6);
    set_quiet_error_reporting(0);
}

// ---- the data box from the axis limits ----

struct AxisLimitTest : ::testing::Test {
    void SetUp() override {
        d = new_graph_description();
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        free_graph_description(d);
        set_quiet_error_reporting(0);
    }
    GraphDescription* d = nullptr;
};

TEST_F(AxisLimitTest, GivenLimitsReplaceTheMeasuredRangeOfXyCharts) {
    d->kind = CHART_LINE;
    d->x_axis.auto_scale = 0;
    d->x_axis.scale_min = 50;  // given the wrong way round
    d->x_axis.scale_max = -10;
    BoundingBox box = box_of(0, 3, 0, 10, 4, 0);
    box_from_axis_limits(&box, d);
    // The limits 50 and -10 are put in order first, then replace the measured 0..10.
    EXPECT_EQ(box.minimum.x, -10);
    EXPECT_EQ(box.maximum.x, 50);
    EXPECT_EQ(box.minimum.y, 3);  // auto-scaled Y keeps its data range
    d->y_axis.auto_scale = 0;
    d->y_axis.log = 1;
    d->y_axis.scale_min = 10;
    d->y_axis.scale_max = -1;  // ordered: min -1 gives the report
    box_from_axis_limits(&box, d);
    EXPECT_EQ(last_reported_message(), GR_LOG_OF_NEG_MIN);
    // On a log axis the box holds base-10 logarithms: the limit 10 becomes 1, and -1, which has no
    // logarithm, ends as 0.
    EXPECT_NEAR(box.maximum.y, 1.0, 1e-6);
    EXPECT_NEAR(box.minimum.y, 0.0, 1e-6);
}

TEST_F(AxisLimitTest, ASurfaceLimitInsideTheDataIsReportedAndIgnored) {
    d->kind = CHART_SURFACE;
    d->x_axis.auto_scale = 0;
    d->x_axis.scale_min = 2;   // above the data minimum 0
    d->x_axis.scale_max = 20;  // widens
    BoundingBox box = box_of(0, 0, 0, 10, 10, 10);
    // On a surface a limit may widen the box but not cut into the data: 2 is refused and the
    // minimum stays 0, while 20 is still taken for the maximum.
    box_from_axis_limits(&box, d);
    EXPECT_EQ(last_reported_message(), GR_SURF_XMIN_TOO_HIGH);
    EXPECT_TRUE(graph_error_happened());
    EXPECT_EQ(box.minimum.x, 0);
    EXPECT_EQ(box.maximum.x, 20);
    // The error mark is kept outside the description, so it would outlast this test.
    clear_graph_error();
}

TEST_F(AxisLimitTest, ControlChartsTakeTheAuxiliaryAxis) {
    d->kind = CHART_CONTROL;
    d->yaux_axis.auto_scale = 0;
    d->yaux_axis.scale_min = -3;
    d->yaux_axis.scale_max = 3;
    // The ordinary Y axis gets limits as well, far from -3..3, so that reading the wrong axis
    // would show.
    d->y_axis.auto_scale = 0;
    d->y_axis.scale_min = 100;
    d->y_axis.scale_max = 200;
    BoundingBox box = box_of(0, 0, 0, 1, 1, 0);
    box_from_axis_limits(&box, d);
    EXPECT_EQ(box.minimum.y, -3);
    EXPECT_EQ(box.maximum.y, 3);
}

}  // namespace
