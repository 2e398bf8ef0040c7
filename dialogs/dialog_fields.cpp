#include "dialogs/dialog_fields.h"

#include <Xm/TextF.h>

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/view.h"

int dialog_reason(XtPointer call_data) {
    return call_data ? static_cast<XmAnyCallbackStruct*>(call_data)->reason : 0;
}

std::string field_text(Widget field) {
    char* text = field ? XmTextFieldGetString(field) : nullptr;
    std::string copy = text ? text : "";
    XtFree(text);
    return copy;
}

void set_field_text(Widget field, const char* text, bool insertion_at_end) {
    if (!field) return;
    XmTextFieldSetString(field, const_cast<char*>(text ? text : ""));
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
