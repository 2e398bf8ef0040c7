// The mathematical built-ins on a real workbook: a table of calls with exact
// values or error numbers (domains, rounding at halves, huge and negative
// arguments, the argument conventions), the gamma family against the
// library's reference values with stated tolerances, the underflow warning
// of EXP, the random functions by range and by reseeding, and the range
// functions DOT, SUMPRODUCT, VECLEN and POLY over cells and sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "formula/math_fns.h"
#include "eval_fixture.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"

namespace {

const double PI = 3.141592653589793;

struct MathFnsTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        eval_column = 4;  // E1 unless given
    }
    double number_of(const std::string& text) {
        Value v = eval(text);
        EXPECT_EQ(v.tag, VAL_NUMBER) << text << " error " << (v.tag == VAL_ERROR ? static_cast<int>(v.error.code) : -1);
        double n = v.tag == VAL_NUMBER ? static_cast<double>(v.number) : NAN;
        free_value(&v);
        return n;
    }
    int error_of(const std::string& text) {
        Value v = eval(text);
        EXPECT_EQ(v.tag, VAL_ERROR) << text;
        int code = v.tag == VAL_ERROR ? static_cast<int>(v.error.code) : -1;
        free_value(&v);
        return code;
    }
};

// Routes the calls of one table row to another row's entry for the life of
// the object, so that argument counts the parser refuses reach the entry.
struct EntryRoute : EntryOverride {
    EntryRoute(const char* called, const char* implementation)
        : EntryOverride(called, find_builtin(implementation)->entry) {}
};

Case N(const char* f, double v) { return {f, number_result(v)}; }
Case E(const char* f, int e) { return {f, error_result(e)}; }

TEST_F(MathFnsTest, EveryRowOfTheModuleIsInstalled) {
    const char* names[] = {"ABS",  "ACOS",    "ACOSH", "ASIN",  "ASINH",   "ATAN",    "ATAN2", "ATANH",
                           "CEIL", "COS",     "COSH",  "DEGREES", "DOT",   "EXP",     "FACT",  "FLOOR",
                           "FRAC", "GAMMA",   "GRAND", "INT",   "LN",      "LNGAMMA", "LOG",   "LOG10",
                           "LOG2", "MOD",     "MODULUS", "PI",  "POLY",    "RADIANS", "RAND",  "ROUND",
                           "SIGMOID", "SIN",  "SINH",  "SQRT",  "SUMPRODUCT", "TAN",  "TANH",  "VECLEN"};
    EXPECT_EQ(sizeof names / sizeof names[0], 40u);
    for (const char* name : names) {
        const BuiltinFunction* row = find_builtin(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_NE(row->entry, &builtin_not_installed) << name;
    }
    // One routine serves two rows each.
    EXPECT_EQ(find_builtin("LOG")->entry, find_builtin("LOG10")->entry);
    EXPECT_EQ(find_builtin("DOT")->entry, find_builtin("SUMPRODUCT")->entry);
}

TEST_F(MathFnsTest, ElementaryFunctionsAndDomains) {
    check_all({
        N("=ABS(-2.5)", 2.5), N("=ABS(3)", 3),
        N("=ACOS(1)", 0), N("=ACOS(-1)", PI), N("=ACOS(0.5)", std::acos(0.5)),
        E("=ACOS(1.0000001)", FN_ERR_DOMAIN_M1_1), E("=ACOS(-1.5)", FN_ERR_DOMAIN_M1_1),
        N("=ASIN(-1)", -PI / 2), E("=ASIN(2)", FN_ERR_DOMAIN_M1_1),
        N("=ATAN(1)", PI / 4), N("=ATAN(-1e300)", -PI / 2),
        N("=COS(0)", 1), N("=SIN(PI()/2)", 1), N("=TAN(PI()/4)", std::tan(PI / 4)), N("=SIN(-1e6)", std::sin(-1e6)),
        N("=DEGREES(PI())", 180), N("=DEGREES(-1)", -180 / PI), N("=RADIANS(180)", PI), N("=RADIANS(-90)", -PI / 2),
        N("=EXP(0)", 1), N("=EXP(1)", std::exp(1.0)), N("=EXP(-700)", std::exp(-700.0)),
        E("=EXP(710)", FN_ERR_FLOAT), E("=EXP(1000)", FN_ERR_FLOAT),
        N("=LN(1)", 0), N("=LN(EXP(2))", 2), E("=LN(0)", FN_ERR_DOMAIN_GT_0), E("=LN(-1)", FN_ERR_DOMAIN_GT_0),
        N("=LOG2(8)", std::log(8.0) / 0.6931471805599453), N("=LOG2(0.5)", -1),
        E("=LOG2(0)", FN_ERR_DOMAIN_GT_0), E("=LOG2(-8)", FN_ERR_DOMAIN_GT_0),
        N("=LOG(1000)", 3), N("=LOG10(0.001)", -3), N("=LOG(1e300)", 300),
        E("=LOG(0)", FN_ERR_DOMAIN_GT_0), E("=LOG10(-5)", FN_ERR_DOMAIN_GT_0),
        N("=SQRT(16)", 4), N("=SQRT(0)", 0), N("=SQRT(2)", std::sqrt(2.0)), E("=SQRT(-1e-300)", FN_ERR_ARG_IS_NEG),
        N("=COSH(0)", 1), N("=SINH(1)", std::sinh(1.0)), N("=COSH(-2)", std::cosh(2.0)),
        E("=SINH(711)", FN_ERR_FLOAT), E("=SINH(-711)", FN_ERR_FLOAT), E("=COSH(-711)", FN_ERR_FLOAT),
        N("=TANH(0.5)", std::tanh(0.5)), N("=TANH(1e6)", 1), N("=TANH(-1e6)", -1),
        N("=ACOSH(1)", 0), N("=ACOSH(10)", std::acosh(10.0)), E("=ACOSH(0.999)", FN_ERR_DOMAIN_GE_1),
        E("=ACOSH(-5)", FN_ERR_DOMAIN_GE_1),
        N("=ASINH(-1)", std::asinh(-1.0)), N("=ASINH(1e300)", std::asinh(1e300)),
        N("=ATANH(0.5)", std::atanh(0.5)), N("=ATANH(-0.999)", std::atanh(-0.999)),
        E("=ATANH(1)", FN_ERR_DOMAIN_M1_1_NE), E("=ATANH(-1)", FN_ERR_DOMAIN_M1_1_NE), E("=ATANH(3)", FN_ERR_DOMAIN_M1_1_NE),
        // 1 / (1 + e^x): it falls from 1 to 0 as x grows.
        N("=SIGMOID(0)", 0.5), N("=SIGMOID(1)", 1 / (1 + std::exp(1.0))), N("=SIGMOID(-1)", 1 / (1 + std::exp(-1.0))),
        N("=SIGMOID(1000)", 0), N("=SIGMOID(-1000)", 1),
        N("=PI()", PI),
    });
}

TEST_F(MathFnsTest, TruncationAndRounding) {
    check_all({
        N("=INT(-2.7)", -2), N("=INT(2.7)", 2), N("=INT(-0.5)", 0), N("=INT(5)", 5),
        N("=FRAC(-2.7)", -2.7 - -2.0), N("=FRAC(2.25)", 0.25), N("=FRAC(-3)", 0),
        N("=CEIL(-2.7)", -2), N("=CEIL(2.1)", 3), N("=FLOOR(-2.7)", -3), N("=FLOOR(2.9)", 2),
        // Far beyond 32 bits: no integer conversion takes place.
        N("=INT(1e300)", 1e300), N("=INT(-4294967296.5)", -4294967296.0), N("=FRAC(4294967296.5)", 0.5),
        N("=CEIL(-1e20)", -1e20), N("=FLOOR(2147483648.5)", 2147483648.0),
        // Halves go away from zero.
        N("=ROUND(2.5,0)", 3), N("=ROUND(-2.5,0)", -3), N("=ROUND(0.5,0)", 1), N("=ROUND(-0.5,0)", -1),
        N("=ROUND(2.4999,0)", 2), N("=ROUND(-0.4,0)", 0),
        N("=ROUND(0.125,2)", 0.13), N("=ROUND(-0.125,2)", -0.13), N("=ROUND(3.14159,3)", 3.142),
        N("=ROUND(1234,-2)", 1200), N("=ROUND(1250,-2)", 1300), N("=ROUND(-1250,-2)", -1300),
        // Places are truncated toward zero, then must lie in -15..15.
        N("=ROUND(1/3,15.9)", std::floor(1.0 / 3 * 1e15 + 0.5) / 1e15),
        N("=ROUND(1/3,2.99)", 0.33), N("=ROUND(4.6e15,-15.5)", 5e15), N("=ROUND(4.4e15,-15)", 4e15), N("=ROUND(4.4e14,-15)", 0), N("=ROUND(-1.5e15,-15)", -2e15),
        E("=ROUND(1/3,16)", FN_ERR_PLACES_M15_15), E("=ROUND(4.6e15,-16)", FN_ERR_PLACES_M15_15),
        E("=ROUND(1,1e10)", FN_ERR_PLACES_M15_15), E("=ROUND(1,-1e300)", FN_ERR_PLACES_M15_15),
    });
}

TEST_F(MathFnsTest, RemaindersAndAngles) {
    check_all({
        N("=MOD(7,3)", 1), N("=MOD(-7,3)", -1), N("=MOD(7,-3)", 1), N("=MOD(-7,-3)", -1),
        N("=MOD(-6,3)", 0), N("=MOD(0,-3)", 0), N("=MOD(6,-3)", 0), N("=MOD(5.5,2)", 1.5), N("=MOD(-5.5,2)", -1.5),
        E("=MOD(5,0)", FN_ERR_DIV_0), E("=MOD(0,0)", FN_ERR_DIV_0),
        N("=MODULUS(7,3)", 1), N("=MODULUS(-7,3)", 2), N("=MODULUS(7,-3)", -2), N("=MODULUS(-7,-3)", -1),
        N("=MODULUS(-6,3)", 0), E("=MODULUS(7,0)", FN_ERR_DIV_0),
        // ATAN2(x, y) is the angle of the point (x, y).
        N("=ATAN2(0,1)", PI / 2), N("=ATAN2(1,0)", 0), N("=ATAN2(-1,0)", PI), N("=ATAN2(1,-1)", -PI / 4),
        N("=ATAN2(0,-2)", -PI / 2), E("=ATAN2(0,0)", FN_ERR_1_ARG_NE_0),
    });
}

TEST_F(MathFnsTest, FactorialsExactAndLarge) {
    check_all({
        N("=FACT(0)", 1), N("=FACT(1)", 1), N("=FACT(5)", 120), N("=FACT(20)", 2432902008176640000.0),
        E("=FACT(171)", FN_ERR_DOMAIN_0_170), E("=FACT(-1)", FN_ERR_DOMAIN_0_170), E("=FACT(170.5)", FN_ERR_DOMAIN_0_170),
        E("=FACT(-0.5)", FN_ERR_DOMAIN_0_170), E("=FACT(2.5)", FN_ERR_ARG_INT), E("=FACT(1e-9)", FN_ERR_ARG_INT),
    });
    // Above 20 the gamma function gives the value: 1e-9 relative to the
    // exact factorial.
    for (int n : {21, 50, 100, 170}) {
        double exact = std::tgamma(n + 1.0);
        double got = number_of("=FACT(" + std::to_string(n) + ")");
        EXPECT_NEAR(got / exact, 1, 1e-9) << n;
    }
    EXPECT_NEAR(number_of("=FACT(170)"), 7.257415615307994e306, 7.257415615307994e306 * 1e-9);
}

TEST_F(MathFnsTest, GammaAgainstReferenceValues) {
    // The six-term series is good to about 2e-10 in the logarithm; the
    // points cover the reflection below 1, the series above, and large x.
    for (double x : {1e-5, 0.001, 0.1, 0.5, 0.9, 1.0, 1.5, 2.0, 3.7, 10.5, 50.0, 100.0, 1000.0, 1e6}) {
        SCOPED_TRACE(x);
        char formula[64];
        std::snprintf(formula, sizeof formula, "=LNGAMMA(%.17g)", x);
        EXPECT_NEAR(number_of(formula), std::lgamma(x), 1e-9 * std::max(1.0, std::fabs(std::lgamma(x))));
        if (x <= 170) {
            std::snprintf(formula, sizeof formula, "=GAMMA(%.17g)", x);
            EXPECT_NEAR(number_of(formula) / std::tgamma(x), 1, 1e-9);
        }
    }
    EXPECT_NEAR(number_of("=GAMMA(0.5)"), std::sqrt(PI), 1e-9);
    EXPECT_NEAR(number_of("=GAMMA(5)"), 24, 24e-9);
    EXPECT_NEAR(number_of("=LNGAMMA(0.5)"), 0.5723649429247001, 1e-9);
    check_all({
        E("=GAMMA(0)", FN_ERR_DOMAIN_GT_0), E("=GAMMA(-1)", FN_ERR_DOMAIN_GT_0), E("=GAMMA(-0.5)", FN_ERR_DOMAIN_GT_0),
        E("=LNGAMMA(0)", FN_ERR_DOMAIN_GT_0), E("=LNGAMMA(-3)", FN_ERR_DOMAIN_GT_0),
        // Gamma(172) is beyond the largest double.
        E("=GAMMA(172)", FN_ERR_FLOAT), E("=GAMMA(1000)", FN_ERR_FLOAT),
        // ln Gamma itself beyond the largest double: a result that is not finite.
        E("=LNGAMMA(1e308)", FN_ERR_IEEE_INF_NAN), E("=GAMMA(1e308)", FN_ERR_IEEE_INF_NAN),
    });
}

TEST_F(MathFnsTest, ExpUnderflowWarnsWithTheCellAndGivesZero) {
    testing::internal::CaptureStderr();
    Value v = eval("=EXP(-1000)", 12, 27);
    std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_EQ(v.tag, VAL_NUMBER);
    EXPECT_EQ(static_cast<double>(v.number), 0);
    EXPECT_EQ(warning, "Warning: @EXP underflows in AB12\n");

    // A tiny result that is still a number is no underflow.
    testing::internal::CaptureStderr();
    EXPECT_GT(number_of("=EXP(-740)"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MathFnsTest, OneArgumentConvention) {
    number_on(1, 1, 0, 16);      // A1
    text_on(1, 2, 0, "25");      // A2: a text that spells a number
    formula_on(1, 3, 0, "=1/0"); // A3: an error
    // A4 stays empty.
    check_all({
        N("=SQRT(A1)", 4), N("=SQRT(A2)", 0), N("=SQRT(A4)", 0), N("=SQRT(\"16\")", 0), N("=ABS(\"-3\")", 0),
        N("=COS(A4)", 1), E("=SQRT(A3)", FN_ERR_CELL_ERROR), E("=SQRT(A1..A2)", FN_ERR_IMPROP_ARG_TYPE),
        // An error value passed in ends the call with its own number.
        E("=SQRT(?\?)", FN_ERR_ILLEGAL_REF), E("=LN(?\?)", FN_ERR_ILLEGAL_REF),
        // The domain is checked on the converted value.
        E("=LN(A4)", FN_ERR_DOMAIN_GT_0), N("=FACT(A2)+1", 2),
    });
}

TEST_F(MathFnsTest, TwoArgumentConvention) {
    number_on(1, 1, 0, 7);       // A1
    text_on(1, 2, 0, "3");       // A2: text
    formula_on(1, 3, 0, "=LN(0)");  // A3: an error
    // A4 stays empty.
    check_all({
        N("=MOD(A1,3)", 1), N("=ROUND(A4,1)", 0), N("=ATAN2(A1,A4)", 0), E("=MOD(A1,A4)", FN_ERR_DIV_0),
        E("=MOD(\"7\",3)", FN_ERR_IMPROP_ARG_TYPE), E("=MOD(7,\"3\")", FN_ERR_IMPROP_ARG_TYPE),
        E("=MODULUS(\"7\",3)", FN_ERR_IMPROP_ARG_TYPE), E("=ATAN2(\"1\",1)", FN_ERR_IMPROP_ARG_TYPE),
        E("=ROUND(\"2.5\",0)", FN_ERR_IMPROP_ARG_TYPE), E("=ROUND(2.5,A2)", FN_ERR_IMPROP_ARG_TYPE),
        E("=MOD(A2,2)", FN_ERR_IMPROP_ARG_TYPE), E("=ROUND(A1..A2,0)", FN_ERR_IMPROP_ARG_TYPE),
        E("=MOD(A3,2)", FN_ERR_CELL_ERROR), E("=ROUND(\"x\",A3)", FN_ERR_CELL_ERROR),
        E("=MODULUS(?\?,2)", FN_ERR_ILLEGAL_REF), E("=ATAN2(1,?\?)", FN_ERR_ILLEGAL_REF),
    });
}

TEST_F(MathFnsTest, ArgumentCountsTheParserLetThrough) {
    // The parser refuses these counts, so the rows of other functions are
    // routed to the entries under test.
    {
        EntryRoute route("VECLEN", "SQRT");
        EXPECT_EQ(error_of("=VECLEN(1,2)"), FN_ERR_ARG_CNT_WRONG);
    }
    {
        EntryRoute route("PI", "SQRT");
        EXPECT_EQ(error_of("=PI()"), FN_ERR_ARG_CNT_WRONG);
    }
    for (const char* name : {"MOD", "MODULUS", "ROUND", "ATAN2", "DOT", "SUMPRODUCT"}) {
        SCOPED_TRACE(name);
        EntryRoute route("VECLEN", name);
        EXPECT_EQ(error_of("=VECLEN(1)"), FN_ERR_ARG_CNT_WRONG);
        EXPECT_EQ(error_of("=VECLEN(1,2,3)"), FN_ERR_ARG_CNT_WRONG);
    }
    for (const char* name : {"PI", "RAND", "GRAND"}) {
        SCOPED_TRACE(name);
        EntryRoute route("VECLEN", name);
        EXPECT_EQ(error_of("=VECLEN(1)"), FN_ERR_NO_ARGS);
    }
    {
        EntryRoute route("VECLEN", "POLY");
        EXPECT_EQ(error_of("=VECLEN(2)"), FN_ERR_ARG_CNT_LT_2);
    }
}

TEST_F(MathFnsTest, VectorLength) {
    number_on(1, 1, 0, 1);       // A1
    number_on(1, 2, 0, 2);       // A2
    text_on(1, 3, 0, "100");     // A3: text adds nothing
    number_on(1, 1, 1, 2);       // B1
    formula_on(1, 2, 1, "=2*2"); // B2: a formula's number counts
    number_on(2, 1, 0, 10);      // My Sheet A1
    formula_on(1, 9, 0, "=SQRT(-1)");  // A9: an error
    check_all({
        N("=VECLEN(3,4)", 5), N("=VECLEN(-3,-4)", 5), N("=VECLEN(A1)", 1), N("=VECLEN(A3)", 0), N("=VECLEN(A8)", 0),
        N("=VECLEN(A1..B3)", 5), N("=VECLEN(A1..B3,\"9\",A3)", 5), N("=VECLEN(A1..B3,1,1,1)", std::sqrt(28.0)),
        N("=VECLEN(A!A1..B!A2)", std::sqrt(105.0)),
        E("=VECLEN(A1..A9)", FN_ERR_CELL_ERROR), E("=VECLEN(A9,1)", FN_ERR_CELL_ERROR),
        E("=VECLEN(1,?\?)", FN_ERR_ILLEGAL_REF),
    });
}

TEST_F(MathFnsTest, DotPairsShapesAndLines) {
    // A1..A3 = 1, 2, 3; C1..E1 = 4, 5, 6; a block A5..B6 on sheets 1 and 2.
    for (int i = 0; i < 3; ++i) {
        number_on(1, 1 + i, 0, 1 + i);
        number_on(1, 1, 2 + i, 4 + i);
    }
    number_on(1, 5, 0, 1);
    number_on(1, 5, 1, 2);
    number_on(1, 6, 0, 3);
    text_on(1, 6, 1, "x");        // text counts as 0
    number_on(2, 5, 0, 10);
    number_on(2, 5, 1, 20);
    number_on(2, 6, 0, 30);
    number_on(2, 6, 1, 40);
    // A sheet line: G1 on sheets 1..3.
    number_on(1, 1, 6, 2);
    number_on(2, 1, 6, 3);
    number_on(3, 1, 6, 5);
    formula_on(1, 10, 0, "=LN(-1)");  // A10: an error
    check_all({
        // Column with row: A1-C1, A2-D1, A3-E1.
        N("=DOT(A1..A3,C1..E1)", 1 * 4 + 2 * 5 + 3 * 6), N("=SUMPRODUCT(C1..E1,A1..A3)", 32),
        // Same shape: cell by cell, an empty position counts 0.
        N("=DOT(A1..A4,A1..A4)", 1 + 4 + 9), N("=DOT(A1..A3,A2..A4)", 1 * 2 + 2 * 3 + 3 * 0),
        // Equal blocks on different sheets pair by offset.
        N("=DOT(A5..B6,B!A5..B!B6)", 1 * 10 + 2 * 20 + 3 * 30 + 0 * 40),
        // A sheet line with a column and with a row.
        N("=DOT(A!G1..C!G1,A1..A3)", 2 * 1 + 3 * 2 + 5 * 3),
        N("=DOT(C1..E1,A!G1..C!G1)", 4 * 2 + 5 * 3 + 6 * 5),
        N("=DOT(A7..A8,C7..D7)", 0),
        E("=DOT(A5..B6,A1..A4)", FN_ERR_RANGE_DIMS), E("=DOT(A1..A3,C1..D1)", FN_ERR_RANGE_DIMS),
        E("=DOT(A5..B6,A5..C6)", FN_ERR_RANGE_DIMS),
        E("=DOT(A1,C1)", FN_ERR_IMPROP_ARG_TYPE), E("=DOT(A1..A3,3)", FN_ERR_IMPROP_ARG_TYPE),
        E("=SUMPRODUCT(\"a\",A1..A3)", FN_ERR_IMPROP_ARG_TYPE),
        E("=DOT(A8..A10,C1..E1)", FN_ERR_CELL_ERROR),
    });
}

// Whole sheets with a few cells: only the cells are visited, and the pairs
// are still summed in the order of their places, which decides the result
// when a sum loses digits. The cells go in from the bottom up, the order a
// walk of the cell pools meets them in.
TEST_F(MathFnsTest, DotOverWholeSheetsVisitsTheCellsInPlaceOrder) {
    // Sheet 1 against sheet 2, cell by cell: 1 * 1 + 1e16 * 1 loses the 1,
    // then -1e16 * 1 cancels, then 0.5 * 2 and 2 * 3: 7 (8 in pool order).
    number_on(1, 16383, 1023, 2);
    number_on(2, 16383, 1023, 3);
    formula_on(1, 100, 3, "=0.25*2");  // a formula cell's number counts
    number_on(2, 100, 3, 2);
    number_on(1, 3, 1, -1e16);
    number_on(2, 3, 1, 1);
    number_on(1, 2, 5, 1e16);
    number_on(2, 2, 5, 1);
    number_on(1, 1, 0, 1);
    number_on(2, 1, 0, 1);
    text_on(1, 50, 50, "text");  // text and one-sided cells count 0
    number_on(2, 60, 60, 9);
    check_all({
        N("=DOT(A!A1..A!AMJ16383,B!A1..B!AMJ16383)", 7),
        N("=SUMPRODUCT(B!AMJ16383..B!A1,A!A1..A!AMJ16383)", 7),
        N("=DOT(A!A1..A!AMJ16383,A!A1..A!AMJ16383)", 1 + 1e32 + 1e32 + 0.25 + 4),
        N("=DOT(C!A1..C!AMJ16383,A!A1..A!AMJ16383)", 0),
        // A row of 1024 against a column of 1024: A1..AMJ1 pairs with
        // A!A1..A!A1024, so only A1 meets a number on both sides.
        N("=DOT(B!A1..B!AMJ1,A!A1..A!A1024)", 1 * 1),
        N("=VECLEN(A!A1..A!AMJ16383)", std::sqrt(1 + 1e32 + 1e32 + 0.25 + 4)),
        E("=DOT(A!A1..A!AMJ16383,A!A1..A!AMJ16382)", FN_ERR_RANGE_DIMS),
    });
    // The sum of the first three pairs in place order, exactly.
    number_on(1, 16383, 1023, 0);
    number_on(1, 100, 3, 0);
    EXPECT_EQ(number_of("=DOT(A!A1..A!AMJ16383,B!A1..B!AMJ16383)"), 0.0);
    // An error cell anywhere in either range, paired with a number or not.
    formula_on(3, 16000, 1000, "=1/0");
    EXPECT_EQ(error_of("=DOT(A!A1..A!AMJ16383,C!A1..C!AMJ16383)"), FN_ERR_CELL_ERROR);
    EXPECT_EQ(error_of("=SUMPRODUCT(C!A1..C!AMJ16383,A!A1..A!AMJ16383)"), FN_ERR_CELL_ERROR);
    EXPECT_EQ(error_of("=VECLEN(C!A1..C!AMJ16383)"), FN_ERR_CELL_ERROR);
}

TEST_F(MathFnsTest, PolynomialByHornersRule) {
    number_on(1, 1, 0, 1); // A1..A3 = 1, 0, -1
    number_on(1, 2, 0, 0);
    number_on(1, 3, 0, -1);
    number_on(1, 1, 1, 1); // B1, B3 set; B2 empty
    number_on(1, 3, 1, 1);
    text_on(1, 1, 2, "2"); // C1: text
    number_on(1, 1, 3, 3); // D1: x
    formula_on(1, 1, 4, "=ASIN(5)");  // E1: an error
    number_on(2, 1, 0, 2); // My Sheet A1
    check_all({
        N("=POLY(2,1,0,-1)", 3), N("=POLY(2,5)", 5), N("=POLY(-2,1,0,0,0)", -8), N("=POLY(-2,1,0,0,0,0)", 16),
        N("=POLY(2,A1..A3)", 3), N("=POLY(D1,A1..A3)", 8), N("=POLY(D1,A1,A2..A3)", 8),
        N("=POLY(D1,A1..A2,1)", 10),
        // Sheet by sheet: Sheet1 A1 then My Sheet A1.
        N("=POLY(10,A!A1..B!A1)", 12),
        // x from an empty or text cell is 0.
        N("=POLY(F1,5,7)", 7), N("=POLY(C1,5,7)", 7),
        E("=POLY(2,B1..B3)", FN_ERR_IMPROP_COEF_TYPE), E("=POLY(2,1,C1)", FN_ERR_IMPROP_COEF_TYPE),
        E("=POLY(2,1,\"3\")", FN_ERR_IMPROP_COEF_TYPE), E("=POLY(2,1,F9)", FN_ERR_IMPROP_COEF_TYPE),
        E("=POLY(\"2\",1)", FN_ERR_IMPROP_ARG_TYPE), E("=POLY(A1..A2,1)", FN_ERR_IMPROP_ARG_TYPE),
        E("=POLY(E1,1)", FN_ERR_CELL_ERROR), E("=POLY(2,1,E1)", FN_ERR_CELL_ERROR),
        E("=POLY(?\?,1)", FN_ERR_ILLEGAL_REF), E("=POLY(2,1,?\?)", FN_ERR_ILLEGAL_REF),
    });
}

// The first draw after seeding with some second in [from, to].
bool first_draw_after_seed(double value, time_t from, time_t to, int draws) {
    for (time_t t = from; t <= to; ++t) {
        srand48(static_cast<long>(t));
        double sum = 0;
        for (int i = 0; i < draws; ++i) sum += drand48();
        if (draws > 1) sum -= 6;
        if (sum == value) return true;
    }
    return false;
}

TEST_F(MathFnsTest, FirstRandomCallSeedsWithTheTime) {
    mark_random_generator_unseeded();
    time_t before = std::time(nullptr);
    double first = number_of("=RAND()");
    time_t after = std::time(nullptr);
    EXPECT_TRUE(first_draw_after_seed(first, before, after, 1)) << first;

    mark_random_generator_unseeded();
    before = std::time(nullptr);
    double normal = number_of("=GRAND()");
    after = std::time(nullptr);
    EXPECT_TRUE(first_draw_after_seed(normal, before, after, 12)) << normal;
}

TEST_F(MathFnsTest, LaterRandomCallsDoNotReseed) {
    number_of("=RAND()");  // seeds when nothing did yet
    srand48(4242);
    double a = drand48();
    double b = drand48();
    double sum = 0;
    for (int i = 0; i < 12; ++i) sum += drand48();
    srand48(4242);
    EXPECT_EQ(number_of("=RAND()"), a);
    EXPECT_EQ(number_of("=RAND()"), b);
    EXPECT_EQ(number_of("=GRAND()"), sum - 6);
}

TEST_F(MathFnsTest, RandomValuesStayInTheirRanges) {
    number_of("=RAND()");
    srand48(7);
    double low = 1, high = 0;
    for (int i = 0; i < 500; ++i) {
        double r = number_of("=RAND()");
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 0.05);
    EXPECT_GT(high, 0.95);
    // GRAND: -6..6, mean 0 and variance 1 within a few standard errors.
    double s = 0, q = 0;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        double g = number_of("=GRAND()");
        ASSERT_GE(g, -6);
        ASSERT_LE(g, 6);
        s += g;
        q += g * g;
    }
    double mean = s / n;
    double variance = q / n - mean * mean;
    EXPECT_NEAR(mean, 0, 0.1);
    EXPECT_NEAR(variance, 1, 0.15);
}

}  // namespace
