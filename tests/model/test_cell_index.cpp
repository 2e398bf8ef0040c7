// Finding cells by position as workbooks grow: the cell hash checked against
// a plain map of positions and against the pools through random edits,
// moves, inserts, deletes and undo, while the table grows past its first
// size; and the lookups the natural-order walk remembers, which must never
// outlive the cells they found.
#include "tests/formula/formula_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/scan.h"
#include "model/sheet_commands.h"
#include "model/undo.h"

namespace {

using Position = std::tuple<int, int, int>;  // sheet, row, column
using Cells = std::map<Position, double>;    // the number each position holds

Position position_of(const CellRecord* cell) {
    return {static_cast<int>(cell->sheet), static_cast<int>(cell->row), static_cast<int>(cell->column)};
}

struct CellIndexTest : FormulaBookTest {
    int saved_levels = 0;

    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        wb->recalc_method = 1;
        wb->max_sheets = 3;
        set_quiet_error_reporting(1);
        saved_levels = settings_record()->maximumUndoLevels;
        settings_record()->maximumUndoLevels = 10;
    }
    void TearDown() override {
        settings_record()->maximumUndoLevels = saved_levels;
        set_quiet_error_reporting(0);
        FormulaBookTest::TearDown();
    }

    void put(Cells& cells, int sheet, int row, int column, double value) {
        ASSERT_TRUE(set_cell_number(book, sheet, row, column, value, nullptr));
        cells[{sheet, row, column}] = value;
    }

    // Every position of the map holds its number, every hashed record of the
    // pools is the one found at its position, and nothing else is hashed.
    void expect_agreement(const Cells& cells, const std::string& step) {
        for (const auto& [position, value] : cells) {
            auto [sheet, row, column] = position;
            CellRecord* cell = find_cell(book, sheet, row, column);
            ASSERT_NE(cell, nullptr) << step << ": nothing at " << sheet << "/" << row << "/" << column;
            ASSERT_EQ(cell_kind(cell), CELL_NUMBER) << step;
            ASSERT_EQ(cell->value.number, value) << step << " at " << sheet << "/" << row << "/" << column;
        }
        int hashed = 0;
        for (int bit : {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_ALIAS, POOL_FORMAT}) {
            PoolIterator walk;
            init_pool_iterator(cell_pool_by_bit(wb, bit), &walk);
            while (CellRecord* cell = next_pool_cell(&walk)) {
                if (!cell_in_hash(cell)) continue;
                ++hashed;
                ASSERT_EQ(find_cell(book, cell->sheet, cell->row, cell->column), cell)
                    << step << ": the hash lost " << cell->sheet << "/" << cell->row << "/" << cell->column;
                ASSERT_EQ(cells.count(position_of(cell)), 1u)
                    << step << ": a cell nobody put at " << cell->sheet << "/" << cell->row << "/" << cell->column;
            }
        }
        ASSERT_EQ(hashed, static_cast<int>(cells.size())) << step;
        ASSERT_EQ(wb->cell_count, hashed) << step;
    }

    // A range walk (probing a small range, walking the pools for a large
    // one) gives each cell of the range once.
    void expect_range_walk(const Cells& cells, int sheet, int row1, int row2, int column1, int column2,
                           const std::string& step) {
        std::set<Position> expected, seen;
        for (const auto& [position, value] : cells) {
            auto [s, r, c] = position;
            if (s == sheet && r >= row1 && r <= row2 && c >= column1 && c <= column2) expected.insert(position);
        }
        RangeIterator walk;
        init_range_iterator(book, row1, row2, make_columns_word(column1, column2), make_sheets_word(sheet, sheet),
                            &walk, POOLS_WITH_VALUES);
        while (CellRecord* cell = next_range_cell(&walk))
            ASSERT_TRUE(seen.insert(position_of(cell)).second) << step << ": a cell twice";
        ASSERT_EQ(seen, expected) << step;
    }
};

// What the editing commands do to the positions of number cells.
Cells shifted_rows(const Cells& cells, int sheet, int first, int count) {  // count < 0 deletes
    Cells out;
    for (const auto& [position, value] : cells) {
        auto [s, r, c] = position;
        if (s != sheet || r < first) {
            out[position] = value;
        } else if (count > 0) {
            if (r + count <= MAX_ROWS) out[{s, r + count, c}] = value;
        } else if (r >= first - count) {
            out[{s, r + count, c}] = value;
        }
    }
    return out;
}

Cells shifted_columns(const Cells& cells, int sheet, int first, int count) {
    Cells out;
    for (const auto& [position, value] : cells) {
        auto [s, r, c] = position;
        if (s != sheet || c < first) {
            out[position] = value;
        } else if (count > 0) {
            if (c + count < MAX_COLUMNS) out[{s, r, c + count}] = value;
        } else if (c >= first - count) {
            out[{s, r, c + count}] = value;
        }
    }
    return out;
}

bool inside(const Position& p, int sheet, int row1, int row2, int column1, int column2) {
    auto [s, r, c] = p;
    return s == sheet && r >= row1 && r <= row2 && c >= column1 && c <= column2;
}

Cells moved(const Cells& cells, int sheet, int row1, int row2, int column1, int column2, int to_sheet, int to_row,
            int to_column) {
    const int last_row = std::min(to_row + row2 - row1, MAX_ROWS);
    const int last_column = std::min(to_column + column2 - column1, MAX_COLUMNS - 1);
    Cells out, moving;
    for (const auto& [position, value] : cells) {
        if (inside(position, sheet, row1, row2, column1, column2)) moving[position] = value;
        else if (!inside(position, to_sheet, to_row, last_row, to_column, last_column)) out[position] = value;
    }
    for (const auto& [position, value] : moving) {
        auto [s, r, c] = position;
        const int row = r + to_row - row1, column = c + to_column - column1;
        if (row <= MAX_ROWS && column < MAX_COLUMNS) out[{to_sheet, row, column}] = value;
    }
    return out;
}

Cells cleared(const Cells& cells, int sheet, int row1, int row2, int column1, int column2) {
    Cells out;
    for (const auto& [position, value] : cells)
        if (!inside(position, sheet, row1, row2, column1, column2)) out[position] = value;
    return out;
}

TEST_F(CellIndexTest, RandomEditsMovesInsertsAndUndoAgreeWithAPlainMap) {
    std::mt19937 rng(20240934);
    auto pick = [&](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
    };
    Cells cells;
    double next_value = 1;
    // Blocks of columns near the top and the edges of the sheets, so that
    // inserts and deletes move many cells and push some off the sheet.
    auto grow = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int sheet = pick(1, 2);
            const int row = rng() % 4 == 0 ? pick(MAX_ROWS - 40, MAX_ROWS) : pick(1, 500);
            const int column = rng() % 5 == 0 ? pick(MAX_COLUMNS - 8, MAX_COLUMNS - 1) : pick(0, 14);
            put(cells, sheet, row, column, next_value++);
        }
    };
    for (int sheet = 1; sheet <= 2; ++sheet)
        for (int column = 0; column < 10; ++column)
            for (int row = 1; row <= 150; ++row) put(cells, sheet, row, column, next_value++);
    grow(500);
    ASSERT_FALSE(HasFatalFailure());
    expect_agreement(cells, "first fill");
    const int first_bits = wb->cell_hash_bits;

    for (int step = 0; step < 36; ++step) {
        grow(250);
        ASSERT_FALSE(HasFatalFailure());
        const Cells before = cells;
        const int sheet = pick(1, 2);
        const int kind = step % 7;
        std::string name;
        bool done = false;
        if (kind == 0) {
            const int first = pick(1, 450), count = pick(1, 30);
            done = insert_rows_command(book, sheet, first, count);
            cells = shifted_rows(cells, sheet, first, count);
            name = "insert rows";
        } else if (kind == 1) {
            const int first = pick(1, 450), count = pick(1, 30);
            done = delete_rows_command(book, sheet, first, count);
            cells = shifted_rows(cells, sheet, first, -count);
            name = "delete rows";
        } else if (kind == 2) {
            const int first = pick(0, 12), count = pick(1, 4);
            done = insert_columns_command(book, sheet, first, count);
            cells = shifted_columns(cells, sheet, first, count);
            name = "insert columns";
        } else if (kind == 3) {
            const int first = pick(0, 12), count = pick(1, 4);
            done = delete_columns_command(book, sheet, first, count);
            cells = shifted_columns(cells, sheet, first, -count);
            name = "delete columns";
        } else if (kind == 4 || kind == 5) {
            const int row1 = pick(1, 480), row2 = row1 + pick(0, 120), column1 = pick(0, 12),
                      column2 = column1 + pick(0, 3);
            const int to_sheet = pick(1, 2), to_row = pick(1, MAX_ROWS - 100), to_column = pick(0, 14);
            done = move_range_command(book, row1, row2, make_columns_word(column1, column2),
                                      make_sheets_word(sheet, sheet), to_sheet, to_row, to_column);
            cells = moved(cells, sheet, row1, row2, column1, column2, to_sheet, to_row, to_column);
            name = "move";
        } else {
            const int row1 = pick(1, 480), row2 = row1 + pick(0, 60), column1 = pick(0, 10),
                      column2 = column1 + pick(0, 4);
            done = clear_range_command(book, row1, row2, make_columns_word(column1, column2),
                                       make_sheets_word(sheet, sheet));
            cells = cleared(cells, sheet, row1, row2, column1, column2);
            name = "clear";
        }
        name += " (step " + std::to_string(step) + ")";
        ASSERT_TRUE(done) << name;
        expect_agreement(cells, name);
        expect_range_walk(cells, sheet, pick(1, 250), pick(250, 500), pick(0, 3), pick(4, 9), name);
        expect_range_walk(cells, sheet, 1, MAX_ROWS, 0, MAX_COLUMNS - 1, name);
        ASSERT_FALSE(HasFatalFailure());
        if (step % 3 == 2) {
            undo_last_step(book, 0);
            cells = before;
            expect_agreement(cells, "undo of " + name);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    EXPECT_GT(wb->cell_hash_bits, first_bits) << "the table never grew";
}

TEST_F(CellIndexTest, AFilledBlockKeepsItsChainsShortAsTheTableGrows) {
    // 40 columns of 2000 rows: the table doubles on the way to the first
    // size that holds them all, and a filled block of columns shares next to
    // no chain.
    for (int column = 0; column < 40; ++column)
        for (int row = 1; row <= 2000; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, column, row, nullptr));
    EXPECT_EQ(wb->cell_hash_bits, 17);
    int longest = 0;
    for (uint32_t bucket = 0; bucket < 1u << wb->cell_hash_bits; ++bucket) {
        int length = 0;
        for (uint32_t handle = wb->cell_hash[bucket]; handle; handle = cell_from_handle(handle)->next) ++length;
        longest = std::max(longest, length);
    }
    EXPECT_LE(longest, 2);
    for (int column = 0; column < 40; column += 7)
        for (int row = 1; row <= 2000; row += 13) {
            CellRecord* cell = find_cell(book, 1, row, column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->value.number, row);
        }
}

// ---- the lookups the natural-order walk remembers ----

struct RememberedLookupTest : CellIndexTest {
    double number(int sheet, int row, int column) {
        CellRecord* cell = find_cell(book, sheet, row, column);
        return cell && cell_value_form(cell) == VALUE_NUMBER ? cell->value.number : -1e300;
    }
    void formula(int row, int column, const std::string& text) {
        ASSERT_TRUE(set_cell_formula(book, 1, row, column, 1, text.c_str(), nullptr, nullptr)) << text;
    }
    void change(int row, int column, double value) {
        ASSERT_TRUE(set_cell_number(book, 1, row, column, value, nullptr));
        RangeRef r;
        make_cell_range(&r, 1, row, column, 0);
        add_changed_range(book, r);
        recalc_workbook(book);
    }
};

TEST_F(RememberedLookupTest, AChangeReachesTheFormulasThroughTheirRememberedCells) {
    // B1..B6 each the number beside it plus the formula above; entered from
    // the bottom up, so that the walk meets every formula before its
    // precedent and must follow the references.
    for (int row = 1; row <= 6; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    for (int row = 6; row >= 1; --row)
        formula(row, 1, row == 1 ? "=A1" : "=A" + std::to_string(row) + "+B" + std::to_string(row - 1));
    recalc_now(book);
    EXPECT_EQ(number(1, 6, 1), 21);
    const CompiledFormula* last = cell_formula(find_cell(book, 1, 6, 1));
    EXPECT_EQ(last->lookups.stamp, wb->cell_stamp);
    EXPECT_EQ(cell_from_handle(last->lookups.cells[0]), find_cell(book, 1, 6, 0));
    EXPECT_EQ(cell_from_handle(last->lookups.cells[1]), find_cell(book, 1, 5, 1));

    // Changes in place keep the stamp: the walk goes through what it
    // remembered.
    const uint32_t stamp = wb->cell_stamp;
    change(1, 0, 100);
    EXPECT_EQ(wb->cell_stamp, stamp);
    EXPECT_EQ(number(1, 6, 1), 120);
    change(4, 0, 10);
    EXPECT_EQ(number(1, 3, 1), 105);
    EXPECT_EQ(number(1, 6, 1), 126);
}

TEST_F(RememberedLookupTest, NoRememberedCellOutlivesAnEditThatReplacesIt) {
    // B5 reads A5 and the formula B4 above it (B_r = A_r + B_r-1). Each edit
    // replaces what stands at a position B5 read before, or moves B5 or its
    // precedents; then A4 becomes 40, and the recalculation must reach the
    // cells standing there now, not the ones remembered.
    struct Case {
        const char* name;
        std::function<void(RememberedLookupTest&)> edit;
        int changed_row;  // where A4 stands after the edit
        int reader_row;   // where B5 stands after the edit
        double expected;  // B5 after A4 became 40 (B4 = 40 + 6 unless edited)
    };
    const std::vector<Case> cases = {
        {"the numbers deleted with their block",
         [](RememberedLookupTest& t) {
             free_undo_lists(t.book);
             for (int row = 1; row <= 5; ++row) delete_cell(t.book, find_cell(t.book, 1, row, 0));
         },
         4, 5, 40},
        {"a number deleted and entered again",
         [](RememberedLookupTest& t) {
             delete_cell(t.book, find_cell(t.book, 1, 5, 0));
             ASSERT_TRUE(set_cell_number(t.book, 1, 5, 0, 7, nullptr));
         },
         4, 5, 7 + 46},
        {"a formula without references in the number's own record",
         [](RememberedLookupTest& t) { t.formula(5, 0, "=3+4"); }, 4, 5, 7 + 46},
        {"a formula reading A1 where the number was", [](RememberedLookupTest& t) { t.formula(5, 0, "=A1*10"); },
         4, 5, 10 + 46},
        {"the precedent formula entered again", [](RememberedLookupTest& t) { t.formula(4, 1, "=A4*3"); }, 4, 5,
         5 + 120},
        {"the reading formula moved down two rows",
         [](RememberedLookupTest& t) {
             ASSERT_TRUE(move_range_command(t.book, 5, 5, make_columns_word(1, 1), make_sheets_word(1, 1), 1, 7, 1));
         },
         4, 7, 5 + 46},
        {"a row inserted above everything",
         [](RememberedLookupTest& t) { ASSERT_TRUE(insert_rows_command(t.book, 1, 1, 1)); }, 5, 6, 5 + 46},
        {"the numbers moved away and back by undo",
         [](RememberedLookupTest& t) {
             ASSERT_TRUE(move_range_command(t.book, 1, 5, make_columns_word(0, 0), make_sheets_word(1, 1), 1, 1, 4));
             undo_last_step(t.book, 0);
         },
         4, 5, 5 + 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_range_command(book, 1, MAX_ROWS, make_columns_word(0, 10), make_sheets_word(1, 1));
        for (int row = 1; row <= 5; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
        formula(1, 1, "=A1");
        for (int row = 2; row <= 5; ++row)
            formula(row, 1, "=A" + std::to_string(row) + "+B" + std::to_string(row - 1));
        recalc_now(book);
        ASSERT_EQ(number(1, 5, 1), 15);
        c.edit(*this);
        ASSERT_FALSE(HasFatalFailure());
        recalc_now(book);
        change(c.changed_row, 0, 40);
        EXPECT_EQ(number(1, c.reader_row, 1), c.expected);
    }
}

TEST_F(RememberedLookupTest, StampsStartAgainWithEveryLookupForgotten) {
    ASSERT_TRUE(set_cell_number(book, 1, 1, 0, 2, nullptr));
    formula(1, 1, "=A1*2");
    recalc_now(book);
    const CompiledFormula* reader = cell_formula(find_cell(book, 1, 1, 1));
    ASSERT_EQ(reader->lookups.stamp, wb->cell_stamp);

    // The next stamps are the last ones; a new cell runs them out.
    set_last_cell_stamp(UINT32_MAX - 1);
    ASSERT_TRUE(set_cell_number(book, 1, 2, 0, 5, nullptr));
    EXPECT_EQ(wb->cell_stamp, UINT32_MAX);
    ASSERT_TRUE(set_cell_number(book, 1, 3, 0, 6, nullptr));
    EXPECT_LT(wb->cell_stamp, 10u);
    EXPECT_EQ(reader->lookups.stamp, 0u) << "a lookup kept across the new start";

    // Another workbook never shares a stamp with this one.
    const int other = create_workbook();
    EXPECT_NE(workbook_by_number(other)->cell_stamp, wb->cell_stamp);
    free_workbook(other);

    change(1, 0, 21);
    EXPECT_EQ(number(1, 1, 1), 42);
    EXPECT_EQ(reader->lookups.stamp, wb->cell_stamp);
}

TEST_F(RememberedLookupTest, RandomEditsRecalculateAsAFreshLoadDoes) {
    // Columns of chained formulas over numbers, edited at random; after
    // each edit the incremental recalculation must give what a fresh
    // workbook computes from the saved file, whose walk remembers nothing.
    std::mt19937 rng(3434);
    auto pick = [&](int low, int high) {
        return low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
    };
    constexpr int kRows = 60;
    for (int row = 1; row <= kRows; ++row) ASSERT_TRUE(set_cell_number(book, 1, row, 0, row, nullptr));
    for (int row = kRows; row >= 1; --row)
        for (int column = 1; column <= 3; ++column) {
            std::string above = cell_address_text(row - 1, column), left = cell_address_text(row, column - 1);
            formula(row, column, row == 1 ? "=" + left : "=" + left + "+" + above + "*0.5");
        }
    recalc_now(book);
    char dir[] = "/tmp/qell-lookups-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/sheet.ql4";
    // No edit makes a cycle (whose values depend on where a walk starts):
    // formulas read only to their left and above, only numbers move, and
    // rows are inserted but not deleted (a formula moving up past a
    // deleted row it read would read itself).
    for (int step = 0; step < 40; ++step) {
        const int row = pick(1, kRows);
        switch (step % 5) {
        case 0:
        case 1: change(row, 0, pick(-50, 50)); break;
        case 2: {
            const int column = pick(1, 3);
            std::string text = "=";
            text += cell_address_text(row, column - 1);
            text += "+";
            text += cell_address_text(pick(1, kRows), 0);
            formula(row, column, text);
            RangeRef r;
            make_cell_range(&r, 1, row, column, 0);
            add_changed_range(book, r);
            recalc_workbook(book);
            break;
        }
        case 3:
            ASSERT_TRUE(move_range_command(book, row, row + pick(0, 5), make_columns_word(0, 0),
                                           make_sheets_word(1, 1), 1, pick(1, kRows), rng() % 2 ? 0 : 4));
            break;
        case 4:
            if (rng() % 2)
                ASSERT_TRUE(insert_rows_command(book, 1, row, pick(1, 3)));
            else
                ASSERT_TRUE(clear_range_command(book, row, row + pick(0, 4), make_columns_word(0, 0),
                                                make_sheets_word(1, 1)));
            break;
        }
        // What the incremental recalculation left, before the save
        // recalculates everything.
        std::map<std::pair<int, int>, double> values;
        for (int r = 1; r <= kRows + 10; ++r)
            for (int c = 0; c <= 4; ++c)
                if (CellRecord* cell = find_cell(book, 1, r, c); cell && cell_value_form(cell) == VALUE_NUMBER)
                    values[{r, c}] = cell->value.number;
        ASSERT_TRUE(write_native_file(book, path.c_str(), 6, 0));
        const int fresh = create_workbook();
        ASSERT_EQ(read_native_file(fresh, path.c_str()), 1);
        std::map<std::pair<int, int>, double> loaded;
        for (int r = 1; r <= kRows + 10; ++r)
            for (int c = 0; c <= 4; ++c)
                if (CellRecord* cell = find_cell(fresh, 1, r, c); cell && cell_value_form(cell) == VALUE_NUMBER)
                    loaded[{r, c}] = cell->value.number;
        free_workbook(fresh);
        ASSERT_EQ(values, loaded) << "step " << step;
    }
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
