// The evaluator of compiled formulas: the typed value of evaluation, the
// process-wide evaluation context, protected evaluations with their
// non-local error exit, operand conversions, the operators and the call of
// built-ins, and the evaluation of formula cells, constraints and texts.
//
// Errors inside an evaluation do not return through every level: the code
// that finds one calls abort_evaluation, which throws EvaluationAbort; the
// innermost protected evaluation (evaluate_expression, evaluate_formula,
// evaluate_node_trapping and the entries built on them) catches it and turns
// it into an error Value. Every evaluator frame between the two keeps what it
// owns where the protected evaluation finds it (held texts, the argument
// vectors of calls in progress, the temporary slots), so that an abort
// leaks nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "model/range_util.h"

struct FormulaNode;
struct CellRecord;
struct CellValue;

// ---- the typed value of evaluation ----
// A 32-bit tag followed by a 16-byte payload chosen by the tag: 20 bytes.

enum ValueTag : uint32_t {
    VAL_NUMBER = 0,         // number: a double
    VAL_STRING = 1,         // string: a heap text owned by the value
    VAL_RANGE = 2,          // range: a RangeRef
    VAL_CELL = 3,           // cell reference: row, column, sheet word
    VAL_LAZY = 4,           // lazy expression: an argument left unevaluated
    VAL_NOT_AVAILABLE = 5,  // a reference resolved to a "not available" cell
    VAL_ERROR = 6,          // error: message number and the raising built-in's name
};

// The record keeps the tag and the 16-byte payload in 20 bytes on 64-bit
// machines too, so its alignment is 4 and the doubles and pointers of the
// payload may lie on 4-byte boundaries. They are therefore not stored as
// double and pointer objects but as 8 bytes that convert to and from them
// (copied in and out): v.number = x, double d = v.number, v.text[0] and
// QLfree(v.text) read and write as usual, and since no misaligned double or
// pointer object exists, no reference or pointer to one can be formed by
// accident (the alignment sanitizer stays quiet, and &v.number is not a
// double*).
struct UnalignedDouble {
    unsigned char bytes[sizeof(double)];
    operator double() const {
        double d;
        std::memcpy(&d, bytes, sizeof d);
        return d;
    }
    UnalignedDouble& operator=(double d) {
        std::memcpy(bytes, &d, sizeof d);
        return *this;
    }
    UnalignedDouble& operator+=(double d) { return *this = static_cast<double>(*this) + d; }
    UnalignedDouble& operator-=(double d) { return *this = static_cast<double>(*this) - d; }
    UnalignedDouble& operator*=(double d) { return *this = static_cast<double>(*this) * d; }
    UnalignedDouble& operator/=(double d) { return *this = static_cast<double>(*this) / d; }
};

template <typename T>
struct UnalignedPointer {
    unsigned char bytes[sizeof(T*)];
    operator T*() const {
        T* p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
    UnalignedPointer& operator=(T* p) {
        std::memcpy(bytes, &p, sizeof p);
        return *this;
    }
    T* operator->() const { return *this; }
};

#pragma pack(push, 4)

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
    UnalignedPointer<FormulaNode> nodes;
    int16_t index;
};

// Payload of an error: the message number and the name of the built-in that
// raised it, or a fixed context text (null when none).
struct ValueError {
    uint32_t code;
    UnalignedPointer<const char> context;
};

struct Value {
    uint32_t tag;  // a ValueTag
    union {
        UnalignedDouble number;         // VAL_NUMBER
        UnalignedPointer<char> text;    // VAL_STRING
        RangeRef range;     // VAL_RANGE
        ValueCell cell;     // VAL_CELL
        ValueLazy lazy;     // VAL_LAZY
        ValueError error;   // VAL_ERROR
        uint32_t count;     // element 0 of an argument vector: the number of arguments
    };
};

#pragma pack(pop)

static_assert(sizeof(Value) == 20, "Value is a 32-bit tag and a 16-byte payload");
static_assert(alignof(Value) == 4, "Value is 4-byte aligned");
static_assert(std::is_trivially_copyable_v<Value>, "Values are copied as plain bytes");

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

// Frees the text of a string value and leaves the number 0 in its place;
// other values are left as they are.
void free_value(Value* v);

// ---- error contexts ----
// An error value names where it was raised by a pointer (a built-in's name
// or a fixed text). A cell keeps a 32-bit code for it instead: the code of a
// name is the same for every equal text, 0 for null, and stays valid for the
// whole run; error_context_name gives back a stable copy of the text (null
// for 0 or an unknown code).
uint32_t error_context_code(const char* name);
const char* error_context_name(uint32_t code);

// ---- the evaluation context ----

// Size of the scratch buffer of each protected evaluation.
constexpr int EVALUATION_SCRATCH_SIZE = 4096;
// Temporary slots of each protected evaluation.
constexpr int TEMPORARY_SLOTS = 8;

// A matrix of the matrix built-ins: rows × columns doubles, row after row.
struct Matrix {
    int32_t rows;
    int32_t columns;
    double* data;
};

// Thrown by abort_evaluation and caught by the innermost protected
// evaluation; the error itself is recorded in the evaluation context.
struct EvaluationAbort {};

// Workbook number of the evaluation in progress; 0 when none is running.
int evaluating_workbook();
// Name of the built-in being called; null outside calls.
const char* evaluating_builtin_name();
// The 4096-byte scratch buffer of the evaluation in progress, in which
// built-ins build string results (the evaluator copies them). A static
// buffer outside evaluations.
char* evaluation_scratch();
// Position of the cell being evaluated.
void evaluating_cell(int* sheet, int* row, int* column);
// Message number of the error that aborted the evaluation (0 = none).
int evaluation_error_code();

// The argument vector of the built-in being called.
void set_builtin_arguments(Value* arguments);
Value* builtin_arguments();

// Temporary storage of the evaluation in progress, freed when its protected
// evaluation ends (whether it succeeded or aborted). Each allocation takes
// the first empty of the eight slots; when all eight are taken the
// evaluation aborts with FN_ERR_FN_STK_OVFL.
// Allocates rows × columns doubles, stores the pointer in the matrix and
// returns it.
double* alloc_temp_matrix(Matrix* matrix);
double* alloc_temp_doubles(int count);
// Frees the matrix's data early and empties its slot: 1; 0 when the data is
// in no slot (nothing is freed then).
int free_temp_matrix(Matrix* matrix);
// Frees every slot of the evaluation in progress.
void free_temp_buffers();

// Records the error (message number and context) and returns control to
// the innermost protected evaluation by throwing EvaluationAbort. Must only
// be called while a protected evaluation is running.
[[noreturn]] void abort_evaluation(int message_number, const char* context);

// Installs the SIGFPE handler; called once at start-up. Integer operations
// that could trap are checked before they run and floating-point
// exceptions are left masked (a non-finite result becomes FN_ERR_IEEE_INF_NAN),
// so the handler only serves faults no check foresaw: it jumps back to the
// innermost protected evaluation, which reports FN_ERR_FLOAT. The frames it
// jumps over are not unwound: what the evaluator holds (held texts, argument
// vectors, temporary slots) is freed by the protected evaluation; storage a
// built-in keeps elsewhere may be lost. A fault while no evaluation runs
// ends the program as the default action would.
void install_float_exception_trap();

// Frees a compiled formula once no evaluation can be walking its nodes: at
// once when no evaluation runs, else when the outermost protected evaluation
// ends. A matrix result spilling over a formula cell replaces the formula of
// a cell whose own evaluation may be in progress further up.
struct CompiledFormula;
void free_formula_after_evaluation(CompiledFormula* formula);

// ---- held texts ----
// A frame that owns a text while it evaluates something that may abort
// holds it here; the protected evaluation frees whatever is still held when
// an abort passes. held_text_mark gives the current top; free_held_texts
// frees every text held above a mark; release_held_texts forgets them
// without freeing (their owner has taken them back).
size_t held_text_mark();
void hold_text(char* text);
void free_held_texts(size_t mark);
void release_held_texts(size_t mark);

// ---- operand conversion ----

// Replaces a cell reference by the cell's value: no cell, a format-only cell
// or no value the number 0; "not available" VAL_NOT_AVAILABLE; an error cell
// aborts with FN_ERR_OPRND_ERR (outside an evaluation: an error value with
// FN_ERR_CELL_ERROR); a number the number; a text a new copy. A chart or
// picture cell leaves the reference. 1 for references, numbers and strings;
// 0 for ranges, lazy expressions and not-available values; an error value
// aborts with its own code (outside an evaluation: 0).
int resolve_cell_operand(int workbook, Value* value);
// The same, except that an empty position gives the empty string when the
// workbook compares trailing blanks (the number 0 otherwise).
int resolve_cell_operand_as_text(int workbook, Value* value);
// A number as itself; a cell reference as the cell's number, or 0 when the
// cell holds anything else; an error value aborts with its own code and
// context; anything else aborts with FN_ERR_NON_NUM_OPRND. A string value
// passed in stays its owner's to free.
double operand_number(int workbook, const Value* value);
// operand_number, then FN_ERR_OP_GT_32_BITS for a value at or above 2^32 or
// at or below -2^31 - 1 (or not finite); otherwise truncated toward zero and
// wrapped to 32 bits (4294967295 is -1).
int32_t operand_integer(int workbook, const Value* value);
// 1 when the value is at or above 4294967296 or at or below -2147483649 (or
// not finite).
int beyond_32_bits(double value);
// 1 for infinity and NaN.
int is_not_finite(double value);
// 1 for the result of a mathematics library call that reported a range
// error (errno ERANGE) because it underflowed: a finite number below the
// smallest normal double in magnitude (0 or subnormal), which stands as the
// result; an overflow (infinite) gives 0.
int is_underflow_result(double value);
// A finite value within beyond_32_bits' limits, truncated toward zero and
// wrapped to a signed 32-bit integer with the same low 32 bits.
int32_t wrap_to_int32(double value);
// Collated comparison ignoring trailing blanks by the active collation table.
int compare_text_collated(const char* a, const char* b);
// The message of an operand a comparison (OP_EQUAL .. OP_GREATER_EQUAL)
// cannot take.
int comparison_message(uint32_t op);
// The comparison's value, 1 or 0, for the order of its operands (below 0,
// 0, above 0).
int compare_result(uint32_t op, int order);

// ---- evaluation ----

// Evaluates one node into out.
void evaluate_node(Value* out, FormulaNode* nodes, int index);
// The OPERATOR and FUNCTION cases of evaluate_node.
void evaluate_operator(Value* out, FormulaNode* nodes, int index);
void call_builtin(Value* out, FormulaNode* nodes, int index);
// A protected evaluation of the node at the cell: errors become an error
// value in out. Nests to any depth; the enclosing evaluation's context is
// restored on every way out.
void evaluate_expression(Value* out, int workbook, int sheet, int row, int column, FormulaNode* nodes, int root);
// evaluate_expression with the workbook's collation table active.
void evaluate_formula(Value* out, int workbook, int sheet, int row, int column, FormulaNode* nodes, int root);
// Evaluates a node in a nested protected context of the evaluation in
// progress (same workbook, cell, scratch buffer and built-in name): an error
// is returned as an error value instead of aborting.
void evaluate_node_trapping(Value* out, FormulaNode* nodes, int index);
// Compiles the text (a "=" is put in front when it has none) on the sheet and
// evaluates it at the cell with every cell pool held. 1 when it compiled
// (out the value), 0 when not (out the number 0).
int evaluate_formula_text(int workbook, const char* text, int sheet, int row, int column, Value* out);
// Evaluates a compiled condition at a cell: 1 for a non-zero number, 0 for
// anything else.
int evaluate_condition(int workbook, int sheet, int row, int column, FormulaNode* nodes, int root);
// Converts a result for storing in a cell, resolving a cell reference
// first: a number to form 3, a string to form 4 (out takes the text), a range
// or unresolved reference to an error with FN_ERR_RESULT_IS_RNG, an error to
// form 2, "not available" to form 1. The value is consumed.
void value_to_cell_result(CellValue* out, int workbook, Value* value);
// Evaluates the cell's formula and stores the result: 1, or 0 when the cell
// has no compiled formula.
int evaluate_formula_cell(int workbook, CellRecord* cell);
// 0 when the cell's constraint is violated, else 1 (also without constraint).
int check_cell_constraint(int workbook, CellRecord* cell);
// Lets the next new formula error of the workbook show in the message line.
void arm_formula_error_report(int workbook);
