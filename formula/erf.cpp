/*
 * Computes ERF and ERFC by way of the incomplete gamma function. Each built-in checks its argument
 * count and signs, then calls error_function, which goes through normal_cdf to incomplete_gamma.
 * That picks the series or the continued fraction according to the size of x.
 */
#include "formula/erf.h"

#include <cmath>

#include "formula/builtin_registry.h"
#include "formula/functions.h"
#include "formula/stat.h"
#include "model/qlg_error.h"

namespace {

constexpr int ITERATIONS = 100;
constexpr double TOLERANCE = 3e-7;
constexpr double TINY = 1e-30;

// The argument as a number after dereferencing; FN_ERR_ARG_NUMERIC otherwise.
double numeric_argument(Value* argument) {
    dereference_argument(argument);
    if (!value_is_number(*argument)) builtin_error(FN_ERR_ARG_NUMERIC);
    return argument->number;
}

void builtin_erf(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    if (count < 1 || count > 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    double lower = numeric_argument(&arguments[1]);
    if (lower < 0) builtin_error(FN_ERR_ERF_LLIMIT);
    if (count == 1) {
        set_number_value(*result, error_function(lower));
        return;
    }
    double upper = numeric_argument(&arguments[2]);
    if (upper < 0) builtin_error(FN_ERR_ERF_ULIMIT);
    // Negative when the upper limit is below the lower one.
    set_number_value(*result, error_function(upper) - error_function(lower));
}

void builtin_erfc(Value* result, Value* arguments) {
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
    double x = numeric_argument(&arguments[1]);
    if (x < 0) builtin_error(FN_ERR_ERF_LLIMIT);
    set_number_value(*result, 1 - error_function(x));
}

}  // namespace

double incomplete_gamma_series(double a, double x) {
    if (x <= 0) return 0;
    double gln = log_gamma(a);
    double ap = a, sum = 1 / a, del = sum;
    for (int n = 0; n < ITERATIONS; ++n) {
        ap += 1;
        // Term n is the previous one times x / (a + n), so no power or factorial is formed.
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * TOLERANCE) return sum * std::exp(-x + a * std::log(x) - gln);
    }
    return 0;
}

double incomplete_gamma_fraction(double a, double x) {
    double gln = log_gamma(a);
    double b = x + 1 - a;
    double c = 9.999999999999999e29;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i <= ITERATIONS; ++i) {
        double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        // Keeps the reciprocal below, and an / c in the next pass, from dividing by zero.
        if (std::fabs(d) < TINY) d = TINY;
        c = b + an / c;
        if (std::fabs(c) < TINY) c = TINY;
        d = 1 / d;
        double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < TOLERANCE) break;
    }
    return std::exp(-x + a * std::log(x) - gln) * h;
}

double incomplete_gamma(double a, double x) {
    if (x < 0 || a <= 0) return 0;
    // The fraction's factor e^-x x^a is 0 long before x is infinite; at
    // infinity it would be 0 times infinity.
    if (std::isinf(x)) return 1;
    // Here x / (a + 1) is below 1, so series terms shrink from the start; for a = 0.5 the switch
    // is at 1.5.
    if (x < a + 1) return incomplete_gamma_series(a, x);
    return 1 - incomplete_gamma_fraction(a, x);
}

double normal_cdf(double x) {
    // Squaring drops the sign, which the return restores by symmetry about 0.5.
    double b = x * x / 2;
    double p = incomplete_gamma(0.5, b) / 2;
    return x >= 0 ? 0.5 + p : 0.5 - p;
}

// For x = 1, b is 1, P(0.5, 1) about 0.8427, the distribution 0.92135 and the result 0.8427.
double error_function(double x) { return 2 * normal_cdf(std::sqrt(2.0) * x) - 1; }

void register_erf_builtins() {
    set_builtin_entry("ERF", builtin_erf);
    set_builtin_entry("ERFC", builtin_erfc);
}
