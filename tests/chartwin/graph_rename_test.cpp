// Graphs whose range texts name a sheet by its name, when the sheet is
// renamed through the Set Sheet Name dialog: the viewer draws the same bars
// afterwards and after renaming back, and a range that names no sheet is
// reported once, not again at each later cell entry.
#include "tests/window/sheet_fixture.h"

#include <X11/keysym.h>
#include <Xm/SelectioB.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "dialogs/editmenu.h"
#include "fileio/native_reader.h"
#include "window/fileopen.h"
#include "dialogs/prompts.h"
#include "model/cell_value.h"
#include "model/sheet_commands.h"
#include "model/qlg_error.h"
#include "tests/chartwin/graph_fixture.h"
#include "window/motif-util.h"
#include "window/widget_text.h"
#include "chartwin/editor_menus.h"

namespace {

class GraphRename : public GraphWindows {
  protected:
    void TearDown() override {
        set_quiet_error_reporting(0);
        GraphWindows::TearDown();
    }
    // Names the active sheet as a user does: the dialog opened, the name
    // typed into its field (a letter beyond ASCII put in as the field's
    // text), Return.
    void rename_sheet(const std::string& name) {
        open_sheet_name_dialog(window_);
        Widget dialog = prompt_dialog(window_, PROMPT_SHEET_NAME);
        ASSERT_NE(dialog, nullptr);
        Widget field = XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
        set_widget_text(field, ascii ? "" : name.c_str());
        wait_until_viewable(dialog);
        focus_on(field);
        if (ascii) type_text(name);
        key(XK_Return);
        settle(30);
    }
    std::string sheet_name(int sheet) {
        const Workbook* w = wb();
        return w && w->sheets[sheet - 1].name ? w->sheets[sheet - 1].name : "";
    }
    bool message_dialog_up() {
        settle(30);
        return window_->messageDialog && XtIsManaged(window_->messageDialog);
    }
    void close_message_dialog() {
        if (window_->messageDialog) XtUnmanageChild(window_->messageDialog);
        settle(30);
    }
};

// Bars of B1..B4 read through the sheet's name, in a viewer of the workbook
// graph and in an editor of a scratch graph; the sheet renamed in its
// dialog and back: both draw the same bars as before and nothing is
// reported. A text without a sheet part and one naming another sheet stay
// as they were typed.
TEST_F(GraphRename, RenamedSheetKeepsTheBarsOfItsGraphs) {
    const std::string old_name = "Gr\xF6\xDF" "e";
    set_sheet_name(book(), 1, old_name.c_str());
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    set_sheet_name(book(), 2, "Kosten");
    fill_bar_data();
    for (int row = 1; row <= 4; ++row) {
        ASSERT_TRUE(set_cell_number(book(), 2, row, 0, row, nullptr));
        ASSERT_TRUE(set_cell_number(book(), 2, row, 1, row * 5, nullptr));
    }
    // Quick graph texts name the sheet at both corners; a typed one may
    // name it at the first only.
    const int g = saved_bar_graph();
    ASSERT_EQ(std::string(get_dataset_x_range(book(), g, 0)), old_name + "!A1.." + old_name + "!A4");
    set_dataset_y_range(book(), g, 0, (old_name + "!B1..B4").c_str());
    set_dataset_x_range(book(), g, 1, "A1..A4");
    set_dataset_y_range(book(), g, 1, "B1..B4");
    set_dataset_x_range(book(), g, 2, "Kosten!A1..Kosten!A4");
    set_dataset_y_range(book(), g, 2, "Kosten!B1..Kosten!B4");
    ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
    GraphWindow* editor = single_editor();
    ASSERT_NE(editor, nullptr);
    const int scratch = editor->graph_number;
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    GraphWindow* viewer = window_->graph_viewers[0];
    ASSERT_NE(viewer, nullptr);
    set_quiet_error_reporting(1);
    click(viewer->buttons[1]);  // Redraw
    const int viewer_bars = bar_pixels(viewer), editor_bars = bar_pixels(editor);
    ASSERT_GT(viewer_bars, 100) << error_was_reported() << " " << last_reported_message();
    ASSERT_GT(editor_bars, 100);
    ASSERT_FALSE(error_was_reported());

    for (const std::string& name : {std::string("Daten"), old_name}) {
        SCOPED_TRACE(name);
        set_quiet_error_reporting(1);
        rename_sheet(name);
        ASSERT_EQ(sheet_name(1), name);
        for (int graph : {g, scratch}) {
            EXPECT_EQ(get_dataset_x_range(book(), graph, 0), name + "!A1.." + name + "!A4");
            EXPECT_EQ(get_dataset_y_range(book(), graph, 0), name + "!B1.." + name + "!B4");
            EXPECT_STREQ(get_dataset_y_range(book(), graph, 1), "B1..B4");
            EXPECT_STREQ(get_dataset_y_range(book(), graph, 2), "Kosten!B1..Kosten!B4");
        }
        click(viewer->buttons[1]);
        click_menu(editor, editor->file_menu->redraw);
        EXPECT_EQ(bar_pixels(viewer), viewer_bars);
        EXPECT_EQ(bar_pixels(editor), editor_bars);
        EXPECT_FALSE(error_was_reported()) << last_reported_message();
    }
}

// Ctrl+t on the first of two sheets, the one a graph reads, inserts a sheet
// in front of it: the graph's range texts name the sheet the cells now
// stand on (not the sheet now second by number), its viewer draws the same
// bars at once and after a redraw, and the workbook saved and read again
// keeps the ranges on those cells.
TEST_F(GraphRename, SheetInsertedInFrontKeepsTheBarsOfItsGraph) {
    ASSERT_EQ(insert_sheets_command(book(), 2, 1), 1);
    fill_bar_data();
    const int g = saved_bar_graph();
    const std::string name = sheet_name(1);
    ASSERT_EQ(std::string(get_dataset_y_range(book(), g, 0)), name + "!B1.." + name + "!B4");
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    GraphWindow* viewer = window_->graph_viewers[0];
    ASSERT_NE(viewer, nullptr);
    set_quiet_error_reporting(1);
    const int bars = bar_pixels(viewer);
    ASSERT_GT(bars, 100);

    click_cell(1, 0);
    focus_pane();
    key(XK_t, {XK_Control_L});
    settle(30);
    ASSERT_EQ(wb()->sheet_count, 3);
    ASSERT_EQ(sheet_name(2), name);
    ASSERT_NE(sheet_name(1), name);
    ASSERT_NE(find_cell(book(), 2, 3, 1), nullptr);
    EXPECT_EQ(get_dataset_x_range(book(), g, 0), name + "!A1.." + name + "!A4");
    EXPECT_EQ(get_dataset_y_range(book(), g, 0), name + "!B1.." + name + "!B4");
    EXPECT_EQ(bar_pixels(viewer), bars) << "drawn when the sheet came in";
    click(viewer->buttons[1]);  // Redraw
    EXPECT_EQ(bar_pixels(viewer), bars);
    EXPECT_FALSE(error_was_reported()) << last_reported_message();

    char pattern[] = "/tmp/qell-graph-sheets-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/book.ql4";
    ASSERT_EQ(save_window_workbook(window_, file.c_str(), 0), 1);
    const int reread = create_workbook();
    EXPECT_EQ(read_native_file(reread, file.c_str()), 1);
    const char* text = get_dataset_y_range(reread, g, 0);
    RangeRef range{};
    ASSERT_TRUE(text && parse_range(reread, text, 1, &range)) << (text ? text : "no range");
    EXPECT_EQ(range_sheet1(range), 2) << text;
    const CellRecord* third = find_cell(reread, range_sheet1(range), range.row1 + 2, range.col1);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->value.number, 100);
    free_workbook(reread);
    unlink(file.c_str());
    rmdir(pattern);
}

// A range that names no sheet is told once when the viewer opens; the
// entries that redraw the graph afterwards (its X range holds a formula
// they change) tell it no more. Once the range is mended and drawn, the
// same mistake made again is told again.
TEST_F(GraphRename, BadRangeIsToldOnceNotAtEachEntry) {
    fill_bar_data();
    ASSERT_EQ(set_cell_formula(book(), 1, 4, 0, 1, "=A1*4", nullptr, nullptr), 1);
    const int g = saved_bar_graph();
    set_graph_live_redraw(book(), g, 1);
    set_dataset_x_range(book(), g, 0, "A1..A4");
    set_dataset_y_range(book(), g, 0, "Nirgends!B1..B4");
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    GraphWindow* viewer = window_->graph_viewers[0];
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(message_dialog_up());
    close_message_dialog();
    for (const char* entry : {"2", "3", "5"}) {
        SCOPED_TRACE(entry);
        click_cell(1, 0);
        focus_pane();
        type_text(entry);
        key(XK_Return);
        ASSERT_EQ(find_cell(book(), 1, 4, 0)->value.number, atoi(entry) * 4) << "the entry reached the cell";
        EXPECT_FALSE(message_dialog_up());
    }
    set_dataset_y_range(book(), g, 0, "B1..B4");
    click(viewer->buttons[1]);
    EXPECT_FALSE(message_dialog_up());
    EXPECT_GT(bar_pixels(viewer), 100);
    set_dataset_y_range(book(), g, 0, "Nirgends!B1..B4");
    click(viewer->buttons[1]);
    EXPECT_TRUE(message_dialog_up());
    close_message_dialog();
}

}  // namespace
