/*
 * Creates, copies and frees chart descriptions, and generates through macros the accessors that
 * read and write one field of the description found by workbook and number. A new description is a
 * plain struct copy of a template filled on first use, after which copy_texts gives it texts of
 * its own; the setters and the free function rely on that private ownership. A drawn instance is
 * copied or destroyed through the graph's slot only when the slot really holds the description in
 * question. The last functions set one attribute on all data sets of a graph at once.
 */
#include "charts/graph_desc.h"

#include <cstring>
#include <numbers>

#include "charts/graph_slots.h"
#include "model/view_services.h"
#include "model/qlalloc.h"

namespace {

// Zero until graph_defaults_record fills it on the first request. Later calls return the same
// record, so a change made through the returned pointer shows in every description created
// afterwards.
GraphDefaults g_defaults;
bool g_defaults_ready = false;

// Stores the given pointer without copying it, which is how the four axes of the template come to
// share one empty text. With auto_scale on, the limits 0 to 100 are simply the starting values of
// the two fields.
void init_default_axis(GraphAxis* axis, char* empty) {
    axis->axis_f = 0;
    axis->log = 0;
    axis->axis_color = 0;
    axis->grid_color = 0;
    axis->auto_tick = 1;
    axis->ticks = 11;
    axis->minor_ticks = 0;
    axis->tick_color = 0;
    axis->tick_font_family = 0;
    axis->tick_font_style = 0;
    axis->tick_font_size = 0;
    axis->tick_out = 1;
    axis->grid_lines = 0;
    axis->exploded = 0;
    axis->auto_scale = 1;
    axis->scale_min = 0.0f;
    axis->scale_max = 100.0f;
    axis->label = empty;
    axis->label_color = 0;
    axis->label_font_family = 0;
    axis->label_font_style = 0;
    axis->label_font_size = 0;
}

// The values the built-in fallback resources give. The template's texts
// are never freed: the name and the title share one text, every axis label
// and data set text shares one empty text.
void init_defaults(GraphDefaults* d) {
    // Clearing the whole record first means that a field not assigned below starts as zero or
    // null.
    memset(d, 0, sizeof *d);
    char* untitled = QLstrdup("Untitled");
    char* empty = QLstrdup("");
    d->workbook = 0;
    d->number = 0;
    d->name = untitled;
    d->instance = nullptr;
    d->width = 55.0f;
    d->height = 25.0f;
    d->kind = CHART_LINE;
    d->foreground_color = 2;  // the fallback "0" lies outside 1..63
    d->background_color = 1;
    d->font_family = 3;       // Helvetica
    d->font_style = 2;        // Bold
    d->font_size = 4;         // 14 points
    d->title = untitled;
    d->title_font_family = 0;
    d->title_font_style = 0;
    d->title_font_size = 0;
    d->title_color = 0;
    d->live_redraw = 1;
    d->legend = 0;
    d->skew = 0;
    d->three_d = 0;
    init_default_axis(&d->x_axis, empty);
    init_default_axis(&d->y_axis, empty);
    init_default_axis(&d->yaux_axis, empty);
    init_default_axis(&d->z_axis, empty);
    // Both view angles are in radians: theta starts at about 0.785 (45 degrees) and phi at about
    // -0.785.
    d->theta = static_cast<float>(std::numbers::pi / 4);
    d->phi = static_cast<float>(-std::numbers::pi / 4);
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        // The text table is indexed by text kind first and data set second, the reverse of the
        // order in which the accessors take their arguments.
        for (int t = 0; t < DATASET_TEXT_COUNT; ++t) d->dataset_text[t][i] = empty;
        d->legend_color[i] = 0;
        d->legend_font_family[i] = 0;
        d->legend_font_style[i] = 0;
        d->legend_font_size[i] = 0;
        d->annotation_color[i] = 0;
        d->annotation_font_family[i] = 0;
        d->annotation_font_style[i] = 0;
        d->annotation_font_size[i] = 0;
        d->marker[i] = 1;          // "none"
        d->line_style[i] = 2;      // "solid"
        d->line_width[i] = 1;      // "thin"
        d->line_color[i] = 0;
        d->segment_type[i] = 0;    // "Line"
        d->disabled[i] = 0;
        d->fill_style[i] = 1;      // "none"
        d->fill_color[i] = 0;
        // Reads the chart background colour assigned above, so that assignment has to stay ahead
        // of this loop. With the value 1 set there, every data set starts with fill background 1.
        d->fill_background_color[i] = d->background_color;
        d->histogram[i] = 0;
        d->shade_type[i] = 0;      // "none"
        // dataset_is_blank compares with these same three numbers, so a new default light
        // direction has to be changed in both places.
        d->light_x[i] = 0.0f;
        d->light_y[i] = -1.0f;
        d->light_z[i] = 1.0f;
    }
}

// Replaces every text of the description by a private copy of itself.
void copy_texts(GraphDescription* d) {
    // The old pointers are overwritten and not freed, because they still belong to the record the
    // struct was copied from. Call this exactly once after such a struct copy: a second call would
    // lose the first set of copies.
    d->name = QLstrdup(d->name);
    d->title = QLstrdup(d->title);
    d->x_axis.label = QLstrdup(d->x_axis.label);
    d->y_axis.label = QLstrdup(d->y_axis.label);
    d->yaux_axis.label = QLstrdup(d->yaux_axis.label);
    d->z_axis.label = QLstrdup(d->z_axis.label);
    for (int t = 0; t < DATASET_TEXT_COUNT; ++t)
        for (int i = 0; i < GRAPH_DATASETS; ++i) d->dataset_text[t][i] = QLstrdup(d->dataset_text[t][i]);
}

// The field owns the copy afterwards and the caller keeps its own text. The old text is freed, so
// a pointer obtained earlier from the matching getter must not be used after the call.
void replace_text(char** field, const char* text) {
    char* copy = QLstrdup(text);  // copied first: the argument may be the old text itself
    QLfree(*field);
    *field = copy;
}

bool text_is_empty(const char* text) { return !text || !*text; }

// The lookup behind all the accessors below. They use the result without testing it, so the
// workbook and number must name a slot that holds a description.
GraphDescription* graph(int workbook, int number) { return graph_by_number(workbook, number); }

}  // namespace

// The template is filled here and not at program start, so its two texts are allocated only when a
// description or a caller first needs it.
GraphDefaults* graph_defaults_record() {
    if (!g_defaults_ready) {
        init_defaults(&g_defaults);
        g_defaults_ready = true;
    }
    return &g_defaults;
}

// Overwrites the target without freeing what it held, so it is meant for raw storage. On a
// description already in use, the old texts and instance would be lost.
void init_graph_description(GraphDescription* description) {
    *description = *graph_defaults_record();
    // A drawn instance belongs to a single description, so none is taken over even if the template
    // has been given one.
    description->instance = nullptr;
    copy_texts(description);
}

// The caller owns the result and releases it with free_graph_description, which also frees the
// texts allocated here.
GraphDescription* new_graph_description() {
    GraphDescription* description = static_cast<GraphDescription*>(QLmalloc(sizeof(GraphDescription)));
    init_graph_description(description);
    return description;
}

// The copy keeps the source's workbook and number. Until it is stored in a slot of its own, a
// lookup by those two values finds the source and not the copy.
GraphDescription* copy_graph_description(const GraphDescription* source) {
    GraphDescription* copy = static_cast<GraphDescription*>(QLmalloc(sizeof(GraphDescription)));
    *copy = *source;
    // The struct copy brought along the source's instance pointer. Clearing it keeps two
    // descriptions from owning one instance when the branch below is not taken.
    copy->instance = nullptr;
    // The instance is copied through the source's slot; a source that is not
    // (or no longer) in its slot gives the copy no instance rather than a
    // copy of whatever graph the slot holds. A copy without an instance gets
    // one on its first drawing.
    if (source->instance && graph_by_number(source->workbook, source->number) == source)
        copy->instance = copy_drawn_graph(source->workbook, source->number, copy);
    // Until this line the copy shares every text with the source. Freeing the copy before it ran
    // would free the source's texts as well.
    copy_texts(copy);
    return copy;
}

// Accepts null. The template must never be passed: its texts are shared between fields and would
// be freed several times, and the record itself is not on the heap.
void free_graph_description(GraphDescription* description) {
    if (!description) return;
    // The instance is destroyed through the description's slot, so only when
    // the slot holds this very description: a copy not yet stored carries
    // its source's workbook and number and must not destroy the source's
    // instance.
    if (description->instance) {
        // Comparing the pointers tells the stored description from a copy with the same numbers.
        // If graph 3 of workbook 1 is copied and the copy is then freed, the lookup returns the
        // original, the pointers differ, and only the copy's own tree is freed. The workbook and
        // number fields must therefore agree with the slot while a description is stored.
        if (graph_by_number(description->workbook, description->number) == description)
            destroy_drawn_graph(description->workbook, description->number);
        else
            free_drawn_tree(description->instance);  // a copy's own, never stored
    }
    // Each text is a separate allocation made by copy_texts or replace_text, so each is freed
    // exactly once. A new text field needs a line both here and in copy_texts, or copies will
    // share it or leak it.
    QLfree(description->name);
    QLfree(description->title);
    QLfree(description->x_axis.label);
    QLfree(description->y_axis.label);
    QLfree(description->yaux_axis.label);
    QLfree(description->z_axis.label);
    for (int t = 0; t < DATASET_TEXT_COUNT; ++t)
        for (int i = 0; i < GRAPH_DATASETS; ++i) QLfree(description->dataset_text[t][i]);
    // The struct goes last because the text pointers above are read from it.
    QLfree(description);
}

// Returns 1 only when all texts are null or empty, the tested attributes are all zero and the
// light has its default direction. A data set fresh from the template does not count as blank,
// since its marker is 1 and its line style 2.
int dataset_is_blank(const GraphDescription* d, int i) {
    for (int t = 0; t < DATASET_TEXT_COUNT; ++t)
        if (!text_is_empty(d->dataset_text[t][i])) return 0;
    // The fill background colour is deliberately not tested.
    if (d->legend_color[i] || d->legend_font_family[i] || d->legend_font_style[i] ||
        d->legend_font_size[i] || d->annotation_color[i] || d->annotation_font_family[i] ||
        d->annotation_font_style[i] || d->annotation_font_size[i] || d->marker[i] ||
        d->line_style[i] || d->line_width[i] || d->line_color[i] || d->segment_type[i] ||
        d->disabled[i] || d->fill_style[i] || d->fill_color[i] || d->histogram[i] || d->shade_type[i])
        return 0;
    // The light is compared with its starting direction and not with zero. Exact comparison works
    // because 0, -1 and 1 have exact float representations.
    return d->light_x[i] == 0.0f && d->light_y[i] == -1.0f && d->light_z[i] == 1.0f;
}

// ---- accessors ----
// Assigning to an unsigned bit field keeps the value's low bits (conversion
// to an unsigned type is modulo 2 to the power of the field's width), which
// is exactly the masking the bit-field setters promise.

#define GRAPH_INT(name, field)                                                            \
    int get_graph_##name(int workbook, int number) { return graph(workbook, number)->field; } \
    void set_graph_##name(int workbook, int number, int value) {                          \
        graph(workbook, number)->field = value;                                           \
    }

// For a field one bit wide, passing 2 stores 0 and passing 3 stores 1, so an on/off setter should
// be given 0 or 1. A negative value reads back as a non-negative one: -1 sets all bits and returns
// the largest number the field can hold.
#define GRAPH_BITS(name, field)                                                           \
    int get_graph_##name(int workbook, int number) {                                      \
        return static_cast<int>(graph(workbook, number)->field);                          \
    }                                                                                     \
    void set_graph_##name(int workbook, int number, int value) {                          \
        graph(workbook, number)->field = static_cast<unsigned>(value);                    \
    }

// Values are stored as given. The minimum and maximum of an axis are set by separate calls and
// nothing here keeps them in order, so code that reads them cannot assume minimum < maximum.
#define GRAPH_FLOAT(name, field)                                                          \
    float get_graph_##name(int workbook, int number) { return graph(workbook, number)->field; } \
    void set_graph_##name(int workbook, int number, float value) {                        \
        graph(workbook, number)->field = value;                                           \
    }

// The getter returns the description's own text, not a copy. It stays valid until the same field
// is set again or the description is freed, so a caller that needs it longer must copy it.
#define GRAPH_TEXT(name, field)                                                           \
    const char* get_graph_##name(int workbook, int number) {                              \
        return graph(workbook, number)->field;                                            \
    }                                                                                     \
    void set_graph_##name(int workbook, int number, const char* text) {                   \
        replace_text(&graph(workbook, number)->field, text);                              \
    }

// Arrays cannot be bit fields, so the per data set attributes have their own macro. The data set
// index runs from 0 to GRAPH_DATASETS - 1 and is not checked here.
#define DATASET_INT(name, field)                                                          \
    int get_dataset_##name(int workbook, int number, int dataset) {                       \
        return graph(workbook, number)->field[dataset];                                   \
    }                                                                                     \
    void set_dataset_##name(int workbook, int number, int dataset, int value) {           \
        graph(workbook, number)->field[dataset] = value;                                  \
    }

// Each kind and data set pair has a private text, so replacing one leaves the others alone. The
// returned pointer has the same lifetime as that of a GRAPH_TEXT getter, and the index has the
// same range as in DATASET_INT.
#define DATASET_TEXT(name, text_kind)                                                     \
    const char* get_dataset_##name(int workbook, int number, int dataset) {               \
        return graph(workbook, number)->dataset_text[text_kind][dataset];                 \
    }                                                                                     \
    void set_dataset_##name(int workbook, int number, int dataset, const char* text) {    \
        replace_text(&graph(workbook, number)->dataset_text[text_kind][dataset], text);   \
    }

// The 22 pairs of one axis; `axis` is x, y, yaux or z.
#define GRAPH_AXIS(axis)                                                                  \
    GRAPH_BITS(axis##_axis_f, axis##_axis.axis_f)                                         \
    GRAPH_BITS(axis##_axis_log, axis##_axis.log)                                          \
    GRAPH_BITS(axis##_axis_color, axis##_axis.axis_color)                                 \
    GRAPH_BITS(axis##_grid_color, axis##_axis.grid_color)                                 \
    GRAPH_BITS(axis##_axis_auto_tick, axis##_axis.auto_tick)                              \
    GRAPH_BITS(axis##_ticks, axis##_axis.ticks)                                           \
    GRAPH_BITS(axis##_minor_ticks, axis##_axis.minor_ticks)                               \
    GRAPH_BITS(axis##_tick_color, axis##_axis.tick_color)                                 \
    GRAPH_BITS(axis##_tick_font_family, axis##_axis.tick_font_family)                     \
    GRAPH_BITS(axis##_tick_font_style, axis##_axis.tick_font_style)                       \
    GRAPH_BITS(axis##_tick_font_size, axis##_axis.tick_font_size)                         \
    GRAPH_BITS(axis##_tick_out, axis##_axis.tick_out)                                     \
    GRAPH_BITS(axis##_grid_lines, axis##_axis.grid_lines)                                 \
    GRAPH_BITS(axis##_exploded, axis##_axis.exploded)                                     \
    GRAPH_BITS(axis##_auto_scale, axis##_axis.auto_scale)                                 \
    GRAPH_FLOAT(axis##_scale_min, axis##_axis.scale_min)                                  \
    GRAPH_FLOAT(axis##_scale_max, axis##_axis.scale_max)                                  \
    GRAPH_TEXT(axis##_label, axis##_axis.label)                                           \
    GRAPH_BITS(axis##_label_color, axis##_axis.label_color)                               \
    GRAPH_BITS(axis##_label_font_family, axis##_axis.label_font_family)                   \
    GRAPH_BITS(axis##_label_font_style, axis##_axis.label_font_style)                     \
    GRAPH_BITS(axis##_label_font_size, axis##_axis.label_font_size)

// Header and general fields (21 pairs).
GRAPH_INT(workbook, workbook)
GRAPH_INT(number, number)
GRAPH_TEXT(name, name)
GRAPH_BITS(type, kind)
GRAPH_TEXT(title, title)
GRAPH_BITS(title_font_family, title_font_family)
GRAPH_BITS(title_font_style, title_font_style)
GRAPH_BITS(title_font_size, title_font_size)
GRAPH_BITS(title_color, title_color)
GRAPH_BITS(live_redraw, live_redraw)
GRAPH_BITS(legend, legend)
GRAPH_BITS(skew, skew)
GRAPH_BITS(three_d, three_d)
GRAPH_BITS(foreground_color, foreground_color)
GRAPH_BITS(background_color, background_color)
GRAPH_BITS(font_family, font_family)
GRAPH_BITS(font_style, font_style)
GRAPH_BITS(font_size, font_size)
GRAPH_FLOAT(width, width)
GRAPH_FLOAT(height, height)

GraphObject* get_graph_object(int workbook, int number) { return graph(workbook, number)->instance; }
// An instance already in the field is neither destroyed nor returned, so the caller must have
// dealt with it first. The new one is destroyed along with the description by
// free_graph_description.
void set_graph_object(int workbook, int number, GraphObject* object) {
    graph(workbook, number)->instance = object;  // stored as given: nothing copied or freed
}

// Axes (4 x 22 pairs).
GRAPH_AXIS(x)
GRAPH_AXIS(y)
GRAPH_AXIS(yaux)
GRAPH_AXIS(z)

// View angles (2 pairs).
GRAPH_FLOAT(theta, theta)
GRAPH_FLOAT(phi, phi)

// Data set texts (10 pairs).
DATASET_TEXT(x_range, DATASET_X_RANGE)
DATASET_TEXT(y_range, DATASET_Y_RANGE)
DATASET_TEXT(z_range, DATASET_Z_RANGE)
DATASET_TEXT(lo_range, DATASET_LO_RANGE)
DATASET_TEXT(hi_range, DATASET_HI_RANGE)
DATASET_TEXT(median_range, DATASET_MEDIAN_RANGE)
DATASET_TEXT(lo_var_range, DATASET_LO_VAR_RANGE)
DATASET_TEXT(hi_var_range, DATASET_HI_VAR_RANGE)
DATASET_TEXT(annotation_range, DATASET_ANNOTATION_RANGE)
DATASET_TEXT(legend, DATASET_LEGEND)

// Data set int attributes (19 pairs).
DATASET_INT(legend_color, legend_color)
DATASET_INT(legend_font_family, legend_font_family)
DATASET_INT(legend_font_style, legend_font_style)
DATASET_INT(legend_font_size, legend_font_size)
DATASET_INT(annotation_color, annotation_color)
DATASET_INT(annotation_font_family, annotation_font_family)
DATASET_INT(annotation_font_style, annotation_font_style)
DATASET_INT(annotation_font_size, annotation_font_size)
DATASET_INT(marker, marker)
DATASET_INT(line_style, line_style)
DATASET_INT(line_width, line_width)
DATASET_INT(line_color, line_color)
DATASET_INT(segment_type, segment_type)
DATASET_INT(disabled, disabled)
DATASET_INT(fill_style, fill_style)
DATASET_INT(fill_color, fill_color)
DATASET_INT(fill_background_color, fill_background_color)
DATASET_INT(histogram, histogram)
DATASET_INT(shade_type, shade_type)

#undef GRAPH_AXIS
#undef DATASET_TEXT
#undef DATASET_INT
#undef GRAPH_TEXT
#undef GRAPH_FLOAT
#undef GRAPH_BITS
#undef GRAPH_INT

void set_dataset_light(int workbook, int number, int dataset, float x, float y, float z) {
    // The direction is stored without being scaled to unit length. The default (0, -1, 1), for
    // one, has a length of about 1.41, so a reader that needs a unit vector must normalise it.
    GraphDescription* d = graph(workbook, number);
    d->light_x[dataset] = x;
    d->light_y[dataset] = y;
    d->light_z[dataset] = z;
}

// All three output pointers are written unconditionally, so none may be null.
void get_dataset_light(int workbook, int number, int dataset, float* x, float* y, float* z) {
    const GraphDescription* d = graph(workbook, number);
    *x = d->light_x[dataset];
    *y = d->light_y[dataset];
    *z = d->light_z[dataset];
}

// Touches all GRAPH_DATASETS entries, including disabled ones and those without ranges. Segment
// types stay as they were, and the previous line styles are not kept anywhere.
void set_all_datasets_no_line(int workbook, int number) {
    GraphDescription* d = graph(workbook, number);
    for (int i = 0; i < GRAPH_DATASETS; ++i) d->line_style[i] = 1;
}

// Resets the segment type as well as the line style, so it undoes an earlier
// set_all_datasets_segment_type. Where both are wanted, the segment type has to be set afterwards.
void set_all_datasets_solid_line(int workbook, int number) {
    GraphDescription* d = graph(workbook, number);
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        d->segment_type[i] = 0;
        d->line_style[i] = 2;
    }
}

// Leaves the line styles alone, so data sets that set_all_datasets_no_line gave style 1 keep it.
void set_all_datasets_segment_type(int workbook, int number, int type) {
    GraphDescription* d = graph(workbook, number);
    for (int i = 0; i < GRAPH_DATASETS; ++i) d->segment_type[i] = type;
}

// The value is stored as given and not reduced to 0 or 1. dataset_is_blank takes any non-zero
// value as set, so after a call with a non-zero value no data set of the graph counts as blank.
void set_all_datasets_histogram(int workbook, int number, int on) {
    GraphDescription* d = graph(workbook, number);
    for (int i = 0; i < GRAPH_DATASETS; ++i) d->histogram[i] = on;
}
