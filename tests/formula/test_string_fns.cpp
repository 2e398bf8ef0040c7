// The string built-ins on a real workbook: tables of calls with their exact
// texts, numbers or error numbers; texts at the 4095-byte bound; positions
// at 0, at the end and beyond; case mapping in two character sets; and the
// conversions between numbers and texts under a locale with a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "eval_fixture.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/qlstring.h"
#include "tests/support/comma_locale.h"

namespace {

struct StringFnsTest : EvalBookTest {
    std::string long_text = std::string(4095, 'x');

    void SetUp() override {
        EvalBookTest::SetUp();
        eval_row = 100;  // every evaluation as a formula text at Z100 of sheet 1
        eval_column = 25;
        eval_through_text = true;
        select_charset(1);
        std::setlocale(LC_NUMERIC, "C");
        wb->compare_trailing_blanks = 0;
        install_float_exception_trap();

        number(1, 0, 5);                  // A1
        text(2, 0, "hello");              // A2
        formula(4, 0, "=1/0");            // A4: an error cell
        ASSERT_EQ(set_repeat_text_cell(book, 1, 5, 0, "*-", nullptr), 1);  // A5
        text(6, 0, "a\tb\x01" "c\x7f\x85" "d\xa0" "e\n");                  // A6: control bytes
        text(7, 0, long_text);            // A7: the longest text a cell holds
        text(8, 0, std::string(2048, 'y'));  // A8
        text(9, 0, std::string(2048, 'z'));  // A9
        number(1, 1, 7);                  // B1
        text(2, 1, "seven");              // B2
        CellAttributes fixed2{};
        fixed2.format = NUMBER_FORMAT_FIXED;
        fixed2.places = 2;
        ASSERT_EQ(set_cell_number(book, 1, 1, 2, 5, &fixed2), 1);  // C1 shows 5.00
        // D1..E2 filled out of order; STRCAT must still take them row by row.
        CellAttributes fixed1{};
        fixed1.format = NUMBER_FORMAT_FIXED;
        fixed1.places = 1;
        text(1, 4, "b");                                             // E1
        ASSERT_EQ(set_cell_number(book, 1, 2, 3, 1.5, &fixed1), 1);  // D2 shows 1.5
        text(1, 3, "a");                                             // D1
        ASSERT_EQ(set_cell_text(book, 2, 1, 4, "w", nullptr), 1);    // B!E1
        ASSERT_EQ(set_cell_text(book, 2, 1, 3, "v", nullptr), 1);    // B!D1
        formula(1, 5, "=A1*2");           // F1
    }
    void TearDown() override {
        select_charset(1);
        std::setlocale(LC_NUMERIC, "C");
        EvalBookTest::TearDown();
    }
};

// ---- making and measuring texts ----

TEST_F(StringFnsTest, CharCleanCodeExactLength) {
    check_all({
        {"=CHAR(65.9)", S("A")},
        {"=CHAR(1)", S("\x01")},
        {"=CHAR(255)", S("\xff")},
        {"=CHAR(0)", E(FN_ERR_OP_OUT_OF_RANGE)},
        {"=CHAR(256)", E(FN_ERR_OP_OUT_OF_RANGE)},
        {"=CHAR(0.99)", E(FN_ERR_OP_OUT_OF_RANGE)},
        {"=CHAR(\"65\")", E(FN_ERR_OP_OUT_OF_RANGE)},  // a text counts as 0
        {"=CHAR(A3)", E(FN_ERR_OP_OUT_OF_RANGE)},      // an empty cell too
        {"=CHAR(B1..B2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=CHAR(A4)", E(FN_ERR_CELL_ERROR)},
        // Tab, newline, 01, 7F and 85 are control bytes; A0 is a blank but no control.
        {"=CLEAN(A6)", S("abcd\xa0" "e")},
        {"=CLEAN(\"\")", S("")},
        // Letters of the set stay; its bytes 80-9F are control bytes.
        {"=CLEAN(\"\xe9\x01\x9f\xc6\x85\")", S("\xe9\xc6")},
        {"=CLEAN(A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=CODE(\"\")", N(0)},
        {"=CODE(\"Abc\")", N(65)},
        {"=CODE(CHAR(233))", N(233)},
        {"=CODE(A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=CODE(A3)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=CODE(A5)", N('*')},  // a repeat text is a text
        {"=EXACT(\"abc\", \"abc\")", N(1)},
        {"=EXACT(\"abc\", \"aBc\")", N(0)},
        {"=EXACT(\"abc\", \"abc \")", N(0)},
        {"=EXACT(A2, \"hello\")", N(1)},
        {"=EXACT(\"5\", A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=EXACT(A4, \"x\")", E(FN_ERR_CELL_ERROR)},
        {"=LENGTH(\"\")", N(0)},
        {"=LENGTH(A2)", N(5)},
        {"=LENGTH(A7)", N(4095)},
        {"=LENGTH(A3)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=LENGTH(?\?)", E(FN_ERR_ILLEGAL_REF)},
    });
}

TEST_F(StringFnsTest, FindPositions) {
    check_all({
        {"=FIND(\"bc\", \"abcabc\", 2)", N(4)},
        {"=FIND(\"bc\", \"abcabc\", 0)", N(1)},
        {"=FIND(\"bc\", \"abcabc\", 4.9)", N(4)},   // start truncated
        {"=FIND(\"c\", \"abcabc\", 5)", N(5)},      // the last position
        {"=FIND(\"abcabc\", \"abcabc\", 0)", N(0)},
        {"=FIND(\"\", \"abc\", 2)", N(2)},          // an empty sub matches at start
        {"=FIND(\"bc\", \"abcabc\", 5)", E(FN_ERR_SUBSTR_NOT_FOUND)},
        {"=FIND(\"B\", \"abc\", 0)", E(FN_ERR_SUBSTR_NOT_FOUND)},  // case counts
        {"=FIND(\"bc\", \"abcabc\", 6)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=FIND(\"bc\", \"abcabc\", -1)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=FIND(\"\", \"\", 0)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        // Sub longer than text is tested before the start.
        {"=FIND(\"abcabcd\", \"abcabc\", 0)", E(FN_ERR_SUBSTR_GT_STR)},
        {"=FIND(\"abcabcd\", \"abcabc\", 99)", E(FN_ERR_SUBSTR_GT_STR)},
        {"=FIND(\"x\", A7, 4094)", N(4094)},
        {"=FIND(\"x\", A7, 4095)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=FIND(\"x\", A1, 0)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=FIND(\"x\", \"x\", \"0\")", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=FIND(\"x\", \"x\", A3)", N(0)},  // an empty cell is the number 0
    });
}

TEST_F(StringFnsTest, HexConversions) {
    check_all({
        {"=HEXTONUM(\"FFFFFFFF\")", N(-1)},
        {"=HEXTONUM(\"7fffffff\")", N(2147483647)},
        {"=HEXTONUM(\"80000000\")", N(-2147483648.0)},
        {"=HEXTONUM(\" 1A  \")", N(26)},
        {"=HEXTONUM(\"000000001a\")", N(26)},  // leading zeros are not digits
        {"=HEXTONUM(\"\")", N(0)},
        {"=HEXTONUM(\"0000\")", N(0)},
        {"=HEXTONUM(\"1FFFFFFFF\")", E(FN_ERR_HEX_GT_32B)},
        {"=HEXTONUM(\"12 G\")", E(FN_ERR_NON_HEX_DIGITS)},
        {"=HEXTONUM(\"1 2\")", E(FN_ERR_NON_HEX_DIGITS)},
        {"=HEXTONUM(\"0x1A\")", E(FN_ERR_NON_HEX_DIGITS)},
        {"=HEXTONUM(\"1G\")", E(FN_ERR_NON_HEX_DIGITS)},
        {"=HEXTONUM(26)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=NUMTOHEX(255)", S("ff")},
        {"=NUMTOHEX(26.9)", S("1a")},
        {"=NUMTOHEX(0)", S("0")},
        {"=NUMTOHEX(-1)", S("ffffffff")},
        {"=NUMTOHEX(2147483647)", S("7fffffff")},
        {"=NUMTOHEX(-2147483648)", S("80000000")},
        {"=NUMTOHEX(2147483648)", E(FN_ERR_MAGNITUDE)},
        {"=NUMTOHEX(-2147483649)", E(FN_ERR_MAGNITUDE)},
        {"=NUMTOHEX(\"1\")", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=NUMTOHEX(A3)", S("0")},
    });
}

// ---- taking texts apart ----

TEST_F(StringFnsTest, LeftRightMidAtTheEdges) {
    check_all({
        {"=LEFT(\"abc\", 2)", S("ab")},
        {"=LEFT(\"abc\", 0)", S("")},
        {"=LEFT(\"abc\", 3)", S("abc")},
        {"=LEFT(\"abc\", 4)", S("abc")},
        {"=LEFT(\"abc\", 1e12)", S("abc")},
        {"=LEFT(\"abc\", -1)", E(FN_ERR_CNT_LT_0)},
        {"=LEFT(\"abc\", -0.5)", S("")},  // truncated to 0
        {"=LEFT(A1, 1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=LEFT(A5, 1)", S("*")},
        {"=RIGHT(\"abc\", 2)", S("bc")},
        {"=RIGHT(\"abc\", 0)", S("")},
        {"=RIGHT(\"abc\", 9)", S("abc")},
        {"=RIGHT(\"abc\", -1)", E(FN_ERR_CNT_LT_0)},
        {"=MID(\"abcdef\", 2, 3)", S("cde")},
        {"=MID(\"abcdef\", 0, 1)", S("a")},
        {"=MID(\"abcdef\", 0, 0)", S("")},
        {"=MID(\"abcdef\", 5, 3)", S("f")},   // the last position
        {"=MID(\"abcdef\", 1, 1e12)", S("bcdef")},
        {"=MID(\"abcdef\", 6, 1)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=MID(\"abcdef\", -1, 1)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=MID(\"abcdef\", 0, -1)", E(FN_ERR_CNT_LT_0)},
        {"=MID(\"abcdef\", 6, -1)", E(FN_ERR_INDEX_OUT_OF_RNG)},  // start tested first
        {"=MID(\"\", 0, 0)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=MID(\"\", -3, 2)", E(FN_ERR_INDEX_OUT_OF_RNG)},
        {"=LENGTH(MID(A7, 4094, 5))", N(1)},
    });
}

// ---- case, in ISO 8859-1 and in the other sets ----

TEST_F(StringFnsTest, CaseInLatin1) {
    text(20, 0, "\xe9t\xe9 \xdf\xff");    // A20
    text(21, 0, "\xc0" "BC \xde\xaa");    // A21
    text(22, 0, "hello wORLD-wide\xa0\xe9t\xe9");  // A22: A0 is a blank
    check_all({
        {"=UPPER(\"abc Xyz 1\")", S("ABC XYZ 1")},
        {"=LOWER(\"ABC xYZ 1\")", S("abc xyz 1")},
        {"=UPPER(A20)", S("\xc9T\xc9 SY")},  // DF and FF go up to S and Y
        {"=LOWER(A21)", S("\xe0" "bc \xfe\xaa")},  // AA is no letter in Latin-1
        {"=PROPER(\"hello wORLD-wide\")", S("Hello World-wide")},
        {"=PROPER(A22)", S("Hello World-wide\xa0\xc9t\xe9")},
        {"=PROPER(\"  a\tb\")", S("  A\tB")},
        {"=LOWER(5)", S("")},
        {"=UPPER(A1)", S("")},
        {"=UPPER(A3)", S("")},
        {"=PROPER(7)", S("")},
        {"=UPPER(A5)", S("*-")},
        {"=LOWER(A1..A2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=PROPER(A1..A2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=UPPER(A4)", E(FN_ERR_CELL_ERROR)},
        {"=LENGTH(UPPER(A7))", N(4095)},
    });
}

// The text of the bytes as a formula: CHAR(b1)&CHAR(b2)&... (cell
// references would not do, since column letters change with the set).
std::string bytes_formula(const char* function, const std::string& bytes) {
    std::string text = std::string("=") + function + "(";
    for (size_t i = 0; i < bytes.size(); ++i)
        text += (i ? "&CHAR(" : "CHAR(") + std::to_string(static_cast<unsigned char>(bytes[i])) + ")";
    return text + ")";
}

TEST_F(StringFnsTest, CaseFollowsTheCurrentCharacterSet) {
    const std::string mixed = "\xaa\xd0\xb0 \xf1";
    const std::string cyrillic_words = "\xd0\xd1 \xb0\xb1";
    const std::string greek = "\xf2\xc0\xe1";
    struct SetCase {
        int charset;
        const char* function;
        std::string text;
        std::string expect;
    };
    const SetCase cases[] = {
        // ISO 8859-5: AA pairs with FA, B0 with D0, A1 with F1.
        {5, "LOWER", mixed, "\xfa\xd0\xd0 \xf1"},
        {5, "UPPER", mixed, "\xaa\xb0\xb0 \xa1"},
        {5, "PROPER", cyrillic_words, "\xb0\xd1 \xb0\xd1"},
        // ISO 8859-7: F2 (final sigma) goes up to D3; C0 has no other case.
        {7, "UPPER", greek, "\xd3\xc0\xc1"},
        {7, "LOWER", greek, greek},
        // The same bytes in ISO 8859-1: AA, B0 and A1 are no letters, D0 is.
        {1, "LOWER", mixed, "\xaa\xf0\xb0 \xf1"},
        {1, "UPPER", mixed, "\xaa\xd0\xb0 \xd1"},
    };
    for (const SetCase& c : cases) {
        select_charset(c.charset);
        std::string formula = bytes_formula(c.function, c.text);
        check({formula.c_str(), S(c.expect)});
    }
}

// ---- building texts, and the 4095-byte bound ----

TEST_F(StringFnsTest, RepeatReplaceTrim) {
    check_all({
        {"=REPEAT(\"ab\", 3)", S("ababab")},
        {"=REPEAT(\"ab\", 0)", S("")},
        {"=REPEAT(\"ab\", 2.9)", S("abab")},
        {"=REPEAT(\"\", 1e9)", S("")},
        {"=REPEAT(\"ab\", -1)", E(FN_ERR_CNT_LT_0)},
        {"=REPEAT(A1, 2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=REPLACE(\"abcdef\", 2, 2, \"XY\")", S("abXYef")},
        {"=REPLACE(\"abcdef\", 0, 0, \"XY\")", S("XYabcdef")},
        {"=REPLACE(\"abcdef\", 6, 0, \"XY\")", S("abcdefXY")},
        {"=REPLACE(\"abcdef\", 10, 3, \"XY\")", S("abcdefXY")},
        {"=REPLACE(\"abcdef\", 2, 100, \"XY\")", S("abXY")},
        {"=REPLACE(\"abcdef\", 1, 2, \"\")", S("adef")},
        {"=REPLACE(\"abcdef\", -1, 2, \"XY\")", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=REPLACE(\"abcdef\", 2, -1, \"XY\")", E(FN_ERR_ARG_OUT_OF_RNG)},
        {"=REPLACE(\"abcdef\", 2, 2, 5)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=TRIM(\"  a  b \t c  \")", S("a b c")},
        {"=TRIM(\"   \")", S("")},
        {"=TRIM(\"\")", S("")},
        {"=TRIM(\"x\")", S("x")},
        {"=TRIM(A6)", S("a b\x01" "c\x7f\x85" "d e")},  // tab, A0 and newline are blanks
        {"=TRIM(A1)", E(FN_ERR_IMPROP_ARG_TYPE)},
    });
}

TEST_F(StringFnsTest, ResultsAtTheLengthBound) {
    std::string ten = "0123456789";
    std::string repeated;
    for (int i = 0; i < 409; ++i) repeated += ten;
    check_all({
        {"=REPEAT(\"0123456789\", 409)", S(repeated)},
        {"=REPEAT(\"0123456789\", 410)", E(FN_ERR_STR_TOO_LONG)},
        {"=LENGTH(REPEAT(\"a\", 4095))", N(4095)},
        {"=REPEAT(\"a\", 4096)", E(FN_ERR_STR_TOO_LONG)},
        {"=REPEAT(\"ab\", 2e9)", E(FN_ERR_STR_TOO_LONG)},
        {"=S(A7)", S(long_text)},
        {"=STRCAT(A7)", S(long_text)},
        {"=STRCAT(A7, \"\")", S(long_text)},
        {"=STRCAT(A7, \"y\")", E(FN_ERR_STR_TOO_LONG)},
        {"=STRCAT(A7, 1)", E(FN_ERR_STR_TOO_LONG)},
        {"=LENGTH(STRCAT(REPEAT(\"a\", 4000), REPEAT(\"b\", 95)))", N(4095)},
        {"=STRCAT(REPEAT(\"a\", 4000), REPEAT(\"b\", 96))", E(FN_ERR_STR_TOO_LONG)},
        {"=LENGTH(STRCAT(A8..A8, A9..A9, \"\"))", E(FN_ERR_STR_TOO_LONG)},
        {"=STRCAT(A8..A9)", E(FN_ERR_STR_TOO_LONG)},
        {"=LENGTH(STRCAT(A8, LEFT(A9, 2047)))", N(4095)},
        {"=REPLACE(A7, 0, 1, \"y\")", S("y" + long_text.substr(1))},
        {"=REPLACE(A7, 0, 0, \"y\")", E(FN_ERR_STR_TOO_LONG)},
        {"=REPLACE(A7, 4095, 0, \"y\")", E(FN_ERR_STR_TOO_LONG)},
        {"=LENGTH(REPLACE(A7, 4000, 1e9, \"\"))", N(4000)},
        {"=FORMAT(\"FIXED\", 2, A7)", S(long_text)},
        {"=LENGTH(LOWER(A7))", N(4095)},
        {"=LENGTH(TRIM(A7))", N(4095)},
        {"=LENGTH(CLEAN(A7))", N(4095)},
    });
}

// ---- conversions ----

TEST_F(StringFnsTest, ValueAndString) {
    check_all({
        {"=VALUE(\"12abc\")", N(12)},
        {"=VALUE(\"  3.5e2x\")", N(350)},
        {"=VALUE(\"-.5\")", N(-0.5)},
        {"=VALUE(\"abc\")", N(0)},
        {"=VALUE(\"\")", N(0)},
        {"=VALUE(\"  \")", N(0)},
        {"=VALUE(5)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=VALUE(A3)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=STRING(3.14159, 2)", S("3.14")},
        {"=STRING(2/3, 15)", S("0.666666666666667")},
        {"=STRING(-1.25, 1)", S("-1.2")},
        {"=STRING(1234567, 0)", S("1234567")},
        {"=STRING(7.9, 0.9)", S("8")},  // places truncated to 0
        {"=STRING(\"3.5\", 2)", S("0.00")},  // a text counts as 0
        {"=STRING(A2, 1)", S("0.0")},
        {"=STRING(A3, 1)", S("0.0")},
        {"=STRING(B1..B2, 1)", S("0.0")},
        {"=STRING(A1, 3)", S("5.000")},
        {"=STRING(A4, 1)", E(FN_ERR_CELL_ERROR)},
        {"=STRING(1, 16)", E(FN_ERR_PLACES)},
        {"=STRING(1, -1)", E(FN_ERR_PLACES)},
        {"=STRING(1, \"2\")", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=LENGTH(STRING(-1.7e308, 15))", N(326)},
    });
}

TEST_F(StringFnsTest, SAndNTakeTheArgumentAsItIs) {
    check_all({
        {"=S(\"text\")", S("text")},
        {"=S(A2)", S("hello")},
        {"=S(A5)", S("*-")},
        {"=S(A1)", S("")},
        {"=S(A3)", S("")},
        {"=S(A4)", S("")},  // an error cell is no text
        {"=S(5)", S("")},
        {"=S(A1..A2)", S("")},  // the top-left cell holds a number
        {"=S(A2..B9)", S("hello")},
        {"=S(B!D1..B!E1)", S("v")},
        {"=S(?\?)", E(FN_ERR_ILLEGAL_REF)},
        {"=N(5)", N(5)},
        {"=N(A1)", N(5)},
        {"=N(B1..B2)", N(7)},
        {"=N(B2..B3)", N(0)},
        {"=N(A2)", N(0)},
        {"=N(A3)", N(0)},
        {"=N(A4)", N(0)},
        {"=N(F1)", N(10)},  // a formula's value
        {"=N(\"12\")", N(0)},
        {"=N(?\?)", E(FN_ERR_ILLEGAL_REF)},
    });
}

TEST_F(StringFnsTest, StrlenAndStrcat) {
    check_all({
        {"=STRLEN(\"abc\")", N(3)},
        {"=STRLEN(\"abc\", A2, \"\")", N(8)},
        {"=STRLEN(C1)", N(4)},   // the display text 5.00
        {"=STRLEN(A3)", N(0)},
        {"=STRLEN(5)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=STRLEN(A1..A2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=STRLEN(\"a\", ?\?)", E(FN_ERR_ILLEGAL_REF)},
        {"=STRCAT(1/3)", S("0.333333333333333")},
        {"=STRCAT(1e20, \" \", 0.5, \"x\", -2)", S("1e+20 0.5x-2")},
        {"=STRCAT(A2, \"-\", C1, A3, A5)", S("hello-5.00*-")},
        // Row by row across a range, sheet after sheet; empty positions add nothing.
        {"=STRCAT(D1..E3)", S("ab1.5")},
        {"=STRCAT(D1..B!E2)", S("ab1.5vw")},
        // Ranges larger than the workbook's cells are walked by pool, not by position.
        {"=STRCAT(D1..E9999)", S("ab1.5")},
        {"=STRCAT(D1..B!E16383)", S("ab1.5vw")},
        {"=STRCAT(G1..H2)", S("")},
        {"=STRCAT(\"a\", ?\?)", E(FN_ERR_ILLEGAL_REF)},
        {"=STRCAT(A4)", S(std::string(cell_display_text(book, find_cell(book, 1, 4, 0), nullptr)))},
    });
}

TEST_F(StringFnsTest, FormatByName) {
    set_default_format(book, NUMBER_FORMAT_FIXED, 3);
    check_all({
        {"=FORMAT(\"fixed\", 2, 3.14159)", S("3.14")},
        {"=FORMAT(\"  Fixed \", 0, 2.5)", S("2")},
        {"=FORMAT(\"FIXED\", 1.9, A1)", S("5.0")},
        {"=FORMAT(\"FIXED\", 0, C1)", S("5")},          // the cell's own places give way
        {"=FORMAT(\"DOLLARS\", 2, 1234.5)", S("$1,234.50")},  // its trailing space removed
        {"=FORMAT(\"COMMA\", 0, -1234)", S("(1,234)")},
        {"=FORMAT(\"HEX\", 0, 255)", S("0xFF")},
        {"=FORMAT(\"PERCENT\", 1, 0.125)", S("12.5%")},
        {"=FORMAT(\"SCIENTIFIC\", 2, 1234)", S("1.23e+03")},
        {"=FORMAT(\"LOGIC\", 0, 1)", S("1")},
        {"=FORMAT(\"HIDDEN\", 0, 5)", S("")},
        {"=FORMAT(\"TEXT\", 0, F1)", S("=A1*2")},
        {"=FORMAT(\"FIXED\", 3, F1)", S("10.000")},
        {"=FORMAT(\"FIXED\", 2, \"label\")", S("label")},
        {"=FORMAT(\"FIXED\", 2, A2)", S("hello")},
        {"=FORMAT(\"FIXED\", 2, G9)", S("")},  // an empty position
        {"=FORMAT(\"DEFAULT\", 0, 5)", S("5.000")},  // format and places of the workbook
        {"=FORMAT(\"FRACTION\", 2, 0.5)", E(FN_ERR_UNKNOWN_FMT)},
        {"=FORMAT(\"FIX ED\", 2, 1)", E(FN_ERR_UNKNOWN_FMT)},
        {"=FORMAT(\"\", 2, 1)", E(FN_ERR_UNKNOWN_FMT)},
        {"=FORMAT(\"FIXED\", 16, 1)", E(FN_ERR_PLACES)},
        {"=FORMAT(\"FIXED\", -1, 1)", E(FN_ERR_PLACES)},
        {"=FORMAT(\"FIXED\", \"2\", 1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=FORMAT(1, 2, 1)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=FORMAT(\"FIXED\", 2, A1..A2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        // The value is examined before the name and the places.
        {"=FORMAT(\"nonsense\", 99, ?\?)", E(FN_ERR_ILLEGAL_REF)},
        {"=FORMAT(\"nonsense\", 99, A1..A2)", E(FN_ERR_IMPROP_ARG_TYPE)},
        {"=FORMAT(\"nonsense\", 99, 1)", E(FN_ERR_UNKNOWN_FMT)},
    });
    // The referenced cell itself is left as it was.
    CellRecord* c1 = find_cell(book, 1, 1, 2);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(cell_format(c1), NUMBER_FORMAT_FIXED);
    EXPECT_EQ(cell_places(c1), 2);
}

// A formula cell that measures or joins a range holding itself ends.
TEST_F(StringFnsTest, RangesHoldingTheFormulaCell) {
    formula(3, 3, "=STRCAT(D1..D3)");  // D3
    formula(3, 4, "=STRLEN(\"ab\", E3)");  // E3
    CellValue value;
    ASSERT_NE(get_cell_value(book, 1, 3, 4, &value), nullptr);
    ASSERT_EQ(value.form, VALUE_NUMBER);
    EXPECT_GE(value.number, 2);
    ASSERT_NE(get_cell_value(book, 1, 3, 3, &value), nullptr);
    ASSERT_EQ(value.form, VALUE_HEAP_STRING);
    EXPECT_EQ(std::string(value.text).substr(0, 4), "a1.5");
    QLfree(value.text);
}

// A failing call names the built-in in its error.
TEST_F(StringFnsTest, ErrorsNameTheBuiltin) {
    Value v = eval("=LEFT(\"abc\", -1)");
    ASSERT_EQ(v.tag, VAL_ERROR);
    EXPECT_EQ(v.error.code, static_cast<uint32_t>(FN_ERR_CNT_LT_0));
    ASSERT_NE(v.error.context, nullptr);
    EXPECT_STREQ(v.error.context, "LEFT");
}

// The parser refuses a call with the wrong number of arguments, so each
// entry is run from a row of another arity to reach its own count check.
TEST_F(StringFnsTest, WrongArgumentCounts) {
    struct Run {
        const char* builtin;
        const char* host;
        const char* formula;
    };
    const Run runs[] = {
        {"CHAR", "ATAN2", "=ATAN2(65, 66)"},
        {"LEFT", "SQRT", "=SQRT(\"abc\")"},
        {"MID", "ATAN2", "=ATAN2(\"abc\", 1)"},
        {"REPLACE", "ATAN2", "=ATAN2(\"abc\", 1)"},
        {"LOWER", "ATAN2", "=ATAN2(\"a\", \"b\")"},
        {"STRING", "SQRT", "=SQRT(1)"},
        {"S", "ATAN2", "=ATAN2(\"a\", \"b\")"},
        {"N", "ATAN2", "=ATAN2(1, 2)"},
        {"FORMAT", "ATAN2", "=ATAN2(\"FIXED\", 2)"},
        {"STRLEN", "PI", "=PI()"},
        {"STRCAT", "PI", "=PI()"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.builtin);
        const BuiltinFunction* row = find_builtin(run.builtin);
        ASSERT_NE(row, nullptr);
        EntryOverride o(run.host, row->entry);
        check({run.formula, E(FN_ERR_ARG_CNT_WRONG)});
    }
}

// ---- the numeric locale ----

TEST_F(StringFnsTest, ConversionsFollowTheNumericLocale) {
    number(30, 0, 2.5);        // A30
    text(31, 0, "2,5");        // A31
    text(32, 0, " 2.75");      // A32
    CommaLocale locale;
    if (locale.name.empty()) GTEST_SKIP() << "no locale with a decimal comma";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    check_all({
        {"=VALUE(A31)", N(2.5)},
        {"=VALUE(A32)", N(2)},  // the point ends the number here
        {"=STRING(A30, 2)", S("2,50")},
        {"=STRING(1/8, 3)", S("0,125")},
        {"=STRCAT(N(A30), \"|\", 1/4)", S("2,5|0,25")},
        // The cell formats keep to the workbook's own decimal point.
        {"=FORMAT(\"FIXED\", 2, A30)", S("2.50")},
        // The formula's own numbers keep to the program's decimal point.
        {"=1.5+1", N(2.5)},
    });
    std::setlocale(LC_NUMERIC, "C");
    check_all({
        {"=VALUE(A31)", N(2)},
        {"=VALUE(A32)", N(2.75)},
        {"=STRING(A30, 2)", S("2.50")},
    });
}

}  // namespace
