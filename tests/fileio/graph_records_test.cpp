// The chart records of the native file: every field of every chart kind
// written, read back and written again to the same bytes; the version-4
// rules; refusals that stop the load, warnings that do not; the skew rule;
// blank data sets left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "fileio/native_reader.h"
#include "fileio/native_writer.h"
#include "fileio/record_stream.h"
#include "model/cell.h"
#include "model/qlg_error.h"
#include "tests/support/file_text.h"

namespace {

// Counts matches that do not overlap: the search resumes after the whole of the last match, so
// "aa" is found once in "aaa". The needle must not be empty, because the position would then never
// move on and the loop would not end.
int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// The order matters: the first test creates one chart per entry, so chart number n must come back
// with kind kKinds[n - 1].
constexpr int kKinds[] = {CHART_LINE,    CHART_SURFACE, CHART_PIE,   CHART_POLAR,   CHART_BAR,
                          CHART_HILO,    CHART_HISTOGRAM, CHART_CONTOUR, CHART_SCATTER, CHART_BOX,
                          CHART_CONTROL, CHART_AREA,    CHART_STACKED_BAR};

// Sets every field of graph g that a record carries away from its default
// value (the kind of a line chart is its default).
void dress(int wb, int g, int kind) {
    // The chart number goes into the name, the title and the axis labels, so texts swapped between
    // two charts would show up.
    const std::string n = std::to_string(g);
    // The quotes inside the name make the writer escape them, since texts in a record are
    // themselves quoted.
    set_graph_name(wb, g, ("Chart \"" + n + "\"").c_str());
    set_graph_width(wb, g, 61.5f);
    set_graph_height(wb, g, 27.25f);
    set_graph_type(wb, g, kind);
    set_graph_foreground_color(wb, g, 9);
    set_graph_background_color(wb, g, 12);
    set_graph_font_family(wb, g, 5);
    set_graph_font_style(wb, g, 3);
    set_graph_font_size(wb, g, 6);
    // The line break must be escaped as well, because each record ends at a line break.
    set_graph_title(wb, g, ("Title\n" + n).c_str());
    set_graph_title_font_family(wb, g, 7);
    set_graph_title_font_style(wb, g, 4);
    set_graph_title_font_size(wb, g, 8);
    set_graph_title_color(wb, g, 13);
    set_graph_live_redraw(wb, g, 0);
    set_graph_legend(wb, g, 1);
    // A stacked bar chart reads its skew as off whatever the file says.
    set_graph_skew(wb, g, kind == CHART_STACKED_BAR ? 0 : 1);
    set_graph_three_d(wb, g, 1);
// Each axis is dressed with its own k, so a value read into the wrong axis changes the result. The
// line colour k + 2, for example, is 3 for x, 4 for y, 5 for yaux and 6 for z. The remainders keep
// the font styles within 1 to 4 and the font sizes within 1 to 8. #a turns the axis name into
// text, giving labels such as "yaux label 3".
#define DRESS_AXIS(a, k)                                          \
    set_graph_##a##_axis_f(wb, g, k + 1);                         \
    set_graph_##a##_axis_log(wb, g, 1);                           \
    set_graph_##a##_axis_color(wb, g, k + 2);                     \
    set_graph_##a##_grid_color(wb, g, k + 3);                     \
    set_graph_##a##_axis_auto_tick(wb, g, 0);                     \
    set_graph_##a##_ticks(wb, g, k + 4);                          \
    set_graph_##a##_minor_ticks(wb, g, k + 1);                    \
    set_graph_##a##_tick_color(wb, g, k + 5);                     \
    set_graph_##a##_tick_font_family(wb, g, k + 1);               \
    set_graph_##a##_tick_font_style(wb, g, k % 4 + 1);            \
    set_graph_##a##_tick_font_size(wb, g, k % 8 + 1);             \
    set_graph_##a##_tick_out(wb, g, 0);                           \
    set_graph_##a##_grid_lines(wb, g, 1);                         \
    set_graph_##a##_exploded(wb, g, 1);                           \
    set_graph_##a##_auto_scale(wb, g, 0);                         \
    set_graph_##a##_scale_min(wb, g, -2.5f - k);                  \
    set_graph_##a##_scale_max(wb, g, 250.125f + k);               \
    set_graph_##a##_label(wb, g, (#a " label " + n).c_str());     \
    set_graph_##a##_label_color(wb, g, k + 6);                    \
    set_graph_##a##_label_font_family(wb, g, k + 2);              \
    set_graph_##a##_label_font_style(wb, g, k % 4 + 1);           \
    set_graph_##a##_label_font_size(wb, g, k % 8 + 1);
    DRESS_AXIS(x, 1)
    DRESS_AXIS(y, 2)
    DRESS_AXIS(yaux, 3)
    DRESS_AXIS(z, 4)
#undef DRESS_AXIS
    set_graph_theta(wb, g, 0.3f);
    // Neither angle has an exact binary form, so the equality check after loading passes only if
    // the file keeps every bit of the float.
    set_graph_phi(wb, g, -1.1f);
    // Only data sets 0 to 2 are dressed. The others keep their defaults, which are not blank, so
    // they are written too.
    for (int i = 0; i < 3; ++i) {
        int k = 0;
        // All these setters share one signature, which lets a braced list hold them. Their place
        // in the list decides the text each receives, so moving an entry changes the values
        // expected in the tests.
        for (auto set : {set_dataset_x_range, set_dataset_y_range, set_dataset_z_range, set_dataset_lo_range,
                         set_dataset_hi_range, set_dataset_median_range, set_dataset_lo_var_range,
                         set_dataset_hi_var_range, set_dataset_annotation_range, set_dataset_legend})
        {
            // k is the setter's place counted from 1. The annotation range is ninth, so data set 1
            // gets B9..C15, since 9 + 1 + 5 is 15.
            ++k;
            set(wb, g, i, ("B" + std::to_string(k) + "..C" + std::to_string(k + i + 5)).c_str());
        }
        // Starting from i shifts the whole series by one for each data set: set 0 gets 8 to 26,
        // set 1 gets 9 to 27 and set 2 gets 10 to 28. Neighbouring fields and neighbouring sets
        // therefore differ.
        int v = i;
        for (auto set : {set_dataset_legend_color, set_dataset_legend_font_family, set_dataset_legend_font_style,
                         set_dataset_legend_font_size, set_dataset_annotation_color, set_dataset_annotation_font_family,
                         set_dataset_annotation_font_style, set_dataset_annotation_font_size, set_dataset_marker,
                         set_dataset_line_style, set_dataset_line_width, set_dataset_line_color,
                         set_dataset_segment_type, set_dataset_disabled, set_dataset_fill_style, set_dataset_fill_color,
                         set_dataset_fill_background_color, set_dataset_histogram, set_dataset_shade_type})
            set(wb, g, i, ++v + 7);
    }
}

class GraphRecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/qell-graphs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        set_quiet_error_reporting(0);
    }
    // Runs after a failed ASSERT too, so the workbooks and the directory are released however the
    // test ended.
    void TearDown() override {
        set_quiet_error_reporting(0);
        for (int wb : books) free_workbook(wb);
        std::string command = "rm -rf '" + dir + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    // The fixture owns the workbook and frees it in TearDown; a test must not free it itself.
    int new_book() {
        int wb = create_workbook();
        books.push_back(wb);
        return wb;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Returns the reader's result, 1 for a completed load and 0 for a refused one. The workbook is
    // handed out before reading starts, so a caller can still look at what a refused load left in
    // it. Each call overwrites the same input file.
    int load_text(const std::string& text, int* wb_out) {
        write_file_text(path("in.ql4"), text);
        *wb_out = new_book();
        return read_native_file(*wb_out, path("in.ql4").c_str());
    }
    // The file written by the save type.
    std::string saved(int wb, int save_type = 6) {
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a string.
        EXPECT_EQ(write_native_file(wb, path("out.ql4").c_str(), save_type, 0), 1);
        return read_file_text(path("out.ql4"));
    }

    std::string dir;
    std::vector<int> books;
};

TEST_F(GraphRecordsTest, EveryFieldOfEveryKindSurvivesASaveAndALoad) {
    const int wb = new_book();
    int g = 0;
    for (int kind : kKinds) {
        g = new_graph(wb);
        dress(wb, g, kind);
    }
    const std::string first = saved(wb);
    int again = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_text(first, &again), 1);
    // Silence shows that the reader knew every option the writer produced, since an unknown one
    // would be warned about without failing the load.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Equal bytes alone would miss a field that the writer never writes, which is why some fields
    // are also read directly below.
    EXPECT_EQ(saved(again), first);
    // A few fields read straight from the loaded descriptions.
    for (int n = 1; n <= g; ++n) {
        ASSERT_NE(graph_by_number(again, n), nullptr) << n;
        EXPECT_EQ(get_graph_type(again, n), kKinds[n - 1]);
    }
    EXPECT_STREQ(get_graph_name(again, 2), "Chart \"2\"");
    EXPECT_STREQ(get_graph_title(again, 2), "Title\n2");
    EXPECT_EQ(get_graph_width(again, 2), 61.5f);
    // From the z axis, where k is 4: 250.125 + 4.
    EXPECT_EQ(get_graph_z_scale_max(again, 2), 254.125f);
    EXPECT_EQ(get_graph_phi(again, 2), -1.1f);
    // The auxiliary axis keeps its own line colour and f value.
    EXPECT_EQ(get_graph_y_axis_color(again, 2), 4);
    EXPECT_EQ(get_graph_yaux_axis_color(again, 2), 5);
    EXPECT_EQ(get_graph_yaux_axis_f(again, 2), 4);
    EXPECT_STREQ(get_dataset_annotation_range(again, 2, 1), "B9..C15");
    // The background colour is the seventeenth integer setter, so data set 2 holds 2 + 17 + 7.
    EXPECT_EQ(get_dataset_fill_background_color(again, 2, 2), 26);
    // Every chart writes all 20 data sets, dressed or not. The leading line break ties the match
    // to the start of a record.
    EXPECT_EQ(count_of(first, "\nGd:"), 13 * 20);
}

TEST_F(GraphRecordsTest, VersionFourHasNoFillBackgroundAndSevenFillStyles) {
    const int wb = new_book();
    const int g = new_graph(wb);
    // Style 12 lies beyond the seven that version 4 knows, while style 7 on data set 1 is the last
    // one that fits. The pair tests both sides of the limit.
    set_dataset_fill_style(wb, g, 0, 12);
    set_dataset_fill_background_color(wb, g, 0, 7);
    set_dataset_fill_style(wb, g, 1, 7);
    const std::string v4 = saved(wb, 3);
    EXPECT_EQ(v4.rfind("0::QL4.1\n", 0), 0u);
    // Style 12 is written as 1 and no g option follows. The record ends with chart number and data
    // set number, the latter counted from 0.
    EXPECT_NE(v4.find("|d0|a1|b0|q0|r0:1/0\n"), std::string::npos) << v4;
    EXPECT_NE(v4.find("|d0|a7|b0|q0|r0:1/1\n"), std::string::npos) << v4;
    int again = 0;
    ASSERT_EQ(load_text(v4, &again), 1);
    // The loss is lasting: loading the version 4 text gives style 1, not 12.
    EXPECT_EQ(get_dataset_fill_style(again, g, 0), 1);
    EXPECT_EQ(get_dataset_fill_background_color(again, g, 0), 1);  // the default's
    // Version 5 keeps both.
    const std::string v5 = saved(wb);
    // Option numbers are hexadecimal, so style 12 appears as ac.
    EXPECT_NE(v5.find("|d0|ac|b0|g7|q0|r0:1/0\n"), std::string::npos) << v5;
}

TEST_F(GraphRecordsTest, BlankDataSetsAreLeftOutAndUnnamedFieldsKeepTheDefaults) {
    const int wb = new_book();
    const int g = new_graph(wb);
    set_dataset_y_range(wb, g, 0, "A1..A4");
    set_dataset_y_range(wb, g, 2, "B1..B4");
    // Data sets 3..19 blank: every int 0, texts empty, the light as it is.
    for (int i = 3; i < GRAPH_DATASETS; ++i)
        for (auto set : {set_dataset_marker, set_dataset_line_style, set_dataset_line_width,
                         set_dataset_fill_style, set_dataset_fill_background_color})
            set(wb, g, i, 0);
    const std::string text = saved(wb);
    // Data set 1 has no range but is still written, because its untouched defaults are not all 0.
    // Only sets 3 to 19 count as blank.
    EXPECT_EQ(count_of(text, "\nGd:"), 3);
    for (const char* end : {":1/0\n", ":1/1\n", ":1/2\n"}) EXPECT_NE(text.find(end), std::string::npos) << end;

    int read = 0;
    // The records name chart 2 without any chart 1 before them. The reader creates just that
    // number and leaves 1 empty.
    ASSERT_EQ(load_text("0::QLV4.0\nGg:t4|T\"Sales\":2\nGd:y\"A1..A3\":2/3\n", &read), 1);
    ASSERT_NE(graph_by_number(read, 2), nullptr);
    EXPECT_EQ(graph_by_number(read, 1), nullptr);
    EXPECT_STREQ(get_graph_name(read, 2), "Untitled");
    EXPECT_EQ(get_graph_width(read, 2), 55.0f);
    EXPECT_STREQ(get_graph_title(read, 2), "Sales");
    EXPECT_STREQ(get_dataset_y_range(read, 2, 3), "A1..A3");
    EXPECT_EQ(get_dataset_marker(read, 2, 3), 1);
}

TEST_F(GraphRecordsTest, SkewFollowsTheKindReadBeforeIt) {
    // Kind 4 turns skew on and kind e turns it off whatever R says, while kind 0 obeys R. In the
    // last case R0 comes before the kind, so the later t4 does not change it.
    const struct {
        const char* options;
        int skew;
    } cases[] = {{"t4|R0", 1}, {"te|R1", 0}, {"t0|R1", 1}, {"t0|R0", 0}, {"R1", 1}, {"R0|t4", 0}};
    for (const auto& c : cases) {
        int wb = 0;
        ASSERT_EQ(load_text(std::string("0::QLV4.0\nGg:") + c.options + ":1\n", &wb), 1) << c.options;
        EXPECT_EQ(get_graph_skew(wb, 1), c.skew) << c.options;
    }
}

// The d-encoding of a double as an option value.
std::string double_option(char letter, double value) {
    char text[24];
    format_double_hex(text, value);
    return std::string(1, letter) + text;
}

TEST_F(GraphRecordsTest, RefusedRecordsStopTheLoadWithTheirCode) {
    // A valid cell comes first, so each load is already under way when it meets the bad record.
    const std::string head = "0::QLV4.0\nCn@A1::=1\n";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers are hexadecimal here as well: data set 14 means 20, one past the last. 1e39 is
    // finite as a double but too large for a float, so it is refused like infinity.
    const struct {
        std::string record;
        int code;
    } cases[] = {
        {"Gt::65", QL3_BAD_GRAPH_INDEX},
        {"Gt::0", QL3_BAD_GRAPH_INDEX},
        {"Gt::", QL3_BAD_GRAPH_INDEX},
        {"Gt::1/2", QL3_BAD_GRAPH_INDEX},
        {"Gd::1/14", QL3_BAD_DATASET},
        {"Gd::1", QL3_BAD_DATASET},
        {"Gd::1/2x", QL3_BAD_DATASET},
        {"Gg:F0:1", UNKNOWN_ERROR},
        {"Gg:f40:1", UNKNOWN_ERROR},  // colour 64
        {"Gg:S5:1", UNKNOWN_ERROR},
        {"Gg:s9:1", UNKNOWN_ERROR},
        {"Gg:v5:1", UNKNOWN_ERROR},
        {"Gg:x40:1", UNKNOWN_ERROR},
        {"Gg:tq:1", UNKNOWN_ERROR},
        {"Gd:x\"A1:1/0", QL3_OPT_DECODE},  // the quote left open
        {"Gd:xA1:1/0", UNKNOWN_ERROR},  // a text without its quotes
        {"Gt:N:1", UNKNOWN_ERROR},
        {"Gt:wdx:1", UNKNOWN_ERROR},
        {"Gx:" + double_option('m', nan) + ":1", UNKNOWN_ERROR},
        {"Gy:" + double_option('M', inf) + ":1", UNKNOWN_ERROR},
        {"Gz:" + double_option('M', 1e39) + ":1", UNKNOWN_ERROR},
        {"Gt:" + double_option('w', -1e39) + ":1", UNKNOWN_ERROR},
        {"Gr:" + double_option('t', nan) + ":1", UNKNOWN_ERROR},
        {"Gr:" + double_option('p', -inf) + ":1", UNKNOWN_ERROR},
    };
    for (const auto& c : cases) {
        set_quiet_error_reporting(1);
        int wb = 0;
        EXPECT_EQ(load_text(head + c.record + "\nCn@A2::=2\n", &wb), 0) << c.record;
        EXPECT_EQ(last_reported_message(), c.code) << c.record;
        // Cell A2 stands after the bad record, so its absence proves that nothing further was
        // read.
        EXPECT_EQ(find_cell(wb, 1, 2, 0), nullptr) << c.record;  // reading stopped there
        set_quiet_error_reporting(0);
    }
    // Title fonts and colour 0 are taken; so are the largest floats.
    const std::string accepted[] = {"Gg:u0|v0|w0|x0|F1|f1|b3f|S4|s8:1", "Gg:uf|v4|w8|x3f:1",
                                    "Gx:" + double_option('m', 3e38) + ":1"};
    // Several of these sit right at the limits refused above: S4 against S5, s8 against s9, v4
    // against v5, and x3f, which is 63, against x40. 3e38 still fits in a float.
    for (const std::string& record : accepted) {
        int wb = 0;
        EXPECT_EQ(load_text(head + record + "\n", &wb), 1) << record;
    }
}

TEST_F(GraphRecordsTest, UnknownOptionsAndSubtypesAreWarnedAndSkipped) {
    const struct {
        const char* record;
        int message;
    } cases[] = {{"Gg:Z5|t8:1", QL3_OPTION_UNKNOWN}, {"Gd:y\"A1..A2\"|k1:1/4", QL3_OPTION_UNKNOWN},
                 {"Gq:a1:1", QL3_SUBTYPE_UNKNOWN}};
    for (const auto& c : cases) {
        set_quiet_error_reporting(1);
        int wb = 0;
        // Unlike a refusal, the load returns 1 and goes on to read cell A2, yet the message code
        // is still recorded.
        EXPECT_EQ(load_text(std::string("0::QLV4.0\n") + c.record + "\nCn@A2::=2\n", &wb), 1) << c.record;
        EXPECT_EQ(last_reported_message(), c.message) << c.record;
        EXPECT_NE(find_cell(wb, 1, 2, 0), nullptr) << c.record;
        set_quiet_error_reporting(0);
    }
}

}  // namespace
