#include "model/find.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/scan.h"

namespace {

bool has_value(const CellRecord* cell) {
    return cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_kind(cell) != CELL_ALIAS;
}

bool hidden(int workbook, const CellRecord* cell) {
    int format = cell_format(cell), places = cell_places(cell);
    if (format == NUMBER_FORMAT_DEFAULT) default_format(workbook, &format, &places);
    return format == NUMBER_FORMAT_HIDDEN;
}

// The pattern's own program is the current one again.
bool restore_program(SearchCriterion* criterion) {
    if (re_program_valid() && std::memcmp(re_program(), criterion->program, RE_PROGRAM_SIZE) == 0) return true;
    return re_compile(criterion->pattern) == nullptr;
}

// The first position of the box in the search's order: its first cell
// forwards, its last backwards.
void first_position(const SearchState& state, const RangeRef& box, int* row, int* column) {
    *row = state.backwards ? box.row2 : box.row1;
    *column = state.backwards ? box.col2 : box.col1;
}

// Moves (row, column) to the position of the box that comes next after it
// in the search's order (by rows: across each row, then the next row; by
// columns: down each column, then the next column; backwards the reverse).
// The position may lie outside the box; false when no position of the box
// comes after it.
bool next_in_box(const SearchState& state, const RangeRef& box, int* row, int* column) {
    int* inner = state.by_columns ? row : column;
    int* outer = state.by_columns ? column : row;
    const int inner1 = state.by_columns ? box.row1 : box.col1, inner2 = state.by_columns ? box.row2 : box.col2;
    const int outer1 = state.by_columns ? box.col1 : box.row1, outer2 = state.by_columns ? box.col2 : box.row2;
    if (!state.backwards) {
        if (*outer > outer2) return false;
        if (*outer < outer1) {
            *outer = outer1;
            *inner = inner1;
        } else if (*inner < inner1) {
            *inner = inner1;
        } else if (*inner >= inner2) {
            if (*outer == outer2) return false;
            ++*outer;
            *inner = inner1;
        } else {
            ++*inner;
        }
        return true;
    }
    if (*outer < outer1) return false;
    if (*outer > outer2) {
        *outer = outer2;
        *inner = inner2;
    } else if (*inner > inner2) {
        *inner = inner2;
    } else if (*inner <= inner1) {
        if (*outer == outer1) return false;
        --*outer;
        *inner = inner2;
    } else {
        --*inner;
    }
    return true;
}

// The part of each sheet of the searched range that holds cells, so that
// the walk skips what cannot match.
struct SearchedSheets {
    int first = 0, last = 0;       // the range's sheets
    std::vector<RangeRef> boxes;   // per sheet first .. last
    std::vector<char> used;        // 1: the sheet has cells inside the range
    long positions = 0;            // positions of every box together

    const RangeRef& box(int sheet) const { return boxes[static_cast<size_t>(sheet - first)]; }
    bool has_cells(int sheet) const { return used[static_cast<size_t>(sheet - first)] != 0; }
};

SearchedSheets searched_sheets(int workbook, const RangeRef& range) {
    SearchedSheets sheets;
    sheets.first = range_sheet1(range);
    sheets.last = range_sheet2(range);
    for (int sheet = sheets.first; sheet <= sheets.last; ++sheet) {
        RangeRef box = range;
        box.sheet1 = box.sheet2 = static_cast<uint16_t>(sheet);
        const bool used = clip_to_sheet_used_range(workbook, sheet, &box) != 0;
        sheets.boxes.push_back(box);
        sheets.used.push_back(used ? 1 : 0);
        if (used) sheets.positions += static_cast<long>(box.row2 - box.row1 + 1) * (box.col2 - box.col1 + 1);
    }
    return sheets;
}

}  // namespace

int prepare_criterion(int workbook, int sheet, int formula, const char* text, int case_order, int accent_order,
                      int parse_error, SearchCriterion* criterion) {
    std::memset(criterion, 0, sizeof *criterion);
    criterion->condition.root = criterion->condition.constraint_root = criterion->condition.reference_list_head = -1;
    criterion->formula = formula ? 1 : 0;
    criterion->sheet = sheet;
    criterion->fold_case = case_order == 2;
    criterion->fold_accents = accent_order == 2;
    if (formula) {
        build_collation_table(criterion->collation, accent_order, case_order);
        const std::string source = std::string("=") + (text ? text : "");
        return compile_formula(workbook, source.c_str(), sheet, &criterion->condition) ? 0 : parse_error;
    }
    criterion->pattern = QLstrdup(text ? text : "");
    if (re_compile(criterion->pattern) != nullptr) return FN_ERR_REGEX;
    std::memcpy(criterion->program, re_program(), RE_PROGRAM_SIZE);
    return 0;
}

int criterion_matches(int workbook, SearchCriterion* criterion, CellRecord* cell, int* error) {
    if (error) *error = 0;
    if (!has_value(cell)) return 0;
    if (criterion->formula) {
        if (!criterion->condition.nodes) return 0;
        const uint8_t* saved = set_collation_table(criterion->collation);
        const int holds = evaluate_condition(workbook, cell->sheet, cell->row, cell->column,
                                             criterion->condition.nodes, criterion->condition.root);
        set_collation_table(saved);
        if (!holds && error) *error = last_formula_error();
        return holds;
    }
    // The text first: showing a formula not yet computed may compile
    // another pattern.
    const std::string text = cell_display_text(workbook, cell, nullptr);
    if (!restore_program(criterion)) return 0;
    return re_exec_folded(text.c_str(), criterion->fold_case, criterion->fold_accents);
}

void release_criterion(SearchCriterion* criterion) {
    clear_compiled_formula(&criterion->condition);
    QLfree(criterion->pattern);
    criterion->pattern = nullptr;
}

// The search runs through every sheet of the range: forwards from the first
// sheet to the last, backwards from the last to the first, each sheet in
// the order of its rows or columns; past the end of the last sheet it
// wraps around to the start of the first (or stops, with stop at end).
int find_next_match(int workbook, SearchState* state) {
    if (!state) return 0;
    state->result = 0;
    state->message = 0;
    if (!workbook_by_number(workbook)) return 0;
    RangeRef range = state->range;
    range.sheet1 &= RANGE_SHEET_MASK;
    range.sheet2 &= RANGE_SHEET_MASK;
    if (range_sheet1(range) > range_sheet2(range)) std::swap(range.sheet1, range.sheet2);
    if (range.row1 > range.row2) std::swap(range.row1, range.row2);
    if (range.col1 > range.col2) std::swap(range.col1, range.col2);
    const SearchedSheets sheets = searched_sheets(workbook, range);
    if (sheets.positions == 0) return 0;
    const int start_sheet = state->backwards ? sheets.last : sheets.first;
    const int end_sheet = state->backwards ? sheets.first : sheets.last;
    const int sheet_step = state->backwards ? -1 : 1;

    int sheet = state->sheet, row = state->row, column = state->column;
    // Moves to the next position with cells around it: on in this sheet,
    // else to the first position of the next sheet that has cells. True
    // when that went past the end of the range and started again.
    auto advance = [&]() -> bool {
        if (sheets.has_cells(sheet) && next_in_box(*state, sheets.box(sheet), &row, &column)) return false;
        bool wrapped = false;
        do {
            if (sheet == end_sheet) {
                sheet = start_sheet;
                wrapped = true;
            } else {
                sheet += sheet_step;
            }
        } while (!sheets.has_cells(sheet));
        first_position(*state, sheets.box(sheet), &row, &column);
        return wrapped;
    };

    // From a position outside the range the search starts at the range's
    // first position (its last backwards) and examines it first; from one
    // inside, it steps away first.
    const bool inside = sheet >= sheets.first && sheet <= sheets.last && row >= range.row1 && row <= range.row2 &&
                        column >= range.col1 && column <= range.col2;
    bool examine = !inside;
    if (!inside) {
        sheet = start_sheet;
        while (!sheets.has_cells(sheet)) sheet += sheet_step;
        first_position(*state, sheets.box(sheet), &row, &column);
    }

    // A condition is compiled on the sheet it is evaluated on, so that its
    // references without a sheet name mean that sheet's cells, as in a
    // formula there. One that does not compile fails before any step.
    SearchCriterion criterion;
    int prepared_sheet = sheet;
    const int case_order = state->fold_case ? 2 : 0, accent_order = state->fold_accents ? 2 : 0;
    auto prepare = [&]() -> bool {
        const int message = prepare_criterion(workbook, prepared_sheet, state->criterion_kind == 1, state->criterion,
                                              case_order, accent_order, SEARCH_PARSE_ERR, &criterion);
        if (!message) return true;
        state->result = -1;
        state->message = message;
        return false;
    };
    if (prepare()) {
        for (long taken = 0; taken <= sheets.positions; ++taken) {
            if (!examine && advance() && state->stop_at_end) break;
            examine = false;
            CellRecord* cell = find_cell(workbook, sheet, row, column);
            if (!has_value(cell) || hidden(workbook, cell)) continue;
            if (prepared_sheet != sheet) {
                release_criterion(&criterion);
                prepared_sheet = sheet;
                if (!prepare()) break;
            }
            int error = 0;
            const int found = criterion_matches(workbook, &criterion, cell, &error);
            if (found || error) {
                state->sheet = sheet;
                state->row = row;
                state->column = column;
                state->result = found ? 1 : -1;
                state->message = found ? 0 : error;
                break;
            }
        }
    }
    release_criterion(&criterion);
    return state->result == 1 ? 1 : 0;
}

SearchState* new_search_state() { return static_cast<SearchState*>(QLcalloc(1, sizeof(SearchState))); }

SearchState* reset_search_state(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return nullptr;
    if (!book->search_state) {
        book->search_state = new_search_state();
    } else {
        QLfree(book->search_state->criterion);
        std::memset(book->search_state, 0, sizeof(SearchState));
    }
    return book->search_state;
}

SearchState* search_state(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? book->search_state : nullptr;
}

void free_search_state(SearchState* state) {
    if (!state) return;
    QLfree(state->criterion);
    QLfree(state);
}

void drop_search_state(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    free_search_state(book->search_state);
    book->search_state = nullptr;
}
