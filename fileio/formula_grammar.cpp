/*
 * Reads the pieces of a formula text that look the same whatever file it is compiled for, and
 * reports the errors that end a compile. FormulaGrammar drives a FormulaReader over one cursor:
 * the reader either moves the cursor past a whole piece or leaves it in place, so the grammar can
 * try a reference first and a name after it. Errors do not come back as results: they are
 * reported, then thrown as FormulaCompileFailure, which unwinds the recursive descent up to
 * compile.
 */
#include "fileio/formula_grammar.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>

#include "fileio/biff_tables.h"
#include "model/cell.h"
#include "model/qlstring.h"
#include "model/range_util.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The characters of a word that make it more than a cell reference.
bool is_word_char(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return is_digit(c) || is_ascii_letter(c) || c == '_' || c == '$' || u >= 160;
}
// The last column both files hold (IV).
constexpr int LAST_COLUMN = 255;

}  // namespace

void fail_formula_compile(int message) {
    report_formula_error(message_text(message));
    throw FormulaCompileFailure{};
}

// At the end of the text c is NUL; an empty spelling keeps that byte from cutting the message
// short.
void fail_formula_operator(char c) { fail_formula_operator_text(c ? std::string(1, c) : std::string()); }

std::string invalid_operator_message(const std::string& spelled) {
    std::string text = message_text(XLS_INVALID_OPERATOR);
    const size_t at = text.find("%c");
    if (at != std::string::npos) text.replace(at, 2, spelled);
    return text;
}

void fail_formula_operator_text(const std::string& spelled) {
    report_formula_error(invalid_operator_message(spelled).c_str());
    throw FormulaCompileFailure{};
}

bool read_formula_corner(const char** cursor, int* row, int* column, bool* row_relative, bool* column_relative) {
    const char* q = *cursor;
    *column_relative = *q != '$';
    if (*q == '$') ++q;
    int letters = 0, value = 0;
    // Letters count in base 26 with A as 1: "IV" gives 9 * 26 + 22 = 256, stored as column 255. A
    // fourth letter is taken only to refuse the word.
    while (is_ascii_letter(*q) && letters < 4) {
        value = value * 26 + (std::toupper(static_cast<unsigned char>(*q)) - 'A' + 1);
        ++q;
        ++letters;
    }
    if (letters == 0 || letters > 3) return false;
    *row_relative = *q != '$';
    if (*q == '$') ++q;
    if (!is_digit(*q)) return false;
    long number = 0;
    while (is_digit(*q)) {
        // The value stops growing once past the limit, so a long run of digits cannot overflow; it
        // is still consumed, then refused below.
        if (number <= 16384) number = number * 10 + (*q - '0');
        ++q;
    }
    if (is_word_char(*q)) return false;
    // "A1.b" is a name with a period, "A1..B2" a range.
    if (*q == '.' && q[1] != '.' && is_word_char(q[1])) return false;
    if (number < 1 || number > 16384) return false;
    *column = value - 1;
    *row = static_cast<int>(number);
    *cursor = q;
    return true;
}

bool formula_operand_follows(const char* text) {
    const char* q = text;
    while (is_blank(*q)) ++q;
    const char c = *q;
    // A logical word leaves the percent postfix, as in A1%#AND#B1; other text opening with "#"
    // counts as an operand.
    if (c == '#') {
        for (const char* word : {"#AND#", "#OR#", "#NOT#"}) {
            size_t i = 0;
            while (word[i] && q[i] && std::toupper(static_cast<unsigned char>(q[i])) == word[i]) ++i;
            if (!word[i]) return false;
        }
        return true;
    }
    // Signs are absent here, so A1%-2 reads as a percent followed by a subtraction.
    return is_word_char(c) || c == '(' || c == '"' || c == '\'' || c == '@' || c == '.' || (c == '?' && q[1] == '?');
}

void FormulaReader::blanks() {
    while (is_blank(*p)) ++p;
}

bool FormulaReader::keyword(const char* word) {
    const size_t n = std::strlen(word);
    // The cursor moves only after the whole word matches, so a failed try costs nothing.
    for (size_t i = 0; i < n; ++i)
        if (!p[i] || std::toupper(static_cast<unsigned char>(p[i])) != word[i]) return false;
    p += n;
    blanks();
    return true;
}

double FormulaReader::number() {
    const char* start = p;
    while (is_digit(*p)) ++p;
    // A point is left alone when another follows, since ".." is the range operator; "5." takes its
    // point.
    if (*p == '.' && is_digit(p[1])) {
        ++p;
        while (is_digit(*p)) ++p;
    } else if (*p == '.' && p[1] != '.') {
        ++p;
    }
    if ((*p == 'e' || *p == 'E') && (is_digit(p[1]) || ((p[1] == '+' || p[1] == '-') && is_digit(p[2])))) {
        p += 2;
        while (is_digit(*p)) ++p;
    }
    // strtod expects the locale's decimal point while the scan accepts only ".", so the caller
    // must be in a locale that uses ".", as enter_c_locale sets.
    const double value = std::strtod(std::string(start, p).c_str(), nullptr);
    if (!std::isfinite(value)) fail_formula_compile(FN_ERR_MAGNITUDE);
    return value;
}

std::string FormulaReader::string_constant() {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p + 1);
    std::string text;
    while (*q && *q != '"') {
        // A backslash that ends the text is taken as a plain character, which keeps q from passing
        // the terminator.
        if (*q == '\\' && q[1]) {
            ++q;
            const unsigned char* end = q + std::strlen(reinterpret_cast<const char*>(q));
            text += static_cast<char>(decode_c_escape(&q, end));
        } else {
            text += static_cast<char>(*q++);
        }
    }
    if (*q != '"') fail_formula_operator('"');
    p = reinterpret_cast<const char*>(q + 1);
    return text;
}

std::string FormulaReader::quoted_name() {
    const char* q = p + 1;
    std::string text;
    while (*q && *q != '\'') {
        if (*q == '\\' && q[1]) ++q;
        text += *q++;
    }
    if (*q != '\'') fail_formula_operator('\'');
    p = q + 1;
    return text;
}

bool FormulaReader::reference(FormulaReference* out) {
    auto read = [&](const char** cursor, FormulaCorner* corner) {
        const char* q = *cursor;
        uint16_t word = static_cast<uint16_t>(sheet);
        const char* after = q;
        if (book && parse_sheet_prefix(sheet_number_by_name, book, &after, &word, book->sheet_naming, MAX_SHEETS) &&
            after != q) {
            corner->has_sheet = true;
            corner->sheet = word & RANGE_SHEET_MASK;
            q = after;
        } else {
            // A last corner without a sheet part also gets the formula's sheet, not the first
            // corner's; has_sheet tells the two cases apart.
            corner->sheet = sheet;
        }
        if (!read_formula_corner(&q, &corner->row, &corner->column, &corner->row_relative, &corner->column_relative))
            return false;
        *cursor = q;
        return true;
    };
    const char* q = p;
    FormulaReference r;
    if (!read(&q, &r.first)) return false;
    // This throws rather than returning false, so a word like ABC12 (column 730) is refused and
    // never tried as a name.
    if (r.first.column > LAST_COLUMN) fail_formula_compile(XLS_COLUMN_TOO_BIG);
    const char* after_first = q;
    while (is_blank(*q)) ++q;
    if (q[0] == '.' && q[1] == '.') {
        q += 2;
        while (is_blank(*q)) ++q;
        if (!read(&q, &r.last)) fail_formula_compile(FN_ERR_ILLEGAL_REF);
        if (r.last.column > LAST_COLUMN) fail_formula_compile(XLS_COLUMN_TOO_BIG);
        r.area = true;
    } else {
        // Blanks were skipped only to look for ".."; without it the cursor goes back to the end of
        // the cell.
        q = after_first;
        r.last = r.first;
    }
    p = q;
    *out = r;
    return true;
}
