// What the attribute dialogs share: the buttons' answer, the source cell,
// and form attachments that stack widgets.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"

struct WorkbookWindow;

// Attaches the widget below another (to the form's top without one), and
// to the form's right edge.
void attach_below(Widget widget, Widget above);
void attach_right(Widget widget);
// The first cell of the range a cell dialog acts on (the selection's first
// corner, else the active view's cursor cell): its own attributes, unset
// ones 0. False without an active view.
struct CellAttributes;
bool source_cell_attributes(WorkbookWindow* window, CellAttributes* attributes);

// The buttons of a dialog record (its dialog widget first): OK and Apply
// store, OK and Cancel close, Help shows the topic.
template <typename Record>
void answer_dialog(WorkbookWindow* window, Record* record, XtPointer call_data,
                   void (*store)(WorkbookWindow*, Record*), const char* topic) {
    if (!record) return;
    const int reason = dialog_reason(call_data);
    if (reason == XmCR_OK || reason == XmCR_APPLY) store(window, record);
    if (reason == XmCR_OK || reason == XmCR_CANCEL) XtUnmanageChild(record->dialog);
    if (reason == XmCR_HELP) show_help_topic(window, topic);
}
