// The graphics output layer, checked on what the PostScript driver writes:
// opening, attribute caching, paths, transforms, clips and the state stack.
#include <gtest/gtest.h>

#include <string>

#include "output/graphics_output.h"
#include "output/ps_driver.h"
#include "tests/output/ps_fixture.h"

namespace {

using LayerTest = PsPageTest;

// Each refused case spoils a single argument, while the font list and the file are otherwise
// usable, as the successful open at the end shows.
TEST(OutputOpen, RefusesWhatCannotBeOpened) {
    OutputFontList* fonts = new_output_font_list(2);
    fonts->items[0].family = fonts->items[1].family = "Times";
    fonts->items[0].size = fonts->items[1].size = 12;
    TempFile file;
    struct Case {
        const char* driver;
        const char* path;
        OutputFontList* fonts;
        int first_font;
    };
    const Case refused[] = {
        {"PostScript", nullptr, fonts, 0},
        {"PostScript", "", fonts, 0},
        {nullptr, file.path.c_str(), fonts, 0},
        {"", file.path.c_str(), fonts, 0},
        {"HPGL", file.path.c_str(), fonts, 0},
        {"PostScript", "/nonexistent-folder/out.ps", fonts, 0},
        {"PostScript", file.path.c_str(), nullptr, 0},
        {"PostScript", file.path.c_str(), fonts, 2},  // the item count
        {"PostScript", file.path.c_str(), fonts, -1},
    };
    for (const Case& k : refused) {
        // The context starts out non-null so that the check below proves a refused open sets it to
        // null and doesn't merely leave it alone.
        GraphicsContext placeholder;
        GraphicsContext* context = &placeholder;
        EXPECT_EQ(output_open(&context, k.driver, 2, k.path, k.fonts, nullptr, k.first_font, 0, nullptr), 0)
            << (k.driver ? k.driver : "(null)") << " " << (k.path ? k.path : "(null)") << " " << k.first_font;
        EXPECT_EQ(context, nullptr);
    }
    GraphicsContext* context = nullptr;
    // Index 1 is the last valid one in a list of two items. The same list and path still work
    // after all the refusals.
    ASSERT_EQ(output_open(&context, "PostScript", 2, file.path.c_str(), fonts, nullptr, 1, 0, nullptr), 1);
    EXPECT_EQ(output_font_index(context), 1);
    // Closing completes the document, so it comes before Ghostscript reads the file. The font list
    // is not released with the context; the test frees it itself.
    output_close(context);
    EXPECT_TRUE(prints_cleanly(file.path));
    free_output_font_list(fonts);
}

TEST(OutputOpen, ListsOfNoItemsAreNotMade) {
    EXPECT_EQ(new_output_font_list(0), nullptr);
    EXPECT_EQ(new_output_pattern_list(0), nullptr);
    OutputPatternList* patterns = new_output_pattern_list(3);
    ASSERT_NE(patterns, nullptr);
    // New entries hold pattern number 1, the number a context also falls back to when it has no
    // fill pattern.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(patterns->entries[i], 1);
    free_output_pattern_list(patterns);
}

TEST(OutputOpen, PointSizesAreClampedTo127) {
    PsDocument doc({{"Times", 300}});
    ASSERT_NE(doc.context(), nullptr);
    // The clamp shows in the context's own list as well as in the text, where the size fills the
    // three digits at the end of the font's procedure name.
    EXPECT_EQ(doc.context()->fonts->items[0].size, 127);
    std::string text = doc.finish();
    EXPECT_NE(text.find("/FntTmsRegRmn127 {/Times-Roman findfont 127 scalefont setfont} bind def"), std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

TEST(OutputRegistry, HoldsPostScriptAlone) {
    const OutputDriver* driver = find_output_driver("PostScript");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->id, 1);
    EXPECT_EQ(driver, &postscript_output_driver);
    // Names are matched with their case, and a null name finds nothing.
    EXPECT_EQ(find_output_driver("postscript"), nullptr);
    EXPECT_EQ(find_output_driver(nullptr), nullptr);
    open_print_driver();
    EXPECT_EQ(print_driver(), driver);
}

TEST_F(LayerTest, SameColourTwiceIsWrittenOnceSameFontTwiceTwice) {
    output_set_color(c, 0xFF0000);
    output_set_color(c, 0xFF0000);
    output_set_line_width(c, 4);  // already 4: nothing
    // The argument is a width number, not a width in points: 9 is written as 3.
    output_set_line_width(c, 9);
    output_set_line_width(c, 9);
    output_set_font(c, 1);
    output_set_font(c, 1);
    output_set_font(c, 2);  // not an item: nothing
    std::string text = written();
    EXPECT_EQ(count_of(text, "SetColor"), 1);
    // The fourth operand is the colour's grey value, 0.3 for pure red; pure blue gives 0.11 in the
    // clip test.
    EXPECT_EQ(count_of(text, " 1 0 0 0.3 SetColor\n"), 1);
    EXPECT_EQ(count_of(text, "setlinewidth"), 1);
    EXPECT_EQ(count_of(text, " 3 setlinewidth\n"), 1);
    // Fonts are not cached as colours and widths are: selecting the same one again writes it
    // again. The refused index 2 writes nothing and leaves 1 current.
    EXPECT_EQ(count_of(text, " FntHelvRegRmn010 "), 2);
    EXPECT_EQ(output_font_index(c), 1);
    finish_page();
}

// The current point moves to the end of each line, so the second stroke starts with its own
// newpath at 30 40.
TEST_F(LayerTest, LinesOutsideAPathAreOneStrokeEach) {
    output_move_to(c, 10, 20);
    output_line_to(c, 30, 40);
    output_line_to(c, 50, 60);
    EXPECT_EQ(written(), " newpath 10 20 moveto\n 30 40 lineto  stroke\n newpath 30 40 moveto\n 50 60 lineto  stroke\n");
    finish_page();
}

TEST_F(LayerTest, LinesInsideAPathJoinIntoOneStroke) {
    output_move_to(c, 10, 20);
    output_begin_path(c);
    output_move_to(c, 500, 500);  // ignored inside a path
    EXPECT_EQ(output_current_x(c), 10);
    EXPECT_EQ(output_current_y(c), 20);
    output_line_to(c, 30, 40);
    output_line_to(c, 50, 60);
    // This call also takes the two lineto operators out of the way, so the next check sees the
    // stroke alone.
    EXPECT_EQ(count_of(written(), "stroke"), 0);
    output_end_path(c);
    EXPECT_EQ(written(), " stroke\n");
    output_end_path(c);  // no path open: nothing
    EXPECT_EQ(written(), "");

    // The next begin_path, or a rectangle, ends an open path too.
    output_begin_path(c);
    output_line_to(c, 70, 80);
    output_begin_path(c);
    EXPECT_EQ(count_of(written(), "stroke"), 1);
    output_line_to(c, 90, 100);
    // The open path is stroked first, then the rectangle starts from its last point, 90 100, with
    // 120 130 as the opposite corner.
    output_rectangle_to(c, 120, 130);
    EXPECT_EQ(written(), " 90 100 lineto  stroke\n newpath 90 100 moveto\n 120 100 lineto 120 130 lineto 90 130 lineto "
                         "closepath  stroke\n");
    finish_page();
}

TEST_F(LayerTest, ArcOfNoSweepMovesToItsStartAndDrawsNoArc) {
    // The start point is at 90 degrees on an ellipse with radii 50 and 20: x = 100 + 50 * 0 and y
    // = 100 + 20 * 1, so 100 120.
    output_arc(c, 100, 100, 50, 20, 90, 0);
    EXPECT_NEAR(output_current_x(c), 100, 1e-9);
    EXPECT_NEAR(output_current_y(c), 120, 1e-9);
    std::string text = written();
    EXPECT_EQ(text.find("EArc"), std::string::npos);
    // A negative sweep is written with EArcN and ends at -90 degrees, which is 50 below the
    // centre.
    output_arc(c, 100, 100, 50, 50, 0, -90);
    text = written();
    EXPECT_NE(text.find(" 100 100 50 50 0 -90 EArcN "), std::string::npos) << text;
    EXPECT_NEAR(output_current_x(c), 100, 1e-9);
    EXPECT_NEAR(output_current_y(c), 50, 1e-9);
    output_wedge(c, 300, 300, 40, 40, 0, 45);
    EXPECT_EQ(written(), " newpath 300 300 moveto\n 300 300 40 40 0 45 EArc  closepath  stroke\n");
    EXPECT_NEAR(output_current_x(c), 100, 1e-9);  // restored after the wedge
    finish_page();
}

TEST_F(LayerTest, ScaleAndOriginComposeInTheirOrder) {
    // The later call is applied last. Origin then scale gives (1 + 10) * 2 = 22 and (1 + 20) * 2 =
    // 42; below, scale then origin gives 1 * 2 + 10 = 12 and 1 * 2 + 20 = 22.
    output_set_origin(c, 10, 20);
    output_set_scale(c, 2, 2);
    output_move_to(c, 1, 1);
    output_line_to(c, 3, 4);
    EXPECT_EQ(written(), " newpath 22 42 moveto\n 26 48 lineto  stroke\n");
    // Both are brought back to neutral first, because each call composes with the transform
    // already there.
    output_set_origin(c, 0, 0);
    output_set_scale(c, 1, 1);
    output_set_scale(c, 2, 2);
    output_set_origin(c, 10, 20);
    output_move_to(c, 1, 1);
    output_line_to(c, 3, 4);
    EXPECT_EQ(written(), " newpath 12 22 moveto\n 16 28 lineto  stroke\n");
    EXPECT_EQ(output_origin_x(c), 10);
    EXPECT_EQ(output_scale_y(c), 2);
    EXPECT_EQ(output_line_width_x(c, 4), 0.375);
    // The device scale is written as the ratio of new to old. The second, equal call writes
    // nothing, and the reset writes 1 / 0.5 to undo the first.
    output_set_device_scale(c, 0.5, 0.5);
    output_set_device_scale(c, 0.5, 0.5);
    output_reset_device_scale(c);
    EXPECT_EQ(written(), " 0.5 1 div 0.5 1 div scale\n 1 0.5 div 1 0.5 div scale\n");
    finish_page();
}

TEST_F(LayerTest, RelativeFormsStartAtTheCurrentPoint) {
    output_move_to(c, 100, 100);
    output_line_by(c, 10, 0);
    output_fill_rectangle_by(c, 5, 5);
    // Both offsets count from the starting point and not from each other: from 110 100 they give
    // 120 100 and 110 110. The filled rectangle before has left that point where it was.
    const double xs[] = {10, 0}, ys[] = {0, 10};
    output_polygon_by(c, xs, ys, 2);
    std::string text = written();
    EXPECT_NE(text.find(" 110 100 lineto "), std::string::npos);
    EXPECT_NE(text.find(" 115 100 lineto 115 105 lineto 110 105 lineto closepath  fill\n"), std::string::npos);
    EXPECT_NE(text.find(" newpath 110 100 moveto\n 120 100 lineto 110 110 lineto closepath  stroke\n"),
              std::string::npos)
        << text;
    finish_page();
}

TEST_F(LayerTest, AClipSavesTheAttributesAndItsRemovalRestoresThem) {
    output_set_color(c, 0x0000FF);
    output_set_clip_rectangle(c, 0, 0, 100, 100);
    EXPECT_EQ(written(), " 0 0 1 0.11 SetColor\n\n gsave  newpath 0 0 moveto\n 100 0 lineto 100 100 lineto 0 100 lineto "
                         "closepath  clip\n");
    output_set_color(c, 0xFF0000);
    output_narrow_clip_rectangle(c, 10, 10, 50, 50);  // the same save level
    EXPECT_EQ(count_of(written(), "gsave"), 0);
    output_remove_clip(c);
    EXPECT_EQ(written(), " grestore\n");
    // grestore turned the device's colour back to blue, so the remembered colour must follow. If
    // it stayed red, setting red next would be skipped as already set and the page would go on in
    // blue.
    EXPECT_EQ(output_color(c), 0x0000FF);  // as the device after grestore
    output_set_color(c, 0xFF0000);
    EXPECT_EQ(count_of(written(), "SetColor"), 1);
    // A narrowing clip with none active opens a level of its own, and its
    // removal brings back what was set inside it, as the device does.
    output_narrow_clip_rectangle(c, 10, 10, 50, 50);
    EXPECT_EQ(count_of(written(), "gsave"), 1);
    output_set_color(c, 0x00FF00);
    output_remove_clip(c);
    EXPECT_EQ(output_color(c), 0xFF0000);
    output_narrow_clip_rectangle(c, 10, 10, 50, 50);
    written();
    OutputClip saved;
    copy_output_clip(&saved, c);
    EXPECT_EQ(saved.kind, CLIP_RECTANGLE);
    // Restoring "no clip" closes the level; the saved rectangle then opens a fresh one, so every
    // gsave keeps its grestore.
    output_restore_clip(c, CLIP_NONE, 0, 0, 0, 0);
    output_restore_clip(c, saved.kind, saved.x1, saved.y1, saved.x2, saved.y2);
    EXPECT_EQ(written(), " grestore\n\n gsave  newpath 10 10 moveto\n 50 10 lineto 50 50 lineto 10 50 lineto closepath  "
                         "clip\n");
    finish_page();  // the page's end releases the clip
}

TEST_F(LayerTest, APolygonClipKeepsItsOwnVertices) {
    const double xs[] = {200, 200}, ys[] = {0, 200};
    output_set_clip_polygon(c, 0, 0, xs, ys, 2);
    EXPECT_EQ(written(), "\n gsave  newpath 0 0 moveto\n 200 0 lineto 200 200 lineto closepath  clip\n");
    // The call takes no vertices, so the polygon written again comes from the points kept since it
    // was set.
    output_restore_clip(c, CLIP_POLYGON, 0, 0, 0, 0);
    EXPECT_EQ(count_of(written(), " 200 200 lineto"), 1);
    output_set_clip_polygon(c, 0, 0, xs, ys, 0);  // no vertices: no clip
    EXPECT_EQ(written(), "");
    finish_page();
}

TEST_F(LayerTest, TheThirtyThirdPushIsIgnored) {
    // The stack belongs to no single context, so entries left by another test would spoil the
    // counts below.
    reset_output_attribute_stack();
    // Push number i saves colour i. The one past the depth is dropped, so the first pop brings
    // back the colour equal to the depth and not the one set last.
    for (int i = 1; i <= OUTPUT_STACK_DEPTH + 1; ++i) {
        output_set_color(c, i);
        push_output_attributes(c);
    }
    output_set_color(c, 0xABCDEF);
    pop_output_attributes(c);
    EXPECT_EQ(output_color(c), OUTPUT_STACK_DEPTH);
    for (int i = 0; i < OUTPUT_STACK_DEPTH + 5; ++i) pop_output_attributes(c);  // past empty: ignored
    EXPECT_EQ(output_color(c), 1);
    output_set_color(c, 0);
    finish_page();
}

// The document's list is {4, 37}: index 0 selects pattern number 4, and index 2 is past the end,
// giving index -1 and pattern number 1.
TEST_F(LayerTest, PatternsOutsideTheListFallBackToNone) {
    output_set_fill_pattern(c, 0);
    EXPECT_EQ(output_fill_pattern(c), 0);
    EXPECT_EQ(c->pattern_number, 4);
    output_set_fill_pattern(c, 2);
    EXPECT_EQ(output_fill_pattern(c), -1);
    EXPECT_EQ(c->pattern_number, 1);
    EXPECT_EQ(output_set_fill_mode(c, 0), 0);
    output_move_to(c, 10, 10);
    output_fill_rectangle_to(c, 20, 20);
    EXPECT_EQ(written(), " newpath 10 10 moveto\n");  // fill mode 0 paints nothing
    finish_page();
}

TEST_F(LayerTest, PagesAreCountedIntoTheTrailer) {
    output_end_page(c);
    output_begin_page(c);
    output_end_page(c);
    output_begin_page(c);
    // Pages are counted when they begin: the fixture began the first, this test two more, and the
    // third is still open here.
    EXPECT_EQ(c->page_count, 3);
    finish_page();
    std::string text = read_file(doc.path());
    EXPECT_NE(text.find("%%Page: 3 3\n"), std::string::npos);
    EXPECT_NE(text.find("%%Pages: 3\n%%EOF\n"), std::string::npos);
}

TEST_F(LayerTest, BitmapsPaintTheirBackgroundFirstAndRestoreTheColours) {
    const unsigned char bits[] = {0x01, 0x80, 0xFF};  // 3 rows of 8 pixels, least significant bit first
    output_set_color(c, 0x00FF00);
    output_move_to(c, 5, 5);
    // The 8 by 3 pixels are stretched over a box of 80 by 30, foreground red and background blue.
    output_draw_bitmap(c, 100, 100, 80, 30, 8, 3, bits, 1, 1, 0xFF0000, 0x0000FF);
    std::string text = written();
    // PostScript takes the most significant bit first, so each byte is mirrored: 01 becomes 80, 80
    // becomes 01 and ff stays. The matrix, with its -3 and 3, puts the first row at the top.
    EXPECT_NE(text.find(" 8 3 true [ 8 0 0 -3 0 3 ] { currentfile Bits readhexstring pop } imagemask\n8001ff\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" newpath 100 100 moveto\n\n gsave  0 0 1 0.11 SetColor\n 180 100 lineto"),
              std::string::npos);  // the background first
    EXPECT_EQ(output_color(c), 0x00FF00);
    EXPECT_EQ(output_current_x(c), 5);
    finish_page();
}

}  // namespace
