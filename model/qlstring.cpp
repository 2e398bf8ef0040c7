#include "model/qlstring.h"

#include <clocale>
#include <cstring>

#include "model/qlalloc.h"
#include "window/main.h"

namespace {

// ISO 8859-1: upper-case C0-D6 and D8-DE pair with E0-F6 and F8-FE; DF and FF
// are lower-case letters whose upper forms are "S" and "Y". Every letter above
// A0 carries the diacritic bit except D0, DE, F0 and FE.
constexpr unsigned char latin1_base(int c) {
    if (c >= 0xC0 && c <= 0xC6) return 'A';
    if (c == 0xC7) return 'C';
    if (c >= 0xC8 && c <= 0xCB) return 'E';
    if (c >= 0xCC && c <= 0xCF) return 'I';
    if (c == 0xD1) return 'N';
    if ((c >= 0xD2 && c <= 0xD6) || c == 0xD8) return 'O';
    if (c >= 0xD9 && c <= 0xDC) return 'U';
    if (c == 0xDD) return 'Y';
    if (c >= 0xE0 && c <= 0xE6) return 'a';
    if (c == 0xE7) return 'c';
    if (c >= 0xE8 && c <= 0xEB) return 'e';
    if (c >= 0xEC && c <= 0xEF) return 'i';
    if (c == 0xF1) return 'n';
    if ((c >= 0xF2 && c <= 0xF6) || c == 0xF8) return 'o';
    if (c >= 0xF9 && c <= 0xFC) return 'u';
    if (c == 0xFD || c == 0xFF) return 'y';
    if (c == 0xDF) return 's';
    return static_cast<unsigned char>(c);
}

constexpr CharacterSet make_latin1() {
    CharacterSet set{};
    set.code = 1;
    for (int c = 0; c < 256; ++c) {
        CharacterClassEntry& e = set.table[c];
        e.upper = e.lower = e.base = static_cast<unsigned char>(c);
        unsigned char bits = 0;
        if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0) bits |= CHAR_BLANK;
        if (c >= '0' && c <= '9') bits |= CHAR_DIGIT | CHAR_HEX;
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= CHAR_HEX;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) bits |= CHAR_CONTROL;
        if (c == 0x24 || c == 0xA2 || c == 0xA3 || c == 0xA5) bits |= CHAR_CURRENCY;
        bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        bool lower = (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
        if (upper) {
            bits |= CHAR_UPPER;
            e.lower = static_cast<unsigned char>(c + 0x20);
        } else if (lower) {
            bits |= CHAR_LOWER;
            if (c == 0xDF) e.upper = 'S';
            else if (c == 0xFF) e.upper = 'Y';
            else e.upper = static_cast<unsigned char>(c - 0x20);
        }
        if ((upper || lower) && c > 0xA0 && c != 0xD0 && c != 0xDE && c != 0xF0 && c != 0xFE) {
            bits |= CHAR_DIACRITIC;
            e.base = latin1_base(c);
        }
        e.classes = bits;
    }
    for (int i = 0; i < 26; ++i) {
        set.upperAlphabet[i] = static_cast<unsigned char>('A' + i);
        set.lowerAlphabet[i] = static_cast<unsigned char>('a' + i);
    }
    set.alphabetLength = 26;
    return set;
}

}  // namespace

constinit const CharacterSet charset_latin1 = make_latin1();
const CharacterClassEntry* current_class_table = charset_latin1.table;

int compare_ignoring_case(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        unsigned char x = current_class_table[*p].lower;
        unsigned char y = current_class_table[*q].lower;
        if (x != y) return x < y ? -1 : 1;
        if (!*p) return 0;
    }
}

char* duplicate_string(const char* text) {
    if (!text) return nullptr;
    size_t length = strlen(text);
    char* copy = static_cast<char*>(QLmalloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

int hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char* unescape_c_string(char* out, const char* text, size_t out_size) {
    constexpr size_t MAX_UNESCAPED = 4095;
    size_t limit = out_size - 1 < MAX_UNESCAPED ? out_size - 1 : MAX_UNESCAPED;
    size_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p && n < limit) {
        int c = *p++;
        if (c == '\\') {
            if (!*p) break;  // a backslash at the end ends the text
            c = *p++;
            switch (c) {
                case 'a': c = '\a'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'v': c = '\v'; break;
                case 'x':
                    if (hex_digit_value(*p) >= 0) {
                        c = hex_digit_value(*p++);
                        if (hex_digit_value(*p) >= 0) c = c * 16 + hex_digit_value(*p++);
                    }
                    break;
                default:
                    if (c >= '0' && c <= '7') {
                        c -= '0';
                        for (int digits = 1; digits < 3 && *p >= '0' && *p <= '7'; ++digits)
                            c = c * 8 + (*p++ - '0');
                        c &= 0xFF;
                    }
                    break;  // any other character stands for itself
            }
        }
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return out + n;
}

// ---- character set selection ----
// Only the Latin-1 tables exist so far: the code of the selected set is kept
// and reported, and the Latin-1 table stays current for every code.

char decimal_point_char = '.';

namespace {
CharsetCode g_current_charset = 1;
}  // namespace

void select_charset(CharsetCode code) {
    if (code != 1 && code != 2 && code != 5 && code != 7) code = 1;
    if (locale_disabled()) {
        decimal_point_char = '.';
    } else {
        setlocale(LC_ALL, "");
        const char* point = localeconv()->decimal_point;
        decimal_point_char = (point && *point) ? *point : '.';
    }
    g_current_charset = code;
    current_class_table = charset_latin1.table;
}

CharsetCode current_charset() { return g_current_charset; }
