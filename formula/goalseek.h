// Goal seek: finds the number in a variable cell for which a formula in a
// goal cell takes a target value, by widening a bracket of two guesses
// until their residuals differ in sign and then narrowing it by false
// position. Each trial stores the guess and recalculates the workbook. The
// state lives in the workbook between the goal seek dialog's presses.
#pragma once
#include <cstdint>

// What goal seek last came to.
enum GoalSeekStatus : int32_t {
    GOAL_SEEK_READY = 0,           // ready to bracket
    GOAL_SEEK_BRACKETED = 1,
    GOAL_SEEK_OVERFLOW = 2,
    GOAL_SEEK_NOT_NUMERIC = 3,     // the goal cell did not hold a number after a trial
    GOAL_SEEK_BRACKET_STEPS = 4,   // bracketing steps used up
    GOAL_SEEK_SOLVE_STEPS = 5,     // solving steps used up
    GOAL_SEEK_BAD_GOAL = 6,
    GOAL_SEEK_BAD_VARIABLE = 7,
    GOAL_SEEK_REACHED = 8,
};

struct GoalSeek {
    int32_t variable_sheet, variable_row, variable_column;
    int32_t goal_sheet, goal_row, goal_column;
    double target;
    double tolerance;  // success when |goal value - target| <= tolerance
    uint32_t reserved;
    double x1, x2;     // the two guesses
    double r1, r2;     // their residuals (goal value - target)
    int32_t bracketing_steps;
    int32_t solving_steps;
    int32_t status;    // a GoalSeekStatus
    int32_t record_undo;  // the run recorded an undo step for the variable cell
};

// The workbook's state, zeroed (made on first use); null for no workbook.
GoalSeek* reset_goal_seek(int workbook);
GoalSeek* new_goal_seek();
GoalSeek* goal_seek_state(int workbook);
void free_goal_seek(int workbook);
// Checks the cells (0, the status unchanged, for a cell beyond the limits
// or a target that is no finite number), keeps them and the target, sets
// the tolerance (a negative one becomes 1e-12 of the target, or of the
// current goal value when the target is 0), records the undo step when
// asked and makes the first two trials. Without use_current the caller has
// set x1 and x2.
int start_goal_seek(int workbook, int variable_sheet, int variable_row, int variable_column, int goal_sheet,
                    int goal_row, int goal_column, double target, double tolerance, int use_current, int record_undo,
                    GoalSeek* seek);
// Widens the bracket for at most step_limit + 1 trials: 1 when bracketed
// or reached. A run that recorded its undo step and goes on after another
// step was recorded over it (or the list was emptied) records a step of its
// own before its next trial, so that no older step is undone over the
// variable cell; the same holds for refine_goal_seek.
int bracket_goal_seek(int workbook, int step_limit, GoalSeek* seek);
// Narrows the bracket by false position for at most step_limit trials: 1
// when reached.
int refine_goal_seek(int workbook, int step_limit, GoalSeek* seek);
// 0 without state, else the status with 2..5 reported as -3..-6.
int goal_seek_status(int workbook);
