// Graph range texts following moved cells, chart cells, and the redraw
// check after a recalculation.
#include <gtest/gtest.h>

#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_ranges.h"
#include "charts/graph_slots.h"
#include "formula/recalc.h"
#include "model/move.h"
#include "model/settings.h"
#include "model/range_name.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "tests/support/workbook_test.h"

namespace {

RangeRef parsed(int book, const char* text) {
    RangeRef r{};
    EXPECT_TRUE(parse_range(book, text, 1, &r)) << text;
    return r;
}

struct GraphRangeTest : WorkbookTest {
    void SetUp() override {
        WorkbookTest::SetUp();
        graph = new_graph(book);
        ASSERT_EQ(graph, 1);
    }
    // The canonical text of a range, with the sheet part of both corners.
    std::string canonical(const char* text) { return range_text(book, parsed(book, text), 0); }
    int graph = 0;
};

TEST_F(GraphRangeTest, InsertedRowsMoveTheRangesBelowAndRewriteEveryRange) {
    ASSERT_TRUE(define_range_name(book, "prices", parsed(book, "C1..C4")));
    set_dataset_x_range(book, graph, 0, "B5..B9");
    set_dataset_y_range(book, graph, 0, "c5..c9");
    set_dataset_z_range(book, graph, 0, "D5");
    set_dataset_lo_range(book, graph, 0, "B2..B3");
    set_dataset_hi_range(book, graph, 0, "prices");
    set_dataset_legend(book, graph, 0, "B5..B9");  // a legend is no range
    ASSERT_EQ(insert_rows(book, 1, 5, 2), 1);
    EXPECT_EQ(get_dataset_x_range(book, graph, 0), canonical("B7..B11"));
    EXPECT_EQ(get_dataset_y_range(book, graph, 0), canonical("C7..C11"));
    EXPECT_EQ(get_dataset_z_range(book, graph, 0), canonical("D7"));
    EXPECT_EQ(get_dataset_lo_range(book, graph, 0), canonical("B2..B3"));
    EXPECT_NE(std::string(get_dataset_lo_range(book, graph, 0)), "B2..B3");  // written with its sheets
    EXPECT_STREQ(get_dataset_hi_range(book, graph, 0), "prices");
    EXPECT_STREQ(get_dataset_legend(book, graph, 0), "B5..B9");
}

TEST_F(GraphRangeTest, OnlyTheCornerInsideTheBlockMoves) {
    set_dataset_x_range(book, graph, 0, "B8..B12");
    // Rows 5..10 move 20 rows down: the first corner goes to row 28.
    shift_all_graph_ranges(book, parsed(book, "A5..IV10"), 0, 20, 0);
    EXPECT_EQ(get_dataset_x_range(book, graph, 0), canonical("B12..B28"));
}

TEST_F(GraphRangeTest, AScratchGraphFollowsOnlyItsOwnWorkbook) {
    const int other = create_workbook();
    const int mine = new_session_graph(book), theirs = new_session_graph(other);
    set_dataset_x_range(book, mine, 0, "A3");
    set_dataset_x_range(other, theirs, 0, "A3");
    shift_all_graph_ranges(book, parsed(book, "A1..IV16383"), 0, 1, 0);
    EXPECT_EQ(get_dataset_x_range(book, mine, 0), canonical("A4"));
    EXPECT_STREQ(get_dataset_x_range(other, theirs, 0), "A3");
    delete_graph(book, mine);
    delete_graph(other, theirs);
    free_workbook(other);
}

// The first number of the cells a graph's range text reads, and on which
// sheet they lie (by the sheet's name): what the graph would draw.
std::string cells_read(int book, const char* text) {
    RangeRef r{};
    if (!text || !parse_range(book, text, graph_current_sheet(book), &r)) return std::string("unreadable ") + (text ? text : "");
    const CellRecord* cell = find_cell(book, range_sheet1(r), r.row1, r.col1);
    const std::string number = cell ? std::to_string(static_cast<int>(cell->value.number)) : "empty";
    return workbook_by_number(book)->sheets[range_sheet1(r) - 1].name + std::string(" ") + number;
}

// Sheets inserted and deleted in front of, between and behind the sheets a
// graph reads, by the sheet commands and by undo, with sheets named by the
// pattern and by letters: each range text goes on reading the cells it read
// before, whatever the sheets are now called and wherever they stand, as the
// formulas do. A text on a deleted sheet stays as it was (it reads again
// once undo brings the sheet back).
TEST(GraphRangesAcrossSheets, KeepTheirCellsWhenSheetsAreInsertedOrDeleted) {
    const int levels = settings_record()->maximumUndoLevels;
    settings_record()->maximumUndoLevels = 10;
    for (const int naming : {2, 1}) {
        SCOPED_TRACE("naming " + std::to_string(naming));
        const int book = create_workbook();
        Workbook* wb = workbook_by_number(book);
        wb->max_sheets = 3;
        wb->sheet_naming = naming;
        if (naming == 1) set_sheet_name(book, 1, "A");
        ensure_sheet_count(book, 2);
        const std::string first = wb->sheets[0].name, second = wb->sheets[1].name;
        ASSERT_EQ(first + " " + second, naming == 1 ? "A B" : "Sheet1 Sheet2");
        for (int row = 3; row <= 10; ++row) {
            put_number_cell(book, 1, row, 3, row);
            put_number_cell(book, 2, row, 3, 100 + row);
        }
        const int graph = new_graph(book);
        const std::string typed[] = {first + "!D3.." + first + "!D10", second + "!D3.." + second + "!D10", "D3..D10"};
        std::string before[3];
        for (int set = 0; set < 3; ++set) {
            set_dataset_y_range(book, graph, set, typed[set].c_str());
            before[set] = cells_read(book, typed[set].c_str());
        }
        ASSERT_EQ(before[0], first + " 3");
        ASSERT_EQ(before[1], second + " 103");
        ASSERT_EQ(before[2], first + " 3");
        const struct {
            const char* name;
            int (*command)(int, int, int);
            int first, count;
            bool gone[3];  // the data set's sheet is deleted
        } cases[] = {
            {"insert in front", insert_sheets_command, 1, 1, {}},
            {"insert between", insert_sheets_command, 2, 1, {}},
            {"insert behind", insert_sheets_command, 3, 1, {}},
            {"delete the first", delete_sheets_command, 1, 1, {true, false, true}},
            {"delete the second", delete_sheets_command, 2, 1, {false, true, false}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::string texts[3];
            for (int set = 0; set < 3; ++set) texts[set] = get_dataset_y_range(book, graph, set);
            ASSERT_EQ(c.command(book, c.first, c.count), 1);
            for (int set = 0; set < 3; ++set) {
                const char* text = get_dataset_y_range(book, graph, set);
                if (c.gone[set]) EXPECT_EQ(text, texts[set]) << set;
                else EXPECT_EQ(cells_read(book, text), before[set]) << set << ": " << text;
            }
            undo_last_step(book, 0);
            ASSERT_EQ(wb->sheet_count, 2);
            for (int set = 0; set < 3; ++set)
                EXPECT_EQ(cells_read(book, get_dataset_y_range(book, graph, set)), before[set]) << set;
        }
        delete_graph(book, graph);
        free_workbook(book);
    }
    settings_record()->maximumUndoLevels = levels;
}

// Undo of a row or column delete or insert, and of a move, puts every range
// text back as it was, as it puts the formulas and names back: a corner in
// the deleted lines or pushed to the sheet's edge, and a text typed without
// its sheet part, included. A text changed after the step is left to follow
// the cells the undo moves.
TEST_F(GraphRangeTest, UndoPutsEveryRangeTextBackAsItWas) {
    const int levels = settings_record()->maximumUndoLevels;
    settings_record()->maximumUndoLevels = 10;
    set_sheet_name(book, 1, "Income");
    const char* typed[] = {"Income!A1..Income!A25", "B1..E1", "Income!B2..Income!B6", "prices", "C3..C16383", "A1"};
    ASSERT_TRUE(define_range_name(book, "prices", parsed(book, "C1..C4")));
    put_number(1, 30, 1, 7);
    const struct {
        const char* what;
        int (*command)(int book);
    } cases[] = {
        {"delete row 1", [](int b) { return delete_rows_command(b, 1, 1, 1); }},
        {"delete rows 2..3", [](int b) { return delete_rows_command(b, 1, 2, 2); }},
        {"insert row 1", [](int b) { return insert_rows_command(b, 1, 1, 1); }},
        {"insert rows 4..6", [](int b) { return insert_rows_command(b, 1, 4, 3); }},
        {"delete column B", [](int b) { return delete_columns_command(b, 1, 1, 1); }},
        {"delete columns A..C", [](int b) { return delete_columns_command(b, 1, 0, 3); }},
        {"insert column A", [](int b) { return insert_columns_command(b, 1, 0, 1); }},
        {"insert column C", [](int b) { return insert_columns_command(b, 1, 2, 1); }},
        {"move A1..B6 onto C1", [](int b) {
             return move_range_command(b, 1, 6, make_columns_word(0, 1), make_sheets_word(1, 1), 1, 1, 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int set = 0; set < 6; ++set) set_dataset_y_range(book, graph, set, typed[set]);
        set_dataset_x_range(book, graph, 0, typed[1]);
        ASSERT_EQ(c.command(book), 1);
        undo_last_step(book, 0);
        for (int set = 0; set < 6; ++set) EXPECT_STREQ(get_dataset_y_range(book, graph, set), typed[set]) << set;
        EXPECT_STREQ(get_dataset_x_range(book, graph, 0), typed[1]);
    }
    // The row comes back under a text typed after the delete: the text
    // follows the cells it names.
    ASSERT_EQ(delete_rows_command(book, 1, 1, 1), 1);
    set_dataset_y_range(book, graph, 0, "D1..D3");
    undo_last_step(book, 0);
    EXPECT_TRUE(ranges_equal(parsed(book, get_dataset_y_range(book, graph, 0)), parsed(book, "D2..D4")))
        << get_dataset_y_range(book, graph, 0);
    EXPECT_STREQ(get_dataset_y_range(book, graph, 1), typed[1]);
    settings_record()->maximumUndoLevels = levels;
}

TEST(ShiftRangeRef, MovedCornersStayOnTheSheets) {
    RangeRef block{};
    block.row1 = 1, block.row2 = MAX_ROWS, block.col1 = 0, block.col2 = MAX_COLUMNS - 1;
    block.sheet1 = 1, block.sheet2 = MAX_SHEETS;
    const struct {
        int ds, dr, dc;
        int row, column, sheet;
        int row_after, column_after, sheet_after;
    } cases[] = {
        {0, -5, 0, 3, 4, 1, 1, 4, 1},               // row 0 or less becomes 1
        {0, 40, 0, 16380, 4, 1, MAX_ROWS, 4, 1},    // beyond the last row
        {0, 0, -9, 3, 4, 1, 3, 0, 1},               // before column A
        {0, 0, 2000, 3, 4, 1, 3, MAX_COLUMNS - 1, 1},
        {5, 0, 0, 3, 4, 2, 3, 4, MAX_SHEETS},
        {-3, 0, 0, 3, 4, 2, 3, 4, 1},
    };
    for (const auto& c : cases) {
        RangeRef r{};
        r.row1 = r.row2 = c.row;
        r.col1 = r.col2 = static_cast<uint16_t>(c.column);
        r.sheet1 = static_cast<uint16_t>(c.sheet | RANGE_ROW_ABS);  // absolute marks do not hold a corner
        r.sheet2 = static_cast<uint16_t>(c.sheet);
        shift_range_ref(block, c.ds, c.dr, c.dc, &r);
        EXPECT_EQ(r.row1, c.row_after) << c.dr;
        EXPECT_EQ(r.col1, c.column_after) << c.dc;
        EXPECT_EQ(range_sheet1(r), c.sheet_after) << c.ds;
        EXPECT_EQ(r.sheet1 & RANGE_ROW_ABS, RANGE_ROW_ABS);
    }
}

TEST_F(GraphRangeTest, AChartCellShowsItsGraph) {
    EXPECT_EQ(graph_in_cell(book, graph), 0);
    CellRecord* cell = new_cell_record(book, 1, 4, 2, CELL_OBJECT, VALUE_CHART);
    cell->value.graph = graph;
    insert_cell(book, cell);
    EXPECT_EQ(graph_in_cell(book, graph), 1);
    EXPECT_EQ(graph_in_cell(book, graph + 1), 0);
}

TEST_F(GraphRangeTest, OnlyLiveGraphsWhoseRangesChangedAreRedrawn) {
    put_number(1, 3, 1, 5);
    set_dataset_y_range(book, graph, 0, "B1..B5");
    clear_changed_ranges(book);
    EXPECT_EQ(graph_data_changed(book, graph), 0);
    add_changed_range(book, parsed(book, "B3"));
    EXPECT_EQ(graph_data_changed(book, graph), 1);
    set_graph_live_redraw(book, graph, 0);
    EXPECT_EQ(graph_data_changed(book, graph), 0);
    set_graph_live_redraw(book, graph, 1);
    clear_changed_ranges(book);
    add_changed_range(book, parsed(book, "C3"));
    EXPECT_EQ(graph_data_changed(book, graph), 0);
    EXPECT_EQ(graph_data_changed(book, 7), 0);  // no such graph
}

}  // namespace
