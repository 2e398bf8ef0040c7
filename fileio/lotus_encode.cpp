// The encoder of Lotus formula texts: a lexer of the Lotus syntax, a parser
// by operator precedence and the byte-code emitters. Precedence, lowest
// first: #AND# and #OR# (left to right); #NOT# (prefix); the comparisons
// (not associative); + - & (left to right); * / (left to right); unary -
// and +; ^ (right to left); the program's postfix percent after an operand
// (written as a division by 100). Codes come out in postfix order,
// parentheses as opcode 4.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/worksheet.h"

// Bit 15 marks the word as relative, where an absolute word is the plain index. A negative
// distance already has that bit in two's complement and loses bit 14 instead: a target 3 past the
// base gives 0x8003, a target 1 before it gives 0xBFFF.
unsigned relative_address_word(int target, int base) {
    const int d = target - base;
    if (d < 0) return (static_cast<unsigned>(d) & 0xffff) & ~0x4000u;
    return (static_cast<unsigned>(d) & 0xffff) | 0x8000u;
}

namespace {

enum Token : int {
    TOKEN_END = -1,
    TOKEN_ERROR = 254,
    TOKEN_AND = 257,
    TOKEN_OR = 258,
    TOKEN_NOT = 259,
    TOKEN_EQUAL = 260,
    TOKEN_NOT_EQUAL = 261,
    TOKEN_LESS_EQUAL = 262,
    TOKEN_GREATER_EQUAL = 263,
    TOKEN_GREATER = 264,
    TOKEN_LESS = 265,
    TOKEN_PLUS = 266,
    TOKEN_MINUS = 267,
    TOKEN_AMPERSAND = 268,
    TOKEN_STAR = 269,
    TOKEN_SLASH = 270,
    TOKEN_CARET = 273,
    TOKEN_INTEGER = 274,
    TOKEN_REAL = 275,
    TOKEN_STRING = 276,
    TOKEN_RANGE = 277,
    TOKEN_CELL = 278,
    TOKEN_FUNCTION = 279,
    TOKEN_LEFT = 280,
    TOKEN_RIGHT = 281,
    TOKEN_COMMA = 282,
    TOKEN_PERCENT = 283,
};

// The longest text of a string, number or function name.
constexpr size_t TEXT_MAX = 1023;
// The deepest nesting the parser follows.
constexpr int DEPTH_MAX = 150;

// Binding levels of the binary operators.
enum Level : int {
    LEVEL_LOGICAL = 1,
    // No binary operator has this level; it is the minimum that the right side of #AND# and #OR#
    // is read at, one above their own.
    LEVEL_NOT = 2,
    LEVEL_COMPARISON = 3,
    LEVEL_ADDITIVE = 4,
    LEVEL_MULTIPLICATIVE = 5,
    // Also a level without a binary operator: the right side of * and / is read at it, so that
    // only ^ goes on inside that side.
    LEVEL_UNARY = 6,
    LEVEL_POWER = 7,
};

// What the parser's loop needs to know of the current token; level 0 means that the token is no
// binary operator and ends the expression.
struct Binary {
    int level;
    int opcode;
};

Binary binary_of(int token) {
    switch (token) {
        case TOKEN_AND: return {LEVEL_LOGICAL, 20};
        case TOKEN_OR: return {LEVEL_LOGICAL, 21};
        case TOKEN_EQUAL: return {LEVEL_COMPARISON, 14};
        case TOKEN_NOT_EQUAL: return {LEVEL_COMPARISON, 15};
        case TOKEN_LESS_EQUAL: return {LEVEL_COMPARISON, 16};
        case TOKEN_GREATER_EQUAL: return {LEVEL_COMPARISON, 17};
        // The opcodes put < before >, while the token numbers put > before <, so an opcode cannot
        // be computed from its token by a fixed offset.
        case TOKEN_LESS: return {LEVEL_COMPARISON, 18};
        case TOKEN_GREATER: return {LEVEL_COMPARISON, 19};
        case TOKEN_PLUS: return {LEVEL_ADDITIVE, 9};
        case TOKEN_MINUS: return {LEVEL_ADDITIVE, 10};
        // Concatenation lies outside the run of opcodes 9 to 21 that holds the other binary
        // operators.
        case TOKEN_AMPERSAND: return {LEVEL_ADDITIVE, LOTUS_CONCATENATE};
        case TOKEN_STAR: return {LEVEL_MULTIPLICATIVE, 11};
        case TOKEN_SLASH: return {LEVEL_MULTIPLICATIVE, 12};
        case TOKEN_CARET: return {LEVEL_POWER, 13};
        default: return {0, 0};
    }
}

// Zero is not printable, so scans that run while this holds stop at the terminator of the text.
bool printable(int c) { return c >= 0x20 && c < 0x7f; }
// The characters of ISO 8859-1 above ASCII that strings hold besides the
// printable ones (the file's texts are Latin-1; A0-FF, no controls).
bool latin1_letter(int c) { return c >= 0xa0 && c <= 0xff; }

// The rows of a WKS file: a relative row reference reads back modulo
// their count, so that one past them cannot be written.
constexpr int WKS_ROWS = 2048;
// Rows count from 0 here, so in a WKS file the last row that a relative reference can name is
// 2047, written as 2048 in the text.
bool relative_row_fits(int target_row) { return worksheet_version() != WORKSHEET_WKS || target_row < WKS_ROWS; }
// Tests ASCII ranges only, whatever the locale; toupper is called just on characters that passed
// this test or digit.
bool letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(int c) { return c >= '0' && c <= '9'; }
// Characters that go on a name or a cell: a name is taken only where none
// of them follows it.
bool word_char(int c) { return letter(c) || digit(c) || c == '_'; }

// The abandoned encoding unwinds to the entry.
struct Abandon {};

// Holds the state of one encoding. The parser looks one token ahead: advance() puts the next token
// and its value into the fields below, and the grammar methods emit code as they recognise
// operands and operators. There is no tree, so the order of the emit calls is the order of the
// code.
struct Encoder {
    WorksheetStream* stream;
    int column;
    int row;
    // Unsigned, so that Latin-1 bytes from 0xA0 up reach the character tests as positive values
    // and not as negative ones.
    const unsigned char* text;
    size_t position = 0;
    int pending = 0;  // the lexer's error, 0 for none
    int error = 0;
    int depth = 0;

    // The current token and its value.
    int token = TOKEN_END;
    // This and the next fields hold the value of the current token, each valid only for its own
    // kind of token. The next lex() may overwrite them, so a value has to be emitted or copied
    // before advance().
    int integer = 0;
    double real = 0;
    std::string string = {};
    // Column and row of the first corner, then of the second; a cell uses the first two words
    // only.
    unsigned words[4] = {};
    const LotusFunction* function = nullptr;

    unsigned char* out = nullptr;
    // Leaves out the two bytes of the length word, which is why emit() writes from out[2] on.
    size_t room = 0;  // bytes of code the buffer holds
    size_t length = 0;

    int at(size_t i) const { return text[i]; }

    // Leaves every level of the recursion at once. The depth is not wound back, so an encoder
    // cannot be used again after this.
    [[noreturn]] void abandon(int code) {
        error = code;
        throw Abandon{};
    }
    void emit(int byte) {
        if (length >= room) abandon(WKE_OUTPUT_FULL);
        out[2 + length++] = static_cast<unsigned char>(byte);
    }
    // Low byte first: 100 goes out as 0x64, 0x00.
    void emit_word(unsigned word) {
        emit(static_cast<int>(word & 0xff));
        emit(static_cast<int>((word >> 8) & 0xff));
    }

    // Only notes the error. It is reported when the parser meets a token it cannot use, so an
    // operator still due is emitted first, and running out of room there is reported instead.
    int lex_error(int code) {
        pending = code;
        return TOKEN_ERROR;
    }

    // A cell at *p: an optional "$", one letter or two, an optional "$" and
    // the row 1..8192; its address words, and *p moved past it. False with
    // the pending error 5 (column) or 6 (row).
    bool cell_at(size_t* p, unsigned* column_word, unsigned* row_word) {
        size_t i = *p;
        bool column_absolute = false, row_absolute = false;
        if (at(i) == '$') {
            column_absolute = true;
            ++i;
        }
        if (!letter(at(i))) {
            pending = WKE_COLUMN_BEYOND_IV;
            return false;
        }
        // Columns count from 0. With two letters the first one counts from 1: AA is 1 * 26 + 0 =
        // 26 and IV is 9 * 26 + 21 = 255.
        int c = toupper(at(i++)) - 'A';
        if (letter(at(i))) {
            c = (c + 1) * 26 + (toupper(at(i++)) - 'A');
            if (c >= WORKSHEET_COLUMNS) {
                pending = WKE_COLUMN_BEYOND_IV;
                return false;
            }
        }
        if (at(i) == '$') {
            row_absolute = true;
            ++i;
        }
        // A third letter ends up here too, so ABC1 is refused for its row and not for its column.
        if (!digit(at(i))) {
            pending = WKE_ROW_BEYOND_8192;
            return false;
        }
        long r = 0;
        while (digit(at(i))) {
            r = r * 10 + (at(i++) - '0');
            // Tested after each digit, so that a long run of digits is refused before r can
            // overflow.
            if (r > WORKSHEET_ROWS) {
                pending = WKE_ROW_BEYOND_8192;
                return false;
            }
        }
        if (r < 1) {
            pending = WKE_ROW_BEYOND_8192;
            return false;
        }
        const int target_row = static_cast<int>(r - 1);
        // An absolute row is stored as it is and escapes this limit; only a relative one is read
        // back modulo the row count.
        if (!row_absolute && !relative_row_fits(target_row)) {
            pending = WKE_WRITE_ROW_RANGE;
            return false;
        }
        *column_word = column_absolute ? static_cast<unsigned>(c) : relative_address_word(c, column);
        *row_word = row_absolute ? static_cast<unsigned>(target_row) : relative_address_word(target_row, row);
        *p = i;
        return true;
    }

    // A registered name at p (the longest of two or more characters, or one
    // character), not followed by a character of a word: its length, or 0.
    size_t name_at(size_t p, int corners[4]) {
        // Bit 1 of the result allows a name of one character, bit 2 a longer one, judged by the
        // first two characters; this spares the search where no name can start.
        const int kind = range_name_prefix_kind(at(p), at(p) ? at(p + 1) : 0);
        if (kind & 2) {
            size_t n = 0;
            while (n < static_cast<size_t>(WORKSHEET_NAME_MAX) && printable(at(p + n))) ++n;
            // Tries the longest candidate first, so that a registered name wins over a shorter one
            // that begins it. Candidates may hold any printable character, operators and spaces
            // included.
            for (; n >= 2; --n) {
                if (word_char(at(p + n))) continue;
                std::string name(reinterpret_cast<const char*>(text) + p, n);
                if (find_worksheet_range_name(stream, name.c_str(), corners)) return n;
            }
        }
        if ((kind & 1) && !word_char(at(p + 1))) {
            const char name[2] = {static_cast<char>(at(p)), '\0'};
            if (find_worksheet_range_name(stream, name, corners)) return 1;
        }
        return 0;
    }

    int lex_number() {
        const size_t start = position;
        size_t i = position;
        bool whole = true;
        while (digit(at(i))) ++i;
        if (at(i) == '.') {
            whole = false;
            ++i;
            while (digit(at(i))) ++i;
        }
        if (at(i) == 'e' || at(i) == 'E') {
            whole = false;
            size_t j = i + 1;
            if (at(j) == '+' || at(j) == '-') ++j;
            if (digit(at(j))) {
                while (digit(at(j))) ++j;
                i = j;
            } else {
                // Taking the e into the number makes strtod stop before the end of the copy, which
                // gives the error: for 1e+ the copy is 1e and the rest is e.
                ++i;  // the bad exponent is refused below
            }
        }
        if (i - start > TEXT_MAX) return lex_error(WKE_BAD_REAL);
        const std::string number(reinterpret_cast<const char*>(text) + start, i - start);
        position = i;
        if (whole) {
            const long value = strtol(number.c_str(), nullptr, 10);
            // The length test comes on top of the value because strtol saturates on long input.
            // 32767 becomes an integer and 32768 a real; 000007 has six digits and becomes a real
            // as well.
            if (number.size() <= 5 && value <= 32767) {
                integer = static_cast<int>(value);
                return TOKEN_INTEGER;
            }
        }
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
        // would refuse a good number.
        errno = 0;
        real = strtod(number.c_str(), &end);
        if (!end || *end || errno == ERANGE) return lex_error(WKE_BAD_REAL);
        return TOKEN_REAL;
    }

    int lex_string() {
        string.clear();
        ++position;
        for (;;) {
            const int c = at(position);
            // Has to come before the test for a single quote: a doubled quote stands for one quote
            // in the string, and the other order would end the string at its first half.
            if (c == '"' && at(position + 1) == '"') {
                string += '"';
                position += 2;
            } else if (c == '"') {
                ++position;
                break;
            } else if (!printable(c) && !latin1_letter(c)) {
                // The position stays on the character, so the next lex() judges it. The terminator
                // stops the loop here too, which keeps it inside the text.
                break;  // a control character: refused after the string
            } else {
                string += static_cast<char>(c);
                ++position;
            }
            if (string.size() > TEXT_MAX) return lex_error(WKE_STRING_TOO_LONG);
        }
        return TOKEN_STRING;
    }

    int lex_function() {
        size_t i = position + 1;
        std::string name = "@";
        // @@ is a whole function name; nothing after the second @ is read into it.
        if (at(i) == '@') {
            name += '@';
            ++i;
        } else {
            while (letter(at(i)) || digit(at(i))) {
                // The table is searched by upper-case names, so @sum and @SUM find the same row.
                name += static_cast<char>(toupper(at(i++)));
                if (name.size() > TEXT_MAX) return lex_error(WKE_UNSUPPORTED_FUNCTION);
            }
        }
        position = i;
        function = lotus_function_by_name(name.c_str());
        return function ? TOKEN_FUNCTION : lex_error(WKE_UNSUPPORTED_FUNCTION);
    }

    // A name, a cell or two cells joined by "." or "..".
    int lex_reference() {
        size_t p = position;
        const bool dollar = at(p) == '$';
        int corners[4];
        // Names are tried before cells, so a registered name that looks like a cell address is
        // read as the name. A $ in front makes all of its corners absolute.
        if (size_t n = name_at(dollar ? p + 1 : p, corners)) {
            if (!dollar && (!relative_row_fits(corners[1]) || !relative_row_fits(corners[3]))) {
                pending = WKE_WRITE_ROW_RANGE;
                return TOKEN_ERROR;
            }
            for (int i = 0; i < 4; ++i) {
                // Corners alternate column and row, so the even ones are measured from the
                // formula's column and the odd ones from its row.
                const int base = i % 2 == 0 ? column : row;
                words[i] = dollar ? static_cast<unsigned>(corners[i]) & 0xffff : relative_address_word(corners[i], base);
            }
            position = (dollar ? p + 1 : p) + n;
            return TOKEN_RANGE;
        }
        if (!cell_at(&p, &words[0], &words[1])) return TOKEN_ERROR;
        // p is already past the first cell. The second one carries its own $ signs, so A1..$B$2
        // mixes a relative and an absolute corner.
        if (at(p) == '.') {
            size_t q = p + (at(p + 1) == '.' ? 2 : 1);
            if (!cell_at(&q, &words[2], &words[3])) return TOKEN_ERROR;
            position = q;
            return TOKEN_RANGE;
        }
        position = p;
        return TOKEN_CELL;
    }

    int lex() {
        // Blanks are not skipped. A space, like other characters without a case below, goes on to
        // lex_reference() and passes only as the start of a registered name.
        const int c = at(position);
        if (c == 0) return TOKEN_END;
        if (!printable(c)) return lex_error(WKE_BAD_CHARACTER);
        auto keyword = [&](const char* word) { return strncmp(reinterpret_cast<const char*>(text) + position, word, strlen(word)) == 0; };
        auto single = [&](int t) {
            ++position;
            return t;
        };
        switch (c) {
            case '@': return lex_function();
            case '"': return lex_string();
            case '(': return single(TOKEN_LEFT);
            case ')': return single(TOKEN_RIGHT);
            case ',': return single(TOKEN_COMMA);
            case '+': return single(TOKEN_PLUS);
            case '-': return single(TOKEN_MINUS);
            case '*': return single(TOKEN_STAR);
            case '/': return single(TOKEN_SLASH);
            case '^': return single(TOKEN_CARET);
            case '%': return single(TOKEN_PERCENT);
            case '&': return single(TOKEN_AMPERSAND);
            case '=': return single(TOKEN_EQUAL);
            case '<':
                ++position;
                if (at(position) == '=') return single(TOKEN_LESS_EQUAL);
                if (at(position) == '>') return single(TOKEN_NOT_EQUAL);
                return TOKEN_LESS;
            case '>':
                ++position;
                if (at(position) == '=') return single(TOKEN_GREATER_EQUAL);
                return TOKEN_GREATER;
            case '#':
                // Keywords match in upper case only. The position moves past the word before the
                // token is returned: 5 characters here, 4 for #OR#.
                if (keyword("#AND#")) return position += 5, TOKEN_AND;
                if (keyword("#NOT#")) return position += 5, TOKEN_NOT;
                if (keyword("#OR#")) return position += 4, TOKEN_OR;
                break;  // an ordinary character
            case '!': {
                size_t p = position + 1;
                if (!cell_at(&p, &words[0], &words[1])) return TOKEN_ERROR;
                // A cell after ! becomes a range whose two corners are the same cell.
                words[2] = words[0];
                words[3] = words[1];
                position = p;
                return TOKEN_RANGE;
            }
            default: break;
        }
        if (digit(c) || (c == '.' && digit(at(position + 1)))) return lex_number();
        if (c == '.') return lex_error(WKE_BAD_REAL);
        return lex_reference();
    }

    void advance() {
        // An error token stays current, so the lexer does not run past the bad place and the
        // pending code is not replaced by a later one.
        if (token == TOKEN_ERROR) return;
        token = lex();
    }

    // The lexer's error goes before the general syntax error, as it names the cause more exactly.
    [[noreturn]] void unexpected() { abandon(pending ? pending : WKE_SYNTAX); }

    void expect(int wanted) {
        if (token != wanted) unexpected();
        advance();
    }

    // ---- the grammar ----

    void expression(int min_level) {
        // Bounds the recursion, and with it the stack: parentheses, signs, arguments and right
        // sides of operators each add a level. The count drops again only on a normal return.
        if (++depth > DEPTH_MAX) unexpected();
        operand();
        bool compared = false;
        for (;;) {
            const Binary op = binary_of(token);
            if (op.level == 0 || op.level < min_level) break;
            if (op.level == LEVEL_COMPARISON) {
                // a = b = c is refused.
                if (compared) unexpected();
                compared = true;
            }
            advance();
            // One level higher makes an operator group to the left: in 8-3-2 the right side stops
            // at the second minus, and the loop then applies that to 8-3. The same level for ^
            // groups to the right: 2^3^2 comes out as 2 3 2 ^ ^.
            expression(op.level == LEVEL_POWER ? LEVEL_POWER : op.level + 1);
            emit(op.opcode);
        }
        --depth;
    }

    // An operand, and the program's postfix percent after it: Lotus has
    // none, so that x% is written as (x/100).
    void operand() {
        // Taken before signed_operand() moves the token on. After a sign the percent belongs to
        // the inner operand, so -5% is read as -(5/100).
        const bool primary = token != TOKEN_MINUS && token != TOKEN_PLUS && token != TOKEN_NOT;
        signed_operand();
        if (!primary || token != TOKEN_PERCENT) return;
        // 50% comes out as the integer 50, the integer 100, opcode 12 and opcode 4. One percent is
        // taken per operand, so 50%% leaves a token that nothing accepts.
        emit(LOTUS_INTEGER);
        emit_word(100);
        emit(LOTUS_FIRST_BINARY + 3);  // divide
        emit(LOTUS_PARENTHESES);
        advance();
    }

    void signed_operand() {
        switch (token) {
            case TOKEN_MINUS:
            case TOKEN_PLUS: {
                const int opcode = token == TOKEN_MINUS ? LOTUS_NEGATE : LOTUS_UNARY_PLUS;
                advance();
                // A sign covers a power but no weaker operator: -2^2 negates the result of 2^2,
                // while in -2*3 the 2 is negated before the product.
                expression(LEVEL_POWER);
                emit(opcode);
                return;
            }
            case TOKEN_NOT:
                advance();
                // #NOT# takes in a whole comparison and stops at #AND# and #OR#, so
                // #NOT#A1=B1#AND#C1 negates only A1=B1.
                expression(LEVEL_COMPARISON);
                emit(LOTUS_NOT);
                return;
            case TOKEN_LEFT:
                advance();
                expression(LEVEL_LOGICAL);
                expect(TOKEN_RIGHT);
                emit(LOTUS_PARENTHESES);
                return;
            case TOKEN_INTEGER:
                emit(LOTUS_INTEGER);
                // The lexer lets through 0 to 32767 only; a negative number is the positive one
                // followed by the opcode of the sign.
                emit_word(static_cast<unsigned>(integer) & 0xffff);
                advance();
                return;
            case TOKEN_REAL: {
                unsigned char bytes[8];
                write_lotus_double(bytes, real);
                emit(LOTUS_NUMBER);
                for (unsigned char b : bytes) emit(b);
                advance();
                return;
            }
            case TOKEN_STRING:
                emit(LOTUS_STRING);
                for (char ch : string) emit(static_cast<unsigned char>(ch));
                // The zero marks the end of the string in the code; the text before it cannot hold
                // one, as the lexer stops at a zero byte.
                emit(0);
                advance();
                return;
            case TOKEN_RANGE:
                emit(LOTUS_RANGE);
                for (unsigned word : words) emit_word(word);
                advance();
                return;
            case TOKEN_CELL:
                emit(LOTUS_CELL);
                emit_word(words[0]);
                emit_word(words[1]);
                advance();
                return;
            case TOKEN_FUNCTION: {
                // Kept in a local variable because a call among the arguments overwrites the
                // field, as in @SUM(@ABS(A1),2).
                const LotusFunction* called = function;
                advance();
                int count = 0;
                // The parentheses may be missing: @PI and @PI() both count no arguments.
                if (token == TOKEN_LEFT) {
                    advance();
                    if (token != TOKEN_RIGHT) {
                        for (;;) {
                            // An expression is required after each comma, so a list that ends in a
                            // comma is refused.
                            expression(LEVEL_LOGICAL);
                            ++count;
                            if (token != TOKEN_COMMA) break;
                            advance();
                        }
                    }
                    expect(TOKEN_RIGHT);
                }
                if (called->arguments == LOTUS_VARIABLE_ARGUMENTS) {
                    // The count is written as a single byte after the opcode, which cannot hold
                    // more.
                    if (count > 255) abandon(WKE_ARGUMENT_COUNT);
                    emit(called->opcode);
                    emit(count);
                } else {
                    if (count != called->arguments) abandon(WKE_ARGUMENT_COUNT);
                    emit(called->opcode);
                }
                return;
            }
            default: unexpected();
        }
    }
};

}  // namespace

int encode_lotus_formula(WorksheetStream* stream, int column, int row, const char* text, unsigned char* out,
                         size_t size) {
    // Without room for the length word not even the zero length of a failed encoding could be
    // written.
    if (!out || size < 2) return set_worksheet_error(WKE_OUTPUT_FULL);
    Encoder e{stream, column, row, reinterpret_cast<const unsigned char*>(text ? text : "")};
    e.out = out;
    e.room = size - 2;
    try {
        e.advance();
        // An empty or null text skips the parser and gives a code of the end opcode alone, with
        // length 1.
        if (e.token != TOKEN_END) e.expression(LEVEL_LOGICAL);
        // The parser stops at the first token it cannot go on with, such as a stray ) or an error
        // token; whatever is left over is refused here.
        if (e.token != TOKEN_END) e.unexpected();
        // The end opcode counts in the length: 2+3 gives 05 02 00 05 03 00 09 03, length 8, and
        // takes 10 bytes of out with the length word.
        e.emit(LOTUS_END);
    } catch (const Abandon&) {
        // Bytes emitted before the error may remain behind the length word; the zero length tells
        // a reader that there is no code.
        write_lotus_int16(out, 0);
        if (stream) stream->error = e.error;
        return set_worksheet_error(e.error);
    }
    write_lotus_int16(out, static_cast<unsigned>(e.length));
    return 0;
}
