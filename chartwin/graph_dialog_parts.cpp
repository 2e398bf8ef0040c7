/*
 * Holds the steps that the dialogs of a graph window share, from construction to closing. A dialog
 * starts from create_graph_dialog, fills its forms from top to bottom with place_in_form and the
 * field and menu builders, and calls graph_dialog_stored once its values are in the graph. A
 * window ends in two stages: close_graph_dialogs works through the records in the window's slots,
 * and free_graph_dialogs releases them and empties the slots, so closing has to come first.
 */
#include "chartwin/graph_dialog_parts.h"

#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <cstdio>

#include "chartwin/axis_dialog.h"
#include "chartwin/graph_dataset_dialog.h"
#include "chartwin/graph_options_dialog.h"
#include "chartwin/graph_window.h"
#include "chartwin/rotation_dialog.h"
#include "dialogs/attribute_menus.h"
#include "dialogs/helpbrowser.h"
#include "dialogs/work_dialog.h"
#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"

constexpr int GRAPH_COLOR_LIMIT = 31;

Widget create_graph_dialog(GraphWindow* graph_window, const char* name, XtCallbackProc callback,
                           XtPointer client_data) {
    // The prompt dialog comes back in an allocated cell. The widget is copied out and the cell
    // alone is freed; the dialog lives on.
    Widget* holder = create_prompt_dialog(graph_window->shell, name, callback, client_data);
    Widget dialog = *holder;
    QLfree(holder);
    // The prompt's own text and label are unmanaged, not destroyed, which gives their space to the
    // body each dialog adds.
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    return dialog;
}

int graph_window_workbook(const GraphWindow* graph_window) {
    return graph_window && graph_window->owner ? graph_window->owner->workbook : 0;
}

std::string text_widget_string(Widget text) { return widget_text(text); }

void set_text_widget_string(Widget text, const char* value) {
    if (!text) return;
    set_widget_text(text, value);
    // The position is taken after the new text is set; asked for earlier, it would be the end of
    // the old text.
    XmTextSetInsertionPosition(text, XmTextGetLastPosition(text));
}

// The window is marked modified even when it defers redrawing, so a deferred change still counts
// as unsaved.
void graph_dialog_stored(GraphWindow* graph_window) {
    mark_graph_window_modified(graph_window);
    if (!graph_window->defer_redraw) redraw_graph_window(graph_window);
}

void show_graph_help(GraphWindow* graph_window, const char* topic) {
    if (graph_window) show_help_topic(graph_window->owner, topic);
}

void close_graph_dialogs(GraphWindow* graph_window) {
    if (!graph_window) return;
    close_general_graph_dialog(graph_window);
    close_axis_dialogs(graph_window);
    close_dataset_dialog(graph_window);
    close_rotation_dialog(graph_window);
}

void free_graph_dialogs(GraphWindow* graph_window) {
    if (!graph_window) return;
    // The working copy hangs from the record and must go first; once the record is freed its
    // pointer is lost.
    if (auto* d = static_cast<DatasetDialog*>(graph_window->dataset_dialog)) free_dataset_working_copy(d->copy);
    // Each record is freed as one plain block. A new dialog needs its slot in this list, and a
    // record that owns further memory needs its own release before the loop, as the data set
    // dialog has.
    for (void** slot : {&graph_window->general_dialog, &graph_window->x_axis_dialog, &graph_window->y_axis_dialog,
                        &graph_window->aux_y_axis_dialog, &graph_window->z_axis_dialog, &graph_window->dataset_dialog,
                        &graph_window->rotation_dialog}) {
        QLfree(*slot);
        *slot = nullptr;
    }
}

// Zero counts as a position like 33 or 66; a negative value such as -1 attaches to the form's edge
// instead.
void place_in_form(Widget widget, Widget above, int left_percent) {
    attach_below(widget, above);
    if (left_percent < 0)
        XtVaSetValues(widget, XmNleftAttachment, XmATTACH_FORM, nullptr);
    else
        XtVaSetValues(widget, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, left_percent, nullptr);
}

Widget create_labelled_field(Widget parent, const char* form_name, const char* base, int columns, Widget* form) {
    Widget holder = XtVaCreateManagedWidget(form_name, xmFormWidgetClass, parent, nullptr);
    char name[WIDGET_NAME_BUFFER_SIZE];
    // With base "gdX" the field is named "gdXT" and the label "gdXL". The buffer can be refilled
    // because Xt keeps its own record of a widget's name.
    std::snprintf(name, sizeof name, "%sT", base);
    // The field is created before its label because the label's right edge is attached to it.
    Widget field = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, holder, XmNcolumns,
                                           static_cast<short>(columns), XmNtopAttachment, XmATTACH_FORM,
                                           XmNrightAttachment, XmATTACH_FORM, nullptr);
    std::snprintf(name, sizeof name, "%sL", base);
    XtVaCreateManagedWidget(name, xmLabelGadgetClass, holder, XmNtopAttachment, XmATTACH_FORM,
                            XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                            XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, field, nullptr);
    if (form) *form = holder;
    return field;
}

void build_graph_color_menu(WorkbookWindow* window, ColorMenu* menu, Widget parent, int with_default,
                            const char* stem) {
    // The full menu is built first, then the entries from 32 up are hidden. They are unmanaged,
    // not destroyed, so their places in the entries array stay valid.
    build_color_menu(window, menu, parent, with_default, stem, nullptr, nullptr);
    // The colour fields of a description have five bits: a colour above 31
    // would be stored as another one.
    for (int n = GRAPH_COLOR_LIMIT + 1; n < COLOR_MENU_ENTRIES; ++n)
        if (menu->entries[n]) XtUnmanageChild(menu->entries[n]);
}
