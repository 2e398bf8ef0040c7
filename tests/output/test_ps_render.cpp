// PostScript documents as Ghostscript renders and reads them: a fixture page
// probed pixel by pixel, text read back, and the driver's text widths
// against the widths the interpreter measures.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "output/font_metrics.h"
#include "output/graphics_output.h"
#include "tests/output/ps_fixture.h"

namespace {

// Colours are 0xRRGGBB, the form in which the tests compare them with what Picture::at answers.
constexpr int WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF,
              YELLOW = 0xFFFF00;

// Pattern list indexes of the fixture.
constexpr int GRAY50 = 0, HHASH = 1;

// Edges in page points, y growing upwards. ink_box fills x2 and y2 with the far edge of the last
// inked pixel, so the width is x2 - x1 with nothing to add.
struct Box {
    double x1, y1, x2, y2;
};

// The box of the pixels that are not white within the region, and how many.
Box ink_box(const Picture& picture, const Box& region, int* count) {
    // Starts inside out so that the first inked pixel sets all four edges. With no ink it stays
    // so, and callers must look at the count before they trust the box.
    Box box = {1e9, 1e9, -1e9, -1e9};
    *count = 0;
    // The near edges are cut down to whole pixels and the far edges are left out: a region from 80
    // to 190 visits columns 80 to 189, each probed at its centre.
    for (int x = static_cast<int>(region.x1); x < region.x2; ++x)
        for (int y = static_cast<int>(region.y1); y < region.y2; ++y)
            if (picture.at(x + 0.5, y + 0.5) != WHITE) {
                ++*count;
                // A single inked pixel at (100, 300) gives the box 100, 300, 101, 301.
                box = {fmin(box.x1, x), fmin(box.y1, y), fmax(box.x2, x + 1), fmax(box.y2, y + 1)};
            }
    return box;
}

int ink_count(const Picture& picture, const Box& region) {
    int count;
    ink_box(picture, region, &count);
    return count;
}

// Both pages are drawn and rendered once for the suite, and the tests only read the shared
// pictures and text measures. A new drawing must therefore stay clear of the regions that other
// tests probe.
class FixturePage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The order matters twice: font i is set for direction i + 1, and the second list is the
        // one that GRAY50 and HHASH index.
        document = new PsDocument({{"Helvetica", 36}, {"Helvetica", 36, 4, 0, 2}, {"Helvetica", 36, 4, 0, 3},
                                   {"Helvetica", 36, 4, 0, 4}},
                                  {4, 37});
        GraphicsContext* c = document->context();
        // Leaves rendered false, so SetUp fails each test before its body runs.
        if (!c) return;
        output_set_page_size(c, 612, 792);
        output_begin_page(c);
        // A solid fill, Gray50 and Hhash over their fill colours.
        output_set_fill_color(c, RED);
        output_move_to(c, 50, 600);
        output_fill_rectangle_to(c, 150, 700);
        // Mode 2 fills with the pattern and stays in force until mode 1 is set again for the plain
        // red rectangle of the landscape page.
        output_set_fill_mode(c, 2);
        output_set_fill_pattern(c, GRAY50);
        output_set_fill_color(c, YELLOW);
        output_set_pattern_color(c, BLUE);
        output_move_to(c, 200, 600);
        output_fill_rectangle_to(c, 296, 696);
        output_set_fill_pattern(c, HHASH);
        output_set_fill_color(c, WHITE);
        output_set_pattern_color(c, GREEN);
        output_move_to(c, 350, 600);
        output_fill_rectangle_to(c, 446, 696);
        // A 3-point line.
        output_set_line_width(c, 9);
        output_move_to(c, 50, 500);
        output_line_to(c, 250, 500);
        output_set_line_width(c, 4);
        // Text in the four directions.
        for (int direction = 0; direction < 4; ++direction) {
            output_set_font(c, direction);
            output_move_to(c, kAnchors[direction], 300);
            output_draw_text(c, "TTT");
        }
        // Measured with the font of direction 4 still set. The four fonts share family and size,
        // so the direction test uses these numbers for all of them.
        text_width = output_text_width(c, "TTT");
        ascent = output_font_ascent(c);
        descent = output_font_descent(c);
        output_end_page(c);
        // A landscape page.
        output_set_orientation(c, 2);
        output_set_fill_mode(c, 1);
        output_set_fill_color(c, RED);
        output_begin_page(c);
        output_move_to(c, 50, 50);
        output_fill_rectangle_to(c, 150, 100);
        output_end_page(c);
        document->finish();
        // Rendering reads the file by its path, hence only after finish(). The && makes rendered
        // true only when both pages came out.
        rendered = render_page(document->path(), 1, &portrait) && render_page(document->path(), 2, &landscape);
    }
    static void TearDownTestSuite() {
        delete document;
        document = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(rendered);
    }

    // The windows probed around the anchors 250 and 350 share x 330 to 340, so neither text may
    // leave ink there.
    static constexpr double kAnchors[4] = {100, 250, 350, 500};
    static PsDocument* document;
    static bool rendered;
    static Picture portrait, landscape;
    static double text_width, ascent, descent;
};

PsDocument* FixturePage::document = nullptr;
bool FixturePage::rendered = false;
Picture FixturePage::portrait, FixturePage::landscape;
double FixturePage::text_width = 0, FixturePage::ascent = 0, FixturePage::descent = 0;

TEST_F(FixturePage, PrintsCleanly) {
    EXPECT_TRUE(prints_cleanly(document->path()));
    EXPECT_EQ(portrait.width, 612);
    EXPECT_EQ(portrait.height, 792);
}

TEST_F(FixturePage, SolidFillCoversItsRectangleOnly) {
    // The samples at 50.5 and 149.5 lie in the outermost pixels of the rectangle. The white ones
    // keep some points away, so the pixels just outside the edge are not judged.
    EXPECT_EQ(portrait.at(100.5, 650.5), RED);
    EXPECT_EQ(portrait.at(50.5, 600.5), RED);
    EXPECT_EQ(portrait.at(149.5, 699.5), RED);
    EXPECT_EQ(portrait.at(45.5, 650.5), WHITE);
    EXPECT_EQ(portrait.at(100.5, 705.5), WHITE);
}

TEST_F(FixturePage, Gray50IsACheckerboardOnThePageGrid) {
    // The parity is that of page coordinates, not of the shape's corner: (240, 640) is even and
    // shows the fill colour, (241, 640) is odd and shows the pattern colour.
    for (int x = 240; x < 248; ++x)
        for (int y = 640; y < 648; ++y)
            EXPECT_EQ(portrait.at(x + 0.5, y + 0.5), (x + y) % 2 ? BLUE : YELLOW) << x << "," << y;
    EXPECT_EQ(portrait.at(198.5, 650.5), WHITE);  // outside the shape
}

TEST_F(FixturePage, HhashIsOneLineInSixteen) {
    // Green rows in this range are 616, 632, 648, 664 and 680.
    for (int y = 610; y < 690; ++y)
        EXPECT_EQ(portrait.at(400.5, y + 0.5), y % 16 == 8 ? GREEN : WHITE) << y;
    // Row 648 is a green one (648 % 16 = 8), so a pattern spilling past the right edge at 446
    // would show here.
    EXPECT_EQ(portrait.at(452.5, 648.5), WHITE);
}

TEST_F(FixturePage, ThreePointLineIsThreePointsWide) {
    // Centred on 500, the line spans 498.5 to 501.5. PostScript paints every pixel a shape
    // touches, so four rows turn black; rows 497 and 502 are left unjudged.
    for (int y : {498, 499, 500, 501}) EXPECT_EQ(portrait.at(150.5, y + 0.5), BLACK) << y;
    for (int y : {496, 503}) EXPECT_EQ(portrait.at(150.5, y + 0.5), WHITE) << y;
    EXPECT_EQ(portrait.at(45.5, 500.5), WHITE);
}

TEST_F(FixturePage, TextTurnsInItsFourDirections) {
    // Every direction's ink lies above and to the right of its anchor: a
    // wide box for directions 1 and 3, a tall one for 2 and 4.
    const Box expected[4] = {
        {kAnchors[0], 300, kAnchors[0] + text_width, 300 + ascent},
        {kAnchors[1], 300, kAnchors[1] + ascent, 300 + text_width},
        {kAnchors[2], 300, kAnchors[2] + text_width, 300 + ascent},
        {kAnchors[3] + descent, 300, kAnchors[3] + descent + ascent, 300 + text_width},
    };
    for (int d = 0; d < 4; ++d) {
        int count;
        // The window begins 20 points before the anchor both ways, so text running the wrong way
        // is caught as ink outside the expected box.
        Box region = {kAnchors[d] - 20, 280, kAnchors[d] + 90, 390};
        Box ink = ink_box(portrait, region, &count);
        // Stops here when nothing was drawn, since the box would be inside out.
        ASSERT_GT(count, 100) << "direction " << d + 1;
        const Box& e = expected[d];
        EXPECT_GE(ink.x1, e.x1 - 1) << "direction " << d + 1;
        EXPECT_GE(ink.y1, e.y1 - 1) << "direction " << d + 1;
        EXPECT_LE(ink.x2, e.x2 + 1) << "direction " << d + 1;
        EXPECT_LE(ink.y2, e.y2 + 1) << "direction " << d + 1;
        bool wide = d % 2 == 0;
        // The bounds above only keep the ink from being too large; this one keeps it from being
        // too short along the line of text.
        EXPECT_GT(wide ? ink.x2 - ink.x1 : ink.y2 - ink.y1, 0.9 * text_width) << "direction " << d + 1;
        // The bars of the Ts lie where the glyphs' tops point.
        Box first = ink, last = ink;
        if (wide) {
            first.y2 = ink.y1 + 4;  // bottom rows
            last.y1 = ink.y2 - 4;   // top rows
        } else {
            first.x2 = ink.x1 + 4;  // left columns
            last.x1 = ink.x2 - 4;   // right columns
        }
        // Glyph tops point up in direction 1 and right in direction 4, the far strip; in 2 and 3
        // they point left and down, the near strip.
        bool tops_last = d == 0 || d == 3;
        int at_first = ink_count(portrait, first), at_last = ink_count(portrait, last);
        // The strip at the tops holds three crossbars, the other only three stems, hence the
        // factor of two.
        EXPECT_GT(tops_last ? at_last : at_first, 2 * (tops_last ? at_first : at_last)) << "direction " << d + 1;
    }
}

TEST_F(FixturePage, LandscapePagesTurnAQuarter) {
    // Landscape (u, v) lies at device (612 - v, u).
    EXPECT_EQ(landscape.at(537.5, 100.5), RED);
    EXPECT_EQ(landscape.at(512.5, 50.5), RED);
    EXPECT_EQ(landscape.at(561.5, 149.5), RED);
    // Lies inside the rectangle as it would stand unturned, so white here shows that the page did
    // turn.
    EXPECT_EQ(landscape.at(100.5, 75.5), WHITE);
    EXPECT_EQ(landscape.at(537.5, 155.5), WHITE);
    EXPECT_EQ(landscape.at(507.5, 100.5), WHITE);
}

TEST(PsReadBack, TextComesBackWithItsOwnGlyphs) {
    PsDocument doc({{"Times", 14}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    output_begin_page(c);
    output_move_to(c, 72, 700);
    // Parentheses and the backslash are special within PostScript strings and must survive the
    // trip. The accented letters go in as Latin-1 bytes and are expected back as UTF-8.
    output_draw_text(c, "f(x) = a\\b \xe9t\xe9 \xc5\xdf");
    output_end_page(c);
    doc.finish();
    ASSERT_TRUE(prints_cleanly(doc.path()));
    std::string text = read_back_text(doc.path());
    EXPECT_NE(text.find("f(x) = a\\b \u00e9t\u00e9 \u00c5\u00df"), std::string::npos) << text;
}

TEST(PsImages, ColourImagesPaintTheirPixelsAndGreyWithoutColorimage) {
    PsDocument doc({{"Courier", 10}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    output_begin_page(c);
    const char pixels[] = "rgb";
    const char palette[] = {'r', 'g', 'b'};
    const int rgb[] = {RED, GREEN, BLUE};
    // Three pixels across 48 points make squares of 16, so the samples at 104.5, 120.5 and 136.5
    // fall in the middle of each.
    output_draw_pixmap(c, 96, 96, 48, 16, 3, 1, pixels, 3, palette, rgb);
    output_end_page(c);
    doc.finish();
    ASSERT_TRUE(prints_cleanly(doc.path()));
    Picture colour, grey;
    ASSERT_TRUE(render_page(doc.path(), 1, &colour));
    EXPECT_EQ(colour.at(104.5, 104.5), RED);
    EXPECT_EQ(colour.at(120.5, 104.5), GREEN);
    EXPECT_EQ(colour.at(136.5, 104.5), BLUE);
    // An interpreter without colorimage gets the prolog's own: grey levels
    // (20 red + 32 green + 12 blue) / 64.
    const char no_colorimage[] =
        "/where { dup /colorimage eq { pop false } { systemdict /where get exec } ifelse } bind def";
    // The replaced "where" denies colorimage and hands other names to the one in systemdict. The
    // same file is rendered again, so the choice of fallback is made while it runs.
    ASSERT_TRUE(render_page(doc.path(), 1, &grey, no_colorimage));
    // Red gives 20 * 255 / 64 = 79.7, cut to 79; green 127.5 gives 127 and blue 47.8 gives 47. The
    // factor 0x010101 repeats the level in all three channels.
    EXPECT_EQ(grey.at(104.5, 104.5), 79 * 0x010101);
    EXPECT_EQ(grey.at(120.5, 104.5), 127 * 0x010101);
    EXPECT_EQ(grey.at(136.5, 104.5), 47 * 0x010101);
}

// The built-in fonts that the base 35 have, at 100 points.
const FontSpec kBase35Fonts[] = {
    {"Courier", 100, 4, 0},   {"Courier", 100, 7, 0},   {"Courier", 100, 4, 1},   {"Courier", 100, 7, 1},
    {"Times", 100, 4, 0},     {"Times", 100, 7, 0},     {"Times", 100, 4, 1},     {"Times", 100, 7, 1},
    {"Helvetica", 100, 4, 0}, {"Helvetica", 100, 7, 0}, {"Helvetica", 100, 4, 1}, {"Helvetica", 100, 7, 1},
    {"NewCenturySchoolbook", 100, 4, 0}, {"NewCenturySchoolbook", 100, 7, 0},
    {"NewCenturySchoolbook", 100, 4, 1}, {"NewCenturySchoolbook", 100, 7, 1},
    {"AvantGarde", 100, 4, 0}, {"AvantGarde", 100, 7, 0}, {"AvantGarde", 100, 4, 1}, {"AvantGarde", 100, 7, 1},
    {"Symbol", 100, 4, 0},
};

// The interpreter adds up advances in device units of 1/256 point at 72
// dots per inch, so a string's width may fall short by that much a glyph;
// each glyph alone must match.
TEST(PsWidths, EqualWhatTheInterpreterMeasuresUnderTheReencodedFonts) {
    std::vector<FontSpec> specs(std::begin(kBase35Fonts), std::end(kBase35Fonts));
    PsDocument doc(specs);
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    // What one font should measure; glyph_widths runs parallel to codes, and both follow the order
    // in which the program prints.
    struct Measure {
        std::string font;
        std::vector<int> codes;
        std::vector<double> glyph_widths;
        double width;
    };
    std::vector<Measure> measures;
    std::string program;
    for (size_t i = 0; i < specs.size(); ++i) {
        output_set_font(c, static_cast<int>(i));
        const OutputFont& font = c->fonts->items[i];
        ASSERT_NE(font.metrics, nullptr);
        // Every glyph the font has in its encoding.
        Measure m;
        m.font = font.metrics->name;
        std::string text, hex;
        // Code 0 is left out because the text is measured as a C string, which it would end.
        for (int code = 1; code < 256; ++code) {
            // Symbol has its own encoding, so a nonzero width tells that a glyph exists; the other
            // fonts go by the Latin-1 glyph names.
            bool glyph = font.font_id == SYMBOL_FONT_ID ? font.metrics->widths[code] != 0
                                                       : std::string(iso_latin1_glyph(code)) != ".notdef";
            if (!glyph) continue;
            m.codes.push_back(code);
            m.glyph_widths.push_back(output_char_width(c, code));
            text += static_cast<char>(code);
            char digits[3];
            // Hex digits spare the PostScript string any escaping of parentheses, backslashes and
            // control codes.
            snprintf(digits, sizeof digits, "%02x", code);
            hex += digits;
        }
        m.width = output_text_width(c, text.c_str());
        // Prints the whole string's width first, then one width per code: forall pushes each code,
        // and the roll brings it above the new one-character string and index 0 for put.
        program += "/" + m.font + " findfont 100 scalefont setfont <" + hex + "> dup stringwidth pop ==\n" +
                   "{ 1 string dup 0 4 -1 roll put stringwidth pop == } forall\n";
        measures.push_back(m);
    }
    // And the interpreter's own ISO Latin-1 vector beside the driver's.
    program += "0 1 255 { ISOLatin1Encoding exch get == } for\n";
    doc.finish();
    GsRun run = run_document(doc.path(), program);
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream in(run.output);
    std::vector<std::string> lines;
    // Keeps only widths and glyph names, dropping whatever else the interpreter prints. The cast
    // is needed because isdigit is undefined for negative values.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && (isdigit(static_cast<unsigned char>(line[0])) || line[0] == '/')) lines.push_back(line);
    size_t expected_lines = 256;
    for (const Measure& m : measures) expected_lines += 1 + m.codes.size();
    // The reads below index lines without a check, so the count must be exact: one total and one
    // line per code for each font, then 256 names.
    ASSERT_EQ(lines.size(), expected_lines) << run.output;
    size_t at = 0;
    for (const Measure& m : measures) {
        double measured = atof(lines[at++].c_str());
        EXPECT_LE(measured, m.width + 0.001) << m.font;
        // With 190 glyphs, say, the total may fall short by 190 / 256, about 0.74 point.
        EXPECT_GE(measured, m.width - static_cast<double>(m.codes.size()) / 256) << m.font;
        for (size_t k = 0; k < m.codes.size(); ++k)
            EXPECT_NEAR(atof(lines[at++].c_str()), m.glyph_widths[k], 1.0 / 256) << m.font << " code " << m.codes[k];
    }
    for (int code = 0; code < 256; ++code) {
        // At these four codes the interpreter's vector must hold .notdef, whatever the driver's
        // names there; elsewhere the two must agree.
        bool own = code == 2 || code == 3 || code == 22 || code == 23;
        EXPECT_EQ(lines[at++], std::string("/") + (own ? ".notdef" : iso_latin1_glyph(code))) << code;
    }
}

}  // namespace
