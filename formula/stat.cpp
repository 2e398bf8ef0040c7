#include "formula/stat.h"

#include <cerrno>
#include <cmath>

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/scan.h"

namespace {

// Coefficients of the Lanczos series of log_gamma, in order, and its scale.
constexpr double kLanczos[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003, -0.00000536382};
constexpr double kLanczosScale = 2.50662827465;

constexpr int kBetaFractionTerms = 200;
constexpr double kBetaFractionTolerance = 1e-12;
constexpr double kDegreesOfFreedomCap = 1000000.0;

void add_sample_visit(double x, void* data) { add_sample(static_cast<SampleMoments*>(data), x); }

}  // namespace

double log_gamma(double x) {
    if (x < 1) {
        double z = 1 - x;
        return std::log(M_PI * z / std::sin(M_PI * z)) - log_gamma(1 + z);
    }
    double y = x - 1;
    double tmp = y + 5.5;
    tmp -= (y + 0.5) * std::log(tmp);
    double series = 1;
    for (double c : kLanczos) {
        y += 1;
        series += c / y;
    }
    return std::log(kLanczosScale * series) - tmp;
}

double incomplete_beta_fraction(double a, double b, double x) {
    double qab = a + b;
    double qap = a + 1;
    double qam = a - 1;
    double bz = 1 - qab * x / qap;
    double am = 1, bm = 1, az = 1;
    for (int m = 1; m <= kBetaFractionTerms; ++m) {
        double tem = 2.0 * m;
        double d = m * (b - m) * x / ((qam + tem) * (a + tem));
        double ap = az + d * am;
        double bp = bz + d * bm;
        d = -(a + m) * (qab + m) * x / ((a + tem) * (qap + tem));
        double app = ap + d * az;
        double bpp = bp + d * bz;
        double aold = az;
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1;
        if (std::fabs(az - aold) < kBetaFractionTolerance * std::fabs(az)) return az;
    }
    set_formula_failed(1);
    return 0;
}

double incomplete_beta(double a, double b, double x) {
    if (x < 0 || x > 1) {
        set_formula_failed(1);
        return 0;
    }
    double bt = 0;
    if (x != 0 && x != 1) {
        errno = 0;
        bt = std::exp(log_gamma(a + b) - log_gamma(a) - log_gamma(b) + a * std::log(x) + b * std::log(1 - x));
        // Only an overflow is an error. An underflow means the factor, and
        // with it the tail, is below what a double holds: far out in a tail
        // the probability is then 0 (or 1), not a failure.
        if (errno == ERANGE && bt > 1) builtin_error(FN_ERR_FLOAT);
    }
    if (x < (a + 1) / (a + b + 2)) return bt * incomplete_beta_fraction(a, b, x) / a;
    return 1 - bt * incomplete_beta_fraction(b, a, 1 - x) / b;
}

double student_t_two_tail(double df, double t) {
    if (df > kDegreesOfFreedomCap) df = kDegreesOfFreedomCap;
    return incomplete_beta(df / 2, 0.5, df / (df + t * t));
}

double f_distribution_upper_tail(double df1, double df2, double x) {
    if (df1 > kDegreesOfFreedomCap) df1 = kDegreesOfFreedomCap;
    if (df2 > kDegreesOfFreedomCap) df2 = kDegreesOfFreedomCap;
    if (x == 0) return 1;
    return incomplete_beta(df2 / 2, df1 / 2, df2 / (df2 + df1 * x));
}

void clear_sample_moments(SampleMoments* moments) {
    moments->count = 0;
    moments->sum = 0;
    moments->sum_squares = 0;
    moments->mean = 0;
    moments->deviations = 0;
}

void add_sample(SampleMoments* moments, double x) {
    moments->count += 1;
    moments->sum += x;
    moments->sum_squares += x * x;
    // Welford: the new mean lies between the old mean and x, so the product
    // below is never negative and equal values add exactly 0.
    double delta = x - moments->mean;
    moments->mean += delta / moments->count;
    moments->deviations += delta * (x - moments->mean);
}

void for_each_range_cell(const RangeRef& range, void (*visit)(CellRecord* cell, void* data), void* data) {
    int workbook = evaluating_workbook();
    // A formula met on the way may be brought up to date and create cells:
    // the walked pools stay put until the walk ends, however it ends.
    int held = hold_cell_pools(workbook, POOL_CONSTANT | POOL_FORMULA);
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, make_columns_word(range.col1, range.col2),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator,
                        POOL_CONSTANT | POOL_FORMULA);
    try {
        while (CellRecord* cell = next_range_cell(&iterator)) visit(cell, data);
    } catch (...) {
        release_cell_pools(workbook, held);
        throw;
    }
    release_cell_pools(workbook, held);
}

namespace {

struct NumberVisit {
    void (*visit)(double x, void* data);
    void* data;
};

void visit_cell_number(CellRecord* cell, void* data) {
    const NumberVisit* v = static_cast<const NumberVisit*>(data);
    double x;
    if (numeric_value_of_cell(cell, &x)) v->visit(x, v->data);
}

}  // namespace

void for_each_range_number(const RangeRef& range, void (*visit)(double x, void* data), void* data) {
    NumberVisit v = {visit, data};
    for_each_range_cell(range, visit_cell_number, &v);
}

void accumulate_range_moments(const RangeRef& range, SampleMoments* moments) {
    for_each_range_number(range, add_sample_visit, moments);
}

// Every number the arguments contribute: numbers themselves, cells holding a
// number, the number cells of ranges; strings and empty or text cells add
// nothing; an error value ends the call with its own code.
void for_each_argument_number(Value* arguments, void (*visit)(double x, void* data), void* data) {
    int count = argument_count(arguments);
    for (int i = 1; i <= count; ++i) {
        const Value& a = arguments[i];
        switch (a.tag) {
        case VAL_NUMBER:
            visit(a.number, data);
            break;
        case VAL_CELL: {
            double x;
            if (numeric_cell_value(a.cell.sheet & RANGE_SHEET_MASK, a.cell.row, a.cell.column, &x)) visit(x, data);
            break;
        }
        case VAL_RANGE:
            for_each_range_number(a.range, visit, data);
            break;
        case VAL_ERROR:
            rethrow_error_value(a);
        default:
            break;
        }
    }
}
