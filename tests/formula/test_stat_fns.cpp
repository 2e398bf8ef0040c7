// The statistical aggregates and tests on a real workbook: what numbers,
// cells, ranges with texts, blanks and errors contribute; the errors of
// empty and too small samples; numerically stable variances; VSUM's
// displayed values; COUNT; the t and F distributions and tests; and the
// numerical routines (log gamma, incomplete beta, t and F tails) against
// reference values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formula/builtin_registry.h"
#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "formula/stat.h"
#include "eval_fixture.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"

namespace {

// Expected outcome: a number within a tolerance (0: exactly), or an error.
Case Num(const char* f, double n, double tolerance = 0) {
    return {f, tolerance == 0 ? exact_result(n) : near_result(n, tolerance)};
}
Case Err(const char* f, int e) { return {f, error_result(e)}; }

struct StatFunctionsTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        eval_row = 200;  // as a formula text, outside every range used here
        eval_column = 30;
        eval_through_text = true;
        install_builtin_entries();
        // Column A: 1, 2, a text, an empty position, 4 (numbers 1, 2, 4).
        number(1, 0, 1);
        number(2, 0, 2);
        text(3, 0, "text");
        number(5, 0, 4);
        // B1: a cell holding an error (1/0).
        ASSERT_EQ(set_cell_formula(book, 1, 1, 1, 1, "=1/0", nullptr, nullptr), 1);
        // C1 and C2: format-only cells.
        CellAttributes bold = {};
        bold.font_style = 1;
        ASSERT_NE(create_format_only_cell(book, 1, 1, 2, &bold), nullptr);
        ASSERT_NE(create_format_only_cell(book, 1, 2, 2, &bold), nullptr);
        // D1..D3 equal numbers; E1..E3 1, 2, 3 and F1..F3 2, 4, 6 and G1..G3
        // 3, 2, 1 (correlations); H1..H4 1, 3, 5, 7.
        for (int r = 1; r <= 3; ++r) {
            number(r, 3, 5);
            number(r, 4, r);
            number(r, 5, 2 * r);
            number(r, 6, 4 - r);
        }
        for (int r = 1; r <= 4; ++r) number(r, 7, 2 * r - 1);
        // Paired samples: K1..K3 1, 2, 3 with L1..L3 2, 4, 5; L4 has a number
        // while K4 is empty (the pair is skipped). M1..M3 1, 2, 3 with N1 and
        // N3 only (N2 empty: a pair with one number).
        for (int r = 1; r <= 3; ++r) number(r, 10, r);
        number(1, 11, 2);
        number(2, 11, 4);
        number(3, 11, 5);
        number(4, 11, 7);
        for (int r = 1; r <= 3; ++r) number(r, 12, r);
        number(1, 13, 1);
        number(3, 13, 3);
        // A formula cell with a number: P1 = A1 + A2.
        ASSERT_EQ(set_cell_formula(book, 1, 1, 15, 1, "=A1+A2", nullptr, nullptr), 1);
        evaluate_formula_cell(book, find_cell(book, 1, 1, 15));
        // Z1..Z9 stays empty.
    }
};

TEST_F(StatFunctionsTest, AggregatesOverNumbersCellsAndRanges) {
    const Case cases[] = {
        // Ranges contribute their number cells only: A1..A5 is 1, 2, 4.
        Num("SUM(A1..A5)", 7),
        Num("SUM(A1..A5, 10)", 17),
        Num("SUM(A1, A2, A5)", 7),
        Num("SUM(A3)", 0),   // a text cell adds nothing
        Num("SUM(A4)", 0),   // an empty position adds nothing
        Num("SUM(\"5\", 2)", 2),
        Num("SUM(P1..P1, C1)", 3),  // a formula's number; a format-only cell adds nothing
        Num("SSQ(A1..A5)", 21),
        Num("SSE(A1..A5)", 14.0 / 3, 1e-13),
        Num("AVG(A1..A5)", 7.0 / 3, 1e-15),
        Num("GMEAN(A1..A5)", 2, 1e-15),
        Num("HMEAN(A1..A5)", 12.0 / 7, 1e-15),
        Num("MSQ(A1..A5)", 7),
        Num("RMS(A1..A5)", std::sqrt(7.0), 1e-15),
        Num("MIN(A1..A5)", 1),
        Num("MAX(A1..A5)", 4),
        Num("MIN(-5, A1..A5)", -5),
        Num("MAX(-5, -7)", -5),
        Num("VAR(A1..A5)", 14.0 / 9, 1e-14),
        Num("STD(A1..A5)", std::sqrt(14.0 / 9), 1e-14),
        Num("VARS(A1..A5)", 7.0 / 3, 1e-14),
        Num("STDS(A1..A5)", std::sqrt(7.0 / 3), 1e-14),
        Num("SUM(A1..A5, Z1..Z9)", 7),
        // Empty ranges.
        Num("SUM(Z1..Z9)", 0),
        Num("SSQ(Z1..Z9)", 0),
        Err("SSE(Z1..Z9)", FN_ERR_POP_LT_1),
        Err("AVG(Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_1),
        Err("GMEAN(Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_1),
        Err("HMEAN(Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_1),
        Err("MSQ(Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_1),
        Err("RMS(Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_1),
        Err("MIN(A3..A4)", FN_ERR_SAMPLE_SIZE_LT_1),  // only a text
        Err("MAX(Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_1),
        Err("VAR(Z1..Z9)", FN_ERR_POP_LT_1),
        Err("STD(Z1..Z9)", FN_ERR_POP_LT_1),
        Err("VARS(5)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("STDS(A1..A1)", FN_ERR_SAMPLE_SIZE_LT_2),
        Num("VAR(5)", 0),
        // Domain errors of the means.
        Err("GMEAN(1, 0)", FN_ERR_OP_LE_0),
        Err("GMEAN(4, -1)", FN_ERR_OP_LE_0),
        Err("HMEAN(1, 0)", FN_ERR_OP_EQ_0),
        Err("HMEAN(1, -1)", FN_ERR_IEEE_INF_NAN),  // reciprocals summing to 0
        // Errors: a cell holding one gives 63, an error value its own code.
        Err("SUM(B1)", FN_ERR_CELL_ERROR),
        Err("SUM(A1..B5)", FN_ERR_CELL_ERROR),
        Err("MAX(1, B1)", FN_ERR_CELL_ERROR),
        Err("SUM(1, ?\?)", FN_ERR_ILLEGAL_REF),
        Err("VARS(?\?)", FN_ERR_ILLEGAL_REF),
        Err("SSQ(1e200)", FN_ERR_IEEE_INF_NAN),
    };
    for (const Case& c : cases) check(c);
}

TEST_F(StatFunctionsTest, VariancesAreComputedStably) {
    const Case cases[] = {
        // Large numbers that differ little: Q - S*S/n cancels to 0 here.
        Num("VARS(1e9+1, 1e9+2, 1e9+3)", 1),
        Num("STDS(1e9+1, 1e9+2, 1e9+3)", 1),
        Num("VAR(1e9+1, 1e9+2, 1e9+3)", 2.0 / 3),
        Num("SSE(1e9+1, 1e9+2, 1e9+3)", 2),
        // Equal values: the one-pass formula leaves a small negative (whose
        // square root is not a number) or positive remainder.
        Num("VAR(0.1, 0.1, 0.1)", 0),
        Num("STD(0.7, 0.7, 0.7, 0.7, 0.7)", 0),
        Num("STDS(0.1, 0.1, 0.1)", 0),
        Num("SSE(0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1)", 0),
        // The tests on such data see a zero spread.
        Num("TTEST(D1..D3, 0)", 1),
        Num("TTEST2EV(D1..D3, D1..D3)", 1),
        Num("TTEST2UV(D1..D3, D1..D3)", 1),
        Num("FTEST(D1..D3, D1..D3)", 1, 1e-9),
    };
    for (const Case& c : cases) check(c);

    // The same data in cells, 0.1 repeated, read through a range.
    for (int r = 1; r <= 7; ++r) number(r, 20, 0.1);
    check(Num("STD(U1..U7)", 0));
    check(Num("TTEST(U1..U7, 0.1)", 1));
}

TEST_F(StatFunctionsTest, CountCountsCellsAndValues) {
    const Case cases[] = {
        Num("COUNT(\"5\", 2)", 2),
        Num("COUNT(A1..A5)", 4),   // three numbers and a text
        Num("COUNT(A3)", 1),
        Num("COUNT(A4)", 0),       // empty position
        Num("COUNT(C1)", 0),       // format-only cell
        Num("COUNT(C1..C2)", 0),
        Num("COUNT(B1)", 1),       // an error cell is a cell
        Num("COUNT(A1..B5)", 5),   // the error cell in a range is counted too
        Num("COUNT(Z1..Z9)", 0),
        Num("COUNT(P1, P1..P1)", 2),
        Err("COUNT(1, ?\?)", FN_ERR_ILLEGAL_REF),
    };
    for (const Case& c : cases) check(c);
}

TEST_F(StatFunctionsTest, VsumAddsTheDisplayedValues) {
    CellAttributes fixed2 = {};
    fixed2.format = NUMBER_FORMAT_FIXED;
    fixed2.places = 2;
    CellAttributes percent1 = {};
    percent1.format = NUMBER_FORMAT_PERCENT;
    percent1.places = 1;
    CellAttributes hidden = {};
    hidden.format = NUMBER_FORMAT_HIDDEN;
    CellAttributes dollars2 = {};
    dollars2.format = NUMBER_FORMAT_DOLLARS;
    dollars2.places = 2;
    // Column X.
    number(1, 23, 1.234, &fixed2);
    text(2, 23, "12 apples");
    number(3, 23, 0.5, &percent1);       // shows 50.0%
    number(4, 23, 99, &hidden);
    number(5, 23, 1234.567, &dollars2);  // shows $1,234.57
    text(6, 23, "  nan");

    const Case cases[] = {
        Num("VSUM(X1)", 1.23, 1e-12),
        Num("VSUM(X2)", 12),
        Num("VSUM(X3)", 50),
        Num("VSUM(X4)", 0),
        Num("VSUM(X5)", 1234.57, 1e-9),
        Num("VSUM(X6)", 0),
        Num("VSUM(X1..X6, 3)", 1.23 + 12 + 50 + 1234.57 + 3, 1e-9),
        Num("VSUM(C1, A4)", 0),  // format-only cell, empty position
        Num("VSUM(Z20..Z30)", 0),
        Err("VSUM(B1)", FN_ERR_CELL_ERROR),
        Err("VSUM(X1..X6, A1..B1)", FN_ERR_CELL_ERROR),
        Err("VSUM(?\?)", FN_ERR_ILLEGAL_REF),
    };
    for (const Case& c : cases) check(c);
    // The cells keep their own formats.
    EXPECT_EQ(cell_format(find_cell(book, 1, 5, 23)), NUMBER_FORMAT_DOLLARS);
    EXPECT_EQ(cell_places(find_cell(book, 1, 5, 23)), 2);
    EXPECT_EQ(cell_format(find_cell(book, 1, 1, 23)), NUMBER_FORMAT_FIXED);
}

TEST_F(StatFunctionsTest, VsumReadsDefaultCommaFormatAsFixedWithDefaultPlaces) {
    set_default_format(book, NUMBER_FORMAT_COMMA, 1);
    number(1, 23, 1234.56);  // default format: shows 1,234.6
    check(Num("VSUM(X1)", 1234.6, 1e-9));
    EXPECT_EQ(cell_format(find_cell(book, 1, 1, 23)), NUMBER_FORMAT_DEFAULT);
    // SUM reads the value itself.
    check(Num("SUM(X1)", 1234.56));
}

TEST_F(StatFunctionsTest, TAndFDistributions) {
    const double pi = std::acos(-1.0);
    const Case cases[] = {
        Num("T(1, 0)", 0.5),
        Num("T(1, 1)", 0.75, 1e-9),                        // Cauchy: 1/2 + atan(t)/pi
        Num("T(1, -3)", 0.5 - std::atan(3.0) / pi, 1e-9),
        Num("T(2, 1)", 0.5 + 1 / (2 * std::sqrt(3.0)), 1e-9),
        Num("T(A1, A2)", 0.5 + std::atan(2.0) / pi, 1e-9),  // cells are dereferenced
        // Far out in a tail the exponential underflows: the probability is
        // then 1 or 0, not an error.
        Num("T(1000, 100)", 1),
        Num("T(1000, -100)", 0),
        Err("T(0, 1)", FN_ERR_DF_GT_0),
        Err("T(-1, 1)", FN_ERR_DF_GT_0),
        Err("T(\"a\", 1)", FN_ERR_IMPROP_ARG_TYPE),
        Err("T(1, A3)", FN_ERR_IMPROP_ARG_TYPE),  // a text cell
        Err("T(1, A1..A2)", FN_ERR_IMPROP_ARG_TYPE),
        Err("T(1, B1)", FN_ERR_CELL_ERROR),
        Err("T(?\?, 1)", FN_ERR_ILLEGAL_REF),
        Num("F(2, 3, 0)", 0),
        Num("F(2, 4, 1)", 5.0 / 9, 1e-9),  // 1 - (d2 / (d2 + 2x))^(d2/2)
        Num("F(1, 10, 2.2281388519649 ** 2)", 0.95, 1e-9),
        Num("F(3, 10, 3.708264819)", 0.95, 1e-9),
        Err("F(2, 3, -1)", FN_ERR_F_GE_0),
        Err("F(0, 3, 1)", FN_ERR_DF_GT_0),
        Err("F(2, -3, 1)", FN_ERR_DF_GT_0),
        Err("F(2, 3, \"x\")", FN_ERR_IMPROP_ARG_TYPE),
        // Degrees of freedom so large that the continued fraction does not
        // settle in its 200 terms: the failure becomes a floating exception.
        Err("F(1000000, 1000000, 1)", FN_ERR_FLOAT),
    };
    for (const Case& c : cases) check(c);
}

TEST_F(StatFunctionsTest, OneAndTwoSampleTests) {
    const Case cases[] = {
        // A1..A5 = 1, 2, 4: t = 4 / sqrt(7), df 2, p = 1 - 4 / sqrt(30).
        Num("TTEST(A1..A5, 1)", 1 - 4 / std::sqrt(30.0), 1e-9),
        Num("TTEST(A1..A5, A1)", 1 - 4 / std::sqrt(30.0), 1e-9),
        Err("TTEST(A1..A1, 0)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("TTEST(Z1..Z9, 0)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("TTEST(A1, 1)", FN_ERR_IMPROP_ARG_TYPE),
        Err("TTEST(A1..A5, \"x\")", FN_ERR_IMPROP_ARG_TYPE),
        Err("TTEST(A1..A5, A3)", FN_ERR_IMPROP_ARG_TYPE),
        Err("TTEST(?\?, 1)", FN_ERR_ILLEGAL_REF),
        Err("TTEST(A1..B5, 1)", FN_ERR_CELL_ERROR),
        // Two samples: A (1, 2, 4) against D (5, 5, 5) and H (1, 3, 5, 7).
        Num("TTEST2EV(A1..A5, D1..D3)", 0.0390205265195685, 1e-9),
        Num("TTEST2EV(A1..A5, H1..H4)", 0.370986243781604, 1e-9),
        Num("TTEST2UV(A1..A5, H1..H4)", 0.336448000873957, 1e-9),
        Err("TTEST2EV(A1..A1, A2..A2)", FN_ERR_POOL_LT_3),
        Err("TTEST2EV(Z1..Z9, A1..A2)", FN_ERR_POOL_LT_3),
        Err("TTEST2UV(A1..A1, H1..H4)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("TTEST2UV(H1..H4, A1..A1)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("TTEST2EV(A1..A5, 3)", FN_ERR_IMPROP_ARG_TYPE),
        Err("TTEST2UV(A1, H1..H4)", FN_ERR_IMPROP_ARG_TYPE),
        Err("TTEST2EV(A1..A5, ?\?)", FN_ERR_ILLEGAL_REF),
        // FTEST: equal variances give 1; A against H: F = 20/7 on 3 and 2
        // degrees of freedom.
        Num("FTEST(E1..E3, F1..F3)", 0.4, 1e-9),  // variances 1 and 4: F = 4 on (2, 2): p = 2 / (1 + 4)
        Num("FTEST(E1..E3, K1..K3)", 1, 1e-9),
        Num("FTEST(A1..A5, H1..H4)", 0.539810263057033, 1e-9),
        Num("FTEST(H1..H4, A1..A5)", 0.539810263057033, 1e-9),
        Err("FTEST(A1..A1, H1..H4)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("FTEST(H1..H4, Z1..Z9)", FN_ERR_SAMPLE_SIZE_LT_2),
        Err("FTEST(H1..H4, 2)", FN_ERR_IMPROP_ARG_TYPE),
        Err("FTEST(?\?, 2)", FN_ERR_ILLEGAL_REF),
    };
    for (const Case& c : cases) check(c);
}

TEST_F(StatFunctionsTest, PairedTestAndCorrelation) {
    const Case cases[] = {
        // Differences K - L: -1, -2, -2: t = -5, df 2, p = 1 - 5 / sqrt(27).
        Num("PTTEST(K1..K3, L1..L3)", 1 - 5 / std::sqrt(27.0), 1e-9),
        // L4 holds a number while K4 is empty: the pair is skipped.
        Num("PTTEST(K1..K4, L1..L4)", 1 - 5 / std::sqrt(27.0), 1e-9),
        // M2 holds a number while N2 is empty.
        Err("PTTEST(M1..M3, N1..N3)", FN_ERR_SAMPLE_MISSING),
        Err("PTTEST(K1..K3, L1..L4)", FN_ERR_RNG_DIM_EQ),
        Err("PTTEST(K1..K3, L1..M3)", FN_ERR_RNG_DIM_EQ),
        Err("PTTEST(K1..K1, L1..L1)", FN_ERR_SAMPLE_SIZE_LT_2),
        Num("PTTEST(A1..A2, A1..A2)", 1),
        Err("PTTEST(K1..K3, 1)", FN_ERR_IMPROP_ARG_TYPE),
        Num("CORR(E1..E3, F1..F3)", 1, 1e-14),
        Num("CORR(E1..E3, G1..G3)", -1, 1e-14),
        Num("CORR(K1..K3, L1..L3)", 0.981980506061966, 1e-12),
        Num("CORR(K1..K4, L1..L4)", 0.981980506061966, 1e-12),
        Err("CORR(M1..M3, N1..N3)", FN_ERR_SAMPLE_MISSING),
        Err("CORR(E1..E3, F1..F4)", FN_ERR_RNG_DIM_EQ),
        Err("CORR(D1..D3, E1..E3)", FN_ERR_IEEE_INF_NAN),  // constant data: 0 / 0
        Err("CORR(A1..A2, B1..B2)", FN_ERR_CELL_ERROR),
        Err("CORR(?\?, E1..E3)", FN_ERR_ILLEGAL_REF),
    };
    for (const Case& c : cases) check(c);
}

// The parser holds calls of T, F and the tests to their argument counts; the
// built-ins check the count again. Put into a row that takes any number of
// arguments, they refuse the wrong ones.
TEST_F(StatFunctionsTest, WrongArgumentCountsAreRefused) {
    BuiltinFunction* row = const_cast<BuiltinFunction*>(find_builtin("SUM"));
    ASSERT_NE(row, nullptr);
    const BuiltinEntry sum = row->entry;
    const struct {
        const char* name;
        const char* right;  // the borrowed row called with the right count
        double expected;
        const char* wrong[2];
    } cases[] = {
        {"T", "SUM(1, 0)", 0.5, {"SUM(1)", "SUM(1, 2, 3)"}},
        {"F", "SUM(2, 3, 0)", 0, {"SUM(2, 3)", "SUM(2, 3, 1, 1)"}},
        {"TTEST", "SUM(D1..D3, 0)", 1, {"SUM(D1..D3)", "SUM(D1..D3, 0, 0)"}},
        {"PTTEST", "SUM(A1..A2, A1..A2)", 1, {"SUM(A1..A2)", "SUM(A1..A2, A1..A2, A1..A2)"}},
        {"TTEST2EV", "SUM(D1..D3, D1..D3)", 1, {"SUM(D1..D3)", "SUM(D1..D3, D1..D3, D1..D3)"}},
        {"TTEST2UV", "SUM(D1..D3, D1..D3)", 1, {"SUM(D1..D3)", "SUM(D1..D3, D1..D3, D1..D3)"}},
        {"FTEST", "SUM(E1..E3, F1..F3)", 0.4, {"SUM(E1..E3)", "SUM(E1..E3, F1..F3, F1..F3)"}},
        {"CORR", "SUM(E1..E3, F1..F3)", 1, {"SUM(E1..E3)", "SUM(E1..E3, F1..F3, F1..F3)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row->entry = find_builtin(c.name)->entry;
        check(Num(c.right, c.expected, 1e-9));
        for (const char* wrong : c.wrong) check(Err(wrong, FN_ERR_ARG_CNT_WRONG));
    }
    row->entry = sum;
}

// Calls without any argument cannot be written for these rows; put into a
// row that takes none, the aggregates give 0 or the error of an empty sample.
TEST_F(StatFunctionsTest, NoArgumentsAtAll) {
    BuiltinFunction* row = const_cast<BuiltinFunction*>(find_builtin("GRAND"));
    ASSERT_NE(row, nullptr);
    const BuiltinEntry saved = row->entry;
    const struct {
        const char* name;
        double number;
        int error;
    } cases[] = {
        {"SUM", 0, 0},
        {"SSQ", 0, 0},
        {"VSUM", 0, 0},
        {"COUNT", 0, 0},
        {"SSE", 0, FN_ERR_POP_LT_1},
        {"AVG", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"GMEAN", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"HMEAN", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"MSQ", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"RMS", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"MIN", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"MAX", 0, FN_ERR_SAMPLE_SIZE_LT_1},
        {"VAR", 0, FN_ERR_POP_LT_1},
        {"STD", 0, FN_ERR_POP_LT_1},
        {"VARS", 0, FN_ERR_SAMPLE_SIZE_LT_2},
        {"STDS", 0, FN_ERR_SAMPLE_SIZE_LT_2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row->entry = find_builtin(c.name)->entry;
        check(c.error ? Err("GRAND()", c.error) : Num("GRAND()", c.number));
    }
    row->entry = saved;
}

// A probe in the place of another row: it leaves the evaluation's failure
// flag set, as a trapped error does.
void set_failure_flag(Value* result, Value*) {
    set_formula_failed(1);
    set_number_value(*result, 0);
}

TEST_F(StatFunctionsTest, AFailureFlagLeftByEarlierWorkDoesNotFailATailProbability) {
    BuiltinFunction* row = const_cast<BuiltinFunction*>(find_builtin("GRAND"));
    ASSERT_NE(row, nullptr);
    BuiltinEntry saved = row->entry;
    row->entry = set_failure_flag;
    check(Num("GRAND() + T(1, 1)", 0.75, 1e-9));
    check(Num("GRAND() + TTEST(A1..A5, 1)", 1 - 4 / std::sqrt(30.0), 1e-9));
    row->entry = saved;
}

// ---- the numerical routines ----

TEST(StatRoutines, LogGammaAgainstReferenceValues) {
    // The six-term series is good to about 2e-10 relative in gamma.
    const struct {
        double x, expected;
    } cases[] = {
        {1, 0},
        {2, 0},
        {0.5, 0.572364942924700087},  // ln sqrt(pi)
        {0.1, 2.25271265173420596},
        {3.7, 1.42807232666538792},
        {10, 12.8018274800814696},    // ln 9!
        {171, std::lgamma(171.0)},
    };
    for (const auto& c : cases) EXPECT_NEAR(log_gamma(c.x), c.expected, 1e-9 * std::fmax(1, std::fabs(c.expected))) << c.x;
}

TEST(StatRoutines, IncompleteBetaAgainstReferenceValues) {
    const double pi = std::acos(-1.0);
    const struct {
        double a, b, x, expected;
    } cases[] = {
        {1, 1, 0.3, 0.3},
        {3, 1, 0.6, 0.216},                       // x^a
        {1, 4, 0.25, 1 - std::pow(0.75, 4)},      // 1 - (1-x)^b
        {0.5, 0.5, 0.2, 2 / pi * std::asin(std::sqrt(0.2))},
        {2, 3, 0.3, 0.3483},                      // binomial sum
        {5, 10, 0.4, 0.7207430127616},
        {30, 2.5, 0.9, 0.262548320870787609},
        {0.7, 3.3, 0.2, 0.658711842195145977},
        {7, 7, 0.5, 0.5},
        {2, 3, 0, 0},
        {2, 3, 1, 1},
    };
    for (const auto& c : cases) {
        set_formula_failed(0);
        EXPECT_NEAR(incomplete_beta(c.a, c.b, c.x), c.expected, 1e-9) << c.a << " " << c.b << " " << c.x;
        EXPECT_EQ(formula_failed(), 0);
    }
    // Outside 0..1: 0 and the failure flag.
    set_formula_failed(0);
    EXPECT_EQ(incomplete_beta(2, 3, 1.5), 0);
    EXPECT_EQ(formula_failed(), 1);
    set_formula_failed(0);
    EXPECT_EQ(incomplete_beta(2, 3, -0.1), 0);
    EXPECT_EQ(formula_failed(), 1);
    // No convergence in 200 terms: 0 and the flag.
    set_formula_failed(0);
    EXPECT_EQ(incomplete_beta_fraction(500000, 500000, 0.5), 0);
    EXPECT_EQ(formula_failed(), 1);
    set_formula_failed(0);
}

TEST(StatRoutines, TailProbabilitiesAgainstReferenceValues) {
    const double pi = std::acos(-1.0);
    set_formula_failed(0);
    EXPECT_NEAR(student_t_two_tail(1, 2), 1 - 2 / pi * std::atan(2.0), 1e-9);
    EXPECT_NEAR(student_t_two_tail(2, 1.5), 1 - 1.5 / std::sqrt(2 + 1.5 * 1.5), 1e-9);
    EXPECT_NEAR(student_t_two_tail(10, 2.2281388519649), 0.05, 1e-9);
    EXPECT_NEAR(student_t_two_tail(5, 1.5), 0.193903680242473432, 1e-9);
    EXPECT_NEAR(student_t_two_tail(30, -2.75), 0.00999989452693118, 1e-9);
    EXPECT_EQ(student_t_two_tail(7, 0), 1);
    // Beyond the cap of 1000000 degrees of freedom nothing changes.
    EXPECT_EQ(student_t_two_tail(5e6, 1.2), student_t_two_tail(1e6, 1.2));
    EXPECT_NEAR(f_distribution_upper_tail(3, 10, 3.708264819), 0.05, 1e-9);
    EXPECT_NEAR(f_distribution_upper_tail(5, 7, 2.2), 0.166418281748793624, 1e-9);
    EXPECT_NEAR(f_distribution_upper_tail(2, 6, 1.5), std::pow(6 / (6 + 2 * 1.5), 3.0), 1e-9);
    EXPECT_EQ(f_distribution_upper_tail(2, 6, 0), 1);
    EXPECT_EQ(f_distribution_upper_tail(4e6, 2, 1.1), f_distribution_upper_tail(1e6, 2, 1.1));
    EXPECT_EQ(formula_failed(), 0);
}

TEST(StatRoutines, WelfordMomentsAreExactForEqualAndShiftedData) {
    SampleMoments m;
    clear_sample_moments(&m);
    for (int i = 0; i < 1000; ++i) add_sample(&m, 0.1);
    EXPECT_EQ(m.count, 1000);
    EXPECT_EQ(m.deviations, 0);
    clear_sample_moments(&m);
    for (double x : {1e12 + 4, 1e12 + 7, 1e12 + 13, 1e12 + 16}) add_sample(&m, x);
    EXPECT_EQ(m.deviations, 90);  // deviations -6, -3, 3, 6 from the mean
    EXPECT_EQ(m.sum, 4e12 + 40);
}

}  // namespace
