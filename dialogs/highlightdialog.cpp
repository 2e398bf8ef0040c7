/*
 * Lets the user edit three highlight settings of a workbook, each a switch with two colours.
 * Opening builds the dialog if the window has none, keeps it in the window's dialog slot and
 * refills its rows from the workbook. Replies go through the shared settings handler, which is
 * given the function that writes the rows back and repaints.
 */
#include "dialogs/highlightdialog.h"

#include <Xm/RowColumn.h>

#include "dialogs/settings_dialog_parts.h"
#include "model/qlalloc.h"
#include "model/wb_options.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"

namespace {

// Null for a null window or while the slot is empty, which is how the functions below tell that no
// dialog has been built.
HighlightOptionsDialog* highlight_dialog_of(WorkbookWindow* window) {
    return window ? static_cast<HighlightOptionsDialog*>(window->dialogs[DIALOG_HIGHLIGHT_OPTIONS]) : nullptr;
}

using HighlightGetter = void (*)(int, int*, int*, int*);
using HighlightSetter = int (*)(int, int, int, int);
// Entry i serves dialog row i, as do entry i of the setters and of the widget names in stems, so
// the three orders must agree.
const HighlightGetter HIGHLIGHT_GETTERS[HIGHLIGHT_ROWS] = {error_highlight, negative_highlight,
                                                          constraint_highlight};
const HighlightSetter HIGHLIGHT_SETTERS[HIGHLIGHT_ROWS] = {set_error_highlight, set_negative_highlight,
                                                          set_constraint_highlight};

int shown_color(const ColorMenu& menu) { return color_menu_choice(&menu, option_menu_choice(menu.option_menu)); }

// Needs a built dialog; highlight_options_callback checks for one before passing this function on.
void store_highlight_options(WorkbookWindow* window) {
    HighlightOptionsDialog* d = highlight_dialog_of(window);
    for (int i = 0; i < HIGHLIGHT_ROWS; ++i) {
        const HighlightRow& row = d->rows[i];
        HIGHLIGHT_SETTERS[i](window->workbook, toggle_state(row.toggle), shown_color(row.foreground),
                             shown_color(row.background));
    }
    repaint_workbook(window->workbook);
}

}  // namespace

void create_highlight_options_dialog(WorkbookWindow* window) {
    auto* d = static_cast<HighlightOptionsDialog*>(QLcalloc(1, sizeof(HighlightOptionsDialog)));
    window->dialogs[DIALOG_HIGHLIGHT_OPTIONS] = d;
    d->dialog = create_settings_dialog(window, "hloptsShell", highlight_options_callback, d);
    // With horizontal orientation and column packing, Motif takes XmNnumColumns as the number of
    // rows, so the widgets must be created row by row.
    Widget form = XtVaCreateManagedWidget("hloptsForm", xmRowColumnWidgetClass, d->dialog, XmNorientation,
                                          XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNnumColumns, HIGHLIGHT_ROWS,
                                          nullptr);
    static const char* const stems[HIGHLIGHT_ROWS][3] = {
        {"hloptsErrorB", "hloptsErrorFgColor", "hloptsErrorBgColor"},
        {"hloptsNegB", "hloptsNegFgColor", "hloptsNegBgColor"},
        {"hloptsConstraintB", "hloptsConstraintFgColor", "hloptsConstraintBgColor"},
    };
    for (int i = 0; i < HIGHLIGHT_ROWS; ++i) {
        HighlightRow& row = d->rows[i];
        row.toggle = create_toggle_gadget(form, stems[i][0], nullptr, nullptr);
        build_color_menu(window, &row.foreground, form, 0, stems[i][1], nullptr, nullptr);
        build_color_menu(window, &row.background, form, 0, stems[i][2], nullptr, nullptr);
    }
}

void open_highlight_options_dialog(WorkbookWindow* window) {
    if (!window) return;
    if (!highlight_dialog_of(window)) create_highlight_options_dialog(window);
    XtManageChild(highlight_dialog_of(window)->dialog);
    // Filled on each opening, so the dialog shows the workbook's present settings rather than
    // edits left over from before.
    fill_highlight_options_dialog(window);
}

void fill_highlight_options_dialog(WorkbookWindow* window) {
    HighlightOptionsDialog* d = highlight_dialog_of(window);
    if (!d) return;
    for (int i = 0; i < HIGHLIGHT_ROWS; ++i) {
        int on = 0, foreground = 0, background = 0;
        HIGHLIGHT_GETTERS[i](window->workbook, &on, &foreground, &background);
        HighlightRow& row = d->rows[i];
        set_toggle_state(row.toggle, on);
        set_color_menu(&row.foreground, foreground);
        set_color_menu(&row.background, background);
    }
}

// The client data must be the window; a reply is dropped when it has no dialog.
void highlight_options_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (HighlightOptionsDialog* d = highlight_dialog_of(window))
        settings_dialog_reply(window, d->dialog, call_data, store_highlight_options, "Highlight Options Dialog");
}

void highlight_options_entry(Widget, XtPointer client_data, XtPointer) {
    open_highlight_options_dialog(static_cast<WorkbookWindow*>(client_data));
}
