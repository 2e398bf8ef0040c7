// Calendar arithmetic, date and time display, time of day.
#include "model/date.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "model/qlg_error.h"
#include "model/settings.h"

// Turns calendar dates into day numbers and back, and shows them, and times of day, as text.
// date_serial and serial_to_date are inverse counts built on the same 400-year cycle, and
// add_months and the day-count functions take a serial apart, work on year, month and day, and
// combine them again. Shared state is this table, whose names load_month_names may replace once,
// and a cached base for two-digit years taken from the clock. Code that reads the names must call
// load_month_names first; the lengths need no loading.
MonthEntry month_table[12] = {
    {31, 0, "January", "Jan"},     {28, 31, "February", "Feb"}, {31, 59, "March", "Mar"},
    {30, 90, "April", "Apr"},      {31, 120, "May", "May"},     {30, 151, "June", "Jun"},
    {31, 181, "July", "Jul"},      {31, 212, "August", "Aug"},  {30, 243, "September", "Sep"},
    {31, 273, "October", "Oct"},   {30, 304, "November", "Nov"}, {31, 334, "December", "Dec"},
};

namespace {

// Set on the first load, so settings changed later in the run don't alter the names.
bool g_month_names_loaded = false;
// The base becomes 1900 or 2000, which leaves 0 free to mean unset.
int g_year_base = 0;  // 0 until first use

// Days from 1601-01-01 to 1 January 1601 + n (n >= 0): 400-year cycles,
// 100-year periods, 4-year blocks and years.
int days_before_year(int n) {
    // For 1900, n is 299: 36524 * 2 + 365 * 99 + 24 = 109207 days. The division by 4 counts the
    // leap days of the years already completed, not one in the year itself.
    return 146097 * (n / 400) + 36524 * ((n % 400) / 100) + 365 * (n % 100) + (n % 100) / 4;
}

// Serial of day 0 (1601-01-01 counts as day 0 of this count).
constexpr int DAY_COUNT_OFFSET = 109206;

// Rejects 0 as well, so a failed date_serial result passed on to another function fails there too.
bool valid_serial(DateSerial serial) { return serial >= FIRST_DATE_SERIAL && serial <= LAST_DATE_SERIAL; }

}  // namespace

void load_month_names() {
    if (g_month_names_loaded) return;
    g_month_names_loaded = true;
    Settings* s = settings_record();
    for (int i = 0; i < 12; ++i) {
        // An empty name would make dates unreadable; the built-in name stays then.
        if (s->longMonthName[i] && s->longMonthName[i][0]) month_table[i].long_name = s->longMonthName[i];
        if (s->shortMonthName[i] && s->shortMonthName[i][0]) month_table[i].short_name = s->shortMonthName[i];
    }
}

// ---- calendar ----

int is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int month, int year) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return month_table[month - 1].length;
}

// Reads the clock and replaces the cached base. With base 2000, 24 becomes 2024 and 99 becomes
// 2099; there is no sliding window.
void two_digit_year_base() { g_year_base = current_year() < 2000 ? 1900 : 2000; }

int current_two_digit_year_base() {
    if (!g_year_base) two_digit_year_base();
    return g_year_base;
}

int expand_two_digit_year(int year) { return year < 100 ? year + current_two_digit_year_base() : year; }

void expand_year_value(double* year) {
    // With base 2000, 24 gives 2024, while 124 falls into the next branch and gives 1900 + 124 =
    // 2024.
    if (*year < 100)
        *year += current_two_digit_year_base();
    else if (*year < 1900)
        *year += 1900;
}

DateSerial date_serial(int year, int month, int day) {
    // Expansion comes before the range check, so 24 is accepted, but 101 is left alone and
    // refused.
    year = expand_two_digit_year(year);
    if (year < FIRST_DATE_YEAR || year > LAST_DATE_YEAR) return 0;
    if (month < 1 || month > 12) return 0;
    if (day < 1 || day > days_in_month(month, year)) return 0;
    int n = year - 1601;
    // The leap rule in terms of n = year - 1601: remainder 3 of 4 is a year divisible by 4, 99 of
    // 100 a century year, 399 of 400 one divisible by 400.
    bool leap = n % 400 == 399 || (n % 100 != 99 && n % 4 == 3);
    // 1900-01-01 gives 109207 + 0 + 1 - 109206 = 2, the first valid serial. days_before holds
    // common-year counts, hence the leap day added below from March on.
    int serial = days_before_year(n) + month_table[month - 1].days_before + day - DAY_COUNT_OFFSET;
    if (leap && month > 2) ++serial;
    return serial;
}

int serial_to_date(DateSerial serial, int* year, int* month, int* day) {
    if (!valid_serial(serial)) return 0;
    // Serial 2 gives 109207 days: 2 centuries leave 36159, 24 blocks leave 1095, 3 years leave 0,
    // which is 1 January of 1601 + 200 + 96 + 3 = 1900.
    int days = serial + DAY_COUNT_OFFSET - 1;  // 0 = 1601-01-01
    int cycles = days / 146097;
    days %= 146097;
    int centuries = days / 36524;
    // 2000-12-31 is day 146096 of its cycle, and 146096 / 36524 is 4; without the limit it would
    // land in the next century.
    if (centuries > 3) centuries = 3;  // the last day of the cycle's leap century
    days -= centuries * 36524;
    int blocks = days / 1461;
    days %= 1461;
    int years = days / 365;
    if (years > 3) years = 3;  // the last day of a leap block
    days -= years * 365;
    // The fourth year of a block is a leap year, except in a century's last block (24), where it
    // is the century year and is leap in the cycle's fourth century alone.
    bool leap = years == 3 && (blocks != 24 || centuries == 3);
    int y = 1601 + 400 * cycles + 100 * centuries + 4 * blocks + years;
    int m = 0;
    for (;;) {
        int length = month_table[m].length + (m == 1 && leap ? 1 : 0);
        if (days < length || m == 11) break;
        days -= length;
        ++m;
    }
    *year = y;
    *month = m + 1;
    *day = days + 1;
    return 1;
}

DateSerial add_months(DateSerial serial, int months) {
    int y, m, d;
    if (!serial_to_date(serial, &y, &m, &d)) return 0;
    // A start on the last day of February sticks to month ends: 28 February 2023 plus one month is
    // 31 March, not 28 March.
    bool end_of_february = m == 2 && d == days_in_month(2, y);
    y += months / 12;  // both truncate toward zero
    // From January 2020, -14 months gives year 2019 and month -1, which the next step turns into
    // November 2018. The remainder is within 11 either way, so one correction is enough.
    m += months % 12;
    if (m <= 0) {
        m += 12;
        --y;
    } else if (m > 12) {
        m -= 12;
        ++y;
    }
    // A year outside the calendar must not come back through the
    // two-digit-year expansion as a date of this century.
    if (y < FIRST_DATE_YEAR || y > LAST_DATE_YEAR) return 0;
    int length = days_in_month(m, y);
    if (d > length || end_of_february) d = length;
    return date_serial(y, m, d);
}

int days_30_360(DateSerial start, DateSerial end) {
    int sy, sm, sd, ey, em, ed;
    if (!serial_to_date(start, &sy, &sm, &sd) || !serial_to_date(end, &ey, &em, &ed)) return 0;
    if (sd == days_in_month(sm, sy)) {
        sd = 30;
        // A month end counts as day 30 on both sides: 31 January to 28 February 2023 is 30 + 30 -
        // 30 = 30 days.
        if (ed == days_in_month(em, ey)) ed = 30;
    }
    if (sd == 31) sd = 30;
    // An end on the 31st is cut to 30 when the start is at day 30; from 15 January to 31 March it
    // stays 31, giving 31 + 60 - 15 = 76.
    if (ed == 31 && sd >= 30) ed = 30;
    return ed + 30 * (em - sm) + 360 * (ey - sy) - sd;
}

namespace {

int year_fraction_counted(DateSerial start, DateSerial end, int basis, int extra_days, double* fraction) {
    *fraction = 0;
    double count;
    if (basis == BASIS_30_360) {
        // days_30_360 returns 0 both for invalid dates and for equal ones, so validity has to be
        // settled before calling it.
        if (!valid_serial(start) || !valid_serial(end)) return 0;
        count = days_30_360(start, end);
    } else {
        // Subtracting as doubles keeps unchecked serials from overflowing an int.
        count = static_cast<double>(end) - static_cast<double>(start);
    }
    count += extra_days;
    double length = 360;
    if (basis == BASIS_ACTUAL_365) {
        length = 365;
    } else if (basis == BASIS_ACTUAL_ACTUAL) {
        int y, m, d;
        // The start year alone sets the length, even when the period runs into a year of another
        // length.
        if (!serial_to_date(start, &y, &m, &d)) return 0;
        length = is_leap_year(y) ? 366 : 365;
    }
    *fraction = std::fabs(count / length);
    return 1;
}

}  // namespace

int year_fraction(DateSerial start, DateSerial end, int basis, double* fraction) {
    return year_fraction_counted(start, end, basis, 0, fraction);
}

int year_fraction_inclusive(DateSerial start, DateSerial end, int basis, double* fraction) {
    return year_fraction_counted(start, end, basis, 1, fraction);
}

int64_t serial_to_date_30day(int year, int month, int day) {
    // Expanding adds at most the base to a year below 100, so it stays an int.
    return 360 * static_cast<int64_t>(expand_two_digit_year(year)) + 30 * (static_cast<int64_t>(month) - 1) + day;
}

// ---- display ----

int format_date(DateSerial serial, int format_code, char* out, size_t out_size) {
    if (!is_date_format(format_code)) return 1;
    if (!out || !out_size) return 0;
    int y, m, d;
    if (!serial_to_date(serial, &y, &m, &d)) {
        snprintf(out, out_size, "%s", message_text(MSG_DATE));
        return 0;
    }
    load_month_names();
    const char* name = month_table[m - 1].short_name;
    bool four = y >= 2000;  // two-digit year fields show the full year from 2000 on
    // Before 2000 the field holds the last two digits, 1905 giving 05. From 2000 on it holds the
    // whole year, and the format string must be picked by the same flag.
    int short_year = four ? y : y - 1900;
    switch (format_code) {
    case DATE_FORMAT_DD_MMM_YY:
        snprintf(out, out_size, four ? "%02d-%s-%04d" : "%02d-%s-%02d", d, name, short_year);
        break;
    case DATE_FORMAT_DD_MMM:
        snprintf(out, out_size, "%02d-%s", d, name);
        break;
    case DATE_FORMAT_MMM_YY:
        snprintf(out, out_size, four ? "%s-%04d" : "%s-%02d", name, short_year);
        break;
    case DATE_FORMAT_MM_DD_YY:
        snprintf(out, out_size, four ? "%02d/%02d/%04d" : "%02d/%02d/%02d", m, d, short_year);
        break;
    case DATE_FORMAT_YY_MM_DD:
        snprintf(out, out_size, four ? "%04d-%02d-%02d" : "%02d-%02d-%02d", short_year, m, d);
        break;
    case DATE_FORMAT_DD_MM_YY:
        snprintf(out, out_size, four ? "%02d.%02d.%04d" : "%02d.%02d.%02d", d, m, short_year);
        break;
    case DATE_FORMAT_YYYY_MM_DD:
        snprintf(out, out_size, "%04d-%02d-%02d", y, m, d);
        break;
    }
    return 1;
}

DateSerial date_serial_as_int(double value) {
    // The range test comes before the cast, which is undefined for values an int can't hold; NaN
    // fails the test and gives 0. The upper bound lets 767010.75, a time on the last day, through
    // as 767010.
    if (value > 0 && value <= LAST_DATE_SERIAL + 1) return static_cast<DateSerial>(value);
    return 0;
}

// ---- time of day ----

int time_fraction(double* fraction, int hours, int minutes, int seconds) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return 0;
    *fraction = ((seconds / 60.0 + minutes) / 60.0 + hours) / 24.0;
    return 1;
}

int fraction_to_time(double value, int* hours, int* minutes, int* seconds) {
    if (!std::isfinite(value)) {
        *hours = *minutes = *seconds = 0;
        return 0;
    }
    // Subtracting the floor makes negative values count forward from midnight: -0.25 leaves 0.75,
    // which is 18:00:00.
    long s = static_cast<long>((value - std::floor(value)) * 86400.0 + 0.5);
    // Within half a second of midnight the time rounds up into the next day:
    // 0:00:00, never 24:00:00.
    s %= 86400;
    *hours = static_cast<int>(s / 3600);
    *minutes = static_cast<int>((s / 60) % 60);
    *seconds = static_cast<int>(s % 60);
    return 1;
}

int format_time(double value, int format_code, char* out, size_t out_size) {
    if (!is_time_format(format_code)) return 1;
    if (!out || !out_size) return 0;
    int h, m, s;
    if (!fraction_to_time(value, &h, &m, &s)) {
        snprintf(out, out_size, "%s", message_text(MSG_TIME));
        return 0;
    }
    // The short form drops the seconds without rounding, so 12:34:59 shows as 12:34.
    if (format_code == TIME_FORMAT_HH_MM_SS)
        snprintf(out, out_size, "%02d:%02d:%02d", h, m, s);
    else
        snprintf(out, out_size, "%02d:%02d", h, m);
    return 1;
}

void current_date_time(int* year, int* month, int* day, int* hours, int* minutes, int* seconds) {
    time_t now = time(nullptr);
    struct tm local {};
    // Uses the process's time zone, so the year behind the two-digit base changes at local
    // midnight.
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
    *hours = local.tm_hour;
    *minutes = local.tm_min;
    *seconds = local.tm_sec;
}

int current_year() {
    int y, mo, d, h, mi, s;
    current_date_time(&y, &mo, &d, &h, &mi, &s);
    return y;
}
