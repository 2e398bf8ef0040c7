#include "formula/expr_eval.h"

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "formula/expr_parser.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/view_services.h"

namespace {

// ---- the evaluation context ----

// The evaluation in progress. Each protected evaluation saves it whole,
// installs its own and puts the saved one back on every way out.
struct EvaluationContext {
    int workbook;                   // 0 when no evaluation runs
    const char* builtin_name;       // the built-in being called, null outside calls
    char* scratch;                  // EVALUATION_SCRATCH_SIZE bytes
    int sheet;
    int row;
    int column;
    int error_code;                 // the error that aborted the evaluation, 0 = none
    const char* error_context;      // the context given with it
    Value* arguments;               // the vector of the built-in being called
    void* slots[TEMPORARY_SLOTS];   // temporary buffers, freed when the evaluation ends
    sigjmp_buf* jump;               // where a floating-point fault returns to
};

EvaluationContext g_context = {};

// The jump buffer of the innermost protected evaluation, read by the SIGFPE
// handler; it mirrors g_context.jump.
sigjmp_buf* volatile g_fault_jump = nullptr;

// Scratch buffer outside any evaluation.
char g_idle_scratch[EVALUATION_SCRATCH_SIZE];

// Protected evaluations with their own scratch buffer (not the trapping
// ones) in progress. The buffers are kept for reuse, one per level.
int g_nesting = 0;
char** g_scratch_buffers = nullptr;
int g_scratch_capacity = 0;

// Reading a cell whose formula is stale evaluates it inside the evaluation
// that reads it, and a formula that reaches the cell it reads through a
// computed reference (a relative reference, a reference built by a
// built-in) is not known to the recalculation beforehand; a chain of such
// cells nests one protected evaluation per cell. The nesting is bounded so
// that a long chain ends with an error value (FN_ERR_RECUR_TOO_DEEP in the
// deepest cell) instead of overflowing the stack; 200 levels take about
// 1.3 MB of stack even in a sanitizer build.
constexpr int MAX_EVALUATION_NESTING = 200;

// Formulas replaced during an evaluation, freed when the outermost one ends.
CompiledFormula** g_retired = nullptr;
int g_retired_count = 0;
int g_retired_capacity = 0;

void free_retired_formulas() {
    while (g_retired_count > 0) free_compiled_formula(g_retired[--g_retired_count]);
    QLfree(g_retired);
    g_retired = nullptr;
    g_retired_capacity = 0;
}

// Texts held by evaluator frames while they evaluate something that may
// abort (see hold_text).
char** g_held = nullptr;
size_t g_held_count = 0;
size_t g_held_capacity = 0;

// Argument vectors of the calls in progress, innermost last. A call takes
// the next vector and gives it back when the built-in returns; after an
// abort the protected evaluation frees the strings of every vector taken
// since it started.
Value** g_vectors = nullptr;
int g_vector_depth = 0;
int g_vector_capacity = 0;

Value* take_argument_vector() {
    if (g_vector_depth == g_vector_capacity) {
        int capacity = g_vector_capacity ? g_vector_capacity * 2 : 16;
        g_vectors = static_cast<Value**>(QLrealloc(g_vectors, sizeof(Value*) * capacity));
        for (int i = g_vector_capacity; i < capacity; ++i) g_vectors[i] = nullptr;
        g_vector_capacity = capacity;
    }
    Value*& vector = g_vectors[g_vector_depth];
    if (!vector) vector = static_cast<Value*>(QLmalloc(sizeof(Value) * ARGUMENT_VECTOR_SIZE));
    ++g_vector_depth;
    set_argument_count(vector, 0);
    return vector;
}

// Frees the strings of the arguments 1 .. count of a vector.
void free_vector_strings(Value* vector) {
    int count = argument_count(vector);
    for (int i = 1; i <= count; ++i) free_value(&vector[i]);
}

// Gives back every vector taken above the mark, freeing their strings.
void drop_argument_vectors(int mark) {
    while (g_vector_depth > mark) {
        --g_vector_depth;
        free_vector_strings(g_vectors[g_vector_depth]);
        set_argument_count(g_vectors[g_vector_depth], 0);
    }
}

char* scratch_for_level(int level) {
    if (level >= g_scratch_capacity) {
        int capacity = g_scratch_capacity ? g_scratch_capacity * 2 : 8;
        while (capacity <= level) capacity *= 2;
        g_scratch_buffers = static_cast<char**>(QLrealloc(g_scratch_buffers, sizeof(char*) * capacity));
        for (int i = g_scratch_capacity; i < capacity; ++i) g_scratch_buffers[i] = nullptr;
        g_scratch_capacity = capacity;
    }
    if (!g_scratch_buffers[level]) g_scratch_buffers[level] = static_cast<char*>(QLmalloc(EVALUATION_SCRATCH_SIZE));
    g_scratch_buffers[level][0] = '\0';
    return g_scratch_buffers[level];
}

void free_context_slots(EvaluationContext& context) {
    for (void*& slot : context.slots) {
        QLfree(slot);
        slot = nullptr;
    }
}

void set_context(const EvaluationContext& context) {
    g_context = context;
    g_fault_jump = context.jump;
}

// ---- the SIGFPE handler ----

// Set by the handler when it jumps back to a protected evaluation.
volatile sig_atomic_t g_fault_seen = 0;

void float_exception_handler(int signal_number) {
    sigjmp_buf* jump = g_fault_jump;
    if (jump) {
        g_fault_seen = 1;
        siglongjmp(*jump, 1);
    }
    // No evaluation runs, so there is nothing to return to: put the default
    // action back and raise the signal again, which ends the program as if
    // no handler had been installed. Returning from a trapped arithmetic
    // fault instead would run the faulting instruction again for ever.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

// Evaluates the node under the jump buffer of this protected evaluation:
// false on success, true when the evaluation was aborted (the error is in
// the context). Nothing in this frame is changed between sigsetjmp and a
// jump back, so no local needs to be volatile.
bool run_guarded(Value* out, FormulaNode* nodes, int index) {
    sigjmp_buf jump;
    // The signal mask is not saved: that would cost a system call in every
    // evaluation. The handler runs with SIGFPE unblocked (SA_NODEFER), and
    // the fault path below unblocks it again in case something blocked it.
    if (sigsetjmp(jump, 0) != 0) {
        // A floating-point fault no check foresaw: the frames above were
        // left without unwinding; the caller frees what they held.
        g_fault_seen = 0;
        sigset_t fpe;
        sigemptyset(&fpe);
        sigaddset(&fpe, SIGFPE);
        sigprocmask(SIG_UNBLOCK, &fpe, nullptr);
        std::feclearexcept(FE_ALL_EXCEPT);
        g_context.error_code = FN_ERR_FLOAT;
        g_context.error_context = g_context.builtin_name;
        return true;
    }
    g_context.jump = &jump;
    g_fault_jump = &jump;
    try {
        evaluate_node(out, nodes, index);
        return false;
    } catch (const EvaluationAbort&) {
        return true;
    }
}

// ---- error context names ----

struct InternedName {
    char* text;
    uint32_t hash;
};

InternedName* g_names = nullptr;      // code n is g_names[n - 1]
uint32_t g_name_count = 0;
uint32_t g_name_capacity = 0;
uint32_t* g_name_index = nullptr;     // open addressing: code or 0
uint32_t g_name_index_size = 0;       // a power of two

uint32_t text_hash(const char* text) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        h ^= *p;
        h *= 16777619u;
    }
    return h;
}

void rebuild_name_index(uint32_t size) {
    QLfree(g_name_index);
    g_name_index = static_cast<uint32_t*>(QLcalloc(size, sizeof(uint32_t)));
    g_name_index_size = size;
    for (uint32_t i = 0; i < g_name_count; ++i) {
        uint32_t at = g_names[i].hash & (size - 1);
        while (g_name_index[at]) at = (at + 1) & (size - 1);
        g_name_index[at] = i + 1;
    }
}

// ---- helpers of the operators ----

int current_workbook() { return g_context.workbook; }

[[noreturn]] void fail(int message_number) { abort_evaluation(message_number, g_context.builtin_name); }

void hold_if_string(const Value& v) {
    if (v.tag == VAL_STRING) hold_text(v.text);
}

// The number of a value this frame owns: a string is freed before the
// evaluation aborts with FN_ERR_NON_NUM_OPRND.
double take_number(Value* v) {
    if (v->tag == VAL_STRING) {
        free_value(v);
        fail(FN_ERR_NON_NUM_OPRND);
    }
    return operand_number(current_workbook(), v);
}

int32_t take_integer(Value* v) {
    double d = take_number(v);
    if (beyond_32_bits(d)) fail(FN_ERR_OP_GT_32_BITS);
    return wrap_to_int32(d);
}

// Evaluates the left and then the right operand of a binary operator. A
// string result of the left one is held while the right one is evaluated;
// both are held on return, above the mark the caller took.
void evaluate_operands(FormulaNode* nodes, const FormulaNode& node, Value* left, Value* right) {
    evaluate_node(left, nodes, node.left);
    hold_if_string(*left);
    evaluate_node(right, nodes, node.right);
    hold_if_string(*right);
}

void evaluate_numbers(FormulaNode* nodes, const FormulaNode& node, double* a, double* b) {
    size_t mark = held_text_mark();
    Value left, right;
    evaluate_operands(nodes, node, &left, &right);
    *a = operand_number(current_workbook(), &left);
    *b = operand_number(current_workbook(), &right);
    release_held_texts(mark);  // neither was a string, or operand_number had aborted
}

void evaluate_integers(FormulaNode* nodes, const FormulaNode& node, int32_t* a, int32_t* b) {
    size_t mark = held_text_mark();
    Value left, right;
    evaluate_operands(nodes, node, &left, &right);
    *a = operand_integer(current_workbook(), &left);
    *b = operand_integer(current_workbook(), &right);
    release_held_texts(mark);
}

double evaluate_one_number(FormulaNode* nodes, int index) {
    Value v;
    evaluate_node(&v, nodes, index);
    return take_number(&v);
}

int32_t evaluate_one_integer(FormulaNode* nodes, int index) {
    Value v;
    evaluate_node(&v, nodes, index);
    return take_integer(&v);
}

int32_t shift_left(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31));
}

// An arithmetic shift: the sign is kept.
int32_t shift_right(int32_t a, int32_t b) {
    unsigned s = static_cast<uint32_t>(b) & 31;
    return a >= 0 ? (a >> s) : ~(~a >> s);
}

int32_t remainder_of(int32_t a, int32_t b) {
    if (b == 0) fail(FN_ERR_MOD_DIV_0);
    if (b == -1) return 0;  // INT_MIN % -1 would trap
    return a % b;
}

int evaluate_comparison(FormulaNode* nodes, const FormulaNode& node) {
    uint32_t op = node.payload.op;
    int workbook = current_workbook();
    size_t mark = held_text_mark();
    Value left, right;
    evaluate_operands(nodes, node, &left, &right);
    bool as_text = left.tag == VAL_STRING || right.tag == VAL_STRING;
    bool was_string_left = left.tag == VAL_STRING;
    bool was_string_right = right.tag == VAL_STRING;
    int ok_left = as_text ? resolve_cell_operand_as_text(workbook, &left) : resolve_cell_operand(workbook, &left);
    if (!was_string_left) hold_if_string(left);
    if (!ok_left) fail(comparison_message(op));
    int ok_right = as_text ? resolve_cell_operand_as_text(workbook, &right) : resolve_cell_operand(workbook, &right);
    if (!was_string_right) hold_if_string(right);
    if (!ok_right) fail(comparison_message(op));

    int result;
    if (left.tag != right.tag) {
        // A string compares below any number; different kinds are never equal.
        switch (op) {
        case OP_EQUAL: result = 0; break;
        case OP_NOT_EQUAL: result = 1; break;
        case OP_LESS:
        case OP_LESS_EQUAL: result = left.tag == VAL_STRING; break;
        default: result = left.tag != VAL_STRING; break;
        }
    } else if (left.tag == VAL_STRING) {
        Workbook* book = workbook_by_number(workbook);
        int order = (book && book->compare_trailing_blanks) ? std::strcmp(left.text, right.text)
                                                             : compare_text_collated(left.text, right.text);
        result = compare_result(op, order);
    } else if (left.tag == VAL_NUMBER) {
        double a = left.number;
        double b = right.number;
        result = compare_result(op, a < b ? -1 : (a > b ? 1 : 0));
    } else {
        // Two references left unresolved (chart or picture cells): compared
        // by position.
        int order = 0;
        if (left.cell.sheet != right.cell.sheet) order = left.cell.sheet < right.cell.sheet ? -1 : 1;
        else if (left.cell.row != right.cell.row) order = left.cell.row < right.cell.row ? -1 : 1;
        else if (left.cell.column != right.cell.column) order = left.cell.column < right.cell.column ? -1 : 1;
        result = compare_result(op, order);
    }
    free_held_texts(mark);
    return result;
}

// "&": text concatenation of two strings, bitwise and of two numbers.
void evaluate_ampersand(Value* out, FormulaNode* nodes, const FormulaNode& node) {
    int workbook = current_workbook();
    size_t mark = held_text_mark();
    Value left, right;
    evaluate_operands(nodes, node, &left, &right);
    bool was_string_left = left.tag == VAL_STRING;
    bool was_string_right = right.tag == VAL_STRING;
    int ok_left = resolve_cell_operand(workbook, &left);
    if (!was_string_left) hold_if_string(left);
    if (!ok_left) fail(FN_ERR_OPRND_OF_AMPSD);
    int ok_right = resolve_cell_operand(workbook, &right);
    if (!was_string_right) hold_if_string(right);
    if (!ok_right) fail(FN_ERR_OPRND_OF_AMPSD);

    if (left.tag == VAL_STRING && right.tag == VAL_STRING) {
        size_t a = std::strlen(left.text);
        size_t b = std::strlen(right.text);
        if (a + b > EVALUATION_SCRATCH_SIZE - 1) fail(FN_ERR_STR_TOO_LONG);
        char* joined = static_cast<char*>(QLmalloc(a + b + 1));
        std::memcpy(joined, left.text, a);
        std::memcpy(joined + a, right.text, b + 1);
        free_held_texts(mark);
        set_string_value(*out, joined);
        return;
    }
    if (left.tag != right.tag) fail(FN_ERR_OPRNDS_OF_AMPSD);
    int32_t a = operand_integer(workbook, &left);
    int32_t b = operand_integer(workbook, &right);
    release_held_texts(mark);
    set_number_value(*out, static_cast<double>(a & b));
}

// "..": the range between two cell references.
void evaluate_range_operator(Value* out, FormulaNode* nodes, const FormulaNode& node) {
    size_t mark = held_text_mark();
    Value left, right;
    evaluate_operands(nodes, node, &left, &right);
    if (left.tag != VAL_CELL || right.tag != VAL_CELL) fail(FN_ERR_OPRNDS_OF_DOTDOT);
    release_held_texts(mark);
    RangeRef r;
    r.row1 = left.cell.row;
    r.col1 = left.cell.column;
    r.sheet1 = static_cast<uint16_t>(left.cell.sheet & (RANGE_SHEET_MASK | RANGE_ABS_MARKS));
    r.row2 = right.cell.row;
    r.col2 = right.cell.column;
    r.sheet2 = static_cast<uint16_t>(right.cell.sheet & (RANGE_SHEET_MASK | RANGE_ABS_MARKS));
    if (!normalize_range(&r)) fail(FN_ERR_INVALID_RNG_REF);
    set_range_value(*out, r);
}

// A cell reference relative to the cell being evaluated.
void evaluate_relative(Value* out, FormulaNode* nodes, const FormulaNode& node) {
    double row_offset = 0;
    double column_offset = 0;
    if (node.payload.relative.row_offset >= 0) row_offset = evaluate_one_number(nodes, node.payload.relative.row_offset);
    if (node.payload.relative.column_offset >= 0)
        column_offset = evaluate_one_number(nodes, node.payload.relative.column_offset);
    double row = std::trunc(g_context.row + row_offset);
    double column = std::trunc(g_context.column + column_offset);
    if (!(row >= 1 && row <= MAX_ROWS) || !(column >= 0 && column <= MAX_COLUMNS - 1))
        fail(FN_ERR_INVALID_CELL_REF);
    set_cell_value(*out, static_cast<int32_t>(row), static_cast<uint16_t>(column),
                   static_cast<uint16_t>(g_context.sheet));
}

void evaluate_compact_range(Value* out, const FormulaNode& node) {
    const RangeRef r = compact_range_on_sheet(node.payload.compact, g_context.sheet & RANGE_SHEET_MASK);
    set_range_value(*out, r);
}

// The DATE row, whose literal year argument below 1900 is expanded in the
// compiled formula the first time the call is evaluated.
const BuiltinFunction* date_row() {
    static const BuiltinFunction* row = find_builtin("DATE");
    return row;
}

void expand_literal_year(FormulaNode* nodes, int call) {
    int first_argument = nodes[call].right;
    if (first_argument < 0 || nodes[first_argument].kind != ARG) return;
    int year = nodes[first_argument].left;
    if (year < 0 || nodes[year].kind != NUMBER) return;
    double value = nodes[year].payload.number;
    if (!(value < 1900)) return;
    expand_year_value(&value);
    nodes[year].payload.number = value;
}

// Replaces a cell reference by the cell's value (resolve_cell_operand);
// chart and picture cells leave the reference.
void resolve_cell(int workbook, Value* value, bool empty_as_text) {
    int sheet = value->cell.sheet & RANGE_SHEET_MASK;
    int row = value->cell.row;
    int column = value->cell.column;
    CellValue cell_value;
    CellRecord* record = get_cell_value(workbook, sheet, row, column, &cell_value);
    int form = record ? cell_value.form : VALUE_NONE;
    if (record && (cell_kind(record) == CELL_FORMAT_ONLY || cell_kind(record) == CELL_ALIAS)) {
        // A format-only cell, or the spill-over of a neighbour's text: empty.
        if (form == VALUE_HEAP_STRING) QLfree(cell_value.text);
        form = VALUE_NONE;
    }
    switch (form) {
    case VALUE_NOT_AVAILABLE:
        set_not_available_value(*value);
        return;
    case VALUE_ERROR:
        if (g_context.workbook != 0) abort_evaluation(FN_ERR_OPRND_ERR, g_context.builtin_name);
        set_error_value(*value, FN_ERR_CELL_ERROR, nullptr);
        return;
    case VALUE_NUMBER:
        set_number_value(*value, cell_value.number);
        return;
    case VALUE_HEAP_STRING:
    case VALUE_INLINE_STRING:
        set_string_value(*value, cell_value.text ? cell_value.text : QLstrdup(""));
        return;
    case VALUE_REPEAT_TEXT: {
        char text[CELL_INLINE_TEXT_MAX + 1];
        copy_cell_text(record, text, sizeof text);
        set_string_value(*value, QLstrdup(text));
        return;
    }
    case VALUE_CHART:
    case VALUE_PICTURE:
        return;  // the reference stays
    default: {
        Workbook* book = workbook_by_number(workbook);
        if (empty_as_text && book && book->compare_trailing_blanks)
            set_string_value(*value, QLstrdup(""));
        else
            set_number_value(*value, 0);
        return;
    }
    }
}

int resolve_operand(int workbook, Value* value, bool empty_as_text) {
    switch (value->tag) {
    case VAL_NUMBER:
    case VAL_STRING:
        return 1;
    case VAL_CELL:
        resolve_cell(workbook, value, empty_as_text);
        // A "not available" cell has no value an operator could use.
        return value->tag != VAL_NOT_AVAILABLE;
    case VAL_ERROR:
        if (g_context.workbook != 0) abort_evaluation(static_cast<int>(value->error.code), value->error.context);
        return 0;
    default:
        return 0;
    }
}

// The workbook's error-report flag lets one new error show.
void report_new_error(int workbook, CellRecord* cell) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->formula_error_report) return;
    show_cell_message(workbook, cell, 1);
    book->formula_error_report = 0;
}

bool inline_text_equals(const CellRecord* cell, const char* text, size_t length) {
    if (length > CELL_INLINE_TEXT_MAX) return false;
    size_t stored = strnlen(cell->value.inline_text, CELL_INLINE_TEXT_MAX);
    return stored == length && std::memcmp(cell->value.inline_text, text, length) == 0;
}

}  // namespace

// ---- comparisons ----

int comparison_message(uint32_t op) {
    switch (op) {
    case OP_EQUAL: return FN_ERR_OPRND_OF_EE;
    case OP_NOT_EQUAL: return FN_ERR_OPRND_OF_NE;
    case OP_LESS: return FN_ERR_OPRND_OF_LT;
    case OP_GREATER: return FN_ERR_OPRND_OF_GT;
    case OP_LESS_EQUAL: return FN_ERR_OPRND_OF_LE;
    default: return FN_ERR_OPRND_OF_GE;
    }
}

int compare_result(uint32_t op, int order) {
    switch (op) {
    case OP_EQUAL: return order == 0;
    case OP_NOT_EQUAL: return order != 0;
    case OP_LESS: return order < 0;
    case OP_GREATER: return order > 0;
    case OP_LESS_EQUAL: return order <= 0;
    default: return order >= 0;
    }
}

// ---- values ----

void free_value(Value* v) {
    if (v->tag == VAL_STRING) {
        QLfree(v->text);
        set_number_value(*v, 0);
    }
}

// ---- error contexts ----

uint32_t error_context_code(const char* name) {
    if (!name) return 0;
    uint32_t hash = text_hash(name);
    if (g_name_index_size) {
        for (uint32_t at = hash & (g_name_index_size - 1); g_name_index[at]; at = (at + 1) & (g_name_index_size - 1)) {
            const InternedName& entry = g_names[g_name_index[at] - 1];
            if (entry.hash == hash && std::strcmp(entry.text, name) == 0) return g_name_index[at];
        }
    }
    if (g_name_count == g_name_capacity) {
        g_name_capacity = g_name_capacity ? g_name_capacity * 2 : 256;
        g_names = static_cast<InternedName*>(QLrealloc(g_names, sizeof(InternedName) * g_name_capacity));
    }
    g_names[g_name_count].text = QLstrdup(name);
    g_names[g_name_count].hash = hash;
    ++g_name_count;
    if (g_name_count * 2 > g_name_index_size)
        rebuild_name_index(g_name_index_size ? g_name_index_size * 2 : 512);
    else {
        uint32_t at = hash & (g_name_index_size - 1);
        while (g_name_index[at]) at = (at + 1) & (g_name_index_size - 1);
        g_name_index[at] = g_name_count;
    }
    return g_name_count;
}

const char* error_context_name(uint32_t code) {
    if (code == 0 || code > g_name_count) return nullptr;
    return g_names[code - 1].text;
}

// ---- the evaluation context ----

int evaluating_workbook() { return g_context.workbook; }
const char* evaluating_builtin_name() { return g_context.builtin_name; }
char* evaluation_scratch() { return g_context.scratch ? g_context.scratch : g_idle_scratch; }

void evaluating_cell(int* sheet, int* row, int* column) {
    if (sheet) *sheet = g_context.sheet;
    if (row) *row = g_context.row;
    if (column) *column = g_context.column;
}

int evaluation_error_code() { return g_context.error_code; }

void set_builtin_arguments(Value* arguments) { g_context.arguments = arguments; }
Value* builtin_arguments() { return g_context.arguments; }

namespace {

void* take_temp_slot(size_t bytes) {
    for (void*& slot : g_context.slots) {
        if (!slot) {
            slot = QLmalloc(bytes ? bytes : 1);
            return slot;
        }
    }
    fail(FN_ERR_FN_STK_OVFL);
}

}  // namespace

double* alloc_temp_matrix(Matrix* matrix) {
    size_t rows = matrix->rows > 0 ? static_cast<size_t>(matrix->rows) : 0;
    size_t columns = matrix->columns > 0 ? static_cast<size_t>(matrix->columns) : 0;
    matrix->data = static_cast<double*>(take_temp_slot(rows * columns * sizeof(double)));
    return matrix->data;
}

double* alloc_temp_doubles(int count) {
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    return static_cast<double*>(take_temp_slot(n * sizeof(double)));
}

int free_temp_matrix(Matrix* matrix) {
    if (!matrix->data) return 0;
    for (void*& slot : g_context.slots) {
        if (slot == matrix->data) {
            QLfree(slot);
            slot = nullptr;
            matrix->data = nullptr;
            return 1;
        }
    }
    return 0;
}

void free_temp_buffers() { free_context_slots(g_context); }

void free_formula_after_evaluation(CompiledFormula* formula) {
    if (!formula) return;
    if (g_nesting == 0) {
        free_compiled_formula(formula);
        return;
    }
    if (g_retired_count == g_retired_capacity) {
        g_retired_capacity = g_retired_capacity ? g_retired_capacity * 2 : 16;
        g_retired = static_cast<CompiledFormula**>(QLrealloc(g_retired, sizeof(CompiledFormula*) * g_retired_capacity));
    }
    g_retired[g_retired_count++] = formula;
}

void abort_evaluation(int message_number, const char* context) {
    g_context.error_code = message_number;
    g_context.error_context = context;
    throw EvaluationAbort{};
}

void install_float_exception_trap() {
    struct sigaction action = {};
    action.sa_handler = float_exception_handler;
    sigemptyset(&action.sa_mask);
    // The handler leaves by siglongjmp; SIGFPE is not blocked while it runs,
    // so it is not left blocked after the jump.
    action.sa_flags = SA_NODEFER;
    sigaction(SIGFPE, &action, nullptr);
}

// ---- held texts ----

size_t held_text_mark() { return g_held_count; }

void hold_text(char* text) {
    if (!text) return;
    if (g_held_count == g_held_capacity) {
        g_held_capacity = g_held_capacity ? g_held_capacity * 2 : 64;
        g_held = static_cast<char**>(QLrealloc(g_held, sizeof(char*) * g_held_capacity));
    }
    g_held[g_held_count++] = text;
}

void free_held_texts(size_t mark) {
    while (g_held_count > mark) QLfree(g_held[--g_held_count]);
}

void release_held_texts(size_t mark) {
    if (g_held_count > mark) g_held_count = mark;
}

// ---- operand conversion ----

int resolve_cell_operand(int workbook, Value* value) { return resolve_operand(workbook, value, false); }

int resolve_cell_operand_as_text(int workbook, Value* value) { return resolve_operand(workbook, value, true); }

double operand_number(int workbook, const Value* value) {
    switch (value->tag) {
    case VAL_NUMBER:
        return value->number;
    case VAL_CELL: {
        Value resolved = *value;
        resolve_cell_operand(workbook, &resolved);
        if (resolved.tag == VAL_NUMBER) return resolved.number;
        free_value(&resolved);
        return 0;
    }
    case VAL_ERROR:
        if (g_context.workbook != 0) abort_evaluation(static_cast<int>(value->error.code), value->error.context);
        return 0;
    default:
        if (g_context.workbook != 0) fail(FN_ERR_NON_NUM_OPRND);
        return 0;
    }
}

int32_t operand_integer(int workbook, const Value* value) {
    double d = operand_number(workbook, value);
    if (beyond_32_bits(d)) {
        if (g_context.workbook != 0) fail(FN_ERR_OP_GT_32_BITS);
        return 0;
    }
    return wrap_to_int32(d);
}

int beyond_32_bits(double value) { return !(value < 4294967296.0 && value > -2147483649.0); }

int is_not_finite(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return ((bits >> 52) & 0x7ff) == 0x7ff;
}

int is_underflow_result(double value) { return std::fabs(value) < DBL_MIN ? 1 : 0; }

int32_t wrap_to_int32(double value) {
    if (beyond_32_bits(value)) return 0;
    int64_t whole = static_cast<int64_t>(value);  // truncates toward zero, fits 64 bits
    return static_cast<int32_t>(static_cast<uint32_t>(whole));
}

int compare_text_collated(const char* a, const char* b) { return compare_collated_ignoring_trailing_blanks(a, b); }

// ---- evaluation ----

namespace {

// A name pushed off the workbook (a corner moved past the last row or
// column, or its sheet deleted after the last one) refers to nothing: it is
// an illegal reference, as a plain reference pushed off is. Its range is
// kept as it stands, so that undo can bring it back.
bool name_in_workbook(const RangeRef& r) {
    if (!range_is_valid(r)) return false;
    const Workbook* book = workbook_by_number(g_context.workbook);
    const int last = range_is_single_cell(r) ? range_sheet1(r) : range_sheet2(r);
    return !book || (range_sheet1(r) <= book->sheet_count && last <= book->sheet_count);
}

}  // namespace

void evaluate_node(Value* out, FormulaNode* nodes, int index) {
    if (index < 0) fail(FN_ERR_UNCONSUMED);
    const FormulaNode& node = nodes[index];
    switch (node.kind) {
    case OPERATOR:
        evaluate_operator(out, nodes, index);
        break;
    case NUMBER:
        set_number_value(*out, node.payload.number);
        break;
    case STRING:
        set_string_value(*out, QLstrdup(node.payload.text ? node.payload.text : ""));
        break;
    case CELL:
        set_cell_value(*out, node.payload.cell.row, node.payload.cell.column, node.payload.cell.sheet);
        break;
    case RANGE:
        set_range_value(*out, *node.payload.range);
        break;
    case COMPACT_RANGE:
        evaluate_compact_range(out, node);
        break;
    case NAMED_CELL: {
        const RangeRef& r = node.payload.named->range;
        if (!name_in_workbook(r)) {
            set_error_value(*out, FN_ERR_ILLEGAL_REF, nullptr);
            break;
        }
        set_cell_value(*out, r.row1, r.col1, static_cast<uint16_t>(r.sheet1 & (RANGE_SHEET_MASK | RANGE_ABS_MARKS)));
        break;
    }
    case NAMED_RANGE:
        if (!name_in_workbook(node.payload.named->range)) {
            set_error_value(*out, FN_ERR_ILLEGAL_REF, nullptr);
            break;
        }
        set_range_value(*out, node.payload.named->range);
        break;
    case RELATIVE:
        evaluate_relative(out, nodes, node);
        break;
    case FUNCTION:
        call_builtin(out, nodes, index);
        break;
    case NAME:
        fail(FN_ERR_NAME_USED);
    default:
        fail(FN_ERR_UNCONSUMED);
    }
    if (out->tag == VAL_NUMBER && is_not_finite(out->number)) set_error_value(*out, FN_ERR_IEEE_INF_NAN, nullptr);
}

void evaluate_operator(Value* out, FormulaNode* nodes, int index) {
    const FormulaNode& node = nodes[index];
    double a, b;
    int32_t i, j;
    switch (node.payload.op) {
    case OP_ADD:
        evaluate_numbers(nodes, node, &a, &b);
        set_number_value(*out, a + b);
        return;
    case OP_SUBTRACT:
        evaluate_numbers(nodes, node, &a, &b);
        set_number_value(*out, a - b);
        return;
    case OP_MULTIPLY:
        evaluate_numbers(nodes, node, &a, &b);
        set_number_value(*out, a * b);
        return;
    case OP_DIVIDE:
        evaluate_numbers(nodes, node, &a, &b);
        if (b == 0) fail(FN_ERR_DIV_0);
        set_number_value(*out, a / b);
        return;
    case OP_POWER: {
        evaluate_numbers(nodes, node, &a, &b);
        errno = 0;
        double p = std::pow(a, b);
        // A domain error (a negative base with a fractional exponent), a
        // pole (0 to a negative power) and an overflow fail; a result too
        // small for a normal double is that number (0 or subnormal).
        if (errno != 0 && !(errno == ERANGE && is_underflow_result(p))) fail(FN_ERR_DIV_0);
        set_number_value(*out, p);
        return;
    }
    case OP_REMAINDER:
        evaluate_integers(nodes, node, &i, &j);
        set_number_value(*out, remainder_of(i, j));
        return;
    case OP_PLUS:
        set_number_value(*out, evaluate_one_number(nodes, node.right));
        return;
    case OP_NEGATE:
        set_number_value(*out, -evaluate_one_number(nodes, node.right));
        return;
    case OP_AND:
        if (evaluate_one_number(nodes, node.left) == 0) {
            set_number_value(*out, 0);
            return;
        }
        set_number_value(*out, evaluate_one_number(nodes, node.right) != 0 ? 1 : 0);
        return;
    case OP_OR:
        if (evaluate_one_number(nodes, node.left) != 0) {
            set_number_value(*out, 1);
            return;
        }
        set_number_value(*out, evaluate_one_number(nodes, node.right) != 0 ? 1 : 0);
        return;
    case OP_NOT:
        set_number_value(*out, evaluate_one_number(nodes, node.right) == 0 ? 1 : 0);
        return;
    case OP_BIT_AND:
        evaluate_ampersand(out, nodes, node);
        return;
    case OP_BIT_OR:
        evaluate_integers(nodes, node, &i, &j);
        set_number_value(*out, i | j);
        return;
    case OP_BIT_XOR:
        evaluate_integers(nodes, node, &i, &j);
        set_number_value(*out, i ^ j);
        return;
    case OP_BIT_NOT:
        set_number_value(*out, ~evaluate_one_integer(nodes, node.right));
        return;
    case OP_SHIFT_LEFT:
        evaluate_integers(nodes, node, &i, &j);
        set_number_value(*out, shift_left(i, j));
        return;
    case OP_SHIFT_RIGHT:
        evaluate_integers(nodes, node, &i, &j);
        set_number_value(*out, shift_right(i, j));
        return;
    case OP_EQUAL:
    case OP_NOT_EQUAL:
    case OP_LESS:
    case OP_GREATER:
    case OP_LESS_EQUAL:
    case OP_GREATER_EQUAL:
        set_number_value(*out, evaluate_comparison(nodes, node));
        return;
    case OP_CONDITIONAL: {
        double condition = evaluate_one_number(nodes, node.left);
        int extension = node.right;
        if (extension < 0 || nodes[extension].kind != EXTENSION) fail(FN_ERR_UNCONSUMED);
        evaluate_node(out, nodes, condition != 0 ? nodes[extension].left : nodes[extension].right);
        return;
    }
    case OP_RANGE:
        evaluate_range_operator(out, nodes, node);
        return;
    case OP_PERCENT:
        set_number_value(*out, evaluate_one_number(nodes, node.right) / 100);
        return;
    case OP_INVALID_REF:
        set_error_value(*out, FN_ERR_ILLEGAL_REF, nullptr);
        return;
    default:
        fail(FN_ERR_UNCONSUMED);
    }
}

void call_builtin(Value* out, FormulaNode* nodes, int index) {
    const BuiltinFunction* row = nodes[index].payload.function;
    const char* enclosing_name = g_context.builtin_name;
    Value* enclosing_arguments = g_context.arguments;
    // A row the parser made for an unknown name owns its name, which goes
    // with the compiled formula: errors name it by a copy that stays.
    const char* name = row->entry ? row->name : error_context_name(error_context_code(row->name));
    g_context.builtin_name = name;

    Value* arguments = take_argument_vector();
    int count = 0;
    for (int arg = nodes[index].right; arg >= 0; arg = nodes[arg].right) {
        if (count == MAX_BUILTIN_ARGUMENTS) fail(FN_ERR_TOO_MANY_ARGS);
        Value* slot = &arguments[count + 1];
        if (nodes[arg].flags & NODE_LAZY) {
            set_lazy_value(*slot, nodes, nodes[arg].left);
        } else {
            evaluate_node(slot, nodes, nodes[arg].left);
            g_context.builtin_name = name;
        }
        set_argument_count(arguments, ++count);
    }
    set_builtin_arguments(arguments);
    if (!row->entry) builtin_error(FN_ERR_FN_NOT_INSTALLED);
    if (row == date_row()) expand_literal_year(nodes, index);

    Value result;
    set_number_value(result, 0);
    row->entry(&result, arguments);
    // A built-in returns its text in the scratch buffer or static storage;
    // the value gets a copy of its own.
    if (result.tag == VAL_STRING) result.text = QLstrdup(result.text ? result.text : "");
    if (result.tag == VAL_ERROR && !result.error.context) result.error.context = name;
    g_context.error_code = 0;
    free_vector_strings(arguments);
    set_argument_count(arguments, 0);
    --g_vector_depth;
    g_context.builtin_name = enclosing_name;
    g_context.arguments = enclosing_arguments;
    *out = result;
}

void evaluate_expression(Value* out, int workbook, int sheet, int row, int column, FormulaNode* nodes, int root) {
    if (g_nesting >= MAX_EVALUATION_NESTING) {
        set_formula_failed(1);
        set_last_formula_error(FN_ERR_RECUR_TOO_DEEP);
        set_error_value(*out, FN_ERR_RECUR_TOO_DEEP, nullptr);
        return;
    }
    const EvaluationContext saved = g_context;
    const size_t held_mark = g_held_count;
    const int vector_mark = g_vector_depth;
    set_formula_failed(0);

    EvaluationContext context = {};
    context.workbook = workbook;
    context.scratch = scratch_for_level(g_nesting);
    context.sheet = sheet;
    context.row = row;
    context.column = column;
    g_context = context;
    ++g_nesting;

    bool aborted = run_guarded(out, nodes, root);
    if (aborted) {
        set_formula_failed(1);
        set_error_value(*out, static_cast<uint32_t>(g_context.error_code), g_context.error_context);
        free_held_texts(held_mark);
        drop_argument_vectors(vector_mark);
    }
    --g_nesting;
    free_context_slots(g_context);
    if (g_nesting == 0 && g_retired_count > 0) free_retired_formulas();
    set_last_formula_error(aborted ? g_context.error_code : 0);
    set_context(saved);
}

void evaluate_formula(Value* out, int workbook, int sheet, int row, int column, FormulaNode* nodes, int root) {
    Workbook* book = workbook_by_number(workbook);
    const uint8_t* previous = book ? set_collation_table(book->collation) : nullptr;
    evaluate_expression(out, workbook, sheet, row, column, nodes, root);
    if (book) set_collation_table(previous);
}

void evaluate_node_trapping(Value* out, FormulaNode* nodes, int index) {
    const EvaluationContext saved = g_context;
    const size_t held_mark = g_held_count;
    const int vector_mark = g_vector_depth;

    EvaluationContext context = saved;
    context.error_code = 0;
    context.error_context = nullptr;
    context.arguments = nullptr;
    for (void*& slot : context.slots) slot = nullptr;
    g_context = context;

    bool aborted = run_guarded(out, nodes, index);
    if (aborted) {
        set_formula_failed(1);
        set_error_value(*out, static_cast<uint32_t>(g_context.error_code), g_context.error_context);
        free_held_texts(held_mark);
        drop_argument_vectors(vector_mark);
    }
    free_context_slots(g_context);
    set_context(saved);
}

namespace {

// Formula texts evaluated inside one another (an ALARM whose message text
// names a cell holding the same text, conditions of the conditional
// aggregates) nest no deeper than this, so that such a cycle ends with an
// error instead of running out of stack.
constexpr int MAX_FORMULA_TEXT_NESTING = 40;
int g_formula_text_depth = 0;

}  // namespace

int evaluate_formula_text(int workbook, const char* text, int sheet, int row, int column, Value* out) {
    set_number_value(*out, 0);
    if (!text || !workbook_by_number(workbook)) return 0;
    if (g_formula_text_depth >= MAX_FORMULA_TEXT_NESTING) {
        set_error_value(*out, FN_ERR_RECUR_TOO_DEEP, nullptr);
        return 1;
    }
    size_t length = std::strlen(text);
    char* formula_text = static_cast<char*>(QLmalloc(length + 2));
    if (text[0] == '=') {
        std::memcpy(formula_text, text, length + 1);
    } else {
        formula_text[0] = '=';
        std::memcpy(formula_text + 1, text, length + 1);
    }
    CompiledFormula formula;
    int compiled = compile_formula(workbook, formula_text, sheet, &formula);
    QLfree(formula_text);
    if (!compiled) return 0;
    int held = hold_cell_pools(workbook, POOLS_ALL);
    ++g_formula_text_depth;
    evaluate_formula(out, workbook, sheet, row, column, formula.nodes, formula.root);
    --g_formula_text_depth;
    release_cell_pools(workbook, held);
    clear_compiled_formula(&formula);
    return 1;
}

int evaluate_condition(int workbook, int sheet, int row, int column, FormulaNode* nodes, int root) {
    Value v;
    evaluate_expression(&v, workbook, sheet, row, column, nodes, root);
    int holds = v.tag == VAL_NUMBER && v.number != 0;
    free_value(&v);
    return holds;
}

void value_to_cell_result(CellValue* out, int workbook, Value* value) {
    if (value->tag == VAL_CELL) {
        // Read outside any evaluation, so that an error cell gives an error
        // value here instead of aborting an evaluation that encloses this one.
        int saved_workbook = g_context.workbook;
        g_context.workbook = 0;
        resolve_cell_operand(workbook, value);
        g_context.workbook = saved_workbook;
    }
    switch (value->tag) {
    case VAL_NUMBER:
        if (is_not_finite(value->number)) {
            out->form = VALUE_ERROR;
            out->error.message = FN_ERR_IEEE_INF_NAN;
            out->error.context = nullptr;
        } else {
            out->form = VALUE_NUMBER;
            out->number = value->number;
        }
        break;
    case VAL_STRING:
        out->form = VALUE_HEAP_STRING;
        out->text = value->text;
        set_number_value(*value, 0);
        break;
    case VAL_NOT_AVAILABLE:
        out->form = VALUE_NOT_AVAILABLE;
        break;
    case VAL_ERROR:
        out->form = VALUE_ERROR;
        out->error.message = static_cast<int32_t>(value->error.code);
        out->error.context = value->error.context;
        break;
    case VAL_RANGE:
    case VAL_CELL:
        out->form = VALUE_ERROR;
        out->error.message = FN_ERR_RESULT_IS_RNG;
        out->error.context = nullptr;
        break;
    default:
        out->form = VALUE_ERROR;
        out->error.message = FN_ERR_UNCONSUMED;
        out->error.context = nullptr;
        break;
    }
}

int evaluate_formula_cell(int workbook, CellRecord* cell) {
    CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes) return 0;
    cell->flags = static_cast<uint8_t>(cell->flags & ~CELL_VALUE_CHANGED);
    drop_spill_aliases(workbook, cell);

    const int sheet = cell->sheet;
    const int row = cell->row;
    const int column = cell->column;
    const bool was_in_hash = cell_in_hash(cell);
    Value result;
    evaluate_formula(&result, workbook, sheet, row, column, formula->nodes, formula->root);
    CellValue value;
    value_to_cell_result(&value, workbook, &result);
    if ((was_in_hash && !cell_in_hash(cell)) || cell_formula(cell) != formula) {
        // The evaluation replaced the cell or its formula (a matrix result
        // spilled over it): the record no longer holds this formula.
        if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
        return 1;
    }

    const int old_form = cell_value_form(cell);
    bool changed = false;
    switch (value.form) {
    case VALUE_ERROR: {
        uint32_t origin = error_context_code(value.error.context);
        changed = old_form != VALUE_ERROR || cell->value.error.message != value.error.message ||
                  cell->value.error.origin != origin;
        store_cell_value(cell, &value);
        if (changed) report_new_error(workbook, cell);
        break;
    }
    case VALUE_NUMBER:
        changed = old_form != VALUE_NUMBER || cell->value.number != value.number;
        store_cell_value(cell, &value);
        break;
    case VALUE_HEAP_STRING: {
        size_t length = std::strlen(value.text);
        if (length > CELL_TEXT_MAX) {
            value.text[CELL_TEXT_MAX] = '\0';
            length = CELL_TEXT_MAX;
        }
        if (length > CELL_INLINE_TEXT_MAX)
            changed = !(old_form == VALUE_HEAP_STRING && std::strcmp(cell->value.text, value.text) == 0);
        else
            changed = !(old_form == VALUE_INLINE_STRING && inline_text_equals(cell, value.text, length));
        if (changed) store_cell_value(cell, &value);
        QLfree(value.text);
        break;
    }
    default:
        changed = old_form != value.form;
        store_cell_value(cell, &value);
        break;
    }
    if (changed) cell->flags = static_cast<uint8_t>(cell->flags | CELL_VALUE_CHANGED);

    int form = cell_value_form(cell);
    if (form == VALUE_ERROR || form == VALUE_HEAP_STRING || form == VALUE_INLINE_STRING || form == VALUE_REPEAT_TEXT) {
        layout_cell_spill(workbook, cell);
        if (!(cell->flags & CELL_HAS_ALIASES)) repaint_cell(workbook, sheet, row, column);
    } else if (changed) {
        repaint_cell(workbook, sheet, row, column);
    }
    return 1;
}

int check_cell_constraint(int workbook, CellRecord* cell) {
    CompiledFormula* formula = cell ? cell_formula(cell) : nullptr;
    if (!formula || !formula->nodes || formula->constraint_root < 0) return 1;
    Value result;
    evaluate_formula(&result, workbook, cell->sheet, cell->row, cell->column, formula->nodes,
                     formula->constraint_root);
    bool violated = result.tag == VAL_NUMBER && result.number == 0;
    free_value(&result);
    bool was_violated = (cell->flags & CELL_CONSTRAINT_VIOLATED) != 0;
    if (violated)
        cell->flags = static_cast<uint8_t>(cell->flags | CELL_CONSTRAINT_VIOLATED);
    else
        cell->flags = static_cast<uint8_t>(cell->flags & ~CELL_CONSTRAINT_VIOLATED);
    if (violated != was_violated) repaint_cell(workbook, cell->sheet, cell->row, cell->column);
    return violated ? 0 : 1;
}

void arm_formula_error_report(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (book) book->formula_error_report = 1;
}
