// Date arithmetic, matching and interpolation built-ins: EDATE, EOMONTH,
// WEEKDAY, YEARFRAC, NETWORKDAYS, WORKDAY, MATCH, PRODUCT, INTERP2D and
// INTERP3D, and the 30/360 day count in the built-in entry form.
#include "formula/misc_fns2.h"

#include <cmath>
#include <cstring>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/fn_support.h"
#include "formula/functions.h"
#include "formula/matrix_fns.h"
#include "model/cell.h"
#include "model/date.h"
#include "model/qlg_error.h"

namespace {

// Dereferences the first count arguments, which must all be numbers
// (message otherwise).
void numeric_arguments(Value* arguments, int count, int message) {
    for (int i = 1; i <= count; ++i) {
        dereference_argument(&arguments[i]);
        if (arguments[i].tag != VAL_NUMBER) builtin_error(message);
    }
}

// ---- months and weekdays ----

void add_months_to_date(Value* result, Value* arguments, bool end_of_month) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    numeric_arguments(arguments, 2, FN_ERR_IMPROP_ARG_TYPE);
    int serial = checked_date(arguments[1].number);
    int year = 0, month = 0, day = 0;
    serial_to_date(serial, &year, &month, &day);
    double months = arguments[2].number;
    // Beyond this no date can be valid.
    if (!(std::fabs(months) < 1e6)) builtin_error(FN_ERR_INVALID_DATE);
    int n = whole_part(months);
    year += n / 12;
    month += n % 12;
    if (month <= 0) {
        month += 12;
        year -= 1;
    } else if (month > 12) {
        month -= 12;
        year += 1;
    }
    // Years below 100 would be read as two-digit years.
    if (year < FIRST_DATE_YEAR || year > LAST_DATE_YEAR) builtin_error(FN_ERR_INVALID_DATE);
    int length = days_in_month(month, year);
    if (end_of_month || day > length) day = length;
    DateSerial moved = date_serial(year, month, day);
    if (moved == 0) builtin_error(FN_ERR_INVALID_DATE);
    set_number_value(*result, moved);
}

void fn_edate(Value* result, Value* arguments) { add_months_to_date(result, arguments, false); }
void fn_eomonth(Value* result, Value* arguments) { add_months_to_date(result, arguments, true); }

void fn_weekday(Value* result, Value* arguments) {
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
    numeric_arguments(arguments, 1, FN_ERR_IMPROP_ARG_TYPE);
    double d = arguments[1].number;
    if (!(d >= 2 && d < LAST_DATE_SERIAL + 1)) builtin_error(FN_ERR_INVALID_DATE);
    set_number_value(*result, weekday_of(whole_part(d)));
}

void fn_yearfrac(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    if (count < 2 || count > 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    numeric_arguments(arguments, count, FN_ERR_IMPROP_ARG_TYPE);
    int basis = count == 3 ? whole_part(arguments[3].number) : 0;
    double fraction = 0;
    year_fraction_inclusive(whole_part(arguments[1].number), whole_part(arguments[2].number), basis, &fraction);
    set_number_value(*result, fraction);
}

// ---- working days ----

bool is_weekend(int serial) {
    int weekday = weekday_of(serial);
    return weekday == 1 || weekday == 7;
}

struct HolidayList {
    double* days = nullptr;
    int count = 0;
};

// The holidays of the optional third argument: the number cells of a
// range, or the number of one cell.
HolidayList holiday_list(Value* arguments) {
    HolidayList list;
    if (argument_count(arguments) < 3) return list;
    const Value& v = arguments[3];
    if (v.tag == VAL_RANGE) {
        RangeRef r = ordered_range(v.range);
        double positions = (static_cast<double>(r.row2) - r.row1 + 1) * (r.col2 - r.col1 + 1) *
                           (range_sheet2(r) - range_sheet1(r) + 1);
        int capacity = positions < 1e7 ? static_cast<int>(positions) : 10000000;
        list.days = alloc_temp_doubles(capacity > 0 ? capacity : 1);
        for_each_number_cell(v.range, [&](double number) {
            if (list.count < capacity) list.days[list.count++] = number;
        });
    } else if (v.tag == VAL_CELL) {
        double number = 0;
        if (numeric_cell_value(v.cell.sheet & RANGE_SHEET_MASK, v.cell.row, v.cell.column, &number)) {
            list.days = alloc_temp_doubles(1);
            list.days[list.count++] = number;
        }
    } else {
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
    return list;
}

// The checks shared by NETWORKDAYS and WORKDAY.
void check_working_day_arguments(Value* arguments) {
    int count = argument_count(arguments);
    if (count < 2) builtin_error(FN_ERR_TOO_FEW_ARGS);
    if (count > 3) builtin_error(FN_ERR_TOO_MANY_ARGS);
    dereference_argument(&arguments[1]);
    dereference_argument(&arguments[2]);
    if (count == 3 && arguments[3].tag == VAL_ERROR) rethrow_error_value(arguments[3]);
    if (arguments[1].tag != VAL_NUMBER || arguments[2].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
}

// Weekdays from first to last inclusive (first <= last).
int weekdays_between(int first, int last) {
    int days = last - first + 1;
    int count = days / 7 * 5;
    for (int d = first + days / 7 * 7; d <= last; ++d)
        if (!is_weekend(d)) ++count;
    return count;
}

void fn_networkdays(Value* result, Value* arguments) {
    check_working_day_arguments(arguments);
    int s = checked_date(arguments[1].number);
    int e = checked_date(arguments[2].number);
    HolidayList holidays = holiday_list(arguments);
    // A period given backwards counts the same days, negated.
    int first = s <= e ? s : e, last = s <= e ? e : s;
    int count = weekdays_between(first, last);
    for (int i = 0; i < holidays.count; ++i) {
        double day = std::trunc(holidays.days[i]);
        if (day >= first && day <= last && !is_weekend(static_cast<int>(day))) --count;
    }
    set_number_value(*result, s <= e ? count : -count);
}

void fn_workday(Value* result, Value* arguments) {
    check_working_day_arguments(arguments);
    int day = checked_date(arguments[1].number);
    double days = arguments[2].number;
    HolidayList holidays = holiday_list(arguments);
    int step = days < 0 ? -1 : 1;
    double target = std::fabs(std::trunc(days));
    if (target < 1) target = 1;
    double counted = 0;
    for (;;) {
        if (day < FIRST_DATE_SERIAL || day > LAST_DATE_SERIAL) builtin_error(FN_ERR_INVALID_DATE);
        if (!is_weekend(day) && !is_holiday(holidays.days, holidays.count, day)) {
            counted += 1;
            if (counted >= target) break;
        }
        day += step;
    }
    set_number_value(*result, day);
}

// ---- matching ----

// The range's positions in order (sheet by sheet, row by row, column by
// column), counting from 1; visit answers true to stop.
template <typename Visit>
int walk_positions(const RangeRef& range, Visit visit) {
    RangeRef r = ordered_range(range);
    int position = 0;
    for (int sheet = range_sheet1(r); sheet <= range_sheet2(r); ++sheet)
        for (int row = r.row1; row <= r.row2; ++row)
            for (int column = r.col1; column <= r.col2; ++column)
                if (visit(++position, sheet, row, column)) return position;
    return 0;
}

void fn_match(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    if (count < 2) builtin_error(FN_ERR_TOO_FEW_ARGS);
    if (count > 3) builtin_error(FN_ERR_TOO_MANY_ARGS);
    dereference_argument(&arguments[1]);
    const Value& value = arguments[1];
    if (arguments[2].tag == VAL_ERROR) rethrow_error_value(arguments[2]);
    if ((value.tag != VAL_NUMBER && value.tag != VAL_STRING) || arguments[2].tag != VAL_RANGE)
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    int type = 0;
    if (count == 3) {
        if (arguments[3].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
        double t = arguments[3].number;
        type = t > 0 ? 1 : t < 0 ? -1 : 0;
    }
    const RangeRef& range = arguments[2].range;
    if (range.row1 != range.row2 && range.col1 != range.col2) builtin_error(FN_ERR_IMPROP_DIM);

    if (value.tag == VAL_STRING) {
        if (type != 0) builtin_error(FN_ERR_STR_MATCH);
        char* buffer = evaluation_scratch();
        const char* pattern = value.text;
        int found = walk_positions(range, [&](int, int sheet, int row, int column) {
            return string_cell_value(sheet, row, column, buffer) && wildcard_match(pattern, buffer);
        });
        if (!found) builtin_error(FN_ERR_NO_MATCH);
        set_number_value(*result, found);
        return;
    }

    // Every position counts, in range order, whatever the cells hold.
    double target = value.number;
    int candidate = 0;
    double best = 0;
    int found = walk_positions(range, [&](int position, int sheet, int row, int column) {
        double number = 0;
        if (!numeric_cell_value(sheet, row, column, &number)) return false;
        if (number == target) return true;
        bool better = type == 1 ? number < target && (!candidate || number > best)
                                : type == -1 && number > target && (!candidate || number < best);
        if (better) {
            candidate = position;
            best = number;
        }
        return false;
    });
    if (!found) found = candidate;
    if (!found) builtin_error(FN_ERR_NO_MATCH);
    set_number_value(*result, found);
}

// ---- product ----

// The product kept as a fraction in [0.5, 1) and a binary exponent of its
// own, so that no intermediate product overflows or underflows while the
// final one is representable, and every step rounds as a plain
// multiplication does.
struct ScaledProduct {
    double fraction = 0.5;
    long exponent = 1;
    bool zero = false;
    void multiply(double x) {
        if (x == 0) {
            zero = true;
            return;
        }
        int e = 0;
        fraction *= std::frexp(x, &e);
        exponent += e;
        fraction = std::frexp(fraction, &e);
        exponent += e;
    }
    double value() const {
        if (zero) return 0;
        long e = exponent < -100000 ? -100000 : exponent > 100000 ? 100000 : exponent;
        return std::ldexp(fraction, static_cast<int>(e));
    }
};

void fn_product(Value* result, Value* arguments) {
    ScaledProduct product;
    int count = argument_count(arguments);
    for (int i = 1; i <= count && !product.zero; ++i) {
        const Value& v = arguments[i];
        switch (v.tag) {
        case VAL_NUMBER:
            product.multiply(v.number);
            break;
        case VAL_CELL: {
            double number = 0;
            if (numeric_cell_value(v.cell.sheet & RANGE_SHEET_MASK, v.cell.row, v.cell.column, &number))
                product.multiply(number);
            break;
        }
        case VAL_RANGE:
            for_each_number_cell(v.range, [&](double number) {
                if (!product.zero) product.multiply(number);
            });
            break;
        case VAL_ERROR:
            rethrow_error_value(v);
        default:
            break;
        }
    }
    set_number_value(*result, product.value());
}

// ---- interpolation ----

// A range that is one row or one column on one sheet.
bool is_line(const RangeRef& r) {
    return range_sheet1(r) == range_sheet2(r) && (r.row1 == r.row2 || r.col1 == r.col2);
}

bool is_column_line(const RangeRef& r) { return r.col1 == r.col2 && r.row1 != r.row2; }

int line_length(const RangeRef& r) {
    RangeRef o = ordered_range(r);
    return (o.row2 - o.row1 + 1) * (o.col2 - o.col1 + 1);
}

// Reads the numbers of a line into a temporary buffer (130 for a cell
// without a number).
double* read_line(const RangeRef& range, int* count) {
    RangeRef r = ordered_range(range);
    *count = line_length(r);
    double* values = alloc_temp_doubles(*count);
    int i = 0;
    for (int row = r.row1; row <= r.row2; ++row)
        for (int column = r.col1; column <= r.col2; ++column)
            if (!numeric_cell_value(range_sheet1(r), row, column, &values[i++])) builtin_error(FN_ERR_NON_NUM_IN_VEC);
    return values;
}

// The points at which to interpolate: a line of numbers, or one number
// given directly or by a cell. column tells whether a line runs down.
double* interpolation_points(Value* v, int* count, bool* column) {
    *column = false;
    if (v->tag == VAL_ERROR) rethrow_error_value(*v);
    if (v->tag == VAL_RANGE) {
        if (!is_line(v->range)) builtin_error(FN_ERR_IMPROP_DIM);
        *column = is_column_line(v->range);
        return read_line(v->range, count);
    }
    dereference_argument(v);
    if (v->tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    double* point = alloc_temp_doubles(1);
    point[0] = v->number;
    *count = 1;
    return point;
}

// The first interval i with X[i] <= x <= X[i + 1], -1 when none.
int interval_of(const double* X, int count, double x) {
    for (int i = 0; i + 1 < count; ++i)
        if (X[i] <= x && x <= X[i + 1]) return i;
    return -1;
}

double along(double x0, double x1, double y0, double y1, double x) { return y0 + (y1 - y0) * (x - x0) / (x1 - x0); }

// The values of the other points go into the cells below the formula when
// the points came as a column, else into the cells right of it.
void spill_interpolated(const double* values, int count, bool down) {
    if (count > 1) spill_matrix(down ? count : 1, down ? 1 : count, values);
}

// The value for the first point; the values of the other points are
// computed before any is written, so that any of them failing fails the
// formula and leaves the cells around it alone.
void fn_interp2d(Value* result, Value* arguments) {
    if (argument_count(arguments) != 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    for (int i = 1; i <= 2; ++i) {
        if (arguments[i].tag == VAL_ERROR) rethrow_error_value(arguments[i]);
        if (arguments[i].tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
    const RangeRef& xr = arguments[1].range;
    const RangeRef& yr = arguments[2].range;
    bool both_rows = xr.row1 == xr.row2 && yr.row1 == yr.row2;
    bool both_columns = xr.col1 == xr.col2 && yr.col1 == yr.col2;
    if (!is_line(xr) || !is_line(yr) || !(both_rows || both_columns) || line_length(xr) != line_length(yr))
        builtin_error(FN_ERR_IMPROP_DIM);
    int n = 0, m = 0;
    double* X = read_line(xr, &n);
    double* Y = read_line(yr, &n);
    bool down = false;
    double* points = interpolation_points(&arguments[3], &m, &down);
    double* values = alloc_temp_doubles(m);
    for (int k = 0; k < m; ++k) values[k] = interpolate_linear(X, Y, n, points[k]);
    spill_interpolated(values, m, down);
    set_number_value(*result, values[0]);
}

void fn_interp3d(Value* result, Value* arguments) {
    if (argument_count(arguments) != 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    for (int i = 1; i <= 2; ++i)
        if (arguments[i].tag == VAL_ERROR) rethrow_error_value(arguments[i]);
    if (arguments[1].tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    RangeRef table = ordered_range(arguments[1].range);
    int size = table.row2 - table.row1 + 1;
    if (size != table.col2 - table.col1 + 1 || range_sheet1(table) != range_sheet2(table))
        builtin_error(FN_ERR_IMPROP_DIM);
    int sheet = range_sheet1(table);
    int n = size - 1;
    double* X = alloc_temp_doubles(n > 0 ? n : 1);
    double* Y = alloc_temp_doubles(n > 0 ? n : 1);
    for (int i = 0; i < n; ++i) {
        if (!numeric_cell_value(sheet, table.row1 + 1 + i, table.col1, &X[i])) builtin_error(FN_ERR_INVALID_TBL);
        if (!numeric_cell_value(sheet, table.row1, table.col1 + 1 + i, &Y[i])) builtin_error(FN_ERR_INVALID_TBL);
    }
    int mx = 0, my = 0;
    bool x_down = false, y_down = false;
    bool x_line = arguments[2].tag == VAL_RANGE;
    double* xs = interpolation_points(&arguments[2], &mx, &x_down);
    bool y_line = arguments[3].tag == VAL_RANGE;
    double* ys = interpolation_points(&arguments[3], &my, &y_down);
    // A line of y values matches the x values in orientation and length; a
    // single y value goes with every x value.
    if (y_line && (my != mx || (x_line && x_down != y_down))) builtin_error(FN_ERR_IMPROP_DIM);
    double* values = alloc_temp_doubles(mx);
    for (int k = 0; k < mx; ++k)
        values[k] = interpolate_bilinear(X, Y, n, xs[k], ys[my == mx ? k : 0], sheet, table.row1, table.col1);
    spill_interpolated(values, mx, x_down);
    set_number_value(*result, values[0]);
}

// ---- the 30/360 day count ----

}  // namespace

int weekday_of(int serial) { return ((serial - 1) % 7 + 7) % 7 + 1; }

bool wildcard_match(const char* pattern, const char* text) {
    // Greedy matching with one remembered star: the last "*" seen may
    // absorb one more character whenever the rest fails.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return true;
            star = pattern;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool is_holiday(const double* days, int count, int serial) {
    for (int i = 0; i < count; ++i)
        if (std::trunc(days[i]) == serial) return true;
    return false;
}

double interpolate_linear(const double* X, const double* Y, int count, double x) {
    int i = interval_of(X, count, x);
    if (i < 0) builtin_error(FN_ERR_NO_INTERP);
    return along(X[i], X[i + 1], Y[i], Y[i + 1], x);
}

double interpolate_bilinear(const double* X, const double* Y, int count, double x, double y, int sheet,
                            int first_row, int first_column) {
    int i = interval_of(X, count, x);
    int j = interval_of(Y, count, y);
    if (i < 0 || j < 0) builtin_error(FN_ERR_NO_INTERP);
    double z[2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            if (!numeric_cell_value(sheet, first_row + 1 + i + a, first_column + 1 + j + b, &z[a][b]))
                builtin_error(FN_ERR_INVALID_TBL);
    double at_j = along(X[i], X[i + 1], z[0][0], z[1][0], x);
    double at_j1 = along(X[i], X[i + 1], z[0][1], z[1][1], x);
    return along(Y[j], Y[j + 1], at_j, at_j1, y);
}

void days_360_function(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    numeric_arguments(arguments, 2, FN_ERR_IMPROP_ARG_TYPE);
    int start = checked_date(arguments[1].number);
    int end = checked_date(arguments[2].number);
    set_number_value(*result, days_30_360(start, end));
}

void register_date_match_builtins() {
    set_builtin_entry("EDATE", fn_edate);
    set_builtin_entry("EOMONTH", fn_eomonth);
    set_builtin_entry("WEEKDAY", fn_weekday);
    set_builtin_entry("YEARFRAC", fn_yearfrac);
    set_builtin_entry("NETWORKDAYS", fn_networkdays);
    set_builtin_entry("WORKDAY", fn_workday);
    set_builtin_entry("MATCH", fn_match);
    set_builtin_entry("PRODUCT", fn_product);
    set_builtin_entry("INTERP2D", fn_interp2d);
    set_builtin_entry("INTERP3D", fn_interp3d);
}
