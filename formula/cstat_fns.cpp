// The conditional aggregates CSUM, CAVG, CMIN, CMAX, CVAR, CSTD, CVARS,
// CSTDS and CCOUNT: each aggregates the cells of one or more ranges or cell
// references for which a condition, the last argument, holds. The condition
// comes unevaluated and is evaluated anew at every tested cell as if it
// stood there, so that "#" and its offsets name the tested cell: CSUM(A1..A5,
// # > 2) adds the cells above 2. A condition whose value is a text is taken
// as a formula and evaluated at the cell in its place.
#include "formula/builtin_registry.h"

#include <cfloat>
#include <cmath>

#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/scan.h"

namespace {

enum ConditionalAggregate {
    AGGREGATE_SUM,
    AGGREGATE_AVG,
    AGGREGATE_MIN,
    AGGREGATE_MAX,
    AGGREGATE_VAR,
    AGGREGATE_STD,
    AGGREGATE_VARS,
    AGGREGATE_STDS,
    AGGREGATE_COUNT,
};

// What has been included so far. The variance is kept by Welford's update
// (running mean and sum of squared deviations from it), which stays exact
// where the sum of squares minus the squared sum loses every digit: equal
// values give 0, never a small negative number.
struct ConditionalTally {
    double count;    // included cells
    double sum;
    double mean;
    double squares;  // sum of squared deviations from the mean
    double smallest;
    double largest;
};

void include_number(ConditionalTally* tally, double x) {
    tally->count += 1;
    tally->sum += x;
    double delta = x - tally->mean;
    tally->mean += delta / tally->count;
    tally->squares += delta * (x - tally->mean);
    if (x < tally->smallest) tally->smallest = x;
    if (x > tally->largest) tally->largest = x;
}

// 1 when the condition holds at the cell: the condition evaluated there in
// a nested evaluation of its own is a non-zero number, or a text that,
// compiled and evaluated there as a formula, gives a non-zero number. An
// error ends the call with its code, a text that does not compile with
// FN_ERR_COND_STR_PARSE, any other value with FN_ERR_NON_NUM_OPRND.
int condition_holds_at(int workbook, int sheet, int row, int column, FormulaNode* nodes, int root) {
    Value v;
    evaluate_formula(&v, workbook, sheet, row, column, nodes, root);
    if (v.tag == VAL_STRING) {
        char* text = v.text;
        Value again;
        int compiled = evaluate_formula_text(workbook, text, sheet, row, column, &again);
        QLfree(text);
        if (!compiled) builtin_error(FN_ERR_COND_STR_PARSE);
        v = again;
    }
    switch (v.tag) {
    case VAL_NUMBER:
        return v.number != 0;
    case VAL_ERROR:
        builtin_error(static_cast<int>(v.error.code));
    default:
        free_value(&v);
        builtin_error(FN_ERR_NON_NUM_OPRND);
    }
}

// Includes the cell at the position: for CCOUNT by counting it, otherwise
// by its number when it holds one (an error cell fails with
// FN_ERR_CELL_ERROR).
void include_cell(ConditionalTally* tally, bool counting, int sheet, int row, int column) {
    if (counting) {
        tally->count += 1;
        return;
    }
    double number = 0;
    if (numeric_cell_value(sheet, row, column, &number)) include_number(tally, number);
}

// Tests and includes every value cell (constants and formulas) of the
// range; empty positions are not tested. Testing evaluates formulas, which
// may make or drop cells, so the pools are held for the walk.
void tally_range(ConditionalTally* tally, bool counting, const RangeRef& range, const Value& condition) {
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
    int held = hold_cell_pools(workbook, POOLS_ALL);
    try {
        RangeIterator walk;
        init_range_iterator(workbook, row1, row2, make_columns_word(column1, column2),
                            make_sheets_word(sheet1, sheet2), &walk, POOL_CONSTANT | POOL_FORMULA);
        while (CellRecord* cell = next_range_cell(&walk)) {
            int sheet = cell->sheet, row = cell->row, column = cell->column;
            if (condition_holds_at(workbook, sheet, row, column, condition.lazy.nodes, condition.lazy.index))
                include_cell(tally, counting, sheet, row, column);
        }
    } catch (const EvaluationAbort&) {
        release_cell_pools(workbook, held);
        throw;
    }
    release_cell_pools(workbook, held);
}

// Tests the cell a reference names, whether or not a cell is there. CCOUNT
// counts it when a cell with content is there: a format-only cell has none,
// and the alias cells of text spill-over from a neighbour are no content of
// the position.
void tally_reference(ConditionalTally* tally, bool counting, const Value& reference, const Value& condition) {
    int workbook = evaluating_workbook();
    int sheet = reference.cell.sheet & RANGE_SHEET_MASK, row = reference.cell.row, column = reference.cell.column;
    if (!condition_holds_at(workbook, sheet, row, column, condition.lazy.nodes, condition.lazy.index)) return;
    if (counting) {
        const CellRecord* cell = find_cell(workbook, sheet, row, column);
        if (cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS) tally->count += 1;
        return;
    }
    include_cell(tally, false, sheet, row, column);
}

void conditional_aggregate(Value* result, Value* arguments, ConditionalAggregate aggregate) {
    const bool counting = aggregate == AGGREGATE_COUNT;
    ConditionalTally tally = {0, 0, 0, 0, DBL_MAX, -DBL_MAX};
    int count = argument_count(arguments);
    if (count >= 2) {
        const Value& condition = arguments[count];
        if (condition.tag != VAL_LAZY) builtin_error(FN_ERR_IMPROP_ARG_TYPE);
        for (int i = 1; i < count; ++i) {
            const Value& v = arguments[i];
            switch (v.tag) {
            case VAL_RANGE:
                tally_range(&tally, counting, v.range, condition);
                break;
            case VAL_CELL:
                tally_reference(&tally, counting, v, condition);
                break;
            case VAL_ERROR:
                builtin_error(static_cast<int>(v.error.code));
            default:
                builtin_error(FN_ERR_IMPROP_ARG_TYPE);
            }
        }
    }

    const double n = tally.count;
    double answer = 0;
    switch (aggregate) {
    case AGGREGATE_SUM:
        answer = tally.sum;
        break;
    case AGGREGATE_AVG:
        if (n < 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_1);
        answer = tally.sum / n;
        break;
    case AGGREGATE_MIN:
        if (n < 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_1);
        answer = tally.smallest;
        break;
    case AGGREGATE_MAX:
        if (n < 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_1);
        answer = tally.largest;
        break;
    case AGGREGATE_VAR:
    case AGGREGATE_STD:
        if (n < 1) builtin_error(FN_ERR_POP_LT_1);
        answer = tally.squares / n;
        if (aggregate == AGGREGATE_STD) answer = std::sqrt(answer);
        break;
    case AGGREGATE_VARS:
    case AGGREGATE_STDS:
        if (n <= 1) builtin_error(FN_ERR_SAMPLE_SIZE_LT_2);
        answer = tally.squares / (n - 1);
        if (aggregate == AGGREGATE_STDS) answer = std::sqrt(answer);
        break;
    case AGGREGATE_COUNT:
        answer = n;
        break;
    }
    set_number_value(*result, answer);
}

void fn_csum(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_SUM); }
void fn_cavg(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_AVG); }
void fn_cmin(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_MIN); }
void fn_cmax(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_MAX); }
void fn_cvar(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_VAR); }
void fn_cstd(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_STD); }
void fn_cvars(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_VARS); }
void fn_cstds(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_STDS); }
void fn_ccount(Value* result, Value* arguments) { conditional_aggregate(result, arguments, AGGREGATE_COUNT); }

}  // namespace

void register_conditional_builtins() {
    set_builtin_entry("CSUM", fn_csum);
    set_builtin_entry("CAVG", fn_cavg);
    set_builtin_entry("CMIN", fn_cmin);
    set_builtin_entry("CMAX", fn_cmax);
    set_builtin_entry("CVAR", fn_cvar);
    set_builtin_entry("CSTD", fn_cstd);
    set_builtin_entry("CVARS", fn_cvars);
    set_builtin_entry("CSTDS", fn_cstds);
    set_builtin_entry("CCOUNT", fn_ccount);
}
