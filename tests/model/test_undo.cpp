// Undo of the steps that write cells, trimming of the list, clearing a range
// and formula references moved by a copy.
#include <cmath>
#include <string>

#include "tests/formula/formula_fixture.h"
#include "formula/expr_print.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/copy.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/settings.h"
#include "model/undo.h"

namespace {

struct UndoTest : FormulaBookTest {
    int saved_levels = 0;

    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        wb->recalc_method = 1;
        saved_levels = settings_record()->maximumUndoLevels;
    }
    void TearDown() override {
        settings_record()->maximumUndoLevels = saved_levels;
        if (book) clear_changed_ranges(book);
        FormulaBookTest::TearDown();
    }

    RangeRef cell_range(int row, int column, int sheet = 1) {
        RangeRef r;
        make_cell_range(&r, sheet, row, column, 0);
        return r;
    }
    // A typed entry as cell entry makes it: the step, the old cell kept, the
    // new content, the dependants recalculated.
    void typed(int row, int column, const std::string& text) {
        RangeRef r = cell_range(row, column);
        record_undo_step(UndoRequest{book, UNDO_EDIT, r, r});
        CellAttributes a = {};
        if (CellRecord* old = cell_attributes(book, 1, row, column, &a)) keep_cell_for_undo(book, old);
        if (text[0] == '=')
            ASSERT_TRUE(set_cell_formula(book, 1, row, column, 1, text.c_str(), &a, nullptr));
        else
            ASSERT_TRUE(set_cell_text(book, 1, row, column, text.c_str(), &a));
        add_changed_range(book, r);
        recalc_dependents(book);
    }
    double value(int row, int column) {
        CellValue v{};
        get_cell_value(book, 1, row, column, &v);
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        return v.form == VALUE_NUMBER ? v.number : NAN;
    }
    std::string formula_text(int row, int column, int sheet = 1) {
        CellRecord* c = find_cell(book, sheet, row, column);
        if (!c || !cell_formula(c)) return "";
        char out[512];
        print_formula(book, sheet, cell_formula(c), out, sizeof out);
        return out;
    }
};

// Each typed entry replaces what was there; undo brings it back and the
// cells that read it follow.
struct UndoCase {
    const char* name;
    const char* before;  // "" empty, "=..." a formula, else a number
    const char* typed;
    double value_before;  // of the cell, NaN for none
    double dependant_before;
};

class UndoOfTypedEntry : public UndoTest, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoOfTypedEntry, PutsBackTheOldCellAndItsDependants) {
    const UndoCase& c = GetParam();
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 4, nullptr));  // A1
    if (c.before[0] == '=') {
        ASSERT_TRUE(set_cell_formula(book, 1, 2, 0, 1, c.before, nullptr, nullptr));
    } else if (c.before[0]) {
        ASSERT_TRUE(set_cell_number(book, 1, 2, 0, atof(c.before), nullptr));
    }
    ASSERT_TRUE(set_cell_formula(book, 1, 3, 0, 1, "=A2*10", nullptr, nullptr));  // the dependant A3
    recalc_now(book);
    EXPECT_EQ(value(3, 0), c.dependant_before);

    typed(2, 0, c.typed);
    EXPECT_EQ(value(2, 0), 7);
    EXPECT_EQ(value(3, 0), 70);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);

    undo_last_step(book, 1);
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
    EXPECT_EQ(wb->undo_recording, 0);
    if (!c.before[0]) {
        EXPECT_EQ(find_cell(book, 1, 2, 0), nullptr);
    } else {
        EXPECT_EQ(value(2, 0), c.value_before);
        EXPECT_EQ(formula_text(2, 0), c.before[0] == '=' ? c.before : "");
    }
    EXPECT_EQ(value(3, 0), c.dependant_before);
}

INSTANTIATE_TEST_SUITE_P(Entries, UndoOfTypedEntry,
                         ::testing::Values(UndoCase{"OverAnEmptyCell", "", "=7", NAN, 0},
                                           UndoCase{"OverANumber", "2", "=3+4", 2, 20},
                                           UndoCase{"OverAFormula", "=A1*2", "=A1+3", 8, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UndoTest, UndoKeepsTheAttributesOfTheOldCell) {
    CellAttributes bold = {};
    bold.font_style = FONT_STYLE_BOLD;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 1, 5, &bold));
    typed(1, 1, "label");
    CellAttributes now = {};
    cell_attributes(book, 1, 1, 1, &now);
    EXPECT_EQ(now.font_style, FONT_STYLE_BOLD) << "the new content takes the old cell's attributes";
    undo_last_step(book, 0);
    CellRecord* back = find_cell(book, 1, 1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cell_kind(back), CELL_NUMBER);
    EXPECT_EQ(back->value.number, 5);
}

TEST_F(UndoTest, ListIsTrimmedToTheSetting) {
    settings_record()->maximumUndoLevels = 10;
    for (int i = 1; i <= 11; ++i) typed(i, 0, "=" + std::to_string(i));
    EXPECT_EQ(undo_step_count(book), 10);
    // The oldest (row 1) went; undoing everything left empties rows 11..2.
    for (int i = 0; i < 10; ++i) undo_last_step(book, 0);
    EXPECT_EQ(undo_step_count(book), 0);
    for (int row = 2; row <= 11; ++row) EXPECT_EQ(find_cell(book, 1, row, 0), nullptr) << row;
    EXPECT_EQ(value(1, 0), 1) << "the step of row 1 was trimmed away";

    for (int levels : {1, 0}) {
        settings_record()->maximumUndoLevels = levels;
        typed(20, 0, "=1");
        typed(21, 0, "=2");
        EXPECT_EQ(undo_step_count(book), 1) << levels;
        undo_last_step(book, 0);
        EXPECT_EQ(find_cell(book, 1, 21, 0), nullptr);
        EXPECT_NE(find_cell(book, 1, 20, 0), nullptr);
        EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
    }
}

TEST_F(UndoTest, UndoWithAnEmptyListDoesNothing) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 3, nullptr));
    undo_last_step(book, 0);
    EXPECT_EQ(value(1, 0), 3);
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
}

TEST_F(UndoTest, RowDeleteStepKeepsTheSizesAndBreaksOfTheDeletedRows) {
    set_row_height(book, 1, 5, 250);
    set_row_page_break(book, 1, 6);
    RangeRef a = cell_range(8, 0), b = cell_range(5, 0);  // rows 5..7 deleted, 8.. moved up to 5
    record_undo_step(UndoRequest{book, UNDO_ROW_DELETE, a, b});
    const UndoRecord* step = wb->undo_list;
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(step->height_count, 3);
    EXPECT_EQ(step->heights[0], 250);
    EXPECT_EQ(step->heights[1], -1);
    EXPECT_EQ(step->row_breaks[1], 1);
    EXPECT_EQ(step->row_breaks[0], 0);
}

TEST_F(UndoTest, CancelledStepLeavesTheOlderOne) {
    typed(1, 0, "=1");
    RangeRef r = cell_range(2, 0);
    record_undo_step(UndoRequest{book, UNDO_PASTE, r, r});
    EXPECT_EQ(top_undo_kind(book), UNDO_PASTE);
    cancel_undo_step(book);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
    EXPECT_EQ(wb->undo_recording, 0);
}

// A step recorded on a full list and taken off again (its operation changed
// nothing) gives back the oldest step trimmed away for it; once a step
// stays, the trimmed one is gone.
TEST_F(UndoTest, CancelledStepOnAFullListKeepsTheOldest) {
    settings_record()->maximumUndoLevels = 2;
    typed(1, 0, "=1");
    typed(2, 0, "=2");
    RangeRef r = cell_range(3, 0);
    record_undo_step(UndoRequest{book, UNDO_PASTE, r, r});
    EXPECT_EQ(undo_step_count(book), 2);
    cancel_undo_step(book);
    EXPECT_EQ(undo_step_count(book), 2);
    undo_last_step(book, 0);
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 2, 0), nullptr);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr) << "the step of row 1 came back";
    typed(1, 0, "=1");
    typed(2, 0, "=2");
    typed(3, 0, "=3");
    EXPECT_EQ(undo_step_count(book), 2);
    undo_last_step(book, 0);
    undo_last_step(book, 0);
    undo_last_step(book, 0);
    EXPECT_EQ(value(1, 0), 1) << "the step of row 1 was trimmed away for good";
}

// ---- clearing ----

TEST_F(UndoTest, ClearRangeSkipsProtectedCellsUnlessForced) {
    CellAttributes open = {};
    open.protection = PROTECTION_OFF;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, &open));
    CellAttributes locked = {};
    locked.protection = PROTECTION_ON;
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 2, &locked));
    ASSERT_TRUE(set_cell_formula(book, 1, 3, 0, 1, "=A1+A2", nullptr, nullptr));
    recalc_now(book);
    wb->protection_level = 1;
    RangeRef both;
    make_range(&both, 1, 1, 0, 1, 2, 0, 0);
    EXPECT_EQ(clear_range(book, both, 0), 1);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr);
    EXPECT_NE(find_cell(book, 1, 2, 0), nullptr);
    EXPECT_EQ(value(3, 0), 2) << "the clear recalculates";
    EXPECT_EQ(clear_range(book, both, 1), 1);
    EXPECT_EQ(find_cell(book, 1, 2, 0), nullptr);

    RangeRef far;
    make_range(&far, 1, 100, 5, 1, 200, 9, 0);
    EXPECT_EQ(clear_range(book, far, 0), 0) << "no used cell there";
}

TEST_F(UndoTest, ClearKeepsFormatOnlyCellsAndHandsTheRestToUndo) {
    CellAttributes a = {};
    a.format = NUMBER_FORMAT_FIXED;
    create_format_only_cell(book, 1, 1, 1, &a);
    ASSERT_TRUE(set_cell_text(book, 1, 2, 1, "gone", nullptr));
    RangeRef r;
    make_range(&r, 1, 1, 1, 1, 2, 1, 0);
    record_undo_step(UndoRequest{book, UNDO_CLEAR, r, r});
    ASSERT_EQ(clear_range(book, r, 0), 1);
    EXPECT_NE(find_cell(book, 1, 1, 1), nullptr);
    EXPECT_EQ(find_cell(book, 1, 2, 1), nullptr);
    undo_last_step(book, 0);
    CellRecord* back = find_cell(book, 1, 2, 1);
    ASSERT_NE(back, nullptr);
    char text[16];
    EXPECT_STREQ(copy_cell_text(back, text, sizeof text), "gone");
}

// ---- references moved by a copy ----

struct ShiftCase {
    const char* formula;
    int from_row, from_column, to_row, to_column;
    const char* expected;
};

class ShiftReferences : public UndoTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftReferences, RelativePartsMoveAbsoluteOnesStay) {
    const ShiftCase& c = GetParam();
    ASSERT_TRUE(set_cell_formula(book, 1, c.from_row, c.from_column, 1, c.formula, nullptr, nullptr));
    CellRecord* cell = find_cell(book, 1, c.from_row, c.from_column);
    ASSERT_NE(cell, nullptr);
    EXPECT_GT(shift_formula_references(cell, 0, c.to_row - c.from_row, c.to_column - c.from_column), 0);
    EXPECT_EQ(formula_text(c.from_row, c.from_column), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Formulas, ShiftReferences,
                         ::testing::Values(ShiftCase{"=B1+$C$1", 1, 0, 3, 0, "=B3+$C$1"},
                                           ShiftCase{"=A1", 5, 0, 2, 0, "=?\?"},
                                           ShiftCase{"=SUM(A1..B2)", 1, 3, 3, 4, "=@SUM(B3..C4)"},
                                           ShiftCase{"=SUM($A1..B$2)", 1, 3, 3, 4, "=@SUM($A$2..C3)"},
                                           ShiftCase{"=B!A1+A$1", 1, 0, 2, 1, "=B!B2+B$1"},
                                           ShiftCase{"=SUM(A3..A1000)", 10, 0, 1, 0, "=@SUM(?\?)"}));

TEST_F(UndoTest, NamesStayWhenAbsoluteAndBecomeRangesWhenNot) {
    define("FIXED", "$A!$A$1..$A!$B$2");
    define("LOOSE", "A1..B2");
    ASSERT_TRUE(set_cell_formula(book, 1, 1, 3, 1, "=SUM(FIXED)+SUM(LOOSE)", nullptr, nullptr));
    CellRecord* cell = find_cell(book, 1, 1, 3);
    shift_formula_references(cell, 0, 2, 0);
    EXPECT_EQ(formula_text(1, 3), "=@SUM(FIXED)+@SUM(A3..B4)");
}

TEST_F(UndoTest, CopyDestinationTakesTheLargerShape) {
    RangeRef source, destination, out;
    make_range(&source, 1, 1, 0, 1, 1, 2, 0);        // A1..C1
    make_range(&destination, 2, 1, 4, 2, 4, 4, 0);   // E1..E4 on sheet 2
    copy_destination_range(&out, source, destination);
    EXPECT_EQ(out.row1, 1);
    EXPECT_EQ(out.row2, 4);
    EXPECT_EQ(out.col1, 4);
    EXPECT_EQ(out.col2, 6);
    EXPECT_EQ(range_sheet1(out), 2);
    make_range(&destination, 1, 16380, 1020, 1, 16380, 1020, 0);
    make_range(&source, 1, 1, 0, 1, 10, 9, 0);
    copy_destination_range(&out, source, destination);
    EXPECT_EQ(out.row2, MAX_ROWS);
    EXPECT_EQ(out.col2, MAX_COLUMNS - 1);
}

}  // namespace
