/*
 * Gives the attribute dialogs their vertical stacking and the attributes they start from. The
 * source cell is the first corner of the range the action applies to.
 */
#include "dialogs/work_dialog.h"

#include <Xm/Form.h>
#include <Xm/SelectioB.h>

#include "model/cell_prop.h"
#include "model/qlalloc.h"
#include "model/range_util.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/toolbar.h"
#include "window/view.h"

// A null widget above marks the first of a stack, so callers can loop without a special case.
void attach_below(Widget widget, Widget above) {
    if (above)
        XtVaSetValues(widget, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, nullptr);
    else
        XtVaSetValues(widget, XmNtopAttachment, XmATTACH_FORM, nullptr);
}

void attach_right(Widget widget) { XtVaSetValues(widget, XmNrightAttachment, XmATTACH_FORM, nullptr); }

bool source_cell_attributes(WorkbookWindow* window, CellAttributes* attributes) {
    *attributes = CellAttributes{};
    RangeRef range;
    // The attributes are already zeroed here, so a false answer still leaves defined values
    // behind.
    if (!window || !window->active_view || !action_range(window, &range)) return false;
    cell_attributes(window->workbook, range_sheet1(range), range.row1, range.col1, attributes);
    return true;
}
