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
#include <algorithm>
#include <cmath>
#include "model/range_attr.h"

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

TEST_F(XlsReaderTest, BoundsheetPositionMustStartAWorksheet) {
    std::string file = biff5_workbook({{"A", number(0x0203, 0, 0, 1)}, {"B", number(0x0203, 0, 0, 2)}});
    write_file(path("good.xls"), file);
    const int b = fresh();
    ASSERT_EQ(Xlsread(b, path("good.xls").c_str(), 2), 1);
    EXPECT_EQ(our_cells(b).at({1, 1, 0}).number, 2);
    // The second sheet's position pointing back into the globals.
    const size_t second = file.find(std::string("\x85\x00", 2), file.find(std::string("\x85\x00", 2)) + 1);
    ASSERT_NE(second, std::string::npos);
    file[second + 4] = 12;  // the first BOUNDSHEET
    file[second + 5] = 0;
    write_file(path("bad.xls"), file);
    EXPECT_EQ(Xlsread(fresh(), path("bad.xls").c_str(), 2), 0);
    EXPECT_EQ(reported(), XLS_READING_RECORD);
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
