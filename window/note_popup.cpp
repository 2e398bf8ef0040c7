// The cell-note popup: after the pointer rests over a noted cell of a pane
// for noteDelay milliseconds, the note shows in a small borderless shell
// beside the pointer; the next motion or leaving the pane takes it away.
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Label.h>
#include <Xm/Xm.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "model/cell.h"
#include "model/cell_value.h"
#include "model/qlalloc.h"
#include "model/settings.h"
#include "window/headers.h"
#include "window/main.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/view.h"

namespace {

// Notes up to this many bytes (and lines up to this length) show unwrapped.
constexpr size_t SHORT_NOTE = 30;

// Matches by widget identity among the view's four panes and gives null for a widget that belongs
// to none of them.
SheetPane* pane_of_widget(SheetView* view, Widget widget) {
    for (SheetPane* pane : {&view->main_pane, &view->title_rows_pane, &view->title_columns_pane, &view->corner_pane})
        if (pane->widget == widget) return pane;
    return nullptr;
}

// Adding and removing share these masks, because Xt takes a handler off only for the mask,
// procedure and client data it is given.
constexpr EventMask kMotion = PointerMotionMask;
constexpr EventMask kLeave = LeaveWindowMask;

}  // namespace

// Brings the four panes in line with the workbook's notes and the delay setting, and may be called
// again after either changes. Xt keeps one registration per handler and client data, so repeated
// adding does not make a handler run twice.
void install_note_handlers(SheetView* view) {
    if (!view) return;
    WorkbookWindow* window = view->window;
    // Comes first, so that turning notes off leaves no popup on screen and no timer pending.
    hide_note_popup(window);
    const Workbook* book = workbook_by_number(window->workbook);
    const bool wanted = book && book->notes && settings_record()->noteDelay != 0;
    for (SheetPane* pane : {&view->corner_pane, &view->title_rows_pane, &view->title_columns_pane, &view->main_pane}) {
        if (!pane->widget) continue;
        if (wanted) {
            XtAddEventHandler(pane->widget, kMotion, False, note_pointer_motion, view);
            XtAddEventHandler(pane->widget, kLeave, False, note_pointer_leave, view);
        } else {
            // Xt ignores the removal of a handler that was not added, so no record of the earlier
            // state is needed.
            XtRemoveEventHandler(pane->widget, kMotion, False, note_pointer_motion, view);
            XtRemoveEventHandler(pane->widget, kLeave, False, note_pointer_leave, view);
        }
    }
}

// Each motion cancels the pending timer and, over a cell, starts a new one, so show_note_popup
// runs only once the pointer has rested for the whole delay.
void note_pointer_motion(Widget widget, XtPointer client_data, XEvent* event, Boolean*) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view || !event || event->type != MotionNotify) return;
    WorkbookWindow* window = view->window;
    // Stands before the returns below, so that moving to a spot without a cell also takes the note
    // away.
    hide_note_popup(window);
    SheetPane* pane = pane_of_widget(view, widget);
    if (!pane) return;
    int row, column;
    if (column_at_x(view, pane, event->xmotion.x, &column, nullptr) ||
        row_at_y(view, pane, event->xmotion.y, &row, nullptr))
        return;
    // The timer callback receives only the view, so the cell and the widget wait for it in the
    // window's slots.
    window->note_popup[NOTE_POPUP_ROW] = static_cast<uintptr_t>(row);
    window->note_popup[NOTE_POPUP_COLUMN] = static_cast<uintptr_t>(column);
    window->note_popup[NOTE_POPUP_WIDGET] = reinterpret_cast<uintptr_t>(widget);
    XtIntervalId timer = XtAppAddTimeOut(XtWidgetToApplicationContext(widget),
                                         static_cast<unsigned long>(settings_record()->noteDelay), show_note_popup, view);
    window->note_popup[NOTE_POPUP_TIMER] = static_cast<uintptr_t>(timer);
}

void note_pointer_leave(Widget, XtPointer client_data, XEvent*, Boolean*) {
    if (auto* view = static_cast<SheetView*>(client_data)) hide_note_popup(view->window);
}

void show_note_popup(XtPointer client_data, XtIntervalId*) {
    auto* view = static_cast<SheetView*>(client_data);
    if (!view) return;
    WorkbookWindow* window = view->window;
    // The timer has fired and its id is spent. Left in the slot, it would make hide_note_popup
    // remove a timer that no longer exists.
    window->note_popup[NOTE_POPUP_TIMER] = 0;
    const int row = static_cast<int>(window->note_popup[NOTE_POPUP_ROW]);
    const int column = static_cast<int>(window->note_popup[NOTE_POPUP_COLUMN]);
    auto pointer_widget = reinterpret_cast<Widget>(window->note_popup[NOTE_POPUP_WIDGET]);
    // The note of the cell under the pointer, on the sheet of the view the
    // pointer is over (which need not be the active view).
    const CellNote* note = find_note(window->workbook, view->sheet, row, column);
    // The note is looked up only now, not at each motion, so resting on a cell without one simply
    // ends here.
    if (!note || !note->text || !pointer_widget) return;

    Arg args[3];
    int n = 0;
    XtSetArg(args[n], XmNallowShellResize, True), ++n;
    XtSetArg(args[n], XtNinitialResourcesPersistent, False), ++n;
    // An override shell is left alone by the window manager, which gives it neither frame nor
    // placement.
    Widget shell = XtCreatePopupShell("noteShell", overrideShellWidgetClass, window->shell, args, n);
    // Margins as wide as a note widget's, so that no line of the note,
    // descenders and all, comes near the popup's edges.
    Arg label_args[3];
    n = 0;
    XtSetArg(label_args[n], XmNalignment, XmALIGNMENT_BEGINNING), ++n;
    XtSetArg(label_args[n], XmNmarginWidth, 6), ++n;
    XtSetArg(label_args[n], XmNmarginHeight, 4), ++n;
    Widget label = XmCreateLabel(shell, const_cast<char*>("noteLabel"), label_args, n);
    // Kept for hide_note_popup, which destroys the shell. The label is the shell's child and goes
    // with it.
    window->note_popup[NOTE_POPUP_SHELL] = reinterpret_cast<uintptr_t>(shell);
    window->note_popup[NOTE_POPUP_LABEL] = reinterpret_cast<uintptr_t>(label);

    Window root, child;
    int root_x = 0, root_y = 0, x, y;
    unsigned mask;
    // The shell is placed in root coordinates, at the pointer's present position. The 4 pixels
    // keep it from opening under the pointer, where the pane would get a leave event and hide the
    // note at once.
    XQueryPointer(XtDisplay(pointer_widget), XtWindow(pointer_widget), &root, &child, &root_x, &root_y, &x, &y, &mask);
    XtVaSetValues(shell, XmNx, root_x + 4, XmNy, root_y + 4, nullptr);

    XmString text;
    if (strlen(note->text) <= SHORT_NOTE) {
        text = compound_string_of(note->text);
    } else {
        int lines = 0;
        char* wrapped = wrap_note_text(note->text, &lines);
        text = text_to_compound_string(wrapped);
        QLfree(wrapped);
    }
    XtVaSetValues(label, XmNlabelString, text, nullptr);
    // The label keeps its own copy of the string, so this one can be freed.
    XmStringFree(text);
    XtManageChild(label);
    XtPopup(shell, XtGrabNone);
}

// Can be called at any time and repeatedly: the zeroed slots make a second call do nothing.
void hide_note_popup(WorkbookWindow* window) {
    if (!window) return;
    auto timer = static_cast<XtIntervalId>(window->note_popup[NOTE_POPUP_TIMER]);
    if (timer) XtRemoveTimeOut(timer);
    window->note_popup[NOTE_POPUP_TIMER] = 0;
    auto shell = reinterpret_cast<Widget>(window->note_popup[NOTE_POPUP_SHELL]);
    if (shell) {
        // Unmapping takes the note off the screen now, while XtDestroyWidget may put off the real
        // destruction until event dispatch ends.
        if (XtIsRealized(shell)) XtUnmapWidget(shell);
        XtDestroyWidget(shell);
    }
    window->note_popup[NOTE_POPUP_SHELL] = 0;
    window->note_popup[NOTE_POPUP_LABEL] = 0;
}

// Returns a new string in either case, which the caller releases with QLfree. A null text counts
// as empty.
char* wrap_note_text(const char* text, int* lines) {
    if (!text) text = "";
    const size_t length = strlen(text);
    size_t longest = 0, current = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            current = 0;
        } else if (++current > longest) {
            longest = current;
        }
    }
    if (longest <= SHORT_NOTE) {
        if (lines) *lines = 1;
        return QLstrdup(text);
    }
    // The limit grows with the root of the length, so long notes grow in width and height
    // together. For 600 bytes, 600 / 6 is 100, its root 10 and the limit 60, about ten lines.
    const size_t limit = 6 * static_cast<size_t>(std::sqrt(static_cast<double>(length / 6)));
    // Each byte written uses up at least one byte of the text, so the result with its terminator
    // always fits.
    auto* wrapped = static_cast<char*>(QLmalloc(length + length / 8 + 1));
    size_t out = 0, line = 0;
    int breaks = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            wrapped[out++] = c;
            line = 0;
            ++breaks;
        } else if (c == ' ' && line > limit) {
            // The break replaces the first space after more than limit bytes, and the spaces
            // following it are dropped. Words are never split, so a line may run past the limit.
            wrapped[out++] = '\n';
            line = 0;
            ++breaks;
            while (i + 1 < length && text[i + 1] == ' ') ++i;
        } else {
            wrapped[out++] = c;
            ++line;
        }
    }
    wrapped[out] = '\0';
    if (lines) *lines = 1 + breaks;
    return wrapped;
}
