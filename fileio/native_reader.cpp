/*
 * Loads a native workbook file by splitting it into records and passing them, in file order, to
 * the reader for their type letter. load_native_file puts the workbook into a temporary reading
 * state, runs the loop until the file ends or a record stops it, then restores that state before
 * the number locale, spill-over and recalculation steps. Results that need a window travel in the
 * NativeReadState, which read_native_file applies at once and another caller can hold back.
 */
#include "fileio/native_reader.h"

#include "fileio/file_locale.h"
#include "fileio/native_records.h"
#include "fileio/record_stream.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/settings.h"
#include "model/view_services.h"

int read_native_record(int workbook, RecordStream* stream) {
    int result = 1;
    switch (stream->type) {
        case 'C': result = read_plain_cell_record(workbook, stream); break;
        case 'D': result = read_settings_record(workbook, stream); break;
        case 'G': result = read_graph_record(workbook, stream); break;
        case 'H': result = read_row_height_record(workbook, stream); break;
        case 'I': result = read_overlay_record(workbook, stream); break;
        case 'L': result = read_locale_record(workbook, stream); break;
        case 'N': result = read_name_record(workbook, stream); break;
        case 'O': result = read_note_record(workbook, stream); break;
        case 'P': result = read_page_break_record(workbook, stream); break;
        case 'R': result = read_range_attribute_record(workbook, stream); break;
        case 'S': result = read_sheet_record(workbook, stream); break;
        case 'T': result = read_view_sheet_record(workbook, stream); break;
        case 'V': result = read_view_record(workbook, stream); break;
        case 'W': result = read_column_width_record(workbook, stream); break;
        case 'X': break;
        // An unknown type letter costs a warning and nothing else: result is still 1, so the
        // records after it are read.
        default: {
            char type[2] = {stream->type, '\0'};
            report_stream_warning(workbook, stream, QL3_RECTYPE_UNKNOWN, type);
            break;
        }
    }
    // An accepted record leaves no error behind, so what load_native_file finds in the stream
    // afterwards comes from the end of the file or from the record that stopped it.
    if (result) clear_stream_error(stream);
    return result;
}

void install_locale_records(int workbook, RecordStream* stream, int adopt) {
    Workbook* book = workbook_by_number(workbook);
    if (adopt && book && stream->locales) book->number_locale = stream->locales->locale;
    while (LocaleRecord* record = stream->locales) {
        stream->locales = record->next;
        QLfree(record);
    }
    stream->locales_tail = nullptr;
    stream->locale_count = 0;
}

int load_native_file(int workbook, const char* path, NativeReadState* state, int report_workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return 0;
    const Settings* settings = settings_record();

    // 1-2.
    const int naming = book->sheet_naming;
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    book->allow_named_range_period = 1;
    // A file without the b option, such as a version 4 file, must not inherit the setting the
    // workbook had before.
    book->compare_trailing_blanks = 0;
    const int tabs = book->sheet_count;
    update_sheet_tabs(workbook, 1, -tabs);

    // 3.
    RecordStream stream;
    int opened = open_native_file(&stream, path);
    // The sheet naming waits in the stream while records are read. An N option replaces it there,
    // and the workbook gets it after the loop.
    stream.saved_value = naming;
    stream.decimal_char = saved.decimal_char;
    stream.context = state;
    stream.report_workbook = report_workbook;
    if (opened) {
        if (!stream_is_version4(&stream)) book->allow_named_range_period = 0;
        book->undo_recording = 0;
        while (read_next_record(&stream))
            if (!split_record(&stream) || !read_native_record(workbook, &stream)) break;
    }

    // 4.
    leave_c_locale(workbook, &saved);
    book->allow_named_range_period = settings->allowNamedRangePeriod;
    book->sheet_naming = stream.saved_value;
    update_sheet_tabs(workbook, 1, book->sheet_count);

    // 5-6. The report names the file: the errors of the records say only
    // what was wrong at the line.
    int result = 1;
    // End of file is the one error that means success; a failed open or a refused record leaves
    // another code.
    if (!opened || stream.error != QL3_READ_EOF) {
        name_file_in_stream_error(&stream, path);
        report_stream_error(workbook, &stream);
        if (opened && state) state->refused_line = stream.line_number;
        result = 0;
    }
    install_locale_records(workbook, &stream, 1);
    // The count is taken before close_record_stream ends the stream, and reported after it.
    const size_t replaced = stream.replaced;
    close_record_stream(&stream);
    report_replaced_characters(report_workbook ? report_workbook : workbook, path, replaced);

    // 7.
    update_spill_over(workbook);
    palette_changed(workbook);
    recalc_workbook(workbook);
    book->modified = 0;
    return result;
}

int read_native_file(int workbook, const char* path) {
    NativeReadState state = {};
    int result = load_native_file(workbook, path, &state, 0);
    apply_native_read_state(workbook, &state);
    free_native_read_state(&state);
    // Cleared a second time because the views and the printer choice are applied after
    // load_native_file has cleared it.
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 0;
    return result;
}
