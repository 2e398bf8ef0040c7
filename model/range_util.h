// Range references: the 16-byte record every part of the system uses to name
// a cell or a block of cells over one or more sheets.
#pragma once
#include <cstdint>

struct RangeRef {
    int32_t row1;     // first row, 1..16383
    int32_t row2;     // last row, 1..16383
    uint16_t col1;    // first column, 0..1023
    uint16_t col2;    // last column, 0..1023
    uint16_t sheet1;  // bits 0-11 sheet; 0x1000 row abs, 0x2000 column abs, 0x4000 sheet abs, 0x8000 single cell
    uint16_t sheet2;  // bits 0-11 sheet; 0x1000, 0x2000, 0x4000 absolute marks of corner 2
};
static_assert(sizeof(RangeRef) == 16, "RangeRef is a 16-byte record");

constexpr uint16_t RANGE_SHEET_MASK = 0x0fff;
constexpr uint16_t RANGE_ROW_ABS = 0x1000;
constexpr uint16_t RANGE_COL_ABS = 0x2000;
constexpr uint16_t RANGE_SHEET_ABS = 0x4000;
constexpr uint16_t RANGE_SINGLE_CELL = 0x8000;

// Fixed limits of a workbook.
constexpr int MAX_SHEETS = 3;
constexpr int MAX_ROWS = 16383;
constexpr int MAX_COLUMNS = 1024;  // columns 0..1023
