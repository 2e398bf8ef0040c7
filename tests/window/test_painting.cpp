// The cell painter on the test X server: cells set through the model and
// checked pixel by pixel at the offsets the geometry gives them; the cursor
// frame, the cell-address field and the edit line; keys pressed through the
// server; the image scaler; the repaint interface's rules.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/range_attr.h"
#include "model/wb_options.h"
#include "tests/window/sheet_fixture.h"
#include "window/cell_pictures.h"
#include "window/headers.h"
#include "window/paint.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/scale_image.h"
#include "window/selection.h"
#include "window/pixmaps.h"
#include "window/view.h"
#include "window/zoom_paint.h"
#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/sheet_commands.h"
#include "formula/recalc.h"
#include "model/settings.h"

namespace {

class Painting : public SheetTest {};

TEST_F(Painting, AFilledSheetIsDrawnAndKeptAsAPicture) {
    fill_sheet(40, 12);
    label(2, 0, "A label that spills over three cells");
    set_note(book(), 1, 3, 1, "a note", 0);
    redraw();
    write_ppm(window_->shell, "filled_sheet.ppm");
    const Widget pane = view_->main_pane.widget;
    // Numbers are drawn: some pixel of B1 is in the text colour.
    bool text_seen = false;
    for (int x = cell_x(1); x < cell_x(1) + cell_width(1) && !text_seen; ++x)
        for (int y = cell_y(1); y < cell_y(1) + cell_height(1) - 1; ++y)
            if (pixel(pane, x, y) == palette(1)) text_seen = true;
    EXPECT_TRUE(text_seen);
}

TEST_F(Painting, GridAndPageBreakLinesLieOnTheLaidOutEdges) {
    const Widget pane = view_->main_pane.widget;
    const unsigned long grid = palette(sheet_grid_color(book(), 1));
    const unsigned long background = palette(1);
    ASSERT_NE(grid, background);
    // C3: its right and bottom edges are grid lines, its inside is background.
    const int right = cell_x(2) + cell_width(2) - 1, bottom = cell_y(3) + cell_height(3) - 1;
    EXPECT_EQ(pixel(pane, right, cell_y(3) + 3), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, cell_y(3) + 3), background);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom - 2), background);

    // A row and a column page break show double: a second line two pixels in.
    set_row_page_break(book(), 1, 3);
    set_column_page_break(book(), 1, 2);
    redraw();
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom - 2), grid);
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom - 1), background);
    EXPECT_EQ(pixel(pane, right - 2, cell_y(3) + 3), grid);

    // Without the grid only the page breaks are left.
    set_sheet_switch(book(), 1, SHEET_DISPLAY_GRID, 0);
    redraw();
    EXPECT_EQ(pixel(pane, cell_x(2) + 5, bottom), grid);
    EXPECT_EQ(pixel(pane, cell_x(4) + 5, bottom), grid) << "the break runs across the row";
    EXPECT_EQ(pixel(pane, cell_x(4) + cell_width(4) - 1, cell_y(5) + 3), background) << "no grid";
    EXPECT_EQ(pixel(pane, cell_x(4) + 5, cell_y(5) + cell_height(5) - 1), background);
}

TEST_F(Painting, TheCursorFrameFollowsARealRightKeyAndTheAddressFieldShowsTheCell) {
    number(1, 1, 42);
    redraw();
    const Widget pane = view_->main_pane.widget;
    const unsigned long cursor = settings_record()->cursorColor;
    set_view_cursor(view_, 1, 0);
    settle();
    EXPECT_EQ(pixel(pane, cell_x(0) + 5, cell_y(1)), cursor);
    EXPECT_EQ(pixel(pane, cell_x(0) + 5, cell_y(1) + 1), cursor);

    focus_pane();
    key(XK_Right);
    EXPECT_EQ(view_->cursor_column, 1);
    EXPECT_NE(pixel(pane, cell_x(0) + 5, cell_y(1)), cursor) << "the old frame is gone";
    EXPECT_EQ(pixel(pane, cell_x(1) + 5, cell_y(1)), cursor);
    char* address = XmTextFieldGetString(window_->cellAddress);
    EXPECT_STREQ(address, "[B1]");
    XtFree(address);
    char* edit = XmTextGetString(window_->editText);
    EXPECT_STREQ(edit, "=42");
    XtFree(edit);
}

TEST_F(Painting, CommandKeysMoveTheCursorShiftExtendsAndRepeatsAreDrained) {
    focus_pane();
    struct Case {
        KeySym key;
        std::vector<KeySym> modifiers;
        int row, column;
    } cases[] = {
        {XK_Down, {}, 2, 0},
        {XK_Right, {}, 2, 1},
        {XK_Next, {XK_Control_L}, MAX_ROWS, 0},
        {XK_Prior, {XK_Control_L}, 1, 0},
        {XK_Tab, {}, 1, 1},
        {XK_Tab, {XK_Control_L}, 1, 0},
        {XK_Right, {XK_Alt_L}, 1, wb()->max_column},
        {XK_Home, {}, 1, 0},
    };
    for (const Case& c : cases) {
        key(c.key, c.modifiers);
        EXPECT_EQ(view_->cursor_row, c.row) << XKeysymToString(c.key);
        EXPECT_EQ(view_->cursor_column, c.column) << XKeysymToString(c.key);
    }

    // Shift held: the moves extend the selection from the cursor cell.
    key(XK_Down, {XK_Shift_L});
    key(XK_Right, {XK_Shift_L});
    ASSERT_TRUE(window_->selection_active);
    EXPECT_EQ(window_->selection.row1, 1);
    EXPECT_EQ(window_->selection.row2, 2);
    EXPECT_EQ(window_->selection.col1, 0);
    EXPECT_EQ(window_->selection.col2, 1);
    EXPECT_EQ(window_->entry_mode & ENTRY_EXTENDING, 0u);
    // The selected cells are drawn highlighted.
    EXPECT_EQ(pixel(view_->main_pane.widget, cell_x(0) + 5, cell_y(2) + 5), settings_record()->selectForeground);
    key(XK_Down);
    EXPECT_FALSE(window_->selection_active) << "a plain move clears it";

    // Five presses queued before the program looks: one move, the rest dropped.
    const int row = view_->cursor_row;
    for (int i = 0; i < 5; ++i) queue_key(XK_Down);
    settle();
    EXPECT_EQ(view_->cursor_row, row + 1);

    // Shift or Control held down before the program looks: the arrow key
    // pressed while it is held is no repeat and moves (Shift selecting,
    // Control a page).
    for (KeySym held : {XK_Shift_L, XK_Control_L}) {
        SCOPED_TRACE(XKeysymToString(held));
        clear_selection(window_);
        set_view_cursor(view_, 3, 2);
        settle();
        const KeyCode modifier = XKeysymToKeycode(display_, held), down = XKeysymToKeycode(display_, XK_Down);
        XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
        XTestFakeKeyEvent(display_, down, True, CurrentTime);
        XTestFakeKeyEvent(display_, down, False, CurrentTime);
        XTestFakeKeyEvent(display_, modifier, False, CurrentTime);
        settle();
        if (held == XK_Shift_L) {
            EXPECT_EQ(view_->cursor_row, 4);
            ASSERT_TRUE(window_->selection_active);
            EXPECT_EQ(window_->selection.row1, 3);
            EXPECT_EQ(window_->selection.row2, 4);
        } else {
            EXPECT_GT(view_->cursor_row, 4) << "a page down";
        }
    }
}

TEST_F(Painting, SpilledTextHasNoGridInsideAndNumbersThatDoNotFitAreMarked) {
    label(1, 0, "A long label that spills over into B1 and C1");
    number(2, 0, 123456789012.0);
    set_range_format(book(), 2, 2, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    number(3, 0, 123456789012.0);
    set_range_format(book(), 3, 3, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    set_range_justification(book(), 3, 3, make_columns_word(0, 0), make_sheets_word(1, 1), JUSTIFY_LEFT, 0);
    number(4, 0, 123456789012.0);
    set_range_format(book(), 4, 4, make_columns_word(0, 0), make_sheets_word(1, 1), NUMBER_FORMAT_FIXED, 2, 0);
    set_range_justification(book(), 4, 4, make_columns_word(0, 0), make_sheets_word(1, 1), JUSTIFY_CENTER, 0);
    set_view_cursor(view_, 10, 5);
    redraw();
    const Widget pane = view_->main_pane.widget;
    const unsigned long grid = palette(sheet_grid_color(book(), 1));
    const unsigned long text = palette(2);
    // Row 1: no vertical grid line between A1, B1 and C1 (above the text).
    EXPECT_NE(pixel(pane, cell_x(0) + cell_width(0) - 1, cell_y(1) + 1), grid);
    EXPECT_NE(pixel(pane, cell_x(1) + cell_width(1) - 1, cell_y(1) + 1), grid);
    EXPECT_EQ(pixel(pane, cell_x(5) + cell_width(5) - 1, cell_y(1) + 1), grid) << "an empty cell keeps its line";
    // Right-justified number: three lines at the left; left-justified: at
    // the right; centred: both sides.
    auto marked = [&](int row, int x) { return pixel(pane, x, cell_y(row) + 1) == text; };
    const int left = cell_x(0), right = cell_x(0) + cell_width(0) - 1;
    EXPECT_TRUE(marked(2, left) && marked(2, left + 1) && marked(2, left + 2));
    EXPECT_FALSE(marked(2, right - 1));
    EXPECT_TRUE(marked(3, right) && marked(3, right - 1) && marked(3, right - 2));
    EXPECT_FALSE(marked(3, left + 1));
    EXPECT_TRUE(marked(4, left + 1) && marked(4, right - 1));
}

TEST_F(Painting, ShrinkingAThreeByThreeBoxKeepsTheColourMetFirstOnATie) {
    Window root = DefaultRootWindow(display_);
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    Pixmap source = XCreatePixmap(display_, root, 3, 3, static_cast<unsigned>(depth));
    Pixmap target = XCreatePixmap(display_, root, 4, 4, static_cast<unsigned>(depth));
    GC gc = XCreateGC(display_, source, 0, nullptr);
    const unsigned long red = palette(4) , blue = palette(6), green = palette(5);
    ASSERT_NE(red, blue);
    const unsigned long box[9] = {red, blue, red, blue, green, blue, red, blue, red};
    for (int i = 0; i < 9; ++i) {
        XSetForeground(display_, gc, box[i]);
        XDrawPoint(display_, source, gc, i % 3, i / 3);
    }
    XSetForeground(display_, gc, green);
    XFillRectangle(display_, target, gc, 0, 0, 4, 4);
    scale_image(display_, source, target, gc, 0, 0, 3, 3, 1, 1, 1, 1);
    XImage* image = XGetImage(display_, target, 0, 0, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 1, 1), red);
    EXPECT_EQ(XGetPixel(image, 0, 0), green) << "nothing outside the target rectangle";
    XDestroyImage(image);
    // Enlarging repeats each pixel over its share of the target.
    scale_image(display_, source, target, gc, 0, 0, 2, 2, 0, 0, 4, 4);
    image = XGetImage(display_, target, 0, 0, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 1, 1), red);
    EXPECT_EQ(XGetPixel(image, 2, 1), blue);
    EXPECT_EQ(XGetPixel(image, 3, 3), green);
    XDestroyImage(image);
    XFreeGC(display_, gc);
    XFreePixmap(display_, source);
    XFreePixmap(display_, target);
}

// An image of the server's pixel format, width × height, cleared.
XImage* make_image(Display* display, int depth, int width, int height) {
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), static_cast<unsigned>(depth),
                                 ZPixmap, 0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                 depth > 8 ? 32 : 8, 0);
    image->data = static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
    return image;
}

std::vector<unsigned long> pixels_of(XImage* image) {
    std::vector<unsigned long> pixels;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) pixels.push_back(XGetPixel(image, x, y));
    return pixels;
}

TEST_F(Painting, TheDirectScalerAgreesWithThePixelByPixelOne) {
    // Three colours in clumps and single pixels, so that boxes hold ties,
    // majorities and one colour alike.
    const unsigned long colours[3] = {palette(1), palette(4), palette(6)};
    std::mt19937 random(7);
    const int depth = DefaultDepth(display_, DefaultScreen(display_));
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {
        {112, 25, 56, 12}, {112, 25, 56, 13}, {64, 25, 32, 12}, {65, 25, 33, 13},  // 50 %, even and odd corners
        {112, 25, 84, 18}, {112, 25, 36, 8},  {112, 25, 11, 2},  {112, 25, 74, 16},  // 75, 33, 10, 66 %
        {112, 25, 100, 22}, {40, 30, 60, 45}, {40, 30, 160, 120}, {30, 40, 20, 60},  // 90, 150, 400 %, mixed
        {3, 3, 1, 1},       {9, 5, 4, 2},     {7, 5, 7, 5},                           // the 3x3 box, small, equal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        // The source rectangle lies inside a larger image, the target too.
        XImage* source = make_image(display_, depth, c.sw + 5, c.sh + 4);
        XImage* indexed = make_image(display_, 8, c.sw + 5, c.sh + 4);
        for (int y = 0; y < source->height; ++y)
            for (int x = 0; x < source->width; ++x) {
                const int k = (random() % 4 == 0) ? static_cast<int>(random() % 3) : ((x / 3 + y / 2) % 3);
                XPutPixel(source, x, y, colours[k]);
                XPutPixel(indexed, x, y, static_cast<unsigned long>(k));
            }
        uint32_t table[256] = {};
        for (int k = 0; k < 3; ++k) table[k] = static_cast<uint32_t>(colours[k]);
        XImage* reference = make_image(display_, depth, c.dw + 6, c.dh + 3);
        XImage* direct = make_image(display_, depth, c.dw + 6, c.dh + 3);
        XImage* from_indexes = make_image(display_, depth, c.dw + 6, c.dh + 3);
        scale_image_region_generic(source, 3, 2, c.sw, c.sh, reference, 4, 1, c.dw, c.dh);
        scale_image_region(source, 3, 2, c.sw, c.sh, direct, 4, 1, c.dw, c.dh);
        scale_indexed_region(indexed, 3, 2, c.sw, c.sh, table, from_indexes, 4, 1, c.dw, c.dh);
        EXPECT_TRUE(pixels_of(direct) == pixels_of(reference));
        EXPECT_TRUE(pixels_of(from_indexes) == pixels_of(reference));

        // A line on the rectangle's last row and column (a cell's grid
        // lines) stays on the target's last row and column, from either
        // sheet; nothing else changes.
        for (int x = 0; x < c.sw; ++x) {
            XPutPixel(source, 3 + x, 2 + c.sh - 1, colours[2]);
            XPutPixel(indexed, 3 + x, 2 + c.sh - 1, 2);
        }
        for (int y = 0; y < c.sh; ++y) {
            XPutPixel(source, 3 + c.sw - 1, 2 + y, colours[2]);
            XPutPixel(indexed, 3 + c.sw - 1, 2 + y, 2);
        }
        scale_image_region(source, 3, 2, c.sw, c.sh, reference, 4, 1, c.dw, c.dh);
        scale_image_region(source, 3, 2, c.sw, c.sh, direct, 4, 1, c.dw, c.dh);
        scale_edge_lines(source, 3, 2, c.sw, c.sh, nullptr, direct, 4, 1, c.dw, c.dh, true, true);
        scale_indexed_region(indexed, 3, 2, c.sw, c.sh, table, from_indexes, 4, 1, c.dw, c.dh);
        scale_edge_lines(indexed, 3, 2, c.sw, c.sh, table, from_indexes, 4, 1, c.dw, c.dh, true, true);
        EXPECT_TRUE(pixels_of(from_indexes) == pixels_of(direct));
        for (int y = 0; y < direct->height; ++y)
            for (int x = 0; x < direct->width; ++x) {
                const bool last_row = y == 1 + c.dh - 1 && x >= 4 && x < 4 + c.dw;
                const bool last_column = x == 4 + c.dw - 1 && y >= 1 && y < 1 + c.dh;
                if (last_row || last_column) {
                    ASSERT_EQ(XGetPixel(direct, x, y), colours[2]) << "edge pixel " << x << "," << y;
                } else {
                    ASSERT_EQ(XGetPixel(direct, x, y), XGetPixel(reference, x, y)) << "pixel " << x << "," << y;
                }
            }
        for (XImage* image : {source, indexed, reference, direct, from_indexes}) XDestroyImage(image);
    }
}

// A sheet with everything the painter draws: text of every orientation,
// spill-over, numbers cut off, patterns, the border styles, notes, page
// breaks, pictures of both kinds, a chart, a hidden row, a selection.
class ZoomedPainting : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        char directory[] = "/tmp/qell-zoom-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        directory_ = directory;
    }
    void TearDown() override {
        for (const char* name : {"/p.xbm", "/p.xpm"}) unlink((directory_ + name).c_str());
        if (!directory_.empty()) rmdir(directory_.c_str());
        allow_zoom_shared_memory(window_, true);
        SheetTest::TearDown();
    }
    std::string write(const char* name, const std::string& content) {
        const std::string path = directory_ + name;
        FILE* f = fopen(path.c_str(), "w");
        if (f) {
            fputs(content.c_str(), f);
            fclose(f);
        }
        return path;
    }
    void fill_everything() {
        fill_sheet(60, 20);
        const uint32_t one = make_sheets_word(1, 1);
        label(2, 0, "A label that spills over three cells");
        set_note(book(), 1, 3, 1, "a note", 0);
        set_note(book(), 1, 2, 1, "a note under spilled text", 0);
        set_row_page_break(book(), 1, 6);
        set_column_page_break(book(), 1, 4);
        for (int o = ORIENTATION_VERTICAL; o <= ORIENTATION_DOWN; ++o) {
            label(8, o, "Turned text");
            set_range_orientation(book(), 8, 8, make_columns_word(o, o), one, o, 0);
        }
        set_row_height(book(), 1, 8, 800);
        row_sizes_changed(book(), 8);
        label(9, 2, "Under");
        set_range_underline(book(), 9, 9, make_columns_word(2, 2), one, UNDERLINE_DOUBLE, 0);
        label(9, 3, "Struck");
        set_range_strikethrough(book(), 9, 9, make_columns_word(3, 3), one, 2, 0);
        number(10, 1, 123456789012.0);
        set_range_format(book(), 10, 10, make_columns_word(1, 1), one, NUMBER_FORMAT_FIXED, 2, 0);
        set_range_justification(book(), 10, 10, make_columns_word(1, 1), one, JUSTIFY_CENTER, 0);
        for (int style = 2; style <= 13; ++style) {
            const uint32_t column = make_columns_word(style, style);
            set_range_top_border(book(), 12, 12, column, one, 3, style, 0);
            set_range_right_border(book(), 13, 13, column, one, 5, style, 0);
            set_range_bottom_border(book(), 14, 14, column, one, 6, style, 0);
            set_range_left_border(book(), 15, 15, column, one, 4, style, 0);
            set_range_pattern(book(), 16, 16, column, one, 3 + style % 5, style, 0);
        }
        std::string bits = "#define p_width 16\n#define p_height 16\nstatic unsigned char p_bits[] = {\n";
        for (int i = 0; i < 32; ++i) bits += std::to_string((i * 37) & 0xff) + ",";
        write("/p.xbm", bits + "};\n");
        std::string xpm = "/* XPM */\nstatic char* p[] = {\"20 12 3 1\",\"a c #ff0000\",\"b c #00ff00\",\"c c #0000ff\",\n";
        for (int y = 0; y < 12; ++y) {
            xpm += "\"";
            for (int x = 0; x < 20; ++x) xpm += "abc"[(x + y) % 3];
            xpm += "\",\n";
        }
        write("/p.xpm", xpm + "};\n");
        Widget widget = view_->main_pane.widget;
        ASSERT_EQ(load_picture_cell(widget, book(), 1, 18, 2, (directory_ + "/p.xbm").c_str(), PICTURE_BITMAP), 1);
        ASSERT_EQ(load_picture_cell(widget, book(), 1, 18, 4, (directory_ + "/p.xpm").c_str(), PICTURE_XPM), 1);
        ASSERT_EQ(new_graph(book()), 1);
        ASSERT_TRUE(set_chart_cell(book(), 1, 20, 2, 1, nullptr));
        int before = 0, after = 0;
        hide_rows(book(), 1, 22, 22, &before, &after);
        row_sizes_changed(book(), 22);
        // Rows and a column a few pixels across: their note marks and
        // page-break lines reach past them.
        set_row_height(book(), 1, 24, 30);
        set_row_height(book(), 1, 25, 10);
        row_sizes_changed(book(), 24);
        set_row_page_break(book(), 1, 25);
        set_note(book(), 1, 24, 3, "a note on a thin row", 0);
        set_column_width(book(), 1, 9, 25);
        column_sizes_changed(book(), 9);
        set_column_page_break(book(), 1, 9);
        set_note(book(), 1, 26, 9, "a note in a thin column", 0);
        redraw();
    }
    std::string directory_;
};

TEST_F(ZoomedPainting, CellsScaledInBatchesShowWhatTheyShowPaintedOneByOne) {
    fill_everything();
    SheetPane* pane = &view_->main_pane;
    for (int zoom : {50, 75, 33, 10, 150}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        set_view_zoom(view_, zoom);
        // The header strips follow the zoom: the pane takes its new size.
        settle(30);
        go_home(view_);
        select_range(window_, 1, 4, 1, 1, 6, 3);
        // Every cell of the pane in batches (the cursor frame erased), with
        // shared memory and without.
        auto paint_in_batches = [&] {
            repaint_pane(view_, pane);
            paint_cell(view_, pane, view_->cursor_row, view_->cursor_column, 0);
            settle();
            return image_of(pane->widget);
        };
        const std::vector<unsigned long> batched = paint_in_batches();
        allow_zoom_shared_memory(window_, false);
        EXPECT_TRUE(paint_in_batches() == batched) << "through the connection";
        allow_zoom_shared_memory(window_, true);
        // The same cells one at a time, each read back and scaled alone.
        XClearArea(display_, XtWindow(pane->widget), 0, 0, 0, 0, False);
        for (int row = pane->first_row; row <= pane->last_row; ++row)
            for (int column = pane->first_column; column <= pane->last_column; ++column)
                paint_cell(view_, pane, row, column, position_selected(window_, view_, row, column));
        settle();
        EXPECT_TRUE(image_of(pane->widget) == batched);
    }
    EXPECT_TRUE(x_errors.empty());
}

// A cell with something in it is drawn full size and shrunk: its right and
// bottom grid lines, on its last pixel lines, stay there at every zoom, as
// those of an empty cell drawn straight into the pane do.
TEST_F(Painting, ZoomedCellsWithContentKeepTheirGridLines) {
    ASSERT_TRUE(set_cell_number(book(), 1, 3, 2, 5, nullptr));
    label(4, 3, "abc");
    const unsigned long grid = palette(sheet_grid_color(book(), 1));
    SheetPane* pane = &view_->main_pane;
    for (const int zoom : {75, 67, 50, 33, 25, 10}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        set_view_zoom(view_, zoom);
        settle(30);
        go_home(view_);
        set_view_cursor(view_, 8, 6);
        redraw();
        settle();
        struct Cell {
            int row, column;
        } cells[] = {{3, 2}, {4, 3}, {3, 4}};  // a number, a label, an empty cell
        for (const Cell& c : cells) {
            SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
            const int x = column_x_offset(view_, pane, c.column), y = row_y_offset(view_, pane, c.row);
            const int w = column_pixel_width(view_, pane, c.column), h = row_pixel_height(view_, pane, c.row);
            const int left = x * zoom / 100, top = y * zoom / 100;
            const int right = (x + w) * zoom / 100 - 1, bottom = (y + h) * zoom / 100 - 1;
            const int across = (left + right) / 2, down = (top + bottom) / 2;
            EXPECT_EQ(pixel(pane->widget, right, down), grid) << "the right edge at " << right;
            EXPECT_EQ(pixel(pane->widget, across, bottom), grid) << "the bottom edge at " << bottom;
        }
    }
}

TEST_F(Painting, AtZoomAnExposureRepaintsTheRowItsLastPixelBegins) {
    // A coloured row at an odd offset: at 50 % row 2 (offset 25) begins at
    // pixel 12, where unzoomed pixel 24 still falls in row 1.
    fill_sheet(10, 6);
    set_range_colors(book(), 2, 2, make_columns_word(0, 5), make_sheets_word(1, 1), 2, 5, 0);
    set_view_zoom(view_, 50);
    set_view_cursor(view_, 9, 5);
    redraw();
    const Widget pane = view_->main_pane.widget;
    const int top = cell_y(2);
    ASSERT_LT(top * 100 / 50, row_y_offset(view_, &view_->main_pane, 2)) << "the case needs an odd offset";
    const unsigned long coloured = pixel(pane, cell_x(1) + 4, top);
    ASSERT_EQ(coloured, palette(5));
    // The server clears the rectangle down to row 2's first pixel row and
    // reports it exposed.
    XClearArea(display_, XtWindow(pane), 0, 0, 0, static_cast<unsigned>(top + 1), True);
    settle();
    EXPECT_EQ(pixel(pane, cell_x(1) + 4, top), coloured);
}

TEST_F(Painting, AtZoomFiftyHiddenDecoratedRowsAndAWindowOffTheScreenRaiseNoError) {
    fill_sheet(30, 12);
    set_note(book(), 1, 4, 1, "a note", 0);
    set_range_bottom_border(book(), 4, 4, make_columns_word(0, 11), make_sheets_word(1, 1), 3, 5, 0);
    set_view_zoom(view_, 50);
    settle();
    int before = 0, after = 0;
    hide_rows(book(), 1, 4, 4, &before, &after);
    row_sizes_changed(book(), 4);
    redraw();
    const Widget pane = view_->main_pane.widget;
    // Row 5 starts where row 4 would have: its top is not row 4's border.
    const unsigned long border = palette(3);
    EXPECT_NE(pixel(pane, cell_x(2) + 3, cell_y(5)), border);
    // Partly off the right edge of the screen every decorated cell is still
    // scaled in (the image is made, not read from the window).
    const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
    XMoveWindow(display_, XtWindow(window_->shell), screen_width - 300, 50);
    settle(50);
    redraw();
    repaint_pane(view_, &view_->main_pane);
    settle();
    EXPECT_TRUE(x_errors.empty());
}

TEST_F(Painting, ALongMessageIsCutToTheBuffer) {
    const std::string text(10000, 'x');
    set_message_line_format(book(), "%s and more", text.c_str());
    char* shown = XmTextFieldGetString(window_->messageText);
    EXPECT_EQ(strlen(shown), 4095u);
    XtFree(shown);
}

TEST_F(Painting, GraphPixmapsCoverGraphsOneToAHundred) {
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(new_graph(book()), n);
    ASSERT_TRUE(set_chart_cell(book(), 1, 2, 1, 100, nullptr));
    EXPECT_EQ(update_graph_pixmap(window_, 100, 0), 1);
    EXPECT_NE(window_->graph_pixmaps[100], 0u);
    EXPECT_EQ(update_graph_pixmap(window_, 101, 0), 0);
    EXPECT_EQ(update_graph_pixmap(window_, 0, 0), 0);
    // Nothing shows graph 99: it gets no pixmap.
    EXPECT_EQ(update_graph_pixmap(window_, 99, 0), 1);
    EXPECT_EQ(window_->graph_pixmaps[99], 0u);
    EXPECT_EQ(graph_number_at_cell(window_, 1, 2, 1), 100);
    redraw();
    reset_window_workbook(window_);
    EXPECT_EQ(window_->graph_pixmaps[100], 0u) << "freed on reset";
}

// A graph whose ranges name no sheet reads the cells of the sheet shown. A
// number typed on another sheet draws its chart again from that sheet's
// cells; once the chart's own sheet is shown again, its cell shows the
// chart of that sheet's cells, as before, not the one drawn meanwhile.
TEST_F(Painting, AChartOfRangesWithoutASheetIsDrawnForTheSheetShown) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    for (int row = 1; row <= 3; ++row) number(row, 0, row);
    ASSERT_EQ(new_graph(book()), 1);
    set_graph_type(book(), 1, 4);
    set_dataset_y_range(book(), 1, 0, "A1..A3");
    ASSERT_TRUE(set_chart_cell(book(), 1, 2, 2, 1, nullptr));
    set_view_cursor(view_, 6, 0);
    redraw();
    settle(200);
    const std::vector<unsigned long> before = image_of(view_->main_pane.widget);

    show_sheet_in_view(view_, 2);
    set_view_cursor(view_, 1, 0);
    focus_pane();
    type_text("9");
    key(XK_Return);
    settle(200);
    ASSERT_EQ(window_->graph_pixmap_sheets[1], 2) << "not drawn again for the other sheet";

    show_sheet_in_view(view_, 1);
    redraw();
    settle(200);
    EXPECT_TRUE(image_of(view_->main_pane.widget) == before) << "the chart shows the other sheet's cells";
}

TEST_F(Painting, WhileRepaintIsSuspendedCellsAreNotDrawnButButtonsAre) {
    const Widget pane = view_->main_pane.widget;
    set_view_cursor(view_, 10, 5);
    const unsigned long before = pixel(pane, cell_x(1) + 5, cell_y(1) + 5);
    set_repaint_suppressed(book(), 1);
    set_range_colors(book(), 1, 1, make_columns_word(1, 1), make_sheets_word(1, 1), 2, 4, 0);
    repaint_cell(book(), 1, 1, 1);
    repaint_range(book(), 1, 5, make_columns_word(0, 5), make_sheets_word(1, 1));
    EXPECT_EQ(pixel(pane, cell_x(1) + 5, cell_y(1) + 5), before);
    set_repaint_suppressed(book(), 0);
    repaint_cell(book(), 1, 1, 1);
    EXPECT_EQ(pixel(pane, cell_x(1) + 5, cell_y(1) + 5), palette(4));
    // A range on another sheet leaves this view alone.
    set_range_colors(book(), 1, 1, make_columns_word(2, 2), make_sheets_word(1, 1), 2, 4, 0);
    repaint_range(book(), 1, 1, make_columns_word(2, 2), make_sheets_word(2, 3));
    EXPECT_NE(pixel(pane, cell_x(2) + 5, cell_y(1) + 5), palette(4));
}

TEST_F(Painting, AsNeededEvaluatesOnlyTheFormulasShown) {
    number(1, 0, 5);
    const int below = view_->main_pane.last_row + 40;
    ASSERT_TRUE(set_cell_formula(book(), 1, 2, 0, 1, "=A1*2", nullptr, nullptr));
    ASSERT_TRUE(set_cell_formula(book(), 1, below, 0, 1, "=A1*3", nullptr, nullptr));
    set_recalc_method(book(), RECALC_AS_NEEDED);
    redraw();
    number(1, 0, 7);
    RangeRef changed;
    make_range(&changed, 1, 1, 0, 1, 1, 0, 0);
    add_changed_range(book(), changed);
    recalc_workbook(book());
    settle();
    const CellRecord* shown = find_cell(book(), 1, 2, 0);
    const CellRecord* hidden = find_cell(book(), 1, below, 0);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(shown->flags & CELL_VISITED);
    EXPECT_DOUBLE_EQ(shown->value.number, 14);
    EXPECT_FALSE(hidden->flags & CELL_VISITED) << "not shown, not evaluated";
    goto_cell(view_, below, 0);
    settle();
    EXPECT_TRUE(hidden->flags & CELL_VISITED);
    EXPECT_DOUBLE_EQ(hidden->value.number, 21);
}

}  // namespace
