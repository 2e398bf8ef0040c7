// Readers of typed dates and times: cell entry passes the text after a
// leading "/" to them, and the DATEVALUE and TIMEVALUE built-ins call them.
// The date reader runs on a small character scanner over the text; the
// time reader matches a list of fixed patterns with the regular-expression
// matcher.
#pragma once

// ---- scanner ----
// One process-wide scanner, valid during one parse_date call.

// Sets start, cursor, token start and mark to the text.
void scan_init(const char* text);
// Advances the cursor over blanks, tabs and newlines.
void scan_skip_blanks();
// The character at the cursor, and the cursor advances; 0 at the end of the
// text (the cursor stays).
int scan_next_char();
// The character at the cursor.
int scan_peek_char();
// Remembers the cursor; scan_reset_to_mark puts it back.
void scan_mark();
void scan_reset_to_mark();
// Sets the token start to the cursor.
void scan_begin_token();
// The token start's distance from the start of the text.
int scan_token_offset();

// ---- date ----

// The length of the text (non-zero) when the whole text, blanks around it
// allowed, is a valid date, else 0. Outputs the month, the day and the year
// as typed (a two-digit year is not expanded; a missing year is the current
// year). Accepts 12/25/98, 25.12.1998, 25-Dec-98, 1998-12-25, 25-december,
// Dec-98 (day 1), Dec (1 December of this year), 12/25 and 25.12 (this
// year).
int parse_date(const char* text, int* month, int* day, int* year);
// 1 after reading 1 to 4 decimal digits at the cursor, else 0.
int scan_date_number(int* value);
// 1 after reading a word of letters that is a month's long or short name,
// case ignored, else 0 (the cursor stays).
int scan_month_name(int* month);

// ---- time ----

// 1 with the time of day when the text is a valid time (hours 0..23), else
// 0 with the outputs untouched. Accepted forms: H:MM:SS AM, H:MM PM (case
// ignored; 12 AM is hour 0), H:MM:SS, H.MM.SS, H,MM,SS (the two separators
// the same), H:MM, H.MM, H,MM, 7h05m30s, 7h05m. Leaves the last pattern it
// tried as the regular-expression matcher's compiled pattern.
int parse_time(const char* text, int* hours, int* minutes, int* seconds);
