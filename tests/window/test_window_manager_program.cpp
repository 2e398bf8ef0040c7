// The real program on an X server of the test's own, with a window manager
// that frames its windows or without one: a workbook whose stored view is
// wider and taller than the screen opens in a main window that stays on the
// screen, frame and all, and one whose view has locked titles grows its
// window no further than the view asks, and a second view reopened from a
// file stays on the screen too; Alt+F4, the manager's close key, puts an
// entry under way into the file when the question's Save is chosen; a graph
// editor's menus open with Alt and their letters; locking a view's titles
// keeps the view's window where the user put it; under openbox, the report
// of a failed export stays above the main window, and a click on the
// start-up picture leaves the keys with the program; on a small screen, with
// any window manager or none, what a graph window opens comes up above it
// and on the screen.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/file_text.h"
#include "tests/support/private_server.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_waits.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with its output thrown away; -1 when it cannot run.
pid_t spawn(const std::vector<std::string>& command, const std::string& display_name) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (!display_name.empty()) setenv("DISPLAY", display_name.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool on_path(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The viewable window whose WM_CLASS instance is the name, anywhere below
// the window (a window manager puts its clients into frames).
Window find_client(Display* display, Window window, const std::string& instance) {
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(display, window, &hint)) {
        const bool match = hint.res_name && instance == hint.res_name;
        XFree(hint.res_name);
        XFree(hint.res_class);
        XWindowAttributes attributes;
        if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) found = find_client(display, children[i], instance);
    if (children) XFree(children);
    return found;
}

class ManagedScreen : public ::testing::Test {
  protected:
    ManagedScreen(int width = 1024, int height = 768) : kWidth(width), kHeight(height) {}

    const int kWidth, kHeight;

    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
        if (!on_path("twm")) GTEST_SKIP() << "no window manager (twm)";
        start_server();
        if (HasFatalFailure()) return;
        start_manager();
    }

    void start_server() {
        // The server names its display once it listens (the number and the
        // newline may come in two writes, and a reader gone after the first
        // ends the server); the shared helper waits for the whole line.
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        server_ = std::make_unique<PrivateXServer>(screen);
        ASSERT_NE(server_->display(), nullptr) << server_->failure();
        display_ = server_->display();
        display_name_ = server_->name();
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

        char pattern[] = "/tmp/qell-managed-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }

    void start_manager() {
        // Windows go where the program asks (no interactive placement);
        // Alt+F4 over a window asks it to close, as WM_DELETE_WINDOW.
        const std::string rc = dir_ + "/twmrc";
        std::ofstream(rc) << "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n"
                          << "\"F4\" = m : window|frame|title : f.delete\n";
        manager_ = spawn({"twm", "-f", rc}, display_name_);
        ASSERT_GT(manager_, 0);
        ASSERT_TRUE(wait_for_window_manager(display_, 30)) << "the window manager did not take the screen within 30 s";
    }

    void TearDown() override {
        finish_program(&program_);
        stop(manager_);
        display_ = nullptr;
        server_.reset();
        if (!dir_.empty()) {
            const std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
    }

    // The top-level window of the program started with the instance name,
    // once the window manager shows it; 0 after the seconds.
    Window client_named(const std::string& instance, double seconds = 60) {
        Window found = 0;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!found && Clock::now() < deadline) {
            found = find_client(display_, DefaultRootWindow(display_), instance);
            if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return found;
    }

    // The frame's rectangle once it has kept its size for half a second.
    XRectangle settled_frame(Window client) {
        XRectangle last = {}, now = {};
        auto stable_since = Clock::now();
        for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;) {
            XWindowAttributes frame = {};
            XGetWindowAttributes(display_, frame_of(display_, client), &frame);
            now = {static_cast<short>(frame.x), static_cast<short>(frame.y),
                   static_cast<unsigned short>(frame.width + 2 * frame.border_width),
                   static_cast<unsigned short>(frame.height + 2 * frame.border_width)};
            if (now.x != last.x || now.y != last.y || now.width != last.width || now.height != last.height) {
                last = now;
                stable_since = Clock::now();
            } else if (Clock::now() - stable_since > std::chrono::milliseconds(500)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return now;
    }

    // Whether a window that no manager places (the program's splash
    // window of its first seconds, a posted menu) is shown on the screen
    // (the toolkit and the managers keep such windows of their own off it).
    bool unmanaged_window_shown() {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
        bool shown = false;
        for (unsigned i = 0; i < count && !shown; ++i) {
            XWindowAttributes attributes = {};
            shown = XGetWindowAttributes(display_, children[i], &attributes) && attributes.override_redirect &&
                    attributes.map_state == IsViewable && attributes.x + attributes.width > 0 &&
                    attributes.y + attributes.height > 0;
        }
        if (children) XFree(children);
        return shown;
    }
    // The program started as "-name <prefix><pid> <arguments>" on the
    // test's server, once its main window is shown and settled, its splash
    // window gone and the program waiting for events; 0 when no main window
    // came.
    Window start_main_window(const std::string& prefix, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment = {}) {
        const std::string instance = prefix + std::to_string(getpid());
        std::vector<std::string> words = {"-name", instance};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<std::string> settings = {"DISPLAY=" + display_name_};
        settings.insert(settings.end(), environment.begin(), environment.end());
        program_ = start_program(words, true, settings);
        const Window client = client_named(instance);
        if (!client) return 0;
        settled_frame(client);
        EXPECT_TRUE(wait_until([&] { return !unmanaged_window_shown(); }, 30)) << "the splash window stays";
        return wait_until_program_idle(program_) ? client : 0;
    }
    static void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    // The pointer at (x, y) of the window, by default its middle; the
    // manager then gives it the keys.
    void point_at(Window window, int x = -1, int y = -1) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, window, &attributes);
        if (x < 0) x = attributes.width / 2;
        if (y < 0) y = attributes.height / 2;
        Window child;
        int root_x = 0, root_y = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
        XSync(display_, False);
        pause(200);
    }
    void click() {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        pause(200);
    }
    void press(KeySym keysym, KeySym modifier = NoSymbol) {
        if (modifier != NoSymbol) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
        if (modifier != NoSymbol) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), False, CurrentTime);
        XSync(display_, False);
        pause(150);
    }
    // The text's characters, each with Shift when its key gives it shifted.
    void type(const std::string& text) {
        for (char c : text) {
            const KeySym keysym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(display_, keysym);
            ASSERT_NE(code, 0) << "no key for " << c;
            press(keysym, XkbKeycodeToKeysym(display_, code, 0, 0) != keysym ? XK_Shift_L : NoSymbol);
        }
    }

    Display* display_ = nullptr;
    std::string display_name_;
    std::string dir_;
    std::unique_ptr<PrivateXServer> server_;
    pid_t manager_ = -1;
    ProgramRun program_;
};

TEST_F(ManagedScreen, AViewWiderAndTallerThanTheScreenKeepsTheWindowOnIt) {
    struct Case {
        const char* name;
        const char* geometry;
    };
    for (Case c : {Case{"at the corner", "+0+0"}, Case{"placed inside", "+200+150"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_ + "/wide.ql4";
        std::ofstream(file) << "0::QLV4.0\nCl@A1::\"wide\"\nV0@A1::A1..BZ200\n";
        const std::string instance = "qellwm" + std::to_string(getpid());
        program_ = start_program({"-name", instance, "-geometry", c.geometry, file}, true,
                                 {"DISPLAY=" + display_name_});
        const Window client = client_named(instance);
        ASSERT_NE(client, 0u) << "no main window within 60 s";
        const XRectangle frame = settled_frame(client);
        EXPECT_GE(frame.x, 0);
        EXPECT_GE(frame.y, 0);
        EXPECT_LE(frame.x + frame.width, kWidth) << "the frame reaches past the screen's right edge";
        EXPECT_LE(frame.y + frame.height, kHeight) << "the frame reaches past the screen's bottom";
        // The view asked for more than the screen: the window took all of it.
        EXPECT_GE(frame.width, kWidth - 40);
        EXPECT_GE(frame.height, kHeight - 40);
        EXPECT_NE(frame_of(display_, client), client) << "the window manager framed the window";
        save_screenshot(display_, frame_of(display_, client),
                        std::string(QELL_BINARY_DIR) + "/qellite-managed-" + (c.geometry[1] == '0' ? "corner" : "inside"));
        finish_program(&program_);
    }
}

// "pending" typed into A2 of an unchanged workbook without Return, then
// Alt+F4: the entry goes in, so the question comes instead of the end, and
// its Save writes the file with the entry before the program ends. An
// entry that cannot go in keeps the program, unasked.
TEST_F(ManagedScreen, AltF4EntersTheEntryBeforeTheQuestion) {
    for (const bool compiles : {true, false}) {
        SCOPED_TRACE(compiles ? "a label" : "a formula that does not compile");
        const std::string file = dir_ + "/one.ql4";
        const std::string before = "0::QLV4.0\nCl@A1::\"one\"\n";
        write_file_text(file, before);
        const std::string instance = "qellkey" + std::to_string(getpid());
        program_ = start_program({"-name", instance, "-geometry", "+20+20", file}, true, {"DISPLAY=" + display_name_});
        const Window client = client_named(instance, 60);
        ASSERT_NE(client, 0u) << "no main window within 60 s";
        settled_frame(client);
        point_at(client);
        press(XK_Down);
        if (compiles) {
            for (char c : std::string("pending")) press(static_cast<KeySym>(c));
        } else {
            press(XK_equal);
            press(XK_1);
            press(XK_minus);
        }
        press(XK_F4, XK_Alt_L);

        const Window question = client_named("saveOrNot_popup", compiles ? 30 : 2);
        if (!compiles) {
            EXPECT_EQ(question, 0u) << "asked about an entry that is not in";
            EXPECT_FALSE(poll_for_exit(&program_, 1.0)) << "the program ended";
            EXPECT_EQ(read_file_text(file), before);
            finish_program(&program_);
            continue;
        }
        ASSERT_NE(question, 0u) << "no question";
        EXPECT_FALSE(poll_for_exit(&program_, 0.5)) << "the program ended without asking";
        point_at(question);
        press(XK_Return);  // Save
        ASSERT_TRUE(wait_for_exit(&program_, 30)) << "the save did not end the program";
        EXPECT_EQ(program_.status, 1);
        const std::string saved = read_file_text(file);
        EXPECT_NE(saved.find("Cl@A1::\"one\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("Cl@A2::\"pending\""), std::string::npos) << saved;
        finish_program(&program_);
    }
}

// A 1280 x 1024 screen (or one of the size given), first without a window
// manager, then with one.
class WideViewScreen : public ManagedScreen {
  protected:
    WideViewScreen(int width = 1280, int height = 1024) : ManagedScreen(width, height) {}
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
        start_server();
    }
    // The cases run first without a window manager, then under one, started
    // here for the managed round (the test is skipped without one).
    void start_round(bool managed) {
        if (!managed) return;
        if (!on_path("twm")) GTEST_SKIP() << "no window manager (twm)";
        start_manager();
    }
};

// A workbook saved with titles locked at B4, a hidden column and a second
// view: the window grows to show B4..K25 and no further (its title panes
// once grew it again by the scroll bars' old lengths, to 1310 pixels wide on
// this screen, the Help menu and the vertical scroll bar off it); a view
// larger than the screen takes the screen, frame and all.
TEST_F(WideViewScreen, AViewWithLockedTitlesGrowsTheWindowOnlyToWhatItShows) {
    struct Case {
        const char* range;
        bool larger_than_the_screen;
    };
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        start_round(managed);
        if (IsSkipped() || HasFatalFailure()) return;
        for (Case c : {Case{"B4..K25", false}, Case{"B4..Z90", true}}) {
            SCOPED_TRACE(c.range);
            const std::string file = dir_ + "/titles.ql4";
            std::ofstream(file) << "0::QLV4.0\nCl@A1::\"wide\"\nWh::E\nV0@B4:R1,3|C0,0:" << c.range
                                << "\nT1@B4:R1,3|C0,0:B4\nV1@A1::A1..F10\n";
            const std::string instance = "qelltitles" + std::to_string(getpid());
            program_ = start_program({"-name", instance, file}, true, {"DISPLAY=" + display_name_});
            const Window client = client_named(instance);
            ASSERT_NE(client, 0u) << "no main window within 60 s";
            const XRectangle frame = settled_frame(client);
            EXPECT_GE(frame.x, 0);
            EXPECT_GE(frame.y, 0);
            EXPECT_LE(frame.x + frame.width, kWidth) << "the window reaches past the screen's right edge";
            EXPECT_LE(frame.y + frame.height, kHeight) << "the window reaches past the screen's bottom";
            if (c.larger_than_the_screen) {
                EXPECT_GE(frame.width, kWidth - 40) << "the window takes the screen";
                EXPECT_GE(frame.height, kHeight - 40) << "the window takes the screen";
            } else {
                EXPECT_LT(frame.width, kWidth - 40) << "the window is wider than its view asks";
                EXPECT_LT(frame.height, kHeight - 100) << "the window is taller than its view asks";
            }
            save_screenshot(display_, DefaultRootWindow(display_),
                            std::string(QELL_BINARY_DIR) + "/qellite-titles-" + (managed ? "managed-" : "") +
                                (c.larger_than_the_screen ? "large" : "wide"));
            finish_program(&program_);
        }
    }
}

// An 800 x 600 screen: a workbook saved with titles locked opens from the
// command line as File > Open opens it, in a window that fits the screen
// (started from the command line it once opened 878 pixels wide, its
// vertical scroll bar off the screen).
class SmallScreen : public WideViewScreen {
  protected:
    SmallScreen() : WideViewScreen(800, 600) {}
};

TEST_F(SmallScreen, ALockedTitlesWorkbookOpensFromTheCommandLineAsThroughFileOpen) {
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        start_round(managed);
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string file = dir_ + "/titles.ql4";
        std::ofstream(file) << "0::QLV4.0\nCl@A1::\"wide\"\nWh::E\nV0@B4:R1,3|C0,0:B4..K25\nT1@B4:R1,3|C0,0:B4\n";
        const std::string instance = "qellsmall" + std::to_string(getpid());

        program_ = start_program({"-name", instance, file}, true, {"DISPLAY=" + display_name_});
        Window client = client_named(instance);
        ASSERT_NE(client, 0u) << "no main window within 60 s";
        EXPECT_EQ(window_title(display_, client, file), file);
        const XRectangle started = settled_frame(client);
        save_screenshot(display_, DefaultRootWindow(display_),
                        std::string(QELL_BINARY_DIR) + "/qellite-small-" + (managed ? "managed-" : "") + "started");
        finish_program(&program_);

        program_ = start_program({"-name", instance}, true, {"DISPLAY=" + display_name_});
        client = client_named(instance);
        ASSERT_NE(client, 0u) << "no main window within 60 s";
        // Started without a file, the window the settings ask for fits too.
        const XRectangle untitled = settled_frame(client);
        point_at(client);
        press(XK_o, XK_Control_L);
        const Window open = client_named("openDialog_popup");
        ASSERT_NE(open, 0u) << "no open dialog within 60 s";
        settled_frame(open);
        point_at(open);
        press(XK_slash, XK_Control_L);  // the folder in the field selected, typed over
        type(file);
        press(XK_Return);
        ASSERT_EQ(window_title(display_, client, file), file) << "not opened";
        const XRectangle opened = settled_frame(client);
        save_screenshot(display_, DefaultRootWindow(display_),
                        std::string(QELL_BINARY_DIR) + "/qellite-small-" + (managed ? "managed-" : "") + "opened");
        finish_program(&program_);

        for (const XRectangle& frame : {started, untitled, opened}) {
            EXPECT_GE(frame.x, 0);
            EXPECT_GE(frame.y, 0);
            EXPECT_LE(frame.x + frame.width, kWidth) << "the window reaches past the screen's right edge";
            EXPECT_LE(frame.y + frame.height, kHeight) << "the window reaches past the screen's bottom";
        }
        EXPECT_EQ(started.width, opened.width);
        EXPECT_EQ(started.height, opened.height);
    }
}

// The program on a 1280 x 1024 screen under the window manager, driven by
// the keys and the pointer as a person drives it (the manager gives the
// keys to the window under the pointer).
class ManagedUse : public WideViewScreen {
  protected:
    void SetUp() override {
        WideViewScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!on_path("twm")) GTEST_SKIP() << "no window manager (twm)";
        start_manager();
    }
    XWindowAttributes attributes_of(Window window) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, window, &attributes);
        return attributes;
    }
    // A pulldown posted over the window's top (an override-redirect window
    // whose corner lies inside the window's width, below its top), or 0.
    Window pulldown_over(Window client) {
        int x = 0, y = 0;
        Window child, root, parent, *children = nullptr;
        XTranslateCoordinates(display_, client, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        const XWindowAttributes window = attributes_of(client);
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            const XWindowAttributes a = attributes_of(children[i]);
            if (a.override_redirect && a.map_state == IsViewable && a.x >= x && a.x < x + window.width && a.y > y &&
                a.y < y + 100)
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    }
};

// A second view reopened from a file that asks for more than the screen
// (A1..M36 at a zoom of 100) takes the screen at most, frame and all, its
// bars, tabs and buttons on it; a small one opens at its offset from the
// main window, inside the screen.
TEST_F(WideViewScreen, AReopenedSecondViewStaysOnTheScreen) {
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        start_round(managed);
        if (IsSkipped() || HasFatalFailure()) return;
        for (bool large : {true, false}) {
            SCOPED_TRACE(large ? "A1..M36" : "A1..F10");
            const std::string file = dir_ + "/views.ql4";
            std::ofstream(file) << "0::QLV4.0\nCl@A1::\"views\"\nWh::D\nWh::E\n"
                                << "V0@C5:R1,2|C0,0:A1..L29\nT1@C5:R1,2|C0,0:C5\n"
                                << (large ? "V1@B3::A1..M36\n" : "V1@B3::A1..F10\n");
            const std::string instance = "qellviews" + std::to_string(getpid());
            program_ = start_program({"-name", instance, "-geometry", "+60+40", file}, true,
                                     {"DISPLAY=" + display_name_});
            const Window main_client = client_named(instance);
            ASSERT_NE(main_client, 0u) << "no main window within 60 s";
            const Window view_client = client_named("mainForm_popup");
            ASSERT_NE(view_client, 0u) << "no view window within 60 s";
            const XRectangle frame = settled_frame(view_client);
            const XRectangle main_frame = settled_frame(main_client);
            EXPECT_GE(frame.x, 0);
            EXPECT_GE(frame.y, 0);
            EXPECT_LE(frame.x + frame.width, kWidth) << "the view reaches past the screen's right edge";
            EXPECT_LE(frame.y + frame.height, kHeight) << "the view reaches past the screen's bottom";
            if (large) {
                EXPECT_GE(frame.width, kWidth - 40) << "the view takes the screen's width";
            } else {
                EXPECT_GT(frame.x, main_frame.x) << "at its offset from the main window";
                EXPECT_GT(frame.y, main_frame.y) << "at its offset from the main window";
                EXPECT_LT(frame.width, kWidth / 2) << "no larger than its view asks";
            }
            save_screenshot(display_, DefaultRootWindow(display_),
                            std::string(QELL_BINARY_DIR) + "/qellite-view-" + (managed ? "managed-" : "") +
                                (large ? "large" : "small"));
            finish_program(&program_);
        }
    }
}

// Alt and the underlined letter of a graph editor's menu open it, as in
// the main window.
TEST_F(ManagedUse, AltAndAMnemonicOpenTheGraphEditorsMenus) {
    const std::string instance = "qellgraph" + std::to_string(getpid());
    program_ = start_program({"-name", instance, "-geometry", "+300+200"}, true, {"DISPLAY=" + display_name_});
    const Window main_client = client_named(instance);
    ASSERT_NE(main_client, 0u) << "no main window within 60 s";
    settled_frame(main_client);
    // Graph > New Graph > Scatter Graph, by their mnemonics.
    point_at(main_client, 600, 500);
    press(XK_g, XK_Alt_L);
    press(XK_n);
    press(XK_s);
    const Window editor = client_named("graphEditor");
    ASSERT_NE(editor, 0u) << "no graph editor within 60 s";
    settled_frame(editor);
    for (KeySym letter : {XK_o, XK_f}) {
        SCOPED_TRACE(XKeysymToString(letter));
        point_at(editor);
        click();
        ASSERT_EQ(pulldown_over(editor), 0u);
        press(letter, XK_Alt_L);
        EXPECT_TRUE(wait_until([&] { return pulldown_over(editor) != 0; }, 5)) << "no pulldown";
        press(XK_Escape);
        press(XK_Escape);
        EXPECT_TRUE(wait_until([&] { return pulldown_over(editor) == 0; }, 5)) << "the pulldown stays";
    }
}

// A second view moved and sized by the user, its titles locked at B3
// through the View menu: the window keeps its place and size (it once grew
// past the screen's edge for a moment and the manager moved it over the
// main window), and the titles are in the file saved then.
TEST_F(ManagedUse, LockingAViewsTitlesKeepsItsWindow) {
    const std::string file = dir_ + "/locked.ql4";
    std::ofstream(file) << "0::QLV4.0\nCl@A1::\"locked\"\nV0@A1::A1..F20\nV1@A1::A1..F20\n";
    const std::string instance = "qelllock" + std::to_string(getpid());
    program_ = start_program({"-name", instance, "-geometry", "+0+0", file}, true, {"DISPLAY=" + display_name_});
    const Window main_client = client_named(instance);
    ASSERT_NE(main_client, 0u) << "no main window within 60 s";
    const Window view = client_named("mainForm_popup");
    ASSERT_NE(view, 0u) << "no view window within 60 s";
    settled_frame(main_client);
    XMoveResizeWindow(display_, view, 650, 0, 620, 600);
    XSync(display_, False);
    const XRectangle placed = settled_frame(view);
    ASSERT_EQ(attributes_of(view).width, 620);
    ASSERT_EQ(attributes_of(view).height, 600);
    // The cursor to B3 in the view, then View > Lock View Titles from the
    // view's keyboard: the main window's menu acts on the view typed in.
    point_at(view, 80, 40);
    click();
    press(XK_Right);
    press(XK_Down);
    press(XK_Down);
    press(XK_v, XK_Alt_L);
    press(XK_l);
    const XRectangle locked = settled_frame(view);
    EXPECT_EQ(locked.x, placed.x) << "the window stays where the user put it";
    EXPECT_EQ(locked.y, placed.y);
    EXPECT_EQ(locked.width, placed.width) << "the window keeps its size";
    EXPECT_EQ(locked.height, placed.height);
    press(XK_s, XK_Control_L);
    EXPECT_TRUE(wait_until([&] { return read_file_text(file).find("V1@B3:R1,2|C0,0:") != std::string::npos; }, 30))
        << read_file_text(file);
    save_screenshot(display_, DefaultRootWindow(display_), std::string(QELL_BINARY_DIR) + "/qellite-view-locked");
}

// The program under openbox on a 1024 x 768 screen: openbox keeps a dialog
// above the window it is transient for, and gives the keys to the window
// clicked.
class OpenboxScreen : public ManagedScreen {
  protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
        start_server();
        if (HasFatalFailure()) return;
        openbox_ = start_openbox(display_name_, display_);
        if (openbox_.pid <= 0) GTEST_SKIP() << "no window manager (openbox)";
    }
    void TearDown() override {
        finish_program(&program_);
        finish_program(&openbox_);
        ManagedScreen::TearDown();
    }
    // Types the text on the keyboard, with Shift where a character needs it.
    void type_text(const std::string& text) {
        for (char c : text) {
            const KeySym keysym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(display_, keysym);
            ASSERT_NE(code, 0) << "no key for " << c;
            press(keysym, XkbKeycodeToKeysym(display_, code, 0, 0) != keysym ? XK_Shift_L : NoSymbol);
        }
    }

    ProgramRun openbox_;
};

// File > Export into a folder that does not exist: the report of the failed
// write shows above the main window, and stays above it when the main
// window is clicked. It was made while the export dialog was still up and
// was left transient for that dialog, which then closed: the main window
// came over it, as if the export had worked.
TEST_F(OpenboxScreen, AFailedExportsReportStaysAboveTheMainWindow) {
    const Window main_client = start_main_window("qellexport", {"-geometry", "+20+20"});
    ASSERT_NE(main_client, 0u) << "no main window within 60 s";
    point_at(main_client, 150, 300);
    click();
    press(XK_f, XK_Alt_L);
    press(XK_e);
    const Window export_client = client_named("exportDialog_popup", 30);
    ASSERT_NE(export_client, 0u) << "no export dialog";
    settled_frame(export_client);
    // Openbox gives a new dialog the keys; on a busy machine it may judge
    // the dialog late and keep them where they were, and a person would then
    // click into it. What is tested is where the report stacks, so the keys
    // go to the dialog either way.
    auto keys_in_dialog = [&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus != None && focus != PointerRoot && frame_of(display_, focus) == frame_of(display_, export_client);
    };
    if (!wait_until(keys_in_dialog, 5)) XSetInputFocus(display_, export_client, RevertToParent, CurrentTime);
    // The whole Selection field replaced by the path.
    press(XK_slash, XK_Control_L);  // select all
    type_text(dir_ + "/missing/out.txt");
    press(XK_Return);
    const Window report = client_named("messageDialog_popup", 30);
    ASSERT_NE(report, 0u) << "no report";
    auto shown = [&](const char* instance) { return find_client(display_, DefaultRootWindow(display_), instance); };
    EXPECT_TRUE(wait_until([&] { return shown("exportDialog_popup") == 0; }, 10)) << "the export dialog stays";
    settled_frame(report);
    EXPECT_TRUE(stacked_above(display_, frame_of(display_, report), frame_of(display_, main_client)))
        << "the report opened under the main window";
    point_at(main_client, 150, 300);
    click();
    pause(500);
    EXPECT_EQ(shown("messageDialog_popup"), report) << "the report went away";
    EXPECT_TRUE(stacked_above(display_, frame_of(display_, report), frame_of(display_, main_client)))
        << "the main window came over the report";
    save_screenshot(display_, DefaultRootWindow(display_), std::string(QELL_BINARY_DIR) + "/qellite-export-report");
}

// A click on the start-up picture, which lies over the middle of the main
// window for the program's first seconds: the picture goes and the keys
// stay with the program. Openbox took the click, which went through the
// picture to the root window, for one on the desktop and took the keys
// from every window of the program: what was typed next was lost.
TEST_F(OpenboxScreen, AClickOnTheStartUpPictureLeavesTheKeysWithTheProgram) {
    const std::string file = dir_ + "/splash.ql4";
    write_file_text(file, "0::QLV4.0\n");
    const std::string instance = "qellsplash" + std::to_string(getpid());
    program_ = start_program({"-name", instance, "-geometry", "+20+20", file}, true, {"DISPLAY=" + display_name_});
    const Window client = client_named(instance);
    ASSERT_NE(client, 0u) << "no main window within 60 s";
    settled_frame(client);
    if (!unmanaged_window_shown()) GTEST_SKIP() << "the picture was gone before the window was shown";
    auto keys_in_window = [&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus != None && focus != PointerRoot && frame_of(display_, focus) == frame_of(display_, client);
    };
    ASSERT_TRUE(wait_until(keys_in_window, 10)) << "the new main window did not get the keys";
    // The picture is centred on the screen.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), kWidth / 2, kHeight / 2, CurrentTime);
    click();
    EXPECT_TRUE(wait_until([&] { return !unmanaged_window_shown(); }, 3)) << "the picture stays after the click";
    EXPECT_TRUE(keys_in_window()) << "the click took the keys from the program";
    type_text("typed");
    press(XK_Return);
    press(XK_s, XK_Control_L);
    EXPECT_TRUE(wait_until([&] { return read_file_text(file).find("Cl@A1::\"typed\"") != std::string::npos; }, 20))
        << read_file_text(file);
}

// An 800 x 600 screen without a window manager, under twm (which places
// windows where they ask) and under openbox (which keeps a window that
// does not get the keys below the one that has them): a graph window and
// what it opens, its own dialogs and the main window's.
class GraphWindowScreen : public ManagedScreen {
  protected:
    GraphWindowScreen() : ManagedScreen(800, 600) {}
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
        start_server();
    }
    void TearDown() override {
        finish_program(&program_);
        finish_program(&openbox_);
        ManagedScreen::TearDown();
    }
    // Ends the last round's window manager and starts this round's.
    void start_round(const std::string& manager) {
        finish_program(&program_);
        stop(manager_);
        manager_ = -1;
        finish_program(&openbox_);
        if (manager == "twm") {
            if (!on_path("twm")) GTEST_SKIP() << "no window manager (twm)";
            start_manager();
        } else if (manager == "openbox") {
            openbox_ = start_openbox(display_name_, display_);
            if (openbox_.pid <= 0) GTEST_SKIP() << "no window manager (openbox)";
        }
    }
    // A click into the graph, which takes it for nothing: the window gets
    // the keys from the manager. Without one the keys follow the pointer,
    // wherever the program put the focus before.
    void click_into(Window graph) {
        point_at(graph);
        click();
        if (manager_ <= 0 && openbox_.pid <= 0) XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    }
    // The keys in turn. Alt and a letter posts a pulldown, which then takes
    // the keyboard: the keys after it wait until the program has done so,
    // since keys that reach the window before the pulldown's grab are not
    // the menu's (a loaded machine lost Down and Return that way).
    void press_keys(const std::vector<std::pair<KeySym, KeySym>>& keys) {
        for (const auto& [key, modifier] : keys) {
            press(key, modifier);
            if (modifier == XK_Alt_L && program_.pid > 0) wait_until_program_idle(program_);
        }
    }
    // The dialog or report of the instance, once shown and settled: its
    // frame lies above the graph window's and wholly on the screen.
    Window check_above(const char* instance, Window graph) {
        const Window client = client_named(instance, 30);
        EXPECT_NE(client, 0u) << instance << " did not open";
        if (!client) return 0;
        const XRectangle frame = settled_frame(client);
        EXPECT_TRUE(stacked_above(display_, frame_of(display_, client), frame_of(display_, graph)))
            << instance << " opened under the graph window";
        EXPECT_TRUE(frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= kWidth &&
                    frame.y + frame.height <= kHeight)
            << instance << " reaches past the screen: " << frame.width << "x" << frame.height << "+" << frame.x << "+"
            << frame.y;
        return client;
    }
    // The window's pixels as they are drawn now, in the rectangle given.
    std::string picture_of(Window window, int x, int y, unsigned width, unsigned height) {
        XImage* image = XGetImage(display_, window, x, y, width, height, AllPlanes, ZPixmap);
        if (!image) return "";
        std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return pixels;
    }
    // Whether the keyboard focus is in the client's top-level window.
    bool keys_in(Window client) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display_)) return false;
        return frame_of(display_, focus) == frame_of(display_, client);
    }
    // Closes the window as its frame's close button does, and waits for it to go.
    void close(const char* instance) {
        if (const Window client = find_client(display_, DefaultRootWindow(display_), instance)) {
            send_close_request(display_, client);
            EXPECT_TRUE(wait_until(
                [&] { return find_client(display_, DefaultRootWindow(display_), instance) == 0; }, 10))
                << instance << " stays";
        }
    }

    ProgramRun openbox_;
};

// The report about a new graph (a surface graph of one column of numbers)
// comes up above the graph window, which the graph command opens after the
// report was made; from the graph window, the four axis dialogs (each
// first opened here, wider than the screen as their fields ask), the axis
// dialog's Help, Help > About, the page and printer options of its print
// dialog and the report of a print that fails come up above it and wholly
// on the screen, and leave the keys to it when closed; so does the help
// browser shown again over it while up over the main window.
TEST_F(GraphWindowScreen, WhatAGraphWindowOpensComesUpAboveItOnTheScreen) {
    using Keys = std::vector<std::pair<KeySym, KeySym>>;
    const Keys options = {{XK_o, XK_Alt_L}}, print_as = {{XK_f, XK_Alt_L}, {XK_Down, 0}, {XK_Down, 0}, {XK_Down, 0},
                                                         {XK_Down, 0}, {XK_Down, 0}, {XK_Return, 0}};
    // The keys, then the text (of unshifted characters) and Return.
    auto typed = [](Keys keys, const std::string& text) {
        for (char c : text) keys.push_back({static_cast<KeySym>(c), 0});
        keys.push_back({XK_Return, 0});
        return keys;
    };
    auto entry = [](const Keys& menu, int downs) {
        Keys keys = menu;
        for (int i = 0; i < downs; ++i) keys.push_back({XK_Down, 0});
        keys.push_back({XK_Return, 0});
        return keys;
    };
    struct Case {
        const char* what;
        Keys keys;               // pressed in the graph window
        const char* through;     // the dialog they open, if not the one checked
        Keys then;               // pressed in that dialog
        const char* instance;
    };
    const std::vector<Case> cases = {
        {"Options > X Axis", entry(options, 1), nullptr, {}, "xAxisDialog_popup"},
        {"Options > Y Axis", entry(options, 2), nullptr, {}, "yAxisDialog_popup"},
        {"Options > Aux. Y Axis", entry(options, 3), nullptr, {}, "yauxAxisDialog_popup"},
        {"Options > Z Axis", entry(options, 4), nullptr, {}, "zAxisDialog_popup"},
        {"Help > About", {{XK_h, XK_Alt_L}, {XK_Return, 0}}, nullptr, {}, "helpDialog_popup"},
        {"the X axis dialog's Help", entry(options, 1), "xAxisDialog_popup", {{XK_F1, 0}}, "helpDialog_popup"},
        {"Print As > Page Options", print_as, "gprtDialog_popup", {{XK_Tab, XK_Shift_L}, {XK_space, 0}},
         "pageOptionsDialog_popup"},
        {"Print As > Printer Options", print_as, "gprtDialog_popup",
         {{XK_Tab, XK_Shift_L}, {XK_Right, 0}, {XK_space, 0}}, "printOptionsDialog_popup"},
        // The report comes while the print dialog is up, which then closes.
        {"Print As into a folder that does not exist", print_as, "gprtDialog_popup",
         typed({{XK_slash, XK_Control_L}}, "/missing/graph.ps"), "messageDialog_popup"},
    };
    const std::string file = dir_ + "/column.ql4";
    std::ofstream(file) << "0::QLV4.0\nCn@A1::=1\nCn@A2::=2\nCn@A3::=3\nCn@A4::=4\nCn@A5::=5\n";
    const std::string help = std::string("*helpFile: ") + QELL_SOURCE_DIR + "/help/qllite4-help.html";
    for (const std::string manager : {"none", "twm", "openbox"}) {
        SCOPED_TRACE("window manager: " + manager);
        start_round(manager);
        if (IsSkipped() || HasFatalFailure()) return;
        // A locale of several bytes a character: the fields' fonts are
        // font sets, as on most desktops, and the axis dialogs ask for
        // more than 800 pixels.
        const Window main_client =
            start_main_window("qellgraphs", {"-geometry", "+0+0", "-xrm", help, file}, {"LC_ALL=C.UTF-8"});
        ASSERT_NE(main_client, 0u) << "no main window within 60 s";
        // A1..A5 selected, then Graph > New Graph > Surface Graph. The
        // first click and keys after the start were at times lost on a
        // loaded machine: they are given again while the sheet does not
        // change.
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            // The left of cells A2..A5, which the selection marks: the
            // click, the numbers and the start-up picture going away leave
            // it as it is.
            ASSERT_TRUE(wait_until_program_idle(program_));
            const std::string before = picture_of(main_client, 65, 172, 60, 95);
            point_at(main_client, 400, 450);
            click();
            ASSERT_TRUE(wait_until_program_idle(program_));
            press_keys({{XK_Home, XK_Control_L}, {XK_Down, XK_Shift_L}, {XK_Down, XK_Shift_L},
                        {XK_Down, XK_Shift_L}, {XK_Down, XK_Shift_L}});
            ASSERT_TRUE(wait_until_program_idle(program_));
            selected = picture_of(main_client, 65, 172, 60, 95) != before;
        }
        ASSERT_TRUE(selected) << "the keys did not select A1..A5";
        press_keys({{XK_g, XK_Alt_L}, {XK_n, 0}, {XK_f, 0}});
        const Window graph = client_named("graphEditor", 30);
        ASSERT_NE(graph, 0u) << "no graph window";
        settled_frame(graph);
        {
            SCOPED_TRACE("the report about the new graph");
            if (!check_above("messageDialog_popup", graph))
                save_screenshot(display_, DefaultRootWindow(display_),
                                std::string(QELL_BINARY_DIR) + "/qellite-graph-report-" + manager);
            close("messageDialog_popup");
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            click_into(graph);
            press_keys(c.keys);
            if (c.through) {
                const Window through = client_named(c.through, 30);
                ASSERT_NE(through, 0u) << c.through << " did not open";
                settled_frame(through);
                point_at(through, 4, 4);
                press_keys(c.then);
            }
            check_above(c.instance, graph);
            close(c.instance);
            // Closed, it leaves the keys to what it was opened from, not to
            // the sheet below.
            pause(300);
            EXPECT_FALSE(keys_in(main_client)) << "the keys went to the main window";
            if (c.through) close(c.through);
        }
        {
            SCOPED_TRACE("the help browser up over the main window, then Help > About");
            point_at(main_client, 400, 450);
            click();
            press_keys({{XK_h, XK_Alt_L}, {XK_Down, 0}, {XK_Down, 0}, {XK_Return, 0}});  // Help > Index
            const Window browser = client_named("helpDialog_popup", 30);
            ASSERT_NE(browser, 0u) << "no help browser";
            settled_frame(browser);
            XRaiseWindow(display_, graph);
            XSync(display_, False);
            ASSERT_TRUE(wait_until(
                [&] { return stacked_above(display_, frame_of(display_, graph), frame_of(display_, browser)); }, 10))
                << "the graph window did not come over the help browser";
            click_into(graph);
            press_keys({{XK_h, XK_Alt_L}, {XK_Return, 0}});
            pause(500);
            check_above("helpDialog_popup", graph);
        }
        save_screenshot(display_, DefaultRootWindow(display_),
                        std::string(QELL_BINARY_DIR) + "/qellite-graph-dialogs-" + manager);
    }
}

}  // namespace
