#include "fileio/file_import.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "fileio/safe_file.h"
#include "fileio/text_import.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

constexpr size_t kSizeUnknown = 1000000;

// The import file open for reading, or null after the refusal or the
// failure was reported. Undo recording is switched off for the range.
FILE* open_import_file(int workbook, const char* path, const RangeRef& range) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !path) return nullptr;
    if (book->protection_level != 0) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(IMPORT_MSG), NOT_ALLOWED_W_PROTECT, nullptr);
        return nullptr;
    }
    int error = 0, reason = 0;
    FILE* file = open_regular_input(path, &error, &reason);
    if (!file) {
        report_error(workbook, 50, REPORT_DIALOG, message_text(IMPORT_MSG), BAD_FILE_READ,
                     path_with_reason(path, reason).c_str());
        return nullptr;
    }
    record_undo_step(UndoRequest{workbook, UNDO_NONE, range, range});
    return file;
}

// The whole file as text of the character set (a UTF-8 file converted),
// closed; false after the failed read was reported.
bool read_import_text(int workbook, FILE* file, const char* path, std::string* text) {
    struct stat status;
    const size_t expected = fstat(fileno(file), &status) == 0 ? static_cast<size_t>(status.st_size) : kSizeUnknown;
    text->clear();
    text->reserve(expected);
    char block[65536];
    size_t got;
    errno = 0;
    while ((got = fread(block, 1, sizeof block, file)) > 0) text->append(block, got);
    const bool failed = ferror(file) != 0;
    const int reason = failed ? errno : 0;
    fclose(file);
    if (failed) {
        report_error(workbook, 50, REPORT_DIALOG, message_text(IMPORT_MSG), BAD_FILE_READ,
                     path_with_reason(path, reason).c_str());
        return false;
    }
    report_replaced_characters(workbook, path, file_text_to_charset(text));
    return true;
}

int peek(FILE* file) {
    const int c = getc(file);
    if (c != EOF) ungetc(c, file);
    return c;
}

void append(std::string* field, int c) {
    if (field->size() < DELIMITED_FIELD_MAX) field->push_back(static_cast<char>(c));
}

}  // namespace

int import_text_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    const RangeRef range = range_from_words(row1, row2, columns, sheets);
    FILE* file = open_import_file(workbook, path, range);
    if (!file) return 0;
    std::string text;
    if (!read_import_text(workbook, file, path, &text)) return 0;
    prepare_text_columns(text.c_str(), text.size());
    place_text_in_range(workbook, text.c_str(), text.size(), range);
    free_text_columns();
    workbook_by_number(workbook)->modified = 1;
    return 1;
}

int read_delimited_field(DelimitedReader* reader, int* row_advance, std::string* field) {
    FILE* file = reader->file;
    const bool tsv = reader->tab_separated != 0;
    *row_advance = reader->pending_rows;
    reader->pending_rows = 0;
    field->clear();
    // started: the field has a character or an opening quote, so a line end
    // ends it instead of making an empty line.
    bool quoted = false, escape = false, started = false;
    for (;;) {
        int c = getc(file);
        if (c == EOF) return started ? DELIMITED_FIELD : 0;
        if (c == '\r' || c == '\n') {
            // CR LF is one line end, as is a lone CR.
            if (c == '\r' && peek(file) == '\n') getc(file);
            if (quoted) {
                append(field, '\n');
                escape = false;
                continue;
            }
            if (!started) {
                ++*row_advance;
                field->assign(1, '\n');
                return DELIMITED_ROW_END;
            }
            reader->pending_rows = 1;
            return DELIMITED_FIELD;
        }
        if (c == '\t') {
            if (tsv) return DELIMITED_FIELD;
            c = ' ';
        }
        if (c == ' ') {
            if (started) append(field, c);
            escape = false;
            continue;
        }
        if (c == '"' && !tsv) {
            started = true;
            if (escape) {
                // A backslash and a quote: the quote in place of the backslash.
                if (!field->empty()) field->back() = '"';
                escape = false;
            } else if (quoted && peek(file) == '"') {
                getc(file);  // a doubled quote inside quotes is one quote
                append(field, '"');
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (c == ',' && !tsv && !quoted) return DELIMITED_FIELD;
        if (is_control_char(static_cast<unsigned char>(c))) continue;
        escape = c == '\\' ? !escape : false;
        started = true;
        append(field, c);
    }
}

int import_delimited_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns,
                          uint32_t sheets, int tab_separated) {
    const RangeRef range = range_from_words(row1, row2, columns, sheets);
    FILE* opened = open_import_file(workbook, path, range);
    if (!opened) return 0;
    std::string text;
    if (!read_import_text(workbook, opened, path, &text)) return 0;
    // The fields are read from the converted text; an empty file has none.
    FILE* file = text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r");
    Workbook* book = workbook_by_number(workbook);
    const int sheet = range_sheet1(range);
    const int first_column = range.col1;
    int row = range.row1, column = first_column;
    int last_row = row, last_column = column;
    DelimitedReader reader{file, tab_separated, 0};
    std::string field;
    ImportLosses losses;
    int beyond = 0;  // fields of the row past the sheet, which do not move the column
    int advance = 0, kind;
    while (file && (kind = read_delimited_field(&reader, &advance, &field)) != 0) {
        if (advance > 0) {
            row += advance;
            column = first_column;
            beyond = 0;
        }
        if (kind == DELIMITED_ROW_END) continue;
        if (row < 1 || row > MAX_ROWS || column < 0 || column >= MAX_COLUMNS) {
            if (!field.empty()) losses.left_out(row, column + beyond);
            ++beyond;
            continue;
        }
        double number = 0;
        int format = 0, places = 0;
        if (recognize_number(field.c_str(), &number, &format, &places)) {
            set_cell_number(workbook, sheet, row, column, number, nullptr);
        } else if (!field.empty()) {
            if (number_out_of_range(field.c_str())) losses.kept_as_text(row, column);
            set_cell_text(workbook, sheet, row, column, field.c_str(), nullptr);
        } else if (CellRecord* cell = find_cell(workbook, sheet, row, column)) {
            mark_spill_neighbours(workbook, sheet, row, column);
            delete_cell(workbook, cell);
            repaint_cell(workbook, sheet, row, column);
        }
        if (row > last_row) last_row = row;
        if (column > last_column) last_column = column;
        ++column;
        book->modified = 1;
    }
    if (file) fclose(file);
    report_import_losses(workbook, losses, IMPORT_MSG);
    RangeRef changed = {};
    changed.row1 = range.row1;
    changed.row2 = last_row;
    changed.col1 = static_cast<uint16_t>(first_column);
    changed.col2 = static_cast<uint16_t>(last_column);
    changed.sheet1 = changed.sheet2 = static_cast<uint16_t>(sheet);
    add_changed_range(workbook, changed);
    return recalc_workbook(workbook);
}
