#include "formula/expr_print.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/settings.h"

namespace {

// The display settings, taken on the first print and kept.
bool g_settings_loaded = false;
bool g_lower_case = false;
bool g_at_sign = true;

void load_display_settings() {
    if (g_settings_loaded) return;
    const Settings* s = settings_record();
    g_lower_case = s->displayLowerCase != 0;
    g_at_sign = s->displayAtSign != 0;
    g_settings_loaded = true;
}

// What one print needs to know of the workbook.
struct PrintContext {
    int workbook;
    int sheet;
    bool lotus;
    bool raw_text;
    bool allow_dot;
    char decimal;    // the workbook's decimal character
    char separator;  // between arguments: ";" with a decimal comma, else ","
};

PrintContext print_context(int workbook, int sheet) {
    load_display_settings();
    PrintContext c{workbook, sheet, false, false, false, '.', ','};
    if (Workbook* book = workbook_by_number(workbook)) {
        c.lotus = book->lotus_mode != 0;
        c.raw_text = book->raw_text != 0;
        c.allow_dot = book->allow_named_range_period != 0;
        if (book->number_locale.decimal_point[0]) c.decimal = book->number_locale.decimal_point[0];
    }
    // Lotus mode refuses ";".
    c.separator = c.decimal == ',' && !c.lotus ? ';' : ',';
    return c;
}

// A bounded writer: text goes in while there is room (one byte is kept for
// the terminator); length counts everything asked for.
struct Writer {
    char* out;
    char* end;
    size_t length;
    char last;  // the last character asked for, written or not (0 at the start)
};

void put(Writer& w, char c) {
    if (w.out + 1 < w.end) *w.out++ = c;
    w.length++;
    w.last = c;
}

void put(Writer& w, const char* text) {
    if (!text) return;
    for (; *text; text++) put(w, *text);
}

void terminate(Writer& w) {
    if (w.out < w.end) *w.out = '\0';
}

// A reference text; in Lotus mode, where "!" is refused, the sheet parts
// are joined to their cells with "." instead.
void put_reference(Writer& w, const char* text, bool lotus) {
    if (!text) return;
    bool quoted = false;
    for (const char* p = text; *p; p++) {
        if (quoted && *p == '\\' && p[1]) {
            put(w, *p++);
            put(w, *p);
            continue;
        }
        if (*p == '"') quoted = !quoted;
        put(w, (lotus && !quoted && *p == '!') ? '.' : *p);
    }
}

const char* const native_spelling[FORMULA_OPERATORS] = {
    "+", "-", "+", "-", "*", "/", "**", "%", "&&", "||", "!", "&", "|", "^",
    "~", "<<", ">>", "==", "!=", "<", ">", "<=", ">=", "?", "..", "%", "??",
};

const char* operator_spelling(uint32_t op, bool lotus) {
    if (op >= FORMULA_OPERATORS) return "";
    if (lotus) {
        switch (op) {
        case OP_POWER: return "^";
        case OP_AND: return "#AND#";
        case OP_OR: return "#OR#";
        case OP_NOT: return "#NOT#";
        case OP_BIT_XOR: return "/*XOR*/";
        case OP_EQUAL: return "=";
        case OP_NOT_EQUAL: return "<>";
        case OP_INVALID_REF: return "ERR";
        default: break;
        }
    }
    return native_spelling[op];
}

// Characters of the words the scanner reads: digits, letters (every byte
// from 160 up) and "$" and "_".
bool is_word_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 160 || c == '$' ||
           c == '_';
}

// 1 when the scanner reads the name back as a word (a name or a cell-shaped
// word) that a "(" after it makes a call.
bool reads_as_word(const char* name) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    if (!*p || (*p >= '0' && *p <= '9')) return false;
    for (; *p; p++) {
        if (!is_word_char(*p)) return false;
    }
    return true;
}

// 1 when the scanner reads "@" and the name back as one function token:
// digits, letters, "$", "@" and "_" only (the empty name too).
bool reads_as_function_token(const char* name) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
        if (!is_word_char(*p) && *p != '@') return false;
    }
    return true;
}

void print_node(Writer& w, const PrintContext& c, const FormulaNode* nodes, int index);

void print_number(Writer& w, const PrintContext& c, const FormulaNode& n) {
    char text[64];
    double value = n.payload.number;
    if ((n.flags & NODE_HEXADECIMAL) && !c.lotus) {
        uint32_t bits = 0;
        if (value > -2147483649.0 && value < 4294967296.0) bits = static_cast<uint32_t>(static_cast<int64_t>(value));
        std::snprintf(text, sizeof text, "0x%X", bits);
    } else {
        snprintf_c(text, sizeof text, "%.15lg", value);
        // Fifteen digits do not tell every double from its neighbours (nor
        // keep a number near the largest double below infinity): a number
        // they do not read back as gets the seventeen that always do.
        if (strtod_c(text, nullptr) != value) snprintf_c(text, sizeof text, "%.17lg", value);
        if (c.decimal != '.') {
            if (char* p = std::strchr(text, '.')) *p = c.decimal;
        }
    }
    put(w, text);
}

void print_string(Writer& w, const PrintContext& c, const char* text) {
    put(w, '"');
    if (c.raw_text || !text) {
        put(w, text);
    } else {
        size_t size = std::strlen(text) * C_ESCAPE_GROWTH + 1;
        char* escaped = static_cast<char*>(QLmalloc(size));
        escape_c_string(escaped, text, 1, size);
        put(w, escaped);
        QLfree(escaped);
    }
    put(w, '"');
}

void print_range(Writer& w, const PrintContext& c, const RangeRef& r) {
    put_reference(w, range_text(c.workbook, r, c.sheet), c.lotus);
}

RangeRef compact_range_on(const FormulaCompactRange& k, int sheet) {
    RangeRef r;
    r.row1 = k.row1;
    r.row2 = k.row2;
    r.col1 = static_cast<uint16_t>(k.column1 & COMPACT_COLUMN_MASK);
    r.col2 = static_cast<uint16_t>(k.column2 & COMPACT_COLUMN_MASK);
    uint16_t s = static_cast<uint16_t>(sheet & RANGE_SHEET_MASK);
    r.sheet1 = static_cast<uint16_t>(s | ((k.column1 & COMPACT_ROW_ABS) ? RANGE_ROW_ABS : 0) |
                                     ((k.column1 & COMPACT_COL_ABS) ? RANGE_COL_ABS : 0) |
                                     ((k.column1 & COMPACT_SINGLE_CELL) ? RANGE_SINGLE_CELL : 0));
    r.sheet2 = static_cast<uint16_t>(s | ((k.column2 & COMPACT_ROW_ABS) ? RANGE_ROW_ABS : 0) |
                                     ((k.column2 & COMPACT_COL_ABS) ? RANGE_COL_ABS : 0));
    return r;
}

// A call. The name is spelled as displayed ("@" and lower case by the
// settings) when the scanner reads that spelling back as the name: with the
// "@" when it is made of the characters of a function token, without it
// when it is also a word (else the "@" is written anyway, as for the
// built-in "@" or a name of digits). A name of a call that is not a built-in
// may hold any character: it is written in single quotes, as a quoted range
// name is, and always with its parentheses, which make it a call. A call
// without arguments written with "@" has no parentheses unless they are
// required, on the right of "..".
void print_function(Writer& w, const PrintContext& c, const FormulaNode* nodes, const FormulaNode& n,
                    bool parentheses_required) {
    const char* name = n.payload.function ? n.payload.function->name : "";
    size_t size = std::strlen(name) + 4;
    char* spelled = static_cast<char*>(QLmalloc(size));
    spell_builtin_name(spelled, size, name, 0);
    bool quoted = !reads_as_function_token(name);
    if (quoted) {
        // The spelling without the "@", quoted like a range name.
        const char* bare = g_at_sign ? spelled + 1 : spelled;
        put(w, '\'');
        for (const char* p = bare; *p; p++) {
            if (*p == '\\' || *p == '\'') put(w, '\\');
            put(w, *p);
        }
        put(w, '\'');
    } else {
        if (!g_at_sign && !reads_as_word(name)) put(w, '@');
        put(w, spelled);
    }
    QLfree(spelled);
    if (n.right >= 0) {
        put(w, '(');
        print_node(w, c, nodes, n.right);
        put(w, ')');
    } else if (!g_at_sign || quoted || parentheses_required) {
        put(w, "()");
    }
}

void print_arguments(Writer& w, const PrintContext& c, const FormulaNode* nodes, int index) {
    bool first = true;
    // The chain is bounded by the node limit; the count guards a damaged one.
    for (int guard = 0; index >= 0 && guard < MAX_FORMULA_NODES; guard++) {
        const FormulaNode& arg = nodes[index];
        if (arg.kind != ARG) break;
        if (!first) {
            put(w, c.separator);
            // Lotus mode refuses ";": with a decimal comma its arguments are
            // separated by "," and a blank, so that a digit after the comma
            // does not make it a decimal comma.
            if (c.lotus && c.decimal == ',') put(w, ' ');
        }
        first = false;
        print_node(w, c, nodes, arg.left);
        index = arg.right;
    }
}

// 1 when the text of the node begins with the invalid reference "??".
bool first_is_invalid_reference(const FormulaNode* nodes, int index) {
    for (int guard = 0; index >= 0 && index < MAX_FORMULA_NODES && guard < MAX_FORMULA_NODES; guard++) {
        const FormulaNode& n = nodes[index];
        if (n.flags & NODE_PARENTHESISED) return false;
        if (n.kind == EXTENSION) {
            index = n.left;
            continue;
        }
        if (n.kind != OPERATOR) return false;
        switch (n.payload.op) {
        case OP_INVALID_REF: return true;
        case OP_PLUS:
        case OP_NEGATE:
        case OP_NOT:
        case OP_BIT_NOT: return false;
        case OP_PERCENT: index = n.right; break;
        default: index = n.left; break;
        }
    }
    return false;
}

void print_operator(Writer& w, const PrintContext& c, const FormulaNode* nodes, const FormulaNode& n) {
    uint32_t op = n.payload.op;
    const char* spelling = operator_spelling(op, c.lotus);
    switch (op) {
    case OP_PLUS:
    case OP_NEGATE:
    case OP_NOT:
    case OP_BIT_NOT:
        put(w, spelling);
        print_node(w, c, nodes, n.right);
        break;
    case OP_PERCENT:
        print_node(w, c, nodes, n.right);
        put(w, spelling);
        break;
    case OP_INVALID_REF:
        put(w, spelling);
        break;
    case OP_CONDITIONAL:
        print_node(w, c, nodes, n.left);
        put(w, spelling);
        // "?" and a branch starting with "??" would read as "??" and "?".
        if (first_is_invalid_reference(nodes, n.right)) put(w, ' ');
        print_node(w, c, nodes, n.right);
        break;
    case OP_RANGE:
        print_node(w, c, nodes, n.left);
        // With periods allowed in names, a word before ".." would take the
        // dots into itself.
        if (c.allow_dot && (is_word_char(static_cast<unsigned char>(w.last)) || w.last == '.')) put(w, ' ');
        put(w, spelling);
        if (n.right >= 0 && nodes[n.right].kind == FUNCTION && !(nodes[n.right].flags & NODE_PARENTHESISED))
            print_function(w, c, nodes, nodes[n.right], true);
        else
            print_node(w, c, nodes, n.right);
        break;
    default:
        print_node(w, c, nodes, n.left);
        put(w, spelling);
        print_node(w, c, nodes, n.right);
        break;
    }
}

void print_node(Writer& w, const PrintContext& c, const FormulaNode* nodes, int index) {
    if (!nodes || index < 0 || index >= MAX_FORMULA_NODES) return;
    const FormulaNode& n = nodes[index];
    bool parens = n.flags & NODE_PARENTHESISED;
    if (parens) put(w, '(');
    switch (n.kind) {
    case OPERATOR:
        print_operator(w, c, nodes, n);
        break;
    case NUMBER:
        print_number(w, c, n);
        break;
    case STRING:
        print_string(w, c, n.payload.text);
        break;
    case CELL: {
        size_t size = sheet_prefix_size(c.workbook, n.payload.cell.sheet & RANGE_SHEET_MASK) + 32;
        char* text = static_cast<char*>(QLmalloc(size));
        if (cell_reference_text(c.workbook, c.sheet, &n.payload.cell, text, size)) put_reference(w, text, c.lotus);
        QLfree(text);
        break;
    }
    case RANGE:
        if (n.payload.range) print_range(w, c, *n.payload.range);
        break;
    case COMPACT_RANGE:
        print_range(w, c, compact_range_on(n.payload.compact, c.sheet));
        break;
    case NAME:
        put(w, quote_range_name(n.payload.text ? n.payload.text : "", c.allow_dot));
        break;
    case NAMED_CELL:
    case NAMED_RANGE:
        if (n.payload.named) put(w, quote_range_name(n.payload.named->name, c.allow_dot));
        break;
    case FUNCTION:
        print_function(w, c, nodes, n, false);
        break;
    case ARG:
        print_arguments(w, c, nodes, index);
        break;
    case RELATIVE:
        put(w, '#');
        if (n.payload.relative.column_offset >= 0) {
            put(w, '{');
            print_node(w, c, nodes, n.payload.relative.column_offset);
            if (n.payload.relative.row_offset >= 0) {
                put(w, c.separator);
                print_node(w, c, nodes, n.payload.relative.row_offset);
            }
            put(w, '}');
        }
        break;
    case EXTENSION:
        print_node(w, c, nodes, n.left);
        put(w, ':');
        print_node(w, c, nodes, n.right);
        break;
    default:
        break;
    }
    if (parens) put(w, ')');
}

// The reference list in chain order, separated by ",".
void print_reference_list(Writer& w, const PrintContext& c, const CompiledFormula& f) {
    int index = f.reference_list_head;
    for (int guard = 0; index >= 0 && index < f.node_count && guard < f.node_count; guard++) {
        if (guard > 0) put(w, ',');
        // The items are operands whose right link is the chain, which
        // printing an operand does not follow.
        int next = f.nodes[index].right;
        print_node(w, c, f.nodes, index);
        index = next;
    }
}

}  // namespace

void reload_formula_display_settings() {
    g_settings_loaded = false;
    load_display_settings();
}

char* spell_builtin_name(char* out, size_t out_size, const char* name, int with_parentheses) {
    load_display_settings();
    Writer w{out, out + out_size, 0, 0};
    if (out_size == 0) return out;
    if (g_at_sign) put(w, '@');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; p++) {
        put(w, static_cast<char>(g_lower_case && is_upper_char(*p) ? lower_case_char(*p) : *p));
    }
    if (with_parentheses && !g_at_sign) put(w, "()");
    terminate(w);
    return out;
}

int print_cell_operand(int workbook, int current_sheet, const FormulaCellOperand* cell, char* out, size_t out_size) {
    return cell_reference_text(workbook, current_sheet, cell, out, out_size);
}

char* print_formula_node(int workbook, int current_sheet, const FormulaNode* nodes, int index, char* out,
                         char* end) {
    if (!out || end <= out) return out;
    Writer w{out, end, 0, 0};
    print_node(w, print_context(workbook, current_sheet), nodes, index);
    terminate(w);
    return w.out;
}

size_t print_formula(int workbook, int current_sheet, const CompiledFormula* formula, char* out, size_t out_size) {
    Writer w{out, out + out_size, 0, 0};
    if (!formula) {
        if (out_size) out[0] = '\0';
        return 0;
    }
    PrintContext c = print_context(workbook, current_sheet);
    put(w, '=');
    if (formula->nodes) print_node(w, c, formula->nodes, formula->root);
    if (formula->nodes && formula->constraint_root >= 0) {
        put(w, ';');
        print_node(w, c, formula->nodes, formula->constraint_root);
    }
    if (!c.lotus && formula->nodes && formula->reference_list_head >= 0) {
        put(w, '\\');
        print_reference_list(w, c, *formula);
    }
    if (!c.lotus && formula->comment) {
        put(w, "//");
        put(w, formula->comment);
    }
    terminate(w);
    return w.length;
}

std::string print_formula_text(int workbook, int current_sheet, const CompiledFormula* formula) {
    std::vector<char> out(1024);
    const size_t length = print_formula(workbook, current_sheet, formula, out.data(), out.size());
    if (length >= out.size()) {
        out.resize(length + 1);
        print_formula(workbook, current_sheet, formula, out.data(), out.size());
    }
    return out.data();
}
