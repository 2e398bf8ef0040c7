// The goal seek dialog of a real window: cells named in its texts, Start
// and Continue pressed through its own buttons, the variable cell, the
// message line and which button is available checked.
#include "tests/window/tool_dialog_fixture.h"

#include <cmath>

#include "dialogs/editmenu.h"
#include "dialogs/goalseekdialog.h"
#include "dialogs/menus.h"
#include "formula/goalseek.h"
#include "window/motif-util.h"
#include "window/selection.h"

namespace {

class GoalSeekDialogTest : public ToolDialogTest {
  protected:
    GoalSeekDialog* open() {
        choose(window_->tools_menu->goalB);
        auto* d = static_cast<GoalSeekDialog*>(window_->dialogs[DIALOG_GOAL_SEEK]);
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && XtIsManaged(d->dialog));
        return d;
    }
    void fill(GoalSeekDialog* d, const char* variable, const char* target, const char* value) {
        type(d->variable_text, variable);
        type(d->target_text, target);
        type(d->value_text, value);
    }
    bool start_available(GoalSeekDialog* d) {
        return XtIsSensitive(XmSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    }
    bool continue_available(GoalSeekDialog* d) {
        return XtIsSensitive(XmSelectionBoxGetChild(d->dialog, XmDIALOG_APPLY_BUTTON));
    }
};

// A1 = 1 and B1 = A1*A1 aiming at 2 brackets quickly but refines slowly:
// the first slice uses up its 10 refining steps, Continue reaches it.
TEST_F(GoalSeekDialogTest, ASlowProblemIsContinued) {
    number(1, 0, 1);
    formula(1, 1, "=A1*A1");
    GoalSeekDialog* d = open();
    EXPECT_TRUE(start_available(d));
    EXPECT_FALSE(continue_available(d));
    fill(d, "A1", "B1", "2");
    ok(d->dialog);
    EXPECT_EQ(message_line(), "Target not reached after 10 iterations");
    EXPECT_FALSE(start_available(d));
    EXPECT_TRUE(continue_available(d));
    EXPECT_TRUE(XtIsManaged(d->dialog));
    // Undo takes the run back: the variable as it was, Start available.
    choose(window_->edit_menu->undoB);
    EXPECT_EQ(value(1, 0), 1);
    EXPECT_TRUE(start_available(d));
    EXPECT_FALSE(continue_available(d));
    ok(d->dialog);
    EXPECT_EQ(message_line(), "Target not reached after 10 iterations");
    apply(d->dialog);
    EXPECT_EQ(message_line(), "Target reached in 14 iterations");
    EXPECT_TRUE(start_available(d));
    EXPECT_FALSE(continue_available(d));
    EXPECT_NEAR(value(1, 0), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(value(1, 1), 2, 1e-11);
    EXPECT_TRUE(XtIsManaged(d->dialog)) << "a run never closes the dialog";
}

TEST_F(GoalSeekDialogTest, RefusalsAndQuickAnswers) {
    number(1, 0, 3);
    formula(1, 1, "=A1*2");
    formula(2, 0, "=B2+1");
    number(2, 1, 7);
    struct Case {
        const char* variable;
        const char* target;
        const char* value;
        const char* message;
    } cases[] = {
        {"A1", "B1", "6", "Target reached in 1 iteration"},
        {"A2", "B1", "6", "Variable cell must contain a number"},
        {"A1", "B2", "6", "Target cell must contain a numeric formula"},
        {"A1", "B1", "10", "Target reached in 1 iteration"},
    };
    GoalSeekDialog* d = open();
    for (const Case& c : cases) {
        set_message_line(window_, "");
        fill(d, c.variable, c.target, c.value);
        ok(d->dialog);
        EXPECT_EQ(message_line(), c.message) << c.variable << " " << c.target << " " << c.value;
        EXPECT_EQ(reported(), 0);
        EXPECT_TRUE(start_available(d));
    }
    EXPECT_NEAR(value(1, 0), 5, 1e-9) << "a linear goal is hit in one refining step";
    // Texts that name no single cell stop before anything is tried.
    for (const char* bad : {"A1..A2", "", "A1.."}) {
        number(1, 0, 3);
        fill(d, bad, "B1", "8");
        ok(d->dialog);
        EXPECT_EQ(reported(), BAD_ADDRESS) << bad;
        EXPECT_EQ(value(1, 0), 3) << bad;
        EXPECT_TRUE(XtIsManaged(d->dialog));
    }
    fill(d, "A1", "B1..B2", "8");
    ok(d->dialog);
    EXPECT_EQ(reported(), BAD_ADDRESS);
    cancel(d->dialog);
    EXPECT_FALSE(XtIsManaged(d->dialog));
}

// A middle click in a cell text puts the selection's reference there, once.
TEST_F(GoalSeekDialogTest, MiddleClickPutsTheSelectionIntoACellText) {
    GoalSeekDialog* d = open();
    type(d->variable_text, "Z9");
    middle_click(d->dialog, d->variable_text, 1, 2, 1, 3, 2);
    EXPECT_EQ(text(d->variable_text), "B2..C3");
}

}  // namespace
