/*
 * Builds the common parts of the settings dialogs and turns what the user picked back into plain
 * numbers. A dialog creates its frame first, then its toggles and option menus; the button array
 * filled while a menu is created must be kept, because the chosen index is later found by
 * searching that same array. The reply function joins the dialog's own store step to its buttons.
 */
#include "dialogs/settings_dialog_parts.h"

#include <Xm/SelectioB.h>
#include <Xm/ToggleBG.h>

#include "dialogs/helpbrowser.h"
#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"

Widget create_settings_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback, void* record) {
    Widget dialog = create_work_dialog(window, name, callback);
    // The record lives as long as its widgets: the window's shell takes both.
    if (record) free_record_with_dialog(window, dialog);
    return dialog;
}

void set_toggle_state(Widget toggle, int on) { XmToggleButtonGadgetSetState(toggle, on ? True : False, False); }

int toggle_state(Widget toggle) { return XmToggleButtonGadgetGetState(toggle) ? 1 : 0; }

// The buttons array needs room for count widgets, and the order of the names fixes the index read
// back later.
Widget create_choice_menu(Widget parent, const char* name, const char* const* button_names, int count,
                          Widget* buttons) {
    Widget pulldown = nullptr;
    Widget menu = create_option_menu(parent, &pulldown, name);
    for (int i = 0; i < count; ++i) buttons[i] = create_push_gadget(pulldown, button_names[i], nullptr, nullptr);
    return menu;
}

int choice_menu_index(Widget option_menu, const Widget* buttons, int count, int fallback) {
    // With the third button shown the result is 2. A null shown widget matches no entry, not even
    // a null one.
    Widget shown = option_menu_choice(option_menu);
    for (int i = 0; i < count; ++i)
        if (shown && buttons[i] == shown) return i;
    return fallback;
}

// OK and Apply store, OK and Cancel close, Help shows the topic.
void settings_dialog_reply(WorkbookWindow* window, Widget dialog, XtPointer call_data,
                           void (*store)(WorkbookWindow*), const char* topic) {
    switch (dialog_reason(call_data)) {
        case XmCR_OK:
            // The store step returns nothing, so OK closes in any case; a dialog that must stay up
            // after a refused value needs a switch of its own.
            store(window);
            XtUnmanageChild(dialog);
            break;
        case XmCR_APPLY: store(window); break;
        case XmCR_CANCEL: XtUnmanageChild(dialog); break;
        case XmCR_HELP: show_help_topic(window, topic); break;
        default: break;
    }
}
