/*
 * Solves for an input cell numerically, with the live workbook as the function: each guess is
 * written to the variable cell, the sheet is recalculated, and the goal cell minus the target is
 * the residual. A run goes start, bracket, refine, all working on one GoalSeek whose guesses and
 * residuals carry over between calls. Bracketing must succeed before refining, because it leaves
 * r1 negative and r2 not negative, which the refinement relies on. Callers read the status as well
 * as the return value, since a run can reach its target at any stage.
 */
#include "formula/goalseek.h"

#include <cmath>
#include <utility>

#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/scan.h"
#include "model/undo.h"

namespace {

// The largest double divided by 1.6: a guess moved further would overflow.
constexpr double MOVE_LIMIT = 1.1235582092889472e308;

// Sheets and rows count from 1 and include their maximum; columns count from 0, so MAX_COLUMNS
// itself is already outside.
bool inside_limits(int sheet, int row, int column) {
    return sheet >= 1 && sheet <= MAX_SHEETS && row >= 1 && row <= MAX_ROWS && column >= 0 && column < MAX_COLUMNS;
}

// The number the cell holds: 1, else 0 (no cell, or not a number).
int cell_number(int workbook, int sheet, int row, int column, double* out) {
    CellValue value;
    CellRecord* cell = get_cell_value(workbook, sheet, row, column, &value);
    // A string result is freed here, before the form test, because the early return below would
    // otherwise leak it.
    if (cell && value.form == VALUE_HEAP_STRING) QLfree(value.text);
    if (!cell || value.form != VALUE_NUMBER) return 0;
    *out = value.number;
    return 1;
}

RangeRef cell_range(int sheet, int row, int column) {
    RangeRef range;
    make_cell_range(&range, sheet, row, column, MAKE_SINGLE_CELL);
    return range;
}

// An undo step of the goal seek kind over the variable cell, holding a
// copy of the cell as it is (or the note that the position is empty).
// Cell saving stays off: the trials are the step's and are undone by it.
void record_seek_step(int workbook, const GoalSeek* seek) {
    const RangeRef cell = cell_range(seek->variable_sheet, seek->variable_row, seek->variable_column);
    record_undo_step(UndoRequest{workbook, UNDO_GOAL_SEEK, cell, cell});
    if (CellRecord* variable = find_cell(workbook, seek->variable_sheet, seek->variable_row, seek->variable_column))
        chain_cell_for_undo(workbook, duplicate_cell(variable));
    else
        keep_empty_position_for_undo(workbook, seek->variable_sheet, seek->variable_row, seek->variable_column);
    workbook_by_number(workbook)->undo_recording = 0;
}

// Whether the newest undo step is a goal seek step over the run's variable
// cell: the one the run recorded, or one of its own made since.
bool run_step_is_newest(int workbook, const GoalSeek* seek) {
    const UndoRecord* step = newest_undo_step(workbook);
    return step && step->kind == UNDO_GOAL_SEEK && range_sheet1(step->target) == seek->variable_sheet &&
           step->target.row1 == seek->variable_row && step->target.col1 == seek->variable_column;
}

// Stores the guess, recalculates and reads the goal: 1 with the residual,
// 0 (status 3) when the goal cell does not hold a number.
int trial(int workbook, GoalSeek* seek, double guess, double* residual) {
    // This check comes before the store, so that a new step copies the cell as it stood before
    // this guess.
    if (seek->record_undo && !run_step_is_newest(workbook, seek)) record_seek_step(workbook, seek);
    set_cell_number(workbook, seek->variable_sheet, seek->variable_row, seek->variable_column, guess, nullptr);
    add_changed_range(workbook, cell_range(seek->variable_sheet, seek->variable_row, seek->variable_column));
    recalc_now(workbook);
    double value = 0;
    // On failure the residual is left untouched and the guess stays in the variable cell.
    if (!cell_number(workbook, seek->goal_sheet, seek->goal_row, seek->goal_column, &value)) {
        seek->status = GOAL_SEEK_NOT_NUMERIC;
        return 0;
    }
    *residual = value - seek->target;
    return 1;
}

// Zero counts as positive, so there are just two signs, matching the split by d < 0 in
// refine_goal_seek.
int sign_of(double residual) { return residual < 0 ? -1 : 1; }

}  // namespace

GoalSeek* new_goal_seek() { return static_cast<GoalSeek*>(QLcalloc(1, sizeof(GoalSeek))); }

// An existing state is cleared in place, so pointers handed out earlier stay valid but see zeroed
// fields.
GoalSeek* reset_goal_seek(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return nullptr;
    if (!book->goal_seek) book->goal_seek = new_goal_seek();
    *book->goal_seek = GoalSeek{};
    return book->goal_seek;
}

// Null means either no such workbook or one whose state has not been made yet.
GoalSeek* goal_seek_state(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? book->goal_seek : nullptr;
}

void free_goal_seek(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    QLfree(book->goal_seek);
    book->goal_seek = nullptr;
}

int start_goal_seek(int workbook, int variable_sheet, int variable_row, int variable_column, int goal_sheet,
                    int goal_row, int goal_column, double target, double tolerance, int use_current, int record_undo,
                    GoalSeek* seek) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !seek) return 0;
    // A target that is no finite number is never reached: its tolerance
    // would be infinite and take any value for it.
    if (!inside_limits(variable_sheet, variable_row, variable_column) ||
        !inside_limits(goal_sheet, goal_row, goal_column) || !std::isfinite(target))
        return 0;
    double current = 0, goal_value = 0;
    CellRecord* variable = find_cell(workbook, variable_sheet, variable_row, variable_column);
    // The variable must hold a plain number, since the trials overwrite the cell and would destroy
    // a formula.
    if (!variable || cell_formula(variable) ||
        !cell_number(workbook, variable_sheet, variable_row, variable_column, &current)) {
        seek->status = GOAL_SEEK_BAD_VARIABLE;
        return 0;
    }
    CellRecord* goal = find_cell(workbook, goal_sheet, goal_row, goal_column);
    // The goal must be a formula: a constant would not respond to the variable.
    if (!goal || !cell_formula(goal) || !cell_number(workbook, goal_sheet, goal_row, goal_column, &goal_value)) {
        seek->status = GOAL_SEEK_BAD_GOAL;
        return 0;
    }
    seek->variable_sheet = variable_sheet;
    seek->variable_row = variable_row;
    seek->variable_column = variable_column;
    seek->goal_sheet = goal_sheet;
    seek->goal_row = goal_row;
    seek->goal_column = goal_column;
    seek->target = target;
    // A tolerance of exactly 0 asks for the target itself and is kept.
    if (tolerance < 0) tolerance = 1e-12 * std::fabs(target != 0 ? target : goal_value);
    seek->tolerance = tolerance;
    seek->bracketing_steps = 0;
    seek->solving_steps = 0;
    if (use_current) {
        seek->x1 = current;
        // The offset keeps the guesses apart: a current value of 5 gives 5 and 5.123456789.
        seek->x2 = current + 0.123456789;
    }
    seek->record_undo = record_undo ? 1 : 0;
    // The step must be recorded before the first trial, while the cell still holds the user's
    // value.
    if (record_undo) record_seek_step(workbook, seek);
    book->modified = 1;
    if (!trial(workbook, seek, seek->x1, &seek->r1)) return 0;
    // When the first guess already succeeds, the second trial is skipped and r2 is not set.
    if (std::fabs(seek->r1) <= seek->tolerance) {
        seek->status = GOAL_SEEK_REACHED;
        return 1;
    }
    if (!trial(workbook, seek, seek->x2, &seek->r2)) return 0;
    seek->status = std::fabs(seek->r2) <= seek->tolerance ? GOAL_SEEK_REACHED : GOAL_SEEK_READY;
    return 1;
}

int bracket_goal_seek(int workbook, int step_limit, GoalSeek* seek) {
    if (!seek) return 0;
    for (int k = 0;;) {
        if (sign_of(seek->r1) != sign_of(seek->r2)) {
            // The swap orders the ends by residual, not by position, so x1 may be the larger guess
            // afterwards.
            if (seek->r1 >= 0) {
                std::swap(seek->x1, seek->x2);
                std::swap(seek->r1, seek->r2);
            }
            seek->status = GOAL_SEEK_BRACKETED;
            seek->bracketing_steps += k;
            return 1;
        }
        // The end with the smaller residual is presumably nearer the solution, so it moves outward
        // past the other; a tie moves x2.
        bool move_second = std::fabs(seek->r2) <= std::fabs(seek->r1);
        double& x = move_second ? seek->x2 : seek->x1;
        double other = move_second ? seek->x1 : seek->x2;
        double& r = move_second ? seek->r2 : seek->r1;
        // With distance plus |x| below the largest double divided by 1.6, |x| plus 1.6 times the
        // distance stays finite.
        if (std::fabs(seek->x1 - seek->x2) >= MOVE_LIMIT - std::fabs(x)) {
            seek->status = GOAL_SEEK_OVERFLOW;
            seek->bracketing_steps += k;
            return 0;
        }
        // With x at 3 and the other guess at 1, x moves to 6.2, and the width grows from 2 to 5.2.
        x = x + 1.6 * (x - other);
        if (!trial(workbook, seek, x, &r)) {
            seek->bracketing_steps += k;
            return 0;
        }
        if (std::fabs(r) <= seek->tolerance) {
            seek->status = GOAL_SEEK_REACHED;
            seek->bracketing_steps += k;
            return 1;
        }
        // A limit of 0 still allows one trial. The guesses are kept, so another call carries on
        // from them and compares the signs first.
        if (++k > step_limit) {
            seek->status = GOAL_SEEK_BRACKET_STEPS;
            seek->bracketing_steps += step_limit;
            return 0;
        }
    }
}

int refine_goal_seek(int workbook, int step_limit, GoalSeek* seek) {
    if (!seek) return 0;
    for (int i = 1; i <= step_limit; ++i) {
        // The point where the straight line through both ends crosses zero: x1 = 2, r1 = -4, x2 =
        // 6, r2 = 12 give c = 3. The divisor cannot be zero while r1 < 0 <= r2.
        double c = seek->x1 + (seek->x2 - seek->x1) * seek->r1 / (seek->r1 - seek->r2);
        double d = 0;
        if (!trial(workbook, seek, c, &d)) {
            seek->solving_steps += i;
            return 0;
        }
        if (std::fabs(d) <= seek->tolerance) {
            seek->status = GOAL_SEEK_REACHED;
            seek->solving_steps += i;
            return 1;
        }
        // Replacing the end with the same sign keeps r1 < 0 <= r2 for the next pass.
        if (d < 0) {
            seek->x1 = c;
            seek->r1 = d;
        } else {
            seek->x2 = c;
            seek->r2 = d;
        }
    }
    seek->status = GOAL_SEEK_SOLVE_STEPS;
    seek->solving_steps += step_limit;
    return 0;
}

int goal_seek_status(int workbook) {
    const GoalSeek* seek = goal_seek_state(workbook);
    if (!seek) return 0;
    // GOAL_SEEK_NOT_NUMERIC, 3, comes out as -4, while the bad cell codes 6 and 7 stay positive
    // like success.
    if (seek->status >= GOAL_SEEK_OVERFLOW && seek->status <= GOAL_SEEK_SOLVE_STEPS) return -(seek->status + 1);
    return seek->status;
}
