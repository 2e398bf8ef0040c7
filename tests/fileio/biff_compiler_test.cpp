// Formula texts compiled into Excel tokens: the exact bytes of operators,
// operands, calls and their rewrites in both file forms, the reports of
// what does not compile, and every rewrite of the token decoder compiled
// and decoded back to its text.
#include "tests/fileio/xls_fixture.h"

#include "fileio/biff_compiler.h"
#include "formula/expr_parser.h"
#include "fileio/biff_formula.h"
#include "fileio/biff_tables.h"
#include "model/range_name.h"

namespace {

struct BiffCompilerTest : XlsTest {
    void SetUp() override {
        XlsTest::SetUp();
        set_biff_direction(BIFF_WRITING, BIFF_FILE_EXCEL);
        begin_biff_session(book);
        init_biff_tables();
        RangeRef range;
        make_range(&range, 1, 1, 0, 1, 4, 0, MAKE_ROW1_ABS | MAKE_COL1_ABS | MAKE_ROW2_ABS | MAKE_COL2_ABS);
        ASSERT_TRUE(define_range_name(book, "Sales", range));
        make_cell_range(&range, 2, 6, 1, MAKE_ROW1_ABS | MAKE_COL1_ABS);
        ASSERT_TRUE(define_range_name(book, "Total", range));
        use(1280);
    }
    void TearDown() override {
        end_biff_session();
        free_biff_tables();
        XlsTest::TearDown();
    }
    // Sheets 1..3 are EXTERNSHEET 1..3, the add-ins 4; both names are held.
    void use(int version, int sheet = 1) {
        BiffCompileContext context;
        context.workbook = book;
        context.version = version;
        context.sheet = sheet;
        context.sheet_externsheets = {0, 1, 2, 3};
        context.addin_externsheet = 4;
        context.name_records = {1, 2};
        set_biff_compile_context(context);
        set_biff_current_cell(3, 1);
    }
    // The tokens of the text, or "error" after a report.
    std::string compile(const std::string& text, size_t room = BIFF_MAX_BODY) {
        std::vector<uint8_t> tokens(room + 1);
        size_t length = 99;
        if (prsexp(text.c_str(), tokens.data(), room, &length)) {
            EXPECT_EQ(length, 0u) << text;
            return "error";
        }
        return std::string(reinterpret_cast<const char*>(tokens.data()), length);
    }
    // What the decoder makes of the tokens, as the reader of a workbook
    // whose three sheets were read and whose add-in names are Excel's.
    std::string decode(const std::string& tokens, int version) {
        set_biff_direction(BIFF_READING, BIFF_FILE_EXCEL);
        biff_sheet_map() = {1, 2, 3};
        biff_defined_names() = {"Sales", "Total"};
        biff_external_names().assign(ExcelAddInNames, ExcelAddInNames + EXCEL_ADD_IN_COUNT);
        std::string out;
        const bool ok = biff_formula_text(book, version, 0, 0, reinterpret_cast<const uint8_t*>(tokens.data()),
                                          tokens.size(), &out);
        set_biff_direction(BIFF_WRITING, BIFF_FILE_EXCEL);
        return ok ? out : "<undecodable>";
    }
    // The report of a compile that fails.
    std::string report_of(const std::string& text) {
        set_quiet_error_reporting(0);
        begin_biff_session(book);
        set_biff_current_cell(3, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(compile(text), "error") << text;
        const std::string out = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return out;
    }
};

// Token builders.
std::string num(double v) {
    std::string out = "\x1F";
    XlsTest::put_double(&out, v);
    return out;
}
std::string refv(unsigned word, int column) { return "\x44" + XlsTest::words({word}) + XlsTest::bytes({column}); }
std::string ref(unsigned word, int column) { return "\x24" + XlsTest::words({word}) + XlsTest::bytes({column}); }
std::string area(unsigned w1, unsigned w2, int c1, int c2) {
    return "\x25" + XlsTest::words({w1, w2}) + XlsTest::bytes({c1, c2});
}
std::string funcv(unsigned n) { return "\x41" + XlsTest::words({n}); }
std::string funcvar(int count, unsigned n) { return XlsTest::bytes({0x42, count}) + XlsTest::words({n}); }
// A name token of the NAME record, 15 bytes in a workbook, 11 in a worksheet.
std::string namev(unsigned record, size_t size = 15) {
    return "\x43" + XlsTest::words({record}) + std::string(size - 3, '\0');
}
std::string op(int id) { return std::string(1, static_cast<char>(id)); }
const std::string INT1 = std::string("\x1E\x01\x00", 3);
const unsigned REL = 0xC000;  // row and column relative

TEST_F(BiffCompilerTest, TextsBecomeTokens) {
    // Numbers in A1..C1, a text in D1, E1 empty.
    for (int column = 0; column < 3; ++column) ASSERT_TRUE(set_cell_number(book, 1, 1, column, column, nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 1, 3, "x", nullptr));
    const std::string a1 = refv(REL, 0), b1 = refv(REL, 1), c1 = refv(REL, 2), d1 = refv(REL, 3), e1 = refv(REL, 4);
    const auto as_truth = [](const std::string& x) {
        return x + funcv(127) + x + funcv(129) + op(0x03) + num(0) + x + funcvar(3, 1);
    };
    const struct {
        const char* text;
        std::string tokens;
    } cases[] = {
        // The edge cases of the compiler.
        {"=@SUM(A1..B5)", area(REL, REL | 4, 0, 1) + funcvar(1, 4)},
        {"=-@PV(C1,A1,B1)", a1 + b1 + c1 + funcvar(3, 56)},
        {"=@MID(A1,2,3)", a1 + num(2) + INT1 + op(0x03) + num(3) + funcv(31)},
        {"=1+2*3", num(1) + num(2) + num(3) + op(0x05) + op(0x03)},
        {"=2^3^2", num(2) + num(3) + op(0x07) + num(2) + op(0x07)},
        {"='abc'", "\x17\x03" "abc"},
        // The program's precedence: a sign binds weaker than "^", #NOT#
        // only its power, "&" weaker than the comparisons.
        {"=-2^2", num(2) + num(2) + op(0x07) + op(0x15) + op(0x13)},
        {"=#NOT#A1=0", a1 + funcv(38) + num(0) + op(0x0B)},
        {"=A1#OR#B1#AND#C1", a1 + b1 + c1 + funcvar(2, 36) + funcvar(2, 37)},
        // A cell that holds no number is 0 to #AND# and #OR# (Excel's AND
        // and OR leave it out) and a text 0 to #NOT#:
        // IF(ISTEXT(x)+ISBLANK(x),0,x).
        {"=D1#AND#A1", as_truth(d1) + a1 + funcvar(2, 36)},
        {"=A1#OR#E1", a1 + as_truth(e1) + funcvar(2, 37)},
        {"=#NOT#D1", as_truth(d1) + funcv(38)},
        {"=#NOT#E1", e1 + funcv(38)},
        {"=\"a\"&A1=B1", "\x17\x01" "a" + a1 + b1 + op(0x0B) + op(0x08)},
        {"=A1=B1<C1", a1 + b1 + c1 + op(0x09) + op(0x0B)},
        {"=A1<>B1", a1 + b1 + op(0x0E)},
        {"=(A1+B1)*5%", a1 + b1 + op(0x03) + op(0x15) + num(5) + op(0x14) + op(0x05)},
        {"=+A1-1.5e3", a1 + op(0x12) + num(1500) + op(0x04)},
        {"= $B$2 + B$3 + $C4", refv(1, 1) + refv(0x4000 | 2, 1) + op(0x03) + refv(0x8000 | 3, 2) + op(0x03)},
        {"=b2..a1", area(REL, REL | 1, 0, 1)},
        {"=\"say \\\"hi\\\"\\t\\351\"", "\x17\x0A" "say \"hi\"\t\351"},
        // Names: the file's NAME records; a name elsewhere is a string.
        {"=Sales", namev(1)},
        {"=@SUM('Sales')*Total", namev(1) + funcvar(1, 4) + namev(2) + op(0x05)},
        {"=Nosuch", "\x17\x06" "Nosuch"},
        // Calls: fixed counts, a call as an argument, missing arguments, no
        // parentheses, the classes of lookups and matrices.
        {"=@PI", funcv(19)},
        {"=@ABS(@MAX(A1,2))", ref(REL, 0) + num(2) + XlsTest::bytes({0x22, 2}) + XlsTest::words({7}) + funcv(24)},
        {"=@SUM(@MAX(A1),1)", ref(REL, 0) + XlsTest::bytes({0x22, 1}) + XlsTest::words({7}) + num(1) + funcvar(2, 4)},
        {"=@SUM(,1)", op(0x16) + num(1) + funcvar(2, 4)},
        {"=@ROW(A1)", ref(REL, 0) + funcvar(1, 8)},
        {"=@DET(A1..B2)", "\x65" + XlsTest::words({REL, REL | 1}) + XlsTest::bytes({0, 1}) + funcv(163)},
        {"=sum(A1)", a1 + funcvar(1, 4)},
        // Sheet parts: 3-D references to the sheet's EXTERNSHEET.
        {"=B.C3", "\x5A" + XlsTest::words({0xFFFE}) + std::string(8, '\0') + XlsTest::words({1, 1, REL | 2}) +
                      XlsTest::bytes({2})},
        {"=$A.$A$1..C.B2", "\x3B" + XlsTest::words({0xFFFF}) + std::string(8, '\0') + XlsTest::words({0, 2, 0, REL | 1}) +
                               XlsTest::bytes({0, 1})},
        // Add-ins: NameX of the add-in EXTERNSHEET, counted with the name.
        {"=@EDATE(1,2)", "\x39" + XlsTest::words({4}) + std::string(8, '\0') + XlsTest::words({28}) +
                             std::string(12, '\0') + num(1) + num(2) + funcvar(3, 255)},
        // The program's HEXTONUM reads 32 signed bits: Excel's HEX2DEC
        // wrapped, MOD(HEX2DEC(t)+2^31,2^32)-2^31.
        {"=@HEXTONUM(\"ff\")", "\x39" + XlsTest::words({4}) + std::string(8, '\0') + XlsTest::words({37}) +
                                   std::string(12, '\0') + "\x17\x02" "ff" + funcvar(2, 255) +
                                   num(2147483648.0) + op(0x03) + num(4294967296.0) +
                                   funcv(39) + num(2147483648.0) + op(0x04)},
        // TREND's arguments in Excel's order; texts compared with their
        // case; "&" with a text side.
        {"=@TREND(7,A1..A4,B1..B4)", area(REL, REL | 3, 1, 1) + area(REL, REL | 3, 0, 0) + num(7) + funcvar(3, 50)},
        {"=A1=\"b\"", a1 + "\x17\x01" "b" + funcv(117)},
        {"=\"b\"<>A1", "\x17\x01" "b" + a1 + funcv(117) + funcv(38)},
        {"=A1&\"b\"", a1 + "\x17\x01" "b" + op(0x08)},
        {"=@IF(A1,\"a\",\"b\")&B1", a1 + "\x17\x01" "a" + "\x17\x01" "b" + funcvar(3, 1) + b1 + op(0x08)},
    };
    for (const auto& c : cases) EXPECT_EQ(compile(c.text), c.tokens) << c.text;
}

TEST_F(BiffCompilerTest, WorksheetFormsOfNamesAndAddIns) {
    use(1024, 2);
    const struct {
        const char* text;
        std::string tokens;
    } cases[] = {
        {"=Total", namev(2, 11)},
        {"=B.A1+A1", refv(REL, 0) + refv(REL, 0) + op(0x03)},
        // Excel 4's forms of Excel 5's functions.
        {"=@STRCAT(A1,1,\"b\")", refv(REL, 0) + num(1) + op(0x08) + "\x17\x01" "b" + op(0x08)},
        {"=@STRCAT(A1)", refv(REL, 0) + std::string("\x17\x00", 2) + op(0x08)},
        {"=@DEGREES(A1)", refv(REL, 0) + num(180) + op(0x05) + funcv(19) + op(0x06)},
        {"=@RADIANS(A1)", refv(REL, 0) + funcv(19) + op(0x05) + num(180) + op(0x06)},
    };
    for (const auto& c : cases) EXPECT_EQ(compile(c.text), c.tokens) << c.text;
    // Excel 4 has no add-ins and none of Excel 5's other functions: the
    // call is refused, named.
    for (const char* text : {"=@EDATE(1,2)", "=@HEXTONUM(\"ff\")", "=@SUMIF(A1..A3,1)", "=@COUNTBLANK(A1..A3)"}) {
        EXPECT_EQ(compile(text), "error") << text;
        EXPECT_EQ(biff_refused_call(), std::string(text).substr(1, std::string(text).find('(') - 1)) << text;
    }
    // A worksheet holds one sheet: another's cells, or a name not written,
    // cannot be referred to.
    EXPECT_EQ(compile("=A.A1"), "error");
    BiffCompileContext context;
    context.workbook = book;
    context.version = 1024;
    context.sheet = 2;
    context.name_records = {0, 1};
    set_biff_compile_context(context);
    EXPECT_EQ(compile("=Sales"), "error");
    EXPECT_EQ(compile("=Total"), namev(1, 11));
}

TEST_F(BiffCompilerTest, ErrorsAreReported) {
    const struct {
        const char* text;
        const char* report;
    } cases[] = {
        {"=A1 ** 2", "Cell B3, Invalid operator : *"},
        {"=(A1+2", "Missing ')'"},
        {"=@SUM(A1;B1)", "Missing ','"},
        {"=@SUM(A1", "Missing ')'"},
        {"=@NOSUCH(1)", "unsupported function reference"},
        {"=@ABS(1,2)", "invalid number of arguments"},
        {"=@PI(1)", "invalid number of arguments"},
        {"=7%2", "Invalid operator : %"},
        {"=A1+", "Invalid operator : "},
        {"=IW1", "cell's column index is greater than IV"},
        {"=A1..@PI", "illegal cell or range reference"},
        {"=1;A1>0", "Invalid operator : ;"},
        {"=1e999", "magnitude of number too large"},
        {"=@IRR", "invalid number of arguments"},
        {"=@QUOTIENT(7)", "invalid number of arguments"},
        // Counts the program's own parser refuses, which would read back
        // as no formula.
        {"=@SUM", "invalid number of arguments"},
        {"=@ROUND(1)", "invalid number of arguments"},
        // The program's "&" of numbers is a bitwise and, which Excel lacks.
        {"=6&3", "Invalid operator : &"},
        {"=A1&B1", "Invalid operator : &"},
        // A computed YEARFRAC basis has no form; nor has a day count that
        // the form would compute twice and that changes each time.
        {"=@YEARFRAC(A1,B1,C1)", "unsupported function reference"},
        {"=@WORKDAY(A1,@RAND*9)", "unsupported function reference"},
        // Excel's names of HEXTONUM and NUMTOHEX are no functions of the
        // program; TREND takes three arguments.
        {"=@HEX2DEC(\"ff\")", "unsupported function reference"},
        {"=@TREND(A1..A3)", "invalid number of arguments"},
    };
    for (const auto& c : cases) {
        const std::string report = report_of(c.text);
        EXPECT_NE(report.find(c.report), std::string::npos) << c.text << ": " << report;
    }
}

TEST_F(BiffCompilerTest, OutputIsBounded) {
    // A string constant has a length byte; 255 characters fit, 256 do not.
    const std::string fits(255, 'x');
    EXPECT_EQ(compile("=\"" + fits + "\"").size(), 257u);
    EXPECT_NE(report_of("=\"" + fits + "y\"").find("resultant string too long"), std::string::npos);
    EXPECT_NE(report_of("='" + fits + "y'").find("resultant string too long"), std::string::npos);
    // Tokens past the room are refused, whatever their length.
    std::string sum = "=1";
    for (int i = 0; i < 300; ++i) sum += "+1";
    EXPECT_EQ(compile(sum, 3009).size(), 301u * 9 + 300);
    EXPECT_EQ(compile(sum, 3008), "error");
    EXPECT_NE(report_of(sum).find("token buffer overflow"), std::string::npos);
    // Arguments of any length move.
    const std::string big = "(" + sum.substr(1) + ")";
    const std::string moved = compile("=-@PV(" + big + ",A1,B1)", 8000);
    ASSERT_NE(moved, "error");
    EXPECT_EQ(moved.substr(0, 8), refv(REL, 0) + refv(REL, 1));
    EXPECT_EQ(moved.substr(8, 9), num(1));
    EXPECT_EQ(moved.substr(moved.size() - 5), op(0x15) + funcvar(3, 56));
    // Nesting is bounded as the program's own formulas are: as deep as they
    // may nest compiles, one level more is reported.
    const auto nested = [](int depth) {
        return "=" + std::string(static_cast<size_t>(depth), '(') + "1" + std::string(static_cast<size_t>(depth), ')');
    };
    EXPECT_NE(compile(nested(300), 8000), "error");
    EXPECT_NE(report_of(nested(MAX_FORMULA_NESTING + 1)).find("Cell B3"), std::string::npos);
}

// Every rewrite the decoder makes of an Excel call, compiled and decoded
// again, gives its text back in both file forms.
TEST_F(BiffCompilerTest, RewritesDecodeBackToTheirText) {
    const char* texts[] = {
        "-@PV(C1,A1,B1)",
        "@FV((C1)*-1,A1,B1)",
        "-@PMT(C1,A1,B1)",
        "-@IPMT(A1,B1,C1,D1)",
        "-@PPMT(A1,B1,C1,D1)",
        "-@CUMIPMT(A1,B1,C1,D1,E1,F1)",
        "@IRR(10%,A1..A5)",
        "@IRR(B1,A1..A5)",
        "@XIRR(10%,A1..A5,B1..B5)",
        "@XIRR(C1,A1..A5,B1..B5)",
        "@MID(\"x\",2-1,3)",
        "@REPLACE(A1,B1-1,3,\"y\")",
        "@FIND(\"a\",\"b\",0)+1",
        "@FIND(\"a\",\"b\",2-1)+1",
        "@COL(A1)+1",
        "@COL(A1)+1+5",
        "@VLOOKUP(A1,A1..B3,2-1)",
        "@HLOOKUP(\"Sales\",A1..B5,3-1)",
        "@CHOOSE(2-1,5,6)",
        "@FACT(@INT(5))",
        "@DAY(@DATEVALUE(\"1/2/99\"))",
        "@DAYS360(@DATEVALUE(\"1/2/99\"),@DATEVALUE(\"3/4/99\"))",
        "@HOUR(@TIMEVALUE(\"10:30\"))",
        "@HEXTONUM(\"ff\")",
        "@NUMTOHEX(255)",
        "@INT(7/2)",
        "@FLOOR(-2.5)",
        "@MODULUS(A1,3)",
        "@RATE(A1,B1,C1)",
        "@RATE(A1,-B1^2,3)",
        "@STRING(A1,2)",
        "@MATCH(A1,B1..B5,1)",
        "A1 #AND# B1",
        "A1 #OR# B1",
        "#NOT#A1",
        "@FORECAST(A1,B1..B5,C1..C5)",
        "@SQRT(@PI()*2)",
        "@DDB(1,2,3,4)",
        "@SUM(Sales)+Total",
        "\"B\".C3*2",
        "@SUM(\"A\".A1..\"C\".B2)",
        "@TREND(7,A1..A4,B1..B4)",
        "@EXACT(A1,\"b\")",
        "\"a\"&\"b\"",
        "@STRCAT(A1,1)",
        // The forms of the functions Excel computes otherwise.
        "@HEXTONUM(A1)",
        "@HEXTONUM(A1)*2",
        "@NUMTOHEX(A1-1)",
        "@WORKDAY(A1,B1)",
        "@WORKDAY(A1+3,B1*2,C1..C3)",
        "@WORKDAY(A1,2)",
        "@WORKDAY(A1,-2,C1..C3)",
        "@WORKDAY(A1+1,5)",
        "@YEARFRAC(A1,B1)",
        "@YEARFRAC(A1,B1+7,1)",
        "@YEARFRAC(A1,B1,2)",
        "@YEARFRAC(A1,B1-1,3)",
        // The program's three-valued logic, S and N of a range, PERCENTRANK
        // to every digit.
        "@AND(A1,2)",
        "@OR(A1>0,B1,0.7)",
        "@NAND(A1,-1)",
        "@NOR(@SUM(A1..B2),B1)",
        "@XOR(A1,B1,1)",
        "@XOR(A1..B2,C1)",
        "@NOT(A1)",
        "@NOT(A1)+@AND(B1)",
        // Escapes in a string constant of an argument kept as they are.
        "@NOT(@LENGTH(\"a\\\"b\")-3)",
        "@OR(@LENGTH(\"x\\ny\")>2,B1)",
        "@S(A1..B3)",
        "@N(\"B\".A1..\"B\".B3)",
        "@PERCENTRANK(A1..A5,B1)",
    };
    // Excel 4 has no add-ins.
    auto add_in = [](const char* text) {
        for (const char* name : {"HEXTONUM", "NUMTOHEX", "WORKDAY", "YEARFRAC", "CUMIPMT", "XIRR"})
            if (std::strstr(text, name)) return true;
        return false;
    };
    for (int version : {1280, 1024}) {
        for (const char* text : texts) {
            if (version == 1024 && std::strchr(text, '.') && std::strstr(text, "\".")) continue;
            if (version == 1024 && add_in(text)) continue;
            // Excel 4's STRCAT is a chain of joins, which the reader judges
            // by what their operands hold (XlsMeaningTest).
            if (version == 1024 && std::strstr(text, "@STRCAT")) continue;
            use(version);
            const std::string tokens = compile(std::string("=") + text);
            ASSERT_NE(tokens, "error") << text;
            EXPECT_EQ(decode(tokens, version), text) << version << " " << text;
        }
    }
}

// The program's calls Excel computes by another formula read back as
// that formula, with the same value.
TEST_F(BiffCompilerTest, CallsWrittenAsOtherFormulas) {
    const struct {
        const char* text;
        const char* back;
    } cases[] = {
        {"@MOD(A1,B1)", "A1-B1*@INT(A1/B1)"},
        {"@MOD(A1+1,3)", "(A1+1)-3*@INT((A1+1)/3)"},
        {"@MATCH(A1,B1..B5)", "@MATCH(A1,B1..B5,0)"},
        // Texts compared as the program compares them, with their case.
        {"A1=\"b\"", "@EXACT(A1,\"b\")"},
        {"A1<>\"b\"", "#NOT#@EXACT(A1,\"b\")"},
        // A day count or basis the program takes otherwise than as written.
        {"@WORKDAY(A1,0)", "@WORKDAY(A1,1)"},
        {"@WORKDAY(A1,-0.5)", "@WORKDAY(A1,-1)"},
        {"@YEARFRAC(A1,B1,7)", "@YEARFRAC(A1,B1,2)"},
        {"@YEARFRAC(A1,B1,3.5)", "@YEARFRAC(A1,B1,3)"},
    };
    for (const auto& c : cases) {
        use(1280);
        const std::string tokens = compile(std::string("=") + c.text);
        ASSERT_NE(tokens, "error") << c.text;
        EXPECT_EQ(decode(tokens, 1280), c.back) << c.text;
    }
    // Excel 4's forms of Excel 5's functions.
    use(1024);
    EXPECT_EQ(decode(compile("=@DEGREES(A1)"), 1024), "A1*180/@PI()");
    EXPECT_EQ(decode(compile("=@STRCAT(\"a\",\"b\")"), 1024), "\"a\"&\"b\"");
}

TEST_F(BiffCompilerTest, FunctionLookup) {
    const struct {
        const char* name;
        int number, add_in;
    } cases[] = {{"SUM", 4, 0},      {"AVG", 5, 0},       {"CORR", 307, 0},         {"EDATE", 255, 28},
                 {"HEXTONUM", 255, 37}, {"NUMTOHEX", 255, 21}, {"YIELDMAT", 255, 87}, {"NOSUCH", -1, 0},
                 {"HEX2DEC", 255, 37}};
    for (const auto& c : cases) {
        int add_in = -1;
        EXPECT_EQ(lookup_biff_function(c.name, &add_in), c.number) << c.name;
        EXPECT_EQ(add_in, c.add_in) << c.name;
    }
}

}  // namespace
