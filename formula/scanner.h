// The formula scanner: cuts formula text into tokens, one pass over single
// bytes with no backtracking. Three settings of the workbook change what it
// reads: the Lotus-mode switch (which refuses the operators that Lotus syntax
// lacks and makes "^" the power operator), the permission for periods in
// range names, and the decimal character of the workbook's number locale.
#pragma once
#include <cstdint>

// Token codes. The code is also the offset of the parser's "expected ..."
// message: message PARSE_ERR_T_SEMICOLON + code (T_D_QMARK has none).
enum FormulaTokenCode : uint32_t {
    T_SEMICOLON = 0,       // ;
    T_COLON = 1,           // :
    T_COMMA = 2,           // ,
    T_QMARK = 3,           // ?
    T_POUND = 4,           // #
    T_BACKSLASH = 5,       // backslash
    T_PLUS = 6,            // +
    T_MINUS = 7,           // -
    T_STAR = 8,            // *
    T_SLASH = 9,           // /
    T_PERCENT = 10,        // %
    T_BAR = 11,            // |
    T_CARET = 12,          // ^ (outside Lotus mode)
    T_AMPERSAND = 13,      // &
    T_BANG = 14,           // ! and #NOT#
    T_TILDE = 15,          // ~
    T_LANGLE = 16,         // <
    T_RANGLE = 17,         // >
    T_LPAREN = 18,         // (
    T_RPAREN = 19,         // )
    T_LBRACE = 20,         // {
    T_RBRACE = 21,         // }
    T_EQUAL = 22,          // =
    T_D_STAR = 23,         // ** and, in Lotus mode, ^
    T_D_AMPERSAND = 24,    // && and #AND#
    T_D_BAR = 25,          // || and #OR#
    T_D_LANGLE = 26,       // <<
    T_D_RANGLE = 27,       // >>
    T_LANGLE_EQUAL = 28,   // <=
    T_RANGLE_EQUAL = 29,   // >=
    T_BANG_EQUAL = 30,     // != and <>
    T_EQUAL_EQUAL = 31,    // ==
    T_DOT_DOT = 32,        // ..
    T_CELL = 33,           // a cell reference such as A1 or $B$12
    T_NAME = 34,           // a name, or any text in single quotes
    T_FUNCTION = 35,       // "@" followed by a name
    T_STRING = 36,         // text in double quotes
    T_NUMBER = 37,         // a decimal number
    T_HEX_NUMBER = 38,     // "0x" and hexadecimal digits
    T_COMMENT = 39,        // "//" and the rest of the text
    T_END_OF_EXPR = 40,    // the end of the text
    T_ERROR = 41,          // an invalid character or a refused operator
    T_DOT = 42,            // .
    T_D_QMARK = 43,        // ?? (the invalid-reference operand)
};
constexpr int FORMULA_TOKEN_CODES = 44;

// One token handed to the caller.
struct FormulaToken {
    uint32_t code;
    // For T_CELL, T_NAME, T_FUNCTION, T_STRING, T_NUMBER, T_HEX_NUMBER and
    // T_COMMENT a text from QLmalloc that the receiver owns and frees; for an
    // operator refused in Lotus mode the catalogue text of message 210 (not
    // owned); otherwise null.
    char* text;
    // For T_ERROR the message explaining it: SCAN_ERR_BAD_CHAR (209) or
    // SCAN_ERR_INVALID_LOTUS (210); meaningless for other tokens.
    uint32_t error_code;
    // Byte offset of the token's first character in the scanned text.
    uint32_t position;
};

// 1 when the token's text belongs to the receiver (and must be freed).
int token_owns_text(const FormulaToken* token);
// Frees an owned token text and clears it.
void free_token_text(FormulaToken* token);

// Makes text the text to scan, from position 0. The text must stay
// unchanged until the scan ends; starting a new scan abandons the old one.
void start_formula_scan(const char* text);
// Reads the next token into out and advances past it. The workbook supplies
// its Lotus-mode switch, its permission for periods in names and its decimal
// character (a number that holds no workbook means none, none and ".").
// The sheet is used only to test a word for being a range reference.
void next_formula_token(FormulaToken* out, int workbook, int sheet);
// Completes an operator token of length bytes (1, 2, 4 or 5) at the current
// position and advances past it. When refused_in_lotus is set and the
// workbook is in Lotus mode the token becomes T_ERROR with message 210.
void make_operator_token(FormulaToken* out, int workbook, int refused_in_lotus, uint32_t code, int length);
// The current byte offset of the scan.
uint32_t formula_scan_position();
