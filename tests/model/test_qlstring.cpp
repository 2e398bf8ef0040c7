// Character sets, collation, comparisons and the string services.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "window/main.h"

namespace {

// Every test leaves Latin-1, the identity collation, the escape flag off and
// the process locale and decimal point as it found them.
class StringsTest : public ::testing::Test {
protected:
    // Remembers the process-wide state that selecting a character set can change.
    void SetUp() override {
        const char* name = setlocale(LC_ALL, nullptr);
        // Copied into a string, because a later setlocale call may overwrite the text it returned.
        saved_locale = name ? name : "C";
        saved_point = decimal_point_char;
    }
    void TearDown() override {
        // Comes before the two restores below: selecting a set can itself change the decimal
        // point, as check_decimal_points shows, and would undo them if it ran last.
        select_charset(1);
        setlocale(LC_ALL, saved_locale.c_str());
        decimal_point_char = saved_point;
        // Null brings back the identity table. The tests activate tables that live on their own
        // stack, and the active pointer must not outlast them.
        set_collation_table(nullptr);
        set_escape_high_bytes(0);
    }
    std::string saved_locale;
    char saved_point = '.';
};

// Shows the bytes of a text in failure messages, where characters above 0x7F would be unreadable:
// "\xE9t" gives "E9 74 ".
std::string hex(const std::string& text) {
    std::string out;
    // Room for two digits, the blank and the terminator.
    char piece[4];
    // Unsigned, since a negative char would widen to an int that prints as eight digits and no
    // longer fits the piece.
    for (unsigned char c : text) {
        snprintf(piece, sizeof piece, "%02X ", c);
        out += piece;
    }
    return out;
}

// --- character sets ------------------------------------------------------------

TEST_F(StringsTest, SelectCharsetTakesOnlyTheFourCodes) {
    const struct {
        int asked;
        int current;
        const CharacterSet* set;
    } cases[] = {{2, 2, &charset_latin2}, {5, 5, &charset_cyrillic}, {7, 7, &charset_greek},
                 {3, 1, &charset_latin1}, {0, 1, &charset_latin1},    {8859, 1, &charset_latin1},
                 {1, 1, &charset_latin1}};
    for (const auto& c : cases) {
        // Starts from Greek so that the call under test has something to change. Asking for 3 must
        // then give 1: an unknown code selects Latin-1 and does not keep the set chosen before.
        select_charset(7);
        select_charset(c.asked);
        EXPECT_EQ(current_charset(), c.current) << c.asked;
        EXPECT_EQ(current_character_set, c.set) << c.asked;
        // The class table has a pointer of its own, which must move together with the set.
        EXPECT_EQ(current_class_table, c.set->table) << c.asked;
    }
}

TEST_F(StringsTest, ClassesAndFormsOfBytesPerSet) {
    // Short names for the table below; a row's classes are the exact combination, so a missing bit
    // and a surplus one both fail.
    const int U = CHAR_UPPER, L = CHAR_LOWER, D = CHAR_DIACRITIC, H = CHAR_HEX;
    const struct {
        // The forms need not lead back to where they began. In Latin-1, 0xDF has the upper form
        // 'S', whose lower form is 's'. In Greek, 0xF2 goes up to 0xD3, which comes down to 0xF3,
        // and 0xC0 is a lower-case letter that is its own upper form.
        int set, byte, classes, upper, lower, base;
    } cases[] = {
        // Latin-1
        {1, 'A', U | H, 'A', 'a', 'A'},
        {1, 'f', L | H, 'F', 'f', 'f'},
        {1, '5', CHAR_DIGIT | H, '5', '5', '5'},
        {1, '$', CHAR_CURRENCY, '$', '$', '$'},
        {1, 0x09, CHAR_BLANK | CHAR_CONTROL, 0x09, 0x09, 0x09},
        {1, 0xA0, CHAR_BLANK, 0xA0, 0xA0, 0xA0},
        {1, 0x85, CHAR_CONTROL, 0x85, 0x85, 0x85},
        {1, 0x7F, CHAR_CONTROL, 0x7F, 0x7F, 0x7F},
        {1, 0xA3, CHAR_CURRENCY, 0xA3, 0xA3, 0xA3},
        {1, 0xA4, 0, 0xA4, 0xA4, 0xA4},
        {1, 0xAA, 0, 0xAA, 0xAA, 0xAA},
        {1, 0xC9, U | D, 0xC9, 0xE9, 'E'},
        {1, 0xE9, L | D, 0xC9, 0xE9, 'e'},
        {1, 0xD0, U, 0xD0, 0xF0, 0xD0},
        {1, 0xFE, L, 0xDE, 0xFE, 0xFE},
        {1, 0xD7, 0, 0xD7, 0xD7, 0xD7},
        {1, 0xF7, 0, 0xF7, 0xF7, 0xF7},
        {1, 0xDF, L | D, 'S', 0xDF, 's'},
        {1, 0xFF, L | D, 'Y', 0xFF, 'y'},
        {1, 0xD8, U | D, 0xD8, 0xF8, 'O'},
        // Latin-2
        {2, 0xA1, U | D, 0xA1, 0xB1, 'A'},
        {2, 0xB1, L | D, 0xA1, 0xB1, 'a'},
        {2, 0xA3, U | D, 0xA3, 0xB3, 'L'},
        {2, 0xAB, U | D, 0xAB, 0xBB, 'T'},
        {2, 0xBF, L | D, 0xAF, 0xBF, 'z'},
        {2, 0xC0, U | D, 0xC0, 0xE0, 'R'},
        {2, 0xF8, L | D, 0xD8, 0xF8, 'r'},
        {2, 0xDE, U | D, 0xDE, 0xFE, 'T'},
        {2, 0xD0, U | D, 0xD0, 0xF0, 'D'},
        {2, 0xDF, L | D, 'S', 0xDF, 's'},
        {2, 0xA2, 0, 0xA2, 0xA2, 0xA2},
        {2, 0xA4, 0, 0xA4, 0xA4, 0xA4},
        {2, 0xF7, 0, 0xF7, 0xF7, 0xF7},
        {2, 0xFF, 0, 0xFF, 0xFF, 0xFF},
        // Cyrillic
        {5, 0xAA, U, 0xAA, 0xFA, 0xAA},
        {5, 0xFA, L, 0xAA, 0xFA, 0xFA},
        {5, 0xA1, U | D, 0xA1, 0xF1, 0xB5},
        {5, 0xF1, L | D, 0xA1, 0xF1, 0xD5},
        {5, 0xB0, U, 0xB0, 0xD0, 0xB0},
        {5, 0xEF, L, 0xCF, 0xEF, 0xEF},
        {5, 0xAD, 0, 0xAD, 0xAD, 0xAD},
        {5, 0xF0, 0, 0xF0, 0xF0, 0xF0},
        {5, 0xFD, 0, 0xFD, 0xFD, 0xFD},
        {5, 0xA3, U, 0xA3, 0xF3, 0xA3},
        {5, 0xA0, CHAR_BLANK, 0xA0, 0xA0, 0xA0},
        // Greek
        {7, 0xC0, L | D, 0xC0, 0xC0, 0xE9},
        {7, 0xE0, L | D, 0xE0, 0xE0, 0xF5},
        {7, 0xF7, L, 0xD7, 0xF7, 0xF7},
        {7, 0xF2, L, 0xD3, 0xF2, 0xF2},
        {7, 0xD3, U, 0xD3, 0xF3, 0xD3},
        {7, 0xB6, U | D, 0xB6, 0xDC, 0xC1},
        {7, 0xDC, L | D, 0xB6, 0xDC, 0xE1},
        {7, 0xDA, U | D, 0xDA, 0xFA, 0xC9},
        {7, 0xFB, L | D, 0xDB, 0xFB, 0xF5},
        {7, 0xD2, 0, 0xD2, 0xD2, 0xD2},
        {7, 0xFF, 0, 0xFF, 0xFF, 0xFF},
        {7, 0xA3, CHAR_CURRENCY, 0xA3, 0xA3, 0xA3},
        {7, 0xB7, 0, 0xB7, 0xB7, 0xB7},
    };
    for (const auto& c : cases) {
        select_charset(c.set);
        // The functions take a byte, so values from 0x80 up must not arrive as negative chars.
        unsigned char b = static_cast<unsigned char>(c.byte);
        SCOPED_TRACE(::testing::Message() << "set " << c.set << " byte 0x" << std::hex << c.byte);
        EXPECT_EQ(char_classes(b), c.classes);
        EXPECT_EQ(upper_case_char(b), c.upper);
        EXPECT_EQ(lower_case_char(b), c.lower);
        EXPECT_EQ(base_char(b), c.base);
    }
}

// The rules every set keeps, byte by byte.
TEST_F(StringsTest, EverySetKeepsTheCommonRules) {
    for (const CharacterSet* set : {&charset_latin1, &charset_latin2, &charset_cyrillic, &charset_greek}) {
        for (int c = 0; c < 256; ++c) {
            // Reads the table of the set directly, so it does not matter which set is selected.
            const CharacterClassEntry& e = set->table[c];
            SCOPED_TRACE(::testing::Message() << "set " << set->code << " byte 0x" << std::hex << c);
            // The bytes 0x09 to 0x0D are both blank and control, and the no-break space 0xA0 is
            // blank in all four sets.
            bool blank = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
            bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
            bool hex_digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
            EXPECT_EQ(bool(e.classes & CHAR_BLANK), blank);
            EXPECT_EQ(bool(e.classes & CHAR_CONTROL), control);
            EXPECT_EQ(bool(e.classes & CHAR_HEX), hex_digit);
            EXPECT_EQ(bool(e.classes & CHAR_DIGIT), c >= '0' && c <= '9');
            bool upper = e.classes & CHAR_UPPER, lower = e.classes & CHAR_LOWER;
            EXPECT_FALSE(upper && lower);
            // The lower half has the same letters in each set. Above it the letters differ from
            // set to set, so only the relations checked below are required.
            if (c < 0x80) {
                EXPECT_EQ(upper, c >= 'A' && c <= 'Z');
                EXPECT_EQ(lower, c >= 'a' && c <= 'z');
            }
            // A byte that is no letter must map to itself in all three forms; changing case or
            // removing accents then leaves digits and signs alone.
            if (!upper && !lower) {
                EXPECT_EQ(e.upper, c);
                EXPECT_EQ(e.lower, c);
                EXPECT_EQ(e.base, c);
                EXPECT_FALSE(e.classes & CHAR_DIACRITIC);
                continue;
            }
            if (upper) {
                EXPECT_EQ(e.upper, c);
                // The partner of an upper-case letter leads back to it.
                EXPECT_TRUE(set->table[e.lower].classes & CHAR_LOWER);
                EXPECT_EQ(set->table[e.lower].upper, c);
            }
            // No way back is asked of a lower-case letter, because several may share one upper
            // form: in Latin-1 both 's' and 0xDF have 'S', which leads back only to 's'.
            if (lower) {
                EXPECT_EQ(e.lower, c);
            }
            if (!(e.classes & CHAR_DIACRITIC)) {
                EXPECT_EQ(e.base, c);
            } else {
                // The base letter is a letter of the same case without diacritic.
                const CharacterClassEntry& b = set->table[e.base];
                EXPECT_FALSE(b.classes & CHAR_DIACRITIC);
                // Only the case bits are compared, as others may differ: 'E' is a hexadecimal
                // digit, while 0xC9, which has it as its base, is not.
                EXPECT_EQ(b.classes & (CHAR_UPPER | CHAR_LOWER), e.classes & (CHAR_UPPER | CHAR_LOWER));
            }
        }
    }
}

TEST_F(StringsTest, AlphabetsAndLetterOrdinals) {
    const struct {
        // The length can be smaller than the span of bytes. Cyrillic covers the 32 bytes from 0xB0
        // to 0xCF with 30 letters, and Greek the 25 from 0xC1 to 0xD9 with 24.
        int set, length, first_upper, last_upper, first_lower, last_lower;
    } alphabets[] = {{1, 26, 'A', 'Z', 'a', 'z'},
                     {2, 26, 'A', 'Z', 'a', 'z'},
                     {5, 30, 0xB0, 0xCF, 0xD0, 0xEF},
                     {7, 24, 0xC1, 0xD9, 0xE1, 0xF9}};
    for (const auto& a : alphabets) {
        select_charset(a.set);
        const CharacterSet* set = current_character_set;
        SCOPED_TRACE(a.set);
        // Stops here on a wrong length, since the lines below use the length as an index into the
        // alphabets.
        ASSERT_EQ(set->alphabet_length, a.length);
        EXPECT_EQ(set->upper_alphabet[0], a.first_upper);
        EXPECT_EQ(set->upper_alphabet[a.length - 1], a.last_upper);
        EXPECT_EQ(set->lower_alphabet[0], a.first_lower);
        EXPECT_EQ(set->lower_alphabet[a.length - 1], a.last_lower);
        for (int i = 0; i < a.length; ++i) {
            // Both cases of a letter share one ordinal, counted from 0.
            EXPECT_EQ(letter_ordinal(set->upper_alphabet[i]), i);
            EXPECT_EQ(letter_ordinal(set->lower_alphabet[i]), i);
            EXPECT_TRUE(is_upper_char(set->upper_alphabet[i]));
            EXPECT_EQ(lower_case_char(set->upper_alphabet[i]), set->lower_alphabet[i]);
            // The upper-case alphabet rises strictly by byte, so it holds no letter twice.
            if (i > 0) {
                EXPECT_LT(set->upper_alphabet[i - 1], set->upper_alphabet[i]);
            }
        }
    }
    const struct {
        // An ordinal counts places in the alphabet, not bytes. 0xCB lies 27 above 0xB0, but 0xCA
        // is left out, so it gets 26; 0xCF lies 31 above and loses 0xCC as well, which gives 29.
        // Greek 0xD3 gets 17 because 0xD2 is a gap. Letters outside the alphabet, such as accented
        // ones and 0xF2, give -1.
        int set, byte, ordinal;
    } ordinals[] = {{1, 'z', 25}, {1, 0xE9, -1}, {1, '1', -1}, {2, 0xC1, -1}, {5, 0xCA, -1}, {5, 0xCC, -1},
                    {5, 0xCB, 26}, {5, 0xEB, 26}, {5, 0xCF, 29}, {5, 'A', -1}, {5, 0xA1, -1}, {7, 0xD2, -1},
                    {7, 0xD3, 17}, {7, 0xF2, -1}, {7, 0xF9, 23}, {7, 0xDC, -1}};
    for (const auto& o : ordinals) {
        select_charset(o.set);
        EXPECT_EQ(letter_ordinal(static_cast<unsigned char>(o.byte)), o.ordinal)
            << "set " << o.set << " byte " << o.byte;
    }
}

// Run in a child: the decimal point under a comma locale with locale
// handling on, then off. Returns the failed checks as bits.
int check_decimal_points(const std::string& locale_name) {
    setenv("LC_ALL", locale_name.c_str(), 1);
    // Bit 1: locale handling was already off. Bit 2: no comma was taken from the locale. Bit 4:
    // with locale handling off, the point did not return or the set was not selected. An exit
    // status of 6 thus means the last two.
    int failures = 0;
    if (locale_disabled()) failures |= 1;
    // Selecting a set is what takes over the decimal point, so it is done once before and once
    // after the switch.
    select_charset(2);
    if (decimal_point_char != ',') failures |= 2;
    // The command line built below holds no options, so this variable alone has to switch locale
    // handling off.
    setenv("QELL_NOLOCALE", "1", 1);
    int argc = 1;
    // A writable array, because argv holds pointers to char that is not const.
    char word[] = "qellite";
    char* argv[] = {word, nullptr};
    preparse_command_line(&argc, argv);
    select_charset(2);
    // Switching locale handling off must affect only the decimal point; the character set still
    // has to change.
    if (decimal_point_char != '.' || current_charset() != 2) failures |= 4;
    return failures;
}

// The decimal point comes from the environment's locale unless locale
// handling is off. Both run in a child: switching locale handling off
// cannot be undone in a process.
TEST_F(StringsTest, DecimalPointFollowsTheLocaleUnlessSwitchedOff) {
    // Stays empty unless a locale has to be built, and so tells the end of the test whether there
    // is anything to remove.
    std::string private_dir;
    const char* name = nullptr;
    // Locales with a decimal comma, each under both usual spellings of the encoding. A successful
    // attempt also changes the locale of this process, which TearDown puts back.
    for (const char* candidate : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (setlocale(LC_ALL, candidate)) {
            name = candidate;
            break;
        }
    // With none installed, the test compiles a German locale into a directory of its own.
    if (!name) {
        char pattern[] = "/tmp/qell-strings-locale-XXXXXX";
        if (mkdtemp(pattern)) {
            private_dir = pattern;
            std::string command = "localedef -i de_DE -f UTF-8 " + private_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
            if (system(command.c_str()) == 0) {
                // Tells the C library to look for locales in that directory. The child inherits
                // the variable, so it finds the locale too.
                setenv("LOCPATH", private_dir.c_str(), 1);
                if (setlocale(LC_ALL, "de_DE.UTF-8")) name = "de_DE.UTF-8";
            }
        }
    }
    if (name) {
        std::string locale_name = name;
        // The failure bits become the exit status, so 0 means that each check passed. The empty
        // pattern accepts any error output.
        EXPECT_EXIT(exit(check_decimal_points(locale_name)), ::testing::ExitedWithCode(0), "");
    }
    // Must wait until the child has ended, since it loads the locale from this directory.
    if (!private_dir.empty()) {
        unsetenv("LOCPATH");
        std::filesystem::remove_all(private_dir);
    }
    // Stands last because skipping returns from the test, and the cleanup above has to run first.
    if (!name) GTEST_SKIP() << "no locale with a decimal comma";
}

// --- collation and comparisons ------------------------------------------------

enum Compare {
    COLLATED,
    COLLATED_N,
    COLLATED_TRAILING,
    CASE,
    CASE_N,
    CASE_TRAILING,
    COLLATED_CASE,
    COLLATED_CASE_N,
    COLLATED_CASE_TRAILING,
    BYTES_TRAILING,
};

// Lets one table drive the ten comparisons. Only the kinds ending in _N look at n; rows for the
// others carry 0.
int run_compare(Compare how, const char* a, const char* b, size_t n) {
    switch (how) {
        case COLLATED: return compare_collated(a, b);
        case COLLATED_N: return compare_collated_n(a, b, n);
        case COLLATED_TRAILING: return compare_collated_ignoring_trailing_blanks(a, b);
        case CASE: return compare_ignoring_case(a, b);
        case CASE_N: return compare_ignoring_case_n(a, b, n);
        case CASE_TRAILING: return compare_ignoring_case_and_trailing_blanks(a, b);
        case COLLATED_CASE: return compare_collated_ignoring_case(a, b);
        case COLLATED_CASE_N: return compare_collated_ignoring_case_n(a, b, n);
        case COLLATED_CASE_TRAILING: return compare_collated_ignoring_case_and_trailing_blanks(a, b);
        case BYTES_TRAILING: return compare_ignoring_trailing_blanks(a, b);
    }
    // Outside the results -1, 0 and 1 that the table expects, so a kind without a branch fails
    // instead of passing as equal.
    return 99;
}

TEST_F(StringsTest, ComparisonsAcrossSetsAndOrders) {
    const struct {
        // The orders as the rows show them: 0 keeps byte order; 1 puts a lower-case letter right
        // after its upper-case one, or an accented letter right after its base; 2 makes the two
        // equal. With case order 1, "a" comes before "B" but after "A".
        int set, case_order, accent_order;
        Compare how;
        // Some literals below are split, as in "\xC0" "b": a hexadecimal escape takes as many
        // digits as follow it, so an adjoining b would become part of the number.
        const char* a;
        const char* b;
        size_t n;
        // The exact result, not just its sign. Kinds that ignore case fold before they rank, so
        // "a" comes before "B" even in byte order, where the plain collated comparison gives 1.
        int expected;
    } cases[] = {
        // Latin-1, byte order.
        {1, 0, 0, COLLATED, "\xC0" "b", "ab", 0, 1},
        {1, 0, 0, COLLATED, "a", "B", 0, 1},
        {1, 0, 0, COLLATED, "\xE0", "b", 0, 1},
        {1, 0, 0, COLLATED, "ab", "abc", 0, -1},
        {1, 0, 0, COLLATED, "abc", "abc", 0, 0},
        {1, 0, 0, COLLATED, "\xE9", "z", 0, 1},  // unsigned
        // Case orders.
        {1, 1, 0, COLLATED, "a", "B", 0, -1},
        {1, 1, 0, COLLATED, "a", "A", 0, 1},
        {1, 1, 0, COLLATED, "Ab", "aB", 0, -1},
        {1, 2, 0, COLLATED, "a", "A", 0, 0},
        {1, 2, 0, COLLATED, "abc", "ABD", 0, -1},
        {1, 1, 0, COLLATED, "\xE9", "\xC9", 0, 1},
        {1, 1, 0, COLLATED, "\xE9", "\xCA", 0, -1},  // é right after É
        // Accent orders.
        {1, 0, 1, COLLATED, "\xE0", "b", 0, -1},
        {1, 0, 1, COLLATED, "\xE0", "a", 0, 1},
        {1, 0, 2, COLLATED, "\xE9t\xE9", "ete", 0, 0},
        {1, 0, 2, COLLATED, "\xC9", "e", 0, -1},  // upper case still before lower
        {1, 2, 2, COLLATED, "\xC0" "b", "ab", 0, 0},
        {1, 2, 2, COLLATED, "\xD1" "o", "nO", 0, 0},
        {1, 2, 2, COLLATED, "\xDE", "t", 0, 1},  // a letter without diacritic keeps its place
        // Both orders 1: A, À, a, à, then B.
        {1, 1, 1, COLLATED, "A", "\xC0", 0, -1},
        {1, 1, 1, COLLATED, "\xC0", "a", 0, -1},
        {1, 1, 1, COLLATED, "a", "\xE0", 0, -1},
        {1, 1, 1, COLLATED, "\xE0", "B", 0, -1},
        // Latin-2.
        {2, 1, 1, COLLATED, "\xB3", "m", 0, -1},  // ł before m
        {2, 1, 1, COLLATED, "\xB3", "L", 0, 1},
        {2, 1, 1, COLLATED, "\xB3", "l", 0, 1},
        {2, 2, 2, COLLATED, "\xA9" "koda", "skoda", 0, 0},  // Š
        {2, 0, 0, COLLATED, "\xA9", "T", 0, 1},
        // Cyrillic.
        {5, 0, 0, COLLATED, "\xB0", "\xD0", 0, -1},
        {5, 2, 0, COLLATED, "\xB0", "\xD0", 0, 0},
        {5, 0, 2, COLLATED, "\xA1", "\xB5", 0, 0},  // Ё equal to Е
        {5, 0, 1, COLLATED, "\xA1", "\xB6", 0, -1},
        // Greek: final sigma goes with sigma, accented alpha with alpha.
        {7, 1, 0, COLLATED, "\xF2", "\xF3", 0, 0},
        {7, 2, 2, COLLATED, "\xDC", "\xC1", 0, 0},
        {7, 0, 0, COLLATED, "\xDC", "\xC1", 0, 1},
        // Length limits.
        {1, 0, 0, COLLATED_N, "abcX", "abcY", 3, 0},
        {1, 0, 0, COLLATED_N, "abcX", "abcY", 4, -1},
        {1, 0, 0, COLLATED_N, "ab", "abc", 5, -1},
        {1, 0, 0, COLLATED_N, "x", "y", 0, 0},
        {1, 0, 0, CASE_N, "ABcx", "abCy", 3, 0},
        {1, 0, 0, CASE_N, "ABcx", "abCy", 4, -1},
        {1, 2, 0, COLLATED_CASE_N, "ABx", "aby", 2, 0},
        {1, 0, 0, COLLATED_CASE_N, "ABx", "aby", 3, -1},
        // Trailing blanks.
        {1, 0, 0, COLLATED_TRAILING, "abc", "abc  ", 0, 0},
        {1, 0, 0, COLLATED, "abc", "abc  ", 0, -1},
        {1, 0, 0, COLLATED_TRAILING, "abc\t\xA0", "abc", 0, 0},
        {1, 0, 0, COLLATED_TRAILING, "ab ", "abc", 0, -1},
        {1, 0, 0, COLLATED_TRAILING, "abd", "abc  ", 0, 1},
        {1, 0, 0, COLLATED_TRAILING, " a", "a", 0, -1},  // leading blanks count
        {1, 2, 2, COLLATED_TRAILING, "\xC0" "b ", "ab", 0, 0},
        {1, 0, 0, BYTES_TRAILING, "abc ", "abc", 0, 0},
        {1, 0, 0, BYTES_TRAILING, "ab", "abc ", 0, -1},
        {1, 0, 0, BYTES_TRAILING, "\xE9 ", "z", 0, 1},
        {1, 0, 0, BYTES_TRAILING, "", "   ", 0, 0},
        {1, 0, 0, CASE_TRAILING, "ABC  ", "abc", 0, 0},
        {1, 0, 0, CASE_TRAILING, "ABC  ", "abd", 0, -1},
        {1, 0, 0, CASE_TRAILING, "ABC x", "abc", 0, 1},
        {1, 0, 0, COLLATED_CASE_TRAILING, "\xC0" "B  ", "\xE0" "b", 0, 0},
        {1, 0, 2, COLLATED_CASE_TRAILING, "\xC0" "B  ", "ab", 0, 0},
        // Case folding through the current set.
        {1, 0, 0, CASE, "\xC9t\xC9", "\xE9T\xE9", 0, 0},
        {2, 0, 0, CASE, "\xA1", "\xB1", 0, 0},
        {5, 0, 0, CASE, "\xAA", "\xFA", 0, 0},
        {7, 0, 0, CASE, "\xC0", "\xE0", 0, -1},
        {1, 0, 0, CASE, "\xA1", "\xB1", 0, -1},  // not letters in Latin-1
        {1, 0, 0, COLLATED_CASE, "a", "B", 0, -1},
        {1, 0, 0, COLLATED_CASE, "B", "a", 0, 1},
        {1, 0, 1, COLLATED_CASE, "\xC9", "f", 0, -1},
        {1, 0, 0, COLLATED_CASE, "\xC9", "f", 0, 1},
    };
    for (const auto& c : cases) {
        select_charset(c.set);
        uint8_t table[COLLATION_TABLE_SIZE];
        // Built after the set is selected, because the set decides which bytes are letters and
        // which base and case they belong to.
        build_collation_table(table, c.accent_order, c.case_order);
        set_collation_table(table);
        EXPECT_EQ(run_compare(c.how, c.a, c.b, c.n), c.expected)
            << "set " << c.set << " case " << c.case_order << " accent " << c.accent_order << " how " << c.how
            << ": " << hex(c.a) << "| " << hex(c.b);
        // Swapping the texts swaps the result.
        EXPECT_EQ(run_compare(c.how, c.b, c.a, c.n), -c.expected) << hex(c.a) << "| " << hex(c.b);
        // The table ends with this pass of the loop, so it must not stay active.
        set_collation_table(nullptr);
    }
}

TEST_F(StringsTest, CollationTableShape) {
    for (int set : {1, 2, 5, 7}) {
        select_charset(set);
        for (int case_order = 0; case_order <= 2; ++case_order) {
            for (int accent_order = 0; accent_order <= 2; ++accent_order) {
                SCOPED_TRACE(::testing::Message() << set << " " << case_order << " " << accent_order);
                uint8_t table[COLLATION_TABLE_SIZE];
                // Entries the builder leaves out then hold a known filler instead of whatever was
                // on the stack.
                memset(table, 0xEE, sizeof table);
                build_collation_table(table, accent_order, case_order);
                EXPECT_EQ(table[0], 0);
                int zero_ranks = 0, top = 0;
                for (int b = 0; b < COLLATION_TABLE_SIZE; ++b) {
                    zero_ranks += table[b] == 0;
                    top = std::max<int>(top, table[b]);
                }
                // Rank 0 belongs to the terminator alone. The end of a text thus sorts before any
                // character, which puts "ab" before "abc".
                EXPECT_EQ(zero_ranks, 1);
                // Ranks are dense: every rank up to the highest is taken.
                std::vector<bool> seen(top + 1);
                // Letters that are made equal share a rank, so the highest rank may lie below 255,
                // but the ranks after them must close up without a gap.
                for (int b = 0; b < COLLATION_TABLE_SIZE; ++b) seen[table[b]] = true;
                for (int r = 0; r <= top; ++r) EXPECT_TRUE(seen[r]) << r;
                // With both orders 0 the table is the identity in each set, so comparing with it
                // is the same as comparing unsigned bytes.
                if (case_order == 0 && accent_order == 0) {
                    for (int b = 0; b < COLLATION_TABLE_SIZE; ++b) EXPECT_EQ(table[b], b);
                }
                // Non-letters keep their order among themselves.
                for (int b = 1; b < COLLATION_TABLE_SIZE; ++b) {
                    // Compares direct neighbours only, such as '1' and '2'; '@' and '[', with
                    // letters between them, are not compared. The strict order also forbids two
                    // such neighbours from sharing a rank.
                    if (!is_letter_char(b) && !is_letter_char(b - 1)) {
                        EXPECT_LT(table[b - 1], table[b]);
                    }
                }
            }
        }
    }
}

TEST_F(StringsTest, ActiveCollationTable) {
    // Null selects the built-in identity table, whose address the checks below rely on.
    set_collation_table(nullptr);
    const uint8_t* identity = current_collation_table();
    for (int b = 0; b < COLLATION_TABLE_SIZE; ++b) ASSERT_EQ(identity[b], b);
    uint8_t folded[COLLATION_TABLE_SIZE];
    build_collation_table(folded, 2, 2);
    // Returns the table active before, which lets a caller put it back afterwards.
    EXPECT_EQ(set_collation_table(folded), identity);
    // The pointer itself is kept, not a copy, so the array has to live as long as it is active.
    EXPECT_EQ(current_collation_table(), folded);
    EXPECT_EQ(compare_collated("\xC9T\xC9", "ete"), 0);
    EXPECT_EQ(set_collation_table(identity), folded);
    // Back in byte order, 0xC9 is greater than 'e', so the two texts that were equal above now
    // differ.
    EXPECT_EQ(compare_collated("\xC9T\xC9", "ete"), 1);
}

TEST_F(StringsTest, WorkbookCollationFollowsItsOrders) {
    int wb = create_workbook();
    // Stops here if no workbook could be created, because the number is used to look it up.
    ASSERT_GT(wb, 0);
    Workbook* book = workbook_by_number(wb);
    book->case_order = 2;
    book->accent_order = 2;
    // The orders are only fields of the workbook; the table is built again after each change to
    // them.
    build_workbook_collation_table(wb);
    const uint8_t* previous = set_collation_table(book->collation);
    EXPECT_EQ(compare_collated("\xC0" "b", "AB"), 0);
    EXPECT_EQ(compare_collated("\xC0" "b", "AC"), -1);
    book->case_order = 0;
    book->accent_order = 0;
    // Rebuilds the table while it is active. The comparison below sees the new order without
    // another call of set_collation_table, because the table is changed in place.
    build_workbook_collation_table(wb);
    EXPECT_EQ(compare_collated("\xC0" "b", "AB"), 1);
    // Done before the workbook is freed, so that the active table no longer belongs to it.
    set_collation_table(previous);
    free_workbook(wb);
    build_workbook_collation_table(wb);  // no workbook there: nothing happens
}

TEST_F(StringsTest, LengthWithoutTrailingBlanks) {
    const struct {
        const char* text;
        // Counts bytes up to the last one that is not blank. Blanks before it count, so " a"
        // followed by line ends gives 2, and a text of blanks alone gives 0.
        size_t length;
    } cases[] = {{"", 0}, {"   ", 0}, {"ab \t\xA0", 2}, {"a b", 3}, {" a\n\r\v\f", 2}, {"ab_", 3}, {"\xE9 ", 1}};
    for (const auto& c : cases) EXPECT_EQ(length_without_trailing_blanks(c.text), c.length) << hex(c.text);
}

// --- copies, digits, lines ----------------------------------------------------

TEST_F(StringsTest, DuplicateInlineTextStopsAtEightBytes) {
    // Exactly eight bytes without terminator: the copy must not read on.
    char* field = static_cast<char*>(QLmalloc(8));
    // Copies exactly eight bytes, so the field has no terminator and only the limit can end the
    // copy.
    memcpy(field, "ABCDEFGH", 8);
    char* copy = duplicate_inline_text(field);
    EXPECT_STREQ(copy, "ABCDEFGH");
    // The copy belongs to the caller and goes back through QLfree.
    QLfree(copy);
    // Here the terminator comes before the limit, and the bytes after it must not appear in the
    // copy.
    memcpy(field, "abc\0XYZW", 8);
    copy = duplicate_inline_text(field);
    EXPECT_STREQ(copy, "abc");
    QLfree(copy);
    QLfree(field);
    // The limit also holds for an ordinary longer string: eight bytes reach just past the blank,
    // to the 't'.
    copy = duplicate_inline_text("longer than eight");
    EXPECT_STREQ(copy, "longer t");
    QLfree(copy);
    EXPECT_EQ(duplicate_inline_text(nullptr), nullptr);
}

TEST_F(StringsTest, HexDigitsAndLineCounts) {
    const struct {
        // The refused characters include the direct neighbours of the valid ranges: '/' and ':'
        // around the digits, '@' before 'A', and 'g' and 'G' after the last letters.
        int c, value;
    } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                  {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {0, -1}};
    for (const auto& d : digits) EXPECT_EQ(hex_digit_value(d.c), d.value) << d.c;
    // The result is the number of '\n' characters plus one, so an empty text has one line and a
    // closing '\n' opens another. A '\r' does not count.
    EXPECT_EQ(count_lines(""), 1);
    EXPECT_EQ(count_lines("one"), 1);
    EXPECT_EQ(count_lines("a\nb\n"), 3);
    EXPECT_EQ(count_lines("\r\r"), 1);
}

// --- escaping -----------------------------------------------------------------

TEST_F(StringsTest, EscapeCString) {
    // An octal escape is as short as possible, unless an octal digit follows: 0x01 gives \1 before
    // 'x' or '8' but \001 before '7', which would otherwise be read as part of the number. Bytes
    // from 0x80 to 0xA0 are escaped in any case, those from 0xA1 up only with the flag on, as 0xE9
    // to \351.
    const struct {
        const char* in;
        int quotes, high;
        const char* out;
    } cases[] = {
        {"\x01" "7", 0, 0, "\\0017"},
        {"\x01x", 0, 0, "\\1x"},
        {"\x01" "8", 0, 0, "\\18"},
        {"\x0C", 0, 0, "\\f"},
        {"\xE9", 0, 0, "\xE9"},
        {"\xE9", 0, 1, "\\351"},
        {"\a\b\t\n\v\f\r\\", 0, 0, "\\a\\b\\t\\n\\v\\f\\r\\\\"},
        {"say \"hi\"", 1, 0, "say \\\"hi\\\""},
        {"say \"hi\"", 0, 0, "say \"hi\""},
        {"\x1B", 0, 0, "\\33"},
        {"\x1B" "5", 0, 0, "\\0335"},
        {"\x0E", 0, 0, "\\16"},
        {"\x03", 0, 0, "\\3"},
        {"\x7F", 0, 0, "\\177"},
        {"\x80" "9", 0, 0, "\\2009"},
        {"\xA0", 0, 0, "\\240"},
        {"\xA1\xFF", 0, 0, "\xA1\xFF"},
        {" ~", 1, 1, " ~"},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases) {
        // The flag is global, so each case sets it for itself instead of inheriting the previous
        // one.
        set_escape_high_bytes(c.high);
        EXPECT_EQ(escape_high_bytes(), c.high);
        char out[64];
        char* end = escape_c_string(out, c.in, c.quotes, sizeof out);
        EXPECT_STREQ(out, c.out) << hex(c.in);
        // The result points at the terminator, so a caller can append there without measuring the
        // text again.
        EXPECT_EQ(end, out + strlen(out));
    }
}

TEST_F(StringsTest, UnescapeCString) {
    // At most two hexadecimal or three octal digits are read, so \x414 gives 'A' and then '4'. A
    // value too large for a byte keeps its low eight bits: \501 is 321, less 256 is 65, 'A'.
    // Before any other character the backslash is dropped, as it is at the end of the text.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\\x41", "A"},  {"\\x0A", "\n"}, {"\\xg", "xg"}, {"\\101", "A"},  {"\\q", "q"},
        {"\\x414", "A4"}, {"\\x", "x"},    {"\\501", "A"},  {"\\12a", "\na"}, {"\\0017", "\x01" "7"},
        {"end\\", "end"}, {"\\\"", "\""},
    };
    for (const auto& c : cases) {
        char out[64];
        char* end = unescape_c_string(out, c.in, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_EQ(end, out + strlen(out));
    }
}

TEST_F(StringsTest, EscapeRoundTrips) {
    std::vector<std::string> texts;
    std::string every;
    // Starts at 1, as a zero byte would end the text.
    for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
    texts.push_back(every);
    // Each byte followed by each kind of neighbour that changes its escape.
    std::string pairs;
    for (int c = 1; c < 256; ++c)
        for (char next : {'7', '0', '8', 'x', 'a', '\\'}) {
            // The digits '7' and '0' force the three-digit form, '8' looks like a digit but is not
            // octal, and 'x', 'a' and the backslash could be mistaken for part of an escape.
            pairs += static_cast<char>(c);
            pairs += next;
        }
    texts.push_back(pairs);
    texts.push_back("plain text \"quoted\" with \\ and\ttab");
    for (int high : {0, 1}) {
        set_escape_high_bytes(high);
        for (int quotes : {0, 1}) {
            for (const std::string& text : texts) {
                // The largest growth per byte plus the terminator, so nothing can be cut off and a
                // difference must come from the escaping itself.
                std::vector<char> escaped(text.size() * C_ESCAPE_GROWTH + 1);
                char* end = escape_c_string(escaped.data(), text.c_str(), quotes, escaped.size());
                ASSERT_EQ(end, escaped.data() + strlen(escaped.data()));
                for (const char* p = escaped.data(); *p; ++p) {
                    unsigned char c = static_cast<unsigned char>(*p);
                    // Escaped text is printable ASCII; only with the flag off may bytes from 0xA1
                    // up stand as they are.
                    ASSERT_TRUE((c >= 0x20 && c <= 0x7E) || (!high && c >= 0xA1)) << "high " << high;
                }
                // Exactly the original length and a terminator: if unescaping produced more, the
                // text would be cut and the comparison would fail.
                std::vector<char> back(text.size() + 1);
                unescape_c_string(back.data(), escaped.data(), back.size());
                EXPECT_EQ(std::string(back.data()), text) << "high " << high << " quotes " << quotes;
            }
        }
    }
}

// Escaping into a buffer that is too small ends at the last whole escape and
// writes nothing past the buffer.
TEST_F(StringsTest, EscapesStayInsideTheBuffer) {
    const struct {
        int kind;  // 0 C, 1 HTML, 2 unescape
        const char* in;
        // The size includes the terminator. "a" with \1 needs four bytes, so a size of 4 holds it,
        // while at 3 the escape is left out whole instead of being cut to a lone backslash.
        size_t size;
        const char* out;
    } cases[] = {
        {0, "a\x01", 4, "a\\1"},   {0, "a\x01", 3, "a"},   {0, "a\x01", 2, "a"},   {0, "abc", 1, ""},
        {0, "ab\xE9", 6, "ab"},   {0, "ab\xE9", 7, "ab\\351"}, {0, "\\\\", 4, "\\\\"},
        {0, "\\\\", 5, "\\\\\\\\"}, {0, "x\"", 3, "x"}, {0, "x\"", 4, "x\\\""},
        {1, "a<b", 5, "a"},        {1, "a<b", 6, "a&lt;"}, {1, "a<b", 7, "a&lt;b"}, {1, "\n", 4, ""},
        {1, "\xFF", 7, "&#255;"},  {1, "\xFF", 6, ""},     {2, "a\\x41b", 3, "aA"},  {2, "abc", 1, ""},
    };
    for (const auto& c : cases) {
        // With the flag on, 0xE9 grows to four characters, so "ab" and its escape need seven bytes
        // and fail to fit into six.
        set_escape_high_bytes(1);
        char buffer[32];
        // Fills the buffer with a marker, so that a write beyond the given size can be seen
        // afterwards.
        memset(buffer, '#', sizeof buffer);
        char* end = c.kind == 0   ? escape_c_string(buffer, c.in, 1, c.size)
                    : c.kind == 1 ? escape_html(buffer, c.in, c.size)
                                  : unescape_c_string(buffer, c.in, c.size);
        EXPECT_STREQ(buffer, c.out) << c.kind << " " << hex(c.in) << " size " << c.size;
        // Also when the text was cut, the result points at the terminator, which therefore always
        // lies within the size.
        EXPECT_EQ(end, buffer + strlen(buffer));
        for (size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << c.kind << " " << i;
    }
    // A buffer of size 0 is not touched.
    char untouched = '#';
    // With no room even for a terminator, the start of the buffer comes back and no byte is
    // written.
    EXPECT_EQ(escape_c_string(&untouched, "abc", 0, 0), &untouched);
    EXPECT_EQ(escape_html(&untouched, "abc", 0), &untouched);
    EXPECT_EQ(unescape_c_string(&untouched, "abc", 0), &untouched);
    EXPECT_EQ(untouched, '#');
}

// The growth bounds of the header are enough for the worst texts.
TEST_F(StringsTest, WorstCaseGrowthFits) {
    set_escape_high_bytes(1);
    // With the flag on, each 0xFF becomes \377, four characters.
    std::string worst_c(100, '\xFF');
    std::vector<char> out(worst_c.size() * C_ESCAPE_GROWTH + 1);
    char* end = escape_c_string(out.data(), worst_c.c_str(), 1, out.size());
    // Equality rather than a limit: the text fills the buffer up to the terminator, so a smaller
    // growth constant would lose characters.
    EXPECT_EQ(static_cast<size_t>(end - out.data()), out.size() - 1);
    // Candidates for the longest HTML form: the quote as &quot; and 0xFF as &#255; take six
    // characters each, while 0x01 takes only four.
    for (const char* worst : {"\"\"\"\"", "\xFF\xFF\xFF\xFF", "\x01" "7\x01" "7"}) {
        std::string text(worst);
        std::vector<char> html(text.size() * HTML_ESCAPE_GROWTH + 1);
        char* html_end = escape_html(html.data(), text.c_str(), html.size());
        EXPECT_LE(static_cast<size_t>(html_end - html.data()), html.size() - 1);
        EXPECT_EQ(html_end, html.data() + strlen(html.data()));
    }
    // Quotes alone must fill the buffer completely: four of them give 24 characters, which shows
    // that the HTML bound is reached and not just kept.
    std::string quotes(4, '"');
    std::vector<char> html(quotes.size() * HTML_ESCAPE_GROWTH + 1);
    EXPECT_EQ(static_cast<size_t>(escape_html(html.data(), quotes.c_str(), html.size()) - html.data()),
              html.size() - 1);
}

TEST_F(StringsTest, EscapeHtml) {
    // A '\n' and a '\r' each become <BR>, so the pair "\r\n" gives two. Other control characters
    // and bytes above '~' become decimal references, such as 0xE9 to &#233;. The apostrophe, '#'
    // and ';' pass unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\"b&c<d>e", "a&quot;b&amp;c&lt;d&gt;e"},
        {"x\ny\rz\r\n", "x<BR>y<BR>z<BR><BR>"},
        {"\t", "&#9;"},
        {"\x01", "&#1;"},
        {"\xE9t\xE9", "&#233;t&#233;"},
        {"\x7F\xA0", "&#127;&#160;"},
        {"~ '#;", "~ '#;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        char* end = escape_html(out, c.in, sizeof out);
        EXPECT_STREQ(out, c.out) << hex(c.in);
        // As with the C escapes, the result is the address of the terminator, also for an empty
        // text.
        EXPECT_EQ(end, out + strlen(out));
    }
}

}  // namespace
