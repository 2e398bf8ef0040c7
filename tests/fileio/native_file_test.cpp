// Native workbook files without a window: a rich fixture read and written
// again byte for byte, version 4 files, refusals, files cut at every byte,
// failing saves, saves through links, and the locale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/changed_cells.h"
#include "fileio/file_probe.h"
#include "fileio/native_reader.h"
#include "fileio/native_records.h"
#include "fileio/native_writer.h"
#include "fileio/old_syntax.h"
#include "fileio/record_stream.h"
#include "model/cell.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "tests/support/file_text.h"
#include "tests/support/comma_locale.h"
#include "window/motif-util.h"
#include "window/overlay.h"

namespace {

std::string text_of(int wb, int sheet, int row, int column) {
    CellRecord* cell = find_cell(wb, sheet, row, column);
    char text[4096];
    return cell ? copy_cell_text(cell, text, sizeof text) : "<none>";
}

double number_of(int wb, int sheet, int row, int column) {
    CellRecord* cell = find_cell(wb, sheet, row, column);
    return cell && cell_value_form(cell) == VALUE_NUMBER ? cell->value.number : -999;
}

class NativeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qell-native-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        set_quiet_error_reporting(0);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        for (int wb : books) free_workbook(wb);
        std::string command = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    int new_book() {
        int wb = create_workbook();
        books.push_back(wb);
        return wb;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    static std::string fixture() { return std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/rich.ql4"; }
    // Reads the file into a new workbook; the result of the reader.
    int load(const std::string& file, int* wb_out = nullptr) {
        int wb = new_book();
        if (wb_out) *wb_out = wb;
        return read_native_file(wb, file.c_str());
    }

    std::string dir;
    std::vector<int> books;
};

TEST_F(NativeFileTest, RichFixtureReadsEverything) {
    int wb = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(fixture(), &wb), 1);
    std::string reports = testing::internal::GetCapturedStderr();
    // The one formula that does not compile is reported and kept as text.
    EXPECT_NE(reports.find("QELL error decoding \"=A1+\" at line 47"), std::string::npos) << reports;
    Workbook* book = workbook_by_number(wb);
    EXPECT_EQ(book->modified, 0);

    ASSERT_EQ(book->sheet_count, 3);
    EXPECT_STREQ(book->sheets[0].name, "Income");
    EXPECT_STREQ(book->sheets[2].name, "Summary");
    EXPECT_EQ(book->sheet_naming, 2);
    EXPECT_EQ(book->default_column_width, 1000);
    EXPECT_EQ(grid_color(wb), 5);
    EXPECT_EQ(iteration_limit(wb), 5);
    EXPECT_EQ(import_whitespace_threshold(wb), 0x20);
    EXPECT_EQ(book->number_locale.decimal_point[0], ',');
    EXPECT_STREQ(book->number_locale.currency_symbol, "E");

    EXPECT_EQ(number_of(wb, 1, 1, 0), 12.5);
    EXPECT_EQ(number_of(wb, 1, 3, 0), 123456789012345678.0);
    EXPECT_EQ(text_of(wb, 1, 1, 1), "text \"quoted\"");
    EXPECT_EQ(cell_value_form(find_cell(wb, 1, 2, 1)), VALUE_REPEAT_TEXT);
    EXPECT_EQ(text_of(wb, 1, 2, 1), "ab");
    EXPECT_EQ(text_of(wb, 1, 3, 1), "//gnot a chart");
    EXPECT_EQ(text_of(wb, 1, 4, 1), "ends in \\");
    EXPECT_EQ(text_of(wb, 1, 5, 1), "'apostrophe");
    EXPECT_EQ(text_of(wb, 1, 3, 2), "BADFORM: =A1+");
    EXPECT_DOUBLE_EQ(number_of(wb, 1, 1, 2), 12.6);
    EXPECT_DOUBLE_EQ(number_of(wb, 1, 2, 2), (12.5 + 0.1 + 123456789012345678.0) * 0.5 + 3);
    EXPECT_EQ(cell_value_form(find_cell(wb, 1, 1, 3)), VALUE_CHART);
    EXPECT_EQ(number_of(wb, 2, 1, 1), 25);  // A!A1*2

    CellAttributes a = {};
    unpack_cell_attributes(find_cell(wb, 1, 1, 1), &a);
    EXPECT_EQ(a.justification, JUSTIFY_CENTER_ACROSS);
    EXPECT_EQ(a.span, 2);
    unpack_cell_attributes(find_cell(wb, 1, 4, 2), &a);
    EXPECT_EQ(a.pattern, 4);
    EXPECT_EQ(a.top_border_style, 2);
    unpack_cell_attributes(find_cell(wb, 3, 1, 0), &a);
    EXPECT_EQ(a.format, FORMAT_CUSTOM_CURRENCY);
    EXPECT_STREQ(a.custom_currency.currency_symbol, "L");

    EXPECT_EQ(column_width(wb, 1, 1), 2000);
    EXPECT_EQ(column_width(wb, 1, 4), 1000);
    EXPECT_EQ(hidden_column_edge(wb, 1, 6, nullptr, 1), 1);
    EXPECT_EQ(row_height(wb, 1, 3), 200);
    EXPECT_EQ(hidden_row_edge(wb, 1, 11, nullptr, 1), 1);
    EXPECT_EQ(column_page_break(wb, 1, 5), 1);
    EXPECT_EQ(row_page_break(wb, 1, 40), 1);
    EXPECT_EQ(sheet_grid_color(wb, 1), 5);
    EXPECT_EQ(sheet_switch(wb, 2, SHEET_PRINT_GRID), 0);

    RangeRef range;
    ASSERT_NE(find_range_name(wb, "cost", &range), nullptr);
    EXPECT_EQ(range_sheet1(range), 2);
    ASSERT_NE(find_note(wb, 1, 2, 1), nullptr);
    EXPECT_STREQ(find_note(wb, 1, 2, 1)->text, "second \"note\"");
    ASSERT_NE(book->overlays, nullptr);
    EXPECT_EQ(book->overlays->id, 7);
    ASSERT_NE(book->overlays->next, nullptr);
    EXPECT_STREQ(book->overlays->next->text.text, "label");
    EXPECT_EQ(book->next_overlay_id, 8);
    // Its chart, through the description's accessors.
    ASSERT_NE(graph_by_number(wb, 1), nullptr);
    EXPECT_STREQ(get_graph_name(wb, 1), "Chart 1");
    EXPECT_EQ(get_graph_width(wb, 1), 10.0f);
    EXPECT_EQ(get_graph_type(wb, 1), CHART_BAR);
    EXPECT_STREQ(get_graph_title(wb, 1), "Sales");
    EXPECT_EQ(get_graph_skew(wb, 1), 1);
    EXPECT_STREQ(get_dataset_y_range(wb, 1, 0), "B1..B5");
    EXPECT_EQ(get_dataset_fill_style(wb, 1, 0), 0x12);
    EXPECT_EQ(get_dataset_fill_background_color(wb, 1, 0), 3);
}

TEST_F(NativeFileTest, SavedLoadedAndSavedAgainToTheSameBytes) {
    int wb = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(fixture(), &wb), 1);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(write_native_file(wb, path("first.ql4").c_str(), 6, 0), 1);
    std::string first = read_file_text(path("first.ql4"));
    EXPECT_EQ(first.rfind("0::QLV4.0\n# Creator: Qell 4.0.6\n# Character set: ISO-8859-1\nX::", 0), 0u);
    // The chart with every field of its description.
    EXPECT_NE(first.find("\nGg:t4|f1|b2|F1|S1|s3|T\"Sales\"|u0|v0|w0|x0|r1|l1|R1|d0:1\n"), std::string::npos);
    EXPECT_NE(first.find("\nGd:x\"A1..A5\"|y\"B1..B5\"|z\"\"|L\"\"|H\"\"|M\"\"|U\"\"|V\"\"|A\"\"|T\"\"|c0|F0|S0|s0|"
                         "C0|u0|v0|w0|m1|l2|W1|h0|f0|d0|a12|b0|g3|q0|r0:1/0\n"),
              std::string::npos);
    // Numbers in the shortest form that reads back; a label that looks like
    // a prefix keeps its first "/" escaped.
    EXPECT_NE(first.find("=123456789012345680\n"), std::string::npos);
    EXPECT_NE(first.find("\"\\057/gnot a chart\""), std::string::npos);

    // The record forms, byte for byte.
    for (const char* line : {"\nDs:w3e8|h64|g1|c5|m2|p0|C1|A2|N2|b1|G0|o1|O0|S1:\n", "\nDr:m0|M1|i5|c1|z0:\n",
                             "\nDp:p1|o1|d264,318|m48,24,24,24|sd4059|S0|c2|H1|F1|b0|t1,0|R\"A1..B3\"|T\"\"|g0|u1:\n",
                             "\nSd:g1|c5:1\n", "\nRf::A1..C9/2,2\n", "\nRT::B2..D2/1,6\n", "\nWs::B/7d0\n",
                             "\nWs::C,E/3e8\n", "\nWh::G\n", "\nHs::3/c8\n", "\nHh::10,12\n", "\nPc::F\n",
                             "\nPr::40\n", "\nCn@A1:f2,2:=12.5\n", "\nCf@C1:vd4029333333333333|f2,2:=A1+A2\n",
                             "\nCe@C4:f2,2|c1,2|P3,4|T1,2:\n", "\nIr:f1|b0|p2|l3|F3|H7|I2|J1|T32|L14:\n",
                             "\nOt@B2::\"second \\\"note\\\"\"\n", "\nN::B!C3/\"cost\"\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line;

    // A file this program wrote loads without a single report.
    int again = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(path("first.ql4"), &again), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(write_native_file(again, path("second.ql4").c_str(), 6, 0), 1);
    EXPECT_EQ(read_file_text(path("second.ql4")), first);
}

// A name or a reference left on a sheet that was deleted keeps its address
// and comes back from the file; so does a name pushed off the sheets, which
// has no range. A one-sheet file, which holds only the names on its sheet,
// reports each name a formula of the sheet uses and the file cannot hold.
TEST_F(NativeFileTest, NamesOnDeletedSheetsAndWithoutRangeAreWrittenAndReadBack) {
    int wb = new_book();
    ensure_sheet_count(wb, 3);
    set_sheet_name(wb, 1, "First");
    set_sheet_name(wb, 2, "Second");
    set_sheet_name(wb, 3, "Third");
    workbook_by_number(wb)->sheet_naming = 2;
    RangeRef r{};
    ASSERT_TRUE(parse_range(wb, "Third!A1..Third!B2", 1, &r));
    define_range_name(wb, "gone", r);
    ASSERT_TRUE(parse_range(wb, "A16380..B16383", 1, &r));
    define_range_name(wb, "low", r);
    ASSERT_TRUE(set_cell_formula(wb, 1, 1, 0, 1, "=SUM(gone)+Third!C1", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(wb, 1, 2, 0, 1, "=SUM(low)", nullptr, nullptr));
    ASSERT_EQ(delete_sheets_command(wb, 3, 1), 1);
    ASSERT_EQ(workbook_by_number(wb)->sheet_count, 2);
    // Rows inserted above it push the second name past the last row.
    ASSERT_EQ(insert_rows_command(wb, 1, 1, 10), 1);
    ASSERT_EQ(write_native_file(wb, path("deleted.ql4").c_str(), 6, 0), 1);
    const std::string first = read_file_text(path("deleted.ql4"));
    EXPECT_NE(first.find("\nN::C!A1..C!B2/\"gone\"\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\nN::?\?/\"low\"\n"), std::string::npos) << first;
    int again = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(path("deleted.ql4"), &again), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(find_range_name(again, "gone", &r));
    EXPECT_EQ(range_sheet1(r), 3);
    ASSERT_TRUE(find_range_name(again, "low", &r));
    EXPECT_FALSE(range_is_valid(r));
    for (int row : {11, 12}) EXPECT_NE(cell_formula(find_cell(again, 1, row, 0)), nullptr) << row;
    ASSERT_EQ(write_native_file(again, path("deleted2.ql4").c_str(), 6, 0), 1);
    EXPECT_EQ(read_file_text(path("deleted2.ql4")), first);

    // The one sheet of the first: the name of the third sheet stays out,
    // and the formula that uses it goes out as its text, counted with the
    // name and where it lies; the name pushed off is written.
    testing::internal::CaptureStderr();
    workbook_by_number(wb)->modified = 1;
    begin_changed_cells(wb);
    EXPECT_EQ(write_native_file(wb, path("one.ql3").c_str(), 3, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(changed_cell_count(), 1);
    // The sheet has no name left: the range is named by its letter.
    EXPECT_EQ(first_changed_cell(), "Cell A11, formula saved as text: refers to another sheet's cells: gone "
                                    "(C!A1..C!B2)");
    EXPECT_EQ(workbook_by_number(wb)->modified, 1);
    const std::string one = read_file_text(path("one.ql3"));
    EXPECT_EQ(one.find("/gone\n"), std::string::npos) << one;
    // The text as the edit line shows it.
    EXPECT_NE(one.find("\nCl@A11::\"" + std::string(cell_edit_text(wb, find_cell(wb, 1, 11, 0))) + "\"\n"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("/low\n"), std::string::npos) << one;
}

// A name pushed off the workbook, by rows inserted past the last row or by
// its sheet deleted after the last one, is an illegal reference at once, as
// a plain reference pushed off is; the saved file reopens to the same error,
// and undo brings the name and the value back.
TEST_F(NativeFileTest, NamesPushedOffTheWorkbookAreErrorsLiveSavedAndUndone) {
    enum Operation { INSERT_ROWS, DELETE_LAST_SHEET };
    const struct {
        const char* what;
        const char* name;  // null: no name
        const char* range;
        const char* formula;
        double before;
        Operation operation;
    } cases[] = {
        {"a range past the last row", "low", "A16380..A16383", "=SUM(low)", 5, INSERT_ROWS},
        {"a cell past the last row", "end", "A16383", "=end+1", 6, INSERT_ROWS},
        {"a plain reference past the last row", nullptr, nullptr, "=A16383*2", 10, INSERT_ROWS},
        {"a range on the deleted last sheet", "gone", "Third!A1..Third!A2", "=SUM(gone)", 5, DELETE_LAST_SHEET},
        {"a cell on the deleted last sheet", "corner", "Third!A2", "=corner*3", 9, DELETE_LAST_SHEET},
    };
    auto value = [](int wb, double* number) {
        CellValue v{};
        get_cell_value(wb, 1, 1, 1, &v);
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        *number = v.form == VALUE_NUMBER ? v.number : -999;
        return v.form == VALUE_ERROR ? v.error.message : 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int wb = new_book();
        ensure_sheet_count(wb, 3);
        set_sheet_name(wb, 1, "First");
        set_sheet_name(wb, 2, "Second");
        set_sheet_name(wb, 3, "Third");
        workbook_by_number(wb)->sheet_naming = 2;
        ASSERT_TRUE(set_cell_number(wb, 1, 16383, 0, 5, nullptr));
        ASSERT_TRUE(set_cell_number(wb, 3, 1, 0, 2, nullptr));
        ASSERT_TRUE(set_cell_number(wb, 3, 2, 0, 3, nullptr));
        RangeRef named{};
        if (c.name) {
            ASSERT_TRUE(parse_range(wb, c.range, 1, &named));
            ASSERT_TRUE(define_range_name(wb, c.name, named));
        }
        ASSERT_TRUE(set_cell_formula(wb, 1, 1, 1, 1, c.formula, nullptr, nullptr));
        double number = 0;
        ASSERT_EQ(value(wb, &number), 0);
        ASSERT_EQ(number, c.before);

        if (c.operation == INSERT_ROWS) ASSERT_EQ(insert_rows_command(wb, 1, 3, 5), 1);
        else ASSERT_EQ(delete_sheets_command(wb, 3, 1), 1);
        EXPECT_EQ(value(wb, &number), FN_ERR_ILLEGAL_REF);

        ASSERT_EQ(write_native_file(wb, path("pushed.ql4").c_str(), 6, 0), 1);
        int again = 0;
        ASSERT_EQ(load(path("pushed.ql4"), &again), 1);
        EXPECT_EQ(value(again, &number), FN_ERR_ILLEGAL_REF);

        undo_last_step(wb, 1);
        EXPECT_EQ(value(wb, &number), 0);
        EXPECT_EQ(number, c.before);
        if (c.name) {
            RangeRef back{};
            ASSERT_TRUE(find_range_name(wb, c.name, &back));
            EXPECT_TRUE(ranges_equal(back, named));
        }
    }
}

// A formula whose every reference became invalid is written where the
// reader, which finds no reference in it, puts it: save, load, save gives
// the same bytes.
TEST_F(NativeFileTest, FormulaWithOnlyInvalidReferencesSavesToTheSameBytes) {
    int wb = new_book();
    ASSERT_TRUE(set_cell_formula(wb, 1, 5, 1, 1, "=A1*3", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(wb, 1, 5, 2, 1, "=A1+C9", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(wb, 1, 6, 0, 1, "=2*3", nullptr, nullptr));
    ASSERT_TRUE(set_cell_number(wb, 1, 9, 2, 4, nullptr));
    // Copied four rows up, the references to row 1 land above the sheet.
    RangeRef from{}, to{};
    ASSERT_TRUE(parse_range(wb, "B5..C5", 1, &from));
    ASSERT_TRUE(parse_range(wb, "B1", 1, &to));
    ASSERT_EQ(copy_formulas_command(wb, from.row1, from.row2, range_columns_word(from), range_sheets_word(from),
                                    to.row1, to.row2, range_columns_word(to), range_sheets_word(to)),
              1);
    ASSERT_EQ(write_native_file(wb, path("invalid.ql4").c_str(), 6, 0), 1);
    const std::string first = read_file_text(path("invalid.ql4"));
    EXPECT_NE(first.find("@B1:ve:=??*3\n"), std::string::npos) << first;
    EXPECT_NE(first.find("@C1:ve:=??+C5\n"), std::string::npos) << first;
    int again = 0;
    ASSERT_EQ(load(path("invalid.ql4"), &again), 1);
    ASSERT_EQ(write_native_file(again, path("invalid2.ql4").c_str(), 6, 0), 1);
    EXPECT_EQ(read_file_text(path("invalid2.ql4")), first);
}

// Every number a cell can hold saves and opens again bit for bit, as a
// number cell and as a formula's value; an infinity or a NaN is no number
// a cell takes (so that a workbook that saved always opens again).
TEST_F(NativeFileTest, EveryNumberACellHoldsReopensBitForBit) {
    const double values[] = {0.0, -0.0, 0.1, 1.0 / 3, 0.1 + 0.2, -2.5e-10, 1e308, 1.7976931348623157e308,
                             -1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324,
                             1e-320, 9007199254740993.0, 123456789012345678.0, -1234.5678901234567};
    const int count = static_cast<int>(sizeof values / sizeof values[0]);
    int wb = new_book();
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(set_cell_number(wb, 1, i + 1, 0, values[i], nullptr)) << values[i];
        ASSERT_TRUE(set_cell_formula(wb, 1, i + 1, 1, 1, ("=A" + std::to_string(i + 1)).c_str(), nullptr, nullptr));
    }
    for (double bad : {1.0 / 0.0, -1.0 / 0.0, std::nan("")}) EXPECT_EQ(set_cell_number(wb, 1, 40, 0, bad, nullptr), 0);
    EXPECT_EQ(find_cell(wb, 1, 40, 0), nullptr);
    CellValue infinite{};
    infinite.form = VALUE_NUMBER;
    infinite.number = 1.0 / 0.0;
    ASSERT_TRUE(set_cell_formula(wb, 1, 41, 1, 1, "=A1+1", nullptr, &infinite));
    EXPECT_NE(cell_value_form(find_cell(wb, 1, 41, 1)), VALUE_NUMBER) << "no infinity is taken as the value";
    for (int version : {6, 3}) {
        const std::string file = path(version == 6 ? "numbers.ql4" : "numbers.ql3");
        ASSERT_EQ(write_native_file(wb, file.c_str(), version, 0), 1);
        int again = 0;
        ASSERT_EQ(load(file, &again), 1) << version;
        for (int i = 0; i < count; ++i) {
            for (int column = 0; column < 2; ++column) {
                CellRecord* cell = find_cell(again, 1, i + 1, column);
                ASSERT_NE(cell, nullptr) << values[i];
                ASSERT_EQ(cell_value_form(cell), VALUE_NUMBER) << values[i];
                EXPECT_EQ(std::memcmp(&cell->value.number, &values[i], sizeof(double)), 0)
                    << version << " " << column << " " << values[i] << " " << cell->value.number;
            }
        }
    }
}

// A row higher (or a column wider) than the file holds, as an Excel file
// gives, is saved as the highest, and the save says so once; the file
// opens again with that height.
TEST_F(NativeFileTest, SizesPastTheLimitsAreSavedAsTheLargestWithAReport) {
    int wb = new_book();
    ASSERT_TRUE(set_cell_number(wb, 1, 1, 0, 1, nullptr));
    set_row_height(wb, 1, 3, 4090);
    set_row_height(wb, 1, 4, 2500);
    set_row_height(wb, 1, 5, 1500);
    set_column_width(wb, 1, 2, 30000);
    testing::internal::CaptureStderr();
    ASSERT_EQ(write_native_file(wb, path("tall.ql4").c_str(), 6, 0), 1);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports, "BAD_COLUMN_WIDTH: ERROR: Save - illegal column width C\n");
    int again = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(path("tall.ql4"), &again), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the file holds nothing the reader refuses";
    EXPECT_EQ(row_height(again, 1, 3), 2000);
    EXPECT_EQ(row_height(again, 1, 4), 2000);
    EXPECT_EQ(row_height(again, 1, 5), 1500);
    EXPECT_EQ(column_width(again, 1, 2), 25500);
    // Heights alone: the report names the rows.
    set_column_width(wb, 1, 2, 900);
    testing::internal::CaptureStderr();
    ASSERT_EQ(write_native_file(wb, path("tall2.ql4").c_str(), 6, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BAD_ROW_HEIGHT: ERROR: Save - illegal row height 3\n");
}

// A sheet that a file fills but never names gets its default name, so that
// a reference to it is written, shown and saved: =B!A1+1 stays itself
// after the load made the sheets' own names the ones shown.
TEST_F(NativeFileTest, ReferencesToSheetsWithoutANameKeepTheirSheet) {
    write_file_text(path("unnamed.ql4"),
                    "0::QLV4.0\nDs:N2:\nSn::1/First\nSn::3/Third\nSd::2\nCn@A1::=41\nSd::1\nCf@A1::=B!A1+1\n");
    int wb = 0;
    ASSERT_EQ(load(path("unnamed.ql4"), &wb), 1);
    Workbook* book = workbook_by_number(wb);
    ASSERT_EQ(book->sheet_count, 3);
    ASSERT_NE(book->sheets[1].name, nullptr);
    CellRecord* cell = find_cell(wb, 1, 1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell_edit_text(wb, cell), "=B!A1+1");
    ASSERT_EQ(write_native_file(wb, path("named.ql4").c_str(), 6, 0), 1);
    int again = 0;
    ASSERT_EQ(load(path("named.ql4"), &again), 1);
    cell = find_cell(again, 1, 1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell_edit_text(again, cell), "=B!A1+1");
    EXPECT_EQ(number_of(again, 1, 1, 0), 42);
}

// Texts past the cell's limit, and formulas that do not compile and would be
// kept as such a text, are refused with the reader's message and line,
// whether they come on one line or continued over several.
TEST_F(NativeFileTest, OverlongTextsAreReportedAlsoWhenContinued) {
    const std::string head = "0::QLV4.0\nCn@A1::=1\n";
    // A continued record: "\" at the end of a line, the next one begins
    // with a blank.
    auto continued = [](const std::string& start, const std::string& body, const std::string& end) {
        std::string out = start;
        for (size_t i = 0; i < body.size(); i += 3000) out += body.substr(i, 3000) + "\\\n ";
        return out + end + "\n";
    };
    std::string sum = "=1";
    while (sum.size() < 4200) sum += "+1";
    const struct {
        const char* name;
        std::string text;
        int line;  // the record's last line
    } cases[] = {
        {"label on one line", head + "Cl@A2::\"" + std::string(4200, 'x') + "\"\n", 3},
        {"escaped label on one line", head + "Cl@A2::\"\\t" + std::string(4095, 'x') + "\"\n", 3},
        {"continued label", continued(head + "Cl@A2::\"", std::string(4200, 'y'), "\""), 5},
        {"continued repeat text", continued(head + "Cl@A2::\"//r", std::string(4200, 'y'), "\""), 5},
        {"continued formula", continued(head + "Cf@A2::", sum, ""), 5},
    };
    for (const auto& c : cases) {
        write_file_text(path("long.ql4"), c.text);
        testing::internal::CaptureStderr();
        int wb = 0;
        EXPECT_EQ(load(path("long.ql4"), &wb), 0) << c.name;
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(message_key(QL3_LINE_TOO_LONG)), std::string::npos) << c.name << ": " << report;
        EXPECT_NE(report.find("line " + std::to_string(c.line)), std::string::npos) << c.name << ": " << report;
        EXPECT_EQ(find_cell(wb, 1, 2, 0), nullptr) << c.name;
    }
    // Up to the limit a continued text reads whole, escapes counted once.
    write_file_text(path("fits.ql4"), continued(head + "Cl@A2::\"\\t", std::string(4094, 'w'), "\""));
    int wb = 0;
    ASSERT_EQ(load(path("fits.ql4"), &wb), 1);
    EXPECT_EQ(text_of(wb, 1, 2, 0), "\t" + std::string(4094, 'w'));
}

// A hidden row or column with a page break is written as hidden (H) and
// as a break (P); reading the break must not show it again.
TEST_F(NativeFileTest, HiddenIndexWithAPageBreakStaysHidden) {
    int wb = new_book();
    set_row_page_break(wb, 1, 10);
    hide_rows(wb, 1, 10, 11, nullptr, nullptr);
    set_column_page_break(wb, 1, 3);
    hide_columns(wb, 1, 3, 3, nullptr, nullptr);
    ASSERT_EQ(write_native_file(wb, path("hidden.ql4").c_str(), 6, 0), 1);
    int again = 0;
    ASSERT_EQ(load(path("hidden.ql4"), &again), 1);
    for (int row : {10, 11}) EXPECT_NE(hidden_row_edge(again, 1, row, nullptr, 0), 0) << row;
    EXPECT_EQ(hidden_row_edge(again, 1, 12, nullptr, 0), 0);
    EXPECT_NE(row_page_break(again, 1, 10), 0);
    EXPECT_EQ(row_page_break(again, 1, 11), 0);
    EXPECT_NE(hidden_column_edge(again, 1, 3, nullptr, 0), 0);
    EXPECT_NE(column_page_break(again, 1, 3), 0);
}

TEST_F(NativeFileTest, VersionFourFileOfOneSheet) {
    int wb = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(fixture(), &wb), 1);
    testing::internal::GetCapturedStderr();
    set_cell_formula(wb, 1, 9, 0, 1, "=YEAR(A1)*2", nullptr, nullptr);
    ASSERT_EQ(write_native_file(wb, path("one.ql3").c_str(), 3, 0), 1);
    std::string text = read_file_text(path("one.ql3"));
    EXPECT_EQ(text.rfind("0::QL4.1\n# Creator: Qell 4.0.6\n# Character set: ISO-8859-1\n", 0), 0u);
    for (const char* absent : {"\nL:", "\nS", "\nO", "\nI", "\nT", "\nRT:", "|J", "|T1", "|P3"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // Centring across a selection is written as centring; YEAR in the old
    // syntax; widths one record per column.
    EXPECT_NE(text.find("\nCl@B1:f2,2|j3:"), std::string::npos);
    EXPECT_NE(text.find("=(@YEAR(A1)+1900)*2\n"), std::string::npos);
    EXPECT_NE(text.find("\nW::C/3e8\nW::D/3e8\nW::E/3e8\n"), std::string::npos);

    int back = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(path("one.ql3"), &back), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    CellAttributes a = {};
    unpack_cell_attributes(find_cell(back, 1, 1, 1), &a);
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
    EXPECT_EQ(a.span, 0);
    unpack_cell_attributes(find_cell(back, 1, 2, 1), &a);
    EXPECT_EQ(a.top_border_style, 0);
    EXPECT_EQ(workbook_by_number(back)->sheet_count, 1);
    EXPECT_EQ(workbook_by_number(back)->overlays, nullptr);
    // The year reads back as the year, as it was written.
    CellRecord* year = find_cell(back, 1, 9, 0);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(cell_edit_text(back, year), std::string("=@YEAR(A1)*2"));
}

TEST_F(NativeFileTest, VersionFourYearReadsAsTheOldYear) {
    write_file_text(path("old.ql3"), "0::QL4.1\nCn@A1::=36000\nCf@B1::=@YEAR(A1)\nCf@B2::=(@YEAR(A1)+1900)\n");
    int wb = 0;
    ASSERT_EQ(load(path("old.ql3"), &wb), 1);
    EXPECT_EQ(cell_edit_text(wb, find_cell(wb, 1, 1, 1)), std::string("=(@YEAR(A1)-1900)"));
    EXPECT_EQ(cell_edit_text(wb, find_cell(wb, 1, 2, 1)), std::string("=@YEAR(A1)"));
    // The same text in a version-5 file is compiled as written.
    write_file_text(path("new.ql4"), "0::QLV4.0\nCn@A1::=36000\nCf@B1::=@YEAR(A1)\n");
    ASSERT_EQ(load(path("new.ql4"), &wb), 1);
    EXPECT_EQ(cell_edit_text(wb, find_cell(wb, 1, 1, 1)), std::string("=@YEAR(A1)"));
}

TEST_F(NativeFileTest, EmptyWorkbooks) {
    int wb = new_book();
    ASSERT_EQ(write_native_file(wb, path("empty.ql4").c_str(), 6, 0), 1);
    std::string text = read_file_text(path("empty.ql4"));
    EXPECT_EQ(text.find("\nX::"), std::string::npos);
    EXPECT_NE(text.find("\nDq:"), std::string::npos);
    EXPECT_NE(text.find("\nL:"), std::string::npos);
    EXPECT_NE(text.find("\nSn::1/"), std::string::npos);
    EXPECT_EQ(workbook_by_number(wb)->modified, 0);
    // One empty sheet of a workbook that has cells elsewhere: X::A1. The
    // file lacks the other sheet, so the workbook stays modified.
    ensure_sheet_count(wb, 2);
    set_cell_number(wb, 2, 5, 5, 1.0, nullptr);
    ASSERT_EQ(write_native_file(wb, path("sheet.ql3").c_str(), 3, 1), 1);
    EXPECT_NE(read_file_text(path("sheet.ql3")).find("\nX::A1\n"), std::string::npos);
    EXPECT_EQ(workbook_by_number(wb)->modified, 1);
}

// Each refusal code, from a file that otherwise starts well.
TEST_F(NativeFileTest, MalformedFilesAreReportedWithTheirCode) {
    const std::string head = "0::QLV4.0\nCn@A1::=1\n";
    std::string options;
    for (int i = 0; i < 33; ++i) options += (i ? "|a" : "a") + std::to_string(i);
    const struct {
        std::string text;
        int code;
    } cases[] = {
        {"", QL3_READ_EOF},
        {"0::XLS\n", QL3_NOT},
        {head + "X::A1\\\nB\n", QL3_BAD_CONTINUE},
        {head + "X::A1\\\n", QL3_BAD_CONTINUE},
        {head + "?::\n", QL3_BAD_REC},
        {head + "Cn@B!A1::=100\n", QL3_SHEET_IN_CELL_ID},
        {head + "Cn@A1-2::=1\n", QL3_BAD_CELL_ID},
        {head + "Cn@A2:f1|zz\"x:=1\n", QL3_OPT_DECODE},
        {head + "Cn@A2:f1;2:=1\n", QL3_OPT_DECODE},
        {head + "D:" + options + ":\n", QL3_MAX_OPTS},
        {head + std::string(4351, 'x') + "\n", QL3_LINE_TOO_LONG},
        {head + "Cn@A2:fzz:=1\n", QL3_OPT_DECODE},
        {head + "Cn@A2::=1x\n", QL3_REC_DECODE},
        {head + "V0@A1::nowhere\n", QL3_BAD_VIEW_RANGE},
        {head + "Cn@ZZZZ1::=1\n", QL3_BAD_CELL_ID},
        {head + "Cl@A2::text\"\n", QL3_LABEL_MISSING_START_QUOTE},
        {head + "Cl@A2::\"text\n", QL3_LABEL_MISSING_END_QUOTE},
        {head + "Gt::65\n", QL3_BAD_GRAPH_INDEX},
        {head + "Gt::0\n", QL3_BAD_GRAPH_INDEX},
        {head + "Gd::1/14\n", QL3_BAD_DATASET},
        {head + "Ix::\n", UNKNOWN_ERROR},
        {head + "Sn::4/Four\n", QL3_REC_DECODE},
        {head + "Rf::A1/zz\n", QL3_REC_DECODE},
    };
    for (const auto& c : cases) {
        write_file_text(path("bad.ql4"), c.text);
        set_quiet_error_reporting(1);
        int wb = 0;
        EXPECT_EQ(load(path("bad.ql4"), &wb), 0) << c.text.substr(0, 60);
        EXPECT_EQ(last_reported_message(), c.code) << c.text.substr(0, 60);
        set_quiet_error_reporting(0);
    }
    // The report names the file, after what the record held when it says.
    const struct {
        std::string text;
        std::string said;
    } named[] = {
        {head + "?::\n", std::string(message_text(QL3_BAD_REC)) + " " + path("bad.ql4") + "\n"},
        {head + "Cn@A2::=1x\n", "1x (" + path("bad.ql4") + ")\n"},
        {head + "Cn@B!A1::=100\n", "line 3 - " + std::string(message_text(QL3_SHEET_IN_CELL_ID)) + " B!A1 (" +
                                        path("bad.ql4") + ")\n"},
        {head + "Cn@A2:f1|zz\"x:=1\n", std::string(message_text(QL3_OPT_DECODE)) + " zz\"x (" + path("bad.ql4") + ")\n"},
    };
    for (const auto& n : named) {
        write_file_text(path("bad.ql4"), n.text);
        int wb = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(path("bad.ql4"), &wb), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(n.said), std::string::npos) << err;
    }
    // The records before the one refused stay, and the state names its
    // line; a file that does not open names none.
    write_file_text(path("part.ql4"),
                    "0::QLV4.0\nSn::2/Two\nSd::1\nCn@A1::=1\nSd::2\nCn@B2::=2\nCn@B!A1::=100\nCn@A9::=9\n");
    for (const auto& [file, line] : {std::pair<std::string, int>{path("part.ql4"), 7}, {path("none.ql4"), 0}}) {
        int part = new_book();
        NativeReadState state = {};
        set_quiet_error_reporting(1);
        EXPECT_EQ(load_native_file(part, file.c_str(), &state, 0), 0);
        set_quiet_error_reporting(0);
        free_native_read_state(&state);
        EXPECT_EQ(state.refused_line, line) << file;
        if (line) {
            EXPECT_EQ(number_of(part, 1, 1, 0), 1);
            EXPECT_EQ(number_of(part, 2, 2, 1), 2);
            EXPECT_EQ(find_cell(part, 2, 9, 0), nullptr);
            EXPECT_EQ(workbook_by_number(part)->sheet_count, 2);
        }
    }
    // A cell beyond the workbook's limit.
    write_file_text(path("far.ql4"), head + "Cn@A200::=1\n");
    int wb = new_book();
    workbook_by_number(wb)->max_row = 100;
    set_quiet_error_reporting(1);
    EXPECT_EQ(read_native_file(wb, path("far.ql4").c_str()), 0);
    EXPECT_EQ(last_reported_message(), QL4_DATA_LOST);
    set_quiet_error_reporting(0);
    // Warnings only: out-of-range values are skipped, reading goes on.
    write_file_text(path("warn.ql4"), head + "Cn@A2:f99,0|v1:=2\nQ::\nDc:T0,1:\nRT::A1/1,0\nDz::\nCn@A3::=3\n");
    set_quiet_error_reporting(1);
    EXPECT_EQ(load(path("warn.ql4"), &wb), 1);
    set_quiet_error_reporting(0);
    EXPECT_EQ(number_of(wb, 1, 3, 0), 3);
}

TEST_F(NativeFileTest, FileCutAtEveryByteLoadsOrIsReported) {
    int wb = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(fixture(), &wb), 1);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(write_native_file(wb, path("whole.ql4").c_str(), 6, 0), 1);
    const std::string whole = read_file_text(path("whole.ql4"));
    set_quiet_error_reporting(1);
    for (size_t length = 0; length < whole.size(); ++length) {
        write_file_text(path("cut.ql4"), whole.substr(0, length));
        int cut = create_workbook();
        int result = read_native_file(cut, path("cut.ql4").c_str());
        // A cut inside a record's last line may still read; otherwise the
        // failure is reported.
        if (!result) {
            EXPECT_TRUE(error_was_reported()) << length;
        }
        free_workbook(cut);
        set_quiet_error_reporting(1);
    }
    set_quiet_error_reporting(0);
}

TEST_F(NativeFileTest, SaveGoesThroughALinkAndKeepsTheMode) {
    int wb = new_book();
    set_cell_number(wb, 1, 1, 0, 42.0, nullptr);
    write_file_text(path("target.ql4"), "old");
    ASSERT_EQ(chmod(path("target.ql4").c_str(), 0640), 0);
    ASSERT_EQ(symlink("target.ql4", path("link.ql4").c_str()), 0);
    ASSERT_EQ(write_native_file(wb, path("link.ql4").c_str(), 6, 0), 1);
    struct stat status;
    ASSERT_EQ(lstat(path("link.ql4").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(stat(path("target.ql4").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(read_file_text(path("target.ql4")).find("Cn@A1::=42\n"), std::string::npos);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"link.ql4", "target.ql4"}));
}

// Paths as long as the system takes (folders of 200 letters each) and a
// file name near the longest a folder holds: each workbook saves under its
// name, leaves nothing else behind, reads back, and is known by its
// contents. A path of 1,100 characters names its own file, never the one a
// path cut at 1,023 characters would name.
TEST_F(NativeFileTest, LongPathsAndLongNamesSaveAndReadBack) {
    std::string folder = dir;
    while (folder.size() < 3800) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << strerror(errno);
    }
    struct Case {
        std::string path;
        double value;
    };
    const std::string deep = dir + "/" + std::string(200, 'd') + "/" + std::string(200, 'd') + "/" +
                             std::string(200, 'd') + "/" + std::string(200, 'd') + "/" + std::string(70, 'e') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    const std::string at_1100 = deep + std::string(1100 - deep.size() - 4, 'n') + ".ql4";
    ASSERT_EQ(at_1100.size(), 1100u);
    const std::string cut_at_1023 = at_1100.substr(0, 1023);
    const std::vector<Case> cases = {
        {cut_at_1023, 1},
        {at_1100, 2},
        {dir + "/" + std::string(NAME_MAX - 4, 'g') + ".ql4", 3},
        {folder + "/" + std::string(PATH_MAX - 2 - folder.size() - 5, 'n') + ".ql4", 4},
    };
    ASSERT_EQ(cases[3].path.size(), size_t(PATH_MAX - 2));
    for (const Case& c : cases) {
        int wb = new_book();
        set_cell_number(wb, 1, 1, 0, c.value, nullptr);
        ASSERT_EQ(write_native_file(wb, c.path.c_str(), 6, 0), 1) << c.path.size();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        const std::string folder_of = c.path.substr(0, c.path.rfind('/'));
        for (const std::string& name : files_in(folder_of)) EXPECT_NE(name[0], '.') << "left behind: " << name;
        EXPECT_EQ(probe_file(c.path.c_str(), FILE_NATIVE) & FILE_NATIVE, FILE_NATIVE);
        int wb = 0;
        ASSERT_EQ(load(c.path, &wb), 1);
        EXPECT_EQ(number_of(wb, 1, 1, 0), c.value);
    }
}

// A path longer than any the system opens is refused with that reason, as
// it was given, and is not cut to name another file.
TEST_F(NativeFileTest, APathBeyondTheSystemsLimitIsRefusedAsTooLong) {
    const std::string name = dir + "/" + std::string(200, 'x');
    std::string path = name;
    while (path.size() <= PATH_MAX) path += "/" + std::string(200, 'x');
    RecordStream stream;
    EXPECT_EQ(open_record_stream(&stream, path.c_str(), STREAM_READ_FILE), 0);
    EXPECT_EQ(stream.error, QL3_OPEN_FAIL);
    ASSERT_NE(stream.error_argument, nullptr);
    EXPECT_EQ(std::string(stream.error_argument), path + ": " + strerror(ENAMETOOLONG));
    close_record_stream(&stream);
    int wb = new_book();
    set_cell_number(wb, 1, 1, 0, 5, nullptr);
    set_quiet_error_reporting(1);
    EXPECT_EQ(write_native_file(wb, path.c_str(), 6, 0), 0);
    EXPECT_EQ(load(path), 0);
    set_quiet_error_reporting(0);
    EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(NativeFileTest, SaveFailingForSpaceLeavesTheOldFile) {
    int wb = new_book();
    for (int row = 1; row <= 400; ++row) set_cell_number(wb, 1, row, 0, row * 1.5, nullptr);
    write_file_text(path("kept.ql4"), "old contents\n");
    const std::string target = path("kept.ql4");
    // The file size limit of a child makes a write fail part way.
    int status = status_of_child([&] {
        struct rlimit limit = {2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        set_quiet_error_reporting(1);
        int saved = write_native_file(wb, target.c_str(), 6, 0);
        _exit(saved == 0 && last_reported_message() == QL3_WRITE_FAIL ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file_text(target), "old contents\n");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"kept.ql4"});
}

// A directory no one can write into, even root: a read-only mount in a
// private mount namespace when the system allows one, else the immutable
// flag of the directory, else (not root) its permissions.
std::string make_unwritable(const std::string& dir, bool* in_namespace) {
    *in_namespace = false;
    if (geteuid() != 0) return chmod(dir.c_str(), 0555) == 0 ? "permissions" : "";
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) {
            close(fd);
            return "immutable flag";
        }
    }
    if (fd >= 0) close(fd);
    *in_namespace = true;
    return "read-only mount";
}

void make_writable(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
    chmod(dir.c_str(), 0755);
}

TEST_F(NativeFileTest, SaveRefusedForPermissionLeavesTheOldFile) {
    int wb = new_book();
    set_cell_number(wb, 1, 1, 0, 1.0, nullptr);
    const std::string locked = path("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    const std::string target = locked + "/kept.ql4";
    write_file_text(target, "old contents\n");
    bool in_namespace = false;
    std::string how = make_unwritable(locked, &in_namespace);
    ASSERT_FALSE(how.empty());
    RecordProperty("unwritable_by", how);
    constexpr int NO_NAMESPACE = 77;
    int status = status_of_child([&] {
        if (in_namespace) {
            // The directory becomes a read-only bind mount of itself, seen
            // by this child only.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                _exit(NO_NAMESPACE);
        }
        set_quiet_error_reporting(1);
        int saved = write_native_file(wb, target.c_str(), 6, 0);
        _exit(saved == 0 && last_reported_message() == QL3_OPEN_FAIL ? 0 : 1);
    });
    make_writable(locked);
    if (status == NO_NAMESPACE) GTEST_SKIP() << "neither the immutable flag nor a private mount is allowed here";
    EXPECT_EQ(status, 0) << "unwritable by " << how;
    EXPECT_EQ(read_file_text(target), "old contents\n");
    EXPECT_EQ(files_in(locked), std::vector<std::string>{"kept.ql4"});
}

TEST_F(NativeFileTest, SameBytesUnderADecimalCommaLocale) {
    int wb = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(fixture(), &wb), 1);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(write_native_file(wb, path("c.ql4").c_str(), 6, 0), 1);

    // The numeric locale the program set (here by the comma locale), which
    // every new workbook takes its number conventions from.
    CommaLocale comma;
    ASSERT_FALSE(comma.name.empty()) << "no locale with a decimal comma could be had";
    int fresh = new_book();
    EXPECT_EQ(workbook_by_number(fresh)->number_locale.decimal_point[0], ',');
    int under = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(fixture(), &under), 1);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(write_native_file(under, path("comma.ql4").c_str(), 6, 0), 1);
    // The bracket left the program's locale as it was.
    char text[16];
    snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2,5");
    EXPECT_EQ(read_file_text(path("comma.ql4")), read_file_text(path("c.ql4")));
    // Arguments separated by commas are not read as decimal commas.
    EXPECT_DOUBLE_EQ(number_of(under, 1, 2, 2), (12.5 + 0.1 + 123456789012345678.0) * 0.5 + 3);
}

}  // namespace
