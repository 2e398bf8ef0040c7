/*
 * Builds a file selection dialog with its menu of file types, and reads back what was chosen
 * there. A type's code is stored on its button when the menu is made and read from the button
 * later, so a type is known by its code and not by its position. Reading the path keeps a refused
 * name apart from an absent one.
 */
#include "dialogs/file_dialog_parts.h"

#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>

#include <cstdint>

#include "model/qlalloc.h"
#include "model/qlstring.h"
#include "model/text_encoding.h"
#include "window/mainform.h"
#include "window/motif-util.h"

Widget create_file_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback) {
    Arg args[1];
    XtSetArg(args[0], XmNautoUnmanage, False);
    Widget dialog = XmCreateFileSelectionDialog(window->shell, const_cast<char*>(name), args, 1);
    XtAddCallback(dialog, XmNokCallback, callback, window);
    XtAddCallback(dialog, XmNcancelCallback, callback, window);
    XtAddCallback(dialog, XmNhelpCallback, callback, window);
    return dialog;
}

Widget create_file_type_menu(Widget parent, const char* menu, const FileTypeButton* types, int count,
                             Widget* pulldown, Widget* buttons, XtCallbackProc callback, WorkbookWindow* window) {
    Widget option_menu = create_option_menu(parent, pulldown, menu);
    for (int i = 0; i < count; ++i) {
        buttons[i] = create_push_gadget(*pulldown, types[i].name, callback, window);
        // The int passes through intptr_t on the way in and out: code 3 is kept as the pointer
        // value 3, and file_type_code turns it back into 3.
        XtVaSetValues(buttons[i], XmNuserData, reinterpret_cast<XtPointer>(static_cast<intptr_t>(types[i].code)),
                      nullptr);
    }
    return option_menu;
}

int file_type_code(Widget button) {
    XtPointer data = nullptr;
    if (button) XtVaGetValues(button, XmNuserData, &data, nullptr);
    return static_cast<int>(reinterpret_cast<intptr_t>(data));
}

// Needs at least one button, since an unknown code yields buttons[0] even for a count of 0.
Widget file_type_button(Widget* buttons, int count, int code) {
    for (int i = 0; i < count; ++i)
        if (file_type_code(buttons[i]) == code) return buttons[i];
    return buttons[0];
}

// True with an empty path means that no name came, so the caller has to test for that itself.
bool file_dialog_path(WorkbookWindow* window, XtPointer call_data, std::string* path) {
    path->clear();
    auto* reply = static_cast<XmFileSelectionBoxCallbackStruct*>(call_data);
    char* text = nullptr;
    if (!reply || !reply->value ||
        !XmStringGetLtoR(reply->value, const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text) || !text)
        return true;
    *path = text;
    XtFree(text);
    return !path_control_character_refused(window ? window->workbook : 0, path->c_str());
}

void replace_owned_text(char** owned, const char* text) {
    // Copied before the free, so that text may point into *owned itself.
    char* copy = text ? QLstrdup(text) : nullptr;
    QLfree(*owned);
    *owned = copy;
}
