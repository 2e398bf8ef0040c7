#include "fileio/file_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "fileio/file_locale.h"
#include "fileio/lotus_codecs.h"
#include "fileio/wk3_records.h"
#include "fileio/record_stream.h"
#include "fileio/safe_file.h"
#include "fileio/compound_file.h"
#include "fileio/worksheet.h"
#include "fileio/xls_reader.h"

namespace {

// 1 when the name ends in the suffix, compared without regard to case.
bool ends_with_ignoring_case(const char* name, const char* suffix) {
    size_t name_length = strlen(name);
    size_t suffix_length = strlen(suffix);
    if (name_length < suffix_length) return false;
    const char* tail = name + name_length - suffix_length;
    for (size_t i = 0; i < suffix_length; ++i)
        if (tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

// Whether the user may read (write) the path, asked of the file system
// without opening it: an open of a FIFO with no peer would block.
bool permitted(const char* path, int mode) { return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0; }

constexpr int CONTENT_BITS = FILE_NATIVE | FILE_NATIVE_SHEET | FILE_LEGACY | FILE_WKS | FILE_WK1 |
                             FILE_XLS | FILE_WK3;

// The header record of the native record stream, read in the C locale as
// every native reader reads it.
bool native_header(const char* path) {
    SavedLocale saved;
    enter_c_locale(0, &saved);
    RecordStream stream;
    bool valid = open_record_stream(&stream, path, STREAM_READ_FILE) != 0;
    close_record_stream(&stream);
    leave_c_locale(0, &saved);
    return valid;
}

// The first line of a legacy file scans as "QL v<major>.<minor>".
bool legacy_header(FILE* file) {
    char line[4096];
    rewind(file);
    if (!fgets(line, sizeof line, file)) return false;
    int major = 0, minor = 0;
    return sscanf(line, "QL v%d.%d", &major, &minor) == 2;
}

// The bit of a file that the worksheet library opens (its first record a
// two-byte beginning of file of the WKS or WK1 kind), asked without a report.
int lotus_kind(const char* path) {
    set_worksheet_quiet(1);
    WorksheetStream stream;
    int kind = 0;
    if (open_worksheet(&stream, path, "")) {
        kind = worksheet_version() == WORKSHEET_WK1 ? FILE_WK1 : FILE_WKS;
        close_worksheet(&stream);
    }
    set_worksheet_quiet(0);
    take_worksheet_error_flag();
    return kind;
}

// A WK3 file is one the WK3 code opens: its first record is a WK3 BOF.
bool wk3_signature(const char* path) {
    CompoundFile* file = open_wk3_file(path);
    if (!file) return false;
    close_compound_file(file);
    return true;
}

// The Excel bits of the file: 0x100 when it opens as an Excel stream, and
// 0x400 beside it for a BIFF5 workbook that lists more than one sheet
// before its end of file (none counted when it is protected).
int excel_bits(const char* path) {
    CompoundFile* stream = open_xls_stream(path, "Book");
    if (!stream) return 0;
    int bits = FILE_XLS;
    unsigned char record[BIFF_RECORD_BUFFER];
    if (read_biff_record(stream, record) && read_lotus_int16(record) == 0x0809) {
        // Records are told by their whole id: a record of another kind can
        // share the low byte of EOF, FILEPASS or BOUNDSHEET.
        int sheets = 0;
        while (read_biff_record(stream, record)) {
            const unsigned id = read_lotus_int16(record);
            if (id == 0x000A) break;
            if (id == 0x002F) {
                sheets = 0;
                break;
            }
            if (id == 0x0085) ++sheets;
        }
        if (sheets > 1) bits |= FILE_XLS_MULTI_SHEET;
    }
    close_compound_file(stream);
    return bits;
}

}  // namespace

int file_type_of_name(const char* name) {
    static const struct {
        const char* suffix;
        int type;
    } extensions[] = {
        {".ql4", FILE_NATIVE}, {".ql3", FILE_NATIVE_SHEET}, {".ql", FILE_LEGACY}, {".wk1", FILE_WK1},
        {".wks", FILE_WKS},    {".xls", FILE_XLS},          {".wk3", FILE_WK3},
    };
    if (!name) return 0;
    for (const auto& extension : extensions)
        if (ends_with_ignoring_case(name, extension.suffix)) return extension.type;
    return 0;
}

int probe_file(const char* path, int wanted) {
    struct stat status;
    if (!path || stat(path, &status) != 0) return 0;
    int found = 0;
    const bool directory = S_ISDIR(status.st_mode);
    if (directory) found |= FILE_IS_DIRECTORY;
    if ((wanted & (FILE_READABLE | CONTENT_BITS)) && permitted(path, R_OK)) found |= FILE_READABLE;
    // A directory is never written as a file.
    if ((wanted & FILE_WRITABLE) && !directory && permitted(path, W_OK)) found |= FILE_WRITABLE;
    if (!(found & FILE_READABLE) || !S_ISREG(status.st_mode) || !(wanted & CONTENT_BITS)) return found;

    // The contents are read only from a regular file, never blocking on
    // what the path may have become meanwhile. The native and legacy tests
    // end the probe when they match.
    const int native = wanted & (FILE_NATIVE | FILE_NATIVE_SHEET);
    if (native && native_header(path)) return found | native;
    int error = 0;
    FILE* file = wanted & FILE_LEGACY ? open_regular_input(path, &error) : nullptr;
    if (file && (wanted & FILE_LEGACY) && legacy_header(file)) {
        fclose(file);
        return found | FILE_LEGACY;
    }
    if (wanted & (FILE_WKS | FILE_WK1)) found |= lotus_kind(path);
    if (wanted & FILE_XLS) found |= excel_bits(path);
    if ((wanted & FILE_WK3) && wk3_signature(path)) found |= FILE_WK3;
    if (file) fclose(file);
    return found;
}
