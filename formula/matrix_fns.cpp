// The matrix built-ins (MMUL, TRANSPOSE, INVERT, EIGEN, DET, LLS, PLS,
// POLYFIT, POLYCOEF, LINFIT, LINCOEF, FFT, INVFFT, DFT, INVDFT) and the glue
// every matrix result uses: ranges read into matrices, design matrices, the
// least-squares line and the spill of a result into the cells.
//
// Every check comes before the spill, so a failing built-in changes no cell.
#include "formula/matrix_fns.h"

#include <cmath>

#include "formula/builtin_registry.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "formula/matrix.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

// Last row and column a spill may reach, counted from 0. spill_matrix clips to them without an
// error: a 3-row result whose origin is at row 16382 fills rows 16382 and 16383, and its third row
// is dropped.
constexpr int LAST_ROW = 16383;
constexpr int LAST_COLUMN = 1023;

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// The dimensions have to be set before the call, because alloc_temp_matrix gets nothing but the
// pointer to learn the size from. Callers need not free the result, but each call uses up one of
// the evaluation's slots.
Matrix new_matrix(int rows, int columns) {
    Matrix m{rows, columns, nullptr};
    alloc_temp_matrix(&m);
    return m;
}

// A number cell's value at the position; fails with the given error when the
// position holds no number (a cell holding an error gives FN_ERR_CELL_ERROR).
double number_at(int sheet, int row, int column, int error) {
    // Left unset on purpose: the code counts on builtin_error not returning, here and after every
    // check below, so x is read only when numeric_cell_value has filled it.
    double x;
    if (!numeric_cell_value(sheet, row, column, &x)) builtin_error(error);
    return x;
}

// ---- spill records ----

CompiledFormula* make_spilled_formula(double x, int sheet, int row, int column, uint32_t generation) {
    // Builds a formula of two nodes that are not linked to each other. Node 0, the root, is the
    // constant that gives the cell its value; node 1 names the origin and is reached only through
    // the reference list, which ties the cell to the formula that spilled it.
    // is_spilled_formula_of recognises exactly this shape, so the two must change together.
    auto* formula = static_cast<CompiledFormula*>(QLmalloc(sizeof(CompiledFormula)));
    auto* nodes = static_cast<FormulaNode*>(QLcalloc(2, sizeof(FormulaNode)));
    nodes[0].kind = NUMBER;
    // Both links need -1 for "no child": the zeroes from QLcalloc would point at node 0 itself.
    nodes[0].left = nodes[0].right = -1;
    nodes[0].payload.number = x;
    nodes[1].kind = CELL;
    nodes[1].left = nodes[1].right = -1;
    nodes[1].payload.cell.row = row;
    nodes[1].payload.cell.column = static_cast<uint16_t>(column);
    nodes[1].payload.cell.sheet = static_cast<uint16_t>(sheet);
    formula->root = 0;
    formula->constraint_root = -1;
    formula->reference_list_head = 1;
    formula->node_count = 2;
    formula->generation = generation;
    formula->lookups = FormulaLookups{};
    formula->nodes = nodes;
    formula->comment = nullptr;
    return formula;
}

// Puts the formula where this record keeps it, in the extension if it has one. The previous
// pointer is overwritten, not freed, so a caller must fetch it first, as spill_element does.
void hang_formula(CellRecord* record, CompiledFormula* formula) {
    if (cell_has_extension(record)) record->extension->formula = formula;
    else record->formula = formula;
}

// Stores the element as the number value of a spilled record, noting a change.
void store_element(CellRecord* record, double x) {
    // Compared before store_cell_value overwrites the old value. Storing 2 over 2 sets no change
    // flag, 2 over 2.5 does; a flag that was already set stays set either way.
    bool changed = cell_value_form(record) != VALUE_NUMBER || record->value.number != x;
    CellValue value{};
    value.form = VALUE_NUMBER;
    value.number = x;
    store_cell_value(record, &value);
    record->flags = static_cast<uint8_t>((record->flags & ~CELL_DIRTY) | CELL_VISITED);
    if (changed) record->flags |= CELL_VALUE_CHANGED;
}

// What the spill does with the undo list.
struct SpillUndo {
    bool saving;       // replaced cells go to the newest step
    bool first_spill;  // the first spill of the formula's own entry
};

// Writes one element at a position that is not the origin.
void spill_element(int workbook, const SpillUndo& undo, double x, int sheet, int row, int column, int origin_row,
                   int origin_column) {
    Workbook* book = workbook_by_number(workbook);
    const uint32_t generation = static_cast<uint32_t>(book->generation);
    CellRecord* old = find_cell(workbook, sheet, row, column);
    // An alias of a neighbour's text gives way (to the format cell it covered).
    for (int i = 0; i < 3 && old && cell_kind(old) == CELL_ALIAS; ++i) {
        // The position is looked up afresh after each deletion, since old no longer points at a
        // usable record and whatever the alias covered may now be found there.
        delete_cell(workbook, old);
        old = find_cell(workbook, sheet, row, column);
    }

    // Three cases follow: a formula cell keeps its record and gets a new value, another kind of
    // cell is replaced by a new record, and an empty position gets its first one.
    if (old && cell_kind(old) == CELL_FORMULA) {
        // Reused in place: recalculation or an evaluation further up may be
        // walking this very record.
        CompiledFormula* formula = cell_formula(old);
        if (old->flags & CELL_HAS_ALIASES) drop_spill_aliases(workbook, old);
        if (is_spilled_formula_of(formula, sheet, origin_row, origin_column)) {
            // The origin's own earlier result: rewritten in place. Undo
            // recomputes it, except for the entry of a new formula at the
            // origin, whose undo brings back the earlier formula and what it
            // had spilled without recomputing.
            if (undo.saving && undo.first_spill) chain_cell_for_undo(workbook, duplicate_cell(old));
            // Only the number and the generation need refreshing, as node 1 already names this
            // origin.
            formula->nodes[0].payload.number = x;
            formula->generation = generation;
        } else {
            // Someone else's formula is replaced inside the living record, so undo needs a
            // duplicate, taken before hang_formula changes the original. The old formula is
            // released only after the evaluation, because an evaluation further up may still be
            // using it.
            if (undo.saving) chain_cell_for_undo(workbook, duplicate_cell(old));
            hang_formula(old, make_spilled_formula(x, sheet, origin_row, origin_column, generation));
            free_formula_after_evaluation(formula);
        }
        // store_element makes the same comparison but does not report it, so it is made here
        // first, while the old value is still there. Unchanged cells are not repainted.
        bool changed = cell_value_form(old) != VALUE_NUMBER || old->value.number != x;
        store_element(old, x);
        if (changed) repaint_cell(workbook, sheet, row, column);
        book->modified = 1;
        return;
    }

    // Read while the old record is still in place and packed into the new one below, so that a
    // spill changes a cell's content but not its format.
    CellAttributes attributes{};
    cell_attributes(workbook, sheet, row, column, &attributes);
    if (old) {
        // Here the old record itself goes to the undo step, not a duplicate as in the formula
        // branch, because a new record takes over the position.
        if (undo.saving) keep_cell_for_undo(workbook, old);
        else delete_cell(workbook, old);
    } else if (undo.saving) {
        // An empty position is recorded too; otherwise undo would not know that the spilled cell
        // has to disappear again.
        keep_empty_position_for_undo(workbook, sheet, row, column);
    }
    CellRecord* record = alloc_cell_record(&book->formula_pool);
    record->sheet = static_cast<uint32_t>(sheet);
    record->row = static_cast<uint32_t>(row);
    record->column = static_cast<uint32_t>(column);
    set_cell_type(record, CELL_FORMULA, VALUE_NUMBER);
    record->value.number = x;
    record->formula = make_spilled_formula(x, sheet, origin_row, origin_column, generation);
    pack_cell_attributes(workbook, record, &attributes, ATTR_ALL);
    record->flags = CELL_VISITED | CELL_VALUE_CHANGED;
    insert_cell(workbook, record);
}

// ---- argument checks shared by the built-ins ----

void check_count(Value* arguments, int least, int most) {
    int count = argument_count(arguments);
    if (count < least || count > most) builtin_error(FN_ERR_ARG_CNT_WRONG);
}

// Passes on the first error found, from left to right; arguments count from 1. The built-ins call
// this before their type checks, so an argument that is an error value reports that error and not
// a wrong type.
void check_error_values(Value* arguments) {
    int count = argument_count(arguments);
    for (int i = 1; i <= count; ++i)
        if (value_is_error(arguments[i])) rethrow_error_value(arguments[i]);
}

// The reference points into the arguments array, so it holds only as long as that argument is left
// alone.
const RangeRef& range_argument(Value* arguments, int i) {
    if (!value_is_range(arguments[i])) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    return arguments[i].range;
}

// Reads a whole range as a rows x columns matrix (its sheets not counted).
Matrix read_range_matrix(const RangeRef& range) {
    // Callers run check_matrix_cell_count first, so a huge, mostly empty range fails before
    // storage is taken for it. A range over several sheets is turned down by read_matrix_rows.
    RangeBounds b = range_bounds(range);
    Matrix m = new_matrix(b.rows(), b.columns());
    read_matrix_rows(m.rows, m.columns, m.data, range);
    return m;
}

// Shared front end of INVERT, EIGEN and DET. The matrix is a copy of the cells, so the routines
// that destroy their input may work directly in it.
Matrix read_square_range(Value* arguments) {
    check_count(arguments, 1, 1);
    check_error_values(arguments);
    const RangeRef& range = range_argument(arguments, 1);
    RangeBounds b = range_bounds(range);
    if (b.rows() != b.columns()) builtin_error(FN_ERR_SQUARE);
    check_matrix_cell_count(static_cast<double>(b.rows()) * b.columns());
    return read_range_matrix(range);
}

// Splits the result in two: spill_matrix writes every element but the first, and the first becomes
// the function's own value at the origin. For the rows 1 2 and 3 4, the origin gets 1, the cell to
// its right 2, the row below 3 and 4. An empty matrix spills nothing and gives 0.
void spill_result(Value* result, const Matrix& m) {
    spill_matrix(m.rows, m.columns, m.data);
    set_number_value(*result, m.rows > 0 && m.columns > 0 ? m.data[0] : 0);
}

// ---- the built-ins ----

void builtin_mmul(Value* result, Value* arguments) {
    check_count(arguments, 2, 2);
    check_error_values(arguments);
    const RangeRef& a = range_argument(arguments, 1);
    const RangeRef& b = range_argument(arguments, 2);
    RangeBounds ab = range_bounds(a), bb = range_bounds(b);
    // With this test passed, multiply_matrices cannot return its empty matrix, so its result needs
    // no check. A 2 x 3 range times a 3 x 4 range spills 2 x 4 cells.
    if (ab.columns() != bb.rows()) builtin_error(FN_ERR_MATRIX_DIMS);
    check_matrix_cell_count(static_cast<double>(ab.rows()) * ab.columns());
    check_matrix_cell_count(static_cast<double>(bb.rows()) * bb.columns());
    Matrix ma = read_range_matrix(a);
    Matrix mb = read_range_matrix(b);
    spill_result(result, multiply_matrices(ma, mb));
}

void builtin_transpose(Value* result, Value* arguments) {
    check_count(arguments, 1, 1);
    check_error_values(arguments);
    const RangeRef& range = range_argument(arguments, 1);
    RangeBounds b = range_bounds(range);
    check_matrix_cell_count(static_cast<double>(b.rows()) * b.columns());
    Matrix m = read_range_matrix(range);
    spill_result(result, transpose_matrix(m.rows, m.columns, m.data));
}

void builtin_invert(Value* result, Value* arguments) {
    Matrix m = read_square_range(arguments);
    Matrix inverse = invert_matrix(&m);
    // A singular matrix shows only by the 0 rows. Without this test spill_result would quietly
    // turn it into the value 0.
    if (inverse.rows == 0) builtin_error(FN_ERR_SING);
    spill_result(result, inverse);
}

void builtin_eigen(Value* result, Value* arguments) {
    Matrix m = read_square_range(arguments);
    // Has to come before symmetric_eigenvalues, which relies on symmetry and destroys m. The
    // eigenvalues then spill down a column, unsorted.
    if (matrix_is_asymmetric(m.rows, m.columns, m.data)) builtin_error(FN_ERR_SYMMETRY);
    spill_result(result, symmetric_eigenvalues(&m));
}

void builtin_det(Value* result, Value* arguments) {
    Matrix m = read_square_range(arguments);
    // Nothing is spilled, as the result is a single number. A singular matrix gives 0 here,
    // whereas INVERT reports an error for it.
    set_number_value(*result, matrix_determinant(&m));
}

// The optional constant flag of LLS and PLS: a number value, not 0 for on.
int constant_flag(Value* arguments, int i) {
    if (argument_count(arguments) < i) return 1;
    if (!value_is_number(arguments[i])) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    return arguments[i].number != 0 ? 1 : 0;
}

void builtin_lls(Value* result, Value* arguments) {
    check_count(arguments, 2, 3);
    check_error_values(arguments);
    const RangeRef& a = range_argument(arguments, 1);
    const RangeRef& b = range_argument(arguments, 2);
    const int flag = constant_flag(arguments, 3);
    // A missing flag is not the same as a flag of 1. For a 10 x 2 range, no flag gives k = 2 and
    // the model with a constant, so the range must bring its own column of ones; flag 1 appends
    // that column and gives k = 3; flag 0 gives k = 2 and a model through the origin.
    const bool with_flag = argument_count(arguments) == 3 && flag;
    RangeBounds ab = range_bounds(a), bb = range_bounds(b);
    const int m = ab.rows(), n = ab.columns();
    const int k = n + (with_flag ? 1 : 0);
    // k must stay below m so that at least one degree of freedom is left for the residual
    // variance. These tests also rule out the other failure codes of both regressions, so a
    // nonzero status below can only mean a singular system.
    if (bb.rows() != m || bb.columns() != 1 || k >= m) builtin_error(FN_ERR_IMPROP_DIM);
    check_matrix_cell_count(static_cast<double>(m) * n);
    Matrix design = new_matrix(m, k);
    // When k is n + 1, read_matrix_rows fills the extra last column with ones; when k is n, it
    // copies the range as it is.
    read_matrix_rows(m, k, design.data, a);
    Matrix y = new_matrix(m, 1);
    read_matrix_rows(m, 1, y.data, b);
    Matrix table;
    int status = flag ? regression_with_constant(design, y, &table) : regression_through_origin(design, y, &table);
    if (status) builtin_error(FN_ERR_LIN_DEP);
    spill_result(result, table);
}

// The kinds of the x and y ranges and the degree of PLS, POLYFIT and
// POLYCOEF (the degree dereferenced).
void polynomial_arguments(Value* arguments, double* degree) {
    // Only the degree is dereferenced; x and y must stay ranges, because their cells are read
    // later by position.
    dereference_argument(&arguments[3]);
    if (!value_is_range(arguments[1]) || !value_is_range(arguments[2]) || !value_is_number(arguments[3]))
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    *degree = arguments[3].number;
}

// The polynomial design matrix of m points and the y column.
void read_polynomial_data(const RangeRef& x, const RangeRef& y, int orientation, int k, int constant, Matrix* design,
                          Matrix* values) {
    // The number of points comes from x alone. The caller must have had a nonzero answer from
    // line_orientation, which guarantees that y has the same length and direction.
    RangeBounds xb = range_bounds(x);
    const int m = orientation == 1 ? xb.columns() : xb.rows();
    check_matrix_cell_count(m);
    *design = new_matrix(m, k);
    if (orientation == 1) vandermonde_from_row(k, design->data, x, constant);
    else vandermonde_from_column(k, design->data, x, constant);
    *values = new_matrix(m, 1);
    // A stride of 1 turns the single row of y into a column: element j of the row lands at
    // data[j].
    if (orientation == 1) read_matrix_transposed(1, values->data, y);
    else read_matrix_rows(m, 1, values->data, y);
}

int points_of(const RangeRef& x, int orientation) {
    RangeBounds b = range_bounds(x);
    return orientation == 1 ? b.columns() : b.rows();
}

void builtin_pls(Value* result, Value* arguments) {
    check_count(arguments, 3, 4);
    check_error_values(arguments);
    double degree;
    polynomial_arguments(arguments, &degree);
    // constant_flag tests the type again, but only after the shape and degree checks; testing here
    // lets a flag of the wrong type be reported ahead of those.
    if (argument_count(arguments) == 4 && !value_is_number(arguments[4])) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    const RangeRef& x = arguments[1].range;
    const RangeRef& y = arguments[2].range;
    int orientation = line_orientation(x, y);
    if (!orientation) builtin_error(FN_ERR_IMPROP_DIM);
    // The fraction is cut off before the range test, so 10.9 counts as degree 10 and 0.5 as 0,
    // which fails. Written as a negated condition, the test also turns down a NaN.
    double whole = std::trunc(degree);
    if (!(whole >= 1 && whole <= 10)) builtin_error(FN_ERR_DEGREE_1_10);
    const int constant = constant_flag(arguments, 4);
    // One coefficient for each power from 1 to the degree, plus one for the constant. Degree 2
    // with a constant gives k = 3 and so needs at least 4 points.
    const int k = static_cast<int>(whole) + constant;
    const int m = points_of(x, orientation);
    if (k >= m) builtin_error(FN_ERR_DS_GE_DP2);
    Matrix design, values, table;
    read_polynomial_data(x, y, orientation, k, constant, &design, &values);
    int status = constant ? regression_with_constant(design, values, &table)
                          : regression_through_origin(design, values, &table);
    if (status) builtin_error(FN_ERR_LIN_DEP);
    spill_result(result, table);
}

// Spills a vector down a column for column data, along a row for row data.
void spill_vector(Value* result, Matrix v, int orientation) {
    // v is a local copy of the matrix header, so pointing it at the transposed matrix leaves the
    // caller's untouched. Both matrices keep their slots until the evaluation ends.
    if (orientation == 1) v = transpose_matrix(v.rows, v.columns, v.data);
    spill_result(result, v);
}

// Worker of POLYFIT and POLYCOEF, which solve the same system with a constant term. The
// coefficients come highest power first; multiplying the design matrix by them gives the fitted y
// at every x, m values instead of k.
void polynomial_fit(Value* result, Value* arguments, bool fitted_values) {
    check_count(arguments, 3, 3);
    check_error_values(arguments);
    double degree;
    polynomial_arguments(arguments, &degree);
    const RangeRef& x = arguments[1].range;
    const RangeRef& y = arguments[2].range;
    int orientation = line_orientation(x, y);
    if (!orientation) builtin_error(FN_ERR_IMPROP_DIM);
    // Unlike in PLS the degree is tested before its fraction is cut off: 10.5 is turned down here,
    // while 2.9 passes and is used as 2.
    if (!(degree >= 1 && degree <= 10)) builtin_error(FN_ERR_DEGREE_1_10);
    const int k = static_cast<int>(degree) + 1;
    const int m = points_of(x, orientation);
    if (k >= m) builtin_error(FN_ERR_DS_GE_DP2);
    Matrix design, values, coefficients;
    read_polynomial_data(x, y, orientation, k, 1, &design, &values);
    if (least_squares_normal(design, values, &coefficients)) builtin_error(FN_ERR_LIN_DEP);
    spill_vector(result, fitted_values ? multiply_matrices(design, coefficients) : coefficients, orientation);
}

void builtin_polyfit(Value* result, Value* arguments) { polynomial_fit(result, arguments, true); }
void builtin_polycoef(Value* result, Value* arguments) { polynomial_fit(result, arguments, false); }

void linear_fit(Value* result, Value* arguments, bool fitted_values) {
    check_count(arguments, 2, 2);
    check_error_values(arguments);
    const RangeRef& x = range_argument(arguments, 1);
    const RangeRef& y = range_argument(arguments, 2);
    int orientation = line_orientation(x, y);
    if (!orientation) builtin_error(FN_ERR_IMPROP_DIM);
    Matrix line = linear_fit_coefficients(x, y, orientation);
    if (!fitted_values) {
        spill_result(result, line);  // already a row for row data
        return;
    }
    // Slope and intercept lie at data[0] and data[1] whether the line is marked as a row or as a
    // column.
    const double slope = line.data[0], intercept = line.data[1];
    const int m = points_of(x, orientation);
    Matrix fitted = new_matrix(m, 1);
    // The x values are read again because linear_fit_coefficients has freed its own design matrix,
    // which it had shifted by the mean anyway. Row i holds x and 1, so x is at index 2 * i.
    Matrix design = new_matrix(m, 2);
    if (orientation == 1) vandermonde_from_row(2, design.data, x, 1);
    else vandermonde_from_column(2, design.data, x, 1);
    for (int i = 0; i < m; ++i) fitted.data[i] = slope * design.data[2 * i] + intercept;
    spill_vector(result, fitted, orientation);
}

void builtin_linfit(Value* result, Value* arguments) { linear_fit(result, arguments, true); }
void builtin_lincoef(Value* result, Value* arguments) { linear_fit(result, arguments, false); }

// Subtracting 1 flips the lowest set bit and all below it, so nothing is left in common only if
// that bit was the sole one: 8 & 7 is 0, 6 & 5 is 4. One point counts as a power of two.
bool is_power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

void fourier(Value* result, Value* arguments, int sign, bool fast_only) {
    check_count(arguments, 1, 1);
    check_error_values(arguments);
    const RangeRef& range = range_argument(arguments, 1);
    RangeBounds b = range_bounds(range);
    if (b.sheet1 != b.sheet2) builtin_error(FN_ERR_IMPROP_DIM);
    // The longer side runs along the points, the shorter one holds the parts: one line for real
    // data, two for real and imaginary. A 2 x 2 range is a tie and is read along its rows, as 2
    // complex points.
    const bool down_rows = b.columns() < b.rows();
    const int n = down_rows ? b.rows() : b.columns();
    const int lines = down_rows ? b.columns() : b.rows();
    if (lines != 1 && lines != 2) builtin_error(FN_ERR_IMPROP_DIM);
    check_matrix_cell_count(static_cast<double>(n) * lines);
    Matrix points = new_matrix(n, 2);
    for (int k = 0; k < n; ++k) {
        for (int part = 0; part < 2; ++part) {
            // Stays 0 for the imaginary part when the range has just one line.
            double x = 0;
            if (part < lines) {
                int row = down_rows ? b.row1 + k : b.row1 + part;
                int column = down_rows ? b.column1 + part : b.column1 + k;
                x = number_at(b.sheet1, row, column, FN_ERR_NON_NUM_IN_MTRX);
            }
            points.data[2 * k + part] = x;
        }
    }
    if (fast_only && !is_power_of_two(n)) builtin_error(FN_ERR_DIM_POW_2);
    // Copies the header, not the numbers: transform shares its storage with points, so the
    // in-place FFT shows up in it. Only direct_dft brings a matrix of its own.
    Matrix transform = points;
    // DFT and INVDFT also take the fast route when n allows it; both routines compute the same
    // transform.
    if (is_power_of_two(n)) fft_in_place(n, points.data, sign);
    else transform = direct_dft(n, points.data, sign);
    // The result has both parts even for real input, laid out in the direction of the data: a 1 x
    // 8 row spills 2 rows of 8, an 8 x 1 column spills 8 rows of 2.
    if (!down_rows) transform = transpose_matrix(n, 2, transform.data);
    spill_result(result, transform);
}

void builtin_fft(Value* result, Value* arguments) { fourier(result, arguments, 1, true); }
void builtin_invfft(Value* result, Value* arguments) { fourier(result, arguments, -1, true); }
void builtin_dft(Value* result, Value* arguments) { fourier(result, arguments, 1, false); }
void builtin_invdft(Value* result, Value* arguments) { fourier(result, arguments, -1, false); }

}  // namespace

// ---- glue ----

RangeBounds range_bounds(const RangeRef& r) {
    // The corners of a range may come in any order. Sorting them here lets the loops below start
    // at row1 and column1 and count upwards.
    int s1 = range_sheet1(r), s2 = range_sheet2(r);
    return RangeBounds{min_of(s1, s2), max_of(s1, s2), min_of(r.row1, r.row2), max_of(r.row1, r.row2),
                       min_of(r.col1, r.col2), max_of(r.col1, r.col2)};
}

// Gives 1 for two rows of equal length, 2 for two columns of equal length and 0 for anything else,
// such as a row against a column. Two single cells give 1. Sheets are not looked at; the readers
// turn down a range over several.
int line_orientation(const RangeRef& a, const RangeRef& b) {
    RangeBounds x = range_bounds(a), y = range_bounds(b);
    if (x.rows() == 1 && y.rows() == 1 && x.columns() == y.columns()) return 1;
    if (x.columns() == 1 && y.columns() == 1 && x.rows() == y.rows()) return 2;
    return 0;
}

// A quick way out: if the whole workbook has fewer constant and formula cells than the range has
// positions, some position must lack a number. A 1000 x 1000 range in a workbook of 500 such cells
// fails at once. Passing proves nothing about the range itself, so number_at still tests each
// cell.
void check_matrix_cell_count(double elements) {
    if (count_pool_cells(evaluating_workbook(), POOL_CONSTANT | POOL_FORMULA) < elements)
        builtin_error(FN_ERR_NON_NUM_IN_MTRX);
}

// rows and columns describe the destination, and columns is also its stride. rows must not exceed
// the height of the range, or cells below it would be read. A destination exactly one column wider
// than the range gets ones in that column, the constant term of a regression.
void read_matrix_rows(int rows, int columns, double* data, const RangeRef& range) {
    RangeBounds b = range_bounds(range);
    if (b.sheet1 != b.sheet2) builtin_error(FN_ERR_MATRIX_DIMS);
    const int width = b.columns();
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < width && j < columns; ++j)
            data[static_cast<size_t>(i) * columns + j] =
                number_at(b.sheet1, b.row1 + i, b.column1 + j, FN_ERR_NON_NUM_IN_MTRX);
        if (columns == width + 1) data[static_cast<size_t>(i) * columns + width] = 1;
    }
}

// Cell (i, j) of the range goes to data[j * stride + i], so stride must be at least the number of
// rows in the range or elements would overwrite each other.
void read_matrix_transposed(int stride, double* data, const RangeRef& range) {
    RangeBounds b = range_bounds(range);
    if (b.sheet1 != b.sheet2) builtin_error(FN_ERR_MATRIX_DIMS);
    for (int i = 0; i < b.rows(); ++i)
        for (int j = 0; j < b.columns(); ++j)
            data[static_cast<size_t>(j) * stride + i] =
                number_at(b.sheet1, b.row1 + i, b.column1 + j, FN_ERR_NON_NUM_IN_MTRX);
}

namespace {

void vandermonde(int columns, double* data, const RangeRef& range, int constant, bool by_row) {
    RangeBounds b = range_bounds(range);
    if (b.sheet1 != b.sheet2) builtin_error(FN_ERR_MATRIX_DIMS);
    const int m = by_row ? b.columns() : b.rows();
    for (int i = 0; i < m; ++i) {
        int row = by_row ? b.row1 : b.row1 + i;
        int column = by_row ? b.column1 + i : b.column1;
        double x = number_at(b.sheet1, row, column, FN_ERR_NON_NUM_IN_VEC);
        // Lowest power last: x^0 with the constant, else x^1.
        double power = constant ? 1 : x;
        // Filled from right to left, so each power is the one before times x. For x = 2 and 3
        // columns the row becomes 4 2 1 with the constant and 8 4 2 without it.
        for (int j = columns - 1; j >= 0; --j) {
            data[static_cast<size_t>(i) * columns + j] = power;
            power *= x;
        }
    }
}

}  // namespace

void vandermonde_from_column(int columns, double* data, const RangeRef& range, int constant) {
    vandermonde(columns, data, range, constant, false);
}

void vandermonde_from_row(int columns, double* data, const RangeRef& range, int constant) {
    vandermonde(columns, data, range, constant, true);
}

Matrix linear_fit_coefficients(const RangeRef& x, const RangeRef& y, int orientation) {
    const int m = points_of(x, orientation);
    if (m < 3) builtin_error(FN_ERR_DS_GE_3);
    Matrix design, values, line;
    read_polynomial_data(x, y, orientation, 2, 1, &design, &values);
    // The line through the x values less their mean, moved back: the same
    // line, but the normal equations of x values far from 0 (dates) keep
    // their digits.
    double mean = 0;
    for (int i = 0; i < m; ++i) mean += design.data[static_cast<size_t>(i) * 2];
    mean /= m;
    for (int i = 0; i < m; ++i) design.data[static_cast<size_t>(i) * 2] -= mean;
    // If all x values are the same, such as 4 4 4, shifting leaves a column of zeroes, the system
    // is singular and the fit ends here.
    if (least_squares_normal(design, values, &line)) builtin_error(FN_ERR_LIN_DEP);
    // Undoes the shift: s * (x - mean) + c equals s * x + (c - s * mean). For x = 1 2 3 and y = 3
    // 5 7 the mean is 2, the shifted fit gives slope 2 and constant 5, and the intercept becomes 5
    // - 2 * 2 = 1.
    line.data[1] -= line.data[0] * mean;
    free_temp_matrix(&design);
    free_temp_matrix(&values);
    if (orientation == 1) {
        // Two numbers lie in the same order as a row or as a column, so swapping the dimensions
        // does the work of a transpose without another slot.
        line.rows = 1;
        line.columns = 2;
    }
    return line;
}

// Tells a cell spilled from this origin from any other formula by the exact shape
// make_spilled_formula builds. The node count is tested before nodes[1] is touched. A null formula
// gives 0.
int is_spilled_formula_of(const CompiledFormula* formula, int sheet, int row, int column) {
    if (!formula || formula->node_count != 2 || formula->root != 0 || formula->constraint_root >= 0 ||
        formula->reference_list_head != 1)
        return 0;
    const FormulaNode* nodes = formula->nodes;
    if (nodes[0].kind != NUMBER || nodes[1].kind != CELL) return 0;
    const FormulaCellOperand& c = nodes[1].payload.cell;
    return (c.sheet & RANGE_SHEET_MASK) == sheet && c.row == row && c.column == column;
}

void spill_matrix(int rows, int columns, const double* data) {
    const int workbook = evaluating_workbook();
    Workbook* book = workbook_by_number(workbook);
    if (!book || rows <= 0 || columns <= 0) return;
    int sheet, row, column;
    evaluating_cell(&sheet, &row, &column);
    const int last_row = min_of(row + rows - 1, LAST_ROW);
    const int last_column = min_of(column + columns - 1, LAST_COLUMN);

    SpillUndo undo{false, false};
    if (book->undo_recording && book->undo_list) {
        // Replaced cells are saved only if recording is on and there is a step to take them.
        undo.saving = true;
        UndoRecord* step = book->undo_list;
        RangeBounds target = range_bounds(step->target);
        // The typed entry's own result, while the entry is stored: its undo
        // clears the whole area. Once the entry's recalculation has begun,
        // the cells are saved as for any other result, to come back first.
        const bool own_entry = step->kind == UNDO_EDIT && !step->recalc_marked && target.sheet1 == sheet &&
                               target.row1 == row && target.column1 == column;
        // Until its first spill the entry's step covers the origin alone.
        undo.first_spill = own_entry && target.row2 == row && target.column2 == column;
        if (own_entry) {
            // The entry's undo clears the whole area before it restores.
            set_undo_range(workbook, row, max_of(target.row2, last_row),
                           make_columns_word(column, max_of(target.column2, last_column)),
                           make_sheets_word(sheet, max_of(target.sheet2, sheet)));
        }
    }

    const int held = hold_cell_pools(workbook, POOLS_ALL);
    for (int r = row; r <= last_row; ++r) {
        for (int c = column; c <= last_column; ++c) {
            // The origin holds the formula being evaluated and must not be overwritten; it gets
            // data[0] as the function's result through spill_result.
            if (r == row && c == column) continue;
            // The stride is the full width of the matrix, even when last_column has been clipped
            // at the edge of the sheet.
            double x = data[static_cast<size_t>(r - row) * columns + (c - column)];
            spill_element(workbook, undo, x, sheet, r, c, row, column);
        }
    }
    release_cell_pools(workbook, held);
}

// An entry takes only the result and the arguments, so built-ins that share a worker, such as FFT
// and INVFFT, are registered through small wrappers that supply the worker's extra parameters.
void register_matrix_builtins() {
    set_builtin_entry("MMUL", builtin_mmul);
    set_builtin_entry("TRANSPOSE", builtin_transpose);
    set_builtin_entry("INVERT", builtin_invert);
    set_builtin_entry("EIGEN", builtin_eigen);
    set_builtin_entry("DET", builtin_det);
    set_builtin_entry("LLS", builtin_lls);
    set_builtin_entry("PLS", builtin_pls);
    set_builtin_entry("POLYFIT", builtin_polyfit);
    set_builtin_entry("POLYCOEF", builtin_polycoef);
    set_builtin_entry("LINFIT", builtin_linfit);
    set_builtin_entry("LINCOEF", builtin_lincoef);
    set_builtin_entry("FFT", builtin_fft);
    set_builtin_entry("INVFFT", builtin_invfft);
    set_builtin_entry("DFT", builtin_dft);
    set_builtin_entry("INVDFT", builtin_invdft);
}
