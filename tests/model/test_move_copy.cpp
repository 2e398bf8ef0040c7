// Copies, moves, inserts and deletes: the references they rewrite, the shapes
// of a copy, the protection refusals of the commands, and their undo checked
// against snapshots of the whole workbook.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/formula/formula_fixture.h"
#include "tests/model/workbook_snapshot.h"
#include "tests/support/message_lines.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/copy.h"
#include "model/move.h"
#include "model/overlay_list.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

// Base fixture of the suites here. Its helpers take addresses as text and turn them into the
// numbers the commands want: sheets and rows count from 1, columns from 0, so C2 is row 2, column
// 2. Columns and sheets travel as packed words built from a RangeRef. The command helpers return
// the command's own result, which the tests read as 1 for done and 0 for refused.
struct MoveCopyTest : FormulaBookTest {
    // Holds the undo depth found before the test. The settings record outlives the fixture, so a
    // depth left changed would carry over into later tests of the same process.
    int saved_levels = 0;

    void SetUp() override {
        // The base class goes first, since wb and book are used right after it.
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        wb->recalc_method = 1;
        // The workbook already has three sheets, so this limit leaves no room for a fourth:
        // inserting a sheet is refused until one has been deleted.
        wb->max_sheets = 3;
        saved_levels = settings_record()->maximumUndoLevels;
        // Ten levels are more than the four steps the random test stacks up before it undoes them,
        // so no snapshot there loses its undo step to the depth limit.
        settings_record()->maximumUndoLevels = 10;
        display(0, 0);
    }
    void TearDown() override {
        settings_record()->maximumUndoLevels = saved_levels;
        // Many tests switch reports to quiet. Switching back here keeps that from leaking into the
        // next test, including when a failed ASSERT has left the test early.
        set_quiet_error_reporting(0);
        // Has to come before the base TearDown, while book can still be used.
        if (book) clear_changed_ranges(book);
        FormulaBookTest::TearDown();
    }

    // Parses an address or range, with sheet as the one meant when the text names none. A parse
    // failure is recorded with EXPECT, so the test goes on with whatever the parser left in the
    // zeroed RangeRef.
    RangeRef range(const char* text, int sheet = 1) {
        RangeRef r{};
        EXPECT_TRUE(parse_range(book, text, sheet, &r)) << text;
        // The mask drops whatever else the parser keeps in the sheet words, so that the callers
        // can use them as plain sheet numbers.
        r.sheet1 &= RANGE_SHEET_MASK;
        r.sheet2 &= RANGE_SHEET_MASK;
        return r;
    }
    // Chooses the cell's kind from the text: a leading '=' makes a formula, text that strtod reads
    // to its end makes a number, and the rest is stored as text. "12" is a number and "12ab" is
    // text. An empty string also counts as read to its end and stores 0, so this helper can't
    // empty a cell. A failed ASSERT in here marks the test as failed but returns from the helper
    // alone.
    void put(const char* address, const std::string& text, int sheet = 1) {
        RangeRef r = range(address, sheet);
        if (text[0] == '=')
            ASSERT_TRUE(set_cell_formula(book, sheet, r.row1, r.col1, sheet, text.c_str(), nullptr, nullptr)) << text;
        else if (char* end = nullptr; std::strtod(text.c_str(), &end), *end == '\0')
            ASSERT_TRUE(set_cell_number(book, sheet, r.row1, r.col1, std::strtod(text.c_str(), nullptr), nullptr));
        else
            ASSERT_TRUE(set_cell_text(book, sheet, r.row1, r.col1, text.c_str(), nullptr));
    }
    // Gives the formula as print_formula writes it for a reader on the given sheet, which is why
    // references to another sheet come out with a sheet name. An empty string stands both for a
    // missing cell and for a cell without a formula.
    std::string formula(const char* address, int sheet = 1) {
        RangeRef r = range(address, sheet);
        CellRecord* c = find_cell(book, sheet, r.row1, r.col1);
        if (!c || !cell_formula(c)) return "";
        char out[512];
        print_formula(book, sheet, cell_formula(c), out, sizeof out);
        return out;
    }
    // Gives the cell's value as text, or an empty string where there is no value. Numbers go
    // through a default stream with six significant digits, so larger or finer values would come
    // out rounded. A form other than number or heap string prints as "form" and its number, which
    // makes an unexpected kind of value show up in the failure message.
    std::string shown(const char* address, int sheet = 1) {
        RangeRef r = range(address, sheet);
        CellValue v{};
        if (!get_cell_value(book, sheet, r.row1, r.col1, &v) || v.form == VALUE_NONE) return "";
        std::ostringstream out;
        if (v.form == VALUE_NUMBER) out << v.number;
        else if (v.form == VALUE_HEAP_STRING) out << v.text;
        else out << "form" << v.form;
        // The heap string belongs to the caller of get_cell_value, so it is released once the
        // stream has taken its copy.
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        return out.str();
    }
    // Both texts are read as ranges on sheet 1 unless they name a sheet. The destination is passed
    // on in full, because its shape decides how often the source is repeated.
    int copy_formulas(const char* from, const char* to) {
        RangeRef s = range(from), d = range(to);
        return copy_formulas_command(book, s.row1, s.row2, range_columns_word(s), range_sheets_word(s), d.row1, d.row2,
                                     range_columns_word(d), range_sheets_word(d));
    }
    int copy_values(const char* from, const char* to) {
        RangeRef s = range(from), d = range(to);
        return copy_values_command(book, s.row1, s.row2, range_columns_word(s), range_sheets_word(s), d.row1, d.row2,
                                   range_columns_word(d), range_sheets_word(d));
    }
    // Just the top left corner of the destination is used, since a moved block keeps its own size.
    // The sheet argument belongs to the destination: move("C1", "C1", 2) takes C1 of sheet 1 to
    // the same place on sheet 2.
    int move(const char* from, const char* to, int sheet = 1) {
        RangeRef s = range(from), d = range(to, sheet);
        return move_range_command(book, s.row1, s.row2, range_columns_word(s), range_sheets_word(s), range_sheet1(d),
                                  d.row1, d.col1);
    }
};

// ---- references rewritten, one table ----

struct ReferenceCase {
    const char* name;
    const char* cell;      // where the formula stands
    const char* formula;
    // Gets the fixture rather than the workbook number, so that a case can use either the helpers
    // or a command called directly with t->book.
    std::function<void(MoveCopyTest*)> operation;
    const char* result_cell;
    const char* printed;
};

class References : public MoveCopyTest, public ::testing::WithParamInterface<ReferenceCase> {};

// A1, A2 and F30 give the workbook some cells beside the formula; the suite with empty blocks
// further down covers the same rewriting without them. Where the operation moves the formula
// itself, result_cell differs from cell.
TEST_P(References, AreRewrittenAsPrinted) {
    const ReferenceCase& c = GetParam();
    put("A1", "1");
    put("A2", "2");
    put("F30", "3");  // below and right of everything the operations shift
    put(c.cell, c.formula);
    recalc_now(book);
    c.operation(this);
    EXPECT_EQ(formula(c.result_cell), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, References,
    ::testing::Values(
        ReferenceCase{"CopyMovesRelativeParts", "A5", "=B1+$C$1",
                      [](MoveCopyTest* t) { t->copy_formulas("A5", "A7"); }, "A7", "=B3+$C$1"},
        ReferenceCase{"CopyAboveRowOneIsInvalid", "A5", "=A1", [](MoveCopyTest* t) { t->copy_formulas("A5", "B2"); },
                      "B2", "=??"},
        ReferenceCase{"InsertRowsMovesCell", "B1", "=A5",
                      [](MoveCopyTest* t) { insert_rows_command(t->book, 1, 5, 2); }, "B1", "=A7"},
        ReferenceCase{"InsertRowsGrowsSum", "B1", "=SUM(A1..A10)",
                      [](MoveCopyTest* t) { insert_rows_command(t->book, 1, 5, 2); }, "B1", "=SUM(A1..A12)"},
        ReferenceCase{"InsertRowsMovesAbsolute", "B1", "=$A$5",
                      [](MoveCopyTest* t) { insert_rows_command(t->book, 1, 5, 2); }, "B1", "=$A$7"},
        ReferenceCase{"InsertRowsPushesOffTheSheet", "B1", "=A16383",
                      [](MoveCopyTest* t) { insert_rows_command(t->book, 1, 5, 2); }, "B1", "=??"},
        ReferenceCase{"DeleteRowsShrinksSum", "B1", "=SUM(A1..A10)",
                      [](MoveCopyTest* t) { delete_rows_command(t->book, 1, 3, 2); }, "B1", "=SUM(A1..A8)"},
        ReferenceCase{"DeleteRowsKeepsAddressIntoThem", "B1", "=A3",
                      [](MoveCopyTest* t) { delete_rows_command(t->book, 1, 3, 2); }, "B1", "=A3"},
        ReferenceCase{"DeleteColumnsShrinksRange", "A20", "=SUM(B1..F1)",
                      [](MoveCopyTest* t) { delete_columns_command(t->book, 1, 2, 2); }, "A20", "=SUM(B1..D1)"},
        ReferenceCase{"InsertColumnsMovesTheFormulaToo", "C3", "=B3+D3",
                      [](MoveCopyTest* t) { insert_columns_command(t->book, 1, 2, 1); }, "D3", "=B3+E3"},
        ReferenceCase{"MoveFollowsTheBlock", "C10", "=A1", [](MoveCopyTest* t) { t->move("A1..B2", "D4"); }, "C10",
                      "=D4"},
        ReferenceCase{"MovedFormulaKeepsOutsideReference", "B1", "=C1",
                      [](MoveCopyTest* t) { t->move("A1..B2", "D4"); }, "E4", "=C1"},
        ReferenceCase{"MoveOfSumCornerOnly", "C10", "=SUM(A1..A5)", [](MoveCopyTest* t) { t->move("A5", "A8"); },
                      "C10", "=SUM(A1..A8)"},
        ReferenceCase{"DeleteSheetMovesLaterSheet", "B1", "=C!A1",
                      [](MoveCopyTest* t) {
                          // Gives the third sheet a cell, so that the deletion of the second has
                          // something to bring forward. The third sheet then stands second and its
                          // reference prints with B, the name of its new position.
                          set_cell_number(t->book, 3, 1, 0, 5, nullptr);
                          delete_sheets_command(t->book, 2, 1);
                      }, "B1", "=B!A1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A range without a sheet name means the sheet the formula stands on. Once the formula has moved
// to sheet 2 the cells it sums are still on sheet 1, so both corners must print with "A!"; if they
// stayed unnamed, the sum would read empty cells of sheet 2 instead of giving 4 + 5 = 9.
TEST_F(MoveCopyTest, CompactRangeOfAMovedCellNamesItsSheetAfterwards) {
    put("A1", "4");
    put("A2", "5");
    put("C1", "=SUM(A1..A2)");
    ASSERT_EQ(move("C1", "C1", 2), 1);
    recalc_now(book);
    EXPECT_EQ(formula("C1", 2), "=SUM(A!A1..A!A2)");
    EXPECT_EQ(shown("C1", 2), "9");
}

TEST_F(MoveCopyTest, NamesFollowAbsoluteAndShiftedWhenRelative) {
    define("abs", "$A!$A$1..$A!$A$2");
    define("rel", "A1..A2");
    put("A1", "1");
    put("A2", "2");
    put("C1", "=SUM(abs)+SUM(rel)");
    // One column to the right, the relative name's A1..A2 shifts to B1..B2. That is no longer the
    // area of "rel", so it prints as a plain range, while the absolute name is kept.
    ASSERT_EQ(copy_formulas("C1", "D1"), 1);
    EXPECT_EQ(formula("D1"), "=SUM(abs)+SUM(B1..B2)");
    // The row inserted at the top shifts both the named areas and the formula's references from
    // row 1 to row 2. As they move together, the formula, now in C2, still prints by name.
    ASSERT_EQ(insert_rows_command(book, 1, 1, 1), 1);
    RangeRef r;
    ASSERT_TRUE(find_range_name(book, "abs", &r));
    EXPECT_EQ(r.row1, 2);
    EXPECT_EQ(formula("C2"), "=SUM(abs)+SUM(rel)");
    ASSERT_TRUE(find_range_name(book, "rel", &r));
    EXPECT_EQ(r.row1, 2);
}

// ---- references follow every move, whether the block holds cells or not ----

struct EmptyBlockCase {
    const char* name;
    int sheet;  // where the formula stands, alone in the workbook
    const char* cell;
    const char* formula;
    std::function<void(MoveCopyTest*)> operation;
    const char* result_cell;
    const char* printed;
};

class EmptyBlockReferences : public MoveCopyTest, public ::testing::WithParamInterface<EmptyBlockCase> {};

// With no cells in the block that shifts, there is nothing to carry along, yet formulas elsewhere
// still point into it. A command that returned early on an empty block would leave them stale. One
// undo must bring back the old formula in its old cell, so an undo step is needed even when no
// cell moved.
TEST_P(EmptyBlockReferences, AreRewrittenAsWithCellsInTheBlock) {
    const EmptyBlockCase& c = GetParam();
    put(c.cell, c.formula, c.sheet);
    c.operation(this);
    EXPECT_EQ(formula(c.result_cell, c.sheet), c.printed);
    undo_last_step(book, 0);
    EXPECT_EQ(formula(c.cell, c.sheet), c.formula) << "undo gives the formula back";
}

// In numbers: three rows inserted at 2 turn B3..B9 into B6..B12 and C40 into C43. Column 0 is A,
// so one column inserted there moves C3 to D3, and deleting column 1, which is B, moves C3 to B3.
// In the cases with sheet 2, the formula stands on one sheet and the change happens on another.
INSTANTIATE_TEST_SUITE_P(
    Operations, EmptyBlockReferences,
    ::testing::Values(
        EmptyBlockCase{"DeleteRowBelowTheFormula", 1, "A1", "=A5",
                       [](MoveCopyTest* t) { delete_rows_command(t->book, 1, 2, 1); }, "A1", "=A4"},
        EmptyBlockCase{"InsertRowsAboveTheTarget", 1, "A1", "=SUM(B3..B9)+C40",
                       [](MoveCopyTest* t) { insert_rows_command(t->book, 1, 2, 3); }, "A1", "=SUM(B6..B12)+C43"},
        EmptyBlockCase{"InsertColumnOnAnotherSheet", 2, "A1", "=A!C3",
                       [](MoveCopyTest* t) { insert_columns_command(t->book, 1, 0, 1); }, "A1", "=A!D3"},
        EmptyBlockCase{"DeleteColumnOnAnotherSheet", 2, "A1", "=A!C3*2",
                       [](MoveCopyTest* t) { delete_columns_command(t->book, 1, 1, 1); }, "A1", "=A!B3*2"},
        EmptyBlockCase{"MoveOfAnEmptyCell", 1, "A5", "=C1", [](MoveCopyTest* t) { t->move("C1", "D1"); }, "A5",
                       "=D1"},
        EmptyBlockCase{"SheetDeletedBeforeTheTarget", 1, "A1", "=C!B2",
                       [](MoveCopyTest* t) { delete_sheets_command(t->book, 2, 1); }, "A1", "=B!B2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The block moved is empty but its destination is not, so the move acts as an erasure of A1. The
// step must therefore hold the overwritten cell, and after the undo B1 has to show 2 again as well
// as print its old formula.
TEST_F(MoveCopyTest, MovingAnEmptyBlockOverCellsUndoesToThem) {
    put("A1", "1");
    put("B1", "=A1+1");
    ASSERT_EQ(move("C1", "A1"), 1);
    EXPECT_EQ(shown("A1"), "") << "the empty block takes the destination's place";
    EXPECT_EQ(top_undo_kind(book), UNDO_MOVE);
    undo_last_step(book, 0);
    EXPECT_EQ(shown("A1"), "1");
    EXPECT_EQ(shown("C1"), "");
    EXPECT_EQ(formula("B1"), "=A1+1");
    EXPECT_EQ(shown("B1"), "2");
}

// The 7 stands in the last column and has nowhere to go, and the second corner of the sum in A2 is
// in that column too. Shifting everything back by one column could not bring back a dropped cell,
// so the undo must have kept what was lost.
TEST_F(MoveCopyTest, InsertPushingACellOffTheSheetUndoesEveryFormula) {
    put("A1", "=J1");
    put("A2", "=SUM(C2..AMJ2)");
    ASSERT_TRUE(set_cell_number(book, 1, 1, MAX_COLUMNS - 1, 7, nullptr));
    ASSERT_EQ(insert_columns_command(book, 1, 1, 1), 1);
    EXPECT_EQ(formula("A1"), "=K1");
    EXPECT_FALSE(find_cell(book, 1, 1, MAX_COLUMNS - 1));
    undo_last_step(book, 0);
    EXPECT_EQ(formula("A1"), "=J1");
    EXPECT_EQ(formula("A2"), "=SUM(C2..AMJ2)");
    EXPECT_EQ(shown("AMJ1"), "7");
}

// What an edit pushes off the sheet is said in the message line: the cells
// dropped past the last row or column and the formulas left referring off
// the sheet, each counted with the first of them, and that Undo gives them
// back.
struct OffSheetMessages : MoveCopyTest {
    // Must be declared ahead of shown_lines, which is bound to a member of it: members are built
    // in the order of their declaration.
    MessageLines messages;
    std::vector<std::string>& shown_lines = messages.shown;
};

TEST_F(OffSheetMessages, CountTheCellsAndFormulasAndSayUndoPutsThemBack) {
    struct Case {
        const char* what;
        std::function<int(int)> run;
        const char* message;  // empty: nothing is said
    };
    // The loop puts the same four cells in place for each case: 111 in A16383, 333 in AMJ16383,
    // =A16383*2 in A16382 and =AMJ16383 in B1. Inserting a row at 5 drops the two cells of the
    // last row. The formula of A16382 moves into row 16383 and, like the one in B1, now refers to
    // row 16384: two cells and two formulas, B1 being the first by row.
    const Case cases[] = {
        {"insert a row", [](int b) { return insert_rows_command(b, 1, 5, 1); },
         "2 cells pushed off the sheet, the first A16383; 2 formulas refer off the sheet, the first B1; "
         "Undo puts them back"},
        {"insert three columns", [](int b) { return insert_columns_command(b, 1, 2, 3); },
         "1 cell pushed off the sheet: AMJ16383; 1 formula refers off the sheet: B1; Undo puts them back"},
        {"insert a row below every cell", [](int b) { return insert_rows_command(b, 2, 5, 1); }, ""},
        {"move A16382..A16383 down a row", [](int b) {
             // The destination starts at row 16383, so the formula lands on the last row and the
             // 111 below it would need row 16384 and is dropped. The moved formula referred to
             // that dropped cell, so it is reported at its new place, A16383.
             return move_range_command(b, 16382, 16383, make_columns_word(0, 0), make_sheets_word(1, 1), 1, 16383, 0);
         },
         "1 cell pushed off the sheet: A16383; 1 formula refers off the sheet: A16383; Undo puts them back"},
        {"copy A16382 onto A16383", [](int b) {
             // Nothing is dropped here: the copy overwrites A16383, and its reference, shifted one
             // row down, points past the sheet. The ending differs from that of a move or insert,
             // as undoing a copy removes what it wrote.
             return copy_formulas_command(b, 16382, 16382, make_columns_word(0, 0), make_sheets_word(1, 1), 16383,
                                          16383, make_columns_word(0, 0), make_sheets_word(1, 1));
         },
         "1 formula refers off the sheet: A16383; Undo takes the copy back"},
        // A copy clamped at the sheet's edge: the source cells whose places
        // lie past it are not copied, and that is said.
        {"copy formulas of A16381..A16383 onto B16382", [](int b) {
             // A16381 is empty and falls on B16382, the formula of A16382 falls on B16383 with its
             // reference now at row 16384, and A16383 has no row left. That gives one cell not
             // copied and one formula off the sheet.
             return copy_formulas_command(b, 16381, 16383, make_columns_word(0, 0), make_sheets_word(1, 1), 16382,
                                          16382, make_columns_word(1, 1), make_sheets_word(1, 1));
         },
         "1 cell not copied past the sheet's edge: A16383; 1 formula refers off the sheet: B16383; "
         "Undo takes the copy back"},
        {"copy values of A16382..A16383 onto C16383", [](int b) {
             // A copy of values writes results without references, so the lost source cell is
             // reported and no formula is.
             return copy_values_command(b, 16382, 16383, make_columns_word(0, 0), make_sheets_word(1, 1), 16383,
                                        16383, make_columns_word(2, 2), make_sheets_word(1, 1));
         },
         "1 cell not copied past the sheet's edge: A16383; Undo takes the copy back"},
        {"copy formulas of A16381..A16383 onto A16383", [](int b) {
             // Only the empty A16381 finds a place, on A16383. Both filled source cells lie past
             // the edge, hence the count of 2 and a first address of A16382.
             return copy_formulas_command(b, 16381, 16383, make_columns_word(0, 0), make_sheets_word(1, 1), 16383,
                                          16383, make_columns_word(0, 0), make_sheets_word(1, 1));
         },
         "2 cells not copied past the sheet's edge, the first A16382; Undo takes the copy back"},
        {"copy formulas of A16382..A16383 onto A16382", [](int b) {
             // The block copied onto itself fits to the last row and shifts no reference, so being
             // next to the edge is not enough to be reported.
             return copy_formulas_command(b, 16382, 16383, make_columns_word(0, 0), make_sheets_word(1, 1), 16382,
                                          16382, make_columns_word(0, 0), make_sheets_word(1, 1));
         },
         ""},
        {"delete a row", [](int b) { return delete_rows_command(b, 1, 5, 1); }, ""},
    };
    // The cases share one workbook, and each ends by undoing its command and comparing with the
    // snapshot taken before it. A case that undid badly would fail there rather than confuse the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("A16383", "111");
        ASSERT_TRUE(set_cell_number(book, 1, MAX_ROWS, MAX_COLUMNS - 1, 333, nullptr));
        put("A16382", "=A16383*2");
        put("B1", "=AMJ16383");
        const std::string before = snapshot(book);
        shown_lines.clear();
        ASSERT_EQ(c.run(book), 1);
        if (c.message[0]) {
            ASSERT_FALSE(shown_lines.empty());
            EXPECT_EQ(shown_lines.back(), c.message);
            EXPECT_EQ(std::string(off_sheet_message()), c.message);
        } else {
            // Other lines may well appear in the message line, so the check is just that none of
            // them speaks of the sheet's edge.
            for (const std::string& line : shown_lines) EXPECT_EQ(line.find("off the sheet"), std::string::npos);
            // Cases without a message follow cases with one in the table, so this also catches an
            // off_sheet_message still holding an earlier text.
            EXPECT_STREQ(off_sheet_message(), "");
        }
        undo_last_step(book, 0);
        EXPECT_EQ(difference(before, snapshot(book)), "");
    }
}

// After the deletion the workbook has two sheets although max_sheets still allows three. The
// destination must be checked against the sheets that exist, not against the limit. A refusal has
// to leave the undo steps, the cell values and the cell count as they were.
TEST_F(MoveCopyTest, MoveBeyondTheWorkbooksSheetsIsRefused) {
    ASSERT_EQ(delete_sheets_command(book, 3, 1), 1);
    ASSERT_EQ(wb->sheet_count, 2);
    put("A1", "5");
    put("A1", "6", 2);
    set_quiet_error_reporting(1);
    const int steps = undo_step_count(book);
    EXPECT_EQ(move("A1", "B1", 3), 0);
    EXPECT_EQ(last_reported_message(), CP_ERR_SRC_DST);
    // A block over both sheets moved one sheet on would reach a third.
    RangeRef both = range("A!A1..B!A1");
    // The block covers sheets 1 and 2, and a destination starting at sheet 2 would make it cover 2
    // and 3. The start sheet alone is valid, so the check has to take the depth of the block into
    // account.
    EXPECT_EQ(move_range_command(book, both.row1, both.row2, range_columns_word(both), range_sheets_word(both), 2,
                                 3, 0),
              0);
    EXPECT_EQ(undo_step_count(book), steps);
    EXPECT_EQ(shown("A1"), "5");
    EXPECT_EQ(shown("A1", 2), "6");
    EXPECT_EQ(wb->cell_count, 2);
    EXPECT_EQ(move("A1", "C1", 2), 1) << "the sheets the workbook has are fine";
    EXPECT_EQ(shown("C1", 2), "5");
}

// ---- overlapping copies and moves ----

TEST_F(MoveCopyTest, OverlappingCopyTakesTheSourceAsItWas) {
    // The source 10, 20, 30 in A1..A3 is copied one row down over itself. Copying from the top
    // cell by cell would read A2 after it had been overwritten and spread the 10 all the way down;
    // the result must be 10, 10, 20, 30.
    for (int i = 1; i <= 3; ++i) put(("A" + std::to_string(i)).c_str(), std::to_string(i * 10));
    ASSERT_EQ(copy_values("A1..A3", "A2"), 1);
    EXPECT_EQ(shown("A1"), "10");
    EXPECT_EQ(shown("A2"), "10");
    EXPECT_EQ(shown("A3"), "20");
    EXPECT_EQ(shown("A4"), "30");
    // The formula copy overlaps in the same way: B1 and B2 go to B2 and B3, and each reference
    // moves down one row with its cell.
    put("B1", "=A1");
    put("B2", "=A2");
    ASSERT_EQ(copy_formulas("B1..B2", "B2"), 1);
    EXPECT_EQ(formula("B2"), "=A2");
    EXPECT_EQ(formula("B3"), "=A3");
}

// Eight of the ten source cells are also destination cells. A3..A12 must end up with 1 to 10, with
// just A1 and A2 left empty, so clearing the source must not take cells that have already arrived.
// The undo has the same overlap the other way round, and leaves A11 empty.
TEST_F(MoveCopyTest, OverlappingMoveLosesNothing) {
    for (int i = 1; i <= 10; ++i) put(("A" + std::to_string(i)).c_str(), std::to_string(i));
    ASSERT_EQ(move("A1..A10", "A3"), 1);
    EXPECT_EQ(shown("A1"), "");
    EXPECT_EQ(shown("A2"), "");
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(shown(("A" + std::to_string(i + 2)).c_str()), std::to_string(i));
    undo_last_step(book, 0);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(shown(("A" + std::to_string(i)).c_str()), std::to_string(i));
    EXPECT_EQ(shown("A11"), "");
}

// ---- shapes of a copy ----

struct ShapeCase {
    const char* source;
    const char* destination;
    const char* filled;  // the area the copy writes, "" when refused
};

class CopyShapes : public MoveCopyTest, public ::testing::WithParamInterface<ShapeCase> {};

// Fills the source, copies its values and then scans A1..J20, which contains the areas in the
// table. Positions in the filled area must hold a cell, and those outside both it and the source
// must not. Source positions outside the filled area are left unchecked.
TEST_P(CopyShapes, FillTheirArea) {
    const ShapeCase& c = GetParam();
    RangeRef s = range(c.source);
    for (int r = s.row1; r <= s.row2; ++r)
        for (int col = s.col1; col <= s.col2; ++col)
            ASSERT_TRUE(set_cell_number(book, 1, r, col, r * 100 + col, nullptr));
    set_quiet_error_reporting(1);
    const int done = copy_values(c.source, c.destination);
    // An empty filled area means the shapes don't fit: the copy must report that and leave no undo
    // step.
    if (!*c.filled) {
        EXPECT_EQ(done, 0);
        EXPECT_EQ(last_reported_message(), CP_ERR_SRC_DST);
        EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
        return;
    }
    ASSERT_EQ(done, 1);
    RangeRef f = range(c.filled);
    int count = 0;
    for (int r = 1; r <= 20; ++r)
        for (int col = 0; col < 10; ++col) {
            const bool in_source = r >= s.row1 && r <= s.row2 && col >= s.col1 && col <= s.col2;
            const bool in_fill = r >= f.row1 && r <= f.row2 && col >= f.col1 && col <= f.col2;
            if (in_fill) {
                EXPECT_TRUE(find_cell(book, 1, r, col)) << r << "," << col;
            } else if (!in_source) {
                EXPECT_FALSE(find_cell(book, 1, r, col)) << r << "," << col;
            }
            count += in_fill;
        }
    EXPECT_GT(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CopyShapes,
                         ::testing::Values(ShapeCase{"A1..C1", "E1..E4", "E1..G4"},
                                           ShapeCase{"A1..A3", "C1..E1", "C1..E3"},
                                           ShapeCase{"A1..B2", "D4", "D4..E5"},
                                           ShapeCase{"A1..B2", "D4..E5", "D4..E5"},
                                           ShapeCase{"A1", "C3..D6", "C3..D6"},
                                           ShapeCase{"A1..B2", "D4..F6", ""},
                                           ShapeCase{"A1..B2", "D4..D5", ""}));

// A2 gets a number format with three places and a justification, but the copy options name formats
// alone. The copy must hold the number 6 rather than the formula, with the format and its places,
// and the justification must stay 0. The recalculation comes first so that the result being copied
// is current.
TEST_F(MoveCopyTest, ValuesCopyWritesResultsAndOnlyTheOptionedAttributes) {
    put("A1", "3");
    put("A2", "=A1*2");
    set_range_format(book, 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1), 2, 3, 0);
    set_range_justification(book, 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1), 2, 0);
    set_copy_options(book, COPY_FORMATS);
    recalc_now(book);
    ASSERT_EQ(copy_values("A2", "C2"), 1);
    CellRecord* c = find_cell(book, 1, 2, 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(cell_kind(c), CELL_NUMBER);
    EXPECT_EQ(shown("C2"), "6");
    EXPECT_EQ(cell_format(c), 2);
    EXPECT_EQ(cell_places(c), 3);
    EXPECT_EQ(cell_justification(c), 0);
}

// ---- protection ----

struct ProtectionCase {
    // The workbook's protection level during the command. The table shows the same command refused
    // at one level and allowed at a higher one, so a change of the level rules shows up here in
    // pairs.
    int level;
    const char* title;
    int message;  // 0: allowed
    std::function<int(MoveCopyTest*)> command;
};

class Protection : public MoveCopyTest, public ::testing::WithParamInterface<ProtectionCase> {};

// A5 is the one locked cell, because the default is turned off for the rest. Whether a case is
// refused therefore depends on its level and on whether the command touches A5. A refusal must
// return 0, report under the command's title, leave no undo step and keep the 5 in A5.
TEST_P(Protection, RefusesWithTitleAndMessage) {
    const ProtectionCase& c = GetParam();
    put("A1", "1");
    put("A2", "2");
    put("A5", "5");
    put("B1", "7");
    CellRecord* locked = find_cell(book, 1, 5, 0);
    set_cell_protection(locked, PROTECTION_ON);
    set_default_protection(book, PROTECTION_OFF);
    set_protection_level(book, c.level);
    // Reports have to be on here, since the title and the message are read back from standard
    // error.
    set_quiet_error_reporting(0);
    testing::internal::CaptureStderr();
    const int result = c.command(this);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (!c.message) {
        EXPECT_EQ(result, 1) << printed;
        EXPECT_NE(top_undo_kind(book), UNDO_NONE);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_NE(printed.find(std::string(c.title) + " - " + message_text(c.message)), std::string::npos) << printed;
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
    EXPECT_EQ(shown("A5"), "5");
}

// Copying A1..A2 to A4 reaches the locked A5: refused at level 1, allowed at 2. Moving A5 away is
// allowed at 3, but moving B1 onto it is not. Deleting rows 4 and 5 at level 3 hits A5, while rows
// 6 and 7 do not. At level 0 the refusals come from size: all three sheets, all 16383 rows, or a
// fourth sheet where the limit is three.
INSTANTIATE_TEST_SUITE_P(
    Table, Protection,
    ::testing::Values(
        ProtectionCase{1, "Clear", PROTECT_ALTER_ERR,
                       [](MoveCopyTest* t) { return clear_range_command(t->book, 1, 9, make_columns_word(0, 0), make_sheets_word(1, 1)); }},
        ProtectionCase{3, "Clear", 0,
                       [](MoveCopyTest* t) { return clear_range_command(t->book, 1, 9, make_columns_word(0, 0), make_sheets_word(1, 1)); }},
        ProtectionCase{1, "Copy", PROTECT_ALTER_ERR, [](MoveCopyTest* t) { return t->copy_values("A1..A2", "A4"); }},
        ProtectionCase{2, "Copy", 0, [](MoveCopyTest* t) { return t->copy_values("A1..A2", "A4"); }},
        ProtectionCase{2, "Move", PROTECT_ALTER_ERR, [](MoveCopyTest* t) { return t->move("A5", "D1"); }},
        ProtectionCase{3, "Move", 0, [](MoveCopyTest* t) { return t->move("A5", "D1"); }},
        ProtectionCase{3, "Move", PROTECT_ALTER_ERR, [](MoveCopyTest* t) { return t->move("B1", "A5"); }},
        ProtectionCase{1, "Insert Row(s)", NOT_ALLOWED_W_PROTECT,
                       [](MoveCopyTest* t) { return insert_rows_command(t->book, 1, 1, 1); }},
        ProtectionCase{2, "Delete Column(s)", NOT_ALLOWED_W_PROTECT,
                       [](MoveCopyTest* t) { return delete_columns_command(t->book, 1, 1, 1); }},
        ProtectionCase{3, "Delete Row(s)", PROTECT_ALTER_ERR,
                       [](MoveCopyTest* t) { return delete_rows_command(t->book, 1, 4, 2); }},
        ProtectionCase{3, "Delete Row(s)", 0, [](MoveCopyTest* t) { return delete_rows_command(t->book, 1, 6, 2); }},
        ProtectionCase{3, "Insert Row(s)", 0, [](MoveCopyTest* t) { return insert_rows_command(t->book, 1, 2, 3); }},
        ProtectionCase{0, "Delete Sheet(s)", DELETE_WOULD_ERASE_ALL,
                       [](MoveCopyTest* t) { return delete_sheets_command(t->book, 1, 3); }},
        ProtectionCase{0, "Delete Row(s)", DELETE_WOULD_ERASE_ALL,
                       [](MoveCopyTest* t) { return delete_rows_command(t->book, 1, 1, 16383); }},
        ProtectionCase{0, "Insert Sheet(s)", MAX_SHEETS_ERROR,
                       [](MoveCopyTest* t) { return insert_sheets_command(t->book, 1, 1); }},
        ProtectionCase{1, "Set Vertical Page Break", NOT_ALLOWED_W_PROTECT,
                       [](MoveCopyTest* t) { return set_row_page_break_command(t->book, 1, 4, 1); }},
        ProtectionCase{2, "Set Horizontal Page Break", NOT_ALLOWED_W_PROTECT,
                       [](MoveCopyTest* t) { return set_column_page_break_command(t->book, 1, 4, 1); }}));

// At level 3 a copy over a locked cell is not refused as a whole. It returns 1, leaves the 9 in
// the locked C1 and writes the 1 into C2, so success does not mean that the full destination was
// written.
TEST_F(MoveCopyTest, ProtectedTargetsAreSkippedOneByOne) {
    put("A1", "1");
    put("C1", "9");
    put("C2", "8");
    set_cell_protection(find_cell(book, 1, 1, 2), PROTECTION_ON);
    set_default_protection(book, PROTECTION_OFF);
    set_protection_level(book, 3);
    ASSERT_EQ(copy_values("A1", "C1..C2"), 1);
    EXPECT_EQ(shown("C1"), "9");
    EXPECT_EQ(shown("C2"), "1");
}

// Breaks are set on sheets 2 and 3, so a command acting on sheet 1 regardless of its argument
// would fail. The last argument sets the break with 1 and removes it with 0.
TEST_F(MoveCopyTest, PageBreakCommandActsOnTheSheetGiven) {
    ASSERT_EQ(set_row_page_break_command(book, 2, 7, 1), 1);
    EXPECT_EQ(row_page_break(book, 2, 7), 1);
    EXPECT_EQ(row_page_break(book, 1, 7), 0);
    ASSERT_EQ(set_column_page_break_command(book, 3, 2, 1), 1);
    EXPECT_EQ(column_page_break(book, 3, 2), 1);
    ASSERT_EQ(set_row_page_break_command(book, 2, 7, 0), 1);
    EXPECT_EQ(row_page_break(book, 2, 7), 0);
}

// ---- overlays anchored to cells follow row and column inserts and deletes ----

// The overlays of the table, each anchored on both axes by the same numbers
// (a column anchor is the row anchor - 1), so that one table serves rows
// and columns: the line of each anchored corner after the command, or gone.
struct AnchorCase {
    const char* name;
    int first;  // a row; the column is first - 1
    int count;  // > 0 inserted, < 0 deleted
    // Per overlay: the lines of corners 1 and 2 afterwards (0 where the
    // corner is not anchored), -1 when the overlay went with the lines.
    std::map<std::string, std::pair<int, int>> lines;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of AnchorCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const AnchorCase& c, std::ostream* out) { *out << c.name; }

// The bool picks the axis: false runs a case on rows, true on columns. The overlays are anchored
// on both axes with matching numbers, so the same expected lines serve for both.
class OverlayAnchors : public MoveCopyTest, public ::testing::WithParamInterface<std::tuple<AnchorCase, bool>> {
  protected:
    struct Shape {
        const char* name;
        int kind;
        uint16_t flags;  // row flags; the column flags are added alike
        int line1, line2;
    };
    // A rectangle over rows 5..8, a line from 10 to 12, a text at 6 (first
    // corner only, as texts are placed), a shape with only its first corner
    // anchored at 5, one at the sheet's last rows, an oval on rows 3..4.
    const std::vector<Shape> shapes = {
        {"rect", OVERLAY_RECTANGLE, OVERLAY_ANCHOR_ROW1 | OVERLAY_ANCHOR_ROW2, 5, 8},
        {"line", OVERLAY_LINE, OVERLAY_ANCHOR_ROW1 | OVERLAY_ANCHOR_ROW2, 10, 12},
        {"text", OVERLAY_TEXT, OVERLAY_ANCHOR_ROW1, 6, 0},
        {"half", OVERLAY_RECTANGLE, OVERLAY_ANCHOR_ROW1, 5, 0},
        {"end", OVERLAY_RECTANGLE, OVERLAY_ANCHOR_ROW1 | OVERLAY_ANCHOR_ROW2, MAX_ROWS - 1, MAX_ROWS},
        {"oval", OVERLAY_OVAL, OVERLAY_ANCHOR_ROW1 | OVERLAY_ANCHOR_ROW2, 3, 4},
    };
    // Finds the overlays by the names used in the table. A command may take one of them out of the
    // workbook's list, so the test asks overlay_linked before it reads through the pointer.
    std::map<std::string, Overlay*> made;
    std::vector<Overlay*> untouched;  // unanchored, on every sheet, on sheet 2

    void SetUp() override {
        MoveCopyTest::SetUp();
        set_quiet_error_reporting(1);
        for (const Shape& shape : shapes) {
            Overlay* o = add(shape.kind, 1);
            o->flags = static_cast<uint16_t>(shape.flags | (shape.flags & OVERLAY_ANCHOR_ROW1 ? OVERLAY_ANCHOR_COLUMN1 : 0) |
                                             (shape.flags & OVERLAY_ANCHOR_ROW2 ? OVERLAY_ANCHOR_COLUMN2 : 0));
            o->row1 = shape.line1;
            o->row2 = shape.line2;
            // A row number can exceed the number of columns, as it does for the shape at the
            // sheet's end, so the derived column is held to the last one. That shape gets its real
            // columns after the loop. A corner without a line stays at 0.
            o->col1 = static_cast<int16_t>(shape.line1 ? std::min(shape.line1 - 1, MAX_COLUMNS - 1) : 0);
            o->col2 = static_cast<int16_t>(shape.line2 ? std::min(shape.line2 - 1, MAX_COLUMNS - 1) : 0);
            made[shape.name] = o;
        }
        // The end shape's columns: the sheet's last two.
        made["end"]->col1 = MAX_COLUMNS - 2;
        made["end"]->col2 = MAX_COLUMNS - 1;
        Overlay* loose = add(OVERLAY_RECTANGLE, 1);
        Overlay* every = add(OVERLAY_LINE, 1);
        every->flags = OVERLAY_ANCHOR_FLAGS | OVERLAY_ALL_SHEETS;
        every->row1 = every->row2 = 6, every->col1 = every->col2 = 5;
        Overlay* other = add(OVERLAY_RECTANGLE, 2);
        other->flags = OVERLAY_ANCHOR_FLAGS;
        other->row1 = 5, other->row2 = 8, other->col1 = 4, other->col2 = 7;
        untouched = {loose, every, other};
    }
    // The four offsets all differ, so a command that mixed up the corners or the axes would be
    // noticed. The text is a heap copy because the overlay keeps a pointer to it. Putting the
    // overlay on top is what links it into the workbook's list.
    Overlay* add(int kind, int sheet) {
        Overlay* o = new_overlay(book);
        o->kind = static_cast<int16_t>(kind);
        o->sheet = static_cast<int16_t>(sheet);
        o->x1 = 3, o->y1 = 4, o->x2 = 50, o->y2 = 60;
        if (kind == OVERLAY_TEXT) o->text.text = QLstrdup("label");
        put_overlay_on_top(book, o);
        return o;
    }
    // Copies the overlay records in drawing order. The copies are shallow: text and next pointers
    // still refer to the live overlays, so only the plain fields are fit for comparing after a
    // command.
    std::vector<Overlay> copies() {
        std::vector<Overlay> out;
        for (Overlay* o = wb->overlays; o; o = o->next) out.push_back(*o);
        return out;
    }
};

TEST_P(OverlayAnchors, FollowTheirCellsAndUndoPutsThemBack) {
    const AnchorCase& c = std::get<0>(GetParam());
    const bool columns = std::get<1>(GetParam());
    const std::vector<Overlay> before = copies();
    const std::string start = snapshot(book);
    // Lines are counted from 1 on both axes here (a column's line is its
    // number + 1); lines near the sheet's end are counted from its end.
    const int last = columns ? MAX_COLUMNS : MAX_ROWS;
    auto on_axis = [&](int line) { return line > 1000 && columns ? line - (MAX_ROWS - MAX_COLUMNS) : line; };
    const int first = on_axis(c.first);
    const int result = columns ? (c.count > 0 ? insert_columns_command(book, 1, first - 1, c.count)
                                              : delete_columns_command(book, 1, first - 1, -c.count))
                               : (c.count > 0 ? insert_rows_command(book, 1, first, c.count)
                                              : delete_rows_command(book, 1, first, -c.count));
    ASSERT_EQ(result, 1);
    for (const auto& [name, expected] : c.lines) {
        SCOPED_TRACE(name);
        Overlay* o = made[name];
        if (expected.first < 0) {
            EXPECT_EQ(overlay_linked(book, o), 0);
            continue;
        }
        ASSERT_EQ(overlay_linked(book, o), 1);
        // The state before the command is found by id and not by position, since overlays that
        // went with the lines shift the places of the others in the list.
        const Overlay& was = *std::find_if(before.begin(), before.end(), [&](const Overlay& b) { return b.id == o->id; });
        // The corners on the axis: their lines as the table says; the offset
        // kept unless the corner went to an edge (its line deleted, or
        // pushed past the last one); the other axis as it was.
        const int lines[2] = {columns ? o->col1 + 1 : o->row1, columns ? o->col2 + 1 : o->row2};
        const int was_lines[2] = {columns ? was.col1 + 1 : was.row1, columns ? was.col2 + 1 : was.row2};
        const int offsets[2] = {columns ? o->x1 : o->y1, columns ? o->x2 : o->y2};
        const int was_offsets[2] = {columns ? was.x1 : was.y1, columns ? was.x2 : was.y2};
        const int wanted[2] = {on_axis(expected.first), on_axis(expected.second)};
        const uint16_t flags[2] = {static_cast<uint16_t>(columns ? OVERLAY_ANCHOR_COLUMN1 : OVERLAY_ANCHOR_ROW1),
                                   static_cast<uint16_t>(columns ? OVERLAY_ANCHOR_COLUMN2 : OVERLAY_ANCHOR_ROW2)};
        for (int k = 0; k < 2; ++k) {
            if (!(o->flags & flags[k])) continue;
            EXPECT_EQ(lines[k], wanted[k]) << "corner " << k + 1;
            const bool to_edge = c.count < 0 ? was_lines[k] >= first && was_lines[k] < first - c.count
                                             : was_lines[k] >= first && was_lines[k] + c.count > last;
            EXPECT_EQ(offsets[k], to_edge ? 0 : was_offsets[k]) << "corner " << k + 1;
        }
        EXPECT_EQ(columns ? o->row1 : o->col1, columns ? was.row1 : was.col1);
        EXPECT_EQ(columns ? o->row2 : o->col2, columns ? was.row2 : was.col2);
    }
    // Unanchored shapes, those on every sheet and those of another sheet
    // stay as they were.
    for (Overlay* o : untouched) {
        const Overlay& was = *std::find_if(before.begin(), before.end(), [&](const Overlay& b) { return b.id == o->id; });
        EXPECT_EQ(o->row1, was.row1);
        EXPECT_EQ(o->col1, was.col1);
        EXPECT_EQ(o->row2, was.row2);
        EXPECT_EQ(o->col2, was.col2);
    }
    // Undo: every overlay back, in its place in the drawing order.
    undo_last_step(book, 0);
    EXPECT_EQ(difference(start, snapshot(book)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlayAnchors,
    ::testing::Combine(
        ::testing::Values(
            AnchorCase{"InsertBefore", 2, 2,
                       {{"rect", {7, 10}}, {"line", {12, 14}}, {"text", {8, 0}}, {"half", {7, 0}}, {"oval", {5, 6}}}},
            AnchorCase{"InsertInside", 6, 2,
                       {{"rect", {5, 10}}, {"line", {12, 14}}, {"text", {8, 0}}, {"half", {5, 0}}, {"oval", {3, 4}}}},
            AnchorCase{"InsertAfter", 13, 3,
                       {{"rect", {5, 8}}, {"line", {10, 12}}, {"text", {6, 0}}, {"half", {5, 0}}, {"oval", {3, 4}}}},
            // The sheet's last line pushed off: that corner stays on it.
            AnchorCase{"InsertPushingOneCornerOff", MAX_ROWS, 1, {{"end", {MAX_ROWS - 1, MAX_ROWS}}}},
            AnchorCase{"InsertPushingAShapeOff", 100, 5, {{"end", {-1, -1}}, {"rect", {5, 8}}}},
            AnchorCase{"DeleteBefore", 1, -2,
                       {{"rect", {3, 6}}, {"line", {8, 10}}, {"text", {4, 0}}, {"half", {3, 0}}, {"oval", {1, 2}}}},
            AnchorCase{"DeleteInside", 6, -2,
                       {{"rect", {5, 6}}, {"line", {8, 10}}, {"text", {-1, 0}}, {"half", {5, 0}}, {"oval", {3, 4}}}},
            AnchorCase{"DeleteAfter", 13, -4,
                       {{"rect", {5, 8}}, {"line", {10, 12}}, {"text", {6, 0}}, {"half", {5, 0}}, {"oval", {3, 4}}}},
            // The anchor cell's own line: the corner goes to the edge where it
            // was, the shape keeps the rest of itself.
            AnchorCase{"DeleteTheAnchorLine", 5, -1,
                       {{"rect", {5, 7}}, {"line", {9, 11}}, {"text", {5, 0}}, {"half", {5, 0}}, {"oval", {3, 4}}}},
            AnchorCase{"DeleteTheLineEnds", 12, -1, {{"line", {10, 12}}, {"rect", {5, 8}}}},
            // Shapes lying wholly on the deleted lines go with them; one that
            // reaches past them keeps what is left.
            AnchorCase{"DeleteAroundShapes", 3, -6,
                       {{"rect", {-1, -1}}, {"oval", {-1, -1}}, {"text", {-1, 0}}, {"half", {3, 0}}, {"line", {4, 6}}}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<AnchorCase, bool>>& info) {
        // Each case appears twice, so the axis is added to its name: parameterized tests need
        // unique names, and the suffix also tells which axis failed.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Columns" : "Rows");
    });

// ---- undo against snapshots ----

struct UndoSnapshots : MoveCopyTest {
    // The fixed seed makes a given build repeat the same workbook and commands, so a failing round
    // can be run again. An added, removed or reordered pick changes everything drawn after it. The
    // distribution's results may also differ between standard libraries.
    std::mt19937 random{12345};
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // Builds a workbook with something of each sort a command may have to put back: values,
    // formulas across sheets, names, a print area, row and column sizes, page breaks, formats and
    // overlays. About one cell in six is left empty. These direct calls leave no undo step behind,
    // which a later test relies on when it expects the step count to be 0.
    void fill() {
        for (int s = 1; s <= 3; ++s)
            for (int r = 1; r <= 12; ++r)
                for (int c = 0; c < 6; ++c) {
                    const int kind = pick(0, 5);
                    if (kind == 0) continue;
                    if (kind <= 2) ASSERT_TRUE(set_cell_number(book, s, r, c, pick(1, 99), nullptr));
                    else if (kind == 3) ASSERT_TRUE(set_cell_text(book, s, r, c, "txt", nullptr));
                    else {
                        // Gives formulas such as =B7+SUM(A2..C9), with one kind adding a reference
                        // to the third sheet, like +C!B4. The first row of the sum is at most 5
                        // and the last at least 6, so the range keeps its corners in order.
                        std::string f = "=" + std::string(1, static_cast<char>('A' + pick(0, 5))) +
                                        std::to_string(pick(1, 14)) + "+SUM(A" + std::to_string(pick(1, 5)) + "..C" +
                                        std::to_string(pick(6, 14)) + ")";
                        if (kind == 5) f += "+C!B" + std::to_string(pick(1, 12));
                        ASSERT_TRUE(set_cell_formula(book, s, r, c, s, f.c_str(), nullptr, nullptr)) << f;
                    }
                }
        define("block", "B2..C6");
        define("fixed", "$A$1..$B$3");
        strcpy(wb->printer_settings.print_area, "A2..D9");
        for (int s = 1; s <= 3; ++s) {
            set_row_height(book, s, pick(2, 9), 200 + 10 * s);
            set_column_width(book, s, pick(1, 5), 300 + 10 * s);
            set_row_page_break(book, s, pick(3, 11));
            set_column_page_break(book, s, pick(1, 4));
        }
        set_range_justification(book, 3, 6, make_columns_word(1, 3), make_sheets_word(1, 2), 2, 0);
        set_range_format(book, 10, 12, make_columns_word(0, 5), make_sheets_word(2, 3), 2, 1, 0);
        // Format-only cells.
        CellAttributes a{};
        a.format = 4;
        create_format_only_cell(book, 1, 14, 1, &a);
        create_format_only_cell(book, 2, 4, 7, &a);
        // One cell in the last row, and a formula in H1 that refers to that row. Rows inserted on
        // this sheet then both drop a cell and leave a reference off the sheet, so the random
        // commands cover that path too.
        ASSERT_TRUE(set_cell_number(book, 1, MAX_ROWS, 2, 42, nullptr));
        ASSERT_TRUE(set_cell_formula(book, 1, 1, 7, 1, "=C16383+A16383", nullptr, nullptr));
        // Overlays of every kind on every sheet, anchored by both, one or
        // no corners over the rows and columns the commands touch; some
        // small enough to lie wholly on the lines a delete takes; one at
        // the sheet's end, one on every sheet.
        for (int s = 1; s <= 3; ++s)
            for (int i = 0; i < 5; ++i) {
                Overlay* o = new_overlay(book);
                o->kind = static_cast<int16_t>(pick(0, 3));
                o->sheet = static_cast<int16_t>(s);
                o->flags = static_cast<uint16_t>(pick(0, 15));
                o->row1 = pick(1, 12);
                o->row2 = o->row1 + pick(0, 3);
                o->col1 = static_cast<int16_t>(pick(0, 5));
                o->col2 = static_cast<int16_t>(o->col1 + pick(0, 2));
                o->x1 = pick(0, 30), o->y1 = pick(0, 12), o->x2 = pick(0, 30), o->y2 = pick(0, 12);
                if (o->kind == OVERLAY_TEXT) o->text.text = QLstrdup("t");
                put_overlay_on_top(book, o);
            }
        Overlay* last = new_overlay(book);
        last->sheet = 1;
        last->flags = OVERLAY_ANCHOR_FLAGS;
        last->row1 = MAX_ROWS - 1, last->row2 = MAX_ROWS, last->col1 = 1, last->col2 = 2;
        last->y1 = last->y2 = 5;
        put_overlay_on_top(book, last);
        Overlay* every = new_overlay(book);
        every->sheet = 2;
        every->flags = OVERLAY_ANCHOR_FLAGS | OVERLAY_ALL_SHEETS;
        every->row1 = 3, every->row2 = 6, every->col1 = 1, every->col2 = 2;
        put_overlay_on_top(book, every);
        // Results are computed before a caller takes its first snapshot, so that the snapshots
        // start from calculated values.
        recalc_now(book);
    }

    // One random command; 0 when it refused.
    int operate(std::string* what) {
        // Read afresh for each command, because an earlier one in the same round may have added or
        // deleted sheets.
        const int sheets = wb->sheet_count;
        const int s = pick(1, sheets);
        const int a = pick(1, 10), n = pick(1, 3);
        std::ostringstream d;
        int result = 0;
        switch (pick(0, 9)) {
            case 0: {
                RangeRef src{}, dst{};
                // The first column is at most 3 and the last at least 3, so the range can't come
                // out reversed. The destination is a single cell that may lie on another sheet or
                // inside the source, which covers overlapping copies as well.
                make_range(&src, s, a, pick(0, 3), s, a + pick(0, 3), pick(3, 5), 0);
                make_cell_range(&dst, pick(1, sheets), pick(1, 14), pick(0, 6), 0);
                d << "copy formulas " << range_text(book, src, 0) << " to " << range_text(book, dst, 0);
                result = copy_formulas_command(book, src.row1, src.row2, range_columns_word(src),
                                               make_sheets_word(s, s), dst.row1, dst.row2, range_columns_word(dst),
                                               make_sheets_word(range_sheet1(dst), range_sheet1(dst)));
                break;
            }
            case 1: {
                RangeRef src{}, dst{};
                make_range(&src, s, a, 0, s, a + 2, 2, 0);
                make_cell_range(&dst, s, pick(1, 12), pick(0, 4), 0);
                d << "copy values " << range_text(book, src, 0) << " to " << range_text(book, dst, 0);
                result = copy_values_command(book, src.row1, src.row2, range_columns_word(src), make_sheets_word(s, s),
                                             dst.row1, dst.row2, range_columns_word(dst), make_sheets_word(s, s));
                break;
            }
            case 2: {
                RangeRef src{};
                make_range(&src, s, a, pick(0, 2), s, a + pick(0, 4), pick(2, 4), 0);
                const int to_sheet = pick(1, sheets), to_row = pick(1, 14), to_column = pick(0, 5);
                d << "move " << range_text(book, src, 0) << " to " << to_sheet << ":" << to_row << ":" << to_column;
                result = move_range_command(book, src.row1, src.row2, range_columns_word(src), make_sheets_word(s, s),
                                            to_sheet, to_row, to_column);
                break;
            }
            case 3: d << "insert rows " << s << ":" << a << "+" << n; result = insert_rows_command(book, s, a, n); break;
            case 4: d << "delete rows " << s << ":" << a << "+" << n; result = delete_rows_command(book, s, a, n); break;
            case 5: d << "insert columns " << s << ":" << a % 6 << "+" << n; result = insert_columns_command(book, s, a % 6, n); break;
            case 6: d << "delete columns " << s << ":" << a % 6 << "+" << n; result = delete_columns_command(book, s, a % 6, n); break;
            case 7: {
                // The count is limited so that the last sheet deleted exists: with three sheets
                // and a first of 2 it is 1 or 2. It can still name all the sheets.
                const int first = pick(1, sheets), count = pick(1, sheets - first + 1);
                d << "delete sheets " << first << "+" << count;
                result = delete_sheets_command(book, first, count);
                break;
            }
            case 8: {
                // A first of one more than the sheet count appends after the last sheet. The count
                // may go beyond the limit of three; the command then refuses, and the caller skips
                // it.
                const int first = pick(1, sheets + 1), count = pick(1, 2);
                d << "insert sheets " << first << "+" << count;
                result = insert_sheets_command(book, first, count);
                break;
            }
            default:
                d << "clear " << s << ":" << a;
                result = clear_range_command(book, a, a + n, make_columns_word(0, 3), make_sheets_word(s, s));
                break;
        }
        *what = d.str();
        return result;
    }
};

// Each round runs up to four commands, takes a snapshot before each and then undoes them from the
// last to the first. Undoing several in a row matters, since a step has to work on what the undo
// of the later ones left. A round ends on the workbook it began with, so errors can't pile up from
// round to round.
TEST_F(UndoSnapshots, EveryStepUndoesToTheWorkbookBeforeIt) {
    set_quiet_error_reporting(1);
    fill();
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> before;
        std::vector<std::string> done;
        const int steps = pick(1, 4);
        for (int i = 0; i < steps; ++i) {
            std::string state = snapshot(book);
            std::string what;
            // A refused command is skipped with its snapshot, which assumes that it left no undo
            // step. If it did, the undos below would fall out of step with the snapshots and the
            // comparison would fail.
            if (!operate(&what)) continue;
            before.push_back(state);
            done.push_back(what);
        }
        while (!before.empty()) {
            undo_last_step(book, 0);
            const std::string after = snapshot(book);
            // Stops at the first mismatch, because the remaining undos would start from a wrong
            // workbook. The operands after << are evaluated on failure alone, so the costly
            // difference isn't made for each step that passes.
            ASSERT_TRUE(after == before.back())
                << "undo of " << done.back() << " in round " << round << "\n" << difference(before.back(), after);
            before.pop_back();
            done.pop_back();
            ++checked;
        }
    }
    // Guards against the test passing without testing: if nearly all commands were refused, the
    // loops above would compare next to nothing.
    EXPECT_GT(checked, 60);
}

TEST_F(UndoSnapshots, DeletingTwoAndThreeSheetsComesBack) {
    set_quiet_error_reporting(1);
    fill();
    // A name of its own shows that undo brings back the sheet's name, and not just its cells under
    // the name of its position.
    set_sheet_name(book, 2, "Second");
    const std::string start = snapshot(book);
    ASSERT_EQ(delete_sheets_command(book, 2, 2), 1);
    EXPECT_EQ(wb->sheet_count, 1);
    undo_last_step(book, 0);
    EXPECT_EQ(difference(start, snapshot(book)), "");

    // Every sheet of a two-sheet workbook: one cleared sheet stays, undo
    // makes the second again before its cells come back.
    ASSERT_EQ(delete_sheets_command(book, 3, 1), 1);
    // Taken while the deletion of sheet 3 is still on the undo stack. The first undo below must
    // come back to this two-sheet state and the second to the three sheets of the start.
    const std::string two = snapshot(book);
    ASSERT_EQ(delete_sheets_command(book, 1, 2), 1);
    EXPECT_EQ(wb->sheet_count, 1);
    EXPECT_EQ(wb->cell_count, 0);
    undo_last_step(book, 0);
    EXPECT_EQ(snapshot(book), two);
    undo_last_step(book, 0);
    EXPECT_EQ(difference(start, snapshot(book)), "");
}

TEST_F(UndoSnapshots, InsertPushingCellsOffTheSheetUndoesThem) {
    fill();
    const std::string start = snapshot(book);
    ASSERT_EQ(insert_rows_command(book, 1, 1, 3), 1);
    EXPECT_FALSE(find_cell(book, 1, MAX_ROWS, 2));
    EXPECT_EQ(formula("H4"), "=??+??");
    undo_last_step(book, 0);
    EXPECT_EQ(difference(start, snapshot(book)), "");
    EXPECT_EQ(undo_step_count(book), 0);
}

}  // namespace

// ---- big blocks holding few cells ----

namespace {

// What a position shows: "" when empty, "format" for a format-only cell,
// else its value.
struct SparseExpectation {
    int sheet;
    const char* address;
    const char* shown;
};

struct SparseBlockCase {
    const char* name;
    std::function<int(MoveCopyTest*)> run;
    std::vector<SparseExpectation> expected;
    // Tells where the number format of the arriving cell comes from. The area of sheet 2 has a
    // range format of 2 around K200: a copied cell shows 2, a moved one shows 0 from its source,
    // and after a clear of sheet 1 there is no cell, since a range format alone creates none.
    int target_format;  // number format of B!K200 afterwards, -1: no cell there
};

// Columns 0 to 1014 are A to AMA, the width of the block the cases use.
uint32_t whole_block_columns() { return make_columns_word(0, 1014); }

// What a copy of the block (values or formulas alike) leaves on both sheets.
std::vector<SparseExpectation> copied_block() {
    // The block lands at the same addresses on sheet 2, so the two sheets compare directly.
    // AMA16383 is =B30*2, hence 4, by value and by formula alike. D100 and E200 held cells of
    // sheet 2 that must go, since the empty source positions count too. The format-only C40 stays
    // behind on sheet 1, and A1 of sheet 2 lies above the block and is left alone.
    return {{2, "A25", "1"},   {2, "B30", "2"},  {2, "K200", "3"},    {2, "AM9000", "far"}, {2, "AMA16383", "4"},
            {2, "D100", ""},   {2, "E200", ""},  {2, "C40", ""},      {2, "A1", "5"},       {1, "B30", "2"},
            {1, "C40", "format"}, {3, "A1", "6"}};
}

class SparseBlocks : public MoveCopyTest, public ::testing::WithParamInterface<SparseBlockCase> {
  protected:
    // A25..AMA16383 of sheet A (16,359 rows by 1,015 columns) holds five
    // cells and a format-only cell; the same place of sheet B holds cells, a
    // format-only cell and a range format of its own; a formula on sheet C
    // reads into the block.
    void fill() {
        put("A1", "99");
        put("A25", "1");
        put("B30", "2");
        put("K200", "3");
        put("AM9000", "far");
        put("AMA16383", "=B30*2");
        CellAttributes format{};
        format.format = 4;
        create_format_only_cell(book, 1, 40, 2, &format);
        put("A1", "5", 2);
        put("A25", "own", 2);
        put("D100", "7", 2);
        create_format_only_cell(book, 2, 200, 4, &format);
        // Rows 100 to 5000 and columns 10 to 400 take in K200, where the 3 of the source arrives,
        // but not A25 or B30.
        set_range_format(book, 100, 5000, make_columns_word(10, 400), make_sheets_word(2, 2), 2, 3, 0);
        put("A1", "=A!B30+A!AMA16383", 3);
        // With fonts as the only copy option, number formats are not carried over. That is why a
        // copied cell takes the format of its new surroundings and why the format-only cell C40
        // isn't copied.
        set_copy_options(book, COPY_FONTS);
        recalc_now(book);
    }
    // Like shown, but tells a cell holding nothing except a format apart from a position without a
    // cell; shown alone can't make that difference visible.
    std::string what(int sheet, const char* address) {
        RangeRef r = range(address, sheet);
        const CellRecord* cell = find_cell(book, sheet, r.row1, r.col1);
        if (cell && cell_kind(cell) == CELL_FORMAT_ONLY) return "format";
        return shown(address, sheet);
    }
};

// The comparison covers the whole workbook and not just the positions listed. A command that
// walked or changed the 16 million empty positions, or an undo that left traces in them, would
// differ from the snapshot.
TEST_P(SparseBlocks, ChangeOnlyTheirCellsAndUndoAndRedoExactly) {
    const SparseBlockCase& c = GetParam();
    fill();
    const std::string before = snapshot(book);
    ASSERT_EQ(c.run(this), 1);
    for (const SparseExpectation& e : c.expected)
        EXPECT_EQ(what(e.sheet, e.address), e.shown) << "sheet " << e.sheet << " " << e.address;
    CellRecord* k200 = find_cell(book, 2, 200, 10);
    if (c.target_format < 0) {
        EXPECT_FALSE(k200);
    } else {
        ASSERT_TRUE(k200);
        EXPECT_EQ(cell_format(k200), c.target_format);
    }
    const std::string after = snapshot(book);

    undo_last_step(book, 0);
    EXPECT_EQ(difference(before, snapshot(book)), "");
    // Redoing is done by running the command a second time on the undone workbook. An equal result
    // shows that the undo also restored what the command depends on, and isn't only alike on the
    // surface.
    ASSERT_EQ(c.run(this), 1);
    EXPECT_EQ(difference(after, snapshot(book)), "");
    undo_last_step(book, 0);
    EXPECT_EQ(difference(before, snapshot(book)), "");
    EXPECT_EQ(undo_step_count(book), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SparseBlocks,
    ::testing::Values(
        SparseBlockCase{"CopyValues",
                        [](MoveCopyTest* t) {
                            return copy_values_command(t->book, 25, 16383, whole_block_columns(),
                                                       make_sheets_word(1, 1), 25, 25, make_columns_word(0, 0),
                                                       make_sheets_word(2, 2));
                        },
                        copied_block(),
                        2},
        SparseBlockCase{"CopyFormulas",
                        [](MoveCopyTest* t) {
                            return copy_formulas_command(t->book, 25, 16383, whole_block_columns(),
                                                         make_sheets_word(1, 1), 25, 25, make_columns_word(0, 0),
                                                         make_sheets_word(2, 2));
                        },
                        copied_block(),
                        2},
        SparseBlockCase{"Move",
                        [](MoveCopyTest* t) {
                            // Unlike the copies, a move leaves the format-only cells on both
                            // sheets where they are, while the D100 of sheet 2 still goes. The
                            // formula on sheet 3 still shows 6, because its references follow the
                            // cells to sheet 2.
                            return move_range_command(t->book, 25, 16383, whole_block_columns(),
                                                      make_sheets_word(1, 1), 2, 25, 0);
                        },
                        {{2, "A25", "1"}, {2, "B30", "2"}, {2, "AM9000", "far"}, {2, "AMA16383", "4"},
                         {2, "D100", ""}, {2, "E200", "format"}, {2, "A1", "5"}, {1, "A25", ""}, {1, "B30", ""},
                         {1, "AMA16383", ""}, {1, "C40", "format"}, {1, "A1", "99"}, {3, "A1", "6"}},
                        0},
        SparseBlockCase{"Clear",
                        [](MoveCopyTest* t) {
                            // Clearing removes the values but keeps the format-only cell. The sum
                            // on sheet 3 then reads two empty cells and shows 0, and sheet 2 is
                            // untouched.
                            return clear_range_command(t->book, 25, 16383, whole_block_columns(),
                                                       make_sheets_word(1, 1));
                        },
                        {{1, "A25", ""}, {1, "B30", ""}, {1, "AMA16383", ""}, {1, "C40", "format"}, {1, "A1", "99"},
                         {2, "D100", "7"}, {2, "A25", "own"}, {2, "E200", "format"}, {3, "A1", "0"}},
                        -1}),
    [](const ::testing::TestParamInfo<SparseBlockCase>& info) { return std::string(info.param.name); });

// A row holding two cells copied into a whole column: both fill every row,
// and every other cell of the area written goes.
TEST_F(MoveCopyTest, SparseRowCopiedIntoAColumnFillsEveryRow) {
    put("B1", "5");
    put("Z1", "t");
    put("A1", "5", 2);
    put("D100", "7", 2);
    const std::string before = snapshot(book);
    // The source is one full row and the destination one column from row 5 down, so the row is
    // repeated for each of those rows across the full width. That overwrites D100 with the empty
    // D1, while row 4 and the rows above it are left as they were.
    ASSERT_EQ(copy_values_command(book, 1, 1, make_columns_word(0, MAX_COLUMNS - 1), make_sheets_word(1, 1), 5,
                                  MAX_ROWS, make_columns_word(0, 0), make_sheets_word(2, 2)),
              1);
    for (const char* address : {"B5", "B9000", "B16383"}) EXPECT_EQ(shown(address, 2), "5") << address;
    for (const char* address : {"Z5", "Z16383"}) EXPECT_EQ(shown(address, 2), "t") << address;
    EXPECT_EQ(shown("D100", 2), "");
    EXPECT_EQ(shown("B4", 2), "");
    EXPECT_EQ(shown("A1", 2), "5");
    // Sheets are stored from 0, so index 1 is sheet 2. Rows 5 to 16383 are 16379 rows with two
    // cells each, and the A1 above them makes 32759. A cell stored for an empty source position
    // would raise the count.
    EXPECT_EQ(wb->sheets[1].cell_count, 1 + 2 * (MAX_ROWS - 4));
    undo_last_step(book, 0);
    EXPECT_EQ(difference(before, snapshot(book)), "");
}

}  // namespace
