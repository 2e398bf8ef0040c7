// The engine without a display: this program links the core libraries only
// (model, formula, fileio and the graph descriptions, every object of them)
// and no X library, installs no view services, and works a workbook end to
// end: a rich native file loaded and recalculated, saved and read back to the
// same bytes, CSV imported and exported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fileio/delimited_export.h"
#include "fileio/file_import.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/range_attr.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/text_encoding.h"
#include "model/view_services.h"

namespace {

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string source_file(const char* name) { return std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/" + name; }

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");
        // Nothing the window layer would install is there.
        const ViewServices& services = installed_view_services();
        ASSERT_EQ(services.repaint_cell, nullptr);
        ASSERT_EQ(services.show_report_in_window, nullptr);
        char pattern[] = "/tmp/qell-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (int wb : books) free_workbook(wb);
        for (const char* name : {"a.ql4", "b.ql4", "in.csv", "out.csv"}) unlink(path(name).c_str());
        std::setlocale(LC_ALL, "C");
        rmdir(dir.c_str());
    }
    int new_book() {
        const int wb = create_workbook();
        books.push_back(wb);
        return wb;
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string shown(int wb, int sheet, int row, int column) {
        CellRecord* cell = find_cell(wb, sheet, row, column);
        return cell ? cell_display_text(wb, cell, nullptr) : std::string();
    }

    std::string dir;
    std::vector<int> books;
};

TEST_F(Headless, RichFileLoadsRecalculatesAndSavesToTheSameBytes) {
    const int wb = new_book();
    // The fixture's one broken formula is reported on standard error.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(read_native_file(wb, source_file("rich.ql4").c_str()), 1);
    const std::string reports = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("=A1+"), std::string::npos) << reports;
    Workbook* book = workbook_by_number(wb);
    ASSERT_EQ(book->sheet_count, 3);
    EXPECT_STREQ(book->sheets[0].name, "Income");
    CellValue a1{};
    get_cell_value(wb, 1, 1, 0, &a1);
    EXPECT_EQ(a1.number, 12.5);
    recalc_workbook(wb);

    ASSERT_EQ(write_native_file(wb, path("a.ql4").c_str(), 6, 0), 1);
    const std::string first = read_bytes(path("a.ql4"));
    ASSERT_FALSE(first.empty());
    // Read back into a fresh workbook and saved again: the same bytes, and the
    // same values on every sheet.
    const int again = new_book();
    ASSERT_EQ(read_native_file(again, path("a.ql4").c_str()), 1);
    ASSERT_EQ(write_native_file(again, path("b.ql4").c_str(), 6, 0), 1);
    EXPECT_TRUE(read_bytes(path("b.ql4")) == first) << "a.ql4 and b.ql4 differ in " << dir;
    EXPECT_EQ(workbook_by_number(again)->cell_count, book->cell_count);
    for (int sheet = 1; sheet <= 3; ++sheet)
        for (int row = 1; row <= 12; ++row)
            for (int column = 0; column < 6; ++column)
                EXPECT_EQ(shown(again, sheet, row, column), shown(wb, sheet, row, column))
                    << "sheet " << sheet << " " << cell_address_text(row, column);
}

TEST_F(Headless, BenchmarkSheetLoadsAndSavesUnchanged) {
    const std::string expected = read_bytes(source_file("bench_sheet.ql4"));
    ASSERT_FALSE(expected.empty());
    const int wb = new_book();
    ASSERT_EQ(read_native_file(wb, source_file("bench_sheet.ql4").c_str()), 1);
    recalc_workbook(wb);
    ASSERT_EQ(write_native_file(wb, path("a.ql4").c_str(), 6, 0), 1);
    EXPECT_TRUE(read_bytes(path("a.ql4")) == expected);
}

// A workbook made here has the defaults a window gives a new one: a column
// width, a row height, the settings' cell defaults (no border lines, the
// general format) and a grid, and its file says so; a file that says its
// default width and height are 0 opens with the workbook's own.
TEST_F(Headless, NewWorkbookHasTheDefaultsOfOneMadeWithAWindow) {
    const int wb = new_book();
    const Workbook* book = workbook_by_number(wb);
    EXPECT_GT(default_column_width(wb), 0);
    EXPECT_GT(default_row_height(wb), 0);
    int format = 0, places = 0, color = 0, style = 0;
    default_format(wb, &format, &places);
    EXPECT_EQ(format, NUMBER_FORMAT_GENERAL);
    default_top_border(wb, &color, &style);
    EXPECT_EQ(style, BORDER_NONE);
    EXPECT_EQ(book->grid_display, 1);
    EXPECT_EQ(book->modified, 0);

    ASSERT_EQ(write_native_file(wb, path("a.ql4").c_str(), 6, 0), 1);
    const std::string saved = read_bytes(path("a.ql4"));
    EXPECT_EQ(saved.find("Ds:w0|"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("|h0|"), std::string::npos) << saved;
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"saved here", saved},
        {"sizes of 0", "0::QLV4.0\nDs:w0|h0|g1:\nSn::1/Sheet1\nSd::1\nCn@A1::=5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(path("b.ql4"), std::ios::binary);
            out << c.file;
        }
        const int again = new_book();
        ASSERT_EQ(read_native_file(again, path("b.ql4").c_str()), 1);
        EXPECT_EQ(default_column_width(again), default_column_width(wb));
        EXPECT_EQ(default_row_height(again), default_row_height(wb));
    }
}

TEST_F(Headless, CsvImportComputesAndExportsBack) {
    {
        std::ofstream csv(path("in.csv"), std::ios::binary);
        csv << "name,amount\n\"Smith, J\",12.5\nLee,7.25\n";
    }
    const int wb = new_book();
    const uint32_t sheets = make_sheets_word(1, 1);
    ASSERT_EQ(import_delimited_file(wb, path("in.csv").c_str(), 1, 1, make_columns_word(0, 0), sheets, 0), 1);
    EXPECT_EQ(shown(wb, 1, 2, 0), "Smith, J");
    ASSERT_EQ(set_cell_formula(wb, 1, 4, 1, 1, "=SUM(B2..B3)", nullptr, nullptr), 1);
    recalc_workbook(wb);
    CellValue total{};
    get_cell_value(wb, 1, 4, 1, &total);
    EXPECT_DOUBLE_EQ(total.number, 19.75);

    ASSERT_EQ(export_range_csv(wb, path("out.csv").c_str(), 1, 4, make_columns_word(0, 1), sheets), 1);
    const std::string out = read_bytes(path("out.csv"));
    EXPECT_NE(out.find("\"Smith, J\""), std::string::npos) << out;
    EXPECT_NE(out.find("19.75"), std::string::npos) << out;
}

// The caller's locale is its own: with a decimal comma set for every
// category, formulas and CSV numbers still read with the program's point,
// and creating workbooks, reading and writing files leave the locale as it
// was set.
TEST_F(Headless, CallersDecimalCommaLocaleIsLeftAloneAndChangesNothing) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/test.sh makes it with localedef)";
    const std::string caller = std::setlocale(LC_ALL, nullptr);
    const int wb = new_book();
    ASSERT_EQ(set_cell_formula(wb, 1, 1, 0, 1, "=1.5+1", nullptr, nullptr), 1);
    recalc_workbook(wb);
    CellValue sum{};
    get_cell_value(wb, 1, 1, 0, &sum);
    EXPECT_DOUBLE_EQ(sum.number, 2.5);
    {
        std::ofstream csv(path("in.csv"), std::ios::binary);
        csv << "12.5,7.25\n";
    }
    ASSERT_EQ(import_delimited_file(wb, path("in.csv").c_str(), 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1),
                                    0),
              1);
    CellValue imported{};
    get_cell_value(wb, 1, 2, 0, &imported);
    EXPECT_EQ(imported.number, 12.5);
    ASSERT_EQ(write_native_file(wb, path("a.ql4").c_str(), 6, 0), 1);
    const int again = new_book();
    ASSERT_EQ(read_native_file(again, path("a.ql4").c_str()), 1);
    EXPECT_EQ(shown(again, 1, 2, 1), shown(wb, 1, 2, 1));
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), caller) << "the caller's locale as it set it";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.5);
    EXPECT_STREQ(text, "2,5");
    std::setlocale(LC_ALL, "C");
}

// A native file holds the character set's bytes whatever the locale: the
// same workbook saves to the same bytes under a UTF-8 and a Latin-1 locale.
TEST_F(Headless, NativeFileIsTheSameBytesUnderEveryLocale) {
    const int wb = new_book();
    set_sheet_name(wb, 1, "Z\xfcrich");
    ASSERT_EQ(set_cell_text(wb, 1, 1, 0, "caf\xe9 \xc6r\xf8", nullptr), 1);
    ASSERT_EQ(set_cell_formula(wb, 1, 2, 0, 1, "=\"\xe4\"&A1", nullptr, nullptr), 1);
    set_note(wb, 1, 1, 0, "Gr\xf6\xdf" "e", 1);
    RangeRef range;
    ASSERT_TRUE(parse_range(wb, "A1..A2", 1, &range));
    ASSERT_EQ(define_range_name(wb, "m\xe9nage", range), 1);
    std::vector<std::string> saved;
    for (const char* locale : {"C.UTF-8", "en_US.ISO-8859-1"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << locale << " is missing (scripts/test.sh makes en_US.ISO-8859-1 with localedef)";
        note_locale_encoding();
        const std::string file = path(locale[0] == 'C' ? "a.ql4" : "b.ql4");
        ASSERT_EQ(write_native_file(wb, file.c_str(), 6, 0), 1);
        saved.push_back(read_bytes(file));
    }
    std::setlocale(LC_ALL, "C");
    set_locale_encoding(nullptr);
    EXPECT_TRUE(saved[0] == saved[1]) << "a.ql4 and b.ql4 differ in " << dir;
    EXPECT_NE(saved[0].find("Sn::1/Z\xfcrich\n"), std::string::npos);
    EXPECT_NE(saved[0].find("\"caf\\351 \\306r\\370\""), std::string::npos);
}

TEST_F(Headless, MissingFileIsReportedOnStandardErrorOnly) {
    const int wb = new_book();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_native_file(wb, path("missing.ql4").c_str()), 0);
    const std::string reports = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("missing.ql4"), std::string::npos) << reports;
}

}  // namespace
