// Colour slots and ramps, line styles, markers and the line bundle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <set>
#include <string>

#include "charts/attributes.h"
#include "charts/graph_context.h"
#include "tests/support/private_server.h"
#include "tests/support/toolkit_setup.h"

namespace {

// Checks the lookups and setters that chart drawing takes its attributes from, then the colour
// ramps. The first tests use no display: they ask for colour slots, line styles, markers and fill
// patterns by index, out-of-range ones included, and write the width and flags of one line bundle
// over each other. The ramp tests fill arrays of slots with fill_colour_ramp on the test display
// and compare them with interpolation worked out here. The last test starts a private 8-bit
// server, leaves five colormap cells free and checks which slots get a pixel and which share one.
TEST(ColourSlots, IndexesAreClampedAndIdrawNamesAreTheNearest) {
    EXPECT_EQ(colour_slot_by_index(-5), colour_slot_by_index(0));
    EXPECT_EQ(colour_slot_by_index(99), colour_slot_by_index(63));
    const struct {
        float r, g, b;
        const char* name;
    } cases[] = {{1.0f, 0.05f, 0.0f, "Red"}, {0.5f, 0.5f, 0.5f, "DkGray"}, {1, 1, 1, "White"},
                 {0.75f, 0, 1, "Indigo"},   {0, 0, 0, "Black"},            {0.7f, 0.7f, 0.7f, "LtGray"}};
    for (const auto& c : cases) EXPECT_STREQ(nearest_idraw_colour(c.r, c.g, c.b), c.name) << c.name;
}

TEST(LineBundle, WidthsAreClampedAndFlagsKeptApart) {
    LineAttributes line = {line_style_by_index(2), 0, marker_by_index(1), nullptr};
    const struct {
        int width, stored;
    } widths[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {4, 4}, {9, 4}};
    // The flag is set before the loop so that the six width writes, the clamped ones included, run
    // over a bundle with a flag on.
    set_line_closed(&line, 1);
    for (const auto& w : widths) {
        set_line_width(&line, w.width);
        EXPECT_EQ(get_line_width(&line), w.stored) << w.width;
    }
    // No width written above may have cleared the closed flag or switched on the smooth one, which
    // has not been set yet.
    EXPECT_EQ(get_line_closed(&line), 1);
    EXPECT_EQ(get_line_smooth(&line), 0);
    // The flags now trade places, so each is changed while the other holds the opposite value. The
    // width must still be 4, left from the last row, where 9 was cut to 4.
    set_line_smooth(&line, 1);
    set_line_closed(&line, 0);
    EXPECT_EQ(get_line_smooth(&line), 1);
    EXPECT_EQ(get_line_closed(&line), 0);
    EXPECT_EQ(get_line_width(&line), 4);
}

TEST(LineBundle, StylesSayWhetherAndHowTheyDraw) {
    const struct {
        int index;
        int not_drawn, solid;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 0, 1}, {3, 0, 0}, {6, 0, 0}, {9, 0, 1}, {-1, 0, 1}};
    // Index -1 gives a style that is drawn, unlike index 0, so negative style indexes are not
    // clamped to 0 the way colour slots are.
    for (const auto& c : cases) {
        LineAttributes line = {line_style_by_index(c.index), 0, nullptr, nullptr};
        EXPECT_EQ(style_not_drawn(&line), c.not_drawn) << c.index;
        EXPECT_EQ(style_is_solid(&line), c.solid) << c.index;
    }
    EXPECT_EQ(line_style_by_index(5)->dashes[0], 10);
    EXPECT_STREQ(line_style_by_index(4)->idraw_dash, "[2 2 2 2 2 2 2 2]");
}

TEST(Markers, AlternatesLegendsAndExtents) {
    const struct {
        int marker, alternate, legend;
    } cases[] = {{2, 2, 13}, {3, 3, 14}, {4, 6, 15}, {6, 6, 17}, {7, 9, 1}, {11, 9, 1}, {13, 13, 1}};
    // Markers 2, 3, 4 and 6 have the legend marker numbered 11 higher, for example 4 gives 15; the
    // rows from 7 on give marker 1.
    for (const auto& c : cases) {
        EXPECT_EQ(marker_id(alternate_marker(marker_by_index(c.marker))), c.alternate) << c.marker;
        LineAttributes line = {line_style_by_index(2), 0, marker_by_index(c.marker), nullptr};
        EXPECT_EQ(marker_id(legend_marker(&line)), c.legend) << c.marker;
    }
    // Marker 1 has no legend marker at all: the result is null and must be tested before it is
    // passed on to marker_id.
    LineAttributes none = {line_style_by_index(2), 0, marker_by_index(1), nullptr};
    EXPECT_EQ(legend_marker(&none), nullptr);
    EXPECT_TRUE(marker_is_invisible(marker_by_index(0)));
    EXPECT_TRUE(marker_is_invisible(marker_by_index(18)));
    EXPECT_TRUE(marker_is_invisible(marker_by_index(-2)));
    int hx, hy, w, h;
    // The switch is global. With it on the extent of marker 4 is reported, with it off all four
    // numbers come back as 0.
    set_bbox_with_decorations(1);
    marker_pixel_extent(marker_by_index(4), &hx, &hy, &w, &h);
    EXPECT_EQ(hx, 4);
    EXPECT_EQ(hy, 5);
    EXPECT_EQ(w, 9);
    set_bbox_with_decorations(0);
    marker_pixel_extent(marker_by_index(4), &hx, &hy, &w, &h);
    EXPECT_EQ(hx + hy + w + h, 0);
    // Switched on again, because the setting outlives this test and later extents in the same
    // process depend on it.
    set_bbox_with_decorations(1);
    // The square's outline bitmap lies inside a full mask.
    EXPECT_EQ(marker_by_index(2)->bitmap_bytes[4], 0x63);
    EXPECT_EQ(marker_by_index(2)->mask_bytes[4], 0x7f);
}

TEST(Patterns, GreyLevelsAndFlagsAreKnownBeforeAnyBitmap) {
    EXPECT_TRUE(pattern_is_empty(fill_pattern_by_index(1)));
    EXPECT_TRUE(pattern_is_solid(fill_pattern_by_index(2)));
    EXPECT_FALSE(pattern_is_empty(fill_pattern_by_index(8)));
    EXPECT_EQ(fill_pattern_by_index(99)->index, 70);
    // Levels 0 to 1 are spread over patterns 3 to 7: 0.5 gives 3 + 4 * 0.5 = 5, and a level below
    // 0 counts as 0.
    EXPECT_EQ(grey_fill_pattern(0)->index, 3);
    EXPECT_EQ(grey_fill_pattern(1)->index, 7);
    EXPECT_EQ(grey_fill_pattern(0.5f)->index, 5);
    EXPECT_EQ(grey_fill_pattern(-2)->index, 3);
}

// ---- ramps on the test display ----

using RampTest = ToolkitTest;

struct Rgb {
    float r, g, b;
};

// The tolerance is smaller than one step of a 16-bit colour channel, 1/65535 or about 1.5e-5, and
// leaves room for float rounding.
void expect_colour(const ColourSlot& slot, Rgb c, const std::string& what) {
    EXPECT_NEAR(slot.red, c.r, 1e-5) << what;
    EXPECT_NEAR(slot.green, c.g, 1e-5) << what;
    EXPECT_NEAR(slot.blue, c.b, 1e-5) << what;
}

TEST_F(RampTest, RampsRunThroughTheirControlColours) {
    if (DefaultDepth(display, DefaultScreen(display)) == 1) GTEST_SKIP() << "a colour screen is needed";
    ColourSlot slots[32] = {};
    ColourSlot white = {};
    white.red = white.green = white.blue = 1;
    // A ramp of a single slot takes the last control colour, red, not the first.
    EXPECT_EQ(fill_colour_ramp(display, 2, slots, &white, 1), 1);
    expect_colour(slots[0], {1, 0, 0}, "one slot");
    fill_colour_ramp(display, 2, slots, &white, 2);
    expect_colour(slots[0], {1, 0, 1}, "first of two");
    expect_colour(slots[1], {1, 0, 0}, "last of two");
    fill_colour_ramp(display, 2, slots, &white, 32);
    const Rgb controls[] = {{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 32; ++i) {
        const double p = 5.0 * i / 31;
        // Slot 31 has p = 5, and the limit of 4 keeps controls[k + 1] inside the array with t = 1.
        // Slot 10 has p = 1.613, so it lies 0.613 of the way from blue to cyan.
        const int k = std::min(static_cast<int>(p), 4);
        const double t = p - k;
        const Rgb c = {static_cast<float>((1 - t) * controls[k].r + t * controls[k + 1].r),
                       static_cast<float>((1 - t) * controls[k].g + t * controls[k + 1].g),
                       static_cast<float>((1 - t) * controls[k].b + t * controls[k + 1].b)};
        expect_colour(slots[i], c, "slot " + std::to_string(i));
        EXPECT_TRUE(slots[i].allocated) << i;
        EXPECT_EQ(slots[i].grey_pattern, fill_pattern_by_index(2)) << i;
    }
    // Black to a base colour; a black base counts as white.
    ColourSlot base = {};
    base.red = 0.5f;
    fill_colour_ramp(display, 1, slots, &base, 3);
    expect_colour(slots[0], {0, 0, 0}, "black end");
    expect_colour(slots[1], {0.25f, 0, 0}, "middle");
    expect_colour(slots[2], {0.5f, 0, 0}, "base end");
    ColourSlot black = {};
    fill_colour_ramp(display, 1, slots, &black, 2);
    expect_colour(slots[1], {1, 1, 1}, "a black base");
    fill_colour_ramp(display, 0, slots, &base, 4);
    expect_colour(slots[3], {0.5f, 0, 0}, "constant");
}

// ---- a server of our own, for screens the test display does not have ----

TEST(RampOnAFullColormap, TheColoursThatFitSpreadEvenly) {
    if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
    PrivateXServer server("64x64x8");
    Display* display = server.display();
    ASSERT_NE(display, nullptr) << server.failure();
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    // XAllocColorCells needs a visual with writable cells, and the test counts on a colormap that
    // can run full.
    if (visual->c_class != PseudoColor) GTEST_SKIP() << "the 8-bit screen is not PseudoColor";
    // Take every free cell, then give five back.
    const Colormap map = DefaultColormap(display, DefaultScreen(display));
    std::vector<unsigned long> taken;
    unsigned long pixel;
    while (XAllocColorCells(display, map, False, nullptr, 0, &pixel, 1)) taken.push_back(pixel);
    // Without more than five cells the subtraction in the next call would point before the start
    // of the vector.
    ASSERT_GT(taken.size(), 5u);
    XFreeColors(display, map, taken.data() + taken.size() - 5, 5, 0);
    // Black to an odd colour: the black end shares the server's black cell,
    // the other colours need cells of their own.
    ColourSlot slots[32] = {};
    ColourSlot base = {};
    base.red = 0.37f, base.green = 0.53f, base.blue = 0.71f;
    fill_colour_ramp(display, 1, slots, &base, 32);
    // The ends and then the middles of halving strides got the cells.
    const int first[] = {0, 31, 16, 8, 24, 4};
    std::set<unsigned long> allocated, all;
    for (int i : first) allocated.insert(slots[i].x_colour.pixel);
    // Five freed cells and the shared black one make six different pixels.
    EXPECT_EQ(allocated.size(), 6u);
    for (int i = 0; i < 32; ++i) {
        all.insert(slots[i].x_colour.pixel);
        // Slots that only copy a pixel are marked allocated as well.
        EXPECT_EQ(slots[i].allocated, 1) << i;
    }
    EXPECT_EQ(all, allocated);
    // The others copy the nearest allocated slot, the lower one on a tie.
    const struct {
        int slot, source;
    } copies[] = {{12, 8}, {20, 16}, {28, 24}, {2, 0}, {30, 24}, {14, 8}};
    // Slot 12 is midway between 8 and 16 and takes 8. Slot 14 takes 8 too, and slot 30 takes 24
    // although 31 is next to it, so the source is not simply the closest of the six.
    for (const auto& c : copies) {
        EXPECT_EQ(slots[c.slot].x_colour.pixel, slots[c.source].x_colour.pixel) << c.slot;
        // The stored colour is copied with the pixel, so the slot describes the colour it shows
        // and not the one asked for.
        EXPECT_EQ(slots[c.slot].red, slots[c.source].red) << c.slot;
    }
}

}  // namespace
