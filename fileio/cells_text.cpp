#include "fileio/cells_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fileio/file_locale.h"
#include "fileio/native_reader.h"
#include "fileio/native_records.h"
#include "fileio/record_stream.h"
#include "fileio/safe_file.h"
#include "formula/expr_parser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/clear.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_watch.h"
#include "model/scan.h"
#include "model/undo.h"
#include "model/wb_options.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }

// Whether the last read_cells_at got as far as the X record.
bool g_x_record_read = false;

RangeRef sheet_part(RangeRef range, int sheet) {
    RangeRef r = range;
    r.sheet1 = static_cast<uint16_t>((r.sheet1 & ~RANGE_SHEET_MASK) | sheet);
    r.sheet2 = static_cast<uint16_t>((r.sheet2 & ~RANGE_SHEET_MASK) | sheet);
    return r;
}

// Where the cells of the X range land: moved by the offsets, cut at the
// sheets' limits and the workbook's last sheet, so that the undo step and
// the clear cover only positions that exist.
RangeRef destination_of(RangeRef x, int sheet, int row, int column, int sheet_count) {
    RangeRef d = {};
    d.row1 = row;
    d.row2 = min_of(row + (x.row2 - x.row1), MAX_ROWS);
    d.col1 = static_cast<uint16_t>(column);
    d.col2 = static_cast<uint16_t>(min_of(column + (x.col2 - x.col1), MAX_COLUMNS - 1));
    d.sheet1 = static_cast<uint16_t>(sheet);
    const int last_sheet = min_of(sheet + (range_sheet2(x) - range_sheet1(x)), min_of(sheet_count, MAX_SHEETS));
    d.sheet2 = static_cast<uint16_t>(last_sheet < sheet ? sheet : last_sheet);
    if (d.row1 == d.row2 && d.col1 == d.col2 && d.sheet1 == d.sheet2) d.sheet1 |= RANGE_SINGLE_CELL;
    return d;
}

void notify_pasted(int workbook, const RangeRef& d) {
    notify_range_watchers(workbook, WATCH_COPY, d.row1, d.row2, range_columns_word(d),
                          make_sheets_word(range_sheet1(d), range_sheet2(d)));
}

// Step 3 of reading: the X record read. 0 when the paste is refused (the
// report made, nothing changed).
int take_x_record(int workbook, RecordStream* stream, int sheet, int row, int column, RangeRef* destination,
                  int offsets[3]) {
    Workbook* book = workbook_by_number(workbook);
    RangeRef x;
    if (!parse_range_clamped(workbook, stream->data, 1, &x)) {
        set_stream_error(stream, QL3_REC_DECODE, stream->data);
        return 0;
    }
    offsets[0] = sheet - range_sheet1(x);
    offsets[1] = row - x.row1;
    offsets[2] = column - x.col1;
    *destination = destination_of(x, sheet, row, column, book->sheet_count);
    stream->sheet = sheet;
    const RangeRef& d = *destination;
    if (book->protection_level != 0 && top_undo_kind(workbook) == UNDO_PASTE &&
        range_has_protection(workbook, d, PROTECTION_ON)) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(PASTE_MSG), PROTECT_ALTER_ERR, nullptr);
        cancel_undo_step(workbook);
        set_stream_error(stream, PROTECT_ALTER_ERR, nullptr);
        return 0;
    }
    if (book->undo_recording)
        set_undo_range(workbook, d.row1, d.row2, range_columns_word(d),
                       make_sheets_word(range_sheet1(d), range_sheet2(d)));
    const int mode = book->recalc_mode;
    book->recalc_mode = RECALC_MANUAL;
    clear_range(workbook, d, 1);
    // Pasted empty cells replace the destination's format-only cells: Undo
    // gives those back from copies and takes the pasted ones away.
    if (book->undo_recording) keep_format_only_cells_for_undo(workbook, d);
    book->recalc_mode = mode;
    return 1;
}

// Whether the cell record lands inside the destination: only there were
// the old cells cleared and handed to the undo step, so a record outside
// the range of its X record (a malformed text) is left out instead of
// overwriting a cell that Undo could not give back. A record without a
// readable position goes on to the reader, which reports it.
bool lands_in_destination(const RecordStream* stream, const RangeRef& destination, const int offsets[3]) {
    int row = 0, column = 0;
    if (!stream->reference || !parse_cell_address(stream->reference, &row, &column)) return true;
    row += offsets[1];
    column += offsets[2];
    return stream->sheet >= range_sheet1(destination) && stream->sheet <= range_sheet2(destination) &&
           row >= destination.row1 && row <= destination.row2 && column >= destination.col1 &&
           column <= destination.col2;
}

}  // namespace

int write_range_cell_records(int workbook, RecordStream* stream, RangeRef range) {
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator,
                        POOL_CONSTANT | POOL_FORMULA);
    while (CellRecord* cell = next_range_cell(&iterator)) {
        const CompiledFormula* own = cell_formula(cell);
        CompiledFormula* plain = own ? copy_compiled_formula(own) : nullptr;
        if (plain) unname_formula_references(cell, plain);
        const int written = write_cell_record_with_formula(workbook, stream, cell, plain);
        free_compiled_formula(plain);
        if (!written) return 0;
    }
    return 1;
}

int write_range_cells(int workbook, RecordStream* stream, RangeRef range) {
    const bool v5 = !stream_is_version4(stream);
    const int first = range_sheet1(range), last = range_sheet2(range);
    if (!v5 && last != first) {
        set_stream_error(stream, QL4_TOO_MANY_SHEETS, nullptr);
        return 0;
    }
    const char* text = range_text(workbook, range, v5 ? 1 : first);
    if (!text) {
        set_stream_error(stream, QL3_REC_DECODE, nullptr);
        return 0;
    }
    begin_record(stream, 'X', "");
    if (!write_record(stream, text)) return 0;
    if (v5 && !write_locale_records(workbook, stream)) return 0;
    for (int sheet = first; sheet <= (v5 ? last : first); ++sheet) {
        if (v5 && !write_sheet_options_record(workbook, stream, sheet)) return 0;
        stream->sheet = sheet;
        if (!write_range_cell_records(workbook, stream, sheet_part(range, sheet))) return 0;
    }
    return 1;
}

namespace {

// Writes the range's cells into the open stream inside the locale bracket;
// 1, or 0 after the failure was reported.
int write_cells_stream(int workbook, RecordStream* stream, RangeRef range) {
    NativeWriteState state = {};
    stream->context = &state;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    stream->decimal_char = saved.decimal_char;
    stream->range = range;
    const int ok = write_range_cells(workbook, stream, range);
    leave_c_locale(workbook, &saved);
    free_native_write_state(&state);
    stream->context = nullptr;
    if (!ok) report_stream_error(workbook, stream);
    return ok;
}

// Reads an open cells text or file placed from the position on, with the
// period-in-names option of its version; the stream's L records are freed,
// not adopted.
int read_cells_stream(int workbook, RecordStream* stream, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    const int period = book->allow_named_range_period;
    book->allow_named_range_period = stream_is_version4(stream) ? 1 : 0;
    const int result = read_cells_at(workbook, stream, sheet, row, column);
    book->allow_named_range_period = period;
    install_locale_records(workbook, stream, 0);
    return result;
}

}  // namespace

char* range_to_cells_text(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, int target) {
    if (!workbook_by_number(workbook)) return nullptr;
    RecordStream stream;
    int ok = open_record_stream(&stream, nullptr, target == 3 ? STREAM_WRITE_TEXT_V4 : STREAM_WRITE_TEXT_V5);
    if (!ok) report_stream_error(workbook, &stream);
    else ok = write_cells_stream(workbook, &stream, range_from_words(row1, row2, columns, sheets));
    close_record_stream(&stream);
    char* text = take_record_text(&stream);
    if (ok) return text;
    QLfree(text);
    return nullptr;
}

int write_cells_file(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, const char* path) {
    if (!workbook_by_number(workbook) || !path) return 0;
    const RangeRef range = range_from_words(row1, row2, columns, sheets);
    const bool one_sheet = range_sheet1(range) == range_sheet2(range);
    RecordStream stream;
    memset(&stream, 0, sizeof stream);
    SafeSave save;
    FILE* file = save.open(path);
    if (!file) {
        set_stream_error(&stream, save.error(), path_with_reason(path, save.system_error()).c_str());
        report_stream_error(workbook, &stream);
        QLfree(stream.error_argument);
        return 0;
    }
    int ok = open_record_stream_on_file(&stream, save.hand_over(), save.target().c_str(),
                                        one_sheet ? STREAM_WRITE_FILE_V4 : STREAM_WRITE_FILE_V5);
    if (!ok) {
        report_stream_error(workbook, &stream);
    } else {
        write_charset_comment(&stream);
        ok = write_cells_stream(workbook, &stream, range);
    }
    // A line that did not go out has its report ready (with the system's
    // reason); a flush, close or rename that fails gets one here.
    bool report = stream.error == QL3_WRITE_FAIL;
    int reason = 0;
    if (report) ok = 0;
    errno = 0;
    if (ok && !flush_to_disk(stream.file)) ok = 0, report = true, reason = errno;
    errno = 0;
    const bool closed = close_record_stream(&stream) == 0;
    if (!closed && !reason) reason = errno;
    if (!save.commit(ok != 0, closed) && ok) ok = 0, report = true, reason = reason ? reason : save.system_error();
    if (report) {
        if (stream.error != QL3_WRITE_FAIL || reason)
            set_stream_error(&stream, QL3_WRITE_FAIL, path_with_reason(save.target().c_str(), reason).c_str());
        report_stream_error(workbook, &stream);
    }
    QLfree(stream.error_argument);
    return ok;
}

int export_range_cells(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    return write_cells_file(workbook, row1, row2, columns, sheets, path);
}

int read_cells_at(int workbook, RecordStream* stream, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    stream->decimal_char = saved.decimal_char;

    bool have_x = false, refused = false;
    g_x_record_read = false;
    int offsets[3] = {0, 0, 0};
    RangeRef destination = {};
    while (read_next_record(stream) && split_record(stream)) {
        if (!have_x) {
            if (stream->type != 'X') continue;
            if (!take_x_record(workbook, stream, sheet, row, column, &destination, offsets)) {
                refused = stream->error == PROTECT_ALTER_ERR;
                g_x_record_read = refused;
                break;
            }
            have_x = g_x_record_read = true;
            continue;
        }
        int go_on = 1;
        switch (stream->type) {
            case 'C':
                if (stream->sheet >= 1 && stream->sheet <= book->sheet_count &&
                    lands_in_destination(stream, destination, offsets))
                    go_on = read_cell_record(workbook, stream, offsets[0], offsets[1], offsets[2]);
                break;
            case 'L': go_on = read_locale_record(workbook, stream); break;
            case 'S':
                if (strcmp(stream->subtype, "d") == 0) stream->sheet = atoi(stream->data) + offsets[0];
                break;
            default: break;
        }
        if (!go_on) break;
        clear_stream_error(stream);
    }
    leave_c_locale(workbook, &saved);

    if (refused) return 0;
    if (!have_x && stream->error == QL3_READ_EOF) set_stream_error(stream, QL3_MISSING_X_REC, nullptr);
    // The cells placed before a failure are recalculated all the same.
    if (have_x) {
        add_changed_range(workbook, destination);
        recalc_workbook(workbook);
        notify_pasted(workbook, destination);
    }
    if (stream->error != QL3_READ_EOF) {
        report_stream_error(workbook, stream);
        return 0;
    }
    return 1;
}

int paste_cells_text(int workbook, const char* text, int sheet, int row, int column) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !text) return 0;
    RangeRef here;
    make_cell_range(&here, sheet, row, column, 0);
    record_undo_step(UndoRequest{workbook, UNDO_PASTE, here, here});
    RecordStream stream;
    int result = 0;
    g_x_record_read = false;
    if (open_record_stream(&stream, text, STREAM_READ_TEXT)) {
        result = read_cells_stream(workbook, &stream, sheet, row, column);
    } else {
        // An empty text is no cells text either.
        if (stream.error == QL3_READ_EOF) set_stream_error(&stream, QL3_NOT, nullptr);
        report_stream_error(workbook, &stream);
    }
    // A text refused before its X record changed nothing: the step goes,
    // so that Undo cannot clear the cell it was recorded for.
    if (!result && !g_x_record_read) cancel_undo_step(workbook);
    close_record_stream(&stream);
    return result;
}

int import_cells_file_at(int workbook, const char* path, int sheet, int row, int column) {
    if (!workbook_by_number(workbook) || !path) return 0;
    // Recorded as the paste of the same cells is: Undo puts back what the
    // import replaced.
    RangeRef here;
    make_cell_range(&here, sheet, row, column, 0);
    record_undo_step(UndoRequest{workbook, UNDO_PASTE, here, here});
    RecordStream stream;
    int result = 0;
    g_x_record_read = false;
    if (open_native_file(&stream, path)) {
        result = read_cells_stream(workbook, &stream, sheet, row, column);
    } else {
        if (stream.error == QL3_READ_EOF) set_stream_error(&stream, QL3_NOT, nullptr);
        report_stream_error(workbook, &stream);
    }
    // A file refused before its X record changed nothing.
    if (!result && !g_x_record_read) cancel_undo_step(workbook);
    const size_t replaced = stream.replaced;
    close_record_stream(&stream);
    report_replaced_characters(workbook, path, replaced);
    return result;
}

int import_cells_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !path) return 0;
    if (book->protection_level != 0) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(IMPORT_MSG), NOT_ALLOWED_W_PROTECT, nullptr);
        return 0;
    }
    int error = 0, reason = 0;
    FILE* probe = open_regular_input(path, &error, &reason);
    if (!probe) {
        report_error(workbook, 50, REPORT_DIALOG, message_text(IMPORT_MSG), BAD_FILE_READ,
                     path_with_reason(path, reason).c_str());
        return 0;
    }
    fclose(probe);
    const RangeRef range = range_from_words(row1, row2, columns, sheets);
    import_cells_file_at(workbook, path, range_sheet1(range), range.row1, range.col1);
    book->modified = 1;
    return workbook;
}
