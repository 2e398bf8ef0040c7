// The save-or-discard question of the real program, driven as a person
// drives it through the X server: an unmodified workbook ends at once, the
// help key over the question neither discards nor ends, Cancel and a Save
// without a file name (which opens the save dialog) both leave the program
// running.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

class ProgramQuestion : public ProgramOnDisplay {
  protected:
    ProgramQuestion() : ProgramOnDisplay("qellquestion") {}

    void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

    void key(Window focus, KeySym keysym) {
        XSetInputFocus(display_, focus, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(100);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
        XSync(display_, False);
        pause(300);
    }

    // The question's window once it is shown, or 0.
    Window question() {
        Window shown = 0;
        wait_until([&] {
            std::vector<Window> found = windows_titled(display_, "Warning!!!");
            shown = found.empty() ? 0 : found.front();
            return shown != 0;
        });
        return shown;
    }

    bool running() { return !poll_for_exit(&program_, 1.0); }
};

TEST_F(ProgramQuestion, ExitOfAnUnmodifiedWorkbookEndsAtOnceWithStatusOne) {
    Window window = launch({"-geometry", "+30+30"});
    ASSERT_NE(window, 0u);
    send_close_request(display_, window);
    ASSERT_TRUE(wait_for_exit(&program_, 30));
    EXPECT_EQ(program_.status, 1);
}

TEST_F(ProgramQuestion, HelpKeyCancelAndAnUntitledSaveKeepTheProgram) {
    Window window = launch({"-geometry", "+30+30"});
    ASSERT_NE(window, 0u);
    pause(300);
    // A number typed into A1 modifies the workbook.
    key(window, XK_5);
    key(window, XK_Return);

    send_close_request(display_, window);
    Window asked = question();
    ASSERT_NE(asked, 0u) << "no question; stderr: " << program_.err;
    // F1 over the question: no discard, no exit, the question stays.
    key(asked, XK_F1);
    EXPECT_TRUE(running());
    EXPECT_FALSE(windows_titled(display_, "Warning!!!").empty());

    // Escape is the question's Cancel.
    key(asked, XK_Escape);
    EXPECT_TRUE(running());

    // Save in the question without a file name asks for one: still running.
    send_close_request(display_, window);
    asked = question();
    ASSERT_NE(asked, 0u);
    key(asked, XK_Return);
    EXPECT_TRUE(running());
    collect_output(&program_);
    // The workbook is still modified: the next close asks again.
    send_close_request(display_, window);
    pause(500);
    EXPECT_FALSE(windows_titled(display_, "Warning!!!").empty());
    EXPECT_TRUE(running());
}

}  // namespace
