// Row and column dimensions: the interval lists checked against a plain
// per-index model after every step of random operation sequences, and the
// cases the lists are easiest to get wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_size.h"
#include "tests/support/workbook_test.h"

namespace {

// What one index carries.
struct Line {
    // -1 means that no size is stored and the default applies. A default-made Line thus stands for
    // an index that no interval covers.
    int size = -1;
    int page_break = 0;
    int hidden = 0;
};

// The model covers indexes 0..kModelSize - 1 of an axis; the operations
// touch only the lower part, so nothing falls off its end.
constexpr int kModelSize = 80;
constexpr int kTouched = 40;

struct Dimensions : WorkbookTest {
    void SetUp() override {
        WorkbookTest::SetUp();
        // Fixed defaults, so that check and the tests can name the expected width of an index
        // without an entry. 1200 is also one of the sizes that the random test stores.
        wb->default_column_width = 1200;
        wb->default_row_height = 100;
    }
    // The functions under test number sheets from 1, so their sheet 1 is sheets[0] here.
    DimensionList* columns() { return &wb->sheets[0].column_widths; }
    DimensionList* rows() { return &wb->sheets[0].row_heights; }

    // Compares every query of the column axis with the model, and the list's
    // shape: ordered, not overlapping, hidden-block links as the blocks are.
    void check(const std::vector<Line>& model, const std::string& step) {
        // The checks below are fatal, but a fatal failure leaves only this function. A caller that
        // goes on working with the model has to ask HasFatalFailure afterwards.
        SCOPED_TRACE(step);
        for (int i = 0; i < kModelSize; ++i) {
            const Line& line = model[static_cast<size_t>(i)];
            // The stored width tells an index without a size (-1) from one set to exactly the
            // default. Hiding does not touch either width, so the comparison holds for hidden
            // indexes too.
            ASSERT_EQ(stored_column_width(book, 1, i), line.size) << "index " << i;
            ASSERT_EQ(column_width(book, 1, i), line.size == -1 ? 1200 : line.size) << "index " << i;
            ASSERT_EQ(column_page_break(book, 1, i), line.page_break) << "index " << i;
            int before = -99, after = -99;
            // The return value is the hidden flag. The last argument picks the edge: 1 for the
            // visible index before the block, 0 for the one after it.
            ASSERT_EQ(hidden_column_edge(book, 1, i, &before, 1), line.hidden) << "index " << i;
            ASSERT_EQ(hidden_column_edge(book, 1, i, &after, 0), line.hidden) << "index " << i;
            if (line.hidden) {
                // The expected block is found by widening from i over hidden neighbours. A block
                // 2..6 gives 1 and 7 from each of its indexes; a block starting at 0 gives -1.
                int first = i, last = i;
                while (first > 0 && model[static_cast<size_t>(first - 1)].hidden) --first;
                while (last + 1 < kModelSize && model[static_cast<size_t>(last + 1)].hidden) ++last;
                ASSERT_EQ(before, first - 1) << "index " << i;
                ASSERT_EQ(after, last + 1) << "index " << i;
            }
        }
        const DimensionList* list = columns();
        const DimensionInterval* previous = nullptr;
        for (const DimensionInterval* v = list->head; v; v = v->next) {
            ASSERT_LE(v->first, v->last);
            ASSERT_EQ(v->prev, previous);
            if (previous) {
                ASSERT_GT(v->first, previous->last);
            }
            previous = v;
            // A visible interval belongs to no block, so a link left over from an earlier hide is
            // an error.
            if (!v->hidden) {
                ASSERT_EQ(v->block_start, nullptr) << v->first;
                ASSERT_EQ(v->block_end, nullptr) << v->first;
                continue;
            }
            // A block may span several intervals, for example when their sizes differ. Hidden
            // intervals belong together only if one starts right after the other ends; a gap is
            // made of visible indexes and ends the block.
            const DimensionInterval* first = v;
            while (first->prev && first->prev->hidden && first->prev->last + 1 == first->first) first = first->prev;
            const DimensionInterval* last = v;
            while (last->next && last->next->hidden && last->last + 1 == last->next->first) last = last->next;
            // The first interval of a block has no start link and the last no end link, rather
            // than links to themselves. A block of one interval has neither.
            ASSERT_EQ(v->block_start, v == first ? nullptr : first) << v->first;
            ASSERT_EQ(v->block_end, v == last ? nullptr : last) << v->first;
        }
        // Also covers the empty list, where the tail must be null.
        ASSERT_EQ(list->tail, previous);
    }
};

TEST_F(Dimensions, RandomOperationSequencesMatchAPerIndexModel) {
    // A fixed seed makes a failure repeatable with the same standard library. Another library may
    // draw different numbers, because uniform_int_distribution does not fix its algorithm.
    std::mt19937 random(20240611);
    // Both bounds are included. Each call advances the shared generator, so adding or dropping one
    // changes all later steps.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int sequence = 0; sequence < 30; ++sequence) {
        free_dimension_list(columns());
        std::vector<Line> model(kModelSize);
        for (int step = 0; step < 60; ++step) {
            const int first = pick(0, kTouched - 1);
            // Ranges span one to seven indexes and are cut at the last touched index.
            const int last = std::min(first + pick(0, 6), kTouched - 1);
            const int count = last - first + 1;
            std::string name;
            // Nine equally likely draws: setting a width and hiding have two cases each and so
            // come up twice as often as the other operations.
            switch (pick(0, 8)) {
            case 0:
            case 1: {
                // Few distinct sizes, so that neighbours often merge.
                const int size = pick(0, 3) == 0 ? -1 : 900 + 300 * pick(0, 2);
                name = "width " + std::to_string(first) + " " + std::to_string(size);
                set_column_width(book, 1, first, size);
                Line& line = model[static_cast<size_t>(first)];
                line.size = size;
                // Setting a size also shows the column, even if the size is -1. A page break
                // stays.
                line.hidden = 0;
                break;
            }
            case 2:
                name = "break " + std::to_string(first);
                set_column_page_break(book, 1, first);
                model[static_cast<size_t>(first)].page_break = 1;
                model[static_cast<size_t>(first)].hidden = 0;
                break;
            case 3:
                name = "clear break " + std::to_string(first);
                clear_column_page_break(book, 1, first);
                model[static_cast<size_t>(first)].page_break = 0;
                // Clearing a break shows the column as well, whether or not there was a break to
                // clear.
                model[static_cast<size_t>(first)].hidden = 0;
                break;
            case 4:
            case 5: {
                name = "hide " + std::to_string(first) + ".." + std::to_string(last);
                int before = -99, after = -99;
                EXPECT_EQ(hide_columns(book, 1, first, last, &before, &after), 1);
                for (int i = first; i <= last; ++i) model[static_cast<size_t>(i)].hidden = 1;
                // The reported edges belong to the whole block, not to the range asked for: hiding
                // 5..7 beside a hidden 3..4 reports 2 and 8.
                int low = first, high = last;
                while (low > 0 && model[static_cast<size_t>(low - 1)].hidden) --low;
                while (high + 1 < kModelSize && model[static_cast<size_t>(high + 1)].hidden) ++high;
                EXPECT_EQ(before, low - 1) << name;
                EXPECT_EQ(after, high + 1) << name;
                break;
            }
            case 6:
                name = "show " + std::to_string(first) + ".." + std::to_string(last);
                EXPECT_EQ(unhide_columns(book, 1, first, last), first);
                for (int i = first; i <= last; ++i) model[static_cast<size_t>(i)].hidden = 0;
                break;
            case 7: {
                // An insertion: the new indexes take the attributes of the
                // interval they fall into, else the defaults.
                name = "insert " + std::to_string(count) + " at " + std::to_string(first);
                // Looked up before the shift, which changes the intervals. One that starts exactly
                // at first moves as a whole; only one that starts earlier takes in the new
                // indexes, and then first - 1 lies in it and carries its attributes.
                const DimensionInterval* holding = find_dimension_interval(first, columns());
                const bool grows = holding && holding->first < first;
                Line inserted = grows ? model[static_cast<size_t>(first - 1)] : Line{};
                shift_column_dimensions(book, 1, first, count);
                model.insert(model.begin() + first, static_cast<size_t>(count), inserted);
                // The insertion made the model longer; cutting it back keeps the indexes that
                // check compares.
                model.resize(kModelSize);
                break;
            }
            default: {
                // A deletion, undone at once half of the time.
                name = "delete " + std::to_string(count) + " at " + std::to_string(first);
                // Saved before the deletion, as a caller that wants to undo has to do. The hidden
                // state is not among the saved data.
                std::vector<int16_t> sizes;
                std::vector<uint8_t> breaks;
                for (int i = first; i <= last; ++i) {
                    sizes.push_back(static_cast<int16_t>(model[static_cast<size_t>(i)].size));
                    breaks.push_back(static_cast<uint8_t>(model[static_cast<size_t>(i)].page_break));
                }
                delete_column_dimensions(book, 1, first, count);
                model.erase(model.begin() + first, model.begin() + first + count);
                model.resize(kModelSize);
                if (pick(0, 1)) {
                    // The state between deletion and restoring is checked too, or an error there
                    // could be cancelled out by the restore.
                    check(model, name);
                    name += " and restore";
                    // Looked up after the deletion, because restoring opens the gap in the list as
                    // it is now; the intervals on both sides may have moved together.
                    const DimensionInterval* holding = find_dimension_interval(first, columns());
                    const bool grows = holding && holding->first < first;
                    Line taken = grows ? model[static_cast<size_t>(first - 1)] : Line{};
                    restore_column_dimensions(book, 1, first, count, sizes.data(), breaks.data());
                    for (int i = 0; i < count; ++i) {
                        // An index with neither a saved size nor a break keeps what the gap took
                        // over from a growing interval, hidden state included. One with either
                        // gets exactly the saved values and is visible.
                        Line line = taken;
                        if (sizes[static_cast<size_t>(i)] != -1 || breaks[static_cast<size_t>(i)])
                            line = Line{sizes[static_cast<size_t>(i)], breaks[static_cast<size_t>(i)], 0};
                        model.insert(model.begin() + first + i, line);
                    }
                    model.resize(kModelSize);
                }
                break;
            }
            }
            check(model, "sequence " + std::to_string(sequence) + " step " + std::to_string(step) + ": " + name);
            // Without this the remaining steps would run on a list and a model that already
            // differ, burying the first failure.
            if (HasFatalFailure()) return;
        }
    }
}

int interval_count(const DimensionList* list) {
    int count = 0;
    for (const DimensionInterval* v = list->head; v; v = v->next) ++count;
    return count;
}

TEST_F(Dimensions, EqualNeighboursMergeAndSplitAgain) {
    EXPECT_EQ(stored_column_width(book, 1, 7), -1);
    EXPECT_EQ(column_width(book, 1, 7), 1200);
    // The setter returns the width now in effect. Three equal neighbours set one by one must end
    // up as a single interval 3..5.
    for (int column : {3, 4, 5}) EXPECT_EQ(set_column_width(book, 1, column, 1500), 1500);
    ASSERT_EQ(interval_count(columns()), 1);
    EXPECT_EQ(columns()->head->first, 3);
    EXPECT_EQ(columns()->head->last, 5);
    // A different size in the middle splits 3..5 into three intervals; giving 1500 back must join
    // them with both neighbours.
    set_column_width(book, 1, 4, 1800);
    EXPECT_EQ(interval_count(columns()), 3);
    set_column_width(book, 1, 4, 1500);
    EXPECT_EQ(interval_count(columns()), 1);
    // The default size drops the entry and gives the default back.
    EXPECT_EQ(set_column_width(book, 1, 3, -1), 1200);
    EXPECT_EQ(columns()->head->first, 4);
}

TEST_F(Dimensions, SizingAColumnInsideAHiddenBlockShowsItAndSplitsTheBlock) {
    // Null is accepted for the two edges when the caller does not need them.
    hide_columns(book, 1, 2, 6, nullptr, nullptr);
    set_column_width(book, 1, 4, -1);
    int edge = 0;
    EXPECT_EQ(hidden_column_edge(book, 1, 4, nullptr, 0), 0);
    // The block 2..6 has become 2..3 and 5..6. Column 4 is now the edge after the left part and
    // before the right one.
    ASSERT_EQ(hidden_column_edge(book, 1, 3, &edge, 0), 1);
    EXPECT_EQ(edge, 4);
    ASSERT_EQ(hidden_column_edge(book, 1, 5, &edge, 1), 1);
    EXPECT_EQ(edge, 4);
    // A hidden column given the default width keeps an entry of size -1.
    EXPECT_NE(find_dimension_interval(4, columns()), nullptr);
    EXPECT_EQ(stored_column_width(book, 1, 4), -1);
}

TEST_F(Dimensions, HiddenBlocksReachOverIntervalsOfOtherSizes) {
    int before = 0, after = 0;
    // The block starts at the first column, so the edge before it is -1, which is no column and
    // must be checked before use as an index.
    hide_columns(book, 1, 0, 2, &before, &after);
    EXPECT_EQ(before, -1);
    EXPECT_EQ(after, 3);
    hide_columns(book, 1, 5, 7, nullptr, nullptr);
    // 3..4 fills the gap between 0..2 and 5..7, and the edges reported are those of the joined
    // block 0..7.
    hide_columns(book, 1, 3, 4, &before, &after);
    EXPECT_EQ(before, -1);
    EXPECT_EQ(after, 8);

    // D 900 and E 1500 hidden make one block of two intervals; showing D
    // leaves E as its own block start, so stepping left from F lands on D.
    free_dimension_list(columns());
    set_column_width(book, 1, 3, 900);
    set_column_width(book, 1, 4, 1500);
    hide_columns(book, 1, 3, 4, &before, &after);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 5);
    unhide_columns(book, 1, 3, 3);
    ASSERT_EQ(hidden_column_edge(book, 1, 4, &before, 1), 1);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(column_width(book, 1, 3), 900);

    // Unhiding 3..4 of a hidden run 2..6 with a stored width.
    free_dimension_list(columns());
    // Equal widths make 2..6 one interval, so showing its middle has to split it into three parts.
    for (int column = 2; column <= 6; ++column) set_column_width(book, 1, column, 600);
    hide_columns(book, 1, 2, 6, nullptr, nullptr);
    unhide_columns(book, 1, 3, 4);
    for (int column = 2; column <= 6; ++column)
        EXPECT_EQ(hidden_column_edge(book, 1, column, nullptr, 0), column == 2 || column >= 5) << column;
    // The whole-axis request shows everything.
    unhide_columns(book, 1, 0, 1023);
    for (int column = 2; column <= 6; ++column) EXPECT_EQ(hidden_column_edge(book, 1, column, nullptr, 0), 0);
    // Hiding and showing leave the stored width as it was.
    EXPECT_EQ(column_width(book, 1, 5), 600);
}

TEST_F(Dimensions, InsertingGrowsTheRunItFallsIntoOrMovesItWhole) {
    for (int column = 3; column <= 6; ++column) set_column_width(book, 1, column, 1500);
    // Column 4 lies inside the run 3..6, so the run grows to 3..8 and the new columns take its
    // width.
    shift_column_dimensions(book, 1, 4, 2);
    for (int column = 3; column <= 8; ++column) EXPECT_EQ(stored_column_width(book, 1, column), 1500) << column;
    EXPECT_EQ(stored_column_width(book, 1, 9), -1);

    free_dimension_list(columns());
    for (int column = 3; column <= 6; ++column) set_column_width(book, 1, column, 1500);
    // The insertion is at the start of the run, so nothing grows: the run moves to 5..8 and the
    // new columns 3 and 4 have no stored width.
    shift_column_dimensions(book, 1, 3, 2);
    for (int column = 3; column <= 4; ++column) EXPECT_EQ(stored_column_width(book, 1, column), -1) << column;
    for (int column = 5; column <= 8; ++column) EXPECT_EQ(stored_column_width(book, 1, column), 1500) << column;

    // Entries pushed past the last column go.
    free_dimension_list(columns());
    set_column_width(book, 1, 1020, 700);
    // Column 1020 would move to 1030, past the last column 1023, so its entry is removed and the
    // list is empty.
    shift_column_dimensions(book, 1, 1000, 10);
    EXPECT_EQ(columns()->head, nullptr);
}

TEST_F(Dimensions, DeletingRowsMovesLaterEntriesAndRestoringPutsThemBack) {
    set_row_height(book, 1, 10, 150);
    set_row_page_break(book, 1, 11);
    set_row_height(book, 1, 20, 300);
    // One element per deleted row, starting with row 10. The values repeat by hand what the
    // setters above stored, because the deletion does not hand them back.
    const int16_t sizes[] = {150, -1, -1};
    const uint8_t breaks[] = {0, 1, 0};
    delete_row_dimensions(book, 1, 10, 3);
    EXPECT_EQ(stored_row_height(book, 1, 10), -1);
    EXPECT_EQ(row_page_break(book, 1, 11), 0);
    // Row 20 lay behind the three deleted rows and is now row 17.
    EXPECT_EQ(stored_row_height(book, 1, 17), 300);
    EXPECT_EQ(stored_row_height(book, 1, 20), -1);
    // Hidden between deletion and restore, so that the restore has a later change to carry along:
    // row 12 must end up as row 15.
    hide_rows(book, 1, 12, 12, nullptr, nullptr);
    restore_row_dimensions(book, 1, 10, 3, sizes, breaks);
    EXPECT_EQ(stored_row_height(book, 1, 20), 300);
    EXPECT_EQ(stored_row_height(book, 1, 10), 150);
    EXPECT_EQ(row_page_break(book, 1, 11), 1);
    EXPECT_EQ(row_height(book, 1, 12), 100);
    EXPECT_EQ(hidden_row_edge(book, 1, 15, nullptr, 0), 1) << "the hidden row moved with the rest";
    for (int row = 10; row <= 12; ++row) EXPECT_EQ(hidden_row_edge(book, 1, row, nullptr, 0), 0) << row;
}

TEST_F(Dimensions, PageBreaksShowTheIndexAndClearingDropsABareEntry) {
    hide_rows(book, 1, 4, 4, nullptr, nullptr);
    // A page break makes the hidden row visible, just as setting a size does.
    set_row_page_break(book, 1, 4);
    EXPECT_EQ(hidden_row_edge(book, 1, 4, nullptr, 0), 0);
    EXPECT_EQ(row_page_break(book, 1, 4), 1);
    clear_row_page_break(book, 1, 4);
    // Row 4 now has no size, no break and is not hidden, so its interval says nothing and is
    // removed from the list.
    EXPECT_EQ(rows()->head, nullptr);
    // A set height survives clearing the break.
    set_row_height(book, 1, 5, 250);
    set_row_page_break(book, 1, 5);
    clear_row_page_break(book, 1, 5);
    EXPECT_EQ(stored_row_height(book, 1, 5), 250);
}

TEST_F(Dimensions, SettersMarkTheWorkbookModifiedAndDefaultsOnlyWhenChanged) {
    wb->modified = 0;
    set_column_width(book, 1, 2, 800);
    EXPECT_TRUE(wb->modified);
    wb->modified = 0;
    // The same value as SetUp gave, so the workbook must not count as changed.
    set_default_column_width(book, 1200);
    EXPECT_FALSE(wb->modified);
    set_default_row_height(book, 120);
    EXPECT_TRUE(wb->modified);
    // Row 3 has no height of its own and so follows the new default at once.
    EXPECT_EQ(row_height(book, 1, 3), 120);
    // Indexes and sheets outside the workbook change nothing.
    wb->modified = 0;
    // Columns run from 0 to 1023 and rows start at 1, so column 1024 and row 0 are just outside;
    // the third call names a sheet that does not exist.
    set_column_width(book, 1, 1024, 800);
    set_row_height(book, 1, 0, 800);
    set_column_width(book, 2, 3, 800);
    EXPECT_FALSE(wb->modified);
    // Reading from a sheet that does not exist gives the default width instead of an error.
    EXPECT_EQ(column_width(book, 2, 3), 1200);
}

TEST_F(Dimensions, HeaderLabelsFallBackToLettersAndNumbers) {
    EXPECT_STREQ(row_label(book, 1, 7), "7");
    // Column numbers start at 0: Z is 25, AA is 26 and AB is 27. Row labels show the row number
    // itself.
    EXPECT_STREQ(column_label(book, 1, 27), "AB");
    set_column_label(book, 1, 27, "Total");
    set_row_label(book, 1, 7, "Week");
    EXPECT_STREQ(column_label(book, 1, 27), "Total");
    EXPECT_STREQ(row_label(book, 1, 7), "Week");
    set_column_label(book, 1, 27, "Sum");
    EXPECT_STREQ(column_label(book, 1, 27), "Sum");
    // Null removes the label, and the letters come back.
    set_column_label(book, 1, 27, nullptr);
    EXPECT_STREQ(column_label(book, 1, 27), "AB");
    set_column_label(book, 1, 3, nullptr);  // no entry: nothing happens
    clear_row_labels(book, 1);
    EXPECT_STREQ(row_label(book, 1, 7), "7");
    // Labels left at the end go with the workbook (no leak under ASan).
    set_row_label(book, 1, 9, "kept");
}

TEST_F(Dimensions, DumpsListTheIntervalsWhenAsked) {
    set_column_width(book, 1, 0, 900);
    hide_columns(book, 1, 1, 2, nullptr, nullptr);
    // The dumps write to standard output, so the capture has to start before them and end before
    // the comparison.
    testing::internal::CaptureStdout();
    dump_column_dimensions(book, 1);
    dump_row_dimensions(book, 1);
    std::string out = testing::internal::GetCapturedStdout();
    // Each interval shows its range, stored size and hidden flag: A is visible with 900, and B:C
    // is hidden without a size of its own. No row has an entry, so the row dump adds nothing but
    // line ends.
    EXPECT_EQ(out, "(A:A 900 <? 0 ?>) (B:C -1 <? 1 ?>) \n\n\n\n");
}

}  // namespace
