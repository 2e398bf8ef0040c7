// Every dialog of the program on a small screen: on an 800 x 600 server of
// the test's own, first without a window manager and then under openbox,
// every entry of the main window's menus and of a graph editor's menus is
// chosen in turn, with the dialogs that dialogs open (the print dialog's
// Page Options, Printer Options and Select Sheet), the help browser, the
// save question and a report of many lines. Each dialog that comes up lies
// wholly on the screen, frame and all; each of its push buttons lies inside
// it, cut by nothing; and its Cancel (or OK) button, clicked through the
// server, closes it.
//
// The toolkit of a test program opens its display once, the shared one, so
// the walk (SmallScreenWalk) runs in a second run of this program on the
// small server, started by SmallScreenDialogs.
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/extensions/XTest.h>
#include <Xm/CascadeB.h>
#include <Xm/DialogS.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/ScrolledW.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "chartwin/graph_window.h"
#include "tests/support/private_server.h"
#include "tests/support/program_runner.h"
#include "window/edit.h"
#include "window/motif-util.h"

namespace {

constexpr const char* kHelpFile = QELL_SOURCE_DIR "/help/qllite4-help.html";

// A rectangle on the screen or in a widget.
struct Area {
    int x, y, width, height;
};

std::string area_text(const Area& a) {
    return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(a.x) + "+" +
           std::to_string(a.y);
}

class SmallScreenWalk : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(window_->menu_bar_built);
        window_->help_file = const_cast<char*>(kHelpFile);
        XWindowAttributes root = {};
        XGetWindowAttributes(display_, DefaultRootWindow(display_), &root);
        managed_ = (root.all_event_masks & SubstructureRedirectMask) != 0;
    }

    void TearDown() override {
        for (GraphWindow*& editor : window_->graph_editors)
            if (editor) close_graph_window(editor);
        SheetTest::TearDown();
    }

    // An entry chosen, then time for the dialog it opens to be placed.
    void activate(Widget entry) {
        SheetTest::activate(entry);
        settle(50);
    }

    // Every push button of a menu pane and of its cascades, in order.
    static void collect_entries(Widget pane, std::vector<Widget>* out, int depth = 0) {
        if (!pane || depth > 4) return;
        const CompositeWidget composite = reinterpret_cast<CompositeWidget>(pane);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
            Widget child = composite->composite.children[i];
            if (XmIsPushButton(child) || XmIsPushButtonGadget(child)) {
                out->push_back(child);
            } else if (XtIsSubclass(child, xmCascadeButtonWidgetClass)) {
                Widget submenu = nullptr;
                XtVaGetValues(child, XmNsubMenuId, &submenu, nullptr);
                collect_entries(submenu, out, depth + 1);
            }
        }
    }

    // The entries of every pulldown of a menu bar.
    static std::vector<Widget> menu_bar_entries(Widget menu_bar) {
        std::vector<Widget> entries;
        const CompositeWidget composite = reinterpret_cast<CompositeWidget>(menu_bar);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
            Widget cascade = composite->composite.children[i];
            if (!XtIsSubclass(cascade, xmCascadeButtonWidgetClass)) continue;
            Widget pane = nullptr;
            XtVaGetValues(cascade, XmNsubMenuId, &pane, nullptr);
            collect_entries(pane, &entries);
        }
        return entries;
    }

    // The dialog shells up now: the main window's and its graph windows'
    // (not the extra views, which are windows of their own).
    std::vector<Widget> dialogs_up() {
        std::vector<Widget> owners = {window_->shell};
        for (GraphWindow* editor : window_->graph_editors)
            if (editor && editor->shell) owners.push_back(editor->shell);
        std::vector<Widget> up;
        for (Widget owner : owners)
            for (Cardinal i = 0; i < owner->core.num_popups; ++i) {
                Widget shell = owner->core.popup_list[i];
                if (!XmIsDialogShell(shell) || !reinterpret_cast<ShellWidget>(shell)->shell.popped_up) continue;
                bool view = false;
                for (SheetView* v : window_->views) view = view || (v && v->shell == shell);
                if (!view) up.push_back(shell);
            }
        return up;
    }

    // Where the shell stands on the screen, frame and all.
    Area outer_area(Widget shell) {
        XWindowAttributes a = {};
        XGetWindowAttributes(display_, frame_of(display_, XtWindow(shell)), &a);
        return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    }

    // Waits until the dialog is on the screen (framed under a window
    // manager) and has kept its place and size for a moment.
    void wait_until_shown(Widget shell) {
        Area last = {-1, -1, -1, -1};
        auto stable_since = std::chrono::steady_clock::now();
        for (auto deadline = stable_since + std::chrono::seconds(10); std::chrono::steady_clock::now() < deadline;) {
            settle(20);
            XWindowAttributes own = {};
            XGetWindowAttributes(display_, XtWindow(shell), &own);
            const bool framed = frame_of(display_, XtWindow(shell)) != XtWindow(shell);
            if (own.map_state != IsViewable || (managed_ && !framed)) continue;
            const Area now = outer_area(shell);
            if (now.x != last.x || now.y != last.y || now.width != last.width || now.height != last.height) {
                last = now;
                stable_since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stable_since >
                       std::chrono::milliseconds(managed_ ? 300 : 60)) {
                return;
            }
        }
        ADD_FAILURE() << XtName(shell) << " did not settle on the screen";
    }

    // The push buttons of a dialog and the scrolled bodies whose contents
    // scroll (their insides are not looked into).
    static void collect_reachable(Widget widget, std::vector<Widget>* out) {
        if (!XtIsManaged(widget)) return;
        if (XmIsPushButton(widget) || XmIsPushButtonGadget(widget)) {
            out->push_back(widget);
            return;
        }
        if (XmIsScrolledWindow(widget)) {
            unsigned char policy = XmAPPLICATION_DEFINED;
            XtVaGetValues(widget, XmNscrollingPolicy, &policy, nullptr);
            if (policy == XmAUTOMATIC) {
                out->push_back(widget);
                return;
            }
        }
        if (!XtIsComposite(widget)) return;
        const CompositeWidget composite = reinterpret_cast<CompositeWidget>(widget);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i)
            collect_reachable(composite->composite.children[i], out);
    }

    // Why the widget cannot be seen whole: the first of its parents that
    // cuts it (empty when none does, up to the shell).
    static std::string cut_by(Widget widget, Widget shell) {
        int x = widget->core.x, y = widget->core.y;
        const int width = widget->core.width + 2 * widget->core.border_width;
        const int height = widget->core.height + 2 * widget->core.border_width;
        for (Widget parent = XtParent(widget); parent; parent = XtParent(parent)) {
            if (x < 0 || y < 0 || x + width > parent->core.width || y + height > parent->core.height)
                return std::string(XtName(parent)) + " (" + std::to_string(parent->core.width) + "x" +
                       std::to_string(parent->core.height) + ") cuts it at " +
                       area_text({x, y, width, height});
            if (parent == shell) break;
            x += parent->core.x + parent->core.border_width;
            y += parent->core.y + parent->core.border_width;
        }
        return "";
    }

    // The button that closes the dialog: its Cancel, else its OK, else a
    // push button named so.
    static Widget closing_button(Widget widget) {
        if (XmIsMessageBox(widget) || XmIsSelectionBox(widget)) {
            for (unsigned char which : {XmDIALOG_CANCEL_BUTTON, XmDIALOG_OK_BUTTON}) {
                Widget button = XmIsMessageBox(widget) ? XmMessageBoxGetChild(widget, which)
                                                       : XmSelectionBoxGetChild(widget, which);
                if (button && XtIsManaged(button)) return button;
            }
        }
        if (!XtIsComposite(widget)) return nullptr;
        const CompositeWidget composite = reinterpret_cast<CompositeWidget>(widget);
        for (Cardinal i = 0; i < composite->composite.num_children; ++i) {
            Widget child = composite->composite.children[i];
            if (!XtIsManaged(child)) continue;
            if (Widget found = closing_button(child)) return found;
            const std::string name = XtName(child);
            if ((XmIsPushButton(child) || XmIsPushButtonGadget(child)) &&
                (name.find("ancel") != std::string::npos || name.find("Ok") != std::string::npos))
                return child;
        }
        return nullptr;
    }

    // A click of button 1 in the middle of the button, through the server.
    void click(Widget button) {
        Widget holder = XtIsWidget(button) ? button : XtParent(button);
        int x = XtIsWidget(button) ? 0 : button->core.x, y = XtIsWidget(button) ? 0 : button->core.y;
        x += button->core.width / 2;
        y += button->core.height / 2;
        int root_x = 0, root_y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindow(holder), DefaultRootWindow(display_), x, y, &root_x, &root_y,
                              &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
        settle(managed_ ? 100 : 20);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        settle(20);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle(managed_ ? 200 : 50);
    }

    // The dialog is wholly on the screen, frame and all; its buttons are
    // inside it, and its closing button, clicked, closes it.
    void check_and_close(Widget shell, const std::string& opened_by) {
        SCOPED_TRACE(std::string(XtName(shell)) + " opened by " + opened_by);
        checked_.insert(XtName(shell));
        wait_until_shown(shell);
        Screen* screen = XtScreen(shell);
        const Area outer = outer_area(shell);
        EXPECT_TRUE(outer.x >= 0 && outer.y >= 0 && outer.x + outer.width <= WidthOfScreen(screen) &&
                    outer.y + outer.height <= HeightOfScreen(screen))
            << "the dialog, " << area_text(outer) << ", is not wholly on the " << WidthOfScreen(screen) << "x"
            << HeightOfScreen(screen) << " screen";
        Widget dialog = reinterpret_cast<CompositeWidget>(shell)->composite.children[0];
        std::vector<Widget> reachable;
        collect_reachable(dialog, &reachable);
        EXPECT_FALSE(reachable.empty()) << "no buttons";
        for (Widget widget : reachable) {
            const std::string cut = cut_by(widget, shell);
            EXPECT_EQ(cut, "") << XtName(widget) << " is not wholly in the dialog";
        }
        Widget closer = closing_button(dialog);
        if (!closer) {
            ADD_FAILURE() << "no Cancel or OK button";
        } else {
            click(closer);
            for (int i = 0; i < 50 && reinterpret_cast<ShellWidget>(shell)->shell.popped_up; ++i) settle(20);
            EXPECT_FALSE(reinterpret_cast<ShellWidget>(shell)->shell.popped_up)
                << "a click on " << XtName(closer) << " did not close the dialog";
        }
        if (XtIsManaged(dialog)) XtUnmanageChild(dialog);
        settle(20);
    }

    // Checks and closes every dialog up now (a dialog may have opened a
    // message about it).
    void check_dialogs_up(const std::string& opened_by) {
        // Each round closes one (when its button does not, it is taken down).
        for (int round = 0; round < 10; ++round) {
            const std::vector<Widget> up = dialogs_up();
            if (up.empty()) return;
            // A report lies over the dialog it is about.
            Widget message = window_->messageDialog ? XtParent(window_->messageDialog) : nullptr;
            check_and_close(std::find(up.begin(), up.end(), message) != up.end() ? message : up.back(), opened_by);
        }
        ADD_FAILURE() << opened_by << " left dialogs up";
    }

    // What an entry left besides dialogs: extra views, an entry under way.
    void close_the_rest() {
        for (int n = 1; n < MAX_VIEWS; ++n)
            if (window_->views[n]) close_view(window_->views[n]);
        if (window_->entry_mode != ENTRY_READY) cancel_cell_entry(window_);
        activate_view(main_view());
        settle(20);
    }

    bool managed_ = false;
    std::set<std::string> checked_;
};

TEST_F(SmallScreenWalk, DISABLED_EveryDialogLiesOnTheScreenWithItsButtons) {
    // Entries that end the run or the window, or wait for a click anywhere,
    // and the graph kinds (one editor is opened below); printing is not a dialog.
    const std::set<std::string> passed_over = {"quitB", "closeB", "newB", "helpOnB", "printB",
                                               "scatB", "lineB", "stacklineB", "barB", "stackbarB", "histB",
                                               "pieB",  "surfB", "contB", "polarB", "hiloB", "controlB", "boxB"};
    for (Widget entry : menu_bar_entries(window_->menuBar)) {
        const std::string name = XtName(entry);
        if (passed_over.count(name) || !XtIsSensitive(entry)) continue;
        activate(entry);
        if (name == "printAsB")
            // The print dialog opens three more.
            for (const char* button : {"prtPagOptsB", "prtPrtOptsB", "prtSheetOptsB"}) {
                const std::vector<Widget> up = dialogs_up();
                ASSERT_FALSE(up.empty()) << "no print dialog";
                Widget opener = XtNameToWidget(up.back(), (std::string("*") + button).c_str());
                ASSERT_NE(opener, nullptr) << button;
                activate(opener);
                const std::vector<Widget> now = dialogs_up();
                ASSERT_GT(now.size(), up.size()) << button << " opened nothing";
                check_and_close(now.back(), button);
            }
        check_dialogs_up(name);
        close_the_rest();
    }
    // The save question of a changed workbook.
    wb()->modified = 1;
    activate(XtNameToWidget(window_->menuBar, "*newB"));
    check_dialogs_up("newB");
    wb()->modified = 0;
    // A report of many lines (each report of one action adds a line).
    std::string lines;
    for (int i = 1; i <= 80; ++i) lines += "report line " + std::to_string(i) + "\n";
    show_message_dialog(window_, lines.c_str(), XmDIALOG_ERROR);
    check_dialogs_up("a report of 80 lines");

    // A graph editor's menus.
    activate(XtNameToWidget(window_->menuBar, "*scatB"));
    GraphWindow* editor = window_->graph_editors[0];
    ASSERT_NE(editor, nullptr) << "no graph editor";
    wait_until_shown(editor->shell);
    const Area outer = outer_area(editor->shell);
    Screen* screen = XtScreen(editor->shell);
    EXPECT_TRUE(outer.x >= 0 && outer.y >= 0 && outer.x + outer.width <= WidthOfScreen(screen) &&
                outer.y + outer.height <= HeightOfScreen(screen))
        << "the graph editor, " << area_text(outer) << ", is not wholly on the screen";
    for (Widget entry : menu_bar_entries(editor->menuBar)) {
        const std::string name = XtName(entry);
        if (name == "gcloseB" || name == "gprintB" || name == "gduplicateB" || !XtIsSensitive(entry)) continue;
        activate(entry);
        check_dialogs_up(name);
    }
    for (const char* name : {"pageOptionsDialog_popup", "gdDialog_popup", "prtDialog_popup", "printSheetDialog_popup",
                             "helpDialog_popup", "saveOrNot_popup", "gprtDialog_popup", "xAxisDialog_popup"})
        EXPECT_TRUE(checked_.count(name)) << name << " was not opened";
}

// Page Options, taller than the screen, scrolls its fields above its
// buttons: Tab moves through every field, each scrolled into sight as the
// focus comes to it.
TEST_F(SmallScreenWalk, DISABLED_TabScrollsEachPageOptionsFieldIntoSight) {
    activate(XtNameToWidget(window_->menuBar, "*prtPagOptsB"));
    const std::vector<Widget> up = dialogs_up();
    ASSERT_EQ(up.size(), 1u);
    Widget shell = up.back();
    ASSERT_STREQ(XtName(shell), "pageOptionsDialog_popup");
    wait_until_shown(shell);
    Widget dialog = reinterpret_cast<CompositeWidget>(shell)->composite.children[0];
    Widget scroller = XtNameToWidget(dialog, "*pgopSW");
    ASSERT_NE(scroller, nullptr);
    Widget clip = nullptr;
    XtVaGetValues(scroller, XmNclipWindow, &clip, nullptr);
    ASSERT_NE(clip, nullptr);
    Widget last = XtNameToWidget(dialog, "*colTitlesText");
    ASSERT_NE(last, nullptr);
    ASSERT_LT(clip->core.height, XtParent(last)->core.height) << "the fields fit without scrolling";
    XSetInputFocus(display_, XtWindow(shell), RevertToParent, CurrentTime);
    settle(50);
    std::set<std::string> reached;
    for (int press = 0; press <= 30 && XmGetFocusWidget(dialog) != last; ++press) {
        if (press > 0) key(XK_Tab);
        settle(managed_ ? 50 : 10);
        Widget field = XmGetFocusWidget(dialog);
        if (!field || !XmIsTextField(field)) continue;
        reached.insert(XtName(field));
        // Where the field stands in the clip window, the part of the body
        // that is seen.
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindow(field), XtWindow(clip), 0, 0, &x, &y, &child);
        EXPECT_TRUE(y >= 0 && y + field->core.height <= clip->core.height)
            << XtName(field) << " has the focus out of sight, at " << y << " in " << clip->core.height;
    }
    for (const char* field : {"topMarginText", "rightMarginText", "scaleText", "rowTitlesText", "colTitlesText"})
        EXPECT_TRUE(reached.count(field)) << "Tab never reached " << field;
}

// The walk on an 800 x 600 screen, without a window manager and under one.
TEST(SmallScreenDialogs, EveryDialogLiesOnTheScreenWithItsButtons) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    PrivateXServer server("800x600x24");
    ASSERT_NE(server.display(), nullptr) << server.failure();
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
        ProgramRun manager;
        if (managed) {
            manager = start_openbox(server.name(), server.display());
            if (manager.pid <= 0) GTEST_SKIP() << "no window manager (openbox)";
        }
        ProgramRun walk = start_command({self, "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=SmallScreenWalk.DISABLED_*"},
                                        {"DISPLAY=" + server.name()});
        ASSERT_GT(walk.pid, 0);
        EXPECT_TRUE(wait_for_exit(&walk, 240)) << "the walk did not end";
        finish_program(&walk);
        EXPECT_EQ(walk.status, 0) << walk.out << walk.err;
        EXPECT_NE(walk.out.find("[  PASSED  ] 2 tests"), std::string::npos) << walk.out;
        finish_program(&manager);
    }
}

}  // namespace
