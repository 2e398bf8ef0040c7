/*
 * Turns raw pieces of HTML text into values a renderer can use: element numbers, colours, font
 * families, characters, numbers, tokens and list markers. The name lookups share one binary search
 * over sorted tables, narrowed by first-letter indexes that are built at the first lookup or by
 * calling build_html_indexes. Character references and whole texts are converted to the current
 * character set. The token and entity readers report the position after what they consumed, so a
 * caller can run them in a loop. Apart from the indexes, nothing is kept between calls.
 */
#include "dialogs/html_markup.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "model/qlstring.h"
#include "model/text_encoding.h"

// Rows must stay sorted without regard to case, because find_row halves the range. Their positions
// matter too: find_html_element returns the row plus one, so A is 1 and B is 2, and inserting a
// row renumbers those after it.
const HtmlElement html_elements[HTML_ELEMENT_COUNT] = {
    {"A", 0, HTML_ANCHOR},
    {"B", 0, HTML_BOLD},
    {"BIG", 0, HTML_FONT_SIZE},
    {"BLOCKQUOTE", 0, HTML_BLOCKQUOTE},
    {"BODY", 0, HTML_BODY},
    {"BR", 0, 0},
    {"CITE", 0, HTML_CITE},
    {"CODE", 0, HTML_CODE},
    {"DD", 0, 0},
    {"DL", 0x6f80000, HTML_DL},
    {"DT", 0, 0},
    {"EM", 0, HTML_EM},
    {"FONT", 0, HTML_FONT_SIZE},
    {"H1", 0, HTML_HEADING},
    {"H2", 0, HTML_HEADING},
    {"H3", 0, HTML_HEADING},
    {"H4", 0, HTML_HEADING},
    {"H5", 0, HTML_HEADING},
    {"H6", 0, HTML_HEADING},
    {"HR", 0, 0},
    {"I", 0, HTML_ITALIC},
    {"IMG", 0, 0},
    {"KBD", 0, HTML_KBD},
    {"LI", 0, 0},
    {"LIT", 0, HTML_LIT},
    {"MENU", 0x6f80000, HTML_MENU},
    {"OL", 0x6f80000, HTML_OL},
    {"P", 0, HTML_PARAGRAPH},
    {"PRE", 0, HTML_PRE},
    {"S", 0, HTML_STRIKE},
    {"SAMP", 0, HTML_SAMP},
    {"SMALL", 0, HTML_FONT_SIZE},
    {"STRIKE", 0, HTML_STRIKE},
    {"STRONG", 0, HTML_STRONG},
    {"TT", 0, HTML_TT},
    {"U", 0, HTML_UNDERLINE},
    {"UL", 0x6f80000, HTML_UL},
    {"VAR", 0, HTML_VAR},
};

// The colour keywords of CSS3 without crimson, darkblue, darkcyan, darkgray,
// darkgrey, darkmagenta, darkred, indigo and lightgreen, with five names of
// the X11 colour database added.
const HtmlColorName html_color_names[HTML_COLOR_COUNT] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4}, {"azure", 0xf0ffff}, {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4}, {"black", 0x000000}, {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e}, {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc}, {"cyan", 0x00ffff}, {"darkgoldenrod", 0xb8860b},
    {"darkgreen", 0x006400}, {"darkkhaki", 0xbdb76b}, {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc}, {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b}, {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700},
    {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrod", 0xeedd82},
    {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslate", 0x8470ff}, {"lightslateblue", 0x8470ff},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumviolet", 0xc71585},
    {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000},
    {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
    {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee}, {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c},
    {"teal", 0x008080}, {"thistle", 0xd8bfd8}, {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"violetred", 0xd02090},
    {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// Several spellings share one family number. A blank sorts before a hyphen and a hyphen before the
// letters, which fixes the order of the variants.
const HtmlFaceName html_face_names[HTML_FACE_COUNT] = {
    {"avant garde", 7}, {"avant-garde", 7}, {"avantgarde", 7},
    {"century schoolbook", 6}, {"century-schoolbook", 6}, {"centuryschoolbook", 6},
    {"courier", 1}, {"helvetica", 3},
    {"lubalin", 5}, {"lubalin graph", 5}, {"lubalin-graph", 5}, {"lubalingraph", 5},
    {"new century schoolbook", 6}, {"new-century-schoolbook", 6}, {"newcenturyschoolbook", 6},
    {"roman", 2}, {"schoolbook", 6}, {"souvenir", 4}, {"symbol", 8},
    {"times", 2}, {"times roman", 2}, {"times-roman", 2}, {"timesroman", 2},
};

// The Latin-1 entities; nbsp gives a plain blank.
const HtmlEntity html_entities[HTML_ENTITY_COUNT] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Aring", 197},
    {"Atilde", 195}, {"Auml", 196}, {"Ccedil", 199}, {"ETH", 208}, {"Eacute", 201},
    {"Ecirc", 202}, {"Egrave", 200}, {"Euml", 203}, {"Iacute", 205}, {"Icirc", 206},
    {"Igrave", 204}, {"Iuml", 207}, {"Ntilde", 209}, {"Oacute", 211}, {"Ocirc", 212},
    {"Ograve", 210}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214}, {"THORN", 222},
    {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217}, {"Uuml", 220}, {"Yacute", 221},
    {"aacute", 225}, {"acirc", 226}, {"acute", 180}, {"aelig", 230}, {"agrave", 224},
    {"amp", 38}, {"aring", 229}, {"atilde", 227}, {"auml", 228}, {"brvbar", 166},
    {"ccedil", 231}, {"cedil", 184}, {"cent", 162}, {"copy", 169}, {"curren", 164},
    {"deg", 176}, {"divide", 247}, {"eacute", 233}, {"ecirc", 234}, {"egrave", 232},
    {"eth", 240}, {"euml", 235}, {"frac12", 189}, {"frac14", 188}, {"frac34", 190},
    {"gt", 62}, {"iacute", 237}, {"icirc", 238}, {"iexcl", 161}, {"igrave", 236},
    {"iquest", 191}, {"iuml", 239}, {"laquo", 171}, {"lt", 60}, {"macr", 175},
    {"micro", 181}, {"middot", 183}, {"nbsp", 32}, {"not", 172}, {"ntilde", 241},
    {"oacute", 243}, {"ocirc", 244}, {"ograve", 242}, {"ordf", 170}, {"ordm", 186},
    {"oslash", 248}, {"otilde", 245}, {"ouml", 246}, {"para", 182}, {"plusmn", 177},
    {"pound", 163}, {"quot", 34}, {"raquo", 187}, {"reg", 174}, {"sect", 167},
    {"shy", 173}, {"sup1", 185}, {"sup2", 178}, {"sup3", 179}, {"szlig", 223},
    {"thorn", 254}, {"times", 215}, {"uacute", 250}, {"ucirc", 251}, {"ugrave", 249},
    {"uml", 168}, {"uuml", 252}, {"yacute", 253}, {"yen", 165}, {"yuml", 255},
};

// Indexed by a style entry's level, 0 to 7. The last row also supplies the family for fixed-width
// text in choose_html_font.
const HtmlFontLevel html_default_font_levels[8] = {
    {2, 3, 1}, {2, 6, 1}, {2, 5, 2}, {2, 5, 1}, {2, 4, 2}, {2, 4, 1}, {2, 3, 2}, {1, 3, 1},
};

namespace {

// First-letter index of a sorted table: the rows whose name starts with a
// byte (folded when the table ignores case) are first[b] .. end[b] - 1.
struct LetterIndex {
    // Row numbers are held in a byte and end is one past the last row, so a table can have at most
    // 255 rows. A letter without rows has 0 in both arrays.
    uint8_t first[256];
    uint8_t end[256];
};

LetterIndex g_element_index, g_color_index, g_face_index, g_entity_index;
bool g_indexes_built = false;

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up pass unchanged.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Orders as strcmp does, but after folding. A name that is a prefix of another comes first, since
// its NUL is the lowest byte.
int compare_folded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

template <typename Row>
void build_index(LetterIndex* index, const Row* rows, int count, bool ignore_case) {
    memset(index, 0, sizeof *index);
    // Going from the last row to the first, end is set once, by a letter's highest row, while
    // first is overwritten until the lowest row remains. The elements in B fill rows 1 to 5, so
    // first becomes 1 and end 6. Rows of one letter must therefore be adjacent.
    for (int i = count - 1; i >= 0; --i) {
        unsigned char c = static_cast<unsigned char>(rows[i].name[0]);
        if (ignore_case) c = fold(c);
        index->first[c] = static_cast<uint8_t>(i);
        // A stored end is at least 1, so 0 means that it has not been set yet.
        if (!index->end[c]) index->end[c] = static_cast<uint8_t>(i + 1);
    }
}

// Binary search among the rows of the name's first letter; -1 when absent.
template <typename Row>
int find_row(const LetterIndex& index, const Row* rows, const char* name, bool ignore_case) {
    if (!name || !*name) return -1;
    if (!g_indexes_built) build_html_indexes();
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (ignore_case) c = fold(c);
    // A letter without rows gives low 0 and high -1, so the loop is skipped and the name counts as
    // absent.
    int low = index.first[c], high = index.end[c] - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = ignore_case ? compare_folded(name, rows[middle].name) : strcmp(name, rows[middle].name);
        if (order == 0) return middle;
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

bool is_word_char(unsigned char c) { return (c >= '0' && c <= '9') || is_letter_char(c); }

}  // namespace

void build_html_indexes() {
    build_index(&g_element_index, html_elements, HTML_ELEMENT_COUNT, true);
    build_index(&g_color_index, html_color_names, HTML_COLOR_COUNT, true);
    build_index(&g_face_index, html_face_names, HTML_FACE_COUNT, true);
    // Some entity names differ by case alone, such as Eacute (201) and eacute (233), so this table
    // is sorted and searched by exact bytes.
    build_index(&g_entity_index, html_entities, HTML_ENTITY_COUNT, false);
    g_indexes_built = true;
}

// The added one turns find_row's -1 into 0, the number of an unknown element.
int find_html_element(const char* name) { return find_row(g_element_index, html_elements, name, true) + 1; }

// A number outside the table, 0 included, gives "unknown". A name too long for the buffer is cut,
// and with size 0 nothing is written.
void html_element_lower_name(int element, char* buffer, size_t size) {
    const char* name = element >= 1 && element <= HTML_ELEMENT_COUNT ? html_elements[element - 1].name : "UNKNOWN";
    size_t n = 0;
    for (; name[n] && n + 1 < size; ++n) buffer[n] = static_cast<char>(fold(static_cast<unsigned char>(name[n])));
    if (size) buffer[n] = '\0';
}

// An unknown name gives 0, the same value as black.
uint32_t find_html_color(const char* name) {
    int row = find_row(g_color_index, html_color_names, name, true);
    return row < 0 ? 0 : html_color_names[row].rgb;
}

int find_html_face(const char* name) {
    int row = find_row(g_face_index, html_face_names, name, true);
    return row < 0 ? 0 : html_face_names[row].family;
}

int find_html_entity(const char* name) {
    int row = find_row(g_entity_index, html_entities, name, false);
    return row < 0 ? -1 : html_entities[row].byte;
}

// Skips leading blanks, then reads one token. A token longer than the buffer is cut in the copy
// but consumed whole, so the next call starts after it. From width="5 6" the calls give the word
// width, the character =, the quoted text 5 6 without its quotes, and then the end with an empty
// token.
const char* scan_html_token(const char* p, char* token, size_t size, int* kind) {
    size_t n = 0;
    while (*p && is_blank_char(static_cast<unsigned char>(*p))) ++p;
    if (!*p) {
        *kind = HTML_TOKEN_END;
    } else if (*p == '"') {
        *kind = HTML_TOKEN_QUOTED;
        for (++p; *p && *p != '"'; ++p)
            if (n + 1 < size) token[n++] = *p;
        // An unclosed quote runs to the NUL, which must not be stepped over.
        if (*p == '"') ++p;
    } else if (is_word_char(static_cast<unsigned char>(*p))) {
        *kind = HTML_TOKEN_WORD;
        for (; *p && is_word_char(static_cast<unsigned char>(*p)); ++p)
            if (n + 1 < size) token[n++] = *p;
    } else {
        *kind = HTML_TOKEN_CHAR;
        if (n + 1 < size) token[n++] = *p;
        ++p;
    }
    if (size) token[n] = '\0';
    return p;
}

namespace {

// The character set's byte of an ISO 8859-1 character; "?" when the set
// has none.
int latin1_in_charset(int c) {
    // ASCII characters, and all characters in character set 1, need no conversion.
    if (c < 0x80 || current_charset() == 1) return c;
    std::string out;
    // The callers need a single byte, so a result of any other length becomes a question mark.
    if (latin1_to_charset(std::string(1, static_cast<char>(c)), &out) > 0 || out.size() != 1) return '?';
    return static_cast<unsigned char>(out[0]);
}

// The word must be given in lower case, since only the text is folded. A text that ends early
// differs at its NUL, so nothing behind it is read.
bool starts_folded(const char* p, const char* word) {
    for (; *word; ++p, ++word)
        if (fold(static_cast<unsigned char>(*p)) != static_cast<unsigned char>(*word)) return false;
    return true;
}

}  // namespace

bool html_declares_utf8(const char* text) {
    // The character set of a META tag, in the head: the first "charset"
    // before the body.
    for (const char* p = text; *p; ++p) {
        if (*p == '<' && starts_folded(p + 1, "body")) return false;
        if (!starts_folded(p, "charset")) continue;
        p += 7;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '=') continue;
        ++p;
        while (*p == ' ' || *p == '\t' || *p == '"' || *p == '\'') ++p;
        return starts_folded(p, "utf-8") || starts_folded(p, "utf8");
    }
    return false;
}

// The text must end in a NUL besides having the given length, because html_declares_utf8 scans to
// the NUL. Its bytes are tested first, so multibyte UTF-8 is converted even without a declaration;
// text that passes neither test is copied unchanged.
std::string html_text_in_charset(const char* text, size_t length) {
    const std::string_view raw(text, length);
    if (is_multibyte_utf8(raw) || html_declares_utf8(text)) {
        std::string out;
        utf8_to_charset_replacing(raw, &out);
        return out;
    }
    return std::string(raw);
}

// The position is first set just after the '&', so every failure yields a plain '&' and the
// characters behind it are read as ordinary text. Success moves it past the ';'. So &#65; gives
// 65, &#300; gives '&' with "#300;" still to be read, and &#0; is consumed but returns -1, meaning
// no character.
int decode_entity(const char* p, const char** next) {
    *next = p + 1;
    // Up to 15 characters after the '&', ending at ';'.
    char name[16];
    int length = 0;
    const char* q = p + 1;
    while (length < 15 && q[length] && q[length] != ';') {
        name[length] = q[length];
        ++length;
    }
    // No ';' within reach, or nothing before it: in "fish & chips" the '&' stands for itself.
    if (q[length] != ';' || length == 0) return '&';
    name[length] = '\0';
    if (name[0] == '#') {
        if (length == 1) return '&';
        int value = 0;
        for (int i = 1; i < length; ++i) {
            if (name[i] < '0' || name[i] > '9') return '&';
            // At most 14 digits: the value is capped long before int overflows.
            if (value < 1000) value = value * 10 + (name[i] - '0');
        }
        // Digits after the value has reached 1000 were dropped, but it is then above 255 anyway,
        // so the outcome is the same.
        if (value >= 256) return '&';
        *next = q + length + 1;
        return value == 0 ? -1 : latin1_in_charset(value);
    }
    int byte = find_html_entity(name);
    if (byte < 0) return '&';
    *next = q + length + 1;
    return latin1_in_charset(byte);
}

// Takes the largest step that still fits, again and again. The subtractive pairs stand in the list
// at their own values, so 1994 gives M, CM, XC and IV, that is MCMXCIV. Zero and negative numbers
// give an empty string.
void format_roman_numeral(int64_t number, bool upper, char* buffer, size_t size) {
    static const struct {
        int value;
        const char* digits;
    } steps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
                 {40, "XL"},  {10, "X"},   {9, "IX"},   {5, "V"},    {4, "IV"},   {1, "I"}};
    size_t n = 0;
    for (const auto& step : steps) {
        while (number >= step.value) {
            for (const char* d = step.digits; *d; ++d)
                if (n + 1 < size) buffer[n++] = upper ? *d : static_cast<char>(fold(static_cast<unsigned char>(*d)));
            number -= step.value;
        }
    }
    if (size) buffer[n] = '\0';
}

// Types 1 and 2 are lower and upper case letters, 3 and 4 lower and upper case Roman numerals. A
// counter outside the range of its type falls back to decimal, so in type 1 "z. " for 26 is
// followed by "27. ".
void format_list_marker(int type, int64_t counter, char* buffer, size_t size) {
    if ((type == 1 || type == 2) && counter >= 1 && counter <= 26) {
        // 96 and 64 are one below 'a' and 'A', so counter 1 gives the first letter.
        snprintf(buffer, size, "%c. ", static_cast<char>(counter + (type == 1 ? 96 : 64)));
    } else if ((type == 3 || type == 4) && counter >= 1 && counter <= 3999) {
        // The longest numeral up to 3999 is that of 3888, MMMDCCCLXXXVIII, with 15 characters.
        char numeral[32];
        format_roman_numeral(counter, type == 4, numeral, sizeof numeral);
        snprintf(buffer, size, "%s. ", numeral);
    } else {
        snprintf(buffer, size, "%lld. ", static_cast<long long>(counter));
    }
}

// Reads an optional sign and the digits after it, and stops at the first other character: "50%"
// gives 50. Null or text without leading digits gives 0, and values beyond int are clamped to its
// limits.
int parse_html_number(const char* text) {
    if (!text) return 0;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    // Once the value is above INT_MAX further digits are passed over, so it stays far below the
    // limit of long long and can still be clamped correctly.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= INT_MAX) value = value * 10 + (*text - '0');
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// After '#' come up to six hex digits, read until the first other character and without padding,
// so "#ff" gives 0x0000ff. Text without '#' is looked up as a colour name.
uint32_t parse_html_color(const char* text) {
    if (!text) return 0;
    if (*text != '#') return find_html_color(text);
    uint32_t rgb = 0;
    for (int i = 1; i <= 6 && text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int digit = c >= '0' && c <= '9' ? c - '0' : fold(c) >= 'a' && fold(c) <= 'f' ? fold(c) - 'a' + 10 : -1;
        if (digit < 0) break;
        rgb = rgb << 4 | static_cast<uint32_t>(digit);
    }
    return rgb & 0xffffff;
}

// Drops tags, decodes entities and shrinks each run of blanks to one, so "A <B>b</B>&amp; c</H2>"
// becomes "A b& c". The buffer needs HTML_HEADING_TEXT_MAX + 1 bytes, the last for the NUL.
void heading_plain_text(const char* p, char* buffer) {
    int n = 0;
    bool pending_blank = false;
    while (*p && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    while (*p && n < HTML_HEADING_TEXT_MAX) {
        // The level is not compared: a closing tag whose name starts with H ends the text.
        if (p[0] == '<' && p[1] == '/' && (p[2] == 'H' || p[2] == 'h')) break;
        int c;
        if (*p == '<') {
            while (*p && *p != '>') ++p;
            // An unclosed tag runs to the NUL, so only a '>' is stepped over.
            if (*p) ++p;
            continue;
        }
        if (*p == '&') {
            c = decode_entity(p, &p);
            if (c < 0) continue;
        } else {
            // Read as unsigned, so that bytes from 0x80 up are not taken for blanks by the test
            // below.
            c = static_cast<unsigned char>(*p++);
        }
        // Blanks and control characters, a decoded nbsp (32) included, only note that a blank is
        // due. It is written before the next visible character, so blanks at either end of the
        // heading vanish.
        if (c < '!') {
            pending_blank = n > 0;
            continue;
        }
        if (pending_blank && n < HTML_HEADING_TEXT_MAX) buffer[n++] = ' ';
        pending_blank = false;
        // Tested again, because the pending blank may have taken the last place.
        if (n < HTML_HEADING_TEXT_MAX) buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
}

// Starts from the font of the entry's level, with level 0 in place of one out of range, and lets
// the entry change size, family and style in turn.
HtmlFontChoice choose_html_font(const HtmlStyleEntry& entry, const HtmlFontLevel levels[8]) {
    int level = entry.level >= 0 && entry.level < 8 ? entry.level : 0;
    const HtmlFontLevel& base = levels[level];
    HtmlFontChoice choice;
    // A fixed size is taken as it stands, otherwise the step is added to the level's size. Size 3
    // with step 2 gives 5; with step 5 it gives 8, which the next line cuts to 6.
    int size = (entry.bits & HTML_FIXED_SIZE) ? entry.size_step : base.size + entry.size_step;
    choice.size = size < 1 ? 1 : size > 6 ? 6 : size;
    choice.family = entry.face ? entry.face : base.family;
    // Must follow the line above, so that fixed-width markup wins over a named face.
    if (entry.bits & HTML_FIXED_WIDTH_BITS) choice.family = levels[7].family;
    int style = base.style;
    // Style 2 is bold, 3 italic and 4 both. The italic line works on what this one leaves, so from
    // style 1 both bits lead to 2 and then 4.
    if (entry.bits & HTML_BOLD_BITS) style = (style == 3 || style == 4) ? 4 : 2;
    if (entry.bits & HTML_ITALIC_BITS) style = (style == 2 || style == 4) ? 4 : 3;
    choice.style = style;
    return choice;
}
