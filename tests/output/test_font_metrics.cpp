// Font metrics: the built-in tables, the metrics store, and user fonts read
// from AFM files, well-formed or not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output/font_metrics.h"
#include "output/graphics_output.h"
#include "output/ps_driver.h"
#include "tests/output/ps_fixture.h"
#include "tests/support/program_runner.h"

namespace {

// Checks font metrics from three sides: the built-in tables against their generator's output and
// against fixed values, the store after its records are changed, and AFM texts written to
// temporary files. The user-font tests register such a file under a family and a style, then ask
// the print driver for the resulting metrics by font id. Two of them go on to write a document in
// the font and let Ghostscript run it. The metrics outlive a single test, so the built-in tests
// call find_output_driver first to reset them, and every user-font test works on family numbers no
// other one uses.
const char kBase35[] = "/usr/share/fonts/type1/urw-base35";

// A temporary AFM file holding the text.
struct AfmFile : TempFile {
    // Writes by length and not as a C string, because one malformed case starts with a NUL byte.
    // If the file can't be opened it stays empty, and the test then fails on its own expectations.
    explicit AfmFile(const std::string& text) : TempFile(".afm") {
        FILE* file = fopen(path.c_str(), "w");
        if (!file) return;
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }
};

// Font ids of the user families: four a family from 30.
int user_font_id(int family, int style) { return FIRST_USER_FONT_ID + (family - 9) * 4 + (style - 1); }

class UserFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        open_print_driver();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use
        // print_driver() without testing it again.
        ASSERT_NE(print_driver(), nullptr);
    }
    // Null when nothing was read for that style. Family 11, style 2 is looked up as id 30 + 2 * 4
    // + 1 = 39.
    const FontMetrics* metrics(int family, int style) {
        return driver_font_name(print_driver(), user_font_id(family, style));
    }
};

TEST(BuiltinFonts, AreWhatTheWriterMakesOfTheInstalledAfmFiles) {
    ProgramRun run = run_command({QELL_BINARY_DIR "/output/make_font_tables", kBase35});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a difference prints the short message below and not two
    // whole source files.
    EXPECT_TRUE(run.out == read_file(QELL_SOURCE_DIR "/output/ps_font_tables.cpp"))
        << "output/ps_font_tables.cpp differs from what make_font_tables writes";
}

TEST(BuiltinFonts, HoldThePublishedValuesAndWidthsByGlyphName) {
    // Looking the driver up puts the built-in records back, so values set by an earlier test can't
    // show here.
    find_output_driver("PostScript");
    struct Case {
        int id;
        const char* name;
        int ascent, descent;
    };
    // An ascent of 0 marks a face whose exact values are not pinned down; the loop then only asks
    // for plausible bounds, above 600 and below -150.
    const Case cases[] = {{1, "Courier", 624, -207},
                          {5, "Times-Roman", 682, -217},
                          {9, "Helvetica", 729, -219},
                          {13, "Souvenir-Light", 0, 0},
                          {17, "LubalinGraph-Book", 0, 0},
                          {21, "NewCenturySchlbk-Roman", 0, 0},
                          {28, "AvantGarde-DemiOblique", 0, 0},
                          {29, "Symbol", 1010, -293}};
    for (const Case& k : cases) {
        FontMetrics* m = font_metrics(k.id, nullptr);
        ASSERT_NE(m, nullptr) << k.id;
        EXPECT_STREQ(m->name, k.name);
        if (k.ascent) {
            EXPECT_EQ(m->ascent, k.ascent) << k.name;
            EXPECT_EQ(m->descent, k.descent) << k.name;
        } else {
            EXPECT_GT(m->ascent, 600) << k.name;
            EXPECT_LT(m->descent, -150) << k.name;
        }
    }
    // Souvenir and LubalinGraph measure as the Bookman and AvantGarde faces.
    EXPECT_EQ(memcmp(font_metrics(17, nullptr)->widths, font_metrics(25, nullptr)->widths, 512), 0);
    const FontMetrics* times = font_metrics(5, nullptr);
    struct Width {
        int code, width;
    };
    // Codes follow the driver's own encoding vector: 45 is the minus (564) and 173 the hyphen
    // (333), while 32 and 160 are both the space. Codes 1, 127 and 153 have no glyph and must
    // measure 0.
    const Width widths[] = {{233, 444}, {216, 722}, {2, 1000}, {3, 500}, {22, 444}, {23, 444}, {45, 564},
                            {173, 333}, {32, 250},  {160, 250}, {39, 333}, {1, 0},  {153, 0},  {127, 0}};
    for (const Width& w : widths) EXPECT_EQ(times->widths[w.code], w.width) << w.code;
    // Valid ids run from 1 to 57, the last being the bold slanted face of User7; the ids just
    // outside answer null.
    EXPECT_EQ(font_metrics(0, nullptr), nullptr);
    EXPECT_EQ(font_metrics(58, nullptr), nullptr);
}

TEST(BuiltinFonts, TheStoreResetsToTheBuiltInRecords) {
    find_output_driver("PostScript");
    set_font_name(5, "Changed");
    set_char_width(5, 65, 1);
    // Id 40 belongs to a user family and has no record yet; setting one value is enough to create
    // it.
    set_font_ascent(40, 900);
    set_char_width(40, 256, 1);  // not a character: nothing
    set_char_width(58, 65, 1);   // not an id: nothing
    EXPECT_STREQ(font_metrics(5, nullptr)->name, "Changed");
    ASSERT_NE(font_metrics(40, nullptr), nullptr);
    EXPECT_EQ(font_metrics_ascent(40, nullptr), 900);
    // Code 256 cut to a byte would be 0, so a width here would mean the code had wrapped instead
    // of being refused.
    EXPECT_EQ(font_metrics(40, nullptr)->widths[0], 0);
    find_output_driver("PostScript");
    EXPECT_STREQ(font_metrics(5, nullptr)->name, "Times-Roman");
    EXPECT_EQ(font_metrics(5, nullptr)->widths[65], 722);
    EXPECT_EQ(font_metrics(40, nullptr), nullptr);
    // Without a record the ascent is 0, where font_metrics itself answers null.
    EXPECT_EQ(font_metrics_ascent(40, nullptr), 0);
}

TEST(FontTables, FamiliesStylesAndIds) {
    EXPECT_STREQ(font_family_name(6), "Schoolbook");
    EXPECT_STREQ(font_family_name(15), "User7");
    EXPECT_EQ(font_family_name(16), nullptr);
    // Style 0 is no style; 1 to 4 are normal, bold, slanted and bold slanted, with weight 4 for
    // normal and 7 for bold.
    const int weights[] = {0, 4, 7, 4, 7}, slants[] = {0, 0, 0, 1, 1};
    for (int style = 0; style <= 4; ++style) {
        EXPECT_EQ(font_style_weight(style), weights[style]);
        EXPECT_EQ(font_style_slant(style), slants[style]);
    }
    // Each text family has four consecutive ids in style order, so this one starts at 21 and its
    // bold slanted face is 21 + 3 = 24. Symbol, on the next line, has one face whatever the
    // weight.
    EXPECT_EQ(lookup_font_id(nullptr, "NewCenturySchoolbook", 7, 1), 24);
    EXPECT_EQ(lookup_font_id(nullptr, "Symbol", 7, 0), SYMBOL_FONT_ID);
    EXPECT_EQ(lookup_font_id(nullptr, "User7", 7, 1), 57);
    // Weight 0 matches no style, and the lookup says so with id 0.
    EXPECT_EQ(lookup_font_id(nullptr, "Times", 0, 0), 0);
    int id = -1;
    EXPECT_EQ(driver_font_id(&postscript_output_driver, "Courier", 4, 1), 3);
    // The driver's function gives the id twice, as its result and through the pointer.
    EXPECT_EQ(postscript_output_driver.lookup_font_id(&id, "AvantGarde", 4, 0), 25);
    EXPECT_EQ(id, 25);
    // Family 6 has two names: "Schoolbook" from font_family_name above and this longer one, which
    // is also the name lookup_font_id takes.
    EXPECT_STREQ(print_family_name(6), "NewCenturySchoolbook");
}

TEST_F(UserFontTest, WidthsGoByGlyphNameToTheCodesOfTheVector) {
    AfmFile file("StartFontMetrics 4.1\n"
                 "FontName Fixture-Regular\n"
                 "Ascender 700\n"
                 "Descender -200\n"
                 "StartCharMetrics 9\n"
                 "C 233 ; WX 722 ; N Oslash ; B 34 -80 688 734 ;\n"
                 "C -1 ; WX 444 ; N eacute ; B 25 -10 424 678 ;\n"
                 "C -1 ; WX 555 ; N Oslashacute ; B 34 -80 688 899 ;\n"
                 "C -1 ; WX 300 ; B 0 0 10 10 ;\n"
                 "C 65 ; WX 600 ; B 0 0 10 10 ;\n"
                 "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
                 "C 45 ; WX 333 ; N hyphen ; B 39 194 285 257 ;\n"
                 "C 208 ; WX 1000 ; N emdash ; B 0 201 1000 250 ;\n"
                 "C 0 ; WX 777 ; N .notdef ;\n"
                 "EndCharMetrics\n"
                 "EndFontMetrics\n");
    register_user_font(9, 1, file.path.c_str());
    const FontMetrics* m = metrics(9, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "Fixture-Regular");
    EXPECT_EQ(m->ascent, 700);
    EXPECT_EQ(m->descent, -200);
    EXPECT_STREQ(print_family_name(9), "User1");
    // Everything not set below must stay 0: a glyph name outside the vector (555), an entry with
    // neither name nor code (300) and .notdef (777) give no width. Code 208 stays 0 too, since
    // emdash goes to code 2.
    int expected[256] = {};
    expected[216] = 722;              // Oslash, whatever its code in the file
    expected[233] = 444;              // eacute, though coded -1
    expected[65] = 600;               // no name: its own code
    expected[32] = expected[160] = 250;  // space has two codes
    expected[173] = 333;              // hyphen; 45 is minus
    expected[2] = 1000;               // emdash
    for (int code = 0; code < 256; ++code) EXPECT_EQ(m->widths[code], expected[code]) << code;
}

TEST_F(UserFontTest, WithoutAscenderAndDescenderTheCharacterBoxesDecide) {
    // The ascent is the highest box top, 710 from A, and the descent the lowest bottom, -180 from
    // B. Aring reaches 950 but is coded -1, so its box doesn't count although its width does.
    AfmFile file("FontName Fixture-Boxes\n"
                 "C 65 ; WX 600 ; N A ; B 0 -20 600 710 ;\n"
                 "C 66 ; WX 600 ; N B ; B 0 -180 600 650 ;\n"
                 "C -1 ; WX 600 ; N Aring ; B 0 0 600 950 ;\n");  // not in the file's encoding
    register_user_font(10, 1, file.path.c_str());
    const FontMetrics* m = metrics(10, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ascent, 710);
    EXPECT_EQ(m->descent, -180);
    EXPECT_EQ(m->widths[197], 600);  // Aring
}

TEST_F(UserFontTest, LongFontNamesAreCutTo63Characters) {
    std::string name(80, 'N');
    AfmFile file("FontName " + name + "\nC 65 ; WX 600 ; N A ; B 0 0 1 1 ;\n");
    register_user_font(12, 1, file.path.c_str());
    const FontMetrics* m = metrics(12, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->name), name.substr(0, 63));
}

TEST_F(UserFontTest, BoldBeforeNormalStillNamesTheFamily) {
    EXPECT_EQ(print_family_name(11), nullptr);
    AfmFile bold("FontName Fixture-Bold\nC 65 ; WX 700 ; N A ; B 0 0 1 1 ;\n");
    AfmFile normal("FontName Fixture-Normal\nC 65 ; WX 600 ; N A ; B 0 0 1 1 ;\n");
    // A file that can't be read must not give the family a name; only a successful registration
    // does.
    register_user_font(11, 4, "/nonexistent/user3.afm");
    EXPECT_EQ(print_family_name(11), nullptr);
    register_user_font(11, 2, bold.path.c_str());
    EXPECT_STREQ(print_family_name(11), "User3");
    register_user_font(11, 1, normal.path.c_str());
    EXPECT_STREQ(print_family_name(11), "User3");
    EXPECT_EQ(user_font_id(11, 2), 39);
    EXPECT_STREQ(metrics(11, 2)->name, "Fixture-Bold");
    EXPECT_STREQ(metrics(11, 1)->name, "Fixture-Normal");
    EXPECT_EQ(metrics(11, 4), nullptr);

    // A document in the user font names it, re-encodes it and measures with
    // its metrics.
    PsDocument doc({{"User3", 10, 7, 0}, {"User3", 10, 4, 0}});
    GraphicsContext* c = doc.context();
    ASSERT_NE(c, nullptr);
    // The first font item, the bold one, is current after opening: 2 * 700 * 10 / 1000 = 14. The
    // normal face would give 12.
    EXPECT_NEAR(output_text_width(c, "AA"), 14, 1e-9);
    output_begin_page(c);
    output_move_to(c, 72, 700);
    output_draw_text(c, "AA");
    output_end_page(c);
    std::string text = doc.finish();
    // Both fonts of the list are named, in list order, though the page draws with the bold one
    // only.
    EXPECT_NE(text.find("%%+font Fixture-Bold\n%%+font Fixture-Normal\n"), std::string::npos);
    EXPECT_NE(text.find(" /Fixture-Bold reencodeISO def\n"), std::string::npos);
    EXPECT_NE(text.find(" /FntUsr3BldRmn010 {/Fixture-Bold findfont 10 scalefont setfont} bind def\n"),
              std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

TEST_F(UserFontTest, NamesADocumentCannotCarryAreDropped) {
    // Parentheses delimit strings in PostScript, so this name can't be written as a font name. The
    // name is emptied, the widths are kept, and the document sets its text in Courier.
    AfmFile file("FontName Bad(Name)\nC 65 ; WX 600 ; N A ; B 0 0 1 1 ;\n");
    register_user_font(13, 1, file.path.c_str());
    const FontMetrics* m = metrics(13, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "");
    EXPECT_EQ(m->widths[65], 600);
    PsDocument doc({{"User5", 10}});
    ASSERT_NE(doc.context(), nullptr);
    std::string text = doc.finish();
    EXPECT_NE(text.find(" /FntUsr5RegRmn010 {/Courier findfont 10 scalefont setfont} bind def\n"), std::string::npos);
    EXPECT_TRUE(prints_cleanly(doc.path()));
}

TEST_F(UserFontTest, MalformedFilesNeverCrash) {
    std::string huge_token(200000, 'X');
    std::string huge_number(100000, '9');
    // All cases are read into the same family one after another, and the checks afterwards look at
    // what has gathered: 600 for A and the cut name from the huge-name case, 400 for D from the
    // last. A later file therefore must not clear what it doesn't mention.
    const std::string cases[] = {
        "",
        "FontName Trunc\nC 65 ; WX",                                   // truncated
        "FontName " + huge_token + "\nC 65 ; WX 600 ; N A ;\n",        // a huge name
        "C 65 ; WX " + huge_number + " ; N A ; B 0 0 1 1 ;\n",         // a huge number
        "C 66 ; N " + huge_token + " ; WX 500 ; B 0 0 1 1 ;\n",         // a huge glyph name
        "Ascender\nDescender x\nC\nC ; WX ; B 1 2\nC 67 WX N\nFontName\n",  // missing numbers
        "C 300 ; WX 500 ; B 0 0 1 1 ;\nC -5 ; WX 500 ;\nC 1e999 ; WX nan ;\n",
        std::string("\0\xff\xfe binary\n\x01\x02 C 65\n", 20),
        std::string(5000, '\n') + "C 68 ; WX 400 ; N D ; B 0 0 5 5 ;",
    };
    for (const std::string& text : cases) {
        // The file is removed at the end of each round, so registering has to read it at once.
        AfmFile file(text);
        for (int style = 1; style <= 4; ++style) register_user_font(14, style, file.path.c_str());
    }
    const FontMetrics* m = metrics(14, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->widths['A'], 600);
    EXPECT_EQ(m->widths['D'], 400);
    EXPECT_EQ(m->widths['B'], 0);  // its name is no glyph of the vector
    EXPECT_EQ(std::string(m->name), std::string(63, 'X'));
    // Paths, families and styles that register nothing.
    AfmFile good("FontName Good\nC 65 ; WX 600 ; N A ;\n");
    register_user_font(15, 1, "/nonexistent.afm");
    register_user_font(15, 1, "/tmp");
    register_user_font(15, 1, nullptr);
    // The file is good in these four calls, so only the family (9 to 15) or the style (1 to 4) can
    // be the reason for refusal.
    register_user_font(8, 1, good.path.c_str());
    register_user_font(16, 1, good.path.c_str());
    register_user_font(15, 0, good.path.c_str());
    register_user_font(15, 5, good.path.c_str());
    EXPECT_EQ(print_family_name(15), nullptr);
    EXPECT_EQ(read_afm_file(print_driver(), 15, -1, good.path.c_str()), nullptr);
}

}  // namespace
