// The financial built-ins: annuities (FV, PV, PMT, TERM, CTERM, RATE),
// depreciation (SLN, SYD, DDB) and cash flows (NPV, IRR).
#include <cerrno>
#include <cmath>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/fn_support.h"
#include "formula/functions.h"
#include "model/qlg_error.h"

namespace {

// Checks the count and makes every argument a number (59 otherwise); the
// numbers land in n[0 .. count - 1].
void scalar_arguments(Value* arguments, int count, double* n) {
    if (argument_count(arguments) != count) builtin_error(FN_ERR_ARG_CNT_WRONG);
    for (int i = 1; i <= count; ++i) {
        dereference_argument(&arguments[i]);
        if (arguments[i].tag != VAL_NUMBER) builtin_error(FN_ERR_ARG_NUMERIC);
        n[i - 1] = arguments[i].number;
    }
}

// A whole-number argument: 108 beyond 32 bits, else whether it is whole.
bool is_whole(double value) { return integer_operand(value) == value; }

// pow, failing with 89 when the library reports an overflow; a result
// that underflows (0 or subnormal) is that number.
double checked_power(double base, double exponent) {
    errno = 0;
    double p = std::pow(base, exponent);
    if (errno == ERANGE && !is_underflow_result(p)) builtin_error(FN_ERR_FLOAT);
    return p;
}

// (1 + r)^n - 1 for r of -1 and above, without the cancellation of the
// subtraction: for a small rate the power lies so close to 1 that it keeps
// few digits of the growth. Fails with 89 when the power overflows.
double growth_less_one(double r, double n) {
    // 1 + r is 0: log1p has no value there, the power has.
    if (r == -1) return checked_power(0, n) - 1;
    errno = 0;
    double growth = std::expm1(n * std::log1p(r));
    if (std::isinf(growth) || (errno == ERANGE && !is_underflow_result(growth))) builtin_error(FN_ERR_FLOAT);
    return growth;
}

// A rate of -1 leaves nothing to grow: the periods CTERM and TERM count
// would divide by ln 0, so they refuse it as they refuse lower rates.
void fn_cterm(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double r = a[0], fv = a[1], pv = a[2];
    if (r <= -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    if (r == 0) builtin_error(FN_ERR_R_NE_0);
    if (pv == 0 || fv == 0) builtin_error(FN_ERR_PV_FV_NE_0);
    if (fv / pv < 0) builtin_error(FN_ERR_PV_FV_SIGN);
    set_number_value(*result, std::log(fv / pv) / std::log1p(r));
}

// The book value after k periods of double-declining depreciation while
// the salvage has not stopped it: cost * (1 - 2 / life)^k, kept wider than
// a double. Lives of 1 and 2 take the power itself (the factor is -1 or 0);
// longer ones the logarithm, which keeps the factor's digits when the life
// is long.
long double declining_book_value(double cost, double life, double k) {
    if (life <= 2) return cost * std::pow(1 - 2 / static_cast<long double>(life), static_cast<long double>(k));
    return cost * std::exp(k * std::log1p(-2 / static_cast<long double>(life)));
}

// Each period takes 2 / life of the book value, until the value would fall
// below the salvage: that period takes what is left above the salvage, and
// the later ones nothing. The value before the period and the value it
// would reach unchecked tell which of the three the period is, so the
// result needs no walk through the periods before it. The values are
// compared as doubles, so that a book value that lands on the salvage
// (1000 over a life of 4 with salvage 250) stops there as it does period by
// period.
double declining_balance_depreciation(double cost, double salvage, double life, double period) {
    long double before = declining_book_value(cost, life, period - 1);
    if (static_cast<double>(before) <= salvage) return 0;
    if (static_cast<double>(declining_book_value(cost, life, period)) < salvage)
        return static_cast<double>(before - salvage);
    return static_cast<double>(2 * before / life);
}

void fn_ddb(Value* result, Value* arguments) {
    double a[4];
    scalar_arguments(arguments, 4, a);
    double cost = a[0], salvage = a[1], life = a[2], period = a[3];
    if (!is_whole(life) || !is_whole(period)) builtin_error(FN_ERR_L_P_INT);
    if (life < period || period < 1) builtin_error(FN_ERR_L_GE_P_GE_1);
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    set_number_value(*result, declining_balance_depreciation(cost, salvage, life, period));
}

// FV and PV (payment, r, n): n payments grown to the end or discounted to
// the start; n * payment without interest.
void annuity_value(Value* result, Value* arguments, bool future) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double payment = a[0], r = a[1], n = a[2];
    if (r < -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    if (!(n > 0)) builtin_error(FN_ERR_P_INT_GT_0);
    if (r == 0) {
        set_number_value(*result, n * payment);
        return;
    }
    double factor = future ? growth_less_one(r, n) : -growth_less_one(r, -n);
    set_number_value(*result, payment * factor / r);
}

void fn_fv(Value* result, Value* arguments) { annuity_value(result, arguments, true); }
void fn_pv(Value* result, Value* arguments) { annuity_value(result, arguments, false); }

void fn_pmt(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double principal = a[0], r = a[1], n = a[2];
    if (r < -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    if (!is_whole(n) || n < 1) builtin_error(FN_ERR_P_INT_GT_0);
    if (r == 0) {
        set_number_value(*result, principal / n);
        return;
    }
    set_number_value(*result, r * principal / -growth_less_one(r, -n));
}

void fn_rate(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double fv = a[0], pv = a[1], n = a[2];
    if (!is_whole(n) || !(n > 0)) builtin_error(FN_ERR_P_INT_GT_0);
    if (fv == 0 || pv == 0) builtin_error(FN_ERR_PV_FV_NE_0);
    if (fv / pv < 0) builtin_error(FN_ERR_PV_FV_SIGN);
    set_number_value(*result, checked_power(fv / pv, 1 / n) - 1);
}

void fn_sln(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double cost = a[0], salvage = a[1], life = a[2];
    if (!(life > 0)) builtin_error(FN_ERR_L_GT_0);
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    set_number_value(*result, (cost - salvage) / life);
}

void fn_syd(Value* result, Value* arguments) {
    double a[4];
    scalar_arguments(arguments, 4, a);
    double cost = a[0], salvage = a[1], life = a[2], period = a[3];
    if (!(life > 0)) builtin_error(FN_ERR_L_GT_0);
    if (period < 0) builtin_error(FN_ERR_P_GE_0);
    // Past the life nothing is left to depreciate (the formula would give
    // negative amounts).
    if (period > life) builtin_error(FN_ERR_L_GE_P_GE_1);
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    set_number_value(*result, (cost - salvage) * (life - period + 1) / (life * (life + 1) / 2));
}

void fn_term(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double payment = a[0], r = a[1], fv = a[2];
    if (r <= -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    if (payment == 0) builtin_error(FN_ERR_PMT_NE_0);
    if (fv / payment < 0) builtin_error(FN_ERR_PMT_FV_SIGN);
    // Without interest the payments simply add up, the limit of the
    // logarithms as the rate goes to 0.
    if (r == 0) {
        set_number_value(*result, fv / payment);
        return;
    }
    set_number_value(*result, std::log1p(r * fv / payment) / std::log1p(r));
}

// The cash flows of a range, row by row and left to right within a row;
// a cell without a number counts as 0.
template <typename Visit>
void for_each_cash_flow(const RangeRef& range, Visit visit) {
    RangeRef r = ordered_range(range);
    for (int row = r.row1; row <= r.row2; ++row)
        for (int column = r.col1; column <= r.col2; ++column) {
            double value = 0;
            if (!numeric_cell_value(range_sheet1(r), row, column, &value)) value = 0;
            visit(value);
        }
}

void fn_npv(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_NUMBER) builtin_error(FN_ERR_R_NUMERIC);
    double r = arguments[1].number;
    if (r < -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    const Value& flows = arguments[2];
    if (flows.tag == VAL_ERROR) rethrow_error_value(flows);
    if (flows.tag != VAL_RANGE) builtin_error(FN_ERR_CF_RANGE);
    const RangeRef& range = flows.range;
    if (range_sheet1(range) != range_sheet2(range) || (range.row1 != range.row2 && range.col1 != range.col2))
        builtin_error(FN_ERR_CF_COL_OR_ROW);
    double f = 1 / (1 + r);
    double factor = 1, sum = 0;
    for_each_cash_flow(range, [&](double value) {
        factor *= f;
        sum += value * factor;
    });
    set_number_value(*result, sum);
}

// Horner's rule over the first count coefficients.
double horner(const double* c, int count, double x) {
    double value = 0;
    for (int i = 0; i < count; ++i) value = value * x + c[i];
    return value;
}

void fn_irr(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    const Value& flows = arguments[2];
    if (flows.tag == VAL_ERROR) rethrow_error_value(flows);
    if (arguments[1].tag != VAL_NUMBER || flows.tag != VAL_RANGE ||
        range_sheet1(flows.range) != range_sheet2(flows.range))
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    RangeRef range = ordered_range(flows.range);
    double cells = (static_cast<double>(range.row2) - range.row1 + 1) * (range.col2 - range.col1 + 1);
    if (cells <= 1) builtin_error(FN_ERR_2_CASH_FLOWS);
    int n = static_cast<int>(cells);
    Matrix flow{n, 1, nullptr}, first{n, 1, nullptr}, second{n, 1, nullptr};
    double* c = alloc_temp_matrix(&flow);
    double* c1 = alloc_temp_matrix(&first);
    double* c2 = alloc_temp_matrix(&second);
    int i = 0;
    for_each_cash_flow(range, [&](double value) { c[i++] = value; });
    for (i = 0; i < n; ++i) {
        c1[i] = c[i] * (n - 1 - i);
        c2[i] = c1[i] * (n - 2 - i);
    }
    double x = arguments[1].number + 1;
    bool converged = false;
    for (int step_count = 0; step_count < 50 && !converged; ++step_count) {
        double f = horner(c, n, x);
        double d1 = horner(c1, n - 1, x);
        double d2 = horner(c2, n - 2, x);
        double q = f / d1;
        double step = -q / (1 - q * d2 / d1);
        x += step;
        converged = std::fabs(step) < 1e-8;
    }
    if (!converged) builtin_error(FN_ERR_NO_REAL_ROOT);
    if (x < 0) builtin_error(FN_ERR_R_LT_M1);
    free_temp_matrix(&second);
    free_temp_matrix(&first);
    free_temp_matrix(&flow);
    set_number_value(*result, x - 1);
}

}  // namespace

void register_finance_builtins() {
    set_builtin_entry("CTERM", fn_cterm);
    set_builtin_entry("DDB", fn_ddb);
    set_builtin_entry("FV", fn_fv);
    set_builtin_entry("IRR", fn_irr);
    set_builtin_entry("NPV", fn_npv);
    set_builtin_entry("PMT", fn_pmt);
    set_builtin_entry("PV", fn_pv);
    set_builtin_entry("RATE", fn_rate);
    set_builtin_entry("SLN", fn_sln);
    set_builtin_entry("SYD", fn_syd);
    set_builtin_entry("TERM", fn_term);
}
