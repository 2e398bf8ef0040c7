// The real program started on a workbook file with a chart shown in a cell:
// the chart is drawn from the file's G records; a number typed into one of
// its data cells redraws it, unless its live redraw is off; a 0 typed into a
// cell of a chart with a logarithmic axis leaves the cell showing only the
// chart's background; a chart too small to draw, on another sheet, brings
// up no report when a command moves its data, and the keys typed next act.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"

namespace {

constexpr unsigned long kBlue = 0x0000ff;     // colour 5 of the default palette
constexpr unsigned long kMagenta = 0xff00ff;  // colour 7, nowhere else on the sheet

class ProgramChartCells : public ProgramInFolder {
  protected:
    ProgramChartCells() : ProgramInFolder("qellchart", "/tmp/qell-program-chart-") {}
    // The count once it has stayed the same over two looks (and is not 0,
    // unless none is wanted).
    int settled_count(Window window, unsigned long colour = kBlue, bool none_wanted = false) {
        int last = -2;
        wait_until([&] {
            wake_program(display_, window);
            XRaiseWindow(display_, window);
            XSync(display_, False);
            pause(250);
            const int now = count_pixels(window, colour);
            const bool settled = now == last && (now > 0 || none_wanted);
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

    // A hi-lo chart of A1..A4 (low), B1..B4 and C1..C4 (high) with a
    // logarithmic Y axis, in magenta, shown in cell E2.
    std::string log_chart_file() {
        const std::string file = dir_ + "/hilo.ql4";
        std::ofstream(file) << "0::QLV4.0\n"
                               "Gt:N\"Range\":1\n"
                               "Gg:t5|T\"Range\"|r1:1\n"
                               "Gy:l1:1\n"
                               "Gd:y\"B1..B4\"|L\"A1..A4\"|H\"C1..C4\"|h7|m2:1/0\n"
                               "Cn@A1::=1\nCn@A2::=2\nCn@A3::=3\nCn@A4::=4\n"
                               "Cn@B1::=2\nCn@B2::=4\nCn@B3::=6\nCn@B4::=8\n"
                               "Cn@C1::=3\nCn@C2::=6\nCn@C3::=9\nCn@C4::=12\n"
                               "Cg@E2::\"//g1\"\n";
        return file;
    }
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

// A 0 typed into the low values of a hi-lo chart on a logarithmic Y axis is
// an error of the chart: the error dialog tells the cell, and the chart's
// cell shows only its background (not the point at 1e-37 under an axis of
// 39 decades). A positive value typed over the 0 draws the chart again.
TEST_F(ProgramChartCells, ANoughtOnALogAxisLeavesOnlyTheBackgroundInTheCell) {
    Window window = launch({"-geometry", "1000x800+20+20", log_chart_file()});
    ASSERT_NE(window, 0u) << program_.err;
    const int drawn = settled_count(window, kMagenta);
    ASSERT_GT(drawn, 50) << "no chart in its cell; stderr: " << program_.err;
    key(window, XK_0);  // into A1, the cursor's cell
    key(window, XK_Return);
    std::vector<Window> dialogs;
    wait_until([&] { return !(dialogs = windows_titled(display_, "QellLite Message")).empty(); });
    ASSERT_FALSE(dialogs.empty()) << "the error was not reported";
    EXPECT_TRUE(save_screenshot(display_, DefaultRootWindow(display_), std::string(QELL_BINARY_DIR) + "/qellite-log-nought"));
    key(dialogs.front(), XK_Escape);
    EXPECT_EQ(settled_count(window, kMagenta, true), 0) << "the chart is still drawn";
    key(window, XK_Up);
    key(window, XK_1);
    key(window, XK_Return);
    EXPECT_EQ(settled_count(window, kMagenta), drawn) << "the chart is drawn again";
}

// Graph 1 of A1..A3, one line high, in D5 of the third sheet; the program
// shows the first sheet. Insert Row moves the chart's data and so draws the
// chart again: the report that it is too small waits for its cell to be
// shown, and no dialog takes the keys from the sheet.
TEST_F(ProgramChartCells, AChartTooSmallOnAnotherSheetLeavesTheKeysWithTheSheet) {
    const std::string file = dir_ + "/small.ql4";
    std::ofstream(file) << "0::QLV4.0\n"
                           "Gt:N\"Small\"|wd4022|hd3ff0:1\n"
                           "Gg:t0|T\"Small\"|r1:1\n"
                           "Gd:y\"A1..A3\":1/0\n"
                           "Sd::1\n"
                           "Cn@A1::=1\nCn@A2::=2\nCn@A3::=3\n"
                           "Sd::3\n"
                           "Cg@D5::\"//g1\"\n";
    Window window = launch({"-geometry", "1000x800+20+20", file});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_until_program_idle(program_));
    auto chord = [&](std::initializer_list<KeySym> keys) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
        for (KeySym k : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, k), True, CurrentTime);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *k), False, CurrentTime);
        XSync(display_, False);
        ASSERT_TRUE(wait_until_program_idle(program_));
    };
    chord({XK_Control_L, XK_r});
    pause(300);
    EXPECT_TRUE(windows_titled(display_, "QellLite Message").empty()) << "a report came up";
    chord({XK_4});
    chord({XK_2});
    chord({XK_Return});
    const std::string before = read_file_text(file);
    chord({XK_Control_L, XK_s});
    ASSERT_TRUE(wait_until([&] { return read_file_text(file) != before; })) << "the save did not reach the program";
    const std::string saved = read_file_text(file);
    EXPECT_NE(saved.find("Cn@A1::=42"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Cn@A2::=1"), std::string::npos) << saved;
    EXPECT_TRUE(windows_titled(display_, "QellLite Message").empty()) << "a report came up";
    EXPECT_TRUE(save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-small-chart-cell"));
}

}  // namespace
