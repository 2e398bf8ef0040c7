/*
 * Fills a sheet through the cell setters, with formulas spelled out as text, and times single
 * formulas. A formula is compiled once and its nodes are then evaluated again and again, so
 * parsing stays out of the measured loop.
 */
#include "bench/bench_sheet.h"

#include "formula/expr_eval.h"
#include "formula/expr_parser.h"
#include "model/cell.h"
#include "model/range_util.h"
#include "model/cell_value.h"

std::string address_text(int row, int column) {
    const char* text = cell_address_text(row, column);
    return text ? text : "";
}

void fill_bench_sheet(int book, int rows, int columns, const CellAttributes* attributes) {
    for (int row = 1; row <= rows; ++row)
        for (int column = 0; column < columns / 2; ++column)
            set_cell_number(book, 1, row, column, row * 0.25 + column, attributes);
    for (int row = 1; row <= rows; ++row)
        for (int column = columns / 2; column < columns; ++column) {
            // Row 1 has no row above it, so its formulas read only the number. With 10 columns,
            // row 5 of column 5 gives "=A5+F4"; both cells it reads are already stored by then.
            std::string text = "=";
            text += address_text(row, column - columns / 2);
            if (row > 1) {
                text += '+';
                text += address_text(row - 1, column);
            }
            set_cell_formula(book, 1, row, column, 1, text.c_str(), attributes, nullptr);
        }
}

void time_formula(benchmark::State& state, int book, int sheet, int row, int column, const char* text,
                  int64_t items_per_iteration) {
    CompiledFormula formula;
    if (!compile_formula(book, text, sheet, &formula)) {
        state.SkipWithError("the formula does not compile");
        return;
    }
    double result = 0;
    for (auto _ : state) {
        Value v;
        evaluate_formula(&v, book, sheet, row, column, formula.nodes, formula.root);
        result = v.tag == VAL_NUMBER ? static_cast<double>(v.number) : -static_cast<double>(v.error.code);
        // Freed in each iteration, after the result has been read out of it.
        free_value(&v);
    }
    state.counters["result"] = result;
    state.SetItemsProcessed(state.iterations() * items_per_iteration);
    clear_compiled_formula(&formula);
}
