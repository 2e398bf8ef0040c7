#include "fileio/text_import.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/range_attr.h"
#include "model/range_util.h"
#include "model/range_watch.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "model/view_services.h"

namespace {

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

constexpr int kTabWidth = 8;

// The work buffers and results of one analysis.
struct TextColumns {
    int width = 0;                 // longest line in character positions
    std::vector<uint32_t> counts;  // non-blank characters per position (32 bits: a text may have
                                   // more than 65535 lines)
    std::vector<uint8_t> breaks;   // 1 at a column break
    std::string line;              // the line being split, width + 1 positions
    int used_width = 0;            // 1 + the last position holding a non-blank character
    bool one_word = false;
    int position = 0;              // in the line
    bool line_used_up = true;
    int cells_to_skip = 0;         // following cells to leave empty
    bool cut = false;              // the last cell's piece was longer than a cell holds
    // Control characters left out of the line, by the position they stood
    // before (the last entry: after the line's used width), how far along
    // the line they have been counted to a cell, and the last cell's count.
    std::vector<uint32_t> dropped;
    int counted_to = 0;
    int dropped_here = 0;
    int lines = 0;                 // of the text, and columns found (uncut)
    int columns = 0;
};

TextColumns g_columns;

int next_tab_stop(int p) { return (p / kTabWidth + 1) * kTabWidth; }

bool is_control(unsigned char c) { return c != '\t' && c != '\n' && is_control_char(c); }

// Fills the line buffer from the next text line; returns the position after it.
const char* read_text_line(const char* p, const char* end) {
    TextColumns& t = g_columns;
    t.line.assign(static_cast<size_t>(t.used_width), ' ');
    t.dropped.assign(static_cast<size_t>(t.used_width) + 1, 0);
    t.counted_to = 0;
    int column = 0;
    for (; p < end && *p != '\n'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\t') {
            column = next_tab_stop(column);
        } else if (!is_control(c)) {
            if (column < t.used_width) t.line[static_cast<size_t>(column)] = static_cast<char>(c);
            ++column;
        } else if (c != '\r' || (p + 1 < end && p[1] != '\n')) {
            // Left out, as no cell holds it; a CR that ends a line with the
            // LF after it (or the text) is part of the line end.
            ++t.dropped[static_cast<size_t>(min_of(column, t.used_width))];
        }
    }
    if (p < end) ++p;  // the newline
    t.position = 0;
    t.line_used_up = t.used_width == 0;
    return p;
}

bool is_break(int p) {
    const TextColumns& t = g_columns;
    return p < t.used_width && t.breaks[static_cast<size_t>(p)];
}

// Removes the trailing blanks of the text.
void strip_trailing_blanks(char* text) {
    size_t length = strlen(text);
    while (length > 0 && is_blank_char(static_cast<unsigned char>(text[length - 1]))) text[--length] = '\0';
}

}  // namespace

void prepare_text_columns(const char* text, size_t length) {
    TextColumns& t = g_columns;
    t = TextColumns{};
    int width = 0, p = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') p = 0;
        else if (c == '\t') p = next_tab_stop(p);
        else if (!is_control(c)) ++p;
        width = max_of(width, p);
    }
    t.width = width;
    t.counts.assign(static_cast<size_t>(width) + 1, 0);
    t.breaks.assign(static_cast<size_t>(width) + 1, 0);
    t.line.assign(static_cast<size_t>(width) + 1, ' ');
}

void free_text_columns() { g_columns = TextColumns{}; }

int find_text_columns(int workbook, const char* text, size_t length, RangeRef* destination) {
    TextColumns& t = g_columns;
    if (!text) return 0;
    // 1. The histogram.
    int lines = 0, p = 0, words = 0, most_words = 1, last_used = -1;
    bool after_blank = true, line_open = false;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++lines;
            most_words = max_of(most_words, words);
            p = words = 0;
            after_blank = true;
            line_open = false;
            continue;
        }
        line_open = true;
        if (c == '\t') {
            p = next_tab_stop(p);
            after_blank = true;
        } else if (c == ' ') {
            ++p;
            after_blank = true;
        } else if (!is_control(c) && p < t.width) {
            ++t.counts[static_cast<size_t>(p)];
            last_used = max_of(last_used, p);
            ++p;
            if (after_blank) ++words;
            after_blank = false;
        }
    }
    if (line_open) {
        ++lines;
        most_words = max_of(most_words, words);
    }
    t.used_width = last_used + 1;
    t.one_word = import_one_word_mode(workbook) != 0;
    t.lines = lines;

    // 2-4. The limit and the breaks.
    int columns = 1;
    if (t.one_word) {
        columns = most_words;
    } else {
        const double limit = (100 - import_whitespace_threshold(workbook)) * static_cast<double>(lines) / 100.0;
        auto gap = [&](int at) { return t.counts[static_cast<size_t>(at)] <= limit; };
        int start = 1;
        while (start < t.used_width && gap(start)) ++start;
        bool in_run = false;
        int smallest = 0, first_smallest = 0, last_smallest = 0;
        for (int at = start; at < t.used_width; ++at) {
            const int count = t.counts[static_cast<size_t>(at)];
            if (gap(at)) {
                if (!in_run || count < smallest) {
                    smallest = count;
                    first_smallest = last_smallest = at;
                } else if (count == smallest) {
                    last_smallest = at;
                }
                in_run = true;
                continue;
            }
            if (!in_run) continue;
            const int before = t.counts[static_cast<size_t>(first_smallest - 1)];
            const int after = t.counts[static_cast<size_t>(last_smallest + 1)];
            t.breaks[static_cast<size_t>(before > after ? first_smallest : last_smallest)] = 1;
            ++columns;
            in_run = false;
        }
    }
    t.columns = columns;

    // 5. The destination.
    if (lines == 0 || columns == 0) return 0;
    const int sheet = range_sheet1(*destination);
    const int row = destination->row1, column = destination->col1;
    RangeRef d = {};
    d.row1 = row;
    d.row2 = min_of(row + lines - 1, MAX_ROWS);
    d.col1 = static_cast<uint16_t>(column);
    d.col2 = static_cast<uint16_t>(min_of(column + columns - 1, MAX_COLUMNS - 1));
    d.sheet1 = d.sheet2 = static_cast<uint16_t>(sheet);
    if (d.row1 == d.row2 && d.col1 == d.col2) d.sheet1 |= RANGE_SINGLE_CELL;
    *destination = d;
    return 1;
}

const char* next_text_cell(char* out, const char* position, const char* end, int first_call, int row_start) {
    TextColumns& t = g_columns;
    out[0] = '\0';
    t.cut = false;
    t.dropped_here = 0;
    if (first_call) {
        t.cells_to_skip = 0;
        t.line_used_up = true;
    }
    if (t.cells_to_skip > 0) {
        --t.cells_to_skip;
        return position;
    }
    if (row_start && (t.one_word || t.line_used_up)) {
        if (position >= end) {
            t.line_used_up = true;
            return position;
        }
        position = read_text_line(position, end);
    } else if (t.line_used_up) {
        return position;
    }

    const std::string& line = t.line;
    int length = 0;
    if (t.one_word) {
        while (t.position < t.used_width && line[static_cast<size_t>(t.position)] == ' ') ++t.position;
        // The word up to its end; what a cell cannot hold of it is dropped,
        // so that the next cell starts with the next word.
        for (; t.position < t.used_width && line[static_cast<size_t>(t.position)] != ' '; ++t.position) {
            if (length < TEXT_CELL_BUFFER_SIZE - 1) out[length++] = line[static_cast<size_t>(t.position)];
            else t.cut = true;
        }
    } else {
        if (is_break(t.position) && line[static_cast<size_t>(t.position)] == ' ') ++t.position;
        auto copy_to_break = [&]() {
            do {
                const char c = line[static_cast<size_t>(t.position)];
                if (length < TEXT_CELL_BUFFER_SIZE - 1) out[length++] = c;
                else if (c != ' ') t.cut = true;  // blanks past the end would be stripped anyway
                ++t.position;
            } while (t.position < t.used_width && !is_break(t.position));
        };
        if (t.position < t.used_width) copy_to_break();
        // A word that runs over the break goes on to the next one, and the
        // cell it reaches into is left empty.
        while (t.position < t.used_width && line[static_cast<size_t>(t.position)] != ' ') {
            copy_to_break();
            ++t.cells_to_skip;
        }
    }
    out[length] = '\0';
    // The control characters left out up to the piece's end go with it; the
    // last piece of the line takes those after it too.
    int to = t.position;
    while (to < t.used_width && line[static_cast<size_t>(to)] == ' ') ++to;
    if (to >= t.used_width) to = t.used_width + 1;
    for (; t.counted_to < to && t.counted_to < static_cast<int>(t.dropped.size()); ++t.counted_to)
        t.dropped_here += static_cast<int>(t.dropped[static_cast<size_t>(t.counted_to)]);
    if (t.position >= t.used_width) t.line_used_up = true;
    return position;
}

int text_cell_was_cut() { return g_columns.cut ? 1 : 0; }

int text_cell_dropped() { return g_columns.dropped_here; }

namespace {

// The number a text has the form of (an infinity for one past the largest).
int read_number_form(const char* text, double* number, int* format, int* places) {
    if (!text) return 0;
    while (is_blank_char(static_cast<unsigned char>(*text))) ++text;
    std::string s(text);
    while (!s.empty() && is_blank_char(static_cast<unsigned char>(s.back()))) s.pop_back();
    if (s.empty()) return 0;

    size_t i = 0;
    const bool negative = s[0] == '(';
    if (negative) {
        if (s.back() != ')') return 0;
        ++i;
    }
    const bool currency = i < s.size() && s[i] == '$';
    if (currency) ++i;

    std::string kept;
    std::vector<size_t> commas;
    size_t point = std::string::npos, exponent = std::string::npos;
    int mantissa_digits = 0, fraction_digits = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ',') {
            if (commas.size() == 19) return 0;
            commas.push_back(i);
        } else if (c == '.') {
            if (point != std::string::npos || exponent != std::string::npos) return 0;
            point = i;
            kept += c;
        } else if (c == 'e' || c == 'E') {
            if (exponent != std::string::npos || negative) return 0;
            exponent = i;
            kept += c;
        } else if (c == '+' || c == '-') {
            if (negative) return 0;
            kept += c;
        } else if (c >= '0' && c <= '9') {
            kept += c;
            if (exponent == std::string::npos) {
                ++mantissa_digits;
                if (point != std::string::npos) ++fraction_digits;
            }
        } else if (c == ')' && negative && i == s.size() - 1) {
            // the closing parenthesis
        } else {
            return 0;
        }
    }
    // Commas group the digits by three before the point (or before the
    // closing parenthesis, the exponent or the end).
    size_t group_end = point != std::string::npos    ? point
                       : exponent != std::string::npos ? exponent
                       : negative                      ? s.size() - 1
                                                       : s.size();
    for (size_t comma : commas)
        if (comma > group_end || (group_end - comma) % 4 != 0) return 0;

    if (kept.empty() || (kept.size() == 1 && !(kept[0] >= '0' && kept[0] <= '9'))) return 0;
    char* stop = nullptr;
    double value = strtod_c(kept.c_str(), &stop);
    if (!stop || *stop) return 0;
    if (negative) value = -value;
    *number = value;
    if (exponent != std::string::npos) {
        *format = NUMBER_FORMAT_SCIENTIFIC;
        *places = max_of(min_of(mantissa_digits, 16) - 1, 0);
    } else {
        *format = currency ? NUMBER_FORMAT_DOLLARS : (!commas.empty() || negative) ? NUMBER_FORMAT_COMMA
                                                                                      : NUMBER_FORMAT_FIXED;
        *places = min_of(fraction_digits, 15);
    }
    return 1;
}

// The letters of a column, also of one past the sheet's last.
std::string column_name(int column) {
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string area_name(int row1, int column1, int row2, int column2) {
    return column_name(column1) + std::to_string(row1) + ".." + column_name(column2) + std::to_string(row2);
}

}  // namespace

int recognize_number(const char* text, double* number, int* format, int* places) {
    double value = 0;
    if (!read_number_form(text, &value, format, places) || !std::isfinite(value)) return 0;
    *number = value;
    return 1;
}

int number_out_of_range(const char* text) {
    double value = 0;
    int format = 0, places = 0;
    return read_number_form(text, &value, &format, &places) && !std::isfinite(value);
}

void ImportLosses::Span::add(int value) {
    if (first < 0 || value < first) first = value;
    if (value > last) last = value;
}

void ImportLosses::left_out(int row, int column) {
    if (row > MAX_ROWS) {
        rows_below.add(row);
        rows_below_columns.add(min_of(max_of(column, 0), MAX_COLUMNS - 1));
    } else if (column >= MAX_COLUMNS) {
        columns_right.add(column);
        columns_right_rows.add(max_of(row, 1));
    }
}

void ImportLosses::kept_as_text(int row, int column) {
    if (out_of_range.size() < 8) {
        const char* address = cell_address_text(row, column);
        out_of_range.push_back(address ? address : "");
    }
    ++out_of_range_count;
}

void ImportLosses::text_cut(int row, int column) {
    if (cut_count++ == 0) {
        const char* address = cell_address_text(row, column);
        first_cut = address ? address : "";
    }
}

void ImportLosses::control_dropped(int row, int column, size_t count) {
    if (!count) return;
    if (control_count == 0) {
        const char* address = cell_address_text(row, column);
        first_control = address ? address : "";
    }
    control_count += count;
}

void report_import_losses(int workbook, const ImportLosses& losses, int title) {
    std::string lost;
    if (losses.rows_below.first >= 0)
        lost = area_name(losses.rows_below.first, losses.rows_below_columns.first, losses.rows_below.last,
                         losses.rows_below_columns.last);
    if (losses.columns_right.first >= 0) {
        if (!lost.empty()) lost += ' ';
        lost += area_name(losses.columns_right_rows.first, losses.columns_right.first, losses.columns_right_rows.last,
                          losses.columns_right.last);
    }
    // Each part is a message and what it names; the report's message is the
    // first part's, the others follow in its text.
    std::vector<std::pair<int, std::string>> parts;
    if (!lost.empty()) parts.emplace_back(QL4_DATA_LOST, lost);
    if (losses.out_of_range_count) {
        std::string cells;
        for (const std::string& address : losses.out_of_range) cells += (cells.empty() ? "" : " ") + address;
        if (losses.out_of_range_count > losses.out_of_range.size()) cells += " ...";
        parts.emplace_back(FN_ERR_IEEE_INF_NAN, cells);
    }
    if (losses.cut_count) {
        char cut[256];
        expand_message(cut, sizeof cut, IMPORT_TEXTS_CUT_COUNT, losses.first_cut.c_str(),
                       static_cast<long>(losses.cut_count));
        parts.emplace_back(IMPORT_TEXTS_CUT, cut);
    }
    if (losses.control_count) {
        char dropped[256];
        expand_message(dropped, sizeof dropped, IMPORT_TEXTS_CUT_COUNT, losses.first_control.c_str(),
                       static_cast<long>(losses.control_count));
        parts.emplace_back(IMPORT_CONTROL_CHARACTERS, dropped);
    }
    if (parts.empty()) return;
    std::string detail = parts[0].second;
    for (size_t i = 1; i < parts.size(); ++i)
        detail += std::string("; ") + message_text(parts[i].first) + " " + parts[i].second;
    report_error(workbook, 1000, REPORT_DIALOG, message_text(title), parts[0].first, detail.c_str());
}

int place_text_in_range(int workbook, const char* text, size_t length, RangeRef destination, int title) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !text) return 0;
    // 1-2. Nothing to place, or protected cells in the way: the paste step
    // recorded for it goes, so that Undo cannot clear the cells there.
    RangeRef range = destination;
    if (!find_text_columns(workbook, text, length, &range)) {
        if (book->undo_recording) cancel_undo_step(workbook);
        return 0;
    }
    if (book->protection_level != 0 && top_undo_kind(workbook) == UNDO_PASTE &&
        range_has_protection(workbook, range, PROTECTION_ON)) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(title), PROTECT_ALTER_ERR, nullptr);
        if (book->undo_recording) cancel_undo_step(workbook);
        return 0;
    }
    // 3.
    const int sheet = range_sheet1(range);
    if (book->undo_recording)
        set_undo_range(workbook, range.row1, range.row2, range_columns_word(range), make_sheets_word(sheet, sheet));

    // 4. The cells of the text row by row; the walk ends at the sheet's last
    // row and each row at its last column (the next row starts a new line
    // all the same), so that a huge text costs no more than a full sheet.
    TextColumns& t = g_columns;
    const char* position = text;
    const char* end = text + length;
    ImportLosses losses;
    if (range.row1 + t.lines - 1 > MAX_ROWS) {
        losses.left_out(MAX_ROWS + 1, range.col1);
        losses.left_out(range.row1 + t.lines - 1, min_of(range.col1 + t.columns - 1, MAX_COLUMNS - 1));
    }
    if (range.col1 + t.columns - 1 >= MAX_COLUMNS) {
        losses.left_out(range.row1, MAX_COLUMNS);
        losses.left_out(min_of(range.row1 + t.lines - 1, MAX_ROWS), range.col1 + t.columns - 1);
    }
    char cell_text[TEXT_CELL_BUFFER_SIZE];
    std::vector<char> escaped(TEXT_CELL_BUFFER_SIZE * C_ESCAPE_GROWTH + 1);
    bool first = true;
    for (int r = 0; r < t.lines && range.row1 + r <= MAX_ROWS; ++r) {
        for (int c = 0; c < t.columns; ++c) {
            const int row = range.row1 + r, column = range.col1 + c;
            if (column >= MAX_COLUMNS) {
                t.cells_to_skip = 0;
                t.line_used_up = true;
                break;
            }
            position = next_text_cell(cell_text, position, end, first, c == 0);
            first = false;
            if (text_cell_was_cut()) losses.text_cut(row, column);
            if (const int dropped = text_cell_dropped()) losses.control_dropped(row, column, dropped);
            strip_trailing_blanks(cell_text);
            CellAttributes attributes = {};
            CellRecord* old = cell_attributes(workbook, sheet, row, column, &attributes);
            if (old) {
                if (book->undo_recording) keep_cell_for_undo(workbook, old);
                else delete_cell(workbook, old);
            }
            double number = 0;
            int format = 0, places = 0;
            if (!cell_text[0]) {
                repaint_cell(workbook, sheet, row, column);
            } else if (recognize_number(cell_text, &number, &format, &places)) {
                attributes.format = format;
                attributes.places = places;
                set_cell_number(workbook, sheet, row, column, number, &attributes);
            } else {
                if (number_out_of_range(cell_text)) losses.kept_as_text(row, column);
                escape_c_string(escaped.data(), cell_text, 0, escaped.size());
                set_cell_text(workbook, sheet, row, column, escaped.data(), &attributes);
            }
        }
    }
    report_import_losses(workbook, losses, title);

    // 5.
    book->undo_recording = 0;
    add_changed_range(workbook, range);
    recalc_workbook(workbook);
    notify_range_watchers(workbook, WATCH_IMPORT, range.row1, range.row2, range_columns_word(range),
                          make_sheets_word(sheet, sheet));
    book->modified = 1;
    return workbook;
}
