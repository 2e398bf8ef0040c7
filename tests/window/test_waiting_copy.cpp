// A copy or move waiting for its destination: the selection made in the
// pane is the destination, Return's release runs the command, and the
// message line names both ranges; a refused move leaves the ready mode too.
#include "tests/window/sheet_fixture.h"

#include <Xm/Text.h>

#include <string>

#include "model/cell_prop.h"
#include "model/qlg_error.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "window/selection.h"

namespace {

class WaitingCopy : public SheetTest {
  protected:
    std::string message_line() {
        char* text = XmTextGetString(window_->messageText);
        std::string out = text ? text : "";
        XtFree(text);
        return out;
    }
    // Puts the window straight into the state of a started copy or move: the source range on sheet
    // 1 is pending and the mode bit stands beside ENTRY_READY. No menu command runs, so a test
    // covers only what follows.
    void wait_for(unsigned mode, int row1, int column1, int row2, int column2) {
        make_range(&window_->pending_source, 1, row1, column1, 1, row2, column2, 0);
        window_->entry_mode = ENTRY_READY | mode;
    }
};

struct WaitCase {
    unsigned mode;
    const char* message;
    // Tells whether A1 must still exist afterwards: true for the two copies, false for the move.
    bool source_kept;
};

class WaitingCommands : public WaitingCopy, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingCommands, RunOnReturnWithTheSelectionAndTellWhat) {
    const WaitCase& c = GetParam();
    number(1, 0, 4);
    number(2, 0, 5);
    // Rows count from 1 and columns from 0, so this is A1..A2, and (3, 2) below is C3.
    wait_for(c.mode, 1, 0, 2, 0);
    click_cell(3, 2);   // C3
    key(XK_Return);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_FALSE(window_->selection_active);
    EXPECT_NE(find_cell(book(), 1, 3, 2), nullptr);
    // Only C3 was selected, yet the two-row source also fills C4.
    EXPECT_NE(find_cell(book(), 1, 4, 2), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 1, 0) != nullptr, c.source_kept);
    EXPECT_EQ(message_line(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Modes, WaitingCommands,
                         ::testing::Values(WaitCase{ENTRY_COPY_VALUES, "Values copied from A1..A2 to C3", true},
                                           WaitCase{ENTRY_COPY_FORMULAS, "Formulas copied from A1..A2 to C3", true},
                                           WaitCase{ENTRY_MOVE_WAITING, "Cells moved from A1..A2 to C3", false}));

TEST_F(WaitingCopy, RefusedMoveShowsNoMessageButEndsWaiting) {
    number(1, 0, 4);
    CellRecord* cell = find_cell(book(), 1, 1, 0);
    set_cell_protection(cell, PROTECTION_ON);
    set_protection_level(book(), 1);
    // This setting takes no book, so it is switched off again before the checks and does not reach
    // later tests.
    set_quiet_error_reporting(1);
    wait_for(ENTRY_MOVE_WAITING, 1, 0, 1, 0);
    click_cell(3, 2);
    key(XK_Return);
    set_quiet_error_reporting(0);
    set_protection_level(book(), 0);
    EXPECT_EQ(window_->entry_mode, ENTRY_READY);
    EXPECT_EQ(message_line().find("moved"), std::string::npos);
    EXPECT_NE(find_cell(book(), 1, 1, 0), nullptr);
    // The refused move adds no undo step, and number() above left none either.
    EXPECT_EQ(top_undo_kind(book()), UNDO_NONE);
}

}  // namespace
