// Character sets and string services: the per-byte class table of the
// current character set, comparisons that ignore case, copies and the
// decoding of backslash escapes.
#pragma once
#include <cstddef>

// Character set codes: 1 ISO 8859-1 (Latin-1), 2 ISO 8859-2, 5 ISO 8859-5,
// 7 ISO 8859-7. Any other value means 1. Until a set is selected, 1 is current.
using CharsetCode = int;

// Class bits of a byte in the current character set.
enum CharacterClassBit : unsigned char {
    CHAR_BLANK = 0x01,      // 09-0D, 20, A0
    CHAR_DIGIT = 0x02,      // 30-39
    CHAR_UPPER = 0x04,      // upper-case letter
    CHAR_LOWER = 0x08,      // lower-case letter
    CHAR_DIACRITIC = 0x10,  // letter with a diacritic
    CHAR_CURRENCY = 0x20,   // currency sign
    CHAR_CONTROL = 0x40,    // 00-1F, 7F-9F
    CHAR_HEX = 0x80,        // 0-9, A-F, a-f
};

// One byte value of a character set: its upper-case form, lower-case form,
// form without diacritic (same case) and class bits.
struct CharacterClassEntry {
    unsigned char upper;
    unsigned char lower;
    unsigned char base;
    unsigned char classes;
};

// A character set: the class table and the letters used, in order, to name
// columns and sheets.
struct CharacterSet {
    CharsetCode code;
    CharacterClassEntry table[256];
    unsigned char upperAlphabet[32];
    unsigned char lowerAlphabet[32];
    int alphabetLength;
};

// The ISO 8859-1 set, current at start-up.
extern const CharacterSet charset_latin1;
// The class table of the current character set.
extern const CharacterClassEntry* current_class_table;

inline unsigned char char_classes(unsigned char c) { return current_class_table[c].classes; }
inline bool is_blank_char(unsigned char c) { return char_classes(c) & CHAR_BLANK; }
inline bool is_letter_char(unsigned char c) { return char_classes(c) & (CHAR_UPPER | CHAR_LOWER); }
inline bool is_digit_char(unsigned char c) { return char_classes(c) & CHAR_DIGIT; }

// Compares the lower-case forms of the current set, byte by byte as unsigned
// values; returns -1, 0 or 1.
int compare_ignoring_case(const char* a, const char* b);

// A copy of the text in a block from QLmalloc; null for null.
char* duplicate_string(const char* text);

// 0-9 for "0"-"9", 10-15 for "a"-"f" and "A"-"F", else -1.
int hex_digit_value(int c);

// Decodes the backslash escapes of text into out: \a \b \f \n \r \t \v, \\,
// \", \x with one or two hex digits (\x without one gives "x"), one to three
// octal digits (cut to 8 bits), a backslash before any other character gives
// that character, a backslash at the end ends the text. At most 4095
// characters and never more than out_size - 1 are written; the rest is
// dropped. The result is always terminated; returns the position of the
// terminator. out_size must be at least 1.
char* unescape_c_string(char* out, const char* text, size_t out_size);

// The decimal point character: "." until a set is selected, then the first
// character of the locale's decimal point ("." with locale handling off).
// The file formats set it to "." while they read or write.
extern char decimal_point_char;

// Makes the set of the code current (any code other than 1, 2, 5, 7 selects
// 1). Unless locale handling is off it first sets the process locale from
// the environment for all categories and takes the decimal point from it.
void select_charset(CharsetCode code);
// The code of the current set.
CharsetCode current_charset();
