// Graph range texts following moved cells, chart cells, and the redraw
// check after a recalculation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "charts/graph_desc.h"
#include "charts/graph_ranges.h"
#include "charts/graph_slots.h"
#include "fileio/native_writer.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/move.h"
#include "model/overlay_list.h"
#include "model/settings.h"
#include "model/range_name.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "tests/support/file_text.h"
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

// Sheets Alpha, Beta and Gamma named in references by their names, Gamma
// shown; graph 1 with the X range A1..A5 and the Y range B1..B5 typed
// without a sheet part (they read the sheet shown) and more data sets that
// name their sheets, a chart cell on Gamma, a name, a print range and print
// titles on Gamma, and a rectangle anchored to Gamma's cells. A column or
// row of Gamma is deleted or inserted (or sheet Beta deleted), Gamma is
// renamed (or not), and the command is undone: each text comes back as it
// was before the command, a text that named Gamma under the name the sheet
// has now, and the rename stays.
class RenameBeforeUndo : public WorkbookTest,
                         public ::testing::WithParamInterface<std::tuple<bool, std::string>> {
  protected:
    void SetUp() override {
        WorkbookTest::SetUp();
        levels_ = settings_record()->maximumUndoLevels;
        settings_record()->maximumUndoLevels = 10;
        saved_services_ = installed_view_services();
        ViewServices services = saved_services_;
        services.active_view_sheet = [](int) { return 3; };
        install_view_services(&services);
        wb->sheet_naming = 2;
        ensure_sheet_count(book, 3);
        set_sheet_name(book, 1, "Alpha");
        set_sheet_name(book, 2, "Beta");
        set_sheet_name(book, 3, "Gamma");
        for (int row = 1; row <= 5; ++row)
            for (int column = 0; column <= 3; ++column) put_number(3, row, column, 10 * row + column);
        ASSERT_EQ(new_graph(book), 1);
        ASSERT_TRUE(set_chart_cell(book, 3, 8, 1, 1, nullptr));
        for (int set = 0; set < 4; ++set) set_dataset_y_range(book, 1, set, typed[set]);
        set_dataset_x_range(book, 1, 0, "A1..A5");
        RangeRef prices{};
        ASSERT_TRUE(parse_range(book, "Gamma!B2..Gamma!C5", 1, &prices));
        ASSERT_TRUE(define_range_name(book, "prices", prices));
        std::strcpy(wb->printer_settings.print_area, "Gamma!A1..Gamma!C5");
        std::strcpy(wb->page_settings.row_titles, "Gamma!A1..Gamma!A5");
        std::strcpy(wb->page_settings.column_titles, "A1..D1");
        Overlay* box = new_overlay(book);
        box->kind = OVERLAY_RECTANGLE;
        box->sheet = 3;
        box->flags = OVERLAY_ANCHOR_FLAGS;
        box->row1 = 2, box->col1 = 1, box->row2 = 4, box->col2 = 2;
        box->x1 = 3, box->y1 = 4, box->x2 = 5, box->y2 = 6;
        put_overlay_on_top(book, box);
    }
    void TearDown() override {
        install_view_services(&saved_services_);
        settings_record()->maximumUndoLevels = levels_;
        WorkbookTest::TearDown();
    }

    // The texts the undo puts back, as they read; the print titles, which no
    // delete rewrites, are looked at on their own.
    std::string texts() {
        std::string out = std::string("x ") + get_dataset_x_range(book, 1, 0);
        for (int set = 0; set < 4; ++set)
            out += " | y" + std::to_string(set) + " " + get_dataset_y_range(book, 1, set);
        out += std::string(" | print ") + wb->printer_settings.print_area;
        RangeRef prices{};
        EXPECT_TRUE(find_range_name(book, "prices", &prices));
        out += std::string(" | prices ") + range_text(book, prices, 0);
        const Overlay* box = wb->overlays;
        out += " | box " + std::to_string(box->row1) + "/" + std::to_string(box->col1) + " " +
               std::to_string(box->row2) + "/" + std::to_string(box->col2);
        return out;
    }
    // Every Gamma of the text replaced by the name sheet 3 has now.
    std::string with_sheet_name(std::string text) {
        const std::string name = wb->sheet_count >= 3 ? wb->sheets[2].name : "(none)";
        for (size_t at = 0; (at = text.find("Gamma", at)) != std::string::npos; at += name.size())
            text.replace(at, 5, name);
        return text;
    }
    // The workbook saved: the graph records are what a file keeps.
    std::string saved() {
        char path[] = "/tmp/qell-rename-undo-XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        if (fd < 0) return "";
        close(fd);
        EXPECT_EQ(write_native_file(book, path, 6, 0), 1);
        const std::string text = read_file_text(path);
        unlink(path);
        return text;
    }

    const char* typed[4] = {"B1..B5", "Gamma!C1..Gamma!C5", "Alpha!A1..Alpha!A5", "Gamma!$D$1..Gamma!D4"};

  private:
    ViewServices saved_services_{};
    int levels_ = 0;
};

TEST_P(RenameBeforeUndo, UndoPutsBackEveryRangeTheCommandRewrote) {
    const auto& [rename, command] = GetParam();
    const std::string start = texts();
    ASSERT_EQ(start,
              "x A1..A5 | y0 B1..B5 | y1 Gamma!C1..Gamma!C5 | y2 Alpha!A1..Alpha!A5 | y3 Gamma!$D$1..Gamma!D4"
              " | print Gamma!A1..Gamma!C5 | prices Gamma!B2..Gamma!C5 | box 2/1 4/2");
    ASSERT_NE(saved().find("x\"A1..A5\"|y\"B1..B5\""), std::string::npos);
    int done = 0;
    if (command == "delete column A") done = delete_columns_command(book, 3, 0, 1);
    if (command == "delete row 1") done = delete_rows_command(book, 3, 1, 1);
    if (command == "insert column A") done = insert_columns_command(book, 3, 0, 1);
    if (command == "insert row 1") done = insert_rows_command(book, 3, 1, 1);
    if (command == "delete sheet Beta") done = delete_sheets_command(book, 2, 1);
    ASSERT_EQ(done, 1) << command;
    ASSERT_NE(texts(), start);
    if (rename) {
        const int gamma = sheet_number_by_name(wb, "Gamma");
        ASSERT_GT(gamma, 0);
        ASSERT_TRUE(rename_sheet_command(book, gamma, "Delta"));
    }
    const std::string titles = std::string(wb->page_settings.row_titles) + " " + wb->page_settings.column_titles;
    undo_last_step(book, 0);
    ASSERT_EQ(wb->sheet_count, 3);
    EXPECT_STREQ(wb->sheets[2].name, rename ? "Delta" : "Gamma");
    EXPECT_EQ(texts(), with_sheet_name(start));
    EXPECT_EQ(std::string(wb->page_settings.row_titles) + " " + wb->page_settings.column_titles, titles)
        << "the command did not change the print titles: its undo leaves them";
    const std::string file = saved();
    EXPECT_NE(file.find("x\"A1..A5\"|y\"B1..B5\""), std::string::npos) << file;
    // Each text reads the cells it read before the command.
    for (int set = 0; set < 4; ++set) {
        RangeRef before{}, now{};
        ASSERT_TRUE(parse_range(book, with_sheet_name(typed[set]).c_str(), 3, &before));
        ASSERT_TRUE(parse_range(book, get_dataset_y_range(book, 1, set), 3, &now));
        EXPECT_TRUE(ranges_equal(before, now)) << set;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandThenRename, RenameBeforeUndo,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values("delete column A", "delete row 1", "insert column A",
                                                              "insert row 1", "delete sheet Beta")),
                         [](const auto& info) {
                             std::string name = (std::get<0>(info.param) ? "renamed_" : "kept_") +
                                                std::get<1>(info.param);
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// A text changed after the delete and the rename is the user's: the undo
// leaves it to follow its cells back, and puts back only the texts still as
// the delete and the rename left them.
TEST_F(RenameBeforeUndo, ATextTypedAfterTheRenameFollowsItsCells) {
    ASSERT_EQ(delete_columns_command(book, 3, 0, 1), 1);
    ASSERT_TRUE(rename_sheet_command(book, 3, "Delta"));
    EXPECT_STREQ(get_dataset_y_range(book, 1, 1), "Delta!B1..Delta!B5");
    set_dataset_y_range(book, 1, 1, "Delta!D1..Delta!D5");
    std::strcpy(wb->printer_settings.print_area, "Alpha!A2..Alpha!B2");
    undo_last_step(book, 0);
    EXPECT_STREQ(get_dataset_y_range(book, 1, 1), "Delta!E1..Delta!E5");
    EXPECT_STREQ(wb->printer_settings.print_area, "Alpha!A2..Alpha!B2");
    EXPECT_STREQ(get_dataset_x_range(book, 1, 0), "A1..A5");
    EXPECT_STREQ(get_dataset_y_range(book, 1, 0), "B1..B5");
    EXPECT_STREQ(get_dataset_y_range(book, 1, 3), "Delta!$D$1..Delta!D4");
}

// Gamma deleted and Alpha renamed Gamma: the undo brings Gamma's sheet back
// under the default name of its place (its own is taken), and the texts
// that named it name it so; the text that named Alpha names it as Gamma.
TEST_F(RenameBeforeUndo, ATextOnASheetPutBackUnderAnotherNameNamesItSo) {
    ASSERT_EQ(delete_sheets_command(book, 3, 1), 1);
    EXPECT_STREQ(get_dataset_y_range(book, 1, 1), "Gamma!C1..Gamma!C5") << "kept for the undo";
    ASSERT_TRUE(rename_sheet_command(book, 1, "Gamma"));
    undo_last_step(book, 0);
    ASSERT_EQ(wb->sheet_count, 3);
    ASSERT_STREQ(wb->sheets[2].name, "Sheet3");
    EXPECT_STREQ(get_dataset_y_range(book, 1, 1), "Sheet3!C1..Sheet3!C5");
    EXPECT_STREQ(get_dataset_y_range(book, 1, 3), "Sheet3!$D$1..Sheet3!D4");
    EXPECT_STREQ(get_dataset_y_range(book, 1, 2), "Gamma!A1..Gamma!A5");
    EXPECT_STREQ(get_dataset_x_range(book, 1, 0), "A1..A5");
    EXPECT_STREQ(get_dataset_y_range(book, 1, 0), "B1..B5");
    EXPECT_STREQ(wb->printer_settings.print_area, "Sheet3!A1..Sheet3!C5");
}

// A rename writes the print range and the print titles that named the
// sheet by its old name for the same cells, as it writes the graphs' texts;
// a text read on the sheet shown or naming another sheet stays as typed,
// and one whose new text would not fit its field stays as it was.
TEST_F(RenameBeforeUndo, TheRenameTakesThePrintRangeAndTitlesAlong) {
    ASSERT_TRUE(rename_sheet_command(book, 3, "Delta"));
    EXPECT_STREQ(wb->printer_settings.print_area, "Delta!A1..Delta!C5");
    EXPECT_STREQ(wb->page_settings.row_titles, "Delta!A1..Delta!A5");
    EXPECT_STREQ(wb->page_settings.column_titles, "A1..D1");
    std::strcpy(wb->printer_settings.print_area, "Alpha!A1..Delta!B2");
    std::strcpy(wb->page_settings.column_titles, "Alpha!A1..Alpha!D1");
    ASSERT_TRUE(rename_sheet_command(book, 3, "Eps"));
    EXPECT_STREQ(wb->printer_settings.print_area, "Alpha!A1..Eps!B2");
    EXPECT_STREQ(wb->page_settings.row_titles, "Eps!A1..Eps!A5");
    EXPECT_STREQ(wb->page_settings.column_titles, "Alpha!A1..Alpha!D1");
    ASSERT_TRUE(rename_sheet_command(book, 3, "Zeta_the_last"));
    EXPECT_STREQ(wb->printer_settings.print_area, "Alpha!A1..Zeta_the_last!B2");
    EXPECT_STREQ(wb->page_settings.row_titles, "Eps!A1..Eps!A5") << "too long for the field";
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
