/*
 * Walks the occupied cells of a workbook and keeps track of how far each sheet is used. A range
 * walk either looks up each position in the cell hash or scans the cell pools block by block,
 * whichever promises fewer steps, and a single-pool walk shares the block scan. Each workbook has
 * one extent cache, which serves one sheet at a time and is moved by saving the old sheet's extent
 * in its record and loading the new one's. Adding or removing a cell must be reported here,
 * because the used-range queries read those saved extents and refresh only the cached sheet's.
 * Clipping and the unprotected box work on the same range records.
 */
#include "model/scan.h"

#include "model/cell.h"

namespace {

constexpr int ALL_POOL_BITS = POOL_CONSTANT | POOL_FORMULA | POOL_OBJECT | POOL_ALIAS | POOL_FORMAT;

// Sheet bounds are packed into one word: the first in bits 0 to 11, the last in bits 16 to 27.
// 0x00030001 therefore means sheets 1 to 3, both included.
int first_sheet_of(uint32_t sheets) { return static_cast<int>(sheets & 0xfffu); }
int last_sheet_of(uint32_t sheets) { return static_cast<int>((sheets >> 16) & 0xfffu); }
// Columns use the full 16 bits of each half, so 0x00050002 means columns 2 to 5, both included.
int first_column_of(uint32_t columns) { return static_cast<int>(columns & 0xffffu); }
int last_column_of(uint32_t columns) { return static_cast<int>(columns >> 16); }

// ---- the four lists of the extent cache ----

enum ExtentList { kGreatestRows, kGreatestColumns, kLeastRows, kLeastColumns };

bool list_is_greatest(ExtentList list) { return list == kGreatestRows || list == kGreatestColumns; }

// The four lists have separate lengths but share the entries array: entry i holds the i-th place
// of each list in different fields. An entry may thus be in use for one list and stale for
// another, and the list's own length decides which.
int32_t* list_length(ExtentCache* cache, ExtentList list) {
    switch (list) {
    case kGreatestRows: return &cache->max_rows_length;
    case kGreatestColumns: return &cache->max_columns_length;
    case kLeastRows: return &cache->min_rows_length;
    case kLeastColumns: return &cache->min_columns_length;
    }
    return nullptr;
}

int entry_value(const SheetExtent& entry, ExtentList list) {
    switch (list) {
    case kGreatestRows: return entry.max_row;
    case kGreatestColumns: return entry.max_column;
    case kLeastRows: return entry.min_row;
    case kLeastColumns: return entry.min_column;
    }
    return 0;
}

int entry_count(const SheetExtent& entry, ExtentList list) {
    switch (list) {
    case kGreatestRows: return entry.max_row_count;
    case kGreatestColumns: return entry.max_column_count;
    case kLeastRows: return entry.min_row_count;
    case kLeastColumns: return entry.min_column_count;
    }
    return 0;
}

// Writes just the fields of the given list, because the same entry also carries a place of the
// other three. Assigning a whole entry while shifting one list would corrupt the others.
void set_entry(SheetExtent& entry, ExtentList list, int value, int count) {
    switch (list) {
    case kGreatestRows:
        entry.max_row = value;
        entry.max_row_count = static_cast<int16_t>(count);
        break;
    case kGreatestColumns:
        entry.max_column = static_cast<int16_t>(value);
        entry.max_column_count = count;
        break;
    case kLeastRows:
        entry.min_row = value;
        entry.min_row_count = static_cast<int16_t>(count);
        break;
    case kLeastColumns:
        entry.min_column = static_cast<int16_t>(value);
        entry.min_column_count = count;
        break;
    }
}

// True when a lies strictly further out than b in the list's direction.
bool more_extreme(ExtentList list, int a, int b) { return list_is_greatest(list) ? a > b : a < b; }

// Counts one more cell at the value: a value beyond the list's last entry is
// not entered; an equal entry counts up; otherwise the value is inserted
// before the first less extreme entry (a full list loses its last entry).
void enter_extent_value(ExtentCache* cache, ExtentList list, int value) {
    // The list runs from the most extreme value inwards and must hold at least one entry, since
    // its last one is read at once.
    int32_t* length = list_length(cache, list);
    int last = entry_value(cache->entries[*length - 1], list);
    // The value is dropped even when the list has room. The list promises to count every cell as
    // far out as its last entry, and nothing further in; appending a value there could miss cells
    // with values between the two that were dropped earlier.
    if (more_extreme(list, last, value)) return;
    // With greatest rows 9 and 7, entering 8 stops at index 1 and gives 9, 8, 7; entering 7 raises
    // that entry's count; entering 5 was already turned away. The last entry is not more extreme
    // than the value, so the search stops inside the list.
    int i = 0;
    while (i < *length && more_extreme(list, entry_value(cache->entries[i], list), value)) ++i;
    if (i < *length && entry_value(cache->entries[i], list) == value) {
        set_entry(cache->entries[i], list, value, entry_count(cache->entries[i], list) + 1);
        return;
    }
    // The shift starts at the first free place, or at the last place when the list is full, which
    // overwrites the least extreme entry. It runs from the back so that each entry is copied
    // before it is replaced.
    int end = *length < EXTENT_LIST_SIZE ? *length : EXTENT_LIST_SIZE - 1;
    for (int j = end; j > i; --j)
        set_entry(cache->entries[j], list, entry_value(cache->entries[j - 1], list), entry_count(cache->entries[j - 1], list));
    set_entry(cache->entries[i], list, value, 1);
    if (*length < EXTENT_LIST_SIZE) ++*length;
}

// Counts one cell less at the value; an entry that reaches 0 leaves the list,
// and an emptied list makes the cache invalid.
void remove_extent_value(ExtentCache* cache, ExtentList list, int value) {
    // Works on the same promise as enter_extent_value: a value further in than the last entry was
    // not counted, so its removal changes nothing here.
    int32_t* length = list_length(cache, list);
    int first = entry_value(cache->entries[0], list);
    int last = entry_value(cache->entries[*length - 1], list);
    if (more_extreme(list, value, first) || more_extreme(list, last, value)) return;
    int i = *length - 1;
    while (i >= 0 && entry_value(cache->entries[i], list) != value) --i;
    if (i < 0) return;
    int count = entry_count(cache->entries[i], list) - 1;
    if (count > 0) {
        set_entry(cache->entries[i], list, value, count);
        return;
    }
    // Closing the gap keeps the order. With rows 9, 8 and 7, losing the only cell of row 9 leaves
    // 8 and 7, so the new greatest row is known without a rebuild.
    for (int j = i; j < *length - 1; ++j)
        set_entry(cache->entries[j], list, entry_value(cache->entries[j + 1], list), entry_count(cache->entries[j + 1], list));
    // An empty list does not mean an empty sheet: cells further in may exist that the list did not
    // count. Only a scan of the hash can find the new extreme, hence the invalid mark.
    if (--*length == 0) {
        *length = 1;  // keeps the record well formed until the rebuild
        cache->valid = 0;
    }
}

// After a rebuild: a list whose last entry is still the starting sentinel
// drops it; a list that would become empty keeps the fallback value.
void drop_sentinel(ExtentCache* cache, ExtentList list, int sentinel, int fallback) {
    // Greatest rows entered as 4, 4, 9 leave 9 (count 1), 4 (count 2) and the sentinel -1 when
    // there is room for three entries; the length then falls to 2. If enough distinct values came
    // in, the sentinel has already been pushed off the end and the list stays as it is.
    int32_t* length = list_length(cache, list);
    if (entry_value(cache->entries[*length - 1], list) != sentinel) return;
    if (*length > 1) --*length;
    else set_entry(cache->entries[0], list, fallback, 0);
}

// All bounds are inclusive and must be in ascending order. The record's fields are copied to int
// first so that the comparisons with the signed bounds are signed too.
bool in_range(const RangeIterator* iterator, const CellRecord* record) {
    int sheet = record->sheet, row = record->row, column = record->column;
    return sheet >= first_sheet_of(iterator->sheets) && sheet <= last_sheet_of(iterator->sheets) &&
           row >= iterator->row1 && row <= iterator->row2 && column >= first_column_of(iterator->columns) &&
           column <= last_column_of(iterator->columns);
}

// The next occupied slot of the current pool from the iterator's position
// (for a range walk: hashed and inside the range), the position moved past it
// first so that the caller may delete the record; null after the last block.
CellRecord* next_block_record(RangeIterator* iterator, bool range_walk) {
    while (iterator->block) {
        CellBlock* block = iterator->block;
        while (iterator->slot < CELLS_PER_BLOCK) {
            int slot = iterator->slot++;
            // After the last slot the bit becomes 0 instead of 1 shifted by CELLS_PER_BLOCK, a
            // shift that is undefined once the count reaches the width of the word.
            iterator->slot_bit = iterator->slot < CELLS_PER_BLOCK ? 1u << iterator->slot : 0;
            if (!(block->mask & (1u << slot))) continue;
            CellRecord* record = &block->slots[slot];
            // A pool can hold records that are not in the cell hash. The range walk skips them,
            // while the single-pool walk returns every occupied slot.
            if (!range_walk || (cell_in_hash(record) && in_range(iterator, record))) return record;
        }
        iterator->block = block->next;
        iterator->slot = 0;
        iterator->slot_bit = 1;
    }
    return nullptr;
}

void enter_cell(ExtentCache* cache, int row, int column) {
    enter_extent_value(cache, kGreatestRows, row);
    enter_extent_value(cache, kGreatestColumns, column);
    enter_extent_value(cache, kLeastRows, row);
    enter_extent_value(cache, kLeastColumns, column);
}

// Sheet numbers start at 1 while the sheet records start at index 0, so this test must come before
// any access to sheets[sheet - 1].
bool valid_sheet(const Workbook* book, int sheet) { return sheet >= 1 && sheet <= book->sheet_capacity; }

// A sheet number out of range counts as a sheet without cells, which lets callers skip their own
// check.
int sheet_cells(const Workbook* book, int sheet) {
    return valid_sheet(book, sheet) ? book->sheets[sheet - 1].cell_count : 0;
}

// Makes the cache of its cached sheet valid when it can, and keeps its
// extent in the sheet's record.
void save_cached_extent(Workbook* book, int workbook) {
    ExtentCache* cache = &book->extent_cache;
    // The rebuild is asked for the sheet the cache already serves, so it does not call
    // switch_extent_cache, which itself calls this function; that ends the recursion. With sheet 0
    // the cache stays invalid and nothing is saved.
    if (!cache->valid) rebuild_extent_cache(workbook, cache->sheet);
    // Entry 0 holds the first place of all four lists, so this one copy carries the sheet's whole
    // bounding box together with the counts at its edges.
    if (cache->valid && valid_sheet(book, cache->sheet)) book->sheets[cache->sheet - 1].saved_extent = cache->entries[0];
}

// Accepts a null range, so the query functions can be called for their result alone. The mask
// clears any other bits of the sheet fields.
void set_cell_range(RangeRef* range, int sheet1, int sheet2, int row1, int row2, int column1, int column2) {
    if (!range) return;
    range->row1 = row1;
    range->row2 = row2;
    range->col1 = static_cast<uint16_t>(column1);
    range->col2 = static_cast<uint16_t>(column2);
    range->sheet1 = static_cast<uint16_t>(sheet1 & RANGE_SHEET_MASK);
    range->sheet2 = static_cast<uint16_t>(sheet2 & RANGE_SHEET_MASK);
}

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// Narrows the range to its overlap with the box; 0 (the range untouched)
// when they do not meet. The range's corners may come in either order.
int clip_range_to_box(RangeRef* range, const RangeRef& box) {
    // The range's corners are put in order first, but the box must already have its low corner
    // first. Rows 10 to 3 against a box of 5 to 20 give max(3, 5) = 5 and min(10, 20) = 10.
    int s1 = range->sheet1 & RANGE_SHEET_MASK, s2 = range->sheet2 & RANGE_SHEET_MASK;
    int sheet_low = max_of(min_of(s1, s2), box.sheet1 & RANGE_SHEET_MASK);
    int sheet_high = min_of(max_of(s1, s2), box.sheet2 & RANGE_SHEET_MASK);
    int row_low = max_of(min_of(range->row1, range->row2), box.row1);
    int row_high = min_of(max_of(range->row1, range->row2), box.row2);
    int column_low = max_of(min_of(range->col1, range->col2), box.col1);
    int column_high = min_of(max_of(range->col1, range->col2), box.col2);
    // Nothing has been written up to here, which is what leaves the range untouched when the
    // overlap is empty in any direction.
    if (sheet_low > sheet_high || row_low > row_high || column_low > column_high) return 0;
    range->row1 = row_low;
    range->row2 = row_high;
    range->col1 = static_cast<uint16_t>(column_low);
    range->col2 = static_cast<uint16_t>(column_high);
    // Only the sheet number is replaced; the bits outside RANGE_SHEET_MASK stay in the field they
    // were in.
    range->sheet1 = static_cast<uint16_t>((range->sheet1 & ~RANGE_SHEET_MASK) | sheet_low);
    range->sheet2 = static_cast<uint16_t>((range->sheet2 & ~RANGE_SHEET_MASK) | sheet_high);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Iteration

void init_range_iterator(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, RangeIterator* iterator,
                         int pool_mask) {
    *iterator = RangeIterator{};
    iterator->workbook = workbook;
    iterator->row1 = row1;
    iterator->row2 = row2;
    iterator->columns = columns;
    iterator->sheets = sheets;
    iterator->remaining_pools = pool_mask & ALL_POOL_BITS;
    // Starts as finished, so that the early return below leaves an iterator from which
    // next_range_cell simply gives null.
    iterator->mode = ITERATOR_FINISHED;

    Workbook* book = workbook_by_number(workbook);
    double rows = row2 - row1 + 1;
    double column_count = last_column_of(columns) - first_column_of(columns) + 1;
    double sheet_count = last_sheet_of(sheets) - first_sheet_of(sheets) + 1;
    // An empty range or an absent workbook has nothing to walk.
    if (!book || rows <= 0 || column_count <= 0 || sheet_count <= 0 || !iterator->remaining_pools) return;

    // The product is taken in double because rows times columns times sheets can exceed an int.
    double positions = rows * column_count * sheet_count;
    // Two rows by three columns on one sheet make 6 lookups: with 100 records in the chosen pools
    // probing is cheaper, with 6 or fewer the pools are walked. The choice also decides the order
    // of the results: by position when probing, by storage when walking.
    if (positions < count_pool_cells(workbook, iterator->remaining_pools)) {
        iterator->mode = ITERATOR_PROBING;
        iterator->sheet = first_sheet_of(sheets);
        // One row before the start, because next_range_cell advances before it looks.
        iterator->row = row1 - 1;
        iterator->column = first_column_of(columns);
        return;
    }
    iterator->mode = ITERATOR_POOL_WALK;
    if (next_iterator_pool(iterator)) iterator->block = iterator_pool(iterator)->first;
    iterator->slot = 0;
    iterator->slot_bit = 1;
}

CellRecord* next_range_cell(RangeIterator* iterator) {
    if (iterator->mode == ITERATOR_PROBING) {
        const int first_column = first_column_of(iterator->columns), last_column = last_column_of(iterator->columns);
        const int last_sheet = last_sheet_of(iterator->sheets);
        for (;;) {
            // Rows run fastest, then columns, then sheets: rows 1 to 2 and columns 3 to 4 are
            // visited as (1,3), (2,3), (1,4), (2,4).
            if (++iterator->row > iterator->row2) {
                iterator->row = iterator->row1;
                if (++iterator->column > last_column) {
                    iterator->column = first_column;
                    if (++iterator->sheet > last_sheet) break;
                }
            }
            CellRecord* record = find_cell(iterator->workbook, iterator->sheet, iterator->row, iterator->column);
            // The hash finds cells of every pool, so the pool choice has to be checked here; in a
            // pool walk it follows from which blocks are scanned.
            if (record && cell_in_iterator_pools(record, iterator)) return record;
        }
    } else if (iterator->mode == ITERATOR_POOL_WALK) {
        for (;;) {
            if (CellRecord* record = next_block_record(iterator, true)) return record;
            if (!next_iterator_pool(iterator)) break;
            iterator->block = iterator_pool(iterator)->first;
            iterator->slot = 0;
            iterator->slot_bit = 1;
        }
    }
    // The finished mode makes further calls return null again instead of restarting or running
    // past the end.
    iterator->mode = ITERATOR_FINISHED;
    iterator->block = nullptr;
    return nullptr;
}

int next_iterator_pool(RangeIterator* iterator) {
    int remaining = iterator->remaining_pools & ALL_POOL_BITS;
    if (!remaining) {
        iterator->pool_bit = 0;
        return 0;
    }
    // Isolates the lowest set bit: from binary 0110 it takes 0010 and leaves 0100 for the next
    // call. Pools are therefore walked in ascending order of their bits, each once.
    int bit = remaining & -remaining;
    iterator->remaining_pools = remaining & ~bit;
    iterator->pool_bit = bit;
    return bit;
}

CellPool* iterator_pool(const RangeIterator* iterator) {
    if (!iterator->pool_bit) return nullptr;
    Workbook* book = workbook_by_number(iterator->workbook);
    return book ? cell_pool_by_bit(book, iterator->pool_bit) : nullptr;
}

int cell_in_iterator_pools(const CellRecord* record, const RangeIterator* iterator) {
    if (!record) return 0;
    Workbook* book = workbook_by_number(iterator->workbook);
    if (!book) return 0;
    // The record does not name its pool; the block that contains it does.
    CellPool* pool = cell_block_of(record)->pool;
    // While probing, no pool has been taken out and remaining_pools is still the full choice.
    // During a pool walk the mask covers the current pool and those to come, but not the ones
    // already finished.
    int mask = (iterator->remaining_pools | iterator->pool_bit) & ALL_POOL_BITS;
    // The loop stops at POOL_FORMAT, so a pool with a higher bit would not be recognised.
    for (int bit = 1; bit <= POOL_FORMAT; bit <<= 1)
        if ((mask & bit) && pool == cell_pool_by_bit(book, bit)) return 1;
    return 0;
}

void init_pool_iterator(CellPool* pool, PoolIterator* iterator) {
    *iterator = PoolIterator{};
    iterator->mode = ITERATOR_SINGLE_POOL;
    iterator->pool = pool;
    iterator->block = pool ? pool->first : nullptr;
    iterator->slot = 0;
    iterator->slot_bit = 1;
}

CellRecord* next_pool_cell(PoolIterator* iterator) {
    // An iterator set up by init_range_iterator has another mode and gets null here, as does one
    // that has finished.
    if (iterator->mode != ITERATOR_SINGLE_POOL) return nullptr;
    if (CellRecord* record = next_block_record(iterator, false)) return record;
    iterator->mode = ITERATOR_FINISHED;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Used extent

void rebuild_extent_cache(int workbook, int sheet) {
    // Scans the hash of the whole workbook, whatever the size of the sheet, so the cost is worth
    // avoiding; the lists of several extremes exist to let most removals at the edge do without
    // it.
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    ExtentCache* cache = &book->extent_cache;
    if (sheet == 0) {
        cache->valid = 0;
        return;
    }
    // Moving the cache to another sheet keeps the extent of the one it
    // leaves.
    if (sheet != cache->sheet) switch_extent_cache(workbook, sheet);
    // The count in the sheet's record decides, not the hash. An empty sheet has no extent to hold,
    // so its cache stays invalid.
    if (sheet_cells(book, sheet) <= 0) {
        cache->valid = 0;
        return;
    }
    cache->sheet = sheet;
    cache->max_rows_length = cache->max_columns_length = cache->min_rows_length = cache->min_columns_length = 1;
    // Each sentinel lies further in than any real row or column, so the first cell passes the test
    // in enter_extent_value and goes in front of it. The count 0 marks that no cell stands behind
    // it.
    cache->entries[0] = SheetExtent{-1, MAX_ROWS + 1, 0, 0, -1, MAX_COLUMNS, 0, 0};
    cache->valid = 1;
    for (uint32_t bucket = 0; bucket < 1u << book->cell_hash_bits; ++bucket) {
        for (uint32_t handle = book->cell_hash[bucket]; handle;) {
            CellRecord* record = cell_from_handle(handle);
            if (static_cast<int>(record->sheet) == sheet) enter_cell(cache, record->row, record->column);
            handle = record->next;
        }
    }
    // The fallbacks are row 1 and column 0, the cell A1: rows count from 1 and columns from 0.
    drop_sentinel(cache, kGreatestRows, -1, 1);
    drop_sentinel(cache, kGreatestColumns, -1, 0);
    drop_sentinel(cache, kLeastRows, MAX_ROWS + 1, 1);
    drop_sentinel(cache, kLeastColumns, MAX_COLUMNS, 0);
}

void switch_extent_cache(int workbook, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    ExtentCache* cache = &book->extent_cache;
    if (sheet == cache->sheet) return;
    // Must run before the sheet number changes, or the old sheet's extent would be saved in the
    // new sheet's record.
    save_cached_extent(book, workbook);
    cache->sheet = sheet;
    if (sheet_cells(book, sheet) > 0) {
        // The saved record knows only the outermost values and their counts, so each list restarts
        // with one entry. Cells added further in are then ignored, and removing the last cell of
        // an edge row or column makes the cache invalid until a rebuild fills the lists again.
        cache->entries[0] = book->sheets[sheet - 1].saved_extent;
        cache->max_rows_length = cache->max_columns_length = cache->min_rows_length = cache->min_columns_length = 1;
        cache->valid = 1;
    } else {
        cache->valid = 0;
    }
}

void note_cell_added(int workbook, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !valid_sheet(book, sheet)) return;
    ExtentCache* cache = &book->extent_cache;
    // Moving the cache here is what keeps every other sheet's saved extent current: a sheet's
    // cells change only while the cache serves it, and leaving it saves the result.
    if (sheet != cache->sheet) switch_extent_cache(workbook, sheet);
    if (book->sheets[sheet - 1].cell_count <= 0) {
        // The sheet's first cell (its count is raised after this call).
        cache->entries[0] = SheetExtent{row, row, 1, 1, static_cast<int16_t>(column), static_cast<int16_t>(column), 1, 1};
        cache->max_rows_length = cache->max_columns_length = cache->min_rows_length = cache->min_columns_length = 1;
        cache->valid = 1;
        return;
    }
    if (!cache->valid) {
        // The record is already in the hash, so the rebuild counts it.
        rebuild_extent_cache(workbook, sheet);
        // Returning matters: entering the cell as well would count it twice, and its row would
        // still look occupied after the cell was removed.
        return;
    }
    enter_cell(cache, row, column);
}

void note_cell_removed(int workbook, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !valid_sheet(book, sheet)) return;
    ExtentCache* cache = &book->extent_cache;
    if (sheet != cache->sheet) switch_extent_cache(workbook, sheet);
    // An invalid cache is rebuilt from the hash, where the cell is gone.
    if (!cache->valid) return;
    // One cell can stand in all four lists: the only cell of a sheet is its greatest and least row
    // and column at once. If one list empties, the whole cache is invalid and the state of the
    // others no longer counts.
    remove_extent_value(cache, kGreatestRows, row);
    remove_extent_value(cache, kGreatestColumns, column);
    remove_extent_value(cache, kLeastRows, row);
    remove_extent_value(cache, kLeastColumns, column);
}

int workbook_used_range(int workbook, RangeRef* range) {
    Workbook* book = workbook_by_number(workbook);
    // Set before any return, so a caller that ignores the result 0 still reads a well-formed
    // range, A1 of sheet 1.
    set_cell_range(range, 1, 1, 1, 1, 0, 0);
    if (!book || book->cell_count <= 0) return 0;
    // Only the cached sheet can have an outdated record; the others were saved when the cache left
    // them.
    save_cached_extent(book, workbook);
    int row_low = MAX_ROWS + 1, row_high = -1, column_low = MAX_COLUMNS, column_high = -1;
    for (int sheet = 1; sheet <= book->sheet_count && sheet <= book->sheet_capacity; ++sheet) {
        const SheetRecord* record = &book->sheets[sheet - 1];
        if (record->cell_count <= 0) continue;
        // Sheet 1 using rows 2 to 5 and sheet 3 using rows 4 to 9 give rows 2 to 9. The result is
        // one box over all sheets, so a single sheet may use less of it.
        row_low = min_of(row_low, record->saved_extent.min_row);
        row_high = max_of(row_high, record->saved_extent.max_row);
        column_low = min_of(column_low, record->saved_extent.min_column);
        column_high = max_of(column_high, record->saved_extent.max_column);
    }
    if (row_high < 0) return 0;  // no sheet within the count holds a cell
    set_cell_range(range, 1, book->sheet_count, row_low, row_high, column_low, column_high);
    return 1;
}

int sheet_used_range(int workbook, int sheet, RangeRef* range) {
    Workbook* book = workbook_by_number(workbook);
    set_cell_range(range, sheet, sheet, 1, 1, 0, 0);
    if (!book || book->cell_count <= 0) return 0;
    // For any other sheet the saved extent is already current, and the cache need not move for a
    // mere query.
    if (sheet == book->extent_cache.sheet) save_cached_extent(book, workbook);
    if (sheet_cells(book, sheet) > 0) {
        const SheetExtent& extent = book->sheets[sheet - 1].saved_extent;
        set_cell_range(range, sheet, sheet, extent.min_row, extent.max_row, extent.min_column, extent.max_column);
    }
    // The result tells whether the workbook holds cells, not whether this sheet does: an empty
    // sheet in a workbook with cells gives 1 and the range A1.
    return 1;
}

int clip_to_used_range(int workbook, RangeRef* range) {
    RangeRef used;
    // On 0 the caller's range is left as it was, both for an empty workbook and for a range that
    // misses the used box.
    if (!workbook_used_range(workbook, &used)) return 0;
    return clip_range_to_box(range, used);
}

int clip_to_sheet_used_range(int workbook, int sheet, RangeRef* range) {
    Workbook* book = workbook_by_number(workbook);
    RangeRef used;
    // A sheet without cells has no used range to clip to, although its used
    // range reads as A1.
    if (!sheet_used_range(workbook, sheet, &used) || sheet_cells(book, sheet) <= 0) return 0;
    return clip_range_to_box(range, used);
}

// ---------------------------------------------------------------------------
// Unprotected box

void extend_unprotected_box(int workbook, int sheet1, int row1, int column1, int sheet2, int row2, int column2) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    // The corners may come in any order and are sorted here, so the stored box has its low corner
    // first, as the merging below relies on.
    int sheet_low = min_of(sheet1, sheet2), sheet_high = max_of(sheet1, sheet2);
    int row_low = min_of(row1, row2), row_high = max_of(row1, row2);
    int column_low = min_of(column1, column2), column_high = max_of(column1, column2);
    RangeRef* box = &book->unprotected_range;
    // Before the first call the stored range means nothing and must not be merged. Afterwards the
    // box only grows and also covers what lies between: rows 2 to 3 followed by rows 8 to 9 give
    // rows 2 to 9.
    if (book->unprotected_box_set) {
        sheet_low = min_of(sheet_low, box->sheet1 & RANGE_SHEET_MASK);
        sheet_high = max_of(sheet_high, box->sheet2 & RANGE_SHEET_MASK);
        row_low = min_of(row_low, box->row1);
        row_high = max_of(row_high, box->row2);
        column_low = min_of(column_low, box->col1);
        column_high = max_of(column_high, box->col2);
    }
    set_cell_range(box, sheet_low, sheet_high, row_low, row_high, column_low, column_high);
    book->unprotected_box_set = 1;
}

int unprotected_box(int workbook, RangeRef* range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->unprotected_box_set) return 0;
    // A null range is allowed for callers that only ask whether a box has been set.
    if (range) *range = book->unprotected_range;
    return 1;
}
