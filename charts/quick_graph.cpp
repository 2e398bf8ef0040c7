/*
 * Turns a selected cell range into the kind, data set ranges and drawing styles of a graph. A
 * table of defaults per chart kind is resolved against the workbook's auto-style switches, one
 * data set at a time, both when a quick graph is built and when just the kind changes. The builder
 * first resets the data sets, then sets the kind, then divides the selection by one of three
 * layouts: one range for a histogram, a bordered block for surfaces and contours, parallel series
 * for the rest. Results go straight into the workbook through setters; nothing is kept here
 * between calls.
 */
#include "charts/quick_graph.h"

#include <algorithm>
#include <vector>

#include "charts/graph_desc.h"
#include "model/scan.h"
#include "model/wb_options.h"

namespace {

// One default of a kind: the varied value when vary is set and the switch
// that goes with it is on, else the value.
struct Default {
    bool vary;
    int value;
};
constexpr Default V(int value) { return {true, value}; }
constexpr Default F(int value) { return {false, value}; }

// kind_defaults fills these by position, so a change of field order would have to be repeated in
// each of its rows.
struct KindDefaults {
    Default marker, line_colour, line_style, fill_style, fill_colour;
};

// The defaults of the kind; false for kinds that keep what they have.
bool kind_defaults(int kind, KindDefaults* out) {
    // A kind without a case leaves *out untouched, so the caller has to test the result before it
    // reads the defaults.
    switch (kind) {
    case CHART_LINE:
    case CHART_POLAR:
    case CHART_CONTROL: *out = {V(1), V(0), V(2), V(1), V(0)}; return true;
    case CHART_AREA: *out = {V(1), V(0), V(2), V(2), V(0)}; return true;
    case CHART_BAR:
    case CHART_STACKED_BAR: *out = {F(1), V(0), V(2), V(2), V(0)}; return true;
    case CHART_PIE: *out = {F(1), F(0), V(2), V(2), V(0)}; return true;
    case CHART_HISTOGRAM: *out = {F(1), V(0), F(2), V(2), V(0)}; return true;
    case CHART_HILO: *out = {F(7), V(0), V(1), V(1), V(0)}; return true;
    case CHART_BOX: *out = {V(7), V(0), V(1), V(1), V(0)}; return true;
    case CHART_SCATTER: *out = {V(2), V(0), F(1), F(1), F(0)}; return true;
    case CHART_SURFACE:
    case CHART_CONTOUR: *out = {F(1), F(0), F(2), F(2), F(3)}; return true;
    default: return false;
    }
}

// The range of rows r1..r2 and columns c1..c2 on the sheet as a relative
// reference that names its sheet.
void set_range_text(int workbook, int sheet, int r1, int r2, int c1, int c2,
                    void (*setter)(int, int, int, const char*), int graph, int dataset) {
    RangeRef r = {};
    r.row1 = r1;
    r.row2 = r2;
    r.col1 = static_cast<uint16_t>(c1);
    r.col2 = static_cast<uint16_t>(c2);
    r.sheet1 = r.sheet2 = static_cast<uint16_t>(sheet);
    const char* text = range_text(workbook, r, 0);
    // A null text becomes the empty string, the same value build_quick_graph uses to clear a
    // range.
    setter(workbook, graph, dataset, text ? text : "");
}

// build_quick_graph walks this table to clear a data set; a range missing here would survive from
// the graph's earlier contents.
void (*const kRangeSetters[])(int, int, int, const char*) = {
    set_dataset_x_range,      set_dataset_y_range,      set_dataset_z_range,     set_dataset_lo_range,
    set_dataset_hi_range,     set_dataset_median_range, set_dataset_lo_var_range, set_dataset_hi_var_range,
};

}  // namespace

void set_dataset_defaults_for_type(int workbook, int graph, int kind, int i) {
    KindDefaults k;
    if (!kind_defaults(kind, &k)) return;
    int markers = 0, line_colours = 0, line_styles = 0, fill_styles = 0, fill_colours = 0;
    get_graph_auto_styles(workbook, &markers, &line_colours, &line_styles, &fill_styles, &fill_colours);
    // The varied values cycle with the data set number: colours run 3 to 15, styles 2 to 6 and
    // fills 2 to 7. Data set 7 gets colour 10, style 4 and fill 3. Markers and line styles share
    // the style number.
    const int colour = i % 13 + 3, style = i % 5 + 2, fill = i % 6 + 2;
    auto pick = [](Default d, int on, int varied) { return d.vary && on ? varied : d.value; };
    set_dataset_marker(workbook, graph, i, pick(k.marker, markers, style));
    set_dataset_line_color(workbook, graph, i, pick(k.line_colour, line_colours, colour));
    set_dataset_line_style(workbook, graph, i, pick(k.line_style, line_styles, style));
    set_dataset_fill_style(workbook, graph, i, pick(k.fill_style, fill_styles, fill));
    set_dataset_fill_color(workbook, graph, i, pick(k.fill_colour, fill_colours, colour));
}

void set_graph_type_with_defaults(int workbook, int graph, int kind) {
    set_graph_type(workbook, graph, kind);
    for (int i = 0; i < GRAPH_DATASETS; ++i) set_dataset_defaults_for_type(workbook, graph, kind, i);
}

void build_quick_graph(int workbook, int graph, RangeRef selection, int kind) {
    // Clipping works on a copy, so a selection that misses the used cells is laid out as it was
    // given.
    RangeRef used = selection;
    if (clip_to_used_range(workbook, &used)) selection = used;
    // The reset comes before the kind is checked, so kinds refused below still lose their old
    // ranges.
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        set_dataset_defaults_for_type(workbook, graph, kind, i);
        for (auto setter : kRangeSetters) setter(workbook, graph, i, "");
    }
    set_graph_skew(workbook, graph, 0);
    if (kind == CHART_CONTROL_LOWER || kind == CHART_CONTROL_UPPER || kind > CHART_STACKED_BAR || kind < 0) return;
    set_graph_type(workbook, graph, kind);

    const int sheet = range_sheet1(selection);
    // The corners may come in either order; the layouts below count upwards from r1 and c1.
    const int r1 = std::min(selection.row1, selection.row2), r2 = std::max(selection.row1, selection.row2);
    const int c1 = std::min(selection.col1, selection.col2), c2 = std::max(selection.col1, selection.col2);
    const int rows = r2 - r1 + 1, columns = c2 - c1 + 1;

    if (kind == CHART_HISTOGRAM) {
        set_all_datasets_histogram(workbook, graph, 1);
        set_all_datasets_segment_type(workbook, graph, 2);
        // The whole block, whatever its shape, becomes the X range of data set 0.
        const char* text = range_text(workbook, selection, 0);
        set_dataset_x_range(workbook, graph, 0, text ? text : "");
        return;
    }
    if (kind == CHART_SURFACE || kind == CHART_CONTOUR) {
        // The top row without its corner cell is X, the left column without it is Y, and the rest
        // is Z. For rows 0 to 3 and columns 0 to 4, X is row 0, columns 1 to 4, Y is column 0,
        // rows 1 to 3, and Z is the 3 by 4 block between them.
        if (columns > 1) set_range_text(workbook, sheet, r1, r1, c1 + 1, c2, set_dataset_x_range, graph, 0);
        if (rows > 1) set_range_text(workbook, sheet, r1 + 1, r2, c1, c1, set_dataset_y_range, graph, 0);
        if (rows > 1 && columns > 1)
            set_range_text(workbook, sheet, r1 + 1, r2, c1 + 1, c2, set_dataset_z_range, graph, 0);
        return;
    }

    // The series run down the columns or along the rows.
    const long cells = static_cast<long>(rows) * columns;
    // The longer side normally holds the points of a series. Box and control charts need many
    // series per data set, so they accept wider blocks as columns: with 2 rows, up to 11 columns
    // for a box chart and 3 for a control chart.
    const bool column_rule = kind == CHART_BOX       ? 6L * rows - 1 >= columns
                             : kind == CHART_CONTROL ? 2L * rows - 1 >= columns
                                                     : rows >= columns;
    // Two cells are split into two series of one cell each, whichever way they lie, giving one X
    // and one Y.
    const bool down = (cells >= 3 && column_rule) || (cells == 2 && rows < columns);
    const int series = down ? columns : rows;
    auto series_text = [&](int k, void (*setter)(int, int, int, const char*), int dataset) {
        if (down) set_range_text(workbook, sheet, r1, r2, c1 + k, c1 + k, setter, graph, dataset);
        else set_range_text(workbook, sheet, r1 + k, r1 + k, c1, c2, setter, graph, dataset);
    };

    // The ranges each further series fills, in turn, data set by data set.
    std::vector<void (*)(int, int, int, const char*)> group;
    switch (kind) {
    case CHART_HILO: group = {set_dataset_lo_range, set_dataset_y_range, set_dataset_hi_range}; break;
    case CHART_BOX:
        group = {set_dataset_lo_range,     set_dataset_y_range,      set_dataset_hi_range,
                 set_dataset_lo_var_range, set_dataset_median_range, set_dataset_hi_var_range};
        break;
    case CHART_CONTROL: group = {set_dataset_y_range, set_dataset_lo_var_range}; break;
    default:
        group = {set_dataset_y_range};
        set_all_datasets_segment_type(workbook, graph, kind == CHART_BAR || kind == CHART_STACKED_BAR ? 2 : 0);
        if (kind == CHART_BAR) set_graph_skew(workbook, graph, 1);
        if (kind == CHART_SCATTER) set_all_datasets_no_line(workbook, graph);
        // A single series is the Y range of data set 0, without X.
        if (series == 1) {
            series_text(0, set_dataset_y_range, 0);
            return;
        }
        break;
    }
    const int size = static_cast<int>(group.size());
    // Series 0 is X, so the count starts at 1. With 7 series and the three high-low ranges, series
    // 1 to 3 fill data set 0 and series 4 to 6 data set 1. Series beyond the last data set are
    // dropped.
    for (int k = 1; k < series && (k - 1) / size < GRAPH_DATASETS; ++k) {
        const int dataset = (k - 1) / size;
        // Each data set gets its own copy of the shared X range when its first series is placed.
        if ((k - 1) % size == 0) series_text(0, set_dataset_x_range, dataset);
        series_text(k, group[static_cast<size_t>((k - 1) % size)], dataset);
    }
}
