#include "fileio/native_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/changed_cells.h"
#include "fileio/file_locale.h"
#include "fileio/native_records.h"
#include "fileio/record_stream.h"
#include "fileio/safe_file.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_name.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/wb_options.h"

namespace {

constexpr int MAX_ROW_VERSION4 = 32767;

// The emergency file the caller has just made under a unique name, opened
// again without following a link put in its place meanwhile.
FILE* open_emergency_file(const char* path) {
    int fd = open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w");
    if (!file) close(fd);
    return file;
}

// What a file of the one sheet does not hold of the workbook: the other
// sheets and the names not lying on the sheet; a version-4 file also holds
// neither notes, the sheet's name, picture cells, overlays nor hidden rows
// and columns, and of the titles locked on the sheet only those of the
// views that show it.
void count_left_out(int workbook, bool v5, int sheet) {
    if (!sheet) return;
    note_sheets_not_saved(workbook, sheet);
    if (!v5)
        note_parts_left_out(workbook, sheet,
                            LACKS_NOTES | LACKS_SHEET_NAME | LACKS_PICTURES | LACKS_OVERLAYS | LACKS_HIDDEN |
                                LACKS_UNSHOWN_TITLES,
                            false);
    for (const NamedRange* entry = workbook_by_number(workbook)->named_ranges; entry; entry = entry->next)
        if (range_sheet1(entry->range) != sheet || range_sheet2(entry->range) != sheet) note_name_left_out(entry, sheet);
}

// Steps 4 to 9: the records, inside the locale bracket.
bool write_records(int workbook, RecordStream* stream, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    const bool v5 = !stream_is_version4(stream);
    const Settings* settings = settings_record();

    stream->saved_value = book->sheet_naming;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    NativeWriteState* state = native_write_state(stream);
    if (state) state->user_locale = &saved;
    stream->decimal_char = saved.decimal_char;
    char comment[64];
    snprintf(comment, sizeof comment, "Creator: Qell %s", QELL_VERSION);
    write_comment_record(stream, comment);
    write_charset_comment(stream);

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

    if (state) state->user_locale = nullptr;
    leave_c_locale(workbook, &saved);
    book->allow_named_range_period = settings->allowNamedRangePeriod;
    book->sheet_naming = stream->saved_value;
    set_escape_high_bytes(escape);
    return ok && stream->error != QL3_WRITE_FAIL;
}

// The emergency save reports nothing itself: it hands the system's reason
// of a failure to its caller (reason), which names the file it was for.
int write_native(int workbook, const char* path, int save_type, int sheet, bool emergency, int* reason_out) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !path) return 0;
    const bool v5 = save_type == 6;
    if (!v5 && sheet == 0) sheet = 1;
    if (!emergency) begin_changed_cells(workbook);

    // 1.
    RangeRef used;
    if (!v5 && workbook_used_range(workbook, &used) && used.row2 > MAX_ROW_VERSION4) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(SAVE_MSG), QL4_TOO_MANY_ROWS, nullptr);
        return 0;
    }

    // 2.
    RecordStream stream;
    memset(&stream, 0, sizeof stream);
    SafeSave save;
    // A file size limit makes a write fail instead of ending the program
    // (the safe save sees to that itself).
    struct sigaction ignore = {}, old_action = {};
    ignore.sa_handler = SIG_IGN;
    if (emergency) sigaction(SIGXFSZ, &ignore, &old_action);
    FILE* file = emergency ? open_emergency_file(path) : save.open(path);
    const std::string target = emergency ? std::string(path) : save.target();
    int failure = 0;
    if (!file) {
        const int reason = emergency ? errno : save.system_error();
        failure = reason;
        set_stream_error(&stream, emergency ? QL3_OPEN_FAIL : save.error(), path_with_reason(target.c_str(), reason).c_str());
    }
    const int mode = v5 ? STREAM_WRITE_FILE_V5 : STREAM_WRITE_FILE_V4;
    NativeWriteState state = {};
    state.sheet = sheet;
    state.no_evaluation = emergency ? 1 : 0;
    bool ok = false;
    if (file) {
        if (!emergency) save.hand_over();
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
        errno = 0;
        if (ok && !flush_to_disk(stream.file)) {
            ok = false;
            failure = errno;
        }
        if (!ok && !failure) failure = stream.system_error;
        if (!ok && stream.error == 0)
            set_stream_error(&stream, QL3_WRITE_FAIL, path_with_reason(target.c_str(), failure).c_str());
    }
    if (!ok && !emergency) report_stream_error(workbook, &stream);
    errno = 0;
    const bool closed = close_record_stream(&stream) == 0;
    if (ok && !closed) {
        ok = false;
        failure = errno;
        set_stream_error(&stream, QL3_WRITE_FAIL, path_with_reason(target.c_str(), failure).c_str());
        if (!emergency) report_stream_error(workbook, &stream);
    }
    if (ok && !emergency && !save.commit(true)) {
        ok = false;
        set_stream_error(&stream, QL3_WRITE_FAIL, path_with_reason(target.c_str(), save.system_error()).c_str());
        report_stream_error(workbook, &stream);
    }
    QLfree(stream.error_argument);
    free_native_write_state(&state);
    if (emergency) sigaction(SIGXFSZ, &old_action, nullptr);
    if (reason_out) *reason_out = ok ? 0 : failure;
    if (!ok) return 0;
    // Only a file that holds the whole workbook leaves it unmodified.
    if (!emergency) count_left_out(workbook, v5, sheet);
    // A file that lacks part of it leaves the workbook modified, even one
    // that was not: the workbook now goes under the new file's name.
    if (emergency || save_was_whole()) book->modified = 0;
    else book->modified = 1;
    return 1;
}

}  // namespace

int write_native_file(int workbook, const char* path, int save_type, int sheet) {
    return write_native(workbook, path, save_type, sheet, false, nullptr);
}

int write_emergency_file(int workbook, const char* path, int* system_error) {
    return write_native(workbook, path, 6, 0, true, system_error);
}
