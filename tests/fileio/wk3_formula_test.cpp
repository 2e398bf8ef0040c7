// WK3 formula code both ways: operands and operators decoded with the
// parentheses their order needs, every row of the opcode table decoded and
// compiled back to the same bytes, every Lotus add-in name both ways
// through SPLFUNC, the argument rewrites of both directions, numbers that
// keep every bit, HEXTONUM and NUMTOHEX in their 32-bit forms, the checked
// forms of "&" and the comparisons, and the reports of texts that do not
// compile. Decoding
// code that is cut, unbalanced or unknown gives no text and reads nothing
// past the code.
#include "tests/fileio/exchange_fixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/biff_tables.h"
#include "fileio/compound_file.h"
#include "fileio/wk3_formula.h"
#include "fileio/wk3_records.h"
#include "model/date.h"
#include "model/range_name.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes num(double v) {
    Bytes b(11);
    b[0] = WK3F_TCONSTANT;
    write_wk3_real(b.data() + 1, v);
    return b;
}
Bytes small(unsigned word) { return {WK3F_ICONSTANT, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)}; }
Bytes cref(int flags, unsigned row, int column) {
    return {WK3F_CREF, static_cast<uint8_t>(flags), static_cast<uint8_t>(row & 0xFF), static_cast<uint8_t>(row >> 8),
            0, static_cast<uint8_t>(column)};
}
Bytes rref(int flags, unsigned r1, int c1, unsigned r2, int c2) {
    return {WK3F_RREF,
            static_cast<uint8_t>(flags),
            static_cast<uint8_t>(r1 & 0xFF),
            static_cast<uint8_t>(r1 >> 8),
            0,
            static_cast<uint8_t>(c1),
            static_cast<uint8_t>(r2 & 0xFF),
            static_cast<uint8_t>(r2 >> 8),
            0,
            static_cast<uint8_t>(c2)};
}
Bytes text_operand(int opcode, const std::string& text) {
    Bytes b = {static_cast<uint8_t>(opcode)};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}
Bytes op(int opcode) { return {static_cast<uint8_t>(opcode)}; }
Bytes counted(int opcode, int count) { return {static_cast<uint8_t>(opcode), static_cast<uint8_t>(count)}; }
// A SPLFUNC call of the program's own form naming the Lotus function.
Bytes splfunc(int count, const std::string& lotus) {
    const std::string text = std::string("\x18\x01@<<@123>>") + lotus + "(";
    Bytes b = {WK3F_SPLFUNC, static_cast<uint8_t>(count), static_cast<uint8_t>((text.size() + 1) & 0xFF),
               static_cast<uint8_t>((text.size() + 1) >> 8)};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}
Bytes splfunc_text(int count, const std::string& text) {
    Bytes b = {WK3F_SPLFUNC, static_cast<uint8_t>(count), static_cast<uint8_t>(text.size() & 0xFF),
               static_cast<uint8_t>(text.size() >> 8)};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
const Bytes RET = {WK3F_RETURN};
// Arguments 1, 2, ... n.
Bytes args(int n) {
    Bytes out;
    for (int i = 1; i <= n; ++i) out = cat({out, num(i)});
    return out;
}
std::string arg_list(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + std::to_string(i);
    return out;
}

struct Wk3FormulaTest : ExchangeTest {
    void SetUp() override {
        ExchangeTest::SetUp();
        set_biff_direction(BIFF_WRITING, BIFF_FILE_WK3);
        begin_biff_session(book);
        RangeRef range;
        make_range(&range, 1, 1, 0, 1, 4, 0, 0);
        ASSERT_TRUE(define_range_name(book, "Sales", range));
    }
    void TearDown() override {
        end_biff_session();
        ExchangeTest::TearDown();
    }
    std::string decode(const Bytes& code) {
        std::string out;
        return wk3_formula_text(book, code.data(), code.size(), &out) ? out : "<none>";
    }
    // The code of the text, or {0xEE} after a report.
    Bytes compile(const std::string& text, int sheet = 1) {
        Bytes code = {1, 2, 3};
        if (wk3_prsexp(book, sheet, text.c_str(), &code, BIFF_MAX_BODY - 14)) {
            EXPECT_TRUE(code.empty()) << text;
            return {0xEE};
        }
        return code;
    }
    // The report of a text that does not compile.
    std::string report_of(const std::string& text) {
        set_quiet_error_reporting(0);
        begin_biff_session(book);
        set_biff_current_cell(3, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(compile(text), Bytes{0xEE}) << text;
        const std::string out = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return out;
    }
};

TEST_F(Wk3FormulaTest, OperandsAndOperatorsDecode) {
    const struct {
        Bytes code;
        const char* text;
    } cases[] = {
        {cat({num(1), RET}), "1"},
        {cat({num(0.1), RET}), "0.1"},
        {cat({num(1234567.5), RET}), "1234567.5"},
        {cat({num(1.0 / 3), RET}), "0.3333333333333333"},
        {cat({small(0x0035), RET}), "0.15"},
        {cat({small(0xFFFE), RET}), "-1"},
        {cat({cref(3, 0, 0), RET}), "A1"},
        {cat({cref(0, 9, 27), RET}), "$AB$10"},
        {cat({cref(1, 0, 255), RET}), "IV$1"},
        {cat({cref(2, 8191, 0), RET}), "$A8192"},
        {cat({rref(0x1B, 0, 0, 2, 1), counted(80, 1), RET}), "@SUM(A1..B3)"},
        {cat({rref(0, 0, 0, 2, 1), counted(80, 1), RET}), "@SUM($A$1..$B$3)"},
        {cat({rref(0x09, 0, 0, 2, 1), RET}), "A$1..B$3"},
        {cat({text_operand(WK3F_STRING, "ab c"), RET}), "\"ab c\""},
        {cat({text_operand(WK3F_NRREF, "Sales"), RET}), "Sales"},
        {cat({text_operand(WK3F_NRREF, "other"), RET}), "OTHER"},
        {cat({text_operand(WK3F_ABSNREF, "$total"), RET}), "TOTAL"},
        {cat({num(1), num(2), op(WK3F_PLU), op(WK3F_PRENS), num(3), op(WK3F_MUL), RET}), "(1+2)*3"},
        {cat({num(1), num(2), num(3), op(WK3F_PLU), op(WK3F_MNS), RET}), "1-(2+3)"},
        {cat({num(1), num(2), op(WK3F_MNS), num(3), op(WK3F_MNS), RET}), "1-2-3"},
        {cat({num(1), num(2), op(WK3F_PLU), num(3), op(WK3F_MUL), RET}), "(1+2)*3"},
        {cat({num(2), num(3), op(WK3F_POW), op(WK3F_NEG), RET}), "-2^3"},
        {cat({num(2), op(WK3F_NEG), num(3), op(WK3F_POW), RET}), "(-2)^3"},
        {cat({num(1), op(WK3F_NEG), RET}), "-1"},
        {cat({num(1), op(WK3F_UPLU), RET}), "+1"},
        {cat({cref(3, 0, 0), op(WK3F_NOT), RET}), "#NOT#A1"},
        {cat({num(1), num(2), op(WK3F_EQ), num(3), op(WK3F_AND), RET}), "1=2#AND#3"},
        {cat({num(1), num(2), op(WK3F_OR), num(3), op(WK3F_AND), RET}), "(1#OR#2)#AND#3"},
        {cat({text_operand(WK3F_STRING, "a"), text_operand(WK3F_STRING, "b"), op(WK3F_CAT), RET}), "\"a\"&\"b\""},
        // Skipped operands leave nothing.
        {cat({op(WK3F_ERREF), {0, 0, 0, 0}, num(4), RET}), "4"},
        {cat({op(WK3F_ECREF), {0, 0, 0, 0, 0}, op(WK3F_ECONSTANT), Bytes(10), num(5), RET}), "5"},
        // Code after RETURN is not read.
        {cat({num(1), RET, num(2), op(WK3F_PLU)}), "1"},
        // DATE counts years from 1900 in the code.
        {cat({num(1995), num(1), num(1), op(54), RET}), "@DATE(1995,1,1)"},
        {cat({num(95), num(1), num(1), op(54), RET}), "@DATE(95+1900,1,1)"},
        {cat({num(1995), num(1900), op(WK3F_MNS), num(1), num(1), op(54), RET}), "@DATE(1995,1,1)"},
        {cat({cref(3, 0, 0), num(1), op(WK3F_EQ), num(1), num(1), op(54), RET}), "@DATE((A1=1)+1900,1,1)"},
        {cat({text_operand(WK3F_STRING, "12.5"), op(71), RET}), "@VALUE(\"12.5\")"},
        {cat({cref(3, 0, 0), op(71), RET}), "@VALUE?(A1)"},
        {cat({counted(WK3F_DAYS360_COUNTED, 2), RET}), "@DAYS360()"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.code), c.text) << c.text;
    // The table of binary operators.
    const struct {
        int opcode;
        const char* text;
    } ops[] = {{WK3F_PLU, "1+2"},   {WK3F_MNS, "1-2"},   {WK3F_MUL, "1*2"},      {WK3F_DIV, "1/2"},
               {WK3F_POW, "1^2"},   {WK3F_EQ, "1=2"},    {WK3F_NE, "1<>2"},      {WK3F_LE, "1<=2"},
               {WK3F_GE, "1>=2"},   {WK3F_LT, "1<2"},    {WK3F_GT, "1>2"},       {WK3F_AND, "1#AND#2"},
               {WK3F_OR, "1#OR#2"}, {WK3F_CAT, "1&2"}};
    for (const auto& o : ops) {
        EXPECT_EQ(decode(cat({num(1), num(2), op(o.opcode), RET})), o.text);
        EXPECT_EQ(compile(std::string("=") + o.text), cat({num(1), num(2), op(o.opcode), RET})) << o.text;
    }
}

TEST_F(Wk3FormulaTest, CodeWithoutOneResultGivesNoText) {
    const Bytes cases[] = {
        {},
        RET,
        cat({op(WK3F_ERREF), {0, 0, 0, 0}, RET}),
        cat({num(1), num(2), RET}),
        cat({num(1), op(WK3F_PLU), RET}),
        cat({op(WK3F_NEG), RET}),
        cat({op(200), RET}),
        cat({op(142), RET}),
        Bytes{WK3F_TCONSTANT, 0, 0, 0},           // cut constant
        Bytes{WK3F_CREF, 3, 0},                   // cut reference
        Bytes{WK3F_SPLFUNC, 1, 50, 0, 'x', 'y'},  // length past the code
        Bytes{WK3F_SPLFUNC, 1},                   // no length
        cat({num(1), splfunc_text(1, std::string("\x18\x01@<<", 5)), RET}),  // prefix shorter than its mark
        cat({op(130), Bytes{1, 2}}),              // refused row cut
        Bytes{80},                                // count byte missing
    };
    for (const Bytes& code : cases) EXPECT_EQ(decode(code), "<none>") << code.size();
    // Texts end at their zero or at the end of the code.
    EXPECT_EQ(decode(Bytes{WK3F_STRING, 'a', 'b'}), "\"ab\"");
    EXPECT_EQ(decode(Bytes{WK3F_NRREF, 'x'}), "X");
}

// Every row of the opcode table: a call with as many arguments as the row
// takes decodes to the name's call, and the text compiles to the same code.
TEST_F(Wk3FormulaTest, EveryOpcodeRowBothWays) {
    for (int opcode = WK3F_FIRST_FUNCTION; opcode <= WK3F_LAST_FUNCTION; ++opcode) {
        const Wk3OpcodeRow& row = WK3OpcodeTable[opcode];
        if (opcode == WK3F_SPLFUNC) continue;
        if (row.count == WK3_NO_FUNCTION) {
            // Unknown code pushes nothing.
            EXPECT_EQ(decode(cat({op(opcode), RET})), "<none>") << opcode;
            EXPECT_EQ(decode(cat({num(1), op(opcode), RET})), "1") << opcode;
            continue;
        }
        if (row.count == WK3_REFUSED) {
            // Three operand bytes are passed over; nothing is pushed.
            EXPECT_EQ(decode(cat({num(1), op(opcode), Bytes{9, 9, 9}, RET})), "1") << opcode;
            EXPECT_EQ(find_wk3_opcode(row.name), opcode);
            continue;
        }
        const int n = row.count == WK3_COUNTED ? 2 : row.count;
        const Bytes code = row.count == WK3_COUNTED ? cat({args(n), counted(opcode, n), RET})
                                                    : cat({args(n), op(opcode), RET});
        std::string expected = std::string("@") + row.name + "(" + arg_list(n) + ")";
        if (opcode == 71) expected = "@VALUE?(1)";
        if (opcode == 54) expected = "@DATE(1+1900,2,3)";
        EXPECT_EQ(decode(code), expected) << opcode;
        // VALUE, DATE, HEXTONUM and NUMTOHEX compile in forms of their own.
        if (std::strchr(row.name, '?') || opcode == 71 || opcode == 54 || opcode == 146 || opcode == 147) continue;
        EXPECT_EQ(find_wk3_opcode(row.name), opcode) << row.name;
        EXPECT_EQ(compile("=" + expected), code) << expected;
    }
    EXPECT_EQ(find_wk3_opcode("NOSUCH"), -1);
}

// Every Lotus add-in name: the program's name compiles to a SPLFUNC call
// of the Lotus name and decodes back to the program's call.
TEST_F(Wk3FormulaTest, EveryAddInNameBothWays) {
    for (int i = 0; i < LOTUS_NAME_PAIR_COUNT; ++i) {
        const LotusNamePair& pair = LotusNamePairs[i];
        const std::string program = pair.program[0] ? pair.program : pair.lotus;
        const int found = find_lotus_function_name(pair.lotus);
        ASSERT_GE(found, 0) << pair.lotus;
        EXPECT_STREQ(LotusNamePairs[found].lotus, pair.lotus);
        const Bytes code = cat({args(1), splfunc(1, pair.lotus), RET});
        std::string expected = "@" + program + "(1)";
        if (program == "MATCH") expected = "@MATCH(1)-1";
        EXPECT_EQ(decode(code), expected) << pair.lotus;
        if (program.back() == '?' || find_wk3_opcode(program.c_str()) >= 0) continue;
        // The first pair of a name is the one compiled.
        const int first = find_program_function_name(program.c_str());
        ASSERT_GE(first, 0) << program;
        const Bytes compiled = compile("=" + expected);
        EXPECT_EQ(compiled, cat({args(1), splfunc(1, LotusNamePairs[first].lotus), RET})) << expected;
    }
    EXPECT_EQ(find_program_function_name("CORR"), find_lotus_function_name("CORREL"));
    EXPECT_EQ(find_program_function_name("CORREL"), -1);
    EXPECT_EQ(compile("=@CORR(A1..A3,B1..B3)"),
              cat({rref(0x1B, 0, 0, 2, 0), rref(0x1B, 0, 1, 2, 1), splfunc(2, "CORREL"), RET}));
}

// The argument rewrites of calls read from a file, and their compiled
// form giving the file's order back.
TEST_F(Wk3FormulaTest, ArgumentRewritesBothWays) {
    const struct {
        Bytes code;
        const char* text;
        bool compiles_back;
    } cases[] = {
        {cat({cref(3, 0, 0), splfunc(1, "FACT"), RET}), "@FACT(@INT(A1))", true},
        // A whole number written out needs no @INT.
        {cat({args(1), splfunc(1, "FACT"), RET}), "@FACT(1)", true},
        {cat({args(4), splfunc(4, "MIRR2"), RET}), "@MIRR(1,2,3)", false},
        {cat({args(3), splfunc(3, "MIRR2"), RET}), "@MIRR(1,2,3)", true},
        {cat({args(2), splfunc(2, "PERCENTILE"), RET}), "@PERCENTILE(2,1)", true},
        {cat({args(2), splfunc(2, "PRANK"), RET}), "@PERCENTRANK(2,1)", true},
        {cat({args(4), splfunc(4, "IPAYMT"), RET}), "@CUMIPMT(2,3,1,4,4,0)", false},
        {cat({args(5), splfunc(5, "PPAYMT"), RET}), "@CUMPRINC(2,3,1,4,5,0)", false},
        {cat({args(6), splfunc(6, "IPAYMT"), RET}), "@CUMIPMT(2,3,1,4,5,6)", true},
        {cat({args(4), splfunc(4, "ACCRUED"), RET}), "@ACCRINT(2,3,1,4,100,2,0)", false},
        {cat({args(7), splfunc(7, "ACCRUED"), RET}), "@ACCRINT(2,3,1,4,5,6,7)", true},
        {cat({args(3), splfunc(3, "MATCH"), RET}), "@MATCH(1,2,3)-1", true},
        // The "+ 1" the program's MATCH is written with makes it the
        // program's again.
        {cat({args(3), splfunc(3, "MATCH"), num(1), op(WK3F_PLU), RET}), "@MATCH(1,2,3)", true},
        {cat({args(3), splfunc(3, "MATCH"), num(1), op(WK3F_PLU), num(10), op(WK3F_MUL), RET}),
         "@MATCH(1,2,3)*10", true},
        {cat({args(2), splfunc(2, "KURTOSIS"), RET}), "@KURTOSIS(1,2)", true},
        {cat({args(1), splfunc_text(1, std::string("@<<XL>>SIGN\0", 12)), RET}), "@SIGN(1)", false},
        {cat({args(1), splfunc_text(1, std::string("xSINH(\0", 7)), RET}), "@SINH(1)", false},
        {cat({args(1), splfunc(1, "WORKDAY"), RET}), "@WORKDAY?(1)", false},
        {cat({args(2), splfunc(2, "YEARFRAC"), RET}), "@YEARFRAC?(1,2)", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.code), c.text) << c.text;
        if (c.compiles_back) {
            EXPECT_EQ(compile(std::string("=") + c.text), c.code) << c.text;
        }
    }
    // A MATCH typed here compiles with its shift; the read-back text
    // compiles without it.
    EXPECT_EQ(compile("=@MATCH(1,2,3)"), cat({args(3), splfunc(3, "MATCH"), num(1), op(WK3F_PLU), RET}));
}

TEST_F(Wk3FormulaTest, TextsCompileToCode) {
    const struct {
        const char* text;
        Bytes code;
    } cases[] = {
        {"=1+A1", cat({num(1), cref(3, 0, 0), op(WK3F_PLU), RET})},
        {"=$B$2*-C3", cat({cref(0, 1, 1), cref(3, 2, 2), op(WK3F_NEG), op(WK3F_MUL), RET})},
        {"=(1+2)*3", cat({num(1), num(2), op(WK3F_PLU), op(WK3F_PRENS), num(3), op(WK3F_MUL), RET})},
        {"=#NOT#A1", cat({cref(3, 0, 0), op(WK3F_NOT), RET})},
        {"=@SUM(A1..B3)", cat({rref(0x1B, 0, 0, 2, 1), counted(80, 1), RET})},
        {"=@SUM($A$1..B$3)", cat({rref(0x08, 0, 0, 2, 1), counted(80, 1), RET})},
        {"=IV8192", cat({cref(3, 8191, 255), RET})},
        {"=\"abc\"", cat({text_operand(WK3F_STRING, "abc"), RET})},
        {"=Sales", cat({text_operand(WK3F_NRREF, "Sales"), RET})},
        {"=@PI", cat({op(38), RET})},
        {"=@PI()", cat({op(38), RET})},
        {"=@@(\"A1\")", cat({text_operand(WK3F_STRING, "A1"), op(115), RET})},
        {"=@DATE(A1,2,3)", cat({cref(3, 0, 0), num(1900), op(WK3F_MNS), num(2), num(3), op(54), RET})},
        {"=50%", cat({num(50), num(100), op(WK3F_DIV), op(WK3F_PRENS), RET})},
        {"=-(A1)%", cat({cref(3, 0, 0), op(WK3F_PRENS), num(100), op(WK3F_DIV), op(WK3F_PRENS), op(WK3F_NEG), RET})},
        {"=2^A1%", cat({num(2), cref(3, 0, 0), num(100), op(WK3F_DIV), op(WK3F_PRENS), op(WK3F_POW), RET})},
        {"=0.1", cat({num(0.1), RET})},
        {"=0.3333333333333333", cat({num(1.0 / 3), RET})},
        {"=1.7976931348623157e308", cat({num(1.7976931348623157e308), RET})},
        {"=@PERCENTILE(A1..A4,0.5)", cat({num(0.5), rref(0x1B, 0, 0, 3, 0), splfunc(2, "PERCENTILE"), RET})},
        {"=@CUMIPMT(1,2,3,4,5,6)", cat({num(3), num(1), num(2), num(4), num(5), num(6), splfunc(6, "IPAYMT"), RET})},
    };
    for (const auto& c : cases) EXPECT_EQ(compile(c.text), c.code) << c.text;
    // Compiled and decoded, numbers keep every bit.
    for (double v : {0.1, 1.0 / 3, 1234567.5, 1e-300, 6.02214076e23}) {
        std::string text = decode(cat({num(v), RET}));
        EXPECT_EQ(compile("=" + text), cat({num(v), RET})) << text;
    }
}

// HEXTONUM and NUMTOHEX are 32-bit here: the code computes HEXTONUM's
// signed 32-bit value and NUMTOHEX of the 32 bits of the whole part in
// lower case, whatever the reader's own range and case; decoded, the forms
// are the plain calls again (a peer's plain calls stay as they are).
TEST_F(Wk3FormulaTest, HexCallsTravelInTheir32BitForms) {
    const Bytes hex_tail = cat({num(2147483648.0), op(WK3F_PLU), num(4294967296.0), op(47), num(2147483648.0),
                                op(WK3F_MNS)});
    const Bytes bits = cat({op(34), num(4294967296.0), op(WK3F_PLU), num(4294967296.0), op(47)});
    const Bytes hex = cat({text_operand(WK3F_STRING, "ff"), op(146), hex_tail, RET});
    const Bytes num_to_hex = cat({cref(3, 0, 0), bits, op(147), op(103), RET});
    EXPECT_EQ(compile("=@HEXTONUM(\"ff\")"), hex);
    EXPECT_EQ(decode(hex), "@HEXTONUM(\"ff\")");
    EXPECT_EQ(compile("=@NUMTOHEX(A1)"), num_to_hex);
    EXPECT_EQ(decode(num_to_hex), "@NUMTOHEX(A1)");
    EXPECT_EQ(compile("=@HEXTONUM(A1)*2"), cat({cref(3, 0, 0), op(146), hex_tail, num(2), op(WK3F_MUL), RET}));
    EXPECT_EQ(decode(cat({cref(3, 0, 0), op(146), hex_tail, num(2), op(WK3F_MUL), RET})), "@HEXTONUM(A1)*2");
    // A peer's calls, and forms that differ by a byte, decode as written.
    EXPECT_EQ(decode(cat({num(255), op(147), RET})), "@NUMTOHEX(255)");
    EXPECT_EQ(decode(cat({cref(3, 0, 0), bits, op(147), RET})), "@NUMTOHEX(@MOD(@INT(A1)+4294967296,4294967296))");
    EXPECT_EQ(decode(cat({text_operand(WK3F_STRING, "ff"), op(146), num(2147483648.0), op(WK3F_PLU), RET})),
              "@HEXTONUM(\"ff\")+2147483648");
}

// DATE's two-digit year is one of the current century here: the code gets
// the full year less 1900.
TEST_F(Wk3FormulaTest, TwoDigitDateYearsAreThisCenturys) {
    const int year = expand_two_digit_year(24);
    EXPECT_EQ(compile("=@DATE(24,1,31)"), cat({num(year), num(1900), op(WK3F_MNS), num(1), num(31), op(54), RET}));
    EXPECT_EQ(compile("=@DATE(1924,1,31)"), cat({num(1924), num(1900), op(WK3F_MNS), num(1), num(31), op(54), RET}));
}

// The checked forms of "&" and the comparisons (fileio/lotus_meaning.h),
// taken in the order the grammar finishes them: a text equality becomes
// EXACT (under NOT for "<>"), a refused operator ends the compile with its
// reason.
TEST_F(Wk3FormulaTest, CheckedOperatorsTakeTheirForms) {
    using Form = LotusOperatorForm;
    auto with = [&](const std::string& text, std::vector<LotusOperatorCheck> checks) {
        Bytes code;
        if (wk3_prsexp(book, 1, text.c_str(), &code, BIFF_MAX_BODY - 14, &checks)) return Bytes{0xEE};
        return code;
    };
    const Bytes a = cref(3, 0, 0), b = cref(3, 0, 1), c = cref(3, 0, 2);
    EXPECT_EQ(with("=A1=B1", {{Form::EXACT, ""}}), cat({a, b, op(113), RET}));
    EXPECT_EQ(with("=A1<>B1", {{Form::NOT_EXACT, ""}}), cat({a, b, op(113), op(WK3F_NOT), RET}));
    EXPECT_EQ(with("=A1<B1", {{Form::AS_WRITTEN, ""}}), cat({a, b, op(WK3F_LT), RET}));
    // "(A1&B1)=C1" finishes "&" first, "A1&B1=C1" the comparison.
    EXPECT_EQ(with("=(A1&B1)=C1", {{Form::AS_WRITTEN, ""}, {Form::EXACT, ""}}),
              cat({a, b, op(WK3F_CAT), op(WK3F_PRENS), c, op(113), RET}));
    EXPECT_EQ(with("=A1&B1=C1", {{Form::EXACT, ""}, {Form::AS_WRITTEN, ""}}),
              cat({a, b, c, op(113), op(WK3F_CAT), RET}));
    // Arithmetic takes no check.
    EXPECT_EQ(with("=A1+B1", {}), cat({a, b, op(WK3F_PLU), RET}));
    set_quiet_error_reporting(0);
    begin_biff_session(book);
    testing::internal::CaptureStderr();
    EXPECT_EQ(with("=A1&B1", {{Form::REFUSED, "illegal operand of \"&\": A1&B1"}}), Bytes{0xEE});
    const std::string reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    EXPECT_NE(reports.find("illegal operand of \"&\": A1&B1"), std::string::npos) << reports;
    EXPECT_EQ(last_biff_formula_error(), "illegal operand of \"&\": A1&B1");
}

TEST_F(Wk3FormulaTest, TextsTheCodeCannotHoldAreReported) {
    EXPECT_NE(report_of("=A1 ** 2").find("Invalid operator : *"), std::string::npos);
    EXPECT_NE(report_of("=@SUM(1 2)").find("Missing ','"), std::string::npos);
    EXPECT_NE(report_of("=@NOSUCH(1)").find("unsupported function reference"), std::string::npos);
    EXPECT_NE(report_of("=@ABS(1,2)").find("invalid number of arguments"), std::string::npos);
    EXPECT_NE(report_of("=@PI(1)").find("invalid number of arguments"), std::string::npos);
    // The remainder operator: a "%" before an operand.
    EXPECT_NE(report_of("=7%2").find("Invalid operator : %"), std::string::npos);
    const char* refused[] = {
        "=IW1",                   // column past IV
        "=C!A1",                  // another sheet: the code holds no sheet
        "=@SUM(A1..C!B2)",
        "=1+",
        "=(1",
        "=1e999",
    };
    for (const char* text : refused) EXPECT_EQ(compile(text), Bytes{0xEE}) << text;
    // A string of 79 characters is held, one of 80 is not.
    EXPECT_NE(compile("=\"" + std::string(79, 'x') + "\""), Bytes{0xEE});
    EXPECT_EQ(compile("=\"" + std::string(80, 'x') + "\""), Bytes{0xEE});
    // A reference to its own sheet by name is its own sheet's.
    EXPECT_EQ(compile("=C!A1", 3), cat({cref(3, 0, 0), RET}));
    // Code past the room is refused.
    std::string long_sum = "=1";
    for (int i = 0; i < 300; ++i) long_sum += "+1";
    EXPECT_EQ(compile(long_sum), Bytes{0xEE});
}

}  // namespace
