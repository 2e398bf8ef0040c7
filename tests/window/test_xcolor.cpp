// Colour allocation: parse_color on the test display, and the nearest-colour
// fallback on an 8-bit PseudoColor server of the test's own whose colormap
// is full.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/qlg_error.h"
#include "model/settings.h"
#include "tests/support/private_server.h"
#include "tests/support/toolkit_setup.h"
#include "window/xcolor.h"

namespace {

class ParseColor : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        set_quiet_error_reporting(1);
    }
    void TearDown() override { set_quiet_error_reporting(0); }
    std::vector<int> rgb(Pixel pixel) const {
        XColor color = {};
        color.pixel = pixel;
        XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &color);
        return {color.red, color.green, color.blue};
    }
};

TEST_F(ParseColor, HexTextsAndNamesAreAllocated) {
    EXPECT_EQ(rgb(parse_color(nullptr, "#ffff00000000", 7)), (std::vector<int>{0xffff, 0, 0}));
    EXPECT_EQ(rgb(parse_color(nullptr, "#00000000ffff", 7)), (std::vector<int>{0, 0, 0xffff}));
    EXPECT_EQ(rgb(parse_color(nullptr, "navy", 7)), (std::vector<int>{0, 0, 0x8080}));
    EXPECT_EQ(rgb(parse_color(nullptr, "LightGrey", 7)), (std::vector<int>{0xd3d3, 0xd3d3, 0xd3d3}));
    // Shorter hex forms go to the display's own colour parser.
    EXPECT_EQ(rgb(parse_color(nullptr, "#00ff00", 7)), (std::vector<int>{0, 0xffff, 0}));
    EXPECT_FALSE(error_was_reported());
}

TEST_F(ParseColor, BlankTextGivesTheDefaultWithoutAReport) {
    EXPECT_EQ(parse_color(nullptr, " red", 42), 42u);
    EXPECT_EQ(parse_color(nullptr, nullptr, 43), 43u);
    EXPECT_FALSE(error_was_reported());
}

TEST_F(ParseColor, UnknownColourIsReportedAndGivesTheDefault) {
    EXPECT_EQ(parse_color(nullptr, "no such colour", 42), 42u);
    EXPECT_TRUE(error_was_reported());
    EXPECT_EQ(last_reported_message(), BAD_COLOR);
    set_quiet_error_reporting(1);
    EXPECT_EQ(parse_color(nullptr, "", 41), 41u);
    EXPECT_EQ(last_reported_message(), BAD_COLOR);
}

// An X server of the test's own: 8-bit PseudoColor.
class PseudoColorServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateXServer::installed()) GTEST_SKIP() << "no Xvfb";
        server = std::make_unique<PrivateXServer>("320x240x8");
        display = server->display();
        ASSERT_NE(display, nullptr) << server->failure();
        if (DefaultVisual(display, DefaultScreen(display))->c_class != PseudoColor)
            GTEST_SKIP() << "the server's default visual is not PseudoColor";
        saved_closest = settings_record()->allocClosestColor;
    }
    void TearDown() override {
        settings_record()->allocClosestColor = saved_closest;
        server.reset();
    }
    // Takes every free cell of the colormap as a private cell, so that no
    // new shared colour can be allocated; returns how many were taken.
    int fill_colormap(Colormap colormap) {
        int taken = 0;
        unsigned long pixel;
        while (XAllocColorCells(display, colormap, False, nullptr, 0, &pixel, 1)) {
            XColor grey = {};
            grey.pixel = pixel;
            grey.red = grey.green = grey.blue = 0x4000;
            grey.flags = DoRed | DoGreen | DoBlue;
            XStoreColor(display, colormap, &grey);
            ++taken;
        }
        return taken;
    }
    std::unique_ptr<PrivateXServer> server;
    Display* display = nullptr;
    int saved_closest = 1;
};

TEST_F(PseudoColorServer, FullColormapTakesTheClosestSharedColour) {
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    XColor near_red = {};
    near_red.red = 0xf000;
    near_red.green = 0x1000;
    near_red.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(display, colormap, &near_red));
    ASSERT_GT(fill_colormap(colormap), 0);

    // Not one of the server's preallocated colours.
    XColor red = {};
    red.red = 0xf400;
    red.green = 0x1400;
    red.flags = DoRed | DoGreen | DoBlue;
    settings_record()->allocClosestColor = 0;
    EXPECT_EQ(alloc_color(display, colormap, &red), 0);

    settings_record()->allocClosestColor = 1;
    ASSERT_NE(alloc_color(display, colormap, &red), 0);
    EXPECT_EQ(red.pixel, near_red.pixel);
    EXPECT_EQ(red.red, near_red.red);
    EXPECT_EQ(red.green, near_red.green);

    // Dark blue is nearer to the private greys than to any shared colour,
    // but private cells cannot be shared: the search moves on, past all of
    // them, to the nearest shared colour.
    XColor dark_blue = {};
    dark_blue.blue = 0x3000;
    dark_blue.flags = DoRed | DoGreen | DoBlue;
    XColor wanted = {};
    wanted.blue = 0x5555;
    wanted.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(display, colormap, &wanted));  // already shared: no new cell needed
    ASSERT_NE(alloc_closest_color(display, colormap, &dark_blue), 0);
    EXPECT_EQ(dark_blue.pixel, wanted.pixel);
    EXPECT_EQ(dark_blue.red + dark_blue.green, 0);
    EXPECT_EQ(dark_blue.blue, 0x5555);
}

}  // namespace
