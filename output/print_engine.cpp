/*
 * Prints a range of a workbook as plain text or PostScript, to a file or through a shell print
 * command. print_range drives the whole run and keeps its state in one PrintJob, which the helpers
 * read and fill in. Fonts and patterns are registered first and then turned into lists, because
 * the PostScript output is opened with those lists. For each sheet the scale and the repeated
 * titles are measured before the rows and columns are fitted, and each fitted block goes out as
 * one page, across and then down. Once the file is closed, the print command may run on it, and
 * the closing message names whatever the page edges cut off.
 */
#include "output/print_engine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "charts/graph_print.h"
#include "charts/graph_slots.h"
#include "dialogs/attribute_menus.h"
#include "fileio/text_export.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/scan.h"
#include "model/settings.h"
#include "model/text_encoding.h"
#include "model/view_services.h"
#include "model/wb_options.h"
#include "output/graphics_output.h"
#include "output/print_render.h"
#include "output/ps_driver.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/overlay.h"
#include "window/pixmaps.h"
#include "window/repaint.h"
#include "window/xfonts.h"

// Handed to posix_spawn in run_print_command, so the shell runs with this process's environment.
extern char** environ;

namespace {

// Rows are counted from 1 and columns from 0, which is why PrintCuts takes a row above 0 but a
// column from 0 up as present.
constexpr int LAST_ROW = 16383;
constexpr int LAST_COLUMN = 1023;

// Characters or lines per point of the text pitches; choices outside 0..2
// take 12 CPI and 6 LPI.
double cpi_factor(int choice) {
    // Points are 1/72 inch, so multiplying by 72 gives the pitch: 9.6, 12 and 16.5 characters per
    // inch here, and 6, 8 and 12 lines per inch in lpi_factor.
    static const double factors[3] = {0.133333338, 0.166666667, 0.229166667};
    return choice >= 0 && choice <= 2 ? factors[choice] : factors[1];
}
double lpi_factor(int choice) {
    static const double factors[3] = {0.08333333, 0.11111111, 0.16666667};
    return choice >= 0 && choice <= 2 ? factors[choice] : factors[0];
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Packs a font combination into one index of job->font_usage. The five attributes count from 1 and
// the direction from 0. Family 2, style 1, size 3, underline 1, strike 2, direction 1 gives
// ((1*4+0)*8+2)=34, then 34*3+0=102, then 102*6+3+1=616. The highest slot, from 15, 4, 8, 3, 2 and
// 2, is 8639. Arguments must already be in range, as the function does not check them.
int font_slot(int family, int style, int size, int underline, int strike, int direction) {
    return ((((family - 1) * 4 + (style - 1)) * 8 + (size - 1)) * 3 + (underline - 1)) * 6 + (strike - 1) * 3 +
           direction;
}

// The result is the 0..2 direction used in font_slot; build_print_font_list turns it into the
// output's own code through its directions table.
int direction_of_orientation(int orientation) { return orientation == 3 ? 1 : orientation == 4 ? 2 : 0; }

// The combination of a cell's attributes (defaults applied) in the table's ranges.
void cell_font_combination(const CellAttributes& a, int* family, int* style, int* size, int* underline, int* strike,
                           int* direction) {
    *family = clamp(a.font_family, 1, 15);
    *style = clamp(a.font_style, 1, 4);
    *size = clamp(a.font_size, 1, 8);
    *underline = clamp(a.underline, 1, 3);
    *strike = clamp(a.strikethrough, 1, 2);
    *direction = direction_of_orientation(a.orientation);
}

// Registers what one cell needs to print. A chart cell whose graph exists contributes the fonts of
// its drawing and nothing of its own attributes; a chart cell whose graph is not found is treated
// like an ordinary cell.
void register_cell(int workbook, PrintJob* job, CellRecord* cell, int sheet, int row, int column) {
    if (cell && cell_kind(cell) != CELL_FORMAT_ONLY && cell_value_form(cell) == VALUE_CHART) {
        const int graph = cell->value.graph;
        if (graph_by_number(workbook, graph)) {
            // The chart is drawn first, so that its fonts are known.
            WorkbookWindow* window = window_by_workbook(workbook);
            // The graph number is checked against the array size before it indexes graph_pixmaps.
            // Without a window or a prepared pixmap, no chart fonts are collected.
            if (window && graph >= 1 && graph < GRAPH_PIXMAP_COUNT && prepare_graph_pixmap(window, graph) &&
                window->graph_pixmaps[graph])
                collect_graph_fonts(workbook, graph, XtDisplay(window->shell), window->graph_pixmaps[graph], job);
            return;
        }
    }
    CellAttributes a = {};
    cell_attributes(workbook, sheet, row, column, &a);
    // The defaults go in before the values are clamped, so an attribute left unset takes the
    // workbook's default instead of the low end of its range.
    apply_default_attributes(workbook, &a);
    int family, style, size, underline, strike, direction;
    cell_font_combination(a, &family, &style, &size, &underline, &strike, &direction);
    register_print_font(job, family, style, size, underline, strike, direction);
    // Patterns 0 and 1 take no entry in the pattern list. The others go through two mappings, from
    // cell pattern to stipple index and from there to print pattern number.
    if (a.pattern != 1 && a.pattern != 0) register_print_pattern(job, print_fill_pattern(pattern_stipple_index(a.pattern)));
}

int point_size_of(int size) {
    // A size without a positive point size takes that of its fallback size, and 12 points when
    // that has none either.
    int points = font_point_size(size);
    if (points <= 0) points = font_point_size(fallback_font_size(size));
    return points > 0 ? points : 12;
}

// Text of the used range's rows and columns in lines and characters.
int text_row_lines(const PrintJob* job, int sheet, int row) {
    // A hidden row counts as 0 lines, so it takes no room on the page although the fitting loop
    // still steps over it.
    if (hidden_row_edge(job->workbook, sheet, row, nullptr, 0)) return 0;
    // Counts the lines over the printed columns and, below, over the title columns too, because a
    // wrapped title cell can be taller than the body cells of its row.
    int lines = row_line_count(job->workbook, sheet, row, job->range.col1, job->range.col2);
    if (job->has_title_columns)
        lines = std::max(lines, row_line_count(job->workbook, sheet, row, job->title_columns.col1,
                                               job->title_columns.col2));
    lines = std::max(lines, 1);
    // A row taller than its text keeps its height in lines, as the layout does.
    return std::max(lines, row_height(job->workbook, sheet, row) / 100);
}

// Height of a row in the job's own unit: whole lines for text, unscaled points for PostScript.
// Heights are stored in hundredths of a line, so 150 with a line_unit of 12 gives 18 points. The
// print scale is not applied here; the fitting functions divide the page by it instead.
double row_size(const PrintJob* job, int sheet, int row) {
    if (job->text_output) return text_row_lines(job, sheet, row);
    if (hidden_row_edge(job->workbook, sheet, row, nullptr, 0)) return 0;
    return row_height(job->workbook, sheet, row) / 100.0 * job->line_unit;
}

// Width of a column in characters or unscaled points, 0 when hidden. A stored width of 850 gives
// 850/100+1 = 9 characters in text, and 8.5 times char_unit in PostScript.
double column_size(const PrintJob* job, int sheet, int column) {
    if (hidden_column_edge(job->workbook, sheet, column, nullptr, 0)) return 0;
    const int width = column_width(job->workbook, sheet, column);
    return job->text_output ? width / 100 + 1 : width / 100.0 * job->char_unit;
}

// A title range of the page settings read on the sheet: 1 set, 0 when the
// text is empty, -1 when it does not read as a reference or range name (a
// name deleted since it was stored).
int parse_titles(int workbook, const char* text, int sheet, RangeRef* out) {
    // Both title fields are read through this buffer, which takes its size from row_titles; a
    // longer text would be cut at that size.
    char buffer[sizeof(PageSettings::row_titles) + 1];
    snprintf(buffer, sizeof buffer, "%s", text);
    if (!buffer[0]) return 0;
    if (!parse_range_or_name(workbook, buffer, sheet, out) || !normalize_range(out)) return -1;
    return 1;
}

// The stored text of a title field, as the user typed it.
std::string title_text(const char* field) {
    char buffer[sizeof(PageSettings::row_titles) + 1];
    snprintf(buffer, sizeof buffer, "%s", field);
    return buffer;
}

// A print that stops or fails says why, in the message dialog and in the
// message line (so that the line never keeps the report of an earlier
// print).
void refuse_print(int workbook, int severity, int message, const char* detail) {
    // The detail may be null, as it is when print_range finds the range empty.
    report_error(workbook, severity, REPORT_DIALOG | REPORT_MESSAGE_LINE, message_text(PRINT_MSG), message, detail);
}

// A title range that cannot be used: the field's label, its text and why.
void refuse_titles(int workbook, int field_message, const char* field, const char* why) {
    const std::string detail = std::string(message_text(field_message)) + " " + title_text(field) + ": " + why;
    refuse_print(workbook, 50, BAD_RANGE, detail.c_str());
}

void write_spaces(FILE* file, int count) {
    for (int i = 0; i < count; ++i) putc(' ', file);
}

// Writes the text with each line preceded by the indent; the count of line
// feeds written.
int write_indented(FILE* file, const char* text, int indent) {
    int lines = 0;
    bool line_start = true;
    for (const char* p = text; *p; ++p) {
        if (line_start && *p != '\n') write_spaces(file, indent);
        putc(*p, file);
        line_start = *p == '\n';
        if (line_start) ++lines;
    }
    return lines;
}

// The sheet has cells in the range.
int sheet_holds_cells(int workbook, RangeRef range, int sheet) {
    // Title rows or columns that cover the whole range leave its start past its end; such an
    // inverted range is empty and must not reach the clipping.
    if (range.row1 > range.row2 || range.col1 > range.col2) return 0;
    // Replaces only the sheet number and keeps the other bits of the word, which lie outside
    // RANGE_SHEET_MASK.
    range.sheet1 = static_cast<uint16_t>((range.sheet1 & ~RANGE_SHEET_MASK) | sheet);
    range.sheet2 = static_cast<uint16_t>((range.sheet2 & ~RANGE_SHEET_MASK) | sheet);
    return clip_to_sheet_used_range(workbook, sheet, &range);
}
int sheet_holds_cells(const PrintJob* job, int sheet) { return sheet_holds_cells(job->workbook, job->range, sheet); }

// Some sheet of the range whose print switch is on has cells in it.
bool range_prints_cells(int workbook, RangeRef range) {
    for (int sheet = range_sheet1(range); sheet <= range_sheet2(range); ++sheet)
        if (sheet_printed(workbook, sheet) && sheet_holds_cells(workbook, range, sheet)) return true;
    return false;
}

// The range without the title rows (the first row after them at the
// earliest) or without the title columns.
RangeRef below_title_rows(RangeRef range, const RangeRef& titles) {
    // Rows 1..50 with titles 1..3 become 4..50. Titles 5..6 give 7..50, so the rows above the
    // titles leave the body as well. Titles ending on the last row give 16384, past any row2,
    // which sheet_holds_cells takes as empty. The column version below works the same way.
    if (range.row1 <= titles.row2) range.row1 = std::min(titles.row2 + 1, LAST_ROW + 1);
    return range;
}
RangeRef beside_title_columns(RangeRef range, const RangeRef& titles) {
    if (range.col1 <= titles.col2) range.col1 = static_cast<uint16_t>(std::min(titles.col2 + 1, LAST_COLUMN + 1));
    return range;
}

// Opens the output path; the temporary file made for it (mkstemp) when the
// settings name none, written through its descriptor.
FILE* open_text_output(const char* path) {
    // An existing file is emptied on opening. O_CLOEXEC keeps the descriptor from being inherited
    // by a program started while the file is open.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w");
    // Until fdopen succeeds the descriptor still belongs to this function; afterwards fclose on
    // the stream closes both.
    if (!file) close(fd);
    return file;
}

// What a print cut at the page's printable edge, gathered from the pages'
// notes: the columns and rows (each by sheet) that reached past it with a
// cell's contents, the room on paper the first of each had, and the charts
// (their covered ranges) cut there, which no page shows whole.
struct PrintCuts {
    // Each pair is sheet, then line number. The set drops repeats from several pages and keeps the
    // pairs sorted, which cut_lines_text needs to find its runs.
    std::set<std::pair<int, int>> rows, columns;
    double row_room = 0, column_room = 0;
    std::vector<RangeRef> charts;

    // Sorts the notes into the three groups. A note about a chart goes only to the charts, even
    // when it also carries a row or a column, and an ordinary note can add both a row and a
    // column.
    explicit PrintCuts(const std::vector<PrintCut>& noted) {
        for (const PrintCut& cut : noted) {
            if (cut.column >= 0 && !cut.chart) {
                // Must be tested before the insert, so that the room kept is that of the first cut
                // noted and not of the last.
                if (columns.empty()) column_room = cut.column_room;
                columns.insert({cut.sheet, cut.column});
            }
            if (cut.row > 0 && !cut.chart) {
                if (rows.empty()) row_room = cut.row_room;
                rows.insert({cut.sheet, cut.row});
            }
            // Two notes are the same chart when sheet and top left cell agree; a chart cut on
            // several pages is then reported once.
            auto same = [&](const RangeRef& r) {
                return r.sheet1 == cut.covered.sheet1 && r.row1 == cut.covered.row1 && r.col1 == cut.covered.col1;
            };
            if (cut.chart && std::none_of(charts.begin(), charts.end(), same)) charts.push_back(cut.covered);
        }
    }
    bool any() const { return !rows.empty() || !columns.empty() || !charts.empty(); }
};

// The lines of the list as runs ("A..H, K"), each sheet but the current one
// named before its first run; at most eight runs, then "...".
template <typename Name>
std::string cut_lines_text(int workbook, const std::set<std::pair<int, int>>& lines, int current_sheet, Name name) {
    // Walks the sorted pairs and joins neighbours on one sheet. Rows 1, 2, 3 and 5 come out as
    // "1..3, 5".
    std::string text;
    int runs = 0, sheet = 0;
    for (auto at = lines.begin(); at != lines.end();) {
        auto last = at;
        // Extends the run while the next pair is on the same sheet and exactly one line further.
        while (std::next(last) != lines.end() && std::next(last)->first == at->first &&
               std::next(last)->second == last->second + 1)
            ++last;
        // The count is compared before it is raised, so the ninth run is the one that ends the
        // text.
        if (runs++ == 8) return text + ", ...";
        if (!text.empty()) text += ", ";
        // Starting from sheet 0 makes the first run enter here. A prefix is written once per
        // sheet, so later runs on that sheet follow without it.
        if (at->first != sheet) {
            sheet = at->first;
            char prefix[512];
            if (sheet != current_sheet && sheet_prefix_text(workbook, sheet, prefix, sizeof prefix)) text += prefix;
        }
        text += name(at->second);
        if (last != at) text += ".." + name(last->second);
        at = std::next(last);
    }
    return text;
}

// What the print cut, for its closing message: "; " and each part.
std::string cut_text(int workbook, const PrintCuts& cuts, int units) {
    // Lines and charts on the sheet now in view are named without their sheet.
    const int current = active_view_sheet(workbook);
    std::string text;
    char room[64], part[256];
    if (!cuts.columns.empty()) {
        format_length_in_unit(room, sizeof room, static_cast<float>(cuts.column_room), units);
        expand_message(part, sizeof part, PRINT_COLUMNS_CUT, room, 0);
        text += std::string("; ") + part + " " +
                cut_lines_text(workbook, cuts.columns, current, [](int column) {
                    const char* letters = column_letters(column);
                    return std::string(letters ? letters : "");
                });
    }
    if (!cuts.rows.empty()) {
        format_length_in_unit(room, sizeof room, static_cast<float>(cuts.row_room), units);
        expand_message(part, sizeof part, PRINT_ROWS_CUT, room, 0);
        text += std::string("; ") + part + " " +
                cut_lines_text(workbook, cuts.rows, current, [](int row) { return std::to_string(row); });
    }
    if (!cuts.charts.empty()) {
        text += std::string("; ") + message_text(PRINT_CHARTS_CUT);
        for (size_t i = 0; i < cuts.charts.size(); ++i) {
            // The ninth chart is replaced by the dots, the same limit as for the runs of rows and
            // columns.
            if (i == 8) {
                text += ", ...";
                break;
            }
            const char* covered = range_text(workbook, cuts.charts[i], current);
            text += std::string(i ? ", " : " ") + (covered ? covered : "");
        }
    }
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mapping tables

int print_line_style(int style) {
    // A style outside the table prints as 1, the same as style 2, and not as the 0 that several
    // entries hold.
    static const int table[8] = {0, 0, 1, 2, 5, 6, 8, 0};
    return style >= 0 && style < 8 ? table[style] : 1;
}

int print_line_width(int width) {
    // Width 5 maps to the smallest value, so the table does not rise throughout. A width outside
    // it takes 4, as width 0 does.
    static const int table[6] = {4, 5, 7, 9, 10, 1};
    return width >= 0 && width < 6 ? table[width] : 4;
}

int print_marker_symbol(int marker) {
    // The mapping cannot be reversed: markers 7 and 12 both give 21, and 5 and 18 both give 4.
    // Markers outside the table take 0.
    static const int table[19] = {0, 0, 1, 2, 3, 4, 5, 21, 6, 18, 24, 15, 21, 8, 9, 10, 11, 12, 4};
    return marker >= 0 && marker < 19 ? table[marker] : 0;
}

int print_fill_pattern(int index) {
    // Results lie in 1..69. Indexes 2 and 3 both give 2, index 70 gives 69, and whatever falls
    // outside the table gives 1.
    if (index == 0 || index == 1 || index == 71) return 1;
    if (index == 2) return 2;
    if (index >= 3 && index <= 70) return index - 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Fonts and patterns

int register_print_font(PrintJob* job, int family, int style, int size, int underline, int strike, int direction) {
    // A combination out of range takes number 0, which collect_print_fonts has given to the
    // default font by registering it first.
    if (family < 1 || family > 15 || style < 1 || style > 4 || size < 1 || size > 8 || underline < 1 ||
        underline > 3 || strike < 1 || strike > 2 || direction < 0 || direction > 2)
        return 0;
    // The table holds the list number plus one, so that 0 can mean "not used". A repeated
    // combination keeps its first number, and numbers follow the order of registration: the first
    // font stores 1 and returns 0.
    uint16_t& entry = job->font_usage[font_slot(family, style, size, underline, strike, direction)];
    if (!entry) entry = static_cast<uint16_t>(++job->font_count);
    return entry - 1;
}

int register_print_pattern(PrintJob* job, int pattern_number) {
    // Unlike fonts, patterns have no default entry to fall back on, so a number out of range is
    // answered with -1.
    if (pattern_number < 1 || pattern_number >= PRINT_PATTERN_NUMBERS) return -1;
    uint16_t& entry = job->pattern_usage[pattern_number];
    if (!entry) entry = static_cast<uint16_t>(++job->pattern_count);
    return entry - 1;
}

int print_font_index(const PrintJob* job, int family, int style, int size, int underline, int strike,
                     int direction) {
    // Looks up without registering, since the font list is fixed once the output is open. A
    // combination that was not registered prints in font 0, the default.
    if (family < 1 || family > 15 || style < 1 || style > 4 || size < 1 || size > 8 || underline < 1 ||
        underline > 3 || strike < 1 || strike > 2 || direction < 0 || direction > 2)
        return 0;
    const int entry = job->font_usage[font_slot(family, style, size, underline, strike, direction)];
    return entry ? entry - 1 : 0;
}

int print_pattern_index(const PrintJob* job, int pattern_number) {
    if (pattern_number < 1 || pattern_number >= PRINT_PATTERN_NUMBERS) return -1;
    // An unregistered pattern holds 0 here, so the subtraction gives the same -1 as a number out
    // of range.
    return job->pattern_usage[pattern_number] - 1;
}

// Registers the fonts and patterns of the cells in a range over all its sheets. print_range calls
// this through collect_print_fonts, for the body and for the title ranges that are set.
void number_range_fonts(int workbook, PrintJob* job, RangeRef range) {
    RangeIterator iterator;
    init_range_iterator(workbook, range.row1, range.row2, range_columns_word(range),
                        make_sheets_word(range_sheet1(range), range_sheet2(range)), &iterator, POOLS_ALL_BUT_FORMAT);
    while (CellRecord* cell = next_range_cell(&iterator)) {
        const int sheet = cell->sheet, row = cell->row, column = cell->column;
        // An alias cell shows the text of another cell, so it is the master's attributes that
        // count and not its own.
        if (cell_kind(cell) == CELL_ALIAS) {
            // The master of a spilled text may lie outside the range: its
            // font and pattern print here too.
            int master_row = row, master_column = column;
            alias_master_position(cell, &master_row, &master_column);
            CellRecord* master = find_cell(workbook, sheet, master_row, master_column);
            // A master that cannot be found, or that is itself an alias, is skipped; the walk goes
            // one step and follows no chains.
            if (master && cell_kind(master) != CELL_ALIAS) register_cell(workbook, job, master, sheet, master_row,
                                                                          master_column);
            continue;
        }
        register_cell(workbook, job, cell, sheet, row, column);
    }
}

void number_overlay_fonts(int workbook, PrintJob* job, int sheet) {
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    for (Overlay* o = book->overlays; o; o = o->next) {
        // Sheet 0 takes the overlays of every sheet. Otherwise an overlay counts when it lies on
        // the sheet or is flagged to show on all sheets.
        if (sheet && o->sheet != sheet && !(o->flags & OVERLAY_ALL_SHEETS)) continue;
        if (o->kind == OVERLAY_RECTANGLE || o->kind == OVERLAY_OVAL) {
            if (o->shape.pattern >= 2) register_print_pattern(job, print_fill_pattern(pattern_stipple_index(o->shape.pattern)));
        } else if (o->kind == OVERLAY_TEXT) {
            // The font byte holds the family in its low four bits and the size above them: 0x32 is
            // family 2, size 3. Clamping turns a family or size of 0 into 1, so the registration
            // below is not refused.
            const int family = clamp(o->text.font & 0x0f, 1, 15);
            const int size = clamp(o->text.font >> 4, 1, 8);
            const int style = clamp(o->text.style & 0x07, 1, 4);
            register_print_font(job, family, style, size, 1, 1, 0);
        }
    }
}

void load_print_colour_table(PrintJob* job) {
    // Starts at 1, so entry 0 of the table is not written here.
    for (int i = 1; i < 64; ++i) {
        int red = 0, green = 0, blue = 0;
        palette_color(0, i, &red, &green, &blue);
        job->colour_table[i][0] = static_cast<uint16_t>(red);
        job->colour_table[i][1] = static_cast<uint16_t>(green);
        job->colour_table[i][2] = static_cast<uint16_t>(blue);
    }
}

void collect_print_fonts(int workbook, const PrinterSettings* settings, PrintJob* job) {
    (void)settings;
    // Numbering starts afresh, so the numbers given out below match the lists that
    // build_print_font_list makes from these tables.
    memset(job->font_usage, 0, sizeof job->font_usage);
    memset(job->pattern_usage, 0, sizeof job->pattern_usage);
    job->font_count = 0;
    job->pattern_count = 0;
    // 1. The default font, then the heading font.
    CellAttributes defaults = {};
    apply_default_attributes(workbook, &defaults);
    const int family = clamp(defaults.font_family, 1, 15);
    const int style = clamp(defaults.font_style, 1, 4);
    const int size = clamp(defaults.font_size, 1, 8);
    // Must be the first registration. Number 0 is what the header, the footer, the measuring of
    // char_unit and every failed font lookup rely on.
    register_print_font(job, family, style, size, 1, 1, 0);
    job->heading_font = 0;
    // When the default font is already bold, the headings share its number 0 and no second entry
    // is made.
    if (job->page.headings_switch && style != FONT_STYLE_BOLD)
        job->heading_font = register_print_font(job, family, FONT_STYLE_BOLD, size, 1, 1, 0);
    // 2.
    number_range_fonts(workbook, job, job->range);
    if (job->has_title_rows) {
        number_range_fonts(workbook, job, job->title_rows);
        // The corner, where title rows and title columns cross, is numbered as a range of its own
        // because its cells can lie outside the body. print_range sets it only when both kinds of
        // title exist.
        if (job->has_title_columns) number_range_fonts(workbook, job, job->corner);
    }
    if (job->has_title_columns) number_range_fonts(workbook, job, job->title_columns);
    // 3.
    for (int sheet = range_sheet1(job->range); sheet <= range_sheet2(job->range); ++sheet)
        number_overlay_fonts(workbook, job, sheet);
    // 4. Range attributes' fill patterns.
    Workbook* book = workbook_by_number(workbook);
    // Needs a valid workbook number; print_range has checked it before calling.
    for (RangeAttributes* r = book->range_attributes[RANGE_PATTERN].head; r; r = r->next) {
        // Compared with the body range alone, not with the title ranges.
        if (!ranges_intersect(r->range, job->range)) continue;
        uint16_t pattern = 0;
        // The pattern is two bytes at offset 2 of the payload; memcpy reads them whatever their
        // alignment.
        memcpy(&pattern, r->payload + 2, sizeof pattern);
        if (pattern > 1) register_print_pattern(job, print_fill_pattern(pattern_stipple_index(pattern)));
    }
}

void build_print_font_list(PrintJob* job) {
    // Worked out once per size, before the six nested loops that visit all 8640 combinations.
    int sizes[9] = {};
    for (int s = 1; s <= 8; ++s) sizes[s] = point_size_of(s);
    // Indexed by style, with entry 0 unused: style 2 gets the heavier weight, 3 the slant and 4
    // both.
    static const int weights[5] = {4, 4, 7, 4, 7};
    static const int slants[5] = {0, 0, 0, 1, 1};
    static const int directions[3] = {1, 2, 4};
    // The list gets exactly font_count places, so no font may be registered after this; a later
    // number would point past its end.
    job->fonts = new_output_font_list(job->font_count);
    for (int family = 1; family <= 15; ++family)
        for (int style = 1; style <= 4; ++style)
            for (int size = 1; size <= 8; ++size)
                for (int underline = 1; underline <= 3; ++underline)
                    for (int strike = 1; strike <= 2; ++strike)
                        for (int direction = 0; direction <= 2; ++direction) {
                            const int entry = job->font_usage[font_slot(family, style, size, underline, strike,
                                                                        direction)];
                            if (!entry) continue;
                            // The stored number minus one is the place in the list, which puts the
                            // fonts in the order of registration and not in the order of these
                            // loops.
                            OutputFont* font = &job->fonts->items[entry - 1];
                            // A user family without metrics prints in the
                            // default family, in its style.
                            const char* name = print_family_name(family);
                            if (!name) name = print_family_name(clamp(settings_record()->cellFontFamily, 1, 8));
                            if (!name) name = "Helvetica";
                            font->family = name;
                            font->size = sizes[size];
                            font->weight = weights[style];
                            font->slant = slants[style];
                            // Underline and strike count from 1 in the attributes and from 0 in
                            // the output font.
                            font->underline = underline - 1;
                            font->strike_through = strike - 1;
                            font->direction = directions[direction];
                        }
    job->patterns = new_output_pattern_list(job->pattern_count);
    for (int number = 1; number < PRINT_PATTERN_NUMBERS; ++number)
        if (job->pattern_usage[number]) job->patterns->entries[job->pattern_usage[number] - 1] = number;
}

void free_print_font_list(PrintJob* job) {
    // In print_range this comes after output_close, or after an output_open that failed, because
    // the context was opened with these lists.
    free_output_font_list(job->fonts);
    free_output_pattern_list(job->patterns);
    job->fonts = nullptr;
    job->patterns = nullptr;
}

// ---------------------------------------------------------------------------
// Scale, titles and page fitting

void compute_print_scale(PrintJob* job, int sheet) {
    if (job->text_output) {
        job->scale = 1;
        return;
    }
    // A scale of 0 or less (or none at all) prints at 100 %.
    job->scale = job->page.scale > 0 && std::isfinite(job->page.scale) ? job->page.scale / 100.0 : 1.0;
    const int mode = job->page.shrink_mode;
    double vertical = 1, horizontal = 1;
    // Heights are summed over the whole body, titles and headings, in unscaled points, and
    // compared with the room between the margins. Modes 3 and 4 fit the height, 2 and 4 the width.
    if (mode == 3 || mode == 4) {
        double needed = job->top_heading;
        if (job->has_title_rows)
            for (int r = job->title_rows.row1; r <= job->title_rows.row2; ++r) needed += row_size(job, sheet, r);
        for (int r = job->range.row1; r <= job->range.row2; ++r) needed += row_size(job, sheet, r);
        const double available = job->page_height - job->top_margin - job->bottom_margin;
        // The added 1 leaves the result slightly under an exact fit. With 999 points needed and
        // 500 available the factor is 500/1000 = 0.5; content that already fits keeps the factor 1
        // and is not enlarged.
        if (needed > available) vertical = available / (needed + 1);
    }
    if (mode == 2 || mode == 4) {
        double needed = job->left_heading;
        if (job->has_title_columns)
            for (int c = job->title_columns.col1; c <= job->title_columns.col2; ++c)
                needed += column_size(job, sheet, c);
        for (int c = job->range.col1; c <= job->range.col2; ++c) needed += column_size(job, sheet, c);
        const double available = job->page_width - job->left_margin - job->right_margin;
        if (needed > available) horizontal = available / (needed + 1);
    }
    // The fit is multiplied onto the user's scale and does not replace it: 80 % with a factor of
    // 0.5 prints at 40 %.
    if (mode == 2) job->scale *= horizontal;
    if (mode == 3) job->scale *= vertical;
    // One factor serves both directions, so the tighter one decides and proportions are kept.
    if (mode == 4) job->scale *= std::min(horizontal, vertical);
}

void measure_top_title_rows(PrintJob* job, int sheet) {
    // Cleared before the early return, so a job without title rows holds empty lists and a height
    // of 0 that the fitting can add as it is.
    job->title_row_heights.clear();
    job->title_row_positions.clear();
    job->title_line_counts.clear();
    job->title_rows_height = 0;
    if (!job->has_title_rows) return;
    // Positions include the heading strip but title_rows_height does not; fit_page_rows adds
    // top_heading itself. Adding it here too would count it twice.
    double position = job->text_output ? 0 : job->top_heading;
    for (int r = job->title_rows.row1; r <= job->title_rows.row2; ++r) {
        const double h = row_size(job, sheet, r);
        job->title_row_positions.push_back(position);
        job->title_row_heights.push_back(h);
        // Passed to format_range_as_text by print_text_page, in step with the title rows.
        if (job->text_output) job->title_line_counts.push_back(static_cast<int>(h));
        position += h;
        job->title_rows_height += h;
    }
}

void measure_left_title_columns(PrintJob* job, int sheet) {
    job->title_column_widths.clear();
    job->title_column_positions.clear();
    job->title_columns_width = 0;
    if (!job->has_title_columns) return;
    // As for the title rows: positions start after the heading strip, and the summed width leaves
    // it out.
    double position = job->text_output ? 0 : job->left_heading;
    for (int c = job->title_columns.col1; c <= job->title_columns.col2; ++c) {
        const double w = column_size(job, sheet, c);
        job->title_column_positions.push_back(position);
        job->title_column_widths.push_back(w);
        position += w;
        job->title_columns_width += w;
    }
}

// Puts rows on the page from first_row until one no longer fits, a page break comes or the range
// ends, and returns the last row taken. Also fills the row positions, heights and line counts that
// the page printers use, and sets page_y. Needs the scale and the title heights of the same sheet.
int fit_page_rows(PrintJob* job, int sheet, int first_row) {
    double available = job->page_height - job->top_margin - job->bottom_margin;
    // Row heights are unscaled, so the page is enlarged instead. A 792 point page with 36 point
    // margins at scale 0.5 offers 720/0.5 = 1440 points; after a 16 point heading that holds 118
    // rows of 12 points.
    if (!job->text_output) available /= job->scale;
    double running = job->text_output ? job->title_rows_height : job->top_heading + job->title_rows_height;
    job->row_heights.clear();
    job->row_positions.clear();
    job->body_line_counts.clear();
    int row = first_row;
    while (row <= job->range.row2 && row <= LAST_ROW) {
        const double h = row_size(job, sheet, row);
        // The first row is taken even when it is taller than the page; otherwise print_range would
        // get the same row back and never move on. A row that fits exactly stays on the page.
        if (running + h > available && row != first_row) break;
        job->row_positions.push_back(running);
        job->row_heights.push_back(h);
        if (job->text_output) job->body_line_counts.push_back(static_cast<int>(h));
        running += h;
        ++row;
        // Tested after the step, so a break belongs to the row that starts the new page. A break
        // on first_row itself is not looked at, which would otherwise end the page before it
        // began.
        if (row <= LAST_ROW && row_page_break(job->workbook, sheet, row)) break;
    }
    // Centred by what the page holds.
    const int centre = job->page.center_mode;
    // running times scale is the height on paper. Centring uses the full page and not the room
    // between the margins: 400 points on a 792 point page start 196 from the top.
    job->page_y = (centre == 3 || centre == 4) ? (job->page_height - running * job->scale) / 2 : job->top_margin;
    return row - 1;
}

// The same walk as fit_page_rows, for columns: at least one column is taken, a break counts before
// its column, and page_x is set by the margin or by centring.
int fit_page_columns(PrintJob* job, int sheet, int first_column) {
    double available = job->page_width - job->left_margin - job->right_margin;
    if (!job->text_output) available /= job->scale;
    double running = job->text_output ? job->title_columns_width : job->left_heading + job->title_columns_width;
    job->column_widths.clear();
    job->column_positions.clear();
    int column = first_column;
    while (column <= job->range.col2 && column <= LAST_COLUMN) {
        const double w = column_size(job, sheet, column);
        if (running + w > available && column != first_column) break;
        job->column_positions.push_back(running);
        job->column_widths.push_back(w);
        running += w;
        ++column;
        if (column <= LAST_COLUMN && column_page_break(job->workbook, sheet, column)) break;
    }
    const int centre = job->page.center_mode;
    job->page_x = (centre == 2 || centre == 4) ? (job->page_width - running * job->scale) / 2 : job->left_margin;
    return column - 1;
}

// ---------------------------------------------------------------------------
// Header and footer

void format_print_header(char* out, size_t size, const char* title, const struct tm* when) {
    const Settings* s = settings_record();
    // The day and month index arrays of names, so they are held within 7 and 12 entries.
    const char* day = s->longDayName[clamp(when->tm_wday, 0, 6)];
    const char* month = s->longMonthName[clamp(when->tm_mon, 0, 11)];
    // A null title prints as the untitled text. tm_year counts from 1900, hence the sum; a line
    // longer than the buffer is cut.
    snprintf(out, size, "%s    %02d:%02d:%02d  %s, %s %d, %4d", title ? title : message_text(UNTITLED_MSG),
             when->tm_hour, when->tm_min, when->tm_sec, day ? day : "", month ? month : "", when->tm_mday,
             when->tm_year + 1900);
}

void format_page_number(char* out, size_t size, const char* format, int band, int page) {
    if (!size) return;
    std::string text;
    int used = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        // The format comes from the settings, so it is scanned by hand and not given to printf,
        // where a stray "%s" would read an argument that does not exist. The first "%d" takes the
        // band and the second the page, so "Page %d-%d" with 2 and 3 gives "Page 2-3"; a third
        // stays as written.
        if (p[0] == '%' && p[1] == 'd' && used < 2) {
            text += std::to_string(used == 0 ? band : page);
            ++used;
            ++p;
        } else {
            text += *p;
        }
    }
    snprintf(out, size, "%s", text.c_str());
}

// ---------------------------------------------------------------------------
// Pages

void print_text_page(PrintJob* job, int sheet) {
    FILE* file = job->text_file;
    const int width = static_cast<int>(job->page_width);
    int lines = 0;
    if (job->page.header_switch) {
        // Pushes the header to the right edge of the page. When the line is wider than the page
        // the count is negative, write_spaces writes nothing and the header starts at the left.
        write_spaces(file, width - static_cast<int>(strlen(job->page.header_line)));
        fputs(job->page.header_line, file);
    }
    // The first of these line feeds ends the header's line, so the header takes up part of the top
    // margin and adds no line to the page.
    for (int i = 0; i < static_cast<int>(job->page_y); ++i, ++lines) putc('\n', file);

    RangeRef page = job->range;
    // Narrows the body range to this page's block and to the one sheet, keeping the flag bits of
    // the sheet words.
    page.row1 = job->first_row;
    page.row2 = job->last_row;
    page.col1 = static_cast<uint16_t>(job->first_column);
    page.col2 = static_cast<uint16_t>(job->last_column);
    page.sheet1 = static_cast<uint16_t>((page.sheet1 & ~RANGE_SHEET_MASK) | sheet);
    page.sheet2 = static_cast<uint16_t>((page.sheet2 & ~RANGE_SHEET_MASK) | sheet);
    RangeRef title_columns = job->title_columns;
    TextTitleRows title_rows = {job->title_rows.row1, job->title_rows.row2};
    char* text = format_range_as_text(job->workbook, page, job->has_title_columns ? &title_columns : nullptr,
                                      job->has_title_rows ? &title_rows : nullptr,
                                      job->has_title_rows ? job->title_line_counts.data() : nullptr,
                                      job->body_line_counts.data());
    lines += write_indented(file, text ? text : "", static_cast<int>(job->page_x));
    QLfree(text);

    if (job->page.footer_switch) {
        format_page_number(job->page.footer_line, sizeof job->page.footer_line, job->footer_format, job->band,
                           job->band_pages);
        for (; lines < static_cast<int>(job->page_height) - 1; ++lines) putc('\n', file);
        // The footer ends before the right margin, while the header runs to the page edge.
        write_spaces(file, width - static_cast<int>(job->right_margin) - static_cast<int>(strlen(job->page.footer_line)));
        fputs(job->page.footer_line, file);
    }
    // The form feed ends the page with or without a footer, so the next page starts on new paper.
    putc('\f', file);
}

void print_postscript_page(PrintJob* job, int sheet) {
    GraphicsContext* c = job->context;
    output_begin_page(c);
    if (job->scale != 1) output_set_device_scale(c, job->scale, job->scale);
    // The y axis runs upwards from the foot of the page, so the distance from the top is
    // subtracted. The device scale is already in force, so the offsets are divided by it: with
    // page_y 36 on a 792 point page at scale 0.5 the origin is 756/0.5 = 1512, which lands at 756
    // on paper.
    output_set_origin(c, job->page_x / job->scale, (job->page_height - job->page_y) / job->scale);
    output_set_scale(c, 1, 1);

    // The order is what lies over what: grid and borders cover the cell contents, overlays come on
    // top of them, and the heading frame is last.
    print_page_contents(job->workbook, job, sheet);
    print_page_grid(job->workbook, job, sheet);
    print_page_borders(job->workbook, job, sheet);
    if (sheet_overlays_printed(job->workbook, sheet)) print_page_overlays(job->workbook, job, sheet);
    if (job->page.headings_switch) print_page_frame(job->workbook, job, sheet);

    // Back to plain page points with the origin at the lower left, so that header and footer keep
    // their size and place whatever the scale.
    if (job->scale != 1) output_reset_device_scale(c);
    output_set_origin(c, 0, 0);
    output_set_scale(c, 1, 1);
    if (job->page.header_switch) {
        output_set_font(c, 0);
        output_set_color(c, 0);
        const double w = output_text_width(c, job->page.header_line);
        const double a = output_text_ascent(c, job->page.header_line);
        // Right aligned inside the margin, with the baseline 2.5 ascents below the top edge: 25
        // points for an ascent of 10. The width is measured in the font set above, so the font
        // must be set first.
        output_move_to(c, job->page_width - job->right_margin - w, job->page_height - 2.5 * a);
        output_draw_text(c, job->page.header_line);
    }
    if (job->page.footer_switch) {
        output_set_font(c, 0);
        output_set_color(c, 0);
        // Formatted anew for each page because the numbers change, and before the width is
        // measured for right alignment.
        format_page_number(job->page.footer_line, sizeof job->page.footer_line, job->footer_format, job->band,
                           job->band_pages);
        const double w = output_text_width(c, job->page.footer_line);
        const double a = output_text_ascent(c, job->page.footer_line);
        output_move_to(c, job->page_width - job->right_margin - w, job->bottom_margin - a);
        output_draw_text(c, job->page.footer_line);
    }
    output_end_page(c);
}

// ---------------------------------------------------------------------------
// The print command

namespace {

// The print command for the eye: "%s" replaced by the file's name, "%%" by
// "%".
std::string command_with_path(const char* command, const char* path) {
    // Used only for messages. The command that runs is built separately in run_print_command,
    // where the path is not pasted into the text.
    std::string shown;
    for (const char* p = command; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == '%')) {
            shown += p[1] == 's' ? path_text(path) : "%";
            ++p;
        } else {
            shown += *p;
        }
    }
    return shown;
}

}  // namespace

int make_print_temporary(char* path, size_t size) {
    char name[] = "/tmp/qellprintXXXXXX";
    // Checked before the file is created, so a buffer that is too short leaves no file behind
    // whose name the caller could not hold.
    if (size < sizeof name) return -1;
    const int fd = mkstemp(name);
    if (fd >= 0) snprintf(path, size, "%s", name);
    // The file is already open and the caller owns the descriptor. On failure the result is -1 and
    // path keeps its contents.
    return fd;
}

int run_print_command(int workbook, const PrinterSettings* settings, int use_second_path) {
    const char* path = use_second_path ? settings->second_output_path : settings->output_path;
    // The path is the shell's $1, never part of the command text.
    std::string command;
    // "lp -c %s" becomes lp -c "$1". The quotes make the shell pass the path as one word, so
    // spaces or shell characters in a file name are not interpreted. "%%" gives a single percent
    // sign and any other percent sign stays.
    for (const char* p = settings->print_command; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            command += "\"$1\"";
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            command += '%';
            ++p;
        } else {
            command += *p;
        }
    }
    // With sh -c, the first argument after the command text becomes $0 and the next one $1; the
    // second "sh" fills $0 so that the path lands in $1.
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(),
                          const_cast<char*>("sh"), const_cast<char*>(path), nullptr};
    pid_t pid = 0;
    int status = -1;
    int result = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0) {
        // A signal can interrupt the wait, which is then repeated. The caller is held up until the
        // shell ends, and print_range counts on this when it removes the temporary file
        // afterwards.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // An ordinary exit gives its status; an end by signal gives 128 plus the signal number, as
        // shells report it, so signal 9 gives 137. The -1 set above remains only when the shell
        // could not be started.
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    if (result != 0) {
        // The report names the command as it ran, with the file in place of
        // %s, and says what the shell's status means where it can.
        const std::string shown = command_with_path(settings->print_command, path);
        char detail[1200];
        if (result < 0)
            snprintf(detail, sizeof detail, "%s: cannot run /bin/sh", shown.c_str());
        else if (result == 127)
            snprintf(detail, sizeof detail, "%s: command not found (exit status 127)", shown.c_str());
        else if (result == 126)
            snprintf(detail, sizeof detail, "%s: command cannot be run (exit status 126)", shown.c_str());
        else
            snprintf(detail, sizeof detail, "%s: exit status %d", shown.c_str(), result);
        refuse_print(workbook, 50, UNKNOWN_ERROR, detail);
    }
    return result;
}

// ---------------------------------------------------------------------------
// The engine

void print_range(PrintRequest request) {
    const int workbook = request.workbook;
    Workbook* book = workbook_by_number(workbook);
    if (!book) return;
    PrinterSettings* printer = &request.printer;
    auto* job = new PrintJob();
    job->workbook = workbook;
    job->text_output = printer->output_type == 1;

    // 1.
    job->footer_format = settings_record()->pageNumberText ? settings_record()->pageNumberText : "Page %d-%d";
    get_page_setup(workbook, &job->page);
    // A page that nothing can be printed on (settings read from a file or
    // the resources): the field is named and no file is made.
    char fault[512];
    if (page_settings_fault(&job->page, fault, sizeof fault) != PAGE_FIELD_NONE) {
        refuse_print(workbook, 50, QL3_OPT_BOUNDS, fault);
        delete job;
        return;
    }
    int portrait_height = 0, portrait_width = 0;
    page_size_points(&job->page, &portrait_height, &portrait_width);
    const bool landscape = job->page.orientation == 1;
    // Landscape swaps the sides, so 612 by 792 becomes 792 wide and 612 high. The portrait values
    // are kept because the PostScript output is told those together with the orientation.
    job->page_width = landscape ? portrait_height : portrait_width;
    job->page_height = landscape ? portrait_width : portrait_height;

    // 2.
    RangeRef range = request.range;
    normalize_range(&range);
    const int first_sheet = range_sheet1(range);
    // The rows repeated at the top are the column titles, the columns
    // repeated at the left the row titles.
    const int rows_read = parse_titles(workbook, job->page.column_titles, first_sheet, &job->title_rows);
    const int columns_read = parse_titles(workbook, job->page.row_titles, first_sheet, &job->title_columns);
    if (rows_read < 0 || columns_read < 0) {
        // A title text that no longer reads (its range name is gone): the
        // print would silently lose its titles.
        if (rows_read < 0)
            refuse_titles(workbook, COLUMN_TITLES_MSG, job->page.column_titles, "not a reference or range name");
        else
            refuse_titles(workbook, ROW_TITLES_MSG, job->page.row_titles, "not a reference or range name");
        delete job;
        return;
    }
    job->has_title_rows = rows_read;
    job->has_title_columns = columns_read;
    // 5. Nothing on a printed sheet: said, and no file is made.
    if (!clip_to_used_range(workbook, &range) || !range_prints_cells(workbook, range)) {
        refuse_print(workbook, SEVERITY_WARNING, PRINT_RANGE_EMPTY, nullptr);
        delete job;
        return;
    }
    // The body starts after the titles. Titles that take every row (or
    // column) of the range leave nothing to print below (or beside) them.
    {
        // The range is cut by the rows alone, by the columns alone and by both. When the last
        // leaves nothing to print, the first two tell which title field to name in the report.
        const RangeRef rows_cut = job->has_title_rows ? below_title_rows(range, job->title_rows) : range;
        const RangeRef columns_cut =
            job->has_title_columns ? beside_title_columns(range, job->title_columns) : range;
        RangeRef body = job->has_title_columns ? beside_title_columns(rows_cut, job->title_columns) : rows_cut;
        if (!range_prints_cells(workbook, body)) {
            const bool rows_empty = !range_prints_cells(workbook, rows_cut);
            const bool columns_empty = !range_prints_cells(workbook, columns_cut);
            if (rows_empty && !columns_empty) {
                refuse_titles(workbook, COLUMN_TITLES_MSG, job->page.column_titles,
                              "the rows repeated at the top leave no row to print below them");
            } else if (columns_empty && !rows_empty) {
                refuse_titles(workbook, ROW_TITLES_MSG, job->page.row_titles,
                              "the columns repeated at the left leave no column to print beside them");
            } else {
                const std::string detail = std::string(message_text(ROW_TITLES_MSG)) + " " +
                                           title_text(job->page.row_titles) + " and " +
                                           message_text(COLUMN_TITLES_MSG) + " " +
                                           title_text(job->page.column_titles) +
                                           ": the titles leave no cell to print beside and below them";
                refuse_print(workbook, 50, BAD_RANGE, detail.c_str());
            }
            delete job;
            return;
        }
        // Clipped again because the rows and columns left after the titles may begin with unused
        // ones.
        clip_to_used_range(workbook, &body);
        range = body;
    }
    if (job->has_title_rows && job->has_title_columns) {
        // Rows and sheets come from the title rows, columns from the title columns.
        job->corner = job->title_rows;
        job->corner.col1 = job->title_columns.col1;
        job->corner.col2 = job->title_columns.col2;
    }

    // 3.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    format_print_header(job->page.header_line, sizeof job->page.header_line, request.title, &local);

    // From here on the job's range is the body without titles. The font numbering, the scale and
    // the fitting all read it, so it has to be set before them.
    job->range = range;

    // 4. A temporary file of our own when no path is set.
    bool temporary = false;
    int temporary_fd = -1;
    if (!printer->output_path[0]) {
        // The name made goes into output_path, so opening, the print command, the messages and the
        // removal below all use one path. When no file can be made the path stays empty and the
        // opening below fails with a report.
        temporary_fd = make_print_temporary(printer->output_path, sizeof printer->output_path);
        temporary = temporary_fd >= 0;
    }
    // A file this print makes goes again when the print stops before its
    // pages; a file that was there stays.
    struct stat before;
    // Must be found out before the output is opened, since opening creates the file and it would
    // then seem to have been there before.
    const bool made_here = temporary || stat(printer->output_path, &before) != 0;

    // 6.
    bool opened = false;
    if (!job->text_output) {
        load_print_colour_table(job);
        // Registration comes first, then the lists, then output_open, which is given them.
        collect_print_fonts(workbook, printer, job);
        build_print_font_list(job);
        // The temporary file is written through its own descriptor.
        FILE* stream = nullptr;
        if (temporary) {
            stream = fdopen(temporary_fd, "w");
            // The stream now owns the descriptor; -1 keeps the close below from closing it a
            // second time. When fdopen fails, that close releases it.
            if (stream) temporary_fd = -1;
        }
        opened = printer->output_path[0] && (!temporary || stream) &&
                 output_open(&job->context, "PostScript", 2, printer->output_path, job->fonts, job->patterns, 0, 0,
                             system_info_text(), stream) != 0;
        // After a failed output_open the stream is still held here and has to be closed.
        if (!opened && stream) fclose(stream);
        if (opened) {
            output_set_orientation(job->context, landscape ? 2 : 1);
            // Takes the portrait sides; the orientation set above accounts for the turn.
            output_set_page_size(job->context, portrait_width, portrait_height);
            output_set_option(job->context, PS_OPTION_PAGE_SETUP, printer->page_size_setup_disabled ? 0 : 1);
            // Font 0 has to be current before the "0" is measured, since its width becomes
            // char_unit, the unit of column widths and of the row number strip.
            output_set_font(job->context, 0);
            job->char_unit = output_text_width(job->context, "0");
            job->line_unit = point_size_of(clamp(settings_record()->cellFontSize, 1, 8));
        }
    } else {
        if (temporary) {
            job->text_file = fdopen(temporary_fd, "w");
            if (job->text_file) temporary_fd = -1;
        } else if (printer->output_path[0]) {
            job->text_file = open_text_output(printer->output_path);
        }
        opened = job->text_file != nullptr;
        // Text is laid out in whole characters and lines, so one unit is one character or line.
        job->char_unit = job->line_unit = 1;
    }
    if (temporary_fd >= 0) close(temporary_fd);
    if (!opened) {
        // The path is still needed for this message and for the unlink, both before the job is
        // deleted.
        refuse_print(workbook, 50, BAD_FILE_WRITE, path_text(printer->output_path).c_str());
        if (!job->text_output) free_print_font_list(job);
        if (temporary) unlink(printer->output_path);
        delete job;
        return;
    }

    // 7-9.
    if (job->text_output) {
        const double cpi = cpi_factor(printer->cpi_choice), lpi = lpi_factor(printer->lpi_choice);
        // Turns points into whole characters and lines: a width of 595 points at 0.166666667 gives
        // 99.17, cut to 99. From here on page_width and page_height no longer hold points in text
        // output.
        job->page_width = std::trunc(cpi * std::trunc(job->page_width));
        job->page_height = std::trunc(lpi * std::trunc(job->page_height));
        // The side margins get one character more than the truncated value: 36 points at 12 CPI
        // give 6 and then 7.
        job->left_margin = std::trunc(cpi * job->page.left_margin) + 1;
        job->right_margin = std::trunc(cpi * job->page.right_margin) + 1;
        job->top_margin = std::trunc(lpi * job->page.top_margin);
        job->bottom_margin = std::trunc(lpi * job->page.bottom_margin);
    } else {
        if (job->page.headings_switch) {
            // Room for the widest row number plus 4 points: 4 digits of 7 points each take 32. Has
            // to be set before compute_print_scale, which counts the headings into the space
            // needed.
            job->left_heading = job->char_unit * book->row_number_digits + 4;
            job->top_heading = job->line_unit + 4;
        }
        job->left_margin = job->page.left_margin;
        job->right_margin = job->page.right_margin;
        job->top_margin = job->page.top_margin;
        job->bottom_margin = job->page.bottom_margin;
    }

    // Titles that fill the page leave no room for the body: every page
    // would show the titles and nothing else. Checked on every sheet to be
    // printed before the first page.
    for (int sheet = range_sheet1(range); sheet <= range_sheet2(range); ++sheet) {
        if (!sheet_printed(workbook, sheet) || !sheet_holds_cells(job, sheet)) continue;
        compute_print_scale(job, sheet);
        measure_top_title_rows(job, sheet);
        measure_left_title_columns(job, sheet);
        double height = job->page_height - job->top_margin - job->bottom_margin;
        double width = job->page_width - job->left_margin - job->right_margin;
        if (!job->text_output) {
            // Title sizes are unscaled, so the room is brought to the same measure, as in the
            // fitting functions.
            height /= job->scale;
            width /= job->scale;
        }
        const double top = job->text_output ? 0 : job->top_heading;
        const double left = job->text_output ? 0 : job->left_heading;
        // Titles that fill the room exactly count as too tall as well, since no space would be
        // left for the body.
        const bool too_tall = job->has_title_rows && top + job->title_rows_height >= height;
        const bool too_wide = job->has_title_columns && left + job->title_columns_width >= width;
        // The row numbers and column letters alone can fill the page at a
        // large scale: no cell would print beside or below them.
        const bool headings_too_wide = !job->text_output && !too_wide && left >= width;
        const bool headings_too_tall = !job->text_output && !too_tall && top >= height;
        if (!too_tall && !too_wide && !headings_too_wide && !headings_too_tall) continue;
        if (too_tall) {
            refuse_titles(workbook, COLUMN_TITLES_MSG, job->page.column_titles,
                          "the rows repeated at the top are taller than the page");
        } else if (too_wide) {
            refuse_titles(workbook, ROW_TITLES_MSG, job->page.row_titles,
                          "the columns repeated at the left are wider than the page");
        } else {
            char detail[200];
            snprintf(detail, sizeof detail, "Shrink/Expand: at %g %%, the %s of Borders leave no room for a %s",
                     job->scale * 100, headings_too_wide ? "row numbers" : "column letters",
                     headings_too_wide ? "column on the page's width" : "row on the page's height");
            refuse_print(workbook, 50, QL3_OPT_BOUNDS, detail);
        }
        // The output is closed before its font lists are freed and before the job that holds both
        // is deleted.
        if (!job->text_output) {
            output_close(job->context);
            free_print_font_list(job);
        } else {
            fclose(job->text_file);
        }
        delete job;
        if (made_here) unlink(printer->output_path);
        return;
    }

    // 10. Across, then down, then by sheet.
    for (int sheet = range_sheet1(range); sheet <= range_sheet2(range); ++sheet) {
        // The same test as in the check above, so no sheet gets printed that was not checked.
        if (!sheet_printed(workbook, sheet) || !sheet_holds_cells(job, sheet)) continue;
        // Bands, the rows of pages across the range, are numbered from 1 again on every sheet.
        job->band = 1;
        // Worked out again for this sheet, because the check above left the values of the last
        // sheet it measured.
        compute_print_scale(job, sheet);
        measure_top_title_rows(job, sheet);
        measure_left_title_columns(job, sheet);
        // Each pass prints one band: rows are fitted once and every page across shows those same
        // rows. Two bands three pages wide give six pages, the first three from the first band.
        for (int row = range.row1; row <= range.row2; ++job->band) {
            job->first_row = row;
            job->last_row = std::min(fit_page_rows(job, sheet, row), static_cast<int>(range.row2));
            job->band_pages = 0;
            // The vertical offset of this band, kept while its columns are fitted.
            const double band_y = job->page_y;
            for (int column = range.col1; column <= range.col2; ++job->band_pages) {
                job->first_column = column;
                job->last_column = std::min(fit_page_columns(job, sheet, column), static_cast<int>(range.col2));
                job->page_y = band_y;
                if (job->text_output)
                    print_text_page(job, sheet);
                else
                    print_postscript_page(job, sheet);
                ++job->pages;
                // At least one column was taken, so the loop moves on; the row below advances in
                // the same way.
                column = job->last_column + 1;
            }
            row = job->last_row + 1;
        }
    }
    // Never "complete" over cells cut at the page's edge: what was cut is
    // said instead.
    const PrintCuts cuts(job->cuts);
    const std::string cut = cuts.any() ? cut_text(workbook, cuts, job->page.units) : std::string();

    // 11.
    bool written = true;
    if (!job->text_output) {
        output_close(job->context);
        free_print_font_list(job);
    } else {
        // The page functions do not check their writes. The stream remembers an error, which
        // ferror reports here, and fflush forces out what is still buffered, so that a full disk
        // shows up now.
        written = fflush(job->text_file) == 0 && !ferror(job->text_file);
        // Closing can fail too, and that counts as a failed write. The stream is closed whatever
        // the checks before it found.
        if (fclose(job->text_file) != 0) written = false;
    }
    delete job;
    if (!written) {
        refuse_print(workbook, 50, BAD_FILE_WRITE, path_text(printer->output_path).c_str());
        if (temporary) unlink(printer->output_path);
        return;
    }

    // 12.
    int status = 0;
    // Destinations 0 and 2 run the command and 1 only writes the file. The output is closed by
    // now, so the command reads a complete file.
    if (printer->destination == 0 || printer->destination == 2) status = run_print_command(workbook, printer, 0);
    // Only the file made here goes; a file the user named stays.
    if (temporary) unlink(printer->output_path);

    // 13.
    if (printer->destination == 1) {
        // The file as the user named it, in the set of the program's texts.
        char line[700];
        expand_message(line, sizeof line, cut.empty() ? MSG_PRINT_DONE : MSG_PRINT_WRITTEN,
                       path_text(printer->output_path).c_str(), 0);
        set_message_line_format(workbook, "%s%s", line, cut.c_str());
    } else if (status == 0) {
        set_message_line_format(workbook, "%s%s", message_text(MSG_PRINT_QUEUED), cut.c_str());
    }
}
