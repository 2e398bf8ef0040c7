// The older formula syntax of version-4 native files: the current syntax
// writes YEAR(x) as the calendar year and calls functions without "@"; the
// old syntax wrote @YEAR(x) as the year less 1900 and every call with "@".
// Formula texts are converted token by token with the formula scanner.
#pragma once
#include <cstddef>

// Year modes of respell_formula_old_syntax.
enum RespellDirection : int {
    RESPELL_FROM_OLD = 1,  // readers: old text to the current syntax
    RESPELL_TO_OLD = 2,    // writers: current text to the old syntax
};

// Converts the formula text (with its "=") for the workbook and sheet into
// out, never writing more than out_size bytes (always terminated when
// out_size > 0). Returns the length of the whole result: a value of
// out_size or more means it was cut, and the caller can try again with a
// buffer of that length plus one. Strings and quoted names are copied as
// written; a comment, or the rest of a text the scanner cannot read, is
// copied unchanged.
size_t respell_formula_old_syntax(int workbook, int sheet, int year_mode, const char* text, char* out,
                                  size_t out_size);
