// Find: stepping through a range cell by cell, from a remembered position,
// to the next cell that satisfies a criterion: a formula condition
// evaluated at each cell, or a regular expression matched against the
// cell's display text, optionally without case and accents. Each workbook
// keeps one search state, which Find Next and Find Previous reuse.
//
// Also here the criterion itself, which Extract shares.
#pragma once
#include <cstdint>

#include "formula/expr_parser.h"
#include "model/qlstring.h"
#include "model/range_util.h"
#include "model/regex.h"

struct CellRecord;

struct SearchState {
    RangeRef range;         // the range searched
    int32_t sheet;          // current position
    int32_t row;
    int32_t column;
    int32_t by_columns;     // 1: down each column, then the next column; 0: across each row
    int32_t backwards;      // 1: towards the range's first cell
    int32_t criterion_kind; // 1: formula condition; otherwise a regular expression
    int32_t fold_case;      // 1: letters compare without case
    int32_t fold_accents;   // 1: letters compare without accents
    char* criterion;        // the condition without its leading "=", or the pattern; owned
    int32_t result;         // 1 found, 0 no match, -1 error
    int32_t message;        // message number of an error
    int32_t stop_at_end;    // 1: stop at the end of the range instead of wrapping around
};

// 1 when a matching cell was found (its position stored, result 1); 0 when
// there is none (result 0) or on an error (result -1 and the message
// number: SEARCH_PARSE_ERR for a condition that does not compile,
// FN_ERR_REGEX for a bad pattern, a formula error met at a cell, the
// position then moved to that cell). The search goes through every sheet of
// the range: forwards from the first to the last, backwards from the last
// to the first, wrapping around past the end of the range unless stop at
// end is set.
int find_next_match(int workbook, SearchState* state);
// A zeroed state from QLcalloc.
SearchState* new_search_state();
// The workbook's state, created on first use; an existing one has its
// criterion freed and every field cleared. Null for no such workbook.
SearchState* reset_search_state(int workbook);
// The workbook's state or null.
SearchState* search_state(int workbook);
// Frees the criterion text and the state; null is allowed.
void free_search_state(SearchState* state);
// Frees the workbook's state and forgets it (when the workbook is freed).
void drop_search_state(int workbook);

// A prepared criterion. A condition keeps its compiled formula and the
// collation table active while it is evaluated. A pattern keeps its own
// copy of the compiled program: the program is process-wide, and showing a
// formula not yet computed can run a REGEX built-in (or a time reading) that
// compiles another; the pattern is compiled again whenever that happened.
struct SearchCriterion {
    int formula;  // 1 condition, 0 pattern
    int sheet;
    CompiledFormula condition;
    uint8_t collation[COLLATION_TABLE_SIZE];
    char* pattern;  // owned
    unsigned char program[RE_PROGRAM_SIZE];
    int fold_case;
    int fold_accents;
};

// Prepares the criterion on the sheet. case_order and accent_order (0 or 2)
// give the collation of a condition; a pattern folds case when case_order
// is 2 and accents when accent_order is 2. 0 on success, else the message
// number: parse_error when the condition does not compile, FN_ERR_REGEX for
// a bad pattern. Release it in both cases.
int prepare_criterion(int workbook, int sheet, int formula, const char* text, int case_order, int accent_order,
                      int parse_error, SearchCriterion* criterion);
// 1 when the cell (existing, neither format-only nor an alias) satisfies the
// criterion, 0 when not; a condition whose evaluation fails gives 0 and
// *error (when given) the formula error's message number.
int criterion_matches(int workbook, SearchCriterion* criterion, CellRecord* cell, int* error);
void release_criterion(SearchCriterion* criterion);
