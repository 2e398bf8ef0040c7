// The real program started on a workbook saved at a zoom, as a person starts
// it from a shell: the main pane is drawn with cells over all of it, a click
// in its far corner puts the cursor there, and the header strips keep their
// thickness whatever the zoom.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"

namespace {

class ProgramZoomedFile : public ProgramInFolder {
  protected:
    ProgramZoomedFile() : ProgramInFolder("qellzoom", "/tmp/qell-zoom-") {}

    // A workbook whose cells A1..CZ400 have the green background of colour
    // 4, with a few numbers among them, and the view record given.
    std::string write_book(const std::string& name, const std::string& view) {
        const std::string file = dir_ + "/" + name;
        std::ofstream out(file);
        out << "0::QLV4.0\nRc::A1..CZ400/2,4\n";
        for (int row : {1, 10, 30, 58})
            for (const char* column : {"A", "F", "N", "U"}) out << "Cn@" << column << row << "::=" << row << "\n";
        out << view << "\n";
        return file;
    }

    // The deepest window at (x, y) of the top window.
    Window window_at(Window top, int x, int y) {
        Window window = top, child = 0;
        for (;;) {
            int child_x = 0, child_y = 0;
            if (!XTranslateCoordinates(display_, top, window, x, y, &child_x, &child_y, &child) || !child)
                return window;
            window = child;
        }
    }

    // Where the window lies in the top window, and its size.
    XRectangle place_in(Window window, Window top) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, window, top, 0, 0, &x, &y, &child);
        return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                static_cast<unsigned short>(attributes.height)};
    }

    // The main pane: the window under a point of the main window's middle
    // that shows the cells' green.
    Window main_pane(Window main) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, main, &attributes);
        return window_at(main, attributes.width / 2, attributes.height * 3 / 5);
    }

    void click_at(Window window, int x, int y) {
        int root_x = 0, root_y = 0;
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        pause(200);
    }

    void control_key(KeySym keysym) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), False, CurrentTime);
        XSync(display_, False);
        pause(100);
    }

    // The program's main window on the file, raised and drawn.
    Window start_on(const std::string& file) {
        const Window main = launch({"-geometry", "+0+0", file});
        if (!main) return 0;
        XRaiseWindow(display_, main);
        XSync(display_, False);
        wait_until_program_idle(program_);
        pause(300);
        return main;
    }
};

// The line of the file that starts with the text, without its end.
std::string line_starting(const std::string& text, const std::string& start) {
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// A cell address's column (0 for A) and row.
void split_cell(const std::string& address, int* column, int* row) {
    size_t i = 0;
    *column = 0;
    while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z') *column = *column * 26 + address[i++] - 'A' + 1;
    --*column;
    *row = atoi(address.c_str() + i);
}

// Started from the command line at 75 %, 50 %, 25 % and 200 %, the view
// shows cells over the whole main pane (none of its white background is left
// undrawn); a click in the pane's far corner moves the cursor to the last
// cell shown there, which the file saved then records with the view's zoom
// and range. Where the screen holds the range the file asks for, the window
// shows just that range.
TEST_F(ProgramZoomedFile, AZoomedViewOpensDrawnAndUsableOverItsWholePane) {
    struct Case {
        const char* name;
        const char* record;    // the view record written
        const char* expected;  // the record saved after the click, when the range fits
        const char* zoom;      // the zoom field of the record saved
    };
    for (Case c : {Case{"z75.ql4", "V0@A6:Z4b:A1..N33", "V0@N33:Z4b:A1..N33", "Z4b"},
                   Case{"z50.ql4", "V0@B14:Z32:A10..U58", "V0@U58:Z32:A10..U58", "Z32"},
                   Case{"z25.ql4", "V0@A6:Z19:A1..N33", "", "Z19"}, Case{"z200.ql4", "V0@A6:Zc8:A1..N33", "", "Zc8"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = write_book(c.name, c.record);
        const Window main = start_on(file);
        ASSERT_NE(main, 0u) << program_.err;
        const Window pane = main_pane(main);
        const XRectangle placed = place_in(pane, main);
        ASSERT_GT(count_pixels(pane, 0x00ff00), 0) << "not the pane of the cells";
        EXPECT_EQ(count_pixels(pane, 0xffffff), 0) << "part of the pane is not drawn";
        save_screenshot(display_, main, std::string(QELL_BINARY_DIR) + "/qellite-zoomed-" + c.name);

        click_at(pane, placed.width - 3, placed.height - 3);
        // The keys go to the main window whatever window had them before.
        XSetInputFocus(display_, main, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(200);
        control_key(XK_s);
        std::string saved;
        ASSERT_TRUE(wait_until([&] {
            saved = line_starting(read_file_text(file), "V0@");
            return !saved.empty() && saved != c.record;
        })) << "no view saved after the click: " << saved;
        if (*c.expected) {
            EXPECT_EQ(saved, c.expected);
        } else {
            // V0@<cursor>:<options>:<first>..<last>
            const size_t options = saved.find(':'), range = saved.find(':', options + 1);
            const size_t dots = saved.find("..", range);
            ASSERT_NE(dots, std::string::npos) << saved;
            EXPECT_EQ(saved.substr(options + 1, range - options - 1), c.zoom) << saved;
            int cursor_column = 0, cursor_row = 0, last_column = 0, last_row = 0;
            split_cell(saved.substr(3, options - 3), &cursor_column, &cursor_row);
            split_cell(saved.substr(dots + 2), &last_column, &last_row);
            // The last line shown may be cut off by the pane's edge: the
            // cursor then stays on the line before it.
            EXPECT_GE(cursor_column, last_column - 1) << saved;
            EXPECT_LE(cursor_column, last_column) << saved;
            EXPECT_GE(cursor_row, last_row - 1) << saved;
            EXPECT_LE(cursor_row, last_row) << saved;
        }
        finish_program(&program_);
    }
}

// The row-number strip is as wide and the column-letter strip as high at 25 %
// and 200 % as at 100 %: a zoom changes only their lengths.
TEST_F(ProgramZoomedFile, TheHeaderStripsKeepTheirThicknessAtEveryZoom) {
    int row_strip_width = 0, column_strip_height = 0;
    for (const char* zoom : {"", "Z19", "Zc8"}) {
        SCOPED_TRACE(*zoom ? zoom : "100 %");
        const std::string file = write_book("strips.ql4", std::string("V0@A6:") + zoom + ":A1..N33");
        const Window main = start_on(file);
        ASSERT_NE(main, 0u) << program_.err;
        const Window pane = main_pane(main);
        const XRectangle placed = place_in(pane, main);
        ASSERT_GT(count_pixels(pane, 0x00ff00), 0) << "not the pane of the cells";
        const XRectangle rows = place_in(window_at(main, placed.x - 10, placed.y + 10), main);
        const XRectangle columns = place_in(window_at(main, placed.x + 10, placed.y - 10), main);
        // The strips run along the pane.
        EXPECT_EQ(rows.height, placed.height);
        EXPECT_EQ(columns.width, placed.width);
        if (!*zoom) {
            row_strip_width = rows.width;
            column_strip_height = columns.height;
            EXPECT_GT(row_strip_width, 20);
            EXPECT_GT(column_strip_height, 10);
        } else {
            EXPECT_EQ(rows.width, row_strip_width);
            EXPECT_EQ(columns.height, column_strip_height);
        }
        save_screenshot(display_, main, std::string(QELL_BINARY_DIR) + "/qellite-strips-" + (*zoom ? zoom : "Z64"));
        finish_program(&program_);
    }
}

}  // namespace
