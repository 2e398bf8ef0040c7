// Dates and times: day numbers to and from calendar dates across the
// calendar's edges, month arithmetic, the day-count bases, date and time
// display with its rounding edges, and the date and time readers.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "model/date.h"
#include "model/date2.h"
#include "model/qlstring.h"
#include "model/regex.h"

namespace {

namespace chr = std::chrono;

// Reference day numbers from the standard library's proleptic Gregorian
// calendar (which has no 29 February 1900 either): days since 1899-12-30.
int reference_serial(int y, int m, int d) {
    // The difference of two sys_days is a plain count of days, so 1899-12-30 gives 0, 1900-01-01
    // gives 2 and 1900-03-01 gives 61. Nothing here rejects an impossible date, so callers pass
    // real calendar dates.
    auto days = chr::sys_days{chr::year{y} / m / d} - chr::sys_days{chr::year{1899} / 12 / 30};
    return static_cast<int>(days.count());
}

// Uses local time rather than UTC, since the defaults it is compared with follow the local clock.
// tm_year counts from 1900, hence the addition.
int this_year() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

int expected_base() { return this_year() < 2000 ? 1900 : 2000; }

// The order is year, month, day, as date_serial takes them. parse_date hands back month, day, year
// instead, so its test tables use a different layout.
struct Ymd {
    int y, m, d;
};

// The buffer starts as "untouched" so that a caller can tell a format code that writes nothing
// from one that writes a text. The return value is dropped; tests that need it call format_date
// themselves.
std::string date_text(DateSerial serial, int code) {
    char buffer[DATE_TEXT_SIZE] = "untouched";
    format_date(serial, code, buffer, sizeof buffer);
    return buffer;
}

// Works like date_text, with the same preset text, but passes the raw double on, because rounding
// and the dropping of whole days are part of what the time tests check.
std::string time_text(double value, int code) {
    char buffer[DATE_TEXT_SIZE] = "untouched";
    format_time(value, code, buffer, sizeof buffer);
    return buffer;
}

class Dates : public ::testing::Test {
protected:
    // Runs before each test, so a charset selected by an earlier test in the same process does not
    // carry over.
    void SetUp() override { select_charset(1); }
};

// ---- calendar ----

TEST_F(Dates, KnownSerialsAcrossCalendarEdges) {
    // The rows sit in pairs on both sides of an edge. 1900-02-28 and 1900-03-01 are 60 and 61,
    // with no number between them for a 29 February, while in 2000 the 29th takes 36585 and March
    // starts at 36586.
    struct Case {
        Ymd date;
        int serial;
    } cases[] = {
        {{1900, 1, 1}, 2},        {{1900, 1, 31}, 32},       {{1900, 2, 28}, 60},
        {{1900, 3, 1}, 61},       {{1900, 12, 31}, 366},     {{1901, 1, 1}, 367},
        {{1970, 1, 1}, 25569},    {{1999, 12, 31}, 36525},   {{2000, 1, 1}, 36526},
        {{2000, 2, 29}, 36585},   {{2000, 3, 1}, 36586},     {{3999, 12, 31}, 767010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.y << "-" << c.date.m << "-" << c.date.d);
        EXPECT_EQ(date_serial(c.date.y, c.date.m, c.date.d), c.serial);
        int y = 0, m = 0, d = 0;
        // A fatal check, because after a failed conversion the three comparisons below would only
        // report the preset zeros.
        ASSERT_EQ(serial_to_date(c.serial, &y, &m, &d), 1);
        EXPECT_EQ(y, c.date.y);
        EXPECT_EQ(m, c.date.m);
        EXPECT_EQ(d, c.date.d);
    }
}

TEST_F(Dates, MonthEndsAndCenturyYearsAgreeWithTheCivilCalendar) {
    // 1900 and 2100 divide by 100 but not by 400 and have no leap day; 2000 and 2400 divide by 400
    // and have one. 1904 and 2004 are ordinary leap years, and 1900 and 3999 are the ends of the
    // calendar.
    for (int y : {1900, 1901, 1904, 1999, 2000, 2001, 2004, 2099, 2100, 2400, 3999}) {
        for (int m = 1; m <= 12; ++m) {
            int last = static_cast<int>(unsigned(chr::year_month_day_last{chr::year{y} / m / chr::last}.day()));
            EXPECT_EQ(days_in_month(m, y), last) << y << "-" << m;
            // The first and last day catch a wrong month offset or length; the days between them
            // are walked by EverySerialRoundTrips.
            for (int d : {1, last}) {
                EXPECT_EQ(date_serial(y, m, d), reference_serial(y, m, d)) << y << "-" << m << "-" << d;
            }
        }
    }
}

TEST_F(Dates, EverySerialRoundTrips) {
    // The whole valid range against the civil calendar, one day at a time.
    chr::year_month_day expected{chr::year{1900} / 1 / 1};
    // The loop relies on FIRST_DATE_SERIAL being 1900-01-01, where expected starts, and on both
    // advancing by one day per pass. The checks are fatal so that one slip ends the test at the
    // first wrong serial instead of repeating the failure for the rest of some 767,000 days.
    for (DateSerial s = FIRST_DATE_SERIAL; s <= LAST_DATE_SERIAL; ++s) {
        int y = 0, m = 0, d = 0;
        ASSERT_EQ(serial_to_date(s, &y, &m, &d), 1) << s;
        ASSERT_EQ(y, int(expected.year())) << s;
        ASSERT_EQ(m, int(unsigned(expected.month()))) << s;
        ASSERT_EQ(d, int(unsigned(expected.day()))) << s;
        ASSERT_EQ(date_serial(y, m, d), s);
        // A year_month_day has no day addition, so it goes through sys_days, which carries over
        // month and year ends.
        expected = chr::sys_days{expected} + chr::days{1};
    }
}

TEST_F(Dates, InvalidDatesGiveZero) {
    // Besides impossible days and months, this holds the years just outside the calendar, 1899 and
    // 4000, and 150, which is too large for a two-digit year and so is refused rather than
    // expanded.
    const Ymd invalid[] = {
        {1900, 2, 29}, {2100, 2, 29}, {2001, 2, 29}, {2000, 2, 30}, {2000, 4, 31}, {2000, 0, 1},
        {2000, 13, 1}, {2000, 1, 0},  {2000, 1, 32}, {1899, 12, 31}, {4000, 1, 1}, {150, 1, 1},
    };
    for (const Ymd& c : invalid) EXPECT_EQ(date_serial(c.y, c.m, c.d), 0) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(days_in_month(0, 2000), 0);
    EXPECT_EQ(days_in_month(13, 2000), 0);

    // 1 lies just below the serial of 1900-01-01, which is 2, and 767011 just above that of
    // 3999-12-31, which is 767010.
    for (DateSerial s : {-1, 0, 1, 767011, 1000000}) {
        // A refused serial must leave the outputs as they were; -7 is no year, month or day that a
        // conversion could give.
        int y = -7, m = -7, d = -7;
        EXPECT_EQ(serial_to_date(s, &y, &m, &d), 0) << s;
        EXPECT_EQ(y, -7);
        EXPECT_EQ(m, -7);
        EXPECT_EQ(d, -7);
    }
}

TEST_F(Dates, TwoDigitYearsTakeTheBaseOfTheCurrentCentury) {
    int base = expected_base();
    EXPECT_EQ(current_two_digit_year_base(), base);
    // date_serial expands short years itself: with base 2000, year 99 means 2099 and year 0 means
    // 2000. Code that needs a year from the first century has to reject it before calling.
    EXPECT_EQ(date_serial(99, 1, 1), date_serial(base + 99, 1, 1));
    EXPECT_EQ(date_serial(0, 3, 1), date_serial(base, 3, 1));
    // Negative years count as two-digit years.
    EXPECT_EQ(expand_two_digit_year(-5), base - 5);
    EXPECT_EQ(date_serial(-5, 1, 1), date_serial(base - 5, 1, 1));
    // 100 is the first year that is left alone, so two-digit years end at 99.
    EXPECT_EQ(expand_two_digit_year(100), 100);

    // The double version follows another rule from 100 on: below 100 the base is added and a
    // fraction is kept (99.5 gives base + 99.5), from 100 to 1899 it adds 1900 (150 gives 2050),
    // and from 1900 the year stays. So 150 is a usable year here but not for date_serial.
    struct Case {
        double in, out;
    } years[] = {{50, base + 50.0}, {99.5, base + 99.5}, {100, 2000}, {150, 2050}, {1899, 3799}, {1900, 1900}, {2024, 2024}};
    for (const Case& c : years) {
        double y = c.in;
        expand_year_value(&y);
        EXPECT_DOUBLE_EQ(y, c.out) << c.in;
    }
}

TEST_F(Dates, AddMonths) {
    // A day that the target month lacks is cut to its last day: 2001-01-31 plus 1 gives 02-28. The
    // last day of February moves to the end of the target month, so 2001-02-28 plus 1 gives 03-31,
    // yet 04-30 plus 1 stays on 05-30. 2000-02-28 is not the last day of its month and gives
    // 03-28.
    struct Case {
        Ymd from;
        int months;
        Ymd to;
    } cases[] = {
        {{2000, 2, 29}, 12, {2001, 2, 28}},  {{2000, 2, 29}, 1, {2000, 3, 31}},  {{2000, 3, 31}, -1, {2000, 2, 29}},
        {{2001, 1, 31}, 1, {2001, 2, 28}},   {{2000, 1, 31}, 1, {2000, 2, 29}},  {{2001, 2, 28}, 1, {2001, 3, 31}},
        {{2000, 4, 30}, 1, {2000, 5, 30}},   {{2000, 1, 15}, -1, {1999, 12, 15}}, {{2000, 1, 15}, -13, {1998, 12, 15}},
        {{2000, 12, 15}, 1, {2001, 1, 15}},  {{2000, 5, 31}, 24, {2002, 5, 31}}, {{2000, 5, 31}, -15, {1999, 2, 28}},
        {{1999, 12, 31}, 2, {2000, 2, 29}},  {{2000, 2, 28}, 1, {2000, 3, 28}},  {{2000, 6, 15}, 0, {2000, 6, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.y << "-" << c.from.m << "-" << c.from.d << " + " << c.months);
        EXPECT_EQ(add_months(date_serial(c.from.y, c.from.m, c.from.d), c.months), date_serial(c.to.y, c.to.m, c.to.d));
    }
    // Results outside the calendar, and invalid starts, give 0; a year far
    // before 1900 must not come back as a two-digit year.
    EXPECT_EQ(add_months(LAST_DATE_SERIAL, 1), 0);
    EXPECT_EQ(add_months(date_serial(1900, 1, 15), -1), 0);
    // 1850 years back from 1900 is year 50. Passed on to date_serial, that would be expanded to
    // base + 50 and give a valid serial, so the range check has to come before the conversion.
    EXPECT_EQ(add_months(date_serial(1900, 1, 1), -12 * 1850), 0);
    // The smallest int checks that the month sum is refused without overflowing on the way.
    EXPECT_EQ(add_months(date_serial(1900, 1, 1), std::numeric_limits<int>::min()), 0);
    EXPECT_EQ(add_months(1, 1), 0);
}

// ---- day-count bases ----

TEST_F(Dates, ThirtyThreeSixtyDayCount) {
    // A start on the 31st or on the last day of February counts as day 30, and an end on the 31st
    // becomes 30 only if the start is then day 30. So 01-31 to 03-31 is 60, but 01-15 to 03-31 is
    // 60 + 16 = 76 and 2000-02-28 to 03-31 is 30 + 3 = 33. For 2000-02-29 to 2001-02-28 both ends
    // count as 30, giving 360. A reversed pair gives a negative count.
    struct Case {
        Ymd start, end;
        int days;
    } cases[] = {
        {{2001, 1, 31}, {2001, 3, 31}, 60},   {{2001, 2, 28}, {2001, 3, 31}, 30},
        {{2001, 1, 15}, {2001, 2, 15}, 30},   {{2001, 1, 15}, {2001, 3, 31}, 76},
        {{2001, 4, 30}, {2001, 5, 31}, 30},   {{2001, 3, 31}, {2001, 1, 31}, -60},
        {{2000, 2, 29}, {2001, 2, 28}, 360},  {{2000, 2, 28}, {2000, 3, 31}, 33},
        {{2000, 1, 1}, {2001, 1, 1}, 360},    {{2000, 1, 30}, {2000, 1, 31}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.y << "-" << c.start.m << "-" << c.start.d << " .. " << c.end.y
                                        << "-" << c.end.m << "-" << c.end.d);
        EXPECT_EQ(days_30_360(date_serial(c.start.y, c.start.m, c.start.d), date_serial(c.end.y, c.end.m, c.end.d)),
                  c.days);
    }
    // An invalid serial also gives 0, which a caller cannot tell from a true count of 0 such as
    // 01-30 to 01-31.
    EXPECT_EQ(days_30_360(1, date_serial(2000, 1, 1)), 0);
}

TEST_F(Dates, ThirtyDayCountHoldsEveryIntYear) {
    int64_t base = current_two_digit_year_base();
    // The number is 360 * year + 30 * (month - 1) + day; for March the middle term is 60.
    EXPECT_EQ(serial_to_date_30day(2001, 3, 15), 360 * 2001 + 60 + 15);
    EXPECT_EQ(serial_to_date_30day(1, 1, 1), 360 * (1 + base) + 1);  // a two-digit year is expanded
    EXPECT_EQ(serial_to_date_30day(INT_MAX, 12, 31), 360 * int64_t(INT_MAX) + 330 + 31);
    EXPECT_EQ(serial_to_date_30day(INT_MIN, 1, 1), 360 * (int64_t(INT_MIN) + base) + 1);
    // Month and day are taken as they come, neither checked nor limited. The products exceed 32
    // bits, so the arithmetic has to be 64-bit from the first multiplication on.
    EXPECT_EQ(serial_to_date_30day(INT_MAX, INT_MAX, INT_MAX),
              360 * int64_t(INT_MAX) + 30 * (int64_t(INT_MAX) - 1) + INT_MAX);
    // A negative year counts as a two-digit year, so the base is added even to INT_MIN; that sum
    // too belongs in 64 bits.
    EXPECT_EQ(serial_to_date_30day(INT_MIN, INT_MIN, INT_MIN),
              360 * (int64_t(INT_MIN) + base) + 30 * (int64_t(INT_MIN) - 1) + INT_MIN);
}

TEST_F(Dates, YearFractionByBasis) {
    DateSerial jan1 = date_serial(2000, 1, 1), jul1 = date_serial(2000, 7, 1);
    DateSerial d2001a = date_serial(2001, 1, 31), d2001b = date_serial(2001, 3, 31);
    double actual2000 = jul1 - jan1;  // 182
    double actual2001 = d2001b - d2001a;
    // Actual/actual divides by the length of the year, 366 for 2000 and 365 for 2001. An unknown
    // basis such as 7 is treated like actual/360, and a reversed pair gives the same positive
    // fraction, unlike days_30_360.
    struct Case {
        DateSerial start, end;
        int basis;
        double expected;
    } cases[] = {
        {jan1, jul1, BASIS_ACTUAL_ACTUAL, 182.0 / 366},
        {d2001a, d2001b, BASIS_ACTUAL_ACTUAL, actual2001 / 365},
        {d2001a, d2001b, BASIS_30_360, 60.0 / 360},
        {jan1, jul1, BASIS_ACTUAL_360, actual2000 / 360},
        {jan1, jul1, BASIS_ACTUAL_365, actual2000 / 365},
        {jan1, jul1, 7, actual2000 / 360},
        {jul1, jan1, BASIS_ACTUAL_365, actual2000 / 365},
        {d2001b, d2001a, BASIS_30_360, 60.0 / 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " .. " << c.end << " basis " << c.basis);
        double f = -1;
        EXPECT_EQ(year_fraction(c.start, c.end, c.basis, &f), 1);
        EXPECT_DOUBLE_EQ(f, c.expected);
    }
    EXPECT_DOUBLE_EQ(actual2000, 182);

    double f = -1;
    // The inclusive form counts both end days, one more than the difference: 182 becomes 183, the
    // 60 days of 30/360 become 61, and a single day counts as 1.
    year_fraction_inclusive(jan1, jul1, BASIS_ACTUAL_ACTUAL, &f);
    EXPECT_DOUBLE_EQ(f, 183.0 / 366);
    year_fraction_inclusive(d2001a, d2001b, BASIS_30_360, &f);
    EXPECT_DOUBLE_EQ(f, 61.0 / 360);
    year_fraction_inclusive(jan1, jan1, BASIS_ACTUAL_365, &f);
    EXPECT_DOUBLE_EQ(f, 1.0 / 365);

    // An invalid serial returns 0 and also sets the result to 0. f still held 1/365 from the call
    // above, so the next check proves the write.
    EXPECT_EQ(year_fraction(0, jan1, BASIS_30_360, &f), 0);
    EXPECT_EQ(f, 0);
}

// ---- display ----

TEST_F(Dates, FormatDateInEveryFormatBeforeAndFrom2000) {
    DateSerial before = date_serial(1998, 12, 25), after = date_serial(2001, 12, 25), early = date_serial(1900, 1, 5);
    // Years before 2000 show two digits and later ones four, so "00" can only mean 1900. Format 22
    // shows four digits on both sides of 2000.
    struct Case {
        DateSerial serial;
        int code;
        const char* text;
    } cases[] = {
        {before, 8, "25-Dec-98"},    {after, 8, "25-Dec-2001"},   {before, 9, "25-Dec"},       {after, 9, "25-Dec"},
        {before, 10, "Dec-98"},      {after, 10, "Dec-2001"},     {before, 11, "12/25/98"},    {after, 11, "12/25/2001"},
        {before, 16, "98-12-25"},    {after, 16, "2001-12-25"},   {before, 17, "25.12.98"},    {after, 17, "25.12.2001"},
        {before, 22, "1998-12-25"},  {after, 22, "2001-12-25"},   {early, 16, "00-01-05"},     {early, 8, "05-Jan-00"},
        {LAST_DATE_SERIAL, 11, "12/31/3999"}, {date_serial(2000, 2, 29), 8, "29-Feb-2000"},
    };
    for (const Case& c : cases) {
        char buffer[DATE_TEXT_SIZE] = "";
        EXPECT_EQ(format_date(c.serial, c.code, buffer, sizeof buffer), 1);
        EXPECT_STREQ(buffer, c.text) << c.serial << " format " << c.code;
    }
}

TEST_F(Dates, FormatDateFailuresAndOtherCodes) {
    // Each value goes through date_serial_as_int first: 1.5 becomes 1, 0.0 and -40.0 become 0, and
    // 767011 passes unchanged. None of these is a valid serial, so format_date writes its failure
    // text.
    for (double value : {767011.0, 1.5, 0.0, -40.0}) {
        char buffer[DATE_TEXT_SIZE] = "";
        EXPECT_EQ(format_date(date_serial_as_int(value), 8, buffer, sizeof buffer), 0) << value;
        EXPECT_STREQ(buffer, " Date! ");
    }
    // A format that is no date format leaves the buffer alone.
    for (int code : {0, 3, 12, 13, 18, 23}) EXPECT_EQ(date_text(36526, code), "untouched") << code;

    // A small buffer gets what fits, terminated, and nothing beyond it.
    char small[8];
    // The array is larger than the size passed on, so the filler after the fifth byte shows any
    // write past the limit. Five bytes hold "25-D" and its terminator.
    memset(small, 'x', sizeof small);
    format_date(date_serial(2001, 12, 25), 8, small, 5);
    EXPECT_STREQ(small, "25-D");
    EXPECT_EQ(small[5], 'x');
}

TEST_F(Dates, DateSerialAsInt) {
    // The fraction is cut off, and what falls below 1 gives 0. The upper limit is tested on the
    // uncut value, so 767011 passes but 767011.5 does not. The result may still be no valid
    // serial.
    struct Case {
        double value;
        DateSerial serial;
    } cases[] = {{1.5, 1}, {36526.75, 36526}, {767011, 767011}, {767011.5, 0}, {0, 0}, {-3, 0}, {0.5, 0}};
    for (const Case& c : cases) EXPECT_EQ(date_serial_as_int(c.value), c.serial) << c.value;
    // NaN and 1e300 have no int value, and converting them would be undefined, so they must be
    // sorted out before the cast.
    EXPECT_EQ(date_serial_as_int(std::nan("")), 0);
    EXPECT_EQ(date_serial_as_int(1e300), 0);
}

// ---- time of day ----

TEST_F(Dates, TimeFraction) {
    double f = -1;
    EXPECT_EQ(time_fraction(&f, 12, 0, 0), 1);
    EXPECT_DOUBLE_EQ(f, 0.5);
    EXPECT_EQ(time_fraction(&f, 6, 30, 30), 1);
    EXPECT_DOUBLE_EQ(f, (6 * 3600 + 30 * 60 + 30) / 86400.0);
    EXPECT_EQ(time_fraction(&f, 23, 59, 59), 1);
    EXPECT_DOUBLE_EQ(f, 86399 / 86400.0);
    // Fields do not carry: 60 minutes is refused, not turned into an hour, and the output keeps
    // its old value.
    const int refused[][3] = {{24, 0, 0}, {-1, 0, 0}, {0, 60, 0}, {0, -1, 0}, {0, 0, 60}, {0, 0, -1}};
    for (const auto& t : refused) {
        f = -1;
        EXPECT_EQ(time_fraction(&f, t[0], t[1], t[2]), 0) << t[0] << ":" << t[1] << ":" << t[2];
        EXPECT_EQ(f, -1);
    }
}

TEST_F(Dates, TimeDisplayAtTheRoundingEdges) {
    const double second = 1.0 / 86400;
    // The value is rounded to whole seconds first and the minutes are then cut from that. So 59
    // min 59.6 s is 01:00 in both formats, while 23:59:59 shows as 23:59. Whole days drop out and
    // negative values wrap, -0.25 being 0.75 of a day. A double as large as 1e20 has no fraction
    // left and gives midnight.
    struct Case {
        double value;
        const char* hms;
        const char* hm;
    } cases[] = {
        {0.5, "12:00:00", "12:00"},
        {36526.75, "18:00:00", "18:00"},
        {-0.25, "18:00:00", "18:00"},
        {1.4 * second, "00:00:01", "00:00"},
        {1.6 * second, "00:00:02", "00:00"},
        {(59 * 60 + 59.6) * second, "01:00:00", "01:00"},
        {1 - 0.6 * second, "23:59:59", "23:59"},
        // Within half a second of midnight: the next day's 0:00:00.
        {1 - 0.4 * second, "00:00:00", "00:00"},
        {0.999999, "00:00:00", "00:00"},
        {41.999999, "00:00:00", "00:00"},
        {1e20, "00:00:00", "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(time_text(c.value, TIME_FORMAT_HH_MM_SS), c.hms);
        EXPECT_EQ(time_text(c.value, TIME_FORMAT_HH_MM), c.hm);
        int h = -1, m = -1, s = -1;
        EXPECT_EQ(fraction_to_time(c.value, &h, &m, &s), 1);
        // Rounding up to 86400 seconds must wrap to hour 0 and not come out as 24.
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 23);
    }
    int h = -1, m = -1, s = -1;
    fraction_to_time(0.999999, &h, &m, &s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);

    // Non-finite values give the failure text; other codes leave the buffer.
    char buffer[DATE_TEXT_SIZE] = "";
    EXPECT_EQ(format_time(std::numeric_limits<double>::infinity(), 13, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, " Time! ");
    EXPECT_EQ(time_text(std::nan(""), 18), " Time! ");
    for (int code : {0, 8, 11, 22}) EXPECT_EQ(time_text(0.5, code), "untouched") << code;

    char small[8];
    memset(small, 'x', sizeof small);
    format_time(0.5, 13, small, 4);
    EXPECT_STREQ(small, "12:");
    EXPECT_EQ(small[4], 'x');
}

TEST_F(Dates, CurrentDateTimeIsTheLocalClock) {
    time_t before = time(nullptr);
    int y, mo, d, h, mi, s;
    current_date_time(&y, &mo, &d, &h, &mi, &s);
    time_t after = time(nullptr);
    struct tm a {}, b {};
    localtime_r(&before, &a);
    localtime_r(&after, &b);
    // Date and time are joined into one count of seconds, so that a midnight between the clock
    // readings does no harm. A present-day serial times 86400 is near four billion, more than a
    // 32-bit int holds, hence the cast before the multiplication.
    long got = ((static_cast<long>(date_serial(y, mo, d)) * 24 + h) * 60 + mi) * 60 + s;
    long low = ((static_cast<long>(date_serial(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday)) * 24 + a.tm_hour) * 60 +
                a.tm_min) * 60 + a.tm_sec;
    long high = ((static_cast<long>(date_serial(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday)) * 24 + b.tm_hour) * 60 +
                 b.tm_min) * 60 + b.tm_sec;
    EXPECT_GE(got, low);
    EXPECT_LE(got, high);
    EXPECT_EQ(current_year(), b.tm_year + 1900);
}

// ---- reading ----

TEST_F(Dates, ScannerPrimitives) {
    // The scanner keeps its text, position, mark and token start between calls, so the order of
    // the calls below matters. Offsets: a is 0, b is 1, the blanks are 2 to 4, the digits 5 to 9
    // and c is 10.
    scan_init("ab \t\n12345c");
    EXPECT_EQ(scan_next_char(), 'a');
    EXPECT_EQ(scan_peek_char(), 'b');
    scan_mark();
    EXPECT_EQ(scan_next_char(), 'b');
    scan_skip_blanks();
    int n = 0;
    EXPECT_EQ(scan_date_number(&n), 1);
    EXPECT_EQ(n, 1234);  // at most four digits
    EXPECT_EQ(scan_peek_char(), '5');
    scan_begin_token();
    // Four digits were read from offset 5, so the token starts at the remaining digit, offset 9.
    EXPECT_EQ(scan_token_offset(), 9);
    EXPECT_EQ(scan_date_number(&n), 1);
    EXPECT_EQ(n, 5);
    // A failed read consumes nothing, which is why the next character is still c.
    EXPECT_EQ(scan_date_number(&n), 0);
    EXPECT_EQ(scan_next_char(), 'c');
    EXPECT_EQ(scan_next_char(), 0);
    EXPECT_EQ(scan_next_char(), 0);  // stays at the end
    scan_reset_to_mark();
    EXPECT_EQ(scan_peek_char(), 'b');

    int month = 0;
    scan_init("sePTember9");
    EXPECT_EQ(scan_month_name(&month), 1);
    EXPECT_EQ(month, 9);
    EXPECT_EQ(scan_peek_char(), '9');
    // "Sept" is neither the short nor the full name. It is refused as a whole rather than read as
    // "Sep" with a t left over, and the position stays at the S.
    scan_init("Sept");
    EXPECT_EQ(scan_month_name(&month), 0);
    EXPECT_EQ(scan_peek_char(), 'S');
}

TEST_F(Dates, ParseDateAcceptedForms) {
    int now = this_year();
    // A missing year becomes the current one and a missing day becomes 1. A short year comes back
    // as written, 98 or 0; expanding it is left to date_serial.
    struct Case {
        const char* text;
        int month, day, year;
    } cases[] = {
        {"12/25/98", 12, 25, 98},
        {"25.12.1998", 12, 25, 1998},
        {"25-Dec-98", 12, 25, 98},
        {"1998-12-25", 12, 25, 1998},
        {"25-december", 12, 25, now},
        {"25-DECEMBER-1998", 12, 25, 1998},
        {"Dec-98", 12, 1, 98},
        {"dec", 12, 1, now},
        {"12/25", 12, 25, now},
        {"25.12", 12, 25, now},
        {"  2 / 29 / 2000 \t\n", 2, 29, 2000},
        {"1-jan-0", 1, 1, 0},
        {"12/25/", 12, 25, now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int m = -1, d = -1, y = -1;
        // Success returns the length of the text, trailing blanks included, so callers test for
        // nonzero rather than for 1.
        EXPECT_EQ(parse_date(c.text, &m, &d, &y), static_cast<int>(strlen(c.text)));
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(y, c.year);
    }
}

TEST_F(Dates, ParseDateRefusedTexts) {
    // Apart from impossible dates, these break the rules on form: numbers have at most four
    // digits, both separators must be the same, month names go with hyphens only, and two bare
    // numbers joined by a hyphen are too ambiguous to accept.
    const char* refused[] = {
        "12-25",       "25 Dec",     "12345/1/1",   "1/1/12345",  "2/29/1900",  "2/30/2000",  "13/1/2000",
        "",            "   ",        "Dex-98",      "25-Dec-98x", "25-Dec/98",  "1998-12",    "Dec/98",
        "25",          "Dec 98",     "12/25-98",    "-12-25",     "1998--12-25", "0/0/0",     "25.Dec.98",
    };
    for (const char* text : refused) {
        int m = -7, d = -7, y = -7;
        EXPECT_EQ(parse_date(text, &m, &d, &y), 0) << text;
        EXPECT_EQ(m, -7) << text;
    }
    int m, d, y;
    EXPECT_EQ(parse_date(nullptr, &m, &d, &y), 0);
}

TEST_F(Dates, ParseTimeForms) {
    // 12 AM is hour 0 and 12 PM is hour 12; other pm hours gain 12. Leading zeros do not count
    // towards the size of the hour, so the long row of zeros before 9 is accepted.
    struct Case {
        const char* text;
        int h, m, s;
    } cases[] = {
        {"12:30 AM", 0, 30, 0},    {"12:30 PM", 12, 30, 0},   {"1:05:09 pm", 13, 5, 9},  {"1:05:09pM", 13, 5, 9},
        {"11:59 pm", 23, 59, 0},   {"0:15 am", 0, 15, 0},     {"7h05m", 7, 5, 0},        {"7h05m30s", 7, 5, 30},
        {" 9:15 ", 9, 15, 0},      {"9.15.30", 9, 15, 30},    {"9,15,30", 9, 15, 30},    {"23:59:59", 23, 59, 59},
        {"9,15", 9, 15, 0},        {"9.15", 9, 15, 0},        {"00000000000000000000009:15", 9, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int h = -1, m = -1, s = -1;
        // Returns 1 on success, not the length of the text as parse_date does.
        EXPECT_EQ(parse_time(c.text, &h, &m, &s), 1);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
    }
}

TEST_F(Dates, ParseTimeRefusedTexts) {
    std::string long_digits(100000, '9');
    std::string long_hours = long_digits + ":00";
    std::string long_tail = "9:15 pm" + std::string(5000, 'm');
    // 4294967308 is 2^32 + 12: an hour that wrapped in 32 bits would come out as 12 and pass with
    // "pm". The other entries include mixed separators, one-digit minutes and very long texts,
    // which must be refused without overflowing a number or buffer. The c_str pointers need the
    // strings above to outlive the array.
    const char* refused[] = {
        "24:00",  "13:00 PM", "1.30,00", "9:60",   "9:5",      "9:15 xm", "",       "abc",   "9",
        "7h5m",   "7h05",     "-1:00",   "9:15:0", "9:15 p m", "9 : 15",  "9:15am x",
        "99999999999999999999:00", "4294967308:00 pm", long_hours.c_str(), long_tail.c_str(),
    };
    for (const char* text : refused) {
        int h = -7, m = -7, s = -7;
        EXPECT_EQ(parse_time(text, &h, &m, &s), 0) << std::string(text).substr(0, 40);
        EXPECT_EQ(h, -7);
        EXPECT_EQ(m, -7);
        EXPECT_EQ(s, -7);
    }
    int h, m, s;
    EXPECT_EQ(parse_time(nullptr, &h, &m, &s), 0);
}

TEST_F(Dates, ParseTimeLeavesItsLastPatternCompiled) {
    int h, m, s;
    ASSERT_EQ(parse_time("12:30 AM", &h, &m, &s), 1);
    // re_exec matches against the pattern compiled last, which is shared state. After a time with
    // AM or PM that is the pattern requiring the suffix, so "1:00" fails. Trying the patterns in
    // another order, or compiling one more afterwards, would change these results.
    EXPECT_EQ(re_exec("1:00 pm"), 1);
    EXPECT_EQ(re_exec("1:00"), 0);
    ASSERT_EQ(parse_time("7h05m", &h, &m, &s), 1);
    EXPECT_EQ(re_exec("3h10m"), 1);
    EXPECT_EQ(re_exec("3h10m05s"), 0);
}

// Cell entry and DATEVALUE turn a read date into a serial through the
// two-digit-year expansion.
TEST_F(Dates, ReadDatesBecomeSerials) {
    int m, d, y;
    ASSERT_NE(parse_date("12/25/98", &m, &d, &y), 0);
    // parse_date returned the bare 98, and date_serial adds the base to it. The four-digit 1998
    // below is taken as it is and so may lie in another century.
    EXPECT_EQ(date_serial(y, m, d), date_serial(expected_base() + 98, 12, 25));
    ASSERT_NE(parse_date("25-Dec-1998", &m, &d, &y), 0);
    EXPECT_EQ(date_text(date_serial(y, m, d), DATE_FORMAT_DD_MMM_YY), "25-Dec-98");
}

}  // namespace
