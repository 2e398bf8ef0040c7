// What every built-in with a matrix result uses: reading ranges of the
// workbook under evaluation into matrices, polynomial design matrices, the
// least-squares line, and spill_matrix, which writes a result's elements
// into the cells right of and below the formula cell. The matrix built-ins
// themselves are installed into the built-in table by
// register_matrix_builtins (formula/builtin_registry.h).
//
// Only during an evaluation: failures end it through builtin_error, and the
// matrices live in the evaluation's temporary slots.
#pragma once

#include "formula/expr_eval.h"
#include "model/range_util.h"

// The bounds of a range in ascending order, whatever order its corners were
// written in.
struct RangeBounds {
    int sheet1, sheet2, row1, row2, column1, column2;
    int rows() const { return row2 - row1 + 1; }
    int columns() const { return column2 - column1 + 1; }
};
RangeBounds range_bounds(const RangeRef& range);

// 1 when both ranges are single rows of the same width, 2 when both are
// single columns of the same height, else 0.
int line_orientation(const RangeRef& a, const RangeRef& b);

// Fails with FN_ERR_NON_NUM_IN_MTRX when the workbook holds fewer value
// cells than the elements about to be read from one range: such a read
// cannot succeed, and the check saves walking a large empty range. Each
// range is checked by itself (two arguments may name the same cells).
void check_matrix_cell_count(double elements);

// Reads the range row by row into the row-major rows x columns data. The
// range must lie on one sheet (FN_ERR_MATRIX_DIMS); every position must hold
// a number (FN_ERR_NON_NUM_IN_MTRX; a cell holding an error gives
// FN_ERR_CELL_ERROR). When the matrix has one column more than the range,
// that last column is filled with 1.
void read_matrix_rows(int rows, int columns, double* data, const RangeRef& range);
// The same, storing the range transposed (element (i, j) of the range at
// data[j * stride + i]): a single row becomes a column.
void read_matrix_transposed(int stride, double* data, const RangeRef& range);
// Polynomial design matrices from a single column (row) of x values: one row
// of the given number of columns per x, highest power first; with the
// constant flag the powers run down to x^0 = 1, without it down to x^1.
// A position without a number fails with FN_ERR_NON_NUM_IN_VEC.
void vandermonde_from_column(int columns, double* data, const RangeRef& range, int constant);
void vandermonde_from_row(int columns, double* data, const RangeRef& range, int constant);

// Slope and intercept of the least-squares line of y on x, two ranges of the
// given line_orientation (1 rows, 2 columns): a 1 x 2 row for rows, a 2 x 1
// column for columns. Fewer than 3 points fail with FN_ERR_DS_GE_3, a
// singular system with FN_ERR_LIN_DEP.
Matrix linear_fit_coefficients(const RangeRef& x, const RangeRef& y, int orientation);

// Writes the elements of a rows x columns result, all but the top-left one
// (the built-in's own value), into the cells right of and below the cell
// being evaluated, as formula cells holding their number and naming the
// origin in their reference list. What the positions held is replaced
// whatever it was; while the workbook saves cells for undo the replaced
// cells go to the newest step. Positions beyond the last row or column of
// the sheet are left out.
void spill_matrix(int rows, int columns, const double* data);

// 1 when the formula is one that spill_matrix wrote for the origin cell.
int is_spilled_formula_of(const struct CompiledFormula* formula, int sheet, int row, int column);
