// Formula texts between the program's reading and the WK1 file's. The
// program prints a formula for its own grammar (in Lotus mode, respelled
// for the old syntax); the WK1 encoder reads a text by Lotus's grammar
// (fileio/lotus_grammar.h), counts DATE's years from 1900 and holds one
// sheet. The text handed to the encoder gets parentheses where Lotus would
// bind an operator otherwise, DATE's year less 1900, the cells of the sheet
// without their sheet part and the operators of fileio/lotus_meaning.h in
// their Lotus form; a text read from a file gets DATE's year back, and its
// "&" and comparisons the program's form of what they compute in the file.
#pragma once
#include <string>
#include <vector>

#include "fileio/lotus_aggregates.h"
#include "fileio/lotus_meaning.h"

// The Lotus text of a formula text of a cell of the workbook's sheet (its "=" first, as
// respell_formula_old_syntax writes it for the old syntax) whose "&" and
// comparison operators have the checks given (lotus_operator_checks, in
// their order). True with the text (its "=" kept) in out; false with the
// reason in refusal when a check refuses an operator. A text the program's
// grammar does not read as a whole (one of the forms Lotus lacks) comes
// back as it is, for the encoder to refuse, unless a check refuses. The
// aggregate checks (lotus_aggregate_checks, in their order) give the calls
// of fileio/lotus_aggregates.h their forms the same way.
bool lotus_text_of_formula(int workbook, int sheet, const std::string& text,
                           const std::vector<LotusOperatorCheck>& checks, std::string* out, std::string* refusal,
                           const std::vector<LotusAggregateCheck>& aggregates = {});

// A formula text decoded from a WK1 file (its "=" first, string constants
// with the program's escapes) with DATE's years counted from year 0: a year
// written less 1900 loses the "-1900", a four-digit number stands (older
// writers wrote the year itself), any other year gets 1900 added.
std::string program_text_of_lotus_formula(int workbook, const std::string& text);

// Whether program_text_of_lotus_formula may give a decoded text another
// spelling: the text names DATE outside its string constants. A decoded
// text has its parentheses for both grammars from the decoder already
// (power chains, a sign over a power, the comparisons, #NOT#, "&"), so the
// reading prints every other text as it stands: a reader hands it only the
// texts this finds, and reads the others without parsing them twice.
bool lotus_reading_respells(const std::string& text);

// A formula text read from a Lotus file (its "=" first, the old syntax the
// readers respell, DATE's years already the program's) with each "&" and
// comparison in the program's form of what the file's operator computes
// (fileio/lotus_meaning.h), judged by the values its operands compute to at
// the cell (1-based row), inner operations first. True with the text in
// out (the text as read when every operator stands); false when an
// operation has no such form, with the reason in refusal and that
// operation as written in out. A text the program's grammar does not read
// as a whole comes back as it is. With current_syntax the text is in the
// program's own syntax (an Excel reader's), its operands computed as they
// stand.
bool program_meaning_of_lotus_formula(int workbook, int sheet, int row, int column, const std::string& text,
                                      std::string* out, std::string* refusal, bool current_syntax = false);

// A formula text of the old syntax (its "=" first) in the program's current
// syntax, for the sheet (respell_formula_old_syntax, reading).
std::string lotus_text_in_current_syntax(int workbook, int sheet, const std::string& text);
