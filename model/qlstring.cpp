/*
 * Builds four single-byte character sets at compile time and keeps pointers to the current set,
 * its class table and the active collation table in globals that the comparisons below read on
 * each call. select_charset switches the set and the decimal point; a collation table is computed
 * from whichever class table is current at that moment, so the set has to be chosen before the
 * table is built, and the table is then put in force with set_collation_table. The rest turns text
 * into C or HTML escapes and back, looks for control characters, and grows text buffers. The
 * bounded writers leave room for the terminator and treat an output size of zero as a request to
 * write nothing.
 */
#include "model/qlstring.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/cell.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

// ---- character set tables ----

namespace {

using uchar = unsigned char;

// What every set shares: no byte is a letter yet, each is its own upper,
// lower and base form; blanks, digits, hex digits, control bytes, the dollar
// sign and the ASCII letters.
constexpr void fill_common(CharacterSet& set, CharsetCode code) {
    set.code = code;
    for (int c = 0; c < 256; ++c) {
        CharacterClassEntry& e = set.table[c];
        e.upper = e.lower = e.base = static_cast<uchar>(c);
        uchar bits = 0;
        // 0xA0 counts as a blank alongside the ASCII ones, in every set.
        if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0) bits |= CHAR_BLANK;
        if (c >= '0' && c <= '9') bits |= CHAR_DIGIT | CHAR_HEX;
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= CHAR_HEX;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) bits |= CHAR_CONTROL;
        if (c == '$') bits |= CHAR_CURRENCY;
        e.classes = bits;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        set.table[c].lower = static_cast<uchar>(c + 0x20);
        set.table[c].classes |= CHAR_UPPER;
        set.table[c + 0x20].upper = static_cast<uchar>(c);
        set.table[c + 0x20].classes |= CHAR_LOWER;
    }
    // -1 marks a distance from the first letter at which no letter stands; set_alphabet overwrites
    // only the slots that have one.
    for (int i = 0; i < MAX_ALPHABET_LENGTH; ++i) set.letter_ordinals[i] = -1;
}

// An upper-case letter and its lower-case partner; with a diacritic, each
// gets the base form of its own case.
constexpr void add_pair(CharacterSet& set, int upper, int lower, bool diacritic = false, int upper_base = 0,
                        int lower_base = 0) {
    uchar mark = diacritic ? CHAR_DIACRITIC : 0;
    CharacterClassEntry& u = set.table[upper];
    u.upper = static_cast<uchar>(upper);
    u.lower = static_cast<uchar>(lower);
    u.base = static_cast<uchar>(diacritic ? upper_base : upper);
    // The class bits are added to those fill_common has set, so fill_common has to run before any
    // letter is added.
    u.classes |= CHAR_UPPER | mark;
    CharacterClassEntry& l = set.table[lower];
    l.upper = static_cast<uchar>(upper);
    l.lower = static_cast<uchar>(lower);
    l.base = static_cast<uchar>(diacritic ? lower_base : lower);
    l.classes |= CHAR_LOWER | mark;
}

// A lower-case letter whose upper form is another byte (or itself) that
// does not have it as its lower form.
constexpr void add_lone_lower(CharacterSet& set, int lower, int upper_form, bool diacritic, int base) {
    CharacterClassEntry& l = set.table[lower];
    l.upper = static_cast<uchar>(upper_form);
    l.lower = static_cast<uchar>(lower);
    l.base = static_cast<uchar>(diacritic ? base : lower);
    l.classes |= CHAR_LOWER | (diacritic ? CHAR_DIACRITIC : 0);
}

// The pairs C0-DE / E0-FE of the Latin sets. bases holds one character per
// byte C0..DE: the upper-case base letter, ' ' for a letter without a
// diacritic, '*' for a byte that is no letter (D7).
constexpr void add_latin_pairs(CharacterSet& set, const char* bases) {
    for (int c = 0xC0; c <= 0xDE; ++c) {
        // For D1 the index is 17, which in the Latin 1 string is 'N', so D1/F1 become a pair with
        // the bases 'N' and 'n'. The string must have 31 characters, one for each byte from C0 to
        // DE.
        char b = bases[c - 0xC0];
        if (b == '*') continue;
        if (b == ' ')
            add_pair(set, c, c + 0x20);
        else
            add_pair(set, c, c + 0x20, true, b, b + 0x20);
    }
}

// An alphabet: the letters' upper-case bytes; the lower-case ones lie
// lower_offset above them. Ordinals go by the distance from the first.
constexpr void set_alphabet(CharacterSet& set, const int* upper, int length, int lower_offset) {
    set.alphabet_length = length;
    for (int i = 0; i < length; ++i) {
        set.upper_alphabet[i] = static_cast<uchar>(upper[i]);
        set.lower_alphabet[i] = static_cast<uchar>(upper[i] + lower_offset);
        // Gaps in the byte range keep their -1. In the Cyrillic alphabet CB lies 27 above B0 but
        // gets ordinal 26, because CA is left out and slot 26 stays -1.
        set.letter_ordinals[upper[i] - upper[0]] = static_cast<signed char>(i);
    }
}

constexpr void set_ascii_alphabet(CharacterSet& set) {
    int letters[26] = {};
    for (int i = 0; i < 26; ++i) letters[i] = 'A' + i;
    set_alphabet(set, letters, 26, 0x20);
}

constexpr CharacterSet make_latin1() {
    CharacterSet set{};
    fill_common(set, 1);
    for (int c : {0xA2, 0xA3, 0xA5}) set.table[c].classes |= CHAR_CURRENCY;
    add_latin_pairs(set, "AAAAAAACEEEEIIII NOOOOO*OUUUUY ");
    // DF maps up to 'S', but 'S' maps down to 's', so raising and then lowering this byte does not
    // give it back. The same holds for FF and 'Y'.
    add_lone_lower(set, 0xDF, 'S', true, 's');
    add_lone_lower(set, 0xFF, 'Y', true, 'y');
    set_ascii_alphabet(set);
    return set;
}

constexpr CharacterSet make_latin2() {
    CharacterSet set{};
    fill_common(set, 2);
    const int uppers[] = {0xA1, 0xA3, 0xA5, 0xA6, 0xA9, 0xAA, 0xAB, 0xAC, 0xAE, 0xAF};
    const char bases[] = "ALLSSSTZZZ";
    // In this range the lower-case partner lies 0x10 above the upper-case one, not 0x20 as in
    // C0-DE, while the ASCII base letters still differ by 0x20.
    for (int i = 0; i < 10; ++i) add_pair(set, uppers[i], uppers[i] + 0x10, true, bases[i], bases[i] + 0x20);
    add_latin_pairs(set, "RAAAALCCCEEEEIIDDNNOOOO*RUUUUYT");
    add_lone_lower(set, 0xDF, 'S', true, 's');
    set_ascii_alphabet(set);
    return set;
}

constexpr CharacterSet make_cyrillic() {
    CharacterSet set{};
    fill_common(set, 5);
    // Outside the main block the case distance is 0x50: A1 pairs with F1. This pair alone counts
    // as a letter with a diacritic, with B5 and D5 as its bases.
    add_pair(set, 0xA1, 0xF1, true, 0xB5, 0xD5);
    for (int c = 0xA2; c <= 0xAF; ++c)
        if (c != 0xAD) add_pair(set, c, c + 0x50);
    for (int c = 0xB0; c <= 0xCF; ++c) add_pair(set, c, c + 0x20);
    // B0 to C9 give 26 letters and the four listed after them make 30, which fills the array
    // exactly. CA and CC remain letters for case mapping but have no ordinal.
    int letters[30] = {};
    int n = 0;
    for (int c = 0xB0; c <= 0xC9; ++c) letters[n++] = c;
    for (int c : {0xCB, 0xCD, 0xCE, 0xCF}) letters[n++] = c;
    set_alphabet(set, letters, n, 0x20);
    return set;
}

constexpr CharacterSet make_greek() {
    CharacterSet set{};
    fill_common(set, 7);
    set.table[0xA3].classes |= CHAR_CURRENCY;
    for (int c = 0xC1; c <= 0xD9; ++c)
        if (c != 0xD2) add_pair(set, c, c + 0x20);
    // F2 would be the partner of D2, which is no letter here. It is raised to D3 instead, whose
    // own lower form is F3.
    add_lone_lower(set, 0xF2, 0xD3, false, 0);
    const int uppers[] = {0xB6, 0xB8, 0xB9, 0xBA, 0xBC, 0xBE, 0xBF, 0xDA, 0xDB};
    // These accented letters have no constant distance between the cases, so the partners are
    // listed by position: B6 goes with DC and has the base C1, or E1 in lower case.
    const int lowers[] = {0xDC, 0xDD, 0xDE, 0xDF, 0xFC, 0xFD, 0xFE, 0xFA, 0xFB};
    const int bases[] = {0xC1, 0xC5, 0xC7, 0xC9, 0xCF, 0xD5, 0xD9, 0xC9, 0xD5};
    for (int i = 0; i < 9; ++i) add_pair(set, uppers[i], lowers[i], true, bases[i], bases[i] + 0x20);
    // C0 and E0 are lower-case letters without an upper form, so each is its own upper; only the
    // base links them to E9 and F5.
    add_lone_lower(set, 0xC0, 0xC0, true, 0xE9);
    add_lone_lower(set, 0xE0, 0xE0, true, 0xF5);
    int letters[24] = {};
    int n = 0;
    for (int c = 0xC1; c <= 0xD9; ++c)
        if (c != 0xD2) letters[n++] = c;
    set_alphabet(set, letters, n, 0x20);
    return set;
}

}  // namespace

// constinit makes the compiler compute the tables, so they are ready before any dynamic
// initializer runs and the pointers below can refer to them from the start.
constinit const CharacterSet charset_latin1 = make_latin1();
constinit const CharacterSet charset_latin2 = make_latin2();
constinit const CharacterSet charset_cyrillic = make_cyrillic();
constinit const CharacterSet charset_greek = make_greek();

// current_class_table must always be the table of current_character_set. Change the two together
// through use_charset_tables, or case mapping and letter ordinals will come from different sets.
const CharacterSet* current_character_set = &charset_latin1;
const CharacterClassEntry* current_class_table = charset_latin1.table;
char decimal_point_char = '.';

// An unknown code gives Latin 1, so the result is never null. Callers that need the code really in
// force must read it from the set, as select_charset does.
const CharacterSet* charset_by_code(CharsetCode code) {
    switch (code) {
        case 2: return &charset_latin2;
        case 5: return &charset_cyrillic;
        case 7: return &charset_greek;
        default: return &charset_latin1;
    }
}

// Gives the zero-based place of a letter in the current alphabet, or -1. In Latin 1 'e' is 0x65 -
// 0x61 = 4, while E9 is a letter but lies above 'z' and gives -1.
int letter_ordinal(unsigned char c) {
    const CharacterSet* set = current_character_set;
    if (!(set->table[c].classes & (CHAR_UPPER | CHAR_LOWER))) return -1;
    const unsigned char* alphabet = (set->table[c].classes & CHAR_UPPER) ? set->upper_alphabet : set->lower_alphabet;
    int first = alphabet[0];
    int last = alphabet[set->alphabet_length - 1];
    // Besides sorting out letters outside the alphabet, this keeps the index below within the span
    // that set_alphabet filled. A letter inside the span can still give -1: Greek F2 lies 17 above
    // E1, at the gap left by D2.
    if (c < first || c > last) return -1;
    return set->letter_ordinals[c - first];
}

namespace {

// The set of the program's texts and the number of holds on it.
CharsetCode g_text_charset = 1;
// While this is above zero, select_charset changes the current set but leaves g_text_charset as it
// is.
int g_text_charset_holds = 0;

// The first character of the environment's decimal point ("." when the
// environment names no locale this machine has). Read through a locale
// object of its own: the process locale stays as the caller set it.
char environment_decimal_point() {
    locale_t environment = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (!environment) return '.';
    const char* point = nl_langinfo_l(RADIXCHAR, environment);
    // The string belongs to the locale object, so the character has to be copied out before
    // freelocale.
    const char c = (point && *point) ? *point : '.';
    freelocale(environment);
    return c;
}

// The "C" locale, made once and kept for the whole run.
locale_t c_locale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

// Switches the tables only. The decimal point, the text charset and the message texts stay as they
// are, and so does the active collation table, even if it was built from the previous set.
void use_charset_tables(CharsetCode code) {
    current_character_set = charset_by_code(code);
    current_class_table = current_character_set->table;
}

void select_charset(CharsetCode code) {
    decimal_point_char = locale_disabled() ? '.' : environment_decimal_point();
    use_charset_tables(code);
    // Takes the code from the selected set, not from the argument, so an unknown code is recorded
    // as 1.
    if (g_text_charset_holds == 0) g_text_charset = current_character_set->code;
    // Comes last, when the tables, the decimal point and the text charset already have their new
    // values.
    refresh_message_texts();
}

CharsetCode current_charset() { return current_character_set->code; }

CharsetCode text_charset() { return g_text_charset; }

void hold_text_charset() { ++g_text_charset_holds; }

// Dropping the last hold does not change the text charset by itself; it follows the current set
// again at the next select_charset. A release without a hold is ignored, so the count cannot go
// negative.
void release_text_charset() {
    if (g_text_charset_holds > 0) --g_text_charset_holds;
}

// Expects '.' as the decimal point whatever the process locale or decimal_point_char says.
double strtod_c(const char* text, char** end) { return strtod_l(text, end, c_locale()); }

int snprintf_c(char* out, size_t size, const char* format, ...) {
    // uselocale affects the calling thread alone, so other threads keep their number format while
    // this one prints. The previous locale must be put back before returning.
    const locale_t previous = uselocale(c_locale());
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(out, size, format, arguments);
    va_end(arguments);
    uselocale(previous);
    // As with vsnprintf, this is the length the whole text would have, so a value of size or more
    // means the output was cut, and a negative one means an error.
    return length;
}

// ---- collation ----

namespace {

constexpr struct IdentityTable {
    uint8_t rank[COLLATION_TABLE_SIZE];
    constexpr IdentityTable() : rank{} {
        for (int i = 0; i < COLLATION_TABLE_SIZE; ++i) rank[i] = static_cast<uint8_t>(i);
    }
} identity_collation;

// Never null, since set_collation_table replaces null by the identity table. The table is borrowed
// and not copied: it must outlive its time as the active one, and later changes to it take effect
// at once.
const uint8_t* g_active_collation = identity_collation.rank;

}  // namespace

// Gives every byte a sort key, sorts the bytes by key and numbers the distinct keys from 0. For
// either order 0 keeps the byte order, 1 puts the derived form next to its origin and 2 makes both
// equal. Depends on the class table current at the time of the call.
void build_collation_table(uint8_t* table, int accent_order, int case_order) {
    if (accent_order == 0 && case_order == 0) {
        memcpy(table, identity_collation.rank, COLLATION_TABLE_SIZE);
        return;
    }
    // Four key values per letter: base upper, accented upper, base lower,
    // accented lower, so that order 1 places a form right after the one it
    // derives from and order 2 makes them equal.
    uint16_t key[COLLATION_TABLE_SIZE];
    for (int b = 0; b < COLLATION_TABLE_SIZE; ++b) {
        const CharacterClassEntry& e = current_class_table[b];
        // The factor 4 leaves three free keys after each byte. With both orders at 1 in Latin 1, E
        // gets 69 * 4 = 276, C9 gets 277, e gets 278 and E9 gets 279, all before F at 280.
        int k = b * 4;
        if (e.classes & CHAR_DIACRITIC) {
            if (accent_order == 1) k = e.base * 4 + 1;
            else if (accent_order == 2) k = e.base * 4;
        }
        if (e.classes & CHAR_LOWER) {
            // The accent step may already have moved the key to the base letter. So k / 4 is the
            // letter to raise, not b, and the low bits carry the accent mark over to the
            // upper-case key.
            int s = k & 3;
            int upper = current_class_table[k / 4].upper;
            if (case_order == 1) k = upper * 4 + s + 2;
            else if (case_order == 2) k = upper * 4 + s;
        }
        key[b] = static_cast<uint16_t>(k);
    }
    uint8_t order[COLLATION_TABLE_SIZE];
    for (int b = 0; b < COLLATION_TABLE_SIZE; ++b) order[b] = static_cast<uint8_t>(b);
    std::stable_sort(order, order + COLLATION_TABLE_SIZE, [&](uint8_t x, uint8_t y) { return key[x] < key[y]; });
    int rank = 0;
    uint16_t rank_key = key[order[0]];
    for (int i = 0; i < COLLATION_TABLE_SIZE; ++i) {
        // The rank rises only when the key changes, so equal keys share a rank. With case order 2
        // and accent order 0, 'A' and 'a' both get 65 and 'B' gets 66.
        if (key[order[i]] > rank_key) {
            ++rank;
            rank_key = key[order[i]];
        }
        table[order[i]] = static_cast<uint8_t>(rank);
    }
}

// Fills the table held in the workbook from its two order settings, and does nothing when the
// number yields no workbook. The table becomes active only through set_collation_table.
void build_workbook_collation_table(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (book) build_collation_table(book->collation, book->accent_order, book->case_order);
}

// Returns the table that was active, so that a caller can switch for a while and hand the old one
// back. Null selects plain byte order.
const uint8_t* set_collation_table(const uint8_t* table) {
    const uint8_t* previous = g_active_collation;
    g_active_collation = table ? table : identity_collation.rank;
    return previous;
}

const uint8_t* current_collation_table() { return g_active_collation; }

// ---- comparisons ----

namespace {

// Bytes are compared and used as table indexes unsigned; with a signed char, those from 0x80 up
// would give negative indexes.
inline const uchar* bytes(const char* text) { return reinterpret_cast<const uchar*>(text); }
inline int order_of(int x, int y) { return x < y ? -1 : x > y ? 1 : 0; }

// How one character is mapped before two are compared.
enum class Mapping { BYTE, LOWER, RANK, LOWER_RANK };

inline int mapped(uchar c, Mapping mapping) {
    switch (mapping) {
        case Mapping::BYTE: return c;
        case Mapping::LOWER: return current_class_table[c].lower;
        // The terminator is 0 whatever the table holds for byte 0, so a text that ends early never
        // sorts after a longer one with the same beginning.
        case Mapping::RANK: return c ? g_active_collation[c] : 0;
        case Mapping::LOWER_RANK: return c ? g_active_collation[current_class_table[c].lower] : 0;
    }
    return c;
}

// Compares at most limit characters; the terminator compares as 0.
int compare_mapped(const char* a, const char* b, size_t limit, Mapping mapping) {
    const uchar* p = bytes(a);
    const uchar* q = bytes(b);
    for (size_t i = 0; i < limit; ++i, ++p, ++q) {
        int x = mapped(*p, mapping);
        int y = mapped(*q, mapping);
        if (x != y) return order_of(x, y);
        // Reached only when the mapped values are equal. Testing both bytes stops the loop at the
        // end of either text, even if a table ranks some other byte 0 as well.
        if (!*p || !*q) return 0;
    }
    return 0;
}

int compare_mapped_ignoring_trailing_blanks(const char* a, const char* b, Mapping mapping) {
    size_t la = length_without_trailing_blanks(a);
    size_t lb = length_without_trailing_blanks(b);
    size_t shorter = la < lb ? la : lb;
    const uchar* p = bytes(a);
    const uchar* q = bytes(b);
    for (size_t i = 0; i < shorter; ++i) {
        int x = mapped(p[i], mapping);
        int y = mapped(q[i], mapping);
        if (x != y) return order_of(x, y);
    }
    // When the common part is equal the shorter text comes first: "ab" equals "ab  " but sorts
    // before "ab c".
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// The largest size_t, so in practice the terminator ends the comparison.
constexpr size_t NO_LIMIT = static_cast<size_t>(-1);

}  // namespace

// Counts back from the end, so blanks inside the text remain, and a text of nothing but blanks
// gives 0.
size_t length_without_trailing_blanks(const char* text) {
    size_t length = strlen(text);
    while (length > 0 && is_blank_char(static_cast<uchar>(text[length - 1]))) --length;
    return length;
}

int compare_ignoring_trailing_blanks(const char* a, const char* b) {
    return compare_mapped_ignoring_trailing_blanks(a, b, Mapping::BYTE);
}

int compare_collated(const char* a, const char* b) { return compare_mapped(a, b, NO_LIMIT, Mapping::RANK); }

int compare_collated_n(const char* a, const char* b, size_t n) { return compare_mapped(a, b, n, Mapping::RANK); }

int compare_collated_ignoring_trailing_blanks(const char* a, const char* b) {
    return compare_mapped_ignoring_trailing_blanks(a, b, Mapping::RANK);
}

int compare_ignoring_case(const char* a, const char* b) { return compare_mapped(a, b, NO_LIMIT, Mapping::LOWER); }

int compare_ignoring_case_n(const char* a, const char* b, size_t n) {
    return compare_mapped(a, b, n, Mapping::LOWER);
}

int compare_ignoring_case_and_trailing_blanks(const char* a, const char* b) {
    return compare_mapped_ignoring_trailing_blanks(a, b, Mapping::LOWER);
}

int compare_collated_ignoring_case(const char* a, const char* b) {
    return compare_mapped(a, b, NO_LIMIT, Mapping::LOWER_RANK);
}

int compare_collated_ignoring_case_n(const char* a, const char* b, size_t n) {
    return compare_mapped(a, b, n, Mapping::LOWER_RANK);
}

int compare_collated_ignoring_case_and_trailing_blanks(const char* a, const char* b) {
    return compare_mapped_ignoring_trailing_blanks(a, b, Mapping::LOWER_RANK);
}

// ---- copies ----

char* duplicate_string(const char* text) {
    // Null stays null, so an absent text is kept apart from an empty one, which gets a one-byte
    // copy. The caller owns the result.
    if (!text) return nullptr;
    size_t length = strlen(text);
    char* copy = static_cast<char*>(QLmalloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

char* duplicate_inline_text(const char* text) {
    if (!text) return nullptr;
    // Reads at most 8 bytes, so the source may be a full 8-byte field without a terminator. Longer
    // texts are cut to 8, and the block of 9 always has room for the added terminator.
    size_t length = strnlen(text, 8);
    char* copy = static_cast<char*>(QLmalloc(9));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// ---- escaping ----

namespace {

int g_escape_high_bytes = 0;

inline bool is_octal_digit(int c) { return c >= '0' && c <= '7'; }

// Appends piece to out when all of it and a terminator fit.
inline bool put_piece(char* out, size_t* used, size_t out_size, const char* piece, size_t length) {
    // Refusing equality keeps used below out_size, so the terminator always has a place. With a
    // size of 8 and 5 bytes used, a piece of 2 fits and one of 3 does not.
    if (*used + length >= out_size) return false;
    memcpy(out + *used, piece, length);
    *used += length;
    return true;
}

}  // namespace

int hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void set_escape_high_bytes(int flag) { g_escape_high_bytes = flag ? 1 : 0; }

int escape_high_bytes() { return g_escape_high_bytes; }

// Stops at the first piece that does not fit, so an escape is never cut in half. Returns the
// address of the terminator, where a caller can go on writing.
char* escape_c_string(char* out, const char* text, int escape_quotes, size_t out_size) {
    if (out_size == 0) return out;
    size_t used = 0;
    for (const uchar* p = bytes(text); *p; ++p) {
        int c = *p;
        // The longest piece is a backslash and three octal digits, which makes 4 bytes; pieces are
        // counted by length and not terminated.
        char piece[5];
        size_t length = 0;
        const char* named = nullptr;
        switch (c) {
            case 0x07: named = "\\a"; break;
            case 0x08: named = "\\b"; break;
            case 0x09: named = "\\t"; break;
            case 0x0A: named = "\\n"; break;
            case 0x0B: named = "\\v"; break;
            case 0x0C: named = "\\f"; break;
            case 0x0D: named = "\\r"; break;
            case '\\': named = "\\\\"; break;
            case '"': named = escape_quotes ? "\\\"" : "\""; break;
            default: break;
        }
        if (named) {
            length = strlen(named);
            memcpy(piece, named, length);
        } else if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && !g_escape_high_bytes)) {
            // Printable ASCII passes unchanged, as do bytes from A1 up while escaping of high
            // bytes is off. 7F to A0 become octal in either case.
            piece[length++] = static_cast<char>(c);
        } else {
            // As few octal digits as can be read back unambiguously: three
            // when an octal digit follows, which would otherwise join them.
            int digits = (c >= 64 || is_octal_digit(p[1])) ? 3 : c >= 8 ? 2 : 1;
            // Byte 1 becomes \1 before 'a' but \001 before '7', and 0x1B before a letter becomes
            // \33. Looking at p[1] stays within the text, since *p is not the terminator.
            piece[length++] = '\\';
            for (int shift = (digits - 1) * 3; shift >= 0; shift -= 3)
                piece[length++] = static_cast<char>('0' + ((c >> shift) & 7));
        }
        if (!put_piece(out, &used, out_size, piece, length)) break;
    }
    out[used] = '\0';
    return out + used;
}

// Call with *position just past the backslash and before end, because the first character is read
// without a check. Moves *position past what was consumed and returns the byte value.
int decode_c_escape(const unsigned char** position, const unsigned char* end) {
    const uchar* p = *position;
    int c = *p++;
    switch (c) {
        case 'a': c = '\a'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        case 'x':
            // Takes one or two hex digits: x41 gives 4 * 16 + 1 = 65. Without a hex digit after
            // it, the 'x' stands for itself.
            if (p < end && hex_digit_value(*p) >= 0) {
                c = hex_digit_value(*p++);
                if (p < end && hex_digit_value(*p) >= 0) c = c * 16 + hex_digit_value(*p++);
            }
            break;
        default:
            if (is_octal_digit(c)) {
                c -= '0';
                for (int digits = 1; digits < 3 && p < end && is_octal_digit(*p); ++digits) c = c * 8 + (*p++ - '0');
                // Three octal digits reach 777, which is 511; the mask keeps the low byte, 255.
                c &= 0xFF;
            }
            break;  // any other character stands for itself
    }
    *position = p;
    return c;
}

char* unescape_c_string(char* out, const char* text, size_t out_size) {
    constexpr size_t MAX_UNESCAPED = 4095;
    if (out_size == 0) return out;
    // At most 4095 bytes are produced however large the buffer is, with one more for the
    // terminator.
    size_t limit = out_size - 1 < MAX_UNESCAPED ? out_size - 1 : MAX_UNESCAPED;
    size_t n = 0;
    const uchar* p = bytes(text);
    const uchar* end = p + strlen(text);
    while (p < end && n < limit) {
        int c = *p++;
        if (c == '\\') {
            if (p == end) break;  // a backslash at the end ends the text
            c = decode_c_escape(&p, end);
        }
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    // An escape such as \0 puts a zero byte inside the result, so the length must be taken from
    // this pointer and not from strlen.
    return out + n;
}

// Walks the text with the same decoder as unescape_c_string but applies no limit, so for long
// texts the count can exceed what that function writes.
size_t unescaped_length(const char* text) {
    size_t n = 0;
    const uchar* p = bytes(text);
    const uchar* end = p + strlen(text);
    while (p < end) {
        if (*p++ == '\\') {
            if (p == end) break;
            decode_c_escape(&p, end);
        }
        ++n;
    }
    return n;
}

char* escape_html(char* out, const char* text, size_t out_size) {
    if (out_size == 0) return out;
    size_t used = 0;
    for (const uchar* p = bytes(text); *p; ++p) {
        int c = *p;
        // The longest pieces, such as &quot; or &#233;, take 6 bytes.
        char piece[8];
        size_t length = 0;
        const char* named = nullptr;
        switch (c) {
            case '"': named = "&quot;"; break;
            case '&': named = "&amp;"; break;
            case '<': named = "&lt;"; break;
            case '>': named = "&gt;"; break;
            case '\n':
            case '\r': named = "<BR>"; break;
            default: break;
        }
        if (named) {
            length = strlen(named);
            memcpy(piece, named, length);
        } else if (c >= 0x20 && c <= 0x7E) {
            piece[length++] = static_cast<char>(c);
        } else {
            piece[length++] = '&';
            piece[length++] = '#';
            // Writes the byte value in decimal without leading zeros: 9 gives &#9; and 233 gives
            // &#233;. The tens digit is tested against c >= 10, so the 0 in 105 is kept.
            if (c >= 100) piece[length++] = static_cast<char>('0' + c / 100);
            if (c >= 10) piece[length++] = static_cast<char>('0' + c / 10 % 10);
            piece[length++] = static_cast<char>('0' + c % 10);
            piece[length++] = ';';
        }
        if (!put_piece(out, &used, out_size, piece, length)) break;
    }
    out[used] = '\0';
    return out + used;
}

int count_lines(const char* text) {
    // An empty text counts as one line, and a line break at the very end starts another.
    int lines = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') ++lines;
    return lines;
}

// ---------------------------------------------------------------------------
// Control characters

int first_control_character(const char* text, bool keep_line_breaks) {
    // Null is treated as an empty text. The terminator ends the loop, so 0 is never returned and
    // -1 alone means that nothing was found.
    for (const char* p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // Only '\n' can be exempted; a '\r' is still reported when line breaks are kept.
        if (is_control_char(c) && !(keep_line_breaks && c == '\n')) return c;
    }
    return -1;
}

std::string control_character_name(unsigned char c) {
    switch (c) {
        case '\t': return "Tab";
        case '\n': return "line break";
        case '\r': return "Return";
        case 0x1b: return "Escape";
        case 0x7f: return "Delete";
        default: break;
    }
    if (c == 0) return "Ctrl+@";
    // Adding 0x40 gives the key that goes with the code: 0x01 becomes Ctrl+A.
    if (c < 0x20) return std::string("Ctrl+") + static_cast<char>(c + 0x40);
    char name[8];
    snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

void report_refused_control_character(int workbook, unsigned char c) {
    // The name is a temporary string that lives until the end of this statement, so its pointer is
    // valid during the call but must not be kept.
    report_error(workbook, 1000, REPORT_MESSAGE_LINE, nullptr, CONTROL_CHARACTER_REFUSED,
                 control_character_name(c).c_str());
}

bool control_character_refused(int workbook, const char* text, bool keep_line_breaks) {
    // Only the first offending character is reported, so one text causes one message however many
    // it contains.
    const int first = first_control_character(text, keep_line_breaks);
    if (first < 0) return false;
    report_refused_control_character(workbook, static_cast<unsigned char>(first));
    return true;
}

// ---------------------------------------------------------------------------
// Growing texts and templates

void text_reserve(TextBuffer* b, size_t extra) {
    // extra counts the bytes to add after the present length; the 1 is for the terminator, so
    // callers need not allow for it.
    size_t need = b->length + extra + 1;
    if (need <= b->size) return;
    // Doubling from 64 keeps the number of reallocations low: length 60 with 10 more needs 71 and
    // gets 128. The data may move, so pointers into it do not survive this call.
    size_t size = b->size ? b->size : 64;
    while (size < need) size *= 2;
    b->data = static_cast<char*>(QLrealloc(b->data, size));
    b->size = size;
}

void text_append(TextBuffer* b, const char* text, size_t length) {
    // The reserve can move the buffer, so text must not point into the same buffer's data.
    text_reserve(b, length);
    memcpy(b->data + b->length, text, length);
    b->length += length;
    b->data[b->length] = '\0';
}

void text_append(TextBuffer* b, const char* text) { text_append(b, text, strlen(text)); }

void text_append(TextBuffer* b, char c) { text_append(b, &c, 1); }

void text_clear(TextBuffer* b) {
    b->length = 0;
    // Keeps the memory for reuse. The call matters for a buffer that has none yet, as it makes
    // data[0] exist.
    text_reserve(b, 0);
    b->data[0] = '\0';
}

void text_free(TextBuffer* b) {
    QLfree(b->data);
    *b = TextBuffer{};
}

char* expand_template(char* out, size_t out_size, const char* pattern, const char* text, long number) {
    if (out_size == 0) return out;
    size_t used = 0;
    auto put = [&](const char* piece, size_t length) {
        // Unlike put_piece, this cuts a piece where the space ends. The + 1 keeps the last byte
        // for the terminator.
        for (size_t i = 0; i < length && used + 1 < out_size; ++i) out[used++] = piece[i];
    };
    // With the text "Cell" and the number 3, "%s (%d)" becomes "Cell (3)". Inserted text is not
    // scanned again, so a % inside it stays as it is.
    for (const char* p = pattern ? pattern : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            char digits[32];
            int length = snprintf(digits, sizeof digits, "%ld", number);
            put(digits, static_cast<size_t>(length));
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && text) {
            put(text, strlen(text));
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            ++p;
        } else {
            // Also takes a % that starts nothing known, one at the very end, and %s when text is
            // null; these are copied as they stand.
            put(p, 1);
        }
    }
    out[used] = '\0';
    return out;
}
