#include "dialogs/filemenu.h"

#include <Xm/MessageB.h>

#include <cstdlib>

#include "chartwin/graph_window.h"
#include "dialogs/opendialog.h"
#include "dialogs/savedialog.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/range_watch.h"
#include "model/wb_options.h"
#include "output/page_setup.h"
#include "output/print_dialogs.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

bool window_modified(WorkbookWindow* window) {
    if (graph_editors_modified(window)) return true;
    const Workbook* book = workbook_by_number(window->workbook);
    return book && book->modified;
}

}  // namespace

FileMenuRecord* build_file_menu(WorkbookWindow* window) {
    auto* record = static_cast<FileMenuRecord*>(QLcalloc(1, sizeof(FileMenuRecord)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, "file");
    return record;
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
    if (window && window_modified(window)) {
        window->pending_file_action = PENDING_QUIT;
        ask_save_or_discard(window);
        return;
    }
    if (window) notify_workbook_watchers(window->workbook, WATCH_QUIT);
    exit(1);
}

void ask_save_or_discard(WorkbookWindow* window) {
    if (!window || !window->shell) return;
    if (!window->saveOrNot) {
        window->saveOrNot = XmCreateQuestionDialog(window->shell, const_cast<char*>("saveOrNot"), nullptr, 0);
        XtAddCallback(window->saveOrNot, XmNokCallback, save_or_discard_callback, window);
        XtAddCallback(window->saveOrNot, XmNcancelCallback, save_or_discard_callback, window);
        XtAddCallback(window->saveOrNot, XmNhelpCallback, save_or_discard_callback, window);
    }
    // An iconified main window comes back for the question.
    if (XtIsRealized(window->shell)) XMapWindow(XtDisplay(window->shell), XtWindow(window->shell));
    XtManageChild(window->saveOrNot);
}

void save_or_discard_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    auto* reason = static_cast<XmAnyCallbackStruct*>(call_data);
    XtUnmanageChild(window->saveOrNot);
    switch (reason->reason) {
        case XmCR_HELP:  // the Discard button
            resume_pending_action(window);
            break;
        case XmCR_OK:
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
