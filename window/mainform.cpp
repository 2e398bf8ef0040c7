#include "window/mainform.h"

#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "chartwin/graph_window.h"
#include "dialogs/filemenu.h"
#include "fileio/file_probe.h"
#include "model/cell.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"
#include "model/settings.h"
#include "window/fileopen.h"
#include "window/main.h"
#include "window/motif-util.h"

WorkbookWindow* window_table[MAX_WINDOWS];

namespace {

int g_window_count = 0;

// The arrow keys, Return, Escape and F4 all activate the edit line, so that
// its activate work sees every key that ends or moves an entry.
const char edit_line_translations[] =
    "<Key>osfUp:\t\tactivate()\n\t\t <Key>osfDown:  \tactivate()\n\t\t <Key>osfRight: \tactivate()\n"
    "\t\t <Key>osfLeft:  \tactivate()\n\t\t <Key>osfActivate:\tactivate()\n\t\t <Key>osfCancel:\tactivate()\n"
    "\t\t <Key>F4:\t\tactivate()";

void attach_read_only(Arg* args, int* n) {
    XtSetArg(args[*n], XmNeditable, False), ++*n;
    XtSetArg(args[*n], XmNcursorPositionVisible, False), ++*n;
    XtSetArg(args[*n], XmNtraversalOn, False), ++*n;
}

void manage_if(Widget widget, int on) {
    if (on) XtManageChild(widget);
}

// The widgets of the main window that exist so far: the menu bar, the edit
// line with the cell address, and the message line. Sheet views go between
// the edit line and the message line.
void build_widget_tree(WorkbookWindow* window, const Workbook* book) {
    Arg args[12];
    int n = 0;

    window->mainWindow = XmCreateMainWindow(window->shell, const_cast<char*>("mainWindow"), nullptr, 0);
    XtManageChild(window->mainWindow);
    window->mainForm = XmCreateForm(window->mainWindow, const_cast<char*>("mainForm"), nullptr, 0);
    XtManageChild(window->mainForm);
    window->menuBar = XmCreateMenuBar(window->mainWindow, const_cast<char*>("menuBar"), nullptr, 0);
    XtManageChild(window->menuBar);
    XmMainWindowSetAreas(window->mainWindow, window->menuBar, nullptr, nullptr, nullptr, window->mainForm);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNcolumns, book->row_number_digits + 4), ++n;
    attach_read_only(args, &n);
    window->cellAddress = XmCreateTextField(window->mainForm, const_cast<char*>("cellAddress"), args, n);
    manage_if(window->cellAddress, window->editLineOn);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, window->editLineOn ? XmATTACH_WIDGET : XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNtopWidget, window->cellAddress), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    window->sep1 = XmCreateSeparatorGadget(window->mainForm, const_cast<char*>("sep1"), args, n);
    XtManageChild(window->sep1);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET), ++n;
    XtSetArg(args[n], XmNleftWidget, window->cellAddress), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_WIDGET), ++n;
    XtSetArg(args[n], XmNbottomWidget, window->sep1), ++n;
    XtSetArg(args[n], XmNmaxLength, 4095), ++n;
    attach_read_only(args, &n);
    window->editText = XmCreateText(window->mainForm, const_cast<char*>("editText"), args, n);
    XtOverrideTranslations(window->editText, XtParseTranslationTable(edit_line_translations));
    manage_if(window->editText, window->editLineOn);

    n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET), ++n;
    XtSetArg(args[n], XmNtopWidget, window->sep1), ++n;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), ++n;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM), ++n;
    attach_read_only(args, &n);
    window->messageText = XmCreateTextField(window->mainForm, const_cast<char*>("messageText"), args, n);
    manage_if(window->messageText, window->messageLineOn);
}

}  // namespace

int register_window(WorkbookWindow* window) {
    for (int slot = 0; slot < MAX_WINDOWS; ++slot) {
        if (!window_table[slot]) {
            window_table[slot] = window;
            window->slot = slot;
            ++g_window_count;
            return slot;
        }
    }
    report_error(window->workbook, 50, REPORT_DIALOG, "", MAX_FORMS_ERROR, "");
    return -1;
}

void unregister_window(int slot) {
    if (slot < 0 || slot >= MAX_WINDOWS || !window_table[slot]) return;
    window_table[slot] = nullptr;
    --g_window_count;
}

int window_count() { return g_window_count; }

WorkbookWindow* window_by_workbook(int workbook) {
    for (WorkbookWindow* window : window_table)
        if (window && window->workbook == workbook) return window;
    return nullptr;
}

WorkbookWindow* create_workbook_window(const char* path, int start_sheet, const char* class_name) {
    Widget top = top_level_shell();
    if (!top) return nullptr;
    auto* window = static_cast<WorkbookWindow*>(QLcalloc(1, sizeof(WorkbookWindow)));
    if (register_window(window) < 0) {
        QLfree(window);
        return nullptr;
    }
    window->workbook = create_workbook();
    Workbook* book = workbook_by_number(window->workbook);
    if (!book) {
        report_error(0, 50, REPORT_STDERR, "", MAX_FORMS_ERROR, "");
        unregister_window(window->slot);
        QLfree(window);
        return nullptr;
    }

    const Settings* settings = settings_record();
    window->file_format = FORMAT_NATIVE;
    window->menuOn = settings->menuOn;
    window->toolbarOn = settings->toolbarOn;
    window->editLineOn = settings->editLineOn;
    window->rowColButtonsOn = settings->rowColButtonsOn;
    window->tabsOn = settings->tabsOn;
    window->messageLineOn = settings->messageLineOn;
    window->last_font = -1;
    window->min_row_pixels = 6;

    if (path) {
        int bits = file_type_of_name(path);
        if (!bits) bits = probe_file(path, 0x3F8);
        int code = format_code_for_file(bits);
        if (code >= 0) window->file_format = code;
    }

    Display* display = XtDisplay(top);
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNx, settings->position[0]), ++n;
    XtSetArg(args[n], XmNy, settings->position[1]), ++n;
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), ++n;
    XtSetArg(args[n], XmNallowShellResize, True), ++n;
    window->shell = XtAppCreateShell(nullptr, class_name, applicationShellWidgetClass, display, args, n);
    Atom delete_window = XmInternAtom(display, const_cast<char*>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(window->shell, delete_window, quit_callback, window);

    build_widget_tree(window, book);
    set_shell_title(window->shell, path ? path : message_text(UNTITLED_MSG));

    XtRealizeWidget(window->shell);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, XtWindow(window->shell), &attributes) && attributes.depth <= 2)
        window->monochrome = 1;

    window->entry_mode = ENTRY_READY;
    window->edit_sheet = 1;

    if (path) open_file_in_window(window, path, window->file_format == FORMAT_XLS ? start_sheet : 0);
    book->modified = 0;
    return window;
}

void reset_window_workbook(WorkbookWindow* window) {
    set_shell_title(window->shell, message_text(UNTITLED_MSG));
    QLfree(window->file_name);
    window->file_name = nullptr;
    window->edit_view = nullptr;

    // A new workbook takes the place of the old one and keeps its watchers.
    Workbook* old_book = workbook_by_number(window->workbook);
    WatchedRange* watched = old_book ? old_book->watched_ranges : nullptr;
    if (old_book) old_book->watched_ranges = nullptr;
    free_workbook(window->workbook);
    window->workbook = create_workbook();
    Workbook* book = workbook_by_number(window->workbook);
    if (book) book->watched_ranges = watched;

    close_all_graph_windows(window);
    if (window->messageDialog) XtUnmanageChild(window->messageDialog);
    window->edit_sheet = 1;
    set_message_line(window, "");
    if (book) book->modified = 0;
}
