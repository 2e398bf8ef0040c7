#include "dialogs/dialog_fields.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <Xm/DialogS.h>
#include <Xm/Manager.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/view.h"

Widget create_work_dialog(WorkbookWindow* window, const char* name, XtCallbackProc callback) {
    Widget* holder = create_prompt_dialog(window->shell, name, callback, window);
    Widget dialog = *holder;
    QLfree(holder);
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_SELECTION_LABEL));
    return dialog;
}

int dialog_reason(XtPointer call_data) {
    return call_data ? static_cast<XmAnyCallbackStruct*>(call_data)->reason : 0;
}

std::string field_text(Widget field) { return widget_text(field); }

void set_field_text(Widget field, const char* text, bool insertion_at_end) {
    if (!field) return;
    set_widget_text(field, text);
    XmTextFieldSetInsertionPosition(field, insertion_at_end ? XmTextFieldGetLastPosition(field) : 0);
}

void free_dialog_record(WorkbookWindow* window, int slot) {
    if (!window) return;
    QLfree(window->dialogs[slot]);
    window->dialogs[slot] = nullptr;
}

int active_sheet(const WorkbookWindow* window) {
    return window && window->active_view && window->active_view->sheet > 0 ? window->active_view->sheet : 1;
}

namespace {

// Every record in a slot is live, its first word its dialog: the one of the
// dialog being destroyed goes.
void forget_dialog_record(Widget dialog, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    for (void*& record : window->dialogs) {
        if (record && *static_cast<Widget*>(record) == dialog) {
            QLfree(record);
            record = nullptr;
        }
    }
}

}  // namespace

void free_record_with_dialog(WorkbookWindow* window, Widget dialog) {
    XtAddCallback(dialog, XmNdestroyCallback, forget_dialog_record, window);
}

namespace {

bool being_destroyed(Widget widget) {
    for (Widget w = widget; w; w = XtParent(w))
        if (w->core.being_destroyed) return true;
    return false;
}

// The dialog shell popping up now, until its dialog's manage is over.
Widget g_popping_up = nullptr;

// Each dialog shell up and the X window of the dialog it was opened from (a
// button of another dialog: Print As's Page Options...), where the keyboard
// goes back when it closes.
std::vector<std::pair<Widget, Window>> g_opened_from;

void forget_opener(Widget shell) {
    g_opened_from.erase(std::remove_if(g_opened_from.begin(), g_opened_from.end(),
                                       [shell](const std::pair<Widget, Window>& entry) { return entry.first == shell; }),
                        g_opened_from.end());
}

// Notes the dialog the user acted in as the shell pops up: the dialog shell
// of the key or button event being handled, when that is another dialog of
// the program that is up (not a report, the save question or an extra view).
void note_opener(Widget shell) {
    forget_opener(shell);
    Display* display = XtDisplay(shell);
    const XEvent* event = XtLastEventProcessed(display);
    const bool input = event && (event->type == KeyPress || event->type == KeyRelease ||
                                 event->type == ButtonPress || event->type == ButtonRelease);
    Widget from = input && event->xany.window != None ? XtWindowToWidget(display, event->xany.window) : nullptr;
    while (from && !XtIsShell(from)) from = XtParent(from);
    if (!from || from == shell || !XmIsDialogShell(from) || !XtIsRealized(from) || from->core.being_destroyed ||
        !reinterpret_cast<ShellWidget>(from)->shell.popped_up || view_of_shell(from) || is_report_shell(from) ||
        is_save_question_shell(from))
        return;
    g_opened_from.emplace_back(shell, XtWindow(from));
}

// The dialog the shell was opened from while it is still up, else null.
Widget opener_up(Widget shell) {
    for (const auto& entry : g_opened_from) {
        if (entry.first != shell) continue;
        Widget from = XtWindowToWidget(XtDisplay(shell), entry.second);
        if (from && XtIsShell(from) && !from->core.being_destroyed &&
            reinterpret_cast<ShellWidget>(from)->shell.popped_up)
            return from;
    }
    return nullptr;
}

// A closed dialog whose focus is to go back: the main window (by its
// workbook, found again later), the dialog shell's X window and that of the
// dialog it was shown over (a report over the dialog it speaks for), None
// when it was shown over the main window.
struct ClosedDialog {
    int workbook;
    Window shell_window;
    Window over_window;
};

// Whether the keyboard is where the closed dialog's return may take it
// from: nowhere (None, PointerRoot, the root: what a closed window's focus
// reverts to), still a window of the closed dialog, or one of the
// program's sheet windows, where a window manager's fallback put it. A
// dialog of the program that holds it (one the closing dialog opened, or
// the one a closed message was shown over), or another program's window,
// keeps it.
bool focus_left_with(Display* display, Window root, Window shell_window) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root || focus == shell_window) return true;
    Widget holder = XtWindowToWidget(display, focus);
    for (Widget w = holder; w; w = XtParent(w))
        if (XtIsWidget(w) && XtWindow(w) == shell_window) return true;
    while (holder && !XtIsShell(holder)) holder = XtParent(holder);
    return holder && view_of_shell(holder);
}

// Runs once the closing callback is over (the dialog may have opened
// another, which then keeps the focus).
void return_focus(XtPointer client_data, XtIntervalId*) {
    const ClosedDialog closed = *static_cast<ClosedDialog*>(client_data);
    QLfree(client_data);
    WorkbookWindow* window = window_by_workbook(closed.workbook);
    if (!window || !window->shell || being_destroyed(window->shell) || !XtIsRealized(window->shell)) return;
    Display* display = XtDisplay(window->shell);
    // A dialog shown again meanwhile (the message dialog put over another
    // window) keeps the focus.
    Widget shell = XtWindowToWidget(display, closed.shell_window);
    if (shell && XtIsShell(shell) && reinterpret_cast<ShellWidget>(shell)->shell.popped_up) return;
    if (!focus_left_with(display, RootWindowOfScreen(XtScreen(window->shell)), closed.shell_window)) return;
    // Back to the dialog it was shown over while that is up (the user acts
    // in it, as after a refusal of what was typed there), else to the entry
    // under way or the active view.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    Widget holding = focus == None || focus == PointerRoot ? nullptr : XtWindowToWidget(display, focus);
    while (holding && !XtIsShell(holding)) holding = XtParent(holding);
    return_keyboard_after_close(window, closed.over_window, holding);
}

void dialog_popped_down(Widget shell, XtPointer, XtPointer) {
    if (g_popping_up == shell) g_popping_up = nullptr;
    Widget opener = opener_up(shell);
    forget_opener(shell);
    Widget parent = XtParent(shell);
    WorkbookWindow* window = parent && XtIsShell(parent) ? window_of_widget(parent) : nullptr;
    if (!window || being_destroyed(shell) || !XtIsRealized(shell)) return;
    // One shown over another window (a graph window) leaves the keys to
    // that window.
    Widget over = nullptr;
    XtVaGetValues(shell, XmNtransientFor, &over, nullptr);
    if (over && over != parent && XtIsApplicationShell(over)) return;
    bool over_dialog = over && over != parent && XmIsDialogShell(over) && !being_destroyed(over) &&
                       XtIsRealized(over) && !view_of_shell(over);
    // A dialog opened from another gives the keyboard back to that one.
    if (!over_dialog && opener) {
        over = opener;
        over_dialog = true;
    }
    // The keyboard a window manager hands a sheet window as the dialog
    // goes is its fallback: no view becomes active by it.
    if (!view_of_shell(shell)) note_dialog_closed(window, shell, over_dialog ? over : nullptr);
    auto* closed = static_cast<ClosedDialog*>(QLmalloc(sizeof(ClosedDialog)));
    *closed = ClosedDialog{window->workbook, XtWindow(shell), over_dialog ? XtWindow(over) : None};
    XtAppAddTimeOut(XtWidgetToApplicationContext(shell), 0, return_focus, closed);
}

// A dialog coming up starts in its own initial text, or else in its first
// text field, so that what the user types goes into a field at once (a
// toggle or a button would take the keys otherwise). An opener that wants
// another field puts the focus there after showing the dialog.
void dialog_popped_up(Widget shell, XtPointer, XtPointer) {
    Widget dialog = being_destroyed(shell) ? nullptr : dialog_of_shell(shell);
    if (!dialog || !XmIsManager(dialog)) return;
    Widget initial = nullptr;
    XtVaGetValues(dialog, XmNinitialFocus, &initial, nullptr);
    Widget field = dialog_start_field(dialog);
    if (!field) return;
    if (field != initial) XtVaSetValues(dialog, XmNinitialFocus, field, nullptr);
    XmProcessTraversal(field, XmTRAVERSE_CURRENT);
}

// A dialog coming up shows over the window the user acts in (one opened
// from a graph window or a view, by its menu or a dialog over it, would
// lie under that window) and is kept on the screen; but an extra view's
// window, which the view places and sizes itself, the message dialog,
// which shows over the dialog it speaks for, and the save question, which
// goes over the window the user works in. It runs after the dialog has
// taken its focus field: that may lay the dialog out again at the size it
// asks for, as wide as its fields make it.
void place_popped_up_dialog(Widget shell, XtPointer, XtPointer) {
    if (being_destroyed(shell) || view_of_shell(shell)) return;
    note_opener(shell);
    g_popping_up = shell;
    if (!is_report_shell(shell) && !is_save_question_shell(shell))
        put_dialog_over(shell, window_acted_in(XtDisplay(shell)));
    fit_dialog_to_screen(shell);
}

// A dialog that is up, shown again from another window (the help browser,
// the page options from a graph window's print dialog), comes over that
// window as it does when it pops up.
void dialog_shown_again(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<XtChangeHookDataRec*>(call_data);
    if (!data || !data->type || strcmp(data->type, XtHmanageChildren) != 0) return;
    Widget shell = data->widget;
    if (!shell || !XmIsDialogShell(shell) || being_destroyed(shell) || !XtIsRealized(shell)) return;
    if (g_popping_up == shell) {
        g_popping_up = nullptr;
        return;
    }
    if (!reinterpret_cast<ShellWidget>(shell)->shell.popped_up || view_of_shell(shell) || is_report_shell(shell) ||
        is_save_question_shell(shell))
        return;
    put_dialog_over(shell, window_acted_in(XtDisplay(shell)));
    XRaiseWindow(XtDisplay(shell), XtWindow(shell));
}

// A dialog on the screen takes the keyboard from the program's window
// that holds it: a window manager hands a new window the keyboard, but
// without one, or under one whose focus follows the pointer, nobody would,
// and the keys meant for the dialog (the Return or Escape that closes a
// message) would go to the window under it. Another program's window that
// holds the keyboard keeps it.
void dialog_mapped(Widget shell, XtPointer, XEvent* event, Boolean*) {
    if (!event || event->type != MapNotify || being_destroyed(shell) || view_of_shell(shell)) return;
    if (!reinterpret_cast<ShellWidget>(shell)->shell.popped_up) return;
    Display* display = XtDisplay(shell);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = RootWindowOfScreen(XtScreen(shell));
    Widget holder = focus == None || focus == PointerRoot || focus == root ? nullptr : XtWindowToWidget(display, focus);
    if (focus != None && focus != PointerRoot && focus != root && !holder) return;
    while (holder && !XtIsShell(holder)) holder = XtParent(holder);
    if (holder == shell) return;
    // Not back to the window manager's frame when the dialog goes: to none,
    // from where the closing gives it back (dialog_popped_down).
    give_window_the_keyboard(shell, RevertToNone);
}

void watch_created_dialog_shell(Widget, XtPointer, XtPointer call_data) {
    auto* data = static_cast<XtCreateHookDataRec*>(call_data);
    if (!data || !data->widget || (data->type && strcmp(data->type, XtHcreate) != 0)) return;
    if (!XmIsDialogShell(data->widget)) return;
    XtAddCallback(data->widget, XtNpopupCallback, dialog_popped_up, nullptr);
    XtAddCallback(data->widget, XtNpopupCallback, place_popped_up_dialog, nullptr);
    XtAddCallback(data->widget, XtNpopdownCallback, dialog_popped_down, nullptr);
    XtAddEventHandler(data->widget, StructureNotifyMask, False, dialog_mapped, nullptr);
}

}  // namespace

void manage_dialog_focus(Display* display) {
    if (!display) return;
    Widget hooks = XtHooksOfDisplay(display);
    // Removed first, so that a second call does not watch twice.
    XtRemoveCallback(hooks, XtNcreateHook, watch_created_dialog_shell, nullptr);
    XtAddCallback(hooks, XtNcreateHook, watch_created_dialog_shell, nullptr);
    XtRemoveCallback(hooks, XtNchangeHook, dialog_shown_again, nullptr);
    XtAddCallback(hooks, XtNchangeHook, dialog_shown_again, nullptr);
}
