#include "formula/scanner.h"

#include <cstring>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_util.h"

namespace {

// Classes of the first byte of a token. Every punctuation character the
// scanner knows is its own class, identified by the character itself.
enum ScanClass : unsigned char {
    SC_END,
    SC_BLANK,
    SC_DIGIT,
    SC_LETTER,
    SC_PUNCT,
    SC_INVALID,
};

ScanClass scan_class(unsigned char c) {
    if (c == 0) return SC_END;
    if (c == 8 || c == 9 || c == 10 || c == 11 || c == ' ') return SC_BLANK;
    if (c >= '0' && c <= '9') return SC_DIGIT;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 160) return SC_LETTER;
    if (c != 0 && std::strchr("!\"#$%&'()*+,-./:;<=>?@\\^_{|}~", c)) return SC_PUNCT;
    return SC_INVALID;
}

bool is_scan_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_scan_letter(unsigned char c) { return scan_class(c) == SC_LETTER; }

// The scan in progress: one per process.
const char* g_text = "";
uint32_t g_position = 0;

// The three workbook settings the scanner reads.
struct ScanSettings {
    bool lotus;
    bool periods;
    char decimal;
};

ScanSettings scan_settings(int workbook) {
    ScanSettings s{false, false, '.'};
    if (Workbook* book = workbook_by_number(workbook)) {
        s.lotus = book->lotus_mode != 0;
        s.periods = book->allow_named_range_period != 0;
        if (book->number_locale.decimal_point[0]) s.decimal = book->number_locale.decimal_point[0];
    }
    return s;
}

unsigned char at(uint32_t offset) { return static_cast<unsigned char>(g_text[offset]); }

char* copy_span(uint32_t start, uint32_t length) {
    char* text = static_cast<char*>(QLmalloc(length + 1));
    std::memcpy(text, g_text + start, length);
    text[length] = '\0';
    return text;
}

void set_token(FormulaToken* out, uint32_t code, char* text, uint32_t position) {
    out->code = code;
    out->text = text;
    out->error_code = SCAN_ERR_BAD_CHAR;
    out->position = position;
}

// A word has the shape of a cell reference: an optional "$", 1 to 3 letters
// without a diacritic, an optional "$", 1 to 7 digits, nothing else.
bool has_cell_shape(const char* word) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
    if (*p == '$') p++;
    int letters = 0;
    while (is_letter_char(*p) && !has_diacritic(*p)) {
        p++;
        letters++;
    }
    if (letters < 1 || letters > 3) return false;
    if (*p == '$') p++;
    int digits = 0;
    while (is_scan_digit(*p)) {
        p++;
        digits++;
    }
    return digits >= 1 && digits <= 7 && *p == '\0';
}

// A quoted text (string or quoted name) starting at the opening quote: runs
// to the next unescaped closing quote or the end of the text. The token
// text is the bytes between the quotes as written.
void scan_quoted(FormulaToken* out, uint32_t code, char quote) {
    uint32_t start = g_position;
    uint32_t p = start + 1;
    while (at(p) && at(p) != static_cast<unsigned char>(quote)) {
        if (at(p) == '\\' && at(p + 1)) p++;
        p++;
    }
    set_token(out, code, copy_span(start + 1, p - start - 1), start);
    g_position = at(p) ? p + 1 : p;
}

// A decimal number: digits, an optional decimal separator followed by
// digits, an optional exponent. The separator is written as "." whatever
// the workbook writes: the parser reads the text in the "C" conventions.
void scan_number(FormulaToken* out, const ScanSettings& s) {
    uint32_t start = g_position;
    uint32_t p = start;
    if (at(p) == '0' && upper_case_char(at(p + 1)) == 'X' && is_hex_char(at(p + 2))) {
        p += 2;
        while (is_hex_char(at(p))) p++;
        set_token(out, T_HEX_NUMBER, copy_span(start, p - start), start);
        g_position = p;
        return;
    }
    while (is_scan_digit(at(p))) p++;
    uint32_t separator = 0;  // offset of the separator + 1, 0 when none
    if ((at(p) == '.' || (s.decimal == ',' && at(p) == ',')) && is_scan_digit(at(p + 1))) {
        separator = p + 1;
        p++;
        while (is_scan_digit(at(p))) p++;
    }
    if (at(p) == 'E' || at(p) == 'e') {
        uint32_t q = p + 1;
        if (at(q) == '+' || at(q) == '-') q++;
        if (is_scan_digit(at(q))) {
            while (is_scan_digit(at(q))) q++;
            p = q;
        }
    }
    char* text = copy_span(start, p - start);
    if (separator) text[separator - 1 - start] = '.';
    set_token(out, T_NUMBER, text, start);
    g_position = p;
}

bool is_word_char(unsigned char c, const ScanSettings& s) {
    return is_scan_digit(c) || is_scan_letter(c) || c == '$' || c == '_' || (s.periods && c == '.');
}

// A word: a cell reference or a name.
void scan_word(FormulaToken* out, const ScanSettings& s, int workbook, int sheet) {
    uint32_t start = g_position;
    uint32_t p = start;
    while (is_word_char(at(p), s)) p++;
    char* word = copy_span(start, p - start);
    if (has_cell_shape(word)) {
        set_token(out, T_CELL, word, start);
        g_position = p;
        return;
    }
    if (s.periods) {
        // With periods allowed a reference such as A1..B5 or Sheet.A1 reads as
        // one word: when it is a range, stop at its first period so that the
        // parser sees the cell, the dots and the rest.
        char* dot = std::strchr(word, '.');
        RangeRef r;
        bool reference = dot && dot != word && parse_range(workbook, word, sheet, &r);
        if (dot && dot != word && !reference) {
            // The word may hold only the first corner of a range whose second
            // corner has a sheet part ("A1..Data!B2" stops at the "!") or is
            // no cell at all ("A1..@CELLREF(1,2)"): what comes before the two
            // dots decides.
            if (char* dots = std::strstr(word, "..")) {
                *dots = '\0';
                reference = dots != word && (has_cell_shape(word) || parse_range(workbook, word, sheet, &r));
                *dots = '.';
            }
        }
        if (reference) {
            uint32_t length = static_cast<uint32_t>(dot - word);
            *dot = '\0';
            set_token(out, T_CELL, word, start);
            g_position = start + length;
            return;
        }
    }
    set_token(out, T_NAME, word, start);
    g_position = p;
}

// 1 when the text at the current position begins with the keyword
// ("#AND#" and the like), letters compared by their upper-case forms.
bool keyword_at(const char* keyword) {
    uint32_t p = g_position;
    for (const char* k = keyword; *k; k++, p++) {
        if (!at(p) || upper_case_char(at(p)) != static_cast<unsigned char>(*k)) return false;
    }
    return true;
}

}  // namespace

int token_owns_text(const FormulaToken* token) {
    switch (token->code) {
    case T_CELL:
    case T_NAME:
    case T_FUNCTION:
    case T_STRING:
    case T_NUMBER:
    case T_HEX_NUMBER:
    case T_COMMENT:
        return token->text != nullptr;
    default:
        return 0;
    }
}

void free_token_text(FormulaToken* token) {
    if (token_owns_text(token)) QLfree(token->text);
    token->text = nullptr;
}

void start_formula_scan(const char* text) {
    g_text = text ? text : "";
    g_position = 0;
}

uint32_t formula_scan_position() { return g_position; }

void make_operator_token(FormulaToken* out, int workbook, int refused_in_lotus, uint32_t code, int length) {
    set_token(out, code, nullptr, g_position);
    g_position += static_cast<uint32_t>(length);
    if (refused_in_lotus && scan_settings(workbook).lotus) {
        out->code = T_ERROR;
        out->error_code = SCAN_ERR_INVALID_LOTUS;
        out->text = const_cast<char*>(message_text(SCAN_ERR_INVALID_LOTUS));
    }
}

void next_formula_token(FormulaToken* out, int workbook, int sheet) {
    const ScanSettings s = scan_settings(workbook);
    while (scan_class(at(g_position)) == SC_BLANK) g_position++;
    const unsigned char c = at(g_position);
    const unsigned char n = c ? at(g_position + 1) : 0;

    switch (scan_class(c)) {
    case SC_END:
        set_token(out, T_END_OF_EXPR, nullptr, g_position);
        return;
    case SC_DIGIT:
        scan_number(out, s);
        return;
    case SC_LETTER:
        scan_word(out, s, workbook, sheet);
        return;
    case SC_INVALID:
        set_token(out, T_ERROR, nullptr, g_position);
        g_position++;
        return;
    default:
        break;
    }

    switch (c) {
    case '!':
        if (n == '=') make_operator_token(out, workbook, 1, T_BANG_EQUAL, 2);
        else make_operator_token(out, workbook, 1, T_BANG, 1);
        return;
    case '#':
        if (keyword_at("#AND#")) make_operator_token(out, workbook, 0, T_D_AMPERSAND, 5);
        else if (keyword_at("#OR#")) make_operator_token(out, workbook, 0, T_D_BAR, 4);
        else if (keyword_at("#NOT#")) make_operator_token(out, workbook, 0, T_BANG, 5);
        else make_operator_token(out, workbook, 1, T_POUND, 1);
        return;
    case '%':
        make_operator_token(out, workbook, 0, T_PERCENT, 1);
        return;
    case '(':
        make_operator_token(out, workbook, 0, T_LPAREN, 1);
        return;
    case ')':
        make_operator_token(out, workbook, 0, T_RPAREN, 1);
        return;
    case '+':
        make_operator_token(out, workbook, 0, T_PLUS, 1);
        return;
    case '-':
        make_operator_token(out, workbook, 0, T_MINUS, 1);
        return;
    case '=':
        if (n == '=') make_operator_token(out, workbook, 1, T_EQUAL_EQUAL, 2);
        else make_operator_token(out, workbook, 0, T_EQUAL, 1);
        return;
    case '&':
        if (n == '&') make_operator_token(out, workbook, 1, T_D_AMPERSAND, 2);
        else make_operator_token(out, workbook, 0, T_AMPERSAND, 1);
        return;
    case '*':
        if (n == '*') make_operator_token(out, workbook, 1, T_D_STAR, 2);
        else make_operator_token(out, workbook, 0, T_STAR, 1);
        return;
    case ',':
        if (s.decimal == ',' && is_scan_digit(n)) scan_number(out, s);
        else make_operator_token(out, workbook, 0, T_COMMA, 1);
        return;
    case '.':
        if (n == '.') make_operator_token(out, workbook, 0, T_DOT_DOT, 2);
        else if (is_scan_digit(n)) scan_number(out, s);
        else make_operator_token(out, workbook, 0, T_DOT, 1);
        return;
    case '/':
        if (n == '/') {
            uint32_t start = g_position;
            uint32_t end = start + 2 + static_cast<uint32_t>(std::strlen(g_text + start + 2));
            set_token(out, T_COMMENT, copy_span(start + 2, end - start - 2), start);
            g_position = end;
        } else {
            make_operator_token(out, workbook, 0, T_SLASH, 1);
        }
        return;
    case ':':
        make_operator_token(out, workbook, 1, T_COLON, 1);
        return;
    case ';':
        make_operator_token(out, workbook, 1, T_SEMICOLON, 1);
        return;
    case '\\':
        make_operator_token(out, workbook, 1, T_BACKSLASH, 1);
        return;
    case '{':
        make_operator_token(out, workbook, 1, T_LBRACE, 1);
        return;
    case '}':
        make_operator_token(out, workbook, 1, T_RBRACE, 1);
        return;
    case '~':
        make_operator_token(out, workbook, 1, T_TILDE, 1);
        return;
    case '<':
        if (n == '<') make_operator_token(out, workbook, 1, T_D_LANGLE, 2);
        else if (n == '=') make_operator_token(out, workbook, 0, T_LANGLE_EQUAL, 2);
        else if (n == '>') make_operator_token(out, workbook, 0, T_BANG_EQUAL, 2);
        else make_operator_token(out, workbook, 0, T_LANGLE, 1);
        return;
    case '>':
        if (n == '>') make_operator_token(out, workbook, 1, T_D_RANGLE, 2);
        else if (n == '=') make_operator_token(out, workbook, 0, T_RANGLE_EQUAL, 2);
        else make_operator_token(out, workbook, 0, T_RANGLE, 1);
        return;
    case '?':
        // The invalid reference has no Lotus spelling that reads back.
        if (n == '?') make_operator_token(out, workbook, 1, T_D_QMARK, 2);
        else make_operator_token(out, workbook, 1, T_QMARK, 1);
        return;
    case '^':
        make_operator_token(out, workbook, 0, s.lotus ? T_D_STAR : T_CARET, 1);
        return;
    case '|':
        if (n == '|') make_operator_token(out, workbook, 1, T_D_BAR, 2);
        else make_operator_token(out, workbook, 1, T_BAR, 1);
        return;
    case '"':
        scan_quoted(out, T_STRING, '"');
        return;
    case '\'':
        scan_quoted(out, T_NAME, '\'');
        return;
    case '@': {
        uint32_t start = g_position;
        uint32_t p = start + 1;
        while (is_scan_digit(at(p)) || is_scan_letter(at(p)) || at(p) == '$' || at(p) == '@' || at(p) == '_') p++;
        set_token(out, T_FUNCTION, copy_span(start + 1, p - start - 1), start);
        g_position = p;
        return;
    }
    case '$':
    case '_':
        scan_word(out, s, workbook, sheet);
        return;
    default:
        set_token(out, T_ERROR, nullptr, g_position);
        g_position++;
        return;
    }
}
