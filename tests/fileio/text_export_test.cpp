// The plain-text layout with title rows and columns and given line counts,
// byte for byte, and the text export saved beside its target.
#include "tests/formula/formula_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fileio/text_export.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

struct TextExportTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        // A: 11 characters, B and C: 6, D: 4.
        set_column_width(book, 1, 0, 1000);
        set_column_width(book, 1, 1, 500);
        set_column_width(book, 1, 2, 500);
        set_column_width(book, 1, 3, 300);
        CellAttributes right = {};
        right.justification = JUSTIFY_RIGHT;
        right.format = NUMBER_FORMAT_FIXED;
        EXPECT_TRUE(set_cell_text(book, 1, 1, 0, "Name", nullptr));
        EXPECT_TRUE(set_cell_text(book, 1, 1, 1, "Q1", nullptr));
        EXPECT_TRUE(set_cell_text(book, 1, 1, 2, "Q2", nullptr));
        EXPECT_TRUE(set_cell_text(book, 1, 2, 0, "north", nullptr));
        EXPECT_TRUE(set_cell_number(book, 1, 2, 1, 12, &right));
        EXPECT_TRUE(set_cell_number(book, 1, 2, 2, 7, &right));
        // Spills over C and D.
        EXPECT_TRUE(set_cell_text(book, 1, 3, 0, "south", nullptr));
        EXPECT_TRUE(set_cell_text(book, 1, 3, 1, "a long remark", nullptr));
        EXPECT_TRUE(set_cell_number(book, 1, 4, 0, 42, &right));
        set_row_height(book, 1, 4, 300);
        EXPECT_TRUE(set_cell_text(book, 1, 5, 0, "end", nullptr));
        // Without a window there are no pixel extents: the spill is made here.
        create_alias_cell(book, 1, 3, 2, 3, 1);
        create_alias_cell(book, 1, 3, 3, 3, 1);
    }
    RangeRef range(const char* text) {
        RangeRef r;
        EXPECT_TRUE(parse_range(book, text, 1, &r));
        return r;
    }
    static std::string take(char* text) {
        std::string s = text ? text : "<none>";
        QLfree(text);
        return s;
    }
};

TEST_F(TextExportTest, PlainLayoutByteForByte) {
    // 42 right-justified ends at position 9 of the 11-character column; the
    // remark spills over C and D; the row of height 300 leaves two lines.
    EXPECT_EQ(take(format_range_as_text(book, range("A1..D5"))),
              "Name       Q1    Q2\n"
              "north         12     7\n"
              "south      a long remark\n"
              "        42\n"
              "\n"
              "\n"
              "end\n");
}

TEST_F(TextExportTest, TitleRowsAndColumnsStandBeforeTheBody) {
    RangeRef titles = range("A1..A1");
    TextTitleRows rows = {1, 1};
    // Body C3..D5 with column A in front and row 1 on top.
    EXPECT_EQ(take(format_range_as_text(book, range("C3..D5"), &titles, &rows)),
              "Name       Q2\n"
              "south       remark\n"
              "        42\n"
              "\n"
              "\n"
              "end\n");
    // A range starting inside the titles starts its body after them.
    EXPECT_EQ(take(format_range_as_text(book, range("A1..C2"), &titles, &rows)),
              "Name       Q1    Q2\n"
              "north         12     7\n");
}

TEST_F(TextExportTest, GivenLineCountsRuleTheRows) {
    TextTitleRows rows = {1, 1};
    const int title_lines[1] = {2};
    // Row 3 left out (count 0), row 4 one line, its height adds two.
    const int body_lines[3] = {1, 0, 1};
    EXPECT_EQ(take(format_range_as_text(book, range("A2..B4"), nullptr, &rows, title_lines, body_lines)),
              "Name       Q1\n"
              "\n"
              "north         12\n"
              "        42\n");
}

TEST_F(TextExportTest, RangeInsideTheTitleColumnsGivesNothing) {
    RangeRef titles = range("A1..B1");
    EXPECT_EQ(take(format_range_as_text(book, range("A1..B5"), &titles)), "");
    TextDestination none = {open_memory_text(nullptr, "w"), nullptr, 0};
    EXPECT_EQ(layout_range_text(book, &none, range("A1..B5"), &titles), 0);
    EXPECT_EQ(take(close_memory_text(none.memory)), "");
}

TEST_F(TextExportTest, ExportWritesTheFileAndKeepsTheOldOneOnFailure) {
    char dir[] = "/tmp/qell-export-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/out.txt";
    {
        std::ofstream old(path);
        old << "old contents\n";
    }
    ASSERT_EQ(export_range_text(book, path.c_str(), range("A1..C2")), 1);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Name       Q1    Q2\nnorth         12     7\n");

    // A directory cannot be written over: reported, nothing left behind.
    const std::string sub = std::string(dir) + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    set_quiet_error_reporting(1);
    EXPECT_EQ(export_range_text(book, sub.c_str(), range("A1..C2")), 0);
    EXPECT_EQ(last_reported_message(), BAD_FILE_WRITE);
    set_quiet_error_reporting(0);
    EXPECT_EQ(system((std::string("test $(ls -A ") + dir + " | wc -l) -eq 2").c_str()), 0);
    rmdir(sub.c_str());
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
