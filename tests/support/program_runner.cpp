/*
 * Starts programs as child processes, follows them through their pipes, /proc and the X server,
 * and ends them. A ProgramRun carries the state from call to call: start_process fills in the pid
 * and the pipe ends, collect_output drains the pipes, and has_ended reaps the child and records
 * its status. Runs from start_program and start_command must be passed to finish_program in the
 * end, which kills what still runs and closes the pipes. Waiting is done by looking, sleeping
 * briefly and looking again until a deadline. The fixtures at the end tie this to one program and
 * window per test.
 */
#include "tests/support/program_runner.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/toolkit_setup.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reads until nothing is left for now, the pipe has ended or the read fails. It relies on
// start_process having made the descriptor non-blocking; otherwise it would hang while the program
// is silent.
void read_available(int fd, std::string* into) {
    if (fd < 0) return;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) into->append(buffer, static_cast<size_t>(got));
}

// Signals lie above the range of exit statuses, so the two cannot be confused: exit(3) gives 3, an
// end by SIGKILL (9) gives 1009.
int status_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status); }

// Whether the program has ended; its status is recorded when it has.
bool has_ended(ProgramRun* run) {
    // A child can be reaped only once, so a recorded status answers every later question without
    // another waitpid.
    if (run->status >= 0) return true;
    if (run->pid <= 0) return false;
    int status;
    if (waitpid(run->pid, &status, WNOHANG) != run->pid) return false;
    run->status = status_code(status);
    // Whatever the program wrote before it ended is still in the pipes and is taken now.
    collect_output(run);
    return true;
}

// A client message of the type to the window, with the first datum and the
// time CurrentTime.
void send_client_message(Display* display, Window window, Atom type, long datum) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = datum;
    event.xclient.data.l[1] = CurrentTime;
    // With an event mask of 0 the server delivers the event to the client that created the window,
    // whatever events that client selected.
    XSendEvent(display, window, False, 0, &event);
    XFlush(display);
}

// The name part of a "NAME=value" word, with the '='.
std::string variable_of(const char* word) {
    // The '=' stays in the result so that a prefix comparison matches the whole name: "LANG=" does
    // not match "LANGUAGE=en".
    const char* equals = strchr(word, '=');
    return equals ? std::string(word, static_cast<size_t>(equals - word) + 1) : std::string(word) + "=";
}

}  // namespace

namespace {

// Starts the program at the path (looked up on PATH when asked) with the
// arguments after its name, its stdout and stderr going to pipes.
ProgramRun start_process(const std::string& program, bool search_path, const std::vector<std::string>& arguments,
                         bool with_display, const std::vector<std::string>& environment) {
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    // argv and envp hold pointers into the caller's strings, which must stay unchanged until the
    // fork; exec then copies them. The casts only satisfy exec's signature.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> replaced;
    if (!with_display) replaced.push_back("DISPLAY=");
    for (const std::string& setting : environment) replaced.push_back(variable_of(setting.c_str()));
    std::vector<char*> envp;
    // Inherited variables that are about to be set again are left out first, since a name listed
    // twice would leave it to the program which value counts. A "DISPLAY=..." in environment is
    // still added when with_display is false.
    for (char** variable = environ; *variable; ++variable) {
        bool keep = true;
        for (const std::string& name : replaced) keep = keep && strncmp(*variable, name.c_str(), name.size()) != 0;
        if (keep) envp.push_back(*variable);
    }
    for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);

    ProgramRun run;
    int out_pipe[2], err_pipe[2];
    // A failure up to the fork returns a run whose pid is -1 and whose descriptors are closed,
    // which the other functions accept as a program that never ran.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return run;
    }
    run.pid = fork();
    if (run.pid == 0) {
        // The copies at 1 and 2 survive the exec, while the pipe's own descriptors close on it.
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        if (search_path)
            execvpe(program.c_str(), argv.data(), envp.data());
        else
            execve(program.c_str(), argv.data(), envp.data());
        // Reached only when the exec failed; 127 is what a shell reports for a command not found.
        // _exit keeps the child from running the test program's exit handlers or flushing its
        // buffers a second time.
        _exit(127);
    }
    // The parent keeps just the read ends, so the pipes end once the program and any children
    // holding them are gone.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (run.pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return run;
    }
    run.out_fd = out_pipe[0];
    run.err_fd = err_pipe[0];
    // Reading must return at once when there is no output, because the waiting loops collect
    // between looks.
    fcntl(run.out_fd, F_SETFL, O_NONBLOCK);
    fcntl(run.err_fd, F_SETFL, O_NONBLOCK);
    return run;
}

}  // namespace

ProgramRun start_program(const std::vector<std::string>& arguments, bool with_display,
                         const std::vector<std::string>& environment) {
    return start_process(QELL_PROGRAM, false, arguments, with_display, environment);
}

ProgramRun start_command(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    // Without a first word there is nothing to start; the default run has pid -1.
    if (command.empty()) return ProgramRun{};
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    return start_process(command[0], true, arguments, true, environment);
}

bool wait_for_window_manager(Display* display, double seconds) {
    return wait_until(
        [&] {
            // all_event_masks joins what all clients have selected on the root window, so another
            // client's selection shows here without this one asking for it. The zeroed struct
            // makes a failed query read as "not yet".
            XWindowAttributes root = {};
            XGetWindowAttributes(display, DefaultRootWindow(display), &root);
            return (root.all_event_masks & SubstructureRedirectMask) != 0;
        },
        seconds);
}

ProgramRun start_openbox(const std::string& display_name, Display* display) {
    constexpr const char* kConfiguration = "/etc/xdg/openbox/rc.xml";
    // Asked beforehand because a failed exec happens in the child, where it would show only as a
    // full wait for a window manager that never comes.
    if (system("command -v openbox >/dev/null 2>&1") != 0) return ProgramRun{};
    std::vector<std::string> command = {"openbox", "--sm-disable"};
    // A user's own configuration would change what a click does.
    if (access(kConfiguration, R_OK) == 0) command.insert(command.end(), {"--config-file", kConfiguration});
    ProgramRun run = start_command(command, {"DISPLAY=" + display_name});
    if (run.pid > 0 && !wait_for_window_manager(display, kStartWaitSeconds)) {
        finish_program(&run);
        // finish_program leaves the pid in place, so it is cleared here to tell the caller that no
        // window manager is running.
        run.pid = -1;
    }
    return run;
}

ProgramRun run_command(const std::vector<std::string>& command, double seconds) {
    if (command.empty()) return ProgramRun{};
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    ProgramRun run = start_process(command[0], true, arguments, true, {});
    // An overrun is a test failure that does not stop the test; the program has then been killed,
    // and the returned status is that of the signal.
    EXPECT_TRUE(wait_for_exit(&run, seconds)) << command[0] << " did not end";
    finish_program(&run);
    return run;
}

void collect_output(ProgramRun* run) {
    read_available(run->out_fd, &run->out);
    read_available(run->err_fd, &run->err);
}

namespace {

// A line of /proc/<pid>/status or /proc/<pid>/stat; empty when gone.
std::string proc_text(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool wait_for_signal_handler(const ProgramRun& run, int signal_number) {
    return wait_until([&] {
        const std::string status = proc_text(run.pid, "status");
        const size_t at = status.find("SigCgt:");
        if (at == std::string::npos) return false;
        // The value is a hexadecimal mask after the 7 characters of "SigCgt:"; strtoull skips the
        // tab between them. Bit 0 stands for signal 1, so SIGTERM (15) is bit 14, mask 0x4000.
        const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        return ((mask >> (signal_number - 1)) & 1) != 0;
    });
}

bool wait_until_program_idle(const ProgramRun& run) {
    // The program is idle when it sleeps now and has spent next to no
    // processor time over the last half second of looks. A blinking text
    // cursor wakes it twice a second for a moment; on a busy machine that
    // moment can last long enough to be seen at a look, so the processor
    // time, not every look's state, tells work from such a wake.
    constexpr size_t kLooks = 10;
    // Counted in the kernel's clock ticks, user and system time together, between the oldest and
    // the newest of the kept looks.
    constexpr long kIdleTicks = 2;
    std::vector<long> ticks;
    return wait_until([&] {
        // The state and the fields after it follow the parenthesised
        // command name: state, then 10 more, then utime and stime.
        const std::string stat = proc_text(run.pid, "stat");
        // The last parenthesis is the one to find, as the command name may contain some itself.
        // The fields start two characters on, after the space.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) return false;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, skipped;
        fields >> state;
        for (int i = 0; i < 10; ++i) fields >> skipped;
        long user = 0, system = 0;
        if (!(fields >> user >> system)) return false;
        ticks.push_back(user + system);
        // Just the latest looks are kept, so work done during start-up drops out of the
        // comparison. With ten looks 50 ms apart, the earliest possible yes comes after about 450
        // ms.
        if (ticks.size() > kLooks) ticks.erase(ticks.begin());
        return state == "S" && ticks.size() == kLooks && ticks.back() - ticks.front() <= kIdleTicks;
    });
}

bool poll_for_exit(ProgramRun* run, double seconds) {
    if (run->pid <= 0) return false;
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        // Emptying the pipes in each round keeps a program that writes a lot from blocking on a
        // full pipe and never ending.
        collect_output(run);
        if (has_ended(run)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline catches an end during the final sleep, and makes a wait of
    // 0 seconds a plain question.
    return has_ended(run);
}

bool wait_for_exit(ProgramRun* run, double seconds) {
    if (poll_for_exit(run, seconds)) return true;
    if (run->pid <= 0) return false;
    // The child has not been reaped, so the pid is still its own. SIGKILL cannot be caught, which
    // lets the waitpid below block without a limit.
    kill(run->pid, SIGKILL);
    int status;
    if (waitpid(run->pid, &status, 0) == run->pid) run->status = status_code(status);
    collect_output(run);
    return false;
}

// May be called again, or on a run that never started: the recorded status prevents a second kill,
// and descriptors set to -1 are passed over. The pid, status and collected output stay readable.
void finish_program(ProgramRun* run) {
    if (run->pid > 0 && !has_ended(run)) {
        kill(run->pid, SIGKILL);
        int status;
        if (waitpid(run->pid, &status, 0) == run->pid) run->status = status_code(status);
    }
    collect_output(run);
    for (int* fd : {&run->out_fd, &run->err_fd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

ProgramRun run_to_end(const std::vector<std::string>& arguments, bool with_display, double seconds) {
    ProgramRun run = start_program(arguments, with_display);
    EXPECT_TRUE(wait_for_exit(&run, seconds)) << "the program did not end";
    finish_program(&run);
    return run;
}

// Looks at the root window's direct children only and takes the first match, from the bottom of
// the stack up. class_name is written only when a window is found.
Window find_shell(Display* display, const std::string& instance, std::string* class_name) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint = {nullptr, nullptr};
        // No class hint is normal for a top-level window, and a window may also vanish between the
        // listing and this call.
        if (!XGetClassHint(display, children[i], &hint)) continue;
        XWindowAttributes attributes;
        if (hint.res_name && instance == hint.res_name && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
            found = children[i];
            if (class_name) *class_name = hint.res_class ? hint.res_class : "";
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
}

// Climbs from parent to parent until the next one up is the root. If a query fails on the way, the
// window reached so far is the answer.
Window frame_of(Display* display, Window window) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == root) return window;
        window = parent;
    }
}

bool stacked_above(Display* display, Window upper, Window lower) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    int upper_at = -1, lower_at = -1;  // bottom to top
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == upper) upper_at = static_cast<int>(i);
        if (children[i] == lower) lower_at = static_cast<int>(i);
    }
    if (children) XFree(children);
    // A window not among the root's children keeps -1, so the answer is false when either is
    // missing. With lower at 2 and upper at 5 it is true.
    return lower_at >= 0 && upper_at > lower_at;
}

std::vector<Window> windows_titled(Display* display, const std::string& title) {
    std::vector<Window> found;
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        // Windows without a title are passed over, so an empty title never matches them.
        if (!XFetchName(display, children[i], &name) || !name) continue;
        XWindowAttributes attributes;
        if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found.push_back(children[i]);
        XFree(name);
    }
    if (children) XFree(children);
    return found;
}

Window wait_for_shell(Display* display, ProgramRun* run, const std::string& instance, std::string* class_name) {
    auto deadline = Clock::now() + std::chrono::duration<double>(kStartWaitSeconds);
    while (Clock::now() < deadline) {
        // The window is looked for before the program's end is checked, so each round gives a
        // window that is already there precedence.
        if (Window window = find_shell(display, instance, class_name)) return window;
        collect_output(run);
        if (has_ended(run)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::string window_title(Display* display, Window window, const std::string& expected) {
    std::string title;
    for (auto deadline = Clock::now() + std::chrono::duration<double>(kStartWaitSeconds); Clock::now() < deadline;) {
        char* name = nullptr;
        // Cleared in every round, so a title that has been removed reads as empty and not as the
        // one seen before.
        title.clear();
        if (XFetchName(display, window, &name) && name) title = name;
        XFree(name);
        if (title == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return title;
}

void wake_program(Display* display, Window window) {
    // The atom is created if the server does not know it yet. The message needs no meaning: its
    // arrival alone ends the program's wait for events.
    send_client_message(display, window, XInternAtom(display, "QELL_TEST_WAKE", False), 0);
}

void send_close_request(Display* display, Window window) {
    // The form the ICCCM gives for window manager protocols: WM_PROTOCOLS as the type, the
    // protocol's atom first, then a time. The program is asked to close and may still refuse or
    // show a dialog.
    send_client_message(display, window, XInternAtom(display, "WM_PROTOCOLS", False),
                        static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)));
}

bool save_screenshot(Display* display, Window window, const std::string& base) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::string ppm = base + ".ppm";
    FILE* file = fopen(ppm.c_str(), "wb");
    bool written = file != nullptr;
    if (file) {
        fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                // The shifts fit a visual with eight bits each for red, green and blue from the
                // top down: pixel 0x336699 becomes the bytes 0x33, 0x66, 0x99.
                unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                        static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                        static_cast<unsigned char>(pixel & image->blue_mask)};
                fwrite(rgb, 1, 3, file);
            }
        }
        fclose(file);
    }
    XDestroyImage(image);
    if (!written) return false;
    // The PPM is removed only after a successful conversion. When that fails the PPM remains as
    // the picture, and the answer is still true.
    if (access("/usr/bin/convert", X_OK) == 0) {
        std::string command = "/usr/bin/convert '" + ppm + "' '" + base + ".png' 2>/dev/null && rm -f '" + ppm + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "screenshot left as %s\n", ppm.c_str());
    }
    return true;
}

// Modifiers go down in the order given and come up in reverse, around the key itself. The XSync
// after each event makes the server handle it before the pause starts, so the pauses really
// separate the events.
void press_key(Display* display, KeySym keysym, const std::vector<KeySym>& modifiers) {
    auto send = [display](KeySym sym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    for (KeySym modifier : modifiers) send(modifier, true);
    send(keysym, true);
    send(keysym, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send(*it, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

bool type_keys(Display* display, const std::string& text) {
    for (char c : text) {
        // Latin-1 characters have keysyms equal to their codes, so 'a' (0x61) is keysym 0x61.
        // Control characters such as a newline do not map this way.
        const KeySym keysym = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (!code) return false;
        // Shift is needed when the key's unshifted symbol is another one: 'A' sits on the key
        // whose first symbol is 'a'. On a false return the characters before the failing one have
        // already been typed.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
        press_key(display, keysym, shifted ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
    }
    return true;
}

void ProgramOnDisplay::SetUp() {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    display_ = hold_test_display();
    ASSERT_NE(display_, nullptr) << "cannot open the X display";
    // The program's windows go away under our feet; that is no error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The process id keeps test programs that run at the same time on one display from finding
    // each other's windows.
    instance_ = instance_prefix_ + std::to_string(getpid());
}

void ProgramOnDisplay::TearDown() {
    // Runs after a skipped or failed SetUp too, where program_ was never started and display_ may
    // be null.
    finish_program(&program_);
    if (display_) XCloseDisplay(display_);
}

int ProgramOnDisplay::count_pixels(Window window, unsigned long colour) {
    XWindowAttributes shown = {};
    XGetWindowAttributes(display_, window, &shown);
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(shown.width),
                              static_cast<unsigned>(shown.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int count = 0;
    // The top byte is masked off because a 32-bit visual may carry alpha there: 0xff336699 counts
    // as 0x336699.
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) count += (XGetPixel(image, x, y) & 0xffffff) == colour;
    XDestroyImage(image);
    return count;
}

void ProgramInFolder::SetUp() {
    ProgramOnDisplay::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string pattern = folder_prefix_ + "XXXXXX";
    // mkdtemp replaces the X's in the string itself, so pattern holds the real name afterwards.
    // dir_ is set only on success, which is how TearDown knows there is a folder to remove.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a folder " << pattern;
    dir_ = pattern;
}

void ProgramInFolder::TearDown() {
    // The program is ended first, so that it cannot write into the folder while it is being
    // removed.
    ProgramOnDisplay::TearDown();
    if (!dir_.empty()) {
        const std::string command = "rm -rf '" + dir_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    }
}

void ProgramInFolder::pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

Window ProgramOnDisplay::launch(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
    // Ending the earlier run closes its pipes before program_ is overwritten, and keeps its
    // window, which has the same instance name, from being taken for the new one.
    finish_program(&program_);
    arguments.insert(arguments.begin(), {"-name", instance_});
    program_ = start_program(arguments, true, environment);
    return wait_for_shell(display_, &program_, instance_, &class_name_);
}

bool wait_until(const std::function<bool()>& condition, double seconds) {
    for (auto deadline = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The condition is tried once more after the deadline, so it runs at least once even with 0
    // seconds. It may be called many times and can keep state between calls, as the idle check
    // does.
    return condition();
}
