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

    // A cell of sheet 1 holding a value of the form (not available, error).
    void put_value(int row, int column, int form) {
        ASSERT_TRUE(set_cell_number(book, 1, row, column, 0, nullptr));
        CellValue v{};
        v.form = form;
        v.error.message = 89;
        store_cell_value(find_cell(book, 1, row, column), &v);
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
