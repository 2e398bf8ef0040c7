// The PostScript driver's texts: header, prolog, fonts, text, fills, pages
// and images; every document must print in Ghostscript.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "charts/patterns.h"
#include "model/qlstring.h"
#include "output/font_metrics.h"
#include "output/graphics_output.h"
#include "output/ps_common.h"
#include "output/ps_driver.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/comma_locale.h"

namespace {

// Returns the text from the start of `from`, which is included, up to but not including `to`. The
// search for `to` begins at the same position, so `to` must not occur inside `from`. A missing
// marker gives an empty string, so two failed cuts compare equal; a caller that compares two cuts
// must also check one of them against a literal.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from);
    if (start == std::string::npos) return "";
    size_t end = text.find(to, start);
    return end == std::string::npos ? "" : text.substr(start, end - start);
}

// Nothing is drawn here, so the prolog is followed directly by the trailer, which reports 0 pages
// and still gives a full 612 by 792 bounding box. The two sizes of Times need a single resource
// line, and the names stand in the order in which the fonts first appear.
TEST(PsHeader, IsOneRunOfCommentsUpToEndComments) {
    PsDocument doc({{"Times", 12}, {"Times", 10}, {"Helvetica", 10, 7, 0}, {"Symbol", 12}});
    ASSERT_NE(doc.context(), nullptr);
    std::string text = doc.finish();
    std::string path = doc.path();
    std::string expected_start = "%!PS-Adobe-3.0\n%%Title: " + path + "\n%%Creator: QellLite test\n%%CreationDate: ";
    // The comparison ends right after the CreationDate key, because the date itself changes from
    // run to run.
    EXPECT_EQ(text.compare(0, expected_start.size(), expected_start), 0) << text.substr(0, 200);
    EXPECT_NE(text.find("%%DocumentNeededResources:\n%%+font Times-Roman\n%%+font Helvetica-Bold\n%%+font Symbol\n"
                        "%%BoundingBox: (atend)\n%%Pages: (atend)\n%%PageOrder: Ascend\n%%EndComments\n"
                        "%%BeginProlog\n"),
              std::string::npos);
    EXPECT_NE(text.find("%%EndProlog\n\n\n%%Trailer\n\n% End use of and destroy the dictionary of Qell command "
                        "definitions.\nend\n%%BoundingBox: 0 0 612 792\n%%Pages: 0\n%%EOF\n"),
              std::string::npos);
    EXPECT_TRUE(prints_cleanly(path));
}

// A raw newline in the creator text would put "line two" on a line of its own without a leading %,
// and the interpreter would try to execute it. The driver writes "?" in its place, which keeps the
// header one comment block.
TEST(PsHeader, ControlCharactersCannotEndACommentLine) {
    PsDocument doc({{"Courier", 10}}, {}, 2, "line one\nline two");
    ASSERT_NE(doc.context(), nullptr);
    std::string text = doc.finish();
    EXPECT_NE(text.find("%%Creator: line one?line two\n"), std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// SetColor takes four operands: red, green, blue and a grey level on top. Model 2 pops the grey
// and passes the other three to setrgbcolor; models 0 and 1 give the grey to setgray and pop the
// colour. Drawing code can thus write the same operands under each model, and both definitions
// must leave the stack empty.
TEST(PsHeader, GreyAndColourModelsDefineSetColor) {
    for (int model : {0, 1, 2}) {
        PsDocument doc({{"Courier", 10}}, {}, model);
        ASSERT_NE(doc.context(), nullptr);
        output_begin_page(doc.context());
        output_set_color(doc.context(), 0xFF0000);
        output_move_to(doc.context(), 10, 10);
        output_line_to(doc.context(), 100, 100);
        output_end_page(doc.context());
        std::string text = doc.finish();
        const char* definition = model == 2 ? "/SetColor { pop setrgbcolor } bind def\n"
                                            : "/SetColor { setgray pop pop pop } bind def\n";
        EXPECT_NE(text.find(std::string("\n% begin setcolor definitions\n") + definition +
                            "% end setcolor definitions\n"),
                  std::string::npos)
            << model;
        EXPECT_TRUE(prints_cleanly(doc.path())) << model;
    }
}

// A key joins a short family name, weight, slant and the size padded to three digits, so bold
// italic Times at 12 becomes TmsBldItl012. Symbol leaves out weight and slant, which makes items 2
// and 3 share Symb012 although both stay in the list. An unknown family keeps its place too, with
// font id 0 and null metrics.
TEST(PsFonts, KeysFollowFontShortWeightSlantAndSize) {
    PsDocument doc({{"Times", 12, 7, 1}, {"Helvetica", 10}, {"Symbol", 12}, {"Symbol", 12, 7, 1}, {"Nofamily", 9}});
    ASSERT_NE(doc.context(), nullptr);
    const OutputFontList* fonts = doc.context()->fonts;
    EXPECT_STREQ(fonts->items[0].key, "TmsBldItl012");
    EXPECT_EQ(fonts->items[0].font_id, 8);
    EXPECT_STREQ(fonts->items[1].key, "HelvRegRmn010");
    EXPECT_STREQ(fonts->items[2].key, "Symb012");
    EXPECT_STREQ(fonts->items[3].key, "Symb012");
    EXPECT_EQ(fonts->items[3].font_id, SYMBOL_FONT_ID);
    EXPECT_STREQ(fonts->items[4].key, "NoFntRegRmn009");
    EXPECT_EQ(fonts->items[4].font_id, 0);
    EXPECT_EQ(fonts->items[4].metrics, nullptr);
    std::string text = doc.finish();
    // One Fnt per key; Symbol is not re-encoded; a font without a name
    // prints in Courier.
    EXPECT_EQ(count_of(text, "/FntSymb012 {/Symbol findfont 12 scalefont setfont} bind def"), 1);
    EXPECT_EQ(count_of(text, "/Symbol reencodeISO"), 0);
    EXPECT_NE(text.find(" /FntNoFntRegRmn009 {/Courier findfont 9 scalefont setfont} bind def\n"), std::string::npos);
    EXPECT_NE(text.find("%%+font Courier\n"), std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// Re-encoding belongs to the font name and is done once, while each size needs its own scaled
// definition. The second entry differs from the first in direction and underline only; neither is
// part of the key, so it adds no definition.
TEST(PsFonts, TwoSizesOfAFontAreReencodedOnceAndDefinedTwice) {
    PsDocument doc({{"Times", 12}, {"Times", 12, 4, 0, 2, 1}, {"Times", 18}});
    ASSERT_NE(doc.context(), nullptr);
    std::string text = doc.finish();
    EXPECT_EQ(count_of(text, " /Times-Roman reencodeISO def\n"), 1);
    EXPECT_EQ(count_of(text, "/FntTmsRegRmn012 {/Times-Roman findfont 12 scalefont setfont} bind def"), 1);
    EXPECT_EQ(count_of(text, "/FntTmsRegRmn018 {/Times-Roman findfont 18 scalefont setfont} bind def"), 1);
    EXPECT_EQ(count_of(text, "%%+font Times-Roman\n"), 1);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// Widths scale with the font size: a Courier character is 6 points wide at size 10, so "abc"
// measures 18, and the height 8.31 is the ascent 6.24 plus the descent 2.07. Null text measures 0,
// and so does any text in a font without metrics.
TEST(PsFonts, TextMetricsComeFromTheCurrentFont) {
    PsDocument doc({{"Courier", 10}, {"Times", 20}, {"Nofamily", 10}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(output_text_width(c, "abc\ndef"), 18, 1e-9);  // up to the newline
    EXPECT_NEAR(output_char_width(c, 'x'), 6, 1e-9);
    EXPECT_NEAR(output_font_ascent(c), 6.24, 1e-9);
    EXPECT_NEAR(output_font_descent(c), 2.07, 1e-9);
    EXPECT_NEAR(output_text_height(c, "x"), 8.31, 1e-9);
    EXPECT_EQ(output_text_height(c, nullptr), 0);
    EXPECT_EQ(output_text_width(c, nullptr), 0);
    output_set_font(c, 1);
    EXPECT_NEAR(output_font_ascent(c), 13.64, 1e-9);
    // Where char is signed this argument is negative, so the width lookup has to treat it as the
    // byte E9. The width is 444 thousandths of the size 20, which is 8.88.
    EXPECT_NEAR(output_char_width(c, '\xe9'), 8.88, 1e-9);  // eacute 444
    output_set_font(c, 2);
    EXPECT_EQ(output_text_width(c, "abc"), 0);
    EXPECT_EQ(output_font_height(c), 0);
    EXPECT_EQ(output_line_width_points(c, 9), 3);
    doc.finish();
}

// The drawing call writes its own moveto, so the output pending after output_move_to is discarded
// first. Parentheses and backslashes get a backslash, and the bytes E9 and 01 become three-digit
// octal escapes. The exact comparison also proves that empty and null text write nothing at all.
TEST_F(PsPageTest, TextIsEscapedAndCutAtItsFirstNewline) {
    output_move_to(c, 72, 700);
    written();
    output_draw_text(c, "a(b)c\\d \xe9\x01\nnot shown");
    output_draw_text(c, "");
    output_draw_text(c, nullptr);
    EXPECT_EQ(written(), " 72 700 moveto (a\\(b\\)c\\\\d \\351\\001) show\n");
    finish_page();
}

// The fonts are re-encoded to ISO Latin-1: text of another character set
// prints and is measured as the Latin-1 character of each byte, "?" where
// Latin-1 has none; Latin-1 text goes as it is, whatever the locale.
TEST_F(PsPageTest, TextOfAnotherSetPrintsInLatin1AndMarksTheRest) {
    const struct {
        int charset;
        const char* text;
        const char* shown;
    } cases[] = {
        {1, "\xfc \xe9 \xa4", "\\374 \\351 \\244"},
        {2, "\xe4\xe9 \xe8\xa3", "\\344\\351 ??"},  // ä é stay, č Ł are not Latin-1
        {5, "\xbc\xd8 1", "?? 1"},                  // Cyrillic
        {7, "\xc1 \xa3", "? \\243"},                 // Α is not Latin-1, £ is
    };
    for (const auto& k : cases) {
        select_charset(k.charset);
        output_move_to(c, 72, 700);
        written();
        output_draw_text(c, k.text);
        EXPECT_EQ(written(), std::string(" 72 700 moveto (") + k.shown + ") show\n") << k.charset;
    }
    // D8 is Ř in Latin-2 and Ø in Latin-1, a glyph wider than "?".
    select_charset(2);
    // The width must be that of the glyph printed, not of the original byte, because underlines
    // are drawn to the measured width. The single-character call has to agree with the string
    // call.
    EXPECT_EQ(output_text_width(c, "\xd8"), output_text_width(c, "?")) << "measured as the mark it prints";
    EXPECT_EQ(output_char_width(c, 0xD8), output_char_width(c, '?'));
    EXPECT_EQ(output_text_width(c, "\xe9"), output_char_width(c, 0xE9));
    select_charset(1);
    EXPECT_GT(output_text_width(c, "\xd8"), output_text_width(c, "?")) << "Ø in Latin-1";
    finish_page();
}

// Font 0 is unturned, with a double underline and a strikeout: "ab" is 12 wide, so its lines span
// x from 100 to 112, at 1 and 2 points below the baseline and 3 above it. Fonts 1 to 3 turn the
// text by 90, 180 and 270 degrees.
TEST(PsText, DirectionsTurnAroundTheCurrentPointAndLinesFollowTheText) {
    PsDocument doc({{"Courier", 10, 4, 0, 1, 2, 1}, {"Courier", 10, 4, 0, 2}, {"Courier", 10, 4, 0, 3},
                    {"Courier", 10, 4, 0, 4}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    output_begin_page(c);
    output_move_to(c, 100, 200);
    size_t mark = doc.text_so_far().size();
    output_draw_text(c, "ab");  // width 12, ascent 6.24, descent 2.07
    EXPECT_EQ(doc.text_so_far().substr(mark),
              " 100 200 moveto (ab) show\n 0.5 112 199 100 199 LineWithWidthAt  0.5 112 198 100 198 LineWithWidthAt "
              " 0.5 112 203 100 203 LineWithWidthAt ");
    // The offsets apply after the rotation, so they are measured along the turned axes. Each one
    // puts the lower left corner of the turned text box at the current point. At 90 degrees,
    // moving -6.24 along the turned y axis shifts the baseline right to x 106.24, and the ascent
    // reaches back to x 100.
    const char* turns[] = {" 90 rotate\n 0 -6.24 translate\n", " 180 rotate\n -12 -6.24 translate\n",
                           " 270 rotate\n -12 2.07 translate\n"};
    for (int i = 1; i <= 3; ++i) {
        // The mark is taken before the font changes, so the Fnt operator is part of the compared
        // text. The gsave and grestore around each turn matter: without them the translations and
        // rotations would add up from one font to the next.
        mark = doc.text_so_far().size();
        output_set_font(c, i);
        output_draw_text(c, "ab");
        EXPECT_EQ(doc.text_so_far().substr(mark), std::string(" Fnt") + c->fonts->items[i].key + " \n gsave  100 200 translate\n" +
                                                      turns[i - 1] + " 0 0 moveto (ab) show\n grestore\n");
    }
    output_end_page(c);
    doc.finish();
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// Tiles sit on a 16 point grid fixed to the page, not to the rectangle, so neighbouring fills join
// without a seam. The corner 21,35 rounds down to 16,32 and 70,90 rounds up to 80,96, which gives
// the 64 by 64 area. Drawing from the opposite corner must produce the same numbers.
TEST_F(PsPageTest, PatternTilesLineUpWhicheverCornerComesFirst) {
    output_set_fill_mode(c, 2);
    output_set_fill_pattern(c, 1);
    output_set_pattern_color(c, 0x00FF00);
    output_set_fill_color(c, 0xFFFFFF);
    auto fill = [&](double x1, double y1, double x2, double y2) {
        output_move_to(c, x1, y1);
        written();
        output_fill_rectangle_to(c, x2, y2);
        // The cut begins at the pattern, so anything written before it is left out of the
        // comparison.
        return between(written(), " /FillPattern", " grestore");
    };
    std::string forward = fill(21, 35, 70, 90);
    std::string backward = fill(70, 90, 21, 35);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward, " /FillPattern 16 16 4 PatternHhash ExtendPattern def\n 16 32 translate 64 64 scale\n 64 64 true [ "
                       "64 0 0 -64 0 64 ] { FillPattern } imagemask\n");
    finish_page();
}

// A fill in the current colour is written bare. One in another colour is wrapped in gsave and
// grestore, so the pen colour survives and each later red fill has to set its colour again. Pure
// red has the grey level 0.3.
TEST_F(PsPageTest, SolidFillsChangeColourOnlyWhenTheyDiffer) {
    output_move_to(c, 10, 10);
    written();
    output_fill_rectangle_to(c, 20, 20);  // black on black
    output_set_fill_color(c, 0xFF0000);
    // The path starts on the circle itself, at 50 + 5 = 55, so that no line leads in from
    // elsewhere. The wedge below starts at its centre instead, and closing the path then yields a
    // slice.
    output_fill_circle(c, 50, 50, 5);
    const double xs[] = {30, 40}, ys[] = {10, 30};
    // The current point is the first corner and the arrays supply the rest, so two points make a
    // triangle from 10,10. The circle before it has not moved that point.
    output_fill_polygon(c, xs, ys, 2);
    output_fill_wedge(c, 100, 100, 20, 10, 0, 90);
    EXPECT_EQ(written(),
              " newpath 10 10 moveto\n 20 10 lineto 20 20 lineto 10 20 lineto closepath  fill\n"
              " newpath 55 50 moveto\n\n gsave  1 0 0 0.3 SetColor\n 50 50 5 5 0 360 EArc  closepath  fill\n grestore\n"
              " newpath 10 10 moveto\n\n gsave  1 0 0 0.3 SetColor\n 30 10 lineto 40 30 lineto closepath  fill\n grestore\n"
              " newpath 100 100 moveto\n\n gsave  1 0 0 0.3 SetColor\n 100 100 20 10 0 90 EArc  closepath  fill\n"
              " grestore\n");
    finish_page();
}

// The clip box is written before the rotation and therefore uses the unturned 612 by 792 page.
// After 90 degrees the y axis points left, so translating by -612 moves the origin to the lower
// right corner, and the drawing lies on the page again.
TEST(PsPages, LandscapeClipsThePageBoxThenTurns) {
    PsDocument doc({{"Courier", 10}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    output_set_page_size(c, 612, 792);
    output_set_orientation(c, 2);
    output_begin_page(c);
    std::string text = doc.text_so_far();
    EXPECT_NE(text.find("%%PageOrientation: Landscape\n"), std::string::npos);
    EXPECT_NE(text.find(" newpath 0 0 moveto\n 612 0 lineto 612 792 lineto 0 792 lineto closepath  clip\n 90 rotate\n 0 "
                        "-612 translate\n"),
              std::string::npos);
    output_end_page(c);
    // The same reasoning puts the origin at the upper right corner for 180 degrees and at the
    // upper left for 270. The orientation is set between pages, before the page it applies to
    // begins.
    for (int orientation : {3, 4}) {
        output_set_orientation(c, orientation);
        output_begin_page(c);
        output_end_page(c);
    }
    text = doc.finish();
    EXPECT_NE(text.find(" 180 rotate\n -612 -792 translate\n"), std::string::npos);
    EXPECT_NE(text.find(" 270 rotate\n -792 0 translate\n"), std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// The option value doubles as the expected count: 1 asks for exactly one setup section, 0 for
// none. The second page shows that the section is not repeated. Option and page size are set
// before the first page begins, since the setup is written just ahead of it. An option number the
// driver does not know returns 0 from both calls.
TEST(PsPages, PageSetupComesBeforeTheFirstPageUnlessSwitchedOff) {
    for (int setup : {1, 0}) {
        PsDocument doc({{"Courier", 10}});
        GraphicsContext* c = doc.context();
        ASSERT_NE(c, nullptr);
        int value = -1;
        EXPECT_EQ(output_get_option(c, PS_OPTION_PAGE_SETUP, &value), 1);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(output_set_option(c, PS_OPTION_PAGE_SETUP, setup), 1);
        EXPECT_EQ(output_set_option(c, 2, 1), 0);
        EXPECT_EQ(output_get_option(c, 2, &value), 0);
        output_set_page_size(c, 595, 842);
        output_begin_page(c);
        output_end_page(c);
        output_begin_page(c);
        output_end_page(c);
        std::string text = doc.finish();
        EXPECT_EQ(count_of(text, "%%BeginSetup"), setup);
        EXPECT_EQ(count_of(text, "\n 595 842 SetPageSize\n%%EndSetup\n\n%%Page: 1 1\n"), setup);
        EXPECT_TRUE(prints_cleanly(doc.path()));
    }
}

// Patterns requested at opening are defined in the document even though no page uses them. Numbers
// 2 to 69 give the 68 definitions, each holding 32 bytes.
TEST(PsPatterns, BitmapsAreTheSharedTableShiftedByOneWithBitsReversed) {
    std::vector<int> numbers;
    for (int n = 0; n < PS_PATTERN_COUNT; ++n) numbers.push_back(n);
    PsDocument doc({{"Courier", 10}}, numbers);
    ASSERT_NE(doc.context(), nullptr);
    std::string text = doc.finish();
    struct Case {
        int number;
        const char* definition;
    };
    const Case cases[] = {
        {2, " /PatternBlack { <ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff> } def\n"},
        {4, " /PatternGray50 { <aaaa5555aaaa5555aaaa5555aaaa5555aaaa5555aaaa5555aaaa5555aaaa5555> } def\n"},
        {6, " /PatternWhite { <0000000000000000000000000000000000000000000000000000000000000000> } def\n"},
        {37, " /PatternHhash { <0000000000000000000000000000ffff00000000000000000000000000000000> } def\n"},
        {38, " /PatternVhash { <0100010001000100010001000100010001000100010001000100010001000100> } def\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(count_of(text, k.definition), 1) << k.number;
    EXPECT_EQ(count_of(text, " /Pattern"), 68);  // 0 and 1 are no patterns
    EXPECT_EQ(ps_pattern_name(69), std::string("Persian"));
    unsigned char bytes[32];
    ps_pattern_bytes(69, bytes);
    // Pattern 69 here is fill pattern 70 in the shared table. Reversing the bits of 07, 00000111,
    // gives 11100000, which is E0.
    EXPECT_EQ(bytes[0], 0xE0);  // fill pattern 70 begins 07
    // A number beyond the table yields the last pattern.
    EXPECT_EQ(fill_pattern_bytes(70), fill_pattern_bytes(500));
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// PostScript would read "0,5" as a name and stop with an error, so numbers need a point whatever
// the locale. The locale is in force before the driver opens and stays so until the end. Each 0x80
// component is 128 / 255, written as 0.501961, and equal components give the same grey. Searching
// for "0,5" would catch both that colour and the coordinate 10.5.
TEST(PsNumbers, KeepTheirPointInACommaLocale) {
    CommaLocale locale;
    if (locale.name.empty()) GTEST_SKIP() << "no locale with a decimal comma";
    PsDocument doc({{"Courier", 10}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    output_begin_page(c);
    output_set_color(c, 0x808080);
    output_move_to(c, 10.5, 20.25);
    output_line_to(c, 30.125, 40);
    output_end_page(c);
    std::string text = doc.finish();
    EXPECT_NE(text.find(" 0.501961 0.501961 0.501961 0.501961 SetColor\n"), std::string::npos);
    EXPECT_NE(text.find(" newpath 10.5 20.25 moveto\n 30.125 40 lineto "), std::string::npos);
    EXPECT_EQ(text.find("0,5"), std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

// Each symbol has its own x, 20 + 20 times its number, so SymCircle at 60 is symbol 2 and
// SymHalfTickXBottom at 500 is symbol 24. Open symbols carry the background as their fill: yellow
// is 1 1 0 with grey 0.3 + 0.59 = 0.89. The three operators account for 24 of the 26 symbols.
TEST_F(PsPageTest, SymbolsOfEveryKindDrawAtTheCurrentPoint) {
    output_set_background_color(c, 0xFFFF00);
    written();
    for (int symbol = 0; symbol <= 25; ++symbol) {
        output_move_to(c, 20 + 20 * symbol, 400);
        output_draw_symbol(c, symbol);
    }
    std::string text = written();
    EXPECT_EQ(count_of(text, "OpenSymAt"), 7);
    EXPECT_EQ(count_of(text, "FillSymAt"), 7);
    EXPECT_EQ(count_of(text, "DrawSymAt"), 10);
    EXPECT_NE(text.find(" /SymCircle 60 400 1 1 0 0.89 OpenSymAt "), std::string::npos);
    EXPECT_NE(text.find(" /SymHalfTickXBottom 500 400 DrawSymAt "), std::string::npos);
    finish_page();
}

// The second row starts with a character the palette lacks, so the row ends there and the "r"
// after it is never looked up. The rest is padded with zeros, because colorimage reads a fixed 6
// bytes per row and a short row would make it consume the PostScript that follows.
TEST_F(PsPageTest, ColourImagesEndRowsAtCharactersMissingFromThePalette) {
    const char pixels[] = "rg"
                          "?r";
    // The palette has no terminating null, so its length is passed separately.
    const char palette[] = {'r', 'g'};
    const int rgb[] = {0xFF0000, 0x00FF00};
    output_draw_pixmap(c, 100, 100, 20, 10, 2, 2, pixels, 2, palette, rgb);
    EXPECT_EQ(written(), "\n gsave  100 100 translate 20 10 scale 2 2 8 [ 2 0 0 -2 0 2 ] { currentfile Pixel readhexstring "
                         "pop } false 3 colorimage\nff000000ff00\n000000000000\n grestore\n");
    finish_page();
}

}  // namespace
