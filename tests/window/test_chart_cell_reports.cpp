// A chart too small to draw in a cell of the third sheet, in a real main
// window driven with keys and clicks through the server: the commands given
// on the first sheet (Insert Row, an entry, Delete Sheet, Undo) bring up no
// report, and the keys typed after them act; the chart's cell says it is too
// small on the message line when the sheet that shows it is drawn, once for
// each drawing of the chart, never in a dialog, and shows as an empty cell.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <Xm/TextF.h>

#include <fstream>
#include <string>

#include "model/cell.h"
#include "model/cell_value.h"
#include "tests/window/file_window_fixture.h"
#include "window/fileopen.h"
#include "window/motif-util.h"

namespace {

// The report line: key, ERROR, the message text and the (empty) detail.
const std::string kTooSmall = "GR_WINDOW_TOO_SMALL: ERROR: graph window is too small ";

class SmallChartCell : public FileWindowTest {
  protected:
    // Graph 1 plots A1..A3 of the sheet shown (the numbers lie on the
    // first); it is 9 characters wide and one line high, and sits in D5 of
    // the third sheet. The window shows the first sheet with the cursor on
    // A1.
    void open_small_chart() {
        const std::string file = path("small.ql4");
        std::ofstream(file) << "0::QLV4.0\n"
                               "Gt:N\"Small\"|wd4022|hd3ff0:1\n"
                               "Gg:t0|T\"Small\"|r1:1\n"
                               "Gd:y\"A1..A3\":1/0\n"
                               "Sd::1\n"
                               "Cn@A1::=1\nCn@A2::=2\nCn@A3::=3\n"
                               "Sd::3\n"
                               "Cg@D5::\"//g1\"\n";
        window_->file_format = FORMAT_NATIVE;
        ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
        view_ = main_view();
        settle(100);
        ASSERT_EQ(view_->sheet, 1);
        // The keys go to the sheet, as after a click into it.
        focus_pane();
    }
    bool report_dialog_up() const { return window_->messageDialog && XtIsManaged(window_->messageDialog); }
    std::string message_line() {
        char* text = XmTextFieldGetString(window_->messageText);
        std::string result = text;
        XtFree(text);
        return result;
    }
    double number_at(int sheet, int row, int column) {
        CellValue value;
        CellRecord* cell = get_cell_value(book(), sheet, row, column, &value);
        return cell && value.form == VALUE_NUMBER ? value.number : -1;
    }
    // No report is up and the message line does not speak of the chart.
    void expect_quiet(const char* after) {
        EXPECT_FALSE(report_dialog_up()) << after << ": " << dialog_text();
        EXPECT_EQ(message_line().find("graph window is too small"), std::string::npos) << after;
    }
};

TEST_F(SmallChartCell, CommandsBringUpNoReportAndTheCellTellsItWhenShown) {
    open_small_chart();
    if (HasFatalFailure()) return;
    expect_quiet("the open");

    // Insert Row on the first sheet moves the chart's data: the chart is
    // drawn again, off the screen.
    key(XK_r, {XK_Control_L});
    EXPECT_EQ(number_at(1, 2, 0), 1);
    expect_quiet("Insert Row");
    // The keys typed next reach the sheet.
    type_text("42");
    key(XK_Return);
    EXPECT_EQ(number_at(1, 1, 0), 42);
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(number_at(1, 1, 0), -1) << "Undo did not take the entry back";
    expect_quiet("Undo");

    // Shown, the chart's cell says it, with no dialog.
    click_tab(3);
    ASSERT_EQ(view_->sheet, 3);
    EXPECT_EQ(message_line(), kTooSmall);
    EXPECT_FALSE(report_dialog_up()) << dialog_text();
    // The cell shows nothing of the chart: it looks like the empty cell
    // under it.
    const unsigned long empty = cell_image(6, 3).front();
    for (unsigned long shown : cell_image(5, 3)) ASSERT_EQ(shown, empty);
    // Painted again without being drawn again, it does not say it again.
    set_message_line(window_, "");
    redraw();
    EXPECT_EQ(message_line(), "");

    // Delete Sheet and its Undo.
    key(XK_t, {XK_Control_L, XK_Shift_L});
    EXPECT_EQ(wb()->sheet_count, 2);
    EXPECT_FALSE(report_dialog_up()) << dialog_text();
    key(XK_u, {XK_Control_L});
    EXPECT_EQ(wb()->sheet_count, 3);
    EXPECT_FALSE(report_dialog_up()) << dialog_text();
    CellRecord* chart = find_cell(book(), 3, 5, 3);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(cell_value_form(chart), VALUE_CHART);
    // The keys still go to the sheet shown.
    const int sheet = view_->sheet, row = view_->cursor_row, column = view_->cursor_column;
    type_text("7");
    key(XK_Return);
    EXPECT_EQ(number_at(sheet, row, column), 7);
    EXPECT_FALSE(report_dialog_up()) << dialog_text();
}

}  // namespace
