// The Excel reader on files of the peers and on BIFF files built byte by
// byte: every cell as xlrd reads it, formula texts, attributes, sheets,
// names, views, the refusals and what they leave.
#include "tests/fileio/xls_fixture.h"

#include "fileio/biff_tables.h"
#include "fileio/changed_cells.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/xls_reader.h"
#include "fileio/xls_writer.h"
#include "formula/recalc.h"
#include "model/date.h"
#include "fileio/file_locale.h"
#include "window/motif-util.h"
#include "model/range_name.h"
#include "model/settings.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include "model/range_attr.h"
#include "model/cell_size.h"

namespace {

struct XlsReaderTest : XlsTest {
    std::vector<int> books;
    void TearDown() override {
        for (int b : books) free_workbook(b);
        XlsTest::TearDown();
    }
    // The message of the last report: the reader's own (under "xls file
    // error") or the open dispatcher's.
    static int reported() {
        const int message = last_reported_message();
        return message == XLS_FILE_ERR ? last_biff_message() : message;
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

// The peer leaves WINDOW1's size at 0: the first sheet's view spans 15
// rows by 10 columns, not one cell.
TEST_F(XlsReaderTest, WindowWithoutASizeGivesTheDefaultView) {
    const int b = fresh();
    XlsViewState state;
    XlsLoadStatus status;
    ASSERT_EQ(load_xls_file(b, data("gnumeric_three.xls").c_str(), 0, &state, 0, &status), 1);
    ASSERT_TRUE(state.known);
    EXPECT_EQ(state.first_row, 1);
    EXPECT_EQ(state.first_column, 0);
    EXPECT_EQ(state.last_row, 15);
    EXPECT_EQ(state.last_column, 9);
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

// A BIFF3 or BIFF4 worksheet file built byte by byte.
std::string biff34_worksheet(unsigned version_id, unsigned xf_id) {
    std::string xf = XlsTest::record(xf_id, XlsTest::bytes({0, 0}) + XlsTest::words({0x0001, 0x0000, 0, 0, 0}));
    return XlsTest::bof(version_id, 0, 16) + xf + XlsTest::number(0x0203, 0, 0, 1.5) +
           XlsTest::label(0x0204, 0, 1, "three") + XlsTest::number(0x0203, 2, 3, -42) +
           XlsTest::record(0x027E, XlsTest::words({1, 0, 0}) + XlsTest::bytes({0x02 | (25 << 2), 0, 0, 0})) +
           XlsTest::eof();
}

TEST_F(XlsReaderTest, PlainBiff3AndBiff4FilesReadAsXlrdReadsThem) {
    const struct {
        const char* name;
        unsigned bof, xf;
    } cases[] = {{"three.xls", 0x0209, 0x0243}, {"four.xls", 0x0409, 0x0443}};
    for (const auto& c : cases) {
        write_file(path(c.name), biff34_worksheet(c.bof, c.xf));
        const int b = fresh();
        ASSERT_EQ(Xlsread(b, path(c.name).c_str(), 0), 1) << c.name;
        const Cells theirs = peer_cells(path(c.name));
        ASSERT_EQ(theirs.size(), 4u) << c.name;
        expect_same_cells(theirs, our_cells(b), c.name);
    }
}

// The workbook a refused file leaves: what it held before.
struct Refusal {
    const char* name;
    std::string bytes;
    int message;
};

TEST_F(XlsReaderTest, RefusedFilesGiveOneMessage) {
    const std::string sheet = number(0x0203, 0, 0, 7);
    std::string encrypted = biff5_workbook({{"S", sheet}}, record(0x002F, words({0, 0})));
    std::string biff2 = record(0x0009, words({2, 16})) + eof();
    std::string unknown_bof = record(0x0809, words({0x0200, 5, 0, 0})) + eof();
    std::string truncated = biff5_workbook({{"S", sheet}});
    truncated.resize(truncated.size() - 6);
    const Refusal cases[] = {
        {"encrypted.xls", encrypted, XLS_FILE_ENCRYPTED},
        {"biff2.xls", biff2, FILE_NOT_XLS},
        {"bof.xls", unknown_bof, XLS_UNKNOWN_EXCEL_FORMAT},
        {"truncated.xls", truncated, XLS_READING_RECORD},
        {"text.xls", "plain words, not a workbook\n", FILE_NOT_XLS},
    };
    for (const Refusal& c : cases) {
        write_file(path(c.name), c.bytes);
        const int b = fresh();
        XlsViewState state;
        XlsLoadStatus status;
        set_quiet_error_reporting(1);
        EXPECT_EQ(load_xls_file(b, path(c.name).c_str(), 0, &state, 0, &status), 0) << c.name;
        if (status == XLS_NOT_OPENED) report_not_xls(b, path(c.name).c_str());
        EXPECT_EQ(reported(), c.message) << c.name;
    }
    // BIFF2 and BIFF8 name their versions.
    EXPECT_EQ(open_xls_stream(path("biff2.xls").c_str(), "Book"), nullptr);
    EXPECT_EQ(detected_biff_version, 2);
    int status = -1;
    peer("biff8 '" + path("eight.xls") + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(open_xls_stream(path("eight.xls").c_str(), "Book"), nullptr);
    EXPECT_EQ(detected_biff_version, 97);
    EXPECT_EQ(Xlsread(fresh(), path("eight.xls").c_str(), 0), 0);
}

TEST_F(XlsReaderTest, MoreWorksheetsThanSheetsKeepsThoseThatFit) {
    std::vector<std::pair<std::string, std::string>> sheets;
    for (int i = 0; i < 4; ++i) sheets.push_back({"S" + std::to_string(i + 1), number(0x0203, 0, 0, i + 1)});
    write_file(path("four.xls"), biff5_workbook(sheets));
    const int b = fresh();
    XlsViewState state;
    XlsLoadStatus status;
    EXPECT_EQ(load_xls_file(b, path("four.xls").c_str(), 0, &state, 0, &status), 0);
    EXPECT_EQ(status, XLS_SHEETS_EXCEEDED);
    EXPECT_EQ(reported(), MAX_SHEETS_ERROR);
    EXPECT_EQ(workbook_by_number(b)->sheet_count, 3);
    const Cells cells = our_cells(b);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells.at({3, 1, 0}).number, 3);
}

TEST_F(XlsReaderTest, RecordEdgeCases) {
    // Charts are skipped (a chart sheet, an embedded chart), positions past
    // the sheet dropped, decimal labels made numbers, texts kept with their
    // quotes, backslashes and line ends, an XF past the table keeps the value.
    std::string chart = bof(0x0809, 0x0500, 0x20) + number(0x0203, 0, 0, 99) + eof();
    std::string one = number(0x0203, 0, 0, 1) + label(0x0204, 1, 0, "123") + label(0x0204, 2, 0, "12a") +
                      label(0x0204, 3, 0, "nan") + label(0x0204, 4, 0, "0x1A") +
                      label(0x0204, 5, 0, "say \"x\"\\\nnext") + number(0x0203, 16383, 0, 5) +
                      number(0x0203, 6, 0, 77, 4000) + record(0x005D, words({1, 0, 5, 0})) + chart +
                      number(0x0203, 7, 0, 8) + record(0x0055, words({0}));
    // A MULBLANK of XFs 21, 21, 22 is two ranges; a MULRK past the sheet's
    // columns stops there.
    std::string globals;
    for (int i = 0; i < 23; ++i)
        globals += record(0x00E0, words({0, 0, 0x0001, static_cast<unsigned>(i == 22 ? 3 : 0), 0, 0, 0, 0}));
    std::string two = record(0x00BE, words({0, 1, 21, 21, 22, 3}));
    std::string headed = bof(0x0809, 0x0500, 5) + globals;
    std::string file = biff5_workbook({{"One", one}, {"Two", two}}, globals);
    write_file(path("edges.xls"), file);
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, path("edges.xls").c_str(), 0), 1);
    const Cells cells = our_cells(b);
    EXPECT_EQ(cells.at({1, 2, 0}).kind, 'n');
    EXPECT_EQ(cells.at({1, 2, 0}).number, 123);
    CellAttributes a;
    cell_attributes(b, 1, 2, 0, &a);
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);
    EXPECT_EQ(cells.at({1, 3, 0}).text, "12a");
    EXPECT_EQ(cells.at({1, 4, 0}).text, "nan");
    EXPECT_EQ(cells.at({1, 5, 0}).text, "0x1A");
    EXPECT_EQ(cells.at({1, 6, 0}).text, "say \"x\"\\\nnext");
    EXPECT_EQ(cells.at({1, 7, 0}).number, 77);
    EXPECT_EQ(cells.at({1, 8, 0}).number, 8);
    EXPECT_FALSE(cells.count({1, 1, 0}) && cells.at({1, 1, 0}).number == 99);
    EXPECT_EQ(workbook_by_number(b)->sheet_count, 2);
    int justification = 0;
    range_justification_at(b, 2, 1, 1, &justification);
    EXPECT_EQ(justification, 0);
    range_justification_at(b, 2, 1, 3, &justification);
    EXPECT_EQ(justification, JUSTIFY_RIGHT);
    const RangeAttributeList& list = workbook_by_number(b)->range_attributes[RANGE_FONT_FAMILY];
    int boxes = 0;
    for (RangeAttributes* r = list.head; r; r = r->next) ++boxes;
    EXPECT_GE(boxes, 1);
}

TEST_F(XlsReaderTest, SharedFormulasConvertEveryMember) {
    // B1..B3 share A1*2 (relative: the cell to the left, times 2).
    std::string tokens = bytes({0x4C, 0x00, static_cast<char>(0xC0), static_cast<char>(0xFF)}) +
                         bytes({0x1E, 2, 0, 0x05});
    auto shared_cell = [&](int row) {
        std::string body = words({static_cast<unsigned>(row), 1, 0});
        put_double(&body, 0);
        body += words({0x0008}) + std::string(4, '\0') + words({5}) + bytes({0x01}) + words({0, 1});
        return record(0x0406, body);
    };
    std::string shrfmla = record(0x04BC, words({0, 2}) + bytes({1, 1}) + words({3}) +
                                             words({static_cast<unsigned>(tokens.size())}) + tokens);
    std::string sheet = number(0x0203, 0, 0, 1) + number(0x0203, 1, 0, 2) + number(0x0203, 2, 0, 3) +
                        shared_cell(0) + shrfmla + shared_cell(1) + shared_cell(2);
    write_file(path("shared.xls"), biff5_workbook({{"S", sheet}}));
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, path("shared.xls").c_str(), 0), 1);
    EXPECT_EQ(formula_at(1, 1, 1, b), "=A1*2");
    EXPECT_EQ(formula_at(1, 2, 1, b), "=A2*2");
    EXPECT_EQ(formula_at(1, 3, 1, b), "=A3*2");
    EXPECT_EQ(our_cells(b).at({1, 3, 1}).number, 6);
    // A second SHRFMLA without a formula waiting for it is refused.
    write_file(path("twice.xls"), biff5_workbook({{"S", sheet + shrfmla}}));
    EXPECT_EQ(Xlsread(fresh(), path("twice.xls").c_str(), 0), 0);
    EXPECT_EQ(reported(), XLS_MULTIPLY_DEFINED);
}

TEST_F(XlsReaderTest, UndecodableFormulasKeepExcelsResult) {
    // Array formula members (ptgExp without the shared flag) do not decode:
    // the cell keeps the number, text, boolean or error Excel computed.
    auto member = [&](int row, const std::string& result) {
        std::string body = words({static_cast<unsigned>(row), 0, 0}) + result + words({0}) + std::string(4, '\0') +
                           words({5}) + bytes({0x01}) + words({0, 0});
        return record(0x0406, body);
    };
    std::string number;
    put_double(&number, 0.1 + 0.2);
    const std::string ff = bytes({-1, -1});
    const std::string sheet = member(0, number) + member(1, bytes({0, 0, 0, 0, 0, 0}) + ff) +
                              record(0x0207, words({5}) + "hello") + member(2, bytes({1, 0, 1, 0, 0, 0}) + ff) +
                              member(3, bytes({2, 0, 42, 0, 0, 0}) + ff);
    write_file(path("results.xls"), biff5_workbook({{"S", sheet}}));
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, path("results.xls").c_str(), 0), 1);
    const Cells cells = our_cells(b);
    EXPECT_EQ(cells.at({1, 1, 0}).number, 0.1 + 0.2);
    EXPECT_EQ(cells.at({1, 2, 0}).text, "hello");
    EXPECT_EQ(cells.at({1, 3, 0}).text, "TRUE");
    EXPECT_EQ(cells.at({1, 4, 0}).text, "#N/A");
    EXPECT_EQ(formula_at(1, 1, 0, b), "");
}

// A FORMULA record of BIFF5 with its tokens and a result of 0, which the
// peers and the reader compute again.
std::string formula_record(int row, int column, const std::string& tokens, int xf = 0) {
    std::string body = XlsTest::words({static_cast<unsigned>(row), static_cast<unsigned>(column),
                                       static_cast<unsigned>(xf)});
    XlsTest::put_double(&body, 0);
    body += XlsTest::words({0}) + std::string(4, '\0') + XlsTest::words({static_cast<unsigned>(tokens.size())}) +
            tokens;
    return XlsTest::record(0x0006, body);
}

// Excel's order of operations, as tokens without parentheses give it: the
// values the reader computes are those Gnumeric and LibreOffice compute
// from the same file.
TEST_F(XlsReaderTest, ExcelOperatorsComputeAsInThePeers) {
    auto integer = [](unsigned v) { return "\x1E" + words({v}); };
    auto num = [](double v) {
        std::string out = "\x1F";
        put_double(&out, v);
        return out;
    };
    auto cell = [](int row, int column) {
        return "\x44" + words({0xC000u | static_cast<unsigned>(row)}) + bytes({column});
    };
    const std::string a1 = cell(0, 0), a2 = cell(1, 0), a3 = cell(2, 0);
    const std::string neg = "\x13", pow = "\x07", pct = "\x14";
    // Each case with whether Excel itself writes such tokens: LibreOffice
    // reads the others as their text without parentheses.
    const struct {
        std::string tokens;
        bool as_excel_writes;
    } cases[] = {
        {integer(2) + neg + integer(2) + pow, true},                      // -2^2 = 4
        {a1 + neg + integer(2) + pow, true},                              // -A1^2
        {num(-2) + integer(2) + pow, true},                               // a negative constant as the base
        {integer(2) + num(-2) + pow, true},                               // 2^-2
        {integer(2) + a1 + neg + pow, true},                              // 2^-A1
        {integer(50) + pct + pct, true},                                  // 50%%
        {a1 + neg + pct, true},                                           // -A1%
        {integer(2) + integer(3) + pow + integer(2) + pow, true},         // 2^3^2, left to right
        {a1 + a2 + "\x08" + a3 + "\x0B", true},                           // A1&A2=A3
        {a3 + a1 + a2 + "\x08" + "\x0B", true},                           // A3=A1&A2
        {num(0.1) + num(0.2) + "\x03", true},                             // 0.1+0.2
        {integer(1) + integer(2) + "\x03" + integer(3) + "\x05", false},  // (1+2)*3
        {integer(1) + integer(2) + integer(3) + "\x04" + "\x04", false},  // 1-(2-3)
        {integer(2) + integer(3) + integer(2) + pow + pow, false},        // 2^(3^2)
        {a1 + a2 + "\x03" + integer(2) + pow, false},                      // (A1+A2)^2
    };
    std::string sheet = number(0x0203, 0, 0, 3) + number(0x0203, 1, 0, 4) + label(0x0204, 2, 0, "x");
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < count; ++i) sheet += formula_record(i, 1, cases[i].tokens);
    const std::string file = path("operators.xls");
    write_file(file, biff5_workbook({{"Ops", sheet}}));
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, file.c_str(), 0), 1);
    recalc_now(b);
    auto seen = peer_values(file);
    for (const char* who : {"gnumeric", "calc"}) {
        for (int i = 0; i < count; ++i) {
            if (std::string(who) == "calc" && !cases[i].as_excel_writes) continue;
            const std::string key = std::string(who) + "|1|" + std::to_string(i + 1) + "|1";
            SCOPED_TRACE(key + " " + formula_at(1, i + 1, 1, b));
            ASSERT_TRUE(seen.count(key));
            const std::string& theirs = seen[key].first;
            CellValue value{};
            get_cell_value(b, 1, i + 1, 1, &value);
            ASSERT_EQ(value.form, VALUE_NUMBER);
            if (theirs == "TRUE" || theirs == "FALSE") {
                EXPECT_EQ(value.number, theirs == "TRUE" ? 1 : 0);
            } else {
                EXPECT_NEAR(value.number, strtod(theirs.c_str(), nullptr),
                            1e-12 * std::max(1.0, std::fabs(value.number)));
            }
        }
    }
}

// A number that is not finite (exponent 7FF in NUMBER, RK and MULRK, a
// label past the largest number) reaches no number cell: Excel's error
// text, or the label's text, with a warning naming the cell; the file
// opens, and the workbook saves and opens again.
TEST_F(XlsReaderTest, NumbersThatAreNotFiniteBecomeErrorTexts) {
    const unsigned rk_infinity = 0x7FF00000;
    std::string rk = words({1, 0, 0});
    put32(&rk, rk_infinity);
    std::string mulrk = words({2, 0, 0});
    put32(&mulrk, 0x3FF00000);  // 1
    mulrk += words({0});
    put32(&mulrk, 0x7FF80000);  // NaN
    mulrk += words({1});
    const std::string sheet = number(0x0203, 0, 0, std::nan("")) + number(0x0203, 0, 1, 1.0 / 0.0) +
                              number(0x0203, 0, 2, -1.0 / 0.0) + number(0x0203, 0, 3, 2.5) +
                              record(0x027E, rk) + record(0x00BD, mulrk) + label(0x0204, 3, 0, "1e999") +
                              label(0x0204, 3, 1, "-1e400");
    const std::string file = path("infinite.xls");
    write_file(file, biff5_workbook({{"S", sheet}}));
    const int b = fresh();
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    const int read = Xlsread(b, file.c_str(), 0);
    const std::string reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    ASSERT_EQ(read, 1);
    const struct {
        int row, column;
        const char* text;
    } cases[] = {{1, 0, "#NUM!"}, {1, 1, "#NUM!"}, {1, 2, "#NUM!"}, {2, 0, "#NUM!"},
                 {3, 1, "#NUM!"}, {4, 0, "1e999"}, {4, 1, "-1e400"}};
    for (const auto& c : cases) {
        const std::string address = cell_address_text(c.row, c.column);
        EXPECT_EQ(at(1, c.row, c.column, b), c.text) << address;
        EXPECT_NE(reports.find("Cell " + address + ", "), std::string::npos) << address << "\n" << reports;
    }
    EXPECT_EQ(at(1, 1, 3, b), "#2.5");
    EXPECT_EQ(at(1, 3, 0, b), "#1");
    EXPECT_EQ(reports.find("Cell D1"), std::string::npos);
    const std::string native = path("infinite.ql4");
    ASSERT_EQ(write_native_file(b, native.c_str(), 6, 0), 1);
    const int again = fresh();
    ASSERT_EQ(read_native_file(again, native.c_str()), 1);
    EXPECT_EQ(our_cells(again).size(), our_cells(b).size());
}

// A row as high as Excel allows (409.5 points) is higher than a native
// file holds: the native save keeps it as the highest and says so, and
// the saved file opens again.
TEST_F(XlsReaderTest, TallRowsSaveAsTheHighestNativeRows) {
    const std::string row = record(0x0208, words({2, 0, 1, 8190, 0, 0, 0, 0}));
    write_file(path("tall.xls"), biff5_workbook({{"S", number(0x0203, 2, 0, 1) + row}}));
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, path("tall.xls").c_str(), 0), 1);
    ASSERT_GT(row_height(b, 1, 3), 2000);
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(write_native_file(b, path("tall.ql4").c_str(), 6, 0), 1);
    const std::string reports = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    EXPECT_EQ(reports, "BAD_ROW_HEIGHT: ERROR: Save - illegal row height 3\n");
    const int again = fresh();
    ASSERT_EQ(read_native_file(again, path("tall.ql4").c_str()), 1);
    EXPECT_EQ(row_height(again, 1, 3), 2000);
}

// A file of the 1904 date system (Gnumeric's, DATEMODE 1): every date and
// time shows the calendar day and the time the peers show; other numbers
// and the formulas stay as they are. Written again, the file is of the
// 1900 system with the same days.
TEST_F(XlsReaderTest, DatesOfThe1904SystemKeepTheirCalendarDays) {
    const std::string file = data("gnumeric_1904.xls");
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, file.c_str(), 0), 1);
    recalc_now(b);
    // LibreOffice's dates (YYYY-MM-DD, with "THH:MM:SS") and times of day
    // (PTnnHmmMssS, hours counted from the start of the date system).
    auto seen = peer_values(file);
    int dates = 0, times = 0;
    for (int row = 1; row <= 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const std::string key = "calc|1|" + std::to_string(row) + "|" + std::to_string(column);
            SCOPED_TRACE(key + " " + seen[key].first);
            ASSERT_TRUE(seen.count(key));
            const std::string& theirs = seen[key].first;
            CellValue value{};
            get_cell_value(b, 1, row, column, &value);
            ASSERT_EQ(value.form, VALUE_NUMBER);
            int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
            fraction_to_time(value.number, &hours, &minutes, &seconds);
            char ours[64];
            if (theirs.size() >= 10 && theirs[4] == '-') {
                ASSERT_TRUE(serial_to_date(static_cast<int>(std::floor(value.number)), &year, &month, &day));
                snprintf(ours, sizeof ours, "%04d-%02d-%02d", year, month, day);
                if (theirs.size() > 10)
                    snprintf(ours + 10, sizeof ours - 10, "T%02d:%02d:%02d", hours, minutes, seconds);
                EXPECT_EQ(theirs, ours);
                ++dates;
            } else if (theirs.rfind("PT", 0) == 0) {
                int their_hours = 0, their_minutes = 0, their_seconds = 0;
                ASSERT_EQ(sscanf(theirs.c_str(), "PT%dH%dM%dS", &their_hours, &their_minutes, &their_seconds), 3);
                EXPECT_EQ(hours, their_hours % 24);
                EXPECT_EQ(minutes, their_minutes);
                EXPECT_EQ(seconds, their_seconds);
                ++times;
            } else {
                EXPECT_EQ(value.number, strtod(theirs.c_str(), nullptr));
            }
        }
    }
    EXPECT_GE(dates, 6);
    EXPECT_GE(times, 2);
    // xlrd reads the same calendar days in the file written again, which
    // counts from 1900.
    const std::string again = path("again.xls");
    ASSERT_EQ(Xlswrite(b, again.c_str(), 0, XLS_SAVE_WORKBOOK), 1);
    const std::string before = peer("dates '" + file + "'"), after = peer("dates '" + again + "'");
    EXPECT_EQ(before.rfind("datemode|1\n", 0), 0u) << before;
    EXPECT_EQ(after.rfind("datemode|0\n", 0), 0u) << after;
    // xlrd takes a value under 1 for a time of day in either system: the
    // lines with a year.
    auto days = [](const std::string& text) {
        std::set<std::string> out;
        size_t start = text.find('\n') + 1;
        while (start > 0 && start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            size_t field = 0;
            for (int bars = 0; field < line.size() && bars < 3; ++field)
                if (line[field] == '|') ++bars;
            if (line.compare(field, 2, "0|") != 0) out.insert(line);
            start = end + 1;
        }
        return out;
    };
    const std::set<std::string> days_before = days(before), days_after = days(after);
    EXPECT_TRUE(std::includes(days_after.begin(), days_after.end(), days_before.begin(), days_before.end()));
    EXPECT_TRUE(days_after.count("1|2|0|1904|1|1|0|0|0"));
    EXPECT_GE(days_before.size(), 6u);
}

// A worksheet chosen is sought where its BOUNDSHEET says; where that
// position misses (none, past the stream, into the globals, inside a
// record), the worksheets are taken in their order.
TEST_F(XlsReaderTest, BoundsheetPositionThatMissesTakesTheWorksheetsInOrder) {
    const std::string file = biff5_workbook({{"A", number(0x0203, 0, 0, 1)},
                                             {"B", number(0x0203, 0, 0, 2)},
                                             {"C", number(0x0203, 0, 0, 3)}});
    const size_t first = file.find(std::string("\x85\x00", 2));
    ASSERT_EQ(first, 12u);  // after the globals' BOF
    const long worksheet = static_cast<long>(read_u32_le(reinterpret_cast<const uint8_t*>(file.data() + first + 4)));
    const long misses[] = {0, 12, worksheet + 3, 0x7fff0000};
    for (const long position : misses) {
        std::string damaged = file;
        for (int sheet = 0; sheet < 3; ++sheet) {
            const size_t at = first + 4 + static_cast<size_t>(sheet) * 12;  // each BOUNDSHEET holds a name of one letter
            ASSERT_EQ(damaged.compare(at - 4, 2, std::string("\x85\x00", 2)), 0);
            for (int i = 0; i < 4; ++i) damaged[at + i] = static_cast<char>((position >> (8 * i)) & 0xFF);
        }
        write_file(path("bad.xls"), damaged);
        for (int choice = 1; choice <= 3; ++choice) {
            SCOPED_TRACE("position " + std::to_string(position) + ", worksheet " + std::to_string(choice));
            const int b = fresh();
            ASSERT_EQ(Xlsread(b, path("bad.xls").c_str(), choice), 1);
            EXPECT_EQ(our_cells(b).at({1, 1, 0}).number, choice);
            EXPECT_EQ(std::string(workbook_by_number(b)->sheets[0].name), std::string(1, 'A' + choice - 1));
        }
    }
}

// A workbook another program wrote, its sheet positions damaged: each
// worksheet chosen reads as from the whole file, as the other programs
// read it; all worksheets read in order as ever.
TEST_F(XlsReaderTest, DamagedSheetPositionsOfAPeerFile) {
    const std::string whole = read_file(data("gnumeric_three.xls"));
    const char* const names[] = {"Data", "Calc", "Notes"};
    for (const long shift : {-1L, 100L, 0x7fff0000L}) {
        std::string damaged = whole;
        for (const char* name : names) {
            // The BOUNDSHEET record: head, position, two bytes, the name's length and the name.
            const std::string tail = std::string(1, static_cast<char>(std::strlen(name))) + name;
            size_t at = damaged.find(tail);
            while (at != std::string::npos && (at < 10 || damaged.compare(at - 10, 2, std::string("\x85\x00", 2)) != 0))
                at = damaged.find(tail, at + 1);
            ASSERT_NE(at, std::string::npos) << name;
            uint8_t* position = reinterpret_cast<uint8_t*>(&damaged[at - 6]);
            write_u32_le(position, shift < 0 ? 0 : static_cast<uint32_t>(read_u32_le(position) + shift));
        }
        write_file(path("damaged.xls"), damaged);
        for (int choice = 0; choice <= 3; ++choice) {
            SCOPED_TRACE("shift " + std::to_string(shift) + ", worksheet " + std::to_string(choice));
            const int intact = fresh(), b = fresh();
            ASSERT_EQ(Xlsread(intact, data("gnumeric_three.xls").c_str(), choice), 1);
            ASSERT_EQ(Xlsread(b, path("damaged.xls").c_str(), choice), 1);
            const Workbook* w = workbook_by_number(b);
            ASSERT_EQ(w->sheet_count, workbook_by_number(intact)->sheet_count);
            for (int sheet = 0; sheet < w->sheet_count; ++sheet)
                EXPECT_STREQ(w->sheets[sheet].name, workbook_by_number(intact)->sheets[sheet].name);
            const Cells ours = our_cells(b), theirs = our_cells(intact);
            EXPECT_EQ(ours.size(), theirs.size());
            for (const auto& [place, seen] : theirs) {
                auto found = ours.find(place);
                ASSERT_NE(found, ours.end());
                EXPECT_EQ(found->second.kind, seen.kind);
                EXPECT_EQ(found->second.text, seen.text);
                if (seen.kind == 'n') {
                    EXPECT_EQ(found->second.number, seen.number);
                }
            }
        }
    }
}

// Every peer fixture cut short at each byte and with each byte flipped
// reads whole, or says why not with one of the reader's messages.
struct DamagedXlsTest : XlsReaderTest, ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedXlsTest, CutAndFlippedFilesAreReportedNotMisread) {
    const int allowed[] = {FILE_NOT_XLS,        XLS_READING_RECORD,      XLS_UNKNOWN_EXCEL_FORMAT,
                           XLS_FILE_ENCRYPTED,  XLS_MULTIPLY_DEFINED,    XLS_UNDEFINED_REFERENCE,
                           MAX_SHEETS_ERROR};
    const char* name = GetParam();
    const std::string original = read_file(data(name));
    ASSERT_FALSE(original.empty());
    const std::string file = path("damaged.xls");
    for (int flip = 0; flip < 2; ++flip) {
        for (size_t at = 0; at < original.size(); ++at) {
            std::string damaged = original;
            if (flip) damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
            else damaged.resize(at);
            write_file(file, damaged);
            const int b = create_workbook();
            XlsViewState state;
            XlsLoadStatus status;
            report_error(0, 10000, 0, nullptr, 0, nullptr);
            const int result = load_xls_file(b, file.c_str(), 0, &state, 0, &status);
            if (status == XLS_NOT_OPENED) report_not_xls(b, file.c_str());
            free_workbook(b);
            if (result == 1) continue;
            const int message = reported();
            EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), message), std::end(allowed))
                << name << (flip ? " flipped at " : " cut at ") << at << ": message " << message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PeerFiles, DamagedXlsTest,
                         ::testing::Values("gnumeric_small.xls", "gnumeric_three.xls", "sheetjs_biff5.xls"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST_F(XlsReaderTest, TraceOnStandardOutput) {
    setenv("XLS_DEBUG", "1", 1);
    testing::internal::CaptureStdout();
    Xlsread(fresh(), data("gnumeric_small.xls").c_str(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("XLS_DEBUG");
    EXPECT_EQ(out.rfind("\nXlsread\n", 0), 0u);
    EXPECT_NE(out.find(": BOF"), std::string::npos);
    EXPECT_NE(out.find(": BOUNDSHEET"), std::string::npos);
    EXPECT_NE(out.find("\nXlsread Fini\n"), std::string::npos);
}

}  // namespace

namespace {

// Gnumeric's Excel file of calls the program reads otherwise: COUNT with
// its "?" mark stays the formula's text, TRUNC with places, TEXT and
// COUNTIF call functions the program does not have; SUM and ROUND read as
// the file holds them. The reader counts the four and names the first.
TEST_F(XlsReaderTest, CellsReadOtherwiseAreCountedWithTheFirst) {
    const int b = fresh();
    const std::string file = data("gnumeric_lacking.xls");
    ASSERT_EQ(Xlsread(b, file.c_str(), 0), 1);
    EXPECT_EQ(at(1, 1, 5, b), "=@COUNT?(B1..D4)");
    EXPECT_EQ(formula_at(1, 2, 5, b), "=@TRUNC(3.14159,2)");
    EXPECT_EQ(formula_at(1, 5, 5, b), "=@SUM(B1..D4)");
    EXPECT_EQ(changed_cell_count(), 4);
    EXPECT_EQ(first_changed_cell(), "Cell F1, formula kept as text: unsupported function reference: @COUNT?");
    EXPECT_EQ(read_message(file.c_str()), "sheet read from " + file +
                                              "; 4 cells differ from the file, the first: Cell F1, formula kept as "
                                              "text: unsupported function reference: @COUNT?");
    // A file read as it is counts nothing, and the next read starts afresh.
    ASSERT_EQ(Xlsread(fresh(), data("gnumeric_small.xls").c_str(), 0), 1);
    EXPECT_EQ(changed_cell_count(), 0);
    EXPECT_EQ(read_message(file.c_str()), "");
}

// Each kind of cell read otherwise, alone in a file built by records: the
// reason the count names it by, and its sheet when the workbook has
// several.
TEST_F(XlsReaderTest, EachCellReadOtherwiseIsNamedWithItsReason) {
    // An array formula's member (ptgExp) does not decode: its value stays.
    std::string member = words({0, 0, 0});
    put_double(&member, 5);
    member = record(0x0406, member + words({0}) + std::string(4, '\0') + words({5}) + bytes({0x01}) + words({0, 0}));
    // TEXT(1,2): a function the program does not have.
    const std::string text_call = formula_record(0, 1, "\x1E" + words({1}) + "\x1E" + words({2}) + "\x21" + words({48}));
    // A token the decoder does not know gives a text that does not compile.
    const std::string unknown_token = formula_record(0, 2, "\x30");
    const struct {
        std::vector<std::pair<std::string, std::string>> sheets;
        std::string first;
    } cases[] = {
        {{{"S", member}}, "Cell A1, formula not read, its value kept"},
        {{{"S", number(0x0203, 0, 3, 1.0 / 0.0)}},
         std::string("Cell D1, value not kept: ") + message_text(FN_ERR_IEEE_INF_NAN)},
        {{{"S", unknown_token}}, std::string("Cell C1, formula kept as text: ") + message_text(SCAN_ERR_INVALID_LOTUS)},
        {{{"S", text_call}}, "Cell B1, function not installed: @TEXT"},
        {{{"One", number(0x0203, 0, 0, 1)}, {"Two", text_call}}, "Cell Two!B1, function not installed: @TEXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        write_file(path("one.xls"), biff5_workbook(c.sheets));
        ASSERT_EQ(Xlsread(fresh(), path("one.xls").c_str(), 0), 1);
        EXPECT_EQ(changed_cell_count(), 1);
        EXPECT_EQ(first_changed_cell(), c.first);
    }
}

}  // namespace
