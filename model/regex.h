// Regular expressions in the classic editor syntax: "." any character, "*"
// and "+" closures of one element, "[...]" and "[^...]" classes, "^" and "$"
// anchors, "\(" "\)" tagged groups (at most 9), "\1".."\9" back references,
// "\<" "\>" word boundaries; a backslash before any other character stands
// for that character.
//
// A pattern is compiled into one process-wide program: compiling a pattern
// replaces the program compiled before, whoever compiled it. Matching looks
// for the first position of a text where the program matches (the longest
// stretch for each closure, earlier closures first), optionally comparing
// characters by their lower-case form and their form without diacritic in
// the current character set.
//
// Matching never recurses: programs without back references run as a
// breadth-first simulation whose time grows linearly with the text; programs
// with back references backtrack over an explicit stack and give up (no
// match, re_exec_gave_up() = 1) after a fixed number of steps.
#pragma once
#include <cstddef>

// The program area: a compiled pattern never takes more bytes than this.
constexpr int RE_PROGRAM_SIZE = 1024;
// Tag 0 is the whole match, tags 1..9 the groups.
constexpr int RE_MAX_TAGS = 10;
// Steps a backtracking match may take before it gives up.
constexpr long RE_STEP_LIMIT = 4000000;

// Program elements: an opcode followed by its operand.
enum RegexOpcode : unsigned char {
    RE_END = 0,   // end of the program: success
    RE_CHR = 1,   // + 1 character: that character
    RE_ANY = 2,   // any character but the end of the text
    RE_CCL = 3,   // + 32-byte set (bit c % 8 of byte c / 8): a character in the set
    RE_NCL = 4,   // + 32-byte set: a character not in the set, not the end
    RE_BOL = 5,   // the beginning of the text (only as first element)
    RE_EOL = 6,   // the end of the text
    RE_BOT = 7,   // + group 1..9: records where the group begins
    RE_EOT = 8,   // + group: records where the group ends
    RE_BOW = 9,   // the beginning of a word
    RE_EOW = 10,  // the end of a word
    RE_REF = 11,  // + group: the text the group matched, again (bytes as they are)
    RE_CLO = 12,  // the following CHR, ANY, CCL or NCL and an END: zero or more times
};

constexpr int RE_CLASS_BYTES = 32;

// Compiles a pattern into the program. Returns null on success, else the
// text of the error message (REGEX_* of the catalogue; a pattern that would
// not fit the program area gives the text of FN_ERR_REGEX); after an error
// the program is empty and invalid. An empty or null pattern keeps the
// current program when it is valid, else gives REGEX_NO_PREVIOUS.
const char* re_compile(const char* pattern);
// The message number of the last compilation's error, 0 after a success.
int re_last_error();

// 1 when the program matches somewhere in the text (tag 0 and the groups
// recorded), else 0. The tags point into the text: keep it while they are
// read.
int re_exec(const char* text);
// As re_exec, comparing characters by their lower-case form (fold_case)
// and by their form without diacritic (fold_accents). A character belongs
// to a class when its folded form is the folded form of a member. Back
// references compare bytes as they are.
int re_exec_folded(const char* text, int fold_case, int fold_accents);
// 1 when the last re_exec or re_match_here gave up at the step limit (its
// result was then 0 whether or not the text matches).
int re_exec_gave_up();

// The end of a match of the program from byte offset program_position that
// starts exactly at position, or null; records the groups it passes. The
// beginning of the text (for "^" and word boundaries) is that of the last
// re_exec when position lies inside that text, else position itself.
const char* re_match_here(const char* position, int program_position, int fold_case,
                          int fold_accents);

// Where tag n (0 the whole match, 1..9 a group) begins and ends in the text
// of the last match; null when it is not set or n is out of range.
const char* re_tag_start(int n);
const char* re_tag_end(int n);

// Copies the template into out (at most out_size bytes, terminator
// included), replacing "&" by the whole last match and a backslash and a
// digit n by tag n; a backslash before any other character gives that
// character, a backslash at the end ends the template. Returns 1, or 0 when
// there was no match, a tag's text ends before its recorded end, or the
// result does not fit (out then holds what fitted, terminated).
int re_substitute(const char* tmpl, char* out, size_t out_size);

// Adds the characters to the word characters; null or empty puts back the
// default set: digits, ASCII letters, "_" and the bytes 192..255 except
// 215 and 247.
void re_set_word_chars(const char* chars);
// 1 when the byte is a word character.
int re_is_word_char(int c);

// Sets the character's bit in the class being compiled (nothing when no
// class is being compiled).
void re_set_class_bit(int c);

// Reports an opcode that the compiler never produces, as fatal: "text
// [opcode octal]" with the name "regex". Returns only while error reporting
// is quiet; the match in progress then fails.
void re_fail(const char* text, int opcode);

// The program area (RE_PROGRAM_SIZE bytes) and whether it holds a valid
// compiled pattern.
const unsigned char* re_program();
int re_program_valid();
