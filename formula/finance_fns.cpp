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

void fn_cterm(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double r = a[0], fv = a[1], pv = a[2];
    if (r < -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    if (r == 0) builtin_error(FN_ERR_R_NE_0);
    if (pv == 0 || fv == 0) builtin_error(FN_ERR_PV_FV_NE_0);
    if (fv / pv < 0) builtin_error(FN_ERR_PV_FV_SIGN);
    set_number_value(*result, std::log(fv / pv) / std::log(1 + r));
}

void fn_ddb(Value* result, Value* arguments) {
    double a[4];
    scalar_arguments(arguments, 4, a);
    double cost = a[0], salvage = a[1], life = a[2], period = a[3];
    if (!is_whole(life) || !is_whole(period)) builtin_error(FN_ERR_L_P_INT);
    if (life < period || period < 1) builtin_error(FN_ERR_L_GE_P_GE_1);
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    double value = cost, d = 0;
    for (double k = 1; k <= period; k += 1) {
        if (value <= salvage) {
            d = 0;
            break;
        }
        d = 2 * value / life;
        if (d <= 0) d = 0;
        if (value - d < salvage) d = value - salvage;
        value -= d;
    }
    set_number_value(*result, d);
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
    double factor = future ? checked_power(1 + r, n) - 1 : 1 - checked_power(1 + r, -n);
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
    set_number_value(*result, r * principal / (1 - checked_power(1 + r, -n)));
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
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    set_number_value(*result, (cost - salvage) * (life - period + 1) / (life * (life + 1) / 2));
}

void fn_term(Value* result, Value* arguments) {
    double a[3];
    scalar_arguments(arguments, 3, a);
    double payment = a[0], r = a[1], fv = a[2];
    if (r < -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    if (payment == 0) builtin_error(FN_ERR_PMT_NE_0);
    if (fv / payment < 0) builtin_error(FN_ERR_PMT_FV_SIGN);
    set_number_value(*result, std::log(1 + r * fv / payment) / std::log(1 + r));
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
