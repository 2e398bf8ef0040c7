/*
 * Shows a workbook's recalculation settings in a dialog and writes them back on OK or Apply. The
 * dialog is built at the window's first request and kept in its slot DIALOG_RECALC_OPTIONS; later
 * openings reuse it and refill it from the workbook. Between opening and OK the user's choices
 * live just in the widgets. The buttons reach recalc_options_callback, which hands
 * store_recalc_options to the shared tool dialog dispatcher, and its result tells whether the
 * settings were accepted.
 */
#include "dialogs/recalcdialog.h"

#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ToggleBG.h>

#include "dialogs/tool_dialog.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/wb_options.h"
#include "window/motif-util.h"

namespace {

// Null until the dialog has been built for this window, so callers outside the build path test the
// result.
RecalcOptionsDialog* recalc_dialog_of(WorkbookWindow* window) {
    return static_cast<RecalcOptionsDialog*>(window->dialogs[DIALOG_RECALC_OPTIONS]);
}

// The shell comes first because d->dialog is the parent of the form. The menu buttons and the
// toggle get no callbacks: their state is read when the settings are stored.
RecalcOptionsDialog* build_recalc_options_dialog(WorkbookWindow* window) {
    auto* d = static_cast<RecalcOptionsDialog*>(QLcalloc(1, sizeof(RecalcOptionsDialog)));
    create_tool_dialog(window, DIALOG_RECALC_OPTIONS, d, "recoptsShell", recalc_options_callback);
    d->form = XtVaCreateManagedWidget("recoptsForm", xmRowColumnWidgetClass, d->dialog, XmNorientation, XmVERTICAL,
                                      XmNnumColumns, 1, XmNpacking, XmPACK_TIGHT, nullptr);
    d->mode_menu = create_option_menu(d->form, &d->mode_pulldown, "recoptsMode");
    d->automatic = create_push_gadget(d->mode_pulldown, "recoptsAutoB", nullptr, nullptr);
    d->manual = create_push_gadget(d->mode_pulldown, "recoptsManB", nullptr, nullptr);
    d->method_menu = create_option_menu(d->form, &d->method_pulldown, "recoptsMeth");
    d->as_needed = create_push_gadget(d->method_pulldown, "recoptsAsNeededB", nullptr, nullptr);
    d->foreground = create_push_gadget(d->method_pulldown, "recoptsFgB", nullptr, nullptr);
    d->constraints = create_toggle_gadget(d->form, "recoptsConstraintB", nullptr, nullptr);
    d->iteration_limit = XtVaCreateManagedWidget("recoptsIlimitS", xmScaleWidgetClass, d->form, XmNorientation,
                                                 XmHORIZONTAL, XmNminimum, 0, XmNmaximum, 100, XmNscaleMultiple, 1,
                                                 XmNshowValue, True, nullptr);
    return d;
}

// OK and Apply: false when the method was refused (the dialog stays up).
bool store_recalc_options(WorkbookWindow* window) {
    RecalcOptionsDialog* d = recalc_dialog_of(window);
    const int workbook = window->workbook;
    // 1.
    set_recalc_mode(workbook, option_menu_choice(d->mode_menu) == d->manual ? 1 : 0);
    // A choice other than As Needed counts as method 1, just as a mode choice other than Manual
    // counts as 0.
    set_recalc_method(workbook, option_menu_choice(d->method_menu) == d->as_needed ? 0 : 1);
    set_constraint_checking(workbook, XmToggleButtonGadgetGetState(d->constraints) ? 1 : 0);
    int limit = 0;
    XmScaleGetValue(d->iteration_limit, &limit);
    set_iteration_limit(workbook, limit);
    // 2. Evaluating only what is shown cannot iterate or check constraints.
    if (recalc_method(workbook) == 0 && (iteration_limit(workbook) > 0 || constraint_checking(workbook))) {
        // When both conflicts hold, the message about constraint checking is the one shown.
        const int message = constraint_checking(workbook) ? NO_CC_W_AS_NEED : NO_IT_W_AS_NEED;
        report_error(workbook, 1000, REPORT_DIALOG, message_text(RECALC_OPTIONS_MSG), message, nullptr);
        // Sends the queued X requests now instead of when the event loop next runs.
        XFlush(XtDisplay(d->dialog));
        set_recalc_method(workbook, 1);
        set_option_menu_choice(d->method_menu, d->foreground);
        return false;
    }
    return true;
}

}  // namespace

void open_recalc_options_dialog(WorkbookWindow* window) {
    if (!window) return;
    RecalcOptionsDialog* d = recalc_dialog_of(window);
    if (!d) d = build_recalc_options_dialog(window);
    XtManageChild(d->dialog);
    // Refilling at each opening drops choices left in the widgets by an earlier Cancel.
    fill_recalc_options_dialog(window);
}

void fill_recalc_options_dialog(WorkbookWindow* window) {
    RecalcOptionsDialog* d = window ? recalc_dialog_of(window) : nullptr;
    if (!d) return;
    const int workbook = window->workbook;
    const int mode = recalc_mode(workbook), method = recalc_method(workbook);
    // A mode or method other than 0 or 1 has no button, so its menu keeps the choice it had.
    if (mode == 0 || mode == 1) set_option_menu_choice(d->mode_menu, mode ? d->manual : d->automatic);
    if (method == 0 || method == 1) set_option_menu_choice(d->method_menu, method ? d->foreground : d->as_needed);
    // The last False keeps the toggle from calling value-changed callbacks.
    XmToggleButtonGadgetSetState(d->constraints, constraint_checking(workbook) ? True : False, False);
    const int limit = iteration_limit(workbook);
    // The scale takes 0 to 100, so a stored limit of 250 is shown as 100 and -5 as 0.
    XmScaleSetValue(d->iteration_limit, limit < 0 ? 0 : limit > 100 ? 100 : limit);
}

void recalc_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (auto* d = recalc_dialog_of(window))
        dispatch_tool_dialog(window, d->dialog, call_data, "Recalc Options Dialog", store_recalc_options);
}

void recalc_options_entry_callback(Widget, XtPointer client_data, XtPointer) {
    open_recalc_options_dialog(static_cast<WorkbookWindow*>(client_data));
}
