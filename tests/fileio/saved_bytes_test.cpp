// The bytes of a saved workbook stay what they were: a small sheet of the
// benchmark shape (numbers beside chained formulas, =A5+F4), with a block of
// its formulas copied and a row inserted at the top, saves to exactly the
// committed file, and that file loaded and saved again gives it back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "model/scan.h"
#include "model/sheet_commands.h"
#include "tests/support/file_text.h"

namespace {

constexpr int kRows = 40;
constexpr int kColumns = 10;

void fill_sheet(int wb) {
    for (int row = 1; row <= kRows; ++row)
        for (int column = 0; column < kColumns / 2; ++column)
            ASSERT_TRUE(set_cell_number(wb, 1, row, column, row * 0.25 + column, nullptr));
    for (int row = 1; row <= kRows; ++row)
        for (int column = kColumns / 2; column < kColumns; ++column) {
            std::string text = "=";
            text += cell_address_text(row, column - kColumns / 2);
            if (row > 1) {
                text += '+';
                text += cell_address_text(row - 1, column);
            }
            ASSERT_TRUE(set_cell_formula(wb, 1, row, column, 1, text.c_str(), nullptr, nullptr));
        }
    const uint32_t sheets = make_sheets_word(1, 1);
    ASSERT_TRUE(copy_formulas_command(wb, 1, kRows, make_columns_word(5, 9), sheets, 1, 1,
                                      make_columns_word(10, 10), sheets));
    ASSERT_TRUE(insert_rows_command(wb, 1, 1, 1));
}

class SavedBytes : public ::testing::Test {
protected:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "C");
        set_quiet_error_reporting(1);
        char pattern[] = "/tmp/qell-bytes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (int wb : books) free_workbook(wb);
        unlink((dir + "/out.ql4").c_str());
        rmdir(dir.c_str());
        set_quiet_error_reporting(0);
    }
    int new_book() {
        int wb = create_workbook();
        books.push_back(wb);
        return wb;
    }
    // The workbook saved as a type-6 file; its bytes.
    std::string saved(int wb) {
        std::string path = dir + "/out.ql4";
        EXPECT_EQ(write_native_file(wb, path.c_str(), 6, 0), 1);
        return read_file_text(path);
    }
    static std::string fixture() { return std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/bench_sheet.ql4"; }

    std::string dir;
    std::vector<int> books;
};

TEST_F(SavedBytes, BenchmarkSheetSavesTheCommittedBytes) {
    const std::string expected = read_file_text(fixture());
    ASSERT_FALSE(expected.empty());
    int wb = new_book();
    fill_sheet(wb);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(saved(wb) == expected) << "the saved file differs from " << fixture();
}

TEST_F(SavedBytes, CommittedFileLoadsAndSavesUnchanged) {
    const std::string expected = read_file_text(fixture());
    ASSERT_FALSE(expected.empty());
    int wb = new_book();
    ASSERT_EQ(read_native_file(wb, fixture().c_str()), 1);
    EXPECT_EQ(workbook_by_number(wb)->cell_count, kRows * kColumns + kRows * 5);
    EXPECT_TRUE(saved(wb) == expected) << "the file read and saved again differs from " << fixture();
}

}  // namespace
