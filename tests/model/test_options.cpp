// The command line's second pass: options that override settings, the file
// name, and the refusals, in-process and on the real program.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/options.h"
#include "model/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// In-process

struct Words {
    std::vector<std::string> text;
    std::vector<char*> argv;
    explicit Words(std::vector<std::string> words) : text(std::move(words)) {
        text.insert(text.begin(), "qellprog");
        for (std::string& word : text) argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
};

void reset_settings() {
    Settings* settings = settings_record();
    settings->rows = 24;
    settings->columns = 10;
    settings->position[0] = 50;
    settings->position[1] = 100;
}

TEST(CommandLine, SecondPassSetsRowsColumnsPositionAndFileName) {
    struct Case {
        std::vector<std::string> words;
        int rows, columns, x, y;
        const char* file;
    };
    const Case cases[] = {
        {{"-rows", "40", "-cols", "12", "book"}, 40, 12, 50, 100, "book"},
        {{"-size", "40", "12"}, 40, 12, 50, 100, nullptr},
        {{"-s", "7", "8", "-r", "9"}, 9, 8, 50, 100, nullptr},
        {{"book", "-c", "3"}, 24, 3, 50, 100, "book"},
        {{"-rows", "abc"}, 0, 10, 50, 100, nullptr},
        {{"-rows", " +15x"}, 15, 10, 50, 100, nullptr},
        {{"-rows", "-3"}, -3, 10, 50, 100, nullptr},   // no range check
        {{"-rows", "-cols"}, 0, 10, 50, 100, nullptr},  // the argument is taken whatever it looks like
        {{"a", "b"}, 24, 10, 50, 100, "b"},
        {{"-position", "10", "20", "x.ql4"}, 24, 10, 10, 20, "x.ql4"},
        {{"-pos", "-5", "7"}, 24, 10, -5, 7, nullptr},
        {{"-p", "1", "2", "-rows", "5", "-rows", "6"}, 6, 10, 1, 2, nullptr},
        {{}, 24, 10, 50, 100, nullptr},
    };
    for (const Case& c : cases) {
        reset_settings();
        Words words(c.words);
        char* file = parse_command_line(words.argc(), words.argv.data());
        std::string what = ::testing::PrintToString(c.words);
        const Settings* settings = settings_record();
        EXPECT_EQ(settings->rows, c.rows) << what;
        EXPECT_EQ(settings->columns, c.columns) << what;
        EXPECT_EQ(settings->position[0], c.x) << what;
        EXPECT_EQ(settings->position[1], c.y) << what;
        if (c.file) {
            ASSERT_NE(file, nullptr) << what;
            EXPECT_STREQ(file, c.file) << what;
            // The file name is the word itself, not a copy.
            char* word = nullptr;
            for (int i = 1; i < words.argc(); ++i)
                if (strcmp(words.argv[i], c.file) == 0) word = words.argv[i];
            EXPECT_EQ(file, word) << what;
        } else {
            EXPECT_EQ(file, nullptr) << what;
        }
    }
    reset_settings();
}

TEST(CommandLineDeathTest, RefusalsExitWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* usage = "^usage: qellprog \\[<options>\\] \\[<filename>\\]\n$";
    struct Case {
        std::vector<std::string> words;
        std::string stderr_pattern;
    };
    const Case cases[] = {
        {{"-x"}, "^unknown option: `-x'\n$"},
        {{"book", "-ROWS", "4"}, "^unknown option: `-ROWS'\n$"},
        {{"-rowsx", "4"}, "^unknown option: `-rowsx'\n$"},
        {{"-sheet"}, "^unknown option: `-sheet'\n$"},  // left by the pre-parse without its number
        {{"-h"}, "^unknown option: `-h'\n$"},          // the pre-parse's, never the second pass's
        {{"book", "-rows"}, usage},
        {{"-cols"}, usage},
        {{"-size", "40"}, usage},
        {{"-position", "10"}, usage},
        {{"-p"}, usage},
    };
    for (const Case& c : cases) {
        Words words(c.words);
        EXPECT_EXIT(parse_command_line(words.argc(), words.argv.data()), ::testing::ExitedWithCode(1),
                    c.stderr_pattern)
            << ::testing::PrintToString(c.words);
    }
}

TEST(CommandLine, UnusedTitleAndMenuHandlers) {
    static bool title_set = false;  // the title lives for the process (repeated runs)
    if (!title_set) {
        EXPECT_STREQ(title_text(), "Qell V4.0.6");
    }
    title_set = true;
    std::string long_title(100, 't');
    long_title[0] = 'T';
    Words words({"-title", long_title});
    EXPECT_EQ(set_title_option(2, words.argv.data() + 1), 1);
    EXPECT_EQ(std::string(title_text()), long_title.substr(0, 79));

    settings_record()->menuActive = 1;
    EXPECT_EQ(set_no_menu_option(1, words.argv.data() + 1), 0);
    EXPECT_EQ(settings_record()->menuActive, 0);
    settings_record()->menuActive = 1;
}

// ---------------------------------------------------------------------------
// The real program

struct ProgramRun {
    pid_t pid = -1;
    std::string out_path, err_path;
    int status = -1;
    std::string out() const { return read_file(out_path); }
    std::string err() const { return read_file(err_path); }
    static std::string read_file(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

ProgramRun start_program(const std::vector<std::string>& arguments, bool with_display) {
    static int serial = 0;
    ProgramRun run;
    std::string base = std::string(QELL_BINARY_DIR) + "/options-test-" + std::to_string(getpid()) + "-" +
                       std::to_string(++serial);
    run.out_path = base + ".out";
    run.err_path = base + ".err";
    run.pid = fork();
    if (run.pid == 0) {
        int out = open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (!with_display) unsetenv("DISPLAY");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QELL_PROGRAM));
        for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(QELL_PROGRAM, argv.data());
        _exit(127);
    }
    return run;
}

bool wait_for_exit(ProgramRun* run, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        int status;
        if (waitpid(run->pid, &status, WNOHANG) == run->pid) {
            run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(run->pid, SIGKILL);
    waitpid(run->pid, nullptr, 0);
    return false;
}

void remove_files(const ProgramRun& run) {
    unlink(run.out_path.c_str());
    unlink(run.err_path.c_str());
}

TEST(ProgramCommandLine, HelpListsEveryOptionInOneColumn) {
    ProgramRun run = start_program({"-h"}, false);
    ASSERT_TRUE(wait_for_exit(&run, 60));
    EXPECT_EQ(run.status, 1);
    // The widest usage text, "-position <x> <y>", sets the column: 17 characters.
    const char* rows[][2] = {
        {"-cols <c>", "display <c> columns"},
        {"-c <c>", "\n"},
        {"-rows <r>", "display <r> rows"},
        {"-r <r>", "\n"},
        {"-size <r> <c>", "display <r> rows by <c> columns"},
        {"-s <r> <c>", "\n"},
        {"-sheet <sheet>", "select sheet number to load\n"},
        {"-position <x> <y>", "display window at position (<x>,<y>)"},
        {"-pos <x> <y>", ""},
        {"-p <x> <y>", "\n"},
        {"-nolocale", "do not set the locale from the LANG variable\n"},
        {"-class <txt>", "set the class name of this instance\n"},
        {"-verbose", "show diagnostic messages at startup\n"},
        {"-version", "show version number"},
        {"-v", "\n"},
        {"-help", "show this help"},
        {"-h", "\n"},
    };
    std::string expected = std::string("usage: ") + QELL_PROGRAM + " [<options>] [<filename>]\n";
    expected += "\n <filename>           name of spreadsheet file to load\n\noptions:\n\n";
    for (const auto& row : rows) {
        std::string usage = row[0];
        expected += " " + usage + std::string(17 - usage.size(), ' ') + "    " + row[1] + "\n";
    }
    EXPECT_EQ(run.out(), expected);
    EXPECT_EQ(run.err(), "");
    remove_files(run);
}

class ProgramWithDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "cannot open the X display";
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        instance_ = "qellopts" + std::to_string(getpid());
    }
    void TearDown() override {
        if (run_.pid > 0 && run_.status < 0) wait_for_exit(&run_, 0.1);
        if (run_.pid > 0) remove_files(run_);
        if (display_) XCloseDisplay(display_);
    }

    // The viewable top-level window of the program, or 0 when it ended first.
    Window wait_for_shell() {
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            Window root = DefaultRootWindow(display_), parent, *children = nullptr;
            unsigned count = 0;
            Window found = 0;
            if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !found; ++i) {
                    XClassHint hint = {nullptr, nullptr};
                    if (!XGetClassHint(display_, children[i], &hint)) continue;
                    XWindowAttributes attributes;
                    if (hint.res_name && instance_ == hint.res_name &&
                        XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable)
                        found = children[i];
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
                if (children) XFree(children);
            }
            if (found) return found;
            int status;
            if (waitpid(run_.pid, &status, WNOHANG) == run_.pid) {
                run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    void close_window(Window window) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, 0, &event);
        XFlush(display_);
    }

    Display* display_ = nullptr;
    std::string instance_;
    ProgramRun run_;
};

TEST_F(ProgramWithDisplay, OptionsAndFileNameReachTheMainWindow) {
    struct Case {
        std::vector<std::string> words;
        const char* title;
        int x, y;
    };
    const Case cases[] = {
        {{"-rows", "40", "-cols", "12", "-position", "10", "20", "book"}, "book", 10, 20},
        {{"-size", "40", "12", "-pos", "30", "40", "a", "b"}, "b", 30, 40},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-name", instance_};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        run_ = start_program(arguments, true);
        Window window = wait_for_shell();
        ASSERT_NE(window, 0u) << "no main window; stderr: " << run_.err();
        // The title is set once the shell is realized: wait for it.
        std::string title;
        for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
            char* name = nullptr;
            if (XFetchName(display_, window, &name) && name) {
                title = name;
                XFree(name);
            }
            if (title == c.title) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(title, c.title);
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
        EXPECT_EQ(attributes.x, c.x);
        EXPECT_EQ(attributes.y, c.y);
        close_window(window);
        ASSERT_TRUE(wait_for_exit(&run_, 60));
        EXPECT_EQ(run_.status, 1);
        remove_files(run_);
    }
}

TEST_F(ProgramWithDisplay, BadOptionsEndTheProgramBeforeAnyWindow) {
    std::string usage = std::string("usage: ") + QELL_PROGRAM + " [<options>] [<filename>]\n";
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    const Case cases[] = {
        {{"book", "-x"}, "unknown option: `-x'\n"},
        {{"-sheet"}, "unknown option: `-sheet'\n"},
        {{"-versions"}, "unknown option: `-versions'\n"},
        {{"book", "-rows"}, usage},
        {{"-size", "40"}, usage},
        {{"-position", "10"}, usage},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-name", instance_};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        run_ = start_program(arguments, true);
        // A window would show; the program must end by itself instead.
        ASSERT_EQ(wait_for_shell(), 0u) << ::testing::PrintToString(c.words);
        ASSERT_TRUE(run_.status >= 0 || wait_for_exit(&run_, 60));
        std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(run_.status, 1) << what;
        // Nothing else: no file was read, no window reported anything.
        EXPECT_EQ(run_.err(), c.err) << what;
        EXPECT_EQ(run_.out(), "") << what;
        remove_files(run_);
    }
}

}  // namespace
