// Chart texts: the markup of text blocks, measuring, drawing on X (turned
// text reads upwards) and printing in the device font of the orientation.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <vector>

#include "charts/graph_context.h"
#include "charts/shapes.h"
#include "charts/text.h"
#include "model/qlg_error.h"
#include "output/print_engine.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/toolkit_setup.h"

namespace {

// Exercises chart texts from markup to paper: a block is built from markup and read back through
// its dump, drawn on an X pixmap whose pixels are examined, and printed to PostScript through a
// print job. The markup tests pick the run texts out of the dump, so they depend on its layout of
// parentheses and line ends. The drawing tests share a fixture whose colours, pixmap and graphics
// context must exist before anything is drawn or read back.
std::string dumped(GraphObject* o) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    send_message(o, OBJ_DUMP, {file});
    // The stream settles buffer and size only when it is flushed or closed, so the close comes
    // before the string is made. The buffer then belongs to the caller, hence the free.
    fclose(file);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// The run texts of a dump in their order.
std::vector<std::string> runs_of(const std::string& dump) {
    std::vector<std::string> runs;
    // An empty run is dumped as () and gives an empty string. Going on from the end of a run keeps
    // an escaped parenthesis inside it from being taken for the start of another.
    for (size_t p = dump.find('('); p != std::string::npos; p = dump.find('(', p + 1)) {
        if (dump.compare(p, 2, "( ") == 0) continue;  // a container's opening
        const size_t end = dump.find(")\n", p);
        if (end == std::string::npos) break;
        runs.push_back(dump.substr(p + 1, end - p - 1));
        p = end;
    }
    return runs;
}

// Links join neighbouring runs, so each case expects one link fewer than runs: H_2O has 3 runs and
// 2 links. A line break may be a real newline or a backslash followed by n, and a closing brace
// with no open group is plain text.
TEST(TextMarkup, RunsOfTheExamples) {
    set_quiet_error_reporting(1);
    const struct {
        const char* markup;
        std::vector<std::string> runs;
        int links;
    } cases[] = {
        {"2x10^{5}", {"2x10", "5"}, 1},
        {"H_2O", {"H", "2", "O"}, 2},
        {"a\\nb", {"a", "b"}, 1},
        {"^a\\nbb", {"a", "bb"}, 1},
        {"a}", {"a"}, 0},
        {"\\%", {"%"}, 0},
        {"plain", {"plain"}, 0},
        {"Title\n", {"Title", ""}, 1},  // a last empty line keeps its height
    };
    for (const auto& c : cases) {
        GraphObject* block = create_text_block(0, 0, 1, 0, c.markup, colour_slot_by_index(2), 3, 1, 3);
        const std::string dump = dumped(block);
        EXPECT_EQ(runs_of(dump), c.runs) << c.markup;
        EXPECT_EQ(count_of(dump, "( LINK"), c.links) << c.markup;
        // A block of a single run comes back as the bare text object, without a link around it.
        EXPECT_EQ(is_text_object(block), c.links == 0) << c.markup;
        obj_destroy(block);
    }
    EXPECT_FALSE(error_was_reported());
    set_quiet_error_reporting(0);
}

// Each case must leave both a message and a usable block, which is why the pointer is checked as
// well.
TEST(TextMarkup, MisplacedCommandsAreReportedAndTheBlockIsStillBuilt) {
    const struct {
        const char* markup;
        int message;
    } cases[] = {{"_x", GR_TEXT_BEG_WITH_SUBSCR}, {"ab_", GR_TEXT_END_WITH_SUBSCR}, {"ab^", GR_TEXT_END_WITH_SUPER},
                 {"ab\\", GR_TEXT_END_WITH_BSLASH}, {"a{b", GR_MISMATCHED_BRACES}, {"a^}b", GR_MISPLACED_CL_BRACE},
                 {"a^\nb", GR_MISPLACED_NL}};
    for (const auto& c : cases) {
        set_quiet_error_reporting(1);
        GraphObject* block = create_text_block(0, 0, 1, 0, c.markup, colour_slot_by_index(2), 3, 1, 3);
        EXPECT_EQ(last_reported_message(), c.message) << c.markup;
        ASSERT_NE(block, nullptr);
        obj_destroy(block);
    }
    set_quiet_error_reporting(0);
}

TEST(TextOutput, PostScriptStringsAreEscaped) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    dump_text("a(b)\\c\td\ne", file);
    dump_text(nullptr, file);
    fclose(file);
    EXPECT_EQ(std::string(buffer, size), "(a\\(b\\)\\\\c\\td\\ne)\n()\n");
    free(buffer);
}

class TextDrawing : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The pixel test in ink compares 24 bits with pure red, eight bits for each component,
        // which shallower screens cannot deliver.
        if (DefaultDepth(display, DefaultScreen(display)) < 24) GTEST_SKIP() << "needs a true-colour screen";
        XColor red = {}, white = {};
        red.red = 65535;
        white.red = white.green = white.blue = 65535;
        const Colormap map = DefaultColormap(display, DefaultScreen(display));
        XAllocColor(display, map, &red);
        XAllocColor(display, map, &white);
        load_graph_colour(display, red.pixel, 1);
        load_graph_colour(display, white.pixel, 3);
        set_current_graph_colours(colour_slot_by_index(3), colour_slot_by_index(1));
        set_current_graph_font(3, 1, 3);
        set_bbox_with_decorations(1);
        set_identity_matrix(&identity);
        pixmap = XCreatePixmap(display, DefaultRootWindow(display), kSize, kSize,
                               static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
        gc = XCreateGC(display, pixmap, 0, nullptr);
        XSetForeground(display, gc, white.pixel);
        XFillRectangle(display, pixmap, gc, 0, 0, kSize, kSize);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that stopped half way, when these two may still be
        // unset.
        if (gc) XFreeGC(display, gc);
        if (pixmap) XFreePixmap(display, pixmap);
    }
    // The red pixels of the area, as rows of '#' and '.'.
    std::vector<std::string> ink(int x, int y, int w, int h) {
        // The area must lie inside the pixmap, or the server refuses the request. Only pixels of
        // exactly full red count, with the bits above the lower 24 masked off, and the result is
        // indexed by row first.
        XImage* image = XGetImage(display, pixmap, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                                  ZPixmap);
        std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if ((XGetPixel(image, i, j) & 0xffffff) == 0xff0000) rows[static_cast<size_t>(j)][static_cast<size_t>(i)] = '#';
        XDestroyImage(image);
        return rows;
    }
    void draw(GraphObject* text) {
        BoundingBox box;
        init_empty_box(&box);
        obj_bbox(text, &box, &identity);
        obj_draw_x(text, &identity, display, pixmap, gc, nullptr);
        XSync(display, False);
    }

    static constexpr int kSize = 200;
    Matrix2D identity;
    Pixmap pixmap = None;
    GC gc = nullptr;
};

TEST_F(TextDrawing, TurnedTextIsTheUprightTextTurnedToReadUpwards) {
    int w = 0, ascent = 0, descent = 0;
    measure_text("Fig", 3, 1, 3, &w, &ascent, &descent);
    const int h = ascent + descent;
    ASSERT_GT(w, 5);
    // The position is the start of the baseline, so adding the ascent puts the top row at y 10,
    // where the area read back begins.
    GraphObject* upright = create_text(10, 10 + ascent, "Fig", colour_slot_by_index(1), 3, 1, 3);
    GraphObject* turned = create_directed_text(100, 150, 0, 1, "Fig", colour_slot_by_index(1), 3, 1, 3);
    draw(upright);
    draw(turned);
    const std::vector<std::string> flat = ink(10, 10, w, h);
    // The turned text's baseline is the column at x 100; its top edge is w
    // above the position.
    const std::vector<std::string> up = ink(100 - ascent, 150 - w, h, w);
    int inked = 0;
    // A quarter turn sends column i of the upright text to row w - 1 - i, and row j to column j.
    // With w 20, the leftmost column 0 lands in the bottom row 19, where the upward reading
    // begins.
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            inked += flat[static_cast<size_t>(j)][static_cast<size_t>(i)] == '#';
            EXPECT_EQ(up[static_cast<size_t>(w - 1 - i)][static_cast<size_t>(j)], flat[static_cast<size_t>(j)][static_cast<size_t>(i)])
                << i << "," << j;
        }
    // Two blank areas would match as well, so some ink is required.
    EXPECT_GT(inked, 10);
    // Its box is tall on the device: x from -ascent to descent, y up from the position.
    BoundingBox box;
    init_empty_box(&box);
    obj_bbox(turned, &box, &identity);
    EXPECT_FLOAT_EQ(box.maximum.x - box.minimum.x, static_cast<float>(h));
    EXPECT_FLOAT_EQ(box.maximum.y - box.minimum.y, static_cast<float>(w));
    EXPECT_FLOAT_EQ(box.maximum.y, 150.0f);
    obj_destroy(upright);
    obj_destroy(turned);
}

TEST_F(TextDrawing, ARaisedGroupSitsHigherAndALineBreakGoesBelow) {
    // Chart coordinates have y up: a device matrix that turns y over.
    Matrix2D device = {1, 0, 0, 0, -1, 200};
    // Wipes the pixmap, draws the block alone and gives the first inked row within the columns
    // from from_x up to, but not including, to_x. Rows count downwards, so a smaller result means
    // higher up; chart y 100 falls on row 200 - 100 = 100.
    auto top_of_ink = [&](GraphObject* block, int from_x, int to_x) {
        XSetForeground(display, gc, colour_slot_pixel(colour_slot_by_index(3)));
        XFillRectangle(display, pixmap, gc, 0, 0, kSize, kSize);
        BoundingBox box;
        init_empty_box(&box);
        obj_bbox(block, &box, &device);
        obj_draw_x(block, &device, display, pixmap, gc, nullptr);
        XSync(display, False);
        const std::vector<std::string> rows = ink(from_x, 0, to_x - from_x, kSize);
        for (size_t j = 0; j < rows.size(); ++j)
            if (rows[j].find('#') != std::string::npos) return static_cast<int>(j);
        return -1;
    };
    int w = 0, a = 0, d = 0;
    measure_text("2x10", 3, 1, 3, &w, &a, &d);
    GraphObject* raised = create_text_block(20, 100, 1, 0, "2x10^{5}", colour_slot_by_index(1), 3, 1, 3);
    // The two windows leave a gap so that ink of one run is not measured with the other: for w 30
    // they cover columns 20 to 48 and 51 to 69.
    const int base_top = top_of_ink(raised, 20, 20 + w - 1);
    const int script_top = top_of_ink(raised, 20 + w + 1, 20 + w + 20);
    EXPECT_LT(script_top, base_top - 3);  // half its height higher
    obj_destroy(raised);
    GraphObject* lines = create_text_block(20, 100, 1, 0, "a\\nb", colour_slot_by_index(1), 3, 1, 3);
    measure_text("a", 3, 1, 3, &w, &a, &d);
    const int first = top_of_ink(lines, 20, 20 + w);
    // The pixmap still holds the block from the call above, so its lowest inked row can be read
    // without drawing again.
    XImage* image = XGetImage(display, pixmap, 20, 0, static_cast<unsigned>(w), kSize, AllPlanes, ZPixmap);
    int last_row = -1;
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < w; ++i)
            if ((XGetPixel(image, i, j) & 0xffffff) == 0xff0000) last_row = j;
    XDestroyImage(image);
    EXPECT_GT(last_row, first + a + d);  // the second line lies a line lower, at the same left edge
    obj_destroy(lines);
}

// Collecting comes before drawing and registers the fonts in list order, which makes the upright
// one index 0 and the turned one index 1.
TEST_F(TextDrawing, PrintedInTheDeviceFontOfItsOrientation) {
    GraphObject* list = create_display_list();
    obj_add(list, create_text(100, 100, "Across", colour_slot_by_index(1), 3, 1, 3));
    obj_add(list, create_directed_text(50, 300, 0, 1, "Upwards", colour_slot_by_index(1), 3, 1, 3));
    obj_add(list, create_text(100, 400, nullptr, colour_slot_by_index(1), 3, 2, 3));  // registers nothing
    auto* job = new PrintJob();
    job->colour_table[1][0] = 65535;
    obj_collect(list, display, pixmap, job);
    // The text without a string asks for 3, 2, 3 where the others ask for 3, 1, 3, so registering
    // it would give 3 fonts.
    EXPECT_EQ(job->font_count, 2);
    EXPECT_EQ(print_font_index(job, 3, 1, 3, 1, 1, 0), 0);
    EXPECT_EQ(print_font_index(job, 3, 1, 3, 1, 1, 1), 1);
    {
        PsDocument doc({{"Helvetica", 12, 4, 0, 1}, {"Helvetica", 12, 4, 0, 2}});
        job->context = doc.context();
        output_begin_page(job->context);
        output_translate(job->context, 0, 700);
        obj_draw_output(list, &identity, display, pixmap, gc, job);
        output_end_page(job->context);
        const std::string text = doc.finish();
        // The context came from doc, which ends with this block, while the job lives on until its
        // delete.
        job->context = nullptr;
        EXPECT_NE(text.find("(Across) show"), std::string::npos);
        EXPECT_NE(text.find("90 rotate"), std::string::npos);
        EXPECT_NE(text.find("(Upwards) show"), std::string::npos);
        ASSERT_TRUE(prints_cleanly(doc.path()));
        EXPECT_NE(read_back_text(doc.path()).find("Across"), std::string::npos);
    }
    delete job;
    obj_destroy(list);
}

}  // namespace
