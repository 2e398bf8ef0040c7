// The legacy line format read into a workbook without a window: files of
// every version with their defaults, widths, formats, sections, charts and
// cells; the refusals of a bad header, an unknown version and a line the
// format does not allow; lines, fields and formulas of any length; and the
// code converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/legacy_codes.h"
#include "fileio/legacy_reader.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/page_setup.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/wb_options.h"
#include "tests/support/file_text.h"

namespace {

// Checks the reader of the old text workbook format by writing short files from string literals
// and comparing the workbook that comes out. A test hands a whole file text to read(), which
// stores it in a temporary folder and loads it into book_ and view_. The helpers then look up
// cells of sheet 1 by address, while widths, charts and page setup are asked of the model
// directly. Reads within one test share book_ and view_, so a test that needs a clean start makes
// a new workbook first. The operator rewriting and the code converters are also called directly,
// without a file.
class LegacyFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/qell-legacy-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        book_ = create_workbook();
        ASSERT_GT(book_, 0);
        // Refused files would otherwise print their reports during the run. last_reported_message
        // still answers in quiet mode, which is what the refusal tests rely on.
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        free_workbook(book_);
        std::string command = "rm -rf '" + dir_ + "'";
        // A folder that cannot be removed fails the test without stopping the teardown, since
        // ADD_FAILURE is not fatal.
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    }
    // Writes the text as a file and reads it: the reader's answer.
    int read(const std::string& text, const char* name = "book.ql") {
        // The default name is the same for each call, so a second read in a test overwrites the
        // file of the first.
        path_ = dir_ + "/" + name;
        write_file_text(path_, text);
        return load_v2_file(book_, path_.c_str(), &view_, 0);
    }
    // The edit text of a cell of sheet 1, "" for none.
    std::string cell(const char* address) {
        int row = 0, column = 0;
        EXPECT_TRUE(parse_cell_address(address, &row, &column)) << address;
        CellRecord* record = find_cell(book_, 1, row, column);
        // An address without a cell gives the same "" as a cell without edit text. A test that
        // must tell them apart calls find_cell itself.
        if (!record) return "";
        const char* text = cell_edit_text(book_, record);
        return text ? text : "";
    }
    // The stored text of a text cell of sheet 1, whatever its length.
    std::string label(const char* address) {
        int row = 0, column = 0;
        parse_cell_address(address, &row, &column);
        CellRecord* record = find_cell(book_, 1, row, column);
        if (!record) return "";
        // Much larger than the 100000 character label of the long-line test, so a shortened result
        // comes from the model and not from this buffer. The string is built before the vector is
        // destroyed.
        std::vector<char> out(300000);
        return copy_cell_text(record, out.data(), out.size());
    }
    CellAttributes attributes(const char* address) {
        int row = 0, column = 0;
        parse_cell_address(address, &row, &column);
        // Zeroed first, then filled by cell_attributes. This also serves addresses without a cell
        // line, such as B3 in the version two test, which has only a format line over it.
        CellAttributes a{};
        cell_attributes(book_, 1, row, column, &a);
        return a;
    }
    std::string dir_;
    std::string path_;
    int book_ = 0;
    // Filled by the reader with what belongs to a window and not to the workbook: the cursor, the
    // top left position and the title rows and columns.
    LegacyViewState view_{};
};

// The sheet defaults line of each version reaches the workbook.
TEST_F(LegacyFileTest, DefaultsLineOfEachVersion) {
    // A width of n is stored as n * 100 + 57: 12 gives 1257, 0 gives 57, and 300 would give 30057
    // but is cut to 25500. Version 3 lines put the style before the places, so "e:2:4:300" is
    // style 2 with 4 places. The 99 places of the 3.1 line are cut to 15.
    const struct {
        const char* file;
        int format, places, width, recalc, constraint, style, protection, auto_move, grid;
    } cases[] = {
        // Lines without a style keep the workbook's (the settings' normal).
        {"QL v1.2\nD:f:3:12:1:7:7\n", NUMBER_FORMAT_FIXED, 3, 1257, 1, 0, FONT_STYLE_NORMAL, 0, 0, 0},
        {"QL v2.3\n\n\nD:$:2:9:0:0:0:1\n", NUMBER_FORMAT_DOLLARS, 2, 957, 0, 1, FONT_STYLE_NORMAL, 0, 0, 0},
        {"QL v3.0\nD:e:2:4:300:1:0:0:1\n", NUMBER_FORMAT_SCIENTIFIC, 4, 25500, 1, 1, 2, 0, 0, 0},
        {"QL v3.1\nD:%:3:99:8:1:5:1:5:0:1:1\n", NUMBER_FORMAT_PERCENT, 15, 857, 1, 0, 3, 1, 1, 1},
        // A field that is no number ends the line: it and the rest count as 0.
        {"QL v3.1\nD:g:1:2:x:1:5:1:5:1:1:1\n", NUMBER_FORMAT_GENERAL, 2, 57, 0, 0, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new workbook for each case, so that a default set by the previous line cannot pass for
        // one set by this line. TearDown frees the last one.
        free_workbook(book_);
        book_ = create_workbook();
        ASSERT_EQ(read(c.file), 1) << c.file;
        int format = 0, places = 0, style = 0;
        default_format(book_, &format, &places);
        default_font_style(book_, &style);
        Workbook* wb = workbook_by_number(book_);
        EXPECT_EQ(format, c.format) << c.file;
        EXPECT_EQ(places, c.places) << c.file;
        EXPECT_EQ(default_column_width(book_), c.width) << c.file;
        EXPECT_EQ(wb->recalc_mode, c.recalc) << c.file;
        EXPECT_EQ(wb->constraint_checking, c.constraint) << c.file;
        EXPECT_EQ(style, c.style) << c.file;
        EXPECT_EQ(wb->protection_level, c.protection) << c.file;
        EXPECT_EQ(wb->auto_move, c.auto_move) << c.file;
        EXPECT_EQ(wb->grid_display, c.grid) << c.file;
        EXPECT_EQ(wb->compare_trailing_blanks, 0) << c.file;
        // Loading sets defaults through the model, yet the workbook must not count as changed by
        // the user afterwards.
        EXPECT_EQ(wb->modified, 0) << c.file;
    }
}

TEST_F(LegacyFileTest, WidthBlockFormatLinesAndCellsOfVersionOne) {
    ASSERT_EQ(read("QL v1.2\nD:g:2:9:1:0:0\n4:2:7:3\n3:12\n253:0\n"
                   "A1 (f:2) =1+2\nB1 (g:0) 'left\nC1 (g:0) \"right\nD1 (g:0) ^mid\n"),
              1);
    for (int column = 0; column < 3; ++column) EXPECT_EQ(stored_column_width(book_, 1, column), 1257);
    // -1 means that the column has no width of its own. A run of width 0 leaves its columns that
    // way, so they follow the workbook default.
    for (int column : {3, 100, 255}) EXPECT_EQ(stored_column_width(book_, 1, column), -1) << column;
    EXPECT_EQ(view_.position_read, 1);
    EXPECT_EQ(view_.cursor_row, 4);
    EXPECT_EQ(view_.cursor_column, 2);
    EXPECT_EQ(view_.top_row, 7);
    EXPECT_EQ(view_.left_column, 3);
    EXPECT_EQ(cell("A1"), "=1+2");
    EXPECT_EQ(attributes("A1").format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(attributes("A1").places, 2);
    const struct {
        const char* address;
        const char* text;
        int justification;
    } texts[] = {{"B1", "left", JUSTIFY_LEFT}, {"C1", "right", JUSTIFY_RIGHT}, {"D1", "mid", JUSTIFY_CENTER}};
    // The mark before a text sets its justification and is not part of the stored text: ' is left,
    // " is right and ^ is centered.
    for (const auto& t : texts) {
        EXPECT_EQ(cell(t.address), t.text);
        EXPECT_EQ(attributes(t.address).justification, t.justification) << t.address;
    }
    EXPECT_EQ(attributes("A1").justification, JUSTIFY_AUTOMATIC);
}

// In 2.0-2.5 the old operators are respelled outside strings, format lines
// follow the width block, and every kind of cell line is read.
TEST_F(LegacyFileTest, VersionTwoOperatorsFormatLinesAndCellKinds) {
    // A single run 256:10 covers the whole width block, so the next line is already a format line.
    // In the file the B2 line holds one backslash; the second one belongs to the C++ literal.
    ASSERT_EQ(read("QL v2.3\nD:g:2:9:1:0:0:0\n1:0:1:0\n256:10\n"
                   "A1..B3 (%:1)\nC1 (a:0)\n"
                   "A1 (g:2) =A2&B2\nB1 (g:2) =\"a&b\"&\"|\"\nC1 (g:2) =2^3\n"
                   "A2 (g:0) |kept whole\nB2 (g:0) \\-=\nC2 (f:2) ?\nA3 (g:0) =1+\n"),
              1);
    EXPECT_EQ(stored_column_width(book_, 1, 0), 1057);
    EXPECT_EQ(stored_column_width(book_, 1, 255), 1057);
    EXPECT_EQ(cell("A1"), "=A2&&B2");
    // The & and | inside the quotes stay single, and only the operator between the two strings is
    // doubled.
    EXPECT_EQ(cell("B1"), "=\"a&b\"&&\"|\"");
    EXPECT_EQ(cell("C1"), "=2**3");
    EXPECT_EQ(cell("A2"), "|kept whole");
    // A leading backslash in the old file becomes the prefix //r, with the rest of the text
    // unchanged.
    EXPECT_EQ(cell("B2"), "//r-=");
    // "?" holds the attributes without a value.
    CellRecord* empty = find_cell(book_, 1, 2, 2);
    // Checked with find_cell because cell() would answer "" for a missing cell as well.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(cell_kind(empty), 0);
    EXPECT_EQ(attributes("C2").format, NUMBER_FORMAT_FIXED);
    // A formula that does not compile is kept as its text.
    EXPECT_EQ(cell("A3"), "'=1+");
    // Format lines: the range over A1..B3, then C1.
    EXPECT_EQ(attributes("B3").format, NUMBER_FORMAT_PERCENT);
    EXPECT_EQ(attributes("B3").places, 1);
}

TEST_F(LegacyFileTest, SectionsOfVersionTwoSixAndCharts) {
    // From 2.6 on, lettered section lines can follow the position line, and "!" ends them before
    // the cells. An M line starts a chart, and the G lines after it belong to that chart until the
    // next M line, so the order of these strings matters.
    ASSERT_EQ(read("QL v2.6\nD:g:2:9:1:0:0:0\n3:1:1:0\n"
                   "F:B1..B4 (d:0)\n"
                   "N:sales A1..A4\n"
                   "W:2:15\n"
                   "p:C1..C2 0\n"
                   "P:36.9:36:72:72:792:612:1:0:1:1:0.5:0\n"
                   "T:2:1:0\n"
                   "Z:unknown section line\n"
                   "M:Profit\n"
                   "G:g:g:7:2:1:1:1:2.0:-0.5\n"
                   "G:g:t:First line\nG:g:t:Second line\n"
                   "G:r:x:0:A1..A5\nG:r:x:1:D1..D5\n"
                   "G:r:y:0:B2..F2\n"
                   "G:x:g:1:0:0:3:12:1.5:99:1:1:0\n"
                   "G:x:t:Axis one\nG:x:t:Axis two\n"
                   "G:r:L:0: Net\n"
                   "G:r:L:\n"
                   "M:Pie\nG:g:g:3:0:0:0:0:0.5:-1.0\nG:r:f:0:1:2:0:0\nG:r:l:3:3:3:9:9\nG:r:m:0:1:2:3:4\n"
                   "G:r:z:A1..A3\n"
                   "!\n"
                   "A1 (g:2) =1\n"),
              1);
    EXPECT_EQ(attributes("B4").format, NUMBER_FORMAT_MM_DD_YY);
    RangeRef named;
    ASSERT_NE(find_range_name(book_, "sales", &named), nullptr);
    EXPECT_EQ(named.row2, 4);
    // W:2:15 counts columns from 0, so it sets column C to 15 * 100 + 57 = 1557.
    EXPECT_EQ(stored_column_width(book_, 1, 2), 1557);
    EXPECT_EQ(attributes("C2").protection, PROTECTION_OFF);
    PageSettings page;
    get_page_setup(book_, &page);
    EXPECT_EQ(page.size_code, 16);
    // The file says 36.9; the fraction is dropped, not rounded. Of the pair 792:612 the first is
    // the height.
    EXPECT_EQ(page.left_margin, 36);
    EXPECT_EQ(page.custom_height, 792);
    EXPECT_EQ(page.custom_width, 612);
    EXPECT_EQ(page.shrink_mode, 2);
    EXPECT_EQ(page.orientation, 1);
    EXPECT_EQ(page.center_mode, 2);
    EXPECT_EQ(view_.title_rows, 2);
    EXPECT_EQ(view_.title_columns, 1);

    // The hi-lo chart.
    ASSERT_NE(graph_by_number(book_, 1), nullptr);
    EXPECT_STREQ(get_graph_name(book_, 1), "Profit");
    // Legacy type 7 arrives as a line chart whose data set has high and low ranges, not as
    // CHART_HILO.
    EXPECT_EQ(get_graph_type(book_, 1), CHART_LINE);
    EXPECT_EQ(get_dataset_marker(book_, 1, 0), 7);
    EXPECT_EQ(get_dataset_line_style(book_, 1, 4), 1);
    EXPECT_FLOAT_EQ(get_graph_theta(book_, 1), 0.7853982f);  // 2.0 is out of range
    EXPECT_FLOAT_EQ(get_graph_phi(book_, 1), -0.5f);
    EXPECT_STREQ(get_graph_title(book_, 1), "First line\nSecond line");
    EXPECT_STREQ(get_dataset_x_range(book_, 1, 0), "A1..A5");
    EXPECT_STREQ(get_dataset_x_range(book_, 1, 1), "");  // only data set 0's X range
    EXPECT_STREQ(get_dataset_y_range(book_, 1, 0), "B2..F2");
    // The file names only B2..F2. The high range is the row below it and the low range the row
    // above it.
    EXPECT_STREQ(get_dataset_hi_range(book_, 1, 0), "B3..F3");
    EXPECT_STREQ(get_dataset_lo_range(book_, 1, 0), "B1..F1");
    EXPECT_EQ(get_graph_x_axis_log(book_, 1), 1);
    EXPECT_EQ(get_graph_x_label_font_style(book_, 1), 3);
    EXPECT_EQ(get_graph_x_ticks(book_, 1), 12);
    EXPECT_FLOAT_EQ(get_graph_x_scale_min(book_, 1), 1.5f);
    EXPECT_FLOAT_EQ(get_graph_x_scale_max(book_, 1), 99.0f);
    EXPECT_EQ(get_graph_x_grid_lines(book_, 1), 1);
    EXPECT_STREQ(get_graph_x_label(book_, 1), "Axis one\nAxis two");
    // The blank before Net is dropped, and the later "G:r:L:" line, which names no data set,
    // leaves this legend alone.
    EXPECT_STREQ(get_dataset_legend(book_, 1, 0), "Net");

    // The pie: fill type 0 takes the line away, other styles convert, the
    // markers apply to its legacy type, the Z line is an annotation range.
    ASSERT_NE(graph_by_number(book_, 2), nullptr);
    EXPECT_EQ(get_graph_type(book_, 2), CHART_PIE);
    // Style 1 means no line. The later G:r:l line asks for style 3 here, but fill type 0 has
    // already taken the line away and that wins. Data set 1 has fill type 1, so its style 3
    // becomes 4.
    EXPECT_EQ(get_dataset_line_style(book_, 2, 0), 1);
    EXPECT_EQ(get_dataset_line_style(book_, 2, 1), 4);
    EXPECT_EQ(get_dataset_line_style(book_, 2, 3), 1);
    EXPECT_EQ(get_dataset_segment_type(book_, 2, 2), 1);
    // Legacy markers are stored one higher, so the 4 on the m line becomes 5.
    EXPECT_EQ(get_dataset_marker(book_, 2, 4), 5);
    EXPECT_STREQ(get_dataset_annotation_range(book_, 2, 0), "A1..A3");
    EXPECT_EQ(cell("A1"), "=1");
}

TEST_F(LegacyFileTest, VersionThreeCellLinesCarryStyleAndProtection) {
    // In 3.0 the attributes of a cell are format, places and style. Style 9 in B1 is out of range
    // and falls back to 0.
    ASSERT_EQ(read("QL v3.0\nD:g:0:2:9:1:0:0:0\n1:0:1:0\n256:0\nA1..A2 (f:3:0)\n"
                   "A1 (f:2:2) 'bold\nB1 (g:0:9) =1&2\n"),
              1);
    EXPECT_EQ(attributes("A1").font_style, 2);
    EXPECT_EQ(attributes("B1").font_style, 0);
    EXPECT_EQ(cell("B1"), "=1&&2");
    // The second file goes into the same workbook, where its A1 and B1 replace the first ones. Its
    // attributes have a fourth field for protection: 0 turns it off, 1 leaves the cell with the
    // default.
    ASSERT_EQ(read("QL v3.1\nD:g:0:2:9:1:0:0:0:0:1:1\n1:0:1:0\n!\n"
                   "A1 (g:2:1:0) 'open\nB1 (g:2:1:1) 'closed\nC1 (g:2:0:1) =1&2\n"),
              1);
    EXPECT_EQ(attributes("A1").protection, PROTECTION_OFF);
    EXPECT_EQ(attributes("B1").protection, PROTECTION_DEFAULT);
    // Formulas of 3.1 keep their operators.
    EXPECT_EQ(cell("C1"), "=1&2");
}

// What the reader refuses, and why the user is told.
TEST_F(LegacyFileTest, RefusalsNameTheFileOrTheLine) {
    // The first two have a bad or missing header, the next three a version the reader does not
    // know, and the next three a width run with a count of 0, a negative count or no number. The
    // rest are bad cell lines: a bare number, no contents, row 0, text after the address, one
    // attribute too many for 2.6, and an address outside the sheet. A good A1 before the bad A2
    // does not save the file.
    const char* const cases[] = {
        "QL4 text\n",
        "",
        "QL v4.0\nD:g:2:9:1:0:0:0\n",
        "QL v3.2\n",
        "QL v2.-1\n",
        "QL v1.0\nD:g:2:9:1:0:0\n1:0:1:0\n0:5\n",
        "QL v1.0\nD:g:2:9:1:0:0\n1:0:1:0\n-3:5\n",
        "QL v1.0\nD:g:2:9:1:0:0\n1:0:1:0\nwidths\n",
        "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1 (g:2) 'fine\nA2 (g:2) 5\n",
        "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1 (g:2)\n",
        "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA0 (g:2) 'x\n",
        "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1B2 (g:2) 'x\n",
        "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1 (g:2:1) 'x\n",
        "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nZZZZ99999 (g:2) 'x\n",
    };
    for (const char* text : cases) {
        set_quiet_error_reporting(1);
        EXPECT_EQ(read(text), 0) << text;
        EXPECT_EQ(last_reported_message(), V2_FORMAT_ERROR) << text;
    }
    // A file that does not open, reported with the system's reason.
    set_quiet_error_reporting(0);
    // Quiet mode must be off here, since the file name and the system's reason are looked for in
    // the text printed to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_v2_file(book_, (dir_ + "/absent.ql").c_str(), &view_, 0), 0);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last_reported_message(), V2_OPEN_ERROR);
    set_quiet_error_reporting(1);
    EXPECT_NE(reports.find(dir_ + "/absent.ql: No such file or directory"), std::string::npos) << reports;
    // A folder has to be refused with the open message too, although on Linux fopen can succeed on
    // a folder and fail only at the first read.
    EXPECT_EQ(load_v2_file(book_, dir_.c_str(), &view_, 0), 0);
    EXPECT_EQ(last_reported_message(), V2_OPEN_ERROR);
}

// Lines and fields of any length go through no fixed buffer.
TEST_F(LegacyFileTest, LongLinesFieldsAndFormulas) {
    const std::string text(100000, 't');
    const std::string formula = "=1" + std::string(5000, '&') + "2";
    // Builds =A1&A1&A1 and so on with 5000 operands of three characters each, 15000 in all, which
    // grows further when each & is doubled.
    std::string ampersands;
    for (int i = 0; i < 5000; ++i) ampersands += i ? "&A1" : "=A1";
    ASSERT_EQ(read("QL v2.3\nD:g:2:9:1:0:0:0\n1:0:1:0\n256:0\n"
                   "A1 (g:2) '" + text + "\nA2 (g:2) " + formula + "\nA3 (g:2) " + ampersands + "\n" +
                   "A4 (g:2) =\"" + std::string(3000, '&') + "\"\n"),
              1);
    // Cell texts are kept to the model's 4095 characters.
    EXPECT_TRUE(label("A1") == text.substr(0, 4095)) << label("A1").size();
    // Not a formula: kept as the text it was.
    EXPECT_TRUE(label("A2") == formula.substr(0, 4095)) << label("A2").size();
    // A formula of 5000 operators, compiled or kept as its text.
    EXPECT_TRUE(cell("A3").rfind("=A1&&A1&&A1", 0) == 0 || label("A3") == ampersands.substr(0, 4095))
        << cell("A3").substr(0, 20);
    // The text is under the 4095 limit and its ampersands are inside quotes, so it must come back
    // unchanged, neither doubled nor cut.
    EXPECT_EQ(cell("A4"), "=\"" + std::string(3000, '&') + "\"");
    // Fields longer than any number: clamped, the file still read.
    ASSERT_EQ(read("QL v3.1\nD:g:" + std::string(400, '9') + ":99999999999999999999:" + std::string(300, '9') +
                   ":1:0:1:0:0:1:1\n99999999999:-99999999999:0:2000\nW:5:99999999999\nT:99999999:-5:0\n!\n"),
              1);
    EXPECT_EQ(default_column_width(book_), 25500);
    EXPECT_EQ(stored_column_width(book_, 1, 5), 25500);
    // Rows count from 1, so the largest is MAX_ROWS; columns count from 0, so the largest is
    // MAX_COLUMNS - 1. The negative column becomes 0.
    EXPECT_EQ(view_.cursor_row, MAX_ROWS);
    EXPECT_EQ(view_.cursor_column, 0);
    EXPECT_EQ(view_.left_column, MAX_COLUMNS - 1);
    // One less than the sheet has, so at least one row stays outside the titles.
    EXPECT_EQ(view_.title_rows, MAX_ROWS - 1);
    EXPECT_EQ(view_.title_columns, 0);
}

// A line longer than the reader takes refuses the file.
TEST_F(LegacyFileTest, LineBeyondTheLimitRefusesTheFile) {
    // 1 << 20 is 1048576 characters, plus the start of the line. The 100000 character line of the
    // test above is still accepted, so the limit lies between the two.
    EXPECT_EQ(read("QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1 (g:2) '" + std::string(1 << 20, 'x') + "\n"), 0);
    EXPECT_EQ(last_reported_message(), V2_FORMAT_ERROR);
}

// Chart lines that are short or name data sets out of range are skipped;
// past the 100 chart slots the rest are skipped with one report.
TEST_F(LegacyFileTest, ChartLinesOutOfRangeAndTooManyCharts) {
    std::string file = "QL v3.1\nD:g:0:2:9:1:0:0:0:0:1:1\n1:0:1:0\n"
                       "G:r:L:7\nG:r:x:25:A1..A2\nG:r:y:-1:A1..A2\nG:x\nG:q:q:1\nG:r:m:1\n";
    // With the chart made by the early G lines this asks for 103 charts, three more than there are
    // slots.
    for (int n = 0; n < 102; ++n) file += "M:chart " + std::to_string(n) + "\nG:g:t:title\n";
    file += "!\nA1 (g:2:0:1) =2\n";
    ASSERT_EQ(read(file), 1);
    // The first chart came from the G lines before any M line.
    EXPECT_STREQ(get_graph_name(book_, 1), message_text(OLD_QELL_GRAPH_MSG));
    EXPECT_STREQ(get_dataset_legend(book_, 1, 7), "");
    // Slot 1 went to the unnamed chart, so "chart 0" is in slot 2 and "chart 98" in slot 100.
    // Charts 99 to 101 find no slot.
    EXPECT_STREQ(get_graph_name(book_, 100), "chart 98");
    EXPECT_EQ(last_reported_message(), QL3_BAD_GRAPH_INDEX);
    // Running out of slots is reported but does not stop the reading: the cell after the charts is
    // there.
    EXPECT_EQ(cell("A1"), "=2");
}

TEST_F(LegacyFileTest, OperatorsAreRewrittenOutsideStrings) {
    // An escaped quote does not end a string, so the & after it stays single. A string that is
    // never closed runs to the end of the text, and nothing in it is rewritten.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"=A1&B1", "=A1&&B1"},
        {"=A1|B1^2", "=A1||B1**2"},
        {"=\"a&b|c^d\"&A1", "=\"a&b|c^d\"&&A1"},
        {"=\"say \\\"&\\\"\"&A1", "=\"say \\\"&\\\"\"&&A1"},
        {"=\"open&", "=\"open&"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        rewrite_legacy_operators(&text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(LegacyCodes, ConvertersBothWays) {
    // The pairs are not all inverses. Several chart kinds share one legacy code, so CHART_SCATTER
    // and CHART_LINE both belong to 0, and values out of range fall back to a default:
    // legacy_code_up turns 3 into 4 but 4 into 0. Fill type 0 gives -1, the sign for no line.
    const struct {
        int (*convert)(int);
        int in, out;
    } cases[] = {
        {legacy_format_code, '$', NUMBER_FORMAT_DOLLARS}, {legacy_format_code, 'x', NUMBER_FORMAT_TEXT},
        {legacy_format_code, 'l', NUMBER_FORMAT_LOGIC},   {legacy_format_code, 'z', NUMBER_FORMAT_DEFAULT},
        {legacy_format_letter, NUMBER_FORMAT_HH_MM, 't'}, {legacy_format_letter, NUMBER_FORMAT_COMMA, ','},
        {legacy_format_letter, NUMBER_FORMAT_FRACTION, '*'},
        {clamp_places, -1, 0}, {clamp_places, 20, 15}, {clamp_places_back, 7, 7},
        {legacy_font_style, 4, 4}, {legacy_font_style, 5, 0}, {font_style_to_legacy, -1, 0},
        {column_width_to_legacy, 1257, 12}, {column_width_to_legacy, 5, 1}, {column_width_to_legacy, 90000, 512},
        {legacy_protection, 1, PROTECTION_DEFAULT}, {legacy_protection, 0, PROTECTION_OFF},
        {legacy_recalc_mode, 7, 1}, {recalc_mode_to_legacy, 7, 7}, {legacy_switch, -2, 1}, {legacy_switch, 0, 0},
        {legacy_justification, 0, JUSTIFY_LEFT}, {legacy_justification, 1, JUSTIFY_CENTER},
        {legacy_justification, 2, JUSTIFY_RIGHT}, {legacy_justification, 9, JUSTIFY_AUTOMATIC},
        {justification_to_legacy, JUSTIFY_CENTER, 1}, {justification_to_legacy, JUSTIFY_AUTOMATIC, 3},
        {justification_to_legacy, JUSTIFY_LEFT, 0},
        {legacy_code_identity, 3, 3}, {legacy_code_identity, 5, 0}, {clamp_percent, 150, 100},
        {legacy_code_up, 3, 4}, {legacy_code_up, 4, 0}, {code_up_to_legacy, 2, 1}, {code_up2_to_legacy, 5, 0},
        {legacy_graph_kind, 1, CHART_HISTOGRAM}, {legacy_graph_kind, 5, CHART_CONTOUR}, {legacy_graph_kind, 8, 0},
        {graph_kind_to_legacy, CHART_STACKED_BAR, 2}, {graph_kind_to_legacy, CHART_CONTROL, 7},
        {graph_kind_to_legacy, CHART_SCATTER, 0},
        {legacy_fill_type, 0, -1}, {legacy_fill_type, 2, 1}, {legacy_fill_type, 1, 0}, {fill_type_to_legacy, 1, 2},
        {legacy_marker, 5, 6}, {legacy_marker, 6, 0}, {legacy_line_style, 5, 6}, {legacy_line_style, 1, 2},
        {line_style_to_legacy, 3, 2}, {line_style_to_legacy, 2, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.in;
    // Outside the table because its argument can be wider than an int, as the last of these values
    // is. -4 would give a negative width and becomes 0.
    EXPECT_EQ(legacy_column_width(12), 1257);
    EXPECT_EQ(legacy_column_width(-4), 0);
    EXPECT_EQ(legacy_column_width(1000000000000L), 25500);
    const int book = create_workbook();
    // PROTECTION_DEFAULT has no fixed legacy code: it is resolved through the workbook's own
    // default, which is off here and so gives 0. An explicit PROTECTION_ON ignores that default.
    set_default_protection(book, PROTECTION_OFF);
    EXPECT_EQ(protection_to_legacy(book, PROTECTION_DEFAULT), 0);
    EXPECT_EQ(protection_to_legacy(book, PROTECTION_ON), 1);
    free_workbook(book);
}

}  // namespace
