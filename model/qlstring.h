// Character sets and string services. All text in the program is 8-bit in
// one of four ISO 8859 sets; case folding, character classes and collation go
// through the current set's tables, never through the locale's character
// functions. Besides the tables: the decimal point character, collation
// tables and the comparisons that use them, comparisons that ignore case or
// trailing blanks, copies, backslash and HTML escaping, hex digits and line
// counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Character set codes: 1 ISO 8859-1 (Latin-1), 2 ISO 8859-2 (Latin-2),
// 5 ISO 8859-5 (Cyrillic), 7 ISO 8859-7 (Greek). Any other value means 1.
// Until a set is selected, 1 is current.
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
// form without diacritic (same case) and class bits. A byte that is no
// letter is its own upper, lower and base form.
struct CharacterClassEntry {
    unsigned char upper;
    unsigned char lower;
    unsigned char base;
    unsigned char classes;
};

constexpr int MAX_ALPHABET_LENGTH = 32;

// A character set: the class table and the letters used, in order, to name
// columns and sheets. letter_ordinals is indexed by a letter's distance from
// the first letter of the alphabet of its case and holds its position in
// that alphabet, or -1 for a byte inside the alphabet's range that is not
// one of its letters.
struct CharacterSet {
    CharsetCode code;
    CharacterClassEntry table[256];
    unsigned char upper_alphabet[MAX_ALPHABET_LENGTH];
    unsigned char lower_alphabet[MAX_ALPHABET_LENGTH];
    signed char letter_ordinals[MAX_ALPHABET_LENGTH];
    int alphabet_length;
};

extern const CharacterSet charset_latin1;    // 1, current at start-up
extern const CharacterSet charset_latin2;    // 2
extern const CharacterSet charset_cyrillic;  // 5
extern const CharacterSet charset_greek;     // 7

// The set of a code (any code other than 2, 5 or 7 gives Latin-1).
const CharacterSet* charset_by_code(CharsetCode code);

// The current set and its class table.
extern const CharacterSet* current_character_set;
extern const CharacterClassEntry* current_class_table;

inline unsigned char char_classes(unsigned char c) { return current_class_table[c].classes; }
inline bool is_blank_char(unsigned char c) { return char_classes(c) & CHAR_BLANK; }
inline bool is_digit_char(unsigned char c) { return char_classes(c) & CHAR_DIGIT; }
inline bool is_upper_char(unsigned char c) { return char_classes(c) & CHAR_UPPER; }
inline bool is_lower_char(unsigned char c) { return char_classes(c) & CHAR_LOWER; }
inline bool is_letter_char(unsigned char c) { return char_classes(c) & (CHAR_UPPER | CHAR_LOWER); }
inline bool has_diacritic(unsigned char c) { return char_classes(c) & CHAR_DIACRITIC; }
inline bool is_currency_char(unsigned char c) { return char_classes(c) & CHAR_CURRENCY; }
inline bool is_control_char(unsigned char c) { return char_classes(c) & CHAR_CONTROL; }
inline bool is_hex_char(unsigned char c) { return char_classes(c) & CHAR_HEX; }
inline unsigned char upper_case_char(unsigned char c) { return current_class_table[c].upper; }
inline unsigned char lower_case_char(unsigned char c) { return current_class_table[c].lower; }
inline unsigned char base_char(unsigned char c) { return current_class_table[c].base; }

// The position (0-based) of a letter in the current alphabet of its case, or
// -1 for a byte that is not a letter of either alphabet.
int letter_ordinal(unsigned char c);

// The decimal point character: "." until a set is selected, then the first
// character of the environment's decimal point ("." with locale handling
// off). The file formats set it to "." while they read or write.
extern char decimal_point_char;

// Makes the set of the code current (any code other than 1, 2, 5, 7 selects
// 1) and, unless locale handling is off, takes the decimal point from the
// environment's numeric locale. The process locale is left as the caller
// set it.
void select_charset(CharsetCode code);
// The code of the current set.
CharsetCode current_charset();

// The set the program's texts are in: the set selected last, except that
// while a file reader or writer holds it (hold_text_charset) the tables of
// another set may be current (the files spell their records in set 1).
CharsetCode text_charset();
// Keeps text_charset as it is until the matching release, whatever set is
// selected meanwhile; holds nest.
void hold_text_charset();
void release_text_charset();
// Makes the tables of a set current without changing the decimal point or
// the text set: for the file locale bracket.
void use_charset_tables(CharsetCode code);

// Numbers read and written with "." as the decimal point, whatever numeric
// locale the caller has set: strtod and snprintf run in the "C" locale.
double strtod_c(const char* text, char** end);
int snprintf_c(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- collation ----

// A collation table: the sort rank of each byte value; equal ranks sort as
// equal. Each workbook keeps one (Workbook::collation).
constexpr int COLLATION_TABLE_SIZE = 256;

// Ranks the 256 byte values of the current set. case_order: 0 lower-case
// letters keep their byte position, 1 each right after its upper-case
// letter, 2 equal to it. accent_order: 0 letters with a diacritic keep their
// byte position, 1 right after their base letter, 2 equal to it. Both 0
// gives the identity. Byte 0 always has rank 0.
void build_collation_table(uint8_t* table, int accent_order, int case_order);
// Rebuilds a workbook's own table from its case and accent order; does
// nothing for a number that holds no workbook.
void build_workbook_collation_table(int workbook);
// Makes a table the active one for the collated comparisons (null: the
// identity) and returns the table that was active, for the caller to put
// back when its work is done. The table must live while it is active.
const uint8_t* set_collation_table(const uint8_t* table);
// The active table; the identity until another is set.
const uint8_t* current_collation_table();

// ---- comparisons: each returns -1, 0 or 1; bytes compare unsigned ----

// The length of text without trailing characters of the blank class.
size_t length_without_trailing_blanks(const char* text);

int compare_ignoring_trailing_blanks(const char* a, const char* b);
// By the ranks of the active collation table.
int compare_collated(const char* a, const char* b);
int compare_collated_n(const char* a, const char* b, size_t n);
int compare_collated_ignoring_trailing_blanks(const char* a, const char* b);
// By the lower-case forms of the current set.
int compare_ignoring_case(const char* a, const char* b);
int compare_ignoring_case_n(const char* a, const char* b, size_t n);
int compare_ignoring_case_and_trailing_blanks(const char* a, const char* b);
// By the ranks of the lower-case forms.
int compare_collated_ignoring_case(const char* a, const char* b);
int compare_collated_ignoring_case_n(const char* a, const char* b, size_t n);
int compare_collated_ignoring_case_and_trailing_blanks(const char* a, const char* b);

// ---- copies ----

// A copy of the text in a block from QLmalloc; null for null.
char* duplicate_string(const char* text);
// A 9-byte block from QLmalloc holding the text up to its terminator but at
// most 8 bytes, always terminated: a cell's inline text of 8 bytes has no
// terminator of its own. Null for null.
char* duplicate_inline_text(const char* text);

// ---- escaping ----

// Escaped text is at most this many times as long as the text (plus the
// terminator): a byte becomes at most "\ooo" or "&quot;"/"&#255;".
constexpr size_t C_ESCAPE_GROWTH = 4;
constexpr size_t HTML_ESCAPE_GROWTH = 6;

// 0-9 for "0"-"9", 10-15 for "a"-"f" and "A"-"F", else -1.
int hex_digit_value(int c);

// Writes text into out with backslash escapes: \a \b \t \n \v \f \r, "\\"
// for a backslash, \" for a double quote when escape_quotes is set; bytes
// 20-7E stay, so do A1-FF while the escape-high-bytes flag is off; every
// other byte becomes a backslash and its value in octal (three digits when
// the value is 64 or more or an octal digit follows, else as few as
// needed). Never writes more than out_size bytes: an escape that does not
// fit whole ends the output. The result is terminated (when out_size > 0);
// returns the position of the terminator.
char* escape_c_string(char* out, const char* text, int escape_quotes, size_t out_size);

// Decodes the backslash escapes of text into out: \a \b \f \n \r \t \v, \\,
// \", \x with one or two hex digits (\x without one gives "x"), one to three
// octal digits (cut to 8 bits), a backslash before any other character gives
// that character, a backslash at the end ends the text. At most 4095
// characters and never more than out_size - 1 are written; the rest is
// dropped. The result is terminated (when out_size > 0); returns the
// position of the terminator.
char* unescape_c_string(char* out, const char* text, size_t out_size);
// The length the text has once its escapes are decoded as above, without
// the 4095 limit.
size_t unescaped_length(const char* text);

// Decodes the one escape whose character (after the backslash) *position
// points at, reading no further than end; advances *position past it and
// returns the character it stands for.
int decode_c_escape(const unsigned char** position, const unsigned char* end);

// The process-wide switch that makes escape_c_string escape bytes A1-FF;
// off at start, the file writers turn it on while they write.
void set_escape_high_bytes(int flag);
int escape_high_bytes();

// Writes text into out for HTML: &quot; &amp; &lt; &gt;, "<BR>" for a line
// feed or carriage return, "&#n;" for any other byte outside 20-7E. Never
// writes more than out_size bytes: an entity that does not fit whole ends
// the output. Returns the position of the terminator.
char* escape_html(char* out, const char* text, size_t out_size);

// ---- control characters ----

// A byte below 0x20, or 0x7f: in every encoding the toolkit takes such a
// byte is that control character and no part of another, so text that may
// be the locale's (a file's path) is shown without them. The set's own
// control characters are these and 0x80-0x9F (is_control_char).
inline bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7f; }
// The first control character of the set's text (0x01-0x1F, 0x7F-0x9F), a
// line feed passed over when line breaks are kept; -1 when it has none.
int first_control_character(const char* text, bool keep_line_breaks);
// The name of a control character: as the user types it, "Tab",
// "Return", "Escape", "Delete", "line break", else "Ctrl+" and its letter
// ("Ctrl+A" for 1); the upper ones, which no key types, by their code
// point ("U+0085").
std::string control_character_name(unsigned char c);
// Says in the workbook's message line, with the bell, that the control
// character was not taken (message 709 naming it).
void report_refused_control_character(int workbook, unsigned char c);
// A name the user gives (a file's, a sheet's, a graph's or an axis's title)
// takes no control character, whatever way it reached the field: a text
// that holds one is refused with message 709 naming the first in the
// workbook's message line, with the bell, and the answer is true. False,
// nothing said, for a text without one.
bool control_character_refused(int workbook, const char* text, bool keep_line_breaks);

// ---- growing texts ----

// A text that grows as it is appended to (its size doubles); data is null
// until the first append or clear, and always terminated after that.
struct TextBuffer {
    char* data;
    size_t size;    // bytes allocated
    size_t length;  // bytes used before the terminator
};

void text_reserve(TextBuffer* b, size_t extra);
void text_append(TextBuffer* b, const char* text, size_t length);
void text_append(TextBuffer* b, const char* text);
void text_append(TextBuffer* b, char c);
// Empties the text (allocating it when it was not yet).
void text_clear(TextBuffer* b);
void text_free(TextBuffer* b);

// Copies the template into out with every "%d" replaced by the number,
// every "%s" by the text (kept as it stands when the text is null) and "%%"
// by "%"; every other character stands as it is. A template is never used
// as a printf format, so one from a resource or a message file cannot make
// anything read values that are not there. Returns out (out_size bytes with
// the terminator; the result is cut to fit).
char* expand_template(char* out, size_t out_size, const char* pattern, const char* text, long number);

// 1 plus the number of line feeds of the text.
int count_lines(const char* text);
