// The real program started on a workbook saved at a zoom, as a person starts
// it from a shell or opens it with File > Open: the main pane is drawn with
// cells over all of it, a click in its far corner puts the cursor there, the
// header strips keep their thickness whatever the zoom, a narrow saved range
// opens in a pane that holds it and a few lines more, and a window that keeps
// its size lays its whole pane out at the file's zoom.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/program_runner.h"

namespace {

// The line of the file that starts with the text, without its end.
std::string line_starting(const std::string& text, const std::string& start) {
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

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

    // The main pane: the window under a point down the main window's middle
    // that shows the cells' green (the first from the middle down, the menu
    // bar and the edit line being above it).
    Window main_pane(Window main) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display_, main, &attributes);
        Window found = 0;
        for (int tenth = 6; tenth <= 9 && !found; ++tenth) {
            const Window window = window_at(main, attributes.width / 2, attributes.height * tenth / 10);
            if (count_pixels(window, 0x00ff00) > 0) found = window;
        }
        return found ? found : window_at(main, attributes.width / 2, attributes.height * 3 / 5);
    }

    // The main pane drawn over all of it: the cells' green everywhere, no
    // white left; a picture of the window saved under the name. 0 when no
    // pane shows the green.
    Window drawn_main_pane(Window main, const std::string& picture) {
        const Window pane = main_pane(main);
        if (count_pixels(pane, 0x00ff00) <= 0) return 0;
        EXPECT_EQ(count_pixels(pane, 0xffffff), 0) << "part of the pane is not drawn";
        save_screenshot(display_, main, std::string(QELL_BINARY_DIR) + "/qellite-" + picture);
        return pane;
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

    // The program's main window on the file (with the settings given as
    // -xrm words before it), raised and drawn.
    Window start_on(const std::string& file, const std::vector<std::string>& settings = {}) {
        std::vector<std::string> arguments = {"-geometry", "+0+0"};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        if (!file.empty()) arguments.push_back(file);
        const Window main = launch(arguments);
        if (!main) return 0;
        XRaiseWindow(display_, main);
        XSync(display_, False);
        wait_until_program_idle(program_);
        pause(300);
        return main;
    }

    // The file opened in the main window through File > Open (Ctrl+o): its
    // name typed over the dialog's, Return; true once the window is titled
    // with it.
    bool open_through_dialog(Window main, const std::string& file) {
        XSetInputFocus(display_, main, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(200);
        press_key(display_, XK_o, {XK_Control_L});
        Window dialog = 0;
        wait_until([&] {
            const std::vector<Window> found = windows_titled(display_, "Open Sheet");
            dialog = found.empty() ? 0 : found.front();
            return dialog != 0;
        });
        if (!dialog) return false;
        XSetInputFocus(display_, dialog, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(200);
        press_key(display_, XK_slash, {XK_Control_L});  // the field's text selected
        if (!type_keys(display_, file)) return false;
        press_key(display_, XK_Return);
        const bool opened = window_title(display_, main, file) == file;
        wait_until_program_idle(program_);
        pause(300);
        return opened;
    }

    // A click in the pane's far corner, then Ctrl+s: the view record the
    // program then writes into the file (empty when none came that differs
    // from the one given).
    std::string far_corner_clicked_and_saved(Window main, Window pane, const std::string& file,
                                             const std::string& before) {
        const XRectangle placed = place_in(pane, main);
        click_at(pane, placed.width - 3, placed.height - 3);
        // The keys go to the main window whatever window had them before.
        XSetInputFocus(display_, main, RevertToParent, CurrentTime);
        XSync(display_, False);
        pause(200);
        control_key(XK_s);
        std::string saved;
        wait_until([&] {
            saved = line_starting(read_file_text(file), "V0@");
            return !saved.empty() && saved != before;
        });
        return saved != before ? saved : "";
    }

    // The buttons a header strip shows: the runs of pixels along its middle
    // (x, for the column strip) or down a line near its left edge (y, for
    // the row strip) that differ from the strip's own colour, which each
    // button leaves clear at its edges.
    int button_runs(Window strip, bool along_x) {
        XWindowAttributes shown = {};
        XGetWindowAttributes(display_, strip, &shown);
        const int length = along_x ? shown.width : shown.height;
        XImage* image = XGetImage(display_, strip, along_x ? 0 : 3, along_x ? shown.height / 2 : 0,
                                  static_cast<unsigned>(along_x ? length : 1), static_cast<unsigned>(along_x ? 1 : length),
                                  AllPlanes, ZPixmap);
        if (!image) return -1;
        const unsigned long clear = XGetPixel(image, 0, 0);
        int runs = 0;
        bool in_run = false;
        for (int i = 0; i < length; ++i) {
            const bool button = XGetPixel(image, along_x ? i : 0, along_x ? 0 : i) != clear;
            if (button && !in_run) ++runs;
            in_run = button;
        }
        XDestroyImage(image);
        return runs;
    }
};


// A cell address's column (0 for A) and row.
void split_cell(const std::string& address, int* column, int* row) {
    size_t i = 0;
    *column = 0;
    while (i < address.size() && address[i] >= 'A' && address[i] <= 'Z') *column = *column * 26 + address[i++] - 'A' + 1;
    --*column;
    *row = atoi(address.c_str() + i);
}

// A view record as saved, V0@<cursor>:<options>:<first>..<last>, taken apart.
struct SavedView {
    bool read = false;
    std::string options;
    int cursor_column = 0, cursor_row = 0, first_column = 0, first_row = 0, last_column = 0, last_row = 0;
};

SavedView saved_view(const std::string& record) {
    SavedView view;
    const size_t options = record.find(':'), range = record.find(':', options + 1);
    const size_t dots = record.find("..", range);
    if (record.compare(0, 3, "V0@") != 0 || range == std::string::npos || dots == std::string::npos) return view;
    view.read = true;
    view.options = record.substr(options + 1, range - options - 1);
    split_cell(record.substr(3, options - 3), &view.cursor_column, &view.cursor_row);
    split_cell(record.substr(range + 1, dots - range - 1), &view.first_column, &view.first_row);
    split_cell(record.substr(dots + 2), &view.last_column, &view.last_row);
    return view;
}

// The cursor a click in the pane's far corner put on the last cell the
// view shows; the last line shown may be cut off by the pane's edge: the
// cursor then stays on the line before it.
void expect_cursor_on_the_last_cell(const SavedView& view) {
    EXPECT_GE(view.cursor_column, view.last_column - 1);
    EXPECT_LE(view.cursor_column, view.last_column);
    EXPECT_GE(view.cursor_row, view.last_row - 1);
    EXPECT_LE(view.cursor_row, view.last_row);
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
        const Window pane = drawn_main_pane(main, std::string("zoomed-") + c.name);
        ASSERT_NE(pane, 0u) << "no pane of the cells";

        const std::string saved = far_corner_clicked_and_saved(main, pane, file, c.record);
        ASSERT_FALSE(saved.empty()) << "no view saved after the click";
        if (*c.expected) {
            EXPECT_EQ(saved, c.expected);
        } else {
            SCOPED_TRACE(saved);
            const SavedView view = saved_view(saved);
            ASSERT_TRUE(view.read);
            EXPECT_EQ(view.options, c.zoom);
            expect_cursor_on_the_last_cell(view);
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

// A view record of a narrow range, zoomed out or not, opens from the command
// line and through File > Open in a window whose pane holds the whole range
// and at least a few columns and rows more: drawn over all of it, and a
// click in its far corner lands on the last cell it shows, at or past the
// range's last.
TEST_F(ProgramZoomedFile, ANarrowSavedRangeOpensInAPaneThatHoldsItWhole) {
    struct Case {
        const char* name;
        const char* record;
        int least_last_column, least_last_row;  // the far corner's cell is at least this one
    };
    for (const bool through_dialog : {false, true}) {
        for (Case c : {Case{"n10.ql4", "V0@A1:Za:A1..H20", 7, 20}, Case{"n25.ql4", "V0@A1:Z19:A1..H20", 7, 20},
                       Case{"n100.ql4", "V0@A1::A1..B3", 2, 5}}) {
            SCOPED_TRACE(std::string(c.name) + (through_dialog ? " through File > Open" : " from the command line"));
            const std::string file = write_book(c.name, c.record);
            const Window main = start_on(through_dialog ? "" : file);
            ASSERT_NE(main, 0u) << program_.err;
            if (through_dialog) {
                ASSERT_TRUE(open_through_dialog(main, file)) << program_.err;
            }
            const Window pane = drawn_main_pane(main, std::string("narrow-") + c.name);
            ASSERT_NE(pane, 0u) << "no pane of the cells";

            const std::string saved = far_corner_clicked_and_saved(main, pane, file, c.record);
            ASSERT_FALSE(saved.empty()) << "no view saved after the click";
            SCOPED_TRACE(saved);
            const SavedView view = saved_view(saved);
            ASSERT_TRUE(view.read);
            expect_cursor_on_the_last_cell(view);
            EXPECT_GE(view.cursor_column, c.least_last_column);
            EXPECT_GE(view.cursor_row, c.least_last_row);
            finish_program(&program_);
        }
    }
}

// With the window's size kept (windowAutoResize off), a workbook saved at
// 50 % opens from the command line and through File > Open in a window of
// the size an untitled one has, its whole pane laid out and drawn at 50 %:
// cells over all of it, as many buttons in the strips as the view shows
// columns and rows, and a click in its far corner on the last cell shown.
TEST_F(ProgramZoomedFile, AWindowThatKeepsItsSizeShowsAZoomedFileOverItsWholePane) {
    const std::vector<std::string> kept = {"-xrm", "*windowAutoResize: False"};
    const char* record = "V0@B14:Z32:A10..U58";
    for (const bool through_dialog : {false, true}) {
        SCOPED_TRACE(through_dialog ? "through File > Open" : "from the command line");
        const std::string file = write_book("kept50.ql4", record);
        Window main = start_on("", kept);
        ASSERT_NE(main, 0u) << program_.err;
        XWindowAttributes untitled = {};
        XGetWindowAttributes(display_, main, &untitled);
        if (through_dialog) {
            ASSERT_TRUE(open_through_dialog(main, file)) << program_.err;
        } else {
            main = start_on(file, kept);
            ASSERT_NE(main, 0u) << program_.err;
        }
        XWindowAttributes opened = {};
        XGetWindowAttributes(display_, main, &opened);
        EXPECT_EQ(opened.width, untitled.width);
        EXPECT_EQ(opened.height, untitled.height);
        const Window pane = drawn_main_pane(main, through_dialog ? "kept50-open" : "kept50");
        ASSERT_NE(pane, 0u) << "no pane of the cells";
        const XRectangle placed = place_in(pane, main);
        const Window rows = window_at(main, placed.x - 10, placed.y + 10);
        const Window columns = window_at(main, placed.x + 10, placed.y - 10);
        const int column_buttons = button_runs(columns, true), row_buttons = button_runs(rows, false);

        const std::string saved = far_corner_clicked_and_saved(main, pane, file, record);
        ASSERT_FALSE(saved.empty()) << "no view saved after the click";
        SCOPED_TRACE(saved);
        const SavedView view = saved_view(saved);
        ASSERT_TRUE(view.read);
        EXPECT_EQ(view.options, "Z32");
        expect_cursor_on_the_last_cell(view);
        EXPECT_NEAR(column_buttons, view.last_column - view.first_column + 1, 1);
        EXPECT_NEAR(row_buttons, view.last_row - view.first_row + 1, 1);
        finish_program(&program_);
    }
}

}  // namespace
