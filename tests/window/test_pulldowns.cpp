// The menu bar's pulldowns and a view's cell popup on the real widgets:
// every entry activated once, the accelerators as keys through the server,
// a popup entry picked with the pointer, the Format choices on cells and on
// the workbook defaults, and the save-or-discard question's Discard button.
#include "tests/window/sheet_fixture.h"

#include <X11/extensions/XTest.h>
#include <Xm/CascadeB.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <Xm/TextF.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/editmenu.h"
#include "dialogs/filemenu.h"
#include "dialogs/formatmenu.h"
#include "dialogs/helpmenu.h"
#include "dialogs/menus.h"
#include "formula/recalc.h"
#include "model/cell_prop.h"
#include "model/cell_size.h"
#include "model/cell_value.h"
#include "model/find.h"
#include "model/page_setup.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_attr.h"
#include "model/settings.h"
#include "model/range_util.h"
#include "model/undo.h"
#include "model/wb_options.h"
#include "window/edit.h"
#include "window/motif-util.h"
#include "window/scroll.h"
#include <Xm/Text.h>
#include "window/selection.h"
#include "window/view.h"

namespace {

// Each test starts from the same small workbook, A1 holding 7 and B2 holding "kept", with the
// modified flag clear. The tests activate entries through the window's menu records, or gather
// them by walking the panes, and then look at cells, flags and dialogs. close_what_opened brings
// the window back to its ready state between entries, and expect_cells_kept tells whether the two
// cells came through.
class Menus : public SheetTest {
  protected:
    // A failed assertion in SetUp keeps the test body from running, so no test reaches into menu
    // records of a menu bar that was not built.
    void SetUp() override {
        SheetTest::SetUp();
        ASSERT_TRUE(window_->menu_bar_built);
        // Rows count from 1 and columns from 0 in these calls: (1, 0) is A1, (2, 1) is B2 and (3,
        // 1) is B3.
        number(1, 0, 7);       // A1
        label(2, 1, "kept");   // B2
        // Cleared after the cells are stored, so that filling the fixture cannot count as a change
        // to ask about.
        book_modified(0);
    }

    void book_modified(int on) { wb()->modified = on; }

    // The fixture's cells are there with their values.
    void expect_cells_kept(const std::string& after) {
        const CellRecord* a1 = find_cell(book(), 1, 1, 0);
        // The assertion guards the dereference below. It leaves this helper only; the calling test
        // goes on with its next statement.
        ASSERT_NE(a1, nullptr) << "A1 lost after " << after;
        EXPECT_EQ(a1->value.number, 7) << after;
        EXPECT_NE(find_cell(book(), 1, 2, 1), nullptr) << "B2 lost after " << after;
    }

    // The Cancel of a shown dialog: its own Cancel button.
    void cancel_dialog(Widget dialog) {
        // A dialog that was never created or is not shown is passed over, so callers may hand in
        // any slot without checking it first.
        if (!dialog || !XtIsManaged(dialog)) return;
        Widget cancel = nullptr;
        // Where the Cancel button sits depends on the kind of box. A file selection box counts as
        // a selection box here, being a subclass; for any other kind cancel stays null and the
        // dialog is just unmanaged below.
        if (XmIsMessageBox(dialog)) cancel = XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON);
        else if (XmIsSelectionBox(dialog)) cancel = XmSelectionBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON);
        if (cancel && XtIsManaged(cancel)) activate(cancel);
        // Takes down a dialog without a usable Cancel, or one that its Cancel left standing, so
        // that it cannot cover the next entry's work.
        if (XtIsManaged(dialog)) XtUnmanageChild(dialog);
        settle();
    }

    // Closes what an entry opened: the error dialog, the question, any
    // dialog of the window, an extra view, a cell edit or a move or copy
    // waiting for its destination (the edit line's Cancel).
    void close_what_opened() {
        cancel_dialog(window_->messageDialog);
        cancel_dialog(window_->saveOrNot);
        // Each filled slot is read as a pointer to a Widget, which works only while every dialog
        // record begins with its dialog widget. Keep that member first when a record changes.
        for (void* record : window_->dialogs)
            if (record) cancel_dialog(*static_cast<Widget*>(record));
        // The Cancel button is used when it can be pressed, as a user would; otherwise the entry
        // is ended by a direct call, so the next menu entry does not start in the middle of an
        // edit.
        if (window_->entry_mode != ENTRY_READY) {
            if (window_->cancelB && XtIsSensitive(window_->cancelB)) activate(window_->cancelB);
            else cancel_cell_entry(window_);
        }
        // View 0 is the main view and stays open; only slots 1 to MAX_VIEWS - 1 are closed. The
        // main view is then made active again, because later entries and checks work on it.
        for (int n = 1; n < MAX_VIEWS; ++n)
            if (window_->views[n]) close_view(window_->views[n]);
        activate_view(main_view());
        settle();
    }

    // Every push button and toggle of a pane and of its cascades, in order.
    static void collect_entries(Widget pane, std::vector<Widget>* out, int depth = 0) {
        // The pane handed in is depth 0 and cascades are followed down to depth 4, which bounds
        // the recursion. A null pane, as from a cascade without a submenu, adds nothing.
        if (!pane || depth > 4) return;
        WidgetList children = nullptr;
        Cardinal count = 0;
        // The toolkit hands out its own child list here, not a copy, so it must not be freed.
        XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i) {
            Widget child = children[i];
            // Widgets and gadgets are separate classes in Motif, so both forms of each button are
            // tested. Separators and titles match neither branch and are left out.
            if (XmIsPushButton(child) || XmIsPushButtonGadget(child) || XmIsToggleButton(child) ||
                XmIsToggleButtonGadget(child)) {
                out->push_back(child);
            } else if (XtIsSubclass(child, xmCascadeButtonWidgetClass)) {
                // Stays null if the cascade has no submenu, and the recursive call then returns at
                // once.
                Widget submenu = nullptr;
                XtVaGetValues(child, XmNsubMenuId, &submenu, nullptr);
                collect_entries(submenu, out, depth + 1);
            }
        }
    }

    // Where printing goes in these tests: a file of its own, never a printer.
    std::string print_to_file() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char folder[] = "/tmp/qell-menus-XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        // Remembered for TearDown, where an empty name means that the test made no folder.
        folder_ = folder;
        PrinterSettings settings;
        // The present setup is read first and only the destination, output type and path are
        // replaced, so the other print settings stay as they were.
        get_print_setup(book(), &settings);
        settings.destination = 1;
        settings.output_type = 0;
        snprintf(settings.output_path, sizeof settings.output_path, "%s/out.ps", folder);
        set_print_setup(book(), &settings);
        return std::string(folder) + "/out.ps";
    }

    void TearDown() override {
        if (!folder_.empty()) {
            // The file has to go before the folder, since rmdir removes only an empty one.
            unlink((folder_ + "/out.ps").c_str());
            rmdir(folder_.c_str());
        }
        SheetTest::TearDown();
    }

    std::string folder_;
};

// All entries are collected before the first one is activated. Each is then activated, whatever it
// opened is closed, its undo steps are taken back, and the sheet count, the window and the two
// cells are compared with what was there before.
TEST_F(Menus, EveryEntryOfEveryPulldownAndThePopupActsAndLeavesTheWorkbookWhole) {
    const std::string printed = print_to_file();
    // Cleared again because print_to_file has just stored a print setup in the workbook.
    book_modified(0);
    std::vector<Widget> entries;
    for (const char* cascade : {"fileB", "editB", "searchB", "viewB", "formatB", "toolB", "optionsB"}) {
        Widget button = XtNameToWidget(window_->menuBar, cascade);
        ASSERT_NE(button, nullptr) << cascade;
        Widget pane = nullptr;
        XtVaGetValues(button, XmNsubMenuId, &pane, nullptr);
        // Counting before and after shows what each cascade adds: at least three entries, so an
        // empty or unlinked pane fails under its own name.
        const size_t before = entries.size();
        collect_entries(pane, &entries);
        EXPECT_GT(entries.size(), before + 2) << cascade << " has too few entries";
    }
    ASSERT_NE(main_view()->popup_menu, nullptr);
    const size_t menu_bar_entries = entries.size();
    collect_entries(main_view()->popup_menu->pane, &entries);
    EXPECT_GT(entries.size(), menu_bar_entries + 30);

    for (Widget entry : entries) {
        const std::string name = XtName(entry);
        // These four entries are expected to put the save question first. The workbook is marked
        // modified just before each, as an unmodified one gives nothing to ask about.
        const bool asks = name == "newB" || name == "closeB" || name == "quitB" || name == "openB";
        if (asks) book_modified(1);
        if (!XtIsSensitive(entry)) continue;  // Reselect before any selection
        // The number of undo steps before the entry is the mark to return to. With 2 steps before
        // and 3 after, one undo is made; an entry that records none is left alone.
        const int steps = undo_step_count(book());
        const int sheets = wb()->sheet_count;
        activate(entry);
        if (asks) {
            ASSERT_NE(window_->saveOrNot, nullptr) << name;
            EXPECT_TRUE(XtIsManaged(window_->saveOrNot)) << name << " did not ask first";
            // Cancel keeps the workbook, and the flag is cleared afterwards so that the following
            // entries run on an unmodified one.
            cancel_dialog(window_->saveOrNot);
            book_modified(0);
        }
        close_what_opened();
        // Entries that change the sheet by design are taken back.
        while (undo_step_count(book()) > steps) undo_last_step(book(), 1);
        settle();
        // Compared after the undo, so an entry that adds a sheet passes only if taking it back
        // removes the sheet again.
        EXPECT_EQ(wb()->sheet_count, sheets) << name;
        // The window must still be the one found for the workbook; an entry that closed it or
        // swapped its workbook would show here.
        EXPECT_EQ(window_by_workbook(book()), window_) << name;
        expect_cells_kept(name);
    }
    // File > Print wrote the sheet.
    EXPECT_EQ(access(printed.c_str(), R_OK), 0);
}

TEST_F(Menus, NewGraphOptionsOpensTheQuickGraphOptions) {
    // The entry is reached by position, and the name check below pins that position: if the
    // Options menu is reordered, the test stops here instead of activating another entry.
    Widget entry = window_->options_menu->entries[12];
    ASSERT_STREQ(XtName(entry), "qgraphOptsB");
    set_quiet_error_reporting(0);
    activate(entry);
    EXPECT_FALSE(error_was_reported());
    // The dialog's record is read through its first member, the shell widget, whose name tells
    // which dialog has opened.
    auto* dialog = static_cast<Widget*>(window_->dialogs[DIALOG_QUICK_GRAPH_OPTIONS]);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(XtName(*dialog), "qgoptsShell");
    EXPECT_TRUE(XtIsManaged(*dialog));
    close_what_opened();
}

TEST_F(Menus, FindNextBeforeAnyFindDoesNothing) {
    set_quiet_error_reporting(0);
    activate(window_->search_menu->findNextB);
    activate(window_->search_menu->findPrevB);
    EXPECT_FALSE(error_was_reported());
    // A null message dialog passes too, since it may not have been created yet.
    EXPECT_TRUE(window_->messageDialog == nullptr || !XtIsManaged(window_->messageDialog));
}

// After a find, Find Next and Find Previous continue from its last match
// in their own direction; past the last match the message line says so.
TEST_F(Menus, FindNextAndPreviousContinueTheFindInTheirDirection) {
    label(3, 1, "apple");
    label(7, 1, "apricot");
    label(9, 2, "banana");
    // The find is set up directly in the search state, without the dialog: the range is A1..F20 of
    // sheet 1 and the start is A1. The criterion fits "apple" in B3 and "apricot" in B7 but not
    // "banana" in C9.
    SearchState* state = reset_search_state(book());
    ASSERT_NE(state, nullptr);
    make_range(&state->range, 1, 1, 0, 1, 20, 5, 0);
    state->sheet = 1;
    state->row = 1;
    state->column = 0;
    state->criterion = QLstrdup("^ap");
    state->stop_at_end = 1;
    auto message_line = [&] {
        // The text field returns a copy that belongs to the caller, hence the XtFree. The
        // characters are moved into a std::string before that.
        char* text = XmTextFieldGetString(window_->messageText);
        std::string line = text ? text : "";
        XtFree(text);
        return line;
    };
    // The cursor goes from A1 to B3, then to B7, and Find Previous brings it back to B3. The
    // message line stays empty as long as there is a match.
    activate(window_->search_menu->findNextB);
    EXPECT_EQ(main_view()->cursor_row, 3);
    EXPECT_EQ(main_view()->cursor_column, 1);
    activate(window_->search_menu->findNextB);
    EXPECT_EQ(main_view()->cursor_row, 7);
    activate(window_->search_menu->findPrevB);
    EXPECT_EQ(main_view()->cursor_row, 3);
    EXPECT_EQ(message_line(), "");
    // The first of these two goes from B3 to B7 again. The second finds no match between B7 and
    // the end of the range, so with stop_at_end set the cursor stays on row 7 and the message
    // appears.
    activate(window_->search_menu->findNextB);
    activate(window_->search_menu->findNextB);
    EXPECT_EQ(main_view()->cursor_row, 7) << "the search stops at the end of the range";
    EXPECT_EQ(message_line(), message_text(MSG_SEARCH_NO_MATCH));
}

TEST_F(Menus, NewCloseAndExitOnAModifiedWorkbookAnsweredCancelChangeNothing) {
    for (Widget entry : {window_->file_menu->newB, window_->file_menu->closeB, window_->file_menu->quitB}) {
        // Set anew for each entry, so that each question is asked on its own account and not
        // because of what the entry before it left.
        book_modified(1);
        activate(entry);
        ASSERT_TRUE(XtIsManaged(window_->saveOrNot)) << XtName(entry);
        activate(XmMessageBoxGetChild(window_->saveOrNot, XmDIALOG_CANCEL_BUTTON));
        EXPECT_FALSE(XtIsManaged(window_->saveOrNot));
        EXPECT_EQ(wb()->modified, 1) << XtName(entry);
        expect_cells_kept(XtName(entry));
    }
}

TEST_F(Menus, SaveOfANamedWorkbookWritesItsFile) {
    char path[] = "/tmp/qell-save-XXXXXX.ql4";
    // The 4 is the length of the suffix ".ql4", which mkstemps leaves alone while it fills in the
    // X's before it.
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted. The file exists but is empty, so the header read back below
    // can only come from Save.
    close(fd);
    // The window gets a heap copy, since path is a local array that ends with the test.
    window_->file_name = QLstrdup(path);
    book_modified(1);
    activate(window_->file_menu->saveB);
    EXPECT_EQ(wb()->modified, 0);
    FILE* file = fopen(path, "r");
    ASSERT_NE(file, nullptr);
    // The header line has 10 characters with its newline, so it fits in the 15 that fgets may read
    // into this buffer, and the comparison covers the whole line.
    char head[16] = {};
    EXPECT_NE(fgets(head, sizeof head, file), nullptr);
    fclose(file);
    EXPECT_STREQ(head, "0::QLV4.0\n");
    unlink(path);
}

// The question's Discard acts through its own button only: the help key
// over the question and Help on pointed at it leave program and workbook.
TEST_F(Menus, DiscardActsOnlyThroughItsOwnButton) {
    book_modified(1);
    // The question is asked directly here, not through File > New, so the action that Discard has
    // to go on with is set by hand first.
    window_->pending_file_action = PENDING_NEW;
    ask_save_or_discard(window_);
    settle();
    wait_until_viewable(window_->saveOrNot);
    // Discard occupies the message box's Help button. Motif uses the same help callback for that
    // button and for the help key, which is why F1 and Help on are both tried against it.
    Widget discard = XmMessageBoxGetChild(window_->saveOrNot, XmDIALOG_HELP_BUTTON);

    // F1 with the keyboard focus in the question.
    XSetInputFocus(display_, XtWindow(XtParent(window_->saveOrNot)), RevertToParent, CurrentTime);
    // The X focus above chooses the window and this chooses the widget inside it. Both are needed
    // for F1 to arrive at the Discard button itself.
    XmProcessTraversal(discard, XmTRAVERSE_CURRENT);
    settle(100);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_F1), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_F1), False, CurrentTime);
    settle(200);
    EXPECT_EQ(wb()->modified, 1);
    expect_cells_kept("F1 over the question");

    // Help on..., the question's message picked with the pointer.
    if (!XtIsManaged(window_->saveOrNot)) ask_save_or_discard(window_);
    settle();
    wait_until_viewable(window_->saveOrNot);
    // The pick waits for a click under the question-arrow cursor; the click
    // comes from a second connection, delayed until the pointer is grabbed.
    Widget message = XmMessageBoxGetChild(window_->saveOrNot, XmDIALOG_MESSAGE_LABEL);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Position root_x = 0, root_y = 0;
    XtTranslateCoords(message, 3, 3, &root_x, &root_y);
    // The -1 stands for the screen the pointer is on. The point lies 3 pixels inside the message
    // label, away from the buttons.
    XTestFakeMotionEvent(other, -1, root_x, root_y, CurrentTime);
    // The last argument is a delay in milliseconds: the press comes 400 ms after the motion and
    // the release 50 ms after the press. Both are queued before the Help on callback is entered,
    // because that call waits for the click and nothing after it would run in time.
    XTestFakeButtonEvent(other, 1, True, 400);
    XTestFakeButtonEvent(other, 1, False, 50);
    // A flush sends the requests without waiting. An XSync here would wait out the delays, and the
    // click would be over before the pick had started.
    XFlush(other);
    help_on_callback(window_->help_menu->helpOnB, window_, nullptr);
    // Now the wait is wanted: the delayed events must have been handled before their connection
    // closes.
    XSync(other, False);
    XCloseDisplay(other);
    settle(200);
    EXPECT_EQ(wb()->modified, 1);
    expect_cells_kept("Help on over the question");

    // The button itself discards: New goes on with a fresh workbook.
    if (!XtIsManaged(window_->saveOrNot)) ask_save_or_discard(window_);
    activate(discard);
    EXPECT_EQ(wb()->modified, 0);
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
}

// ---- accelerators and the popup, through the X server ----

TEST_F(Menus, CtrlRInsertsTheSelectedRowsAndCtrlUTakesThemBack) {
    focus_pane();
    // Rows 1 and 2 are selected, so two rows go in above the data and the 7 moves from A1 to A3,
    // while the cursor stays on row 1.
    select_range(window_, 1, 1, 0, 1, 2, 0);
    key(XK_r, {XK_Control_L});
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
    ASSERT_NE(find_cell(book(), 1, 3, 0), nullptr);
    EXPECT_EQ(find_cell(book(), 1, 3, 0)->value.number, 7);
    EXPECT_EQ(main_view()->cursor_row, 1);
    key(XK_u, {XK_Control_L});
    expect_cells_kept("Ctrl+u");
}

TEST_F(Menus, F9RecalculatesInManualMode) {
    set_recalc_mode(book(), RECALC_MANUAL);
    ASSERT_TRUE(set_cell_formula(book(), 1, 3, 0, 1, "=A1*2", nullptr, nullptr));
    // Calculates once by hand to get the starting value 14 from A1 = 7. Changing A1 to 10 must
    // then leave 14 in A3 until F9 turns it into 20.
    recalc_callback(nullptr, window_, nullptr);
    ASSERT_EQ(find_cell(book(), 1, 3, 0)->value.number, 14);
    number(1, 0, 10);
    EXPECT_EQ(find_cell(book(), 1, 3, 0)->value.number, 14);
    focus_pane();
    key(XK_F9);
    EXPECT_EQ(find_cell(book(), 1, 3, 0)->value.number, 20);
}

TEST_F(Menus, ButtonThreePopsUpTheCellMenuAndItsClearClearsTheCell) {
    goto_cell(main_view(), 1, 0);
    // Aims at the middle of A1, clear of the cell's borders.
    pointer_to(main_view()->main_pane.widget, cell_x(0) + cell_width(0) / 2, cell_y(1) + cell_height(1) / 2);
    // The button stays down while the menu is up. Moving to the entry and letting go there is what
    // picks it, so the release must come after the second pointer move.
    button(3, true);
    settle(100);
    Widget pane = main_view()->popup_menu->pane;
    Widget erase = main_view()->popup_menu->edit_popup->eraseB;
    ASSERT_TRUE(XtIsManaged(pane));
    wait_until_viewable(pane);
    Position x = 0, y = 0;
    Dimension height = 0;
    // The target is taken from the entry's own geometry, so the test does not depend on the order
    // or height of the entries above it. The position is relative to the entry's parent, which
    // must be the pane used below.
    XtVaGetValues(erase, XmNx, &x, XmNy, &y, XmNheight, &height, nullptr);
    pointer_to(pane, x + 5, y + height / 2);
    button(3, false);
    settle(100);
    EXPECT_EQ(find_cell(book(), 1, 1, 0), nullptr);
    EXPECT_NE(find_cell(book(), 1, 2, 1), nullptr);
}

TEST_F(Menus, ButtonThreeLeavesTheCellMenuAloneWithThePopupMenuSettingOff) {
    // The destructor turns the setting on again however the test is left, so that the tests after
    // this one still get their popup menu.
    struct Restore {
        ~Restore() { settings_record()->popupMenu = 1; }
    } restore;
    settings_record()->popupMenu = 0;
    goto_cell(main_view(), 1, 0);
    pointer_to(main_view()->main_pane.widget, cell_x(0) + cell_width(0) / 2, cell_y(1) + cell_height(1) / 2);
    button(3, true);
    settle(100);
    EXPECT_FALSE(XtIsManaged(main_view()->popup_menu->pane));
    button(3, false);
    settle(50);
    EXPECT_NE(find_cell(book(), 1, 1, 0), nullptr) << "the cell is untouched";
}

// ---- Edit and View ----

TEST_F(Menus, PageBreakEntriesActOnTheActiveViewsSheet) {
    ensure_sheet_count(book(), 2);
    show_sheet_in_view(main_view(), 2);
    ASSERT_EQ(main_view()->sheet, 2);
    // The cursor is on D5 of sheet 2. Sheet 1 is asked about the same row and column, so a break
    // that went to the wrong sheet is noticed.
    goto_cell(main_view(), 5, 3);
    activate(window_->edit_menu->vertPageBreakB);
    activate(window_->edit_menu->horPageBreakB);
    EXPECT_TRUE(row_page_break(book(), 2, 5));
    EXPECT_FALSE(row_page_break(book(), 1, 5));
    EXPECT_TRUE(column_page_break(book(), 2, 3));
    EXPECT_FALSE(column_page_break(book(), 1, 3));
    activate(window_->edit_menu->deleteVirPageBreakB);
    EXPECT_FALSE(row_page_break(book(), 2, 5));
}

TEST_F(Menus, CopyFormulasWithoutASelectionWaitsWithTheCursorCell) {
    goto_cell(main_view(), 1, 0);
    activate(window_->edit_menu->copyFormulaB);
    // The mode is tested as a bit, so other bits may be set along with it.
    EXPECT_TRUE(window_->entry_mode & ENTRY_COPY_FORMULAS);
    char* text = XmTextGetString(window_->messageText);
    EXPECT_STREQ(text, "copying formulas from A1, select destination Range/Address...");
    XtFree(text);
    // While the copy waits for its destination, Erase is greyed out and the Cancel button is live.
    // close_what_opened ends the wait through that button, after which Erase can be used again.
    EXPECT_FALSE(XtIsSensitive(window_->edit_menu->eraseB));
    EXPECT_TRUE(XtIsSensitive(window_->cancelB));
    close_what_opened();
    EXPECT_TRUE(XtIsSensitive(window_->edit_menu->eraseB));
}

TEST_F(Menus, NewViewUpToNineThenTooManyViews) {
    // The main view already fills slot 0, so MAX_VIEWS - 1 new views use up the rest, one slot
    // after the other. The next request must report the error.
    for (int n = 1; n < MAX_VIEWS; ++n) {
        activate(window_->view_menu->newViewB);
        ASSERT_NE(window_->views[n], nullptr) << n;
    }
    set_quiet_error_reporting(0);
    activate(window_->view_menu->newViewB);
    EXPECT_EQ(last_reported_message(), MAX_VIEWS_ERROR);
    close_what_opened();
}

TEST_F(Menus, ZoomMenuFollowsTheActiveViewAndCustomStandsForOthers) {
    ViewMenuRecord* menu = window_->view_menu;
    set_view_zoom(main_view(), 120);
    // The pane is never opened by the pointer here, so its map callback is called by hand; that is
    // when the toggles are brought into line with the active view's zoom. Toggle 6 is 120 and
    // toggle 2 is 100.
    XtCallCallbacks(menu->zoomPD, XmNmapCallback, nullptr);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(menu->zoom_toggles[6]));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(menu->zoom_toggles[2]));
    activate(menu->zoom_toggles[2]);
    EXPECT_EQ(main_view()->zoom, 100);
    XtCallCallbacks(menu->zoomPD, XmNmapCallback, nullptr);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(menu->zoom_toggles[2]));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(menu->zoom_toggles[6]));
}

TEST_F(Menus, CellProtectionSetsTheSelectionAndClearsIt) {
    select_range(window_, 1, 1, 0, 1, 2, 1);
    activate(window_->tools_menu->protLevelB[2]);
    EXPECT_FALSE(window_->selection_active);
    // Starts at a value that no level has, so a lookup that stores nothing fails the comparison.
    // B2, the far corner of the selection A1..B2, is the cell asked about.
    int protection = -1;
    range_protection_at(book(), 1, 2, 1, &protection);
    EXPECT_EQ(protection, 2);
}

// ---- Format choices ----

struct FormatCase {
    const char* cascade;  // the cascade's stem
    const char* entry;    // the entry's widget name
    // The entry that takes the cell's own choice away again.
    const char* default_entry;
    // What the attribute field holds after the entry. A field of 0 means that the cell has no
    // choice of its own.
    int code;
    // A pointer to member, so that one test body can read a different attribute for each row of
    // the table.
    int CellAttributes::*field;
    void (*workbook_default)(int workbook, int* value);
};

// One row for each Format cascade under test. The stem also becomes the test's name, so it has to
// be unique and made of letters, digits or underscores.
const FormatCase FORMAT_CASES[] = {
    {"fontFamily", "timesB", "defaultB", 2, &CellAttributes::font_family, default_font_family},
    {"fontStyle", "boldB", "defaultB", 2, &CellAttributes::font_style, default_font_style},
    {"fontSize", "14B", "defaultB", 4, &CellAttributes::font_size, default_font_size},
    {"underline", "underlineDoubleB", "underlineDefB", 3, &CellAttributes::underline, default_underline},
    {"strikethru", "strikethruOnB", "strikethruDefB", 2, &CellAttributes::strikethrough, default_strikethrough},
    {"just", "rightB", "defaultB", 2, &CellAttributes::justification, default_justification},
    {"vertJust", "vertJustTopB", "vertJustDefB", 1, &CellAttributes::vertical_justification, default_vertical_justification},
    {"orientation", "orientationUpB", "orientationDefB", 3, &CellAttributes::orientation, default_orientation},
    {"wrap", "wrapOnB", "wrapDefB", 2, &CellAttributes::wrap, default_wrap},
};

class FormatChoices : public Menus, public ::testing::WithParamInterface<FormatCase> {
  protected:
    // Goes from the cascade to its submenu and looks for the entry only there, because names such
    // as defaultB occur under several cascades. For "fontSize" the cascade looked up is
    // "fontSizeB". A missing widget is reported and null returned.
    Widget entry(const char* name) {
        Widget cascade = XtNameToWidget(window_->format_menu->pane, (std::string(GetParam().cascade) + "B").c_str());
        EXPECT_NE(cascade, nullptr) << GetParam().cascade;
        Widget pane = nullptr;
        if (cascade) XtVaGetValues(cascade, XmNsubMenuId, &pane, nullptr);
        Widget widget = pane ? XtNameToWidget(pane, name) : nullptr;
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The attribute under test as the cell on sheet 1 holds it, without the workbook default mixed
    // in.
    int own(int row, int column) {
        CellAttributes a{};
        cell_attributes(book(), 1, row, column, &a);
        return a.*(GetParam().field);
    }
    int workbook_default() {
        // Keeps -1 if the getter stores nothing, which matches none of the codes in the table.
        int value = -1;
        GetParam().workbook_default(book(), &value);
        return value;
    }
};

// The same entry is applied to wider and wider ranges. Up to a whole sheet it must write cell
// attributes and leave the workbook default at its earlier value; over all three sheets it must
// change the default instead.
TEST_P(FormatChoices, CursorCellSelectionWholeGridAndDefault) {
    const FormatCase& c = GetParam();
    const int before = workbook_default();
    // The cursor cell alone.
    goto_cell(main_view(), 2, 1);
    activate(entry(c.entry));
    EXPECT_EQ(own(2, 1), c.code);
    EXPECT_NE(own(1, 0), c.code);
    // A selection.
    select_range(window_, 1, 1, 0, 1, 1, 2);
    activate(entry(c.entry));
    EXPECT_EQ(own(1, 0), c.code);
    EXPECT_EQ(own(1, 2), c.code);
    EXPECT_EQ(workbook_default(), before);
    // Select All is one sheet: still range attributes.
    select_whole_sheet(window_);
    activate(entry(c.entry));
    EXPECT_EQ(workbook_default(), before);
    // The whole three-sheet grid: the workbook default, the cells cleared.
    select_range(window_, 1, 1, 0, 3, MAX_ROWS, MAX_COLUMNS - 1);
    activate(entry(c.entry));
    EXPECT_EQ(workbook_default(), c.code);
    EXPECT_EQ(own(1, 0), 0);
    EXPECT_EQ(own(2, 1), 0);
    // Default over the whole grid clears without changing the default.
    goto_cell(main_view(), 2, 1);
    // The grid has just been cleared, so B2 gets its own value again; otherwise the Default entry
    // would have nothing to remove.
    activate(entry(c.entry));
    ASSERT_EQ(own(2, 1), c.code);
    select_range(window_, 1, 1, 0, 3, MAX_ROWS, MAX_COLUMNS - 1);
    activate(entry(c.default_entry));
    EXPECT_EQ(workbook_default(), c.code);
    EXPECT_EQ(own(2, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatChoices, ::testing::ValuesIn(FORMAT_CASES),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.cascade);
                         });

TEST_F(Menus, CentreAcrossSelectionSpansTheEmptyColumnsToTheSelectionsEnd) {
    label(3, 1, "title");  // B3; C3..E3 empty
    // Underlined, so that the cell carries the extension that keeps a span.
    set_range_underline(book(), 3, 3, make_columns_word(1, 1), make_sheets_word(1, 1), 2, 0);
    // The selection is B3..E3, columns 1 to 4. The title in column 1 reaches over the three empty
    // columns after it, hence the span of 3.
    select_range(window_, 1, 3, 1, 1, 3, 4);
    activate(window_->format_menu->justification.justSelectB);
    CellAttributes a{};
    cell_attributes(book(), 1, 3, 1, &a);
    EXPECT_EQ(a.justification, 5);
    EXPECT_EQ(a.span, 3);
    int justification = 0;
    // The last empty cell, E3, must carry the same justification as the title cell.
    range_justification_at(book(), 1, 3, 4, &justification);
    EXPECT_EQ(justification, 5);
}

}  // namespace
