// The six prompt dialogs of a real window and the Format menu's column and
// row commands: texts typed, OK, Apply and Cancel pressed through the
// dialogs' own buttons, the sheet, the view and whether the dialog stayed up
// checked.
#include "tests/window/tool_dialog_fixture.h"

#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <Xm/ToggleBG.h>

#include <cctype>
#include <cmath>
#include <string>

#include "dialogs/editmenu.h"
#include "dialogs/formatmenu.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/menus.h"
#include "dialogs/nrdialog.h"
#include "dialogs/prompts.h"
#include "model/cell_size.h"
#include "model/range_name.h"
#include "model/range_watch.h"
#include "model/sheet_commands.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/selection.h"
#include "window/widget_text.h"

namespace {

class Prompts : public ToolDialogTest {
  protected:
    Widget open(PromptKind kind) {
        switch (kind) {
        case PROMPT_SELECT: open_select_dialog(window_); break;
        case PROMPT_SHEET_NAME: open_sheet_name_dialog(window_); break;
        case PROMPT_CUSTOM_ZOOM: open_custom_zoom_dialog(window_); break;
        case PROMPT_GOTO: open_goto_dialog(window_); break;
        case PROMPT_COLUMN_WIDTH: open_column_width_dialog(window_); break;
        case PROMPT_ROW_HEIGHT: open_row_height_dialog(window_); break;
        default: break;
        }
        settle();
        Widget dialog = prompt_dialog(window_, kind);
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && XtIsManaged(dialog));
        return dialog;
    }
    // The prompt's field emptied and given the keyboard, as the user has it
    // when typing into it.
    Widget empty_field_with_keys(Widget dialog) {
        Widget field = text_field(dialog);
        wait_until_viewable(field);
        type(field, "");
        set_keyboard_focus(field);
        settle(50);
        return field;
    }
    // Types the text and presses OK: whether the dialog closed.
    bool ok_with(Widget dialog, const std::string& typed) {
        type(text_field(dialog), typed);
        ok(dialog);
        return !XtIsManaged(dialog);
    }
    int width(int column) { return column_width(book(), 1, column); }
    int height(int row) { return row_height(book(), 1, row); }
    void column_command(int entry) { choose(window_->format_menu->column_entries[entry]); }
    void row_command(int entry) { choose(window_->format_menu->row_entries[entry]); }
    bool column_hidden(int column) { return hidden_column_edge(book(), 1, column, nullptr, 0) != 0; }
};

TEST_F(Prompts, ColumnWidthsAreCheckedAndTruncatedToHundredths) {
    const int one_zero = pixels_to_column_width(window_, window_->zero_width);
    struct Case {
        const char* typed;
        int width;  // 0: refused
    } cases[] = {
        {"0", one_zero},   {"-3", one_zero}, {"-1e300", one_zero}, {"255", 25500}, {"255.004", 25500},
        {"12.5", 1250},    {"255.5", 0},     {"1e300", 0},         {"nan", 0},     {"inf", 0},
        {"-inf", 0},       {"", 0},          {"1e10", 0},
    };
    set_view_cursor(main_view(), 1, 1);
    for (const Case& c : cases) {
        set_column_width(book(), 1, 1, 700);
        Widget dialog = open(PROMPT_COLUMN_WIDTH);
        EXPECT_EQ(text(text_field(dialog)), "7.00") << "the cursor column's width";
        const bool closed = ok_with(dialog, c.typed);
        if (c.width) {
            EXPECT_TRUE(closed) << c.typed;
            EXPECT_EQ(reported(), 0) << c.typed;
            EXPECT_EQ(width(1), c.width) << c.typed;
        } else {
            EXPECT_FALSE(closed) << c.typed;
            EXPECT_EQ(reported(), BAD_COLUMN_WIDTH) << c.typed;
            EXPECT_EQ(text(text_field(dialog)), c.typed) << "the user's text stays";
            EXPECT_EQ(width(1), 700) << c.typed;
            cancel(dialog);
        }
    }
    EXPECT_EQ(width(0), default_column_width(book())) << "only the cursor column";
}

TEST_F(Prompts, RowHeightsAndApplyShowingTheResult) {
    set_view_cursor(main_view(), 4, 0);
    Widget dialog = open(PROMPT_ROW_HEIGHT);
    EXPECT_TRUE(ok_with(dialog, "20"));
    EXPECT_EQ(height(4), 2000);
    dialog = open(PROMPT_ROW_HEIGHT);
    EXPECT_EQ(text(text_field(dialog)), "20.00");
    EXPECT_FALSE(ok_with(dialog, "20.5"));
    EXPECT_EQ(reported(), BAD_ROW_HEIGHT);
    EXPECT_FALSE(ok_with(dialog, "nan"));
    EXPECT_EQ(reported(), BAD_ROW_HEIGHT);
    // Under 6 pixels a row is made 6 pixels high; Apply shows what it got.
    type(text_field(dialog), "0.01");
    apply(dialog);
    EXPECT_TRUE(XtIsManaged(dialog));
    EXPECT_EQ(row_height_to_pixels(window_, height(4)), 6);
    char shown[32];
    snprintf(shown, sizeof shown, "%.2f", height(4) / 100.0);
    EXPECT_EQ(text(text_field(dialog)), shown);
    cancel(dialog);
    EXPECT_FALSE(XtIsManaged(dialog));
}

TEST_F(Prompts, WholeRowsSelectedSetTheDefaultWidth) {
    set_column_width(book(), 1, 3, 500);
    select_range(window_, 1, 2, 0, 1, 6, wb()->max_column);
    Widget dialog = open(PROMPT_COLUMN_WIDTH);
    EXPECT_TRUE(ok_with(dialog, "12"));
    EXPECT_EQ(default_column_width(book()), 1200);
    EXPECT_EQ(stored_column_width(book(), 1, 3), -1);
    EXPECT_EQ(width(7), 1200);
    // Some columns selected: each of them gets the width.
    select_range(window_, 1, 2, 2, 1, 6, 4);
    dialog = open(PROMPT_COLUMN_WIDTH);
    EXPECT_TRUE(ok_with(dialog, "3"));
    EXPECT_EQ(stored_column_width(book(), 1, 2), 300);
    EXPECT_EQ(stored_column_width(book(), 1, 4), 300);
    EXPECT_EQ(stored_column_width(book(), 1, 5), -1);
    EXPECT_EQ(default_column_width(book()), 1200);
    // Default Column Width puts them back and shows the default.
    dialog = open(PROMPT_COLUMN_WIDTH);
    column_command(0);
    EXPECT_EQ(stored_column_width(book(), 1, 3), -1);
    EXPECT_EQ(text(text_field(dialog)), "12.00");
}

TEST_F(Prompts, ZoomFromTenToFourHundred) {
    struct Case {
        const char* typed;
        int zoom;  // 0: refused
    } cases[] = {{"9", 0}, {"10", 10}, {"400", 400}, {"401", 0}, {"99999999999", 0}, {"-99999999999", 0}, {"", 0}};
    Widget dialog = open(PROMPT_CUSTOM_ZOOM);
    EXPECT_EQ(text(text_field(dialog)), "100");
    for (const Case& c : cases) {
        set_view_zoom(main_view(), 100);
        if (!XtIsManaged(dialog)) dialog = open(PROMPT_CUSTOM_ZOOM);
        const bool closed = ok_with(dialog, c.typed);
        EXPECT_EQ(closed, c.zoom != 0) << c.typed;
        EXPECT_EQ(main_view()->zoom, c.zoom ? c.zoom : 100) << c.typed;
        EXPECT_EQ(reported(), c.zoom ? 0 : INVALID_ZOOM) << c.typed;
    }
    // View > Zoom > Custom... opens it with the view's zoom.
    set_view_zoom(main_view(), 120);
    cancel(dialog);
    Widget custom = window_->view_menu->zoom_toggles[ZOOM_CHOICES - 1];
    XmToggleButtonCallbackStruct on = {};
    on.reason = XmCR_VALUE_CHANGED;
    on.set = True;
    XtCallCallbacks(custom, XmNvalueChangedCallback, &on);
    settle();
    EXPECT_TRUE(XtIsManaged(dialog));
    EXPECT_EQ(text(text_field(dialog)), "120");
}

std::string upper_case(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Another sheet's name is taken in any case (references read names so);
// the sheet's own name may change its case.
TEST_F(Prompts, SheetNamesUnchangedBlankTakenAndNew) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    settle();
    ASSERT_EQ(wb()->sheet_count, 2);
    const std::string first = wb()->sheets[0].name;
    const std::string second = wb()->sheets[1].name;
    ASSERT_NE(first, second);
    add_range_watch(book(), WATCH_SHEET_RENAMED, 1, MAX_ROWS, make_columns_word(0, 1023), make_sheets_word(1, 1), 7);
    // A name with a control character is refused with its message however
    // it reached the field (here the program puts it there, which the field
    // leaves as it is).
    struct Case {
        std::string typed;
        bool closes;
        std::string name;  // of sheet 1 afterwards
        bool bell;
        int message = 0;
    } cases[] = {
        {first, true, first, false},
        {"   ", true, first, false},
        {second, false, first, true, SHEET_NAME_TAKEN},
        {"Top\nCn@A1::=666", false, first, true, CONTROL_CHARACTER_REFUSED},
        {"Bud\tget", false, first, true, CONTROL_CHARACTER_REFUSED},
        {"Bud\x85get", false, first, true, CONTROL_CHARACTER_REFUSED},
        {upper_case(second), false, first, true, SHEET_NAME_TAKEN},
        {"Budget", true, "Budget", false},
        {"BUDGET", true, "BUDGET", false},
    };
    for (const Case& c : cases) {
        Widget dialog = open(PROMPT_SHEET_NAME);
        EXPECT_EQ(text(text_field(dialog)), wb()->sheets[0].name);
        EXPECT_EQ(ok_with(dialog, c.typed), c.closes) << c.typed;
        EXPECT_EQ(wb()->sheets[0].name, c.name) << c.typed;
        EXPECT_EQ(reported(), c.message) << c.typed;
        if (!c.closes) {
            EXPECT_EQ(text(text_field(dialog)), c.typed);
        }
        cancel(dialog);
    }
    EXPECT_EQ(take_range_watch_actions(book(), 7), static_cast<uint32_t>(WATCH_SHEET_RENAMED));
    EXPECT_EQ(wb()->sheets[1].name, second);
}

// OK with the name of another sheet, typed and pressed as the user does:
// the message dialog says why, naming the sheet that holds the name; the
// prompt stays up with the text, and once the message is closed with Return
// (the keyboard in it, as a window manager gives it to a new window), the
// keys go on into the prompt's field, where the name can be corrected.
TEST_F(Prompts, ATakenSheetNameIsRefusedWithItsReasonAndTheFieldKeepsTheKeys) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    ASSERT_EQ(rename_sheet_command(book(), 2, "Costs"), true);
    settle();
    const std::string first = wb()->sheets[0].name;
    Widget dialog = open(PROMPT_SHEET_NAME);
    Widget field = empty_field_with_keys(dialog);
    set_quiet_error_reporting(0);
    type_text("COSTS");
    key(XK_Return);
    settle(50);
    EXPECT_TRUE(XtIsManaged(dialog)) << "the prompt stays up for a new name";
    EXPECT_EQ(text(field), "COSTS");
    EXPECT_EQ(wb()->sheets[0].name, first);
    Widget message = window_->messageDialog;
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(XtIsManaged(message)) << "the refusal is not silent";
    XmString shown = nullptr;
    XtVaGetValues(message, XmNmessageString, &shown, nullptr);
    const std::string said = text_of_compound_string(shown);
    XmStringFree(shown);
    EXPECT_NE(said.find("sheet name taken by another sheet: Costs"), std::string::npos) << said;

    wait_until_viewable(message);
    XSetInputFocus(display_, XtWindow(XtParent(message)), RevertToPointerRoot, CurrentTime);
    settle(20);
    XmProcessTraversal(XmMessageBoxGetChild(message, XmDIALOG_CANCEL_BUTTON), XmTRAVERSE_CURRENT);
    settle(20);
    key(XK_Return);
    settle(50);
    EXPECT_FALSE(XtIsManaged(message));
    ASSERT_TRUE(XtIsManaged(dialog));
    key(XK_BackSpace);
    type_text("LY");
    EXPECT_EQ(text(field), "COSTLY") << "the keys went on into the prompt's field";
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY)) << "no entry started in the sheet";
    key(XK_Return);
    EXPECT_FALSE(XtIsManaged(dialog));
    EXPECT_EQ(wb()->sheets[0].name, std::string("COSTLY"));
}

// Every prompt's refusal, however the user gives the value (Return in the
// field or a click on OK) and closes the message (Return in it or a click on
// its Cancel): the next key goes into the prompt's field, which still holds
// the refused text, and no entry begins in the sheet.
TEST_F(Prompts, AfterEachRefusalTheNextKeyGoesIntoThePromptsField) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    ASSERT_EQ(rename_sheet_command(book(), 2, "Costs"), true);
    settle();
    struct Case {
        PromptKind kind;
        const char* refused;
    } cases[] = {
        {PROMPT_SHEET_NAME, "Costs"}, {PROMPT_CUSTOM_ZOOM, "9"},    {PROMPT_GOTO, "A99999"},
        {PROMPT_COLUMN_WIDTH, "nan"}, {PROMPT_ROW_HEIGHT, "20.5"},  {PROMPT_SELECT, "A1..A99999"},
    };
    for (const Case& c : cases) {
        for (const bool click_ok : {false, true}) {
            for (const bool click_close : {false, true}) {
                SCOPED_TRACE(std::string(c.refused) + (click_ok ? ", OK clicked" : ", Return") +
                             (click_close ? ", message's Cancel clicked" : ", Return in the message"));
                Widget dialog = open(c.kind);
                Widget field = empty_field_with_keys(dialog);
                // The refusal shown as a person sees it (a button pressed by
                // the fixture quiets it).
                set_quiet_error_reporting(0);
                type_text(c.refused);
                if (click_ok) click_entry(XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
                else key(XK_Return);
                settle(50);
                ASSERT_TRUE(XtIsManaged(dialog)) << "the value was taken";
                ASSERT_EQ(text(field), c.refused);
                Widget message = window_->messageDialog;
                ASSERT_TRUE(message && XtIsManaged(message)) << "the refusal is silent";
                wait_until_viewable(message);
                Widget close = XmMessageBoxGetChild(message, XmDIALOG_CANCEL_BUTTON);
                if (click_close) {
                    click_entry(close);
                } else {
                    XSetInputFocus(display_, XtWindow(XtParent(message)), RevertToPointerRoot, CurrentTime);
                    settle(20);
                    XmProcessTraversal(close, XmTRAVERSE_CURRENT);
                    settle(20);
                    key(XK_Return);
                }
                settle(50);
                ASSERT_FALSE(XtIsManaged(message));
                ASSERT_TRUE(XtIsManaged(dialog));
                type_text("7");
                EXPECT_EQ(text(field), std::string(c.refused) + "7") << "the key did not go into the field";
                EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY)) << "an entry began in the sheet";
                cancel(dialog);
                settle(20);
            }
        }
    }
    set_quiet_error_reporting(1);
}

TEST_F(Prompts, GoToAndSelect) {
    Widget go = open(PROMPT_GOTO);
    EXPECT_EQ(text(text_field(go)), "");
    EXPECT_TRUE(ok_with(go, "C9"));
    EXPECT_EQ(main_view()->cursor_row, 9);
    EXPECT_EQ(main_view()->cursor_column, 2);
    // A name kept for a sheet the workbook no longer has, a sheet it does
    // not have, and no address at all.
    RangeRef third;
    make_cell_range(&third, 3, 2, 2, 0);
    ASSERT_EQ(define_range_name(book(), "far", third), 1);
    for (std::string bad : {"far", "Sheet3!A1", "9Z", ""}) {
        go = open(PROMPT_GOTO);
        EXPECT_FALSE(ok_with(go, bad)) << bad;
        EXPECT_EQ(reported(), BAD_ADDRESS) << bad;
        EXPECT_EQ(main_view()->cursor_row, 9) << bad;
    }
    cancel(go);

    Widget select = open(PROMPT_SELECT);
    type(text_field(select), "B2..D5");
    apply(select);
    EXPECT_TRUE(XtIsManaged(select));
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(window_->selection.row1, 2);
    EXPECT_EQ(window_->selection.row2, 5);
    EXPECT_EQ(window_->selection.col1, 1);
    EXPECT_EQ(window_->selection.col2, 3);
    EXPECT_EQ(main_view()->cursor_row, 5);
    EXPECT_EQ(main_view()->cursor_column, 3);
    EXPECT_FALSE(ok_with(select, "B2.."));
    EXPECT_EQ(reported(), BAD_RANGE);
    EXPECT_EQ(text(text_field(select)), "B2..");
    EXPECT_TRUE(ok_with(select, "A1"));
}

// Home and End move in the typed fields, which a selection box would give
// to its list: in the Go To field and in the named range dialog's.
TEST_F(Prompts, HomeAndEndMoveInTheGoToAndNamedRangeFields) {
    Widget go = open(PROMPT_GOTO);
    choose(window_->edit_menu->nrB);
    auto* named = static_cast<NamedRangeDialog*>(window_->dialogs[DIALOG_NAMED_RANGE]);
    ASSERT_NE(named, nullptr);
    for (Widget field : {text_field(go), named->text}) {
        SCOPED_TRACE(XtName(XtParent(XtParent(field))));
        wait_until_viewable(field);
        type(field, "");
        set_keyboard_focus(field);
        settle(50);
        type_text("B7");
        key(XK_Home);
        type_text("x");
        key(XK_End);
        type_text("y");
        EXPECT_EQ(text(field), "xB7y");
    }
    cancel(go);
    cancel(named->dialog);
}

// Control characters typed or pasted into a dialog's field are not taken:
// Ctrl+A typed goes nowhere, a pasted text keeps all but its tab and line
// break, and the report names the first key left out. What the program
// itself puts into a field stays as it is.
TEST_F(Prompts, ControlCharactersTypedOrPastedIntoAFieldAreNotTaken) {
    Widget go = open(PROMPT_GOTO);
    Widget field = text_field(go);
    wait_until_viewable(field);
    type(field, "");
    set_keyboard_focus(field);
    settle(50);
    type_text("B");
    key(XK_a, {XK_Control_L});
    type_text("7");
    EXPECT_EQ(text(field), "B7");
    EXPECT_EQ(reported(), CONTROL_CHARACTER_REFUSED);

    // A change that comes with an event is the user's.
    set_quiet_error_reporting(1);
    char pasted[] = "C\t..\nD9";
    XmTextBlockRec block = {pasted, static_cast<int>(sizeof pasted - 1), FMT8BIT};
    XButtonEvent press = {};
    press.type = ButtonRelease;
    press.display = display_;
    press.window = XtWindow(field);
    XmTextVerifyCallbackStruct verify = {};
    verify.reason = XmCR_MODIFYING_TEXT_VALUE;
    verify.event = reinterpret_cast<XEvent*>(&press);
    verify.doit = True;
    verify.text = &block;
    XtCallCallbacks(field, XmNmodifyVerifyCallback, &verify);
    EXPECT_TRUE(verify.doit);
    EXPECT_EQ(std::string(block.ptr, static_cast<size_t>(block.length)), "C..D9");
    EXPECT_EQ(reported(), CONTROL_CHARACTER_REFUSED);
    EXPECT_EQ(control_character_name('\t'), "Tab");

    set_quiet_error_reporting(1);
    type(field, "A\tB");
    EXPECT_EQ(text(field), "A\tB");
    EXPECT_EQ(reported(), 0);
    cancel(go);
}

TEST_F(Prompts, HideMovesTheCursorOffTheHiddenColumns) {
    select_range(window_, 1, 1, 0, 1, 1, 2);
    column_command(2);
    EXPECT_TRUE(column_hidden(0) && column_hidden(2));
    EXPECT_FALSE(column_hidden(3));
    EXPECT_EQ(main_view()->cursor_column, 3);
    // Up to the last column: the cursor goes to the column before them.
    select_range(window_, 1, 1, 1020, 1, 1, 1023);
    column_command(2);
    EXPECT_TRUE(column_hidden(1023));
    EXPECT_EQ(main_view()->cursor_column, 1019);
    // Rows the same.
    clear_selection(window_);
    set_view_cursor(main_view(), 2, 3);
    row_command(2);
    EXPECT_NE(hidden_row_edge(book(), 1, 2, nullptr, 0), 0);
    EXPECT_EQ(main_view()->cursor_row, 3);
}

TEST_F(Prompts, UnhideTakesInHiddenColumnsAtTheStart) {
    int before = 0, after = 0;
    hide_columns(book(), 1, 0, 0, &before, &after);
    select_range(window_, 1, 1, 1, 1, 1, 1);
    column_command(3);
    EXPECT_FALSE(column_hidden(0));
    EXPECT_EQ(main_view()->cursor_column, 0);
    // And those through the end of the grid.
    hide_columns(book(), 1, 1010, 1023, &before, &after);
    select_range(window_, 1, 1, 1009, 1, 1, 1009);
    column_command(3);
    EXPECT_FALSE(column_hidden(1023));
    EXPECT_EQ(main_view()->cursor_column, 1009);
}

TEST_F(Prompts, SnapFitsTheUsedColumnsOfTheSelection) {
    label(1, 1, "a rather long label for column B");
    set_column_width(book(), 1, 1, 300);
    set_column_width(book(), 1, 4, 300);
    select_range(window_, 1, 1, 0, 1, 3, 6);
    Widget dialog = open(PROMPT_COLUMN_WIDTH);
    column_command(1);
    EXPECT_GT(width(1), 300);
    EXPECT_EQ(width(4), 300) << "right of the used columns";
    char shown[32];
    snprintf(shown, sizeof shown, "%.2f", width(1) / 100.0);
    EXPECT_EQ(text(text_field(dialog)), shown);
}

TEST_F(Prompts, HelpOpensEachPromptsTopic) {
    use_source_help_file();
    for (int kind = 0; kind < PROMPT_KIND_COUNT; ++kind) {
        Widget dialog = open(static_cast<PromptKind>(kind));
        // The Help button reaches the dialog's help callback through the
        // manager's help path, which needs a real event: called as it calls it.
        XmAnyCallbackStruct help = {XmCR_HELP, nullptr};
        XtCallCallbacks(dialog, XmNhelpCallback, &help);
        settle();
        EXPECT_EQ(reported(), 0) << XtName(dialog);
        EXPECT_TRUE(XtIsManaged(dialog));
        cancel(dialog);
    }
    auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(XtIsManaged(browser->dialog));
}

TEST_F(Prompts, MenuEntriesOpenThePrompts) {
    choose(window_->edit_menu->selectB);
    choose(window_->edit_menu->sheetNameB);
    choose(window_->view_menu->gotoB);
    choose(window_->format_menu->column_entries[4]);
    choose(window_->format_menu->row_entries[4]);
    for (PromptKind kind : {PROMPT_SELECT, PROMPT_SHEET_NAME, PROMPT_GOTO, PROMPT_COLUMN_WIDTH, PROMPT_ROW_HEIGHT}) {
        Widget dialog = prompt_dialog(window_, kind);
        ASSERT_NE(dialog, nullptr) << kind;
        EXPECT_TRUE(XtIsManaged(dialog)) << kind;
    }
    EXPECT_EQ(reported(), 0);
    // File New hides them all.
    reset_window_workbook(window_);
    settle();
    for (int kind = 0; kind < PROMPT_KIND_COUNT; ++kind)
        if (Widget dialog = prompt_dialog(window_, static_cast<PromptKind>(kind))) {
            EXPECT_FALSE(XtIsManaged(dialog));
        }
}

}  // namespace
