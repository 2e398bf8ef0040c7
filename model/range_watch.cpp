/*
 * Keeps a linked list of watches on each workbook and collects on them the action bits of what
 * happens to their ranges. The notify functions turn the four range words into RangeRefs and pass
 * them to deliver, which adds the bits to pending on the watches concerned. Nothing is called
 * back: the bits accumulate until take_range_watch_actions reads and clears them for a channel.
 * Range comparisons mostly go through Bounds, so that corner order and marks do not matter there.
 * Each entry owns its visible part, which is refreshed separately from pending.
 */
#include "model/range_watch.h"

#include <cstdio>
#include <utility>

#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/scan.h"

namespace {

// The bounds of a range with each pair in ascending order, marks dropped.
struct Bounds {
    int s1, s2, r1, r2, c1, c2;
};

// Each axis is ordered on its own, which names the same block by other corners: rows 9..4 with
// columns 2..7 become rows 4..9 with columns 2..7.
Bounds bounds_of(const RangeRef& r) {
    Bounds b{range_sheet1(r), range_sheet2(r), r.row1, r.row2, r.col1, r.col2};
    if (b.s1 > b.s2) std::swap(b.s1, b.s2);
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    return b;
}

bool bounds_meet(const Bounds& a, const Bounds& b) {
    // Both ends are inclusive, so the larger start may equal the smaller end: 1..5 and 5..9 meet
    // (5 <= 5), while 1..4 and 5..9 do not (5 <= 4 fails).
    auto overlap = [](int a1, int a2, int b1, int b2) { return (a1 > b1 ? a1 : b1) <= (a2 < b2 ? a2 : b2); };
    return overlap(a.s1, a.s2, b.s1, b.s2) && overlap(a.r1, a.r2, b.r1, b.r2) && overlap(a.c1, a.c2, b.c1, b.c2);
}

// The range of the four words with its pairs in ascending order and no marks.
RangeRef ordered_range(const RangeRef& r) {
    Bounds b = bounds_of(r);
    RangeRef out = {};
    out.row1 = b.r1;
    out.row2 = b.r2;
    out.col1 = static_cast<uint16_t>(b.c1);
    out.col2 = static_cast<uint16_t>(b.c2);
    out.sheet1 = static_cast<uint16_t>(b.s1);
    out.sheet2 = static_cast<uint16_t>(b.s2);
    return out;
}

// Keeps the bits on every watch that wants one of them and meets one of the
// ranges.
void deliver(Workbook* book, int action_bits, const RangeRef* ranges, int count) {
    uint32_t bits = static_cast<uint32_t>(action_bits);
    for (WatchedRange* watch = book->watched_ranges; watch; watch = watch->next) {
        // One shared bit is enough to qualify, but all the bits are stored below. A watch wanting
        // only 0x2 that is notified with 0x4002 keeps 0x4002, so its watcher also sees the undo
        // bit.
        if (!(watch->actions & bits)) continue;
        Bounds mine = bounds_of(watch->range);
        for (int i = 0; i < count; ++i) {
            if (bounds_meet(mine, bounds_of(ranges[i]))) {
                watch->pending |= bits;
                // Every range carries the same bits, so the first one that meets settles it.
                break;
            }
        }
    }
}

// Tests sheet, row and column before writing any of them, so a corner outside the block on one
// axis stays wholly unchanged.
bool shift_corner(const Bounds& block, uint16_t* sheet_word, int32_t* row, uint16_t* column, int sheet_offset,
                  int row_offset, int column_offset) {
    int sheet = *sheet_word & RANGE_SHEET_MASK;
    if (sheet < block.s1 || sheet > block.s2 || *row < block.r1 || *row > block.r2 || *column < block.c1 ||
        *column > block.c2)
        return false;
    long new_sheet = static_cast<long>(sheet) + sheet_offset;
    // Only the number is replaced; the mark bits outside RANGE_SHEET_MASK are put back with it.
    if (new_sheet < 0 || new_sheet > RANGE_SHEET_MASK) new_sheet = 0;
    *sheet_word = static_cast<uint16_t>((*sheet_word & ~RANGE_SHEET_MASK) | new_sheet);
    long new_row = static_cast<long>(*row) + row_offset;
    if (new_row < 0 || new_row > INT32_MAX) new_row = 0;
    *row = static_cast<int32_t>(new_row);
    long new_column = static_cast<long>(*column) + column_offset;
    // Column 0 is a real column, so it cannot mark invalidity as row 0 does: column 3 moved by -4
    // gives -1 and is stored as MAX_COLUMNS.
    if (new_column < 0 || new_column > 0xffff) new_column = MAX_COLUMNS;
    *column = static_cast<uint16_t>(new_column);
    return true;
}

// The caller must have unlinked the entry, or saved its next pointer, beforehand.
void free_watch(WatchedRange* watch) {
    QLfree(watch->visible_part);
    QLfree(watch);
}

}  // namespace

int add_range_watch(int workbook, int action_bits, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                    int channel) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    RangeRef range = range_from_words(row1, row2, columns, sheets);
    // Points at the pointer leading to the current entry. When the loop runs out it is the last
    // next field, or the list head if the list is empty, so appending needs no special case.
    WatchedRange** link = &book->watched_ranges;
    for (; *link; link = &(*link)->next) {
        WatchedRange* watch = *link;
        // Corner order counts here: rows 4..9 and rows 9..4 on one channel become two entries.
        if (watch->channel == channel &&
            ranges_equal_by_value(watch->range.row1, watch->range.row2, range_columns_word(watch->range),
                                  range_sheets_word(watch->range), row1, row2, columns, sheets)) {
            watch->actions |= static_cast<uint32_t>(action_bits);
            return 1;
        }
    }
    // Only three fields are set below; next, visible_part and pending rely on the zeroed memory.
    WatchedRange* watch = static_cast<WatchedRange*>(QLcalloc(1, sizeof(WatchedRange)));
    watch->range = range;
    watch->actions = static_cast<uint32_t>(action_bits);
    watch->channel = channel;
    *link = watch;
    return 1;
}

int remove_range_watches(int workbook, int channel) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    int removed = 0;
    WatchedRange** link = &book->watched_ranges;
    while (*link) {
        WatchedRange* watch = *link;
        // On removal the link stays put, because it already leads to the following entry; adjacent
        // matches are therefore all caught.
        if (watch->channel == channel) {
            *link = watch->next;
            free_watch(watch);
            ++removed;
        } else {
            link = &watch->next;
        }
    }
    return removed;
}

// The bits of all the channel's watches are merged, so the result does not tell which range was
// touched.
uint32_t take_range_watch_actions(int workbook, int channel) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    uint32_t bits = 0;
    for (WatchedRange* watch = book->watched_ranges; watch; watch = watch->next) {
        if (watch->channel != channel) continue;
        bits |= watch->pending;
        watch->pending = 0;
    }
    return bits;
}

void free_range_watches(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    WatchedRange* watch = book->watched_ranges;
    // The head is cleared first, so the workbook never points at a freed entry.
    book->watched_ranges = nullptr;
    while (watch) {
        WatchedRange* next = watch->next;
        free_watch(watch);
        watch = next;
    }
}

int notify_range_watchers(int workbook, int action_bits, int32_t row1, int32_t row2, uint32_t columns,
                          uint32_t sheets) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->watched_ranges) return 1;
    RangeRef range = range_from_words(row1, row2, columns, sheets);
    // Done for every watch, whatever actions it wants, and before deliver, so the visible parts
    // are current once the bit is pending.
    if (action_bits & WATCH_VISIBLE_AREA) {
        for (WatchedRange* watch = book->watched_ranges; watch; watch = watch->next)
            update_watch_visible_part(watch, range);
    }
    deliver(book, action_bits, &range, 1);
    return 1;
}

int notify_workbook_watchers(int workbook, int action_bits) {
    return notify_range_watchers(workbook, action_bits, 1, MAX_ROWS, make_columns_word(0, MAX_COLUMNS - 1),
                                 make_sheets_word(1, MAX_SHEETS));
}

int notify_block_shift_watchers(int workbook, int action_bits, int32_t src_row1, int32_t src_row2,
                                uint32_t src_columns, uint32_t src_sheets, int32_t dst_row1, int32_t dst_row2,
                                uint32_t dst_columns, uint32_t dst_sheets) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->watched_ranges) return 0;
    RangeRef ranges[2] = {range_from_words(src_row1, src_row2, src_columns, src_sheets),
                          range_from_words(dst_row1, dst_row2, dst_columns, dst_sheets)};
    // Both ranges go in one call, so a watch that meets only the source or only the destination is
    // still reached.
    deliver(book, action_bits, ranges, 2);
    return 0;
}

void set_watch_visible_part(WatchedRange* watch, RangeRef visible) { update_watch_visible_part(watch, visible); }

int update_watch_visible_part(WatchedRange* watch, RangeRef visible) {
    if (!watch) return 0;
    RangeRef part = {};
    if (!intersect_ranges(ordered_range(watch->range), ordered_range(visible), &part)) {
        // No part before and none now counts as no change.
        if (!watch->visible_part) return 0;
        QLfree(watch->visible_part);
        watch->visible_part = nullptr;
        return 1;
    }
    // A watch on rows 1..10 with rows 5..30 shown stores 5..10; showing rows 5..40 gives 5..10
    // again, so nothing changes and 0 is returned.
    if (watch->visible_part && ranges_equal(*watch->visible_part, part)) return 0;
    if (!watch->visible_part) watch->visible_part = static_cast<RangeRef*>(QLmalloc(sizeof(RangeRef)));
    *watch->visible_part = part;
    return 1;
}

int ranges_equal_by_value(int32_t a_row1, int32_t a_row2, uint32_t a_columns, uint32_t a_sheets, int32_t b_row1,
                          int32_t b_row2, uint32_t b_columns, uint32_t b_sheets) {
    return a_row1 == b_row1 && a_row2 == b_row2 && a_columns == b_columns &&
           words_first_sheet(a_sheets) == words_first_sheet(b_sheets) &&
           words_last_sheet(a_sheets) == words_last_sheet(b_sheets);
}

int compare_range_containment(RangeRef a, RangeRef b) {
    Bounds x = bounds_of(a), y = bounds_of(b);
    auto contains = [](const Bounds& o, const Bounds& i) {
        return o.s1 <= i.s1 && i.s2 <= o.s2 && o.r1 <= i.r1 && i.r2 <= o.r2 && o.c1 <= i.c1 && i.c2 <= o.c2;
    };
    // Equal ranges contain each other and end here with 1, so -1 means that b is strictly larger.
    if (contains(x, y)) return 1;
    if (contains(y, x)) return -1;
    return 0;
}

int shift_range_corners(RangeRef block, RangeRef* range, int sheet_offset, int row_offset, int column_offset) {
    if (!range) return 0;
    Bounds b = bounds_of(block);
    bool moved = shift_corner(b, &range->sheet1, &range->row1, &range->col1, sheet_offset, row_offset, column_offset);
    // The corners move independently, and |= runs this call even if the first corner moved. With a
    // block of rows 5..9 and a row offset of 2, a range of rows 3..7 whose second corner lies
    // inside becomes 3..9.
    moved |= shift_corner(b, &range->sheet2, &range->row2, &range->col2, sheet_offset, row_offset, column_offset);
    return moved ? 1 : 0;
}

void dump_range_watches(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !book->watched_ranges) {
        std::printf("Range Watch List is empty ! \n\n");
        return;
    }
    std::printf("Range Watch List :\n");
    int current_sheet = book->sheet_count == 1 ? 1 : 0;
    int index = 1;
    for (WatchedRange* watch = book->watched_ranges; watch; watch = watch->next) {
        const char* text = range_text(workbook, watch->range, current_sheet);
        std::printf("  %d. chan = %d, action = %d, range = %s, \n", index++, watch->channel,
                    static_cast<int>(watch->actions), text ? text : "");
    }
    std::printf("\n");
}
