/*
 * Exports the used part of a range on one sheet, either as stored values between separators or as
 * display texts in an HTML table. Both paths first settle the range, then open an ExportFile,
 * write cell by cell, and let its finish decide the result, so a write that fails midway needs no
 * clean-up here. The delimited path also switches the numeric locale and the high-byte escape
 * setting, which reach beyond this export and are put back before finish. Cells are written in row
 * order, and a position without a value still gets its place, so columns stay aligned.
 */
#include "fileio/delimited_export.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "fileio/export_file.h"
#include "fileio/file_locale.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"

namespace {

enum class Dialect { Tsv, Csv };

// The range to write, or false after the refusal of several sheets; an
// empty range (no used cell in it) writes no rows.
bool export_range(int workbook, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets, RangeRef* range,
                  bool* any) {
    *range = range_from_words(row1, row2, columns, sheets);
    *any = narrow_export_range(workbook, range);
    // Tested only when used cells are left: a range over several sheets that holds none passes and
    // gives a file without rows.
    if (*any && range_sheet1(*range) != range_sheet2(*range)) {
        report_error(workbook, 50, REPORT_DIALOG, message_text(EXPORT_MSG), UNKNOWN_ERROR, nullptr);
        return false;
    }
    return true;
}

// One cell's value as the dialect writes it.
void value_text(int workbook, int sheet, int row, int column, Dialect dialect, std::vector<char>* escaped,
                std::string* out) {
    CellValue value{};
    get_cell_value(workbook, sheet, row, column, &value);
    const bool csv = dialect == Dialect::Csv;
    char number[64];
    switch (value.form) {
        case VALUE_NOT_AVAILABLE: *out = csv ? "\"N/A\"" : "N/A"; break;
        case VALUE_ERROR: *out = csv ? "\"Error!\"" : "Error!"; break;
        case VALUE_NUMBER:
            // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0.3. The decimal point
            // follows the current locale, so the caller must have entered the "C" locale first.
            snprintf(number, sizeof number, "%.15g", value.number);
            *out = number;
            break;
        case VALUE_HEAP_STRING:
            // In CSV the quotes around the result keep a comma inside the text from ending the
            // field when it is read back.
            escape_c_string(escaped->data(), value.text ? value.text : "", 1, escaped->size());
            *out = csv ? "\"" + std::string(escaped->data()) + "\"" : std::string(escaped->data());
            break;
        default: out->clear(); break;
    }
    // The string form hands its text over to the caller, so it is freed here, once out holds its
    // own copy; free accepts a null text.
    if (value.form == VALUE_HEAP_STRING) free(value.text);
}

int export_delimited(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns,
                     uint32_t sheets, Dialect dialect) {
    if (!workbook_by_number(workbook) || !path) return 0;
    RangeRef range;
    bool any;
    if (!export_range(workbook, row1, row2, columns, sheets, &range, &any)) return 0;
    ExportFile out(workbook, message_text(EXPORT_MSG), dialect == Dialect::Csv ? REPORT_MESSAGE_LINE : REPORT_DIALOG);
    // Returns before the locale and the escape setting are changed; from there to their restoring
    // nothing returns early, and nothing should be added that does.
    if (!out.open(path)) return 0;
    // Numbers in the "C" conventions; bytes A1-FF of texts as they are.
    SavedLocale saved;
    enter_c_locale(workbook, &saved);
    const int escape = escape_high_bytes();
    set_escape_high_bytes(0);
    // Room for a full cell text with each byte grown by C_ESCAPE_GROWTH, and the final null; one
    // buffer serves all cells.
    std::vector<char> escaped(CELL_TEXT_BUFFER_SIZE * C_ESCAPE_GROWTH + 1);
    std::string text;
    const char separator = dialect == Dialect::Csv ? ',' : '\t';
    const int sheet = range_sheet1(range);
    // When any is false no row is visited, and finish still produces an empty file.
    for (int row = range.row1; any && row <= range.row2; ++row) {
        for (int column = range.col1; column <= range.col2; ++column) {
            value_text(workbook, sheet, row, column, dialect, &escaped, &text);
            // The last column ends the line instead of adding a separator. With 1 in the first
            // column, 3 in the third and nothing between, CSV gives 1,,3 and a line end.
            text += column == range.col2 ? '\n' : separator;
            // Leaves only the current row; after a failure each later row stops at its first put,
            // and finish then returns false.
            if (!out.put(text.c_str())) break;
        }
    }
    set_escape_high_bytes(escape);
    leave_c_locale(workbook, &saved);
    return out.finish() ? 1 : 0;
}

// The opening and closing tags of a cell's style and size, the closing
// ones in reverse order.
void html_tags(const CellAttributes& a, std::string* open, std::string* close) {
    std::string style_open, style_close, size_open, size_close;
    switch (a.font_style) {
        case FONT_STYLE_BOLD: style_open = "<B>", style_close = "</B>"; break;
        case FONT_STYLE_ITALIC: style_open = "<I>", style_close = "</I>"; break;
        case FONT_STYLE_BOLD_ITALIC: style_open = "<B><I>", style_close = "</I></B>"; break;
        default: break;
    }
    // Sizes 1 and 2 are written small, 5 and 6 big; any other size gets no tag.
    if (a.font_size == 1 || a.font_size == 2) size_open = "<SMALL>", size_close = "</SMALL>";
    if (a.font_size == 5 || a.font_size == 6) size_open = "<BIG>", size_close = "</BIG>";
    // Each alternative also closes the TD tag. A bold, right-aligned cell of size 5 opens TD, B,
    // BIG and closes BIG, B; the caller ends the TD.
    const char* align = a.justification == JUSTIFY_RIGHT    ? " ALIGN = RIGHT>"
                        : a.justification == JUSTIFY_CENTER ? " ALIGN = CENTER>"
                                                            : ">";
    *open = std::string("<TD") + align + style_open + size_open;
    *close = size_close + style_close;
}

// A display text for the HTML file: markup characters, line ends and
// control bytes as escape_html writes them; a letter the locale's encoding
// cannot hold as a reference to its code point, so that nothing is lost.
void html_text(const char* text, std::string* out) {
    out->clear();
    std::string one;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const char c[2] = {static_cast<char>(*p), '\0'};
        char piece[16];
        // A letter the locale can hold is added unconverted, because put converts the whole line
        // later and a second conversion would spoil it. The conversion into one only tests whether
        // it fits.
        if (*p < 0xA0) {
            escape_html(piece, c, sizeof piece);
            *out += piece;
        } else if (charset_to_locale(std::string_view(c, 1), &one) == 0) {
            *out += c[0];
        } else if (const uint32_t code_point = charset_code_point(*p)) {
            // The reference is plain ASCII, so it passes through put unchanged: code point 945
            // becomes &#945;. Even the largest 32-bit value takes 13 characters, which fit in
            // piece.
            snprintf(piece, sizeof piece, "&#%u;", static_cast<unsigned>(code_point));
            *out += piece;
        } else {
            *out += '?';
        }
    }
}

}  // namespace

int export_range_tsv(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    return export_delimited(workbook, path, row1, row2, columns, sheets, Dialect::Tsv);
}

int export_range_csv(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets) {
    return export_delimited(workbook, path, row1, row2, columns, sheets, Dialect::Csv);
}

int export_range_html(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns,
                      uint32_t sheets) {
    if (!workbook_by_number(workbook) || !path) return 0;
    RangeRef range;
    bool any;
    if (!export_range(workbook, row1, row2, columns, sheets, &range, &any)) return 0;
    ExportFile out(workbook, message_text(EXPORT_MSG), REPORT_MESSAGE_LINE);
    if (!out.open(path)) return 0;
    out.printf("%s %s %s", "<!-- Created by Qell version", "4.0.6", "-->\n");
    // The file is written in the locale's encoding, which the head names.
    out.printf("<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=%s\">\n</HEAD>\n",
               locale_encoding());
    out.put("<BODY>\n<TABLE border=2 cellpadding=3 cellspacing=4>\n");
    std::string open, close, escaped;
    const int sheet = range_sheet1(range);
    for (int row = range.row1; any && row <= range.row2; ++row) {
        out.put("<TR> ");
        for (int column = range.col1; column <= range.col2; ++column) {
            CellRecord* cell = find_cell(workbook, sheet, row, column);
            // A position without content of its own, including one that a neighbour's text spills
            // over, becomes an empty table cell so that later columns do not shift left.
            if (!cell || cell_kind(cell) == CELL_ALIAS || cell_kind(cell) == CELL_FORMAT_ONLY) {
                out.put("<TD></TD>");
                continue;
            }
            CellAttributes attributes = {};
            const char* text = cell_display_text(workbook, cell, &attributes);
            html_text(text ? text : "", &escaped);
            html_tags(attributes, &open, &close);
            out.printf("%s %s %s %s", open.c_str(), escaped.c_str(), close.c_str(), "</TD>");
        }
        out.put("</TR>\n");
    }
    out.put("</TABLE>\n</BODY>\n</HTML>\n");
    return out.finish() ? 1 : 0;
}
