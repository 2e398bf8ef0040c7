// The cell attribute dialogs on the real main window: the cell format and
// locale dialogs, the cell defaults and border defaults dialogs, the cell
// colour, border and note dialogs. Each opens through its menu entry's
// callback; option menus are chosen and buttons pressed with the pointer
// through the X server, fields typed into with the keyboard; the model's
// getters tell what was stored.
#include "tests/window/sheet_fixture.h"

#include <X11/extensions/XTest.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/colordialog.h"
#include "dialogs/editmenu.h"
#include "dialogs/defaultsdialog.h"
#include "dialogs/formatdialog.h"
#include "dialogs/formatmenu.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/htmlview.h"
#include "dialogs/menus.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/text_encoding.h"
#include "tests/support/toolkit_setup.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/selection.h"
#include "window/toolbar.h"

namespace {

class CellDialogs : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        ASSERT_TRUE(window_->menu_bar_built);
        number(2, 1, 1234.5);  // B2
        set_view_cursor(view_, 2, 1);
        settle();
    }

    // Calls an entry's activate callbacks as a press on it would.
    void activate(Widget entry) {
        XmPushButtonCallbackStruct data = {};
        data.reason = XmCR_ACTIVATE;
        XtCallCallbacks(entry, XmNactivateCallback, &data);
        settle();
    }

    // The middle of a widget or gadget in root coordinates.
    void middle_of(Widget widget, int* x, int* y) {
        const bool gadget = !XtIsWidget(widget);
        Widget windowed = gadget ? XtParent(widget) : widget;
        Position left = 0, top = 0;
        if (gadget) XtVaGetValues(widget, XmNx, &left, XmNy, &top, nullptr);
        Dimension width = 0, height = 0;
        XtVaGetValues(widget, XmNwidth, &width, XmNheight, &height, nullptr);
        Window child;
        XTranslateCoordinates(display_, XtWindow(windowed), DefaultRootWindow(display_), left + width / 2,
                              top + height / 2, x, y, &child);
    }

    // A press and release of button 1 in the middle of the widget.
    void click(Widget widget) {
        pointer_at(widget);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        settle(20);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle(40);
    }

    // Moves the pointer to the middle of the widget in two steps, so that a
    // posted menu sees it move within the entry.
    void pointer_at(Widget widget) {
        int x = 0, y = 0;
        middle_of(widget, &x, &y);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x - 3, y - 1, CurrentTime);
        settle(30);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        settle(30);
    }

    // Raises the shell of the widget over the other windows.
    void bring_to_front(Widget widget) {
        while (widget && !XtIsShell(widget)) widget = XtParent(widget);
        XRaiseWindow(display_, XtWindow(widget));
        settle(20);
    }

    // Presses button 1 on the option menu, which posts its pulldown, drags
    // to the entry and lets go there (a quick release would leave the menu
    // posted).
    void choose(Widget option_menu, Widget entry) {
        ASSERT_NE(entry, nullptr);
        bring_to_front(option_menu);
        pointer_at(XmOptionButtonGadget(option_menu));
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        settle(20);
        wait_until_viewable(XtParent(entry));
        // Held longer than a click, the release picks the entry under it.
        settle(300);
        pointer_at(entry);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle(50);
        EXPECT_EQ(option_menu_choice(option_menu), entry) << XtName(entry);
    }

    // A dialog's button. Dialogs open over each other; the one whose button
    // is pressed is brought to the front first, as a person would.
    void press(Widget dialog, unsigned char which) {
        wait_until_viewable(dialog);
        bring_to_front(dialog);
        click(XmSelectionBoxGetChild(dialog, which));
    }

    // Clicks into the field of a dialog just popped up, the keyboard focus
    // given to the dialog's window first as a window manager gives it to a
    // new window (with none, the keys would stay with the window the
    // program last gave the focus to), until the field has it.
    void click_into(Widget field) {
        wait_until_viewable(field);
        bring_to_front(field);
        Widget shell = field;
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        for (int attempt = 0; attempt < 5; ++attempt) {
            XSetInputFocus(display_, XtWindow(shell), RevertToPointerRoot, CurrentTime);
            settle(20);
            click(field);
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            if (XmGetFocusWidget(field) == field && focus == XtWindow(shell)) return;
            settle(200);
        }
        ADD_FAILURE() << XtName(field) << " never took the keyboard focus";
    }

    // Replaces the field's text by typing: the field gets the focus, its
    // text is emptied, then each character is a key press.
    void type_into(Widget field, const std::string& text) {
        click_into(field);
        XmTextFieldSetString(field, const_cast<char*>(""));
        settle();
        type_text(text);
    }

    std::string field_text(Widget field) {
        char* text = XmIsTextField(field) ? XmTextFieldGetString(field) : XmTextGetString(field);
        std::string result = text ? text : "";
        XtFree(text);
        return result;
    }

    CellAttributes at(int row, int column, int sheet = 1) {
        CellAttributes a{};
        cell_attributes(book(), sheet, row, column, &a);
        return a;
    }

    void select_all() { select_range(window_, 1, 1, 0, MAX_SHEETS, MAX_ROWS, MAX_COLUMNS - 1); }

    FormatDialog* format_dialog() { return cell_format_dialog(window_); }
    CellDefaultsDialog* defaults() { return static_cast<CellDefaultsDialog*>(window_->dialogs[DIALOG_CELL_DEFAULTS]); }
    Widget option_entry(int index) { return window_->options_menu->entries[index]; }
};

constexpr unsigned char OK = XmDIALOG_OK_BUTTON, APPLY = XmDIALOG_APPLY_BUTTON, CANCEL = XmDIALOG_CANCEL_BUTTON;

TEST_F(CellDialogs, CellFormatStoresByButtonShowsLiveExamplesAndReopensOnTheModel) {
    struct Case {
        int format, places;
        unsigned char button;
        int stored_format, stored_places;
        bool stays_up;
    };
    const Case cases[] = {
        {NUMBER_FORMAT_FIXED, 3, OK, NUMBER_FORMAT_FIXED, 3, false},
        {NUMBER_FORMAT_SCIENTIFIC, 2, APPLY, NUMBER_FORMAT_SCIENTIFIC, 2, true},
        {NUMBER_FORMAT_PERCENT, 1, CANCEL, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        set_range_format(book(), 2, 2, make_columns_word(1, 1), make_sheets_word(1, 1), 0, 0, 0);
        activate(window_->format_menu->cellFormatB);
        FormatDialog* d = format_dialog();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(XtIsManaged(d->dialog));
        EXPECT_EQ(option_menu_choice(d->format_menu.option_menu), d->format_menu.entries[0]);
        choose(d->format_menu.option_menu, d->format_menu.entries[c.format]);
        choose(d->places_menu.option_menu, d->places_menu.entries[c.places]);
        // The examples are format_number's own texts.
        const NumberLocale* locale = workbook_locale(book());
        EXPECT_EQ(field_text(d->negformatList), format_number(book(), locale, c.format, c.places, -1234.5678, nullptr));
        EXPECT_EQ(field_text(d->posformatList), format_number(book(), locale, c.format, c.places, 1234.5678, nullptr));
        EXPECT_FALSE(XtIsSensitive(d->monCurr));
        press(d->dialog, c.button);
        EXPECT_EQ(at(2, 1).format, c.stored_format);
        EXPECT_EQ(at(2, 1).places, c.stored_places);
        EXPECT_EQ(XtIsManaged(d->dialog), c.stays_up);
        if (c.stays_up) press(d->dialog, CANCEL);
        // Opened again, the dialog shows the cell.
        activate(window_->format_menu->cellFormatB);
        EXPECT_EQ(option_menu_choice(d->format_menu.option_menu), d->format_menu.entries[c.stored_format]);
        EXPECT_EQ(option_menu_choice(d->places_menu.option_menu), d->places_menu.entries[c.stored_places]);
        press(d->dialog, CANCEL);
        EXPECT_FALSE(XtIsManaged(d->dialog));
    }
}

// The whole workbook changes the defaults, drops the range attributes, and
// an open cell defaults dialog follows.
TEST_F(CellDialogs, WholeWorkbookFixedThreeAndRedForegroundChangeTheDefaults) {
    set_range_format(book(), 1, 1, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_COMMA, 2, 0);
    set_range_format(book(), 3, 4, make_columns_word(2, 3), make_sheets_word(2, 2), NUMBER_FORMAT_PERCENT, 1, 0);
    set_range_colors(book(), 5, 6, make_columns_word(4, 4), make_sheets_word(1, 1), 4, 5, 0);
    activate(option_entry(0));
    ASSERT_NE(defaults(), nullptr);
    ASSERT_TRUE(XtIsManaged(defaults()->dialog));

    select_all();
    activate(window_->format_menu->cellFormatB);
    FormatDialog* d = format_dialog();
    choose(d->format_menu.option_menu, d->format_menu.entries[NUMBER_FORMAT_FIXED]);
    choose(d->places_menu.option_menu, d->places_menu.entries[3]);
    press(d->dialog, OK);
    int format = 0, places = 0;
    default_format(book(), &format, &places);
    EXPECT_EQ(format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(places, 3);
    EXPECT_EQ(at(1, 0).format, 0);
    EXPECT_EQ(at(3, 2, 2).format, 0);
    EXPECT_EQ(at(2, 1).format, 0);
    EXPECT_EQ(option_menu_choice(defaults()->format.option_menu), defaults()->format.entries[NUMBER_FORMAT_FIXED]);
    EXPECT_EQ(option_menu_choice(defaults()->places.option_menu), defaults()->places.entries[3]);

    activate(window_->format_menu->cellColorB);
    auto* colors = static_cast<CellColorDialog*>(window_->dialogs[DIALOG_CELL_COLOR]);
    ASSERT_NE(colors, nullptr);
    choose(colors->foreground.option_menu, colors->foreground.entries[3]);
    press(colors->dialog, OK);
    int foreground = 0, background = 0;
    default_colors(book(), &foreground, &background);
    EXPECT_EQ(foreground, 3);
    EXPECT_EQ(background, 1);
    EXPECT_EQ(at(5, 4).foreground, 0);
    EXPECT_EQ(at(5, 4).background, 0);
    EXPECT_EQ(option_menu_choice(defaults()->cellfg.option_menu), defaults()->cellfg.entries[3]);
    EXPECT_EQ(option_menu_choice(defaults()->cellbg.option_menu), defaults()->cellbg.entries[1]);

    // The Format menu's choices and the tool bar follow too.
    activate(window_->format_menu->underline[3]);
    EXPECT_EQ(option_menu_choice(defaults()->underlineOM), defaults()->underline[2]);
    activate(window_->toolbar->left_button);
    EXPECT_EQ(option_menu_choice(defaults()->justOM), defaults()->just.leftB);
}

// A pattern chosen for the whole workbook becomes the default pattern
// instead of vanishing; Default leaves the default as it was.
TEST_F(CellDialogs, WholeWorkbookPatternAndSidesBecomeDefaults) {
    select_all();
    activate(window_->format_menu->cellColorB);
    auto* colors = static_cast<CellColorDialog*>(window_->dialogs[DIALOG_CELL_COLOR]);
    set_pattern_menu(&colors->pattern, 5);
    press(colors->dialog, OK);
    int pattern_color = 0, pattern = 0;
    default_pattern(book(), &pattern_color, &pattern);
    EXPECT_EQ(pattern, 5);
    EXPECT_EQ(pattern_color, 2) << "the pattern colour left on Default stays";

    activate(window_->format_menu->cellBorderB);
    auto* borders = static_cast<CellBorderDialog*>(window_->dialogs[DIALOG_CELL_BORDER]);
    choose(borders->style[1].option_menu, borders->style[1].entries[6 - 2]);
    press(borders->dialog, OK);
    int color = 0, style = 0;
    default_top_border(book(), &color, &style);
    EXPECT_EQ(style, 6);
    default_left_border(book(), &color, &style);
    EXPECT_EQ(style, 1) << "a side on Default keeps its default";
}

TEST_F(CellDialogs, MediumOutlineOverThreeByThreeWithSidesOnDefault) {
    for (int row = 2; row <= 4; ++row)
        for (int column = 1; column <= 3; ++column) number(row, column, row * 10 + column);
    const uint32_t columns = make_columns_word(1, 3), sheets = make_sheets_word(1, 1);
    set_range_top_border(book(), 2, 4, columns, sheets, 5, 2, 0);
    set_range_left_border(book(), 2, 4, columns, sheets, 5, 2, 0);
    set_range_right_border(book(), 2, 4, columns, sheets, 5, 2, 0);
    set_range_bottom_border(book(), 2, 4, columns, sheets, 5, 2, 0);
    select_range(window_, 1, 2, 1, 1, 4, 3);
    activate(window_->format_menu->cellBorderB);
    auto* d = static_cast<CellBorderDialog*>(window_->dialogs[DIALOG_CELL_BORDER]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(option_menu_choice(d->style[1].option_menu), d->style[1].entries[0]) << "the cell's style 2 shown";
    choose(d->style[0].option_menu, d->style[0].entries[4 - 2]);
    choose(d->color[0].option_menu, d->color[0].entries[3]);
    choose(d->style[1].option_menu, d->style[1].defaultB);
    for (int side = 1; side < BORDER_CHOICES; ++side) {
        set_option_menu_choice(d->style[side].option_menu, d->style[side].defaultB);
        set_option_menu_choice(d->color[side].option_menu, d->color[side].entries[0]);
    }
    press(d->dialog, OK);
    for (int row = 2; row <= 4; ++row)
        for (int column = 1; column <= 3; ++column) {
            SCOPED_TRACE(row * 10 + column);
            const CellAttributes a = at(row, column);
            EXPECT_EQ(a.top_border_style, row == 2 ? 4 : 0);
            EXPECT_EQ(a.bottom_border_style, row == 4 ? 4 : 0);
            EXPECT_EQ(a.left_border_style, column == 1 ? 4 : 0);
            EXPECT_EQ(a.right_border_style, column == 3 ? 4 : 0);
            EXPECT_EQ(a.top_border_color, row == 2 ? 3 : 0);
        }
}

TEST_F(CellDialogs, CustomCurrencyGoesWithTheRangeAndShowsWhenItsCellIsTheSource) {
    select_range(window_, 1, 2, 1, 1, 3, 2);
    activate(window_->format_menu->cellFormatB);
    FormatDialog* d = format_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(XtIsSensitive(d->monCurr));
    EXPECT_FALSE(XtIsSensitive(d->posNegFormat));
    choose(d->format_menu.option_menu, d->format_menu.entries[NUMBER_FORMAT_CUSTOM_CURRENCY]);
    for (Widget widget : {d->monCurr, d->intMonCurr, d->thouSep, d->decChar, d->negSign, d->posSign, d->currSymMode,
                          d->currLoc, d->posNegFormat})
        EXPECT_TRUE(XtIsSensitive(widget)) << XtName(widget);
    choose(d->places_menu.option_menu, d->places_menu.entries[2]);
    type_into(d->monCurr, "Fr");
    choose(d->posNegFormat, d->negformat[1]);
    choose(d->currLoc, d->currSymSucceedsB);
    press(d->dialog, APPLY);
    ASSERT_TRUE(XtIsManaged(d->dialog));
    NumberLocale currency{};
    int format = 0, places = 0;
    ASSERT_EQ(range_format_at(book(), 1, 3, 2, &format, &places, &currency), 1);
    EXPECT_EQ(format, NUMBER_FORMAT_CUSTOM_CURRENCY);
    EXPECT_STREQ(currency.currency_symbol, "Fr");
    EXPECT_EQ(currency.n_sign_posn, 1);
    EXPECT_EQ(currency.cs_precedes, 0);
    EXPECT_EQ(at(2, 1).format, NUMBER_FORMAT_CUSTOM_CURRENCY);
    EXPECT_EQ(field_text(d->negformatList), format_number(book(), &currency, 21, 2, -1234.5678, nullptr));
    EXPECT_EQ(field_text(d->posformatList), format_number(book(), &currency, 21, 2, 1234.5678, nullptr));
    press(d->dialog, CANCEL);

    clear_selection(window_);
    set_view_cursor(view_, 6, 5);
    activate(window_->format_menu->cellFormatB);
    EXPECT_EQ(field_text(d->monCurr), workbook_locale(book())->currency_symbol);
    press(d->dialog, CANCEL);
    set_view_cursor(view_, 3, 2);
    activate(window_->format_menu->cellFormatB);
    EXPECT_EQ(field_text(d->monCurr), "Fr");
    EXPECT_EQ(option_menu_choice(d->currLoc), d->currSymSucceedsB);
    EXPECT_EQ(option_menu_choice(d->format_menu.option_menu), d->format_menu.entries[NUMBER_FORMAT_CUSTOM_CURRENCY]);
    press(d->dialog, CANCEL);
}

// Both format dialogs up together: each button acts by the dialog it
// belongs to. The tool bar's Custom opened the cell format dialog before
// the locale dialog, so its Cancel puts the tool bar back, and its OK reads
// no numeric separator fields.
TEST_F(CellDialogs, BothFormatDialogsUpWithCustomChosen) {
    set_view_cursor(view_, 1, 0);
    Toolbar* toolbar = window_->toolbar;
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(option_menu_choice(toolbar->format_menu.option_menu), toolbar->format_menu.entries[0]);
    choose(toolbar->format_menu.option_menu, toolbar->format_menu.entries[NUMBER_FORMAT_CUSTOM_CURRENCY]);
    FormatDialog* d = format_dialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(XtIsManaged(d->dialog));
    EXPECT_EQ(option_menu_choice(d->format_menu.option_menu), d->format_menu.entries[NUMBER_FORMAT_CUSTOM_CURRENCY]);
    activate(option_entry(4));
    FormatDialog* l = locale_dialog(window_);
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(XtIsManaged(l->dialog));
    ASSERT_TRUE(XtIsManaged(d->dialog));
    EXPECT_EQ(l->format_menu.option_menu, nullptr);
    EXPECT_EQ(d->numdecChar, nullptr);
    type_into(l->numdecChar, ",");
    type_into(l->numthouSep, ".");

    press(d->dialog, CANCEL);
    EXPECT_EQ(option_menu_choice(toolbar->format_menu.option_menu), toolbar->format_menu.entries[0]);
    EXPECT_EQ(at(1, 0).format, 0);

    choose(toolbar->format_menu.option_menu, toolbar->format_menu.entries[NUMBER_FORMAT_CUSTOM_CURRENCY]);
    ASSERT_TRUE(XtIsManaged(d->dialog));
    press(d->dialog, OK);
    NumberLocale currency{};
    int format = 0, places = 0;
    ASSERT_EQ(range_format_at(book(), 1, 1, 0, &format, &places, &currency), 1);
    EXPECT_STREQ(currency.decimal_point, ".");
    EXPECT_STREQ(currency.thousands_sep, ",");
    EXPECT_EQ(option_menu_choice(toolbar->format_menu.option_menu),
              toolbar->format_menu.entries[NUMBER_FORMAT_CUSTOM_CURRENCY]);

    press(l->dialog, OK);
    EXPECT_FALSE(XtIsManaged(l->dialog));
    EXPECT_STREQ(workbook_locale(book())->decimal_point, ",");
    EXPECT_STREQ(workbook_locale(book())->thousands_sep, ".");
}

// In a UTF-8 locale the symbols typed are the set's characters, one byte
// each, cut to what the record's field holds; short and empty fields are
// values, not errors. The euro sign is a character of ISO 8859-7.
TEST_F(CellDialogs, SymbolsInAUtf8LocaleAreTheSetsCharactersCutToTheirFields) {
    const std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.utf8"), nullptr);
    set_locale_encoding("UTF-8");
    select_charset(7);
    activate(option_entry(4));
    FormatDialog* l = locale_dialog(window_);
    ASSERT_NE(l, nullptr);
    XmTextFieldSetString(l->monCurr, const_cast<char*>("\u00a3\u00a3\u00a3\u00a3\u00a3"));
    XmTextFieldSetString(l->intMonCurr, const_cast<char*>("Fr"));
    XmTextFieldSetString(l->thouSep, const_cast<char*>(""));
    XmTextFieldSetString(l->negSign, const_cast<char*>("\u20ac"));
    XmTextFieldSetString(l->posSign, const_cast<char*>("+x"));
    set_quiet_error_reporting(1);
    press(l->dialog, OK);
    EXPECT_FALSE(error_was_reported());
    set_quiet_error_reporting(0);
    const NumberLocale* locale = workbook_locale(book());
    EXPECT_STREQ(locale->currency_symbol, "\xA3\xA3\xA3\xA3");
    EXPECT_STREQ(locale->int_curr_symbol, "Fr");
    EXPECT_STREQ(locale->mon_thousands_sep, "");
    EXPECT_STREQ(locale->negative_sign, "\xA4");
    EXPECT_STREQ(locale->positive_sign, "+");
    select_charset(1);
    set_locale_encoding(nullptr);
    setlocale(LC_ALL, saved.c_str());
}

TEST_F(CellDialogs, CellDefaultsStoreByButtonAndReopenOnTheModel) {
    EXPECT_EQ(defaults(), nullptr);
    fill_cell_defaults_dialog(window_);
    EXPECT_EQ(defaults(), nullptr) << "filling builds nothing";

    activate(option_entry(0));
    CellDefaultsDialog* d = defaults();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(option_menu_choice(d->fontSizeOM), d->font_size.entries[3]) << "12 Pt";
    choose(d->underlineOM, d->underline[2]);
    set_option_menu_choice(d->wrapOM, d->wrap[1]);
    press(d->dialog, OK);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    int value = 0;
    default_underline(book(), &value);
    EXPECT_EQ(value, 3);
    default_wrap(book(), &value);
    EXPECT_EQ(value, 2);

    activate(option_entry(0));
    EXPECT_EQ(option_menu_choice(d->underlineOM), d->underline[2]);
    choose(d->strikethruOM, d->strikethru[1]);
    choose(d->dprotOM, d->dprot[1]);
    press(d->dialog, APPLY);
    EXPECT_TRUE(XtIsManaged(d->dialog));
    default_strikethrough(book(), &value);
    EXPECT_EQ(value, 2);
    default_protection(book(), &value);
    EXPECT_EQ(value, 2);

    choose(d->orientationOM, d->orientation[2]);
    press(d->dialog, CANCEL);
    EXPECT_FALSE(XtIsManaged(d->dialog));
    default_orientation(book(), &value);
    EXPECT_EQ(value, 1) << "Cancel changes nothing";

    activate(option_entry(1));
    auto* b = static_cast<BorderDefaultsDialog*>(window_->dialogs[DIALOG_BORDER_DEFAULTS]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(option_menu_choice(b->style[0].option_menu), b->style[0].noneB);
    choose(b->style[0].option_menu, b->style[0].entries[5 - 2]);
    choose(b->color[0].option_menu, b->color[0].entries[4]);
    press(b->dialog, OK);
    int color = 0, style = 0;
    default_top_border(book(), &color, &style);
    EXPECT_EQ(color, 4);
    EXPECT_EQ(style, 5);
    default_bottom_border(book(), &color, &style);
    EXPECT_EQ(style, 1);
}

// Typing, the tool bar's Bold and the colour dialog are three steps, each
// undone by its own Ctrl+u, the newest first; the Edit menu names each.
TEST_F(CellDialogs, FormatCommandsAreUndoneOneByOneAfterTheTyping) {
    Widget undo = window_->edit_menu->undoB;
    focus_pane();
    click_cell(1, 0);
    type_text("5");
    key(XK_Return);
    ASSERT_NE(find_cell(book(), 1, 1, 0), nullptr);
    EXPECT_EQ(label_text(undo), "Undo Edit");

    click_cell(1, 0);
    click(window_->toolbar->bold_button);
    ASSERT_EQ(at(1, 0).font_style, 2);
    EXPECT_EQ(label_text(undo), "Undo Format");
    activate(window_->format_menu->cellColorB);
    auto* colors = static_cast<CellColorDialog*>(window_->dialogs[DIALOG_CELL_COLOR]);
    ASSERT_NE(colors, nullptr);
    choose(colors->background.option_menu, colors->background.entries[5]);
    press(colors->dialog, OK);
    ASSERT_EQ(at(1, 0).background, 5);
    EXPECT_EQ(label_text(undo), "Undo Format");

    focus_pane();
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(at(1, 0).background, 0);
    EXPECT_EQ(at(1, 0).font_style, 2) << "the older bold went with the colour";
    EXPECT_EQ(label_text(undo), "Undo Format");
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(at(1, 0).font_style, 0);
    const CellRecord* typed = find_cell(book(), 1, 1, 0);
    ASSERT_NE(typed, nullptr) << "the typing went with the bold";
    EXPECT_EQ(cell_value_form(typed), VALUE_NUMBER);
    EXPECT_EQ(typed->value.number, 5);
    EXPECT_EQ(label_text(undo), "Undo Edit");
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
    EXPECT_EQ(label_text(undo), "Undo");
    EXPECT_FALSE(XtIsSensitive(undo));
}

// Fixed with 3 places over the whole workbook, undone with Ctrl+u: the
// default format, the range formats and the open cell defaults dialog are
// as they were.
TEST_F(CellDialogs, WholeWorkbookFormatUndoneGivesBackTheDefaultsAndTheirDialog) {
    set_default_format(book(), NUMBER_FORMAT_COMMA, 2);
    set_range_format(book(), 1, 1, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_PERCENT, 1, 0);
    activate(option_entry(0));
    ASSERT_NE(defaults(), nullptr);
    select_all();
    activate(window_->format_menu->cellFormatB);
    FormatDialog* d = format_dialog();
    choose(d->format_menu.option_menu, d->format_menu.entries[NUMBER_FORMAT_FIXED]);
    choose(d->places_menu.option_menu, d->places_menu.entries[3]);
    press(d->dialog, OK);
    int format = 0, places = 0;
    default_format(book(), &format, &places);
    ASSERT_EQ(format, NUMBER_FORMAT_FIXED);
    ASSERT_EQ(at(1, 0).format, 0);

    focus_pane();
    key(XK_u, {XK_Control_L});
    default_format(book(), &format, &places);
    EXPECT_EQ(format, NUMBER_FORMAT_COMMA);
    EXPECT_EQ(places, 2);
    EXPECT_EQ(at(1, 0).format, NUMBER_FORMAT_PERCENT);
    EXPECT_EQ(at(1, 0).places, 1);
    EXPECT_EQ(option_menu_choice(defaults()->format.option_menu), defaults()->format.entries[NUMBER_FORMAT_COMMA]);
    EXPECT_EQ(option_menu_choice(defaults()->places.option_menu), defaults()->places.entries[2]);
}

TEST_F(CellDialogs, NoteGoesToTheCursorCellAndShowsItsMark) {
    set_view_cursor(view_, 3, 2);
    activate(window_->format_menu->cellNoteB);
    auto* d = static_cast<CellNoteDialog*>(window_->dialogs[DIALOG_NOTE_EDITOR]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(field_text(d->text), "");
    click_into(d->text);
    type_text("hello");
    press(d->dialog, OK);
    const CellNote* note = find_note(book(), 1, 3, 2);
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->text, "hello");

    set_view_cursor(view_, 1, 0);
    settle(50);
    const unsigned long mark = pixel(view_->main_pane.widget, cell_x(2) + cell_width(2) - 4, cell_y(3) + 2);
    const unsigned long plain = pixel(view_->main_pane.widget, cell_x(1) + cell_width(1) - 4, cell_y(3) + 2);
    EXPECT_NE(mark, plain) << "the note mark is drawn";

    set_view_cursor(view_, 3, 2);
    activate(window_->format_menu->cellNoteB);
    EXPECT_EQ(field_text(d->text), "hello");
    XmTextSetString(d->text, const_cast<char*>("changed"));
    press(d->dialog, CANCEL);
    EXPECT_STREQ(find_note(book(), 1, 3, 2)->text, "hello");
}

// A first line longer than the note field wraps at its edge, so that all
// of it is seen; Return starts a new line, and Tab is not taken into the
// note: the message line names it.
TEST_F(CellDialogs, NoteFieldShowsAllOfALongLineAndTakesNoTab) {
    set_view_cursor(view_, 3, 2);
    activate(window_->format_menu->cellNoteB);
    auto* d = static_cast<CellNoteDialog*>(window_->dialogs[DIALOG_NOTE_EDITOR]);
    ASSERT_NE(d, nullptr);
    click_into(d->text);
    const std::string first = "A first line of a note that is a good deal longer than the field is wide";
    type_text(first);
    key(XK_Return);
    type_text("end");
    key(XK_Tab);
    const std::string note = first + "\nend";
    EXPECT_EQ(field_text(d->text), note);
    EXPECT_EQ(field_text(window_->messageText),
              "CONTROL_CHARACTER_REFUSED: ERROR: control character not taken: Tab");
    // The last character of each line is on the field's face.
    Dimension width = 0, height = 0;
    XtVaGetValues(d->text, XmNwidth, &width, XmNheight, &height, nullptr);
    for (const XmTextPosition position : {static_cast<XmTextPosition>(first.size() - 1),
                                          XmTextGetLastPosition(d->text) - 1}) {
        Position x = 0, y = 0;
        ASSERT_TRUE(XmTextPosToXY(d->text, position, &x, &y)) << position;
        EXPECT_LT(x, width) << position;
        EXPECT_LT(y, height) << position;
    }
    press(d->dialog, OK);
    const CellNote* stored = find_note(book(), 1, 3, 2);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(stored->text), note) << "the wrap is only how the field shows it";
}

}  // namespace

namespace {

// Each dialog's Help opens the help browser at its own topic of the shipped
// help file.
TEST_F(CellDialogs, HelpShowsEachDialogsTopic) {
    static char path[] = QELL_SOURCE_DIR "/help/qllite4-help.html";
    window_->help_file = path;
    struct Opening {
        Widget entry;
        DialogSlot slot;
    };
    const Opening openings[] = {
        {window_->format_menu->cellFormatB, DIALOG_CELL_FORMAT},
        {option_entry(4), DIALOG_FIRST_CELL_FORMAT},
        {option_entry(0), DIALOG_CELL_DEFAULTS},
        {option_entry(1), DIALOG_BORDER_DEFAULTS},
        {window_->format_menu->cellColorB, DIALOG_CELL_COLOR},
        {window_->format_menu->cellBorderB, DIALOG_CELL_BORDER},
        {window_->format_menu->cellNoteB, DIALOG_NOTE_EDITOR},
    };
    std::vector<int> offsets;
    for (const Opening& opening : openings) {
        activate(opening.entry);
        Widget dialog = *static_cast<Widget*>(window_->dialogs[opening.slot]);
        set_quiet_error_reporting(1);
        press(dialog, XmDIALOG_HELP_BUTTON);
        EXPECT_FALSE(error_was_reported()) << XtName(dialog);
        set_quiet_error_reporting(0);
        auto* browser = static_cast<HelpBrowser*>(window_->dialogs[DIALOG_HELP]);
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(XtIsManaged(browser->dialog));
        offsets.push_back(html_top_offset(browser->view));
        press(dialog, CANCEL);
    }
    std::sort(offsets.begin(), offsets.end());
    EXPECT_EQ(std::unique(offsets.begin(), offsets.end()), offsets.end()) << "every dialog has a topic of its own";
}

}  // namespace
