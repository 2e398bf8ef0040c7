// The program started as a user starts it: its window under the test X
// server, its exit status and what it prints.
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
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string out;
    std::string err;
    int status = -1;  // exit status once ended
};

// environment: "NAME=value" words put into the program's environment.
Program start_program(const std::vector<std::string>& arguments, bool with_display,
                      const std::vector<std::string>& environment = {}) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    Program program;
    program.pid = fork();
    if (program.pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (!with_display) unsetenv("DISPLAY");
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QELL_PROGRAM));
        for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(QELL_PROGRAM, argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    program.out_fd = out_pipe[0];
    program.err_fd = err_pipe[0];
    fcntl(program.out_fd, F_SETFL, O_NONBLOCK);
    fcntl(program.err_fd, F_SETFL, O_NONBLOCK);
    return program;
}

void read_available(int fd, std::string* into) {
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) into->append(buffer, static_cast<size_t>(got));
}

void collect_output(Program* program) {
    read_available(program->out_fd, &program->out);
    read_available(program->err_fd, &program->err);
}

// Waits for the program to end, at most the given time; kills it after that.
bool wait_for_exit(Program* program, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        collect_output(program);
        int status;
        if (waitpid(program->pid, &status, WNOHANG) == program->pid) {
            collect_output(program);
            program->status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(program->pid, SIGKILL);
    waitpid(program->pid, nullptr, 0);
    collect_output(program);
    return false;
}

Program run_to_end(const std::vector<std::string>& arguments, bool with_display, double seconds = 60) {
    Program program = start_program(arguments, with_display);
    EXPECT_TRUE(wait_for_exit(&program, seconds)) << "the program did not end";
    return program;
}

// A viewable top-level window whose WM_CLASS instance name is the given one.
Window find_shell(Display* display, const std::string& instance, std::string* class_name) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint = {nullptr, nullptr};
        if (!XGetClassHint(display, children[i], &hint)) continue;
        XWindowAttributes attributes;
        if (hint.res_name && instance == hint.res_name && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found = children[i];
            *class_name = hint.res_class ? hint.res_class : "";
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

Window wait_for_shell(Display* display, Program* program, const std::string& instance, std::string* class_name) {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        Window window = find_shell(display, instance, class_name);
        if (window) return window;
        collect_output(program);
        if (waitpid(program->pid, nullptr, WNOHANG) == program->pid) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// The window's title once it reads as expected (the program sets it after
// the shell is realized), or the last title seen after 30 seconds.
std::string window_title(Display* display, Window window, const std::string& expected) {
    std::string title;
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
        char* name = nullptr;
        title.clear();
        if (XFetchName(display, window, &name) && name) title = name;
        XFree(name);
        if (title == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return title;
}

// Any event that reaches the program lets its loop take one more step.
void wake_program(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "QELL_TEST_WAKE", False);
    event.xclient.format = 32;
    XSendEvent(display, window, False, 0, &event);
    XFlush(display);
}

void send_close_request(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, 0, &event);
    XFlush(display);
}

// A picture of the window for a person to look at: PNG when the converter
// is there, else the raw PPM.
void save_screenshot(Display* display, Window window, const std::string& base) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return;
    std::string ppm = base + ".ppm";
    if (FILE* file = fopen(ppm.c_str(), "wb")) {
        fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                        static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                        static_cast<unsigned char>(pixel & image->blue_mask)};
                fwrite(rgb, 1, 3, file);
            }
        }
        fclose(file);
    }
    XDestroyImage(image);
    if (access("/usr/bin/convert", X_OK) == 0) {
        std::string command = "/usr/bin/convert '" + ppm + "' '" + base + ".png' 2>/dev/null && rm -f '" + ppm + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "screenshot left as %s\n", ppm.c_str());
    }
}

class ProgramWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "cannot open the X display";
        // The program's windows go away under our feet; that is no error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        instance_ = "qelltest" + std::to_string(getpid());
    }
    void TearDown() override {
        if (program_.pid > 0 && program_.status < 0) wait_for_exit(&program_, 0.1);
        if (display_) XCloseDisplay(display_);
    }

    // Starts the program and waits for its main window to be mapped.
    Window start(std::vector<std::string> arguments, std::string* class_name,
                 const std::vector<std::string>& environment = {}) {
        arguments.insert(arguments.begin(), {"-name", instance_});
        program_ = start_program(arguments, true, environment);
        Window window = wait_for_shell(display_, &program_, instance_, class_name);
        EXPECT_NE(window, 0u) << "no main window appeared; stderr: " << program_.err;
        return window;
    }

    Display* display_ = nullptr;
    std::string instance_;
    Program program_;
};

TEST_F(ProgramWindow, StartsUntitledAndEndsOnInterrupt) {
    std::string class_name;
    // Away from the other test windows, so that nothing exposes it meanwhile.
    Window window = start({"-geometry", "+720+560"}, &class_name);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");
    EXPECT_EQ(class_name, "Qllite4");
    save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-startup");

    // The interrupt is only counted; the loop acts on it after the next event.
    kill(program_.pid, SIGINT);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (program_.err.find("received SIGINT signal ...\n") == std::string::npos && Clock::now() < deadline) {
        collect_output(&program_);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(program_.err.find("received SIGINT signal ...\n"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status;
    EXPECT_EQ(waitpid(program_.pid, &status, WNOHANG), 0) << "ended before any event arrived";

    bool ended = false;
    for (int attempt = 0; attempt < 300 && !ended; ++attempt) {
        wake_program(display_, window);
        ended = wait_for_exit(&program_, 0.2) || program_.status >= 0;
    }
    ASSERT_TRUE(ended);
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

TEST_F(ProgramWindow, FileOnTheCommandLineTitlesTheWindowAndReportsItCannotBeRead) {
    std::string path = std::string(QELL_BINARY_DIR) + "/no-such-book.ql4";
    std::string class_name;
    Window window = start({path}, &class_name);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window_title(display_, window, path), path);
    collect_output(&program_);
    EXPECT_NE(program_.err.find("cannot read file " + path), std::string::npos) << program_.err;

    send_close_request(display_, window);
    ASSERT_TRUE(wait_for_exit(&program_, 60));
    EXPECT_EQ(program_.status, 1);
}

TEST_F(ProgramWindow, LocaleFailureIsWarnedAboutOnlyWhenVerbose) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool warned;
    };
    const std::vector<std::string> bad_locale = {"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.NOSUCH"};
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
        ASSERT_TRUE(wait_for_exit(&program_, 60));
        EXPECT_EQ(program_.status, 1);
        bool verbose = c.arguments.size() > 0;
        EXPECT_EQ(program_.err.find("Class name = Qllite4\n") == 0, verbose) << program_.err;
        EXPECT_EQ(program_.err.find("Warning : setlocale () failed!\n") != std::string::npos, c.warned)
            << program_.err;
    }
}

TEST(ProgramOptions, VersionPrintsTheVersionWithoutADisplay) {
    for (const char* option : {"-version", "-v"}) {
        Program program = run_to_end({option}, false);
        EXPECT_EQ(program.status, 1) << option;
        EXPECT_EQ(program.out, " Version 4.0.6\n") << option;
    }
}

TEST(ProgramOptions, HelpPrintsTheUsageAndEnds) {
    for (const char* option : {"-help", "-h"}) {
        Program program = run_to_end({"-nolocale", option}, false);
        EXPECT_EQ(program.status, 1) << option;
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
    Program program = run_to_end({}, false);
    EXPECT_NE(program.status, 0);
    EXPECT_NE(program.err.find("display"), std::string::npos) << program.err;
}

}  // namespace
