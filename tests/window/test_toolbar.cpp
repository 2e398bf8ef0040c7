// The tool bar under real pointer events: the style, underline and
// justification buttons on the cursor cell and on the whole workbook, the
// places menu, Undo, and the tips after their delays.
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/keysym.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <Xm/Xm.h>

#include "dialogs/option_menus.h"
#include "model/cell_prop.h"
#include "model/page_setup.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/selection.h"
#include "window/toolbar.h"

namespace {

// Drives the tool bar with simulated pointer events and checks the effect in the workbook model,
// the menus and the tip window. A test usually puts cells or ranges in place through the model,
// presses a button, lets the events settle and reads the attributes back. The tip delays live in a
// settings record that outlasts a test, so the fixture saves them in SetUp and puts them back in
// TearDown. The last test turns to a half-typed entry, during which the buttons must do nothing.
class Toolbar : public SheetTest {
  protected:
    int saved_delay = 0, saved_persist = 0;

    void SetUp() override {
        SheetTest::SetUp();
        // Saved before the assertions below, because TearDown runs even after SetUp fails and
        // would otherwise write zeros into the settings.
        saved_delay = settings_record()->tipDelay;
        saved_persist = settings_record()->tipPersist;
        ASSERT_TRUE(window_->toolbar);
        ASSERT_TRUE(window_->toolbar->bold_button);
        // A simulated click lands on whatever is on the screen at that point, so the button has to
        // be visible before any test aims at it.
        wait_until_viewable(window_->toolbar->bold_button);
    }
    void TearDown() override {
        // The tip is taken down first, while window_ can still be used and before the base class
        // clears up.
        hide_tool_tip(window_);
        settings_record()->tipDelay = saved_delay;
        settings_record()->tipPersist = saved_persist;
        SheetTest::TearDown();
    }

    void press(Widget widget) {
        // Xt writes these resources through the pointers in their own size, so the variables must
        // be Dimension and not int.
        Dimension width = 0, height = 0;
        XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
        pointer_to(widget, width / 2, height / 2);
        button(1, true);
        button(1, false);
        settle(30);
    }
    // A press and release in the middle of a widget or gadget.
    void click_object(Widget object) {
        ASSERT_NE(object, nullptr);
        // A gadget has no window of its own: the pointer is aimed at its parent's window, and the
        // gadget's place inside the parent is added. A gadget at x 10 with width 40 is clicked at
        // x 30; a widget starts from 0.
        Widget holder = XtIsWidget(object) ? object : XtParent(object);
        int x = 0, y = 0;
        if (!XtIsWidget(object)) {
            x = object->core.x;
            y = object->core.y;
        }
        pointer_to(holder, x + object->core.width / 2, y + object->core.height / 2);
        button(1, true);
        // Unlike press(), this does not settle, so the caller has to let the events be handled.
        button(1, false);
    }
    // Moves the pointer off the tool bar, onto the main pane.
    void leave() {
        pointer_to(main_view()->main_pane.widget, 40, 40);
        settle(20);
    }
    // The attributes in effect on sheet 1, row 1, column 0: the cell's own, completed by the
    // workbook's defaults. Tests that must tell the two apart call cell_attributes alone.
    CellAttributes a1() {
        CellAttributes a{};
        cell_attributes(book(), 1, 1, 0, &a);
        apply_default_attributes(book(), &a);
        return a;
    }
    // Sheets and rows count from 1 and columns from 0, hence the last column is MAX_COLUMNS - 1.
    void select_all() { select_range(window_, 1, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1); }
};

// A starting style and the style expected after one press of each button, both counted from that
// same start.
struct StyleCase {
    int style;
    int after_bold;
    int after_italic;
};

class ToolbarStyles : public Toolbar, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(ToolbarStyles, BoldAndItalicToggleByTheTable) {
    const StyleCase& c = GetParam();
    number(1, 0, 5);
    const uint32_t columns = make_columns_word(0, 0), sheets = make_sheets_word(1, 1);
    set_range_font_style(book(), 1, 1, columns, sheets, c.style, 0);
    press(window_->toolbar->bold_button);
    EXPECT_EQ(a1().font_style, c.after_bold);
    // The starting style is put back so that italic does not build on the bold result: from 1,
    // bold gives 2, and italic would then give 4 instead of the expected 3.
    set_range_font_style(book(), 1, 1, columns, sheets, c.style, 0);
    press(window_->toolbar->italic_button);
    EXPECT_EQ(a1().font_style, c.after_italic);
    EXPECT_EQ(top_undo_kind(book()), UNDO_FORMAT);
    // Two presses make two steps, so the direct calls that set the style must add none.
    EXPECT_EQ(undo_step_count(book()), 2) << "each press is one undo step";
}

// Bold swaps 1 with 2 and 3 with 4, while italic swaps 1 with 3 and 2 with 4. Pressing either
// button twice would thus return to the start.
INSTANTIATE_TEST_SUITE_P(Table, ToolbarStyles,
                         ::testing::Values(StyleCase{1, 2, 3}, StyleCase{2, 1, 4}, StyleCase{3, 4, 1},
                                           StyleCase{4, 3, 2}));

TEST_F(Toolbar, UnderlineCyclesSingleDoubleOff) {
    number(1, 0, 5);
    // The codes run 2, 3, 1, where 1 is an explicit "off" and not the 0 of a cell without a
    // setting.
    int seen[3];
    for (int& value : seen) {
        press(window_->toolbar->underline_button);
        value = a1().underline;
    }
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[1], 3);
    EXPECT_EQ(seen[2], 1);
}

TEST_F(Toolbar, JustificationButtonsSetTheirCodes) {
    label(1, 0, "x");
    // The codes do not follow the order of the buttons: centre is 3 and right is 2. Each press
    // also has to replace the justification left by the one before.
    const std::pair<Widget, int> cases[] = {{window_->toolbar->left_button, 1},
                                            {window_->toolbar->center_button, 3},
                                            {window_->toolbar->right_button, 2}};
    for (const auto& [widget, code] : cases) {
        press(widget);
        EXPECT_EQ(a1().justification, code);
    }
}

TEST_F(Toolbar, SelectAllThenLeftSetsTheDefaultAndClearsTheCells) {
    number(3, 2, 7);
    const uint32_t columns = make_columns_word(0, 5), sheets = make_sheets_word(1, 1);
    // Rows 1 to 6 and columns 0 to 5 take in the cell at row 3, column 2, which is examined after
    // the press.
    set_range_justification(book(), 1, 6, columns, sheets, 2, 0);
    set_range_underline(book(), 1, 6, columns, sheets, 2, 0);
    select_all();
    press(window_->toolbar->left_button);
    int justification = 0;
    default_justification(book(), &justification);
    EXPECT_EQ(justification, 1);
    // Read without the defaults, so that 0 shows the cell has no justification of its own; a1()
    // would fill in the new default and hide this.
    CellAttributes own{};
    cell_attributes(book(), 1, 3, 2, &own);
    EXPECT_EQ(own.justification, 0);
    EXPECT_EQ(own.underline, 2) << "underlines are untouched";
    // The range records must go too, not just be overruled by the default, while those for
    // underlining stay.
    EXPECT_EQ(wb()->range_attributes[RANGE_JUSTIFICATION].head, nullptr);
    EXPECT_NE(wb()->range_attributes[RANGE_UNDERLINE].head, nullptr);
}

TEST_F(Toolbar, PlacesMenuOnTheWholeWorkbookSetsTheDefaultFormat) {
    // Starting from 4 places makes the 2 found at the end proof of the menu's work. The format
    // code, also 2, has to survive the change.
    set_default_format(book(), 2, 4);
    select_all();
    ::Toolbar* toolbar = window_->toolbar;
    EXPECT_EQ(number_format_menu_choice(toolbar->format_menu, option_menu_choice(toolbar->format_menu.option_menu)), 0);
    // A click posts the option menu; a click on "2" chooses it.
    Widget menu = toolbar->places_menu.option_menu;
    press(menu);
    settle(150);
    // The item's position is of use only once the pulldown is up, so a menu that failed to post
    // stops the test here.
    ASSERT_TRUE(XtIsManaged(toolbar->places_menu.pulldown)) << "the pulldown is posted";
    Widget item = toolbar->places_menu.entries[2];
    Position x = 0, y = 0;
    Dimension item_width = 0, item_height = 0;
    // The position is relative to the pulldown, which is why the pointer is then moved within the
    // pulldown and not within the item.
    XtVaGetValues(item, XmNx, &x, XmNy, &y, XmNwidth, &item_width, XmNheight, &item_height, nullptr);
    pointer_to(toolbar->places_menu.pulldown, x + item_width / 2, y + item_height / 2);
    settle(50);
    button(1, true);
    button(1, false);
    settle(150);
    EXPECT_EQ(places_menu_choice(toolbar->places_menu, option_menu_choice(menu)), 2);
    int code = 0, places = 0;
    default_format(book(), &code, &places);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(places, 2);
}

// Print goes the File menu's way: a named output file is printed at once;
// without a file name, printing to a file first asks for one.
TEST_F(Toolbar, PrintButtonPrintsToTheNamedFileOrAsksForOne) {
    number(1, 0, 42);
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/qell-print-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/out.ps";
    PrinterSettings settings;
    get_print_setup(book(), &settings);
    settings.destination = 1;
    settings.output_type = 0;
    snprintf(settings.output_path, sizeof settings.output_path, "%s", path.c_str());
    set_print_setup(book(), &settings);
    press(window_->toolbar->print_button);
    // The file is read straight after the press, so the printing has to be complete once its
    // events have settled.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("%!PS", 0), 0u) << "no PostScript written to " << path;
    EXPECT_NE(text.str().find("%%Page: 1"), std::string::npos);
    // rmdir removes only an empty folder, so the file has to go first.
    unlink(path.c_str());
    rmdir(folder);

    settings.output_path[0] = '\0';
    set_print_setup(book(), &settings);
    press(window_->toolbar->print_button);
    auto* dialog = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(XtIsManaged(dialog->dialog));
    // Taken down by hand, since the test gives the dialog no answer that would close it.
    XtUnmanageChild(dialog->dialog);
}

TEST_F(Toolbar, UndoButtonTakesBackTheLastStep) {
    number(2, 1, 9);
    ASSERT_EQ(clear_range_command(book(), 1, 5, make_columns_word(0, 3), make_sheets_word(1, 1)), 1);
    // Makes sure the clearing really removed the cell; otherwise the check after Undo would pass
    // without the button doing anything.
    ASSERT_EQ(find_cell(book(), 1, 2, 1), nullptr);
    press(window_->toolbar->undo_button);
    EXPECT_NE(find_cell(book(), 1, 2, 1), nullptr);
    // The clearing was the only step on record: entering the number through the fixture left none.
    EXPECT_EQ(top_undo_kind(book()), UNDO_NONE);
}

TEST_F(Toolbar, HoverTipAppearsAfterTheDelayAndGoesAfterPersisting) {
    settings_record()->tipDelay = 150;
    settings_record()->tipPersist = 400;
    // The tip starts when the pointer enters the button, and an earlier test may have left it
    // there, so it is moved away first.
    leave();
    Widget bold = window_->toolbar->bold_button;
    pointer_to(bold, 5, 5);
    settle(60);
    EXPECT_EQ(window_->toolbar->tip_shell, nullptr) << "not before the delay";
    // About 310 ms have now passed: beyond the delay of 150, but short of 550, when the tip's 400
    // ms run out. The later wait of 600 goes well past that.
    settle(250);
    ASSERT_NE(window_->toolbar->tip_shell, nullptr);
    XmString shown = nullptr;
    XtVaGetValues(window_->toolbar->tip_label, XmNlabelString, &shown, nullptr);
    char* text = nullptr;
    XmStringGetLtoR(shown, XmFONTLIST_DEFAULT_TAG, &text);
    EXPECT_STREQ(text, "Bold");
    XtFree(text);
    // Motif hands out a copy of the label string, which the caller must free, as it must the text
    // extracted from it.
    XmStringFree(shown);
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, XtWindow(window_->toolbar->tip_shell), &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);
    settle(600);
    EXPECT_EQ(window_->toolbar->tip_shell, nullptr) << "gone after tipPersist";
}

TEST_F(Toolbar, HelpTipShowsBelowTheButtonEvenWithHoverTipsOff) {
    settings_record()->tipDelay = -1;
    // Long enough for the tip to be still up when its position is measured.
    settings_record()->tipPersist = 5000;
    leave();
    Widget italic = window_->toolbar->italic_button;
    pointer_to(italic, 5, 5);
    settle(300);
    EXPECT_EQ(window_->toolbar->tip_shell, nullptr) << "no hover tip with a negative delay";
    XmAnyCallbackStruct help{};
    help.reason = XmCR_HELP;
    // The help callbacks are called directly, with no key press, so the tip must come from them
    // and not from the pointer resting on the button.
    XtCallCallbacks(italic, XmNhelpCallback, &help);
    settle(100);
    ASSERT_NE(window_->toolbar->tip_shell, nullptr);
    Dimension height = 0;
    XtVaGetValues(italic, XmNheight, &height, nullptr);
    Position below_x = 0, below_y = 0;
    // Gives the button's lower left corner in root window coordinates, which the tip's own
    // position is compared with.
    XtTranslateCoords(italic, 0, static_cast<Position>(height), &below_x, &below_y);
    XWindowAttributes tip;
    XGetWindowAttributes(display_, XtWindow(window_->toolbar->tip_shell), &tip);
    EXPECT_EQ(tip.x, below_x);
    EXPECT_EQ(tip.y, below_y);
}

TEST_F(Toolbar, FormatMenuFollowsTheCursorCellOfItsOwnWindow) {
    number(1, 0, 5);
    number(2, 0, 6);
    set_range_format(book(), 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1), 2, 3, 0);
    set_view_cursor(main_view(), 2, 0);
    ::Toolbar* toolbar = window_->toolbar;
    // Nothing settles in between: the menus have to be right as soon as set_view_cursor returns.
    EXPECT_EQ(number_format_menu_choice(toolbar->format_menu, option_menu_choice(toolbar->format_menu.option_menu)), 2);
    EXPECT_EQ(places_menu_choice(toolbar->places_menu, option_menu_choice(toolbar->places_menu.option_menu)), 3);
    set_view_cursor(main_view(), 1, 0);
    EXPECT_EQ(number_format_menu_choice(toolbar->format_menu, option_menu_choice(toolbar->format_menu.option_menu)), 0);
}

}  // namespace

namespace {

// Copies the text into a string, because XmTextGetString returns memory the caller must free. A
// null result becomes an empty string.
std::string text_of(Widget widget) {
    char* text = XmTextGetString(widget);
    std::string result = text ? text : "";
    XtFree(text);
    return result;
}

// The tool bar's buttons and option menus wait with the menus that hold
// their commands while a value is being typed: a click on one changes
// nothing, and the keys typed next go on into the entry; Escape cancels it.
TEST_F(Toolbar, AButtonClickedDuringAnEntryWaitsAndLeavesTheKeysToTheEntry) {
    ::Toolbar* toolbar = window_->toolbar;
    // Both ways of editing use the same cell, which works because Escape leaves nothing behind
    // from the first round.
    for (bool in_cell : {false, true}) {
        SCOPED_TRACE(in_cell ? "in-cell editor" : "edit line");
        window_->in_cell_editing = in_cell ? 1 : 0;
        set_view_cursor(main_view(), 3, 1);
        focus_pane();
        type_text("12");
        ASSERT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_TYPING));
        Widget entry = main_view()->entry_widget;
        EXPECT_FALSE(XtIsSensitive(toolbar->bold_button));
        EXPECT_FALSE(XtIsSensitive(toolbar->format_menu.option_menu));
        press(toolbar->bold_button);
        // The visible button of an option menu is a gadget, so press(), which needs a widget with
        // a window, would not do.
        click_object(XmOptionButtonGadget(toolbar->format_menu.option_menu));
        settle(100);
        // A window manager gives the window the pointer comes back to the
        // focus on its shell; the toolkit hands it on to its focus widget.
        XSetInputFocus(display_, XtWindow(window_->shell), RevertToParent, CurrentTime);
        settle(50);
        type_text("3");
        // The entry puts "=" before a typed number. The 3 must follow the 12 already there, which
        // shows that the clicks neither ended the entry nor took the keyboard.
        EXPECT_EQ(text_of(entry), "=123");
        EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_TYPING));
        key(XK_Escape);
        EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
        // A cell that holds nothing but formatting is allowed here; only one with content counts
        // as entered.
        EXPECT_EQ(find_cell(book(), 1, 3, 1) && cell_kind(find_cell(book(), 1, 3, 1)) != CELL_FORMAT_ONLY, false)
            << "nothing entered";
        CellAttributes a{};
        cell_attributes(book(), 1, 3, 1, &a);
        EXPECT_NE(a.font_style, FONT_STYLE_BOLD) << "the button acted during the entry";
        EXPECT_EQ(a.format, 0) << "the format menu acted during the entry";
        // Escape has to make the buttons usable again, or the tool bar would stay dead after a
        // cancelled entry.
        EXPECT_TRUE(XtIsSensitive(toolbar->bold_button));
        EXPECT_TRUE(XtIsSensitive(toolbar->format_menu.option_menu));
    }
}

}  // namespace
