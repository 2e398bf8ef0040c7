// The real program (built with the address sanitizer in the test build) on a
// workbook whose first sheet shows a chart in a cell and a text spilling
// over its neighbours: Delete Sheet, Delete Row and Delete Column with the
// keys, each taken back with Undo. Deleting the cells frees the aliases of
// their spill-over; the program must go on without touching them, and the
// workbook saved at the end must be the one it opened.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"

namespace {

class ProgramStructureEdits : public ProgramInFolder {
  protected:
    ProgramStructureEdits() : ProgramInFolder("qellstructure", "/tmp/qell-program-structure-") {}

    // The keys pressed together (modifiers first) and let go, with the
    // keyboard focus on the window, as a window manager gives it to the
    // window clicked.
    void chord(Window focus, std::initializer_list<KeySym> keys) {
        XSetInputFocus(display_, focus, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(100);
        for (KeySym k : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, k), True, CurrentTime);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *k), False, CurrentTime);
        XSync(display_, False);
        ASSERT_TRUE(wait_until_program_idle(program_));
    }

    // Fails when the program has ended or its sanitizer has spoken.
    void expect_running(const char* after) {
        collect_output(&program_);
        EXPECT_EQ(program_.err.find("AddressSanitizer"), std::string::npos) << after << "\n" << program_.err;
        EXPECT_FALSE(poll_for_exit(&program_, 0.2)) << after << ": the program ended\n" << program_.err;
    }
};

TEST_F(ProgramStructureEdits, DeletesUnderAChartCellAndSpilledTextsAndTheirUndo) {
    const std::string file = dir_ + "/two.ql4";
    const std::string text = "a long text spilling over many cells to the right";
    std::ofstream(file) << "0::QLV4.0\n"
                           "Sn::1/One\nSn::2/Two\n"
                           "Gt:N\"Chart 1\":1\n"
                           "Gg:t0|T\"Sales\"|r1:1\n"
                           "Gd:x\"A2..A4\"|y\"B2..B4\":1/0\n"
                           "Sd::1\n"
                           "Cn@A2::=1\nCn@A3::=2\nCn@A4::=3\nCn@B2::=4\nCn@B3::=5\nCn@B4::=6\n"
                           "Cl@A6::\""
                        << text
                        << "\"\n"
                           "Cl@C20::\""
                        << text
                        << "\"\n"
                           "Cg@E2::\"//g1\"\n"
                           "Sd::2\n"
                           "Cn@A1::=7\n";
    Window window = launch({"-geometry", "1000x800+0+0", file});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_until_program_idle(program_));
    expect_running("start");

    // With the cursor on A1 of the first sheet.
    const struct {
        const char* what;
        std::initializer_list<KeySym> keys;
    } deletes[] = {
        {"Delete Sheet", {XK_Control_L, XK_Shift_L, XK_t}},
        {"Delete Row", {XK_Control_L, XK_Shift_L, XK_r}},
        {"Delete Column", {XK_Control_L, XK_Shift_L, XK_c}},
    };
    for (const auto& d : deletes) {
        SCOPED_TRACE(d.what);
        chord(window, d.keys);
        expect_running(d.what);
        chord(window, {XK_Control_L, XK_u});
        expect_running("its Undo");
    }
    // Saved, the workbook is the one opened.
    const std::string before = read_file_text(file);
    chord(window, {XK_Control_L, XK_s});
    ASSERT_TRUE(wait_until([&] { return read_file_text(file) != before; })) << program_.err;
    const std::string saved = read_file_text(file);
    const size_t first = saved.find("Sd::1"), second = saved.find("Sd::2");
    ASSERT_NE(first, std::string::npos) << saved;
    ASSERT_NE(second, std::string::npos) << saved;
    const std::string one = saved.substr(first, second - first), two = saved.substr(second);
    EXPECT_NE(one.find("Cg@E2::\"//g1\""), std::string::npos) << saved;
    EXPECT_NE(one.find("Cl@A6::\"" + text + "\""), std::string::npos) << saved;
    EXPECT_NE(one.find("Cl@C20::\"" + text + "\""), std::string::npos) << saved;
    EXPECT_NE(one.find("Cn@B4::=6"), std::string::npos) << saved;
    EXPECT_NE(two.find("Cn@A1::=7"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Sn::1/One"), std::string::npos) << saved;
    EXPECT_NE(saved.find("x\"A2..A4\"|y\"B2..B4\""), std::string::npos) << saved;
    expect_running("the save");
}

}  // namespace
