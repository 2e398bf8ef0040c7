// Excel formula tokens to formula texts: operators, constants, references
// of every kind, names, calls and the argument rewrites, the tokens that
// make a formula undecodable, and the function table.
#include "tests/fileio/xls_fixture.h"

#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "model/range_name.h"

namespace {

struct BiffFormulaTest : XlsTest {
    void SetUp() override {
        XlsTest::SetUp();
        set_biff_direction(BIFF_READING, BIFF_FILE_EXCEL);
        begin_biff_session(book);
        init_biff_tables();
        // Sheets 1 and 2 of the file were read, the third left out.
        biff_sheet_map() = {1, 2, -1, 0};
        biff_defined_names() = {"Sales", "Total"};
        biff_external_names() = {"HEX2DEC", "XIRR", "QUOTIENT"};
    }
    void TearDown() override {
        end_biff_session();
        free_biff_tables();
        XlsTest::TearDown();
    }
    // The text of the tokens, or "<undecodable>".
    std::string text(const std::string& tokens, int version = 1280, int row = 0, int column = 0) {
        std::string out;
        if (!biff_formula_text(book, version, row, column, reinterpret_cast<const uint8_t*>(tokens.data()),
                               tokens.size(), &out))
            return "<undecodable>";
        return out;
    }
};

// Token builders.
std::string ref(unsigned row_word, int column) { return "\x24" + XlsTest::words({row_word}) + XlsTest::bytes({column}); }
std::string area(unsigned w1, unsigned w2, int c1, int c2) {
    return "\x25" + XlsTest::words({w1, w2}) + XlsTest::bytes({c1, c2});
}
std::string integer(unsigned v) { return "\x1E" + XlsTest::words({v}); }
std::string str(const std::string& s) { return "\x17" + XlsTest::counted(s); }
std::string funcvar(int count, unsigned n) { return XlsTest::bytes({0x22, count}) + XlsTest::words({n}); }
std::string func(unsigned n) { return "\x21" + XlsTest::words({n}); }
std::string num(double v) {
    std::string out = "\x1F";
    XlsTest::put_double(&out, v);
    return out;
}
std::string ref3d(unsigned first, unsigned last, unsigned row_word, int column, unsigned sheet_word = 0xFFFF) {
    return "\x3A" + XlsTest::words({sheet_word}) + std::string(8, '\0') + XlsTest::words({first, last, row_word}) +
           XlsTest::bytes({column});
}
std::string area3d(unsigned first, unsigned last, unsigned w1, unsigned w2, int c1, int c2) {
    return "\x3B" + XlsTest::words({0xFFFF}) + std::string(8, '\0') + XlsTest::words({first, last, w1, w2}) +
           XlsTest::bytes({c1, c2});
}
std::string name(unsigned index) { return "\x23" + XlsTest::words({index}) + std::string(12, '\0'); }
std::string namex(unsigned sheet_word, unsigned index) {
    return "\x39" + XlsTest::words({sheet_word}) + std::string(8, '\0') + XlsTest::words({index}) +
           std::string(12, '\0');
}
const unsigned REL = 0xC000;  // row and column relative

TEST_F(BiffFormulaTest, TokensBecomeTexts) {
    const std::string a1 = ref(REL, 0), b1 = ref(REL, 1), c1 = ref(REL, 2);
    const struct {
        std::string tokens;
        const char* text;
    } cases[] = {
        {area(REL, REL | 4, 0, 1) + funcvar(1, 4), "@SUM(A1..B5)"},
        {area(REL, REL | 4, 0, 0) + "\x19\x10" + XlsTest::words({0}), "SUM(A1..A5)"},
        {a1 + b1 + c1 + funcvar(3, 56), "-@PV(C1,A1,B1)"},
        {a1 + b1 + c1 + funcvar(3, 57), "@FV((C1)*-1,A1,B1)"},
        {a1 + b1 + c1 + funcvar(3, 59), "-@PMT(C1,A1,B1)"},
        {area(REL, REL | 4, 0, 0) + funcvar(1, 62), "@IRR(10%,A1..A5)"},
        {str("x") + integer(2) + integer(3) + func(31), "@MID(\"x\",2-1,3)"},
        {str("a") + str("b") + funcvar(2, 124), "@FIND(\"a\",\"b\",0)+1"},
        {str("a") + str("b") + integer(2) + funcvar(3, 124), "@FIND(\"a\",\"b\",2-1)+1"},
        {a1 + funcvar(1, 9), "@COL(A1)+1"},
        {a1 + area(REL, REL | 2, 0, 1) + integer(2) + funcvar(3, 102), "@VLOOKUP(A1,A1..B3,2-1)"},
        {integer(2) + integer(5) + integer(6) + funcvar(3, 100), "@CHOOSE(2-1,5,6)"},
        {integer(5) + func(184), "@FACT(@INT(5))"},
        {str("1/2/99") + func(67), "@DAY(@DATEVALUE(\"1/2/99\"))"},
        {str("10:30") + func(71), "@HOUR(@TIMEVALUE(\"10:30\"))"},
        {a1 + b1 + funcvar(2, 352), "@DATESTRING(A1,B1)"},
        {namex(0, 3) + integer(7) + integer(2) + funcvar(3, 255), "@INT(7/2)"},
        {a1 + integer(2) + funcvar(2, 27), "@ROUND(A1,2)"},
        {integer(1) + integer(2) + integer(3) + integer(4) + integer(2) + funcvar(5, 144), "@DDB(1,2,3,4)"},
        {func(55), "@UNK()"},
        {integer(7) + funcvar(1, 511), "@UNK(7)"},
        {str("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {integer(5) + "\x13\x13", "-(-5)"},
        {integer(5) + "\x14", "5%"},
        {integer(2) + integer(3) + "\x07" + "\x15", "(2^3)"},
        {integer(1) + integer(2) + "\x0E", "1<>2"},
        {str("a") + str("b") + "\x08", "\"a\"&\"b\""},
        {num(2.5), "2.5"},
        {"\x1D\x01", "@TRUE"},
        {"\x1C\x07", "#DIV/0!"},
        {"\x1C\x63", "BOOLERR"},
        {ref(0, 0), "$A$1"},
        {ref(0x4000 | 4, 27), "AB$5"},
        {"\x2A" + std::string(3, '\0'), "XREF!"},
        {"\x16" + integer(1) + funcvar(2, 4), "@SUM(,1)"},
        {name(1), "Sales"},
        {name(2) + integer(2) + "\x05", "Total*2"},
        {namex(0x8000 | 1, 2), "Total"},
        {namex(0, 1) + str("ff") + funcvar(2, 255), "@MODULUS(@HEXTONUM(\"ff\"),4294967296)"},
        {ref3d(1, 1, REL | 1, 1), "\"B\".B2"},
        {area3d(0, 1, 0, 3, 0, 2), "\"A\".$A$1..\"B\".$C$4"},
        {ref3d(0, 1, 0, 0), "\"A\".$A$1..\"B\".$A$1"},
        {ref3d(9, 9, 0, 0), "***PTGERR=3Ah"},
        {ref3d(0, 0, 0, 0, 0x0001), "***PTGERR=3Ah"},
        {"\x3C" + std::string(17, '\0'), "***PTGERR=3Ch"},
        {integer(1) + "\x01" + std::string(4, '\0'), "1"},
        // Value and array classes fold to their reference token.
        {"\x44" + XlsTest::words({REL}) + XlsTest::bytes({1}) + "\x64" + XlsTest::words({REL}) + XlsTest::bytes({2}) +
             "\x03",
         "B1+C1"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.tokens), c.text) << c.text;
}

// Excel's operators bind otherwise than the program's: the sign before "^",
// "&" above the comparisons, all comparisons on one level, the percent on
// any operand. The texts get the parentheses that keep the tokens' order.
TEST_F(BiffFormulaTest, OperatorsKeepExcelsOrder) {
    const std::string a1 = ref(REL, 0), b1 = ref(REL, 1), c1 = ref(REL, 2);
    const std::string neg = "\x13", plus = "\x12", pow = "\x07", pct = "\x14";
    const struct {
        std::string tokens;
        const char* text;
    } cases[] = {
        {integer(2) + neg + integer(2) + pow, "(-2)^2"},
        {a1 + neg + integer(2) + pow, "(-A1)^2"},
        {num(-2) + integer(2) + pow, "(-2)^2"},
        {integer(2) + num(-2) + pow, "2^(-2)"},
        {integer(2) + integer(2) + pow + neg, "-2^2"},
        {a1 + b1 + "\x0E" + c1 + "\x09", "(A1<>B1)<C1"},
        {a1 + b1 + c1 + "\x09" + "\x0E", "A1<>B1<C1"},
        {a1 + b1 + "\x0B" + c1 + "\x0B", "A1=B1=C1"},
        {a1 + b1 + c1 + "\x0B" + "\x0B", "A1=(B1=C1)"},
        {str("a") + str("b") + "\x08" + c1 + "\x09", "(\"a\"&\"b\")<C1"},
        {a1 + str("b") + str("c") + "\x08" + "\x09", "A1<(\"b\"&\"c\")"},
        {a1 + pct + pct, "(A1%)%"},
        {integer(5) + neg + pct, "(-5)%"},
        {integer(5) + neg + plus, "+(-5)"},
        {integer(1) + integer(2) + "\x03" + integer(3) + "\x05", "(1+2)*3"},
        {integer(1) + integer(2) + integer(3) + "\x04" + "\x04", "1-(2-3)"},
        {integer(2) + integer(3) + pow + integer(4) + pow, "2^3^4"},
        {integer(2) + integer(3) + integer(4) + pow + pow, "2^(3^4)"},
        {a1 + b1 + "\x03" + neg, "-(A1+B1)"},
        {str("a") + str("b") + "\x08" + str("c") + "\x08", "\"a\"&\"b\"&\"c\""},
        // Excel's "&" joins numbers too (the program's "&" of numbers is a
        // bitwise and); its "=" and "<>" compare texts without case. What
        // a cell holds the tokens do not tell: such operators stay as they
        // are here, judged once the cells are in.
        {a1 + b1 + "\x08", "A1&B1"},
        {integer(6) + integer(3) + "\x08" + str("x") + "\x08", "6&3&\"x\""},
        {str("x") + a1 + "\x08" + str("y") + integer(1) + "\x08" + "\x08", "\"x\"&A1&(\"y\"&1)"},
        {str("b") + str("B") + "\x0E", "#NOT#@EXACT(\"B\",\"B\")"},
        {a1 + str("b") + "\x0B", "A1=\"b\""},
        {str("b") + a1 + "\x0E", "\"b\"<>A1"},
        {a1 + integer(3) + "\x0B", "A1=3"},
        {namex(0, 3) + a1 + integer(1) + "\x03" + integer(2) + funcvar(3, 255), "@INT((A1+1)/2)"},
        {a1 + b1 + "\x0E" + integer(5) + integer(6) + funcvar(3, 100), "@CHOOSE((A1<>B1)-1,5,6)"},
        {a1 + b1 + c1 + funcvar(3, 56) + integer(2) + pow, "(-@PV(C1,A1,B1))^2"},
        {num(0.1), "0.1"},
        {num(1.0 / 3), "0.3333333333333333"},
        {num(0.1 + 0.2), "0.30000000000000004"},
        {num(1e300), "1e+300"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.tokens), c.text) << c.text;
}

// The operators whose meaning turns on what a cell holds are marked for
// the reader to judge, or carry a look at the cells they take: a cell
// ordered against a number (a text there orders above it), a cell compared
// (a label of digits, stored as a number, is a text to Excel), a cell in
// arithmetic (a text there that spells a number is the number), a cell
// joined (Excel joins a number's digits); those whose operands the tokens
// tell are neither.
TEST_F(BiffFormulaTest, OperatorsOnWhatCellsHoldAreLeftToJudge) {
    const std::string a1 = ref(REL, 0), b1 = ref(REL, 1);
    using K = ExcelValueCheck;
    const struct {
        std::string tokens;
        bool judged;
        std::vector<K> looks;  // the checks, each with the cells it looks at
    } cases[] = {
        {a1 + b1 + "\x08", true, {K::SHOWN_DIGITS, K::SHOWN_DIGITS}},  // A1&B1
        {a1 + str("x") + "\x08", true, {K::SHOWN_DIGITS}},             // A1&"x"
        {str("x") + str("y") + "\x08", false, {}},                     // "x"&"y"
        {a1 + integer(1) + "\x08", true, {K::SHOWN_DIGITS}},           // A1&1
        {a1 + b1 + "\x0B", true, {K::NO_LABEL, K::NO_LABEL}},          // A1=B1
        {a1 + str("b") + "\x0E", true, {K::NO_LABEL}},                 // A1<>"b"
        {a1 + integer(3) + "\x0B", false, {K::NO_LABEL}},              // A1=3: a text is no number, an empty cell 0
        {a1 + integer(3) + "\x09", false, {K::NO_TEXT}},               // A1<3: a text is above every number
        {integer(3) + a1 + "\x0C", false, {K::NO_TEXT}},               // 3>=A1
        {a1 + b1 + "\x0D", true, {K::NO_LABEL, K::NO_LABEL}},          // A1>B1
        {integer(2) + integer(3) + "\x0D", false, {}},                 // 2>3
        {str("a") + str("B") + "\x0C", true, {}},                      // "a">="B": by the texts' case
        {a1 + b1 + "\x03", false, {K::NUMBER_OPERAND, K::NUMBER_OPERAND}},  // A1+B1
        {a1 + "\x13", false, {K::NUMBER_OPERAND}},                     // -A1
        {a1 + "\x12", false, {K::NO_TEXT}},                            // +A1: Excel's plus keeps a text
        {integer(2) + integer(3) + "\x05", false, {}},                 // 2*3
    };
    for (const auto& c : cases) {
        std::string out;
        BiffFormulaMeaning meaning;
        ASSERT_TRUE(biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(c.tokens.data()),
                                      c.tokens.size(), &out, &meaning));
        EXPECT_EQ(meaning.operators_to_judge, c.judged) << out;
        ASSERT_EQ(meaning.checks.size(), c.looks.size()) << out;
        for (size_t i = 0; i < c.looks.size(); ++i) {
            EXPECT_EQ(meaning.checks[i].kind, c.looks[i]) << out;
            EXPECT_TRUE(meaning.checks[i].cells.single()) << out;
            EXPECT_EQ(meaning.checks[i].cells.row1, 1) << out;
        }
        // The ordering names its operand (a look of its own needs none).
        if (!c.looks.empty() && c.looks[0] == K::NO_TEXT && out.find_first_of("<>") != std::string::npos) {
            EXPECT_EQ(meaning.checks[0].arguments, std::vector<std::string>{"A1"}) << out;
        }
    }
}

// A string constant in a number's place that spells a number reads as the
// number; the text with the constant as it stands goes with it, for the
// reader to take where the file's value is what the program computes of
// it (the program's own file). Excel's calls take the numbers of the cells
// and ranges they name (checked for labels of digits), a reference or a
// name of one cell in a number's place is checked for a text that spells
// a number.
TEST_F(BiffFormulaTest, TextsInANumbersPlaceAndTheCellsCallsTake) {
    using K = ExcelValueCheck;
    const std::string a1 = ref(REL, 0), a1a5 = area(REL, REL | 4, 0, 0);
    BiffFormulaMeaning meaning;
    std::string out;
    const std::string times = str("12") + integer(2) + "\x05";
    ASSERT_TRUE(biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(times.data()), times.size(),
                                  &out, &meaning));
    EXPECT_EQ(out, "12*2");
    ASSERT_EQ(meaning.checks.size(), 1U);
    EXPECT_EQ(meaning.checks[0].kind, K::OWN_READING);
    EXPECT_EQ(meaning.checks[0].arguments, std::vector<std::string>{"\"12\"*2"});
    // A text that spells no number: Excel's #VALUE!, no reading of another
    // meaning; in arithmetic the program refuses it as well.
    const std::string abs = str("ff") + func(24);
    ASSERT_TRUE(biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(abs.data()), abs.size(), &out,
                                  &meaning));
    EXPECT_EQ(out, "@ABS(\"ff\")");
    ASSERT_EQ(meaning.checks.size(), 1U);
    EXPECT_EQ(meaning.checks[0].kind, K::REFUSED);
    EXPECT_EQ(text(str("ff") + integer(2) + "\x05"), "\"ff\"*2");
    // The cells a name stands for.
    RangeRef c3;
    make_cell_range(&c3, 1, 3, 2, 0);
    ASSERT_EQ(define_range_name(book, "Sales", c3), 1);
    const std::string named = name(1) + func(24);
    ASSERT_TRUE(biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(named.data()), named.size(),
                                  &out, &meaning));
    EXPECT_EQ(out, "@ABS(Sales)");
    ASSERT_EQ(meaning.checks.size(), 1U);
    EXPECT_EQ(meaning.checks[0].kind, K::NUMBER_OPERAND);
    EXPECT_TRUE(meaning.checks[0].cells.single());
    EXPECT_EQ(meaning.checks[0].cells.row1, 3);
    EXPECT_EQ(meaning.checks[0].cells.column1, 2);
    // SUM of a range and a cell: labels of digits there are texts.
    const std::string sum = a1a5 + a1 + funcvar(2, 4);
    ASSERT_TRUE(biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(sum.data()), sum.size(), &out,
                                  &meaning));
    ASSERT_EQ(meaning.checks.size(), 2U);
    EXPECT_EQ(meaning.checks[0].kind, K::NO_LABEL);
    EXPECT_EQ(meaning.checks[0].cells.row2, 5);
    EXPECT_EQ(meaning.checks[1].kind, K::NO_LABEL);
}

// Excel's calls that compute otherwise than the program's call of the
// name read as a formula that computes Excel's value, or not at all (the
// reader keeps the file's value) with Excel's name of the call; the calls
// that agree for some values only carry the check of them.
TEST_F(BiffFormulaTest, ExcelCallsReadAsTheirEquivalentsOrNotAtAll) {
    const std::string a1 = ref(REL, 0), a1a5 = area(REL, REL | 4, 0, 0);
    const struct {
        std::string tokens;
        const char* text;  // "" when refused
        const char* refused_as;
        size_t checks;
    } cases[] = {
        {integer(12) + num(-100) + integer(1000) + funcvar(3, 60), "", "RATE", 0},
        {integer(10) + integer(0) + num(-100) + integer(200) + integer(1) + funcvar(5, 60), "@RATE(200,100,10)", "", 0},
        {integer(8) + integer(2) + funcvar(2, 109), "@LN(8)/@LN(2)", "", 0},
        {num(-2.5) + integer(2) + func(337), "(-2.5)^2", "", 0},
        {num(1234.567) + integer(1) + funcvar(2, 14),
         "@IF(@ROUND(1234.567,1)<0,\"-\",\"\")&@FORMAT(\"COMMA\",1,@ABS(@ROUND(1234.567,1)))", "", 0},
        {num(1234.567) + integer(1) + "\x1D\x01" + funcvar(3, 14), "@STRING(1234.567,1)", "", 1},
        {num(1234.567) + integer(1) + a1 + funcvar(3, 14), "", "FIXED", 0},
        {integer(24) + integer(1) + integer(1) + func(65), "@DATE(1924,1,1)", "", 0},
        {a1 + integer(1) + integer(1) + func(65), "@DATE(A1,1,1)", "", 2},
        {a1a5 + num(2.5) + func(325), "@LARGE(A1..A5,3)", "", 2},
        {a1 + a1a5 + integer(2) + "\x1D\x01" + funcvar(4, 102), "@VLOOKUP(A1,A1..A5,2-1)", "", 1},
        {a1 + a1a5 + integer(2) + XlsTest::bytes({0x1D, 0}) + funcvar(4, 102), "", "VLOOKUP", 0},
        {a1a5 + integer(4) + integer(2) + funcvar(3, 329), "@INT(@ROUND(@PERCENTRANK(A1..A5,4)*100,9))/100", "", 1},
        {a1a5 + integer(4) + funcvar(2, 329), "@PERCENTRANK(A1..A5,4)", "", 2},
        {str("12") + func(15), "@SIN(12)", "", 1},
        {str("abc") + func(15), "@SIN(\"abc\")", "", 1},
        {num(2.5) + integer(1) + func(285), "", "FLOOR", 0},
        {str("abc") + funcvar(1, 115), "@LEFT(\"abc\",1)", "", 0},
        {a1a5 + funcvar(1, 228), "@SUM(A1..A5)", "", 1},
        {a1a5 + funcvar(1, 36), "@AND(A1..A5)", "", 1},
        {a1 + func(128), "@ISNUMBER(A1)", "", 2},
    };
    for (const auto& c : cases) {
        std::string out;
        BiffFormulaMeaning meaning;
        const int read = biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(c.tokens.data()),
                                           c.tokens.size(), &out, &meaning);
        SCOPED_TRACE(c.text[0] ? c.text : c.refused_as);
        EXPECT_EQ(read, c.text[0] ? 1 : 0) << out;
        if (read) {
            EXPECT_EQ(out, c.text);
        }
        EXPECT_EQ(meaning.computed_otherwise, c.refused_as);
        EXPECT_EQ(meaning.checks.size(), c.checks);
    }
}

TEST_F(BiffFormulaTest, RelativeTokensOfSharedFormulas) {
    // Row offset -1 from base row 5; column offset +1 from column C.
    const std::string refn = "\x2C" + XlsTest::words({0xFFFF}) + XlsTest::bytes({1});
    EXPECT_EQ(text(refn, 1280, 5, 2), "D4");
    const std::string arean = "\x2D" + XlsTest::words({0x8000, 0x8002, 0x00, 0x00}).substr(0, 4) +
                              XlsTest::bytes({0, 1});
    EXPECT_EQ(text(arean, 1280, 3, 2), "$A3..$B5");
    // Excel wraps an offset past the first row around the sheet.
    EXPECT_EQ(text(refn, 1280, 1, 0), "B16384");
}

TEST_F(BiffFormulaTest, VersionsDifferInCallsAndNames) {
    EXPECT_EQ(text(integer(3) + "\x21\x18", 768), "@ABS(3)");
    // Excel's MOD takes the sign of the divisor: the program's MODULUS.
    EXPECT_EQ(text(integer(3) + integer(4) + "\x22\x02\x27", 768), "@MODULUS(3,4)");
    EXPECT_EQ(text(integer(3) + func(24), 1024), "@ABS(3)");
    EXPECT_EQ(text("\x23" + XlsTest::words({1}) + std::string(8, '\0'), 1024), "Sales");
}

TEST_F(BiffFormulaTest, UndecodableTokens) {
    const struct {
        const char* what;
        std::string tokens;
    } cases[] = {
        {"operator short of an operand", integer(1) + "\x03"},
        {"unary operator without operand", std::string("\x13")},
        {"call short of its arguments", integer(1) + funcvar(3, 4)},
        {"IRR without values", funcvar(0, 62)},
        {"XIRR with one argument", namex(0, 2) + integer(1) + funcvar(2, 255)},
        {"QUOTIENT short", namex(0, 3) + integer(1) + funcvar(2, 255)},
        {"add-in call without its name", funcvar(0, 255)},
        {"name 0", name(0)},
        {"name past the table", name(3)},
        {"external name past the table", namex(0, 4)},
        {"two results", integer(1) + integer(2)},
        {"nothing", std::string()},
        {"token cut short", std::string("\x1E\x01")},
        {"string longer than the tokens", std::string("\x17\x09") + "ab"},
        {"sheet left out of a one-sheet import", ref3d(2, 2, 0, 0)},
        {"area ending on a sheet left out", area3d(1, 2, 0, 0, 0, 0)},
        {"number that is not finite", num(1.0 / 0.0)},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.tokens), "<undecodable>") << c.what;
    // Decoding stops at the token length.
    const std::string two = integer(1) + integer(2);
    std::string out;
    ASSERT_TRUE(biff_formula_text(book, 1280, 0, 0, reinterpret_cast<const uint8_t*>(two.data()), 3, &out));
    EXPECT_EQ(out, "1");
}

TEST_F(BiffFormulaTest, FunctionTableAndTexts) {
    EXPECT_STREQ(biff_function(0).name, "Count?");
    EXPECT_STREQ(biff_function(148).name, "@");
    EXPECT_STREQ(biff_function(356).name, "SaveDialog");
    EXPECT_STREQ(biff_function(357).name, "Unk");
    const struct {
        int n, count;
        char kind;
    } rows[] = {{2, 1, 'f'}, {31, 3, 'f'}, {119, 4, 'f'}, {347, 1, 'f'}, {4, 0, 0}, {62, 2, 'v'}, {222, 5, 'v'}};
    for (const auto& r : rows) {
        EXPECT_EQ(biff_function(r.n).count, r.count) << r.n;
        EXPECT_EQ(biff_function(r.n).kind, r.kind) << r.n;
    }
    EXPECT_STREQ(ExcelAddInNames[0], "ACCRINT");
    EXPECT_STREQ(ExcelAddInNames[EXCEL_ADD_IN_COUNT - 1], "YIELDMAT");
    EXPECT_EQ(biff_column_letters(0), "A");
    EXPECT_EQ(biff_column_letters(26), "AA");
    EXPECT_EQ(biff_column_letters(255), "IV");
    const struct {
        int code;
        const char* text;
    } errors[] = {{0, "#NULL!"}, {7, "#DIV/0!"}, {15, "#VALUE!"}, {23, "#REF!"},
                  {29, "#NAME?"}, {36, "#NUM!"},  {42, "#N/A"},     {1, "BOOLERR"}};
    for (const auto& e : errors) EXPECT_STREQ(biff_error_text(e.code), e.text);
}

}  // namespace
