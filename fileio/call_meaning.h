// The calls and the arithmetic whose meaning differs between the program and
// the files of its peers (Excel's and Lotus's) for some values of their
// arguments, judged by the values the arguments hold when a file is written.
// One judgement serves the Excel writer (BIFF4 and BIFF5) and the Lotus
// writers (WKS, WK1, WK3); where the two families of peers compute
// differently, the judgement says so by the file.
//
// The program takes a text where a number is expected as 0 (in a cell
// beside an operator, and anywhere as the argument of the functions of one
// number: ABS, SIN, DAY, HOUR, ...), and fails on a string given to the
// other functions' numbers; Excel reads a text that spells a number as
// that number (and fails on any other), 1-2-3 takes a label in a cell as
// 0. Excel takes a fractional position of LARGE and SMALL upward, the
// program downward. The program's calendar has no 29 February 1900, Excel's and
// 1-2-3's have one: a serial before 1 March 1900 (61) is another day there.
// The program's LOWER, UPPER and PROPER take a number as the empty text,
// its PROPER starts words after blanks only, its ISNUMBER counts an empty
// cell as a number, its NPV and IRR take a cell without a number as a flow
// of 0, its PRODUCT of no number is 1, its VALUE reads the number at the
// start of a text, its FREQUENCY takes the bins in their order, its STRCAT
// writes numbers in its own digits: a peer computes otherwise.
//
// Each call and operator of a formula gets, with its arguments' values at
// the formula's cell:
// - nothing, where the peer computes the same;
// - a form that computes the program's value in the file: a text where
//   the program takes a number as IF(ISTEXT(x),0,x) (Excel's N would do,
//   but Gnumeric's reads the number a text spells), a number where it
//   takes a text as IF(ISTEXT(x),x,""), ISNUMBER of an empty cell as
//   IF(ISBLANK(x),1,ISNUMBER((x))); the readers take each back as the
//   program's call (fileio/biff_formula.cpp, program_text_of_lotus_forms);
// - else a refusal: the writer saves the formula as its text, counted in
//   the save's message with the reason.
// A call whose value is an error here is left as it stands (the peer's
// error or value is the user's to see), unless the writer or the reader of
// the file rewrites the argument that fails here (Excel's origin of CHOOSE,
// MID, ..., the sign of FV's payment, MOD's remainder, the dates the reader
// reads from a text): the formula read back would compute a value.
#pragma once
#include <string>

struct CellRecord;

// The files a formula is judged for (WK1 stands for WKS too).
enum class PeerFile { EXCEL4, EXCEL5, WK1, WK3 };

struct PeerJudgement {
    // Why the formula goes out as its text ("arguments must be numeric:
    // @INT("12")"); "" when it goes out as a formula.
    std::string refusal;
    // The formula's edit text with the forms the file needs, without the
    // constraint no peer's file holds; "" when the edit text goes as it is.
    std::string text;
};

// The judgement of the calls and operators of the cell's formula (not of
// its constraint) for the file, in the writer's mode and locale.
PeerJudgement judge_formula_for_peer(int workbook, const CellRecord* cell, PeerFile file);

// Whether the program's function (its name in upper case) takes a text as
// its first argument as the number 0: the functions of one number (ABS,
// SIN, DAY, HOUR, ...) and STRING.
bool takes_text_as_zero(const std::string& name);

// A formula text read from a Lotus file (its "=" first, the old syntax)
// with the program's calls in place of the forms judge_formula_for_peer
// writes for them (@LOWER(@IF(@ISSTRING(A1),A1,"")) is @LOWER(A1)).
std::string program_text_of_lotus_forms(const std::string& text);
