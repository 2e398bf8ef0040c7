// Walks over ranges and pools, the used extents and the unprotected box,
// checked against brute-force walks of the hash and the pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "model/cell.h"
#include "model/scan.h"
#include "tests/support/workbook_test.h"

namespace {

using CellPos = std::tuple<int, int, int>;  // sheet, row, column

// Bounds are inclusive at both ends, with rows counted from 1 and columns from 0. The field order
// matters, because the tests fill boxes by position. A box with row1 above row2 is used as an
// empty range.
struct Box {
    int sheet1, sheet2, row1, row2, column1, column2;
};

struct ScanFixture : WorkbookTest {
    // The base set-up runs first because wb comes from it. A fatal failure there only returns from
    // the base method, so it is tested before wb is touched.
    void SetUp() override {
        WorkbookTest::SetUp();
        if (HasFatalFailure()) return;
        wb->sheet_count = 3;
    }

    // A cell of the given kind linked into the hash. Alias cells point at a
    // master position that holds nothing. No cell has a text, so nothing
    // spills into neighbours.
    CellRecord* put(int sheet, int row, int column, int kind = CELL_NUMBER) {
        // An alias needs two steps here, building the record and then linking it with insert_cell,
        // while put_cell covers the other kinds. Nothing here checks whether the position is
        // already taken, so callers that draw random positions probe with find_cell first.
        if (kind != CELL_ALIAS) return put_cell(book, sheet, row, column, kind);
        CellRecord* r = new_alias_record(book, sheet, row, column, 3, MAX_ROWS, 1023);
        insert_cell(book, r);
        return r;
    }

    // The pool is read from the block that holds the record, not from the record's kind, and
    // matched by address. Whatever is none of the first four counts as the format pool, so a new
    // pool would need its own line here.
    int pool_bit_of(const CellRecord* record) {
        CellPool* pool = cell_block_of(record)->pool;
        if (pool == &wb->constant_pool) return POOL_CONSTANT;
        if (pool == &wb->formula_pool) return POOL_FORMULA;
        if (pool == &wb->object_pool) return POOL_OBJECT;
        if (pool == &wb->alias_pool) return POOL_ALIAS;
        return POOL_FORMAT;
    }

    // Every hashed record, found by walking the pools' blocks directly.
    std::vector<CellRecord*> hashed_records() {
        // A set mask bit marks a slot in use, but a record can be allocated without being linked,
        // so the in-hash test is needed as well. The result comes in pool and block order, which
        // callers must not rely on.
        std::vector<CellRecord*> out;
        for (CellPool* pool : {&wb->constant_pool, &wb->formula_pool, &wb->object_pool, &wb->alias_pool,
                               &wb->format_pool})
            for (CellBlock* block = pool->first; block; block = block->next)
                for (int slot = 0; slot < CELLS_PER_BLOCK; ++slot)
                    if ((block->mask >> slot & 1) && cell_in_hash(&block->slots[slot]))
                        out.push_back(&block->slots[slot]);
        return out;
    }

    // The cells of the box in the masked pools: by probing every position
    // with find_cell when the box is small enough, else from the pools.
    std::set<CellRecord*> brute_force(const Box& box, int mask) {
        std::set<CellRecord*> out;
        // The first factor is widened to long so that the whole product is computed in long. The
        // dense block gives 1 * 30 * 10 = 300 positions and is probed; two sheets of 300 rows and
        // 1024 columns give 614400 and take the pool route.
        long positions = long(box.sheet2 - box.sheet1 + 1) * (box.row2 - box.row1 + 1) * (box.column2 - box.column1 + 1);
        if (positions <= 200000) {
            for (int s = box.sheet1; s <= box.sheet2; ++s)
                for (int c = box.column1; c <= box.column2; ++c)
                    for (int r = box.row1; r <= box.row2; ++r)
                        if (CellRecord* record = find_cell(book, s, r, c))
                            if (mask & pool_bit_of(record)) out.insert(record);
            return out;
        }
        // The large-box route never calls find_cell. It filters the records by their own
        // coordinates, so its cost depends on the number of cells and not on the size of the box.
        for (CellRecord* record : hashed_records()) {
            int s = record->sheet, r = record->row, c = record->column;
            if (s >= box.sheet1 && s <= box.sheet2 && r >= box.row1 && r <= box.row2 && c >= box.column1 &&
                c <= box.column2 && (mask & pool_bit_of(record)))
                out.insert(record);
        }
        return out;
    }

    // Columns and sheets are each packed into one word, while rows go in as two plain arguments.
    // Calling it again on a used iterator starts a fresh walk, which several tests rely on.
    void start(RangeIterator* it, const Box& box, int mask) {
        init_range_iterator(book, box.row1, box.row2, make_columns_word(box.column1, box.column2),
                            make_sheets_word(box.sheet1, box.sheet2), it, mask);
    }

    std::vector<CellRecord*> walk(const Box& box, int mask, int* mode) {
        // The mode is copied out straight after the start, because the iterator's own mode reads
        // ITERATOR_FINISHED once the walk has run out.
        RangeIterator it;
        start(&it, box, mask);
        *mode = it.mode;
        std::vector<CellRecord*> out;
        while (CellRecord* record = next_range_cell(&it)) out.push_back(record);
        EXPECT_EQ(it.mode, ITERATOR_FINISHED);
        // A finished iterator has to go on returning null, so one more call after the end is part
        // of the check.
        EXPECT_EQ(next_range_cell(&it), nullptr);
        return out;
    }

    // The used extent of the hashed cells, or false when there are none.
    bool reference_extent(int sheet, Box* box) {
        // A sheet of 0 means every sheet. The box is left unwritten when nothing matches, so
        // callers must look at the result before reading it.
        bool any = false;
        for (CellRecord* record : hashed_records()) {
            int s = record->sheet, r = record->row, c = record->column;
            if (sheet && s != sheet) continue;
            // The first match seeds all four bounds, giving min and max a real cell to start from.
            // The sheets are set to the whole workbook even for a single-sheet query, so such
            // callers put in their own sheet numbers.
            if (!any) *box = Box{1, wb->sheet_count, r, r, c, c};
            any = true;
            box->row1 = std::min(box->row1, r);
            box->row2 = std::max(box->row2, r);
            box->column1 = std::min(box->column1, c);
            box->column2 = std::max(box->column2, c);
        }
        return any;
    }
};

// Each bound has its own non-fatal check, so one wrong range reports every bound that differs,
// labelled with the caller's text.
void expect_range(const RangeRef& r, const Box& b, const char* what) {
    EXPECT_EQ(r.sheet1, b.sheet1) << what;
    EXPECT_EQ(r.sheet2, b.sheet2) << what;
    EXPECT_EQ(r.row1, b.row1) << what;
    EXPECT_EQ(r.row2, b.row2) << what;
    EXPECT_EQ(r.col1, b.column1) << what;
    EXPECT_EQ(r.col2, b.column2) << what;
}

RangeRef range_of(const Box& b) {
    // The range starts zeroed so that anything not assigned below is zero. Columns and sheets are
    // narrowed to 16 bits, and no mark bits are set.
    RangeRef r = {};
    r.row1 = b.row1;
    r.row2 = b.row2;
    r.col1 = static_cast<uint16_t>(b.column1);
    r.col2 = static_cast<uint16_t>(b.column2);
    r.sheet1 = static_cast<uint16_t>(b.sheet1);
    r.sheet2 = static_cast<uint16_t>(b.sheet2);
    return r;
}

// ---------------------------------------------------------------------------
// Range walks

TEST_F(ScanFixture, RangeWalksFindExactlyTheCellsOfTheBruteForceWalkInBothModes) {
    // A fixed seed keeps the sequence of random numbers the same from run to run, so a failure can
    // be repeated.
    std::mt19937 random(7);
    // A dense block on sheet 1, sparse cells everywhere, of every kind.
    const int kinds[] = {CELL_NUMBER, CELL_NUMBER, CELL_FORMULA, CELL_OBJECT, CELL_ALIAS, CELL_FORMAT_ONLY};
    // Since 7 leaves 1 modulo 6, the kind index is (r + c) % 6 and shifts by one with each row.
    // The 300 cells split into 100 numbers, listed twice in the table, and 50 of each other kind.
    for (int r = 10; r < 40; ++r)
        for (int c = 3; c < 13; ++c) put(1, r, c, kinds[(r * 7 + c) % 6]);
    for (int i = 0; i < 600; ++i) {
        int s = 1 + int(random() % 3), r = 1 + int(random() % MAX_ROWS), c = int(random() % MAX_COLUMNS);
        if (!find_cell(book, s, r, c)) put(s, r, c, kinds[random() % 6]);
    }
    // These two cells pin the edges of the grid: the last row and column of sheet 3, which the
    // corner box must find, and the first row and column of sheet 2.
    put(3, MAX_ROWS, 1023);
    put(2, 1, 0, CELL_FORMULA);

    const Box boxes[] = {
        {1, 1, 12, 12, 5, 5},                  // one cell of the dense block
        {1, 1, 10, 39, 3, 12},                 // the dense block
        {1, 1, 5, 45, 0, 20},                  // around it
        {1, 1, 1, MAX_ROWS, 0, 1023},          // one whole sheet
        {1, 3, 1, MAX_ROWS, 0, 1023},          // the whole workbook
        {2, 3, 1, 300, 0, 1023},               // a band over two sheets
        {1, 3, 1, MAX_ROWS, 7, 7},             // one column over every sheet
        {3, 3, MAX_ROWS, MAX_ROWS, 1020, 1023},  // the last corner
        {1, 1, 20, 10, 3, 12},                 // rows inverted: empty
    };
    // The masks change the mode as well as the result. The 300 positions of the dense block are
    // fewer than the roughly 900 cells in all pools, so it is probed, but more than the roughly
    // 150 aliases, so that mask walks the pools.
    const int masks[] = {POOLS_ALL, POOLS_WITH_VALUES, POOLS_ALL_BUT_ALIASES, POOLS_ALL_BUT_FORMAT, POOL_ALIAS,
                         POOL_FORMULA | POOL_FORMAT};
    std::set<int> modes;
    for (const Box& box : boxes) {
        for (int mask : masks) {
            int mode;
            std::vector<CellRecord*> got = walk(box, mask, &mode);
            std::set<CellRecord*> expected = box.row1 <= box.row2 ? brute_force(box, mask) : std::set<CellRecord*>{};
            std::set<CellRecord*> got_set(got.begin(), got.end());
            // Comparing the sizes catches a cell returned twice, which the set comparison after it
            // would hide.
            EXPECT_EQ(got_set.size(), got.size()) << "a cell came twice";
            EXPECT_EQ(got_set, expected) << "box " << box.sheet1 << ".." << box.sheet2 << " rows " << box.row1
                                         << ".." << box.row2 << " mask " << mask;
            double positions = double(box.sheet2 - box.sheet1 + 1) * (box.row2 - box.row1 + 1) *
                               (box.column2 - box.column1 + 1);
            // The inverted box gives 1 * -9 * 10 = -90 positions. Such a walk must already be
            // finished when it starts, without choosing either mode.
            if (positions > 0) {
                // The count covers the masked pools of the whole workbook, not the cells inside
                // the box. The comparison is strict, so a tie goes to the pool walk.
                EXPECT_EQ(mode, positions < count_pool_cells(book, mask) ? ITERATOR_PROBING : ITERATOR_POOL_WALK);
            } else {
                EXPECT_EQ(mode, ITERATOR_FINISHED);
            }
            modes.insert(mode);
            // Order is checked for probing only; a pool walk is compared just as a set. The strict
            // comparison means that two neighbours in the result can't share a position.
            if (mode == ITERATOR_PROBING) {
                // Down each column, column by column, sheet by sheet.
                for (size_t i = 1; i < got.size(); ++i)
                    EXPECT_LT(std::make_tuple(int(got[i - 1]->sheet), int(got[i - 1]->column), int(got[i - 1]->row)),
                              std::make_tuple(int(got[i]->sheet), int(got[i]->column), int(got[i]->row)));
            }
            if (!(mask & POOL_ALIAS)) {
                for (CellRecord* record : got) EXPECT_NE(cell_kind(record), CELL_ALIAS);
            }
        }
    }
    // Without these two checks, a change to the data or to the threshold could leave one mode
    // untested while the loop above still passes.
    EXPECT_TRUE(modes.count(ITERATOR_PROBING));
    EXPECT_TRUE(modes.count(ITERATOR_POOL_WALK));
}

TEST_F(ScanFixture, WholeSheetWithFewCellsWalksThePoolsAndOneCellIsProbed) {
    // The three cells lie in three different pools, so counting all of them shows that the walk
    // moves on from one pool to the next.
    put(1, 5, 5);
    put(1, 16000, 1000, CELL_FORMAT_ONLY);
    put(1, 7, 2, CELL_ALIAS);
    RangeIterator it;
    start(&it, Box{1, 1, 1, MAX_ROWS, 0, 1023}, POOLS_ALL);
    EXPECT_EQ(it.mode, ITERATOR_POOL_WALK);
    int seen = 0;
    while (next_range_cell(&it)) ++seen;
    EXPECT_EQ(seen, 3);

    start(&it, Box{1, 1, 5, 5, 5, 5}, POOLS_ALL);
    EXPECT_EQ(it.mode, ITERATOR_PROBING);
    CellRecord* only = next_range_cell(&it);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only, find_cell(book, 1, 5, 5));
    EXPECT_EQ(next_range_cell(&it), nullptr);

    // Probing needs fewer positions than cells: three positions over three
    // cells still walk the pools, over four cells they are probed.
    start(&it, Box{1, 1, 5, 7, 5, 5}, POOLS_ALL);
    EXPECT_EQ(it.mode, ITERATOR_POOL_WALK);
    // The fourth cell is on sheet 2, outside the box, and still tips the choice: 3 positions are
    // now fewer than 4 cells.
    put(2, 1, 1);
    start(&it, Box{1, 1, 5, 7, 5, 5}, POOLS_ALL);
    EXPECT_EQ(it.mode, ITERATOR_PROBING);

    // The alias is refused by mask 23 in both modes.
    for (const Box& box : {Box{1, 1, 7, 7, 2, 2}, Box{1, 1, 1, MAX_ROWS, 0, 1023}}) {
        // Leaving out the alias brings the count to 3. The first box is the alias's own position,
        // so 1 < 3 makes it a probe that has to reject what it finds; the second box is far larger
        // than 3 and walks the pools.
        start(&it, box, POOLS_ALL_BUT_ALIASES);
        while (CellRecord* record = next_range_cell(&it)) EXPECT_NE(cell_kind(record), CELL_ALIAS);
    }
}

TEST_F(ScanFixture, PoolWalkSkipsUnhashedRecordsAndPoolsWithoutBlocks) {
    put(1, 1, 1);
    CellRecord* loose = alloc_cell_record(&wb->constant_pool);  // allocated, never hashed
    // The loose record gets a position inside the box walked below, so its coordinates can't be
    // what keeps it out of the result.
    loose->sheet = 1;
    loose->row = 2;
    loose->column = 1;
    put(1, 3, 1, CELL_FORMAT_ONLY);
    int mode;
    std::vector<CellRecord*> got = walk(Box{1, 1, 1, MAX_ROWS, 0, 1023}, POOLS_ALL, &mode);
    EXPECT_EQ(mode, ITERATOR_POOL_WALK);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_EQ(std::count(got.begin(), got.end(), loose), 0);

    // The pool walk returns it: the caller tests the in-hash bit.
    PoolIterator pi;
    init_pool_iterator(&wb->constant_pool, &pi);
    EXPECT_EQ(pi.mode, ITERATOR_SINGLE_POOL);
    std::vector<CellRecord*> all;
    while (CellRecord* record = next_pool_cell(&pi)) all.push_back(record);
    // The two are the hashed number and the loose record; the format-only cell lives in another
    // pool.
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(std::count(all.begin(), all.end(), loose), 1);
    EXPECT_EQ(next_pool_cell(&pi), nullptr);
    // The record was never linked, so it is freed straight back to its pool instead of going
    // through delete_cell.
    free_cell_record(loose);

    // No object cell was put in this test, so the iterator has to end on its first call.
    init_pool_iterator(&wb->object_pool, &pi);
    EXPECT_EQ(next_pool_cell(&pi), nullptr);
}

TEST_F(ScanFixture, IteratorPoolsComeLowestBitFirst) {
    RangeIterator it;
    // One position is not fewer than zero cells, so even a single-cell box becomes a pool walk
    // here. That is needed, as the checks below step through the pools.
    start(&it, Box{1, 1, 1, 1, 0, 0}, POOL_FORMAT | POOL_FORMULA | POOL_ALIAS);  // empty book: a pool walk
    EXPECT_EQ(it.mode, ITERATOR_POOL_WALK);
    EXPECT_EQ(iterator_pool(&it), &wb->formula_pool);
    // The call returns the bit of the pool it moved to, and 0 once the mask is used up, after
    // which iterator_pool gives null.
    EXPECT_EQ(next_iterator_pool(&it), POOL_ALIAS);
    EXPECT_EQ(iterator_pool(&it), &wb->alias_pool);
    EXPECT_EQ(next_iterator_pool(&it), POOL_FORMAT);
    EXPECT_EQ(next_iterator_pool(&it), 0);
    EXPECT_EQ(iterator_pool(&it), nullptr);

    CellRecord* number = put(1, 1, 1);
    start(&it, Box{1, 1, 1, 1, 0, 0}, POOL_FORMULA | POOL_ALIAS);
    // The number sits in column 1 while the box covers only column 0, so the answer depends on the
    // record's pool and not on its position. A null record counts as being in no pool.
    EXPECT_EQ(cell_in_iterator_pools(number, &it), 0);
    EXPECT_EQ(cell_in_iterator_pools(nullptr, &it), 0);
    start(&it, Box{1, 1, 1, 1, 0, 0}, POOLS_WITH_VALUES);
    EXPECT_EQ(cell_in_iterator_pools(number, &it), 1);
}

// Deleting every cell a walk returns, in both modes, with the pools held for
// the pool walk: each cell is visited exactly once and the blocks stay put.
TEST_F(ScanFixture, DeletingDuringAWalkVisitsEveryCellOnce) {
    struct Case {
        Box box;
        int expected_mode;
    };
    // Two whole sheets far outnumber at most 400 cells, which gives the pool walk. The second box
    // has 11 * 10 = 110 positions against about 300 cells, which gives probing.
    const Case cases[] = {
        {{1, 2, 1, MAX_ROWS, 0, 1023}, ITERATOR_POOL_WALK},
        {{1, 1, 100, 110, 0, 9}, ITERATOR_PROBING},
    };
    for (const Case& c : cases) {
        std::set<CellPos> inside, outside;
        std::mt19937 random(11);
        for (int i = 0; i < 400; ++i) {
            // Rows run from 95 to 114 and columns from 0 to 11, slightly past the second box on
            // several sides, so cells that must survive lie right beside those being deleted.
            int s = 1 + int(random() % 3), r = 95 + int(random() % 20), col = int(random() % 12);
            if (find_cell(book, s, r, col)) continue;
            // Only numbers and format-only cells are created, so the walk's mask without aliases
            // leaves out nothing and the visited set can be compared with the inside set directly.
            put(s, r, col, i % 3 ? CELL_NUMBER : CELL_FORMAT_ONLY);
            bool in = s >= c.box.sheet1 && s <= c.box.sheet2 && r >= c.box.row1 && r <= c.box.row2 &&
                      col >= c.box.column1 && col <= c.box.column2;
            (in ? inside : outside).insert({s, r, col});
        }
        std::vector<CellBlock*> blocks_before;
        for (CellBlock* b = wb->constant_pool.first; b; b = b->next) blocks_before.push_back(b);

        // The returned value has to be kept, as release_cell_pools takes it back once the walk is
        // over.
        int held = hold_cell_pools(book, POOLS_ALL);
        RangeIterator it;
        start(&it, c.box, POOLS_ALL_BUT_ALIASES);
        EXPECT_EQ(it.mode, c.expected_mode);
        std::set<CellPos> visited;
        while (CellRecord* record = next_range_cell(&it)) {
            // The position is copied before the deletion, because the record must not be read
            // afterwards. The insert reports false if the same position comes a second time.
            EXPECT_TRUE(visited.insert({int(record->sheet), int(record->row), int(record->column)}).second);
            delete_cell(book, record);
        }
        // The block list is taken while the hold is still on, since blocks staying in place is
        // expected only until the release.
        std::vector<CellBlock*> blocks_after;
        for (CellBlock* b = wb->constant_pool.first; b; b = b->next) blocks_after.push_back(b);
        EXPECT_EQ(blocks_after, blocks_before) << "blocks moved while the pool was held";
        release_cell_pools(book, held);

        EXPECT_EQ(visited, inside);
        for (const CellPos& p : inside) EXPECT_EQ(find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p)), nullptr);
        for (const CellPos& p : outside)
            EXPECT_NE(find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p)), nullptr);
        EXPECT_EQ(count_pool_cells(book, POOLS_ALL), int(outside.size()));
        // Clear the rest for the next case.
        for (const CellPos& p : outside) delete_cell(book, find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p)));
    }
}

TEST_F(ScanFixture, PoolIteratorOverAHeldPoolSurvivesDeletions) {
    // Each cell gets a row of its own, 1 to 200, so no two share a position whatever the sheet and
    // column.
    for (int i = 0; i < 200; ++i) put(1 + i % 3, 1 + i, i % 50);
    int blocks = 0;
    for (CellBlock* b = wb->constant_pool.first; b; b = b->next) ++blocks;
    // The deletions have to reach across several blocks for the hold to matter, so the test stops
    // here if the cells fill too few.
    ASSERT_GE(blocks, 7);
    int held = hold_cell_pools(book, POOL_CONSTANT);
    PoolIterator pi;
    init_pool_iterator(&wb->constant_pool, &pi);
    int seen = 0;
    while (CellRecord* record = next_pool_cell(&pi)) {
        ++seen;
        // The record just returned is deleted before the next step, so the iterator must advance
        // without it. Those numbered 4, 8 and so on up to 200 stay, which leaves 50.
        if (seen % 4) delete_cell(book, record);  // leaves one in four
    }
    EXPECT_EQ(seen, 200);
    release_cell_pools(book, held);
    EXPECT_EQ(count_pool_cells(book, POOL_CONSTANT), 50);
    int after = 0;
    init_pool_iterator(&wb->constant_pool, &pi);
    while (CellRecord* record = next_pool_cell(&pi)) {
        EXPECT_TRUE(cell_in_hash(record));
        ++after;
    }
    EXPECT_EQ(after, 50);
}

// ---------------------------------------------------------------------------
// Used extents

TEST_F(ScanFixture, UsedRangeOfANewBookAndOfOneCell) {
    // Two sheets instead of the fixture's three, so the workbook range below must end at sheet 2.
    wb->sheet_count = 2;
    RangeRef r;
    // Filling the range with a junk pattern exposes any bound the call fails to write. With no
    // cells it returns 0 but must still set the range to row 1, column 0.
    memset(&r, 0x5a, sizeof r);
    EXPECT_EQ(workbook_used_range(book, &r), 0);
    expect_range(r, Box{1, 1, 1, 1, 0, 0}, "empty book");
    EXPECT_EQ(sheet_used_range(book, 2, &r), 0);
    expect_range(r, Box{2, 2, 1, 1, 0, 0}, "empty book, sheet 2");

    put(2, 50, 7);
    EXPECT_EQ(workbook_used_range(book, &r), 1);
    // The workbook range spans every sheet, 1 to 2, although the only cell is on sheet 2.
    expect_range(r, Box{1, 2, 50, 50, 7, 7}, "one cell");
    EXPECT_EQ(sheet_used_range(book, 2, &r), 1);
    expect_range(r, Box{2, 2, 50, 50, 7, 7}, "sheet 2");
    // The result is 1 although sheet 1 is empty: it tells whether the workbook has cells, not this
    // sheet. The empty sheet shows only in the range falling back to row 1, column 0.
    EXPECT_EQ(sheet_used_range(book, 1, &r), 1);
    expect_range(r, Box{1, 1, 1, 1, 0, 0}, "sheet 1 has none");
}

TEST_F(ScanFixture, RemovingExtremesUsesTheListsUntilOneEmpties) {
    // Rows 80 (two cells), 90 and 100, added upwards so that each new row
    // enters the greatest rows list.
    CellRecord* low_a = put(1, 80, 5);
    CellRecord* low_b = put(1, 80, 6);
    put(1, 90, 5);
    CellRecord* top = put(1, 100, 5);
    RangeRef r;
    // This query also leaves the cache valid, which the checks on its fields below depend on.
    ASSERT_EQ(sheet_used_range(book, 1, &r), 1);
    expect_range(r, Box{1, 1, 80, 100, 5, 6}, "start");
    ASSERT_TRUE(wb->extent_cache.valid);
    int listed = wb->extent_cache.max_rows_length;

    delete_cell(book, top);
    // The next listed row takes over without a rescan: the cache stays valid.
    EXPECT_TRUE(wb->extent_cache.valid);
    EXPECT_EQ(wb->extent_cache.max_rows_length, listed - 1);
    EXPECT_EQ(wb->extent_cache.entries[0].max_row, 90);
    sheet_used_range(book, 1, &r);
    expect_range(r, Box{1, 1, 80, 90, 5, 6}, "after the top");

    // Row 80 holds two cells: one removal keeps it the least row.
    delete_cell(book, low_a);
    EXPECT_TRUE(wb->extent_cache.valid);
    EXPECT_EQ(wb->extent_cache.entries[0].min_row, 80);
    EXPECT_EQ(wb->extent_cache.entries[0].min_row_count, 1);
    // With its last cell gone, row 80 gives way to row 90, and column 6, which only this cell
    // used, drops out of the extent too.
    delete_cell(book, low_b);
    sheet_used_range(book, 1, &r);
    expect_range(r, Box{1, 1, 90, 90, 5, 5}, "after row 80");

    // Twelve new greatest rows fill the greatest rows list to its ten
    // entries, pushing the older ones out; removing the ten listed rows
    // empties the list, and the next query rebuilds the cache from the hash.
    for (int row = 1; row <= 12; ++row) put(1, 200 + row, 9);
    ASSERT_TRUE(wb->extent_cache.valid);
    // Going down from row 212 removes the greatest row each time. The loop stops as soon as the
    // cache turns invalid, so some of the new rows remain and the expected extent is worked out by
    // reference_extent.
    for (int row = 12; row >= 1 && wb->extent_cache.valid; --row) delete_cell(book, find_cell(book, 1, 200 + row, 9));
    EXPECT_FALSE(wb->extent_cache.valid) << "the greatest rows list never emptied";
    Box expected;
    ASSERT_TRUE(reference_extent(1, &expected));
    EXPECT_EQ(sheet_used_range(book, 1, &r), 1);
    EXPECT_TRUE(wb->extent_cache.valid);
    expect_range(r, Box{1, 1, expected.row1, expected.row2, expected.column1, expected.column2}, "rebuilt");
}

TEST_F(ScanFixture, ExtentsFollowRandomInsertsAndDeletionsOverThreeSheets) {
    std::mt19937 random(2024);
    std::vector<CellPos> present;
    auto random_position = [&](int sheet) {
        // Mostly near a drifting centre, so that extremes are added and removed often.
        int r = std::clamp(400 + int(random() % 60) - 30 + int(random() % 5) * int(random() % 40), 1, MAX_ROWS);
        int c = std::clamp(500 + int(random() % 30) - 15 + int(random() % 4) * int(random() % 25), 0, 1023);
        // One position in fifty may fall on any row, giving far outliers whose removal makes the
        // extent jump back.
        if (random() % 50 == 0) r = 1 + int(random() % MAX_ROWS);
        return CellPos{sheet, r, c};
    };
    const int kinds[] = {CELL_NUMBER, CELL_FORMAT_ONLY, CELL_FORMULA, CELL_ALIAS};
    RangeRef r;
    for (int step = 0; step < 6000; ++step) {
        int sheet = 1 + int(random() % 3);
        // An empty book forces an insert. Otherwise inserts come at 60 percent in the first half
        // and 40 percent in the second, so the book grows and then shrinks.
        bool add = present.empty() || random() % 100 < (step < 3000 ? 60 : 40);
        if (add) {
            CellPos p = random_position(sheet);
            if (find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p))) continue;
            put(std::get<0>(p), std::get<1>(p), std::get<2>(p), kinds[random() % 4]);
            present.push_back(p);
        } else {
            // Often an extreme cell of a sheet, else any.
            size_t index = random() % present.size();
            if (random() % 2) {
                // min_element picks the smallest key, so negating a coordinate selects the
                // greatest: row 585 gives -585 and beats row 400. The step number rotates through
                // greatest row, least row, greatest column and least column.
                auto key = [&](const CellPos& p) {
                    switch (step % 4) {
                    case 0: return -std::get<1>(p);
                    case 1: return std::get<1>(p);
                    case 2: return -std::get<2>(p);
                    default: return std::get<2>(p);
                    }
                };
                index = size_t(std::min_element(present.begin(), present.end(),
                                                [&](const CellPos& a, const CellPos& b) { return key(a) < key(b); }) -
                               present.begin());
            }
            // The position is copied first, because erasing shifts the later entries down into its
            // place.
            CellPos p = present[index];
            present.erase(present.begin() + long(index));
            CellRecord* record = find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p));
            ASSERT_NE(record, nullptr);
            delete_cell(book, record);
        }
        // The extents are compared at every seventh step and at each step from 5990 on. In
        // between, several changes build up with no query to refresh the cache.
        if (step % 7 && step < 5990) continue;
        Box expected;
        bool any = reference_extent(0, &expected);
        ASSERT_EQ(workbook_used_range(book, &r), any ? 1 : 0) << "step " << step;
        if (any) expect_range(r, expected, "workbook");
        for (int s = 1; s <= 3; ++s) {
            sheet_used_range(book, s, &r);
            Box sheet_box;
            if (reference_extent(s, &sheet_box)) {
                // reference_extent reports the whole workbook's sheets, so both are narrowed to
                // this sheet before comparing.
                sheet_box.sheet1 = sheet_box.sheet2 = s;
                expect_range(r, sheet_box, "sheet");
            } else {
                expect_range(r, Box{s, s, 1, 1, 0, 0}, "empty sheet");
            }
        }
        // The range checks are not fatal, so the test is ended here at the first bad step instead
        // of repeating the error for thousands more.
        if (HasFailure()) FAIL() << "at step " << step;
    }
    // Empty the book entirely.
    for (const CellPos& p : present) delete_cell(book, find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p)));
    EXPECT_EQ(workbook_used_range(book, &r), 0);
    expect_range(r, Box{1, 1, 1, 1, 0, 0}, "emptied");
}

TEST_F(ScanFixture, ClipToUsedRange) {
    RangeRef r = range_of(Box{1, 3, 1, 100, 0, 20});
    EXPECT_EQ(clip_to_used_range(book, &r), 0) << "empty book";

    put(1, 10, 2);
    put(2, 30, 8);
    struct Case {
        Box in;
        int result;
        Box out;
    };
    // Clipping goes by the extent of the whole workbook, rows 10 to 30 and columns 2 to 8, even
    // for a range on one sheet. In the last case rows 25 and 5 are put in order as 5 to 25 and
    // then cut to 10 to 25.
    const Case cases[] = {
        {{1, 3, 1, 100, 0, 20}, 1, {1, 3, 10, 30, 2, 8}},
        {{2, 2, 15, 20, 5, 5}, 1, {2, 2, 15, 20, 5, 5}},    // inside: unchanged
        {{1, 1, 31, 500, 0, 1023}, 0, {1, 1, 31, 500, 0, 1023}},  // wholly below: untouched
        {{1, 2, 1, 100, 9, 30}, 0, {1, 2, 1, 100, 9, 30}},  // right of it
        {{1, 1, 25, 5, 20, 0}, 1, {1, 1, 10, 25, 2, 8}},    // corners reversed
    };
    for (const Case& c : cases) {
        r = range_of(c.in);
        // The mark shares a word with the sheet number, so clipping has to work around it and
        // leave it set. It is masked off again before the sheets are compared.
        r.sheet1 |= RANGE_ROW_ABS;
        EXPECT_EQ(clip_to_used_range(book, &r), c.result);
        EXPECT_EQ(r.sheet1 & RANGE_ROW_ABS, RANGE_ROW_ABS) << "marks are kept";
        r.sheet1 &= RANGE_SHEET_MASK;
        expect_range(r, c.out, "clip");
    }

    r = range_of(Box{1, 3, 1, 100, 0, 20});
    // Besides clipping to the one cell of sheet 2, the call narrows the range's sheets from 1 to 3
    // down to 2 alone.
    EXPECT_EQ(clip_to_sheet_used_range(book, 2, &r), 1);
    expect_range(r, Box{2, 2, 30, 30, 8, 8}, "sheet 2");
    r = range_of(Box{1, 3, 1, 100, 0, 20});
    EXPECT_EQ(clip_to_sheet_used_range(book, 3, &r), 0) << "sheet 3 has no cells";
    r = range_of(Box{1, 1, 1, 100, 0, 20});
    EXPECT_EQ(clip_to_sheet_used_range(book, 2, &r), 0) << "the range is not on sheet 2";
}

TEST_F(ScanFixture, UnprotectedBoxGrowsToHoldEveryRange) {
    RangeRef r;
    EXPECT_EQ(unprotected_box(book, &r), 0);
    extend_unprotected_box(book, 1, 5, 0, 1, 9, 1023);
    ASSERT_EQ(unprotected_box(book, &r), 1);
    expect_range(r, Box{1, 1, 5, 9, 0, 1023}, "first");
    // The box is a single rectangle, so joining rows 5 to 9 with 20 to 22 also takes in rows 10 to
    // 19, which belong to neither range.
    extend_unprotected_box(book, 1, 20, 0, 1, 22, 1023);
    ASSERT_EQ(unprotected_box(book, &r), 1);
    expect_range(r, Box{1, 1, 5, 22, 0, 1023}, "rows 5..22");
    // The corners become rows 3 to 7 and columns 30 to 40. Only the first row and the last sheet
    // change, since columns 0 to 1023 already cover the rest.
    extend_unprotected_box(book, 2, 7, 40, 2, 3, 30);  // reversed corners on sheet 2
    unprotected_box(book, &r);
    expect_range(r, Box{1, 2, 3, 22, 0, 1023}, "sheet 2 too");
}

}  // namespace
