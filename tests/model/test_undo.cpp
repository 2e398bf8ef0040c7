// Undo of the steps that write cells and of format commands, trimming of the
// list, clearing a range and formula references moved by a copy.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/formula/formula_fixture.h"
#include "formula/expr_print.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/copy.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/qlstring.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/sort.h"
#include "model/undo.h"
#include "tests/model/workbook_snapshot.h"
#include "tests/support/message_lines.h"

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

// A step taken back because its operation failed (an entry that does not
// parse) gives back the cell it replaced and, on a full list, the oldest
// step trimmed away for it.
TEST_F(UndoTest, WithdrawnStepOnAFullListKeepsTheOldest) {
    settings_record()->maximumUndoLevels = 2;
    typed(1, 0, "=1");
    typed(2, 0, "=2");
    CellAttributes a = {};
    CellRecord* old = cell_attributes(book, 1, 2, 0, &a);
    record_cell_edit_step(book, 1, 2, 0, old);
    EXPECT_EQ(find_cell(book, 1, 2, 0), nullptr) << "the step holds the old cell";
    withdraw_undo_step(book);
    EXPECT_EQ(value(2, 0), 2);
    EXPECT_EQ(undo_step_count(book), 2);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
    undo_last_step(book, 0);
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr) << "the step of row 1 was kept";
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


// ---- format commands ----

// Cells with attributes of the record and of the extension, a format-only
// cell, notes in and beside the range, range records over part of it.
struct FormatUndoTest : UndoTest {
    void SetUp() override {
        UndoTest::SetUp();
        CellAttributes a{};
        a.underline = 2;
        a.font_style = 3;
        ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 5, &a));        // A1
        ASSERT_TRUE(set_cell_text(book, 1, 2, 1, "two", nullptr));  // B2
        CellAttributes fixed{};
        fixed.format = NUMBER_FORMAT_FIXED;
        create_format_only_cell(book, 1, 3, 2, &fixed);  // C3
        set_note(book, 1, 9, 7, "beside", 1);           // H9
        set_note(book, 1, 1, 0, "first", 1);
        set_note(book, 1, 2, 1, "second", 1);
        set_range_justification(book, 1, 4, make_columns_word(1, 3), make_sheets_word(1, 1), 2, 0);
        set_range_colors(book, 3, 3, make_columns_word(0, 5), make_sheets_word(1, 2), 4, 5, 0);
    }
};

using FormatChange = void (*)(int book, const RangeRef& r);

struct FormatCase {
    const char* name;
    RangeRef range;
    FormatChange change;
};

RangeRef rows_columns(int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    RangeRef r;
    make_range(&r, sheet1, row1, column1, sheet2, row2, column2, 0);
    return r;
}

uint32_t columns_of(const RangeRef& r) { return range_columns_word(r); }
uint32_t sheets_of(const RangeRef& r) { return range_sheets_word(r); }

const RangeRef A1_C3 = rows_columns(1, 1, 0, 1, 3, 2);
const RangeRef A1 = rows_columns(1, 1, 0, 1, 1, 0);
const RangeRef B2 = rows_columns(1, 2, 1, 1, 2, 1);
const RangeRef ALL = rows_columns(1, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1);

const FormatCase FORMAT_CASES[] = {
    {"Bold", A1_C3,
     [](int book, const RangeRef& r) { set_range_font_style(book, r.row1, r.row2, columns_of(r), sheets_of(r), 2, 0); }},
    {"UnderlineOff", A1,
     [](int book, const RangeRef& r) { set_range_underline(book, r.row1, r.row2, columns_of(r), sheets_of(r), 1, 0); }},
    {"BordersWithAnOutline", A1_C3,
     [](int book, const RangeRef& r) {
         set_range_left_border(book, r.row1, r.row2, columns_of(r), sheets_of(r), 0, 0, 0);
         set_range_top_border(book, r.row1, r.row1, columns_of(r), sheets_of(r), 9, 4, 0);
         set_range_bottom_border(book, r.row2, r.row2, columns_of(r), sheets_of(r), 9, 4, 0);
     }},
    {"CustomCurrency", A1_C3,
     [](int book, const RangeRef& r) {
         NumberLocale currency{};
         strcpy(currency.currency_symbol, "Kr");
         set_range_format(book, r.row1, r.row2, columns_of(r), sheets_of(r), 21, 2, 0);
         set_range_custom_currency(book, r.row1, r.row2, columns_of(r), sheets_of(r), &currency, 21, 0);
     }},
    {"Unprotected", A1_C3,
     [](int book, const RangeRef& r) { set_range_protection(book, r.row1, r.row2, columns_of(r), sheets_of(r), 1, 0); }},
    {"NoteReplaced", A1, [](int book, const RangeRef& r) { set_note(book, 1, r.row1, r.col1, "new", 1); }},
    {"NoteDeleted", B2, [](int book, const RangeRef& r) { delete_note(book, 1, r.row1, r.col1); }},
    {"NoteAdded", rows_columns(1, 5, 5, 1, 5, 5),
     [](int book, const RangeRef& r) { set_note(book, 1, r.row1, r.col1, "added", 1); }},
    {"WholeWorkbookLeftAndWhite", ALL,
     [](int book, const RangeRef& r) {
         set_default_justification(book, 1);
         set_range_justification(book, r.row1, r.row2, columns_of(r), sheets_of(r), 0, 0);
         clear_range_attributes(book, ATTR_JUSTIFICATION);
         set_default_colors(book, 1, 0);
         set_range_colors(book, r.row1, r.row2, columns_of(r), sheets_of(r), 0, 0, 0);
         clear_range_attributes(book, ATTR_FOREGROUND | ATTR_BACKGROUND);
     }},
};

class FormatCommands : public FormatUndoTest, public ::testing::WithParamInterface<FormatCase> {};

// The command is one step; its undo gives back the workbook as it was,
// every attribute, note, range record, default and the unprotected box.
TEST_P(FormatCommands, AreOneStepWhoseUndoPutsBackWhatTheyChanged) {
    const FormatCase& c = GetParam();
    typed(7, 3, "typed");
    const std::string before = snapshot(book);
    run_format_command(book, c.range, [&] { c.change(book, c.range); });
    EXPECT_NE(snapshot(book), before) << "the command changed nothing";
    ASSERT_EQ(top_undo_kind(book), UNDO_FORMAT);
    EXPECT_EQ(undo_step_count(book), 2);
    undo_last_step(book, 0);
    EXPECT_EQ(difference(before, snapshot(book)), "");
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
}

INSTANTIATE_TEST_SUITE_P(Commands, FormatCommands, ::testing::ValuesIn(FORMAT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Bold after typing: the first Undo takes the bold away and leaves the
// typed formula, the second takes the formula.
TEST_F(UndoTest, FormatAfterTypingIsUndoneAloneThenTheTyping) {
    typed(1, 0, "=2+3");
    run_format_command(book, cell_range(1, 0), [&] {
        set_range_font_style(book, 1, 1, make_columns_word(0, 0), make_sheets_word(1, 1), 2, 0);
    });
    CellAttributes a{};
    ASSERT_NE(cell_attributes(book, 1, 1, 0, &a), nullptr);
    ASSERT_EQ(a.font_style, 2);
    undo_last_step(book, 0);
    ASSERT_NE(cell_attributes(book, 1, 1, 0, &a), nullptr) << "the typed cell went with the bold";
    EXPECT_EQ(a.font_style, 0);
    EXPECT_EQ(value(1, 0), 5);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr);
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
}

// Formatting empty positions sets range records only; the undo leaves
// neither records nor cells there.
TEST_F(UndoTest, FormatOverEmptyPositionsLeavesNoCellsAfterUndo) {
    const RangeRef r = [] {
        RangeRef out;
        make_range(&out, 2, 5, 2, 2, 9, 4, 0);  // B!C5..B!E9
        return out;
    }();
    run_format_command(book, r, [&] {
        set_range_font_style(book, r.row1, r.row2, range_columns_word(r), range_sheets_word(r), 2, 0);
        set_range_bottom_border(book, r.row2, r.row2, range_columns_word(r), range_sheets_word(r), 3, 5, 0);
    });
    CellAttributes a{};
    cell_attributes(book, 2, 9, 3, &a);
    ASSERT_EQ(a.font_style, 2);
    ASSERT_EQ(a.bottom_border_style, 5);
    undo_last_step(book, 0);
    for (int row = r.row1; row <= r.row2; ++row)
        for (int column = r.col1; column <= r.col2; ++column) {
            CellAttributes at{};
            EXPECT_EQ(cell_attributes(book, 2, row, column, &at), nullptr) << row << ":" << column;
            EXPECT_EQ(at.font_style, 0);
            EXPECT_EQ(at.bottom_border_style, 0);
        }
    for (const RangeAttributeList& list : wb->range_attributes) EXPECT_EQ(list.head, nullptr);
}

// A command that changes nothing (a value set again, a value refused)
// leaves the list as it was, even when it is full: the oldest step stays.
TEST_F(UndoTest, FormatChangingNothingLeavesTheListAsItWas) {
    settings_record()->maximumUndoLevels = 2;
    typed(1, 0, "5");
    const RangeRef a1 = cell_range(1, 0);
    auto bold = [&](int style) {
        run_format_command(book, a1, [&] {
            set_range_font_style(book, 1, 1, make_columns_word(0, 0), make_sheets_word(1, 1), style, 0);
        });
    };
    run_format_command(book, a1, [] {});
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT);
    EXPECT_EQ(wb->undo_recording, 1) << "the typing's step saves what a recalculation spills over";
    bold(2);
    ASSERT_EQ(undo_step_count(book), 2);
    const UndoRecord* newest = newest_undo_step(book);
    bold(2);
    bold(9);
    run_format_command(book, a1, [] {});
    EXPECT_EQ(undo_step_count(book), 2);
    EXPECT_EQ(newest_undo_step(book), newest);
    undo_last_step(book, 0);
    EXPECT_EQ(top_undo_kind(book), UNDO_EDIT) << "the typing's step was trimmed away";
    undo_last_step(book, 0);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr);
}

// ---- newer work an older step's undo leaves alone ----

// Numbers 5..1 in A6..A10, the name nums on A6 and rest on A10, the print
// range A6..A10: each command below changes the names or the print range;
// then the user sets nums and the print range anew, and the command's undo
// puts back only what it changed.
struct NewerSettings : UndoTest {
    void SetUp() override {
        UndoTest::SetUp();
        for (int row = 6; row <= 10; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, 11 - row, nullptr));
        define("nums", "A6");
        define("rest", "A10");
        std::strcpy(wb->printer_settings.print_area, "A6..A10");
    }
    void define(const char* name, const char* text) {
        RangeRef r{};
        ASSERT_TRUE(parse_range(book, text, 1, &r)) << text;
        ASSERT_TRUE(define_range_name(book, name, r));
    }
    std::string named(const char* name) {
        RangeRef r{};
        if (!find_range_name(book, name, &r)) return "(none)";
        const char* text = range_text(book, r, 1);
        return text ? text : "(no range)";
    }
};

TEST_F(NewerSettings, NamesAndPrintRangeSetAfterACommandOutliveItsUndo) {
    const RangeRef a6_a10 = rows_columns(1, 6, 0, 1, 10, 0);
    const struct {
        const char* what;
        std::function<void(int)> command;
    } commands[] = {
        {"move A6..A10 to H6",
         [&](int b) { move_range_command(b, 6, 10, columns_of(a6_a10), sheets_of(a6_a10), 1, 6, 7); }},
        {"delete row 8", [](int b) { delete_rows_command(b, 1, 8, 1); }},
        {"insert row 8", [](int b) { insert_rows_command(b, 1, 8, 1); }},
        {"sort A6..A10 up, updating references",
         [&](int b) {
             int32_t keys[SORT_MAX_KEYS] = {0, -1, -1, -1, -1};
             uint32_t up[SORT_MAX_KEYS] = {1, 1, 1, 1, 1};
             sort_range(SortRequest{b, a6_a10, keys, up, 0, 0, 1, 1});
         }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        const std::string before = snapshot(book);
        c.command(book);
        ASSERT_NE(snapshot(book), before) << "the command changed nothing";
        // The named range dialog and the printer options, which record no step.
        define("nums", "B1..B3");
        std::strcpy(wb->printer_settings.print_area, "B1..B2");
        undo_last_step(book, 0);
        EXPECT_EQ(named("nums"), "B1..B3");
        EXPECT_EQ(std::string(wb->printer_settings.print_area), "B1..B2");
        EXPECT_EQ(named("rest"), "A10") << "what the command changed comes back";
        EXPECT_EQ(value(10, 0), 1);
        EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
        // Back to the start for the next command.
        define("nums", "A6");
        std::strcpy(wb->printer_settings.print_area, "A6..A10");
        EXPECT_EQ(difference(before, snapshot(book)), "");
    }
}

// A name set since over cells the command moved goes back with those cells,
// as a reference to them does; one left as the command left it is put back.
TEST_F(NewerSettings, ANameSetSinceInsideTheMovedBlockFollowsItsCells) {
    move_range_command(book, 6, 10, make_columns_word(0, 0), make_sheets_word(1, 1), 1, 6, 7);
    ASSERT_EQ(named("rest"), "H10");
    define("nums", "H7..H8");
    undo_last_step(book, 0);
    EXPECT_EQ(named("nums"), "A7..A8");
    EXPECT_EQ(named("rest"), "A10");
}

// Bold over the whole workbook sets the default style; the cell defaults
// set afterwards (a default the command also set, one it did not) stay
// when the bold is undone, and the command's own default goes back.
TEST_F(UndoTest, CellDefaultsSetAfterAFormatCommandOutliveItsUndo) {
    const int style = wb->default_attributes[DEFAULT_FONT_STYLE];
    const int strike = wb->default_attributes[DEFAULT_STRIKETHROUGH];
    const int justification = wb->default_attributes[DEFAULT_JUSTIFICATION];
    ASSERT_NE(style, 2);
    ASSERT_NE(strike, 2);
    run_format_command(book, ALL, [&] {
        set_default_font_style(book, 2);
        set_default_justification(book, 3);
        set_range_font_style(book, ALL.row1, ALL.row2, columns_of(ALL), sheets_of(ALL), 0, 0);
        clear_range_attributes(book, ATTR_FONT_STYLE);
    });
    ASSERT_EQ(wb->default_attributes[DEFAULT_FONT_STYLE], 2);
    // The cell defaults dialog, which records no step.
    set_default_strikethrough(book, 2);
    set_default_justification(book, 2);
    undo_last_step(book, 0);
    EXPECT_EQ(wb->default_attributes[DEFAULT_FONT_STYLE], style);
    EXPECT_EQ(wb->default_attributes[DEFAULT_STRIKETHROUGH], 2);
    EXPECT_EQ(wb->default_attributes[DEFAULT_JUSTIFICATION], 2);
    EXPECT_NE(justification, 2);
}

// Sheets First, Second, Third, a formula on Third reading Second. Second
// deleted, First renamed to Second (in another case), the delete undone:
// the sheet put back cannot take its name, so it comes back under the
// default name of its place, the message line says so, and every formula
// read again means what it meant.
struct SheetNamesThroughUndo : UndoTest {
    MessageLines messages;
    std::vector<std::string>& shown = messages.shown;

    void SetUp() override {
        UndoTest::SetUp();
        wb->sheet_naming = 1;  // references name the sheets by their names
        set_sheet_name(book, 1, "First");
        set_sheet_name(book, 2, "Second");
        set_sheet_name(book, 3, "Third");
        ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 10, nullptr));
        ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 20, nullptr));
        ASSERT_TRUE(set_cell_formula(book, 3, 1, 0, 3, "=Second!A1+First!A1", nullptr, nullptr));
    }
    // Each formula printed and read again on its sheet is the same formula.
    void expect_formulas_read_back() {
        for (int sheet = 1; sheet <= wb->sheet_count; ++sheet)
            for (int row = 1; row <= 3; ++row) {
                CellRecord* cell = find_cell(book, sheet, row, 0);
                if (!cell || !cell_formula(cell)) continue;
                const std::string text = formula_text(row, 0, sheet);
                CompiledFormula again{};
                ASSERT_TRUE(compile_formula(book, text.c_str(), sheet, &again)) << text;
                EXPECT_TRUE(same_formula(*cell_formula(cell), again)) << sheet << ":" << text;
                clear_compiled_formula(&again);
            }
    }
};

TEST_F(SheetNamesThroughUndo, ASheetPutBackWhoseNameWasTakenGetsAFreeOne) {
    for (const char* taken : {"Second", "sECOND"}) {
        SCOPED_TRACE(taken);
        shown.clear();
        ASSERT_TRUE(delete_sheets_command(book, 2, 1));
        ASSERT_TRUE(rename_sheet_command(book, 1, taken));
        undo_last_step(book, 0);
        ASSERT_EQ(wb->sheet_count, 3);
        EXPECT_STREQ(wb->sheets[0].name, taken) << "the rename after the delete stays";
        EXPECT_STREQ(wb->sheets[1].name, "B");
        for (int a = 1; a <= 3; ++a)
            for (int b = a + 1; b <= 3; ++b)
                EXPECT_NE(compare_ignoring_case(wb->sheets[a - 1].name, wb->sheets[b - 1].name), 0) << a << " " << b;
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), "sheet name Second is taken; Undo put the sheet back as B");
        EXPECT_EQ(formula_text(1, 0, 3), std::string("=B!A1+") + taken + "!A1");
        expect_formulas_read_back();
        recalc_now(book);
        CellValue v{};
        get_cell_value(book, 3, 1, 0, &v);
        EXPECT_EQ(v.number, 30);
        ASSERT_TRUE(rename_sheet_command(book, 1, "First"));
        ASSERT_TRUE(rename_sheet_command(book, 2, "Second"));
    }
    // A name nobody took comes back as it was, unsaid.
    shown.clear();
    ASSERT_TRUE(delete_sheets_command(book, 2, 1));
    undo_last_step(book, 0);
    EXPECT_STREQ(wb->sheets[1].name, "Second");
    for (const std::string& line : shown) EXPECT_EQ(line.find("taken"), std::string::npos) << line;
    // Two sheets put back in place of fresh ones whose default names were
    // theirs for a moment: each gets its own name back.
    ASSERT_TRUE(rename_sheet_command(book, 1, "B"));
    ASSERT_TRUE(rename_sheet_command(book, 2, "C"));
    ASSERT_TRUE(delete_sheets_command(book, 1, 2));
    undo_last_step(book, 0);
    EXPECT_STREQ(wb->sheets[0].name, "B");
    EXPECT_STREQ(wb->sheets[1].name, "C");
    for (const std::string& line : shown) EXPECT_EQ(line.find("taken"), std::string::npos) << line;
}

}  // namespace
