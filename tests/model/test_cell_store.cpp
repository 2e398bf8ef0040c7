// The workbook table and the cell store: hash, pools, hold and release,
// checked against a plain reference map under long random sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/settings.h"
#include "tests/support/workbook_test.h"

namespace {

using CellPos = std::tuple<int, int, int>;  // sheet, row, column

// Adds ways to link cells straight into the hash, below the setters that normally do it. The
// workbook number book and the pointer wb are inherited from WorkbookTest, and a test that frees
// the workbook itself has to refresh wb.
struct BookFixture : WorkbookTest {
    // A number cell (or a cell of another kind) linked into the hash.
    CellRecord* put(int sheet, int row, int column, int kind = CELL_NUMBER, double value = 0) {
        return put_cell(book, sheet, row, column, kind, value);
    }

    // Builds the record by hand, so the text goes on the heap whatever its length: even "hello"
    // with its 5 bytes is stored as VALUE_HEAP_STRING. The record owns the QLstrdup copy, and the
    // value is filled in before the record becomes reachable through the hash.
    CellRecord* put_text(int sheet, int row, int column, const char* text) {
        CellRecord* r = new_cell_record(book, sheet, row, column, CELL_TEXT, VALUE_HEAP_STRING);
        r->value.text = QLstrdup(text);
        insert_cell(book, r);
        return r;
    }
};

int block_count(const CellPool* pool) {
    int n = 0;
    for (CellBlock* b = pool->first; b; b = b->next) ++n;
    return n;
}

int occupied(const CellPool* pool) {
    int n = 0;
    // Each bit of mask stands for one of the 32 slots, so summing the set bits counts the records
    // without relying on pool->count. With 33 records the two blocks give 32 + 1.
    for (CellBlock* b = pool->first; b; b = b->next) n += __builtin_popcount(b->mask);
    return n;
}

// The links of the block list agree in both directions and with first/last.
void expect_list_consistent(const CellPool* pool) {
    const CellBlock* prev = nullptr;
    for (const CellBlock* b = pool->first; b; b = b->next) {
        EXPECT_EQ(b->prev, prev);
        EXPECT_EQ(b->pool, pool);
        prev = b;
    }
    // An empty pool skips the loop with prev still null, so last must be null too; otherwise last
    // must be the block reached at the end of the next links.
    EXPECT_EQ(pool->last, prev);
}

// Outside a hold, blocks with free slots come before full blocks, and only
// the first block may be empty.
void expect_unheld_order(const CellPool* pool) {
    // Stays true once a full block has been met, so a later block with space fails. Masks 0x1 then
    // 0xffffffff pass; 0xffffffff then 0x1 fail.
    bool seen_full = false;
    for (const CellBlock* b = pool->first; b; b = b->next) {
        // The first block is exempt, because a release may leave it empty for the next records.
        if (b != pool->first) {
            EXPECT_NE(b->mask, 0u) << "an empty block other than the first survived";
        }
        if (b->mask == 0xffffffffu) {
            seen_full = true;
        } else if (b != pool->first) {
            EXPECT_FALSE(seen_full) << "a block with space sits behind a full block";
        }
    }
}

}  // namespace

TEST(WorkbookTable, HundredSlotsAndReuse) {
    std::vector<int> numbers;
    for (int i = 0; i < MAX_WORKBOOKS; ++i) {
        int n = create_workbook();
        // Numbers are handed out from 1 upwards, lowest free slot first, so the table index i
        // holds workbook i + 1.
        ASSERT_EQ(n, i + 1);
        numbers.push_back(n);
    }
    // With the table full, creation reports failure as 0, which is why 0 can't be a workbook
    // number.
    EXPECT_EQ(create_workbook(), 0);
    // Slot 5 is now the only free one, so the next creation has to return 5. The vector still
    // lists 5 once, and the clean-up loop below therefore frees the new workbook as well.
    free_workbook(5);
    EXPECT_EQ(workbook_by_number(5), nullptr);
    EXPECT_EQ(create_workbook(), 5);
    for (int n : numbers) free_workbook(n);
    for (int n : numbers) EXPECT_EQ(workbook_by_number(n), nullptr);
}

TEST(WorkbookTable, NumbersOutsideTheTableNameNoWorkbook) {
    int n = create_workbook();
    ASSERT_EQ(n, 1);
    // Workbook 1 is the only one in use, so 0 and -1 probe just below it and the others far
    // outside. One less than -2147483647 still fits in an int, so even a conversion to a
    // zero-based index stays defined.
    for (int bad : {0, -1, 101, 1000, -2147483647}) EXPECT_EQ(workbook_by_number(bad), nullptr) << bad;
    EXPECT_NE(workbook_by_number(1), nullptr);
    free_workbook(n);
}

TEST(WorkbookTable, NewWorkbookDefaults) {
    // The settings record is shared by the whole process. It is copied here and put back after
    // each part, or later tests would create workbooks with these limits.
    Settings saved = *settings_record();
    struct Case { int max_row; int expected_row; int digits; };
    // The setting is clamped at both ends: 65535 comes down to 16383 and 10 goes up to 24. The
    // digits follow the clamped limit but are at least 3, so 24 and 999 both give 3, 1000 gives 4
    // and 16383 gives 5.
    for (Case c : {Case{16383, 16383, 5}, Case{999, 999, 3}, Case{65535, 16383, 5}, Case{10, 24, 3},
                   Case{1000, 1000, 4}}) {
        // Has to be set before create_workbook, which takes the limit over into the new workbook.
        settings_record()->maximumRowNumber = c.max_row;
        int n = create_workbook();
        Workbook* wb = workbook_by_number(n);
        EXPECT_EQ(wb->max_row, c.expected_row);
        EXPECT_EQ(wb->row_number_digits, c.digits) << c.max_row;
        EXPECT_EQ(wb->sheet_count, 1);
        EXPECT_EQ(wb->sheet_capacity, 4);
        EXPECT_STREQ(wb->sheets[0].name, "Sheet1");
        EXPECT_EQ(wb->sheets[0].options1, 2);     // display grid: use the workbook setting
        EXPECT_EQ(wb->sheets[0].options2, 0xAA);  // every print/overlay switch: use the workbook setting
        EXPECT_EQ(wb->sheet_naming, 2);
        EXPECT_STREQ(wb->number_locale.decimal_point, ".");
        free_workbook(n);
    }
    *settings_record() = saved;

    // The naming style is taken from the settings at creation too: style 1 names the first sheet
    // by letter, where style 2 in the loop above gave "Sheet1".
    settings_record()->defaultSheetNameFormat = 1;
    int n = create_workbook();
    EXPECT_EQ(workbook_by_number(n)->sheet_naming, 1);
    EXPECT_STREQ(workbook_by_number(n)->sheets[0].name, "A");
    free_workbook(n);
    *settings_record() = saved;
}

TEST_F(BookFixture, SetSheetNameOnlyForExistingSheets) {
    set_sheet_name(book, 1, "Budget");
    EXPECT_STREQ(wb->sheets[0].name, "Budget");
    // Sheet n lives at index n - 1, so 0 would address the entry before the array and 2 the entry
    // after the only named sheet. Both calls must be ignored.
    set_sheet_name(book, 0, "Zero");
    set_sheet_name(book, 2, "Two");
    EXPECT_STREQ(wb->sheets[0].name, "Budget");
    EXPECT_EQ(wb->sheets[1].name, nullptr);
}

TEST_F(BookFixture, RecordIs32BytesAndStartsZeroedExceptSlot) {
    CellPool* pool = &wb->constant_pool;
    std::vector<CellRecord*> records;
    for (int i = 0; i < 40; ++i) {
        CellRecord* r = alloc_cell_record(pool);
        records.push_back(r);
        EXPECT_EQ(r->type, 0);
        EXPECT_EQ(r->flags, 0);
        EXPECT_EQ(r->next, 0u);
        // Free slots are filled from the lowest up. Records 0 to 31 take slots 0 to 31 of the
        // first block, and record 32 starts again at slot 0 of a second one.
        EXPECT_EQ(cell_slot(r), i % 32);
        EXPECT_EQ(cell_block_of(r)->pool, pool);
        EXPECT_EQ(cell_from_handle(cell_handle(r)), r);
    }
    for (CellRecord* r : records) free_cell_record(r);
    EXPECT_EQ(pool->count, 0);
}

TEST_F(BookFixture, ThirtyThirdRecordStartsASecondBlock) {
    CellPool* pool = &wb->constant_pool;
    std::vector<CellRecord*> first, second;
    for (int i = 0; i < 32; ++i) first.push_back(alloc_cell_record(pool));
    EXPECT_EQ(block_count(pool), 1);
    second.push_back(alloc_cell_record(pool));
    EXPECT_EQ(block_count(pool), 2);
    EXPECT_NE(cell_block_of(second[0]), cell_block_of(first[0]));
    for (int i = 1; i < 5; ++i) second.push_back(alloc_cell_record(pool));
    expect_list_consistent(pool);

    // Held: emptying the second block keeps it.
    int newly = hold_cell_pools(book, POOL_CONSTANT);
    // The result is the mask of pools this call put on hold. A caller passes exactly that to
    // release_cell_pools, so a nested caller that got 0 releases nothing and the outer hold lasts.
    EXPECT_EQ(newly, POOL_CONSTANT);
    EXPECT_EQ(hold_cell_pools(book, POOL_CONSTANT), 0) << "a nested hold holds nothing new";
    // Frees the five records of the second block. Its mask drops to 0, but the hold keeps the
    // block's memory and only marks the pool dirty, which leaves the tidying to the release.
    for (CellRecord* r : second) free_cell_record(r);
    EXPECT_EQ(block_count(pool), 2);
    EXPECT_TRUE(pool->dirty);
    release_cell_pools(book, newly);
    // The emptied block is the pool's first and is kept for the next records.
    EXPECT_EQ(block_count(pool), 2);
    EXPECT_EQ(pool->first->mask, 0u);
    EXPECT_FALSE(pool->held);
    EXPECT_FALSE(pool->dirty);

    // Unheld: emptying a block frees it at once.
    second.clear();
    // These three go into the kept empty block, so the count stays at 2.
    for (int i = 0; i < 3; ++i) second.push_back(alloc_cell_record(pool));
    EXPECT_EQ(block_count(pool), 2);
    for (CellRecord* r : second) free_cell_record(r);
    // Without a hold the emptied block is given back straight away, unlike after the release
    // above, and only the full block remains.
    EXPECT_EQ(block_count(pool), 1);
    EXPECT_EQ(pool->first->mask, 0xffffffffu);
    for (CellRecord* r : first) free_cell_record(r);
    EXPECT_EQ(block_count(pool), 0);
    EXPECT_EQ(pool->count, 0);
}

TEST_F(BookFixture, HashFindsInsertsAndRemovesAlongLongChains) {
    // Gather positions that fall into three buckets, so that chains are long
    // and removals hit their heads, middles and tails.
    std::vector<CellPos> positions;
    // One bucket for a position at the low limits, one for a middle position and one for the high
    // limits of row and column.
    const unsigned buckets[] = {cell_hash_bucket(1, 1, 0), cell_hash_bucket(2, 100, 7), cell_hash_bucket(3, 16383, 1023)};
    for (int sheet = 1; sheet <= 3; ++sheet)
        for (int column = 0; column < 1024; ++column)
            for (int row = 1; row <= 16383; ++row) {
                unsigned b = cell_hash_bucket(sheet, row, column);
                // The scan covers 3 * 1024 * 16383 = 50,328,576 positions, by far the largest loop
                // of this test; the random steps afterwards draw only from the positions kept
                // here.
                if (b == buckets[0] || b == buckets[1] || b == buckets[2]) positions.emplace_back(sheet, row, column);
            }
    // More than 300 positions in three buckets mean over 100 per bucket on average. Fewer would
    // leave the chains too short to test removal from the middle.
    ASSERT_GT(positions.size(), 300u);

    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 rng(12345);
    std::map<CellPos, double> reference;
    for (int step = 0; step < 20000; ++step) {
        const CellPos& p = positions[rng() % positions.size()];
        auto [sheet, row, column] = p;
        CellRecord* found = find_cell(book, sheet, row, column);
        auto it = reference.find(p);
        ASSERT_EQ(found != nullptr, it != reference.end());
        if (found) {
            ASSERT_EQ(found->value.number, it->second);
            ASSERT_EQ(static_cast<int>(found->row), row);
            // A cell that is present is deleted half the time, and an absent one is inserted each
            // time. About two thirds of the positions are therefore occupied in the long run,
            // which keeps the chains long while they change.
            if (rng() % 2) {
                delete_cell(book, found);
                reference.erase(it);
            }
        } else {
            // No two insertions share a value, so a stale record left from an earlier insertion at
            // the same position would show. Halves are exact in a double, which makes the equality
            // checks sound.
            double v = step + 0.5;
            put(sheet, row, column, CELL_NUMBER, v);
            reference[p] = v;
        }
    }
    // The total, the sum over the sheets and the count taken from the pools are kept separately,
    // so comparing them catches an operation that updates one and misses another.
    EXPECT_EQ(wb->cell_count, static_cast<int>(reference.size()));
    int per_sheet = 0;
    for (int s = 0; s < 3; ++s) per_sheet += wb->sheets[s].cell_count;
    EXPECT_EQ(per_sheet, wb->cell_count);
    EXPECT_EQ(count_pool_cells(book, POOLS_ALL), wb->cell_count);
    for (const auto& [p, v] : reference) {
        CellRecord* r = find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->value.number, v);
        EXPECT_TRUE(cell_in_hash(r));
    }
}

TEST_F(BookFixture, RandomOperationsOfEveryKindMatchAReferenceMap) {
    // Inserts and deletes of all kinds in every pool, with holds and releases
    // in between; after each phase every position agrees with the map and
    // every pool is well formed.
    std::mt19937 rng(777);
    std::map<CellPos, std::pair<int, double>> reference;  // kind, value
    // CELL_ALIAS must stay out of this list: deleting an alias removes its master's other aliases
    // too, which the single erase from the map below would not mirror.
    const int kinds[] = {CELL_NUMBER, CELL_TEXT, CELL_FORMULA, CELL_CONSTANT_FORMULA, CELL_OBJECT, CELL_FORMAT_ONLY};
    auto random_position = [&] {
        // There are 3 * 120 * 40 = 14,400 positions for 30 * 3000 = 90,000 steps, so a position is
        // drawn about six times on average and sees both insertions and deletions.
        return CellPos(1 + rng() % 3, 1 + rng() % 120, rng() % 40);
    };

    for (int phase = 0; phase < 30; ++phase) {
        int held = 0;
        // Phases 1, 4, 7 and so on to 28 run under a hold, the other twenty without one, so each
        // held phase starts from a pool that was used unheld.
        if (phase % 3 == 1) held = hold_cell_pools(book, POOLS_ALL);
        for (int step = 0; step < 3000; ++step) {
            CellPos p = random_position();
            auto [sheet, row, column] = p;
            CellRecord* r = find_cell(book, sheet, row, column);
            ASSERT_EQ(r != nullptr, reference.count(p) == 1);
            if (r) {
                ASSERT_EQ(cell_kind(r), reference[p].first);
                ASSERT_EQ(r->value.number, reference[p].second);
                if (rng() % 3) {
                    delete_cell(book, r);
                    reference.erase(p);
                }
            } else {
                int kind = kinds[rng() % 6];
                double v = rng() % 100000;
                CellRecord* c = put(sheet, row, column, kind, v);
                // Written directly into the record, so that the comparison of value.number above
                // holds for each of the six kinds.
                c->value.number = v;
                reference[p] = {kind, v};
            }
        }
        if (held) {
            // While held nothing moves or disappears: empty blocks may linger.
            for (int bit : {POOL_CONSTANT, POOL_FORMULA, POOL_OBJECT, POOL_FORMAT}) {
                CellPool* pool = bit == POOL_CONSTANT ? &wb->constant_pool
                               : bit == POOL_FORMULA  ? &wb->formula_pool
                               : bit == POOL_OBJECT   ? &wb->object_pool
                                                      : &wb->format_pool;
                EXPECT_TRUE(pool->held);
                expect_list_consistent(pool);
            }
            release_cell_pools(book, held);
        }
        for (CellPool* pool : {&wb->constant_pool, &wb->formula_pool, &wb->object_pool, &wb->format_pool}) {
            expect_list_consistent(pool);
            // The slots marked in the masks and the pool's own counter are updated separately and
            // must agree after each phase.
            EXPECT_EQ(occupied(pool), pool->count);
            if (!pool->held) expect_unheld_order(pool);
        }
        ASSERT_EQ(wb->cell_count, static_cast<int>(reference.size()));
    }
    for (const auto& [p, kv] : reference) {
        CellRecord* r = find_cell(book, std::get<0>(p), std::get<1>(p), std::get<2>(p));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(cell_kind(r), kv.first);
    }
}

TEST_F(BookFixture, DeletingWhileWalkingAHeldPoolKeepsEveryBlock) {
    for (int row = 1; row <= 200; ++row) put(1, row, 0);
    CellPool* pool = &wb->constant_pool;
    int blocks_before = block_count(pool);
    // 200 records fill six blocks of 32, which is 192, and put the last 8 into a seventh.
    ASSERT_EQ(blocks_before, 7);

    int held = hold_cell_pools(book, POOL_CONSTANT);
    // The order is noted before the first deletion. The walk goes by this list, and the pool's
    // links are compared with it afterwards.
    std::vector<CellBlock*> order;
    for (CellBlock* b = pool->first; b; b = b->next) order.push_back(b);
    // Walk every block and slot, deleting all but every fifth row.
    int deleted = 0;
    for (CellBlock* b : order) {
        for (int i = 0; i < 32; ++i) {
            // The mask is read again for each slot, because every deletion clears a bit of it.
            if (!(b->mask & (1u << i))) continue;
            CellRecord* r = &b->slots[i];
            if (r->row % 5 != 0) {
                // This is only allowed because of the hold. Otherwise a full block that gains a
                // free slot could move within the list, or an emptied block could be freed while b
                // still points to it.
                delete_cell(book, r);
                ++deleted;
            }
        }
    }
    std::vector<CellBlock*> after;
    for (CellBlock* b = pool->first; b; b = b->next) after.push_back(b);
    EXPECT_EQ(after, order) << "no block moved or vanished during the held walk";

    // New records of a held pool go to blocks with space, never into blocks
    // where a formula was freed (none here) and the pool stays walkable.
    release_cell_pools(book, held);
    expect_list_consistent(pool);
    expect_unheld_order(pool);
    EXPECT_EQ(pool->count, 200 - deleted);
    // The multiples of 5 from 5 to 200 are left, which makes 40 records.
    EXPECT_EQ(occupied(pool), 40);
    for (int row = 1; row <= 200; ++row) EXPECT_EQ(find_cell(book, 1, row, 0) != nullptr, row % 5 == 0) << row;
}

TEST_F(BookFixture, HeldPoolSkipsBlocksMarkedByFreedFormulas) {
    CellPool* pool = &wb->formula_pool;
    std::vector<CellRecord*> cells;
    for (int row = 1; row <= 64; ++row) cells.push_back(put(1, row, 1, CELL_FORMULA));
    // The 64 formulas fill two blocks. Index 40 is row 41, which sits in slot 8 of the second
    // block.
    CellBlock* marked = cell_block_of(cells[40]);
    int held = hold_cell_pools(book, POOL_FORMULA);
    delete_cell(book, cells[40]);
    // Freeing a formula in a held pool marks its block, and new records avoid a marked block until
    // the release even though it has room.
    EXPECT_TRUE(marked->hold_mark);
    // The freed slot is not reused while the pool is held.
    for (int i = 0; i < 40; ++i) {
        // Sheet 2 keeps these positions apart from the 64 on sheet 1. With the first block full
        // and the second marked, the 40 records need further blocks.
        CellRecord* r = put(2, i + 1, 1, CELL_FORMULA);
        EXPECT_NE(cell_block_of(r), marked);
    }
    release_cell_pools(book, held);
    EXPECT_EQ(pool->count, 64 - 1 + 40);
    expect_list_consistent(pool);
    expect_unheld_order(pool);
}

TEST_F(BookFixture, HeldPoolReusesASlotFreedByAConstant) {
    int held = hold_cell_pools(book, POOL_CONSTANT);
    std::vector<CellRecord*> cells;
    for (int row = 1; row <= 96; ++row) cells.push_back(put(1, row, 0));  // three full blocks
    // Freeing a constant leaves its block unmarked: the next record of the
    // held pool goes into the first block with space, which is that one.
    CellBlock* block = cell_block_of(cells[40]);
    // Block and slot are noted before the deletion, since the record can't be asked afterwards.
    // Index 40 is slot 8 of the second block.
    int slot = cell_slot(cells[40]);
    delete_cell(book, cells[40]);
    EXPECT_FALSE(block->hold_mark);
    CellRecord* r = put(2, 1, 0);
    EXPECT_EQ(cell_block_of(r), block);
    EXPECT_EQ(cell_slot(r), slot);
    release_cell_pools(book, held);
}

TEST_F(BookFixture, ManyAllocationsIntoAHeldPoolStayCorrect) {
    // A long run of allocations while held: all records distinct, findable,
    // and nothing is placed into a full block.
    int held = hold_cell_pools(book, POOLS_ALL);
    std::set<CellRecord*> seen;
    for (int row = 1; row <= 5000; ++row) {
        CellRecord* r = put(1, row, 3);
        // insert reports false for a pointer already in the set, which would mean that one slot
        // was handed out twice.
        EXPECT_TRUE(seen.insert(r).second);
    }
    release_cell_pools(book, held);
    EXPECT_EQ(wb->constant_pool.count, 5000);
    // Rounds up: 5000 is 156 * 32 + 8, so 157 blocks are needed. More would mean that blocks with
    // free slots were passed over during the hold.
    EXPECT_EQ(block_count(&wb->constant_pool), (5000 + 31) / 32);
    for (int row = 1; row <= 5000; ++row) ASSERT_NE(find_cell(book, 1, row, 3), nullptr);
}

TEST_F(BookFixture, HoldReturnsOnlyNewlyHeldPoolsAndNeverTheAliasPool) {
    EXPECT_EQ(hold_cell_pools(book, POOL_FORMULA), POOL_FORMULA);
    // The formula pool is missing from the result because the call above already holds it, and the
    // alias pool is missing although POOLS_ALL was asked for.
    int outer = hold_cell_pools(book, POOLS_ALL);
    EXPECT_EQ(outer, POOL_CONSTANT | POOL_OBJECT | POOL_FORMAT);
    EXPECT_FALSE(wb->alias_pool.held);
    release_cell_pools(book, outer);
    EXPECT_TRUE(wb->formula_pool.held) << "the inner hold is released only by its own caller";
    release_cell_pools(book, POOL_FORMULA);
    EXPECT_FALSE(wb->formula_pool.held);
}

TEST_F(BookFixture, CountPoolCellsByMask) {
    put(1, 1, 0, CELL_NUMBER);
    put(1, 2, 0, CELL_TEXT);
    put(1, 3, 0, CELL_FORMULA);
    put(1, 4, 0, CELL_OBJECT);
    put(1, 5, 0, CELL_FORMAT_ONLY);
    put(1, 6, 0, CELL_ALIAS);
    EXPECT_EQ(count_pool_cells(book, POOLS_WITH_VALUES), 4);
    // Both masks below count 5 but over different cells: this one adds the format-only cell to the
    // four with values, the next one adds the alias instead.
    EXPECT_EQ(count_pool_cells(book, POOLS_ALL_BUT_ALIASES), 5);
    EXPECT_EQ(count_pool_cells(book, POOLS_ALL_BUT_FORMAT), 5);
    EXPECT_EQ(count_pool_cells(book, POOLS_ALL), 6);
    EXPECT_EQ(count_pool_cells(book, POOL_ALIAS), 1);
}

TEST_F(BookFixture, InsertAndUnlinkKeepCountsAndModifiedFlag) {
    // The flag is cleared before each operation, so that each check sees the effect of that
    // operation alone.
    wb->modified = 0;
    CellRecord* r = put(2, 10, 5);
    EXPECT_TRUE(wb->modified);
    EXPECT_EQ(wb->sheets[1].cell_count, 1);
    EXPECT_EQ(find_cell(book, 2, 10, 5), r);
    EXPECT_EQ(find_cell(book, 1, 10, 5), nullptr) << "the sheet is part of the key";
    wb->modified = 0;
    // Takes the record out of its chain and the counts but does not free it. It stays valid for
    // the second unlink below and has to be freed by hand at the end.
    unlink_cell(book, r);
    EXPECT_TRUE(wb->modified);
    EXPECT_FALSE(cell_in_hash(r));
    EXPECT_EQ(find_cell(book, 2, 10, 5), nullptr);
    EXPECT_EQ(wb->cell_count, 0);
    // Unlinking a record that is not in its chain changes nothing.
    wb->modified = 0;
    unlink_cell(book, r);
    EXPECT_FALSE(wb->modified);
    EXPECT_EQ(wb->cell_count, 0);
    // Both functions accept null and do nothing.
    unlink_cell(book, nullptr);
    delete_cell(book, nullptr);
    free_cell_record(r);
}

TEST_F(BookFixture, DeletingAnAliasDropsItsMastersAliasesInstead) {
    CellRecord* master = put_text(1, 4, 2, "a long text that spills");
    // The first position is the alias's own, row 4 column 3; the second is its master's, row 4
    // column 2.
    insert_cell(book, new_alias_record(book, 1, 4, 3, 1, 4, 2));
    CellRecord* alias = new_alias_record(book, 1, 4, 4, 1, 4, 2);
    insert_cell(book, alias);
    // Set by hand, because the aliases were inserted directly and not by the spill-over code.
    master->flags |= CELL_HAS_ALIASES;
    wb->spill_pending = 0;
    wb->modified = 0;

    // Every alias of the master goes, the record deleted included; the
    // master is marked to spill again.
    delete_cell(book, alias);
    EXPECT_EQ(find_cell(book, 1, 4, 3), nullptr);
    EXPECT_EQ(find_cell(book, 1, 4, 4), nullptr);
    EXPECT_EQ(wb->alias_pool.count, 0);
    EXPECT_FALSE(master->flags & CELL_HAS_ALIASES);
    EXPECT_TRUE(master->flags & CELL_SPILL_RECOMPUTE);
    EXPECT_TRUE(wb->spill_pending);
    EXPECT_FALSE(wb->modified) << "spill-over never changes the modified flag";
    EXPECT_EQ(find_cell(book, 1, 4, 2), master);

    // The spill-over code removes a single alias with delete_alias_cell,
    // which leaves the master alone.
    alias = new_alias_record(book, 1, 4, 3, 1, 4, 2);
    insert_cell(book, alias);
    // A plain assignment, so it also clears CELL_SPILL_RECOMPUTE left by the part above. The
    // comparison at the end can then show that no flag of the master changed.
    master->flags = CELL_HAS_ALIASES;
    delete_alias_cell(book, alias);
    EXPECT_EQ(find_cell(book, 1, 4, 3), nullptr);
    EXPECT_EQ(wb->alias_pool.count, 0);
    EXPECT_EQ(master->flags, CELL_HAS_ALIASES);
}

TEST_F(BookFixture, DuplicateOwnsItsTextAndKeepsItsOwnSlot) {
    CellRecord* source = put_text(1, 1, 1, "hello");
    // The wrap setting is the low two bits of attr[5]: the mask 0xfc keeps the other six bits and
    // 2 goes into the cleared pair.
    source->attr[5] = static_cast<uint8_t>((source->attr[5] & 0xfc) | 2);  // wrap on
    // The source has slot 0 and these take 1 to 3, so the copy lands in a different slot. A copy
    // that took over the source's slot number with the other bytes would be caught. The workbook's
    // pool still owns the three records.
    for (int i = 0; i < 3; ++i) alloc_cell_record(&wb->constant_pool);      // move the next slot on
    CellRecord* copy = duplicate_cell(source);
    EXPECT_NE(copy, source);
    EXPECT_NE(cell_slot(copy), cell_slot(source));
    EXPECT_EQ(cell_wrap(copy), 2);
    // The position is copied but the record is not linked, so the source remains the cell found
    // there.
    EXPECT_FALSE(cell_in_hash(copy));
    EXPECT_EQ(cell_block_of(copy)->pool, &wb->constant_pool);
    ASSERT_NE(copy->value.text, source->value.text);
    EXPECT_STREQ(copy->value.text, "hello");
    copy->value.text[0] = 'j';
    EXPECT_STREQ(source->value.text, "hello");

    // The returned record replaces copy, whose pointer must not be used afterwards. The text moves
    // along, and since the record isn't in the hash it is freed directly.
    CellRecord* moved = move_cell_to_pool(&wb->format_pool, copy);
    EXPECT_EQ(cell_block_of(moved)->pool, &wb->format_pool);
    EXPECT_STREQ(moved->value.text, "jello");
    free_cell_record(moved);
}

TEST_F(BookFixture, FreeingAWorkbookFreesEveryPool) {
    // Leaks would be reported by the leak checker at exit; here the pools and
    // the table slot must be gone.
    for (int row = 1; row <= 3000; ++row) {
        put(1, row, 0);
        put_text(2, row, 1, "some text that lives on the heap");
        put(3, row, 2, CELL_FORMULA);
        put(1, row, 3, CELL_FORMAT_ONLY);
    }
    hold_cell_pools(book, POOLS_ALL);  // freeing works even in the middle of a hold
    free_workbook(book);
    EXPECT_EQ(workbook_by_number(book), nullptr);
    // The freed slot is the lowest free one again, so the same number comes back and the fixture's
    // own clean-up still fits.
    EXPECT_EQ(create_workbook(), book);
    // The old pointer referred to the freed workbook.
    wb = workbook_by_number(book);
    EXPECT_EQ(wb->cell_count, 0);
    EXPECT_EQ(find_cell(book, 1, 1, 0), nullptr);
}
