// Tick values and tick label texts.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "charts/axes.h"
#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "model/date.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"

namespace {

// The logarithmic axes work on base 10 logarithms throughout. The places of a decade are 0 for 1,
// kLog2 for 2 and kLog2 + kLog25, about 0.699, for 5.
constexpr double kLog2 = 0.30102999566398120;   // log10 2
constexpr double kLog25 = 0.39794000867203760;  // log10 2.5
constexpr int kMaxTicks = 10000;

// Equal limits are pulled apart by half a unit, or by a few steps of single
// precision where half a unit is lost in it (1e8 and up).
void widen_equal(double* low, double* high) {
    if (std::fabs(*high - *low) > 1e-37) return;
    // Limits of 5 and 5 become 4.5 and 5.5; at 1e8 they move apart by about 48 on each side.
    const double d = std::max(0.5, std::fabs(*high) * 4 * FLT_EPSILON);
    *low -= d;
    *high += d;
}

// A count of ticks from a computed number: none for a number that is not
// one, at most kMaxTicks.
int bounded_count(double n) {
    // Written as a negated comparison so that a NaN is caught too.
    if (!(n >= 0)) return 0;
    return n > kMaxTicks ? kMaxTicks : static_cast<int>(n);
}

void linear_tick_values(int count, double step, double first, std::vector<double>* ticks) {
    ticks->assign(static_cast<size_t>(count > 0 ? count : 0), 0.0);
    // Each tick is computed from the first one, so rounding errors do not add up along the axis.
    for (int i = 0; i < count; ++i) (*ticks)[static_cast<size_t>(i)] = first + i * step;
    const double last = first + (count - 1) * step;
    if (count > 0 && step > 0 && first <= 0 && 0 <= last) {
        // The index of the tick nearest to zero. From -0.3 in steps of 0.1 it is 3, where the sum
        // comes out near 5.6e-17; storing an exact 0 keeps that remainder out of the label.
        const long zero = static_cast<long>(std::floor(-first / step + 0.5));
        if (zero >= 0 && zero < count && std::fabs((*ticks)[static_cast<size_t>(zero)]) <= step / 1000)
            (*ticks)[static_cast<size_t>(zero)] = 0.0;
    }
}

void linear_ticks_auto(double low, double high, double base, int* count, double* step, double* first, double* last) {
    widen_equal(&low, &high);
    // Slightly less than the real span, so that a span of exactly 10 still counts as below 10 and
    // g becomes 10, not 100.
    const double span = (high - low) * 0.999;
    if (!(base > 1)) base = 10;
    const double g = std::pow(base, std::floor(std::log10(span) / std::log10(base)) + 1);
    static const double divisors[3] = {2.0, 2.0, 2.5};
    double s = 2 * g;
    for (int k = 0; k < 400; ++k) {
        // Dividing by 2, 2 and 2.5 in turn walks down from 2g through g, g/2, g/5, g/10 and so on:
        // 10, 5, 2, 1 for g = 10.
        s /= divisors[k % 3];
        const double f = s * std::floor(low / s), l = s * std::ceil(high / s);
        const double n = std::trunc((l - f) / s + 1.5);
        // Takes the first step with at least 3 ticks that overshoots the span by at most a fifth,
        // or that has 5 ticks. For 0 to 10 the step 5 gives 0, 5, 10. For 0 to 7 the step 5 would
        // overshoot too far, so the step 2 gives 0 to 8 in 5 ticks.
        if (n >= 3 && (s * (n - 1) / span - 1 <= 0.2 || n >= 5)) {
            *step = s;
            *first = f;
            *last = l;
            *count = bounded_count(n);
            return;
        }
    }
    *step = (high - low) / 2;
    *first = low;
    *last = high;
    *count = 3;
}

void linear_ticks_exact(double low, double high, int* count, double* step, double* first, double* last) {
    widen_equal(&low, &high);
    // One tick or none would leave no interval to divide by. The limits themselves stay as given:
    // 0 to 10 with 5 ticks steps by 2.5.
    if (*count < 2) *count = 2;
    *step = (high - low) / (*count - 1);
    *first = low;
    *last = high;
}

// The class of a logarithm on a 1-2-5 axis: 1 a "1", 2 a "2", 0 a "5".
int log_class(double v) {
    // The leading number from 1 to 10 is sorted with wide margins, so a logarithm that is slightly
    // off still finds its class. From 7 up it counts as the 1 of the next decade.
    const double m = std::pow(10.0, v - std::floor(v));
    return m < 1.5 ? 1 : m < 4 ? 2 : m < 7 ? 0 : 1;
}

// The nearest 1, 2 or 5 of a decade to a logarithm that drifted.
double snap_log(double v) {
    // The small addition lets a value just under a whole number, such as 1.9999999, count as the
    // start of decade 2 and not as the end of decade 1.
    const double d = std::floor(v + 1e-6), fraction = v - d;
    const double places[4] = {0.0, kLog2, kLog2 + kLog25, 1.0};
    double best = places[0];
    for (double p : places)
        if (std::fabs(fraction - p) < std::fabs(fraction - best)) best = p;
    return d + best;
}

// One place up or down the 1-2-5 cycle from a value of its class.
double log_step_up(double v) { return snap_log(v + (log_class(v) == 2 ? kLog25 : kLog2)); }
// Going down, 5 to 2 is a factor of 2.5 and the other two steps are a factor of 2; going up, the
// factor 2.5 lies between 2 and 5.
double log_step_down(double v) { return snap_log(v - (log_class(v) == 0 ? kLog25 : kLog2)); }

// The ticks are logarithms. A step of 10 means one tick a decade, other steps the 1-2-5 cycle,
// where each value is rebuilt from its whole decade so that errors do not grow: 0, 0.301, 0.699,
// 1.
void log_tick_values(int count, double step, double first, std::vector<double>* ticks) {
    ticks->assign(static_cast<size_t>(count > 0 ? count : 0), 0.0);
    double v = first;
    for (int i = 0; i < count; ++i) {
        (*ticks)[static_cast<size_t>(i)] = v;
        if (step == 10) v += 1;
        else if (log_class(v) == 1) v = std::round(v) + kLog2;             // 1 to 2
        else if (log_class(v) == 2) v = std::floor(v) + kLog2 + kLog25;    // 2 to 5
        else v = std::floor(v + kLog2 + 0.5);                              // 5 to the next 1
    }
}

void log_ticks_auto(double low, double high, int* count, double* step, double* first, double* last) {
    widen_equal(&low, &high);
    // The limits are logarithms, and one within 0.001 of a whole decade counts as that decade, so
    // no extra decade is added for rounding noise.
    double f = std::floor(low + 0.001), l = std::ceil(high - 0.001);
    if (l <= f) l = f + 1;
    if (std::trunc(high - low) >= 2) {
        // A tick a decade, at most kMaxTicks of them from the first.
        *count = bounded_count(l - f + 1);
        if (l - f + 1 > kMaxTicks) l = f + kMaxTicks - 1;
        *step = 10;
    } else {
        // Three places a decade plus the closing one: a single decade has 4 ticks, 1, 2, 5 and 10.
        int n = static_cast<int>((l - f) * 3 + 1);
        // Steps past the low limit and then back once, which leaves the last place at or below it;
        // the high end is done the same way. For 2.5 to 7.9 (0.4 to 0.9) the 4 ticks of the decade
        // shrink to 3: 2, 5 and 10.
        while (f <= low + 1e-6 && n > 1) {
            f = log_step_up(f);
            --n;
        }
        f = log_step_down(f);
        ++n;
        while (l >= high - 1e-6 && n > 1) {
            l = log_step_down(l);
            --n;
        }
        l = log_step_up(l);
        ++n;
        *count = n;
        *step = 1;
    }
    *first = f;
    *last = l;
}

void log_ticks_count(double low, double high, int requested, int* count, double* step, double* first, double* last) {
    log_ticks_auto(low, high, count, step, first, last);
    if (*step == 10) {
        const int decades = bounded_count(*last - *first);
        const int subdivided = decades * 3 + 1;
        // Chooses 1-2-5 ticks when they come closer to the request or are still too few. Over 3
        // decades there are 4 ticks or 10: a request for 8 takes the 10, a request for 6 keeps the
        // 4.
        if ((subdivided >= requested && std::abs(subdivided - requested) < std::abs(*count - requested)) ||
            subdivided < requested) {
            *count = subdivided;
            *step = 1;
        }
    }
    if (*count < requested) {
        // Missing ticks are added outside the range, half below and half above, with an odd one on
        // top. Nothing is removed, so the count can stay above the request.
        const int missing = std::min(requested, kMaxTicks) - *count;
        for (int k = 0; k < missing / 2; ++k) *first = *step == 10 ? *first - 1 : log_step_down(*first);
        for (int k = 0; k < missing - missing / 2; ++k) *last = *step == 10 ? *last + 1 : log_step_up(*last);
        *count += missing;
    }
}

void date_ticks(double low, double high, int* count, double* step, double* first, double* last,
                std::vector<double>* ticks) {
    if (!(low >= FIRST_DATE_SERIAL - 1 && high <= LAST_DATE_SERIAL + 1)) {
        // Not dates of the calendar: plain numbers.
        linear_ticks_auto(low, high, 10, count, step, first, last);
        linear_tick_values(*count, *step, *first, ticks);
        return;
    }
    long first_day = static_cast<long>(std::floor(low)), last_day = static_cast<long>(std::ceil(high));
    // At least one whole day, so there are always two different ends.
    if (last_day <= first_day) last_day = first_day + 1;
    int fy, fm, fd, ly, lm, ld;
    if (!serial_to_date(static_cast<DateSerial>(first_day), &fy, &fm, &fd) ||
        !serial_to_date(static_cast<DateSerial>(last_day), &ly, &lm, &ld)) {
        // Not a date of the calendar: plain numbers.
        linear_ticks_auto(low, high, 10, count, step, first, last);
        linear_tick_values(*count, *step, *first, ticks);
        return;
    }
    // The length in days picks the spacing: days, weeks, months or years. The step stays 0 except
    // for years.
    const long span = last_day - first_day;
    ticks->clear();
    *step = 0;
    if (span <= 10) {
        for (long d = first_day; d <= last_day; ++d) ticks->push_back(static_cast<double>(d));
    } else if (span < 60) {
        // Weeks are counted from the first of the month, so the first tick falls on day 1, 8, 15,
        // 22 or 29: a range starting on the 17th starts its ticks on the 15th.
        long d = date_serial(fy, fm, (fd - 1) / 7 * 7 + 1);
        for (; d < last_day; d += 7) ticks->push_back(static_cast<double>(d));
        // One more tick at or after the last day closes the axis.
        ticks->push_back(static_cast<double>(d));
    } else if (span <= 366) {
        int y = fy, m = fm;
        // The axis ends on the first of a month: the last day itself if it is one, else the first
        // of the following month, with December leading to January of the next year.
        const int end_y = ld == 1 ? ly : (lm == 12 ? ly + 1 : ly), end_m = ld == 1 ? lm : (lm == 12 ? 1 : lm + 1);
        for (int guard = 0; guard < 400; ++guard) {
            const DateSerial d = date_serial(y, m, 1);
            // A zero serial means the calendar has no such day, so the months end there.
            if (!d) break;
            ticks->push_back(d);
            if (y == end_y && m == end_m) break;
            if (++m > 12) m = 1, ++y;
        }
    } else {
        const int end_year = (lm == 1 && ld == 1) ? ly : ly + 1;
        int n = 0;
        double years_step = 1, year_first = fy, year_last = end_year;
        linear_ticks_auto(fy, end_year, 10, &n, &years_step, &year_first, &year_last);
        // Each tick is the first of January of a whole year; a smaller step would give the same
        // year twice once it is cut to an integer.
        if (years_step < 1) years_step = 1;
        // The half step of slack keeps the last year from being lost to rounding.
        for (double y = year_first; y <= year_last + years_step / 2 && ticks->size() < kMaxTicks; y += years_step) {
            const DateSerial d = date_serial(static_cast<int>(y), 1, 1);
            if (d) ticks->push_back(d);
        }
        *step = years_step;
    }
    // front() and back() below need at least one tick.
    if (ticks->empty()) ticks->push_back(static_cast<double>(first_day));
    *count = static_cast<int>(ticks->size());
    *first = ticks->front();
    *last = ticks->back();
}

// Times are fractions of a day. For 9:00 to 12:45 the end is rounded up to 13:00, the 4 hours take
// a step of 2, and the ticks are 8:00, 10:00, 12:00 and 14:00.
void time_ticks(double low, double high, int* count, double* step, double* first, double* last) {
    if (high <= low) high = low + 1.0 / 86400;
    const double seconds = (high - low) * 86400;
    double unit, s;  // units a day, step in units
    if (seconds >= 2 * 3600) {
        unit = 24;
        // The 1e-9 keeps an exact hour that rounding has pushed slightly up from being taken for
        // the next one.
        const double hours = std::ceil(high * 24 - 1e-9) - low * 24;
        s = hours < 4 ? 1 : hours < 6 ? 2 : hours < 8 ? 3 : hours < 12 ? 4 : 6;
        high = std::ceil(high * 24 - 1e-9) / 24;
    } else if (seconds >= 120) {
        unit = 1440;
        const double minutes = std::ceil(high * 1440 - 1e-9) - low * 1440;
        s = minutes < 10 ? 1 : minutes < 20 ? 5 : minutes < 30 ? 10 : minutes < 60 ? 15 : 30;
        high = std::ceil(high * 1440 - 1e-9) / 1440;
    } else {
        unit = 86400;
        s = seconds < 10 ? 1 : seconds < 20 ? 5 : seconds < 30 ? 10 : seconds < 60 ? 15 : 30;
    }
    // Both ends move outwards to a multiple of the step, with the same small tolerance.
    const double f = s * std::floor(low * unit / s + 1e-9), l = s * std::ceil(high * unit / s - 1e-9);
    *count = bounded_count(std::trunc((l - f) / s + 1.5));
    *step = s / unit;
    *first = f / unit;
    *last = l / unit;
}

bool is_date_code(int format) { return is_date_format(format); }
bool is_time_code(int format) { return is_time_format(format); }

}  // namespace

// With automatic set, count is only a result; without it, it is also the number of ticks asked
// for. Date and time formats have rules of their own only when automatic, and otherwise get evenly
// spaced ticks even on a logarithmic axis.
void choose_ticks(int log, int format, int automatic, double low, double high, double base, int* count,
                  double* step, double* first, double* last, std::vector<double>* ticks) {
    if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
    // Chart values are single floats held within 1e37; limits beyond that
    // are no axis.
    low = std::clamp(low, -1e38, 1e38);
    high = std::clamp(high, -1e38, 1e38);
    if (high < low) std::swap(low, high);
    if (is_date_code(format) && automatic) {
        date_ticks(low, high, count, step, first, last, ticks);
        return;
    }
    if (is_time_code(format) && automatic) {
        time_ticks(low, high, count, step, first, last);
        linear_tick_values(*count, *step, *first, ticks);
        return;
    }
    if (!is_date_code(format) && !is_time_code(format) && log) {
        if (automatic) log_ticks_auto(low, high, count, step, first, last);
        else log_ticks_count(low, high, *count, count, step, first, last);
        log_tick_values(*count, *step, *first, ticks);
        // Taken from the values themselves, so the end of the axis and its last tick agree
        // exactly.
        if (!ticks->empty()) *last = ticks->back();
        return;
    }
    if (automatic) linear_ticks_auto(low, high, base, count, step, first, last);
    else linear_ticks_exact(low, high, count, step, first, last);
    linear_tick_values(*count, *step, *first, ticks);
}

int is_sci_notate(double value) {
    char buffer[64];
    // The %g form changes to an exponent below 0.0001 and from 1000000 upwards as rounded to six
    // digits, so 100000 gives 0 and 1000000 gives 1.
    snprintf(buffer, sizeof buffer, "%g", value);
    for (const char* p = buffer; *p; ++p)
        if (*p == 'e' || *p == 'E') return 1;
    return 0;
}

// Negative decimals mean as many as the value needs. Scientific 1500 is printed as 1.500000e+03,
// trimmed to 1.5e+03 and returned as 1.5x10^{3}, whose exponent the text block markup raises.
void gr_number_to_string(int scientific, int decimals, double value, char* buffer, size_t size) {
    char text[128];
    if (!scientific) {
        if (decimals < 0) snprintf(text, sizeof text, "%g", value);
        else snprintf(text, sizeof text, "%.*f", std::min(decimals, 30), value);
    } else if (decimals < 0) {
        snprintf(text, sizeof text, "%e", value);
        // Zeros before the exponent go, and the point with nothing after it.
        char* e = strpbrk(text, "eE");
        if (e) {
            char* end = e;
            while (end > text && end[-1] == '0') --end;
            if (end > text && (end[-1] == '.' || end[-1] == decimal_point_char)) --end;
            // The exponent moves left over the removed zeros with its terminator; the two ranges
            // can overlap, which memmove allows.
            memmove(end, e, strlen(e) + 1);
        }
    } else {
        snprintf(text, sizeof text, "%.*e", std::min(decimals, 30), value);
    }
    std::string out;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        // The first letter ends the digits. An e starts the exponent, where atoi drops the plus
        // sign and leading zeros; other letters, as in inf or nan, are reported and the rest is
        // copied as it stands.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (c == 'e' || c == 'E') {
                out += "x";
                char exponent[32];
                snprintf(exponent, sizeof exponent, "10^{%d}", atoi(p + 1));
                out += exponent;
            } else {
                report_graph_error(50, nullptr, "gr_number_to_string", GR_BAD_NUM_STRING, nullptr);
                out += p;
            }
            break;
        }
        out += c;
    }
    snprintf(buffer, size, "%s", out.c_str());
}

// The largest number of decimals that one of the values needs, so that the labels of an axis can
// share it: 0.5, 0.25 and 1 give 2.
int label_decimals(const std::vector<double>& values, int scientific) {
    int most = 0;
    for (double v : values) {
        char text[128];
        if (scientific) snprintf(text, sizeof text, "%e", v);
        else snprintf(text, sizeof text, "%g", v);
        // A zero decimal_point_char is replaced before the search, because strchr would find the
        // terminator for it.
        const char* point = strchr(text, decimal_point_char ? decimal_point_char : '.');
        if (!point) point = strchr(text, '.');
        if (!point) continue;
        const char* end = point + 1;
        while (*end >= '0' && *end <= '9') ++end;
        // Counts the digits after the point, up to an exponent if there is one; the zeros at their
        // end are then taken off, so 2.500000e+00 needs 1.
        int digits = static_cast<int>(end - point - 1);
        while (digits > 0 && point[digits] == '0') --digits;
        most = std::max(most, digits);
    }
    return most;
}
