// The markup the help browser's HTML view understands: the element table
// with the style bits each element clears and sets, the colour names, font
// faces and character entities, the tokens inside a tag, the list markers,
// the plain text of a heading and the choice of font for a style entry.
// Nothing here needs the X server.
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Style bits of a style stack entry.
enum HtmlStyleBit : uint32_t {
    HTML_PARAGRAPH = 0x1,
    HTML_FONT_SIZE = 0x2,
    HTML_HEADING = 0x4,
    HTML_BOLD = 0x8,
    HTML_ITALIC = 0x10,
    HTML_UNDERLINE = 0x20,
    HTML_STRIKE = 0x40,
    HTML_EM = 0x80,
    HTML_STRONG = 0x100,
    HTML_VAR = 0x200,
    HTML_KBD = 0x400,
    HTML_TT = 0x800,
    HTML_SAMP = 0x1000,
    HTML_CODE = 0x2000,
    HTML_CITE = 0x4000,
    HTML_PRE = 0x8000,
    HTML_CENTRED = 0x10000,
    HTML_RIGHT = 0x20000,
    HTML_LIT = 0x40000,
    HTML_MENU = 0x80000,
    HTML_UL = 0x100000,
    HTML_OL = 0x200000,
    HTML_DL = 0x400000,
    HTML_DD_SEEN = 0x800000,
    HTML_BLOCKQUOTE = 0x1000000,
    HTML_COMPACT = 0x2000000,
    HTML_EXPLODED = 0x4000000,
    HTML_IN_LINK = 0x8000000,
    HTML_ANCHOR = 0x10000000,
    HTML_FIXED_SIZE = 0x20000000,
    HTML_BODY = 0x40000000,
};

// Groups of style bits.
constexpr uint32_t HTML_BLOCK_BITS = 0x413c8005;       // BODY, BLOCKQUOTE, OL, UL, MENU, LIT, PRE, headings, P
constexpr uint32_t HTML_PREFORMATTED_BITS = 0x48000;   // PRE, LIT
constexpr uint32_t HTML_FIXED_WIDTH_BITS = 0xbc00;     // KBD, TT, SAMP, CODE, PRE
constexpr uint32_t HTML_BOLD_BITS = 0x308;             // B, STRONG, VAR
constexpr uint32_t HTML_ITALIC_BITS = 0x4290;          // I, EM, VAR, CITE
constexpr uint32_t HTML_LIST_BITS = HTML_MENU | HTML_UL | HTML_OL | HTML_DL;

// Element codes: 1 + the row of the element table; 0 is no element (the
// base entry of the style stack).
enum HtmlElementCode : int {
    HTML_NONE = 0,
    HTML_A, HTML_B, HTML_BIG, HTML_BLOCKQUOTE_TAG, HTML_BODY_TAG, HTML_BR, HTML_CITE_TAG, HTML_CODE_TAG,
    HTML_DD, HTML_DL_TAG, HTML_DT, HTML_EM_TAG, HTML_FONT, HTML_H1, HTML_H2, HTML_H3, HTML_H4, HTML_H5,
    HTML_H6, HTML_HR, HTML_I, HTML_IMG, HTML_KBD_TAG, HTML_LI, HTML_LIT_TAG, HTML_MENU_TAG, HTML_OL_TAG,
    HTML_P, HTML_PRE_TAG, HTML_S, HTML_SAMP_TAG, HTML_SMALL, HTML_STRIKE_TAG, HTML_STRONG_TAG, HTML_TT_TAG,
    HTML_U, HTML_UL_TAG, HTML_VAR_TAG,
};

constexpr int HTML_ELEMENT_COUNT = 38;
constexpr int HTML_COLOR_COUNT = 143;
constexpr int HTML_FACE_COUNT = 23;
constexpr int HTML_ENTITY_COUNT = 100;

struct HtmlElement {
    const char* name;  // upper case
    uint32_t clears;
    uint32_t sets;
};
struct HtmlColorName {
    const char* name;  // lower case
    uint32_t rgb;
};
struct HtmlFaceName {
    const char* name;  // lower case
    int family;        // a font family code
};
struct HtmlEntity {
    const char* name;  // case matters
    unsigned char byte;
};

// The four tables, each sorted by name in byte order.
extern const HtmlElement html_elements[HTML_ELEMENT_COUNT];
extern const HtmlColorName html_color_names[HTML_COLOR_COUNT];
extern const HtmlFaceName html_face_names[HTML_FACE_COUNT];
extern const HtmlEntity html_entities[HTML_ENTITY_COUNT];

// Builds the first-letter indexes of the four tables; the lookups build
// them on first use.
void build_html_indexes();
// The element code of a tag name (any case), or HTML_NONE.
int find_html_element(const char* name);
// The element's name in lower case ("unknown" style text for HTML_NONE is
// the caller's business): written into the buffer of size bytes.
void html_element_lower_name(int element, char* buffer, size_t size);
// The 24-bit RGB value of a colour name (any case); unknown names give 0 (black).
uint32_t find_html_color(const char* name);
// The font family of a face name (any case); 0 for an unknown face.
int find_html_face(const char* name);
// The byte of an entity name (exact case), or -1.
int find_html_entity(const char* name);

// One entry of the style stack.
struct HtmlStyleEntry {
    int element;       // the element that pushed it, HTML_NONE for the base entry
    int indent;        // pixels added to the left margin
    int64_t counter;   // list item counter
    uint32_t bits;     // HtmlStyleBit
    Pixel color;       // current text colour
    int8_t level;      // font level 0..7
    int8_t marker;     // list marker type
    int8_t size_step;  // relative size step -8..7, or the size itself with HTML_FIXED_SIZE
    int8_t face;       // font family, 0 for the level's family
};

// Token kinds of scan_html_token.
enum HtmlTokenKind : int {
    HTML_TOKEN_END = 0,     // the end of the text
    HTML_TOKEN_QUOTED = 1,  // a string in double quotes (quotes removed)
    HTML_TOKEN_WORD = 2,    // a run of letters and digits
    HTML_TOKEN_CHAR = 3,    // any other single character
};

// Limits of names and values inside tags; longer ones are cut.
constexpr int HTML_TAG_NAME_MAX = 95;
constexpr int HTML_ATTRIBUTE_MAX = 127;
constexpr int HTML_LINK_TARGET_MAX = 85;
constexpr int HTML_HEADING_TEXT_MAX = 127;

// Skips blanks, then reads one token into the buffer (cut to size - 1
// bytes). Returns the position after the token; *kind receives its kind.
const char* scan_html_token(const char* p, char* token, size_t size, int* kind);

// Decodes a character reference at p ('&'). Returns the character set's
// byte of the ISO 8859-1 character it stands for ("?" when the set has
// none), or -1 when it stands for nothing ("&#0;"); *next is the position
// after it. A reference that is not understood gives '&' and *next = p + 1,
// so that the rest shows as typed.
int decode_entity(const char* p, const char** next);

// Whether the head of an HTML text declares UTF-8 ("charset=utf-8" in a
// META tag before the body).
bool html_declares_utf8(const char* text);
// An HTML file's text (length bytes, then a terminator) in the character
// set: read as UTF-8 when it is well-formed UTF-8 with multibyte sequences
// or declares UTF-8 (what the set cannot hold becoming "?"), else taken as
// the set's own bytes.
std::string html_text_in_charset(const char* text, size_t length);

// A number in Roman numerals (upper or lower case) into the buffer; 0 and
// negative numbers give an empty text. Numbers above 3999 need a long run
// of M's: callers show those in decimal.
void format_roman_numeral(int64_t number, bool upper, char* buffer, size_t size);
// The marker text of an ordered list item: counter and list type (0 decimal,
// 1 lower-case letter, 2 upper-case letter, 3 lower-case Roman, 4 upper-case
// Roman, anything else decimal) followed by ". ". Numbers that the type
// cannot show (letters past z, Roman numerals outside 1..3999) are written
// in decimal.
void format_list_marker(int type, int64_t counter, char* buffer, size_t size);

// Reads a decimal number with an optional sign, saturating at the limits of
// int; anything else reads as 0.
int parse_html_number(const char* text);
// Parses a colour value: "#" and six hex digits, or a colour name.
uint32_t parse_html_color(const char* text);

// The plain text of a heading whose text starts at p (just after the start
// tag's '>'): up to the first "</H", leading blanks skipped, tags dropped,
// entities replaced, each run of characters below '!' made one blank,
// trailing blanks removed, cut to HTML_HEADING_TEXT_MAX characters. The
// buffer holds at least HTML_HEADING_TEXT_MAX + 1 bytes.
void heading_plain_text(const char* p, char* buffer);

// Family, style and size code of one font level (0 body, 1..6 headings,
// 7 fixed width).
struct HtmlFontLevel {
    int family;
    int size;
    int style;
};
// The built-in levels.
extern const HtmlFontLevel html_default_font_levels[8];

struct HtmlFontChoice {
    int family;
    int style;
    int size;
};
// The font of a style entry: the level's size plus the step, or with the
// fixed-size bit the step itself, clamped to 1..6; the entry's face or the
// level's family, the fixed-width family for any fixed-width bit; the level's
// style made bold and italic by the entry's bits.
HtmlFontChoice choose_html_font(const HtmlStyleEntry& entry, const HtmlFontLevel levels[8]);
