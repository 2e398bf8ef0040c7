// Goal seek on a real workbook: starting, bracketing and refining with every
// status, the tolerance rules, and the undo step that restores the
// variable cell.
#include <gtest/gtest.h>

#include <cmath>

#include "eval_fixture.h"
#include "formula/goalseek.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/undo.h"

namespace {

struct GoalSeekTest : EvalBookTest {
    GoalSeek* seek = nullptr;
    void SetUp() override {
        EvalBookTest::SetUp();
        seek = reset_goal_seek(book);
        ASSERT_NE(seek, nullptr);
    }
    double cell(int row, int column) {
        CellValue v;
        CellRecord* c = get_cell_value(book, 1, row, column, &v);
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(v.form, VALUE_NUMBER);
        return c && v.form == VALUE_NUMBER ? v.number : NAN;
    }
    // Variable A1, goal B1; tolerance -1 and both flags, as the dialog does.
    int start(double target, double tolerance = -1, int record_undo = 0) {
        return start_goal_seek(book, 1, 1, 0, 1, 1, 1, target, tolerance, 1, record_undo, seek);
    }
};

TEST_F(GoalSeekTest, TargetAlreadyMetNeedsOneTrial) {
    number(1, 0, 3);
    formula(1, 1, "=A1*2");
    EXPECT_EQ(start(6), 1);
    EXPECT_EQ(seek->status, GOAL_SEEK_REACHED);
    EXPECT_EQ(seek->bracketing_steps, 0);
    EXPECT_EQ(cell(1, 0), 3);
    EXPECT_EQ(goal_seek_status(book), GOAL_SEEK_REACHED);
}

TEST_F(GoalSeekTest, BracketsThenRefinesToTheTarget) {
    number(1, 0, 1);
    formula(1, 1, "=A1*A1");
    ASSERT_EQ(start(16), 1);
    EXPECT_EQ(seek->status, GOAL_SEEK_READY);
    ASSERT_EQ(bracket_goal_seek(book, 10, seek), 1);
    EXPECT_EQ(seek->status, GOAL_SEEK_BRACKETED);
    EXPECT_LT(seek->r1, 0);
    EXPECT_GE(seek->r2, 0);
    EXPECT_GT(seek->bracketing_steps, 0);
    int reached = refine_goal_seek(book, 10, seek);
    while (!reached && seek->status == GOAL_SEEK_SOLVE_STEPS) reached = refine_goal_seek(book, 10, seek);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(seek->status, GOAL_SEEK_REACHED);
    EXPECT_NEAR(cell(1, 0), 4, 1e-9);
    EXPECT_NEAR(cell(1, 1), 16, 16e-12);
    EXPECT_GT(seek->solving_steps, 0);
}

TEST_F(GoalSeekTest, NoSignChangeUsesUpTheBracketingSteps) {
    number(1, 0, 1);
    formula(1, 1, "=A1*A1+1");
    ASSERT_EQ(start(0), 1);
    EXPECT_EQ(bracket_goal_seek(book, 10, seek), 0);
    EXPECT_EQ(seek->status, GOAL_SEEK_BRACKET_STEPS);
    EXPECT_EQ(seek->bracketing_steps, 10);
    EXPECT_EQ(goal_seek_status(book), -5);
    // The next press goes on bracketing, until the guesses overflow.
    EXPECT_EQ(bracket_goal_seek(book, 10, seek), 0);
    EXPECT_EQ(seek->bracketing_steps, 20);
    int status = seek->status;
    for (int i = 0; i < 200 && status == GOAL_SEEK_BRACKET_STEPS; ++i) {
        bracket_goal_seek(book, 10, seek);
        status = seek->status;
    }
    // A1*A1 reaches infinity first: the goal then holds an error.
    EXPECT_TRUE(status == GOAL_SEEK_OVERFLOW || status == GOAL_SEEK_NOT_NUMERIC) << status;
}

TEST_F(GoalSeekTest, LinearGoalOverflowsWhileBracketing) {
    number(1, 0, 1);
    formula(1, 1, "=A1*0+1");  // never moves
    ASSERT_EQ(start(0), 1);
    int status = GOAL_SEEK_BRACKET_STEPS;
    for (int i = 0; i < 200 && status == GOAL_SEEK_BRACKET_STEPS; ++i) {
        bracket_goal_seek(book, 10, seek);
        status = seek->status;
    }
    EXPECT_EQ(status, GOAL_SEEK_OVERFLOW);
    EXPECT_EQ(goal_seek_status(book), -3);
}

TEST_F(GoalSeekTest, BadCells) {
    formula(1, 0, "=2+Z1");
    formula(1, 1, "=A1*2");
    EXPECT_EQ(start(4), 0);
    EXPECT_EQ(seek->status, GOAL_SEEK_BAD_VARIABLE);
    text(1, 0, "text");
    EXPECT_EQ(start(4), 0);
    EXPECT_EQ(seek->status, GOAL_SEEK_BAD_VARIABLE);
    number(1, 0, 1);
    number(1, 1, 5);
    EXPECT_EQ(start(4), 0);
    EXPECT_EQ(seek->status, GOAL_SEEK_BAD_GOAL);
    EXPECT_EQ(start_goal_seek(book, 4, 1, 0, 1, 1, 1, 4, -1, 1, 0, seek), 0);
    EXPECT_EQ(start_goal_seek(book, 1, 1, 0, 1, 16384, 1, 4, -1, 1, 0, seek), 0);
}

// A target that is no finite number is refused before any trial: its
// tolerance would be infinite, and any value would count as reached.
TEST_F(GoalSeekTest, ATargetThatIsNoFiniteNumberIsRefused) {
    number(1, 0, 3);
    formula(1, 1, "=A1*A1");
    const int steps = undo_step_count(book);
    for (const double target : {HUGE_VAL, -HUGE_VAL, double(NAN)}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(start(target, -1, 1), 0);
        EXPECT_NE(seek->status, GOAL_SEEK_REACHED);
        EXPECT_EQ(cell(1, 0), 3);
        EXPECT_EQ(cell(1, 1), 9);
        EXPECT_EQ(undo_step_count(book), steps);
    }
}

TEST_F(GoalSeekTest, GoalTurningIntoAnErrorStops) {
    number(1, 0, 1);
    formula(1, 1, "=IF(A1>5,1/0,A1)");
    ASSERT_EQ(start(100), 1);
    EXPECT_EQ(bracket_goal_seek(book, 10, seek), 0);
    EXPECT_EQ(seek->status, GOAL_SEEK_NOT_NUMERIC);
    EXPECT_EQ(goal_seek_status(book), -4);
}

TEST_F(GoalSeekTest, ToleranceRules) {
    // Target 0 with the goal at 0: tolerance 0 and reached at once.
    number(1, 0, 0);
    formula(1, 1, "=A1*3");
    EXPECT_EQ(start(0), 1);
    EXPECT_EQ(seek->tolerance, 0);
    EXPECT_EQ(seek->status, GOAL_SEEK_REACHED);
    // A negative tolerance scales with the target; 0 is kept as given.
    number(1, 0, 1);
    EXPECT_EQ(start(300), 1);
    EXPECT_DOUBLE_EQ(seek->tolerance, 300e-12);
    EXPECT_EQ(start(300, 0), 1);
    EXPECT_EQ(seek->tolerance, 0);
    // Target 0: 1e-12 of the current goal value.
    number(1, 0, 5);
    formula(1, 1, "=A1*3");
    EXPECT_EQ(start(0), 1);
    EXPECT_DOUBLE_EQ(seek->tolerance, 15e-12);
}

TEST_F(GoalSeekTest, UndoRestoresTheVariableCell) {
    number(1, 0, 1);
    formula(1, 1, "=A1*A1");
    ASSERT_EQ(start(16, -1, 1), 1);
    EXPECT_EQ(top_undo_kind(book), UNDO_GOAL_SEEK);
    ASSERT_EQ(bracket_goal_seek(book, 10, seek), 1);
    refine_goal_seek(book, 50, seek);
    EXPECT_NEAR(cell(1, 0), 4, 1e-6);
    EXPECT_TRUE(wb->modified);
    undo_last_step(book, 1);
    EXPECT_EQ(cell(1, 0), 1);
    EXPECT_EQ(cell(1, 1), 1);
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
}

// A run continued after an entry was typed into its variable cell (or
// after the undo list was emptied) records a step of its own: Undo puts
// back the cell the continued run found, never an older step over the
// trials it stored.
TEST_F(GoalSeekTest, ContinuedAfterANewerStepTheRunRecordsItsOwn) {
    number(1, 0, 1);
    formula(1, 1, "=A1*A1");
    ASSERT_EQ(start(16, -1, 1), 1);
    RangeRef a1;
    make_cell_range(&a1, 1, 1, 0, 0);
    record_undo_step(UndoRequest{book, UNDO_EDIT, a1, a1});
    keep_cell_for_undo(book, find_cell(book, 1, 1, 0));
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 7, nullptr));
    ASSERT_EQ(bracket_goal_seek(book, 10, seek), 1);
    EXPECT_NE(cell(1, 0), 7);
    EXPECT_EQ(top_undo_kind(book), UNDO_GOAL_SEEK);
    EXPECT_EQ(undo_step_count(book), 3);
    refine_goal_seek(book, 5, seek);
    EXPECT_EQ(undo_step_count(book), 3) << "the run's own step is the newest: no other";
    undo_last_step(book, 1);
    EXPECT_EQ(cell(1, 0), 7) << "the typed entry the continued run found";
    undo_last_step(book, 1);
    EXPECT_NE(cell(1, 0), 7);
    undo_last_step(book, 1);
    EXPECT_EQ(cell(1, 0), 1);
    EXPECT_EQ(top_undo_kind(book), UNDO_NONE);
    // Continued with nothing left to undo: a step again.
    refine_goal_seek(book, 1, seek);
    EXPECT_EQ(top_undo_kind(book), UNDO_GOAL_SEEK);
    undo_last_step(book, 1);
    EXPECT_EQ(cell(1, 0), 1);
}

TEST_F(GoalSeekTest, StateIsKeptAndFreedWithTheWorkbook) {
    EXPECT_EQ(goal_seek_state(book), seek);
    free_goal_seek(book);
    EXPECT_EQ(goal_seek_state(book), nullptr);
    EXPECT_EQ(goal_seek_status(book), 0);
    seek = reset_goal_seek(book);  // freed again by free_workbook
    EXPECT_NE(seek, nullptr);
}

}  // namespace
