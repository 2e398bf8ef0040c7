// Data sets read from sheet ranges, and the annotations of a chart.
#include "charts/datasets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "charts/axes.h"
#include "charts/chart_builders.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_ranges.h"
#include "charts/graph_util.h"
#include "charts/shapes.h"
#include "charts/surface.h"
#include "charts/text.h"
#include "model/cell.h"
#include "model/cell_prop.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

// Magnitude limit used by fetch_graph_cell. Cell values are doubles and GraphValue keeps a float,
// so larger ones are brought back to this bound before the cast; 1e37 lies below the largest
// float, about 3.4e38.
constexpr float kLargest = 1e37f;

// ---- values ----

void free_values(GraphRange* r) {
    // The texts are found by walking r->count, so count must still describe the array being freed.
    // It is left unchanged here; a caller that wants an empty range sets it to 0 itself, as
    // create_dataset does after a failure.
    if (r->values) {
        for (int i = 0; i < r->count; ++i) release_string(r->values[i].text);
        QLfree(r->values);
    }
    r->values = nullptr;
}

// The old text is released before the new one is read, so the text passed in must not be the
// value's own. A null or empty text makes the value empty and leaves its number as it was.
void set_value_text(GraphValue* v, const char* text) {
    v->text = release_string(v->text);
    if (!text || !*text) {
        v->kind = GRAPH_VALUE_EMPTY;
        return;
    }
    v->kind = GRAPH_VALUE_TEXT;
    v->text = strdup_or_null(text);
    v->number = 0.0f;
}

// The old values go first because free_values needs the old count. The zeroed memory gives each
// value a null text, which later setters can release, and ordinals run from 0. A count of 0 leaves
// a null array.
void allocate_values(GraphRange* r, int count) {
    free_values(r);
    r->count = count;
    r->values = count > 0 ? static_cast<GraphValue*>(QLcalloc(static_cast<size_t>(count), sizeof(GraphValue)))
                          : nullptr;
    for (int i = 0; i < count; ++i) {
        r->values[i].kind = GRAPH_VALUE_EMPTY;
        r->values[i].ordinal = i;
    }
}

// Numbers become texts when one value is a text; else texts become their
// ordinals.
void set_range_kind(GraphRange* r, uint8_t kind) {
    // Empty values match neither case below and stay empty. The texts 1, a and 3 are made from the
    // number 1, the text a and the number 3 under the text kind; under the number kind a text with
    // ordinal 4 becomes 4.0.
    r->uniform_kind = kind;
    for (int i = 0; i < r->count; ++i) {
        GraphValue& v = r->values[i];
        if (kind == GRAPH_VALUE_TEXT && v.kind == GRAPH_VALUE_NUMBER) {
            char buffer[64];
            // Formatted into a local buffer first, because set_value_text sets the number to 0
            // when it stores the text.
            gr_number_to_string(0, -1, v.number, buffer, sizeof buffer);
            set_value_text(&v, buffer);
        } else if (kind == GRAPH_VALUE_NUMBER && v.kind == GRAPH_VALUE_TEXT) {
            v.text = release_string(v.text);
            set_value_number(static_cast<float>(v.ordinal), &v);
        }
    }
}

// A report under the context text of a catalogue message filled with the
// data set's number as the data set dialog shows it (data set 0 is 1).
struct Context {
    char text[160];
    Context(int message, int dataset) { expand_message(text, sizeof text, message, nullptr, dataset + 1); }
};

// Returns 0, the failure result of the building steps, so that a check can tell its error and stop
// in one return statement.
int report(const Context& context, int message) {
    report_graph_error(1000, nullptr, context.text, message, nullptr);
    return 0;
}

// ---- derived ranges ----

// A value before the first and one after the last, of the kind given.
void pad_range_ends(GraphRange* r, uint8_t kind) {
    // Moves the values one place up into a larger array. The structs are copied with their text
    // pointers, so ownership of the texts moves too and just the old array is freed. Releasing the
    // texts here would leave the new array with dangling pointers.
    GraphValue* old = r->values;
    const int n = r->count;
    r->values = static_cast<GraphValue*>(QLcalloc(static_cast<size_t>(n + 2), sizeof(GraphValue)));
    for (int i = 0; i < n; ++i) r->values[i + 1] = old[i];
    QLfree(old);
    r->count = n + 2;
    // The shifted values need new ordinals, since the copies still carry the old ones. With three
    // values the new ordinals are 0 to 4 and the former first value has ordinal 1.
    for (int i = 0; i < n + 2; ++i) r->values[i].ordinal = i;
    for (int end : {0, n + 1}) {
        r->values[end].kind = kind == GRAPH_VALUE_TEXT ? GRAPH_VALUE_TEXT : GRAPH_VALUE_EMPTY;
        r->values[end].text = kind == GRAPH_VALUE_TEXT ? strdup_or_null("") : nullptr;
    }
    // The offset undoes the shift when range_value_cell looks up a cell. In a column over rows 10
    // to 12, index 0 gives -1 and has no cell, index 1 gives 0 and row 10, and index 4 gives 3,
    // row 13, past the end.
    if (range_is_column(r)) r->row_offset -= 1;
    else r->column_offset -= 1;
}

// Works in place: X comes in as angles in radians and Y as radii, and they leave as plane
// coordinates. Angle 0 with radius 2 becomes (2, 0). Both inputs are read before either is
// overwritten.
void polar_to_cartesian(GraphRange* x, GraphRange* y) {
    const int n = std::min(x->count, y->count);
    for (int i = 0; i < n; ++i) {
        int empty_angle = 0, empty_radius = 0;
        const float angle = range_value_number(&x->values[i], &empty_angle);
        const float radius = range_value_number(&y->values[i], &empty_radius);
        // A pair with one empty side is left as it is, so the point keeps its gap. A text left in
        // such a pair is turned into its ordinal by the set_range_kind calls below.
        if (empty_angle || empty_radius) continue;
        set_value_number(radius * std::cos(angle), &x->values[i]);
        set_value_number(radius * std::sin(angle), &y->values[i]);
    }
    set_range_kind(x, GRAPH_VALUE_NUMBER);
    set_range_kind(y, GRAPH_VALUE_NUMBER);
}

// The cumulative Y range of the stacked data sets built so far in this
// chart; emptied when data set 0 is built.
GraphRange g_stacked;
// Tells whether g_stacked holds a range. This state is shared by the whole file, so the data sets
// of a chart have to be built in ascending order starting with 0, and the building of two stacked
// charts must not be interleaved.
bool g_stacked_set = false;

void forget_stacked_range() {
    if (g_stacked_set) clear_graph_range(&g_stacked);
    g_stacked_set = false;
}

// Adds previous to target value by value, by index; X values are not compared. The checks all come
// before the first addition, so a refused target still holds its own values.
int stack_ranges(GraphRange* target, const GraphRange* previous) {
    const Context context(GR_STACKED_GRAPH_DATASET_MSG, 0);
    if (target->count != previous->count) return report(context, GR_XY_RNG_MISMATCH);
    if (target->uniform_kind != previous->uniform_kind) return report(context, GR_XY_DATA_MISMATCH);
    if (target->uniform_kind != GRAPH_VALUE_NUMBER) return report(context, GR_XY_ACC_NONNUMERIC);
    for (int i = 0; i < target->count; ++i)
        if (target->values[i].kind != previous->values[i].kind) return report(context, GR_XY_DATA_MISMATCH);
    for (int i = 0; i < target->count; ++i) {
        GraphValue& v = target->values[i];
        // The kinds were found equal above, so an empty value here is empty in both ranges and
        // stays a gap in the stack.
        if (v.kind != GRAPH_VALUE_NUMBER) continue;
        const float p = previous->values[i].number;
        // Values of a log range are stored as logarithms, and adding those would multiply the
        // data. They are raised back, added and reduced again: 1 and 2 stand for 10 and 100, whose
        // sum 110 is stored as about 2.04.
        if (target->log) {
            float sum = static_cast<float>(std::pow(10.0, v.number) + std::pow(10.0, p));
            log10_in_place(&sum);
            v.number = sum;
        } else {
            v.number += p;
        }
    }
    return 1;
}

// Replaces the raw X values with n bin starts and fills Y with the counts. X must have been read
// already, and its values are lost afterwards. Text values take part with their ordinals, empty
// ones are skipped.
int make_histogram(GraphDescription* d, DatasetData* data) {
    const Context context(GR_HISTOGRAM_DATASET_MSG, data->number);
    GraphRange* x = &data->ranges[RANGE_X];
    GraphRange* y = &data->ranges[RANGE_Y];
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    for (int i = 0; i < x->count; ++i) {
        int empty = 0;
        const float v = range_value_number(&x->values[i], &empty);
        if (empty) continue;
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
    }
    // With fixed limits the bins span the axis and not the data, so values may fall outside them;
    // the clamp further down puts those into the end bins.
    if (!d->x_axis.auto_scale) {
        lo = d->x_axis.scale_min;
        hi = d->x_axis.scale_max;
        prepare_axis_limits(x->log, &lo, 1, &hi, 1, "X");
    }
    int n = d->x_axis.ticks;
    // Both are told and the histogram drawn with the value used, so they
    // leave the error switch as it is.
    if (n <= 0) {
        report_graph_warning(1000, nullptr, context.text, GR_NO_HIST_BINS, nullptr);
        n = 10;
    }
    float w = (hi - lo) / static_cast<float>(n);
    // The width is 0 when the values are equal or there are none, and dividing by it below would
    // give no usable bin. With ten bins and each value at 5, the width becomes 1, the bins start
    // at 5 to 14 and everything lands in the first.
    if (!(w != 0.0f) || !std::isfinite(w)) {
        report_graph_warning(1000, nullptr, context.text, GR_ZERO_RNG_HIST, nullptr);
        w = 1.0f;
    }
    std::vector<int> counts(static_cast<size_t>(n), 0);
    for (int i = 0; i < x->count; ++i) {
        int empty = 0;
        const float v = range_value_number(&x->values[i], &empty);
        if (empty) continue;
        const double bin = std::floor((static_cast<double>(v) - lo) / w);
        // Clamped while still a double, so a huge quotient is not cast to int, and a NaN goes to
        // bin 0. With lo 0, width 2 and five bins, 3 gives floor(1.5) = 1, while 10 gives 5 and is
        // moved back to bin 4, which makes the last bin include the upper limit.
        const int k = !(bin >= 0) ? 0 : bin >= n ? n - 1 : static_cast<int>(bin);
        ++counts[static_cast<size_t>(k)];
    }
    // Taken before clear_graph_range wipes x->range below. A bin has no cell of its own, so X and
    // Y both point at the first cell of the source range, and range_value_cell finds that cell for
    // every bin.
    RangeRef pick = x->range;
    pick.row2 = pick.row1;
    pick.col2 = pick.col1;
    for (GraphRange* r : {x, y}) {
        clear_graph_range(r);
        allocate_values(r, n);
        r->accepted = 1;
        r->generated = 1;
        r->range = pick;
        r->pick_range = pick;
        r->uniform_kind = GRAPH_VALUE_NUMBER;
        r->format = NUMBER_FORMAT_GENERAL;
    }
    // clear_graph_range keeps the log flag, so it has to be dropped here; the counts written below
    // are plain numbers.
    x->log = y->log = 0;
    for (int i = 0; i < n; ++i) {
        // The X value of a bin is its starting edge, not its middle.
        set_value_number(lo + w * static_cast<float>(i), &x->values[i]);
        set_value_number(static_cast<float>(counts[static_cast<size_t>(i)]), &y->values[i]);
    }
    return 1;
}

// ---- building by kind ----

struct Builder {
    // Builder borrows both pointers: it reads texts and settings from the description and fills
    // the ranges, flags and plot of the data. Its int steps return 0 after a refusal, which lets
    // build chain them with && and leaves the cleanup to create_dataset.
    GraphDescription* d;
    DatasetData* data;
    int n;  // the data set number

    const char* text(int which) const { return d->dataset_text[which][n]; }
    GraphRange* range(int which) { return &data->ranges[which]; }

    // The range to fill and the text to read are chosen separately because they need not match:
    // control puts the text of DATASET_LO_VAR_RANGE into RANGE_Y. This settles extent and count
    // but fetches no cells; read does that.
    int parse(int which, int text_index, int shapes, int message) {
        const Context context(message, n);
        return parse_graph_range(range(which), text(text_index), shapes, context.text) != SHAPE_REFUSED;
    }
    // The X range from its text, or (missing) positions over the Y text.
    int parse_x(int message, int count_from) {
        if (!text_is_empty(text(DATASET_X_RANGE))) return parse(RANGE_X, DATASET_X_RANGE, SHAPE_ROW | SHAPE_COLUMN, message);
        // The range at count_from must have been parsed, since its count and extent are used here.
        // Four Y cells give X the positions 1, 2, 3, 4. The extent is assigned before the fill,
        // which copies it to pick_range, so a position leads back to the matching Y cell.
        GraphRange* x = range(RANGE_X);
        x->range = range(count_from)->range;
        fill_ordinal_values(x, range(count_from)->count);
        return 1;
    }
    // Compares neighbours in the list, which makes the counts equal throughout. The -1 stands for
    // no count seen yet.
    int sizes_equal(std::initializer_list<int> which, int message, int error = GR_XY_RNG_MISMATCH) {
        int count = -1;
        for (int w : which) {
            if (count >= 0 && range(w)->count != count) return report(Context(message, n), error);
            count = range(w)->count;
        }
        return 1;
    }
    void read(int which) {
        // A generated range holds positions made by fill_ordinal_values; reading it would
        // overwrite them with the cells of the range it borrowed.
        if (!range(which)->generated) read_graph_range(range(which));
    }
    // Category texts on X get end values: text ones on X, empty ones on the
    // ranges given.
    void pad_categories(std::initializer_list<int> others) {
        if (range(RANGE_X)->uniform_kind != GRAPH_VALUE_TEXT) return;
        // X is padded first, and the test below relies on that: three categories make X five long,
        // and a range of three is padded because 3 + 2 is 5. Optional ranges that were not given
        // are not accepted and are passed over.
        pad_range_ends(range(RANGE_X), GRAPH_VALUE_TEXT);
        for (int w : others)
            if (range(w)->accepted && range(w)->count + 2 == range(RANGE_X)->count) pad_range_ends(range(w), GRAPH_VALUE_EMPTY);
    }

    // Y is parsed before X because a missing X takes its count from Y. Cells are fetched after the
    // sizes agree, so a mismatch costs no sheet access and gives no cell errors.
    int line_like(int y_message, int x_message, int size_message) {
        if (!parse(RANGE_Y, DATASET_Y_RANGE, SHAPE_ROW | SHAPE_COLUMN, y_message)) return 0;
        if (!parse_x(x_message, RANGE_Y)) return 0;
        if (!sizes_equal({RANGE_X, RANGE_Y}, size_message)) return 0;
        read(RANGE_X);
        read(RANGE_Y);
        pad_categories({RANGE_Y});
        return 1;
    }

    // Each stacked data set gets the running total as its Y values. Own values of (1, 2), (3, 4)
    // and (5, 6) are kept as (1, 2), (4, 6) and (9, 12). The first one has nothing to add and
    // starts the total.
    int stacked(int y_message, int x_message, int size_message) {
        data->flags |= DATASET_STACKED;
        if (!line_like(y_message, x_message, size_message)) return 0;
        if (g_stacked_set && !stack_ranges(range(RANGE_Y), &g_stacked)) return 0;
        // Replaced only after the addition, which still needed the old total. When stack_ranges
        // refuses, the return above keeps that old total, so the next data set stacks on the last
        // one that fitted.
        forget_stacked_range();
        copy_graph_range(range(RANGE_Y), &g_stacked);
        g_stacked_set = true;
        return 1;
    }

    // X comes after Y because a missing X borrows its count and cells. The reading order does not
    // matter, but padding has to follow it, since the kind of X is known only once its cells are
    // read.
    int hilo() {
        const int shapes = SHAPE_ROW | SHAPE_COLUMN;
        if (!parse(RANGE_Y, DATASET_Y_RANGE, shapes, GR_HILO_DATASET_Y_MSG)) return 0;
        if (!parse(RANGE_LO, DATASET_LO_RANGE, shapes, GR_HILO_DATASET_YLO_MSG)) return 0;
        if (!parse(RANGE_HI, DATASET_HI_RANGE, shapes, GR_HILO_DATASET_YHI_MSG)) return 0;
        if (!parse_x(GR_HILO_DATASET_X_MSG, RANGE_Y)) return 0;
        if (!sizes_equal({RANGE_Y, RANGE_X, RANGE_LO, RANGE_HI}, GR_HILO_DATASET_MSG)) return 0;
        for (int w : {RANGE_X, RANGE_Y, RANGE_LO, RANGE_HI}) read(w);
        pad_categories({RANGE_Y, RANGE_LO, RANGE_HI});
        return 1;
    }

    int box() {
        const int shapes = SHAPE_ROW | SHAPE_COLUMN;
        if (!parse(RANGE_Y, DATASET_Y_RANGE, shapes, GR_BOX_DATASET_Y_MSG)) return 0;
        // These three may be missing. One without a text is not parsed, so its accepted flag stays
        // 0 from init_graph_range, and the size check, the reading and the padding below leave it
        // out. One that is given must parse and match Y in size.
        const struct {
            int range, text, message;
        } optional[] = {{RANGE_LO, DATASET_LO_RANGE, GR_BOX_DATASET_YLO_MSG},
                        {RANGE_HI, DATASET_HI_RANGE, GR_BOX_DATASET_YHI_MSG},
                        {RANGE_MEDIAN, DATASET_MEDIAN_RANGE, GR_BOX_DATASET_YMEDIAN_MSG}};
        for (const auto& o : optional)
            if (!text_is_empty(text(o.text)) && !parse(o.range, o.text, shapes, o.message)) return 0;
        if (!parse(RANGE_LO_VAR, DATASET_LO_VAR_RANGE, shapes, GR_BOX_DATASET_YLO_VAR_MSG)) return 0;
        if (!parse(RANGE_HI_VAR, DATASET_HI_VAR_RANGE, shapes, GR_BOX_DATASET_YHI_VAR_MSG)) return 0;
        if (!parse_x(GR_BOX_DATASET_X_MSG, RANGE_Y)) return 0;
        if (!sizes_equal({RANGE_X, RANGE_Y, RANGE_LO_VAR, RANGE_HI_VAR}, GR_BOX_DATASET_MSG)) return 0;
        for (const auto& o : optional)
            if (range(o.range)->accepted && !sizes_equal({RANGE_Y, o.range}, GR_BOX_DATASET_MSG)) return 0;
        // Runs over the range numbers from RANGE_X to RANGE_HI_VAR, so the box ranges must stay
        // between those two. A generated X is not accepted and is therefore not read.
        for (int w = RANGE_X; w <= RANGE_HI_VAR; ++w)
            if (range(w)->accepted) read(w);
        pad_categories({RANGE_Y, RANGE_LO, RANGE_HI, RANGE_MEDIAN, RANGE_LO_VAR, RANGE_HI_VAR});
        return 1;
    }

    // Unlike the other kinds, the X range here has no fallback to positions: an empty label text
    // is refused by parse.
    int pie() {
        const int shapes = SHAPE_ROW | SHAPE_COLUMN;
        if (!parse(RANGE_X, DATASET_X_RANGE, shapes, GR_PIECHART_DATASET_LABEL_MSG)) return 0;
        if (!parse(RANGE_Y, DATASET_Y_RANGE, shapes, GR_PIECHART_DATASET_SLICE_MSG)) return 0;
        if (!sizes_equal({RANGE_X, RANGE_Y}, GR_PIECHART_DATASET_MSG, GR_PIE_RNG_MISMATCH)) return 0;
        read(RANGE_X);
        // Labels are wanted as texts even when the cells are all numbers. This must follow read,
        // which sets the kind from the cells.
        set_range_kind(range(RANGE_X), GRAPH_VALUE_TEXT);
        read(RANGE_Y);
        return 1;
    }

    // A missing surface axis: positions along one side of the Z block.
    void surface_axis(GraphRange* r, bool along_columns) {
        // Uses the first row or first column of the Z block, which must be parsed by now. For a
        // block of two rows and three columns, along_columns gives the positions 1 to 3 on the
        // first row; otherwise it gives 1 and 2 on the first column.
        RangeRef side = range(RANGE_Z)->range;
        if (along_columns) side.row2 = side.row1;
        else side.col2 = side.col1;
        r->range = side;
        fill_ordinal_values(r, along_columns ? range_column_count(range(RANGE_Z)) : range_row_count(range(RANGE_Z)));
    }

    int surface(int z_message, int x_message, int y_message, int size_message) {
        if (!parse(RANGE_Z, DATASET_Z_RANGE, SHAPE_BLOCK, z_message)) return 0;
        // Stays 0 when X has no text. The choice of a side or a shape for Y below depends on it,
        // so X has to be settled before Y.
        int x_shape = 0;
        if (text_is_empty(text(DATASET_X_RANGE))) {
            surface_axis(range(RANGE_X), true);
        } else {
            const Context context(x_message, n);
            x_shape = parse_graph_range(range(RANGE_X), text(DATASET_X_RANGE), SHAPE_ROW | SHAPE_COLUMN, context.text);
            if (x_shape == SHAPE_REFUSED) return 0;
        }
        // X and Y have to run along different sides of Z. With X in a column, a missing Y follows
        // the columns of the block; with X in a row or missing, it follows the rows. A given Y
        // must be at right angles to a given X, and may have either shape when X is missing.
        if (text_is_empty(text(DATASET_Y_RANGE))) {
            // The side of the block the X values do not run along.
            surface_axis(range(RANGE_Y), x_shape == SHAPE_COLUMN);
        } else {
            const int shapes = x_shape == SHAPE_ROW ? SHAPE_COLUMN : x_shape == SHAPE_COLUMN ? SHAPE_ROW
                                                                                         : SHAPE_ROW | SHAPE_COLUMN;
            if (!parse(RANGE_Y, DATASET_Y_RANGE, shapes, y_message)) return 0;
        }
        // Z needs one value for each pair of X and Y: three X and two Y values call for six Z
        // cells.
        if (range(RANGE_X)->count * range(RANGE_Y)->count != range(RANGE_Z)->count)
            return report(Context(size_message, n), GR_XYZ_RNG_MISMATCH);
        for (int w : {RANGE_X, RANGE_Y}) {
            read(w);
            // Puts the axis values in ascending order. Z is not moved along; an axis value that
            // was read keeps its ordinal, the place it had in its range, which still leads to its
            // cell.
            sort_graph_range_values(range(w));
        }
        read(RANGE_Z);
        return 1;
    }

    // The lower and plain control kinds take their values from DATASET_LO_VAR_RANGE and the upper
    // one from the Y text, yet all store them in RANGE_Y, so the later steps need not tell them
    // apart.
    int control() {
        const int which = d->kind == CHART_CONTROL_UPPER ? DATASET_Y_RANGE : DATASET_LO_VAR_RANGE;
        if (!parse(RANGE_Y, which, SHAPE_ROW | SHAPE_COLUMN, GR_WESTINGHOUSE_DATASET_Y_MSG)) return 0;
        if (!parse_x(GR_WESTINGHOUSE_DATASET_X_MSG, RANGE_Y)) return 0;
        if (!sizes_equal({RANGE_X, RANGE_Y}, GR_WESTINGHOUSE_DATASET_MSG)) return 0;
        read(RANGE_X);
        read(RANGE_Y);
        pad_categories({RANGE_Y});
        return 1;
    }

    // The texts the kind needs; all empty leaves the data set empty quietly.
    bool has_needed_texts() const {
        // One filled text is enough to go on to build, where a required text that is still missing
        // becomes a reported error. The list must match what the step for the kind parses, or a
        // filled data set would be passed over in silence.
        std::vector<int> needed = {DATASET_X_RANGE, DATASET_Y_RANGE};
        switch (d->kind) {
        case CHART_HILO: needed = {DATASET_X_RANGE, DATASET_Y_RANGE, DATASET_LO_RANGE, DATASET_HI_RANGE}; break;
        case CHART_BOX:
            needed = {DATASET_X_RANGE,      DATASET_Y_RANGE,      DATASET_LO_RANGE,    DATASET_HI_RANGE,
                      DATASET_MEDIAN_RANGE, DATASET_LO_VAR_RANGE, DATASET_HI_VAR_RANGE};
            break;
        case CHART_HISTOGRAM: needed = {DATASET_X_RANGE}; break;
        case CHART_SURFACE:
        case CHART_CONTOUR: needed = {DATASET_X_RANGE, DATASET_Y_RANGE, DATASET_Z_RANGE}; break;
        case CHART_CONTROL:
        case CHART_CONTROL_LOWER: needed = {DATASET_X_RANGE, DATASET_LO_VAR_RANGE}; break;
        default: break;
        }
        for (int t : needed)
            if (!text_is_empty(text(t))) return true;
        return false;
    }

    // Reads and derives the values by kind, then makes the plot.
    int build(Display* display) {
        switch (d->kind) {
        case CHART_LINE: return line_like(GR_XY_DATASET_Y_MSG, GR_XY_DATASET_X_MSG, GR_XY_DATASET_MSG) && plot();
        case CHART_BAR:
            // Side-by-side bars need the skew flag and stacked bars must not have it, so this case
            // and the stacked one warn and correct it. Just the flag of this data set changes; the
            // description keeps its setting.
            if (!(data->flags & DATASET_SKEW)) {
                report_graph_warning(1000, nullptr, message_text(GR_BAR_MSG), GR_SKEW_ENABLE, nullptr);
                data->flags |= DATASET_SKEW;
            }
            return line_like(GR_BAR_DATASET_Y_MSG, GR_BAR_DATASET_X_MSG, GR_BAR_DATASET_MSG) && plot();
        case CHART_SCATTER:
            return line_like(GR_SCATTER_DATASET_Y_MSG, GR_SCATTER_DATASET_X_MSG, GR_SCATTER_DATASET_MSG) && plot();
        case CHART_AREA:
            return stacked(GR_STACKED_XY_DATASET_Y_MSG, GR_STACKED_XY_DATASET_X_MSG, GR_STACKED_XY_DATASET_MSG) &&
                   plot();
        case CHART_STACKED_BAR:
            if (data->flags & DATASET_SKEW) {
                report_graph_warning(1000, nullptr, message_text(GR_STACKED_BAR_MSG), GR_SKEW_DISABLE, nullptr);
                data->flags &= ~DATASET_SKEW;
            }
            return stacked(GR_STACKED_BAR_DATASET_Y_MSG, GR_STACKED_BAR_DATASET_X_MSG, GR_STACKED_BAR_DATASET_MSG) &&
                   plot();
        case CHART_POLAR:
            if (!parse(RANGE_Y, DATASET_Y_RANGE, SHAPE_ROW | SHAPE_COLUMN, GR_POLAR_DATASET_RADIAL_MSG)) return 0;
            if (!parse_x(GR_POLAR_DATASET_ANGULAR_MSG, RANGE_Y)) return 0;
            if (!sizes_equal({RANGE_X, RANGE_Y}, GR_POLAR_DATASET_MSG)) return 0;
            read(RANGE_X);
            read(RANGE_Y);
            // Needs both ranges read, and must run before plot, which would otherwise get angles
            // and radii.
            polar_to_cartesian(range(RANGE_X), range(RANGE_Y));
            return plot();
        case CHART_HILO: return hilo() && plot();
        case CHART_BOX: return box() && plot();
        case CHART_HISTOGRAM: {
            const Context context(GR_HISTOGRAM_DATASET_X_MSG, n);
            // Blocks are allowed here because the values are merely counted and their arrangement
            // does not matter. Y is not parsed; make_histogram creates it.
            if (parse_graph_range(range(RANGE_X), text(DATASET_X_RANGE), SHAPE_ROW | SHAPE_COLUMN | SHAPE_BLOCK,
                                  context.text) == SHAPE_REFUSED)
                return 0;
            read(RANGE_X);
            return make_histogram(d, data) && plot();
        }
        case CHART_PIE:
            if (!pie()) return 0;
            build_pie_dataset(data);
            return 1;
        case CHART_SURFACE:
            if (!surface(GR_SURFACE_DATASET_Z_MSG, GR_SURFACE_DATASET_X_MSG, GR_SURFACE_DATASET_Y_MSG,
                         GR_SURFACE_DATASET_MSG))
                return 0;
            create_surface(data);
            return 1;
        case CHART_CONTOUR:
            if (!surface(GR_CONTOUR_DATASET_Z_MSG, GR_CONTOUR_DATASET_X_MSG, GR_CONTOUR_DATASET_Y_MSG,
                         GR_CONTOUR_DATASET_MSG))
                return 0;
            create_contour_surface(data);
            return 1;
        case CHART_CONTROL:
        case CHART_CONTROL_LOWER:
        case CHART_CONTROL_UPPER: return control() && plot();
        // Other kinds count as built without a plot of their own and keep the null object that
        // create_dataset put in place.
        default: (void)display; return 1;
        }
    }
    // Returns 1 whatever happens in the plot; an error reported there still fails the data set,
    // because create_dataset also looks at the error switch.
    int plot() {
        build_dataset_plot(data);
        return 1;
    }
};

// Index 0 stands for not set in the description, and the fallback applies; code_or treats 0 the
// same way for plain codes.
ColourSlot* slot_or(int index, ColourSlot* fallback) { return index ? colour_slot_by_index(index) : fallback; }
int code_or(int value, int fallback) { return value ? value : fallback; }

// Turns the settings of data set n into drawing attributes, with the current graph colours and
// fonts as defaults. The bar flags must be set beforehand, since they decide the default fill,
// marker and smoothing.
void set_attributes(Display* display, const GraphDescription* d, DatasetData* data, int n) {
    ColourSlot* fg = current_graph_foreground();
    ColourSlot* bg = current_graph_background();
    const int kind = d->kind;
    const bool pie_or_surface = kind == CHART_PIE || kind == CHART_SURFACE || kind == CHART_CONTOUR;
    int marker = 1, fill = 1, smooth = 0;
    if (pie_or_surface) {
        fill = kind == CHART_PIE ? 3 : 2;
    } else if (data->flags & DATASET_BARS) {
        fill = 3;
    } else {
        marker = kind == CHART_SCATTER ? 2 : 1;
        smooth = d->segment_type[n] == 1;
    }
    // The marker chosen in the description counts for lines and points; bars, pies and surfaces
    // keep marker 1.
    if (!pie_or_surface && !(data->flags & DATASET_BARS)) marker = code_or(d->marker[n], marker);
    data->line = {};
    set_line_style(&data->line, line_style_by_index(code_or(d->line_style[n], 2)));
    set_line_width(&data->line, code_or(d->line_width[n], 1));
    set_line_marker(&data->line, marker_by_index(marker));
    set_line_smooth(&data->line, smooth);
    set_line_closed(&data->line, 0);
    set_line_colour(&data->line, slot_or(d->line_color[n], fg));
    data->pattern = fill_pattern_by_index(code_or(d->fill_style[n], fill));
    data->fill_colour = slot_or(d->fill_color[n], fg);
    data->fill_background = slot_or(d->fill_background_color[n], bg);
    data->legend_colour = slot_or(d->legend_color[n], fg);
    data->legend_family = code_or(d->legend_font_family[n], current_graph_font_family());
    data->legend_style = code_or(d->legend_font_style[n], current_graph_font_style());
    data->legend_size = code_or(d->legend_font_size[n], current_graph_font_size());
    data->label_colour = slot_or(static_cast<int>(d->x_axis.label_color), fg);
    data->label_family = code_or(static_cast<int>(d->x_axis.label_font_family), current_graph_font_family());
    data->label_style = code_or(static_cast<int>(d->x_axis.label_font_style), current_graph_font_style());
    data->label_size = code_or(static_cast<int>(d->x_axis.label_font_size), current_graph_font_size());
    // Shading and light are taken from entry 0 for every data set, so they are shared by the
    // chart.
    data->shade_type = d->shade_type[0];
    data->light[0] = d->light_x[0];
    data->light[1] = d->light_y[0];
    data->light[2] = d->light_z[0];
    // Depends on fill_colour, set above. The data set holds one reference to the ramp, which
    // free_dataset_data gives back. Without a display there is no ramp, and the count below
    // becomes 0 to match.
    data->shading = display ? acquire_colour_ramp(display, data->shade_type, data->fill_colour, SHADING_RAMP_SIZE)
                            : nullptr;
    data->shading_count = data->shading ? SHADING_RAMP_SIZE : 0;
}

// ---- the dataset class ----

void free_dataset_data(DatasetData* data) {
    // Gives up what the data owns: legend, range values, plot, legend object and its reference to
    // the ramp. The object around the data is not touched; dataset_destroy frees that afterwards.
    release_string(data->legend);
    for (GraphRange& r : data->ranges) clear_graph_range(&r);
    if (data->plot) obj_destroy(data->plot);
    if (data->legend_object) obj_destroy(data->legend_object);
    if (data->shading) release_colour_ramp(data->shading);
    QLfree(data);
}

GraphWord dataset_create(GraphObject*, const GraphWord*) { return constructor_word(&create_dataset); }
GraphWord dataset_destroy(GraphObject* self, const GraphWord*) {
    free_dataset_data(dataset_data(self));
    free_object(self);
    return GraphWord();
}
// The plain struct copy also copies the owned pointers, so each is then replaced by a duplicate.
// The colour ramp is shared instead and gets one more reference, to match the release in
// free_dataset_data.
GraphWord dataset_copy(GraphObject* self, const GraphWord*) {
    const DatasetData* from = dataset_data(self);
    DatasetData* data = static_cast<DatasetData*>(QLmalloc(sizeof(DatasetData)));
    *data = *from;
    data->legend = strdup_or_null(from->legend);
    for (int i = 0; i < DATASET_RANGE_COUNT; ++i) {
        // Needed before the copy: copy_graph_range first frees the values of its target, and after
        // the struct copy those are still the original's.
        init_graph_range(&data->ranges[i]);
        copy_graph_range(&from->ranges[i], &data->ranges[i]);
    }
    data->plot = from->plot ? obj_copy(from->plot) : nullptr;
    data->legend_object = from->legend_object ? obj_copy(from->legend_object) : nullptr;
    if (data->shading) retain_colour_ramp(data->shading);
    data->object = create_object(nullptr, data, dataset_func);
    return GraphWord(data->object);
}

}  // namespace

// The data pointer of an object is untyped, so the dispatch function serves as the type check.
// Null and objects of other classes give null.
DatasetData* dataset_data(GraphObject* dataset) {
    return dataset && dataset->dispatch == dataset_func ? static_cast<DatasetData*>(dataset->data) : nullptr;
}

// The data set answers create, destroy and copy itself and hands the rest to its plot, with
// receiver passed on so that the method runs on the object that owns it. An empty data set
// swallows those messages.
GraphMethod dataset_func(GraphObject* object, int message, GraphObject** receiver) {
    if (!object) return dispatch_to("dataset_func", nullptr, message, receiver, nullptr);
    switch (message) {
    case OBJ_CREATE: *receiver = object; return dataset_create;
    case OBJ_DESTROY: *receiver = object; return dataset_destroy;
    case OBJ_COPY: *receiver = object; return dataset_copy;
    default: break;
    }
    DatasetData* data = static_cast<DatasetData*>(object->data);
    *receiver = object;
    if (data->flags & DATASET_EMPTY) return nop_method;
    if (!data->plot) {
        report_graph_error(1000, nullptr, "dataset_func", GR_BAD_CMD, nullptr);
        return nop_method;
    }
    return find_method(data->plot, message, receiver);
}

// Returns an object in every case. It starts out empty, and a disabled, unfilled or failed data
// set stays or becomes empty again, so callers can send it messages without asking how the build
// went.
GraphObject* create_dataset(Display* display, GraphDescription* d, int n) {
    if (n == 0) forget_stacked_range();
    DatasetData* data = static_cast<DatasetData*>(QLcalloc(1, sizeof(DatasetData)));
    // in_use counts the whole chart, position just those before n. With data sets 0 and 2 filled,
    // data set 2 has in_use 2 and position 1.
    data->in_use = count_used_datasets(d, GRAPH_DATASETS);
    data->position = count_used_datasets(d, n);
    data->number = n;
    data->kind = d->kind;
    data->flags = DATASET_EMPTY;
    if (d->legend) data->flags |= DATASET_SHOWS_LEGEND;
    if (d->skew) data->flags |= DATASET_SKEW;
    const int kind = d->kind;
    if (kind == CHART_HISTOGRAM) data->flags |= DATASET_HISTOGRAM | DATASET_BARS;
    if (kind == CHART_BAR || kind == CHART_STACKED_BAR) data->flags |= DATASET_BARS;
    if (d->segment_type[n] == 2 && kind != CHART_PIE && kind != CHART_SURFACE && kind != CHART_CONTOUR)
        data->flags |= DATASET_BARS;
    if (kind == CHART_POLAR) data->flags |= DATASET_POLAR;
    data->legend = strdup_or_null(d->dataset_text[DATASET_LEGEND][n]);
    // Comes before the log flags are set, since initialising a range zeroes them. The flags in
    // turn must be there before the cells are read, because fetch_graph_cell takes the logarithm.
    for (GraphRange& r : data->ranges) init_graph_range(&r);
    const int x_log = d->x_axis.log, y_log = d->y_axis.log, z_log = d->z_axis.log;
    data->ranges[RANGE_X].log = static_cast<uint8_t>(x_log);
    for (int w = RANGE_Y; w <= RANGE_HI_VAR; ++w) data->ranges[w].log = static_cast<uint8_t>(y_log);
    data->ranges[RANGE_Z].log = static_cast<uint8_t>(z_log);
    set_attributes(display, d, data, n);
    // Placeholders, so that copying, destroying and dispatching find an object even if build makes
    // no plot.
    data->plot = create_null_object();
    data->legend_object = create_null_object();
    GraphObject* dataset = create_object(nullptr, data, dataset_func);
    data->object = dataset;
    if (d->disabled[n] || kind == 15) return dataset;
    Builder builder = {d, data, n};
    if (!builder.has_needed_texts()) return dataset;
    data->flags &= ~DATASET_EMPTY;
    // Errors of this data set are told from those before it.
    const int errors_before = graph_error_happened();
    clear_graph_error();
    const int built = builder.build(display);
    // A step can report an error and still return 1, as with an error cell met while reading, so
    // the switch is checked as well as the result.
    const int failed = !built || graph_error_happened();
    // Puts back the errors of earlier data sets that were hidden during the build: the switch ends
    // up set if either they or this one failed.
    restore_graph_error(errors_before || failed);
    if (failed) {
        data->flags |= DATASET_ERROR | DATASET_EMPTY;
        // The values go so that a half-built data set gives nothing to draw. free_values leaves
        // the count alone, so it is set to 0 here to agree with the null array.
        for (GraphRange& r : data->ranges) {
            free_values(&r);
            r.count = 0;
        }
    }
    return dataset;
}

// ---- ranges ----

void init_graph_range(GraphRange* r) {
    // Overwrites the pointer without freeing it, so this is for fresh ranges or ones whose values
    // have been freed or handed on; clear_graph_range is the one for a range in use.
    memset(r, 0, sizeof *r);
    r->format = NUMBER_FORMAT_GENERAL;
    r->uniform_kind = GRAPH_VALUE_NUMBER;
}

void clear_graph_range(GraphRange* r) {
    // The log flag comes from the axis and not from the data, so it outlives the clearing.
    const uint8_t log = r->log;
    free_values(r);
    init_graph_range(r);
    r->log = log;
}

void copy_graph_range(const GraphRange* from, GraphRange* to) {
    // Frees the target first, so the two ranges must be different objects and the target must be
    // initialised. The values and their texts are duplicated, which leaves each range to free its
    // own.
    free_values(to);
    *to = *from;
    to->values = nullptr;
    if (from->count > 0 && from->values) {
        to->values = static_cast<GraphValue*>(QLmalloc(sizeof(GraphValue) * static_cast<size_t>(from->count)));
        for (int i = 0; i < from->count; ++i) {
            to->values[i] = from->values[i];
            to->values[i].text = strdup_or_null(from->values[i].text);
        }
    }
}

// A single cell is both a row and a column, and a range over several sheets is neither, which
// makes it a block.
int range_is_row(const GraphRange* r) {
    return range_sheet1(r->range) == range_sheet2(r->range) && r->range.row1 == r->range.row2;
}
int range_is_column(const GraphRange* r) {
    return range_sheet1(r->range) == range_sheet2(r->range) && r->range.col1 == r->range.col2;
}
int range_is_block(const GraphRange* r) { return !range_is_row(r) && !range_is_column(r); }
int range_row_count(const GraphRange* r) { return r->range.row2 - r->range.row1 + 1; }
int range_column_count(const GraphRange* r) { return r->range.col2 - r->range.col1 + 1; }
int range_first_row(const GraphRange* r) { return r->range.row1; }
int range_last_row(const GraphRange* r) { return r->range.row2; }
int range_first_column(const GraphRange* r) { return r->range.col1; }
int range_last_column(const GraphRange* r) { return r->range.col2; }

// Resolves a text to a range on the current workbook and checks its shape. Returns the shape, or
// SHAPE_REFUSED with accepted at 0. Count is set on success, and read_graph_range relies on it.
int parse_graph_range(GraphRange* r, const char* text, int allowed, const char* context) {
    r->accepted = 0;
    auto refuse = [&](int message) {
        // A refusal already told for these range texts is not told again.
        if (graph_range_report_due(message, context)) report_graph_error(1000, nullptr, context, message, nullptr);
        else restore_graph_error(1);
        return static_cast<int>(SHAPE_REFUSED);
    };
    if (text_is_empty(text)) return refuse(GR_BAD_DATA_RANGE);
    const int workbook = current_graph_workbook();
    RangeRef range{};
    if (!workbook_by_number(workbook) || !parse_range_or_name(workbook, text, graph_current_sheet(workbook), &range))
        return refuse(GR_BAD_DATA_RANGE);
    // Stored before the shape is known, because the shape tests work on r. A range refused for its
    // shape therefore keeps its extent, and accepted is what tells whether it may be used.
    r->range = range;
    int shape, count;
    // Rows are tested first, so a single cell counts as a row and needs SHAPE_ROW to be allowed.
    if (range_is_row(r)) {
        if (!(allowed & SHAPE_ROW)) return refuse(GR_ROW_NOT_ALLOWED);
        shape = SHAPE_ROW;
        count = range_column_count(r);
    } else if (range_is_column(r)) {
        if (!(allowed & SHAPE_COLUMN)) return refuse(GR_COL_NOT_ALLOWED);
        shape = SHAPE_COLUMN;
        count = range_row_count(r);
    } else {
        if (!(allowed & SHAPE_BLOCK)) return refuse(GR_BLOCK_NOT_ALLOWED);
        shape = SHAPE_BLOCK;
        count = range_row_count(r) * range_column_count(r);
    }
    r->accepted = 1;
    r->count = count;
    return shape;
}

// Turns one cell into a graph value. The value must be initialised, as its old text is released
// here; the caller then owns the new one. Problems are reported against the cell and some value is
// still stored, so reading goes on.
void fetch_graph_cell(int sheet, int row, int column, GraphValue* value, int log, int* format) {
    const int workbook = current_graph_workbook();
    CellValue cell{};
    get_cell_value(workbook, sheet, row, column, &cell);
    value->text = release_string(value->text);
    value->number = 0.0f;
    switch (cell.form) {
    case VALUE_NUMBER:
    case VALUE_NOT_AVAILABLE:
    case VALUE_PICTURE: {
        // Not available and pictures count as 0.
        double v = cell.form == VALUE_NUMBER ? cell.number : 0.0;
        if (log) {
            // Not positive: an error of the chart, which then shows only its
            // background (drawn at 1e-37 it would stretch the axis over 37
            // decades).
            if (!(v > 0.0)) {
                report_graph_cell_error(sheet, row, column, GR_LOG_OF_NEG_DATA);
                v = 1e-37;
            }
            v = std::log10(v);
        }
        if (v >= kLargest) {
            report_graph_cell_warning(sheet, row, column, GR_INFINITE_ERR);
            v = kLargest;
        } else if (v <= -kLargest) {
            report_graph_cell_warning(sheet, row, column, GR_INFINITESIMAL_ERR);
            v = -kLargest;
        } else if (!(v == v)) {
            // Reached by NaN, which fails both comparisons above. Replacing it also keeps the
            // ordering in sort_graph_range_values valid.
            report_graph_cell_warning(sheet, row, column, GR_INFINITE_ERR);
            v = 0.0;
        }
        value->kind = GRAPH_VALUE_NUMBER;
        value->number = static_cast<float>(v);
        break;
    }
    case VALUE_HEAP_STRING:
    case VALUE_INLINE_STRING:
        set_value_text(value, cell.text);
        // The text from get_cell_value is freed here for both string forms, after set_value_text
        // has stored its own duplicate.
        QLfree(cell.text);
        break;
    case VALUE_NONE: value->kind = GRAPH_VALUE_EMPTY; break;
    case VALUE_ERROR:
        report_graph_cell_error(sheet, row, column, GR_ERROR_CELL);
        value->kind = GRAPH_VALUE_EMPTY;
        break;
    default:
        report_graph_cell_error(sheet, row, column, GR_UNKNOWN_TYPE);
        value->kind = GRAPH_VALUE_EMPTY;
        break;
    }
    if (format) {
        CellAttributes a = {};
        cell_attributes(workbook, sheet, row, column, &a);
        if (!a.format) apply_default_attributes(workbook, &a);
        *format = a.format;
    }
}

void read_graph_range(GraphRange* r) {
    // Set by parse_graph_range, which must have accepted the range. It is also the bound for the
    // loops below, in case the extent holds more cells.
    const int count = r->count;
    allocate_values(r, count);
    int counts[NUMBER_FORMAT_LAST + 1] = {};
    bool text = false;
    int i = 0;
    // Row by row within each sheet; a range over several sheets has the
    // count of one and is read no further.
    for (int sheet = range_sheet1(r->range); sheet <= range_sheet2(r->range) && i < count; ++sheet)
        for (int row = r->range.row1; row <= r->range.row2 && i < count; ++row)
            for (int column = r->range.col1; column <= r->range.col2 && i < count; ++column, ++i) {
                GraphValue& v = r->values[i];
                int format = 0;
                fetch_graph_cell(sheet, row, column, &v, r->log, &format);
                v.ordinal = i;
                if (v.kind == GRAPH_VALUE_TEXT) text = true;
                // Each filled cell votes for its number format, and the most frequent one becomes
                // the format of the range. Empty cells do not vote, nor do codes outside the
                // table.
                if (v.kind != GRAPH_VALUE_EMPTY && format >= 0 && format <= NUMBER_FORMAT_LAST) ++counts[format];
            }
    int best = NUMBER_FORMAT_GENERAL;
    for (int code = 0; code <= NUMBER_FORMAT_LAST; ++code)
        if (counts[code] > counts[best]) best = code;
    r->format = best ? best : NUMBER_FORMAT_GENERAL;
    // One text is enough to turn the whole range into texts, so 1, a, 3 ends up as three texts.
    // This waits until each cell has been seen.
    set_range_kind(r, text ? GRAPH_VALUE_TEXT : GRAPH_VALUE_NUMBER);
}

void fill_ordinal_values(GraphRange* r, int count) {
    const uint8_t log = r->log;
    const RangeRef range = r->range;
    free_values(r);
    allocate_values(r, count);
    r->accepted = 0;
    r->generated = 1;
    r->range = range;
    r->pick_range = range;
    r->uniform_kind = GRAPH_VALUE_NUMBER;
    r->format = NUMBER_FORMAT_GENERAL;
    r->log = log;
    // Positions start at 1, which keeps them positive for the logarithm: on a log axis positions 1
    // and 10 are stored as 0 and 1. The ordinals also start at 1 here, unlike those of a read
    // range.
    for (int i = 0; i < count; ++i) {
        float v = static_cast<float>(i + 1);
        if (log) log10_in_place(&v);
        r->values[i].ordinal = i + 1;
        set_value_number(v, &r->values[i]);
    }
}

void range_value_cell(const GraphRange* r, int index, int* valid, int* row, int* column) {
    *valid = 0;
    *row = *column = 0;
    if (index < 0 || index >= r->count) return;
    if (r->generated) {
        // Generated values map by index onto pick_range and wrap around it. In one row of three
        // columns index 2 gives the third column; a range of a single cell gives that cell for any
        // index.
        const int width = r->pick_range.col2 - r->pick_range.col1 + 1;
        const int height = r->pick_range.row2 - r->pick_range.row1 + 1;
        if (width <= 0 || height <= 0) return;
        *column = r->pick_range.col1 + index % width;
        *row = r->pick_range.row1 + (index / width) % height;
        *valid = 1;
        return;
    }
    if (!r->accepted) return;
    const int width = range_column_count(r);
    // The ordinal and not the index is used, so a value that sorting has moved still finds its
    // cell. Over three columns with no offset, ordinal 4 lies in the second row and second column.
    const int ordinal = r->values ? r->values[index].ordinal : index;
    const int c = r->column_offset + ordinal, w = r->row_offset + ordinal;
    if (c < 0 || w < 0) return;  // the value before the first
    *column = r->range.col1 + c % width;
    *row = r->range.row1 + w / width;
    // End values lie outside the range and have no cell.
    *valid = *row <= r->range.row2 && *column <= r->range.col2 ? 1 : 0;
}

// Gives every value a number: texts and empty values yield their ordinal. The empty flag is how a
// caller tells a gap from data, so it has to be checked before the result is used.
float range_value_number(const GraphValue* v, int* empty) {
    *empty = v->kind == GRAPH_VALUE_EMPTY ? 1 : 0;
    if (v->kind == GRAPH_VALUE_NUMBER) return v->number;
    return static_cast<float>(v->ordinal);
}

void set_value_number(float number, GraphValue* v) {
    v->text = release_string(v->text);
    v->kind = GRAPH_VALUE_NUMBER;
    v->number = number;
}

// Sorts the runs between empty values separately, so the gaps keep their places: 3, 1, empty, 5, 2
// becomes 1, 3, empty, 2, 5. Whole values move, with their ordinals, and equal numbers keep their
// order. Text ranges are left alone.
void sort_graph_range_values(GraphRange* r) {
    if (r->uniform_kind != GRAPH_VALUE_NUMBER || !r->values) return;
    GraphValue* begin = r->values;
    GraphValue* end = r->values + r->count;
    auto by_number = [](const GraphValue& a, const GraphValue& b) { return a.number < b.number; };
    while (begin != end) {
        while (begin != end && begin->kind == GRAPH_VALUE_EMPTY) ++begin;
        GraphValue* run_end = begin;
        while (run_end != end && run_end->kind != GRAPH_VALUE_EMPTY) ++run_end;
        std::stable_sort(begin, run_end, by_number);
        begin = run_end;
    }
}

// Looks at the data sets below n, without n itself. One counts as used when it is enabled and has
// an X or a Y text.
int count_used_datasets(const GraphDescription* d, int n) {
    int used = 0;
    for (int i = 0; i < n && i < GRAPH_DATASETS; ++i)
        if (!d->disabled[i] &&
            (!text_is_empty(d->dataset_text[DATASET_X_RANGE][i]) || !text_is_empty(d->dataset_text[DATASET_Y_RANGE][i])))
            ++used;
    return used;
}

// Searches downwards from n - 1, with n capped at GRAPH_DATASETS, and gives -1 when none is used.
int last_used_dataset(const GraphDescription* d, int n) {
    for (int i = std::min(n, GRAPH_DATASETS) - 1; i >= 0; --i)
        if (!d->disabled[i] &&
            (!text_is_empty(d->dataset_text[DATASET_X_RANGE][i]) || !text_is_empty(d->dataset_text[DATASET_Y_RANGE][i])))
            return i;
    return -1;
}

int text_is_empty(const char* text) { return !text || !*text ? 1 : 0; }

// ---- annotations ----

GraphObject* build_annotations(GraphDescription* d) {
    // Reads the cells directly, one at a time, without filling the values of a range. A refused
    // range or a bad cell is reported and passed over, so the others still appear. The result is
    // null when no annotation could be placed.
    GraphObject* list = nullptr;
    const char* context = message_text(GR_GRAPH_ANNOTATION_MSG);
    for (int n = 0; n < GRAPH_DATASETS; ++n) {
        const char* text = d->dataset_text[DATASET_ANNOTATION_RANGE][n];
        if (text_is_empty(text)) continue;
        GraphRange r;
        init_graph_range(&r);
        if (parse_graph_range(&r, text, SHAPE_ROW | SHAPE_COLUMN | SHAPE_BLOCK, context) == SHAPE_REFUSED) continue;
        ColourSlot* colour = slot_or(d->annotation_color[n], current_graph_foreground());
        const int family = code_or(d->annotation_font_family[n], current_graph_font_family());
        const int style = code_or(d->annotation_font_style[n], current_graph_font_style());
        const int size = code_or(d->annotation_font_size[n], current_graph_font_size());
        int i = 0;
        for (int sheet = range_sheet1(r.range); sheet <= range_sheet2(r.range) && i < r.count; ++sheet)
            for (int row = r.range.row1; row <= r.range.row2 && i < r.count; ++row)
                for (int column = r.range.col1; column <= r.range.col2 && i < r.count; ++column, ++i) {
                    GraphValue v = {};
                    fetch_graph_cell(sheet, row, column, &v, 0, nullptr);
                    if (v.kind != GRAPH_VALUE_TEXT) {
                        report_graph_cell_error(sheet, row, column, GR_NON_STRING);
                        release_string(v.text);
                        continue;
                    }
                    double x = 0, y = 0, z = 0, w = 0;
                    const char* close = strchr(v.text, ')');
                    // The longest form is tried first because sscanf counts the numbers and not
                    // the closing bracket: the three-number form would also accept (1,2,3,4) and
                    // lose the last one. For (2,5)Peak, x is 2, y is 5, z and w stay 0 and the
                    // label is Peak.
                    const bool placed = close && (sscanf(v.text, "(%lf,%lf,%lf,%lf)", &x, &y, &z, &w) == 4 ||
                                                  sscanf(v.text, "(%lf,%lf,%lf)", &x, &y, &z) == 3 ||
                                                  (z = 0, sscanf(v.text, "(%lf,%lf)", &x, &y) == 2));
                    if (!placed) {
                        report_graph_cell_error(sheet, row, column, GR_UNPLACED_ANNOT);
                        release_string(v.text);
                        continue;
                    }
                    // Chart data on a log axis is stored as logarithms, so the position needs the
                    // same treatment: x = 100 becomes 2. A position that is not positive is
                    // reported and placed at 0.
                    for (auto [log, coordinate] : {std::pair{static_cast<int>(d->x_axis.log), &x}, std::pair{static_cast<int>(d->y_axis.log), &y}}) {
                        if (!log) continue;
                        if (*coordinate > 0) {
                            *coordinate = std::log10(*coordinate);
                        } else {
                            report_graph_cell_error(sheet, row, column, GR_LOG_OF_NEG_DATA);
                            *coordinate = 0;
                        }
                    }
                    GraphObject* label = add_margin_box(
                        create_text(0.0f, 0.0f, close + 1, colour, family, style, size));
                    GraphObject* anchor = create_link(create_tack(static_cast<float>(x), static_cast<float>(y), 0, 0));
                    send_message(anchor, OBJ_ATTACH, {label, 0.5, 0.5, z, w});
                    // Created with the first good annotation, so that a chart without any returns
                    // null and not an empty list.
                    if (!list) list = create_display_list();
                    obj_add(list, anchor);
                    // Waits until here because close points into this text, and the label is made
                    // from what follows the bracket.
                    release_string(v.text);
                }
        clear_graph_range(&r);
    }
    return list;
}
