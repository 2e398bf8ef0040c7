// Undo: every editing operation that changes cells records one step before
// it changes anything, and hands the cells it removes or replaces to that
// step instead of freeing them; undo_last_step takes back the newest step.
// Each workbook keeps its own list, newest first, of at most
// maximumUndoLevels steps. There is no redo.
#pragma once
#include <cstdint>
#include <functional>

#include "model/cell_size.h"
#include "model/range_util.h"

struct CellRecord;
struct FormatUndoMemo;
struct GraphRangeUndoMemo;
struct Overlay;
struct OverlayUndoMemo;
struct Workbook;
struct RowPermutationEntry;
struct SheetRecord;
struct UndoSideTables;

// Kinds of undo step 0..15 (0: nothing to undo); the Edit menu's Undo entry
// has one label per kind.
constexpr int UNDO_KIND_COUNT = 16;

enum UndoKind : int {
    UNDO_NONE = 0,
    UNDO_EDIT = 1,
    UNDO_MOVE = 2,
    UNDO_COPY = 3,
    UNDO_CLEAR = 4,
    UNDO_SHEET_INSERT = 5,
    UNDO_ROW_INSERT = 6,
    UNDO_COLUMN_INSERT = 7,
    UNDO_SHEET_DELETE = 8,
    UNDO_ROW_DELETE = 9,
    UNDO_COLUMN_DELETE = 10,
    UNDO_PASTE = 11,
    UNDO_EXTRACT = 12,
    UNDO_SORT = 13,
    UNDO_GOAL_SEEK = 14,
    UNDO_FORMAT = 15,  // cell attributes or notes changed, the values left alone
};

// What record_undo_step is asked for: the kind and two ranges whose meaning
// depends on it (see record_undo_step).
struct UndoRequest {
    int workbook;
    int kind;
    RangeRef a;
    RangeRef b;
};

// One step; allocated zeroed, owned by the workbook's list.
struct UndoRecord {
    UndoRecord* next;              // older step
    uint32_t kind;                 // UndoKind
    RangeRef source;               // first range of the step
    RangeRef target;               // the range to clear or to restore
    char* sheet_name;              // sheet delete: name of the first deleted sheet, owned
    Overlay* overlays;             // sheet delete: overlays removed with the sheets
    int32_t sheet_count;           // sheet delete: sheets deleted, negative when every sheet went
    int32_t width_count;           // column delete: saved widths
    int32_t height_count;          // row delete: saved heights
    uint32_t update_references;    // sort: the update-references flag
    DimensionList row_dimensions;  // sheet delete: the first deleted sheet's lists
    DimensionList column_dimensions;
    int16_t* widths;               // column delete: stored width (-1 default) per column, owned
    int16_t* heights;              // row delete: stored height per row, owned
    uint8_t* column_breaks;        // column delete: page-break flag per column, owned
    uint8_t* row_breaks;           // row delete: page-break flag per row, owned
    RowPermutationEntry* permutation;  // sort: source and target row of each row, owned
    uint32_t saved_cells;          // handle of the newest cell taken out, chained through
                                   // the records' hash links; 0 when none
    uint32_t format_cells_kept;    // paste: the target's format-only cells were saved whole, so
                                   // Undo may take away every format-only cell of the target
    SheetRecord* deleted_sheets;   // sheet delete: the deleted sheets' records whole, owned
    int32_t deleted_sheet_count;
    UndoSideTables* side_tables;   // move, inserts, deletes, sort: the range attributes, name ranges
                                   // and print range as they were before, owned
    uint32_t cells_at_recalc;      // move, inserts, deletes, sort: the saved cells' head once the
                                   // operation had put every cell in place; the cells saved after
                                   // it (results spilled over them by a recalculation) stand
                                   // where the operation left the workbook
    int32_t recalc_marked;         // cells_at_recalc is set
    OverlayUndoMemo* overlay_memo; // sheet, row and column deletes and inserts: the places of the saved
                                   // overlays in the list, the anchored corners put on an edge; owned
    GraphRangeUndoMemo* graph_memo; // move, inserts, deletes: the graphs' range texts the operation
                                    // rewrote, as they were and as it left them; owned
    FormatUndoMemo* format_memo;   // format: the attributes and notes the command changed, as
                                   // they were, and the format-only cells it made; owned
    UndoRecord* trimmed;           // the oldest steps trimmed away to make room for this one, kept
                                   // while it is the newest, so that cancel_undo_step can put them
                                   // back; freed when the next step is recorded; owned
};

// Opens a new step of the request's kind (kind 0, or a kind above 15, only
// stops cell saving): the list is trimmed first, cell saving switched on,
// the ranges filled by the kind:
//   edit, clear, goal seek:      target = a
//   format:                      target = a (run_format_command fills the rest)
//   move, the inserts, deletes:  source = a, target = b
//   copy:                        source = a, target = copy_destination_range(a, b)
//   paste, extract:              target = b
//   sort:                        source = a
// A row (column) delete also saves the stored sizes and page breaks of the
// a.row1 - b.row1 deleted rows from b.row1 on; a sort saves no cells. A move,
// insert or delete keeps a copy of the range attributes, the ranges of the
// names and the print range, which its undo puts back as they were (the
// names and the print range where they still hold what the operation left,
// note_undo_step_end).
void record_undo_step(UndoRequest request);
// Records an edit step over the one cell (a typed entry, a picture or a
// chart put in its place) and keeps old, the cell there now (null when
// there is none), for its undo. Returns the cell's range.
RangeRef record_cell_edit_step(int workbook, int sheet, int row, int column, CellRecord* old);
// Runs change, a command that sets attributes or notes of the cells of the
// range (the range attribute lists, the workbook's default attributes, the
// unprotected box with them) and no value, as one undo step of kind format.
// What change may alter is kept first: the attributes of every cell of the
// range (those under spill-over too), its notes, the attribute lists, the
// default attributes. Afterwards the step keeps only what changed; when
// nothing did, it is taken off again and the list is as it was. Its undo
// puts back the attributes and notes of the cells it changed, takes away
// the format-only cells the command made, puts back the attribute lists and
// each default that still holds what the command left (not one the cell
// defaults dialog set since), marks the spill-over for laying out again and
// repaints.
void run_format_command(int workbook, RangeRef range, const std::function<void()>& change);
// Takes the newest step off the list without reversing it (it was recorded
// for an operation that then changed nothing) and stops cell saving: the
// list is as it was before that step was recorded, the oldest steps trimmed
// away for it back at its end. The Undo entry shows the kind of the step now
// newest.
void cancel_undo_step(int workbook);
// Takes the cell out of the hash and, unless it is an alias cell, puts it at
// the head of the newest step's saved cells. An alias is deleted instead, and
// the format-only cell it covered is kept in its place. Null is allowed.
void keep_cell_for_undo(int workbook, CellRecord* cell);
// Puts a cell that the caller has already taken out of the hash at the head
// of the newest step's saved cells; an alias cell is freed instead.
void chain_cell_for_undo(int workbook, CellRecord* cell);
// Notes in the newest step that the position was empty before a matrix
// result spilled into it: undoing the step empties it again. The note is a
// record of the alias kind, which the saved cells hold for nothing else.
void keep_empty_position_for_undo(int workbook, int sheet, int row, int column);
// Saves a copy of every format-only cell of the range in the newest step
// (the cells stay; the spill-over over the range is taken down, so that
// those it covered are saved too) and marks the step, so that its Undo
// takes away the format-only cells the operation wrote and gives these back.
void keep_format_only_cells_for_undo(int workbook, RangeRef range);
// The newest step keeps the range attribute lists as they are (once), so
// that its Undo puts them back: an entry that gives its cell a format kept
// in the lists (a typed date or time) changes them.
void keep_attribute_lists_for_undo(int workbook);
// The newest step's operation (a move, insert, delete or sort) has ended:
// the step notes the ranges of the names and the print range as the
// operation left them. Its undo puts back only those that still hold that;
// one a later command set (the named range dialog, the printer options)
// stays the user's, moved by the reversal with its cells as any reference.
void note_undo_step_end(int workbook);
// Marks the newest step (when cells are being saved for it and it has no
// mark yet) at the first recalculation after its operation has put every
// cell in place: what is saved from then on (cells results spilled over) is
// restored first, where it was taken from, before the operation itself is
// reversed. Recalculation marks; the block move and the sort mark as well.
void mark_undo_recalc(int workbook);
// Replaces the newest step's target range (four words).
void set_undo_range(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
// The newest step, null when the list is empty.
UndoRecord* newest_undo_step(int workbook);
// The newest step's kind, 0 when the list is empty.
int top_undo_kind(int workbook);
// Reverses and frees the newest step (see undo.cpp for the kinds reversed);
// with notify the range watchers hear of an undone edit.
void undo_last_step(int workbook, int notify);
// Reverses the newest step as undo_last_step does without telling the
// watchers, for an operation that failed after its step was recorded (an
// entry that does not parse), and puts back at the list's end the oldest
// steps trimmed away to make room for it: the list is as it was before.
void withdraw_undo_step(int workbook);
// Frees the oldest steps so that at most maximumUndoLevels - 1 remain (none
// when the setting is 1 or less).
void trim_undo_list(Workbook* book);
void free_undo_lists(int workbook);
void free_undo_record(UndoRecord* record);
// Puts every saved cell of the step back into the hash, deleting what now
// stands at its position; frees the dimension arrays.
void restore_saved_cells(int workbook, UndoRecord* record);
// Moves the step's saved overlays back into the workbook's list, each at
// the place it was taken from.
void restore_saved_overlays(int workbook, UndoRecord* record);
void free_undo_dimension_arrays(UndoRecord* record);
// The number of steps in the workbook's list.
int undo_step_count(int workbook);
