// Number formatting: display texts of cell values.
#pragma once
#include <cstdint>

// Number and currency conventions of a workbook or of one custom-currency cell.
struct NumberLocale {
    char int_curr_symbol[5];
    char currency_symbol[5];
    char thousands_sep[2];
    char decimal_point[2];
    char mon_decimal_point[2];
    char mon_thousands_sep[2];
    char negative_sign[2];
    char positive_sign[2];
    uint8_t use_int_curr_symbol;
    uint8_t cs_precedes;
    uint8_t p_sign_posn;
    uint8_t n_sign_posn;
    uint8_t int_frac_digits;
    uint8_t frac_digits;
};
static_assert(sizeof(NumberLocale) == 28, "NumberLocale is 28 bytes");

void init_locale_record(NumberLocale* locale);
