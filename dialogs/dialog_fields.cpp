#include "dialogs/dialog_fields.h"

#include <Xm/SelectioB.h>
#include <Xm/TextF.h>

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/view.h"

Widget create_work_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback) {
    Widget* holder = create_prompt_dialog(window->shell, name, callback, window);
    Widget dialog = *holder;
    QLfree(holder);
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    return dialog;
}

int dialog_reason(XtPointer call_data) {
    return call_data ? static_cast<XmAnyCallbackStruct*>(call_data)->reason : 0;
}

std::string field_text(Widget field) { return widget_text(field); }

void set_field_text(Widget field, const char* text, bool insertion_at_end) {
    if (!field) return;
    set_widget_text(field, text);
    XmTextFieldSetInsertionPosition(field, insertion_at_end ? XmTextFieldGetLastPosition(field) : 0);
}

void free_dialog_record(WorkbookWindow* window, int slot) {
    if (!window) return;
    QLfree(window->dialogs[slot]);
    window->dialogs[slot] = nullptr;
}

int active_sheet(const WorkbookWindow* window) {
    return window && window->active_view && window->active_view->sheet > 0 ? window->active_view->sheet : 1;
}

namespace {

// Every record in a slot is live, its first word its dialog: the one of the
// dialog being destroyed goes.
void forget_dialog_record(Widget dialog, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    for (void*& record : window->dialogs) {
        if (record && *static_cast<Widget*>(record) == dialog) {
            QLfree(record);
            record = nullptr;
        }
    }
}

}  // namespace

void free_record_with_dialog(WorkbookWindow* window, Widget dialog) {
    XtAddCallback(dialog, XmNdestroyCallback, forget_dialog_record, window);
}
