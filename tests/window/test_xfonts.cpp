// The font table the settings reader fills, and the font rows of the
// fallback resources against the fonts the X server really has.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "window/fallback_resources.h"
#include "window/xfonts.h"

namespace {

// The fallback is the largest built-in step not above the requested points. 11 points gives step
// 2, because step 3 is already 12, and 100 gives step 6, which is 24. Requests below step 1's 8
// points, such as 6, still give step 1.
TEST(FontTable, UserSizesFallBackToTheLargestSmallerStep) {
    struct Case {
        int size, points, fallback;
    } cases[] = {
        {7, 16, 4}, {8, 6, 1}, {7, 8, 1}, {8, 7, 1}, {7, 24, 6}, {8, 100, 6}, {7, 11, 2}, {8, 12, 3},
    };
    for (const Case& c : cases) {
        set_user_font_size(c.size, c.points);
        EXPECT_EQ(font_point_size(c.size), c.points) << c.points;
        EXPECT_EQ(fallback_font_size(c.size), c.fallback) << c.points;
    }
    // Only the two user steps can be set.
    set_user_font_size(3, 30);
    set_user_font_size(9, 30);
    // Step 3 keeps its 12 points and is its own fallback, while a size outside the table reads as
    // -1.
    EXPECT_EQ(font_point_size(3), 12);
    EXPECT_EQ(fallback_font_size(3), 3);
    EXPECT_EQ(font_point_size(9), -1);
    EXPECT_EQ(font_point_size(1), 8);
    EXPECT_EQ(font_point_size(6), 24);
}

TEST(FontTable, FamilyNamesAreCopiedAndOutOfRangeCallsIgnored) {
    const FontTableEntry* user = font_table_entry(12, 4);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->names, nullptr);
    EXPECT_EQ(user->fallback_family, 1);
    EXPECT_STREQ(font_table_entry(8, 2)->encoding, "adobe-fontspecific");
    EXPECT_EQ(font_table_entry(3, 1)->encoding, nullptr);
    EXPECT_EQ(font_table_entry(7, 1)->fallback_family, 3);

    char names[] = "one-font-medium-r-normal/two-font-medium-r-normal";
    set_font_family_names(12, 4, names, 2);
    // Changing the caller's buffer after the call shows whether the table kept its own copy or
    // just the pointer.
    names[0] = 'X';
    EXPECT_STREQ(font_table_entry(12, 4)->names, "one-font-medium-r-normal/two-font-medium-r-normal");
    EXPECT_EQ(font_table_entry(12, 4)->fallback_family, 2);
    set_font_family_names(12, 4, "three-font-bold-r-normal", 0);  // replaces the earlier copy
    EXPECT_STREQ(font_table_entry(12, 4)->names, "three-font-bold-r-normal");

    // These indexes lie just outside the table on either side: 0 and 16 for the first, 0 and 5 for
    // the second.
    set_font_family_names(0, 1, "ignored", 1);
    set_font_family_names(16, 1, "ignored", 1);
    set_font_family_names(3, 0, "ignored", 1);
    set_font_family_names(3, 5, "ignored", 1);
    EXPECT_EQ(font_table_entry(0, 1), nullptr);
    EXPECT_EQ(font_table_entry(3, 5), nullptr);
    // Checks that the rejected calls on family 3 did not spill into a valid entry.
    EXPECT_STREQ(font_table_entry(3, 1)->names, "adobe-helvetica-medium-r-normal");
}

// Every "systemFont" row names at least one font the server has, at the
// 12-point size of every size step in between (8 to 24 points).
TEST(FontRows, EverySystemFontRowNamesAnInstalledFont) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int rows = 0;
    for (const char* const* row = fallback_resources; *row; ++row) {
        const char* text = *row;
        if (strncmp(text, "*systemFont", 11) != 0 || strstr(text, "Fallback")) continue;
        ++rows;
        // Skips the colon and the one blank after it, so a row must contain both.
        std::string list = strchr(text, ':') + 2;
        bool found = false;
        size_t start = 0;
        // With "a/b", start goes 0, 2, 4 and the loop ends once it passes the size of 3.
        while (!found && start <= list.size()) {
            size_t end = list.find('/', start);
            if (end == std::string::npos) end = list.size();
            std::string name = list.substr(start, end - start);
            for (int decipoints : {80, 120, 240}) {
                std::string pattern = "-" + name + "--*-" + std::to_string(decipoints) + "-*-*-*-*-*";
                int count = 0;
                char** fonts = XListFonts(display, pattern.c_str(), 1, &count);
                if (fonts) XFreeFontNames(fonts);
                // A name counts only if all three sizes match; the first miss moves on to the next
                // name.
                found = count > 0;
                if (!found) break;
            }
            start = end + 1;
        }
        EXPECT_TRUE(found) << text;
    }
    // Without a fixed count, a changed row prefix would let the test pass having checked nothing.
    EXPECT_EQ(rows, 32);
    XCloseDisplay(display);
}

}  // namespace
