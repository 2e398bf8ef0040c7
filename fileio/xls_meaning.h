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
// upper case (lower case here), FREQUENCY takes its bins in any order (in
// ascending order here). The token decoder reads such a call as the
// program's call and notes a check of the values it holds for. Once the
// file's cells are in (fileio/lotus_meaning.h, settle_lotus_formulas) a
// call with an equivalent formula reads as that formula where the check
// fails, any other formula keeps the value the file holds, counted in the
// open's message; a call whose check holds stays the program's call, so
// that the program's own formulas come back as they went out.
//
// Beside the calls, what Excel does with the values of cells:
// - A text in a number's place (an operand of arithmetic, a number
//   argument) is read as the number, date or time it spells; the program
//   takes a text there as 0. A formula whose operand holds such a text
//   keeps the file's value; a text that spells no number gives Excel's
//   #VALUE!, which the user sees.
// - A label the reader stores as a number (a label of digits, "12") is a
//   text to Excel: above every number in an ordering, unequal to a
//   number, passed over by the calls that take numbers from cells and
//   ranges (SUM, AVERAGE, MAX, ...), not a number to ISNUMBER.
// - A number joins by "&" as its digits (the general format), where
//   STRCAT of a cell writes the text the cell shows.
// - Excel counts 1900 as a leap year: its serials before 1 March 1900 are
//   one day later than the program's, 60 being its 29 February 1900. DAY,
//   MONTH and YEAR of such a serial read through the program's serial of
//   the same day.
// Most such checks look at cells the tokens name (a reference, an area, a
// name of the workbook): the reader decides them by a look at the cells
// once they are in (excel_look_at_cells), cheaply, and notes for settling
// only the formulas whose look does not hold.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

enum class ExcelValueCheck {
    NO_TEXT,       // the argument (a cell) holds no text, nor a label stored as a number (an ordered operand)
    FILLED,        // the argument (a cell reference) is not an empty cell
    TEXT,          // the argument computes a text or is an empty cell
    PROPER,        // the program's PROPER of the argument is Excel's
    NUMBERS_ONLY,  // every cell of the range holds a number, but for empty cells after the last that does
    SOME_NUMBER,   // one of the arguments (cells, ranges) holds a number
    NUMBER_TEXT,   // a text the argument computes reads whole as a number (VALUE reads no more)
    LOGIC,         // the program's call (form) computes Excel's AND or OR (call) of the arguments
    DIGITS,        // each argument that computes a number has a text without exponent (a join's)
    SAME,          // the call as read (the one argument) computes what its equivalent (form) does
    NUMBER_OPERAND,  // the argument (a number to Excel) computes no text that spells a number
    NO_LABEL,        // no cell of the argument's cells is a label the reader stored as a number
    SHOWN_DIGITS,    // a number the argument (a cell) holds shows as a join writes it, in digits
    ASCENDING,       // the numbers of the range (FREQUENCY's bins) are in ascending order
    EARLY_SERIAL,    // as SAME, for a call that differs for a serial before 1 March 1900 (in the cell) only
    REFUSED,         // never holds: Excel reads the argument otherwise (a text in a number's place)
    OWN_READING,     // the formula read as Excel computes it: the program's own reading of the
                     // tokens (the one argument) where the file's value says so
};

// The cells a check looks at, as the tokens name them: a cell, an area, a
// 3-D reference, a name of the workbook. Rows 1-based; sheet 0 is the
// formula's own sheet.
struct ExcelCells {
    bool named = false;  // false: the piece names no cells the tokens tell
    int sheet1 = 0, sheet2 = 0;
    int row1 = 0, row2 = 0;
    int column1 = 0, column2 = 0;
    bool single() const { return named && sheet1 == sheet2 && row1 == row2 && column1 == column2; }
};

struct ExcelCallCheck {
    ExcelValueCheck kind;
    std::vector<std::string> arguments;  // formula texts, as the decoder writes them
    std::string call;                    // Excel's name of the call, for the reason
    std::string form;                    // a formula text, as the kind says
    int message;                         // not 0: the reason is this message's text with call (an operation)
    ExcelCells cells = {};               // the cells of the argument, where the tokens tell
};

// What the reader tells the checks about the cells it stored from the
// file: the labels it stored as numbers.
struct ExcelFileCells {
    std::unordered_set<uint64_t> number_labels;
    static uint64_t key(int sheet, int row, int column) {
        return (static_cast<uint64_t>(sheet) << 40) | (static_cast<uint64_t>(row) << 16) |
               static_cast<uint64_t>(column & 0xFFFF);
    }
    void add_number_label(int sheet, int row, int column) { number_labels.insert(key(sheet, row, column)); }
    // A label the reader stored as a number and that still holds a number
    // of the file (no later record replaced it).
    bool number_label(int workbook, int sheet, int row, int column) const;
};

// How a look at the cells of the check settles it.
enum class ExcelLook {
    HOLDS,
    FAILS,
    UNSURE,  // settled only by the check itself, with the values computed
};
// The look at the cells of the check of a formula on the sheet, with the
// cells as the reader stored them (a formula whose value the file does
// not hold as a number is not computed yet: UNSURE). A check whose cells
// the tokens do not tell, or whose kind asks more than a look, is UNSURE.
ExcelLook excel_look_at_cells(int workbook, int sheet, const ExcelCallCheck& check, const ExcelFileCells& cells);
ExcelLook excel_look_at_cells(int workbook, int sheet, ExcelValueCheck kind, const ExcelCells& named,
                              const ExcelFileCells& cells);

// What the file holds for a formula's value: a truth value as 1 or 0.
struct ExcelFileValue {
    enum class Kind { UNKNOWN, NUMBER, TEXT, ERROR } kind = Kind::UNKNOWN;
    double number = 0;
    std::string text;
};

// Settles the check at the cell (1-based row) of the formula text (its
// "=" first, the program's syntax), with the workbook's cells as they are:
// "" when the formula computes Excel's value, perhaps with a call replaced
// by its equivalent in the text; else the reason it does not (Excel's name
// of the call, or the operation or the formula with a message's text).
// A formula read as Excel computes it where the program's own reading of
// the tokens computes otherwise (a text constant in a number's place read
// as its number, OWN_READING) takes the program's reading where that
// computes the value the file holds and Excel's does not: the program's
// own file, whose formula computed so. Runs in the reader's Lotus mode.
std::string settle_excel_check(int workbook, int sheet, int row, int column, const ExcelCallCheck& check,
                               const ExcelFileCells& cells, const ExcelFileValue& file, std::string* formula);

// The text PROPER gives in Excel: a letter after a letter in lower case,
// any other letter in upper case (letters of ISO 8859-1).
std::string excel_proper(const std::string& text);

// A text Excel may read as a number where it takes one (in arithmetic, as
// a number argument): a number, a date, a time, a percentage, a currency
// amount all hold a digit; a text without one gives #VALUE!.
bool excel_may_read_as_number(const std::string& text);
