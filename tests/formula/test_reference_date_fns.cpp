// The reference, selection, date, lookup, message, matching, working-day,
// product and interpolation built-ins on a real workbook, with their exact
// values and error numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <cmath>

#include "eval_fixture.h"
#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "formula/misc_fns2.h"
#include "model/cell.h"
#include "model/date.h"
#include "model/qlg_error.h"

namespace {

Expect Exact(double n) { return exact_result(n); }

// Fixture for evaluating single formulas against a workbook. Rows count from 1 and columns from 0
// throughout, so row 3, column 2 is C3.
struct ReferenceDateTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        // Formulas are evaluated as if they stood in U200, clear of the cells and ranges the tests
        // use, so none of them lies inside a range it reads. A test that cares about the position
        // sets its own.
        eval_row = 200;
        eval_column = 20;
    }
    // Fills rows 1.. of a column with numbers.
    void column_numbers(int column, const std::vector<double>& values, int first_row = 1) {
        // The first value lands on first_row, so {1, 4, 9} in column 0 fills A1..A3. Cells below
        // the last value keep what they held, which matters when a test refills a column.
        for (size_t i = 0; i < values.size(); ++i) number(first_row + static_cast<int>(i), column, values[i]);
    }
    // Gives a string result as its plain text and anything else as its description, so a failed
    // comparison shows what came back instead. The text is copied before free_value, because v
    // must not be read after that.
    std::string text_of(const std::string& formula) {
        Value v = eval(formula);
        std::string s = v.tag == VAL_STRING ? std::string(v.text) : describe_value(v);
        free_value(&v);
        return s;
    }
};

TEST_F(ReferenceDateTest, ReferencesFromNumbersAndTexts) {
    // ROW() and COL() without an argument report the evaluating cell, so it has to be known here:
    // B7 gives row 7 and column 1.
    eval_row = 7;  // B7
    eval_column = 1;
    check_all({
        {"=ROW()", Exact(7)},
        {"=COL()", Exact(1)},
        {"=ROW(C3..D9)", Exact(3)},
        {"=COL(C3..D9)", Exact(2)},
        {"=ROW(E12)", Exact(12)},
        {"=ROWS(A1..B3)", Exact(3)},
        {"=COLS(A1..B3)", Exact(2)},
        {"=ROWS(A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=ROW(1/0)", E(FN_ERR_DIV_0)},
        {"=CELLREF(0,16384)", E(FN_ERR_INVALID_CELL_REF)},
        {"=CELLREF(1024,1)", E(FN_ERR_INVALID_CELL_REF)},
        {"=CELLREF(2,3)", cell_result()},
        {"=CELLREF(\"a\",3)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=RANGEREF(0,0,1,1)", E(FN_ERR_INVALID_RNG_REF)},
        {"=@@(\"A1\")", cell_result()},
        {"=@@(\"A1..B2\")", range_result()},
        {"=@@(\"no such name\")", E(FN_ERR_ARG_CELL_OR_RNG)},
        {"=@@(5)", E(FN_ERR_IMPROP_ARG_TYPE)},
    });
    // A range given backwards keeps its corners.
    Value v = eval("=RANGEREF(2,9,0,1)");
    // An ASSERT rather than an EXPECT: the range fields below mean something only when the tag
    // says the value is a range.
    ASSERT_EQ(v.tag, VAL_RANGE);
    EXPECT_EQ(v.range.col1, 2);
    EXPECT_EQ(v.range.row1, 9);
    EXPECT_EQ(v.range.col2, 0);
    EXPECT_EQ(v.range.row2, 1);
    // The sheet field is masked before the comparison, so only the bits that hold the sheet number
    // count.
    EXPECT_EQ(v.range.sheet1 & RANGE_SHEET_MASK, 1);
    // Through a reference built from numbers: C3 holds 42.
    number(3, 2, 42);
    // CELLREF alone yields a reference, as the list above expects; adding 0 makes the evaluator
    // fetch the number in the cell.
    check({"=CELLREF(2,3)+0", Exact(42)});
    // Here the computed reference is the far corner of a range, A1..C3, in which C3 is the one
    // cell filled.
    check({"=SUM(A1..@CELLREF(2,3))", Exact(42)});
}

TEST_F(ReferenceDateTest, ChooseAndInit) {
    // The selector counts from 0 and loses its fraction, so 1.9 picks the second value, 20. With
    // three values the valid selectors are 0 to 2, which makes 3 the first one out of range.
    check_all({
        {"=CHOOSE(1,10,20,30)", Exact(20)},
        {"=CHOOSE(0,10,20,30)", Exact(10)},
        {"=CHOOSE(1.9,10,20)", Exact(20)},
        {"=CHOOSE(3,10,20,30)", E(FN_ERR_SEL_OUT_OF_RNG)},
        {"=CHOOSE(-1,10,20,30)", E(FN_ERR_SEL_OUT_OF_RNG)},
        {"=CHOOSE(\"a\",10,20)", E(FN_ERR_FIRST_NUMERIC)},
        {"=CHOOSE(1,\"x\",\"y\")", S("y")},
        // Only the chosen value is evaluated.
        {"=CHOOSE(0,5,1/0)", Exact(5)},
        {"=INIT(1,2)", Exact(1)},
        {"=INIT(\"first\",1/0)", S("first")},
    });
}

TEST_F(ReferenceDateTest, DatesAndTimes) {
    // A date is a day serial with 1 January 1900 as 2, and a time is a fraction of a day, so 6:30
    // is 6/24 + 30/1440. YEAR ignores the fraction of 36586.75, while DAY(1.5) fails because it
    // lies before serial 2.
    check_all({
        {"=DATE(2000,3,1)", Exact(36586)},
        {"=DATE(1900,1,1)", Exact(2)},
        {"=DATE(2000,2,30)", E(FN_ERR_INVALID_DATE)},
        {"=DATE(2000,\"3\",1)", E(FN_ERR_ARG_NUMERIC)},
        {"=TIME(12,0,0)", Exact(0.5)},
        {"=TIME(6,30,0)", Exact(6.0 / 24 + 30.0 / 1440)},
        {"=TIME(24,0,0)", E(FN_ERR_TIME)},
        {"=HOUR(0.75)", Exact(18)},
        {"=MINUTE(TIME(1,30,15))", Exact(30)},
        {"=SECOND(TIME(1,30,15))", Exact(15)},
        {"=DAY(36586)", Exact(1)},
        {"=MONTH(36586)", Exact(3)},
        {"=YEAR(36586.75)", Exact(2000)},
        {"=DAY(1.5)", E(FN_ERR_INVALID_DATE)},
        {"=DAY(767011)", E(FN_ERR_INVALID_DATE)},
        {"=DATEVALUE(\"2000-03-01\")", Exact(36586)},
        {"=DATEVALUE(\"no date\")", E(FN_ERR_INVALID_DATE)},
        {"=DATEVALUE(1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=TIMEVALUE(\"12:00\")", Exact(0.5)},
        {"=TIMEVALUE(\"noon\")", E(FN_ERR_TIME)},
    });
    // NOW lies on TODAY, less than a day after it.
    Value today = eval("=TODAY()");
    // TODAY has to be evaluated before NOW: if midnight passes between the two, NOW is still not
    // below TODAY. The extra 0.0001 day in the upper bound allows about 8.6 seconds for that case.
    Value now = eval("=NOW()");
    ASSERT_EQ(today.tag, VAL_NUMBER);
    ASSERT_EQ(now.tag, VAL_NUMBER);
    EXPECT_GE(static_cast<double>(now.number), static_cast<double>(today.number));
    EXPECT_LT(static_cast<double>(now.number), static_cast<double>(today.number) + 1.0001);
    EXPECT_GT(static_cast<double>(today.number), 45000);  // after 2023
}

TEST_F(ReferenceDateTest, TableLookups) {
    column_numbers(0, {1, 4, 9});     // A1..A3
    column_numbers(1, {10, 40, 90});  // B1..B3
    text(1, 2, "apple");              // C1..C3
    text(2, 2, "Pear");
    text(3, 2, "plum");
    // A numeric lookup takes the last key that is not above the value: 5 stops at 4 in row 2 and
    // gives 40, 100 stops at 9 and gives 90, and 0 has no such key. Offset 0 returns the key
    // itself, and offset 2 leaves the two-column range. Texts must match exactly, so "cherry" does
    // not fall back to a neighbour.
    check_all({
        {"=VLOOKUP(5,A1..B3,1)", Exact(40)},
        {"=VLOOKUP(4,A1..B3,1)", Exact(40)},
        {"=VLOOKUP(100,A1..B3,1)", Exact(90)},
        {"=VLOOKUP(0,A1..B3,1)", E(FN_ERR_BAD_LOOKUP)},
        {"=VLOOKUP(5,A1..B3,2)", E(FN_ERR_OFF_OUT_OF_RNG)},
        {"=VLOOKUP(5,A1..B3,-1)", E(FN_ERR_OFF_OUT_OF_RNG)},
        {"=VLOOKUP(5,A1..B3,0)", Exact(4)},
        {"=VLOOKUP(\"Pear\",C1..C3,0)", S("Pear")},
        {"=VLOOKUP(\"cherry\",C1..C3,0)", E(FN_ERR_BAD_LOOKUP)},
        {"=VLOOKUP(5,7,1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=HLOOKUP(5,A1..C2,2)", E(FN_ERR_ROW_OUT_OF_RNG)},
    });
    // A first column above the value fails; one below it gives the last row.
    column_numbers(0, {6, 7, 8});
    check({"=VLOOKUP(5,A1..B3,1)", E(FN_ERR_BAD_LOOKUP)});
    column_numbers(0, {1, 2, 3});
    check({"=VLOOKUP(5,A1..B3,1)", Exact(90)});
    // HLOOKUP walks the first row: E1..G1 = 1, 4, 9; E2..G2 = 10, 40, 90.
    for (int c = 0; c < 3; ++c) {
        // The second row is ten times the first, so a result names its column: 5 stops at the key
        // 4 in F1 and returns 40 from F2.
        number(1, 4 + c, c == 0 ? 1 : c == 1 ? 4 : 9);
        number(2, 4 + c, (c == 0 ? 1 : c == 1 ? 4 : 9) * 10);
    }
    check({"=HLOOKUP(5,E1..G2,1)", Exact(40)});
}

TEST_F(ReferenceDateTest, AlarmsRegexAndAnnotations) {
    // A zero condition leaves the second argument of ALARM unused, so its 1/0 does not show.
    // SALARM evaluates a string as a formula, with or without a leading equals sign, and passes a
    // number through. REGEX finds a match anywhere in the text unless the pattern is anchored.
    check_all({
        {"=ALARM(0,1/0)", Exact(0)},
        {"=SALARM(1,\"1+2\")", Exact(3)},
        {"=SALARM(1,\"=\"&\"2*4\")", Exact(8)},
        {"=SALARM(1,7)", Exact(7)},
        {"=SALARM(1,\"1+\")", E(FN_ERR_COND_STR_PARSE)},
        {"=SALARM(\"x\",1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=REGEX(\"a.c\",\"xxabcxx\")", Exact(1)},
        {"=REGEX(\"^b\",\"abc\")", Exact(0)},
        {"=REGEX(\"[\",\"abc\")", E(FN_ERR_REGEX)},
        {"=ANNOTATE(\"abc\",1,2)", S("(1,2)abc")},
        {"=ANNOTATE(\"abc\",1.5,2,3)", S("(1.5,2,3)abc")},
        {"=ANNOTATE(\"abc\",1,2,3,4)", S("(1,2,3,4)abc")},
        {"=ANNOTATE(1,1,2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=MESSAGE(0,\"quiet\")", Exact(0)},
        {"=MESSAGE(1,1)", E(FN_ERR_IMPROP_ARG_TYPE)},
    });
    // A label of 4095 bytes does not fit with the numbers.
    text(1, 0, std::string(4095, 'x'));
    check({"=ANNOTATE(A1,1,2)", E(FN_ERR_STR_TOO_LONG)});
    // The prefix "(1,2)" takes 5 bytes, so this label gives a result of 4005 bytes, which fits,
    // whereas the 4095-byte one would have needed 4100.
    text(1, 0, std::string(4000, 'x'));
    EXPECT_EQ(text_of("=ANNOTATE(A1,1,2)"), "(1,2)" + std::string(4000, 'x'));
}

TEST_F(ReferenceDateTest, AlarmTextNamingItselfStopsWithAnError) {
    // A1's text, evaluated by ALARM, evaluates A1's text again: the nesting
    // ends with an error instead of a stack overflow.
    text(1, 0, "ALARM(1,A1&\"\")");
    // The error raised at the deepest level has to come out through each enclosing ALARM to be the
    // result of the whole formula.
    check({"=ALARM(1,A1&\"\")", E(FN_ERR_RECUR_TOO_DEEP)});
    // Conditions of the conditional aggregates share the bound.
    text(2, 0, "SALARM(1,A2&\"\")");
    check({"=SALARM(1,A2&\"\")", E(FN_ERR_RECUR_TOO_DEEP)});
}

TEST_F(ReferenceDateTest, MonthsWeekdaysAndYearFractions) {
    // EDATE cuts the day to the length of the target month, so 31 January plus one month is 28
    // February, and carries months across years: March 2001 less 15 months is December 1999.
    // WEEKDAY runs from Sunday as 1 to Saturday as 7. YEARFRAC counts both end days: 1 to 30
    // January is 30 days of 360.
    check_all({
        {"=EDATE(DATE(2001,1,31),1)", Exact(date_serial(2001, 2, 28))},
        {"=EDATE(DATE(2001,3,15),-3)", Exact(date_serial(2000, 12, 15))},
        {"=EDATE(DATE(2001,3,15),-15)", Exact(date_serial(1999, 12, 15))},
        {"=EDATE(DATE(2001,3,15),22)", Exact(date_serial(2003, 1, 15))},
        {"=EOMONTH(DATE(2000,2,10),0)", Exact(date_serial(2000, 2, 29))},
        {"=EOMONTH(DATE(2000,2,10),-12)", Exact(date_serial(1999, 2, 28))},
        {"=EDATE(1,1)", E(FN_ERR_INVALID_DATE)},
        {"=EDATE(2,-1)", E(FN_ERR_INVALID_DATE)},
        {"=EDATE(\"x\",1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=WEEKDAY(2)", Exact(2)},
        {"=WEEKDAY(DATE(2024,1,6))", Exact(7)},
        {"=WEEKDAY(DATE(2024,1,7))", Exact(1)},
        {"=WEEKDAY(1)", E(FN_ERR_INVALID_DATE)},
        {"=YEARFRAC(DATE(2001,1,1),DATE(2001,12,31),1)", Exact(1)},
        {"=YEARFRAC(DATE(2001,1,1),DATE(2001,1,30))", Exact(30.0 / 360)},
    });
}

// Monday to Sunday holds 5 working days. A holiday on the Wednesday leaves 4, while one on the
// Saturday or outside the span changes nothing. Over two weeks, A1..B2 lists the Wednesday twice
// and it is taken off twice: 10 - 2 = 8.
TEST_F(ReferenceDateTest, WorkingDays) {
    double monday = date_serial(2024, 1, 1);
    number(1, 0, monday + 2);  // A1: the Wednesday
    number(2, 0, monday + 5);  // A2: the Saturday
    number(3, 0, monday + 30); // A3: outside
    number(1, 1, monday + 2);  // B1 = A1, B2 = A3
    number(2, 1, monday + 30);
    // The cast to int keeps the serial free of the decimals that std::to_string would print for a
    // double.
    std::string m = std::to_string(static_cast<int>(monday));
    // The start day counts as day one if it is a working day: from Friday, 2 reaches the next
    // Monday and -2 the Thursday. With Wednesday a holiday, 3 days from Monday end on Thursday.
    // The c_str() pointers refer to temporaries that live until this call ends, so the list should
    // stay inside the call.
    check_all({
        {("=NETWORKDAYS(" + m + "," + m + "+6)").c_str(), Exact(5)},
        {("=NETWORKDAYS(" + m + "," + m + "+6,A1)").c_str(), Exact(4)},
        {("=NETWORKDAYS(" + m + "," + m + "+6,A2)").c_str(), Exact(5)},
        {("=NETWORKDAYS(" + m + "," + m + "+6,A2..A3)").c_str(), Exact(5)},
        {("=NETWORKDAYS(" + m + "," + m + "+13,A1..B2)").c_str(), Exact(8)},
        {("=NETWORKDAYS(" + m + "," + m + "+6,5)").c_str(), E(FN_ERR_IMPROP_ARG_TYPE)},
        {("=NETWORKDAYS(" + m + ",1)").c_str(), E(FN_ERR_INVALID_DATE)},
        {("=WORKDAY(" + m + "+4,2)").c_str(), Exact(monday + 7)},
        {("=WORKDAY(" + m + "+4,-2)").c_str(), Exact(monday + 3)},
        {("=WORKDAY(" + m + ",0)").c_str(), Exact(monday)},
        {("=WORKDAY(" + m + ",1)").c_str(), Exact(monday)},
        {("=WORKDAY(" + m + ",3,A1)").c_str(), Exact(monday + 3)},
        {("=WORKDAY(" + m + "+5,1)").c_str(), Exact(monday + 7)},
        {"=WORKDAY(1,1)", E(FN_ERR_INVALID_DATE)},
    });
}

TEST_F(ReferenceDateTest, MatchTextsAndNumbers) {
    text(1, 0, "b");
    text(2, 0, "abc");
    text(3, 0, "ab");
    column_numbers(1, {1, 3, 7, 9});  // B1..B4
    // Type 1 finds the largest number not above the value and -1 the smallest not below it: for 5
    // these are 3 at position 2 and 7 at position 3. Without a type the match must be exact. Text
    // patterns are case-sensitive, and "a?" passes over "abc" because it needs exactly two
    // characters.
    check_all({
        {"=MATCH(\"a*\",A1..A3)", Exact(2)},
        {"=MATCH(\"a?\",A1..A3)", Exact(3)},
        {"=MATCH(\"*c\",A1..A3)", Exact(2)},
        {"=MATCH(\"A*\",A1..A3)", E(FN_ERR_NO_MATCH)},
        {"=MATCH(\"a\",A1..A3,1)", E(FN_ERR_STR_MATCH)},
        {"=MATCH(1,A1..B2)", E(FN_ERR_IMPROP_DIM)},
        {"=MATCH(5,B1..B4,1)", Exact(2)},
        {"=MATCH(5,B1..B4,-1)", Exact(3)},
        {"=MATCH(5,B1..B4,0)", E(FN_ERR_NO_MATCH)},
        {"=MATCH(5,B1..B4)", E(FN_ERR_NO_MATCH)},
        {"=MATCH(7,B1..B4)", Exact(3)},
        {"=MATCH(0,B1..B4,1)", E(FN_ERR_NO_MATCH)},
        {"=MATCH(5,B1..B4,B1)", E(FN_ERR_IMPROP_ARG_TYPE)},
    });
}

TEST_F(ReferenceDateTest, MatchCountsPositionsWhateverOrderCellsWereMade) {
    // Entered bottom-up in a larger range, with a blank and a text inside:
    // positions count in range order, not in the order the cells were made.
    number(8, 2, 40);
    number(6, 2, 30);
    text(5, 2, "x");
    number(3, 2, 20);  // C4 stays blank
    number(2, 2, 10);
    // The blank C1 and C4 and the text in C5 take up positions but are passed over by numeric
    // searches: 25 with type -1 goes on to 30 in C6, position 6.
    check_all({
        {"=MATCH(10,C1..C10)", Exact(2)},
        {"=MATCH(20,C1..C10)", Exact(3)},
        {"=MATCH(30,C1..C10)", Exact(6)},
        {"=MATCH(40,C1..C10)", Exact(8)},
        {"=MATCH(35,C1..C10,1)", Exact(6)},
        {"=MATCH(25,C1..C10,-1)", Exact(6)},
        {"=MATCH(15,C1..C10,-1)", Exact(3)},
        {"=MATCH(\"x\",C1..C10)", Exact(5)},
    });
}

// The pattern has to cover the whole text, so "abc" does not match "abcd". A star may stand for
// nothing, a question mark for exactly one character.
TEST_F(ReferenceDateTest, WildcardMatching) {
    EXPECT_TRUE(wildcard_match("a*", "abc"));
    EXPECT_TRUE(wildcard_match("*", ""));
    EXPECT_TRUE(wildcard_match("a**c", "abbbc"));
    EXPECT_TRUE(wildcard_match("*b*", "abc"));
    // The last star has to be able to run past a "b": after "aXb" it takes "Yb" to reach the final
    // "c".
    EXPECT_TRUE(wildcard_match("a*b*c", "aXbYbc"));
    EXPECT_FALSE(wildcard_match("a?", "a"));
    EXPECT_FALSE(wildcard_match("abc", "abcd"));
    EXPECT_FALSE(wildcard_match("a*d", "abc"));
    EXPECT_FALSE(wildcard_match("A", "a"));
}

TEST_F(ReferenceDateTest, ProductMultipliesExactly) {
    column_numbers(0, {2, 0, 5});  // A1..A3
    // The product of the first two, 1e400, is beyond the range of a double, though all three
    // together give 1e100. Multiplying plainly from left to right would overflow.
    column_numbers(1, {1e200, 1e200, 1e-300});
    // Texts and empty cells are skipped rather than counted as 0, so both 2, "x", 3 and 2, -3, Z99
    // keep their product. An error wins even over a zero factor.
    check_all({
        {"=PRODUCT(10,10)", Exact(100)},
        {"=PRODUCT(7,11,13)", Exact(1001)},
        {"=PRODUCT(0.1,3)", Exact(0.1 * 3)},
        {"=PRODUCT(2,-3,Z99)", Exact(-6)},
        {"=PRODUCT(2,\"x\",3)", Exact(6)},
        {"=PRODUCT(A1..A3)", Exact(0)},
        {"=PRODUCT(A1,A3,-1)", Exact(-10)},
        {"=PRODUCT(1/0,0)", E(FN_ERR_DIV_0)},
        // No spurious overflow on the way to a representable product.
        {"=PRODUCT(B1..B3)", number_result(1e100)},
        {"=PRODUCT(B1,B2)", E(FN_ERR_IEEE_INF_NAN)},
    });
}

TEST_F(ReferenceDateTest, Interpolation) {
    column_numbers(0, {1, 2, 3});     // X in A1..A3
    column_numbers(1, {10, 20, 30});  // Y in B1..B3
    column_numbers(2, {2.5, 1.5});    // points in C1..C2
    // 2.5 lies halfway between the X values 2 and 3, so the result is 20 + 0.5 * 10 = 25. A range
    // of points yields the value for its first point here. Points outside the table are not
    // extrapolated, and X and Y must be single vectors of equal length.
    check_all({
        {"=INTERP2D(A1..A3,B1..B3,2.5)", Exact(25)},
        {"=INTERP2D(A1..A3,B1..B3,1)", Exact(10)},
        {"=INTERP2D(A1..A3,B1..B3,C1..C2)", Exact(25)},
        {"=INTERP2D(A1..A3,B1..B3,4)", E(FN_ERR_NO_INTERP)},
        {"=INTERP2D(A1..A3,B1..B2,2)", E(FN_ERR_IMPROP_DIM)},
        {"=INTERP2D(A1..B3,A1..B3,2)", E(FN_ERR_IMPROP_DIM)},
        {"=INTERP2D(A1..A3,B1..B3,\"x\")", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=INTERP2D(5,B1..B3,1)", E(FN_ERR_IMPROP_ARG_TYPE)},
    });
    text(2, 0, "two");
    check({"=INTERP2D(A1..A3,B1..B3,2.5)", E(FN_ERR_NON_NUM_IN_VEC)});

    // A 3 x 3 table at E1: x grid 0, 1 down E2..E3, y grid 0, 10 across
    // F1..G1, z = x + y / 10 in F2..G3.
    number(2, 4, 0);
    number(3, 4, 1);
    number(1, 5, 0);
    number(1, 6, 10);
    number(2, 5, 0);
    number(2, 6, 1);
    number(3, 5, 1);
    number(3, 6, 2);
    // At x = 0.5, y = 5 the table gives 0.5 + 5 / 10 = 1. The outer edge of the grid still belongs
    // to it, as (1, 10) shows. E1..G2 has just one x row, too few to interpolate between.
    check_all({
        {"=INTERP3D(E1..G3,0.5,5)", Exact(1)},
        {"=INTERP3D(E1..G3,1,10)", Exact(2)},
        {"=INTERP3D(E1..G3,0.25,0)", Exact(0.25)},
        {"=INTERP3D(E1..G3,2,5)", E(FN_ERR_NO_INTERP)},
        {"=INTERP3D(E1..G2,0.5,5)", E(FN_ERR_IMPROP_DIM)},
    });
    text(3, 4, "grid");
    check({"=INTERP3D(E1..G3,0.5,5)", E(FN_ERR_INVALID_TBL)});
}

TEST_F(ReferenceDateTest, InterpolationSpillsTheOtherPoints) {
    column_numbers(0, {1, 2, 3});     // X in A1..A3
    column_numbers(1, {10, 20, 30});  // Y in B1..B3
    column_numbers(2, {2.5, 1.5});    // points down C1..C2
    number(1, 3, 1.25);               // points across D1..E1
    number(1, 4, 3);
    // A missing cell or one without a number reads as NaN, which equals nothing, so the EXPECT_EQ
    // fails instead of a null record being followed.
    auto value_at = [&](int row, int column) {
        CellRecord* c = find_cell(book, 1, row, column);
        return c && cell_value_form(c) == VALUE_NUMBER ? double(c->value.number) : NAN;
    };
    formula(10, 0, "=INTERP2D(A1..A3,B1..B3,C1..C2)");  // a column of points spills down
    EXPECT_EQ(value_at(10, 0), 25);
    EXPECT_EQ(value_at(11, 0), 15);
    // Null means that no cell was even created beside the formula: a column of points spreads in
    // one direction only.
    EXPECT_EQ(find_cell(book, 1, 10, 1), nullptr);
    formula(20, 0, "=INTERP2D(A1..A3,B1..B3,D1..E1)");  // a row of points spills across
    EXPECT_EQ(value_at(20, 0), 12.5);
    EXPECT_EQ(value_at(20, 1), 30);
    EXPECT_EQ(find_cell(book, 1, 21, 0), nullptr);

    // A failing point writes nothing around the formula.
    number(31, 0, 7);
    column_numbers(5, {2, 9});  // F1..F2: 9 lies outside the table
    // The first point, 2, could be computed by itself. The second fails, and its result would have
    // gone to A31, so the 7 placed there shows whether anything was written.
    formula(30, 0, "=INTERP2D(A1..A3,B1..B3,F1..F2)");
    EXPECT_EQ(value_at(31, 0), 7);

    // INTERP3D spills its pairs the same way: x down G1..G2 with one y.
    number(2, 8, 0);  // a 3 x 3 table at I1: x grid 0, 1 down I2..I3,
    number(3, 8, 1);  // y grid 0, 10 across J1..K1, z = x + y / 10
    number(1, 9, 0);
    number(1, 10, 10);
    number(2, 9, 0);
    number(2, 10, 1);
    number(3, 9, 1);
    number(3, 10, 2);
    column_numbers(6, {0.5, 1});
    // The single y serves both x values: 0.5 + 5 / 10 = 1 stays in the formula's cell and 1 + 5 /
    // 10 = 1.5 goes to the cell below.
    formula(40, 0, "=INTERP3D(I1..K3,G1..G2,5)");
    EXPECT_EQ(value_at(40, 0), 1);
    EXPECT_EQ(value_at(41, 0), 1.5);
}

}  // namespace
