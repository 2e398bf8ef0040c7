// The find, extract, sort and recalculation options dialogs of a real
// window: opened through their menu entries, their fields typed, OK, Apply,
// Cancel and Help pressed on their own buttons; the searches, copies, sorts
// and settings checked in the model, and whether each dialog stayed up.
#include "tests/window/sheet_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/PushBG.h>
#include <Xm/Scale.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <string>
#include <vector>

#include "dialogs/finddialog.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/menus.h"
#include "dialogs/recalcdialog.h"
#include "dialogs/sortdialog.h"
#include "model/cell_value.h"
#include "model/find.h"
#include "model/qlg_error.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "window/motif-util.h"
#include "window/scroll.h"
#include "window/selection.h"

namespace {

class ToolDialogs : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        set_quiet_error_reporting(0);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        SheetTest::TearDown();
    }

    // A gadget activated as a release of button 1 on it activates it.
    void activate(Widget entry) {
        ASSERT_NE(entry, nullptr);
        XEvent event = {};
        event.xbutton.type = ButtonRelease;
        event.xbutton.display = display_;
        event.xbutton.window = XtWindow(XtParent(entry));
        event.xbutton.button = Button1;
        event.xbutton.time = XtLastTimestampProcessed(display_);
        // Motif takes a help request only once per event.
        event.xbutton.serial = ++events_;
        XmPushButtonCallbackStruct data = {};
        data.reason = XmCR_ACTIVATE;
        data.event = &event;
        XtCallCallbacks(entry, XmNactivateCallback, &data);
        settle();
    }
    // One of the dialog's own buttons, pressed through its action (a
    // gadget, which has none, through its activate callbacks as its parent
    // calls them).
    void press(Widget dialog, unsigned char which) {
        Widget button = XmSelectionBoxGetChild(dialog, which);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(XtIsManaged(button));
        if (XmIsGadget(button)) {
            activate(button);
            return;
        }
        XButtonEvent event = {};
        event.type = ButtonRelease;
        event.display = display_;
        event.window = XtWindow(button);
        XtCallActionProc(button, "ArmAndActivate", reinterpret_cast<XEvent*>(&event), nullptr, 0);
        settle();
    }
    // A click through the server in the middle of one of the dialog's
    // buttons (a gadget is found in its parent's window).
    void click(Widget dialog, unsigned char which) {
        wait_until_viewable(XtParent(dialog));
        Widget button = XmSelectionBoxGetChild(dialog, which);
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        XtVaGetValues(button, XmNwidth, &width, XmNheight, &height, nullptr);
        if (XmIsGadget(button)) XtVaGetValues(button, XmNx, &x, XmNy, &y, nullptr);
        int root_x = 0, root_y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindowOfObject(button), DefaultRootWindow(display_), x + width / 2,
                              y + height / 2, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
        settle();
        button_click();
    }
    void button_click() {
        button(1, true);
        button(1, false);
    }
    void ok(Widget dialog) { press(dialog, XmDIALOG_OK_BUTTON); }
    void apply(Widget dialog) { press(dialog, XmDIALOG_APPLY_BUTTON); }
    void cancel(Widget dialog) { press(dialog, XmDIALOG_CANCEL_BUTTON); }

    void type(Widget field, const char* text) { XmTextFieldSetString(field, const_cast<char*>(text)); }
    std::string text(Widget field) {
        char* t = XmTextFieldGetString(field);
        std::string s = t;
        XtFree(t);
        return s;
    }
    void set(Widget toggle, bool on) { XmToggleButtonGadgetSetState(toggle, on ? True : False, False); }
    void choose(Widget option_menu, Widget button) { set_option_menu_choice(option_menu, button); }

    bool up(Widget dialog) { return dialog && XtIsManaged(dialog); }
    bool error_dialog_up() { return window_->messageDialog && XtIsManaged(window_->messageDialog); }
    // Reads the error dialog, then closes it.
    int take_report() {
        const int message = error_was_reported() ? last_reported_message() : -1;
        if (error_dialog_up()) XtUnmanageChild(window_->messageDialog);
        set_quiet_error_reporting(0);
        settle();
        return message;
    }
    std::string message_line() { return text(window_->messageText); }
    double value(int row, int column) {
        const CellRecord* cell = find_cell(book(), 1, row, column);
        return cell ? cell->value.number : -999;
    }
    std::vector<double> column_values(int column, int first, int last) {
        std::vector<double> values;
        for (int row = first; row <= last; ++row) values.push_back(value(row, column));
        return values;
    }
    std::string range_of(int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
        RangeRef range;
        make_range(&range, sheet1, row1, column1, sheet2, row2, column2, 0);
        return range_text(book(), range, 1);
    }

    unsigned long events_ = 0;
    FindDialog* find_dialog() { return static_cast<FindDialog*>(window_->dialogs[DIALOG_FIND]); }
    ExtractDialog* extract_dialog() { return static_cast<ExtractDialog*>(window_->dialogs[DIALOG_EXTRACT]); }
    SortDialog* sort_dialog() { return static_cast<SortDialog*>(window_->dialogs[DIALOG_SORT]); }
    RecalcOptionsDialog* recalc_dialog() {
        return static_cast<RecalcOptionsDialog*>(window_->dialogs[DIALOG_RECALC_OPTIONS]);
    }
};

// ---- find ----

TEST_F(ToolDialogs, FindInAnEmptyWorkbookSaysNothingToFindAndOpensNothing) {
    activate(window_->search_menu->findB);
    EXPECT_EQ(take_report(), NO_FIND);
    EXPECT_EQ(find_dialog(), nullptr);
}

// Apply finds the first match and stays up; F7 (Find Next) continues from
// it; past the last match the message line says there is none.
TEST_F(ToolDialogs, FindApplyThenFindNextContinues) {
    label(3, 1, "apple");
    label(5, 2, "pear");
    label(7, 1, "apricot");
    number(9, 2, 4);
    activate(window_->search_menu->findB);
    FindDialog* d = find_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(text(d->range_text), "B3..C9");
    EXPECT_EQ(XmTextFieldGetInsertionPosition(d->range_text), 6);
    type(d->target_text, "^ap");
    apply(d->dialog);
    EXPECT_TRUE(up(d->dialog)) << "Apply keeps the dialog up";
    EXPECT_EQ(view_->cursor_row, 3);
    EXPECT_EQ(view_->cursor_column, 1);
    SearchState* state = search_state(book());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->by_columns, 0);
    EXPECT_EQ(state->stop_at_end, 1);
    EXPECT_EQ(state->criterion_kind, 0);
    EXPECT_STREQ(state->criterion, "^ap");

    cancel(d->dialog);
    EXPECT_FALSE(up(d->dialog));
    focus_pane();
    key(XK_F7);
    EXPECT_EQ(view_->cursor_row, 7);
    EXPECT_EQ(view_->cursor_column, 1);
    key(XK_F7);
    EXPECT_EQ(view_->cursor_row, 7) << "stops at the end of the range";
    EXPECT_EQ(message_line(), message_text(MSG_SEARCH_NO_MATCH));
}

// In a workbook of two sheets the proposed range covers both, and the
// search goes through both as it proposes: a target only on the second
// sheet is found there, the view showing that sheet; Find Next goes on
// from the first sheet onto the second, Find Previous back again, and past
// the last sheet the message line says there is no more.
TEST_F(ToolDialogs, FindSearchesEverySheetOfTheProposedRange) {
    ensure_sheet_count(book(), 2);
    ASSERT_TRUE(set_cell_text(book(), 1, 2, 1, "plum", nullptr));
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 0, 1, nullptr));
    ASSERT_TRUE(set_cell_text(book(), 2, 4, 2, "plum", nullptr));
    ASSERT_TRUE(set_cell_text(book(), 2, 12, 6, "plum tree", nullptr));
    activate(window_->search_menu->findB);
    FindDialog* d = find_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(d->range_text), range_of(1, 1, 0, 2, 12, 6));
    type(d->target_text, "tree");
    ok(d->dialog);
    EXPECT_FALSE(up(d->dialog));
    EXPECT_NE(message_line(), message_text(MSG_SEARCH_NO_MATCH));
    EXPECT_EQ(view_->sheet, 2);
    EXPECT_EQ(view_->cursor_row, 12);
    EXPECT_EQ(view_->cursor_column, 6);

    activate(window_->search_menu->findB);
    EXPECT_EQ(text(d->range_text), range_of(1, 1, 0, 2, 12, 6)) << "relative to the sheet in view";
    type(d->target_text, "^plum");
    apply(d->dialog);
    EXPECT_EQ(view_->sheet, 1);
    EXPECT_EQ(view_->cursor_row, 2);
    EXPECT_EQ(view_->cursor_column, 1);
    cancel(d->dialog);
    struct Step {
        KeySym key;
        int sheet, row, column;
    };
    const Step steps[] = {{XK_F7, 2, 4, 2}, {XK_F7, 2, 12, 6}, {XK_F8, 2, 4, 2}, {XK_F8, 1, 2, 1}};
    for (const Step& step : steps) {
        focus_pane();
        key(step.key);
        EXPECT_EQ(view_->sheet, step.sheet) << step.row << " " << step.column;
        EXPECT_EQ(view_->cursor_row, step.row);
        EXPECT_EQ(view_->cursor_column, step.column);
        EXPECT_EQ(message_line(), "");
    }
    focus_pane();
    key(XK_F8);
    EXPECT_EQ(message_line(), message_text(MSG_SEARCH_NO_MATCH)) << "stops at the start of the range";
    EXPECT_EQ(view_->sheet, 1);
    EXPECT_EQ(view_->cursor_row, 2);
}

// The order menu, the numeric comparison and the case toggle reach the
// search; OK closes after a match.
TEST_F(ToolDialogs, FindByColumnWithANumericConditionAndFoldedCase) {
    number(2, 0, 1);
    number(4, 0, 8);
    number(1, 1, 9);
    label(6, 2, "Apple");
    activate(window_->search_menu->findB);
    FindDialog* d = find_dialog();
    ASSERT_NE(d, nullptr);
    choose(d->order_menu, d->by_column);
    choose(d->numeric_menu, d->numeric_comparison);
    type(d->target_text, "#>5");
    ok(d->dialog);
    EXPECT_FALSE(up(d->dialog));
    SearchState* state = search_state(book());
    EXPECT_EQ(state->criterion_kind, 1);
    EXPECT_EQ(state->by_columns, 1);
    EXPECT_EQ(view_->cursor_row, 4) << "down column A before column B";
    EXPECT_EQ(view_->cursor_column, 0);

    activate(window_->search_menu->findB);
    choose(d->numeric_menu, d->text_comparison);
    type(d->target_text, "^apple$");
    set(d->ignore_case, false);
    apply(d->dialog);
    EXPECT_EQ(message_line(), message_text(MSG_SEARCH_NO_MATCH));
    set(d->ignore_case, true);
    ok(d->dialog);
    EXPECT_FALSE(up(d->dialog));
    EXPECT_EQ(view_->cursor_row, 6);
    EXPECT_EQ(view_->cursor_column, 2);
}

// Refusals: a range that does not parse (the search state untouched) and a
// pattern the search cannot compile; the dialog stays up with the text.
TEST_F(ToolDialogs, FindRefusalsLeaveTheDialogUpAndTheStateAsItWas) {
    label(2, 0, "x");
    activate(window_->search_menu->findB);
    FindDialog* d = find_dialog();
    ASSERT_NE(d, nullptr);
    type(d->target_text, "x");
    apply(d->dialog);
    SearchState* state = search_state(book());
    ASSERT_NE(state, nullptr);
    const char* criterion = state->criterion;

    type(d->range_text, "A1..B");
    type(d->target_text, "other");
    ok(d->dialog);
    EXPECT_EQ(take_report(), BAD_RANGE);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(text(d->range_text), "A1..B");
    EXPECT_EQ(search_state(book())->criterion, criterion) << "the state was reset";
    EXPECT_STREQ(search_state(book())->criterion, "x");

    type(d->range_text, "A1..B5");
    type(d->target_text, "\\(");
    ok(d->dialog);
    EXPECT_EQ(take_report(), FN_ERR_REGEX);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(text(d->target_text), "\\(");
}

// The proposed range: a selection (then cleared), or the used range below
// locked title rows.
TEST_F(ToolDialogs, FindProposesTheSelectionOrTheRangeBelowLockedTitles) {
    for (int row = 1; row <= 6; ++row) number(row, 0, row);
    select_range(window_, 1, 2, 0, 1, 4, 0);
    activate(window_->search_menu->findB);
    FindDialog* d = find_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(d->range_text), "A2..A4");
    EXPECT_FALSE(window_->selection_active);
    cancel(d->dialog);

    goto_cell(view_, 3, 0);
    lock_titles(view_);
    settle();
    activate(window_->search_menu->findB);
    EXPECT_EQ(find_dialog(), d) << "built once";
    EXPECT_EQ(text(d->range_text), "A3..A6");
}

// ---- extract ----

TEST_F(ToolDialogs, ExtractCopiesTheMatchingRowsAndRefusesBadFields) {
    const char* keys[] = {"yes", "no", "yes", "no", "yes"};
    for (int row = 1; row <= 5; ++row) {
        label(row, 0, keys[row - 1]);
        number(row, 1, row * 10);
    }
    select_range(window_, 1, 1, 0, 1, 5, 1);
    activate(window_->tools_menu->extractB);
    ExtractDialog* d = extract_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(text(d->range_text), "A1..B5");
    EXPECT_FALSE(window_->selection_active);

    // A key without its row is no cell address.
    type(d->key_text, "C");
    type(d->dest_text, "D1");
    type(d->filter_text, "^yes");
    ok(d->dialog);
    EXPECT_EQ(take_report(), BAD_ADDRESS);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(text(d->key_text), "C");
    type(d->key_text, "A9");
    type(d->dest_text, "D1..");
    apply(d->dialog);
    EXPECT_EQ(take_report(), BAD_RANGE);
    type(d->range_text, "nowhere");
    type(d->dest_text, "D1");
    apply(d->dialog);
    EXPECT_EQ(take_report(), BAD_RANGE);
    EXPECT_EQ(find_cell(book(), 1, 1, 3), nullptr) << "nothing copied";

    // A filter the extract refuses (it reports why) keeps the dialog up.
    type(d->range_text, "A1..B5");
    type(d->filter_text, "\\(");
    ok(d->dialog);
    EXPECT_EQ(take_report(), FN_ERR_REGEX);
    EXPECT_TRUE(up(d->dialog));
    type(d->filter_text, "^yes");
    apply(d->dialog);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(column_values(4, 1, 3), (std::vector<double>{10, 30, 50}));
    EXPECT_EQ(find_cell(book(), 1, 4, 4), nullptr);

    // Numeric comparison on the number column, then OK closes.
    type(d->key_text, "$B$1");
    type(d->dest_text, "G1");
    type(d->filter_text, "#>=40");
    set(d->numeric, true);
    ok(d->dialog);
    EXPECT_FALSE(up(d->dialog));
    EXPECT_EQ(column_values(7, 1, 2), (std::vector<double>{40, 50}));
}

// ---- sort ----

class SortDialogTest : public ToolDialogs {
  protected:
    // Column A 1,1,2,2,3,3 with B 6,5,4,3,2,1 and C 1,2,1,2,1,2 in rows 1..6.
    void SetUp() override {
        ToolDialogs::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const double a[] = {1, 1, 2, 2, 3, 3}, b[] = {6, 5, 4, 3, 2, 1}, c[] = {1, 2, 1, 2, 1, 2};
        for (int row = 1; row <= 6; ++row) {
            number(row, 0, a[row - 1]);
            number(row, 1, b[row - 1]);
            number(row, 2, c[row - 1]);
        }
        activate(window_->tools_menu->sortB);
        d_ = sort_dialog();
        ASSERT_NE(d_, nullptr);
        ASSERT_TRUE(up(d_->dialog));
        type(d_->range_text, "A1..C6");
    }
    void keys(std::vector<const char*> texts, std::vector<bool> descending = {}) {
        for (int i = 0; i < SORT_MAX_KEYS; ++i) {
            type(d_->keys[i].text, i < static_cast<int>(texts.size()) ? texts[i] : "");
            set(d_->descending[i], i < static_cast<int>(descending.size()) && descending[i]);
        }
    }
    SortDialog* d_ = nullptr;
};

TEST_F(SortDialogTest, RefusesATwoSheetRangeAndAnEmptyFirstKey) {
    ensure_sheet_count(book(), 2);
    set_sheet_name(book(), 2, "Second");
    const std::string two_sheets = range_of(1, 1, 0, 2, 6, 2);
    type(d_->range_text, two_sheets.c_str());
    keys({"B1"});
    ok(d_->dialog);
    EXPECT_EQ(take_report(), BAD_RANGE);
    EXPECT_TRUE(up(d_->dialog));
    EXPECT_EQ(text(d_->range_text), two_sheets);

    type(d_->range_text, "A1..C6");
    keys({"", "B1"});
    ok(d_->dialog);
    EXPECT_EQ(take_report(), BAD_ADDRESS);
    EXPECT_TRUE(up(d_->dialog));
    keys({"B1", "Q"});
    apply(d_->dialog);
    EXPECT_EQ(take_report(), BAD_ADDRESS);
    EXPECT_EQ(column_values(1, 1, 6), (std::vector<double>{6, 5, 4, 3, 2, 1})) << "nothing sorted";
    EXPECT_EQ(undo_step_count(book()), 0);
}

// Key 1 written as $B$7 sorts by column B (the row of a key never matters);
// OK closes the dialog.
TEST_F(SortDialogTest, AnAbsoluteKeyAddressSortsByItsColumn) {
    keys({"$B$7"});
    ok(d_->dialog);
    EXPECT_FALSE(up(d_->dialog));
    EXPECT_EQ(column_values(1, 1, 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(column_values(0, 1, 6), (std::vector<double>{3, 3, 2, 2, 1, 1}));
}

// Descending on key 1 only: A downwards, ties by C upwards.
TEST_F(SortDialogTest, DescendingOnTheFirstKeyOnly) {
    keys({"A1", "C1"}, {true, false});
    apply(d_->dialog);
    EXPECT_TRUE(up(d_->dialog));
    EXPECT_EQ(column_values(0, 1, 6), (std::vector<double>{3, 3, 2, 2, 1, 1}));
    EXPECT_EQ(column_values(2, 1, 6), (std::vector<double>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(column_values(1, 1, 6), (std::vector<double>{2, 1, 4, 3, 6, 5}));
}

// Key 3 counts even with Key 2 empty, with its own direction.
TEST_F(SortDialogTest, KeysOneAndThreeWithTheSecondEmpty) {
    keys({"A1", "", "C1"}, {false, true, true});
    apply(d_->dialog);
    EXPECT_EQ(column_values(0, 1, 6), (std::vector<double>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(column_values(2, 1, 6), (std::vector<double>{2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(column_values(1, 1, 6), (std::vector<double>{5, 6, 3, 4, 1, 2}));
}

// The selection becomes the range on opening; keys and toggles stay; the
// menus show the workbook's collation.
TEST_F(SortDialogTest, ReopeningTakesTheSelectionAndKeepsTheKeys) {
    keys({"C2"}, {true});
    cancel(d_->dialog);
    EXPECT_FALSE(up(d_->dialog));
    set_case_order(book(), CASE_LOWER_EQUAL);
    select_range(window_, 1, 2, 0, 1, 5, 2);
    activate(window_->tools_menu->sortB);
    EXPECT_EQ(sort_dialog(), d_);
    EXPECT_TRUE(up(d_->dialog));
    EXPECT_EQ(text(d_->range_text), "A2..C5");
    EXPECT_EQ(text(d_->keys[0].text), "C2");
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d_->descending[0]));
    EXPECT_EQ(option_menu_choice(d_->case_order.option_menu), d_->case_order.entries[CASE_LOWER_EQUAL]);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(d_->update));
}

// A middle-button release on a range field puts the selection's reference
// in place of its text.
TEST_F(SortDialogTest, MiddleButtonPutsTheSelectionIntoTheRangeField) {
    wait_until_viewable(d_->dialog);
    type(d_->range_text, "old");
    select_range(window_, 1, 2, 1, 1, 4, 2);
    pointer_to(d_->range_text, 5, 5);
    button(2, true);
    button(2, false);
    EXPECT_EQ(text(d_->range_text), "B2..C4");
}

// ---- help ----

TEST_F(ToolDialogs, HelpShowsTheDialogsTopic) {
    window_->help_file = const_cast<char*>(QELL_SOURCE_DIR "/help/qllite4-help.html");
    label(1, 0, "x");
    using Opener = void (*)(WorkbookWindow*);
    const DialogSlot slots[] = {DIALOG_SORT, DIALOG_FIND, DIALOG_EXTRACT, DIALOG_RECALC_OPTIONS};
    const Opener openers[] = {open_sort_dialog, open_find_dialog, open_extract_dialog, open_recalc_options_dialog};
    for (int i = 0; i < 4; ++i) {
        openers[i](window_);
        settle();
        Widget dialog = *static_cast<Widget*>(window_->dialogs[slots[i]]);
        click(dialog, XmDIALOG_HELP_BUTTON);
        auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
        ASSERT_NE(browser, nullptr) << XtName(dialog);
        EXPECT_TRUE(up(browser->dialog)) << XtName(dialog);
        EXPECT_FALSE(error_was_reported()) << "no topic for " << XtName(dialog);
        EXPECT_TRUE(up(dialog)) << "Help keeps " << XtName(dialog) << " up";
        XtUnmanageChild(browser->dialog);
        cancel(dialog);
        EXPECT_FALSE(up(dialog));
    }
}

// ---- recalculation options ----

TEST_F(ToolDialogs, RecalcOptionsStoreTheSettings) {
    set_recalc_mode(book(), 0);
    set_recalc_method(book(), 1);
    set_iteration_limit(book(), 7);
    activate(window_->options_menu->entries[10]);
    RecalcOptionsDialog* d = recalc_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(option_menu_choice(d->mode_menu), d->automatic);
    EXPECT_EQ(option_menu_choice(d->method_menu), d->foreground);
    int limit = -1;
    XmScaleGetValue(d->iteration_limit, &limit);
    EXPECT_EQ(limit, 7);

    choose(d->mode_menu, d->manual);
    set(d->constraints, true);
    XmScaleSetValue(d->iteration_limit, 12);
    apply(d->dialog);
    EXPECT_TRUE(up(d->dialog));
    EXPECT_EQ(recalc_mode(book()), 1);
    EXPECT_EQ(constraint_checking(book()), 1);
    EXPECT_EQ(iteration_limit(book()), 12);

    // As Needed alone is accepted, and OK closes.
    choose(d->method_menu, d->as_needed);
    set(d->constraints, false);
    XmScaleSetValue(d->iteration_limit, 0);
    ok(d->dialog);
    EXPECT_FALSE(error_was_reported());
    EXPECT_FALSE(up(d->dialog));
    EXPECT_EQ(recalc_method(book()), 0);

    // Cancel stores nothing.
    activate(window_->options_menu->entries[10]);
    EXPECT_EQ(option_menu_choice(d->method_menu), d->as_needed);
    choose(d->mode_menu, d->automatic);
    cancel(d->dialog);
    EXPECT_FALSE(up(d->dialog));
    EXPECT_EQ(recalc_mode(book()), 1);
}

// As Needed with iterations or constraint checking is refused: the
// constraint message when checking is on, else the iteration message;
// Foreground is stored and shown, the rest stays stored, the dialog up.
TEST_F(ToolDialogs, RecalcOptionsRefuseAsNeededWithIterationsOrConstraints) {
    struct Case {
        bool constraints;
        int limit;
        int message;
    };
    for (const Case& c : {Case{false, 5, NO_IT_W_AS_NEED}, Case{true, 5, NO_CC_W_AS_NEED},
                          Case{true, 0, NO_CC_W_AS_NEED}}) {
        set_recalc_method(book(), 1);
        open_recalc_options_dialog(window_);
        settle();
        RecalcOptionsDialog* d = recalc_dialog();
        ASSERT_NE(d, nullptr);
        choose(d->method_menu, d->as_needed);
        set(d->constraints, c.constraints);
        XmScaleSetValue(d->iteration_limit, c.limit);
        ok(d->dialog);
        EXPECT_EQ(take_report(), c.message) << c.limit;
        EXPECT_TRUE(up(d->dialog));
        EXPECT_EQ(option_menu_choice(d->method_menu), d->foreground);
        EXPECT_EQ(recalc_method(book()), 1);
        EXPECT_EQ(iteration_limit(book()), c.limit);
        EXPECT_EQ(constraint_checking(book()), c.constraints ? 1 : 0);
        cancel(d->dialog);
    }
}

}  // namespace
