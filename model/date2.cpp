// Readers of typed dates and times.
#include "model/date2.h"

#include <cstring>

#include "model/date.h"
#include "model/qlstring.h"
#include "model/regex.h"

namespace {

// Reads typed dates and times into their numeric parts. Dates go through a small scanner whose
// position is shared by the whole module: parse_date starts it with scan_init, takes up to three
// fields with their separators, assigns them to day, month and year by the shape found, and has
// date_serial check the result. Times don't use the scanner; parse_time picks a shape by regular
// expression and then walks the text with its own pointer. Because of the shared position, two
// scans can't be interleaved.
struct DateScanner {
    const char* start;
    const char* cursor;
    const char* token_start;
    const char* mark;
};

const char g_empty_text[] = "";
// Starts on a real text, so the scan functions never meet a null pointer, even before scan_init.
DateScanner g_scanner = {g_empty_text, g_empty_text, g_empty_text, g_empty_text};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- scanner ----

void scan_init(const char* text) {
    if (!text) text = g_empty_text;
    // Keeps the caller's pointer, so the text must stay alive and unchanged until the scan is
    // over.
    g_scanner.start = g_scanner.cursor = g_scanner.token_start = g_scanner.mark = text;
}

void scan_skip_blanks() {
    while (*g_scanner.cursor == ' ' || *g_scanner.cursor == '\t' || *g_scanner.cursor == '\n') ++g_scanner.cursor;
}

int scan_next_char() {
    // Unsigned, so bytes above 127 don't come back negative. The cursor stays on the terminator,
    // and further calls keep returning 0.
    unsigned char c = static_cast<unsigned char>(*g_scanner.cursor);
    if (c) ++g_scanner.cursor;
    return c;
}

int scan_peek_char() { return static_cast<unsigned char>(*g_scanner.cursor); }

void scan_mark() { g_scanner.mark = g_scanner.cursor; }

void scan_reset_to_mark() { g_scanner.cursor = g_scanner.mark; }

void scan_begin_token() { g_scanner.token_start = g_scanner.cursor; }

int scan_token_offset() { return static_cast<int>(g_scanner.token_start - g_scanner.start); }

// ---- date ----

int scan_date_number(int* value) {
    int n = 0, digits = 0;
    // Stops after four digits; a fifth is left for the caller, which then finds it where a
    // separator or the end should be and refuses the text.
    while (digits < 4 && is_digit(scan_peek_char())) {
        n = n * 10 + (scan_next_char() - '0');
        ++digits;
    }
    if (!digits) return 0;
    *value = n;
    return 1;
}

int scan_month_name(int* month) {
    const char* word = g_scanner.cursor;
    size_t length = 0;
    while (word[length] && is_letter_char(static_cast<unsigned char>(word[length]))) ++length;
    if (!length) return 0;
    load_month_names();
    for (int i = 0; i < 12; ++i) {
        const char* names[2] = {month_table[i].long_name, month_table[i].short_name};
        for (const char* name : names) {
            // The whole run of letters must equal a name, so neither "Ma" nor "Marc" is taken for
            // March. Without a match the cursor hasn't moved.
            if (name && strlen(name) == length && compare_ignoring_case_n(word, name, length) == 0) {
                g_scanner.cursor = word + length;
                *month = i + 1;
                return 1;
            }
        }
    }
    return 0;
}

int parse_date(const char* text, int* month, int* day, int* year) {
    if (!text) return 0;
    scan_init(text);
    scan_skip_blanks();
    scan_mark();

    int first = 0, second = 0, third = 0;
    int name_month = 0;
    bool leading_name = false, named_second = false, year_first = false;

    // First field: a number, else a month name standing for its first day.
    if (!scan_date_number(&first)) {
        scan_reset_to_mark();
        if (!scan_month_name(&name_month)) return 0;
        leading_name = true;
        first = 1;
    }

    scan_skip_blanks();
    int separator = scan_next_char();
    // A month name alone, such as "Mar", is treated like "Mar-" and means the first of that month
    // this year.
    if (leading_name && separator == 0) separator = '-';
    if (separator != '-' && (leading_name || (separator != '.' && separator != '/'))) return 0;

    scan_skip_blanks();
    if (!leading_name) {
        if (separator == '-') {
            // After '-', a number makes the text year-first, as in 2024-3-5, and a name makes it
            // day-first, as in 5-Mar-24.
            if (scan_date_number(&second)) {
                year_first = true;
            } else if (scan_month_name(&name_month)) {
                named_second = true;
            } else {
                return 0;
            }
        } else if (!scan_date_number(&second)) {
            return 0;
        }
        scan_skip_blanks();
        // The second separator must repeat the first, so 5.3/24 is refused. It may also end the
        // text: "5.3." takes the current year like "5.3".
        if (scan_peek_char() == separator) {
            scan_next_char();
            scan_skip_blanks();
        } else if (scan_peek_char() != 0) {
            return 0;
        }
    }

    // Third field: the year, this year when the text ends without one.
    if (scan_peek_char() == 0 && !year_first) {
        third = current_year();
    } else if (!scan_date_number(&third)) {
        return 0;
    }

    scan_skip_blanks();
    if (scan_peek_char() != 0) return 0;

    int m, d, y;
    if (leading_name) {
        m = name_month;
        d = 1;
        y = third;
    } else if (separator == '/') {
        // The separator decides the order: 3/5/24 is 5 March, while 3.5.24 is 3 May.
        m = first;
        d = second;
        y = third;
    } else if (year_first) {
        y = first;
        m = second;
        d = third;
    } else {
        d = first;
        m = named_second ? name_month : second;
        y = third;
    }
    // The serial is used as a validity check alone. The year is handed back as typed, 24 and not
    // 2024, so the caller has to expand it or pass it through date_serial.
    if (!date_serial(y, m, d)) return 0;
    *month = m;
    *day = d;
    *year = y;
    // The token begins at the end of the text, so the offset returned is the number of characters
    // consumed, which is above 0 on success.
    scan_begin_token();
    return scan_token_offset();
}

// ---- time ----

namespace {

// The time patterns, tried in order.
enum TimeForm { HMS_MERIDIEM, HM_MERIDIEM, HMS, HM, HMS_LETTERS, HM_LETTERS };

struct TimePattern {
    const char* pattern;
    TimeForm form;
};

const TimePattern k_time_patterns[] = {
    {"^ *[0-9]+:[0-5][0-9]:[0-5][0-9] *[AaPp][Mm] *$", HMS_MERIDIEM},
    {"^ *[0-9]+:[0-5][0-9] *[AaPp][Mm] *$", HM_MERIDIEM},
    {"^ *[0-9]+[.,:][0-5][0-9][.,:][0-5][0-9] *$", HMS},
    {"^ *[0-9]+[.,:][0-5][0-9] *$", HM},
    {"^ *[0-9]+h[0-5][0-9]m[0-5][0-9]s *$", HMS_LETTERS},
    {"^ *[0-9]+h[0-5][0-9]m *$", HM_LETTERS},
};

// Any hour count beyond this is out of range anyway; a longer run of
// digits stays at the cap instead of overflowing.
constexpr int NUMBER_CAP = 1000000;

// Skips blanks, then reads a run of digits (the pattern matched, so there
// is at least one).
int read_number(const char** position) {
    const char* p = *position;
    while (*p == ' ') ++p;
    int n = 0;
    while (is_digit(*p)) {
        n = n * 10 + (*p - '0');
        // Capping after every digit keeps the next step at 10000009 or less, well inside an int.
        if (n > NUMBER_CAP) n = NUMBER_CAP;
        ++p;
    }
    *position = p;
    return n;
}

}  // namespace

int parse_time(const char* text, int* hours, int* minutes, int* seconds) {
    if (!text) return 0;
    const TimePattern* matched = nullptr;
    for (const TimePattern& candidate : k_time_patterns) {
        // re_exec takes no pattern and works on the one compiled last, so the two calls must stay
        // paired. A pattern that doesn't compile is passed over.
        if (re_compile(candidate.pattern)) continue;
        if (re_exec(text)) {
            matched = &candidate;
            break;
        }
    }
    if (!matched) return 0;

    // The text has the matched pattern's shape: numbers and separators in
    // fixed places, so each field is read where the pattern put it.
    const char* p = text;
    int h = read_number(&p);
    int m = 0, s = 0;
    switch (matched->form) {
    case HMS_MERIDIEM:
    case HMS: {
        char first_separator = *p++;
        m = read_number(&p);
        char second_separator = *p++;
        s = read_number(&p);
        // The pattern accepts any mix of the three separators; this refuses mixed ones such as
        // 1.02:03.
        if (first_separator != second_separator) return 0;
        break;
    }
    case HM_MERIDIEM:
    case HM:
        ++p;
        m = read_number(&p);
        break;
    case HMS_LETTERS:
        ++p;
        m = read_number(&p);
        ++p;
        s = read_number(&p);
        break;
    case HM_LETTERS:
        ++p;
        m = read_number(&p);
        break;
    }
    if (matched->form == HMS_MERIDIEM || matched->form == HM_MERIDIEM) {
        while (*p == ' ') ++p;
        // Twelve is made 0 before the afternoon's 12 is added: 12:30 am gives 0:30, 12:30 pm gives
        // 12:30 and 1:30 pm gives 13:30.
        if (h == 12) h = 0;
        if (*p == 'P' || *p == 'p') h += 12;
    }
    double fraction;
    // The fraction is discarded; the call is here for its range check. The patterns limit minutes
    // and seconds to 59 but not the hours, so 25:00 is refused here, before the outputs are
    // touched.
    if (!time_fraction(&fraction, h, m, s)) return 0;
    *hours = h;
    *minutes = m;
    *seconds = s;
    return 1;
}
