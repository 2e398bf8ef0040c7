// The built-ins that order or bin numbers (FREQUENCY, LARGE, SMALL,
// PERCENTILE, QUARTILE, MEDIAN, PERCENTRANK, MODE, RANK), PERMUT and the
// straight-line forecasts TREND and FORECAST. FREQUENCY and TREND spill their
// result (formula/matrix_fns.h); the others return one number.
//
// Collected numbers live in the evaluation's temporary slots: a first walk
// counts them, a second fills a slot of that size.
#include <cmath>
#include <cstdlib>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "formula/matrix_fns.h"
#include "formula/stat.h"
#include "model/qlg_error.h"

namespace {

// Size of both fixed arrays in builtin_trend. Its range walk stops at this many new x values and
// ignores the rest, so the arrays cannot overrun.
constexpr int MAX_TREND_VALUES = 10;

int compare_ascending(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int compare_descending(const void* a, const void* b) { return compare_ascending(b, a); }

// Numbers collected into a temporary slot.
struct Numbers {
    double* data;
    // Also the index of the next free element while store_number fills the slot, so it has to
    // start at 0 there.
    int count;
};

void count_number(double, void* data) { ++*static_cast<int*>(data); }

// Does not check for room, since the capacity is not kept in Numbers. The slot must have been
// sized by count_number over the very same walk.
void store_number(double x, void* data) {
    Numbers* numbers = static_cast<Numbers*>(data);
    numbers->data[numbers->count++] = x;
}

int reference_sheet(const Value& v) { return v.cell.sheet & RANGE_SHEET_MASK; }

// Keeps the numbers in the order the walk delivers them; MODE breaks its ties by that order.
Numbers collect_arguments(Value* arguments) {
    int count = 0;
    for_each_argument_number(arguments, count_number, &count);
    Numbers numbers{alloc_temp_doubles(count), 0};
    for_each_argument_number(arguments, store_number, &numbers);
    return numbers;
}

Numbers collect_range(const RangeRef& range) {
    int count = 0;
    for_each_range_number(range, count_number, &count);
    Numbers numbers{alloc_temp_doubles(count), 0};
    for_each_range_number(range, store_number, &numbers);
    return numbers;
}

// Sorts in place, so the original order is lost. A caller that still needs it has to sort a copy,
// as builtin_mode does.
void sort_ascending(Numbers* n) { qsort(n->data, static_cast<size_t>(n->count), sizeof(double), compare_ascending); }

// Interpolates linearly at position p * (count - 1) of the sorted numbers. For 10, 20, 30, 40 and
// p = 0.25 the position is 0.75, giving 10 + (20 - 10) * 0.75 = 17.5. p must lie in 0..1 or the
// indices leave the array; no numbers at all give 0.
double percentile_of_values(Numbers* numbers, double p) {
    if (numbers->count == 0) return 0;
    sort_ascending(numbers);
    const double* v = numbers->data;
    double a = p * (numbers->count - 1);
    double lo = std::floor(a), hi = std::ceil(a);
    // At a whole position l and h coincide and the interpolated term is 0. That also keeps p = 1
    // on the last element instead of one past it.
    int l = static_cast<int>(lo), h = static_cast<int>(hi);
    return v[l] + (v[h] - v[l]) * (a - lo);
}

// Both limits are inclusive. Callers run this before they touch arguments[i], so that no absent
// argument is read.
void check_count(Value* arguments, int least, int most) {
    int count = argument_count(arguments);
    if (count < least || count > most) builtin_error(FN_ERR_ARG_CNT_WRONG);
}

// The argument dereferenced as a number; FN_ERR_IMPROP_ARG_TYPE otherwise.
double number_argument(Value* argument) {
    // Works in place: the tag and number read afterwards are those of the referenced value, and
    // the caller's argument stays changed.
    dereference_argument(argument);
    if (!value_is_number(*argument)) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    return argument->number;
}

// ---- FREQUENCY ----

void builtin_frequency(Value* result, Value* arguments) {
    check_count(arguments, 2, 2);
    if (value_is_error(arguments[1])) rethrow_error_value(arguments[1]);
    if (value_is_error(arguments[2])) rethrow_error_value(arguments[2]);
    if (!value_is_range(arguments[1]) || !value_is_range(arguments[2])) builtin_error(FN_ERR_CF_RANGE);
    Numbers bins = collect_range(arguments[2].range);
    Numbers data = collect_range(arguments[1].range);
    // k bins make k + 1 buckets. Without a number among the bins there is one bucket, which takes
    // all the data.
    const int k = bins.count;
    Matrix counts{k + 1, 1, nullptr};
    alloc_temp_matrix(&counts);
    for (int i = 0; i <= k; ++i) counts.data[i] = 0;
    for (int n = 0; n < data.count; ++n) {
        double x = data.data[n];
        // Bucket 0 up to and including the first bin, bucket j over bin j-1
        // up to and including bin j, bucket k above the last bin.
        int bucket = -1;
        // With bins 10 and 20, the value 10 goes to bucket 0, 15 to bucket 1 and 25 to bucket 2. k
        // == 0 has to be tested first, as there is no bins.data[0] to read then.
        if (k == 0 || x <= bins.data[0]) {
            bucket = 0;
        } else if (x > bins.data[k - 1]) {
            bucket = k;
        } else {
            // The bins are used in range order, not sorted. Here x is above the first bin and not
            // above the last, so some neighbouring pair encloses it even if the bins do not
            // ascend; the first such pair wins.
            for (int j = 1; j < k; ++j) {
                if (x > bins.data[j - 1] && x <= bins.data[j]) {
                    bucket = j;
                    break;
                }
            }
        }
        if (bucket >= 0) counts.data[bucket] += 1;
    }
    // The shape of the bins range decides the direction of the spill: taller than wide gives a
    // column, anything else, a single cell included, gives a row.
    RangeBounds b = range_bounds(arguments[2].range);
    if (b.columns() < b.rows()) {
        spill_matrix(counts.rows, 1, counts.data);
    } else {
        spill_matrix(1, counts.rows, counts.data);  // a column's transpose has the same elements
    }
    set_number_value(*result, counts.data[0]);
}

// ---- LARGE and SMALL ----

void kth_value(Value* result, Value* arguments, bool largest) {
    check_count(arguments, 2, 2);
    if (value_is_error(arguments[1])) rethrow_error_value(arguments[1]);
    double k = number_argument(&arguments[2]);
    if (!value_is_range(arguments[1])) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    Numbers numbers = collect_range(arguments[1].range);
    // Fractions of k are dropped, so 2.7 asks for the second value and 0.9 becomes 0 and is
    // refused. The limits are checked while k is still a double, which keeps a huge k away from
    // the cast to int; an empty range fails for every k.
    double whole = std::trunc(k);
    if (whole < 1 || whole > numbers.count) builtin_error(FN_ERR_ARG_OUT_OF_RNG);
    // Equal numbers each keep a place of their own: the second largest of 9, 9, 5 is 9.
    qsort(numbers.data, static_cast<size_t>(numbers.count), sizeof(double),
          largest ? compare_descending : compare_ascending);
    set_number_value(*result, numbers.data[static_cast<int>(whole) - 1]);
}

void builtin_large(Value* result, Value* arguments) { kth_value(result, arguments, true); }
void builtin_small(Value* result, Value* arguments) { kth_value(result, arguments, false); }

// ---- PERCENTILE, QUARTILE, MEDIAN ----

void quantile(Value* result, Value* arguments, bool quartile) {
    check_count(arguments, 2, 2);
    double q = number_argument(&arguments[2]);
    // Checked before truncation, so a quartile of 4.5 is refused instead of passing as 4, and -0.5
    // instead of passing as 0.
    if (quartile ? (q < 0 || q > 4) : (q < 0 || q > 1)) builtin_error(FN_ERR_ARG_OUT_OF_RNG);
    // Quartiles 0 to 4 become p = 0, 0.25, 0.5, 0.75 and 1; 2.9 counts as 2.
    double p = quartile ? std::trunc(q) / 4 : q;
    Value& first = arguments[1];
    switch (first.tag) {
    // A single number is its own quantile for every p, so p is not used here.
    case VAL_NUMBER:
        set_number_value(*result, first.number);
        return;
    case VAL_CELL:
        set_number_value(*result, number_argument(&first));
        return;
    case VAL_RANGE: {
        Numbers numbers = collect_range(first.range);
        set_number_value(*result, percentile_of_values(&numbers, p));
        return;
    }
    default:
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
}

void builtin_percentile(Value* result, Value* arguments) { quantile(result, arguments, false); }
void builtin_quartile(Value* result, Value* arguments) { quantile(result, arguments, true); }

// With an even count the position falls halfway between the middle two: 1, 2, 3, 10 give position
// 1.5 and the result 2.5.
void builtin_median(Value* result, Value* arguments) {
    Numbers numbers = collect_arguments(arguments);
    set_number_value(*result, percentile_of_values(&numbers, 0.5));
}

// ---- PERCENTRANK ----

void builtin_percentrank(Value* result, Value* arguments) {
    check_count(arguments, 2, 2);
    double x = number_argument(&arguments[2]);
    Value& first = arguments[1];
    if (first.tag == VAL_NUMBER || first.tag == VAL_CELL) {
        // A single value: x must be that value, which then ranks at the top.
        double only = number_argument(&first);
        if (only != x) builtin_error(FN_ERR_ARG_OUT_OF_RNG);
        set_number_value(*result, 1);
        return;
    }
    if (first.tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    Numbers numbers = collect_range(first.range);
    const int n = numbers.count;
    sort_ascending(&numbers);
    const double* v = numbers.data;
    // Besides refusing x outside the data, this keeps the search below in bounds: x >= v[0] means
    // i is never lowered past 0, and x <= v[n - 1] means the scan stops before n.
    if (n == 0 || x < v[0] || x > v[n - 1]) builtin_error(FN_ERR_ARG_OUT_OF_RNG);
    int i = 0;
    while (i < n && v[i] < x) ++i;
    if (i == n || v[i] != x) --i;  // no number equals x: the last one below it
    double o = 0;
    // Adds the fraction of the gap that x has covered. For x = 5 in 1, 3, 7, i is 1 and o is (5 -
    // 3) / (7 - 3) = 0.5, so the rank is 1.5 / 2 = 0.75.
    if (v[i] != x && i + 1 < n && v[i] != v[i + 1]) o = (x - v[i]) / (v[i + 1] - v[i]);
    set_number_value(*result, (i + o) / (n - 1));
}

// ---- MODE ----

// The position of the number's first occurrence in argument order.
int first_occurrence(const Numbers& in_order, double x) {
    for (int i = 0; i < in_order.count; ++i)
        if (in_order.data[i] == x) return i;
    return in_order.count;
}

void builtin_mode(Value* result, Value* arguments) {
    Numbers in_order = collect_arguments(arguments);
    // Sorting the copy brings equal numbers together into runs, while in_order stays untouched for
    // the tie-break.
    Numbers sorted{alloc_temp_doubles(in_order.count), in_order.count};
    for (int i = 0; i < in_order.count; ++i) sorted.data[i] = in_order.data[i];
    sort_ascending(&sorted);
    // Starting at 0 makes the first run win on length alone, so the placeholder in best is never
    // looked up.
    int best_length = 0;
    double best = 0;
    for (int start = 0; start < sorted.count;) {
        int end = start;
        while (end < sorted.count && sorted.data[end] == sorted.data[start]) ++end;
        int length = end - start;
        double x = sorted.data[start];
        // Among equally long runs the number that appears first in the arguments wins: 3, 1, 1, 3
        // gives 3, although the run of 1 is met first.
        if (length > best_length ||
            (length == best_length && first_occurrence(in_order, x) < first_occurrence(in_order, best))) {
            best_length = length;
            best = x;
        }
        start = end;
    }
    // Covers both no numbers (length 0) and no repeated number (length 1).
    if (best_length <= 1) builtin_error(FN_ERR_NO_MODE);
    set_number_value(*result, best);
}

// ---- RANK ----

struct RankCount {
    double x;
    int below, above, equal;
};

// Counting on each side of x yields the rank in one walk, with neither a slot nor a sort.
void count_rank(double v, void* data) {
    RankCount* r = static_cast<RankCount*>(data);
    if (v < r->x) ++r->below;
    else if (v > r->x) ++r->above;
    else ++r->equal;
}

void builtin_rank(Value* result, Value* arguments) {
    check_count(arguments, 2, 3);
    double x = number_argument(&arguments[1]);
    if (value_is_error(arguments[2])) rethrow_error_value(arguments[2]);
    if (!value_is_range(arguments[2])) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    double order = argument_count(arguments) == 3 ? number_argument(&arguments[3]) : 0;
    RankCount r{x, 0, 0, 0};
    for_each_range_number(arguments[2].range, count_rank, &r);
    // x must equal a number in the range exactly; a value between two of them has no rank.
    if (r.equal == 0) builtin_error(FN_ERR_NUM_NOT_IN_LIST);
    // An order of 0, or none given, ranks from the largest down. For x = 7 in 9, 8, 7, 7, 5 that
    // is 2 + 1 = 3, and any other order gives 1 + 1 = 2. Equal numbers share a rank.
    set_number_value(*result, order != 0 ? r.below + 1 : r.above + 1);
}

// ---- PERMUT ----

void builtin_permut(Value* result, Value* arguments) {
    check_count(arguments, 2, 2);
    double n = number_argument(&arguments[1]);
    double k = number_argument(&arguments[2]);
    // n >= k also holds after truncation, so each factor below is at least 1.
    if (n <= 0 || k < 0 || n < k) builtin_error(FN_ERR_PERMUT);
    // The factors are counted off, since a number at or above 2^53 less one
    // is itself; the product overflows within 171 factors, and an infinite
    // one ends the walk (the evaluator turns it into an error).
    const double top = std::trunc(n), factors = std::trunc(k);
    // PERMUT(5, 2) multiplies 5 * 4 = 20; k = 0 leaves the empty product 1.
    double product = 1;
    for (double j = 0; j < factors && !std::isinf(product); j += 1) product *= top - j;
    set_number_value(*result, product);
}

// ---- TREND and FORECAST ----

void builtin_trend(Value* result, Value* arguments) {
    check_count(arguments, 3, 3);
    for (int i = 1; i <= 3; ++i)
        if (value_is_error(arguments[i])) rethrow_error_value(arguments[i]);
    if (!value_is_range(arguments[2]) || !value_is_range(arguments[3])) builtin_error(FN_ERR_IMPROP_ARG_TYPE);

    double new_x[MAX_TREND_VALUES];
    int count = 0;
    Value& first = arguments[1];
    double x;
    if (first.tag == VAL_NUMBER) {
        new_x[count++] = first.number;
    } else if (first.tag == VAL_CELL) {
        if (numeric_cell_value(reference_sheet(first), first.cell.row, first.cell.column, &x)) new_x[count++] = x;
    } else if (first.tag == VAL_RANGE) {
        RangeBounds b = range_bounds(first.range);
        // All three loops test the limit, so a full array ends the whole walk. Cells without a
        // number are skipped and leave no gap: the nth result belongs to the nth number, not to
        // the nth cell.
        for (int s = b.sheet1; s <= b.sheet2 && count < MAX_TREND_VALUES; ++s)
            for (int r = b.row1; r <= b.row2 && count < MAX_TREND_VALUES; ++r)
                for (int c = b.column1; c <= b.column2 && count < MAX_TREND_VALUES; ++c)
                    if (numeric_cell_value(s, r, c, &x)) new_x[count++] = x;
    }
    // Without a new x there is nothing to compute.
    if (count == 0) builtin_error(FN_ERR_IMPROP_ARG_TYPE);

    int orientation = line_orientation(arguments[2].range, arguments[3].range);
    if (!orientation) builtin_error(FN_ERR_IMPROP_DIM);
    Matrix line = linear_fit_coefficients(arguments[2].range, arguments[3].range, orientation);
    double values[MAX_TREND_VALUES];
    // data[0] is the slope and data[1] the intercept of the fitted line.
    for (int i = 0; i < count; ++i) values[i] = line.data[0] * new_x[i] + line.data[1];
    // Spills a column whatever the shape of the new x range, with its first element as the
    // function's own value.
    spill_matrix(count, 1, values);
    set_number_value(*result, values[0]);
}

// Evaluates the same fitted line as TREND, but for one number, so nothing is spilled.
void builtin_forecast(Value* result, Value* arguments) {
    check_count(arguments, 3, 3);
    if (value_is_error(arguments[2])) rethrow_error_value(arguments[2]);
    if (value_is_error(arguments[3])) rethrow_error_value(arguments[3]);
    if (!value_is_number(arguments[1]) || !value_is_range(arguments[2]) || !value_is_range(arguments[3]))
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    int orientation = line_orientation(arguments[2].range, arguments[3].range);
    if (!orientation) builtin_error(FN_ERR_IMPROP_DIM);
    Matrix line = linear_fit_coefficients(arguments[2].range, arguments[3].range, orientation);
    set_number_value(*result, line.data[0] * arguments[1].number + line.data[1]);
}

}  // namespace

// The functions above are local to this unit, so the entries set here are how formulas reach them.
void register_order_builtins() {
    set_builtin_entry("FREQUENCY", builtin_frequency);
    set_builtin_entry("LARGE", builtin_large);
    set_builtin_entry("SMALL", builtin_small);
    set_builtin_entry("PERCENTILE", builtin_percentile);
    set_builtin_entry("QUARTILE", builtin_quartile);
    set_builtin_entry("MEDIAN", builtin_median);
    set_builtin_entry("PERCENTRANK", builtin_percentrank);
    set_builtin_entry("MODE", builtin_mode);
    set_builtin_entry("RANK", builtin_rank);
    set_builtin_entry("PERMUT", builtin_permut);
    set_builtin_entry("TREND", builtin_trend);
    set_builtin_entry("FORECAST", builtin_forecast);
}
