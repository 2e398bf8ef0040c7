// The save-or-discard question of the real program, driven as a person
// drives it through the X server: an unmodified workbook ends at once, the
// help key over the question neither discards nor ends, Cancel and a Save
// without a file name (which opens the save dialog) both leave the program
// running; an entry under way when the window is closed or the program
// interrupted is a change to ask about, and its Save writes the entry.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_text.h"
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

    // Each character's key, pressed in the window (the text needs no Shift).
    void type(Window focus, const std::string& text) {
        for (char c : text) key(focus, static_cast<KeySym>(static_cast<unsigned char>(c)));
    }
};

// A folder of the test's own, removed with it.
class Folder {
  public:
    Folder() {
        char pattern[] = "/tmp/qell-question-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~Folder() {
        if (!path_.empty()) {
            const std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path_;
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// How the program is asked to end.
enum class Ending { CloseRequest, Interrupt };

const char* ending_name(Ending ending) {
    return ending == Ending::CloseRequest ? "the window manager's close" : "an interrupt";
}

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

// An unchanged workbook with "pending" typed into A2 without Return: the
// close of the window and an interrupt enter the entry, which changes the
// workbook, so the question comes instead of the end; its Save writes the
// entry into the file and ends the program. Both with the edit line and
// with the in-cell editor.
TEST_F(ProgramQuestion, AnEntryUnderWayIsSavedBeforeTheEnd) {
    for (Ending ending : {Ending::CloseRequest, Ending::Interrupt}) {
        for (const char* in_cell : {"False", "True"}) {
            SCOPED_TRACE(std::string(ending_name(ending)) + ", in-cell editing " + in_cell);
            Folder folder;
            ASSERT_FALSE(folder.path().empty());
            const std::string file = folder.path() + "/one.ql4";
            write_file_text(file, "0::QLV4.0\nCl@A1::\"one\"\n");
            Window window = launch({"-geometry", "+30+30", "-xrm", std::string("*inCellEditOn: ") + in_cell, file});
            ASSERT_NE(window, 0u) << program_.err;
            ASSERT_TRUE(wait_for_signal_handler(program_, SIGINT));
            pause(300);
            key(window, XK_Down);
            type(window, "pending");

            if (ending == Ending::CloseRequest) send_close_request(display_, window);
            else kill(program_.pid, SIGINT);
            Window asked = question();
            ASSERT_NE(asked, 0u) << "no question; stderr: " << program_.err;
            EXPECT_TRUE(running()) << "the program ended without asking";
            key(asked, XK_Return);  // Save
            ASSERT_TRUE(wait_for_exit(&program_, 30)) << "the save did not end the program";
            EXPECT_EQ(program_.status, 1);
            const std::string saved = read_file_text(file);
            EXPECT_NE(saved.find("Cl@A1::\"one\""), std::string::npos) << saved;
            EXPECT_NE(saved.find("Cl@A2::\"pending\""), std::string::npos) << saved;
        }
    }
}

// An entry that cannot go in (a formula that does not compile) holds the
// close and the interrupt: no question, no end, the file as it was.
TEST_F(ProgramQuestion, AnEntryThatCannotGoInKeepsTheProgram) {
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder.path() + "/one.ql4";
    const std::string before = "0::QLV4.0\nCl@A1::\"one\"\n";
    write_file_text(file, before);
    Window window = launch({"-geometry", "+30+30", file});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGINT));
    pause(300);
    key(window, XK_Down);
    key(window, XK_equal);
    key(window, XK_1);
    key(window, XK_minus);

    for (Ending ending : {Ending::CloseRequest, Ending::Interrupt}) {
        SCOPED_TRACE(ending_name(ending));
        if (ending == Ending::CloseRequest) send_close_request(display_, window);
        else kill(program_.pid, SIGINT);
        pause(500);
        EXPECT_TRUE(running()) << "stderr: " << program_.err;
        EXPECT_TRUE(windows_titled(display_, "Warning!!!").empty()) << "asked about an entry that is not in";
        EXPECT_EQ(read_file_text(file), before);
    }
    // Corrected, the entry goes in and the close asks.
    key(window, XK_1);
    send_close_request(display_, window);
    EXPECT_NE(question(), 0u);
    EXPECT_TRUE(running());
}

}  // namespace
