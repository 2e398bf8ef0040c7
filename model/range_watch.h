// Watched ranges: a list of watched ranges per workbook and the hooks that
// the editing operations, the views and the file commands call with a set of
// WatchAction bits describing what happened. A notification is kept on each
// watch that wants one of its bits and whose range it concerns, until the
// watcher takes it (take_range_watch_actions); a workbook nobody watches
// costs the hooks nothing but the walk of an empty list.
#pragma once
#include <cstdint>

#include "model/range_util.h"

// What happened, as passed to the hooks.
enum WatchAction : int {
    WATCH_CELL_INPUT = 0x1,
    WATCH_COPY = 0x2,
    WATCH_MOVE = 0x4,
    WATCH_CLEAR = 0x8,
    WATCH_INSERT_ROWS = 0x10,
    WATCH_DELETE_ROWS = 0x20,
    WATCH_INSERT_COLUMNS = 0x40,
    WATCH_DELETE_COLUMNS = 0x80,
    WATCH_CURSOR_CLICK = 0x100,     // cursor moved by a click
    WATCH_VISIBLE_AREA = 0x200,     // the visible area changed; the range is the area shown
    WATCH_SORT = 0x400,
    WATCH_INSERT_SHEETS = 0x800,
    WATCH_DELETE_SHEETS = 0x1000,
    WATCH_UNDO = 0x4000,            // added to the bits of an action that undo caused
    WATCH_SHEET_RENAMED = 0x80000,
    WATCH_IMPORT = 0x400000,
    WATCH_FILE_WRITTEN = 0x1000000,
    WATCH_SAVE = WATCH_FILE_WRITTEN,
    WATCH_EXPORT = 0x4000000,
    WATCH_PRINT = 0x8000000,
    WATCH_QUIT = 0x40000000,        // file saved or closed: the workbook goes away
};

// One entry of a workbook's watch list (Workbook::watched_ranges).
struct WatchedRange {
    WatchedRange* next;
    RangeRef range;
    RangeRef* visible_part;  // owned: the part of the range in the visible area, or null
    uint32_t actions;        // WatchAction bits the watcher wants
    int32_t channel;         // the watcher's channel number
    uint32_t pending;        // bits of the notifications not yet taken by the watcher
};

// Watches the range (four words) for the action bits on the channel: merges
// the bits into the channel's entry of an equal range, else appends a new
// entry. The new entry's visible part is filled at the next change of the
// visible area. 1, or 0 when there is no such workbook.
int add_range_watch(int workbook, int action_bits, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets,
                    int channel);
// Removes every watch of the channel; returns how many were removed.
int remove_range_watches(int workbook, int channel);
// The bits of the notifications kept for the channel's watches since the last
// call, which clears them.
uint32_t take_range_watch_actions(int workbook, int channel);
// Frees the workbook's whole watch list.
void free_range_watches(int workbook);

// The hook for something that happened to a range (four words): every watch
// that wants one of the bits and whose range meets the range keeps all the
// bits. With WATCH_VISIBLE_AREA the range is the area now shown and every
// watch's visible part is brought up to date. Returns 1.
int notify_range_watchers(int workbook, int action_bits, int32_t row1, int32_t row2, uint32_t columns,
                          uint32_t sheets);
// notify_range_watchers for sheets 1..3, rows 1..16383, columns 0..1023.
int notify_workbook_watchers(int workbook, int action_bits);
// The hook of the insert and delete workers and of undo: a block moved from
// the source range to the destination range (four words each). Every watch
// that wants one of the bits and meets either range keeps the bits. Returns 0.
int notify_block_shift_watchers(int workbook, int action_bits, int32_t src_row1, int32_t src_row2,
                                uint32_t src_columns, uint32_t src_sheets, int32_t dst_row1, int32_t dst_row2,
                                uint32_t dst_columns, uint32_t dst_sheets);

// Makes the watch's visible part the intersection of its range with the
// visible range (null when they do not meet).
void set_watch_visible_part(WatchedRange* watch, RangeRef visible);
// The same, returning 1 when the stored visible part changed (created,
// replaced or dropped), else 0.
int update_watch_visible_part(WatchedRange* watch, RangeRef visible);

// 1 when both ranges (four words each) have equal rows, columns and sheet
// numbers; the marks are ignored.
int ranges_equal_by_value(int32_t a_row1, int32_t a_row2, uint32_t a_columns, uint32_t a_sheets, int32_t b_row1,
                          int32_t b_row2, uint32_t b_columns, uint32_t b_sheets);
// 1 when a contains b, -1 when b contains a (and they differ), else 0.
int compare_range_containment(RangeRef a, RangeRef b);
// Moves each corner of the range that lies inside the block (its sheet, row
// and column all inside; marks ignored) by the offsets; 1 when a corner moved.
// The range is not normalized. A value pushed beyond what its field holds
// becomes a mark of invalidity (sheet 0, row 0, column 1024).
int shift_range_corners(RangeRef block, RangeRef* range, int sheet_offset, int row_offset, int column_offset);
// Lists the workbook's watches on standard output.
void dump_range_watches(int workbook);
