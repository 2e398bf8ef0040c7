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
#pragma once
#include <string>
#include <vector>

struct CellRecord;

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
