#include "model/cell_text.h"

#include <climits>
#include <clocale>
#include <cstring>

#include "window/main.h"

namespace {
// The first character of a locale string, or the fallback when it is empty.
void take_char(char* field, const char* text, const char* fallback) {
    const char* source = (text && *text) ? text : fallback;
    field[0] = source[0];
    field[1] = '\0';
}

void take_symbol(char* field, const char* text, const char* fallback) {
    const char* source = (text && *text) ? text : fallback;
    strncpy(field, source, 4);
    field[4] = '\0';
}

uint8_t take_code(char value, uint8_t fallback) {
    return value == CHAR_MAX ? fallback : static_cast<uint8_t>(value);
}
}  // namespace

void init_locale_record(NumberLocale* locale) {
    setlocale(LC_ALL, locale_disabled() ? "C" : "");
    const struct lconv* conv = localeconv();
    take_symbol(locale->int_curr_symbol, conv->int_curr_symbol, "USD");
    take_symbol(locale->currency_symbol, conv->currency_symbol, "$");
    take_char(locale->thousands_sep, conv->thousands_sep, ",");
    take_char(locale->decimal_point, conv->decimal_point, ".");
    take_char(locale->mon_decimal_point, conv->mon_decimal_point, ".");
    take_char(locale->mon_thousands_sep, conv->mon_thousands_sep, ",");
    take_char(locale->negative_sign, conv->negative_sign, "-");
    take_char(locale->positive_sign, conv->positive_sign, "");
    locale->use_int_curr_symbol = 0;
    locale->cs_precedes = conv->p_cs_precedes == CHAR_MAX ? 1 : static_cast<uint8_t>(conv->n_cs_precedes);
    locale->p_sign_posn = take_code(conv->p_sign_posn, 1);
    locale->n_sign_posn = take_code(conv->n_sign_posn, 1);
    locale->int_frac_digits = take_code(conv->int_frac_digits, 2);
    locale->frac_digits = take_code(conv->frac_digits, 2);
}
