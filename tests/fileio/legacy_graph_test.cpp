// Workbook graphs read and changed through the legacy graph calls: the
// chart type codes both ways, the masks each setter answers with, the
// values it refuses, range texts and names, angles in degrees, names
// copied into short buffers, copies and new graphs, deletion with the chart
// cell's spill-over, and the refusals of missing graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "chartwin/legacy_graph.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/range_name.h"
#include "model/range_util.h"
#include "tests/support/workbook_test.h"

namespace {

// Drives the legacy graph calls on one graph of a fresh workbook and checks each result through
// the current graph functions, or the other way round. Setters take a record and a mask and answer
// with the mask of the fields they applied, so a refused value shows both as a missing bit and as
// an old value still in place. Getters fill a record whose texts belong to the caller, who must
// free them with QLfree before the record is filled again. Values kept by the graph carry over
// from one step of a test to the next unless the test resets them.
struct LegacyGraph : WorkbookTest {
    // The slot number of the graph; workbook graphs count from 1.
    int g = 0;
    void SetUp() override {
        WorkbookTest::SetUp();
        g = new_graph(book);
        ASSERT_GT(g, 0);
    }
    // Takes over a text returned by a getter and frees it, so the pointer must not be used again.
    // A null text gives "(null)", which keeps it apart from an empty one.
    std::string owned(char* text) {
        std::string copy = text ? text : "(null)";
        QLfree(text);
        return copy;
    }
};

TEST_F(LegacyGraph, MissingGraphsAreRefusedByEveryCall) {
    LegacyGraphAttributes general{};
    LegacyAxisAttributes axis{};
    LegacyDatasetAttributes dataset{};
    LegacyViewAngles angles{45, -45};
    LegacyViewerGeometry geometry{1, 1, 100, 100};
    char name[16] = "";
    int number = 0;
    // 0 and -1 are below the slots, 101 is past the last of the 100, and g + 1 is a valid number
    // whose slot is empty.
    for (int graph : {0, -1, 101, g + 1}) {
        SCOPED_TRACE(graph);
        EXPECT_EQ(legacy_set_graph_attributes(book, graph, &general, 0x3f), 0);
        EXPECT_EQ(legacy_get_graph_attributes(book, graph, &general), 0);
        EXPECT_EQ(legacy_set_y_axis(book, graph, &axis, 0x7ff), 0);
        EXPECT_EQ(legacy_get_z_axis(book, graph, &axis), 0);
        EXPECT_EQ(legacy_set_dataset(book, graph, 0, 1, &dataset, 0xff), 0);
        EXPECT_EQ(legacy_get_dataset(book, graph, 0, &dataset), 0);
        EXPECT_EQ(legacy_set_view_angles(book, graph, &angles, 3), 0);
        EXPECT_EQ(legacy_get_view_angles(book, graph, &angles), 0);
        EXPECT_EQ(legacy_redraw_graph(book, graph), 0);
        EXPECT_EQ(legacy_close_viewer(book, graph), 0);
        EXPECT_EQ(legacy_delete_graph(book, graph), 0);
        // The buffer holds an empty string, which asks for the name. A filled one would be a
        // request to rename.
        EXPECT_EQ(legacy_graph_name(book, graph, name, sizeof name), 0);
        EXPECT_EQ(legacy_copy_graph(book, graph, &number), 0);
        EXPECT_EQ(legacy_view_graph(book, graph), 0);
        EXPECT_EQ(legacy_set_viewer_geometry(book, graph, &geometry, 0xf), 0);
        EXPECT_EQ(legacy_get_viewer_geometry(book, graph, &geometry), 0);
        EXPECT_EQ(legacy_viewer_window(book, graph), 0u);
    }
    // A scratch graph is not a workbook graph.
    const int scratch = new_session_graph(book);
    // Session graphs have negative numbers, so the legacy calls refuse this one although it
    // exists. It is removed with delete_graph because legacy_delete_graph would refuse it too.
    ASSERT_LT(scratch, 0);
    EXPECT_EQ(legacy_get_graph_attributes(book, scratch, &general), 0);
    delete_graph(book, scratch);
}

TEST_F(LegacyGraph, ChartTypesReadBackByTheTable) {
    // Thirteen kinds share eight codes, so the code alone cannot tell a scatter or area chart from
    // a line chart.
    const struct {
        int kind;
        int type;
    } cases[] = {{CHART_LINE, 0},      {CHART_SCATTER, 0}, {CHART_AREA, 0},    {CHART_HISTOGRAM, 1},
                 {CHART_BAR, 2},       {CHART_STACKED_BAR, 2}, {CHART_PIE, 3}, {CHART_SURFACE, 4},
                 {CHART_CONTOUR, 5},   {CHART_POLAR, 6},   {CHART_HILO, 7},    {CHART_BOX, 7},
                 {CHART_CONTROL, 7}};
    for (const auto& c : cases) {
        set_graph_type(book, g, c.kind);
        LegacyGraphAttributes general{};
        ASSERT_EQ(legacy_get_graph_attributes(book, g, &general), 1);
        EXPECT_EQ(general.type, c.type) << "kind " << c.kind;
        // Each successful get returns a new title, so it is freed inside the loop.
        QLfree(general.title);
    }
}

TEST_F(LegacyGraph, TypeTwoMakesALineGraphABarGraphOnce) {
    // Gives the data sets values that a bar graph must not keep: spline segments throughout and a
    // histogram on data set 3. Otherwise the checks below could pass without the setter doing
    // anything.
    set_all_datasets_segment_type(book, g, 1);
    set_dataset_histogram(book, g, 3, 1);
    LegacyGraphAttributes general{};
    general.type = 2;
    EXPECT_EQ(legacy_set_graph_attributes(book, g, &general, LEGACY_GRAPH_TYPE), LEGACY_GRAPH_TYPE);
    EXPECT_EQ(get_graph_type(book, g), CHART_BAR);
    for (int ds = 0; ds < GRAPH_DATASETS; ++ds) {
        EXPECT_EQ(get_dataset_segment_type(book, g, ds), 2) << ds;
        EXPECT_EQ(get_dataset_histogram(book, g, ds), 0) << ds;
    }
    // The same type again leaves the data sets alone.
    set_dataset_segment_type(book, g, 5, 1);
    EXPECT_EQ(legacy_set_graph_attributes(book, g, &general, LEGACY_GRAPH_TYPE), LEGACY_GRAPH_TYPE);
    EXPECT_EQ(get_dataset_segment_type(book, g, 5), 1);
    // Back to line: line segments.
    general.type = 0;
    // This is a change from bar to line, so the 1 set by hand in data set 5 is replaced with 0.
    legacy_set_graph_attributes(book, g, &general, LEGACY_GRAPH_TYPE);
    EXPECT_EQ(get_graph_type(book, g), CHART_LINE);
    EXPECT_EQ(get_dataset_segment_type(book, g, 5), 0);
    // Pie changes the kind only.
    general.type = 3;
    set_dataset_segment_type(book, g, 5, 1);
    legacy_set_graph_attributes(book, g, &general, LEGACY_GRAPH_TYPE);
    EXPECT_EQ(get_graph_type(book, g), CHART_PIE);
    EXPECT_EQ(get_dataset_segment_type(book, g, 5), 1);
}

TEST_F(LegacyGraph, GeneralMaskAppliesOnlyTheValuesInRange) {
    // Each case sets one field and names its bit. The switches take any number, so 7 and -3 count
    // as on, while the type, shade and title style have limits and are refused beyond them. A null
    // title is refused and does not clear the old one.
    const struct {
        LegacyGraphAttributes in;
        int mask;
        int applied;
    } cases[] = {
        {{8, 0, 0, 0, 0, nullptr, 0}, LEGACY_GRAPH_TYPE, 0},
        {{-1, 0, 0, 0, 0, nullptr, 0}, LEGACY_GRAPH_TYPE, 0},
        {{0, 3, 0, 0, 0, nullptr, 0}, LEGACY_GRAPH_SHADE, 0},
        {{0, 2, 0, 0, 0, nullptr, 0}, LEGACY_GRAPH_SHADE, LEGACY_GRAPH_SHADE},
        {{0, 0, 7, 0, 0, nullptr, 0}, LEGACY_GRAPH_LIVE_REDRAW, LEGACY_GRAPH_LIVE_REDRAW},
        {{0, 0, 0, -3, 0, nullptr, 0}, LEGACY_GRAPH_LEGEND, LEGACY_GRAPH_LEGEND},
        {{0, 0, 0, 0, 0, nullptr, 0}, LEGACY_GRAPH_TITLE, 0},
        {{0, 0, 0, 0, 0, nullptr, 5}, LEGACY_GRAPH_TITLE_STYLE, 0},
        {{0, 0, 0, 0, 0, nullptr, 3}, LEGACY_GRAPH_TITLE_STYLE, LEGACY_GRAPH_TITLE_STYLE},
        // Bits outside the mask are not applied, whatever the record holds.
        {{2, 1, 1, 1, 0, nullptr, 2}, 0, 0},
    };
    // The cases run on the same graph without a reset, so the state checked below is the sum of
    // the accepted ones. The final case, with mask 0, must not disturb it.
    for (const auto& c : cases)
        EXPECT_EQ(legacy_set_graph_attributes(book, g, &c.in, c.mask), c.applied) << "mask " << c.mask;
    EXPECT_EQ(get_graph_type(book, g), CHART_LINE);
    for (int ds = 0; ds < GRAPH_DATASETS; ++ds) EXPECT_EQ(get_dataset_shade_type(book, g, ds), 2);
    EXPECT_EQ(get_graph_live_redraw(book, g), 1);
    EXPECT_EQ(get_graph_legend(book, g), 1);
    EXPECT_EQ(get_graph_title_font_style(book, g), 3);

    char title[] = "Sales\n2024";
    // The record holds 0 for the shade and title style as well, but their bits are not in the
    // mask, so 2 and 3 from the cases above must survive. Only the legend goes off.
    LegacyGraphAttributes with_title{0, 0, 0, 0, 0, title, 0};
    EXPECT_EQ(legacy_set_graph_attributes(book, g, &with_title, LEGACY_GRAPH_TITLE | LEGACY_GRAPH_LEGEND),
              LEGACY_GRAPH_TITLE | LEGACY_GRAPH_LEGEND);
    title[0] = 'X';  // the graph keeps its own copy
    LegacyGraphAttributes out{};
    ASSERT_EQ(legacy_get_graph_attributes(book, g, &out), 1);
    EXPECT_EQ(owned(out.title), "Sales\n2024");
    EXPECT_EQ(out.legend, 0);
    EXPECT_EQ(out.shade_type, 2);
    EXPECT_EQ(out.title_font_style, 3);
}

TEST_F(LegacyGraph, AxisMaskRefusesOutOfRangeValues) {
    char label[] = "Time (s)";
    LegacyAxisAttributes axis{label, 2, 1, -5, 50, 9, 0, 0, 0, 1, 4};
    // All eleven bits are asked for and only the tick bit is missing, since the tick count in this
    // record is below 2. One bad field does not hold back the others.
    EXPECT_EQ(legacy_set_x_axis(book, g, &axis, 0x7ff), 0x7ff & ~LEGACY_AXIS_TICKS);
    // 2 and 255 are the ends of the accepted range; 1 and 256 just outside it are refused next,
    // which leaves 255 in the graph.
    for (int ticks : {2, 255}) {
        axis.major_ticks = ticks;
        EXPECT_EQ(legacy_set_x_axis(book, g, &axis, LEGACY_AXIS_TICKS), LEGACY_AXIS_TICKS);
        EXPECT_EQ(get_graph_x_ticks(book, g), ticks);
    }
    for (int ticks : {1, 256}) {
        axis.major_ticks = ticks;
        EXPECT_EQ(legacy_set_x_axis(book, g, &axis, LEGACY_AXIS_TICKS), 0) << ticks;
    }
    axis.label_font_style = 0;
    EXPECT_EQ(legacy_set_x_axis(book, g, &axis, LEGACY_AXIS_LABEL_STYLE), 0);
    // A limit that is not a number would leave nothing drawable.
    axis.minimum = std::numeric_limits<double>::quiet_NaN();
    axis.maximum = std::numeric_limits<double>::infinity();
    // Both limits keep the earlier -5 and 50, which the read below confirms.
    EXPECT_EQ(legacy_set_x_axis(book, g, &axis, LEGACY_AXIS_MIN | LEGACY_AXIS_MAX), 0);

    LegacyAxisAttributes out{};
    ASSERT_EQ(legacy_get_x_axis(book, g, &out), 1);
    EXPECT_EQ(owned(out.label), "Time (s)");
    EXPECT_EQ(out.label_font_style, 2);
    EXPECT_EQ(out.major_ticks, 255);
    EXPECT_DOUBLE_EQ(out.minimum, -5);
    EXPECT_DOUBLE_EQ(out.maximum, 50);
    EXPECT_EQ(out.log, 1);
    EXPECT_EQ(out.auto_tick, 0);
    EXPECT_EQ(out.auto_scale, 0);
    EXPECT_EQ(out.ticks_out, 0);
    // Switches are stored as 0 or 1 whatever number was given.
    EXPECT_EQ(out.exploded, 1);
    EXPECT_EQ(out.grid_lines, 1);
    // The Y and Z axes are their own.
    ASSERT_EQ(legacy_get_y_axis(book, g, &out), 1);
    EXPECT_EQ(owned(out.label), "");
    EXPECT_EQ(out.log, 0);
    axis.major_ticks = 7;
    EXPECT_EQ(legacy_set_z_axis(book, g, &axis, LEGACY_AXIS_TICKS), LEGACY_AXIS_TICKS);
    EXPECT_EQ(get_graph_z_ticks(book, g), 7);
    // 11 is the value of a new graph: neither the X nor the Z setter reached the Y axis.
    EXPECT_EQ(get_graph_y_ticks(book, g), 11);
}

TEST_F(LegacyGraph, DatasetRangesAreCanonicalNamesAsTypedAndBadTextsRefused) {
    RangeRef sales{};
    ASSERT_EQ(parse_range(book, "B2..B9", 1, &sales), 1);
    // Defined first so that "sales" is a known name when the setter checks it; "no such name"
    // shows that an unknown one is refused.
    ASSERT_NE(define_range_name(book, "sales", sales), 0);
    const struct {
        const char* text;
        bool applied;
        const char* stored;
    } cases[] = {
        {"a1..a10", true, "A1..A10"},
        {"sales", true, "sales"},
        {"C3", true, "C3"},
        {"no such name", false, nullptr},
        {"A0..B", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        // Put back before each case, so a refusal shows as "old" still stored. An empty text is
        // refused as well and cannot be used to clear a range.
        set_dataset_y_range(book, g, 4, "old");
        LegacyDatasetAttributes in{};
        in.y_range = const_cast<char*>(c.text);
        EXPECT_EQ(legacy_set_dataset(book, g, 4, 1, &in, LEGACY_DATASET_Y), c.applied ? LEGACY_DATASET_Y : 0)
            << c.text;
        EXPECT_STREQ(get_dataset_y_range(book, g, 4), c.applied ? c.stored : "old") << c.text;
    }
    // The canonical text is seen from the current sheet: a range on it has
    // no sheet part, one on another sheet keeps its own.
    wb->sheet_naming = 0;  // sheets named by letters
    LegacyDatasetAttributes in{};
    in.x_range = const_cast<char*>("b!a1..b!a3");
    // The fourth argument is the current sheet. The range is on sheet 2, so seen from sheet 2 it
    // is A1..A3, and seen from sheet 1 it keeps its B! parts.
    ASSERT_EQ(legacy_set_dataset(book, g, 0, 2, &in, LEGACY_DATASET_X), LEGACY_DATASET_X);
    EXPECT_STREQ(get_dataset_x_range(book, g, 0), "A1..A3");
    ASSERT_EQ(legacy_set_dataset(book, g, 0, 1, &in, LEGACY_DATASET_X), LEGACY_DATASET_X);
    EXPECT_STREQ(get_dataset_x_range(book, g, 0), "B!A1..B!A3");
    // Data sets outside 0..19 are refused.
    EXPECT_EQ(legacy_set_dataset(book, g, 20, 1, &in, LEGACY_DATASET_X), 0);
    EXPECT_EQ(legacy_set_dataset(book, g, -1, 1, &in, LEGACY_DATASET_X), 0);
}

TEST_F(LegacyGraph, SegmentsAndLineStylesBothWays) {
    // Legacy segments are 0 for none, 1 for line and 2 for spline, stored as 0 for line and 1 for
    // spline. Legacy styles are stored one higher, so 2 becomes 3, and a stored 1 means no line.
    // In the masks 0x20 is the segment and 0x10 the style.
    const struct {
        int segment;
        int style;
        int mask;
        int applied;
        int stored_style;
        int stored_segment;
        int back_segment;
        int back_style;
    } cases[] = {
        // segment 1 (line) with dotted
        {1, 2, 0x30, 0x30, 3, 0, 1, 2},
        // segment 2 (spline) with dot-dashed
        {2, 5, 0x30, 0x30, 6, 1, 2, 5},
        // segment 0 (no line): the style of the same call is skipped
        {0, 3, 0x30, 0x20, 1, 0, 0, 1},
        // a style alone: solid
        {1, 1, 0x10, 0x10, 2, 0, 1, 1},
        // out of range: nothing
        {3, 6, 0x30, 0, 2, 0, 1, 1},
    };
    for (const auto& c : cases) {
        // Starts each case from a solid line, so the out of range case must still show style 2 and
        // segment 0.
        set_dataset_line_style(book, g, 2, 2);
        set_dataset_segment_type(book, g, 2, 0);
        LegacyDatasetAttributes in{};
        in.segment = c.segment;
        in.line_style = c.style;
        EXPECT_EQ(legacy_set_dataset(book, g, 2, 1, &in, c.mask), c.applied) << c.segment << "/" << c.style;
        EXPECT_EQ(get_dataset_line_style(book, g, 2), c.stored_style) << c.segment << "/" << c.style;
        EXPECT_EQ(get_dataset_segment_type(book, g, 2), c.stored_segment) << c.segment << "/" << c.style;
        LegacyDatasetAttributes out{};
        ASSERT_EQ(legacy_get_dataset(book, g, 2, &out), 1);
        // Without a line the segment reads back as 0 and the style as 1, not as the 3 that was
        // asked for.
        EXPECT_EQ(out.segment, c.back_segment) << c.segment << "/" << c.style;
        EXPECT_EQ(out.line_style, c.back_style) << c.segment << "/" << c.style;
        QLfree(out.x_range);
        QLfree(out.y_range);
        QLfree(out.z_range);
        QLfree(out.legend);
    }
    // A bar reads back as segment 0.
    set_dataset_segment_type(book, g, 2, 2);
    LegacyDatasetAttributes out{};
    legacy_get_dataset(book, g, 2, &out);
    EXPECT_EQ(out.segment, 0);
    QLfree(out.x_range);
    QLfree(out.y_range);
    QLfree(out.z_range);
    QLfree(out.legend);
}

TEST_F(LegacyGraph, MarkerLegendAndDisabled) {
    LegacyDatasetAttributes in{};
    in.marker = 6;
    in.legend = const_cast<char*>("North");
    in.disabled = 5;
    // 0xc8 asks for the marker, the legend and the disabled switch. Marker 6 is one past the last,
    // so its bit is missing from the answer while the other two are applied.
    EXPECT_EQ(legacy_set_dataset(book, g, 1, 1, &in, 0xc8), LEGACY_DATASET_LEGEND | LEGACY_DATASET_DISABLED);
    in.marker = 5;
    EXPECT_EQ(legacy_set_dataset(book, g, 1, 1, &in, LEGACY_DATASET_MARKER), LEGACY_DATASET_MARKER);
    LegacyDatasetAttributes out{};
    ASSERT_EQ(legacy_get_dataset(book, g, 1, &out), 1);
    EXPECT_EQ(out.marker, 5);
    // owned() frees the legend, which is why only the three range texts are freed at the end.
    EXPECT_EQ(owned(out.legend), "North");
    EXPECT_EQ(out.disabled, 1);
    QLfree(out.x_range);
    QLfree(out.y_range);
    QLfree(out.z_range);
}

TEST_F(LegacyGraph, ViewAnglesInDegreesWithinTheirRanges) {
    // Theta must lie strictly between 0 and 90 and phi strictly between -90 and 0. In the answer 1
    // stands for theta and 2 for phi, and the two are judged apart: a theta that is not a number
    // still lets phi -30 through.
    const struct {
        double theta, phi;
        int applied;
    } cases[] = {
        {45, -45, 3}, {0, -45, 2}, {90, -90, 0}, {1, -1, 3}, {89, -89, 3}, {45, 0, 1},
        {std::numeric_limits<double>::quiet_NaN(), -30, 2},
    };
    for (const auto& c : cases) {
        // The graph keeps radians, and these starting values match none of the cases, so a refused
        // angle is seen to stay as it was.
        set_graph_theta(book, g, 0.5f);
        set_graph_phi(book, g, -0.5f);
        LegacyViewAngles in{c.theta, c.phi};
        EXPECT_EQ(legacy_set_view_angles(book, g, &in, 3), c.applied) << c.theta << " " << c.phi;
        if (c.applied & 1) EXPECT_FLOAT_EQ(get_graph_theta(book, g), static_cast<float>(c.theta * M_PI / 180));
        else EXPECT_FLOAT_EQ(get_graph_theta(book, g), 0.5f);
        if (c.applied & 2) EXPECT_FLOAT_EQ(get_graph_phi(book, g), static_cast<float>(c.phi * M_PI / 180));
        else EXPECT_FLOAT_EQ(get_graph_phi(book, g), -0.5f);
    }
    LegacyViewAngles in{45, -45};
    EXPECT_EQ(legacy_set_view_angles(book, g, &in, LEGACY_PHI), LEGACY_PHI);
    // The record also holds theta 45, but only the phi bit was given, so the 0.5 from the last
    // case stays.
    EXPECT_FLOAT_EQ(get_graph_theta(book, g), 0.5f);
    legacy_set_view_angles(book, g, &in, 3);
    EXPECT_FLOAT_EQ(get_graph_theta(book, g), static_cast<float>(M_PI / 4));
    LegacyViewAngles out{};
    ASSERT_EQ(legacy_get_view_angles(book, g, &out), 1);
    // The angle went through a float in radians on the way, so 45 comes back only approximately.
    EXPECT_NEAR(out.theta, 45, 1e-4);
    EXPECT_NEAR(out.phi, -45, 1e-4);
}

TEST_F(LegacyGraph, NamesSetAndCopiedIntoBuffersOfTheirSize) {
    char name[] = "Quarterly figures";
    // A filled buffer sets the name; one that starts with a terminator receives it.
    ASSERT_EQ(legacy_graph_name(book, g, name, sizeof name), 1);
    EXPECT_STREQ(get_graph_name(book, g), "Quarterly figures");
    // Buffers exactly as large as the caller says: ASan stops any write
    // beyond them.
    for (size_t size : {size_t{1}, size_t{5}, size_t{17}, size_t{18}, size_t{64}}) {
        char* buffer = static_cast<char*>(QLmalloc(size));
        // Makes the call a read. Without it the uninitialized bytes could be taken as a new name.
        buffer[0] = '\0';
        ASSERT_EQ(legacy_graph_name(book, g, buffer, size), 1);
        EXPECT_EQ(std::string(buffer), std::string("Quarterly figures").substr(0, size - 1)) << size;
        QLfree(buffer);
    }
    char empty[1] = "";
    // With size 0 there is no room even for a terminator, so the call is refused.
    EXPECT_EQ(legacy_graph_name(book, g, empty, 0), 0);
    // A name that fills its buffer without a terminator ends with the buffer.
    char* unterminated = static_cast<char*>(QLmalloc(4));
    memcpy(unterminated, "Plan", 4);
    ASSERT_EQ(legacy_graph_name(book, g, unterminated, 4), 1);
    EXPECT_STREQ(get_graph_name(book, g), "Plan");
    QLfree(unterminated);
}

TEST_F(LegacyGraph, CopiesAndNewGraphsUntilTheSlotsRunOut) {
    set_graph_title(book, g, "Original");
    int copy = 0;
    ASSERT_EQ(legacy_copy_graph(book, g, &copy), 1);
    EXPECT_NE(copy, g);
    EXPECT_STREQ(get_graph_title(book, copy), "Original");
    // Changing the copy must not reach the original, so the title has to be duplicated and not
    // shared.
    set_graph_title(book, copy, "Changed");
    EXPECT_STREQ(get_graph_title(book, g), "Original");
    int made = 0;
    while (legacy_new_graph(book, &made)) ASSERT_NE(graph_by_number(book, made), nullptr);
    // The loop above runs until no slot is left, so the last slot must be in use.
    EXPECT_NE(graph_by_number(book, 100), nullptr);
    // A value no graph has, to show that a refused copy leaves the caller's number untouched.
    int none = -7;
    EXPECT_EQ(legacy_copy_graph(book, g, &none), 0);
    EXPECT_EQ(none, -7);
    EXPECT_EQ(legacy_new_graph(book, &none), 0);
}

TEST_F(LegacyGraph, DeletingAGraphEmptiesItsSlotOnce) {
    ASSERT_EQ(set_chart_cell(book, 1, 1, 1, g, nullptr), 1);
    // Makes sure that the graph really sits in a cell before it is deleted, since this test is
    // about that case.
    ASSERT_EQ(graph_in_cell(book, g), 1);
    EXPECT_EQ(legacy_delete_graph(book, g), 1);
    EXPECT_EQ(graph_by_number(book, g), nullptr);
    // The slot is already empty, so a second delete is refused like one of any missing graph.
    EXPECT_EQ(legacy_delete_graph(book, g), 0);
    int made = 0;
    ASSERT_EQ(legacy_new_graph(book, &made), 1);
    EXPECT_EQ(made, g);  // the slot is free again
}

}  // namespace
