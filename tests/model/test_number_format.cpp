// Number formatting: every display format with its edges (negative values,
// 0 and 15 places, huge, tiny and non-finite values), the locale variants
// (decimal comma, grouping, currency symbol placement and sign positions),
// the text helpers, the highlights, and the display and edit texts of every
// kind of cell.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "formula/expr_eval.h"
#include "formula/expr_print.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/wb_options.h"

namespace {

// Checks exact texts produced by the formatting layer at two levels. The first fixture opens a
// workbook, passes a locale record, format, places and value straight to the formatter, and then
// reads the justification and negative marker that the call leaves behind. The second builds on
// it: it stores cells on sheet 1, asks for their display and edit texts, and inspects the
// attributes filled in along the way. Locale, escape and formula spelling settings are shared
// state, so tests set them before formatting and put back those that outlive a workbook.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Clears the record first, so the fields not assigned here are zero or empty: there is no positive
// sign text, and the short currency symbol is used rather than the international one. Tests change
// single fields of the returned copy to build their variants.
NumberLocale us_locale() {
    NumberLocale l;
    memset(&l, 0, sizeof l);
    strcpy(l.int_curr_symbol, "USD");
    strcpy(l.currency_symbol, "$");
    strcpy(l.thousands_sep, ",");
    strcpy(l.decimal_point, ".");
    strcpy(l.mon_decimal_point, ".");
    strcpy(l.mon_thousands_sep, ",");
    strcpy(l.negative_sign, "-");
    l.cs_precedes = 1;
    l.p_sign_posn = 1;
    l.n_sign_posn = 1;
    l.int_frac_digits = 2;
    l.frac_digits = 2;
    return l;
}

// Decimal comma, "." grouping, symbol after the amount.
NumberLocale european_locale() {
    // Starts from the US record, so the sign positions stay 1 and the minus sign stays "-". That
    // is why -5 with two places comes out as "-5,00kr", with the sign first and the symbol last.
    NumberLocale l = us_locale();
    strcpy(l.int_curr_symbol, "DKK");
    strcpy(l.currency_symbol, "kr");
    strcpy(l.thousands_sep, ".");
    strcpy(l.decimal_point, ",");
    strcpy(l.mon_decimal_point, ",");
    strcpy(l.mon_thousands_sep, ".");
    l.cs_precedes = 0;
    return l;
}

// Gives an all-zero record for two uses: as a cell's own attributes with nothing chosen, and as an
// output record in which a later nonzero field shows that the display call filled it in.
CellAttributes zero_attributes() {
    CellAttributes a;
    memset(&a, 0, sizeof a);
    return a;
}

// Gives each test a fresh workbook and a US locale record it may change. Process-wide settings are
// put in a known state before the test body runs, because the expected texts are compared
// character by character.
class NumberFormat : public ::testing::Test {
protected:
    void SetUp() override {
        book = create_workbook();
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the workbook number before freeing it.
        ASSERT_GT(book, 0);
        // Conversions are checked in the "C" numeric locale.
        setlocale(LC_ALL, "C");
        // The escape switch takes no workbook argument, so it outlives the workbook. It is cleared
        // here and again in TearDown to keep a LaTeX test from changing the "$" and "%" texts of
        // the tests after it.
        set_latex_escapes(0);
        locale = us_locale();
    }
    void TearDown() override {
        set_latex_escapes(0);
        if (book) free_workbook(book);
    }
    // Formats without attributes, so no colours are involved. The std::string result keeps its
    // characters through later formatter calls, which lets a test compare the texts of two calls.
    std::string fmt(int format, int places, double value, const NumberLocale* l = nullptr) {
        return format_number(book, l ? l : &locale, format, places, value, nullptr);
    }
    int book = 0;
    NumberLocale locale;
};

// One table row: the arguments of a formatter call and the exact text expected, blanks included.
struct Case {
    int format;
    int places;
    double value;
    const char* text;
};

// The formats with the US conventions.
TEST_F(NumberFormat, FormatTable) {
    // Some rows pin rounding rules. Hex drops the fraction, so 255.9 gives 0xFF and -0.5 gives
    // 0x0. Percent multiplies by 100 first, so 1e307 overflows and fails. Fraction places set an
    // exclusive denominator limit: three places allow up to 999, giving 16/113 for 0.14159, and 15
    // places still stop at 9999. 2.99 with one place stays "2 1/1" instead of carrying to 3. Times
    // use the day fraction alone: 36000.25 is a quarter of a day, 06:00:00.
    const Case cases[] = {
        // fixed: never grouped; a negative value that rounds to zero keeps its sign
        {NUMBER_FORMAT_FIXED, 2, 1234.5, "1234.50"},
        {NUMBER_FORMAT_FIXED, 2, -0.001, "-0.00"},
        {NUMBER_FORMAT_FIXED, 2, -1234.567, "-1234.57"},
        {NUMBER_FORMAT_FIXED, 0, 2.75, "3"},
        {NUMBER_FORMAT_FIXED, 15, 0.25, "0.250000000000000"},
        {NUMBER_FORMAT_FIXED, 0, 1e20, "100000000000000000000"},
        {NUMBER_FORMAT_FIXED, 2, 1e-20, "0.00"},
        {NUMBER_FORMAT_FIXED, 2, -1e-20, "-0.00"},
        {NUMBER_FORMAT_FIXED, 2, 0.0, "0.00"},
        // scientific and general
        {NUMBER_FORMAT_SCIENTIFIC, 2, 1234.5678, "1.23e+03"},
        {NUMBER_FORMAT_SCIENTIFIC, 2, -1234.5678, "-1.23e+03"},
        {NUMBER_FORMAT_SCIENTIFIC, 0, 1234.5, "1e+03"},
        {NUMBER_FORMAT_SCIENTIFIC, 15, 0.125, "1.250000000000000e-01"},
        {NUMBER_FORMAT_SCIENTIFIC, 2, 1e-300, "1.00e-300"},
        {NUMBER_FORMAT_GENERAL, 3, 1234.5678, "1.23e+03"},
        {NUMBER_FORMAT_GENERAL, 3, 0.5, "0.5"},
        {NUMBER_FORMAT_GENERAL, 15, -2.25, "-2.25"},
        // dollars: fixed "$" and "," and a trailing blank for positive amounts
        {NUMBER_FORMAT_DOLLARS, 2, 1234.5, "$1,234.50 "},
        {NUMBER_FORMAT_DOLLARS, 2, -1234.5, "($1,234.50)"},
        {NUMBER_FORMAT_DOLLARS, 0, 1234567, "$1,234,567 "},
        {NUMBER_FORMAT_DOLLARS, 2, 999.999, "$1,000.00 "},
        // comma
        {NUMBER_FORMAT_COMMA, 2, 1234567.891, "1,234,567.89 "},
        {NUMBER_FORMAT_COMMA, 2, -1234.5, "(1,234.50)"},
        {NUMBER_FORMAT_COMMA, 0, 999, "999 "},
        {NUMBER_FORMAT_COMMA, 0, 1e15, "1,000,000,000,000,000 "},
        // hex: two's complement of negatives; no 32-bit pattern gives the format failure
        {NUMBER_FORMAT_HEX, 0, 255.9, "0xFF"},
        {NUMBER_FORMAT_HEX, 0, -1, "0xFFFFFFFF"},
        {NUMBER_FORMAT_HEX, 0, -2147483648.0, "0x80000000"},
        {NUMBER_FORMAT_HEX, 0, 4294967295.0, "0xFFFFFFFF"},
        {NUMBER_FORMAT_HEX, 0, -0.5, "0x0"},
        {NUMBER_FORMAT_HEX, 0, 4294967296.0, " Format? "},
        {NUMBER_FORMAT_HEX, 0, -2147483649.0, " Format? "},
        {NUMBER_FORMAT_HEX, 0, 1e300, " Format? "},
        {NUMBER_FORMAT_HEX, 0, kNaN, " Format? "},
        {NUMBER_FORMAT_HEX, 0, -kInf, " Format? "},
        // logic
        {NUMBER_FORMAT_LOGIC, 0, 0.5, "0"},
        {NUMBER_FORMAT_LOGIC, 0, 1.99, "1"},
        {NUMBER_FORMAT_LOGIC, 0, 2, "?"},
        {NUMBER_FORMAT_LOGIC, 0, -0.1, "?"},
        {NUMBER_FORMAT_LOGIC, 0, kNaN, "?"},
        // percent
        {NUMBER_FORMAT_PERCENT, 1, 0.125, "12.5%"},
        {NUMBER_FORMAT_PERCENT, 0, -0.5, "-50%"},
        {NUMBER_FORMAT_PERCENT, 15, 0.01, "1.000000000000000%"},
        {NUMBER_FORMAT_PERCENT, 1, 1e307, " Percent! "},
        {NUMBER_FORMAT_PERCENT, 1, -1e307, " Percent! "},
        {NUMBER_FORMAT_PERCENT, 1, kInf, " Percent! "},
        {NUMBER_FORMAT_PERCENT, 1, kNaN, " Percent! "},
        // fraction
        {NUMBER_FORMAT_FRACTION, 2, 2.5, "2 1/2"},
        {NUMBER_FORMAT_FRACTION, 2, 0.333, "1/3"},
        {NUMBER_FORMAT_FRACTION, 2, 0, "0/1"},
        {NUMBER_FORMAT_FRACTION, 2, -0.75, "-3/4"},
        {NUMBER_FORMAT_FRACTION, 2, -2.25, "-2 1/4"},
        {NUMBER_FORMAT_FRACTION, 2, 3, "3 0/1"},
        {NUMBER_FORMAT_FRACTION, 0, 0.1, "1/9"},
        {NUMBER_FORMAT_FRACTION, 1, 0.1, "1/9"},
        {NUMBER_FORMAT_FRACTION, 1, 2.99, "2 1/1"},
        {NUMBER_FORMAT_FRACTION, 3, 3.14159, "3 16/113"},
        {NUMBER_FORMAT_FRACTION, 15, 0.0001, "1/9999"},
        {NUMBER_FORMAT_FRACTION, 2, 1e20, "100000000000000000000 0/1"},
        {NUMBER_FORMAT_FRACTION, 2, kInf, " Format? "},
        {NUMBER_FORMAT_FRACTION, 2, kNaN, " Format? "},
        // locale currency with the US conventions (sign first)
        {NUMBER_FORMAT_CURRENCY, 2, 1234.5, "$1,234.50"},
        {NUMBER_FORMAT_CURRENCY, 2, -5, "-$5.00"},
        {NUMBER_FORMAT_CUSTOM_CURRENCY, 0, 1234567.4, "$1,234,567"},
        // times of day
        {NUMBER_FORMAT_HH_MM_SS, 0, 0.5, "12:00:00"},
        {NUMBER_FORMAT_HH_MM, 0, 0.5, "12:00"},
        {NUMBER_FORMAT_HH_MM_SS, 0, (13 * 3600 + 5 * 60 + 9) / 86400.0, "13:05:09"},
        {NUMBER_FORMAT_HH_MM_SS, 0, 36000.25, "06:00:00"},
        // codes without a text of their own for a value
        {NUMBER_FORMAT_DEFAULT, 2, 1, " Format? "},
        {NUMBER_FORMAT_HIDDEN, 2, 1, " Format? "},
        {NUMBER_FORMAT_TEXT, 2, 1, " Format? "},
        {23, 2, 1, " Format? "},
        {-1, 2, 1, " Format? "},
    };
    // Many rows share a format or a failure text, so the message prints all three inputs to
    // identify the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(fmt(c.format, c.places, c.value), c.text)
            << "format " << c.format << " places " << c.places << " value " << c.value;
}

// Not-a-number and infinities go through the printf conversions of the
// number formats unchanged.
// A negative zero (what 0 * -1 gives) is zero: every format shows it as it
// shows zero, in both locales and every currency sign position, and it is
// not marked negative.
TEST_F(NumberFormat, NegativeZeroShowsAsZeroInEveryFormat) {
    // The value column is only a placeholder here: the loop passes -0.0 itself and takes the
    // format, places and text from the row.
    const Case zeros[] = {
        {NUMBER_FORMAT_FIXED, 2, 0, "0.00"},        {NUMBER_FORMAT_SCIENTIFIC, 2, 0, "0.00e+00"},
        {NUMBER_FORMAT_GENERAL, 0, 0, "0"},         {NUMBER_FORMAT_GENERAL, 15, 0, "0"},
        {NUMBER_FORMAT_DOLLARS, 2, 0, "$0.00 "},    {NUMBER_FORMAT_COMMA, 0, 0, "0 "},
        {NUMBER_FORMAT_HEX, 0, 0, "0x0"},           {NUMBER_FORMAT_LOGIC, 0, 0, "0"},
        {NUMBER_FORMAT_PERCENT, 2, 0, "0.00%"},     {NUMBER_FORMAT_FRACTION, 2, 0, "0/1"},
        {NUMBER_FORMAT_CURRENCY, 2, 0, "$0.00"},    {NUMBER_FORMAT_CUSTOM_CURRENCY, 0, 0, "$0"},
        {NUMBER_FORMAT_HH_MM_SS, 0, 0, "00:00:00"},
    };
    for (const Case& c : zeros) {
        // -0.0 compares equal to 0.0, but printf conversions write its sign bit, as in "-0.00".
        // The formatter therefore has to drop the sign before converting, and the marker read next
        // must agree.
        EXPECT_EQ(fmt(c.format, c.places, -0.0), c.text) << c.format;
        EXPECT_EQ(format_number_negative(), 0) << c.format;
    }
    NumberLocale eu = european_locale();
    // Odd sign positions run with the US record and even ones with the European record, so 1 and 3
    // put the symbol first while 0, 2 and 4 put it last.
    for (int posn = 0; posn <= 4; ++posn) {
        NumberLocale l = posn % 2 ? us_locale() : eu;
        l.n_sign_posn = static_cast<uint8_t>(posn);
        // Walks the format codes from 1 to the last one and takes the text of positive zero as the
        // expected value. A newly added code is covered without a new table row.
        for (int format = 1; format <= NUMBER_FORMAT_LAST; ++format)
            for (int places : {0, 2, 15}) {
                const std::string zero = fmt(format, places, 0.0, &l);
                EXPECT_EQ(fmt(format, places, -0.0, &l), zero) << format << " " << places << " " << posn;
            }
    }
}

// Values below zero that the places round to zero keep their sign in every
// format that writes one (the fixed format's -0.00 among them).
TEST_F(NumberFormat, TinyNegativesKeepTheirSign) {
    // The sign comes from the value before rounding, not from the digits shown. -0.001 with two
    // places rounds to 0.00 and still gets parentheses in the dollars and comma formats, or a
    // minus sign in the others.
    const Case cases[] = {
        {NUMBER_FORMAT_FIXED, 2, -0.001, "-0.00"},       {NUMBER_FORMAT_FIXED, 0, -0.4, "-0"},
        {NUMBER_FORMAT_SCIENTIFIC, 2, -0.001, "-1.00e-03"}, {NUMBER_FORMAT_GENERAL, 3, -1e-20, "-1e-20"},
        {NUMBER_FORMAT_DOLLARS, 2, -0.001, "($0.00)"},   {NUMBER_FORMAT_COMMA, 2, -0.001, "(0.00)"},
        {NUMBER_FORMAT_PERCENT, 2, -1e-7, "-0.00%"},     {NUMBER_FORMAT_FRACTION, 2, -0.001, "-0/1"},
        {NUMBER_FORMAT_CURRENCY, 2, -0.001, "-$0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt(c.format, c.places, c.value), c.text) << c.format;
        // The marker follows the value too, so it reads 1 even where the visible digits are all
        // zero.
        EXPECT_EQ(format_number_negative(), 1) << c.format;
    }
}

TEST_F(NumberFormat, NonFiniteValuesInNumberFormats) {
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, 2, kInf), "inf");
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, 2, -kInf), "-inf");
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, 2, kNaN), "nan");
    // The comma format shows negatives as a magnitude in parentheses, so negative infinity carries
    // no minus sign.
    EXPECT_EQ(fmt(NUMBER_FORMAT_COMMA, 2, -kInf), "(inf)");
    EXPECT_EQ(fmt(NUMBER_FORMAT_SCIENTIFIC, 2, kInf), "inf");
}

// The largest numbers with the most places fit whole.
TEST_F(NumberFormat, LongestTexts) {
    // The largest double is about 1.797e308, which has 309 digits before the decimal point. The
    // expected lengths below are built from that count.
    double big = std::numeric_limits<double>::max();
    std::string fixed = fmt(NUMBER_FORMAT_FIXED, 15, -big);
    // One sign, 309 digits, the decimal point and 15 places make 326 characters.
    EXPECT_EQ(fixed.size(), 1 + 309 + 1 + 15);
    EXPECT_EQ(fixed.substr(0, 5), "-1797");
    std::string comma = fmt(NUMBER_FORMAT_COMMA, 15, -big);
    // Two parentheses, 309 digits, the separators, the point and 15 places make 429 characters.
    // Grouping 309 digits by three needs (309 - 1) / 3 = 102 separators.
    EXPECT_EQ(comma.size(), 2 + 309 + 102 + 1 + 15);
    EXPECT_EQ(comma.substr(0, 6), "(179,7");
    std::string currency = fmt(NUMBER_FORMAT_CURRENCY, 15, -big);
    // The 2 stands for the minus sign and the one-character "$", so the total is again 429.
    EXPECT_EQ(currency.size(), 2 + 309 + 102 + 1 + 15);
    std::string dollars = fmt(NUMBER_FORMAT_DOLLARS, 15, big);
    // Positive dollar amounts end in a blank, where a negative amount has its closing parenthesis.
    // Finding that blank shows that the end of the text was not cut off.
    EXPECT_EQ(dollars.substr(dollars.size() - 5), "0000 ");
    // The value is a hundredth of nearly the largest double, so multiplying by 100 stays finite.
    // The result has 309 digits, a point, 15 places and the percent sign: 326 characters.
    EXPECT_EQ(fmt(NUMBER_FORMAT_PERCENT, 15, 1.7976931348623e306).size(), 309 + 1 + 15 + 1);
}

// Out-of-range places are taken as the nearest of 0..15.
TEST_F(NumberFormat, PlacesOutOfRange) {
    // 40 is lowered to 15 and -3 is raised to 0, so 2.25 shows as "2".
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, 40, 0.5), fmt(NUMBER_FORMAT_FIXED, 15, 0.5));
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, -3, 2.25), "2");
}

TEST_F(NumberFormat, Dates) {
    // The serials come from date_serial rather than being typed in, and the assertion stops the
    // test if the conversion gives nothing usable.
    DateSerial d1998 = date_serial(1998, 12, 25);
    DateSerial d2001 = date_serial(2001, 12, 25);
    ASSERT_GT(d1998, 0);
    // The time part is ignored, so adding 0.75 keeps the same day. The two-digit year formats
    // write 98 for 1998 but all four digits for 2001. Serial 767010 is the last one accepted,
    // 3999-12-31; 767011 and small or negative serials give the date failure text.
    const Case cases[] = {
        {NUMBER_FORMAT_DD_MMM_YY, 0, d1998 + 0.75, "25-Dec-98"},
        {NUMBER_FORMAT_DD_MMM_YY, 0, static_cast<double>(d2001), "25-Dec-2001"},
        {NUMBER_FORMAT_DD_MMM, 0, static_cast<double>(d1998), "25-Dec"},
        {NUMBER_FORMAT_MMM_YY, 0, static_cast<double>(d1998), "Dec-98"},
        {NUMBER_FORMAT_MM_DD_YY, 0, static_cast<double>(d1998), "12/25/98"},
        {NUMBER_FORMAT_YY_MM_DD, 0, static_cast<double>(d2001), "2001-12-25"},
        {NUMBER_FORMAT_DD_MM_YY, 0, static_cast<double>(d1998), "25.12.98"},
        {NUMBER_FORMAT_YYYY_MM_DD, 0, static_cast<double>(d1998), "1998-12-25"},
        {NUMBER_FORMAT_YYYY_MM_DD, 0, 767010.5, "3999-12-31"},
        {NUMBER_FORMAT_DD_MMM_YY, 0, 767011, " Date! "},
        {NUMBER_FORMAT_DD_MMM_YY, 0, 1.5, " Date! "},
        {NUMBER_FORMAT_DD_MMM_YY, 0, -5, " Date! "},
        {NUMBER_FORMAT_DD_MMM_YY, 0, kNaN, " Date! "},
        {NUMBER_FORMAT_DD_MMM_YY, 0, 1e300, " Date! "},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(c.format, c.places, c.value), c.text) << c.value;
}

// Justification implied by each format, and the negative marker.
TEST_F(NumberFormat, ImpliedJustificationAndNegativeMarker) {
    // Pairs a format code with the alignment it implies for a cell that has none of its own.
    struct J {
        int format;
        int justification;
    };
    const J table[] = {
        {NUMBER_FORMAT_FIXED, JUSTIFY_RIGHT},     {NUMBER_FORMAT_SCIENTIFIC, JUSTIFY_RIGHT},
        {NUMBER_FORMAT_HEX, JUSTIFY_RIGHT},       {NUMBER_FORMAT_LOGIC, JUSTIFY_CENTER},
        {NUMBER_FORMAT_DD_MMM_YY, JUSTIFY_LEFT},  {NUMBER_FORMAT_YYYY_MM_DD, JUSTIFY_LEFT},
        {NUMBER_FORMAT_HH_MM, JUSTIFY_RIGHT},     {NUMBER_FORMAT_PERCENT, JUSTIFY_RIGHT},
        {NUMBER_FORMAT_FRACTION, JUSTIFY_RIGHT},  {NUMBER_FORMAT_CURRENCY, JUSTIFY_RIGHT},
    };
    for (const J& j : table) {
        // The text is discarded, since only the state left by the call matters. 36000 is positive,
        // so the negative marker must read 0 for each row.
        fmt(j.format, 2, 36000);
        // This getter and the negative one take no arguments and describe the latest format call,
        // so they have to be read before anything else is formatted.
        EXPECT_EQ(format_number_justification(), j.justification) << j.format;
        EXPECT_EQ(format_number_negative(), 0);
    }
    // Formats a negative value and then zero, to show that the marker is set again by each call
    // and does not stick at 1.
    fmt(NUMBER_FORMAT_FIXED, 2, -0.001);
    EXPECT_EQ(format_number_negative(), 1);
    fmt(NUMBER_FORMAT_FIXED, 2, 0.0);
    EXPECT_EQ(format_number_negative(), 0);
}

// A failure text carries the error highlight when attributes are given; the
// justification stays as it was.
TEST_F(NumberFormat, FailureTextsTakeErrorHighlight) {
    // The arguments after the workbook are the on switch, the foreground and the background. The
    // colours 7 and 9 differ from the 1 and 2 put in the attributes below, so a replaced colour is
    // visible.
    ASSERT_EQ(set_error_highlight(book, 1, 7, 9), 1);
    // 1e307 fails in each of these for a different reason: it has no 32-bit pattern, it overflows
    // when multiplied by 100, it lies past the last date, and 23 is not a format code with a text.
    for (int format : {int(NUMBER_FORMAT_HEX), int(NUMBER_FORMAT_PERCENT), int(NUMBER_FORMAT_DD_MMM_YY), 23}) {
        CellAttributes a = zero_attributes();
        a.foreground = 1;
        a.background = 2;
        a.justification = JUSTIFY_RIGHT;
        format_number(book, &locale, format, 2, 1e307, &a);
        EXPECT_EQ(a.foreground, 7) << format;
        EXPECT_EQ(a.background, 9) << format;
        EXPECT_EQ(a.justification, JUSTIFY_RIGHT);
    }
    // The counter-check: the fixed format can write 1e307, so the colour given must survive.
    CellAttributes a = zero_attributes();
    a.foreground = 1;
    format_number(book, &locale, NUMBER_FORMAT_FIXED, 2, 1e307, &a);
    EXPECT_EQ(a.foreground, 1);
}

// With the switch on, "$" and "%" get a backslash in front. The fixed format writes neither
// character, so its text stays the same.
TEST_F(NumberFormat, LatexEscapes) {
    set_latex_escapes(1);
    EXPECT_EQ(latex_escapes(), 1);
    EXPECT_EQ(fmt(NUMBER_FORMAT_DOLLARS, 2, 1234.5), "\\$1,234.50 ");
    EXPECT_EQ(fmt(NUMBER_FORMAT_DOLLARS, 2, -1234.5), "(\\$1,234.50)");
    EXPECT_EQ(fmt(NUMBER_FORMAT_PERCENT, 1, 0.125), "12.5\\%");
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, 1, 0.125), "0.1");
    set_latex_escapes(0);
    EXPECT_EQ(fmt(NUMBER_FORMAT_PERCENT, 1, 0.125), "12.5%");
}

// ---- locale variants ----

TEST_F(NumberFormat, DecimalCommaLocale) {
    // The process still runs in the "C" locale, whose decimal character is ".", so the commas
    // expected here can only come from the record passed in.
    NumberLocale eu = european_locale();
    const Case cases[] = {
        {NUMBER_FORMAT_FIXED, 2, 1234.5, "1234,50"},
        {NUMBER_FORMAT_FIXED, 2, -0.001, "-0,00"},
        {NUMBER_FORMAT_SCIENTIFIC, 2, 1234.5678, "1,23e+03"},
        {NUMBER_FORMAT_GENERAL, 3, 0.5, "0,5"},
        {NUMBER_FORMAT_COMMA, 2, 1234567.891, "1.234.567,89 "},
        {NUMBER_FORMAT_COMMA, 0, 1234567, "1.234.567 "},
        {NUMBER_FORMAT_COMMA, 2, -1234.5, "(1.234,50)"},
        {NUMBER_FORMAT_PERCENT, 1, 0.125, "12,5%"},
        // dollars keep "$" and "," whatever the locale, only the decimal character follows it
        {NUMBER_FORMAT_DOLLARS, 2, 1234.5, "$1,234,50 "},
        {NUMBER_FORMAT_CURRENCY, 2, 1234567.5, "1.234.567,50kr"},
        {NUMBER_FORMAT_CURRENCY, 2, -5, "-5,00kr"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(c.format, c.places, c.value, &eu), c.text) << c.format;
}

TEST_F(NumberFormat, LocaleWithoutSeparatorsOrDecimalCharacter) {
    // Clears the separators first and the decimal characters afterwards, so the first two checks
    // show missing grouping on its own while the currency text still has its places.
    NumberLocale l = us_locale();
    l.thousands_sep[0] = '\0';
    l.mon_thousands_sep[0] = '\0';
    EXPECT_EQ(fmt(NUMBER_FORMAT_COMMA, 0, 1234567, &l), "1234567 ");
    EXPECT_EQ(fmt(NUMBER_FORMAT_CURRENCY, 2, 1234567, &l), "$1234567.00");
    l.decimal_point[0] = '\0';
    l.mon_decimal_point[0] = '\0';
    // Without a decimal character the fixed and currency formats show no places.
    EXPECT_EQ(fmt(NUMBER_FORMAT_FIXED, 2, 2.75, &l), "3");
    // With no decimal character the value is rounded to a whole number, so 5.4 becomes "$5" even
    // though two places are asked for.
    EXPECT_EQ(fmt(NUMBER_FORMAT_CURRENCY, 2, 5.4, &l), "$5");
    // The other formats keep the process's decimal character.
    EXPECT_EQ(fmt(NUMBER_FORMAT_SCIENTIFIC, 1, 2.5, &l), "2.5e+00");
}

TEST_F(NumberFormat, CurrencySignPositions) {
    // One combination of symbol side and negative sign position, with the text expected for -5 at
    // two places.
    struct S {
        int precedes;
        int posn;
        const char* text;
    };
    // Position 0 uses parentheses, 1 puts the sign before everything, 2 after everything, 3
    // directly before the symbol and 4 directly after it. Some positions look alike on one side
    // only: 1 and 3 both give "-$5.00" with a leading symbol, but "-5.00kr" and "5.00-kr" with a
    // trailing one. The 9 shows that an unknown position behaves like 4.
    const S table[] = {
        {1, 0, "($5.00)"},  {1, 1, "-$5.00"},  {1, 2, "$5.00-"},  {1, 3, "-$5.00"},  {1, 4, "$-5.00"},
        {1, 9, "$-5.00"},   {0, 0, "(5.00kr)"}, {0, 1, "-5.00kr"}, {0, 2, "5.00kr-"}, {0, 3, "5.00-kr"},
        {0, 4, "5.00kr-"},
    };
    for (const S& s : table) {
        NumberLocale l = us_locale();
        if (!s.precedes) strcpy(l.currency_symbol, "kr");
        l.cs_precedes = static_cast<uint8_t>(s.precedes);
        l.n_sign_posn = static_cast<uint8_t>(s.posn);
        EXPECT_EQ(std::string(format_locale_currency(&l, -5, 2)), s.text) << s.precedes << " " << s.posn;
    }
    // The US record has an empty positive sign, so positive amounts normally show none. Setting
    // one makes it appear in the text.
    NumberLocale l = us_locale();
    strcpy(l.positive_sign, "+");
    EXPECT_EQ(std::string(format_locale_currency(&l, 5, 2)), "$+5.00");
    l.cs_precedes = 0;
    EXPECT_EQ(std::string(format_locale_currency(&l, 5, 2)), "+5.00$");
    l = us_locale();
    // Switches to the international symbol, which joins the digits without a blank. Zero counts as
    // unsigned, so no sign text appears.
    l.use_int_curr_symbol = 1;
    EXPECT_EQ(std::string(format_locale_currency(&l, 0, 0)), "USD0");
    // The currency formats take the cell's places, not the locale's digits.
    EXPECT_EQ(std::string(format_locale_currency(&l, 1.23456, 4)), "USD1.2346");
}

TEST_F(NumberFormat, FormatFixedDirect) {
    // Calls the fixed conversion without going through format_number. The sign rules must hold at
    // this level as well: -0.001 keeps its minus sign and -0.0 loses it.
    EXPECT_EQ(std::string(format_fixed(&locale, 1234.5, 2)), "1234.50");
    EXPECT_EQ(std::string(format_fixed(&locale, -0.001, 2)), "-0.00");
    EXPECT_EQ(std::string(format_fixed(&locale, -0.0, 2)), "0.00");
    NumberLocale eu = european_locale();
    EXPECT_EQ(std::string(format_fixed(&eu, 0.5, 1)), "0,5");
}

// ---- helpers ----

TEST_F(NumberFormat, InsertThousandsSeparators) {
    // A digit string, the separator to insert, the character that ends the whole-number part, and
    // the expected result.
    struct T {
        const char* in;
        const char* separator;
        char decimal;
        const char* out;
    };
    // Grouping counts from the decimal character, or from the end of the text if there is none. In
    // "1234567,891" the three digits after the comma stay untouched, while "1234567" is grouped
    // whole although its separator and decimal character are both a comma.
    const T table[] = {
        {"1234567.89", ",", '.', "1,234,567.89"}, {"123", ",", '.', "123"},
        {"1234", ",", '.', "1,234"},              {"123456", ".", ',', "123.456"},
        {"1234567,891", ".", ',', "1.234.567,891"}, {"1234567", ",", ',', "1,234,567"},
        {"1234567", "", '.', "1234567"},          {"", ",", '.', ""},
    };
    for (const T& t : table) {
        char out[64];
        insert_thousands_separators(out, sizeof out, t.in, t.separator, t.decimal);
        EXPECT_STREQ(out, t.out) << t.in;
    }
    // A short buffer cuts the text and keeps it terminated.
    char small[6];
    // Filling the buffer with "x" makes a missing terminator show up as a wrong text instead of
    // being hidden by zero bytes.
    memset(small, 'x', sizeof small);
    insert_thousands_separators(small, sizeof small, "1234567", ",", '.');
    // The whole result "1,234,567" needs ten bytes with its terminator. Six bytes hold the first
    // five characters and the terminator.
    EXPECT_STREQ(small, "1,234");
}

TEST_F(NumberFormat, ReplaceDecimalPoint) {
    // The text is changed in place, so it has to be a writable array and not a pointer to a
    // literal. Each point is replaced, not just the first.
    char text[] = "1.5 and 2.25";
    replace_decimal_point(text, ',');
    EXPECT_STREQ(text, "1,5 and 2,25");
}

TEST_F(NumberFormat, BestFraction) {
    // A value from 0 up to 1, the exclusive limit on the denominator, and the expected numerator
    // and denominator.
    struct F {
        double value;
        int limit;
        int n, m;
    };
    // A limit of 10 allows denominators up to 9. For 0.1 the closest fraction is then 1/9, about
    // 0.011 away; a limit of 100 admits the exact 1/10. 0.999 rounds up to 1/1, so the numerator
    // can equal the denominator.
    const F table[] = {
        {0.5, 10, 1, 2},    {0.25, 10, 1, 4},  // 2/8 is as close: the smaller denominator stays
        {0.1, 10, 1, 9},    {0.1, 100, 1, 10},  {0.0, 10, 0, 1},
        {0.999, 10, 1, 1},  {0.14159, 1000, 16, 113}, {0.3, 1, 0, 1},
    };
    for (const F& f : table) {
        // Neither -1 can be a correct answer, so an output that was left unwritten fails the
        // comparison.
        int n = -1, m = -1;
        best_fraction(f.value, f.limit, &n, &m);
        EXPECT_EQ(n, f.n) << f.value << " under " << f.limit;
        EXPECT_EQ(m, f.m) << f.value << " under " << f.limit;
    }
}

TEST_F(NumberFormat, Highlights) {
    CellAttributes a = zero_attributes();
    a.foreground = 1;
    a.background = 2;
    // With the switch off the colours stay as they were, but the justification passed in is still
    // applied. The two effects are independent.
    ASSERT_EQ(set_error_highlight(book, 0, 7, 9), 1);
    apply_error_highlight(book, &a, JUSTIFY_CENTER);
    EXPECT_EQ(a.foreground, 1);
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
    ASSERT_EQ(set_error_highlight(book, 1, 7, 9), 1);
    apply_error_highlight(book, &a, JUSTIFY_LEFT);
    EXPECT_EQ(a.foreground, 7);
    EXPECT_EQ(a.background, 9);
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);

    // The same attribute record is used throughout, so each highlight that is switched on
    // overwrites the colours left by the previous one, and one that is switched off leaves them at
    // 11 and 12.
    ASSERT_EQ(set_negative_highlight(book, 1, 11, 12), 1);
    apply_negative_highlight(book, &a);
    EXPECT_EQ(a.foreground, 11);
    EXPECT_EQ(a.background, 12);
    ASSERT_EQ(set_constraint_highlight(book, 0, 13, 14), 1);
    apply_constraint_highlight(book, &a);
    EXPECT_EQ(a.foreground, 11);
    ASSERT_EQ(set_constraint_highlight(book, 1, 13, 14), 1);
    apply_constraint_highlight(book, &a);
    EXPECT_EQ(a.background, 14);
    // Without attributes nothing happens.
    apply_error_highlight(book, nullptr, JUSTIFY_LEFT);
    apply_negative_highlight(book, nullptr);
    apply_constraint_highlight(book, nullptr);
}

TEST_F(NumberFormat, InitLocaleRecordInCLocale) {
    NumberLocale l;
    // Fills the record with a nonzero pattern, so a field that the initialiser forgets keeps 0x55
    // and fails its check.
    memset(&l, 0x55, sizeof l);
    // LC_ALL takes precedence over LANG and the other LC_ variables, so the result does not depend
    // on the environment the tests are started in. It is removed again right after the call.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(init_locale_record(&l), 1);
    unsetenv("LC_ALL");
    // The "C" locale gives no monetary conventions: every fallback shows.
    EXPECT_STREQ(l.int_curr_symbol, "USD");
    EXPECT_STREQ(l.currency_symbol, "$");
    EXPECT_STREQ(l.thousands_sep, ",");
    EXPECT_STREQ(l.decimal_point, ".");
    EXPECT_STREQ(l.mon_decimal_point, ".");
    EXPECT_STREQ(l.mon_thousands_sep, ",");
    EXPECT_STREQ(l.negative_sign, "-");
    // The positive sign is the one text that stays empty, so positive amounts show no sign.
    EXPECT_STREQ(l.positive_sign, "");
    EXPECT_EQ(l.use_int_curr_symbol, 0);
    EXPECT_EQ(l.cs_precedes, 1);
    EXPECT_EQ(l.p_sign_posn, 1);
    EXPECT_EQ(l.n_sign_posn, 1);
    EXPECT_EQ(l.int_frac_digits, 2);
    EXPECT_EQ(l.frac_digits, 2);
}

// ---- cells ----

class CellTexts : public NumberFormat {
protected:
    // The base setup must come first because it creates the workbook changed here. Cell texts use
    // the workbook's own locale record, not the fixture's, so that one is set too. The default
    // colours 1 and 2 and the pairs 20/21, 22/23 and 24/25 are all different, so a colour read
    // back tells which highlight was applied.
    void SetUp() override {
        NumberFormat::SetUp();
        Workbook* w = workbook_by_number(book);
        w->number_locale = us_locale();
        set_default_format(book, NUMBER_FORMAT_FIXED, 2);
        set_default_justification(book, JUSTIFY_AUTOMATIC);
        set_default_colors(book, 1, 2);
        ASSERT_EQ(set_error_highlight(book, 1, 20, 21), 1);
        ASSERT_EQ(set_negative_highlight(book, 1, 22, 23), 1);
        ASSERT_EQ(set_constraint_highlight(book, 1, 24, 25), 1);
    }
    // Looks on sheet 1, where these tests put their cells. Rows count from 1 and columns from 0,
    // so row 1, column 0 is the cell that formulas call A1.
    CellRecord* cell(int row, int column) { return find_cell(book, 1, row, column); }
    // Returns a marker text when the lookup finds no cell, so the comparison fails readably. When
    // attributes are passed in, they receive the format, colours and justification used for the
    // display.
    std::string display(int row, int column, CellAttributes* a = nullptr) {
        CellRecord* c = cell(row, column);
        return c ? cell_display_text(book, c, a) : "<no cell>";
    }
    std::string edit(int row, int column) { return cell_edit_text(book, cell(row, column)); }
    // A constant formula cell (kind 5) holding the value given.
    CellRecord* valued_cell(int row, int column, const CellValue& value) {
        // The formula refers to no other cell, which makes its kind a constant formula, and the
        // value stored below is shown in place of the computed 2. EXPECT is used because the fatal
        // ASSERT macros need a function returning void.
        EXPECT_EQ(set_cell_formula(book, 1, row, column, 1, "=1+1", nullptr, nullptr), 1);
        CellRecord* c = cell(row, column);
        EXPECT_EQ(cell_kind(c), CELL_CONSTANT_FORMULA);
        store_cell_value(c, &value);
        return c;
    }
};

TEST_F(CellTexts, NumberCells) {
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 2.5, nullptr), 1);
    // Starts from zeros, so the format, foreground and justification checked below must have been
    // filled in by the display call.
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(1, 0, &a), "2.50");
    EXPECT_EQ(a.justification, JUSTIFY_RIGHT);  // automatic takes the format's
    EXPECT_EQ(a.foreground, 1);
    EXPECT_EQ(a.format, NUMBER_FORMAT_FIXED);  // defaults filled in
    EXPECT_EQ(edit(1, 0), "=2.5");

    // Negative numbers take the negative highlight.
    CellAttributes own = zero_attributes();
    own.format = NUMBER_FORMAT_DOLLARS;
    own.places = 2;
    ASSERT_EQ(set_cell_number(book, 1, 2, 0, -1234.5, &own), 1);
    a = zero_attributes();
    EXPECT_EQ(display(2, 0, &a), "($1,234.50)");
    EXPECT_EQ(a.foreground, 22);
    EXPECT_EQ(a.background, 23);
    EXPECT_EQ(edit(2, 0), "=-1234.5");

    // A justification of the cell's own is kept; logic centres automatic ones.
    own = zero_attributes();
    own.format = NUMBER_FORMAT_LOGIC;
    ASSERT_EQ(set_cell_number(book, 1, 3, 0, 1, &own), 1);
    a = zero_attributes();
    EXPECT_EQ(display(3, 0, &a), "1");
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
    // Stores the same number again with an explicit alignment. The logic format would centre it,
    // so a result of left shows that the cell's choice wins.
    own.justification = JUSTIFY_LEFT;
    ASSERT_EQ(set_cell_number(book, 1, 3, 0, 1, &own), 1);
    a = zero_attributes();
    display(3, 0, &a);
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);

    // Without attributes the same text, the workbook default format applies.
    EXPECT_EQ(display(1, 0), "2.50");
    // The cell in row 1 was stored without attributes, so it follows the workbook default at
    // display time: 2.5 turns from "2.50" into "250%" without being stored again.
    set_default_format(book, NUMBER_FORMAT_PERCENT, 0);
    EXPECT_EQ(display(1, 0), "250%");
    // Edit texts read back with fifteen digits.
    ASSERT_EQ(set_cell_number(book, 1, 4, 0, 1.0 / 3, nullptr), 1);
    EXPECT_EQ(edit(4, 0), "=0.333333333333333");
    ASSERT_EQ(set_cell_number(book, 1, 5, 0, 1e-300, nullptr), 1);
    EXPECT_EQ(edit(5, 0), "=1e-300");
    // The largest number would round past itself with fifteen digits.
    ASSERT_EQ(set_cell_number(book, 1, 6, 0, std::numeric_limits<double>::max(), nullptr), 1);
    // Skips the "=" and converts the text back. Fifteen digits would give 1.79769313486232e308,
    // which is above the largest double, so the edit text needs more digits here to read back as
    // the same number.
    EXPECT_EQ(strtod(edit(6, 0).c_str() + 1, nullptr), std::numeric_limits<double>::max());
}

TEST_F(CellTexts, WorkbookDecimalComma) {
    Workbook* w = workbook_by_number(book);
    // The record is replaced before the cell is stored, and both texts follow it: the edit text
    // also writes the comma.
    w->number_locale = european_locale();
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 2.5, nullptr), 1);
    EXPECT_EQ(display(1, 0), "2,50");
    EXPECT_EQ(edit(1, 0), "=2,5");
}

TEST_F(CellTexts, HiddenAndTextFormats) {
    CellAttributes own = zero_attributes();
    own.format = NUMBER_FORMAT_HIDDEN;
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 5, &own), 1);
    ASSERT_EQ(set_cell_text(book, 1, 1, 1, "secret", &own), 1);
    // The hidden format blanks the display of numbers and labels alike, while the edit text still
    // gives the content.
    EXPECT_EQ(display(1, 0), "");
    EXPECT_EQ(display(1, 1), "");
    EXPECT_EQ(edit(1, 0), "=5");

    // The text format shows a cell's content as it would be edited: a number with its "=", and a
    // formula instead of its result, 7.
    own.format = NUMBER_FORMAT_TEXT;
    ASSERT_EQ(set_cell_number(book, 1, 2, 0, 5, &own), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 2, 1, 1, "=2*3+1", &own, nullptr), 1);
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(2, 0, &a), "=5");
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);
    EXPECT_EQ(display(2, 1), "=2*3+1");
}

TEST_F(CellTexts, LabelCells) {
    ASSERT_EQ(set_cell_text(book, 1, 1, 0, "hello", nullptr), 1);
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(1, 0, &a), "hello");
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);
    EXPECT_EQ(a.foreground, 1);
    EXPECT_EQ(edit(1, 0), "hello");

    // Texts that would read back as something else get an apostrophe.
    const char* table[][2] = {
        {"=1+2", "'=1+2"},          {"'quoted", "''quoted"},          {"/date", "'/date"},
        {"= a longer label", "'= a longer label"}, {"tab\\there", "tab\\there"},
        {"say \"hi\"", "say \"hi\""}, {"plain label text", "plain label text"},
    };
    // The rows run on from 2 in table order, so the entry with the escaped tab lands in row 6,
    // which the display check after the loop relies on.
    int row = 2;
    for (auto& t : table) {
        ASSERT_EQ(set_cell_text(book, 1, row, 0, t[0], nullptr), 1);
        EXPECT_EQ(edit(row, 0), t[1]) << t[0];
        row++;
    }
    // The display shows the decoded text.
    EXPECT_EQ(display(6, 0), "tab\there");
}

// A label of the longest kept length shows whole, and its edit text, four
// times as long when every byte needs an escape, is not cut either.
TEST_F(CellTexts, LongestLabels) {
    // 4095 characters is the longest label kept. The display must return all of them.
    std::string plain(4095, 'x');
    ASSERT_EQ(set_cell_text(book, 1, 1, 0, plain.c_str(), nullptr), 1);
    EXPECT_EQ(display(1, 0), plain);
    // The byte 0x7f is a control character that the edit text writes as the four characters \177.
    // The leading "=" adds the apostrophe case to the longest escaped text.
    std::string controls(4095, '\x7f');
    controls[0] = '=';
    ASSERT_EQ(set_cell_text(book, 1, 2, 0, controls.c_str(), nullptr), 1);
    std::string edited = edit(2, 0);
    // The apostrophe and the "=" take two characters and the other 4094 bytes take four each:
    // 16378 in total.
    ASSERT_EQ(edited.size(), 2 + 4094 * 4);
    EXPECT_EQ(edited.substr(0, 6), "'=\\177");
    EXPECT_EQ(edited.substr(edited.size() - 4), "\\177");
}

TEST_F(CellTexts, RepeatTextCells) {
    ASSERT_EQ(set_repeat_text_cell(book, 1, 1, 0, "-=", nullptr), 1);
    CellAttributes a = zero_attributes();
    // Without a window the column has no width to fill: the text once.
    EXPECT_EQ(display(1, 0, &a), "-=");
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
    // The edit text puts //r before the pattern, which tells a repeating text apart from a label
    // holding the same characters.
    EXPECT_EQ(edit(1, 0), "//r-=");
    ASSERT_EQ(set_repeat_text_cell(book, 1, 2, 0, "12345678", nullptr), 1);
    EXPECT_EQ(display(2, 0), "12345678");
    EXPECT_EQ(edit(2, 0), "//r12345678");
    // The pattern is passed in as a backslash and a "t", and the edit text must write the escape
    // again instead of a raw tab.
    ASSERT_EQ(set_repeat_text_cell(book, 1, 3, 0, "\\t*", nullptr), 1);
    EXPECT_EQ(edit(3, 0), "//r\\t*");
}

TEST_F(CellTexts, ChartAndPictureCells) {
    ASSERT_EQ(set_chart_cell(book, 1, 1, 0, 3, nullptr), 1);
    CellAttributes a = zero_attributes();
    // The display stands in for the chart with a text that names its index. It takes the error
    // colours, unlike the picture below, which keeps the default foreground.
    EXPECT_EQ(display(1, 0, &a), "*** GRAPH (index = 3) ***");
    EXPECT_EQ(a.foreground, 20);
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);
    EXPECT_EQ(edit(1, 0), "//g3");

    // The structure and its file name both come from the QL allocation functions, and the test
    // does not free them after handing the pointer to the cell. The zeroed allocation leaves the
    // fields not set here at zero.
    CellPicture* picture = static_cast<CellPicture*>(QLcalloc(1, sizeof(CellPicture)));
    picture->kind = PICTURE_BITMAP;
    picture->width = 8;
    picture->height = 8;
    picture->file = QLstrdup("/tmp/picture.xbm");
    ASSERT_EQ(set_picture_cell(book, 1, 2, 0, picture, nullptr), 1);
    a = zero_attributes();
    EXPECT_EQ(display(2, 0, &a), "Image");
    EXPECT_EQ(a.foreground, 1);
    EXPECT_EQ(edit(2, 0), "//i=/tmp/picture.xbm");
}

TEST_F(CellTexts, ErrorAndNotAvailableValues) {
    // Builds an error value by hand: a message code plus the name of the built-in that raised it.
    // The display joins both into one text.
    CellValue v{};
    v.form = VALUE_ERROR;
    v.error.message = FN_ERR_IEEE_INF_NAN;
    v.error.context = "SQRT";
    valued_cell(1, 0, v);
    // The built-in's name as the formulas spell it.
    Settings* s = settings_record();
    Settings saved = *s;
    s->displayAtSign = 0;
    s->displayLowerCase = 0;
    // Changing the fields is not enough: the formula printer has to reload them before the new
    // spelling shows.
    reload_formula_display_settings();
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(1, 0, &a), std::string("Error - SQRT(), ") + message_text(FN_ERR_IEEE_INF_NAN));
    s->displayAtSign = 1;
    s->displayLowerCase = 1;
    reload_formula_display_settings();
    // The same stored value now reads "@sqrt" instead of "SQRT()". The spelling is chosen when the
    // text is made, so the cell needs no new value.
    EXPECT_EQ(display(1, 0), std::string("Error - @sqrt, ") + message_text(FN_ERR_IEEE_INF_NAN));
    s->displayAtSign = saved.displayAtSign;
    s->displayLowerCase = saved.displayLowerCase;
    reload_formula_display_settings();
    // These attributes still come from the first display call, since the second one passed none.
    EXPECT_EQ(a.foreground, 20);
    EXPECT_EQ(a.background, 21);
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);
    // An error value changes only the display. The edit text remains the formula.
    EXPECT_EQ(edit(1, 0), "=1+1");

    // Without a function name the message follows the "Error - " prefix directly.
    v.error.context = nullptr;
    valued_cell(2, 0, v);
    EXPECT_EQ(display(2, 0), std::string("Error - ") + message_text(FN_ERR_IEEE_INF_NAN));

    CellValue na{};
    na.form = VALUE_NOT_AVAILABLE;
    valued_cell(3, 0, na);
    a = zero_attributes();
    // The not-available text is centred where errors are left-aligned, yet it uses the same error
    // colours.
    EXPECT_EQ(display(3, 0, &a), " NA ");
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
    EXPECT_EQ(a.background, 21);
    // With the error highlight off the colours stay the cell's.
    ASSERT_EQ(set_error_highlight(book, 0, 20, 21), 1);
    a = zero_attributes();
    EXPECT_EQ(display(3, 0, &a), " NA ");
    EXPECT_EQ(a.foreground, 1);
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
}

TEST_F(CellTexts, FormulaCells) {
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, 4, nullptr), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 1, 1, "=A1*2", nullptr, nullptr), 1);
    CellRecord* c = cell(1, 1);
    ASSERT_EQ(cell_kind(c), CELL_FORMULA);
    // Not computed yet: the display brings it up to date.
    EXPECT_EQ(display(1, 1), "8.00");
    // Displaying the formula has computed it, and the cell now carries the flag that records this.
    EXPECT_NE(c->flags & CELL_VISITED, 0);
    EXPECT_EQ(edit(1, 1), "=A1*2");

    ASSERT_EQ(set_cell_formula(book, 1, 2, 1, 1, "=\"text\"", nullptr, nullptr), 1);
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(2, 1, &a), "text");
    EXPECT_EQ(a.justification, JUSTIFY_LEFT);
    EXPECT_EQ(edit(2, 1), "=\"text\"");

    // A violated constraint takes its highlight.
    ASSERT_EQ(set_cell_formula(book, 1, 3, 2, 1, "=1+4", nullptr, nullptr), 1);
    CellRecord* k = cell(3, 2);
    ASSERT_EQ(cell_kind(k), CELL_CONSTANT_FORMULA);
    // The flag is set by hand, so the test covers only how the display reacts to it and not how a
    // constraint is evaluated. The value 5 is positive, which rules out the negative highlight as
    // the source of the colours.
    k->flags |= CELL_CONSTRAINT_VIOLATED;
    a = zero_attributes();
    EXPECT_EQ(display(3, 2, &a), "5.00");
    EXPECT_EQ(a.foreground, 24);
    EXPECT_EQ(a.background, 25);
}

// A formula whose value is a negative zero shows 0 and takes no negative
// highlight; a number constant holding one edits as =0.
TEST_F(CellTexts, NegativeZeroCells) {
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=0*-1", nullptr, nullptr), 1);
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(1, 0, &a), "0.00");
    ASSERT_EQ(cell_value_form(cell(1, 0)), VALUE_NUMBER);
    // Comparing with 0.0 could not tell the two zeros apart, so the sign bit is read. It shows
    // that only the text drops the sign and the stored value does not.
    EXPECT_TRUE(std::signbit(cell(1, 0)->value.number)) << "the value itself stays as computed";
    EXPECT_EQ(a.foreground, 1);
    // The general format is checked as well because it would print the sign as "-0". Both cells
    // lack a format of their own and follow this default.
    set_default_format(book, NUMBER_FORMAT_GENERAL, 15);
    EXPECT_EQ(display(1, 0), "0");
    ASSERT_EQ(set_cell_number(book, 1, 2, 0, -0.0, nullptr), 1);
    EXPECT_EQ(display(2, 0), "0");
    EXPECT_EQ(edit(2, 0), "=0");
}

// A formula whose text is longer than any fixed buffer prints whole.
TEST_F(CellTexts, LongFormulaEditText) {
    // The parts add up to 2 + 2000 * 4 + 6 + 12000 = 20008 characters, just over the 20000
    // asserted below. The string literal and the tail after // are both long, so neither may be
    // cut when the formula is printed back.
    std::string text = "=\"";
    for (int i = 0; i < 2000; i++) text += "\\177";
    text += "\"+A1//";
    text += std::string(12000, 'c');
    ASSERT_GT(text.size(), 20000u);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, text.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(edit(1, 0), text);
}

TEST_F(CellTexts, CycleNeedsIterationLimitZero) {
    // A limit of 0 means that circular references are reported instead of iterated. A formula in
    // A1 that refers to A1 is the shortest such cycle.
    ASSERT_EQ(set_iteration_limit(book, 0), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 1, 0, 1, "=A1+1", nullptr, nullptr), 1);
    CellAttributes a = zero_attributes();
    EXPECT_EQ(display(1, 0, &a), "Cycle!");
    EXPECT_EQ(a.justification, JUSTIFY_CENTER);
    EXPECT_EQ(a.foreground, 20);
    // Shown again while the cycle stands, not only when computed.
    EXPECT_EQ(display(1, 0), "Cycle!");
    // In a cycle of two cells, the cell reached second inside the walk is
    // the one that meets the first in progress.
    ASSERT_EQ(set_cell_formula(book, 1, 2, 0, 1, "=B2+1", nullptr, nullptr), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 2, 1, 1, "=A2+1", nullptr, nullptr), 1);
    // The result is ignored because the call is needed for its order: starting at A2 makes B2 the
    // cell that runs into the one still being computed.
    display(2, 0);
    EXPECT_EQ(display(2, 1), "Cycle!");

    // With five iterations allowed the cell shows a value instead of the cycle text. The circular
    // flag must still be set, and the value itself is left open.
    ASSERT_EQ(set_iteration_limit(book, 5), 1);
    ASSERT_EQ(set_cell_formula(book, 1, 3, 0, 1, "=A3+1", nullptr, nullptr), 1);
    std::string text = display(3, 0);
    EXPECT_NE(text, "Cycle!");
    EXPECT_NE(cell(3, 0)->flags & CELL_CIRCULAR, 0);
}

TEST_F(CellTexts, CustomCurrencyCell) {
    CellAttributes own = zero_attributes();
    own.format = NUMBER_FORMAT_CUSTOM_CURRENCY;
    own.places = 2;
    // The European record is stored in the cell's attributes while the workbook keeps the US one,
    // so the text shows which of the two was used.
    own.custom_currency = european_locale();
    ASSERT_EQ(set_cell_number(book, 1, 1, 0, -1234.5, &own), 1);
    EXPECT_EQ(display(1, 0), "-1.234,50kr");
    // The workbook currency format uses the workbook's conventions.
    own.format = NUMBER_FORMAT_CURRENCY;
    // The attributes still carry the European record, but this format ignores it and uses the
    // workbook's conventions.
    ASSERT_EQ(set_cell_number(book, 1, 2, 0, -1234.5, &own), 1);
    EXPECT_EQ(display(2, 0), "-$1,234.50");
    // Format 21 coming from the workbook default has no currency of the cell's.
    set_default_format(book, NUMBER_FORMAT_CUSTOM_CURRENCY, 0);
    CellAttributes underlined = zero_attributes();
    // The underline gives the cell attributes of its own without choosing a format, so the default
    // applies. The text must then come from the workbook's US conventions and not from the cell's
    // zeroed currency record.
    underlined.underline = UNDERLINE_SINGLE;
    ASSERT_EQ(set_cell_number(book, 1, 3, 0, 7, &underlined), 1);
    EXPECT_EQ(display(3, 0), "$7");
}

// Records the display and edit texts cover without a setter: empty, alias
// and unknown kinds.
TEST_F(CellTexts, OtherKinds) {
    // Both functions accept a null record and return an empty text.
    EXPECT_STREQ(cell_display_text(book, nullptr, nullptr), "");
    EXPECT_STREQ(cell_edit_text(book, nullptr), "");

    // The record lives on the stack and is never entered in the workbook. It is cleared first, and
    // its kind is then changed step by step to reach the branches for each one.
    CellRecord r;
    memset(&r, 0, sizeof r);
    r.sheet = 1;
    r.row = 7;
    set_cell_type(&r, CELL_FORMAT_ONLY, VALUE_NONE);
    EXPECT_STREQ(cell_display_text(book, &r, nullptr), "");
    EXPECT_STREQ(cell_edit_text(book, &r), "");

    set_cell_type(&r, CELL_ALIAS, VALUE_NONE);
    // The alias names the cell whose text runs over into this one. Row 5 with column 2, counted
    // from 0, is written as C5.
    r.value.alias.row = 5;
    r.value.alias.column = 2;
    r.value.alias.sheet = 1;
    EXPECT_STREQ(cell_display_text(book, &r, nullptr), "");
    EXPECT_STREQ(cell_edit_text(book, &r), "(overflow from cell C5)");

    // Kind 7 stands for one the text functions do not handle. Each of them answers with a marker
    // text of its own.
    set_cell_type(&r, 7, VALUE_NUMBER);
    EXPECT_STREQ(cell_display_text(book, &r, nullptr), " CellType? ");
    EXPECT_STREQ(cell_edit_text(book, &r), "***Unimplemented***");

    // A number cell with no value shows nothing.
    set_cell_type(&r, CELL_NUMBER, VALUE_NONE);
    EXPECT_STREQ(cell_display_text(book, &r, nullptr), "");
}

}  // namespace
