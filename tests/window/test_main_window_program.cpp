// The main window of the real program as the X server and a person see it:
// its name, class, title and icon, the room each display switch takes, and
// a start with fonts that are not installed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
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

class ProgramMainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr) << "cannot open the X display";
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_fd_ >= 0) close(err_fd_);
        if (display_) XCloseDisplay(display_);
    }

    // Starts the program under a name of its own and waits for its main
    // window to be viewable; stderr is collected.
    Window start(std::vector<std::string> arguments) {
        instance_ = "qellmain" + std::to_string(getpid()) + "x" + std::to_string(++runs_);
        arguments.insert(arguments.begin(), {"-name", instance_});
        int err_pipe[2];
        if (pipe(err_pipe) != 0) return 0;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err_pipe[1], 2);
            close(err_pipe[0]);
            std::vector<char*> argv = {const_cast<char*>(QELL_PROGRAM)};
            for (std::string& word : arguments) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(QELL_PROGRAM, argv.data());
            _exit(127);
        }
        close(err_pipe[1]);
        err_fd_ = err_pipe[0];
        fcntl(err_fd_, F_SETFL, O_NONBLOCK);
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            read_stderr();
            if (Window window = find_shell()) {
                // Let the start-up relayout reach the server.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return window;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "no main window appeared; stderr: " << err_;
        return 0;
    }

    Window find_shell() {
        Window root = DefaultRootWindow(display_), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XClassHint hint = {nullptr, nullptr};
            if (!XGetClassHint(display_, children[i], &hint)) continue;
            XWindowAttributes attributes;
            if (hint.res_name && instance_ == hint.res_name &&
                XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
                found = children[i];
                class_name_ = hint.res_class ? hint.res_class : "";
            }
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (children) XFree(children);
        return found;
    }

    void read_stderr() {
        char buffer[4096];
        ssize_t got;
        while (err_fd_ >= 0 && (got = read(err_fd_, buffer, sizeof buffer)) > 0)
            err_.append(buffer, static_cast<size_t>(got));
    }

    // The window manager's close of an unmodified workbook ends the program
    // with status 1.
    int close_and_wait(Window window) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, 0, &event);
        XFlush(display_);
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            read_stderr();
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                read_stderr();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    XWindowAttributes attributes(Window window) {
        XWindowAttributes result = {};
        XGetWindowAttributes(display_, window, &result);
        return result;
    }

    Display* display_ = nullptr;
    std::string instance_;
    std::string class_name_;
    std::string err_;
    pid_t pid_ = -1;
    int err_fd_ = -1;
    int runs_ = 0;
};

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

// A picture of the window for a person to look at, as PNG (through the
// converter) or else as PPM.
void save_screenshot(Display* display, Window window, const std::string& base) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::string ppm = base + ".ppm";
    FILE* file = fopen(ppm.c_str(), "wb");
    ASSERT_NE(file, nullptr);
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
    XDestroyImage(image);
    if (access("/usr/bin/convert", X_OK) == 0) {
        std::string command = "/usr/bin/convert '" + ppm + "' '" + base + ".png' 2>/dev/null && rm -f '" + ppm + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "screenshot left as %s\n", ppm.c_str());
    }
}

TEST_F(ProgramMainWindow, ShowsItsNameClassTitleAndIconAndClosesOnRequest) {
    Window window = start({"-geometry", "+40+40"});
    ASSERT_NE(window, 0u);
    EXPECT_EQ(class_name_, "Qllite4");
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");
    char* icon_name = nullptr;
    ASSERT_TRUE(XGetIconName(display_, window, &icon_name));
    EXPECT_STREQ(icon_name, "Untitled");
    XFree(icon_name);

    XWMHints* hints = XGetWMHints(display_, window);
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->flags & IconPixmapHint);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    ASSERT_TRUE(XGetGeometry(display_, hints->icon_pixmap, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(width, 48u);
    EXPECT_EQ(height, 48u);
    XFree(hints);

    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(display_, window, &protocols, &count));
    Atom delete_window = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    bool asks = false;
    for (int i = 0; i < count; ++i) asks = asks || protocols[i] == delete_window;
    XFree(protocols);
    EXPECT_TRUE(asks);

    XRaiseWindow(display_, window);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-main-window");

    EXPECT_EQ(close_and_wait(window), 1);
}

TEST_F(ProgramMainWindow, EachDisplaySwitchTakesItsPartOutOfTheWindow) {
    Window window = start({"-geometry", "+40+300"});
    ASSERT_NE(window, 0u);
    const XWindowAttributes full = attributes(window);
    EXPECT_EQ(close_and_wait(window), 1);

    for (const char* switch_name : {"menuOn", "toolbarOn", "editLineOn", "messageLineOn"}) {
        window = start({"-geometry", "+40+300", "-xrm", std::string("*") + switch_name + ": F"});
        ASSERT_NE(window, 0u) << switch_name;
        XWindowAttributes without = attributes(window);
        EXPECT_LT(without.height, full.height) << switch_name;
        EXPECT_LE(without.width, full.width) << switch_name;
        EXPECT_EQ(close_and_wait(window), 1) << switch_name;
    }

    // All four off at once leave the least.
    window = start({"-geometry", "+40+300", "-xrm", "*menuOn: F", "-xrm", "*toolbarOn: F", "-xrm",
                    "*editLineOn: F", "-xrm", "*messageLineOn: F"});
    ASSERT_NE(window, 0u);
    EXPECT_LT(attributes(window).height, full.height / 3);
    EXPECT_EQ(close_and_wait(window), 1);
}

TEST_F(ProgramMainWindow, FontsThatAreNotInstalledFallBackAndTheProgramStarts) {
    Window window = start({"-geometry", "+40+500", "-xrm", "*systemFont3Normal: nosuch-nofont-medium-r-normal",
                           "-xrm", "*fontFallbacks: False", "-xrm",
                           "*fontList: -nosuch-nofont-bold-r-*-*-14-*-*-*-*-*-*-*", "-xrm",
                           "*tabArea.fontList: -nosuch-nofont-bold-r-*-*-12-*-*-*-*-*-*-*"});
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");
    read_stderr();
    EXPECT_NE(err_.find("cannot get font -nosuch-nofont-medium-r-normal"), std::string::npos) << err_;
    EXPECT_GT(attributes(window).height, 20);
    EXPECT_EQ(close_and_wait(window), 1);
}

}  // namespace
