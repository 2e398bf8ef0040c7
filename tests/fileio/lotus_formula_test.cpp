// Lotus formula byte code both ways: tables of codes and their texts
// (operands, every operator, address words at the edges of the sheet,
// every function row), the precedence of the encoder, the refusals of both
// with their error codes, and texts that decode to themselves after an
// encoding at the same cell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/worksheet.h"
#include "model/qlg_error.h"

namespace {

using Bytes = std::vector<int>;

// Byte-code pieces.
Bytes word(unsigned w) { return {static_cast<int>(w & 0xff), static_cast<int>(w >> 8)}; }
// Pieces are joined in the order given, so a table row reads like the code itself. A braced number
// such as {LOTUS_CELL} is a piece of one element, not a vector of that size.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes cell(unsigned column_word, unsigned row_word) { return cat({{LOTUS_CELL}, word(column_word), word(row_word)}); }
// The mask keeps a negative value to 16 bits before word() splits it: -3 becomes 0xfffd, then fd
// ff. Without it the second element would be larger than a byte and could not equal what encode()
// returns.
Bytes integer(int value) { return cat({{LOTUS_INTEGER}, word(static_cast<unsigned>(value) & 0xffff)}); }
Bytes real(double value) {
    unsigned char b[8];
    write_lotus_double(b, value);
    return {LOTUS_NUMBER, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}
// Small forward offsets are or-ed in, so REL | 2 is two columns or rows on. Words without this bit
// are plain zero-based positions and print with a "$".
constexpr unsigned REL = 0x8000;  // a relative word of offset 0

// Range names, the error flag, quiet mode and the file version live outside the fixture, so each
// test has to start from a known state and leave none of its own behind.
class LotusFormulaTest : public ::testing::Test {
protected:
    // Not opened by the fixture; it is the stream handed to the codec and the one under which the
    // tests register their range names.
    WorksheetStream stream_{};

    // The version is set again before each test because a test may leave another one behind, as
    // RowsWrapByTheFileVersion does with book.wks.
    void SetUp() override {
        set_quiet_error_reporting(1);
        take_worksheet_error_flag();
        use_version("book.wk1");
    }
    // Names added by a test would otherwise still be known to the next one and could change how
    // its ranges print or its words encode.
    void TearDown() override {
        free_worksheet_range_names();
        take_worksheet_error_flag();
        set_quiet_error_reporting(0);
    }
    // The library decodes with the version of the file opened last.
    void use_version(const char* name) {
        // mkdtemp writes the final name over the X's, so this must be a writable array. A fresh
        // directory lets the file have a fixed name, whose extension selects the version.
        char dir[] = "/tmp/qell-lotus-XXXXXX";
        // A failed ASSERT returns from this helper only, which is also why it returns void; a test
        // that calls it from its body would carry on.
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string path = std::string(dir) + "/" + name;
        WorksheetStream s;
        // Opening and closing is all that is needed: the version stays in force after the stream
        // is closed and the file removed.
        ASSERT_NE(open_worksheet(&s, "", path.c_str()), nullptr);
        ASSERT_EQ(close_worksheet(&s), 0);
        // The file goes first, since rmdir removes only an empty directory.
        unlink(path.c_str());
        rmdir(dir);
    }
    // The text of the code (its length word added), or "!<error>".
    std::string decode(const Bytes& codes, int column = 0, int row = 0, size_t size = 4096) {
        // Two bytes are held for the length word, which is filled in once the codes are in place.
        // It counts the codes without itself: {38, 3} gets length 2 in a buffer of 4 bytes.
        std::vector<unsigned char> code(2);
        for (int b : codes) code.push_back(static_cast<unsigned char>(b));
        write_lotus_int16(code.data(), static_cast<unsigned>(codes.size()));
        std::vector<char> out(size);
        const int error = decode_lotus_formula(&stream_, column, row, code.data(), code.size(), out.data(), size);
        return error ? "!" + std::to_string(error) : std::string(out.data());
    }
    // The codes of the text (without the length word), or {-error}.
    Bytes encode(const std::string& text, int column = 0, int row = 0, size_t size = 2050) {
        std::vector<unsigned char> out(size);
        const int error = encode_lotus_formula(&stream_, column, row, text.c_str(), out.data(), size);
        // Real codes are bytes from 0 to 255, so a single negative element cannot be mistaken for
        // one.
        if (error) return {-error};
        const unsigned length = read_lotus_int16(out.data());
        // Only the counted codes are copied, which keeps the unused rest of the buffer out of the
        // comparisons.
        return Bytes(out.begin() + 2, out.begin() + 2 + length);
    }
};

// Code is postfix: operands come first, then the operator, and 3 ends it. In the first row 9 adds
// A1 and B1, 4 puts parentheses round the sum and 11 multiplies it by 2. Relative words count from
// the column and row of the case: 0xbfff is one back, so from column 2, row 2 it gives B2.
// Parentheses also appear without a 4 where the order needs them, as in $Z$1&($AA$1&$IV$8192).
TEST_F(LotusFormulaTest, CodesDecodeToTheirTexts) {
    struct Case {
        Bytes codes;
        int column, row;
        const char* text;
    } cases[] = {
        {cat({cell(REL, REL), cell(REL | 1, REL), {9, 4}, integer(2), {11, 3}}), 0, 0, "(A1+B1)*2"},
        {cat({cell(0xbfff, 0xbfff), {3}}), 2, 2, "B2"},
        {cat({cell(1, 1), {3}}), 2, 2, "$B$2"},
        {cat({cell(REL | 2, 1), {3}}), 0, 0, "C$2"},
        {cat({cell(25, 0), cell(26, 0), {24}, cell(255, 8191), {24, 3}}), 0, 0, "$Z$1&$AA$1&$IV$8192"},
        {cat({cell(25, 0), cell(26, 0), cell(255, 8191), {24, 24, 3}}), 0, 0, "$Z$1&($AA$1&$IV$8192)"},
        // Relative rows at the first, a middle and the last row of the sheet.
        {cat({cell(REL, REL | 8191), {3}}), 0, 0, "A8192"},
        {cat({cell(REL, relative_address_word(0, 8191)), {3}}), 0, 8191, "A1"},
        {cat({cell(REL, relative_address_word(2047, 0)), {3}}), 0, 0, "A2048"},
        {cat({cell(REL, relative_address_word(0, 2047)), {3}}), 0, 2047, "A1"},
        {cat({cell(relative_address_word(255, 0), REL), {3}}), 0, 0, "IV1"},
        {cat({cell(relative_address_word(0, 255), REL), {3}}), 255, 0, "A1"},
        {cat({{LOTUS_RANGE}, word(REL), word(REL), word(1), word(REL | 4), {3}}), 0, 0, "A1..$B5"},
        {cat({real(1.5), real(-2.5e-300), {10, 3}}), 0, 0, "1.5--2.5e-300"},
        {cat({real(0.1), {3}}), 0, 0, "0.1"},
        {cat({integer(-3), integer(32767), {9, 3}}), 0, 0, "-3+32767"},
        {cat({{LOTUS_STRING, 'a', '"', 'b', 0}, {3}}), 0, 0, "\"a\"\"b\""},
        {cat({cell(0, 0), {8}, cell(0, 0), {22}, cell(0, 0), {23, 9, 9, 3}}), 0, 0, "-$A$1+((#NOT#$A$1)++$A$1)"},
        {{38, 3}, 0, 0, "@PI()"},
        {{38, 33, 3}, 0, 0, "@ABS(@PI())"},
        {cat({integer(1), integer(2), integer(3), {80, 3, 3}}), 0, 0, "@SUM(1,2,3)"},
        {{3}, 0, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.codes, c.column, c.row), c.text) << c.text;
}

// Where the two grammars read operators otherwise, the decoded text has
// the parentheses that make both read the code's order: the program's
// (every level left to right, #OR# below #AND#, "&" below the comparisons,
// one sign over a power) and the encoder's (Lotus's).
TEST_F(LotusFormulaTest, DecodedTextsReadAsTheCodeInBothGrammars) {
    // The last operator in the code is the outermost. 2 3 ^ 2 ^ is 64 and prints as (2^3)^2, while
    // 2 3 2 ^ ^ is 512 and prints as 2^(3^2). A negative constant under a power needs parentheses
    // too: (-1.5)^2 is 2.25, but with the sign over the power it would be -2.25. In -1-2 the sign
    // changes nothing, so none are added.
    const Bytes a = cell(REL, REL), b = cell(REL | 1, REL), c = cell(REL | 2, REL);
    struct Case {
        Bytes codes;
        const char* text;
    } cases[] = {
        {cat({integer(2), integer(3), {13}, integer(2), {13, 3}}), "(2^3)^2"},
        {cat({integer(2), integer(3), integer(2), {13, 13, 3}}), "2^(3^2)"},
        {cat({integer(2), {8}, integer(2), {13, 3}}), "(-2)^2"},
        {cat({integer(2), integer(2), {8, 13, 3}}), "2^(-2)"},
        {cat({integer(2), integer(2), {13, 8, 3}}), "-2^2"},
        {cat({a, b, {21}, c, {20, 3}}), "(A1#OR#B1)#AND#C1"},
        {cat({a, b, c, {20, 21, 3}}), "A1#OR#(B1#AND#C1)"},
        {cat({a, b, {20}, c, {21, 3}}), "A1#AND#B1#OR#C1"},
        {cat({a, {22}, b, {14, 3}}), "(#NOT#A1)=B1"},
        {cat({a, b, {14, 22, 3}}), "#NOT#(A1=B1)"},
        {cat({a, {22}, b, {20, 3}}), "#NOT#A1#AND#B1"},
        {cat({a, b, {24}, c, {14, 3}}), "(A1&B1)=C1"},
        {cat({a, b, c, {14, 24, 3}}), "A1&(B1=C1)"},
        {cat({a, b, {24}, c, {9, 3}}), "(A1&B1)+C1"},
        {cat({a, b, {18}, c, {14, 3}}), "(A1<B1)=C1"},
        {cat({a, b, c, {18, 14, 3}}), "A1=(B1<C1)"},
        {cat({a, b, {14}, c, {18, 3}}), "(A1=B1)<C1"},
        {cat({a, b, {9}, c, {14, 3}}), "A1+B1=C1"},
        {cat({real(-1.5), integer(2), {13, 3}}), "(-1.5)^2"},
        {cat({integer(-1), integer(2), {10, 3}}), "-1-2"},
    };
    for (const Case& x : cases) EXPECT_EQ(decode(x.codes), x.text) << x.text;
}

TEST_F(LotusFormulaTest, EveryOperatorHasItsText) {
    const char* texts[] = {"+", "-", "*", "/", "^", "=", "<>", "<=", ">=", "<", ">", "#AND#", "#OR#"};
    // The two-operand codes 9 to 21 run without a gap, so texts must stay in opcode order: 9 is
    // "+", 21 is "#OR#".
    for (int op = 9; op <= 21; ++op)
        EXPECT_EQ(decode(cat({integer(1), integer(2), {op, 3}})), std::string("1") + texts[op - 9] + "2") << op;
    // "&" is tested apart because 22 and 23, which take one operand, lie between it and the run
    // above.
    EXPECT_EQ(decode(cat({integer(1), integer(2), {24, 3}})), "1&2");
}

TEST_F(LotusFormulaTest, RowsWrapByTheFileVersion) {
    // A relative row past the end wraps within the rows the version has.
    const Bytes past = cat({cell(REL, REL | 10), {3}});
    // Zero-based row 2045 plus 10 is 2055, which still fits in 8192 rows and prints as row 2056.
    EXPECT_EQ(decode(past, 0, 2045), "A2056");
    use_version("book.wks");
    // With 2048 rows the same sum wraps: 2055 - 2048 = 7, printed as row 8.
    EXPECT_EQ(decode(past, 0, 2045), "A8");
    // An offset back to the first row, -2047 from row 2047, gives A1 under this version as it does
    // under the larger one.
    EXPECT_EQ(decode(cat({cell(REL, relative_address_word(0, 2047)), {3}}), 0, 2047), "A1");
}

TEST_F(LotusFormulaTest, RangesOfANameDecodeToTheName) {
    ASSERT_EQ(add_range_name(&stream_, "TOTAL", 0, 0, 1, 4), 0);
    // The corners are stored column before row, first corner then last, and must equal those the
    // name was added with.
    EXPECT_EQ(decode(cat({{LOTUS_RANGE}, word(0), word(0), word(1), word(4), {3}})), "TOTAL");
    // The name of another stream is not this one's.
    WorksheetStream other{};
    EXPECT_EQ(find_range_by_corners(&other, 0, 0, 1, 4), nullptr);
    // A name of the shape of a cell reads as that cell to the program: the
    // range prints by another name, a single cell as the cell.
    ASSERT_EQ(add_range_name(&stream_, "TAX1", 2, 0, 3, 0), 0);
    ASSERT_EQ(add_range_name(&stream_, "$AB12", 2, 0, 3, 0), 0);
    ASSERT_EQ(add_range_name(&stream_, "RATE", 2, 0, 3, 0), 0);
    // Three names share these corners; the two shaped like cells are passed over although they
    // were added first.
    EXPECT_EQ(decode(cat({{LOTUS_RANGE}, word(2), word(0), word(3), word(0), {3}})), "RATE");
    ASSERT_EQ(add_range_name(&stream_, "P2", 4, 4, 4, 4), 0);
    EXPECT_EQ(decode(cat({{LOTUS_RANGE}, word(4), word(4), word(4), word(4), {3}})), "$E$5");
    // With no name at all, a range of one cell keeps both corners, unlike the $E$5 above.
    EXPECT_EQ(decode(cat({{LOTUS_RANGE}, word(5), word(5), word(5), word(5), {3}})), "$F$6..$F$6");
}

TEST_F(LotusFormulaTest, BadCodesAreRefusedWithTheirErrors) {
    Bytes deep;
    // Sixty-five operands with no operator to consume them. The expected error is that of a full
    // stack, not the one for several results left at the end.
    for (int i = 0; i < 65; ++i) deep = cat({deep, integer(i)});
    struct Case {
        Bytes codes;
        int error;
    } cases[] = {
        {{7, 3}, WKE_UNSUPPORTED_FUNCTION},
        {{25, 3}, WKE_UNSUPPORTED_FUNCTION},
        {{30, 3}, WKE_UNSUPPORTED_FUNCTION},
        {{122, 3}, WKE_UNSUPPORTED_FUNCTION},
        {{255, 3}, WKE_UNSUPPORTED_FUNCTION},
        {cat({cell(256, 0), {3}}), WKE_COLUMN_BEYOND_IV},
        {cat({cell(0, 8192), {3}}), WKE_ROW_BEYOND_8192},
        {{9, 3}, WKE_BAD_STACK_ENTRY},                         // an operator without operands
        {cat({integer(1), integer(2), {3}}), WKE_BAD_STACK_ENTRY},  // two results
        {{LOTUS_NUMBER, 0, 0}, WKE_BAD_STACK_ENTRY},           // an operand past the code
        {cat({integer(1), {80}}), WKE_BAD_STACK_ENTRY},        // no count byte
        {cat({deep, {3}}), WKE_RECONSTRUCT_STACK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.codes), "!" + std::to_string(c.error)) << c.error;
        // A refusal must raise the flag as well as return its code.
        EXPECT_TRUE(take_worksheet_error_flag());
    }
    // The five digits need a sixth byte for the terminating zero, so 5 is refused and 6 fits
    // exactly.
    EXPECT_EQ(decode(cat({integer(12345), {3}}), 0, 0, 5), "!" + std::to_string(WKE_DECODE_OUTPUT_FULL));
    EXPECT_EQ(decode(cat({integer(12345), {3}}), 0, 0, 6), "12345");
}

TEST_F(LotusFormulaTest, TextsEncodeToTheirCodes) {
    // Offsets for a formula in column 1, row 4: column A is -1 (0xbfff), row 1 is -4 (0xbffc) and
    // row 3 is -2 (0xbffe).
    const unsigned a1 = relative_address_word(0, 1), rows1 = relative_address_word(0, 4), rows3 = relative_address_word(2, 4);
    // Whole numbers up to 32767 become integers; 40000 does not fit in 16 signed bits and becomes
    // a real, as does 1.5E3, written with a point and exponent. A count byte follows the opcode
    // only for functions with a variable number of arguments: @SUM has one, @ATAN2 has none.
    struct Case {
        const char* text;
        int column, row;
        Bytes codes;
    } cases[] = {
        {"@SUM(A1..A3)", 1, 4, cat({{LOTUS_RANGE}, word(a1), word(rows1), word(a1), word(rows3), {80, 1, 3}})},
        {"$A$1+1", 0, 0, cat({cell(0, 0), integer(1), {9, 3}})},
        {"2^3^2", 0, 0, cat({integer(2), integer(3), integer(2), {13, 13, 3}})},
        {"1-2-3", 0, 0, cat({integer(1), integer(2), {10}, integer(3), {10, 3}})},
        {"@PI", 0, 0, {38, 3}},
        {"@pi()", 0, 0, {38, 3}},
        {"40000", 0, 0, cat({real(40000), {3}})},
        {"1.5E3", 0, 0, cat({real(1500), {3}})},
        {".5", 0, 0, cat({real(0.5), {3}})},
        {"32767", 0, 0, cat({integer(32767), {3}})},
        {"\"say \"\"hi\"\"\"", 0, 0, {LOTUS_STRING, 's', 'a', 'y', ' ', '"', 'h', 'i', '"', 0, 3}},
        {"!B2", 0, 0, cat({{LOTUS_RANGE}, word(REL | 1), word(REL | 1), word(REL | 1), word(REL | 1), {3}})},
        {"a1.$b$2", 0, 0, cat({{LOTUS_RANGE}, word(REL), word(REL), word(1), word(1), {3}})},
        {"$IV$8192", 0, 0, cat({cell(255, 8191), {3}})},
        {"", 0, 0, {3}},
        {"@CHOOSE(1,2,3,4)", 0, 0, cat({integer(1), integer(2), integer(3), integer(4), {48, 4, 3}})},
        {"@@(A1)", 0, 0, cat({cell(REL, REL), {115, 3}})},
        {"@ATAN2(1,2)", 0, 0, cat({integer(1), integer(2), {42, 3}})},
        {"@DSUM(A1..B2,1,C1..C2)", 0, 0,
         cat({{LOTUS_RANGE}, word(REL), word(REL), word(REL | 1), word(REL | 1), integer(1), {LOTUS_RANGE},
              word(REL | 2), word(REL), word(REL | 2), word(REL | 1), {91, 3}})},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.text, c.column, c.row), c.codes) << c.text;
}

TEST_F(LotusFormulaTest, PrecedenceOrdersTheCodes) {
    // "-2^2" negates after the power, yet in "2^-3" the sign belongs to the exponent. #AND# and
    // #OR# share one level, as do "&" and "+", and run left to right, so A1#OR#B1#AND#C1 does the
    // #OR# first. #NOT# takes the whole comparison after it.
    const Bytes a = cell(REL, REL), b = cell(REL | 1, REL), c = cell(REL | 2, REL);
    struct Case {
        const char* text;
        Bytes codes;
    } cases[] = {
        {"-2^2", cat({integer(2), integer(2), {13, 8, 3}})},
        {"2^-3", cat({integer(2), integer(3), {8, 13, 3}})},
        {"-A1*B1", cat({a, {8}, b, {11, 3}})},
        {"+A1^B1", cat({a, b, {13, 23, 3}})},
        {"#NOT#A1=B1", cat({a, b, {14, 22, 3}})},
        {"A1=B1#AND#C1", cat({a, b, {14}, c, {20, 3}})},
        {"A1#OR#B1#AND#C1", cat({a, b, {21}, c, {20, 3}})},
        {"A1&B1+C1", cat({a, b, {24}, c, {9, 3}})},
        {"A1+B1*C1", cat({a, b, c, {11, 9, 3}})},
        {"A1/B1/C1", cat({a, b, {12}, c, {12, 3}})},
        {"A1<B1#OR#A1>=C1", cat({a, b, {18}, a, c, {17, 21, 3}})},
        {"A1<>B1", cat({a, b, {15, 3}})},
        {"A1<=B1", cat({a, b, {16, 3}})},
        {"A1=#NOT#B1=C1", cat({a, b, c, {14, 22, 14, 3}})},
        {"(A1+B1)*C1", cat({a, b, {9, 4}, c, {11, 3}})},
    };
    for (const Case& x : cases) EXPECT_EQ(encode(x.text), x.codes) << x.text;
}

TEST_F(LotusFormulaTest, BadTextsAreRefusedWithTheirErrors) {
    // The parentheses balance, so only the depth can be the reason for the refusal; four levels
    // are accepted in the round trip below.
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "(";
    deep += "1";
    for (int i = 0; i < 200; ++i) deep += ")";
    std::string long_string = "\"" + std::string(1024, 'x') + "\"";
    // Comparisons do not chain: A1=B1=C1 is a syntax error and needs parentheses, which the
    // decoder writes in texts such as (A1<B1)=C1. Blanks between the parts are refused as well.
    struct Case {
        std::string text;
        int error;
    } cases[] = {
        {"@ABS()", WKE_ARGUMENT_COUNT},
        {"@IF(1,2)", WKE_ARGUMENT_COUNT},
        {"A1=B1=C1", WKE_SYNTAX},
        {"A1<B1>C1", WKE_SYNTAX},
        {"A1 + B1", WKE_COLUMN_BEYOND_IV},
        {"A8193", WKE_ROW_BEYOND_8192},
        {"A0", WKE_ROW_BEYOND_8192},
        {"IW1", WKE_COLUMN_BEYOND_IV},
        {"@FOO(1)", WKE_UNSUPPORTED_FUNCTION},
        {"@AVERAGE(1)", WKE_UNSUPPORTED_FUNCTION},
        {"1+\x01", WKE_BAD_CHARACTER},
        {".x", WKE_BAD_REAL},
        {"1e", WKE_BAD_REAL},
        {long_string, WKE_STRING_TOO_LONG},
        {"(1", WKE_SYNTAX},
        {"1)", WKE_SYNTAX},
        {"#XOR#1", WKE_COLUMN_BEYOND_IV},
        {"A!A1", WKE_ROW_BEYOND_8192},
        {deep, WKE_SYNTAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.text), Bytes{-c.error}) << c.text;
        EXPECT_TRUE(take_worksheet_error_flag()) << c.text;
    }
    // The limit includes the length word. Three integers of 3 bytes, two operators and the end
    // code make 12, so 2 + 12 is the smallest buffer that fits and 2 + 9 falls short.
    EXPECT_EQ(encode("1+2+3", 0, 0, 2 + 9), Bytes{-WKE_OUTPUT_FULL});
    EXPECT_EQ(encode("1+2+3", 0, 0, 2 + 12), cat({integer(1), integer(2), {9}, integer(3), {9, 3}}));
}

TEST_F(LotusFormulaTest, NamesEncodeAsTheirRanges) {
    ASSERT_EQ(add_range_name(&stream_, "DATA", 1, 0, 2, 9), 0);
    // X is also a column letter, which lets the X1 case below show that the name does not take
    // over the cell.
    ASSERT_EQ(add_range_name(&stream_, "X", 3, 3, 3, 3), 0);
    // A plain name gives relative corners and "$" before it absolute ones. The formula is at
    // column 0, row 0, so each offset equals the position itself: B1..C10 is columns 1 to 2, rows
    // 0 to 9.
    const Bytes relative = cat({{LOTUS_RANGE}, word(REL | 1), word(REL), word(REL | 2), word(REL | 9)});
    const Bytes absolute = cat({{LOTUS_RANGE}, word(1), word(0), word(2), word(9)});
    EXPECT_EQ(encode("@SUM(DATA)"), cat({relative, {80, 1, 3}}));
    EXPECT_EQ(encode("@SUM($DATA)"), cat({absolute, {80, 1, 3}}));
    // A name for one cell still encodes as a range with equal corners, not as a cell operand.
    EXPECT_EQ(encode("X+1"), cat({{LOTUS_RANGE}, word(REL | 3), word(REL | 3), word(REL | 3), word(REL | 3), integer(1),
                                  {9, 3}}));
    // A name is a whole word: cells that begin like it stay cells.
    EXPECT_EQ(encode("X1"), cat({cell(REL | 23, REL), {3}}));
    EXPECT_EQ(encode("DATA2"), Bytes{-WKE_ROW_BEYOND_8192});
}

TEST_F(LotusFormulaTest, EveryFunctionRowTravelsBothWays) {
    // Each row called with its count of arguments (three for the variable
    // ones): the code ends in its opcode (and count), and decodes back.
    for (int i = 0; i < LOTUS_FUNCTION_COUNT; ++i) {
        const LotusFunction& f = LotusFunctionTable[i];
        // The table must have a row for each opcode in sequence, so that a row's index is its
        // opcode less LOTUS_FIRST_FUNCTION.
        EXPECT_EQ(f.opcode, LOTUS_FIRST_FUNCTION + i);
        // Comparing addresses also catches a name given to two rows, since the lookup can return
        // only one of them.
        EXPECT_EQ(lotus_function_by_name(f.name), &f) << f.name;
        const int n = f.arguments == LOTUS_VARIABLE_ARGUMENTS ? 3 : f.arguments;
        std::string text = std::string(f.name) + "(";
        Bytes codes;
        for (int a = 0; a < n; ++a) {
            text += (a ? "," : "") + std::to_string(a + 1);
            codes = cat({codes, integer(a + 1)});
        }
        text += ")";
        codes.push_back(f.opcode);
        // The count goes between the opcode and the end code: @SUM(1,2,3) ends in 80, 3, 3, where
        // the first 3 is the count and the second the end.
        if (f.arguments == LOTUS_VARIABLE_ARGUMENTS) codes.push_back(n);
        codes.push_back(LOTUS_END);
        EXPECT_EQ(encode(text), codes) << text;
        EXPECT_EQ(decode(codes), text) << text;
    }
    // The function is in the table as @AVG; the longer name must not match it.
    EXPECT_EQ(lotus_function_by_name("@AVERAGE"), nullptr);
}

TEST_F(LotusFormulaTest, DecodedTextsEncodeAgainToThemselves) {
    // The name encodes with relative corners, yet from every cell tried below they must lead back
    // to the same range, or RATES would not be printed.
    ASSERT_EQ(add_range_name(&stream_, "RATES", 4, 10, 4, 20), 0);
    // The texts are in the decoder's own spelling, because other accepted forms come back changed:
    // "@pi()" would return as "@PI()". The redundant parentheses of ((((1)))) survive, as each
    // pair has its own code.
    const char* texts[] = {
        "(A1+B1)*2",
        "-$C$3^2+@ROUND(D4/3,2)",
        "@IF(A1>=0#AND##NOT#(B1=1),\"yes\",\"n\"\"o\")",
        "@SUM(A1..B5,$C$1..C$9,RATES)-@AVG(1.5,2.25e-10,-3)",
        "@VLOOKUP(A2,$E$1..$G$100,2)&\"x\"",
        "IV8192-A1+@PI()*@NOW()",
        "((((1))))",
        "@CHOOSE(A1,1,2,3,4,5,6,7,8,9,10)",
        "@DCOUNT(A1..C10,1,E1..E2)+@CELLPOINTER(\"row\")",
    };
    for (const char* text : texts) {
        // The first and last rows and columns give the longest offsets both ways: IV8192 is 255
        // columns and 8191 rows ahead of the first cell, and A1 as far behind the last.
        for (int row : {0, 2047, 8191})
            for (int column : {0, 100, 255}) {
                const Bytes codes = encode(text, column, row);
                // The check for an empty result must come before codes[0] is read; the next one
                // then tells an error, stored as a negative, from code.
                ASSERT_FALSE(codes.empty()) << text;
                ASSERT_GT(codes[0], -1) << text << " at " << column << "," << row;
                EXPECT_EQ(decode(codes, column, row), text) << text << " at " << column << "," << row;
            }
    }
}

TEST_F(LotusFormulaTest, RelativeWordsMatchTheirOffsets) {
    // The word is 0x8000 with the low 14 bits of target minus base: 4 - 5 = -1 gives 0x3fff, so
    // 0xbfff, and 0 - 8191 gives 0x2001, so 0xa001.
    struct Case {
        int target, base;
        unsigned word;
    } cases[] = {{5, 5, 0x8000}, {6, 5, 0x8001}, {4, 5, 0xbfff}, {0, 8191, 0xa001}, {8191, 0, 0x9fff}};
    for (const Case& c : cases) EXPECT_EQ(relative_address_word(c.target, c.base), c.word) << c.target << "-" << c.base;
}

}  // namespace
