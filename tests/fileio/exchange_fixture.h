// A formula workbook (see formula_fixture.h) with a folder of its own for
// the files the test writes and reads, and short readers of its cells.
#pragma once
// The test framework before the X headers, whose macros clash with it.
#include "tests/formula/formula_fixture.h"

#include <cstdlib>
#include <string>

#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/scan.h"
#include "tests/support/file_text.h"

struct ExchangeTest : FormulaBookTest {
    std::string dir;

    void SetUp() override {
        FormulaBookTest::SetUp();
        wb->recalc_mode = 0;
        char pattern[] = "/tmp/qell-exchange-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
        FormulaBookTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // The range's four words, from its text on sheet 1.
    struct Words {
        int32_t row1, row2;
        uint32_t columns, sheets;
    };
    Words words(const char* range) {
        RangeRef r;
        EXPECT_TRUE(parse_range(book, range, 1, &r)) << range;
        return Words{r.row1, r.row2, range_columns_word(r), range_sheets_word(r)};
    }

    // "#<number>" for a number cell, the text of a text cell, "" for none.
    std::string at(int sheet, int row, int column, int of = 0) {
        CellRecord* c = find_cell(of ? of : book, sheet, row, column);
        if (!c) return "";
        if (cell_value_form(c) == VALUE_NUMBER) {
            char out[64];
            snprintf(out, sizeof out, "#%.15g", c->value.number);
            return out;
        }
        char out[4200];
        return copy_cell_text(c, out, sizeof out);
    }
};
