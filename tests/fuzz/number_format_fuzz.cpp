// libFuzzer target: arbitrary doubles shown in every number format and
// number of places, with a locale whose symbols and sign positions come
// from the input too (a custom-currency cell's locale is read from files).
// Input: 8 bytes of the double, then format, places, and the locale bytes.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/cell.h"
#include "model/cell_text.h"
#include "model/date.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Copies up to capacity - 1 input bytes (no NUL among them) into a field.
void take_field(char* field, size_t capacity, const uint8_t** data, size_t* size) {
    size_t n = 0;
    while (n + 1 < capacity && *size > 0) {
        uint8_t c = **data;
        ++*data;
        --*size;
        if (c == 0) break;
        field[n++] = static_cast<char>(c);
    }
    field[n] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    fuzz_setup();
    static int book = fuzz_content_workbook();
    double value;
    std::memcpy(&value, data, sizeof value);
    const int format = data[8] % 32;
    const int places = data[9] % 20;
    data += 10;
    size -= 10;

    NumberLocale locale;
    std::memset(&locale, 0, sizeof locale);
    std::strcpy(locale.int_curr_symbol, "USD");
    std::strcpy(locale.currency_symbol, "$");
    std::strcpy(locale.thousands_sep, ",");
    std::strcpy(locale.decimal_point, ".");
    std::strcpy(locale.mon_decimal_point, ".");
    std::strcpy(locale.mon_thousands_sep, ",");
    std::strcpy(locale.negative_sign, "-");
    locale.cs_precedes = 1;
    locale.frac_digits = 2;
    if (size >= 6) {
        locale.use_int_curr_symbol = data[0] & 1;
        locale.cs_precedes = data[1] & 1;
        locale.n_sign_posn = data[2] % 6;
        locale.p_sign_posn = data[3] % 6;
        locale.int_frac_digits = data[4];
        locale.frac_digits = data[5];
        data += 6;
        size -= 6;
        take_field(locale.int_curr_symbol, sizeof locale.int_curr_symbol, &data, &size);
        take_field(locale.currency_symbol, sizeof locale.currency_symbol, &data, &size);
        take_field(locale.thousands_sep, sizeof locale.thousands_sep, &data, &size);
        take_field(locale.decimal_point, sizeof locale.decimal_point, &data, &size);
        take_field(locale.mon_decimal_point, sizeof locale.mon_decimal_point, &data, &size);
        take_field(locale.mon_thousands_sep, sizeof locale.mon_thousands_sep, &data, &size);
        take_field(locale.negative_sign, sizeof locale.negative_sign, &data, &size);
        take_field(locale.positive_sign, sizeof locale.positive_sign, &data, &size);
    }
    CellAttributes attributes{};
    const char* text = format_number(book, &locale, format, places, value, &attributes);
    if (!text) fuzz_fail("no text", "");
    format_fixed(&locale, value, places);
    format_locale_currency(&locale, value, places);
    char out[64];
    format_date(date_serial_as_int(value), format, out, sizeof out);
    format_time(value, format, out, sizeof out);
    int numerator = 0, denominator = 0;
    double whole = 0, fraction = std::isfinite(value) ? std::modf(value, &whole) : -1;
    if (fraction >= 0 && fraction < 1) best_fraction(fraction, 1 + places * 100, &numerator, &denominator);
    return 0;
}
