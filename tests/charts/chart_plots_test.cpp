// The plots of single data sets, without a display: the smallest gap of a
// range's values, the markers kept within a thousandth of the box, the
// reports of pies whose slices cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/chart_builders.h"
#include "charts/datasets.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_instance.h"
#include "charts/graph_slots.h"
#include "charts/shapes.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "tests/support/workbook_test.h"

namespace {

// NAN in a test table stands for an empty cell: it gets the kind GRAPH_VALUE_EMPTY, which is what
// makes smallest_gap pass over it. The numbers are narrowed to float here, so a case needs values
// a float holds exactly if its gap is to come out exactly; 1.5 and 1.25 do, and give 0.25.
std::vector<GraphValue> values_of(const std::vector<double>& numbers) {
    std::vector<GraphValue> values(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        values[i].ordinal = static_cast<int>(i);
        values[i].kind = std::isnan(numbers[i]) ? GRAPH_VALUE_EMPTY : GRAPH_VALUE_NUMBER;
        values[i].number = static_cast<float>(numbers[i]);
    }
    return values;
}

TEST(SmallestGap, OfSortedAndUnsortedValues) {
    const struct {
        std::vector<double> values;
        double gap;
    } cases[] = {
        {{1, 2, 4}, 1},
        {{4, 1, 2}, 1},                // any two, not only neighbours
        {{1, 1.5, 10, 1.25}, 0.25},
        {{1, NAN, 3}, 2},              // empty values left out
        {{3, 7, 3}, 0},                // two equal values
        {{5}, 1},                      // one value
        {{}, 1},
        {{NAN, NAN}, 1},
        {{-1e37, 1e37}, 1},            // no gap below 1e37
    };
    // The empty list hands over a count of 0 with a pointer that may be null, so the answer 1 has
    // to come from the count alone. With -1e37 and 1e37 the only gap is 2e37, too wide to be
    // taken, and the result falls back to 1 as for a single value.
    for (const auto& c : cases) {
        const std::vector<GraphValue> values = values_of(c.values);
        EXPECT_DOUBLE_EQ(smallest_gap(values.data(), static_cast<int>(values.size())), c.gap) << c.values.size();
    }
}

class PlotTest : public WorkbookTest {
  protected:
    // The base fixture goes first because new_graph works on its book. The graph must also be the
    // current context, and its error state cleared, before a test builds anything.
    void SetUp() override {
        WorkbookTest::SetUp();
        graph = new_graph(book);
        d = graph_by_number(book, graph);
        set_graph_context(d);
        set_quiet_error_reporting(1);
        clear_graph_error();
    }
    void TearDown() override {
        // The data sets were built from a graph of the workbook, so they are destroyed before the
        // base fixture takes that down. Pointers returned by build() end here too.
        for (GraphObject* o : made) obj_destroy(o);
        set_quiet_error_reporting(0);
        WorkbookTest::TearDown();
    }
    // Builds data set n from the settings and cells as they stand now. A later call makes a
    // further object and leaves the earlier ones alive. The object is put into made before its
    // data is handed out, so a test that stops at a failed ASSERT still has it destroyed.
    DatasetData* build(int n) {
        GraphObject* o = create_dataset(nullptr, d, n);
        made.push_back(o);
        return dataset_data(o);
    }
    // Writes values down column c of sheet 1. Rows count from 1 and columns from 0, so values[0]
    // of column 0 lands in A1. A NAN is skipped: its cell keeps what it held.
    void column(int c, const std::vector<double>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            if (!std::isnan(values[i])) set_cell_number(book, 1, static_cast<int>(i) + 1, c, values[i], nullptr);
    }

    int graph = 0;
    GraphDescription* d = nullptr;
    std::vector<GraphObject*> made;
};

TEST_F(PlotTest, MarkersWithinAThousandthOfTheBoxAreKept) {
    column(0, {1, 2, 3});
    column(1, {10, 10.02, 5});
    set_dataset_x_range(book, graph, 0, "A1..A3");
    set_dataset_y_range(book, graph, 0, "B1..B3");
    set_dataset_marker(book, graph, 0, 2);
    DatasetData* data = build(0);
    ASSERT_FALSE(data->flags & DATASET_EMPTY);
    // A box of 0..10 high keeps 10, drops 10.02 (two thousandths beyond);
    // one ending at 2.998 keeps x = 3, one ending at 2.99 does not.
    const struct {
        float x_max;
        int markers;
    } cases[] = {{3.0f, 2}, {2.998f, 2}, {2.99f, 1}};
    // The box is 0..x_max wide, so the margin grows with it. For 2.998 the point x = 3 lies 0.002
    // outside and about 0.003 is allowed; for 2.99 it lies 0.01 outside, which is too far. The
    // point (1, 10) stays in all three cases.
    for (const auto& c : cases) {
        BoundingBox box;
        init_empty_box(&box);
        box.minimum = {0, 0, 0, VECTOR_VALID};
        box.maximum = {c.x_max, 10, 0, VECTOR_VALID};
        box.valid = 1;
        GraphObject* markers = build_marker_plot(data, nullptr, &box);
        ASSERT_NE(markers, nullptr);
        EXPECT_EQ(obj_count(markers), c.markers) << c.x_max;
        // Each plot belongs to the test and is not in made, so it is released before the next box
        // is tried.
        obj_destroy(markers);
    }
    // Without a visible marker, or drawn as bars, a data set has none.
    set_dataset_marker(book, graph, 0, 1);
    BoundingBox box;
    box.minimum = {0, 0, 0, VECTOR_VALID};
    box.maximum = {4, 11, 0, VECTOR_VALID};
    box.valid = 1;
    EXPECT_EQ(build_marker_plot(build(0), nullptr, &box), nullptr);
    // The visible marker is put back first, so that the null plot below can come from the segment
    // type alone.
    set_dataset_marker(book, graph, 0, 2);
    set_dataset_segment_type(book, graph, 0, 2);
    EXPECT_EQ(build_marker_plot(build(0), nullptr, &box), nullptr);
}

TEST_F(PlotTest, HiLoAndMedianMarkersCarryTheirCells) {
    column(0, {1, 2});
    column(1, {5, 6});  // Y
    column(2, {1, 2});  // low
    column(3, {9, 9});  // high
    column(4, {4, 5});  // median
    set_graph_type(book, graph, CHART_BOX);
    set_dataset_x_range(book, graph, 0, "A1..A2");
    set_dataset_y_range(book, graph, 0, "B1..B2");
    set_dataset_lo_range(book, graph, 0, "C1..C2");
    set_dataset_hi_range(book, graph, 0, "D1..D2");
    set_dataset_median_range(book, graph, 0, "E1..E2");
    set_dataset_lo_var_range(book, graph, 0, "B1..B2");
    set_dataset_hi_var_range(book, graph, 0, "D1..D2");
    set_dataset_marker(book, graph, 0, 2);
    DatasetData* data = build(0);
    ASSERT_FALSE(data->flags & DATASET_EMPTY) << last_reported_message();
    BoundingBox box;
    box.minimum = {0, 0, 0, VECTOR_VALID};
    box.maximum = {3, 10, 0, VECTOR_VALID};
    box.valid = 1;
    GraphObject* markers = build_marker_plot(data, nullptr, &box);
    ASSERT_NE(markers, nullptr);
    // Per X: a low and a high mark, the median's alternate marker, each
    // with a selectable point, and the Y marker.
    ASSERT_EQ(obj_count(markers), 2 * 7);
    // By the order above, the first X takes places 0 and 1 for low, 2 and 3 for high, 4 and 5 for
    // the median, so place 5 is the median's selectable point. The pick starts at zero: if the
    // object did not answer, valid1 would stay 0 and fail the check.
    PickInfo pick = {};
    send_message(obj_nth(markers, 5), OBJ_PICK_INFO,
                 {&pick.valid1, &pick.row1, &pick.column1, &pick.valid2, &pick.row2, &pick.column2});
    EXPECT_EQ(pick.valid1, 1);
    EXPECT_EQ(pick.row1, 1);
    EXPECT_EQ(pick.column1, 0);
    EXPECT_EQ(pick.row2, 1);
    EXPECT_EQ(pick.column2, 4);  // the median's cell
    obj_destroy(markers);
}

TEST_F(PlotTest, PiesThatCannotBeDrawnAreReported) {
    const struct {
        std::vector<double> slices;
        int message;
        bool drawn;
    } cases[] = {
        {{1, -1, 2}, GR_NEG_PIE_DATA, false},
        {{0, 0}, GR_PIE_DATA_TOO_SMALL, false},
        {{9e36, 9e36}, GR_PIE_DATA_TOO_LARGE, true},
        {{1, 0, 3}, 0, true},
    };
    set_graph_type(book, graph, CHART_PIE);
    set_dataset_x_range(book, graph, 0, "B1..B3");
    set_dataset_y_range(book, graph, 0, "A1..A3");
    for (const auto& c : cases) {
        // Column A is set back to zeros so that no slice of the case before is left under the new
        // ones. Column B stays empty throughout, and the last case shows that empty label cells
        // bring no report.
        for (int r = 1; r <= 3; ++r) set_cell_number(book, 1, r, 0, 0, nullptr);
        column(0, c.slices);
        clear_graph_error();
        set_quiet_error_reporting(1);
        // Slices and labels must have the same count, or the pie is refused for that instead; both
        // ranges therefore shrink to two rows together.
        set_dataset_y_range(book, graph, 0, c.slices.size() == 2 ? "A1..A2" : "A1..A3");
        set_dataset_x_range(book, graph, 0, c.slices.size() == 2 ? "B1..B2" : "B1..B3");
        DatasetData* data = build(0);
        EXPECT_EQ(last_reported_message(), c.message) << c.slices[0];
        // A report and a missing pie are separate matters: 9e36 twice adds up to 1.8e37, which is
        // reported, yet the data set keeps its values and its plot.
        EXPECT_EQ(!(data->flags & DATASET_EMPTY), c.drawn) << c.slices[0];
        // The null test comes first because a refused pie may have no plot at all.
        EXPECT_EQ(data->plot && data->plot->dispatch == link_func, c.drawn) << c.slices[0];
    }
}

TEST_F(PlotTest, BarsOnOneXAreToldOnceAndDrawnWithTheGapFound) {
    column(0, {1, 1, 2});
    column(1, {3, 4, 5});
    set_graph_type(book, graph, CHART_STACKED_BAR);
    set_dataset_x_range(book, graph, 0, "A1..A3");
    set_dataset_y_range(book, graph, 0, "B1..B3");
    DatasetData* data = build(0);
    // Two bars share x = 1, so the smallest gap is 0. That is a warning: the message is recorded
    // but the graph's error switch stays off, and the bars are built.
    EXPECT_EQ(last_reported_message(), GR_DEGENERATE_BARS);
    EXPECT_FALSE(graph_error_happened());
    ASSERT_FALSE(data->flags & DATASET_EMPTY);
    // Three bars of no width, each with the selectable polygon over it.
    EXPECT_EQ(obj_count(data->plot), 6);
}

}  // namespace
