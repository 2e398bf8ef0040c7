// idraw drawings of chart objects, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "charts/graph_context.h"
#include "charts/idraw.h"
#include "charts/shapes.h"
#include "charts/text.h"
#include "model/qlg_error.h"

namespace {

// Renders chart objects in idraw's text format into memory and compares the result with literal
// text. A test builds one object and hands it to written(), which sends OBJ_IDRAW with an identity
// matrix, returns the text and destroys the object. The colour slots are shared by the whole
// program, so SetUp saves slots 1 to 3 before it repaints them and TearDown puts them back. The
// expected names and components, such as Red with 1.000 0.000 0.000, come from that repainting.
class IdrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i : {1, 2, 3}) saved[i] = *colour_slot_by_index(i);
        paint(1, "Red", 1, 0, 0);
        paint(2, "White", 1, 1, 1);
        paint(3, "Blue", 0, 0, 1);
        // White, slot 2, comes back as the SetCBg colour in the polyline and marker tests, which
        // pass no background of their own.
        set_current_graph_colours(colour_slot_by_index(2), colour_slot_by_index(1));
        set_identity_matrix(&identity);
    }
    void TearDown() override {
        for (int i : {1, 2, 3}) *colour_slot_by_index(i) = saved[i];
    }
    static void paint(int index, const char* name, float r, float g, float b) {
        ColourSlot* s = colour_slot_by_index(index);
        s->red = s->idraw_red = r;
        s->green = s->idraw_green = g;
        s->blue = s->idraw_blue = b;
        s->idraw_name = name;
        s->index = index;
    }
    // Takes over the object and destroys it, so a caller must not use its pointer afterwards.
    std::string written(GraphObject* o) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* file = open_memstream(&buffer, &size);
        send_message(o, OBJ_IDRAW, {&identity, 0, 0, 0, 0, file});
        // The stream has to be closed before the buffer is read: open_memstream settles the
        // pointer and the size only on a flush or close. The buffer is then ours to free.
        fclose(file);
        std::string text(buffer, size);
        free(buffer);
        obj_destroy(o);
        return text;
    }

    ColourSlot saved[4];
    Matrix2D identity;
};

TEST_F(IdrawTest, AnOpenSolidPolyline) {
    GraphObject* line = create_line_segment(10, 20, 30.4f, 40.6f, line_style_by_index(2), 1, colour_slot_by_index(1),
                                            marker_by_index(1));
    // Coordinates are rounded to whole numbers, not cut off: 30.4 becomes 30 and 40.6 becomes 41.
    EXPECT_EQ(written(line),
              "Begin %I MLine\n"
              "%I b 65535\n1 0 0 [] 0 SetB\n"
              "%I cfg Red\n1.000 0.000 0.000 SetCFg\n"
              "%I cbg White\n1.000 1.000 1.000 SetCBg\n"
              "none SetP %I p n\n"
              "%I t\n[ 1 0 0 1 0 0 ] concat\n"
              "%I 2\n10 20\n30 41\n"
              "2 MLine\nEnd\n\n");
}

TEST_F(IdrawTest, DashedBrushesAndClosedSolidFills) {
    const std::string dashed = written(create_line_segment(0, 0, 1, 1, line_style_by_index(4), 3,
                                                           colour_slot_by_index(1), marker_by_index(1)));
    // Only the brush is checked here; the width 3 passed above is the first number of its SetB
    // line.
    EXPECT_NE(dashed.find("%I b 13107\n3 0 0 [2 2 2 2 2 2 2 2] 15 SetB\n"), std::string::npos) << dashed;
    // A filled rectangle without outline: a polygon, no brush, solid fill.
    const std::string box = written(create_rectangle(0, 0, 5, 5, line_style_by_index(1), 1, colour_slot_by_index(1),
                                                     marker_by_index(1), fill_pattern_by_index(2),
                                                     colour_slot_by_index(3), nullptr));
    // The four corners are listed once, without returning to the first. The outline colour still
    // goes out as the foreground, while the fill colour, Blue, takes the background.
    EXPECT_EQ(box,
              "Begin %I Poly\n"
              "none SetB %I b n\n"
              "%I cfg Red\n1.000 0.000 0.000 SetCFg\n"
              "%I cbg Blue\n0.000 0.000 1.000 SetCBg\n"
              "%I p\n1 SetP\n"
              "%I t\n[ 1 0 0 1 0 0 ] concat\n"
              "%I 4\n0 0\n5 0\n5 5\n0 5\n"
              "4 Poly\nEnd\n\n");
}

TEST_F(IdrawTest, ALineThatIsNotDrawnWritesOnlyItsMarkers) {
    GraphObject* line = create_line(line_style_by_index(1), 1, colour_slot_by_index(3), marker_by_index(13), 0);
    obj_add(line, create_point(5, 6, 0, 0));
    obj_add(line, create_point(7, 8, 0, 0));
    // One filled square per point, with X Y standing for the position in its matrix.
    const std::string marker =
        "Begin %I Poly\n%I b 65535\n1 0 0 [] 0 SetB\n"
        "%I cfg Blue\n0.000 0.000 1.000 SetCFg\n"
        "%I cbg White\n1.000 1.000 1.000 SetCBg\n"
        "%I p\n1 SetP\n%I t\n[ 1 0 0 1 X Y ] concat\n"
        "%I 4\n2 2\n-2 2\n-2 -2\n2 -2\n4\nPoly\nEnd\n\n";
    std::string want;
    for (auto [x, y] : {std::pair{"5", "6"}, std::pair{"7", "8"}}) {
        std::string m = marker;
        // The five characters of " X Y " are replaced together with their spaces, so the first
        // point gives "[ 1 0 0 1 5 6 ]". The squares must follow in the order in which the points
        // were added.
        m.replace(m.find(" X Y "), 5, std::string(" ") + x + " " + y + " ");
        want += m;
    }
    EXPECT_EQ(written(line), want);
}

TEST_F(IdrawTest, AMarkerOnAVerticalDirectionIsTurned) {
    const std::string turned =
        written(create_oriented_marker(12, 34, 0, 1, marker_by_index(3), colour_slot_by_index(1)));
    // The direction (0, 1) turns the marker's own x axis upwards: (1, 0) maps to (0, 1) and (0, 1)
    // to (-1, 0), before the shift to 12, 34.
    EXPECT_NE(turned.find("%I t\n[ 0 1 -1 0 12 34 ] concat\n"), std::string::npos) << turned;
    EXPECT_EQ(turned.find("Begin %I Elli\n"), 0u);
    EXPECT_NE(turned.find("%I\n 0 0 2 2\nElli\nEnd\n\n"), std::string::npos);
    EXPECT_EQ(written(create_marker(1, 2, marker_by_index(1), colour_slot_by_index(1))), "");  // invisible
}

TEST_F(IdrawTest, TextsAreBlackInTheirFamilysFont) {
    // Slot 1 is Red here, yet Black is written. Parentheses delimit PostScript strings, so those
    // in the text get a backslash. The font pattern gives the size in tenths of a point, 140 for
    // 14.
    EXPECT_EQ(written(create_text(10, 20, "a(b)", colour_slot_by_index(1), 2, 2, 3)),
              "Begin %I Text\n%I cfg Black\n0 0 0 SetCFg\n"
              "%I f *-times-bold-r-*-140-*\n/Times-Bold 14 SetF\n"
              "%I t\n[ 1.000 0 0 1.000 10 20 ] concat\n"
              "%I\n[\n(a\\(b\\))\n] Text\nEnd\n\n");
    // User families take Helvetica.
    const std::string user = written(create_text(0, 0, "x", colour_slot_by_index(1), 12, 3, 3));
    EXPECT_NE(user.find("%I f *-helvetica-medium-o-*-140-*\n/Helvetica-Oblique 14 SetF\n"), std::string::npos);
}

TEST_F(IdrawTest, AContainerPassesItsMatrixOn) {
    GraphObject* list = create_display_list();
    obj_add(list, create_line_segment(1, 1, 2, 2, line_style_by_index(2), 1, colour_slot_by_index(1),
                                      marker_by_index(1)));
    // The matrix is stored by rows with the offset third: x' = 2x + 100 and y' = 2y, so (1, 1)
    // becomes (102, 2) and (2, 2) becomes (104, 4).
    Matrix2D twice = {2, 0, 100, 0, 2, 0};
    obj_transform(list, &twice);
    EXPECT_NE(written(list).find("%I 2\n102 2\n104 4\n"), std::string::npos);
}

TEST_F(IdrawTest, AnUnknownColourKindIsReportedAndWritesNothing) {
    // The quiet switch is global, so it is reset at the end of the test.
    set_quiet_error_reporting(1);
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    set_idraw_color(file, colour_slot_by_index(1), 2);
    fclose(file);
    EXPECT_EQ(size, 0u);
    free(buffer);
    EXPECT_EQ(last_reported_message(), GR_UNKNOWN_IDRAW);
    set_quiet_error_reporting(0);
}

}  // namespace
