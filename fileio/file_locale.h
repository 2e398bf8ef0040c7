// The locale bracket of every workbook file reader and writer: numbers,
// range texts and formulas are read and written in the "C" conventions
// whatever the user's locale and the workbook's options.
#pragma once
#include <locale.h>

#include <string>

struct CellRecord;

// What enter_c_locale changed, kept by the caller until leave_c_locale.
struct SavedLocale {
    int sheet_naming;          // the workbook's sheet naming mode
    int charset;               // the character set in force
    locale_t previous_locale;  // this thread's locale before the bracket
    char decimal_char;         // the workbook's decimal character
    char program_decimal;      // the program's decimal point
};

// Switches this thread to the "C" locale (the process locale is not
// touched), the default character set's tables (the text set stays, see
// hold_text_charset) and "." as the program's and the workbook's decimal
// point, and sheet naming mode 0; saves what it changes. Leave on every
// path; brackets nest, each leave putting back what its enter saved.
void enter_c_locale(int workbook, SavedLocale* saved);
// Puts back what enter_c_locale saved.
void leave_c_locale(int workbook, SavedLocale* saved);

// The cell's formula as the edit line shows it, its letters as bytes, for a
// writer that holds the workbook in the bracket and in Lotus mode: the
// user's conventions (the saved ones, and the Lotus mode the user had) are
// put back for the call, so that a formula saved as a label reads as the
// user wrote it (the user's syntax, sheet names and decimal character).
// Without a bracket (saved null) only the Lotus mode is put back.
std::string user_edit_text(int workbook, const CellRecord* cell, SavedLocale* saved, int user_lotus_mode);
