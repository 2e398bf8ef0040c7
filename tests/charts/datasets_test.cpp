// Data sets read from a sheet by chart kind: shapes and sizes, uniform
// kinds, formats, generated positions, end values, logarithms, stacking,
// histograms, annotations and every report with its context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "charts/datasets.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_instance.h"
#include "charts/graph_slots.h"
#include "charts/shapes.h"
#include "model/cell_prop.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/date.h"
#include "model/move.h"
#include "model/qlg_error.h"
#include "tests/support/workbook_test.h"

namespace {

// The sheet: A1..A5 the numbers 1..5, B1..B5 texts with one number among
// them, C1..C5 10, 20, 30, 40, 50, D1..D3 dates, E1 an error, F1..F11 the
// histogram values 0..10, G1..G5 -3, 5, 2e38, -2e38, 7.
class DatasetTest : public WorkbookTest {
  protected:
    // Fills the sheet described above and makes an empty graph. The sheets come first, since the
    // cells are written to sheet 1 and one test also writes to sheet 2. A failed ASSERT here keeps
    // the test body from running, but TearDown still runs.
    void SetUp() override {
        WorkbookTest::SetUp();
        ASSERT_EQ(insert_sheets(book, 2, 1, 0), 1);
        wb->sheet_naming = 0;  // sheets by letters
        // Rows count from 1 and columns from 0, so column 0 is A and column 2 is C: r = 3 puts 3
        // into A3 and 30 into C3.
        for (int r = 1; r <= 5; ++r) {
            put_number(1, r, 0, r);
            put_number(1, r, 2, 10 * r);
        }
        // The null entry leaves B3 free for the number 2.5 written below, which makes B a mixed
        // column.
        const char* texts[5] = {"north", "south", nullptr, "east", "west"};
        for (int r = 1; r <= 5; ++r)
            if (texts[r - 1]) set_cell_text(book, 1, r, 1, texts[r - 1], nullptr);
        put_number(1, 3, 1, 2.5);
        CellAttributes date = {};
        date.format = DATE_FORMAT_DD_MMM_YY;
        for (int r = 1; r <= 3; ++r) set_cell_number(book, 1, r, 3, date_serial(2024, 1, r), &date);
        set_cell_formula(book, 1, 1, 4, 1, "=1/0", nullptr, nullptr);
        for (int r = 1; r <= 11; ++r) put_number(1, r, 5, r - 1);
        // 2e38 still fits a float, whose limit is about 3.4e38, but lies beyond the 1e37 at which
        // plotted values are cut off. The cells therefore test that cut and not an overflow.
        const double g[5] = {-3, 5, 2e38, -2e38, 7};
        for (int r = 1; r <= 5; ++r) put_number(1, r, 6, g[r - 1]);
        graph = new_graph(book);
        ASSERT_GT(graph, 0);
        // Tests change the chart kind and the axes directly through d, and the ranges through the
        // set_dataset functions. Both must be done before build(), which reads them.
        d = graph_by_number(book, graph);
        set_graph_context(d);
        set_quiet_error_reporting(1);
        clear_graph_error();
    }
    void TearDown() override {
        // The built objects go before the workbook whose graph they came from, and quiet reporting
        // is switched off again for whatever runs next.
        for (GraphObject* o : made) obj_destroy(o);
        set_quiet_error_reporting(0);
        WorkbookTest::TearDown();
    }
    // Creates data set n, counted from 0, and keeps the object in made for TearDown. Tests that
    // build inside a lambda drop the returned pointer and fetch the newest data set through
    // made.back() instead.
    DatasetData* build(int n) {
        GraphObject* o = create_dataset(nullptr, d, n);
        made.push_back(o);
        return dataset_data(o);
    }
    // Turns a range into doubles that can be compared with a list. An empty value becomes NAN,
    // which equals nothing, itself included, so a comparison fails if an unexpected empty value
    // turns up. The values come from floats, so expected numbers must be ones a float holds
    // exactly.
    std::vector<double> numbers(const GraphRange& r) {
        std::vector<double> out;
        for (int i = 0; i < r.count; ++i)
            out.push_back(r.values[i].kind == GRAPH_VALUE_EMPTY ? NAN : r.values[i].number);
        return out;
    }
    // The report line of an action, from standard error.
    template <typename Action>
    std::string report_of(Action action) {
        // Quiet mode is lifted for the action so that its report is written out, and the capture
        // starts before the action so that nothing is missed. Quiet mode returns afterwards, which
        // means the helper expects to be called with it on.
        set_quiet_error_reporting(0);
        testing::internal::CaptureStderr();
        action();
        std::string text = testing::internal::GetCapturedStderr();
        set_quiet_error_reporting(1);
        return text;
    }

    int graph = 0;
    GraphDescription* d = nullptr;
    std::vector<GraphObject*> made;
};

TEST_F(DatasetTest, RangeShapesAreAcceptedOrReported) {
    RangeRef two_sheets;
    // Rows 1 to 2 and columns A to B on sheets 1 and 2 are eight cells, while the table below
    // expects a count of 4.
    make_range(&two_sheets, 1, 1, 0, 2, 2, 1, 0);
    const std::string across = range_text(book, two_sheets, 1);
    const struct {
        std::string text;
        int allowed, shape, count, message;
    } cases[] = {
        {"A1..A5", SHAPE_COLUMN, SHAPE_COLUMN, 5, 0},
        {"A1..E1", SHAPE_ROW, SHAPE_ROW, 5, 0},
        {"A1..B5", SHAPE_BLOCK, SHAPE_BLOCK, 10, 0},
        {"A1", SHAPE_COLUMN, SHAPE_REFUSED, 0, GR_ROW_NOT_ALLOWED},  // a single cell is a row
        {"A1", SHAPE_ROW, SHAPE_ROW, 1, 0},
        {"A1..A5", SHAPE_ROW, SHAPE_REFUSED, 0, GR_COL_NOT_ALLOWED},
        {"A1..B5", SHAPE_ROW | SHAPE_COLUMN, SHAPE_REFUSED, 0, GR_BLOCK_NOT_ALLOWED},
        {"", SHAPE_ROW, SHAPE_REFUSED, 0, GR_BAD_DATA_RANGE},
        {"A1...", SHAPE_ROW, SHAPE_REFUSED, 0, GR_BAD_DATA_RANGE},
        {across, SHAPE_BLOCK, SHAPE_BLOCK, 4, 0},  // the count of one sheet
    };
    for (const auto& c : cases) {
        // A case that expects message 0 follows one that reports, so the reporting state is set up
        // again for each case.
        set_quiet_error_reporting(1);
        GraphRange r;
        init_graph_range(&r);
        // The allowed shapes are a mask, and the answer is the single shape found or
        // SHAPE_REFUSED. The same text can pass or fail by the mask: A1 counts as a row, so it is
        // refused where a column is asked for.
        EXPECT_EQ(parse_graph_range(&r, c.text.c_str(), c.allowed, "test"), c.shape) << c.text;
        if (c.shape != SHAPE_REFUSED) {
            EXPECT_EQ(r.count, c.count) << c.text;
        }
        EXPECT_EQ(last_reported_message(), c.message) << c.text;
        EXPECT_EQ(r.accepted, c.shape != SHAPE_REFUSED) << c.text;
        // Ranges are cleared whether accepted or refused, as each case starts from a fresh one.
        clear_graph_range(&r);
    }
}

TEST_F(DatasetTest, ARangeOverTwoSheetsIsReadNoFurtherThanItsCount) {
    // The 99 marks the second sheet: it would show up in the values if reading went on past the
    // first.
    put_number(2, 1, 0, 99);
    RangeRef two_sheets;
    make_range(&two_sheets, 1, 1, 0, 2, 2, 0, 0);
    GraphRange r;
    init_graph_range(&r);
    // A single column over two sheets is classed as a block, so a caller that allows columns alone
    // would refuse it. The parse sets the count that the read relies on, hence the ASSERT before
    // reading.
    ASSERT_EQ(parse_graph_range(&r, range_text(book, two_sheets, 1), SHAPE_COLUMN | SHAPE_BLOCK, "test"),
              SHAPE_BLOCK);
    read_graph_range(&r);  // under ASan: no value past the two of one sheet
    EXPECT_EQ(numbers(r), (std::vector<double>{1, 2}));
    clear_graph_range(&r);
}

TEST_F(DatasetTest, TextsAmongNumbersMakeATextRangeAndNumbersTheirOrdinals) {
    set_dataset_x_range(book, graph, 0, "B1..B5");
    set_dataset_y_range(book, graph, 0, "C1..C5");
    const DatasetData* data = build(0);
    ASSERT_FALSE(data->flags & DATASET_EMPTY);
    const GraphRange& x = data->ranges[RANGE_X];
    // Category texts get an empty text at both ends, the Y values empty ones.
    ASSERT_EQ(x.count, 7);
    EXPECT_EQ(x.uniform_kind, GRAPH_VALUE_TEXT);
    const char* want[7] = {"", "north", "south", "2.5", "east", "west", ""};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(x.values[i].text, want[i]) << i;
    const GraphRange& y = data->ranges[RANGE_Y];
    ASSERT_EQ(y.count, 7);
    EXPECT_EQ(y.values[0].kind, GRAPH_VALUE_EMPTY);
    EXPECT_EQ(y.values[6].kind, GRAPH_VALUE_EMPTY);
    EXPECT_EQ(y.values[3].number, 30.0f);
    // Values still find their cells; the end values have none.
    int valid, row, column;
    // The added end at index 0 shifts the cells by one, so index 3 is row 3, cell C3. In a range
    // without ends, index 3 would be row 4.
    range_value_cell(&y, 3, &valid, &row, &column);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
    range_value_cell(&x, 0, &valid, &row, &column);
    EXPECT_EQ(valid, 0);
    range_value_cell(&x, 6, &valid, &row, &column);
    EXPECT_EQ(valid, 0);
    int empty = 0;
    // "south" is the second text and sits at index 2 behind the added end, which gives the 2.
    EXPECT_EQ(range_value_number(&x.values[2], &empty), 2.0f);  // a text counts as its ordinal
    EXPECT_FALSE(graph_error_happened());
}

TEST_F(DatasetTest, AMissingXPlotsAgainstPositionsAndTheirLogarithms) {
    set_dataset_y_range(book, graph, 0, "C1..C5");
    const DatasetData* plain = build(0);
    EXPECT_EQ(numbers(plain->ranges[RANGE_X]), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(plain->ranges[RANGE_X].generated, 1);
    int valid, row, column;
    // Generated positions have no cells of their own, so they answer with the cell of the Y value
    // at the same index: index 4 is C5, row 5 and column 2.
    range_value_cell(&plain->ranges[RANGE_X], 4, &valid, &row, &column);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 2);
    // The logarithms are taken while the data set is built, so the axis is switched first and a
    // second data set made. Positions 1 to 5 become 0 to about 0.699, compared with a tolerance
    // because they are stored as floats.
    d->x_axis.log = 1;
    const DatasetData* logged = build(0);
    const std::vector<double> x = numbers(logged->ranges[RANGE_X]);
    ASSERT_EQ(x.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[static_cast<size_t>(i)], std::log10(i + 1.0), 1e-6);
}

// A value that is not positive on a logarithmic axis is an error of the
// chart (reported with severity 1000, the data set emptied, the error switch
// set, so that the chart shows only its background), on every axis whose
// values a data set takes logarithms of and on an annotation's position;
// values too large or too small are plotted at the limit after a warning.
TEST_F(DatasetTest, NotPositiveOnALogAxisIsAnErrorTooLargeIsAWarning) {
    // The pointer to member lets each row name the axis that is made logarithmic for its case; the
    // loop switches that axis off again at its end, so that the next case has one logarithmic
    // axis.
    const struct {
        int kind;
        GraphAxis GraphDescription::*axis;
        const char* x;
        const char* y;
        const char* z;
    } cases[] = {
        {CHART_LINE, &GraphDescription::y_axis, "", "G1..G2", ""},
        {CHART_SCATTER, &GraphDescription::x_axis, "G1..G2", "A1..A2", ""},
        {CHART_HISTOGRAM, &GraphDescription::x_axis, "F1..F11", "", ""},  // F1 is 0
        {CHART_SURFACE, &GraphDescription::z_axis, "", "", "F1..G2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        d->kind = c.kind;
        (d->*c.axis).log = 1;
        // All three ranges are set for each case. An empty text removes what the case before left,
        // so an old range cannot cause the report.
        set_dataset_x_range(book, graph, 0, c.x);
        set_dataset_y_range(book, graph, 0, c.y);
        set_dataset_z_range(book, graph, 0, c.z);
        clear_graph_error();
        const std::string line = report_of([&] { build(0); });
        EXPECT_NE(line.find(message_text(GR_LOG_OF_NEG_DATA)), std::string::npos) << line;
        EXPECT_NE(line.find(message_text(ERROR_PREFIX_MSG)), std::string::npos) << "reported as an error: " << line;
        // The first offending cell is the one named. G1 holds -3 and F1 holds 0; the surface block
        // F1..G2 contains both, and F1 comes first.
        EXPECT_NE(line.find("Cell " + std::string(c.kind == CHART_LINE || c.kind == CHART_SCATTER ? "G1" : "F1")),
                  std::string::npos)
            << line;
        const DatasetData* data = dataset_data(made.back());
        EXPECT_TRUE(data->flags & DATASET_ERROR);
        EXPECT_TRUE(data->flags & DATASET_EMPTY);
        EXPECT_TRUE(graph_error_happened()) << "the chart shows only its background";
        (d->*c.axis).log = 0;
    }
    // Back to a line chart without X and Z ranges, so that what follows depends on its own
    // settings alone.
    d->kind = CHART_LINE;
    set_dataset_x_range(book, graph, 0, "");
    set_dataset_z_range(book, graph, 0, "");

    // An annotation at a position not positive on a log axis.
    d->y_axis.log = 1;
    // The text begins with its position: x is 2 and y is 0, and 0 has no logarithm on the y axis
    // switched on above.
    set_cell_text(book, 1, 1, 8, "(2,0) Floor", nullptr);
    set_dataset_annotation_range(book, graph, 0, "I1");
    clear_graph_error();
    GraphObject* list = nullptr;
    const std::string annotation = report_of([&] { list = build_annotations(d); });
    EXPECT_NE(annotation.find("Cell I1"), std::string::npos) << annotation;
    EXPECT_NE(annotation.find(message_text(GR_LOG_OF_NEG_DATA)), std::string::npos) << annotation;
    EXPECT_TRUE(graph_error_happened());
    // The list belongs to the test and may be null, since its single annotation could not be
    // placed.
    if (list) obj_destroy(list);
    set_dataset_annotation_range(book, graph, 0, "");
    d->y_axis.log = 0;

    // G3 and G4 hold 2e38 and -2e38. The y axis has to be linear again by now, or the negative
    // value would be reported as an error of the logarithm instead of being cut off.
    set_dataset_y_range(book, graph, 0, "G3..G4");
    clear_graph_error();
    const std::string big_line = report_of([&] { build(0); });
    EXPECT_NE(big_line.find(message_text(GR_INFINITE_ERR)), std::string::npos) << big_line;
    const DatasetData* big = dataset_data(made.back());
    // The limits are written as float constants because the stored values are floats: the double
    // 1e37 differs slightly from the float and an exact comparison would fail.
    EXPECT_EQ(numbers(big->ranges[RANGE_Y]), (std::vector<double>{1e37f, -1e37f}));
    EXPECT_FALSE(big->flags & DATASET_EMPTY);
    EXPECT_FALSE(graph_error_happened()) << "the chart is still drawn";
}

TEST_F(DatasetTest, AnErrorCellEmptiesTheDataSetAndSetsTheErrorSwitch) {
    set_dataset_y_range(book, graph, 0, "E1..E2");
    const std::string line = report_of([&] { build(0); });
    EXPECT_NE(line.find("Cell E1"), std::string::npos) << line;
    EXPECT_NE(line.find(message_text(GR_ERROR_CELL)), std::string::npos) << line;
    const DatasetData* data = dataset_data(made.back());
    EXPECT_TRUE(data->flags & DATASET_ERROR);
    EXPECT_TRUE(data->flags & DATASET_EMPTY);
    // One bad cell in Y empties all the ranges of the data set, the generated X included, so no
    // half-filled set is left to plot.
    for (const GraphRange& r : data->ranges) EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(graph_error_happened());
}

// Data set 3 is the fourth: reports number the data sets from 1, as the
// data set dialog does.
TEST_F(DatasetTest, ReportsNameTheirDataSet) {
    const struct {
        int kind;
        const char* x;
        const char* y;
        const char* context;
        int message;
    } cases[] = {
        {CHART_LINE, "A1..A4", "C1..C5", "XY graph dataset 4", GR_XY_RNG_MISMATCH},
        {CHART_SCATTER, "", "A1..B5", "SCATTER graph dataset 4 Y", GR_BLOCK_NOT_ALLOWED},
        {CHART_PIE, "", "C1..C5", "piechart dataset 4 label", GR_BAD_DATA_RANGE},
        {CHART_PIE, "B1..B4", "C1..C5", "piechart dataset 4", GR_PIE_RNG_MISMATCH},
        {CHART_POLAR, "A1..A2", "C1..C5", "polar graph dataset 4", GR_XY_RNG_MISMATCH},
        {CHART_SURFACE, "A1..A2", "C1..C2", "surface graph dataset 4 Z", GR_BAD_DATA_RANGE},
    };
    // Each row breaks one rule: four X against five Y is a mismatch, a block is no Y column, a pie
    // without labels lacks a range. The surface case fails on Z, which this test leaves unset,
    // although X and Y are given. The text before the dash has to name chart kind, data set and,
    // where one range is at fault, that range.
    for (const auto& c : cases) {
        d->kind = c.kind;
        set_dataset_x_range(book, graph, 3, c.x);
        set_dataset_y_range(book, graph, 3, c.y);
        const std::string line = report_of([&] { build(3); });
        EXPECT_NE(line.find(std::string(c.context) + " - "), std::string::npos) << line;
        EXPECT_NE(line.find(message_text(c.message)), std::string::npos) << line;
        EXPECT_TRUE(dataset_data(made.back())->flags & DATASET_EMPTY) << c.context;
    }
}

TEST_F(DatasetTest, FormatsFollowTheMostValues) {
    set_dataset_x_range(book, graph, 0, "D1..D3");
    set_dataset_y_range(book, graph, 0, "A1..A3");
    const DatasetData* data = build(0);
    // Each range finds its format from its own cells: three dates give X the date format, and Y
    // beside it stays general.
    EXPECT_EQ(data->ranges[RANGE_X].format, DATE_FORMAT_DD_MMM_YY);
    EXPECT_EQ(data->ranges[RANGE_Y].format, NUMBER_FORMAT_GENERAL);
}

TEST_F(DatasetTest, HistogramBinsCountTheValues) {
    d->kind = CHART_HISTOGRAM;
    d->x_axis.ticks = 10;
    set_dataset_x_range(book, graph, 0, "F1..F11");  // 0..10
    const DatasetData* data = build(0);
    // Ten bins over 0 to 10 are 1 wide, and X holds their lower edges. The largest value, 10,
    // would open an eleventh bin and is counted in the last one instead, which is why that bin has
    // 2 and the counts add up to all 11 values.
    EXPECT_EQ(numbers(data->ranges[RANGE_X]), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(numbers(data->ranges[RANGE_Y]), (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
    EXPECT_TRUE(data->flags & DATASET_HISTOGRAM);
    d->x_axis.ticks = 0;  // no bins given: 10, reported
    const DatasetData* ten = build(0);
    EXPECT_EQ(ten->ranges[RANGE_Y].count, 10);
    EXPECT_EQ(last_reported_message(), GR_NO_HIST_BINS);
    // With a single value the smallest and the largest are the same, so four bins would each be 0
    // wide.
    set_dataset_x_range(book, graph, 0, "A1..A1");  // one value: a width of 0
    d->x_axis.ticks = 4;
    set_quiet_error_reporting(1);
    build(0);
    EXPECT_EQ(last_reported_message(), GR_ZERO_RNG_HIST);
}

TEST_F(DatasetTest, StackedSetsAddUpFromDataSetZeroOnEveryBuild) {
    d->kind = CHART_AREA;
    set_dataset_y_range(book, graph, 0, "A1..A3");
    set_dataset_disabled(book, graph, 0, 1);
    set_dataset_y_range(book, graph, 1, "A1..A3");
    set_dataset_y_range(book, graph, 2, "C1..C3");
    set_dataset_y_range(book, graph, 3, "A3..A5");
    // Two passes show that the running sums start anew with data set 0. If they carried over, the
    // second pass would begin from 14 and give data set 1 the value 15 instead of 1.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<const DatasetData*> sets;
        // The order matters: each set is added to the sums left by the ones built before it. The
        // first values run 1, then 10 + 1 = 11, then 3 + 11 = 14.
        for (int n = 0; n < 4; ++n) sets.push_back(build(n));
        EXPECT_TRUE(sets[0]->flags & DATASET_EMPTY);
        EXPECT_EQ(numbers(sets[1]->ranges[RANGE_Y]), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(numbers(sets[2]->ranges[RANGE_Y]), (std::vector<double>{11, 22, 33}));
        EXPECT_EQ(numbers(sets[3]->ranges[RANGE_Y]), (std::vector<double>{14, 26, 38}));
        // The disabled data set 0 adds nothing and takes no place, so data set 1 stands at
        // position 0 and data set 2 at position 1, with three sets in use.
        EXPECT_EQ(sets[2]->position, 1);
        EXPECT_EQ(sets[3]->in_use, 3);
    }
    set_dataset_y_range(book, graph, 2, "B1..B3");  // texts cannot be stacked
    // Building stops at data set 2, so that made.back() and the last report both belong to the set
    // with the texts.
    for (int n = 0; n < 3; ++n) build(n);
    EXPECT_EQ(last_reported_message(), GR_XY_DATA_MISMATCH);
    EXPECT_TRUE(dataset_data(made.back())->flags & DATASET_EMPTY);
}

TEST_F(DatasetTest, AnnotationsArePlacedByTheirPositionsOrReported) {
    set_cell_text(book, 1, 1, 8, "(2,3) Peak", nullptr);
    set_cell_text(book, 1, 2, 8, "Valley", nullptr);
    put_number(1, 3, 8, 7);
    set_cell_text(book, 1, 5, 8, "(1,1,0.5,1)top", nullptr);
    // Data set 4 has no other range: annotations are gathered from the graph's data sets even
    // where there is nothing to plot.
    set_dataset_annotation_range(book, graph, 4, "I1..I5");
    std::vector<int> messages;
    GraphObject* list = nullptr;
    const std::string lines = report_of([&] { list = build_annotations(d); });
    ASSERT_NE(list, nullptr);
    // Three of the five cells are refused, each with a report of its own, and the other two are
    // still placed. A leading position may have two numbers, as in I1, or four, as in I5.
    EXPECT_EQ(obj_count(list), 2);  // Peak and top
    EXPECT_NE(lines.find("Cell I2"), std::string::npos);
    EXPECT_NE(lines.find(message_text(GR_UNPLACED_ANNOT)), std::string::npos);
    EXPECT_NE(lines.find("Cell I3"), std::string::npos);  // a number
    EXPECT_NE(lines.find("Cell I4"), std::string::npos);  // an empty cell
    EXPECT_NE(lines.find(message_text(GR_NON_STRING)), std::string::npos);
    // "Peak" hangs from (2, 3) by its lower left corner.
    Matrix2D identity;
    set_identity_matrix(&identity);
    // Decorations are left out so that the box shows the text's own corner. The switch outlives
    // this call, so it is turned back on right after the measurement.
    set_bbox_with_decorations(0);
    BoundingBox box;
    init_empty_box(&box);
    // The identity matrix keeps the box in the coordinates of the annotation, and the empty box
    // lets it take its bounds from the text alone.
    obj_bbox(obj_nth(list, 0), &box, &identity);
    set_bbox_with_decorations(1);
    EXPECT_FLOAT_EQ(box.minimum.x, 2.0f);
    EXPECT_FLOAT_EQ(box.minimum.y, 3.0f);
    obj_destroy(list);
    // A graph without annotations gives null, not an empty list, so callers have to test for it.
    EXPECT_EQ(build_annotations(graph_by_number(book, new_graph(book))), nullptr);
}

TEST_F(DatasetTest, SurfaceRangesMakeTheMeshSides) {
    d->kind = CHART_SURFACE;
    set_dataset_z_range(book, graph, 0, "A1..C5");  // 5 rows, 3 columns
    const DatasetData* data = build(0);
    ASSERT_FALSE(data->flags & DATASET_EMPTY);
    EXPECT_EQ(data->ranges[RANGE_X].count, 3);  // along the columns
    EXPECT_EQ(data->ranges[RANGE_Y].count, 5);
    // X now has five values down a column and so matches the five rows of Z. The Y positions are
    // then made for the three columns, and the counts of the two sides change places.
    set_dataset_x_range(book, graph, 0, "A1..A5");  // X down a column: Y along the rows
    const DatasetData* turned = build(0);
    EXPECT_FALSE(turned->flags & DATASET_EMPTY);
    EXPECT_EQ(turned->ranges[RANGE_Y].count, 3);
    // With X already down a column, Y has to be a row. A1..A2 would also be too short for the
    // three columns, but the last report is about its shape.
    set_dataset_y_range(book, graph, 0, "A1..A2");  // both columns
    set_quiet_error_reporting(1);
    build(0);
    EXPECT_EQ(last_reported_message(), GR_COL_NOT_ALLOWED);
}

TEST_F(DatasetTest, DisabledAndBlankDataSetsStayEmptyQuietly) {
    set_dataset_y_range(book, graph, 0, "A1..A5");
    set_dataset_disabled(book, graph, 0, 1);
    EXPECT_TRUE(build(0)->flags & DATASET_EMPTY);
    // Data set 7 was not given any range, which counts as blank and not as a mistake.
    EXPECT_TRUE(build(7)->flags & DATASET_EMPTY);
    EXPECT_FALSE(error_was_reported());
    // An empty data set answers every message with nothing.
    BoundingBox box;
    init_empty_box(&box);
    Matrix2D identity;
    set_identity_matrix(&identity);
    // made.back() is the blank data set 7 and made.front() the disabled data set 0, so both ways
    // of being empty are tried. The box has to stay invalid, as an empty set must not stretch the
    // chart's bounds.
    obj_bbox(made.back(), &box, &identity);
    EXPECT_FALSE(box.valid);
    GraphObject* copy = obj_copy(made.front());
    EXPECT_TRUE(dataset_data(copy)->flags & DATASET_EMPTY);
    // The copy is an object of its own, not held in made, so the test destroys it.
    obj_destroy(copy);
}

// This test runs without the fixture, so there is no workbook or graph, and it has to switch quiet
// reporting on and off itself.
TEST(DatasetDispatch, ANullObjectIsReportedNotFatal) {
    set_quiet_error_reporting(1);
    GraphObject* receiver = nullptr;
    // Looking up a method for a null object still returns something that can be called. Callers
    // can therefore call the result without testing it, and the mistake shows up as a report.
    GraphMethod method = dataset_func(nullptr, OBJ_BBOX, &receiver);
    EXPECT_EQ(last_reported_message(), GR_NON_OBJECT);
    // There is no value to compare: the call passes if it returns.
    method(receiver, nullptr);  // the empty method
    set_quiet_error_reporting(0);
}

}  // namespace
