/*
 * Answers yes/no questions about a formula's node array, prints the array to standard output for
 * inspection, and edits text in place. The scans and the dump walk the array by index and do not
 * follow the tree links, so nodes of the value expression, the constraint and the reference list
 * are treated alike. The dump gets its reference texts from the formula printer and the range
 * helpers. Nothing here changes or frees a node.
 */
#include "formula/expr_util.h"

#include <cstdio>
#include <cstring>

#include "formula/expr_parser.h"
#include "formula/expr_print.h"
#include "formula/functions.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/range_util.h"

namespace {

// Indexed by FormulaNodeKind, so the order must match the enum; a missing entry would leave a null
// pointer at the end.
const char* const kind_names[FORMULA_NODE_KINDS] = {
    "OPERATOR", "NUMBER",      "STRING", "CELL", "RANGE", "COMPACT_RANGE", "NAME",
    "NAMED_CELL", "NAMED_RANGE", "FUNCTION", "ARG", "RELATIVE", "EXTENSION",
};

bool is_reference_kind(int kind) {
    return kind == CELL || kind == RANGE || kind == COMPACT_RANGE || kind == NAMED_CELL || kind == NAMED_RANGE;
}

// The range of a compact node with both corners on sheet 1, for display.
RangeRef compact_as_range(const FormulaCompactRange& c) {
    RangeRef r;
    r.row1 = c.row1;
    r.row2 = c.row2;
    r.col1 = static_cast<uint16_t>(c.column1 & COMPACT_COLUMN_MASK);
    r.col2 = static_cast<uint16_t>(c.column2 & COMPACT_COLUMN_MASK);
    // The flags move from the column word to the sheet word: a column1 of 0x4003 gives column 3
    // and RANGE_COL_ABS here. The single-cell mark is dropped.
    r.sheet1 = static_cast<uint16_t>(1 | ((c.column1 & COMPACT_ROW_ABS) ? RANGE_ROW_ABS : 0) |
                                     ((c.column1 & COMPACT_COL_ABS) ? RANGE_COL_ABS : 0));
    r.sheet2 = static_cast<uint16_t>(1 | ((c.column2 & COMPACT_ROW_ABS) ? RANGE_ROW_ABS : 0) |
                                     ((c.column2 & COMPACT_COL_ABS) ? RANGE_COL_ABS : 0));
    return r;
}

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

int formula_has_references(const FormulaNode* nodes, int count) {
    for (int i = 0; nodes && i < count; i++) {
        if (is_reference_kind(nodes[i].kind)) return 1;
    }
    return 0;
}

// Only the kind is tested, so a FUNCTION node with a null function pointer counts too.
int formula_has_builtin_calls(const FormulaNode* nodes, int count) {
    for (int i = 0; nodes && i < count; i++) {
        if (nodes[i].kind == FUNCTION) return 1;
    }
    return 0;
}

// The bounds check matters because the dump passes the raw kind byte: 13 or more gives "?" instead
// of reading past the table.
const char* formula_node_kind_name(int kind) {
    return kind >= 0 && kind < FORMULA_NODE_KINDS ? kind_names[kind] : "?";
}

// The node must not be null. The payload is a union, so the kind decides which member may be read.
void dump_formula_node(const FormulaNode* node, int index) {
    const FormulaNode& n = *node;
    std::printf("ebuf[%d]:  type=%s  left=%d  right=%d  parens=%d  hex=%d", index, formula_node_kind_name(n.kind),
                n.left, n.right, (n.flags & NODE_PARENTHESISED) ? 1 : 0, (n.flags & NODE_HEXADECIMAL) ? 1 : 0);
    std::printf("  lazy=%d  safe=%d", (n.flags & NODE_LAZY) ? 1 : 0, (n.flags & NODE_RESERVED) ? 1 : 0);
    switch (n.kind) {
    case OPERATOR:
        std::printf("  op=%d", static_cast<int>(n.payload.op));
        break;
    case NUMBER:
        // Prints six decimals, so 0.0000001 shows as 0.000000.
        std::printf("  num=%lf", n.payload.number);
        break;
    case STRING:
        std::printf("  string=%s", or_empty(n.payload.text));
        break;
    case CELL: {
        // Seen from no sheet, so that the cell's own sheet is shown.
        char text[64];
        print_cell_operand(0, 0, &n.payload.cell, text, sizeof text);
        std::printf("  cell=%s", text);
        break;
    }
    case RANGE:
        std::printf("  range=%s", n.payload.range ? or_empty(range_text(0, *n.payload.range, 0)) : "");
        break;
    case COMPACT_RANGE:
        std::printf("  range=%s", or_empty(range_text(0, compact_as_range(n.payload.compact), 1)));
        break;
    case NAME:
        std::printf("  name=%s", or_empty(n.payload.text));
        break;
    case NAMED_CELL:
        std::printf("  named_cell=%s", n.payload.named ? or_empty(n.payload.named->name) : "");
        break;
    case NAMED_RANGE:
        std::printf("  named_range=%s", n.payload.named ? or_empty(n.payload.named->name) : "");
        break;
    case FUNCTION:
        std::printf("  func=%s", n.payload.function ? or_empty(n.payload.function->name) : "");
        break;
    case ARG:
        std::printf("  arg=%d", n.payload.arg_previous);
        break;
    case RELATIVE:
        // These are node indexes of the offset expressions, or -1, not distances in rows and
        // columns.
        std::printf("  dr=%d  dc=%d", n.payload.relative.row_offset, n.payload.relative.column_offset);
        break;
    case EXTENSION:
        std::printf("  ext=%d", n.payload.extension_owner);
        break;
    default:
        break;
    }
    std::printf("\n");
}

void dump_formula(const FormulaNode* nodes, int count) {
    // The index printed is the one that left and right refer to, so links can be followed by eye.
    for (int i = 0; nodes && i < count; i++) dump_formula_node(&nodes[i], i);
    std::printf("\n");
}

char* uppercase_text(char* text) {
    if (!text) return text;
    // Read as unsigned so that bytes from 128 up do not reach the character tests as negative
    // values.
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++) {
        if (is_lower_char(*p)) *p = upper_case_char(*p);
    }
    return text;
}

char* lowercase_text(char* text) {
    if (!text) return text;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++) {
        if (is_upper_char(*p)) *p = lower_case_char(*p);
    }
    return text;
}

// Shortens the text in place, so it must be writable. The first character stays even if blank: "ab
// " becomes "ab", but three blanks become one.
char* strip_trailing_blanks(char* text) {
    if (!text) return text;
    size_t length = std::strlen(text);
    while (length > 1 && is_blank_char(static_cast<unsigned char>(text[length - 1]))) length--;
    text[length] = '\0';
    return text;
}
