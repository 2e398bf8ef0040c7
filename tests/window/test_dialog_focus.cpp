// The keyboard when a dialog opens and after a dialog of the main window
// closes: a dialog takes the keys in its first text field; the dialog had
// the focus (as a window manager gives it to a new window), the user closes
// it with Escape or Return, and the next keys reach the sheet: F9
// recalculates and typing makes an entry, without a click on a cell first.
// With an entry open, the keys go on into the entry.
#include "tests/window/sheet_fixture.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include <string>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/finddialog.h"
#include "dialogs/goalseekdialog.h"
#include "dialogs/nrdialog.h"
#include "dialogs/prompts.h"
#include "dialogs/recalcdialog.h"
#include "dialogs/sortdialog.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "window/edit.h"
#include "window/scroll.h"
#include "window/view.h"

namespace {

class DialogFocus : public SheetTest {
  protected:
    void SetUp() override {
        SheetTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        set_quiet_error_reporting(1);
    }
    void TearDown() override {
        set_quiet_error_reporting(0);
        SheetTest::TearDown();
    }
    // The main window's dialog that is up, or null.
    Widget dialog_up() {
        settle(20);
        Widget shell = window_->shell;
        for (Cardinal i = 0; i < shell->core.num_popups; ++i) {
            Widget popup = shell->core.popup_list[i];
            if (XmIsDialogShell(popup) && reinterpret_cast<ShellWidget>(popup)->shell.popped_up) return popup;
        }
        return nullptr;
    }
    // The keyboard focus in the dialog, as a window manager puts it into a
    // window that comes up (its focus reverting to the pointer's window when
    // it goes), and the pointer away from the main window, so that only the
    // focus can bring keys to the sheet. Unless the dialog chooses the
    // widget that takes the keys, its current one gets them.
    void focus_into(Widget shell, bool dialog_chooses = false) {
        ASSERT_NE(shell, nullptr);
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(shell, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        ASSERT_GT(count, 0u);
        wait_until_viewable(children[0]);
        pointer_away();
        XSetInputFocus(display_, XtWindow(shell), RevertToPointerRoot, CurrentTime);
        settle(20);
        if (dialog_chooses) return;
        XmProcessTraversal(children[0], XmTRAVERSE_CURRENT);
        settle(20);
    }
    // The pointer outside every window of the program.
    void pointer_away() {
        Screen* screen = XtScreen(window_->shell);
        XTestFakeMotionEvent(display_, -1, WidthOfScreen(screen) - 2, HeightOfScreen(screen) - 2, CurrentTime);
        settle(20);
    }
    double value(int row, int column) {
        const CellRecord* cell = find_cell(book(), 1, row, column);
        return cell ? cell->value.number : -1;
    }
};

struct DialogCase {
    const char* name;
    void (*open)(WorkbookWindow*);
    KeySym close;
};

TEST_F(DialogFocus, F9AndTypingReachTheSheetAfterADialogClosedByKeyboard) {
    const DialogCase cases[] = {
        {"recalculation options, Escape", open_recalc_options_dialog, XK_Escape},
        {"recalculation options, Return", open_recalc_options_dialog, XK_Return},
        {"goal seek, Escape", open_goal_seek_dialog, XK_Escape},
        {"named range, Escape",
         [](WorkbookWindow* w) {
             RangeRef range{};
             make_cell_range(&range, 1, 1, 0, 0);
             open_named_range_dialog(w, range);
         },
         XK_Escape},
        {"sheet name, Return", open_sheet_name_dialog, XK_Return},
        {"go to, Escape", open_goto_dialog, XK_Escape},
    };
    set_recalc_mode(book(), RECALC_MANUAL);
    ASSERT_TRUE(set_cell_formula(book(), 1, 3, 0, 1, "=A1*2", nullptr, nullptr));
    int row = 5;
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        number(1, 0, row);
        focus_pane();
        key(XK_F9);
        ASSERT_EQ(value(3, 0), 2 * row);
        number(1, 0, row + 1);

        c.open(window_);
        Widget dialog = dialog_up();
        focus_into(dialog);
        key(c.close);
        ASSERT_EQ(dialog_up(), nullptr) << "the dialog closed";

        key(XK_F9);
        EXPECT_EQ(value(3, 0), 2 * (row + 1)) << "F9 recalculated";
        goto_cell(view_, row, 2);
        type_text("12");
        key(XK_Return);
        EXPECT_EQ(value(row, 2), 12) << "the typed entry was stored";
        ++row;
    }
}

TEST_F(DialogFocus, KeysGoOnIntoTheOpenEntryAfterADialogCloses) {
    goto_cell(view_, 2, 1);
    focus_pane();
    type_text("12");
    ASSERT_NE(window_->entry_mode, static_cast<unsigned>(ENTRY_READY));
    open_goto_dialog(window_);
    focus_into(dialog_up());
    key(XK_Escape);
    ASSERT_EQ(dialog_up(), nullptr);
    type_text("3");
    key(XK_Return);
    EXPECT_EQ(value(2, 1), 123);
}

// A dialog comes up with the keys in its first text field (the sort
// dialog's Range, not Key 1's Descending toggle), also when it opens again
// after the focus went elsewhere in it.
TEST_F(DialogFocus, ADialogOpensWithTheKeysInItsFirstTextField) {
    struct FieldCase {
        const char* name;
        void (*open)(WorkbookWindow*);
        Widget (*field)(WorkbookWindow*);
    };
    const FieldCase cases[] = {
        {"sort", open_sort_dialog,
         [](WorkbookWindow* w) { return static_cast<SortDialog*>(w->dialogs[DIALOG_SORT])->range_text; }},
        {"extract", open_extract_dialog,
         [](WorkbookWindow* w) { return static_cast<ExtractDialog*>(w->dialogs[DIALOG_EXTRACT])->range_text; }},
        {"goal seek", open_goal_seek_dialog,
         [](WorkbookWindow* w) { return static_cast<GoalSeekDialog*>(w->dialogs[DIALOG_GOAL_SEEK])->variable_text; }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(opening);
            c.open(window_);
            Widget shell = dialog_up();
            ASSERT_NE(shell, nullptr);
            Widget field = c.field(window_);
            set_field_text(field, "");
            focus_into(shell, true);
            type_text("A1..B2");
            EXPECT_EQ(field_text(field), "A1..B2");
            // The focus moves on; the next opening starts in the field again.
            key(XK_Tab);
            key(XK_Tab);
            key(XK_Escape);
            ASSERT_EQ(dialog_up(), nullptr) << "the dialog closed";
        }
    }
}


// A dialog opened with a button of another (Print As's Page Options...) and
// closed with a click on its Cancel: the keys go back into the first
// dialog's file name field, not to the button that opened the second, which
// lost a letter typed and opened the dialog again at a Space or Return.
TEST_F(DialogFocus, AfterADialogOpenedFromAnothersButtonClosesTheKeysGoIntoItsField) {
    open_print_file_dialog(window_);
    Widget shell = dialog_up();
    ASSERT_NE(shell, nullptr);
    auto* print = static_cast<PrintFileDialog*>(window_->dialogs[DIALOG_PRINT_FILE]);
    Widget selection = XmFileSelectionBoxGetChild(print->dialog, XmDIALOG_TEXT);
    set_field_text(selection, "/tmp/out");
    focus_into(shell, true);
    Widget page_button = XtNameToWidget(print->dialog, "*prtPagOptsB");
    ASSERT_NE(page_button, nullptr);
    click_entry(page_button);
    settle(50);
    auto* page = static_cast<PageOptionsDialog*>(window_->dialogs[DIALOG_PAGE_OPTIONS]);
    ASSERT_TRUE(page && XtIsManaged(page->dialog)) << "Page Options did not open";
    wait_until_viewable(page->dialog);
    // The keys in the new dialog, as a window manager gives them.
    XSetInputFocus(display_, XtWindow(XtParent(page->dialog)), RevertToPointerRoot, CurrentTime);
    settle(20);
    click_entry(XmSelectionBoxGetChild(page->dialog, XmDIALOG_CANCEL_BUTTON));
    settle(50);
    ASSERT_FALSE(XtIsManaged(page->dialog));
    ASSERT_TRUE(XtIsManaged(print->dialog));
    type_text("x");
    EXPECT_EQ(field_text(selection), "/tmp/outx") << "the key did not go into the file name field";
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY)) << "the key began an entry in the sheet";
    XtUnmanageChild(print->dialog);
    settle(20);
}

// With no window manager nobody moves the keyboard: after a click on a cell
// (which gives the main window the keys) a click into a dialog's field or
// into a graph window gives that window the keys, and what is typed next
// goes there, not into the cell the main window's cursor is on.
TEST_F(DialogFocus, AClickIntoADialogOrAGraphWindowGivesItTheKeys) {
    auto focus_shell = [&]() -> Widget {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        Widget widget = XtWindowToWidget(display_, focus);
        while (widget && !XtIsShell(widget)) widget = XtParent(widget);
        return widget;
    };
    auto click_in = [&](Widget widget) {
        Widget shell = widget;
        while (!XtIsShell(shell)) shell = XtParent(shell);
        wait_until_viewable(widget);
        // Brought to the front as the user sees it before clicking.
        XRaiseWindow(display_, XtWindow(shell));
        settle(20);
        pointer_to(widget, widget->core.width / 2, widget->core.height / 2);
        click_button();
        settle(20);
    };

    open_goto_dialog(window_);
    Widget dialog = dialog_up();
    ASSERT_NE(dialog, nullptr);
    Widget field = XmSelectionBoxGetChild(prompt_dialog(window_, PROMPT_GOTO), XmDIALOG_TEXT);
    ASSERT_NE(field, nullptr);
    set_field_text(field, "");
    click_cell(3, 1);
    ASSERT_EQ(focus_shell(), window_->shell) << "the click on a cell gave the main window the keys";
    click_in(field);
    EXPECT_EQ(focus_shell(), dialog);
    type_text("C7");
    EXPECT_EQ(field_text(field), "C7");
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY)) << "the keys started an entry in B3";
    key(XK_Escape);
    ASSERT_EQ(dialog_up(), nullptr);

    GraphWindow* graph = new_graph_editor_window(window_);
    ASSERT_NE(graph, nullptr);
    graph->graph_number = new_session_graph(book());
    set_graph_type_with_defaults(book(), graph->graph_number, CHART_BAR);
    open_graph_window(graph);
    wait_until_viewable(graph->shell);
    XRaiseWindow(display_, XtWindow(window_->shell));
    settle(20);
    click_cell(4, 1);
    ASSERT_EQ(focus_shell(), window_->shell);
    click_in(graph->drawingArea);
    EXPECT_EQ(focus_shell(), graph->shell);
    type_text("9");
    EXPECT_EQ(window_->entry_mode, static_cast<unsigned>(ENTRY_READY)) << "the keys started an entry in B4";
    EXPECT_EQ(find_cell(book(), 1, 4, 1), nullptr);
    close_all_graph_windows(window_);
    settle(20);
}

}  // namespace
