// The program started as a user starts it: its window under the test X
// server, its exit status and what it prints.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

// Runs the built program as a child process on the test display and judges it from outside, by its
// windows, its exit status and its output. The window tests go through start(), which launches the
// program and hands back its main window and window class; they then end it by signal or close
// request and wait for the exit. The option tests need no fixture: they run the program to its end
// and compare what it printed. Within the fixture, program_ holds the one running child, so a test
// must see it exit before starting another.
class ProgramWindow : public ProgramOnDisplay {
  protected:
    ProgramWindow() : ProgramOnDisplay("qelltest") {}

    // Starts the program and waits for its main window to be mapped.
    Window start(std::vector<std::string> arguments, std::string* class_name,
                 const std::vector<std::string>& environment = {}) {
        Window window = launch(std::move(arguments), environment);
        *class_name = class_name_;
        // A fatal assertion cannot be used in a function that returns a value, so a missing window
        // is only recorded here. Each caller therefore repeats the check with ASSERT_NE before it
        // uses the window.
        EXPECT_NE(window, 0u) << "no main window appeared; stderr: " << program_.err;
        return window;
    }
};

TEST_F(ProgramWindow, StartsUntitledAndEndsOnInterrupt) {
    std::string class_name;
    // Away from the other test windows, so that nothing exposes it meanwhile.
    Window window = start({"-geometry", "+720+560"}, &class_name);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");
    EXPECT_EQ(class_name, "Qllite4");
    save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-startup");

    // The interrupt reaches the waiting loop at once: with nothing modified
    // the program ends without another event arriving.
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGINT)) << "the program never set up its interrupt handler";
    kill(program_.pid, SIGINT);
    ASSERT_TRUE(poll_for_exit(&program_, 30)) << "the program did not end on the interrupt alone";
    EXPECT_NE(program_.err.find("received SIGINT signal ...\n"), std::string::npos) << program_.err;
    // An ordinary end gives status 1 here, not 0; the close request, -version and -help are held
    // to the same value.
    EXPECT_EQ(program_.status, 1);
}

TEST_F(ProgramWindow, ClassOptionNamesTheWindowClassAndCloseEndsTheProgram) {
    std::string class_name;
    Window window = start({"-class", "Other"}, &class_name);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(class_name, "Other");
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");

    // The window manager's close of an unmodified workbook ends the program.
    send_close_request(display_, window);
    ASSERT_TRUE(wait_for_exit(&program_, 60));
    EXPECT_EQ(program_.status, 1);
}

TEST_F(ProgramWindow, AFileOnTheCommandLineThatCannotBeReadIsReportedAndLeavesTheWindowUntitled) {
    std::string path = std::string(QELL_BINARY_DIR) + "/no-such-book.ql4";
    std::string class_name;
    Window window = start({path}, &class_name);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");
    // The refusal is shown in the message dialog.
    EXPECT_TRUE(wait_until([&] {
        // The wake is repeated at each poll, not sent once beforehand, so the program gets another
        // chance to go on while the dialog is awaited.
        wake_program(display_, window);
        return !windows_titled(display_, "QellLite Message").empty();
    })) << "no message dialog; stderr: " << program_.err;

    // The message dialog has not been dismissed at this point, and closing the main window must
    // still end the program.
    send_close_request(display_, window);
    ASSERT_TRUE(wait_for_exit(&program_, 60));
    EXPECT_EQ(program_.status, 1);
}

// A file name far longer than the screen: the message dialog wraps its
// report and stays within the screen's width (its reason, at the end of the
// line, is then on the screen too).
TEST_F(ProgramWindow, AVeryLongFileNamesReportFitsTheScreen) {
    // 20000 characters are far above Linux's limits for a file name (255 bytes) and a path (4096),
    // so opening it fails whatever the folder holds.
    const std::string path = std::string(QELL_BINARY_DIR) + "/" + std::string(20000, 'a') + ".ql4";
    std::string class_name;
    Window window = start({"-geometry", "+0+0", path}, &class_name);
    ASSERT_NE(window, 0u);
    std::vector<Window> dialogs;
    ASSERT_TRUE(wait_until([&] {
        wake_program(display_, window);
        dialogs = windows_titled(display_, "QellLite Message");
        return !dialogs.empty();
    })) << "no message dialog; stderr: " << program_.err;
    XWindowAttributes dialog = {};
    ASSERT_TRUE(XGetWindowAttributes(display_, dialogs.front(), &dialog));
    // The lower bound rules out a dialog that meets the limits below merely by being tiny.
    EXPECT_GT(dialog.width, 200);
    EXPECT_LE(dialog.width, WidthOfScreen(DefaultScreenOfDisplay(display_)));
    EXPECT_LE(dialog.height, HeightOfScreen(DefaultScreenOfDisplay(display_)) / 2);

    send_close_request(display_, window);
    ASSERT_TRUE(wait_for_exit(&program_, 60));
}

TEST_F(ProgramWindow, LocaleFailureIsWarnedAboutOnlyWhenVerbose) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool warned;
    };
    // LC_ALL and LC_CTYPE take precedence over LANG, so they are set as well; a value inherited
    // from the tester's environment could otherwise hide the bad LANG.
    const std::vector<std::string> bad_locale = {"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.NOSUCH"};
    // The same bad locale with one more variable: the last case expects it to silence the warning
    // despite -verbose, just as -nolocale does in the third.
    std::vector<std::string> no_locale_variable = bad_locale;
    no_locale_variable.push_back("QELL_NOLOCALE=");
    const Case cases[] = {
        {{"-verbose"}, bad_locale, true},
        {{}, bad_locale, false},
        {{"-verbose", "-nolocale"}, bad_locale, false},
        {{"-verbose"}, no_locale_variable, false},
    };
    for (const Case& c : cases) {
        std::string class_name;
        Window window = start(c.arguments, &class_name, c.environment);
        ASSERT_NE(window, 0u);
        send_close_request(display_, window);
        // The next round starts a new child in the same program_, so this one has to be gone
        // first.
        ASSERT_TRUE(wait_for_exit(&program_, 60));
        EXPECT_EQ(program_.status, 1);
        // This holds only because each case with arguments includes -verbose. A new case with
        // other options alone would need its own flag.
        bool verbose = c.arguments.size() > 0;
        // Comparing with 0 rather than npos demands that the class name be the very first thing on
        // standard error.
        EXPECT_EQ(program_.err.find("Class name = Qllite4\n") == 0, verbose) << program_.err;
        EXPECT_EQ(program_.err.find("Warning : setlocale () failed!\n") != std::string::npos, c.warned)
            << program_.err;
    }
}

TEST(ProgramOptions, VersionPrintsTheVersionWithoutADisplay) {
    for (const char* option : {"-version", "-v"}) {
        ProgramRun program = run_to_end({option}, false);
        EXPECT_EQ(program.status, 1) << option;
        // The whole output is compared, leading space included, so any extra line fails the test.
        EXPECT_EQ(program.out, " Version 4.0.6\n") << option;
    }
}

TEST(ProgramOptions, HelpPrintsTheUsageAndEnds) {
    for (const char* option : {"-help", "-h"}) {
        ProgramRun program = run_to_end({"-nolocale", option}, false);
        EXPECT_EQ(program.status, 1) << option;
        // rfind with position 0 can match only at the start, which makes this a prefix test: the
        // usage line has to come first.
        EXPECT_EQ(program.out.rfind(std::string("usage: ") + QELL_PROGRAM + " [<options>] [<filename>]\n", 0), 0u)
            << program.out;
        EXPECT_NE(program.out.find("\n <filename>           name of spreadsheet file to load\n"), std::string::npos)
            << program.out;
        EXPECT_NE(program.out.find("\n -position <x> <y>    display window at position (<x>,<y>)\n"),
                  std::string::npos)
            << program.out;
        EXPECT_NE(program.out.find("\n -h                   \n\n"), std::string::npos) << program.out;
    }
}

TEST(ProgramOptions, NoDisplayEndsWithTheToolkitsMessage) {
    ProgramRun program = run_to_end({}, false);
    // Only a nonzero status and the word "display" are required, as the message is the toolkit's
    // and its exact wording may differ.
    EXPECT_NE(program.status, 0);
    EXPECT_NE(program.err.find("display"), std::string::npos) << program.err;
}

}  // namespace
