// Formula texts respelled between the current syntax and the old syntax of
// version-4 files.
#include <gtest/gtest.h>

#include <string>

#include "fileio/old_syntax.h"
#include "model/cell.h"

namespace {

class OldSyntaxTest : public ::testing::Test {
protected:
    void SetUp() override { wb = create_workbook(); }
    void TearDown() override { free_workbook(wb); }
    std::string respell(const char* text, int mode) {
        char out[512];
        size_t length = respell_formula_old_syntax(wb, 1, mode, text, out, sizeof out);
        EXPECT_LT(length, sizeof out);
        return out;
    }
    int wb = 0;
};

TEST_F(OldSyntaxTest, YearCallsBothWays) {
    const struct {
        const char* text;
        int mode;
        const char* result;
    } cases[] = {
        {"=@YEAR(A1)", RESPELL_FROM_OLD, "=(@YEAR(A1)-1900)"},
        // The group the other direction writes is the call alone again.
        {"=(@YEAR(A1)+1900)", RESPELL_FROM_OLD, "=@YEAR(A1)"},
        {"=YEAR(B2)*2", RESPELL_TO_OLD, "=(@YEAR(B2)+1900)*2"},
        {"=(@YEAR(B2)-1900)*2", RESPELL_TO_OLD, "=@YEAR(B2)*2"},
        {"=(@YEAR(@MAX(A1,(B1)))+1900)", RESPELL_FROM_OLD, "=@YEAR(@MAX(A1,(B1)))"},
        // Anything else in the group keeps the correction.
        {"=(@YEAR(A1)+1900+1)", RESPELL_FROM_OLD, "=((@YEAR(A1)-1900)+1900+1)"},
        {"=(1+@YEAR(A1)+1900)", RESPELL_FROM_OLD, "=(1+(@YEAR(A1)))"},
        {"=(@YEAR(A1)-1900)", RESPELL_FROM_OLD, "=((@YEAR(A1)-1900)-1900)"},
        {"=year(A1)", RESPELL_TO_OLD, "=(@year(A1)+1900)"},
        {"=YEAR(MAX(A1,B1))", RESPELL_FROM_OLD, "=(@YEAR(@MAX(A1,B1))-1900)"},
    };
    for (const auto& c : cases) EXPECT_EQ(respell(c.text, c.mode), c.result) << c.text;
}

TEST_F(OldSyntaxTest, NamesStringsOperatorsAndComments) {
    // A name before "(" is a call and gets "@"; a range name does not.
    EXPECT_EQ(respell("=SUM(total)+rate", RESPELL_TO_OLD), "=@SUM(total)+rate");
    // Strings and quoted names keep their quotes and escapes.
    EXPECT_EQ(respell("=\"a \\\"b\\\"\"&'my name'", RESPELL_TO_OLD), "=\"a \\\"b\\\"\"&'my name'");
    EXPECT_EQ(respell("=A1..B2;A1>0\\C3", RESPELL_TO_OLD), "=A1..B2;A1>0\\C3");
    EXPECT_EQ(respell("=A1+1 // a comment (x", RESPELL_TO_OLD), "=A1+1// a comment (x");
    EXPECT_EQ(respell("=!A1&&B1||C1", RESPELL_TO_OLD), "=!A1&&B1||C1");
    workbook_by_number(wb)->lotus_mode = 1;
    EXPECT_EQ(respell("=!A1&&B1||C1", RESPELL_TO_OLD), "=#NOT#A1#AND#B1#OR#C1");
    EXPECT_EQ(respell("=A1<>B1#OR#A1!=C1#OR#A1==B1#OR#A1**2=1", RESPELL_TO_OLD),
              "=A1<>B1#OR#A1<>C1#OR#A1=B1#OR#A1^2=1");
    EXPECT_EQ(workbook_by_number(wb)->lotus_mode, 1);
}

TEST_F(OldSyntaxTest, NeverWritesPastItsOutput) {
    // Every YEAR grows by eight characters and every call by "@".
    std::string text = "=";
    for (int i = 0; i < 40; ++i) text += (i ? "+" : "") + std::string("YEAR(A1)");
    std::string expected = "=";
    for (int i = 0; i < 40; ++i) expected += (i ? "+" : "") + std::string("(@YEAR(A1)+1900)");
    for (size_t size : {size_t{1}, size_t{16}, text.size() + 1, expected.size()}) {
        std::string out(size + 8, '#');
        size_t length = respell_formula_old_syntax(wb, 1, RESPELL_TO_OLD, text.c_str(), out.data(), size);
        EXPECT_EQ(length, expected.size());
        EXPECT_EQ(out.substr(size), std::string(8, '#')) << size;
        EXPECT_EQ(std::string(out.c_str()), expected.substr(0, size - 1));
    }
    std::string out(expected.size() + 1, '\0');
    respell_formula_old_syntax(wb, 1, RESPELL_TO_OLD, text.c_str(), out.data(), out.size());
    EXPECT_EQ(std::string(out.c_str()), expected);
}

}  // namespace
