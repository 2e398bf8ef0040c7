// Cell entry under real key and button events: values and formulas typed
// into the panes are stored, evaluated, recalculated and drawn; failing
// formulas, pointing, F4, the in-cell editor, editing an existing cell,
// protection, and undo with the Undo entry's label.
#include "tests/window/sheet_fixture.h"

#include <X11/keysym.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/cells_text.h"
#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "dialogs/editmenu.h"
#include "window/edit.h"
#include "window/motif-util.h"
#include "window/scroll.h"

namespace {

// Drives the sheet window through synthetic clicks and keys and compares the stored cell, the
// evaluated value, the edit and message lines, the cursor and the painted pixels with what is
// expected. Most tests place the cursor, type, and end the entry with Return, Tab or Escape; the
// helpers then read the result back from sheet 1 of the book. The fixture supplies the book, view
// and window, which the tests share with the code under test, so a test that changes a setting
// puts the old value back itself.
class CellEntry : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked about here before the book and the pane are used.
        if (IsSkipped() || HasFatalFailure()) return;
        // With the setting at 2, Return moves the cursor one row down. Tests that edit an existing
        // cell rely on it being on to show that an edit stays put.
        set_auto_move(book(), 2);
        focus_pane();
    }

    // XmTextGetString hands over an allocated copy, so the text is moved into a std::string and
    // the copy released with XtFree.
    std::string widget_text(Widget widget) {
        char* text = XmTextGetString(widget);
        std::string result = text ? text : "";
        XtFree(text);
        return result;
    }
    std::string edit_line() { return widget_text(window_->editText); }
    std::string message_line() { return widget_text(window_->messageText); }
    // Rows count from 1 and columns from 0, so at(2, 0) is A2 and at(1, 3) is D1. A null result
    // means that the cell does not exist, which the tests use to tell an empty cell from a stored
    // one.
    CellRecord* at(int row, int column) { return find_cell(book(), 1, row, column); }
    // Gives NaN for a value that is not a number. NaN equals nothing, itself included, so an
    // EXPECT_EQ against a number fails for text, errors and the like instead of passing by chance.
    double value(int row, int column) {
        CellValue v{};
        get_cell_value(book(), 1, row, column, &v);
        // A heap string belongs to the caller after get_cell_value and is released here, since
        // only the number is of interest.
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        return v.form == VALUE_NUMBER ? v.number : NAN;
    }
    // The marker for a missing cell keeps it apart from a cell holding an empty text.
    std::string text(int row, int column) {
        CellRecord* c = at(row, column);
        char out[256];
        return c ? copy_cell_text(c, out, sizeof out) : "<none>";
    }
    // Prints the compiled formula back to text, so a comparison shows what was understood rather
    // than what was typed. A cell without a formula gives the same marker as a missing one.
    std::string formula(int row, int column) {
        CellRecord* c = at(row, column);
        if (!c || !cell_formula(c)) return "<none>";
        char out[256];
        print_formula(book(), 1, cell_formula(c), out, sizeof out);
        return out;
    }
    // Types the text into the cell and ends it with Return.
    void enter(int row, int column, const std::string& typed) {
        goto_cell(view_, row, column);
        focus_pane();
        type_text(typed);
        key(XK_Return);
    }
    // What the painter draws in A2 for the number, the cursor elsewhere.
    std::vector<unsigned long> drawn_number(double number) {
        // The parameter hides the fixture's method of the same name, hence the qualified call. The
        // number stays in A2 afterwards, and the caller has to remove it.
        SheetTest::number(2, 0, number);
        redraw();
        return cell_image(2, 0);
    }
};

TEST_F(CellEntry, TypedNumberAndFormulaAreStoredEvaluatedAndDrawn) {
    goto_cell(view_, 10, 5);
    // The reference images are taken with the cursor parked at F10, so no cursor is drawn in A2.
    // The images must come before the typing, because taking them overwrites A2.
    const std::vector<unsigned long> six = drawn_number(6), eleven = drawn_number(11);
    delete_cell(book(), at(2, 0));
    redraw();
    // Guards the later image comparisons: if an empty A2, or one showing 11, looked the same as
    // one showing 6, they would prove nothing.
    ASSERT_NE(six, cell_image(2, 0));
    ASSERT_NE(six, eleven);

    click_cell(1, 0);
    EXPECT_EQ(view_->cursor_row, 1);
    type_text("5");
    EXPECT_EQ(window_->entry_mode, ENTRY_TYPING);
    // A typed digit opens the entry with "=" in front, though a plain number is still stored as a
    // number and not as a formula.
    EXPECT_EQ(edit_line(), "=5");
    EXPECT_TRUE(XtIsSensitive(window_->acceptB));
    key(XK_Return);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_FALSE(XtIsSensitive(window_->acceptB));
    ASSERT_NE(at(1, 0), nullptr);
    EXPECT_EQ(value(1, 0), 5);
    EXPECT_EQ(view_->cursor_row, 2) << "Return moves down by the auto-move setting";

    type_text("=A1+1");
    key(XK_Return);
    ASSERT_NE(at(2, 0), nullptr);
    EXPECT_EQ(cell_kind(at(2, 0)), CELL_FORMULA);
    EXPECT_EQ(formula(2, 0), "=A1+1");
    EXPECT_EQ(value(2, 0), 6);
    // Return has moved the cursor on to A3, so the image of A2 is again free of the cursor and can
    // be compared with the reference.
    EXPECT_EQ(cell_image(2, 0), six) << "A2 shows 6 as the cell font draws it";

    click_cell(1, 0);
    type_text("10");
    key(XK_Return);
    // A2 is recalculated from =A1+1 by the commit in A1: 10 + 1 = 11, without A2 being touched.
    EXPECT_EQ(value(2, 0), 11);
    // This time Return has left the cursor on A2 itself, so it must be moved away before the image
    // is taken.
    goto_cell(view_, 10, 5);
    settle();
    EXPECT_EQ(cell_image(2, 0), eleven) << "the dependant is drawn again";
}

TEST_F(CellEntry, FormulaThatDoesNotCompileKeepsTheOldCellAndTheEntry) {
    number(2, 0, 3);
    redraw();
    click_cell(2, 0);
    type_text("=A1+");
    key(XK_Return);
    // The entry began as ENTRY_TYPING; the failed commit turns it into ENTRY_EDITING so that the
    // text can be corrected.
    EXPECT_EQ(window_->entry_mode, ENTRY_EDITING);
    EXPECT_EQ(value(2, 0), 3);
    EXPECT_EQ(edit_line(), "=A1+");
    EXPECT_NE(message_line().find(message_text(last_formula_error())), std::string::npos) << message_line();
    // The insertion point goes to the fault but cannot pass the end of the text, and "=A1+" has 4
    // characters, hence the limit of 4.
    EXPECT_EQ(XmTextGetInsertionPosition(window_->editText), std::min<XmTextPosition>(last_formula_error_position(), 4));
    // The 3 was put into A2 by the fixture and not by an entry, so an empty undo list is the
    // expected state.
    EXPECT_EQ(top_undo_kind(book()), UNDO_NONE) << "the failed edit leaves no step";

    key(XK_Escape);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line(), message_text(MSG_EDIT_CANCEL));
    EXPECT_EQ(value(2, 0), 3);
}

// On a full undo list, an entry that does not parse and is then given up
// leaves every step there: the oldest too, trimmed away for the failed
// entry's step only while it was tried.
TEST_F(CellEntry, AFailedEntryOnAFullUndoListCostsNoStep) {
    // The destructor restores the limit even when an ASSERT leaves the test early. The member
    // reads the old limit on construction, so the object must exist before the limit is changed.
    struct Levels {
        const int saved = settings_record()->maximumUndoLevels;
        ~Levels() { settings_record()->maximumUndoLevels = saved; }
    } levels;
    // Two levels are filled exactly by the two entries below, so that the failed third one has to
    // push against the limit.
    settings_record()->maximumUndoLevels = 2;
    enter(1, 0, "1");
    enter(2, 0, "2");
    ASSERT_EQ(undo_step_count(book()), 2);
    enter(3, 0, "=1+");
    ASSERT_EQ(window_->entry_mode, ENTRY_EDITING) << "the entry goes on";
    key(XK_Escape);
    EXPECT_EQ(undo_step_count(book()), 2);
    // Each Control+U takes back one step: first the entry in A2, then the one in A1. Both cells
    // were empty before, so both must be gone.
    for (int i = 0; i < 2; ++i) key(XK_u, {XK_Control_L});
    EXPECT_EQ(at(2, 0), nullptr);
    EXPECT_EQ(at(1, 0), nullptr) << "the first entry's step was lost";
}

TEST_F(CellEntry, PointingWithDownAndAReturnReleaseInsertsTheReference) {
    number(1, 0, 4);
    number(3, 0, 5);
    redraw();
    click_cell(2, 0);
    type_text("=A1+");
    // The text ends in an operator, so a reference may follow and Down moves from A2 to A3 while
    // the entry stays open.
    key(XK_Down);
    EXPECT_EQ(window_->entry_mode, ENTRY_TYPING) << "Down points instead of committing";
    EXPECT_EQ(view_->cursor_row, 3);
    EXPECT_EQ(at(2, 0), nullptr);
    // The first Return only ends the pointing: it writes A3 into the text and brings the cursor
    // back to A2. It takes the second Return to commit, giving 4 + 5 = 9.
    key(XK_Return);
    EXPECT_EQ(edit_line(), "=A1+A3");
    EXPECT_EQ(view_->cursor_row, 2);
    EXPECT_FALSE(window_->selection_active);
    key(XK_Return);
    EXPECT_EQ(formula(2, 0), "=A1+A3");
    EXPECT_EQ(value(2, 0), 9);
}

// Typed texts and what they store.
struct Typed {
    const char* text;
    int kind;
    int form;       // -1: not checked
    double value;   // NaN: not checked
    const char* stored;  // the text, or a part of the formula's text
    int format;     // -1: not checked
};

TEST_F(CellEntry, TypedTextsAreClassifiedByTheirPrefix) {
    set_auto_move(book(), 0);
    const double none = NAN;
    // Prefixes that do not lead to a valid entry fall back to plain text exactly as typed: chart
    // numbers 0 and 101, a repeat text that is empty or nine characters long, and "/xyz". The ",5"
    // case depends on the decimal character not being a comma.
    const Typed cases[] = {
        {"5", CELL_NUMBER, VALUE_NUMBER, 5, nullptr, -1},
        {"-3", CELL_CONSTANT_FORMULA, VALUE_NUMBER, -3, nullptr, -1},
        {".5", CELL_NUMBER, VALUE_NUMBER, 0.5, nullptr, -1},
        {"@sum(1,2)", CELL_FORMULA, VALUE_NUMBER, 3, nullptr, -1},
        {"'=1+2", CELL_TEXT, -1, none, "=1+2", -1},
        {"hello", CELL_TEXT, -1, none, "hello", -1},
        {",5", CELL_TEXT, -1, none, ",5", -1},
        {"//g7", CELL_OBJECT, VALUE_CHART, none, nullptr, -1},
        {"//g0", CELL_TEXT, -1, none, "//g0", -1},
        {"//g101", CELL_TEXT, -1, none, "//g101", -1},
        {"//rab", CELL_TEXT, VALUE_REPEAT_TEXT, none, "ab", -1},
        {"//r", CELL_TEXT, -1, none, "//r", -1},
        {"//r123456789", CELL_TEXT, -1, none, "//r123456789", -1},
        {"//x", CELL_TEXT, -1, none, "//x", -1},
        {"/12/25/1998", CELL_FORMULA, -1, none, "DATE(1998,12,25)", NUMBER_FORMAT_MM_DD_YY},
        {"/7:05", CELL_FORMULA, -1, none, "TIME(7,5,0)", NUMBER_FORMAT_HH_MM_SS},
        {"/xyz", CELL_TEXT, -1, none, "/xyz", -1},
    };
    // Each case gets its own row in column B, so the position in the table decides the row: "//g7"
    // is the eighth case and lands in B8.
    int row = 1;
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.text);
        enter(row, 1, c.text);
        EXPECT_EQ(window_->entry_mode, ENTRY_READY);
        CellRecord* cell = at(row, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell_kind(cell), c.kind);
        if (c.form >= 0) {
            EXPECT_EQ(cell_value_form(cell), c.form);
        }
        // NaN marks an unchecked value and cannot be found with ==, so isnan has to be used.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(value(row, 1), c.value);
        }
        if (c.stored && c.kind == CELL_TEXT) {
            EXPECT_EQ(text(row, 1), c.stored);
        } else if (c.stored) {
            // A formula is searched for the expected part only, since its printed form has more
            // around it, such as the leading "=".
            EXPECT_NE(formula(row, 1).find(c.stored), std::string::npos) << formula(row, 1);
        }
        if (c.format >= 0) {
            CellAttributes a = {};
            cell_attributes(book(), 1, row, 1, &a);
            EXPECT_EQ(a.format, c.format);
        }
        ++row;
    }
    // The row is tied to the table above: a case inserted before "//g7" moves the chart cell away
    // from row 8.
    ASSERT_NE(at(8, 1), nullptr);
    EXPECT_EQ(at(8, 1)->value.graph, 7) << "//g7";
}

// An entry begun with F2 on a cell without a value follows the rules of one
// begun by typing: a number is a number that formulas read, a formula
// without "=" a formula; a cell formatted as text keeps what is typed, and a
// label edited with F2 stays a label.
TEST_F(CellEntry, F2OnAnEmptyCellFollowsTheTypingRules) {
    // D1 reads B1 before B1 has a value. The first case then puts 7 there, and the check after the
    // loop expects 7 + 1 = 8.
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 3, 1, "=B1+1", nullptr, nullptr));
    // Prepares B8 and B9 for the last two cases, which sit eighth and ninth in the table. Adding
    // or removing a case above them means changing these rows as well.
    set_range_format(book(), 8, 8, make_columns_word(1, 1), make_sheets_word(1, 1), NUMBER_FORMAT_TEXT, 0, 0);
    ASSERT_TRUE(set_cell_text(book(), 1, 9, 1, "12", nullptr));
    const double none = NAN;
    const Typed cases[] = {
        {"7", CELL_NUMBER, VALUE_NUMBER, 7, nullptr, -1},
        {"-3", CELL_CONSTANT_FORMULA, VALUE_NUMBER, -3, nullptr, -1},
        {".5", CELL_NUMBER, VALUE_NUMBER, 0.5, nullptr, -1},
        {"@sum(1,2)", CELL_FORMULA, VALUE_NUMBER, 3, nullptr, -1},
        {"hello", CELL_TEXT, -1, none, "hello", -1},
        {"'7", CELL_TEXT, -1, none, "7", -1},
        {"/xyz", CELL_TEXT, -1, none, "/xyz", -1},
        {"42", CELL_TEXT, -1, none, "42", -1},  // formatted as text
        {"", CELL_TEXT, -1, none, "12", -1},    // a label, Return at once
    };
    int row = 1;
    for (const Typed& c : cases) {
        // The row is traced instead of the text, because the last case types nothing.
        SCOPED_TRACE(row);
        goto_cell(view_, row, 1);
        focus_pane();
        key(XK_F2);
        ASSERT_EQ(window_->entry_mode, ENTRY_EDITING);
        type_text(c.text);
        key(XK_Return);
        EXPECT_EQ(window_->entry_mode, ENTRY_READY);
        // Auto-move is still on from SetUp, so a cursor that stays shows that an edit ignores it.
        EXPECT_EQ(view_->cursor_row, row) << "an edit does not move on";
        CellRecord* cell = at(row, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell_kind(cell), c.kind);
        if (c.form >= 0) {
            EXPECT_EQ(cell_value_form(cell), c.form);
        }
        if (!std::isnan(c.value)) {
            EXPECT_EQ(value(row, 1), c.value);
        }
        // In this table a stored text is given only for text cells, so no formula branch is
        // needed.
        if (c.stored) {
            EXPECT_EQ(text(row, 1), c.stored);
        }
        ++row;
    }
    EXPECT_EQ(value(1, 3), 8) << "=B1+1 reads the number";

    // A formula that does not compile keeps the entry, with the text as
    // typed and the insertion point at the fault.
    goto_cell(view_, 12, 1);
    focus_pane();
    key(XK_F2);
    type_text("7+*2");
    key(XK_Return);
    EXPECT_EQ(window_->entry_mode, ENTRY_EDITING);
    EXPECT_EQ(edit_line(), "7+*2");
    // Positions count from 0 in the text as typed: 7 is at 0, + at 1 and * at 2. Counting with an
    // "=" put in front would give 3.
    EXPECT_EQ(XmTextGetInsertionPosition(window_->editText), 2) << "at the *";
    EXPECT_EQ(at(12, 1), nullptr);
    key(XK_Escape);
}

TEST_F(CellEntry, CommaStartsAFormulaOnlyWhenItIsTheDecimalCharacter) {
    set_auto_move(book(), 0);
    char saved = wb()->number_locale.decimal_point[0];
    // Only the decimal character is changed, for the whole workbook settings. Until it is put
    // back, a comma opens a formula and ",5" reads as 0.5.
    wb()->number_locale.decimal_point[0] = ',';
    goto_cell(view_, 1, 0);
    focus_pane();
    type_text(",");
    EXPECT_EQ(edit_line(), "=,");
    type_text("5");
    key(XK_Return);
    EXPECT_EQ(value(1, 0), 0.5);
    // The checks above are EXPECTs, which go on after a failure, so this line is still reached and
    // later entries see the old character.
    wb()->number_locale.decimal_point[0] = saved;

    // A cell formatted as text takes what is typed as it stands.
    set_range_format(book(), 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_TEXT, 0, 0);
    enter(2, 0, "42");
    EXPECT_EQ(text(2, 0), "42");
}

TEST_F(CellEntry, F4CyclesTheDollarsOfTheReferenceBeforeTheInsertionPoint) {
    click_cell(1, 0);
    type_text("=B7");
    // Four presses go once round, from both parts fixed, to the column, to the row, and back to
    // the plain reference the entry started with.
    for (const char* expected : {"=$B$7", "=$B7", "=B$7", "=B7"}) {
        key(XK_F4);
        EXPECT_EQ(edit_line(), expected);
    }
    key(XK_Escape);
    EXPECT_EQ(at(1, 0), nullptr);
}

TEST_F(CellEntry, InCellEditorOpensOverTheCellAndGoesWithTheCommit) {
    Settings* settings = settings_record();
    const int saved = settings->inCellEditOn;
    settings->inCellEditOn = 1;
    click_cell(3, 1);
    type_text("xy");
    ASSERT_NE(view_->cell_editor, nullptr);
    // The editor is a child of the main pane's widget, so it lies inside the pane and over the
    // cell.
    EXPECT_EQ(XtParent(view_->cell_editor), view_->main_pane.widget);
    EXPECT_TRUE(XtIsManaged(view_->cell_editor));
    EXPECT_EQ(widget_text(view_->cell_editor), "xy");
    key(XK_Return);
    EXPECT_EQ(text(3, 1), "xy");
    // The commit clears the view's pointer to the editor and makes the edit line the entry widget
    // again; a pointer left behind would refer to an editor that is no longer in use.
    EXPECT_EQ(view_->cell_editor, nullptr);
    EXPECT_EQ(view_->entry_widget, window_->editText);
    settings->inCellEditOn = saved;
}

// Tab, Control+Tab and Shift+Tab end a typed entry as an arrow does, in the
// edit line and in the in-cell editor, and then move as they do in the
// sheet; no tab character goes into the cell.
TEST_F(CellEntry, TabEndsATypedEntryAndMovesThatWay) {
    struct Case {
        const char* name;
        bool in_cell;
        std::vector<KeySym> modifiers;
        int column;  // of the cursor after the key, from column C
    };
    // The entry starts in column C, which is 2. Tab and Shift+Tab both go right to 3, and
    // Control+Tab goes left to 1.
    const Case cases[] = {
        {"Tab in the edit line", false, {}, 3},
        {"Control+Tab in the edit line", false, {XK_Control_L}, 1},
        {"Shift+Tab in the edit line", false, {XK_Shift_L}, 3},
        {"Tab in the cell", true, {}, 3},
        {"Control+Tab in the cell", true, {XK_Control_L}, 1},
    };
    Settings* settings = settings_record();
    const int saved = settings->inCellEditOn;
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->inCellEditOn = c.in_cell ? 1 : 0;
        goto_cell(view_, row, 2);
        focus_pane();
        type_text("abc");
        if (c.in_cell) {
            ASSERT_NE(view_->cell_editor, nullptr);
        }
        key(XK_Tab, c.modifiers);
        EXPECT_EQ(window_->entry_mode, ENTRY_READY);
        EXPECT_EQ(text(row, 2), "abc");
        // Return would have gone down a row under the auto-move setting; Tab must follow its own
        // direction and keep the row.
        EXPECT_EQ(view_->cursor_row, row);
        EXPECT_EQ(view_->cursor_column, c.column);
        EXPECT_EQ(view_->cell_editor, nullptr);
        ++row;
    }
    settings->inCellEditOn = saved;

    // abc, Tab, def, Return: two cells side by side.
    goto_cell(view_, 10, 0);
    focus_pane();
    type_text("abc");
    key(XK_Tab);
    // There is no goto_cell before this text: it reaches B10 only if Tab has committed A10 and
    // moved the cursor there.
    type_text("def");
    key(XK_Return);
    EXPECT_EQ(text(10, 0), "abc");
    EXPECT_EQ(text(10, 1), "def");

    // Editing a cell (F2), Tab ends the edit as Up and Down do.
    goto_cell(view_, 10, 0);
    focus_pane();
    key(XK_F2);
    ASSERT_EQ(window_->entry_mode, ENTRY_EDITING);
    // F2 puts the insertion point at the end of the existing text, so the x is appended and gives
    // "abcx".
    type_text("x");
    key(XK_Tab);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(text(10, 0), "abcx");
}

TEST_F(CellEntry, EditingACellMovesInsideTheTextAndDoesNotAutoMove) {
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 0, 1, "=2*3", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 0, 1, "=1/0", nullptr, nullptr));
    redraw();
    goto_cell(view_, 1, 0);
    begin_cell_edit(window_, EDIT_INSERTION_AT_END, 1);
    settle();
    EXPECT_EQ(window_->entry_mode, ENTRY_EDITING);
    EXPECT_EQ(edit_line(), "=2*3");
    // The insertion point is after the last of the 4 characters of "=2*3". One Left takes it to 3,
    // so the 0 goes in before the 3.
    EXPECT_EQ(XmTextGetInsertionPosition(window_->editText), 4);
    key(XK_Left);
    EXPECT_EQ(window_->entry_mode, ENTRY_EDITING) << "Left moves inside the text";
    type_text("0");
    EXPECT_EQ(edit_line(), "=2*03");
    key(XK_Return);
    // 2 * 03 is still 6, so this shows that the changed text compiles, while the cursor check
    // below shows that the edit did not move on.
    EXPECT_EQ(value(1, 0), 6);
    EXPECT_EQ(view_->cursor_row, 1);

    goto_cell(view_, 2, 0);
    begin_cell_edit(window_, EDIT_INSERTION_AT_START, 1);
    settle();
    // rfind with position 0 can match only at the very start, so this tests that the message
    // begins with the cell's name and lets more text follow.
    EXPECT_EQ(message_line().rfind(std::string(message_text(MSG_CELL)) + " A2", 0), 0u) << message_line();
    key(XK_Escape);
}

TEST_F(CellEntry, ProtectedCellStartsNoEntry) {
    CellAttributes locked = {};
    locked.protection = PROTECTION_ON;
    // Protection needs both parts here: the cell's own attribute and the workbook's protection
    // level, which is raised next. The cell is filled before the level is raised.
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 0, 1, &locked));
    wb()->protection_level = 1;
    click_cell(1, 0);
    type_text("5");
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_NE(message_line().find(message_text(PROTECT_EDIT_ERR)), std::string::npos) << message_line();
    // The typed 5 is dropped altogether, and the old value 1 stays.
    EXPECT_EQ(value(1, 0), 1);
    wb()->protection_level = 0;
}

// A typed date or time gives its cell a format kept in the range lists; the
// entry's Undo takes the format back with the entry, so that a number typed
// there later is not shown as a date or a time.
TEST_F(CellEntry, UndoOfATypedDateOrTimeTakesItsFormatBack) {
    set_auto_move(book(), 0);
    int row = 10;
    for (const char* typed : {"/1/2/90", "/7:05"}) {
        SCOPED_TRACE(typed);
        CellAttributes before = {};
        cell_attributes(book(), 1, row, 3, &before);
        enter(row, 3, typed);
        CellAttributes dated = {};
        cell_attributes(book(), 1, row, 3, &dated);
        // Without a format that really changed, the comparison after the undo would pass without
        // testing anything.
        ASSERT_NE(dated.format, before.format);
        undo_last_step(book(), 1);
        EXPECT_EQ(at(row, 3), nullptr);
        // The undo has removed the cell, so a format left behind in the range lists would show on
        // this new number.
        enter(row, 3, "5");
        CellAttributes after = {};
        cell_attributes(book(), 1, row, 3, &after);
        EXPECT_EQ(after.format, before.format);
        EXPECT_EQ(value(row, 3), 5);
        ++row;
    }
}

TEST_F(CellEntry, UndoTakesBackEntriesAndTheUndoEntryNamesTheNewestStep) {
    ASSERT_TRUE(window_->menu_bar_built);
    ASSERT_NE(window_->edit_menu, nullptr);
    Widget undo = XmCreatePushButton(window_->edit_menu->pane, const_cast<char*>("undoB"), nullptr, 0);
    // The test's own button is put where the window code looks for the Undo entry, so that its
    // label and sensitivity can be followed without opening the menu.
    window_->edit_menu->undoB = undo;
    // XtVaGetValues returns a copy of the label's XmString, and XmStringGetLtoR allocates the
    // plain text, so both are released after the result has been copied.
    auto label = [&]() {
        XmString shown = nullptr;
        XtVaGetValues(undo, XmNlabelString, &shown, nullptr);
        char* text = nullptr;
        XmStringGetLtoR(shown, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text);
        std::string result = text ? text : "";
        XtFree(text);
        XmStringFree(shown);
        return result;
    };

    number(1, 0, 2);
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 0, 1, "=A1*10", nullptr, nullptr));
    goto_cell(view_, 10, 5);
    redraw();
    const std::vector<unsigned long> before = cell_image(1, 0);

    enter(1, 0, "7");
    EXPECT_EQ(value(2, 0), 70);
    // The fixture's number and the formula in A2 were stored without undo steps, so this entry is
    // the first on the list.
    EXPECT_EQ(label(), "Undo Edit");
    EXPECT_TRUE(XtIsSensitive(undo));
    enter(3, 0, "new");

    undo_last_step(book(), 1);
    EXPECT_EQ(at(3, 0), nullptr) << "an edit over an empty cell leaves it empty";
    // One step is left, the entry in A1, so the label still names an edit.
    EXPECT_EQ(label(), "Undo Edit");
    undo_last_step(book(), 1);
    EXPECT_EQ(value(1, 0), 2);
    EXPECT_EQ(value(2, 0), 20) << "the dependant follows";
    // With the list empty, the label loses the name of a step and the entry turns insensitive.
    EXPECT_EQ(label(), "Undo");
    EXPECT_FALSE(XtIsSensitive(undo));
    goto_cell(view_, 10, 5);
    settle();
    EXPECT_EQ(cell_image(1, 0), before) << "the old number is drawn again";

    // The text describes a single cell holding =1. Pasting it records a step of another kind,
    // which the label must name.
    ASSERT_TRUE(paste_cells_text(book(), "0::QLV4.0\nX::A1\nCn@A1::=1\n", 1, 5, 0));
    EXPECT_EQ(label(), "Undo Paste");
    // The pointer is cleared before the button is destroyed, so that the window code cannot reach
    // a dead widget through it.
    window_->edit_menu->undoB = nullptr;
    XtDestroyWidget(undo);
}

}  // namespace
