// read_linked_file (declared with the cache in formula/file_link.h): a
// native file's C, S and N records go into a cache slot through the cache's
// store operations. Formula cells are never compiled: the value cached in
// the file (its v option) is what a linked file shows.
#include "fileio/linked_reader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "fileio/file_locale.h"
#include "fileio/native_records.h"
#include "fileio/record_stream.h"
#include "formula/file_link.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/qlstring.h"
#include "model/range_util.h"

namespace {

// A decimal number taking the whole text.
bool whole_decimal(const char* text, int* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end || value < -1000000 || value > 1000000) return false;
    *out = static_cast<int>(value);
    return true;
}

int refuse(RecordStream* stream, int message, const char* argument) {
    set_stream_error(stream, message, argument);
    return 0;
}

}  // namespace

int read_linked_cell_value(RecordStream* stream, int* row, int* column, CellValue* value) {
    std::memset(value, 0, sizeof *value);
    if (!stream->reference || !parse_cell_address(stream->reference, row, column))
        return refuse(stream, QL3_BAD_CELL_ID, stream->reference);
    const char* subtype = stream->subtype;
    const char* data = stream->data;
    if (std::strcmp(subtype, "n") == 0) {
        char* end = nullptr;
        double number = data[0] == '=' && data[1] && !is_blank_char(static_cast<unsigned char>(data[1]))
                            ? std::strtod(data + 1, &end)
                            : 0.0;
        if (!end || *end) return refuse(stream, QL3_REC_DECODE, data);
        value->form = VALUE_NUMBER;
        value->number = number;
        return 1;
    }
    if (std::strcmp(subtype, "l") == 0) {
        size_t length = std::strlen(data);
        if (length == 0 || data[0] != '"') return refuse(stream, QL3_LABEL_MISSING_START_QUOTE, data);
        if (length < 2 || data[length - 1] != '"') return refuse(stream, QL3_LABEL_MISSING_END_QUOTE, data);
        std::string inner(data + 1, length - 2);
        // The decoded text is at most as long as the quoted one.
        char* text = static_cast<char*>(QLmalloc(length));
        unescape_c_string(text, inner.c_str(), length);
        value->form = VALUE_HEAP_STRING;
        value->text = text;
        return 1;
    }
    if (subtype[0] == 'f') {
        for (int i = 0; i < stream->option_count; ++i) {
            const char* option = stream->options[i];
            if (option[0] != 'v') continue;
            static char text_buffer[RECORD_STRING_MAX + 1];
            CellValue known;
            if (!read_value_option(option, &known, text_buffer, sizeof text_buffer))
                return refuse(stream, QL3_OPT_DECODE, option);
            *value = known;
            if (known.form == VALUE_HEAP_STRING) {
                value->text = QLstrdup(text_buffer);
            }
            return 1;
        }
    }
    return 1;  // no value
}

void load_linked_file(int slot, RecordStream* stream) {
    int sheet = 1;
    while (read_next_record(stream)) {
        if (!split_record(stream)) return;
        const char* subtype = stream->subtype;
        if (stream->type == 'C') {
            int row = 0, column = 0;
            CellValue value;
            if (!read_linked_cell_value(stream, &row, &column, &value)) return;
            if (value.form != VALUE_NONE) store_linked_cell(slot, sheet, row, column, &value);
            if (value.form == VALUE_HEAP_STRING) QLfree(value.text);
        } else if (stream->type == 'S' && std::strcmp(subtype, "n") == 0) {
            const char* data = stream->data;
            const char* slash = std::strchr(data, '/');
            if (!slash) return;
            std::string number(data, slash - data);
            int n = 0;
            if (!whole_decimal(number.c_str(), &n) || n < 1 || n > LINKED_SHEETS) return;
            // The name ends at the first blank and is kept to the length of
            // a record's string.
            char name[RECORD_STRING_MAX + 1];
            if (!parse_sheet_name_text(stream, slash + 1, name, sizeof name)) return;
            name[std::strcspn(name, " \t")] = '\0';
            set_linked_sheet_name(slot, n, name);
        } else if (stream->type == 'S' && std::strcmp(subtype, "d") == 0) {
            int n = 0;
            if (!whole_decimal(stream->data, &n) || n < 1 || n > LINKED_SHEETS) return;
            sheet = n;
        } else if (stream->type == 'N') {
            RangeRef range;
            char name[RECORD_STRING_MAX + 1];
            if (!parse_range_name_value(0, stream->data, &range, name, sizeof name)) return;
            if (!range_is_valid(range)) continue;  // a name without a range finds nothing
            if (range.row1 == range.row2 && range.col1 == range.col2 && range_sheet1(range) == range_sheet2(range))
                range.sheet1 |= RANGE_SINGLE_CELL;
            add_linked_named_range(slot, name, range);
        }
    }
}

int read_linked_file(int workbook, int slot, const char* path) {
    Workbook* book = workbook_by_number(workbook);
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    const int period = book ? book->allow_named_range_period : 0;
    if (book) book->allow_named_range_period = 1;
    RecordStream stream;
    if (open_native_file(&stream, path)) {
        if (book && !stream_is_version4(&stream)) book->allow_named_range_period = 0;
        load_linked_file(slot, &stream);
    }
    // The end of the input is no failure; anything else is reported, with
    // the name of the file (the workbook names it only in a formula).
    const bool failed = stream.error != QL3_READ_EOF && stream.error != 0;
    if (failed) {
        name_file_in_stream_error(&stream, path);
        report_stream_error(workbook, &stream);
    }
    const size_t replaced = stream.replaced;
    close_record_stream(&stream);
    report_replaced_characters(workbook, path, replaced);
    if (book) book->allow_named_range_period = period;
    leave_c_locale(workbook, &saved);
    return failed ? 0 : 1;
}
