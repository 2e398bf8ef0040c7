// The legacy file, line by line: the header, the sheet defaults, the view
// position, then either the column-width block and format lines (1.x,
// 2.0-2.5, 3.0) or the section lines up to a "!" line (2.6 and later 2.x,
// 3.1), and the cell lines to the end. Lines are read whole up to a limit,
// every number is clamped to what its field holds, and a line the format
// does not allow refuses the file, naming the line.
#include "fileio/legacy_reader.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/file_locale.h"
#include "fileio/legacy_codes.h"
#include "fileio/old_syntax.h"
#include "fileio/safe_file.h"
#include "formula/recalc.h"
#include "model/text_encoding.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/page_setup.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "model/view_services.h"
#include "model/wb_options.h"

namespace {

// The longest line read; a longer one refuses the file.
constexpr size_t LEGACY_LINE_MAX = 1 << 20;
// The legacy sheet had columns A..IV.
constexpr int LEGACY_COLUMNS = 256;
// Data sets that the chart lines of five values set.
constexpr int LEGACY_DATASETS = 5;
// Theta and phi of a surface lie within these bounds, else a quarter turn.
constexpr double THETA_LOW = 0.017453, THETA_HIGH = 1.553317;
// Pi / 4, or 45 degrees in radians, in the middle of the bounds above, which are about 1 and 89
// degrees. Phi takes it with a minus sign.
constexpr double DEFAULT_ANGLE = 0.7853982;

// END and TOO_LONG are kept apart because a file may end early at several places and still count
// as read, while an overlong line refuses it.
enum class Read { LINE, END, TOO_LONG };

// The state of one load, passed to all the line readers. The path and the view belong to the
// caller; load_v2_file opens the file and closes it again.
struct LegacyReader {
    int workbook = 0;
    // Where messages go; 0 sends them to the workbook being loaded.
    int report_workbook = 0;
    const char* path = nullptr;
    FILE* file = nullptr;
    LegacyViewState* view = nullptr;
    int line_number = 0;
    // The line at hand. The readers work on it in place, and refuse_line and unsupported_line
    // quote it, so it must hold the offending line when they are called.
    std::string line;
    // The version from the header. It decides the layout of the defaults line, the order of the
    // sections and the number of fields in a cell line.
    int major = 0;
    int minor = 0;

    // The chart the G lines go to: its slot (0 when none could be made),
    // whether an M line or a G line opened one, its legacy type (-1 until a
    // G:g:g line gives it), the data sets whose fill type said "no line",
    // and whether its title and axis labels have a first line yet.
    int graph = 0;
    // Set even when no slot could be had, so that the G lines after it are dropped quietly and do
    // not try to open another chart.
    bool chart_open = false;
    int legacy_type = -1;
    // Filled by the "f" line and read by the "l" line, so it takes effect when the fill types come
    // first.
    bool no_line[LEGACY_DATASETS] = {};
    bool title_started = false;
    // In the order x, y, z, the index that read_axis_line uses.
    bool label_started[3] = {};
    bool charts_full = false;
};

// True for 1.x, 2.0 to 2.5 and 3.0. It selects the column-width block in read_lines and the
// rewriting of operators in store_formula.
bool block_version(const LegacyReader& r) {
    return r.major == 1 || (r.major == 2 && r.minor <= 5) || (r.major == 3 && r.minor == 0);
}

// The line into r->line without its line end.
Read next_line(LegacyReader* r) {
    r->line.clear();
    int c = getc(r->file);
    // END is given only when no character is left. A last line without a line feed still comes
    // back as LINE, and the call after it gives END.
    if (c == EOF) return Read::END;
    ++r->line_number;
    while (c != EOF && c != '\n') {
        // The rest of an overlong line stays unread, so reading cannot go on after TOO_LONG; the
        // next call would start in the middle of the line.
        if (r->line.size() >= LEGACY_LINE_MAX) return Read::TOO_LONG;
        r->line.push_back(static_cast<char>(c));
        c = getc(r->file);
    }
    // Drops the carriage return of files with CR LF line ends, which would otherwise end up in
    // texts and make the last number of a line fail.
    if (!r->line.empty() && r->line.back() == '\r') r->line.pop_back();
    return Read::LINE;
}

// An empty line counts as blank too.
bool blank_line(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Gives at least one field, so fields[0] can be read without a check: "" gives one empty field and
// "a::b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

// A decimal integer taking the whole field (blanks around it allowed),
// clamped to what an int holds.
bool whole_int(const std::string& field, int* out) {
    const char* text = field.c_str();
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // On failure the output is left untouched. scan_ints relies on that, as its values are already
    // 0.
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    // strtol stops at the ends of long, so a string of too many digits also lands here. Half the
    // int range leaves room to add small steps to the value without overflow.
    if (value > INT_MAX / 2) value = INT_MAX / 2;
    if (value < INT_MIN / 2) value = INT_MIN / 2;
    *out = static_cast<int>(value);
    return true;
}

// A decimal number taking the whole field; an infinity or NaN is no number.
bool whole_double(const std::string& field, double* out) {
    // strtod expects the decimal point of the current locale, so it runs after load_v2_file has
    // entered the C locale. As with whole_int, a failure leaves the output as it was.
    const char* text = field.c_str();
    char* end = nullptr;
    double value = strtod(text, &end);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// The integers of the fields from first on, in order, as a scan reads them:
// the first field that is no number ends the scan and it and the fields
// after it count as 0.
std::vector<int> scan_ints(const std::vector<std::string>& fields, size_t first, size_t count) {
    // The result has count elements however short the line is, so callers index it without checks.
    // The fields "1", "x", "3" give 1, 0, 0.
    std::vector<int> values(count, 0);
    for (size_t i = 0; i < count && first + i < fields.size(); ++i)
        if (!whole_int(fields[first + i], &values[i])) break;
    return values;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }
// Converting a double beyond the range of float would be undefined, so it is cut to the largest
// float first.
float clamp_float(double value) {
    return static_cast<float>(value < -FLT_MAX ? -FLT_MAX : value > FLT_MAX ? FLT_MAX : value);
}
// Cuts off the fraction, so 12.9 gives 12, and limits the size before the conversion to int.
int points(double value) { return static_cast<int>(value < 0 ? 0 : value > 100000 ? 100000 : value); }

int report_target(const LegacyReader& r) { return r.report_workbook ? r.report_workbook : r.workbook; }

// A line the format does not allow: message 17 naming the line, in the
// error dialog.
int refuse_line(LegacyReader* r) {
    // Quotes at most 60 characters, so a line of a megabyte does not fill the dialog. The result
    // is 0 so that callers can return the call directly.
    const std::string detail = path_text(r->path) + ", line " + std::to_string(r->line_number) + ": " +
                               r->line.substr(0, 60);
    report_error(report_target(*r), 50, REPORT_DIALOG, "", V2_FORMAT_ERROR, detail.c_str());
    return 0;
}

// A section line this reader does not know: recorded, nothing shown.
void unsupported_line(const LegacyReader& r) {
    // Unlike a refusal this does not stop the load; the caller goes on to the next line.
    report_error(report_target(r), 50, REPORT_HOOK, "", UNSUPPORTED_OPTION, r.line.c_str());
}

// "<range> (<letter>:<places>[:<more>...])" taking the whole text, with the
// given count of fields in the parentheses.
bool parse_format_entry(const std::string& text, size_t field_count, std::string* range, int* letter,
                        std::vector<int>* numbers) {
    // With "A1:B5 (f:2)" and two fields, open is 5 and the text between the parentheses is the 3
    // characters from position 7, "f:2". That gives the letter 'f' and the numbers {2}.
    size_t open = text.find(" (");
    // The size test also keeps the subtraction of the lengths below from wrapping around.
    if (open == std::string::npos || open == 0 || text.size() < open + 3 || text.back() != ')') return false;
    *range = text.substr(0, open);
    // A blank inside the range part means the line is something else, and read_lines then takes it
    // as a cell line.
    if (range->find(' ') != std::string::npos) return false;
    std::vector<std::string> fields = split(text.substr(open + 2, text.size() - open - 3), ':');
    if (fields.size() != field_count || fields[0].size() != 1) return false;
    *letter = static_cast<unsigned char>(fields[0][0]);
    // Reset on each call, because read_section_line may try the same text twice with different
    // field counts.
    numbers->assign(field_count - 1, 0);
    for (size_t i = 1; i < field_count; ++i)
        if (!whole_int(fields[i], &(*numbers)[i - 1])) return false;
    return true;
}

// A range that does not parse is passed over without a message, and the load goes on.
void set_format_over(int workbook, const std::string& range_text_value, int letter, int places) {
    RangeRef range;
    if (!parse_range(workbook, range_text_value.c_str(), 1, &range)) return;
    set_range_format(workbook, range.row1, range.row2, range_columns_word(range), range_sheets_word(range),
                     legacy_format_code(letter), clamp_places(places), 1);
}

// ---- the header part ----

void apply_defaults(LegacyReader* r) {
    std::vector<std::string> fields = split(r->line, ':');
    // The first field is not used; the format letter stands in the second and the numbers start at
    // the third. Without a letter the value 0 leads to the default format.
    int letter = fields.size() > 1 && !fields[1].empty() ? static_cast<unsigned char>(fields[1][0]) : 0;
    int style = 0, places = 0, width = 0, recalc = 0, protection = 0, constraint = 0, auto_move = 0, grid = 0;
    // The number layout grew with the versions. Before 3.0 it is places, width, recalculation, and
    // from 2.x a constraint switch at v[5]. 3.0 puts a font style in front, which moves the rest
    // by one. 3.1 adds protection, auto-move and grid. Positions such as v[4] are read past
    // without being used.
    if (r->major < 3) {
        std::vector<int> v = scan_ints(fields, 2, 6);
        places = v[0], width = v[1], recalc = v[2];
        if (r->major == 2) constraint = v[5];
    } else if (r->minor == 0) {
        std::vector<int> v = scan_ints(fields, 2, 7);
        style = v[0], places = v[1], width = v[2], recalc = v[3], constraint = v[6];
    } else {
        std::vector<int> v = scan_ints(fields, 2, 10);
        style = v[0], places = v[1], width = v[2], recalc = v[3], protection = v[5];
        constraint = v[7], auto_move = v[8], grid = v[9];
    }
    const int workbook = r->workbook;
    // All settings are written whatever the version. Those its line does not carry are 0 here, so
    // a file before 3.1 turns the grid, auto-move and the protection level off.
    set_default_format(workbook, legacy_format_code(letter), clamp_places(places));
    set_default_column_width(workbook, legacy_column_width(width));
    set_recalc_mode(workbook, legacy_recalc_mode(recalc));
    set_constraint_checking(workbook, legacy_constraint_switch(constraint));
    set_grid_display(workbook, legacy_switch(grid));
    set_auto_move(workbook, legacy_switch(auto_move));
    set_default_font_style(workbook, legacy_font_style(style));
    set_protection_level(workbook, legacy_protection_level(protection));
}

// Only records the position; apply_legacy_view_state moves the view later. Rows count from 1 and
// columns from 0, so a missing row, read as 0, becomes 1. position_read tells that the other
// fields are meant to be used.
void read_position(LegacyReader* r) {
    std::vector<int> v = scan_ints(split(r->line, ':'), 0, 4);
    LegacyViewState* view = r->view;
    view->position_read = 1;
    view->cursor_row = clamp(v[0], 1, MAX_ROWS);
    view->cursor_column = clamp(v[1], 0, MAX_COLUMNS - 1);
    view->top_row = clamp(v[2], 1, MAX_ROWS);
    view->left_column = clamp(v[3], 0, MAX_COLUMNS - 1);
}

// The column-width block: "count:width" lines until the 256 legacy columns
// are covered. 1 when read, 0 after a refusal, -1 at the end of the file.
int read_width_block(LegacyReader* r) {
    int covered = 0;
    // A line "3:10" at the start sets columns 0 to 2 to 1057 hundredths and moves covered to 3.
    while (covered < LEGACY_COLUMNS) {
        Read got = next_line(r);
        if (got == Read::END) return -1;
        std::vector<std::string> fields = split(r->line, ':');
        int count = 0, width = 0;
        // A count below 1 is refused, which also guarantees that each accepted line brings the
        // loop nearer its end.
        if (got == Read::TOO_LONG || fields.size() != 2 || !whole_int(fields[0], &count) ||
            !whole_int(fields[1], &width) || count < 1)
            return refuse_line(r);
        // A width of 0 is stored as -1; the usual conversion would make 57 of it.
        const int stored = width == 0 ? -1 : legacy_column_width(width);
        // A count that reaches past the legacy sheet is cut: with 250 columns covered, a count of
        // 10 ends at 256.
        const int end = count > LEGACY_COLUMNS - covered ? LEGACY_COLUMNS : covered + count;
        for (int column = covered; column < end; ++column) set_column_width(r->workbook, 1, column, stored);
        covered = end;
    }
    return 1;
}

// ---- charts ----

void start_chart(LegacyReader* r, const char* name) {
    // The state of the previous chart is cleared before anything else, so its type, fill marks and
    // title lines cannot leak into this one. With graph at 0 the lines of this chart are skipped.
    r->graph = 0;
    r->chart_open = true;
    r->legacy_type = -1;
    for (bool& mark : r->no_line) mark = false;
    r->title_started = false;
    for (bool& started : r->label_started) started = false;
    // Once the slots have run out no further chart is tried, so the warning is given a single
    // time.
    if (r->charts_full) return;
    r->graph = new_graph(r->workbook);
    if (!r->graph) {
        // Every slot is taken: this chart and the ones after it are
        // skipped, reported once.
        r->charts_full = true;
        report_error(report_target(*r), SEVERITY_WARNING, REPORT_MESSAGE_LINE, "", QL3_BAD_GRAPH_INDEX, name);
        return;
    }
    set_graph_name(r->workbook, r->graph, name);
}

// Appends a line to a text of the chart: the first line alone, the next
// ones after a newline.
std::string joined(const char* old_text, bool* started, const std::string& line) {
    // The started mark is used and not a test for an empty text, so an empty first line counts: ""
    // followed by "b" gives "\nb". It also means that the first line replaces whatever text a new
    // chart already has.
    if (!*started) {
        *started = true;
        return line;
    }
    // The getter's result is guarded against null before it is made a string.
    return std::string(old_text ? old_text : "") + "\n" + line;
}

// Keeps the legacy type for the dataset lines that follow, then splits it up. Types 3 to 6 have a
// chart kind of their own. The others stay line charts, unlike in legacy_graph_kind, and types 1,
// 2 and 7 get their look from the settings of the first five data sets.
void set_chart_kind(LegacyReader* r, int type) {
    const int wb = r->workbook, g = r->graph;
    r->legacy_type = type;
    int kind = CHART_LINE;
    switch (type) {
        case 3: kind = CHART_PIE; break;
        case 4: kind = CHART_SURFACE; break;
        case 5: kind = CHART_CONTOUR; break;
        case 6: kind = CHART_POLAR; break;
        default: break;
    }
    set_graph_type(wb, g, kind);
    if (type == 4) set_graph_three_d(wb, g, 1);
    if (type == 5) set_graph_three_d(wb, g, 0);
    // For these four kinds the data sets are left as they are.
    if (type == 3 || type == 4 || type == 5 || type == 6) return;
    for (int i = 0; i < LEGACY_DATASETS; ++i) {
        // Type 2 uses segment type 2 and the others 0. Type 1 also sets the histogram flag; type 7
        // sets marker 7 and line style 1.
        set_dataset_segment_type(wb, g, i, type == 2 ? 2 : 0);
        if (type == 1) set_dataset_histogram(wb, g, i, 1);
        if (type == 7) {
            set_dataset_marker(wb, g, i, 7);
            set_dataset_line_style(wb, g, i, 1);
        }
    }
}

// The fields are chart type, title font style, shade type, live redraw, legend, theta and phi. The
// first five are scanned as integers and the two angles on their own as decimals.
void read_chart_header(LegacyReader* r, const std::vector<std::string>& fields) {
    const int wb = r->workbook, g = r->graph;
    std::vector<int> v = scan_ints(fields, 0, 5);
    double theta = 0, phi = 0;
    if (fields.size() > 5) whole_double(fields[5], &theta);
    if (fields.size() > 6) whole_double(fields[6], &phi);
    // Sets legacy_type, which decides how the later "m", "x" and "y" lines are read, so a chart's
    // header line has to come before them.
    set_chart_kind(r, v[0]);
    set_graph_title_font_style(wb, g, legacy_font_style(v[1]));
    for (int i = 0; i < LEGACY_DATASETS; ++i) set_dataset_shade_type(wb, g, i, clamp(v[2], 0, 2));
    set_graph_live_redraw(wb, g, legacy_switch(v[3]));
    set_graph_legend(wb, g, legacy_switch(v[4]));
    // An angle that is missing or no number stays 0, which lies outside both bounds, and so takes
    // the default as well. Phi is held to the same bounds mirrored below zero.
    set_graph_theta(wb, g, static_cast<float>(theta >= THETA_LOW && theta <= THETA_HIGH ? theta : DEFAULT_ANGLE));
    set_graph_phi(wb, g, static_cast<float>(phi >= -THETA_HIGH && phi <= -THETA_LOW ? phi : -DEFAULT_ANGLE));
}

// The range text moved by rows (a one-row range) or columns (any other):
// empty when it does not parse or the move leaves the sheet.
std::string moved_range(int workbook, const std::string& text, int step) {
    RangeRef range;
    if (!parse_range(workbook, text.c_str(), 1, &range)) return "";
    // A3:F3 with step 1 becomes A4:F4, and B1:B5 becomes C1:C5. A single cell has one row and
    // therefore moves by rows.
    if (range.row1 == range.row2) {
        if (range.row1 + step < 1 || range.row2 + step > MAX_ROWS) return "";
        range.row1 += step;
        range.row2 += step;
    } else {
        // Checked in int before the value is narrowed to 16 bits, so a step left of column 0 gives
        // an empty text and cannot wrap to a high column.
        if (range.col1 + step < 0 || range.col2 + step > MAX_COLUMNS - 1) return "";
        range.col1 = static_cast<uint16_t>(range.col1 + step);
        range.col2 = static_cast<uint16_t>(range.col2 + step);
    }
    const char* moved = range_text(workbook, range, 1);
    return moved ? moved : "";
}

// A data set line "n:<range>": its data set 0..19 and the range, else false.
bool dataset_range(const std::string& values, int* dataset, std::string* range) {
    size_t colon = values.find(':');
    // Only the first colon separates, so "0:A1:A5" gives data set 0 and the range "A1:A5".
    if (colon == std::string::npos || !whole_int(values.substr(0, colon), dataset)) return false;
    if (*dataset < 0 || *dataset >= GRAPH_DATASETS) return false;
    *range = values.substr(colon + 1);
    return true;
}

// Handles one "r" line of the open chart. Some keys carry one value for each of the first five
// data sets, others the number of a data set and a range. False makes read_chart_line record the
// line as unsupported.
bool read_dataset_line(LegacyReader* r, char key, const std::string& values) {
    const int wb = r->workbook, g = r->graph;
    std::vector<std::string> fields = split(values, ':');
    std::vector<int> v = scan_ints(fields, 0, LEGACY_DATASETS);
    int dataset = 0;
    std::string range;
    switch (key) {
        case 'L': {
            if (fields.empty() || !whole_int(fields[0], &dataset) || dataset < 0 || dataset >= GRAPH_DATASETS)
                return false;
            // The legend is the text from the line's tenth character.
            set_dataset_legend(wb, g, dataset, r->line.size() > 9 ? r->line.c_str() + 9 : "");
            return true;
        }
        case 'd':
            for (int i = 0; i < LEGACY_DATASETS; ++i) set_dataset_disabled(wb, g, i, legacy_switch(v[i]));
            return true;
        case 'f':
            for (int i = 0; i < LEGACY_DATASETS; ++i) {
                // Fill type 0 draws neither fill nor line: the line goes with
                // the line style; the segment stays a line.
                const int segment = legacy_fill_type(v[i]);
                // legacy_fill_type gives -1 for fill type 0. The mark is kept for the "l" line,
                // and segment type 0 is stored in its place.
                r->no_line[i] = segment < 0;
                set_dataset_segment_type(wb, g, i, segment < 0 ? 0 : segment);
            }
            return true;
        case 'l':
            for (int i = 0; i < LEGACY_DATASETS; ++i)
                set_dataset_line_style(wb, g, i, r->no_line[i] ? 1 : legacy_line_style(v[i]));
            return true;
        case 'm':
            // Markers are taken for types 0, 3 and 6 and while no header line has been read.
            // Elsewhere the line is accepted but ignored, so the marker 7 that set_chart_kind gave
            // to type 7 is not overwritten.
            if (r->legacy_type == -1 || r->legacy_type == 0 || r->legacy_type == 3 || r->legacy_type == 6)
                for (int i = 0; i < LEGACY_DATASETS; ++i) set_dataset_marker(wb, g, i, legacy_marker(v[i]));
            return true;
        case 'x':
            if (!dataset_range(values, &dataset, &range)) return false;
            // Type 7 takes an x range for data set 0 alone; the ranges of its other data sets are
            // dropped without a message.
            if (r->legacy_type != 7 || dataset == 0) set_dataset_x_range(wb, g, dataset, range.c_str());
            return true;
        case 'y':
            if (!dataset_range(values, &dataset, &range)) return false;
            set_dataset_y_range(wb, g, dataset, range.c_str());
            // For type 7 the high and low series are the neighbours of the first y range: y in
            // B1:B5 gives high C1:C5 and low A1:A5. A neighbour outside the sheet gives an empty
            // range.
            if (r->legacy_type == 7 && dataset == 0) {
                set_dataset_hi_range(wb, g, 0, moved_range(wb, range, 1).c_str());
                set_dataset_lo_range(wb, g, 0, moved_range(wb, range, -1).c_str());
            }
            return true;
        case 'z': {
            // The meaning depends on the chart kind already stored: z values for a surface or
            // contour, annotations otherwise. The values are the range itself, without a data set
            // number, and go to data set 0.
            const int kind = get_graph_type(wb, g);
            if (kind == CHART_SURFACE || kind == CHART_CONTOUR)
                set_dataset_z_range(wb, g, 0, values.c_str());
            else
                set_dataset_annotation_range(wb, g, 0, values.c_str());
            return true;
        }
        default: return false;
    }
}

// Reads the line of one axis: key "t" adds a line to its label and key "g" sets the whole axis.
// Other keys return false.
bool read_axis_line(LegacyReader* r, char axis, char key, const std::string& values) {
    const int wb = r->workbook, g = r->graph;
    const int index = axis == 'x' ? 0 : axis == 'y' ? 1 : 2;
    // One setter for each property, so that the code below serves all three axes.
    struct Setters {
        void (*log)(int, int, int);
        void (*auto_tick)(int, int, int);
        void (*auto_scale)(int, int, int);
        void (*label_font_style)(int, int, int);
        void (*ticks)(int, int, int);
        void (*scale_min)(int, int, float);
        void (*scale_max)(int, int, float);
        void (*tick_out)(int, int, int);
        void (*grid_lines)(int, int, int);
        void (*exploded)(int, int, int);
        const char* (*label)(int, int);
        void (*set_label)(int, int, const char*);
    };
    // The entries must keep the order of the members above. Many of them have the same type, so
    // two swapped ones would still compile and set the wrong property.
    static const Setters axes[3] = {
        {set_graph_x_axis_log, set_graph_x_axis_auto_tick, set_graph_x_auto_scale, set_graph_x_label_font_style,
         set_graph_x_ticks, set_graph_x_scale_min, set_graph_x_scale_max, set_graph_x_tick_out,
         set_graph_x_grid_lines, set_graph_x_exploded, get_graph_x_label, set_graph_x_label},
        {set_graph_y_axis_log, set_graph_y_axis_auto_tick, set_graph_y_auto_scale, set_graph_y_label_font_style,
         set_graph_y_ticks, set_graph_y_scale_min, set_graph_y_scale_max, set_graph_y_tick_out,
         set_graph_y_grid_lines, set_graph_y_exploded, get_graph_y_label, set_graph_y_label},
        {set_graph_z_axis_log, set_graph_z_axis_auto_tick, set_graph_z_auto_scale, set_graph_z_label_font_style,
         set_graph_z_ticks, set_graph_z_scale_min, set_graph_z_scale_max, set_graph_z_tick_out,
         set_graph_z_grid_lines, set_graph_z_exploded, get_graph_z_label, set_graph_z_label},
    };
    const Setters& a = axes[index];
    if (key == 't') {
        a.set_label(wb, g, joined(a.label(wb, g), &r->label_started[index], values).c_str());
        return true;
    }
    if (key != 'g') return false;
    std::vector<std::string> fields = split(values, ':');
    // The line is scanned in three parts: integers in fields 0 to 4, the scale limits in 5 and 6,
    // integers again in 7 to 9. A single integer scan would stop at a limit such as "0.5" and lose
    // the fields after it.
    std::vector<int> head = scan_ints(fields, 0, 5);
    double minimum = 0, maximum = 0;
    if (fields.size() > 5) whole_double(fields[5], &minimum);
    if (fields.size() > 6) whole_double(fields[6], &maximum);
    std::vector<int> tail = scan_ints(fields, 7, 3);
    a.log(wb, g, legacy_switch(head[0]));
    a.auto_tick(wb, g, legacy_switch(head[1]));
    a.auto_scale(wb, g, legacy_switch(head[2]));
    a.label_font_style(wb, g, legacy_font_style(head[3]));
    // Tick counts are held to 0 to 255 before they are stored.
    a.ticks(wb, g, clamp(head[4], 0, 255));
    a.scale_min(wb, g, clamp_float(minimum));
    a.scale_max(wb, g, clamp_float(maximum));
    a.tick_out(wb, g, legacy_switch(tail[0]));
    a.grid_lines(wb, g, legacy_switch(tail[1]));
    a.exploded(wb, g, legacy_switch(tail[2]));
    return true;
}

// "G:<section>:<key>:<values>".
void read_chart_line(LegacyReader* r) {
    const std::string& line = r->line;
    // Six characters are the shortest form, such as "G:x:t:", whose values part is empty. The size
    // is tested first, so the positions read after it exist.
    if (line.size() < 6 || line[1] != ':' || line[3] != ':' || line[5] != ':') {
        unsupported_line(*r);
        return;
    }
    // A chart without an M line before it gets a name from the message texts.
    if (!r->chart_open) start_chart(r, message_text(OLD_QELL_GRAPH_MSG));
    // The chart has no slot, and start_chart has already reported that, so the line is dropped.
    if (!r->graph) return;
    const char section = line[2], key = line[4];
    const std::string values = line.substr(6);
    bool known = false;
    if (section == 'g' && key == 'g') {
        read_chart_header(r, split(values, ':'));
        known = true;
    } else if (section == 'g' && key == 't') {
        // Title lines add up: the first replaces the title and the later ones follow it after a
        // newline.
        set_graph_title(r->workbook, r->graph,
                        joined(get_graph_title(r->workbook, r->graph), &r->title_started, values).c_str());
        known = true;
    } else if (section == 'r') {
        known = read_dataset_line(r, key, values);
    } else if (section == 'x' || section == 'y' || section == 'z') {
        known = read_axis_line(r, section, key, values);
    }
    if (!known) unsupported_line(*r);
}

// ---- sections ----

void read_page_line(LegacyReader* r) {
    // Six decimal sizes come first, then four integers from field 6 on. A size that is no number
    // ends the first scan and leaves it and the sizes after it at 0.
    std::vector<std::string> fields = split(r->line.substr(2), ':');
    double sizes[6] = {};
    for (int i = 0; i < 6 && i < static_cast<int>(fields.size()); ++i)
        if (!whole_double(fields[i], &sizes[i])) break;
    std::vector<int> v = scan_ints(fields, 6, 4);
    PageSettings page;
    // Starts from the workbook's present setup, so settings the legacy line does not know keep
    // their values.
    get_page_setup(r->workbook, &page);
    page.size_code = 16;
    page.left_margin = points(sizes[0]);
    page.right_margin = points(sizes[1]);
    page.top_margin = points(sizes[2]);
    page.bottom_margin = points(sizes[3]);
    // The height stands before the width in the line.
    page.custom_height = points(sizes[4]);
    page.custom_width = points(sizes[5]);
    // Of the four integers v[0], v[2] and v[3] are used; v[1] is read past.
    page.shrink_mode = v[0] != 0 ? 2 : 0;
    page.orientation = clamp(v[2], 0, 1);
    page.center_mode = v[3] != 0 ? 2 : 0;
    set_page_setup(r->workbook, &page);
}

// Dispatches on the letter before the colon. A case that returns has dealt with the line; one that
// breaks falls through to unsupported_line, as does a line without a colon in second place.
void read_section_line(LegacyReader* r) {
    const std::string& line = r->line;
    const int workbook = r->workbook;
    const char kind = line.size() >= 2 && line[1] == ':' ? line[0] : '\0';
    const std::string data = kind ? line.substr(2) : std::string();
    std::string range;
    int letter = 0;
    std::vector<int> numbers;
    switch (kind) {
        case 'F':
            // Entries of both lengths are accepted in all versions. Of the numbers only the first,
            // the decimal places, is used.
            if (parse_format_entry(data, r->major >= 3 ? 3 : 2, &range, &letter, &numbers) ||
                parse_format_entry(data, r->major >= 3 ? 2 : 3, &range, &letter, &numbers)) {
                set_format_over(workbook, range, letter, numbers[0]);
                return;
            }
            break;
        case 'N': {
            // "N:<name> <range>".
            size_t blank = data.find(' ');
            size_t target = blank == std::string::npos ? blank : data.find_first_not_of(' ', blank);
            RangeRef named;
            // A name without a range is recorded as unsupported. A name whose range does not parse
            // is passed over silently below.
            if (target == std::string::npos) break;
            if (parse_range(workbook, data.c_str() + target, 1, &named))
                define_range_name(workbook, data.substr(0, blank).c_str(), named);
            return;
        }
        case 'W': {
            std::vector<std::string> fields = split(data, ':');
            int column = 0, width = 0;
            if (fields.size() != 2 || !whole_int(fields[0], &column) || !whole_int(fields[1], &width) ||
                column < 0 || column >= MAX_COLUMNS)
                break;
            set_column_width(workbook, 1, column, legacy_column_width(width));
            return;
        }
        case 'p': {
            // The flag stands after the last blank, and all before it is taken as the range.
            size_t blank = data.rfind(' ');
            int flag = 0;
            RangeRef protected_range;
            if (blank == std::string::npos || !whole_int(data.substr(blank + 1), &flag) ||
                !parse_range(workbook, data.substr(0, blank).c_str(), 1, &protected_range))
                break;
            set_range_protection(workbook, protected_range.row1, protected_range.row2,
                                 range_columns_word(protected_range), range_sheets_word(protected_range),
                                 legacy_protection(flag), 1);
            return;
        }
        case 'P': read_page_line(r); return;
        case 'T': {
            // Kept in the view state for apply_legacy_view_state. The limits lie one below the
            // sheet's size, so the titles cannot take up all rows or columns.
            std::vector<int> v = scan_ints(split(data, ':'), 0, 2);
            r->view->title_rows = clamp(v[0], 0, MAX_ROWS - 1);
            r->view->title_columns = clamp(v[1], 0, MAX_COLUMNS - 1);
            return;
        }
        case 'M': start_chart(r, data.c_str()); return;
        case 'G': read_chart_line(r); return;
        default: break;
    }
    unsupported_line(*r);
}

// ---- cells ----

// A cell address taking the whole token: "$", letters, "$", digits.
bool whole_address(const std::string& token, int* row, int* column) {
    // Walks over the token before handing it to parse_cell_address, so that "A1:B2", "A1x" or a
    // letter without digits is refused here. "$A$10" passes.
    size_t i = 0;
    if (i < token.size() && token[i] == '$') ++i;
    const size_t letters = i;
    while (i < token.size() && isalpha(static_cast<unsigned char>(token[i]))) ++i;
    if (i == letters) return false;
    if (i < token.size() && token[i] == '$') ++i;
    const size_t digits = i;
    while (i < token.size() && isdigit(static_cast<unsigned char>(token[i]))) ++i;
    return i > digits && i == token.size() && parse_cell_address(token.c_str(), row, column);
}

// Compiles the formula; a formula that does not compile is kept as text.
void store_formula(LegacyReader* r, int row, int column, const std::string& content, const CellAttributes* attributes) {
    // The copy is what gets rewritten and respelled; content stays as it was in the file for the
    // fallback below.
    std::string text = content;
    // Done for the block versions alone, because doubling operators that are already doubled would
    // spoil them.
    if (block_version(*r)) rewrite_legacy_operators(&text);
    std::vector<char> respelled(text.size() * 2 + 64);
    size_t length = respell_formula_old_syntax(r->workbook, 1, RESPELL_FROM_OLD, text.c_str(), respelled.data(),
                                               respelled.size());
    // The length returned does not count the terminator, so a result as long as the buffer did not
    // fit either. The buffer is then enlarged and the formula respelled again.
    if (length >= respelled.size()) {
        respelled.resize(length + 1);
        respell_formula_old_syntax(r->workbook, 1, RESPELL_FROM_OLD, text.c_str(), respelled.data(),
                                   respelled.size());
    }
    // The fallback stores the line's own content with its "=", not the respelled text, so nothing
    // the user wrote is lost.
    if (!set_cell_formula(r->workbook, 1, row, column, 1, respelled.data(), attributes, nullptr))
        set_cell_text(r->workbook, 1, row, column, content.c_str(), attributes);
}

// "<address> (<letter>:<places>[:<style>[:<protection>]]) <content>".
bool read_cell_line(LegacyReader* r) {
    const std::string& line = r->line;
    // In "A5 (f:2) =B1+B2" the first " (" ends the address and the first ")" after it ends the
    // format; later parentheses belong to the content. False refuses the whole file.
    size_t open = line.find(" (");
    if (open == std::string::npos) return false;
    size_t close = line.find(')', open);
    if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != ' ') return false;
    int row = 0, column = 0;
    if (!whole_address(line.substr(0, open), &row, &column)) return false;
    // Two fields before 3.0, three in 3.0 with the font style, four in 3.1 with the protection
    // flag. The count must match exactly.
    const size_t field_count = r->major < 3 ? 2 : r->minor == 0 ? 3 : 4;
    std::vector<std::string> fields = split(line.substr(open + 2, close - open - 2), ':');
    if (fields.size() != field_count || fields[0].size() != 1) return false;
    // Numbers the version does not have stay 0, so a cell from before 3.0 gets font style 0.
    std::vector<int> v(3, 0);
    for (size_t i = 1; i < field_count; ++i)
        if (!whole_int(fields[i], &v[i - 1])) return false;
    const std::string content = line.substr(close + 2);
    if (content.empty()) return false;

    CellAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    // Starts from the attributes the position already has, then overwrites those the line knows.
    // Others, set earlier by a section line for example, stay.
    cell_attributes(r->workbook, 1, row, column, &attributes);
    attributes.format = legacy_format_code(static_cast<unsigned char>(fields[0][0]));
    attributes.places = clamp_places(v[0]);
    attributes.font_style = legacy_font_style(v[1]);
    // Only a 3.1 line carries the flag. Going by v[2] in the older ones would read its 0 as
    // unprotected.
    attributes.protection = field_count == 4 ? legacy_protection(v[2]) : PROTECTION_DEFAULT;
    attributes.justification = JUSTIFY_AUTOMATIC;
    const int workbook = r->workbook;
    switch (content[0]) {
        case '"': attributes.justification = JUSTIFY_RIGHT; break;
        case '\'': attributes.justification = JUSTIFY_LEFT; break;
        case '^': attributes.justification = JUSTIFY_CENTER; break;
        default: break;
    }
    // The first character tells the kind of cell. The alignment marks and the "\" of a repeated
    // text are stripped, while "|" and "=" stay part of what is stored.
    switch (content[0]) {
        case '"':
        case '\'':
        case '^': set_cell_text(workbook, 1, row, column, content.c_str() + 1, &attributes); return true;
        case '|': set_cell_text(workbook, 1, row, column, content.c_str(), &attributes); return true;
        case '\\': set_repeat_text_cell(workbook, 1, row, column, content.c_str() + 1, &attributes); return true;
        case '=': store_formula(r, row, column, content, &attributes); return true;
        case '?':
            // No value: the position keeps the attributes alone.
            if (!find_cell(workbook, 1, row, column)) create_format_only_cell(workbook, 1, row, column, &attributes);
            return true;
        // An unknown first character makes read_lines refuse the file.
        default: return false;
    }
}

// ---- the whole file ----

// Reads from the header on; the file is open. 1 when read whole.
int read_lines(LegacyReader* r) {
    // Works through the parts of the file in their fixed order. A file that ends after the header,
    // or between later parts, counts as read; what it did not reach stays as it was.
    Read got = next_line(r);
    if (got != Read::LINE || sscanf(r->line.c_str(), "QL v%d.%d", &r->major, &r->minor) != 2) {
        char detail[4200];
        expand_message(detail, sizeof detail, NOT_QL_FILE, path_text(r->path).c_str(), 0);
        report_error(report_target(*r), 50, REPORT_DIALOG, "", V2_FORMAT_ERROR, detail);
        return 0;
    }
    // sscanf accepts a negative minor number, which is why it is tested here. Of the 3.x versions
    // 3.0 and 3.1 are known.
    const bool known = r->minor >= 0 && (r->major == 1 || r->major == 2 || (r->major == 3 && r->minor <= 1));
    if (!known) return refuse_line(r);

    Workbook* book = workbook_by_number(r->workbook);
    do got = next_line(r);
    while (got == Read::LINE && r->line.empty());
    // Set before the test for the end, so it holds even for a file that has nothing but a header.
    book->compare_trailing_blanks = 0;
    if (got == Read::END) return 1;
    if (got == Read::TOO_LONG) return refuse_line(r);
    apply_defaults(r);

    if ((got = next_line(r)) == Read::END) return 1;
    if (got == Read::TOO_LONG) return refuse_line(r);
    read_position(r);

    bool pending = false;  // the line read ahead is the first cell line
    if (block_version(*r)) {
        int widths = read_width_block(r);
        // -1 means the file ended inside the block, which is accepted; 0 means the line was
        // refused and already reported.
        if (widths <= 0) return widths < 0 ? 1 : 0;
        const size_t field_count = r->major == 3 ? 3 : 2;
        // Version 1.x has no format lines. The loop is then skipped without reading, and got still
        // holds LINE from the position line.
        while (r->major > 1 && (got = next_line(r)) == Read::LINE) {
            std::string range;
            int letter = 0;
            std::vector<int> numbers;
            // The first line that is no format entry is already a cell line. "A1 (f:2) =(1)" also
            // ends in a parenthesis, but its second field is then "2) =(1", which is no number.
            if (!parse_format_entry(r->line, field_count, &range, &letter, &numbers)) {
                // Hands the line to the loop below, which uses it before it reads another one.
                // Without the mark the first cell would be lost.
                pending = true;
                break;
            }
            set_format_over(r->workbook, range, letter, numbers[0]);
        }
        if (got == Read::TOO_LONG) return refuse_line(r);
    } else {
        while ((got = next_line(r)) == Read::LINE && (r->line.empty() || r->line[0] != '!')) read_section_line(r);
        if (got == Read::TOO_LONG) return refuse_line(r);
    }

    // The cell lines, with texts stored as they stand.
    while (pending || (got = next_line(r)) == Read::LINE) {
        pending = false;
        // Blank lines between cells are allowed; any other line that is no cell refuses the file.
        if (blank_line(r->line)) continue;
        if (!read_cell_line(r)) return refuse_line(r);
    }
    if (got == Read::TOO_LONG) return refuse_line(r);
    return 1;
}

}  // namespace

// Turns "&" into "&&", "|" into "||" and "^" into "**" outside strings: =A1&B1|"a&b" becomes
// =A1&&B1||"a&b". It must run once on a formula, as a second run would make "&&" into "&&&&".
void rewrite_legacy_operators(std::string* formula) {
    std::string out;
    out.reserve(formula->size() + formula->size() / 4);
    bool quoted = false;
    for (size_t i = 0; i < formula->size(); ++i) {
        const char c = (*formula)[i];
        if (quoted) {
            out.push_back(c);
            // A backslash in a string takes the next character with it, so an escaped quote does
            // not end the string and the operators after it stay untouched.
            if (c == '\\' && i + 1 < formula->size()) out.push_back((*formula)[++i]);
            else if (c == '"') quoted = false;
            continue;
        }
        switch (c) {
            case '"': quoted = true; out.push_back(c); break;
            case '&': out += "&&"; break;
            case '|': out += "||"; break;
            case '^': out += "**"; break;
            default: out.push_back(c); break;
        }
    }
    formula->swap(out);
}

// Loads the file into an existing workbook, onto sheet 1, and leaves the view to the caller. What
// was stored before a refused line is not taken back.
int load_v2_file(int workbook, const char* path, LegacyViewState* view, int report_workbook) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !path || !view) return 0;
    *view = LegacyViewState{};
    LegacyReader reader;
    reader.workbook = workbook;
    reader.report_workbook = report_workbook;
    reader.path = path;
    reader.view = view;
    int error = 0, reason = 0;
    reader.file = open_regular_input(path, &error, &reason);
    if (!reader.file) {
        // Nothing in the workbook has been changed yet, so this return has nothing to restore.
        report_error(report_target(reader), 50, REPORT_DIALOG, "", V2_OPEN_ERROR, path_with_reason(path, reason).c_str());
        return 0;
    }
    SavedLocale saved;
    // Numbers in the file have a decimal point, which strtod would miss in a locale with a decimal
    // comma.
    enter_c_locale(workbook, &saved);
    // Both modes are set for the load alone: formulas and texts must be read the same way whatever
    // the user has chosen.
    const int lotus_mode = book->lotus_mode;
    const int raw_text = book->raw_text;
    book->lotus_mode = 0;
    book->raw_text = 1;
    const int undo = book->undo_recording;
    // The load is not recorded for undo, neither cell by cell nor as a whole.
    book->undo_recording = 0;
    const int result = read_lines(&reader);
    // All settings, the file and the locale are put back before the result is looked at, so a
    // refused file leaves them as they were.
    book->undo_recording = undo;
    book->lotus_mode = lotus_mode;
    book->raw_text = raw_text;
    fclose(reader.file);
    leave_c_locale(workbook, &saved);
    if (!result) return 0;
    // Calculated once at the end, since a formula may refer to cells that come later in the file.
    // The spill ranges follow, as they depend on the texts then shown.
    recalc_now(workbook);
    update_spill_over(workbook);
    // Cleared last, because storing cells and recalculating may have set it; a workbook just
    // loaded has nothing to save.
    book->modified = 0;
    return 1;
}

// Does nothing for a file that ended or was refused before its position line. Scrolling comes
// first, so the view state fetched afterwards describes the rows and columns now visible.
void apply_legacy_view_state(int workbook, const LegacyViewState* view) {
    if (!view || !view->position_read) return;
    scroll_active_view_to(workbook, view->top_row, view->left_column);
    move_active_cursor(workbook, view->cursor_row, view->cursor_column);
    RangeRef visible, titles;
    int zoom = 100, cursor_row = 0, cursor_column = 0, title_rows = 0, title_columns = 0;
    if (get_view_state(workbook, 0, &visible, &zoom, &cursor_row, &cursor_column, &title_rows, &title_columns,
                       &titles)) {
        const int rows = view->title_rows, columns = view->title_columns;
        // Title rows run from 1 and title columns from 0. Two rows and one column give 1 to 2 and
        // 0 to 0; without title rows the pair is 0 and 0, without title columns -1 and -1.
        restore_view(workbook, 0, 100, 1, visible.row1, visible.col1, visible.row2, visible.col2, rows ? 1 : 0,
                     rows, columns ? 0 : -1, columns ? columns - 1 : -1, view->cursor_row, view->cursor_column, 0);
    }
    column_sizes_changed(workbook, view->left_column);
    row_sizes_changed(workbook, view->top_row);
}

// Loads and then moves the view, with messages going to the workbook itself.
int read_v2_file(int workbook, const char* path) {
    LegacyViewState view;
    const int result = load_v2_file(workbook, path, &view, 0);
    apply_legacy_view_state(workbook, &view);
    // Cleared once more after the view has been moved; the workbook is looked up again and may be
    // missing.
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 0;
    return result;
}
