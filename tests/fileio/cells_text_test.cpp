// Cells texts: a range written as records and pasted elsewhere, with its
// formulas moved along, as one undoable paste; the refusals.
#include "tests/formula/formula_fixture.h"

#include <cstdlib>
#include <string>

#include "fileio/cells_text.h"
#include "formula/expr_print.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/undo.h"

namespace {

// Writes ranges as record texts, pastes such texts at other cells and checks values, formulas,
// attributes and undo steps. Many tests use handwritten texts, so that a single record or header
// can be wrong or out of place. The base SetUp has to run first because the workbook is changed
// right after it; recalculation mode 0 and quiet reporting then hold for each test. Refusals are
// checked through the last reported message along with the cells and the top undo step.
struct CellsTextTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        FormulaBookTest::TearDown();
    }

    std::string text_of_range(const char* range, int target) {
        RangeRef r;
        EXPECT_TRUE(parse_range(book, range, 1, &r)) << range;
        char* text = range_to_cells_text(book, r.row1, r.row2, range_columns_word(r),
                                         range_sheets_word(r), target);
        std::string result = text ? text : "<none>";
        QLfree(text);
        return result;
    }
    std::string formula_at(int sheet, int row, int column) {
        CellRecord* c = find_cell(book, sheet, row, column);
        if (!c || !cell_formula(c)) return "<none>";
        char out[512];
        print_formula(book, sheet, cell_formula(c), out, sizeof out);
        return out;
    }
    // A heap string is handed over to the caller, so it is freed even though only numbers are
    // wanted. The form stays readable after that, and -999 stands for whatever is not a number.
    double number_at(int sheet, int row, int column) {
        CellValue v{};
        get_cell_value(book, sheet, row, column, &v);
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        return v.form == VALUE_NUMBER ? v.number : -999;
    }
    std::string text_at(int sheet, int row, int column) {
        CellRecord* c = find_cell(book, sheet, row, column);
        char out[256];
        return c ? copy_cell_text(c, out, sizeof out) : "<none>";
    }
};

TEST_F(CellsTextTest, FormulasMoveWithThePasteAndUndoTakesItBack) {
    CellAttributes bold = {};
    bold.font_style = FONT_STYLE_BOLD;
    bold.format = NUMBER_FORMAT_FIXED;
    bold.places = 2;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));                              // A1
    ASSERT_TRUE(set_cell_text(book, 1, 1, 1, "two words", nullptr));                       // B1
    ASSERT_TRUE(set_repeat_text_cell(book, 1, 2, 0, "-=", nullptr));                       // A2
    ASSERT_TRUE(set_cell_formula(book, 1, 2, 1, 1, "=A1+B1*0+$A$1", &bold, nullptr));     // B2
    ASSERT_TRUE(set_cell_number(book, 1, 6, 3, 99, nullptr));  // D6, replaced by the paste
    // Recalculating first gives B2 its value before the range is written out.
    recalc_now(book);

    const std::string text = text_of_range("A1..B2", 4);
    EXPECT_EQ(text.rfind("0::QLV4.0\nX::A1..B2\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nL:"), std::string::npos) << text;
    EXPECT_NE(text.find("\nS"), std::string::npos) << text;

    // A1 goes to C5, a shift of four rows and two columns, so B2 lands on D6 and replaces the 99
    // there.
    ASSERT_EQ(paste_cells_text(book, text.c_str(), 1, 5, 2), 1);  // at C5
    EXPECT_EQ(number_at(1, 5, 2), 1);
    EXPECT_EQ(text_at(1, 5, 3), "two words");
    EXPECT_EQ(cell_value_form(find_cell(book, 1, 6, 2)), VALUE_REPEAT_TEXT);
    EXPECT_EQ(formula_at(1, 6, 3), "=C5+D5*0+$A$1");
    // C5 is 1, the text in D5 times 0 counts as 0, and A1 is 1, which makes 2. Had $A$1 moved
    // along, the formula text above would differ, though the value would not.
    EXPECT_EQ(number_at(1, 6, 3), 2);
    CellAttributes pasted = {};
    cell_attributes(book, 1, 6, 3, &pasted);
    EXPECT_EQ(pasted.font_style, FONT_STYLE_BOLD);
    EXPECT_EQ(pasted.format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(pasted.places, 2);
    EXPECT_EQ(top_undo_kind(book), UNDO_PASTE);

    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 5, 2), nullptr);
    EXPECT_EQ(find_cell(book, 1, 5, 3), nullptr);
    EXPECT_EQ(number_at(1, 6, 3), 99) << "the replaced cell is back";
    EXPECT_EQ(formula_at(1, 2, 1), "=A1+B1*0+$A$1") << "the source is untouched";
}

TEST_F(CellsTextTest, OlderVariantHasOneSheetAndNoLocale) {
    ASSERT_TRUE(set_cell_number(book, 2, 3, 1, 5, nullptr));
    // The sheet name is left out of the X record even though the cell is on the second sheet. A
    // range over two sheets has no form in this variant and is refused with a message.
    EXPECT_EQ(text_of_range("B!B3", 3), "0::QL4.0\nX::B3\nCn@B3::=5\n");
    EXPECT_EQ(text_of_range("A!A1..B!B3", 3), "<none>");
    EXPECT_EQ(last_reported_message(), QL4_TOO_MANY_SHEETS);
}

TEST_F(CellsTextTest, NamedRangesAreCopiedAsTheirAddresses) {
    define("PRICES", "A1..A3");
    ASSERT_TRUE(set_cell_formula(book, 1, 1, 1, 1, "=SUM(PRICES)", nullptr, nullptr));
    const std::string text = text_of_range("B1", 4);
    // The name is replaced by its addresses in the text only, so the text does not depend on the
    // workbook's names.
    EXPECT_NE(text.find("SUM(A1..A3)"), std::string::npos) << text;
    EXPECT_EQ(formula_at(1, 1, 1), "=@SUM(PRICES)") << "the cell keeps its name";
}

TEST_F(CellsTextTest, SheetsOfTheTextLandFromTheDestinationSheetOn) {
    for (int sheet = 1; sheet <= 3; ++sheet) ASSERT_TRUE(set_cell_number(book, sheet, 1, 0, sheet * 10, nullptr));
    const std::string text = text_of_range("A!A1..C!A1", 4);
    // Sheets are counted from the destination: the first sheet of the text goes to 2 and the
    // second to 3. Sheet 1 gets nothing.
    ASSERT_EQ(paste_cells_text(book, text.c_str(), 2, 4, 0), 1);
    EXPECT_EQ(number_at(2, 4, 0), 10);
    EXPECT_EQ(number_at(3, 4, 0), 20);
    EXPECT_EQ(find_cell(book, 1, 4, 0), nullptr);
}

TEST_F(CellsTextTest, CellsBeyondTheLastRowAreDropped) {
    const char* text = "0::QLV4.0\nX::A1..A3\nCn@A1::=1\nCn@A2::=2\nCn@A3::=3\n";
    // A1 and A2 fill the last two rows. A3 would need row MAX_ROWS + 1 and is dropped, and the
    // paste still counts as a success.
    ASSERT_EQ(paste_cells_text(book, text, 1, MAX_ROWS - 1, 0), 1);
    EXPECT_EQ(number_at(1, MAX_ROWS - 1, 0), 1);
    EXPECT_EQ(number_at(1, MAX_ROWS, 0), 2);
}

TEST_F(CellsTextTest, RecordsBeforeTheXRecordAreSkipped) {
    // The X record fixes the origin at B2, so B2 lands on A1. The earlier A1 record has no origin
    // to be measured from and must leave no trace.
    const char* text = "0::QLV4.0\nCn@A1::=7\nX::B2\nCn@B2::=8\n";
    ASSERT_EQ(paste_cells_text(book, text, 1, 1, 0), 1);
    EXPECT_EQ(number_at(1, 1, 0), 8);
    EXPECT_EQ(find_cell(book, 1, 1, 1), nullptr);
}

// Only the destination is cleared and kept for Undo: a record outside the
// range of the X record, by position or by sheet, overwrites nothing.
TEST_F(CellsTextTest, RecordsOutsideTheXRangeAreLeftOut) {
    ASSERT_TRUE(set_cell_number(book, 1, 5, 5, 55, nullptr));
    ASSERT_TRUE(set_cell_number(book, 3, 2, 1, 32, nullptr));
    ASSERT_TRUE(set_cell_number(book, 2, 2, 1, 22, nullptr));
    // Pasting A1 at B2 of sheet 2 would move E5 to F6 and the record of the second sheet to B2 of
    // sheet 3. Neither is inside the one-cell range, so F6 stays empty and the 32 on sheet 3 is
    // kept.
    const char* text = "0::QLV4.0\nX::A1\nCn@A1::=1\nCn@E5::=9\nSd::2\nCf@A1::=A!A1*2\n";
    ASSERT_EQ(paste_cells_text(book, text, 2, 2, 1), 1);
    EXPECT_EQ(number_at(2, 2, 1), 1);
    EXPECT_EQ(number_at(1, 5, 5), 55);
    EXPECT_EQ(find_cell(book, 2, 6, 5), nullptr);
    EXPECT_EQ(number_at(3, 2, 1), 32);
    undo_last_step(book, 0);
    EXPECT_EQ(number_at(2, 2, 1), 22);
    EXPECT_EQ(number_at(3, 2, 1), 32);
}

// A pasted empty cell carries its attributes as a format-only cell; Undo
// takes it away where there was no cell and gives back the format-only cell
// it replaced, attributes and all.
TEST_F(CellsTextTest, UndoTakesBackPastedFormatOnlyCells) {
    CellAttributes blue{};
    blue.foreground = 5;
    create_format_only_cell(book, 1, 2, 1, &blue);  // B2, overwritten
    create_format_only_cell(book, 1, 3, 1, &blue);  // B3, in the range, no record
    create_format_only_cell(book, 1, 3, 5, &blue);  // F3, outside
    // A1 and B1 land on A2 and B2 with foreground 3. The range also covers B3, which has no record
    // and is cleared, so Undo must bring back both an overwritten and a cleared cell.
    const char* text = "0::QLV4.0\nX::A1..B2\nCe@A1:c3,0:\nCe@B1:c3,0:\n";
    ASSERT_EQ(paste_cells_text(book, text, 1, 2, 0), 1);  // at A2..B3
    CellAttributes seen{};
    ASSERT_NE(find_cell(book, 1, 2, 0), nullptr);
    cell_attributes(book, 1, 2, 1, &seen);
    EXPECT_EQ(seen.foreground, 3);
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 2, 0), nullptr);
    for (int row : {2, 3}) {
        ASSERT_NE(find_cell(book, 1, row, 1), nullptr) << row;
        EXPECT_EQ(cell_kind(find_cell(book, 1, row, 1)), CELL_FORMAT_ONLY) << row;
        cell_attributes(book, 1, row, 1, &seen);
        EXPECT_EQ(seen.foreground, 5) << row;
    }
    // F3 lies outside the destination, so neither the paste nor Undo may remove it.
    ASSERT_NE(find_cell(book, 1, 3, 5), nullptr);
}

TEST_F(CellsTextTest, DestinationIsClearedOfChartsAndValues) {
    ASSERT_TRUE(set_chart_cell(book, 1, 2, 1, 3, nullptr));
    // The range covers B2 but has no record for it. The chart there must still go, and Undo must
    // give it back as a chart.
    const char* text = "0::QLV4.0\nX::A1..B2\nCn@A1::=1\n";
    ASSERT_EQ(paste_cells_text(book, text, 1, 1, 0), 1);
    EXPECT_EQ(find_cell(book, 1, 2, 1), nullptr);
    undo_last_step(book, 0);
    ASSERT_NE(find_cell(book, 1, 2, 1), nullptr);
    EXPECT_EQ(cell_value_form(find_cell(book, 1, 2, 1)), VALUE_CHART);
}

// A text refused before its X record changes nothing and leaves no step
// that Undo could clear the destination with.
struct RefusedText {
    // Becomes the suffix of the test name, so it must be unique and contain only characters that
    // GoogleTest accepts in names.
    const char* name;
    const char* text;
    int message;
};

// Adds a text as the test parameter while keeping the workbook set up by the cells text fixture.
class RefusedCellsText : public CellsTextTest, public ::testing::WithParamInterface<RefusedText> {};

TEST_P(RefusedCellsText, IsReportedAndChangesNothing) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 5, nullptr));
    // An edit step is put on top as a marker. If the refused paste had recorded a step of its own,
    // the top kind would no longer be UNDO_EDIT.
    record_undo_step(UndoRequest{book, UNDO_EDIT, RangeRef{}, RangeRef{}});
    EXPECT_EQ(paste_cells_text(book, GetParam().text, 1, 1, 0), 0);
    EXPECT_EQ(last_reported_message(), GetParam().message);
    EXPECT_EQ(number_at(1, 1, 0), 5);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
}

// The message depends on how far reading got: no header, which includes an empty text, then a
// header without an X record, then an X record whose range cannot be read.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedCellsText,
                         ::testing::Values(RefusedText{"NoXRecord", "0::QLV4.0\nCn@A1::=1\n", QL3_MISSING_X_REC},
                                           RefusedText{"NoHeader", "hello world\n", QL3_NOT},
                                           RefusedText{"Empty", "", QL3_NOT},
                                           RefusedText{"BadRange", "0::QLV4.0\nX::nowhere\n", QL3_REC_DECODE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellsTextTest, RecordRefusedAfterXKeepsTheCellsBefore) {
    // The value x in A2 cannot be decoded, and reading stops there. A1 is already placed, and A3
    // is not reached although its record is valid.
    const char* text = "0::QLV4.0\nX::A1..A3\nCn@A1::=1\nCn@A2::=x\nCn@A3::=3\n";
    EXPECT_EQ(paste_cells_text(book, text, 1, 1, 0), 0);
    EXPECT_EQ(last_reported_message(), QL3_REC_DECODE);
    EXPECT_EQ(number_at(1, 1, 0), 1);
    EXPECT_EQ(find_cell(book, 1, 3, 0), nullptr);
    // The return value is 0, yet a step was recorded once the X record had been accepted, so one
    // Undo removes the partial paste.
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr) << "what was placed is one paste step";
}

TEST_F(CellsTextTest, PasteOverProtectedCellsIsRefused) {
    CellAttributes locked = {};
    locked.protection = PROTECTION_ON;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 5, &locked));
    // The cell is locked and filled before the level is raised, since protection would stand in
    // the way of later changes to it. The refusal comes before a step is recorded, so the undo
    // list stays empty.
    wb->protection_level = 1;
    const char* text = "0::QLV4.0\nX::A1\nCn@A1::=1\n";
    EXPECT_EQ(paste_cells_text(book, text, 1, 1, 0), 0);
    EXPECT_EQ(last_reported_message(), PROTECT_ALTER_ERR);
    EXPECT_EQ(number_at(1, 1, 0), 5);
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
}

}  // namespace
