// Statistical aggregates and tests: sums, means, extremes, variances and
// standard deviations over lists of numbers, cells and ranges; COUNT; the
// cumulative t and F distributions; the t tests, the F test and the
// correlation coefficient.
//
// Variances and everything built on them (SSE, STD, the tests, CORR) take
// the sum of squared deviations from Welford's running update rather than
// from Q - S*S/n: both agree in exact arithmetic, but the difference of the
// two large sums cancels catastrophically (equal values could come out
// negative, VAR(1e9+1, 1e9+2, 1e9+3) as 0).
#include "formula/builtin_registry.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "formula/stat.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"

namespace {

int reference_sheet(const Value& v) { return v.cell.sheet & RANGE_SHEET_MASK; }

// ---------------------------------------------------------------------------
// Reading the arguments of the aggregates

using NumberVisitor = void (*)(double x, void* data);

struct Aggregate {
    SampleMoments moments;  // n, S, Q and the squared deviations
    double smallest;
    double largest;
    double log_sum;         // GMEAN
    double reciprocal_sum;  // HMEAN
};

void clear_aggregate(Aggregate* a) {
    clear_sample_moments(&a->moments);
    a->smallest = DBL_MAX;
    a->largest = -DBL_MAX;
    a->log_sum = 0;
    a->reciprocal_sum = 0;
}

void visit_moments(double x, void* data) {
    Aggregate* a = static_cast<Aggregate*>(data);
    add_sample(&a->moments, x);
    if (x < a->smallest) a->smallest = x;
    if (x > a->largest) a->largest = x;
}

double positive_log(double x) {
    if (x <= 0) builtin_error(FN_ERR_OP_LE_0);
    return std::log(x);
}

double nonzero_reciprocal(double x) {
    if (x == 0) builtin_error(FN_ERR_OP_EQ_0);
    return 1 / x;
}

void visit_log(double x, void* data) {
    Aggregate* a = static_cast<Aggregate*>(data);
    a->log_sum += positive_log(x);
    a->moments.count += 1;
}

void visit_reciprocal(double x, void* data) {
    Aggregate* a = static_cast<Aggregate*>(data);
    a->reciprocal_sum += nonzero_reciprocal(x);
    a->moments.count += 1;
}

Aggregate aggregate_arguments(Value* arguments, NumberVisitor visit = visit_moments) {
    Aggregate a;
    clear_aggregate(&a);
    for_each_argument_number(arguments, visit, &a);
    return a;
}

// n, failing with the message when there are no numbers.
double count_at_least_one(const Aggregate& a, int message) {
    if (a.moments.count < 1) builtin_error(message);
    return a.moments.count;
}

// ---------------------------------------------------------------------------
// SUM and its relatives

void builtin_sum(Value* result, Value* arguments) {
    set_number_value(*result, aggregate_arguments(arguments).moments.sum);
}

void builtin_ssq(Value* result, Value* arguments) {
    set_number_value(*result, aggregate_arguments(arguments).moments.sum_squares);
}

void builtin_sse(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    count_at_least_one(a, FN_ERR_POP_LT_1);
    set_number_value(*result, a.moments.deviations);
}

void builtin_avg(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    double n = count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, a.moments.sum / n);
}

void builtin_gmean(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments, visit_log);
    double n = count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, std::exp(a.log_sum / n));
}

void builtin_hmean(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments, visit_reciprocal);
    double n = count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, n / a.reciprocal_sum);
}

void builtin_msq(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    double n = count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, a.moments.sum_squares / n);
}

void builtin_rms(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    double n = count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, std::sqrt(a.moments.sum_squares / n));
}

void builtin_min(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, a.smallest);
}

void builtin_max(Value* result, Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    count_at_least_one(a, FN_ERR_SAMPLE_SIZE_LT_1);
    set_number_value(*result, a.largest);
}

// Population variance.
double population_variance(Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    double n = count_at_least_one(a, FN_ERR_POP_LT_1);
    return a.moments.deviations / n;
}

// Sample variance.
double sample_variance(Value* arguments) {
    Aggregate a = aggregate_arguments(arguments);
    if (a.moments.count <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    return a.moments.deviations / (a.moments.count - 1);
}

void builtin_var(Value* result, Value* arguments) { set_number_value(*result, population_variance(arguments)); }
void builtin_std(Value* result, Value* arguments) { set_number_value(*result, std::sqrt(population_variance(arguments))); }
void builtin_vars(Value* result, Value* arguments) { set_number_value(*result, sample_variance(arguments)); }
void builtin_stds(Value* result, Value* arguments) { set_number_value(*result, std::sqrt(sample_variance(arguments))); }

// ---------------------------------------------------------------------------
// VSUM: the sum of what the cells show

// The number the cell's display begins with (0 for none, and for no cell or
// a format-only cell). Dollar and comma formats are shown as fixed with the
// same places for the reading (their currency sign and separators would stop
// the conversion), then put back.
double displayed_cell_number(int workbook, CellRecord* cell) {
    if (!cell || cell_kind(cell) == CELL_FORMAT_ONLY) return 0;
    // Brings a formula that is not current up to date first.
    CellValue value;
    get_cell_value(workbook, cell->sheet, cell->row, cell->column, &value);
    if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
    if (cell_value_form(cell) == VALUE_ERROR) builtin_error(FN_ERR_CELL_ERROR);

    int own_format = cell_format(cell);
    int own_places = cell_places(cell);
    int format = own_format;
    int places = own_places;
    if (format == NUMBER_FORMAT_DOLLARS || format == NUMBER_FORMAT_COMMA) {
        format = NUMBER_FORMAT_FIXED;
    } else if (format == NUMBER_FORMAT_DEFAULT) {
        int default_code, default_places;
        default_format(workbook, &default_code, &default_places);
        if (default_code == NUMBER_FORMAT_DOLLARS || default_code == NUMBER_FORMAT_COMMA) {
            format = NUMBER_FORMAT_FIXED;
            places = default_places;
        }
    }
    set_cell_format(cell, format);
    set_cell_places(cell, places);
    const char* text = cell_display_text(workbook, cell, nullptr);
    // Leading blanks skipped, the longest leading number read, 0 for none. A
    // text such as "nan" or "infinity" is a word, not a number.
    double x = std::strtod(text, nullptr);
    set_cell_format(cell, own_format);
    set_cell_places(cell, own_places);
    return std::isfinite(x) ? x : 0;
}

struct DisplayedSum {
    int workbook;
    double sum;
};

void visit_displayed_cell(CellRecord* cell, void* data) {
    DisplayedSum* d = static_cast<DisplayedSum*>(data);
    d->sum += displayed_cell_number(d->workbook, cell);
}

void builtin_vsum(Value* result, Value* arguments) {
    DisplayedSum d = {evaluating_workbook(), 0};
    int count = argument_count(arguments);
    for (int i = 1; i <= count; ++i) {
        const Value& a = arguments[i];
        switch (a.tag) {
        case VAL_NUMBER:
            d.sum += a.number;
            break;
        case VAL_CELL:
            d.sum += displayed_cell_number(d.workbook,
                                           find_cell(d.workbook, reference_sheet(a), a.cell.row, a.cell.column));
            break;
        case VAL_RANGE:
            for_each_range_cell(a.range, visit_displayed_cell, &d);
            break;
        case VAL_ERROR:
            rethrow_error_value(a);
        default:
            break;
        }
    }
    set_number_value(*result, d.sum);
}

// ---------------------------------------------------------------------------
// COUNT

void count_range_cell(CellRecord*, void* data) { *static_cast<double*>(data) += 1; }

void builtin_count(Value* result, Value* arguments) {
    int workbook = evaluating_workbook();
    double count = 0;
    int arguments_given = argument_count(arguments);
    for (int i = 1; i <= arguments_given; ++i) {
        const Value& a = arguments[i];
        switch (a.tag) {
        case VAL_NUMBER:
        case VAL_STRING:
            count += 1;
            break;
        case VAL_CELL: {
            CellRecord* cell = find_cell(workbook, reference_sheet(a), a.cell.row, a.cell.column);
            if (cell && cell_kind(cell) != CELL_FORMAT_ONLY) count += 1;
            break;
        }
        case VAL_RANGE:
            for_each_range_cell(a.range, count_range_cell, &count);
            break;
        case VAL_ERROR:
            rethrow_error_value(a);
        default:
            break;
        }
    }
    set_number_value(*result, count);
}

// ---------------------------------------------------------------------------
// Tail probabilities under the failure flag

// The incomplete beta routines report non-convergence through the shared
// failure flag. The flag may already be set by an error that a nested
// evaluation trapped earlier in the same formula (ISERROR), so it is
// cleared for the call and put back afterwards; a flag the call set ends
// the evaluation with FN_ERR_FLOAT.
int begin_tail_probability() {
    int saved = formula_failed();
    set_formula_failed(0);
    return saved;
}

void end_tail_probability(int saved) {
    if (formula_failed()) builtin_error(FN_ERR_FLOAT);
    set_formula_failed(saved);
}

double checked_student_t_two_tail(double df, double t) {
    int saved = begin_tail_probability();
    double p = student_t_two_tail(df, t);
    end_tail_probability(saved);
    return p;
}

double checked_f_upper_tail(double df1, double df2, double x) {
    int saved = begin_tail_probability();
    double p = f_distribution_upper_tail(df1, df2, x);
    end_tail_probability(saved);
    return p;
}

// ---------------------------------------------------------------------------
// T and F

// Argument i dereferenced; it must then be a number.
double number_argument(Value* arguments, int i) {
    dereference_argument(&arguments[i]);
    if (arguments[i].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    return arguments[i].number;
}

// Cumulative Student t: P(T <= t).
void builtin_t(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    double df = number_argument(arguments, 1);
    double t = number_argument(arguments, 2);
    if (df <= 0) builtin_error(FN_ERR_DF_GT_0);
    double p = checked_student_t_two_tail(df, t);
    set_number_value(*result, t > 0 ? 1 - p / 2 : p / 2);
}

// Cumulative F: P(F <= x).
void builtin_f(Value* result, Value* arguments) {
    if (argument_count(arguments) != 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    double df1 = number_argument(arguments, 1);
    double df2 = number_argument(arguments, 2);
    double x = number_argument(arguments, 3);
    if (df1 <= 0 || df2 <= 0) builtin_error(FN_ERR_DF_GT_0);
    if (x < 0) builtin_error(FN_ERR_F_GE_0);
    set_number_value(*result, 1 - checked_f_upper_tail(df1, df2, x));
}

// ---------------------------------------------------------------------------
// The tests

// Two range arguments, after the count and the error values.
void check_two_ranges(Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    if (arguments[1].tag == VAL_ERROR) rethrow_error_value(arguments[1]);
    if (arguments[2].tag == VAL_ERROR) rethrow_error_value(arguments[2]);
    if (arguments[1].tag != VAL_RANGE || arguments[2].tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
}

SampleMoments range_moments(const RangeRef& range) {
    SampleMoments m;
    clear_sample_moments(&m);
    accumulate_range_moments(range, &m);
    return m;
}

// One-sample t test of the range's mean against mu.
void builtin_ttest(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[2]);
    if (arguments[1].tag == VAL_ERROR) rethrow_error_value(arguments[1]);
    if (arguments[1].tag != VAL_RANGE || arguments[2].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    double mu = arguments[2].number;
    SampleMoments m = range_moments(arguments[1].range);
    double n = m.count;
    if (n <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    double ss = m.deviations;
    if (ss == 0) {
        set_number_value(*result, 1);
        return;
    }
    double t = (m.sum / n - mu) * std::sqrt(n * (n - 1) / ss);
    set_number_value(*result, checked_student_t_two_tail(n - 1, t));
}

// The pairs of two ranges of equal shape: every value cell of A with the
// position at the same offset in B. One number of a pair alone ends the
// call with FN_ERR_SAMPLE_MISSING; pairs without numbers are skipped.
struct PairWalk {
    RangeRef a;
    RangeRef b;
    void (*visit)(double x, double y, void* data);
    void* data;
};

void visit_pair_cell(CellRecord* cell, void* data) {
    const PairWalk* w = static_cast<const PairWalk*>(data);
    double x = 0, y = 0;
    int has_x = numeric_value_of_cell(cell, &x);
    int sheet = range_sheet1(w->b) + (static_cast<int>(cell->sheet) - range_sheet1(w->a));
    int row = w->b.row1 + (static_cast<int>(cell->row) - w->a.row1);
    int column = w->b.col1 + (static_cast<int>(cell->column) - w->a.col1);
    // The sheet spans are not compared, so B's partner may lie past the last sheet.
    int has_y = sheet >= 1 && sheet <= MAX_SHEETS && numeric_cell_value(sheet, row, column, &y);
    if (has_x != has_y) builtin_error(FN_ERR_SAMPLE_MISSING);
    if (has_x) w->visit(x, y, w->data);
}

void for_each_pair(const RangeRef& a, const RangeRef& b, void (*visit)(double x, double y, void* data), void* data) {
    if (a.row2 - a.row1 != b.row2 - b.row1 || a.col2 - a.col1 != b.col2 - b.col1) builtin_error(FN_ERR_RNG_DIM_EQ);
    PairWalk w = {a, b, visit, data};
    for_each_range_cell(a, visit_pair_cell, &w);
}

void visit_difference(double x, double y, void* data) { add_sample(static_cast<SampleMoments*>(data), x - y); }

// Paired t test on the differences a - b.
void builtin_pttest(Value* result, Value* arguments) {
    check_two_ranges(arguments);
    SampleMoments d;
    clear_sample_moments(&d);
    for_each_pair(arguments[1].range, arguments[2].range, visit_difference, &d);
    double n = d.count;
    if (n <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    double ss = d.deviations;
    if (ss == 0) {
        set_number_value(*result, 1);
        return;
    }
    double t = d.sum / n * std::sqrt(n * (n - 1) / ss);
    set_number_value(*result, checked_student_t_two_tail(n - 1, t));
}

// Two-sample t test with equal variances (pooled).
void builtin_ttest2ev(Value* result, Value* arguments) {
    check_two_ranges(arguments);
    SampleMoments a = range_moments(arguments[1].range);
    SampleMoments b = range_moments(arguments[2].range);
    double n1 = a.count, n2 = b.count;
    if (n1 + n2 <= 2) builtin_error(FN_ERR_POOL_LT_3);
    double df = n1 + n2 - 2;
    double s = std::sqrt((a.deviations + b.deviations) / df * (1 / n1 + 1 / n2));
    if (s == 0) {
        set_number_value(*result, 1);
        return;
    }
    set_number_value(*result, checked_student_t_two_tail(df, (a.sum / n1 - b.sum / n2) / s));
}

// Two-sample t test with unequal variances (Welch; the degrees of freedom
// are not rounded).
void builtin_ttest2uv(Value* result, Value* arguments) {
    check_two_ranges(arguments);
    SampleMoments a = range_moments(arguments[1].range);
    SampleMoments b = range_moments(arguments[2].range);
    double n1 = a.count, n2 = b.count;
    if (n1 <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    if (n2 <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    double v1 = a.deviations / (n1 * (n1 - 1));
    double v2 = b.deviations / (n2 * (n2 - 1));
    double s = std::sqrt(v1 + v2);
    if (s == 0) {
        set_number_value(*result, 1);
        return;
    }
    double df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1) + v2 * v2 / (n2 - 1));
    set_number_value(*result, checked_student_t_two_tail(df, (a.sum / n1 - b.sum / n2) / s));
}

// Two-sided F test of equal variances.
void builtin_ftest(Value* result, Value* arguments) {
    check_two_ranges(arguments);
    SampleMoments a = range_moments(arguments[1].range);
    SampleMoments b = range_moments(arguments[2].range);
    double n1 = a.count, n2 = b.count;
    if (n1 <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    double var1 = a.deviations / (n1 - 1);
    if (n2 <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
    double var2 = b.deviations / (n2 - 1);
    double f, df1, df2;
    if (var1 == 0 && var2 == 0) {
        f = 1;
        df1 = n1 - 1;
        df2 = n2 - 1;
    } else if (var1 < var2) {
        f = var2 / var1;
        df1 = n2 - 1;
        df2 = n1 - 1;
    } else {
        f = var1 / var2;
        df1 = n1 - 1;
        df2 = n2 - 1;
    }
    double p = 2 * checked_f_upper_tail(df1, df2, f);
    set_number_value(*result, p > 1 ? 2 - p : p);
}

// Running co-moments of pairs (Welford): the sums of squared deviations of
// x and of y and the sum of the products of their deviations.
struct PairMoments {
    double count;
    double mean_x;
    double mean_y;
    double deviations_xx;
    double deviations_yy;
    double deviations_xy;
};

void visit_pair_moments(double x, double y, void* data) {
    PairMoments* m = static_cast<PairMoments*>(data);
    m->count += 1;
    double dx = x - m->mean_x;
    double dy = y - m->mean_y;
    m->mean_x += dx / m->count;
    m->mean_y += dy / m->count;
    m->deviations_xx += dx * (x - m->mean_x);
    m->deviations_yy += dy * (y - m->mean_y);
    m->deviations_xy += dx * (y - m->mean_y);
}

// Pearson's correlation coefficient. (n Sxy - Sx Sy) / sqrt((n Qx - Sx^2)
// (n Qy - Sy^2)) is the same ratio as the co-moments give; constant data
// leave 0 / 0, which the evaluator turns into an error.
void builtin_corr(Value* result, Value* arguments) {
    check_two_ranges(arguments);
    PairMoments m = {0, 0, 0, 0, 0, 0};
    for_each_pair(arguments[1].range, arguments[2].range, visit_pair_moments, &m);
    set_number_value(*result, m.deviations_xy / (std::sqrt(m.deviations_xx) * std::sqrt(m.deviations_yy)));
}

}  // namespace

void register_stat_builtins() {
    set_builtin_entry("AVG", builtin_avg);
    set_builtin_entry("CORR", builtin_corr);
    set_builtin_entry("COUNT", builtin_count);
    set_builtin_entry("F", builtin_f);
    set_builtin_entry("FTEST", builtin_ftest);
    set_builtin_entry("GMEAN", builtin_gmean);
    set_builtin_entry("HMEAN", builtin_hmean);
    set_builtin_entry("MAX", builtin_max);
    set_builtin_entry("MIN", builtin_min);
    set_builtin_entry("MSQ", builtin_msq);
    set_builtin_entry("PTTEST", builtin_pttest);
    set_builtin_entry("RMS", builtin_rms);
    set_builtin_entry("SSE", builtin_sse);
    set_builtin_entry("SSQ", builtin_ssq);
    set_builtin_entry("STD", builtin_std);
    set_builtin_entry("STDS", builtin_stds);
    set_builtin_entry("SUM", builtin_sum);
    set_builtin_entry("T", builtin_t);
    set_builtin_entry("TTEST", builtin_ttest);
    set_builtin_entry("TTEST2EV", builtin_ttest2ev);
    set_builtin_entry("TTEST2UV", builtin_ttest2uv);
    set_builtin_entry("VAR", builtin_var);
    set_builtin_entry("VARS", builtin_vars);
    set_builtin_entry("VSUM", builtin_vsum);
}
