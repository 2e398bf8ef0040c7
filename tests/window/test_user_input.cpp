// What a user meets with the keyboard and the mouse: the address box
// naming the cursor cell whatever moved it, a destination typed at a
// copy or move prompt, Alt with a menu mnemonic, keys after a click on a
// sheet tab, the scroll bars and the wheel beyond the used cells, the cut
// marks of a number a hair too wide, the print command's failures, the tool
// bar's Undo while a destination or an entry waits, and the window after
// Delete Sheet of every sheet.
// Every case is driven by XTest key and button events on the real window.
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "dialogs/editmenu.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/menus.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/page_setup.h"
#include "model/range_util.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "output/print_engine.h"
#include "tests/support/toolkit_setup.h"
#include "window/headers.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/toolbar.h"
#include "window/view.h"

namespace {

class UserInput : public SheetTest {
  protected:
    std::string text_of(Widget widget) {
        char* text = XmIsTextField(widget) ? XmTextFieldGetString(widget) : XmTextGetString(widget);
        std::string out = text ? text : "";
        XtFree(text);
        return out;
    }
    std::string address() { return text_of(window_->cellAddress); }
    // "[B8]" for the active view's cursor.
    std::string cursor_address() {
        const SheetView* view = window_->active_view;
        return std::string("[") + column_letters(view->cursor_column) + std::to_string(view->cursor_row) + "]";
    }
    std::string message_line() { return text_of(window_->messageText); }
    std::string formula_at(int sheet, int row, int column) {
        CellRecord* cell = find_cell(book(), sheet, row, column);
        return cell ? cell_edit_text(book(), cell) : "<no cell>";
    }
    void click_at(Widget widget, int x, int y, unsigned number = 1) {
        pointer_to(widget, x, y);
        click_button(number);
    }
    bool viewable(Widget widget) {
        XWindowAttributes attributes;
        return widget && XtIsRealized(widget) && XGetWindowAttributes(display_, XtWindow(widget), &attributes) &&
               attributes.map_state == IsViewable;
    }
    Widget pulldown_of(const char* cascade) {
        Widget button = XtNameToWidget(window_->menuBar, cascade);
        Widget pulldown = nullptr;
        if (button) XtVaGetValues(button, XmNsubMenuId, &pulldown, nullptr);
        return pulldown;
    }
};

// ---- the address box ----

TEST_F(UserInput, TheAddressBoxFollowsAnEntryThatMovesOn) {
    set_auto_move(book(), 2);  // down
    click_cell(14, 1);
    focus_pane();
    EXPECT_EQ(address(), "[B14]");
    for (const char* typed : {"5", "6", "7"}) {
        type_text(typed);
        key(XK_Return);
    }
    EXPECT_EQ(view_->cursor_row, 17);
    EXPECT_EQ(address(), "[B17]");
    EXPECT_EQ(formula_at(1, 16, 1), "=7");
}

// An extra view's Cancel button closes it; the main view is active again
// and the box names its cursor.
TEST_F(UserInput, TheAddressBoxFollowsTheCancelOfAnotherView) {
    click_cell(3, 0);
    EXPECT_EQ(address(), "[A3]");
    SheetView* other = open_view(window_, 1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
    ASSERT_NE(other, nullptr);
    wait_until_viewable(other->shell);
    settle(50);
    const SheetPane& pane = other->main_pane;
    click_at(pane.widget, column_x_offset(other, &pane, 1) + 10, row_y_offset(other, &pane, 8) + 5);
    ASSERT_EQ(window_->active_view, other);
    EXPECT_EQ(address(), "[B8]");
    click_at(other->close_button, 5, 5);
    ASSERT_EQ(window_->views[1], nullptr);
    ASSERT_EQ(window_->active_view, view_);
    EXPECT_EQ(address(), "[A3]");
}

// Each sheet keeps a cursor of its own: the box names the one shown.
TEST_F(UserInput, TheAddressBoxFollowsTheSheetTabs) {
    insert_sheets_command(book(), 2, 1);
    show_sheet_in_view(view_, 1);
    click_cell(8, 1);
    click_tab(2);
    ASSERT_EQ(view_->sheet, 2);
    EXPECT_EQ(address(), cursor_address());
    click_cell(4, 3);
    EXPECT_EQ(address(), "[D4]");
    click_tab(1);
    ASSERT_EQ(view_->sheet, 1);
    EXPECT_NE(cursor_address(), "[D4]");
    EXPECT_EQ(address(), cursor_address());
    click_tab(2);
    EXPECT_EQ(address(), "[D4]");
}

// ---- keys after a click on a sheet tab ----

// A window manager gives a clicked window the focus on its shell; the
// keys then go where the toolkit sends them.
TEST_F(UserInput, KeysTypedAfterATabClickGoToTheSheet) {
    click_cell(2, 0);
    XSetInputFocus(display_, XtWindow(window_->shell), RevertToParent, CurrentTime);
    settle(20);
    click_tab(2);
    ASSERT_EQ(view_->sheet, 2);
    type_text("7");
    key(XK_Return);
    EXPECT_EQ(formula_at(2, view_->cursor_row, view_->cursor_column), "=7");
    click_tab(1);
    type_text("8");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 2, 0), "=8");
}

// ---- a destination typed at the prompt ----

struct TypedDestination {
    KeySym accelerator;  // with Control
    const char* message;
    bool source_kept;
};

class TypedDestinations : public UserInput, public ::testing::WithParamInterface<TypedDestination> {};

TEST_P(TypedDestinations, AreTakenAsTheDestination) {
    const TypedDestination& c = GetParam();
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 0, 1, "=1+2", nullptr, nullptr));
    click_cell(1, 0);
    focus_pane();
    key(c.accelerator, {XK_Control_L});
    ASSERT_NE(window_->entry_mode & (ENTRY_COPY_FORMULAS | ENTRY_COPY_VALUES | ENTRY_MOVE_WAITING), 0u);
    type_text("E3..E8000");
    EXPECT_EQ(text_of(window_->editText), "E3..E8000");
    key(XK_Return);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line(), c.message);
    EXPECT_EQ(formula_at(1, 1, 0) == "=1+2", c.source_kept) << formula_at(1, 1, 0);
    EXPECT_NE(find_cell(book(), 1, 3, 4), nullptr);
    if (c.accelerator != XK_m) {
        EXPECT_NE(find_cell(book(), 1, 8000, 4), nullptr);
    }
    EXPECT_EQ(find_cell(book(), 1, 8001, 4), nullptr);
    EXPECT_EQ(address(), "[A1]");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TypedDestinations,
    ::testing::Values(TypedDestination{XK_f, "Formulas copied from A1 to E3..E8000", true},
                      TypedDestination{XK_v, "Values copied from A1 to E3..E8000", true},
                      TypedDestination{XK_m, "Cells moved from A1 to E3..E8000", false}));

TEST_F(UserInput, ATypedDestinationThatIsNoRangeKeepsThePromptAndTheSource) {
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 0, 1, "=1+2", nullptr, nullptr));
    click_cell(1, 0);
    focus_pane();
    key(XK_f, {XK_Control_L});
    type_text("E3..");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 1, 0), "=1+2");
    EXPECT_NE(window_->entry_mode & ENTRY_COPY_FORMULAS, 0u) << "the prompt stays";
    EXPECT_NE(message_line().find("illegal range specification"), std::string::npos) << message_line();
    key(XK_Escape);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line(), "copy formulas canceled");
    EXPECT_EQ(formula_at(1, 1, 0), "=1+2");
    EXPECT_EQ(find_cell(book(), 1, 3, 4), nullptr);
}

// A destination begun in the edit line and then pointed at in the pane:
// the pointed cell is the destination and the edit line is shut again.
TEST_F(UserInput, ADestinationPointedAtAfterTypingIsThePointedOne) {
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 0, 1, "=1+2", nullptr, nullptr));
    click_cell(1, 0);
    focus_pane();
    key(XK_f, {XK_Control_L});
    type_text("E3");
    click_cell(5, 2);
    focus_pane();
    key(XK_Return);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line(), "Formulas copied from A1 to C5");
    EXPECT_EQ(find_cell(book(), 1, 3, 4), nullptr);
    Boolean editable = True;
    XtVaGetValues(window_->editText, XmNeditable, &editable, nullptr);
    EXPECT_FALSE(editable);
}

// ---- the tool bar's Undo beside the Edit menu's ----

class ToolBarUndo : public UserInput {
  protected:
    void SetUp() override {
        UserInput::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(window_->toolbar, nullptr);
        wait_until_viewable(window_->toolbar->undo_button);
    }
    // A real click on the tool bar's Undo.
    void click_undo_button() {
        Widget undo = window_->toolbar->undo_button;
        click_at(undo, undo->core.width / 2, undo->core.height / 2);
        settle(30);
    }
    // The button and the Edit menu's entry, sensitive together.
    void expect_undo_sensitive(bool sensitive) {
        EXPECT_EQ(XtIsSensitive(window_->toolbar->undo_button), sensitive);
        ASSERT_NE(window_->edit_menu, nullptr);
        ASSERT_NE(window_->edit_menu->undoB, nullptr);
        EXPECT_EQ(XtIsSensitive(window_->edit_menu->undoB), sensitive);
    }
};

// The sheet Second made by an older step; Move waiting for its
// destination: a click on the tool bar's Undo takes nothing back under it,
// and the destination typed next gets the cells.
TEST_F(ToolBarUndo, WaitsWithTheEditMenusWhileMoveWaitsForItsDestination) {
    ASSERT_TRUE(insert_sheets_command(book(), 2, 1));
    set_sheet_name(book(), 2, "Second");
    for (int row = 1; row <= 2; ++row)
        for (int column = 0; column <= 1; ++column)
            ASSERT_TRUE(set_cell_number(book(), 2, row, column, 10 * row + column, nullptr));
    expect_undo_sensitive(true);
    click_tab(2);
    ASSERT_EQ(view_->sheet, 2);
    click_cell(1, 0);
    click_cell(2, 1, 1, {XK_Shift_L});
    focus_pane();
    key(XK_m, {XK_Control_L});
    ASSERT_NE(window_->entry_mode & ENTRY_MOVE_WAITING, 0u);
    expect_undo_sensitive(false);
    click_undo_button();
    EXPECT_EQ(wb()->sheet_count, 2) << "the older step was undone under the waiting move";
    type_text("D5");
    key(XK_Return);
    EXPECT_EQ(message_line(), "Cells moved from A1..B2 to D5");
    for (int row = 1; row <= 2; ++row)
        for (int column = 0; column <= 1; ++column) {
            EXPECT_EQ(find_cell(book(), 2, row, column), nullptr);
            EXPECT_EQ(formula_at(2, row + 4, column + 3), "=" + std::to_string(10 * row + column));
        }
    EXPECT_EQ(undo_step_count(book()), 2);
    expect_undo_sensitive(true);
}

// Text being typed: a click on the tool bar's Undo takes nothing back under
// it, and Return stores it.
TEST_F(ToolBarUndo, WaitsWithTheEditMenusWhileAnEntryIsTyped) {
    ASSERT_TRUE(set_cell_number(book(), 1, 9, 2, 4, nullptr));
    ASSERT_TRUE(clear_range_command(book(), 9, 9, make_columns_word(2, 2), make_sheets_word(1, 1)));
    click_cell(3, 2);
    focus_pane();
    type_text("typed");
    expect_undo_sensitive(false);
    click_undo_button();
    EXPECT_EQ(find_cell(book(), 1, 9, 2), nullptr) << "the older clear was undone under the entry";
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 3, 2), "typed");
    EXPECT_EQ(undo_step_count(book()), 2);
    expect_undo_sensitive(true);
    // With nothing left to undo both are insensitive.
    click_undo_button();
    click_undo_button();
    EXPECT_EQ(undo_step_count(book()), 0);
    EXPECT_NE(find_cell(book(), 1, 9, 2), nullptr);
    expect_undo_sensitive(false);
}

// ---- the tool bar while a destination or an entry waits ----

// Every tool bar button but Help waits with the menus that hold its
// command while Move waits for its destination: real clicks on Bold, Save,
// Line Graph and Open do nothing, and the destination typed next gets the
// cells. While an entry is typed the format, graph and overlay buttons
// wait too; Open, Save and Print, which enter the entry first, stay.
TEST_F(ToolBarUndo, EveryCommandButtonWaitsWithItsMenu) {
    ::Toolbar* toolbar = window_->toolbar;
    const std::vector<Widget> file_buttons = {toolbar->open_button, toolbar->save_button, toolbar->print_button};
    const std::vector<Widget> other_buttons = {
        toolbar->format_menu.option_menu, toolbar->places_menu.option_menu, toolbar->bold_button,
        toolbar->italic_button,           toolbar->underline_button,        toolbar->left_button,
        toolbar->center_button,           toolbar->right_button,            toolbar->line_graph_button,
        toolbar->bar_graph_button,        toolbar->overlay_button};
    auto expect_buttons = [&](bool file_sensitive, bool others_sensitive, const char* when) {
        for (Widget button : file_buttons) EXPECT_EQ(XtIsSensitive(button), file_sensitive) << XtName(button) << " " << when;
        for (Widget button : other_buttons)
            EXPECT_EQ(XtIsSensitive(button), others_sensitive) << XtName(button) << " " << when;
        EXPECT_TRUE(XtIsSensitive(toolbar->help_button)) << when;
    };
    auto click_button_of = [&](Widget button) { click_at(button, button->core.width / 2, button->core.height / 2); };
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 0, 5, nullptr));
    wb()->modified = 1;
    expect_buttons(true, true, "at rest");

    click_cell(1, 0);
    focus_pane();
    key(XK_m, {XK_Control_L});
    ASSERT_NE(window_->entry_mode & ENTRY_MOVE_WAITING, 0u);
    expect_buttons(false, false, "while Move waits");
    for (Widget button : {toolbar->bold_button, toolbar->save_button, toolbar->line_graph_button,
                          toolbar->open_button})
        click_button_of(button);
    settle(50);
    CellAttributes a{};
    cell_attributes(book(), 1, 1, 0, &a);
    EXPECT_NE(a.font_style, FONT_STYLE_BOLD) << "Bold acted under the waiting move";
    EXPECT_EQ(wb()->modified, 1) << "Save acted under the waiting move";
    EXPECT_TRUE(window_->saveOrNot == nullptr || !XtIsManaged(window_->saveOrNot)) << "Open asked about saving";
    ASSERT_NE(window_->entry_mode & ENTRY_MOVE_WAITING, 0u) << "the move stopped waiting";
    type_text("D5");
    key(XK_Return);
    EXPECT_EQ(message_line(), "Cells moved from A1 to D5");
    EXPECT_EQ(formula_at(1, 5, 3), "=5");
    expect_buttons(true, true, "after the move");

    click_cell(3, 2);
    focus_pane();
    type_text("ab");
    expect_buttons(true, false, "while an entry is typed");
    click_button_of(toolbar->italic_button);
    settle(50);
    cell_attributes(book(), 1, 3, 2, &a);
    EXPECT_NE(a.font_style, FONT_STYLE_ITALIC);
    focus_pane();
    type_text("c");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 3, 2), "abc");
    expect_buttons(true, true, "after the entry");
}

// ---- the keys of an extra view ----

class ExtraViewKeys : public UserInput {
  protected:
    void SetUp() override {
        UserInput::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        other_ = open_view(window_, 1, 100, 1, 1, 0, 8, 5, 0, 0, -1, -1, 1, 0, 0);
        ASSERT_NE(other_, nullptr);
        wait_until_viewable(other_->shell);
        settle(50);
    }
    void click_in(SheetView* view, int row, int column) {
        const SheetPane& pane = view->main_pane;
        click_at(pane.widget, column_x_offset(view, &pane, column) + 10, row_y_offset(view, &pane, row) + 5);
        settle(30);
    }
    void click_middle(Widget widget) {
        click_at(widget, widget->core.width / 2, widget->core.height / 2);
        settle(50);
    }
    // Whether one of the view's push buttons holds the view's keyboard focus.
    bool button_has_focus() {
        Widget focus = XmGetFocusWidget(other_->form);
        return focus == other_->close_button || focus == other_->help_button;
    }
    SheetView* other_ = nullptr;
};

// Tab and Shift+Tab are the tab moves of the view: its Cancel and Help
// buttons never take the keyboard, so the text typed next, Return and a
// Space go to the cells and the view stays open.
TEST_F(ExtraViewKeys, TabIsTheTabMoveAndNoButtonTakesTheKeys) {
    click_in(other_, 4, 3);
    ASSERT_EQ(window_->active_view, other_);
    key(XK_Tab);
    EXPECT_EQ(other_->cursor_row, 4);
    EXPECT_EQ(other_->cursor_column, 4) << "Tab did not move one column right";
    EXPECT_FALSE(button_has_focus()) << "Tab gave a button the keyboard";
    key(XK_Tab, {XK_Shift_L});
    EXPECT_FALSE(button_has_focus()) << "Shift+Tab gave a button the keyboard";
    click_in(other_, 4, 3);
    key(XK_Tab);
    type_text("abc");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 4, 4), "abc");
    key(XK_space);
    EXPECT_NE(window_->views[1], nullptr) << "a Space closed the view";
    EXPECT_NE(window_->entry_mode & ENTRY_TYPING, 0u) << "the Space began no entry";
    key(XK_Escape);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
}

// A click on the view's Help during an entry, the help window closed with
// its Cancel: the keys typed next go on into the entry. A click on Cancel
// with an entry that does not parse says so and leaves the entry, whole,
// with the keyboard; with a cell pointed at, the reference goes in first.
TEST_F(ExtraViewKeys, HelpAndCancelClickedDuringAnEntryLeaveItTheKeys) {
    window_->help_file = const_cast<char*>(QELL_SOURCE_DIR "/help/qllite4-help.html");
    click_in(other_, 4, 3);
    type_text("h3x");
    click_middle(other_->help_button);
    auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
    ASSERT_NE(browser, nullptr);
    wait_until_viewable(browser->dialog);
    EXPECT_FALSE(button_has_focus()) << "the Help button took the keyboard";
    Widget close_help = XmSelectionBoxGetChild(browser->topicList, XmDIALOG_CANCEL_BUTTON);
    click_entry(close_help);
    settle(100);
    ASSERT_FALSE(XtIsManaged(browser->dialog));
    type_text("y");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 4, 3), "h3xy");

    click_in(other_, 5, 3);
    type_text("=1+");
    click_middle(other_->close_button);
    ASSERT_NE(window_->views[1], nullptr) << "the view closed over an entry that does not parse";
    EXPECT_NE(message_line().find("PARSE_ERR"), std::string::npos) << message_line();
    EXPECT_NE(window_->entry_mode & (ENTRY_EDITING | ENTRY_TYPING), 0u);
    EXPECT_FALSE(button_has_focus()) << "the Cancel button took the keyboard";
    type_text("5");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 5, 3), "=1+5");

    click_in(other_, 6, 3);
    type_text("=1+");
    key(XK_Down);
    ASSERT_EQ(other_->cursor_row, 7) << "Down did not point at D7";
    click_middle(other_->close_button);
    EXPECT_EQ(window_->views[1], nullptr) << "the view did not close";
    EXPECT_EQ(formula_at(1, 6, 3), "=1+D7");
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
}

// ---- one key does one thing ----

// Copy Formulas waits for its destination and the View pulldown is posted:
// Escape closes the pulldown only; a second Escape cancels the copy.
TEST_F(UserInput, AnEscapeThatClosesAPulldownCancelsNothingElse) {
    ASSERT_TRUE(set_cell_formula(book(), 1, 1, 0, 1, "=1+2", nullptr, nullptr));
    click_cell(1, 0);
    focus_pane();
    key(XK_f, {XK_Control_L});
    ASSERT_NE(window_->entry_mode & ENTRY_COPY_FORMULAS, 0u);
    Widget view_cascade = XtNameToWidget(window_->menuBar, "viewB");
    click_at(view_cascade, 10, 5);
    settle(100);
    Widget pulldown = pulldown_of("viewB");
    ASSERT_TRUE(viewable(pulldown)) << "the View pulldown is not up";
    key(XK_Escape);
    settle(100);
    EXPECT_FALSE(viewable(pulldown));
    EXPECT_NE(window_->entry_mode & ENTRY_COPY_FORMULAS, 0u) << "the Escape that closed the menu cancelled the copy";
    EXPECT_NE(message_line(), "copy formulas canceled");
    focus_pane();
    key(XK_Escape);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line(), "copy formulas canceled");
}

// ---- Delete Sheet of every sheet ----

// The workbook keeps one cleared sheet: the window draws it empty, under a
// tab of its own beside the tab that adds a sheet.
TEST_F(UserInput, DeletingEverySheetShowsTheEmptySheetAndItsTab) {
    ASSERT_TRUE(insert_sheets_command(book(), 2, 1));
    ASSERT_TRUE(set_cell_number(book(), 1, 3, 2, 30, nullptr));
    ASSERT_TRUE(set_cell_number(book(), 2, 3, 2, 40, nullptr));
    show_sheet_in_view(view_, 1);
    click_cell(1, 0);
    settle(30);
    const std::vector<unsigned long> empty = cell_image(3, 4);
    ASSERT_NE(cell_image(3, 2), empty) << "C3 shows no number";
    focus_pane();
    key(XK_t, {XK_Control_L, XK_Shift_L});
    ASSERT_EQ(wb()->sheet_count, 1);
    ASSERT_NE(cell_image(3, 2), empty) << "C3 of the second sheet shows no number";
    key(XK_t, {XK_Control_L, XK_Shift_L});
    ASSERT_EQ(wb()->sheet_count, 1);
    ASSERT_EQ(find_cell(book(), 1, 3, 2), nullptr);
    settle(30);
    EXPECT_EQ(cell_image(3, 2), empty) << "the deleted sheet's C3 is still drawn";
    int count = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(view_->sheet_tabs, XmNitemCount, &count, XmNitems, &items, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(compound_text(items[0]), wb()->sheets[0].name);
    EXPECT_EQ(compound_text(items[1]), settings_record()->tabNewString);
    click_cell(3, 2);
    EXPECT_EQ(text_of(window_->editText), "");
}

// ---- Alt and a menu mnemonic ----

TEST_F(UserInput, AltAndAMenuMnemonicOpenThePulldown) {
    const std::vector<std::pair<KeySym, const char*>> menus = {{XK_f, "fileB"}, {XK_e, "editB"}};
    for (const auto& [letter, cascade] : menus) {
        click_cell(2, 2);
        focus_pane();
        Widget pulldown = pulldown_of(cascade);
        ASSERT_NE(pulldown, nullptr) << cascade;
        EXPECT_FALSE(viewable(pulldown)) << cascade;
        key(letter, {XK_Alt_L});
        settle(50);
        EXPECT_TRUE(viewable(pulldown)) << cascade;
        EXPECT_EQ(find_cell(book(), 1, 2, 2), nullptr) << "the key typed nothing into the sheet";
        key(XK_Escape);
        key(XK_Escape);
        settle(50);
        EXPECT_FALSE(viewable(pulldown)) << cascade;
    }
}

// A pulldown of the menu bar closed by Escape or by a click elsewhere
// leaves its title flat, also when the title is drawn again.
TEST_F(UserInput, AMenuBarTitleIsFlatAgainOnceItsPulldownCloses) {
    Widget title = XtNameToWidget(window_->menuBar, "fileB");
    ASSERT_NE(title, nullptr);
    wait_until_viewable(title);
    const unsigned long flat = pixel(title, 0, 0);
    for (bool by_click : {false, true}) {
        SCOPED_TRACE(by_click ? "closed by a click on the sheet" : "closed by Escape");
        click_at(title, title->core.width / 2, title->core.height / 2);
        settle(50);
        ASSERT_TRUE(viewable(pulldown_of("fileB")));
        EXPECT_NE(pixel(title, 0, 0), flat) << "raised while its pulldown is open";
        if (by_click) click_cell(3, 3);
        else key(XK_Escape);
        settle(50);
        ASSERT_FALSE(viewable(pulldown_of("fileB")));
        EXPECT_EQ(pixel(title, 0, 0), flat);
        XClearArea(display_, XtWindow(title), 0, 0, 0, 0, True);
        settle(50);
        EXPECT_EQ(pixel(title, 0, 0), flat) << "drawn again";
    }
}

// ---- a sheet's own scroll position ----

// Going to another sheet and back shows the rows the sheet was left at,
// with the cursor frame on its cell.
TEST_F(UserInput, ASheetShowsItsRowsAndCursorAgainAfterAnotherSheet) {
    click_cell(1, 0);
    focus_pane();
    for (int row = 1; row < 41; ++row) key(XK_Down);
    ASSERT_EQ(view_->cursor_row, 41);
    const int first_row = view_->main_pane.first_row;
    ASSERT_GT(first_row, 1) << "the view scrolled down to row 41";
    click_tab(2);  // the tab that adds a sheet
    ASSERT_EQ(view_->sheet, 2);
    EXPECT_EQ(view_->main_pane.first_row, 1);
    click_tab(1);
    ASSERT_EQ(view_->sheet, 1);
    EXPECT_EQ(view_->main_pane.first_row, first_row);
    EXPECT_EQ(view_->cursor_row, 41);
    EXPECT_EQ(view_->cursor_column, 0);
    EXPECT_EQ(address(), "[A41]");
    XGCValues cursor = {};
    XGetGCValues(display_, window_->data_gcs.cursor_gc, GCForeground, &cursor);
    Widget pane = view_->main_pane.widget;
    EXPECT_EQ(pixel(pane, cell_x(0) + 1, cell_y(41) + 1), cursor.foreground) << "the cursor frame is drawn";
    EXPECT_EQ(pixel(pane, cell_x(0) + cell_width(0) - 3, cell_y(41) + cell_height(41) - 3), cursor.foreground);
}

// ---- the scroll bars and the wheel ----

TEST_F(UserInput, TheScrollBarArrowsAndTroughsScrollAnEmptySheet) {
    Widget bar = view_->vertical_scroll_bar;
    const int width = bar->core.width, height = bar->core.height;
    click_at(bar, width / 2, height - width / 2);  // the down arrow
    EXPECT_EQ(view_->main_pane.first_row, 2);
    const int shown = view_->main_pane.last_row - view_->main_pane.first_row;
    click_at(bar, width / 2, height - width - 3);  // the trough below the slider
    EXPECT_GT(view_->main_pane.first_row, 2 + shown / 2) << "one page down";
    const int paged = view_->main_pane.first_row;
    click_at(bar, width / 2, width / 2);  // the up arrow
    EXPECT_EQ(view_->main_pane.first_row, paged - 1);

    Widget across = view_->horizontal_scroll_bar;
    const int across_width = across->core.width, across_height = across->core.height;
    click_at(across, across_width - across_height / 2, across_height / 2);  // the right arrow
    EXPECT_EQ(view_->main_pane.first_column, 1);
    click_at(across, across_width - across_height - 3, across_height / 2);  // the trough
    EXPECT_GT(view_->main_pane.first_column, 3);
    EXPECT_EQ(view_->cursor_column >= view_->main_pane.first_column, true);
}

TEST_F(UserInput, TheWheelScrollsRowsAndWithShiftColumns) {
    click_cell(3, 2);
    const int cursor_row = view_->cursor_row, cursor_column = view_->cursor_column;
    pointer_to(view_->main_pane.widget, 50, 50);
    button(5, true);
    button(5, false);
    EXPECT_EQ(view_->main_pane.first_row, 4);
    EXPECT_EQ(view_->cursor_row, cursor_row + 3) << "the cursor keeps its place on the screen";
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), True, CurrentTime);
    button(5, true);
    button(5, false);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), False, CurrentTime);
    settle();
    EXPECT_EQ(view_->main_pane.first_column, 3);
    EXPECT_EQ(view_->cursor_column, cursor_column + 3);
    button(4, true);
    button(4, false);
    button(4, true);
    button(4, false);
    EXPECT_EQ(view_->main_pane.first_row, 1) << "the wheel stops at the top";
    EXPECT_EQ(view_->cursor_row, cursor_row);
}

// ---- cut marks ----

// Numbers in a default column, cut or not: a cut number has three lines of
// text colour at its left edge (it stands at the right), a number that
// fits has none.
TEST_F(UserInput, ANumberCutAtItsCellsEdgeGetsItsCutMarks) {
    struct Case {
        double value;
        bool cut;
    };
    const Case cases[] = {{1.0 / 7000, true}, {1.5, false}, {123456789012345.0, true}, {-0.25, false}};
    for (const Case& c : cases) {
        number(2, 1, c.value);
        redraw();
        click_cell(5, 5);
        const int x = cell_x(1), y = cell_y(2), h = cell_height(2);
        const unsigned long background = pixel(view_->main_pane.widget, cell_x(1) + cell_width(1) / 2, y + 1);
        int marked = 0;
        for (int k = 0; k < 3; ++k) {
            bool full = true;
            for (int j = 2; j < h - 2; ++j)
                if (pixel(view_->main_pane.widget, x + k, y + j) == background) full = false;
            if (full) ++marked;
        }
        CellRecord* cell = find_cell(book(), 1, 2, 1);
        EXPECT_EQ(marked, c.cut ? 3 : 0) << c.value << " shown as " << cell_display_text(book(), cell, nullptr);
    }
}

// ---- one active view ----

// Sheet 1 in the main window with its cursor on B13, sheet 2 in a second
// view beside it. The window that last took a key, a click or the
// keyboard focus has the active view: its cursor alone is drawn, the
// address box names it, and typing goes into the cell it marks.
class ActiveView : public UserInput {
  protected:
    void SetUp() override {
        UserInput::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
        ASSERT_TRUE(set_cell_number(book(), 1, 13, 1, 126, nullptr));
        ASSERT_TRUE(set_cell_number(book(), 2, 13, 1, 204, nullptr));
        ASSERT_TRUE(set_cell_number(book(), 2, 11, 0, 211, nullptr));
        click_in(view_, 13, 1);
        ASSERT_EQ(address(), "[B13]");
        other_ = open_view(window_, 1, 100, 2, 1, 0, 16, 3, 0, 0, -1, -1, 1, 0, 0);
        ASSERT_NE(other_, nullptr);
        wait_until_viewable(other_->shell);
        // Beside the main window's bars, address box and cell B13.
        XMoveWindow(display_, XtWindow(other_->shell), 700, 420);
        settle(50);
    }
    void click_in(SheetView* view, int row, int column) {
        const SheetPane& pane = view->main_pane;
        click_at(pane.widget, column_x_offset(view, &pane, column) + 10, row_y_offset(view, &pane, row) + 5);
    }
    // The keyboard focus given to a window as a window manager gives it
    // (Alt+Tab, a click on the title bar).
    void focus_window(Widget shell) {
        XSetInputFocus(display_, XtWindow(shell), RevertToParent, CurrentTime);
        settle(30);
    }
    // Whether the cursor frame is drawn around the cell of the view.
    bool cursor_drawn(SheetView* view, int row, int column) {
        XGCValues cursor = {};
        XGetGCValues(display_, window_->data_gcs.cursor_gc, GCForeground, &cursor);
        const SheetPane& pane = view->main_pane;
        const int x0 = column_x_offset(view, &pane, column), y0 = row_y_offset(view, &pane, row);
        const int x = x0 * view->zoom / 100, y = y0 * view->zoom / 100;
        const int right = (x0 + column_pixel_width(view, &pane, column)) * view->zoom / 100;
        const int bottom = (y0 + row_pixel_height(view, &pane, row)) * view->zoom / 100;
        return pixel(pane.widget, x + 1, y + 1) == cursor.foreground &&
               pixel(pane.widget, right - 3, bottom - 3) == cursor.foreground;
    }
    int font_style_at(int sheet, int row, int column) {
        CellAttributes attributes = {};
        cell_attributes(book(), sheet, row, column, &attributes);
        apply_default_attributes(book(), &attributes);
        return attributes.font_style;
    }
    double number_at(int sheet, int row, int column) {
        CellValue value;
        CellRecord* cell = get_cell_value(book(), sheet, row, column, &value);
        return cell && value.form == VALUE_NUMBER ? value.number : -1;
    }

    SheetView* other_ = nullptr;
};

// The steps: 999 typed in the view goes to its sheet; the main
// window given the focus back shows its own cursor and takes 777 into the
// B13 it marks, sheet 2's B13 staying; the view given the focus is active
// again.
TEST_F(ActiveView, TheWindowGivenTheFocusTakesTheTyping) {
    click_in(other_, 2, 1);
    set_keyboard_focus(other_->main_pane.widget);
    type_text("999");
    key(XK_Return);
    EXPECT_EQ(formula_at(2, 2, 1), "=999");

    focus_window(window_->shell);
    EXPECT_EQ(window_->active_view, view_);
    EXPECT_EQ(address(), "[B13]");
    EXPECT_EQ(text_of(window_->editText), "=126");
    EXPECT_TRUE(cursor_drawn(view_, 13, 1));
    EXPECT_FALSE(cursor_drawn(other_, 2, 1)) << "one cursor, in the active view";
    type_text("777");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 13, 1), "=777");
    EXPECT_EQ(number_at(2, 13, 1), 204);

    focus_window(other_->shell);
    EXPECT_EQ(window_->active_view, other_);
    EXPECT_EQ(address(), "[B2]");
    EXPECT_TRUE(cursor_drawn(other_, 2, 1));
    EXPECT_FALSE(cursor_drawn(view_, 13, 1));
}

// The main window's menu bar and address box serve the active view: a
// click there after a click in the view leaves the view active with its
// cursor drawn, and the menu's command acts on its sheet and cursor. Once
// a window manager gives the main window the keyboard, the main view is
// active and the typing goes into the cell it marks.
TEST_F(ActiveView, TheMainWindowsMenuBarAndAddressBoxServeTheActiveView) {
    Widget edit_title = XtNameToWidget(window_->menuBar, "editB");
    ASSERT_NE(edit_title, nullptr);
    click_in(other_, 11, 0);
    ASSERT_EQ(window_->active_view, other_);
    EXPECT_EQ(address(), "[A11]");
    click_at(edit_title, 10, 5);
    ASSERT_TRUE(viewable(pulldown_of("editB")));
    EXPECT_EQ(window_->active_view, other_);
    EXPECT_EQ(address(), "[A11]");
    EXPECT_TRUE(cursor_drawn(other_, 11, 0));
    EXPECT_FALSE(cursor_drawn(view_, 13, 1));
    // Insert > Insert Row, with the pointer: row 11 of sheet 2 goes down.
    click_entry(window_->edit_menu->insertB);
    click_entry(window_->edit_menu->insertRowB);
    EXPECT_EQ(number_at(2, 12, 0), 211);
    EXPECT_EQ(number_at(2, 14, 1), 204);
    EXPECT_EQ(number_at(1, 13, 1), 126);
    EXPECT_FALSE(viewable(pulldown_of("editB")));
    EXPECT_EQ(window_->active_view, other_);

    click_at(window_->cellAddress, 10, 5);
    EXPECT_EQ(window_->active_view, other_);
    EXPECT_EQ(address(), "[A11]");
    focus_window(window_->shell);
    EXPECT_EQ(window_->active_view, view_);
    EXPECT_EQ(address(), "[B13]");
    type_text("D4");
    key(XK_Return);
    EXPECT_EQ(formula_at(1, 13, 1), "D4");
    EXPECT_EQ(number_at(2, 14, 1), 204);
    EXPECT_EQ(number_at(2, 12, 0), 211);
}

// A click into a view's cell gives the view the keys, wherever the
// keyboard was (a window manager may leave it there): the typing goes into
// the clicked cell.
TEST_F(ActiveView, AClickedCellTakesTheTyping) {
    focus_pane();
    click_in(other_, 4, 2);
    type_text("55");
    key(XK_Return);
    EXPECT_EQ(formula_at(2, 4, 2), "=55");
    EXPECT_EQ(number_at(1, 13, 1), 126);
    EXPECT_EQ(find_cell(book(), 1, 4, 2), nullptr);
}

// The address box clicked while the view keeps the keyboard (no window
// manager gives it to the main window): the view stays active and the
// typing goes into the cell it marks on its sheet.
TEST_F(ActiveView, AKeyInAPaneTypesIntoThatViewsCell) {
    click_in(other_, 4, 2);
    click_at(window_->cellAddress, 10, 5);
    ASSERT_EQ(window_->active_view, other_);
    type_text("66");
    key(XK_Return);
    EXPECT_EQ(formula_at(2, 4, 2), "=66");
    EXPECT_EQ(find_cell(book(), 1, 4, 2), nullptr);
    EXPECT_EQ(window_->active_view, other_);
    EXPECT_EQ(address(), "[C4]");
}

// The main window's menu bar and tool bar serve the active view: a command
// chosen there with the pointer after a click into the view's A11 acts on
// the view's sheet, cursor and selection; the view stays active with its
// cursor drawn, and the keys typed next go into the cell it marks.
enum class BarCommand { ZOOM, BOLD, INSERT_ROW, COPY_VALUES };

class MainWindowBars : public ActiveView, public ::testing::WithParamInterface<BarCommand> {};

TEST_P(MainWindowBars, ActOnTheActiveView) {
    click_in(other_, 11, 0);
    ASSERT_EQ(window_->active_view, other_);
    auto choose = [&](const char* title, std::initializer_list<Widget> entries) {
        click_at(XtNameToWidget(window_->menuBar, title), 10, 5);
        for (Widget entry : entries) click_entry(entry);
    };
    switch (GetParam()) {
        case BarCommand::ZOOM:
            choose("viewB", {window_->view_menu->zoomB, window_->view_menu->zoom_toggles[0]});
            EXPECT_EQ(other_->zoom, 200);
            EXPECT_EQ(view_->zoom, 100);
            break;
        case BarCommand::BOLD:
            click_at(window_->toolbar->bold_button, 8, 8);
            EXPECT_EQ(font_style_at(2, 11, 0), FONT_STYLE_BOLD);
            EXPECT_NE(font_style_at(1, 13, 1), FONT_STYLE_BOLD);
            EXPECT_NE(font_style_at(1, 11, 0), FONT_STYLE_BOLD);
            break;
        case BarCommand::INSERT_ROW:
            choose("editB", {window_->edit_menu->insertB, window_->edit_menu->insertRowB});
            EXPECT_EQ(number_at(2, 12, 0), 211);
            EXPECT_EQ(number_at(2, 14, 1), 204);
            EXPECT_EQ(number_at(1, 13, 1), 126);
            break;
        case BarCommand::COPY_VALUES:
            choose("editB", {window_->edit_menu->copyB, window_->edit_menu->copyValueB});
            click_in(other_, 12, 2);
            EXPECT_EQ(message_line(), "Values copied from A11 to C12");
            EXPECT_EQ(number_at(2, 12, 2), 211);
            EXPECT_EQ(find_cell(book(), 1, 12, 2), nullptr);
            break;
    }
    EXPECT_EQ(window_->active_view, other_);
    const int row = other_->cursor_row, column = other_->cursor_column;
    EXPECT_EQ(address(), cursor_address());
    EXPECT_TRUE(cursor_drawn(other_, row, column));
    EXPECT_FALSE(cursor_drawn(view_, 13, 1));
    type_text("5");
    key(XK_Return);
    EXPECT_EQ(formula_at(2, row, column), "=5");
    EXPECT_EQ(number_at(1, 13, 1), 126);
    EXPECT_EQ(find_cell(book(), 1, row, column), nullptr);
}

const char* const kBarCommandNames[] = {"Zoom", "Bold", "InsertRow", "CopyValues"};
std::string bar_command_name(const ::testing::TestParamInfo<BarCommand>& info) {
    return kBarCommandNames[static_cast<int>(info.param)];
}
void PrintTo(BarCommand command, std::ostream* out) { *out << kBarCommandNames[static_cast<int>(command)]; }

INSTANTIATE_TEST_SUITE_P(Commands, MainWindowBars,
                         ::testing::Values(BarCommand::ZOOM, BarCommand::BOLD, BarCommand::INSERT_ROW,
                                           BarCommand::COPY_VALUES),
                         bar_command_name);

// A sheet tab of the view clicked while an entry is typed there: the entry
// is cancelled on its sheet, as in the main view, before the view shows the
// other sheet; the cursor frame, the address box and the cell the next
// entry goes into are the new sheet's.
TEST_F(ActiveView, ATabClickedWhileTypingInTheViewCancelsTheEntryFirst) {
    ASSERT_EQ(insert_sheets_command(book(), 3, 1), 1);
    settle(50);
    click_in(other_, 6, 2);
    type_text("tabsw");
    ASSERT_EQ(window_->entry_mode, ENTRY_TYPING);
    click_tab(3, other_);
    ASSERT_EQ(other_->sheet, 3);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line(), "edit cell canceled");
    EXPECT_EQ(window_->active_view, other_);
    EXPECT_EQ(address(), "[A1]");
    EXPECT_TRUE(cursor_drawn(other_, 1, 0));
    type_text("x");
    key(XK_Return);
    EXPECT_EQ(formula_at(3, 1, 0), "x");
    EXPECT_EQ(find_cell(book(), 2, 6, 2), nullptr);
    click_tab(2, other_);
    EXPECT_EQ(address(), "[C6]") << "the view's cursor on the first sheet stays where the entry was begun";
}

// ---- the print command's failures ----

TEST_F(UserInput, APrintCommandThatFailsIsNamedWithItsStatus) {
    PrinterSettings printer = {};
    snprintf(printer.output_path, sizeof printer.output_path, "/tmp/qell-out.ps");
    struct Case {
        const char* command;
        const char* detail;
    };
    const Case cases[] = {
        {"qell-no-such-printer %s", "qell-no-such-printer /tmp/qell-out.ps: command not found (exit status 127)"},
        {"exit 3 %s", "exit 3 /tmp/qell-out.ps: exit status 3"},
    };
    for (const Case& c : cases) {
        snprintf(printer.print_command, sizeof printer.print_command, "%s", c.command);
        EXPECT_NE(run_print_command(book(), &printer, 0), 0);
        ASSERT_NE(window_->messageDialog, nullptr);
        EXPECT_TRUE(XtIsManaged(window_->messageDialog));
        XmString shown = nullptr;
        XtVaGetValues(window_->messageDialog, XmNmessageString, &shown, nullptr);
        // Its lines, wrapped at blanks to the screen, joined again.
        std::string text = compound_text(shown);
        XmStringFree(shown);
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find(c.detail), std::string::npos) << text;
        EXPECT_EQ(text.find("%s"), std::string::npos) << text;
        XtUnmanageChild(window_->messageDialog);
    }
}

}  // namespace
