// Fonts and colours on the test X server: every family, style and size
// step loads, missing fonts fall back by size and by family (also when the
// resources name a font the server does not have), font sets carry the
// default font names, text extents, and the window palette.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/qlg_error.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "tests/support/toolkit_setup.h"
#include "window/settings_reader.h"
#include "window/fallback_resources.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/xcolor.h"
#include "window/xfonts.h"

namespace {

class FontsColors : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!getenv("DISPLAY")) return;
        if (!top_level_shell()) {
            static char prog[] = "test_window";
            static char* argv[] = {prog, nullptr};
            int argc = 1;
            initialize_test_toolkit(&argc, argv, "Qllite4");
        }
        if (top_level_shell()) read_settings();
    }
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_NE(top_level_shell(), nullptr);
        display = XtDisplay(top_level_shell());
        original = XrmGetDatabase(display);
        saved = *settings_record();
    }
    void TearDown() override {
        if (!display) return;
        if (database) {
            XrmSetDatabase(display, original);
            XrmDestroyDatabase(database);
            read_settings();
        }
        Settings* settings = settings_record();
        settings->fontFallbacks = saved.fontFallbacks;
        settings->defaultFontEncodings = saved.defaultFontEncodings;
        settings->defaultFontNames = saved.defaultFontNames;
        expand_font_encodings();
    }
    // The fallback resources and the lines become the resources, and the
    // settings are read from them.
    void read_resources(const std::vector<std::string>& lines) {
        for (const char* const* row = fallback_resources; *row; ++row) XrmPutLineResource(&database, *row);
        for (const std::string& line : lines) XrmPutLineResource(&database, line.c_str());
        XrmSetDatabase(display, database);
        read_settings();
    }
    // The fields of the font's XLFD name, in lower case ([2] family,
    // [3] weight, [4] slant, [8] point size, [13] and [14] charset).
    std::vector<std::string> font_fields(XFontStruct* font) {
        unsigned long atom = 0;
        std::vector<std::string> fields;
        if (!font || !XGetFontProperty(font, XA_FONT, &atom)) return fields;
        char* name = XGetAtomName(display, atom);
        std::string text = name;
        XFree(name);
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t start = 0;
        for (;;) {
            size_t dash = text.find('-', start);
            fields.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
            if (dash == std::string::npos) break;
            start = dash + 1;
        }
        return fields;
    }
    Display* display = nullptr;
    XrmDatabase original = nullptr;
    XrmDatabase database = nullptr;
    Settings saved;
};

// Families 1..8 as the fallback resources name them: each style at each
// standard size gives a font of that size and slant; the families the X
// font packages always carry come in their own name and charset.
TEST_F(FontsColors, EveryFamilyStyleAndSizeLoads) {
    set_quiet_error_reporting(1);
    const char* own_family[9] = {nullptr, "courier", "times", "helvetica", nullptr, nullptr,
                                 "new century schoolbook", nullptr, "symbol"};
    for (int family = 1; family <= 8; ++family)
        for (int style = 1; style <= 4; ++style)
            for (int size = 1; size <= 6; ++size) {
                XFontStruct* font = load_font(family, style, size);
                ASSERT_NE(font, nullptr);
                EXPECT_EQ(load_font(family, style, size), font);  // from the cache
                std::vector<std::string> fields = font_fields(font);
                ASSERT_EQ(fields.size(), 15u) << family << " " << style << " " << size;
                std::string where = fields[2] + " " + std::to_string(style) + " " + std::to_string(size);
                EXPECT_EQ(fields[8], std::to_string(font_point_size(size) * 10)) << where;
                bool italic = family != 8 && style >= 3;
                EXPECT_EQ(fields[4] == "i" || fields[4] == "o", italic) << where;
                if (own_family[family]) {
                    EXPECT_EQ(fields[2], own_family[family]) << where;
                    bool bold = family != 8 && (style == 2 || style == 4);
                    EXPECT_EQ(fields[3], bold ? "bold" : "medium") << where;
                    EXPECT_EQ(fields[13] + "-" + fields[14], family == 8 ? "adobe-fontspecific" : "iso8859-1")
                        << where;
                }
            }
    EXPECT_FALSE(error_was_reported());
    set_quiet_error_reporting(0);
}

// A family whose resource names a font the server lacks: the same style and
// size of the fallback family, and the same font on every later request.
TEST_F(FontsColors, ResourceNamingAMissingFontFallsBackToItsFallbackFamily) {
    read_resources({"Qllite4*userFont3Normal: nosuch-souvenir-light-r-normal",
                    "Qllite4*userFont3Bold: nosuch-souvenir-demi-r-normal/adobe-helvetica-bold-r-normal",
                    "Qllite4*userFont3Fallback: Times-Roman"});
    ASSERT_STREQ(font_table_entry(11, 1)->names, "nosuch-souvenir-light-r-normal");
    ASSERT_EQ(font_table_entry(11, 1)->fallback_family, 2);
    set_quiet_error_reporting(1);

    XFontStruct* missing = load_font(11, 1, 3);
    EXPECT_EQ(missing, load_font(2, 1, 3));
    EXPECT_EQ(load_font(11, 1, 3), missing);
    std::vector<std::string> fields = font_fields(missing);
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[2], "times");
    EXPECT_EQ(fields[8], "120");

    // Two names: the second is tried once both patterns of the first failed.
    fields = font_fields(load_font(11, 2, 3));
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[2], "helvetica");
    EXPECT_EQ(fields[3], "bold");
    EXPECT_FALSE(error_was_reported());
    set_quiet_error_reporting(0);
}

TEST_F(FontsColors, WithoutFallbacksAMissingFontIsReportedOnceAndFixedIsUsed) {
    read_resources({"Qllite4*fontFallbacks: False", "Qllite4*userFont5Normal: nosuch-font-medium-r-normal",
                    "Qllite4*userFont5BoldItalic: nosuch-a-medium-r-normal/nosuch-b-bold-r-normal"});
    ASSERT_EQ(settings_record()->fontFallbacks, 0);

    testing::internal::CaptureStderr();
    XFontStruct* missing = load_font(13, 1, 2);
    XFontStruct* again = load_font(13, 1, 2);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(again, missing);
    EXPECT_NE(err.find("cannot get font -nosuch-font-medium-r-normal--*-100-*-*-*-*-*"), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot get font"), err.rfind("cannot get font")) << err;

    // A user family without names is "fixed" at once, without a word.
    testing::internal::CaptureStderr();
    XFontStruct* unnamed = load_font(14, 3, 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(unnamed, missing);
    XFontStruct* fixed = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(font_fields(missing), font_fields(fixed));
    XFreeFont(display, fixed);

    // The names are tried in order: the report names the last pattern of the last name.
    testing::internal::CaptureStderr();
    load_font(13, 4, 2);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("-nosuch-b-bold-r-normal--*-100-*-*-*-*-*"), std::string::npos) << err;
}

TEST_F(FontsColors, MissingSizeFallsBackToTheSizesFallbackStep) {
    // With an encoding the server lacks only the second pattern (any
    // encoding) can match, and the server scales no font for it.
    char encodings[] = "nosuchenc-%d";
    settings_record()->defaultFontEncodings = encodings;
    expand_font_encodings();
    ASSERT_EQ(default_encoding_count(), 1);
    EXPECT_STREQ(default_encoding(0), "nosuchenc-1");
    set_font_family_names(12, 1, "misc-fixed-medium-r-normal", 3);
    set_user_font_size(7, 16);
    ASSERT_EQ(fallback_font_size(7), 4);
    set_quiet_error_reporting(1);

    XFontStruct* sixteen = load_font(12, 1, 7);
    EXPECT_EQ(sixteen, load_font(12, 1, 4));
    std::vector<std::string> fields = font_fields(sixteen);
    ASSERT_EQ(fields.size(), 15u);
    EXPECT_EQ(fields[2], "fixed");
    EXPECT_EQ(fields[8], "140");
    // No 24-point size and no size fallback: the family fallback follows.
    EXPECT_EQ(load_font(12, 1, 6), load_font(3, 1, 6));
    EXPECT_FALSE(error_was_reported());
    set_quiet_error_reporting(0);
}

TEST_F(FontsColors, DefaultEncodingsAndFontNamesMakeFontSetPatternLists) {
    char encodings[] = " iso8859-%d; koi8-r ,x,y,z";
    char names[] = "";
    settings_record()->defaultFontEncodings = encodings;
    settings_record()->defaultFontNames = names;
    expand_font_encodings();
    ASSERT_EQ(default_encoding_count(), 4);
    const char* expected[] = {"iso8859-1", "koi8-r", "x", "y"};
    for (int k = 0; k < 4; ++k) EXPECT_STREQ(default_encoding(k), expected[k]) << k;
    EXPECT_EQ(default_font_name(0), nullptr);

    char two_encodings[] = "iso8859-1;iso10646-1";
    char two_names[] = "unused-name,misc-fixed-medium-r-normal";
    settings_record()->defaultFontEncodings = two_encodings;
    settings_record()->defaultFontNames = two_names;
    expand_font_encodings();
    EXPECT_EQ(needs_font_set(3, 2), 1);
    EXPECT_EQ(needs_font_set(1, 1, 5), 1);
    EXPECT_EQ(needs_font_set(8, 1), 0);  // Symbol has its own encoding
    XFontSet set = load_font_set(3, 2, 5);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(load_font_set(3, 2, 5), set);
    EXPECT_STREQ(XBaseFontNameListOfFontSet(set),
                 "-adobe-helvetica-bold-r-normal--*-180-*-*-*-*-iso8859-1,"
                 "-misc-fixed-medium-r-normal--*-180-*-*-*-*-iso10646-1");

    // One encoding needs no font set in any locale: the set's bytes are
    // drawn in the set's own fonts. The widgets, which hold the locale's
    // text, need font sets where the locale's encoding is not the set's.
    char one_encoding[] = "iso8859-%d";
    settings_record()->defaultFontEncodings = one_encoding;
    expand_font_encodings();
    const std::string locale = setlocale(LC_CTYPE, nullptr);
    for (const char* name : {"C", "C.UTF-8"}) {
        ASSERT_NE(setlocale(LC_CTYPE, name), nullptr);
        EXPECT_EQ(needs_font_set(3, 2), 0) << name;
        EXPECT_EQ(needs_font_set(8, 1), 0) << name;
    }
    set_locale_encoding("ISO-8859-1");
    EXPECT_FALSE(widgets_need_font_sets());
    set_locale_encoding("UTF-8");
    EXPECT_TRUE(widgets_need_font_sets());

    // A font set reads the locale's text: the set's bytes are converted at
    // the call, so that a letter measures as the locale's form of it does.
    XFontSet utf8_set = nullptr;
    {
        char** missing = nullptr;
        int missing_count = 0;
        char* default_string = nullptr;
        utf8_set = XCreateFontSet(display, "-*-helvetica-medium-r-normal--*-120-*-*-*-*-*-*", &missing,
                                  &missing_count, &default_string);
        if (missing) XFreeStringList(missing);
    }
    ASSERT_NE(utf8_set, nullptr);
    const int width = font_set_escapement(utf8_set, "Gr\xFC\xDF" "e", 5);
    EXPECT_GT(width, font_set_escapement(utf8_set, "Gr", 2));
    EXPECT_EQ(width, XmbTextEscapement(utf8_set, "Gr\xC3\xBC\xC3\x9F" "e", 7));
    XFreeFontSet(display, utf8_set);
    set_locale_encoding(nullptr);
    setlocale(LC_CTYPE, locale.c_str());
}

TEST_F(FontsColors, TextExtentsOfLinesAndStackedText) {
    XFontStruct* font = load_font(3, 1, 3);  // proportional
    ASSERT_NE(font, nullptr);
    int line_height = font->ascent + font->descent;
    int lines = 0, widest = 0, height = 0;
    font_text_extents(font, "WWW\nii", &lines, &widest, &height);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(widest, XTextWidth(font, "WWW", 3));
    EXPECT_EQ(height, 2 * line_height);
    font_text_extents(font, "ii\nWWW", &lines, &widest, &height);
    EXPECT_EQ(widest, XTextWidth(font, "WWW", 3));
    font_text_extents(font, "", &lines, &widest, &height);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(widest, 0);
    EXPECT_EQ(height, line_height);
    font_text_extents(font, "a\n\nlonger line", &lines, &widest, &height);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(widest, XTextWidth(font, "longer line", 11));

    font_stacked_text_extents(font, "ab\nabcd", &lines, &widest, &height);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(widest, 2 * font->max_bounds.width);
    EXPECT_EQ(height, 4 * line_height);

    // A font set of one font measures like that font.
    XFontSet set = load_font_set(3, 1, 3);
    ASSERT_NE(set, nullptr);
    XFontStruct** fonts = nullptr;
    char** names = nullptr;
    ASSERT_GE(XFontsOfFontSet(set, &fonts, &names), 1);
    XFontStruct* member = XLoadQueryFont(display, names[0]);
    ASSERT_NE(member, nullptr);
    int ascent = 0, descent = 0;
    font_set_text_extents(set, "WWW\nii", &lines, &widest, &height, &ascent, &descent);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(widest, XTextWidth(member, "WWW", 3));
    EXPECT_EQ(ascent, member->ascent);
    EXPECT_EQ(descent, member->descent);
    EXPECT_EQ(height, 2 * (member->ascent + member->descent));
    // The bounds cover every font of the set (a multi-byte locale puts
    // several into it).
    int count = XFontsOfFontSet(set, &fonts, &names);
    int set_width = 0, set_ascent = 0, set_descent = 0;
    for (int i = 0; i < count; ++i) {
        set_width = std::max(set_width, static_cast<int>(fonts[i]->max_bounds.width));
        set_ascent = std::max(set_ascent, fonts[i]->ascent);
        set_descent = std::max(set_descent, fonts[i]->descent);
    }
    EXPECT_GE(set_width, member->max_bounds.width);
    int max_width = 0;
    font_set_max_bounds(set, &max_width, &ascent, &descent);
    EXPECT_EQ(max_width, set_width);
    EXPECT_EQ(ascent, set_ascent);
    EXPECT_EQ(descent, set_descent);
    font_set_stacked_text_extents(set, "abc\nd\nef", &lines, &widest, &height, &ascent, &descent);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(widest, 3 * set_width);
    EXPECT_EQ(height, 3 * (set_ascent + set_descent));
    XFreeFont(display, member);
}

// ---- colours ----

TEST_F(FontsColors, WindowPaletteTakesTheSettingsPixelsAndTheirScreenColours) {
    Settings* settings = settings_record();
    settings->position[0] = 1000;  // away from the windows other tests read back
    settings->position[1] = 250;
    WorkbookWindow* window = create_workbook_window(nullptr, -1, "Qllite4");
    settings->position[0] = saved.position[0];
    settings->position[1] = saved.position[1];
    ASSERT_NE(window, nullptr);
    int screen = DefaultScreen(display);

    fill_window_palette(window);
    for (int n = 1; n < PALETTE_COLORS; ++n) {
        EXPECT_EQ(window->palette[n], settings->palette[n]) << n;
        int red, green, blue;
        palette_color(0, n, &red, &green, &blue);
        int want_red, want_green, want_blue;
        query_pixel_rgb(settings->palette[n], &want_red, &want_green, &want_blue);
        EXPECT_EQ(red, want_red) << n;
        EXPECT_EQ(green, want_green) << n;
        EXPECT_EQ(blue, want_blue) << n;
        if (n <= settings->DialogColors) {
            EXPECT_EQ(red >> 8, fallback_palette_rgb[n][0] >> 8) << n;
            EXPECT_EQ(green >> 8, fallback_palette_rgb[n][1] >> 8) << n;
            EXPECT_EQ(blue >> 8, fallback_palette_rgb[n][2] >> 8) << n;
        } else if (!settings->paletteAllocated[n]) {
            EXPECT_EQ(window->palette[n], BlackPixel(display, screen)) << n;  // not allocated yet
        }
    }
    int red, green, blue;
    query_pixel_rgb(WhitePixel(display, screen), &red, &green, &blue);
    EXPECT_EQ(red + green + blue, 3 * 0xffff);

    // Once every colour is allocated, every entry shows its resource colour.
    for (int n = 1; n < PALETTE_COLORS; ++n) color_index_pixel(n);
    fill_window_palette(window);
    for (int n = 1; n < PALETTE_COLORS; ++n) {
        palette_color(0, n, &red, &green, &blue);
        EXPECT_EQ(red >> 8, fallback_palette_rgb[n][0] >> 8) << n;
        EXPECT_EQ(green >> 8, fallback_palette_rgb[n][1] >> 8) << n;
        EXPECT_EQ(blue >> 8, fallback_palette_rgb[n][2] >> 8) << n;
    }

    for (Pixel& pixel : window->palette) pixel = 0x5a5a5a;
    reset_window_palette(window);
    for (int n = 0; n < PALETTE_SIZE; ++n) EXPECT_EQ(window->palette[n], settings->palette[n]) << n;

    // Exclusive-or with the result turns a colour into the palette colour
    // farthest from it: white and black into each other, red into cyan, the
    // greys into black.
    struct Case {
        int index, farthest;
    } cases[] = {{1, 2}, {2, 1}, {3, 6}, {15, 2}, {16, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(contrasting_color_pixel(window, c.index), window->palette[c.farthest] ^ window->palette[c.index])
            << c.index;
    EXPECT_EQ(contrasting_color_pixel(window, 16), 0x808080u);
}

}  // namespace
