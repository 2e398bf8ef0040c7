/*
 * Prints an editor's graph as PostScript, with the settings' destination deciding where it goes: 0
 * sends a temporary file to the print command, 1 writes a named file, and 2 writes the file and
 * runs the command as well. Print acts at once for destination 0 and otherwise asks for a file;
 * Print As goes to the file dialog whatever the destination. The dialog's callback checks the
 * chosen path, puts it into a local copy of the settings and passes that to print_graph_window.
 */
#include "chartwin/graph_print_dialog.h"

#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "charts/graph_print.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "dialogs/helpbrowser.h"
#include "fileio/file_probe.h"
#include "fileio/safe_file.h"
#include "model/page_setup.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "model/wb_options.h"
#include "output/graphics_output.h"
#include "output/print_dialogs.h"
#include "output/print_engine.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"

namespace {

GraphPrintDialog* dialog_of(GraphWindow* gw) { return static_cast<GraphPrintDialog*>(gw->print_dialog); }

// The path as the user typed it, with the system's reason when one is given.
void report_print(GraphWindow* gw, int message, const char* path, int reason = 0) {
    // The string from path_with_reason lives until the end of this statement, so its c_str() is
    // valid for the whole call.
    report_error(gw->owner->workbook, 50, REPORT_DIALOG, message_text(PRINT_MSG), message,
                 path_with_reason(path, reason).c_str());
}

void options_buttons(Widget button, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    // Both buttons share this callback and are told apart by widget name, so these names must
    // match the ones used in open_graph_print_dialog.
    if (strcmp(XtName(button), "prtPagOptsB") == 0) open_page_options_dialog(gw->owner);
    if (strcmp(XtName(button), "prtPrtOptsB") == 0) open_printer_options_dialog(gw->owner);
}

}  // namespace

// Returns 1 once the output has been written and closed, and 0 when no print was made. For
// destination 0 the caller's output_path is overwritten with the temporary name.
int print_graph_window(GraphWindow* gw, PrinterSettings* settings) {
    if (!gw || !gw->graph_number || !gw->pixmap || !settings) return 0;
    const int workbook = gw->owner->workbook;
    Display* display = XtDisplay(gw->shell);
    // 1.
    auto* job = new PrintJob();
    job->workbook = workbook;
    get_page_setup(workbook, &job->page);
    // A page that nothing can be printed on: the field is named, no file
    // is made.
    char fault[512];
    if (page_settings_fault(&job->page, fault, sizeof fault) != PAGE_FIELD_NONE) {
        report_error(workbook, 50, REPORT_DIALOG, message_text(PRINT_MSG), QL3_OPT_BOUNDS, fault);
        delete job;
        return 0;
    }
    int page_height = 0, page_width = 0;
    page_size_points(&job->page, &page_height, &page_width);
    job->page_height = page_height;
    job->page_width = page_width;
    // 2. The printer gets a file of our own, made by mkstemp and removed
    // once the print command has run.
    FILE* stream = nullptr;
    const bool temporary = settings->destination == 0;
    if (temporary) {
        // The name is written into output_path, so the later steps, the print command included,
        // work on the temporary file as on any other.
        const int fd = make_print_temporary(settings->output_path, sizeof settings->output_path);
        if (fd >= 0) {
            stream = fdopen(fd, "w");
            // If fdopen fails, the descriptor is closed here and the file removed just below; fd
            // keeps its value as the sign that a file was made.
            if (!stream) close(fd);
        }
        if (!stream) {
            if (fd >= 0) unlink(settings->output_path);
            // When no temporary could be made there is no file name to report, so "/tmp" is named
            // instead.
            report_print(gw, BAD_FILE_WRITE, fd >= 0 ? settings->output_path : "/tmp");
            delete job;
            return 0;
        }
    }
    // 3, 4.
    load_print_colour_table(job);
    // The graph's fonts are collected and built into a list before the output is opened, because
    // output_open is handed job->fonts.
    collect_graph_fonts(workbook, gw->graph_number, display, gw->pixmap, job);
    build_print_font_list(job);
    // 5.
    const bool opened = settings->output_path[0] &&
                        output_open(&job->context, "PostScript", 2, settings->output_path, job->fonts, job->patterns,
                                    0, 0, system_info_text(), stream) != 0;
    // An empty path counts as a failure too, as output_open is then not called. The stream is
    // still ours in that case, so it is closed before the temporary file is removed.
    if (!opened) {
        if (stream) fclose(stream);
        report_print(gw, BAD_FILE_WRITE, settings->output_path);
        free_print_font_list(job);
        if (temporary) unlink(settings->output_path);
        delete job;
        return 0;
    }
    // 6, 7.
    print_graph(workbook, gw->graph_number, display, gw->pixmap, job, 0, 0, 1);
    // The output has to be closed before the print command runs, or the command could read an
    // incomplete file.
    output_close(job->context);
    job->context = nullptr;
    free_print_font_list(job);
    delete job;
    // 8.
    if (settings->destination == 0 || settings->destination == 2) run_print_command(workbook, settings, 0);
    if (temporary) unlink(settings->output_path);
    return 1;
}

void graph_print_callback(Widget, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    if (!gw || !gw->graph_number) return;
    // The dialog is skipped only for destination 0, where the file is temporary and needs no name
    // from the user.
    PrinterSettings settings;
    get_print_setup(gw->owner->workbook, &settings);
    if (settings.destination == 0)
        print_graph_window(gw, &settings);
    else
        open_graph_print_dialog(gw);
}

void graph_print_as_callback(Widget, XtPointer client_data, XtPointer) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    if (gw && gw->graph_number) open_graph_print_dialog(gw);
}

void open_graph_print_dialog(GraphWindow* gw) {
    GraphPrintDialog* d = dialog_of(gw);
    // The widgets are made at the first opening only. Later openings just manage the dialog again,
    // so it keeps its state.
    if (!d) {
        d = static_cast<GraphPrintDialog*>(QLcalloc(1, sizeof(GraphPrintDialog)));
        gw->print_dialog = d;
        Arg args[1];
        // The callback takes the dialog down itself, which lets it stay up when a path is refused.
        XtSetArg(args[0], XmNautoUnmanage, False);
        d->dialog = XmCreateFileSelectionDialog(gw->shell, const_cast<char*>("gprtDialog"), args, 1);
        XtAddCallback(d->dialog, XmNokCallback, graph_print_dialog_callback, gw);
        XtAddCallback(d->dialog, XmNcancelCallback, graph_print_dialog_callback, gw);
        XtAddCallback(d->dialog, XmNhelpCallback, graph_print_dialog_callback, gw);
        d->row = XtVaCreateManagedWidget("prtRC", xmRowColumnWidgetClass, d->dialog, XmNorientation, XmHORIZONTAL,
                                         nullptr);
        d->page_options = create_push_button(d->row, "prtPagOptsB", options_buttons, gw);
        d->printer_options = create_push_button(d->row, "prtPrtOptsB", options_buttons, gw);
        set_file_dialog_pattern(d->dialog, "*.ps");
    }
    XtManageChild(d->dialog);
}

void graph_print_dialog_callback(Widget, XtPointer client_data, XtPointer call_data) {
    auto* gw = static_cast<GraphWindow*>(client_data);
    GraphPrintDialog* d = dialog_of(gw);
    switch (dialog_reason(call_data)) {
        case XmCR_HELP:
            show_help_topic(gw->owner, "Print Dialog");
            return;
        case XmCR_CANCEL:
            XtUnmanageChild(d->dialog);
            return;
        case XmCR_OK:
            break;
        default:
            return;
    }
    // The window may have lost its graph while the dialog was open. There is nothing left to
    // print, so the dialog just closes.
    if (!gw->graph_number) {
        XtUnmanageChild(d->dialog);
        return;
    }
    auto* cbs = static_cast<XmFileSelectionBoxCallbackStruct*>(call_data);
    char* path = nullptr;
    // XmStringGetLtoR allocates the path, so each return after this point has to XtFree it.
    if (!cbs->value || !XmStringGetLtoR(cbs->value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &path) || !path)
        return;
    // No file is written under a name with a control character, whatever
    // put it into the selection field; the dialog stays up.
    if (path_control_character_refused(gw->owner ? gw->owner->workbook : 0, path)) {
        XtFree(path);
        return;
    }
    PrinterSettings settings;
    // Fetched at each OK. The path and destination set below go into this local copy.
    get_print_setup(gw->owner->workbook, &settings);
    // A path cut to fit the settings would name another file.
    if (strlen(path) >= sizeof settings.output_path) {
        report_print(gw, BAD_FILE_WRITE, path, ENAMETOOLONG);
        XtFree(path);
        return;
    }
    snprintf(settings.output_path, sizeof settings.output_path, "%s", path);
    const int found = probe_file(path, FILE_WRITABLE);
    // A directory names no output file. That does no harm for destination 0, since
    // print_graph_window puts a temporary name in its place; otherwise it is reported and the
    // dialog stays up.
    if (found & FILE_IS_DIRECTORY) {
        if (settings.destination == 0) {
            XtUnmanageChild(d->dialog);
            print_graph_window(gw, &settings);
        } else {
            report_print(gw, NO_FILE_SPECFD, path);
        }
        XtFree(path);
        return;
    }
    // A new name, or a file: the file alone is written (one that cannot be
    // written is reported when its output fails to open).
    XtUnmanageChild(d->dialog);
    // Destination 1 is neither temporary nor sent to the print command. A file named here is
    // therefore only written, even when the settings say 0 or 2.
    settings.destination = 1;
    print_graph_window(gw, &settings);
    XtFree(path);
}

void close_graph_print_dialog(GraphWindow* gw) {
    if (GraphPrintDialog* d = dialog_of(gw)) XtUnmanageChild(d->dialog);
}

void free_graph_print_dialog(GraphWindow* gw) {
    QLfree(gw->print_dialog);
    // Cleared so that dialog_of reports no dialog and closing afterwards does nothing.
    gw->print_dialog = nullptr;
}
