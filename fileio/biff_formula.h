// Excel formula tokens (BIFF3 to BIFF5, reverse Polish) turned into formula
// texts in the program's Lotus-compatible spelling: "@" before functions,
// ".." between the corners of a range, sheet parts as a quoted name and
// ".". Excel functions whose arguments differ in order, origin or sign from
// the program's function of the same purpose are rewritten so that the
// program computes the same value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/xls_meaning.h"

// One row of the Excel function table: the program's name for Excel
// function number n (compared and written upper-cased), the fixed argument
// count and the kind ('f' fixed count, 'v' variable, 0 unmarked).
struct BiffFunction {
    const char* name;
    int number;
    int count;
    char kind;
};

constexpr int BIFF_FUNCTION_COUNT = 357;
constexpr int EXCEL_ADD_IN_COUNT = 87;

// The row of function number n; numbers beyond the table act as an "Unk" row.
const BiffFunction& biff_function(int n);
// The analysis add-in functions, in Excel's order.
extern const char* const ExcelAddInNames[EXCEL_ADD_IN_COUNT];

// A form the compiler writes for a program function that Excel computes
// otherwise under the same name: the text the decoder gives for it, whose
// words "x_" (a letter and "_") stand for the call's arguments, and the
// program's call it reads as.
struct ExcelForm {
    const char* name;
    const char* decoded;
    const char* call;
};
const std::vector<ExcelForm>& excel_forms();

// What a decoding tells the reader besides the text.
struct BiffFormulaMeaning {
    // The text holds a "&" or a comparison whose meaning in the file turns
    // on what its operands hold (a text, a number, nothing), which the
    // tokens do not tell: judged once the file's cells are in
    // (fileio/lotus_meaning.h, settle_lotus_formulas).
    bool operators_to_judge = false;
    // Of tokens that do not decode because Excel computes a call otherwise
    // than any formula of the program: the call's name in Excel.
    std::string computed_otherwise;
    // The calls read as the program's that compute Excel's value only for
    // some values of their arguments: checked once the cells are in.
    std::vector<ExcelCallCheck> checks;
    // Given by the caller: a look at cells that it settles as the formula
    // is read (the cells are in, and the look holds) is not noted.
    bool (*look_holds)(const void* caller, ExcelValueCheck kind, const ExcelCells& cells) = nullptr;
    const void* caller = nullptr;
};

// The formula text of the tokens (length bytes, or up to a token byte 0)
// into out. Row (1-based) and column are the cell relative tokens of a
// shared formula count from. 1 when the tokens decode to exactly one
// expression; 0 when they do not (a token or call short of its operands or
// of its bytes, a name that does not exist, a 3-D reference to a sheet a
// one-sheet import leaves out, an Excel call the program has no formula
// for): the reader keeps the cached value then.
int biff_formula_text(int workbook, int version, int row, int column, const uint8_t* tokens, size_t length,
                      std::string* out, BiffFormulaMeaning* meaning = nullptr);
// The text of an Excel error code ("BOOLERR" for an unknown code).
const char* biff_error_text(int code);
// "A".."IV" for columns 0..255.
std::string biff_column_letters(int column);
// A cell reference from a BIFF row word (bits 0-13 row, 14 column
// relative, 15 row relative) and column: "$" before each absolute part.
std::string biff_reference_text(unsigned row_word, int column);
std::string biff_area_text(unsigned row_word1, unsigned row_word2, int column1, int column2);
