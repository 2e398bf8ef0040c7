// What the help browser's tests share: a private folder for the files they
// write, the toolkit's pending events handled, clicks through the XTest
// extension and pixels read back from the screen.
#pragma once
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/support/toolkit_setup.h"
#include "window/main.h"
#include "window/mainform.h"

// A folder of its own under /tmp, removed with everything in it at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/qell-help-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::string command = "rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the text as the file and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::string full = file(name);
        FILE* out = fopen(full.c_str(), "w");
        if (out) {
            fwrite(text.data(), 1, text.size(), out);
            fclose(out);
        }
        return full;
    }
    // An XPM picture of one colour; with a transparent left column when asked.
    std::string write_xpm(const std::string& name, int width, int height, const char* color, bool hole) const {
        std::string text = "/* XPM */\nstatic char* picture[] = {\n\"" + std::to_string(width) + " " +
                           std::to_string(height) + " 2 1\",\n\"x c " + color + "\",\n\". c None\",\n";
        for (int y = 0; y < height; ++y) {
            std::string row(static_cast<size_t>(width), 'x');
            if (hole) row[0] = '.';
            text += "\"" + row + "\",\n";
        }
        text += "};\n";
        return write(name, text);
    }

  private:
    std::string path_;
};

// Lets the toolkit handle everything the server has sent, a few rounds.
inline void settle_events(Display* display) {
    for (int round = 0; round < 5; ++round) {
        XSync(display, False);
        volatile int stop = 0;
        drain_pending_events(&stop);
        usleep(5000);
    }
}

// Waits until the widget's window is viewable, at most two seconds.
inline bool wait_until_viewable(Widget widget) {
    Display* display = XtDisplay(widget);
    for (int i = 0; i < 200; ++i) {
        settle_events(display);
        XWindowAttributes attributes;
        if (XtWindow(widget) && XGetWindowAttributes(display, XtWindow(widget), &attributes) &&
            attributes.map_state == IsViewable)
            return true;
    }
    return false;
}

// A button 1 click at the widget's point (x, y), as a person makes it.
inline void click_at(Widget widget, int x, int y) {
    Display* display = XtDisplay(widget);
    Position root_x = 0, root_y = 0;
    XtTranslateCoords(widget, static_cast<Position>(x), static_cast<Position>(y), &root_x, &root_y);
    XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    settle_events(display);
}

// The RGB of the pixel at (x, y) of a window (TrueColor test server).
inline unsigned long pixel_rgb(XImage* image, int x, int y) { return XGetPixel(image, x, y) & 0xffffff; }

// Whether any pixel of the rectangle of the image has the colour.
inline bool rectangle_has(XImage* image, int x1, int y1, int x2, int y2, unsigned long rgb) {
    for (int y = y1 < 0 ? 0 : y1; y < y2 && y < image->height; ++y)
        for (int x = x1 < 0 ? 0 : x1; x < x2 && x < image->width; ++x)
            if (pixel_rgb(image, x, y) == rgb) return true;
    return false;
}

// A main window of its own for each test, its reports kept off the screen;
// the window and its workbook go at the end.
class HelpWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { start_test_toolkit(); }
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_NE(top_level_shell(), nullptr);
        window_ = create_workbook_window(nullptr, -1, "Qllite4");
        ASSERT_NE(window_, nullptr);
        display_ = XtDisplay(window_->shell);
        ASSERT_TRUE(wait_until_viewable(window_->shell));
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        if (!window_) return;
        before_window_goes();
        const int workbook = window_->workbook;
        destroy_workbook_window(window_);
        free_workbook(workbook);
        settle_events(display_);
    }
    // What a suite does with the window still there, at the end of a test.
    virtual void before_window_goes() {}

    WorkbookWindow* window_ = nullptr;
    Display* display_ = nullptr;
};
