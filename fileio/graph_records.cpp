/*
 * Reads and writes the 'G' records that carry a workbook's charts, with separate records for
 * title, general settings, axes, view and data sets. Tables tie each option letter to the
 * accessors of one chart field, and both directions run from the same tables. Reading starts in
 * read_graph_record, which checks the chart number, makes the chart if it does not exist and hands
 * the record to the reader for its subtype. Writing starts in write_graph_records, which visits
 * the chart numbers in rising order. The field values live in the chart model, reached by workbook
 * and chart number, and a result of 0 means failure.
 */
#include "fileio/graph_records.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/native_records.h"
#include "model/qlg_error.h"

namespace {

// Bounds both directions: a record with a higher number is refused on reading, and the writer
// looks for charts from 1 up to this number.
constexpr int MAX_GRAPH_NUMBER = 100;

// Selects the decoder, the member of Value that holds the result and the pair of accessors to
// call. Only the pair that matches the type is set in a table row; the other pointers are null.
enum FieldType { FIELD_HEX, FIELD_FLOAT, FIELD_TEXT };

// One option of a chart record: its letter, how its value is written and
// the accessors of the field it carries; hex values outside low..high (when
// low <= high) refuse the record.
struct GraphField {
    char letter;
    FieldType type;
    int (*get_int)(int, int);
    void (*set_int)(int, int, int);
    float (*get_float)(int, int);
    void (*set_float)(int, int, float);
    const char* (*get_text)(int, int);
    void (*set_text)(int, int, const char*);
    int low, high;
};

// The default limits 1 and 0 form an empty interval, which decode takes as "no limits". A field
// with limits passes both, as the foreground colour does with 1 and 63.
constexpr GraphField hex(char letter, int (*get)(int, int), void (*set)(int, int, int), int low = 1, int high = 0) {
    return {letter, FIELD_HEX, get, set, nullptr, nullptr, nullptr, nullptr, low, high};
}
constexpr GraphField real(char letter, float (*get)(int, int), void (*set)(int, int, float)) {
    return {letter, FIELD_FLOAT, nullptr, nullptr, get, set, nullptr, nullptr, 1, 0};
}
constexpr GraphField text(char letter, const char* (*get)(int, int), void (*set)(int, int, const char*)) {
    return {letter, FIELD_TEXT, nullptr, nullptr, nullptr, nullptr, get, set, 1, 0};
}

// The same for a data set's fields, whose accessors take its index third.
struct DatasetField {
    char letter;
    FieldType type;
    int (*get_int)(int, int, int);
    void (*set_int)(int, int, int, int);
    const char* (*get_text)(int, int, int);
    void (*set_text)(int, int, int, const char*);
};

// Data set fields have no limits of their own; their reader passes the interval 1 to 0 for every
// option, which switches the range test off.
constexpr DatasetField dataset_hex(char letter, int (*get)(int, int, int), void (*set)(int, int, int, int)) {
    return {letter, FIELD_HEX, get, set, nullptr, nullptr};
}
constexpr DatasetField dataset_text(char letter, const char* (*get)(int, int, int),
                                    void (*set)(int, int, int, const char*)) {
    return {letter, FIELD_TEXT, nullptr, nullptr, get, set};
}

// A letter has a meaning only within its table: 'w' is the chart's width here, but the size of the
// title font in the general table. Within one table each letter must be unique, since field_of
// returns the first match. Case counts, so 's' and 'S' are different options.
const GraphField kTitleFields[] = {
    text('N', get_graph_name, set_graph_name),
    real('w', get_graph_width, set_graph_width),
    real('h', get_graph_height, set_graph_height),
};

// The rows are also the order in which options are written. The type 't' has to stay ahead of the
// skew 'R', because read_fields adjusts the skew only when it has already met the type in the same
// record. The title's font and colour options accept 0, while the chart's own font and colours
// start at 1.
const GraphField kGeneralFields[] = {
    hex('t', get_graph_type, set_graph_type),
    hex('f', get_graph_foreground_color, set_graph_foreground_color, 1, 63),
    hex('b', get_graph_background_color, set_graph_background_color, 1, 63),
    hex('F', get_graph_font_family, set_graph_font_family, 1, 15),
    hex('S', get_graph_font_style, set_graph_font_style, 1, 4),
    hex('s', get_graph_font_size, set_graph_font_size, 1, 8),
    text('T', get_graph_title, set_graph_title),
    hex('u', get_graph_title_font_family, set_graph_title_font_family, 0, 15),
    hex('v', get_graph_title_font_style, set_graph_title_font_style, 0, 4),
    hex('w', get_graph_title_font_size, set_graph_title_font_size, 0, 8),
    hex('x', get_graph_title_color, set_graph_title_color, 0, 63),
    hex('r', get_graph_live_redraw, set_graph_live_redraw),
    hex('l', get_graph_legend, set_graph_legend),
    hex('R', get_graph_skew, set_graph_skew),
    hex('d', get_graph_three_d, set_graph_three_d),
};

// One list of fields serves all four axes. The argument is pasted into the accessor names, so the
// 'l' row of AXIS_FIELDS(yaux) names get_graph_yaux_axis_log and set_graph_yaux_axis_log. A row
// added here therefore needs a getter and a setter for x, y, yaux and z, or the file does not
// compile.
#define AXIS_FIELDS(a)                                                                  \
    {                                                                                   \
        hex('f', get_graph_##a##_axis_f, set_graph_##a##_axis_f),                       \
        hex('l', get_graph_##a##_axis_log, set_graph_##a##_axis_log),                   \
        hex('a', get_graph_##a##_axis_color, set_graph_##a##_axis_color),               \
        hex('g', get_graph_##a##_grid_color, set_graph_##a##_grid_color),               \
        hex('t', get_graph_##a##_axis_auto_tick, set_graph_##a##_axis_auto_tick),       \
        hex('N', get_graph_##a##_ticks, set_graph_##a##_ticks),                         \
        hex('n', get_graph_##a##_minor_ticks, set_graph_##a##_minor_ticks),             \
        hex('c', get_graph_##a##_tick_color, set_graph_##a##_tick_color),               \
        hex('F', get_graph_##a##_tick_font_family, set_graph_##a##_tick_font_family),   \
        hex('S', get_graph_##a##_tick_font_style, set_graph_##a##_tick_font_style),     \
        hex('s', get_graph_##a##_tick_font_size, set_graph_##a##_tick_font_size),       \
        hex('o', get_graph_##a##_tick_out, set_graph_##a##_tick_out),                   \
        hex('G', get_graph_##a##_grid_lines, set_graph_##a##_grid_lines),               \
        hex('x', get_graph_##a##_exploded, set_graph_##a##_exploded),                   \
        hex('A', get_graph_##a##_auto_scale, set_graph_##a##_auto_scale),               \
        real('m', get_graph_##a##_scale_min, set_graph_##a##_scale_min),                \
        real('M', get_graph_##a##_scale_max, set_graph_##a##_scale_max),                \
        text('L', get_graph_##a##_label, set_graph_##a##_label),                        \
        hex('C', get_graph_##a##_label_color, set_graph_##a##_label_color),             \
        hex('u', get_graph_##a##_label_font_family, set_graph_##a##_label_font_family), \
        hex('v', get_graph_##a##_label_font_style, set_graph_##a##_label_font_style),   \
        hex('w', get_graph_##a##_label_font_size, set_graph_##a##_label_font_size),     \
    }

const GraphField kXAxisFields[] = AXIS_FIELDS(x);
const GraphField kYAxisFields[] = AXIS_FIELDS(y);
const GraphField kYauxAxisFields[] = AXIS_FIELDS(yaux);
const GraphField kZAxisFields[] = AXIS_FIELDS(z);
#undef AXIS_FIELDS

const GraphField kViewFields[] = {
    real('t', get_graph_theta, set_graph_theta),
    real('p', get_graph_phi, set_graph_phi),
};

// The reader and the writer share this table, but the writer treats two letters apart for
// version-4 streams: 'g' is left out and 'a' is limited. Changing either letter means changing
// write_graph_dataset_record too.
const DatasetField kDatasetFields[] = {
    dataset_text('x', get_dataset_x_range, set_dataset_x_range),
    dataset_text('y', get_dataset_y_range, set_dataset_y_range),
    dataset_text('z', get_dataset_z_range, set_dataset_z_range),
    dataset_text('L', get_dataset_lo_range, set_dataset_lo_range),
    dataset_text('H', get_dataset_hi_range, set_dataset_hi_range),
    dataset_text('M', get_dataset_median_range, set_dataset_median_range),
    dataset_text('U', get_dataset_lo_var_range, set_dataset_lo_var_range),
    dataset_text('V', get_dataset_hi_var_range, set_dataset_hi_var_range),
    dataset_text('A', get_dataset_annotation_range, set_dataset_annotation_range),
    dataset_text('T', get_dataset_legend, set_dataset_legend),
    dataset_hex('c', get_dataset_legend_color, set_dataset_legend_color),
    dataset_hex('F', get_dataset_legend_font_family, set_dataset_legend_font_family),
    dataset_hex('S', get_dataset_legend_font_style, set_dataset_legend_font_style),
    dataset_hex('s', get_dataset_legend_font_size, set_dataset_legend_font_size),
    dataset_hex('C', get_dataset_annotation_color, set_dataset_annotation_color),
    dataset_hex('u', get_dataset_annotation_font_family, set_dataset_annotation_font_family),
    dataset_hex('v', get_dataset_annotation_font_style, set_dataset_annotation_font_style),
    dataset_hex('w', get_dataset_annotation_font_size, set_dataset_annotation_font_size),
    dataset_hex('m', get_dataset_marker, set_dataset_marker),
    dataset_hex('l', get_dataset_line_style, set_dataset_line_style),
    dataset_hex('W', get_dataset_line_width, set_dataset_line_width),
    dataset_hex('h', get_dataset_line_color, set_dataset_line_color),
    dataset_hex('f', get_dataset_segment_type, set_dataset_segment_type),
    dataset_hex('d', get_dataset_disabled, set_dataset_disabled),
    dataset_hex('a', get_dataset_fill_style, set_dataset_fill_style),
    dataset_hex('b', get_dataset_fill_color, set_dataset_fill_color),
    dataset_hex('g', get_dataset_fill_background_color, set_dataset_fill_background_color),
    dataset_hex('q', get_dataset_histogram, set_dataset_histogram),
    dataset_hex('r', get_dataset_shade_type, set_dataset_shade_type),
};

// The most fill styles a version-4 file knows; a higher one is written as 1
// (none), and the fill background colour is not written at all.
constexpr int VERSION4_LAST_FILL_STYLE = 7;

// Returns 0 so that a reader can record the error and leave in one statement. The argument is the
// option or the data text that caused the refusal.
int refuse(RecordStream* stream, int code, const char* argument) {
    set_stream_error(stream, code, argument);
    return 0;
}

// A decoded option value.
struct Value {
    int hex = 0;
    float number = 0.0f;
    char text[RECORD_STRING_MAX + 1] = {};
};

// Decodes the option as the type says: false when it does not decode, when
// a hex value lies outside low..high (low <= high), or when a double is not
// finite or beyond the range of the float field it goes into (a NaN view
// angle or an infinite axis limit would make every coordinate or tick
// drawn from it unusable).
bool decode(const char* option, FieldType type, int low, int high, Value* value) {
    switch (type) {
    case FIELD_HEX:
        if (!parse_int_option(option, &value->hex)) return false;
        // With low 1 and high 63, the values 0 and 64 are refused and 1 and 63 pass; with low 1
        // and high 0 the first test is true and any value passes.
        return low > high || (value->hex >= low && value->hex <= high);
    case FIELD_FLOAT: {
        double number = 0;
        // The range is tested while the number is still a double, because converting a value too
        // large for a float is undefined. For example 1e39 is finite as a double but above
        // FLT_MAX, about 3.4e38, and is refused.
        if (!parse_double_option(option, &number) || !std::isfinite(number) || std::fabs(number) > FLT_MAX)
            return false;
        value->number = static_cast<float>(number);
        return true;
    }
    // The size passed includes the terminating zero, so the buffer has room for RECORD_STRING_MAX
    // characters.
    case FIELD_TEXT: return parse_string_option(option, value->text, sizeof value->text) != 0;
    }
    return false;
}

// Works for both field structs, as it needs only their letter member. The null result is what lets
// the readers tell an unknown option, which they warn about and skip, from one with a bad value,
// which they refuse.
template <typename Field>
const Field* field_of(const Field* fields, size_t count, char letter) {
    for (size_t i = 0; i < count; ++i)
        if (fields[i].letter == letter) return &fields[i];
    return nullptr;
}

// The options of a chart record other than a data set's, in file order. The
// general record's skew follows the chart kind read before it in the same
// record: always on for bars, always off for stacked bars.
int read_fields(int workbook, RecordStream* stream, int graph, const GraphField* fields, size_t count,
                bool general = false) {
    // No chart kind has been read yet. While this stays -1, a skew option is stored as the file
    // gives it.
    int kind = -1;
    Value value;
    for (int o = 0; o < stream->option_count; ++o) {
        const char* option = stream->options[o];
        const GraphField* f = field_of(fields, count, option[0]);
        if (!f) {
            report_stream_warning(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        // Options are applied as they are decoded, so when one is refused the fields set by the
        // options before it keep their new values.
        if (!decode(option, f->type, f->low, f->high, &value)) return refuse(stream, UNKNOWN_ERROR, option);
        switch (f->type) {
        case FIELD_HEX:
            // The chart kind overrides the file's skew: a bar chart given R with 0 stores 1, a
            // stacked bar chart given 1 stores 0, and other kinds keep the given value.
            if (general && f->letter == 'R' && kind >= 0)
                value.hex = kind == CHART_BAR ? 1 : kind == CHART_STACKED_BAR ? 0 : value.hex;
            f->set_int(workbook, graph, value.hex);
            // The kind is read back from the chart after the set, so the skew rule follows what
            // the chart holds and not the raw option.
            if (general && f->letter == 't') kind = get_graph_type(workbook, graph);
            break;
        case FIELD_FLOAT: f->set_float(workbook, graph, value.number); break;
        case FIELD_TEXT: f->set_text(workbook, graph, value.text); break;
        }
    }
    return 1;
}

int write_fields(int workbook, RecordStream* stream, int graph, const char* subtype, const GraphField* fields,
                 size_t count) {
    // Options are collected between begin_record and write_record, so a field must be added after
    // the one and before the other. Every field of the table is written, whether or not it differs
    // from its default.
    begin_record(stream, 'G', subtype);
    for (size_t i = 0; i < count; ++i) {
        const GraphField& f = fields[i];
        switch (f.type) {
        case FIELD_HEX: add_int_option(stream, f.letter, f.get_int(workbook, graph)); break;
        case FIELD_FLOAT: add_double_option(stream, f.letter, f.get_float(workbook, graph)); break;
        case FIELD_TEXT: add_string_option(stream, f.letter, f.get_text(workbook, graph)); break;
        }
    }
    char data[16];
    // The chart number goes out in hexadecimal, the form read_graph_record scans: chart 26 becomes
    // "1a" and chart 100 becomes "64".
    snprintf(data, sizeof data, "%x", static_cast<unsigned>(graph));
    return write_record(stream, data);
}

// N is taken from the array itself, so the count cannot drift from the table when rows are added.
// This works only on a real array, not on a pointer to its first row.
template <size_t N>
int read_table(int workbook, RecordStream* stream, int graph, const GraphField (&fields)[N]) {
    return read_fields(workbook, stream, graph, fields, N);
}

template <size_t N>
int write_table(int workbook, RecordStream* stream, int graph, const char* subtype, const GraphField (&fields)[N]) {
    return write_fields(workbook, stream, graph, subtype, fields, N);
}

}  // namespace

int read_graph_title_record(int workbook, RecordStream* stream, int graph) {
    return read_table(workbook, stream, graph, kTitleFields);
}
// Calls read_fields directly because read_table leaves its general flag false, and only this
// record needs the skew rule. In an axis record 't' is the automatic tick option, not a chart
// kind.
int read_graph_general_record(int workbook, RecordStream* stream, int graph) {
    return read_fields(workbook, stream, graph, kGeneralFields, std::size(kGeneralFields), true);
}
int read_graph_x_axis_record(int workbook, RecordStream* stream, int graph) {
    return read_table(workbook, stream, graph, kXAxisFields);
}
int read_graph_y_axis_record(int workbook, RecordStream* stream, int graph) {
    return read_table(workbook, stream, graph, kYAxisFields);
}
int read_graph_yaux_axis_record(int workbook, RecordStream* stream, int graph) {
    return read_table(workbook, stream, graph, kYauxAxisFields);
}
int read_graph_z_axis_record(int workbook, RecordStream* stream, int graph) {
    return read_table(workbook, stream, graph, kZAxisFields);
}
int read_graph_view_record(int workbook, RecordStream* stream, int graph) {
    return read_table(workbook, stream, graph, kViewFields);
}

// Kept apart from read_fields because the accessors take the data set's index as a third argument.
// The caller must have checked that index against GRAPH_DATASETS and made the chart; neither is
// tested here.
int read_graph_dataset_record(int workbook, RecordStream* stream, int graph, int dataset) {
    Value value;
    for (int o = 0; o < stream->option_count; ++o) {
        const char* option = stream->options[o];
        const DatasetField* f = field_of(kDatasetFields, std::size(kDatasetFields), option[0]);
        if (!f) {
            report_stream_warning(workbook, stream, QL3_OPTION_UNKNOWN, option);
            continue;
        }
        if (!decode(option, f->type, 1, 0, &value)) return refuse(stream, UNKNOWN_ERROR, option);
        if (f->type == FIELD_TEXT) f->set_text(workbook, graph, dataset, value.text);
        else f->set_int(workbook, graph, dataset, value.hex);
    }
    return 1;
}

int write_graph_title_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "t", kTitleFields);
}
int write_graph_general_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "g", kGeneralFields);
}
int write_graph_x_axis_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "x", kXAxisFields);
}
int write_graph_y_axis_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "y", kYAxisFields);
}
int write_graph_yaux_axis_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "yaux", kYauxAxisFields);
}
int write_graph_z_axis_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "z", kZAxisFields);
}
int write_graph_view_record(int workbook, RecordStream* stream, int graph) {
    return write_table(workbook, stream, graph, "r", kViewFields);
}

int write_graph_dataset_record(int workbook, RecordStream* stream, int graph, int dataset) {
    // Asked once for the whole record. The two version-4 rules below change only what is written,
    // and the chart in memory keeps its own values.
    const bool v4 = stream_is_version4(stream);
    begin_record(stream, 'G', "d");
    for (const DatasetField& f : kDatasetFields) {
        if (f.type == FIELD_TEXT) {
            add_string_option(stream, f.letter, f.get_text(workbook, graph, dataset));
            continue;
        }
        if (v4 && f.letter == 'g') continue;
        int value = f.get_int(workbook, graph, dataset);
        // Fill style 7 is written as it is, while 8 and above become 1. Reading such a file back
        // therefore gives 1 in place of the higher style.
        if (v4 && f.letter == 'a' && value > VERSION4_LAST_FILL_STYLE) value = 1;
        add_int_option(stream, f.letter, value);
    }
    char data[32];
    // Chart and data set are both hexadecimal, with a slash between them: data set 3 of chart 26
    // is "1a/3". The data set index starts at 0, the chart number at 1.
    snprintf(data, sizeof data, "%x/%x", static_cast<unsigned>(graph), static_cast<unsigned>(dataset));
    return write_record(stream, data);
}

// All checks on the record's data come before the chart is created, so a record with a bad number
// leaves no new chart behind.
int read_graph_record(int workbook, RecordStream* stream) {
    unsigned graph = 0, dataset = 0;
    char end = 0;
    // The %c catches whatever follows the number. "1a" gives 1 field, "1a/3" gives 2 with a slash
    // in end, and "1a?" gives 2 with another character. Empty data gives a negative result, which
    // the test for fewer than 1 refuses.
    const int fields = sscanf(stream->data, "%x%c", &graph, &end);
    const bool dataset_record = strcmp(stream->subtype, "d") == 0;
    // A slash may follow the number only in a data set record; "1a/3" with the subtype "x" is
    // refused.
    const bool number_only = fields == 1 || (fields == 2 && end == '/' && dataset_record);
    if (fields < 1 || !number_only || graph < 1 || graph > MAX_GRAPH_NUMBER)
        return refuse(stream, QL3_BAD_GRAPH_INDEX, stream->data);
    if (dataset_record) {
        char rest = 0;
        // Exactly 2 fields must match: "1a/" gives 1, and "1a/3x" gives 3 because the x lands in
        // rest. The index is unsigned, so the one comparison bounds it on both sides.
        if (sscanf(stream->data, "%x/%x%c", &graph, &dataset, &rest) != 2 || dataset >= GRAPH_DATASETS)
            return refuse(stream, QL3_BAD_DATASET, stream->data);
    }
    const int g = static_cast<int>(graph);
    const char* subtype = stream->subtype;
    struct Reader {
        const char* subtype;
        int (*read)(int, RecordStream*, int);
    };
    // Subtypes must match whole, and these names must stay equal to those the write functions pass
    // to write_table. The data set subtype "d" is missing because its reader takes one more
    // argument; it is dispatched separately below.
    static const Reader readers[] = {
        {"t", read_graph_title_record},       {"g", read_graph_general_record},
        {"x", read_graph_x_axis_record},      {"y", read_graph_y_axis_record},
        {"yaux", read_graph_yaux_axis_record}, {"z", read_graph_z_axis_record},
        {"r", read_graph_view_record},
    };
    const Reader* reader = nullptr;
    for (const Reader& r : readers)
        if (strcmp(subtype, r.subtype) == 0) reader = &r;
    // A chart's first record makes it from the defaults; fields no record
    // names keep them.
    if (!graph_by_number(workbook, g)) replace_graph(workbook, g, new_graph_description());
    // Tested before the reader pointer, which is null for "d" as the table does not list it;
    // otherwise a data set record would be reported as an unknown subtype.
    if (dataset_record) return read_graph_dataset_record(workbook, stream, g, static_cast<int>(dataset));
    if (!reader) {
        report_stream_warning(workbook, stream, QL3_SUBTYPE_UNKNOWN, subtype);
        // An unknown subtype counts as success after the warning, so it does not fail the read as
        // a bad number does. By now the chart exists, even if this was its first record.
        return 1;
    }
    return reader->read(workbook, stream, g);
}

// Numbers without a chart are skipped, not closed up, so charts 2 and 5 are read back as 2 and 5.
int write_graph_records(int workbook, RecordStream* stream) {
    for (int g = 1; g <= MAX_GRAPH_NUMBER; ++g) {
        const GraphDescription* d = graph_by_number(workbook, g);
        if (!d) continue;
        // The tests run from left to right and stop at the first failure, which fixes the order of
        // records in the file and writes nothing further after an error.
        if (!write_graph_title_record(workbook, stream, g) || !write_graph_general_record(workbook, stream, g) ||
            !write_graph_x_axis_record(workbook, stream, g) || !write_graph_y_axis_record(workbook, stream, g) ||
            !write_graph_yaux_axis_record(workbook, stream, g) || !write_graph_z_axis_record(workbook, stream, g) ||
            !write_graph_view_record(workbook, stream, g))
            return 0;
        // A blank data set gets no record. When the file is read into a new chart, that data set
        // keeps the defaults the chart was made with.
        for (int i = 0; i < GRAPH_DATASETS; ++i)
            if (!dataset_is_blank(d, i) && !write_graph_dataset_record(workbook, stream, g, i)) return 0;
    }
    return 1;
}
