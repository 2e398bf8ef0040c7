// Sorting rows with and without reference updates and its undo; Find's
// visiting order and criteria; Extract and its undo.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/formula/formula_fixture.h"
#include "formula/expr_eval.h"
#include "formula/functions.h"
#include "formula/builtin_registry.h"
#include "formula/expr_print.h"
#include "formula/recalc.h"
#include "model/cell_value.h"
#include "model/copy.h"
#include "model/extract.h"
#include "model/find.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/regex.h"
#include "model/sort.h"
#include "model/undo.h"
#include "model/wb_options.h"

namespace {

// The tests write cells with put, run one operation, and compare what shown or number reads back.
// Rows count from 1 and columns from 0, so put(1, 0, ...) fills A1.
struct SortFindTest : FormulaBookTest {
    void SetUp() override {
        FormulaBookTest::SetUp();
        // Fixed settings, so that a test starts from a known recalculation state;
        // KeysNotYetComputedAreComputedBeforeTheyCompare sets both fields again for its own case.
        wb->recalc_mode = 0;
        wb->recalc_method = 1;
        // Tests of refusals provoke errors on purpose and read the code with
        // last_reported_message. TearDown switches the setting back.
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        // This runs before the base TearDown, while the fixture still has its book handle; a zero
        // handle is skipped.
        set_quiet_error_reporting(0);
        if (book) clear_changed_ranges(book);
        FormulaBookTest::TearDown();
    }

    RangeRef range(const char* text) {
        // A failed parse is reported without ending the test, so the caller then goes on with
        // whatever parse_range left in the zeroed r.
        RangeRef r{};
        EXPECT_TRUE(parse_range(book, text, 1, &r)) << text;
        // Keeps just the sheet number bits, so that the sheets of the range are plain numbers.
        r.sheet1 &= RANGE_SHEET_MASK;
        r.sheet2 &= RANGE_SHEET_MASK;
        return r;
    }
    // "" nothing, "=..." a formula, "'..." a text, else a number.
    void put(int row, int column, const std::string& content, int sheet = 1) {
        // An empty string leaves the cell without a record, which is not the same as a cell that
        // holds just a format.
        if (content.empty()) return;
        // An ASSERT in a helper returns from the helper alone: the test is marked failed but goes
        // on to its next line.
        if (content[0] == '=')
            ASSERT_TRUE(set_cell_formula(book, sheet, row, column, sheet, content.c_str(), nullptr, nullptr)) << content;
        else if (content[0] == '\'')
            ASSERT_TRUE(set_cell_text(book, sheet, row, column, content.c_str() + 1, nullptr));
        else
            ASSERT_TRUE(set_cell_number(book, sheet, row, column, std::stod(content), nullptr));
    }
    // What a cell holds, in put's spelling: a formula's text, "#" for an
    // error value.
    std::string shown(int row, int column, int sheet = 1) {
        // A missing cell, a format-only cell and an alias all read as "", so a test that must tell
        // them apart looks at cell_kind itself.
        CellRecord* c = find_cell(book, sheet, row, column);
        if (!c || cell_kind(c) == CELL_FORMAT_ONLY || cell_kind(c) == CELL_ALIAS) return "";
        // Formulas are taken before values, so a cell holding =1/0 reads "=1/0" whatever its
        // result; number gives the computed value.
        if (cell_kind(c) == CELL_FORMULA || cell_kind(c) == CELL_CONSTANT_FORMULA) {
            char out[512];
            print_formula(book, sheet, cell_formula(c), out, sizeof out);
            return out;
        }
        if (cell_value_form(c) == VALUE_NUMBER) {
            char out[64];
            // 17 significant digits tell any two doubles apart, and %g writes a whole number
            // without a decimal point, so put's "3" reads back as "3".
            std::snprintf(out, sizeof out, "%.17g", c->value.number);
            return out;
        }
        char text[4096];
        return "'" + std::string(copy_cell_text(c, text, sizeof text));
    }
    double number(int row, int column, int sheet = 1) {
        CellValue v{};
        get_cell_value(book, sheet, row, column, &v);
        // A heap string belongs to the caller once get_cell_value has returned it. Freeing the
        // text leaves v.form intact for the next line.
        if (v.form == VALUE_HEAP_STRING) free(v.text);
        // NAN compares equal to nothing, itself included, so an EXPECT_EQ on a cell that holds no
        // number fails instead of passing by chance.
        return v.form == VALUE_NUMBER ? v.number : NAN;
    }
    std::vector<std::string> column_of(int column, int row1, int row2) {
        std::vector<std::string> out;
        // Both end rows are included: column_of(0, 1, 5) gives the five cells A1 to A5.
        for (int r = row1; r <= row2; ++r) out.push_back(shown(r, column));
        return out;
    }
    int sort(const char* text, std::vector<int32_t> keys, std::vector<uint32_t> ascending, int update = 1,
             int record = 1, int case_order = 0) {
        return sort(range(text), keys, ascending, update, record, case_order);
    }
    int sort(RangeRef r, std::vector<int32_t> keys, std::vector<uint32_t> ascending, int update = 1, int record = 1,
             int case_order = 0) {
        // The request carries bare pointers, so both lists are filled up to SORT_MAX_KEYS, with -1
        // in the key places not used. A key is a column of the sheet and not an offset into the
        // range: K100..L200 sorts on key 10, which is K.
        keys.resize(SORT_MAX_KEYS, -1);
        ascending.resize(SORT_MAX_KEYS, 1);
        // The vectors are parameters taken by value, so their data stays valid until sort_range
        // returns.
        return sort_range(SortRequest{book, r, keys.data(), ascending.data(), case_order, 0, update, record});
    }
};

using Column = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Sort

TEST_F(SortFindTest, TextsThenNumbersThenBlanksEitherWay) {
    const Column a = {"3", "'b", "", "1", "'a"};
    for (int r = 1; r <= 5; ++r) {
        put(r, 0, a[r - 1]);
        // Column B holds the original row number, so after a sort it tells which row each key came
        // from and whether whole rows moved together.
        put(r, 1, std::to_string(r));
    }
    // The blank of row 3 is formatted: the format goes with its row.
    CellAttributes bold{};
    bold.font_style = FONT_STYLE_BOLD;
    create_format_only_cell(book, 1, 3, 0, &bold);
    ASSERT_EQ(1, sort("A1..B5", {0}, {1}));
    EXPECT_EQ((Column{"'a", "'b", "1", "3", ""}), column_of(0, 1, 5));
    // Row 5 held 'a, row 2 'b, row 4 the 1, row 1 the 3 and row 3 the blank, hence 5, 2, 4, 1, 3.
    EXPECT_EQ((Column{"5", "2", "4", "1", "3"}), column_of(1, 1, 5));
    CellRecord* moved = find_cell(book, 1, 5, 0);
    // column_of shows "" for a missing record as well, so the record itself is fetched to prove
    // that the format travelled from row 3 to row 5.
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(CELL_FORMAT_ONLY, cell_kind(moved));
    EXPECT_EQ(UNDO_SORT, top_undo_kind(book));
    ASSERT_EQ(1, sort("A1..B5", {0}, {0}));
    // Descending turns round both the classes and the order inside them, 3 and 1 before 'b and 'a,
    // but the blank stays last.
    EXPECT_EQ((Column{"3", "1", "'b", "'a", ""}), column_of(0, 1, 5));
    // Each sort recorded its own step. The later sort is undone first, which gives back the row
    // order that the first step expects.
    undo_last_step(book, 0);
    undo_last_step(book, 0);
    EXPECT_EQ(a, column_of(0, 1, 5));
    EXPECT_EQ((Column{"1", "2", "3", "4", "5"}), column_of(1, 1, 5));
    ASSERT_NE(nullptr, find_cell(book, 1, 3, 0));
    EXPECT_EQ(CELL_FORMAT_ONLY, cell_kind(find_cell(book, 1, 3, 0)));
    // Cells set directly through put record no undo step, so nothing is left once both sorts are
    // undone.
    EXPECT_EQ(0, top_undo_kind(book));
}

// An error is neither smaller nor larger than a number, yet numbers differ:
// other values go after the numbers, so that the order is one.
TEST_F(SortFindTest, OtherValuesSortAfterNumbersInBothDirections) {
    put(1, 0, "1");
    put(2, 0, "=1/0");
    put(3, 0, "2");
    put(4, 0, "'t");
    CellRecord* one = find_cell(book, 1, 1, 0);
    CellRecord* error = find_cell(book, 1, 2, 0);
    CellRecord* two = find_cell(book, 1, 3, 0);
    CellRecord* text = find_cell(book, 1, 4, 0);
    // The comparisons below mean something only if the formula already carries its error value and
    // is not just waiting to be computed.
    ASSERT_EQ(VALUE_ERROR, cell_value_form(error));
    // Ascending: text < 1 < 2 < error < blank.
    EXPECT_EQ(-1, compare_sort_cells(one, two, 1));
    EXPECT_EQ(-1, compare_sort_cells(two, error, 1));
    EXPECT_EQ(-1, compare_sort_cells(one, error, 1));
    EXPECT_EQ(-1, compare_sort_cells(text, error, 1));
    // A null cell stands for a blank, a row that has no record in the key column.
    EXPECT_EQ(-1, compare_sort_cells(error, nullptr, 1));
    // Descending, the result is negated afterwards: 2 > 1 > text, then the
    // error, then blanks.
    EXPECT_EQ(1, -compare_sort_cells(one, two, 0));
    // The raw result must be 1 here, so that the caller's negation still puts the error after the
    // 2. A comparison that ignored the direction would send errors to the front of a descending
    // sort.
    EXPECT_EQ(-1, -compare_sort_cells(two, error, 0));
    EXPECT_EQ(-1, -compare_sort_cells(text, error, 0));
    EXPECT_EQ(-1, -compare_sort_cells(error, nullptr, 0));
    // Equal results for two errors leave their rows to the next key, or to the order they already
    // had.
    EXPECT_EQ(0, compare_sort_cells(error, error, 0));
}

// Copies of a formula just made are not computed yet under As Needed
// recalculation; the sort computes its keys before comparing them.
TEST_F(SortFindTest, KeysNotYetComputedAreComputedBeforeTheyCompare) {
    // The fixture chose other settings; under these two, copied formulas can stay uncomputed until
    // something asks for their value.
    wb->recalc_mode = RECALC_AUTOMATIC;
    wb->recalc_method = RECALC_AS_NEEDED;
    // A fixed seed makes the same numbers on each run, as the standard defines the output of
    // mt19937.
    std::mt19937 random(70);
    std::vector<double> numbers;
    for (int r = 1; r <= 60; ++r) numbers.push_back(static_cast<double>(random() % 1000));
    for (int r = 1; r <= 60; ++r) put(r, 1, std::to_string(static_cast<int>(numbers[r - 1])));
    put(1, 0, "=B1*1");
    ASSERT_EQ(1, copy_range_formulas(book, range("A1"), range("A2..A60"), 0));
    // Counts the copies whose CELL_VISITED flag is still clear. With none, the sort would have
    // nothing to compute and the test would prove nothing.
    int uncomputed = 0;
    for (int r = 2; r <= 60; ++r) uncomputed += (find_cell(book, 1, r, 0)->flags & CELL_VISITED) ? 0 : 1;
    ASSERT_GT(uncomputed, 0) << "the copies were computed at once: the case is not shown";
    ASSERT_EQ(1, sort("A1..B60", {0}, {1}));
    // Repeated numbers do no harm: rows that tie hold equal values in both columns, so the plain
    // sorted list is still the right expectation.
    std::sort(numbers.begin(), numbers.end());
    for (int r = 1; r <= 60; ++r) {
        EXPECT_EQ(numbers[r - 1], number(r, 0)) << "row " << r;
        // Column A is computed from column B of its own row, so both must show the same number
        // once the rows and their references have moved.
        EXPECT_EQ(numbers[r - 1], number(r, 1)) << "row " << r;
    }
}

// 1000 rows of texts, numbers, errors and blanks, sorted both ways: every
// row survives, the classes come in order and each is ordered; undo puts
// every row back.
TEST_F(SortFindTest, ThousandRowsOfMixedValuesBothWays) {
    std::mt19937 random(19);
    const int rows = 1000;
    Column before;
    for (int r = 1; r <= rows; ++r) {
        std::string content;
        switch (random() % 4) {
            case 0: content = "'" + std::string(1, static_cast<char>('a' + random() % 26)) + std::to_string(random() % 50); break;
            case 1: content = std::to_string(static_cast<int>(random() % 200) - 100); break;
            case 2: content = "=1/0"; break;
            default: break;
        }
        put(r, 0, content);
        put(r, 1, std::to_string(r));
        // Read back from the cell and not taken from content, so that it is in the same spelling
        // that shown gives after the sort.
        before.push_back(shown(r, 0));
    }
    // The classes in ascending order: text 0, number 1, error 2, blank 3. A leading "=" is enough
    // to mean an error, as =1/0 is the one formula put here.
    const auto rank = [](const std::string& s) { return s.empty() ? 3 : s[0] == '=' ? 2 : s[0] == '\'' ? 0 : 1; };
    for (uint32_t ascending : {1u, 0u}) {
        SCOPED_TRACE(ascending);
        ASSERT_EQ(1, sort("A1..B1000", {0}, {ascending}));
        // One slot for each original row, with slot 0 unused. The range test on id comes before
        // seen[id], so a bad id is never used as an index.
        std::vector<bool> seen(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            const int id = static_cast<int>(number(r, 1));
            ASSERT_TRUE(id >= 1 && id <= rows && !seen[id]) << r;
            seen[id] = true;
            // Row id must still carry the key it had before the sort, which shows that columns A
            // and B were not torn apart.
            EXPECT_EQ(before[id - 1], shown(r, 0)) << r;
        }
        for (int r = 1; r < rows; ++r) {
            const std::string x = shown(r, 0), y = shown(r + 1, 0);
            const int rx = rank(x), ry = rank(y);
            // Errors and blanks come last in both directions, so for them the rank may only rise
            // or stay, whatever ascending is.
            if (rx >= 2 || ry >= 2) {
                ASSERT_LE(rx, ry) << r;
            } else if (rx != ry) {
                ASSERT_EQ(ascending ? rx < ry : rx > ry, true) << r << ": " << x << " then " << y;
            } else if (rx == 1) {
                // Compared as numbers, because as strings "10" would come before "9".
                ASSERT_TRUE(ascending ? std::stod(x) <= std::stod(y) : std::stod(x) >= std::stod(y)) << r;
            } else if (rx == 0) {
                // Here the string order is the expected one: 'a10 comes before 'a9, as '1' is less
                // than '9'.
                ASSERT_TRUE(ascending ? x <= y : x >= y) << r << ": " << x << " then " << y;
            }
            // Ties keep their order.
            if (x == y) {
                // Original row numbers must rise within equal keys, in the descending sort too, so
                // that one cannot be made by reversing an ascending one. Errors and blanks show
                // alike and are held to this as well.
                ASSERT_LT(number(r, 1), number(r + 1, 1)) << r;
            }
        }
        // The second direction must start from the original rows, as before and the row numbers in
        // column B refer to them.
        undo_last_step(book, 0);
        for (int r = 1; r <= rows; ++r) ASSERT_EQ(before[r - 1], shown(r, 0)) << r;
    }
}

TEST_F(SortFindTest, CaseFoldedTextsTieAndTheNextKeyDecides) {
    put(1, 0, "'apple");
    put(1, 1, "2");
    put(2, 0, "'Apple");
    put(2, 1, "1");
    put(3, 0, "'Banana");
    put(3, 1, "0");
    // With case order 2, 'apple and 'Apple tie on column A and column B decides: 1 comes before 2,
    // so 'Apple goes first.
    ASSERT_EQ(1, sort("A1..B3", {0, 1}, {1, 1}, 1, 1, 2));
    EXPECT_EQ((Column{"'Apple", "'apple", "'Banana"}), column_of(0, 1, 3));
    // Byte order without folding: upper case first.
    ASSERT_EQ(1, sort("A1..B3", {0, 1}, {1, 0}, 1, 1, 0));
    // 'A' is 65, 'B' 66 and 'a' 97, so 'apple comes last. No two texts tie now, and the descending
    // second key has no say.
    EXPECT_EQ((Column{"'Apple", "'Banana", "'apple"}), column_of(0, 1, 3));
}

TEST_F(SortFindTest, UpdateReferencesFollowTheRowsAndUndoTakesThemBack) {
    // The column holds 5, 4, 3, 2, 1, so the ascending sort sends row r to row 6 - r and row 3 to
    // itself. The formulas stand in column D, outside the range: they stay where they are and just
    // their references change.
    for (int r = 1; r <= 5; ++r) put(r, 0, std::to_string(6 - r));
    put(1, 3, "=A3");
    put(2, 3, "=SUM(A1..A5)");
    put(3, 3, "=A3..B3");
    put(4, 3, "=$A$5*2");
    ASSERT_EQ(1, sort("A1..A5", {0}, {1}));
    EXPECT_EQ("=A3", shown(1, 3));  // 3 stays in row 3
    EXPECT_EQ("=@SUM(A1..A5)", shown(2, 3));
    EXPECT_EQ("=A3..B3", shown(3, 3));  // B is outside the sorted columns
    // Row 5 held the 1 and went to row 1. The dollar signs do not stop this, as the reference
    // follows the cell, and 1 * 2 gives the 2 checked next.
    EXPECT_EQ("=$A$1*2", shown(4, 3));
    EXPECT_EQ(2, number(4, 3));
    undo_last_step(book, 0);
    EXPECT_EQ("=$A$5*2", shown(4, 3));
    EXPECT_EQ((Column{"5", "4", "3", "2", "1"}), column_of(0, 1, 5));
    ASSERT_EQ(1, sort("A1..B5", {0}, {1}));
    EXPECT_EQ("=A3..B3", shown(3, 3));
    EXPECT_EQ("=$A$1*2", shown(4, 3));
}

TEST_F(SortFindTest, WithoutUpdateAFormulaShiftsByItsOwnDisplacement) {
    for (int r = 1; r <= 4; ++r) put(r, 0, std::to_string(r));
    // Column A is now 1, 9, 3, 4, so the 9 goes from row 2 to row 4 and its formula is shifted by
    // two rows.
    put(2, 0, "9");
    put(2, 1, "=B2*2+$B$2");
    put(4, 3, "=A2");
    ASSERT_EQ(1, sort("A1..B4", {0}, {1}, 0));
    EXPECT_EQ("9", shown(4, 0));
    // The relative B2 becomes B4, while $B$2 stays, just as in a copy. Here the text of the
    // formula is what counts, not its value.
    EXPECT_EQ("=B4*2+$B$2", shown(4, 1));
    EXPECT_EQ("=A2", shown(4, 3));  // outside the range: untouched
    undo_last_step(book, 0);
    EXPECT_EQ("=B2*2+$B$2", shown(2, 1));
}

// Without updates the formulas of the sorted rows are rewritten as a copy
// rewrites them: names become addresses, a reference pushed above row 1
// becomes "??", a range's corners are ordered again. Undo gives back each
// formula exactly as it was.
TEST_F(SortFindTest, UndoWithoutUpdateGivesBackEveryFormulaAsWritten) {
    define("TOTAL", "A1..A5");
    define("PT", "B2");
    const char* formulas[] = {"=TOTAL*2+PT", "=C5+1", "=B1", "=@SUM(A$3..$D4)"};
    for (int r = 1; r <= 4; ++r) {
        put(r, 0, std::to_string(r));
        put(r, 2, formulas[r - 1]);
    }
    // Descending sends row r to row 5 - r, so the four formulas shift by +3, +1, -1 and -3 rows.
    ASSERT_EQ(1, sort("A1..C4", {0}, {0}, 0));
    EXPECT_EQ("4", shown(1, 0));
    EXPECT_EQ("=C6+1", shown(3, 2));
    EXPECT_EQ("=??", shown(2, 2)) << "B1 moved up one row";
    EXPECT_NE("=TOTAL*2+PT", shown(4, 2));
    undo_last_step(book, 0);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(std::to_string(r), shown(r, 0));
        // The formulas above are written just as print_formula spells them, with the @ before SUM,
        // so they can be compared directly.
        EXPECT_EQ(formulas[r - 1], shown(r, 2)) << r;
    }
}

// A name two formulas use follows its row once, and comes back once.
TEST_F(SortFindTest, ANameInTheSortedRowsFollowsItsRowOnce) {
    for (int r = 1; r <= 5; ++r) put(r, 0, std::to_string(10 * r));
    define("total", "A2");
    define("band", "A4..A5");
    put(1, 3, "=total+1");
    put(2, 3, "=total*2");
    put(3, 3, "=SUM(band)");
    // Row r goes to row 6 - r, so the 20 that total names goes from row 2 to row 4. Moving the
    // name once for each formula that uses it would send it from 4 back to 2.
    ASSERT_EQ(1, sort("A1..A5", {0}, {0}));
    RangeRef r{};
    ASSERT_TRUE(find_range_name(book, "total", &r));
    EXPECT_EQ(4, r.row1);
    EXPECT_EQ(4, r.row2);
    // The name still leads to the 20: 20 + 1 is 21 and 20 * 2 is 40.
    EXPECT_EQ(21, number(1, 3));
    EXPECT_EQ(40, number(2, 3));
    ASSERT_TRUE(find_range_name(book, "band", &r));
    EXPECT_EQ(4, r.row1);  // a name over two rows stays
    undo_last_step(book, 0);
    ASSERT_TRUE(find_range_name(book, "total", &r));
    EXPECT_EQ(2, r.row1);
    EXPECT_EQ(21, number(1, 3));
}

// What ranges set over the sorted rows goes with the rows, as the cells' own
// attributes do, within the sorted columns; undo takes it back.
TEST_F(SortFindTest, RangeAttributesFollowTheirRowsAndUndoTakesThemBack) {
    const char* texts[] = {"'c", "'b", "'a"};
    for (int r = 1; r <= 3; ++r) {
        put(r, 0, texts[r - 1]);
        put(r, 1, std::to_string(r));
    }
    const uint32_t sheet = make_sheets_word(1, 1);
    // These attributes are set on ranges and not on cells. Texts 'c, 'b, 'a sort by swapping rows
    // 1 and 3, while row 2 stays.
    set_range_font_style(book, 1, 1, make_columns_word(0, 0), sheet, FONT_STYLE_ITALIC, 0);
    set_range_font_size(book, 1, 1, make_columns_word(0, 3), sheet, 4, 0);  // wider than the sorted columns
    set_range_underline(book, 1, 3, make_columns_word(0, 0), sheet, UNDERLINE_DOUBLE, 0);
    set_range_bottom_border(book, 2, 2, make_columns_word(0, 1), sheet, 3, 3, 0);  // a row that stays
    // Rows 1..3 of columns A..D, one digit per position.
    using At = void (*)(int, int, int, int, int*);
    // Asks the range lists themselves at each position, so attributes stored in the cells do not
    // enter into it.
    auto grid = [&](At at) {
        std::string out;
        for (int row = 1; row <= 3; ++row) {
            if (row > 1) out += '/';
            for (int column = 0; column < 4; ++column) {
                int value = 0;
                at(book, 1, row, column, &value);
                out += std::to_string(value);
            }
        }
        return out;
    };
    // The border lookup also returns a colour. Dropping it here gives the function the same
    // signature as the other three.
    At border = [](int wb, int s, int r, int c, int* style) {
        int color = 0;
        range_bottom_border_at(wb, s, r, c, style, &color);
    };
    // The size shows the split at the sorted columns: of the 4444 in row 1, A and B go to row 3 as
    // 4400, while C and D stay behind as 0044. The underline covers all three rows, so swapping
    // two of them changes nothing.
    const struct {
        const char* what;
        At at;
        const char* before;
        const char* sorted;
    } lists[] = {
        {"style", range_font_style_at, "3000/0000/0000", "0000/0000/3000"},
        {"size", range_font_size_at, "4444/0000/0000", "0044/0000/4400"},
        {"underline", range_underline_at, "3000/3000/3000", "3000/3000/3000"},
        {"bottom border", border, "0000/3300/0000", "0000/3300/0000"},
    };
    for (const auto& l : lists) ASSERT_EQ(l.before, grid(l.at)) << l.what;
    ASSERT_EQ(1, sort("A1..B3", {0}, {1}));
    EXPECT_EQ((Column{"'a", "'b", "'c"}), column_of(0, 1, 3));
    for (const auto& l : lists) EXPECT_EQ(l.sorted, grid(l.at)) << l.what;
    CellAttributes c{};
    // The cell's combined attributes must agree with the lists: A3 is now italic through the range
    // attribute that came from row 1.
    cell_attributes(book, 1, 3, 0, &c);
    EXPECT_EQ(FONT_STYLE_ITALIC, c.font_style);
    undo_last_step(book, 0);
    EXPECT_EQ((Column{"'c", "'b", "'a"}), column_of(0, 1, 3));
    for (const auto& l : lists) EXPECT_EQ(l.before, grid(l.at)) << l.what;
}

TEST_F(SortFindTest, RefusalsAndNothingToSort) {
    put(1, 0, "2");
    put(2, 0, "1");
    RangeRef two_sheets{};
    // Sheets 1 to 3, rows 1 to 2, column A: a range over more than one sheet is refused with 0.
    make_range(&two_sheets, 1, 1, 0, 3, 2, 0, 0);
    EXPECT_EQ(0, sort(two_sheets, {0}, {1}));
    // A direction other than 0 or 1 is refused as well.
    EXPECT_EQ(0, sort("A1..A2", {0}, {2}));
    // An empty range counts as sorted and returns 1, but records no undo step.
    EXPECT_EQ(1, sort("K100..L200", {10}, {1}));
    EXPECT_EQ(0, top_undo_kind(book));
    EXPECT_EQ((Column{"2", "1"}), column_of(0, 1, 2));
    wb->protection_level = 1;
    set_cell_protection(find_cell(book, 1, 1, 0), PROTECTION_ON);
    // One protected cell in the range is enough to refuse the sort, before any row has moved.
    EXPECT_EQ(0, sort("A1..A2", {0}, {1}));
    EXPECT_EQ(PROTECT_ALTER_ERR, last_reported_message());
    EXPECT_EQ((Column{"2", "1"}), column_of(0, 1, 2));
    EXPECT_EQ(1, sort("A1..A2", {0}, {1}, 1, 0));  // without undo, no check
    EXPECT_EQ((Column{"1", "2"}), column_of(0, 1, 2));
}

// ---------------------------------------------------------------------------
// Find

struct FindCase {
    // Becomes the end of the test's name, so it must be unique in the list and made of letters and
    // digits.
    const char* name;
    int by_columns, backwards, stop_at_end;
    const char* visits;  // the cells found from B1, one after another; "-" no match
};

class FindOrder : public SortFindTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindOrder, VisitsTheRangeInItsOrder) {
    const FindCase& c = GetParam();
    for (int r = 1; r <= 2; ++r)
        for (int col = 0; col <= 2; ++col) put(r, col, "'x");
    SearchState* state = reset_search_state(book);
    state->range = range("A1..C2");
    state->sheet = 1;
    // The position starts on B1, itself a match. The first cell found is the one after it in the
    // search order, so B1 comes up again just at the end of a full turn.
    state->row = 1;
    state->column = 1;
    state->by_columns = c.by_columns;
    state->backwards = c.backwards;
    state->stop_at_end = c.stop_at_end;
    // Allocated with QLstrdup because the state's criterion is released with QLfree, as the tests
    // that change the criterion do.
    state->criterion = QLstrdup("x");
    std::string visits;
    // The range has six cells and all match, so six steps make one full turn.
    for (int i = 0; i < 6; ++i) {
        if (!visits.empty()) visits += " ";
        if (find_next_match(book, state)) {
            visits += cell_address_text(state->row, state->column);
        } else {
            // A result of 0 means that nothing was found; an error gives -1.
            EXPECT_EQ(0, state->result);
            visits += "-";
            break;
        }
    }
    EXPECT_EQ(c.visits, visits);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FindOrder,
    ::testing::Values(FindCase{"RowsForwards", 0, 0, 0, "C1 A2 B2 C2 A1 B1"},
                      FindCase{"RowsForwardsStopping", 0, 0, 1, "C1 A2 B2 C2 -"},
                      FindCase{"RowsBackwards", 0, 1, 0, "A1 C2 B2 A2 C1 B1"},
                      FindCase{"ColumnsForwards", 1, 0, 0, "B2 C1 C2 A1 A2 B1"},
                      FindCase{"ColumnsBackwardsStopping", 1, 1, 1, "A2 A1 -"}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return info.param.name; });

// A range over sheets is searched sheet by sheet: forwards from the first,
// backwards from the last, an empty sheet passed over, each sheet in the
// order of the range; with stop at end the search ends past the last sheet,
// without it it starts again from the first.
struct SheetsCase {
    const char* name;
    int by_columns, backwards, stop_at_end;
    const char* visits;  // the cells found from outside the range; "-" no match
};

class FindAcrossSheets : public SortFindTest, public ::testing::WithParamInterface<SheetsCase> {};

TEST_P(FindAcrossSheets, VisitsEverySheetInOrder) {
    const SheetsCase& c = GetParam();
    put(1, 1, "'x", 1);  // sheet 1: B1, and a cell that does not match
    put(2, 0, "'y", 1);
    put(1, 2, "'x", 3);  // sheet 2 empty; sheet 3: C1, A2
    put(2, 0, "'x", 3);
    // No position is set here, so the first step must land on the first match of the whole range.
    SearchState* state = reset_search_state(book);
    make_range(&state->range, 1, 1, 0, 3, 2, 2, 0);
    state->by_columns = c.by_columns;
    state->backwards = c.backwards;
    state->stop_at_end = c.stop_at_end;
    state->criterion = QLstrdup("x");
    std::string visits;
    // There are three matches in all; the fourth step shows whether the search starts again or
    // stops.
    for (int i = 0; i < 4; ++i) {
        if (!visits.empty()) visits += " ";
        if (!find_next_match(book, state)) {
            EXPECT_EQ(0, state->result);
            visits += "-";
            break;
        }
        visits += std::to_string(state->sheet) + "!" + cell_address_text(state->row, state->column);
    }
    EXPECT_EQ(c.visits, visits);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, FindAcrossSheets,
    ::testing::Values(SheetsCase{"RowsForwards", 0, 0, 0, "1!B1 3!C1 3!A2 1!B1"},
                      SheetsCase{"RowsForwardsStopping", 0, 0, 1, "1!B1 3!C1 3!A2 -"},
                      SheetsCase{"RowsBackwardsStopping", 0, 1, 1, "3!A2 3!C1 1!B1 -"},
                      SheetsCase{"ColumnsForwards", 1, 0, 0, "1!B1 3!A2 3!C1 1!B1"},
                      SheetsCase{"ColumnsBackwards", 1, 1, 0, "3!C1 3!A2 1!B1 3!C1"}),
    [](const ::testing::TestParamInfo<SheetsCase>& info) { return info.param.name; });

// A target only on a later sheet is found from the start of the range, and
// a condition's plain references mean the cells of the sheet it is tested
// on.
TEST_F(SortFindTest, FindReachesTheLaterSheetsOfTheRange) {
    put(1, 0, "1", 1);
    put(3, 3, "'only here", 2);
    put(1, 0, "5", 2);
    SearchState* state = reset_search_state(book);
    make_range(&state->range, 1, 1, 0, 2, 5, 4, 0);
    state->stop_at_end = 1;
    state->criterion = QLstrdup("only");
    EXPECT_EQ(1, find_next_match(book, state));
    EXPECT_EQ(2, state->sheet);
    EXPECT_EQ(3, state->row);
    EXPECT_EQ(3, state->column);

    QLfree(state->criterion);
    state->criterion = QLstrdup("A1=5");
    state->criterion_kind = 1;
    // Puts the position back before the range. From D3 on sheet 2 the search would go on with the
    // cells after it and not begin at A1.
    state->sheet = state->row = state->column = 0;
    // A1 is 1 on sheet 1 and 5 on sheet 2, so the condition first holds on sheet 2.
    EXPECT_EQ(1, find_next_match(book, state));
    EXPECT_EQ(2, state->sheet);
    EXPECT_EQ(1, state->row);
    EXPECT_EQ(0, state->column);
}

TEST_F(SortFindTest, FindMatchesTheDisplayTextAndSkipsHiddenCells) {
    put(1, 0, "1234.5");
    CellRecord* shown_comma = find_cell(book, 1, 1, 0);
    // With the comma format and two places the cell displays 1,234.50, so "1,234" finds it while
    // "1234", the digits as entered, does not.
    set_cell_format(shown_comma, NUMBER_FORMAT_COMMA);
    set_cell_places(shown_comma, 2);
    put(2, 0, "'1234 hidden");
    set_cell_format(find_cell(book, 1, 2, 0), NUMBER_FORMAT_HIDDEN);
    put(3, 0, "'ABC");
    SearchState* state = reset_search_state(book);
    state->range = range("A1..A3");
    state->criterion = QLstrdup("1,234");
    EXPECT_EQ(1, find_next_match(book, state));
    EXPECT_EQ(1, state->row);
    QLfree(state->criterion);
    state->criterion = QLstrdup("1234");
    // Row 2 does contain 1234, but its format hides it, so it must not match either.
    EXPECT_EQ(0, find_next_match(book, state));
    EXPECT_EQ(0, state->result);
    QLfree(state->criterion);
    state->criterion = QLstrdup("abc");
    EXPECT_EQ(0, find_next_match(book, state));
    state->fold_case = 1;
    EXPECT_EQ(1, find_next_match(book, state));
    EXPECT_EQ(3, state->row);
}

TEST_F(SortFindTest, FindErrorsLeaveThePosition) {
    put(1, 0, "1");
    SearchState* state = reset_search_state(book);
    state->range = range("A1..A3");
    state->sheet = 1;
    state->row = 2;
    state->criterion_kind = 1;
    // Not a complete expression, so it fails to parse; the search reports the error and row stays
    // 2.
    state->criterion = QLstrdup("1+*");
    EXPECT_EQ(0, find_next_match(book, state));
    EXPECT_EQ(-1, state->result);
    EXPECT_EQ(SEARCH_PARSE_ERR, state->message);
    EXPECT_EQ(2, state->row);
    state->criterion_kind = 0;
    QLfree(state->criterion);
    // Opens a group that is never closed, which makes the pattern invalid. The error comes from
    // the regular expression code and so has its own message.
    state->criterion = QLstrdup("\\(a");
    EXPECT_EQ(0, find_next_match(book, state));
    EXPECT_EQ(-1, state->result);
    EXPECT_EQ(FN_ERR_REGEX, state->message);
    state->criterion_kind = 1;
    QLfree(state->criterion);
    state->criterion = QLstrdup("A1=1");
    // The same state works again after two errors. From row 2 the search goes past the end and
    // round to A1, the one filled cell.
    EXPECT_EQ(1, find_next_match(book, state));
    EXPECT_EQ(1, state->row);
}

// REGEX(pattern, text), as the string built-ins define it, for a tree that
// does not install them yet.
void regex_stand_in(Value* result, Value* arguments) {
    // The arguments proper start at index 1. Wrong ones give an error value before any pattern is
    // compiled.
    if (argument_count(arguments) != 2 || !value_is_string(arguments[1]) || !value_is_string(arguments[2])) {
        set_error_value(*result, FN_ERR_IMPROP_ARG_TYPE, "REGEX");
        return;
    }
    // Replaces the compiled pattern that re_exec uses, the very effect the next test needs.
    re_compile(arguments[1].text);
    set_number_value(*result, re_exec(arguments[2].text) ? 1 : 0);
}

// Showing a formula not yet computed runs its REGEX, which compiles another
// pattern: the search still matches every cell with its own.
TEST_F(SortFindTest, FindKeepsItsPatternPastAREGEXFormula) {
    const BuiltinFunction* regex = find_builtin("REGEX");
    ASSERT_NE(nullptr, regex);
    if (regex->entry == builtin_not_installed) set_builtin_entry("REGEX", regex_stand_in);
    put(1, 0, "'abc");
    put(2, 0, "=REGEX(\"zz\",\"q\")");
    put(3, 0, "'zz top");
    put(4, 0, "'bee");
    CellRecord* formula = find_cell(book, 1, 2, 0);
    ASSERT_EQ(CELL_FORMULA, cell_kind(formula));
    // Marks the formula as not computed, so that showing its cell during the search runs it.
    formula->flags = static_cast<uint8_t>(formula->flags & ~CELL_VISITED);
    SearchState* state = reset_search_state(book);
    state->range = range("A1..A4");
    state->criterion = QLstrdup("^b");
    EXPECT_EQ(1, find_next_match(book, state));
    // If the formula's "zz" stayed compiled, 'zz top in row 3 would match. With "^b" kept, 'bee in
    // row 4 is the first match.
    EXPECT_EQ(4, state->row);
    // Proves that the formula really ran during the search; otherwise the pattern was never at
    // risk.
    EXPECT_TRUE(formula->flags & CELL_VISITED);
    if (regex->entry == regex_stand_in) set_builtin_entry("REGEX", builtin_not_installed);
}

// ---------------------------------------------------------------------------
// Extract

TEST_F(SortFindTest, ExtractCopiesMatchingRowsAndUndoPutsBackTheDestination) {
    const Column keys = {"'Ann", "'bob", "'Al", "'cy", "'Ada", "", "'x", "'y", "'z", "'w"};
    for (int r = 1; r <= 10; ++r) {
        put(r, 0, keys[r - 1]);
        put(r, 1, std::to_string(r));
        put(r, 2, "=B" + std::to_string(r) + "*10");
    }
    // F2 lies where the second extracted row will go, and E4 just under the third. The first must
    // come back with undo, the second must never be touched.
    put(2, 5, "'kept");
    put(4, 4, "'below");
    // No match returns 0, writes nothing and records no step, so F2 still holds its text.
    EXPECT_EQ(0, extract_rows(book, range("A1..C10"), range("E1"), 0, 0, "^Q", 1, 0, 0));
    EXPECT_EQ(0, top_undo_kind(book));
    EXPECT_EQ("'kept", shown(2, 5));
    EXPECT_EQ(3, extract_rows(book, range("A1..C10"), range("E1"), 0, 0, "^A", 1, 0, 0));
    EXPECT_EQ(UNDO_EXTRACT, top_undo_kind(book));
    EXPECT_EQ((Column{"'Ann", "'Al", "'Ada", "'below"}), column_of(4, 1, 4));
    EXPECT_EQ((Column{"1", "3", "5"}), column_of(5, 1, 3));
    // Column C holds formulas such as =B3*10. The destination gets plain numbers, which shown
    // would otherwise spell with a leading "=".
    EXPECT_EQ((Column{"10", "30", "50"}), column_of(6, 1, 3));  // by value
    undo_last_step(book, 0);
    // Undo empties the cells that were empty before and does not just restore those that held
    // something.
    EXPECT_EQ((Column{"", "", "", "'below"}), column_of(4, 1, 4));
    EXPECT_EQ((Column{"", "'kept", ""}), column_of(5, 1, 3));
    // Errors return -1, apart from the 0 of no match. The criterion is a pattern here and a
    // condition in the next call, where the argument before it is 1.
    EXPECT_EQ(-1, extract_rows(book, range("A1..C10"), range("E1"), 0, 0, "\\(", 1, 0, 0));
    EXPECT_EQ(FN_ERR_REGEX, last_reported_message());
    EXPECT_EQ(-1, extract_rows(book, range("A1..C10"), range("E1"), 0, 1, "1+*", 1, 0, 0));
    EXPECT_EQ(EXTRACT_PARSE_ERR, last_reported_message());
    // The 0 after the pattern makes upper and lower case equal: "^a[dn]" takes 'Ann and 'Ada, but
    // not 'Al.
    EXPECT_EQ(2, extract_rows(book, range("A1..C10"), range("E1"), 0, 0, "^a[dn]", 0, 2, 0));
    EXPECT_EQ((Column{"'Ann", "'Ada"}), column_of(4, 1, 2));
}

// Rows written over source rows not yet read still copy as they were.
TEST_F(SortFindTest, ExtractIntoTheSourceCopiesTheRowsAsTheyWere) {
    const Column keys = {"'y1", "'n2", "'y3", "'n4", "'y5", "'y6"};
    for (int r = 1; r <= 6; ++r) put(r, 0, keys[r - 1]);
    EXPECT_EQ(4, extract_rows(book, range("A1..A6"), range("A3"), 0, 0, "^y", 1, 0, 0));
    // Matches go to rows 3 to 6 in turn. Writing 'y1 into row 3 before that row was read would put
    // 'y1 into row 4 as well, where 'y3 belongs.
    EXPECT_EQ((Column{"'y1", "'n2", "'y1", "'y3", "'y5", "'y6"}), column_of(0, 1, 6));
    undo_last_step(book, 0);
    EXPECT_EQ(keys, column_of(0, 1, 6));
}

TEST_F(SortFindTest, ExtractRefusesProtectedDestinations) {
    put(1, 0, "'a");
    put(1, 4, "'guarded");
    wb->protection_level = 1;
    set_cell_protection(find_cell(book, 1, 1, 4), PROTECTION_ON);
    // The matching row would go to E1, which is protected. The call returns -1 before writing
    // anything, so there is no step to undo.
    EXPECT_EQ(-1, extract_rows(book, range("A1..A1"), range("E1"), 0, 0, "a", 1, 0, 0));
    EXPECT_EQ(PROTECT_ALTER_ERR, last_reported_message());
    EXPECT_EQ("'guarded", shown(1, 4));
    EXPECT_EQ(0, top_undo_kind(book));
}

}  // namespace
