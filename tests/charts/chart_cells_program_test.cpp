// The real program started on a workbook file with a chart shown in a cell:
// the chart is drawn from the file's G records; a number typed into one of
// its data cells redraws it, unless its live redraw is off.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/program_runner.h"

namespace {

constexpr unsigned long kBlue = 0x0000ff;  // colour 5 of the default palette

class ProgramChartCells : public ProgramOnDisplay {
  protected:
    ProgramChartCells() : ProgramOnDisplay("qellchart") {}
    void SetUp() override {
        ProgramOnDisplay::SetUp();
        if (IsSkipped()) return;
        char pattern[] = "/tmp/qell-program-chart-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        ProgramOnDisplay::TearDown();
        if (!dir_.empty()) {
            std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
    }
    static void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    int count_pixels(Window window, unsigned long colour) {
        XWindowAttributes shown = {};
        XGetWindowAttributes(display_, window, &shown);
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(shown.width),
                                  static_cast<unsigned>(shown.height), AllPlanes, ZPixmap);
        if (!image) return -1;
        int count = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) count += (XGetPixel(image, x, y) & 0xffffff) == colour;
        XDestroyImage(image);
        return count;
    }
    // The count once it has stayed the same over two looks.
    int settled_count(Window window) {
        int last = -2;
        wait_until([&] {
            wake_program(display_, window);
            XRaiseWindow(display_, window);
            XSync(display_, False);
            pause(250);
            const int now = count_pixels(window, kBlue);
            const bool settled = now == last && now > 0;
            last = now;
            return settled;
        });
        return last;
    }
    void key(Window focus, KeySym keysym) {
        XSetInputFocus(display_, focus, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(100);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
        XSync(display_, False);
        pause(300);
    }
    // A bar chart of A1..A3 in blue bars, shown in cell C2.
    std::string chart_file(bool live_redraw) {
        const std::string file = dir_ + (live_redraw ? "/live.ql4" : "/still.ql4");
        std::ofstream(file) << "0::QLV4.0\n"
                               "Gt:N\"Bars\":1\n"
                               "Gg:t4|T\"Bars\"|r"
                            << (live_redraw ? 1 : 0)
                            << ":1\n"
                               "Gd:y\"A1..A3\"|a2|b5:1/0\n"
                               "Cn@A1::=1\nCn@A2::=2\nCn@A3::=3\n"
                               "Cg@C2::\"//g1\"\n";
        return file;
    }

    std::string dir_;
};

TEST_F(ProgramChartCells, AChartCellIsRedrawnWhenItsDataChange) {
    for (bool live : {true, false}) {
        Window window = launch({"-geometry", "1000x800+20+20", chart_file(live)});
        ASSERT_NE(window, 0u) << program_.err;
        const int before = settled_count(window);
        ASSERT_GT(before, 1000) << "no chart in its cell; stderr: " << program_.err;
        // A1 (the cursor's cell) from 1 to 9: the first bar rises, the others
        // shrink under the higher axis.
        key(window, XK_9);
        key(window, XK_Return);
        const int after = settled_count(window);
        if (live) {
            EXPECT_GT(std::abs(after - before), 1000) << before << " " << after;
            EXPECT_TRUE(save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-chart-cell"));
        } else {
            EXPECT_EQ(after, before);
        }
        finish_program(&program_);
        collect_output(&program_);
        EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
    }
}

}  // namespace
