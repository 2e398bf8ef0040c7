// The mathematical built-ins. Every one returns a number; every failure ends
// the call through builtin_error with a message number of the catalogue, so
// the evaluator turns it into the formula's error value. A floating-point
// fault a function does not test for itself (an overflow in SIGMOID, a
// rounding scale that overflows) is left to the evaluator, which reports a
// result that is not finite.
#include "formula/math_fns.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "formula/stat.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "model/range_util.h"

namespace {

constexpr double PI_VALUE = 3.141592653589793;
constexpr double LN_2 = 0.6931471805599453;  // divisor of LOG2
constexpr double DEGREES_FACTOR = 180 / PI_VALUE;
constexpr double RADIANS_FACTOR = PI_VALUE / 180;

// Set until RAND or GRAND first seeds the generator.
bool generator_unseeded = true;

// ---- shared helpers ----

// The two arguments of ATAN2, MOD, MODULUS and ROUND: exactly two (163),
// each dereferenced (an empty cell is 0, an error cell 63, an error value its
// own code), then both numbers (100 for a string, a text cell, a range ...).
void two_numbers(Value* arguments, double* x, double* y) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    dereference_argument(&arguments[2]);
    if (arguments[1].tag != VAL_NUMBER || arguments[2].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    *x = arguments[1].number;
    *y = arguments[2].number;
}

void no_arguments(Value* arguments) {
    if (argument_count(arguments) != 0) builtin_error(FN_ERR_NO_ARGS);
}

int cell_sheet(const Value& v) { return v.cell.sheet & RANGE_SHEET_MASK; }

// The corners of a range with first <= last on every axis.
struct Block {
    int sheet1, sheet2, row1, row2, column1, column2;
};

Block block_of(const RangeRef& r) {
    Block b;
    b.sheet1 = std::min(range_sheet1(r), range_sheet2(r));
    b.sheet2 = std::max(range_sheet1(r), range_sheet2(r));
    b.row1 = std::min(r.row1, r.row2);
    b.row2 = std::max(r.row1, r.row2);
    b.column1 = std::min<int>(r.col1, r.col2);
    b.column2 = std::max<int>(r.col1, r.col2);
    return b;
}

// A number cell of a range and its place in the range's order, sheet by
// sheet, row by row, column by column (0 for the first corner).
struct PlacedNumber {
    int64_t place;
    double x;
};

struct NumberCollection {
    Block block;
    std::vector<PlacedNumber> numbers;
};

void collect_placed_number(CellRecord* cell, void* data) {
    NumberCollection* c = static_cast<NumberCollection*>(data);
    double x;
    if (!numeric_value_of_cell(cell, &x)) return;
    const Block& b = c->block;
    int64_t rows = b.row2 - b.row1 + 1;
    int64_t columns = b.column2 - b.column1 + 1;
    int64_t place = ((static_cast<int64_t>(cell->sheet) - b.sheet1) * rows + (cell->row - b.row1)) * columns +
                    (cell->column - b.column1);
    c->numbers.push_back({place, x});
}

// The number cells of the block in its order. Only the cells that exist are
// visited (probing the positions or walking the pools, whichever is fewer),
// so a whole sheet with few cells costs what its cells cost. A cell holding
// an error fails with 63; text and empty positions are left out.
std::vector<PlacedNumber> range_numbers(const Block& b) {
    RangeRef r;
    make_range(&r, b.sheet1, b.row1, b.column1, b.sheet2, b.row2, b.column2, 0);
    NumberCollection c{b, {}};
    for_each_range_cell(r, collect_placed_number, &c);
    std::sort(c.numbers.begin(), c.numbers.end(),
              [](const PlacedNumber& p, const PlacedNumber& q) { return p.place < q.place; });
    return std::move(c.numbers);
}

// The number in the cell, 0 when it holds none; an error cell fails with 63.
double cell_number_or_zero(int sheet, int row, int column) {
    double number = 0;
    if (!numeric_cell_value(sheet, row, column, &number)) return 0;
    return number;
}

void seed_generator_once() {
    if (!generator_unseeded) return;
    srand48(static_cast<long>(std::time(nullptr)));
    generator_unseeded = false;
}

// ---- one argument ----

void fn_abs(Value* result, Value* arguments) { set_number_value(*result, std::fabs(sole_numeric_argument(arguments))); }

void fn_acos(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x < -1 || x > 1) builtin_error(FN_ERR_DOMAIN_M1_1);
    set_number_value(*result, std::acos(x));
}

void fn_asin(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x < -1 || x > 1) builtin_error(FN_ERR_DOMAIN_M1_1);
    set_number_value(*result, std::asin(x));
}

void fn_atan(Value* result, Value* arguments) { set_number_value(*result, std::atan(sole_numeric_argument(arguments))); }
void fn_cos(Value* result, Value* arguments) { set_number_value(*result, std::cos(sole_numeric_argument(arguments))); }
void fn_sin(Value* result, Value* arguments) { set_number_value(*result, std::sin(sole_numeric_argument(arguments))); }
void fn_tan(Value* result, Value* arguments) { set_number_value(*result, std::tan(sole_numeric_argument(arguments))); }

void fn_degrees(Value* result, Value* arguments) {
    set_number_value(*result, sole_numeric_argument(arguments) * DEGREES_FACTOR);
}

void fn_radians(Value* result, Value* arguments) {
    set_number_value(*result, sole_numeric_argument(arguments) * RADIANS_FACTOR);
}

// e^x. An overflow fails with 89; an underflow gives its result (0, or a
// subnormal number) and a warning line naming the cell on standard error.
void fn_exp(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    errno = 0;
    double y = std::exp(x);
    if (errno == ERANGE) {
        if (!is_underflow_result(y)) builtin_error(FN_ERR_FLOAT);
        int sheet = 0, row = 0, column = 0;
        evaluating_cell(&sheet, &row, &column);
        const char* letters = column_letters(column);
        // The catalogue only accepts a replacement text with the same
        // conversions, so the text is a safe format for these arguments.
        std::fprintf(stderr, message_text(EXP_UNDERFLOWS), letters ? letters : "", row);
        std::fputc('\n', stderr);
    }
    set_number_value(*result, y);
}

void fn_int(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    set_number_value(*result, x > 0 ? std::floor(x) : std::ceil(x));
}

void fn_frac(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    set_number_value(*result, x - (x > 0 ? std::floor(x) : std::ceil(x)));
}

void fn_ceil(Value* result, Value* arguments) { set_number_value(*result, std::ceil(sole_numeric_argument(arguments))); }
void fn_floor(Value* result, Value* arguments) { set_number_value(*result, std::floor(sole_numeric_argument(arguments))); }

void fn_ln(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x <= 0) builtin_error(FN_ERR_DOMAIN_GT_0);
    set_number_value(*result, std::log(x));
}

void fn_log2(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x <= 0) builtin_error(FN_ERR_DOMAIN_GT_0);
    set_number_value(*result, std::log(x) / LN_2);
}

// LOG and LOG10.
void fn_log10(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x <= 0) builtin_error(FN_ERR_DOMAIN_GT_0);
    set_number_value(*result, std::log10(x));
}

void fn_sqrt(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x < 0) builtin_error(FN_ERR_ARG_IS_NEG);
    set_number_value(*result, std::sqrt(x));
}

// COSH and SINH: the library's range error fails with 89 for an overflow;
// the sine of a subnormal number (a range error too) is that number.
void hyperbolic(Value* result, Value* arguments, double (*function)(double)) {
    double x = sole_numeric_argument(arguments);
    errno = 0;
    double y = function(x);
    if (errno == ERANGE && !is_underflow_result(y)) builtin_error(FN_ERR_FLOAT);
    set_number_value(*result, y);
}

void fn_cosh(Value* result, Value* arguments) { hyperbolic(result, arguments, [](double x) { return std::cosh(x); }); }
void fn_sinh(Value* result, Value* arguments) { hyperbolic(result, arguments, [](double x) { return std::sinh(x); }); }
void fn_tanh(Value* result, Value* arguments) { set_number_value(*result, std::tanh(sole_numeric_argument(arguments))); }

void fn_acosh(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x < 1) builtin_error(FN_ERR_DOMAIN_GE_1);
    set_number_value(*result, std::acosh(x));
}

void fn_asinh(Value* result, Value* arguments) { set_number_value(*result, std::asinh(sole_numeric_argument(arguments))); }

void fn_atanh(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x <= -1 || x >= 1) builtin_error(FN_ERR_DOMAIN_M1_1_NE);
    set_number_value(*result, std::atanh(x));
}

void fn_sigmoid(Value* result, Value* arguments) {
    set_number_value(*result, 1 / (1 + std::exp(sole_numeric_argument(arguments))));
}

void fn_gamma(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x <= 0) builtin_error(FN_ERR_DOMAIN_GT_0);
    double lg = log_gamma(x);
    errno = 0;
    double y = std::exp(lg);
    if (errno == ERANGE && !is_underflow_result(y)) builtin_error(FN_ERR_FLOAT);
    set_number_value(*result, y);
}

void fn_lngamma(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (x <= 0) builtin_error(FN_ERR_DOMAIN_GT_0);
    set_number_value(*result, log_gamma(x));
}

// x! for the integers 0..170: exact products up to 20!, the gamma function
// above.
void fn_fact(Value* result, Value* arguments) {
    double x = sole_numeric_argument(arguments);
    if (!(x >= 0 && x <= 170)) builtin_error(FN_ERR_DOMAIN_0_170);
    if (x != std::floor(x)) builtin_error(FN_ERR_ARG_INT);
    double factorial = 1;
    if (x > 20) {
        factorial = std::exp(log_gamma(x + 1));
    } else {
        for (double k = x; k >= 2; --k) factorial *= k;
    }
    set_number_value(*result, factorial);
}

// ---- two arguments ----

// ATAN2(x, y): the angle of the point (x, y), -pi..pi.
void fn_atan2(Value* result, Value* arguments) {
    double x, y;
    two_numbers(arguments, &x, &y);
    if (x == 0 && y == 0) builtin_error(FN_ERR_1_ARG_NE_0);
    set_number_value(*result, std::atan2(y, x));
}

// The remainder with the sign of x (0 or the sign of x).
void fn_mod(Value* result, Value* arguments) {
    double x, y;
    two_numbers(arguments, &x, &y);
    if (y == 0) builtin_error(FN_ERR_DIV_0);
    double r = x - y * std::floor(x / y);
    if (((x < 0) != (y < 0)) && r != 0) r -= y;
    set_number_value(*result, r);
}

// The remainder with the sign of y.
void fn_modulus(Value* result, Value* arguments) {
    double x, y;
    two_numbers(arguments, &x, &y);
    if (y == 0) builtin_error(FN_ERR_DIV_0);
    set_number_value(*result, x - y * std::floor(x / y));
}

// x rounded half away from zero to places decimals (places truncated toward
// zero, -15..15; negative places round left of the point).
void fn_round(Value* result, Value* arguments) {
    double x, p;
    two_numbers(arguments, &x, &p);
    double places = std::trunc(p);
    if (!(places >= -15 && places <= 15)) builtin_error(FN_ERR_PLACES_M15_15);
    double rounded;
    if (places >= 0) {
        double scale = std::pow(10.0, places);
        rounded = x > 0 ? std::floor(x * scale + 0.5) / scale : std::ceil(x * scale - 0.5) / scale;
    } else {
        // Left of the point the scale 10^places has no exact double, and
        // dividing by it leaves whole hundreds or millions a little off
        // (4e15 would come out as 3999999999999999.5). Its reciprocal
        // 10^-places is exact, so the steps are taken with that instead.
        double step = std::pow(10.0, -places);
        rounded = x > 0 ? std::floor(x / step + 0.5) * step : std::ceil(x / step - 0.5) * step;
    }
    set_number_value(*result, rounded);
}

// ---- no arguments ----

void fn_pi(Value* result, Value* arguments) {
    no_arguments(arguments);
    set_number_value(*result, PI_VALUE);
}

void fn_rand(Value* result, Value* arguments) {
    no_arguments(arguments);
    seed_generator_once();
    set_number_value(*result, drand48());
}

// The sum of twelve uniform draws less 6: about standard normal, in -6..6.
void fn_grand(Value* result, Value* arguments) {
    no_arguments(arguments);
    seed_generator_once();
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += drand48();
    set_number_value(*result, sum - 6);
}

// ---- lists and ranges ----

// The square root of the sum of the squares of every number among the
// arguments: numbers, number cells and the number cells of ranges.
void fn_veclen(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    double total = 0;
    for (int i = 1; i <= count; ++i) {
        const Value& v = arguments[i];
        switch (v.tag) {
        case VAL_NUMBER: {
            double x = v.number;
            total += x * x;
            break;
        }
        case VAL_CELL: {
            double x = 0;
            if (numeric_cell_value(cell_sheet(v), v.cell.row, v.cell.column, &x)) total += x * x;
            break;
        }
        case VAL_RANGE:
            for (const PlacedNumber& n : range_numbers(block_of(v.range))) total += n.x * n.x;
            break;
        case VAL_ERROR:
            builtin_error(static_cast<int>(v.error.code));
        default:
            break;  // strings and anything else add nothing
        }
    }
    set_number_value(*result, std::sqrt(total));
}

// A line of cells: a range with at most one of its three spans non-zero.
bool is_line(const Block& b) {
    int spread = (b.sheet2 != b.sheet1) + (b.row2 != b.row1) + (b.column2 != b.column1);
    return spread <= 1;
}

int line_length(const Block& b) {
    return (b.sheet2 - b.sheet1) + (b.row2 - b.row1) + (b.column2 - b.column1) + 1;
}

// DOT and SUMPRODUCT: the sum of the products of paired cells of two ranges.
// Ranges of the same shape pair the cells at the same offset; two lines of
// the same length (rows, columns or sheet lines, in any mix) pair their
// cells in order. A cell without a number counts as 0.
void fn_dot(Value* result, Value* arguments) {
    if (argument_count(arguments) != 2) builtin_error(FN_ERR_ARG_CNT_WRONG);
    if (arguments[1].tag != VAL_RANGE || arguments[2].tag != VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    Block a = block_of(arguments[1].range);
    Block b = block_of(arguments[2].range);
    bool same_shape = a.sheet2 - a.sheet1 == b.sheet2 - b.sheet1 && a.row2 - a.row1 == b.row2 - b.row1 &&
                      a.column2 - a.column1 == b.column2 - b.column1;
    if (!same_shape && !(is_line(a) && is_line(b) && line_length(a) == line_length(b)))
        builtin_error(FN_ERR_RANGE_DIMS);
    // Paired cells have the same place in their ranges: the offset from the
    // first corner for ranges of one shape, the position along the line for
    // lines. Only the number cells of either range are visited; the pairs
    // are added in the order of their places, so the sum is the one a walk
    // over every position gives (a pair without two numbers adds 0 * x).
    std::vector<PlacedNumber> x = range_numbers(a);
    std::vector<PlacedNumber> y = range_numbers(b);
    double sum = 0;
    size_t i = 0, j = 0;
    while (i < x.size() || j < y.size()) {
        int64_t place = std::min(i < x.size() ? x[i].place : INT64_MAX, j < y.size() ? y[j].place : INT64_MAX);
        double p = i < x.size() && x[i].place == place ? x[i++].x : 0;
        double q = j < y.size() && y[j].place == place ? y[j++].x : 0;
        sum += p * q;
    }
    set_number_value(*result, sum);
}

// A coefficient of POLY: a number, or a cell holding a number (101 for
// anything else, 63 for an error cell).
double coefficient_at(int sheet, int row, int column) {
    double c = 0;
    if (!numeric_cell_value(sheet, row, column, &c)) builtin_error(FN_ERR_IMPROP_COEF_TYPE);
    return c;
}

// POLY(x, coefficients...): the polynomial in x with its coefficients listed
// from the highest power down, by Horner's rule.
void fn_poly(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    if (count < 2) builtin_error(FN_ERR_ARG_CNT_LT_2);
    const Value& first = arguments[1];
    double x = 0;
    switch (first.tag) {
    case VAL_NUMBER:
        x = first.number;
        break;
    case VAL_CELL:
        x = cell_number_or_zero(cell_sheet(first), first.cell.row, first.cell.column);
        break;
    case VAL_ERROR:
        builtin_error(static_cast<int>(first.error.code));
    default:
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
    double sum = 0;
    for (int i = 2; i <= count; ++i) {
        const Value& v = arguments[i];
        switch (v.tag) {
        case VAL_NUMBER:
            sum = sum * x + v.number;
            break;
        case VAL_CELL:
            sum = sum * x + coefficient_at(cell_sheet(v), v.cell.row, v.cell.column);
            break;
        case VAL_RANGE: {
            Block b = block_of(v.range);
            for (int sheet = b.sheet1; sheet <= b.sheet2; ++sheet)
                for (int row = b.row1; row <= b.row2; ++row)
                    for (int column = b.column1; column <= b.column2; ++column)
                        sum = sum * x + coefficient_at(sheet, row, column);
            break;
        }
        case VAL_ERROR:
            builtin_error(static_cast<int>(v.error.code));
        default:
            builtin_error(FN_ERR_IMPROP_COEF_TYPE);
        }
    }
    set_number_value(*result, sum);
}

}  // namespace

void mark_random_generator_unseeded() { generator_unseeded = true; }

void register_math_builtins() {
    static const struct {
        const char* name;
        BuiltinEntry entry;
    } entries[] = {
        {"ABS", fn_abs},         {"ACOS", fn_acos},       {"ACOSH", fn_acosh},     {"ASIN", fn_asin},
        {"ASINH", fn_asinh},     {"ATAN", fn_atan},       {"ATAN2", fn_atan2},     {"ATANH", fn_atanh},
        {"CEIL", fn_ceil},       {"COS", fn_cos},         {"COSH", fn_cosh},       {"DEGREES", fn_degrees},
        {"DOT", fn_dot},         {"EXP", fn_exp},         {"FACT", fn_fact},       {"FLOOR", fn_floor},
        {"FRAC", fn_frac},       {"GAMMA", fn_gamma},     {"GRAND", fn_grand},     {"INT", fn_int},
        {"LN", fn_ln},           {"LNGAMMA", fn_lngamma}, {"LOG", fn_log10},       {"LOG10", fn_log10},
        {"LOG2", fn_log2},       {"MOD", fn_mod},         {"MODULUS", fn_modulus}, {"PI", fn_pi},
        {"POLY", fn_poly},       {"RADIANS", fn_radians}, {"RAND", fn_rand},       {"ROUND", fn_round},
        {"SIGMOID", fn_sigmoid}, {"SIN", fn_sin},         {"SINH", fn_sinh},       {"SQRT", fn_sqrt},
        {"SUMPRODUCT", fn_dot},  {"TAN", fn_tan},         {"TANH", fn_tanh},       {"VECLEN", fn_veclen},
    };
    for (const auto& e : entries) set_builtin_entry(e.name, e.entry);
}
