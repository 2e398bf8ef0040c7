// The conditional aggregates on a real workbook: the condition evaluated at
// every tested cell with "#" naming it, condition texts compiled as
// formulas, ranges, references, text, empty and error cells, the result of
// every aggregate with its error numbers, and a variance that stays exact
// for equal and for large values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "eval_fixture.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

Expect V(double n) { return number_result(n); }
Expect Fails(int e, const char* context = nullptr) { return error_result(e, context); }

// Calls the real entry of a row with the formula's first arguments left
// out: a call with only the condition, which the parser refuses, reaches
// the entry this way inside a real evaluation.
BuiltinEntry g_cond_real_entry = nullptr;
int g_cond_dropped = 0;

void dropping_probe(Value* result, Value* arguments) {
    Value vector[ARGUMENT_VECTOR_SIZE];
    int n = 0;
    for (int i = 1 + g_cond_dropped; i <= argument_count(arguments); ++i) vector[++n] = arguments[i];
    set_argument_count(vector, n);
    set_builtin_arguments(vector);
    g_cond_real_entry(result, vector);
    set_builtin_arguments(arguments);
}

struct ConditionalFnTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        wb->compare_trailing_blanks = 0;
        eval_row = 100;  // U100, away from the data
        eval_column = 20;
        for (int r = 1; r <= 5; ++r) number(r, 0, r);  // A1..A5 = 1..5
        number(1, 1, 10);                              // B1..B4: 10, "t", 20, empty
        text(2, 1, "t");
        number(3, 1, 20);
        text(1, 2, ">2");                              // C1..C4: condition texts
        text(2, 2, "#>2");
        text(3, 2, "2");
        text(4, 2, "\"abc\"");
        number(1, 3, 0);                               // D1 = 0
        for (int r = 1; r <= 3; ++r) number(r, 4, 0.1);        // E1..E3 = 0.1
        for (int r = 1; r <= 3; ++r) number(r, 5, 1e9 + r);    // F1..F3 = 1e9 + 1..3
        number(1, 6, 1);                               // G1 = 1, G2 an error cell
        formula(2, 6, "=1/0");
        number(1, 7, 10);                              // H1..H3 = 10, 20, 30
        number(2, 7, 20);
        number(3, 7, 30);
        number(1, 8, 1);                               // I1..I3 = 1, 0, 1: flags beside H
        number(2, 8, 0);
        number(3, 8, 1);
        CellAttributes bold{};
        bold.font_style = FONT_STYLE_BOLD;
        ASSERT_NE(create_format_only_cell(book, 1, 1, 9, &bold), nullptr);  // J1 format only
        number(2, 9, 4);                               // J2 = 4
        number(1, 10, -5);                             // K1, K2 = -5, -3
        number(2, 10, -3);
        for (int s = 1; s <= 3; ++s) ASSERT_EQ(set_cell_number(book, s, 1, 11, s, nullptr), 1);  // L1 = sheet
        number(1, 12, 5);                              // M1 = 5
    }

    Value eval_dropping(const std::string& formula_text, const char* name, int dropped) {
        BuiltinFunction* row = const_cast<BuiltinFunction*>(find_builtin(name));
        EXPECT_NE(row, nullptr);
        g_cond_real_entry = row->entry;
        g_cond_dropped = dropped;
        EntryOverride o(name, dropping_probe);
        return eval(formula_text);
    }
};

TEST_F(ConditionalFnTest, EveryAggregateOverTheTestedCells) {
    const double third_of_two = 2.0 / 3.0;
    check_all({
        {"=CSUM(A1..A5,#>2)", V(12)},
        {"=CCOUNT(A1..A5,#>2)", V(3)},
        {"=CAVG(A1..A5,#>2)", V(4)},
        {"=CMIN(A1..A5,#>2)", V(3)},
        {"=CMAX(A1..A5,#<4)", V(3)},
        {"=CVAR(A1..A5,#>2)", V(third_of_two)},
        {"=CSTD(A1..A5,#>2)", V(std::sqrt(third_of_two))},
        {"=CVARS(A1..A5,#>2)", V(1)},
        {"=CSTDS(A1..A5,#>2)", V(1)},
        {"=CVAR(A1..A5,1)", V(2)},
        {"=CVARS(A1..A5,1)", V(2.5)},
        {"=CSTDS(A1..A5,1)", V(std::sqrt(2.5))},
        // A condition that ignores the cell includes every number cell.
        {"=CSUM(A1..A5,1)", V(15)},
        {"=CSUM(A1..A5,0)", V(0)},
        {"=CCOUNT(A1..A5,0)", V(0)},
        {"=CSUM(A1..A5,#%2==1)", V(9)},
        {"=CMAX(K1..K2,1)", V(-3)},
        {"=CMIN(K1..K2,1)", V(-5)},
        // Several ranges and references, in order.
        {"=CSUM(A1..A2,A5,#>0)", V(8)},
        {"=CCOUNT(A1..A5,B1..B4,A3,#>=3)", V(6)},
        // Offsets from the tested cell: H where I beside it is 1; H where the cell below exceeds 15.
        {"=CSUM(H1..H3,#{1,0}==1)", V(40)},
        {"=CSUM(H1..H3,#{0,1}>15)", V(30)},
        // Across sheets: L1 holds 1, 2, 3 on sheets 1, 2, 3.
        {"=CSUM(A!L1..C!L1,#>1)", V(5)},
        {"=CCOUNT(A!L1..C!L2,1)", V(3)},
        // The enclosing call and its name are intact after the nested evaluations.
        {"=AND(CSUM(A1..A5,#>2)==12,CCOUNT(A1..A5,IF(#>4,1,0))==1)", V(1)},
    });
}

TEST_F(ConditionalFnTest, TextEmptyAndFormatOnlyCells) {
    check_all({
        // A text cell is tested and counted, and adds nothing.
        {"=CCOUNT(B1..B4,1)", V(3)},
        {"=CSUM(B1..B4,1)", V(30)},
        {"=CAVG(B1..B4,1)", V(15)},
        {"=CCOUNT(B1..B4,#==\"t\")", V(1)},
        {"=CSUM(B1..B4,#==\"t\")", V(0)},
        // Empty positions of a range are never tested.
        {"=CSUM(B4..B6,1/0)", V(0)},
        {"=CCOUNT(Z1..Z9,1/0)", V(0)},
        // A format-only cell is no value cell; a reference to it is not counted.
        {"=CCOUNT(J1..J2,1)", V(1)},
        {"=CCOUNT(J1,1)", V(0)},
        {"=CSUM(J1..J2,1)", V(4)},
        // A reference is tested whether or not a cell is there.
        {"=CSUM(A3,#>2)", V(3)},
        {"=CSUM(A2,#>2)", V(0)},
        {"=CCOUNT(A3,1)", V(1)},
        {"=CCOUNT(B2,1)", V(1)},
        {"=CSUM(B2,1)", V(0)},
        {"=CCOUNT(Z1,1)", V(0)},
        {"=CSUM(Z1,1/0)", Fails(FN_ERR_DIV_0, "CSUM")},
    });
}

TEST_F(ConditionalFnTest, ConditionTexts) {
    check_all({
        {"=CSUM(A1..A5,\"#>2\")", V(12)},
        {"=CSUM(A1..A5,\"#>\"&C3)", V(12)},        // a text built from another cell
        {"=CSUM(A1..A5,\"\"&C2)", V(12)},
        {"=CCOUNT(A1..A5,\"=#<=2\")", V(2)},       // a leading "=" is kept
        {"=CSUM(A1..A5,\">2\")", Fails(FN_ERR_COND_STR_PARSE, "CSUM")},
        {"=CSUM(A1..A5,\"\"&C1)", Fails(FN_ERR_COND_STR_PARSE, "CSUM")},
        {"=CSUM(A1..A5,\"\"&C4)", Fails(FN_ERR_NON_NUM_OPRND, "CSUM")},   // a text again
        {"=CSUM(A1..A5,\"A1..A2\")", Fails(FN_ERR_NON_NUM_OPRND, "CSUM")}, // a range
        {"=CSUM(A1..A5,\"1/0\")", Fails(FN_ERR_DIV_0, "CSUM")},
        // Error values the condition gives without failing keep their numbers.
        {"=CSUM(A1..A5,?\?)", Fails(FN_ERR_ILLEGAL_REF, "CSUM")},
        {"=CSUM(A1..A5,#*1e308*10)", Fails(FN_ERR_IEEE_INF_NAN, "CSUM")},
        // A condition that is a range or a reference is no number.
        {"=CSUM(A1..A5,A1..A2)", Fails(FN_ERR_NON_NUM_OPRND, "CSUM")},
        {"=CSUM(A1..A5,C2)", Fails(FN_ERR_NON_NUM_OPRND, "CSUM")},
    });
}

TEST_F(ConditionalFnTest, Errors) {
    check_all({
        {"=CAVG(A1..A5,#>5)", Fails(FN_ERR_SAMPLE_SIZE_LT_1, "CAVG")},
        {"=CMIN(A1..A5,#>5)", Fails(FN_ERR_SAMPLE_SIZE_LT_1, "CMIN")},
        {"=CMAX(A1..A5,#>5)", Fails(FN_ERR_SAMPLE_SIZE_LT_1, "CMAX")},
        {"=CAVG(B2,1)", Fails(FN_ERR_SAMPLE_SIZE_LT_1, "CAVG")},   // a text is no number
        {"=CVAR(A1..A5,0)", Fails(FN_ERR_POP_LT_1, "CVAR")},
        {"=CSTD(A1..A5,0)", Fails(FN_ERR_POP_LT_1, "CSTD")},
        {"=CVAR(A1..A5,#==5)", V(0)},
        {"=CSTD(M1,1)", V(0)},
        {"=CVARS(A1..A5,#==5)", Fails(FN_ERR_SAMPLE_SIZE_LT_2, "CVARS")},
        {"=CSTDS(M1,1)", Fails(FN_ERR_SAMPLE_SIZE_LT_2, "CSTDS")},
        {"=CVARS(A1..A5,0)", Fails(FN_ERR_SAMPLE_SIZE_LT_2, "CVARS")},
        {"=CSUM(A1..A5,#>5)", V(0)},
        {"=CCOUNT(A1..A5,#>5)", V(0)},
        {"=CSUM(5,#>0)", Fails(FN_ERR_IMPROP_ARG_TYPE, "CSUM")},
        {"=CSUM(\"a\",1)", Fails(FN_ERR_IMPROP_ARG_TYPE, "CSUM")},
        {"=CSUM(A1..A5,?\?,1)", Fails(FN_ERR_ILLEGAL_REF, "CSUM")},
        // A condition that divides by a cell holding 0, or by 0 at one tested cell.
        {"=CSUM(A1..A5,1/D1)", Fails(FN_ERR_DIV_0, "CSUM")},
        {"=CSUM(A1..A5,1/(#-3))", Fails(FN_ERR_DIV_0, "CSUM")},
        // An error cell among the included ones; excluded, or only counted, it does not matter.
        {"=CSUM(G1..G2,1)", Fails(FN_ERR_CELL_ERROR, "CSUM")},
        {"=CSUM(G2,1)", Fails(FN_ERR_CELL_ERROR, "CSUM")},
        {"=CSUM(G1..G2,0)", V(0)},
        {"=CCOUNT(G1..G2,1)", V(2)},
        // The condition reads the error cell it tests.
        {"=CSUM(G1..G2,#<5)", Fails(FN_ERR_OPRND_ERR, "CSUM")},
    });
    // A call with only the condition includes nothing.
    check({"CSUM(cond)", V(0)}, eval_dropping("=CSUM(A1..A5,#>2)", "CSUM", 1));
    check({"CCOUNT(cond)", V(0)}, eval_dropping("=CCOUNT(A1..A5,1)", "CCOUNT", 1));
    check({"CAVG(cond)", Fails(FN_ERR_SAMPLE_SIZE_LT_1, "CAVG")}, eval_dropping("=CAVG(A1..A5,1)", "CAVG", 1));
}

TEST_F(ConditionalFnTest, VarianceIsExactForEqualAndLargeValues) {
    // The sum of squares less the squared sum over n loses every digit here:
    // for three times 0.1 it is even below zero, which would make the
    // standard deviation the square root of a negative number.
    double s = 0, q = 0;
    for (int i = 0; i < 3; ++i) {
        s += 0.1;
        q += 0.1 * 0.1;
    }
    ASSERT_LT(q - s * s / 3, 0.0) << "the values no longer show the cancellation";
    double big_s = 0, big_q = 0;
    for (int r = 1; r <= 3; ++r) {
        big_s += 1e9 + r;
        big_q += (1e9 + r) * (1e9 + r);
    }
    ASSERT_NE((big_q - big_s * big_s / 3) / 2, 1.0) << "the values no longer show the cancellation";

    const Case exact[] = {
        {"=CVAR(E1..E3,1)", V(0)},
        {"=CSTD(E1..E3,1)", V(0)},
        {"=CVARS(E1..E3,1)", V(0)},
        {"=CSTDS(E1..E3,1)", V(0)},
        {"=CVARS(F1..F3,1)", V(1)},
        {"=CSTDS(F1..F3,1)", V(1)},
        {"=CVAR(F1..F3,1)", V(2.0 / 3.0)},
        {"=CAVG(F1..F3,1)", V(1e9 + 2)},
    };
    for (const Case& c : exact) {
        Value v = eval(c.formula);
        SCOPED_TRACE(c.formula);
        ASSERT_EQ(v.tag, VAL_NUMBER) << (v.tag == VAL_ERROR ? static_cast<int>(v.error.code) : -1);
        EXPECT_EQ(v.number, c.expect.number);  // exactly, not within a tolerance
    }
}

TEST_F(ConditionalFnTest, FormulaCellKeepsItsResult) {
    formula(20, 0, "=CSUM(A1..A5,#>2)");
    formula(21, 0, "=CAVG(A1..A5,#>5)");
    CellValue v;
    ASSERT_NE(get_cell_value(book, 1, 20, 0, &v), nullptr);
    ASSERT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, 12);
    ASSERT_NE(get_cell_value(book, 1, 21, 0, &v), nullptr);
    ASSERT_EQ(v.form, VALUE_ERROR);
    EXPECT_EQ(v.error.message, FN_ERR_SAMPLE_SIZE_LT_1);
    EXPECT_STREQ(v.error.context, "CAVG");
    // A changed number is seen by the next evaluation.
    number(1, 0, 10);
    evaluate_formula_cell(book, find_cell(book, 1, 20, 0));
    ASSERT_NE(get_cell_value(book, 1, 20, 0, &v), nullptr);
    ASSERT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, 22);
}

}  // namespace
