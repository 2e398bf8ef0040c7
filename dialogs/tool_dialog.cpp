/*
 * Supplies the frame, the fields and the button handling that the tool dialogs have in common.
 * Each dialog keeps one record in a slot of its window, and the widgets in it are read when a
 * button is pressed. The dispatcher calls the dialog's apply function, which reads its fields
 * through the helpers here and returns false after reporting a refusal.
 */
#include "dialogs/tool_dialog.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include "dialogs/helpbrowser.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "window/selection.h"
#include "window/view.h"

// The record must have a Widget as its first member, because the dialog is written through the
// record's own address. The slot is filled before the freeing is arranged, since that step empties
// the slot as well.
Widget create_tool_dialog(WorkbookWindow* window, DialogSlot slot, void* record, const char* name,
                          XtCallbackProc callback) {
    Widget dialog = create_work_dialog(window, name, callback);
    *static_cast<Widget*>(record) = dialog;
    window->dialogs[slot] = record;
    free_record_with_dialog(window, dialog);
    return dialog;
}

Widget create_dialog_label(Widget parent, const char* name) {
    return XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, nullptr);
}

Widget create_dialog_text(Widget parent, const char* name, int columns) {
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNcolumns, columns, nullptr);
}

Widget create_range_text(WorkbookWindow* window, Widget parent, const char* name, int columns) {
    Widget field = create_dialog_text(parent, name, columns);
    // Overriding merges the table into the field's translations, so bindings that it doesn't
    // mention keep working.
    if (window->replace_range_translations) XtOverrideTranslations(field, window->replace_range_translations);
    return field;
}

bool range_from_field(WorkbookWindow* window, Widget field, int title_message, RangeRef* range, bool one_sheet) {
    const std::string text = field_text(field);
    // Parsing comes first because the sheet comparison reads its result. A range across sheets is
    // refused after it has been filled in, so callers may use it only when the answer is true.
    if (parse_range_or_name(window->workbook, text.c_str(), active_sheet(window), range) &&
        (!one_sheet || range_sheet1(*range) == range_sheet2(*range)))
        return true;
    report_dialog_error(window, title_message, BAD_RANGE, text.c_str());
    return false;
}

Widget stack_at_left(Widget above, std::initializer_list<Widget> children) {
    // Each child hangs under the one before it, so the order of the list is the order on screen.
    // An empty list gives back the starting widget.
    for (Widget child : children) {
        XtVaSetValues(child, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNleftAttachment,
                      XmATTACH_FORM, nullptr);
        above = child;
    }
    return above;
}

void report_dialog_error(WorkbookWindow* window, int title_message, int message, const char* detail) {
    report_error(window->workbook, 50, REPORT_DIALOG, title_message ? message_text(title_message) : "", message,
                 detail);
}

int take_selection_into(WorkbookWindow* window, Widget field) {
    if (!window->selection_active) return 0;
    // The text is made from the live selection, so clearing has to come last.
    const char* text = range_text(window->workbook, window->selection, active_sheet(window));
    set_field_text(field, text);
    clear_selection(window);
    return 1;
}

void dispatch_tool_dialog(WorkbookWindow* window, Widget dialog, XtPointer call_data, const char* help_topic,
                          bool (*apply)(WorkbookWindow* window)) {
    switch (dialog_reason(call_data)) {
        case XmCR_HELP: show_help_topic(window, help_topic); break;
        case XmCR_CANCEL: XtUnmanageChild(dialog); break;
        case XmCR_OK:
            if (apply(window)) XtUnmanageChild(dialog);
            break;
        case XmCR_APPLY: apply(window); break;
        default: break;
    }
}
