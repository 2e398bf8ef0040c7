// Number formatting: the display texts of cell values and the texts the user
// edits for cells.
//
// format_number, cell_display_text and cell_edit_text return one shared
// buffer that the next call of any of them overwrites (format_fixed and
// format_locale_currency write into it too); callers copy what they keep.
// The buffer grows with the text, so no text is ever cut: a wrapped or
// repeated label of 4095 characters, the escaped edit text of such a label
// and a long printed formula all fit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct CellAttributes;
struct CellRecord;

// Number and currency conventions of a workbook or of one custom-currency cell.
struct NumberLocale {
    char int_curr_symbol[5];     // at most 4 characters; "USD"
    char currency_symbol[5];     // at most 4 characters; "$"
    char thousands_sep[2];       // one character or empty (none); ","
    char decimal_point[2];       // "."
    char mon_decimal_point[2];   // "."
    char mon_thousands_sep[2];   // ","
    char negative_sign[2];       // "-"
    char positive_sign[2];       // empty
    uint8_t use_int_curr_symbol; // 1: the currency format writes int_curr_symbol
    uint8_t cs_precedes;         // non-zero: the symbol stands before the amount
    uint8_t p_sign_posn;         // kept, not used by the formats
    uint8_t n_sign_posn;         // 0 parentheses, 1 sign first, 2 sign last, 3 sign before the symbol, 4 after it
    uint8_t int_frac_digits;
    uint8_t frac_digits;
};
static_assert(sizeof(NumberLocale) == 28, "NumberLocale is 28 bytes");

// FormatCode: the cell's number format (6 bits of the record).
enum FormatCode : int {
    NUMBER_FORMAT_DEFAULT = 0,     // the workbook's default format and places
    NUMBER_FORMAT_SCIENTIFIC = 1,  // FLOAT
    NUMBER_FORMAT_FIXED = 2,       // FIXED
    NUMBER_FORMAT_GENERAL = 3,     // GENERAL
    NUMBER_FORMAT_DOLLARS = 4,     // DOLLARS
    NUMBER_FORMAT_COMMA = 5,       // COMMA
    NUMBER_FORMAT_HEX = 6,         // HEX
    NUMBER_FORMAT_LOGIC = 7,       // LOGIC
    NUMBER_FORMAT_DD_MMM_YY = 8,
    NUMBER_FORMAT_DD_MMM = 9,
    NUMBER_FORMAT_MMM_YY = 10,
    NUMBER_FORMAT_MM_DD_YY = 11,
    NUMBER_FORMAT_HIDDEN = 12,     // HIDDEN
    NUMBER_FORMAT_HH_MM_SS = 13,
    NUMBER_FORMAT_PERCENT = 14,    // PERCENT
    NUMBER_FORMAT_TEXT = 15,       // TEXT: the edit text instead of the value
    NUMBER_FORMAT_YY_MM_DD = 16,
    NUMBER_FORMAT_DD_MM_YY = 17,
    NUMBER_FORMAT_HH_MM = 18,
    NUMBER_FORMAT_FRACTION = 19,
    NUMBER_FORMAT_CURRENCY = 20,         // the workbook's NumberLocale
    NUMBER_FORMAT_CUSTOM_CURRENCY = 21,  // the cell's own NumberLocale
    NUMBER_FORMAT_YYYY_MM_DD = 22,
    NUMBER_FORMAT_LAST = 22,
};

// Fills the record from the conventions of the locale in force (the "C"
// conventions when locale handling is off), with the fallbacks noted above
// where the locale gives nothing; the locale itself is left as it is.
// Returns 1.
int init_locale_record(NumberLocale* locale);

// The value in a format (1..22) with places 0..15 and the locale's
// conventions. Records the justification the format implies and whether the
// value was below zero (format_number_justification, format_number_negative).
// Codes 0, 12, 15 and codes outside 1..22 give " Format? ". With attributes,
// a failure text (" Format? ", " Percent! ", " Date! ") puts the workbook's
// error highlight colours into them. The text is in the shared buffer.
const char* format_number(int workbook, const NumberLocale* locale, int format, int places, double value,
                          CellAttributes* attributes);
// The justification the last format_number implied (JustificationCode 1
// left, 2 right, 3 centre) and its negative marker (1 when the value was
// below zero).
int format_number_justification();
int format_number_negative();

// The fixed format: |value| with the places (none when places is 0 or the
// locale has no decimal character), the locale's decimal character, "-" in
// front of a negative value. Never grouped. In the shared buffer.
const char* format_fixed(const NumberLocale* locale, double value, int places);
// The locale currency format (symbol, grouping, sign position). In the
// shared buffer.
const char* format_locale_currency(const NumberLocale* locale, double value, int places);

// Copies text into out (at most out_size bytes, always terminated) with the
// separator (empty or null: none) inserted between groups of three digits
// of the part before the first decimal character (the whole text when there
// is none): 1234567.89 gives 1,234,567.89.
void insert_thousands_separators(char* out, size_t out_size, const char* text, const char* separator,
                                 char decimal);
// Replaces every occurrence of the process's decimal character in text by c.
void replace_decimal_point(char* text, char c);
// The fraction n/m nearest to 0 <= value < 1 with 1 <= m < limit; on equal
// errors the smaller denominator. With a limit of 1 or less: 0/1.
void best_fraction(double value, int limit, int* numerator, int* denominator);

// With 1, the dollar and percent formats write "\$" and "\%" (LaTeX export).
void set_latex_escapes(int flag);
int latex_escapes();

// Puts the workbook's error highlight colours into the attributes when that
// highlighting is on, and always sets their justification; nothing without
// attributes.
void apply_error_highlight(int workbook, CellAttributes* attributes, int justification);
// The negative-number and violated-constraint highlight colours, when on.
void apply_negative_highlight(int workbook, CellAttributes* attributes);
void apply_constraint_highlight(int workbook, CellAttributes* attributes);

// The text the cell shows (screen, print, export, text built-ins). With
// attributes: fills them with the cell's attributes and the workbook
// defaults, resolves automatic justification and puts in the highlight
// colours. Brings a dependent formula that is not current up to date first.
// In the shared buffer.
const char* cell_display_text(int workbook, CellRecord* cell, CellAttributes* attributes);
// The text the user edits for the cell, which reads back to the same cell
// when typed in. In the shared buffer; empty for no cell.
const char* cell_edit_text(int workbook, const CellRecord* cell);
// The edit text with the bytes above 126 as they stand, whatever the
// escaping in force: a formula's text where a file keeps it as a label.
std::string cell_edit_text_as_bytes(int workbook, const CellRecord* cell);
