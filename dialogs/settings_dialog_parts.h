// What the settings dialogs of the Options menu (workbook defaults, sheet
// attributes, display, copy and highlight options) are built from: a prompt
// dialog turned into a work dialog, toggles set without notification, option
// menus of fixed buttons, and the dialog reason a callback switches on.
#pragma once
#include <X11/Intrinsic.h>

#include "dialogs/dialog_fields.h"

struct WorkbookWindow;

// A prompt dialog of the window's shell without its text field and selection
// label, its Apply button shown and autoUnmanage off; the callback serves OK,
// Apply, Cancel and Help with the window as client data. The record (in its
// slot of the window, its first word the dialog) is freed and the slot emptied
// when the dialog goes with the window's shell.
Widget create_settings_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback, void* record);

// A toggle gadget set or cleared without its value-changed callback, and its state as 1 or 0.
void set_toggle_state(Widget toggle, int on);
int toggle_state(Widget toggle);

// An option menu <name>OM with its pulldown and the push-button gadgets of
// the names, in order, into buttons.
Widget create_choice_menu(Widget parent, const char* name, const char* const* button_names, int count,
                          Widget* buttons);
// The index of the option menu's shown button among the buttons, or the
// fallback when none of them is shown.
int choice_menu_index(Widget option_menu, const Widget* buttons, int count, int fallback);

// The reply of a dialog whose Apply only stores: OK stores and closes, Apply
// stores, Cancel closes, Help shows the topic.
void settings_dialog_reply(WorkbookWindow* window, Widget dialog, XtPointer call_data,
                           void (*store)(WorkbookWindow*), const char* topic);
