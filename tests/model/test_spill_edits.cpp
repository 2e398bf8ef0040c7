// Structural edits over spill-over: a chart cell, a picture and long texts
// covering their neighbours with alias cells, under sheet, row and column
// deletes and inserts, moves, clears, sorts and their undo. Deleting a
// master frees its aliases: no edit may touch one afterwards, and the
// format-only cells the aliases covered go with their rows.
#include <cstring>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/move.h"
#include "model/qlalloc.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/sheet_commands.h"
#include "model/sort.h"
#include "model/undo.h"
#include "tests/formula/formula_fixture.h"
#include "tests/model/spill_metrics.h"
#include "tests/model/workbook_snapshot.h"

namespace {

struct SpillEdits : FormulaBookTest {
    MeasuredSpillOver* measured = nullptr;
    int graph = 0;

    void SetUp() override {
        FormulaBookTest::SetUp();
        measured = new MeasuredSpillOver;
        wb->recalc_mode = 0;
        wb->recalc_method = 1;
        delete_sheets(book, 3, 1, 0);  // room for a sheet insert
        graph = new_graph(book);
        ASSERT_EQ(graph, 1);
        set_dataset_x_range(book, graph, 0, "A2..A4");
        set_dataset_y_range(book, graph, 0, "B2..B4");
        // 320 by 240 pixels: four columns and fifteen rows of the sheet.
        set_graph_width(book, graph, 40);
        set_graph_height(book, graph, 15);
    }
    void TearDown() override {
        if (book) clear_changed_ranges(book);
        delete measured;
        FormulaBookTest::TearDown();
    }

    // The chart cell at E2 of sheet 1 over its data, a text at A6 reaching
    // far to the right, a picture at A20 and a format-only cell under the
    // text's spill-over; a number on sheet 2.
    void fill() {
        for (int row = 2; row <= 4; ++row) {
            ASSERT_TRUE(set_cell_number(book, 1, row, 0, row - 1, nullptr));
            ASSERT_TRUE(set_cell_number(book, 1, row, 1, row + 2, nullptr));
        }
        CellAttributes bold{};
        bold.format = 4;
        create_format_only_cell(book, 1, 6, 2, &bold);
        ASSERT_TRUE(set_chart_cell(book, 1, 2, 4, graph, nullptr));
        ASSERT_TRUE(set_cell_text(book, 1, 6, 0, "a long text spilling over many cells to the right", nullptr));
        auto* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
        picture->width = 200;
        picture->height = 40;
        picture->file = QLstrdup("/nowhere/picture.xpm");
        ASSERT_TRUE(set_picture_cell(book, 1, 20, 0, picture, nullptr));
        ASSERT_TRUE(set_cell_number(book, 2, 1, 0, 7, nullptr));
        update_spill_over(book);
        ASSERT_GT(hashed_alias_count(book), 40) << "nothing spills";
        ASSERT_EQ(spill_faults(book), "");
        ASSERT_EQ(cell_kind(find_cell(book, 1, 6, 2)), CELL_ALIAS);
    }
};

// Every structural edit of the sheet under the spill-over, its undo giving
// the workbook back as it was, spill-over laid out again over the same cells.
TEST_F(SpillEdits, EveryStructuralEditAndItsUndoSurviveTheAliasesTheyFree) {
    struct Edit {
        const char* what;
        int (*run)(int book);
    };
    const Edit edits[] = {
        {"delete sheet 1", [](int b) { return delete_sheets_command(b, 1, 1); }},
        {"insert sheet 1", [](int b) { return insert_sheets_command(b, 1, 1); }},
        {"delete rows 2..6", [](int b) { return delete_rows_command(b, 1, 2, 5); }},
        {"delete row 1", [](int b) { return delete_rows_command(b, 1, 1, 1); }},
        {"insert rows 3..4", [](int b) { return insert_rows_command(b, 1, 3, 2); }},
        {"delete columns A..C", [](int b) { return delete_columns_command(b, 1, 0, 3); }},
        {"delete column F", [](int b) { return delete_columns_command(b, 1, 5, 1); }},
        {"insert column B", [](int b) { return insert_columns_command(b, 1, 1, 1); }},
        {"clear A1..H30", [](int b) {
             return clear_range_command(b, 1, 30, make_columns_word(0, 7), make_sheets_word(1, 1));
         }},
        {"move A1..H30 to C3", [](int b) {
             return move_range_command(b, 1, 30, make_columns_word(0, 7), make_sheets_word(1, 1), 1, 3, 2);
         }},
        {"move A2..E6 to sheet 2", [](int b) {
             return move_range_command(b, 2, 6, make_columns_word(0, 4), make_sheets_word(1, 1), 2, 2, 0);
         }},
        {"copy A1..H30 to B2", [](int b) {
             return copy_formulas_command(b, 1, 30, make_columns_word(0, 7), make_sheets_word(1, 1), 2, 2,
                                          make_columns_word(1, 1), make_sheets_word(1, 1));
         }},
        {"sort A1..E25 by A descending", [](int b) {
             RangeRef r{};
             make_range(&r, 1, 1, 0, 1, 25, 4, 0);
             int32_t keys[SORT_MAX_KEYS] = {0, -1, -1, -1, -1};
             uint32_t ascending[SORT_MAX_KEYS] = {0, 1, 1, 1, 1};
             return sort_range(SortRequest{b, r, keys, ascending, 0, 0, 1, 1});
         }},
    };
    fill();
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const std::string before = snapshot(book);
        ASSERT_NE(edit.run(book), 0);
        update_spill_over(book);
        EXPECT_EQ(spill_faults(book), "");
        undo_last_step(book, 0);
        EXPECT_EQ(spill_faults(book), "");
        EXPECT_EQ(difference(before, snapshot(book)), "");
        EXPECT_EQ(cell_kind(find_cell(book, 1, 3, 5)), CELL_ALIAS) << "the chart cell spills no more";
        EXPECT_EQ(cell_kind(find_cell(book, 1, 6, 2)), CELL_ALIAS) << "the text spills no more";
    }
}

// The format-only cell under a text's spill-over goes with its row, as an
// uncovered one does, and comes back with the row's undo.
TEST_F(SpillEdits, AFormatOnlyCellUnderSpillOverMovesWithItsRow) {
    fill();
    ASSERT_NE(insert_rows_command(book, 1, 5, 2), 0);
    EXPECT_EQ(find_cell(book, 1, 6, 2), nullptr);
    update_spill_over(book);
    const CellRecord* under = find_cell(book, 1, 8, 2);
    ASSERT_NE(under, nullptr);
    const CellRecord* covered = cell_kind(under) == CELL_ALIAS ? covered_format_cell(book, under) : under;
    ASSERT_NE(covered, nullptr) << "the format-only cell stayed behind";
    EXPECT_EQ(cell_format(covered), 4);
    ASSERT_NE(delete_rows_command(book, 1, 8, 1), 0);
    update_spill_over(book);
    EXPECT_EQ(spill_faults(book), "");
    const CellRecord* gone = find_cell(book, 1, 8, 2);
    EXPECT_TRUE(!gone || cell_kind(gone) == CELL_ALIAS) << "a format-only cell of the deleted row stayed";
    EXPECT_EQ(covered_format_cell(book, gone), nullptr);
}

// A custom currency set over the format-only cell under a text's spill-over
// reaches that cell as its format code does: the cell never shows the code
// without the currency (a file read back would give it the currency).
TEST_F(SpillEdits, ACustomCurrencyReachesTheFormatOnlyCellUnderSpillOver) {
    fill();
    NumberLocale currency{};
    std::strcpy(currency.currency_symbol, "t");
    const uint32_t columns = make_columns_word(1, 3), sheets = make_sheets_word(1, 1);
    set_range_format(book, 6, 6, columns, sheets, 21, 2, 0);
    set_range_custom_currency(book, 6, 6, columns, sheets, &currency, 21, 0);
    const CellRecord* covered = covered_format_cell(book, find_cell(book, 1, 6, 2));
    ASSERT_NE(covered, nullptr);
    CellAttributes own{};
    unpack_cell_attributes(covered, &own);
    EXPECT_EQ(own.format, 21);
    EXPECT_STREQ(own.custom_currency.currency_symbol, "t");
}

}  // namespace
