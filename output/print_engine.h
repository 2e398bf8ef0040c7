// The sheet print engine: a range of a workbook, over one or more sheets,
// printed as a PostScript document through the graphics output layer or as
// plain text, to a file or through the user's print command. Pages go
// across, then down, then by sheet, with hidden rows and columns, manual
// page breaks, repeated title rows and columns, scaling and fit-to-page,
// headings, a header and a footer line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/page_setup.h"
#include "model/range_util.h"

struct GraphicsContext;
struct OutputFontList;
struct OutputPatternList;

// What to print (passed by value to print_range).
struct PrintRequest {
    int workbook;
    RangeRef range;
    PrinterSettings printer;
    const char* title;  // the workbook's file path, or null
};

// Sizes of the font usage table: family 1..15, style 1..4, size 1..8,
// underline 1..3, strike-through 1..2, direction 0..2.
constexpr int PRINT_FONT_COMBINATIONS = 15 * 4 * 8 * 3 * 2 * 3;
constexpr int PRINT_PATTERN_NUMBERS = 70;  // driver patterns 1..69

// What a page cut at its printable edge, noted as the cells are drawn: the
// contents of a cell (its text, or its chart's or picture's image) reached
// past the edge, where no page prints them. The column reaching past the
// right edge (-1 for none) with the room the page left it on paper, in
// points; the row reaching past the foot (0 for none) likewise; for a
// chart, the range of cells it covers.
struct PrintCut {
    int sheet;
    int column;
    double column_room;
    int row;
    double row_room;
    int chart;  // 1 for a chart
    RangeRef covered;
};

// The engine's working record of one request.
struct PrintJob {
    int workbook;
    int text_output;  // 0 PostScript, 1 plain text
    GraphicsContext* context;
    FILE* text_file;
    OutputFontList* fonts;
    OutputPatternList* patterns;
    int first_font;

    RangeRef range;          // the print range, cut to the used range
    RangeRef corner;         // title rows by title columns
    RangeRef title_rows;     // rows repeated at the top
    RangeRef title_columns;  // columns repeated at the left
    int has_title_rows;
    int has_title_columns;

    PageSettings page;  // a copy; its two text areas hold the header and footer lines

    double page_width, page_height;
    double char_unit, line_unit;
    double left_heading, top_heading;
    double scale;
    double title_rows_height, title_columns_width;
    double page_x, page_y;  // where the page content starts
    double left_margin, right_margin, top_margin, bottom_margin;

    int band;        // row band, from 1
    int band_pages;  // pages already printed in the band
    const char* footer_format;

    // The page being printed: its rows and columns with their positions and
    // sizes (index 0 is the page's first row or column), and the title rows
    // and columns likewise; line counts for text output.
    int first_row, last_row, first_column, last_column;
    std::vector<double> row_heights, row_positions;
    std::vector<double> column_widths, column_positions;
    std::vector<double> title_row_heights, title_row_positions;
    std::vector<double> title_column_widths, title_column_positions;
    std::vector<int> body_line_counts, title_line_counts;

    uint16_t font_usage[PRINT_FONT_COMBINATIONS];
    int font_count;
    int heading_font;  // device font index of the heading font
    uint16_t pattern_usage[PRINT_PATTERN_NUMBERS];
    int pattern_count;
    int pages;  // pages printed
    std::vector<PrintCut> cuts;

    // Palette colours 1..63 as 16-bit red, green and blue, for the charts
    // printed by the job (entry 0 stays black).
    uint16_t colour_table[64][3];
};

// The engine. Reports its failures in the message dialog and the message
// line (660 when no printed sheet has cells in the range; 6 with the field
// and why when a title range does not read, takes every row or column of
// the range, or fills the page, and then no file is left; 8 when the output
// cannot be opened or written; the print command's failure) and its
// completion in the message line (330 queued, 331 written to the file; when
// a page cut cells' contents at its printable edge, 719 written to the file
// or 330, each followed by the columns and rows so cut and the charts).
void print_range(PrintRequest request);
// Runs the settings' print command on the output path (the second path with
// the flag): the command runs through /bin/sh -c with the path as "$1" (a
// %s in the command stands for it; "%%" is a percent sign), never pasted
// into the command text. Returns the command's exit status, -1 when it could
// not run; a failure is reported (message dialog, title "Print", the status
// as detail).
int run_print_command(int workbook, const PrinterSettings* settings, int use_second_path);

// A new, empty file for printed output that the user did not name: made
// with mkstemp under /tmp (mode 0600), its name into path (size bytes).
// Returns its descriptor, -1 when none could be made. The caller removes it
// after the print command ran.
int make_print_temporary(char* path, size_t size);

// Fills the job's colour table from the palette.
void load_print_colour_table(PrintJob* job);

// Font and pattern collection (PostScript output).
void collect_print_fonts(int workbook, const PrinterSettings* settings, PrintJob* job);
void number_range_fonts(int workbook, PrintJob* job, RangeRef range);
void number_overlay_fonts(int workbook, PrintJob* job, int sheet);
// Registers one combination (family 1..15, style 1..4, size 1..8, underline
// 1..3, strike-through 1..2, direction 0..2) and answers its device font
// index; a pattern number 1..69 likewise.
int register_print_font(PrintJob* job, int family, int style, int size, int underline, int strike, int direction);
int register_print_pattern(PrintJob* job, int pattern_number);
void build_print_font_list(PrintJob* job);
void free_print_font_list(PrintJob* job);
// The device font index of a combination, 0 (the default font) when it was
// not registered; the device pattern index of a driver pattern, -1 when none.
int print_font_index(const PrintJob* job, int family, int style, int size, int underline, int strike,
                     int direction);
int print_pattern_index(const PrintJob* job, int pattern_number);

// Steps of print_range, per sheet.
void compute_print_scale(PrintJob* job, int sheet);
void measure_top_title_rows(PrintJob* job, int sheet);
void measure_left_title_columns(PrintJob* job, int sheet);
int fit_page_rows(PrintJob* job, int sheet, int first_row);
int fit_page_columns(PrintJob* job, int sheet, int first_column);
void print_text_page(PrintJob* job, int sheet);
void print_postscript_page(PrintJob* job, int sheet);

// The header line "<title>    hh:mm:ss  <day>, <month> <d>, <yyyy>", cut to
// the 512-character area.
void format_print_header(char* out, size_t size, const char* title, const struct tm* when);
// The footer format with at most two %d replaced by the band and page
// numbers; every other character, % included, stands for itself.
void format_page_number(char* out, size_t size, const char* format, int band, int page);

// Mapping tables of the chart library's printing (value in brackets for an
// index outside the table).
int print_line_style(int style);
int print_line_width(int width);
int print_marker_symbol(int marker);
int print_fill_pattern(int stipple_index);
