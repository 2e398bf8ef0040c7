// Cell files: a range exported and imported at another cell and sheet gives
// what a clipboard paste gives there; the two versions; the refusals; and
// destinations cut at the workbook's sheets.
#include "tests/fileio/exchange_fixture.h"

#include <string>

#include "fileio/cells_text.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/undo.h"

namespace {

// Exports ranges to files, imports them at other places and compares the cells with expected texts
// or with a clipboard paste of the same range. The helpers turn a range text into the row, column
// and sheet words the export takes, and read a cell back as its edit text. A missing cell reads as
// an empty string, so cells absent from both workbooks compare equal. The last test pastes a text
// directly to check how the destination is cut and what Undo records.
struct CellFilesTest : ExchangeTest {
    std::string edit_text(int of, int sheet, int row, int column) {
        CellRecord* c = find_cell(of, sheet, row, column);
        return c ? cell_edit_text(of, c) : "";
    }
    int export_range(const char* range, const char* name) {
        Words w = words(range);
        return export_range_cells(book, path(name).c_str(), w.row1, w.row2, w.columns, w.sheets);
    }
};

TEST_F(CellFilesTest, ImportedFileGivesWhatAPasteGives) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "two words", nullptr));
    ASSERT_TRUE(set_cell_formula(book, 1, 2, 1, 1, "=A1+B1*0+$A$1", nullptr, nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 7, nullptr));
    // The range spans two sheets, so the file carries the QLV4.0 header and sheet names in its X
    // record.
    ASSERT_EQ(export_range("A!A1..B!B2", "cells.qc3"), 1);
    EXPECT_EQ(read_file_text(path("cells.qc3")).rfind("0::QLV4.0\n# Character set: ISO-8859-1\nX::A!A1..B!B2\n", 0), 0u);

    RangeRef r;
    ASSERT_TRUE(parse_range(book, "A!A1..B!B2", 1, &r));
    char* text = range_to_cells_text(book, r.row1, r.row2, range_columns_word(r), range_sheets_word(r), 4);
    ASSERT_NE(text, nullptr);
    const int other = create_workbook();
    // The block is two sheets deep and starts at sheet 2, so the second workbook needs a third
    // sheet or part of the paste would be cut.
    workbook_by_number(other)->sheet_count = 3;
    ASSERT_EQ(paste_cells_text(other, text, 2, 5, 2), 1);  // C5 of sheet 2
    // The text belongs to the caller and is released with QLfree once the paste has read it.
    QLfree(text);
    ASSERT_EQ(import_cells_file_at(book, path("cells.qc3").c_str(), 2, 5, 2), 1);

    // A1 moves to C5, that is four rows down and two columns right, so B2 arrives at D6. The
    // relative A1 and B1 become C5 and D5, while $A$1 stays.
    EXPECT_EQ(edit_text(book, 2, 6, 3), "=C5+D5*0+$A$1");
    // The 7 stood in A1 of the second source sheet, so it lands on sheet 3, one after the
    // destination sheet.
    EXPECT_EQ(at(3, 5, 2), "#7");
    for (int sheet = 2; sheet <= 3; ++sheet)
        for (int row = 5; row <= 6; ++row)
            for (int column = 2; column <= 3; ++column)
                EXPECT_EQ(edit_text(book, sheet, row, column), edit_text(other, sheet, row, column))
                    << sheet << "/" << row << "/" << column;
    free_workbook(other);
}

TEST_F(CellFilesTest, OneSheetIsWrittenInTheOlderVersion) {
    ASSERT_TRUE(set_cell_number(book, 1, 3, 1, 5, nullptr));
    ASSERT_EQ(export_range("B3", "one.qc3"), 1);
    // The file form says QL4.1 and adds a character set line; the text made for the clipboard in
    // the same older variant says QL4.0 and has no such line.
    EXPECT_EQ(read_file_text(path("one.qc3")), "0::QL4.1\n# Character set: ISO-8859-1\nX::B3\nCn@B3::=5\n");
    // The destination is larger than the single source cell; the value goes to its top left
    // corner, D4.
    Words w = words("D4..E9");
    ASSERT_EQ(import_cells_file(book, path("one.qc3").c_str(), w.row1, w.row2, w.columns, w.sheets), book);
    EXPECT_EQ(at(1, 4, 3), "#5");
    EXPECT_EQ(wb->modified, 1);
}

TEST_F(CellFilesTest, ImportRefusals) {
    write_file_text(path("nox.qc3"), "0::QLV4.0\nCn@A1::=1\n");
    write_file_text(path("ok.qc3"), "0::QLV4.0\nX::A1\nCn@A1::=1\n");
    Words w = words("A1");
    // A file without an X record is reported, yet the call still returns the workbook's number. An
    // unreadable path, a directory or a protected workbook returns 0, so callers cannot rely on
    // the return value alone.
    EXPECT_EQ(import_cells_file(book, path("nox.qc3").c_str(), w.row1, w.row2, w.columns, w.sheets), book);
    EXPECT_EQ(last_reported_message(), QL3_MISSING_X_REC);
    EXPECT_EQ(import_cells_file(book, path("none.qc3").c_str(), w.row1, w.row2, w.columns, w.sheets), 0);
    EXPECT_EQ(last_reported_message(), BAD_FILE_READ);
    EXPECT_EQ(import_cells_file(book, dir.c_str(), w.row1, w.row2, w.columns, w.sheets), 0);
    EXPECT_EQ(last_reported_message(), BAD_FILE_READ);
    // Protection is raised last so that the earlier refusals come from the files themselves. The
    // file used here is valid, which leaves protection as the reason.
    wb->protection_level = 1;
    EXPECT_EQ(import_cells_file(book, path("ok.qc3").c_str(), w.row1, w.row2, w.columns, w.sheets), 0);
    EXPECT_EQ(last_reported_message(), NOT_ALLOWED_W_PROTECT);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr);
}

// The destination ends at the workbook's last sheet (and the sheet's last
// row): the undo step covers no sheet the workbook does not have.
TEST_F(CellFilesTest, PasteDestinationEndsAtTheLastSheetAndRow) {
    wb->sheet_count = 2;
    const char* text = "0::QLV4.0\nX::A!A1..C!A3\nSd::1\nCn@A1::=1\nSd::2\nCn@A1::=2\nSd::3\nCn@A1::=3\n";
    // Three rows from MAX_ROWS - 1 leave room for two, and three sheets from sheet 1 leave room
    // for two.
    ASSERT_EQ(paste_cells_text(book, text, 1, MAX_ROWS - 1, 0), 1);
    ASSERT_NE(wb->undo_list, nullptr);
    // This refers to the undo step itself, so it has to be read before undo_last_step below.
    const RangeRef& target = wb->undo_list->target;
    EXPECT_EQ(range_sheet1(target), 1);
    EXPECT_EQ(range_sheet2(target), 2);
    EXPECT_EQ(target.row2, MAX_ROWS);
    EXPECT_EQ(at(1, MAX_ROWS - 1, 0), "#1");
    EXPECT_EQ(at(2, MAX_ROWS - 1, 0), "#2");
    EXPECT_EQ(at(3, MAX_ROWS - 1, 0), "") << "no third sheet in this workbook";
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, MAX_ROWS - 1, 0), nullptr);
    wb->sheet_count = 3;  // so that the third sheet's name is freed with the workbook
}

}  // namespace
