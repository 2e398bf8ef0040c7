// Graph editors and viewers on a real main window: new graphs from the
// Graph menu and the tool bar picked with the pointer, bars drawn and moved
// by a changed cell in editors, viewers and chart cells, the graph selection
// dialog, saving, duplicating, closing through the window manager and the
// save question, resizing, the editors' limit, and the reuse of records and
// scratch graphs.
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cmath>
#include <string>
#include <vector>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_menu.h"
#include "chartwin/editor_menus.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_window.h"
#include "dialogs/editmenu.h"
#include "dialogs/filemenu.h"
#include "formula/recalc.h"
#include "model/cell_text.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "tests/chartwin/graph_fixture.h"
#include "tests/support/program_runner.h"
#include "window/mainform.h"
#include "window/repaint.h"
#include "window/selection.h"
#include "window/toolbar.h"

namespace {

// ---- new graphs ----

TEST_F(GraphWindows, NewBarGraphFromTheSelectionThroughTheMenu) {
    fill_bar_data();
    // Rows count from one and columns from zero, so 1,0 to 4,1 on sheet 1 is A1..B4; the formula
    // test further down relies on the same rule when it calls cell 2,1 B2.
    select_range(window_, 1, 1, 0, 1, 4, 1);
    // new_button takes a graph kind, not a place in the pulldown: kind 4 is the button at index 3,
    // while index 4 would make kind 14.
    pick({window_->graph_menu->cascade, window_->graph_menu->new_cascade, new_button(4)});
    GraphWindow* gw = single_editor();
    ASSERT_NE(gw, nullptr);
    // The sign of a graph number tells where the graph lives: negative for a scratch graph, 1 and
    // up for a graph of the workbook. Zero in graph_number marks a free window record, and zero in
    // target_number means there is no workbook graph yet to save into.
    EXPECT_LT(gw->graph_number, 0) << "a scratch graph";
    EXPECT_EQ(gw->target_number, 0);
    EXPECT_EQ(gw->modified, 1);
    EXPECT_FALSE(window_->selection_active) << "the selection is cleared";
    EXPECT_EQ(get_graph_type(book(), gw->graph_number), 4);
    EXPECT_STRNE(get_dataset_y_range(book(), gw->graph_number, 0), "");
    EXPECT_TRUE(viewable(gw->shell));
    // The threshold only proves that bars were drawn; an exact count would tie the test to fonts
    // and window size.
    EXPECT_GT(bar_pixels(gw), 100);
    EXPECT_EQ(gw->menuBar != nullptr, true);
    EXPECT_STREQ(XtName(gw->shell), "graphEditor");
}

// One row of the table below. The pulldown's order is not the order of the kind numbers, so both
// are given: {3, 4} says that the button at index 3 makes kind 4.
struct KindCase {
    int button;  // index in the New Graph pulldown
    int kind;
};

// Each table row runs as a test of its own with a new fixture, so single_editor() finds the editor
// that this row's button opened.
class NewGraphKinds : public GraphWindows, public ::testing::WithParamInterface<KindCase> {};

TEST_P(NewGraphKinds, EachButtonMakesItsKindEmptyWithoutASelection) {
    const KindCase& c = GetParam();
    // The row is checked against the program's own table first, so a button that has moved stops
    // the test here rather than failing later as a wrong graph kind.
    ASSERT_EQ(new_graph_button_kinds[c.button], c.kind);
    pick({window_->graph_menu->cascade, window_->graph_menu->new_cascade, window_->graph_menu->new_buttons[c.button]});
    GraphWindow* gw = single_editor();
    ASSERT_NE(gw, nullptr);
    EXPECT_EQ(get_graph_type(book(), gw->graph_number), c.kind);
    // Nothing was selected, so the first data set must have no range; the menu test above gets a
    // range from its selection with the same kind of click.
    EXPECT_STREQ(get_dataset_y_range(book(), gw->graph_number, 0), "");
    // Rotate... is for surface graphs alone.
    EXPECT_EQ(XtIsSensitive(gw->edit_menu->rotate) != 0, c.kind == 1);
}

// Thirteen buttons, indexes 0 to 12, making kinds 0 to 10, 13 and 14. A button added to the
// pulldown needs a row here to be covered.
INSTANTIATE_TEST_SUITE_P(Table, NewGraphKinds,
                         ::testing::Values(KindCase{0, 8}, KindCase{1, 0}, KindCase{2, 13}, KindCase{3, 4},
                                           KindCase{4, 14}, KindCase{5, 6}, KindCase{6, 2}, KindCase{7, 1},
                                           KindCase{8, 7}, KindCase{9, 3}, KindCase{10, 5}, KindCase{11, 10},
                                           KindCase{12, 9}));

TEST_F(GraphWindows, ToolBarButtonsMakeLineAndBarGraphs) {
    fill_bar_data();
    select_range(window_, 1, 1, 0, 1, 4, 1);
    click(window_->toolbar->bar_graph_button);
    click(window_->toolbar->line_graph_button);
    ASSERT_EQ(open_editors(), 2);
    // Editors take the window's records in order, so the bar graph clicked first is in record 0
    // and the line graph in record 1.
    EXPECT_EQ(get_graph_type(book(), window_->graph_editors[0]->graph_number), 4);
    EXPECT_STRNE(get_dataset_y_range(book(), window_->graph_editors[0]->graph_number, 0), "");
    EXPECT_EQ(get_graph_type(book(), window_->graph_editors[1]->graph_number), 0);
    EXPECT_STREQ(get_dataset_y_range(book(), window_->graph_editors[1]->graph_number, 0), "")
        << "the first button used the selection up";
}

// ---- live redraw ----

TEST_F(GraphWindows, AChangedCellMovesTheBarsInEditorViewerAndChartCell) {
    fill_bar_data();
    const int g = saved_bar_graph();
    ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
    GraphWindow* editor = single_editor();
    // The two windows show different graphs: the editor works on a scratch copy with g as its
    // target, while the viewer shows g itself. The changed cell therefore has to reach both,
    // besides the chart cell.
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    GraphWindow* viewer = window_->graph_viewers[0];
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->graph_number, g);
    set_chart_cell(book(), 1, 6, 2, g, nullptr);
    // The chart cell was set straight in the model, so everything is drawn and the events are
    // handled before the pixels are counted; otherwise the baseline could come from an unfinished
    // picture.
    redraw();
    settle(50);
    const int editor_before = bar_pixels(editor), viewer_before = bar_pixels(viewer);
    const int cell_before = bar_pixels_in_cell(6, 2);
    // These must hold before the comparisons mean anything: a picture that was blank from the
    // start could never lose pixels.
    ASSERT_GT(editor_before, 100);
    ASSERT_GT(viewer_before, 100);
    ASSERT_GT(cell_before, 100);
    // The tallest bar grows tenfold: the scale follows it and the other bars
    // shrink, so every picture loses bar pixels. The click gives the main
    // window the keyboard focus as a window manager would (with none, the
    // keys stay with a graph window the program gave it to).
    XSetInputFocus(display_, XtWindow(window_->shell), RevertToPointerRoot, CurrentTime);
    click_cell(3, 1);
    type_text("1000");
    key(XK_Return);
    settle(50);
    EXPECT_LT(bar_pixels(editor), editor_before);
    EXPECT_LT(bar_pixels(viewer), viewer_before);
    EXPECT_LT(bar_pixels_in_cell(6, 2), cell_before);
}

// ---- the selection dialog ----

TEST_F(GraphWindows, SelectionDialogListsByNumberAndDeleteWithApplyStaysUp) {
    std::vector<int> made;
    for (int i = 0; i < 100; ++i) made.push_back(new_graph(book()));
    ASSERT_EQ(made.back(), 100);
    // Graphs are numbered from 1 in order, so the hundredth gets number 100. Keeping 7 and 100
    // leaves a gap and numbers of different length: sorted as text, "(100)" would come before
    // "(7)".
    for (int n = 1; n < 100; ++n)
        if (n != 7) delete_graph(book(), n);
    set_graph_name(book(), 100, "Last");
    pick({window_->graph_menu->cascade, window_->graph_menu->remove});
    Widget dialog = select_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(XtIsManaged(dialog));
    // The Graph menu is greyed while the dialog is up and comes back when it closes, which the
    // last line of the test checks.
    EXPECT_FALSE(XtIsSensitive(window_->graph_menu->cascade));
    EXPECT_EQ(list_items(), (std::vector<std::string>{"(7) Untitled", "(100) Last"}));
    // List positions count from one as in Motif, so this chooses graph 7, the first line.
    choose_item(1);
    click(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON));
    EXPECT_EQ(graph_by_number(book(), 7), nullptr);
    EXPECT_TRUE(XtIsManaged(dialog)) << "Apply keeps the dialog up";
    EXPECT_EQ(list_items(), (std::vector<std::string>{"(100) Last"}));
    EXPECT_EQ(message_line(), "(7) deleted from sheet");
    EXPECT_EQ(wb()->modified, 1);
    click(XmSelectionBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    EXPECT_FALSE(XtIsManaged(dialog));
    EXPECT_TRUE(XtIsSensitive(window_->graph_menu->cascade));
}

TEST_F(GraphWindows, OkWithoutAChoiceDoesNothingAndOkWithOneCloses) {
    const int g = new_graph(book());
    pick({window_->graph_menu->cascade, window_->graph_menu->edit});
    Widget dialog = select_dialog();
    // Nothing is chosen yet, so OK must neither open an editor nor take the dialog down. The same
    // dialog then serves for the second OK.
    click(XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(open_editors(), 0);
    EXPECT_TRUE(XtIsManaged(dialog));
    choose_item(1);
    click(XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
    EXPECT_FALSE(XtIsManaged(dialog));
    EXPECT_TRUE(XtIsSensitive(window_->graph_menu->cascade));
    GraphWindow* gw = single_editor();
    ASSERT_NE(gw, nullptr);
    // Editing a stored graph works on a scratch copy: target_number remembers g, graph_number is
    // the copy's negative number, and the copy starts out unmodified.
    EXPECT_EQ(gw->target_number, g);
    EXPECT_EQ(gw->modified, 0);
    EXPECT_LT(gw->graph_number, 0);
}

TEST_F(GraphWindows, InsertThenADoubleClickOpensOneEditorAndASecondNone) {
    fill_bar_data();
    const int g = saved_bar_graph();
    click_cell(10, 2);
    // The action is called directly, without the dialog, and puts the graph into the cell clicked
    // just before.
    perform_graph_action(window_, GRAPH_SELECT_INSERT, g);
    const CellRecord* cell = find_cell(book(), 1, 10, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.graph, g);
    redraw();
    double_click_cell(10, 2);
    ASSERT_EQ(open_editors(), 1);
    EXPECT_EQ(single_editor()->target_number, g);
    // The open editor shows a scratch copy, so it is its target_number, not its graph_number, that
    // ties it to g.
    double_click_cell(10, 2);
    EXPECT_EQ(open_editors(), 1) << "an editor already saves into the graph";
}

// Insert In Sheet over a cell of the graph's own data, through the menu and
// the selection dialog: Undo puts the number back (with its format) and the
// dependant follows; a protected cell is refused and keeps its number.
TEST_F(GraphWindows, InsertInSheetIsUndoneAndSparesAProtectedCell) {
    fill_bar_data();
    const int g = saved_bar_graph();
    CellAttributes fixed = {};
    fixed.format = NUMBER_FORMAT_FIXED;
    fixed.places = 2;
    // B2 holds 25.22 with two fixed places and A6 doubles it. The value, the format and the
    // dependant each have to come back after Undo.
    ASSERT_TRUE(set_cell_number(book(), 1, 2, 1, 25.22, &fixed));
    ASSERT_TRUE(set_cell_formula(book(), 1, 6, 0, 1, "=B2*2", nullptr, nullptr));
    // A6 is calculated once before the insert, so that the later check is about it following the
    // Undo and not about its first calculation.
    recalc_now(book());
    // Goes the user's whole way: the click selects the target cell, the menu opens the dialog, and
    // position 1 is the workbook's single graph. The dialog must close on OK even when the insert
    // is then refused.
    auto insert_at = [&](int row, int column) {
        click_cell(row, column);
        pick({window_->graph_menu->cascade, window_->graph_menu->insert});
        Widget dialog = select_dialog();
        choose_item(1);
        click(XmSelectionBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
        EXPECT_FALSE(XtIsManaged(dialog));
    };
    insert_at(2, 1);
    const CellRecord* cell = find_cell(book(), 1, 2, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell_value_form(cell), VALUE_CHART);
    EXPECT_EQ(cell->value.graph, g);
    ASSERT_TRUE(XtIsSensitive(window_->edit_menu->undoB)) << "the insert can be undone";
    pick({window_->edit_menu->cascade, window_->edit_menu->undoB});
    CellValue v;
    cell = get_cell_value(book(), 1, 2, 1, &v);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, 25.22);
    CellAttributes attributes = {};
    cell_attributes(book(), 1, 2, 1, &attributes);
    EXPECT_EQ(attributes.format, NUMBER_FORMAT_FIXED);
    EXPECT_EQ(attributes.places, 2);
    get_cell_value(book(), 1, 6, 0, &v);
    // The exact comparison is sound here: doubling a binary floating point number loses nothing,
    // so 25.22 * 2 is the very double that 50.44 stands for.
    EXPECT_EQ(v.number, 50.44) << "the dependant reads the number again";
    // The insert was the one step on record, so Undo is greyed once it is taken back. The
    // protected case below relies on this to show that a refusal adds no step.
    EXPECT_FALSE(XtIsSensitive(window_->edit_menu->undoB));

    CellAttributes locked = {};
    locked.protection = PROTECTION_ON;
    // The cell gets its number and its lock while the protection level is still 0; the level is
    // raised for the insert alone and put back afterwards.
    ASSERT_TRUE(set_cell_number(book(), 1, 3, 1, 7, &locked));
    set_protection_level(book(), 3);
    // Reporting is set to quiet around a step that is expected to fail, and
    // last_reported_message() then tells which error it was. The setting is turned back at once so
    // that it does not cover later steps.
    set_quiet_error_reporting(1);
    insert_at(3, 1);
    EXPECT_EQ(last_reported_message(), PROTECT_ALTER_ERR);
    set_quiet_error_reporting(0);
    set_protection_level(book(), 0);
    get_cell_value(book(), 1, 3, 1, &v);
    EXPECT_EQ(v.form, VALUE_NUMBER);
    EXPECT_EQ(v.number, 7);
    EXPECT_FALSE(XtIsSensitive(window_->edit_menu->undoB)) << "a refusal records no step";
}

// ---- viewers ----

TEST_F(GraphWindows, ViewersHaveAFixedSizeAndShareThePixmapUntilTheLastCloses) {
    fill_bar_data();
    const int g = saved_bar_graph();
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    GraphWindow* first = window_->graph_viewers[0];
    GraphWindow* second = window_->graph_viewers[1];
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->menuBar, nullptr);
    // Both viewers hold the same server pixmap, kept in the window's table under the graph number.
    // Freeing it when the first one closes would leave the second drawing from a pixmap that no
    // longer exists.
    EXPECT_EQ(first->pixmap, window_->graph_pixmaps[g]);
    EXPECT_EQ(second->pixmap, window_->graph_pixmaps[g]);
    // A window manager lets the user resize between the minimum and maximum size, so making them
    // equal fixes the size. These shell resources are ints, unlike the Dimension of XmNwidth, and
    // the variables must match for XtVaGetValues.
    int min_width = 0, max_width = 0, min_height = 0, max_height = 0;
    XtVaGetValues(first->shell, XmNminWidth, &min_width, XmNmaxWidth, &max_width, XmNminHeight, &min_height,
                  XmNmaxHeight, &max_height, nullptr);
    EXPECT_EQ(min_width, max_width);
    EXPECT_EQ(min_height, max_height);
    EXPECT_EQ(min_width, first->shell->core.width);
    click(first->buttons[0]);  // Cancel
    // A closed window's record stays allocated with graph_number 0, which marks it free; this is
    // why the pointer can still be read here and turns up again further down.
    EXPECT_EQ(first->graph_number, 0);
    EXPECT_NE(window_->graph_pixmaps[g], 0u) << "the other viewer still shows it";
    // The second viewer is closed the window manager's way and not by its button, since both ways
    // have to release the pixmap. The request arrives as an event, hence the wait.
    send_close_request(display_, XtWindow(second->shell));
    settle(30);
    EXPECT_EQ(second->graph_number, 0);
    EXPECT_EQ(window_->graph_pixmaps[g], 0u) << "freed with the last viewer";
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    EXPECT_EQ(window_->graph_viewers[0], first) << "records are reused";
    // A chart cell keeps the pixmap when the last viewer goes.
    set_chart_cell(book(), 1, 12, 0, g, nullptr);
    click(first->buttons[0]);
    EXPECT_NE(window_->graph_pixmaps[g], 0u);
}

TEST_F(GraphWindows, TheTwentyFirstViewerIsRefused) {
    const int g = new_graph(book());
    // Fills every viewer record with the same graph, so that the next request finds none free.
    for (int i = 0; i < MAX_GRAPH_WINDOWS; ++i) perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    set_quiet_error_reporting(1);
    EXPECT_EQ(new_graph_viewer_window(window_), nullptr);
    EXPECT_EQ(last_reported_message(), MAX_GV_ERROR);
    set_quiet_error_reporting(0);
    // The refusal must leave the viewers that are already open as they were.
    for (GraphWindow* viewer : window_->graph_viewers) ASSERT_EQ(viewer->graph_number, g);
}

// ---- the editors' limit ----

TEST_F(GraphWindows, TheTwentyFirstEditorIsRefusedThenARecordIsReused) {
    set_quiet_error_reporting(1);
    for (int i = 0; i < MAX_GRAPH_WINDOWS; ++i) ASSERT_TRUE(new_graph_in_editor(window_, 4)) << i;
    // The free scratch slots are noted before the refused call: a slot taken before the limit is
    // checked would be missing from the second list.
    const std::vector<int> free_before = free_scratch_slots();
    EXPECT_FALSE(new_graph_in_editor(window_, 4));
    EXPECT_EQ(last_reported_message(), MAX_GE_ERROR);
    set_quiet_error_reporting(0);
    EXPECT_EQ(free_scratch_slots(), free_before) << "no scratch graph taken";
    EXPECT_EQ(open_editors(), MAX_GRAPH_WINDOWS);
    GraphWindow* fifth = window_->graph_editors[4];
    // A new graph starts out modified, and Close would then put up the save question instead of
    // closing. Clearing the flag lets the close go through.
    fifth->modified = 0;
    const int scratch = fifth->graph_number;
    click_menu(fifth, fifth->file_menu->close);
    EXPECT_EQ(fifth->graph_number, 0);
    EXPECT_EQ(graph_by_number(book(), scratch), nullptr) << "Close frees the scratch graph";
    ASSERT_TRUE(new_graph_in_editor(window_, 0));
    // With the others all in use, the fifth record is the one free place, so the new editor has to
    // appear there and in the same GraphWindow object.
    EXPECT_EQ(window_->graph_editors[4], fifth);
    EXPECT_EQ(get_graph_type(book(), fifth->graph_number), 0);
}

// ---- saving ----

TEST_F(GraphWindows, SaveAsksANameOnceThenWritesTheSameGraph) {
    fill_bar_data();
    select_range(window_, 1, 1, 0, 1, 4, 1);
    ASSERT_TRUE(new_graph_in_editor(window_, 4));
    GraphWindow* gw = single_editor();
    // Filling the cells also changes the workbook, so the flag is cleared here; when it is 1 again
    // below, the save has set it.
    wb()->modified = 0;
    click_menu(gw, gw->file_menu->save);
    Widget prompt = name_prompt(gw);
    // The graph has no target yet, so Save has to ask for a name first, just as Save As does.
    ASSERT_TRUE(XtIsManaged(prompt));
    type_into(XmSelectionBoxGetChild(prompt, XmDIALOG_TEXT), "Sales");
    click(XmSelectionBoxGetChild(prompt, XmDIALOG_OK_BUTTON));
    EXPECT_FALSE(XtIsManaged(prompt));
    const int target = gw->target_number;
    ASSERT_GE(target, 1);
    EXPECT_STREQ(get_graph_name(book(), target), "Sales");
    EXPECT_EQ(gw->modified, 0);
    EXPECT_EQ(wb()->modified, 1);
    EXPECT_EQ(window_title(display_, XtWindow(gw->shell), "Sales"), "Sales");
    // A change, then Save: the same graph, no question.
    set_graph_type(book(), gw->graph_number, 0);
    // The type was changed straight in the model, past the editor, so the test sets the flag
    // itself.
    gw->modified = 1;
    click_menu(gw, gw->file_menu->save);
    EXPECT_FALSE(XtIsManaged(prompt));
    EXPECT_EQ(gw->target_number, target);
    EXPECT_EQ(get_graph_type(book(), target), 0);
    EXPECT_EQ(gw->modified, 0);
    // Save As: a further graph, and the window saves there from now on.
    click_menu(gw, gw->file_menu->save_as);
    ASSERT_TRUE(XtIsManaged(prompt));
    // An empty name is accepted and the graph reads "Untitled". Save As makes a second workbook
    // graph, and the one saved first must still exist.
    type_into(XmSelectionBoxGetChild(prompt, XmDIALOG_TEXT), "");
    click(XmSelectionBoxGetChild(prompt, XmDIALOG_OK_BUTTON));
    EXPECT_NE(gw->target_number, target);
    EXPECT_NE(graph_by_number(book(), target), nullptr);
    EXPECT_STREQ(get_graph_name(book(), gw->target_number), "Untitled");
}

TEST_F(GraphWindows, SavingWithEveryWorkbookSlotTakenKeepsEverything) {
    ASSERT_TRUE(new_graph_in_editor(window_, 4));
    GraphWindow* gw = single_editor();
    const int scratch = gw->graph_number;
    // The editor's graph is a scratch graph and takes no workbook slot, so a hundred new graphs
    // are needed to use up every slot.
    for (int i = 0; i < 100; ++i) new_graph(book());
    set_quiet_error_reporting(1);
    // Stands for a save asked for on the way to closing. When the save fails, the close must not
    // go on, or the scratch graph, the one copy of the user's work, would be lost.
    gw->pending_action = GRAPH_PENDING_CLOSE;
    EXPECT_EQ(save_graph_as(gw, "Full"), 0);
    EXPECT_EQ(last_reported_message(), QL3_BAD_GRAPH_INDEX);
    set_quiet_error_reporting(0);
    EXPECT_EQ(gw->graph_number, scratch);
    EXPECT_NE(graph_by_number(book(), scratch), nullptr);
    EXPECT_EQ(gw->target_number, 0);
    EXPECT_EQ(gw->modified, 1);
    EXPECT_TRUE(viewable(gw->shell));
}

// ---- closing ----

TEST_F(GraphWindows, CloseRequestOnAModifiedEditorAsksDiscardCancelAndHelpKey) {
    ASSERT_TRUE(new_graph_in_editor(window_, 4));
    GraphWindow* gw = single_editor();
    const int scratch = gw->graph_number;
    Widget question = gw->save_question;
    // Cancel: the editor stays.
    send_close_request(display_, XtWindow(gw->shell));
    settle(30);
    ASSERT_TRUE(XtIsManaged(question));
    click(XmMessageBoxGetChild(question, XmDIALOG_CANCEL_BUTTON));
    EXPECT_FALSE(XtIsManaged(question));
    EXPECT_EQ(gw->graph_number, scratch);
    // The help key over the question discards nothing.
    send_close_request(display_, XtWindow(gw->shell));
    settle(30);
    ASSERT_TRUE(XtIsManaged(question));
    // Discard sits on the message box's Help button, and in Motif the help key reaches help
    // callbacks too. F1 is pressed with the pointer on Discard and the focus on OK, so the key
    // must not be taken for a click on the button.
    Widget discard = XmMessageBoxGetChild(question, XmDIALOG_HELP_BUTTON);
    point_at(discard);
    focus_on(XmMessageBoxGetChild(question, XmDIALOG_OK_BUTTON));
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_F1), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_F1), False, CurrentTime);
    settle(50);
    EXPECT_EQ(gw->graph_number, scratch);
    EXPECT_NE(graph_by_number(book(), scratch), nullptr);
    // Discard: the scratch graph and the window go.
    if (!XtIsManaged(question)) show_graph_save_question(gw);
    click(discard);
    EXPECT_EQ(gw->graph_number, 0);
    EXPECT_EQ(graph_by_number(book(), scratch), nullptr);
    EXPECT_FALSE(viewable(gw->shell));
}

TEST_F(GraphWindows, SaveQuestionOkSavesIntoTheTargetAndCloses) {
    const int g = new_graph(book());
    set_graph_type(book(), g, 4);
    ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
    GraphWindow* gw = single_editor();
    const int scratch = gw->graph_number;
    // Changes the scratch copy alone: g stays kind 4 until the save copies the change into it, so
    // the 0 found in g below can only have come through OK.
    set_graph_type(book(), scratch, 0);
    mark_graph_window_modified(gw);
    EXPECT_TRUE(graph_editors_modified(window_));
    click_menu(gw, gw->file_menu->close);
    ASSERT_TRUE(XtIsManaged(gw->save_question));
    click(XmMessageBoxGetChild(gw->save_question, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(gw->graph_number, 0);
    EXPECT_EQ(get_graph_type(book(), g), 0);
    EXPECT_EQ(graph_by_number(book(), scratch), nullptr);
    EXPECT_FALSE(graph_editors_modified(window_));
}

TEST_F(GraphWindows, SaveQuestionOkWithoutATargetAsksTheNameThenCloses) {
    ASSERT_TRUE(new_graph_in_editor(window_, 4));
    GraphWindow* gw = single_editor();
    const int scratch = gw->graph_number;
    click_menu(gw, gw->file_menu->close);
    ASSERT_TRUE(XtIsManaged(gw->save_question));
    click(XmMessageBoxGetChild(gw->save_question, XmDIALOG_OK_BUTTON));
    // There is no target, so OK on the question leads to the name prompt, and the window closes
    // once the name is given. Until then the scratch graph must live, since it is what will be
    // saved.
    Widget prompt = name_prompt(gw);
    ASSERT_TRUE(XtIsManaged(prompt));
    EXPECT_EQ(gw->graph_number, scratch) << "still open while it is named";
    type_into(XmSelectionBoxGetChild(prompt, XmDIALOG_TEXT), "Kept");
    click(XmSelectionBoxGetChild(prompt, XmDIALOG_OK_BUTTON));
    EXPECT_EQ(gw->graph_number, 0);
    EXPECT_EQ(graph_by_number(book(), scratch), nullptr);
    // The workbook had no graphs, so the saved one gets number 1.
    ASSERT_NE(graph_by_number(book(), 1), nullptr);
    EXPECT_STREQ(get_graph_name(book(), 1), "Kept");
    EXPECT_EQ(get_graph_type(book(), 1), 4);
}

TEST_F(GraphWindows, DuplicateThenDeleteClosesTheDuplicateEditor) {
    fill_bar_data();
    const int g = saved_bar_graph();
    ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
    GraphWindow* gw = single_editor();
    click_menu(gw, gw->file_menu->duplicate);
    ASSERT_EQ(open_editors(), 2);
    GraphWindow* copy = window_->graph_editors[1];
    const int duplicate = copy->graph_number;
    // Unlike an editor on a scratch copy, the duplicate's editor shows a workbook graph directly
    // and has no target. Deleting that graph therefore takes away what the window shows, and the
    // window must close with it.
    EXPECT_GE(duplicate, 1) << "the duplicate is a workbook graph";
    EXPECT_EQ(copy->target_number, 0);
    EXPECT_EQ(get_graph_type(book(), duplicate), 4);
    EXPECT_GT(bar_pixels(copy), 100);
    perform_graph_action(window_, GRAPH_SELECT_DELETE, duplicate);
    EXPECT_EQ(graph_by_number(book(), duplicate), nullptr);
    EXPECT_EQ(copy->graph_number, 0) << "its editor went with it";
    // A later graph in that slot is not deleted by anything left behind.
    EXPECT_EQ(new_graph(book()), duplicate);
    redraw_graph(book(), duplicate);
    EXPECT_NE(graph_by_number(book(), duplicate), nullptr);
    EXPECT_EQ(gw->graph_number != 0, true);
}

TEST_F(GraphWindows, ReplacingTheWorkbookFreesTheEditorsScratchGraphs) {
    // Two editors a round make sixty scratch graphs in all, each dropped while still marked
    // modified and without a question. One graph left behind in any round shows in the final count
    // of free slots.
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(new_graph_in_editor(window_, 4)) << "round " << round;
        ASSERT_TRUE(new_graph_in_editor(window_, 0)) << "round " << round;
        reset_window_workbook(window_);
        EXPECT_EQ(open_editors(), 0);
    }
    EXPECT_EQ(free_scratch_slots().size(), static_cast<size_t>(SESSION_GRAPHS));
}

// ---- sizes ----

TEST_F(GraphWindows, AResizedGraphKeepsItsSizeOverTenOpenings) {
    const int g = new_graph(book());
    set_graph_type(book(), g, 4);
    ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
    GraphWindow* gw = single_editor();
    EXPECT_EQ(gw->modified, 0) << "opening stores no size";
    // The user's resize: the shell grows, the drawing area follows.
    XtVaSetValues(gw->shell, XmNwidth, static_cast<Dimension>(gw->shell->core.width + 37), XmNheight,
                  static_cast<Dimension>(gw->shell->core.height + 23), nullptr);
    settle(50);
    EXPECT_EQ(gw->modified, 1);
    // Read after the wait, since the drawing area gets its new size from the shell's layout. These
    // are the pixels that each later opening has to match.
    const int width = gw->drawingArea->core.width, height = gw->drawingArea->core.height;
    click_menu(gw, gw->file_menu->save);
    gw->modified = 0;
    close_graph_window_callback(nullptr, gw, nullptr);
    // Opening must not write a size back. If each opening lost one pixel to rounding and stored
    // the result, ten of them would add up to a clear difference.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
        GraphWindow* again = single_editor();
        EXPECT_EQ(again->drawingArea->core.width, width) << i;
        EXPECT_EQ(again->drawingArea->core.height, height) << i;
        EXPECT_EQ(again->modified, 0) << i;
        close_graph_window_callback(nullptr, again, nullptr);
    }
    int w = 0, h = 0;
    graph_pixel_size(book(), g, &w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// A graph stored larger than the screen (made on a larger one) opens in a
// window within the screen, editor and viewer alike, and keeps its size.
TEST_F(GraphWindows, AGraphLargerThanTheScreenOpensWithinIt) {
    fill_bar_data();
    const int g = saved_bar_graph();
    set_graph_width(book(), g, 400.0f);
    set_graph_height(book(), g, 150.0f);
    // Read back from the model and not taken from the literals, so the last checks compare what
    // was really stored before any window opened.
    const float width = get_graph_width(book(), g), height = get_graph_height(book(), g);
    int stored_width = 0, stored_height = 0;
    graph_pixel_size(book(), g, &stored_width, &stored_height);
    Screen* screen = XtScreen(window_->shell);
    // The test means something only if the graph is larger than the display it runs on, so a
    // bigger screen stops it here instead of letting it pass for nothing.
    ASSERT_GT(stored_width, WidthOfScreen(screen));
    ASSERT_GT(stored_height, HeightOfScreen(screen));
    ASSERT_TRUE(edit_graph_in_new_editor(window_, g));
    perform_graph_action(window_, GRAPH_SELECT_VIEW, g);
    settle(50);
    for (GraphWindow* gw : {single_editor(), window_->graph_viewers[0]}) {
        ASSERT_NE(gw, nullptr);
        SCOPED_TRACE(gw->menuBar ? "editor" : "viewer");
        EXPECT_LE(gw->shell->core.x + gw->shell->core.width, WidthOfScreen(screen));
        EXPECT_LE(gw->shell->core.y + gw->shell->core.height, HeightOfScreen(screen));
        EXPECT_GE(gw->shell->core.x, 0);
        EXPECT_GE(gw->shell->core.y, 0);
        // A user's resize marks the graph modified, but fitting the window to the screen must not,
        // or the smaller size could be saved over the stored one.
        EXPECT_EQ(gw->modified, 0);
    }
    EXPECT_EQ(get_graph_width(book(), g), width) << "the graph keeps its size";
    EXPECT_EQ(get_graph_height(book(), g), height);
}

// A length in units, the pixels in one unit, and the whole pixels expected for their product.
struct UnitCase {
    float units;
    int unit_pixels;
    int pixels;
};

// A plain calculation, so it needs neither the main window nor the graph fixture.
class GraphUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(GraphUnits, RoundToNearestAtLeastOne) {
    const UnitCase& c = GetParam();
    EXPECT_EQ(graph_units_to_pixels(c.units, c.unit_pixels), c.pixels);
}

// 2.49 * 10 is 24.9 and must give 25, where cutting off would give 24. Zero, negative and NaN
// lengths give 1; NaN needs care because a test such as "less than 1" is false for it. 8e9 is held
// at 32767, the largest signed 16-bit value, which is as far as X positions go.
INSTANTIATE_TEST_SUITE_P(Table, GraphUnits,
                         ::testing::Values(UnitCase{55.0f, 8, 440}, UnitCase{301.0f / 7.0f, 7, 301},
                                           UnitCase{2.49f, 10, 25}, UnitCase{0.0f, 8, 1},
                                           UnitCase{-3.0f, 8, 1}, UnitCase{NAN, 8, 1},
                                           UnitCase{1e9f, 8, 32767}));

// ---- the dialogs of the Edit and Options entries ----

TEST_F(GraphWindows, DialogEntriesOpenTheirDialogs) {
    // Kind 1 is used because the Rotate entry is sensitive for that kind alone, and the table
    // below clicks it too.
    ASSERT_TRUE(new_graph_in_editor(window_, 1));
    GraphWindow* gw = single_editor();
    const struct {
        Widget entry;
        void* GraphWindow::*slot;
        const char* dialog;
    } entries[] = {
        {gw->edit_menu->datasets, &GraphWindow::dataset_dialog, "gdDialog"},
        {gw->edit_menu->rotate, &GraphWindow::rotation_dialog, "grotDialog"},
        {gw->options_menu->general, &GraphWindow::general_dialog, "gGenDialog"},
        {gw->options_menu->x_axis, &GraphWindow::x_axis_dialog, "xAxisDialog"},
        {gw->options_menu->y_axis, &GraphWindow::y_axis_dialog, "yAxisDialog"},
        {gw->options_menu->aux_y_axis, &GraphWindow::aux_y_axis_dialog, "yauxAxisDialog"},
        {gw->options_menu->z_axis, &GraphWindow::z_axis_dialog, "zAxisDialog"},
    };
    for (const auto& e : entries) {
        click_menu(gw, e.entry);
        // The slots are void pointers to dialog structures, and the cast reads the start of each
        // as its Widget. The dialog widget must therefore stay the first field of every one of
        // them.
        auto* dialog = static_cast<Widget*>(gw->*e.slot);
        ASSERT_NE(dialog, nullptr) << e.dialog;
        EXPECT_STREQ(XtName(*dialog), e.dialog);
        EXPECT_TRUE(XtIsManaged(*dialog)) << e.dialog;
    }
    // Closing the window takes its dialogs down.
    close_graph_window(gw);
    // The dialog structures outlive the closing and are only taken off the screen, so the slots
    // can still be read here. The data set dialog must also have let go of its working copy, which
    // the next line checks.
    for (const auto& e : entries) EXPECT_FALSE(XtIsManaged(*static_cast<Widget*>(gw->*e.slot))) << e.dialog;
    EXPECT_EQ(static_cast<DatasetDialog*>(gw->dataset_dialog)->copy, nullptr);
}

}  // namespace
