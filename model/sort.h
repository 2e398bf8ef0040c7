// Sorting the rows of a range on one sheet by up to five key columns. The
// cells of each row move to the row's new place; with update references,
// formula references (and names) that point into the sorted rows follow
// their rows. The permutation is kept by the undo step, whose undo applies
// its inverse.
//
// Order of one key, ascending: texts (by the request's collation), then
// numbers, then every other value (errors, "not available", charts,
// pictures) as equals, then blanks. Descending reverses texts and numbers;
// other values and blanks stay last. Rows equal in every key keep their
// order. Key formulas not computed yet (As Needed) are computed first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "model/range_util.h"

struct CellRecord;

constexpr int SORT_MAX_KEYS = 5;

struct SortRequest {
    int32_t workbook;
    RangeRef range;                // both corners on one sheet
    const int32_t* key_columns;    // [5]: primary key column first; a negative entry ends the list
    const uint32_t* ascending;     // [5]: 1 ascending, 0 descending
    int32_t case_order;            // for text keys, as build_collation_table takes it
    int32_t accent_order;
    int32_t update_references;     // 1: references into the sorted rows follow their rows
    int32_t record_undo;           // 1: check protection and record an undo step
};

// One sorted row: where it comes from and where it goes.
struct RowPermutationEntry {
    int32_t source_row;
    int32_t target_row;
};

// 1 sorted (or nothing to sort), 0 refused: an ascending flag above 1, a
// range over two sheets, or (with record undo at protection levels 1 and 2)
// a protected cell in the range, reported in a message dialog titled "Sort".
int sort_range(SortRequest request);
// Applies the inverse of the permutation kept in the newest undo step (a
// sort step), with the sort's update-references setting, and recalculates.
// A sort without updates keeps in its step each formula it shifted, as it
// was; its undo leaves the formulas alone and puts those back.
// Called by undo_last_step, which frees the step. 1.
int undo_sort(int workbook);
// Moves the cells of each row of the range (first row to last row, columns
// and sheets words) to its target row; the permutation holds one entry per
// row, ordered by source row. Format-only cells move with their rows. With
// update: every CELL operand into the rows (inside the range's columns),
// every range operand of one such row, and every name of one such row get
// the target row. Without: the formulas inside the range shift their
// relative row references by their own displacement.
void permute_rows(int workbook, int first_row, int last_row, uint32_t columns, uint32_t sheets,
                  const RowPermutationEntry* permutation, int update_references);
// One key's comparison of two cells (null, format-only and alias cells are
// blank), before the direction is applied: the result, negated for a
// descending key, gives the order above. -1, 0 or 1. Texts compare under the
// active collation table.
int compare_sort_cells(const CellRecord* a, const CellRecord* b, int ascending);
// The cell's text (heap, inline or repeat text) with its backslash escapes
// decoded, into out (terminated); empty for a cell without text. Returns out.
char* sort_cell_text(const CellRecord* cell, char* out, size_t out_size);
