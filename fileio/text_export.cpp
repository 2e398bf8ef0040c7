#include "fileio/text_export.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "model/scan.h"

namespace {

constexpr size_t kGrowth = 1024;

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

// The layout of one range: where each column starts in the line.
struct TextLayout {
    int workbook;
    int sheet;
    int first_column;
    int last_column;
    std::vector<int> starts;  // start of column first_column + i; one more entry: the line's end
    std::string line;
    int pending_blank_lines = 0;
    MemoryText* destination;

    int start_of(int column) const {
        if (column < first_column) {
            int position = 0;
            for (int c = column; c < first_column; ++c) position -= column_width(workbook, sheet, c) / 100 + 1;
            return position;
        }
        return starts[static_cast<size_t>(min_of(column, last_column + 1) - first_column)];
    }
};

// The line number'th line of a text whose lines end at line feeds.
std::string line_of(const char* text, int number) {
    for (int i = 0; i < number && text; ++i) {
        text = strchr(text, '\n');
        if (text) ++text;
    }
    if (!text) return std::string();
    const char* end = strchr(text, '\n');
    return end ? std::string(text, static_cast<size_t>(end - text)) : std::string(text);
}

// A cell shown in the row: its display text and justification, and the
// columns it covers.
struct ShownCell {
    int column;
    int first_covered;
    int last_covered;
    int justification;
    std::string text;
};

// One line of a cell's text written into the line by its justification,
// only from the first column the cell covers on.
void place_cell_line(TextLayout& t, const ShownCell& cell, int line_number) {
    const std::string text = line_of(cell.text.c_str(), line_number);
    if (text.empty()) return;
    const int length = static_cast<int>(text.size());
    int start;
    switch (cell.justification) {
        case JUSTIFY_RIGHT: start = t.start_of(cell.column + 1) - 1 - length; break;
        case JUSTIFY_CENTER: start = (t.start_of(cell.column) + t.start_of(cell.column + 1) - length - 1) / 2; break;
        case JUSTIFY_CENTER_ACROSS:
            start = (t.start_of(cell.first_covered) + t.start_of(cell.last_covered + 1) - length - 1) / 2;
            break;
        default: start = t.start_of(cell.column); break;
    }
    const int from = max_of(t.start_of(cell.first_covered), 0);
    const int line_end = static_cast<int>(t.line.size());
    for (int i = 0; i < length; ++i) {
        const int at = start + i;
        if (at >= from && at < line_end) t.line[static_cast<size_t>(at)] = text[static_cast<size_t>(i)];
    }
}

void write_line(TextLayout& t) {
    size_t length = t.line.size();
    while (length > 0 && t.line[length - 1] == ' ') --length;
    if (length == 0) {
        ++t.pending_blank_lines;
        return;
    }
    for (; t.pending_blank_lines > 0; --t.pending_blank_lines) memory_text_putc(t.destination, '\n');
    for (size_t i = 0; i < length; ++i) memory_text_putc(t.destination, static_cast<unsigned char>(t.line[i]));
    memory_text_putc(t.destination, '\n');
}

int line_count(const char* text) {
    int lines = 1;
    for (const char* p = text; p && *p; ++p)
        if (*p == '\n') ++lines;
    return lines;
}

// The cells that show in the row (a text spilling in from the left
// included), each once, with their display texts taken once.
void collect_row(TextLayout& t, int row, std::vector<ShownCell>* shown) {
    shown->clear();
    CellRecord* last = nullptr;
    for (int column = t.first_column; column <= t.last_column; ++column) {
        CellRecord* cell = find_cell(t.workbook, t.sheet, row, column);
        if (!cell) continue;
        if (cell_kind(cell) == CELL_ALIAS) {
            int master_row = row, master_column = column;
            alias_master_position(cell, &master_row, &master_column);
            if (master_row != row) continue;
            cell = find_cell(t.workbook, t.sheet, master_row, master_column);
            if (!cell || cell_kind(cell) == CELL_ALIAS) continue;
        }
        if (cell == last || cell_kind(cell) == CELL_FORMAT_ONLY) continue;
        last = cell;
        RangeRef span;
        spill_range_of_cell(t.workbook, cell, &span);
        CellAttributes attributes = {};
        const char* text = cell_display_text(t.workbook, cell, &attributes);
        shown->push_back(ShownCell{static_cast<int>(cell->column), span.col1, span.col2, attributes.justification,
                                   text ? text : ""});
    }
}

void write_text_row(TextLayout& t, int row, std::vector<ShownCell>* shown) {
    collect_row(t, row, shown);
    int lines = 1;
    for (const ShownCell& cell : *shown) lines = max_of(lines, line_count(cell.text.c_str()));
    for (int line = 0; line < lines; ++line) {
        std::fill(t.line.begin(), t.line.end(), ' ');
        for (const ShownCell& cell : *shown) place_cell_line(t, cell, line);
        write_line(t);
    }
    // A row taller than its text leaves room below it.
    const int height_lines = row_height(t.workbook, t.sheet, row) / 100;
    if (height_lines > lines) t.pending_blank_lines += height_lines - lines;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory texts

MemoryText* open_memory_text(const char* text, const char* mode) {
    if (!mode || (strcmp(mode, "r") != 0 && strcmp(mode, "w") != 0)) return nullptr;
    auto* stream = static_cast<MemoryText*>(QLcalloc(1, sizeof(MemoryText)));
    stream->mode = mode[0];
    if (stream->mode == 'r') {
        stream->start = const_cast<char*>(text ? text : "");
        stream->capacity = strlen(stream->start);
    } else {
        stream->start = static_cast<char*>(QLmalloc(kGrowth));
        stream->capacity = kGrowth;
    }
    return stream;
}

int memory_text_putc(MemoryText* stream, int c) {
    if (!stream || stream->mode != 'w') return -1;
    // One byte stays free for the terminator.
    if (stream->end + 1 >= stream->capacity) {
        stream->capacity += kGrowth;
        stream->start = static_cast<char*>(QLrealloc(stream->start, stream->capacity));
    }
    stream->start[stream->end++] = static_cast<char>(c);
    return static_cast<unsigned char>(c);
}

int memory_text_append(MemoryText* stream, int c) { return memory_text_putc(stream, c); }

int memory_text_puts(MemoryText* stream, const char* text) {
    if (!stream || stream->mode != 'w' || !text) return -1;
    for (const char* p = text; *p; ++p) memory_text_putc(stream, static_cast<unsigned char>(*p));
    return 0;
}

char* close_memory_text(MemoryText* stream) {
    if (!stream) return nullptr;
    char* text = nullptr;
    if (stream->mode == 'w') {
        stream->start[stream->end] = '\0';
        text = stream->start;
    }
    QLfree(stream);
    return text;
}

// ---------------------------------------------------------------------------
// Layout

int row_line_count(int workbook, int sheet, int row, int first_column, int last_column) {
    int most = 0;
    for (int column = first_column; column <= last_column; ++column) {
        CellRecord* cell = find_cell(workbook, sheet, row, column);
        if (!cell || cell_kind(cell) == CELL_ALIAS || cell_kind(cell) == CELL_FORMAT_ONLY) continue;
        most = max_of(most, line_count(cell_display_text(workbook, cell, nullptr)));
    }
    return most;
}

void layout_range_text(int workbook, MemoryText* destination, RangeRef range) {
    if (!workbook_by_number(workbook) || !destination || !normalize_range(&range)) return;
    if (!clip_to_used_range(workbook, &range)) return;
    TextLayout t;
    t.workbook = workbook;
    t.sheet = range_sheet1(range);
    t.first_column = range.col1;
    t.last_column = range.col2;
    t.destination = destination;
    int position = 0;
    for (int column = t.first_column; column <= t.last_column; ++column) {
        t.starts.push_back(position);
        position += column_width(workbook, t.sheet, column) / 100 + 1;
    }
    t.starts.push_back(position);
    t.line.assign(static_cast<size_t>(position + 4 * (t.last_column - t.first_column + 1)), ' ');
    std::vector<ShownCell> shown;
    for (int row = range.row1; row <= range.row2; ++row) write_text_row(t, row, &shown);
}

char* format_range_as_text(int workbook, RangeRef range) {
    MemoryText* text = open_memory_text(nullptr, "w");
    layout_range_text(workbook, text, range);
    return close_memory_text(text);
}
