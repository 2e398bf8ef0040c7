// The logic built-ins: the three-valued logic functions NOT, AND, OR, NAND,
// NOR and XOR, the constants TRUE and FALSE, IF, and the tests ISNUMBER,
// ISSTRING, FILEEXISTS and ISERROR.
//
// Three-valued truth: 1 is true, 0 is false, anything else is unknown; the
// logic functions answer 1, 0 or -1. A number becomes a truth value by
// truncation toward zero (0.7 is false, 1.9 true, 2 unknown); a number
// beyond 32 bits is unknown. A cell counts by its number; any other cell,
// an empty one included, is unknown.
#include "formula/builtin_registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "formula/expr_eval.h"
#include "formula/fn_support.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/scan.h"

namespace {

constexpr int LOGIC_TRUE = 1;
constexpr int LOGIC_FALSE = 0;
constexpr int LOGIC_UNKNOWN = -1;

// The truth value of a number: the value truncated toward zero when it is
// 0 or 1, unknown otherwise (and for anything beyond 32 bits or not finite).
int to_logic(double value) {
    if (beyond_32_bits(value)) return LOGIC_UNKNOWN;
    int32_t whole = wrap_to_int32(value);
    if (whole == 0) return LOGIC_FALSE;
    if (whole == 1) return LOGIC_TRUE;
    return LOGIC_UNKNOWN;
}

int logic_and(int a, int b) {
    if (a == LOGIC_FALSE || b == LOGIC_FALSE) return LOGIC_FALSE;
    if (a == LOGIC_TRUE && b == LOGIC_TRUE) return LOGIC_TRUE;
    return LOGIC_UNKNOWN;
}

int logic_or(int a, int b) {
    if (a == LOGIC_TRUE || b == LOGIC_TRUE) return LOGIC_TRUE;
    if (a != LOGIC_FALSE || b != LOGIC_FALSE) return LOGIC_UNKNOWN;
    return LOGIC_FALSE;
}

int logic_xor(int a, int b) {
    bool a_known = a == LOGIC_FALSE || a == LOGIC_TRUE;
    bool b_known = b == LOGIC_FALSE || b == LOGIC_TRUE;
    if (!a_known || !b_known) return LOGIC_UNKNOWN;
    return a == b ? LOGIC_FALSE : LOGIC_TRUE;
}

int logic_not(int a) {
    if (a == LOGIC_TRUE) return LOGIC_FALSE;
    if (a == LOGIC_FALSE) return LOGIC_TRUE;
    return LOGIC_UNKNOWN;
}

using LogicCombine = int (*)(int, int);

// The truth value of the cell at a position: its number's, or unknown for
// any other cell and for an empty position; an error cell fails with
// FN_ERR_CELL_ERROR.
int cell_logic(int sheet, int row, int column) {
    double number = 0;
    if (numeric_cell_value(sheet, row, column, &number)) return to_logic(number);
    return LOGIC_UNKNOWN;
}

// Combines every position of a range into the running truth value. The
// positions are the range's sheets, rows and columns; since each of the
// combinations is commutative and associative, only the cells that exist
// are read (in the order of the cell walk) and every position without a
// number counts once as unknown. Reading a formula cell may evaluate it,
// so the pools are held while the walk runs.
int combine_range(int truth, const RangeRef& range, LogicCombine combine) {
    int workbook = evaluating_workbook();
    int row1 = range.row1 < range.row2 ? range.row1 : range.row2;
    int row2 = range.row1 < range.row2 ? range.row2 : range.row1;
    int column1 = range.col1 < range.col2 ? range.col1 : range.col2;
    int column2 = range.col1 < range.col2 ? range.col2 : range.col1;
    int sheet1 = range_sheet1(range), sheet2 = range_sheet2(range);
    if (sheet1 > sheet2) {
        int t = sheet1;
        sheet1 = sheet2;
        sheet2 = t;
    }
    double positions = static_cast<double>(row2 - row1 + 1) * (column2 - column1 + 1) * (sheet2 - sheet1 + 1);
    double numbers = 0;

    int held = hold_cell_pools(workbook, POOLS_ALL);
    try {
        RangeIterator walk;
        init_range_iterator(workbook, row1, row2, make_columns_word(column1, column2),
                            make_sheets_word(sheet1, sheet2), &walk, POOL_CONSTANT | POOL_FORMULA);
        while (CellRecord* cell = next_range_cell(&walk)) {
            double number = 0;
            if (!numeric_value_of_cell(cell, &number)) continue;
            truth = combine(truth, to_logic(number));
            numbers += 1;
        }
    } catch (const EvaluationAbort&) {
        release_cell_pools(workbook, held);
        throw;
    }
    release_cell_pools(workbook, held);
    if (numbers < positions) truth = combine(truth, LOGIC_UNKNOWN);
    return truth;
}

// Folds every argument into the truth value, starting from the given one.
// Every argument is examined, so a bad one fails the call even after the
// result is settled.
int combine_arguments(Value* arguments, int truth, LogicCombine combine) {
    int count = argument_count(arguments);
    for (int i = 1; i <= count; ++i) {
        const Value& v = arguments[i];
        switch (v.tag) {
        case VAL_NUMBER:
            truth = combine(truth, to_logic(v.number));
            break;
        case VAL_CELL:
            truth = combine(truth, cell_logic(v.cell.sheet & RANGE_SHEET_MASK, v.cell.row, v.cell.column));
            break;
        case VAL_RANGE:
            truth = combine_range(truth, v.range, combine);
            break;
        case VAL_ERROR:
            rethrow_error_value(v);
        default:
            builtin_error(FN_ERR_IMPROP_ARG_TYPE);
        }
    }
    return truth;
}

void fn_not(Value* result, Value* arguments) {
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_TOO_MANY_ARGS);
    const Value& v = arguments[1];
    int truth = LOGIC_UNKNOWN;
    switch (v.tag) {
    case VAL_NUMBER:
        truth = to_logic(v.number);
        break;
    case VAL_CELL:
        truth = cell_logic(v.cell.sheet & RANGE_SHEET_MASK, v.cell.row, v.cell.column);
        break;
    case VAL_ERROR:
        rethrow_error_value(v);
    default:
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    }
    set_number_value(*result, logic_not(truth));
}

void fn_and(Value* result, Value* arguments) {
    set_number_value(*result, combine_arguments(arguments, LOGIC_TRUE, logic_and));
}

void fn_or(Value* result, Value* arguments) {
    set_number_value(*result, combine_arguments(arguments, LOGIC_FALSE, logic_or));
}

void fn_nand(Value* result, Value* arguments) {
    set_number_value(*result, logic_not(combine_arguments(arguments, LOGIC_TRUE, logic_and)));
}

void fn_nor(Value* result, Value* arguments) {
    set_number_value(*result, logic_not(combine_arguments(arguments, LOGIC_FALSE, logic_or)));
}

void fn_xor(Value* result, Value* arguments) {
    set_number_value(*result, combine_arguments(arguments, LOGIC_FALSE, logic_xor));
}

void fn_true(Value* result, Value* arguments) {
    if (argument_count(arguments) != 0) builtin_error(FN_ERR_NO_ARGS);
    set_number_value(*result, 1);
}

void fn_false(Value* result, Value* arguments) {
    if (argument_count(arguments) != 0) builtin_error(FN_ERR_NO_ARGS);
    set_number_value(*result, 0);
}

void fn_if(Value* result, Value* arguments) {
    int count = argument_count(arguments);
    if (count < 2 || count > 3) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_NUMBER) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    Value branch;
    if (arguments[1].number != 0) {
        evaluate_lazy_argument(&branch, arguments[2]);
    } else if (count == 3) {
        evaluate_lazy_argument(&branch, arguments[3]);
    } else {
        set_number_value(branch, 0);
    }
    // The evaluator copies a built-in's text from the scratch buffer.
    set_result_moving_text(result, &branch);
}

// ISNUMBER and ISSTRING: 1 when the one argument, dereferenced, has the tag.
void test_argument_tag(Value* result, Value* arguments, uint32_t tag) {
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag == VAL_RANGE) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    set_number_value(*result, arguments[1].tag == tag ? 1 : 0);
}

void fn_isnumber(Value* result, Value* arguments) { test_argument_tag(result, arguments, VAL_NUMBER); }

void fn_isstring(Value* result, Value* arguments) { test_argument_tag(result, arguments, VAL_STRING); }

// 1 when a file of the name can be opened for reading. The open does not
// wait: a named pipe without a writer must not stop the spreadsheet.
void fn_fileexists(Value* result, Value* arguments) {
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
    dereference_argument(&arguments[1]);
    if (arguments[1].tag != VAL_STRING) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    const char* name = arguments[1].text;
    int fd = name && name[0] ? open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd >= 0) close(fd);
    set_number_value(*result, fd >= 0 ? 1 : 0);
}

// 1 when the argument's evaluation fails, gives an error value, or names a
// cell holding an error.
void fn_iserror(Value* result, Value* arguments) {
    if (argument_count(arguments) != 1) builtin_error(FN_ERR_ARG_CNT_WRONG);
    const Value& argument = arguments[1];
    Value v;
    bool owned = argument.tag == VAL_LAZY;
    if (owned) {
        evaluate_node_trapping(&v, argument.lazy.nodes, argument.lazy.index);
    } else {
        v = argument;
    }
    int is_error = 0;
    switch (v.tag) {
    case VAL_ERROR:
        is_error = 1;
        break;
    case VAL_CELL: {
        CellValue cell_value;
        CellRecord* cell =
            get_cell_value(evaluating_workbook(), v.cell.sheet & RANGE_SHEET_MASK, v.cell.row, v.cell.column, &cell_value);
        if (cell && cell_value.form == VALUE_HEAP_STRING) QLfree(cell_value.text);
        is_error = cell && cell_value.form == VALUE_ERROR;
        break;
    }
    case VAL_RANGE:
        builtin_error(FN_ERR_IMPROP_ARG_TYPE);
    default:
        break;
    }
    if (owned) free_value(&v);
    set_number_value(*result, is_error);
}

}  // namespace

void register_logic_builtins() {
    set_builtin_entry("NOT", fn_not);
    set_builtin_entry("AND", fn_and);
    set_builtin_entry("OR", fn_or);
    set_builtin_entry("NAND", fn_nand);
    set_builtin_entry("NOR", fn_nor);
    set_builtin_entry("XOR", fn_xor);
    set_builtin_entry("TRUE", fn_true);
    set_builtin_entry("FALSE", fn_false);
    set_builtin_entry("IF", fn_if);
    set_builtin_entry("ISNUMBER", fn_isnumber);
    set_builtin_entry("ISSTRING", fn_isstring);
    set_builtin_entry("FILEEXISTS", fn_fileexists);
    set_builtin_entry("ISERROR", fn_iserror);
}
