// The real program on an X server of the test's own, ended the ways a
// session can end it: by each signal that ends a program and by losing its
// X server. Whatever the end, the workbook it opened, with the cells typed
// into it, is in the emergency file afterwards; so are an overlay being
// typed and the graphs of editors with unsaved changes, and an entry that
// cannot go in is told on standard error with its cell and text.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "charts/graph_desc.h"
#include "fileio/native_reader.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/overlay_list.h"
#include "model/qlg_error.h"
#include "tests/support/file_text.h"
#include "tests/support/private_server.h"
#include "tests/support/program_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FatalCase {
    const char* name;
    int signal;  // 0: the X server is killed instead
    int status;  // as ProgramRun records it: exit status, or 1000 + signal
};

// The program's own X server and a working folder for its files.
class ProgramEndsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
        char pattern[] = "/tmp/qell-fatal-end-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        server_ = std::make_unique<PrivateXServer>("800x600x24");
        display_ = server_->display();
        ASSERT_NE(display_, nullptr) << server_->failure();
        name_ = server_->name();
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        finish_program(&program_);
        server_.reset();
        if (!dir_.empty()) {
            std::string command = "rm -rf '" + dir_ + "'";
            if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        }
    }

    void key(KeySym keysym) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    bool question_shown(double seconds) {
        for (auto deadline = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < deadline;) {
            if (!windows_titled(display_, "Warning!!!").empty()) return true;
            collect_output(&program_);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Starts the program in the working folder (or the folder given) with
    // the arguments and environment settings and waits for its main window;
    // 0 when none appeared.
    Window start_in_folder(const std::string& instance, const std::vector<std::string>& arguments,
                           const std::string& folder = "", std::vector<std::string> environment = {}) {
        std::vector<std::string> words = {"-name", instance, "-geometry", "+0+0"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        if (chdir((folder.empty() ? dir_ : folder).c_str()) != 0) return 0;
        environment.push_back("DISPLAY=" + name_);
        program_ = start_program(words, true, environment);
        if (chdir(cwd) != 0) return 0;
        return wait_for_shell(display_, &program_, instance, nullptr);
    }
    // The key with a modifier held: Control for a command, Alt for a menu
    // bar cascade by its mnemonic, Shift for the key's other character.
    void held_key(KeySym modifier, KeySym keysym) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, CurrentTime);
        key(keysym);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // The window with the title once it is shown, or 0.
    Window shown_window(const std::string& title, double seconds) {
        for (auto deadline = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < deadline;) {
            const std::vector<Window> found = windows_titled(display_, title);
            if (!found.empty()) return found.front();
            collect_output(&program_);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Types the keys into the program's main window and waits until it has
    // handled them.
    void type_into(Window window, const std::vector<KeySym>& keys) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (KeySym keysym : keys) key(keysym);
        XSync(display_, False);
    }
    // Button 1 pressed and released at the screen position (count times, a
    // double click for 2).
    void click_at(int x, int y, int count = 1) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(display_, 1, True, CurrentTime);
            XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        }
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The child of the window that holds the point at the fractions of its
    // width and height, 0 when none does.
    Window child_at(Window parent, double across, double down) {
        XWindowAttributes outer = {};
        if (!XGetWindowAttributes(display_, parent, &outer)) return 0;
        const int x = static_cast<int>(outer.width * across), y = static_cast<int>(outer.height * down);
        Window root = 0, up = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes inner = {};
            if (XGetWindowAttributes(display_, children[i], &inner) && x >= inner.x && x < inner.x + inner.width &&
                y >= inner.y && y < inner.y + inner.height)
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    }
    // The middle of a window on the screen.
    void middle_of(Window window, int* x, int* y) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, window, &attributes);
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), attributes.width / 2,
                              attributes.height / 2, x, y, &child);
    }
    // The workbook of a native file read into a workbook of its own (0 when
    // it does not read); the caller frees it.
    static int read_back(const std::string& path) {
        const int book = create_workbook();
        set_quiet_error_reporting(1);
        const int read = read_native_file(book, path.c_str());
        set_quiet_error_reporting(0);
        if (read == 1) return book;
        free_workbook(book);
        return 0;
    }
    // The number in A1 of the first sheet of a native file; -1 when the file
    // does not read or the cell holds no number.
    static double first_cell_of(const std::string& path) {
        const int book = create_workbook();
        set_quiet_error_reporting(1);
        const int read = read_native_file(book, path.c_str());
        set_quiet_error_reporting(0);
        CellRecord* cell = find_cell(book, 1, 1, 0);
        const double value = read == 1 && cell ? cell->value.number : -1;
        free_workbook(book);
        return value;
    }

    std::string dir_, name_;
    std::unique_ptr<PrivateXServer> server_;
    Display* display_ = nullptr;
    ProgramRun program_;
};

class ProgramFatalEnd : public ProgramEndsTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(ProgramFatalEnd, LeavesTheOpenedFileWithTheTypedCellsInTheEmergencyFile) {
    const FatalCase& c = GetParam();
    const std::string file = dir_ + "/book.ql4";
    write_file_text(file, "0::QLV4.0\nCn@B2::=3\nCl@C3::\"kept\"\n");
    const std::string instance = "qellfatal" + std::to_string(getpid());
    // The emergency file goes into the program's working folder.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    program_ = start_program({"-name", instance, "-geometry", "+0+0", file}, true, {"DISPLAY=" + name_});
    ASSERT_EQ(chdir(cwd), 0);
    Window window = wait_for_shell(display_, &program_, instance, nullptr);
    ASSERT_NE(window, 0u) << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);

    // 42 typed into A1, the cursor's cell.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (KeySym keysym : {XK_4, XK_2, XK_Return}) key(keysym);
    XSync(display_, False);
    // An interrupt asks whether to save the modified workbook at once,
    // without waiting for another event: once the keys are handled.
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGINT)) << "no interrupt handler; stderr: " << program_.err;
    ASSERT_TRUE(wait_until_program_idle(program_)) << "the program never waited for events";
    kill(program_.pid, SIGINT);
    ASSERT_TRUE(question_shown(30)) << "no question after the interrupt; stderr: " << program_.err;

    if (c.signal) {
        kill(program_.pid, c.signal);
    } else {
        display_ = nullptr;
        server_->stop();
    }
    ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
    EXPECT_EQ(program_.status, c.status) << program_.err;

    // Only the emergency file is new: its temporary file is gone.
    EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"QELL.SAVE", "book.ql4"})) << program_.err;
    const int book = create_workbook();
    set_quiet_error_reporting(1);
    EXPECT_EQ(read_native_file(book, (dir_ + "/QELL.SAVE").c_str()), 1);
    set_quiet_error_reporting(0);
    CellRecord* typed = find_cell(book, 1, 1, 0);
    CellRecord* opened = find_cell(book, 1, 2, 1);
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(typed->value.number, 42);
    EXPECT_EQ(opened->value.number, 3);
    free_workbook(book);
}

// Four instances in one folder ended one after another: the three with
// typed cells each leave a rescue of their own under the next free name,
// each saying which on standard error (the fourth's number typed without
// Return is in its rescue all the same); the third, unchanged since it
// started, leaves nothing and replaces nothing.
TEST_F(ProgramEndsTest, SeveralEndedInstancesKeepEveryRescue) {
    struct Instance {
        int signal;
        std::vector<KeySym> typed;  // into A1; none: the workbook stays unchanged
        const char* saved;          // the emergency file it leaves, or null
        double value;               // what it typed into A1
    } const instances[] = {
        {SIGTERM, {XK_4, XK_2, XK_Return}, "QELL.SAVE", 42},
        {SIGHUP, {XK_7, XK_Return}, "QELL.SAVE.1", 7},
        {SIGTERM, {}, nullptr, 0},
        {SIGTERM, {XK_5}, "QELL.SAVE.2", 5},
    };
    int number = 0;
    for (const Instance& instance : instances) {
        SCOPED_TRACE("instance " + std::to_string(++number));
        const std::string name = "qellrescue" + std::to_string(getpid()) + "n" + std::to_string(number);
        Window window = start_in_folder(name, {});
        ASSERT_NE(window, 0u) << program_.err;
        ASSERT_TRUE(wait_for_signal_handler(program_, instance.signal)) << program_.err;
        if (!instance.typed.empty()) type_into(window, instance.typed);
        ASSERT_TRUE(wait_until_program_idle(program_)) << "the program never waited for events";
        kill(program_.pid, instance.signal);
        ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
        EXPECT_EQ(program_.status, 1000 + instance.signal) << program_.err;
        if (instance.saved) {
            EXPECT_NE(program_.err.find("sheet saved to " + dir_ + "/" + instance.saved + "\n"), std::string::npos)
                << program_.err;
        } else {
            EXPECT_EQ(program_.err.find("saved"), std::string::npos) << program_.err;
        }
        finish_program(&program_);
    }
    EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"QELL.SAVE", "QELL.SAVE.1", "QELL.SAVE.2"}));
    for (const Instance& instance : instances) {
        if (instance.saved) {
            EXPECT_EQ(first_cell_of(dir_ + "/" + instance.saved), instance.value) << instance.saved;
        }
    }
}

// Started in a folder that cannot take the rescue (read-only, or full), the
// program ended with typed cells says so on standard error for each folder
// it tries (the emergency file's path there and the system's reason) and
// saves into the next one: the home folder, then the temporary folder. A
// folder named twice is tried once; when none takes the rescue nothing is
// left anywhere and no save is claimed.
TEST_F(ProgramEndsTest, RescueThatCannotBeWrittenSaysSoAndGoesToTheNextFolder) {
    const std::string ro = dir_ + "/ro", full = dir_ + "/full", home = dir_ + "/home", temporary = dir_ + "/tmp";
    const std::string missing = dir_ + "/missing";
    SmallMounts mounts;
    if (!mounts.mount_at(ro, true)) GTEST_SKIP() << "this process may not mount a file system";
    ASSERT_TRUE(mounts.mount_at(full, false));
    ASSERT_TRUE(fill_file_system(full));
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    const std::string read_only = strerror(EROFS), no_space = strerror(ENOSPC), no_folder = strerror(ENOENT);
    const std::string refused = std::string("BAD_FILE_WRITE: ERROR: ") + message_text(BAD_FILE_WRITE) + " ";

    const struct {
        const char* name;
        int signal;
        std::string folder, home, temporary;
        std::vector<std::string> failed;  // "<path>: <reason>", in the order tried
        std::string saved;                // the rescue's path, or empty
        double value;
    } cases[] = {
        {"read-only folder", SIGTERM, ro, home, temporary, {ro + "/QELL.SAVE: " + read_only}, home + "/QELL.SAVE", 42},
        {"full folder that is home too", SIGSEGV, full, full, temporary, {full + "/QELL.SAVE: " + no_space},
         temporary + "/QELL.SAVE", 42},
        {"no folder takes it", SIGHUP, full, ro, missing,
         {full + "/QELL.SAVE: " + no_space, ro + "/QELL.SAVE: " + read_only, missing + "/QELL.SAVE: " + no_folder},
         "", 0},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string instance = "qellnofolder" + std::to_string(getpid()) + "n" + std::to_string(++number);
        Window window = start_in_folder(instance, {}, c.folder, {"HOME=" + c.home, "TMPDIR=" + c.temporary});
        ASSERT_NE(window, 0u) << program_.err;
        ASSERT_TRUE(wait_for_signal_handler(program_, c.signal)) << program_.err;
        type_into(window, {XK_4, XK_2, XK_Return});
        ASSERT_TRUE(wait_until_program_idle(program_)) << "the program never waited for events";
        kill(program_.pid, c.signal);
        ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
        EXPECT_EQ(program_.status, 1000 + c.signal) << program_.err;
        size_t from = 0;
        for (const std::string& failure : c.failed) {
            const size_t at = program_.err.find(refused + failure + "\n", from);
            EXPECT_NE(at, std::string::npos) << failure << "\n" << program_.err;
            if (at != std::string::npos) from = at;
        }
        size_t reports = 0;
        for (size_t at = program_.err.find("BAD_FILE_WRITE"); at != std::string::npos;
             at = program_.err.find("BAD_FILE_WRITE", at + 1))
            ++reports;
        EXPECT_EQ(reports, c.failed.size()) << program_.err;
        // The temporary file of a failed attempt never stays.
        EXPECT_EQ(files_in(full), std::vector<std::string>{"filler"});
        if (c.saved.empty()) {
            EXPECT_EQ(program_.err.find("saved"), std::string::npos) << program_.err;
            EXPECT_TRUE(files_in(home).empty());
            EXPECT_TRUE(files_in(temporary).empty());
        } else {
            EXPECT_NE(program_.err.find("sheet saved to " + c.saved + "\n", from), std::string::npos) << program_.err;
            EXPECT_EQ(first_cell_of(c.saved), c.value);
            EXPECT_EQ(unlink(c.saved.c_str()), 0);
        }
        finish_program(&program_);
    }
}

// A file of one sheet opened, a sheet inserted (Edit > Insert Sheet on its
// key) and typed into, then File > Save on its key with the file's sheet
// chosen in "Select Qell Sheet to Save" from the keyboard: the file holds
// that sheet alone, so the workbook stays modified. Exit asks, and an end
// by SIGTERM leaves both sheets in the emergency file.
TEST_F(ProgramEndsTest, ASheetLeftOutOfASaveIsRescued) {
    write_file_text(dir_ + "/one.ql3", "0::QL4.1\nCn@A1::=5\n");
    const std::string name = "qellpart" + std::to_string(getpid());
    Window window = start_in_folder(name, {"one.ql3"});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGTERM)) << program_.err;
    type_into(window, {});
    // The new sheet comes before the file's, is shown, and gets 7 in A1.
    held_key(XK_Control_L, XK_t);
    for (KeySym keysym : {XK_7, XK_Return}) key(keysym);
    held_key(XK_Control_L, XK_s);
    Window choice = shown_window("Select Qell Sheet to Save", 30);
    ASSERT_NE(choice, 0u) << program_.err;
    // The list's second name, the file's sheet, chosen, then OK.
    XSetInputFocus(display_, choice, RevertToParent, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (KeySym keysym : {XK_Down, XK_Return}) key(keysym);
    for (auto deadline = Clock::now() + std::chrono::seconds(30);
         Clock::now() < deadline && read_file_text(dir_ + "/one.ql3").find("Creator") == std::string::npos;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int saved = create_workbook();
    set_quiet_error_reporting(1);
    EXPECT_EQ(read_native_file(saved, (dir_ + "/one.ql3").c_str()), 1);
    set_quiet_error_reporting(0);
    EXPECT_EQ(workbook_by_number(saved)->sheet_count, 1);
    EXPECT_EQ(first_cell_of(dir_ + "/one.ql3"), 5);
    free_workbook(saved);

    ASSERT_TRUE(wait_until_program_idle(program_));
    send_close_request(display_, window);
    ASSERT_TRUE(question_shown(30)) << "Exit asked nothing; stderr: " << program_.err;
    kill(program_.pid, SIGTERM);
    ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
    EXPECT_EQ(program_.status, 1000 + SIGTERM) << program_.err;
    const int rescued = create_workbook();
    set_quiet_error_reporting(1);
    EXPECT_EQ(read_native_file(rescued, (dir_ + "/QELL.SAVE").c_str()), 1);
    set_quiet_error_reporting(0);
    ASSERT_EQ(workbook_by_number(rescued)->sheet_count, 2);
    CellRecord* typed = find_cell(rescued, 1, 1, 0);
    CellRecord* opened = find_cell(rescued, 2, 1, 0);
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(typed->value.number, 7);
    EXPECT_EQ(opened->value.number, 5);
    free_workbook(rescued);
}

// "=1+" typed into A3 of a changed workbook and not entered when SIGTERM
// comes: the formula cannot go in, so the rescue holds A3 as it was, and
// standard error names the cell and holds the text typed.
TEST_F(ProgramEndsTest, AnEntryThatCannotGoInIsNamedWithItsTextAtTheRescue) {
    write_file_text(dir_ + "/book.ql4", "0::QLV4.0\nCl@A3::\"before\"\n");
    const std::string name = "qellunentered" + std::to_string(getpid());
    Window window = start_in_folder(name, {"book.ql4"});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGTERM)) << program_.err;
    type_into(window, {XK_7, XK_Return, XK_Down, XK_Down, XK_equal, XK_1});
    held_key(XK_Shift_L, XK_plus);
    ASSERT_TRUE(wait_until_program_idle(program_));
    kill(program_.pid, SIGTERM);
    ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
    EXPECT_EQ(program_.status, 1000 + SIGTERM) << program_.err;
    EXPECT_NE(program_.err.find("entry into A3 not rescued, the cell kept as it was; the text typed: =1+\n"),
              std::string::npos)
        << program_.err;
    EXPECT_NE(program_.err.find("sheet saved to " + dir_ + "/QELL.SAVE\n"), std::string::npos) << program_.err;
    const int rescued = read_back(dir_ + "/QELL.SAVE");
    ASSERT_NE(rescued, 0);
    CellRecord* typed = find_cell(rescued, 1, 1, 0);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->value.number, 7);
    CellRecord* kept = find_cell(rescued, 1, 3, 0);
    ASSERT_NE(kept, nullptr);
    char text[64];
    EXPECT_STREQ(copy_cell_text(kept, text, sizeof text), "before");
    free_workbook(rescued);
}

// The X server lost while a number is typed into A2 without Return: the
// fatal end enters it before the rescue, as an end by a signal does.
TEST_F(ProgramEndsTest, TheLostServerRescuesTheEntryUnderWay) {
    const std::string name = "qelllost" + std::to_string(getpid());
    Window window = start_in_folder(name, {});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGTERM)) << program_.err;
    type_into(window, {XK_7, XK_Return, XK_Down, XK_9});
    ASSERT_TRUE(wait_until_program_idle(program_));
    display_ = nullptr;
    server_->stop();
    ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
    EXPECT_EQ(program_.status, 255) << program_.err;
    const int rescued = read_back(dir_ + "/QELL.SAVE");
    ASSERT_NE(rescued, 0) << program_.err;
    CellRecord* first = find_cell(rescued, 1, 1, 0);
    CellRecord* typed = find_cell(rescued, 1, 2, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(typed, nullptr) << "the entry under way";
    EXPECT_EQ(first->value.number, 7);
    EXPECT_EQ(typed->value.number, 9);
    free_workbook(rescued);
}

// A text typed with the overlay editor's text tool (Tools > Overlay... on
// its keys, the tool and the sheet clicked) and not ended with Return is in
// the file of every end: the window manager's close asks the question about
// it and its Save writes it; SIGTERM puts it into the rescue.
TEST_F(ProgramEndsTest, AnOverlayBeingTypedIsInTheFileOfEveryEnd) {
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "SIGTERM" : "the close's question, Save");
        const std::string file = dir_ + "/book.ql4";
        write_file_text(file, "0::QLV4.0\nCn@B2::=3\n");
        const std::string name = "qelloverlay" + std::to_string(getpid()) + (terminate ? "t" : "c");
        Window window = start_in_folder(name, {"book.ql4"});
        ASSERT_NE(window, 0u) << program_.err;
        ASSERT_TRUE(wait_for_signal_handler(program_, SIGTERM)) << program_.err;
        type_into(window, {});
        held_key(XK_Alt_L, XK_t);
        key(XK_o);
        Window editor = shown_window("Overlay Editor", 30);
        ASSERT_NE(editor, 0u) << program_.err;
        // Moved off the sheet, as a user would drag it there.
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, editor, &attributes);
        XMoveWindow(display_, editor, 800 - attributes.width, 600 - attributes.height);
        XSync(display_, False);
        ASSERT_TRUE(wait_until_program_idle(program_));
        // The text tool: in the tools at the dialog's top left, two to a row,
        // the second of the second row.
        const Window tools = child_at(child_at(editor, 0.5, 0.5), 0.02, 0.02);
        const Window tool = tools ? child_at(tools, 0.75, 0.375) : 0;
        ASSERT_NE(tool, 0u);
        int x = 0, y = 0;
        middle_of(tool, &x, &y);
        click_at(x, y);
        // Into column A of the sheet, then the text.
        click_at(100, 200);
        type_into(window, {XK_k, XK_e, XK_p, XK_t});
        ASSERT_TRUE(wait_until_program_idle(program_));

        std::string saved = file;
        if (terminate) {
            kill(program_.pid, SIGTERM);
            saved = dir_ + "/QELL.SAVE";
        } else {
            send_close_request(display_, window);
            ASSERT_TRUE(question_shown(30)) << "the close asked nothing; stderr: " << program_.err;
            type_into(windows_titled(display_, "Warning!!!").front(), {XK_Return});  // Save
        }
        ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
        EXPECT_EQ(program_.status, terminate ? 1000 + SIGTERM : 1) << program_.err;
        const int read = read_back(saved);
        ASSERT_NE(read, 0) << saved;
        const Overlay* overlay = workbook_by_number(read)->overlays;
        ASSERT_NE(overlay, nullptr) << read_file_text(saved);
        EXPECT_EQ(overlay->kind, OVERLAY_TEXT);
        EXPECT_STREQ(overlay->text.text, "kept");
        EXPECT_NE(find_cell(read, 1, 2, 1), nullptr) << "the file's own cell";
        free_workbook(read);
        finish_program(&program_);
        unlink(saved.c_str());
    }
}

// A graph editor (opened by a double click on the chart cell) whose graph
// changed and was not saved into the workbook when SIGTERM comes: the graph
// is in the rescue as the editor had it, and standard error says so. The
// change is the editor's window made larger, as a user drags it, which
// gives the graph a new size.
TEST_F(ProgramEndsTest, AGraphEditorsUnsavedChangesAreRescued) {
    const std::string file = dir_ + "/chart.ql4";
    write_file_text(file,
                    "0::QLV4.0\nGt:N\"Chart 1\":1\nGg:t0|T\"Sales\"|r1:1\nGd:x\"A20..A22\"|y\"B20..B22\":1/0\n"
                    "Cn@A20::=1\nCn@A21::=2\nCn@A22::=3\nCn@B20::=10\nCn@B21::=30\nCn@B22::=20\n"
                    "Cg@B2::\"//g1\"\n");
    const int original = read_back(file);
    ASSERT_NE(original, 0);
    const float width = get_graph_width(original, 1), height = get_graph_height(original, 1);
    free_workbook(original);
    const std::string name = "qellgraphedit" + std::to_string(getpid());
    Window window = start_in_folder(name, {"chart.ql4"});
    ASSERT_NE(window, 0u) << program_.err;
    ASSERT_TRUE(wait_for_signal_handler(program_, SIGTERM)) << program_.err;
    type_into(window, {});
    // B2 holds the chart from about x 170, y 170 on.
    click_at(260, 240, 2);
    Window editor = shown_window("Chart 1", 30);
    ASSERT_NE(editor, 0u) << program_.err;
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display_, editor, &attributes);
    XResizeWindow(display_, editor, static_cast<unsigned>(attributes.width + 120),
                  static_cast<unsigned>(attributes.height + 80));
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(wait_until_program_idle(program_));
    kill(program_.pid, SIGTERM);
    ASSERT_TRUE(wait_for_exit(&program_, 60)) << program_.err;
    EXPECT_EQ(program_.status, 1000 + SIGTERM) << program_.err;
    EXPECT_NE(program_.err.find("graph Chart 1 rescued with its editor's unsaved changes\n"), std::string::npos)
        << program_.err;
    EXPECT_NE(program_.err.find("sheet saved to " + dir_ + "/QELL.SAVE\n"), std::string::npos) << program_.err;
    const int rescued = read_back(dir_ + "/QELL.SAVE");
    ASSERT_NE(rescued, 0);
    EXPECT_GT(get_graph_width(rescued, 1), width);
    EXPECT_GT(get_graph_height(rescued, 1), height);
    EXPECT_STREQ(get_graph_title(rescued, 1), "Sales");
    ASSERT_NE(find_cell(rescued, 1, 2, 1), nullptr) << "the chart cell";
    free_workbook(rescued);
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramFatalEnd,
                         ::testing::Values(FatalCase{"Terminate", SIGTERM, 1000 + SIGTERM},
                                           FatalCase{"HangUp", SIGHUP, 1000 + SIGHUP},
                                           FatalCase{"SegmentationFault", SIGSEGV, 1000 + SIGSEGV},
                                           FatalCase{"BusError", SIGBUS, 1000 + SIGBUS},
                                           FatalCase{"Quit", SIGQUIT, 1000 + SIGQUIT},
                                           FatalCase{"XServerLost", 0, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
