// Excel calls that compute what the program's call of the same purpose
// computes for some values of their arguments only: AND and OR pass over
// the cells that hold no number and take any number but 0 as true (the
// program's AND of a range takes an empty cell, and numbers other than 0
// and 1, as unknown), ISNUMBER of an empty cell is FALSE (1 here), LOWER
// and UPPER of a number give its digits (the empty text here), PROPER
// capitalises after any character that is not a letter (after a blank only
// here), IRR and NPV pass over the cells of their range that hold no
// number (0 here), PRODUCT of no number is 0 (1 here), VALUE reads a text
// whole or not at all (its leading number here), DATE adds 1900 to a year
// below 1900, LARGE and SMALL take a fractional position upward, FIXED
// rounds halves away from zero and writes no "-0", PERCENTRANK cuts the
// rank to three digits, CONCATENATE writes the exponent of a number in
// upper case (lower case here). The token decoder reads such a call as the
// program's call and notes a check of the values it holds for. Once the
// file's cells are in (fileio/lotus_meaning.h, settle_lotus_formulas) a
// call with an equivalent formula reads as that formula where the check
// fails, any other formula keeps the value the file holds, counted in the
// open's message; a call whose check holds stays the program's call, so
// that the program's own formulas come back as they went out.
#pragma once
#include <string>
#include <vector>

enum class ExcelValueCheck {
    NO_TEXT,       // the argument (a cell reference) holds no text (an operator's operand)
    FILLED,        // the argument (a cell reference) is not an empty cell
    TEXT,          // the argument computes a text or is an empty cell
    PROPER,        // the program's PROPER of the argument is Excel's
    NUMBERS_ONLY,  // every cell of the range holds a number, but for empty cells after the last that does
    SOME_NUMBER,   // one of the arguments (cells, ranges) holds a number
    NUMBER_TEXT,   // a text the argument computes reads whole as a number (VALUE reads no more)
    LOGIC,         // the program's call (form) computes Excel's AND or OR (call) of the arguments
    DIGITS,        // each argument that computes a number has a text without exponent (a join's)
    SAME,          // the call as read (the one argument) computes what its equivalent (form) does
};

struct ExcelCallCheck {
    ExcelValueCheck kind;
    std::vector<std::string> arguments;  // formula texts, as the decoder writes them
    std::string call;                    // Excel's name of the call, for the reason
    std::string form;                    // a formula text, as the kind says
    int message;                         // not 0: the reason is this message's text with call (an operation)
};

// Settles the check at the cell (1-based row) of the formula text (its
// "=" first, the program's syntax), with the workbook's cells as they are:
// "" when the formula computes Excel's value, perhaps with a call replaced
// by its equivalent in the text; else the reason it does not (Excel's name
// of the call). Runs in the reader's Lotus mode.
std::string settle_excel_check(int workbook, int sheet, int row, int column, const ExcelCallCheck& check,
                               std::string* formula);

// The text PROPER gives in Excel: a letter after a letter in lower case,
// any other letter in upper case (letters of ISO 8859-1).
std::string excel_proper(const std::string& text);
