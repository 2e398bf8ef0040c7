#include "fileio/file_locale.h"

#include <locale.h>

#include "model/cell.h"
#include "model/cell_text.h"
#include "model/qlstring.h"

namespace {

// The "C" locale, made once and kept for the whole run.
locale_t c_locale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

void enter_c_locale(int workbook, SavedLocale* saved) {
    Workbook* book = workbook_by_number(workbook);
    saved->sheet_naming = book ? book->sheet_naming : 0;
    saved->charset = current_charset();
    saved->decimal_char = book ? book->number_locale.decimal_point[0] : '.';
    saved->program_decimal = decimal_point_char;

    // The "C" conventions for this thread only: the process locale stays as
    // the caller set it.
    saved->previous_locale = uselocale(c_locale());
    // The records are spelled with the tables of the default set; the texts
    // stay in the set selected, which the conversions at the edges use.
    hold_text_charset();
    use_charset_tables(1);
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
    use_charset_tables(saved->charset);
    release_text_charset();
    decimal_point_char = saved->program_decimal;
    if (saved->previous_locale) uselocale(saved->previous_locale);
    saved->previous_locale = static_cast<locale_t>(0);
}

std::string user_edit_text(int workbook, const CellRecord* cell, SavedLocale* saved, int user_lotus_mode) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return "";
    if (saved) leave_c_locale(workbook, saved);
    const int lotus_mode = book->lotus_mode;
    book->lotus_mode = user_lotus_mode;
    std::string text = cell_edit_text_as_bytes(workbook, cell);
    book->lotus_mode = lotus_mode;
    if (saved) enter_c_locale(workbook, saved);
    return text;
}
