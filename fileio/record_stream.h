// The native record stream: reads records of the native workbook format
// from a file or a text in memory and writes them to a file or a growing
// text in memory. A record is one logical line,
//
//     <type><subtype>[@<reference>]:<option>|<option>...:<data>
//
// continued over several physical lines with a final backslash (each
// continuation line begins with one blank). The stream writes and checks the
// header record that names the format version, keeps the line number for
// reports, encodes and decodes option values (hex integers, d-encoded
// doubles, quoted strings) and keeps one error code (a message number) with
// its argument for the caller to report. It is a plain record on the
// caller's stack.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/cell_text.h"
#include "model/qlstring.h"
#include "model/range_util.h"

// Physical lines hold at most RECORD_LINE_LIMIT characters before their
// newline; the buffer has room for one more and the terminator.
constexpr int RECORD_LINE_SIZE = 4352;
constexpr int RECORD_LINE_LIMIT = 4350;
// The writer breaks a line once it holds this many characters.
constexpr int RECORD_BREAK_LENGTH = 4349;
constexpr int RECORD_MAX_OPTIONS = 32;
// A file's path is kept whole up to the system's own limit, beyond which
// no file can be opened by its name.
constexpr int RECORD_PATH_MAX = PATH_MAX - 1;
// Decoded string options are at most this long (the escape decoder's limit).
constexpr int RECORD_STRING_MAX = 4095;

enum RecordStreamMode : int {
    STREAM_READ_FILE = 0,
    STREAM_WRITE_FILE_V4 = 1,   // header "0::QL4.1"
    STREAM_READ_TEXT = 2,
    STREAM_WRITE_TEXT_V4 = 3,   // header "0::QL4.0"
    STREAM_WRITE_FILE_V5 = 4,   // header "0::QLV4.0"
    STREAM_WRITE_TEXT_V5 = 5,   // header "0::QLV4.0"
};

// One number locale read from an L record, in file order.
struct LocaleRecord {
    LocaleRecord* next;
    NumberLocale locale;
};

struct RecordStream {
    FILE* file;                    // the file modes
    char path[RECORD_PATH_MAX + 1];
    int mode;
    RangeRef range;                // the range being written (X record)

    // Memory: the caller's text (read) or the stream's growing text (write).
    const char* input;
    size_t input_position;
    TextBuffer memory;

    int major;                     // version; QLV4.0 reads as 5.0
    int minor;
    int sheet;                     // current sheet
    int view;                      // view number of the last V record read
    int saved_value;               // the reader's saved sheet naming mode
    int error;                     // message number, 0 for none
    char* error_argument;          // owned copy, or null
    int system_error;              // the system's reason of a failed file write (errno), 0 for none

    char line[RECORD_LINE_SIZE];
    char decimal_char;             // the workbook's while the stream works in "C"
    int output_length;             // characters of the current output line
    int line_number;

    // The assembled logical record: the line buffer, or a heap text for a
    // continued record.
    char* record;
    size_t record_length;
    TextBuffer continued;

    // The split record (pointers into the record text).
    char type;
    char* subtype;
    char* reference;               // null when the record has none
    char* options[RECORD_MAX_OPTIONS];
    int option_count;
    char* data;

    // The record being written.
    TextBuffer pending;
    int pending_options;

    void* context;                 // the reader's or writer's own state
    int report_workbook;           // whose window reports go to (0: the workbook read or written)

    LocaleRecord* locales;         // L records read, in file order
    LocaleRecord* locales_tail;
    int locale_count;

    // A file of earlier versions whose texts are UTF-8: each record's
    // texts are converted into the character set as it is read, and the
    // characters the set cannot hold (now "?") are counted.
    int from_utf8;
    size_t replaced;
    // Set once a comment line read is the character-set comment that this
    // version writes into every file: the file's texts are the set's bytes,
    // never an earlier UTF-8 file, and its S n records may hold a quoted
    // sheet name.
    int charset_marked;
};

// ---- opening and closing ----

// Clears the stream and opens it: modes 0, 1 and 4 a file at the path, 2
// the caller's NUL-terminated text, 3 and 5 a new memory text. Files are
// read only when they are regular files (194 otherwise, so a FIFO can never
// hold the reader up). Write modes write the header; read modes read and
// check it. 1 when open; 0 with the error code set.
int open_record_stream(RecordStream* stream, const char* path_or_text, int mode);
// Opens a write stream (mode 1 or 4) on a file the caller has opened; the
// stream takes it over and closes it.
int open_record_stream_on_file(RecordStream* stream, FILE* file, const char* path, int mode);
// Opens a native file for reading (mode 0) after deciding how its texts are
// encoded: earlier versions wrote the texts typed under a UTF-8 locale as
// UTF-8, so a file without the character-set comment whose bytes beyond
// ASCII (taken over all its records, as the string escapes spell them) are
// all well-formed UTF-8, with at least one multibyte character, is read as
// UTF-8; any other file holds the set's own bytes.
int open_native_file(RecordStream* stream, const char* path);
// Whether the native file or text (mode 0 or 2) is one of those UTF-8 files.
int native_text_is_utf8(const char* path_or_text, int mode);
// Frees what the stream holds and closes its file: the result of fclose (0
// for memory). A write-memory text is terminated and stays the caller's.
int close_record_stream(RecordStream* stream);
// Hands over the text of a write-memory stream (the caller frees it).
char* take_record_text(RecordStream* stream);

// ---- reading ----

// The next logical record (comment lines skipped, continuations joined);
// 0 with error 170 at the end of the input, 172 when the input ends inside
// a continued record, 171 on a read failure, 176 for a line too long.
int read_next_record(RecordStream* stream);
// Splits the assembled record in place into type, subtype, reference,
// options and data; 0 with 173 (no type, or the record ends before its
// data), 174 (too many options), 177 (an option that does not end where it
// should, named), 182 (a cell address that does not end at its ":", named)
// or QL3_SHEET_IN_CELL_ID (a cell address with a sheet part, named).
int split_record(RecordStream* stream);
// Sets the error code and a copy of its argument (null for none).
void set_stream_error(RecordStream* stream, int code, const char* argument);
void clear_stream_error(RecordStream* stream);

// ---- writing ----

void begin_record(RecordStream* stream, char type, const char* subtype);
void set_record_ref(RecordStream* stream, int row, int column);
// Adds an option text (its letter first); returns its index.
int add_record_option(RecordStream* stream, const char* option);
// Writes the pending record with the data; 0 when a write failed (175).
int write_record(RecordStream* stream, const char* data);
// Writes an assembled record text as it stands (the lines broken as
// write_record breaks them).
int write_record_text(RecordStream* stream, const char* text);
void write_comment_record(RecordStream* stream, const char* text);
// The comment "Character set: <name>" naming the set of the texts that
// follow (ISO-8859-1, ...). Every file this version writes has it, so that
// its texts are never taken for those of an earlier UTF-8 file; readers
// skip comments, so it changes nothing for them.
void write_charset_comment(RecordStream* stream);
// Whether a text can end a record's data as it stands and read back the
// same: no control byte, no opening double quote, and neither a blank
// (which the reader trims) nor a backslash (a continuation) at its end.
bool is_plain_data_text(const char* text);
// 1 when the stream was opened for writing version 4.
inline bool stream_is_version4(const RecordStream* stream) { return stream->major <= 4; }

// ---- option codecs ----

void add_int_option(RecordStream* stream, char letter, int value);
void add_pair_option(RecordStream* stream, char letter, int first, int second);
void add_triple_option(RecordStream* stream, char letter, int first, int second, int third);
void add_quad_option(RecordStream* stream, char letter, int first, int second, int third, int fourth);
void add_double_option(RecordStream* stream, char letter, double value);
void add_string_option(RecordStream* stream, char letter, const char* text);

// Each takes the whole option text (its letter first) and answers 1 when it
// decodes, 0 otherwise.
int parse_int_option(const char* option, int* value);
int parse_pair_option(const char* option, int* first, int* second);
int parse_triple_option(const char* option, int* first, int* second, int* third);
int parse_quad_option(const char* option, int* first, int* second, int* third, int* fourth);
int parse_double_option(const char* option, double* value);
// Decodes the quoted text into out (out_size bytes with the terminator,
// never more); the option's text is left as it was.
int parse_string_option(const char* option, char* out, size_t out_size);

// The low 16 bits of the value in lower-case hex without leading zeros.
char* format_hex_word(char* out, int value);
// The d-encoding of a double after the letter "d" (at least "d0").
char* format_double_hex(char* out, double value);
// The shortest of "%.15g", "%.16g" and "%.17g" that reads back to the same
// double, with "." as the decimal point.
char* format_shortest_number(char* out, size_t out_size, double value);

// ---- data readers ----

// <range>/<hex> with the range clamped to the sheet limits.
int parse_range_value(int workbook, const char* text, RangeRef* range, int* value);
// <range>/<hex>,<hex>
int parse_range_pair_value(int workbook, const char* text, RangeRef* range, int* first, int* second);
// <column>[,<column>]/<hex>
int parse_columns_value(const char* text, int* first, int* last, int* value);
// <column>[,<column>]
int parse_column_span(const char* text, int* first, int* last);
// <row>[,<row>]/<hex>, decimal rows
int parse_rows_value(const char* text, int* first, int* last, int* value);
// <row>[,<row>]
int parse_row_span(const char* text, int* first, int* last);
// The name after the "/" of an S n record (name_size bytes with the
// terminator): in a file with the character-set comment a name in double
// quotes is decoded (a name that could not stand as it is was written so);
// any other name is taken as it stands. 0 for a malformed quoted name.
int parse_sheet_name_text(const RecordStream* stream, const char* text, char* name, size_t name_size);
// <range>/"name" or <range>/name; name_size bytes with the terminator. The
// range "??" (a name pushed off the sheets) gives a range that is not valid.
int parse_range_name_value(int workbook, const char* text, RangeRef* range, char* name, size_t name_size);

// ---- reports ----

// Gives the stream's error the file's name: after the error's own argument
// (a record's text, in parentheses), or alone when it has none; an argument
// that names the file already stays as it is.
void name_file_in_stream_error(RecordStream* stream, const char* path);
// The stream's error, in a message dialog under "QELL file error, line %d".
void report_stream_error(int workbook, const RecordStream* stream);
// A record that did not decode, under "QELL error decoding "%s" at line %d".
void report_decode_error(int workbook, const RecordStream* stream, int message, const char* extra);
// A warning; reading goes on.
void report_stream_warning(int workbook, const RecordStream* stream, int message, const char* extra);
