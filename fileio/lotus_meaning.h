// The operators whose meaning differs between the program and the Lotus
// files (WK1, WK3). "&" joins two texts in both, but takes the bitwise and
// of two numbers here where Lotus joins them as texts. A comparison of two
// texts counts case here (and, unless the workbook compares trailing blanks,
// leaves them out) where Lotus does not; a text compares below every number
// here and above it there. Each "&" and comparison of a formula is checked
// with the values its operands have at the formula's cell when the file is
// written: written as it stands when both sides compute the same, a text
// equality as Lotus's @EXACT, otherwise refused (the writer saves the
// formula as its text).
//
// The readers go the other way: each "&" and comparison of a formula read
// from a Lotus file gets the program's form of what the file's operator
// computes, judged by the values its operands have at the cell once the
// file's cells are in (settle_lotus_formulas). There "&" joins the texts of
// any values (a number as its digits, an empty cell as nothing), as
// Gnumeric and Excel compute it (Lotus itself gives ERR for a number); "="
// and "<>" compare two texts without their case, trailing blanks counted;
// the orderings take two texts by their lower-case forms byte by byte, and
// a text above every number; an empty cell is 0 beside a number and the
// empty text beside a text.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "fileio/lotus_grammar.h"

struct CellRecord;

// What an operand computes to, as the operators take it.
enum class LotusOperandKind { NUMBER, TEXT, EMPTY, ERROR, OTHER };

struct LotusOperand {
    LotusOperandKind kind = LotusOperandKind::OTHER;
    std::string text;  // of a text
    double number = 0;  // of a number
};

enum class LotusOperatorForm {
    AS_WRITTEN,  // the operator computes the same in the file
    EXACT,       // "=" of two texts: @EXACT(left,right)
    NOT_EXACT,   // "<>" of two texts: #NOT#@EXACT(left,right)
    REFUSED,     // no form of the file computes it: the reason says why
};

struct LotusOperatorCheck {
    LotusOperatorForm form = LotusOperatorForm::AS_WRITTEN;
    std::string refusal;  // "illegal operand of ...: <the operation>"
};

// The checks of the "&" operators and comparisons of the cell's formula
// (not of its constraint), in the order a reader of the formula's text by
// the program's precedence finishes them: each operator after both its
// operands, the left operand's operators first, a call's arguments in turn.
std::vector<LotusOperatorCheck> lotus_operator_checks(int workbook, const CellRecord* cell);

// The first refusal among the checks, "" when there is none.
std::string first_lotus_refusal(const std::vector<LotusOperatorCheck>& checks);

// ---- reading ----

// The value a formula text (the program's syntax, its "=" first) computes
// to at the cell (1-based row), as an operand; OTHER when it does not
// compile.
LotusOperand lotus_operand_of_text(int workbook, int sheet, int row, int column, const std::string& text);

// The program's form of a Lotus "&" or comparison whose operands compute to
// the values given.
enum class LotusReadForm {
    AS_WRITTEN,  // the program's operator computes the same
    STRCAT,      // "&" with a number (in digits) or an empty side: @STRCAT(left,right)
    EXACT,       // "=" of a text and a text or an empty cell: @EXACT(@UPPER(left),@UPPER(right))
    NOT_EXACT,   // "<>" of the same: #NOT#@EXACT(@UPPER(left),@UPPER(right))
    LOWERED,     // an ordering of the same: @LOWER(left) op @LOWER(right)
    NONE,        // no form of the program's computes it
};
LotusReadForm lotus_read_form(int workbook, LotusOperator op, const LotusOperand& left, const LotusOperand& right);
// STRCAT writes the number as the files' joins do: in digits, with no
// exponent (which the files write in upper case, "%.15lg" in lower).
bool prints_without_exponent(double number);
// Why an operation has no form: "illegal operand of "<": <the operation>".
std::string lotus_read_refusal(LotusOperator op, const std::string& operation);

// The formula text (the program's syntax) calls a function whose value
// spills over the cells beside it (a matrix): it is not computed apart
// from its cell.
bool calls_matrix_function(const std::string& text);

// A formula a Lotus reader stored at a cell as its text reads in the
// program, with what settle_lotus_formulas needs to give it the file's
// meaning.
// Whether a formula text (its "=" first) holds a join or a comparison
// outside its strings: the operators whose meaning settle_lotus_formulas
// judges.
bool has_operator_of_meaning(const std::string& text);

// A formula a Lotus reader stored. The readers note every formula, the
// texts only of those with a join or a comparison (the others cannot
// change and leave them empty), so that the last record at a position is
// the one judged.
struct LotusReadFormula {
    LotusReadFormula() = default;
    LotusReadFormula(int sheet_, int row_, int column_, std::string text_, std::string stored_, std::string label_,
                     bool value_known_, double value_)
        : sheet(sheet_), row(row_), column(column_), text(std::move(text_)), stored(std::move(stored_)),
          label(std::move(label_)), value_known(value_known_), value(value_) {}
    int sheet = 1, row = 1, column = 0;  // row 1-based
    std::string text;                     // as read: old syntax, "=" first
    std::string stored;                   // the text stored, respelled
    std::string label;                    // the text a label of the formula shows
    bool value_known = false;             // the file holds a number for its value
    double value = 0;
    // Of the Excel reader: the text is in the program's own syntax (Lotus
    // mode, the calendar's years), stored as it is, not respelled.
    bool current_syntax = false;
    // The file holds a text (or an error, as its text) for the formula's
    // value, which a formula without a form keeps as a text cell.
    bool text_known = false;
    std::string value_text;
    // The value the file holds is an error (an Excel file's), as its text
    // in value_text. A formula that fails its check stays as read then:
    // the error the file holds is no value the program's cell can keep
    // (a cell without a formula holds a number or a text), and the user
    // sees the error there beside what the formula computes here.
    bool value_error = false;
    // The value the file holds is the formula's own, a number also where
    // the program's reading computes a text (an Excel file holds the kind
    // of every value; a Lotus file only numbers).
    bool value_exact = false;
    // Of the Excel reader: the calls the formula reads as hold only for
    // some values of their arguments (fileio/xls_meaning.h). The check of
    // the formula's text (the program's syntax, its operators in their
    // forms) gives the reason it fails with the cells as they are, "" when
    // it holds, perhaps with a call replaced by its equivalent in the
    // text; a formula that fails it keeps the file's value, as one whose
    // operator has no form.
    std::function<std::string(std::string* text)> values_check;
    // The text's operators are judged by their operands (else the check
    // alone decides).
    bool judge_operators = true;
};

// Gives every "&" and comparison of the formulas read the program's form of
// its Lotus meaning (the cells' formulas stored anew where it changes),
// then recalculates (recalculate set) and judges again with the values
// computed, until the forms hold (a text a formula computes is not in the
// file: the first judgement may take it for the number the file holds). A
// formula with an operation no form computes keeps the number the file
// holds for it (as a number cell) when it computes a number, else it is
// stored as a label of its text; each such cell is counted
// (fileio/changed_cells.h). A formula of a file that holds every formula's
// value (value_exact, an Excel file) stays as read where, as read, it
// computes the value the file holds: the program's own file, or values for
// which the file's meaning and the program's agree; and where the file
// holds an error (value_error). Runs in the reader's Lotus mode and
// locale.
void settle_lotus_formulas(int workbook, std::vector<LotusReadFormula>* formulas, bool recalculate,
                           bool sheet_prefix);
