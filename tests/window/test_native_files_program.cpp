// The real program started on a native workbook file, as a person starts it
// from a shell: its windows, titles and the cells they show.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace {

class ProgramNativeFile : public ProgramInFolder {
  protected:
    ProgramNativeFile() : ProgramInFolder("qellfile", "/tmp/qell-program-file-") {}
};

TEST_F(ProgramNativeFile, StartedOnAWorkbookFileShowsItsCellsTabsAndViews) {
    const std::string file = dir_ + "/book.ql4";
    std::ofstream(file) << "0::QLV4.0\n"
                           "Sn::1/First\nSn::2/Second\nSn::3/Third\n"
                           "Rc::A1..H20/2,4\n"
                           "Cl@A1::\"Hello\"\n"
                           "Sd::2\nCn@B2::=2\n"
                           "V0@A1::A1..H30\n"
                           "V1@B2::B!A1..B!F20\n";
    Window window = launch({"-geometry", "+40+40", file});
    ASSERT_NE(window, 0u) << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);

    // The main window and the file's second view, both titled by the file.
    std::vector<Window> windows;
    wait_until([&] {
        wake_program(display_, window);
        windows = windows_titled(display_, file);
        return windows.size() >= 2;
    });
    ASSERT_EQ(windows.size(), 2u);

    // The first sheet's cells have the green background of colour 4; the
    // second view shows the second sheet, which has none.
    XRaiseWindow(display_, window);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(count_pixels(window, 0x00ff00), 5000);
    Window view = windows[0] == window ? windows[1] : windows[0];
    XRaiseWindow(display_, view);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(count_pixels(view, 0x00ff00), 0);
    EXPECT_GT(count_pixels(view, 0xffffff), 5000);
    EXPECT_TRUE(save_screenshot(display_, window, std::string(QELL_BINARY_DIR) + "/qellite-native-file"));

    // Nothing was changed: the window manager's close ends the program.
    send_close_request(display_, window);
    EXPECT_TRUE(wait_for_exit(&program_, 60));
    EXPECT_EQ(program_.status, 1);
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

// Started on a workbook whose path is 1,100 characters long (folders of
// 200 letters each, as the system allows): the file opens under its name,
// with its cells, not refused as a file of another format.
TEST_F(ProgramNativeFile, StartedOnAWorkbookAtALongPathOpensIt) {
    std::string folder = dir_;
    while (folder.size() < 850) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    const std::string file = folder + "/" + std::string(1100 - folder.size() - 5, 'n') + ".ql4";
    ASSERT_EQ(file.size(), 1100u);
    std::ofstream(file) << "0::QLV4.0\n"
                           "Rc::A1..H20/2,4\n"
                           "Cl@A1::\"Hello\"\n";
    Window window = launch({"-geometry", "+40+40", file});
    ASSERT_NE(window, 0u) << program_.err;
    EXPECT_EQ(window_title(display_, window, file), file);
    XRaiseWindow(display_, window);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(count_pixels(window, 0x00ff00), 5000) << "the file's cells are shown";
    EXPECT_TRUE(windows_titled(display_, "QellLite Message").empty()) << "no refusal is shown";
    send_close_request(display_, window);
    EXPECT_TRUE(wait_for_exit(&program_, 60));
    collect_output(&program_);
    EXPECT_EQ(program_.err.find("ERROR"), std::string::npos) << program_.err;
}

}  // namespace
