// Calendar arithmetic on day numbers, the display of dates and times of day
// in the date and time formats of a cell, and the time of day as a fraction
// of a day.
//
// A date is a whole day number counted in the Gregorian calendar from
// 1899-12-30 = 0, so 1900-01-01 = 2 and 1900-03-01 = 61: the calendar has no
// 29 February 1900. Valid dates are the years 1900 to 3999, the serials
// 2..767010. A time of day is h/24 + m/1440 + s/86400; a date with a time is
// their sum. 0 stands for "no valid date" in every result below.
#pragma once
#include <cstddef>
#include <cstdint>

using DateSerial = int;

constexpr DateSerial FIRST_DATE_SERIAL = 2;       // 1900-01-01
constexpr DateSerial LAST_DATE_SERIAL = 767010;   // 3999-12-31
constexpr int FIRST_DATE_YEAR = 1900;
constexpr int LAST_DATE_YEAR = 3999;

// Day-count bases of year fractions. Any other value counts as actual/360.
enum DayCountBasis {
    BASIS_30_360 = 0,
    BASIS_ACTUAL_ACTUAL = 1,  // actual days over 365, or 366 when the start year is a leap year
    BASIS_ACTUAL_360 = 2,
    BASIS_ACTUAL_365 = 3,
};

// The cell formats that show a date or a time of day.
constexpr int DATE_FORMAT_DD_MMM_YY = 8;
constexpr int DATE_FORMAT_DD_MMM = 9;
constexpr int DATE_FORMAT_MMM_YY = 10;
constexpr int DATE_FORMAT_MM_DD_YY = 11;
constexpr int TIME_FORMAT_HH_MM_SS = 13;
constexpr int DATE_FORMAT_YY_MM_DD = 16;
constexpr int DATE_FORMAT_DD_MM_YY = 17;
constexpr int TIME_FORMAT_HH_MM = 18;
constexpr int DATE_FORMAT_YYYY_MM_DD = 22;

inline bool is_date_format(int code) {
    return (code >= DATE_FORMAT_DD_MMM_YY && code <= DATE_FORMAT_MM_DD_YY) || code == DATE_FORMAT_YY_MM_DD ||
           code == DATE_FORMAT_DD_MM_YY || code == DATE_FORMAT_YYYY_MM_DD;
}
inline bool is_time_format(int code) { return code == TIME_FORMAT_HH_MM_SS || code == TIME_FORMAT_HH_MM; }

// A buffer of this size holds every date or time text with the usual month
// names; longer names configured in the resources are cut to fit.
constexpr size_t DATE_TEXT_SIZE = 64;

// One month of the calendar in a common year, with its names.
struct MonthEntry {
    short length;       // 31 28 31 ...
    short days_before;  // days of the year before the month's first day
    const char* long_name;
    const char* short_name;
};

// The month table, January first. The names are taken from the settings
// on the first call of load_month_names (every operation here that uses
// them calls it) and kept for the run.
extern MonthEntry month_table[12];
void load_month_names();

// ---- calendar ----

// The serial of a date, or 0 when the date is invalid: the year is expanded
// (expand_two_digit_year) and must be 1900..3999, the month 1..12, the day
// 1..the month's length.
DateSerial date_serial(int year, int month, int day);
// 1 with the date of a serial in 2..767010, else 0 with the outputs untouched.
int serial_to_date(DateSerial serial, int* year, int* month, int* day);
// The month's length, 29 for February of a Gregorian leap year; 0 for a
// month outside 1..12.
int days_in_month(int month, int year);
// 1 when the year is a Gregorian leap year.
int is_leap_year(int year);
// A year below 100 (negative years included) plus the two-digit-year base;
// other years as they are.
int expand_two_digit_year(int year);
// Sets the two-digit-year base from the current local year: 1900 before
// 2000, else 2000. Runs by itself on the first expansion.
void two_digit_year_base();
// The base in use (setting it first when it is not set yet).
int current_two_digit_year_base();
// The year argument of DATE: below 100 the base is added, from 100 to below
// 1900 1900 is added, from 1900 on it is unchanged.
void expand_year_value(double* year);
// The date the given number of months later (earlier when negative). A day
// beyond the new month's end, or a start on the last day of February,
// becomes the new month's last day. 0 for an invalid serial or a result
// outside the valid years.
DateSerial add_months(DateSerial serial, int months);
// The absolute year fraction between two dates by the basis: the 30/360 day
// count for basis 0, else the actual days; over 360 days, 365 (basis 3) or
// 365/366 by the start year (basis 1). Returns 1, or 0 (fraction 0) when a
// date needed for the count or the year length is not a valid serial.
int year_fraction(DateSerial start, DateSerial end, int basis, double* fraction);
// As year_fraction with one day added to the count.
int year_fraction_inclusive(DateSerial start, DateSerial end, int basis, double* fraction);
// The days from start to end by the 30/360 rule (negative when end precedes
// start); 0 when either serial is not a valid date.
int days_30_360(DateSerial start, DateSerial end);
// A day count with 30-day months and 360-day years, from the year 0 (the
// year is expanded first): 360 * year + 30 * (month - 1) + day, in 64 bits,
// which hold it for every int year, month and day.
int64_t serial_to_date_30day(int year, int month, int day);

// ---- display ----

// Writes the date of the serial in a date format into out (at most out_size
// bytes, terminator included) and returns 1; for a serial outside
// 2..767010 writes " Date! " and returns 0. Any other format code leaves
// the buffer as it is and returns 1. Two-digit year fields show four digits
// from the year 2000 on.
int format_date(DateSerial serial, int format_code, char* out, size_t out_size);
// The value truncated to a whole day number when 0 < value <= 767011, else 0.
DateSerial date_serial_as_int(double value);

// ---- time of day ----

// 1 with the fraction of a day of hours 0..23, minutes 0..59, seconds
// 0..59; 0 when a part is out of range (fraction untouched).
int time_fraction(double* fraction, int hours, int minutes, int seconds);
// The fractional part of the value as a time of day rounded to the nearest
// second; 1. A fraction within half a second of the next day rounds to
// 0:00:00 (of the next day). A value that is not finite gives 0 with the
// outputs 0.
int fraction_to_time(double value, int* hours, int* minutes, int* seconds);
// Writes the time of day of the value in format 13 ("HH:MM:SS") or 18
// ("HH:MM") into out (at most out_size bytes) and returns 1; other codes
// leave the buffer as it is. A value that is not finite writes " Time! "
// and returns 0.
int format_time(double value, int format_code, char* out, size_t out_size);
// The local date (month 1..12) and time now.
void current_date_time(int* year, int* month, int* day, int* hours, int* minutes, int* seconds);
// The current local year.
int current_year();
