// The system facts read from /proc (the scans on fixtures, words longer than
// their buffers, the real files) and the start-up picture on a screen of
// 1024 x 768 of its own.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "tests/support/private_server.h"
#include "window/splash.h"
#include "window/sysinfo.h"

namespace {

// A stream over a text, as the scans read the /proc files.
struct TextStream {
    explicit TextStream(const std::string& text) : copy(text) {
        stream = fmemopen(copy.data(), copy.size(), "r");
    }
    ~TextStream() {
        if (stream) fclose(stream);
    }
    std::string copy;
    FILE* stream = nullptr;
};

ProcessorInfo unknown_processor() {
    ProcessorInfo info;
    snprintf(info.cpu, sizeof info.cpu, "unknown");
    snprintf(info.vendor, sizeof info.vendor, "unknown");
    snprintf(info.fpu, sizeof info.fpu, "unknown");
    snprintf(info.fdiv, sizeof info.fdiv, "unknown");
    return info;
}

ProcessorInfo scan_cpu(const std::string& text) {
    ProcessorInfo info = unknown_processor();
    TextStream in(text);
    EXPECT_EQ(parse_cpu_info(in.stream, &info), 1);
    return info;
}

TEST(SystemInfo, KernelVersionLines) {
    struct Case {
        const char* text;
        int ok, major, minor, patch;
    };
    const Case cases[] = {
        {"Linux version 2.0.36 (root@host) (gcc version 2.7.2.3) #1 Tue Oct 13 22:17:11 EDT 1998\n", 1, 2, 0, 36},
        {"Linux version 6.1.0-18-amd64 (debian-kernel@lists.debian.org)\n", 1, 6, 1, 0},
        {"Linux version 99999999999999.1.2\n", 1, 2147483647, 1, 2},
        {"Linux version 2.4\n", 0, 0, 0, 0},
        {"Linux kernel 2.4.1\n", 0, 0, 0, 0},
        {"FreeBSD version 2.4.1\n", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KernelVersion version = {0, 0, 0};
        TextStream in(c.text);
        EXPECT_EQ(parse_kernel_version(in.stream, &version), c.ok);
        EXPECT_EQ(version.major, c.major);
        EXPECT_EQ(version.minor, c.minor);
        EXPECT_EQ(version.patch, c.patch);
    }
}

TEST(SystemInfo, OnlyTheFirstProcessorsBlockIsRead) {
    const ProcessorInfo info = scan_cpu(
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel name\t: Some CPU @ 2.0GHz\n"
        "fdiv_bug\t: no\nfpu\t\t: yes\nflags\t\t: fpu vme de\n\n"
        "processor\t: 1\nvendor_id\t: OtherVendor\ncpu\t: 686\nfpu\t\t: no\n");
    EXPECT_STREQ(info.vendor, "GenuineIntel");
    EXPECT_STREQ(info.fdiv, "no");
    EXPECT_STREQ(info.fpu, "yes");
    EXPECT_STREQ(info.cpu, "unknown");  // "cpu family" is a key of two words
}

TEST(SystemInfo, OldKeysAndSingleWords) {
    const ProcessorInfo info = scan_cpu("cpu\t\t: 486DX\nvid\t: AuthenticAMD\nmath : yes please\n");
    EXPECT_STREQ(info.cpu, "486DX");
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    EXPECT_STREQ(info.fpu, "yes");  // only the value's first word
}

TEST(SystemInfo, WordsLongerThanTheirBuffersAreSkippedWhole) {
    // A 66-character key whose last three characters spell "cpu": cut at 63,
    // its tail would be read as the key of the next pair.
    const std::string long_key = std::string(63, 'k') + "cpu";
    // A 34-character value ending in "fpu", followed by a pair of its own.
    const std::string long_value = std::string(31, 'v') + "fpu";
    const ProcessorInfo info = scan_cpu(long_key + " : 586\nvendor_id : " + long_value + " : maybe\nfdiv_bug : " +
                                        std::string(31, 'n') + "\n");
    EXPECT_STREQ(info.cpu, "unknown");
    EXPECT_STREQ(info.vendor, "unknown");
    EXPECT_STREQ(info.fpu, "unknown");
    // A value of exactly 31 characters is kept.
    EXPECT_STREQ(info.fdiv, std::string(31, 'n').c_str());
}

// A file that ends inside a pair keeps the pairs before it; a pair cut
// before its value adds nothing, a last word without its line end counts.
TEST(SystemInfo, AFileCutInsideAPairKeepsThePairsBefore) {
    const struct {
        const char* tail;
        const char* fpu;
    } cases[] = {{"fpu", "unknown"}, {"fpu :", "unknown"}, {"fpu\t:  ", "unknown"}, {"fpu : ye", "ye"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const ProcessorInfo info = scan_cpu(std::string("vendor_id : GenuineIntel\n") + c.tail);
        EXPECT_STREQ(info.vendor, "GenuineIntel");
        EXPECT_STREQ(info.fpu, c.fpu);
    }
}

TEST(SystemInfo, TheRealProcessorFile) {
    // /proc/self is a symbolic link, not a pseudo file.
    EXPECT_EQ(proc_file_readable("/proc/self"), 0);
    ASSERT_EQ(read_system_info(), 1);
    ProcessorInfo info;
    processor_info(&info);
    // The first processor's vendor, one word of at most 31 characters.
    EXPECT_GT(strlen(info.vendor), 0u);
    EXPECT_LT(strlen(info.vendor), 32u);
    EXPECT_EQ(strchr(info.vendor, ' '), nullptr);
}

// ---------------------------------------------------------------------------
// The splash window, on an X server with a 1024 x 768 screen.

bool window_exists(Display* display, Window window) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) found = found || children[i] == window;
        if (children) XFree(children);
    }
    return found;
}

// A toolkit connection of the test's own to the server, with a top-level
// shell (realized when asked) to show the picture from.
struct ToolkitClient {
    XtAppContext app = nullptr;
    Display* display = nullptr;
    Widget shell = nullptr;
    explicit ToolkitClient(const std::string& server_name, bool realized = false) {
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        int argc = 0;
        display = XtOpenDisplay(app, server_name.c_str(), "qellSplash", "QellSplash", nullptr, 0, &argc, nullptr);
        if (!display) return;
        shell = XtVaAppCreateShell("qellSplash", "QellSplash", applicationShellWidgetClass, display, XtNwidth, 200,
                                   XtNheight, 100, XtNx, 10, XtNy, 10, nullptr);
        if (realized) XtRealizeWidget(shell);
    }
    ~ToolkitClient() {
        if (shell) XtDestroyWidget(shell);
        if (display) XtCloseDisplay(display);
        XtDestroyApplicationContext(app);
    }
};

TEST(Splash, ACentredOverrideRedirectPictureGoneAfterSixSeconds) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    PrivateXServer server("1024x768x24");
    ASSERT_NE(server.display(), nullptr) << server.failure();
    ToolkitClient client(server.name());
    ASSERT_NE(client.display, nullptr);
    XtAppContext app = client.app;
    Display* display = client.display;
    Widget shell = client.shell;
    const auto start = std::chrono::steady_clock::now();
    show_splash_screen(shell);
    XSync(display, False);
    const Window splash = splash_window();
    ASSERT_NE(splash, 0u);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, splash, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.width, 300);
    EXPECT_EQ(attributes.height, 200);
    EXPECT_EQ(attributes.border_width, 0);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, splash, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 362);
    EXPECT_EQ(y, 284);

    // The picture is the window's background: six colours, black in the frame.
    XClearWindow(display, splash);
    XImage* image = XGetImage(display, splash, 0, 0, 300, 200, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::set<unsigned long> colours;
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 300; ++px) colours.insert(XGetPixel(image, px, py));
    EXPECT_EQ(XGetPixel(image, 0, 0), BlackPixel(display, DefaultScreen(display)));
    XDestroyImage(image);
    EXPECT_EQ(colours.size(), 6u);

    // The time-out takes it away after 6000 ms, not before.
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    bool gone_early = false;
    // A loaded machine may take the time-out well after it is due.
    while (elapsed() < 60000 && splash_window() != 0) {
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        if (splash_window() == 0 && elapsed() < 5900) gone_early = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(gone_early);
    EXPECT_EQ(splash_window(), 0u);
    XSync(display, False);
    EXPECT_FALSE(window_exists(display, splash));
    EXPECT_GE(elapsed(), 6000);
}

// The user at work while the picture is up: a click on it or a key typed in
// the program's window takes it away at once. The click is the picture's:
// the root window, where a window manager takes a click for one on the
// desktop (and takes the keyboard from the program), never sees it.
TEST(Splash, APressOnThePictureOrAKeyTakesItAwayAndTheClickStaysWithIt) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "a click on the picture" : "a key in the window");
        PrivateXServer server("1024x768x24");
        ASSERT_NE(server.display(), nullptr) << server.failure();
        // Listening on the root window for presses, as a window manager does.
        Display* desktop = server.display();
        XSelectInput(desktop, DefaultRootWindow(desktop), ButtonPressMask);
        XSync(desktop, False);

        ToolkitClient client(server.name(), true);
        ASSERT_NE(client.display, nullptr);
        XtAppContext app = client.app;
        Display* display = client.display;
        Widget shell = client.shell;
        XSelectInput(display, XtWindow(shell), KeyPressMask | ExposureMask | StructureNotifyMask);
        const auto start = std::chrono::steady_clock::now();
        show_splash_screen(shell);
        XSync(display, False);
        const Window splash = splash_window();
        ASSERT_NE(splash, 0u);
        XSetInputFocus(display, XtWindow(shell), RevertToParent, CurrentTime);
        XSync(display, False);

        if (click) {
            XTestFakeMotionEvent(display, DefaultScreen(display), 512, 384, CurrentTime);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
        } else {
            const KeyCode a = XKeysymToKeycode(display, XK_a);
            XTestFakeKeyEvent(display, a, True, CurrentTime);
            XTestFakeKeyEvent(display, a, False, CurrentTime);
        }
        XSync(display, False);
        // The program's loop: each event shown to the picture first.
        bool key_dispatched = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (splash_window() != 0 && std::chrono::steady_clock::now() < deadline) {
            while (XtAppPending(app)) {
                XEvent event;
                XtAppNextEvent(app, &event);
                if (splash_takes_event(&event)) continue;
                key_dispatched = key_dispatched || event.type == KeyPress;
                XtDispatchEvent(&event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto taken_after = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(splash_window(), 0u) << "the picture stays";
        EXPECT_LT(taken_after, 5000) << "the picture went with its time-out, not with the press";
        XSync(display, False);
        EXPECT_FALSE(window_exists(display, splash));
        EXPECT_EQ(key_dispatched, !click) << "the key goes on to the window it was typed in";

        XSync(desktop, False);
        bool root_pressed = false;
        XEvent event;
        while (XCheckTypedWindowEvent(desktop, DefaultRootWindow(desktop), ButtonPress, &event)) root_pressed = true;
        EXPECT_FALSE(root_pressed) << "the click on the picture reached the root window";

        // The time-out went with the picture: nothing is left to run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
}

}  // namespace
