// The chart library's lists, strings, bounded arrays and logarithm, and the
// graph context's reporters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "charts/graph_context.h"
#include "charts/graph_util.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

// Reports are recorded, not shown, for the time of a test.
struct QuietReports : ::testing::Test {
    // The error switch and the quiet setting are shared by the whole program, so each test starts
    // with the switch off. TearDown turns reporting on again because later tests read the reports
    // from stderr.
    void SetUp() override {
        set_quiet_error_reporting(1);
        clear_graph_error();
    }
    void TearDown() override { set_quiet_error_reporting(0); }
};

using ListTest = QuietReports;

// Zero means a match, as with strcmp, and search_list stops at the first node for which it gets 0.
int key_matches(const void* key, const void* data) { return *static_cast<const int*>(key) == *static_cast<const int*>(data) ? 0 : 1; }

// The counter is global because the callback receives only the node's data and has no other place
// to keep a count.
int g_visits;
void count_visit(void*) { ++g_visits; }
// Data taken from QLmalloc has to go back through QLfree, so the list is given this wrapper as its
// destructor.
void free_data(void* data) { QLfree(data); }

TEST_F(ListTest, StepsSearchesAndRemovesAlongTheLinks) {
    // The data are local variables, so the removals below pass a null destructor. The list then
    // frees its nodes and leaves the data alone.
    int values[3] = {10, 20, 30};
    ListNode* head = make_list_node(&values[0]);
    append_to_list(head, make_list_node(&values[1]));
    append_to_list(head, make_list_node(&values[2]));
    EXPECT_EQ(step_in_list(head, 0), head);
    EXPECT_EQ(step_in_list(head, -1), nullptr);
    EXPECT_EQ(step_in_list(head, 3), nullptr);
    ListNode* last = step_in_list(head, 2);
    EXPECT_EQ(last, list_tail(head));
    EXPECT_EQ(list_head(last), head);
    EXPECT_EQ(step_in_list(last, -2), head);
    int key = 20;
    EXPECT_EQ(search_list(head, &key, key_matches), head->next);
    key = 99;
    EXPECT_EQ(search_list(head, &key, key_matches), nullptr);
    ListNode* front = make_list_node(&key);
    // The result must be stored, since the old head pointer now names the second node and a walk
    // forward from it would miss the front one.
    head = prepend_to_list(head, front);
    EXPECT_EQ(head, front);
    EXPECT_EQ(head->next->previous, head);
    g_visits = 0;
    show_list(head, count_visit);
    EXPECT_EQ(g_visits, 4);
    // Removing the head gives its successor; a middle node joins neighbours.
    head = remove_from_list(head, head, nullptr);
    // The data run key, 10, 20, 30 before the first removal, then 10, 20, 30, and after the second
    // one 10, 30.
    EXPECT_EQ(head->data, &values[0]);
    head = remove_from_list(head, head->next, nullptr);
    EXPECT_EQ(head->next->data, &values[2]);
    EXPECT_EQ(head->next->previous, head);
    EXPECT_FALSE(error_was_reported());
    remove_entire_list(head, nullptr);
}

TEST_F(ListTest, RemovingTheOnlyNodeLeavesNoListAndRunsTheDestructor) {
    int* data = static_cast<int*>(QLmalloc(sizeof(int)));
    ListNode* head = make_list_node(data);
    EXPECT_EQ(remove_from_list(head, head, free_data), nullptr);  // the leak check sees data freed
}

TEST_F(ListTest, NullListsAreReportedWithTheirMessages) {
    int key = 1;
    const struct {
        const char* what;
        // std::function is used because the search case captures key, and a capturing lambda does
        // not convert to a plain function pointer.
        std::function<void()> call;
        int message;
    } cases[] = {
        {"prepend", [] { EXPECT_EQ(prepend_to_list(nullptr, nullptr), nullptr); }, GR_MAKE_NULL_LIST},
        {"append", [] { EXPECT_EQ(append_to_list(nullptr, nullptr), nullptr); }, GR_MAKE_NULL_LIST},
        {"remove", [] { EXPECT_EQ(remove_from_list(nullptr, nullptr, nullptr), nullptr); }, GR_REMOVE_NULL_LIST},
        {"remove item", [] {
             ListNode* head = make_list_node(nullptr);
             // Null comes back although the list still exists. A caller that stored this result as
             // its head would lose the list, so the node is freed through the pointer kept here.
             EXPECT_EQ(remove_from_list(head, nullptr, nullptr), nullptr);
             QLfree(head);
         }, GR_REMOVE_NULL_ITEM},
        {"remove all", [] { remove_entire_list(nullptr, nullptr); }, GR_REMOVE_NULL_LIST},
        {"search", [&] { EXPECT_EQ(search_list(nullptr, &key, key_matches), nullptr); }, GR_SEARCH_NULL_LIST},
        {"search function", [] {
             ListNode* head = make_list_node(nullptr);
             // Without a compare function the head itself comes back, so a result that is not null
             // does not prove a match in this case.
             EXPECT_EQ(search_list(head, nullptr, nullptr), head);
             QLfree(head);
         }, GR_SEARCH_FUNC_NULL},
        {"show", [] { EXPECT_EQ(show_list(nullptr, count_visit), nullptr); }, GR_SHOW_NULL_LIST},
        {"show function", [] {
             ListNode* head = make_list_node(nullptr);
             EXPECT_EQ(show_list(head, nullptr), head);
             QLfree(head);
         }, GR_SHOW_FUNC_NULL},
    };
    for (const auto& c : cases) {
        set_quiet_error_reporting(1);
        // The switch is cleared for each case, or the error of the first one would satisfy the
        // check in all the later ones.
        clear_graph_error();
        c.call();
        EXPECT_EQ(last_reported_message(), c.message) << c.what;
        EXPECT_TRUE(graph_error_happened()) << c.what;
    }
}

TEST(GraphStrings, CharactersGrowAStringAndTheOldOneIsFreed) {
    char* text = append_char(nullptr, 'b');
    EXPECT_STREQ(text, "b");
    // Each call may move the string, so its result replaces the old pointer, which must not be
    // used again.
    text = append_char(text, 'c');
    text = prepend_char('a', text);
    EXPECT_STREQ(text, "abc");
    char* copy = strdup_or_null(text);
    EXPECT_STREQ(copy, "abc");
    EXPECT_NE(copy, text);
    EXPECT_EQ(strdup_or_null(nullptr), nullptr);
    // The null result lets a caller free a string and clear its pointer in one assignment.
    EXPECT_EQ(release_string(text), nullptr);
    release_string(copy);
    EXPECT_EQ(alloc_words(0), nullptr);
    free_words(alloc_words(3));
}

using ArrayTest = QuietReports;

TEST_F(ArrayTest, LowerBoundsIndexInsideTheBlocks) {
    // Two dimensions from 1 and -2: every element is written and read back
    // through its own indexes (the sanitizers see any access outside).
    void* a = make_array_2d(sizeof(double), 1, -2, 4, 3);
    ASSERT_NE(a, nullptr);
    // Lower bounds are given first, then upper bounds, which are exclusive. Rows run from 1 to 3
    // and columns from -2 to 2, 15 elements in all. The values differ, as 1,-2 holds 98 and 2,-2
    // holds 198, so a mixed-up index shows.
    for (int i = 1; i < 4; ++i)
        for (int j = -2; j < 3; ++j) array_2d_at<double>(a, 1, -2, i, j) = i * 100 + j;
    void* copy = copy_array_2d(a, sizeof(double), 1, -2, 4, 3);
    // The original is freed before the copy is read, so a copy that still pointed at the old rows
    // would be caught.
    free_array_2d(a, 1, -2, 4, 3);
    for (int i = 1; i < 4; ++i)
        for (int j = -2; j < 3; ++j) EXPECT_EQ(array_2d_at<double>(copy, 1, -2, i, j), i * 100 + j);
    free_array_2d(copy, 1, -2, 4, 3);

    // The ranges are -2 to -1, 1 to 2 and 0 to 1, which makes 8 elements with different values.
    // Freeing takes the same six bounds.
    void* cube = make_array_3d(sizeof(int), -2, 1, 0, 0, 3, 2);
    for (int i = -2; i < 0; ++i)
        for (int j = 1; j < 3; ++j)
            for (int k = 0; k < 2; ++k) array_3d_at<int>(cube, -2, 1, 0, i, j, k) = i * 9 + j * 3 + k;
    EXPECT_EQ(array_3d_at<int>(cube, -2, 1, 0, -1, 2, 1), -9 + 6 + 1);
    free_array_3d(cube, -2, 1, 0, 0, 3, 2);

    int* line = static_cast<int*>(make_array_1d(sizeof(int), -2, 3));
    // A one-dimensional array is a plain block that starts at its first element, so the lower
    // bound is subtracted by hand. Index -2 goes to line[0] and index 2 to line[4].
    for (int i = -2; i < 3; ++i) line[i + 2] = i;
    EXPECT_EQ(line[4], 2);
    free_array_1d(line, -2, 3);
    EXPECT_FALSE(error_was_reported());
}

TEST_F(ArrayTest, EmptyExtentsGiveNullWithoutAReport) {
    EXPECT_EQ(make_array_2d(4, 0, 0, 0, 5), nullptr);
    // The extent is 1 - 3 = -2. It has to count as empty, because as an unsigned size it would be
    // enormous.
    EXPECT_EQ(make_array_1d(4, 3, 1), nullptr);  // upper below lower
    void* rows = make_array_2d(4, 0, 5, 2, 1);   // rows with no columns
    ASSERT_NE(rows, nullptr);
    // The outer block holds one pointer for each of the two rows, and a row without columns is a
    // null pointer. Freeing must accept such rows.
    EXPECT_EQ(static_cast<void**>(rows)[0], nullptr);
    free_array_2d(rows, 0, 5, 2, 1);
    EXPECT_FALSE(error_was_reported());
}

TEST_F(ArrayTest, NoDimensionsAreReported) {
    // The bounds are valid, so the dimension count is the only thing to complain about.
    const int l = 0, u = 1;
    EXPECT_EQ(make_ncube(4, 0, &l, &u), nullptr);
    EXPECT_EQ(last_reported_message(), GR_NEG_DIM_ALLOC);
    free_ncube(nullptr, 0, &l, &u);
    EXPECT_EQ(last_reported_message(), GR_NEG_DIM_FREE);
    // Copying makes a new array, so a bad count is reported with the allocation message.
    EXPECT_EQ(copy_ncube(nullptr, 4, -1, &l, &u), nullptr);
    EXPECT_EQ(last_reported_message(), GR_NEG_DIM_ALLOC);
}

// A return of 1 means the value was replaced by its logarithm, as 100 becomes 2. A return of 0
// means it was left as it was, so -5 stays -5.
TEST(GraphLog, OnlyPositiveValuesTakeTheirLogarithm) {
    const struct {
        float value;
        int result;
        float after;
    } cases[] = {{100.0f, 1, 2.0f}, {0.001f, 1, -3.0f}, {0.0f, 0, 0.0f}, {-5.0f, 0, -5.0f}};
    for (const auto& c : cases) {
        float v = c.value;
        EXPECT_EQ(log10_in_place(&v), c.result) << c.value;
        EXPECT_NEAR(v, c.after, 1e-5) << c.value;
    }
    // Every ordered comparison with NaN is false. A check for value > 0 refuses it, while one that
    // only turned away value <= 0 would let it through.
    float nan = NAN;
    EXPECT_EQ(log10_in_place(&nan), 0);
}

// ---- the graph context ----

TEST_F(QuietReports, ErrorsSetTheSwitchAndWarningsLeaveIt) {
    // A warning is recorded as the last message too, so only the switch tells it from an error.
    report_graph_warning(1000, nullptr, "here", GR_SKEW_DISABLE, nullptr);
    EXPECT_EQ(last_reported_message(), GR_SKEW_DISABLE);
    EXPECT_FALSE(graph_error_happened());
    report_graph_error(1000, nullptr, "here", GR_BAD_DATA_RANGE, nullptr);
    EXPECT_TRUE(graph_error_happened());
    clear_graph_error();
    EXPECT_FALSE(graph_error_happened());
}

// This runs without the quiet fixture because the report has to reach stderr to be captured.
TEST(GraphContext, ACellErrorNamesTheCellAndSetsTheSwitch) {
    set_current_graph_workbook(0);
    clear_graph_error();
    testing::internal::CaptureStderr();
    EXPECT_EQ(report_graph_cell_error(1, 12, 1, GR_ERROR_CELL), 1000);
    const std::string line = testing::internal::GetCapturedStderr();
    // Column 1 is printed as B, since columns count from 0, while row 12 is printed as given. The
    // space after B12 keeps a longer row such as B120 from matching.
    EXPECT_NE(line.find("Cell B12 "), std::string::npos) << line;
    EXPECT_NE(line.find(message_text(GR_ERROR_CELL)), std::string::npos) << line;
    EXPECT_TRUE(graph_error_happened());
    // No fixture clears the switch here, and it would stay on for whatever runs next.
    clear_graph_error();
}

TEST(GraphContext, SwitchesKeepWhatIsSet) {
    set_bbox_with_decorations(0);
    EXPECT_EQ(bbox_with_decorations(), 0);
    // The setting is kept as 0 or 1, so 5 reads back as 1.
    set_bbox_with_decorations(5);
    EXPECT_EQ(bbox_with_decorations(), 1);
    EXPECT_EQ(idraw_text_size(), 14.0f);
    set_current_graph_font(3, 2, 4);
    EXPECT_EQ(current_graph_font_family(), 3);
    EXPECT_EQ(current_graph_font_size(), 4);
}

}  // namespace
