// The formula scanner: token codes, texts and positions in native and Lotus
// mode, numbers under both decimal characters, words that are cells or
// names (with and without periods in names), strings, comments and the
// scanner's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/scanner.h"
#include "formula_fixture.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"

namespace {

// Options of a case: Lotus mode, periods in names, decimal comma.
enum ScanOption { NATIVE = 0, LOTUS = 1, PERIODS = 2, COMMA = 4 };

// A token as "code:text@position", "E<error>@position" for T_ERROR.
std::string describe(const FormulaToken& t) {
    if (t.code == T_ERROR) return "E" + std::to_string(t.error_code) + "@" + std::to_string(t.position);
    std::string s = std::to_string(t.code);
    if (token_owns_text(&t)) s += ":" + std::string(t.text);
    return s + "@" + std::to_string(t.position);
}

struct ScannerTest : FormulaBookTest {
    // Every token of the text up to and including T_END_OF_EXPR.
    std::string scan(const char* text, int options, int sheet = 1) {
        wb->lotus_mode = options & LOTUS ? 1 : 0;
        wb->allow_named_range_period = options & PERIODS ? 1 : 0;
        std::strcpy(wb->number_locale.decimal_point, options & COMMA ? "," : ".");
        start_formula_scan(text);
        std::string all;
        for (int guard = 0; guard < 100; guard++) {
            FormulaToken t;
            next_formula_token(&t, book, sheet);
            if (!all.empty()) all += " ";
            all += describe(t);
            bool end = t.code == T_END_OF_EXPR;
            free_token_text(&t);
            if (end) break;
        }
        return all;
    }
};

struct ScanCase {
    const char* text;
    int options;
    const char* tokens;
};

const ScanCase scan_cases[] = {
    // Ranges, cells and names.
    {"A1..B5", NATIVE, "33:A1@0 32@2 33:B5@4 40@6"},
    {"A1..B5", PERIODS, "33:A1@0 32@2 33:B5@4 40@6"},
    {"AAAA1 A12345678 A1B", NATIVE, "34:AAAA1@0 34:A12345678@6 34:A1B@16 40@19"},
    {"$A$1 $Z9 Z$9", NATIVE, "33:$A$1@0 33:$Z9@5 33:Z$9@9 40@12"},
    {"_x1 $ab", NATIVE, "34:_x1@0 34:$ab@4 40@7"},
    {"B!C3", NATIVE, "34:B@0 14@1 33:C3@2 40@4"},
    {"Sheet1.A1", NATIVE, "34:Sheet1@0 42@6 33:A1@7 40@9"},
    {"Sheet1.A1", PERIODS, "34:Sheet1.A1@0 40@9"},  // no sheet of that letters
    {"my.name", PERIODS, "34:my.name@0 40@7"},
    {"my.name", NATIVE, "34:my@0 42@2 34:name@3 40@7"},
    {"'my range'", NATIVE, "34:my range@0 40@10"},
    {"'it\\'s'", NATIVE, "34:it\\'s@0 40@7"},
    // Numbers.
    {"1e5 1e .5 1.5e-3", NATIVE, "37:1e5@0 37:1@4 34:e@5 37:.5@7 37:1.5e-3@10 40@16"},
    {"0x 0x1F 0XaB", NATIVE, "37:0@0 34:x@1 38:0x1F@3 38:0XaB@8 40@12"},
    {"1..2", NATIVE, "37:1@0 32@1 37:2@3 40@4"},
    {"1,5", NATIVE, "37:1@0 2@1 37:5@2 40@3"},
    {"1,5 ,5", COMMA, "37:1.5@0 37:.5@4 40@6"},
    {"1.5 f(a,b)", COMMA, "37:1.5@0 34:f@4 18@5 34:a@6 2@7 34:b@8 19@9 40@10"},
    // Strings and comments.
    {"\"a\\\"b\" x", NATIVE, "36:a\\\"b@0 34:x@7 40@8"},
    {"\"open", NATIVE, "36:open@0 40@5"},
    {"1 // a remark", NATIVE, "37:1@0 39: a remark@2 40@13"},
    {"@sum(1) @@ @", NATIVE, "35:sum@0 18@4 37:1@5 19@6 35:@@8 35:@11 40@12"},
    // Every operator outside Lotus mode.
    {"; : , ? # \\ + - * / % | ^ & ! ~ < > ( ) { } =", NATIVE,
     "0@0 1@2 2@4 3@6 4@8 5@10 6@12 7@14 8@16 9@18 10@20 11@22 12@24 13@26 14@28 15@30 16@32 17@34 "
     "18@36 19@38 20@40 21@42 22@44 40@45"},
    {"** && || << >> <= >= != <> == .. . ??", NATIVE,
     "23@0 24@3 25@6 26@9 27@12 28@15 29@18 30@21 30@24 31@27 32@30 42@33 43@35 40@37"},
    {"??", NATIVE, "43@0 40@2"},
    {"#AND# #or# #Not# #x", NATIVE, "24@0 25@6 14@11 4@17 34:x@18 40@19"},
    // Lotus mode: the Lotus spellings are accepted, the others refused.
    {"#and# ^ <> #or# #not#", LOTUS, "24@0 23@6 30@8 25@11 14@16 40@21"},
    {"&& ! ; :", LOTUS, "E210@0 E210@3 E210@5 E210@7 40@8"},
    {"? # \\ | || ~ { } ** == != << >>", LOTUS,
     "E210@0 E210@2 E210@4 E210@6 E210@8 E210@11 E210@13 E210@15 E210@17 E210@20 E210@23 E210@26 E210@29 "
     "40@31"},
    {"+ - * / % & < > <= >= = ..", LOTUS, "6@0 7@2 8@4 9@6 10@8 13@10 16@12 17@14 28@16 29@19 22@22 32@24 40@26"},
    // The invalid reference has no Lotus spelling that reads back.
    {"?? 1", LOTUS, "E210@0 37:1@3 40@4"},
    // Invalid bytes; blanks include tab, line feed, vertical tab, backspace.
    {"1[2", NATIVE, "37:1@0 E209@1 37:2@2 40@3"},
    {"\t\n\v\b1\r", NATIVE, "37:1@4 E209@5 40@6"},
    {"`]\x7f", NATIVE, "E209@0 E209@1 E209@2 40@3"},
};

TEST_F(ScannerTest, TokenStreams) {
    for (const ScanCase& c : scan_cases) {
        EXPECT_EQ(scan(c.text, c.options), c.tokens) << "text: " << c.text << " options " << c.options;
    }
}

TEST_F(ScannerTest, RefusedOperatorCarriesTheCatalogueText) {
    wb->lotus_mode = 1;
    start_formula_scan("1&&2");
    FormulaToken t;
    next_formula_token(&t, book, 1);
    free_token_text(&t);
    next_formula_token(&t, book, 1);
    ASSERT_EQ(t.code, static_cast<uint32_t>(T_ERROR));
    EXPECT_EQ(t.error_code, static_cast<uint32_t>(SCAN_ERR_INVALID_LOTUS));
    EXPECT_STREQ(t.text, message_text(SCAN_ERR_INVALID_LOTUS));
    EXPECT_FALSE(token_owns_text(&t));
    // The scan goes on after the refused operator.
    next_formula_token(&t, book, 1);
    EXPECT_EQ(describe(t), "37:2@3");
    free_token_text(&t);
}

TEST_F(ScannerTest, DecimalSeparatorBecomesAPoint) {
    // The number text is read in the "C" conventions: its separator is ".",
    // whatever the workbook writes and the program's decimal point.
    decimal_point_char = ',';
    std::string native = scan("2.25", NATIVE);
    std::string comma = scan("2,25", COMMA);
    decimal_point_char = '.';
    EXPECT_EQ(native, "37:2.25@0 40@4");
    EXPECT_EQ(comma, "37:2.25@0 40@4");
}

TEST_F(ScannerTest, PeriodsAllowedSplitSheetQualifiedWordsOnly) {
    // A word with periods that reads as a range stops at its first period;
    // one that does not stays a name.
    EXPECT_EQ(scan("A.B5..C.D6", PERIODS), "33:A@0 42@1 33:B5@2 32@4 33:C@6 42@7 33:D6@8 40@10");
    EXPECT_EQ(scan("tax.rate2", PERIODS), "34:tax.rate2@0 40@9");
    // A word holding only the first corner of a range stops at the dots.
    EXPECT_EQ(scan("A1..B!C3", PERIODS), "33:A1@0 32@2 34:B@4 14@5 33:C3@6 40@8");
    EXPECT_EQ(scan("B.A1..@F(1)", PERIODS), "33:B@0 42@1 33:A1@2 32@4 35:F@6 18@8 37:1@9 19@10 40@11");
    EXPECT_EQ(scan("a..b", PERIODS), "34:a..b@0 40@4");
    // Sheet names in naming mode 2 are looked up.
    wb->sheet_naming = 2;
    EXPECT_EQ(scan("Data_3.B2", PERIODS), "33:Data_3@0 42@6 33:B2@7 40@9");
    EXPECT_EQ(scan("Nosuch.B2", PERIODS), "34:Nosuch.B2@0 40@9");
}

TEST_F(ScannerTest, CellShapeUsesLettersWithoutDiacritic) {
    // "\xc9" (E acute in Latin-1) is a letter for words but not for cells.
    EXPECT_EQ(scan("\xc9" "1 A\xc9" "1 \xd0" "1", NATIVE), "34:\xc9" "1@0 34:A\xc9" "1@3 33:\xd0" "1@7 40@9");
}

TEST_F(ScannerTest, OperatorTokenMadeByHand) {
    start_formula_scan("abc");
    FormulaToken t;
    make_operator_token(&t, book, 1, T_SEMICOLON, 2);
    EXPECT_EQ(describe(t), "0@0");
    EXPECT_EQ(formula_scan_position(), 2u);
    wb->lotus_mode = 1;
    make_operator_token(&t, book, 0, T_PLUS, 1);
    EXPECT_EQ(describe(t), "6@2");
    start_formula_scan("abc");
    make_operator_token(&t, book, 1, T_SEMICOLON, 1);
    EXPECT_EQ(describe(t), "E210@0");
    // Not in Lotus mode: the token keeps its code and the 209 of every token.
    wb->lotus_mode = 0;
    make_operator_token(&t, book, 1, T_SEMICOLON, 1);
    EXPECT_EQ(t.code, static_cast<uint32_t>(T_SEMICOLON));
    EXPECT_EQ(t.error_code, static_cast<uint32_t>(SCAN_ERR_BAD_CHAR));
}

}  // namespace
