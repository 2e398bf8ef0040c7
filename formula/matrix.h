// Dense matrix numerics behind the matrix, regression and spectral
// built-ins: symmetry test, transpose, products, LU decomposition with
// scaled partial pivoting, inverse, determinant, least squares by the normal
// equations with a table of regression statistics, the radix-2 FFT, a direct
// DFT and the eigenvalues of a symmetric matrix.
//
// Only during an evaluation: every matrix a routine makes lives in one of the
// evaluation's eight temporary slots (alloc_temp_matrix) and goes when the
// evaluation ends, unless freed early; work vectors are freed as soon as a
// routine succeeds, so that a regression's whole chain fits into the eight.
// A routine that cannot produce its result returns a matrix of 0 rows.
#pragma once

#include "formula/expr_eval.h"

// Complex vectors of n points are n x 2 matrices: (k, 0) the real part,
// (k, 1) the imaginary part of point k.

// 1 when some mirrored pair a[i][j], a[j][i] differs by more than 1e-10
// relative to the larger magnitude; else 0.
int matrix_is_asymmetric(int n, int stride, const double* data);
// A new columns x rows matrix.
Matrix transpose_matrix(int rows, int columns, const double* data);
// A times B (r x a by b x c) when a = b; else an empty matrix.
Matrix multiply_matrices(const Matrix& a, const Matrix& b);
// A-transposed times B (n x a and b x c) when n = b; else empty.
Matrix multiply_transposed(const Matrix& a, const Matrix& b);

// Crout's LU decomposition with implicit row scaling, in place. index gets
// the pivot row of every column, parity +1 or -1. 0 when the matrix is
// singular: a zero row, a zero pivot, or a largest and smallest diagonal
// element more than 1e15 apart.
int lu_decompose(Matrix* matrix, int* index, double* parity);
// Solves with the factors; b (n values) is replaced by the solution.
void lu_back_substitute(const Matrix& lu, const int* index, double* b);
// A new n x n inverse (the input is destroyed), or 0 rows when singular.
Matrix invert_matrix(Matrix* matrix);
// Solves A x = b in b's storage; b gets 0 rows when A is singular. A is destroyed.
void solve_linear_system(Matrix* a, Matrix* b);
// The determinant (the input is destroyed); 0 when singular.
double matrix_determinant(Matrix* matrix);

// Least squares of A (m x n) against b (m x c) by the normal equations: 0
// with out the n x c solution; 1 when n >= m, 2 when the row counts differ,
// 3 when A-transposed-A is singular.
int least_squares_normal(const Matrix& a, const Matrix& b, Matrix* out);

// RegressionTable: 4 rows, k + 1 columns for k coefficients. Column i < k:
// coefficient, standard error, t statistic, two-tailed probability of t.
// Column k: residual variance s^2, R^2, F statistic, probability of F.
//
// A carries the column of ones (k counts it): 0 with out the table; 1 when
// k >= m, 2 when the row counts differ, 3 when singular.
int regression_with_constant(const Matrix& a, const Matrix& y, Matrix* out);
// The model without a constant term: 0, 1 when the row counts differ, 2
// when singular.
int regression_through_origin(const Matrix& a, const Matrix& y, Matrix* out);

// Radix-2 transform of n points (a power of 2) in place: X_k = sum over j of
// x_j e^(sign 2 pi i j k / n); with sign -1 divided by n (the inverse).
void fft_in_place(int n, double* data, int sign);
// The same transform computed directly, for any n, into a new n x 2 matrix.
Matrix direct_dft(int n, const double* data, int sign);

// The eigenvalues of a symmetric n x n matrix (destroyed) as a new n x 1
// matrix, in the order the QL iteration leaves them; ends the evaluation
// with TOO_MANY_IT when an eigenvalue takes more than 30 iterations.
Matrix symmetric_eigenvalues(Matrix* matrix);
