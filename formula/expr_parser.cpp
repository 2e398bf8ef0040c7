#include "formula/expr_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/expr_util.h"
#include "formula/functions.h"
#include "formula/scanner.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"

namespace {

// ---- the last-error record ----

int g_last_error = 0;
int g_last_position = 0;
int g_failed = 0;

// ---- rows for names that are not built-ins ----
// A call of an unknown name compiles; it fails when evaluated. Its row has
// the name, no entry point and no descriptors. Rows are kept one per
// distinct name for the life of the process, so that copies of a formula
// can share them like the rows of the table.

struct PlaceholderRow {
    PlaceholderRow* next;
    BuiltinFunction row;
};

PlaceholderRow* g_placeholders = nullptr;

const BuiltinFunction* placeholder_row(const char* name) {
    for (PlaceholderRow* p = g_placeholders; p; p = p->next) {
        if (std::strcmp(p->row.name, name) == 0) return &p->row;
    }
    PlaceholderRow* p = static_cast<PlaceholderRow*>(QLcalloc(1, sizeof(PlaceholderRow)));
    p->row.name = QLstrdup(name);
    p->row.entry = nullptr;
    p->next = g_placeholders;
    g_placeholders = p;
    return &p->row;
}

// ---- parse state ----

// Thrown to end a compile at its first error; never leaves this file.
struct ParseAbort {};

struct ParseState {
    FormulaNode nodes[MAX_FORMULA_NODES];
    int count;
    FormulaToken token;       // the current token
    FormulaToken ahead[2];    // lookahead
    bool ahead_valid[2];
    int workbook;
    int sheet;
    bool raw_text;
    bool lotus;
    int depth;                // expressions being read, one inside the other
    int error;
    int position;
};

// The compile in progress.
ParseState* g_parse = nullptr;

[[noreturn]] void fail(int message, uint32_t position) {
    g_parse->error = message;
    g_parse->position = static_cast<int>(position);
    throw ParseAbort{};
}

// A failure at the current token: a token the scanner refused reports its
// own reason instead.
[[noreturn]] void fail_here(int message) {
    if (g_parse->token.code == T_ERROR) fail(static_cast<int>(g_parse->token.error_code), g_parse->token.position);
    fail(message, g_parse->token.position);
}

[[noreturn]] void fail_expected(uint32_t code) {
    fail_here(code < T_D_QMARK ? PARSE_ERR_T_SEMICOLON + static_cast<int>(code) : PARSE_ERR_UNEXPECTED);
}

void advance() {
    free_token_text(&g_parse->token);
    if (g_parse->ahead_valid[0]) {
        g_parse->token = g_parse->ahead[0];
        g_parse->ahead[0] = g_parse->ahead[1];
        g_parse->ahead_valid[0] = g_parse->ahead_valid[1];
        g_parse->ahead_valid[1] = false;
    } else {
        next_formula_token(&g_parse->token, g_parse->workbook, g_parse->sheet);
    }
}

// The code of the k-th token after the current one (k = 1 or 2).
uint32_t peek(int k) {
    for (int i = 0; i < k; i++) {
        if (!g_parse->ahead_valid[i]) {
            next_formula_token(&g_parse->ahead[i], g_parse->workbook, g_parse->sheet);
            g_parse->ahead_valid[i] = true;
        }
    }
    return g_parse->ahead[k - 1].code;
}

// Takes over the current token's text.
char* take_text() {
    char* text = g_parse->token.text;
    g_parse->token.text = nullptr;
    return text;
}

void expect(uint32_t code) {
    if (g_parse->token.code != code) fail_expected(code);
    advance();
}

int new_node(uint8_t kind) {
    if (g_parse->count >= MAX_FORMULA_NODES) fail(PARSE_ERR_TOK_BUF_OVFL, g_parse->token.position);
    int index = g_parse->count++;
    FormulaNode& n = g_parse->nodes[index];
    std::memset(&n, 0, sizeof n);
    n.kind = kind;
    n.left = -1;
    n.right = -1;
    return index;
}

int new_operator(uint32_t op) {
    int index = new_node(OPERATOR);
    g_parse->nodes[index].payload.op = op;
    return index;
}

// Gives back the last node made (a cell merged into a range).
void give_back(int index) {
    if (index != g_parse->count - 1) fail(PARSE_ERR_INTERNAL_FREE, g_parse->token.position);
    g_parse->count--;
}

void free_node_contents(FormulaNode& n) {
    switch (n.kind) {
    case STRING:
    case NAME:
        QLfree(n.payload.text);
        n.payload.text = nullptr;
        break;
    case RANGE:
        if (n.payload.range) free_range_block(n.payload.range);
        n.payload.range = nullptr;
        break;
    default:
        break;
    }
}

bool is_operand_start(uint32_t code) {
    switch (code) {
    case T_POUND:
    case T_LPAREN:
    case T_CELL:
    case T_NAME:
    case T_FUNCTION:
    case T_STRING:
    case T_NUMBER:
    case T_HEX_NUMBER:
    case T_D_QMARK:
        return true;
    default:
        return false;
    }
}

bool is_sheet_separator(uint32_t code) { return code == T_BANG || code == T_DOT; }

// ---- operands ----

// A CELL node for the first corner of the range a text denotes; 212 at the
// given position when the range parser refuses the text.
int cell_from_text(const char* text, uint32_t position) {
    RangeRef r;
    if (!parse_range(g_parse->workbook, text, g_parse->sheet, &r)) fail(PARSE_ERR_BAD_CELL, position);
    int index = new_node(CELL);
    FormulaNode& n = g_parse->nodes[index];
    n.payload.cell.row = r.row1;
    n.payload.cell.column = r.col1;
    n.payload.cell.sheet = static_cast<uint16_t>(r.sheet1 & (RANGE_SHEET_MASK | RANGE_ABS_MARKS));
    return index;
}

// The current T_CELL token as a CELL node.
int plain_cell() {
    if (g_parse->token.code != T_CELL) fail_expected(T_CELL);
    int index = cell_from_text(g_parse->token.text, g_parse->token.position);
    advance();
    return index;
}

// A sheet-qualified cell: the current token (a name, a cell-shaped word or a
// string) names the sheet, "!" or "." follows, then a cell. The pieces are
// joined into "sheet"!cell for the range parser. absolute is set when a lone
// "$" came before a quoted sheet name.
int qualified_cell(bool absolute) {
    const char* name = g_parse->token.text ? g_parse->token.text : "";
    bool from_string = g_parse->token.code == T_STRING;
    if (!from_string && name[0] == '$') {
        absolute = true;
        name++;
    }
    // The joined text lives on the stack unless the sheet name is long.
    char local[256];
    size_t name_length = std::strlen(name);
    const FormulaToken& cell_token = peek(2) == T_CELL ? g_parse->ahead[1] : g_parse->token;
    size_t cell_length = cell_token.code == T_CELL ? std::strlen(cell_token.text) : 0;
    // Room for "$", two quotes, an escape per byte, "!", the cell and the terminator.
    size_t room = 2 * name_length + cell_length + 6;
    char* joined = room <= sizeof local ? local : static_cast<char*>(QLmalloc(room));
    char* w = joined;
    if (absolute) *w++ = '$';
    *w++ = '"';
    for (const char* p = name; *p; p++) {
        // A double quote inside a name must not end the quoted sheet part.
        if (!from_string && *p == '"' && (p == name || p[-1] != '\\')) *w++ = '\\';
        *w++ = *p;
    }
    *w++ = '"';
    *w++ = '!';
    if (cell_length) std::memcpy(w, cell_token.text, cell_length);
    w[cell_length] = '\0';
    advance();  // the sheet name
    advance();  // "!" or "."
    if (g_parse->token.code != T_CELL) {
        if (joined != local) QLfree(joined);
        fail_expected(T_CELL);
    }
    RangeRef r;
    int ok = parse_range(g_parse->workbook, joined, g_parse->sheet, &r);
    if (joined != local) QLfree(joined);
    if (!ok) fail(PARSE_ERR_BAD_CELL, g_parse->token.position);
    int index = new_node(CELL);
    FormulaNode& n = g_parse->nodes[index];
    n.payload.cell.row = r.row1;
    n.payload.cell.column = r.col1;
    n.payload.cell.sheet = static_cast<uint16_t>(r.sheet1 & (RANGE_SHEET_MASK | RANGE_ABS_MARKS));
    advance();
    return index;
}

// Decodes the backslash escapes of a quoted name in place (a backslash
// takes the character after it as it is, so a quote or a backslash can be
// written); decoding only shortens the text. A plain name holds no backslash.
void decode_name(char* text) {
    char* w = text;
    for (const char* p = text; *p; p++) {
        if (*p == '\\' && p[1]) p++;
        *w++ = *p;
    }
    *w = '\0';
}

// A named operand: the current T_NAME token, decoded, looked up among the
// workbook's names.
int named_operand() {
    const FormulaToken& t = g_parse->token;
    decode_name(t.text);
    RangeRef r;
    NamedRange* entry = find_range_name(g_parse->workbook, t.text, &r);
    if (!entry) fail(PARSE_ERR_BAD_NAME, t.position);
    int index = new_node(range_is_single_cell(r) ? NAMED_CELL : NAMED_RANGE);
    g_parse->nodes[index].payload.named = entry;
    advance();
    return index;
}

// The descriptor of the table row that argument i of count arguments meets.
int descriptor_for_argument(const BuiltinFunction* row, int i, int count) {
    int n = row->descriptor_count;
    int repeating = -1;
    for (int d = 0; d < n; d++) {
        if (descriptor_flags(row->descriptors[d]) & ARG_REPEATING) {
            repeating = d;
            break;
        }
    }
    if (repeating < 0 || i < repeating) return i < n ? i : -1;
    int after = n - repeating - 1;  // descriptors matched from the end
    if (i >= count - after && count - after > repeating) return n - (count - i);
    return repeating;
}

// Checks the number of arguments of a call against the table row: fewer
// than the descriptors that are not optional gives 216, more than the
// descriptors gives 215 unless one repeats.
void check_argument_count(const BuiltinFunction* row, int count, uint32_t position) {
    const int misfit = builtin_argument_count_misfit(row, count);
    if (misfit < 0) fail(PARSE_ERR_TOO_FEW_ARGS, position);
    if (misfit > 0) fail(PARSE_ERR_TOO_MANY_ARGS, position);
}

int expression();

// A call: the current token (a name or a function token) names the
// built-in; parentheses are required unless the call is made with a
// function token. The FUNCTION node comes before the argument expressions,
// the ARG nodes after the last of them.
int call(bool parentheses_required) {
    uint32_t name_position = g_parse->token.position;
    bool quoted_name = g_parse->token.code == T_NAME;
    char* name = take_text();
    if (quoted_name) decode_name(name);
    uppercase_text(name);
    const BuiltinFunction* row = find_builtin(name);
    bool in_table = row != nullptr;
    if (!row) row = placeholder_row(name);
    QLfree(name);
    int function = new_node(FUNCTION);
    g_parse->nodes[function].payload.function = row;
    advance();

    int arguments[MAX_CALL_ARGUMENTS];
    int count = 0;
    uint32_t check_position = name_position;
    bool parentheses = g_parse->token.code == T_LPAREN;
    if (!parentheses && parentheses_required) fail_expected(T_LPAREN);
    if (parentheses) {
        advance();
        if (g_parse->token.code != T_RPAREN) {
            for (;;) {
                if (count == MAX_CALL_ARGUMENTS) fail(PARSE_ERR_TOO_MANY_ARGS, g_parse->token.position);
                arguments[count++] = expression();
                if (g_parse->token.code != T_COMMA && g_parse->token.code != T_SEMICOLON) break;
                advance();
            }
        }
        if (g_parse->token.code != T_RPAREN) fail_expected(T_RPAREN);
        check_position = g_parse->token.position;
    }
    if (in_table) check_argument_count(row, count, check_position);

    int previous = function;
    for (int i = 0; i < count; i++) {
        int arg = new_node(ARG);
        FormulaNode& a = g_parse->nodes[arg];
        a.left = static_cast<int16_t>(arguments[i]);
        a.payload.arg_previous = static_cast<int16_t>(previous);
        if (in_table) {
            int d = descriptor_for_argument(row, i, count);
            if (d >= 0 && (descriptor_flags(row->descriptors[d]) & ARG_LAZY)) a.flags |= NODE_LAZY;
        }
        g_parse->nodes[previous].right = static_cast<int16_t>(arg);
        previous = arg;
    }
    if (parentheses) advance();
    return function;
}

// Two operands joined by "..": two cells become one range node in the place
// of the first (the second, the last node made, is given back); anything
// else becomes a ".." operator that the evaluator checks.
int join_range(int left, int right) {
    FormulaNode& l = g_parse->nodes[left];
    const FormulaNode& r = g_parse->nodes[right];
    if (l.kind != CELL || r.kind != CELL) {
        int op = new_operator(OP_RANGE);
        g_parse->nodes[op].left = static_cast<int16_t>(left);
        g_parse->nodes[op].right = static_cast<int16_t>(right);
        return op;
    }
    RangeRef range;
    range.row1 = l.payload.cell.row;
    range.col1 = l.payload.cell.column;
    range.sheet1 = l.payload.cell.sheet;
    range.row2 = r.payload.cell.row;
    range.col2 = r.payload.cell.column;
    range.sheet2 = r.payload.cell.sheet;
    normalize_range(&range);
    give_back(right);
    bool own_sheet = range_sheet1(range) == g_parse->sheet && range_sheet2(range) == g_parse->sheet &&
                     !(range.sheet1 & RANGE_SHEET_ABS) && !(range.sheet2 & RANGE_SHEET_ABS) &&
                     range.row1 <= 0xffff && range.row2 <= 0xffff;
    std::memset(&l.payload, 0, sizeof l.payload);
    if (own_sheet) {
        l.kind = COMPACT_RANGE;
        FormulaCompactRange& c = l.payload.compact;
        c.row1 = static_cast<uint16_t>(range.row1);
        c.row2 = static_cast<uint16_t>(range.row2);
        c.column1 = static_cast<uint16_t>((range.col1 & COMPACT_COLUMN_MASK) |
                                          ((range.sheet1 & RANGE_ROW_ABS) ? COMPACT_ROW_ABS : 0) |
                                          ((range.sheet1 & RANGE_COL_ABS) ? COMPACT_COL_ABS : 0));
        c.column2 = static_cast<uint16_t>((range.col2 & COMPACT_COLUMN_MASK) |
                                          ((range.sheet2 & RANGE_ROW_ABS) ? COMPACT_ROW_ABS : 0) |
                                          ((range.sheet2 & RANGE_COL_ABS) ? COMPACT_COL_ABS : 0));
    } else {
        l.kind = RANGE;
        RangeRef* record = new_range_block();
        *record = range;
        l.payload.range = record;
    }
    return left;
}

// A reference-like operand: a cell, a sheet-qualified cell, a call or a
// range name. Returns -1 when the current token starts none of them (the
// caller decides what that means).
int reference_operand(bool range_right_hand_side) {
    switch (g_parse->token.code) {
    case T_CELL:
        if (is_sheet_separator(peek(1)) && peek(2) == T_CELL) return qualified_cell(false);
        // Built-ins such as LOG10 have names shaped like cell references.
        if (peek(1) == T_LPAREN) return call(true);
        return plain_cell();
    case T_NAME:
        // A "$" before a quoted sheet name marks the sheet absolute.
        if (std::strcmp(g_parse->token.text, "$") == 0 && (peek(1) == T_STRING || peek(1) == T_NAME) &&
            is_sheet_separator(peek(2))) {
            advance();
            return qualified_cell(true);
        }
        if (is_sheet_separator(peek(1)) && peek(2) == T_CELL) return qualified_cell(false);
        if (peek(1) == T_LPAREN) return call(true);
        return named_operand();
    case T_FUNCTION:
        return call(range_right_hand_side);
    case T_STRING:
        if (is_sheet_separator(peek(1))) return qualified_cell(false);
        if (range_right_hand_side) {
            int index = cell_from_text(g_parse->token.text, g_parse->token.position);
            advance();
            return index;
        }
        return -1;
    default:
        return -1;
    }
}

// An optional ".." and its right-hand side after a reference operand.
int range_tail(int left) {
    if (g_parse->token.code != T_DOT_DOT) return left;
    advance();
    int right = reference_operand(true);
    if (right < 0) fail_here(PARSE_ERR_RANGE_RHS);
    return join_range(left, right);
}

int number_node() {
    const FormulaToken& t = g_parse->token;
    double value = 0;
    int index;
    if (t.code == T_HEX_NUMBER) {
        // Lotus syntax writes numbers in decimal only: a hexadecimal literal
        // would not read back as one.
        if (g_parse->lotus) fail(PARSE_ERR_BAD_NUM, t.position);
        unsigned long long bits = 0;
        for (const char* p = t.text + 2; *p; p++) {
            bits = bits * 16 + static_cast<unsigned>(hex_digit_value(static_cast<unsigned char>(*p)));
            // A literal beyond 32 bits has no value the formula could keep.
            if (bits > 0xffffffffULL) fail(PARSE_ERR_BAD_NUM, t.position);
        }
        value = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(bits)));
        index = new_node(NUMBER);
        g_parse->nodes[index].flags |= NODE_HEXADECIMAL;
    } else {
        value = strtod_c(t.text, nullptr);
        if (!std::isfinite(value)) fail(PARSE_ERR_BAD_NUM, t.position);
        index = new_node(NUMBER);
    }
    g_parse->nodes[index].payload.number = value;
    advance();
    return index;
}

int string_node() {
    char* text = take_text();
    if (!g_parse->raw_text) {
        size_t size = std::strlen(text) + 1;
        char* decoded = static_cast<char*>(QLmalloc(size));
        unescape_c_string(decoded, text, size);
        QLfree(text);
        text = decoded;
    }
    int index;
    try {
        index = new_node(STRING);
    } catch (ParseAbort&) {
        QLfree(text);
        throw;
    }
    g_parse->nodes[index].payload.text = text;
    advance();
    return index;
}

// "#", "#{" column "}" or "#{" column "," row "}": a cell relative to the
// one being evaluated.
int relative_node() {
    int index = new_node(RELATIVE);
    g_parse->nodes[index].payload.relative.row_offset = -1;
    g_parse->nodes[index].payload.relative.column_offset = -1;
    advance();
    if (g_parse->token.code != T_LBRACE) return index;
    advance();
    int column = expression();
    g_parse->nodes[index].payload.relative.column_offset = static_cast<int16_t>(column);
    // ";" as well, since with a decimal comma "," followed by a digit is a number.
    if (g_parse->token.code == T_COMMA || g_parse->token.code == T_SEMICOLON) {
        advance();
        int row = expression();
        g_parse->nodes[index].payload.relative.row_offset = static_cast<int16_t>(row);
    }
    expect(T_RBRACE);
    return index;
}

int primary() {
    switch (g_parse->token.code) {
    case T_POUND:
        return relative_node();
    case T_LPAREN: {
        advance();
        int inner = expression();
        expect(T_RPAREN);
        g_parse->nodes[inner].flags |= NODE_PARENTHESISED;
        return inner;
    }
    case T_D_QMARK: {
        int index = new_operator(OP_INVALID_REF);
        advance();
        return index;
    }
    case T_NUMBER:
    case T_HEX_NUMBER:
        return number_node();
    case T_STRING:
        if (!is_sheet_separator(peek(1))) return string_node();
        return range_tail(qualified_cell(false));
    case T_CELL:
    case T_NAME:
    case T_FUNCTION:
        return range_tail(reference_operand(false));
    default:
        fail_here(PARSE_ERR_PRIMARY);
    }
}

// Level 14: a primary and at most one postfix percent. A "%" followed by
// the start of an operand is the remainder operator, left for level 11.
int postfix_level() {
    int operand = primary();
    if (g_parse->token.code == T_PERCENT && !is_operand_start(peek(1))) {
        int op = new_operator(OP_PERCENT);
        g_parse->nodes[op].right = static_cast<int16_t>(operand);
        advance();
        return op;
    }
    return operand;
}

// Level 13: the power operator, left-associative.
int power_level() {
    int left = postfix_level();
    while (g_parse->token.code == T_D_STAR) {
        int op = new_operator(OP_POWER);
        advance();
        int right = postfix_level();
        g_parse->nodes[op].left = static_cast<int16_t>(left);
        g_parse->nodes[op].right = static_cast<int16_t>(right);
        left = op;
    }
    return left;
}

// Level 12: at most one prefix operator, whose operand is a level-13
// expression.
int prefix_level() {
    uint32_t op;
    switch (g_parse->token.code) {
    case T_PLUS: op = OP_PLUS; break;
    case T_MINUS: op = OP_NEGATE; break;
    case T_BANG: op = OP_NOT; break;
    case T_TILDE: op = OP_BIT_NOT; break;
    default: return power_level();
    }
    int index = new_operator(op);
    advance();
    int operand = power_level();
    g_parse->nodes[index].right = static_cast<int16_t>(operand);
    return index;
}

// The operator a token stands for at a binary level (2 .. 11), or -1.
struct BinaryOperator {
    int level;
    uint32_t token;
    uint32_t op;
};

const BinaryOperator binary_operators[] = {
    {2, T_D_BAR, OP_OR},           {3, T_D_AMPERSAND, OP_AND},      {4, T_BAR, OP_BIT_OR},
    {5, T_CARET, OP_BIT_XOR},      {6, T_AMPERSAND, OP_BIT_AND},    {7, T_EQUAL, OP_EQUAL},
    {7, T_EQUAL_EQUAL, OP_EQUAL},  {7, T_BANG_EQUAL, OP_NOT_EQUAL}, {8, T_LANGLE, OP_LESS},
    {8, T_RANGLE, OP_GREATER},     {8, T_LANGLE_EQUAL, OP_LESS_EQUAL}, {8, T_RANGLE_EQUAL, OP_GREATER_EQUAL},
    {9, T_D_LANGLE, OP_SHIFT_LEFT}, {9, T_D_RANGLE, OP_SHIFT_RIGHT}, {10, T_PLUS, OP_ADD},
    {10, T_MINUS, OP_SUBTRACT},    {11, T_STAR, OP_MULTIPLY},       {11, T_SLASH, OP_DIVIDE},
    {11, T_PERCENT, OP_REMAINDER},
};

int binary_operator(int level, uint32_t code) {
    for (const BinaryOperator& b : binary_operators) {
        if (b.level == level && b.token == code) return static_cast<int>(b.op);
    }
    return -1;
}

// Levels 2 .. 11, each left-associative; the operator node is made after
// its left operand and before its right one.
int binary_level(int level) {
    if (level > 11) return prefix_level();
    int left = binary_level(level + 1);
    for (;;) {
        int op = binary_operator(level, g_parse->token.code);
        if (op < 0) return left;
        int index = new_operator(static_cast<uint32_t>(op));
        advance();
        int right = binary_level(level + 1);
        g_parse->nodes[index].left = static_cast<int16_t>(left);
        g_parse->nodes[index].right = static_cast<int16_t>(right);
        left = index;
    }
}

// One more expression inside the ones being read: every way into a nested
// expression passes here, so the depth of the parser's recursion is bounded.
struct NestingLevel {
    NestingLevel() {
        if (g_parse->depth >= MAX_FORMULA_NESTING) fail(FN_ERR_RECUR_TOO_DEEP, g_parse->token.position);
        ++g_parse->depth;
    }
    ~NestingLevel() { --g_parse->depth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// Level 1: the conditional. Both branches are full expressions, so it
// associates to the right. The "?" node and its EXTENSION node come after
// all three operands.
int expression() {
    NestingLevel level;
    int condition = binary_level(2);
    if (g_parse->token.code != T_QMARK) return condition;
    advance();
    int yes = expression();
    expect(T_COLON);
    int no = expression();
    int op = new_operator(OP_CONDITIONAL);
    int extension = new_node(EXTENSION);
    g_parse->nodes[op].left = static_cast<int16_t>(condition);
    g_parse->nodes[op].right = static_cast<int16_t>(extension);
    g_parse->nodes[extension].left = static_cast<int16_t>(yes);
    g_parse->nodes[extension].right = static_cast<int16_t>(no);
    g_parse->nodes[extension].payload.extension_owner = static_cast<int16_t>(op);
    return op;
}

// Whether the current token starts a cell of another sheet in a reference
// list: a sheet part and "!" (or "." after a name or string), then a cell.
// After a cell-shaped word only "!" counts: "E5.F6" is a range there.
bool starts_qualified_list_cell() {
    const uint32_t code = g_parse->token.code;
    if (code == T_NAME && std::strcmp(g_parse->token.text, "$") == 0)
        return (peek(1) == T_STRING || peek(1) == T_NAME) && is_sheet_separator(peek(2));
    if (code == T_CELL) return peek(1) == T_BANG && peek(2) == T_CELL;
    return (code == T_NAME || code == T_STRING) && is_sheet_separator(peek(1)) && peek(2) == T_CELL;
}

// A cell of a reference list, of this sheet or (as the printer writes a
// cell of another sheet) sheet-qualified.
int list_cell() {
    if (!starts_qualified_list_cell()) return plain_cell();
    if (g_parse->token.code == T_NAME && std::strcmp(g_parse->token.text, "$") == 0) {
        advance();
        return qualified_cell(true);
    }
    return qualified_cell(false);
}

// The reference list after "\": cells (also of other sheets), ranges of two
// cells joined by ".." or ".", range names, and "??" (a reference a move or
// copy pushed off the sheet, as the printer writes it), separated by ",";
// chained through their right links. Anything else right after the "\"
// leaves the list empty.
int reference_list() {
    int head = -1;
    int last = -1;
    for (;;) {
        int item;
        if (g_parse->token.code == T_D_QMARK) {
            item = new_operator(OP_INVALID_REF);
            advance();
        } else if (g_parse->token.code == T_CELL || starts_qualified_list_cell()) {
            item = list_cell();
            if (g_parse->token.code == T_DOT_DOT || (g_parse->token.code == T_DOT && peek(1) == T_CELL)) {
                advance();
                int second = list_cell();
                item = join_range(item, second);
            }
        } else if (g_parse->token.code == T_NAME) {
            item = named_operand();
        } else if (head < 0) {
            return -1;
        } else {
            fail_expected(T_CELL);
        }
        if (head < 0) head = item;
        else g_parse->nodes[last].right = static_cast<int16_t>(item);
        last = item;
        if (g_parse->token.code != T_COMMA) return head;
        advance();
    }
}

void discard_parse_state() {
    free_token_text(&g_parse->token);
    for (int i = 0; i < 2; i++) {
        if (g_parse->ahead_valid[i]) free_token_text(&g_parse->ahead[i]);
        g_parse->ahead_valid[i] = false;
    }
}

void empty_formula(CompiledFormula* out) {
    out->root = -1;
    out->constraint_root = -1;
    out->reference_list_head = -1;
    out->node_count = 0;
    out->generation = 0;
    out->lookups = FormulaLookups{};
    out->nodes = nullptr;
    out->comment = nullptr;
}

}  // namespace

int compile_formula(int workbook, const char* text, int sheet, CompiledFormula* out) {
    // One compile at a time: nothing a compile calls compiles again.
    static ParseState state;
    g_parse = &state;
    std::memset(&state, 0, sizeof state);
    state.workbook = workbook;
    state.sheet = sheet;
    if (Workbook* book = workbook_by_number(workbook)) {
        state.raw_text = book->raw_text != 0;
        state.lotus = book->lotus_mode != 0;
    }
    empty_formula(out);
    start_formula_scan(text);

    int root = -1, constraint = -1, list = -1;
    char* comment = nullptr;
    bool ok = true;
    try {
        advance();
        // "==" at the start is no "=" followed by an operand.
        if (state.token.code == T_EQUAL_EQUAL) fail(PARSE_ERR_PRIMARY, state.token.position + 1);
        expect(T_EQUAL);
        root = expression();
        if (state.token.code == T_SEMICOLON) {
            advance();
            constraint = expression();
        }
        if (state.token.code == T_BACKSLASH) {
            advance();
            list = reference_list();
        }
        if (state.token.code == T_COMMENT) {
            comment = take_text();
            advance();
        }
        if (state.token.code != T_END_OF_EXPR) fail_expected(T_END_OF_EXPR);
    } catch (ParseAbort&) {
        ok = false;
    }
    discard_parse_state();

    if (!ok) {
        QLfree(comment);
        for (int i = 0; i < state.count; i++) free_node_contents(state.nodes[i]);
        g_last_error = state.error;
        g_last_position = state.position;
        g_failed = 1;
        g_parse = nullptr;
        return 0;
    }
    out->root = static_cast<int16_t>(root);
    out->constraint_root = static_cast<int16_t>(constraint);
    out->reference_list_head = static_cast<int16_t>(list);
    out->node_count = static_cast<int16_t>(state.count);
    out->nodes = static_cast<FormulaNode*>(QLmalloc(sizeof(FormulaNode) * static_cast<size_t>(state.count)));
    std::memcpy(out->nodes, state.nodes, sizeof(FormulaNode) * static_cast<size_t>(state.count));
    out->comment = comment;
    g_last_error = 0;
    g_last_position = 0;
    g_failed = 0;
    g_parse = nullptr;
    return 1;
}

int last_formula_error() { return g_last_error; }
void set_last_formula_error(int number) { g_last_error = number; }
int last_formula_error_position() { return g_last_position; }
void set_last_formula_error_position(int offset) { g_last_position = offset; }
int formula_failed() { return g_failed; }
int set_formula_failed(int flag) {
    g_failed = flag;
    return flag;
}

CompiledFormula* copy_compiled_formula(const CompiledFormula* formula) {
    if (!formula) return nullptr;
    CompiledFormula* copy = static_cast<CompiledFormula*>(QLmalloc(sizeof(CompiledFormula)));
    *copy = *formula;
    copy->generation = 0;
    copy->lookups = FormulaLookups{};
    copy->comment = duplicate_string(formula->comment);
    copy->nodes = nullptr;
    if (formula->node_count > 0 && formula->nodes) {
        size_t bytes = sizeof(FormulaNode) * static_cast<size_t>(formula->node_count);
        copy->nodes = static_cast<FormulaNode*>(QLmalloc(bytes));
        std::memcpy(copy->nodes, formula->nodes, bytes);
        for (int i = 0; i < formula->node_count; i++) {
            FormulaNode& n = copy->nodes[i];
            if ((n.kind == STRING || n.kind == NAME) && n.payload.text) {
                n.payload.text = duplicate_string(n.payload.text);
            } else if (n.kind == RANGE && n.payload.range) {
                RangeRef* record = new_range_block();
                *record = *n.payload.range;
                n.payload.range = record;
            }
        }
    } else {
        copy->node_count = 0;
    }
    return copy;
}

void clear_compiled_formula(CompiledFormula* formula) {
    if (!formula) return;
    if (formula->nodes) {
        for (int i = 0; i < formula->node_count; i++) free_node_contents(formula->nodes[i]);
        QLfree(formula->nodes);
    }
    QLfree(formula->comment);
    empty_formula(formula);
}

void free_compiled_formula(CompiledFormula* formula) {
    if (!formula) return;
    clear_compiled_formula(formula);
    QLfree(formula);
}
