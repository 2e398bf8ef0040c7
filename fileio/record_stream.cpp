/*
 * Reads and writes the text records of native workbook files, from a file or from a text in
 * memory. A reader opens the stream, which takes the header record, then repeats read_next_record,
 * which joins continued lines, and split_record, which cuts the record in place, and hands the
 * pieces to the parse functions. A writer calls begin_record, set_record_ref if there is a cell,
 * the option functions and write_record; these gather one record in the pending text, which is
 * broken into physical lines on its way out. The stream keeps the latest error: a failed write
 * blocks later output, other errors are cleared by the next record. Closing is needed after a
 * failed open too.
 */
#include "fileio/record_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/safe_file.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/text_encoding.h"

namespace {

// The characters of a record's type, subtype, cell and unquoted option values; split_record stops
// at the first other one and expects a separator there.
bool is_word(unsigned char c) { return is_letter_char(c) || is_digit_char(c); }

// The comment that names the character set of a file's texts, after "# ".
constexpr char CHARSET_COMMENT[] = "Character set: ";

// Keeps the path for the file modes: false (with the system's reason as
// the error) for a path longer than any the system opens, which is never
// cut to name another file.
bool copy_path(RecordStream* stream, const char* path) {
    // snprintf returns the length the whole path needs, so a result equal to the buffer size
    // already means that the last character was cut.
    const int length = snprintf(stream->path, sizeof stream->path, "%s", path ? path : "");
    if (length >= 0 && static_cast<size_t>(length) < sizeof stream->path) return true;
    stream->path[0] = '\0';
    set_stream_error(stream, QL3_OPEN_FAIL, path_with_reason(path, ENAMETOOLONG).c_str());
    return false;
}

// ---- output ----

bool writes_file(const RecordStream* stream) {
    return stream->mode == STREAM_WRITE_FILE_V4 || stream->mode == STREAM_WRITE_FILE_V5;
}

// Writes one physical line (with its newline); nothing once a write failed.
bool put_line(RecordStream* stream, const char* text, size_t length, bool continued) {
    // The write error outlives the following records, because write_record and write_record_text
    // do not clear it; so no later line can land after a gap in the file.
    if (stream->error == QL3_WRITE_FAIL) return false;
    // Counted before the write, so that a report of the failure names the line that could not be
    // written.
    stream->line_number++;
    if (writes_file(stream)) {
        if (!stream->file || fwrite(text, 1, length, stream->file) != length ||
            (continued && fputc('\\', stream->file) == EOF) || fputc('\n', stream->file) == EOF) {
            // Saved first, because building the message below may itself change errno.
            const int reason = errno;
            stream->system_error = reason;
            set_stream_error(stream, QL3_WRITE_FAIL, path_with_reason(stream->path, reason).c_str());
            return false;
        }
    } else {
        text_append(&stream->memory, text, length);
        if (continued) text_append(&stream->memory, '\\');
        text_append(&stream->memory, '\n');
    }
    return true;
}

// Writes a logical record, breaking it into physical lines: once a line
// holds RECORD_BREAK_LENGTH characters it ends with a backslash, and the
// next begins with one blank.
bool put_record_text(RecordStream* stream, const char* text, size_t length) {
    // Breaks are made by byte count alone, so an escape or a multibyte character may be split
    // between two lines; the reader has to join the lines before it decodes anything. A blank at
    // the end of a full line is kept, since the backslash written after it shields it from the
    // reader's trimming.
    char line[RECORD_LINE_SIZE];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        // Tested before a character is stored, so a record of exactly the break length goes out as
        // one line without an empty continuation. Later lines hold one character less of the
        // record, because their first place is the blank.
        if (used == RECORD_BREAK_LENGTH) {
            if (!put_line(stream, line, used, true)) return false;
            line[0] = ' ';
            used = 1;
        }
        line[used++] = text[i];
    }
    stream->output_length = 0;
    return put_line(stream, line, used, false);
}

// ---- input ----

// Reads one physical line into the line buffer: 1, or 0 with 170 at the
// end of the input, 171 on a failed read, 176 for a line too long.
int read_physical_line(RecordStream* stream) {
    // The loop passes over comment lines, which begin with "#", also between the pieces of a
    // continued record; they still count in the line number.
    for (;;) {
        // A newline is placed at the limit beforehand. A shorter line leaves it alone, a line that
        // just fits puts its own newline or terminator there, and any other character found there
        // below means that the line was too long.
        stream->line[RECORD_LINE_LIMIT] = '\n';
        if (stream->mode == STREAM_READ_FILE) {
            if (!stream->file || !fgets(stream->line, RECORD_LINE_SIZE, stream->file)) {
                if (stream->file && ferror(stream->file))
                    set_stream_error(stream, QL3_READ_FAIL, path_text(stream->path).c_str());
                else
                    set_stream_error(stream, QL3_READ_EOF, nullptr);
                return 0;
            }
        } else {
            const char* in = stream->input ? stream->input + stream->input_position : "";
            if (!*in) {
                set_stream_error(stream, QL3_READ_EOF, nullptr);
                return 0;
            }
            // Looks no further than one line's room, so that a long text is not measured to its
            // end again for every line.
            size_t available = strnlen(in, RECORD_LINE_SIZE - 1);
            const char* newline = static_cast<const char*>(memchr(in, '\n', available));
            size_t length = newline ? static_cast<size_t>(newline - in) + 1 : available;
            memcpy(stream->line, in, length);
            stream->line[length] = '\0';
            stream->input_position += length;
        }
        // Counted before the length check, so that the error for an overlong line carries that
        // line's own number.
        stream->line_number++;
        char last = stream->line[RECORD_LINE_LIMIT];
        if (last != '\n' && last != '\0') {
            set_stream_error(stream, QL3_LINE_TOO_LONG, nullptr);
            return 0;
        }
        if (stream->line[0] != '#') return 1;
        // Only the presence of the comment is noted, not the set it names. The mark tells
        // native_text_is_utf8 that no conversion is needed and lets parse_sheet_name_text decode
        // quoted names.
        if (strncmp(stream->line, "# ", 2) == 0 &&
            strncmp(stream->line + 2, CHARSET_COMMENT, sizeof CHARSET_COMMENT - 1) == 0)
            stream->charset_marked = 1;
    }
}

// Trims trailing blanks; true when the line then ends with a backslash,
// which is taken off.
bool trim_line(char* line, size_t* length) {
    // Blanks after the backslash are dropped, but blanks before it belong to the record and stay:
    // "ab \" followed by blanks gives "ab " and true. One backslash is taken off, no more.
    size_t n = strlen(line);
    while (n > 0 && is_blank_char(static_cast<unsigned char>(line[n - 1]))) --n;
    line[n] = '\0';
    bool continued = n > 0 && line[n - 1] == '\\';
    if (continued) line[--n] = '\0';
    *length = n;
    return continued;
}

// Walks a record's text byte by byte as the string escapes spell it (an
// escape stands for the byte it gives, any other byte for itself) and takes
// each run of bytes beyond ASCII as the characters of a text. Checking
// (out null): false when a run is not well-formed UTF-8; *seen is set when
// there was a run. Converting: the record goes into out with each run
// converted from UTF-8 into the set, written as it was (octal escapes or
// the bytes themselves); the characters replaced are added to *replaced.
bool walk_utf8_runs(const char* text, size_t length, std::string* out, bool* seen, size_t* replaced) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    if (!out) {
        // Most records are plain ASCII without an escape: nothing to check.
        bool plain = true;
        for (const unsigned char* q = p; q < end; ++q) plain &= *q < 0x80 && *q != '\\';
        if (plain) return true;
    }
    std::string run, converted;
    bool run_escaped = false;
    // Ends the current run: called before every ASCII character and at the end of the record, so a
    // run is judged or converted as a whole and not byte by byte.
    auto flush = [&]() {
        if (run.empty()) return true;
        *seen = true;
        if (!out) {
            const bool valid = is_multibyte_utf8(run);
            run.clear();
            return valid;
        }
        *replaced += utf8_to_charset_replacing(run, &converted);
        // The converted run may contain ASCII characters where one was replaced; these go out as
        // they are, even when the run was escaped.
        for (const char c : converted) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80 && run_escaped) {
                // Three octal digits in every case, so that a digit following in the text cannot
                // be read as part of the escape. The byte 0xe9 gives 3, 5 and 1, thus "\351".
                const char escape[5] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                                        static_cast<char>('0' + (b & 7)), '\0'};
                out->append(escape);
            } else {
                out->push_back(c);
            }
        }
        run.clear();
        return true;
    };
    while (p < end) {
        const unsigned char* at = p;
        bool escaped = false;
        int c = *p++;
        // A backslash that is the last byte of the record has nothing to escape and stands for
        // itself.
        if (c == '\\' && p < end) {
            c = decode_c_escape(&p, end);
            escaped = true;
        }
        if (c >= 0x80) {
            // The first byte decides the spelling of the whole run, so a run that mixes escapes
            // and plain bytes is written back in one form.
            if (run.empty()) run_escaped = escaped;
            run.push_back(static_cast<char>(c));
            continue;
        }
        if (!flush()) return false;
        // Copies the spelling, not the decoded character: an escaped quote or newline has to stay
        // an escape, or it would change how the record is split and parsed later.
        if (out) out->append(reinterpret_cast<const char*>(at), static_cast<size_t>(p - at));
    }
    return flush();
}

// The assembled record of an earlier UTF-8 file with its texts converted.
void convert_record_from_utf8(RecordStream* stream) {
    // A separate string is needed because the record may lie in the continued buffer, which is
    // cleared below before the result is stored there.
    std::string converted;
    bool seen = false;
    walk_utf8_runs(stream->record, stream->record_length, &converted, &seen, &stream->replaced);
    // Without a run beyond ASCII the record stays where it is, in the line or the continued
    // buffer.
    if (!seen) return;
    text_clear(&stream->continued);
    text_append(&stream->continued, converted.data(), converted.size());
    stream->record = stream->continued.data;
    stream->record_length = stream->continued.length;
}

// Reads the header record and takes the version from it.
int check_header(RecordStream* stream) {
    // An empty or unreadable input keeps the error of the read; a record that is there but is no
    // header gives QL3_NOT instead of the detail from split_record.
    if (!read_next_record(stream)) return 0;
    int major = 0, minor = 0;
    char dot = 0;
    bool valid = false;
    if (split_record(stream) && stream->type == '0') {
        // The "QLV" form counts one lower than the format it names: "QLV4.0" gives major 5, minor
        // 0, while "QL4.1" gives major 4, minor 1. No version number is refused here, the two are
        // just stored.
        if (sscanf(stream->data, "QLV%d%c%d", &major, &dot, &minor) == 3 && dot == '.') {
            ++major;
            valid = true;
        } else if (sscanf(stream->data, "QL%d%c%d", &major, &dot, &minor) == 3 && dot == '.') {
            valid = true;
        }
    }
    if (!valid) {
        set_stream_error(stream, QL3_NOT, stream->mode == STREAM_READ_FILE ? path_text(stream->path).c_str() : nullptr);
        return 0;
    }
    clear_stream_error(stream);
    stream->major = major;
    stream->minor = minor;
    return 1;
}

// The version-4 file and text forms differ in their minor number; both version-5 modes share the
// default. "QLV4.0" is what check_header reads back as major 5.
const char* header_of(int mode) {
    switch (mode) {
        case STREAM_WRITE_FILE_V4: return "0::QL4.1";
        case STREAM_WRITE_TEXT_V4: return "0::QL4.0";
        default: return "0::QLV4.0";
    }
}

// Overwrites the pointers without freeing what they hold, so a stream that was in use must be
// closed, and its memory text taken, before it is opened again.
void reset_stream(RecordStream* stream) {
    memset(stream, 0, sizeof *stream);
    stream->sheet = 1;
    stream->decimal_char = '.';
}

// The header goes straight out as a physical line, past the pending record. It has to be the first
// line, as check_header takes the first record for the header.
int start_writing(RecordStream* stream, int mode) {
    stream->major = (mode == STREAM_WRITE_FILE_V4 || mode == STREAM_WRITE_TEXT_V4) ? 4 : 5;
    stream->minor = 0;
    const char* header = header_of(mode);
    if (!put_line(stream, header, strlen(header), false)) return 0;
    return 1;
}

// Opens a regular file for reading without blocking on a FIFO or a device.
FILE* open_regular_file(RecordStream* stream, const char* path) {
    int error = 0, reason = 0;
    FILE* file = open_regular_input(path, &error, &reason);
    if (!file) set_stream_error(stream, error, path_with_reason(path, reason).c_str());
    return file;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and closing

int open_record_stream(RecordStream* stream, const char* path_or_text, int mode) {
    // Comes before the first check that can fail, so that close_record_stream can be called on the
    // stream whatever the result.
    reset_stream(stream);
    stream->mode = mode;
    switch (mode) {
        case STREAM_READ_FILE:
            if (!copy_path(stream, path_or_text)) return 0;
            stream->file = open_regular_file(stream, stream->path);
            if (!stream->file) return 0;
            // When the header is refused the file is still open in the stream; close_record_stream
            // closes it.
            return check_header(stream);
        case STREAM_READ_TEXT:
            // The text is not copied and must stay in place, unchanged, for as long as the stream
            // reads from it.
            stream->input = path_or_text ? path_or_text : "";
            return check_header(stream);
        case STREAM_WRITE_FILE_V4:
        case STREAM_WRITE_FILE_V5:
            if (!copy_path(stream, path_or_text)) return 0;
            // This mode empties an existing file at once, before a single record is written.
            stream->file = fopen(stream->path, "w");
            if (!stream->file) {
                set_stream_error(stream, QL3_OPEN_FAIL, path_with_reason(stream->path, errno).c_str());
                return 0;
            }
            return start_writing(stream, mode);
        case STREAM_WRITE_TEXT_V4:
        case STREAM_WRITE_TEXT_V5:
            text_clear(&stream->memory);
            return start_writing(stream, mode);
        default:
            set_stream_error(stream, QL3_INVALID_MODE, nullptr);
            return 0;
    }
}

// The stream owns the file from this call on. A path that is too long closes it here; a refused
// mode leaves it in the stream for close_record_stream. The path is kept for the error messages
// and is not opened.
int open_record_stream_on_file(RecordStream* stream, FILE* file, const char* path, int mode) {
    reset_stream(stream);
    stream->mode = mode;
    if (!copy_path(stream, path)) {
        fclose(file);
        return 0;
    }
    stream->file = file;
    if (!writes_file(stream)) {
        set_stream_error(stream, QL3_INVALID_MODE, nullptr);
        return 0;
    }
    return start_writing(stream, mode);
}

int native_text_is_utf8(const char* path_or_text, int mode) {
    // This stream's from_utf8 stays 0, so read_next_record delivers the records as they stand in
    // the file and the walk sees the original bytes.
    RecordStream stream;
    bool valid = true, seen = false;
    size_t unused = 0;
    // The comment that this version writes after the header settles it at
    // once; earlier files are walked to their end.
    if (open_record_stream(&stream, path_or_text, mode))
        while (valid && read_next_record(&stream) && !stream.charset_marked)
            valid = walk_utf8_runs(stream.record, stream.record_length, nullptr, &seen, &unused);
    const bool marked = stream.charset_marked != 0;
    close_record_stream(&stream);
    // A text in plain ASCII gives 0, since there is nothing to convert; so does one malformed run,
    // which marks the bytes as belonging to another character set.
    return valid && seen && !marked ? 1 : 0;
}

int open_native_file(RecordStream* stream, const char* path) {
    const int from_utf8 = native_text_is_utf8(path, STREAM_READ_FILE);
    const int opened = open_record_stream(stream, path, STREAM_READ_FILE);
    // Set after the open, because opening resets the stream. The header record has therefore been
    // read without conversion, and the records after it are converted.
    stream->from_utf8 = from_utf8;
    return opened;
}

int close_record_stream(RecordStream* stream) {
    int result = 0;
    if (stream->file) {
        // Output is buffered, so a failure such as a full disk may show up only now; a writer has
        // to check this result as well as those of its records.
        result = fclose(stream->file);
        stream->file = nullptr;
    }
    // The memory text stays for take_record_text.
    text_free(&stream->continued);
    // The record may point into the buffer just freed, and it must not be used after the close.
    stream->record = nullptr;
    text_free(&stream->pending);
    // The argument goes while the error code stays, so an error has to be reported before the
    // stream is closed.
    QLfree(stream->error_argument);
    stream->error_argument = nullptr;
    while (LocaleRecord* record = stream->locales) {
        stream->locales = record->next;
        QLfree(record);
    }
    stream->locales_tail = nullptr;
    stream->locale_count = 0;
    return result;
}

// Hands over the buffer itself, not a copy. The stream forgets it, so the text has one owner, and
// closing the stream before or after does not touch it.
char* take_record_text(RecordStream* stream) {
    char* text = stream->memory.data;
    stream->memory = TextBuffer{};
    return text;
}

// The argument is copied, so a temporary text may be passed. It must not be the stream's own
// error_argument, which is freed before the copy is made.
void set_stream_error(RecordStream* stream, int code, const char* argument) {
    stream->error = code;
    QLfree(stream->error_argument);
    stream->error_argument = argument ? QLstrdup(argument) : nullptr;
}

void clear_stream_error(RecordStream* stream) { set_stream_error(stream, 0, nullptr); }

// ---------------------------------------------------------------------------
// Reading

int read_next_record(RecordStream* stream) {
    // The record found points into the line buffer or the continued buffer. Both are reused by the
    // next call, and with them go the pieces that split_record cut.
    clear_stream_error(stream);
    if (!read_physical_line(stream)) return 0;
    size_t length = 0;
    bool continued = trim_line(stream->line, &length);
    if (!continued) {
        stream->record = stream->line;
        stream->record_length = length;
        if (stream->from_utf8) convert_record_from_utf8(stream);
        return 1;
    }
    text_clear(&stream->continued);
    text_append(&stream->continued, stream->line, length);
    while (continued) {
        if (!read_physical_line(stream)) {
            // The input ended (or failed) inside a continued record.
            if (stream->error == QL3_READ_EOF) set_stream_error(stream, QL3_BAD_CONTINUE, nullptr);
            return 0;
        }
        // The blank that put_record_text places at the start of a continuation line is required
        // here and then dropped: "ab\" followed by " cd" gives "abcd".
        if (stream->line[0] != ' ') {
            set_stream_error(stream, QL3_BAD_CONTINUE, nullptr);
            return 0;
        }
        continued = trim_line(stream->line, &length);
        // A line of nothing but blanks is trimmed to length 0, where length - 1 would wrap around
        // to a huge count.
        if (length > 0) text_append(&stream->continued, stream->line + 1, length - 1);
    }
    stream->record = stream->continued.data;
    stream->record_length = stream->continued.length;
    // Converted after joining, since a character or an escape may have been split between two
    // physical lines.
    if (stream->from_utf8) convert_record_from_utf8(stream);
    return 1;
}

// Works by writing terminators over the separators, so a record can be split once.
// X1@B2:a5|b"q":text gives type X, subtype 1, reference B2, the options a5 and b"q", and the data
// text; without a cell and options it is X1::text.
int split_record(RecordStream* stream) {
    char* p = stream->record;
    stream->type = 0;
    stream->subtype = stream->reference = stream->data = nullptr;
    stream->option_count = 0;
    // The refusal names the part of the record at fault: from its start up
    // to the ":" that would have ended it (the whole rest when none does).
    auto refuse = [&](int code, const char* part = nullptr) {
        const std::string argument = part ? std::string(part, std::strcspn(part, ":")) : std::string();
        set_stream_error(stream, code, part ? argument.c_str() : nullptr);
        return 0;
    };
    if (!p || !is_word(static_cast<unsigned char>(*p))) return refuse(QL3_BAD_REC);
    stream->type = *p++;
    stream->subtype = p;
    while (is_word(static_cast<unsigned char>(*p))) ++p;
    if (*p == '@') {
        *p++ = '\0';
        stream->reference = p;
        while (is_word(static_cast<unsigned char>(*p))) ++p;
        // A record's cell lies on the sheet its S d record set: an address
        // with a sheet part ("B!A1") is none a record takes.
        if (*p == '!') return refuse(QL3_SHEET_IN_CELL_ID, stream->reference);
        // Another character inside the cell is a bad address; a record that ends right after the
        // cell lacks its ":" and is refused as a whole on the next line.
        if (*p && *p != ':') return refuse(QL3_BAD_CELL_ID, stream->reference);
        if (*p != ':') return refuse(QL3_BAD_REC);
    } else if (*p != ':') {
        return refuse(QL3_BAD_REC);
    }
    *p++ = '\0';
    while (is_letter_char(static_cast<unsigned char>(*p))) {
        // Checked before the option is stored, because the array has room for just this many.
        if (stream->option_count == RECORD_MAX_OPTIONS) return refuse(QL3_MAX_OPTS);
        char* option = p;
        stream->options[stream->option_count++] = p++;
        // An option's value is a list of words and quoted texts separated by commas. Quoted texts
        // are skipped as a unit, so a ":" or "|" inside the quotes does not end the option.
        for (;;) {
            if (*p == '"') {
                // A backslash takes the next character with it, so an
                // escaped backslash before the quote does not hide it.
                for (++p; *p && *p != '"'; ++p)
                    if (*p == '\\' && p[1]) ++p;
                if (*p != '"') return refuse(QL3_OPT_DECODE, option);
                ++p;
            } else {
                while (is_word(static_cast<unsigned char>(*p))) ++p;
            }
            if (*p != ',') break;
            ++p;
        }
        if (*p == '|') {
            *p++ = '\0';
        } else if (*p != ':') {
            return refuse(QL3_OPT_DECODE, option);
        }
    }
    // Here a ":" ends the options; any other character is one that no option can start with, and
    // the end of the record means that the ":" before the data is absent.
    if (*p != ':') return *p ? refuse(QL3_OPT_DECODE, p) : refuse(QL3_BAD_REC);
    *p++ = '\0';
    while (is_blank_char(static_cast<unsigned char>(*p))) ++p;
    stream->data = p;
    return 1;
}

// ---------------------------------------------------------------------------
// Writing

void begin_record(RecordStream* stream, char type, const char* subtype) {
    // Drops whatever an unfinished earlier record left in the pending text, so every record has to
    // start here.
    text_clear(&stream->pending);
    stream->pending_options = 0;
    text_append(&stream->pending, type);
    if (subtype) text_append(&stream->pending, subtype);
}

// Has to follow begin_record and come before the first option, because the pieces are appended in
// the order of the calls.
void set_record_ref(RecordStream* stream, int row, int column) {
    const char* address = cell_address_text(row, column);
    text_append(&stream->pending, '@');
    if (address) text_append(&stream->pending, address);
}

// The first option follows a ":", later ones a "|". The result is the option's index, counted from
// 0.
int add_record_option(RecordStream* stream, const char* option) {
    text_append(&stream->pending, stream->pending_options == 0 ? ':' : '|');
    text_append(&stream->pending, option);
    return stream->pending_options++;
}

int write_record(RecordStream* stream, const char* data) {
    // The place of the options is marked even when there are none: type X with the data t becomes
    // "X::t", and with the option a5 it becomes "X:a5:t".
    if (stream->pending_options == 0) text_append(&stream->pending, ':');
    text_append(&stream->pending, ':');
    if (data) text_append(&stream->pending, data);
    stream->pending_options = 0;
    // Tested before the error is cleared; the other way round, a failed write would be forgotten
    // and output would go on after it.
    if (stream->error == QL3_WRITE_FAIL) return 0;
    clear_stream_error(stream);
    return put_record_text(stream, stream->pending.data, stream->pending.length) ? 1 : 0;
}

// The text has to be a complete record with its own separators; nothing is added to it, but it is
// broken into lines like any other.
int write_record_text(RecordStream* stream, const char* text) {
    if (stream->error == QL3_WRITE_FAIL) return 0;
    clear_stream_error(stream);
    return put_record_text(stream, text, strlen(text)) ? 1 : 0;
}

void write_comment_record(RecordStream* stream, const char* text) {
    char line[RECORD_LINE_SIZE];
    int length = snprintf(line, sizeof line, "# %s", text ? text : "");
    // A long comment is cut and not continued: the reader skips a "#" line without looking for a
    // backslash, so a continuation line would be taken for a record.
    if (length > RECORD_LINE_LIMIT) length = RECORD_LINE_LIMIT;
    put_line(stream, line, static_cast<size_t>(length), false);
}

void write_charset_comment(RecordStream* stream) {
    // Built from the same constant that read_physical_line compares with, so the two cannot drift
    // apart.
    std::string text = CHARSET_COMMENT;
    text += charset_encoding_name(text_charset());
    write_comment_record(stream, text.c_str());
}

// True when the text can stand as a record's data without quotes. A leading quote would be read as
// the start of a quoted text, and a newline or other control character could break the line.
bool is_plain_data_text(const char* text) {
    if (!text) return true;
    const size_t length = strlen(text);
    if (text[0] == '"') return false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
    }
    if (length == 0) return true;
    const auto last = static_cast<unsigned char>(text[length - 1]);
    // The reader takes a backslash at the end for a continued line and trims trailing blanks, so
    // either would be lost: "a b" passes, "a\" does not.
    return last != '\\' && !is_blank_char(last);
}

// ---------------------------------------------------------------------------
// Option codecs

char* format_hex_word(char* out, int value) {
    static const char digits[] = "0123456789abcdef";
    // Only the low 16 bits are kept, so -1 is written as "ffff", which parse_int_option reads back
    // as 65535.
    unsigned word = static_cast<unsigned>(value) & 0xffffu;
    // Finds the highest digit that is not zero but stops at the last one, so 300 gives "12c" and 0
    // still gives "0". The buffer needs five bytes.
    int shift = 12;
    while (shift > 0 && (word >> shift) == 0) shift -= 4;
    char* p = out;
    for (; shift >= 0; shift -= 4) *p++ = digits[(word >> shift) & 0xf];
    *p = '\0';
    return out;
}

char* format_double_hex(char* out, double value) {
    // The bits themselves are written, so the value comes back exactly, with no decimal rounding.
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    static const char digits[] = "0123456789abcdef";
    char* p = out;
    *p++ = 'd';
    // Zero bytes at the low end are left out, and so is a zero in the last digit; the parser fills
    // them in again. 1.0 has the bits 3ff0000000000000, two bytes are kept, and the text is
    // "d3ff"; 0.0 gives "d0".
    int bytes = 8;
    while (bytes > 0 && ((bits >> (8 * (8 - bytes))) & 0xff) == 0) --bytes;
    if (bytes == 0) {
        *p++ = '0';
    } else {
        for (int i = 0; i < bytes; ++i) {
            unsigned byte = static_cast<unsigned>(bits >> (56 - 8 * i)) & 0xffu;
            *p++ = digits[byte >> 4];
            if (i < bytes - 1 || (byte & 0xf) != 0) *p++ = digits[byte & 0xf];
        }
    }
    *p = '\0';
    return out;
}

char* format_shortest_number(char* out, size_t out_size, double value) {
    if (out_size == 0) return out;
    // The shortest text that reads back to the same double, whatever the
    // locale: the exponent as "%g" writes it (e+17, e-05).
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) {
        snprintf(out, out_size, "%.17g", value);
        return out;
    }
    *end = '\0';
    char* exponent = strchr(text, 'e');
    // Brings the exponent to a sign and at least two digits: "e5" would become "e+5" here and
    // "e+05" below. Each move takes the terminator along.
    if (exponent && exponent[1] != '-' && exponent[1] != '+') {
        memmove(exponent + 2, exponent + 1, strlen(exponent + 1) + 1);
        exponent[1] = '+';
    }
    if (exponent && strlen(exponent + 2) == 1) {
        memmove(exponent + 3, exponent + 2, 2);
        exponent[2] = '0';
    }
    snprintf(out, out_size, "%s", text);
    return out;
}

void add_int_option(RecordStream* stream, char letter, int value) {
    char text[16];
    text[0] = letter;
    format_hex_word(text + 1, value);
    add_record_option(stream, text);
}

void add_pair_option(RecordStream* stream, char letter, int first, int second) {
    char text[32];
    // The values are cut to 16 bits as in format_hex_word: 1 and 255 after the letter a give
    // "a1,ff".
    snprintf(text, sizeof text, "%c%x,%x", letter, static_cast<unsigned>(first) & 0xffffu,
             static_cast<unsigned>(second) & 0xffffu);
    add_record_option(stream, text);
}

void add_triple_option(RecordStream* stream, char letter, int first, int second, int third) {
    char text[32];
    snprintf(text, sizeof text, "%c%x,%x,%x", letter, static_cast<unsigned>(first) & 0xffffu,
             static_cast<unsigned>(second) & 0xffffu, static_cast<unsigned>(third) & 0xffffu);
    add_record_option(stream, text);
}

void add_quad_option(RecordStream* stream, char letter, int first, int second, int third, int fourth) {
    char text[48];
    snprintf(text, sizeof text, "%c%x,%x,%x,%x", letter, static_cast<unsigned>(first) & 0xffffu,
             static_cast<unsigned>(second) & 0xffffu, static_cast<unsigned>(third) & 0xffffu,
             static_cast<unsigned>(fourth) & 0xffffu);
    add_record_option(stream, text);
}

void add_double_option(RecordStream* stream, char letter, double value) {
    char text[24];
    text[0] = letter;
    format_double_hex(text + 1, value);
    add_record_option(stream, text);
}

void add_string_option(RecordStream* stream, char letter, const char* text) {
    if (!text) text = "";
    // Room for every character at its longest escape, plus four bytes for the letter, the two
    // quotes and the terminator.
    size_t size = strlen(text) * C_ESCAPE_GROWTH + 4;
    char* option = static_cast<char*>(QLmalloc(size));
    option[0] = letter;
    option[1] = '"';
    // The limit leaves one byte after the escaped text's terminator, so that the closing quote can
    // replace the terminator and a new one follow it.
    char* end = escape_c_string(option + 2, text, 1, size - 3);
    end[0] = '"';
    end[1] = '\0';
    add_record_option(stream, option);
    QLfree(option);
}

namespace {

// Reads hex numbers separated by "," from text (the option after its
// letter): exactly count of them and nothing after.
int parse_hex_list(const char* text, int count, int* values) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ',') return 0;
            ++p;
        }
        int digits = 0;
        unsigned long value = 0;
        for (int d; (d = hex_digit_value(*p)) >= 0; ++p) {
            value = value * 16 + static_cast<unsigned>(d);
            // Eight digits fill 32 bits; a longer number is refused before it can overflow.
            if (++digits > 8) return 0;
        }
        if (digits == 0) return 0;
        // The top bit is dropped, so the result is not negative: "ffffffff" gives 0x7fffffff.
        values[i] = static_cast<int>(value & 0x7fffffffUL);
    }
    return *p == '\0';
}

}  // namespace

// The letter is skipped, not checked; the caller has chosen by it. The value may have been set
// even when the result is 0: "a5x" stores 5 and is then refused for the x.
int parse_int_option(const char* option, int* value) {
    return option && option[0] && parse_hex_list(option + 1, 1, value);
}

// Reads into a local array first, so the caller's variables change only when both numbers are
// good; the triple and quad forms do the same.
int parse_pair_option(const char* option, int* first, int* second) {
    int values[2];
    if (!option || !option[0] || !parse_hex_list(option + 1, 2, values)) return 0;
    *first = values[0];
    *second = values[1];
    return 1;
}

int parse_triple_option(const char* option, int* first, int* second, int* third) {
    int values[3];
    if (!option || !option[0] || !parse_hex_list(option + 1, 3, values)) return 0;
    *first = values[0];
    *second = values[1];
    *third = values[2];
    return 1;
}

int parse_quad_option(const char* option, int* first, int* second, int* third, int* fourth) {
    int values[4];
    if (!option || !option[0] || !parse_hex_list(option + 1, 4, values)) return 0;
    *first = values[0];
    *second = values[1];
    *third = values[2];
    *fourth = values[3];
    return 1;
}

int parse_double_option(const char* option, double* value) {
    if (!option || !option[0] || option[1] != 'd') return 0;
    const char* digits = option + 2;
    size_t count = strlen(digits);
    // More than 16 digits would make the shift below negative.
    if (count < 1 || count > 16) return 0;
    uint64_t bits = 0;
    for (size_t i = 0; i < count; ++i) {
        int d = hex_digit_value(static_cast<unsigned char>(digits[i]));
        if (d < 0) return 0;
        // The digits fill the bits from the top, and those left out stay zero: "3ff" lands at bits
        // 60, 56 and 52, which gives 1.0 again.
        bits |= static_cast<uint64_t>(d) << (60 - 4 * i);
    }
    memcpy(value, &bits, sizeof bits);
    return 1;
}

int parse_string_option(const char* option, char* out, size_t out_size) {
    if (!option || !option[0] || option[1] != '"') return 0;
    size_t length = strlen(option);
    // Three characters are the least, a letter and two quotes; with two, the opening quote would
    // also pass for the closing one.
    if (length < 3 || option[length - 1] != '"') return 0;
    // The last quote must not be the escaped character of a backslash.
    size_t inner = length - 3;
    const char* text = option + 2;
    for (size_t i = 0; i < inner; ++i)
        if (text[i] == '\\') {
            // A backslash as the last inner character would escape the closing quote, so a"x\" is
            // refused, while in a"x\\" the second backslash is skipped as part of its pair and the
            // text is accepted.
            if (i + 1 == inner) return 0;
            ++i;
        }
    // The copy gives unescape_c_string a terminated text without the closing quote and leaves the
    // option as it was.
    char* copy = static_cast<char*>(QLmalloc(inner + 1));
    memcpy(copy, text, inner);
    copy[inner] = '\0';
    unescape_c_string(out, copy, out_size);
    QLfree(copy);
    return 1;
}

// ---------------------------------------------------------------------------
// Data readers

namespace {

// A text in double quotes that ends the data, its backslash escapes
// decoded into out; false when the closing quote is missing or escaped.
bool decode_quoted_text(const char* text, char* out, size_t out_size) {
    const size_t length = strlen(text);
    if (length < 2 || text[0] != '"' || text[length - 1] != '"') return false;
    for (size_t i = 1; i + 1 < length; ++i)
        if (text[i] == '\\') {
            // In "x\" with its quotes the length is 4 and the backslash is at 2, so the character
            // it takes is the closing quote.
            if (i + 2 == length) return false;  // the closing quote is escaped
            ++i;
        }
    char* inner = static_cast<char*>(QLmalloc(length));
    memcpy(inner, text + 1, length - 2);
    inner[length - 2] = '\0';
    unescape_c_string(out, inner, out_size);
    QLfree(inner);
    return true;
}

// Splits "<left>/<right>" at the first "/": a copy of the left part into
// the buffer (which must be large enough) and the right part.
bool split_at_slash(const char* text, char* left, size_t left_size, const char** right) {
    const char* slash = text ? strchr(text, '/') : nullptr;
    // A left part too long for the buffer is refused and not cut, since a cut range could be read
    // as another one. Later slashes stay in the right part.
    if (!slash || static_cast<size_t>(slash - text) >= left_size) return false;
    memcpy(left, text, static_cast<size_t>(slash - text));
    left[slash - text] = '\0';
    *right = slash + 1;
    return true;
}

// Reads one to two items separated by "," with the reader given.
template <typename ReadItem>
bool read_span(const char* text, int* first, int* last, ReadItem read_item) {
    // "B,D" gives two items and "B" gives the same item twice. A second comma stays in the last
    // piece, where the column and row readers refuse it.
    const char* comma = strchr(text, ',');
    char piece[64];
    size_t length = comma ? static_cast<size_t>(comma - text) : strlen(text);
    if (length >= sizeof piece) return false;
    memcpy(piece, text, length);
    piece[length] = '\0';
    if (!read_item(piece, first)) return false;
    if (!comma) {
        *last = *first;
        return true;
    }
    return read_item(comma + 1, last);
}

bool read_column(const char* text, int* column) {
    if (!*text) return false;
    for (const char* p = text; *p; ++p)
        if (!is_letter_char(static_cast<unsigned char>(*p))) return false;
    *column = column_from_letters(text);
    return *column >= 0;
}

bool read_row(const char* text, int* row) {
    // Nine digits at most keep the number within what atoi can return in an int; the limits of the
    // sheet are checked after it.
    if (!*text || strlen(text) > 9) return false;
    for (const char* p = text; *p; ++p)
        if (!is_digit_char(static_cast<unsigned char>(*p))) return false;
    *row = atoi(text);
    return *row >= 1 && *row <= MAX_ROWS;
}

}  // namespace

// The data "A1:B2/1f" gives the range and the value 31. The range is read first, so it may have
// changed even when the value is refused.
int parse_range_value(int workbook, const char* text, RangeRef* range, int* value) {
    char left[256];
    const char* right = nullptr;
    if (!split_at_slash(text, left, sizeof left, &right)) return 0;
    if (!parse_range_clamped(workbook, left, 1, range)) return 0;
    return parse_hex_list(right, 1, value);
}

int parse_range_pair_value(int workbook, const char* text, RangeRef* range, int* first, int* second) {
    char left[256];
    const char* right = nullptr;
    if (!split_at_slash(text, left, sizeof left, &right)) return 0;
    if (!parse_range_clamped(workbook, left, 1, range)) return 0;
    int values[2];
    if (!parse_hex_list(right, 2, values)) return 0;
    *first = values[0];
    *second = values[1];
    return 1;
}

namespace {

// <span>/<hex> with the span read by the span reader given.
int parse_span_value(const char* text, int* first, int* last, int* value, int (*span)(const char*, int*, int*)) {
    char left[64];
    const char* right = nullptr;
    if (!split_at_slash(text, left, sizeof left, &right)) return 0;
    // The span reader and the hex reader both have to accept their part: "3,7/a" read as rows
    // gives 3, 7 and 10.
    return span(left, first, last) && parse_hex_list(right, 1, value);
}

}  // namespace

int parse_column_span(const char* text, int* first, int* last) {
    return text && read_span(text, first, last, read_column);
}

int parse_columns_value(const char* text, int* first, int* last, int* value) {
    return parse_span_value(text, first, last, value, parse_column_span);
}

int parse_row_span(const char* text, int* first, int* last) {
    return text && read_span(text, first, last, read_row);
}

int parse_rows_value(const char* text, int* first, int* last, int* value) {
    return parse_span_value(text, first, last, value, parse_row_span);
}

int parse_range_name_value(int workbook, const char* text, RangeRef* range, char* name, size_t name_size) {
    char left[256];
    const char* right = nullptr;
    if (!split_at_slash(text, left, sizeof left, &right)) return 0;
    // "??": a name whose range was pushed off the sheets, kept without one.
    if (strcmp(left, "??") == 0) *range = RangeRef{};
    else if (!parse_range(workbook, left, 1, range)) return 0;
    // A name in quotes is decoded and any other is taken as it stands; the check at the end sees
    // the name itself, not its spelling in the file.
    if (right[0] == '"') {
        if (!decode_quoted_text(right, name, name_size)) return 0;
    } else {
        snprintf(name, name_size, "%s", right);
    }
    return is_valid_range_name(name);
}

int parse_sheet_name_text(const RecordStream* stream, const char* text, char* name, size_t name_size) {
    // Quoting counts only in files that carry the character set comment; in others a leading quote
    // is part of the name. The comment therefore has to come before the sheet names in the file.
    if (stream->charset_marked && text[0] == '"') return decode_quoted_text(text, name, name_size) ? 1 : 0;
    snprintf(name, name_size, "%s", text);
    return 1;
}

// ---------------------------------------------------------------------------
// Reports

namespace {

// A workbook set in the stream takes precedence over the one passed in; 0 means that none is set.
int report_target(int workbook, const RecordStream* stream) {
    return stream->report_workbook ? stream->report_workbook : workbook;
}

}  // namespace

void name_file_in_stream_error(RecordStream* stream, const char* path) {
    const std::string name = path_text(path);
    const char* argument = stream->error_argument;
    // Errors of opening and writing already carry the path, and it is not added a second time.
    if (argument && std::strstr(argument, name.c_str())) return;
    // Joined in a string of its own, because set_stream_error frees the old argument before it
    // copies the new one.
    const std::string named = argument ? std::string(argument) + " (" + name + ")" : name;
    set_stream_error(stream, stream->error, named.c_str());
}

void report_stream_error(int workbook, const RecordStream* stream) {
    char title[256];
    expand_message(title, sizeof title, QL3_FILE_ERROR, nullptr, stream->line_number);
    report_error(report_target(workbook, stream), 50, REPORT_DIALOG, title, stream->error, stream->error_argument);
}

void report_decode_error(int workbook, const RecordStream* stream, int message, const char* extra) {
    char title[512];
    char data[200];
    // Data longer than the buffer is cut for the title. It is null after a record that
    // split_record refused, and the title then shows none.
    snprintf(data, sizeof data, "%s", stream->data ? stream->data : "");
    expand_message(title, sizeof title, QL3_DECODE_ERROR, data, stream->line_number);
    report_error(report_target(workbook, stream), 1000, REPORT_DIALOG, title, message, extra);
}

// Takes its message from the caller and leaves the stream's error alone, so reading can go on
// after a warning.
void report_stream_warning(int workbook, const RecordStream* stream, int message, const char* extra) {
    char title[256];
    expand_message(title, sizeof title, QL3_FILE_WARNING, nullptr, stream->line_number);
    report_error(report_target(workbook, stream), 1000, REPORT_DIALOG, title, message, extra);
}
