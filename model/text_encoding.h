// Text encodings at the edges. Every text inside the program (cells, names,
// notes, messages, titles) is 8-bit in the current character set. Outside
// it, text comes in other encodings: the locale's (keyboard, the widgets'
// text, font sets, exported files), UTF-8 and ISO 8859-1 (selections, some
// files) and the Windows code pages of Excel files. These functions convert
// between them through the C library's iconv; each edge calls them in one
// place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/qlstring.h"

// The iconv name of a set's encoding ("ISO-8859-1", "ISO-8859-2",
// "ISO-8859-5", "ISO-8859-7"); any other code gives Latin-1's.
const char* charset_encoding_name(CharsetCode code);
// The set's name as users read it ("ISO 8859-1", ...).
const char* charset_display_name(CharsetCode code);
// The Windows code page that holds the set's letters: 1252, 1250, 1251,
// 1253.
int charset_windows_codepage(CharsetCode code);

// The locale's encoding. The window program notes it once the locale is
// set up (note_locale_encoding reads the codeset of the current LC_CTYPE);
// a program that never notes one gets the codeset in force at the first
// conversion. An ASCII codeset (the "C" locale) passes bytes through: text
// is then the set's bytes on both sides.
void note_locale_encoding();
// Sets the locale's encoding by name (an empty name or null: the set's own
// bytes); for programs and tests that fix it.
void set_locale_encoding(const char* codeset);
const char* locale_encoding();
// True when the locale's text is the set's bytes (no conversion).
bool locale_is_charset();
bool locale_is_utf8();

// A character that the target encoding cannot hold: its Unicode code point
// (0 when it could not be told) and its bytes as they stood in the source.
struct UnmappableCharacter {
    uint32_t code_point = 0;
    std::string source;
};

// "The set" below is the set of the program's texts (text_charset), which
// a file reader or writer keeps while it spells its records in set 1.

// Into the set. These stop at the first character the set cannot
// hold (or a byte sequence that is no character of the source): they return
// false, leave *out unchanged and describe the character in *unmappable
// when given.
bool locale_to_charset(std::string_view in, std::string* out, UnmappableCharacter* unmappable = nullptr);
bool utf8_to_charset(std::string_view in, std::string* out, UnmappableCharacter* unmappable = nullptr);

// Into the set, replacing each character the set cannot hold by
// "?"; returns the number of replacements. Code pages are Windows numbers
// (28591 to 28599 the ISO 8859 parts); one this machine cannot convert (an
// unknown number) is taken as Windows 1252.
size_t utf8_to_charset_replacing(std::string_view in, std::string* out);
size_t latin1_to_charset(std::string_view in, std::string* out);
size_t locale_to_charset_replacing(std::string_view in, std::string* out);
size_t codepage_to_charset(int codepage, std::string_view in, std::string* out);

// Out of the set, replacing each character the target cannot hold
// by "?"; returns the number of replacements.
size_t charset_to_locale(std::string_view in, std::string* out);
size_t charset_to_utf8(std::string_view in, std::string* out);
size_t charset_to_latin1(std::string_view in, std::string* out);
size_t charset_to_codepage(int codepage, std::string_view in, std::string* out);

// Convenience forms returning the converted text.
std::string charset_to_locale(std::string_view in);
std::string charset_to_utf8(std::string_view in);

// A file's path (the locale's bytes: file names are never converted) as
// the set's text, for a message that shows it; each character the set
// cannot hold becomes "?".
std::string path_text(const char* path);

// The control characters of a text in the locale's encoding: U+0001 to
// U+001F and U+007F to U+009F, which are the control bytes 01-1F and 7F-9F
// of every set. They are removed from the text (a line feed stays when
// line breaks are kept); the answer is the first one removed, as the set's
// byte, or -1 when the text had none. The upper ones are told in UTF-8
// (C2 80 to C2 9F) and in the ISO 8859 encodings (bytes 80 to 9F); in any
// other encoding such a byte belongs to another character, and only the
// lower ones and 7F are removed.
int drop_locale_control_characters(std::string* text, bool keep_line_breaks);
// A file's path (the locale's bytes) that holds a control character is
// refused as control_character_refused refuses a name: message 709 naming
// the first, and true. False, nothing said, for a path without one.
bool path_control_character_refused(int workbook, const char* path);

// True for text that is well-formed UTF-8 holding at least one multibyte
// sequence: such text is taken as UTF-8, any other as 8-bit.
bool is_multibyte_utf8(std::string_view in);
// The length (2..4) of the well-formed UTF-8 sequence of a character
// beyond ASCII that starts at text, else 0 (a lone or cut byte, an overlong
// form, a surrogate or a code point past U+10FFFF).
int utf8_sequence_length(const char* text, size_t remaining);

// The Unicode code point of a byte of the set (0 for a byte the set leaves
// undefined).
uint32_t charset_code_point(unsigned char c);

// A character's code point written as users read it: "U+20AC".
std::string code_point_text(uint32_t code_point);

// Removes a UTF-8 byte-order mark (EF BB BF) that begins the text: it
// only says how the text is written. True when there was one.
bool drop_byte_order_mark(std::string* text);

// The bytes of a text file taken as text of the set, a leading byte-order
// mark dropped: well-formed UTF-8 holding a multibyte sequence is converted
// (each character the set cannot hold becoming "?"), any other text is
// taken as the set's own bytes. Returns the number of characters replaced.
size_t file_text_to_charset(std::string* text);

// Reports, once for a file, that count of its characters were not in the
// character set and became "?" (a warning naming the file); nothing when
// count is 0.
void report_replaced_characters(int workbook, const char* file, size_t count);
