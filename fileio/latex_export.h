// A range of one sheet written as LaTeX tabular environments, one per print
// page: the range is cut at the sheet's manual page breaks into blocks, and
// each block becomes a tabular whose column alignments follow the majority
// of its cells, with multi-line cells spread over table rows, spilled texts
// as multi-column entries and font sizes, styles and underline as LaTeX
// commands. The specials of cell texts are escaped so that they print as
// themselves.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class ExportFile;
struct CellRecord;

// Saved beside the target and renamed over it, in the locale's encoding,
// which a first line switches inputenc to; 1 when written, 0 when the range
// holds no used cell or after a report.
int export_range_latex(int workbook, const char* path, int32_t row1, int32_t row2, uint32_t columns, uint32_t sheets);
// The inputenc name of an encoding as iconv names it ("UTF-8" utf8,
// "ISO-8859-1" latin1, ...; others in lower case without "-" and "_").
std::string latex_encoding_name(const char* encoding);
// One block's tabular.
int write_latex_table(int workbook, ExportFile* file, int32_t row1, int32_t row2, uint32_t columns, int sheet);
// The column letters ('l', 'r', 'c') of the block.
void begin_latex_tabular(ExportFile* file, const std::string& letters, bool grid);
// The row of width rules that keeps each column at its width, and the end.
void end_latex_tabular(int workbook, ExportFile* file, int sheet, int first_column, int last_column);
// The end, a page break and a new beginning.
void break_latex_tabular(int workbook, ExportFile* file, int sheet, int first_column, int last_column,
                         const std::string& letters, bool grid);
// Writes the text of a cell that spills (or of the master of an alias)
// across the part of its columns inside the block, from the column at hand:
// line `line` of the text, "~" when it has none. The extra columns written.
int write_latex_span(int workbook, ExportFile* file, CellRecord* cell, int column, int last_column, int line,
                     char column_letter);
// The text with the LaTeX specials escaped (in a number's text "\$" and
// "\%" stay as they are) and wrapped in the size, underline and style
// commands.
std::string latex_styled_text(int font_size, int font_style, int underline, const char* text, bool number);
