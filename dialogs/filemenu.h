// The File menu of the main window, its quit command and the
// save-or-discard question.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The File pulldown of a window's menu bar and its entries in menu order.
struct FileMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "filePD"
    Widget cascade;  // "fileB"
    Widget newB;
    Widget openB;
    Widget importB;
    Widget cellImageB;
    Widget saveB;
    Widget saveAsB;
    Widget exportB;
    Widget printB;
    Widget printAsB;
    Widget closeB;
    Widget quitB;
};

// Adds the cascade "fileB" with its pulldown "filePD" and the entries to the
// window's menu bar (callbacks get the window as client data).
FileMenuRecord* build_file_menu(WorkbookWindow* window);

// Every command here that saves, replaces or ends the workbook first puts
// what is being edited into the workbook (finish_work_under_way: the entry
// under way, the overlay being edited), and stops, the entry kept, when the
// entry cannot go in.

// New and Close: when modified, pending action "new" and the question; else
// an empty workbook replaces the current one.
void new_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Open: when modified, pending action "open" and the question; else the open dialog.
void open_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void save_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Pending action "save"; saves to the file name, else asks for one. Also the
// tool bar's Save.
void save_workbook(WorkbookWindow* window);
void save_as_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Import...: the import dialog.
void import_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Link...: the open image dialog.
void link_image_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Export...: the export dialog.
void export_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void print_as_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// File > Print and the tool bar's Print button (client data: the window):
// with an empty output file name and a destination other than the printer
// alone, asks for the file in the print file dialog; else prints at once.
void print_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// File > Exit and the window manager's close of the main window.
void quit_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Asks the save-or-discard question when something is modified, else ends
// the program with status 1.
void quit_workbook(WorkbookWindow* window);
// Shows the question "saveOrNot" (built on first use) and returns at once;
// the answer carries out or drops the window's pending file action.
void ask_save_or_discard(WorkbookWindow* window);
// OK (Save), Discard and Cancel of the question. Discard is the dialog's
// Help button: it acts only when that button itself is activated, never for
// the help key or Help on over the question.
void save_or_discard_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Carries out the window's pending file action.
void resume_pending_action(WorkbookWindow* window);
// The OK of a dialog that replaces the workbook (the open dialog, the
// choice of the worksheets of an Excel workbook): what is being edited goes
// in first, and changes the question was not answered for, made while the
// dialog was up or after a Discard, are asked about (pending action
// "open"; the dialog goes, and Save or Discard shows the open dialog again).
// True when the replacement goes on; false when the entry could not go in
// (the dialog stays, the message line says why) or the question was asked.
bool replacement_may_go_on(WorkbookWindow* window, Widget dialog);
