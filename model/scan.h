// Cell iteration and used extents: walks over the cells of a range or of a
// pool, the used extent of each sheet kept incrementally, and the box of the
// ranges made unprotected.
#pragma once
#include <cstdint>

#include "model/range_util.h"

struct CellPool;
struct CellBlock;
struct CellRecord;

// The extremes of one sheet's cells.
struct SheetExtent {
    int32_t max_row;
    int32_t min_row;
    int32_t max_column_count;  // cells in the greatest column
    int32_t min_column_count;  // cells in the least column
    int16_t max_column;
    int16_t min_column;
    int16_t max_row_count;     // cells in the greatest row
    int16_t min_row_count;     // cells in the least row
};

// The used extent of one sheet, kept as four sorted runs of at most ten
// extreme values with the number of cells at each: greatest rows and columns
// descending, least rows and columns ascending. A run always lists every used
// value from its first entry to its last, so its first entry is the true
// extreme; entry 0 is the sheet's extent.
constexpr int EXTENT_LIST_SIZE = 10;

struct ExtentCache {
    SheetExtent entries[EXTENT_LIST_SIZE];
    int32_t sheet;             // the cached sheet, 0 for none
    int32_t max_rows_length;
    int32_t max_columns_length;
    int32_t min_rows_length;
    int32_t min_columns_length;
    int32_t valid;
};

// Modes of a walk.
enum IteratorMode {
    ITERATOR_FINISHED = 0,
    ITERATOR_PROBING = 1,      // probe the hash position by position
    ITERATOR_POOL_WALK = 2,    // walk the blocks of the selected pools
    ITERATOR_SINGLE_POOL = 3,  // every occupied record of one pool
};

// A walk over the hashed cells of a range in selected pools (modes 1 and 2),
// or over every occupied record of one pool (mode 3).
struct RangeIterator {
    int32_t mode;
    int32_t workbook;
    int32_t sheet;             // probing position
    int32_t row;
    int32_t column;
    int32_t slot;              // next slot of the current block
    int32_t remaining_pools;   // PoolMask of the pools still to walk (probing: the selected pools)
    int32_t pool_bit;          // the pool being walked
    CellPool* pool;            // single-pool walk
    CellBlock* block;          // current block
    uint32_t slot_bit;         // 1 << slot
    int32_t row1;
    int32_t row2;
    uint32_t columns;          // first column in the low 16 bits, last in the high 16
    uint32_t sheets;           // first sheet in bits 0-11 of the low half, last in bits 0-11 of the high half
};
using PoolIterator = RangeIterator;

// The columns and sheets words of a range.
inline uint32_t make_columns_word(int first, int last) {
    return (static_cast<uint32_t>(first) & 0xffffu) | (static_cast<uint32_t>(last) & 0xffffu) << 16;
}
inline uint32_t make_sheets_word(int first, int last) {
    return (static_cast<uint32_t>(first) & 0xfffu) | (static_cast<uint32_t>(last) & 0xfffu) << 16;
}

// ---- iteration ----

void init_range_iterator(int workbook, int row1, int row2, uint32_t columns, uint32_t sheets, RangeIterator* iterator,
                         int pool_mask);
CellRecord* next_range_cell(RangeIterator* iterator);
int next_iterator_pool(RangeIterator* iterator);
CellPool* iterator_pool(const RangeIterator* iterator);
int cell_in_iterator_pools(const CellRecord* record, const RangeIterator* iterator);
void init_pool_iterator(CellPool* pool, PoolIterator* iterator);
CellRecord* next_pool_cell(PoolIterator* iterator);

// ---- used extent ----

// 1 and the smallest range over sheets 1..sheet_count holding every cell;
// 0 and A1 of sheet 1 for a workbook without cells. The range may be left
// out (the cell store only wants the cache brought up to date).
int workbook_used_range(int workbook, RangeRef* range = nullptr);
int sheet_used_range(int workbook, int sheet, RangeRef* range);
int clip_to_used_range(int workbook, RangeRef* range);
int clip_to_sheet_used_range(int workbook, int sheet, RangeRef* range);
void rebuild_extent_cache(int workbook, int sheet);
void switch_extent_cache(int workbook, int sheet);
// Bookkeeping hooks of the cell store: called after a record is linked into
// the hash (before the cell counts are raised) and after one is taken out
// (after the counts are lowered).
void note_cell_added(int workbook, int sheet, int row, int column);
void note_cell_removed(int workbook, int sheet, int row, int column);

// ---- unprotected box ----

void extend_unprotected_box(int workbook, int sheet1, int row1, int column1, int sheet2, int row2, int column2);
int unprotected_box(int workbook, RangeRef* range);
