// The worksheet record library: streams, records, errors and range names.
#include "fileio/worksheet.h"

#include <strings.h>

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/lotus_codecs.h"
#include "fileio/lotus_formula.h"
#include "fileio/safe_file.h"
#include "model/qlg_error.h"
#include "model/range_util.h"

namespace {

// ---- module state: the library serves one stream at a time ----

int g_quiet = 0;
// Raised by each report, even a quiet one, and lowered only by take_worksheet_error_flag. While it
// is up, reports other than file failures reach only the report hook.
int g_error_seen = 0;
// Kept apart from g_error_seen so that the first file failure still reaches the message line after
// an error of a cell has been shown.
int g_file_failed = 0;
// While this is 1, reports other than file failures start with the address of the cell in
// g_cell_column and g_cell_row, both 0-based.
int g_cell_set = 0;
int g_cell_column = 0;
int g_cell_row = 0;
int g_workbook = 0;
// The version of the last BOF accepted or written. A copy keeps the version of its input, because
// copy_input passes the BOF record on unchanged.
unsigned g_version = 0;

constexpr int NAME_BUCKETS = 128;

// A name belongs to the stream whose address is in owner. The address is only compared, never
// followed. The corners are first column, first row, last column, last row.
struct NameEntry {
    const WorksheetStream* owner;
    std::string name;
    int corners[4];
};

// The names of all streams share these buckets, the newest first in each. Any change to a bucket
// can make pointers to its entries and their texts invalid.
std::vector<NameEntry> g_buckets[NAME_BUCKETS];
std::bitset<256> g_one_character;
// Indexed by the first character times 256 plus the second: "TOTAL" sets 0x544F, for T (0x54) and
// O (0x4F). Neither set records which stream the name belongs to.
std::bitset<65536> g_two_characters;

// Adds the bytes of the name to the low byte of the stream's address. With a low byte of 64, "AB"
// gives 64 + 65 + 66 = 195, so bucket 67. "BA" lands there too, which is why find_entry compares
// the whole name.
int name_bucket(const WorksheetStream* stream, const char* name) {
    unsigned sum = static_cast<unsigned>(reinterpret_cast<uintptr_t>(stream) & 0xff);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p;
    return static_cast<int>(sum % NAME_BUCKETS);
}

// The comparison is exact, so names that differ only in case are different names. The result holds
// only until the table changes.
const NameEntry* find_entry(const WorksheetStream* stream, const char* name) {
    for (const NameEntry& entry : g_buckets[name_bucket(stream, name)])
        if (entry.owner == stream && entry.name == name) return &entry;
    return nullptr;
}

// Returns the code it was given, so that a caller can store, report and return an error in one
// statement. A null stream still gets the report.
int fail(WorksheetStream* stream, int code) {
    if (stream) stream->error = code;
    return set_worksheet_error(code);
}

void report(int message, const char* text, bool file_failure = false);

// What the library was doing on the file when the system refused it, said
// after "wks/wk1 file error" (so without the word "error" of the error's
// own text).
const char* file_step_text(int code) {
    switch (code) {
        case WKE_OPEN_FAILED: return "opening file";
        case WKE_WRITE_FAILED: return "writing file";
        default: return "closing file";
    }
}

// A failure of the system on the file: what was being done, the path and
// the system's reason.
int fail_on_file(WorksheetStream* stream, int code, const char* path, int system_error) {
    // Goes to report directly instead of through set_worksheet_error, since only the file_failure
    // argument gets the message shown after earlier cell errors and leaves the cell address out of
    // it.
    if (stream) stream->error = code;
    const std::string text = std::string(file_step_text(code)) + " " + path_with_reason(path, system_error);
    report(WKS_FILE_ERR, text.c_str(), true);
    return code;
}

// 1 when the path names a file (null and "" name none).
bool given(const char* path) { return path && *path; }

// The extension after the name's last dot is "wk1" in any case.
bool wk1_name(const char* path) {
    // The dot must come after the last slash, so "data.wk1/sales" does not count as a WK1 name.
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    return dot && (!slash || dot > slash) && strcasecmp(dot + 1, "wk1") == 0;
}

// Enters the name of the NAME record in the buffer (16 bytes, ending at its
// zero or the end of the field).
void enter_name_record(WorksheetStream* stream) {
    // The record needs 16 bytes of name and four 16-bit corners, at offsets 16, 18, 20 and 22. A
    // shorter one is not entered in the table, though copy_input still copies it.
    if (stream->length < 24) return;
    char name[17];
    memcpy(name, stream->body, 16);
    name[16] = '\0';
    const unsigned char* b = stream->body;
    const int quiet = g_quiet;
    // A name in the input that is empty or already entered is left out of the table without a
    // message, and the copying goes on.
    g_quiet = 1;
    add_range_name(stream, name, static_cast<int>(read_lotus_int16(b + 16)), static_cast<int>(read_lotus_int16(b + 18)),
                   static_cast<int>(read_lotus_int16(b + 20)), static_cast<int>(read_lotus_int16(b + 22)));
    g_quiet = quiet;
}

// Opens the input and reads its BOF; null after error 38 or 39.
WorksheetStream* open_input(WorksheetStream* stream, const char* path) {
    int error = 0, reason = 0;
    stream->input = open_regular_input(path, &error, &reason);
    if (!stream->input) {
        fail_on_file(stream, WKE_OPEN_FAILED, path, reason);
        return nullptr;
    }
    stream->mode = 'r';
    // Only the head of the first record is read here. next_worksheet_record looks for a head at
    // body + length, and length is still 0 from the memset in open_worksheet, so it finds this one
    // at the start of the buffer.
    stream->lookahead = static_cast<int>(fread(stream->body, 1, WORKSHEET_HEAD_SIZE, stream->input));
    const int quiet = g_quiet;
    g_quiet = 1;
    const int got = next_worksheet_record(stream);
    g_quiet = quiet;
    const unsigned version = stream->length == 2 ? read_lotus_int16(stream->body) : 0;
    if (got != 0 || stream->opcode != WKS_BOF || (version != WORKSHEET_WKS && version != WORKSHEET_WK1)) {
        fclose(stream->input);
        stream->input = nullptr;
        fail(stream, WKE_NOT_WORKSHEET);
        return nullptr;
    }
    // The BOF stays in the stream's buffer after this return. copy_input relies on that to write
    // it out as the first record.
    g_version = version;
    return stream;
}

// Makes the new file beside the target; null after error 38.
bool open_output(WorksheetStream* stream, const char* path) {
    stream->save = new SafeSave;
    // The output handle comes from the SafeSave, which the stream owns. It must not be used once
    // save is deleted, so the two pointers are cleared together.
    stream->output = stream->save->open(path);
    if (!stream->output) {
        // The system's reason has to be fetched before the SafeSave that holds it is deleted.
        fail_on_file(stream, WKE_OPEN_FAILED, path, stream->save->system_error());
        delete stream->save;
        stream->save = nullptr;
        return false;
    }
    stream->mode = 'w';
    return true;
}

void write_bof(WorksheetStream* stream, unsigned version) {
    unsigned char body[2];
    write_lotus_int16(body, version);
    // The result can be ignored here: a failed write sets write_failed in the stream, and
    // close_worksheet then does not commit the file.
    write_worksheet_record(stream, WKS_BOF, 2, body);
    g_version = version;
}

// Copies the open input's records before its EOF to the output, NAME
// records entering the table, and closes the input: 1 when it was read to
// its EOF and closed.
bool copy_input(WorksheetStream* stream) {
    // The BOF is in the buffer already.
    write_worksheet_record(stream, stream->opcode, stream->length, stream->body);
    int got;
    // The loop ends at the EOF record, which is not copied, because close_worksheet writes one
    // after whatever the caller adds. Any other nonzero result is a read error and makes the copy
    // fail.
    while ((got = next_worksheet_record(stream)) == 0) {
        if (stream->opcode == WKS_NAME || stream->opcode == WKS_NAME_ALT) enter_name_record(stream);
        write_worksheet_record(stream, stream->opcode, stream->length, stream->body);
    }
    const bool closed = fclose(stream->input) == 0;
    stream->input = nullptr;
    return got == -1 && closed;
}

// Used when a copy fails. As nothing is committed, the target file keeps its old content.
void discard_output(WorksheetStream* stream) {
    if (stream->input) fclose(stream->input);
    stream->input = nullptr;
    delete stream->save;  // removes the new file
    stream->save = nullptr;
    stream->output = nullptr;
}

}  // namespace

// ---- files ----

WorksheetStream* open_worksheet(WorksheetStream* stream, const char* input_path, const char* output_path) {
    if (!stream) return nullptr;
    // Clears the stream without closing anything, so a stream that still has files open must go
    // through close_worksheet first.
    memset(stream, 0, sizeof *stream);
    const bool in = given(input_path), out = given(output_path);
    if (!in && !out) {
        fail(stream, WKE_NO_FILE_NAMES);
        return nullptr;
    }
    if (!out) return open_input(stream, input_path);
    if (!in) {
        if (!open_output(stream, output_path)) return nullptr;
        write_bof(stream, wk1_name(output_path) ? WORKSHEET_WK1 : WORKSHEET_WKS);
        return stream;
    }

    // The paths are compared as text only. The result decides how a missing file is handled and
    // which error a failed copy gives; the copying is the same in both cases, since the output is
    // a new file until it is committed.
    const bool append = strcmp(input_path, output_path) == 0;
    if (append) {
        // A missing file is made new.
        FILE* probe = fopen(input_path, "rb");
        if (!probe) {
            if (!open_output(stream, output_path)) return nullptr;
            write_bof(stream, wk1_name(output_path) ? WORKSHEET_WK1 : WORKSHEET_WKS);
            return stream;
        }
        fclose(probe);
    }
    if (!open_input(stream, input_path)) return nullptr;
    FILE* input = stream->input;
    // A failed open_output cleans up only its own part, so the input opened just before has to be
    // closed here.
    if (!open_output(stream, output_path)) {
        fclose(input);
        stream->input = nullptr;
        return nullptr;
    }
    if (!copy_input(stream)) {
        discard_output(stream);
        // The copy may have entered names before it failed. Clearing the table drops them, along
        // with the names of any other stream.
        free_worksheet_range_names();
        fail(stream, append ? WKE_APPEND_FAILED : WKE_INPUT_CLOSE_FAILED);
        return nullptr;
    }
    // The output now stands after the last copied record and the input is closed, so from here on
    // the stream can only be written.
    return stream;
}

// Each read takes a body and the head of the record after it in one go. For a BOF of 2 bytes it
// reads 6: the version word, then the next head at body + 2. Returns 0 for a record, -1 for the
// EOF record, and otherwise an error code.
int next_worksheet_record(WorksheetStream* stream) {
    if (!stream || !stream->input) return fail(stream, WKE_READ_FAILED);
    // Fewer bytes than a head remain, so the file ended without an EOF record or the caller read
    // on past it.
    if (stream->lookahead < static_cast<int>(WORKSHEET_HEAD_SIZE)) return fail(stream, WKE_READ_FAILED);
    // The head was read with the body before it and follows that body.
    const unsigned char* head = stream->body + stream->length;
    // Opcode and length must be taken out before the fread below, which overwrites the buffer they
    // lie in.
    const unsigned opcode = read_lotus_int16(head);
    const unsigned length = read_lotus_int16(head + 2);
    // The buffer has to hold the longest body and the following head together, so this limit must
    // be checked before the read.
    if (length > WORKSHEET_BODY_MAX) return fail(stream, WKE_READ_FAILED);
    const size_t got = fread(stream->body, 1, length + WORKSHEET_HEAD_SIZE, stream->input);
    if (got < length) return fail(stream, WKE_READ_FAILED);
    stream->opcode = opcode;
    stream->length = length;
    // Nothing may follow the last record, so a missing or partial head is no error yet. It becomes
    // one only if another record is asked for.
    stream->lookahead = static_cast<int>(got - length);
    // Cell records have the format byte at 0, the column at 1 and the row at 3, as cell_head
    // writes them. After any other record, column and row still hold the values of the last cell.
    if (opcode >= WKS_INTEGER && opcode <= WKS_FORMULA && length >= 5) {
        stream->column = static_cast<int>(read_lotus_int16(stream->body + 1));
        stream->row = static_cast<int>(read_lotus_int16(stream->body + 3));
    }
    return opcode == WKS_EOF ? -1 : 0;
}

int write_worksheet_record(WorksheetStream* stream, unsigned opcode, unsigned length, const unsigned char* body) {
    if (!stream || stream->mode != 'w' || !stream->output || length > WORKSHEET_BODY_MAX) {
        // This mark stays set until the stream is opened again, so one refused or failed record
        // keeps the whole file from being committed.
        if (stream) stream->write_failed = 1;
        return fail(stream, WKE_WRITE_FAILED);
    }
    unsigned char head[WORKSHEET_HEAD_SIZE];
    write_lotus_int16(head, opcode);
    write_lotus_int16(head + 2, length);
    // Cleared so that the reason reported below cannot be left over from an earlier call.
    errno = 0;
    if (fwrite(head, 1, sizeof head, stream->output) != sizeof head ||
        (length && fwrite(body, 1, length, stream->output) != length)) {
        stream->write_failed = 1;
        return fail_on_file(stream, WKE_WRITE_FAILED, stream->save ? stream->save->target().c_str() : "", errno);
    }
    return 0;
}

// The name table is emptied even for a null stream, so names have to be looked up before closing.
int close_worksheet(WorksheetStream* stream) {
    free_worksheet_range_names();
    if (!stream) return 0;
    int result = 0;
    if (stream->input) {
        if (fclose(stream->input) != 0) result = fail(stream, WKE_CLOSE_FAILED);
        stream->input = nullptr;
    }
    if (stream->mode == 'w' && stream->save) {
        // Written before write_failed is read below, so that a failure on the EOF record also
        // keeps the file from being committed.
        write_worksheet_record(stream, WKS_EOF, 0, nullptr);
        // After a failed write the new file is removed and the old one stays.
        const bool written = !stream->write_failed;
        // Output is buffered, so a full disk may show only at this point, and a failed commit is
        // therefore reported as an error of its own. After a failed write only the code is
        // returned, since that error was reported when it happened.
        if (!stream->save->commit(written))
            result = written ? fail_on_file(stream, WKE_CLOSE_FAILED, stream->save->target().c_str(),
                                          stream->save->system_error())
                             : WKE_WRITE_FAILED;
        delete stream->save;
        stream->save = nullptr;
        stream->output = nullptr;
    }
    // With the mode cleared, later writes are refused and a second close finds nothing to do. The
    // error field is kept for last_worksheet_error.
    stream->mode = 0;
    return result;
}

unsigned worksheet_version() { return g_version; }

int last_worksheet_error(const WorksheetStream* stream) { return stream ? stream->error : 0; }

// ---- records ----

namespace {

// A blank stands for "no format" and becomes 255; of any other value only the low byte is kept.
unsigned format_byte(int format) { return format == ' ' ? 255u : static_cast<unsigned>(format) & 0xff; }

// The head of a cell record: format byte, column, row; 0 or the error.
int cell_head(WorksheetStream* stream, unsigned char* body, int format, int column, int row) {
    // Both ranges are checked before anything is written, so a cell outside the sheet leaves the
    // file unchanged and its error code goes back to the caller.
    if (column < 0 || column >= WORKSHEET_COLUMNS) return fail(stream, WKE_WRITE_COLUMN_RANGE);
    if (row < 0 || row >= WORKSHEET_ROWS) return fail(stream, WKE_WRITE_ROW_RANGE);
    body[0] = static_cast<unsigned char>(format_byte(format));
    write_lotus_int16(body + 1, static_cast<unsigned>(column));
    write_lotus_int16(body + 3, static_cast<unsigned>(row));
    return 0;
}

// A text that begins with one of these keeps it as its alignment prefix. The end of an empty text
// is not among them, so an empty label is written as a single apostrophe.
bool label_prefix(char c) { return c == '"' || c == '\'' || c == '\\' || c == '^' || c == '|'; }

}  // namespace

int write_number_cell(WorksheetStream* stream, int format, int column, int row, double value) {
    unsigned char body[13];
    if (int error = cell_head(stream, body, format, column, row)) return error;
    write_lotus_double(body + 5, value);
    return write_worksheet_record(stream, WKS_NUMBER, sizeof body, body);
}

int write_label_cell(WorksheetStream* stream, int format, int column, int row, const char* text) {
    unsigned char body[5 + WORKSHEET_LABEL_MAX + 1];
    if (int error = cell_head(stream, body, format, column, row)) return error;
    if (!text) text = "";
    size_t length = 0;
    // The added apostrophe counts towards WORKSHEET_LABEL_MAX. "abc" becomes 4 characters, and the
    // record is 5 + 4 + 1 = 10 bytes long with its head and final zero.
    if (!label_prefix(*text)) body[5 + length++] = '\'';
    const char* p = text;
    for (; *p && length < static_cast<size_t>(WORKSHEET_LABEL_MAX); ++p)
        body[5 + length++] = static_cast<unsigned char>(*p);
    body[5 + length] = 0;
    // The rest of a longer text does not fit the record: written cut, and
    // reported.
    if (*p) set_worksheet_error(WKE_STRING_TOO_LONG);
    // The result is that of the write alone, so a label that was cut still returns 0. The caller
    // learns of the cut only through the error flag.
    return write_worksheet_record(stream, WKS_LABEL, static_cast<unsigned>(length + 6), body);
}

int write_formula_cell(WorksheetStream* stream, int format, int column, int row, const char* text, double value) {
    // Holds 5 bytes of head, 8 of the value, the 2-byte size of the code and then the code. A
    // formula of 10 code bytes makes a record of 25.
    unsigned char body[15 + WORKSHEET_CODE_MAX];
    if (int error = cell_head(stream, body, format, column, row)) return error;
    write_lotus_double(body + 5, value);
    unsigned char code[WORKSHEET_CODE_MAX + 2];
    if (int error = encode_lotus_formula(stream, column, row, text, code, sizeof code)) return error;
    const unsigned length = read_lotus_int16(code);
    // Must come before the memcpy, which copies the size word and the code into a body with room
    // for no more than WORKSHEET_CODE_MAX code bytes.
    if (length > static_cast<unsigned>(WORKSHEET_CODE_MAX)) return fail(stream, WKE_CODE_TOO_LONG);
    memcpy(body + 13, code, length + 2);
    return write_worksheet_record(stream, WKS_FORMULA, 15 + length, body);
}

int write_column_width(WorksheetStream* stream, int column, int width) {
    if (column < 0 || column >= WORKSHEET_COLUMNS) return fail(stream, WKE_WIDTH_COLUMN_RANGE);
    // The record keeps the width in a single byte, hence the limit of 255.
    if (width < 0 || width > 255) return fail(stream, WKE_WIDTH_RANGE);
    unsigned char body[3];
    write_lotus_int16(body, static_cast<unsigned>(column));
    body[2] = static_cast<unsigned char>(width);
    return write_worksheet_record(stream, WKS_COLUMN_WIDTH, sizeof body, body);
}

int write_range_name(WorksheetStream* stream, const char* name, int first_column, int first_row, int last_column,
                     int last_row) {
    // The name enters the table first, so an invalid or duplicate name never reaches the file.
    // This check also makes the strlen and memcpy below possible, as it refuses a null or overlong
    // name.
    if (int error = add_range_name(stream, name, first_column, first_row, last_column, last_row)) {
        // add_range_name takes a const stream and cannot store the error itself.
        if (stream) stream->error = error;
        return error;
    }
    unsigned char body[24] = {};
    // The body starts as zeros, which pad the name. WORKSHEET_NAME_MAX must not exceed 16, or a
    // long name would run into the corners at offset 16.
    memcpy(body, name, strlen(name));
    const int corners[4] = {first_column, first_row, last_column, last_row};
    for (int i = 0; i < 4; ++i) write_lotus_int16(body + 16 + 2 * i, static_cast<unsigned>(corners[i]) & 0xffff);
    return write_worksheet_record(stream, WKS_NAME, sizeof body, body);
}

// ---- errors ----

const char* worksheet_error_text(int code) {
    static const char* const texts[] = {
        "unknown error",
        "duplicate range name",
        "no space for new symbol entry (malloc)",
        "no space for range name (malloc)",
        "bad character in formula",
        "formula references cell beyond column IV",
        "formula references cell beyond row 8192",
        "invalid range name",
        "internal error 1: range symbol table error",
        "internal error 2: range symbol table error",
        "no room to malloc string",
        "string is too long",
        "real is too long, or has invalid format",
        "output buffer exhausted",
        "syntax error",
        "unsupported function referenced in formula",
        "out of space in output buffer",
        "function has wrong number of arguments",
        "no room in decode output buffer",
        "out of reconstruct string stack space",
        "evaluation stack overflow",
        "bad evaluation stack entry",
        "unimplemented operator or function referenced in formula",
        "column out of range",
        "row out of range",
        "error closing file",
        "encoded formula too long",
        "file read error",
        "lseek Error",
        "exceeded maximum formula size",
        "column out of range",
        "row out of range",
        "file write error",
        "column out of range",
        "width out of range",
        "lseek Error",
        "Lotus Worksheet Unsorted",
        "both worksheet names are empty",
        "error opening file",
        "not WKS or WK1 file",
        "error closing file",
    };
    constexpr int count = static_cast<int>(sizeof texts / sizeof texts[0]);
    // The code is the index into the table, so the texts must stay in the order of the codes: 38
    // gives "error opening file". Zero, negative and too large codes give "unknown error".
    return code > 0 && code < count ? texts[code] : texts[0];
}

namespace {

// The report: the first since the flag was taken rings the bell and shows
// the message line, later ones are only handed to the report hook. A
// failure of the file is the message that stays, as the file was not
// written: the first one is shown even after reports of cells, and what is
// reported after it is only handed to the hook. It names the file, not the
// cell being written.
void report(int message, const char* text, bool file_failure) {
    // If a cell error, a full disk and another cell error come in that order, the first two are
    // shown and the third goes only to the hook.
    const bool shown = file_failure ? !g_file_failed : !g_error_seen;
    const int destinations = shown ? REPORT_MESSAGE_LINE | REPORT_HOOK : REPORT_HOOK;
    g_error_seen = 1;
    if (file_failure) g_file_failed = 1;
    // Tested after the flags are set, so take_worksheet_error_flag also tells of errors that were
    // kept quiet.
    if (g_quiet) return;
    std::string detail;
    if (g_cell_set && !file_failure) {
        // The stored row is 0-based and cell_address_text takes it 1-based, while the column is
        // passed as it is.
        const char* address = cell_address_text(g_cell_row + 1, g_cell_column);
        detail = std::string("Cell ") + (address ? address : "?");
        if (text) detail += std::string(", ") + text;
    } else if (text) {
        detail = text;
    }
    report_error(g_workbook, 50, destinations, nullptr, message, detail.empty() ? nullptr : detail.c_str());
}

}  // namespace

int set_worksheet_error(int code) {
    report(WKS_FILE_ERR, worksheet_error_text(code));
    return code;
}

void report_worksheet_message(int message) { report(message, nullptr); }

void report_worksheet_text(int message, const char* text) { report(message, text); }

void set_worksheet_quiet(int quiet) { g_quiet = quiet ? 1 : 0; }

// The cell stays in force for all later reports until clear_worksheet_error_cell or
// take_worksheet_error_flag is called, so set it anew for each cell.
void set_worksheet_error_cell(int column, int row) {
    g_cell_set = 1;
    g_cell_column = column;
    g_cell_row = row;
}

void clear_worksheet_error_cell() { g_cell_set = 0; }

// Reading the flag also resets it, together with the file failure and the cell, so that the next
// error is shown on the message line again. A second call in a row returns 0.
int take_worksheet_error_flag() {
    const int seen = g_error_seen;
    g_error_seen = 0;
    g_file_failed = 0;
    g_cell_set = 0;
    return seen;
}

int worksheet_library_workbook() { return g_workbook; }

void set_worksheet_library_workbook(int workbook) { g_workbook = workbook; }

// ---- range names ----

int add_range_name(const WorksheetStream* stream, const char* name, int first_column, int first_row,
                   int last_column, int last_row) {
    if (!name || !*name || strlen(name) > static_cast<size_t>(WORKSHEET_NAME_MAX))
        return set_worksheet_error(WKE_INVALID_NAME);
    // Only a name of the same stream counts as a duplicate; two streams may each have a "TOTAL".
    if (find_entry(stream, name)) return set_worksheet_error(WKE_DUPLICATE_NAME);
    std::vector<NameEntry>& bucket = g_buckets[name_bucket(stream, name)];
    bucket.insert(bucket.begin(), NameEntry{stream, name, {first_column, first_row, last_column, last_row}});
    const auto first = static_cast<unsigned char>(name[0]);
    // Names that begin with a control character or a byte above 0x7E are stored and can be found,
    // but range_name_prefix_kind does not know them.
    if (first >= 0x20 && first < 0x7f) {
        if (!name[1]) g_one_character.set(first);
        else g_two_characters.set(first << 8 | static_cast<unsigned char>(name[1]));
    }
    return 0;
}

// Returns 1 when the name is found and 0 when not, in which case corners is left untouched. A null
// corners just asks whether the name exists.
int find_worksheet_range_name(const WorksheetStream* stream, const char* name, int corners[4]) {
    const NameEntry* entry = name ? find_entry(stream, name) : nullptr;
    if (!entry) return 0;
    if (corners) memcpy(corners, entry->corners, sizeof entry->corners);
    return 1;
}

// Searches all buckets, as the hash covers names and not corners. The corners must match one by
// one in the stored order. When several names fit, the first one that usable accepts is returned,
// and the pointer holds only until the table changes.
const char* find_range_by_corners(const WorksheetStream* stream, int first_column, int first_row, int last_column,
                                  int last_row, bool (*usable)(const char* name)) {
    for (const auto& bucket : g_buckets)
        for (const NameEntry& entry : bucket)
            if (entry.owner == stream && entry.corners[0] == first_column && entry.corners[1] == first_row &&
                entry.corners[2] == last_column && entry.corners[3] == last_row &&
                (!usable || usable(entry.name.c_str())))
                return entry.name.c_str();
    return nullptr;
}

const char* first_range_name(int* cursor, int corners[4]) {
    *cursor = 0;
    return next_range_name(cursor, corners);
}

// Goes through the names of all streams, not of one. The table must not change during the walk,
// because the cursor is only a count and a new name would shift the entries behind it.
const char* next_range_name(int* cursor, int corners[4]) {
    // The cursor counts the entries handed out, bucket by bucket.
    int skip = *cursor;
    for (const auto& bucket : g_buckets) {
        // With buckets of 2, 0 and 3 names and a cursor of 3, the first bucket leaves a skip of 1,
        // the empty one is passed, and the second name of the third bucket is returned.
        if (skip >= static_cast<int>(bucket.size())) {
            skip -= static_cast<int>(bucket.size());
            continue;
        }
        const NameEntry& entry = bucket[static_cast<size_t>(skip)];
        ++*cursor;
        if (corners) memcpy(corners, entry.corners, sizeof entry.corners);
        return entry.name.c_str();
    }
    return nullptr;
}

void free_worksheet_range_names() {
    // Swapping with an empty vector also gives back the memory, which clear() would keep. Every
    // name text handed out before becomes invalid.
    for (auto& bucket : g_buckets) std::vector<NameEntry>().swap(bucket);
    g_one_character.reset();
    g_two_characters.reset();
}

// Bit 1 says that a name consists of just the first character, bit 2 that a longer name starts
// with both. With "T" and "TOTAL" stored, T and O give 3, T and X give 1. The sets cover all
// streams, so a hit still needs find_worksheet_range_name to confirm it.
int range_name_prefix_kind(int first, int second) {
    int kind = 0;
    // The range checks come first because test() throws on an index outside the set. A value such
    // as -1 for a missing second character simply leaves bit 2 clear.
    if (first >= 0 && first < 256 && g_one_character.test(static_cast<size_t>(first))) kind |= 1;
    if (first >= 0 && first < 256 && second >= 0 && second < 256 &&
        g_two_characters.test(static_cast<size_t>(first << 8 | second)))
        kind |= 2;
    return kind;
}
