// The Excel reader on files of the peers and on BIFF files built byte by
// byte: every cell as xlrd reads it, formula texts, attributes, sheets,
// names, views, the refusals and what they leave.
#include "tests/fileio/xls_fixture.h"

#include "fileio/biff_tables.h"
#include "fileio/xls_reader.h"
#include "fileio/file_locale.h"
#include "window/motif-util.h"
#include "model/range_name.h"
#include "model/settings.h"
#include <cmath>

namespace {

struct XlsReaderTest : XlsTest {
    std::vector<int> books;
    void TearDown() override {
        for (int b : books) free_workbook(b);
        XlsTest::TearDown();
    }
    int fresh() {
        const int b = create_workbook();
        books.push_back(b);
        return b;
    }
};

// Every cell xlrd reads is in the workbook with the same value. Labels
// that are decimal numbers become numbers; Excel's booleans become the
// texts TRUE and FALSE.
void expect_same_cells(const XlsTest::Cells& theirs, const XlsTest::Cells& ours, const std::string& file) {
    for (const auto& [position, seen] : theirs) {
        const auto [sheet, row, column] = position;
        SCOPED_TRACE(file + " sheet " + std::to_string(sheet) + " " + cell_address_text(row, column));
        auto found = ours.find(position);
        ASSERT_NE(found, ours.end());
        const XlsTest::Seen& mine = found->second;
        double number = 0;
        char* end = nullptr;
        if (seen.kind == 'n') {
            ASSERT_EQ(mine.kind, 'n');
            EXPECT_NEAR(mine.number, seen.number, 1e-9 * std::max(1.0, std::fabs(seen.number)));
        } else if (seen.kind == 's' && !seen.text.empty() && (number = strtod(seen.text.c_str(), &end), !*end) &&
                   seen.text.find_first_not_of("0123456789.-+eE") == std::string::npos) {
            ASSERT_EQ(mine.kind, 'n');
            EXPECT_EQ(mine.number, number);
        } else if (seen.kind == 's') {
            ASSERT_EQ(mine.kind, 's');
            EXPECT_EQ(mine.text, seen.text);
        } else if (seen.kind == 'b') {
            ASSERT_EQ(mine.kind, 's');
            EXPECT_EQ(mine.text, seen.number ? "TRUE" : "FALSE");
        }
    }
    for (const auto& [position, seen] : ours)
        EXPECT_TRUE(theirs.count(position)) << file << " has no cell at sheet " << std::get<0>(position) << " "
                                            << cell_address_text(std::get<1>(position), std::get<2>(position));
}

TEST_F(XlsReaderTest, PeerFilesGiveThePeersValues) {
    for (const char* name : {"gnumeric_small.xls", "gnumeric_three.xls", "sheetjs_biff5.xls"}) {
        const int b = fresh();
        ASSERT_EQ(Xlsread(b, data(name).c_str(), 0), 1) << name;
        expect_same_cells(peer_cells(data(name)), our_cells(b), name);
    }
}

TEST_F(XlsReaderTest, FormulasAreRewrittenToComputeTheSame) {
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, data("gnumeric_three.xls").c_str(), 0), 1);
    const struct {
        int sheet, row, column;
        const char* text;
    } cases[] = {
        {1, 6, 1, "=@SUM(B2..B5)"},
        {1, 6, 2, "=@AVG(C2..C5)"},
        {2, 1, 0, "=-@PV(-100,0.05,10)"},
        {2, 1, 1, "=@FV((-100)*-1,0.05,10)"},
        {2, 1, 2, "=-@PMT(1000,0.05,10)"},
        {2, 2, 0, "=@IRR(10%,Data!B8..Data!E8)"},
        {2, 2, 1, "=@MID(\"spreadsheet\",2-1,3)"},
        {2, 2, 2, "=@FIND(\"e\",\"spreadsheet\",0)+1"},
        {2, 3, 0, "=@COL(C1)+1"},
        {2, 3, 1, "=@VLOOKUP(\"Feb\",Data!A2..Data!B5,2-1)"},
        {2, 3, 2, "=@CHOOSE(2-1,10,20,30)"},
        {2, 4, 0, "=Data!B2*2"},
        {2, 4, 2, "=@SUM(Sales)"},
        {2, 6, 1, "=2**10"},
        {2, 6, 2, "=\"ab\"&\"cd\""},
        {2, 7, 0, "=@HLOOKUP(\"Sales\",Data!A1..Data!B5,3-1)"},
        {2, 8, 0, "=@DAY(Data!D2)"},
        {3, 2, 0, "=Total+1"},
    };
    for (const auto& c : cases) EXPECT_EQ(formula_at(c.sheet, c.row, c.column, b), c.text) << c.text;
    // The names, over the sheet they name.
    RangeRef sales;
    ASSERT_NE(find_range_name(b, "Sales", &sales), nullptr);
    EXPECT_STREQ(range_text(b, sales, 1), "$B$2..$B$5");
    ASSERT_NE(find_range_name(b, "Total", &sales), nullptr);
    EXPECT_EQ(range_sheet1(sales), 1);
}

TEST_F(XlsReaderTest, SheetsAttributesAndSizes) {
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, data("gnumeric_three.xls").c_str(), 0), 1);
    Workbook* w = workbook_by_number(b);
    ASSERT_EQ(w->sheet_count, 3);
    EXPECT_STREQ(w->sheets[0].name, "Data");
    EXPECT_STREQ(w->sheets[1].name, "Calc");
    EXPECT_STREQ(w->sheets[2].name, "Notes");
    EXPECT_EQ(w->compare_trailing_blanks, 1);
    EXPECT_EQ(w->lotus_mode, 0);
    EXPECT_EQ(w->modified, 0);

    CellAttributes a;
    // A1: bold Courier 12 in red, centred, a bottom border.
    cell_attributes(b, 1, 1, 0, &a);
    EXPECT_EQ(a.font_family, FONT_COURIER);
    EXPECT_EQ(a.font_style, FONT_STYLE_BOLD);
    EXPECT_EQ(a.font_size, 3);
    EXPECT_GT(a.foreground, 0);
    EXPECT_EQ(a.justification, JUSTIFY_RIGHT);
    EXPECT_GT(a.bottom_border_style, BORDER_NONE);
    // B2: bold italic on a solid yellow background, two places with commas.
    cell_attributes(b, 1, 2, 1, &a);
    EXPECT_EQ(a.font_style, FONT_STYLE_BOLD_ITALIC);
    EXPECT_EQ(a.format, NUMBER_FORMAT_COMMA);
    EXPECT_EQ(a.places, 2);
    EXPECT_GT(a.background, 0);
    unsigned short rgb[PALETTE_COLORS][3];
    palette_rgb(rgb);
    EXPECT_GT(rgb[a.background][0] >> 8, 0xC0);
    EXPECT_GT(rgb[a.background][1] >> 8, 0xC0);
    EXPECT_LT(rgb[a.background][2] >> 8, 0x40);
    // C2: a percentage in Times 14; D2: a date.
    cell_attributes(b, 1, 2, 2, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_PERCENT);
    EXPECT_EQ(a.font_family, FONT_TIMES_ROMAN);
    EXPECT_EQ(a.font_size, 4);
    cell_attributes(b, 1, 2, 3, &a);
    EXPECT_EQ(a.format, NUMBER_FORMAT_DD_MMM_YY);
    // A7: underlined with a top and a left border.
    cell_attributes(b, 1, 7, 0, &a);
    EXPECT_EQ(a.underline, UNDERLINE_SINGLE);
    EXPECT_GT(a.top_border_style, BORDER_NONE);
    EXPECT_GT(a.left_border_style, BORDER_NONE);
    // Widths, the hidden column F and row 10, the tall row 11.
    EXPECT_GT(column_width(b, 1, 1), column_width(b, 1, 0));
    EXPECT_GT(column_width(b, 1, 0), column_width(b, 1, 2));
    EXPECT_EQ(hidden_column_edge(b, 1, 5, nullptr, 0), 1);
    EXPECT_EQ(hidden_column_edge(b, 1, 4, nullptr, 0), 0);
    EXPECT_EQ(hidden_row_edge(b, 1, 10, nullptr, 0), 1);
    EXPECT_EQ(hidden_row_edge(b, 1, 9, nullptr, 0), 0);
    EXPECT_GT(row_height(b, 1, 11), 2 * row_height(b, 1, 9));
}

TEST_F(XlsReaderTest, OneSheetOfSeveral) {
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, data("gnumeric_three.xls").c_str(), 2), 1);
    Workbook* w = workbook_by_number(b);
    EXPECT_EQ(w->sheet_count, 1);
    EXPECT_STREQ(w->sheets[0].name, "Calc");
    // Its own cells are there; references to the sheets left out keep
    // Excel's values.
    EXPECT_EQ(formula_at(1, 1, 0, b), "=-@PV(-100,0.05,10)");
    EXPECT_EQ(formula_at(1, 4, 0, b), "");
    const Cells cells = our_cells(b);
    EXPECT_EQ(cells.at({1, 4, 0}).number, 2501);
    EXPECT_EQ(cells.at({1, 2, 1}).text, "pre");
    std::vector<std::string> names;
    list_xls_sheet_names(data("gnumeric_three.xls").c_str(),
                         [](void* out, const char* name) { static_cast<std::vector<std::string>*>(out)->push_back(name); },
                         &names);
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "Calc", "Notes"}));
}

}  // namespace
