// The error reporter with a real main window: message line, error dialog and
// the fatal path with its emergency save.
// gtest first: X11 defines None as a macro.
#include <gtest/gtest.h>

#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "tests/support/toolkit_setup.h"
#include "window/settings_reader.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

class ReportWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!getenv("DISPLAY")) return;
        static char arg0[] = "test_model";
        static char* argv[] = {arg0, nullptr};
        int argc = 1;
        if (!initialize_test_toolkit(&argc, argv, "Qllite4")) return;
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
    // The dialog's text with a line break for each of its separators.
    static std::string dialog_lines() {
        XmString value = nullptr;
        XtVaGetValues(window->messageDialog, XmNmessageString, &value, nullptr);
        std::string result = compound_text(value);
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
    static std::string file_text(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// What a fatal report leaves in its working folder, given the names that
// are there before: an earlier emergency file is never replaced, and a
// symbolic link of the name is neither replaced nor written through.
TEST_F(ReportWindow, FatalReportSavesToTheFirstFreeNameAndSaysWhich) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // regular files, except "QELL.SAVE" as a link in the first case
        bool link;
        std::string saved;
    } const cases[] = {
        {"empty folder", {}, false, "QELL.SAVE"},
        {"link of the name", {"QELL.SAVE"}, true, "QELL.SAVE.1"},
        {"two earlier saves", {"QELL.SAVE", "QELL.SAVE.1"}, false, "QELL.SAVE.2"},
        {"a gap", {"QELL.SAVE", "QELL.SAVE.2"}, false, "QELL.SAVE.1"},
    };
    // A changed cell (changed here: the fatal report's child must not talk
    // to the X server over the connection it shares with this process).
    const int workbook = window->workbook;
    ASSERT_EQ(set_cell_number(workbook, 1, 1, 0, 12.5, nullptr), 1);
    ASSERT_EQ(workbook_by_number(workbook)->modified, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char pattern[] = "/tmp/qell-fatal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string dir = pattern;
        const std::string target = dir + "/precious";
        std::ofstream(target) << "keep";
        const std::string run_dir = dir + "/run";
        ASSERT_EQ(mkdir(run_dir.c_str(), 0700), 0);
        for (const std::string& name : c.before) {
            const std::string path = run_dir + "/" + name;
            if (c.link) ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
            else std::ofstream(path) << "earlier " << name;
        }
        // The line naming the file comes before the fatal report's own line.
        EXPECT_EXIT(
            {
                if (chdir(run_dir.c_str()) != 0) _exit(3);
                report_error(workbook, 0, REPORT_DIALOG, "", FATAL_X_ERROR, "");
            },
            testing::ExitedWithCode(255),
            "^sheet saved to " + run_dir + "/" + c.saved + "\nFATAL_X_ERROR: ERROR:  - fatal X server error \n$");
        std::vector<std::string> expected = c.before;
        expected.push_back(c.saved);
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> left = files_in(run_dir);
        std::sort(left.begin(), left.end());
        // The temporary file is gone.
        EXPECT_EQ(left, expected);
        EXPECT_EQ(file_text(run_dir + "/" + c.saved).rfind("0::QLV4.0\n", 0), 0u);
        for (const std::string& name : c.before)
            EXPECT_EQ(file_text(run_dir + "/" + name), c.link ? "keep" : "earlier " + name);
        struct stat status;
        if (c.link) {
            EXPECT_TRUE(lstat((run_dir + "/QELL.SAVE").c_str(), &status) == 0 && S_ISLNK(status.st_mode));
        }
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    delete_cell(workbook, find_cell(workbook, 1, 1, 0));
    workbook_by_number(workbook)->modified = 0;  // as after a save
}

// A fatal report in a working folder that is gone says that the rescue
// could not be written there, by the path the folder had and the system's
// reason, and saves it into the home folder under the first name free there.
TEST_F(ReportWindow, FatalReportWhoseFolderIsGoneSavesInTheHomeFolder) {
    const int workbook = window->workbook;
    ASSERT_EQ(set_cell_number(workbook, 1, 1, 0, 12.5, nullptr), 1);
    char pattern[] = "/tmp/qell-fatal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, gone = dir + "/gone", home = dir + "/home";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    std::ofstream(home + "/QELL.SAVE") << "earlier";
    EXPECT_EXIT(
        {
            if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(3);
            setenv("HOME", home.c_str(), 1);
            report_error(workbook, 0, REPORT_DIALOG, "", FATAL_X_ERROR, "");
        },
        testing::ExitedWithCode(255),
        "^BAD_FILE_WRITE: ERROR: cannot write file " + gone + "/QELL.SAVE: " + std::string(strerror(ENOENT)) +
            "\nsheet saved to " + home + "/QELL.SAVE.1\nFATAL_X_ERROR: ERROR:  - fatal X server error \n$");
    std::vector<std::string> left = files_in(home);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"QELL.SAVE", "QELL.SAVE.1"}));
    EXPECT_EQ(file_text(home + "/QELL.SAVE"), "earlier");
    EXPECT_EQ(file_text(home + "/QELL.SAVE.1").rfind("0::QLV4.0\n", 0), 0u);
    delete_cell(workbook, find_cell(workbook, 1, 1, 0));
    workbook_by_number(workbook)->modified = 0;  // as after a save
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// The dialog's lines as the toolkit draws them.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return lines;
        at = end + 1;
    }
}

// A report far wider than the screen: lines no wider than a message may
// be, words kept whole, and a path too long even for three lines loses
// its middle, so that the reason after it is there to read.
TEST_F(ReportWindow, LongReportsAreWrappedAndALongPathKeepsItsEnd) {
    if (window->messageDialog) XtUnmanageChild(window->messageDialog);
    Widget label = nullptr;
    XmRenderTable table = nullptr;
    auto width_of = [&](const std::string& line) {
        XmString string = XmStringCreateLocalized(const_cast<char*>(line.c_str()));
        const int width = XmStringWidth(table, string);
        XmStringFree(string);
        return width;
    };

    std::string words;
    for (int i = 0; i < 60; ++i) words += (i ? " word" : "word") + std::to_string(i);
    report_error(window->workbook, 50, REPORT_DIALOG, nullptr, BAD_RANGE, words.c_str());
    label = XmMessageBoxGetChild(window->messageDialog, XmDIALOG_MESSAGE_LABEL);
    XtVaGetValues(label, XmNrenderTable, &table, nullptr);
    ASSERT_NE(table, nullptr);
    const int limit = message_width_limit(window->messageDialog, table);
    EXPECT_LT(limit, WidthOfScreen(XtScreen(window->shell)));
    std::vector<std::string> lines = lines_of(dialog_lines());
    EXPECT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(width_of(line), limit) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, "BAD_RANGE: ERROR: illegal range specification " + words);
    XtUnmanageChild(window->messageDialog);

    const std::string path = "/tmp/" + std::string(20000, 'a') + ".ql4";
    report_error(window->workbook, 50, REPORT_DIALOG, "Open", NO_FILE_ACCESS,
                 (path + ": File name too long").c_str());
    lines = lines_of(dialog_lines());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LE(lines.size(), 6u);
    for (const std::string& line : lines) EXPECT_LE(width_of(line), limit) << line;
    EXPECT_EQ(lines.front(), "NO_FILE_ACCESS: ERROR: Open - can not access file:");
    const std::string reason = "File name too long";
    ASSERT_GE(lines.back().size(), reason.size());
    EXPECT_EQ(lines.back().substr(lines.back().size() - reason.size()), reason);
    EXPECT_EQ(lines[1].rfind("/tmp/aaa", 0), 0u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 6), "aaa...") << dialog_lines();
    EXPECT_NE(dialog_lines().find("aaa.ql4:"), std::string::npos);
    XtUnmanageChild(window->messageDialog);
}

// The reports of one action (two fields refused by one press of Apply) are
// all shown; the same report twice is shown once; once the dialog is
// closed, the next report stands alone.
TEST_F(ReportWindow, ReportsOfOneActionGatherInTheDialog) {
    if (window->messageDialog) XtUnmanageChild(window->messageDialog);
    report_error(window->workbook, 50, REPORT_DIALOG, "", BAD_COLUMN_WIDTH, "");
    report_error(window->workbook, 50, REPORT_DIALOG, "", BAD_ROW_HEIGHT, "");
    report_error(window->workbook, 50, REPORT_DIALOG, "", BAD_ROW_HEIGHT, "");
    EXPECT_EQ(dialog_lines(), "BAD_COLUMN_WIDTH: ERROR:  - illegal column width\n"
                             "BAD_ROW_HEIGHT: ERROR:  - illegal row height");
    XtUnmanageChild(window->messageDialog);
    report_error(window->workbook, 50, REPORT_DIALOG, nullptr, BAD_RANGE, "A1..");
    EXPECT_EQ(dialog_lines(), "BAD_RANGE: ERROR: illegal range specification A1..");
    XtUnmanageChild(window->messageDialog);
}

// A control character in a message (a file's name holding one) is shown as
// a caret and a letter in the message line, the dialog and the title, never
// as a box or the end of the title.
TEST_F(ReportWindow, ControlCharactersAreShownAsCaretLetters) {
    if (window->messageDialog) XtUnmanageChild(window->messageDialog);
    set_message_line(window, "sheet saved to /tmp/\001multi.wks;\tnext\nline \177");
    EXPECT_EQ(message_line(), "sheet saved to /tmp/^Amulti.wks; next line ^?");
    report_error(window->workbook, 50, REPORT_DIALOG, nullptr, BAD_FILE_WRITE, "/tmp/\033x.ql4");
    EXPECT_EQ(dialog_lines(), "BAD_FILE_WRITE: ERROR: cannot write file /tmp/^[x.ql4");
    XtUnmanageChild(window->messageDialog);
    set_shell_title_to_path(window->shell, "/tmp/\001multi.wks");
    char* title = nullptr;
    XtVaGetValues(window->shell, XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "/tmp/^Amulti.wks");
    set_message_line(window, "");
}

// A workbook without unsaved changes is current in its own file: a fatal
// report saves nothing and says nothing of a save.
TEST_F(ReportWindow, FatalReportOfAnUnchangedWorkbookSavesNothing) {
    workbook_by_number(window->workbook)->modified = 0;  // as after a save
    char pattern[] = "/tmp/qell-fatal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const int workbook = window->workbook;
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) _exit(3);
            report_error(workbook, 0, REPORT_DIALOG, "", FATAL_X_ERROR, "");
        },
        testing::ExitedWithCode(255), "^FATAL_X_ERROR: ERROR:  - fatal X server error \n$");
    EXPECT_TRUE(files_in(dir).empty());
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
