// The built-in functions an Excel file carries compute the program's
// values in a peer, and Excel's own calls read in compute Excel's values:
// every function the writer maps, with ordinary and edge arguments
// (negatives, zero, fractions), in one BIFF5 workbook that Gnumeric
// recalculates; the same file read back; a Gnumeric file of Excel's calls
// read in; and the formulas no Excel formula computes written as texts.
//
// Where the two sides stay apart by design, the cases leave them out:
// booleans (Excel's TRUE and FALSE are the program's 1 and 0, compared as
// such here; the program's AND, OR and NOT take numbers other than 0 and 1
// as unknown, -1); texts where a number is expected that Excel fails on
// (the program takes 0; a text that spells a number has a form of its
// own); texts that begin with a number (VALUE("12a") is 12 here, the
// formula is written as its text); errors where a peer rolls over
// (FACT(3.5), DDB and PMT of a fractional period, negative places of
// STRING); lookups and MATCH types that Excel takes as sorted data; dates
// before March 1900 (written as texts); halves that STRING rounds as the C
// library does; the 3-significant-digit rounding of PERCENTRANK; the
// lower-case hexadecimal digits of NUMTOHEX.
#include "tests/fileio/xls_fixture.h"

#include <cmath>

#include "fileio/changed_cells.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/recalc.h"

namespace {

struct XlsFunctionsTest : XlsTest {
    std::vector<int> books;
    void TearDown() override {
        for (int b : books) free_workbook(b);
        XlsTest::TearDown();
    }

    // The data the cases read: numbers in A1..A5 (ascending), cash flows
    // in B1..B5, texts in C1..C5, numbers with repeats in D1..D5, bins in
    // E1..E3, a 2 x 2 matrix in F1..G2, a row table in A7..E8, holidays in
    // H1..H2, a text that spells a number in H4 and nothing in H5..H9;
    // truths in I1..I10: 1, 0, an empty cell, 1.5, a text, 2, -1, 0.7, the
    // text in upper case, 2^32.
    void fill_data() {
        const double a[] = {1, 3, 7, 9, 12}, b[] = {-100, 30, 40, 50, 60}, d[] = {2, 4, 5, 4, 5};
        const char* c[] = {"apple", "banana", "cherry", "date", "fig"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(set_cell_number(book, 1, i + 1, 0, a[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, i + 1, 1, b[i], nullptr));
            ASSERT_TRUE(set_cell_text(book, 1, i + 1, 2, c[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, i + 1, 3, d[i], nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, 7, i, 10.0 * (i + 1), nullptr));
            ASSERT_TRUE(set_cell_text(book, 1, 8, i, c[i], nullptr));
        }
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(set_cell_number(book, 1, i + 1, 4, 2.5 * (i + 1), nullptr));
        const double m[] = {4, 7, 2, 6};
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(set_cell_number(book, 1, 1 + i / 2, 5 + i % 2, m[i], nullptr));
        // Holidays: Monday 4 and Thursday 7 March 2024.
        ASSERT_TRUE(set_cell_number(book, 1, 1, 7, 45355, nullptr));
        ASSERT_TRUE(set_cell_number(book, 1, 2, 7, 45358, nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 4, 7, "12", nullptr));
        const double truths[] = {1, 0, 0, 1.5, 0, 2, -1, 0.7, 0, 4294967296.0};
        for (int i = 0; i < 10; ++i) {
            if (i == 2) continue;
            if (i == 4 || i == 8) {
                ASSERT_TRUE(set_cell_text(book, 1, i + 1, 8, i == 4 ? "abc" : "ABC", nullptr));
            } else {
                ASSERT_TRUE(set_cell_number(book, 1, i + 1, 8, truths[i], nullptr));
            }
        }
    }

    // What a cell shows, in the peer's words: a number as %.15g, a text,
    // "#ERR" for an error.
    static std::string shown(int workbook, int sheet, int row, int column, double* number, bool* is_number) {
        CellValue v{};
        CellRecord* c = get_cell_value(workbook, sheet, row, column, &v);
        *is_number = false;
        if (!c) return "";
        if (v.form == VALUE_NUMBER) {
            *is_number = true;
            *number = v.number;
            return "";
        }
        if (v.form == VALUE_HEAP_STRING || v.form == VALUE_INLINE_STRING) {
            std::string text = v.text ? v.text : "";
            QLfree(v.text);
            return text;
        }
        return "#ERR";
    }

    // The peer's value as the program's: TRUE and FALSE as 1 and 0, any
    // error as "#ERR".
    static bool peer_number(const std::string& text, double* number) {
        if (text == "TRUE" || text == "FALSE") {
            *number = text == "TRUE" ? 1 : 0;
            return true;
        }
        char* end = nullptr;
        *number = strtod(text.c_str(), &end);
        return !text.empty() && end && *end == 0;
    }

    static bool close(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }
};

// Each case a formula in the program's spelling; the cases go down
// column J, the data sit in A..G.
const char* const kCases[] = {
    "=@@(\"A2\")+1",
    "=@ABS(-2.5)", "=@ABS(0)",
    "=@ACOS(0.5)", "=@ACOS(-1)", "=@ACOSH(1)", "=@ACOSH(2.5)",
    "=@AND(1,0)", "=@AND(1,1)", "=@OR(0,0)", "=@OR(0,1)", "=@NOT(0)", "=@NOT(1)", "=@AND(A1..A1,1)",
    "=1 #AND# 0", "=0 #OR# 3", "=#NOT# A1",
    "=@ASIN(-0.5)", "=@ASINH(-1.5)", "=@ATAN(-1)", "=@ATAN2(1,2)", "=@ATAN2(-1,-2)", "=@ATAN2(0,-1)",
    "=@ATANH(0.5)", "=@ATANH(-0.25)",
    "=@AVG(A1..A5)", "=@AVG(-1,2.5)",
    "=@CHAR(65)", "=@CHAR(97.9)",
    "=@CHOOSE(0,10,20,30)", "=@CHOOSE(2.7,10,20,30)",
    "=@CLEAN(\"a\"&@CHAR(9)&\"b\")", "=@CODE(\"A\")", "=@CODE(\"abc\")",
    "=@COL(C5)", "=@COL(A1..B2)", "=@COLS(A1..C2)",
    "=@CORR(A1..A5,D1..D5)",
    "=@COS(-1)", "=@COSH(-1)",
    "=@COUNT(A1..A5)", "=@COUNT(C1..C5)", "=@COUNT(1,2,\"x\")",
    "=@DATE(2000,2,29)", "=@DATE(1999,12,31)",
    "=@DAY(36526.7)", "=@MONTH(36585)", "=@YEAR(767010)", "=@WEEKDAY(36526)", "=@WEEKDAY(36531.9)",
    "=@HOUR(0.75)", "=@MINUTE(0.5104)", "=@SECOND(0.51045)", "=@TIME(12,30,15)", "=@TIME(0,0,0)",
    "=@DDB(1000,100,5,1)", "=@DDB(1000,100,5,5)",
    "=@DEGREES(-1)", "=@RADIANS(180)",
    "=@DET(F1..G2)",
    "=@EXACT(\"a\",\"A\")", "=@EXACT(\"a\",\"a\")",
    "=@EXP(-1.5)", "=@EXP(0)",
    "=@FACT(5)", "=@FACT(0)",
    "=@FIND(\"an\",\"banana\",0)", "=@FIND(\"a\",\"banana\",2)",
    "=@FLOOR(-2.5)", "=@FLOOR(2.5)", "=@FLOOR(-3)",
    "=@FORECAST(4,A1..A5,D1..D5)",
    "=@FTEST(A1..A5,D1..D5)",
    "=@FV(100,0.05,10)", "=@FV(-100,0,12)", "=@FV(100,-0.5,3)",
    "=@GMEAN(A1..A5)", "=@HMEAN(A1..A5)",
    "=@HLOOKUP(25,A7..E8,1)", "=@HLOOKUP(50,A7..E8,0)",
    "=@IF(A1>2,1,0)", "=@IF(0,1,0)", "=@IF(-0.5,\"yes\",\"no\")",
    "=@INT(-2.5)", "=@INT(2.5)", "=@INT(-0.5)", "=@INT(0)", "=@INT(-7)",
    "=@IRR(0.1,B1..B5)",
    "=@ISERROR(1/0)", "=@ISERROR(2)", "=@ISNUMBER(\"a\")", "=@ISNUMBER(-1)", "=@ISSTRING(\"a\")",
    "=@ISSTRING(A1)",
    "=@LARGE(A1..A5,2)", "=@LARGE(A1..A5,1)",
    "=@LEFT(\"hello\",2)", "=@LEFT(\"hello\",0)", "=@LENGTH(\"hello\")", "=@LENGTH(\"\")",
    "=@LN(2.5)", "=@LNGAMMA(4.5)", "=@LNGAMMA(0.5)", "=@LOG(1000)", "=@LOG10(0.01)",
    "=@LOWER(\"AbC\")", "=@UPPER(\"aBc\")", "=@PROPER(\"hello wORLD\")",
    "=@MATCH(7,A1..A5)", "=@MATCH(8,A1..A5,1)", "=@MATCH(8,A1..A5)", "=@MATCH(0,A1..A5,1)", "=@MATCH(\"cherry\",C1..C5)",
    "=@MAX(A1..A5)", "=@MAX(-1,-2.5)", "=@MIN(A1..A5)", "=@MIN(-1,-2.5)",
    "=@MEDIAN(A1..A5)", "=@MEDIAN(1,2,3,4)",
    "=@MID(\"spreadsheet\",0,3)", "=@MID(\"spreadsheet\",6,20)",
    "=@MOD(-7,3)", "=@MOD(7,-3)", "=@MOD(-6,3)", "=@MOD(7.5,2)", "=@MOD(0,-3)", "=@MOD(-7.5,-2)",
    "=@MOD(A3,A2)",
    "=@MODULUS(-7,3)", "=@MODULUS(7,-3)", "=@MODULUS(7.5,2)",
    "=@MODE(D1..D5)",
    "=@N(A1)", "=@N(C1)",
    "=@NPV(0.1,B1..B5)", "=@NPV(0,B1..B5)",
    "=@PERCENTILE(A1..A5,0.3)", "=@PERCENTILE(A1..A5,1)",
    "=@PERMUT(5,2)", "=@PERMUT(4.9,2)",
    "=@PI()",
    "=@PMT(1000,0.01,12)", "=@PMT(1200,0,12)", "=-@PMT(1000,0.01,12)",
    "=@PRODUCT(A1..A5)", "=@PRODUCT(-2,0.5)",
    "=@PV(100,0.05,10)", "=@PV(100,0,12)", "=-@PV(100,0.05,10)",
    "=@QUARTILE(A1..A5,3)", "=@QUARTILE(A1..A5,2.7)",
    "=@RANK(7,A1..A5)", "=@RANK(7,A1..A5,1)",
    "=@RATE(200,100,10)", "=@RATE(50,100,2)", "=@RATE(-300,-100,4)", "=@RATE(A5,A1,2)",
    "=@REPEAT(\"ab\",3)", "=@REPEAT(\"ab\",0)",
    "=@REPLACE(\"abcdef\",2,2,\"XY\")", "=@REPLACE(\"abcdef\",0,0,\"XY\")",
    "=@RIGHT(\"hello\",3)",
    "=@ROUND(-2.5,0)", "=@ROUND(1234,-2)", "=@ROUND(2.345,2)", "=@ROUND(-0.5,0)",
    "=@ROW(C5)", "=@ROWS(A1..A5)",
    "=@S(C1)", "=@S(A1)",
    "=@SIN(-1)", "=@SINH(-1)", "=@TAN(0.5)", "=@TANH(-0.5)",
    "=@SLN(1000,100,9)", "=@SYD(1000,100,9,1)", "=@SYD(1000,100,9,9)",
    "=@SMALL(A1..A5,2)",
    "=@SQRT(2)", "=@SQRT(0)",
    "=@SSE(A1..A5)", "=@STD(A1..A5)", "=@STDS(A1..A5)", "=@VAR(A1..A5)", "=@VARS(A1..A5)",
    "=@STRCAT(\"a\",1,\"b\")", "=@STRCAT(-2.5)",
    "=@STRING(1234.567,2)", "=@STRING(-0.75,0)", "=@STRING(-1234567.891,3)", "=@STRING(2,0)",
    "=@SUM(A1..A5)", "=@SUM(-1.5,2)",
    "=@SUMPRODUCT(A1..A5,D1..D5)",
    "=@TRIM(\"  a   b \")",
    "=@TRUE()", "=@FALSE()",
    "=@VALUE(\"12.5\")", "=@VALUE(\"-3\")",
    "=@VLOOKUP(7,A1..B5,1)", "=@VLOOKUP(8,A1..B5,1)", "=@VLOOKUP(12,A1..D5,3)",
    "=@SQRT(-1)", "=@LN(0)", "=1/0",
    "=@ERF(0.5)", "=@ERF(0.5,1)", "=@ERFC(0.5)",
    "=@HEXTONUM(\"ff\")", "=@HEXTONUM(\"7FFFFFFF\")",
    "=@EDATE(36526,1)", "=@EDATE(36556,-13)", "=@EOMONTH(36526,1)", "=@EOMONTH(36526,-2)",
    "=@NETWORKDAYS(36526,36540)", "=@WORKDAY(36526,10)",
    // The functions Excel computes otherwise under the same name, at the
    // edges: WORKDAY from a Friday, a Saturday, a Sunday and a holiday,
    // counts of 0, fractions and negatives, computed counts; YEARFRAC over
    // the ends of months and of February, backwards, every basis; HEXTONUM
    // and NUMTOHEX at the 32-bit limits; TREND's argument order.
    "=@WORKDAY(@DATE(2024,3,1),2)", "=@WORKDAY(@DATE(2024,3,4),-1)", "=@WORKDAY(@DATE(2024,3,1),0)",
    "=@WORKDAY(@DATE(2024,3,2),0)", "=@WORKDAY(@DATE(2024,3,2),1)", "=@WORKDAY(@DATE(2024,3,3),-1)",
    "=@WORKDAY(@DATE(2024,2,29),2.7)", "=@WORKDAY(@DATE(2024,3,1),-0.5)", "=@WORKDAY(@DATE(2024,1,31),20)",
    "=@WORKDAY(@DATE(2024,3,1),3,H1..H2)", "=@WORKDAY(@DATE(2024,3,4),-2,H1..H2)", "=@WORKDAY(@DATE(2024,3,4),1,H1)",
    "=@WORKDAY(@DATE(2024,3,1),A1)", "=@WORKDAY(@DATE(2024,3,1),-A2)", "=@WORKDAY(@DATE(2024,3,2),A1-1,H1..H2)",
    "=@WORKDAY(@DATE(2024,3,6)+0.5,-A1*2,H1..H2)",
    "=@YEARFRAC(@DATE(2024,1,1),@DATE(2024,7,1),0)", "=@YEARFRAC(@DATE(2024,1,1),@DATE(2024,7,1))",
    "=@YEARFRAC(@DATE(2024,1,31),@DATE(2024,2,29))", "=@YEARFRAC(@DATE(2023,2,28),@DATE(2023,3,31),0)",
    "=@YEARFRAC(@DATE(2024,4,30),@DATE(2024,5,31))", "=@YEARFRAC(@DATE(2024,3,31),@DATE(2024,1,15))",
    "=@YEARFRAC(@DATE(2024,1,30),@DATE(2024,1,31))", "=@YEARFRAC(@DATE(2024,2,29),@DATE(2025,2,28))",
    "=@YEARFRAC(@DATE(2024,5,5),@DATE(2024,5,5))", "=@YEARFRAC(@DATE(2024,5,5),@DATE(2024,5,4))",
    "=@YEARFRAC(@DATE(2000,1,1),@DATE(2000,7,1),1)", "=@YEARFRAC(@DATE(2023,6,1),@DATE(2024,6,1),1)",
    "=@YEARFRAC(@DATE(2024,7,1),@DATE(2023,1,1),1)",
    "=@YEARFRAC(@DATE(2024,1,1),@DATE(2024,7,1),2)", "=@YEARFRAC(@DATE(2024,1,1),@DATE(2024,7,1),3)",
    "=@YEARFRAC(@DATE(2024,7,1),@DATE(2024,1,1),3)", "=@YEARFRAC(@DATE(2024,1,31),@DATE(2024,3,1),4)",
    "=@YEARFRAC(@DATE(2024,1,31),@DATE(2024,3,1),3.9)", "=@YEARFRAC(36526.7,36585.2,2)",
    "=@HEXTONUM(\"FFFFFFFF\")", "=@HEXTONUM(\"80000000\")", "=@HEXTONUM(\"7fffffff\")", "=@HEXTONUM(\"0\")",
    "=@HEXTONUM(\"00000000ff\")",
    "=@NUMTOHEX(255)", "=@NUMTOHEX(-1)", "=@NUMTOHEX(0)", "=@NUMTOHEX(-2147483648)", "=@NUMTOHEX(2147483647)",
    "=@NUMTOHEX(-1.9)", "=@NUMTOHEX(10.7)", "=@NUMTOHEX(-A5)",
    "=@TREND(7,A1..A5,D1..D5)", "=@TREND(-2.5,A1..A5,B1..B5)", "=@TREND(0,D1..D5,A1..A5)",
    // Texts joined and compared as the program does; the operators.
    "=\"ab\"&\"cd\"", "=C1&\"!\"", "=C1&C2", "=\"B\"=\"b\"", "=\"B\"=\"B\"", "=C1=\"APPLE\"",
    "=C1<>\"apple\"", "=C1<>C2", "=A1=1", "=A1<>A2", "=A1<A2", "=A2<=3", "=A1>A2", "=A5>=12",
    // Written as they stand: a text and a number (or an empty cell and a
    // text) unequal on both sides, texts in the same order on both sides.
    "=I1=I5", "=I5<>I1", "=I3=I5", "=I5<I9", "=I5>=I9", "=C1<C2", "=C2>C1",
    "=-2**2", "=2**(-1)", "=2**3**2", "=2**0.5", "=(-8)**0.5", "=10-2-3", "=+A1", "=5%", "=A2*50%",
    // The other calls Excel computes alike.
    "=@PERCENTRANK(A1..A5,7)", "=@RAND()>=0", "=@TODAY()=@INT(@NOW())", "=@DATEVALUE(\"2000-02-29\")",
    "=@TIMEVALUE(\"12:30:15\")",
};

// The forms of the operations whose meaning differs with the values they
// take: the program's three-valued logic over every kind of truth (1, 0,
// an empty cell, 1.5, a text, 2, -1, 0.7, 2^32 in I1..I10), numbers and
// ranges; the operators #AND#, #OR# and #NOT# of texts and empty cells;
// orderings of a text and a number both ways and of an empty cell and a
// text; S and N of a range; PERCENTRANK to every digit. Each is also read
// back as itself.
const char* const kMeaningCases[] = {
    "=@AND(I1,I4)", "=@AND(I1,I6)", "=@AND(I2,I6)", "=@AND(I1,I8)", "=@AND(I1,I7)", "=@AND(I1,I3)",
    "=@AND(I1,I5)", "=@AND(1,2)", "=@AND(I10,1)", "=@AND(I1..I2)", "=@AND(I4..I4,I1)", "=@AND(I3..I5)",
    "=@OR(I2,I8)", "=@OR(I2,I6)", "=@OR(I6,I1)", "=@OR(I2,I3)", "=@OR(I5,I2)", "=@OR(0,-1)", "=@OR(0.7,0)",
    "=@OR(I1..I5)", "=@OR(I3..I5,0)", "=@OR(I2..I3)",
    "=@NOT(I1)", "=@NOT(I2)", "=@NOT(I6)", "=@NOT(I7)", "=@NOT(I8)", "=@NOT(I3)", "=@NOT(I5)", "=@NOT(5)",
    "=@NOT(1.9)", "=@NOT(A1>2)",
    "=@NAND(I1,I4)", "=@NAND(I1,I6)", "=@NAND(I2,I5)", "=@NAND(I1..I2)", "=@NAND(I4..I4)",
    "=@NOR(I2,I8)", "=@NOR(I2,I3)", "=@NOR(I1,I6)", "=@NOR(I2..I3)", "=@NOR(I2..I2,0.5)",
    "=@XOR(I1,I2)", "=@XOR(I1,I4)", "=@XOR(I1,I6)", "=@XOR(I2,I8)", "=@XOR(1,1,1)", "=@XOR(I5,0)", "=@XOR(I3)",
    "=@XOR(I1..I2)", "=@XOR(I1..I3)", "=@XOR(I1..I2,I2..I2,1)",
    "=I1 #AND# I5", "=I1 #OR# I3", "=I2 #OR# I5", "=I1 #AND# I3", "=#NOT# I5", "=#NOT# I3", "=I6 #AND# I8",
    // Texts against numbers both ways, an empty cell against a text.
    "=I5<I1", "=I1<I5", "=I5>I1", "=I1>I5", "=I5<=I2", "=I2<=I5", "=I5>=I2", "=I2>=I5", "=I5<5",
    "=\"abc\"<I1", "=0>\"x\"", "=I3<I5", "=I5<I3", "=I3>=I5", "=@IF(I5<I7,1,2)",
    "=@S(C1..C3)", "=@S(A1..C1)", "=@N(A1..A5)", "=@N(C1..C2)", "=@PERCENTRANK(A1..A4,3)",
    "=@PERCENTRANK(A1..A4,8)",
    // A text where the program takes a number as 0 (Excel and Gnumeric
    // read the number it spells), a number where it takes the empty text,
    // ISNUMBER of an empty cell (1 here).
    "=@ABS(H4)", "=H4*2", "=(H4)-1", "=-H4", "=H4%", "=@INT(\"12\")", "=@HOUR(\"12:30:15\")",
    "=@LOWER(A1)", "=@PROPER(2)", "=@UPPER(H5)", "=@ABS(@LOWER(A1))", "=@ISNUMBER(H9)", "=2+@ISNUMBER(H9)",
    // An escaped quote in a string constant of the form's argument.
    "=@ABS(@LEFT(\"1\\\"2\",1))",
};

// The Excel formulas of the forms, as Gnumeric spells them.
const std::map<std::string, std::string> kFormTexts = {
    {"=@ABS(H4)", "=ABS(IF(ISTEXT(H4),0,H4))"},
    {"=(H4)-1", "=(IF(ISTEXT(H4),0,H4))-1"},
    {"=@INT(\"12\")", "=TRUNC(IF(ISTEXT(\"12\"),0,\"12\"))"},
    {"=@LOWER(A1)", "=LOWER(IF(ISTEXT(A1),A1,\"\"))"},
    {"=@ISNUMBER(H9)", "=IF(ISBLANK(H9),1,ISNUMBER((H9)))"},
};

// Every case of the tables.
std::vector<const char*> all_cases() {
    std::vector<const char*> cases(std::begin(kCases), std::end(kCases));
    cases.insert(cases.end(), std::begin(kMeaningCases), std::end(kMeaningCases));
    return cases;
}

// Calls whose values spill into the cells below and beside: each in a
// column of its own with room, only the formula's own value compared.
const char* const kSpillingCases[] = {
    "=@MMUL(F1..G2,F1..G2)", "=@INVERT(F1..G2)", "=@TRANSPOSE(F1..G2)", "=@FREQUENCY(A1..A5,E1..E3)",
    "=@TREND(A1..A2,A1..A5,D1..D5)",
};

// Gnumeric computes every case of the saved file as the program does, and
// the file read back computes them again.
TEST_F(XlsFunctionsTest, PeerComputesTheProgramsValues) {
    fill_data();
    const std::vector<const char*> texts = all_cases();
    const int n = static_cast<int>(texts.size());
    // Each case: its formula and cell.
    struct Case {
        const char* formula;
        int row, column;
    };
    std::vector<Case> cases;
    for (int i = 0; i < n; ++i) cases.push_back({texts[i], i + 1, 9});
    for (size_t i = 0; i < sizeof kSpillingCases / sizeof kSpillingCases[0]; ++i)
        cases.push_back({kSpillingCases[i], 1, 11 + 3 * static_cast<int>(i)});
    for (const Case& c : cases)
        ASSERT_TRUE(set_cell_formula(book, 1, c.row, c.column, 1, c.formula, nullptr, nullptr)) << c.formula;
    recalc_now(book);
    const std::string file = path("functions.xls");
    EXPECT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 1);

    std::map<std::pair<int, int>, std::string> theirs;
    for (const std::string& line : lines_of(peer("recalc '" + file + "'"))) {
        int sheet, row, column, used = 0;
        if (sscanf(line.c_str(), "%d|%d|%d|%n", &sheet, &row, &column, &used) == 3 && sheet == 1)
            theirs[{row, column}] = unescape(line.substr(used));
    }
    ASSERT_FALSE(theirs.empty());
    const int back = create_workbook();
    books.push_back(back);
    ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
    recalc_now(back);

    // One line per case that disagrees: the formula, our value, Gnumeric's,
    // and the value read back.
    std::string disagreements;
    for (const Case& c : cases) {
        double ours = 0, again = 0, peer = 0;
        bool ours_number, again_number;
        const std::string ours_text = shown(book, 1, c.row, c.column, &ours, &ours_number);
        const std::string again_text = shown(back, 1, c.row, c.column, &again, &again_number);
        const std::string their = theirs.count({c.row, c.column}) ? theirs[{c.row, c.column}] : "";
        bool same_peer, same_back;
        if (ours_number) {
            same_peer = peer_number(their, &peer) && close(ours, peer);
            same_back = again_number && close(ours, again);
        } else if (ours_text == "#ERR") {
            same_peer = their.substr(0, 1) == "#";
            same_back = again_text == "#ERR";
        } else {
            same_peer = their == ours_text;
            same_back = again_text == ours_text;
        }
        if (same_peer && same_back) continue;
        char line[512];
        snprintf(line, sizeof line, "%s: ours %s, Gnumeric %s, read back %s\n", c.formula,
                 ours_number ? std::to_string(ours).c_str() : ours_text.c_str(), their.c_str(),
                 again_number ? std::to_string(again).c_str() : again_text.c_str());
        disagreements += line;
    }
    EXPECT_EQ(disagreements, "");
}

// The program's own file reads back with the same formulas, as the user
// wrote them, and the same values: the forms of the operations whose
// meaning differs with their values, in a BIFF5 workbook and in an Excel 4
// worksheet, saved without a word; LibreOffice and Gnumeric compute the
// program's values from both.
TEST_F(XlsFunctionsTest, MeaningFormsReadBackAsWritten) {
    fill_data();
    const int n = static_cast<int>(sizeof kMeaningCases / sizeof kMeaningCases[0]);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 9, 1, kMeaningCases[i], nullptr, nullptr)) << kMeaningCases[i];
    recalc_now(book);
    for (const int type : {XLS_SAVE_WORKBOOK, XLS_SAVE_WORKSHEET}) {
        SCOPED_TRACE(type);
        const std::string file = path("meaning.xls");
        ASSERT_EQ(Xlswrite(book, file.c_str(), 1, type), 1);
        EXPECT_EQ(changed_cell_count(), 0);
        const int back = create_workbook();
        books.push_back(back);
        ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
        recalc_now(back);
        const auto peers = peer_values(file);
        ASSERT_FALSE(peers.empty());
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(kMeaningCases[i]);
            EXPECT_EQ(formula_at(1, i + 1, 9, back), formula_at(1, i + 1, 9));
            const auto form = kFormTexts.find(kMeaningCases[i]);
            if (form != kFormTexts.end() && type == XLS_SAVE_WORKBOOK) {
                const auto found = peers.find("gnumeric|1|" + std::to_string(i + 1) + "|9");
                ASSERT_NE(found, peers.end());
                EXPECT_EQ(found->second.second, form->second);
            }
            for (const char* who : {"gnumeric", "calc"}) {
                const auto found = peers.find(std::string(who) + "|1|" + std::to_string(i + 1) + "|9");
                ASSERT_NE(found, peers.end()) << who;
                const std::string& value = found->second.first;
                double ours = 0, theirs = 0;
                bool is_number;
                const std::string text = shown(book, 1, i + 1, 9, &ours, &is_number);
                if (is_number) {
                    EXPECT_TRUE(peer_number(value, &theirs) && close(ours, theirs)) << who << " " << value;
                } else {
                    EXPECT_EQ(value, text) << who;
                }
            }
            double ours = 0, again = 0;
            bool ours_number, again_number;
            const std::string ours_text = shown(book, 1, i + 1, 9, &ours, &ours_number);
            const std::string again_text = shown(back, 1, i + 1, 9, &again, &again_number);
            EXPECT_EQ(again_number, ours_number);
            EXPECT_EQ(again_text, ours_text);
            if (ours_number && again_number) {
                EXPECT_EQ(again, ours);
            }
        }
    }
}

// An Excel 4 worksheet holds only what Excel 4 reads: Excel 5's functions
// as Excel 4 formulas (DEGREES, RADIANS, STRCAT), the add-in calls as their
// texts, each reported. LibreOffice and Gnumeric read it without an
// unknown name or a warning, and compute the program's values.
TEST_F(XlsFunctionsTest, Excel4WorksheetHoldsExcel4Functions) {
    fill_data();
    const std::vector<const char*> texts = all_cases();
    const int n = static_cast<int>(texts.size());
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 9, 1, texts[i], nullptr, nullptr)) << texts[i];
    recalc_now(book);
    const std::string file = path("excel4.xls");
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Xlswrite(book, file.c_str(), 1, XLS_SAVE_WORKSHEET), 0);
    const std::string reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);

    EXPECT_EQ(peer("warnings '" + file + "'"), "");
    // peer|sheet|row|column|value|formula
    std::map<std::pair<std::string, int>, std::pair<std::string, std::string>> seen;
    for (const std::string& line : lines_of(peer("peers '" + file + "'"))) {
        char who[16];
        int sheet, row, column, used = 0;
        if (sscanf(line.c_str(), "%15[a-z]|%d|%d|%d|%n", who, &sheet, &row, &column, &used) != 4 || column != 9)
            continue;
        const std::string rest = line.substr(used);
        const size_t bar = rest.find('|');
        seen[{who, row}] = {unescape(rest.substr(0, bar)), unescape(rest.substr(bar + 1))};
    }
    ASSERT_FALSE(seen.empty());
    std::string disagreements;
    int formulas = 0;
    for (int i = 0; i < n; ++i) {
        // What Excel 4 cannot compute goes as its text, reported: the
        // add-ins.
        const std::string text = texts[i];
        const auto& [value, formula] = seen[{"calc", i + 1}];
        if (formula.empty()) {
            bool add_in = false;
            for (const char* name : {"@EDATE", "@EOMONTH", "@ERF", "@HEXTONUM", "@NETWORKDAYS", "@NUMTOHEX",
                                     "@WORKDAY", "@YEARFRAC"})
                add_in = add_in || text.find(name) != std::string::npos;
            EXPECT_TRUE(add_in) << text;
            EXPECT_EQ(value, text);
            EXPECT_NE(reports.find("Cell J" + std::to_string(i + 1) + ", unsupported function reference"),
                      std::string::npos)
                << text;
            continue;
        }
        double ours = 0;
        bool ours_number;
        const std::string ours_text = shown(book, 1, i + 1, 9, &ours, &ours_number);
        for (const char* who : {"gnumeric", "calc"}) {
            const auto found = seen.find({who, i + 1});
            const std::string value = found == seen.end() ? "" : found->second.first;
            const std::string formula = found == seen.end() ? "" : found->second.second;
            if (formula.empty()) continue;  // written as its text
            ++formulas;
            double peer = 0;
            const bool same = value.find("#NAME") == std::string::npos &&
                              (ours_number ? peer_number(value, &peer) && close(ours, peer)
                               : ours_text == "#ERR" ? value.substr(0, 1) == "#" || value.substr(0, 3) == "Err"
                                                      : value == ours_text);
            if (!same)
                disagreements += std::string(texts[i]) + ": ours " +
                                 (ours_number ? std::to_string(ours) : ours_text) + ", " + who + " " + value + " (" +
                                 formula + ")\n";
        }
    }
    EXPECT_GT(formulas, n);
    EXPECT_EQ(disagreements, "");
}

// Excel's own calls (INT, TRUNC, MOD, RATE, MATCH without a type, FIXED
// without commas, AND, OR and NOT of numbers other than 0 and 1, TREND,
// WORKDAY, YEARFRAC, HEX2DEC, DEC2HEX, "&" of numbers, "=" of texts) in a
// Gnumeric file compute, read in, the values Gnumeric stored.
TEST_F(XlsFunctionsTest, ExcelCallsReadInComputeExcelsValues) {
    const std::string file = data("gnumeric_functions.xls");
    ASSERT_EQ(Xlsread(book, file.c_str(), 0), 1);
    recalc_now(book);
    const Cells stored = peer_cells(file);
    ASSERT_GE(stored.size(), 20u);
    std::string disagreements;
    for (const auto& [at, seen] : stored) {
        const auto [sheet, row, column] = at;
        if (column != 1) continue;
        double ours = 0;
        bool is_number;
        const std::string text = shown(book, sheet, row, column, &ours, &is_number);
        const bool same = seen.kind == 's' ? text == seen.text : is_number && close(seen.number, ours);
        if (!same)
            disagreements += formula_at(sheet, row, column) + ": ours " + (is_number ? std::to_string(ours) : text) +
                             ", stored " + (seen.kind == 's' ? seen.text : std::to_string(seen.number)) + "\n";
    }
    EXPECT_EQ(disagreements, "");
    EXPECT_EQ(formula_at(1, 1, 1), "=@FLOOR(-2.5)");
    EXPECT_EQ(formula_at(1, 3, 1), "=@INT(-2.5)");
    EXPECT_EQ(formula_at(1, 5, 1), "=@MODULUS(-7,3)");
    EXPECT_EQ(formula_at(1, 19, 1), "=@TREND(7,A1..A5,C1..C5)");
    EXPECT_EQ(formula_at(1, 21, 1), "=@WORKDAY(@DATE(2024,3,1)+1,2)");
    EXPECT_EQ(formula_at(1, 28, 1), "=@YEARFRAC(@DATE(2024,1,1),@DATE(2024,7,1)-1,3)");
    EXPECT_EQ(formula_at(1, 36, 1), "=@STRCAT(6,3)");
    EXPECT_EQ(formula_at(1, 39, 1), "=@EXACT(\"B\",\"B\")");
    // Excel's YEARFRAC of basis 0 and 1, TREND without new x and DEC2HEX
    // with places keep the value Gnumeric stored.
    for (int row = 43; row <= 46; ++row) {
        EXPECT_EQ(formula_at(1, row, 1), "") << row;
        EXPECT_TRUE(find_cell(book, 1, row, 1)) << row;
    }
}

// Read in and saved again, Excel's calls go back as they came: the
// program's FLOOR as INT, its INT as TRUNC, its MODULUS as MOD, RATE with
// Excel's arguments.
TEST_F(XlsFunctionsTest, ExcelCallsSavedAgainKeepTheirForm) {
    ASSERT_EQ(Xlsread(book, data("gnumeric_functions.xls").c_str(), 0), 1);
    const std::string file = path("again.xls");
    ASSERT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
    const int back = create_workbook();
    books.push_back(back);
    ASSERT_EQ(Xlsread(back, file.c_str(), 0), 1);
    // (A comparison of a text and a number goes back as it came: both
    // sides take them as unequal.)
    for (int row = 1; row <= 46; ++row) EXPECT_EQ(formula_at(1, row, 1, back), formula_at(1, row, 1)) << row;
}

// The formulas no Excel formula computes are written as their texts, each
// reported with what Excel lacks, named as the user writes it; the save's
// message counts them. The others of the sheet are still written as
// formulas.
TEST_F(XlsFunctionsTest, FormulasExcelCannotComputeAreWrittenAsTexts) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"=@CEIL(-2.5)", "unsupported function reference: @CEIL"},
        {"=@GAMMA(4.5)", "unsupported function reference: @GAMMA"},
        // A text where the program's logic takes a truth (an error here);
        // a range that holds no number (Excel's AND fails); texts in an
        // order the peers do not share; a comparison of an empty cell and a
        // text, which the file read back takes otherwise.
        {"=@AND(\"x\",1)", "unsupported function reference: @AND"},
        {"=@AND(B20..B21)", "unsupported function reference: @AND"},
        {"=\"abc\"<\"Hello\"", "illegal operand of \"<\": \"abc\"<\"Hello\""},
        {"=C20<\"abc\"", "illegal operand of \"<\": C20<\"abc\""},
        {"=@CTERM(0.1,200,100)", "unsupported function reference: @CTERM"},
        {"=@TERM(100,0.05,1000)", "unsupported function reference: @TERM"},
        {"=@YEARFRAC(1000,2000,A1)", "unsupported function reference: @YEARFRAC"},
        {"=7%3", "Invalid operator : %"},
        {"=2^3", "Invalid operator : ^"},
        {"=1+(5|3)", "Invalid operator : |"},
        {"=~5", "Invalid operator : ~"},
        {"=1<<2", "Invalid operator : <<"},
        {"=8>>1", "Invalid operator : >>"},
        {"=A1?1:2", "Invalid operator : ?"},
        {"=6&3", "Invalid operator : &"},
        // Calls Excel computes otherwise for these values, without a form:
        // dates before 1 March 1900 (Excel's calendar has a 29 February
        // 1900) or none at all, a join of a number (an error here), texts
        // VALUE and PROPER take otherwise, a fraction FACT fails on here,
        // a text SUM takes as its number, no number to multiply, cells
        // without a number among the cash flows, a number's digits, a date
        // the reader would take from a text.
        {"=@DAY(2)", "invalid date: @DAY(2)"},
        {"=@DATE(1900,1,5)", "invalid date: @DATE(1900,1,5)"},
        {"=@YEARFRAC(0,45382)", "invalid date: @YEARFRAC(0,45382)"},
        {"=(-1)&\"abc\"", "illegal operand of \"&\": (-1)&\"abc\""},
        {"=@VALUE(\"12:30:15\")", "non-numeric operand: @VALUE(\"12:30:15\")"},
        {"=@PROPER(\"a-b\")", "improper argument type: @PROPER(\"a-b\")"},
        {"=@FACT(2.5)", "argument must be an integer: @FACT(2.5)"},
        {"=@SUM(\"12\",1)", "arguments must be numeric: @SUM(\"12\",1)"},
        {"=@PRODUCT(B20..B21)", "arguments must be numeric: @PRODUCT(B20..B21)"},
        {"=@NPV(0.1,B20..B21)", "non-numeric value in cash flow series: @NPV(0.1,B20..B21)"},
        {"=@STRCAT(\"x\",1e-9)", "improper argument type: @STRCAT(\"x\",1e-09)"},
        {"=@EDATE(\"2024-03-02\",2)", "improper argument type: @EDATE(\"2024-03-02\",2)"},
        // A string where the program's function takes a number (which
        // fails here, and which Excel reads as the number it spells); a
        // fractional position, which Excel takes upward.
        {"=@ROUND(\"2.5\",0)", "arguments must be numeric: @ROUND(\"2.5\",0)"},
        {"=@SMALL(B20..B21,2.5)", "argument must be an integer: @SMALL(B20..B21,2.5)"},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(set_cell_formula(book, 1, i + 1, 0, 1, cases[i].text, nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 1, 1, 1, "=@INT(-2.5)", nullptr, nullptr));
    const std::string file = path("labels.xls");
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Xlswrite(book, file.c_str(), 0, XLS_SAVE_WORKBOOK), 0);
    const std::string reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    const Cells cells = peer_cells(file);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].text);
        ASSERT_TRUE(cells.count({1, i + 1, 0}));
        EXPECT_EQ(cells.at({1, i + 1, 0}).kind, 's');
        EXPECT_NE(reports.find("Cell A" + std::to_string(i + 1) + ","), std::string::npos) << reports;
    }
    EXPECT_EQ(reports.find("Cell B1"), std::string::npos) << reports;
    EXPECT_EQ(changed_cell_count(), n);
    // The save's message names the first with its reason; each reason is
    // checked in a save of its own formula.
    EXPECT_NE(saved_message(file.c_str()).find(first_changed_cell()), std::string::npos);
    for (int i = 0; i < n; ++i) {
        const int one = create_workbook();
        books.push_back(one);
        ASSERT_TRUE(set_cell_formula(one, 1, 1, 0, 1, cases[i].text, nullptr, nullptr));
        EXPECT_EQ(Xlswrite(one, path("one.xls").c_str(), 0, XLS_SAVE_WORKBOOK), 0);
        EXPECT_EQ(first_changed_cell().find("Cell A1, "), 0u) << first_changed_cell();
        EXPECT_NE(first_changed_cell().find(cases[i].reason), std::string::npos) << first_changed_cell();
    }
}

}  // namespace
