#include "model/cell_text.h"

#include <locale.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/expr_eval.h"
#include "formula/expr_print.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_util.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

// ---- the shared result buffer ----

// Room for the longest fixed texts: a label repeated to fill a column
// (4095 bytes and the terminator) and the escaped edit text of a 4095-byte
// label (four bytes per byte at most, a leading apostrophe). Longer texts
// (printed formulas, error texts from a replaced message file) make it grow.
constexpr size_t TEXT_BUFFER_INITIAL = 4 * 4096 + 64;
// A number converted by "%.15f" has at most 309 integer digits, the point,
// 15 places and a sign; grouping adds one separator per three digits.
constexpr size_t NUMBER_TEXT_SIZE = 512;

char* text_buffer = nullptr;
size_t text_capacity = 0;

// Makes the shared buffer hold at least size bytes and returns it. Its
// content is kept.
char* reserve_text(size_t size) {
    if (size < TEXT_BUFFER_INITIAL) size = TEXT_BUFFER_INITIAL;
    if (size > text_capacity) {
        text_buffer = static_cast<char*>(QLrealloc(text_buffer, size));
        if (text_capacity == 0) text_buffer[0] = '\0';
        text_capacity = size;
    }
    return text_buffer;
}

// Formats into the shared buffer, growing it to fit the whole text.
__attribute__((format(printf, 1, 2))) const char* set_text_format(const char* format, ...) {
    reserve_text(0);
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = vsnprintf(text_buffer, text_capacity, format, arguments);
    va_end(arguments);
    if (length < 0) {
        text_buffer[0] = '\0';
    } else if (static_cast<size_t>(length) >= text_capacity) {
        reserve_text(static_cast<size_t>(length) + 1);
        vsnprintf(text_buffer, text_capacity, format, again);
    }
    va_end(again);
    return text_buffer;
}

const char* set_text(const char* text) { return set_text_format("%s", text ? text : ""); }

// ---- module state ----

int latex_escapes_on = 0;
int implied_justification = JUSTIFY_LEFT;
int negative_marker = 0;

// The conventions used when a workbook number names no workbook.
const NumberLocale fallback_locale = {"USD", "$", ",", ".", ".", ",", "-", "", 0, 1, 1, 1, 2, 2};

// ---- locale set-up ----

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

// ---- conversions ----

// The character printf writes for the decimal point in the current numeric
// locale.
char process_decimal_char() {
    const char* point = localeconv()->decimal_point;
    return (point && *point) ? *point : '.';
}

// |value| with the places ("%.*f"), into out.
void convert_fixed(char* out, size_t size, double magnitude, int places) {
    snprintf(out, size, "%.*f", places, magnitude);
}

int clamp_places(int places) { return places < 0 ? 0 : (places > 15 ? 15 : places); }

// Replaces the process's decimal character by the locale's when the locale
// has one and it differs.
void use_locale_decimal(char* text, const char* decimal) {
    if (decimal[0] && decimal[0] != process_decimal_char()) replace_decimal_point(text, decimal[0]);
}

// The decimal character that a converted text holds after use_locale_decimal.
char text_decimal(const char* decimal) { return decimal[0] ? decimal[0] : process_decimal_char(); }

// ---- the formats ----

void format_scientific_or_general(const NumberLocale* locale, double value, int places, char conversion) {
    char text[NUMBER_TEXT_SIZE];
    if (conversion == 'e')
        snprintf(text, sizeof text, "%.*e", places, value);
    else
        snprintf(text, sizeof text, "%.*g", places, value);
    use_locale_decimal(text, locale->decimal_point);
    set_text(text);
}

void format_dollars(const NumberLocale* locale, double value, int places) {
    char amount[NUMBER_TEXT_SIZE];
    char grouped[NUMBER_TEXT_SIZE];
    convert_fixed(amount, sizeof amount, std::fabs(value), places);
    use_locale_decimal(amount, locale->decimal_point);
    // The dollar sign and the comma belong to the format, not to the locale.
    insert_thousands_separators(grouped, sizeof grouped, amount, ",", text_decimal(locale->decimal_point));
    if (value < 0)
        set_text_format(latex_escapes_on ? "(\\$%s)" : "($%s)", grouped);
    else
        set_text_format(latex_escapes_on ? "\\$%s " : "$%s ", grouped);
}

void format_comma(const NumberLocale* locale, double value, int places) {
    char amount[NUMBER_TEXT_SIZE];
    char grouped[NUMBER_TEXT_SIZE];
    convert_fixed(amount, sizeof amount, std::fabs(value), places);
    use_locale_decimal(amount, locale->decimal_point);
    insert_thousands_separators(grouped, sizeof grouped, amount, locale->thousands_sep,
                                text_decimal(locale->decimal_point));
    set_text_format(value < 0 ? "(%s)" : "%s ", grouped);
}

// The value truncated toward zero to 32 bits and written by "0x%X": negative
// values show their two's complement. Values from -2^31 to 2^32 - 1 have a
// 32-bit pattern (a hexadecimal literal up to 0xFFFFFFFF reads as a positive
// number); anything outside, and what is not a number, has none and fails.
bool format_hex(double value) {
    if (!(value > -2147483649.0 && value < 4294967296.0)) return false;
    uint32_t bits = static_cast<uint32_t>(static_cast<int64_t>(value));
    set_text_format("0x%X", bits);
    return true;
}

void format_logic(double value) {
    if (!(value >= 0 && value < 2))
        set_text("?");
    else
        set_text(value < 1 ? "0" : "1");
}

bool format_percent(const NumberLocale* locale, double value, int places) {
    // x 100 must stay finite; this also refuses what is not a number.
    if (!(std::fabs(value) < 1.7976931348623156e306)) {
        set_text(message_text(MSG_PERCENT));
        return false;
    }
    char text[NUMBER_TEXT_SIZE];
    snprintf(text, sizeof text, "%.*f", places, value * 100);
    use_locale_decimal(text, locale->decimal_point);
    set_text_format(latex_escapes_on ? "%s\\%%" : "%s%%", text);
    return true;
}

bool format_fraction(double value, int places) {
    if (!std::isfinite(value)) return false;
    double magnitude = std::fabs(value);
    double whole = std::floor(magnitude);
    double part = magnitude - whole;
    int digits = places <= 1 ? 1 : (places <= 3 ? places : 4);
    int limit = 1;
    for (int i = 0; i < digits; i++) limit *= 10;
    int numerator = 0, denominator = 1;
    best_fraction(part, limit, &numerator, &denominator);
    const char* sign = value < 0 ? "-" : "";
    // The whole part may be beyond any integer type: "%.0f" writes it exactly.
    if (whole != 0)
        set_text_format("%s%.0f %d/%d", sign, whole, numerator, denominator);
    else
        set_text_format("%s%d/%d", sign, numerator, denominator);
    return true;
}

bool format_date_value(int format, double value) {
    char text[DATE_TEXT_SIZE];
    int ok = format_date(date_serial_as_int(value), format, text, sizeof text);
    set_text(text);
    return ok != 0;
}

bool format_time_value(int format, double value) {
    char text[DATE_TEXT_SIZE];
    int ok = format_time(value, format, text, sizeof text);
    set_text(text);
    return ok != 0;
}

int justification_of_format(int format) {
    switch (format) {
    case NUMBER_FORMAT_LOGIC:
        return JUSTIFY_CENTER;
    case NUMBER_FORMAT_DD_MMM_YY:
    case NUMBER_FORMAT_DD_MMM:
    case NUMBER_FORMAT_MMM_YY:
    case NUMBER_FORMAT_MM_DD_YY:
    case NUMBER_FORMAT_YY_MM_DD:
    case NUMBER_FORMAT_DD_MM_YY:
    case NUMBER_FORMAT_YYYY_MM_DD:
    case NUMBER_FORMAT_TEXT:
    case NUMBER_FORMAT_HIDDEN:
    case NUMBER_FORMAT_DEFAULT:
        return JUSTIFY_LEFT;
    default:
        return (format >= 1 && format <= NUMBER_FORMAT_LAST) ? JUSTIFY_RIGHT : JUSTIFY_LEFT;
    }
}

// ---- cells ----

// The inline text of a record (forms 5 and 7): at most 8 bytes, terminated here.
void inline_text(const CellRecord* cell, char out[9]) {
    memcpy(out, cell->value.inline_text, 8);
    out[8] = '\0';
}

const NumberLocale* workbook_locale(int workbook) {
    Workbook* book = workbook_by_number(workbook);
    return book ? &book->number_locale : &fallback_locale;
}

// The currency of a format-21 cell: its own, kept in its attribute extension.
// A cell that takes format 21 from the workbook default has no currency of
// its own and uses the workbook's.
const NumberLocale* cell_locale(int workbook, const CellRecord* cell, int format) {
    if (format == NUMBER_FORMAT_CUSTOM_CURRENCY && cell_format(cell) == NUMBER_FORMAT_CUSTOM_CURRENCY &&
        cell_has_extension(cell))
        return &cell->extension->custom_currency;
    return workbook_locale(workbook);
}

void resolve_automatic(CellAttributes* attributes, int justification) {
    if (attributes && attributes->justification == JUSTIFY_AUTOMATIC) attributes->justification = justification;
}

// Escapes text into the shared buffer after prefix, growing it to fit.
const char* set_escaped_text(const char* prefix, const char* text) {
    size_t prefix_length = strlen(prefix);
    size_t need = prefix_length + C_ESCAPE_GROWTH * strlen(text) + 1;
    char* out = reserve_text(need);
    memcpy(out, prefix, prefix_length);
    escape_c_string(out + prefix_length, text, 0, text_capacity - prefix_length);
    return out;
}

const char* error_display_text(const CellRecord* cell) {
    const char* context = error_context_name(cell->value.error.origin);
    const char* error = message_text(MSG_ERROR);
    const char* message = message_text(cell->value.error.message);
    if (!context) return set_text_format("%s - %s", error, message);
    size_t size = strlen(context) + 4;  // "@" or "()" and the terminator
    char* name = static_cast<char*>(QLmalloc(size));
    spell_builtin_name(name, size, context, 1);
    set_text_format("%s - %s, %s", error, name, message);
    QLfree(name);
    return text_buffer;
}

// "=%.15g" of a number constant. Fifteen digits can round a number near the
// largest double up past it; such a number gets the digits it needs to read
// back.
const char* number_edit_text(int workbook, double value) {
    // A negative zero edits as the zero it equals.
    if (value == 0) value = 0;
    char text[64];
    snprintf(text, sizeof text, "=%.15g", value);
    if (std::isfinite(value) && !std::isfinite(strtod(text + 1, nullptr)))
        snprintf(text, sizeof text, "=%.17g", value);
    Workbook* book = workbook_by_number(workbook);
    if (book) use_locale_decimal(text, book->number_locale.decimal_point);
    return set_text(text);
}

const char* formula_edit_text(int workbook, const CellRecord* cell) {
    const CompiledFormula* formula = cell_formula(cell);
    if (!formula) return set_text("");
    reserve_text(0);
    size_t length = print_formula(workbook, cell->sheet, formula, text_buffer, text_capacity);
    if (length >= text_capacity) {
        reserve_text(length + 1);
        print_formula(workbook, cell->sheet, formula, text_buffer, text_capacity);
    }
    return text_buffer;
}

}  // namespace

// ---- locale ----

int init_locale_record(NumberLocale* locale) {
    // The conventions of the locale the program has set (the "C" ones with
    // locale handling off), read without changing it.
    static const locale_t c_conventions = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = locale_disabled() ? uselocale(c_conventions) : static_cast<locale_t>(0);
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
    if (previous) uselocale(previous);
    return 1;
}

// ---- text helpers ----

void insert_thousands_separators(char* out, size_t out_size, const char* text, const char* separator,
                                 char decimal) {
    if (!out || out_size == 0) return;
    const char* point = decimal ? strchr(text, decimal) : nullptr;
    size_t before = point ? static_cast<size_t>(point - text) : strlen(text);
    size_t separator_length = separator ? strlen(separator) : 0;
    size_t used = 0;
    for (const char* p = text; *p; p++) {
        if (used + 1 >= out_size) break;
        out[used++] = *p;
        if (before > 3) {
            before--;
            if (before % 3 == 0 && separator_length) {
                if (used + separator_length >= out_size) break;
                memcpy(out + used, separator, separator_length);
                used += separator_length;
            }
        }
    }
    out[used] = '\0';
}

void replace_decimal_point(char* text, char c) {
    char point = process_decimal_char();
    for (char* p = text; *p; p++)
        if (*p == point) *p = c;
}

void best_fraction(double value, int limit, int* numerator, int* denominator) {
    double best_error = 1;
    *numerator = 0;
    *denominator = 1;
    for (int m = 1; m < limit; m++) {
        double n = std::floor(value * m + 0.5);
        double error = std::fabs(value - n / m);
        if (error < best_error) {
            best_error = error;
            *numerator = static_cast<int>(n);
            *denominator = m;
        }
    }
}

void set_latex_escapes(int flag) { latex_escapes_on = flag ? 1 : 0; }
int latex_escapes() { return latex_escapes_on; }

// ---- highlights ----

namespace {

// A highlight that is on gives the attributes its colours.
void apply_highlight(int workbook, CellAttributes* attributes, void (*highlight)(int, int*, int*, int*)) {
    int on = 0, foreground = 0, background = 0;
    highlight(workbook, &on, &foreground, &background);
    if (on) {
        attributes->foreground = foreground;
        attributes->background = background;
    }
}

}  // namespace

void apply_error_highlight(int workbook, CellAttributes* attributes, int justification) {
    if (!attributes) return;
    apply_highlight(workbook, attributes, error_highlight);
    attributes->justification = justification;
}

void apply_negative_highlight(int workbook, CellAttributes* attributes) {
    if (attributes) apply_highlight(workbook, attributes, negative_highlight);
}

void apply_constraint_highlight(int workbook, CellAttributes* attributes) {
    if (attributes) apply_highlight(workbook, attributes, constraint_highlight);
}

// ---- numbers ----

const char* format_fixed(const NumberLocale* locale, double value, int places) {
    if (!locale) locale = &fallback_locale;
    places = clamp_places(places);
    char text[NUMBER_TEXT_SIZE];
    convert_fixed(text, sizeof text, std::fabs(value), locale->decimal_point[0] ? places : 0);
    use_locale_decimal(text, locale->decimal_point);
    // A negative value that rounds to zero keeps its sign: -0.001 is -0.00.
    return set_text_format(value < 0 ? "-%s" : "%s", text);
}

const char* format_locale_currency(const NumberLocale* locale, double value, int places) {
    if (!locale) locale = &fallback_locale;
    places = clamp_places(places);
    char amount[NUMBER_TEXT_SIZE];
    char grouped[NUMBER_TEXT_SIZE];
    convert_fixed(amount, sizeof amount, std::fabs(value), locale->mon_decimal_point[0] ? places : 0);
    use_locale_decimal(amount, locale->mon_decimal_point);
    insert_thousands_separators(grouped, sizeof grouped, amount, locale->mon_thousands_sep,
                                text_decimal(locale->mon_decimal_point));
    const char* symbol = locale->use_int_curr_symbol ? locale->int_curr_symbol : locale->currency_symbol;
    bool before = locale->cs_precedes != 0;
    // The parts are joined without blanks.
    if (!(value < 0)) {
        const char* sign = locale->positive_sign;
        return before ? set_text_format("%s%s%s", symbol, sign, grouped)
                      : set_text_format("%s%s%s", sign, grouped, symbol);
    }
    const char* sign = locale->negative_sign;
    const char* first = before ? symbol : grouped;
    const char* second = before ? grouped : symbol;
    switch (locale->n_sign_posn) {
    case 0:
        return set_text_format("(%s%s)", first, second);
    case 1:
        return set_text_format("%s%s%s", sign, first, second);
    case 2:
        return set_text_format("%s%s%s", first, second, sign);
    case 3:  // the sign just before the symbol
        return before ? set_text_format("%s%s%s", sign, symbol, grouped)
                      : set_text_format("%s%s%s", grouped, sign, symbol);
    default:  // the sign just after the symbol
        return before ? set_text_format("%s%s%s", symbol, sign, grouped)
                      : set_text_format("%s%s%s", grouped, symbol, sign);
    }
}

const char* format_number(int workbook, const NumberLocale* locale, int format, int places, double value,
                          CellAttributes* attributes) {
    if (!locale) locale = &fallback_locale;
    places = clamp_places(places);
    // A negative zero (0 * -1) is zero: no format shows it with a sign
    // ("-0", "-0.00e+00", "-0.00%") or marks it negative. Values below zero,
    // however small, keep theirs.
    if (value == 0) value = 0;
    implied_justification = justification_of_format(format);
    negative_marker = value < 0;
    bool ok = true;
    switch (format) {
    case NUMBER_FORMAT_SCIENTIFIC:
        format_scientific_or_general(locale, value, places, 'e');
        break;
    case NUMBER_FORMAT_FIXED:
        format_fixed(locale, value, places);
        break;
    case NUMBER_FORMAT_GENERAL:
        format_scientific_or_general(locale, value, places, 'g');
        break;
    case NUMBER_FORMAT_DOLLARS:
        format_dollars(locale, value, places);
        break;
    case NUMBER_FORMAT_COMMA:
        format_comma(locale, value, places);
        break;
    case NUMBER_FORMAT_HEX:
        ok = format_hex(value);
        break;
    case NUMBER_FORMAT_LOGIC:
        format_logic(value);
        break;
    case NUMBER_FORMAT_DD_MMM_YY:
    case NUMBER_FORMAT_DD_MMM:
    case NUMBER_FORMAT_MMM_YY:
    case NUMBER_FORMAT_MM_DD_YY:
    case NUMBER_FORMAT_YY_MM_DD:
    case NUMBER_FORMAT_DD_MM_YY:
    case NUMBER_FORMAT_YYYY_MM_DD:
        ok = format_date_value(format, value);
        break;
    case NUMBER_FORMAT_HH_MM_SS:
    case NUMBER_FORMAT_HH_MM:
        ok = format_time_value(format, value);
        break;
    case NUMBER_FORMAT_PERCENT:
        ok = format_percent(locale, value, places);
        break;
    case NUMBER_FORMAT_FRACTION:
        ok = format_fraction(value, places);
        break;
    case NUMBER_FORMAT_CURRENCY:
    case NUMBER_FORMAT_CUSTOM_CURRENCY:
        format_locale_currency(locale, value, places);
        break;
    default:  // 0, hidden, text and unknown codes
        ok = false;
        break;
    }
    if (!ok) {
        // Formats without a text of their own for the value say so.
        if (format != NUMBER_FORMAT_PERCENT && !is_date_format(format) && !is_time_format(format))
            set_text(message_text(MSG_FORMAT));
        if (attributes) apply_error_highlight(workbook, attributes, attributes->justification);
    }
    return text_buffer;
}

int format_number_justification() { return implied_justification; }
int format_number_negative() { return negative_marker; }

// ---- cells ----

const char* cell_display_text(int workbook, CellRecord* cell, CellAttributes* attributes) {
    negative_marker = 0;
    implied_justification = JUSTIFY_LEFT;
    if (!cell) return set_text("");
    if (attributes) {
        unpack_cell_attributes(cell, attributes);
        apply_default_attributes(workbook, attributes);
    }
    int format = cell_format(cell);
    int places = cell_places(cell);
    if (format == NUMBER_FORMAT_DEFAULT) default_format(workbook, &format, &places);
    if (format == NUMBER_FORMAT_HIDDEN) return set_text("");

    int kind = cell_kind(cell);
    if (kind > CELL_OBJECT) return set_text(message_text(MSG_CELLTYPE));
    if (kind == CELL_FORMAT_ONLY || kind == CELL_ALIAS) return set_text("");

    if (kind == CELL_FORMULA) {
        if (!(cell->flags & CELL_VISITED) && workbook_by_number(workbook)) {
            int held = hold_cell_pools(workbook, POOLS_ALL);
            update_formula_cell(workbook, cell);
            release_cell_pools(workbook, held);
        }
        // The value of a cell caught in a reference cycle means nothing
        // unless iteration is allowed to settle it.
        if ((cell->flags & CELL_CIRCULAR) && iteration_limit(workbook) == 0) {
            apply_error_highlight(workbook, attributes, JUSTIFY_CENTER);
            return set_text(message_text(MSG_CYCLE));
        }
    }

    if (format == NUMBER_FORMAT_TEXT) {
        resolve_automatic(attributes, JUSTIFY_LEFT);
        return cell_edit_text(workbook, cell);
    }

    bool formula = kind == CELL_FORMULA || kind == CELL_CONSTANT_FORMULA;
    bool violated = (cell->flags & CELL_CONSTRAINT_VIOLATED) != 0;
    switch (cell_value_form(cell)) {
    case VALUE_NOT_AVAILABLE:
        apply_error_highlight(workbook, attributes, JUSTIFY_CENTER);
        return set_text(message_text(MSG_NA));
    case VALUE_ERROR:
        apply_error_highlight(workbook, attributes, JUSTIFY_LEFT);
        return error_display_text(cell);
    case VALUE_NUMBER: {
        format_number(workbook, cell_locale(workbook, cell, format), format, places, cell->value.number, attributes);
        if (attributes) {
            resolve_automatic(attributes, implied_justification);
            if (negative_marker) apply_negative_highlight(workbook, attributes);
            if (formula && violated) apply_constraint_highlight(workbook, attributes);
        }
        return text_buffer;
    }
    case VALUE_HEAP_STRING:
    case VALUE_INLINE_STRING: {
        if (cell_value_form(cell) == VALUE_HEAP_STRING) {
            set_text(cell->value.text);
        } else {
            char text[9];
            inline_text(cell, text);
            set_text(text);
        }
        if (attributes) {
            if (attributes->wrap == 2)
                wrap_text_to_column(workbook, cell->sheet, cell->column, attributes, text_buffer);
            resolve_automatic(attributes, JUSTIFY_LEFT);
            if (kind == CELL_FORMULA && violated) apply_constraint_highlight(workbook, attributes);
        }
        return text_buffer;
    }
    case VALUE_CHART:
        apply_error_highlight(workbook, attributes, JUSTIFY_LEFT);
        return set_text_format(message_text(MSG_GRAPH), cell->value.graph);
    case VALUE_REPEAT_TEXT: {
        char text[9];
        inline_text(cell, text);
        set_text(text);
        if (attributes) {
            // The buffer holds at least 4096 bytes, as the fill needs.
            repeat_text_to_column(workbook, cell->sheet, cell->column, attributes, text_buffer);
            attributes->justification = JUSTIFY_CENTER;
        }
        return text_buffer;
    }
    case VALUE_PICTURE:
        return set_text(message_text(MSG_IMAGE));
    default:
        return set_text("");
    }
}

std::string cell_edit_text_as_bytes(int workbook, const CellRecord* cell) {
    const int escape = escape_high_bytes();
    set_escape_high_bytes(0);
    std::string text = cell_edit_text(workbook, cell);
    set_escape_high_bytes(escape);
    return text;
}

const char* cell_edit_text(int workbook, const CellRecord* cell) {
    if (!cell) return set_text("");
    int kind = cell_kind(cell);
    int form = cell_value_form(cell);
    switch (kind) {
    case CELL_FORMAT_ONLY:
        return set_text("");
    case CELL_ALIAS:
        return set_text_format(message_text(MSG_OVERFLOW), column_letters(cell->value.alias.column),
                               static_cast<int>(cell->value.alias.row));
    case CELL_NUMBER:
        return number_edit_text(workbook, form == VALUE_NUMBER ? cell->value.number : 0.0);
    case CELL_TEXT: {
        char text[9];
        if (form == VALUE_HEAP_STRING) {
            const char* label = cell->value.text ? cell->value.text : "";
            // A label that starts like a label prefix, a date or a formula
            // gets the apostrophe that makes it read back as a label.
            bool prefix = label[0] == '\'' || label[0] == '/' || label[0] == '=';
            return set_escaped_text(prefix ? "'" : "", label);
        }
        if (form == VALUE_INLINE_STRING) {
            inline_text(cell, text);
            bool prefix = text[0] == '\'' || text[0] == '/' || text[0] == '=';
            return set_escaped_text(prefix ? "'" : "", text);
        }
        if (form == VALUE_REPEAT_TEXT) {
            inline_text(cell, text);
            return set_escaped_text("//r", text);
        }
        return set_text("");
    }
    case CELL_FORMULA:
    case CELL_CONSTANT_FORMULA:
        return formula_edit_text(workbook, cell);
    case CELL_OBJECT:
        if (form == VALUE_CHART) return set_text_format("//g%d", cell->value.graph);
        if (form == VALUE_PICTURE) {
            const CellPicture* picture = cell->value.picture;
            const char* file = picture && picture->file ? picture->file : "";
            return set_text_format("//i=%s", file);
        }
        return set_text("");
    default:
        return set_text(message_text(MSG_UNIMPLEMENTED));
    }
}
