// A test on a workbook of its own, made before and freed after each test,
// with number cells put straight into its hash.
#pragma once
#include <gtest/gtest.h>

#include "model/cell.h"
#include "tests/support/cell_records.h"

struct WorkbookTest : ::testing::Test {
    int book = 0;
    Workbook* wb = nullptr;

    void SetUp() override {
        book = create_workbook();
        ASSERT_GT(book, 0);
        wb = workbook_by_number(book);
    }
    void TearDown() override {
        if (book) free_workbook(book);
    }

    CellRecord* put_number(int sheet, int row, int column, double value = 1) {
        return put_number_cell(book, sheet, row, column, value);
    }
};
