// Small operations shared by the lookup, date, matching and financial
// built-ins.
#pragma once
#include <cstdint>

#include "formula/expr_eval.h"

// The value of an argument passed unevaluated: a lazy expression is
// evaluated now; an argument that came evaluated is taken as it is (a
// string as a copy of its own).
void evaluate_lazy_argument(Value* out, const Value& argument);
// Makes the result the text, copied into the evaluation's scratch buffer
// (148 when it does not fit).
void set_scratch_text(Value* result, const char* text);
// Makes the result the value, a string moved into the scratch buffer (its
// heap copy freed).
void set_result_moving_text(Value* result, Value* value);
// The value truncated toward zero, held within the 32-bit range (values
// beyond it are invalid for every caller anyway).
int32_t whole_part(double value);
// The range with its first corner at the top left.
RangeRef ordered_range(const RangeRef& range);
// The number of the date serial's integer part, failing with 110 outside
// 2..767010.
int checked_date(double value);
// Calls visit(number) for every number cell of the range, in the range
// iterator's order, with the cell pools held (reading a formula cell may
// evaluate it).
template <typename Visit>
void for_each_number_cell(const RangeRef& range, Visit visit);

// ---- implementation of the template ----
#include "formula/functions.h"
#include "model/cell.h"
#include "model/scan.h"

template <typename Visit>
void for_each_number_cell(const RangeRef& range, Visit visit) {
    RangeRef r = ordered_range(range);
    int workbook = evaluating_workbook();
    int held = hold_cell_pools(workbook, POOLS_ALL);
    try {
        RangeIterator walk;
        init_range_iterator(workbook, r.row1, r.row2, make_columns_word(r.col1, r.col2),
                            make_sheets_word(range_sheet1(r), range_sheet2(r)), &walk, POOL_CONSTANT | POOL_FORMULA);
        while (CellRecord* cell = next_range_cell(&walk)) {
            double number = 0;
            if (numeric_value_of_cell(cell, &number)) visit(number);
        }
    } catch (const EvaluationAbort&) {
        release_cell_pools(workbook, held);
        throw;
    }
    release_cell_pools(workbook, held);
}
