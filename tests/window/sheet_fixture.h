// A main window whose sheet is drawn on the test X server: cells put in
// through the model, what the panes show read back pixel by pixel, keys
// pressed through XTest on the focused pane.
#pragma once
#include "tests/window/window_fixture.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

class SheetTest : public WindowTest {
  protected:
    // The settings are read as the program reads them at start-up, so that
    // the windows get the palette and fonts the resources give.
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    SheetView* view_ = nullptr;

    // ---- pixels ----
    // The pixel at (x, y) of a widget's window (a pane or header strip).
    unsigned long pixel(Widget widget, int x, int y);
    // Every pixel of a widget's window, row by row.
    std::vector<unsigned long> image_of(Widget widget);
    unsigned long palette(int index) const { return window_->palette[index]; }
    // The zoomed pixel rectangle of a position of the main pane.
    int cell_x(int column) const;
    int cell_y(int row) const;
    int cell_width(int column) const;
    int cell_height(int row) const;

    // ---- cells ----
    void number(int row, int column, double value);
    void label(int row, int column, const char* text);
    // Numbers in several formats, labels, fonts, colours and patterns, and
    // borders on one cell in ten, over rows 1..rows and columns 0..columns-1.
    void fill_sheet(int rows, int columns);
    // Re-lays out the spill-over and repaints the whole workbook.
    void redraw();

    // ---- keys ----
    // Presses and releases the key with the modifier keysyms held, through
    // the X server, on the main pane, and lets the program handle it.
    void key(KeySym keysym, std::vector<KeySym> modifiers = {});
    // The same without letting the program run in between keys.
    void queue_key(KeySym keysym);
    void focus_pane();

    // Types the text as a person would: each character's key, with Shift
    // when the character needs it.
    void type_text(const std::string& text);

    // ---- pointer ----
    // Moves the pointer through the server to (x, y) of the widget's window.
    void pointer_to(Widget widget, int x, int y);
    // Presses or releases a pointer button and lets the program handle it.
    void button(unsigned number, bool down);
    // A press and release of the button where the pointer is (as many as
    // the clicks asked, two making a double click), held down for the time
    // given; never so soon after the fixture's last click that the program
    // takes the two for a double click.
    void click_button(unsigned number = 1, int hold_milliseconds = 0, int clicks = 1);
    // A click in the middle of a sheet tab (position from 1) of the view,
    // the fixture's when none is given, where the tab strip lays out its
    // label.
    void click_tab(int position, const SheetView* view = nullptr);
    // A press and release of the button in the middle of a cell of the main
    // pane, with the modifier keysyms held.
    void click_cell(int row, int column, unsigned number = 1, std::vector<KeySym> modifiers = {});
    // A click on a menu entry or a dialog's button, a gadget (in its
    // parent's window) or a widget, once it is on the screen; held for the
    // time given.
    void click_entry(Widget entry, int hold_milliseconds = 0);
    // Chooses a menu entry or presses a dialog's button (a toggle: sets it)
    // as a release of button 1 on it would, through its callbacks.
    void activate(Widget entry);
    // The pixels of a cell of the main pane inside its grid lines.
    std::vector<unsigned long> cell_image(int row, int column);

    // Writes the widget's window as a binary PPM file.
    void write_ppm(Widget widget, const std::string& path);
};
