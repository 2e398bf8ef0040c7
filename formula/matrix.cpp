/*
 * Dense linear algebra on row-major arrays of doubles: products, linear systems, inverses,
 * determinants, least squares, Fourier transforms and eigenvalues. Inversion, solving and the
 * determinant all go through lu_decompose, which overwrites its argument with the factors and
 * records row swaps that lu_back_substitute must be given along with them. The regressions build
 * the normal equations, invert them, and then derive a table of statistics from the inverse and
 * the fitted values. Failures are reported as status codes, as a 0 x 0 result or as a row count of
 * 0, so callers must test for these before using the data.
 */
#include "formula/matrix.h"

#include <cmath>
#include <utility>

#include "formula/functions.h"
#include "formula/stat.h"
#include "model/qlg_error.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double SYMMETRY_TOLERANCE = 1e-10;
constexpr double CONDITION_LIMIT = 1e15;
// Given to t and F when the residual variance is 0 or negligible, so that the distribution
// functions receive a finite argument instead of the result of a division by 0.
constexpr double INFINITE_STATISTIC = 1e15;
constexpr int QL_ITERATION_LIMIT = 30;

Matrix new_matrix(int rows, int columns) {
    Matrix m{rows, columns, nullptr};
    alloc_temp_matrix(&m);
    return m;
}

// The failure marker of the products and of invert_matrix; callers recognise it by rows == 0.
Matrix empty_matrix() { return Matrix{0, 0, nullptr}; }

// A work vector of n doubles in a temporary slot, as a matrix so that it can
// be freed early.
Matrix work_vector(int n) { return new_matrix(n, 1); }

// Gives write access even through a const Matrix&, because only the descriptor is const and not
// the elements it points to. lu_decompose and symmetric_eigenvalues rely on this to modify their
// argument through a const alias.
double& at(const Matrix& m, int i, int j) { return m.data[static_cast<size_t>(i) * m.columns + j]; }

// Sums of the fitted values and observations that both regressions use.
struct FitSums {
    double sf, sy, sff, syy, sfy, sse;
};

// Reads both matrices as single columns of y.rows values. The last sum, sse, is accumulated from
// the differences themselves rather than derived from the other sums, which would lose digits when
// the fit is close.
FitSums fit_sums(const Matrix& fitted, const Matrix& y) {
    FitSums s{0, 0, 0, 0, 0, 0};
    for (int i = 0; i < y.rows; ++i) {
        double f = fitted.data[i], v = y.data[i];
        s.sf += f;
        s.sy += v;
        s.sff += f * f;
        s.syy += v * v;
        s.sfy += f * v;
        s.sse += (f - v) * (f - v);
    }
    return s;
}

// Steps 1 and 4 of both regressions: the coefficients with N-inverse kept,
// the fitted values, and the coefficient columns of the table (standard
// errors filled in by fill_coefficient_statistics once s^2 is known).
// Returns 0, or 1 when the row counts differ, 2 when singular.
int fit_coefficients(const Matrix& a, const Matrix& y, Matrix* inverse, Matrix* coefficients, Matrix* fitted) {
    if (a.rows != y.rows) return 1;
    // This product is only scratch space: invert_matrix overwrites it with its factors. The
    // inverse itself is handed back because its diagonal is needed for the standard errors.
    Matrix n = multiply_transposed(a, a);
    Matrix c = multiply_transposed(a, y);
    *inverse = invert_matrix(&n);
    if (inverse->rows == 0) return 2;
    *coefficients = multiply_matrices(*inverse, c);
    free_temp_matrix(&c);
    free_temp_matrix(&n);
    *fitted = multiply_matrices(a, *coefficients);
    return 0;
}

// Fills columns 0 to k-1 of the table, one per coefficient, with value, standard error, t and
// two-tailed probability in rows 0 to 3. The error is the root of s2 times the matching diagonal
// element of the inverse. With s2 equal to 0 the error is 0 too, so t is set to the fixed large
// value instead of being divided.
void fill_coefficient_statistics(Matrix* table, const Matrix& inverse, const Matrix& x, double s2, double df) {
    int k = x.rows;
    for (int i = 0; i < k; ++i) {
        double coefficient = x.data[i];
        double error = std::sqrt(s2 * at(inverse, i, i));
        double t = s2 == 0 ? INFINITE_STATISTIC : coefficient / error;
        at(*table, 0, i) = coefficient;
        at(*table, 1, i) = error;
        at(*table, 2, i) = t;
        at(*table, 3, i) = student_t_two_tail(df, t);
    }
}

}  // namespace

// Compares each pair across the diagonal relative to the larger magnitude, so the scale of the
// data does not matter: 1000000 and 1000000.00001 differ by about 1e-11 relatively and count as
// equal. The stride lets the n x n block sit inside wider rows.
int matrix_is_asymmetric(int n, int stride, const double* data) {
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            double lower = data[static_cast<size_t>(i) * stride + j];
            double upper = data[static_cast<size_t>(j) * stride + i];
            // Also keeps a pair of zeros from reaching the division below as 0/0.
            if (lower == upper) continue;
            double larger = std::fmax(std::fabs(lower), std::fabs(upper));
            if (std::fabs(upper - lower) / larger > SYMMETRY_TOLERANCE) return 1;
        }
    }
    return 0;
}

Matrix transpose_matrix(int rows, int columns, const double* data) {
    Matrix t = new_matrix(columns, rows);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) at(t, j, i) = data[static_cast<size_t>(i) * columns + j];
    return t;
}

Matrix multiply_matrices(const Matrix& a, const Matrix& b) {
    if (a.columns != b.rows) return empty_matrix();
    Matrix p = new_matrix(a.rows, b.columns);
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < b.columns; ++j) {
            // Summing in long double limits rounding error where the type is wider than double;
            // the result is rounded once, on storing.
            long double sum = 0;
            for (int k = 0; k < a.columns; ++k) sum += static_cast<long double>(at(a, i, k)) * at(b, k, j);
            at(p, i, j) = static_cast<double>(sum);
        }
    }
    return p;
}

Matrix multiply_transposed(const Matrix& a, const Matrix& b) {
    if (a.rows != b.rows) return empty_matrix();
    Matrix p = new_matrix(a.columns, b.columns);
    for (int i = 0; i < a.columns; ++i) {
        for (int j = 0; j < b.columns; ++j) {
            long double sum = 0;
            for (int k = 0; k < a.rows; ++k) sum += static_cast<long double>(at(a, k, i)) * at(b, k, j);
            at(p, i, j) = static_cast<double>(sum);
        }
    }
    return p;
}

// Factors the matrix in place, column by column. The upper factor ends up on and above the
// diagonal, the lower one below it with its diagonal of ones implied. index[j] records the row
// exchanged with row j, and parity changes sign with each exchange. Returns 0 for a singular or
// too badly conditioned matrix, whose contents are then already altered.
int lu_decompose(Matrix* matrix, int* index, double* parity) {
    const Matrix& a = *matrix;
    const int n = a.rows;
    *parity = 1;
    Matrix scale = work_vector(n);
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j) big = std::fmax(big, std::fabs(at(a, i, j)));
        if (big == 0) return 0;  // the slot goes with the evaluation
        // Scaling makes the pivot choice independent of the size of a row. For rows (2, 100) and
        // (1, 1) the merits in the first column are 0.02 and 1, so the second row becomes the
        // pivot although its element is smaller.
        scale.data[i] = 1 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = at(a, i, j);
            for (int k = 0; k < i; ++k) sum -= at(a, i, k) * at(a, k, j);
            at(a, i, j) = sum;
        }
        double big = 0;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = at(a, i, j);
            for (int k = 0; k < j; ++k) sum -= at(a, i, k) * at(a, k, j);
            at(a, i, j) = sum;
            double merit = scale.data[i] * std::fabs(sum);
            if (merit >= big) {  // on ties the later row wins
                big = merit;
                pivot = i;
            }
        }
        if (pivot != j) {
            // Whole rows are exchanged, including the multipliers already stored to the left, so
            // that the lower factor stays in step with the new row order.
            for (int k = 0; k < n; ++k) {
                double t = at(a, pivot, k);
                at(a, pivot, k) = at(a, j, k);
                at(a, j, k) = t;
            }
            *parity = -*parity;
            // A one-way copy is enough: row j is finished, and its scale is not read again.
            scale.data[pivot] = scale.data[j];
        }
        index[j] = pivot;
        if (at(a, j, j) == 0) return 0;
        double reciprocal = 1 / at(a, j, j);
        for (int i = j + 1; i < n; ++i) at(a, i, j) *= reciprocal;
    }
    free_temp_matrix(&scale);
    if (n == 0) return 1;
    // The ratio of the largest to the smallest pivot serves as a cheap estimate of the condition.
    // A diagonal of 1 and 1e-16 gives 1e16, above the limit, so such a matrix is treated as
    // singular though no pivot is 0.
    double largest = std::fabs(at(a, 0, 0)), smallest = largest;
    for (int i = 1; i < n; ++i) {
        largest = std::fmax(largest, std::fabs(at(a, i, i)));
        smallest = std::fmin(smallest, std::fabs(at(a, i, i)));
    }
    if (largest + smallest == largest || largest / smallest > CONDITION_LIMIT) return 0;
    return 1;
}

// Replaces b with the solution, using factors and index from a successful lu_decompose; the
// divisions rely on its nonzero diagonal. The forward pass applies the row exchanges as it goes,
// so b must be in the original row order.
void lu_back_substitute(const Matrix& lu, const int* index, double* b) {
    const int n = lu.rows;
    int first = -1;  // first index whose value is not 0
    for (int i = 0; i < n; ++i) {
        int p = index[i];
        double sum = b[p];
        b[p] = b[i];
        // Leading zeros contribute nothing to the sums and are skipped, which saves work for the
        // unit vectors that invert_matrix passes.
        if (first >= 0) {
            for (int j = first; j < i; ++j) sum -= at(lu, i, j) * b[j];
        } else if (sum != 0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= at(lu, i, j) * b[j];
        b[i] = sum / at(lu, i, i);
    }
}

// Solves for one column of the identity at a time, reusing a single factorisation. The argument is
// left holding the factors, not its original values.
Matrix invert_matrix(Matrix* matrix) {
    const int n = matrix->rows;
    Matrix index_slot = work_vector(n);  // n ints fit into n doubles
    int* index = reinterpret_cast<int*>(index_slot.data);
    double parity;
    if (!lu_decompose(matrix, index, &parity)) return empty_matrix();
    Matrix inverse = new_matrix(n, n);
    Matrix column = work_vector(n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) column.data[i] = i == j ? 1 : 0;
        lu_back_substitute(*matrix, index, column.data);
        for (int i = 0; i < n; ++i) at(inverse, i, j) = column.data[i];
    }
    free_temp_matrix(&column);
    free_temp_matrix(&index_slot);
    return inverse;
}

// On success b holds the solution and a its factors. A failure is signalled only by b->rows
// becoming 0. Just one right-hand side is solved, read as consecutive values.
void solve_linear_system(Matrix* a, Matrix* b) {
    Matrix index_slot = work_vector(a->rows);
    int* index = reinterpret_cast<int*>(index_slot.data);
    double parity;
    if (!lu_decompose(a, index, &parity)) {
        b->rows = 0;
        return;
    }
    lu_back_substitute(*a, index, b->data);
    free_temp_matrix(&index_slot);
}

double matrix_determinant(Matrix* matrix) {
    const int n = matrix->rows;
    Matrix index_slot = work_vector(n);
    int* index = reinterpret_cast<int*>(index_slot.data);
    double parity;
    if (!lu_decompose(matrix, index, &parity)) return 0;
    // The product of the pivots is the determinant up to sign, and each row exchange flips that
    // sign. A matrix rejected by lu_decompose as badly conditioned therefore gives exactly 0.
    double d = parity;
    for (int i = 0; i < n; ++i) d *= at(*matrix, i, i);
    free_temp_matrix(&index_slot);
    return d;
}

// Needs more rows than columns. Returns 1 when there are too few rows, 2 when the row counts
// differ and 3 when the normal equations are singular; out is written only on success.
int least_squares_normal(const Matrix& a, const Matrix& b, Matrix* out) {
    if (a.columns >= a.rows) return 1;
    if (a.rows != b.rows) return 2;
    Matrix n = multiply_transposed(a, a);
    Matrix c = multiply_transposed(a, b);
    Matrix inverse = invert_matrix(&n);
    if (inverse.rows == 0) return 3;
    *out = multiply_matrices(inverse, c);
    free_temp_matrix(&inverse);
    free_temp_matrix(&c);
    free_temp_matrix(&n);
    return 0;
}

int regression_with_constant(const Matrix& a, const Matrix& y, Matrix* out) {
    const int m = a.rows, k = a.columns;
    if (k >= m) return 1;
    Matrix inverse, x, fitted;
    int status = fit_coefficients(a, y, &inverse, &x, &fitted);
    // Shifts the codes of fit_coefficients by one, since 1 already means too few rows here.
    if (status) return status + 1;
    FitSums s = fit_sums(fitted, y);
    const double df = m - k;
    double denominator = (m * s.sff - s.sf * s.sf) * (m * s.syy - s.sy * s.sy);
    double numerator = m * s.sfy - s.sf * s.sy;
    // The squared correlation between fitted and observed values, taken as 0 when either of them
    // does not vary.
    double r2 = denominator == 0 ? 0 : numerator * numerator / denominator;
    // The sum of squared distances of the fitted values from the mean of y, expanded into the
    // collected sums. For y = 1, 2, 3 fitted exactly it is 2 * (6 - 12) + 14 = 2.
    double ssr = (s.sy / m) * (s.sy - 2 * s.sf) + s.sff;
    double s2 = s.sse / df;

    Matrix table = new_matrix(4, k + 1);
    fill_coefficient_statistics(&table, inverse, x, s2, df);
    double f, p;
    // k counts the constant's column, which a must already contain. With that column alone there
    // are k - 1 = 0 degrees of freedom to divide by, so no F is computed.
    if (k == 1) {
        f = 0;
        p = 0;
    } else {
        // The test is multiplied out to avoid dividing by 1 - r2. At r2 = 1 its right side is 0,
        // so the fixed value is used and s2, then 0 or mere rounding error, is never a divisor.
        f = df * r2 > (1 - r2) * 1e30 ? INFINITE_STATISTIC : ssr / (k - 1) / s2;
        p = f_distribution_upper_tail(k - 1, m - k, f);
    }
    at(table, 0, k) = s2;
    at(table, 1, k) = r2;
    at(table, 2, k) = f;
    at(table, 3, k) = p;
    *out = table;
    return 0;
}

int regression_through_origin(const Matrix& a, const Matrix& y, Matrix* out) {
    const int m = a.rows, k = a.columns;
    Matrix inverse, x, fitted;
    int status = fit_coefficients(a, y, &inverse, &x, &fitted);
    if (status) return status;
    FitSums s = fit_sums(fitted, y);
    const double df = m - k;
    // Without a constant the squares are taken about 0 rather than about the mean, so this figure
    // is not comparable with the one from regression_with_constant.
    double r2 = s.syy == 0 ? 0 : s.sff / s.syy;
    double s2 = s.sse / df;

    Matrix table = new_matrix(4, k + 1);
    fill_coefficient_statistics(&table, inverse, x, s2, df);
    double f = (1 - r2) * 1e30 < r2 * df ? INFINITE_STATISTIC : s.sff / k / s2;
    double p = k == 1 ? 0 : f_distribution_upper_tail(k, m - k, f);
    at(table, 0, k) = s2;
    at(table, 1, k) = r2;
    at(table, 2, k) = f;
    at(table, 3, k) = p;
    *out = table;
    return 0;
}

// Transforms n complex points stored as alternating real and imaginary parts. n must be a power of
// two and sign 1 or -1.
void fft_in_place(int n, double* data, int sign) {
    // Bit-reversal reordering of the points.
    for (int i = 0, j = 0; i < n; ++i) {
        if (j > i) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
        // Adds one to j with its bits reversed, carrying from the top bit downwards. For n = 8, j
        // runs through 0, 4, 2, 6, 1, 5, 3, 7; swapping only when j > i exchanges each pair once.
        int bit = n >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    // Butterflies, stage lengths 2, 4, ..., n, twiddles by recurrence.
    for (int length = 2; length <= n; length <<= 1) {
        double theta = TWO_PI / (sign * length);
        double half_sine = std::sin(0.5 * theta);
        // This equals cos(theta) - 1 but avoids the cancellation of computing it directly for
        // small angles, which keeps the recurrence accurate over long stages.
        double wpr = -2.0 * half_sine * half_sine;
        double wpi = std::sin(theta);
        double wr = 1, wi = 0;
        int half = length >> 1;
        for (int m = 0; m < half; ++m) {
            for (int i = m; i < n; i += length) {
                int j = i + half;
                double tr = wr * data[2 * j] - wi * data[2 * j + 1];
                double ti = wr * data[2 * j + 1] + wi * data[2 * j];
                data[2 * j] = data[2 * i] - tr;
                data[2 * j + 1] = data[2 * i + 1] - ti;
                data[2 * i] += tr;
                data[2 * i + 1] += ti;
            }
            // Both updates need the old real part, so it is saved before being overwritten.
            double previous = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + previous * wpi + wi;
        }
    }
    // Only this direction is scaled, so a transform with sign 1 followed by one with -1 restores
    // the data: points 1, 3 become 4, -2 and then 1, 3 again.
    if (sign == -1)
        for (int i = 0; i < 2 * n; ++i) data[i] /= n;
}

// Evaluates the sum directly for any positive n, at a cost growing with n squared. Sign, scaling
// and the alternating layout of the result agree with fft_in_place, but the input is left
// unchanged.
Matrix direct_dft(int n, const double* data, int sign) {
    Matrix out = new_matrix(n, 2);
    for (int k = 0; k < n; ++k) {
        double a = (sign * TWO_PI / n) * k;
        double re = 0, im = 0;
        for (int j = 0; j < n; ++j) {
            double c = std::cos(a * j), s = std::sin(a * j);
            double xr = data[2 * j], xi = data[2 * j + 1];
            re += xr * c - xi * s;
            im += xr * s + xi * c;
        }
        if (sign == -1) {
            re /= n;
            im /= n;
        }
        at(out, k, 0) = re;
        at(out, k, 1) = im;
    }
    return out;
}

// Returns the eigenvalues as a column in no guaranteed order. Only the diagonal and lower triangle
// are read, so symmetry is assumed and not checked, and that part of the argument is destroyed.
Matrix symmetric_eigenvalues(Matrix* matrix) {
    const Matrix& a = *matrix;
    const int n = a.rows;
    Matrix values = new_matrix(n, 1);
    Matrix off = work_vector(n);
    double* d = values.data;
    double* e = off.data;

    // Householder reduction to tridiagonal form, transformations not kept.
    for (int i = n - 1; i >= 1; --i) {
        int l = i - 1;
        if (l > 0) {
            double scale = 0;
            for (int k = 0; k <= l; ++k) scale += std::fabs(at(a, i, k));
            // The row is already zero left of the diagonal, so no reflection is needed; this also
            // avoids dividing by 0.
            if (scale == 0) {
                e[i] = at(a, i, l);
            } else {
                double h = 0;
                for (int k = 0; k <= l; ++k) {
                    at(a, i, k) /= scale;
                    h += at(a, i, k) * at(a, i, k);
                }
                double f = at(a, i, l);
                // g takes the sign opposite to f so that f - g adds magnitudes and does not
                // cancel. For a row part (3, 4), scale is 7 and g is -5/7, giving an off-diagonal
                // element of -5.
                double g = f > 0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                at(a, i, l) = f - g;
                f = 0;
                for (int j = 0; j <= l; ++j) {
                    g = 0;
                    for (int k = 0; k <= j; ++k) g += at(a, j, k) * at(a, i, k);
                    // Elements right of the diagonal are fetched from their mirror positions,
                    // since only the lower triangle is kept current.
                    for (int k = j + 1; k <= l; ++k) g += at(a, k, j) * at(a, i, k);
                    // Entries 0 to l of e are free as scratch here; the finished off-diagonal
                    // elements lie at i and above.
                    e[j] = g / h;
                    f += e[j] * at(a, i, j);
                }
                double hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    f = at(a, i, j);
                    e[j] = g = e[j] - hh * f;
                    for (int k = 0; k <= j; ++k) at(a, j, k) -= f * e[k] + g * at(a, i, k);
                }
            }
        } else {
            e[i] = at(a, i, l);
        }
    }
    if (n > 0) e[0] = 0;
    for (int i = 0; i < n; ++i) d[i] = at(a, i, i);

    // QL iteration with implicit shifts.
    for (int i = 1; i < n; ++i) e[i - 1] = e[i];
    if (n > 0) e[n - 1] = 0;
    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        for (;;) {
            int m = l;
            for (; m < n - 1; ++m) {
                double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                // An off-diagonal element too small to change the sum of its neighbours counts as
                // 0 and splits the matrix there. When that happens at l itself, d[l] is final.
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (iterations++ == QL_ITERATION_LIMIT) builtin_error(TOO_MANY_IT);
            // The shift comes from the leading 2 x 2 block, which speeds up convergence. For the
            // matrix with rows (2, 1) and (1, 2), g starts as 0 and becomes 1, and a single sweep
            // yields d = 1, 3.
            double g = (d[l + 1] - d[l]) / (2 * e[l]);
            double r = std::sqrt(g * g + 1);
            g = d[m] - d[l] + e[l] / (g >= 0 ? g + r : g - r);
            double s = 1, c = 1, p = 0;
            for (int i = m - 1; i >= l; --i) {
                double f = s * e[i], b = c * e[i];
                if (std::fabs(f) >= std::fabs(g)) {
                    c = g / f;
                    r = std::sqrt(c * c + 1);
                    e[i + 1] = f * r;
                    s = 1 / r;
                    c *= s;
                } else {
                    s = f / g;
                    r = std::sqrt(s * s + 1);
                    e[i + 1] = g * r;
                    c = 1 / r;
                    s *= c;
                }
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
            }
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        }
    }
    free_temp_matrix(&off);
    return values;
}
