// The table of built-in functions and the operations every built-in uses to
// read its arguments, read cells of the workbook under evaluation, build
// bounded texts and fail.
#pragma once
#include <cstdint>

#include "formula/expr_eval.h"

struct CellRecord;

// An implementation: fills the result from the argument vector (element 0
// the count, 1 .. count the arguments, evaluated except the lazy ones).
using BuiltinEntry = void (*)(Value* result, Value* arguments);

// What a built-in returns.
enum BuiltinResultClass : uint16_t {
    RESULT_NUMBER = 0,
    RESULT_STRING = 3,
    RESULT_CELL = 6,        // a cell reference
    RESULT_REFERENCE = 7,   // a cell or range reference
    RESULT_MATRIX = 9,      // a matrix spilled into the cells right of and below the formula cell
    RESULT_ANY = 10,        // any kind of value
    RESULT_ANNOTATION = 11, // an annotation text
};

// Argument types: low 16 bits of a descriptor. They describe what a built-in
// expects; each built-in checks its own arguments.
enum BuiltinArgumentType : uint32_t {
    ARG_NUMBER = 1,   // N
    ARG_LIST = 2,     // L: list of numbers, cells or ranges
    ARG_TEXT = 3,     // T: text or reference text
    ARG_STRING = 4,   // S
    ARG_CELL = 6,     // C: cell reference or reference text
    ARG_RANGE = 7,    // R
    ARG_MATRIX = 8,   // M: numeric range or matrix
    ARG_ANY = 10,     // A
};

// Argument flags: high 16 bits of a descriptor.
enum BuiltinArgumentFlag : uint32_t {
    ARG_LAZY = 1,       // passed unevaluated as a lazy-expression value
    ARG_OPTIONAL = 2,   // may be left out
    ARG_REPEATING = 4,  // takes any number of further arguments
};

constexpr int MAX_ARGUMENT_DESCRIPTORS = 9;

constexpr uint32_t make_descriptor(uint32_t type, uint32_t flags = 0) { return type | (flags << 16); }
constexpr uint32_t descriptor_type(uint32_t descriptor) { return descriptor & 0xffff; }
constexpr uint32_t descriptor_flags(uint32_t descriptor) { return descriptor >> 16; }

// One row of the table.
struct BuiltinFunction {
    const char* name;     // upper case, as written in formulas
    BuiltinEntry entry;   // null only in the parser's rows for unknown names
    uint32_t reserved[2]; // 0
    uint16_t result_class;      // a BuiltinResultClass
    uint16_t descriptor_count;  // 0..9
    uint32_t descriptors[MAX_ARGUMENT_DESCRIPTORS];
};

constexpr int BUILTIN_FUNCTION_COUNT = 191;

// The rows, sorted by name (byte order).
extern BuiltinFunction builtin_functions[BUILTIN_FUNCTION_COUNT];

// ---- table access ----

// The row with exactly this name (byte comparison, so upper case only), or
// null; a binary search over the sorted rows.
const BuiltinFunction* find_builtin(const char* name);
// -1 when a call of the row with count arguments has too few (fewer than
// its descriptors that are not optional; a repeating one counts), 1 when
// it has too many (more than its descriptors, none repeating), else 0.
int builtin_argument_count_misfit(const BuiltinFunction* row, int count);
// Sorts the rows by name. The table is kept sorted, so nothing needs it.
void sort_builtin_table();

// The entry of every built-in not yet installed: the result is the error
// value FN_ERR_FN_NOT_INSTALLED.
void builtin_not_installed(Value* result, Value* arguments);

// ---- argument operations ----
// All work on the workbook of the evaluation in progress. The failing ones
// end the evaluation through builtin_error and do not return.

// The only argument as a number (163 unless exactly one argument; a cell
// gives its number or 0, an error cell 63; a string 0; an error its own code;
// anything else 100).
double sole_numeric_argument(Value* arguments);
// Replaces a cell reference by the cell's value; 1 for numbers, strings and
// references, 0 for ranges, lazy expressions and not-available values.
int dereference_argument(Value* value);
// The value truncated toward zero; 108 when it is beyond 32 bits.
int32_t integer_operand(double value);
// 1 and the number when the cell holds a number, else 0; an error cell fails with 63.
int numeric_cell_value(int sheet, int row, int column, double* out);
int numeric_value_of_cell(const CellRecord* cell, double* out);
// 1 and the text when the cell holds a text (buffer of 4096 bytes), else 0;
// an error cell fails with 63.
int string_cell_value(int sheet, int row, int column, char* buffer);
// Copies the text; fails with 148 when it has size - 1 characters or more.
void copy_bounded(char* buffer, const char* text, int size);
// Appends the text; fails with 148 when the result with its terminator
// would need more than size bytes.
void append_bounded(char* buffer, const char* text, int size);
// Frees the strings of the recorded argument vector and ends the evaluation
// with the message number and the current built-in's name.
[[noreturn]] void builtin_error(int message_number);
// Ends the evaluation with the error value's own number and context.
[[noreturn]] void rethrow_error_value(const Value& error);
// Frees the text of every string argument of the recorded vector and forgets it.
void free_argument_strings();
