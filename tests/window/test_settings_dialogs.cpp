// The workbook defaults, sheet attributes, display options, copy options and
// highlight options dialogs on the real main window: opened through their
// Options menu entries, choices made with the pointer through the server,
// sizes typed into the fields, OK, Apply and Cancel pressed, and the model's
// getters (and, for the highlight, the pixels of the sheet) read back.
#include "tests/window/sheet_fixture.h"

#include <X11/extensions/XTest.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/displaydialog.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/highlightdialog.h"
#include "dialogs/menus.h"
#include "dialogs/workbookdialog.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "model/wb_options.h"
#include "tests/support/toolkit_setup.h"
#include "window/motif-util.h"

namespace {

// The helpers are meant to be used in order: open_entry() runs the menu entry, record() fetches
// the dialog's record, wait_for() holds until its window can take the pointer, then choose(),
// click() and type_into() change it and ok(), apply() or cancel() ends it. A fatal assertion
// inside a helper leaves that helper only, and the test that called it goes on.
class SettingsDialogs : public SheetTest {
  protected:
    // Some tests turn quiet reporting on and never turn it off, and a fatal assertion can leave
    // one halfway. Switching it off here, before the base class takes its part down, keeps the
    // setting from reaching the next test.
    void TearDown() override {
        set_quiet_error_reporting(0);
        SheetTest::TearDown();
    }

    // The Options menu entry of that name, activated as a click on it would.
    void open_entry(const char* name) {
        Widget entry = nullptr;
        // The search runs to the end without stopping, so if two entries had the same name the
        // later one would be taken.
        for (Widget candidate : window_->options_menu->entries)
            if (std::strcmp(XtName(candidate), name) == 0) entry = candidate;
        ASSERT_NE(entry, nullptr) << name;
        // The callbacks are called directly with a zeroed structure: only the reason is filled in
        // and the event is null. Nothing is posted and the entry's sensitivity is not consulted,
        // so this also works while the menu bar is hidden.
        XmPushButtonCallbackStruct activate = {};
        activate.reason = XmCR_ACTIVATE;
        XtCallCallbacks(entry, XmNactivateCallback, &activate);
        settle();
    }

    // The slot holds an untyped pointer and the cast is unchecked, so the caller must name the
    // record type that belongs to the slot. An empty slot comes back as null, which is why tests
    // assert on the result after opening.
    template <typename Record>
    Record* record(DialogSlot slot) {
        return static_cast<Record*>(window_->dialogs[slot]);
    }

    // Being managed is the toolkit's state, being viewable the server's. Pointer events go through
    // the server, so a click sent before the shell, the dialog's parent, is on the screen would
    // land on whatever is there instead.
    void wait_for(Widget dialog) {
        ASSERT_TRUE(XtIsManaged(dialog));
        wait_until_viewable(XtParent(dialog));
    }

    // The pointer to the middle of a widget or gadget.
    void pointer_to_object(Widget object) {
        // A gadget has no window of its own, so the pointer is placed in its parent's window and
        // the gadget's x and y are added. A gadget at 10,20 of size 80x24 is hit at 50,32 of the
        // parent; a widget is measured from its own corner, so x and y stay 0.
        Widget holder = XtIsWidget(object) ? object : XtParent(object);
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        XtVaGetValues(object, XmNwidth, &width, XmNheight, &height, nullptr);
        if (!XtIsWidget(object)) XtVaGetValues(object, XmNx, &x, XmNy, &y, nullptr);
        pointer_to(holder, x + width / 2, y + height / 2);
    }

    // A click of button 1 on a toggle or button.
    void click(Widget object) {
        pointer_to_object(object);
        button(1, true);
        button(1, false);
        settle(30);
    }

    // The entry chosen from the option menu with the pointer: a press on the
    // option button posts the pulldown, the release on the entry chooses it.
    void choose(Widget option_menu, Widget entry) {
        ASSERT_NE(entry, nullptr);
        pointer_to_object(XmOptionButtonGadget(option_menu));
        button(1, true);
        // The entry's parent is the pulldown pane and the pane's parent the menu shell. The shell
        // must be on the screen before the pointer moves to the entry, or the release would miss
        // it.
        Widget menu_shell = XtParent(XtParent(entry));
        wait_until_viewable(menu_shell);
        // A release within the click time would leave the menu posted.
        settle(static_cast<int>(XtGetMultiClickTime(display_)) + 50);
        pointer_to_object(entry);
        button(1, false);
        settle(30);
        // Reads the choice back, so a release that missed the entry is reported here and not later
        // as a wrong value in the model.
        ASSERT_EQ(option_menu_choice(option_menu), entry) << XtName(entry);
    }

    // The field's text replaced by the text typed on the keyboard.
    void type_into(Widget field, const char* text) {
        // Emptied first because typed characters are inserted into what is already there. Focus is
        // set explicitly, as the pointer resting on the field need not give it the keyboard, and
        // the last line confirms that each character arrived.
        XmTextFieldSetString(field, const_cast<char*>(""));
        pointer_to_object(field);
        set_keyboard_focus(field);
        settle();
        type_text(text);
        ASSERT_EQ(text_of(field), text);
    }

    // Motif hands out an allocated copy of the text, which is copied into the string and then
    // released with XtFree(), a call that accepts null.
    std::string text_of(Widget field) {
        char* t = XmTextFieldGetString(field);
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }

    // The button is looked up as a child of a selection box, so the dialog passed must be one. It
    // is pressed with the pointer, which needs it visible and not covered.
    void press(Widget dialog, unsigned char which) { click(XmSelectionBoxGetChild(dialog, which)); }
    void ok(Widget dialog) { press(dialog, XmDIALOG_OK_BUTTON); }
    void apply(Widget dialog) { press(dialog, XmDIALOG_APPLY_BUTTON); }
    void cancel(Widget dialog) { press(dialog, XmDIALOG_CANCEL_BUTTON); }

    // The width that too small an entry is raised to. It is derived from the window's zero_width
    // in pixels, so it follows the font in use and cannot be written into the table of cases as a
    // number.
    int min_width() const { return pixels_to_column_width(window_, window_->zero_width); }
};

bool toggle_on(Widget toggle) { return XmToggleButtonGadgetGetState(toggle); }

// ---- workbook defaults ----

struct WidthCase {
    const char* text;
    bool apply;       // Apply, else OK
    // Widths are stored in hundredths, so 12.345 typed is 1234 here. The values -1 and 0 are
    // markers that the test replaces with the real width, since neither is known when the table is
    // written.
    int stored;       // -1: the minimum width; 0: the old width kept
    bool refused;
};

// Each case runs one opening of the dialog from the same starting width. The cases cover a
// fraction finer than a hundredth, values raised to the minimum, the accepted 255, the refused
// 300, and texts that read as not a number, infinite or far too large.
TEST_F(SettingsDialogs, WorkbookDefaultWidthsStoredRaisedOrRefused) {
    const int old_width = default_column_width(book());
    const WidthCase cases[] = {
        {"12.345", false, 1234, false}, {"0", true, -1, false},    {"-3", false, -1, false},
        {"255", false, 25500, false},   {"300", false, 0, true},   {"nan", false, 0, true},
        {"1e300", true, 0, true},       {"inf", false, 0, true},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Put back for each case, because an accepted width from the case before would otherwise
        // be the one a refusal keeps, and the comparison with old_width would fail.
        set_default_column_width(book(), old_width);
        open_entry("workbookDefaultsB");
        auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
        ASSERT_NE(d, nullptr);
        wait_for(d->dialog);
        // A toggle changed with the size: applied whether or not the size is.
        const int grid = grid_display(book());
        click(d->grid);
        type_into(d->column_width, c.text);
        // With quiet reporting on, the refusal is recorded for error_was_reported() and
        // last_reported_message(). It is turned on only after the dialog is filled in and off
        // again once both have been read.
        set_quiet_error_reporting(1);
        if (c.apply) apply(d->dialog);
        else ok(d->dialog);
        // Resolves the markers: "-3" carries -1 and expects min_width(), "300" carries 0 and
        // expects old_width, and "255" expects its own 25500.
        const int expected = c.stored == -1 ? min_width() : c.stored == 0 ? old_width : c.stored;
        EXPECT_EQ(default_column_width(book()), expected);
        EXPECT_EQ(grid_display(book()), !grid);
        EXPECT_EQ(error_was_reported(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(last_reported_message(), BAD_COLUMN_WIDTH);
        }
        set_quiet_error_reporting(0);
        // OK closes unless refused, leaving the typed text; Apply stays and
        // shows what is stored.
        EXPECT_EQ(XtIsManaged(d->dialog), c.apply || c.refused);
        // After Apply the field is rewritten from the model with two decimals, refused or not. So
        // "0" turns into the minimum width, and "1e300" gives way to the old width although it was
        // refused.
        if (c.apply) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "%.2f", expected / 100.0);
            EXPECT_EQ(text_of(d->column_width), shown);
        } else if (c.refused) {
            EXPECT_EQ(text_of(d->column_width), c.text);
        }
        // An accepted OK has closed the dialog already; in the other cases it is still up and must
        // be closed so that the next case opens it afresh.
        if (XtIsManaged(d->dialog)) cancel(d->dialog);
        EXPECT_FALSE(XtIsManaged(d->dialog));
    }
}

// Heights are in hundredths as well. 0.01 would be 1 and is raised to the height of six pixels, 20
// gives 2000 and is still accepted, and 20.5 is refused, which leaves the 2000 stored and the
// dialog open.
TEST_F(SettingsDialogs, WorkbookDefaultHeightsRaisedToSixPixelsAndLimitedTo2000) {
    open_entry("workbookDefaultsB");
    auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
    wait_for(d->dialog);
    type_into(d->row_height, "0.01");
    apply(d->dialog);
    EXPECT_EQ(default_row_height(book()), pixels_to_row_height(window_, 6));
    type_into(d->row_height, "20");
    apply(d->dialog);
    EXPECT_EQ(default_row_height(book()), 2000);
    set_quiet_error_reporting(1);
    type_into(d->row_height, "20.5");
    ok(d->dialog);
    EXPECT_EQ(last_reported_message(), BAD_ROW_HEIGHT);
    EXPECT_EQ(default_row_height(book()), 2000);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    cancel(d->dialog);
}

// Both sizes refused by one press of Apply: the message dialog shows both
// refusals, not only the last.
TEST_F(SettingsDialogs, WorkbookDefaultsShowEveryRefusalOfOneApply) {
    // Both sizes are remembered because neither may change. Quiet reporting stays off in this
    // test, so that the refusals reach the message dialog, whose text is what is being checked.
    const int old_width = default_column_width(book()), old_height = default_row_height(book());
    open_entry("workbookDefaultsB");
    auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
    ASSERT_NE(d, nullptr);
    wait_for(d->dialog);
    type_into(d->column_width, "1e10");
    type_into(d->row_height, "25");
    apply(d->dialog);
    ASSERT_NE(window_->messageDialog, nullptr);
    ASSERT_TRUE(XtIsManaged(window_->messageDialog));
    // Asking for the message string yields a copy that belongs to the caller, so it is freed once
    // its text has been taken out.
    XmString shown = nullptr;
    XtVaGetValues(window_->messageDialog, XmNmessageString, &shown, nullptr);
    const std::string text = compound_text(shown);
    XmStringFree(shown);
    // The refusals stand in the order width, then height, with one line break between them and
    // none at the end.
    EXPECT_EQ(text, "BAD_COLUMN_WIDTH: ERROR:  - illegal column width\nBAD_ROW_HEIGHT: ERROR:  - illegal row height");
    EXPECT_EQ(default_column_width(book()), old_width);
    EXPECT_EQ(default_row_height(book()), old_height);
    // Taken down first because Cancel is pressed with the pointer: a window still lying over the
    // button would receive the click in its place.
    XtUnmanageChild(window_->messageDialog);
    cancel(d->dialog);
}

TEST_F(SettingsDialogs, UnchangedWorkbookDefaultsPassEvenAboveTheDialogLimits) {
    // A file may carry a default wider than the dialog would take.
    set_default_column_width(book(), 30000);
    // Typed in, 300 and 25 are refused, as the tests above show. Here they are already in the
    // model, and OK with the fields untouched must let them through without a report.
    set_default_row_height(book(), 2500);
    open_entry("workbookDefaultsB");
    auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
    wait_for(d->dialog);
    EXPECT_EQ(text_of(d->column_width), "300.00");
    EXPECT_EQ(text_of(d->row_height), "25.00");
    set_quiet_error_reporting(1);
    ok(d->dialog);
    EXPECT_EQ(error_was_reported(), 0);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    EXPECT_EQ(default_column_width(book()), 30000);
    EXPECT_EQ(default_row_height(book()), 2500);
}

// Three stages share one dialog: Apply stores the choices, Cancel drops a second set, and a new
// opening must show the model. The auto-move entries run Off, Up, Down, Left, Right, so entry 3 is
// Left.
TEST_F(SettingsDialogs, WorkbookDefaultsChoicesStoredShownAgainAndCancelKeepsThem) {
    open_entry("workbookDefaultsB");
    auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
    wait_for(d->dialog);
    const int print_grid_before = print_grid(book());
    choose(d->auto_move_menu, d->auto_move_buttons[3]);           // Left
    choose(d->protection_menu, d->protection_buttons[2]);         // Mid
    choose(d->sheet_name_menu, d->sheet_name_buttons[1]);         // Sheet1,Sheet2
    choose(d->grid_color.option_menu, d->grid_color.entries[3]);  // colour 3
    click(d->print_grid);
    click(d->overlays);
    click(d->print_sheets);
    apply(d->dialog);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    EXPECT_EQ(auto_move(book()), AUTO_MOVE_LEFT);
    EXPECT_EQ(protection_level(book()), PROTECTION_LEVEL_MID);
    // The stored naming is not the index of the entry: entry 1, the numbered names, is stored as
    // 2.
    EXPECT_EQ(wb()->sheet_naming, 2);
    EXPECT_EQ(grid_color(book()), 3);
    EXPECT_EQ(print_grid(book()), !print_grid_before);
    // One click turns a toggle over, so the 0 expected here and for the print sheets relies on
    // both starting out on.
    EXPECT_EQ(display_overlays(book()), 0);
    EXPECT_EQ(wb()->print_sheets, 0);

    // Cancel after other choices stores none of them.
    choose(d->auto_move_menu, d->auto_move_buttons[1]);
    click(d->print_overlays);
    type_into(d->column_width, "20");
    const int width = default_column_width(book());
    cancel(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    EXPECT_EQ(auto_move(book()), AUTO_MOVE_LEFT);
    EXPECT_EQ(print_overlays(book()), 1);
    EXPECT_EQ(default_column_width(book()), width);

    // Reopened, the dialog shows the model, not what was left in it.
    set_auto_move(book(), AUTO_MOVE_DOWN);
    open_entry("workbookDefaultsB");
    wait_for(d->dialog);
    // The three sources differ on purpose: Left was applied, Up was left in the cancelled dialog
    // and Down was set in the model since. Entry 2, Down, can therefore come only from the model.
    EXPECT_EQ(option_menu_choice(d->auto_move_menu), d->auto_move_buttons[2]);
    EXPECT_EQ(option_menu_choice(d->protection_menu), d->protection_buttons[2]);
    EXPECT_EQ(option_menu_choice(d->sheet_name_menu), d->sheet_name_buttons[1]);
    EXPECT_EQ(option_menu_choice(d->grid_color.option_menu), d->grid_color.entries[3]);
    EXPECT_TRUE(toggle_on(d->print_overlays));
    EXPECT_FALSE(toggle_on(d->overlays));
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", width / 100.0);
    EXPECT_EQ(text_of(d->column_width), shown);
    cancel(d->dialog);
}

TEST_F(SettingsDialogs, CaseOrderChangeRecalculatesTextComparisonsAndOkAloneRecalculatesNothing) {
    label(1, 0, "a");
    label(1, 1, "B");
    // The formula goes to sheet 1, row 1, column 2. Rows count from 1 and columns from 0, so that
    // is C1, and the labels above fill A1 and B1.
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 2, 1, "=A1<B1", nullptr, nullptr));
    number(2, 0, 1);
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 1, 1, "=A2*2", nullptr, nullptr));
    // Reads the value held in the cell, without asking for a recalculation. That is what lets the
    // test tell whether the dialog caused one.
    auto value = [&](int row, int column) {
        CellValue v = {};
        get_cell_value(book(), 1, row, column, &v);
        return v.number;
    };
    ASSERT_EQ(case_order(book()), CASE_LOWER_AFTER_UPPER);
    EXPECT_EQ(value(1, 2), 0) << "\"a\" sorts after \"B\" by bytes";
    EXPECT_EQ(value(2, 1), 2);
    // A2 changes behind the recalculation's back: a recalculation would show it.
    number(2, 0, 5);

    open_entry("workbookDefaultsB");
    auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
    wait_for(d->dialog);
    ok(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    EXPECT_EQ(value(2, 1), 2) << "OK without changes recalculates nothing";

    open_entry("workbookDefaultsB");
    wait_for(d->dialog);
    // The entries are indexed by the case order constants themselves, so the constant picks the
    // entry and is also the value expected in the model.
    choose(d->case_order.option_menu, d->case_order.entries[CASE_LOWER_EQUAL]);
    ok(d->dialog);
    EXPECT_EQ(case_order(book()), CASE_LOWER_EQUAL);
    EXPECT_EQ(wb()->collation['a'], wb()->collation['A']);
    EXPECT_EQ(value(1, 2), 1) << "with case ignored \"a\" sorts before \"B\"";
    // B2 is A2*2 and compares no text, yet it moves from 2 to 10 because A2 was set to 5 earlier.
    // The change of case order thus recalculates more than the comparisons.
    EXPECT_EQ(value(2, 1), 10);
}

TEST_F(SettingsDialogs, TrailingBlanksSwitchRecalculatesComparisons) {
    // Set before the formula is entered, so that its first value is worked out with trailing
    // blanks ignored: "x  " equals "x" and C1 is 1. With the switch on, the two differ and C1
    // turns 0.
    wb()->compare_trailing_blanks = 0;
    label(1, 0, "x  ");
    label(1, 1, "x");
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 2, 1, "=A1=B1", nullptr, nullptr));
    CellValue before = {};
    get_cell_value(book(), 1, 1, 2, &before);
    open_entry("workbookDefaultsB");
    auto* d = record<WorkbookDefaultsDialog>(DIALOG_WORKBOOK_DEFAULTS);
    wait_for(d->dialog);
    EXPECT_FALSE(toggle_on(d->trailing_blanks));
    click(d->trailing_blanks);
    ok(d->dialog);
    EXPECT_EQ(wb()->compare_trailing_blanks, 1);
    CellValue after = {};
    get_cell_value(book(), 1, 1, 2, &after);
    EXPECT_EQ(before.number, 1);
    EXPECT_EQ(after.number, 0);
}

// ---- sheet attributes ----

TEST_F(SettingsDialogs, SheetAttributesStoreTheActiveSheetsSwitches) {
    open_entry("sheetDefaultsB");
    auto* d = record<SheetDefaultsDialog>(DIALOG_SHEET_DEFAULTS);
    ASSERT_NE(d, nullptr);
    wait_for(d->dialog);
    // A new sheet follows the workbook everywhere.
    for (int i = 0; i < SHEET_SWITCH_MENUS; ++i)
        EXPECT_EQ(option_menu_choice(d->switch_menus[i]), d->switch_buttons[i][SWITCH_ENTRY_DEFAULT]) << i;
    EXPECT_EQ(option_menu_choice(d->grid_color.option_menu), d->grid_color.entries[0]);

    // Menus 0, 2 and 4 are changed, while 1 and 3 are left alone. The checks below expect those
    // two to go on following the workbook, which would show a choice stored in the wrong switch.
    choose(d->switch_menus[0], d->switch_buttons[0][SWITCH_ENTRY_OFF]);  // display grid
    choose(d->switch_menus[2], d->switch_buttons[2][SWITCH_ENTRY_ON]);   // print sheet
    choose(d->switch_menus[4], d->switch_buttons[4][SWITCH_ENTRY_OFF]);  // print overlays
    choose(d->grid_color.option_menu, d->grid_color.entries[4]);
    apply(d->dialog);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_DISPLAY_GRID), SHEET_OPTION_OFF);
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_PRINT), SHEET_OPTION_ON);
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_PRINT_OVERLAYS), SHEET_OPTION_OFF);
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_PRINT_GRID), SHEET_OPTION_WORKBOOK);
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_DISPLAY_OVERLAYS), SHEET_OPTION_WORKBOOK);
    EXPECT_EQ(sheet_grid_color(book(), 1), 4);
    // This getter gives the setting in effect for the sheet, whereas sheet_switch() gives the
    // sheet's own choice, which may be to follow the workbook.
    EXPECT_EQ(sheet_grid_display(book(), 1), 0);

    // Cancel stores nothing; Default follows the workbook again.
    choose(d->switch_menus[2], d->switch_buttons[2][SWITCH_ENTRY_OFF]);
    cancel(d->dialog);
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_PRINT), SHEET_OPTION_ON);
    open_entry("sheetDefaultsB");
    wait_for(d->dialog);
    EXPECT_EQ(option_menu_choice(d->switch_menus[2]), d->switch_buttons[2][SWITCH_ENTRY_ON]);
    EXPECT_EQ(option_menu_choice(d->grid_color.option_menu), d->grid_color.entries[4]);
    choose(d->switch_menus[0], d->switch_buttons[0][SWITCH_ENTRY_DEFAULT]);
    ok(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    EXPECT_EQ(sheet_switch(book(), 1, SHEET_DISPLAY_GRID), SHEET_OPTION_WORKBOOK);
    // Both workbook values are tried because 0 alone would also fit a sheet whose own switch was
    // still off; only the 1 that follows proves that it tracks the workbook.
    set_grid_display(book(), 0);
    EXPECT_EQ(sheet_grid_display(book(), 1), 0);
    set_grid_display(book(), 1);
    EXPECT_EQ(sheet_grid_display(book(), 1), 1);
}

// ---- display and copy options ----

TEST_F(SettingsDialogs, MenuOffAndApplyHidesTheMenuBarAndTabsOfEveryView) {
    // The second view is needed because the tabs belong to each view while tabsOn belongs to the
    // window. One Apply must reach the tab frames of both.
    new_view_callback(nullptr, window_, nullptr);
    settle();
    SheetView* extra = window_->views[1];
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(XtIsManaged(window_->menuBar));
    ASSERT_TRUE(XtIsManaged(extra->tab_frame));
    open_entry("displayOptsB");
    auto* d = record<DisplayOptionsDialog>(DIALOG_DISPLAY_OPTIONS);
    ASSERT_NE(d, nullptr);
    wait_for(d->dialog);
    for (Widget toggle : d->toggles) EXPECT_TRUE(toggle_on(toggle)) << XtName(toggle);
    click(d->toggles[0]);  // Menu
    click(d->toggles[4]);  // Sheet Tabs
    apply(d->dialog);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    EXPECT_EQ(window_->menuOn, 0);
    EXPECT_EQ(window_->tabsOn, 0);
    EXPECT_FALSE(XtIsManaged(window_->menuBar));
    EXPECT_FALSE(XtIsManaged(main_view()->tab_frame));
    EXPECT_FALSE(XtIsManaged(extra->tab_frame));
    EXPECT_EQ(window_->toolbarOn, 1);

    // What Cancel leaves in the toggles is not shown at the next opening.
    click(d->toggles[0]);
    click(d->toggles[5]);
    cancel(d->dialog);
    EXPECT_EQ(window_->menuOn, 0);
    EXPECT_EQ(window_->messageLineOn, 1);
    // The menu bar is hidden at this point. The entry can still be used because open_entry() calls
    // its callbacks and does not click on it.
    open_entry("displayOptsB");
    wait_for(d->dialog);
    EXPECT_FALSE(toggle_on(d->toggles[0]));
    EXPECT_TRUE(toggle_on(d->toggles[5]));
    // These clicks turn the menu and tabs on only because the reopened dialog was reset to the
    // model. Had the menu toggle kept its state from before Cancel, the click would turn it off.
    click(d->toggles[0]);
    click(d->toggles[4]);
    ok(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    EXPECT_TRUE(XtIsManaged(window_->menuBar));
    EXPECT_TRUE(XtIsManaged(extra->tab_frame));
}

TEST_F(SettingsDialogs, CopyFormatsAndColorsStoreMaskFive) {
    open_entry("copyOptsB");
    auto* d = record<CopyOptionsDialog>(DIALOG_COPY_OPTIONS);
    ASSERT_NE(d, nullptr);
    wait_for(d->dialog);
    // The settings: formats, fonts and justification; no colours.
    ASSERT_EQ(copy_options(book()), COPY_FORMATS | COPY_FONTS | COPY_JUSTIFICATION);
    const bool shown[COPY_OPTION_TOGGLES] = {true, true, true, false};
    for (int i = 0; i < COPY_OPTION_TOGGLES; ++i) EXPECT_EQ(toggle_on(d->toggles[i]), shown[i]) << i;
    click(d->toggles[1]);  // fonts off
    click(d->toggles[2]);  // justification off
    click(d->toggles[3]);  // colours on
    ok(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    // Formats and colours are the two toggles left on, and their bits together make 5.
    EXPECT_EQ(copy_options(book()), 5);

    open_entry("copyOptsB");
    wait_for(d->dialog);
    const bool again[COPY_OPTION_TOGGLES] = {true, false, false, true};
    for (int i = 0; i < COPY_OPTION_TOGGLES; ++i) EXPECT_EQ(toggle_on(d->toggles[i]), again[i]) << i;
    click(d->toggles[0]);
    cancel(d->dialog);
    EXPECT_EQ(copy_options(book()), 5);
}

// ---- highlight options ----

TEST_F(SettingsDialogs, NegativeHighlightOffShowsTheCellsOwnColours) {
    number(2, 1, -5);
    redraw();
    int on = 0, foreground = 0, background = 0;
    negative_highlight(book(), &on, &foreground, &background);
    // The counts below mean something only if the highlight is on at the start and its colour
    // differs on the screen from colour 2, the cell's own black.
    ASSERT_EQ(on, 1);
    ASSERT_NE(palette(foreground), palette(2));
    // Takes a new image of cell B2 at each call, so the same lambda serves before and after the
    // change.
    auto count = [&](unsigned long pixel) {
        const std::vector<unsigned long> image = cell_image(2, 1);
        return std::count(image.begin(), image.end(), pixel);
    };
    EXPECT_GT(count(palette(foreground)), 0) << "the number in the highlight colour";
    EXPECT_EQ(count(palette(2)), 0);

    open_entry("highlightOptsB");
    auto* d = record<HighlightOptionsDialog>(DIALOG_HIGHLIGHT_OPTIONS);
    ASSERT_NE(d, nullptr);
    wait_for(d->dialog);
    EXPECT_TRUE(toggle_on(d->rows[1].toggle));
    // Rows 0, 1 and 2 of the dialog are errors, negative values and constraint. The entries of a
    // colour menu are indexed by colour number, so the stored colour picks the entry expected.
    EXPECT_EQ(option_menu_choice(d->rows[1].foreground.option_menu), d->rows[1].foreground.entries[foreground]);
    click(d->rows[1].toggle);
    apply(d->dialog);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    negative_highlight(book(), &on, &foreground, &background);
    EXPECT_EQ(on, 0);
    // Gives the sheet time to redraw; an image taken at once could still show the highlight
    // colour.
    settle();
    EXPECT_EQ(count(palette(foreground)), 0);
    EXPECT_GT(count(palette(2)), 0) << "the number in the cell's own black";
    cancel(d->dialog);
}

TEST_F(SettingsDialogs, HighlightColoursChosenAndColoursBeyondTheMenuKept) {
    // A colour the menu does not offer (15 dialog colours) shows originalB.
    set_constraint_highlight(book(), 1, 40, 2);
    open_entry("highlightOptsB");
    auto* d = record<HighlightOptionsDialog>(DIALOG_HIGHLIGHT_OPTIONS);
    wait_for(d->dialog);
    EXPECT_EQ(option_menu_choice(d->rows[2].foreground.option_menu), d->rows[2].foreground.original);
    // Only row 0 is changed. Row 2 shows its original entry because colour 40 is not in the menu,
    // and OK must write back 40 there and not a colour from the menu.
    choose(d->rows[0].foreground.option_menu, d->rows[0].foreground.entries[5]);
    choose(d->rows[0].background.option_menu, d->rows[0].background.entries[8]);
    click(d->rows[0].toggle);
    ok(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    int on = 0, foreground = 0, background = 0;
    error_highlight(book(), &on, &foreground, &background);
    // The switch and the colours are stored separately: the highlight is off, yet the 5 and 8
    // chosen along with it are kept.
    EXPECT_EQ(on, 0);
    EXPECT_EQ(foreground, 5);
    EXPECT_EQ(background, 8);
    constraint_highlight(book(), &on, &foreground, &background);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(foreground, 40);
    EXPECT_EQ(background, 2);

    // Cancel stores nothing.
    open_entry("highlightOptsB");
    wait_for(d->dialog);
    choose(d->rows[0].foreground.option_menu, d->rows[0].foreground.entries[3]);
    cancel(d->dialog);
    error_highlight(book(), &on, &foreground, &background);
    EXPECT_EQ(foreground, 5);
}

}  // namespace

namespace {

// ---- names, labels and help ----

std::string label_of(Widget widget) {
    // Two allocations are made, the label's own copy and the plain text unparsed from it, and each
    // is released. A widget without a label string gives an empty text.
    XmString label = nullptr;
    XtVaGetValues(widget, XmNlabelString, &label, nullptr);
    std::string text;
    if (!label) return text;
    if (char* plain = static_cast<char*>(
            XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))) {
        text = plain;
        XtFree(plain);
    }
    XmStringFree(label);
    return text;
}

// A null label asks only that the widget exists; otherwise its text must match exactly.
struct NamedLabel {
    const char* name;
    const char* label;  // null: a widget without a label of its own
};

struct DialogWidgets {
    const char* entry;
    DialogSlot slot;
    const char* title;
    const char* help_topic;
    std::vector<NamedLabel> widgets;
};

// Walks a table with one row for each dialog: open it, check the title, look up each named widget,
// press Help, close it. Names and labels are compared literally, so renaming a widget or rewording
// a label means changing this table too.
TEST_F(SettingsDialogs, EveryDialogHasItsNamedWidgetsLabelsAndHelpTopic) {
    const std::vector<DialogWidgets> dialogs = {
        {"workbookDefaultsB", DIALOG_WORKBOOK_DEFAULTS, "Workbook Defaults", "Sheet Defaults Dialog",
         {{"sdefForm", nullptr}, {"topForm", nullptr}, {"leftForm", nullptr}, {"rightForm", nullptr},
          {"columnWidthForm", nullptr}, {"columnWidthText", nullptr}, {"rowHeightForm", nullptr},
          {"rowHeightText", nullptr}, {"columnWidthLabel", "Default Column Width"},
          {"rowHeightLabel", "Default Row Height"}, {"gridColorOM", "Grid Color"},
          {"sdefGridB", "Display Grid Lines"}, {"sdefPrintGridB", "Print Grid Lines"},
          {"sdefPrintSheetB", "Print Sheets"}, {"sdefBlankB", "Compare trailing blanks"},
          {"sdefOverlayB", "Display Overlays"}, {"sdefPrintOverlayB", "Print Overlays"},
          {"automOM", "Move On Entry"}, {"automOffB", "Off"}, {"automUpB", "Up"}, {"automDownB", "Down"},
          {"automLeftB", "Left"}, {"automRightB", "Right"}, {"sdefProtOM", "Cell Protection"},
          {"protOffB", "Off"}, {"protWarnB", "Max"}, {"protClearB", "Mid"}, {"protReorderB", "Min"},
          {"sheetNameOM", "Default Sheet Names"}, {"sheetNameAlphabeticB", "A,B,C, etc"},
          {"sheetNameNumericB", "Sheet1,Sheet2, etc"}, {"caseOrderOM", "Case Order"},
          {"lowerWithB", "Lower case with corresponding upper case"}, {"accentOrderOM", "Accent Order"},
          {"accentAfterB", "Accents after corresponding unaccented"}}},
        {"sheetDefaultsB", DIALOG_SHEET_DEFAULTS, "Sheet Attributes", "Sheet Defaults Dialog",
         {{"sdefForm", nullptr}, {"gridColorOM", "Grid Color"}, {"defaultB", "Default"},
          {"displayGridOM", "Display Grid Lines"}, {"displayGridDefaultB", "Default"}, {"displayGridOffB", "Off"},
          {"displayGridOnB", "On"}, {"displayOverlaysOM", "Display Overlays"}, {"displayOverlaysOnB", "On"},
          {"printSheetOM", "Print Sheet"}, {"printSheetOffB", "Off"}, {"printGridOM", "Print Grid Lines"},
          {"printGridDefaultB", "Default"}, {"printOverlaysOM", "Print Overlays"}, {"printOverlaysOnB", "On"}}},
        {"displayOptsB", DIALOG_DISPLAY_OPTIONS, "Display Options", "Display Options Dialog",
         {{"dispoptsForm", nullptr}, {"dispoptsMenuB", "Menu"}, {"dispoptsToolbarB", "Toolbar"},
          {"dispoptsEditB", "Edit Line"}, {"dispoptsRCTitleB", "Row/Column Buttons"}, {"dispoptsTabsB", "Sheet Tabs"},
          {"dispoptsMessageB", "Message Line"}}},
        {"copyOptsB", DIALOG_COPY_OPTIONS, "Copy Options", "Copy Options Dialog",
         {{"cpoptsForm", nullptr}, {"cpoptsFmtB", "Copy Formats"}, {"cpoptsFntB", "Copy Fonts"},
          {"cpoptsJstB", "Copy Justification"}, {"cpoptsColB", "Copy Colors"}}},
        {"highlightOptsB", DIALOG_HIGHLIGHT_OPTIONS, "Highlight Options", "Highlight Options Dialog",
         {{"hloptsForm", nullptr}, {"hloptsErrorB", "Errors"}, {"hloptsNegB", "Negative Values"},
          {"hloptsConstraintB", "Constraint"}, {"hloptsErrorFgColorOM", "FG"}, {"hloptsErrorBgColorOM", "BG"},
          {"hloptsNegFgColorOM", "FG"}, {"hloptsNegBgColorOM", "BG"}, {"hloptsConstraintFgColorOM", "FG"},
          {"hloptsConstraintBgColorOM", "BG"}, {"col15B", "15"}}},
    };
    const std::string help = QELL_SOURCE_DIR "/help/qllite4-help.html";
    char* const old_help = window_->help_file;
    // The window is given a pointer into the local string, not a copy, so the old pointer is put
    // back at the end, before the string goes away.
    window_->help_file = const_cast<char*>(help.c_str());
    for (const DialogWidgets& d : dialogs) {
        SCOPED_TRACE(d.entry);
        open_entry(d.entry);
        ASSERT_NE(window_->dialogs[d.slot], nullptr);
        // Reads the record as a pointer to a Widget without knowing its type. This holds only
        // while the dialog widget is the first member of each of these records.
        Widget dialog = *static_cast<Widget*>(window_->dialogs[d.slot]);
        wait_for(dialog);
        char* title = nullptr;
        XtVaGetValues(XtParent(dialog), XmNtitle, &title, nullptr);
        EXPECT_STREQ(title, d.title);
        for (const NamedLabel& w : d.widgets) {
            // The leading asterisk makes the lookup search at any depth below the dialog, so the
            // table needs no full paths.
            const std::string path = std::string("*") + w.name;
            Widget found = XtNameToWidget(dialog, path.c_str());
            ASSERT_NE(found, nullptr) << w.name;
            if (w.label) {
                EXPECT_EQ(label_of(found), w.label) << w.name;
            }
        }
        // Help goes to the dialog's own topic: an unknown one is reported.
        set_quiet_error_reporting(1);
        press(dialog, XmDIALOG_HELP_BUTTON);
        EXPECT_EQ(error_was_reported(), 0);
        set_quiet_error_reporting(0);
        auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(XtIsManaged(browser->dialog));
        // The help browser is shared by the dialogs. Taking it down uncovers the Cancel button,
        // and makes the managed check of the next dialog prove that its own Help button brought
        // the browser up.
        XtUnmanageChild(browser->dialog);
        cancel(dialog);
        EXPECT_FALSE(XtIsManaged(dialog));
    }
    window_->help_file = old_help;
}

}  // namespace
