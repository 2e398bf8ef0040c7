/*
 * Turns a range of one sheet into LaTeX tabulars, one for each block of rows and columns between
 * page breaks. export_range_latex opens the file, switches the LaTeX escapes on, cuts the range
 * into blocks and hands them to write_latex_table. That function first votes on the alignment of
 * the columns, then writes the head, the cells line by line and the closing row of width rules.
 * Texts go through latex_styled_text on their way out, and a cell covering several columns goes
 * through write_latex_span, whose result tells the column loop how far to skip. The escape switch
 * outlives the export, so it is saved before and put back after.
 */
#include "fileio/latex_export.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "fileio/export_file.h"
#include "fileio/text_export.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_size.h"
#include "model/cell_text.h"
#include "model/qlg_error.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"

namespace {

// Line `number` of a text whose lines end at line feeds; false when the
// text has no such line.
bool line_of(const char* text, int number, std::string* line) {
    for (int i = 0; i < number && text; ++i) {
        text = strchr(text, '\n');
        if (text) ++text;
    }
    if (!text) return false;
    const char* end = strchr(text, '\n');
    line->assign(text, end ? static_cast<size_t>(end - text) : strlen(text));
    return true;
}

// Right and the two centred codes have letters of their own; whatever else arrives, an unresolved
// automatic justification included, counts as left.
char justification_letter(int justification) {
    switch (justification) {
        case JUSTIFY_RIGHT: return 'r';
        case JUSTIFY_CENTER:
        case JUSTIFY_CENTER_ACROSS: return 'c';
        default: return 'l';
    }
}

// What one cell contributes to the output. The number flag travels with the text because
// latex_styled_text must tell an escape made by a number format from a backslash typed in a text.
struct ShownText {
    std::string text;
    CellAttributes attributes;
    bool number;
};

// The cell's display text (with "\$" and "\%" in its number formats) and
// resolved attributes.
ShownText shown_text(int workbook, CellRecord* cell) {
    ShownText shown{};
    const char* text = cell_display_text(workbook, cell, &shown.attributes);
    // A null display text becomes an empty string, since a std::string must not be built from a
    // null pointer.
    shown.text = text ? text : "";
    shown.number = cell_value_form(cell) == VALUE_NUMBER;
    return shown;
}

// Takes null, so the result of find_cell can be passed straight in. Aliases are left out because
// their text belongs to a master cell, format-only cells because they hold attributes without a
// value.
bool is_value_cell(const CellRecord* cell) {
    return cell && cell_kind(cell) != CELL_ALIAS && cell_kind(cell) != CELL_FORMAT_ONLY;
}

// \multicolumn replaces the column's whole specification, its vertical rules too, so with a grid
// the bars have to be given again. Two columns, 'c' and "ab" with a grid give
// \multicolumn{2}{|c|}{ab}.
std::string multicolumn(int columns, char letter, const std::string& text, bool grid) {
    char head[64];
    // The longest head is 31 characters, with an int of 11 characters in it, so 64 bytes hold it.
    snprintf(head, sizeof head, grid ? "\\multicolumn{%d}{|%c|}{" : "\\multicolumn{%d}{%c}{", columns, letter);
    return head + text + "}";
}

}  // namespace

std::string latex_styled_text(int font_size, int font_style, int underline, const char* text, bool number) {
    std::string out;
    // Sizes other than 1, 2, 4, 5 and 6 add no command, and the text keeps the size of the
    // document around it.
    switch (font_size) {
        case 1: out += "\\scriptsize "; break;
        case 2: out += "\\footnotesize "; break;
        case 4: out += "\\large "; break;
        case 5: out += "\\Large "; break;
        case 6: out += "\\Huge "; break;
        default: break;
    }
    // A double underline is written as a single one; other underline codes add nothing. The flag
    // is kept so that the brace opened here is closed after the text.
    const bool underlined = underline == UNDERLINE_SINGLE || underline == UNDERLINE_DOUBLE;
    if (underlined) out += "\\underline{";
    switch (font_style) {
        case FONT_STYLE_BOLD: out += "\\bf "; break;
        case FONT_STYLE_ITALIC: out += "\\it "; break;
        case FONT_STYLE_BOLD_ITALIC: out += "\\em "; break;
        default: break;
    }
    // The text is handled byte by byte. In UTF-8 the bytes of a multi-byte character all lie above
    // 127, so they match none of the cases and pass through unchanged.
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\\':
                // A number format's own escape stays as it is.
                if (number && (p[1] == '$' || p[1] == '%')) {
                    // Both characters are copied and the second is skipped. Otherwise the next
                    // turn would escape the "$" again and give "\\$", a line break followed by an
                    // opening of math mode.
                    out += p[0];
                    out += p[1];
                    ++p;
                } else {
                    // The empty braces end the command name, so that a letter after it is not read
                    // as part of the name and a blank after it is not swallowed.
                    out += "\\textbackslash{}";
                }
                break;
            case '#':
            case '$':
            case '%':
            case '&':
            case '_':
            case '{':
            case '}':
                out += '\\';
                out += *p;
                break;
            case '~': out += "\\textasciitilde{}"; break;
            case '^': out += "\\textasciicircum{}"; break;
            default: out += *p; break;
        }
    }
    if (underlined) out += "}";
    return out;
}

// The letters "lr" give {lr}, or {|l|r|} and a first \hline with a grid. The later rows must have
// as many entries as there are letters.
void begin_latex_tabular(ExportFile* file, const std::string& letters, bool grid) {
    file->put("\\begin{tabular}{");
    for (char letter : letters) file->printf(grid ? "|%c" : "%c", letter);
    file->put(grid ? "|}\n" : "}\n");
    if (grid) file->put("\\hline\n");
}

// Ends a tabular with an invisible row: a rule of zero height in each column, as wide as the
// sheet's column. Widths are in hundredths, so 957 gives 9.57ex. As \multicolumn entries without
// bars they draw no grid lines, and the negative skip after the row moves back up by roughly its
// height.
void end_latex_tabular(int workbook, ExportFile* file, int sheet, int first_column, int last_column) {
    for (int column = first_column; column <= last_column; ++column) {
        if (column > first_column) file->put(" & ");
        file->printf("\\multicolumn{1}{c}{\\rule{%.2fex}{0ex}}", column_width(workbook, sheet, column) / 100.0);
    }
    file->put(" \\\\[-\\arraystretch pc]\n");
    file->put("\\end{tabular}\n");
}

// The new tabular takes the same letters and grid as the one it continues, so the columns line up
// across the pages.
void break_latex_tabular(int workbook, ExportFile* file, int sheet, int first_column, int last_column,
                         const std::string& letters, bool grid) {
    end_latex_tabular(workbook, file, sheet, first_column, last_column);
    file->put("\\newpage\n");
    begin_latex_tabular(file, letters, grid);
}

// Called at the first column of the block that the text covers, which may be an alias left of the
// master. A result of 0 means one column or nothing was written; the caller adds the separator in
// either case, so the row keeps its number of entries.
int write_latex_span(int workbook, ExportFile* file, CellRecord* cell, int first_column, int last_column, int line,
                     char column_letter) {
    CellRecord* master = cell;
    if (cell_kind(cell) == CELL_ALIAS) {
        int row = cell->row, column = cell->column;
        alias_master_position(cell, &row, &column);
        // A master in another row writes its text there, so this position stays empty.
        if (row != static_cast<int>(cell->row)) return 0;
        master = find_cell(workbook, cell->sheet, row, column);
        if (!is_value_cell(master)) return 0;
    }
    const int master_column = master->column;
    // With the master outside the block the text belongs to another tabular, and nothing is
    // written here.
    if (master_column < first_column || master_column > last_column) return 0;
    // The part of the spill range inside the block; the walk over the row
    // reaches its first column first.
    RangeRef span;
    spill_range_of_cell(workbook, master, &span);
    // The spill is cut to the block. With a block of columns 2 to 6 and a master in column 4
    // spilling over 1 to 4, first is 2 and last is 4: three columns are written and 2 is returned.
    const int first = span.col1 > first_column ? span.col1 : first_column;
    const int last = span.col2 < last_column ? span.col2 : last_column;
    const ShownText shown = shown_text(workbook, master);
    std::string text;
    char letter = justification_letter(shown.attributes.justification);
    if (line_of(shown.text.c_str(), line, &text)) {
        text = latex_styled_text(shown.attributes.font_size, shown.attributes.font_style,
                                 shown.attributes.underline, text.c_str(), shown.number);
    } else {
        // "~" is a blank that LaTeX does not drop. The column's own letter is taken so that a
        // one-column placeholder needs no \multicolumn.
        text = "~";
        letter = column_letter;
    }
    const int columns = last - first + 1;
    // A single column with the column's own alignment is written plain, as the tabular head
    // already describes it.
    if (columns == 1 && letter == column_letter) {
        file->put(text.c_str());
        return 0;
    }
    file->put(multicolumn(columns, letter, text, grid_display(workbook) != 0).c_str());
    return columns - 1;
}

// Writes one block in two passes over its cells: the first settles the column letters, which the
// tabular head needs before the first row can go out, and the second writes the rows.
int write_latex_table(int workbook, ExportFile* file, int32_t row1, int32_t row2, uint32_t columns, int sheet) {
    const int first_column = words_first_column(columns), last_column = words_last_column(columns);
    const bool grid = grid_display(workbook) != 0;
    const int width = last_column - first_column + 1;

    // 1. The majority alignment of each column.
    std::string letters(static_cast<size_t>(width), 'l');
    for (int column = first_column; column <= last_column; ++column) {
        int left = 0, right = 0, centre = 0;
        for (int row = row1; row <= row2; ++row) {
            CellRecord* cell = find_cell(workbook, sheet, row, column);
            // Aliases do not vote, so a spilled text counts once, in the column of its master.
            // Cells with an empty display text do not vote either.
            if (!is_value_cell(cell)) continue;
            CellAttributes attributes = {};
            const char* text = cell_display_text(workbook, cell, &attributes);
            if (!text || !*text) continue;
            switch (justification_letter(attributes.justification)) {
                case 'r': ++right; break;
                case 'c': ++centre; break;
                default: ++left; break;
            }
        }
        // Ties go to left over right, and centre must beat the winner outright. Left 2, right 3,
        // centre 3 stays 'r'; centre 4 makes it 'c'. A column without texts gets 'l'.
        char letter = left < right ? 'r' : 'l';
        if ((letter == 'l' && left < centre) || (letter == 'r' && right < centre)) letter = 'c';
        letters[static_cast<size_t>(column - first_column)] = letter;
    }

    // 2.
    begin_latex_tabular(file, letters, grid);

    // 3. The rows, each as many table rows as its tallest cell has lines.
    for (int row = row1; row <= row2; ++row) {
        int lines = row_line_count(workbook, sheet, row, first_column, last_column);
        // A row without text still becomes one table row, so the vertical spacing of the sheet is
        // kept.
        if (lines < 1) lines = 1;
        for (int line = 0; line < lines; ++line) {
            for (int column = first_column; column <= last_column; ++column) {
                const char letter = letters[static_cast<size_t>(column - first_column)];
                CellRecord* cell = find_cell(workbook, sheet, row, column);
                if (cell && cell_kind(cell) == CELL_ALIAS) {
                    // The extra columns are added to the loop variable, so the cells under the
                    // span are passed over and the separator test below sees the last column
                    // covered.
                    column += write_latex_span(workbook, file, cell, first_column, last_column, line, letter);
                } else if (is_value_cell(cell)) {
                    RangeRef span;
                    spill_range_of_cell(workbook, cell, &span);
                    if (span.col1 != span.col2) {
                        column += write_latex_span(workbook, file, cell, first_column, last_column, line, letter);
                    } else {
                        const ShownText shown = shown_text(workbook, cell);
                        std::string text;
                        // A hidden cell, or one with fewer lines than the row, writes nothing
                        // between its separators and leaves an empty entry.
                        if (shown.attributes.format != NUMBER_FORMAT_HIDDEN &&
                            line_of(shown.text.c_str(), line, &text)) {
                            text = latex_styled_text(shown.attributes.font_size, shown.attributes.font_style,
                                                     shown.attributes.underline, text.c_str(), shown.number);
                            const char own = justification_letter(shown.attributes.justification);
                            // Only a cell whose alignment differs from the column's majority is
                            // wrapped.
                            file->put(own == letter ? text.c_str() : multicolumn(1, own, text, grid).c_str());
                        }
                    }
                }
                // Written after a span as well, when column already stands on the span's last
                // column; a span reaching the block's edge therefore ends the row here.
                file->put(column >= last_column ? " \\\\\n" : " & ");
            }
        }
        // The rule follows the whole sheet row rather than each of its lines, so a cell of several
        // lines stays in one box.
        if (grid) file->put("\\hline\n");
    }

    // 4.
    end_latex_tabular(workbook, file, sheet, first_column, last_column);
    return 1;
}

// Case, "-" and "_" are removed before the lookup, so "ISO_8859-1" and "iso8859-1" both become
// "iso88591" and give "latin1". A null encoding gives an empty name.
std::string latex_encoding_name(const char* encoding) {
    std::string name;
    for (const char* p = encoding ? encoding : ""; *p; ++p)
        if (*p != '-' && *p != '_') name += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    // The left names must be written in the reduced form, lower case without "-" and "_", or the
    // comparison never matches.
    static const struct {
        const char* iconv;
        const char* inputenc;
    } names[] = {{"utf8", "utf8"},        {"iso88591", "latin1"},   {"iso88592", "latin2"},
                 {"iso88593", "latin3"},  {"iso88594", "latin4"},   {"iso88599", "latin5"},
                 {"iso885915", "latin9"}, {"iso885916", "latin10"}, {"iso88595", "iso88595"},
                 {"iso88597", "iso-8859-7"}, {"koi8r", "koi8-r"},   {"koi8u", "koi8-u"}};
    for (const auto& n : names)
        if (name == n.iconv) return n.inputenc;
    return name;
}

// Arguments and range are checked before the file is opened, so a range with nothing to export
// creates no output. Of several sheets the first is written.
int export_range_latex(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns,
                       uint32_t sheets) {
    if (!workbook_by_number(workbook) || !path) return 0;
    RangeRef range = range_from_words(row1, row2, columns, sheets);
    if (!narrow_export_range(workbook, &range)) return 0;
    ExportFile file(workbook, "LaTeX", REPORT_DIALOG);
    if (!file.open(path)) return 0;
    const int sheet = range_sheet1(range);
    // The switch changes how number formats show "$" and "%" in cell_display_text. It is put back
    // once the last block is out, and no return lies between the two calls.
    const int escapes = latex_escapes();
    set_latex_escapes(1);
    // The file is in the locale's encoding: the tables switch inputenc to it
    // for themselves (in a group, so that the document around them keeps
    // its own), and a comment names it for a document without inputenc.
    const std::string encoding = latex_encoding_name(locale_encoding());
    file.printf("%% Encoding %s: \\usepackage[%s]{inputenc}\n", encoding.c_str(), encoding.c_str());
    file.printf("\\begingroup\\ifdefined\\inputencoding\\inputencoding{%s}\\fi\n", encoding.c_str());
    // 2. Bands of rows end at a row page break, blocks of columns at a
    // column page break.
    int band = 1;
    // A break belongs to the row it follows. Rows 1 to 10 with a break at row 4 give the bands 1
    // to 4 and 5 to 10; the range's last row ends the last band with or without a break. Columns
    // are cut the same way.
    for (int band_first = range.row1; band_first <= range.row2; ++band) {
        int band_last = band_first;
        while (band_last < range.row2 && !row_page_break(workbook, sheet, band_last)) ++band_last;
        int block = 0;
        for (int block_first = range.col1; block_first <= range.col2; ++block) {
            int block_last = block_first;
            while (block_last < range.col2 && !column_page_break(workbook, sheet, block_last)) ++block_last;
            file.printf("%% Qell -> LaTeX (Page %d-%d)\n", band, block);
            write_latex_table(workbook, &file, band_first, band_last, make_columns_word(block_first, block_last),
                              sheet);
            // A page break goes between blocks but not after the last one, which would add an
            // empty page.
            if (band_last < range.row2 || block_last < range.col2) file.put("\n\\newpage\n\n");
            block_first = block_last + 1;
        }
        band_first = band_last + 1;
    }
    file.put("\\endgroup\n");
    set_latex_escapes(escapes);
    return file.finish() ? 1 : 0;
}
