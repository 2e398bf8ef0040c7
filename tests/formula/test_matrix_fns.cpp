// The matrix routines and the matrix built-ins: exact values and errors of
// every built-in, the conditioning rule, FFT round trips, regressions within
// the eight temporary slots, and the spill: its two-node cells, the undo of
// the entry and of a paste it grew over, the sheet's corner, and spills that
// replace formulas whose update or evaluation is under way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "fileio/cells_text.h"
#include "formula/builtin_registry.h"
#include "formula/expr_print.h"
#include "formula/matrix.h"
#include "formula/matrix_fns.h"
#include "formula/recalc.h"
#include "model/cell_prop.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/undo.h"

namespace {

// ---- the routines, called directly (temporary slots of no evaluation) ----

struct MatrixRoutines : ::testing::Test {
    // Each test hands its temporary slots back, so the next one starts with every slot free
    // whatever its routines took.
    void TearDown() override { free_temp_buffers(); }
    // Fills one temporary slot row by row: element (r, c) stands at data[r * columns + c]. The
    // copy has no bound of its own, so values must not hold more than rows * columns numbers. The
    // matrix is good only until free_temp_buffers().
    Matrix make(int rows, int columns, std::vector<double> values) {
        Matrix m{rows, columns, nullptr};
        alloc_temp_matrix(&m);
        std::copy(values.begin(), values.end(), m.data);
        return m;
    }
};

// With a determinant of 4*6 - 7*2 = 10 the inverse is {6, -7, -2, 4} / 10. The determinant is
// taken from a second matrix with the same numbers, so the check does not depend on what the
// inversion leaves in the first.
TEST_F(MatrixRoutines, InverseAndDeterminantOfTheTwoByTwo) {
    Matrix a = make(2, 2, {4, 7, 2, 6});
    Matrix inverse = invert_matrix(&a);
    ASSERT_EQ(inverse.rows, 2);
    const double expected[] = {0.6, -0.7, -0.2, 0.4};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(inverse.data[i], expected[i], 1e-15);
    Matrix b = make(2, 2, {4, 7, 2, 6});
    EXPECT_DOUBLE_EQ(matrix_determinant(&b), 10);
}

TEST_F(MatrixRoutines, ConditioningLimitAndZeroRows) {
    // The double nearest to 1 + 1e-14 lies 45 steps of 2^-52 above 1, so the determinant is 45 *
    // 2^-52 = 9.992007221626409e-15 and not 1e-14. That is still accepted as a regular matrix.
    Matrix near = make(2, 2, {1, 1, 1, 1 + 1e-14});
    EXPECT_EQ(matrix_determinant(&near), 9.992007221626409e-15);
    // One step above 1 the arithmetic determinant is 2^-52, not zero, yet the routine must answer
    // 0: the matrix counts as singular. The limit therefore lies between this case and the one
    // above.
    Matrix too_near = make(2, 2, {1, 1, 1, 1 + std::ldexp(1.0, -52)});
    EXPECT_EQ(matrix_determinant(&too_near), 0);
    Matrix zero_row = make(2, 2, {1, 2, 0, 0});
    // A matrix of zero rows is how the inversion reports failure, so callers must look at rows
    // before they read data.
    EXPECT_EQ(invert_matrix(&zero_row).rows, 0);
}

TEST_F(MatrixRoutines, SolveAndSymmetry) {
    Matrix a = make(2, 2, {2, 1, 1, 3});
    Matrix b = make(2, 1, {3, 5});
    // The solution replaces the right-hand side in b. Here 2x + y = 3 and x + 3y = 5 give x = 0.8
    // and y = 1.4.
    solve_linear_system(&a, &b);
    ASSERT_EQ(b.rows, 2);
    EXPECT_NEAR(b.data[0], 0.8, 1e-15);
    EXPECT_NEAR(b.data[1], 1.4, 1e-15);
    // The symmetry test has a tolerance: off-diagonal elements 1e-11 apart still count as equal,
    // 1e-3 apart do not.
    const double close[] = {1, 1 + 1e-11, 1, 1};
    const double far[] = {1, 1.001, 1, 1};
    EXPECT_EQ(matrix_is_asymmetric(2, 2, close), 0);
    EXPECT_EQ(matrix_is_asymmetric(2, 2, far), 1);
}

TEST_F(MatrixRoutines, TransformsOfFourAndThreePoints) {
    // Complex points are rows of two numbers, real part and then imaginary part, so four points
    // make a 4 x 2 matrix. A single 1 at point 0 transforms to 1 + 0i at every frequency.
    Matrix p = make(4, 2, {1, 0, 0, 0, 0, 0, 0, 0});
    fft_in_place(4, p.data, 1);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(p.data[2 * k], 1);
        EXPECT_DOUBLE_EQ(p.data[2 * k + 1], 0);
    }
    // Direction -1 is the inverse and includes the division by the number of points. Without it
    // the first number would come back as 4.
    fft_in_place(4, p.data, -1);
    const double back[] = {1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(p.data[i], back[i], 1e-16);

    // The points are 1 + 0.5i, -2 + i and 3 - i. Three is not a power of two, so the direct sum is
    // tested here instead of the fast transform.
    const double x[] = {1, 0.5, -2, 1, 3, -1};
    Matrix three = direct_dft(3, x, 1);
    for (int k = 0; k < 3; ++k) {
        double re = 0, im = 0;
        for (int j = 0; j < 3; ++j) {
            // The reference sum multiplies by cos(a) + i sin(a), which fixes the sign convention:
            // direction 1 has the positive exponent. For k = 0 it is the plain sum, 2 + 0.5i.
            double a = 2 * M_PI * j * k / 3;
            re += x[2 * j] * std::cos(a) - x[2 * j + 1] * std::sin(a);
            im += x[2 * j] * std::sin(a) + x[2 * j + 1] * std::cos(a);
        }
        EXPECT_NEAR(three.data[2 * k], re, 1e-14);
        EXPECT_NEAR(three.data[2 * k + 1], im, 1e-14);
    }
}

TEST_F(MatrixRoutines, RegressionsWithOneCoefficient) {
    // The only column is the column of ones, so the fit has nothing but its constant, and the
    // coefficient is the mean, (1 + 2 + 4) / 3.
    Matrix a = make(3, 1, {1, 1, 1});
    Matrix y = make(3, 1, {1, 2, 4});
    Matrix table;
    ASSERT_EQ(regression_with_constant(a, y, &table), 0);
    // The table has one column more than there are coefficients, so with two columns the element
    // (row, 1) stands at data[row * 2 + 1].
    ASSERT_EQ(table.columns, 2);
    EXPECT_NEAR(table.data[0], 7.0 / 3, 1e-14);  // the mean
    EXPECT_EQ(table.data[2 * 2 + 1], 0);         // F
    EXPECT_EQ(table.data[3 * 2 + 1], 0);         // its probability
    // The slots are released halfway so that the second regression also starts with all of them.
    // From here a, y and the old contents of table must not be read, and new matrices are built.
    free_temp_buffers();
    Matrix b = make(3, 1, {1, 2, 3});
    Matrix z = make(3, 1, {2, 4, 6.5});
    ASSERT_EQ(regression_through_origin(b, z, &table), 0);
    EXPECT_EQ(table.data[3 * 2 + 1], 0);
    Matrix wide = make(2, 2, {1, 1, 1, 2});
    Matrix two = make(2, 1, {1, 2});
    // Two rows for two coefficients leave no degree of freedom for the residuals. The regression
    // refuses with 1, where success is 0.
    EXPECT_EQ(regression_with_constant(wide, two, &table), 1);
}

// ---- the built-ins in a workbook ----

struct MatrixBuiltins : EvalBookTest {
    // The base fixture must come first, since it provides the workbook whose settings are changed
    // below.
    void SetUp() override {
        EvalBookTest::SetUp();
        install_builtin_entries();
        eval_row = 900;  // a spill from there meets none of the data
        eval_column = 30;
        wb->recalc_mode = 0;
        wb->recalc_method = 1;  // natural order
    }
    // Numbers row by row from the cell on.
    void block(int row, int column, int columns, const std::vector<double>& values) {
        // Value i goes to row + i / columns and column + i % columns: with two columns, value 3
        // lands one row down and one column right. A list that ends early leaves the last cells of
        // its block uncreated, which the tests use for empty cells.
        for (size_t i = 0; i < values.size(); ++i)
            number(row + static_cast<int>(i) / columns, column + static_cast<int>(i) % columns, values[i]);
    }
    // The number a cell holds (NaN when none).
    double value(int row, int column, int sheet = 1) {
        // A missing cell, a text and an error give NaN alike. A NaN check therefore says that no
        // number is there, not that there is no cell.
        CellRecord* c = find_cell(book, sheet, row, column);
        if (!c || cell_value_form(c) != VALUE_NUMBER) return NAN;
        return c->value.number;
    }
    // The answer is 0 when the cell is missing or holds something other than an error, so a 0 is
    // best paired with a check of a value.
    int error_at(int row, int column) {
        CellRecord* c = find_cell(book, 1, row, column);
        return c && cell_value_form(c) == VALUE_ERROR ? c->value.error.message : 0;
    }
    // The cell must be a formula cell whose formula names the given origin. An equal number typed
    // by a user would not pass.
    bool spilled_from(int row, int column, int origin_row, int origin_column) {
        CellRecord* c = find_cell(book, 1, row, column);
        return c && cell_kind(c) == CELL_FORMULA && is_spilled_formula_of(cell_formula(c), 1, origin_row, origin_column);
    }
};

// The product is 4*1 + 7*2 = 18 over 2*1 + 6*2 = 14, a 2 x 1 result, so the cell to the right of
// the origin stays without a number. Evaluated as plain values, matrix built-ins give their top
// left element, 4 for the transpose.
TEST_F(MatrixBuiltins, InvertDetAndMmulSpill) {
    block(1, 0, 2, {4, 7, 2, 6});
    block(1, 3, 1, {1, 2});
    formula(10, 0, "=INVERT(A1..B2)");
    EXPECT_NEAR(value(10, 0), 0.6, 1e-15);
    EXPECT_NEAR(value(10, 1), -0.7, 1e-15);
    EXPECT_NEAR(value(11, 0), -0.2, 1e-15);
    EXPECT_NEAR(value(11, 1), 0.4, 1e-15);
    EXPECT_TRUE(spilled_from(11, 1, 10, 0));
    formula(20, 0, "=MMUL(A1..B2,D1..D2)");
    EXPECT_EQ(value(20, 0), 18);
    EXPECT_EQ(value(21, 0), 14);
    EXPECT_TRUE(std::isnan(value(20, 1)));
    check_all({{"=DET(A1..B2)", number_result(10)}, {"=TRANSPOSE(A1..B2)", exact_result(4)}});
}

TEST_F(MatrixBuiltins, SpilledCellsPrintAsTheirNumberNamingTheOrigin) {
    block(1, 0, 2, {4, 7, 2, 6});
    formula(5, 2, "=TRANSPOSE(A1..B2)");
    // The transpose at C5 fills C5..D6 with 4, 2 over 7, 6. C6 is thus a spilled cell, and its
    // text must show its own number 7 and the origin C5.
    CellRecord* c = find_cell(book, 1, 6, 2);
    ASSERT_NE(c, nullptr);
    char text[256];
    print_formula(book, 1, cell_formula(c), text, sizeof text);
    EXPECT_STREQ(text, "=7\\C5");
    EXPECT_EQ(value(5, 3), 2);
}

TEST_F(MatrixBuiltins, ErrorsComeBeforeAnySpill) {
    block(1, 0, 3, {1, 2, 3, 4, 5, 6});      // A1..C2, 2 x 3
    block(4, 0, 2, {1, 2, 2, 4});            // A4..B5, singular
    block(7, 0, 2, {1, 1, 1, 1 + 1e-14});    // A7..B8
    block(10, 0, 2, {1, 1, 1, 1 + std::ldexp(1.0, -52)});  // A10..B11
    block(13, 0, 2, {1, 2, 3});              // A13..B14 with B14 empty
    text(15, 0, "x");
    number(15, 1, 1);
    // The error in A16 is shared by two ranges below. A15..B16 also holds the text in A15 and must
    // report the text, while A16..B17 reports the cell error.
    formula(16, 0, "=1/0");
    number(16, 1, 1);
    block(20, 0, 2, {1, 2, 3, 4});           // asymmetric
    number(30, 5, 99);                       // where a failing INVERT would spill
    // A singular matrix has a determinant, 0, but no inverse, so DET gives a number where INVERT
    // gives an error. The last product is over A1..B2 = 1, 2 over 4, 5, whose first element is 1*1
    // + 2*4 = 9.
    check_all({
        {"=MMUL(A1..C2,A1..C2)", E(FN_ERR_MATRIX_DIMS)},
        {"=INVERT(A1..C2)", E(FN_ERR_SQUARE)},
        {"=DET(A1..C2)", E(FN_ERR_SQUARE)},
        {"=DET(A4..B5)", exact_result(0)},
        {"=DET(A7..B8)", exact_result(9.992007221626409e-15)},
        {"=DET(A10..B11)", exact_result(0)},
        {"=INVERT(A10..B11)", E(FN_ERR_SING)},
        {"=INVERT(A13..B14)", E(FN_ERR_NON_NUM_IN_MTRX)},
        {"=INVERT(A15..B16)", E(FN_ERR_NON_NUM_IN_MTRX)},
        {"=DET(A16..B17)", E(FN_ERR_CELL_ERROR)},
        {"=EIGEN(A20..B21)", E(FN_ERR_SYMMETRY)},
        {"=INVERT(A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=INVERT(1/0)", E(FN_ERR_DIV_0)},
        {"=MMUL(A1..B2,A1..B2)", exact_result(9)},  // one range twice: its cells counted once
    });
    formula(29, 4, "=INVERT(A4..B5)");
    EXPECT_EQ(error_at(29, 4), FN_ERR_SING);
    // The failing INVERT at E29 would have covered E29..F30. The number in F30 survives because
    // the error is found before a cell is written.
    EXPECT_EQ(value(30, 5), 99);
    formula(40, 0, "=INVERT(A7..B8)");  // inverts, huge elements
    // The determinant of about 1e-14 makes the elements about 1e14. They are inexact, so only
    // their size is checked.
    EXPECT_GT(std::fabs(value(40, 0)), 1e13);
}

TEST_F(MatrixBuiltins, EigenvaluesDownAColumn) {
    block(1, 0, 2, {2, 1, 1, 2});
    block(4, 0, 3, {2, -1, 0, -1, 2, -1, 0, -1, 2});
    formula(1, 5, "=EIGEN(A1..B2)");
    // The eigenvalues are sorted before the comparison, so the test does not prescribe the order
    // in which EIGEN delivers them.
    std::vector<double> two = {value(1, 5), value(2, 5)};
    std::sort(two.begin(), two.end());
    EXPECT_NEAR(two[0], 1, 1e-14);
    EXPECT_NEAR(two[1], 3, 1e-14);
    formula(10, 5, "=EIGEN(A4..C6)");
    std::vector<double> three = {value(10, 5), value(11, 5), value(12, 5)};
    std::sort(three.begin(), three.end());
    EXPECT_NEAR(three[0], 2 - std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(three[1], 2, 1e-14);
    EXPECT_NEAR(three[2], 2 + std::sqrt(2.0), 1e-14);
    // The result is a single column: the eigenvalues only, no eigenvectors beside them.
    EXPECT_TRUE(std::isnan(value(10, 6)));
}

TEST_F(MatrixBuiltins, RegressionTablesAndTheirErrors) {
    // A: 10 x 2 in A1..B10, b in C1..C10 = 1 + 2 a1 - a2 + noise.
    for (int i = 1; i <= 10; ++i) {
        // The second variable runs through 2, 4, 1, 3, 0 and repeats, so it is no linear function
        // of the first and both coefficients can be told apart. The noise is -0.01, 0 or 0.01,
        // hence the wide margins below.
        double a1 = i, a2 = (i * 7) % 5;
        number(i, 0, a1);
        number(i, 1, a2);
        number(i, 2, 1 + 2 * a1 - a2 + ((i % 3) - 1) * 0.01);
    }
    // Without a third argument no constant is fitted. Two coefficients and one more column make
    // K1..M4, so M4 is filled and column N is not.
    formula(1, 10, "=LLS(A1..B10,C1..C10)");
    EXPECT_FALSE(std::isnan(value(4, 12)));  // 4 x 3
    EXPECT_TRUE(std::isnan(value(1, 13)));
    // The third argument 1 adds the constant as the last coefficient and widens the table to
    // K20..N23. R^2 stands in its last column, second row.
    formula(20, 10, "=LLS(A1..B10,C1..C10,1)");
    EXPECT_NEAR(value(20, 10), 2, 0.01);     // 4 x 4, coefficients 2, -1, 1
    EXPECT_NEAR(value(20, 11), -1, 0.01);
    EXPECT_NEAR(value(20, 12), 1, 0.02);
    EXPECT_GT(value(21, 13), 0.999);         // R^2
    EXPECT_FALSE(std::isnan(value(23, 13)));
    // Polynomials: 4 points of y = x^2 in E1..E4 / F1..F4.
    block(1, 4, 2, {1, 1, 2, 4, 3, 9, 4, 16});
    // Degree 2 has three coefficients, the highest power first, so y = x^2 starts with 1. The
    // table is four columns wide, which puts its last corner at N33.
    formula(30, 10, "=PLS(E1..E4,F1..F4,2)");
    EXPECT_NEAR(value(30, 10), 1, 1e-9);
    EXPECT_FALSE(std::isnan(value(33, 13)));
    formula(40, 10, "=POLYCOEF(E1..E4,F1..F4,2)");
    EXPECT_NEAR(value(40, 10), 1, 1e-9);
    EXPECT_NEAR(value(41, 10), 0, 1e-9);
    EXPECT_NEAR(value(42, 10), 0, 1e-9);
    // POLYFIT gives the fitted values at the known x, not coefficients: the fourth is 4^2 = 16.
    formula(50, 10, "=POLYFIT(E1..E4,F1..F4,2)");
    EXPECT_NEAR(value(53, 10), 16, 1e-9);
    // Fitting a column to itself gives the slope 1 first and the intercept 0 below it.
    formula(60, 10, "=LINCOEF(E1..E4,E1..E4)");
    EXPECT_NEAR(value(60, 10), 1, 1e-12);
    EXPECT_NEAR(value(61, 10), 0, 1e-12);
    formula(70, 10, "=LINFIT(E1..E4,F1..F4)");
    EXPECT_NEAR(value(70, 10), 0, 1e-9);     // 5x - 5 at x = 1 and 4
    EXPECT_NEAR(value(73, 10), 15, 1e-9);
    // Twelve points in -1..1 for a degree of 10.
    for (int i = 0; i < 12; ++i) {
        // The points include both ends, with steps of 2/11. Twelve is the smallest count for
        // degree 10, since a polynomial fit needs two points more than its degree; three points
        // for degree 2 are refused below.
        double x = -1 + 2.0 * i / 11;
        number(100 + i, 0, x);
        number(100 + i, 1, std::cos(3 * x));
    }
    // PLS and POLYFIT treat a fractional degree differently: POLYFIT refuses 10.5, while PLS
    // refuses 11 but takes 10.5 as 10. The constant flag of LLS must be a value, so a cell
    // reference in its place is an error of type.
    check_all({
        {"=LLS(A1..B10,C1..C10,A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=LLS(A1..B2,C1..C2)", E(FN_ERR_IMPROP_DIM)},
        {"=PLS(E1..E3,F1..F3,2)", E(FN_ERR_DS_GE_DP2)},
        {"=POLYFIT(A100..A111,B100..B111,10.5)", E(FN_ERR_DEGREE_1_10)},
        {"=PLS(A100..A111,B100..B111,11)", E(FN_ERR_DEGREE_1_10)},
        {"=PLS(E1..E4,F1..F3,2)", E(FN_ERR_IMPROP_DIM)},
        {"=LINFIT(E1..E2,F1..F2)", E(FN_ERR_DS_GE_3)},
        {"=LINCOEF(E1..E4,A1..A4)", near_result(1, 1e-12)},
    });
    formula(120, 10, "=PLS(A100..A111,B100..B111,10.5)");  // fits degree 10: a 4 x 12 table
    EXPECT_EQ(error_at(120, 10), 0);
    // Eleven coefficients and one more column reach from column 10 to column 21. This cell is the
    // table's last corner, so a number here shows that the whole width was spilled.
    EXPECT_FALSE(std::isnan(value(123, 21)));
}

TEST_F(MatrixBuiltins, FourierTransforms) {
    block(1, 0, 1, {1, 0, 0, 0});
    formula(1, 3, "=FFT(A1..A4)");
    for (int k = 1; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(value(k, 3), 1);
        EXPECT_DOUBLE_EQ(value(k, 4), 0);
    }
    // The two columns D and E are read as real and imaginary parts, so a spilled transform can be
    // fed straight back.
    formula(1, 6, "=INVFFT(D1..E4)");
    EXPECT_DOUBLE_EQ(value(1, 6), 1);
    EXPECT_NEAR(value(2, 6), 0, 1e-16);
    // Along a row: two rows of results.
    block(10, 0, 4, {1, 2, 3, 4});
    // The points 1, 2, 3, 4 give 10 at frequency 0 and 1 + 2i - 3 - 4i = -2 - 2i at frequency 1.
    // Real parts go into the first row, imaginary parts into the one below.
    formula(12, 0, "=FFT(A10..D10)");
    EXPECT_EQ(value(12, 0), 10);
    EXPECT_EQ(value(13, 0), 0);
    EXPECT_NEAR(value(12, 1), -2, 1e-15);
    EXPECT_NEAR(value(13, 1), -2, 1e-15);
    block(20, 0, 1, {1, 2, 3, 4, 5, 6});
    block(30, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Six points are no power of two: FFT refuses them, DFT sums them to 21 and INVDFT gives 21 /
    // 6 = 3.5. A range of 4 x 3 is neither one list nor pairs of parts.
    check_all({{"=FFT(A20..A25)", E(FN_ERR_DIM_POW_2)},
               {"=DFT(A20..A25)", N(21)},
               {"=INVDFT(A20..A25)", N(3.5)},
               {"=FFT(A30..C33)", E(FN_ERR_IMPROP_DIM)},
               {"=FFT(3)", E(FN_ERR_IMPROP_ARG_TYPE)}});
}

TEST_F(MatrixBuiltins, FftRoundTripOf1024Points) {
    // The fixed seed makes the same 1024 numbers, between -100 and 100, on every run.
    srand48(19);
    std::vector<double> x(1024);
    for (int i = 0; i < 1024; ++i) {
        x[i] = drand48() * 200 - 100;
        number(i + 1, 0, x[i]);
    }
    formula(1, 2, "=FFT(A1..A1024)");
    formula(1, 5, "=INVFFT(C1..D1024)");
    for (int i = 0; i < 1024; ++i) {
        ASSERT_NEAR(value(i + 1, 5), x[i], 1e-11) << i;
        ASSERT_NEAR(value(i + 1, 6), 0, 1e-11) << i;
    }
    double sum = 0;
    for (double v : x) sum += v;
    // Frequency 0 is the sum of all points, which checks the forward transform by itself; a round
    // trip alone would miss a scale error that the inverse cancels.
    EXPECT_NEAR(value(1, 2), sum, 1e-9);
}

TEST_F(MatrixBuiltins, SpillOverAProtectedCellReplacesIt) {
    block(1, 0, 2, {4, 7, 2, 6});
    CellAttributes locked{};
    locked.protection = 1;
    // B6 lies inside the spill A5..B6. Its protection does not stop the spill: number and cell are
    // replaced like those of an unprotected cell.
    number(6, 1, 123, &locked);
    formula(5, 0, "=TRANSPOSE(A1..B2)");
    EXPECT_EQ(value(6, 1), 6);
    EXPECT_TRUE(spilled_from(6, 1, 5, 0));
}

TEST_F(MatrixBuiltins, SpillIsClippedAtTheSheetsCorner) {
    block(1, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The 3 x 3 result has room for only two rows and two columns here, 1, 4 over 2, 5. The rest
    // is dropped without an error.
    formula(16382, 1022, "=TRANSPOSE(A1..C3)");
    EXPECT_EQ(value(16382, 1022), 1);
    EXPECT_EQ(value(16382, 1023), 4);
    EXPECT_EQ(value(16383, 1022), 2);
    EXPECT_EQ(value(16383, 1023), 5);
    // In the very corner only the origin fits, with 1*1 + 2*4 + 3*7 = 30. It takes over a cell
    // that the first spill had filled.
    formula(16383, 1023, "=MMUL(A1..C3,A1..C3)");
    EXPECT_EQ(value(16383, 1023), 30);
    // Nine data cells and the four of the clipped spill. The second formula reuses one of these,
    // so the count also shows that nothing was created outside the sheet.
    EXPECT_EQ(wb->sheets[0].cell_count, 9 + 4);
}

// What the edit commit does: the step, the old cell into it, the formula
// stored and evaluated, the dependants recalculated.
void enter_formula(int book, int row, int column, const char* text) {
    RangeRef here;
    make_cell_range(&here, 1, row, column, 0);
    // The undo step has to be open before the first change. The old cell goes into it next, and
    // the cells overwritten by the spill during the evaluation must find it open as well.
    record_undo_step(UndoRequest{book, UNDO_EDIT, here, here});
    if (CellRecord* old = find_cell(book, 1, row, column)) keep_cell_for_undo(book, old);
    // Storing does not evaluate. The spill happens in the next call, after the old content of the
    // cell has been kept.
    ASSERT_EQ(set_cell_formula(book, 1, row, column, 1, text, nullptr, nullptr), 1);
    evaluate_formula_cell(book, find_cell(book, 1, row, column));
    add_changed_range(book, here);
    recalc_dependents(book);
}

TEST_F(MatrixBuiltins, UndoOfTheEntryRestoresWhatTheSpillOverwrote) {
    block(1, 0, 2, {4, 7, 2, 6});
    number(6, 1, 42);
    text(5, 1, "label");
    enter_formula(book, 5, 0, "=TRANSPOSE(A1..B2)");
    EXPECT_EQ(value(6, 1), 6);
    // A second entry over the same spill, then its undo: the first result is back.
    enter_formula(book, 5, 0, "=INVERT(A1..B2)");
    EXPECT_NEAR(value(6, 1), 0.4, 1e-15);
    // One undo takes back one entry with its whole spill: B6 goes from 0.4 to the 6 of the
    // transpose, and the second undo brings back the user's 42.
    undo_last_step(book, 0);
    EXPECT_EQ(value(6, 1), 6);
    EXPECT_EQ(value(5, 1), 2);
    undo_last_step(book, 0);
    EXPECT_EQ(value(6, 1), 42);
    // A6 had no cell before the first entry, so undoing must remove the spilled cell, not leave it
    // empty or with its number.
    EXPECT_EQ(find_cell(book, 1, 6, 0), nullptr);
    CellRecord* label = find_cell(book, 1, 5, 1);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(cell_kind(label), CELL_TEXT);
    EXPECT_EQ(find_cell(book, 1, 5, 0), nullptr);
}

TEST_F(MatrixBuiltins, UndoOfAPasteThatMadeFrequencyGrowOverUserCells) {
    block(1, 0, 1, {1, 2, 3, 4, 5, 6});  // data A1..A6
    number(1, 1, 2);                     // bins B1..B1, later B1..B3
    formula(1, 3, "=FREQUENCY(A1..A6,B1..B3)");
    // With the single bin 2 there are two counts: 1 and 2 up to the bin, and the other four
    // numbers above it. The result ends at D2.
    EXPECT_EQ(value(1, 3), 2);
    EXPECT_EQ(value(2, 3), 4);
    number(3, 3, 300);                   // user cells where the counts will grow
    number(4, 3, 400);
    // Cells text of two bins, 3 and 5, copied from elsewhere and pasted under B1.
    number(50, 7, 3);
    number(51, 7, 5);
    char* cells = range_to_cells_text(book, 50, 51, make_columns_word(7, 7), make_sheets_word(1, 1), 0);
    ASSERT_NE(cells, nullptr);
    // The text is copied so that the buffer can be freed at once and the paste works from memory
    // of its own.
    std::string text_copy = cells;
    QLfree(cells);
    ASSERT_EQ(paste_cells_text(book, text_copy.c_str(), 1, 2, 1), 1);
    // The bins are now 2, 3 and 5, so the counts are 2, 1, 2 and 1. The result has grown from two
    // cells to four and covers the 300 and 400.
    EXPECT_EQ(value(1, 3), 2);
    EXPECT_EQ(value(2, 3), 1);
    EXPECT_EQ(value(3, 3), 2);
    EXPECT_EQ(value(4, 3), 1);
    // A single undo must restore the bins and also the user cells that were overwritten only by
    // the recalculation after the paste.
    undo_last_step(book, 0);
    EXPECT_EQ(value(1, 3), 2);
    EXPECT_EQ(value(2, 3), 4);
    EXPECT_EQ(value(3, 3), 300);
    EXPECT_EQ(value(4, 3), 400);
}

TEST_F(MatrixBuiltins, RecalculationMeetingASpilledCellBeforeItsOrigin) {
    // Formula cells first, so that freed slots early in the pool take the
    // spilled cells and the origin comes after them.
    for (int r = 1; r <= 4; ++r) formula(100 + r, 0, "=A1+1");
    block(1, 0, 2, {4, 7, 2, 6});
    // Stored without evaluation, so the origin has its place in the pool before the four formula
    // cells are deleted. Evaluating it here would spill before their slots are free.
    ASSERT_EQ(set_cell_formula(book, 1, 60, 0, 1, "=MMUL(A1..B2,A1..B2)", nullptr, nullptr), 1);
    for (int r = 1; r <= 4; ++r) delete_cell(book, find_cell(book, 1, 100 + r, 0));
    evaluate_formula_cell(book, find_cell(book, 1, 60, 0));  // spills into the freed early slots
    formula(70, 0, "=A61+B61");              // reads two spilled cells
    number(1, 0, 5);
    RangeRef changed;
    make_cell_range(&changed, 1, 1, 0, 0);
    add_changed_range(book, changed);
    recalc_workbook(book);
    // The product with 5 in A1 is 39, 77 over 22, 50. A70 must be 72; with the old A61 of 20 it
    // would still be 70, so a stale read shows.
    EXPECT_EQ(value(60, 0), 5 * 5 + 7 * 2);
    EXPECT_EQ(value(61, 0), 2 * 5 + 6 * 2);
    EXPECT_EQ(value(61, 1), 2 * 7 + 6 * 6);
    EXPECT_EQ(value(70, 0), 22 + 50);
    EXPECT_TRUE(spilled_from(61, 1, 60, 0));
}

TEST_F(MatrixBuiltins, SpillOverAFormulaWhoseEvaluationIsUnderWay) {
    block(1, 4, 3, {1, 2, 3});
    // B1 spills down B1..B3 when it is read; nothing has computed it yet.
    ASSERT_EQ(set_cell_formula(book, 1, 1, 1, 1, "=TRANSPOSE(E1..G1)", nullptr, nullptr), 1);
    // B2 reads B1 first and then goes on walking its own formula, which the
    // spill of B1 replaces meanwhile.
    formula(2, 1, "=SUM(B1*1,3*A50+10)");
    // B2 ends as a spilled cell with the 2 of the transpose. The sum it was working out must not
    // be stored over it, and the rest of the old formula must stay readable until that evaluation
    // has finished.
    EXPECT_EQ(value(1, 1), 1);
    EXPECT_EQ(value(2, 1), 2);
    EXPECT_EQ(value(3, 1), 3);
    EXPECT_TRUE(spilled_from(2, 1, 1, 1));
}

}  // namespace

