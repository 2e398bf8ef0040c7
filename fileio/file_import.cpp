#include "fileio/file_import.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fileio/safe_file.h"
#include "fileio/text_import.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_watch.h"
#include "model/scan.h"
#include "model/text_encoding.h"
#include "model/undo.h"
#include "model/view_services.h"

namespace {

constexpr size_t kSizeUnknown = 1000000;

// The import file open for reading, or null after the refusal or the
// failure was reported (the undo list as it was).
FILE* open_import_file(int workbook, const char* path) {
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
    return file;
}

// An import is recorded as a paste at the first cell of the range, once
// its file has been read: the placing makes the step's target what it
// writes and hands it the cells it replaces, so that Undo puts back what
// the import changed (and only that), the older steps left for later.
void record_import_step(int workbook, const RangeRef& range) {
    RangeRef first;
    make_cell_range(&first, range_sheet1(range), range.row1, range.col1, 0);
    record_undo_step(UndoRequest{workbook, UNDO_PASTE, first, first});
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

void append(DelimitedReader* reader, std::string* field, int c) {
    if (field->size() < DELIMITED_FIELD_MAX) field->push_back(static_cast<char>(c));
    else reader->cut = 1;
}

// A field stored as a text cell (its escapes decoded) loses what a cell
// cannot hold.
bool longer_than_a_cell(const std::string& field, bool escapes_decoded) {
    return (escapes_decoded ? unescaped_length(field.c_str()) : field.size()) > CELL_TEXT_MAX;
}

// Reads the delimited fields of the file one by one from the first row and
// column, a field after the other to the right and each line a row down,
// and gives each that lands on the sheet to the work with its place (and
// whether it was cut as it was read, and how many control characters were
// left out of it); the fields past the last row or column are counted as
// left out (those with text) and do not move the column. Answers the last
// row and column a field landed on (the first ones when none did).
template <typename Work>
std::pair<int, int> for_each_delimited_field(FILE* file, int tab_separated, int first_row, int first_column,
                                             ImportLosses* losses, Work work) {
    DelimitedReader reader{file, tab_separated, 0, 0, 0};
    std::string field;
    int row = first_row, column = first_column;
    int last_row = row, last_column = column;
    int beyond = 0;  // fields of the row past the sheet, which do not move the column
    int advance = 0;
    while (file) {
        const int kind = read_delimited_field(&reader, &advance, &field);
        if (kind != DELIMITED_FIELD && reader.dropped) {
            // Control characters on a line that gave no field (an empty
            // line, or the end of the file): counted at the line's first
            // column, or after the last field when they follow it on its
            // line.
            const int down = kind == DELIMITED_ROW_END ? advance - 1 : advance;
            const int at_row = row + down, at_column = down > 0 ? first_column : column;
            if (at_row >= 1 && at_row <= MAX_ROWS && at_column >= 0 && at_column < MAX_COLUMNS)
                losses->control_dropped(at_row, at_column, static_cast<size_t>(reader.dropped));
        }
        if (kind == 0) break;
        if (advance > 0) {
            row += advance;
            column = first_column;
            beyond = 0;
        }
        if (kind == DELIMITED_ROW_END) continue;
        if (row < 1 || row > MAX_ROWS || column < 0 || column >= MAX_COLUMNS) {
            if (!field.empty()) losses->left_out(row, column + beyond);
            ++beyond;
            continue;
        }
        work(row, column, field, reader.cut != 0, reader.dropped);
        if (row > last_row) last_row = row;
        if (column > last_column) last_column = column;
        ++column;
    }
    return {last_row, last_column};
}

}  // namespace

int import_text_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    const RangeRef range = range_from_words(row1, row2, columns, sheets);
    FILE* file = open_import_file(workbook, path);
    if (!file) return 0;
    std::string text;
    if (!read_import_text(workbook, file, path, &text)) return 0;
    record_import_step(workbook, range);
    prepare_text_columns(text.c_str(), text.size());
    place_text_in_range(workbook, text.c_str(), text.size(), range, IMPORT_MSG);
    free_text_columns();
    workbook_by_number(workbook)->modified = 1;
    return 1;
}

int read_delimited_field(DelimitedReader* reader, int* row_advance, std::string* field) {
    FILE* file = reader->file;
    const bool tsv = reader->tab_separated != 0;
    *row_advance = reader->pending_rows;
    reader->pending_rows = 0;
    reader->cut = 0;
    reader->dropped = 0;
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
                append(reader, field, '\n');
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
            if (started) append(reader, field, c);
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
                append(reader, field, '"');
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (c == ',' && !tsv && !quoted) return DELIMITED_FIELD;
        if (is_control_char(static_cast<unsigned char>(c))) {
            // No cell holds it: left out, and counted for the report.
            ++reader->dropped;
            continue;
        }
        escape = c == '\\' ? !escape : false;
        started = true;
        append(reader, field, c);
    }
}

int import_delimited_file(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns,
                          uint32_t sheets, int tab_separated) {
    const RangeRef range = range_from_words(row1, row2, columns, sheets);
    FILE* opened = open_import_file(workbook, path);
    if (!opened) return 0;
    std::string text;
    if (!read_import_text(workbook, opened, path, &text)) return 0;
    // The fields are read from the converted text; an empty file has none.
    FILE* file = text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r");
    Workbook* book = workbook_by_number(workbook);
    const int sheet = range_sheet1(range);
    const int first_column = range.col1;
    record_import_step(workbook, range);
    ImportLosses losses;
    // The last column the fields of each row reached (-1 for a row they
    // left alone, an empty line); fields fill their rows from the first
    // column on without a gap.
    std::vector<int> row_ends;
    auto place = [&](int row, int column, const std::string& field, bool cut, int dropped) {
        if (dropped) losses.control_dropped(row, column, dropped);
        // The cell there goes to the undo step; what replaces it keeps its
        // attributes.
        CellAttributes attributes = {};
        CellRecord* old = cell_attributes(workbook, sheet, row, column, &attributes);
        if (old) mark_spill_neighbours(workbook, sheet, row, column);
        double number = 0;
        int format = 0, places = 0;
        if (recognize_number(field.c_str(), &number, &format, &places)) {
            keep_cell_for_undo(workbook, old);
            set_cell_number(workbook, sheet, row, column, number, &attributes);
        } else if (!field.empty()) {
            if (number_out_of_range(field.c_str())) losses.kept_as_text(row, column);
            if (cut || longer_than_a_cell(field, !book->raw_text)) losses.text_cut(row, column);
            keep_cell_for_undo(workbook, old);
            set_cell_text(workbook, sheet, row, column, field.c_str(), &attributes);
        } else if (old) {
            // Spilled text over the position gives it back to the format
            // the position had; any other cell is emptied.
            if (cell_kind(old) == CELL_ALIAS) delete_cell(workbook, old);
            else keep_cell_for_undo(workbook, old);
            repaint_cell(workbook, sheet, row, column);
        }
        const size_t index = static_cast<size_t>(row - range.row1);
        if (row_ends.size() <= index) row_ends.resize(index + 1, -1);
        row_ends[index] = column;
        book->modified = 1;
    };
    const auto [last_row, last_column] =
        for_each_delimited_field(file, tab_separated, range.row1, first_column, &losses, place);
    if (file) fclose(file);
    report_import_losses(workbook, losses, IMPORT_MSG);
    RangeRef changed = {};
    changed.row1 = range.row1;
    changed.row2 = last_row;
    changed.col1 = static_cast<uint16_t>(first_column);
    changed.col2 = static_cast<uint16_t>(last_column);
    changed.sheet1 = changed.sheet2 = static_cast<uint16_t>(sheet);
    const uint32_t changed_columns = range_columns_word(changed), changed_sheets = make_sheets_word(sheet, sheet);
    if (row_ends.empty()) {
        // No field landed on the sheet: nothing to undo.
        cancel_undo_step(workbook);
    } else {
        // Undo clears the span the fields reached: the cells in it beside
        // the ends of shorter rows are saved as copies (they stay), so that
        // they come back as they are.
        set_undo_range(workbook, changed.row1, changed.row2, changed_columns, changed_sheets);
        std::vector<CellRecord*> untouched;
        RangeIterator iterator;
        init_range_iterator(workbook, changed.row1, changed.row2, changed_columns, changed_sheets, &iterator,
                            POOLS_WITH_VALUES);
        while (CellRecord* cell = next_range_cell(&iterator)) {
            const size_t index = cell->row - static_cast<uint32_t>(changed.row1);
            const int end = index < row_ends.size() ? row_ends[index] : -1;
            if (static_cast<int>(cell->column) > end && cell_kind(cell) != CELL_ALIAS) untouched.push_back(cell);
        }
        for (CellRecord* cell : untouched) chain_cell_for_undo(workbook, duplicate_cell(cell));
    }
    add_changed_range(workbook, changed);
    return recalc_workbook(workbook);
}

int place_tab_separated_text(int workbook, const char* text, size_t length, RangeRef destination) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !text) return 0;
    const int sheet = range_sheet1(destination);
    const int first_row = destination.row1, first_column = destination.col1;

    // The fields with their positions, read as the TSV import reads a file.
    struct Field {
        int row, column;
        std::string text;
        bool cut;     // as it was read
        int dropped;  // control characters left out as it was read
    };
    std::vector<Field> fields;
    ImportLosses losses;
    std::string copy(text, length);
    FILE* file = copy.empty() ? nullptr : fmemopen(copy.data(), copy.size(), "r");
    const auto [last_row, last_column] =
        for_each_delimited_field(file, 1, first_row, first_column, &losses,
                                 [&](int row, int column, const std::string& field, bool cut, int dropped) {
                                     fields.push_back(Field{row, column, field, cut, dropped});
                                 });
    if (file) fclose(file);

    // Nothing to place, or a protected cell under a field: the paste step
    // recorded for it goes, so that Undo cannot clear the cells there.
    bool refused = false;
    if (book->protection_level != 0 && top_undo_kind(workbook) == UNDO_PASTE) {
        for (const Field& f : fields) {
            if (cell_protection_at_least(workbook, sheet, f.row, f.column, PROTECTION_ON)) {
                report_error(workbook, 1000, REPORT_DIALOG, message_text(PASTE_MSG), PROTECT_ALTER_ERR, nullptr);
                refused = true;
                break;
            }
        }
    }
    if (fields.empty() || refused) {
        if (!refused) report_import_losses(workbook, losses, PASTE_MSG);
        if (book->undo_recording) cancel_undo_step(workbook);
        return 0;
    }

    RangeRef range = {};
    range.row1 = first_row;
    range.row2 = last_row;
    range.col1 = static_cast<uint16_t>(first_column);
    range.col2 = static_cast<uint16_t>(last_column);
    range.sheet1 = range.sheet2 = static_cast<uint16_t>(sheet);
    const uint32_t columns = range_columns_word(range), sheets = make_sheets_word(sheet, sheet);
    if (book->undo_recording) {
        // Undo clears the whole span: the cells no field covers are saved as
        // copies (they stay), so that they come back as they are.
        set_undo_range(workbook, range.row1, range.row2, columns, sheets);
        const int width = last_column - first_column + 1;
        std::vector<uint8_t> covered(static_cast<size_t>(last_row - first_row + 1) * static_cast<size_t>(width));
        for (const Field& f : fields)
            covered[static_cast<size_t>(f.row - first_row) * width + (f.column - first_column)] = 1;
        std::vector<CellRecord*> untouched;
        RangeIterator iterator;
        init_range_iterator(workbook, range.row1, range.row2, columns, sheets, &iterator, POOLS_WITH_VALUES);
        while (CellRecord* cell = next_range_cell(&iterator)) {
            const size_t at = static_cast<size_t>(cell->row - first_row) * width + (cell->column - first_column);
            if (!covered[at] && cell_kind(cell) != CELL_ALIAS) untouched.push_back(cell);
        }
        for (CellRecord* cell : untouched) chain_cell_for_undo(workbook, duplicate_cell(cell));
    }

    // Each field into its cell, as the text paste places a piece of text.
    std::vector<char> escaped(TEXT_CELL_BUFFER_SIZE * C_ESCAPE_GROWTH + 1);
    for (Field& f : fields) {
        std::string& piece = f.text;
        bool cut = f.cut;
        if (f.dropped) losses.control_dropped(f.row, f.column, f.dropped);
        if (piece.size() > TEXT_CELL_BUFFER_SIZE - 1) {
            // Blanks past the end would be stripped anyway.
            for (size_t i = TEXT_CELL_BUFFER_SIZE - 1; i < piece.size() && !cut; ++i)
                cut = !is_blank_char(static_cast<unsigned char>(piece[i]));
            piece.resize(TEXT_CELL_BUFFER_SIZE - 1);
        }
        while (!piece.empty() && is_blank_char(static_cast<unsigned char>(piece.back()))) piece.pop_back();
        CellAttributes attributes = {};
        if (CellRecord* old = cell_attributes(workbook, sheet, f.row, f.column, &attributes)) {
            mark_spill_neighbours(workbook, sheet, f.row, f.column);
            if (book->undo_recording) keep_cell_for_undo(workbook, old);
            else delete_cell(workbook, old);
        }
        double number = 0;
        int format = 0, places = 0;
        if (piece.empty()) {
            repaint_cell(workbook, sheet, f.row, f.column);
        } else if (recognize_number(piece.c_str(), &number, &format, &places)) {
            attributes.format = format;
            attributes.places = places;
            set_cell_number(workbook, sheet, f.row, f.column, number, &attributes);
        } else {
            if (number_out_of_range(piece.c_str())) losses.kept_as_text(f.row, f.column);
            if (cut) losses.text_cut(f.row, f.column);
            escape_c_string(escaped.data(), piece.c_str(), 0, escaped.size());
            set_cell_text(workbook, sheet, f.row, f.column, escaped.data(), &attributes);
        }
    }

    report_import_losses(workbook, losses, PASTE_MSG);

    book->undo_recording = 0;
    add_changed_range(workbook, range);
    recalc_workbook(workbook);
    notify_range_watchers(workbook, WATCH_IMPORT, range.row1, range.row2, columns, sheets);
    book->modified = 1;
    return workbook;
}
