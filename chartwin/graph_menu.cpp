/*
 * Builds the Graph pulldown and carries its choices through to the chart code. A new-graph button
 * leads straight to a new editor, while the edit, view, insert and delete buttons share one
 * selection dialog and differ only in the action kept in graph_selection_purpose. The dialog's
 * callback reads the graph number back out of the picked line and hands it, with that action, to
 * perform_graph_action. The cascade is insensitive while the dialog is up, so the ways of closing
 * it here, OK and Cancel, both have to switch it on again.
 */
#include "chartwin/graph_menu.h"

#include <Xm/CascadeB.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cstdio>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "charts/quick_graph.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"
#include "formula/recalc.h"
#include "model/cell.h"
#include "model/cell_overflow.h"
#include "model/cell_value.h"
#include "model/clear.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_watch.h"
#include "model/undo.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

// Runs parallel to kNewGraphButtons, so a button that is added or moved must change place in both
// tables. For example "barB" is at index 3 there, and index 3 here makes kind 4.
const int new_graph_button_kinds[NEW_GRAPH_KINDS] = {8, 0, 13, 4, 14, 6, 2, 1, 7, 3, 5, 10, 9};

namespace {

const char* const kNewGraphButtons[NEW_GRAPH_KINDS] = {"scatB", "lineB",  "stacklineB", "barB",  "stackbarB",
                                                       "histB", "pieB",   "surfB",      "contB", "polarB",
                                                       "hiloB", "controlB", "boxB"};

// The slot in window->dialogs points to a heap cell that holds the widget, not to the widget
// itself. An empty slot means the dialog has not been created yet.
Widget select_dialog(WorkbookWindow* window) {
    auto* holder = static_cast<Widget*>(window->dialogs[DIALOG_GRAPH_SELECT]);
    return holder ? *holder : nullptr;
}

// Does nothing while the window has no Graph menu, so callers need not test for one.
void set_cascade_sensitive(WorkbookWindow* window, bool on) {
    if (window->graph_menu && window->graph_menu->cascade) set_sensitive(window->graph_menu->cascade, on);
}

void new_graph_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    // The buttons share this callback and the client data is the window, so the kind is found by
    // looking up which button was pressed.
    for (int i = 0; i < NEW_GRAPH_KINDS; ++i)
        if (window->graph_menu->new_buttons[i] == widget) new_graph_in_editor(window, new_graph_button_kinds[i]);
}

void action_callback(Widget widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    const GraphMenuRecord* m = window->graph_menu;
    // The order must follow GraphSelectAction, because the index of the matching button is passed
    // on as the action: m->insert at index 2 is GRAPH_SELECT_INSERT.
    const Widget buttons[4] = {m->edit, m->view, m->insert, m->remove};
    for (int action = 0; action < 4; ++action)
        if (buttons[action] == widget) open_graph_select_dialog(window, action);
}

Widget create_select_dialog(WorkbookWindow* window) {
    Arg args[2];
    // With autoUnmanage off Motif leaves the dialog up after a button press, and
    // graph_select_callback decides when it goes.
    XtSetArg(args[0], XmNautoUnmanage, False);
    // With mustMatch on, a value that is not in the list arrives as XmCR_NO_MATCH instead of
    // XmCR_OK.
    XtSetArg(args[1], XmNmustMatch, True);
    Widget dialog = XmCreateSelectionDialog(window->shell, const_cast<char*>("gseldDialog"), args, 2);
    XtManageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON));
    // The text field is hidden but still at work: Motif copies the picked list item into it and
    // takes the callback's value from it.
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    const char* lists[] = {XmNokCallback, XmNapplyCallback, XmNcancelCallback, XmNhelpCallback,
                           XmNnoMatchCallback};
    for (const char* list : lists) XtAddCallback(dialog, list, graph_select_callback, window);
    auto* holder = static_cast<Widget*>(QLcalloc(1, sizeof(Widget)));
    *holder = dialog;
    window->dialogs[DIALOG_GRAPH_SELECT] = holder;
    return dialog;
}

}  // namespace

GraphMenuRecord* create_graph_menu(WorkbookWindow* window) {
    auto* m = static_cast<GraphMenuRecord*>(QLcalloc(1, sizeof(GraphMenuRecord)));
    m->window = window;
    m->pane = XmCreatePulldownMenu(window->menuBar, const_cast<char*>("graph"), nullptr, 0);
    // The pane has to exist before its cascade button, which takes it as XmNsubMenuId. The nested
    // new-graph pane follows the same order.
    m->cascade = XtVaCreateManagedWidget("graphB", xmCascadeButtonWidgetClass, window->menuBar, XmNsubMenuId,
                                         m->pane, nullptr);
    m->new_pane = XmCreatePulldownMenu(m->pane, const_cast<char*>("newGraph"), nullptr, 0);
    m->new_cascade = XtVaCreateManagedWidget("newGraphB", xmCascadeButtonWidgetClass, m->pane, XmNsubMenuId,
                                             m->new_pane, nullptr);
    for (int i = 0; i < NEW_GRAPH_KINDS; ++i)
        m->new_buttons[i] = create_push_gadget(m->new_pane, kNewGraphButtons[i], new_graph_callback, window);
    // The record is in place before the action buttons can be pressed.
    window->graph_menu = m;
    m->edit = create_push_gadget(m->pane, "gmEditB", action_callback, window);
    m->view = create_push_gadget(m->pane, "gmViewB", action_callback, window);
    m->insert = create_push_gadget(m->pane, "gmInsertB", action_callback, window);
    m->remove = create_push_gadget(m->pane, "gmDeleteB", action_callback, window);
    return m;
}

// Returns 0 when either the editor window or the scratch graph cannot be had. The graph is filled
// before open_graph_window is called, so the editor opens on a finished graph.
int new_graph_in_editor(WorkbookWindow* window, int kind) {
    // 1.
    GraphWindow* gw = new_graph_editor_window(window);
    if (!gw) return 0;
    // 2. With all scratch slots taken no editor opens.
    const int workbook = window->workbook;
    const int graph = new_session_graph(workbook);
    if (!graph) {
        ring_bell();
        return 0;
    }
    gw->graph_number = graph;
    gw->modified = 1;
    gw->target_number = 0;
    // 3.
    if (window->selection_active) {
        // The graph is built from window->selection, so the selection may be cleared only
        // afterwards.
        build_quick_graph(workbook, graph, window->selection, kind);
        clear_selection(window);
    } else {
        set_graph_type_with_defaults(workbook, graph, kind);
    }
    // 4.
    open_graph_window(gw);
    return 1;
}

void open_graph_select_dialog(WorkbookWindow* window, int action) {
    // The range check also protects the labels table below, which is indexed by the action.
    if (!window || action < GRAPH_SELECT_EDIT || action > GRAPH_SELECT_DELETE) return;
    // 1.
    Widget dialog = select_dialog(window);
    if (!dialog) dialog = create_select_dialog(window);
    // 2.
    window->graph_selection_purpose = action;
    fill_graph_select_list(window);
    // 3.
    set_cascade_sensitive(window, false);
    // 4.
    static const int labels[4] = {GRAPH_EDIT, GRAPH_VIEW, GRAPH_INSERT, GRAPH_DELETE};
    // The labels stand in GraphSelectAction order, so action 3, delete, takes GRAPH_DELETE.
    XmString label = compound_string_of(message_text(labels[action]));
    XtVaSetValues(dialog, XmNselectionLabelString, label, nullptr);
    // The widget keeps its own copy of a compound string resource, so this one is freed here.
    XmStringFree(label);
    // 5.
    XtManageChild(dialog);
}

// Refills the list from the graphs that exist now. Unused numbers are skipped, so a list position
// is not a graph number: graphs 2 and 5 stand at positions 1 and 2, and only the "(2)" and "(5)"
// in front tell them apart.
void fill_graph_select_list(WorkbookWindow* window) {
    Widget dialog = select_dialog(window);
    if (!dialog) return;
    Widget list = XmSelectionBoxGetChild(dialog, XmDIALOG_LIST);
    XmListDeleteAllItems(list);
    for (int n = 1; n <= MAX_GRAPHS; ++n) {
        if (!graph_by_number(window->workbook, n)) continue;
        const char* name = get_graph_name(window->workbook, n);
        char item[600];
        // An overlong name is cut at the end, which leaves the number in front intact for
        // graph_select_callback.
        snprintf(item, sizeof item, "(%d) %s", n, name ? name : "");
        XmString text = compound_string_of(item);
        // Position 0 appends to the end of the list, which keeps the items in number order.
        XmListAddItemUnselected(list, text, 0);
        XmStringFree(text);
    }
    // Drops the previous pick. Otherwise the hidden field could still name a graph that has just
    // been deleted.
    XmTextFieldSetString(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT), const_cast<char*>(""));
}

namespace {

// A graph cell showing graph n replaces the cell at the position as an
// entry of "//gn" would: a protected cell is refused, and one undo step puts
// the cell it replaced back.
void insert_graph_cell(int workbook, int sheet, int row, int column, int n) {
    // Filled from the position and handed on to set_chart_cell together with the graph number.
    CellAttributes attributes = {};
    CellRecord* old = cell_attributes(workbook, sheet, row, column, &attributes);
    // Tested before the undo step is recorded, so a refusal leaves no step behind.
    if (cell_is_protected(workbook, old)) {
        report_error(workbook, 1000, REPORT_DIALOG, nullptr, PROTECT_ALTER_ERR, "");
        return;
    }
    // Recorded while the old cell is still in place. If the chart cell cannot be set, the step is
    // withdrawn, so that undo has no entry for a change that never happened.
    const RangeRef cell = record_cell_edit_step(workbook, sheet, row, column, old);
    if (!set_chart_cell(workbook, sheet, row, column, n, &attributes)) {
        withdraw_undo_step(workbook);
        return;
    }
    // Watchers, recalculation and spill-over follow only after the cell has been set. Row and
    // column are each given twice because the range is a single cell.
    notify_range_watchers(workbook, WATCH_CELL_INPUT, row, row, make_columns_word(column, column),
                          make_sheets_word(sheet, sheet));
    add_changed_range(workbook, cell);
    recalc_dependents(workbook);
    update_spill_over(workbook);
}

}  // namespace

void perform_graph_action(WorkbookWindow* window, int action, int n) {
    const int workbook = window->workbook;
    // The number comes from the text of a list line, so it is checked again here: the graph may
    // have gone since the list was filled.
    if (n < 1 || n > MAX_GRAPHS || !graph_by_number(workbook, n)) return;
    switch (action) {
        case GRAPH_SELECT_EDIT:
            edit_graph_in_new_editor(window, n);
            break;
        case GRAPH_SELECT_VIEW:
            open_viewer_on_graph(workbook, n);
            break;
        case GRAPH_SELECT_INSERT: {
            // Without an active view the first view supplies the sheet and the cursor position.
            SheetView* view = window->active_view ? window->active_view : window->views[0];
            if (!view) return;
            insert_graph_cell(workbook, view->sheet, view->cursor_row, view->cursor_column, n);
            update_vertical_scroll_bars(window);
            update_horizontal_scroll_bars(window);
            break;
        }
        case GRAPH_SELECT_DELETE: {
            delete_graph_everywhere(workbook, n);
            if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
            char line[200];
            expand_message(line, sizeof line, MSG_GRAPH_DELETE, nullptr, n);
            // The expanded text is passed as an argument to "%s", so a percent sign in it is not
            // taken as a format.
            set_message_line_format(workbook, "%s", line);
            break;
        }
        default:
            break;
    }
}

void graph_select_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    Widget dialog = select_dialog(window);
    const int reason = dialog_reason(call_data);
    switch (reason) {
        case XmCR_HELP:
            show_help_topic(window, "Graph Select Dialog");
            return;
        case XmCR_NO_MATCH:
            ring_bell();
            return;
        case XmCR_CANCEL:
            set_cascade_sensitive(window, true);
            XtUnmanageChild(dialog);
            return;
        case XmCR_OK:
        case XmCR_APPLY:
            break;
        default:
            return;
    }
    auto* cbs = static_cast<XmSelectionBoxCallbackStruct*>(call_data);
    if (!cbs->value) return;
    const std::string text = text_of_compound_string(cbs->value);
    int n = 0;
    // Reads only the leading number: "(7) Sales" gives n = 7. With nothing picked the text is
    // empty, and the dialog stays up without any action.
    const bool chosen = !text.empty() && sscanf(text.c_str(), "(%d)", &n) == 1;
    if (!chosen) return;
    perform_graph_action(window, window->graph_selection_purpose, n);
    // OK closes the dialog. Apply keeps it open and refills the list, because a delete has just
    // changed what the list should show.
    if (reason == XmCR_OK) {
        set_cascade_sensitive(window, true);
        XtUnmanageChild(dialog);
    } else {
        fill_graph_select_list(window);
    }
}
