#include "fileio/file_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "fileio/file_locale.h"
#include "fileio/record_stream.h"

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

// Whether the path opens with the flags. Non-blocking, so that a FIFO or a
// device cannot hold the probe up, and never as a controlling terminal.
bool opens(const char* path, int flags) {
    int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

constexpr int CONTENT_BITS = FILE_NATIVE | FILE_NATIVE_SHEET | FILE_LEGACY | FILE_WKS | FILE_WK1 |
                             FILE_XLS | FILE_WK3;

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
    bool directory = S_ISDIR(status.st_mode);
    if (directory) found |= FILE_IS_DIRECTORY;
    // Only regular files (and directories) count as readable: a FIFO or a
    // device is never read as a workbook. The test opens without blocking.
    bool regular = S_ISREG(status.st_mode);
    if ((wanted & (FILE_READABLE | CONTENT_BITS)) && (regular || directory) && opens(path, O_RDONLY))
        found |= FILE_READABLE;
    // Only a regular file is writable as a workbook; the test never opens it
    // for writing.
    if ((wanted & FILE_WRITABLE) && regular && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0)
        found |= FILE_WRITABLE;
    if (!(found & FILE_READABLE) || directory || !regular) return found;

    // Native files: the header record of a record stream. It does not tell
    // the two variants apart. The record syntax is read in the C locale
    // with the default character set, as every native reader reads it.
    const int native = wanted & (FILE_NATIVE | FILE_NATIVE_SHEET);
    if (native) {
        SavedLocale saved;
        enter_c_locale(0, &saved);
        RecordStream stream;
        bool valid = open_record_stream(&stream, path, STREAM_READ_FILE) != 0;
        close_record_stream(&stream);
        leave_c_locale(0, &saved);
        if (valid) return found | native;
    }
    // The other formats are recognised once their readers exist.
    return found;
}
