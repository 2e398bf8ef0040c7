// Recalculation: the changed-range list, natural order, manual mode, As
// Needed, cycles with and without iteration, constraint passes, and chains
// far longer than the machine stack would allow for a recursive walk.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "formula/builtin_registry.h"
#include "formula/functions.h"
#include "formula/recalc.h"
#include "formula_fixture.h"
#include "model/cell_text.h"
#include "model/cell_value.h"

namespace {

struct RecalcTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        wb->recalc_method = 1;  // natural order unless a test says otherwise
        wb->iteration_limit = 0;
        wb->constraint_checking = 0;
    }
    void TearDown() override {
        if (book) clear_changed_ranges(book);
        FormulaBookTest::TearDown();
    }

    void formula(int sheet, int row, int column, const std::string& text) {
        ASSERT_EQ(set_cell_formula(book, sheet, row, column, sheet, text.c_str(), nullptr, nullptr), 1) << text;
    }
    void number(int sheet, int row, int column, double value) {
        ASSERT_EQ(set_cell_number(book, sheet, row, column, value, nullptr), 1);
    }
    // A number typed over a cell: stored and listed as changed.
    void edit(int sheet, int row, int column, double value) {
        number(sheet, row, column, value);
        changed(sheet, row, column);
    }
    void changed(int sheet, int row, int column) {
        RangeRef r;
        make_cell_range(&r, sheet, row, column, 0);
        add_changed_range(book, r);
    }
    CellRecord* cell(int sheet, int row, int column) { return find_cell(book, sheet, row, column); }
    // The number the record holds now, without bringing it up to date; NaN
    // when it holds no number.
    double stored(int sheet, int row, int column) {
        CellRecord* c = cell(sheet, row, column);
        return c && cell_value_form(c) == VALUE_NUMBER ? c->value.number : NAN;
    }
    // The value read the way the rest of the program reads it.
    double read(int sheet, int row, int column) {
        CellValue v{};
        get_cell_value(book, sheet, row, column, &v);
        return v.form == VALUE_NUMBER ? v.number : NAN;
    }
    uint32_t stamp(int sheet, int row, int column) { return cell_formula(cell(sheet, row, column))->generation; }
    // Text of a reference to a cell, written as seen from another sheet.
    std::string ref(int sheet, int row, int column, int from_sheet) {
        RangeRef r;
        make_cell_range(&r, sheet, row, column, 0);
        const char* text = range_text(book, r, from_sheet);
        return text ? text : "?";
    }
};

// ---- the changed-range list ----

TEST_F(RecalcTest, ChangedRangesAreKeptInOrderWithoutDuplicates) {
    EXPECT_EQ(has_changed_ranges(book), 0);
    RangeRef a, b, a_absolute;
    make_range(&a, 1, 1, 0, 1, 5, 2, 0);
    make_range(&b, 2, 3, 3, 2, 3, 3, 0);
    make_range(&a_absolute, 1, 1, 0, 1, 5, 2, MAKE_ROW1_ABS | MAKE_COL2_ABS);
    add_changed_range(book, a);
    add_changed_range(book, b);
    add_changed_range(book, a_absolute);  // equal to a: marks do not count
    ASSERT_EQ(has_changed_ranges(book), 1);
    ChangedRange* first = wb->changed_ranges;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_TRUE(ranges_equal(first->range, a));
    EXPECT_TRUE(ranges_equal(first->next->range, b));
    EXPECT_EQ(first->next->next, nullptr);
    clear_changed_ranges(book);
    EXPECT_EQ(has_changed_ranges(book), 0);
    EXPECT_EQ(wb->changed_ranges, nullptr);
}

TEST_F(RecalcTest, DependsOnChangesByReferenceKind) {
    define("Block", "B20..C22");
    define("One", "D30");
    formula(1, 1, 4, "=A1+1");              // E1: cell
    formula(1, 2, 4, "=A1..B3");           // E2: compact range (a range value is fine here)
    formula(1, 3, 4, "=" + ref(2, 1, 0, 1) + "+1");  // E3: a cell on sheet 2
    formula(1, 4, 4, "=1+0*ROWS(Block)");  // E4: named range
    formula(1, 5, 4, "=One");              // E5: named cell
    formula(1, 6, 4, "=7\\C9..C10");        // E6: reference list
    formula(1, 7, 4, "=8;A1>0");           // E7: constraint
    struct Case {
        int sheet, row, column;
        std::vector<int> dirty_rows;  // rows of column E that must be recomputed
    };
    const Case cases[] = {
        {1, 1, 0, {1, 2, 7}},  // A1
        {1, 3, 1, {2}},        // B3
        {2, 1, 0, {3}},        // sheet 2 A1 (only E3 names it)
        {1, 21, 2, {4}},       // C21, inside Block
        {1, 30, 3, {5}},       // D30
        {1, 10, 2, {6}},       // C10
        {1, 7, 4, {7}},        // E7 itself
        {3, 1, 0, {}},         // untouched sheet
    };
    for (const Case& c : cases) {
        clear_changed_ranges(book);
        changed(c.sheet, c.row, c.column);
        for (int row = 1; row <= 7; ++row) {
            bool expected = std::find(c.dirty_rows.begin(), c.dirty_rows.end(), row) != c.dirty_rows.end();
            EXPECT_EQ(depends_on_changes(book, cell(1, row, 4)), expected ? 1 : 0)
                << "change at sheet " << c.sheet << " row " << c.row << " column " << c.column << ", E" << row;
        }
    }
    clear_changed_ranges(book);
    EXPECT_EQ(depends_on_changes(book, cell(1, 1, 4)), 1) << "an empty list is a full recalculation";
}

// ---- modes and order ----

TEST_F(RecalcTest, ManualModeDropsTheListAndRecalcNowComputes) {
    number(1, 1, 0, 1);
    formula(1, 1, 1, "=A1*2");
    ASSERT_EQ(recalc_workbook(book), 1);
    ASSERT_EQ(stored(1, 1, 1), 2);

    wb->recalc_mode = 1;
    edit(1, 1, 0, 5);
    EXPECT_EQ(recalc_workbook(book), 0);
    EXPECT_EQ(stored(1, 1, 1), 2);
    EXPECT_EQ(has_changed_ranges(book), 0);

    EXPECT_EQ(recalc_now(book), 1);
    EXPECT_EQ(stored(1, 1, 1), 10);
    EXPECT_EQ(wb->recalc_mode, 1) << "the mode is restored";
    EXPECT_EQ(recalc_pass_flags(book), 0);
}

TEST_F(RecalcTest, NaturalOrderComputesPrecedentsFirst) {
    // A1 comes first in pool order, yet it must see the new B1.
    formula(1, 1, 0, "=B1+1");
    formula(1, 1, 1, "=C1*2");
    number(1, 1, 2, 3);
    recalc_workbook(book);
    ASSERT_EQ(stored(1, 1, 0), 7);

    uint32_t before = wb->generation;
    edit(1, 1, 2, 5);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 1), 10);
    EXPECT_EQ(stored(1, 1, 0), 11) << "recomputed through B1's newer stamp";
    EXPECT_EQ(static_cast<uint32_t>(wb->generation), before + 1);
    EXPECT_EQ(stamp(1, 1, 0), static_cast<uint32_t>(wb->generation));
    EXPECT_EQ(stamp(1, 1, 1), static_cast<uint32_t>(wb->generation));
}

TEST_F(RecalcTest, UnrelatedChangeRecomputesNothing) {
    number(1, 1, 0, 1);
    formula(1, 1, 1, "=A1+1");
    recalc_workbook(book);
    uint32_t generation = wb->generation;
    uint32_t b1 = stamp(1, 1, 1);
    edit(1, 50, 7, 9);
    recalc_workbook(book);
    EXPECT_EQ(static_cast<uint32_t>(wb->generation), generation) << "nothing dirty, no new generation";
    EXPECT_EQ(stamp(1, 1, 1), b1);
}

TEST_F(RecalcTest, DependentsLeaveTheEnteredFormulaAlone) {
    number(1, 1, 2, 1);            // C1
    formula(1, 1, 0, "=C1+1");     // A1, the cell "just entered"
    formula(1, 1, 1, "=A1*2");     // B1
    recalc_workbook(book);
    ASSERT_EQ(stored(1, 1, 1), 4);

    // C1 changes behind the list's back; only A1 is listed.
    number(1, 1, 2, 10);
    changed(1, 1, 0);
    recalc_dependents(book);
    EXPECT_EQ(stored(1, 1, 0), 2) << "A1 is not dirty for lying in the changed range";
    EXPECT_EQ(stored(1, 1, 1), 4);
    EXPECT_TRUE(cell(1, 1, 1)->flags & CELL_VISITED);

    changed(1, 1, 0);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 0), 11);
    EXPECT_EQ(stored(1, 1, 1), 22);
}

// ---- cycles and iteration ----

TEST_F(RecalcTest, CycleIsCutWhereItCloses) {
    formula(1, 1, 0, "=B1+1");  // A1, reached first
    formula(1, 1, 1, "=A1+1");  // B1
    recalc_workbook(book);
    EXPECT_TRUE(cell(1, 1, 1)->flags & CELL_CIRCULAR);
    EXPECT_FALSE(cell(1, 1, 0)->flags & CELL_CIRCULAR);
    EXPECT_EQ(stored(1, 1, 1), 1) << "B1 from the old (empty) A1";
    EXPECT_EQ(stored(1, 1, 0), 2) << "A1 from the new B1";
    EXPECT_STREQ(cell_display_text(book, cell(1, 1, 1), nullptr), "Cycle!");

    // Each pass carries the cycle on by 2; ten passes.
    wb->iteration_limit = 10;
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 1), 21);
    EXPECT_EQ(stored(1, 1, 0), 22);
    EXPECT_TRUE(cell(1, 1, 1)->flags & CELL_CIRCULAR);
    EXPECT_STRNE(cell_display_text(book, cell(1, 1, 1), nullptr), "Cycle!") << "iterated cycles show their values";
    EXPECT_EQ(recalc_pass_flags(book), 0);
}

TEST_F(RecalcTest, ConstraintCheckingStopsThePasses) {
    // A1 climbs by 2 per pass; its constraint holds from 6 on.
    formula(1, 1, 0, "=B1+1;A1>=6");
    formula(1, 1, 1, "=A1+1");
    wb->iteration_limit = 5;
    wb->constraint_checking = 1;
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 0), 6) << "three passes, not five";
    EXPECT_FALSE(cell(1, 1, 0)->flags & CELL_CONSTRAINT_VIOLATED);

    // Without checking all five passes run.
    formula(1, 1, 0, "=B1+1;A1>=6");
    formula(1, 1, 1, "=A1+1");
    wb->constraint_checking = 0;
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 0), 10) << "re-entered formulas start again from no value";
}

TEST_F(RecalcTest, PassCountsViolations) {
    number(1, 1, 2, -1);
    formula(1, 1, 0, "=C1*2;A1>0");
    formula(1, 2, 0, "=C1*3;A2>0");
    formula(1, 3, 0, "=C1*4;A3<0");
    formula(1, 4, 0, "=C1/0;0");    // hold errors: not counted, whatever
    formula(1, 5, 0, "=1/0;0");     // their constraints say
    wb->constraint_checking = 1;
    wb->formula_error_report = 1;
    EXPECT_EQ(recalc_pass(book), 2);
    EXPECT_EQ(wb->formula_error_report, 0) << "the violation message stays";
    EXPECT_TRUE(cell(1, 1, 0)->flags & CELL_CONSTRAINT_VIOLATED);
    EXPECT_FALSE(cell(1, 3, 0)->flags & CELL_CONSTRAINT_VIOLATED);
    EXPECT_EQ(count_constraint_violations(book, &wb->formula_pool), 2);
    EXPECT_EQ(count_constraint_violations(book, &wb->constant_pool), 0);

    wb->constraint_checking = 0;
    EXPECT_EQ(recalc_pass(book), 0) << "nothing counted with checking off";
}

TEST_F(RecalcTest, ConstraintReferencesAreNotPrecedents) {
    number(1, 1, 2, 1);             // C1
    formula(1, 1, 0, "=E1;D1>0");   // A1: value from E1, constraint on D1
    formula(1, 1, 3, "=C1*10");     // D1
    number(1, 1, 4, 5);             // E1
    recalc_workbook(book);
    ASSERT_EQ(stored(1, 1, 0), 5);

    // A constraint naming a changed cell makes the formula dirty...
    formula(1, 1, 0, "=E1;C1>0");
    recalc_workbook(book);
    number(1, 1, 4, 6);  // E1 changes unlisted: only a recomputation shows it
    changed(1, 1, 2);
    EXPECT_EQ(depends_on_changes(book, cell(1, 1, 0)), 1);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 0), 6);

    // ...but the walk does not bring the constraint's cells up to date first.
    formula(1, 1, 0, "=E1;D1>0");
    for (CellRecord* c : {cell(1, 1, 0), cell(1, 1, 3)})
        c->flags = static_cast<uint8_t>((c->flags & ~(CELL_VISITED | CELL_EVALUATING)) | CELL_DIRTY);
    update_formula_cell(book, cell(1, 1, 0));
    EXPECT_TRUE(cell(1, 1, 0)->flags & CELL_VISITED);
    EXPECT_FALSE(cell(1, 1, 3)->flags & CELL_VISITED);
    EXPECT_TRUE(cell(1, 1, 3)->flags & CELL_DIRTY);
}

// ---- As Needed ----

TEST_F(RecalcTest, AsNeededComputesOnlyWhatIsRead) {
    wb->recalc_method = 0;
    number(1, 1, 0, 1);
    formula(1, 1, 1, "=A1*2");
    formula(1, 2, 1, "=A1*3");
    recalc_workbook(book);
    EXPECT_TRUE(cell(1, 1, 1)->flags & CELL_DIRTY) << "nothing shows it, nothing reads it";
    EXPECT_TRUE(std::isnan(stored(1, 1, 1)));
    EXPECT_EQ(read(1, 1, 1), 2);
    EXPECT_FALSE(cell(1, 1, 1)->flags & CELL_DIRTY);

    edit(1, 1, 0, 4);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 1), 2) << "the old value is kept until read";
    EXPECT_TRUE(cell(1, 1, 1)->flags & CELL_DIRTY);
    EXPECT_EQ(read(1, 1, 1), 8);
    EXPECT_TRUE(std::isnan(stored(1, 2, 1))) << "B2 was never read";
    EXPECT_TRUE(cell(1, 2, 1)->flags & CELL_DIRTY);
}

// ---- shapes ----

TEST_F(RecalcTest, DiamondAndWideFanIn) {
    formula(1, 1, 3, "=B1+C1");  // D1 first in pool order
    formula(1, 1, 1, "=A1*2");
    formula(1, 1, 2, "=A1*3");
    number(1, 1, 0, 1);
    // F1 adds up 60 formula cells, each a multiple of A1.
    std::string sum = "=";
    for (int row = 1; row <= 60; ++row) {
        formula(1, row, 4, "=A1*" + std::to_string(row));
        sum += (row > 1 ? "+E" : "E") + std::to_string(row);
    }
    formula(1, 1, 5, sum);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 3), 5);
    EXPECT_EQ(stored(1, 1, 5), 1830);

    edit(1, 1, 0, 2);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 3), 10);
    EXPECT_EQ(stored(1, 1, 5), 3660);
    EXPECT_FALSE(cell(1, 1, 3)->flags & CELL_CIRCULAR);
    EXPECT_FALSE(cell(1, 1, 5)->flags & CELL_CIRCULAR);
}

TEST_F(RecalcTest, RangePrecedentsAreBroughtUpToDate) {
    // G1 and J1 read only H1 but list formulas of column G: G1's short range
    // is probed position by position, J1's long one found by walking the
    // formula pool.
    formula(1, 1, 6, "=H1\\G2..G100");
    formula(1, 1, 9, "=H1\\G2..G1000");
    // K1 and L1 name the range in a branch that is never taken: through a
    // sheet-absolute range and through a range name.
    RangeRef absolute;
    make_range(&absolute, 1, 2, 6, 1, 150, 6, MAKE_SHEET1_ABS | MAKE_SHEET2_ABS);
    const char* absolute_text = range_text(book, absolute, 1);
    ASSERT_NE(absolute_text, nullptr);
    formula(1, 1, 10, std::string("=1?H1:") + absolute_text);
    const CompiledFormula* k1 = cell_formula(cell(1, 1, 10));
    ASSERT_TRUE(std::any_of(k1->nodes, k1->nodes + k1->node_count,
                            [](const FormulaNode& n) { return n.kind == RANGE; }));
    define("Tail", "G150..G160");
    formula(1, 1, 11, "=1?H1:Tail");
    number(1, 1, 7, 1);
    number(1, 1, 8, 1);  // I1
    for (int row = 2; row <= 200; ++row) formula(1, row, 6, "=I1+" + std::to_string(row));
    recalc_workbook(book);
    ASSERT_EQ(stored(1, 1, 6), 1);
    ASSERT_EQ(stored(1, 1, 9), 1);
    ASSERT_EQ(stored(1, 1, 10), 1);
    ASSERT_EQ(stored(1, 1, 11), 1);

    number(1, 1, 7, 2);  // H1, unlisted
    changed(1, 1, 8);    // I1
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 200, 6), 201);
    EXPECT_EQ(stored(1, 1, 6), 2) << "recomputed because its listed range holds newer formulas";
    EXPECT_EQ(stored(1, 1, 9), 2);
    EXPECT_EQ(stored(1, 1, 10), 2);
    EXPECT_EQ(stored(1, 1, 11), 2);
    EXPECT_EQ(stamp(1, 1, 6), static_cast<uint32_t>(wb->generation));
}

TEST_F(RecalcTest, RangeFanInThroughSum) {
    install_builtin_entries();
    if (find_builtin("SUM")->entry == builtin_not_installed) GTEST_SKIP() << "SUM is not installed yet";
    formula(1, 1, 1, "=SUM(A1..A100)");
    for (int row = 1; row <= 100; ++row) formula(1, row, 0, "=C1+" + std::to_string(row));
    number(1, 1, 2, 0);
    recalc_workbook(book);
    ASSERT_EQ(stored(1, 1, 1), 5050);
    edit(1, 1, 2, 1);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, 1, 1), 5150);
}

// A column of 16383 formulas, each on the one above, walked from the bottom:
// a recursive walk would need one machine frame per cell.
TEST_F(RecalcTest, LongChainDoesNotExhaustTheStack) {
    for (int row = MAX_ROWS; row >= 2; --row) formula(1, row, 0, "=A" + std::to_string(row - 1) + "+1");
    number(1, 1, 0, 1);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, MAX_ROWS, 0), MAX_ROWS);

    edit(1, 1, 0, 2);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, MAX_ROWS, 0), MAX_ROWS + 1);
    EXPECT_FALSE(cell(1, MAX_ROWS, 0)->flags & CELL_CIRCULAR);

    // As Needed: reading the last cell brings the whole chain up to date.
    wb->recalc_method = 0;
    edit(1, 1, 0, 3);
    recalc_workbook(book);
    EXPECT_EQ(stored(1, MAX_ROWS, 0), MAX_ROWS + 1);
    EXPECT_EQ(read(1, MAX_ROWS, 0), MAX_ROWS + 2);
    EXPECT_EQ(stored(1, 2, 0), 4);
}

TEST_F(RecalcTest, LongChainAcrossThreeSheets) {
    for (int sheet = 3; sheet >= 1; --sheet) {
        for (int row = MAX_ROWS; row >= 1; --row) {
            if (sheet == 1 && row == 1) continue;
            std::string above = row > 1 ? ref(sheet, row - 1, 0, sheet) : ref(sheet - 1, MAX_ROWS, 0, sheet);
            formula(sheet, row, 0, "=" + above + "+1");
        }
    }
    number(1, 1, 0, 0);
    recalc_workbook(book);
    EXPECT_EQ(stored(3, MAX_ROWS, 0), 3.0 * MAX_ROWS - 1);
    edit(1, 1, 0, 10);
    recalc_workbook(book);
    EXPECT_EQ(stored(2, 1, 0), MAX_ROWS + 10);
    EXPECT_EQ(stored(3, MAX_ROWS, 0), 3.0 * MAX_ROWS + 9);
}

// ---- charts after a recalculation ----

TEST_F(RecalcTest, RangeChangedByRecalc) {
    number(1, 1, 0, 1);
    formula(1, 5, 1, "=A1*2");  // B5
    number(1, 9, 1, 7);         // B9
    recalc_workbook(book);

    edit(1, 1, 0, 2);
    recalc_pass(book);  // marks of this recalculation stay until the list is cleared
    RangeRef column_b, column_c, a_column;
    ASSERT_TRUE(parse_range(book, "B1..B10", 1, &column_b));
    ASSERT_TRUE(parse_range(book, "C1..C10", 1, &column_c));
    ASSERT_TRUE(parse_range(book, "A1..A3", 1, &a_column));
    EXPECT_EQ(range_changed_by_recalc(book, column_b), 1) << "B5's value changed";
    EXPECT_EQ(range_changed_by_recalc(book, column_c), 0);
    EXPECT_EQ(range_changed_by_recalc(book, a_column), 1) << "meets a changed range";

    int graph = new_graph(book);
    ASSERT_GT(graph, 0);
    GraphDescription* g = graph_by_number(book, graph);
    set_dataset_y_range(book, graph, 0, "B1..B10");
    g->live_redraw = 1;
    EXPECT_EQ(graph_data_changed(book, graph), 1);
    g->live_redraw = 0;
    EXPECT_EQ(graph_data_changed(book, graph), 0) << "live redraw off";
    g->live_redraw = 1;
    set_dataset_y_range(book, graph, 0, "C1..C10");
    EXPECT_EQ(graph_data_changed(book, graph), 0);
    clear_changed_ranges(book);
}

}  // namespace
