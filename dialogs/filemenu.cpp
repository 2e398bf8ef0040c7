#include "dialogs/filemenu.h"

#include <Xm/MessageB.h>

#include <cstdlib>

#include "chartwin/graph_window.h"
#include "dialogs/importdialog.h"
#include "dialogs/menus.h"
#include "dialogs/opendialog.h"
#include "dialogs/savedialog.h"
#include "model/cell.h"
#include "model/page_setup.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_watch.h"
#include "model/wb_options.h"
#include "output/print_dialogs.h"
#include "window/edit.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/overlay_editor.h"
#include "window/view.h"

namespace {

bool window_modified(WorkbookWindow* window) {
    if (graph_editors_modified(window)) return true;
    const Workbook* book = workbook_by_number(window->workbook);
    return book && book->modified;
}

// Changes the question has not been answered for: made since its last
// Discard, or never asked about.
bool changed_since_discard(WorkbookWindow* window) {
    if (graph_editors_changed_since_discard(window)) return true;
    const Workbook* book = workbook_by_number(window->workbook);
    return book && book->modified && book->modified != MODIFIED_DISCARDED;
}

// Discard: the changes made so far are answered for; the next change is
// asked about again.
void mark_changes_discarded(WorkbookWindow* window) {
    if (Workbook* book = workbook_by_number(window->workbook))
        if (book->modified) book->modified = MODIFIED_DISCARDED;
    mark_graph_edits_discarded(window);
}

// Before a command that drops the workbook: what is being edited goes into
// it first (it then counts as a change); then, when the window has changes
// to ask about (as the function given tells), the action is recorded and
// the question asked, the dialog given, if any, hidden first. True when the
// command is held: the entry could not go in (the message line says why)
// or the question was asked.
bool held_before_dropping(WorkbookWindow* window, PendingFileAction action, bool (*changed)(WorkbookWindow*),
                          Widget dialog = nullptr) {
    if (!finish_work_under_way(window)) return true;
    if (!changed(window)) return false;
    if (dialog) XtUnmanageChild(dialog);
    window->pending_file_action = action;
    ask_save_or_discard(window);
    return true;
}

}  // namespace

FileMenuRecord* build_file_menu(WorkbookWindow* window) {
    auto* menu = static_cast<FileMenuRecord*>(QLcalloc(1, sizeof(FileMenuRecord)));
    menu->window = window;
    Widget pane = create_cascade_menu(window->menuBar, &menu->cascade, "file");
    menu->pane = pane;
    menu->newB = create_push_gadget(pane, "newB", new_callback, window);
    menu->openB = create_push_gadget(pane, "openB", open_callback, window);
    menu->importB = create_push_gadget(pane, "importB", import_callback, window);
    menu->cellImageB = create_push_gadget(pane, "cellImageB", link_image_callback, window);
    create_separator_gadget(pane);
    menu->saveB = create_push_gadget(pane, "saveB", save_callback, window);
    menu->saveAsB = create_push_gadget(pane, "saveAsB", save_as_callback, window);
    menu->exportB = create_push_gadget(pane, "exportB", export_callback, window);
    create_separator_gadget(pane);
    menu->printB = create_push_gadget(pane, "printB", print_callback, window);
    menu->printAsB = create_push_gadget(pane, "printAsB", print_as_callback, window);
    create_separator_gadget(pane);
    menu->closeB = create_push_gadget(pane, "closeB", new_callback, window);
    menu->quitB = create_push_gadget(pane, "quitB", quit_callback, window);
    return menu;
}

void new_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (held_before_dropping(window, PENDING_NEW, window_modified)) return;
    set_busy_cursor(window, 1);
    reset_window_workbook(window);
    set_busy_cursor(window, 0);
}

void open_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (held_before_dropping(window, PENDING_OPEN, window_modified)) return;
    open_file_dialog(window);
}

void save_callback(Widget, XtPointer client_data, XtPointer) { save_workbook(static_cast<WorkbookWindow*>(client_data)); }

bool replacement_may_go_on(WorkbookWindow* window, Widget dialog) {
    return !held_before_dropping(window, PENDING_OPEN, changed_since_discard, dialog);
}

void save_workbook(WorkbookWindow* window) {
    // The file holds what the window shows, or nothing is written.
    if (!finish_work_under_way(window)) return;
    window->pending_file_action = PENDING_SAVE;
    if (window->file_name) {
        save_with_sheet_check(window, window->file_name);
        return;
    }
    set_busy_cursor(window, 1);
    open_save_dialog(window);
    set_busy_cursor(window, 0);
}

void save_as_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (!finish_work_under_way(window)) return;
    window->pending_file_action = PENDING_SAVE;
    set_busy_cursor(window, 1);
    open_save_dialog(window);
    set_busy_cursor(window, 0);
}

void import_callback(Widget, XtPointer client_data, XtPointer) {
    open_import_dialog(static_cast<WorkbookWindow*>(client_data));
}

void link_image_callback(Widget, XtPointer client_data, XtPointer) {
    open_image_dialog(static_cast<WorkbookWindow*>(client_data));
}

void export_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    set_busy_cursor(window, 1);
    open_export_dialog(window);
    set_busy_cursor(window, 0);
}

void print_as_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    set_busy_cursor(window, 1);
    open_print_file_dialog(window);
    set_busy_cursor(window, 0);
}

void print_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    PrinterSettings settings;
    get_print_setup(window->workbook, &settings);
    if (settings.output_path[0] == '\0' && settings.destination != 0) {
        set_busy_cursor(window, 1);
        open_print_file_dialog(window);
        set_busy_cursor(window, 0);
        return;
    }
    print_range_now(window, &settings);
}

void quit_callback(Widget, XtPointer client_data, XtPointer) {
    quit_workbook(static_cast<WorkbookWindow*>(client_data));
}

void quit_workbook(WorkbookWindow* window) {
    if (window && held_before_dropping(window, PENDING_QUIT, window_modified)) return;
    if (window) notify_workbook_watchers(window->workbook, WATCH_QUIT);
    exit(1);
}

void ask_save_or_discard(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    if (!window->saveOrNot) {
        window->saveOrNot = XmCreateQuestionDialog(window->shell, const_cast<char*>("saveOrNot"), nullptr, 0);
        XtAddCallback(window->saveOrNot, XmNokCallback, save_or_discard_callback, window);
        XtAddCallback(window->saveOrNot, XmNcancelCallback, save_or_discard_callback, window);
        // Discard is the Help button. The dialog itself gets no help
        // callback, so the help key and Help on over the question find
        // nothing to run; only the button's own activation discards.
        XtAddCallback(XmMessageBoxGetChild(window->saveOrNot, XmDIALOG_HELP_BUTTON), XmNactivateCallback,
                      save_or_discard_callback, window);
    }
    // An iconified main window comes back for the question, which shows
    // above the window the user works in (an extra view with the keyboard
    // would hide a question over the main window).
    if (XtIsRealized(window->shell)) XMapWindow(XtDisplay(window->shell), XtWindow(window->shell));
    put_dialog_over(XtParent(window->saveOrNot), shell_worked_in(window));
    XtManageChild(window->saveOrNot);
}

void save_or_discard_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    auto* reason = static_cast<XmAnyCallbackStruct*>(call_data);
    XtUnmanageChild(window->saveOrNot);
    switch (reason->reason) {
        case XmCR_ACTIVATE:  // the Discard button
            // An entry typed while the question was up is discarded with
            // the rest of the changes, and so is an overlay being edited.
            // What is changed after this answer is asked about again before
            // a dialog's OK replaces the workbook.
            if (window->entry_mode & (ENTRY_EDITING | ENTRY_TYPING)) cancel_cell_entry(window);
            finish_overlay_editing(window);
            mark_changes_discarded(window);
            resume_pending_action(window);
            break;
        case XmCR_OK:
            // An entry typed or an overlay drawn while the question was up
            // goes into the file too; an entry that cannot go in holds the
            // save and the action.
            if (!finish_work_under_way(window)) break;
            if (graph_editors_modified(window)) {
                report_error(window->workbook, 1000, REPORT_DIALOG, message_text(NEW_MSG), UNSAVED_GRAPHS, "");
            } else if (window->file_name) {
                save_with_sheet_check(window, window->file_name);
            } else {
                open_save_dialog(window);
            }
            break;
        default:  // Cancel: the pending action stays recorded, nothing carries it out
            break;
    }
}

void resume_pending_action(WorkbookWindow* window) {
    switch (window->pending_file_action) {
        case PENDING_QUIT:
            notify_workbook_watchers(window->workbook, WATCH_QUIT);
            exit(1);
        case PENDING_NEW:
            reset_window_workbook(window);
            break;
        case PENDING_OPEN:
            open_file_dialog(window);
            break;
        default:
            break;
    }
}
