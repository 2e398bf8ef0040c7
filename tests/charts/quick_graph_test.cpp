// The quick graph: selections laid out as data sets by chart kind, and the
// per-kind defaults under the workbook's quick-graph switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "model/wb_options.h"
#include "tests/support/workbook_test.h"

namespace {

// Lays out cell selections as data sets of a graph and reads the result back as range texts and
// attributes. SetUp fills a block of cells and makes one graph in the workbook supplied by the
// base fixture. The tests then call build_quick_graph or set_graph_type_with_defaults on that
// graph, several times each, so every call starts from what the one before left behind.
class QuickGraphTest : public WorkbookTest {
  protected:
    void SetUp() override {
        WorkbookTest::SetUp();
        wb->sheet_naming = 0;  // sheets by letters: A!
        // The used cells: A1..J12.
        for (int r = 1; r <= 12; ++r)
            for (int c = 0; c < 10; ++c) put_number(1, r, c, r * 10 + c);
        graph = new_graph(book);
        ASSERT_GT(graph, 0);
    }
    // Takes rows from 1 and columns from 0: selection(1, 0, 10, 2) is A1..C10.
    RangeRef selection(int r1, int c1, int r2, int c2) {
        RangeRef r;
        make_range(&r, 1, r1, c1, 1, r2, c2, 0);
        return r;
    }
    // Data set i's texts as "X|Y|Z|low|high|median|lower|upper".
    std::string ranges(int i) {
        std::string out;
        for (auto get : {get_dataset_x_range, get_dataset_y_range, get_dataset_z_range, get_dataset_lo_range,
                         get_dataset_hi_range, get_dataset_median_range, get_dataset_lo_var_range,
                         get_dataset_hi_var_range}) {
            // Testing out alone would drop the first bar when the X range is empty. With the
            // second condition there are always seven bars, so an unused data set reads "|||||||".
            if (!out.empty() || get != get_dataset_x_range) out += "|";
            out += get(book, graph, i);
        }
        return out;
    }
    int graph = 0;
};

TEST_F(QuickGraphTest, SelectionsAreLaidOutByKind) {
    const std::string A = "A!A1..A!A10", B = "A!B1..A!B10", C = "A!C1..A!C10", D = "A!D1..A!D10",
                      E = "A!E1..A!E10", F = "A!F1..A!F10", G = "A!G1..A!G10";
    // For a line the longer side gives the length of a data set: 10 x 3 is read by columns and 3 x
    // 10 by rows, the first one being X. Box and hi-lo put the low column before Y, so B is low, C
    // is Y and D is high. A surface leaves out the corner A1 and takes the first row as X, the
    // first column as Y and the rest as Z. A histogram keeps its whole block as one X range.
    const struct {
        const char* what;
        int kind;
        RangeRef selection;
        std::vector<std::string> sets;  // data sets 0, 1, ...; the next one is empty
    } cases[] = {
        {"10 x 3 line", CHART_LINE, selection(1, 0, 10, 2), {A + "|" + B + "||||||", A + "|" + C + "||||||"}},
        {"3 x 10 line", CHART_LINE, selection(1, 0, 3, 9),
         {"A!A1..A!J1|A!A2..A!J2||||||", "A!A1..A!J1|A!A3..A!J3||||||"}},
        {"one column bar", CHART_BAR, selection(1, 0, 12, 0), {"|A!A1..A!A12||||||"}},
        {"one row pie", CHART_PIE, selection(1, 0, 1, 4), {"|A!A1..A!E1||||||"}},
        {"two cells side by side", CHART_SCATTER, selection(1, 0, 1, 1), {"A!A1..A!A1|A!B1..A!B1||||||"}},
        {"two cells one above the other", CHART_AREA, selection(1, 0, 2, 0), {"A!A1..A!A1|A!A2..A!A2||||||"}},
        {"box over 7 columns", CHART_BOX, selection(1, 0, 10, 6),
         {A + "|" + C + "||" + B + "|" + D + "|" + F + "|" + E + "|" + G}},
        {"hi-lo over 7 columns", CHART_HILO, selection(1, 0, 10, 6),
         {A + "|" + C + "||" + B + "|" + D + "|||", A + "|" + F + "||" + E + "|" + G + "|||"}},
        {"control over 5 columns", CHART_CONTROL, selection(1, 0, 10, 4),
         {A + "|" + B + "||||" + "|" + C + "|", A + "|" + D + "||||" + "|" + E + "|"}},
        {"surface over 5 x 5", CHART_SURFACE, selection(1, 0, 5, 4), {"A!B1..A!E1|A!A2..A!A5|A!B2..A!E5|||||"}},
        {"contour over one column", CHART_CONTOUR, selection(1, 0, 5, 0), {"|A!A2..A!A5||||||"}},
        {"contour over one row", CHART_CONTOUR, selection(1, 0, 1, 4), {"A!B1..A!E1|||||||"}},
        {"histogram", CHART_HISTOGRAM, selection(1, 1, 12, 2), {"A!B1..A!C12|||||||"}},
        {"line beyond the used cells", CHART_LINE, selection(1, 0, 200, 1), {"A!A1..A!A12|A!B1..A!B12||||||"}},
    };
    for (const auto& c : cases) {
        // Whatever the graph held before goes.
        set_dataset_y_range(book, graph, 5, "A1..A3");
        build_quick_graph(book, graph, c.selection, c.kind);
        EXPECT_EQ(get_graph_type(book, graph), c.kind) << c.what;
        for (size_t i = 0; i < c.sets.size(); ++i) EXPECT_EQ(ranges(static_cast<int>(i)), c.sets[i]) << c.what << " " << i;
        // The set after the last expected one must be empty, which catches a layout that makes too
        // many sets.
        EXPECT_EQ(ranges(static_cast<int>(c.sets.size())), "|||||||") << c.what;
        EXPECT_EQ(ranges(5), "|||||||") << c.what;
    }
}

TEST_F(QuickGraphTest, KindsSetTheirSwitches) {
    build_quick_graph(book, graph, selection(1, 0, 10, 2), CHART_BAR);
    EXPECT_EQ(get_graph_skew(book, graph), 1);
    // The selection fills only two data sets, yet set 19 gets the segment type too: the kind's
    // switches reach beyond the sets in use.
    for (int i : {0, 19}) EXPECT_EQ(get_dataset_segment_type(book, graph, i), 2);
    build_quick_graph(book, graph, selection(1, 0, 10, 2), CHART_STACKED_BAR);
    // The skew of 1 left by the bar chart must be taken back, not merely left unset.
    EXPECT_EQ(get_graph_skew(book, graph), 0);
    build_quick_graph(book, graph, selection(1, 0, 10, 2), CHART_SCATTER);
    for (int i : {0, 19}) {
        // The bar chart had set the segment type to 2, so 0 shows that the scatter chart resets
        // it.
        EXPECT_EQ(get_dataset_segment_type(book, graph, i), 0);
        EXPECT_EQ(get_dataset_line_style(book, graph, i), 1);
    }
    build_quick_graph(book, graph, selection(1, 0, 10, 2), CHART_HISTOGRAM);
    for (int i : {0, 19}) {
        EXPECT_EQ(get_dataset_histogram(book, graph, i), 1);
        EXPECT_EQ(get_dataset_segment_type(book, graph, i), 2);
    }
    // The internal kinds and 15 are not set; the ranges are cleared.
    build_quick_graph(book, graph, selection(1, 0, 10, 2), 15);
    // The histogram comes from the build just before, so this check depends on the order of the
    // calls. That build also filled the X range found empty below.
    EXPECT_EQ(get_graph_type(book, graph), CHART_HISTOGRAM);
    EXPECT_STREQ(get_dataset_x_range(book, graph, 0), "");
}

TEST_F(QuickGraphTest, DefaultsFollowTheKindAndTheSwitches) {
    // marker, line colour, line style, fill style, fill colour of data sets
    // 0 and 6 with every switch off and then on.
    const struct {
        int kind;
        int off[5], on0[5], on6[5];
    } cases[] = {
        {CHART_LINE, {1, 0, 2, 1, 0}, {2, 3, 2, 2, 3}, {3, 9, 3, 2, 9}},
        {CHART_AREA, {1, 0, 2, 2, 0}, {2, 3, 2, 2, 3}, {3, 9, 3, 2, 9}},
        {CHART_BAR, {1, 0, 2, 2, 0}, {1, 3, 2, 2, 3}, {1, 9, 3, 2, 9}},
        {CHART_PIE, {1, 0, 2, 2, 0}, {1, 0, 2, 2, 3}, {1, 0, 3, 2, 9}},
        {CHART_HISTOGRAM, {1, 0, 2, 2, 0}, {1, 3, 2, 2, 3}, {1, 9, 2, 2, 9}},
        {CHART_HILO, {7, 0, 1, 1, 0}, {7, 3, 2, 2, 3}, {7, 9, 3, 2, 9}},
        {CHART_BOX, {7, 0, 1, 1, 0}, {2, 3, 2, 2, 3}, {3, 9, 3, 2, 9}},
        {CHART_SCATTER, {2, 0, 1, 1, 0}, {2, 3, 1, 1, 0}, {3, 9, 1, 1, 0}},
        {CHART_CONTOUR, {1, 0, 2, 2, 3}, {1, 0, 2, 2, 3}, {1, 0, 2, 2, 3}},
    };
    // Lists the attributes in the same order as the arrays in the table.
    auto attributes = [&](int i) {
        return std::vector<int>{get_dataset_marker(book, graph, i), get_dataset_line_color(book, graph, i),
                                get_dataset_line_style(book, graph, i), get_dataset_fill_style(book, graph, i),
                                get_dataset_fill_color(book, graph, i)};
    };
    for (const auto& c : cases) {
        // The switches belong to the workbook and are read when the type is set, so they must be
        // in place before each call that applies defaults.
        set_graph_auto_styles(book, 0, 0, 0, 0, 0);
        set_graph_type_with_defaults(book, graph, c.kind);
        EXPECT_EQ(get_graph_type(book, graph), c.kind);
        EXPECT_EQ(attributes(0), std::vector<int>(c.off, c.off + 5)) << c.kind;
        set_graph_auto_styles(book, 1, 1, 1, 1, 1);
        set_graph_type_with_defaults(book, graph, c.kind);
        EXPECT_EQ(attributes(0), std::vector<int>(c.on0, c.on0 + 5)) << c.kind;
        // Set 6 shows what varies with the set's number. In a line chart its marker is 6 % 5 + 2 =
        // 3 and its colour 9, against 2 and 3 for set 0.
        EXPECT_EQ(attributes(6), std::vector<int>(c.on6, c.on6 + 5)) << c.kind;
    }
    // With the fallback switches (markers and colours varied) data sets 0..5
    // of a line chart get markers 2, 3, 4, 5, 6, 2.
    set_graph_auto_styles(book, 1, 1, 0, 0, 1);
    set_graph_type_with_defaults(book, graph, CHART_LINE);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(get_dataset_marker(book, graph, i), i % 5 + 2);
    // The line style does not vary under these switches.
    EXPECT_EQ(get_dataset_line_style(book, graph, 3), 2);
    // The internal kinds leave the attributes as they are.
    set_dataset_marker(book, graph, 0, 6);
    set_graph_type_with_defaults(book, graph, CHART_CONTROL_UPPER);
    EXPECT_EQ(get_dataset_marker(book, graph, 0), 6);
}

}  // namespace
