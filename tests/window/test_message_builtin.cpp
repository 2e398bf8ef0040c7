// MESSAGE in a real main window: the text goes into the message line as it
// stands (a percent sign is no format), with the bell, at most once per
// recalculation.
#include <gtest/gtest.h>

#include <Xm/TextF.h>

#include <string>

#include "formula/expr_eval.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "tests/window/sheet_fixture.h"
#include "window/repaint.h"

namespace {

class MessageBuiltinWindow : public SheetTest {
  protected:
    std::string message_line() {
        char* text = XmTextFieldGetString(window_->messageText);
        std::string result = text;
        XtFree(text);
        return result;
    }
    void formula(int row, int column, const char* text) {
        ASSERT_EQ(set_cell_formula(book(), 1, row, column, 1, text, nullptr, nullptr), 1) << text;
    }
    // A full recalculation in natural order, as Tools > Recalc runs it.
    void recalculate() {
        clear_changed_ranges(book());
        recalc_now(book());
        settle(20);
    }
};

TEST_F(MessageBuiltinWindow, ShowsTheTextUnchangedOncePerRecalculation) {
    wb()->recalc_method = 1;
    number(1, 0, 1);  // A1, A2: the conditions
    number(2, 0, 1);
    formula(1, 1, "=MESSAGE(A1,\"100% done %s %d\")");
    formula(2, 1, "=MESSAGE(A2,\"second message\")");
    clear_message_line(book());
    arm_formula_error_report(book());
    recalculate();
    std::string shown = message_line();
    // One of the two, whole; the other did not replace it.
    EXPECT_TRUE(shown == "100% done %s %d" || shown == "second message") << shown;
    CellValue v;
    ASSERT_NE(get_cell_value(book(), 1, 1, 1, &v), nullptr);
    EXPECT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, 1);

    // With only the first one true, each recalculation shows it again.
    ASSERT_EQ(set_cell_number(book(), 1, 2, 0, 0, nullptr), 1);
    for (int round = 0; round < 2; ++round) {
        set_message_line_format(book(), "%s", "other text");
        recalculate();
        EXPECT_EQ(message_line(), "100% done %s %d");
    }

    // No true condition: nothing is shown, and the line is cleared.
    ASSERT_EQ(set_cell_number(book(), 1, 1, 0, 0, nullptr), 1);
    recalculate();
    EXPECT_EQ(message_line(), "");
}

}  // namespace
