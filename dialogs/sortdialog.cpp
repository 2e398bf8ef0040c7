/*
 * Runs the sort dialog of a window, from the menu entry to the call of the sort engine. The first
 * opening builds the widgets and keeps their record in the window's sort slot; later openings find
 * it there and only refresh the range and the collation menus. OK and Apply go through the shared
 * tool dialog dispatcher to run_sort, which reads the fields, packs the keys into a request and
 * reports whether the dialog may close. Widgets are the only store of the user's input, so nothing
 * typed is lost after a refusal.
 */
#include "dialogs/sortdialog.h"

#include <Xm/Form.h>
#include <Xm/ToggleBG.h>

#include <string>

#include "dialogs/tool_dialog.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "window/motif-util.h"

namespace {

// Null until the dialog has been built, which is how open_sort_dialog knows that it has to build
// it.
SortDialog* sort_dialog_of(WorkbookWindow* window) { return static_cast<SortDialog*>(window->dialogs[DIALOG_SORT]); }

// Range and its text in the first row; below, a row per key: label, text
// under the range text, Descending toggle; then Update References and the
// two collation menus.
SortDialog* build_sort_dialog(WorkbookWindow* window) {
    // Zeroed memory, so each widget field is null until it is created. The next call writes the
    // dialog into the first field and puts the record into the window's slot.
    auto* d = static_cast<SortDialog*>(QLcalloc(1, sizeof(SortDialog)));
    create_tool_dialog(window, DIALOG_SORT, d, "sortShell", sort_dialog_callback);
    d->form = XtVaCreateManagedWidget("sortForm", xmFormWidgetClass, d->dialog, XmNverticalSpacing, 2, nullptr);
    d->range_label = create_dialog_label(d->form, "sortRangeLabel");
    d->range_text = create_range_text(window, d->form, "sortRangeText", 10);
    XtVaSetValues(d->range_label, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, d->range_text, nullptr);
    XtVaSetValues(d->range_text, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                  XmNleftWidget, d->range_label, nullptr);
    Widget above = d->range_text;
    for (int i = 0; i < SORT_MAX_KEYS; ++i) {
        // Names count from 1 while the array counts from 0: keys[0] gets sortKey1Text and
        // sortKey1Label.
        const std::string stem = "sortKey" + std::to_string(i + 1);
        SortKeyRow& key = d->keys[i];
        // The text before its label: the form places children in order, and
        // the label takes its height from the text.
        key.text = create_range_text(window, d->form, (stem + "Text").c_str(), 10);
        key.label = create_dialog_label(d->form, (stem + "Label").c_str());
        d->descending[i] = create_toggle_gadget(d->form, "sortOrderDescendingB", nullptr, nullptr);
        // The left edge is tied to the left edge of the range text, not to the key's own label, so
        // the fields line up in one column however long the labels are.
        XtVaSetValues(key.text, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment,
                      XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, d->range_text, nullptr);
        XtVaSetValues(key.label, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET,
                      XmNtopWidget, key.text, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget,
                      key.text, nullptr);
        XtVaSetValues(d->descending[i], XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, key.text,
                      XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, key.text, XmNbottomAttachment,
                      XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, key.text, nullptr);
        above = key.text;
    }
    d->update = create_toggle_gadget(d->form, "sortUpdateB", nullptr, nullptr);
    // Set at build time only. Opening the dialog again doesn't touch it, so a user who clears it
    // finds it cleared the next time.
    XmToggleButtonGadgetSetState(d->update, True, False);
    build_case_order_menu(&d->case_order, d->form, "caseOrder", nullptr, nullptr);
    build_accent_order_menu(&d->accent_order, d->form, "accentOrder", nullptr, nullptr);
    stack_at_left(above, {d->update, d->case_order.option_menu, d->accent_order.option_menu});
    return d;
}

// OK and Apply. False (after the report) when a field is refused or the
// sort itself refused (it reports why).
bool run_sort(WorkbookWindow* window) {
    SortDialog* d = sort_dialog_of(window);
    // 1.
    RangeRef range;
    if (!range_from_field(window, d->range_text, 0, &range, true)) return false;
    // 2-4. The engine ends its key list at the first unused key, so the keys
    // given go first, in order, each with its own direction: Key 3 counts
    // even when Key 2 is empty.
    int32_t columns[SORT_MAX_KEYS];
    uint32_t ascending[SORT_MAX_KEYS];
    int used = 0;
    for (int i = 0; i < SORT_MAX_KEYS; ++i) {
        const std::string key = field_text(d->keys[i].text);
        // Only the later keys may be left out; the text of the first goes to the address parser
        // even when it is empty.
        if (i > 0 && key.empty()) continue;
        int row = 0, column = 0;
        // A key is typed as a cell address, but only its column goes into the request; the row is
        // parsed and dropped.
        if (!parse_cell_address(key.c_str(), &row, &column)) {
            report_dialog_error(window, 0, BAD_ADDRESS, key.c_str());
            return false;
        }
        columns[used] = column;
        // The toggle says descending and the array says ascending, so the state is turned round
        // here.
        ascending[used] = XmToggleButtonGadgetGetState(d->descending[i]) ? 0 : 1;
        ++used;
    }
    // With only Key 1 and Key 3 filled, used is 2: their columns stand in slots 0 and 1, and the
    // slots from 2 on get -1, which ends the list.
    for (int i = used; i < SORT_MAX_KEYS; ++i) {
        columns[i] = -1;
        ascending[i] = 1;
    }
    // 5-7.
    SortRequest request = {};
    request.workbook = window->workbook;
    request.range = range;
    // The request only points at the two local arrays, so they have to stay in scope until
    // sort_range has returned.
    request.key_columns = columns;
    request.ascending = ascending;
    const int case_shown = case_order_menu_choice(d->case_order, option_menu_choice(d->case_order.option_menu));
    const int accent_shown =
        accent_order_menu_choice(d->accent_order, option_menu_choice(d->accent_order.option_menu));
    // A negative choice means that the menu gave no order; the workbook's own setting is used
    // instead. The choice travels in the request, and this function doesn't write it back to the
    // workbook.
    request.case_order = case_shown >= 0 ? case_shown : case_order(window->workbook);
    request.accent_order = accent_shown >= 0 ? accent_shown : accent_order(window->workbook);
    request.update_references = XmToggleButtonGadgetGetState(d->update) ? 1 : 0;
    request.record_undo = 1;
    // The fields are all checked before this point, so no early return can leave the busy cursor
    // on.
    set_busy_cursor(window, 1);
    const int sorted = sort_range(request);
    set_busy_cursor(window, 0);
    return sorted != 0;
}

}  // namespace

void open_sort_dialog(WorkbookWindow* window) {
    if (!window) return;
    SortDialog* d = sort_dialog_of(window);
    if (!d) d = build_sort_dialog(window);
    // Without an active selection the range field keeps its earlier text.
    take_selection_into(window, d->range_text);
    // Set from the workbook on each opening, so an order picked for one sort isn't carried over to
    // the next time the dialog is opened.
    set_case_order_menu(d->case_order.option_menu, d->case_order, case_order(window->workbook));
    set_accent_order_menu(d->accent_order.option_menu, d->accent_order, accent_order(window->workbook));
    XtManageChild(d->dialog);
}

void sort_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (auto* d = sort_dialog_of(window))
        dispatch_tool_dialog(window, d->dialog, call_data, "Sort Dialog", run_sort);
}

void sort_entry_callback(Widget, XtPointer client_data, XtPointer) {
    open_sort_dialog(static_cast<WorkbookWindow*>(client_data));
}
