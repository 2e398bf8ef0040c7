// The error reporter with a real main window: message line, error dialog and
// the fatal path with its emergency save.
// gtest first: X11 defines None as a macro.
#include <gtest/gtest.h>

#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "model/qlg_error.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "window/main.h"
#include "window/mainform.h"

namespace {

class ReportWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!getenv("DISPLAY")) return;
        static char arg0[] = "test_model";
        static char* argv[] = {arg0, nullptr};
        int argc = 1;
        if (!initialize_toolkit(&argc, argv, "Qllite4")) return;
        read_settings();
        window = create_workbook_window(nullptr, 1, "Qllite4");
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no X display";
        set_quiet_error_reporting(0);
        report_error(0, 10000, 0, nullptr, 0, nullptr);  // forget a 1001 report
    }
    static std::string message_line() {
        char* text = XmTextFieldGetString(window->messageText);
        std::string result = text;
        XtFree(text);
        return result;
    }
    static std::string dialog_text() {
        XmString value = nullptr;
        XtVaGetValues(window->messageDialog, XmNmessageString, &value, nullptr);
        char* text = static_cast<char*>(XmStringUnparse(value, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                        nullptr, 0, XmOUTPUT_ALL));
        std::string result = text ? text : "";
        XtFree(text);
        XmStringFree(value);
        return result;
    }
    static std::vector<std::string> files_in(const std::string& dir) {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* entry = readdir(d))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(d);
        return names;
    }
    static WorkbookWindow* window;
};

WorkbookWindow* ReportWindow::window = nullptr;

TEST_F(ReportWindow, MessageLineAndDialog) {
    ASSERT_NE(window->messageText, nullptr);
    testing::internal::CaptureStderr();
    report_error(window->workbook, 50, REPORT_MESSAGE_LINE, "Find", BAD_RANGE, "A1..");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(message_line(), "BAD_RANGE: ERROR: Find - illegal range specification A1..");

    testing::internal::CaptureStderr();
    report_error(window->workbook, 5000, REPORT_DIALOG | REPORT_STDERR, nullptr, BAD_COLOR, "red");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BAD_COLOR: WARNING: cannot allocate color red\n");
    ASSERT_NE(window->messageDialog, nullptr);
    EXPECT_TRUE(XtIsManaged(window->messageDialog));
    unsigned char type = 0;
    XtVaGetValues(window->messageDialog, XmNdialogType, &type, nullptr);
    EXPECT_EQ(type, XmDIALOG_ERROR);
    EXPECT_EQ(dialog_text(), "BAD_COLOR: WARNING: cannot allocate color red");
    // The message line was not asked for this time.
    EXPECT_EQ(message_line(), "BAD_RANGE: ERROR: Find - illegal range specification A1..");
}

TEST_F(ReportWindow, Repeated1001IsDroppedOnTheWindowToo) {
    report_error(window->workbook, 1001, REPORT_MESSAGE_LINE, nullptr, TOO_MANY_IT, nullptr);
    EXPECT_EQ(message_line(), "TOO_MANY_IT: ERROR: too many iterations ");
    report_error(window->workbook, 1001, REPORT_MESSAGE_LINE, nullptr, BAD_FONT, nullptr);
    EXPECT_EQ(message_line(), "TOO_MANY_IT: ERROR: too many iterations ");
    EXPECT_EQ(last_reported_message(), BAD_FONT);
}

TEST_F(ReportWindow, FatalReportSavesThroughATemporaryFileAndExits) {
    char pattern[] = "/tmp/qell-fatal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    // An emergency file name that is a symbolic link to someone else's file:
    // the save must never write through it.
    std::string target = dir + "/elsewhere";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    target += "/precious";
    std::ofstream(target) << "keep";
    std::string run_dir = dir + "/run";
    ASSERT_EQ(mkdir(run_dir.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), (run_dir + "/QELL.SAVE").c_str()), 0);
    int workbook = window->workbook;
    EXPECT_EXIT(
        {
            if (chdir(run_dir.c_str()) != 0) _exit(3);
            report_error(workbook, 0, REPORT_DIALOG, "", FATAL_X_ERROR, "");
        },
        testing::ExitedWithCode(255), "FATAL_X_ERROR: ERROR:  - fatal X server error \n$");
    // Only the emergency file is left (the temporary file is gone whether
    // the save succeeded or not), and the linked file is untouched.
    EXPECT_EQ(files_in(run_dir), std::vector<std::string>{"QELL.SAVE"});
    std::ifstream kept(target);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "keep");
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

}  // namespace
