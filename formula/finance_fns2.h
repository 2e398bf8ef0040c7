// Bond, coupon, bill, loan-schedule, depreciation, rate-conversion and
// dated cash-flow calculations in the built-in entry form (result Value,
// argument vector). No row of the function table names them yet: they are
// ready to be given rows. Errors end the evaluation through builtin_error.
#pragma once

#include "formula/expr_eval.h"

using FinanceEntry = void (*)(Value* result, Value* arguments);

// ---- coupon schedules ----
void coupon_days_before_settlement(Value* result, Value* arguments);
void coupon_period_days(Value* result, Value* arguments);
void coupon_days_to_next(Value* result, Value* arguments);
void next_coupon_date(Value* result, Value* arguments);
void previous_coupon_date(Value* result, Value* arguments);
void coupon_count(Value* result, Value* arguments);
// ---- accrued interest ----
void accrued_periodic_interest(Value* result, Value* arguments);
void accrued_interest_at_maturity(Value* result, Value* arguments);
// ---- loan schedules ----
void cumulative_interest_paid(Value* result, Value* arguments);
void cumulative_principal_paid(Value* result, Value* arguments);
void period_principal_payment(Value* result, Value* arguments);
void period_interest_payment(Value* result, Value* arguments);
// ---- depreciation ----
void fixed_declining_depreciation(Value* result, Value* arguments);
void declining_depreciation_between(Value* result, Value* arguments);
// ---- prices, yields and rates ----
void discount_rate(Value* result, Value* arguments);
void fraction_to_decimal_price(Value* result, Value* arguments);
void decimal_to_fraction_price(Value* result, Value* arguments);
void bond_duration(Value* result, Value* arguments);
void modified_bond_duration(Value* result, Value* arguments);
void modified_internal_rate(Value* result, Value* arguments);
void future_value_by_schedule(Value* result, Value* arguments);
void effective_rate(Value* result, Value* arguments);
void nominal_rate(Value* result, Value* arguments);
void interest_rate_of_investment(Value* result, Value* arguments);
void bond_price_per_100(Value* result, Value* arguments);
void discounted_price(Value* result, Value* arguments);
void price_at_maturity_interest(Value* result, Value* arguments);
void odd_first_period_price(Value* result, Value* arguments);
void odd_first_period_yield(Value* result, Value* arguments);
void odd_last_period_price(Value* result, Value* arguments);
void odd_last_period_yield(Value* result, Value* arguments);
void amount_received_at_maturity(Value* result, Value* arguments);
void bill_equivalent_yield(Value* result, Value* arguments);
void bill_price(Value* result, Value* arguments);
void bill_yield(Value* result, Value* arguments);
void discount_yield(Value* result, Value* arguments);
void yield_at_maturity_interest(Value* result, Value* arguments);
void dated_net_present_value(Value* result, Value* arguments);
void dated_internal_rate(Value* result, Value* arguments);
void bond_yield(Value* result, Value* arguments);

// ---- supporting calculations ----
// 1 for a frequency whose integer part is 1, 2 or 4.
int valid_coupon_frequency(double frequency);
// 1 for a basis in 0..3 (tested before truncation).
int valid_day_count_basis(double basis);
// Days from a to b: 30/360 for basis 0, actual days otherwise.
int coupon_day_count(int a, int b, int basis);
// The coupon dates around the settlement, stepping back from the maturity
// by 12 / frequency months: the previous one (the maturity when the
// settlement is not before it) and the count of steps taken.
int previous_coupon(int settlement, int maturity, int frequency, int* steps);
int days_since_coupon(int settlement, int maturity, int frequency, int basis);
double days_in_coupon_period(int settlement, int maturity, int frequency, int basis);
int days_to_next_coupon(int settlement, int maturity, int frequency, int basis);
int coupons_remaining(int settlement, int maturity, int frequency);
// The price per 100 at the yield of a bond with regular coupons.
double regular_bond_price(int settlement, int maturity, double rate, double yield, double redemption, int frequency,
                          int basis);
double annuity_payment(double rate, double periods, double present, double future, int type);
double cumulative_interest(double rate, double periods, double present, int start, int end, double future, int type);
double cumulative_principal(double rate, double periods, double present, int start, int end, double future,
                            int type);
double macaulay_duration(int settlement, int maturity, double coupon, double yield, int frequency, int basis);
// Coupon periods accrued from a to b, for the accrued interest.
double single_period_fraction(int a, int b, int frequency, int basis);
double multi_period_fraction(int issue, int first_interest, int settlement, int frequency, int basis);
double accrued_coupon_fraction(int issue, int first_interest, int settlement, int frequency, int basis,
                               double coupon);
double odd_first_accrued(int issue, int first_coupon, int frequency, int basis);
double odd_first_bond_price(int settlement, int maturity, int issue, int first_coupon, double rate, double yield,
                            double redemption, int frequency, int basis);
double odd_last_fraction(int last_interest, int maturity, int frequency, int basis);
double odd_last_bond_price(int settlement, int maturity, int last_interest, double rate, double yield,
                           double redemption, int frequency, int basis);
// The sums of the dated cash flows: value i / (1 + rate)^f i, and, for the
// internal rate, value i * (1 + x)^g i with its derivative.
double dated_discount_sum(const double* values, const double* fractions, int count, double rate);
double dated_growth_sum(const double* values, const double* exponents, int count, double x, double* derivative);
