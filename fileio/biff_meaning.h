// The comparisons whose meaning differs between the program and the Excel
// files, judged by the values their operands hold when the file is written.
//
// Here a text compares below every number, an empty cell beside another
// reference is the number 0, and two texts compare by their bytes (or, unless
// the workbook counts trailing blanks, by its collation without them). In an
// Excel file a text compares above every number, an empty cell is 0 beside a
// number and the empty text beside a text, and two texts compare without
// their case. Each comparison of a formula is computed both ways with the
// values of its operands at the formula's cell, and gets the Excel form that
// computes the program's value:
// - as written, where the file's comparison computes the same;
// - "=" and "<>" of texts as EXACT and NOT(EXACT) (which count the case);
// - an ordering of a text and a number (or an empty cell), which is the
//   program's ordering of their kinds, as that ordering in the file:
//   ISTEXT(a)>ISTEXT(b) for a<b (a text is below a number here),
//   ISTEXT(a)>=ISTEXT(b) for a<=b, ISTEXT(a)<ISTEXT(b) for a>b and
//   ISTEXT(a)<=ISTEXT(b) for a>=b, which the reader takes back as the
//   program's ordering;
// - otherwise refused: the writer saves the formula as its text, counted.
// Where a peer's order of two texts is not known for sure (letters beyond
// ASCII, punctuation where the texts differ), an ordering is refused; so is
// a comparison that computes otherwise once the file is read back (the
// reader compares texts with their trailing blanks and an empty cell as the
// empty text beside a text).
#pragma once
#include <string>
#include <vector>

#include "fileio/formula_grammar.h"

struct CellRecord;

enum class BiffComparisonForm {
    AS_WRITTEN,
    EXACT,      // "=": EXACT(a,b)
    NOT_EXACT,  // "<>": NOT(EXACT(a,b))
    KINDS,      // an ordering of a text and a number: the order of ISTEXT(a) and ISTEXT(b)
    REFUSED,    // the refusal says why
};

struct BiffComparisonCheck {
    FormulaTextOperator op = FormulaTextOperator::Equal;
    BiffComparisonForm form = BiffComparisonForm::AS_WRITTEN;
    std::string refusal;  // "illegal operand of ...: <the operation>"
};

// The checks of the comparisons of the cell's formula (not of its
// constraint), in the order a reader of the formula's text by the program's
// precedence finishes them: each after both its operands, the left
// operand's first, a call's arguments in turn.
std::vector<BiffComparisonCheck> biff_comparison_checks(int workbook, const CellRecord* cell);

// Whether a cell that holds a number holds one in an Excel file too: a
// number, or a formula whose outermost operation Excel computes as a number
// (an arithmetic operator, a number, a function of a number result), not as
// TRUE or FALSE (a comparison, #AND#, #OR#, #NOT#, EXACT, the IS functions,
// TRUE, FALSE) nor as what it takes from elsewhere (a reference, IF,
// CHOOSE, a lookup).
bool biff_number_in_excel(const CellRecord* cell);
