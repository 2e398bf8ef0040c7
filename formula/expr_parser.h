// The formula parser and compiled formulas. A formula's text is compiled
// into a small header and an array of 16-byte nodes that the evaluator walks,
// the printer turns back into text and recalculation scans for references.
// The parser is a recursive-descent parser, one function per precedence
// level, reading tokens from the formula scanner with up to two tokens of
// lookahead into a fixed array of at most 200 nodes. Also here: copying and
// freeing compiled formulas and the process-wide record of the last compile
// (or evaluation) error.
#pragma once
#include <cstdint>

#include "model/range_util.h"

struct NamedRange;
struct BuiltinFunction;

// Most nodes one formula may have.
constexpr int MAX_FORMULA_NODES = 200;
// Most arguments of one call (the evaluator's argument vector has room for
// no more).
constexpr int MAX_CALL_ARGUMENTS = 100;
// Deepest nesting of expressions (parentheses, arguments, offsets, branches)
// the parser follows; deeper text fails with FN_ERR_RECUR_TOO_DEEP instead of
// running the machine stack out. Every level takes at least two characters
// of the text (an opening and a closing one), so whatever a cell's text of
// 4095 bytes nests, redundant parentheses included, fits. The compiler uses
// about 0.8 KB of stack per level in the build with AddressSanitizer (1.7 MB
// at the deepest), less without it.
constexpr int MAX_FORMULA_NESTING = 2048;

// Node kinds.
enum FormulaNodeKind : uint8_t {
    OPERATOR = 0,       // payload.op; see FormulaOperator
    NUMBER = 1,         // payload.number
    STRING = 2,         // payload.text, owned
    CELL = 3,           // payload.cell
    RANGE = 4,          // payload.range, a record of the range-record pool, owned
    COMPACT_RANGE = 5,  // payload.compact, a range on the formula's own sheet
    NAME = 6,           // payload.text; exists only while parsing
    NAMED_CELL = 7,     // payload.named, a name standing for one cell
    NAMED_RANGE = 8,    // payload.named, a name standing for a range
    FUNCTION = 9,       // payload.function; right is the first ARG node or -1
    ARG = 10,           // payload.arg_previous; left the argument, right the next ARG or -1
    RELATIVE = 11,      // payload.relative; left and right -1
    EXTENSION = 12,     // payload.extension_owner; left and right the two branches of "?"
};
constexpr int FORMULA_NODE_KINDS = 13;

// Node flag bits.
enum FormulaNodeFlag : uint8_t {
    NODE_PARENTHESISED = 1,  // the expression was written in parentheses
    NODE_HEXADECIMAL = 2,    // a number literal written in hexadecimal
    NODE_LAZY = 4,           // on ARG nodes: the argument is passed unevaluated
    NODE_RESERVED = 8,       // always clear
};

// Operator codes, the payload of OPERATOR nodes. Binary operators have their
// operands in left and right; prefix and postfix operators have theirs in
// right (left -1); "?" has the condition in left and its EXTENSION node in
// right; "??" has no operand.
enum FormulaOperator : uint32_t {
    OP_ADD = 0,            // +
    OP_SUBTRACT = 1,       // -
    OP_PLUS = 2,           // + prefix
    OP_NEGATE = 3,         // - prefix
    OP_MULTIPLY = 4,       // *
    OP_DIVIDE = 5,         // /
    OP_POWER = 6,          // **
    OP_REMAINDER = 7,      // %
    OP_AND = 8,            // &&
    OP_OR = 9,             // ||
    OP_NOT = 10,           // ! prefix
    OP_BIT_AND = 11,       // & (also text concatenation)
    OP_BIT_OR = 12,        // |
    OP_BIT_XOR = 13,       // ^
    OP_BIT_NOT = 14,       // ~ prefix
    OP_SHIFT_LEFT = 15,    // <<
    OP_SHIFT_RIGHT = 16,   // >>
    OP_EQUAL = 17,         // == (= is accepted too)
    OP_NOT_EQUAL = 18,     // != (<> is accepted too)
    OP_LESS = 19,          // <
    OP_GREATER = 20,       // >
    OP_LESS_EQUAL = 21,    // <=
    OP_GREATER_EQUAL = 22, // >=
    OP_CONDITIONAL = 23,   // ? :
    OP_RANGE = 24,         // .. between operands that are not both cells
    OP_PERCENT = 25,       // % postfix
    OP_INVALID_REF = 26,   // ?? (an operand)
};
constexpr int FORMULA_OPERATORS = 27;

// Bits of the column words of a COMPACT_RANGE node.
constexpr uint16_t COMPACT_COLUMN_MASK = 0x1fff;
constexpr uint16_t COMPACT_ROW_ABS = 0x2000;
constexpr uint16_t COMPACT_COL_ABS = 0x4000;
// On the first column word only: the range was written as one cell (kept
// when a name standing for one cell is turned into a plain operand).
constexpr uint16_t COMPACT_SINGLE_CELL = 0x8000;

struct FormulaCellOperand {
    int32_t row;
    uint16_t column;
    uint16_t sheet;  // sheet in bits 0-11, RANGE_ROW_ABS, RANGE_COL_ABS, RANGE_SHEET_ABS
};

struct FormulaCompactRange {
    uint16_t row1;
    uint16_t column1;  // column in bits 0-12, COMPACT_ROW_ABS, COMPACT_COL_ABS (, COMPACT_SINGLE_CELL)
    uint16_t row2;
    uint16_t column2;  // column in bits 0-12, COMPACT_ROW_ABS, COMPACT_COL_ABS
};

// The range of a compact node with both corners on the sheet, its absolute
// flags and single-cell mark carried over.
inline RangeRef compact_range_on_sheet(const FormulaCompactRange& c, int sheet) {
    RangeRef r{};
    r.row1 = c.row1;
    r.row2 = c.row2;
    r.col1 = static_cast<uint16_t>(c.column1 & COMPACT_COLUMN_MASK);
    r.col2 = static_cast<uint16_t>(c.column2 & COMPACT_COLUMN_MASK);
    r.sheet1 = static_cast<uint16_t>(sheet | ((c.column1 & COMPACT_ROW_ABS) ? RANGE_ROW_ABS : 0) |
                                     ((c.column1 & COMPACT_COL_ABS) ? RANGE_COL_ABS : 0) |
                                     ((c.column1 & COMPACT_SINGLE_CELL) ? RANGE_SINGLE_CELL : 0));
    r.sheet2 = static_cast<uint16_t>(sheet | ((c.column2 & COMPACT_ROW_ABS) ? RANGE_ROW_ABS : 0) |
                                     ((c.column2 & COMPACT_COL_ABS) ? RANGE_COL_ABS : 0));
    return r;
}

struct FormulaRelative {
    int16_t row_offset;     // node of the row-offset expression or -1
    int16_t column_offset;  // node of the column-offset expression or -1
};

union FormulaPayload {
    uint32_t op;
    double number;
    char* text;
    FormulaCellOperand cell;
    RangeRef* range;
    FormulaCompactRange compact;
    NamedRange* named;
    const BuiltinFunction* function;
    int16_t arg_previous;     // the previous ARG node, for the first the FUNCTION node
    FormulaRelative relative;
    int16_t extension_owner;  // the "?" OPERATOR node
};
static_assert(sizeof(FormulaPayload) == 8, "a node payload is 8 bytes");

// One node: kind, flags, left and right take 6 bytes, then 2 bytes of
// padding keep the 8-byte payload aligned, so a node is 16 bytes on 32- and
// 64-bit machines alike.
struct FormulaNode {
    uint8_t kind;
    uint8_t flags;
    int16_t left;
    int16_t right;
    FormulaPayload payload;
};
static_assert(sizeof(FormulaNode) == 16, "a formula node is 16 bytes");

// The cells that the first single-cell references of a formula (CELL and
// NAMED_CELL nodes outside the constraint, in node order) were last found
// to hold, so that the natural-order walk reaches them again without a hash
// lookup. They stand only while the workbook's cell stamp is still the one
// they were found under (no record linked into or taken out of its hash
// since), and each is used only for the position it was found at.
constexpr int FORMULA_LOOKUPS = 2;
struct FormulaLookups {
    uint32_t stamp;                   // the workbook's cell stamp; 0 for none
    uint32_t cells[FORMULA_LOOKUPS];  // record handles, 0 when not known
};

struct CompiledFormula {
    int16_t root;                 // root node of the value expression
    int16_t constraint_root;      // root node of the constraint, -1 when none
    int16_t reference_list_head;  // first item of the reference list, -1 when none
    int16_t node_count;           // at most MAX_FORMULA_NODES
    uint32_t generation;          // recalculation generation last brought up to date
    FormulaLookups lookups;       // kept by the recalculation walk; empty in a new or copied formula
    FormulaNode* nodes;           // exactly node_count nodes, owned
    char* comment;                // the text after "//", owned, or null
};

// Compiles the text (beginning with "=") of a formula on the given sheet.
// 1 on success with out filled (an exactly sized node array); 0 on failure
// with out emptied (root, constraint root and reference-list head -1, no
// nodes, no comment). Both ways the last-error record is set.
int compile_formula(int workbook, const char* text, int sheet, CompiledFormula* out);

// The last compile or evaluation error: message number (0 = none), the byte
// offset of a compile error in the formula text, and the failure flag that
// a failed compile or evaluation sets.
int last_formula_error();
void set_last_formula_error(int number);
int last_formula_error_position();
void set_last_formula_error_position(int offset);
int formula_failed();
int set_formula_failed(int flag);

// A newly allocated deep copy: node array, STRING and NAME texts, RANGE
// records (new records of the pool) and the comment; the rows of the
// built-in table and the NamedRange records stay shared. Null for null. The
// copy's generation stamp is 0 and its lookups are empty.
CompiledFormula* copy_compiled_formula(const CompiledFormula* formula);
// Frees what the formula owns (texts, RANGE records back to the pool, node
// array, comment) and the header itself. Null is allowed.
void free_compiled_formula(CompiledFormula* formula);
// Frees what a header owns but not the header, and leaves it empty.
void clear_compiled_formula(CompiledFormula* formula);
