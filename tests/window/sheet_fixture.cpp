/*
 * Works a drawn sheet as a user would and reads back what it shows. Keys, motion and buttons go to
 * the X server as XTest events, and settle lets the program handle them; activate instead calls an
 * entry's callbacks directly. Cell positions come from the view's own layout, scaled by its zoom,
 * so clicks and pixel reads aim at the same rectangles. SetUp fills view_, which the cell helpers
 * need. After cells are changed in the model, redraw brings the panes up to date before pixels are
 * read.
 */
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>

#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "window/settings_reader.h"
#include "tests/support/toolkit_setup.h"
#include "window/Tabs.h"
#include "window/TabsP.h"
#include "window/main.h"
#include "window/headers.h"
#include "window/motif-util.h"
#include "window/repaint.h"

void SheetTest::SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    if (top_level_shell()) read_settings();
}

void SheetTest::SetUp() {
    WindowTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // asked for here before the window is used.
    if (IsSkipped() || HasFatalFailure()) return;
    view_ = main_view();
    ASSERT_NE(view_, nullptr);
    int major = 0, minor = 0, event = 0, error = 0;
    ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor)) << "no XTest on the server";
    settle(20);
}

void SheetTest::TearDown() { WindowTest::TearDown(); }

unsigned long SheetTest::pixel(Widget widget, int x, int y) {
    // Waits until the server has carried out the drawing sent so far; False keeps events already
    // received in the queue.
    XSync(display_, False);
    XImage* image = XGetImage(display_, XtWindow(widget), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives all bits set, since 0 can be a real pixel.
    if (!image) return ~0ul;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
}

std::vector<unsigned long> SheetTest::image_of(Widget widget) {
    XSync(display_, False);
    const int width = widget->core.width, height = widget->core.height;
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display_, XtWindow(widget), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

int SheetTest::cell_x(int column) const {
    return column_x_offset(view_, &view_->main_pane, column) * view_->zoom / 100;
}
int SheetTest::cell_y(int row) const { return row_y_offset(view_, &view_->main_pane, row) * view_->zoom / 100; }
int SheetTest::cell_width(int column) const {
    const int offset = column_x_offset(view_, &view_->main_pane, column);
    // The right edge is scaled as one sum and the scaled left edge taken off, so rounding falls on
    // the edges and neighbours meet. At zoom 150, offset 65 and width 65 give 195 - 97 = 98, where
    // scaling the width alone would give 97.
    return (offset + column_pixel_width(view_, &view_->main_pane, column)) * view_->zoom / 100 - cell_x(column);
}
int SheetTest::cell_height(int row) const {
    const int offset = row_y_offset(view_, &view_->main_pane, row);
    return (offset + row_pixel_height(view_, &view_->main_pane, row)) * view_->zoom / 100 - cell_y(row);
}

void SheetTest::number(int row, int column, double value) {
    ASSERT_TRUE(set_cell_number(book(), view_->sheet, row, column, value, nullptr));
}

void SheetTest::label(int row, int column, const char* text) {
    ASSERT_TRUE(set_cell_text(book(), view_->sheet, row, column, text, nullptr));
}

void SheetTest::fill_sheet(int rows, int columns) {
    const int sheet = view_->sheet;
    for (int row = 1; row <= rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Each row shifts the labels to other columns. Row 1, column 3 gives k = 10 and the
            // label "Item 10"; row 1, column 0 gives k = 7 and the number -31.25. Numbers are
            // negative for k below 32, so the formats show both signs.
            const int k = row * 7 + column;
            if (k % 5 == 0) {
                char text[32];
                snprintf(text, sizeof text, "Item %d", k);
                set_cell_text(book(), sheet, row, column, text, nullptr);
            } else {
                set_cell_number(book(), sheet, row, column, k * 1.25 - 40, nullptr);
            }
        }
    const uint32_t sheets = make_sheets_word(sheet, sheet);
    const uint32_t all_columns = make_columns_word(0, columns - 1);
    // The columns 1 to 8 used from here on, and the pattern's rows 3 to 5, are fixed: they are
    // formatted even where a smaller fill put no cells.
    set_range_format(book(), 1, rows, make_columns_word(1, 1), sheets, NUMBER_FORMAT_FIXED, 2, 0);
    set_range_format(book(), 1, rows, make_columns_word(2, 2), sheets, NUMBER_FORMAT_DOLLARS, 2, 0);
    set_range_format(book(), 1, rows, make_columns_word(3, 3), sheets, NUMBER_FORMAT_PERCENT, 1, 0);
    set_range_font_style(book(), 1, rows, make_columns_word(4, 4), sheets, FONT_STYLE_BOLD, 0);
    set_range_font_family(book(), 1, rows, make_columns_word(5, 5), sheets, FONT_TIMES_ROMAN, 0);
    set_range_colors(book(), 1, rows / 2, make_columns_word(6, 6), sheets, 4, 7, 0);
    set_range_pattern(book(), 3, 5, make_columns_word(7, 7), sheets, 3, 12, 0);
    for (int row = 1; row <= rows; row += 10)
        set_range_bottom_border(book(), row, row, all_columns, sheets, 2, 4, 0);
    set_range_left_border(book(), 2, rows, make_columns_word(8, 8), sheets, 5, 6, 0);
}

void SheetTest::redraw() {
    // The spill-over comes first, so that the repaint draws from the new layout.
    update_spill_over(book());
    repaint_workbook(book());
    settle();
}

void SheetTest::focus_pane() {
    set_keyboard_focus(view_->main_pane.widget);
    settle();
}

// The server sends keys to the window that has the focus, so focus_pane or a click that gives the
// focus must come before this.
void SheetTest::key(KeySym keysym, std::vector<KeySym> modifiers) {
    // One event at a time, as a person types: a queued motion key would be
    // taken as a repeat.
    auto send = [&](KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
        settle();
    };
    for (KeySym modifier : modifiers) send(modifier, true);
    send(keysym, true);
    send(keysym, false);
    // Released in the reverse order, so that the first modifier pressed is held the longest.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send(*it, false);
}

// Press and release are sent with no settle between or after them. Several calls in a row leave a
// backlog for the program, and the caller settles when it wants them handled.
void SheetTest::queue_key(KeySym keysym) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
}

void SheetTest::type_text(const std::string& text) {
    for (char c : text) {
        // Printable Latin-1 characters have keysyms equal to their codes. A newline has no such
        // keysym and fails the check below; Return is pressed with key(XK_Return).
        const KeySym keysym = static_cast<unsigned char>(c);
        const KeyCode code = XKeysymToKeycode(display_, keysym);
        ASSERT_NE(code, 0) << "no key for " << c;
        // Level 0 is what the key gives without Shift. On a US layout 'a' matches it, while '%'
        // sits on the key whose level 0 is '5' and so gets Shift.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
        key(keysym, shifted ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
    }
}

void SheetTest::pointer_to(Widget widget, int x, int y) {
    int root_x = 0, root_y = 0;
    Window child;
    // XTest moves the pointer in root coordinates, so the widget's own are translated first.
    XTranslateCoordinates(display_, XtWindow(widget), DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
    settle();
}

// No pointer moves and nothing need be on the screen. XtCallCallbacks does not look at sensitivity
// either, so a test that cares whether an entry is greyed must check that itself.
void SheetTest::activate(Widget entry) {
    XEvent event = {};
    event.xbutton.type = ButtonRelease;
    event.xbutton.display = display_;
    event.xbutton.window = XtWindow(window_->shell);
    event.xbutton.button = Button1;
    // The made-up event carries the last server time the toolkit processed, for callbacks that
    // read a time from it.
    event.xbutton.time = XtLastTimestampProcessed(display_);
    if (XmIsToggleButton(entry) || XmIsToggleButtonGadget(entry)) {
        XmToggleButtonCallbackStruct data = {};
        data.reason = XmCR_VALUE_CHANGED;
        data.event = &event;
        // This only tells the callbacks that the toggle is on; calling them does not itself change
        // the widget's state.
        data.set = 1;
        XtCallCallbacks(entry, XmNvalueChangedCallback, &data);
    } else {
        XmPushButtonCallbackStruct data = {};
        data.reason = XmCR_ACTIVATE;
        data.event = &event;
        data.click_count = 1;
        XtCallCallbacks(entry, XmNactivateCallback, &data);
    }
    settle();
}

void SheetTest::button(unsigned number, bool down) {
    XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
    settle();
}

namespace {

// When the fixture's last click ended.
std::chrono::steady_clock::time_point g_last_click;

}  // namespace

void SheetTest::click_button(unsigned number, int hold_milliseconds, int clicks) {
    // The program takes two presses closer than 200 ms for a double click,
    // also when the first was in another test's window.
    const auto since = std::chrono::steady_clock::now() - g_last_click;
    // Waits out the rest of 250 ms, which leaves 50 ms to spare: a click that ended 180 ms ago
    // gives settle(70). The elapsed time is cut to whole milliseconds, so the wait is never too
    // short.
    if (since < std::chrono::milliseconds(250))
        settle(static_cast<int>(250 - std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
    // Nothing waits between the clicks asked for, so two make a double click as long as the hold
    // keeps their presses under 200 ms apart.
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display_, number, True, CurrentTime);
        settle(hold_milliseconds);
        button(number, false);
    }
    // Noted after the last release and kept across tests. Presses made through button alone are
    // not noted.
    g_last_click = std::chrono::steady_clock::now();
}

void SheetTest::click_entry(Widget entry, int hold_milliseconds) {
    Position x = 0, y = 0;
    Dimension height = 0;
    XtVaGetValues(entry, XmNx, &x, XmNy, &y, XmNheight, &height, nullptr);
    // A gadget has no window: its x and y count from its parent's window, while a widget's own
    // window starts at 0. A gadget at (5, 40) and 20 high is clicked at (15, 50) of the parent.
    const bool gadget = !XtIsWidget(entry);
    Widget holder = gadget ? XtParent(entry) : entry;
    // Before the window is viewable, the click would land on whatever lies at that place.
    wait_until_viewable(holder);
    pointer_to(holder, (gadget ? x : 0) + 10, (gadget ? y : 0) + height / 2);
    click_button(1, hold_milliseconds);
}

void SheetTest::click_tab(int position, const SheetView* view) {
    Widget tabs = (view ? view : view_)->sheet_tabs;
    const QlwTabsPart& t = reinterpret_cast<QlwTabsWidget>(tabs)->tabs;
    const int slant = tabs->core.height / 4;
    // Repeats the tab strip's layout: a slant, then for each tab from the first one shown its
    // label, two margins and another slant. With slant 6, margin 3 and labels 30 wide, the second
    // tab shown starts at 6 + 36 + 6 = 48 and its middle is 66. Positions count from 1 and items
    // from 0. The position must not lie before top_item, as the sum starts there.
    int x = slant;
    for (int p = t.top_item; p < position; ++p)
        x += XmStringWidth(t.font_list, t.items[p - 1]) + 2 * t.margin_width + slant;
    x += (XmStringWidth(t.font_list, t.items[position - 1]) + 2 * t.margin_width) / 2;
    pointer_to(tabs, x, tabs->core.height / 2);
    click_button(1);
}

void SheetTest::click_cell(int row, int column, unsigned number, std::vector<KeySym> modifiers) {
    // The cell must be in view in the main pane, for nothing here scrolls to it.
    pointer_to(view_->main_pane.widget, cell_x(column) + cell_width(column) / 2, cell_y(row) + cell_height(row) / 2);
    for (KeySym modifier : modifiers) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, modifier), True, CurrentTime);
        settle();
    }
    click_button(number);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *it), False, CurrentTime);
        settle();
    }
}

std::vector<unsigned long> SheetTest::cell_image(int row, int column) {
    XSync(display_, False);
    // Two pixels are left off at each side to keep clear of the grid lines: a cell of 80 by 20
    // gives 76 by 16, so 1216 values. The zoomed cell must be more than 4 pixels wide and high.
    const int x = cell_x(column) + 2, y = cell_y(row) + 2;
    const int width = cell_width(column) - 4, height = cell_height(row) - 4;
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display_, XtWindow(view_->main_pane.widget), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return pixels;
}

void SheetTest::write_ppm(Widget widget, const std::string& path) {
    const std::vector<unsigned long> pixels = image_of(widget);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return;
    fprintf(file, "P6\n%d %d\n255\n", widget->core.width, widget->core.height);
    // Each distinct pixel value is looked up once and then taken from here, as a window has many
    // pixels but few colours.
    std::map<unsigned long, std::array<int, 3>> colours;
    for (unsigned long p : pixels) {
        auto found = colours.find(p);
        if (found == colours.end()) {
            std::array<int, 3> rgb;
            query_pixel_rgb(p, &rgb[0], &rgb[1], &rgb[2]);
            found = colours.emplace(p, rgb).first;
        }
        const int red = found->second[0], green = found->second[1], blue = found->second[2];
        // The high byte of each 16-bit component is what the file's maximum of 255 calls for:
        // 65535 becomes 255.
        const unsigned char rgb[3] = {static_cast<unsigned char>(red >> 8), static_cast<unsigned char>(green >> 8),
                                      static_cast<unsigned char>(blue >> 8)};
        fwrite(rgb, 1, 3, file);
    }
    fclose(file);
}
