// The main window of the real program as the X server and a person see it:
// its name, class, title and icon, the room each display switch takes, a
// start with fonts that are not installed, and a new view beside it on a
// small screen.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/private_server.h"
#include "tests/support/program_runner.h"

namespace {

class ProgramMainWindow : public ProgramOnDisplay {
  protected:
    ProgramMainWindow() : ProgramOnDisplay("qellmain") {}

    // Starts the program under a name of its own and waits for its main
    // window to be viewable; its output is collected.
    Window start(std::vector<std::string> arguments) {
        instance_ = "qellmain" + std::to_string(getpid()) + "x" + std::to_string(++runs_);
        if (Window window = launch(std::move(arguments))) {
            // Let the start-up relayout reach the server.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return window;
        }
        ADD_FAILURE() << "no main window appeared; stderr: " << program_.err;
        return 0;
    }

    // The window manager's close of an unmodified workbook ends the program
    // with status 1.
    int close_and_wait(Window window) {
        send_close_request(display_, window);
        return wait_for_exit(&program_, 60) ? program_.status : -1;
    }

    XWindowAttributes attributes(Window window) {
        XWindowAttributes result = {};
        XGetWindowAttributes(display_, window, &result);
        return result;
    }

    int runs_ = 0;
};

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
    EXPECT_TRUE(save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-main-window"));

    EXPECT_EQ(close_and_wait(window), 1);
}

TEST_F(ProgramMainWindow, TheWindowShowsItsSheetViewWithHeaderButtons) {
    Window window = start({"-geometry", "+40+100"});
    ASSERT_NE(window, 0u);
    XRaiseWindow(display_, window);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XWindowAttributes shown = attributes(window);
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(shown.width),
                              static_cast<unsigned>(shown.height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The buttons are blue, those of the cursor's column and row red (the
    // fallback colours of "borderButton" and "highlightButton").
    int blue = 0, red = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
            blue += pixel == 0x0000ff;
            red += pixel == 0xff0000;
        }
    XDestroyImage(image);
    EXPECT_GT(blue, 5000);
    EXPECT_GT(red, 500);
    EXPECT_EQ(close_and_wait(window), 1);
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("Warning"), std::string::npos) << program_.err;
    EXPECT_EQ(program_.err.find("X windows error"), std::string::npos) << program_.err;
}

TEST_F(ProgramMainWindow, EachDisplaySwitchTakesItsPartOutOfTheWindow) {
    Window window = start({"-geometry", "+40+300"});
    ASSERT_NE(window, 0u);
    const XWindowAttributes full = attributes(window);
    EXPECT_EQ(close_and_wait(window), 1);

    int least = full.height;  // the lowest window with one part out
    for (const char* switch_name : {"menuOn", "toolbarOn", "editLineOn", "messageLineOn"}) {
        window = start({"-geometry", "+40+300", "-xrm", std::string("*") + switch_name + ": F"});
        ASSERT_NE(window, 0u) << switch_name;
        XWindowAttributes without = attributes(window);
        EXPECT_LT(without.height, full.height) << switch_name;
        EXPECT_LE(without.width, full.width) << switch_name;
        least = std::min(least, without.height);
        EXPECT_EQ(close_and_wait(window), 1) << switch_name;
    }

    // All four off at once leave less than any one of them.
    window = start({"-geometry", "+40+300", "-xrm", "*menuOn: F", "-xrm", "*toolbarOn: F", "-xrm",
                    "*editLineOn: F", "-xrm", "*messageLineOn: F"});
    ASSERT_NE(window, 0u);
    EXPECT_LT(attributes(window).height, least);
    EXPECT_EQ(close_and_wait(window), 1);
}

TEST_F(ProgramMainWindow, FontsThatAreNotInstalledFallBackAndTheProgramStarts) {
    Window window = start({"-geometry", "+40+500", "-xrm", "*systemFont3Normal: nosuch-nofont-medium-r-normal",
                           "-xrm", "*fontFallbacks: False", "-xrm",
                           "*fontList: -nosuch-nofont-bold-r-*-*-14-*-*-*-*-*-*-*", "-xrm",
                           "*tabArea.fontList: -nosuch-nofont-bold-r-*-*-12-*-*-*-*-*-*-*"});
    ASSERT_NE(window, 0u);
    EXPECT_EQ(window_title(display_, window, "Untitled"), "Untitled");
    collect_output(&program_);
    EXPECT_NE(program_.err.find("cannot get font -nosuch-nofont-medium-r-normal"), std::string::npos) << program_.err;
    EXPECT_GT(attributes(window).height, 20);
    EXPECT_EQ(close_and_wait(window), 1);
}

// On an 800 x 600 screen, View > Create New View (Ctrl+Shift+v) opens a
// window of its own that lies on the screen beside the main window rather
// than over all of it.
TEST(ProgramNewView, OpensBesideTheMainWindowOnASmallScreen) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    PrivateXServer server("800x600x24");
    Display* display = server.display();
    ASSERT_NE(display, nullptr) << server.failure();
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const std::string instance = "qellnewview" + std::to_string(getpid());
    ProgramRun program = start_program({"-name", instance, "-geometry", "+0+0"}, true, {"DISPLAY=" + server.name()});
    const Window main = wait_for_shell(display, &program, instance, nullptr);
    ASSERT_NE(main, 0u) << program.err;
    ASSERT_TRUE(wait_until_program_idle(program));
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    press_key(display, XK_v, {XK_Control_L, XK_Shift_L});

    Window view = 0;
    wait_until([&] {
        for (Window window : windows_titled(display, "Untitled"))
            if (window != main) view = window;
        return view != 0;
    });
    ASSERT_NE(view, 0u) << "no view opened; stderr: " << program.err;
    ASSERT_TRUE(wait_until_program_idle(program));
    auto area = [&](Window window) {
        XWindowAttributes shown = {};
        XGetWindowAttributes(display, window, &shown);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return std::vector<int>{x, y, shown.width, shown.height};
    };
    const std::vector<int> placed = area(view), beside = area(main);
    EXPECT_GE(placed[0], 0);
    EXPECT_GE(placed[1], 0);
    EXPECT_LE(placed[0] + placed[2], 800);
    EXPECT_LE(placed[1] + placed[3], 600);
    EXPECT_LT(placed[2] * placed[3], beside[2] * beside[3] / 2) << "the view hides the main window";
    save_screenshot(display, DefaultRootWindow(display), std::string(QELL_BINARY_DIR) + "/qellite-new-view-800x600");
    finish_program(&program);
}

}  // namespace
