#include "fileio/old_syntax.h"

#include <cstring>

#include "formula/scanner.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"

namespace {

// The output: every piece is counted, only what fits is stored.
struct Output {
    char* out;
    size_t size;
    size_t length;

    void put(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i, ++length)
            if (length + 1 < size) out[length] = text[i];
    }
    void put(const char* text) { put(text, strlen(text)); }
    void finish() {
        if (size > 0) out[length < size ? length : size - 1] = '\0';
    }
};

// One scanned token with the span of the text it came from.
struct ScannedToken {
    FormulaToken token;
    size_t start;
    size_t end;
};

const char* operator_spelling(uint32_t code, bool lotus) {
    switch (code) {
        case T_SEMICOLON: return ";";
        case T_COLON: return ":";
        case T_COMMA: return ",";
        case T_QMARK: return "?";
        case T_POUND: return "#";
        case T_BACKSLASH: return "\\";
        case T_PLUS: return "+";
        case T_MINUS: return "-";
        case T_STAR: return "*";
        case T_SLASH: return "/";
        case T_PERCENT: return "%";
        case T_BAR: return "|";
        case T_CARET: return "^";
        case T_AMPERSAND: return "&";
        case T_BANG: return lotus ? "#NOT#" : "!";
        case T_TILDE: return "~";
        case T_LANGLE: return "<";
        case T_RANGLE: return ">";
        case T_LBRACE: return "{";
        case T_RBRACE: return "}";
        case T_EQUAL: return "=";
        case T_D_STAR: return lotus ? "^" : "**";
        case T_D_AMPERSAND: return lotus ? "#AND#" : "&&";
        case T_D_BAR: return lotus ? "#OR#" : "||";
        case T_D_LANGLE: return "<<";
        case T_D_RANGLE: return ">>";
        case T_LANGLE_EQUAL: return "<=";
        case T_RANGLE_EQUAL: return ">=";
        // The Lotus syntax has one spelling of each comparison.
        case T_BANG_EQUAL: return lotus ? "<>" : "!=";
        case T_EQUAL_EQUAL: return lotus ? "=" : "==";
        case T_DOT_DOT: return "..";
        case T_ERROR:
        case T_D_QMARK: return "??";
        case T_DOT: return ".";
        default: return "";
    }
}

bool is_number_1900(const ScannedToken& t) {
    return t.token.code == T_NUMBER && t.token.text && strcmp(t.token.text, "1900") == 0;
}

}  // namespace

size_t respell_formula_old_syntax(int workbook, int sheet, int year_mode, const char* text, char* out,
                                  size_t out_size) {
    Output o{out, out_size, 0};
    if (!text) text = "";
    Workbook* book = workbook_by_number(workbook);
    const int lotus = book ? book->lotus_mode : 0;
    if (book) book->lotus_mode = 0;

    // The tokens up to the comment, the end of the text or a character the
    // scanner does not read; the rest of the text from there is copied.
    size_t length = strlen(text);
    size_t capacity = 16, count = 0;
    auto* tokens = static_cast<ScannedToken*>(QLmalloc(capacity * sizeof(ScannedToken)));
    size_t rest = length;
    start_formula_scan(text);
    for (;;) {
        FormulaToken token;
        next_formula_token(&token, workbook, sheet);
        if (token.code == T_COMMENT || token.code == T_END_OF_EXPR || token.code == T_ERROR) {
            rest = token.position < length ? token.position : length;
            free_token_text(&token);
            break;
        }
        if (count == capacity) {
            capacity *= 2;
            tokens = static_cast<ScannedToken*>(QLrealloc(tokens, capacity * sizeof(ScannedToken)));
        }
        tokens[count++] = ScannedToken{token, token.position, formula_scan_position()};
    }

    // Marks of the open parentheses: 0 plain, else the year mode of a YEAR
    // call, or BARE_YEAR for a YEAR call whose correction goes.
    constexpr unsigned char BARE_YEAR = 0xff;
    auto* marks = static_cast<unsigned char*>(QLmalloc(count + 1));
    size_t depth = 0;
    const int closing_sign = year_mode == RESPELL_FROM_OLD ? T_PLUS : T_MINUS;
    // A YEAR call at the token (its name, not quoted, then "(").
    auto year_call = [&](size_t at) {
        return at + 1 < count && (tokens[at].token.code == T_NAME || tokens[at].token.code == T_FUNCTION) &&
               tokens[at + 1].token.code == T_LPAREN && text[tokens[at].start] != '\'' && tokens[at].token.text &&
               compare_ignoring_case(tokens[at].token.text, "YEAR") == 0;
    };
    // The correction after the ")" at the token, and the ")" that ends its
    // group: the sign, 1900, ")".
    auto correction_ends_group = [&](size_t at) {
        return at + 3 < count && static_cast<int>(tokens[at + 1].token.code) == closing_sign &&
               is_number_1900(tokens[at + 2]) && tokens[at + 3].token.code == T_RPAREN;
    };
    // The ")" that closes the "(" at the token, or count.
    auto closing = [&](size_t at) {
        size_t open = 0;
        for (size_t j = at; j < count; ++j) {
            if (tokens[j].token.code == T_LPAREN) ++open;
            else if (tokens[j].token.code == T_RPAREN && --open == 0) return j;
        }
        return count;
    };
    for (size_t i = 0; i < count; ++i) {
        const ScannedToken& t = tokens[i];
        const uint32_t code = t.token.code;
        const bool call = i + 1 < count && tokens[i + 1].token.code == T_LPAREN;
        switch (code) {
            case T_LPAREN:
                // A group of a YEAR call and its correction (as the other
                // direction writes it) is the call alone.
                if (year_call(i + 1)) {
                    const size_t end = closing(i + 2);
                    if (end < count && correction_ends_group(end)) {
                        o.put("@");
                        o.put(tokens[i + 1].token.text);
                        o.put("(");
                        marks[depth++] = BARE_YEAR;
                        i += 2;
                        break;
                    }
                }
                o.put("(");
                marks[depth++] = 0;
                break;
            case T_RPAREN: {
                int mark = depth > 0 ? marks[--depth] : 0;
                if (mark == 0) {
                    o.put(")");
                    break;
                }
                if (mark == BARE_YEAR) {
                    o.put(")");
                    i += 3;  // the correction and the group's ")"
                    break;
                }
                // A YEAR call: the correction is added, or an old one taken
                // off again so that no chain of corrections grows.
                if (i + 3 < count && static_cast<int>(tokens[i + 1].token.code) == closing_sign &&
                    is_number_1900(tokens[i + 2]) && tokens[i + 3].token.code == T_RPAREN) {
                    o.put("))");
                    i += 2;
                } else {
                    o.put(mark == RESPELL_FROM_OLD ? ")-1900)" : ")+1900)");
                }
                break;
            }
            case T_STRING:
                o.put(text + t.start, t.end - t.start);
                break;
            case T_NAME:
            case T_FUNCTION: {
                const char* name = t.token.text ? t.token.text : "";
                bool quoted = text[t.start] == '\'';
                if (call && compare_ignoring_case(name, "YEAR") == 0 && !quoted) {
                    o.put("(@");
                    o.put(name);
                    o.put("(");
                    ++i;  // the "(" is taken
                    marks[depth++] = static_cast<unsigned char>(year_mode);
                    break;
                }
                if (code == T_FUNCTION || call) o.put("@");
                if (quoted)
                    o.put(text + t.start, t.end - t.start);
                else
                    o.put(name);
                break;
            }
            case T_CELL:
            case T_NUMBER:
            case T_HEX_NUMBER:
                o.put(t.token.text ? t.token.text : "");
                break;
            default:
                o.put(operator_spelling(code, lotus != 0));
                break;
        }
    }
    o.put(text + rest, length - rest);
    o.finish();

    for (size_t i = 0; i < count; ++i) free_token_text(&tokens[i].token);
    QLfree(tokens);
    QLfree(marks);
    if (book) book->lotus_mode = lotus;
    return o.length;
}
