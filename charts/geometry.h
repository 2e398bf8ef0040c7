// The value types chart objects compute with: the point Vector3, the
// axis-aligned BoundingBox and the affine Matrix2D, their operations, the
// test whether a marker or text is drawn turned, the projection of 3-D data
// onto the view plane, and the data box of a chart from its axis limits.
#pragma once
#include <cstdint>
#include <cstdio>

struct GraphDescription;

enum VectorFlag : uint8_t {
    VECTOR_X_FIXED = 0x01,    // a matrix leaves x as it is
    VECTOR_Y_FIXED = 0x02,    // a matrix leaves y as it is
    VECTOR_Z_FIXED = 0x04,
    VECTOR_NO_MARKER = 0x08,  // no marker here; a line drawn on X starts a new piece here
    VECTOR_VALID = 0x10,
};

struct Vector3 {
    float x, y, z;
    uint8_t flags;
};

struct BoundingBox {
    Vector3 maximum;
    Vector3 minimum;
    uint8_t valid;  // 0: empty
};

// x' = a x + b y + c, y' = d x + e y + f.
struct Matrix2D {
    float a, b, c, d, e, f;
};

// ---- vectors (the output may be an input) ----
void init_vector(Vector3* v);
void copy_vector(const Vector3* from, Vector3* to);
void add_vectors(const Vector3* a, const Vector3* b, Vector3* out);
void subtract_vectors(const Vector3* a, const Vector3* b, Vector3* out);
void scale_vector(const Vector3* a, float s, Vector3* out);
void cross_product(const Vector3* a, const Vector3* b, Vector3* out);
float dot_product(const Vector3* a, const Vector3* b);
// in divided by its length; a length at or below 1e-37 is reported (severity
// 1001) and 1e-37 is used instead.
void vector_norm(const Vector3* in, Vector3* out);
void combine_vectors(float s, float t, const Vector3* a, const Vector3* b, Vector3* out);
// The cosine between the face normal of the quadrilateral and the light.
float quad_light_cosine(const Vector3* p1, const Vector3* p2, const Vector3* p3, const Vector3* p4,
                        const Vector3* light);
void print_vector(const Vector3* v, FILE* file);

// ---- boxes ----
void init_empty_box(BoundingBox* box);
void init_unit_box(BoundingBox* box);
void copy_box(const BoundingBox* from, BoundingBox* to);
void order_box_corners(BoundingBox* box);
void ensure_box_extent(BoundingBox* box);
void extend_box_by_point(const Vector3* point, const BoundingBox* box, BoundingBox* out);
void union_boxes(const BoundingBox* a, const BoundingBox* b, BoundingBox* out);
void intersect_boxes(const BoundingBox* a, const BoundingBox* b, BoundingBox* out);
// 1 when either is null (no clip box: everything shows); 0 when either is
// empty; else whether they overlap or touch on all three axes.
int boxes_overlap(const BoundingBox* a, const BoundingBox* b);
// Narrows or widens the measured data box of a chart to the limits its axes
// give, by chart kind.
void box_from_axis_limits(BoundingBox* box, const GraphDescription* description);
void print_box_corners(const BoundingBox* box, FILE* file);
void print_box(const BoundingBox* box, FILE* file);
void print_box_valid(const BoundingBox* box, FILE* file);

// ---- matrices ----
Matrix2D* set_identity_matrix(Matrix2D* m);
Matrix2D* set_translation_matrix(float tx, float ty, Matrix2D* m);
Matrix2D* set_scale_matrix(float sx, float sy, Matrix2D* m);
// Quarter turns are exact, so that direction_angle sees their zeros.
Matrix2D* set_rotation_matrix(float angle, Matrix2D* m);
// The transform that applies a first, then b; out may be a or b.
void compose_matrices(const Matrix2D* a, const Matrix2D* b, Matrix2D* out);
void transform_vector(const Matrix2D* m, const Vector3* in, Vector3* out);
// 0 (out untouched) for an empty box; else the box spanned by the two
// transformed corners, and 1.
int transform_box(const Matrix2D* m, const BoundingBox* box, BoundingBox* out);
// The inverse of the affine map into out and 1; 0 (out untouched) when the
// matrix is singular or not finite.
int invert_matrix(const Matrix2D* m, Matrix2D* out);
void copy_matrix(const Matrix2D* from, Matrix2D* to);
void print_matrix(const Matrix2D* m, FILE* file);
void print_matrix_rounded(const Matrix2D* m, FILE* file);

// ---- orientation and projection ----
// atan2 of the direction, x and y swapped when the matrix turns by a quarter.
float direction_angle(const Matrix2D* m, const Vector3* direction);
int is_vertical(const Matrix2D* m, const Vector3* point, const Vector3* direction);
// The orthographic view of the data box, scaled to the unit cube and
// centred on the origin, seen from azimuth and elevation (radians). Every
// view has a finite screen axis: where the view looks straight along y the
// horizontal axis is turned from the view's x, and looking straight down or
// up it is (1, 0, 0).
void project_to_view(const Vector3* in, const BoundingBox* data_box, Vector3* out, double azimuth, double elevation);
// Orders the limits and takes their logarithms for a log axis; non-positive
// given limits are reported (severity 1001) and replaced.
void prepare_axis_limits(int log, float* minimum, int minimum_given, float* maximum, int maximum_given,
                         const char* axis_name);
// An X coordinate of a float: clamped to -4000..4000, NaN giving 0, so that
// X requests keep their 16-bit coordinates and no conversion overflows.
short x_coordinate(double value);
