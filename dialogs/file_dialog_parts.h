// What the open, save, import and export dialogs share: a file selection
// dialog of the window's shell with a work area and an option menu of file
// types, each type button carrying its code; the path of an OK; an owned
// copy of a path kept while a question is open.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

struct WorkbookWindow;

// One file type of a dialog's option menu: its button and its code.
struct FileTypeButton {
    const char* name;
    int code;
};

// A file selection dialog "<name>" of the window's shell that does not
// unmanage itself, with the callback (window as client data) on OK, Cancel
// and Help; left unmanaged.
Widget create_file_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback);
// The option menu "<menu>OM" with its pulldown "<menu>PD" in the parent and
// one push button per type, in order, each with its code as user data and
// the callback on activation (window as client data). The buttons go to
// buttons[0..count-1].
Widget create_file_type_menu(Widget parent, const char* menu, const FileTypeButton* types, int count,
                             Widget* pulldown, Widget* buttons, XtCallbackProc callback, WorkbookWindow* window);
// The code a type button carries.
int file_type_code(Widget button);
// The type button of the code, or the first when none has it.
Widget file_type_button(Widget* buttons, int count, int code);
// The file name of a file selection dialog's OK in *path ("" without one).
// A name that holds a control character, whatever put it into the
// selection field (a name of the folder's list, a paste), is refused with
// message 709 in the window's message line: false, and the caller leaves
// the dialog up.
bool file_dialog_path(WorkbookWindow* window, XtPointer call_data, std::string* path);
// Replaces an owned copy of a text (null frees it).
void replace_owned_text(char** owned, const char* text);
