// The worksheet record library: WKS and WK1 files read and written record
// by record (16-bit opcode, 16-bit body length, body; little-endian), the
// writers of the records the program exports, the table of range names
// that formulas are encoded and decoded with, and the library's numbered
// errors with their reports.
//
// Files are written the safe way (fileio/safe_file.h): a stream that writes
// puts its records into a new file beside the target, which replaces the
// target only when close_worksheet finds every write done; the old file
// stays otherwise. Input is opened only from regular files.
#pragma once
#include <cstdio>

class SafeSave;

// Versions of the beginning-of-file record.
constexpr unsigned WORKSHEET_WKS = 0x0404;
constexpr unsigned WORKSHEET_WK1 = 0x0406;
// The longest record body; the buffer also holds the next record's head.
constexpr unsigned WORKSHEET_BODY_MAX = 2071;
constexpr unsigned WORKSHEET_HEAD_SIZE = 4;
// The longest formula code that write_formula_cell writes.
constexpr int WORKSHEET_CODE_MAX = 2048;
// The longest label written, its prefix included.
constexpr int WORKSHEET_LABEL_MAX = 240;
// The longest range name.
constexpr int WORKSHEET_NAME_MAX = 15;
// Lotus sheets have columns A..IV and 8192 rows (0-based in the file).
constexpr int WORKSHEET_COLUMNS = 256;
constexpr int WORKSHEET_ROWS = 8192;

// Record opcodes.
enum WorksheetOpcode : unsigned {
    WKS_BOF = 0,
    WKS_EOF = 1,
    WKS_WINDOW = 7,
    WKS_COLUMN_WIDTH = 8,
    WKS_NAME = 11,
    WKS_INTEGER = 13,
    WKS_NUMBER = 14,
    WKS_LABEL = 15,
    WKS_FORMULA = 16,
    WKS_PROTECTION = 36,
    WKS_NAME_ALT = 71,
};

// The library's error codes (worksheet_error_text gives their texts).
enum WorksheetError : int {
    WKE_DUPLICATE_NAME = 1,
    WKE_NO_SYMBOL_SPACE = 2,
    WKE_NO_NAME_SPACE = 3,
    WKE_BAD_CHARACTER = 4,
    WKE_COLUMN_BEYOND_IV = 5,
    WKE_ROW_BEYOND_8192 = 6,
    WKE_INVALID_NAME = 7,
    WKE_NO_STRING_SPACE = 10,
    WKE_STRING_TOO_LONG = 11,
    WKE_BAD_REAL = 12,
    WKE_SYNTAX = 14,
    WKE_UNSUPPORTED_FUNCTION = 15,
    WKE_OUTPUT_FULL = 16,
    WKE_ARGUMENT_COUNT = 17,
    WKE_DECODE_OUTPUT_FULL = 18,
    WKE_RECONSTRUCT_STACK = 19,
    WKE_EVALUATION_STACK = 20,
    WKE_BAD_STACK_ENTRY = 21,
    WKE_UNIMPLEMENTED = 22,
    WKE_CELL_COLUMN_RANGE = 23,
    WKE_CELL_ROW_RANGE = 24,
    WKE_CLOSE_FAILED = 25,
    WKE_CODE_TOO_LONG = 26,
    WKE_READ_FAILED = 27,
    WKE_WRITE_COLUMN_RANGE = 30,
    WKE_WRITE_ROW_RANGE = 31,
    WKE_WRITE_FAILED = 32,
    WKE_WIDTH_COLUMN_RANGE = 33,
    WKE_WIDTH_RANGE = 34,
    WKE_NO_FILE_NAMES = 37,
    WKE_OPEN_FAILED = 38,
    WKE_NOT_WORKSHEET = 39,
    WKE_INPUT_CLOSE_FAILED = 40,
    WKE_APPEND_FAILED = 41,
};

struct WorksheetStream {
    FILE* input;       // the file read (reading, copy and append modes until their copy is done)
    FILE* output;      // the new file written
    SafeSave* save;    // the new file's place beside the target
    char mode;         // 'r' reading, 'w' writing
    int error;         // the last error code, 0 for none
    int column;        // position of the last cell record read
    int row;
    int lookahead;     // bytes of the next record's head already in the buffer
    int write_failed;  // a write of the new file failed: it never replaces the target
    unsigned opcode;   // the record in the buffer
    unsigned length;
    unsigned char body[WORKSHEET_BODY_MAX + WORKSHEET_HEAD_SIZE];
};

// ---- files ----

// Opens by the paths (null and "" both mean none): the input alone reads
// it, its first record a two-byte BOF of version 0x0404 or 0x0406 (else
// error 39); the output alone writes it, a BOF of 0x0406 when its extension
// is "wk1" in any case, else 0x0404; both, different, copy every record of
// the input before its EOF into the output, NAME records entering the
// range-name table, and go on writing; both the same path append to the
// file the same way. Returns the stream, or null after the error.
WorksheetStream* open_worksheet(WorksheetStream* stream, const char* input_path, const char* output_path);
// 0 with the next record in the stream's buffer, -1 when that record is
// EOF, or 27 when a body is longer than 2071 bytes or the file ends before
// an EOF record.
int next_worksheet_record(WorksheetStream* stream);
// Writes one record of the length from the bytes (length at most 2071).
int write_worksheet_record(WorksheetStream* stream, unsigned opcode, unsigned length, const unsigned char* body);
// Empties the range-name table; when writing, writes EOF and puts the new
// file in the target's place (unless a write failed: the old file stays).
// 0 or the error code.
int close_worksheet(WorksheetStream* stream);
// The BOF version of the file opened last.
unsigned worksheet_version();
// The stream's last error code.
int last_worksheet_error(const WorksheetStream* stream);

// ---- records ----

// A blank as the format byte is written as 255. Columns 0..255 and rows
// 0..8191 (errors 30 and 31).
int write_number_cell(WorksheetStream* stream, int format, int column, int row, double value);
// The text with its label prefix (one is added when it has none), cut to
// 240 bytes (a cut is reported: "string is too long"), and a zero.
int write_label_cell(WorksheetStream* stream, int format, int column, int row, const char* text);
// The formula text (Lotus syntax, without "=") encoded at the cell.
int write_formula_cell(WorksheetStream* stream, int format, int column, int row, const char* text, double value);
// A column below 256 (error 33), a width of 0..255 characters (error 34).
int write_column_width(WorksheetStream* stream, int column, int width);
// Enters the name, then writes its NAME record; nothing when it is refused.
int write_range_name(WorksheetStream* stream, const char* name, int first_column, int first_row, int last_column,
                     int last_row);

// ---- errors ----

// The text of a library error; "unknown error" for 0 and codes without one.
const char* worksheet_error_text(int code);
// Records the code and, unless quiet, reports its text (with the error
// cell when one is set) as "wks/wk1 file error". Returns the code.
int set_worksheet_error(int code);
// Reports a catalogue message through the library's reporter (the first
// report since the flag was taken rings the bell and shows the message
// line, later ones are only recorded), with the error cell when one is set.
// A failure of the system on the file ("wks/wk1 file error writing file",
// with the path and the system's reason) is the exception: the first one
// is shown whatever was reported before, and the reports after it are only
// recorded, so that the message left is why the file was not written.
void report_worksheet_message(int message);
// The same with a text after the error cell ("Cell B2, text").
void report_worksheet_text(int message, const char* text);
void set_worksheet_quiet(int quiet);
// The cell that reports name: row 0-based, as in the file.
void set_worksheet_error_cell(int column, int row);
void clear_worksheet_error_cell();
// Whether anything was reported since the last call; clears that flag and
// the error cell.
int take_worksheet_error_flag();
// The workbook whose window the library's reports go to.
int worksheet_library_workbook();
void set_worksheet_library_workbook(int workbook);

// ---- range names ----

// Enters a name of the stream: refused when empty or longer than 15
// characters (7) or already entered for the stream (1).
int add_range_name(const WorksheetStream* stream, const char* name, int first_column, int first_row,
                   int last_column, int last_row);
// 1 with the corners of the stream's name.
int find_worksheet_range_name(const WorksheetStream* stream, const char* name, int corners[4]);
// The first name of the stream with exactly these corners (and, when a
// test is given, that passes it), or null.
const char* find_range_by_corners(const WorksheetStream* stream, int first_column, int first_row, int last_column,
                                  int last_row, bool (*usable)(const char* name) = nullptr);
// Walks the table: a cursor of 0 starts; each call gives the next name (null
// at the end) with its corners.
const char* first_range_name(int* cursor, int corners[4]);
const char* next_range_name(int* cursor, int corners[4]);
void free_worksheet_range_names();
// Which names may begin with the two characters: bit 2 when a registered
// name of two or more characters begins with both, bit 1 when the first
// character alone is a registered name; 0 for none.
int range_name_prefix_kind(int first, int second);
