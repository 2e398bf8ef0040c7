// The Motif utility layer on the test X server: builders, option menus,
// titles, the busy cursor, focus, GC sets and bevels, length units and
// pixel conversions, sheet growth, edit-line references and menu
// sensitivity.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


#include "chartwin/graph_window.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/settings.h"
#include "tests/support/pointer_cursor.h"
#include "tests/support/toolkit_setup.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// Fixture for the tests that need a display. A test builds its widgets under shells from
// new_shell, which records them so that TearDown can destroy them; destroying a shell takes its
// children and its dialogs with it. Calls that only queue X traffic are followed by settle before
// a test looks at their effect.
class MotifUtil : public ToolkitTest {
  protected:
    void TearDown() override {
        // With no display open there is nothing to destroy, and settle would hand a null display
        // to Xlib.
        if (!display) return;
        for (Widget shell : shells) XtDestroyWidget(shell);
        settle();
    }
    // A top-level shell of the test's own, placed away from the main windows
    // the tests create, so that what is drawn in it can be read back.
    Widget new_shell(int width = 300, int height = 200, int x = 850, int y = 650) {
        // The count is stepped outside XtSetArg because that macro evaluates its first argument
        // twice; an increment inside it would skip entries. The array has room for just these four
        // settings, so a fifth needs a larger one.
        Arg args[4];
        int n = 0;
        XtSetArg(args[n], XmNwidth, width), ++n;
        XtSetArg(args[n], XmNheight, height), ++n;
        XtSetArg(args[n], XmNx, x), ++n;
        XtSetArg(args[n], XmNy, y), ++n;
        // The shell comes back unrealized, so a test can add children first and call
        // XtRealizeWidget once they are in place. The explicit width and height also let a shell
        // without a managed child be realized, which Xt refuses for a shell of zero size.
        Widget shell = XtAppCreateShell("utilTest", "Qllite4", topLevelShellWidgetClass, display, args, n);
        shells.push_back(shell);
        return shell;
    }
    // A main window, placed at the right of the screen, away from the
    // windows other tests draw in and read back.
    WorkbookWindow* new_window() {
        // The settings record is shared with everything else in the process, so the position is
        // changed only around the creation call and put back straight after it.
        Settings* settings = settings_record();
        int saved[2] = {settings->position[0], settings->position[1]};
        settings->position[0] = 1000;
        settings->position[1] = 250;
        WorkbookWindow* window = create_workbook_window(nullptr, -1, "Qllite4");
        settings->position[0] = saved[0];
        settings->position[1] = saved[1];
        return window;
    }
    // XSync first, so that the server has carried out every earlier request and its events are in
    // the queue; the drain then dispatches them. Nothing here sets the stop flag.
    void settle() {
        XSync(display, False);
        volatile int stop = 0;
        drain_pending_events(&stop);
    }
    // Filled by new_shell only. Google Test makes a new fixture object for each test, so the list
    // starts out empty every time.
    std::vector<Widget> shells;
};

// ---- builders ----

struct CallbackLog {
    // What the last callback saw. Motif's reason codes are not negative, so a reason of -1 means
    // that no callback ran or that it came without call data.
    int calls = 0;
    XtPointer data = nullptr;
    int reason = -1;
    Widget widget = nullptr;
};
// A global, because an Xt callback is a plain function and its client data is itself one of the
// things under test. Tests assign an empty log before each trigger, so calls counts that trigger
// alone.
CallbackLog g_log;

// Each Motif callback structure begins with the reason and the event, so XmAnyCallbackStruct reads
// the reason whichever widget class is calling.
void logging_callback(Widget widget, XtPointer client_data, XtPointer call_data) {
    ++g_log.calls;
    g_log.data = client_data;
    g_log.widget = widget;
    g_log.reason = call_data ? static_cast<XmAnyCallbackStruct*>(call_data)->reason : -1;
}

TEST_F(MotifUtil, ButtonBuildersNameManageAndWireTheirCallbacks) {
    Widget shell = new_shell();
    Widget box = XmCreateRowColumn(shell, const_cast<char*>("box"), nullptr, 0);
    XtManageChild(box);
    int marker = 0;

    Widget gadget = create_push_gadget(box, "okGadget", logging_callback, &marker);
    Widget button = create_push_button(box, "okButton", logging_callback, &marker);
    Widget toggle = create_toggle_gadget(box, "onToggle", logging_callback, &marker);
    // The one builder call without a callback. A later check expects XtCallbackHasNone on it,
    // which means that the list exists and is empty; a misspelt resource name would give
    // XtCallbackNoList instead.
    Widget quiet = create_push_gadget(box, "quietGadget", nullptr, nullptr);
    Widget separator = create_separator_gadget(box);
    XtRealizeWidget(shell);
    settle();

    struct Case {
        Widget widget;
        const char* name;
        // Worked out per row because the class test differs. The push button has to be a real
        // widget with a window, which XtIsWidget confirms, while the others have to be gadgets,
        // which are drawn in their parent's window.
        bool right_class;
    } cases[] = {
        {gadget, "okGadget", XmIsPushButtonGadget(gadget) != 0},
        {button, "okButton", XmIsPushButton(button) && XtIsWidget(button)},
        {toggle, "onToggle", XmIsToggleButtonGadget(toggle) != 0},
        {quiet, "quietGadget", XmIsPushButtonGadget(quiet) != 0},
        {separator, "separator", XmIsSeparatorGadget(separator) != 0},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(XtName(c.widget), c.name);
        EXPECT_TRUE(c.right_class) << c.name;
        EXPECT_TRUE(XtIsManaged(c.widget)) << c.name;
        EXPECT_EQ(XtParent(c.widget), box) << c.name;
    }
    EXPECT_EQ(XtHasCallbacks(quiet, XmNactivateCallback), XtCallbackHasNone);

    // The button's own action, the gadget's callback list and the toggle's
    // state change fire the callbacks with the client data.
    XButtonEvent event = {};
    // A hand-made release event with only the type, display and window filled in; the remaining
    // fields stay zero. It stands in for a mouse click, so the test does not depend on where the
    // pointer is.
    event.type = ButtonRelease;
    event.display = display;
    event.window = XtWindow(button);
    g_log = {};
    // ArmAndActivate runs the arm and disarm lists as well as the activate list. The count of
    // exactly 1 therefore also shows that the builder put the callback on the activate list alone.
    XtCallActionProc(button, "ArmAndActivate", reinterpret_cast<XEvent*>(&event), nullptr, 0);
    settle();
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.data, &marker);
    EXPECT_EQ(g_log.reason, XmCR_ACTIVATE);
    EXPECT_EQ(g_log.widget, button);
    g_log = {};
    // A gadget has no window or translations to send an action to, so its callback list is called
    // directly. The reason comes from the test's own structure here, which is why only the count,
    // the client data and the widget are checked.
    XmPushButtonCallbackStruct activate = {};
    activate.reason = XmCR_ACTIVATE;
    activate.event = reinterpret_cast<XEvent*>(&event);
    XtCallCallbacks(gadget, XmNactivateCallback, &activate);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.data, &marker);
    EXPECT_EQ(g_log.widget, gadget);
    g_log = {};
    // The last argument asks for notification, so the value-changed callbacks run as they would
    // for a click. With False the state would change silently and the log would stay empty.
    XmToggleButtonGadgetSetState(toggle, True, True);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.reason, XmCR_VALUE_CHANGED);
    EXPECT_EQ(g_log.widget, toggle);
}

TEST_F(MotifUtil, MenuBuildersAppendTheirSuffixes) {
    Widget shell = new_shell();
    Widget bar = XmCreateMenuBar(shell, const_cast<char*>("bar"), nullptr, 0);
    XtManageChild(bar);

    Widget cascade = nullptr;
    // From the base name "edit" come two widgets: the pane "editPD", which is returned, and the
    // cascade button "editB", which goes out through the pointer. XmNsubMenuId on the button has
    // to point at the pane, or pressing it would post nothing.
    Widget pulldown = create_cascade_menu(bar, &cascade, "edit");
    ASSERT_NE(cascade, nullptr);
    EXPECT_STREQ(XtName(pulldown), "editPD");
    EXPECT_STREQ(XtName(cascade), "editB");
    EXPECT_TRUE(XmIsCascadeButton(cascade));
    EXPECT_TRUE(XtIsManaged(cascade));
    Widget submenu = nullptr;
    XtVaGetValues(cascade, XmNsubMenuId, &submenu, nullptr);
    EXPECT_EQ(submenu, pulldown);
    unsigned char type = 0;
    XtVaGetValues(pulldown, XmNrowColumnType, &type, nullptr);
    EXPECT_EQ(type, XmMENU_PULLDOWN);

    Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
    // The builder has two overloads that differ only in the order of the name and the pane
    // pointer. Each round uses one of them and expects the same result. Both rounds give their
    // widgets the same names under the same form, which Xt allows.
    for (int order = 0; order < 2; ++order) {
        Widget pane = nullptr;
        Widget option_menu = order == 0 ? create_option_menu(form, &pane, "units") : create_option_menu(form, "units", &pane);
        ASSERT_NE(pane, nullptr);
        EXPECT_STREQ(XtName(option_menu), "unitsOM");
        EXPECT_STREQ(XtName(pane), "unitsPD");
        XtVaGetValues(option_menu, XmNrowColumnType, &type, nullptr);
        EXPECT_EQ(type, XmMENU_OPTION);
        XtVaGetValues(option_menu, XmNsubMenuId, &submenu, nullptr);
        EXPECT_EQ(submenu, pane);
        EXPECT_TRUE(XtIsManaged(option_menu));

        Widget first = create_push_gadget(pane, "pointsB", nullptr, nullptr);
        Widget second = create_push_gadget(pane, "inchesB", nullptr, nullptr);
        // Going to the second entry and then back to the first means that at least one of the two
        // calls has to change the choice, so a setter without effect cannot pass.
        set_option_menu_choice(option_menu, second);
        EXPECT_EQ(option_menu_choice(option_menu), second);
        set_option_menu_choice(option_menu, first);
        EXPECT_EQ(option_menu_choice(option_menu), first);
    }

    // A base name too long for the name buffer is cut, never overrun.
    std::string long_name(300, 'n');
    // Both names are expected to fill the buffer up to its terminator. The suffix has to fit
    // within that limit too, so neither "PD" nor "B" may push a name past WIDGET_NAME_BUFFER_SIZE
    // - 1 characters.
    Widget long_cascade = nullptr;
    Widget long_pulldown = create_cascade_menu(bar, &long_cascade, long_name.c_str());
    EXPECT_EQ(strlen(XtName(long_pulldown)), static_cast<size_t>(WIDGET_NAME_BUFFER_SIZE - 1));
    EXPECT_EQ(strlen(XtName(long_cascade)), static_cast<size_t>(WIDGET_NAME_BUFFER_SIZE - 1));
}

TEST_F(MotifUtil, PromptDialogServesItsFourButtonsWithOneCallback) {
    Widget shell = new_shell();
    XtRealizeWidget(shell);
    int marker = 0;
    // What comes back is a small allocated holder with the dialog widget in it, not the widget
    // itself. The caller owns the holder and releases it with QLfree at the end; the dialog is
    // destroyed along with its shell.
    Widget* holder = create_prompt_dialog(shell, "gotoDialog", logging_callback, &marker);
    ASSERT_NE(holder, nullptr);
    Widget dialog = *holder;
    EXPECT_STREQ(XtName(dialog), "gotoDialog");
    EXPECT_EQ(XmIsSelectionBox(dialog), True);
    // Starts as True so that a failed read cannot pass for the wanted False. Motif's default would
    // take the dialog down on OK or Cancel, before the callback could decide whether the input was
    // acceptable.
    Boolean auto_unmanage = True;
    XtVaGetValues(dialog, XmNautoUnmanage, &auto_unmanage, nullptr);
    EXPECT_FALSE(auto_unmanage);
    // A Motif prompt dialog creates its Apply button unmanaged, so the fourth button shows only if
    // the builder manages it.
    EXPECT_TRUE(XtIsManaged(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON)));

    XtManageChild(dialog);
    settle();
    // OK, Apply and Cancel through their buttons.
    struct Case {
        unsigned char child;
        int reason;
    } cases[] = {{XmDIALOG_OK_BUTTON, XmCR_OK}, {XmDIALOG_APPLY_BUTTON, XmCR_APPLY}, {XmDIALOG_CANCEL_BUTTON, XmCR_CANCEL}};
    for (const Case& c : cases) {
        g_log = {};
        Widget button = XmSelectionBoxGetChild(dialog, c.child);
        XButtonEvent event = {};
        event.type = ButtonRelease;
        event.display = display;
        event.window = XtWindow(button);
        XmPushButtonCallbackStruct activate = {};
        // The button itself reports XmCR_ACTIVATE. The selection box's own handler on that button
        // turns the press into the dialog's OK, Apply or Cancel callback, so the reason checked
        // below is one the test did not supply.
        activate.reason = XmCR_ACTIVATE;
        activate.event = reinterpret_cast<XEvent*>(&event);
        activate.click_count = 1;
        XtCallCallbacks(button, XmNactivateCallback, &activate);
        EXPECT_EQ(g_log.calls, 1) << c.reason;
        EXPECT_EQ(g_log.reason, c.reason);
        EXPECT_EQ(g_log.data, &marker);
        EXPECT_TRUE(XtIsManaged(dialog)) << "the dialog stays until its callback closes it";
    }
    // Help goes up from the pressed widget to the first help callback.
    g_log = {};
    XmAnyCallbackStruct help = {};
    help.reason = XmCR_HELP;
    XtCallCallbacks(dialog, XmNhelpCallback, &help);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.reason, XmCR_HELP);
    EXPECT_EQ(g_log.data, &marker);
    QLfree(holder);
}

// ---- titles and texts ----

TEST_F(MotifUtil, CompoundStringsKeepLineBreaksFollowedByText) {
    // A carriage return counts as a line break just as a newline does. A break with nothing but
    // blanks after it is dropped while the blanks stay, so "one\n   " becomes "one   ". Breaks
    // that have text somewhere after them are all kept, even two in a row or one at the very
    // start.
    struct Case {
        const char* text;
        const char* lines;
    } cases[] = {
        {"one\ntwo", "one\ntwo"},  {"one\rtwo", "one\ntwo"}, {"one\n   ", "one   "},
        {"one\n\ntwo", "one\n\ntwo"}, {"", ""},            {"\nlate", "\nlate"},
    };
    for (const Case& c : cases) {
        XmString string = text_to_compound_string(c.text);
        EXPECT_EQ(compound_text(string), c.lines) << c.text;
        XmStringFree(string);
    }
}

TEST_F(MotifUtil, ShellAndDialogTitles) {
    Widget shell = new_shell();
    // One call sets both the title and the icon name, so the window reads the same open or
    // iconified.
    set_shell_title(shell, "book.ql4");
    char* title = nullptr;
    char* icon = nullptr;
    XtVaGetValues(shell, XmNtitle, &title, XmNiconName, &icon, nullptr);
    EXPECT_STREQ(title, "book.ql4");
    EXPECT_STREQ(icon, "book.ql4");

    Widget dialog = XmCreatePromptDialog(shell, const_cast<char*>("named"), nullptr, 0);
    set_dialog_title(dialog, "Goto Cell");
    // The dialog title is a compound string which the test has to free after reading it. The
    // shell's title and icon name above are plain pointers to the shell's own strings and must not
    // be freed.
    XmString dialog_title = nullptr;
    XtVaGetValues(dialog, XmNdialogTitle, &dialog_title, nullptr);
    EXPECT_EQ(compound_text(dialog_title), "Goto Cell");
    XmStringFree(dialog_title);
}

TEST_F(MotifUtil, FileDialogTakesTheBaseDirectoryOnlyOnce) {
    // A writable array, since mkdtemp replaces the X characters in place and the result is used as
    // the path from here on.
    char directory[] = "/tmp/qell-fsb-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string txt = std::string(directory) + "/a.txt";
    std::string csv = std::string(directory) + "/b.csv";
    // One empty file for each pattern used below. A list of exactly one entry then shows that the
    // pattern was applied, where a missing filter would list two.
    for (const std::string& path : {txt, csv}) {
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fclose(file);
    }
    Settings* settings = settings_record();
    // The setting points at a local array, not at allocated memory. The first
    // set_file_dialog_pattern call uses it and sets the pointer to null, and it has to do so
    // without freeing the array.
    settings->baseDirectory = directory;
    // As at the start of a run, whatever file dialogs earlier tests opened.
    restart_file_dialog_directory();

    Widget shell = new_shell();
    Widget dialog = XmCreateFileSelectionDialog(shell, const_cast<char*>("openDialog"), nullptr, 0);
    set_file_dialog_pattern(dialog, "*.txt");
    EXPECT_EQ(settings->baseDirectory, nullptr);
    XmString dir = nullptr, pattern = nullptr;
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(dialog, XmNdirectory, &dir, XmNpattern, &pattern, XmNfileListItems, &items, XmNfileListItemCount,
                  &count, nullptr);
    // Motif gives the directory with a slash at the end and mkdtemp gives it without one, so
    // trailing slashes are removed before the comparison.
    std::string shown = compound_text(dir);
    while (!shown.empty() && shown.back() == '/') shown.pop_back();
    EXPECT_EQ(shown, directory);
    EXPECT_EQ(compound_text(pattern), "*.txt");
    ASSERT_EQ(count, 1);
    // List items hold the full path, not just the file name, and so they are compared with the
    // whole of txt.
    EXPECT_EQ(compound_text(items[0]), txt);
    // The directory and the pattern are copies made for the caller and are freed here. The item
    // table still belongs to the dialog and is left alone.
    XmStringFree(dir);
    XmStringFree(pattern);

    // Later calls change the pattern only.
    char other[] = "/";
    // A different directory, so that wrongly taking it up would show twice: in the directory read
    // back and in a list that no longer holds b.csv.
    settings->baseDirectory = other;
    set_file_dialog_pattern(dialog, "*.csv");
    XtVaGetValues(dialog, XmNdirectory, &dir, XmNfileListItems, &items, XmNfileListItemCount, &count, nullptr);
    shown = compound_text(dir);
    while (!shown.empty() && shown.back() == '/') shown.pop_back();
    EXPECT_EQ(shown, directory);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(compound_text(items[0]), csv);
    XmStringFree(dir);
    // The second call leaves the setting in place, so the test has to clear it before the local
    // array behind it goes away.
    settings->baseDirectory = nullptr;
    unlink(txt.c_str());
    unlink(csv.c_str());
    rmdir(directory);
}

// ---- focus, depth, sensitivity, background ----

TEST_F(MotifUtil, KeyboardFocusGoesToTheWidgetAndItsWindow) {
    Widget shell = new_shell();
    Widget box = XmCreateRowColumn(shell, const_cast<char*>("box"), nullptr, 0);
    XtManageChild(box);
    Widget first = XmCreateTextField(box, const_cast<char*>("first"), nullptr, 0);
    Widget second = XmCreateTextField(box, const_cast<char*>("second"), nullptr, 0);
    XtManageChild(first);
    XtManageChild(second);
    XtRealizeWidget(shell);
    settle();
    // The second field is chosen because Motif gives the focus to the first one by default, so a
    // call that did nothing would fail. The shell has to be realized and settled by now, as X
    // accepts the input focus only for a window that is viewable.
    set_keyboard_focus(second);
    settle();
    // Two separate things are checked: Motif's record of which widget has the focus within the
    // shell, and the server's record of which window receives the keys. RevertToNone means that no
    // other window inherits the focus if this one goes away.
    EXPECT_EQ(XmGetFocusWidget(shell), second);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, XtWindow(second));
    EXPECT_EQ(revert, RevertToNone);

    EXPECT_EQ(widget_depth(second), DefaultDepth(display, DefaultScreen(display)));
    set_sensitive(first, 0);
    EXPECT_FALSE(XtIsSensitive(first));
    set_sensitive(first, 1);
    EXPECT_TRUE(XtIsSensitive(first));
    // An arbitrary pixel value. It is only stored in the widget and read back, so no colour has to
    // be allocated for it.
    set_widget_background(first, 0x123456);
    EXPECT_EQ(widget_background(first), 0x123456u);
}

// ---- the busy cursor ----

#ifdef QELL_TEST_XFIXES
TEST_F(MotifUtil, BusyCursorNestsAndReachesGraphWindows) {
    WorkbookWindow* window = new_window();
    ASSERT_NE(window, nullptr);
    Widget graph_shell = new_shell(200, 150, 1000, 700);
    Widget area = XmCreateDrawingArea(graph_shell, const_cast<char*>("geGraphArea"), nullptr, 0);
    XtManageChild(area);
    XtRealizeWidget(graph_shell);
    // A graph window made by hand with only the shell and drawing area filled in, entered in slot
    // 3 of the window's table. It lives on the stack, so the slot is set back to null both on the
    // skip path and at the end.
    GraphWindow viewer = {};
    viewer.shell = graph_shell;
    viewer.drawingArea = area;
    window->graph_viewers[3] = &viewer;
    settle();

    // Both windows are raised before the pointer goes over them, so that
    // windows of tests running beside this one do not come between.
    auto pointer_over = [&](Widget widget, CursorImage* image) {
        // Climbing to the topmost ancestor finds the shell, since raising a child window would not
        // bring its top-level window forward. The pointer then goes to (3,3) inside the widget,
        // and the server shows the cursor of the window found there, or its nearest ancestor's if
        // it has none.
        Widget shell = widget;
        while (XtParent(shell)) shell = XtParent(shell);
        XRaiseWindow(display, XtWindow(shell));
        XWarpPointer(display, None, XtWindow(widget), 0, 0, 0, 0, 3, 3);
        return pointer_cursor(display, image);
    };
    // Taken before anything is changed, as the reference for "no busy cursor". The two windows are
    // recorded separately because their ordinary cursors need not be the same.
    CursorImage plain, plain_graph;
    if (!pointer_over(window->shell, &plain)) {
        window->graph_viewers[3] = nullptr;
        GTEST_SKIP() << "no XFIXES";
    }
    ASSERT_TRUE(pointer_over(graph_shell, &plain_graph));

    // One call on the workbook window has to reach the viewer in its table as well, which the
    // comparison of the graph shell's cursor with busy proves below.
    set_busy_cursor(window, 1);
    CursorImage busy;
    ASSERT_TRUE(pointer_over(window->shell, &busy));
    EXPECT_NE(busy, plain);
    EXPECT_EQ(busy.width, 16);
    EXPECT_EQ(busy.height, 16);
    EXPECT_EQ(busy.xhot, 7);
    EXPECT_EQ(busy.yhot, 7);
    for (unsigned long pixel : busy.pixels)  // black, white or outside the mask
        EXPECT_TRUE(pixel == 0xff000000ul || pixel == 0xfffffffful || pixel == 0) << std::hex << pixel;
    CursorImage shown;
    ASSERT_TRUE(pointer_over(graph_shell, &shown));
    EXPECT_EQ(shown, busy);

    // A nested pair leaves the cursor busy; the outer "off" removes it.
    set_busy_cursor(window, 1);
    // Traced as a nesting level, the calls go from 1 to 2 and back to 1, which still shows the
    // busy cursor; only the next "off" reaches 0 and restores the cursors of both windows.
    set_busy_cursor(window, 0);
    ASSERT_TRUE(pointer_over(window->shell, &shown));
    EXPECT_EQ(shown, busy);
    set_busy_cursor(window, 0);
    ASSERT_TRUE(pointer_over(window->shell, &shown));
    EXPECT_EQ(shown, plain);
    ASSERT_TRUE(pointer_over(graph_shell, &shown));
    EXPECT_EQ(shown, plain_graph);
    // An unmatched "off" changes nothing; the next "on" works as ever.
    set_busy_cursor(window, 0);
    // If the unmatched "off" took the level down to -1, this "on" would only bring it back to 0
    // and the busy cursor would not appear.
    set_busy_cursor(window, 1);
    ASSERT_TRUE(pointer_over(window->shell, &shown));
    EXPECT_EQ(shown, busy);
    set_busy_cursor(window, 0);

    // Resetting the graph windows has to leave the main window as it is: the graph shell shows its
    // ordinary cursor again while the main window keeps the busy one. The later None removes the
    // main window's own cursor, so that it takes its parent's.
    define_window_cursor(window, make_busy_cursor());
    reset_graph_window_cursors(window);
    ASSERT_TRUE(pointer_over(graph_shell, &shown));
    EXPECT_EQ(shown, plain_graph);
    ASSERT_TRUE(pointer_over(window->shell, &shown));
    EXPECT_EQ(shown, busy);
    define_window_cursor(window, None);

    set_crosshair_cursor(&viewer);
    CursorImage crosshair;
    ASSERT_TRUE(pointer_over(area, &crosshair));
    EXPECT_NE(crosshair, plain_graph);
    EXPECT_NE(crosshair, busy);
    window->graph_viewers[3] = nullptr;
}
#endif

// ---- GC sets and drawing ----

// The pixels of a drawable's area, row by row.
std::vector<std::vector<unsigned long>> read_pixels(Display* display, Drawable drawable, int x, int y, int width,
                                                    int height) {
    // XGetImage waits for the server, so drawing requested earlier on this connection is already
    // done. In a window, parts covered by other windows give undefined contents, which is why
    // tests raise the shell before reading it. The result is indexed as rows[y][x], relative to
    // the given corner.
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<std::vector<unsigned long>> rows(static_cast<size_t>(height), std::vector<unsigned long>(static_cast<size_t>(width)));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) rows[row][column] = XGetPixel(image, column, row);
    XDestroyImage(image);
    return rows;
}

// The caller frees the GC. The drawable settles the screen and depth that the GC may be used with,
// so it must match the one drawn in later.
GC solid_gc(Display* display, Drawable drawable, unsigned long pixel) {
    XGCValues values = {};
    values.foreground = pixel;
    return XCreateGC(display, drawable, GCForeground, &values);
}

TEST_F(MotifUtil, BevelIsLimitedToHalfTheBoxAndDrawnTopLeftThenBottomRight) {
    Window root = DefaultRootWindow(display);
    int depth = DefaultDepth(display, DefaultScreen(display));
    // A pixmap cannot be covered by other windows, so each of its pixels can be compared reliably.
    Pixmap pixmap = XCreatePixmap(display, root, 20, 12, static_cast<unsigned>(depth));
    const unsigned long ground = 0x808080, top = 0xffffff, bottom = 0x000000;
    GC fill = solid_gc(display, pixmap, ground);
    GC top_gc = solid_gc(display, pixmap, top);
    GC bottom_gc = solid_gc(display, pixmap, bottom);

    // Thickness 5 on a box 8 wide and 6 high: three strips on each side.
    XFillRectangle(display, pixmap, fill, 0, 0, 20, 12);
    draw_bevel(display, pixmap, top_gc, bottom_gc, 5, 2, 3, 8, 6);
    // The box as drawn, T for the top GC and B for the bottom one. The number of strips is the
    // smallest of 5, 8 / 2 and 6 / 2, which is 3. Each strip's top and left lines keep the corners
    // where they meet the bottom and right lines: row 0 is T up to its last column and row 5
    // starts with T.
    const char* expected[] = {
        "TTTTTTTT", "TTTTTTTB", "TTTTTTBB", "TTTBBBBB", "TTBBBBBB", "TBBBBBBB",
    };
    auto pixels = read_pixels(display, pixmap, 0, 0, 20, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            // The box covers columns 2 to 9 and rows 3 to 8. The surrounding pixels are compared
            // too, so a line one pixel too long shows up as a change of the ground colour.
            bool inside = x >= 2 && x < 10 && y >= 3 && y < 9;
            unsigned long want = !inside ? ground : expected[y - 3][x - 2] == 'T' ? top : bottom;
            EXPECT_EQ(pixels[y][x], want) << x << "," << y;
        }

    // Thickness 1 on a wide box: a one-pixel frame with the interior untouched.
    XFillRectangle(display, pixmap, fill, 0, 0, 20, 12);
    draw_bevel(display, pixmap, top_gc, bottom_gc, 1, 0, 0, 20, 12);
    pixels = read_pixels(display, pixmap, 0, 0, 20, 12);
    // The corners (19,0) and (0,11) belong to the top GC, and their neighbours (19,1) and (1,11)
    // are the first pixels of the bottom GC.
    EXPECT_EQ(pixels[0][19], top);
    EXPECT_EQ(pixels[11][0], top);
    EXPECT_EQ(pixels[11][1], bottom);
    EXPECT_EQ(pixels[1][19], bottom);
    EXPECT_EQ(pixels[5][5], ground);

    // Nothing at all for a box too small for one strip.
    XFillRectangle(display, pixmap, fill, 0, 0, 20, 12);
    // A width of 1 halves to 0 strips whatever the thickness or height, and a thickness of 0 gives
    // no strips in a box of any size.
    draw_bevel(display, pixmap, top_gc, bottom_gc, 3, 4, 4, 1, 8);
    draw_bevel(display, pixmap, top_gc, bottom_gc, 0, 4, 4, 8, 8);
    pixels = read_pixels(display, pixmap, 0, 0, 20, 12);
    for (const auto& row : pixels)
        for (unsigned long pixel : row) EXPECT_EQ(pixel, ground);

    XFreeGC(display, fill);
    XFreeGC(display, top_gc);
    XFreeGC(display, bottom_gc);
    XFreePixmap(display, pixmap);
}

// GCs that were never made are null in a zeroed set and are skipped. The freed pointers stay in
// the set, so a caller that goes on using it has to clear them itself.
void free_gcs(Display* display, GcSet* set) {
    for (GC gc : {set->text_gc, set->top_shadow_gc, set->bottom_shadow_gc, set->fill_gc, set->highlight_gc,
                  set->plain_gc, set->grid_gc, set->selection_gc, set->cursor_gc})
        if (gc) XFreeGC(display, gc);
}

unsigned long gc_value(Display* display, GC gc, unsigned long mask, XGCValues* values) {
    *values = {};
    // Xlib answers this from its own copy of the GC. Only the fields named in the mask are filled
    // in; the others keep the zero assigned above, so each check has to ask for the field it
    // reads.
    XGetGCValues(display, gc, mask, values);
    return mask;
}

TEST_F(MotifUtil, GcSetTakesTheWidgetColoursAndDrawsHeaderBoxes) {
    Widget shell = new_shell(200, 80, 1040, 40);
    // The colours are given as plain pixel values and all four differ, so a mix-up between the
    // foreground, the background and the two shadows cannot go unnoticed.
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNforeground, 0x0000ff), ++n;
    XtSetArg(args[n], XmNbackground, 0xc0c0c0), ++n;
    XtSetArg(args[n], XmNtopShadowColor, 0xffffff), ++n;
    XtSetArg(args[n], XmNbottomShadowColor, 0x404040), ++n;
    Widget form = XmCreateForm(shell, const_cast<char*>("form"), nullptr, 0);
    XtManageChild(form);
    Widget model = XmCreatePushButton(form, const_cast<char*>("borderButton"), args, n);
    XtManageChild(model);
    Widget area = XmCreateDrawingArea(form, const_cast<char*>("area"), nullptr, 0);
    XtVaSetValues(area, XmNwidth, 120, XmNheight, 40, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, model,
                  nullptr);
    XtManageChild(area);
    XtRealizeWidget(shell);
    XRaiseWindow(display, XtWindow(shell));
    settle();

    GcSet set = {};
    // An address that is certainly not a font, there to tell a pointer that was cleared from one
    // that was never touched. It must not be dereferenced.
    set.font = reinterpret_cast<XFontStruct*>(1);  // read_widget_colors clears it
    read_widget_colors(&set, model);
    EXPECT_EQ(set.foreground, 0x0000ffu);
    EXPECT_EQ(set.background, 0xc0c0c0u);
    EXPECT_EQ(set.top_shadow, 0xffffffu);
    EXPECT_EQ(set.bottom_shadow, 0x404040u);
    EXPECT_EQ(set.font, nullptr);
    EXPECT_EQ(set.background_pixmap, static_cast<Pixmap>(XmUNSPECIFIED_PIXMAP));
    // The font is loaded between the two calls on purpose. read_widget_colors sets the pointer to
    // null, so loading earlier would lose the font, and create_gc_set needs it to be there for the
    // text GC.
    set.font = XLoadQueryFont(display, "fixed");
    ASSERT_NE(set.font, nullptr);
    create_gc_set(&set, model);

    XGCValues values;
    gc_value(display, set.text_gc, GCForeground | GCBackground | GCFont, &values);
    EXPECT_EQ(values.foreground, 0x0000ffu);
    EXPECT_EQ(values.background, 0xc0c0c0u);
    EXPECT_EQ(values.font, set.font->fid);
    // The fill GC has the two colours the other way round: it paints in the widget's background
    // colour, so boxes are cleared to the colour of the button they imitate.
    gc_value(display, set.fill_gc, GCForeground | GCBackground, &values);
    EXPECT_EQ(values.foreground, 0xc0c0c0u);
    EXPECT_EQ(values.background, 0x0000ffu);
    gc_value(display, set.top_shadow_gc, GCForeground | GCBackground | GCFillStyle, &values);
    EXPECT_EQ(values.foreground, 0xffffffu);
    EXPECT_EQ(values.background, 0x0000ffu);
    EXPECT_EQ(values.fill_style, FillSolid);
    gc_value(display, set.bottom_shadow_gc, GCForeground, &values);
    EXPECT_EQ(values.foreground, 0x404040u);
    gc_value(display, set.plain_gc, GCForeground | GCBackground, &values);
    EXPECT_EQ(values.foreground, 0x0000ffu);
    ASSERT_EQ(DefaultVisual(display, DefaultScreen(display))->c_class, TrueColor);
    // Exclusive-or with all planes set inverts every pixel, and drawing the same shape twice
    // restores what was there. At a depth of 24 the foreground is (1 << 24) - 1, which is
    // 0xffffff.
    gc_value(display, set.highlight_gc, GCFunction | GCForeground, &values);
    EXPECT_EQ(values.function, GXxor);
    EXPECT_EQ(values.foreground, (1ul << DefaultDepth(display, DefaultScreen(display))) - 1);

    // A header box: bevel corners, fill, and the text in the foreground.
    Window drawable = XtWindow(area);
    const int x = 10, y = 5, width = 60, height = 24;
    for (int pressed = 0; pressed <= 1; ++pressed) {
        // With the box at (10,5), 60 wide and 24 high, the points checked are (12,6) and (13,7) on
        // the raised side, (67,27) on the sunk side and (15,8) in the fill just inside the bevel.
        // The pressed state only swaps the two shadow colours.
        draw_header_box(display, drawable, &set, "W", x, y, width, height, 1, pressed);
        auto pixels = read_pixels(display, drawable, 0, 0, 120, 40);
        unsigned long raised = pressed ? 0x404040 : 0xffffff, sunk = pressed ? 0xffffff : 0x404040;
        EXPECT_EQ(pixels[y + 1][x + 2], raised) << pressed;
        EXPECT_EQ(pixels[y + 2][x + 3], raised) << pressed;
        EXPECT_EQ(pixels[y + height - 2][x + width - 3], sunk) << pressed;
        EXPECT_EQ(pixels[y + 3][x + 5], 0xc0c0c0u) << pressed;
        int text_pixels = 0;
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                if (pixels[row][column] == 0x0000ff) {
                    // For a character 6 pixels wide the bounds are 10 + 27 = 37 and 10 + 33 + 1 =
                    // 44, so its pixels have to lie in columns 37 to 43. The added 1 allows for
                    // the halves being rounded.
                    ++text_pixels;
                    // Centred: within the middle of the box.
                    EXPECT_GE(column, x + (width - XTextWidth(set.font, "W", 1)) / 2);
                    EXPECT_LT(column, x + (width + XTextWidth(set.font, "W", 1)) / 2 + 1);
                }
        EXPECT_GT(text_pixels, 0) << pressed;
    }
    // Text wider than the box is left out; the box is still drawn.
    draw_header_box(display, drawable, &set, "WWWWWWWWWWWWWWWWWWWW", x, y, width, height, 0, 0);
    auto pixels = read_pixels(display, drawable, 0, 0, 120, 40);
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) EXPECT_NE(pixels[row][column], 0x0000ffu);
    EXPECT_EQ(pixels[y + 1][x + 2], 0xffffffu);
    XFreeFont(display, set.font);
    free_gcs(display, &set);
}

// A header label is the server's drawing of the label in the set's font at
// its size, whatever the height of its button (a row of a zoomed view): a
// button lower than the font shows it whole when the characters' ink fits,
// centred by the ink and over the bevel, and none when the ink does not fit.
// Characters that reach back before their pen position (an italic f or j)
// come out as the server draws them.
TEST_F(MotifUtil, HeaderLabelIsTheFontsOwnDrawingInAButtonOfAnyHeight) {
    Widget shell = new_shell(300, 120, 40, 40);
    Widget area = XmCreateDrawingArea(shell, const_cast<char*>("area"), nullptr, 0);
    XtVaSetValues(area, XmNwidth, 300, XmNheight, 120, nullptr);
    XtManageChild(area);
    XtRealizeWidget(shell);
    XRaiseWindow(display, XtWindow(shell));
    settle();
    const Window window = XtWindow(area);
    for (const char* name : {"fixed", "-adobe-times-medium-i-normal--14-*-*-*-p-*-iso8859-1"}) {
        // Put together by hand with just the font, the text GC and, further down, the fill and
        // shadow GCs, in place of a set made from a widget.
        GcSet set = {};
        set.foreground = 0x0000ff;
        set.font = XLoadQueryFont(display, name);
        if (!set.font) {
            // Reported as a failure without leaving the test, so the remaining font is still
            // tried.
            ADD_FAILURE() << "no font " << name;
            continue;
        }
        set.text_gc = solid_gc(display, window, set.foreground);
        XSetFont(display, set.text_gc, set.font->fid);
        for (const char* text : {"16383", "fjAMJ", "Wf1"}) {
            const int length = static_cast<int>(strlen(text));
            const int text_width = XTextWidth(set.font, text, length);
            const int text_height = set.font->ascent + set.font->descent;
            XCharStruct ink;
            int direction = 0, ascent = 0, descent = 0;
            // The font's ascent and descent are the same for every label, while ink gives the
            // extent of the pixels these particular characters set. The difference between the two
            // is what lets a label show in a button lower than the font.
            XTextExtents(set.font, text, length, &direction, &ascent, &descent, &ink);
            const int ink_height = ink.ascent + ink.descent;
            // The heights below are meant to be three different cases. If the ink were as high as
            // the font, the middle one would no longer be a button lower than the font.
            ASSERT_LT(ink_height, text_height) << name;
            // Taller than the font, as low as the ink, one pixel lower.
            for (int height : {text_height + 10, ink_height, ink_height - 1}) {
                SCOPED_TRACE(std::string(name) + " " + text + " " + std::to_string(height));
                const int x = 10, y = 10, width = 280;
                XSetWindowBackground(display, window, 0xc0c0c0);
                XClearWindow(display, window);
                set.fill_gc = solid_gc(display, window, 0xc0c0c0);
                // With the shadows in the fill colour the whole box has a single colour, so each
                // pixel in the text colour belongs to the label, even where it lies over the
                // bevel.
                set.top_shadow_gc = set.bottom_shadow_gc = set.fill_gc;
                draw_header_box(display, window, &set, text, x, y, width, height, 1, 0);
                XFreeGC(display, set.fill_gc);
                const auto pixels = read_pixels(display, window, 0, 0, 300, 120);

                // The server's drawing of the label in a bitmap of the
                // font's height, its pen at pad, its baseline at the font's
                // ascent (ink may reach before the pen and past the width).
                const int pad = 10, bitmap_width = text_width + 2 * pad;
                // One plane is enough, since only set and unset pixels matter. A new pixmap has
                // undefined contents, so it is filled with 0 before the text is drawn with 1.
                Pixmap full = XCreatePixmap(display, window, static_cast<unsigned>(bitmap_width),
                                            static_cast<unsigned>(text_height), 1);
                GC bits = XCreateGC(display, full, 0, nullptr);
                XSetForeground(display, bits, 0);
                XFillRectangle(display, full, bits, 0, 0, static_cast<unsigned>(bitmap_width),
                               static_cast<unsigned>(text_height));
                XSetForeground(display, bits, 1);
                XSetFont(display, bits, set.font->fid);
                XDrawString(display, full, bits, pad, set.font->ascent, text, length);
                XImage* image = XGetImage(display, full, 0, 0, static_cast<unsigned>(bitmap_width),
                                          static_cast<unsigned>(text_height), 1, XYPixmap);
                ASSERT_NE(image, nullptr);
                const bool shown = height >= ink_height;
                // Centred by the font when the font fits, otherwise by the ink. At text_height +
                // 10 the baseline is 10 + 5 + the font's ascent. At ink_height nothing is left to
                // share out, so it is 10 + ink.ascent and the ink fills the box from top to
                // bottom.
                const int baseline = height >= text_height ? y + (height - text_height) / 2 + set.font->ascent
                                                           : y + (height - ink_height) / 2 + ink.ascent;
                // Where the bitmap's corner falls in the window. A label 30 wide in the box of 280
                // has its pen at 10 + 125 = 135, and the bitmap starts pad pixels before that, at
                // 125.
                const int left = x + (width - text_width) / 2 - pad, top = baseline - set.font->ascent;
                int drawn_ink = 0, wrong = 0;
                for (int row = 0; row < 120; ++row)
                    for (int column = 0; column < 300; ++column) {
                        const int i = column - left, j = row - top;
                        // The range checks come before XGetPixel because i and j lie outside the
                        // bitmap for much of the window. Comparing the whole window area also
                        // catches ink drawn beyond the place where the label belongs.
                        const bool expected = shown && i >= 0 && i < bitmap_width && j >= 0 && j < text_height &&
                                              XGetPixel(image, i, j);
                        const bool drawn = pixels[row][column] == 0x0000ffu;
                        drawn_ink += drawn;
                        wrong += expected != drawn;
                    }
                XDestroyImage(image);
                XFreeGC(display, bits);
                XFreePixmap(display, full);
                // Needed beside the count of wrong pixels: two blank pictures would agree with
                // each other, and a label expected to show would pass without being drawn.
                EXPECT_EQ(drawn_ink > 0, shown);
                EXPECT_EQ(wrong, 0);
            }
        }
        XFreeGC(display, set.text_gc);
        XFreeFont(display, set.font);
    }
}

TEST_F(MotifUtil, CursorGcsUseThePaletteAndSettingsAndStippleOnMonochrome) {
    WorkbookWindow* window = new_window();
    ASSERT_NE(window, nullptr);
    Workbook* book = workbook_by_number(window->workbook);
    // The grid colour is an index into the window's palette and not a pixel value: entry 5 holds
    // 0x00aa00, and that is what the grid GC must have as its foreground.
    book->grid_color = 5;
    window->palette[5] = 0x00aa00;
    Settings* settings = settings_record();
    settings->selectForeground = 0x111111;
    settings->selectBackground = 0x222222;
    settings->cursorColor = 0x333333;
    GcSet set = {};
    // Serves as the background of the grid and cursor GCs. The selection GC takes both of its
    // colours from the settings instead.
    set.background = 0xeeeeee;
    // Both modes run on the same display with only the window's flag changed. On monochrome the
    // grid line is stippled and the selection inverts what is under it, since colours cannot set
    // them apart there; the colours stored in the GCs stay the same.
    for (int monochrome = 0; monochrome <= 1; ++monochrome) {
        window->monochrome = monochrome;
        create_cursor_gcs(window, &set, window->mainForm);
        XGCValues values;
        gc_value(display, set.grid_gc, GCForeground | GCBackground | GCFillStyle, &values);
        EXPECT_EQ(values.foreground, 0x00aa00u);
        EXPECT_EQ(values.background, 0xeeeeeeu);
        EXPECT_EQ(values.fill_style, monochrome ? FillOpaqueStippled : FillSolid);
        gc_value(display, set.selection_gc, GCForeground | GCBackground | GCFunction | GCFillStyle, &values);
        EXPECT_EQ(values.foreground, 0x111111u);
        EXPECT_EQ(values.background, 0x222222u);
        EXPECT_EQ(values.function, monochrome ? GXinvert : GXcopy);
        EXPECT_EQ(values.fill_style, monochrome ? FillStippled : FillSolid);
        gc_value(display, set.cursor_gc, GCForeground | GCBackground, &values);
        EXPECT_EQ(values.foreground, 0x333333u);
        EXPECT_EQ(values.background, 0xeeeeeeu);
        free_gcs(display, &set);
        // The GCs have just been freed, so the set must not carry the old pointers into the next
        // round.
        set.grid_gc = set.selection_gc = set.cursor_gc = nullptr;
    }
    window->monochrome = 0;
}

// ---- units and sizes ----

TEST_F(MotifUtil, LengthsShowInTheirUnitAndReadBackInPoints) {
    Widget shell = new_shell();
    Widget box = XmCreateRowColumn(shell, const_cast<char*>("box"), nullptr, 0);
    XtManageChild(box);
    Widget field = XmCreateTextField(box, const_cast<char*>("margin"), nullptr, 0);
    Widget text = XmCreateText(box, const_cast<char*>("marginText"), nullptr, 0);
    XtManageChild(field);
    XtManageChild(text);

    // Units 1 and 2 divide the points by 72 and by 28.35, unit 0 shows points and unit 3 a
    // percentage without conversion. An unknown unit such as 7 falls back to points. Three
    // significant digits are shown, so 100 / 72 = 1.3888... reads "1.39 IN".
    struct Shown {
        float points;
        int unit;
        const char* text;
    } shown[] = {
        {72.0f, 1, "1 IN"}, {28.35f, 2, "1 CM"}, {12.0f, 0, "12 PT"}, {10.0f, 3, "10 % "},
        {36.0f, 1, "0.5 IN"}, {100.0f, 1, "1.39 IN"}, {56.7f, 2, "2 CM"}, {9.0f, 7, "9 PT"},
    };
    for (Widget widget : {field, text}) {
        for (const Shown& c : shown) {
            show_length_in_unit(widget, c.points, c.unit);
            char* value = XmTextGetString(widget);
            EXPECT_STREQ(value, c.text) << c.points << " " << c.unit;
            // The insertion point has to end up behind the last character, where a user would
            // carry on typing.
            EXPECT_EQ(XmTextGetInsertionPosition(widget), static_cast<XmTextPosition>(strlen(c.text)));
            XtFree(value);
        }
    }

    // A unit in the text wins over the default, in either case and even as a single letter: "7 P"
    // is 7 points. An unknown one such as "xyz" uses the default, so 5 with unit 2 is 5 * 28.35 =
    // 141.75. Text without a number gives 0, and so does a value that is not finite: 4e307 fits a
    // double, but 72 times it does not.
    struct Read {
        const char* text;
        int default_unit;
        float points;
    } read[] = {
        {"2 cm", 0, 56.7f},  {"10", 1, 720.0f},   {"10 %", 1, 10.0f},   {"3 in", 2, 216.0f},
        {"1\"", 0, 72.0f},   {"5 pt", 1, 5.0f},   {"5 xyz", 2, 141.75f}, {"4", 0, 4.0f},
        {"2.5 Inches", 0, 180.0f}, {"1 CM", 1, 28.35f}, {"7 P", 2, 7.0f}, {"abc", 1, 0.0f}, {"", 2, 0.0f},
        {"1e999", 1, 0.0f}, {"nan", 0, 0.0f}, {"4e307 in", 0, 0.0f},
    };
    for (const Read& c : read) {
        XmTextFieldSetString(field, const_cast<char*>(c.text));
        EXPECT_FLOAT_EQ(length_from_text(field, c.default_unit), c.points) << c.text;
    }
    // What one shows, the other reads back.
    for (int unit = 0; unit <= 2; ++unit) {
        show_length_in_unit(field, 90.0f, unit);
        // 90 points are 1.25 inches, which survives the display exactly. In centimetres 90 / 28.35
        // is shown as 3.17 and reads back as about 89.87, hence the tolerance.
        EXPECT_NEAR(length_from_text(field, 0), 90.0f, 0.5f) << unit;  // three significant digits
    }
}

TEST_F(MotifUtil, PixelConversionsRoundHalfUpAndRoundTrip) {
    // No display is needed: the conversions work from the width of a zero and the line height
    // alone, so a zeroed window with these two fields set will do.
    WorkbookWindow window = {};
    window.zero_width = 8;
    window.line_height = 17;
    // Sizes are in hundredths of a character or a line. For 31 the width is 31 * 8 / 100 = 2.48,
    // giving 2 pixels, and the height 31 * 17 / 100 = 5.27, giving 5. At 6 the width of 0.48
    // rounds down to 0, and at 7 the width of 0.56 rounds up to 1.
    struct Case {
        int hundredths, column_pixels, row_pixels;
    } cases[] = {
        {100, 8, 17}, {1200, 96, 204}, {31, 2, 5}, {25, 2, 4}, {0, 0, 0}, {6, 0, 1}, {7, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(column_width_to_pixels(&window, c.hundredths), c.column_pixels) << c.hundredths;
        EXPECT_EQ(row_height_to_pixels(&window, c.hundredths), c.row_pixels) << c.hundredths;
    }
    EXPECT_EQ(pixels_to_column_width(&window, 96), 1200);
    EXPECT_EQ(pixels_to_column_width(&window, 3), 38);  // 37.5 rounds up
    EXPECT_EQ(pixels_to_row_height(&window, 17), 100);
    EXPECT_EQ(pixels_to_row_height(&window, 1), 6);  // 5.88
    // Pixels to hundredths and back give the pixels again, for every unit size.
    for (int unit = 1; unit <= 40; ++unit) {
        window.zero_width = window.line_height = unit;
        for (int pixels = 0; pixels <= 400; ++pixels) {
            ASSERT_EQ(column_width_to_pixels(&window, pixels_to_column_width(&window, pixels)), pixels) << unit;
            ASSERT_EQ(row_height_to_pixels(&window, pixels_to_row_height(&window, pixels)), pixels) << unit;
        }
    }
    // A window without font metrics yet gives 0 rather than dividing by zero.
    window.zero_width = window.line_height = 0;
    EXPECT_EQ(pixels_to_column_width(&window, 50), 0);
    EXPECT_EQ(pixels_to_row_height(&window, 50), 0);
    EXPECT_EQ(column_width_to_pixels(nullptr, 50), 0);
}

// ---- sheets ----

TEST(SheetCount, GrowsWithClearedSheetsOnTheWorkbookSetting) {
    int workbook = create_workbook();
    ASSERT_GT(workbook, 0);
    Workbook* book = workbook_by_number(workbook);
    ASSERT_EQ(book->sheet_count, 1);
    ASSERT_NE(book->sheets[0].name, nullptr);
    // Copied into a string of its own, because growing may move the sheet array and the test wants
    // to compare the name afterwards.
    std::string first_name = book->sheets[0].name;
    int capacity = book->sheet_capacity;

    ensure_sheet_count(workbook, 1);
    EXPECT_EQ(book->sheet_count, 1);
    // Still within the room allocated at creation, so the count changes while the capacity has to
    // stay as it was.
    ensure_sheet_count(workbook, 3);
    EXPECT_EQ(book->sheet_count, 3);
    EXPECT_EQ(book->sheet_capacity, capacity);
    ensure_sheet_count(workbook, 2);  // never shrinks
    EXPECT_EQ(book->sheet_count, 3);

    ensure_sheet_count(workbook, capacity + 2);
    EXPECT_EQ(book->sheet_count, capacity + 2);
    // Two sheets more than fit are asked for, and the array ends up five entries larger than
    // before, which leaves three spare ones. Starting from a capacity of 4, for example, the count
    // would be 6 and the capacity 9.
    EXPECT_EQ(book->sheet_capacity, capacity + 5);
    EXPECT_EQ(std::string(book->sheets[0].name), first_name);
    // Sheet numbers start at 1 and array positions at 0, hence the subtraction. Sheet 1 came with
    // the workbook, so the check starts at the second.
    for (int sheet = 2; sheet <= book->sheet_count; ++sheet) {
        const SheetRecord& record = book->sheets[sheet - 1];
        // Each new sheet has its default name, as a sheet inserted would
        // (letters name three sheets only).
        if (book->sheet_naming == 2) {
            ASSERT_NE(record.name, nullptr) << sheet;
            EXPECT_EQ(record.name, "Sheet" + std::to_string(sheet));
        } else if (sheet <= 3) {
            ASSERT_NE(record.name, nullptr) << sheet;
            EXPECT_EQ(record.name, std::string(1, static_cast<char>('A' + sheet - 1)));
        } else {
            EXPECT_EQ(record.name, nullptr) << sheet;
        }
        EXPECT_EQ(record.cell_count, 0) << sheet;
        EXPECT_EQ(record.options1, SHEET_OPTION_WORKBOOK) << sheet;
        // In binary 0xAA is 10 10 10 10, the value 2 in each of four two-bit fields.
        EXPECT_EQ(record.options2, 0xAA) << sheet;  // four switches, each on the workbook setting
    }
    // The spare entry at the end has to be cleared as well, or a later sheet taking it over would
    // begin with a stray name pointer.
    EXPECT_EQ(book->sheets[book->sheet_capacity - 1].name, nullptr);
    ensure_sheet_count(workbook + 500, 3);  // no such workbook: nothing
    free_workbook(workbook);
}

// ---- edit line references ----

TEST(FormulaText, TellsFormulasFromPlainNumbers) {
    // Text without a leading "=" is never a formula here. After the "=", a single sign, digits, a
    // point and one exponent with its own sign still make a plain number, even when unfinished, as
    // in "=-" or "=1e-". A second sign or exponent, an operator, a letter or a bracket makes it a
    // formula: "=--1", "=1e5e3", "=1+".
    struct Case {
        const char* text;
        int formula;
    } cases[] = {
        {"=12", 0},     {"=-1.5e+3", 0}, {"=A1", 1},   {"=1+", 1},     {"=", 1},      {"=-", 0},
        {"12", 0},      {"", 0},         {"abc", 0},   {"=1e5e3", 1},  {"=1,5", 1},   {"=2*3", 1},
        {"=1.5", 0},    {"=(1)", 1},     {"=1 2", 0},  {"=@sum", 1},   {"=e", 1},     {"=1e-", 0},
        {"=--1", 1},    {"=1E+5", 0},    {"=.5e2", 0}, {"=1e+5+1", 1}, {"=$", 0},     {"=1<2", 1},
        {"=\"x\"", 1},  {"=5%", 1},      {"=1!", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(is_formula_text(c.text), c.formula) << c.text;
    EXPECT_EQ(is_formula_text(nullptr), 0);
}

// Adds one multi-line text widget and one text field, since the edit-line functions have to treat
// both alike although they are different Motif classes. The XmText calls used here accept either.
class EditLine : public MotifUtil {
  protected:
    void SetUp() override {
        MotifUtil::SetUp();
        // The base SetUp may have skipped the test, and Google Test would still run the rest of
        // this function, creating widgets without a toolkit to support them.
        if (IsSkipped()) return;
        Widget shell = new_shell();
        Widget box = XmCreateRowColumn(shell, const_cast<char*>("box"), nullptr, 0);
        XtManageChild(box);
        widgets[0] = XmCreateText(box, const_cast<char*>("editText"), nullptr, 0);
        widgets[1] = XmCreateTextField(box, const_cast<char*>("rangeField"), nullptr, 0);
        XtManageChild(widgets[0]);
        XtManageChild(widgets[1]);
        XtRealizeWidget(shell);
        saved_smart_edit = settings_record()->smartEdit;
    }
    void TearDown() override {
        // The tests change this setting in the record shared by the whole process, so the value
        // saved in SetUp goes back before the widgets are destroyed.
        settings_record()->smartEdit = saved_smart_edit;
        MotifUtil::TearDown();
    }
    void put(Widget widget, const char* text, int position) {
        XmTextSetString(widget, const_cast<char*>(text));
        // Set after the text, because XmTextSetString moves the insertion point to the start. A
        // negative position means the end of the text.
        XmTextSetInsertionPosition(widget, position < 0 ? static_cast<XmTextPosition>(strlen(text)) : position);
    }
    std::string text_of(Widget widget) {
        char* text = XmTextGetString(widget);
        std::string result = text;
        XtFree(text);
        return result;
    }
    Widget widgets[2] = {};
    int saved_smart_edit = 1;
};

TEST_F(EditLine, ReferenceBeforeTheInsertionPoint) {
    // The reference found is the one touching the insertion point, on either side: position 5 in
    // "=SUM(A1" lies just before the A and still yields "A1". Trailing blanks are skipped. A
    // result of 1 with an empty buffer means that a reference could go here but none is present,
    // and 0 means that the text is not a formula. Without with_sheet the search stops at the "!".
    struct Case {
        const char* text;
        int position;  // -1: the end
        int with_sheet;
        int found;
        const char* reference;
    } cases[] = {
        {"=A1+B2", -1, 0, 1, "B2"},
        {"=A1+B2   ", -1, 0, 1, "B2"},
        {"=SUM(A1", 5, 0, 1, "A1"},
        {"=SUM(", -1, 0, 1, ""},
        {"=A1+Sheet1!B2", -1, 1, 1, "Sheet1!B2"},
        {"=A1+Sheet1!B2", -1, 0, 1, "B2"},
        {"=A1+B2", 2, 0, 1, "A1"},
        {"=$A$1", -1, 0, 1, "$A$1"},
        {"=my_range.x", -1, 1, 1, "my_range.x"},
        {"=SUM(A1)", -1, 0, 1, ""},
        {"plain text", -1, 0, 0, ""},
        {"=12", -1, 0, 0, ""},
    };
    for (Widget widget : widgets)
        for (const Case& c : cases) {
            put(widget, c.text, c.position);
            char buffer[REFERENCE_BUFFER_SIZE];
            // Old contents in the buffer make sure that the function writes an empty string when
            // it finds nothing, even if it returns 0.
            strcpy(buffer, "stale");
            EXPECT_EQ(reference_before_cursor(widget, buffer, c.with_sheet), c.found) << c.text;
            EXPECT_STREQ(buffer, c.reference) << c.text;
        }

    // A reference longer than the buffer is cut, never overrun.
    std::string long_reference = "=" + std::string(400, 'A');
    put(widgets[0], long_reference.c_str(), -1);
    char buffer[REFERENCE_BUFFER_SIZE];
    EXPECT_EQ(reference_before_cursor(widgets[0], buffer, 0), 1);
    EXPECT_EQ(strlen(buffer), static_cast<size_t>(REFERENCE_BUFFER_SIZE - 1));
}

TEST_F(EditLine, ReplaceAndInsertReferences) {
    // The insertion point ends up right behind the new reference, not at the end of the text:
    // "=SUM(" is 5 characters and "C3" is 2, so it stands at 7, before the bracket. In text that
    // is not a formula nothing changes while smartEdit is on; with it off, the last word is
    // replaced.
    struct Case {
        const char* text;
        int position;
        int smart_edit;
        const char* reference;
        int result;
        const char* after;
        int cursor_after;
    } cases[] = {
        {"=SUM(A1)", -1, 1, "C3", 1, "=SUM(C3)", 7},
        {"=A1+", -1, 1, "C3", 1, "=A1+C3", 6},
        {"=A1+B2 ", -1, 1, "$D$4", 1, "=A1+$D$4 ", 8},
        {"=SUM(", -1, 1, "A1..B2", 1, "=SUM(A1..B2", 11},
        {"hello", -1, 1, "C3", 0, "hello", 5},
        {"hello", -1, 0, "C3", 1, "C3", 2},
        {"hi there", -1, 0, "C3", 1, "hi C3", 5},
        {"", 0, 0, "A1", 1, "A1", 2},
    };
    for (Widget widget : widgets)
        for (const Case& c : cases) {
            settings_record()->smartEdit = c.smart_edit;
            put(widget, c.text, c.position);
            EXPECT_EQ(replace_reference_before_cursor(widget, c.reference, 0), c.result) << c.text;
            EXPECT_EQ(text_of(widget), c.after) << c.text;
            EXPECT_EQ(XmTextGetInsertionPosition(widget), c.cursor_after) << c.text;
        }

    for (Widget widget : widgets) {
        // Position 5 is between the brackets. The six characters go in there without replacing
        // anything and the insertion point moves to 5 + 6 = 11, still before the closing bracket.
        put(widget, "=SUM()", 5);
        insert_text_at_cursor(widget, "A1..B2");
        EXPECT_EQ(text_of(widget), "=SUM(A1..B2)");
        EXPECT_EQ(XmTextGetInsertionPosition(widget), 11);
    }
}

// ---- menus ----

TEST_F(MotifUtil, EditingEntriesGoInsensitiveWhileACellIsEdited) {
    WorkbookWindow* window = new_window();
    ASSERT_NE(window, nullptr);
    Widget bar = window->menuBar;
    // The test lays out a menu bar of its own: the window's cascades go first.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(bar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // A copy, because the list returned is the menu bar's own array and changes as each child is
    // destroyed; walking it directly would skip children or read stale entries.
    std::vector<Widget> own(children, children + count);
    for (Widget child : own) XtDestroyWidget(child);
    std::vector<Widget> built;
    // Adds a menu with the given entries to the bar and returns its cascade button, keeping the
    // button for removal at the end. The pane goes out through the optional pointer, for tests
    // that look up entries in it.
    auto menu = [&](const char* name, std::vector<const char*> entries, Widget* pane_out = nullptr) {
        Widget cascade = nullptr;
        Widget pane = create_cascade_menu(bar, &cascade, name);
        built.push_back(cascade);
        for (const char* entry : entries) create_push_gadget(pane, entry, nullptr, nullptr);
        if (pane_out) *pane_out = pane;
        return cascade;
    };
    Widget edit_pane = nullptr, view_pane = nullptr;
    Widget file = menu("file", {"openB"});
    Widget edit = menu("edit", {"undoB", "editCellB", "selectAllB", "nrB", "sheetNameB", "eraseB"}, &edit_pane);
    Widget view = menu("view", {"setTitlesB", "clearTitlesB", "newViewB", "zoomB"}, &view_pane);
    Widget format = menu("format", {});
    Widget help = menu("help", {"aboutB"});
    Widget copy = nullptr;
    // A submenu inside the edit pane. Its cascade button gets the name "copyB", which is why that
    // name stands among the editing entries below although no push gadget is made for it.
    Widget copy_pane = create_cascade_menu(edit_pane, &copy, "copy");
    create_push_gadget(copy_pane, "copyFormulaB", nullptr, nullptr);
    create_push_gadget(copy_pane, "copyValueB", nullptr, nullptr);

    auto sensitive = [](Widget parent, const char* name) {
        // The leading "*" lets the lookup match at any depth below the parent. A name that is not
        // found fails the test and counts as insensitive, so no null widget reaches XtIsSensitive.
        std::string path = std::string("*") + name;
        Widget widget = XtNameToWidget(parent, path.c_str());
        EXPECT_NE(widget, nullptr) << name;
        return widget && XtIsSensitive(widget);
    };
    const char* editing[] = {"undoB", "editCellB", "nrB", "eraseB", "copyB"};
    const char* kept[] = {"selectAllB", "sheetNameB"};

    // Without the menu bar built nothing changes.
    window->menu_bar_built = 0;
    set_menus_sensitive(window, 0);
    EXPECT_TRUE(sensitive(edit_pane, "undoB"));
    EXPECT_TRUE(XtIsSensitive(file));

    window->menu_bar_built = 1;
    set_menus_sensitive(window, 0);
    for (const char* name : editing) EXPECT_FALSE(sensitive(edit_pane, name)) << name;
    for (const char* name : kept) EXPECT_TRUE(sensitive(edit_pane, name)) << name;
    // A pane is not a child of the cascade button that opens it, so greying "copyB" does not by
    // itself make these two insensitive.
    EXPECT_FALSE(sensitive(copy_pane, "copyFormulaB"));
    EXPECT_FALSE(sensitive(copy_pane, "copyValueB"));
    EXPECT_FALSE(XtIsSensitive(file));
    EXPECT_FALSE(XtIsSensitive(format));
    // The edit, view and help buttons stay usable because their panes still hold entries that work
    // during editing, such as "zoomB". The file and format menus are shut off as a whole at the
    // cascade button.
    EXPECT_TRUE(XtIsSensitive(edit));
    EXPECT_TRUE(XtIsSensitive(view));
    EXPECT_TRUE(XtIsSensitive(help));
    EXPECT_FALSE(sensitive(view_pane, "setTitlesB"));
    EXPECT_FALSE(sensitive(view_pane, "clearTitlesB"));
    EXPECT_FALSE(sensitive(view_pane, "newViewB"));
    EXPECT_TRUE(sensitive(view_pane, "zoomB"));

    // Everything that was switched off has to come back, the cascade buttons as well as the
    // entries inside the panes and the submenu.
    set_menus_sensitive(window, 1);
    for (const char* name : editing) EXPECT_TRUE(sensitive(edit_pane, name)) << name;
    EXPECT_TRUE(sensitive(copy_pane, "copyValueB"));
    EXPECT_TRUE(XtIsSensitive(file));
    EXPECT_TRUE(sensitive(view_pane, "newViewB"));

    // A popup pane on its own: the same entries, found wherever they are.
    set_menu_items_sensitive(edit_pane, 0);
    EXPECT_FALSE(sensitive(copy_pane, "copyFormulaB"));
    EXPECT_TRUE(sensitive(edit_pane, "selectAllB"));
    set_menu_items_sensitive(edit_pane, 1);
    EXPECT_TRUE(sensitive(edit_pane, "undoB"));
    // The flag goes back to 0 before the test's menus are removed, so that set_menus_sensitive
    // leaves this window's bar alone from here on.
    window->menu_bar_built = 0;
    for (Widget cascade : built) XtDestroyWidget(cascade);
}

}  // namespace
