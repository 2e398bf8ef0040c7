// Start-up pieces and the main window, run inside the test process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <sys/utsname.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/filemenu.h"
#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/settings.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/sun_keyboard.h"
#include "window/sysinfo.h"

namespace {

// ---- command line pre-parse ----

struct PreparseCase {
    std::vector<std::string> words;
    std::vector<std::string> left;  // what the toolkit and the second pass get
    std::string class_name;
};

TEST(Preparse, TakesItsOwnWordsAndLeavesTheRest) {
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
        std::vector<std::string> storage = c.words;
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        std::string class_name = preparse_command_line(&argc, argv.data());
        std::vector<std::string> left(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(left, c.left) << c.words[1];
        EXPECT_EQ(argv[argc], nullptr) << c.words[1];
        EXPECT_EQ(class_name, c.class_name) << c.words[1];
    }
    EXPECT_EQ(locale_disabled(), 1);  // "-nolocale" was among the words
}

TEST(Preparse, VersionAndHelpEndTheProgram) {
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
        event.state = Mod3Mask | ShiftMask;
        event.window = 11;
        remap_sun_keys(&event, 99);
        EXPECT_EQ(static_cast<int>(event.keycode), row.to_keycode) << row.from_keycode;
        EXPECT_EQ(static_cast<int>(event.state), row.new_state) << row.from_keycode;
        EXPECT_EQ(event.window, 11u) << row.from_keycode;
    }
}

TEST(SunKeyboard, LockCombinationsToggleMod3AndGoToTheMainWindow) {
    struct Case {
        unsigned keycode, state;
        bool toggles;
    };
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
        EXPECT_EQ(event.state, c.toggles ? c.state ^ Mod3Mask : c.state) << c.keycode << " " << c.state;
        EXPECT_EQ(event.window, c.toggles ? 99u : 11u) << c.keycode << " " << c.state;
    }
}

// ---- system description ----

TEST(SystemInfo, DescribesTheSystemInAtMost240Characters) {
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    build_system_info_text("Qllite4", "4.0.6");
    std::string expected = std::string("Qllite4 (version 4.0.6) ") + system.sysname + " " + system.release + " " +
                           system.machine;
    EXPECT_EQ(system_info_text(), expected);

    std::string long_class(300, 'k');
    build_system_info_text(long_class.c_str(), "4.0.6");
    EXPECT_EQ(std::string(system_info_text()), long_class.substr(0, 240));
}

TEST(SystemInfo, KernelVersionComesFromProcVersion) {
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    ASSERT_EQ(read_system_info(), 1);
    KernelVersion version;
    kernel_version(&version);
    int major = 0, minor = 0;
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
    ASSERT_GE(book->sheet_capacity, 2);
    book->sheet_count = 2;
    set_sheet_name(workbook, 1, "Sheet1");
    set_sheet_name(workbook, 2, "sheet3");
    char name[SHEET_NAME_BUFFER_SIZE];

    book->sheet_naming = 2;
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 0), "Sheet2");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 3), "Sheet4");

    // The pattern is no format: only "%d" and "%%" mean something in it.
    Settings* settings = settings_record();
    char* saved = settings->sheetName;
    char pattern[] = "Tab %s %d%%";
    settings->sheetName = pattern;
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 5), "Tab %s 5%");
    settings->sheetName = saved;

    book->sheet_naming = 1;
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 0), "B");
    set_sheet_name(workbook, 2, "b");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 2), "C");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 4), "");
    set_sheet_name(workbook, 1, "C");
    EXPECT_STREQ(make_default_sheet_name(workbook, name, 2), "");
    free_workbook(workbook);
}

// ---- the main window, on the test X server ----

class MainWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!getenv("DISPLAY") || top_level_shell()) return;
        static char prog[] = "test_window";
        static char* argv[] = {prog, nullptr};
        int argc = 1;
        initialize_toolkit(&argc, argv, "Qllite4");
    }
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_NE(top_level_shell(), nullptr);
        window_ = create_workbook_window(nullptr, -1, "Qllite4");
        ASSERT_NE(window_, nullptr);
    }
    Workbook* book() { return workbook_by_number(window_->workbook); }
    // Lets the toolkit handle whatever the server has sent.
    void settle() {
        XSync(XtDisplay(window_->shell), False);
        volatile int stop = 0;
        drain_pending_events(&stop);
    }
    void answer_question(int reason) {
        XmAnyCallbackStruct answer = {};
        answer.reason = reason;
        save_or_discard_callback(window_->saveOrNot, window_, &answer);
    }

    WorkbookWindow* window_ = nullptr;
};

TEST_F(MainWindow, NewWindowIsRegisteredTitledAndUnmodified) {
    EXPECT_EQ(window_by_workbook(window_->workbook), window_);
    EXPECT_EQ(window_table[window_->slot], window_);
    EXPECT_TRUE(XtIsRealized(window_->shell));
    char* title = nullptr;
    XtVaGetValues(window_->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Untitled");
    EXPECT_EQ(window_->file_format, 6);
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
    EXPECT_EQ(window_->edit_sheet, 1);
    EXPECT_EQ(window_->file_name, nullptr);
    EXPECT_EQ(book()->modified, 0);
    EXPECT_EQ(window_by_workbook(window_->workbook + 1000), nullptr);

    set_message_line(window_, "QellLite Version 4.0.6");
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "QellLite Version 4.0.6");
    XtFree(line);
}

TEST_F(MainWindow, MessageDialogShowsTheTextWithOnlyItsCancelButton) {
    show_message_dialog(window_, "first line\nsecond line", XmDIALOG_WARNING);
    ASSERT_NE(window_->messageDialog, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->messageDialog));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_OK_BUTTON)));
    EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_HELP_BUTTON)));
    EXPECT_TRUE(XtIsManaged(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_CANCEL_BUTTON)));
    unsigned char type = 0;
    XtVaGetValues(window_->messageDialog, XmNdialogType, &type, nullptr);
    EXPECT_EQ(type, XmDIALOG_WARNING);
}

TEST_F(MainWindow, InterruptWithNothingModifiedEndsTheProgram) {
    EXPECT_EXIT(ask_save_or_exit(window_), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainWindow, InterruptWithModifiedWorkbookAsksAndCancelKeepsRunning) {
    book()->modified = 1;
    window_->pending_file_action = PENDING_OPEN;
    ask_save_or_exit(window_);
    ASSERT_NE(window_->saveOrNot, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->saveOrNot));
    EXPECT_EQ(window_->pending_file_action, PENDING_QUIT);
    XmString message = nullptr;
    XtVaGetValues(window_->saveOrNot, XmNmessageString, &message, nullptr);
    char* text = nullptr;
    ASSERT_TRUE(XmStringGetLtoR(message, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text));
    EXPECT_STREQ(text, "Data has been modified, save changes?");
    XtFree(text);
    XmStringFree(message);

    answer_question(XmCR_CANCEL);
    EXPECT_FALSE(XtIsManaged(window_->saveOrNot));
    EXPECT_EQ(window_->pending_file_action, PENDING_QUIT);
    EXPECT_EQ(book()->modified, 1);
    settle();
}

TEST_F(MainWindow, DiscardAfterAnInterruptEndsTheProgram) {
    book()->modified = 1;
    ask_save_or_exit(window_);
    ASSERT_TRUE(XtIsManaged(window_->saveOrNot));
    EXPECT_EXIT(answer_question(XmCR_HELP), ::testing::ExitedWithCode(1), "");
}

TEST_F(MainWindow, SaveWithoutAWriterReportsAndKeepsRunning) {
    book()->modified = 1;
    ask_save_or_exit(window_);
    testing::internal::CaptureStderr();
    answer_question(XmCR_OK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write file"), std::string::npos) << err;
    EXPECT_FALSE(XtIsManaged(window_->saveOrNot));
    ASSERT_NE(window_->messageDialog, nullptr);
    EXPECT_TRUE(XtIsManaged(window_->messageDialog));
    EXPECT_EQ(book()->modified, 1);
}

TEST_F(MainWindow, DiscardOfFileNewGivesAFreshUnmodifiedWorkbook) {
    set_message_line(window_, "old text");
    book()->modified = 1;
    window_->pending_file_action = PENDING_NEW;
    ask_save_or_discard(window_);
    answer_question(XmCR_HELP);
    ASSERT_NE(book(), nullptr);
    EXPECT_EQ(book()->modified, 0);
    EXPECT_EQ(window_by_workbook(window_->workbook), window_);
    char* line = XmTextFieldGetString(window_->messageText);
    EXPECT_STREQ(line, "");
    XtFree(line);
}

TEST_F(MainWindow, XErrorsAreReportedFromTheLoopNotFromTheHandler) {
    Display* display = XtDisplay(window_->shell);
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
    report_x_error(display, &error);
    std::string during = testing::internal::GetCapturedStderr();
    EXPECT_EQ(during, "");

    testing::internal::CaptureStderr();
    report_pending_x_errors();
    report_pending_x_errors();  // the queue is empty again
    std::string after = testing::internal::GetCapturedStderr();
    std::string detail = std::string(error_text) + " (major op = 04, minor op = 00, serial = 77)";
    EXPECT_NE(after.find("X windows error " + detail), std::string::npos) << after;
    EXPECT_EQ(after.find(detail), after.rfind(detail)) << after;
}

TEST_F(MainWindow, DrainRunsDueTimeOutsWithoutWaitingForEvents) {
    settle();
    static int fired = 0;
    fired = 0;
    XtAppAddTimeOut(*app_context_ref(), 0, [](XtPointer, XtIntervalId*) { ++fired; }, nullptr);
    volatile int stop = 0;
    for (int i = 0; i < 100 && !fired; ++i) drain_pending_events(&stop);
    EXPECT_EQ(fired, 1);
}

}  // namespace

namespace {

// With no evaluation to unwind to, the trap leaves SIGFPE to its default
// action instead of returning into the faulting code for ever.
TEST(FloatTrap, ExceptionOutsideAnEvaluationEndsTheProgram) {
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
