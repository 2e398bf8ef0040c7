// Chart objects drawn on a real X pixmap and read back with XGetImage, and
// the same scene printed through the PostScript driver and rendered by
// Ghostscript.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "charts/graph_context.h"
#include "charts/shapes.h"
#include "model/qlg_error.h"
#include "output/print_engine.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/toolkit_setup.h"

namespace {

// Side of both the pixmap and the image read back from it, so a probe's x and y must stay within 0
// to 199.
constexpr int kSize = 200;
// These are 0xRRGGBB values, the form in which at() returns a pixel, so probes can compare against
// them directly.
constexpr int kRed = 0xff0000, kBlue = 0x0000ff, kWhite = 0xffffff, kBlack = 0x000000, kGreen = 0x00ff00;
// The values are slot numbers: SetUp uses them to index its colours array and to load the slots,
// and the print test copies the same numbers into the job's colour table. Numbering starts at 1,
// and GREEN doubles as the upper bound of both loops, so a new colour has to go after it and the
// bounds have to move.
enum Slot { RED = 1, BLUE = 2, WHITE = 3, BLACK = 4, GREEN = 5 };

// Fixture that gives each test a white pixmap, five known colours and a GC. A test builds one
// object tree, passes its root to draw() and then probes single pixels with at(). The root handed
// to draw() is destroyed in TearDown, so a test must neither destroy it nor draw the same root
// twice.
class DrawingTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // A skip or fatal failure inside the base SetUp only leaves that function, so it has to be
        // checked here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        if (DefaultDepth(display, DefaultScreen(display)) < 24) GTEST_SKIP() << "needs a true-colour screen";
        // Entry 0 is a placeholder that keeps the array aligned with Slot; the loop starts at 1.
        const int colours[] = {0, kRed, kBlue, kWhite, kBlack, kGreen};
        for (int i = 1; i <= GREEN; ++i) {
            XColor c = {};
            // X colour channels have 16 bits. Multiplying by 257 maps 0 to 0 and 255 to 65535, so
            // full intensity stays full.
            c.red = static_cast<unsigned short>(((colours[i] >> 16) & 255) * 257);
            c.green = static_cast<unsigned short>(((colours[i] >> 8) & 255) * 257);
            c.blue = static_cast<unsigned short>((colours[i] & 255) * 257);
            XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &c);
            load_graph_colour(display, c.pixel, i);
        }
        set_current_graph_colours(colour(WHITE), colour(BLACK));
        create_pattern_bitmaps(display);
        create_marker_bitmaps(display);
        set_bbox_with_decorations(1);
        set_identity_matrix(&identity);
        set_quiet_error_reporting(1);
        clear_graph_error();
        pixmap = XCreatePixmap(display, DefaultRootWindow(display), kSize, kSize,
                               static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
        gc = XCreateGC(display, pixmap, 0, nullptr);
        // Without this, copies made through the GC would queue GraphicsExpose or NoExpose events
        // that no test reads.
        XSetGraphicsExposures(display, gc, False);
        XSetForeground(display, gc, colour_slot_pixel(colour(WHITE)));
        XFillRectangle(display, pixmap, gc, 0, 0, kSize, kSize);
        // The blue background is what the marker test expects to see inside an open marker, while
        // the pixmap itself has just been filled white. The two must differ for that test to tell
        // a painted background from untouched paper.
        XSetBackground(display, gc, colour_slot_pixel(colour(BLUE)));
    }
    // Runs after a skipped SetUp as well, which is why each resource is tested against its empty
    // initial value before it is released.
    void TearDown() override {
        for (GraphObject* o : scene) obj_destroy(o);
        if (image) XDestroyImage(image);
        if (gc) XFreeGC(display, gc);
        if (pixmap) XFreePixmap(display, pixmap);
        set_quiet_error_reporting(0);
    }

    ColourSlot* colour(int i) { return colour_slot_by_index(i); }
    // Measures the object (as every drawing entry does first), draws it
    // with the identity matrix (world units are pixels) and reads back.
    void draw(GraphObject* o, const BoundingBox* clip = nullptr) {
        // Registers only the root for TearDown; children that were added to a list, clip or link
        // are not entered separately.
        scene.push_back(o);
        BoundingBox box;
        init_empty_box(&box);
        obj_bbox(o, &box, &identity);
        obj_draw_x(o, &identity, display, pixmap, gc, clip);
        XSync(display, False);
        // A second draw() replaces the earlier image, so at() refers to the latest drawing. Before
        // the first draw() there is no image, and at() must not be called.
        if (image) XDestroyImage(image);
        image = XGetImage(display, pixmap, 0, 0, kSize, kSize, AllPlanes, ZPixmap);
    }
    // The mask drops any bits above the 24 colour bits, such as those of a 32-bit visual, which
    // would otherwise spoil the comparison with the k constants.
    int at(int x, int y) const { return static_cast<int>(XGetPixel(image, x, y) & 0xffffff); }
    // Builds a rectangle with no visible outline: line style 1 draws no line, so the black passed
    // with it does not show and the fill reaches the edges. Pattern 2 is the solid fill; the
    // stipple colour matters for a pattern such as 8, where it fills the places between the set
    // bits.
    GraphObject* rectangle(float x1, float y1, float x2, float y2, int fill, int pattern = 2,
                           ColourSlot* stipple = nullptr) {
        return create_rectangle(x1, y1, x2, y2, line_style_by_index(1), 1, colour(BLACK), marker_by_index(1),
                                fill_pattern_by_index(pattern), colour(fill), stipple);
    }

    Matrix2D identity;
    Pixmap pixmap = None;
    GC gc = nullptr;
    XImage* image = nullptr;
    std::vector<GraphObject*> scene;
};

TEST_F(DrawingTest, DashedLinesAlternateAndWideLinesAreWide) {
    GraphObject* dashed = create_line_segment(10, 50, 190, 50, line_style_by_index(3), 1, colour(RED), marker_by_index(1));
    GraphObject* wide = create_line_segment(10, 100, 190, 100, line_style_by_index(2), 4, colour(RED), marker_by_index(1));
    GraphObject* list = create_display_list();
    obj_add(list, dashed);
    obj_add(list, wide);
    draw(list);
    int on = 0, changes = 0;
    for (int x = 20; x < 180; ++x) {
        on += at(x, 50) == kRed;
        // Counts each switch between red and not red, so one dash contributes two. About 26 dashes
        // give some 52 switches, which leaves slack above the limit of 40, while a solid line
        // would give none.
        changes += (at(x, 50) == kRed) != (at(x + 1, 50) == kRed);
    }
    EXPECT_GT(changes, 40);  // dashes of 2 with gaps of 4: 160 pixels hold ~26 dashes
    EXPECT_GT(on, 30);       // round caps widen each dash by a pixel or so
    EXPECT_LT(on, 110);
    for (int y = 98; y <= 101; ++y) EXPECT_EQ(at(100, y), kRed) << y;
    EXPECT_EQ(at(100, 95), kWhite);
    EXPECT_EQ(at(100, 105), kWhite);
    EXPECT_FALSE(error_was_reported());
}

// The start angle is larger than the end angle, so the sweep must pass through zero and span 20
// degrees. Taken the other way round it would span 340 degrees, and the white probes would turn
// red. Those probes are within the radius of 80: (156, 121) is about 60 from the centre, so only
// its angle keeps it white.
TEST_F(DrawingTest, AWedgeFromThreeHundredFiftyToTenDegreesCoversZero) {
    const float degree = static_cast<float>(std::numbers::pi / 180);
    draw(create_wedge(100, 100, 80, 350 * degree, 10 * degree, line_style_by_index(1), 1, colour(BLACK),
                      fill_pattern_by_index(2), colour(RED), nullptr));
    EXPECT_EQ(at(170, 100), kRed);                           // 0 degrees
    EXPECT_EQ(at(170, 108), kRed);                           // +6 degrees
    EXPECT_EQ(at(170, 92), kRed);                            // -6 degrees
    EXPECT_EQ(at(156, 121), kWhite);                         // 20 degrees
    EXPECT_EQ(at(40, 100), kWhite);                          // 180 degrees
}

TEST_F(DrawingTest, AStippledPolygonFollowsThePatternBitsOverItsBackground) {
    // Pattern 8 sets bits 1, 5, 9, 13 of row 1 and 3, 7, 11, 15 of row 3
    // (of every four rows); the rest shows the stipple background.
    draw(rectangle(0, 0, 40, 40, RED, 8, colour(BLUE)));
    // With bits set where x and y are both 1, or both 3, modulo 4, (21, 5) gives 1 and 1 and is
    // red, and (20, 20) gives 0 and 0 and is blue. (17, 1) checks the repeat after 16 columns.
    // (45, 5) would hit a set bit but lies beyond the edge at 40, so it stays white.
    const struct {
        int x, y, colour;
    } probes[] = {{1, 1, kRed}, {5, 1, kRed}, {17, 1, kRed}, {0, 1, kBlue}, {1, 0, kBlue}, {3, 3, kRed},
                  {2, 3, kBlue}, {3, 7, kRed}, {21, 5, kRed}, {39, 39, kRed},  {20, 20, kBlue}, {45, 5, kWhite}};
    for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(DrawingTest, APolygonWithoutFillDrawsItsOutlineOnly) {
    // Fill pattern 1 means no fill, so the blue given here must not appear; line style 2 draws the
    // solid outline.
    draw(create_rectangle(20, 20, 60, 60, line_style_by_index(2), 1, colour(RED), marker_by_index(1),
                          fill_pattern_by_index(1), colour(BLUE), nullptr));
    EXPECT_EQ(at(20, 40), kRed);
    EXPECT_EQ(at(40, 40), kWhite);
}

TEST_F(DrawingTest, MarkersSitOnTheirHotSpots) {
    // Open square 2 and filled square 13, 7 x 7 with the hot spot (3, 3):
    // the open one shows the GC background inside, nothing outside its mask.
    GraphObject* list = create_display_list();
    obj_add(list, create_marker(30, 30, marker_by_index(2), colour(RED)));
    obj_add(list, create_marker(60, 30, marker_by_index(13), colour(RED)));
    draw(list);
    // A hot spot of (3, 3) in a 7 x 7 bitmap puts the marker at 30 on pixels 27 to 33 and the one
    // at 60 on 57 to 63. The white probes at 26, 34, 56 and 64 are the first pixels outside.
    const struct {
        int x, y, colour;
    } probes[] = {{27, 27, kRed}, {33, 33, kRed}, {28, 30, kRed}, {30, 30, kBlue}, {29, 29, kBlue},
                  {34, 30, kWhite}, {26, 30, kWhite}, {60, 30, kRed}, {57, 27, kRed}, {63, 33, kRed},
                  {64, 30, kWhite}, {56, 30, kWhite}};
    for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(DrawingTest, AMarkerOnAVerticalDirectionDrawsItsAlternate) {
    GraphObject* list = create_display_list();
    obj_add(list, create_oriented_marker(100, 100, 0, 1, marker_by_index(7), colour(RED)));  // as 9: 2 x 8
    obj_add(list, create_oriented_marker(150, 100, 1, 0, marker_by_index(7), colour(RED)));  // itself: 4 x 2
    obj_add(list, create_oriented_marker(30, 100, 0, -1, marker_by_index(11), colour(RED))); // as 9
    draw(list);
    // The upright form covers x 100 to 101 and y 100 to 107. Marker 7 in its own 4 x 2 form would
    // reach x = 103, so the white pixel at (103, 100) shows that the alternate was drawn.
    EXPECT_EQ(at(100, 107), kRed);
    EXPECT_EQ(at(101, 100), kRed);
    EXPECT_EQ(at(103, 100), kWhite);
    EXPECT_EQ(at(153, 101), kRed);
    EXPECT_EQ(at(150, 103), kWhite);
    EXPECT_EQ(at(31, 107), kRed);
    EXPECT_EQ(at(36, 100), kWhite);
}

TEST_F(DrawingTest, ALineWithoutStyleDrawsOnlyItsMarkers) {
    GraphObject* scatter = create_line(line_style_by_index(1), 1, colour(GREEN), marker_by_index(14), 0);
    obj_add(scatter, create_point(40, 40, 0, 0));
    obj_add(scatter, create_point(120, 40, 0, 0));
    draw(scatter);
    EXPECT_EQ(at(40, 40), kGreen);
    EXPECT_EQ(at(120, 40), kGreen);
    // Halfway between the two points, where a connecting line would pass.
    EXPECT_EQ(at(80, 40), kWhite);
}

TEST_F(DrawingTest, AClipCutsItsContent) {
    // The first argument is the content and the second the region that limits it. The region is
    // not painted itself, so its blue must not show. The probes at 59 and 61 avoid the boundary at
    // 60.
    draw(create_clip(rectangle(0, 0, 100, 100, RED), rectangle(20, 20, 60, 60, BLUE)));
    EXPECT_EQ(at(40, 40), kRed);
    EXPECT_EQ(at(10, 10), kWhite);
    EXPECT_EQ(at(80, 80), kWhite);
    EXPECT_EQ(at(59, 59), kRed);
    EXPECT_EQ(at(61, 40), kWhite);
}

TEST_F(DrawingTest, ALinkDrawsItsChildAtTheAnchors) {
    GraphObject* link = create_link(rectangle(50, 50, 100, 100, RED));
    // The first pair of fractions picks a point on the link's own child, the second a point on the
    // attached one, and the two are made to coincide. Here (1.0, 0.5) of the box 50 to 100 is
    // (100, 75), and (0.0, 0.5) of the 20 x 10 rectangle is (0, 5), so it moves by (100, 70).
    send_message(link, OBJ_ATTACH, {rectangle(0, 0, 20, 10, BLUE), 1.0, 0.5, 0.0, 0.5});
    draw(link);
    EXPECT_EQ(at(75, 75), kRed);
    EXPECT_EQ(at(110, 75), kBlue);   // x 100..120, y 70..80
    EXPECT_EQ(at(110, 65), kWhite);
    EXPECT_EQ(at(10, 5), kWhite);    // not where it was made
}

TEST_F(DrawingTest, ADisplayListOutsideTheClipBoxDrawsNothing) {
    GraphObject* list = create_display_list();
    obj_add(list, rectangle(10, 10, 50, 50, RED));
    // A child that is measured but answers no drawing message: reached, it
    // would be reported.
    obj_add(list, create_point(20, 20, 0, 0));
    BoundingBox box;
    // The box starts at 100 while the list ends at 50, so they do not meet in x or y.
    box.minimum = {100, 100, -1, VECTOR_VALID};
    box.maximum = {200, 200, 1, VECTOR_VALID};
    box.valid = 1;
    draw(list, &box);
    EXPECT_EQ(at(20, 20), kWhite);
    EXPECT_FALSE(error_was_reported());
}

// ---- the same scene on paper ----

TEST_F(DrawingTest, ThePrintedSceneShowsTheSameShapes) {
    const float degree = static_cast<float>(std::numbers::pi / 180);
    GraphObject* list = create_display_list();
    obj_add(list, create_wedge(100, 100, 80, 350 * degree, 10 * degree, line_style_by_index(1), 1, colour(BLACK),
                               fill_pattern_by_index(2), colour(RED), nullptr));
    obj_add(list, rectangle(0, 0, 40, 40, RED, 8, colour(BLUE)));
    obj_add(list, create_clip(rectangle(0, 150, 60, 200, RED), rectangle(10, 160, 30, 180, BLUE)));
    GraphObject* link = create_link(rectangle(120, 150, 140, 170, GREEN));
    send_message(link, OBJ_ATTACH, {rectangle(0, 0, 20, 10, BLUE), 1.0, 0.5, 0.0, 0.5});
    obj_add(list, link);
    obj_add(list, create_marker(180, 30, marker_by_index(13), colour(GREEN)));
    GraphObject* dashed = create_line_segment(10, 130, 190, 130, line_style_by_index(3), 2, colour(BLACK),
                                              marker_by_index(1));
    obj_add(list, dashed);
    // Drawing on the screen comes first: it measures the tree, supplies the image for the screen
    // half of the probes and registers the list for TearDown.
    draw(list);

    auto* job = new PrintJob();
    for (int i = 1; i <= GREEN; ++i) {
        // The job looks colours up by slot number, so each entry keeps the index of its slot.
        job->colour_table[i][0] = colour(i)->x_colour.red;
        job->colour_table[i][1] = colour(i)->x_colour.green;
        job->colour_table[i][2] = colour(i)->x_colour.blue;
    }
    // Collecting precedes opening the document, because the patterns the scene needs must be named
    // when the PostScript output is created.
    obj_collect(list, display, pixmap, job);
    ASSERT_EQ(job->pattern_count, 1);  // pattern 8 as driver pattern 7; solid fills need none
    {
        PsDocument doc({{"Helvetica", 10}}, {7});
        job->context = doc.context();
        ASSERT_NE(job->context, nullptr);
        output_begin_page(job->context);
        output_translate(job->context, 100, 700);  // pixel (x, y) lands on the page at (100 + x, 700 - y)
        obj_draw_output(list, &identity, display, pixmap, gc, job);
        output_end_page(job->context);
        doc.finish();
        // The context was obtained from doc, so the job lets go of it before being deleted further
        // down.
        job->context = nullptr;
        ASSERT_TRUE(prints_cleanly(doc.path()));
        Picture page;
        ASSERT_TRUE(render_page(doc.path(), 1, &page));
        // Reads the middle of a pixel's square on the page. Page y grows upward, so pixel row y
        // lies between 699 - y and 700 - y; (170, 100) is read at (270.5, 599.5).
        auto paper = [&](double x, double y) { return page.at(100 + x + 0.5, 700 - y - 0.5); };
        // The same probes as on the screen, where they do not depend on the
        // device's raster.
        const struct {
            int x, y, colour;
        } probes[] = {{170, 100, kRed}, {150, 100, kRed}, {156, 121, kWhite}, {60, 100, kWhite},
                      {20, 170, kRed},  {5, 155, kWhite}, {45, 170, kWhite},  {130, 160, kGreen},
                      {150, 160, kBlue}, {150, 150, kWhite}, {180, 30, kGreen}, {100, 60, kWhite}};
        for (const auto& p : probes) {
            EXPECT_EQ(paper(p.x, p.y), p.colour) << p.x << "," << p.y;
            EXPECT_EQ(at(p.x, p.y), p.colour) << "screen " << p.x << "," << p.y;
        }
        // The stippled square holds only the pattern's colour and its
        // background, the background the most.
        int red = 0, blue = 0, other = 0;
        // Starts 2 units inside the 40 x 40 square so that its edges cannot add blended colours.
        // The pattern sets 8 of every 64 bits, a ratio of 1 red to 7 blue, and the limit of 3
        // leaves room for a different raster.
        for (int y = 2; y < 38; ++y)
            for (int x = 2; x < 38; ++x) {
                const int c = paper(x, y);
                red += c == kRed;
                blue += c == kBlue;
                other += c != kRed && c != kBlue;
            }
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 3 * red);
        EXPECT_EQ(other, 0);
        // The dashed line is broken on paper too.
        int on = 0;
        for (int x = 20; x < 180; ++x) on += paper(x, 130) == kBlack;
        // Of 160 samples a solid line would give 160 and a missing one 0; both fall outside the
        // limits.
        EXPECT_GT(on, 20);
        EXPECT_LT(on, 150);
    }
    delete job;
    EXPECT_FALSE(error_was_reported());
}

}  // namespace
