/*
 * Turns a range of cells into fixed-width lines of text. layout_range_text works out where each
 * column starts, then goes through the title rows and the body rows; for each row the showing
 * cells are collected, stamped into one shared line buffer and sent to a memory text or a file.
 * format_range_as_text runs this into a memory text, and export_range_text converts that text and
 * saves it through SafeSave. The column starts must be placed before a row is written, since cell
 * positions are read from them.
 */
#include "fileio/text_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/scan.h"
#include "model/text_encoding.h"
#include "fileio/safe_file.h"

namespace {

constexpr size_t kGrowth = 1024;

int min_of(int a, int b) { return a < b ? a : b; }
int max_of(int a, int b) { return a > b ? a : b; }

int hidden_column(int workbook, int sheet, int column) {
    return hidden_column_edge(workbook, sheet, column, nullptr, 0);
}

// Characters a column takes: width/100 + 1, none when it is hidden.
int column_characters(int workbook, int sheet, int column) {
    if (hidden_column(workbook, sheet, column)) return 0;
    // A width of 900 gives 10 characters; a visible column of a width below 100 still gets one.
    return column_width(workbook, sheet, column) / 100 + 1;
}

// One block of columns side by side in the line: the title columns or the
// body columns.
struct ColumnBlock {
    int first_column = 0;
    // Lies before first_column, so a block that is never set up has no columns.
    int last_column = -1;
    int offset = 0;           // where the block starts in the line
    int limit = 0;            // where its cells stop writing
    std::vector<int> starts;  // start of column first_column + i; one more entry: the block's end
};

// The layout of one range: the two blocks, the line being filled and where
// it goes.
struct TextLayout {
    int workbook;
    int sheet;
    ColumnBlock titles;
    ColumnBlock body;
    std::string line;
    // Blank lines are only counted here and come out before the next line with text, so those at
    // the end are never written.
    int pending_blank_lines = 0;
    TextDestination* destination;

    // Also answers for columns outside the block, as a spilling text may begin or end there. To
    // the left, widths are taken off the block's offset, which may give a negative position; to
    // the right, the result stops at the block's end. With the offset at 20 and a column of 10
    // before it, that column starts at 10.
    int start_of(const ColumnBlock& b, int column) const {
        if (column < b.first_column) {
            int position = b.offset;
            for (int c = column; c < b.first_column; ++c) position -= column_characters(workbook, sheet, c);
            return position;
        }
        return b.starts[static_cast<size_t>(min_of(column, b.last_column + 1) - b.first_column)];
    }
};

void put_char(TextDestination* d, int c) {
    if (d->memory) {
        // After the first failed write the file gets nothing more, and failed stays set for the
        // result of the layout.
        memory_text_putc(d->memory, c);
    } else if (d->file && !d->failed && putc(c, d->file) == EOF) {
        d->failed = 1;
    }
}

// The line number'th line of a text whose lines end at line feeds.
std::string line_of(const char* text, int number) {
    // The text becomes null when it has fewer lines than asked for, which gives an empty line;
    // short cells in a tall row rely on this.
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
    const ColumnBlock* block;
    // The column of the cell itself, which may lie left of the block when its text spills in.
    int column;
    int first_covered;
    int last_covered;
    int justification;
    std::string text;
};

// One line of a cell's text written into the line by its justification,
// only from the first column the cell covers on and not past its block.
void place_cell_line(TextLayout& t, const ShownCell& cell, int line_number) {
    const std::string text = line_of(cell.text.c_str(), line_number);
    if (text.empty()) return;
    const ColumnBlock& b = *cell.block;
    const int length = static_cast<int>(text.size());
    int start;
    switch (cell.justification) {
        // One position stays blank at the right edge. In a column from 10 up to 20, a text of 3
        // starts at 20 - 1 - 3 = 16 and leaves 19 free.
        case JUSTIFY_RIGHT: start = t.start_of(b, cell.column + 1) - 1 - length; break;
        case JUSTIFY_CENTER:
            // The same column and text give (10 + 20 - 3 - 1) / 2 = 13.
            start = (t.start_of(b, cell.column) + t.start_of(b, cell.column + 1) - length - 1) / 2;
            break;
        case JUSTIFY_CENTER_ACROSS:
            start = (t.start_of(b, cell.first_covered) + t.start_of(b, cell.last_covered + 1) - length - 1) / 2;
            break;
        default: start = t.start_of(b, cell.column); break;
    }
    // The start may be negative or left of the block, so each character is checked against these
    // bounds instead of shortening the text first.
    const int from = max_of(t.start_of(b, cell.first_covered), b.offset);
    const int line_end = min_of(static_cast<int>(t.line.size()), b.limit);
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
    for (; t.pending_blank_lines > 0; --t.pending_blank_lines) put_char(t.destination, '\n');
    for (size_t i = 0; i < length; ++i) put_char(t.destination, static_cast<unsigned char>(t.line[i]));
    put_char(t.destination, '\n');
}

int line_count(const char* text) {
    int lines = 1;
    for (const char* p = text; p && *p; ++p)
        if (*p == '\n') ++lines;
    return lines;
}

// The cells of one block that show in the row (a text spilling in from the
// left included), each once, with their display texts taken once.
void collect_block_row(TextLayout& t, const ColumnBlock& b, int row, std::vector<ShownCell>* shown) {
    // Neighbouring columns can lead to the same record through their aliases; comparing with the
    // last one keeps it from being listed twice. It starts anew for each block, so a text crossing
    // from the titles into the body is listed in both and clipped to each.
    CellRecord* last = nullptr;
    for (int column = b.first_column; column <= b.last_column; ++column) {
        if (hidden_column(t.workbook, t.sheet, column)) continue;
        CellRecord* cell = find_cell(t.workbook, t.sheet, row, column);
        if (!cell) continue;
        // An alias stands for a master cell, which is fetched even when its own column is hidden
        // or outside the block. A master in another row is passed over, so its text is not
        // repeated in this row.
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
        shown->push_back(ShownCell{&b, static_cast<int>(cell->column), span.col1, span.col2,
                                   attributes.justification, text ? text : ""});
    }
}

// One row: its given line count, else the most lines of its shown cells;
// a given count of 0 leaves the row out.
void write_text_row(TextLayout& t, int row, const int* given_lines, std::vector<ShownCell>* shown) {
    // Returns before the row height is looked at, so a row left out adds no blank lines either.
    if (given_lines && *given_lines <= 0) return;
    shown->clear();
    if (t.titles.last_column >= t.titles.first_column) collect_block_row(t, t.titles, row, shown);
    collect_block_row(t, t.body, row, shown);
    int lines = 1;
    if (given_lines) {
        lines = *given_lines;
    } else {
        for (const ShownCell& cell : *shown) lines = max_of(lines, line_count(cell.text.c_str()));
    }
    for (int line = 0; line < lines; ++line) {
        std::fill(t.line.begin(), t.line.end(), ' ');
        for (const ShownCell& cell : *shown) place_cell_line(t, cell, line);
        write_line(t);
    }
    // A row taller than its text leaves room below it.
    const int height_lines = row_height(t.workbook, t.sheet, row) / 100;
    // A height of 300 with one line of text adds two blank lines; this holds for given line counts
    // too.
    if (height_lines > lines) t.pending_blank_lines += height_lines - lines;
}

// Column starts of the block from its offset; the block's end.
int place_block(TextLayout& t, ColumnBlock* b, int offset) {
    b->offset = offset;
    int position = offset;
    for (int column = b->first_column; column <= b->last_column; ++column) {
        // Columns of 10, 0 (hidden) and 5 characters from offset 0 give the starts 0, 10, 10 and
        // the end 15.
        b->starts.push_back(position);
        position += column_characters(t.workbook, t.sheet, column);
    }
    b->starts.push_back(position);
    return position;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory texts

MemoryText* open_memory_text(const char* text, const char* mode) {
    if (!mode || (strcmp(mode, "r") != 0 && strcmp(mode, "w") != 0)) return nullptr;
    auto* stream = static_cast<MemoryText*>(QLcalloc(1, sizeof(MemoryText)));
    stream->mode = mode[0];
    if (stream->mode == 'r') {
        // A read stream points at the caller's text without copying it, so that text must outlive
        // the stream. The const_cast relies on memory_text_putc refusing to write in this mode.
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
        // With 1024 bytes this happens on the 1024th character, when end is 1023. The block may
        // move, so pointers taken from start earlier no longer hold.
        stream->capacity += kGrowth;
        stream->start = static_cast<char*>(QLrealloc(stream->start, stream->capacity));
    }
    stream->start[stream->end++] = static_cast<char>(c);
    // Going through unsigned char keeps a byte of 0xFF at 255, apart from the -1 of a refusal.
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
        // Fits without growing, because memory_text_putc keeps end below capacity.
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

int layout_range_text(int workbook, TextDestination* destination, RangeRef range, const RangeRef* title_columns,
                      const TextTitleRows* title_rows, const int* title_line_counts, const int* body_line_counts) {
    if (!workbook_by_number(workbook) || !destination || !normalize_range(&range)) return 0;
    if (!clip_to_used_range(workbook, &range)) return 0;
    TextLayout t;
    t.workbook = workbook;
    t.sheet = range_sheet1(range);
    t.destination = destination;
    // The body starts right of the title columns and below the title rows.
    const int body_first_row = title_rows ? max_of(range.row1, title_rows->last + 1) : range.row1;
    if (title_columns) {
        t.titles.first_column = title_columns->col1;
        t.titles.last_column = title_columns->col2;
    }
    // With the range in columns 0 to 5 and titles in 0 to 1, the body starts at 2, so title
    // columns are not written twice.
    t.body.first_column = title_columns ? max_of(range.col1, title_columns->col2 + 1) : range.col1;
    t.body.last_column = range.col2;
    if (t.body.first_column > t.body.last_column || body_first_row > range.row2) return 0;

    // Without title columns this gives 0 and the body starts at the left edge.
    const int title_end = place_block(t, &t.titles, 0);
    t.titles.limit = title_end;
    const int body_end = place_block(t, &t.body, title_end);
    // Four positions per body column are added as room for text running past the last column:
    // three columns of 10 give 30 + 12 = 42. The title block has no such room, as the body follows
    // it directly.
    const int line_length = body_end + 4 * (t.body.last_column - t.body.first_column + 1);
    t.body.limit = line_length;
    t.line.assign(static_cast<size_t>(line_length), ' ');

    std::vector<ShownCell> shown;
    if (title_rows)
        for (int row = title_rows->first; row <= title_rows->last; ++row)
            write_text_row(t, row, title_line_counts ? &title_line_counts[row - title_rows->first] : nullptr,
                           &shown);
    // Index 0 of the counts is the first body row left after clipping and after the title rows,
    // not the first row of the range as passed in.
    for (int row = body_first_row; row <= range.row2; ++row)
        write_text_row(t, row, body_line_counts ? &body_line_counts[row - body_first_row] : nullptr, &shown);
    return destination->failed ? 0 : 1;
}

char* format_range_as_text(int workbook, RangeRef range, const RangeRef* title_columns,
                           const TextTitleRows* title_rows, const int* title_line_counts,
                           const int* body_line_counts) {
    TextDestination destination = {open_memory_text(nullptr, "w"), nullptr, 0};
    // The result is not needed: a layout that stops early has written nothing, and closing the
    // stream then gives an empty text.
    layout_range_text(workbook, &destination, range, title_columns, title_rows, title_line_counts,
                      body_line_counts);
    return close_memory_text(destination.memory);
}

int export_range_text(int workbook, const char* path, RangeRef range, const RangeRef* title_columns,
                      const TextTitleRows* title_rows, const int* title_line_counts, const int* body_line_counts) {
    if (!workbook_by_number(workbook) || !path) return 0;
    SafeSave save;
    FILE* file = save.open(path);
    if (!file) {
        report_error(workbook, 50, REPORT_DIALOG, message_text(EXPORT_ERROR), BAD_FILE_WRITE,
                     path_with_reason(path, save.system_error()).c_str());
        return 0;
    }
    // The layout is made in the character set, where each character takes
    // one position, and written in the locale's encoding.
    char* text = format_range_as_text(workbook, range, title_columns, title_rows, title_line_counts,
                                      body_line_counts);
    std::string converted;
    const size_t replaced = charset_to_locale(text ? text : "", &converted);
    QLfree(text);
    // Cleared so that an older error is not reported as the reason of this write.
    errno = 0;
    const bool written = fwrite(converted.data(), 1, converted.size(), file) == converted.size();
    const int write_error = written ? 0 : errno;
    // Called after a failed write too, as it then removes the new file. Since the stream buffers,
    // a full disk may show up only here, at the flush.
    if (!save.commit(written)) {
        // The write's own error comes first, being the earlier cause; the commit's error serves
        // when the write gave none.
        report_error(workbook, 50, REPORT_DIALOG, message_text(EXPORT_ERROR), BAD_FILE_WRITE,
                     path_with_reason(path, write_error ? write_error : save.system_error()).c_str());
        return 0;
    }
    // Reported only once the target holds the new file; replaced characters do not make the export
    // fail.
    report_replaced_characters(workbook, path, replaced);
    return 1;
}
