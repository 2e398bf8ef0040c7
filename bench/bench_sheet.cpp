#include "bench/bench_sheet.h"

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
            std::string text = "=";
            text += address_text(row, column - columns / 2);
            if (row > 1) {
                text += '+';
                text += address_text(row - 1, column);
            }
            set_cell_formula(book, 1, row, column, 1, text.c_str(), attributes, nullptr);
        }
}
