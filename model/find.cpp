#include "model/find.h"

#include <cstring>
#include <string>

#include "formula/expr_eval.h"
#include "model/cell.h"
#include "model/cell_text.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"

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

// One step through the range from (row, column), wrapping around at its
// end; true when the step wrapped.
bool step(const SearchState& state, const RangeRef& r, int* row, int* column) {
    int* inner = state.by_columns ? row : column;
    int* outer = state.by_columns ? column : row;
    const int inner1 = state.by_columns ? r.row1 : r.col1, inner2 = state.by_columns ? r.row2 : r.col2;
    const int outer1 = state.by_columns ? r.col1 : r.row1, outer2 = state.by_columns ? r.col2 : r.row2;
    if (!state.backwards) {
        if (++*inner <= inner2) return false;
        *inner = inner1;
        if (++*outer <= outer2) return false;
        *outer = outer1;
        return true;
    }
    if (--*inner >= inner1) return false;
    *inner = inner2;
    if (--*outer >= outer1) return false;
    *outer = outer2;
    return true;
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

int find_next_match(int workbook, SearchState* state) {
    if (!state) return 0;
    state->result = 0;
    state->message = 0;
    RangeRef r = state->range;
    r.sheet1 &= RANGE_SHEET_MASK;
    r.sheet2 &= RANGE_SHEET_MASK;
    const bool on_range_sheet = state->sheet >= range_sheet1(r) && state->sheet <= range_sheet2(r);
    const int sheet = on_range_sheet ? state->sheet : state->backwards ? range_sheet2(r) : range_sheet1(r);
    if (!workbook_by_number(workbook) || !clip_to_sheet_used_range(workbook, sheet, &r)) return 0;

    SearchCriterion criterion;
    const int case_order = state->fold_case ? 2 : 0, accent_order = state->fold_accents ? 2 : 0;
    if (const int message = prepare_criterion(workbook, sheet, state->criterion_kind == 1, state->criterion,
                                              case_order, accent_order, SEARCH_PARSE_ERR, &criterion)) {
        release_criterion(&criterion);
        state->result = -1;
        state->message = message;
        return 0;
    }

    int row = state->row, column = state->column;
    const bool inside = on_range_sheet && row >= r.row1 && row <= r.row2 && column >= r.col1 && column <= r.col2;
    if (!inside) {
        row = state->backwards ? r.row2 : r.row1;
        column = state->backwards ? r.col2 : r.col1;
    }
    const long positions = static_cast<long>(r.row2 - r.row1 + 1) * (r.col2 - r.col1 + 1);
    bool examine = !inside;
    for (long taken = 0; taken <= positions; ++taken) {
        if (!examine && step(*state, r, &row, &column) && state->stop_at_end) break;
        examine = false;
        CellRecord* cell = find_cell(workbook, sheet, row, column);
        if (!has_value(cell) || hidden(workbook, cell)) continue;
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
