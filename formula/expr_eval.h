// The evaluator of compiled formulas and its typed value.
#pragma once
#include <cstdint>

#include "model/range_util.h"

struct FormulaNode;

// ---- the typed value of evaluation ----
// A tag followed by a payload chosen by the tag.

enum ValueTag : uint32_t {
    VAL_NUMBER = 0,         // number: a double
    VAL_STRING = 1,         // string: a heap text owned by the value
    VAL_RANGE = 2,          // range: a RangeRef
    VAL_CELL = 3,           // cell reference: row, column, sheet word
    VAL_LAZY = 4,           // lazy expression: an argument left unevaluated
    VAL_NOT_AVAILABLE = 5,  // a reference resolved to a "not available" cell
    VAL_ERROR = 6,          // error: message number and the raising built-in's name
};

// Payload of a cell reference. The sheet word has the sheet in bits 0..11
// and the absolute flags in bits 12..14, as in a RangeRef corner.
struct ValueCell {
    int32_t row;
    uint16_t column;
    uint16_t sheet;
};

// Payload of a lazy expression: the node array and the index of the
// argument's expression in it.
struct ValueLazy {
    FormulaNode* nodes;
    int16_t index;
};

// Payload of an error: the message number and the name of the built-in that
// raised it (null when none).
struct ValueError {
    uint32_t code;
    const char* context;
};

struct Value {
    uint32_t tag;  // a ValueTag
    union {
        double number;      // VAL_NUMBER
        char* text;         // VAL_STRING
        RangeRef range;     // VAL_RANGE
        ValueCell cell;     // VAL_CELL
        ValueLazy lazy;     // VAL_LAZY
        ValueError error;   // VAL_ERROR
        uint32_t count;     // element 0 of an argument vector: the number of arguments
    };
};
// The payload is 16 bytes (a RangeRef; an error's number and name pointer).
// With 4-byte pointers and 4-byte aligned doubles the record is 20 bytes;
// on a 64-bit target the payload holds pointers and doubles and so is 8-byte
// aligned, which puts 4 bytes of padding after the tag: 24 bytes is the
// smallest the members allow without packing (packing would misalign the
// double and the pointers for every access through their addresses).
static_assert(sizeof(void*) == 8 ? sizeof(Value) == 24 : sizeof(Value) == 20,
              "Value is a tag and a 16-byte payload");

// The argument vector of a built-in call: element 0 holds the count, elements
// 1 .. count the arguments. 100 arguments is the parser's limit.
constexpr int MAX_BUILTIN_ARGUMENTS = 100;
constexpr int ARGUMENT_VECTOR_SIZE = MAX_BUILTIN_ARGUMENTS + 1;

inline int argument_count(const Value* arguments) { return static_cast<int>(arguments[0].count); }
inline void set_argument_count(Value* arguments, int count) {
    arguments[0].tag = VAL_NUMBER;
    arguments[0].count = static_cast<uint32_t>(count);
}

inline void set_number_value(Value& v, double number) {
    v.tag = VAL_NUMBER;
    v.number = number;
}
// The value takes ownership of the text (a heap copy).
inline void set_string_value(Value& v, char* text) {
    v.tag = VAL_STRING;
    v.text = text;
}
inline void set_range_value(Value& v, const RangeRef& range) {
    v.tag = VAL_RANGE;
    v.range = range;
}
inline void set_cell_value(Value& v, int32_t row, uint16_t column, uint16_t sheet) {
    v.tag = VAL_CELL;
    v.cell.row = row;
    v.cell.column = column;
    v.cell.sheet = sheet;
}
inline void set_lazy_value(Value& v, FormulaNode* nodes, int16_t index) {
    v.tag = VAL_LAZY;
    v.lazy.nodes = nodes;
    v.lazy.index = index;
}
inline void set_not_available_value(Value& v) {
    v.tag = VAL_NOT_AVAILABLE;
    v.number = 0;
}
inline void set_error_value(Value& v, uint32_t code, const char* context) {
    v.tag = VAL_ERROR;
    v.error.code = code;
    v.error.context = context;
}

inline bool value_is_number(const Value& v) { return v.tag == VAL_NUMBER; }
inline bool value_is_string(const Value& v) { return v.tag == VAL_STRING; }
inline bool value_is_range(const Value& v) { return v.tag == VAL_RANGE; }
inline bool value_is_cell(const Value& v) { return v.tag == VAL_CELL; }
inline bool value_is_lazy(const Value& v) { return v.tag == VAL_LAZY; }
inline bool value_is_not_available(const Value& v) { return v.tag == VAL_NOT_AVAILABLE; }
inline bool value_is_error(const Value& v) { return v.tag == VAL_ERROR; }

// Installs the handler of SIGFPE; called once at start-up.
void install_float_exception_trap();
