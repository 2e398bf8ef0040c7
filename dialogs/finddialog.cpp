/*
 * Runs the find and extract dialogs, each built on first use and reused after that. Opening one
 * fills its range field; OK and Apply arrive through the dialog's callback, which hands start_find
 * or run_extract to the shared tool dialog dispatcher. Those two read and check the fields, run
 * the search or the copy, and tell by their result whether the dialog must stay up. A search
 * leaves its position and result in the workbook's search state, from which show_find_outcome
 * moves the view or reports.
 */
#include "dialogs/finddialog.h"

#include <Xm/Form.h>
#include <Xm/ToggleBG.h>

#include <string>

#include "dialogs/tool_dialog.h"
#include "model/extract.h"
#include "model/find.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/scan.h"
#include "model/wb_options.h"
#include "window/motif-util.h"
#include "window/scroll.h"
#include "window/selection.h"
#include "window/view.h"

namespace {

// Null until the dialog has been built: open_find_dialog takes that as the sign to build it, the
// dialog callback as nothing to do.
FindDialog* find_dialog_of(WorkbookWindow* window) { return static_cast<FindDialog*>(window->dialogs[DIALOG_FIND]); }

ExtractDialog* extract_dialog_of(WorkbookWindow* window) {
    return static_cast<ExtractDialog*>(window->dialogs[DIALOG_EXTRACT]);
}

// Brings the state to exactly 0 or 1, the form in which the search state and extract_rows get
// their flags.
int toggle_on(Widget toggle) { return XmToggleButtonGadgetGetState(toggle) ? 1 : 0; }

// The case and accent toggles start set when the workbook compares letters
// without case (accents).
void create_fold_toggles(WorkbookWindow* window, Widget form, Widget* ignore_case, Widget* ignore_accent) {
    *ignore_case = create_toggle_gadget(form, "ignoreCaseB", nullptr, nullptr);
    *ignore_accent = create_toggle_gadget(form, "ignoreAccentB", nullptr, nullptr);
    // The workbook's order is read here alone, when the dialog is built, so a later change of that
    // order does not move the toggles. The final False sets the state without running
    // value-changed callbacks.
    XmToggleButtonGadgetSetState(*ignore_case, case_order(window->workbook) == CASE_LOWER_EQUAL, False);
    XmToggleButtonGadgetSetState(*ignore_accent, accent_order(window->workbook) == ACCENT_EQUAL, False);
}

// Search Range and its text in the first row; Target under it, the target
// text aligned with the range text and stretched to the right; the order
// and comparison menus below at the left, the two toggles at 65 %.
FindDialog* build_find_dialog(WorkbookWindow* window) {
    auto* d = static_cast<FindDialog*>(QLcalloc(1, sizeof(FindDialog)));
    // Has to come before the form is made: d->dialog, the form's parent, is still null from
    // QLcalloc until this call.
    create_tool_dialog(window, DIALOG_FIND, d, "findShell", find_dialog_callback);
    d->form = XtVaCreateManagedWidget("findForm", xmFormWidgetClass, d->dialog, XmNverticalSpacing, 2, nullptr);
    d->range_label = create_dialog_label(d->form, "findRangeLabel");
    d->range_text = create_range_text(window, d->form, "findRangeText", 18);
    // The target text before its label: the form places children in order,
    // and the label takes its height from the text.
    d->target_text = create_dialog_text(d->form, "findTargetText", 18);
    d->target_label = create_dialog_label(d->form, "findTargetLabel");
    d->order_menu = create_option_menu(d->form, &d->order_pulldown, "findOrder");
    d->by_row = create_push_button(d->order_pulldown, "findOrderRowB", nullptr, nullptr);
    d->by_column = create_push_button(d->order_pulldown, "findOrderColB", nullptr, nullptr);
    d->numeric_menu = create_option_menu(d->form, &d->numeric_pulldown, "findNumeric");
    d->text_comparison = create_push_gadget(d->numeric_pulldown, "findNumericOffB", nullptr, nullptr);
    d->numeric_comparison = create_push_gadget(d->numeric_pulldown, "findNumericOnB", nullptr, nullptr);
    create_fold_toggles(window, d->form, &d->ignore_case, &d->ignore_accent);

    // Label and text depend on each other along different edges: the text begins where the label
    // ends, and the label takes its bottom from the text. Attaching the same edge both ways would
    // be a circular dependency, which a form cannot resolve.
    XtVaSetValues(d->range_label, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, d->range_text, nullptr);
    XtVaSetValues(d->range_text, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                  XmNleftWidget, d->range_label, nullptr);
    XtVaSetValues(d->target_label, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->range_text,
                  XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET,
                  XmNbottomWidget, d->target_text, nullptr);
    XtVaSetValues(d->target_text, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->range_text,
                  XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, d->range_text,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    stack_at_left(d->target_text, {d->order_menu, d->numeric_menu});
    XtVaSetValues(d->ignore_case, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->target_text,
                  XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 65, nullptr);
    // The left edge is copied from the toggle above, so the 65 stands in one place and both move
    // together.
    XtVaSetValues(d->ignore_accent, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->ignore_case,
                  XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, d->ignore_case, nullptr);
    return d;
}

// Label and text rows, every text under the first; the filter text
// stretched to the right; the toggles below one another at the left.
ExtractDialog* build_extract_dialog(WorkbookWindow* window) {
    auto* d = static_cast<ExtractDialog*>(QLcalloc(1, sizeof(ExtractDialog)));
    create_tool_dialog(window, DIALOG_EXTRACT, d, "extractShell", extract_dialog_callback);
    d->form = XtVaCreateManagedWidget("extractForm", xmFormWidgetClass, d->dialog, XmNverticalSpacing, 2, nullptr);
    static const char* const label_names[4] = {"extractRangeLabel", "extractKeyLabel", "extractDestLabel",
                                               "extractFilterLabel"};
    // Addresses of the record's fields, so that the loop can fill them by index. The two name
    // tables and d->labels follow the same order: range, key, destination, filter. A new row has
    // to go into all of them and into the loop's count.
    Widget* texts[4] = {&d->range_text, &d->key_text, &d->dest_text, &d->filter_text};
    Widget above = nullptr;
    for (int i = 0; i < 4; ++i) {
        static const char* const text_names[4] = {"extractRangeText", "extractKeyText", "extractDestText",
                                                  "extractFilterText"};
        // The first label goes first: its text hangs on it. The other texts
        // go before their labels, which take their height from them.
        if (i == 0) d->labels[i] = create_dialog_label(d->form, label_names[i]);
        // Indexes 0 to 2 hold cell addresses and get a range field; index 3, the filter, is free
        // text.
        Widget text = i < 3 ? create_range_text(window, d->form, text_names[i], 18)
                            : create_dialog_text(d->form, text_names[i], 18);
        if (i > 0) d->labels[i] = create_dialog_label(d->form, label_names[i]);
        *texts[i] = text;
        // Null on the first pass alone. At i = 2 it is the key text, so the destination text goes
        // under the key text and takes its left edge from the range text made at i = 0.
        if (above) {
            XtVaSetValues(text, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment,
                          XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, d->range_text, nullptr);
        } else {
            XtVaSetValues(text, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                          XmNleftWidget, d->labels[0], nullptr);
        }
        XtVaSetValues(d->labels[i], XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET,
                      XmNtopWidget, text, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, text,
                      nullptr);
        above = text;
    }
    XtVaSetValues(d->filter_text, XmNrightAttachment, XmATTACH_FORM, nullptr);
    d->numeric = create_toggle_gadget(d->form, "extractNumericB", nullptr, nullptr);
    create_fold_toggles(window, d->form, &d->ignore_case, &d->ignore_accent);
    // After the loop, above is the filter text, so the toggles begin under the last row.
    stack_at_left(above, {d->numeric, d->ignore_case, d->ignore_accent});
    return d;
}

// OK and Apply: a new search of the range from its start. Returns false
// when the dialog must stay up (a refused range or an error of the search).
bool start_find(WorkbookWindow* window) {
    FindDialog* d = find_dialog_of(window);
    RangeRef range;
    // A refused field returns before reset_search_state is reached, so the state of an earlier
    // search is not reset for it.
    if (!range_from_field(window, d->range_text, FIND_MSG, &range)) return false;
    SearchState* state = reset_search_state(window->workbook);
    if (!state) return false;
    state->range = range;
    // The state gets a copy of its own, since it is still read after this call, when the field's
    // string need not exist any more.
    state->criterion = QLstrdup(field_text(d->target_text).c_str());
    // Each menu is tested against one button, and any other choice gives the other value: without
    // the numeric button the kind is 0, and without the row button by_columns is 1.
    state->criterion_kind = option_menu_choice(d->numeric_menu) == d->numeric_comparison ? 1 : 0;
    state->backwards = 0;
    state->by_columns = option_menu_choice(d->order_menu) == d->by_row ? 0 : 1;
    state->sheet = state->row = state->column = 0;
    state->stop_at_end = 1;
    state->fold_case = toggle_on(d->ignore_case);
    state->fold_accents = toggle_on(d->ignore_accent);
    set_busy_cursor(window, 1);
    const int found = find_next_match(window->workbook, state);
    set_busy_cursor(window, 0);
    // Comes after the busy cursor is taken off, because the outcome may be an error dialog that
    // waits for the user.
    show_find_outcome(window, found, FIND_MSG);
    // A search that ran without a match also returns true: the message line has told the user, and
    // nothing in the fields was refused.
    return state->result != -1;
}

// OK and Apply: the rows of the source whose key cell matches, copied to
// the destination. False (after the report) for a refused field, and when
// the extract itself refused (it reports why).
bool run_extract(WorkbookWindow* window) {
    ExtractDialog* d = extract_dialog_of(window);
    RangeRef source, destination;
    // The fields are checked in the order source, key, destination, and the first one refused ends
    // the call. Nothing is copied until all three have passed.
    if (!range_from_field(window, d->range_text, EXTRACT_MSG, &source)) return false;
    // Only the key's column counts.
    const std::string key_text = field_text(d->key_text);
    int key_row = 0, key_column = 0;
    // A key typed as C7 gives the same extract as C1: key_row is filled in by the parser but not
    // passed on.
    if (!parse_cell_address(key_text.c_str(), &key_row, &key_column)) {
        report_dialog_error(window, EXTRACT_MSG, BAD_ADDRESS, key_text.c_str());
        return false;
    }
    if (!range_from_field(window, d->dest_text, EXTRACT_MSG, &destination)) return false;
    const std::string filter = field_text(d->filter_text);
    set_busy_cursor(window, 1);
    // Both orders are passed explicitly, so the toggles decide how letters compare here, even
    // where they differ from the workbook's own setting.
    const int copied = extract_rows(window->workbook, source, destination, key_column, toggle_on(d->numeric),
                                    filter.c_str(), 1,
                                    toggle_on(d->ignore_case) ? CASE_LOWER_EQUAL : CASE_LOWER_AFTER_UPPER,
                                    toggle_on(d->ignore_accent) ? ACCENT_EQUAL : ACCENT_BYTE_ORDER);
    set_busy_cursor(window, 0);
    // Zero rows copied still counts as done; a negative count is the refusal.
    return copied >= 0;
}

}  // namespace

// Works from the workbook's search state, so a search has to come first; without a state nothing
// is shown. A match moves the active view, a negative result brings up the state's message under
// the caller's title, and anything else gives the no-match line.
void show_find_outcome(WorkbookWindow* window, int found, int title_message) {
    SearchState* state = search_state(window->workbook);
    if (!state) return;
    if (found) {
        // Cleared before the view is looked at, so that an earlier no-match message does not stay
        // beside a hit.
        set_message_line(window, "");
        SheetView* view = window->active_view;
        if (!view) return;
        // The sheet is switched before the move, since goto_cell is given a row and a column but
        // no sheet.
        if (view->sheet != state->sheet) show_sheet_in_view(view, state->sheet);
        goto_cell(view, state->row, state->column);
    } else if (state->result < 0) {
        report_error(window->workbook, 50, REPORT_DIALOG, message_text(title_message), state->message, nullptr);
    } else {
        set_message_line(window, message_text(MSG_SEARCH_NO_MATCH));
    }
}

void open_find_dialog(WorkbookWindow* window) {
    if (!window) return;
    // 1.
    RangeRef range;
    // Without a used range there is nothing to search, so this returns before the selection is
    // cleared or a dialog built.
    if (!workbook_used_range(window->workbook, &range)) {
        report_dialog_error(window, FIND_MSG, NO_FIND, nullptr);
        return;
    }
    // 2.
    if (window->selection_active) {
        // Replaces the used range as a whole, and is copied out before clear_selection ends the
        // selection.
        range = window->selection;
        clear_selection(window);
    }
    // 3. Locked titles are not searched; a range inside them keeps the row
    // (column) after them.
    if (const SheetView* view = window->active_view) {
        const SheetPane& rows = view->title_rows_pane;
        const SheetPane& columns = view->title_columns_pane;
        // With title rows ending at row 2, a range of rows 0 to 9 becomes 3 to 9. Rows 1 to 2
        // become 3 to 2, which the check of row2 below turns into the single row 3. The starts
        // therefore have to be moved before the ends are compared with them.
        if (rows.in_use && range.row1 <= rows.last_row) range.row1 = rows.last_row + 1;
        if (columns.in_use && range.col1 <= columns.last_column)
            range.col1 = static_cast<uint16_t>(columns.last_column + 1);
        if (range.row2 < range.row1) range.row2 = range.row1;
        if (range.col2 < range.col1) range.col2 = range.col1;
    }
    // 4.
    FindDialog* d = find_dialog_of(window);
    if (!d) d = build_find_dialog(window);
    XtManageChild(d->dialog);
    // Set at every opening, so a range typed last time gives way to the new one, while the target
    // text, menus and toggles are left as they were.
    set_field_text(d->range_text, range_text(window->workbook, range, active_sheet(window)));
    // The range is already filled in, so typing starts in the target. This follows XtManageChild
    // because a widget in an unmanaged dialog cannot take the keyboard.
    set_keyboard_focus(d->target_text);
}

// Looks the record up again at each call and does nothing without one. start_find goes along as
// the action to run, its false result meaning that the dialog must stay up.
void find_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (auto* d = find_dialog_of(window))
        dispatch_tool_dialog(window, d->dialog, call_data, "Find Dialog", start_find);
}

// Needs no used range, unlike the find dialog. Only the source field is offered the selection; the
// key, destination and filter keep their text from the last opening.
void open_extract_dialog(WorkbookWindow* window) {
    if (!window) return;
    ExtractDialog* d = extract_dialog_of(window);
    if (!d) d = build_extract_dialog(window);
    take_selection_into(window, d->range_text);
    XtManageChild(d->dialog);
}

void extract_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (auto* d = extract_dialog_of(window))
        dispatch_tool_dialog(window, d->dialog, call_data, "Extract Dialog", run_extract);
}

// The window comes as client data, and a null one is turned away by open_find_dialog itself.
void find_entry_callback(Widget, XtPointer client_data, XtPointer) {
    open_find_dialog(static_cast<WorkbookWindow*>(client_data));
}

void extract_entry_callback(Widget, XtPointer client_data, XtPointer) {
    open_extract_dialog(static_cast<WorkbookWindow*>(client_data));
}
