// The BIFF conversion tables: number format texts classified, XFs made
// attributes and attributes made XFs, colours matched both ways, RK
// numbers, label escapes and the open dispatcher's report.
#include "tests/fileio/xls_fixture.h"

#include "fileio/biff_tables.h"

namespace {

// Drives the conversion tables in both directions and compares the results with fixed
// expectations. Tests that need the tables call begin() first; it sets the direction, opens a
// session on the workbook and builds both colour maps. The reading test pushes fonts and XFs into
// the tables by hand and turns them into cell attributes, while the writing test hands over
// attributes and reads back the XF that was chosen. The remaining tests call the text, number and
// report functions without a session. TearDown runs after those too, so ending a session and
// freeing the tables must also work when begin() was not called.
struct BiffTablesTest : XlsTest {
    // Reading starts with empty tables, so a test's first pushed font or XF has index 0. Writing
    // starts with the stock entries already in place, which AttributesBecomeSharedXfs counts. Both
    // colour maps are built for either direction, since ColoursMatchBothWays needs the pair while
    // reading.
    void begin(int direction) {
        set_biff_direction(direction, BIFF_FILE_EXCEL);
        begin_biff_session(book);
        init_biff_tables();
        build_import_colour_map();
        build_export_colour_map();
    }
    void TearDown() override {
        end_biff_session();
        free_biff_tables();
        XlsTest::TearDown();
    }
};

// For the numeric formats the places are the digits after the decimal point, so "0.000" gives 3.
// General reports 8 although its text has no digits. The same date written with slashes, escaped
// hyphens or plain hyphens has to end at one code.
TEST_F(BiffTablesTest, FormatTextsClassify) {
    const struct {
        const char* text;
        int code, places;
    } cases[] = {
        {"0.000", NUMBER_FORMAT_FIXED, 3},
        {"#,##0.00", NUMBER_FORMAT_COMMA, 2},
        {"General", NUMBER_FORMAT_GENERAL, 8},
        {"0.00%", NUMBER_FORMAT_PERCENT, 2},
        {"\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)", NUMBER_FORMAT_DOLLARS, 2},
        {"0.00E+00", NUMBER_FORMAT_SCIENTIFIC, 2},
        {";;;", NUMBER_FORMAT_HIDDEN, 0},
        {"d/mmm/yy", NUMBER_FORMAT_DD_MMM_YY, 0},
        {"d\\-mmm\\-yy", NUMBER_FORMAT_DD_MMM_YY, 0},
        {"d-mmm-yy", NUMBER_FORMAT_DD_MMM_YY, 0},
        {"d\\-mmm", NUMBER_FORMAT_DD_MMM, 0},
        {"mmm\\-yy", NUMBER_FORMAT_MMM_YY, 0},
        {"yy\\-mm\\-dd", NUMBER_FORMAT_YY_MM_DD, 0},
        {"m/d/yy", NUMBER_FORMAT_MM_DD_YY, 0},
        {"dd\\.mm\\.yy", NUMBER_FORMAT_DD_MM_YY, 0},
        {"h:mm:ss", NUMBER_FORMAT_HH_MM_SS, 0},
        {"h:mm\\ AM/PM", NUMBER_FORMAT_HH_MM, 0},
        {"@", NUMBER_FORMAT_TEXT, 0},
        {"0", NUMBER_FORMAT_FIXED, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1, which no case expects, makes an output that was left unwritten fail the
        // comparison.
        int code = -1, places = -1;
        classify_format_text(c.text, &code, &places);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(places, c.places) << c.text;
    }
}

TEST_F(BiffTablesTest, XfBecomesAttributes) {
    begin(BIFF_READING);
    // Heights are in twentieths of a point: 200 is 10-point, and the 240 set below is 12-point.
    // Colour 0x7FFF means automatic.
    BiffFontEntry font = {};
    for (int i = 0; i < 5; ++i) {
        font.height = 200;
        font.weight = 400;
        font.colour = 0x7FFF;
        snprintf(font.name, sizeof font.name, "Arial");
        biff_fonts().push_back(font);
    }
    // Font 5 is the fifth entry: bold italic 12-point Courier, struck out,
    // double underline, in Excel's red.
    font.height = 240;
    font.weight = 700;
    // Bit 0x02 is italic and 0x08 is strikeout; bold comes from the weight instead.
    font.flags = 0x02 | 0x08;
    font.underline = 34;
    font.colour = 10;
    snprintf(font.name, sizeof font.name, "Courier New");
    // BIFF font numbers leave out 4, so number 5 in the XF means index 4 here. A lookup that used
    // the number as an index would run past these five entries.
    biff_fonts()[4] = font;
    // The XF names its format only by number, so the built-in formats must be loaded before number
    // 10 can be resolved to a percentage with two places.
    load_builtin_formats();
    BiffXfEntry xf = {};
    xf.font = 5;
    xf.format = 10;  // 0.00%
    xf.type_word = 1;
    xf.fill = 2;
    xf.pattern_colour = 12;
    xf.background_colour = 13;
    xf.top_style = 2;
    xf.top_colour = 8;
    xf.horizontal = 6;
    xf.vertical = 1;
    xf.orientation = 3;
    biff_xfs().push_back(xf);
    classify_xf(0, 1);
    CellAttributes a;
    xf_to_attributes(0, &a);
    EXPECT_EQ(a.font_family, FONT_COURIER);
    EXPECT_EQ(a.font_size, 3);
    EXPECT_EQ(a.font_style, FONT_STYLE_BOLD_ITALIC);
    EXPECT_EQ(a.strikethrough, 2);
    EXPECT_EQ(a.underline, UNDERLINE_DOUBLE);
    EXPECT_EQ(a.format, NUMBER_FORMAT_PERCENT);
    EXPECT_EQ(a.places, 2);
    EXPECT_EQ(a.protection, PROTECTION_ON);
    EXPECT_EQ(a.pattern, 3);
    EXPECT_EQ(a.top_border_style, 4);
    EXPECT_EQ(a.justification, JUSTIFY_CENTER_ACROSS);
    EXPECT_EQ(a.vertical_justification, VJUSTIFY_CENTER);
    EXPECT_EQ(a.orientation, ORIENTATION_DOWN);
    // Colours are compared by their palette components rather than by palette index. The
    // components have 16 bits, so the shift by 8 leaves the usual 0 to 255 range: red for the
    // font, blue for the pattern and black for the top border.
    unsigned short rgb[PALETTE_COLORS][3];
    palette_rgb(rgb);
    EXPECT_EQ(rgb[a.foreground][0] >> 8, 0xFF);
    EXPECT_EQ(rgb[a.foreground][1] >> 8, 0x00);
    EXPECT_EQ(rgb[a.pattern_color][2] >> 8, 0xFF);
    EXPECT_EQ(rgb[a.top_border_color][0] >> 8, 0x00);
    // An XF or a font past its table gives the defaults.
    xf_to_attributes(7, &a);
    EXPECT_EQ(a.font_family, 0);
    EXPECT_EQ(a.format, 0);
    // Only five fonts exist, so number 40 finds none. The XF is valid otherwise and lands at index
    // 1, which is why that index is classified and converted next.
    xf.font = 40;
    biff_xfs().push_back(xf);
    classify_xf(1, 1);
    xf_to_attributes(1, &a);
    EXPECT_EQ(a.font_style, 0);
}

TEST_F(BiffTablesTest, AttributesBecomeSharedXfs) {
    begin(BIFF_WRITING);
    // These counts are the stock entries of a fresh writing session. A new XF is appended behind
    // them, so its index must be 39 or higher.
    ASSERT_EQ(biff_formats().size(), 32u);
    ASSERT_EQ(biff_xfs().size(), 39u);
    ASSERT_EQ(biff_fonts().size(), 5u);
    CellAttributes a = {};
    apply_default_attributes(book, &a);
    a.font_style = FONT_STYLE_BOLD_ITALIC;
    a.font_size = 3;
    a.format = NUMBER_FORMAT_FIXED;
    a.places = 3;
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 1, nullptr));
    attributes_to_xf(&a, find_cell(book, 1, 1, 0));
    const int xf = current_biff_xf();
    EXPECT_GE(xf, 39);
    const BiffXfEntry entry = biff_xfs()[xf];
    // The XF holds a font number, not a table position, so the lookup has to go through this
    // function because of the skipped number 4.
    const BiffFontEntry& font = biff_font_for_number(entry.font);
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.flags & 0x02, 0x02);
    EXPECT_EQ(font.height, 240);
    // The default foreground is automatic.
    EXPECT_EQ(font.colour, 0x7FFF);
    EXPECT_EQ(biff_formats()[current_biff_format()].text, "0.000");
    // The sizes are taken after the first conversion. The same attributes on a second cell must
    // then find the existing format, font and XF, leaving all three sizes as they are.
    const size_t formats = biff_formats().size(), fonts = biff_fonts().size(), xfs = biff_xfs().size();
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 2, nullptr));
    attributes_to_xf(&a, find_cell(book, 1, 2, 0));
    EXPECT_EQ(current_biff_xf(), xf);
    EXPECT_EQ(biff_formats().size(), formats);
    EXPECT_EQ(biff_fonts().size(), fonts);
    EXPECT_EQ(biff_xfs().size(), xfs);
    // Another foreground than the default is a colour of Excel's palette.
    a.foreground = 3;
    // Only the foreground differs, but colour is part of the font, so a different font and with it
    // a different XF is needed.
    attributes_to_xf(&a, find_cell(book, 1, 2, 0));
    EXPECT_NE(current_biff_xf(), xf);
    EXPECT_NE(biff_font_for_number(biff_xfs()[current_biff_xf()].font).colour, 0x7FFF);
}

TEST_F(BiffTablesTest, ColoursMatchBothWays) {
    begin(BIFF_READING);
    // Excel's pure colours come back to themselves.
    for (int excel : {8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(biff_colour_for_index(import_colour(excel)), excel);
    // Excel's palette indexes run from 8 to 63. The neighbours 7 and 64 fall outside and give the
    // default colour 0.
    EXPECT_EQ(import_colour(7), 0);
    EXPECT_EQ(import_colour(64), 0);
    EXPECT_EQ(biff_colour_for_index(0), biff_colour_for_index(1));
    EXPECT_EQ(biff_border_style(BORDER_NONE), 0);
    // A border style or fill pattern beyond the known ones gets a fixed fallback, 7 for borders
    // and 4 for fills, instead of reading past a table.
    EXPECT_EQ(biff_border_style(99), 7);
    EXPECT_EQ(biff_fill_pattern(5), 14);
    EXPECT_EQ(biff_fill_pattern(99), 4);
}

TEST_F(BiffTablesTest, RkNumbersAndLabelEscapes) {
    // In an RK number bit 0 means divide by 100 and bit 1 means a signed integer in the upper 30
    // bits; without bit 1 those bits are the top of a double. So 1234 shifted left by 2 with both
    // bits set is 1234 / 100 = 12.34, and 0x3FF00001 is 1.0 / 100 = 0.01.
    const struct {
        uint32_t rk;
        double value;
    } cases[] = {
        {0x00000002, 0},
        {0xFFFFFFFE, -1},
        {0x00000002 | (1234 << 2) | 1, 12.34},
        {0x3FF00000, 1},
        {0x3FF00001, 0.01},
        {0x00000002 | (100 << 2), 100},
    };
    for (const auto& c : cases) {
        uint8_t bytes[4];
        write_u32_le(bytes, c.rk);
        EXPECT_DOUBLE_EQ(decode_rk_number(bytes), c.value) << std::hex << c.rk;
    }
    const std::string raw = "a \"quote\", a \\ and\nnext";
    const std::string escaped = escape_label_text(raw.data(), raw.size());
    EXPECT_EQ(escaped, "a \\\"quote\\\", a \\\\ and\\nnext");
    EXPECT_EQ(unescape_label_text(escaped.c_str()), raw);
    // A backslash with nothing after it is dropped, and reading stops at the end of the text.
    EXPECT_EQ(unescape_label_text("end\\"), "end");
}

TEST_F(BiffTablesTest, NotExcelReportNamesTheVersion) {
    testing::internal::CaptureStderr();
    // Quiet mode has to be off for the report to reach stderr. It is turned on again before the
    // expectations run.
    set_quiet_error_reporting(0);
    // A nonzero detected version selects the message that names it; with 0 the report names the
    // path instead.
    detected_biff_version = 97;
    report_not_xls(0, "/some/file.xls");
    const std::string with_version = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    detected_biff_version = 0;
    report_not_xls(0, "/some/file.xls");
    const std::string with_path = testing::internal::GetCapturedStderr();
    set_quiet_error_reporting(1);
    EXPECT_NE(with_version.find("file is not valid XLS format:"), std::string::npos) << with_version;
    EXPECT_NE(with_version.find("Version 3-95 required; Version 97 detected."), std::string::npos) << with_version;
    EXPECT_NE(with_path.find("/some/file.xls"), std::string::npos) << with_path;
}

}  // namespace
