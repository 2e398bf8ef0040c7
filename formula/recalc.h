// Recalculation: every operation that changes cells records the changed area
// in the workbook's changed-range list and asks for a recalculation, which
// marks the formula cells that must be recomputed and brings them up to date
// in natural order (every formula after the formulas it reads), or with the
// As Needed method only as cells are shown or read; optionally the pass is
// repeated up to the iteration limit while constraints are checked. Then the
// charts whose data changed are redrawn and the list is dropped.
#pragma once
#include <cstdint>

#include "model/range_util.h"

struct CellRecord;
struct CellPool;

// One entry of a workbook's changed-range list (in the order added, no two
// equal).
struct ChangedRange {
    ChangedRange* next;
    RangeRef range;
};

// Bits of a workbook's recalculation pass flags.
enum RecalcPassFlag : int {
    RECALC_RUNNING = 0x01,    // a recalculation runs
    RECALC_FORCED = 0x02,     // recalc_now runs
    RECALC_ITERATING = 0x40,  // second and later passes of an iterated recalculation
};

// Appends a copy of the range unless an equal one (ranges_equal) is listed.
void add_changed_range(int workbook, RangeRef range);
// Frees the list.
void clear_changed_ranges(int workbook);
// 1 when the list is not empty.
int has_changed_ranges(int workbook);

// Recalculates by the workbook's settings; 1, or 0 in manual mode (where the
// changed-range list is only dropped).
int recalc_workbook(int workbook);
// recalc_workbook with the mode taken as automatic for the call.
int recalc_now(int workbook);
// recalc_workbook, except that a formula cell inside a changed range is not
// made dirty for that reason alone (it was just evaluated by the caller).
int recalc_dependents(int workbook);
// One pass; returns the number of constraint violations found (0 when
// constraint checking is off).
int recalc_pass(int workbook);
// 1 when the formula cell must be recomputed in this pass.
int depends_on_changes(int workbook, const CellRecord* cell);
// Brings one formula cell up to date in natural order, its precedents first.
// The walk keeps its own stack on the heap, so chains of any length work.
void update_formula_cell(int workbook, CellRecord* cell);
// The number of hashed cells of the pool, not holding an error, whose
// constraint is violated.
int count_constraint_violations(int workbook, CellPool* pool);
// The workbook's pass flags (RecalcPassFlag bits).
int recalc_pass_flags(int workbook);
