// Native workbook files in a real main window: opening by format code with
// views, tabs and titles, saving and the message line, refusals that leave
// the window as it was, and the emergency file of a fatal error.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "dialogs/helpmenu.h"
#include "fileio/native_reader.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "tests/support/file_text.h"
#include "tests/support/toolkit_setup.h"
#include "tests/window/file_window_fixture.h"
#include "window/Tabs.h"
#include "window/fileopen.h"
#include "window/headers.h"
#include "window/overlay.h"

namespace {

std::string fixture() { return std::string(QELL_SOURCE_DIR) + "/tests/fileio/data/rich.ql4"; }

class NativeFileWindow : public FileWindowTest {
  protected:
    void SetUp() override {
        FileWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        report_error(0, 10000, 0, nullptr, 0, nullptr);  // forget an earlier 1001 report
    }
    std::string title() {
        char* text = nullptr;
        XtVaGetValues(window_->shell, XmNtitle, &text, nullptr);
        return text ? text : "";
    }
    std::string message_line() {
        char* text = XmTextFieldGetString(window_->messageText);
        std::string result = text;
        XtFree(text);
        return result;
    }
    int tab_count(SheetView* view) {
        int count = 0;
        XtVaGetValues(view->sheet_tabs, XmNitemCount, &count, nullptr);
        return count;
    }
    // Opens the fixture's workbook quietly (its BADFORM cell is reported).
    void open_fixture() {
        window_->file_format = FORMAT_NATIVE;
        testing::internal::CaptureStderr();
        ASSERT_EQ(open_file_in_window(window_, fixture().c_str(), 0), 1);
        testing::internal::GetCapturedStderr();
        if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        settle(50);
    }

};

TEST_F(NativeFileWindow, OpeningShowsCellsTabsTitlesAndViews) {
    const int before = book();
    open_fixture();
    EXPECT_NE(book(), before);
    EXPECT_EQ(title(), fixture());
    ASSERT_NE(window_->file_name, nullptr);
    EXPECT_EQ(std::string(window_->file_name), fixture());
    EXPECT_EQ(wb()->modified, 0);
    EXPECT_EQ(wb()->sheet_count, 3);

    SheetView* view = main_view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tab_count(view), 4);  // the three sheets and "New"
    EXPECT_EQ(view->zoom, 75);
    EXPECT_EQ(view->sheet, 1);
    EXPECT_TRUE(view->titles_locked);
    EXPECT_TRUE(view->title_rows_pane.in_use);
    EXPECT_EQ(view->title_rows_pane.first_row, 1);
    EXPECT_EQ(view->title_rows_pane.last_row, 2);
    EXPECT_TRUE(view->title_columns_pane.in_use);
    EXPECT_EQ(view->cursor_row, 5);
    EXPECT_EQ(view->cursor_column, 2);
    // The view state of sheet 2 came with the T record.
    ASSERT_GE(view->sheet_state_capacity, 2);
    EXPECT_EQ(view->sheet_states[1].title_rows_first, 1);
    EXPECT_EQ(view->sheet_states[1].cursor_row, 4);

    SheetView* extra = window_->views[1];
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->sheet, 2);
    EXPECT_EQ(tab_count(extra), 4);

    // Overlay offsets are pixels of the window's font.
    Overlay* overlay = wb()->overlays;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->y1, row_height_to_pixels(window_, 0x32));
    EXPECT_EQ(overlay->x1, column_width_to_pixels(window_, 0x14));
}

TEST_F(NativeFileWindow, OpenedCellsAreDrawn) {
    const std::string file = path("colours.ql4");
    write_file_text(file, "0::QLV4.0\nRc::B2..D4/3,4\nCn@B2::=1\nCl@A1::\"x\"\nV0@A1::A1..H30\n");
    window_->file_format = FORMAT_NATIVE;
    ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
    view_ = main_view();
    settle(50);
    // D4 is empty and shows the range's background colour; A4 the default.
    EXPECT_EQ(pixel(view_->main_pane.widget, cell_x(3) + 5, cell_y(4) + 3), palette(4));
    EXPECT_NE(pixel(view_->main_pane.widget, cell_x(0) + 5, cell_y(4) + 3), palette(4));
}

// A workbook saved with a wide view (titles locked at B4, a hidden column, a
// second view) opens in a main window that the screen holds whole, menu bar
// and scroll bars included: the window grows to the range the view asks
// for, at most to the screen, and the view keeps its top left cell. (The
// title panes once grew the window a second time by the scroll bars' old
// lengths, past a 1280-pixel screen.)
TEST_F(NativeFileWindow, AWideSavedViewOpensInAWindowTheScreenHolds) {
    Screen* screen = XtScreen(window_->shell);
    const int screen_width = WidthOfScreen(screen), screen_height = HeightOfScreen(screen);
    // The rectangle of a widget's window on the screen.
    auto on_screen = [&](Widget widget) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display_, XtWindow(widget), DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return XRectangle{static_cast<short>(x), static_cast<short>(y), widget->core.width, widget->core.height};
    };
    struct Case {
        const char* range;
        bool fills_the_screen;
    };
    for (Case c : {Case{"B4..K25", false}, Case{"B4..Z90", true}}) {
        SCOPED_TRACE(c.range);
        const std::string file = path("wide.ql4");
        write_file_text(file, std::string("0::QLV4.0\nCl@A1::\"wide\"\nCl@B4::\"top left\"\nWh::E\n") +
                                  "V0@B4:R1,3|C0,0:" + c.range + "\nT1@B4:R1,3|C0,0:B4\nV1@A1::A1..F10\n");
        window_->file_format = FORMAT_NATIVE;
        ASSERT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
        settle(100);
        SheetView* view = main_view();
        ASSERT_NE(window_->views[1], nullptr) << "the second view";
        ASSERT_TRUE(view->title_rows_pane.in_use && view->title_columns_pane.in_use);

        const XRectangle shell = on_screen(window_->shell);
        EXPECT_GE(shell.x, 0);
        EXPECT_GE(shell.y, 0);
        EXPECT_LE(shell.x + shell.width, screen_width) << "the window reaches past the screen's right edge";
        EXPECT_LE(shell.y + shell.height, screen_height) << "the window reaches past the screen's bottom";
        ASSERT_NE(window_->help_menu, nullptr);
        for (Widget widget : {window_->help_menu->cascade, view->vertical_scroll_bar, view->horizontal_scroll_bar}) {
            const XRectangle r = on_screen(widget);
            EXPECT_LE(r.x + r.width, screen_width) << XtName(widget) << " is off the screen";
            EXPECT_LE(r.y + r.height, screen_height) << XtName(widget) << " is off the screen";
        }
        // The panes are as wide as the shell leaves them: the window did not
        // grow past what its cell area shows.
        const XRectangle pane = on_screen(view->main_pane.widget);
        const XRectangle bar = on_screen(view->vertical_scroll_bar);
        EXPECT_LE(pane.x + pane.width, bar.x);
        EXPECT_GE(pane.x + pane.width + 8, bar.x) << "the cell area ends at the scroll bar";
        EXPECT_GE(bar.x + bar.width + 8, shell.x + shell.width) << "the scroll bar ends where the window does";

        EXPECT_EQ(view->main_pane.first_row, 4);
        EXPECT_EQ(view->main_pane.first_column, 1);
        if (c.fills_the_screen) {
            EXPECT_GE(shell.width, screen_width - 8) << "the window takes the screen's width";
            EXPECT_GE(shell.height, screen_height - 8) << "the window takes the screen's height";
        } else {
            // B..K without the hidden E, and rows 4..25, are shown whole.
            EXPECT_GE(view->main_pane.last_column, 10);
            EXPECT_LE(column_x_offset(view, &view->main_pane, 10) + column_pixel_width(view, &view->main_pane, 10),
                      view->data_width);
            EXPECT_GE(view->main_pane.last_row, 25);
            EXPECT_LE(row_y_offset(view, &view->main_pane, 25) + row_pixel_height(view, &view->main_pane, 25),
                      view->data_height);
            EXPECT_LT(shell.width, screen_width - 40) << "the window is no wider than the view asks";
        }
    }
}

TEST_F(NativeFileWindow, SavedFromTheWindowAndOpenedAgainToTheSameBytes) {
    open_fixture();
    const std::string first = path("first.ql4");
    ASSERT_EQ(save_window_workbook(window_, first.c_str(), 0), 1);
    EXPECT_EQ(message_line(), "sheet saved to " + first);
    EXPECT_EQ(title(), first);
    std::string text = read_file_text(first);
    EXPECT_NE(text.find("\nV0@C5:R1,2|C0,0|Z4b:A"), std::string::npos) << text.substr(text.find("\nV0"));
    EXPECT_NE(text.find("\nT2@B4:R1,1:A1\n"), std::string::npos);
    EXPECT_NE(text.find("\nV1@B3::B!A"), std::string::npos) << text.substr(text.find("\nV0"));
    // Offsets went through the window's pixels.
    EXPECT_NE(text.find("\nIr:f1|b0|p2|l3|F3|H7|I2|J1|T"), std::string::npos);

    ASSERT_EQ(open_file_in_window(window_, first.c_str(), 0), 1);
    settle(50);
    const std::string second = path("second.ql4");
    ASSERT_EQ(save_window_workbook(window_, second.c_str(), 0), 1);
    EXPECT_EQ(read_file_text(second), text);

    // One sheet in the one-sheet format.
    window_->file_format = FORMAT_NATIVE_SHEET;
    const std::string sheet = path("sheet.ql3");
    ASSERT_EQ(save_window_workbook(window_, sheet.c_str(), 2), 1);
    EXPECT_EQ(read_file_text(sheet).rfind("0::QL4.1\n", 0), 0u);
    ASSERT_EQ(open_file_in_window(window_, sheet.c_str(), 0), 1);
    EXPECT_EQ(wb()->sheet_count, 1);
    CellRecord* cell = find_cell(book(), 1, 1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.number, 7);
}

TEST_F(NativeFileWindow, RefusedFilesLeaveTheWindowAsItWas) {
    set_cell_number(book(), 1, 3, 2, 99.0, nullptr);
    wb()->modified = 1;
    const int before = book();
    const std::string title_before = title();
    ASSERT_EQ(window_->file_name, nullptr);
    // A file that is no native file.
    std::string file = path("text.ql4");
    write_file_text(file, "just text\n");
    window_->file_format = FORMAT_NATIVE;
    EXPECT_EQ(open_file_in_window(window_, file.c_str(), 0), 0);
    EXPECT_NE(dialog_text().find("file is not valid QELL format:"), std::string::npos) << dialog_text();
    XtUnmanageChild(window_->messageDialog);
    EXPECT_EQ(book(), before);
    EXPECT_EQ(wb()->modified, 1);
    EXPECT_EQ(wb()->sheet_count, 1);
    EXPECT_EQ(title(), title_before);
    EXPECT_EQ(window_->file_name, nullptr);
    CellRecord* cell = find_cell(book(), 1, 3, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.number, 99.0);
    // The type check: a directory, a FIFO, and a format without a reader.
    window_->file_format = FORMAT_NATIVE;
    EXPECT_EQ(open_file_in_window(window_, dir_.c_str(), 0), 0);
    EXPECT_NE(dialog_text().find("no file specified at end of path name: " + dir_), std::string::npos);
    std::string fifo = path("pipe.ql4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(open_file_in_window(window_, fifo.c_str(), 0), 0);
    EXPECT_NE(dialog_text().find("can not access file: " + fifo), std::string::npos) << dialog_text();
    window_->file_format = FORMAT_WK1;
    write_file_text(path("sheet.wk1"), "0::QLV4.0\n");
    EXPECT_EQ(open_file_in_window(window_, path("sheet.wk1").c_str(), 0), 0);
    EXPECT_NE(dialog_text().find("file is not valid WK1 format:"), std::string::npos) << dialog_text();
    EXPECT_EQ(book(), before);
}

// A file whose reading stops at a record it refuses opens with the records
// read before it, under its name: the error dialog names what is wrong with
// the line, and the title and the message line say that the file was read
// in part, as a save replaces what was not read. A save that writes the
// workbook whole gives the window its plain title again.
TEST_F(NativeFileWindow, PartlyReadFilesOpenUnderTheirNameAndSaySo) {
    const struct {
        const char* name;
        std::string text;
        const char* dialog;  // in the error dialog
        int line;            // of the refused record
        int sheets, cells;   // read before it
    } cases[] = {
        {"a.ql4",
         "0::QLV4.0\nSn::1/One\nSn::2/Two\nCn@A1::=1\nCn@A2::=2\nCn@A3::=3\nCn@B1::=4\nCn@B2::=5\nCn@B3::=6\n"
         "Cn@C1::=7\nCn@B!A1::=100\nCn@D1::=8\n",
         "QELL file error, line 11 - cell address with a sheet part (the sheet of a record is set by an S d record): B!A1",
         11, 2, 7},
        {"cut.ql4", "0::QLV4.0\nSn::2/Two\nCn@A1::=1\nCl@A2::\"open\n", "QELL file error, line 4", 4, 2, 1},
        {"long.ql4", "0::QLV4.0\nCn@A1::=1\n" + std::string(4351, 'x') + "\n", "record line too long", 3, 1, 1},
        {"option.ql4", "0::QLV4.0\nCn@A1::=1\nCn@A2:f1|zz\"x:=1\n", "error decoding option field zz\"x", 3, 1, 1},
        {"chart.ql4", "0::QLV4.0\nGt:N\"Other\":2\nCn@A1::=6\nGt::65\n", "graph index out of range", 4, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_cell_number(book(), 1, 3, 2, 99.0, nullptr);
        const int before = book();
        const std::string file = path(c.name);
        write_file_text(file, c.text);
        window_->file_format = FORMAT_NATIVE;
        set_message_line(window_, "");
        EXPECT_EQ(open_file_in_window(window_, file.c_str(), 0), 1);
        settle(20);
        EXPECT_NE(dialog_text().find(c.dialog), std::string::npos) << dialog_text();
        EXPECT_NE(dialog_text().find(file), std::string::npos) << dialog_text();
        XtUnmanageChild(window_->messageDialog);
        EXPECT_NE(book(), before);
        EXPECT_EQ(find_cell(book(), 1, 3, 2), nullptr);
        EXPECT_EQ(wb()->sheet_count, c.sheets);
        EXPECT_EQ(wb()->cell_count, c.cells);
        EXPECT_EQ(wb()->modified, 0);
        ASSERT_NE(window_->file_name, nullptr);
        EXPECT_EQ(std::string(window_->file_name), file);
        EXPECT_EQ(title(), file + " (read in part)");
        EXPECT_EQ(message_line(), file + " read in part: line " + std::to_string(c.line) +
                                      " and the lines after it not read; saving replaces them");
    }
    // The charts read before the refused record are the workbook's own.
    ASSERT_NE(graph_by_number(book(), 2), nullptr);
    EXPECT_STREQ(get_graph_name(book(), 2), "Other");
    EXPECT_EQ(graph_by_number(book(), 1), nullptr);
    // Saved under its name, the file is the workbook's whole again.
    ASSERT_EQ(save_window_workbook(window_, window_->file_name, 0), 1);
    EXPECT_EQ(title(), path("chart.ql4"));
    EXPECT_EQ(read_file_text(path("chart.ql4")).find("Gt::65"), std::string::npos);
}

TEST_F(NativeFileWindow, SavesThatWriteNothing) {
    set_cell_number(book(), 1, 1, 0, 5.0, nullptr);
    window_->file_format = FORMAT_LEGACY;
    EXPECT_EQ(save_window_workbook(window_, path("old.ql").c_str(), 0), 0);
    EXPECT_NE(dialog_text().find("version 2 writes are unsupported"), std::string::npos) << dialog_text();
    XtUnmanageChild(window_->messageDialog);
    EXPECT_NE(access(path("old.ql").c_str(), F_OK), 0);
    EXPECT_EQ(window_->file_name, nullptr);
}

TEST_F(NativeFileWindow, FatalErrorLeavesAnEmergencyFileThatLoads) {
    open_fixture();
    const std::string run = path("run");
    ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
    const int workbook = book();
    // Opened and not changed: the file is current, nothing is saved.
    EXPECT_EXIT(
        {
            if (chdir(run.c_str()) != 0) _exit(3);
            report_error(workbook, 0, REPORT_STDERR, "", FATAL_X_ERROR, "");
        },
        testing::ExitedWithCode(255), "^FATAL_X_ERROR");
    EXPECT_NE(access((run + "/QELL.SAVE").c_str(), F_OK), 0);
    // A cell changed: the workbook with the change is saved.
    ASSERT_EQ(set_cell_number(workbook, 2, 9, 3, 7.0, nullptr), 1);
    EXPECT_EXIT(
        {
            if (chdir(run.c_str()) != 0) _exit(3);
            report_error(workbook, 0, REPORT_STDERR, "", FATAL_X_ERROR, "");
        },
        testing::ExitedWithCode(255), "^sheet saved to " + run + "/QELL.SAVE\nFATAL_X_ERROR");
    const std::string saved = run + "/QELL.SAVE";
    EXPECT_EQ(read_file_text(saved).rfind("0::QLV4.0\n", 0), 0u);
    int loaded = create_workbook();
    set_quiet_error_reporting(1);
    EXPECT_EQ(read_native_file(loaded, saved.c_str()), 1);
    set_quiet_error_reporting(0);
    EXPECT_EQ(workbook_by_number(loaded)->sheet_count, 3);
    CellRecord* cell = find_cell(loaded, 1, 1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.number, 12.5);
    CellRecord* changed = find_cell(loaded, 2, 9, 3);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->value.number, 7.0);
    free_workbook(loaded);
}

}  // namespace
