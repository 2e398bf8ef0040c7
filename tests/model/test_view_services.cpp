// The view services the model, the formula engine and the file readers call:
// with a recording table installed, the calls each operation makes and the
// ranges they carry (what the window layer relies on to redraw); with none
// installed, the no-window defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileio/native_reader.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/range_util.h"
#include "model/sheet_commands.h"
#include "model/undo.h"
#include "model/view_services.h"
#include "tests/support/workbook_test.h"

namespace {

// One entry in the log: the service's name, the workbook it was called for, its integer arguments
// widened to long in parameter order, and the string for services that carry one. Services without
// a string leave text empty.
struct Call {
    std::string service;
    int workbook;
    std::vector<long> arguments;
    std::string text;
};

// The recording lambdas capture nothing, so they reach the running test's log through this
// pointer. It is set only between the end of SetUp and the start of TearDown; while it is null,
// record drops the call.
std::vector<Call>* g_calls = nullptr;

// A null text is stored as an empty string, because building a std::string from a null pointer is
// undefined.
void record(const char* service, int workbook, std::vector<long> arguments, const char* text = "") {
    if (g_calls) g_calls->push_back({service, workbook, std::move(arguments), text ? text : ""});
}

// Starts from a value-initialised table and fills in the services these tests watch. The order of
// values in each braced list matters, since the tests compare arguments by position.
ViewServices recording_services() {
    ViewServices s{};
    s.repaint_cell = [](int wb, int sheet, int row, int column) {
        record("repaint_cell", wb, {sheet, row, column});
    };
    // The two rows come first so that a test can read the row span from arguments 0 and 1; the
    // column and sheet words follow as packed values.
    s.repaint_range = [](int wb, int row1, int row2, uint32_t columns, uint32_t sheets) {
        record("repaint_range", wb, {row1, row2, long(columns), long(sheets)});
    };
    s.repaint_workbook = [](int wb) { record("repaint_workbook", wb, {}); };
    s.row_sizes_changed = [](int wb, int first) { record("row_sizes_changed", wb, {first}); };
    s.column_sizes_changed = [](int wb, int first) { record("column_sizes_changed", wb, {first}); };
    s.update_sheet_tabs = [](int wb, int first, int count) { record("update_sheet_tabs", wb, {first, count}); };
    s.insert_view_sheet_states = [](int wb, int first, int count) {
        record("insert_view_sheet_states", wb, {first, count});
    };
    s.delete_view_sheet_states = [](int wb, int first, int count) {
        record("delete_view_sheet_states", wb, {first, count});
    };
    s.set_undo_label = [](int wb, int kind, int sensitive) { record("set_undo_label", wb, {kind, sensitive}); };
    s.show_message_line = [](int wb, const char* text) { record("show_message_line", wb, {}, text); };
    // This query and the next answer yes for any workbook and leave no entry, so they never
    // disturb the counts or the order the tests check.
    s.workbook_has_window = [](int) { return 1; };
    s.window_can_report = [](int) { return 1; };
    s.show_report_in_window = [](int wb, const char* line, int destinations) {
        record("show_report_in_window", wb, {destinations}, line);
    };
    s.palette_changed = [](int wb) { record("palette_changed", wb, {}); };
    return s;
}

struct ViewServicesTest : WorkbookTest {
    ViewServices saved{};
    std::vector<Call> calls;

    // The base fixture runs first and the log is attached last, so nothing the workbook setup
    // triggers lands in calls. Each test therefore starts with an empty log.
    void SetUp() override {
        WorkbookTest::SetUp();
        saved = installed_view_services();
        const ViewServices services = recording_services();
        install_view_services(&services);
        g_calls = &calls;
    }
    // Undoes SetUp in reverse: the log is detached and the earlier table put back before the base
    // fixture tears down, so no service call made there can reach the recorder.
    void TearDown() override {
        g_calls = nullptr;
        install_view_services(&saved);
        WorkbookTest::TearDown();
    }

    // Returns copies in call order, so a result stays usable after the test clears calls for its
    // next step.
    std::vector<Call> named(const std::string& service) const {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.service == service) found.push_back(call);
        return found;
    }
    // The index of the first call of the service, or -1.
    long first_index(const std::string& service) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].service == service) return static_cast<long>(i);
        return -1;
    }
};

TEST_F(ViewServicesTest, CellChangeRepaintsThatPosition) {
    ASSERT_NE(set_cell_number(book, 1, 7, 3, 42.0, nullptr), 0);
    // At least one repaint is required and repeats are allowed, but each must name sheet 1, row 7,
    // column 3.
    const auto repaints = named("repaint_cell");
    ASSERT_FALSE(repaints.empty());
    for (const Call& call : repaints) {
        EXPECT_EQ(call.workbook, book);
        EXPECT_EQ(call.arguments, (std::vector<long>{1, 7, 3}));
    }
    // Emptying the cell repaints the same position once more.
    calls.clear();
    // Clearing may be reported cell by cell or as a range, so either form is accepted below.
    clear_range_command(book, 7, 7, make_columns_word(3, 3), make_sheets_word(1, 1));
    bool position_repainted = false;
    for (const Call& call : named("repaint_cell"))
        position_repainted |= call.arguments == std::vector<long>{1, 7, 3};
    // A range counts when its rows enclose row 7, for example 5 to 9; its column and sheet words
    // are not compared.
    for (const Call& call : named("repaint_range"))
        position_repainted |= call.arguments[0] <= 7 && call.arguments[1] >= 7;
    EXPECT_TRUE(position_repainted);
}

// Inserts and deletes of columns and rows, and the undo of each, report the
// first line whose size may have changed.
TEST_F(ViewServicesTest, ColumnAndRowInsertsReportTheFirstChangedLine) {
    struct Case {
        bool columns;
        bool insert;
        int first;
        int count;
    };
    // The four cases share one workbook. Each runs its command and then the undo, so the next case
    // begins after the previous edit has been taken back.
    for (const Case c : {Case{true, true, 4, 2}, Case{false, true, 12, 3}, Case{true, false, 4, 2},
                         Case{false, false, 12, 3}}) {
        SCOPED_TRACE(std::string(c.insert ? "insert " : "delete ") + (c.columns ? "columns" : "rows"));
        put_number(1, 20, 8, 5);
        // The command must come first, since the undo pass takes back the step it has just made.
        // Clearing the log on each pass lets both be held to exactly one size report.
        for (const bool undoing : {false, true}) {
            calls.clear();
            if (undoing) {
                undo_last_step(book, 0);
            } else {
                const int done = c.columns ? (c.insert ? insert_columns_command(book, 1, c.first, c.count)
                                                       : delete_columns_command(book, 1, c.first, c.count))
                                           : (c.insert ? insert_rows_command(book, 1, c.first, c.count)
                                                       : delete_rows_command(book, 1, c.first, c.count));
                ASSERT_EQ(done, 1);
            }
            const auto sizes = named(c.columns ? "column_sizes_changed" : "row_sizes_changed");
            ASSERT_EQ(sizes.size(), 1u) << (undoing ? "undo" : "command");
            EXPECT_EQ(sizes[0].workbook, book);
            // Inserting or deleting 2 columns at 4 must report 4, and so must the undo; the count
            // is not part of the call.
            EXPECT_EQ(sizes[0].arguments, std::vector<long>{c.first}) << (undoing ? "undo" : "command");
            // The other axis must stay silent: a column edit reports no row sizes, and a row edit
            // no column sizes.
            EXPECT_TRUE(named(c.columns ? "row_sizes_changed" : "column_sizes_changed").empty());
        }
    }
}

TEST_F(ViewServicesTest, SheetInsertGrowsViewStatesBeforeTheTabs) {
    const int before = wb->sheet_count;
    ASSERT_EQ(insert_sheets_command(book, 1, 1), 1);
    ASSERT_EQ(wb->sheet_count, before + 1);
    const auto states = named("insert_view_sheet_states");
    const auto tabs = named("update_sheet_tabs");
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(states[0].arguments, (std::vector<long>{1, 1}));
    EXPECT_EQ(tabs[0].arguments, (std::vector<long>{1, 1}));
    // The views take their per-sheet states before the tabs show the sheet.
    EXPECT_LT(first_index("insert_view_sheet_states"), first_index("update_sheet_tabs"));

    // The insert's own tab update must be dropped here, or it would be the first entry found after
    // the delete.
    calls.clear();
    ASSERT_EQ(delete_sheets_command(book, 1, 1), 1);
    const auto deleted = named("update_sheet_tabs");
    ASSERT_FALSE(deleted.empty());
    // A removal is reported as a negative count: one sheet gone at position 1 gives 1, -1, where
    // the insert gave 1, 1. Only the first update is checked.
    EXPECT_EQ(deleted[0].arguments, (std::vector<long>{1, -1}));
}

TEST_F(ViewServicesTest, FailingFileReadReportsToTheWindow) {
    // The directory does not exist, so the file cannot be opened and the read returns 0.
    const std::string path = ::testing::TempDir() + "no-such-dir/missing.ql4";
    EXPECT_EQ(read_native_file(book, path.c_str()), 0);
    const auto reports = named("show_report_in_window");
    // Asserted rather than expected, because the lines below index the first report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].workbook, book);
    EXPECT_EQ(reports[0].arguments, std::vector<long>{REPORT_DIALOG});
    EXPECT_NE(reports[0].text.find("ERROR"), std::string::npos) << reports[0].text;
    EXPECT_NE(reports[0].text.find(path), std::string::npos) << reports[0].text;
    // The tabs are emptied before the read and filled again after it.
    const auto tabs = named("update_sheet_tabs");
    ASSERT_EQ(tabs.size(), 2u);
    // A negative count again means tabs taken away; how many is left open. The refill then starts
    // at sheet 1 and covers the sheet count the workbook has after the failed read.
    EXPECT_LT(tabs[0].arguments[1], 0);
    EXPECT_EQ(tabs[1].arguments, (std::vector<long>{1, wb->sheet_count}));
}

// Nothing installed: what a workbook without a window gets.
struct NoViewServicesTest : WorkbookTest {
    ViewServices saved{};
    void SetUp() override {
        WorkbookTest::SetUp();
        saved = installed_view_services();
        // Takes the table away after the base setup; TearDown puts the saved one back so later
        // tests are unaffected.
        install_view_services(nullptr);
    }
    void TearDown() override {
        install_view_services(&saved);
        WorkbookTest::TearDown();
    }
};

TEST_F(NoViewServicesTest, DefaultsAreThoseOfAWorkbookWithoutAWindow) {
    RangeRef visible{};
    // The -1 is a marker: finding it unchanged after the call shows that get_view_state returned 0
    // without writing the zoom.
    int zoom = -1;
    EXPECT_EQ(get_view_state(book, 0, &visible, &zoom, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zoom, -1);
    // The default widths and heights grow by 100 a unit: 12 characters give 1200 and 2 lines give
    // 200.
    EXPECT_FLOAT_EQ(column_width_for_characters(book, 12), 1200.0f);
    EXPECT_FLOAT_EQ(row_height_for_lines(book, 2), 200.0f);
    EXPECT_EQ(graph_char_width(book), 0);
    EXPECT_EQ(window_color_pixel(book, 5), 0u);
    char text[4096] = "one two three";
    CellAttributes attributes{};
    // Both calls work in place on the same buffer, so the single comparison afterwards shows that
    // neither altered the text.
    wrap_text_to_column(book, 1, 0, &attributes, text);
    repeat_text_to_column(book, 1, 0, &attributes, text);
    EXPECT_STREQ(text, "one two three");
    EXPECT_EQ(workbook_has_window(book), 0);
}

TEST_F(NoViewServicesTest, FailingFileReadReportsOnStandardError) {
    const std::string path = ::testing::TempDir() + "no-such-dir/missing.ql4";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_native_file(book, path.c_str()), 0);
    // Issued while standard error is still captured, so the last check can show that message line
    // text is dropped, unlike the read failure, whose path must appear there.
    set_message_line_format(book, "%s", "not shown anywhere");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_EQ(err.find("not shown anywhere"), std::string::npos) << err;
}

}  // namespace
