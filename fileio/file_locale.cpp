#include "fileio/file_locale.h"

#include <clocale>

#include "model/cell.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "model/qlstring.h"

void enter_c_locale(int workbook, SavedLocale* saved) {
    Workbook* book = workbook_by_number(workbook);
    saved->sheet_naming = book ? book->sheet_naming : 0;
    saved->charset = current_charset();
    const char* name = setlocale(LC_ALL, nullptr);
    saved->locale_name = name ? QLstrdup(name) : nullptr;
    saved->decimal_char = book ? book->number_locale.decimal_point[0] : '.';

    // Selecting the character set takes the process locale from the
    // environment again, so the "C" locale is set after it, not before.
    select_charset(1);
    setlocale(LC_ALL, "C");
    decimal_point_char = '.';
    if (book) {
        book->sheet_naming = 0;
        book->number_locale.decimal_point[0] = '.';
        book->number_locale.decimal_point[1] = '\0';
    }
}

void leave_c_locale(int workbook, SavedLocale* saved) {
    Workbook* book = workbook_by_number(workbook);
    if (book) {
        book->sheet_naming = saved->sheet_naming;
        book->number_locale.decimal_point[0] = saved->decimal_char;
        book->number_locale.decimal_point[1] = '\0';
    }
    // Selecting the saved character set takes the process locale from the
    // environment; the saved locale is put back after it, so that the one in
    // force before the bracket is restored even when it was not the
    // environment's, and the decimal point is taken from it.
    select_charset(saved->charset);
    if (saved->locale_name) {
        if (!locale_disabled()) {
            setlocale(LC_ALL, saved->locale_name);
            const char* point = localeconv()->decimal_point;
            decimal_point_char = (point && *point) ? *point : '.';
        }
        QLfree(saved->locale_name);
        saved->locale_name = nullptr;
    }
}
