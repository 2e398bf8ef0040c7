// Where the keys and the commands go when a window manager moves the
// keyboard: on a server of the test's own, without a window manager, under
// openbox (the keyboard to the window clicked, the title bar's click,
// Alt+Tab) and under twm (the keyboard follows the pointer). An entry begun
// in one window goes on, whatever window gets the keyboard meanwhile, until
// Return: no key lost, no reference put in that nobody pointed at, no other
// view's cursor moved. The main window's menus and tool bar act on the view
// whose cursor is drawn, and the keys typed next go there. The save
// question asked from a view opens above it.
//
// The toolkit of a test program opens its display once, the shared one, so
// the cases (ManagedFocus) run in a second run of this program on the
// server of the test's own, started by FocusUnderManagers, which names the
// window manager in QELL_TEST_MANAGER.
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/MessageB.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "dialogs/menus.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/range_util.h"
#include "model/sheet_commands.h"
#include "tests/support/private_server.h"
#include "tests/support/program_runner.h"
#include "window/headers.h"
#include "window/toolbar.h"
#include "window/view.h"

namespace {

// Sheet 1 in the main window, sheet 2 in a view beside it, the two windows
// apart on the screen.
class ManagedFocus : public SheetTest {
  protected:
    void SetUp() override {
        const char* manager = getenv("QELL_TEST_MANAGER");
        if (!manager) GTEST_SKIP() << "run by FocusUnderManagers on a server of its own";
        manager_ = manager;
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
        XtVaSetValues(window_->shell, XmNx, 10, XmNy, 10, XmNwidth, 620, XmNheight, 520, nullptr);
        other_ = open_view(window_, 1, 100, 2, 1, 0, 12, 4, 0, 0, -1, -1, 1, 0, 0);
        ASSERT_NE(other_, nullptr);
        wait_until_viewable(other_->shell);
        XtVaSetValues(other_->shell, XmNx, 660, XmNy, 520, XmNwidth, 600, XmNheight, 440, nullptr);
        settle(700);
    }

    bool managed_by(const char* manager) const { return manager_ == manager; }

    // A click as a person makes it: the button held for a moment.
    void click_at(Widget widget, int x, int y) {
        pointer_to(widget, x, y);
        click_button(1, 80);
        settle(150);
    }
    void click_in(SheetView* view, int row, int column) {
        const SheetPane& pane = view->main_pane;
        click_at(pane.widget, column_x_offset(view, &pane, column) * view->zoom / 100 + 10,
                 row_y_offset(view, &pane, row) * view->zoom / 100 + 5);
    }
    // A menu entry or a dialog's button clicked as a person clicks it, and
    // time for a window manager to hand the click on.
    void click_entry(Widget entry) {
        SheetTest::click_entry(entry, 80);
        settle(150);
    }
    // The window manager's frame of a shell, or its window without one.
    Window frame_of(Widget shell) { return ::frame_of(display_, XtWindow(shell)); }
    // A click on the middle of the title bar the manager put above the
    // shell's window.
    void click_title_bar(Widget shell) {
        int client_x = 0, client_y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindow(shell), DefaultRootWindow(display_), 0, 0, &client_x, &client_y,
                              &child);
        XWindowAttributes frame = {};
        XGetWindowAttributes(display_, frame_of(shell), &frame);
        ASSERT_GT(client_y - frame.y, 8) << "no title bar above the window";
        XTestFakeMotionEvent(display_, DefaultScreen(display_), client_x + shell->core.width / 2,
                             (frame.y + client_y) / 2, CurrentTime);
        settle(100);
        click_button(1, 80);
        settle(300);
    }
    void alt_tab() {
        const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L), tab = XKeysymToKeycode(display_, XK_Tab);
        XTestFakeKeyEvent(display_, alt, True, CurrentTime);
        settle(50);
        XTestFakeKeyEvent(display_, tab, True, CurrentTime);
        XTestFakeKeyEvent(display_, tab, False, CurrentTime);
        settle(50);
        XTestFakeKeyEvent(display_, alt, False, CurrentTime);
        settle(300);
    }
    // The keyboard given to the shell's window by another program (as
    // xdotool windowfocus gives it).
    void focus_from_another_program(Widget shell) {
        Display* other = XOpenDisplay(DisplayString(display_));
        ASSERT_NE(other, nullptr);
        XSetInputFocus(other, XtWindow(shell), RevertToParent, CurrentTime);
        XCloseDisplay(other);
        settle(300);
    }
    // The window activated as a task bar or pager asks the window manager:
    // a _NET_ACTIVE_WINDOW message from another program (as xdotool
    // windowactivate sends it).
    void activate_as_task_bar(Widget shell) {
        Display* other = XOpenDisplay(DisplayString(display_));
        ASSERT_NE(other, nullptr);
        XEvent message = {};
        message.xclient.type = ClientMessage;
        message.xclient.window = XtWindow(shell);
        message.xclient.message_type = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = 2;  // from a pager
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(other, DefaultRootWindow(other), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &message);
        XCloseDisplay(other);
        settle(400);
    }
    // The pointer at the middle of a view's cells, where it stays.
    void pointer_over(SheetView* view) {
        Widget pane = view->main_pane.widget;
        pointer_to(pane, pane->core.width / 2, pane->core.height / 2);
        settle(300);
    }

    // The view whose window has the keyboard, null when none has.
    SheetView* keyboard_view() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        Widget shell = focus == None || focus == PointerRoot ? nullptr : XtWindowToWidget(display_, focus);
        while (shell && !XtIsShell(shell)) shell = XtParent(shell);
        return shell ? view_of_shell(shell) : nullptr;
    }

    std::string formula_at(int sheet, int row, int column) {
        CellRecord* cell = find_cell(book(), sheet, row, column);
        return cell ? cell_edit_text(book(), cell) : "<no cell>";
    }
    // Whether the cursor frame is drawn around the cell of the view.
    bool cursor_drawn(SheetView* view, int row, int column) {
        XGCValues cursor = {};
        XGetGCValues(display_, window_->data_gcs.cursor_gc, GCForeground, &cursor);
        const SheetPane& pane = view->main_pane;
        const int x = column_x_offset(view, &pane, column) * view->zoom / 100;
        const int y = row_y_offset(view, &pane, row) * view->zoom / 100;
        return pixel(pane.widget, x + 1, y + 1) == cursor.foreground;
    }

    std::string manager_;
    SheetView* other_ = nullptr;
};

// The moves of the keyboard made from the table below.
class ManagedFocusMoves : public ManagedFocus {
  public:
    using ManagedFocus::alt_tab;
    using ManagedFocus::click_title_bar;
    using ManagedFocus::focus_from_another_program;
    using ManagedFocus::pointer_over;
};

// What moves the keyboard while an entry is typed, under the manager named:
// given the view typed in and the other one.
struct FocusMove {
    const char* manager;
    const char* what;
    bool typed_in_main;  // else in the view
    std::function<void(ManagedFocusMoves*, SheetView* typed_in, SheetView* other)> move;
};

Widget shell_of(SheetView* view) { return view->number == 0 ? view->window->shell : view->shell; }

TEST_F(ManagedFocusMoves, DISABLED_AnEntryGoesOnWhereverTheKeyboardGoes) {
    using M = ManagedFocusMoves;
    const FocusMove moves[] = {
        {"openbox", "the title bar of the window typed in clicked", false,
         [](M* t, SheetView* typed_in, SheetView*) { t->click_title_bar(shell_of(typed_in)); }},
        {"openbox", "the other window's title bar clicked", false,
         [](M* t, SheetView*, SheetView* other) { t->click_title_bar(shell_of(other)); }},
        {"openbox", "the view's title bar clicked while typing in the main window", true,
         [](M* t, SheetView*, SheetView* other) { t->click_title_bar(shell_of(other)); }},
        {"openbox", "Alt+Tab away and back", false,
         [](M* t, SheetView*, SheetView*) {
             t->alt_tab();
             t->alt_tab();
         }},
        {"twm", "the pointer out of the window and back in", false,
         [](M* t, SheetView* typed_in, SheetView* other) {
             t->pointer_over(other);
             t->pointer_over(typed_in);
         }},
        {"twm", "the pointer over the view while typing in the main window", true,
         [](M* t, SheetView*, SheetView* other) { t->pointer_over(other); }},
        {"none", "the window typed in given the keyboard by another program", false,
         [](M* t, SheetView* typed_in, SheetView*) { t->focus_from_another_program(shell_of(typed_in)); }},
        {"none", "the other window given the keyboard by another program", false,
         [](M* t, SheetView*, SheetView* other) { t->focus_from_another_program(shell_of(other)); }},
    };
    struct Entry {
        const char* before;
        const char* after;
        const char* stored;
    };
    const Entry entries[] = {{"ghi", "jkl", "ghijkl"}, {"=1+", "2", "=1+2"}};
    int row = 2;
    for (const FocusMove& move : moves) {
        if (!managed_by(move.manager)) continue;
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string(move.what) + ", typing " + entry.stored);
            SheetView* typed = move.typed_in_main ? view_ : other_;
            SheetView* other = move.typed_in_main ? other_ : view_;
            click_in(other, 8, 1);
            click_in(typed, row, 3);
            ASSERT_EQ(window_->active_view, typed);
            type_text(entry.before);
            move.move(this, typed, other);
            type_text(entry.after);
            key(XK_Return);
            settle(100);
            EXPECT_EQ(window_->entry_mode, ENTRY_READY);
            EXPECT_EQ(formula_at(typed->sheet, row, 3), entry.stored);
            EXPECT_EQ(find_cell(book(), typed->sheet, row, 4), nullptr);
            EXPECT_EQ(find_cell(book(), typed->sheet, row + 1, 3), nullptr);
            EXPECT_EQ(find_cell(book(), other->sheet, row, 3), nullptr);
            EXPECT_EQ(other->cursor_row, 8) << "another view's cursor moved";
            EXPECT_EQ(other->cursor_column, 1);
            EXPECT_EQ(window_->active_view, typed);
            ++row;
        }
    }
}

// The window a window manager gives the keyboard at the user's act has the
// active view, the keys typed next go to its cursor cell: under openbox the
// main window's title bar clicked, Alt+Tab, the window activated as a task
// bar or pager asks (_NET_ACTIVE_WINDOW) with the pointer resting over the
// main window or over the view; under twm the pointer brought over the main
// window (the focus follows it); with no manager the keyboard given by
// another program.
TEST_F(ManagedFocus, DISABLED_TheWindowGivenTheKeyboardHasTheActiveView) {
    struct Act {
        const char* manager;
        const char* what;
        std::function<void()> act;
    };
    const Act acts[] = {
        {"openbox", "the title bar clicked", [this] { click_title_bar(window_->shell); }},
        {"openbox", "Alt+Tab", [this] { alt_tab(); }},
        {"openbox", "a task bar's activation, the pointer over the main window",
         [this] {
             pointer_over(view_);
             activate_as_task_bar(window_->shell);
         }},
        {"openbox", "a task bar's activation, the pointer over the view",
         [this] { activate_as_task_bar(window_->shell); }},
        {"twm", "the pointer over the main window", [this] { pointer_over(view_); }},
        {"none", "the keyboard given by another program", [this] { focus_from_another_program(window_->shell); }},
    };
    int row = 2;
    for (const Act& act : acts) {
        if (!managed_by(act.manager)) continue;
        SCOPED_TRACE(act.what);
        click_in(view_, row, 1);
        click_in(other_, 3, 2);
        ASSERT_EQ(window_->active_view, other_);
        act.act();
        EXPECT_EQ(window_->active_view, view_);
        EXPECT_TRUE(cursor_drawn(view_, row, 1));
        type_text("9");
        key(XK_Return);
        settle(100);
        EXPECT_EQ(formula_at(1, row, 1), "=9");
        EXPECT_EQ(formula_at(2, 3, 2), "<no cell>");
        ++row;
    }
}

// A dialog or message opened from the main window's menu bar for the view
// worked in, closed by a key (the window manager then hands the main window
// the keyboard, or leaves it nowhere): the keyboard goes back to the view,
// which stays the active one, and the keys typed next go into its cursor
// cell. Under twm, whose focus follows the pointer, the pointer on the
// main window's menu bar gives the main window the keyboard and its view
// with it: there the case is the main view's own, and not run.
TEST_F(ManagedFocus, DISABLED_ADialogClosedByAKeyGivesTheKeyboardBackToTheView) {
    if (managed_by("twm")) return;
    struct Closing {
        const char* what;
        bool go_to;      // View > Go To..., else View > Unlock View Titles (a message)
        KeySym closing;  // the key that closes it
    };
    const Closing closings[] = {
        {"Go To closed by Return", true, XK_Return},
        {"Go To closed by Escape", true, XK_Escape},
        {"the titles-not-locked message closed by Return", false, XK_Return},
    };
    int row = 2;
    for (int run = 0; run < 3; ++run) {
        for (const Closing& closing : closings) {
            SCOPED_TRACE(std::string(closing.what) + ", run " + std::to_string(run + 1));
            click_in(view_, 1, 0);
            click_in(other_, row, 2);
            ASSERT_EQ(window_->active_view, other_);
            click_at(XtNameToWidget(window_->menuBar, "viewB"), 10, 5);
            click_entry(closing.go_to ? window_->view_menu->gotoB : window_->view_menu->clearTitlesB);
            settle(400);
            if (closing.go_to) type_text("E" + std::to_string(row));
            key(closing.closing);
            settle(500);
            EXPECT_EQ(window_->active_view, other_) << "the closing made another view active";
            const int column = closing.go_to && closing.closing == XK_Return ? 4 : 2;
            EXPECT_EQ(other_->cursor_row, row);
            EXPECT_EQ(other_->cursor_column, column);
            type_text("gg1");
            key(XK_Return);
            settle(100);
            EXPECT_EQ(formula_at(2, row, column), "gg1");
            EXPECT_EQ(formula_at(1, 1, 0), "<no cell>") << "the keys went into the main view";
            ++row;
        }
    }
}

// A view at 50% with its cursor on A4: View > Zoom > 200% chosen with the
// pointer from the main window's menu bar zooms the view, the tool bar's
// Bold makes A4 bold, and the keys typed next go into A4, where the cursor
// stays drawn; the main view is left as it was. Under twm the pointer
// coming to the menu bar gives the main window the keyboard, and its view
// is then the one worked in: the commands act on the main view.
TEST_F(ManagedFocus, DISABLED_TheMainWindowsBarsActOnTheViewWorkedIn) {
    ASSERT_TRUE(set_cell_number(book(), 2, 4, 0, 211, nullptr));
    ASSERT_TRUE(set_cell_number(book(), 1, 4, 0, 126, nullptr));
    set_view_zoom(other_, 50);
    settle(100);
    click_in(view_, 4, 0);
    click_in(other_, 4, 0);
    ASSERT_EQ(window_->active_view, other_);
    SheetView* worked = managed_by("twm") ? view_ : other_;
    SheetView* left = worked == view_ ? other_ : view_;
    const int left_zoom = left->zoom;
    const std::string left_a4 = formula_at(left->sheet, 4, 0);
    click_at(XtNameToWidget(window_->menuBar, "viewB"), 10, 5);
    EXPECT_EQ(window_->active_view, worked);
    click_entry(window_->view_menu->zoomB);
    click_entry(window_->view_menu->zoom_toggles[0]);
    settle(300);
    EXPECT_EQ(worked->zoom, 200);
    EXPECT_EQ(left->zoom, left_zoom);
    EXPECT_EQ(window_->active_view, worked);
    EXPECT_TRUE(cursor_drawn(worked, 4, 0));

    click_at(window_->toolbar->bold_button, 8, 8);
    settle(300);
    CellAttributes attributes = {};
    cell_attributes(book(), worked->sheet, 4, 0, &attributes);
    EXPECT_EQ(attributes.font_style, FONT_STYLE_BOLD);
    cell_attributes(book(), left->sheet, 4, 0, &attributes);
    EXPECT_NE(attributes.font_style, FONT_STYLE_BOLD);
    EXPECT_EQ(window_->active_view, worked);
    EXPECT_TRUE(cursor_drawn(worked, 4, 0));
    EXPECT_FALSE(cursor_drawn(left, 4, 0));

    type_text("5");
    key(XK_Return);
    settle(100);
    EXPECT_EQ(formula_at(worked->sheet, 4, 0), "=5");
    EXPECT_EQ(formula_at(left->sheet, 4, 0), left_a4);
    EXPECT_EQ(window_->active_view, worked);
}

// Alt and a letter typed in the view post the main window's pulldown,
// whether the letter or Alt is let go first (a quick hand lets go of Alt
// first), and its entries act on the view: View > Zoom > 200% by keys.
TEST_F(ManagedFocus, DISABLED_AltAndALetterInAViewPostThePulldownWhicheverKeyIsLetGoFirst) {
    const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L), v = XKeysymToKeycode(display_, XK_v);
    int zoom = 100;
    for (const bool alt_first : {true, false}) {
        SCOPED_TRACE(alt_first ? "Alt let go first" : "the letter let go first");
        click_in(other_, 3, 1);
        ASSERT_EQ(window_->active_view, other_);
        XTestFakeKeyEvent(display_, alt, True, CurrentTime);
        XTestFakeKeyEvent(display_, v, True, CurrentTime);
        XTestFakeKeyEvent(display_, alt_first ? alt : v, False, CurrentTime);
        XTestFakeKeyEvent(display_, alt_first ? v : alt, False, CurrentTime);
        settle(400);
        Widget pulldown = nullptr;
        XtVaGetValues(XtNameToWidget(window_->menuBar, "viewB"), XmNsubMenuId, &pulldown, nullptr);
        ASSERT_NE(pulldown, nullptr);
        EXPECT_TRUE(XtIsManaged(pulldown)) << "the View pulldown is not up";
        key(XK_z);
        settle(200);
        key(alt_first ? XK_2 : XK_5);  // 200%, then 50%
        settle(400);
        zoom = alt_first ? 200 : 50;
        EXPECT_EQ(other_->zoom, zoom);
        EXPECT_EQ(view_->zoom, 100);
        EXPECT_EQ(window_->active_view, other_);
    }
}

// Ctrl+o typed in the view of a changed workbook asks whether to save: the
// question opens above the view and stays above it when the view is
// clicked (a window manager raises the window clicked), not behind it over
// the main window.
TEST_F(ManagedFocus, DISABLED_TheSaveQuestionOpensAboveTheViewWorkedIn) {
    click_in(other_, 3, 1);
    type_text("7");
    key(XK_Return);
    ASSERT_EQ(formula_at(2, 3, 1), "=7");
    key(XK_o, {XK_Control_L});
    settle(500);
    ASSERT_NE(window_->saveOrNot, nullptr);
    Widget question = XtParent(window_->saveOrNot);
    wait_until_viewable(question);
    settle(300);
    Window over = None;
    XGetTransientForHint(display_, XtWindow(question), &over);
    EXPECT_EQ(over, XtWindow(other_->shell)) << "the question is not the view's";
    auto question_above_view = [&] { return stacked_above(display_, frame_of(question), frame_of(other_->shell)); };
    EXPECT_TRUE(question_above_view()) << "the question opened behind the view";
    // openbox raises the window whose title bar is clicked (twm leaves a
    // view, a transient window, without one).
    if (managed_by("openbox")) {
        click_title_bar(other_->shell);
        EXPECT_TRUE(question_above_view()) << "the view came over the question";
    }
    click_entry(XmMessageBoxGetChild(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON));
    EXPECT_FALSE(XtIsManaged(window_->saveOrNot));
}

// A pulldown of the main window's menu bar, opened with the pointer for
// the view worked in and closed by Escape, gives the keyboard back to the
// view's window, and a move of the keyboard to the main window right
// after makes the main view active. A message coming up takes the
// keyboard, also without a window manager, and Return closes it. Under
// twm, a dialog closed by Escape leaves the keys with the sheet, and the
// pointer coming to a window the manager gives no focus of its own makes
// its view active.
TEST_F(ManagedFocus, DISABLED_WhatComesUpTakesTheKeysAndWhatClosesGivesThemBack) {
    const bool twm = managed_by("twm");
    if (!twm) {
        click_in(view_, 2, 0);
        click_in(other_, 3, 1);
        ASSERT_EQ(window_->active_view, other_);
        click_at(XtNameToWidget(window_->menuBar, "viewB"), 10, 5);
        key(XK_Escape);
        settle(400);
        EXPECT_EQ(keyboard_view(), other_) << "the keyboard stayed with the main window";
        EXPECT_EQ(window_->active_view, other_);
        if (managed_by("openbox"))
            click_title_bar(window_->shell);
        else
            focus_from_another_program(window_->shell);
        EXPECT_EQ(window_->active_view, view_) << "the main window's keyboard made no view active";
    }
    click_in(view_, 2, 0);
    ASSERT_EQ(window_->active_view, view_);
    click_at(XtNameToWidget(window_->menuBar, "viewB"), 10, 5);
    click_entry(window_->view_menu->clearTitlesB);
    ASSERT_TRUE(window_->messageDialog && XtIsManaged(window_->messageDialog));
    wait_until_viewable(XtParent(window_->messageDialog));
    settle(300);
    key(XK_Return);
    settle(300);
    EXPECT_FALSE(XtIsManaged(window_->messageDialog)) << "Return did not reach the message";
    type_text("k1");
    key(XK_Return);
    settle(100);
    EXPECT_EQ(formula_at(1, 2, 0), "k1");
    if (twm) {
        key(XK_g, {XK_Control_L});
        settle(400);
        key(XK_Escape);
        settle(400);
        type_text("k2");
        key(XK_Return);
        settle(100);
        EXPECT_EQ(formula_at(1, 2, 0), "k2") << "the keys after the dialog were lost";
        pointer_over(other_);
        EXPECT_EQ(window_->active_view, other_);
        type_text("k3");
        key(XK_Return);
        settle(100);
        EXPECT_EQ(formula_at(2, other_->cursor_row, other_->cursor_column), "k3");
    }
}

// A run of acts drawn with a fixed seed, as a person mixes them: cells of
// the two windows clicked; entries typed, some pointing at the cell below
// with Down (the first Return puts its reference in), some with the keyboard moved away in the middle; the moves of
// the window manager (a title bar clicked, Alt+Tab, a task bar's
// activation; under twm the pointer; with none another program's focus);
// Go To by Ctrl+g, or from the main window's menu bar with the titles-not-
// locked message, closed by Return or Escape; a pulldown posted and closed
// by Escape; the tool bar's Bold; Tab, Shift+Tab, Control+Tab and the arrows. After each act the view whose
// window has the keyboard is the active one, and its cursor is where the
// acts put it; at the end every entry is in the cell its cursor was drawn
// on, and no other cell holds anything.
TEST_F(ManagedFocus, DISABLED_ARandomRunOfActsPutsEveryEntryWhereItsCursorWasDrawn) {
    struct Place {
        int row = 1, column = 0;
    };
    std::map<SheetView*, Place> cursor;
    std::map<std::tuple<int, int, int>, std::string> expected;  // sheet, row, column: the edit text
    SheetView* views[] = {view_, other_};
    click_in(view_, 1, 0);
    click_in(other_, 1, 0);
    SheetView* active = other_;
    const bool twm = managed_by("twm"), openbox = managed_by("openbox");
    std::mt19937 random(20261218);
    auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    auto holder = [&] { return keyboard_view(); };
    auto other_than = [&](SheetView* view) { return view == view_ ? other_ : view_; };
    // What the window manager does at a person's act, aimed at a window:
    // the view whose window it gives the keyboard.
    // The keyboard a window manager hands a window just after a dialog
    // closed is its fallback, put back where the user worked: a move of
    // the keyboard comes after that while.
    bool dialog_closed = false, fallback_pending = false;
    auto move_keyboard = [&](SheetView* target) -> SheetView* {
        if (fallback_pending) settle(1600);
        fallback_pending = false;
        if (openbox) {
            switch (pick(3)) {
                case 0: click_title_bar(shell_of(target)); return target;
                case 1: activate_as_task_bar(shell_of(target)); return target;
                default: alt_tab(); return holder();
            }
        }
        if (twm) {
            pointer_over(target);
            return target;
        }
        focus_from_another_program(shell_of(target));
        return target;
    };
    int entries = 0;
    for (int step = 0; step < 90 && !HasFailure(); ++step) {
        Place& place = cursor[active];
        std::string what;
        fallback_pending = dialog_closed;
        dialog_closed = false;
        switch (pick(twm ? 8 : 12)) {
            case 0:
            case 1: {
                SheetView* view = views[pick(2)];
                const Place clicked{1 + pick(6), pick(4)};
                what = "a click on " + std::string(cell_address_text(clicked.row, clicked.column)) + " of " +
                       (view == view_ ? "the main view" : "the other view");
                click_in(view, clicked.row, clicked.column);
                active = view;
                cursor[view] = clicked;
                break;
            }
            case 2: {
                const std::string text = "t" + std::to_string(++entries);
                what = "the entry " + text;
                type_text(text);
                key(XK_Return);
                expected[{active->sheet, place.row, place.column}] = text;
                break;
            }
            case 3: {
                if (place.row >= 6) continue;
                what = "=1+ pointing Down";
                type_text("=1+");
                key(XK_Down);
                key(XK_Return);  // puts the reference pointed at into the entry
                key(XK_Return);
                expected[{active->sheet, place.row, place.column}] =
                    std::string("=1+") + cell_address_text(place.row + 1, place.column);
                break;
            }
            case 4: {
                const std::string text = "u" + std::to_string(++entries);
                SheetView* typed = active;
                SheetView* target = pick(2) ? other_than(active) : active;
                what = "the entry " + text + "v with the keyboard moved to " +
                       (target == view_ ? "the main window" : "the other view") + " in the middle";
                type_text(text);
                move_keyboard(target);
                type_text("v");
                key(XK_Return);
                expected[{typed->sheet, place.row, place.column}] = text + "v";
                // The entry went on where it was begun; the window the keys
                // went to afterwards has the keyboard now.
                if (twm) pointer_over(typed);
                active = twm ? typed : holder();
                break;
            }
            case 5: {
                SheetView* target = other_than(active);
                what = std::string("the keyboard moved to ") + (target == view_ ? "the main window" : "the other view");
                active = move_keyboard(target);
                break;
            }
            case 6: {
                const bool go = pick(2);
                const Place to{1 + pick(6), pick(4)};
                what = std::string("Go To by Ctrl+g, ") + (go ? "Return" : "Escape");
                key(XK_g, {XK_Control_L});
                settle(400);
                if (go) type_text(cell_address_text(to.row, to.column));
                key(go ? XK_Return : XK_Escape);
                settle(400);
                if (go) place = to;
                dialog_closed = true;
                break;
            }
            case 7: {
                // Tab, Shift+Tab (the same move, extending the selection),
                // Control+Tab (backwards) and the arrows.
                struct Move {
                    const char* name;
                    KeySym key;
                    std::vector<KeySym> held;
                    int rows, columns;
                };
                const Move moves[] = {{"Tab", XK_Tab, {}, 0, 1},          {"Shift+Tab", XK_Tab, {XK_Shift_L}, 0, 1},
                                      {"Control+Tab", XK_Tab, {XK_Control_L}, 0, -1}, {"Up", XK_Up, {}, -1, 0},
                                      {"Down", XK_Down, {}, 1, 0},       {"Left", XK_Left, {}, 0, -1},
                                      {"Right", XK_Right, {}, 0, 1}};
                const Move& move = moves[pick(7)];
                const Place to{place.row + move.rows, place.column + move.columns};
                if (to.row < 1 || to.row > 6 || to.column < 0 || to.column > 3) continue;
                what = std::string("the key ") + move.name;
                key(move.key, move.held);
                place = to;
                break;
            }
            case 8:
            case 9: {
                const bool go = pick(2);
                const Place to{1 + pick(6), pick(4)};
                const bool message = pick(3) == 0;
                what = message ? "the titles-not-locked message from the menu bar, closed by Return"
                               : std::string("Go To from the menu bar, ") + (go ? "Return" : "Escape");
                click_at(XtNameToWidget(window_->menuBar, "viewB"), 10, 5);
                click_entry(message ? window_->view_menu->clearTitlesB : window_->view_menu->gotoB);
                settle(400);
                if (message) {
                    key(XK_Return);
                } else {
                    if (go) type_text(cell_address_text(to.row, to.column));
                    key(go ? XK_Return : XK_Escape);
                    if (go) place = to;
                }
                settle(500);
                dialog_closed = true;
                break;
            }
            case 10: {
                what = "the tool bar's Bold clicked";
                click_at(window_->toolbar->bold_button, 8, 8);
                settle(300);
                break;
            }
            default: {
                what = "the View pulldown posted from the menu bar and closed by Escape";
                click_at(XtNameToWidget(window_->menuBar, "viewB"), 10, 5);
                key(XK_Escape);
                settle(300);
                break;
            }
        }
        SCOPED_TRACE("act " + std::to_string(step + 1) + ": " + what);
        settle(100);
        ASSERT_EQ(window_->entry_mode, ENTRY_READY) << "the entry left open: " << widget_text(window_->editText);
        EXPECT_EQ(window_->active_view, active);
        // twm may leave the keyboard on its frame of the window under the
        // pointer (the keys then go to that window, the view clicked).
        if (!twm || holder() != nullptr) {
            EXPECT_EQ(holder(), active) << "another window has the keyboard";
        }
        for (SheetView* view : views) {
            EXPECT_EQ(view->cursor_row, cursor[view].row) << (view == view_ ? "main view" : "other view");
            EXPECT_EQ(view->cursor_column, cursor[view].column) << (view == view_ ? "main view" : "other view");
        }
        EXPECT_TRUE(cursor_drawn(active, cursor[active].row, cursor[active].column));
    }
    for (int sheet : {1, 2})
        for (int row = 1; row <= 8; ++row)
            for (int column = 0; column <= 4; ++column) {
                auto it = expected.find({sheet, row, column});
                EXPECT_EQ(formula_at(sheet, row, column), it == expected.end() ? "<no cell>" : it->second)
                    << "sheet " << sheet << " " << cell_address_text(row, column);
            }
}

// Runs the cases above on a server of their own, first without a window
// manager, then under openbox and under twm.
TEST(FocusUnderManagers, EntriesAndCommandsFollowTheCursor) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    char folder[] = "/tmp/qell-focus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string twm_rc = std::string(folder) + "/twmrc";
    std::ofstream(twm_rc) << "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n";
    for (const std::string manager : {"none", "openbox", "twm"}) {
        SCOPED_TRACE("window manager: " + manager);
        PrivateXServer server("1280x1024x24");
        ASSERT_NE(server.display(), nullptr) << server.failure();
        ProgramRun wm;
        if (manager == "openbox") {
            wm = start_openbox(server.name(), server.display());
            if (wm.pid <= 0) GTEST_SKIP() << "no window manager (openbox)";
        } else if (manager == "twm") {
            if (system("command -v twm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no window manager (twm)";
            wm = start_command({"twm", "-f", twm_rc}, {"DISPLAY=" + server.name()});
            ASSERT_TRUE(wait_for_window_manager(server.display(), kStartWaitSeconds)) << "twm did not start";
        }
        ProgramRun run = start_command(
            {self, "--gtest_also_run_disabled_tests", "--gtest_filter=ManagedFocus*.DISABLED_*"},
            {"DISPLAY=" + server.name(), "QELL_TEST_MANAGER=" + manager});
        ASSERT_GT(run.pid, 0);
        EXPECT_TRUE(wait_for_exit(&run, 300)) << "the cases did not end";
        finish_program(&run);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        // Every case ran there, none skipped.
        EXPECT_NE(run.out.find("[  PASSED  ]"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("[  PASSED  ] 0 tests"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("[  SKIPPED ]"), std::string::npos) << run.out;
        finish_program(&wm);
    }
    unlink(twm_rc.c_str());
    rmdir(folder);
}

}  // namespace
