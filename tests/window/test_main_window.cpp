// Start-up pieces and the main window, run inside the test process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <Xm/Form.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <sys/utsname.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/editmenu.h"
#include "dialogs/filemenu.h"
#include "dialogs/savedialog.h"
#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/range_watch.h"
#include "model/settings.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "tests/support/toolkit_setup.h"
#include "window/headers.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/sun_keyboard.h"
#include "window/sysinfo.h"
#include "window/toolbar.h"
#include "window/view.h"
#include "window/xfonts.h"

namespace {

// ---- command line pre-parse ----

struct PreparseCase {
    // The first word is the program name. The second labels failures through words[1], so each
    // case needs at least two words.
    std::vector<std::string> words;
    std::vector<std::string> left;  // what the toolkit and the second pass get
    std::string class_name;
};

TEST(Preparse, TakesItsOwnWordsAndLeavesTheRest) {
    // The rows fix the edge cases. An option that lacks its value, such as a final "-class" or
    // "-sheet", stays in argv. Matching is by whole word and by case, so "-versionx" and "-Class"
    // pass through untouched. When "-class" comes twice the last value wins, and without a usable
    // one the name is "Qllite4".
    const PreparseCase cases[] = {
        {{"prog", "-class", "Other", "book.ql4"}, {"prog", "book.ql4"}, "Other"},
        {{"prog", "book.ql4", "-class"}, {"prog", "book.ql4", "-class"}, "Qllite4"},
        {{"prog", "-sheet", "2", "-verbose", "-nolocale", "x.xls"}, {"prog", "x.xls"}, "Qllite4"},
        {{"prog", "-sheet"}, {"prog", "-sheet"}, "Qllite4"},
        {{"prog", "-versionx", "-geometry", "+1+1", "-Class", "A"},
         {"prog", "-versionx", "-geometry", "+1+1", "-Class", "A"},
         "Qllite4"},
        {{"prog", "-class", "A", "-class", "B"}, {"prog"}, "B"},
    };
    for (const PreparseCase& c : cases) {
        // argv points into these strings, so storage is a private copy that must not grow or go
        // away while argv is in use.
        std::vector<std::string> storage = c.words;
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        std::string class_name = preparse_command_line(&argc, argv.data());
        // The parse shortens argc and closes the gaps in argv, so only the first argc entries
        // count. In the first row argc falls from 4 to 2 and "book.ql4" moves from index 3 to 1.
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left) << c.words[1];
        // The null that ends argv has to move down with the words, as code that walks argv up to
        // the null would otherwise see stale ones.
        EXPECT_EQ(argv[argc], nullptr) << c.words[1];
        EXPECT_EQ(class_name, c.class_name) << c.words[1];
    }
    // Checked after the loop on purpose: the rows after the third lack the word, so the flag must
    // outlast later calls of the parse.
    EXPECT_EQ(locale_disabled(), 1);  // "-nolocale" was among the words
}

TEST(Preparse, VersionAndHelpEndTheProgram) {
    // EXPECT_EXIT runs the call in a child process, so the exit ends the child and not the test
    // run. The status is 1 even for these plain requests, and the empty pattern accepts whatever
    // goes to stderr.
    for (const char* option : {"-v", "-h"}) {
        char prog[] = "prog";
        std::string word = option;
        char* argv[] = {prog, word.data(), nullptr};
        int argc = 2;
        EXPECT_EXIT(preparse_command_line(&argc, argv), ::testing::ExitedWithCode(1), "") << option;
    }
}

// ---- Sun keyboard ----

TEST(SunKeyboard, EveryRowRewritesKeycodeAndState) {
    for (const SunKeyRemap& row : sun_key_remap_table) {
        XKeyEvent event = {};
        event.keycode = static_cast<unsigned>(row.from_keycode);
        // The event starts with two modifiers set, so a row whose new_state lacks one of them
        // fails if the state is merged instead of replaced.
        event.state = Mod3Mask | ShiftMask;
        event.window = 11;
        remap_sun_keys(&event, 99);
        // Both fields are compared as int because the table's columns are signed while the event's
        // are unsigned.
        EXPECT_EQ(static_cast<int>(event.keycode), row.to_keycode) << row.from_keycode;
        EXPECT_EQ(static_cast<int>(event.state), row.new_state) << row.from_keycode;
        // A table row changes the key but not the target: the window stays 11 although 99 was
        // passed as the main window.
        EXPECT_EQ(event.window, 11u) << row.from_keycode;
    }
}

TEST(SunKeyboard, LockCombinationsToggleMod3AndGoToTheMainWindow) {
    struct Case {
        unsigned keycode, state;
        bool toggles;
    };
    // Keycode 70 reacts to Control or Lock, and 17 to Mod4 or Lock. Other modifiers, no modifier,
    // or another keycode such as 18 leave the event as it was. Mod3 in the incoming state does not
    // prevent the match, it only decides which way the toggle goes.
    const Case cases[] = {
        {70, ControlMask | Mod3Mask, true}, {70, LockMask, true},    {70, Mod4Mask, false},
        {17, Mod4Mask, true},               {17, LockMask | Mod3Mask, true}, {17, ControlMask, false},
        {70, 0, false},                     {18, LockMask | ControlMask | Mod4Mask, false},
    };
    for (const Case& c : cases) {
        XKeyEvent event = {};
        event.keycode = c.keycode;
        event.state = c.state;
        event.window = 11;
        remap_sun_keys(&event, 99);
        EXPECT_EQ(event.keycode, c.keycode);
        // The exclusive or flips just the Mod3 bit: Control with Mod3 becomes Control alone, while
        // Lock alone becomes Lock with Mod3.
        EXPECT_EQ(event.state, c.toggles ? c.state ^ Mod3Mask : c.state) << c.keycode << " " << c.state;
        // Only an event that toggles is sent on to window 99. The others keep 11, so ordinary keys
        // still reach the widget they were meant for.
        EXPECT_EQ(event.window, c.toggles ? 99u : 11u) << c.keycode << " " << c.state;
    }
}

// ---- system description ----

TEST(SystemInfo, DescribesTheSystemInAtMost240Characters) {
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    build_system_info_text("Qllite4", "4.0.6");
    // The expected text is put together from uname here, so the test holds on whatever system it
    // runs on.
    std::string expected = std::string("Qllite4 (version 4.0.6) ") + system.sysname + " " + system.release + " " +
                           system.machine;
    EXPECT_EQ(system_info_text(), expected);

    std::string long_class(300, 'k');
    build_system_info_text(long_class.c_str(), "4.0.6");
    // The cut applies to the finished text: 300 letters of class name fill all 240 places and the
    // version and system parts drop out. The second call also has to replace the first text, not
    // add to it.
    EXPECT_EQ(std::string(system_info_text()), long_class.substr(0, 240));
}

TEST(SystemInfo, KernelVersionComesFromProcVersion) {
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    // The system information is read first, and kernel_version is asked only once that has
    // succeeded.
    ASSERT_EQ(read_system_info(), 1);
    KernelVersion version;
    kernel_version(&version);
    int major = 0, minor = 0;
    // Only the two leading numbers are compared: a release of "6.1.0-13" gives 6 and 1, and the
    // rest is ignored.
    ASSERT_EQ(sscanf(system.release, "%d.%d", &major, &minor), 2);
    EXPECT_EQ(version.major, major);
    EXPECT_EQ(version.minor, minor);
    EXPECT_EQ(proc_file_readable("/proc/version"), 1);
    EXPECT_EQ(proc_file_readable("/etc/hostname"), 0);  // a real file has a size
    EXPECT_EQ(proc_file_readable("/proc/no-such-file"), 0);
}

// ---- default sheet names ----

TEST(SheetNames, FirstUnusedNameIgnoringCase) {
    int workbook = create_workbook();
    ASSERT_GT(workbook, 0);
    Workbook* book = workbook_by_number(workbook);
    // The count is set by hand below without adding a sheet, so the capacity is checked first:
    // names 1 and 2 must fall into slots that exist.
    ASSERT_GE(book->sheet_capacity, 2);
    book->sheet_count = 2;
    set_sheet_name(workbook, 1, "Sheet1");
    set_sheet_name(workbook, 2, "sheet3");
    char name[SHEET_NAME_BUFFER_SIZE];

    // This mode builds names from the pattern and a number. Starting at 3, "Sheet3" clashes with
    // "sheet3" because case is ignored, so the search goes on to "Sheet4".
    book->sheet_naming = 2;
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 0), "Sheet2");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 3), "Sheet4");

    // The pattern is no format: only "%d" and "%%" mean something in it.
    Settings* settings = settings_record();
    char* saved = settings->sheetName;
    char pattern[] = "Tab %s %d%%";
    // The settings record is shared by the whole process and now points at a local array. The old
    // pointer must be back before this test ends, or later users would read a dead stack frame.
    settings->sheetName = pattern;
    // The number 5 replaces "%d" and "%%" shrinks to one percent sign, while "%s" is copied as it
    // stands. Handing the pattern to a printf function would make "%s" fetch an argument that is
    // not there.
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 5), "Tab %s 5%");
    settings->sheetName = saved;

    book->sheet_naming = 1;
    // This mode uses letters. A start of 0 gives "B" although no sheet is called "A", so 0 does
    // not mean the first letter.
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 0), "B");
    set_sheet_name(workbook, 2, "b");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 2), "C");
    // With two sheets the search ends at "C". A start of 4 lies past that, and once both "b" and
    // "C" are taken a start of 2 finds nothing either. The result is then an empty string, not a
    // null pointer, so a caller has to test for it.
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 4), "");
    set_sheet_name(workbook, 1, "C");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 2), "");
    free_workbook(workbook);
}

// ---- the main window, on the test X server ----

class MainWindow : public ::testing::Test {
  protected:
    // The toolkit is started once for the suite, while SetUp gives each test a window and workbook
    // of its own.
    static void SetUpTestSuite() { start_test_toolkit(); }
    void SetUp() override {
        // The skip leaves SetUp before window_ is set. The test body is then not run, but TearDown
        // still is, which is why TearDown begins with a null check.
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_NE(top_level_shell(), nullptr);
        window_ = create_workbook_window(nullptr, -1, "Qllite4");
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (!window_) return;
        // Both numbers are copied out first because the window record must not be read once it has
        // been destroyed. The workbook is released separately, after its window is gone.
        int workbook = window_->workbook;
        int slot = window_->slot;
        destroy_workbook_window(window_);
        EXPECT_EQ(window_table[slot], nullptr);
        free_workbook(workbook);
        window_ = nullptr;
    }
    // Looked up on each call instead of being kept, because File New gives the window another
    // workbook and a stored pointer would then be out of date.
    Workbook* book() { return workbook_by_number(window_->workbook); }
    // Lets the toolkit handle whatever the server has sent.
    void settle() {
        // XSync waits until the server has worked through all requests, so the events they cause
        // are in the queue before it is drained. False keeps those events; True would throw them
        // away.
        XSync(XtDisplay(window_->shell), False);
        volatile int stop = 0;
        drain_pending_events(&stop);
    }
    // Calls the callback directly with the reason a button would send, so the choice is tested
    // without going through the button's own wiring.
    void answer_question(int reason) {
        XmAnyCallbackStruct answer = {};
        answer.reason = reason;
        save_or_discard_callback(window_->saveOrNot, window_, &answer);
    }
    // Activates the question's Discard button itself.
    void discard() {
        XmAnyCallbackStruct answer = {};
        answer.reason = XmCR_ACTIVATE;
        // Discard sits on the message box's Help button. Running that button's own callback list
        // also proves that the button is connected, which answer_question does not.
        XtCallCallbacks(XmMessageBoxGetChild(window_->saveOrNot, XmDIALOG_HELP_BUTTON), XmNactivateCallback, &answer);
    }

    WorkbookWindow* window_ = nullptr;
};

TEST_F(MainWindow, NewWindowIsRegisteredTitledAndUnmodified) {
    EXPECT_EQ(window_by_workbook(window_->workbook), window_);
    EXPECT_EQ(window_table[window_->slot], window_);
    EXPECT_TRUE(XtIsRealized(window_->shell));
    // The title is only borrowed from the shell and is not freed, whereas XmTextFieldGetString
    // below returns a copy that the caller must free.
    char* title = nullptr;
    XtVaGetValues(window_->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Untitled");
    EXPECT_EQ(window_->file_format, 6);
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
    EXPECT_EQ(window_->edit_sheet, 1);
    EXPECT_EQ(window_->file_name, nullptr);
    EXPECT_EQ(book()->modified, 0);
    // A workbook number that no window shows has to give null, not some other window.
    EXPECT_EQ(window_by_workbook(window_->workbook + 1000), nullptr);

    set_message_line(window_, "QellLite Version 4.0.6");
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "QellLite Version 4.0.6");
    XtFree(line);
}

TEST_F(MainWindow, MessageDialogShowsTheTextWithOnlyItsCancelButton) {
    show_message_dialog(window_, "first line\nsecond line", XmDIALOG_WARNING);
    // Asserted, not just expected, because the lines below hand the dialog to toolkit calls that
    // need a real widget.
    ASSERT_NE(window_->messageDialog, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->messageDialog));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_OK_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_HELP_BUTTON)));
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_CANCEL_BUTTON)));
    // Motif stores this resource as an unsigned char and writes just that size, so an int here
    // would be filled only in part.
    unsigned char type = 0;
    XtVaGetValues(window_->messageDialog, XmNdialogType, &type, nullptr);
    EXPECT_EQ(type, XmDIALOG_WARNING);
}

TEST_F(MainWindow, InterruptWithNothingModifiedEndsTheProgram) {
    // The exit happens in a child process, so the parent's window is still there for TearDown to
    // destroy.
    EXPECT_EXIT(ask_save_or_exit(window_), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainWindow, InterruptWithModifiedWorkbookAsksAndCancelKeepsRunning) {
    book()->modified = 1;
    // Set to another action first, so the check for PENDING_QUIT below shows that the interrupt
    // replaces whatever was waiting.
    window_->pending_file_action = PENDING_OPEN;
    ask_save_or_exit(window_);
    ASSERT_NE(window_->saveOrNot, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->saveOrNot));
    EXPECT_EQ(window_->pending_file_action, PENDING_QUIT);
    XmString message = nullptr;
    // Reading this resource gives a copy of the compound string. Both it and the text taken from
    // it are freed below, each with its own function.
    XtVaGetValues(window_->saveOrNot, XmNmessageString, &message, nullptr);
    char* text = nullptr;
    ASSERT_TRUE(XmStringGetLtoR(message, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text));
    EXPECT_STREQ(text, "Data has been modified, save changes?");
    XtFree(text);
    XmStringFree(message);

    answer_question(XmCR_CANCEL);
    EXPECT_FALSE(XtIsManaged(window_->saveOrNot));
    // Cancel only takes the question down. The pending action stays in the record, so it must be
    // set again before each new question and not be read as a sign that a quit is still going on.
    EXPECT_EQ(window_->pending_file_action, PENDING_QUIT);
    EXPECT_EQ(book()->modified, 1);
    // Handles the events left by the unmanaged dialog while the window they belong to still
    // exists.
    settle();
}

TEST_F(MainWindow, DiscardAfterAnInterruptEndsTheProgram) {
    book()->modified = 1;
    ask_save_or_exit(window_);
    ASSERT_TRUE(XtIsManaged(window_->saveOrNot));
    // Discard goes by the pending action, which ask_save_or_exit has set to quit, so here it ends
    // the program. The same button after File New only replaces the workbook. The exit takes place
    // in the child, and the question stays up in the parent.
    EXPECT_EXIT(discard(), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainWindow, SaveOfAnUntitledWorkbookAsksForANameAndKeepsRunning) {
    book()->modified = 1;
    ask_save_or_exit(window_);
    answer_question(XmCR_OK);
    EXPECT_FALSE(XtIsManaged(window_->saveOrNot));
    // The dialogs array holds untyped pointers. The index alone says which record type lies behind
    // an entry, so index and cast have to match.
    auto* save = static_cast<SaveDialogRecord*>(window_->dialogs[DIALOG_SAVE]);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(XtIsManaged(save->dialog));
    // Asking for a name saves nothing yet, so the workbook must still count as modified. Clearing
    // the mark here would let a cancelled save lose data without a question.
    EXPECT_EQ(book()->modified, 1);
    XtUnmanageChild(save->dialog);
}

TEST_F(MainWindow, DiscardOfFileNewGivesAFreshUnmodifiedWorkbook) {
    set_message_line(window_, "old text");
    book()->modified = 1;
    // ask_save_or_exit picks the action itself, but ask_save_or_discard works for several, so the
    // caller has to set it before asking.
    window_->pending_file_action = PENDING_NEW;
    ask_save_or_discard(window_);
    // Called without EXPECT_EXIT: with PENDING_NEW the callback returns and its effects are
    // checked in this same process.
    discard();
    ASSERT_NE(book(), nullptr);
    EXPECT_EQ(book()->modified, 0);
    // The number is read from the window again, as the fresh workbook need not have the old one.
    // The lookup by number must lead back to this window.
    EXPECT_EQ(window_by_workbook(window_->workbook), window_);
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "");
    XtFree(line);
}

TEST_F(MainWindow, XErrorsAreReportedFromTheLoopNotFromTheHandler) {
    Display* display = XtDisplay(window_->shell);
    // The event is filled in by hand, so no request really fails and the values in the printed
    // line are known in advance.
    XErrorEvent error = {};
    error.type = 0;
    error.display = display;
    error.error_code = BadWindow;
    error.request_code = 4;
    error.minor_code = 0;
    error.serial = 77;
    char error_text[81];
    XGetErrorText(display, BadWindow, error_text, sizeof error_text);

    testing::internal::CaptureStderr();
    // Xlib does not allow a handler to make requests on the display, so the handler may only store
    // the error. Nothing may reach stderr until the loop reports it.
    report_x_error(display, &error);
    std::string during = testing::internal::GetCapturedStderr();
    EXPECT_EQ(during, "");

    testing::internal::CaptureStderr();
    report_pending_x_errors();
    report_pending_x_errors();  // the queue is empty again
    std::string after = testing::internal::GetCapturedStderr();
    // The codes are padded to two digits, so request 4 appears as "04" and minor code 0 as "00",
    // while the serial is printed as it is.
    std::string detail = std::string(error_text) + " (major op = 04, minor op = 00, serial = 77)";
    EXPECT_NE(after.find("X windows error " + detail), std::string::npos) << after;
    // The first and the last match being at the same place means that the detail occurs just once.
    // The check before it rules out that both searches found nothing.
    EXPECT_EQ(after.find(detail), after.rfind(detail)) << after;
}

TEST_F(MainWindow, DrainRunsDueTimeOutsWithoutWaitingForEvents) {
    settle();
    // The time-out procedure is a plain function pointer, so the lambda can capture nothing and
    // the counter has to be static. It is set to 0 again below because a static is initialised
    // only once, even if the test is repeated.
    static int fired = 0;
    fired = 0;
    XtAppAddTimeOut(*app_context_ref(), 0, [](XtPointer, XtIntervalId*) { ++fired; }, nullptr);
    volatile int stop = 0;
    // The limit of 100 rounds turns a time-out that never runs into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 100 && !fired; ++i) drain_pending_events(&stop);
    EXPECT_EQ(fired, 1);
}

// ---- the widget tree and the display switches ----

Position y_of(Widget widget) {
    // The variable must have the resource's exact type, since XtVaGetValues writes by the
    // resource's size. The result is relative to the parent, so only widgets with the same parent
    // can be compared.
    Position y = 0;
    XtVaGetValues(widget, XmNy, &y, nullptr);
    return y;
}
Position x_of(Widget widget) {
    Position x = 0;
    XtVaGetValues(widget, XmNx, &x, nullptr);
    return x;
}
int bottom_of(Widget widget) {
    Dimension height = 0;
    XtVaGetValues(widget, XmNheight, &height, nullptr);
    // The sum is returned as int because a position is a signed and a size an unsigned 16-bit
    // value. The result is the first pixel below the widget, so a neighbour that touches it has y
    // equal to it.
    return y_of(widget) + height;
}
int right_of(Widget widget) {
    Dimension width = 0;
    XtVaGetValues(widget, XmNwidth, &width, nullptr);
    return x_of(widget) + width;
}

TEST_F(MainWindow, WidgetTreeHasEveryNamedPartInItsPlace) {
    struct Named {
        const char* path;
        Widget expected;
    };
    const Named parts[] = {
        {"mainWindow", window_->mainWindow},
        {"mainWindow.menuBar", window_->menuBar},
        {"mainWindow.mainForm", window_->mainForm},
        {"mainWindow.mainForm.toolBarRC", window_->toolBarRC},
        {"mainWindow.mainForm.cellAddress", window_->cellAddress},
        {"mainWindow.mainForm.sep1", window_->sep1},
        {"mainWindow.mainForm.cancelB", window_->cancelB},
        {"mainWindow.mainForm.acceptB", window_->acceptB},
        {"mainWindow.mainForm.editText", window_->editText},
        {"mainWindow.mainForm.messageText", window_->messageText},
        {"mainWindow.mainForm.borderButton", window_->borderButton},
        {"mainWindow.mainForm.highlightButton", window_->highlightButton},
        {"mainWindow.mainForm.titleButton", window_->titleButton},
    };
    for (const Named& part : parts) {
        // Each dot in the path goes down one level from the shell, so a widget created under the
        // wrong parent is not found even if its name is right.
        Widget found = XtNameToWidget(window_->shell, part.path);
        ASSERT_NE(found, nullptr) << part.path;
        EXPECT_EQ(found, part.expected) << part.path;
    }
    // The colour buttons are never shown; everything else is.
    for (Widget hidden : {window_->borderButton, window_->highlightButton, window_->titleButton})
        EXPECT_FALSE(XtIsManaged(hidden)) << XtName(hidden);
    for (const Named& part : parts) {
        if (part.expected != window_->borderButton && part.expected != window_->highlightButton &&
            part.expected != window_->titleButton) {
            EXPECT_TRUE(XtIsManaged(part.expected)) << part.path;
        }
    }
    EXPECT_TRUE(XmIsRowColumn(window_->toolBarRC));
    EXPECT_TRUE(XmIsText(window_->editText));
    EXPECT_NE(window_->toolbar, nullptr);
    ASSERT_NE(window_->views[0], nullptr);
    EXPECT_EQ(window_->active_view, window_->views[0]);
    // The view's widgets are placed in the same form as the edit line, which lets them be attached
    // to sep1 and the message line.
    EXPECT_EQ(window_->views[0]->form, window_->mainForm);

    // The menus, left to right in building order, Help at the right end.
    const char* cascades[] = {"fileB", "editB", "searchB", "viewB", "formatB", "toolB", "optionsB", "graphB", "helpB"};
    const char* pulldowns[] = {"filePD", "editPD", "searchPD", "viewPD", "formatPD", "toolPD", "optionsPD", "graph",
                               "helpPD"};
    // Starts at -1 so that a first button at x 0 still counts as further right. Each later button
    // must lie strictly beyond the one before it.
    int last_x = -1;
    for (int i = 0; i < 9; ++i) {
        Widget cascade = XtNameToWidget(window_->menuBar, cascades[i]);
        ASSERT_NE(cascade, nullptr) << cascades[i];
        EXPECT_TRUE(XtIsManaged(cascade)) << cascades[i];
        Widget pulldown = nullptr;
        // The pulldown is reached through its cascade button, so the test proves that the two are
        // joined and not merely that both exist.
        XtVaGetValues(cascade, XmNsubMenuId, &pulldown, nullptr);
        ASSERT_NE(pulldown, nullptr) << cascades[i];
        EXPECT_STREQ(XtName(pulldown), pulldowns[i]);
        EXPECT_GT(x_of(cascade), last_x) << cascades[i];
        last_x = x_of(cascade);
    }
    Widget help = nullptr;
    XtVaGetValues(window_->menuBar, XmNmenuHelpWidget, &help, nullptr);
    EXPECT_EQ(help, XtNameToWidget(window_->menuBar, "helpB"));
    EXPECT_EQ(window_->menu_bar_built, 1);
    XmString label = nullptr;
    XtVaGetValues(XtNameToWidget(window_->menuBar, "optionsB"), XmNlabelString, &label, nullptr);
    EXPECT_EQ(compound_text(label), "Options");
    XmStringFree(label);

    // The edit line: address, cancel, accept, text, side by side above sep1;
    // the message line below it.
    EXPECT_GE(y_of(window_->cellAddress), bottom_of(window_->toolBarRC));
    EXPECT_GE(x_of(window_->cancelB), right_of(window_->cellAddress));
    EXPECT_GE(x_of(window_->acceptB), right_of(window_->cancelB));
    EXPECT_GE(x_of(window_->editText), right_of(window_->acceptB));
    Dimension form_width = 0, form_height = 0;
    XtVaGetValues(window_->mainForm, XmNwidth, &form_width, XmNheight, &form_height, nullptr);
    // Equality, not a minimum: the text field takes all the width the other parts leave and ends
    // exactly at the form's right edge.
    EXPECT_EQ(right_of(window_->editText), form_width);
    EXPECT_GE(y_of(window_->sep1), bottom_of(window_->editText));
    EXPECT_GE(y_of(window_->messageText), bottom_of(window_->sep1));
    EXPECT_EQ(bottom_of(window_->messageText), form_height);
    EXPECT_LT(bottom_of(window_->menuBar), bottom_of(window_->mainForm) + y_of(window_->mainForm));

    // Read-only fields; the address has room for the row digits and more.
    Boolean editable = True;
    // The types differ by resource: the length limit is an int, the column count a short, and each
    // variable has to match.
    int max_length = 0;
    XtVaGetValues(window_->editText, XmNeditable, &editable, XmNmaxLength, &max_length, nullptr);
    EXPECT_FALSE(editable);
    EXPECT_EQ(max_length, 4095);
    short columns = 0;
    XtVaGetValues(window_->cellAddress, XmNcolumns, &columns, XmNeditable, &editable, nullptr);
    // With 5 row digits, for example, the field is 9 columns wide: four places go to what stands
    // beside the row number.
    EXPECT_EQ(columns, book()->row_number_digits + 4);
    EXPECT_FALSE(editable);

    // Picture buttons, insensitive while no entry is under way.
    for (Widget button : {window_->cancelB, window_->acceptB}) {
        EXPECT_FALSE(XtIsSensitive(button)) << XtName(button);
        unsigned char type = 0;
        // Both start as "unspecified", so a resource that was never set, or never read, fails the
        // checks below.
        Pixmap picture = XmUNSPECIFIED_PIXMAP, insensitive = XmUNSPECIFIED_PIXMAP;
        XtVaGetValues(button, XmNlabelType, &type, XmNlabelPixmap, &picture, XmNlabelInsensitivePixmap, &insensitive,
                      nullptr);
        EXPECT_EQ(type, XmPIXMAP) << XtName(button);
        EXPECT_NE(picture, XmUNSPECIFIED_PIXMAP) << XtName(button);
        EXPECT_NE(insensitive, XmUNSPECIFIED_PIXMAP) << XtName(button);
    }

    // The icon: 48 by 48 bits.
    Pixmap icon = 0;
    XtVaGetValues(window_->shell, XmNiconPixmap, &icon, nullptr);
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(icon, window_->icon_pixmap);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    // A pixmap is a drawable like a window, so its size can be asked for this way. The root,
    // position and border are not used, but the call needs somewhere to put them.
    ASSERT_TRUE(XGetGeometry(XtDisplay(window_->shell), icon, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, 48u);
    EXPECT_EQ(height, 48u);
    EXPECT_EQ(depth, 1u);

    // The header colours come from the hidden buttons' resources.
    Pixel blue = 0, red = 0;
    XtVaGetValues(window_->borderButton, XmNbackground, &blue, nullptr);
    XtVaGetValues(window_->highlightButton, XmNbackground, &red, nullptr);
    EXPECT_EQ(window_->border_gcs.background, blue);
    EXPECT_EQ(window_->highlight_gcs.background, red);
    // If neither button had a colour of its own, both could share one default and the two checks
    // above would still pass. Requiring different pixels rules that out.
    EXPECT_NE(blue, red);
    EXPECT_NE(window_->border_gcs.font, nullptr);
}

TEST_F(MainWindow, EachDisplaySwitchHidesItsPartsAndShowsThemAgain) {
    struct Case {
        // Pointers to members name a switch and its widgets without a window, and are applied to
        // window_ inside the loop.
        int WorkbookWindow::*on;
        std::vector<Widget WorkbookWindow::*> parts;
    };
    const Case cases[] = {
        {&WorkbookWindow::menuOn, {&WorkbookWindow::menuBar}},
        {&WorkbookWindow::toolbarOn, {&WorkbookWindow::toolBarRC}},
        {&WorkbookWindow::editLineOn,
         {&WorkbookWindow::cellAddress, &WorkbookWindow::cancelB, &WorkbookWindow::acceptB,
          &WorkbookWindow::editText}},
        {&WorkbookWindow::messageLineOn, {&WorkbookWindow::messageText}},
    };
    std::vector<Widget WorkbookWindow::*> all = {&WorkbookWindow::menuBar,     &WorkbookWindow::toolBarRC,
                                                 &WorkbookWindow::cellAddress, &WorkbookWindow::cancelB,
                                                 &WorkbookWindow::acceptB,     &WorkbookWindow::editText,
                                                 &WorkbookWindow::messageText};
    // The separator's place with everything shown. It must come back to just this value after each
    // switch has gone off and on, so that repeated changes do not make the layout drift.
    const Position sep_y = y_of(window_->sep1);
    for (const Case& c : cases) {
        window_->*c.on = 0;
        apply_display_options(window_->workbook, -1, 1);
        for (auto part : all) {
            // Each widget is checked, not only those of the switch at hand, so a switch that also
            // hides someone else's part is caught.
            bool hidden = std::find(c.parts.begin(), c.parts.end(), part) != c.parts.end();
            EXPECT_EQ(XtIsManaged(window_->*part), !hidden) << XtName(window_->*part);
        }
        // The separator belongs to no switch. It has to stay managed because other parts are
        // attached to it.
        EXPECT_TRUE(XtIsManaged(window_->sep1));
        window_->*c.on = 1;
        apply_display_options(window_->workbook, -1, 1);
        for (auto part : all) EXPECT_TRUE(XtIsManaged(window_->*part)) << XtName(window_->*part);
        EXPECT_EQ(y_of(window_->sep1), sep_y);
    }

    // Without the tool bar the edit line moves up to the form's top.
    window_->toolbarOn = 0;
    apply_display_options(window_->workbook, -1, 1);
    EXPECT_EQ(y_of(window_->cellAddress), 0);
    // The separator follows the edit line up, so the room of the tool bar goes to the sheet below
    // instead of staying empty.
    EXPECT_LT(y_of(window_->sep1), sep_y);
    window_->toolbarOn = 1;
    apply_display_options(window_->workbook, -1, 1);
}

TEST_F(MainWindow, SeparatorHangsUnderWhatIsShownAboveIt) {
    struct Case {
        int toolbar, edit_line;
        unsigned char attachment;
        Widget WorkbookWindow::*above;
    };
    // The edit line is the lower of the two strips, so it is what the separator hangs from
    // whenever it is shown. The tool bar takes over only when the edit line is off, and the form's
    // top edge when both are.
    const Case cases[] = {
        {1, 1, XmATTACH_WIDGET, &WorkbookWindow::cellAddress},
        {0, 1, XmATTACH_WIDGET, &WorkbookWindow::cellAddress},
        {1, 0, XmATTACH_WIDGET, &WorkbookWindow::toolBarRC},
        {0, 0, XmATTACH_FORM, nullptr},
    };
    for (const Case& c : cases) {
        window_->toolbarOn = c.toolbar;
        window_->editLineOn = c.edit_line;
        apply_display_options(window_->workbook, -1, 0);
        unsigned char attachment = 0;
        Widget above = nullptr;
        XtVaGetValues(window_->sep1, XmNtopAttachment, &attachment, XmNtopWidget, &above, nullptr);
        EXPECT_EQ(attachment, c.attachment) << c.toolbar << c.edit_line;
        // With a form attachment the top widget has no meaning, so the last row carries no widget
        // and only its position is checked.
        if (c.above) {
            EXPECT_EQ(above, window_->*c.above) << c.toolbar << c.edit_line;
        }
        if (!c.toolbar && !c.edit_line) {
            EXPECT_EQ(y_of(window_->sep1), 0);
        }
        // The edit line hangs under the tool bar only while it is shown.
        XtVaGetValues(window_->editText, XmNtopAttachment, &attachment, nullptr);
        // This holds even in the rows where the edit line itself is hidden. Its attachment is kept
        // up to date all the time, so it is right as soon as the line is shown again.
        EXPECT_EQ(attachment, c.toolbar ? XmATTACH_WIDGET : XmATTACH_FORM);
    }
    window_->toolbarOn = window_->editLineOn = 1;
    apply_display_options(window_->workbook, -1, 1);
}

// The relayout by the display switches on a zoomed main view: the view's
// extents are those its data area shows at the zoom, so its cells cover the
// whole pane, and the strips that go or come give or take their pixels at
// the zoom.
TEST_F(MainWindow, RelayoutKeepsAZoomedViewOverItsWholePane) {
    SheetView* view = window_->views[0];
    ASSERT_NE(view, nullptr);
    Widget area = view->main_pane.widget;
    auto size_of = [&](Dimension* width, Dimension* height) {
        XtVaGetValues(area, XmNwidth, width, XmNheight, height, nullptr);
    };
    auto check_covered = [&] {
        const int zoom = view->zoom;
        Dimension width = 0, height = 0;
        size_of(&width, &height);
        // The view keeps its extents in unzoomed pixels. A pane 600 pixels wide shows 300 of them
        // at zoom 200 and 1200 at zoom 50. The tolerance of 1 allows for integer division.
        EXPECT_NEAR(view->data_width, width * 100 / zoom, 1);
        EXPECT_NEAR(view->data_height, height * 100 / zoom, 1);
        SheetPane* pane = &view->main_pane;
        const int last_column = pane->last_column, last_row = pane->last_row;
        // The far edge of the last laid-out column is scaled back to screen pixels and must reach
        // the pane's edge. At zoom 200 an offset of 280 and a width of 64 give 688, enough for a
        // pane of 600. It may go beyond, since the last column can be cut off.
        EXPECT_GE((column_x_offset(view, pane, last_column) + column_pixel_width(view, pane, last_column)) * zoom / 100,
                  width - 1)
            << "columns laid out over part of the pane";
        EXPECT_GE((row_y_offset(view, pane, last_row) + row_pixel_height(view, pane, last_row)) * zoom / 100,
                  height - 1)
            << "rows laid out over part of the pane";
    };
    // One zoom below 100 and one above it, because mixing up the two units gives too few cells in
    // one case and too many in the other.
    for (int zoom : {50, 200}) {
        SCOPED_TRACE(zoom);
        set_view_zoom(view, zoom);
        // A new layout is followed by events from the server. They are handled before anything is
        // measured, so the sizes read are the final ones.
        settle();
        Dimension width = 0, height = 0, now_width = 0, now_height = 0;
        size_of(&width, &height);
        apply_display_options(window_->workbook, -1, 1);
        settle();
        size_of(&now_width, &now_height);
        // Nothing was switched, so this relayout must not change the pane. A size taken in the
        // wrong unit would shrink or stretch it here.
        EXPECT_NEAR(now_width, width, 1) << "the pane keeps its size";
        EXPECT_NEAR(now_height, height, 1);
        check_covered();
        // Off comes first and on last, so each round ends with the buttons shown, as it began.
        for (int buttons : {0, 1}) {
            SCOPED_TRACE(buttons ? "buttons back" : "without buttons");
            window_->rowColButtonsOn = buttons;
            apply_display_options(window_->workbook, -1, 1);
            settle();
            check_covered();
        }
        // Back to 100 so that the second zoom starts from the same state as the first.
        set_view_zoom(view, 100);
        settle();
    }
}

// The relayout by the display switches on the real main view.
TEST_F(MainWindow, RelayoutShowsAndHidesTheHeadersAndTabsOfAView) {
    SheetView* view = window_->views[0];
    ASSERT_NE(view, nullptr);
    // These sizes are saved now because the view sets its own to 0 when the strips are hidden.
    const int strip_width = view->row_header_width;
    const int strip_height = view->column_header_height;
    ASSERT_GT(strip_width, 0);
    ASSERT_GT(strip_height, 0);
    const int data_width = view->data_width, data_height = view->data_height;

    std::vector<Widget> strips = {view->select_all_frame, view->column_buttons_frame, view->row_buttons_frame};
    std::vector<Widget> tabs = {view->tab_frame, view->tab_form, view->sheet_tabs, view->left_arrows_form,
                                view->right_arrows_form};
    auto bottom_widget = [](Widget widget) {
        unsigned char attachment = 0;
        Widget below = nullptr;
        XtVaGetValues(widget, XmNbottomAttachment, &attachment, XmNbottomWidget, &below, nullptr);
        // An edge attached to the form may still have an old widget in the other resource. The
        // attachment type decides, and null stands for the form's own edge.
        return attachment == XmATTACH_FORM ? nullptr : below;
    };
    auto top_widget = [](Widget widget) {
        unsigned char attachment = 0;
        Widget above = nullptr;
        XtVaGetValues(widget, XmNtopAttachment, &attachment, XmNtopWidget, &above, nullptr);
        return attachment == XmATTACH_FORM ? nullptr : above;
    };
    for (Widget strip : strips) EXPECT_TRUE(XtIsManaged(strip));
    EXPECT_EQ(top_widget(view->main_frame), view->column_buttons_frame);

    // Buttons go: their room goes to the data area and the panes hang under sep1.
    window_->rowColButtonsOn = 0;
    apply_display_options(window_->workbook, -1, 0);
    for (Widget strip : strips) EXPECT_FALSE(XtIsManaged(strip));
    auto data_area_size = [&](Dimension* width, Dimension* height) {
        XtVaGetValues(view->main_pane.widget, XmNwidth, width, XmNheight, height, nullptr);
    };
    Dimension width = 0, height = 0;
    EXPECT_EQ(view->row_header_width, 0);
    EXPECT_EQ(view->column_header_height, 0);
    // The data area grows over the strips' room (and their frames'), and
    // the view follows its real size.
    data_area_size(&width, &height);
    EXPECT_EQ(view->data_width, width);
    EXPECT_EQ(view->data_height, height);
    EXPECT_GE(view->data_width, data_width + strip_width);
    EXPECT_GE(view->data_height, data_height + strip_height);
    // The panes share their extents: the title rows are as wide as the main pane and the title
    // columns as high. All have to follow when the strips go, or the panes would no longer line
    // up.
    EXPECT_EQ(view->main_pane.width, view->data_width);
    EXPECT_EQ(view->title_rows_pane.width, view->data_width);
    EXPECT_EQ(view->title_columns_pane.height, view->data_height);
    EXPECT_EQ(top_widget(view->main_frame), window_->sep1);

    // Buttons come back: the strips take their room from the data area, once.
    window_->rowColButtonsOn = 1;
    apply_display_options(window_->workbook, -1, 0);
    // The second call changes no switch. It shows that the strips' room is taken off the data area
    // once and not again on each relayout.
    apply_display_options(window_->workbook, -1, 0);
    for (Widget strip : strips) EXPECT_TRUE(XtIsManaged(strip));
    // The strip is as wide as the row digits plus a margin: a zero 7 pixels wide and 5 digits give
    // 7 * 5 + 8 = 43. The height below follows the same idea, so a line of 13 pixels gives 19.
    EXPECT_EQ(view->row_header_width, window_->zero_width * book()->row_number_digits + 8);
    EXPECT_EQ(view->column_header_height, window_->line_height + 6);
    data_area_size(&width, &height);
    EXPECT_EQ(view->data_width, width);
    // The comparison is with the size while the strips were hidden, so it fails if the strips
    // return without taking room from the data area.
    EXPECT_LT(view->data_width, data_width + strip_width);
    EXPECT_EQ(top_widget(view->main_frame), view->column_buttons_frame);
    // The title strips stay out while no titles are locked.
    EXPECT_FALSE(XtIsManaged(view->title_column_buttons_frame));
    EXPECT_FALSE(XtIsManaged(view->title_row_buttons_frame));

    // Tabs with and without the message line under them.
    struct Case {
        int tabs, message;
    };
    // The four combinations cover the whole chain at the bottom: scroll bars on the tabs, tabs on
    // the message line, message line on the form. A hidden link has to be left out and its
    // neighbours joined.
    for (const Case c : {Case{1, 1}, Case{1, 0}, Case{0, 1}, Case{0, 0}}) {
        window_->tabsOn = c.tabs;
        window_->messageLineOn = c.message;
        apply_display_options(window_->workbook, -1, 0);
        for (Widget part : tabs) EXPECT_EQ(XtIsManaged(part), c.tabs == 1) << XtName(part) << c.tabs << c.message;
        EXPECT_EQ(XtIsManaged(window_->messageText), c.message == 1);
        // Null is what bottom_widget gives for the form's edge, so one comparison below covers
        // both with and without a message line.
        Widget message = c.message ? window_->messageText : nullptr;
        if (c.tabs) {
            EXPECT_EQ(bottom_widget(view->tab_frame), message);
            EXPECT_EQ(bottom_widget(view->vertical_scroll_bar), view->tab_frame);
            EXPECT_EQ(bottom_widget(view->horizontal_scroll_bar), view->tab_frame);
            EXPECT_TRUE(XtIsManaged(view->horizontal_scroll_bar));
        } else {
            // Without tabs the scroll bars must hang directly from the next thing down. Left
            // attached to the hidden tab frame they would follow a widget that no longer takes
            // part in the layout.
            EXPECT_EQ(bottom_widget(view->vertical_scroll_bar), message);
            EXPECT_EQ(bottom_widget(view->horizontal_scroll_bar), message);
        }
    }
    // Both are switched on again before the last relayout, so the final checks see the full
    // window.
    window_->tabsOn = window_->messageLineOn = 1;

    // With the flag the data area's real size is read back and laid out.
    apply_display_options(window_->workbook, -1, 1);
    data_area_size(&width, &height);
    EXPECT_EQ(view->data_width, width);
    EXPECT_EQ(view->data_height, height);
    EXPECT_EQ(view->title_columns_pane.height, height);
    EXPECT_GE(view->main_pane.last_column, view->main_pane.first_column);
}

// ---- range actions ----

TEST_F(MainWindow, MiddleClickPutsTheCursorCellOrSelectionIntoARangeField) {
    ASSERT_NE(window_->replace_range_translations, nullptr);
    ASSERT_NE(window_->paste_range_translations, nullptr);
    Widget field = XmCreateTextField(window_->mainForm, const_cast<char*>("rangeField"), nullptr, 0);
    // Overriding adds these bindings to the field's own and replaces only those for the same
    // events, so normal typing in the field still works.
    XtOverrideTranslations(field, window_->replace_range_translations);
    // Action procedures get only strings, so the window is named by its slot number. The string
    // has to outlive each call that uses parameters.
    std::string number = std::to_string(window_->slot);
    String parameters[] = {number.data()};
    auto act = [&](const char* action, unsigned state) {
        XEvent event = {};
        event.type = ButtonRelease;
        event.xbutton.state = state;
        // Runs the action by name, as the translation would. The made-up event matters only for
        // its modifier state, where Control asks for an absolute reference.
        XtCallActionProc(field, action, &event, parameters, 1);
        char* text = XmTextFieldGetString(field);
        std::string result = text;
        XtFree(text);
        return result;
    };

    XmTextFieldSetString(field, const_cast<char*>("old text"));
    // The whole text is replaced, and the insertion point ends up behind it: position 2 after
    // "A1".
    EXPECT_EQ(act("replace_range", 0), "A1");
    EXPECT_EQ(XmTextFieldGetInsertionPosition(field), 2);
    EXPECT_EQ(act("replace_range", ControlMask), "$A$1");
    XmTextFieldSetString(field, const_cast<char*>("=SUM()"));
    // Position 5 lies between the brackets, as "=SUM(" has five characters. paste_range inserts
    // there and keeps the text on both sides.
    XmTextFieldSetInsertionPosition(field, 5);
    EXPECT_EQ(act("paste_range", 0), "=SUM(A1)");

    // The active view's cursor cell.
    SheetView view = {};
    view.sheet = 1;
    view.cursor_row = 5;
    view.cursor_column = 27;
    // The view lives on this test's stack, so the window must let go of it before the test
    // returns. That is done by the null further down.
    window_->active_view = &view;
    // Columns count from 0 and rows from 1: 25 is Z, 26 is AA and 27 is AB, so column 27 in row 5
    // reads "AB5".
    EXPECT_EQ(act("replace_range", 0), "AB5");
    EXPECT_EQ(act("replace_range", ControlMask), "$AB$5");

    // A selection: with a sheet part only when it lies on another sheet.
    ensure_sheet_count(window_->workbook, 2);
    make_range(&window_->selection, 1, 2, 1, 1, 4, 2, 0);
    window_->selection_active = 1;
    // An active selection wins over the cursor cell, which is still AB5. Rows 2 to 4 of columns 1
    // and 2 read as "B2..C4".
    EXPECT_EQ(act("replace_range", 0), "B2..C4");
    // With Control every part is absolute, the sheet too.
    std::string absolute = act("replace_range", ControlMask);
    EXPECT_NE(absolute.find("$B$2.."), std::string::npos) << absolute;
    EXPECT_NE(absolute.find("$C$4"), std::string::npos) << absolute;
    EXPECT_EQ(absolute.find("B2..C4"), std::string::npos) << absolute;
    view.sheet = 2;
    std::string other = act("replace_range", 0);
    // Finding the text at position 0 means that the result starts with it. The selection stayed on
    // sheet 1 while the view moved to sheet 2, which is what brings in the sheet name.
    EXPECT_EQ(other.rfind("Sheet1!B2..", 0), 0u) << other;
    EXPECT_NE(other.find("C4"), std::string::npos) << other;
    window_->active_view = nullptr;
    window_->selection_active = 0;

    // A slot without a window changes nothing.
    std::string none = "9999";
    String bad[] = {none.data()};
    XmTextFieldSetString(field, const_cast<char*>("kept"));
    XEvent event = {};
    event.type = ButtonRelease;
    XtCallActionProc(field, "replace_range", &event, bad, 1);
    char* text = XmTextFieldGetString(field);
    // The action has to look up the slot and give up before it touches the field, so the old text
    // is still there.
    EXPECT_STREQ(text, "kept");
    XtFree(text);
    XtDestroyWidget(field);
}

// ---- settings, metrics, File New ----

TEST_F(MainWindow, SettingsGiveTheWorkbookItsDefaultsAndTheWindowItsMetrics) {
    Settings* settings = settings_record();
    int family = 0, size = 0, style = 0, format = 0, places = 0;
    default_font_family(window_->workbook, &family);
    default_font_size(window_->workbook, &size);
    default_font_style(window_->workbook, &style);
    default_format(window_->workbook, &format, &places);
    EXPECT_EQ(family, settings->cellFontFamily);
    EXPECT_EQ(size, settings->cellFontSize);
    EXPECT_EQ(style, settings->cellFontStyle);
    EXPECT_EQ(format, settings->defaultFormat);
    EXPECT_EQ(places, settings->defaultPlaces);
    EXPECT_EQ(grid_color(window_->workbook), settings->gridColorIndex);
    EXPECT_EQ(copy_options(window_->workbook), settings->copyOptions);
    PageSettings page;
    get_page_setup(window_->workbook, &page);
    EXPECT_EQ(page.top_margin, settings->pageSettings.top_margin);
    PrinterSettings printer;
    get_print_setup(window_->workbook, &printer);
    EXPECT_STREQ(printer.print_command, "lpr %s");  // the first configured printer
    // Filling in the defaults goes through setters, yet a new workbook must not count as changed,
    // or closing it untouched would ask about saving.
    EXPECT_EQ(book()->modified, 0);
    EXPECT_EQ(window_->palette[3], settings->palette[3]);
    EXPECT_EQ(window_->help_file, settings->helpFile);

    XFontStruct* font = load_font(settings->cellFontFamily, settings->cellFontStyle, settings->cellFontSize);
    ASSERT_NE(font, nullptr);
    // The width of "0" is the unit for column widths and the font's ascent plus descent the unit
    // for row heights, so each metric below depends on these two.
    int zero = XTextWidth(font, "0", 1);
    int line = font->ascent + font->descent;
    EXPECT_EQ(window_->zero_width, zero);
    EXPECT_EQ(window_->line_height, line);
    EXPECT_EQ(window_->baseline_offset, font->ascent + 3);
    // The setting is in hundredths of a zero width. With a zero of 7 pixels and a setting of 1000
    // the column gets 70 + 4 = 74 pixels. Multiplying before dividing keeps the fraction that
    // integer division would lose.
    EXPECT_EQ(window_->default_column_pixels, zero * settings->columnWidth / 100 + 4);
    EXPECT_EQ(window_->default_row_pixels, line * settings->rowHeight / 100 + 7);
    // Here the pixels come first and the workbook's own units are worked out from them. A later
    // change of the default font goes the other way.
    EXPECT_EQ(book()->default_column_width, pixels_to_column_width(window_, window_->default_column_pixels));
    EXPECT_EQ(book()->default_row_height, pixels_to_row_height(window_, window_->default_row_pixels));
    EXPECT_EQ(window_->min_row_pixels, 6);
    // The header metrics are compared with one fixed font, not with the cell font from the
    // settings.
    XFontStruct* header = load_font(1, 1, 3);
    EXPECT_EQ(window_->header_zero_width, XTextWidth(header, "0", 1));
    EXPECT_EQ(window_->header_line_height, header->ascent + header->descent);

    // The colour count stays within 2..63.
    const int saved_colors = settings->DialogColors;
    // One value below the range, one above it and one inside: 1 is raised to 2, 100 is cut to 63
    // and 15 is kept.
    for (auto [given, expected] : {std::pair{1, 2}, {100, 63}, {15, 15}}) {
        settings->DialogColors = given;
        apply_settings_to_workbook(window_);
        EXPECT_EQ(window_->palette_color_count, expected) << given;
    }
    settings->DialogColors = saved_colors;

    // A cell font family without fonts of its own still gives metrics.
    const int saved_family = settings->cellFontFamily;
    settings->cellFontFamily = 14;
    apply_settings_to_workbook(window_);
    // Column widths and row heights are multiples of these two values, and zoom and scrolling
    // divide space by them, so neither may end up as 0.
    EXPECT_GT(window_->zero_width, 0);
    EXPECT_GT(window_->line_height, 0);
    settings->cellFontFamily = saved_family;
    // The metrics are derived only when the settings are applied, so putting the family back needs
    // this call before the window follows.
    apply_settings_to_workbook(window_);
}

TEST_F(MainWindow, DefaultFontChangeRederivesTheMetrics) {
    set_default_font_size(window_->workbook, 6);
    apply_default_font(window_);
    XFontStruct* font = load_font(settings_record()->cellFontFamily, settings_record()->cellFontStyle, 6);
    EXPECT_EQ(window_->zero_width, XTextWidth(font, "0", 1));
    EXPECT_EQ(window_->line_height, font->ascent + font->descent);
    // The workbook's sizes stay as they are and the pixels follow the new font. A height of 150
    // with a line of 20 pixels gives 30 + 1 = 31, and a width of 900 with a zero of 6 pixels gives
    // 54.
    EXPECT_EQ(window_->default_row_pixels, book()->default_row_height * window_->line_height / 100 + 1);
    EXPECT_EQ(window_->default_column_pixels, book()->default_column_width * window_->zero_width / 100);
    EXPECT_EQ(window_->border_gcs.font, load_font(3, 2, 6));
    // The same font pointer is expected, so the borders and the titles cannot end up in different
    // sizes.
    EXPECT_EQ(window_->title_gcs.font, window_->border_gcs.font);
    EXPECT_EQ(window_->last_font, -1);
}

TEST_F(MainWindow, FileNewLeavesOneSheetNamedByThePatternAndHidesTheDialogs) {
    Settings* settings = settings_record();
    const int saved_naming = settings->defaultSheetNameFormat;
    settings->defaultSheetNameFormat = 1;  // letters, which the reset does not use
    // Each piece of state is first moved away from its fresh value: more sheets, another naming
    // mode, a file name, a message, another printer and an active selection. Otherwise the checks
    // after the reset would prove nothing.
    ensure_sheet_count(window_->workbook, 3);
    book()->sheet_naming = 1;
    ASSERT_EQ(add_range_watch(window_->workbook, WATCH_CELL_INPUT, 1, 1, 0, 1 | 1 << 16, 7), 1);
    // A heap copy and not a literal, so that the reset can release the name when it clears the
    // field.
    window_->file_name = QLstrdup("/tmp/book.ql4");
    set_shell_title(window_->shell, "/tmp/book.ql4");
    set_message_line(window_, "something");
    PrinterSettings printer;
    // Reads the whole record, changes two fields and writes it back, since the setter takes the
    // record as one piece.
    get_print_setup(window_->workbook, &printer);
    snprintf(printer.printer_name, sizeof printer.printer_name, "elsewhere");
    snprintf(printer.print_command, sizeof printer.print_command, "cat > /dev/null");
    set_print_setup(window_->workbook, &printer);

    Widget dialog = XmCreateMessageDialog(window_->shell, const_cast<char*>("findShell"), nullptr, 0);
    XtManageChild(dialog);
    // The entry is a block that holds nothing but the widget. Hiding the dialogs can therefore
    // rely only on the widget standing first in whatever record an entry points to.
    auto* holder = static_cast<Widget*>(QLmalloc(sizeof(Widget)));
    *holder = dialog;
    window_->dialogs[DIALOG_FIND] = holder;
    show_message_dialog(window_, "shown", XmDIALOG_ERROR);
    window_->selection_active = 1;

    reset_window_workbook(window_);

    // Asserted because the lines below read through this pointer. It is looked up again, since the
    // workbook from before the reset must not be used any more.
    ASSERT_NE(book(), nullptr);
    EXPECT_EQ(window_by_workbook(window_->workbook), window_);
    EXPECT_EQ(book()->sheet_count, 1);
    // The name comes from the numbered pattern although both the settings and the old workbook
    // asked for letters.
    EXPECT_STREQ(book()->sheets[0].name, "Sheet1");
    EXPECT_EQ(book()->modified, 0);
    EXPECT_EQ(window_->file_name, nullptr);
    EXPECT_EQ(window_->selection_active, 0);
    EXPECT_EQ(window_->edit_sheet, 1);
    char* title = nullptr;
    XtVaGetValues(window_->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Untitled");
    EXPECT_FALSE(XtIsManaged(dialog));
    EXPECT_FALSE(XtIsManaged(window_->messageDialog));
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "");
    XtFree(line);
    get_print_setup(window_->workbook, &printer);
    EXPECT_STREQ(printer.printer_name, "Default");
    EXPECT_STREQ(printer.print_command, "lpr %s");
    int family = 0;
    default_font_family(window_->workbook, &family);
    EXPECT_EQ(family, settings->cellFontFamily);

    // The watchers of the old workbook watch the new one.
    notify_range_watchers(window_->workbook, WATCH_CELL_INPUT, 1, 1, 0, 1 | 1 << 16);
    // The watch was added under the old workbook and the notice is sent under the window's present
    // one. Owner 7 gets the action only if the watch was carried over. The mask ignores other
    // actions that may be waiting.
    EXPECT_EQ(take_range_watch_actions(window_->workbook, 7) & WATCH_CELL_INPUT, static_cast<unsigned>(WATCH_CELL_INPUT));

    settings->defaultSheetNameFormat = saved_naming;
    // The entry is cleared before the block behind it is freed, so destroying the window in
    // TearDown does not meet a dead pointer.
    window_->dialogs[DIALOG_FIND] = nullptr;
    QLfree(holder);
    XtDestroyWidget(dialog);
}

TEST_F(MainWindow, UndoLabelsComeFromTheResourcesIntoTheEditMenu) {
    ASSERT_NE(window_->edit_menu, nullptr);
    EXPECT_STREQ(window_->edit_menu->undo_labels[0], "Undo");
    EXPECT_STREQ(window_->edit_menu->undo_labels[1], "Undo Edit");
    EXPECT_STREQ(window_->edit_menu->undo_labels[14], "Undo Goalseek");

    XrmDatabase database = XrmGetDatabase(XtDisplay(window_->shell));
    // The resource goes into the display's own database, which the tests share, so the usual text
    // is put back below.
    XrmPutStringResource(&database, "Qllite4.undoSortLabel", "Take Back Sort");
    apply_settings_to_workbook(window_);
    // The order matters: the settings have to be applied with the new resource in place before the
    // labels are copied, or the menu would get the old text again.
    copy_undo_labels(window_);
    EXPECT_STREQ(window_->edit_menu->undo_labels[13], "Take Back Sort");
    XrmPutStringResource(&database, "Qllite4.undoSortLabel", "Undo Sort");
    apply_settings_to_workbook(window_);
    copy_undo_labels(window_);
    EXPECT_STREQ(window_->edit_menu->undo_labels[13], "Undo Sort");
}

// ---- printers ----

void free_printer_record(PrinterOptionsDialog* record) {
    // Goes through all MAX_PRINTERS places, used or not. The places after the last printer hold
    // null.
    for (int i = 0; i < MAX_PRINTERS; ++i) {
        QLfree(record->printer_names[i]);
        QLfree(record->print_commands[i]);
    }
    QLfree(record);
}

TEST_F(MainWindow, PrinterListGivesNamesAndCommandsAndSelectPrinterChoosesOne) {
    Settings* settings = settings_record();
    char* saved = settings->printers;
    // One printer to a line, with the name before the colon and the command after it. The empty
    // line is skipped and takes no index, and "plain" has no colon, so its command is empty.
    char list[] = "lp1:lpr -P one %s\nlp2:lpr -P two %s\n\nplain";
    settings->printers = list;
    PrinterOptionsDialog* record = create_printer_options_dialog(window_);
    auto* old = static_cast<PrinterOptionsDialog*>(window_->dialogs[DIALOG_PRINTER_OPTIONS]);
    // The new record is put in place before the old one is freed, so the window's entry points to
    // a live record throughout.
    window_->dialogs[DIALOG_PRINTER_OPTIONS] = record;
    free_printer_record(old);

    const char* names[] = {"lp1", "lp2", "plain"};
    const char* commands[] = {"lpr -P one %s", "lpr -P two %s", ""};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(record->printer_names[i], nullptr) << i;
        EXPECT_STREQ(record->printer_names[i], names[i]);
        EXPECT_STREQ(record->print_commands[i], commands[i]);
    }
    EXPECT_EQ(record->printer_names[3], nullptr);
    PrinterSettings printer;
    get_print_setup(window_->workbook, &printer);
    // Creating the record for a window already puts the first printer's command into the
    // workbook's print setup, without any call of select_printer.
    EXPECT_STREQ(printer.print_command, "lpr -P one %s");

    struct Choice {
        const char* name;
        int index;
    };
    // A name that is not in the list, and an empty one, fall back to index 0. This happens
    // silently, so a workbook that names a missing printer prints on the first one.
    for (const Choice& choice : {Choice{"lp2", 1}, Choice{"plain", 2}, Choice{"none such", 0}, Choice{"", 0}}) {
        // Cleared in each round, so the check at the end shows that this very choice marked the
        // workbook as modified.
        book()->modified = 0;
        select_printer(window_->workbook, choice.name);
        get_print_setup(window_->workbook, &printer);
        EXPECT_EQ(record->selected, choice.index) << choice.name;
        EXPECT_STREQ(printer.printer_name, names[choice.index]);
        EXPECT_STREQ(printer.print_command, commands[choice.index]);
        EXPECT_EQ(book()->modified, 1);
    }

    // At most twenty printers are kept.
    std::string many;
    // Twenty-five entries are offered. Index 19 is the twentieth and last place, so it must hold
    // "p20", and the five after it are dropped without overrunning the arrays.
    for (int i = 1; i <= 25; ++i) many += "p" + std::to_string(i) + ":cmd" + std::to_string(i) + "\n";
    settings->printers = many.data();
    // Made without a window, so no window holds this record and the test has to free it itself.
    PrinterOptionsDialog* full = create_printer_options_dialog(nullptr);
    EXPECT_STREQ(full->printer_names[19], "p20");
    EXPECT_STREQ(full->print_commands[19], "cmd20");
    free_printer_record(full);
    // settings->printers points into local storage until here, so it is put back before that
    // storage goes away.
    settings->printers = saved;
}

// ---- tool tips ----

TEST_F(MainWindow, HelpOnAWidgetShowsItsTipBelowItUntilHidden) {
    struct Case {
        Widget widget;
        const char* tip;
    };
    const Case cases[] = {
        {window_->cellAddress, "Cell Address"}, {window_->editText, "Edit Line"},
        {window_->cancelB, "Cancel Entry"},     {window_->acceptB, "Accept Entry"},
        {window_->messageText, "Message Line"}, {window_->toolBarRC, "Tool Bar"},
        {window_->menuBar, "Menu Bar"},
    };
    for (const Case& c : cases) {
        XmAnyCallbackStruct help = {};
        help.reason = XmCR_HELP;
        // Runs the widget's help callbacks as the Help key would, which also proves that each of
        // these widgets has the callback installed.
        XtCallCallbacks(c.widget, XmNhelpCallback, &help);
        Toolbar* toolbar = window_->toolbar;
        ASSERT_NE(toolbar->tip_shell, nullptr) << c.tip;
        EXPECT_TRUE(XtIsRealized(toolbar->tip_shell));
        // A timer is running while the tip is up. Hiding has to cancel it as well, or it would go
        // off later for a tip that is already gone.
        EXPECT_NE(toolbar->tip_timer, 0u);
        XmString label = nullptr;
        XtVaGetValues(toolbar->tip_label, XmNlabelString, &label, nullptr);
        EXPECT_EQ(compound_text(label), c.tip);
        XmStringFree(label);
        Position x = 0, y = 0, root_x = 0, root_y = 0;
        Dimension height = 0;
        XtVaGetValues(toolbar->tip_shell, XmNx, &x, XmNy, &y, nullptr);
        XtVaGetValues(c.widget, XmNheight, &height, nullptr);
        // The widget's lower left corner is turned into screen coordinates, because the tip is a
        // shell of its own and is placed on the screen, not inside the window.
        XtTranslateCoords(c.widget, 0, static_cast<Position>(height), &root_x, &root_y);
        EXPECT_EQ(x, root_x) << c.tip;
        EXPECT_EQ(y, root_y) << c.tip;
        hide_tool_tip(window_);
        // Hiding destroys the tip and forgets both handles, so the next round starts without one
        // and its first check proves that a new tip was made.
        EXPECT_EQ(toolbar->tip_shell, nullptr);
        EXPECT_EQ(toolbar->tip_timer, 0u);
    }
}

}  // namespace

namespace {

// With no evaluation to unwind to, the trap leaves SIGFPE to its default
// action instead of returning into the faulting code for ever.
TEST(FloatTrap, ExceptionOutsideAnEvaluationEndsTheProgram) {
    // The block runs in a child process, and the two exit codes tell the ways to fail apart: 3 if
    // no handler was set, 4 if the signal was swallowed and raise returned. Neither counts as
    // death by SIGFPE, so the trap must let the signal itself end the process.
    EXPECT_EXIT(
        {
            install_float_exception_trap();
            struct sigaction current = {};
            sigaction(SIGFPE, nullptr, &current);
            if (current.sa_handler == SIG_DFL) _exit(3);  // not installed
            raise(SIGFPE);
            _exit(4);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

}  // namespace
