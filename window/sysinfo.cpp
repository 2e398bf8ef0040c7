/*
 * Scans two pseudo files for the kernel version and a few processor facts and keeps them in two
 * records for the rest of the program. read_system_info fills the records, and kernel_version and
 * processor_info hand out copies, which before that hold zeros and "unknown". The scanners work
 * character by character on a stream and push back the one character that ended a word, number or
 * literal, so the next scanner starts exactly there.
 */
#include "window/sysinfo.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

KernelVersion g_kernel = {0, 0, 0};
ProcessorInfo g_processor = {"unknown", "unknown", "unknown", "unknown"};

// The longest key and value words kept (their buffers hold 64 and 32 bytes).
constexpr size_t kKeyLength = 63;
constexpr size_t kValueLength = 31;

void copy_text(char* field, const char* value) { snprintf(field, PROCESSOR_TEXT_SIZE, "%s", value); }

void reset_processor_info(ProcessorInfo* info) {
    copy_text(info->cpu, "unknown");
    copy_text(info->vendor, "unknown");
    copy_text(info->fpu, "unknown");
    copy_text(info->fdiv, "unknown");
}

// Line ends count as white space too, so a scan can run on into the next line.
void skip_blanks(FILE* stream) {
    int c;
    while ((c = fgetc(stream)) != EOF && isspace(c)) {
    }
    if (c != EOF) ungetc(c, stream);
}

enum WordResult { WORD_NONE, WORD_READ, WORD_TOO_LONG };

// After optional white space, one word of at most `longest` characters into
// the buffer. A longer word is read to its end and dropped whole.
WordResult read_word(FILE* stream, char* buffer, size_t longest) {
    skip_blanks(stream);
    size_t length = 0;
    bool too_long = false;
    int c;
    while ((c = fgetc(stream)) != EOF && !isspace(c)) {
        // Characters beyond the limit are still consumed, so the rest of a long word is not taken
        // for the next key.
        if (length < longest)
            buffer[length++] = static_cast<char>(c);
        else
            too_long = true;
    }
    if (c != EOF) ungetc(c, stream);
    buffer[length] = '\0';
    if (too_long) return WORD_TOO_LONG;
    return length ? WORD_READ : WORD_NONE;
}

// A decimal number as %d reads it (blanks, a sign, digits), kept within an
// int; false when there are no digits.
bool read_number(FILE* stream, int* out) {
    skip_blanks(stream);
    int c = fgetc(stream);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = fgetc(stream);
    }
    if (c == EOF || !isdigit(c)) {
        if (c != EOF) ungetc(c, stream);
        return false;
    }
    long long value = 0;
    while (c != EOF && isdigit(c)) {
        // Growth stops once the value reaches INT_MAX: 2147483646 followed by 9 gives 21474836469,
        // which a long long holds, and further digits are read but ignored. The cap below then
        // makes it INT_MAX.
        if (value < INT_MAX) value = value * 10 + (c - '0');
        c = fgetc(stream);
    }
    if (c != EOF) ungetc(c, stream);
    if (value > INT_MAX) value = INT_MAX;
    *out = static_cast<int>(negative ? -value : value);
    return true;
}

// A space in the text matches any run of white space, even none; other characters must match
// exactly. What matched before a mismatch stays consumed.
bool read_literal(FILE* stream, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') {
            skip_blanks(stream);
            continue;
        }
        const int c = fgetc(stream);
        if (c != static_cast<unsigned char>(*p)) {
            // parse_cpu_info relies on this: in "cpu family : 6" the f is put back after "cpu"
            // fails, and "family" is read as the next key.
            if (c != EOF) ungetc(c, stream);
            return false;
        }
    }
    return true;
}

}  // namespace

// lstat does not follow a symbolic link, so a link is refused.
int proc_file_readable(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0) return 0;
    if (!S_ISREG(status.st_mode) || status.st_size != 0) return 0;
    FILE* file = fopen(path, "r");
    if (!file) return 0;
    int c = fgetc(file);
    fclose(file);
    return c == EOF ? 0 : 1;
}

int parse_kernel_version(FILE* stream, KernelVersion* out) {
    // Read into locals first, so a failed scan leaves the record untouched. "Linux version
    // 5.15.0-91" gives 5, 15 and 0.
    int major = 0, minor = 0, patch = 0;
    if (!stream || !read_literal(stream, "Linux version ") || !read_number(stream, &major) ||
        !read_literal(stream, ".") || !read_number(stream, &minor) || !read_literal(stream, ".") ||
        !read_number(stream, &patch))
        return 0;
    out->major = major;
    out->minor = minor;
    out->patch = patch;
    return 1;
}

int parse_cpu_info(FILE* stream, ProcessorInfo* out) {
    if (!stream) return 0;
    for (;;) {
        // Looks one character ahead, because at the end of the stream read_word reports no word
        // and the loop would go round for ever.
        const int c = fgetc(stream);
        if (c == EOF) break;
        ungetc(c, stream);
        // " key : value": a key word, a colon, a value word. A word longer
        // than its buffer is skipped whole and the pair does not count.
        char key[kKeyLength + 1];
        char value[kValueLength + 1];
        const WordResult k = read_word(stream, key, kKeyLength);
        if (k != WORD_READ) continue;
        if (!read_literal(stream, " :")) continue;
        if (read_word(stream, value, kValueLength) != WORD_READ) continue;
        if (strcmp(key, "processor") == 0) {
            if (strcmp(value, "0") != 0) break;  // only the first processor's block
        } else if (strcmp(key, "cpu") == 0) {
            copy_text(out->cpu, value);
        } else if (strcmp(key, "vendor_id") == 0 || strcmp(key, "vid") == 0) {
            copy_text(out->vendor, value);
        } else if (strcmp(key, "fdiv_bug") == 0) {
            copy_text(out->fdiv, value);
        } else if (strcmp(key, "fpu") == 0 || strcmp(key, "math") == 0) {
            copy_text(out->fpu, value);
        }
    }
    return 1;
}

int read_kernel_version(KernelVersion* out) {
    if (!proc_file_readable("/proc/version")) return 0;
    FILE* file = fopen("/proc/version", "r");
    if (!file) return 0;
    const int ok = parse_kernel_version(file, out);
    fclose(file);
    return ok;
}

int read_cpu_info(ProcessorInfo* out) {
    if (!proc_file_readable("/proc/cpuinfo")) return 0;
    FILE* file = fopen("/proc/cpuinfo", "r");
    if (!file) return 0;
    // Keys the file lacks must read "unknown", not keep a text from an earlier call. If the file
    // cannot be opened, the record stays as it was.
    reset_processor_info(out);
    parse_cpu_info(file, out);
    fclose(file);
    return 1;
}

int read_system_info() {
    if (!read_kernel_version(&g_kernel)) return 0;
    // The result is ignored: without processor facts the texts stay "unknown" and the call still
    // succeeds.
    read_cpu_info(&g_processor);
    return 1;
}

void kernel_version(KernelVersion* out) { *out = g_kernel; }
void processor_info(ProcessorInfo* out) { *out = g_processor; }
