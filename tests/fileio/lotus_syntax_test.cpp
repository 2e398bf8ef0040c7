// Formula texts between the program's grammar and the WK1 encoder's: a text
// Lotus reads as the program does goes to the encoder as it stands (its
// bytes in the file do not change); parentheses go where Lotus binds
// otherwise, DATE's year counts from 1900, a cell of the saved sheet loses
// its sheet part, checked operators take their forms; read back, DATE's
// year counts from year 0 again.
#include "tests/formula/formula_fixture.h"

#include <string>
#include <vector>

#include "fileio/lotus_syntax.h"
#include "model/date.h"

namespace {

using Form = LotusOperatorForm;

struct LotusSyntaxTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->lotus_mode = 1;
        define("TOTAL", "A1..B2");
    }
    // The Lotus text, or "!" and the refusal.
    std::string lotus(const std::string& text, std::vector<LotusOperatorCheck> checks = {}) {
        std::string out, refusal;
        if (!lotus_text_of_formula(book, 1, text, checks, &out, &refusal)) return "!" + refusal;
        return out;
    }
};

TEST_F(LotusSyntaxTest, TextsLotusReadsAlikeStayAsTheyAre) {
    const char* texts[] = {
        "=@SUM(A1..A3)*2",   "=(A1+B1)*2",  "=-A1^2+B1",       "=-2^2",        "=(-2)^2",
        "=1-2-3",            "=2*3+4/5",    "=$A$1+A$2+$A3",   "=TOTAL*2",     "=50%+A1%",
        "=@ROUND(A1/3,2)",   "=@PI",        "=@PI()",          "=2^(3^2)",     "=A1>=0#AND##NOT#(B1=1)",
        "=A1#AND#B1#OR#C1",  "=+A1*-B1",    "=(A1<B1)#OR#C1",  "=@IF(A1>2,@SUM(A1..B2),-1)",
        "=\"a\\\"b\"",       "=(@YEAR(A1)+1900)",
    };
    for (const char* text : texts) EXPECT_EQ(lotus(text), text);
    // A checked operator found as written stays as written.
    EXPECT_EQ(lotus("=\"a\"&A1", {{Form::AS_WRITTEN, ""}}), "=\"a\"&A1");
    EXPECT_EQ(lotus("=A1=B1", {{Form::AS_WRITTEN, ""}}), "=A1=B1");
}

TEST_F(LotusSyntaxTest, LotussGrammarGetsTheProgramsOrder) {
    const struct {
        const char* text;
        const char* lotus;
    } cases[] = {
        {"=2^3^2", "=(2^3)^2"},
        {"=-A1^2^3", "=-(A1^2)^3"},
        {"=1#OR#0#AND#0", "=1#OR#(0#AND#0)"},
        {"=#NOT#A1=B1", "=(#NOT#A1)=B1"},
        {"=#NOT#A1+1", "=(#NOT#A1)+1"},
        {"=2*#NOT#A1+1", "=(2*#NOT#A1)+1"},
        {"=A1<B1=C1", "=(A1<B1)=C1"},
        {"=A1=B1=C1", "=(A1=B1)=C1"},
        {"=A1=B1<C1", "=A1=(B1<C1)"},
        {"=A1&B1+C1", "=A1&(B1+C1)"},
        {"=@DATE(2024,2,29)", "=@DATE(2024-1900,2,29)"},
        {"=@DATE(A1#OR#B1,1,1)", "=@DATE((A1#OR#B1)-1900,1,1)"},
        {"=$A.$C$2*3", "=$C$2*3"},
        {"=@SUM(A.A1..$A.B2)", "=@SUM(A1..B2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(lotus(c.text), c.lotus) << c.text;
    const std::string two_digit = "=@DATE(" + std::to_string(expand_two_digit_year(24)) + "-1900,1,31)";
    EXPECT_EQ(lotus("=@DATE(24,1,31)"), two_digit);
    // The concatenation binds tighter than the comparison in Lotus: checked
    // after both its operands, "&" then the comparison.
    EXPECT_EQ(lotus("=A1&B1=C1", {{Form::EXACT, ""}, {Form::AS_WRITTEN, ""}}), "=A1&@EXACT(B1,C1)");
}

TEST_F(LotusSyntaxTest, CheckedOperatorsTakeTheirForms) {
    EXPECT_EQ(lotus("=A1=\"x\"", {{Form::EXACT, ""}}), "=@EXACT(A1,\"x\")");
    EXPECT_EQ(lotus("=A1<>\"x\"", {{Form::NOT_EXACT, ""}}), "=#NOT#@EXACT(A1,\"x\")");
    EXPECT_EQ(lotus("=A1<>\"x\"#AND#B1", {{Form::NOT_EXACT, ""}}), "=#NOT#@EXACT(A1,\"x\")#AND#B1");
    EXPECT_EQ(lotus("=(A1<>\"x\")+1", {{Form::NOT_EXACT, ""}}), "=(#NOT#@EXACT(A1,\"x\"))+1");
    EXPECT_EQ(lotus("=A1=\"x\"+1", {{Form::EXACT, ""}}), "=@EXACT(A1,\"x\"+1)");
    // The first refusal is the formula's.
    EXPECT_EQ(lotus("=(A1&B1)&(C1<D1)", {{Form::REFUSED, "one"}, {Form::REFUSED, "two"}, {Form::AS_WRITTEN, ""}}),
              "!one");
    // Texts Lotus lacks are the encoder's to refuse, unless a check refuses
    // first.
    EXPECT_EQ(lotus("=7%3"), "=7%3");
    EXPECT_EQ(lotus("=A1?1:2"), "=A1?1:2");
    EXPECT_EQ(lotus("=(A1&B1)?1:2", {{Form::REFUSED, "why"}}), "!why");
}

TEST_F(LotusSyntaxTest, DateYearsReadBackFromYearZero) {
    const struct {
        const char* lotus;
        const char* program;
    } cases[] = {
        {"=@DATE(124,2,29)", "=@DATE(124+1900,2,29)"},
        {"=@DATE(2024-1900,2,29)", "=@DATE(2024,2,29)"},
        {"=@DATE(1999,12,31)", "=@DATE(1999,12,31)"},
        {"=@DATE(A1,1,1)", "=@DATE(A1+1900,1,1)"},
        {"=@DATE((A1&B1)-1900,1,1)", "=@DATE((A1&B1),1,1)"},
        {"=@DATE(A1#OR#B1,1,1)", "=@DATE((A1#OR#B1)+1900,1,1)"},
        {"=@DATE(-5,1,1)", "=@DATE(-5+1900,1,1)"},
        {"=@DATE(1,2)", "=@DATE(1,2)"},
        {"=@SUM(A1..B2)-1900", "=@SUM(A1..B2)-1900"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(program_text_of_lotus_formula(book, c.lotus), c.program) << c.lotus;
        // A reader hands over every text the reading changes.
        if (std::string(c.program) != c.lotus) {
            EXPECT_TRUE(lotus_reading_respells(c.lotus)) << c.lotus;
        }
    }
    EXPECT_TRUE(lotus_reading_respells("=@date(124,1,1)"));
    EXPECT_TRUE(lotus_reading_respells("=1+@DATE (124,1,1)"));
}

// The readers parse and print again only the texts that name DATE: every
// other decoded text, the power chains and signs over powers among them,
// has the parentheses the program's grammar needs from the decoder
// (lotus_formula_test: DecodedTextsReadAsTheCodeInBothGrammars) and would
// be printed as it stands.
TEST_F(LotusSyntaxTest, DecodedTextsWithoutDateReadAsTheyStand) {
    const char* decoded[] = {
        "=(2^3)^2",           "=2^(3^2)",          "=(-2)^2",           "=2^(-2)",
        "=-2^2",              "=-$A$1^2+B1",       "=(A1#OR#B1)#AND#C1", "=A1#OR#(B1#AND#C1)",
        "=(#NOT#A1)=B1",      "=#NOT#(A1=B1)",     "=(A1&B1)=C1",       "=A1&(B1=C1)",
        "=(A1<B1)=C1",        "=A1=(B1<C1)",       "=(-1.5)^2",         "=-$A$1+((#NOT#$A$1)++$A$1)",
        "=@IF(D1>0,E1,-E1)",  "=@SUM(A1..E1)",     "=A1*B1*C1",         "=@DATEVALUE(\"1/2/3\")",
        "=\"@DATE(1,2,3)\"&A1", "=UPDATE+1",
    };
    for (const char* text : decoded) {
        EXPECT_FALSE(lotus_reading_respells(text)) << text;
        EXPECT_EQ(program_text_of_lotus_formula(book, text), text) << text;
    }
}

}  // namespace
