// The real program's file dialogs driven as a person drives them through
// the X server: cells typed, Save As from the File menu's mnemonics, the
// program ended and started again, Open from its accelerator, and the cells
// read back from the program's own X selection; and a file of an unknown
// extension named on the command line, opened by its contents.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"

namespace {

class ProgramFileDialogs : public ProgramInFolder {
  protected:
    ProgramFileDialogs() : ProgramInFolder("qellfiledialogs", "/tmp/qell-dialogs-") {}

    void send(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, CurrentTime);
        XSync(display_, False);
        pause(40);
    }
    // A key with the modifiers held, pressed on the window that has the focus.
    void key(KeySym keysym, std::vector<KeySym> modifiers = {}) {
        for (KeySym modifier : modifiers) send(modifier, true);
        send(keysym, true);
        send(keysym, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send(*it, false);
        pause(60);
    }
    void type(const std::string& text) {
        for (char c : text) {
            const KeySym keysym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(display_, keysym);
            ASSERT_NE(code, 0) << "no key for " << c;
            const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
            key(keysym, shifted ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
        }
    }
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(200);
    }
    // The focused field's text (the dialog's own, its folder) selected and
    // typed over.
    void replace_field_text(const std::string& text) {
        key(XK_slash, {XK_Control_L});  // select all
        type(text);
    }
    // The window with the title once it is shown, or 0.
    Window shown_titled(const std::string& title) {
        Window shown = 0;
        wait_until([&] {
            std::vector<Window> found = windows_titled(display_, title);
            shown = found.empty() ? 0 : found.front();
            return shown != 0;
        });
        return shown;
    }
    // The program's PRIMARY selection as text.
    std::string primary_text() {
        ProgramRun run = run_command({"xclip", "-o", "-selection", "primary", "-t", "STRING"}, 30);
        return run.out;
    }
};

TEST_F(ProgramFileDialogs, TypedCellsSavedAsThenOpenedInTheNextRun) {
    Window window = launch({"-geometry", "+30+30"});
    ASSERT_NE(window, 0u) << program_.err;
    focus(window);
    type("42");
    key(XK_Return);
    key(XK_Down);
    type("hello");
    key(XK_Return);

    // File > Save As through the mnemonics.
    key(XK_f, {XK_Alt_L});
    pause(300);
    key(XK_a);
    Window save = shown_titled("Save Sheet");
    ASSERT_NE(save, 0u) << "no save dialog; stderr: " << program_.err;
    focus(save);
    const std::string file = dir_ + "/typed.ql4";
    replace_field_text(file);
    key(XK_Return);
    ASSERT_TRUE(wait_until([&] { return access(file.c_str(), R_OK) == 0; })) << "not saved; stderr: " << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);

    // Saved: the window manager's close ends the program without a question.
    send_close_request(display_, window);
    ASSERT_TRUE(wait_for_exit(&program_, 60));
    EXPECT_EQ(program_.status, 1);

    window = launch({"-geometry", "+30+30"});
    ASSERT_NE(window, 0u) << program_.err;
    focus(window);
    key(XK_o, {XK_Control_L});
    Window open = shown_titled("Open Sheet");
    ASSERT_NE(open, 0u) << "no open dialog; stderr: " << program_.err;
    focus(open);
    replace_field_text(file);
    key(XK_Return);
    EXPECT_EQ(window_title(display_, window, file), file);
    focus(window);
    key(XK_a, {XK_Control_L});
    pause(300);
    const std::string cells = primary_text();
    EXPECT_NE(cells.find("42"), std::string::npos) << cells;
    EXPECT_NE(cells.find("hello"), std::string::npos) << cells;
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

// A file named on the command line whose extension says nothing is opened
// by what it holds.
TEST_F(ProgramFileDialogs, UnknownExtensionOpensByContents) {
    const std::string native = dir_ + "/book.data";
    write_file_text(native, "0::QLV4.0\nCn@A1::=5\n");
    const std::string legacy = dir_ + "/old.txt";
    write_file_text(legacy, "QL v2.6\nD:g:2:9:1:0:0:0\n1:0:1:0\n!\nA1 (g:2) 'legacy\n");
    for (const std::string& file : {native, legacy}) {
        Window window = launch({"-geometry", "+30+30", file});
        ASSERT_NE(window, 0u) << program_.err;
        EXPECT_EQ(window_title(display_, window, file), file);
        focus(window);
        key(XK_a, {XK_Control_L});
        pause(300);
        const std::string cells = primary_text();
        EXPECT_NE(cells.find(file == native ? "5" : "legacy"), std::string::npos) << file << ": " << cells;
        send_close_request(display_, window);
        ASSERT_TRUE(wait_for_exit(&program_, 60));
    }
}

}  // namespace
