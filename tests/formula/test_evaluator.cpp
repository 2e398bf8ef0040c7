// The evaluator: every operator with its type rules and error numbers on a
// real workbook, protected and nested evaluations, aborts from depth without
// leaks, integer edge cases, the floating-point fault path, formula cells,
// constraints, conditions and formula texts, and the argument operations of
// the built-ins.
#include <gtest/gtest.h>
#include <Xm/TextF.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "eval_fixture.h"
#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "tests/support/toolkit_setup.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// A test built-in's body.
using Probe = void (*)(Value* result, Value* arguments);

// Fixture for the tests on a real workbook. It starts with trailing blanks ignored in text
// comparisons; a test that needs them compared sets the field itself after its first checks.
struct EvaluatorTest : EvalBookTest {
    void SetUp() override {
        EvalBookTest::SetUp();
        wb->compare_trailing_blanks = 0;
        // The default action of SIGFPE ends the process, so the handler has to be in place before
        // a probe raises the signal or divides by zero.
        install_float_exception_trap();
    }
};

// ---- the value record ----

TEST(ValueRecord, IsTwentyBytesAndAccessIsAlignmentClean) {
    // A size of 20 with the number at offset 4 means that neither the record nor its double keeps
    // an 8-byte boundary from one array element to the next.
    static_assert(sizeof(Value) == 20);
    EXPECT_EQ(offsetof(Value, number), 4u);
    // Every second element of an array puts the double and the pointers on
    // an address that is not a multiple of 8; under the alignment sanitizer
    // any access through a misaligned double* or char** would stop the test.
    Value values[5];
    char text[] = "abc";
    for (int i = 0; i < 5; ++i) {
        // Adding 0.5 to a small integer is exact in binary, so the number read back can be
        // compared with EXPECT_EQ and not within a tolerance.
        set_number_value(values[i], i + 0.5);
        EXPECT_EQ(values[i].number, i + 0.5);
        set_string_value(values[i], text);
        EXPECT_EQ(values[i].text, text);
        set_error_value(values[i], 73, "SUM");
        EXPECT_STREQ(values[i].error.context, "SUM");
        set_lazy_value(values[i], nullptr, 7);
        EXPECT_EQ(values[i].lazy.index, 7);
    }
    // Neighbouring elements lie 20 bytes apart, and 20 % 8 is 4, so their addresses leave
    // different remainders. This proves that the loop above did meet misaligned fields, wherever
    // the compiler placed the array.
    EXPECT_NE(reinterpret_cast<uintptr_t>(&values[1]) % 8, reinterpret_cast<uintptr_t>(&values[0]) % 8);
}

TEST(ErrorContexts, CodesAreStableAndByText) {
    EXPECT_EQ(error_context_code(nullptr), 0u);
    EXPECT_EQ(error_context_name(0), nullptr);
    // The two equal names are separate strings at different addresses. Equal codes for them show
    // that the table goes by the text and not by the pointer.
    std::string a = "SOMENAME", b = "SOMENAME", c = "OTHERNAME";
    uint32_t code = error_context_code(a.c_str());
    EXPECT_NE(code, 0u);
    EXPECT_EQ(error_context_code(b.c_str()), code);
    EXPECT_NE(error_context_code(c.c_str()), code);
    const char* name = error_context_name(code);
    EXPECT_STREQ(name, "SOMENAME");
    a = "changed";  // the interned copy does not depend on the text given
    EXPECT_STREQ(error_context_name(code), "SOMENAME");
    // A number far above the few codes handed out must give null, not read past the end of the
    // table.
    EXPECT_EQ(error_context_name(code + 100000), nullptr);
}

// ---- operators ----

TEST_F(EvaluatorTest, OperatorTable) {
    const Case cases[] = {
        {"=1+2*3", N(7)},
        {"=7-10", N(-3)},
        {"=7/2", N(3.5)},
        {"=1/0", E(FN_ERR_DIV_0)},
        {"=0/0", E(FN_ERR_DIV_0)},
        {"=2**0.5", N(std::sqrt(2.0))},
        {"=(-1)**0.5", E(FN_ERR_DIV_0)},
        {"=10**400", E(FN_ERR_DIV_0)},
        {"=2**10", N(1024)},
        {"=1e308*10", E(FN_ERR_IEEE_INF_NAN)},
        {"=-1e308*10", E(FN_ERR_IEEE_INF_NAN)},
        {"=-(3)", N(-3)},
        {"=+3", N(3)},
        {"=50%", N(0.5)},
        {"=7%3", N(1)},
        {"=-7%3", N(-1)},
        {"=7%(-3)", N(1)},
        {"=7.9%2.9", N(1)},
        {"=5%0", E(FN_ERR_MOD_DIV_0)},
        {"=5%0.5", E(FN_ERR_MOD_DIV_0)},
        {"=1&&0", N(0)},
        {"=2&&3", N(1)},
        {"=0&&(1/0)", N(0)},
        {"=1&&(1/0)", E(FN_ERR_DIV_0)},
        {"=1||(1/0)", N(1)},
        {"=0||0", N(0)},
        {"=0||-2", N(1)},
        {"=!0", N(1)},
        {"=!5", N(0)},
        {"=6&3", N(2)},
        {"=6|3", N(7)},
        {"=6^3", N(5)},
        {"=~0", N(-1)},
        {"=~5", N(-6)},
        {"=1?2:3", N(2)},
        {"=0?2:3", N(3)},
        {"=0?1/0:3", N(3)},
        {"=1?\"yes\":2", S("yes")},
        {"=(1/0)?1:2", E(FN_ERR_DIV_0)},
        {"=??", E(FN_ERR_ILLEGAL_REF)},
        {"=??+1", E(FN_ERR_ILLEGAL_REF)},
        {"=\"x\"+1", E(FN_ERR_NON_NUM_OPRND)},
        {"=1-\"x\"", E(FN_ERR_NON_NUM_OPRND)},
        {"=-\"x\"", E(FN_ERR_NON_NUM_OPRND)},
        {"=!\"x\"", E(FN_ERR_NON_NUM_OPRND)},
        {"=\"x\"|1", E(FN_ERR_NON_NUM_OPRND)},
        {"=A1..B2+1", E(FN_ERR_NON_NUM_OPRND)},
        {"=\"x\"?1:2", E(FN_ERR_NON_NUM_OPRND)},
        // concatenation
        {"=\"a\"&\"b\"", S("ab")},
        {"=\"\"&\"\"", S("")},
        {"=\"a\"&1", E(FN_ERR_OPRNDS_OF_AMPSD)},
        {"=1&\"a\"", E(FN_ERR_OPRNDS_OF_AMPSD)},
        {"=A1..B2&1", E(FN_ERR_OPRND_OF_AMPSD)},
        {"=1&A1..B2", E(FN_ERR_OPRND_OF_AMPSD)},
        {"=(1/0)&\"a\"", E(FN_ERR_DIV_0)},
        // comparisons: a string is below any number, kinds differ never equal
        {"=\"abc\"<1", N(1)},
        {"=1<\"abc\"", N(0)},
        {"=\"a\"==1", N(0)},
        {"=\"a\"=1", N(0)},
        {"=\"a\"!=1", N(1)},
        {"=\"a\"<>1", N(1)},
        {"=1>\"a\"", N(1)},
        {"=\"a\">1", N(0)},
        {"=\"a\">=1", N(0)},
        {"=\"a\"<=1", N(1)},
        {"=\"abc\"==\"abc\"", N(1)},
        {"=\"abc\"<\"abd\"", N(1)},
        {"=\"b\">\"a\"", N(1)},
        {"=\"b\"<=\"a\"", N(0)},
        {"=2<3", N(1)},
        {"=3<=3", N(1)},
        {"=3>=4", N(0)},
        {"=2==2", N(1)},
        {"=2!=2", N(0)},
        {"=3>2", N(1)},
        {"=A1..B2==1", E(FN_ERR_OPRND_OF_EE)},
        {"=A1..B2!=1", E(FN_ERR_OPRND_OF_NE)},
        {"=A1..B2<1", E(FN_ERR_OPRND_OF_LT)},
        {"=A1..B2>1", E(FN_ERR_OPRND_OF_GT)},
        {"=A1..B2<=1", E(FN_ERR_OPRND_OF_LE)},
        {"=A1..B2>=1", E(FN_ERR_OPRND_OF_GE)},
        {"=1>=A1..B2", E(FN_ERR_OPRND_OF_GE)},
        {"=\"x\"==A1..B2", E(FN_ERR_OPRND_OF_EE)},
        {"=(1/0)==1", E(FN_ERR_DIV_0)},
        {"=?\?==1", E(FN_ERR_ILLEGAL_REF)},
    };
    for (const Case& c : cases) check(c, eval(c.formula));
}

TEST_F(EvaluatorTest, IntegerEdgesAreDefined) {
    // Numbers from 2^31 to 2^32 - 1 wrap to negative, so 2147483648|0 is the smallest integer.
    // Shift counts use their low five bits: 1<<33 shifts by 1, and 1<<-1 shifts by 31. The
    // smallest integer % -1 must be answered as 0 without dividing, since that division overflows
    // in C++ and can trap.
    const Case cases[] = {
        {"=4294967295|0", N(-1)},  // up to 2^32 - 1 the low 32 bits count
        {"=4294967296|0", E(FN_ERR_OP_GT_32_BITS)},
        {"=2**32&1", E(FN_ERR_OP_GT_32_BITS)},
        {"=-2147483648|0", N(INT_MIN)},
        {"=-2147483649|0", E(FN_ERR_OP_GT_32_BITS)},
        {"=2147483648|0", N(INT_MIN)},
        {"=-2147483648%(-1)", N(0)},
        {"=0x80000000%(-1)", N(0)},
        {"=-2147483648%2", N(0)},
        {"=-2147483647%(-2)", N(-1)},
        {"=1e300%2", E(FN_ERR_OP_GT_32_BITS)},
        {"=1<<31", N(INT_MIN)},
        {"=-1<<1", N(-2)},
        {"=-2147483648<<1", N(0)},
        {"=1<<33", N(2)},
        {"=1<<-1", N(INT_MIN)},
        {"=-8>>1", N(-4)},
        {"=-1>>31", N(-1)},
        {"=0x80000000>>31", N(-1)},
        {"=0x7FFFFFFF>>30", N(1)},
        {"=~(-2147483648)", N(INT_MAX)},
        {"=-2147483648^-1", N(INT_MAX)},
        {"=4294967295&4294967295", N(-1)},
    };
    for (const Case& c : cases) check(c, eval(c.formula));
    // The range is checked on the truncated number. 4294967295.9 becomes 4294967295 and still
    // fits, and -2147483648.9 becomes the smallest integer. NaN counts as beyond the range,
    // because it has no integer value to convert.
    EXPECT_EQ(beyond_32_bits(4294967296.0), 1);
    EXPECT_EQ(beyond_32_bits(4294967295.9), 0);
    EXPECT_EQ(beyond_32_bits(-2147483649.0), 1);
    EXPECT_EQ(beyond_32_bits(-2147483648.9), 0);
    EXPECT_EQ(beyond_32_bits(NAN), 1);
    EXPECT_EQ(wrap_to_int32(-2147483648.9), INT_MIN);
    // Wrapping takes 2^32 off a number above the signed range: 3000000000 - 4294967296 =
    // -1294967296.
    EXPECT_EQ(wrap_to_int32(3000000000.0), static_cast<int32_t>(3000000000u - 4294967296u));
    EXPECT_EQ(is_not_finite(INFINITY), 1);
    EXPECT_EQ(is_not_finite(-INFINITY), 1);
    EXPECT_EQ(is_not_finite(NAN), 1);
    EXPECT_EQ(is_not_finite(1e308), 0);
}

// A result too small for a normal double (the library's range error on
// underflow) is that number, 0 or subnormal, as a product that underflows
// is; an overflow, a pole and a domain error stay errors, for the power
// operator and for the built-ins that check the library's range error.
TEST_F(EvaluatorTest, UnderflowIsTheNumberOverflowAndDomainStayErrors) {
    // The literal 1E-400 is itself too small and reads as 0, so (-8)**(-1E-400) is a power of zero
    // and gives 1, not a domain error. In FV(1,-0.99,200) the power 0.01**200 underflows to 0,
    // which leaves (0 - 1) / -0.99. With -0.999 and 20000 periods PMT needs 0.001**(-20000), which
    // overflows and stays an error.
    const Case cases[] = {
        {"=10**(-400)", exact_result(0)},
        {"=2**(-1080)", exact_result(0)},
        {"=56990**(-5022)", exact_result(0)},
        {"=(-10)**(-401)", exact_result(0)},
        {"=2**(-1070)", exact_result(std::ldexp(1.0, -1070))},  // subnormal
        {"=0.5**1074", exact_result(std::ldexp(1.0, -1074))},   // the smallest subnormal
        {"=2**(-1022)", exact_result(std::ldexp(1.0, -1022))},  // the smallest normal
        {"=1E-320*1E-10", exact_result(0)},
        {"=10**400", E(FN_ERR_DIV_0)},
        {"=(-10)**401", E(FN_ERR_DIV_0)},
        {"=2**1024", E(FN_ERR_DIV_0)},
        {"=0**(-1)", E(FN_ERR_DIV_0)},
        {"=(-8)**0.5", E(FN_ERR_DIV_0)},
        {"=(-8)**(-1E-400)", N(1)},
        {"=EXP(-800)", exact_result(0)},
        {"=EXP(-740)", exact_result(std::exp(-740.0))},  // subnormal
        {"=EXP(710)", E(FN_ERR_FLOAT)},
        {"=SINH(1E-310)", exact_result(1e-310)},
        {"=SINH(711)", E(FN_ERR_FLOAT)},
        // (1 + r) to the power -n underflows: the annuity factor is 1.
        {"=PV(1,1,2000)", exact_result(1)},
        {"=PMT(100,1,2000)", exact_result(100)},
        {"=FV(1,-0.99,200)", number_result(-1 / -0.99)},
        {"=FV(1,1E10,1E10)", E(FN_ERR_FLOAT)},
        {"=PMT(100,-0.999,20000)", E(FN_ERR_FLOAT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        check(c, eval(c.formula));
    }
}

TEST_F(EvaluatorTest, CellOperands) {
    number(1, 0, 5);                               // A1 5
    text(1, 1, "word");                            // B1 "word"
    formula(1, 2, "=1/0");                         // C1 error 73
    // The lengths stand on both sides of the limit for a joined text: 2048 + 2048 = 4096 bytes is
    // refused, while 2048 + 2047 = 4095 fits and leaves one byte of a 4096-byte buffer for the
    // terminating zero.
    text(1, 3, std::string(2048, 'x'));            // D1 2048 bytes
    text(2, 3, std::string(2047, 'y'));            // D2 2047 bytes
    // A repeat text counts as its pattern taken once, however wide the cell is: A3&"|" gives the
    // three characters -=|.
    ASSERT_EQ(set_repeat_text_cell(book, 1, 3, 0, "-=", nullptr), 1);  // A3 repeat text
    // These two numbers show that & between number cells is the bitwise operator: 6&3 is 2. The
    // same sign joins two texts, and a mixture of number and text is an error.
    number(2, 0, 6);                               // A2 6
    number(2, 1, 3);                               // B2 3
    text(4, 0, "ab");                              // A4 "ab"
    text(4, 1, "ab  ");                            // B4 "ab  "
    const Case cases[] = {
        {"=A1*2", N(10)},
        {"=B1+1", N(1)},               // a text cell counts 0
        {"=C1+1", E(FN_ERR_OPRND_ERR)},
        {"=Z99+1", N(1)},              // empty
        {"=A1&\"!\"", E(FN_ERR_OPRNDS_OF_AMPSD)},
        {"=B1&\"!\"", S("word!")},
        {"=A3&\"|\"", S("-=|")},
        {"=A2&B2", N(2)},
        {"=D1&D1", E(FN_ERR_STR_TOO_LONG)},   // 4096 bytes
        {"=C1&\"x\"", E(FN_ERR_OPRND_ERR)},
        {"=B1==\"word\"", N(1)},
        {"=B1>A1", N(0)},              // a text is below a number
        {"=A1==5", N(1)},
        {"=C1==1", E(FN_ERR_OPRND_ERR)},
        {"=Z99==Z98", N(1)},           // two empty cells are two zeros
        {"=Z99==0", N(1)},
        {"=Z99==\"\"", N(0)},          // blanks not compared: an empty cell is 0
        {"=A4==B4", N(1)},             // trailing blanks ignored
        {"=A4==\"ab   \"", N(1)},
    };
    for (const Case& c : cases) check(c, eval(c.formula));

    // This test reads the text itself, so it also has to free the value afterwards.
    Value joined = eval("=D1&D2");  // 4095 bytes fit
    ASSERT_EQ(joined.tag, VAL_STRING);
    EXPECT_EQ(std::strlen(joined.text), 4095u);
    free_value(&joined);

    // A reference to a cell stays a reference until an operator reads it.
    Value ref = eval("=A1");
    ASSERT_EQ(ref.tag, VAL_CELL);
    EXPECT_EQ(ref.cell.row, 1);
    EXPECT_EQ(ref.cell.column, 0);
    // The sheet field is masked so that the comparison covers the sheet number and no other bits
    // kept in the same field.
    EXPECT_EQ(ref.cell.sheet & RANGE_SHEET_MASK, 1);

    // With blanks compared, the shorter "ab" sorts before "ab  ". An empty cell now suits itself
    // to the other operand: it equals the empty text and still equals 0.
    wb->compare_trailing_blanks = 1;
    const Case exact[] = {
        {"=A4==B4", N(0)},
        {"=A4<B4", N(1)},
        {"=Z99==\"\"", N(1)},  // an empty cell is the empty text now
        {"=Z99==Z98", N(1)},
        {"=Z99==0", N(1)},
    };
    for (const Case& c : exact) check(c, eval(c.formula));
}

// A cell whose value is "not available" is no operand of a comparison or of
// "&": each aborts with its own operator's message, whichever side the cell
// is on, as a range operand does.
TEST_F(EvaluatorTest, NotAvailableOperandAbortsComparisonsAndConcatenation) {
    // Writing a number first creates the cell record. The value is then stored directly into the
    // record that find_cell returns, which has to exist by that time.
    number(1, 0, 7);
    CellValue na{};
    na.form = VALUE_NOT_AVAILABLE;
    store_cell_value(find_cell(book, 1, 1, 0), &na);  // A1: not available
    number(1, 1, 1);                                  // B1: 1
    const Case cases[] = {
        {"=A1=1", E(FN_ERR_OPRND_OF_EE)},
        {"=A1==1", E(FN_ERR_OPRND_OF_EE)},
        {"=1=A1", E(FN_ERR_OPRND_OF_EE)},
        {"=A1=A1", E(FN_ERR_OPRND_OF_EE)},
        {"=A1<>1", E(FN_ERR_OPRND_OF_NE)},
        {"=A1<1", E(FN_ERR_OPRND_OF_LT)},
        {"=A1>1", E(FN_ERR_OPRND_OF_GT)},
        {"=A1<=1", E(FN_ERR_OPRND_OF_LE)},
        {"=A1>=1", E(FN_ERR_OPRND_OF_GE)},
        {"=B1>=A1", E(FN_ERR_OPRND_OF_GE)},
        {"=A1==\"x\"", E(FN_ERR_OPRND_OF_EE)},  // the text path of the comparison
        {"=\"x\"<A1", E(FN_ERR_OPRND_OF_LT)},
        {"=A1&\"x\"", E(FN_ERR_OPRND_OF_AMPSD)},
        {"=\"x\"&A1", E(FN_ERR_OPRND_OF_AMPSD)},
        {"=A1&1", E(FN_ERR_OPRND_OF_AMPSD)},
        {"=B1&A1", E(FN_ERR_OPRND_OF_AMPSD)},
        {"=B1==1", N(1)},
    };
    for (const Case& c : cases) check(c, eval(c.formula));
    // In this mode an empty cell or an empty text takes part in text comparisons, so the refusal
    // of a value that is not available is checked on those paths too.
    wb->compare_trailing_blanks = 1;
    check({"=A1==\"\"", E(FN_ERR_OPRND_OF_EE)}, eval("=A1==\"\""));
    check({"=Z9==A1", E(FN_ERR_OPRND_OF_EE)}, eval("=Z9==A1"));
}

TEST_F(EvaluatorTest, CollationOfTheWorkbookOrdersTexts) {
    // With case order "equal", upper and lower case compare equal.
    wb->case_order = 2;
    // The order of letters is carried by a table built from case_order. The table is therefore
    // rebuilt after each change of the setting and before the next comparison.
    build_workbook_collation_table(book);
    check({"=\"abc\"==\"ABC\"", N(1)}, eval("=\"abc\"==\"ABC\""));
    wb->case_order = 0;
    build_workbook_collation_table(book);
    check({"=\"abc\"==\"ABC\"", N(0)}, eval("=\"abc\"==\"ABC\""));
}

TEST_F(EvaluatorTest, RelativeReferences) {
    number(2, 0, 42);   // A2
    number(1, 1, 7);    // B1
    // The first offset counts columns and the second rows. From A1, #{1.9,0.9} gives column 0 +
    // 1.9 = 1.9 and row 1 + 0.9 = 1.9, both cut to 1, which is B1. #{0,16383} asks for row 16384
    // and #{1024} for column 1024, and both lie outside the sheet.
    const Case at_a1[] = {
        {"=#{-1}", E(FN_ERR_INVALID_CELL_REF)},
        {"=#{0,-1}", E(FN_ERR_INVALID_CELL_REF)},
        {"=#{0,1}+0", N(42)},
        {"=#{1}+0", N(7)},
        {"=#{1.9,0.9}+0", N(7)},           // each sum truncated toward zero
        {"=#{0,16383}", E(FN_ERR_INVALID_CELL_REF)},
        {"=#{1024}", E(FN_ERR_INVALID_CELL_REF)},
        {"=#{\"x\"}", E(FN_ERR_NON_NUM_OPRND)},
        {"=#{1/0}", E(FN_ERR_DIV_0)},
    };
    for (const Case& c : at_a1) check(c, eval(c.formula, 1, 0));
    Value below = eval("=#{0,1}", 1, 0);
    ASSERT_EQ(below.tag, VAL_CELL);
    EXPECT_EQ(below.cell.row, 2);
    EXPECT_EQ(below.cell.column, 0);
    Value self = eval("=#", 5, 3);
    ASSERT_EQ(self.tag, VAL_CELL);
    EXPECT_EQ(self.cell.row, 5);
    EXPECT_EQ(self.cell.column, 3);
}

TEST_F(EvaluatorTest, RangesAndNames) {
    number(3, 1, 9);  // B3
    define("Rate", "B3");
    define("Block", "A1..C4");
    Value v = eval("=Rate*2");
    check({"=Rate*2", N(18)}, v);
    v = eval("=Block");
    ASSERT_EQ(v.tag, VAL_RANGE);
    EXPECT_EQ(v.range.row1, 1);
    EXPECT_EQ(v.range.row2, 4);
    EXPECT_EQ(v.range.col2, 2);
    v = eval("=B2..A1", 7, 7);  // a compact range takes the evaluated cell's sheet
    ASSERT_EQ(v.tag, VAL_RANGE);
    // The corners were written in reverse as B2..A1. The range comes out with the smaller row and
    // column first, so code that walks it can count upwards.
    EXPECT_EQ(v.range.row1, 1);
    EXPECT_EQ(v.range.col1, 0);
    EXPECT_EQ(v.range.row2, 2);
    EXPECT_EQ(v.range.col2, 1);
    EXPECT_EQ(range_sheet1(v.range), 1);
    EXPECT_EQ(range_sheet2(v.range), 1);
    v = eval("=B!A1..B!C2");
    ASSERT_EQ(v.tag, VAL_RANGE);
    // The sheet named in the reference wins over the evaluated cell's sheet: B is the second
    // sheet, though the formula is evaluated on the first.
    EXPECT_EQ(range_sheet1(v.range), 2);
}

// ---- built-in calls ----

// CELLREF(row, column) as a reference on sheet 1, for the ".." operator.
void cellref_probe(Value* result, Value* arguments) {
    // Arguments are counted from 1, rows from 1 and columns from 0, so CELLREF(3,2) is C3.
    // CELLREF(0,0) yields row 0, which the range operator must refuse.
    set_cell_value(*result, static_cast<int32_t>(arguments[1].number), static_cast<uint16_t>(arguments[2].number), 1);
}

TEST_F(EvaluatorTest, RangeOperatorBetweenComputedReferences) {
    // The probe replaces the entry of an existing built-in as long as this object is in scope. The
    // formula is still parsed by that built-in's own argument rules.
    EntryOverride o("CELLREF", cellref_probe);
    Value v = eval("=A1..CELLREF(3,2)");
    ASSERT_EQ(v.tag, VAL_RANGE);
    EXPECT_EQ(v.range.row1, 1);
    EXPECT_EQ(v.range.col1, 0);
    EXPECT_EQ(v.range.row2, 3);
    EXPECT_EQ(v.range.col2, 2);
    v = eval("=CELLREF(5,4)..A1");  // normalised
    ASSERT_EQ(v.tag, VAL_RANGE);
    EXPECT_EQ(v.range.row1, 1);
    EXPECT_EQ(v.range.row2, 5);
    EXPECT_EQ(v.range.col2, 4);
    // The range operator binds tighter than +, so the sum gets a range as its left operand and
    // reports an operand that is no number. If + came first, the error would be the one for the
    // operands of the range operator.
    check({"=A1..CELLREF(1,2)+1", E(FN_ERR_NON_NUM_OPRND)}, eval("=A1..CELLREF(1,2)+1"));
    // Both operands must be references.
    EntryOverride pi("PI", [](Value* result, Value*) { set_number_value(*result, 3); });
    check({"=PI()..A1", E(FN_ERR_OPRNDS_OF_DOTDOT)}, eval("=PI()..A1"));
    check({"=A1..PI()", E(FN_ERR_OPRNDS_OF_DOTDOT)}, eval("=A1..PI()"));
    check({"=A1..CELLREF(0,0)", E(FN_ERR_INVALID_RNG_REF)}, eval("=A1..CELLREF(0,0)"));
}

// What recording_probe saw during its last call. A built-in can hand back a single value, so the
// test reads the rest from here once the evaluation is over.
struct CallRecord {
    int workbook, sheet, row, column, count;
    std::string name;
    bool scratch_in_use;
    std::vector<int> tags;
} g_seen;

void recording_probe(Value* result, Value* arguments) {
    g_seen.workbook = evaluating_workbook();
    evaluating_cell(&g_seen.sheet, &g_seen.row, &g_seen.column);
    // The name can be null, and a std::string must not be built from a null pointer, so an empty
    // name stands in for it.
    g_seen.name = evaluating_builtin_name() ? evaluating_builtin_name() : "";
    g_seen.count = argument_count(arguments);
    g_seen.tags.clear();
    for (int i = 1; i <= g_seen.count; ++i) g_seen.tags.push_back(static_cast<int>(arguments[i].tag));
    EXPECT_EQ(builtin_arguments(), arguments);
    // The result text is built in the scratch buffer; the evaluator copies it.
    char* scratch = evaluation_scratch();
    std::strcpy(scratch, "built");
    set_string_value(*result, scratch);
}

TEST_F(EvaluatorTest, CallPassesContextArgumentsAndCopiesTheText) {
    EntryOverride o("IF", recording_probe);  // IF: N A~ A~?
    // The first argument is evaluated before the call and arrives as the number 2. The cell at row
    // 4, column 2 is what the probe should find as the evaluated one.
    Value v = eval("=IF(1+1, \"two\", 1/0)", 4, 2);
    ASSERT_EQ(v.tag, VAL_STRING);
    EXPECT_STREQ(v.text, "built");
    // A result still pointing into the scratch buffer would change with the next evaluation that
    // writes there, and free_value would be given memory that is not the result's own.
    EXPECT_NE(v.text, evaluation_scratch());
    free_value(&v);
    EXPECT_EQ(g_seen.workbook, book);
    EXPECT_EQ(g_seen.sheet, 1);
    EXPECT_EQ(g_seen.row, 4);
    EXPECT_EQ(g_seen.column, 2);
    EXPECT_EQ(g_seen.name, "IF");
    EXPECT_EQ(g_seen.count, 3);
    // The lazy arguments are passed unevaluated: 1/0 does not fail the call.
    EXPECT_EQ(g_seen.tags, (std::vector<int>{VAL_NUMBER, VAL_LAZY, VAL_LAZY}));
    // The name of the running built-in is taken away again when the call ends.
    EXPECT_EQ(evaluating_builtin_name(), nullptr);
}

TEST_F(EvaluatorTest, UninstalledAndUnknownFunctionsGiveErrorValues) {
    EntryOverride o("ABS", builtin_not_installed);
    Value v = eval("=ABS(1)");
    ASSERT_EQ(v.tag, VAL_ERROR);
    EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_FN_NOT_INSTALLED));
    EXPECT_STREQ(v.error.context, "ABS");
    // The + passes on the error it receives from its operand and does not replace it with an
    // operand error of its own.
    v = eval("=ABS(1)+1");
    ASSERT_EQ(v.tag, VAL_ERROR);
    EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_FN_NOT_INSTALLED));

    // An unknown name compiles and fails when called; the error names it by
    // a copy that outlives the compiled formula.
    Value unknown;
    ASSERT_EQ(evaluate_formula_text(book, "=NOSUCH(\"a\", 2, 3)", 1, 1, 1, &unknown), 1);
    ASSERT_EQ(unknown.tag, VAL_ERROR);
    EXPECT_EQ(unknown.error.code, static_cast<uint32_t>(FN_ERR_FN_NOT_INSTALLED));
    EXPECT_STREQ(unknown.error.context, "NOSUCH");
    EXPECT_EQ(last_formula_error(), FN_ERR_FN_NOT_INSTALLED);
    EXPECT_EQ(formula_failed(), 1);
}

// Called as MAX(1, "x", 3), it turns the 1 and the 3 into heap strings and leaves "x" alone, so
// three strings hang on the vector when the call fails. The result is never set; the evaluator has
// to make the error value.
void failing_probe(Value*, Value* arguments) {
    // Turn every argument into a heap string the vector owns, then fail.
    for (int i = 1; i <= argument_count(arguments); ++i) {
        if (arguments[i].tag == VAL_NUMBER) set_string_value(arguments[i], QLstrdup("owned"));
    }
    builtin_error(FN_ERR_ARG_OUT_OF_RNG);
}

void aborting_probe(Value*, Value* arguments) {
    // Fails without going through builtin_error, after taking temporary
    // storage: the protected evaluation frees both.
    alloc_temp_doubles(1000);
    // The data pointer starts as null and is filled in by alloc_temp_matrix. Neither this block
    // nor the 1000 doubles are given back here, which is the point of the probe.
    Matrix m = {10, 10, nullptr};
    alloc_temp_matrix(&m);
    Value local;
    evaluate_node(&local, arguments[1].lazy.nodes, arguments[1].lazy.index);
    // The joined text belongs to this local value, so it is freed before the abort, while the
    // probe can still reach it.
    free_value(&local);
    abort_evaluation(FN_ERR_LIN_DEP, "probe");
}

TEST_F(EvaluatorTest, AbortsFromDepthLeakNothing) {
    // Strings held at several levels, then a failure deep inside: the leak
    // checker of the sanitizer build fails the run if any text is lost.
    check({"", E(FN_ERR_DIV_0)}, eval("=\"a\"&(\"b\"&(\"c\"&(\"d\"==(1/0))))"));
    // The innermost operator fails while "a" and "b" wait as left operands of the outer ones, so
    // the abort has to release texts from several levels. In the next case both sides have already
    // been joined into new texts before + refuses them.
    check({"", E(FN_ERR_OPRNDS_OF_AMPSD)}, eval("=\"a\"&(\"b\"&(\"c\"&1))"));
    check({"", E(FN_ERR_NON_NUM_OPRND)}, eval("=(\"a\"&\"b\")+(\"c\"&\"d\")"));
    text(1, 0, "cell text");
    check({"", E(FN_ERR_OPRND_OF_LT)}, eval("=A1<A1..B2"));
    {
        // STRCAT has no working entry here, yet neither case reports that. Its arguments are
        // evaluated first, and the failure inside them ends the formula before the entry is
        // reached.
        EntryOverride o("STRCAT", builtin_not_installed);
        EntryOverride p("MAX", failing_probe);
        // Strings in the arguments of every pending call when a later
        // argument fails, and in a call that fails through builtin_error.
        check({"", E(FN_ERR_DIV_0)}, eval("=STRCAT(\"abc\", STRCAT(\"def\", \"ghi\", 1/0))"));
        Value v = eval("=STRCAT(\"abc\", MAX(1, \"x\", 3))");
        ASSERT_EQ(v.tag, VAL_ERROR);
        EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_ARG_OUT_OF_RNG));
        // The error names the call that failed, MAX, and not the enclosing STRCAT that was still
        // gathering its arguments.
        EXPECT_STREQ(v.error.context, "MAX");
    }
    {
        EntryOverride o("ISERROR", aborting_probe);
        Value v = eval("=ISERROR(\"lazy\"&\"text\")");
        ASSERT_EQ(v.tag, VAL_ERROR);
        EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_LIN_DEP));
        EXPECT_STREQ(v.error.context, "probe");
    }
}

// ISERROR through the nested protected evaluation.
void iserror_probe(Value* result, Value* arguments) {
    // Kept to show that a trapped failure puts back the name and the argument vector of the
    // enclosing call. Later errors of that call would otherwise carry the wrong name or free the
    // wrong arguments.
    const char* name_before = evaluating_builtin_name();
    Value inner;
    evaluate_node_trapping(&inner, arguments[1].lazy.nodes, arguments[1].lazy.index);
    EXPECT_EQ(evaluating_builtin_name(), name_before);
    EXPECT_EQ(builtin_arguments(), arguments);
    set_number_value(*result, inner.tag == VAL_ERROR ? 1 : 0);
    // The inner result may be a text, as with "a"&"b", and it belongs to the probe.
    free_value(&inner);
}

TEST_F(EvaluatorTest, TrappingEvaluationCatchesErrorsAndNests) {
    EntryOverride o("ISERROR", iserror_probe);
    // In ISERROR(ISERROR(1/0)/0) the inner call gives 1, then 1/0 fails and the outer call traps
    // it, so the result is 1 again. In ISERROR(1/0)+1/0 the second failure lies outside the call
    // and ends the whole formula.
    const Case cases[] = {
        {"=ISERROR(1/0)", N(1)},
        {"=ISERROR(1)", N(0)},
        {"=ISERROR(\"a\"&\"b\")", N(0)},
        {"=ISERROR(\"a\"&1)", N(1)},
        {"=ISERROR(ISERROR(1/0)/0)", N(1)},
        {"=ISERROR(1/0)+ISERROR(2)", N(1)},
        {"=ISERROR(1/0)+1/0", E(FN_ERR_DIV_0)},
        {"=ISERROR(?\?)", N(1)},
    };
    for (const Case& c : cases) check(c, eval(c.formula));
    // The trapped error is not the formula's.
    Value v = eval("=ISERROR(1/0)");
    check({"", N(1)}, v);
    // After a trapped error the two reports differ: the error number describes the result, which
    // is fine, while the failure flag remembers that something failed on the way. Code that wants
    // to know whether the result is an error must not go by the flag.
    EXPECT_EQ(last_formula_error(), 0);
    EXPECT_EQ(formula_failed(), 1);  // the trap records the failure flag
}

// A built-in that evaluates other formulas while it runs, as the
// conditional aggregates and ALARM do.
void nested_probe(Value* result, Value* arguments) {
    char* scratch = evaluation_scratch();
    // The text is put in the buffer before the inner evaluations run and read after them, so any
    // sharing of the buffer would show.
    std::strcpy(scratch, "outer");
    Value inner;
    ASSERT_EQ(evaluate_formula_text(evaluating_workbook(), "\"in\"&\"ner\"", 1, 9, 9, &inner), 1);
    int sheet, row, column;
    evaluating_cell(&sheet, &row, &column);
    // The outer formula runs at row 2, column 3 and the inner ones at row 9, column 9. Finding 2
    // and 3 here shows that the cell was restored.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);
    EXPECT_STREQ(evaluating_builtin_name(), "ALARM");
    EXPECT_STREQ(scratch, "outer");  // the inner evaluation had its own buffer
    EXPECT_EQ(evaluation_scratch(), scratch);
    Value failing;
    ASSERT_EQ(evaluate_formula_text(evaluating_workbook(), "=1/0", 1, 9, 9, &failing), 1);
    EXPECT_EQ(failing.tag, VAL_ERROR);
    Value bad;
    // The return value tells whether the text compiled. "=1+" gives 0, while "=1/0" compiles,
    // returns 1 and delivers its failure as an error value.
    EXPECT_EQ(evaluate_formula_text(evaluating_workbook(), "=1+", 1, 9, 9, &bad), 0);
    std::strcat(scratch, "+");
    std::strcat(scratch, inner.tag == VAL_STRING ? inner.text : "?");
    free_value(&inner);
    set_string_value(*result, scratch);
    (void)arguments;
}

TEST_F(EvaluatorTest, NestedProtectedEvaluationsKeepTheEnclosingContext) {
    EntryOverride o("ALARM", nested_probe);
    Value v = eval("=ALARM(1, 2)", 2, 3);
    ASSERT_EQ(v.tag, VAL_STRING);
    EXPECT_STREQ(v.text, "outer+inner");
    free_value(&v);
    EXPECT_EQ(last_formula_error(), 0);
}

void temp_probe(Value* result, Value*) {
    Matrix a = {3, 4, nullptr};
    double* data = alloc_temp_matrix(&a);
    EXPECT_EQ(data, a.data);
    // A matrix of 3 by 4 holds 12 doubles, and the loop writes each one, so a block allocated too
    // small would be caught by the address checker.
    for (int i = 0; i < 12; ++i) data[i] = i;
    // Freeing gives back the slot as well as the memory and clears the pointer. The loop further
    // down counts on the slot being free again.
    EXPECT_EQ(free_temp_matrix(&a), 1);
    EXPECT_EQ(a.data, nullptr);
    Matrix none = {1, 1, nullptr};
    EXPECT_EQ(free_temp_matrix(&none), 0);
    double outside = 0;
    // This pointer was never handed out by the temporary storage. It has to be refused with 0,
    // because freeing the address of a local variable would damage the heap.
    Matrix foreign = {1, 1, &outside};
    EXPECT_EQ(free_temp_matrix(&foreign), 0);
    // The loop takes every slot, and the allocation after it finds none left and aborts the call.
    // The number 1 set at the end is therefore not what the test sees; it expects the overflow
    // error under the name DET.
    for (int i = 0; i < TEMPORARY_SLOTS; ++i) alloc_temp_doubles(16);
    alloc_temp_doubles(16);  // a ninth slot
    set_number_value(*result, 1);
}

TEST_F(EvaluatorTest, TemporarySlotsAreEightAndFreedAtTheEnd) {
    EntryOverride o("DET", temp_probe);
    Value v = eval("=DET(1)");
    ASSERT_EQ(v.tag, VAL_ERROR);
    EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_FN_STK_OVFL));
    EXPECT_STREQ(v.error.context, "DET");
}

// ---- the floating-point fault path ----

void raising_probe(Value* result, Value*) {
    // This raises the signal in software, whereas dividing_probe gets it from the processor.
    // Returning normally from the handler would go on to the next line and give the number 1, so
    // the handler has to leave the evaluation instead.
    raise(SIGFPE);
    set_number_value(*result, 1);
}

// Being volatile, the zero is read when the probe runs, so the compiler cannot work out the
// division beforehand or drop it.
volatile int g_zero = 0;
// The attribute keeps the undefined-behaviour checker from reporting the division itself, so that
// the fault reaches the signal handler.
__attribute__((no_sanitize("undefined"))) void dividing_probe(Value* result, Value*) {
    // A real integer division by zero: the processor traps.
    volatile int n = 7;
    set_number_value(*result, n / g_zero);
}

TEST_F(EvaluatorTest, FloatingPointFaultBecomesError89) {
    {
        EntryOverride o("GAMMA", raising_probe);
        // The text "held" is waiting as the left operand when the fault comes, so this path too
        // must release held texts.
        Value v = eval("=\"held\"&GAMMA(1)");
        ASSERT_EQ(v.tag, VAL_ERROR);
        EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_FLOAT));
        EXPECT_STREQ(v.error.context, "GAMMA");
        EXPECT_EQ(last_formula_error(), FN_ERR_FLOAT);
    }
    {
        EntryOverride o("GAMMA", dividing_probe);
        EntryOverride i("ISERROR", iserror_probe);
        // This is a further fault in the same process. If leaving the handler kept SIGFPE blocked,
        // a fault raised by the processor would now end the process.
        check({"", E(FN_ERR_FLOAT)}, eval("=GAMMA(2)"));
        // The handler stays installed, and a nested evaluation takes its own faults.
        check({"", N(1)}, eval("=ISERROR(GAMMA(3))"));
        check({"", N(5)}, eval("=2+3"));
    }
}

// ---- the DATE year fix-up ----

std::vector<double> g_years;
void date_probe(Value* result, Value* arguments) {
    // The list grows by one year for every call, so a test can see what each evaluation passed, in
    // order. It must be cleared before each formula.
    g_years.push_back(arguments[1].number);
    set_number_value(*result, arguments[1].number);
}

TEST_F(EvaluatorTest, DateYearIsExpandedOnlyInDatesOwnArgument) {
    EntryOverride o("DATE", date_probe);
    EntryOverride m("MAX", recording_probe);
    double expanded = 95;
    // The expected year comes from the same function the evaluator is meant to apply, so the test
    // does not depend on the century chosen for 95.
    expand_year_value(&expanded);

    CompiledFormula f;
    ASSERT_EQ(compile_formula(book, "=DATE(95,1,1)", 1, &f), 1);
    g_years.clear();
    Value v;
    // The formula is evaluated twice on the same nodes. The first run passes 95 as written, and
    // the second passes the expanded year, so the evaluation has changed the number stored in the
    // compiled formula.
    evaluate_formula(&v, book, 1, 1, 1, f.nodes, f.root);
    evaluate_formula(&v, book, 1, 1, 1, f.nodes, f.root);
    EXPECT_EQ(g_years, (std::vector<double>{95, expanded}));
    clear_compiled_formula(&f);

    // DATE not first: the number that begins the formula is not a year.
    ASSERT_EQ(compile_formula(book, "=MAX(5, DATE(95,1,1)) + DATE(1999, 1, 1)", 1, &f), 1);
    // Each run records two years, from left to right. MAX is the recording probe here and returns
    // a text, which + refuses, yet 1999 is still recorded: both operands are evaluated before
    // their types are checked. 1999 already has its century and stays as it is.
    g_years.clear();
    evaluate_formula(&v, book, 1, 1, 1, f.nodes, f.root);
    free_value(&v);
    evaluate_formula(&v, book, 1, 1, 1, f.nodes, f.root);
    free_value(&v);
    EXPECT_EQ(g_years, (std::vector<double>{95, 1999, expanded, 1999}));
    // The first number in the nodes is the 5 given to MAX. It must still be 5 after two runs, or
    // the year fix-up has changed a number that belongs to another call.
    ASSERT_EQ(f.nodes[1].kind, NUMBER);
    EXPECT_EQ(f.nodes[1].payload.number, 5);
    clear_compiled_formula(&f);

    // A computed year is left alone.
    ASSERT_EQ(compile_formula(book, "=DATE(90+5,1,1)", 1, &f), 1);
    // The sum 90+5 is worked out anew in each run and has no number node of its own to change, so
    // both runs pass 95.
    g_years.clear();
    evaluate_formula(&v, book, 1, 1, 1, f.nodes, f.root);
    evaluate_formula(&v, book, 1, 1, 1, f.nodes, f.root);
    EXPECT_EQ(g_years, (std::vector<double>{95, 95}));
    clear_compiled_formula(&f);
}

// ---- formula cells, constraints, conditions, texts ----

TEST_F(EvaluatorTest, FormulaCellsStoreTheirResults) {
    number(1, 0, 2);  // A1
    // One formula with the value its cell should keep. The form decides which of the other fields
    // is compared; the rest are placeholders.
    struct CellCase {
        const char* formula;
        int form;
        double number;
        const char* text;
        int error;
        const char* context;
    };
    EntryOverride o("ABS", builtin_not_installed);
    // A text of up to eight bytes is kept inside the cell record, so "eightchr" just fits, and a
    // longer one goes to the heap. A range cannot be the value of a cell and becomes an error.
    const CellCase cases[] = {
        {"=A1*21", VALUE_NUMBER, 42, nullptr, 0, nullptr},
        {"=\"short\"&\"\"", VALUE_INLINE_STRING, 0, "short", 0, nullptr},
        {"=\"eightchr\"&\"\"", VALUE_INLINE_STRING, 0, "eightchr", 0, nullptr},
        {"=\"a longer text\"&\"\"", VALUE_HEAP_STRING, 0, "a longer text", 0, nullptr},
        {"=A1/0", VALUE_ERROR, 0, nullptr, FN_ERR_DIV_0, nullptr},
        {"=A1+ABS(1)", VALUE_ERROR, 0, nullptr, FN_ERR_FN_NOT_INSTALLED, "ABS"},
        {"=A1..B2", VALUE_ERROR, 0, nullptr, FN_ERR_RESULT_IS_RNG, nullptr},
        {"=A1", VALUE_NUMBER, 2, nullptr, 0, nullptr},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.formula);
        formula(3, 3, c.formula);
        // The record is looked up after each new formula, so the checks do not use a pointer from
        // before the cell was rewritten.
        CellRecord* cell = find_cell(book, 1, 3, 3);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(evaluate_formula_cell(book, cell), 1);
        ASSERT_EQ(cell_value_form(cell), c.form);
        switch (c.form) {
        case VALUE_NUMBER: EXPECT_EQ(cell->value.number, c.number); break;
        case VALUE_INLINE_STRING:
            // An inline text of eight bytes fills its field and has no terminating zero. The
            // length is therefore bounded by 8; reading it as an ordinary C string could run past
            // the field.
            EXPECT_EQ(std::string(cell->value.inline_text, strnlen(cell->value.inline_text, 8)), c.text);
            break;
        case VALUE_HEAP_STRING: EXPECT_STREQ(cell->value.text, c.text); break;
        case VALUE_ERROR:
            EXPECT_EQ(cell->value.error.message, c.error);
            // The cell keeps the code of the context and not a pointer to its name. An error
            // without a context compares as the code of null, which is 0.
            EXPECT_EQ(cell->value.error.origin, error_context_code(c.context));
            break;
        }
        // Evaluating again gives the same value: not a change.
        ASSERT_EQ(evaluate_formula_cell(book, cell), 1);
        EXPECT_EQ(cell->flags & CELL_VALUE_CHANGED, 0) << c.formula;
    }
    CellRecord* plain = find_cell(book, 1, 1, 0);
    EXPECT_EQ(evaluate_formula_cell(book, plain), 0);  // a number cell has no formula
}

TEST_F(EvaluatorTest, ValueChangedFlagFollowsTheStoredValue) {
    number(1, 0, 1);        // A1
    text(2, 0, "abcdefghijk");  // A2, a heap text
    formula(1, 1, "=A1*2");  // B1
    formula(2, 1, "=A2&\"\"");  // B2
    CellRecord* b1 = find_cell(book, 1, 1, 1);
    CellRecord* b2 = find_cell(book, 1, 2, 1);
    ASSERT_TRUE(b1 && b2);
    evaluate_formula_cell(book, b1);
    evaluate_formula_cell(book, b2);
    // Nothing changed between this run and the earlier one, so the flag must be clear. It is
    // judged anew by each evaluation and does not pile up.
    evaluate_formula_cell(book, b1);
    EXPECT_EQ(b1->flags & CELL_VALUE_CHANGED, 0);
    number(1, 0, 5);
    evaluate_formula_cell(book, b1);
    EXPECT_NE(b1->flags & CELL_VALUE_CHANGED, 0);
    EXPECT_EQ(b1->value.number, 10);
    // The address is kept to show more than equal contents: when the result is the same text, the
    // cell goes on using the old allocation.
    char* before = b2->value.text;
    evaluate_formula_cell(book, b2);
    EXPECT_EQ(b2->flags & CELL_VALUE_CHANGED, 0);
    EXPECT_EQ(b2->value.text, before);  // an equal heap text is kept
    text(2, 0, "other longer text");
    evaluate_formula_cell(book, b2);
    EXPECT_NE(b2->flags & CELL_VALUE_CHANGED, 0);
    EXPECT_STREQ(b2->value.text, "other longer text");
    // The shorter text also changes the form, from the heap to inside the record. That must count
    // as a change like any other.
    text(2, 0, "ab");
    evaluate_formula_cell(book, b2);
    EXPECT_NE(b2->flags & CELL_VALUE_CHANGED, 0);
    EXPECT_EQ(cell_value_form(b2), VALUE_INLINE_STRING);
    // Errors differ by number and by context.
    formula(1, 0, "=1/0");
    evaluate_formula_cell(book, b1);
    EXPECT_EQ(cell_value_form(b1), VALUE_ERROR);
    // B1 reports that its operand is an error and does not take over the division error of A1, so
    // the number stored here differs from the one in A1.
    EXPECT_EQ(b1->value.error.message, FN_ERR_OPRND_ERR);
    EXPECT_NE(b1->flags & CELL_VALUE_CHANGED, 0);
    evaluate_formula_cell(book, b1);
    EXPECT_EQ(b1->flags & CELL_VALUE_CHANGED, 0);
}

TEST_F(EvaluatorTest, ErrorReportFlagIsSpentByANewError) {
    formula(1, 0, "=1+1");
    CellRecord* a1 = find_cell(book, 1, 1, 0);
    wb->formula_error_report = 0;
    arm_formula_error_report(book);
    EXPECT_EQ(wb->formula_error_report, 1);
    evaluate_formula_cell(book, a1);
    EXPECT_EQ(wb->formula_error_report, 1);  // no error: still armed
    formula(1, 0, "=1/0");
    a1 = find_cell(book, 1, 1, 0);
    evaluate_formula_cell(book, a1);
    // A new error uses up the report, so of a whole series of failing cells the first one is
    // announced. Arming it again is not enough to announce an unchanged error, as the last
    // evaluation shows.
    EXPECT_EQ(wb->formula_error_report, 0);
    arm_formula_error_report(book);
    evaluate_formula_cell(book, a1);  // the same error again is not new
    EXPECT_EQ(wb->formula_error_report, 1);
}

// With a window, the first new error shows in the message line.
TEST(FormulaErrorReport, FirstNewErrorShowsInTheMessageLine) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_NE(start_test_toolkit(), nullptr);
    WorkbookWindow* window = create_workbook_window(nullptr, -1, "Qllite4");
    ASSERT_NE(window, nullptr);
    int book = window->workbook;
    // The text field returns an allocated copy, which must be given back with XtFree. The lambda
    // moves it into a string first, so the checks have nothing to free.
    auto line = [&] {
        char* text = XmTextFieldGetString(window->messageText);
        std::string copy = text ? text : "";
        XtFree(text);
        return copy;
    };
    ASSERT_EQ(set_cell_formula(book, 1, 7, 2, 1, "=A1+1", nullptr, nullptr), 1);  // C7
    CellRecord* cell = find_cell(book, 1, 7, 2);
    ASSERT_NE(cell, nullptr);
    set_message_line(window, "before");
    arm_formula_error_report(book);
    evaluate_formula_cell(book, cell);  // no error
    EXPECT_EQ(line(), "before");
    // The flag is cleared so that the failure of A1, when its formula is set, is not the one
    // announced. The report is then armed for C7 alone.
    workbook_by_number(book)->formula_error_report = 0;
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=1/0", nullptr, nullptr), 1);  // not shown: not armed
    EXPECT_EQ(line(), "before");
    arm_formula_error_report(book);
    evaluate_formula_cell(book, cell);
    std::string shown = line();
    // Finding the prefix at position 0 means that the line starts with it. Row 7, column 2 must
    // appear as C7, since columns count from 0 and are shown as letters.
    EXPECT_EQ(shown.rfind(std::string(message_text(MSG_CELL)) + " C7: ", 0), 0u) << shown;
    EXPECT_NE(shown.find(message_text(FN_ERR_OPRND_ERR)), std::string::npos) << shown;
    EXPECT_EQ(workbook_by_number(book)->formula_error_report, 0);
    set_message_line(window, "after");
    evaluate_formula_cell(book, cell);  // not armed
    EXPECT_EQ(line(), "after");
    destroy_workbook_window(window);
    free_workbook(book);
}

TEST_F(EvaluatorTest, ValueToCellResult) {
    number(1, 0, 3);
    text(1, 1, "text");
    formula(1, 2, "=1/0");
    Value v;
    CellValue out;
    set_cell_value(v, 1, 0, 1);
    value_to_cell_result(&out, book, &v);
    EXPECT_EQ(out.form, VALUE_NUMBER);
    EXPECT_EQ(out.number, 3);
    set_cell_value(v, 1, 1, 1);
    value_to_cell_result(&out, book, &v);
    // Here even a text of four characters comes back in heap form, unlike in a stored cell. The
    // result is a copy that the caller owns and has to free.
    ASSERT_EQ(out.form, VALUE_HEAP_STRING);
    EXPECT_STREQ(out.text, "text");
    QLfree(out.text);
    set_cell_value(v, 1, 2, 1);
    value_to_cell_result(&out, book, &v);
    EXPECT_EQ(out.form, VALUE_ERROR);
    // A reference to a failing cell gives the general cell error and not that cell's own number,
    // whereas an error value passed in directly keeps its number and context.
    EXPECT_EQ(out.error.message, FN_ERR_CELL_ERROR);
    RangeRef r;
    make_range(&r, 1, 1, 0, 1, 2, 2, 0);
    set_range_value(v, r);
    value_to_cell_result(&out, book, &v);
    EXPECT_EQ(out.form, VALUE_ERROR);
    EXPECT_EQ(out.error.message, FN_ERR_RESULT_IS_RNG);
    set_error_value(v, FN_ERR_DIV_0, "SUM");
    value_to_cell_result(&out, book, &v);
    EXPECT_EQ(out.form, VALUE_ERROR);
    EXPECT_EQ(out.error.message, FN_ERR_DIV_0);
    EXPECT_STREQ(out.error.context, "SUM");
    set_not_available_value(v);
    value_to_cell_result(&out, book, &v);
    EXPECT_EQ(out.form, VALUE_NOT_AVAILABLE);
}

TEST_F(EvaluatorTest, Constraints) {
    number(1, 0, 5);               // A1
    // The part after the semicolon is the constraint, and the part before it gives the value. With
    // A1 = 5 the test 5 > 0 holds; with -5 the check returns 0 and marks the cell, and the next
    // successful check removes the mark.
    formula(1, 1, "=A1*2;A1>0");   // B1
    formula(1, 2, "=A1");          // C1: no constraint
    CellRecord* b1 = find_cell(book, 1, 1, 1);
    CellRecord* c1 = find_cell(book, 1, 1, 2);
    EXPECT_EQ(check_cell_constraint(book, b1), 1);
    EXPECT_EQ(b1->flags & CELL_CONSTRAINT_VIOLATED, 0);
    number(1, 0, -5);
    EXPECT_EQ(check_cell_constraint(book, b1), 0);
    EXPECT_NE(b1->flags & CELL_CONSTRAINT_VIOLATED, 0);
    number(1, 0, 1);
    EXPECT_EQ(check_cell_constraint(book, b1), 1);
    EXPECT_EQ(b1->flags & CELL_CONSTRAINT_VIOLATED, 0);
    EXPECT_EQ(check_cell_constraint(book, c1), 1);
    formula(1, 1, "=1;1/0");  // an error is no violation
    b1 = find_cell(book, 1, 1, 1);
    EXPECT_EQ(check_cell_constraint(book, b1), 1);
}

TEST_F(EvaluatorTest, ConditionsAndFormulaTexts) {
    number(1, 0, 3);
    number(2, 0, 8);
    CompiledFormula f;
    ASSERT_EQ(compile_formula(book, "=#>5", 1, &f), 1);
    // One compiled condition serves for different cells, because # names the cell passed in: 3 > 5
    // is false at A1 and 8 > 5 is true at A2.
    EXPECT_EQ(evaluate_condition(book, 1, 1, 0, f.nodes, f.root), 0);
    EXPECT_EQ(evaluate_condition(book, 1, 2, 0, f.nodes, f.root), 1);
    clear_compiled_formula(&f);
    // A condition holds for a number other than 0 and for nothing else in this list. The last text
    // shows the less obvious case: a bare reference is not read, so it does not hold although A2
    // contains 8.
    const char* texts[] = {"=\"yes\"", "=1/0", "=A1..A2", "=0", "=A2"};
    for (const char* t : texts) {
        ASSERT_EQ(compile_formula(book, t, 1, &f), 1);
        EXPECT_EQ(evaluate_condition(book, 1, 1, 0, f.nodes, f.root), 0) << t;
        clear_compiled_formula(&f);
    }

    Value v;
    EXPECT_EQ(evaluate_formula_text(book, "A1+A2", 1, 1, 1, &v), 1);
    check({"A1+A2", N(11)}, v);
    // The offset is taken from the cell passed in: one row below A1 is A2, which holds 8, and 8 *
    // 2 = 16.
    EXPECT_EQ(evaluate_formula_text(book, "=#{0,1}*2", 1, 1, 0, &v), 1);
    check({"=#{0,1}*2", N(16)}, v);
    EXPECT_EQ(evaluate_formula_text(book, "=(", 1, 1, 0, &v), 0);
    EXPECT_EQ(v.tag, VAL_NUMBER);
}

TEST_F(EvaluatorTest, LongChainsOfComputedReferencesEndWithoutOverflow) {
    // Every cell reads the one above through a relative reference, which
    // the recalculation cannot see as a precedent (the reference to A1 makes
    // it a dependent formula): reading the last one nests one evaluation per
    // cell. A chain too deep ends in an error value.
    number(1, 0, 1);
    const int rows = 3000;
    for (int row = 2; row <= rows; ++row)
    {
        // Each cell adds 1 to the one above, so the cell in row n would be n, starting from A1 =
        // 1. The term 0*$A$1 adds nothing to the value; it is there for the dependency alone.
        ASSERT_EQ(set_cell_formula(book, 1, row, 0, 1, "=#{0,-1}+1+0*$A$1", nullptr, nullptr), 1);
        find_cell(book, 1, row, 0)->flags |= CELL_DIRTY;  // as a recalculation would mark them
    }
    CellValue value{};
    get_cell_value(book, 1, rows, 0, &value);
    ASSERT_EQ(value.form, VALUE_ERROR);
    // The cell where the nesting becomes too deep gets the recursion error. The one that reads it
    // sees a failing operand, and that error passes down the column to the last row.
    EXPECT_EQ(value.error.message, FN_ERR_OPRND_ERR);  // from the cell below it
    int too_deep = 0;
    for (int row = 2; row <= rows; ++row) {
        CellRecord* cell = find_cell(book, 1, row, 0);
        too_deep += cell_value_form(cell) == VALUE_ERROR && cell->value.error.message == FN_ERR_RECUR_TOO_DEEP;
    }
    EXPECT_EQ(too_deep, 1);
    // After so many evaluations have been unwound, no text may still be held and no workbook may
    // still count as being evaluated. Anything left over would disturb the next formula.
    EXPECT_EQ(held_text_mark(), 0u);
    EXPECT_EQ(evaluating_workbook(), 0);
    // A short chain computes.
    get_cell_value(book, 1, 50, 0, &value);
    // The chain down to row 50 stays within the depth limit, and the failed attempt before it has
    // not spoiled these cells: 1 + 49 = 50.
    ASSERT_EQ(value.form, VALUE_NUMBER);
    EXPECT_EQ(value.number, 50);
}

// ---- argument operations ----

Probe g_inner = nullptr;
// Forwards the call to the probe chosen by the test. The result is set to 0 first, so a probe that
// sets nothing still leaves a proper value.
void argument_probe(Value* result, Value* arguments) {
    set_number_value(*result, 0);
    g_inner(result, arguments);
}

struct ArgumentTest : EvaluatorTest {
    // Runs the probe as the built-in IF with the given argument text.
    Value run(Probe probe, const std::string& arguments) {
        // The probe is reached through a global, so it must be set before the evaluation starts.
        // Probes are plain function pointers and can capture nothing, so test data comes to them
        // through the formula's argument.
        g_inner = probe;
        EntryOverride o("SQRT", argument_probe);
        return eval("=SQRT(" + arguments + ")");
    }
};

TEST_F(ArgumentTest, SoleNumericArgument) {
    number(1, 0, 4);
    text(2, 0, "t");
    formula(3, 0, "=1/0");
    // A text or an empty cell counts as 0, but an error is never turned into a number: an error
    // cell raises the cell error, and an error value raises its own number.
    Probe sole = [](Value* r, Value* a) { set_number_value(*r, sole_numeric_argument(a)); };
    check({"number", N(2.5)}, run(sole, "2.5"));
    check({"cell", N(4)}, run(sole, "A1"));
    check({"text cell", N(0)}, run(sole, "A2"));
    check({"empty cell", N(0)}, run(sole, "Z9"));
    check({"string", N(0)}, run(sole, "\"s\""));
    check({"error cell", E(FN_ERR_CELL_ERROR)}, run(sole, "A3"));
    check({"error value", E(FN_ERR_IEEE_INF_NAN)}, run(sole, "1e308*10"));
    check({"range", E(FN_ERR_IMPROP_ARG_TYPE)}, run(sole, "A1..A2"));
    // SQRT takes one argument; run it as ATAN2 for two.
    g_inner = sole;
    EntryOverride o("ATAN2", argument_probe);
    check({"two", E(FN_ERR_ARG_CNT_WRONG)}, eval("=ATAN2(1, 2)"));
}

TEST_F(ArgumentTest, DereferenceArgument) {
    number(1, 0, 4);
    text(2, 0, "long enough text");
    ASSERT_EQ(set_repeat_text_cell(book, 1, 3, 0, "*", nullptr), 1);
    formula(4, 0, "=1/0");
    ASSERT_EQ(set_chart_cell(book, 1, 5, 0, 1, nullptr), 1);
    // The probe answers: 100 * the return, + 10 * the tag, + the number or the text length.
    Probe deref = [](Value* r, Value* a) {
        // Return value, type and contents are packed into one number. For A2 the call succeeds
        // with tag 1 and a text of 16 characters: 100 + 10 + 16 = 126. For a range it returns 0
        // and leaves the value with tag 2, which gives 20.
        int ok = dereference_argument(&a[1]);
        double n = a[1].tag == VAL_NUMBER ? a[1].number : a[1].tag == VAL_STRING ? std::strlen(a[1].text) : 0;
        set_number_value(*r, 100 * ok + 10 * a[1].tag + n);
    };
    check({"number", N(100 + 7)}, run(deref, "7"));
    check({"cell", N(100 + 4)}, run(deref, "A1"));
    check({"text", N(100 + 10 + 16)}, run(deref, "A2"));
    check({"repeat", N(100 + 10 + 1)}, run(deref, "A3"));
    check({"empty", N(100)}, run(deref, "Z9"));
    check({"chart", N(100 + 30)}, run(deref, "A5"));
    check({"range", N(20)}, run(deref, "A1..A2"));
    check({"error cell", E(FN_ERR_CELL_ERROR)}, run(deref, "A4"));
    check({"error", E(FN_ERR_DIV_0)}, run(deref, "1/0"));
}

TEST_F(ArgumentTest, IntegerAndCellReaders) {
    number(1, 0, 4.5);
    text(2, 0, "a text longer than eight");
    ASSERT_EQ(set_repeat_text_cell(book, 1, 3, 0, "12345678", nullptr), 1);
    formula(4, 0, "=1/0");
    // The fraction is cut off toward zero, so -3.9 becomes -3, and the top of the unsigned range
    // wraps to -1. Beyond 32 bits the call fails under the running built-in.
    Probe integer = [](Value* r, Value* a) { set_number_value(*r, integer_operand(a[1].number)); };
    check({"int", N(-3)}, run(integer, "-3.9"));
    check({"wrap", N(-1)}, run(integer, "4294967295"));
    check({"beyond", E(FN_INT_OUT_OF_RNG)}, run(integer, "4294967296"));
    check({"below", E(FN_INT_OUT_OF_RNG)}, run(integer, "-2147483649"));

    Probe numeric = [](Value* r, Value* a) {
        double n = -1;
        int ok = numeric_cell_value(1, static_cast<int>(a[1].number), 0, &n);
        double m = -1;
        // The same cell is read by its position and by its record, and the two must agree. Both
        // outputs start at -1, so they also compare equal when neither reader finds a number. An
        // empty position has no record to give.
        int ok2 = numeric_value_of_cell(find_cell(evaluating_workbook(), 1, static_cast<int>(a[1].number), 0), &m);
        EXPECT_EQ(ok, ok2);
        EXPECT_EQ(n, m);
        set_number_value(*r, ok ? n : -100);
    };
    check({"number", N(4.5)}, run(numeric, "1"));
    check({"text", N(-100)}, run(numeric, "2"));
    check({"empty", N(-100)}, run(numeric, "9"));
    check({"error", E(FN_ERR_CELL_ERROR)}, run(numeric, "4"));

    Probe strings = [](Value* r, Value* a) {
        char buffer[4096];
        buffer[0] = 'Z';
        int ok = string_cell_value(1, static_cast<int>(a[1].number), 0, buffer);
        if (ok) {
            // The local buffer is gone once the probe returns, so the text is moved to the scratch
            // buffer, from which the evaluator makes its own copy.
            std::strcpy(evaluation_scratch(), buffer);
            set_string_value(*r, evaluation_scratch());
        } else {
            set_number_value(*r, -100);
        }
    };
    check({"heap", S("a text longer than eight")}, run(strings, "2"));
    check({"repeat", S("12345678")}, run(strings, "3"));
    check({"number", N(-100)}, run(strings, "1"));
    check({"empty", N(-100)}, run(strings, "9"));
    check({"error", E(FN_ERR_CELL_ERROR)}, run(strings, "4"));
}

TEST_F(ArgumentTest, BoundedTexts) {
    Probe copy = [](Value* r, Value* a) {
        // With room for 4 bytes, copying accepts 2 characters and refuses 3, so it stops one short
        // of what the buffer could hold with its terminating zero.
        char buffer[4];
        std::string text(static_cast<size_t>(a[1].number), 'c');
        copy_bounded(buffer, text.c_str(), sizeof buffer);
        set_number_value(*r, static_cast<double>(std::strlen(buffer)));
    };
    check({"0", N(0)}, run(copy, "0"));
    check({"2", N(2)}, run(copy, "2"));
    check({"3", E(FN_ERR_STR_TOO_LONG)}, run(copy, "3"));
    Probe append = [](Value* r, Value* a) {
        // Appending counts the text already there: "a" and two more make 3 characters, which fit
        // with the terminating zero, while three more would need a fifth byte. Unlike copying, it
        // may fill the buffer completely.
        char buffer[4] = "a";
        std::string text(static_cast<size_t>(a[1].number), 'c');
        append_bounded(buffer, text.c_str(), sizeof buffer);
        set_number_value(*r, static_cast<double>(std::strlen(buffer)));
    };
    check({"+2", N(3)}, run(append, "2"));
    check({"+3", E(FN_ERR_STR_TOO_LONG)}, run(append, "3"));
}

TEST_F(ArgumentTest, ErrorsNameTheBuiltinOrTheirOwnContext) {
    // The error value brings its own context, which must survive although SQRT is the built-in
    // running. An error raised through builtin_error has none of its own and takes the name SQRT.
    Probe rethrow = [](Value*, Value*) {
        Value e;
        set_error_value(e, FN_ERR_SING, "INVERT");
        rethrow_error_value(e);
    };
    Value v = run(rethrow, "1");
    ASSERT_EQ(v.tag, VAL_ERROR);
    EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_SING));
    EXPECT_STREQ(v.error.context, "INVERT");
    Probe fails = [](Value*, Value*) { builtin_error(FN_ERR_DOMAIN_GT_0); };
    v = run(fails, "\"kept until the failure\"");
    ASSERT_EQ(v.tag, VAL_ERROR);
    EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_DOMAIN_GT_0));
    EXPECT_STREQ(v.error.context, "SQRT");
    Probe forgets = [](Value* r, Value* a) {
        // After this call the evaluator no longer knows the argument vector, and the string has
        // been replaced by a number, so a later clean-up cannot free it a second time.
        free_argument_strings();
        EXPECT_EQ(builtin_arguments(), nullptr);
        EXPECT_EQ(a[1].tag, VAL_NUMBER);  // the string was freed and replaced
        set_number_value(*r, 1);
    };
    check({"forget", N(1)}, run(forgets, "\"text\""));
}

}  // namespace
