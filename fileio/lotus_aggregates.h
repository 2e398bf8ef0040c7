// The aggregates whose meaning over labels differs between the program and
// a WK1 or WKS file. The program's AVG, MIN, MAX, STD and VAR take the
// numbers of their arguments and leave texts out; Lotus's count a label
// (a text cell, a formula's text, a text argument) as the number 0.
// @COUNT counts a label on both sides and @SUM adds nothing for it, so the
// program's average of the numbers is @SUM(a)/(@COUNT(a)-k) in the file,
// k being the labels among the arguments when the file is written. (A WK3
// file has the calls that leave labels out, @PUREAVG and the others, and
// needs none of this.)
//
// Each such call of a formula is checked with the values its arguments
// have at the formula's cell when the file is written: a call over numbers
// and empty cells goes as it stands; over labels @AVG goes in that form,
// @MAX as it stands when the largest number is not below 0 and @MIN when
// the smallest is not above it (a label's 0 then changes nothing), the
// rest are refused (the writer saves the formula as its text).
//
// The reader of a WK1 file turns the form back into the program's @AVG
// where the arguments hold the k labels it was written for, so that the
// program's file reads back with its formula's own text; elsewhere the
// form stays, computing what it computes in the file.
#pragma once
#include <string>
#include <vector>

struct CellRecord;

enum class LotusAggregateForm {
    AS_WRITTEN,       // the call computes the same in the file
    NUMBERS_AVERAGE,  // @AVG over labels: (@SUM(a)/(@COUNT(a)-labels))
    REFUSED,          // no form of the file computes it: the reason says why
};

struct LotusAggregateCheck {
    LotusAggregateForm form = LotusAggregateForm::AS_WRITTEN;
    int labels = 0;       // of NUMBERS_AVERAGE
    // "arguments must be numeric: <the call>"; of NUMBERS_AVERAGE too, the
    // reason when the text cannot take the form.
    std::string refusal;
};

// The first reason among the checks that are not AS_WRITTEN, "" when
// there is none.
std::string first_lotus_aggregate_refusal(const std::vector<LotusAggregateCheck>& checks);

// Whether a call of this name (upper case, without "@") is checked.
bool is_lotus_checked_aggregate(const std::string& name);

// The checks of the checked calls of the cell's formula (not of its
// constraint), in the order their names stand in the formula's text.
std::vector<LotusAggregateCheck> lotus_aggregate_checks(int workbook, const CellRecord* cell);

// The file's form of the program's average of the numbers of the
// arguments (their Lotus texts joined by ","), over the labels counted.
std::string lotus_numbers_average(const std::string& arguments, int labels);

// ---- reading ----

// Turns each form of lotus_numbers_average in the formulas of the sheet
// back into @AVG of its arguments where they hold the labels counted in it
// (after the load's recalculation, with the texts formulas compute). The
// number of formulas turned back.
int restore_lotus_averages(int workbook, int sheet);
