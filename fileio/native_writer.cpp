#include "fileio/native_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/file_locale.h"
#include "fileio/native_records.h"
#include "fileio/record_stream.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/wb_options.h"

namespace {

constexpr int MAX_ROW_VERSION4 = 32767;
constexpr int MAX_LINK_DEPTH = 40;

// The file a save writes: the path with its symbolic links followed (the
// last one may name a file that does not exist yet).
std::string save_target(const char* path) {
    std::string target = path;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char link[PATH_MAX];
        ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0) break;
        link[length] = '\0';
        if (link[0] == '/') {
            target = link;
        } else {
            size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;
}

// The file under a unique name beside the target, with the target's
// permissions (or those a new file gets); null with the error in the stream.
FILE* create_beside(const std::string& target, std::string* temporary, RecordStream* stream) {
    struct stat status;
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        set_stream_error(stream, NO_FILE_ACCESS, target.c_str());
        return nullptr;
    }
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        set_stream_error(stream, QL3_OPEN_FAIL, target.c_str());
        return nullptr;
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        set_stream_error(stream, QL3_OPEN_FAIL, target.c_str());
        return nullptr;
    }
    *temporary = name.data();
    if (exists) {
        if (fchown(fd, status.st_uid, status.st_gid) != 0) {
            // Only the owner's group may differ; the permissions below stay.
        }
        fchmod(fd, status.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temporary->c_str());
        set_stream_error(stream, QL3_OPEN_FAIL, target.c_str());
    }
    return file;
}

// The emergency file the caller has just made under a unique name, opened
// again without following a link put in its place meanwhile.
FILE* open_emergency_file(const char* path) {
    int fd = open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w");
    if (!file) close(fd);
    return file;
}

// Steps 4 to 9: the records, inside the locale bracket.
bool write_records(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    const bool v5 = !stream_is_version4(stream);
    const Settings* settings = settings_record();

    stream->saved_value = book->sheet_naming;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    stream->decimal_char = saved.decimal_char;
    char comment[64];
    snprintf(comment, sizeof comment, "Creator: Qell %s", QELL_VERSION);
    write_comment_record(stream, comment);

    RangeRef range;
    bool has_cells;
    if (sheet) {
        has_cells = workbook_used_range(workbook, nullptr) != 0;
        sheet_used_range(workbook, sheet, &range);
        range.sheet1 = static_cast<uint16_t>((range.sheet1 & ~RANGE_SHEET_MASK) | 1);
        range.sheet2 = static_cast<uint16_t>((range.sheet2 & ~RANGE_SHEET_MASK) | 1);
    } else {
        has_cells = workbook_used_range(workbook, &range) != 0;
    }
    if (range.row1 == range.row2 && range.col1 == range.col2 && range_sheet1(range) == range_sheet2(range))
        range.sheet1 |= RANGE_SINGLE_CELL;
    stream->range = range;
    bool ok = true;
    if (has_cells) {
        const char* text = range_text(workbook, range, 1);
        begin_record(stream, 'X', "");
        ok = write_record(stream, text ? text : "A1");
    }

    const int escape = escape_high_bytes();
    set_escape_high_bytes(1);
    book->allow_named_range_period = v5 ? 0 : 1;

    ok = ok && write_settings_records(workbook, stream);
    if (v5) ok = ok && write_locale_records(workbook, stream);
    if (v5) {
        if (sheet)
            ok = ok && write_sheet_name_record(workbook, stream, sheet);
        else
            for (int s = 1; ok && s <= book->sheet_count; ++s) ok = write_sheet_name_record(workbook, stream, s);
    }
    if (sheet) {
        stream->sheet = sheet;
        ok = ok && write_sheet_range_attribute_records(workbook, stream, sheet);
        ok = ok && write_sheet_name_range_records(workbook, stream, sheet);
        ok = ok && write_graph_records(workbook, stream);
        if (v5) ok = ok && write_sheet_options_record(workbook, stream, sheet);
        ok = ok && write_column_width_records(workbook, stream, sheet);
        ok = ok && write_row_height_records(workbook, stream, sheet);
        ok = ok && write_column_break_records(workbook, stream, sheet);
        ok = ok && write_row_break_records(workbook, stream, sheet);
        ok = ok && write_sheet_cell_records(workbook, stream, sheet);
        if (v5) ok = ok && write_note_records(workbook, stream, sheet);
        if (v5) ok = ok && write_overlay_records(workbook, stream, sheet);
    } else {
        ok = ok && write_range_attribute_records(workbook, stream);
        ok = ok && write_name_records(workbook, stream);
        ok = ok && write_graph_records(workbook, stream);
        for (int s = 1; ok && s <= book->sheet_count; ++s) {
            stream->sheet = s;
            ok = write_sheet_options_record(workbook, stream, s) && write_column_width_records(workbook, stream, s) &&
                 write_row_height_records(workbook, stream, s) && write_column_break_records(workbook, stream, s) &&
                 write_row_break_records(workbook, stream, s) && write_sheet_cell_records(workbook, stream, s) &&
                 write_note_records(workbook, stream, s) && write_overlay_records(workbook, stream, s);
        }
    }
    ok = ok && write_view_records(workbook, stream);

    leave_c_locale(workbook, &saved);
    book->allow_named_range_period = settings->allowNamedRangePeriod;
    book->sheet_naming = stream->saved_value;
    set_escape_high_bytes(escape);
    return ok && stream->error != QL3_WRITE_FAIL;
}

int write_native(int workbook, const char* path, int save_type, int sheet, bool emergency) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !path) return 0;
    const bool v5 = save_type == 6;
    if (!v5 && sheet == 0) sheet = 1;

    // 1.
    RangeRef used;
    if (!v5 && workbook_used_range(workbook, &used) && used.row2 > MAX_ROW_VERSION4) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG), QL4_TOO_MANY_ROWS, nullptr);
        return 0;
    }

    // A file size limit makes a write fail instead of ending the program.
    struct sigaction ignore = {}, old_action = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action);

    // 2.
    RecordStream stream;
    memset(&stream, 0, sizeof stream);
    std::string target = emergency ? std::string(path) : save_target(path);
    std::string temporary;
    FILE* file = emergency ? open_emergency_file(path) : create_beside(target, &temporary, &stream);
    if (emergency && !file) set_stream_error(&stream, QL3_OPEN_FAIL, path);
    const int mode = v5 ? STREAM_WRITE_FILE_V5 : STREAM_WRITE_FILE_V4;
    NativeWriteState state = {};
    state.sheet = sheet;
    state.no_evaluation = emergency ? 1 : 0;
    bool ok = false;
    if (file) {
        ok = open_record_stream_on_file(&stream, file, target.c_str(), mode) != 0;
        stream.context = &state;
        // 3. Cached formula values in the file are current.
        if (ok && !emergency) {
            int method = recalc_method(workbook);
            set_recalc_method(workbook, RECALC_NATURAL_ORDER);
            recalc_workbook(workbook);
            set_recalc_method(workbook, method);
        }
        // 4-9.
        ok = ok && write_records(workbook, &stream, sheet);
        // 10. The data must reach the disk before the name does.
        if (ok && (fflush(stream.file) != 0 || ferror(stream.file) || fsync(fileno(stream.file)) != 0)) ok = false;
        if (!ok && stream.error == 0) set_stream_error(&stream, QL3_WRITE_FAIL, target.c_str());
    }
    if (!ok) report_stream_error(workbook, &stream);
    const bool closed = close_record_stream(&stream) == 0;
    if (ok && !closed) {
        ok = false;
        set_stream_error(&stream, QL3_WRITE_FAIL, target.c_str());
        report_stream_error(workbook, &stream);
    }
    if (ok && !emergency && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        set_stream_error(&stream, QL3_WRITE_FAIL, target.c_str());
        report_stream_error(workbook, &stream);
    }
    if (!ok && !temporary.empty()) unlink(temporary.c_str());
    QLfree(stream.error_argument);
    QLfree(state.currencies);
    sigaction(SIGXFSZ, &old_action, nullptr);
    if (!ok) return 0;
    book->modified = 0;
    return 1;
}

}  // namespace

int write_native_file(int workbook, const char* path, int save_type, int sheet) {
    return write_native(workbook, path, save_type, sheet, false);
}

int write_emergency_file(int workbook, const char* path) { return write_native(workbook, path, 6, 0, true); }
