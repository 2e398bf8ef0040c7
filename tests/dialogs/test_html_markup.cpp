// The markup tables and helpers of the HTML view; no X server needed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/html_markup.h"
#include "model/qlstring.h"

namespace {

// Runs the markup tables and parsing helpers as plain function calls: a test feeds literal cases
// to a helper and compares the returned value, the text buffer or the advanced pointer, without
// making a widget. The name order within the tables is checked first, together with a lookup of
// each row by its own name. The chosen character set is state that outlives the call which selects
// it, so tests that change it go back to set 1 before they end.
template <typename Row>
void expect_sorted(const Row* rows, int count, const char* table) {
    // The comparison is strict, so two rows of the same name fail as well as two in the wrong
    // order. strcmp orders by byte: capitals come before small letters, "Eacute" before "eacute".
    for (int i = 1; i < count; ++i) EXPECT_LT(strcmp(rows[i - 1].name, rows[i].name), 0) << table << " " << rows[i].name;
}

TEST(HtmlMarkup, TablesAreSortedAndEveryRowIsFoundByItsName) {
    expect_sorted(html_elements, HTML_ELEMENT_COUNT, "elements");
    expect_sorted(html_color_names, HTML_COLOR_COUNT, "colours");
    expect_sorted(html_face_names, HTML_FACE_COUNT, "faces");
    expect_sorted(html_entities, HTML_ENTITY_COUNT, "entities");
    // An element's tag number is its row index plus one. A row put into the middle of the table
    // therefore shifts the numbers after it, and constants such as HTML_UL_TAG have to move along.
    for (int i = 0; i < HTML_ELEMENT_COUNT; ++i) EXPECT_EQ(find_html_element(html_elements[i].name), i + 1);
    for (const HtmlColorName& c : html_color_names) EXPECT_EQ(find_html_color(c.name), c.rgb) << c.name;
    for (const HtmlFaceName& f : html_face_names) EXPECT_EQ(find_html_face(f.name), f.family) << f.name;
    for (const HtmlEntity& e : html_entities) EXPECT_EQ(find_html_entity(e.name), e.byte) << e.name;
}

// A miss gives HTML_NONE for elements, 0 for colours and faces, and -1 for entities. A caller
// cannot tell an unknown colour from real black.
TEST(HtmlMarkup, LookupsFoldCaseExceptForEntities) {
    EXPECT_EQ(find_html_element("blockquote"), HTML_BLOCKQUOTE_TAG);
    EXPECT_EQ(find_html_element("Ul"), HTML_UL_TAG);
    EXPECT_EQ(find_html_element("TABLE"), HTML_NONE);
    EXPECT_EQ(find_html_element(""), HTML_NONE);
    EXPECT_EQ(find_html_color("LightGoldenRod"), 0xeedd82u);
    EXPECT_EQ(find_html_color("mediumviolet"), 0xc71585u);
    EXPECT_EQ(find_html_color("crimson"), 0u);  // not in the set: black
    EXPECT_EQ(find_html_color("darkblue"), 0u);
    EXPECT_EQ(find_html_face("Times Roman"), 2);
    EXPECT_EQ(find_html_face("New-Century-Schoolbook"), 6);
    EXPECT_EQ(find_html_face("comic"), 0);
    EXPECT_EQ(find_html_entity("Eacute"), 201);
    EXPECT_EQ(find_html_entity("eacute"), 233);
    // Case carries meaning here: 201 and 233 are two different letters, and a spelling that
    // matches neither row exactly is a miss.
    EXPECT_EQ(find_html_entity("EACUTE"), -1);
    // The non-breaking blank comes back as the ordinary blank, 32, and not as Latin-1's 160.
    EXPECT_EQ(find_html_entity("nbsp"), ' ');
}

TEST(HtmlMarkup, CharacterReferences) {
    struct Case {
        const char* text;
        int byte;      // -1: stands for nothing
        int consumed;  // characters taken
    };
    // The count includes "&" and ";", so "&#65;" takes 5. Anything malformed or above 255 gives
    // "&" with one character taken, which leaves the rest to be read as plain text. Zero is taken
    // whole yet stands for nothing. The long digit runs exceed 32 and 64 bits, so a sum that
    // wrapped round could pass for a valid byte.
    const Case cases[] = {
        {"&amp;x", '&', 5},           {"&lt;", '<', 4},          {"&#65;", 'A', 5},
        {"&#255;", 255, 6},           {"&#0;", -1, 4},           {"&#000;", -1, 6},
        {"&#256;", '&', 1},           {"&#99999999999999;", '&', 1}, {"&#999999999999999999999;", '&', 1},
        {"&#;", '&', 1},              {"&#x41;", '&', 1},        {"&bogus;", '&', 1},
        {"&amp", '&', 1},             {"&", '&', 1},             {"&copy x;", '&', 1},
    };
    for (const Case& c : cases) {
        const char* next = nullptr;
        EXPECT_EQ(decode_entity(c.text, &next), c.byte) << c.text;
        EXPECT_EQ(next - c.text, c.consumed) << c.text;
    }
}

// References name ISO 8859-1 characters; each becomes the current set's
// byte of that letter, "?" when the set has none.
TEST(HtmlMarkup, CharacterReferencesBecomeTheSetsBytes) {
    struct Case {
        int charset;
        const char* text;
        int byte;
    };
    // The number in a reference is a Latin-1 code, not a byte of the set: 167 becomes 0xFD in set
    // 5. Set 2 has no a-grave, which gives "?", while "&amp;" stays itself in set 5 and "&#0;"
    // still stands for nothing in set 7.
    const Case cases[] = {
        {1, "&uuml;", 0xFC},  {1, "&#233;", 0xE9},  {2, "&auml;", 0xE4},   {2, "&#252;", 0xFC},
        {2, "&agrave;", '?'}, {2, "&pound;", '?'},  {5, "&uuml;", '?'},    {5, "&#167;", 0xFD},
        {7, "&pound;", 0xA3}, {7, "&eacute;", '?'}, {5, "&amp;", '&'},     {7, "&#0;", -1},
    };
    for (const Case& c : cases) {
        // decode_entity takes no set argument and works with the one selected last, so the
        // selection has to come first.
        select_charset(c.charset);
        const char* next = nullptr;
        EXPECT_EQ(decode_entity(c.text, &next), c.byte) << c.charset << " " << c.text;
    }
    // EXPECT failures do not leave the loop, so this line is reached even when a case fails.
    select_charset(1);
}

// A help file is read as UTF-8 when it is well-formed UTF-8 with multibyte
// sequences or its head declares UTF-8, else as the set's own bytes.
TEST(HtmlMarkup, HelpTextIntoTheSet) {
    struct Case {
        int charset;
        std::string file;
        std::string inside;
    };
    // Mixed case and blanks around the second "=" make sure the declaration is recognised however
    // it is spelled.
    const std::string meta = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; Charset = UTF-8\">";
    // Literals are split after some escapes because "\x9Cbe" would be read as one longer hex
    // number. In the Polish row C5 81 becomes A3, C3 B3 becomes F3 and C5 BA becomes BC, while the
    // euro sign has no byte in set 2 and turns into "?". A lone E9 is not valid UTF-8, so under a
    // UTF-8 declaration it also becomes "?".
    const Case cases[] = {
        {1, "<H2>\xC3\x9C" "ber</H2>", "<H2>\xDC" "ber</H2>"},
        {1, "<H2>\xDC" "ber</H2>", "<H2>\xDC" "ber</H2>"},  // Latin-1: kept
        {2, "<P>\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC</P>", "<P>\xA3\xF3" "d\xBC ?</P>"},
        {1, meta + "<P>a\xE9</P>", meta + "<P>a?</P>"},  // declared: read as UTF-8
        {1, "<META charset=iso-8859-1><P>a\xE9</P>", "<META charset=iso-8859-1><P>a\xE9</P>"},
        {1, "<BODY>charset=utf-8 \xE9</BODY>", "<BODY>charset=utf-8 \xE9</BODY>"},  // only the head declares
        {1, "plain", "plain"},
    };
    for (const Case& c : cases) {
        select_charset(c.charset);
        EXPECT_EQ(html_text_in_charset(c.file.c_str(), c.file.size()), c.inside) << c.file;
    }
    select_charset(1);
}

TEST(HtmlMarkup, TokensInsideATag) {
    const char* p = "  HREF = \"a > b\" SIZE=+2 #ff00 x";
    // The second string is the expected kind as a digit: 1 for a quoted value, 2 for a run of
    // letters or digits, 3 for a single sign. A ">" inside quotes does not end the value. "+2" and
    // "#ff00" arrive as two tokens each, so whoever reads an attribute has to join them.
    const char* expected[][2] = {{"HREF", "2"}, {"=", "3"}, {"a > b", "1"}, {"SIZE", "2"}, {"=", "3"},
                                 {"+", "3"},    {"2", "2"}, {"#", "3"},     {"ff00", "2"}, {"x", "2"}};
    for (const auto& e : expected) {
        char token[32];
        int kind = 0;
        // The returned position is where the next call goes on, so one wrong step would upset the
        // tokens after it.
        p = scan_html_token(p, token, sizeof token, &kind);
        EXPECT_STREQ(token, e[0]);
        EXPECT_EQ(kind, e[1][0] - '0') << e[0];
    }
    // Four bytes hold three characters and the terminator. The value is cut to fit, and a missing
    // closing quote still leaves the token a quoted one.
    char token[4];
    int kind = 0;
    scan_html_token("\"unterminated and long", token, sizeof token, &kind);
    EXPECT_STREQ(token, "unt");
    EXPECT_EQ(kind, HTML_TOKEN_QUOTED);
    scan_html_token("   ", token, sizeof token, &kind);
    EXPECT_EQ(kind, HTML_TOKEN_END);
}

TEST(HtmlMarkup, ListMarkersOfEveryTypeAndSize) {
    struct Case {
        int type;
        long long counter;
        const char* text;
    };
    // Types 1 and 2 count in letters from 1 to 26, types 3 and 4 in Roman numerals from 1 to 3999;
    // outside those ranges, and for the unknown type 7, the marker is decimal. 1994 is M, CM, XC,
    // IV.
    const Case cases[] = {
        {0, 7, "7. "},        {1, 1, "a. "},       {1, 26, "z. "},    {1, 27, "27. "},      {2, 3, "C. "},
        {2, 0, "0. "},        {3, 4, "iv. "},      {4, 4, "IV. "},    {4, 1994, "MCMXCIV. "}, {4, 3999, "MMMCMXCIX. "},
        {4, 4000, "4000. "},  {4, 2000000000, "2000000000. "},    {3, 0, "0. "},        {3, -5, "-5. "},
        {7, 12, "12. "},
    };
    for (const Case& c : cases) {
        char text[32];
        format_list_marker(c.type, c.counter, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.counter;
    }
    // 3888 needs fifteen letters, MMMDCCCLXXXVIII; eight bytes keep the first seven and the
    // terminator. Zero has no numeral and leaves an empty string.
    char numeral[8];
    format_roman_numeral(0, true, numeral, sizeof numeral);
    EXPECT_STREQ(numeral, "");
    format_roman_numeral(3888, true, numeral, sizeof numeral);  // cut to the buffer
    EXPECT_STREQ(numeral, "MMMDCCC");
}

TEST(HtmlMarkup, NumbersAndColoursOfAttributes) {
    EXPECT_EQ(parse_html_number("42"), 42);
    EXPECT_EQ(parse_html_number("+3"), 3);
    EXPECT_EQ(parse_html_number("-3"), -3);
    EXPECT_EQ(parse_html_number("99999999999999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int. Values out of range stop at
    // the limits of int and do not wrap.
    EXPECT_EQ(parse_html_number("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(parse_html_number("x"), 0);
    EXPECT_EQ(parse_html_color("#FF0000"), 0xff0000u);
    EXPECT_EQ(parse_html_color("red"), 0xff0000u);
    // Short hex is taken as a plain number and not padded: "#12" is 0x000012, a very dark blue.
    EXPECT_EQ(parse_html_color("#12"), 0x12u);
    EXPECT_EQ(parse_html_color("#zz"), 0u);
}

TEST(HtmlMarkup, HeadingPlainText) {
    struct Case {
        const char* text;
        const char* plain;
    };
    // Copying stops at the heading's end tag in either case, or at the end of the string. Inner
    // tags vanish, references are decoded, and runs of blanks or control characters become one
    // blank, with none at the start.
    const Case cases[] = {
        {"  Sort  \n Dialog</H2>", "Sort Dialog"},
        {"<A NAME=x>Find</A> &amp; <B>replace</B></h3>", "Find & replace"},
        {"A&#0;B</H2>", "AB"},
        {"Tabs\tand\rcontrols\x01here</H2>", "Tabs and controls here"},
        {"No end tag at all", "No end tag at all"},
        {"</H2>", ""},
    };
    for (const Case& c : cases) {
        // The function gets no buffer size, so a caller has to provide HTML_HEADING_TEXT_MAX
        // characters plus one for the terminator.
        char plain[HTML_HEADING_TEXT_MAX + 1];
        heading_plain_text(c.text, plain);
        EXPECT_STREQ(plain, c.plain) << c.text;
    }
    // The 300 letters test the cut only while HTML_HEADING_TEXT_MAX is smaller than that.
    std::string long_heading(300, 'x');
    char plain[HTML_HEADING_TEXT_MAX + 1];
    heading_plain_text(long_heading.c_str(), plain);
    EXPECT_EQ(strlen(plain), static_cast<size_t>(HTML_HEADING_TEXT_MAX));
}

TEST(HtmlMarkup, FontChoice) {
    // Fields not named here stay zero through the empty braces. Level, step and face are narrowed
    // to eight bits, so cases have to stay within -128 to 127.
    auto entry = [](int level, uint32_t bits, int step, int face) {
        HtmlStyleEntry e = {};
        e.level = static_cast<int8_t>(level);
        e.bits = bits;
        e.size_step = static_cast<int8_t>(step);
        e.face = static_cast<int8_t>(face);
        return e;
    };
    struct Case {
        HtmlStyleEntry entry;
        HtmlFontChoice choice;  // family, style, size
    };
    // Style is 1 plain, 2 bold, 3 italic, 4 both. The size is the level's base plus the step, held
    // to 1 through 6: body text is 3, so a step of 2 gives 5 and -8 gives 1. With HTML_FIXED_SIZE
    // the step is the size itself and the level's base is ignored.
    const Case cases[] = {
        {entry(0, 0, 0, 0), {2, 1, 3}},
        {entry(2, 0, 0, 0), {2, 2, 5}},                          // H2: bold, size 5
        {entry(0, HTML_BOLD, 0, 0), {2, 2, 3}},
        {entry(0, HTML_ITALIC, 0, 0), {2, 3, 3}},
        {entry(0, HTML_BOLD | HTML_EM, 0, 0), {2, 4, 3}},
        {entry(2, HTML_CITE, 0, 0), {2, 4, 5}},                  // bold level made italic
        {entry(0, HTML_TT, 0, 3), {1, 1, 3}},                    // fixed width wins over the face
        {entry(0, 0, 0, 3), {3, 1, 3}},
        {entry(0, 0, 2, 0), {2, 1, 5}},
        {entry(1, 0, 5, 0), {2, 1, 6}},                          // clamped
        {entry(0, 0, -8, 0), {2, 1, 1}},
        {entry(1, HTML_FIXED_SIZE, 2, 0), {2, 1, 2}},            // SIZE=2 inside H1: size 2
        {entry(0, HTML_FIXED_SIZE, 9, 0), {2, 1, 6}},
    };
    for (const Case& c : cases) {
        HtmlFontChoice choice = choose_html_font(c.entry, html_default_font_levels);
        EXPECT_EQ(choice.family, c.choice.family);
        EXPECT_EQ(choice.style, c.choice.style);
        EXPECT_EQ(choice.size, c.choice.size) << int(c.entry.level) << " " << c.entry.bits;
    }
}

}  // namespace
