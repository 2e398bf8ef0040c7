// The File menu of the main window, its quit command and the
// save-or-discard question.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The File pulldown of a window's menu bar. Its entries are not built yet:
// the pulldown is empty.
struct FileMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "filePD"
    Widget cascade;  // "fileB"
};

// Adds the cascade "fileB" with its pulldown "filePD" to the window's menu bar.
FileMenuRecord* build_file_menu(WorkbookWindow* window);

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
// OK (Save), Help (Discard) and Cancel of the question.
void save_or_discard_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Carries out the window's pending file action.
void resume_pending_action(WorkbookWindow* window);
