/*
 * Runs two toggle dialogs that share one pattern: an open function builds the record on first use,
 * keeps it in a slot of the window, shows the dialog and fills its toggles from the current
 * settings. The dialog's callback passes a store function to settings_dialog_reply, and that
 * function reads the toggles back. The display dialog works on separate switches held in the
 * window, the copy dialog on one bit mask held per workbook. In both, a toggle's index alone ties
 * it to its setting, so names, switches and bits must stay in the same order.
 */
#include "dialogs/displaydialog.h"

#include <Xm/RowColumn.h>

#include "dialogs/settings_dialog_parts.h"
#include "model/qlalloc.h"
#include "model/wb_options.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// Null for a null window and also while the slot is empty, which is how the open, fill and
// callback functions learn that the dialog has not been built yet.
DisplayOptionsDialog* display_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<DisplayOptionsDialog*>(window->dialogs[DIALOG_DISPLAY_OPTIONS]) : nullptr;
}

CopyOptionsDialog* copy_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<CopyOptionsDialog*>(window->dialogs[DIALOG_COPY_OPTIONS]) : nullptr;
}

// The window's switch of each display toggle.
int32_t* display_switch(WorkbookWindow* window, int toggle) {
    // Built anew on each call because it holds addresses inside this particular window. The order
    // must match the names in create_display_options_dialog: index 2 is editLineOn here and
    // "dispoptsEditB" there. The index is not checked, so callers stay below
    // DISPLAY_OPTION_TOGGLES.
    int32_t* const switches[DISPLAY_OPTION_TOGGLES] = {&window->menuOn,          &window->toolbarOn,
                                                       &window->editLineOn,      &window->rowColButtonsOn,
                                                       &window->tabsOn,          &window->messageLineOn};
    return switches[toggle];
}

// A column of toggles in a row-column named form.
Widget create_toggle_column(Widget dialog, const char* form, const char* const* names, int count, Widget* toggles) {
    Widget column = XtVaCreateManagedWidget(form, xmRowColumnWidgetClass, dialog, XmNorientation, XmVERTICAL,
                                            XmNnumColumns, 1, nullptr);
    // The caller's array receives the widgets in the order of the names, so later code finds a
    // toggle by index and never by name.
    for (int i = 0; i < count; ++i) toggles[i] = create_toggle_gadget(column, names[i], nullptr, nullptr);
    return column;
}

// Needs a built dialog, since the record is used unchecked; display_options_callback makes sure of
// it. All switches are written first and applied together by one call afterwards.
void store_display_options(WorkbookWindow* window) {
    DisplayOptionsDialog* d = display_dialog_of(window);
    for (int i = 0; i < DISPLAY_OPTION_TOGGLES; ++i) *display_switch(window, i) = toggle_state(d->toggles[i]);
    apply_display_options(window->workbook, 0, 1);
}

void store_copy_options(WorkbookWindow* window) {
    CopyOptionsDialog* d = copy_dialog_of(window);
    // The mask starts empty, so a toggle that is off clears its bit. With only the first and third
    // toggles on, the result is COPY_FORMATS | COPY_JUSTIFICATION.
    int mask = 0;
    for (int i = 0; i < COPY_OPTION_TOGGLES; ++i)
        if (toggle_state(d->toggles[i])) mask |= COPY_OPTION_BITS[i];
    set_copy_options(window->workbook, mask);
}

}  // namespace

// Runs parallel to the names in create_copy_options_dialog; reordering one without the other would
// store a toggle under the wrong attribute.
const int COPY_OPTION_BITS[COPY_OPTION_TOGGLES] = {COPY_FORMATS, COPY_FONTS, COPY_JUSTIFICATION, COPY_COLORS};

// ---- display options ----

void create_display_options_dialog(WorkbookWindow* window) {
    auto* d = static_cast<DisplayOptionsDialog*>(QLcalloc(1, sizeof(DisplayOptionsDialog)));
    window->dialogs[DIALOG_DISPLAY_OPTIONS] = d;
    d->dialog = create_settings_dialog(window, "dispoptsShell", display_options_callback, d);
    static const char* const names[DISPLAY_OPTION_TOGGLES] = {"dispoptsMenuB",    "dispoptsToolbarB",
                                                              "dispoptsEditB",    "dispoptsRCTitleB",
                                                              "dispoptsTabsB",    "dispoptsMessageB"};
    Widget form = create_toggle_column(d->dialog, "dispoptsForm", names, DISPLAY_OPTION_TOGGLES, d->toggles);
    // Tight packing lets each toggle keep its own height; the copy dialog's column packing gives
    // all its toggles the size of the largest.
    XtVaSetValues(form, XmNpacking, XmPACK_TIGHT, nullptr);
}

void open_display_options_dialog(WorkbookWindow* window) {
    if (!window) return;
    // Creation fills the slot, so the second lookup below finds the record.
    if (!display_dialog_of(window)) create_display_options_dialog(window);
    XtManageChild(display_dialog_of(window)->dialog);
    // Filled on each opening, not just the first, so toggles left changed but not stored do not
    // reappear.
    fill_display_options_dialog(window);
}

void fill_display_options_dialog(WorkbookWindow* window) {
    DisplayOptionsDialog* d = display_dialog_of(window);
    if (!d) return;
    for (int i = 0; i < DISPLAY_OPTION_TOGGLES; ++i) set_toggle_state(d->toggles[i], *display_switch(window, i));
}

void display_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (DisplayOptionsDialog* d = display_dialog_of(window))
        settings_dialog_reply(window, d->dialog, call_data, store_display_options, "Display Options Dialog");
}

// ---- copy options ----

void create_copy_options_dialog(WorkbookWindow* window) {
    auto* d = static_cast<CopyOptionsDialog*>(QLcalloc(1, sizeof(CopyOptionsDialog)));
    window->dialogs[DIALOG_COPY_OPTIONS] = d;
    d->dialog = create_settings_dialog(window, "cpoptsShell", copy_options_callback, d);
    static const char* const names[COPY_OPTION_TOGGLES] = {"cpoptsFmtB", "cpoptsFntB", "cpoptsJstB", "cpoptsColB"};
    Widget form = create_toggle_column(d->dialog, "cpoptsForm", names, COPY_OPTION_TOGGLES, d->toggles);
    XtVaSetValues(form, XmNpacking, XmPACK_COLUMN, nullptr);
}

void open_copy_options_dialog(WorkbookWindow* window) {
    if (!window) return;
    if (!copy_dialog_of(window)) create_copy_options_dialog(window);
    XtManageChild(copy_dialog_of(window)->dialog);
    fill_copy_options_dialog(window);
}

void fill_copy_options_dialog(WorkbookWindow* window) {
    CopyOptionsDialog* d = copy_dialog_of(window);
    if (!d) return;
    const int mask = copy_options(window->workbook);
    // The masked bit itself is passed, so "on" is any nonzero value and not necessarily 1.
    for (int i = 0; i < COPY_OPTION_TOGGLES; ++i) set_toggle_state(d->toggles[i], mask & COPY_OPTION_BITS[i]);
}

void copy_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (CopyOptionsDialog* d = copy_dialog_of(window))
        settings_dialog_reply(window, d->dialog, call_data, store_copy_options, "Copy Options Dialog");
}

void display_options_entry(Widget, XtPointer client_data, XtPointer) {
    open_display_options_dialog(static_cast<WorkbookWindow*>(client_data));
}

void copy_options_entry(Widget, XtPointer client_data, XtPointer) {
    open_copy_options_dialog(static_cast<WorkbookWindow*>(client_data));
}
