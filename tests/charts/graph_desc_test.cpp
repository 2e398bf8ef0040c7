// Graph descriptions: the defaults of a new description, blank data sets,
// deep copies, and the accessor family (each pair addresses its own field
// and bit fields keep their low bits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_instance.h"
#include "charts/graph_slots.h"
#include "model/cell.h"

namespace {

// Exercises graph descriptions through their accessors, on a new workbook and graph for each test.
// Values go in and out by workbook and graph number, and where ownership matters the tests also
// look at the stored record and compare pointers. Tables of function pointers drive the broad
// checks: one set makes a data set blank and then disturbs one attribute at a time, another pairs
// each setter with its getter. For the pairs, all readable values are recorded before and after a
// set, and exactly one entry may differ.
class GraphDescTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use wb and g without
    // checking them.
    void SetUp() override {
        wb = create_workbook();
        ASSERT_GT(wb, 0);
        g = new_graph(wb);
        ASSERT_GT(g, 0);
    }
    void TearDown() override { free_workbook(wb); }
    int wb = 0;
    int g = 0;
};

// ---- defaults ----

TEST_F(GraphDescTest, NewDescriptionHasTheFallbackDefaults) {
    EXPECT_STREQ(get_graph_name(wb, g), "Untitled");
    EXPECT_STREQ(get_graph_title(wb, g), "Untitled");
    EXPECT_EQ(get_graph_type(wb, g), CHART_LINE);
    EXPECT_EQ(get_graph_width(wb, g), 55.0f);
    EXPECT_EQ(get_graph_height(wb, g), 25.0f);
    EXPECT_EQ(get_graph_foreground_color(wb, g), 2);
    EXPECT_EQ(get_graph_background_color(wb, g), 1);
    EXPECT_EQ(get_graph_font_family(wb, g), 3);
    EXPECT_EQ(get_graph_font_style(wb, g), 2);
    EXPECT_EQ(get_graph_font_size(wb, g), 4);
    EXPECT_EQ(get_graph_live_redraw(wb, g), 1);
    EXPECT_EQ(get_graph_legend(wb, g), 0);
    EXPECT_EQ(get_graph_object(wb, g), nullptr);
    EXPECT_FLOAT_EQ(get_graph_theta(wb, g), static_cast<float>(std::numbers::pi / 4));
    EXPECT_FLOAT_EQ(get_graph_phi(wb, g), static_cast<float>(-std::numbers::pi / 4));
    EXPECT_EQ(get_graph_x_ticks(wb, g), 11);
    EXPECT_EQ(get_graph_yaux_ticks(wb, g), 11);
    EXPECT_EQ(get_graph_z_axis_auto_tick(wb, g), 1);
    EXPECT_EQ(get_graph_y_tick_out(wb, g), 1);
    EXPECT_EQ(get_graph_x_auto_scale(wb, g), 1);
    EXPECT_EQ(get_graph_z_scale_max(wb, g), 100.0f);
    EXPECT_STREQ(get_graph_yaux_label(wb, g), "");
    // The defaults are held per data set, so each one is looked at; the trace names the index that
    // fails.
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(get_dataset_x_range(wb, g, i), "");
        EXPECT_STREQ(get_dataset_legend(wb, g, i), "");
        // This and the other non-zero defaults below are why a new data set does not count as
        // blank.
        EXPECT_EQ(get_dataset_marker(wb, g, i), 1);
        EXPECT_EQ(get_dataset_line_style(wb, g, i), 2);
        EXPECT_EQ(get_dataset_line_width(wb, g, i), 1);
        EXPECT_EQ(get_dataset_fill_style(wb, g, i), 1);
        EXPECT_EQ(get_dataset_fill_background_color(wb, g, i), 1);
        EXPECT_EQ(get_dataset_segment_type(wb, g, i), 0);
        float x, y, z;
        // The default light (0, -1, 1) is also the one that the blank test accepts as blank.
        get_dataset_light(wb, g, i, &x, &y, &z);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, -1.0f);
        EXPECT_EQ(z, 1.0f);
    }
}

TEST_F(GraphDescTest, TemplateSharesItsTextsButDescriptionsOwnPrivateCopies) {
    const GraphDefaults* defaults = graph_defaults_record();
    // Pointers are compared here, not texts: the template uses one string for several fields, even
    // across different kinds of text and different data sets.
    EXPECT_EQ(defaults->name, defaults->title);
    EXPECT_EQ(defaults->dataset_text[DATASET_X_RANGE][0], defaults->dataset_text[DATASET_LEGEND][19]);
    // The template belongs to no graph; the fixture's own numbers are above 0.
    EXPECT_EQ(defaults->workbook, 0);
    EXPECT_EQ(defaults->number, 0);

    GraphDescription* d = graph_by_number(wb, g);
    // Equal texts must still lie in separate memory. A description that kept the template's
    // pointers, or used one string for two fields, would change or free a text that something else
    // still reads.
    EXPECT_NE(d->name, defaults->name);
    EXPECT_NE(d->name, d->title);
    EXPECT_NE(d->x_axis.label, d->y_axis.label);
    EXPECT_NE(d->dataset_text[DATASET_X_RANGE][0], d->dataset_text[DATASET_X_RANGE][1]);
    EXPECT_NE(d->dataset_text[DATASET_X_RANGE][0], defaults->dataset_text[DATASET_X_RANGE][0]);

    // Changing a description's text leaves the template and other graphs alone.
    set_graph_title(wb, g, "Sales");
    set_dataset_y_range(wb, g, 0, "A1..A9");
    // This graph is made after the changes, so it would show them if they had reached the
    // template.
    int other = new_graph(wb);
    EXPECT_STREQ(get_graph_title(wb, other), "Untitled");
    EXPECT_STREQ(get_dataset_y_range(wb, other, 0), "");
    EXPECT_STREQ(defaults->title, "Untitled");
}

// ---- blank data sets ----

using IntSetter = void (*)(int, int, int, int);
using TextSetter = void (*)(int, int, int, const char*);

// Every int attribute of a data set that the blank test looks at.
const IntSetter kBlankTestedInts[] = {
    set_dataset_legend_color,          set_dataset_legend_font_family,    set_dataset_legend_font_style,
    set_dataset_legend_font_size,      set_dataset_annotation_color,      set_dataset_annotation_font_family,
    set_dataset_annotation_font_style, set_dataset_annotation_font_size,  set_dataset_marker,
    set_dataset_line_style,            set_dataset_line_width,            set_dataset_line_color,
    set_dataset_segment_type,          set_dataset_disabled,              set_dataset_fill_style,
    set_dataset_fill_color,            set_dataset_histogram,             set_dataset_shade_type,
};
// These ten setters cover the texts of a data set, the legend included. A text missing here would
// be neither cleared by make_blank nor tried on its own.
const TextSetter kDatasetTextSetters[] = {
    set_dataset_x_range,      set_dataset_y_range,      set_dataset_z_range,
    set_dataset_lo_range,     set_dataset_hi_range,     set_dataset_median_range,
    set_dataset_lo_var_range, set_dataset_hi_var_range, set_dataset_annotation_range,
    set_dataset_legend,
};

// Makes data set i blank: empty texts, light vector (0, -1, 1), every int
// attribute 0 but a non-zero fill background colour.
void make_blank(int wb, int g, int i) {
    // A new data set has non-zero defaults, so each of these has to be set to 0 explicitly.
    for (IntSetter set : kBlankTestedInts) set(wb, g, i, 0);
    for (TextSetter set : kDatasetTextSetters) set(wb, g, i, "");
    // The blank light is the default vector, not zero; (0, 0, 1) already makes a data set
    // non-blank.
    set_dataset_light(wb, g, i, 0.0f, -1.0f, 1.0f);
    // The value is non-zero on purpose: the blank test must ignore this field.
    set_dataset_fill_background_color(wb, g, i, 7);
}

TEST_F(GraphDescTest, DatasetAsNewIsNotBlank) {
    const GraphDescription* d = graph_by_number(wb, g);
    // Non-zero defaults, such as marker 1 and line style 2, already make an untouched data set
    // non-blank.
    for (int i = 0; i < GRAPH_DATASETS; ++i) EXPECT_EQ(dataset_is_blank(d, i), 0) << i;
}

TEST_F(GraphDescTest, DatasetWithOnlyFillBackgroundColourIsBlank) {
    make_blank(wb, g, 4);
    const GraphDescription* d = graph_by_number(wb, g);
    EXPECT_EQ(dataset_is_blank(d, 4), 1);
    EXPECT_EQ(dataset_is_blank(d, 5), 0);  // its neighbours are untouched
}

TEST_F(GraphDescTest, AnyOtherAttributeMakesADatasetNonBlank) {
    // The pointer is fetched once and used throughout, which relies on the setters changing the
    // description in place.
    const GraphDescription* d = graph_by_number(wb, g);
    // The counter is both the position in the table and the data set used. The 18 int setters need
    // data sets 0..17 and the ten texts 0..9, so a table that grows past the number of data sets
    // would no longer fit.
    int i = 0;
    for (IntSetter set : kBlankTestedInts) {
        // Starting from blank leaves the attribute set next as the only possible cause of a
        // non-blank answer.
        make_blank(wb, g, i);
        set(wb, g, i, 1);
        EXPECT_EQ(dataset_is_blank(d, i), 0) << "int attribute " << i;
        ++i;
    }
    i = 0;
    for (TextSetter set : kDatasetTextSetters) {
        make_blank(wb, g, i);
        set(wb, g, i, "A1");
        EXPECT_EQ(dataset_is_blank(d, i), 0) << "text " << i;
        set(wb, g, i, "");
        // Emptying the text makes the data set blank again, so the text alone was the cause.
        EXPECT_EQ(dataset_is_blank(d, i), 1) << "text " << i;
        ++i;
    }
    // Each vector departs from (0, -1, 1) in a single component, so a test that skipped one of the
    // three would be caught.
    const float lights[][3] = {{1, -1, 1}, {0, 0, 1}, {0, -1, 0.5f}};
    for (const auto& light : lights) {
        make_blank(wb, g, 19);
        set_dataset_light(wb, g, 19, light[0], light[1], light[2]);
        EXPECT_EQ(dataset_is_blank(d, 19), 0);
    }
}

// ---- copies ----

TEST_F(GraphDescTest, CopyIsDeepAndIndependent) {
    set_graph_name(wb, g, "Revenue");
    set_graph_z_label(wb, g, "Height");
    set_dataset_annotation_range(wb, g, 12, "B2..B8");
    set_graph_x_ticks(wb, g, 7);
    GraphDescription* source = graph_by_number(wb, g);
    GraphDescription* copy = copy_graph_description(source);

    // The copy keeps the numbers of its source although it is stored in no slot, so those numbers
    // do not prove that it is the graph found under them.
    EXPECT_EQ(copy->workbook, wb);
    EXPECT_EQ(copy->number, g);
    EXPECT_EQ(copy->x_axis.ticks, 7u);
    EXPECT_STREQ(copy->name, "Revenue");
    // The same content at different addresses is what makes the copy deep; with a shared string,
    // freeing the copy would take the text from the source.
    EXPECT_NE(copy->name, source->name);
    EXPECT_NE(copy->z_axis.label, source->z_axis.label);
    EXPECT_NE(copy->dataset_text[DATASET_ANNOTATION_RANGE][12], source->dataset_text[DATASET_ANNOTATION_RANGE][12]);
    EXPECT_STREQ(copy->dataset_text[DATASET_ANNOTATION_RANGE][12], "B2..B8");

    // Change the copy's texts in place; the source keeps its own.
    copy->name[0] = 'X';
    copy->dataset_text[DATASET_ANNOTATION_RANGE][12][0] = 'Z';
    EXPECT_STREQ(get_graph_name(wb, g), "Revenue");
    EXPECT_STREQ(get_dataset_annotation_range(wb, g, 12), "B2..B8");

    // The reads after this would touch freed memory if any of these texts were shared.
    free_graph_description(copy);
    EXPECT_STREQ(get_graph_name(wb, g), "Revenue");
    EXPECT_STREQ(get_graph_z_label(wb, g), "Height");
    EXPECT_STREQ(get_dataset_annotation_range(wb, g, 12), "B2..B8");
}

TEST_F(GraphDescTest, FreeingAnUnstoredCopyLeavesTheSourceInstance) {
    // The copy carries the source's workbook and number until it is stored;
    // it has an instance of its own, and freeing it must not reach the
    // source's instance through the slot.
    GraphObject* instance = create_graph(wb, g);
    ASSERT_NE(instance, nullptr);
    // The source needs an instance of its own, or the copy would have none that could be mixed up
    // with it.
    set_graph_object(wb, g, instance);
    GraphDescription* copy = copy_graph_description(graph_by_number(wb, g));
    ASSERT_NE(copy->instance, nullptr);
    EXPECT_NE(copy->instance, instance);
    free_graph_description(copy);  // its own instance goes with it (no leak under ASan)
    EXPECT_EQ(get_graph_object(wb, g), instance);
    ASSERT_NE(graph_instance(wb, g), nullptr);
    // The instance must still point back to the stored description and not to the copy just freed.
    EXPECT_EQ(graph_instance(wb, g)->description, graph_by_number(wb, g));
}

TEST(GraphDescription, FreeNullDoesNothing) { free_graph_description(nullptr); }

// ---- accessors ----

TEST_F(GraphDescTest, BitFieldSettersKeepTheLowBits) {
    // Tick counts have 8 bits: 300 - 256 = 44, and 256 below leaves 0.
    set_graph_x_ticks(wb, g, 300);
    EXPECT_EQ(get_graph_x_ticks(wb, g), 44);
    set_graph_yaux_minor_ticks(wb, g, 256);
    EXPECT_EQ(get_graph_yaux_minor_ticks(wb, g), 0);
    // Colours have 5 bits: 40 - 32 = 8, while 31, the largest that fits, is kept.
    set_graph_z_axis_color(wb, g, 40);
    EXPECT_EQ(get_graph_z_axis_color(wb, g), 8);
    set_graph_title_color(wb, g, 31);
    EXPECT_EQ(get_graph_title_color(wb, g), 31);
    // The type has 4 bits, so 17 becomes 1; the field below has 3, so 9 becomes 1; the legend mark
    // has one, so 2 becomes 0.
    set_graph_type(wb, g, 17);
    EXPECT_EQ(get_graph_type(wb, g), 1);
    set_graph_y_axis_f(wb, g, 9);
    EXPECT_EQ(get_graph_y_axis_f(wb, g), 1);
    set_graph_legend(wb, g, 2);
    EXPECT_EQ(get_graph_legend(wb, g), 0);
    set_graph_font_size(wb, g, -1);  // unsigned: all five bits set
    EXPECT_EQ(get_graph_font_size(wb, g), 31);
    // Int32 attributes are stored as given.
    set_dataset_line_color(wb, g, 3, 300);
    EXPECT_EQ(get_dataset_line_color(wb, g, 3), 300);
}

TEST_F(GraphDescTest, AuxiliaryAxisFIsIndependentOfYAxisF) {
    // Both values fit in three bits. Setting the auxiliary field first and the Y field second
    // shows that neither write reaches the other.
    set_graph_yaux_axis_f(wb, g, 5);
    EXPECT_EQ(get_graph_y_axis_f(wb, g), 0);
    EXPECT_EQ(get_graph_yaux_axis_f(wb, g), 5);
    set_graph_y_axis_f(wb, g, 3);
    EXPECT_EQ(get_graph_yaux_axis_f(wb, g), 5);
    EXPECT_EQ(get_graph_y_axis_f(wb, g), 3);
}

TEST_F(GraphDescTest, TextSettersCopyFreeAndAcceptNull) {
    char buffer[] = "Profit";
    set_graph_title(wb, g, buffer);
    // Changing the caller's buffer afterwards shows that the setter took a copy.
    buffer[0] = 'L';
    EXPECT_STREQ(get_graph_title(wb, g), "Profit");
    // The argument is the very text being replaced, so the setter must copy it before it frees the
    // old one.
    set_graph_title(wb, g, get_graph_title(wb, g));  // its own text
    EXPECT_STREQ(get_graph_title(wb, g), "Profit");
    // Null is kept as null and is not turned into an empty text.
    set_graph_title(wb, g, nullptr);
    EXPECT_EQ(get_graph_title(wb, g), nullptr);
    // A null data set text counts as empty for the blank test and frees cleanly.
    make_blank(wb, g, 2);
    set_dataset_hi_range(wb, g, 2, nullptr);
    EXPECT_EQ(get_dataset_hi_range(wb, g, 2), nullptr);
    EXPECT_EQ(dataset_is_blank(graph_by_number(wb, g), 2), 1);
}

TEST_F(GraphDescTest, AllDatasetSetters) {
    set_all_datasets_no_line(wb, g);
    set_all_datasets_histogram(wb, g, 1);
    set_all_datasets_segment_type(wb, g, 2);
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        EXPECT_EQ(get_dataset_line_style(wb, g, i), 1);
        EXPECT_EQ(get_dataset_histogram(wb, g, i), 1);
        EXPECT_EQ(get_dataset_segment_type(wb, g, i), 2);
    }
    // A solid line also puts the segment type back, from the 2 set above to 0.
    set_all_datasets_solid_line(wb, g);
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        EXPECT_EQ(get_dataset_line_style(wb, g, i), 2);
        EXPECT_EQ(get_dataset_segment_type(wb, g, i), 0);
    }
    // Three different components, so that a swapped pair would show.
    set_dataset_light(wb, g, 6, 0.5f, 0.25f, -2.0f);
    float x, y, z;
    get_dataset_light(wb, g, 6, &x, &y, &z);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.25f);
    EXPECT_EQ(z, -2.0f);
}

// Every accessor pair: the setter changes the field its getter reads and
// no other field of the description.

struct IntPair {
    // Made by the macro from the accessor's name and shown in the trace when a check fails.
    const char* name;
    int (*get)(int, int);
    void (*set)(int, int, int);
    int width;  // bits, 32 for the int32 fields
};
// No width is needed, since a float field keeps the value whole.
struct FloatPair {
    const char* name;
    float (*get)(int, int);
    void (*set)(int, int, float);
};
// The name doubles as the text that the test stores, which makes it different for each field.
struct TextPair {
    const char* name;
    const char* (*get)(int, int);
    void (*set)(int, int, const char*);
};
// There is no width here: data set attributes must keep the whole int.
struct DatasetIntPair {
    const char* name;
    int (*get)(int, int, int);
    void (*set)(int, int, int, int);
};
struct DatasetTextPair {
    const char* name;
    const char* (*get)(int, int, int);
    void (*set)(int, int, int, const char*);
};

// Builds the label and both function names from one word, so a getter cannot be listed with
// another field's setter: INT_PAIR(skew, 1) gives "skew", get_graph_skew, set_graph_skew and 1.
// The width must match the bit field, or the check one bit beyond it fails.
#define INT_PAIR(n, w) {#n, get_graph_##n, set_graph_##n, w}
// Gives the 19 int attributes that each of the four axes has; the prefix is joined on before
// INT_PAIR makes the names, as in x_axis_f.
#define AXIS_INT_PAIRS(a)                                                                           \
    INT_PAIR(a##_axis_f, 3), INT_PAIR(a##_axis_log, 1), INT_PAIR(a##_axis_color, 5),                \
        INT_PAIR(a##_grid_color, 5), INT_PAIR(a##_axis_auto_tick, 1), INT_PAIR(a##_ticks, 8),       \
        INT_PAIR(a##_minor_ticks, 8), INT_PAIR(a##_tick_color, 5), INT_PAIR(a##_tick_font_family, 5), \
        INT_PAIR(a##_tick_font_style, 5), INT_PAIR(a##_tick_font_size, 5), INT_PAIR(a##_tick_out, 1), \
        INT_PAIR(a##_grid_lines, 1), INT_PAIR(a##_exploded, 1), INT_PAIR(a##_auto_scale, 1),        \
        INT_PAIR(a##_label_color, 5), INT_PAIR(a##_label_font_family, 5),                            \
        INT_PAIR(a##_label_font_style, 5), INT_PAIR(a##_label_font_size, 5)

// Holds 16 attributes of the graph and 4 * 19 = 76 of the axes, 92 in all. Both the snapshot and
// the pair test run over it, so a field left out is neither tried nor watched.
const IntPair kIntPairs[] = {
    INT_PAIR(workbook, 32),          INT_PAIR(number, 32),
    INT_PAIR(type, 4),               INT_PAIR(title_font_family, 5),
    INT_PAIR(title_font_style, 5),   INT_PAIR(title_font_size, 5),
    INT_PAIR(title_color, 5),        INT_PAIR(live_redraw, 1),
    INT_PAIR(legend, 1),             INT_PAIR(skew, 1),
    INT_PAIR(three_d, 1),            INT_PAIR(foreground_color, 5),
    INT_PAIR(background_color, 5),   INT_PAIR(font_family, 5),
    INT_PAIR(font_style, 5),         INT_PAIR(font_size, 5),
    AXIS_INT_PAIRS(x),               AXIS_INT_PAIRS(y),
    AXIS_INT_PAIRS(yaux),            AXIS_INT_PAIRS(z),
};

#define FLOAT_PAIR(n) {#n, get_graph_##n, set_graph_##n}
// The light vector is not listed: its accessors handle three values at once, so the snapshot reads
// it separately.
const FloatPair kFloatPairs[] = {
    FLOAT_PAIR(width),       FLOAT_PAIR(height),      FLOAT_PAIR(theta),          FLOAT_PAIR(phi),
    FLOAT_PAIR(x_scale_min), FLOAT_PAIR(x_scale_max), FLOAT_PAIR(y_scale_min),    FLOAT_PAIR(y_scale_max),
    FLOAT_PAIR(yaux_scale_min), FLOAT_PAIR(yaux_scale_max), FLOAT_PAIR(z_scale_min), FLOAT_PAIR(z_scale_max),
};

#define TEXT_PAIR(n) {#n, get_graph_##n, set_graph_##n}
const TextPair kTextPairs[] = {
    TEXT_PAIR(name),    TEXT_PAIR(title),     TEXT_PAIR(x_label),
    TEXT_PAIR(y_label), TEXT_PAIR(yaux_label), TEXT_PAIR(z_label),
};

#define DATASET_INT_PAIR(n) {#n, get_dataset_##n, set_dataset_##n}
// These are the 18 attributes that the blank test looks at and the fill background colour, which
// it ignores.
const DatasetIntPair kDatasetIntPairs[] = {
    DATASET_INT_PAIR(legend_color),          DATASET_INT_PAIR(legend_font_family),
    DATASET_INT_PAIR(legend_font_style),     DATASET_INT_PAIR(legend_font_size),
    DATASET_INT_PAIR(annotation_color),      DATASET_INT_PAIR(annotation_font_family),
    DATASET_INT_PAIR(annotation_font_style), DATASET_INT_PAIR(annotation_font_size),
    DATASET_INT_PAIR(marker),                DATASET_INT_PAIR(line_style),
    DATASET_INT_PAIR(line_width),            DATASET_INT_PAIR(line_color),
    DATASET_INT_PAIR(segment_type),          DATASET_INT_PAIR(disabled),
    DATASET_INT_PAIR(fill_style),            DATASET_INT_PAIR(fill_color),
    DATASET_INT_PAIR(fill_background_color), DATASET_INT_PAIR(histogram),
    DATASET_INT_PAIR(shade_type),
};

#define DATASET_TEXT_PAIR(n) {#n, get_dataset_##n, set_dataset_##n}
const DatasetTextPair kDatasetTextPairs[] = {
    DATASET_TEXT_PAIR(x_range),      DATASET_TEXT_PAIR(y_range),          DATASET_TEXT_PAIR(z_range),
    DATASET_TEXT_PAIR(lo_range),     DATASET_TEXT_PAIR(hi_range),         DATASET_TEXT_PAIR(median_range),
    DATASET_TEXT_PAIR(lo_var_range), DATASET_TEXT_PAIR(hi_var_range),     DATASET_TEXT_PAIR(annotation_range),
    DATASET_TEXT_PAIR(legend),
};

// Everything the getters show, as one comparable text per field.
std::vector<std::string> snapshot(int wb, int g) {
    // The tables fix the order of the entries, so the same position in two snapshots is the same
    // field.
    std::vector<std::string> values;
    for (const auto& p : kIntPairs) values.push_back(std::to_string(p.get(wb, g)));
    for (const auto& p : kFloatPairs) values.push_back(std::to_string(p.get(wb, g)));
    // A graph text may be null, and a std::string cannot be built from a null pointer.
    for (const auto& p : kTextPairs) values.push_back(p.get(wb, g) ? p.get(wb, g) : "(null)");
    values.push_back(std::to_string(reinterpret_cast<uintptr_t>(get_graph_object(wb, g))));
    // Taking in all data sets lets a write that lands in a neighbouring one show up as a
    // difference.
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        for (const auto& p : kDatasetIntPairs) values.push_back(std::to_string(p.get(wb, g, i)));
        for (const auto& p : kDatasetTextPairs) values.push_back(p.get(wb, g, i));
        float x, y, z;
        get_dataset_light(wb, g, i, &x, &y, &z);
        // The three components form a single entry, so a changed light counts as one difference.
        values.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z));
    }
    return values;
}

// The number of entries that differ between two snapshots.
int differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    int count = 0;
    // The comparison adds 0 or 1. Only the length of a is used, so both must come from the same
    // tables.
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

TEST_F(GraphDescTest, EveryAccessorPairAddressesItsOwnField) {
    // The sum is 92 + 12 + 6 + 1 + 19 + 10, where the 1 is the graph object. It stops the test
    // when an entry is added or lost without the total being adjusted.
    ASSERT_EQ(std::size(kIntPairs) + std::size(kFloatPairs) + std::size(kTextPairs) + 1 +
                  std::size(kDatasetIntPairs) + std::size(kDatasetTextPairs),
              140u);
    for (const auto& p : kIntPairs) {
        SCOPED_TRACE(p.name);
        auto before = snapshot(wb, g);
        // Takes the next value within the width, so that it differs from the present one: a 5-bit
        // colour goes from 2 to 3, and a 1-bit mark from 1 round to 0. Without a real change the
        // count of differences would be 0.
        int value = p.width == 32 ? 123456 : static_cast<int>((p.get(wb, g) + 1) & ((1u << p.width) - 1));
        p.set(wb, g, value);
        EXPECT_EQ(p.get(wb, g), value);
        // No difference would mean that the setter changed nothing; two or more, that it also
        // reached another field.
        EXPECT_EQ(differences(before, snapshot(wb, g)), 1);
        if (p.width < 32) {
            // For a 5-bit field holding 3 this sets 3 + 32 = 35, and the extra bit must be dropped
            // without a trace in the value read back.
            p.set(wb, g, value + (1 << p.width));  // one bit beyond the field
            EXPECT_EQ(p.get(wb, g), value);
        }
    }
    for (const auto& p : kFloatPairs) {
        SCOPED_TRACE(p.name);
        auto before = snapshot(wb, g);
        // The number is exact in binary, so it can be compared for equality.
        p.set(wb, g, -12.5f);
        EXPECT_EQ(p.get(wb, g), -12.5f);
        EXPECT_EQ(differences(before, snapshot(wb, g)), 1);
    }
    for (const auto& p : kTextPairs) {
        SCOPED_TRACE(p.name);
        auto before = snapshot(wb, g);
        p.set(wb, g, p.name);
        EXPECT_STREQ(p.get(wb, g), p.name);
        EXPECT_EQ(differences(before, snapshot(wb, g)), 1);
    }
    // Three data sets are written to, but the snapshots watch all of them.
    for (int i : {0, 13, 19}) {
        for (const auto& p : kDatasetIntPairs) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(i));
            auto before = snapshot(wb, g);
            // The value depends on the index (1000, 1013, 1019), so a write to the wrong data set
            // cannot pass for the right one. It also needs more than 8 bits, which a narrow field
            // would cut.
            p.set(wb, g, i, 1000 + i);
            EXPECT_EQ(p.get(wb, g, i), 1000 + i);
            EXPECT_EQ(differences(before, snapshot(wb, g)), 1);
        }
        for (const auto& p : kDatasetTextPairs) {
            SCOPED_TRACE(std::string(p.name) + " " + std::to_string(i));
            auto before = snapshot(wb, g);
            p.set(wb, g, i, p.name);
            EXPECT_STREQ(p.get(wb, g, i), p.name);
            EXPECT_EQ(differences(before, snapshot(wb, g)), 1);
        }
    }
    // Only the address of this byte is used, as a recognisable pointer that the test never
    // follows.
    static char fake_instance;
    auto before = snapshot(wb, g);
    set_graph_object(wb, g, reinterpret_cast<GraphObject*>(&fake_instance));
    EXPECT_EQ(get_graph_object(wb, g), reinterpret_cast<GraphObject*>(&fake_instance));
    EXPECT_EQ(differences(before, snapshot(wb, g)), 1);
    // The pointer leads to no real instance, so it must be gone before TearDown frees the
    // workbook.
    set_graph_object(wb, g, nullptr);
    // The slot still finds the graph by slot, whatever its fields now say.
    set_graph_workbook(wb, g, wb);
    set_graph_number(wb, g, g);
}

}  // namespace
