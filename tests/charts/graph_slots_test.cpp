// Graph slots: allocation of workbook and scratch slots, lookup by number,
// deletion, replacement and copying.
#include <gtest/gtest.h>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell.h"

namespace {

// Scratch slots belong to the program and not to a workbook, so freeing a workbook leaves them
// filled and they have to be emptied one by one. Workbook number 0 will do here because negative
// graph numbers are looked up without regard to the workbook. Emptying a slot that is already
// empty does nothing.
void clear_scratch_slots() {
    for (int n = -1; n >= -SESSION_GRAPHS; --n) delete_graph(0, n);
}

class GraphSlotsTest : public ::testing::Test {
protected:
    // Scratch slots are emptied before the workbook is made, since a graph left by earlier code in
    // the same process would stop new_session_graph from starting at -1.
    void SetUp() override {
        clear_scratch_slots();
        wb = create_workbook();
        ASSERT_GT(wb, 0);
    }
    void TearDown() override {
        free_workbook(wb);
        clear_scratch_slots();
    }
    int wb = 0;
};

TEST_F(GraphSlotsTest, NewGraphTakesTheLowestEmptySlotAndStampsIt) {
    EXPECT_EQ(new_graph(wb), 1);
    EXPECT_EQ(new_graph(wb), 2);
    EXPECT_EQ(new_graph(wb), 3);
    // The gap is made in the middle, so a number taken from a count of graphs or from the last
    // slot used would give 3 or 4 and not 2.
    delete_graph(wb, 2);
    EXPECT_EQ(graph_by_number(wb, 2), nullptr);
    ASSERT_NE(graph_by_number(wb, 1), nullptr);
    ASSERT_NE(graph_by_number(wb, 3), nullptr);
    EXPECT_EQ(new_graph(wb), 2);  // slots 1 and 3 in use
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(get_graph_workbook(wb, n), wb);
        EXPECT_EQ(get_graph_number(wb, n), n);
    }
    // Graph numbers start at 1 while the workbook's array starts at 0, so graph 2 sits at index 1.
    EXPECT_EQ(workbook_by_number(wb)->graphs[1], graph_by_number(wb, 2));
}

TEST_F(GraphSlotsTest, NewGraphGivesZeroWhenAllHundredAreInUse) {
    for (int n = 1; n <= MAX_GRAPHS; ++n) ASSERT_EQ(new_graph(wb), n);
    // Zero can report failure because it is neither a workbook slot, which is positive, nor a
    // scratch slot, which is negative.
    EXPECT_EQ(new_graph(wb), 0);
    delete_graph(wb, 57);
    EXPECT_EQ(new_graph(wb), 57);
}

TEST_F(GraphSlotsTest, NewGraphOfAMissingWorkbookMakesNothing) {
    EXPECT_EQ(new_graph(0), 0);
    EXPECT_EQ(new_graph(MAX_WORKBOOKS + 1), 0);
}

TEST_F(GraphSlotsTest, ScratchSlotsAreSharedAndFillFromMinusOne) {
    int other = create_workbook();
    ASSERT_GT(other, 0);
    EXPECT_EQ(new_session_graph(wb), -1);
    // The second workbook gets -2 and not its own -1, which shows that the scratch slots are
    // counted once for the program. Each graph still carries the number of the workbook that asked
    // for it.
    EXPECT_EQ(new_session_graph(other), -2);
    EXPECT_EQ(get_graph_workbook(wb, -1), wb);
    EXPECT_EQ(get_graph_workbook(wb, -2), other);
    EXPECT_EQ(get_graph_number(other, -2), -2);
    // One set for the program: any workbook number reaches them.
    EXPECT_EQ(graph_by_number(wb, -2), graph_by_number(other, -2));
    // Slots -1 and -2 are taken already, so filling goes on from -3 down to the last one. After
    // that the next request gives 0, as with workbook slots.
    for (int n = -3; n >= -SESSION_GRAPHS; --n) ASSERT_EQ(new_session_graph(wb), n);
    EXPECT_EQ(new_session_graph(wb), 0);
    delete_graph(wb, -7);
    EXPECT_EQ(new_session_graph(wb), -7);
    free_workbook(other);
}

TEST_F(GraphSlotsTest, NumbersOutsideTheSlotsNameNoGraph) {
    // Every slot is filled first. A number turned into a wrong index would then hit a real graph,
    // and the sweep after the loop would find it gone.
    for (int n = 1; n <= MAX_GRAPHS; ++n) new_graph(wb);
    for (int n = 1; n <= SESSION_GRAPHS; ++n) new_session_graph(wb);
    for (int n : {0, 101, -26, 1000, -1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(graph_by_number(wb, n), nullptr);
        delete_graph(wb, n);
    }
    // Nothing was deleted.
    for (int n = 1; n <= MAX_GRAPHS; ++n) EXPECT_NE(graph_by_number(wb, n), nullptr) << n;
    for (int n = 1; n <= SESSION_GRAPHS; ++n) EXPECT_NE(graph_by_number(wb, -n), nullptr) << -n;
    // Workbook slots of a workbook that does not exist are empty.
    EXPECT_EQ(graph_by_number(0, 1), nullptr);
    // This needs the number after wb to be unused, so no second workbook is opened in this test.
    EXPECT_EQ(graph_by_number(wb + 1, 1), nullptr);
    delete_graph(wb, 1);
    delete_graph(wb, 1);  // an empty slot: nothing
    EXPECT_EQ(graph_by_number(wb, 1), nullptr);
}

TEST_F(GraphSlotsTest, DeleteAllGraphsEmptiesTheWorkbookSlotsOnly) {
    new_graph(wb);
    new_graph(wb);
    new_graph(wb);
    new_session_graph(wb);
    new_session_graph(wb);
    delete_all_graphs(wb);
    for (int n = 1; n <= MAX_GRAPHS; ++n) EXPECT_EQ(graph_by_number(wb, n), nullptr) << n;
    EXPECT_NE(graph_by_number(wb, -1), nullptr);
    EXPECT_NE(graph_by_number(wb, -2), nullptr);
    EXPECT_EQ(get_graph_workbook(wb, -2), wb);
}

// The last lookup goes through the number of a workbook that is already gone. It still finds the
// graph, because a scratch lookup does not need the workbook to exist.
TEST_F(GraphSlotsTest, FreeingTheWorkbookFreesItsGraphsButNotTheScratchGraphs) {
    int other = create_workbook();
    ASSERT_GT(other, 0);
    new_graph(other);
    set_graph_title(other, 1, "kept until the workbook goes");
    new_session_graph(other);
    free_workbook(other);  // the leak checker sees a graph left behind
    EXPECT_NE(graph_by_number(other, -1), nullptr);
}

TEST_F(GraphSlotsTest, ReplaceGraphFreesTheOldOneAndStampsTheNewOne) {
    ASSERT_EQ(new_graph(wb), 1);
    set_graph_name(wb, 1, "old");
    // A new description has number 0 and belongs to the caller. Once replace_graph has stored it
    // the slot owns it, so fresh is not freed here.
    GraphDescription* fresh = new_graph_description();
    EXPECT_EQ(fresh->number, 0);
    replace_graph(wb, 1, fresh);
    EXPECT_EQ(graph_by_number(wb, 1), fresh);
    EXPECT_STREQ(get_graph_name(wb, 1), "Untitled");
    EXPECT_EQ(fresh->workbook, wb);
    EXPECT_EQ(fresh->number, 1);

    // Into an empty slot, a scratch slot, and the description already there.
    GraphDescription* second = new_graph_description();
    replace_graph(wb, 40, second);
    EXPECT_EQ(graph_by_number(wb, 40), second);
    EXPECT_EQ(second->number, 40);
    GraphDescription* scratch = new_graph_description();
    replace_graph(wb, -4, scratch);
    EXPECT_EQ(graph_by_number(wb, -4), scratch);
    EXPECT_EQ(scratch->number, -4);
    EXPECT_EQ(scratch->workbook, wb);
    // The old and the new description are the same object here. Freeing the old one without
    // comparing the pointers would leave the slot pointing at freed memory, which the title read
    // below would touch.
    replace_graph(wb, 40, second);
    EXPECT_EQ(graph_by_number(wb, 40), second);
    EXPECT_STREQ(get_graph_title(wb, 40), "Untitled");  // not freed

    // Any other number: nothing happens and the caller keeps the description.
    GraphDescription* stray = new_graph_description();
    // A refused number leaves ownership with the caller, so stray keeps number 0 and has to be
    // freed by hand.
    replace_graph(wb, 0, stray);
    replace_graph(wb, -26, stray);
    EXPECT_EQ(stray->number, 0);
    free_graph_description(stray);
}

TEST_F(GraphSlotsTest, CopyGraphStoresADeepCopyUnderTheTargetNumber) {
    ASSERT_EQ(new_graph(wb), 1);
    set_graph_title(wb, 1, "Costs");
    set_dataset_y_range(wb, 1, 3, "C1..C12");
    set_graph_z_ticks(wb, 1, 99);

    // Into a scratch slot, as an editor opens on a workbook graph.
    int scratch = new_session_graph(wb);
    ASSERT_EQ(scratch, -1);
    copy_graph(wb, 1, wb, scratch);
    GraphDescription* copy = graph_by_number(wb, scratch);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, graph_by_number(wb, 1));
    EXPECT_EQ(get_graph_number(wb, scratch), scratch);
    EXPECT_EQ(get_graph_workbook(wb, scratch), wb);
    EXPECT_STREQ(get_graph_title(wb, scratch), "Costs");
    EXPECT_STREQ(get_dataset_y_range(wb, scratch, 3), "C1..C12");
    EXPECT_EQ(get_graph_z_ticks(wb, scratch), 99);

    // Editing and saving back into a new workbook slot.
    set_graph_title(wb, scratch, "Costs 2024");
    // The title was changed in the scratch copy only. If both graphs shared one string, slot 1
    // would show the new year too.
    EXPECT_STREQ(get_graph_title(wb, 1), "Costs");
    // Saving back replaces the whole description in slot 1. The copy must be stamped with the
    // target number, or the graph would go on calling itself -1.
    copy_graph(wb, scratch, wb, 1);
    EXPECT_STREQ(get_graph_title(wb, 1), "Costs 2024");
    EXPECT_EQ(get_graph_number(wb, 1), 1);
    EXPECT_STREQ(get_graph_title(wb, scratch), "Costs 2024");
    // With the scratch graph gone, slot 1 can still be read only if it holds strings of its own.
    delete_graph(wb, scratch);
    EXPECT_STREQ(get_graph_title(wb, 1), "Costs 2024");
}

// The number follows the target slot but the workbook stays that of the source, so a copy in slot
// -9 still tells which workbook it came from. This differs from replace_graph, which stamps the
// workbook it is given.
TEST_F(GraphSlotsTest, CopyGraphKeepsTheSourceWorkbookNumber) {
    int other = create_workbook();
    ASSERT_GT(other, 0);
    ASSERT_EQ(new_graph(other), 1);
    copy_graph(other, 1, wb, -9);
    EXPECT_EQ(get_graph_workbook(wb, -9), other);
    EXPECT_EQ(get_graph_number(wb, -9), -9);
    free_workbook(other);
}

TEST_F(GraphSlotsTest, CopyGraphOntoItsOwnSlotOrFromNothing) {
    ASSERT_EQ(new_graph(wb), 1);
    set_graph_name(wb, 1, "self");
    copy_graph(wb, 1, wb, 1);  // the copy is taken before the slot is emptied
    EXPECT_STREQ(get_graph_name(wb, 1), "self");
    EXPECT_EQ(get_graph_number(wb, 1), 1);

    // The source has to be looked up before the target is emptied. In the other order, copying
    // from the empty slot 5 would lose the graph in slot 1.
    copy_graph(wb, 5, wb, 1);  // no source: nothing changes
    EXPECT_STREQ(get_graph_name(wb, 1), "self");
    copy_graph(wb, 1, wb, 0);  // no target slot
    copy_graph(wb, 1, wb, 101);
    // A refused target must not send the copy to the next empty slot, which would be 2.
    EXPECT_EQ(graph_by_number(wb, 2), nullptr);
}

}  // namespace
