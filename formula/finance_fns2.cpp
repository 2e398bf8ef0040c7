/*
 * Computes coupon schedules, bond and bill prices and yields, loan payments, depreciation and
 * rates of return for formula calls. An entry takes a result and an argument array, has its
 * arguments checked and unpacked by a reader such as numbers_of, schedule_of or bond_of, and
 * passes plain numbers to a calculation that knows nothing of formula values. The calculations do
 * not check their input again, so the readers have to run first. Yields without a closed formula
 * come from search_yield, which calls the matching price function repeatedly. Failures go through
 * builtin_error, and the code after such a call relies on it not returning.
 */
#include "formula/finance_fns2.h"

#include <cmath>
#include <cstring>

#include "formula/fn_support.h"
#include "formula/functions.h"
#include "model/date.h"
#include "model/qlg_error.h"

namespace {

// The numbers of a call: count checked (163), every argument dereferenced
// and a number (the given message otherwise).
struct Numbers {
    // Nine is the largest argument count an entry accepts (the odd first period ones). An entry
    // with more needs a larger array, since numbers_of writes up to its own limit. Absent
    // arguments read as 0.
    double n[9] = {};
    int count = 0;
    double operator[](int i) const { return n[i]; }
    // The index counts from 0, as in n: has(4) asks for the fifth argument.
    bool has(int i) const { return i < count; }
};

// Arguments start at arguments[1] and land one lower, in n[0]. The count is checked before the
// loop, which keeps the writes inside n as long as most is 9 or less.
Numbers numbers_of(Value* arguments, int least, int most, int message = FN_ERR_ARG_NUMERIC) {
    Numbers numbers;
    numbers.count = argument_count(arguments);
    if (numbers.count < least || numbers.count > most) builtin_error(FN_ERR_ARG_CNT_WRONG);
    for (int i = 1; i <= numbers.count; ++i) {
        dereference_argument(&arguments[i]);
        if (arguments[i].tag != VAL_NUMBER) builtin_error(message);
        numbers.n[i - 1] = arguments[i].number;
    }
    return numbers;
}

void require_non_negative(const Numbers& numbers) {
    // Covers the arguments given, dates and basis included, so a negative date fails here before
    // its own check is reached.
    for (int i = 0; i < numbers.count; ++i)
        if (numbers[i] < 0) builtin_error(FN_ERR_NEG_FINA_ARG);
}

int checked_frequency(double frequency) {
    if (!valid_coupon_frequency(frequency)) builtin_error(FN_ERR_INVALID_FQ);
    return whole_part(frequency);
}

// The optional basis at index i: 0 when absent.
int checked_basis(const Numbers& numbers, int i) {
    if (!numbers.has(i)) return 0;
    // The test looks at the number before it is cut to a whole one, so 3.5 is refused and not
    // taken as 3.
    if (!valid_day_count_basis(numbers[i])) builtin_error(FN_ERR_INVALID_BASIS);
    return whole_part(numbers[i]);
}

void require_before(int settlement, int maturity) {
    // Equal dates are refused too: what follows works on a settlement strictly before the
    // maturity.
    if (settlement >= maturity) builtin_error(FN_ERR_SDT_GE_MDT);
}

double fraction_of_year(int start, int end, int basis) {
    double f = 0;
    year_fraction(start, end, basis, &f);
    return f;
}

// The length of a coupon period in days for the odd-period prices: 360 /
// frequency for basis 0, 365 / frequency otherwise.
double nominal_period_days(int frequency, int basis) { return (basis == BASIS_30_360 ? 360.0 : 365.0) / frequency; }

// ---- coupon schedule entries: settlement, maturity, frequency [, basis] ----

struct Schedule {
    int settlement, maturity, frequency, basis;
};

// The order of the checks decides which message a call with several mistakes gets: number type,
// dates, frequency, basis, and the order of the dates last.
Schedule schedule_of(Value* arguments, int first_date = FIRST_DATE_SERIAL) {
    Numbers a = numbers_of(arguments, 3, 4);
    Schedule s{};
    for (int i = 0; i < 2; ++i) {
        int d = whole_part(a[i]);
        if (d < first_date || d > LAST_DATE_SERIAL) builtin_error(FN_ERR_INVALID_DATE);
        (i == 0 ? s.settlement : s.maturity) = d;
    }
    s.frequency = checked_frequency(a[2]);
    s.basis = checked_basis(a, 3);
    require_before(s.settlement, s.maturity);
    return s;
}

// A day 31 shown as day 30.
int without_day_31(int serial) {
    // The 31st of August becomes the 30th. A serial that cannot be turned into a date comes back
    // unchanged.
    int y = 0, m = 0, d = 0;
    if (serial_to_date(serial, &y, &m, &d) && d == 31) return date_serial(y, m, 30);
    return serial;
}

// ---- searching a yield ----

// The yield at which price_at(yield) equals the price: the yield grows by
// 0.05 from the first value until the price there is not above the given
// one, then the bracket [0, yield] is halved at most 50 times. A price of 0
// or less is never reached (299); a price not reached below a yield of 100
// (10000%) fails with 66.
template <typename PriceAt>
double search_yield(double price, double first, PriceAt price_at) {
    if (!(price > 0)) builtin_error(FN_ERR_NEG_FINA_ARG);
    constexpr int MAX_BRACKET_STEPS = 2000;
    double y = first;
    double p = price_at(y);
    // Relies on the price falling as the yield grows. Each turn raises the upper end of the
    // bracket until the wanted price lies at or above the price there.
    for (int k = 0; p > price; ++k) {
        if (k >= MAX_BRACKET_STEPS || !std::isfinite(p)) builtin_error(FN_ERR_NO_REAL_ROOT);
        y += 0.05;
        p = price_at(y);
    }
    // The upper end may already be the answer, for instance when the first guess is exact; no
    // halving is needed then.
    if (std::fabs(p - price) < 1e-8) return y;
    // The lower end is 0, so negative yields are not searched.
    double low = 0, high = y, middle = y;
    // Fifty halvings shrink a bracket of 0.10 to about 9e-17, near the limit of a double at that
    // size, so more turns would gain nothing.
    for (int i = 0; i < 50; ++i) {
        middle = (low + high) / 2;
        double at = price_at(middle);
        if (std::fabs(at - price) < 1e-8) break;
        // A wanted price above the one at the middle means the middle yield is too high. If 0.05
        // gives 95 and 97 is wanted, the upper end moves down to 0.05.
        if (price > at)
            high = middle;
        else
            low = middle;
    }
    return middle;
}

// Dereferences an argument that must be a range of one row or column.
const RangeRef& line_argument(Value* argument, int not_range, int not_line) {
    // An error value is passed on before the tag is tested, so the user sees the original error
    // and not the message about a missing range.
    if (argument->tag == VAL_ERROR) rethrow_error_value(*argument);
    if (argument->tag != VAL_RANGE) builtin_error(not_range);
    const RangeRef& r = argument->range;
    if (range_sheet1(r) != range_sheet2(r) || (r.row1 != r.row2 && r.col1 != r.col2)) builtin_error(not_line);
    // The reference points into the argument itself and is good only as long as the argument is
    // left alone.
    return r;
}

int range_cells(const RangeRef& range) {
    // The corners may come in either order: rows 5 to 1 of one column count as 5 cells, where the
    // raw difference would give -3.
    RangeRef r = ordered_range(range);
    return (r.row2 - r.row1 + 1) * (r.col2 - r.col1 + 1);
}

// Every cell of a line as a number (128 for one without).
double* line_numbers(const RangeRef& range) {
    RangeRef r = ordered_range(range);
    double* values = alloc_temp_doubles(range_cells(r));
    int i = 0;
    // Reads from the lowest row and column upwards whatever way the range was written, so values
    // and dates pair up by position.
    for (int row = r.row1; row <= r.row2; ++row)
        for (int column = r.col1; column <= r.col2; ++column)
            if (!numeric_cell_value(range_sheet1(r), row, column, &values[i++])) builtin_error(FN_ERR_NON_NUM_CASH_FL);
    return values;
}

// Two parallel arrays: the value at index i belongs to the date at index i. The second array is
// loaded with date serials and converted in place.
struct DatedFlows {
    double* values;
    double* fractions;  // year fractions from the first date
    int count;
};

void check_rate_argument(Value* arguments) {
    // The count is settled first because the callers go on to read arguments 2 and 3.
    if (argument_count(arguments) != 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_NUMBER) builtin_error(FN_ERR_R_NUMERIC);
}

DatedFlows read_dated_flows(Value* arguments) {
    // Both arguments are searched for errors before either is tested for being a range, so an
    // error in the dates wins over a wrong type in the values.
    for (int i = 2; i <= 3; ++i)
        if (arguments[i].tag == VAL_ERROR) rethrow_error_value(arguments[i]);
    for (int i = 2; i <= 3; ++i)
        if (arguments[i].tag != VAL_RANGE) builtin_error(FN_ERR_CF_RANGE);
    const RangeRef& values = line_argument(&arguments[2], FN_ERR_CF_RANGE, FN_ERR_CF_COL_OR_ROW);
    const RangeRef& dates = line_argument(&arguments[3], FN_ERR_CF_RANGE, FN_ERR_DT_COL_OR_ROW);
    // Only the number of cells has to agree: a column of values may go with a row of dates.
    if (range_cells(values) != range_cells(dates)) builtin_error(FN_ERR_VA_DT_DIMS);
    DatedFlows flows{line_numbers(values), line_numbers(dates), range_cells(values)};
    // Kept in a variable because the first turn of the loop overwrites the serial at index 0 with
    // its fraction.
    double first = flows.fractions[0];
    for (int i = 0; i < flows.count; ++i) {
        // The later dates may come in any order, but none may lie before the first one, from which
        // the fractions are measured.
        if (flows.fractions[i] < first) builtin_error(FN_ERR_CF_DTS);
        double f = 0;
        year_fraction_inclusive(whole_part(first), whole_part(flows.fractions[i]), BASIS_ACTUAL_ACTUAL, &f);
        flows.fractions[i] = f;
    }
    return flows;
}

}  // namespace

// ---- supporting calculations ----

int valid_coupon_frequency(double frequency) {
    int f = whole_part(frequency);
    // These divide 12 evenly, giving periods of 12, 6 and 3 months; previous_coupon and
    // next_coupon depend on that in their whole-number division.
    return f == 1 || f == 2 || f == 4;
}

int valid_day_count_basis(double basis) { return basis >= 0 && basis <= 3; }

// Basis 0 counts in months of 30 days; the other three take the plain difference of the serials.
int coupon_day_count(int a, int b, int basis) { return basis == BASIS_30_360 ? days_30_360(a, b) : b - a; }

// Walks back from the maturity to the last coupon date on or before the settlement and counts the
// steps. With settlement 15 January 2020, maturity 15 November 2021 and two coupons a year it
// passes May 2021, November 2020 and May 2020 and stops at 15 November 2019 after 4 steps.
int previous_coupon(int settlement, int maturity, int frequency, int* steps) {
    *steps = 0;
    if (settlement >= maturity) return maturity;
    int months = 12 / frequency;
    int date = maturity;
    for (int k = 1; date > settlement; ++k) {
        // Counted from the maturity each time and not from the date before, so a day changed to
        // fit a short month does not carry over to earlier dates.
        date = add_months(maturity, -k * months);
        *steps = k;
        if (date == 0) break;  // before the calendar: the settlement is past all steps
    }
    return date;
}

int coupons_remaining(int settlement, int maturity, int frequency) {
    int steps = 0;
    previous_coupon(settlement, maturity, frequency, &steps);
    // The steps back equal the coupons still to be paid, the one at maturity included: 4 in the
    // example at previous_coupon. A settlement on a coupon date does not count that day's coupon.
    return steps;
}

namespace {
int next_coupon(int previous, int frequency) { return add_months(previous, 12 / frequency); }
}  // namespace

int days_since_coupon(int settlement, int maturity, int frequency, int basis) {
    int steps = 0;
    return coupon_day_count(previous_coupon(settlement, maturity, frequency, &steps), settlement, basis);
}

double days_in_coupon_period(int settlement, int maturity, int frequency, int basis) {
    // Fixed at 360, 180 or 90 days for basis 0. The other bases use the real length of the period
    // around the settlement, which varies from period to period.
    if (basis == BASIS_30_360) return 360.0 / frequency;
    int steps = 0;
    int previous = previous_coupon(settlement, maturity, frequency, &steps);
    return next_coupon(previous, frequency) - previous;
}

int days_to_next_coupon(int settlement, int maturity, int frequency, int basis) {
    int steps = 0;
    int previous = previous_coupon(settlement, maturity, frequency, &steps);
    return coupon_day_count(settlement, next_coupon(previous, frequency), basis);
}

// Discounts the remaining coupons and the redemption to the settlement. For the dates at
// previous_coupon with rate 0.06 and basis 0, q is 3, e 180, a 60 and dsc 120, so the four coupons
// are discounted over 0.667, 1.667, 2.667 and 3.667 periods.
double regular_bond_price(int settlement, int maturity, double rate, double yield, double redemption, int frequency,
                          int basis) {
    int n = coupons_remaining(settlement, maturity, frequency);
    double a = days_since_coupon(settlement, maturity, frequency, basis);
    double e = days_in_coupon_period(settlement, maturity, frequency, basis);
    double dsc = days_to_next_coupon(settlement, maturity, frequency, basis);
    double q = rate * 100 / frequency;
    double b = 1 + yield / frequency;
    double price = 0;
    for (int i = 0; i < n; ++i) price += q / std::pow(b, dsc / e + i);
    // The redemption falls due with the last coupon, so it shares that coupon's exponent.
    price += redemption / std::pow(b, dsc / e + n - 1);
    // Takes off the part of the running coupon that belongs to the time before the settlement: 3 *
    // 60 / 180 = 1 in the example.
    return price - q * a / e;
}

// The level payment that brings present to zero, or to the amount future sets. A rate of 0.1 over
// 2 periods for 100 gives 0.1 / 0.21 * 121 = 57.62.
double annuity_payment(double rate, double periods, double present, double future, int type) {
    double grown = std::pow(1 + rate, periods);
    double payment = rate / (grown - 1) * (present * grown + future);
    // Type 1 pays at the start of a period, one period sooner, so the payment is smaller by one
    // period's interest: 57.62 / 1.1 = 52.38.
    return type == 1 ? payment / (1 + rate) : payment;
}

double cumulative_interest(double rate, double periods, double present, int start, int end, double future, int type) {
    double payment = annuity_payment(rate, periods, present, future, type);
    double balance = present, sum = 0;
    if (type == 1) {
        // A payment made at the outset holds no interest. It is taken off the balance right away
        // and the period numbers move down by one, so period 1 alone adds nothing and period 2 is
        // the first turn of the loop.
        --start;
        --end;
        balance = present - payment;
    }
    // Starts at 1 even when start is later, because a period's interest depends on the balance
    // left by the periods before it. For 100 at 0.1 over 2 periods the interest is 10, then 0.1 *
    // 52.38 = 5.24.
    for (int i = 1; i <= end; ++i) {
        double interest = rate * balance;
        if (i >= start) sum += interest;
        balance -= payment - interest;
    }
    return sum;
}

double cumulative_principal(double rate, double periods, double present, int start, int end, double future,
                            int type) {
    double payment = annuity_payment(rate, periods, present, future, type);
    double balance = present, sum = 0;
    for (int i = 1; i <= end; ++i) {
        // Here the period numbers are not shifted. With type 1 the whole first payment goes to the
        // principal: 52.38, then 52.38 - 4.76 = 47.62, together the 100 borrowed.
        double interest = i == 1 && type == 1 ? 0 : rate * balance;
        double principal = payment - interest;
        if (i >= start) sum += principal;
        balance -= principal;
    }
    return sum;
}

// Averages the payment times, weighted by present value, on a bond of face value 100. Two full
// yearly periods with coupon and yield 0.08 give present values 7.41 and 92.59, so the result is
// (7.41 + 2 * 92.59) / 100 = 1.926 years.
double macaulay_duration(int settlement, int maturity, double coupon, double yield, int frequency, int basis) {
    int n = coupons_remaining(settlement, maturity, frequency);
    double e = days_in_coupon_period(settlement, maturity, frequency, basis);
    double dsc = days_to_next_coupon(settlement, maturity, frequency, basis);
    double b = 1 + yield / frequency;
    double weighted = 0, total = 0;
    for (int k = 0; k < n; ++k) {
        double t = dsc / e + k;
        double c = coupon * 100 / frequency / std::pow(b, t);
        if (k == n - 1) c += 100 / std::pow(b, t);
        weighted += t * c;
        total += c;
    }
    // The times were counted in coupon periods; the last division turns them into years.
    return weighted / total / frequency;
}

double single_period_fraction(int a, int b, int frequency, int basis) {
    return coupon_day_count(a, b, basis) / nominal_period_days(frequency, basis);
}

double multi_period_fraction(int issue, int first_interest, int settlement, int frequency, int basis) {
    (void)first_interest;
    // Counts from the issue and may exceed 1: 270 days with two coupons a year on basis 0 are 270
    // / 180 = 1.5 periods.
    return coupon_day_count(issue, settlement, basis) / nominal_period_days(frequency, basis);
}

double accrued_coupon_fraction(int issue, int first_interest, int settlement, int frequency, int basis,
                               double coupon) {
    // Once the first interest date has passed, the count starts there. A settlement on that date
    // itself still counts from the issue.
    if (first_interest < settlement) return coupon * single_period_fraction(first_interest, settlement, frequency, basis);
    return coupon * multi_period_fraction(issue, first_interest, settlement, frequency, basis);
}

double odd_first_accrued(int issue, int first_coupon, int frequency, int basis) {
    // The length of the odd first period measured in regular ones, below 1 for a short period and
    // above 1 for a long one; it scales the first coupon.
    return coupon_day_count(issue, first_coupon, basis) / nominal_period_days(frequency, basis);
}

double odd_first_bond_price(int settlement, int maturity, int issue, int first_coupon, double rate, double yield,
                            double redemption, int frequency, int basis) {
    double e = nominal_period_days(frequency, basis);
    double q = rate * 100 / frequency;
    double b = 1 + yield / frequency;
    double dsc = coupon_day_count(settlement, first_coupon, basis);
    // The count from the first coupon date leaves out the coupon paid on that very date, hence the
    // 1. From 15 May 2020 to 15 November 2021 with two a year there are 3 later coupons, so n is
    // 4.
    int n = coupons_remaining(first_coupon, maturity, frequency) + 1;
    // The first coupon pays for the odd period, the others for whole ones.
    double price = q * odd_first_accrued(issue, first_coupon, frequency, basis) / std::pow(b, dsc / e);
    for (int k = 1; k < n; ++k) price += q / std::pow(b, dsc / e + k);
    price += redemption / std::pow(b, dsc / e + n - 1);
    // odd_first_of has made sure that the settlement lies before the first coupon, so the interest
    // taken off runs from the issue.
    return price - accrued_coupon_fraction(issue, first_coupon, settlement, frequency, basis, q);
}

double odd_last_fraction(int last_interest, int maturity, int frequency, int basis) {
    return coupon_day_count(last_interest, maturity, basis) / nominal_period_days(frequency, basis);
}

double odd_last_bond_price(int settlement, int maturity, int last_interest, double rate, double yield,
                           double redemption, int frequency, int basis) {
    double e = nominal_period_days(frequency, basis);
    double q = rate * 100 / frequency;
    double dc = odd_last_fraction(last_interest, maturity, frequency, basis);
    double dsc = coupon_day_count(settlement, maturity, basis) / e;
    double accrued = coupon_day_count(last_interest, settlement, basis) / e;
    // One payment is left, so it is discounted with simple interest and no power. With redemption
    // 100, q 3, dc 0.5, dsc and accrued 0.25, yield 0.04 and two coupons a year: 101.5 / 1.005 -
    // 0.75 = 100.245.
    return (redemption + dc * q) / (1 + dsc * yield / frequency) - accrued * q;
}

double dated_discount_sum(const double* values, const double* fractions, int count, double rate) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += values[i] / std::pow(1 + rate, fractions[i]);
    return sum;
}

double dated_growth_sum(const double* values, const double* exponents, int count, double x, double* derivative) {
    double sum = 0;
    *derivative = 0;
    // The sum and its derivative with respect to x are built in one pass at the same x, as the
    // Newton step in dated_internal_rate needs them.
    for (int i = 0; i < count; ++i) {
        sum += values[i] * std::pow(1 + x, exponents[i]);
        *derivative += values[i] * exponents[i] * std::pow(1 + x, exponents[i] - 1);
    }
    return sum;
}

// ---- the entries ----

void coupon_days_before_settlement(Value* result, Value* arguments) {
    Schedule s = schedule_of(arguments);
    set_number_value(*result, days_since_coupon(s.settlement, s.maturity, s.frequency, s.basis));
}

void coupon_period_days(Value* result, Value* arguments) {
    Schedule s = schedule_of(arguments);
    set_number_value(*result, days_in_coupon_period(s.settlement, s.maturity, s.frequency, s.basis));
}

void coupon_days_to_next(Value* result, Value* arguments) {
    Schedule s = schedule_of(arguments);
    set_number_value(*result, days_to_next_coupon(s.settlement, s.maturity, s.frequency, s.basis));
}

void next_coupon_date(Value* result, Value* arguments) {
    // Accepts dates from serial 1 on, where the other schedule entries start at FIRST_DATE_SERIAL.
    Schedule s = schedule_of(arguments, 1);
    int steps = 0;
    int next = next_coupon(previous_coupon(s.settlement, s.maturity, s.frequency, &steps), s.frequency);
    // A 31st is shown as the 30th on every basis here; previous_coupon_date does so for basis 0
    // only.
    set_number_value(*result, without_day_31(next));
}

void previous_coupon_date(Value* result, Value* arguments) {
    Schedule s = schedule_of(arguments);
    int steps = 0;
    int previous = previous_coupon(s.settlement, s.maturity, s.frequency, &steps);
    set_number_value(*result, s.basis == BASIS_30_360 ? without_day_31(previous) : previous);
}

void coupon_count(Value* result, Value* arguments) {
    Schedule s = schedule_of(arguments);
    set_number_value(*result, coupons_remaining(s.settlement, s.maturity, s.frequency));
}

void accrued_periodic_interest(Value* result, Value* arguments) {
    Numbers a = numbers_of(arguments, 6, 7);
    require_non_negative(a);
    int issue = checked_date(a[0]), first = checked_date(a[1]), settlement = checked_date(a[2]);
    int frequency = checked_frequency(a[5]);
    int basis = checked_basis(a, 6);
    // The issue has to lie before both other dates; either failure gives the same message.
    if (issue >= settlement || issue >= first) builtin_error(FN_ERR_SDT_GE_MDT);
    // The product of the fourth and fifth arguments is a year's interest; the division makes it
    // the interest of one regular coupon period.
    double coupon = a[4] * a[3] / frequency;
    set_number_value(*result, accrued_coupon_fraction(issue, first, settlement, frequency, basis, coupon));
}

void accrued_interest_at_maturity(Value* result, Value* arguments) {
    Numbers a = numbers_of(arguments, 4, 5);
    require_non_negative(a);
    int issue = checked_date(a[0]), settlement = checked_date(a[1]);
    int basis = checked_basis(a, 4);
    if (settlement < issue) builtin_error(FN_ERR_IDT_GT_SDT);
    set_number_value(*result, std::trunc(a[2] * a[3]) * fraction_of_year(issue, settlement, basis));
}

namespace {

// rate, periods, present value, start, end, type
void cumulative_paid(Value* result, Value* arguments, bool interest) {
    Numbers a = numbers_of(arguments, 6, 6);
    require_non_negative(a);
    if (a[3] < 1) builtin_error(FN_ERR_SP_LS_1);
    if (a[4] < 1) builtin_error(FN_ERR_EP_LS_1);
    if (a[3] > a[4]) builtin_error(FN_ERR_SP_GT_EP);
    // The tests above compare the numbers as given; the calculations work with whole periods.
    int start = whole_part(a[3]), end = whole_part(a[4]), type = whole_part(a[5]);
    // The future value is passed as 0, so the payments bring the balance down to nothing.
    set_number_value(*result, interest ? cumulative_interest(a[0], a[1], a[2], start, end, 0, type)
                                       : cumulative_principal(a[0], a[1], a[2], start, end, 0, type));
}

// rate, period, periods, present value, future value [, type]
void period_payment(Value* result, Value* arguments, bool interest) {
    Numbers a = numbers_of(arguments, 5, 6);
    require_non_negative(a);
    int period = whole_part(a[1]);
    int type = a.has(5) ? whole_part(a[5]) : 0;
    // A single period is a sum whose start and end are the same; the calculation still walks the
    // balance from period 1.
    set_number_value(*result, interest ? cumulative_interest(a[0], a[2], a[3], period, period, a[4], type)
                                       : cumulative_principal(a[0], a[2], a[3], period, period, a[4], type));
}

}  // namespace

void cumulative_interest_paid(Value* result, Value* arguments) { cumulative_paid(result, arguments, true); }
void cumulative_principal_paid(Value* result, Value* arguments) { cumulative_paid(result, arguments, false); }
void period_principal_payment(Value* result, Value* arguments) { period_payment(result, arguments, false); }
void period_interest_payment(Value* result, Value* arguments) { period_payment(result, arguments, true); }

void fixed_declining_depreciation(Value* result, Value* arguments) {
    Numbers a = numbers_of(arguments, 4, 5, FN_ERR_IMPROP_ARG_TYPE);
    require_non_negative(a);
    double cost = a[0], salvage = a[1], life = a[2], period = a[3];
    double month = a.has(4) ? a[4] : 0;
    bool with_month = month != 0;
    // When the first year is a partial one, the months it lacks fall into a year after the life,
    // so one more period is allowed.
    if ((with_month ? life + 1 : life) < period || !(period > 0)) builtin_error(FN_ERR_L_GE_P_GE_1);
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    // Rounded to three decimals, which affects every amount that follows. Cost 1000000, salvage
    // 100000 and life 6 give 0.3187, rounded to 0.319.
    double rate = std::floor((1 - std::pow(salvage / cost, 1 / life)) * 1000 + 0.5) / 1000;
    double total = 0, depreciation = 0;
    int last = whole_part(period);
    // Each amount depends on the total written off before it, so the periods are walked from the
    // first. With the rate 0.319 and month 7, period 1 takes 1000000 * 0.319 * 7 / 12 = 186083.33
    // and period 2 takes 0.319 * 813916.67 = 259639.42.
    for (int p = 1; p <= last; ++p) {
        if (p == 1 && with_month)
            depreciation = cost * rate * month / 12;
        else
            depreciation = rate * (cost - total);
        // The extra period covers the months missing from the first one: 12 - 7 = 5 of 12 in the
        // example.
        if (with_month && p == whole_part(life) + 1) depreciation *= (12 - month) / 12;
        total += depreciation;
    }
    set_number_value(*result, depreciation);
}

void declining_depreciation_between(Value* result, Value* arguments) {
    Numbers a = numbers_of(arguments, 5, 5);
    require_non_negative(a);
    double cost = a[0], salvage = a[1];
    int life = whole_part(a[2]), start = whole_part(a[3]), end = whole_part(a[4]);
    if (life < start || life < end || start < 0 || end < 0) builtin_error(FN_ERR_L_GE_P_GE_1);
    if (end < start) builtin_error(FN_ERR_SP_GT_EP);
    if (cost < salvage || salvage < 0) builtin_error(FN_ERR_C_GE_S_GE_0);
    double value = cost, sum = 0;
    for (int p = 1; p <= end; ++p) {
        double d = 2 * value / life;
        if (!(d > 0)) d = 0;
        // Cuts the amount so that the value stops at the salvage. Cost 1000, salvage 250 and life
        // 4 give 500, then 250, then 0 for the rest.
        if (value - d < salvage) d = value - salvage > 0 ? value - salvage : 0;
        value -= d;
        // The sum covers the periods after start up to and including end: start 1 and end 3 add
        // 250 and 0 in that example. A start of 0 includes the first period.
        if (p > start) sum += d;
    }
    set_number_value(*result, sum);
}

namespace {

// settlement, maturity, x, y [, basis] with the dates checked.
struct Span {
    Numbers a;
    int settlement, maturity, basis;
    double fraction;  // year fraction from settlement to maturity
};

// Leaves the third and fourth arguments to the entries, which give them different meanings;
// basis_index says where the optional basis sits.
Span span_of(Value* arguments, int least, int most, int basis_index, bool ordered = true) {
    Span s;
    s.a = numbers_of(arguments, least, most);
    require_non_negative(s.a);
    s.settlement = checked_date(s.a[0]);
    s.maturity = checked_date(s.a[1]);
    s.basis = checked_basis(s.a, basis_index);
    if (ordered) require_before(s.settlement, s.maturity);
    s.fraction = fraction_of_year(s.settlement, s.maturity, s.basis);
    return s;
}

// i, F and D of the fractional price notation.
void price_notation(Value* arguments, int message, double* price, double* whole, double* f, double* d) {
    Numbers a = numbers_of(arguments, 2, 2, message);
    if (!(a[0] > 0) || !(a[1] > 0)) builtin_error(FN_ERR_NEG_FINA_ARG);
    *price = a[0];
    *whole = std::trunc(a[0]);
    *f = std::trunc(a[1]);
    // A second argument such as 0.5 is above 0 but is cut to 0, and both entries need a
    // denominator of at least 1.
    if (!(*f > 0)) builtin_error(FN_ERR_FRAC_LE_0);
    *d = 10;
    while (*d < *f) *d *= 10;
}

}  // namespace

void discount_rate(Value* result, Value* arguments) {
    Span s = span_of(arguments, 4, 5, 4);
    // The discount as a share of the redemption, per year: 97 for 100 over half a year is 0.03 /
    // 0.5 = 0.06.
    set_number_value(*result, (1 - s.a[2] / s.a[3]) / s.fraction);
}

void fraction_to_decimal_price(Value* result, Value* arguments) {
    double p, i, f, d;
    price_notation(arguments, FN_ERR_IMPROP_ARG_TYPE, &p, &i, &f, &d);
    // The digits after the point count as fraction units, and d is 10 or the next power of 10 that
    // holds f. For 1.02 in sixteenths d is 100, so the result is 1 + 0.02 * 100 / 16 = 1.125.
    set_number_value(*result, i + (p - i) * d / f);
}

void decimal_to_fraction_price(Value* result, Value* arguments) {
    double p, i, f, d;
    price_notation(arguments, FN_ERR_ARG_NUMERIC, &p, &i, &f, &d);
    // The reverse step: 1.125 in sixteenths is 1 + 16 * 0.125 / 100 = 1.02.
    set_number_value(*result, i + f * (p - i) / d);
}

namespace {
void duration(Value* result, Value* arguments, bool modified) {
    Numbers a = numbers_of(arguments, 5, 6);
    require_non_negative(a);
    int settlement = checked_date(a[0]), maturity = checked_date(a[1]);
    int frequency = checked_frequency(a[4]);
    int basis = checked_basis(a, 5);
    require_before(settlement, maturity);
    double d = macaulay_duration(settlement, maturity, a[2], a[3], frequency, basis);
    // The modified form divides by the growth of one coupon period: 1.926 years at a yearly yield
    // of 0.08 become 1.926 / 1.08 = 1.783.
    set_number_value(*result, modified ? d / (1 + a[3] / frequency) : d);
}
}  // namespace

void bond_duration(Value* result, Value* arguments) { duration(result, arguments, false); }
void modified_bond_duration(Value* result, Value* arguments) { duration(result, arguments, true); }

void modified_internal_rate(Value* result, Value* arguments) {
    if (argument_count(arguments) != 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    // Starts at 2 because the first argument has to remain a range for line_argument.
    for (int i = 2; i <= 3; ++i) {
        dereference_argument(&arguments[i]);
        if (arguments[i].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
    const RangeRef& values = line_argument(&arguments[1], FN_ERR_CF_RANGE, FN_ERR_CF_COL_OR_ROW);
    double rf = arguments[2].number, rr = arguments[3].number;
    double positive = 0, negative = 0;
    int n = 0;
    bool any_positive = false, any_negative = false;
    for_each_number_cell(values, [&](double v) {
        ++n;
        // A zero takes up a period but does not count as income, so flows of zeros and losses fail
        // the test below.
        if (v >= 0) {
            positive += v / std::pow(1 + rr, n);
            any_positive = any_positive || v > 0;
        } else {
            negative += v / std::pow(1 + rf, n);
            any_negative = true;
        }
    });
    // Requiring one flow of each sign keeps the divisor below from being 0 through missing losses,
    // and makes n at least 2, so 1 / (n - 1) is defined.
    if (!any_positive || !any_negative) builtin_error(FN_ERR_MIRR_CF);
    // Income is carried to the last period at rr, and losses are brought back to the first at rf.
    // Flows -100, 60, 60 with both rates 0.1 give 126 / 100, and the square root of 1.26 less 1 is
    // 0.1225.
    set_number_value(*result, std::pow(-std::pow(1 + rr, n) * positive / ((1 + rf) * negative), 1.0 / (n - 1)) - 1);
}

void future_value_by_schedule(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_NUMBER) builtin_error(FN_ERR_ARG_NUMERIC);
    double x = arguments[1].number;
    Value& schedule = arguments[2];
    if (schedule.tag == VAL_ERROR) rethrow_error_value(schedule);
    if (schedule.tag == VAL_RANGE) {
        const RangeRef& r = schedule.range;
        if (range_sheet1(r) != range_sheet2(r) && r.row1 != r.row2 && r.col1 != r.col2)
            builtin_error(FN_ERR_INTS_COL_OR_ROW);
        // The rates compound in the order visited: 100 with 0.1 and 0.2 grows to 110 and then 132.
        // A range without numbers leaves the amount as it is.
        for_each_number_cell(r, [&](double rate) { x += x * rate; });
    } else {
        // A single number is accepted as a schedule of one period.
        dereference_argument(&schedule);
        if (schedule.tag != VAL_NUMBER) builtin_error(FN_ERR_ARG_NUMERIC);
        x += x * schedule.number;
    }
    set_number_value(*result, x);
}

namespace {
void rate_conversion(Value* result, Value* arguments, int message, bool to_effective) {
    Numbers a = numbers_of(arguments, 2, 2, message);
    if (!(a[0] > 0)) builtin_error(FN_ERR_INTR_LE_0);
    if (a[1] < 1) builtin_error(FN_ERROR_NPERY_LS_1);
    // Cut after the test for 1, so n is at least 1 and the divisions hold.
    double n = std::trunc(a[1]);
    // The two directions undo each other: 0.12 in 12 parts is 1.01 to the 12th less 1, about
    // 0.1268, and that rate converts back to 0.12.
    set_number_value(*result, to_effective ? std::pow(1 + a[0] / n, n) - 1 : n * (std::pow(1 + a[0], 1 / n) - 1));
}
}  // namespace

void effective_rate(Value* result, Value* arguments) {
    rate_conversion(result, arguments, FN_ERR_IMPROP_ARG_TYPE, true);
}
void nominal_rate(Value* result, Value* arguments) { rate_conversion(result, arguments, FN_ERR_ARG_NUMERIC, false); }

void interest_rate_of_investment(Value* result, Value* arguments) {
    Numbers a = numbers_of(arguments, 4, 5);
    require_non_negative(a);
    int basis = checked_basis(a, 4);
    double f = fraction_of_year(whole_part(a[0]), whole_part(a[1]), basis);
    // The gain as a share of the amount invested, per year: 1000 turned into 1030 over half a year
    // is 0.03 / 0.5 = 0.06.
    set_number_value(*result, (a[3] - a[2]) / a[2] / f);
}

namespace {
// settlement, maturity, rate, yield-or-price, redemption, frequency [, basis]
struct Bond {
    int settlement, maturity, frequency, basis;
    // given is the yield when the price is asked for, and the price when the yield is.
    double rate, given, redemption;
};
Bond bond_of(Value* arguments) {
    Numbers a = numbers_of(arguments, 6, 7);
    require_non_negative(a);
    Bond b{};
    b.settlement = checked_date(a[0]);
    b.maturity = checked_date(a[1]);
    b.rate = a[2];
    b.given = a[3];
    b.redemption = a[4];
    b.frequency = checked_frequency(a[5]);
    b.basis = checked_basis(a, 6);
    require_before(b.settlement, b.maturity);
    return b;
}
}  // namespace

void bond_price_per_100(Value* result, Value* arguments) {
    Bond b = bond_of(arguments);
    set_number_value(*result,
                     regular_bond_price(b.settlement, b.maturity, b.rate, b.given, b.redemption, b.frequency, b.basis));
}

void bond_yield(Value* result, Value* arguments) {
    Bond b = bond_of(arguments);
    // Uses the price function of bond_price_per_100 with everything but the yield held fixed, so
    // the two entries agree. The search starts at 10%.
    double y = search_yield(b.given, 0.10, [&](double yield) {
        return regular_bond_price(b.settlement, b.maturity, b.rate, yield, b.redemption, b.frequency, b.basis);
    });
    set_number_value(*result, y);
}

void discounted_price(Value* result, Value* arguments) {
    Span s = span_of(arguments, 4, 5, 4);
    // Undoes discount_rate: 100 * (1 - 0.06 * 0.5) = 97.
    set_number_value(*result, s.a[3] * (1 - s.a[2] * s.fraction));
}

namespace {
// settlement, maturity, issue, rate, x [, basis]: the three year fractions.
struct MaturityInterest {
    Numbers a;
    // fim runs from issue to maturity, fsm from settlement to maturity and fis from issue to
    // settlement.
    double fim, fsm, fis;
};
MaturityInterest maturity_interest_of(Value* arguments) {
    MaturityInterest m;
    m.a = numbers_of(arguments, 5, 6);
    require_non_negative(m.a);
    int settlement = checked_date(m.a[0]), maturity = checked_date(m.a[1]), issue = checked_date(m.a[2]);
    int basis = checked_basis(m.a, 5);
    require_before(settlement, maturity);
    if (settlement < issue) builtin_error(FN_ERR_IDT_GT_SDT);
    m.fim = fraction_of_year(issue, maturity, basis);
    m.fsm = fraction_of_year(settlement, maturity, basis);
    m.fis = fraction_of_year(issue, settlement, basis);
    return m;
}
}  // namespace

void price_at_maturity_interest(Value* result, Value* arguments) {
    MaturityInterest m = maturity_interest_of(arguments);
    double rate = m.a[3], yield = m.a[4];
    // Face value and the interest of the whole life are paid together at maturity, discounted with
    // simple interest, less the interest earned before the settlement. Rate 0.06, yield 0.05, one
    // year of life and settlement halfway give 106 / 1.025 - 3 = 100.41.
    set_number_value(*result, (100 + rate * m.fim * 100) / (1 + yield * m.fsm) - rate * m.fis * 100);
}

void yield_at_maturity_interest(Value* result, Value* arguments) {
    MaturityInterest m = maturity_interest_of(arguments);
    double rate = m.a[3], price = m.a[4];
    // The same equation solved for the yield, so no search is needed: 106 / (100.41 + 3) - 1 over
    // half a year leads back to 0.05.
    set_number_value(*result, ((rate * m.fim * 100 + 100) / (price + rate * m.fis * 100) - 1) / m.fsm);
}

namespace {
// settlement, maturity, issue, first coupon, rate, yield-or-price,
// redemption, frequency [, basis]
struct OddFirst {
    int settlement, maturity, issue, first, frequency, basis;
    double rate, given, redemption;
};
OddFirst odd_first_of(Value* arguments) {
    Numbers a = numbers_of(arguments, 8, 9);
    require_non_negative(a);
    OddFirst o{};
    o.settlement = checked_date(a[0]);
    o.maturity = checked_date(a[1]);
    o.issue = checked_date(a[2]);
    o.first = checked_date(a[3]);
    o.rate = a[4];
    o.given = a[5];
    o.redemption = a[6];
    o.frequency = checked_frequency(a[7]);
    o.basis = checked_basis(a, 8);
    if (o.settlement < o.issue) builtin_error(FN_ERR_IDT_GT_SDT);
    require_before(o.settlement, o.maturity);
    // odd_first_bond_price needs this order: the settlement inside the odd period, and at least
    // one further coupon date after the first.
    if (!(o.issue < o.first && o.first < o.maturity && o.settlement < o.first)) builtin_error(FN_ERR_ODD1);
    return o;
}
struct OddLast {
    int settlement, maturity, last, frequency, basis;
    double rate, given, redemption;
};
OddLast odd_last_of(Value* arguments) {
    Numbers a = numbers_of(arguments, 7, 8);
    require_non_negative(a);
    OddLast o{};
    o.settlement = checked_date(a[0]);
    o.maturity = checked_date(a[1]);
    o.last = checked_date(a[2]);
    o.rate = a[3];
    o.given = a[4];
    o.redemption = a[5];
    o.frequency = checked_frequency(a[6]);
    o.basis = checked_basis(a, 7);
    require_before(o.settlement, o.maturity);
    // The last interest date must lie before the maturity, or the odd last period would have no
    // length.
    if (o.last >= o.maturity) builtin_error(FN_ERR_ODD2);
    return o;
}
}  // namespace

void odd_first_period_price(Value* result, Value* arguments) {
    OddFirst o = odd_first_of(arguments);
    set_number_value(*result, odd_first_bond_price(o.settlement, o.maturity, o.issue, o.first, o.rate, o.given,
                                                   o.redemption, o.frequency, o.basis));
}

void odd_first_period_yield(Value* result, Value* arguments) {
    OddFirst o = odd_first_of(arguments);
    // given is the price here. The search starts at 5%, and the trial yield takes the place that
    // given has in the price entry.
    set_number_value(*result, search_yield(o.given, 0.05, [&](double y) {
                         return odd_first_bond_price(o.settlement, o.maturity, o.issue, o.first, o.rate, y,
                                                     o.redemption, o.frequency, o.basis);
                     }));
}

void odd_last_period_price(Value* result, Value* arguments) {
    OddLast o = odd_last_of(arguments);
    set_number_value(*result, odd_last_bond_price(o.settlement, o.maturity, o.last, o.rate, o.given, o.redemption,
                                                  o.frequency, o.basis));
}

void odd_last_period_yield(Value* result, Value* arguments) {
    OddLast o = odd_last_of(arguments);
    set_number_value(*result, search_yield(o.given, 0.05, [&](double y) {
                         return odd_last_bond_price(o.settlement, o.maturity, o.last, o.rate, y, o.redemption,
                                                    o.frequency, o.basis);
                     }));
}

void amount_received_at_maturity(Value* result, Value* arguments) {
    Span s = span_of(arguments, 4, 5, 4);
    // Solves the equation of discounted_price for the redemption: 97 / (1 - 0.06 * 0.5) = 100.
    set_number_value(*result, s.a[2] / (1 - s.a[3] * s.fraction));
}

namespace {
// settlement, maturity, x: the year fraction on the actual/360 basis.
struct Bill {
    int settlement, maturity;
    double x, fraction;
};
Bill bill_of(Value* arguments) {
    Numbers a = numbers_of(arguments, 3, 3);
    Bill b{};
    b.settlement = checked_date(a[0]);
    b.maturity = checked_date(a[1]);
    b.x = a[2];
    require_before(b.settlement, b.maturity);
    // add_months gives 0 when the date falls outside the calendar; the limit of one year is not
    // applied then. A maturity exactly one year later is accepted.
    int year_later = add_months(b.settlement, 12);
    if (year_later && b.maturity > year_later) builtin_error(FN_ERR_INVALID_TBILL);
    // The basis is fixed, so 90 days are a fraction of 0.25.
    b.fraction = fraction_of_year(b.settlement, b.maturity, BASIS_ACTUAL_360);
    return b;
}
}  // namespace

void bill_equivalent_yield(Value* result, Value* arguments) {
    Bill b = bill_of(arguments);
    double growth = 1 / (1 - b.x * b.fraction);
    int half_year = add_months(b.settlement, 6);
    if (half_year && b.maturity < half_year) {
        // The factor equals 365 / 360 and moves the rate from a 360-day year to one of 365. A
        // discount of 0.09 over 90 days gives 0.09 / 0.9775 * 365 / 360 = 0.0934.
        set_number_value(*result, b.x * growth * 1.0138888888888888);
        return;
    }
    // From half a year on the growth is restated for 182.5 days, half of 365, and doubled, which
    // makes it a yield compounded twice a year.
    set_number_value(*result, 2 * (std::pow(growth, 182.5 / (b.maturity - b.settlement)) - 1));
}

void bill_price(Value* result, Value* arguments) {
    Bill b = bill_of(arguments);
    set_number_value(*result, (1 - b.x * b.fraction) * 100);
}

void bill_yield(Value* result, Value* arguments) {
    Bill b = bill_of(arguments);
    // x is the price per 100 here, not a discount: 97.75 over 90 days gives 0.0225 / 0.25 / 0.9775
    // = 0.092.
    set_number_value(*result, (1 - b.x / 100) / b.fraction / (b.x / 100));
}

void discount_yield(Value* result, Value* arguments) {
    Span s = span_of(arguments, 4, 5, 4);
    // Divides the gain by the price paid, where discount_rate divides by the redemption: 97 to 100
    // over half a year gives 0.0619 against 0.06.
    set_number_value(*result, (s.a[3] / s.a[2] - 1) / s.fraction);
}

void dated_net_present_value(Value* result, Value* arguments) {
    check_rate_argument(arguments);
    double rate = arguments[1].number;
    // Tested before the ranges are read, so a bad rate is reported ahead of a bad flow.
    if (rate < -1) builtin_error(FN_ERR_R_INT_GT_NEG_1);
    DatedFlows flows = read_dated_flows(arguments);
    set_number_value(*result, dated_discount_sum(flows.values, flows.fractions, flows.count, rate));
}

void dated_internal_rate(Value* result, Value* arguments) {
    check_rate_argument(arguments);
    double x = arguments[1].number;
    // x is the starting guess; 1 + x has to stay above 0 because it is raised to fractional
    // powers.
    if (x <= -1) builtin_error(FN_ERR_R_LT_M1);
    DatedFlows flows = read_dated_flows(arguments);
    double largest = 0;
    for (int i = 0; i < flows.count; ++i) largest = std::fmax(largest, flows.fractions[i]);
    double* g = flows.fractions;
    // Multiplying the discounted sum by 1 + x to the largest fraction keeps its root and leaves no
    // negative exponents: fractions 0, 0.5 and 2 become 2, 1.5 and 0. g shares the array with the
    // fractions, which are gone after this loop.
    for (int i = 0; i < flows.count; ++i) g[i] = largest - g[i];
    for (int step = 0;; ++step) {
        double derivative = 0;
        double sum = dated_growth_sum(flows.values, g, flows.count, x, &derivative);
        // Tested before the step limit, so the result of the fiftieth step still gets its check.
        if (std::fabs(sum) < 1e-8) break;
        if (step >= 50) builtin_error(FN_ERR_NO_REAL_ROOT);
        x -= sum / derivative;
        // Written as a negation so that a NaN, as from a division of 0 by 0, fails here too and
        // does not run on to the limit.
        if (!(x > -1)) builtin_error(FN_ERR_R_LT_M1);
    }
    set_number_value(*result, x);
}
