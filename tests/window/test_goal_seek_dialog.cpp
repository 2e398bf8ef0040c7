// The goal seek dialog of a real window: cells named in its texts, Start
// and Continue pressed through its own buttons, the variable cell, the
// message line and which button is available checked.
#include "tests/window/tool_dialog_fixture.h"

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dialogs/editmenu.h"
#include "dialogs/goalseekdialog.h"
#include "dialogs/menus.h"
#include "formula/goalseek.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "window/motif-util.h"
#include "window/selection.h"
#include "window/widget_text.h"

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
    // Start pressed with the reports shown as a person sees them: the text
    // of the message dialog that comes up (empty when none does).
    std::string shown_report_of_start(GoalSeekDialog* d) {
        set_quiet_error_reporting(0);
        XmSelectionBoxCallbackStruct start = {};
        start.reason = XmCR_OK;
        XtCallCallbacks(d->dialog, XmNokCallback, &start);
        settle();
        if (!window_->messageDialog || !XtIsManaged(window_->messageDialog)) return "";
        XmString shown = nullptr;
        XtVaGetValues(window_->messageDialog, XmNmessageString, &shown, nullptr);
        const std::string text = text_of_compound_string(shown);
        XmStringFree(shown);
        return text;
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

// A new value that is no finite number (1e400 reads as infinity) can never
// be reached: Start refuses it with its reason before any trial, nothing
// claims the target reached, and neither cell nor the undo list changes.
// A finite target the goal cannot take is never called reached either.
TEST_F(GoalSeekDialogTest, AnInfiniteOrUnreachableTargetIsNeverReached) {
    number(1, 6, 3);
    formula(2, 6, "=G1*G1");
    const int steps = undo_step_count(book());
    GoalSeekDialog* d = open();
    for (const char* typed : {"1e400", "-1e400", "inf", "nan"}) {
        set_message_line(window_, "");
        fill(d, "G1", "G2", typed);
        ok(d->dialog);
        EXPECT_EQ(reported(), GS_TARGET_ERROR) << typed;
        EXPECT_EQ(message_line(), "") << typed;
        EXPECT_EQ(value(1, 6), 3) << typed;
        EXPECT_EQ(value(2, 6), 9) << typed;
        EXPECT_EQ(undo_step_count(book()), steps) << typed;
        EXPECT_TRUE(start_available(d)) << typed;
        EXPECT_TRUE(XtIsManaged(d->dialog));
    }
    // What the user sees: the reason, with the value as typed.
    const std::string text = shown_report_of_start(d);
    EXPECT_NE(text.find(std::string(message_text(GS_TARGET_ERROR)) + " nan"), std::string::npos) << text;
    XtUnmanageChild(window_->messageDialog);

    // A square never reaches -5: the run ends without a claim, however
    // often it is continued.
    fill(d, "G1", "G2", "-5");
    ok(d->dialog);
    for (int slice = 0; slice < 6 && continue_available(d); ++slice) apply(d->dialog);
    EXPECT_EQ(message_line().find("Target reached"), std::string::npos) << message_line();
    EXPECT_FALSE(message_line().empty());
}

// A refusal of the new value, given by a click on Start and closed by a
// click on the message's Cancel: the keys typed next go back into the New
// Value field typed in before the click, not into the Variable Cell field
// the dialog starts in, which keeps its text.
TEST_F(GoalSeekDialogTest, AfterARefusalTheKeysGoBackIntoTheFieldTypedIn) {
    number(1, 6, 3);
    formula(2, 6, "=G1*G1");
    GoalSeekDialog* d = open();
    wait_until_viewable(XtParent(d->dialog));
    type(d->variable_text, "G1");
    type(d->target_text, "G2");
    type(d->value_text, "");
    click_entry(d->value_text);
    type_text("1e400");
    set_quiet_error_reporting(0);
    click_entry(XmSelectionBoxGetChild(d->dialog, XmDIALOG_OK_BUTTON));
    settle(50);
    ASSERT_TRUE(window_->messageDialog && XtIsManaged(window_->messageDialog)) << "the refusal is silent";
    wait_until_viewable(XtParent(window_->messageDialog));
    click_entry(XmMessageBoxGetChild(window_->messageDialog, XmDIALOG_CANCEL_BUTTON));
    settle(50);
    EXPECT_FALSE(XtIsManaged(window_->messageDialog));
    type_text("7");
    EXPECT_EQ(widget_text(d->value_text), "1e4007");
    EXPECT_EQ(widget_text(d->variable_text), "G1");
    set_quiet_error_reporting(1);
}

// Under protection a protected variable cell is refused before a trial is
// stored in it, as other changes of protected cells are: a message dialog
// under the dialog's title, the cell and the undo list as they were. A run
// whose cell was protected since it started does not continue.
TEST_F(GoalSeekDialogTest, AProtectedVariableCellIsRefused) {
    CellAttributes locked = {};
    locked.protection = PROTECTION_ON;
    ASSERT_TRUE(set_cell_number(book(), 1, 2, 3, 99, &locked));
    formula(1, 2, "=D2*D2+1");
    number(1, 0, 1);
    formula(1, 1, "=A1*A1");
    set_protection_level(book(), 3);
    const int steps = undo_step_count(book());
    GoalSeekDialog* d = open();
    fill(d, "D2", "C1", "10");
    set_message_line(window_, "");
    ok(d->dialog);
    EXPECT_EQ(reported(), PROTECT_ALTER_ERR);
    EXPECT_EQ(value(2, 3), 99);
    EXPECT_EQ(undo_step_count(book()), steps);
    EXPECT_EQ(message_line(), "") << "no run was started";
    EXPECT_TRUE(start_available(d));

    // What the user sees: the refusal in a message dialog.
    const std::string text = shown_report_of_start(d);
    EXPECT_NE(text.find("Goal Seek"), std::string::npos) << text;
    EXPECT_NE(text.find(message_text(PROTECT_ALTER_ERR)), std::string::npos) << text;
    XtUnmanageChild(window_->messageDialog);
    EXPECT_EQ(value(2, 3), 99);

    // An unprotected cell runs; protected before Continue, the run stops.
    fill(d, "A1", "B1", "2");
    ok(d->dialog);
    ASSERT_TRUE(continue_available(d)) << message_line();
    const double reached = value(1, 0);
    CellAttributes attributes = {};
    cell_attributes(book(), 1, 1, 0, &attributes);
    attributes.protection = PROTECTION_ON;
    ASSERT_TRUE(set_cell_number(book(), 1, 1, 0, reached, &attributes));
    apply(d->dialog);
    EXPECT_EQ(reported(), PROTECT_ALTER_ERR);
    EXPECT_EQ(value(1, 0), reached);
    EXPECT_TRUE(start_available(d));
    EXPECT_FALSE(continue_available(d));
    set_protection_level(book(), 0);
}

// A middle click in a cell text puts the selection's reference there, once.
TEST_F(GoalSeekDialogTest, MiddleClickPutsTheSelectionIntoACellText) {
    GoalSeekDialog* d = open();
    type(d->variable_text, "Z9");
    middle_click(d->dialog, d->variable_text, 1, 2, 1, 3, 2);
    EXPECT_EQ(text(d->variable_text), "B2..C3");
}

// Laid out on the screen: each label stands clear of its field, with room
// between, its text centred on the field's line and drawn whole, and no two
// of the six widgets overlap ("Variable Cell" once ran into its field).
TEST_F(GoalSeekDialogTest, TheLabelsStandClearOfTheirFields) {
    GoalSeekDialog* d = open();
    wait_until_viewable(d->dialog);
    settle(50);
    struct Box {
        Widget widget;
        int x, y, width, height;
    };
    auto box = [&](Widget w) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindow(w), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return Box{w, x, y, w->core.width + 2 * w->core.border_width, w->core.height + 2 * w->core.border_width};
    };
    const std::vector<std::pair<Widget, Widget>> lines = {
        {d->variable_label, d->variable_text}, {d->target_label, d->target_text}, {d->value_label, d->value_text}};
    std::vector<Box> boxes;
    for (const auto& [label, field] : lines) {
        SCOPED_TRACE(XtName(label));
        const Box l = box(label), f = box(field);
        boxes.push_back(l);
        boxes.push_back(f);
        EXPECT_GE(f.x - (l.x + l.width), 4) << "the label runs into its field";
        EXPECT_LE(std::abs((l.y + l.height / 2) - (f.y + f.height / 2)), 1) << "the label stands on the field's line";
        // The label's ink lies inside it, clear of its edges.
        XImage* image = XGetImage(display_, XtWindow(label), 0, 0, static_cast<unsigned>(l.width),
                                  static_cast<unsigned>(l.height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        Pixel paper = 0;
        XtVaGetValues(label, XmNbackground, &paper, nullptr);
        int left = l.width, right = -1;
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x)
                if (XGetPixel(image, x, y) != paper) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        XDestroyImage(image);
        ASSERT_GE(right, 0) << "the label is drawn";
        EXPECT_GT(left, 0);
        EXPECT_LT(right, l.width - 1) << "the label's text is cut";
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            const bool overlap =
                a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
            EXPECT_FALSE(overlap) << XtName(a.widget) << " overlaps " << XtName(b.widget);
        }
    // The value field lines up under the variable field.
    EXPECT_EQ(box(d->value_text).x, box(d->variable_text).x);
}

}  // namespace
