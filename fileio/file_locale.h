// The locale bracket of every workbook file reader and writer: numbers,
// range texts and formulas are read and written in the "C" conventions
// whatever the user's locale and the workbook's options.
#pragma once

// What enter_c_locale changed, kept by the caller until leave_c_locale.
struct SavedLocale {
    int sheet_naming;     // the workbook's sheet naming mode
    int charset;          // the character set in force
    char* locale_name;    // copy of the process locale's name, or null
    char decimal_char;    // the workbook's decimal character
};

// Switches the process to the "C" locale, the default character set and "."
// as the program's and the workbook's decimal point, and sheet naming mode
// 0; saves what it changes. Not reentrant: enter once, leave on every path.
void enter_c_locale(int workbook, SavedLocale* saved);
// Puts back what enter_c_locale saved.
void leave_c_locale(int workbook, SavedLocale* saved);
