// The real program started from a test as a user starts it: its output
// captured, its main window found on the test X server by the instance name
// given with -name, its title read, and requests sent to it as a window
// manager or a person would.
#pragma once
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_waits.h"

struct ProgramRun {
    pid_t pid = -1;
    int out_fd = -1;  // read ends of the program's stdout and stderr
    int err_fd = -1;
    std::string out;  // what it has written so far (collect_output)
    std::string err;
    int status = -1;  // once ended: the exit status, or 1000 + the signal
};

// Starts the built program with the arguments; without a display the
// program's DISPLAY is unset. environment: "NAME=value" words put into the
// program's environment.
ProgramRun start_program(const std::vector<std::string>& arguments, bool with_display,
                         const std::vector<std::string>& environment = {});
// Appends what the program has written since the last call.
void collect_output(ProgramRun* run);
// Waits for the program to end, at most the given time; kills it after that
// (its status then tells the signal) and answers false.
bool wait_for_exit(ProgramRun* run, double seconds);
// Waits at most the given time for the program to end and answers whether it
// did; a program still running is left running.
bool poll_for_exit(ProgramRun* run, double seconds);
// Kills the program when it still runs, takes the last of its output and
// closes the pipes.
void finish_program(ProgramRun* run);
// Runs another program, looked up on PATH (command[0]) with the arguments
// that follow, and waits at most the given time for its end; the run is
// finished, its output collected.
ProgramRun run_command(const std::vector<std::string>& command, double seconds = 60);
// Starts another program, looked up on PATH, without waiting for it (for a
// program that talks to the test's own windows, which must go on handling
// events meanwhile); environment as for start_program.
ProgramRun start_command(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});
// Whether a window manager has taken the display's screen (it selects the
// root window's substructure redirection, which a second client asking for
// it is refused), waited for up to the seconds.
bool wait_for_window_manager(Display* display, double seconds);
// Openbox started on the display named (display is a connection to it) with
// the configuration Debian installs, once it has taken the screen; a run
// with pid -1 when it is not installed, or did not take the screen within
// kStartWaitSeconds (then ended). finish_program ends it.
ProgramRun start_openbox(const std::string& display_name, Display* display);
// Starts the program and waits for its end; the run is finished.
ProgramRun run_to_end(const std::vector<std::string>& arguments, bool with_display, double seconds = 60);

// A viewable top-level window whose WM_CLASS instance name is the given one,
// or 0; class_name, when given, receives its class.
Window find_shell(Display* display, const std::string& instance, std::string* class_name);
// Waits up to kStartWaitSeconds for the program's main window, collecting
// its output; 0 when the program ended first (its status is then recorded).
Window wait_for_shell(Display* display, ProgramRun* run, const std::string& instance, std::string* class_name);
// The top-level window holding the window: a window manager's frame, or the
// window itself without one.
Window frame_of(Display* display, Window window);
// Whether the first top-level window (a frame) lies above the second.
bool stacked_above(Display* display, Window upper, Window lower);
// The viewable top-level windows whose title is the text (a program's main
// window, its dialogs and extra views).
std::vector<Window> windows_titled(Display* display, const std::string& title);
// The window's title once it reads as expected (the program sets it after
// the shell is realized), or the last title seen after kStartWaitSeconds.
std::string window_title(Display* display, Window window, const std::string& expected);
// Waits up to kStartWaitSeconds for the program to catch the signal (its
// handlers are set up late in start-up, after the main window is mapped).
bool wait_for_signal_handler(const ProgramRun& run, int signal_number);
// Waits up to kStartWaitSeconds for the program to sit waiting for events
// (asleep, with next to no processor time spent for half a second): the
// events sent to it before the call are then handled.
bool wait_until_program_idle(const ProgramRun& run);
// Any event that reaches the program lets its loop take one more step.
void wake_program(Display* display, Window window);
// The window manager's close request (WM_DELETE_WINDOW).
void send_close_request(Display* display, Window window);
// A key pressed and released through the server (XTest) on the window that
// has the keyboard, with the modifier keysyms held, a moment left after it.
void press_key(Display* display, KeySym keysym, const std::vector<KeySym>& modifiers = {});
// Types the text as a person would: each character's key, with Shift when
// the character needs it; false when a character has no key.
bool type_keys(Display* display, const std::string& text);
// A picture of the window for a person to look at: PNG when the converter is
// there, else the raw PPM; false when no picture could be taken or written.
bool save_screenshot(Display* display, Window window, const std::string& base);

// A test that starts the program on the test X server: a display connection
// of its own (the program's windows go away under its feet, so X errors are
// ignored), the run, and the instance name that finds the program's window.
// Skipped without a display.
class ProgramOnDisplay : public ::testing::Test {
  protected:
    // The instance name is the prefix and the test process's id.
    explicit ProgramOnDisplay(const std::string& instance_prefix) : instance_prefix_(instance_prefix) {}
    void SetUp() override;
    void TearDown() override;

    // Starts the program as "-name <instance_> <arguments>" (ending a run
    // still going) and waits for its main window: 0 when none appeared.
    // class_name_ receives the window's class.
    Window launch(std::vector<std::string> arguments, const std::vector<std::string>& environment = {});
    // Pixels of the window that have the colour (0xRRGGBB); -1 when it
    // cannot be read.
    int count_pixels(Window window, unsigned long colour);

    Display* display_ = nullptr;
    std::string instance_;
    std::string class_name_;
    ProgramRun program_;

  private:
    std::string instance_prefix_;
};

// A program test with a folder of its own under /tmp (dir_), made before
// each test and removed with everything in it after.
class ProgramInFolder : public ProgramOnDisplay {
  protected:
    // folder_prefix: the start of the folder's name, "/tmp/qell-file-", say.
    ProgramInFolder(const std::string& instance_prefix, const std::string& folder_prefix)
        : ProgramOnDisplay(instance_prefix), folder_prefix_(folder_prefix) {}
    void SetUp() override;
    void TearDown() override;
    static void pause(int milliseconds);

    std::string dir_;

  private:
    std::string folder_prefix_;
};
