/*
 * Builds the File, Edit and Options menus of a graph window and carries out their entries. Each
 * create function fills a zeroed record with the widgets of one menu and registers callbacks that
 * get the GraphWindow as client data. The callbacks pass it through in_use first, so an entry does
 * nothing for a window without a graph. Most of them then hand over to a dialog or window
 * function, while duplicating and closing are worked out here. free_graph_menus releases the
 * records the window holds.
 */
#include "chartwin/editor_menus.h"

#include <Xm/CascadeB.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_dialogs.h"
#include "chartwin/graph_print_dialog.h"
#include "chartwin/graph_window.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

// The value of get_graph_type for which update_rotate_entry enables rotation.
constexpr int kSurfaceGraph = 1;

// Makes an empty pane and the menu bar button that posts it, tied together by XmNsubMenuId. The
// pane is returned for the caller to fill; the button goes out through cascade.
Widget add_pulldown(GraphWindow* gw, const char* pane_name, const char* cascade_name, Widget* cascade) {
    Widget pane = XmCreatePulldownMenu(gw->menuBar, const_cast<char*>(pane_name), nullptr, 0);
    *cascade = XtVaCreateManagedWidget(cascade_name, xmCascadeButtonWidgetClass, gw->menuBar, XmNsubMenuId, pane,
                                       nullptr);
    return pane;
}

// Turns client data into a window that can be worked on. Graph number 0 marks a window without a
// graph and gives null, just as null data does.
GraphWindow* in_use(XtPointer client_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    return gw && gw->graph_number ? gw : nullptr;
}

// One callback per Edit and Options entry, each opening its dialog.
void datasets_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_dataset_dialog(gw);
}
// No graph type is tested here; update_rotate_entry keeps the entry insensitive for graphs that
// are not surfaces.
void rotate_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_rotation_dialog(gw);
}
void general_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_general_graph_dialog(gw);
}
void x_axis_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_x_axis_dialog(gw);
}
void y_axis_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_y_axis_dialog(gw);
}
void aux_y_axis_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_yaux_axis_dialog(gw);
}
void z_axis_callback(Widget, XtPointer data, XtPointer) {
    if (GraphWindow* gw = in_use(data)) open_z_axis_dialog(gw);
}

}  // namespace

// Entries appear in the pane in the order they are created, so moving a line moves its entry. The
// window is client data throughout and must outlive these widgets.
GraphFileMenuRecord* create_graph_file_menu(GraphWindow* gw) {
    auto* m = static_cast<GraphFileMenuRecord*>(QLcalloc(1, sizeof(GraphFileMenuRecord)));
    m->pane = add_pulldown(gw, "gfile", "gfileB", &m->cascade);
    m->redraw = create_push_gadget(m->pane, "gredrawB", graph_redraw_callback, gw);
    m->save = create_push_gadget(m->pane, "gsaveB", graph_save_callback, gw);
    m->save_as = create_push_gadget(m->pane, "gsaveAsB", graph_save_as_callback, gw);
    m->duplicate = create_push_gadget(m->pane, "gduplicateB", graph_duplicate_callback, gw);
    create_separator_gadget(m->pane);
    m->print = create_push_gadget(m->pane, "gprintB", graph_print_callback, gw);
    m->print_as = create_push_gadget(m->pane, "gprintAsB", graph_print_as_callback, gw);
    create_separator_gadget(m->pane);
    m->close = create_push_gadget(m->pane, "gcloseB", close_graph_window_callback, gw);
    // The window manager's close request runs the same callback as the Close entry, so both ask
    // about unsaved changes. False makes the atom if it does not exist yet.
    const Atom delete_window = XmInternAtom(XtDisplay(gw->shell), const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(gw->shell, delete_window, close_graph_window_callback, gw);
    return m;
}

GraphEditMenuRecord* create_graph_edit_menu(GraphWindow* gw) {
    auto* m = static_cast<GraphEditMenuRecord*>(QLcalloc(1, sizeof(GraphEditMenuRecord)));
    m->pane = add_pulldown(gw, "gedit", "geditB", &m->cascade);
    m->datasets = create_push_gadget(m->pane, "grangeB", datasets_callback, gw);
    m->rotate = create_push_gadget(m->pane, "grotateB", rotate_callback, gw);
    return m;
}

GraphOptionsMenuRecord* create_graph_options_menu(GraphWindow* gw) {
    auto* m = static_cast<GraphOptionsMenuRecord*>(QLcalloc(1, sizeof(GraphOptionsMenuRecord)));
    m->pane = add_pulldown(gw, "gopts", "goptsB", &m->cascade);
    m->general = create_push_gadget(m->pane, "ggenB", general_callback, gw);
    m->x_axis = create_push_gadget(m->pane, "gxB", x_axis_callback, gw);
    m->y_axis = create_push_gadget(m->pane, "gyB", y_axis_callback, gw);
    m->aux_y_axis = create_push_gadget(m->pane, "gyauxB", aux_y_axis_callback, gw);
    m->z_axis = create_push_gadget(m->pane, "gzB", z_axis_callback, gw);
    return m;
}

// Only the records are freed, not the widgets they name. Clearing the pointers matters to
// update_rotate_entry, which tests edit_menu before using it. The print dialog's data is released
// along with them.
void free_graph_menus(GraphWindow* gw) {
    QLfree(gw->file_menu);
    QLfree(gw->edit_menu);
    QLfree(gw->options_menu);
    gw->file_menu = nullptr;
    gw->edit_menu = nullptr;
    gw->options_menu = nullptr;
    free_graph_print_dialog(gw);
}

// Should run whenever the graph's type may have changed, as the entry does not follow by itself.
// The rotation dialog is closed for other types even when there is no Edit menu, so it cannot stay
// open on a graph that has no rotation entry.
void update_rotate_entry(GraphWindow* gw) {
    if (!gw || !gw->owner || !gw->graph_number) return;
    const bool surface = get_graph_type(gw->owner->workbook, gw->graph_number) == kSurfaceGraph;
    if (gw->edit_menu) set_sensitive(gw->edit_menu->rotate, surface);
    if (!surface) close_rotation_dialog(gw);
}

// ---- File ----

void graph_redraw_callback(Widget, XtPointer client_data, XtPointer) {
    if (GraphWindow* gw = in_use(client_data)) redraw_graph_window(gw);
}

void graph_save_callback(Widget, XtPointer client_data, XtPointer) {
    if (GraphWindow* gw = in_use(client_data)) save_graph_window(gw);
}

void graph_save_as_callback(Widget, XtPointer client_data, XtPointer) {
    GraphWindow* gw = in_use(client_data);
    if (!gw) return;
    // Set before the prompt appears, so the action is already in place when the name is answered.
    gw->pending_action = GRAPH_PENDING_KEEP;
    show_graph_name_prompt(gw);
}

// Copies the window's graph into a new graph of the same workbook and opens it in a second editor.
// Returns 1 on success and 0 when there is no graph, no free editor or no new graph number.
int duplicate_graph_window(GraphWindow* gw) {
    if (!gw || !gw->graph_number) return 0;
    WorkbookWindow* owner = gw->owner;
    const int workbook = owner->workbook;
    // The editor is taken first, so that no copy is left behind in the
    // workbook when none is free (reported as message 20).
    GraphWindow* copy_window = new_graph_editor_window(owner);
    if (!copy_window) return 0;
    const int copy = new_graph(workbook);
    if (!copy) {
        report_error(workbook, 1000, REPORT_DIALOG, message_text(GR_EDIT_GRAPH), QL3_BAD_GRAPH_INDEX, nullptr);
        return 0;
    }
    // Source and target workbook are the same; only the graph number differs.
    copy_graph(workbook, gw->graph_number, workbook, copy);
    // The editor shows the new workbook graph itself and has no target;
    // closing it unsaved deletes the copy again.
    copy_window->graph_number = copy;
    copy_window->target_number = 0;
    copy_window->modified = 0;
    // The workbook has gained a graph and counts as changed, although the new window itself starts
    // unmodified. Closing that window at once therefore asks nothing.
    if (Workbook* book = workbook_by_number(workbook)) book->modified = 1;
    open_graph_window(copy_window);
    return 1;
}

void graph_duplicate_callback(Widget, XtPointer client_data, XtPointer) {
    if (GraphWindow* gw = in_use(client_data)) duplicate_graph_window(gw);
}

// Serves both the Close entry and the window manager's close request.
void close_graph_window_callback(Widget, XtPointer client_data, XtPointer) {
    GraphWindow* gw = in_use(client_data);
    if (!gw) return;
    // With unsaved changes the window stays open and the graph is kept; what happens next depends
    // on the question.
    if (gw->modified) {
        show_graph_save_question(gw);
        return;
    }
    // Deleted while the window still holds the graph's number and owner, before close_graph_window
    // runs.
    delete_graph(gw->owner->workbook, gw->graph_number);
    close_graph_window(gw);
}
