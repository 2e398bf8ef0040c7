#include "window/view.h"

#include "window/mainform.h"

// The widget tree of a view (panes, header strips, scroll bars, sheet tabs)
// is not built yet, so no view is opened and every slot stays empty.
SheetView* open_view(WorkbookWindow*, int, int, int, int, int, int, int, int, int, int, int, int, int, int) {
    return nullptr;
}

// Only extra views close, and none exists while views are not built.
void close_view(SheetView*) {}

// A view without panes has no titles to unlock and no zoom to change.
void unlock_titles(SheetView*) {}
void set_view_zoom(SheetView*, int) {}
void go_home(SheetView*) {}

void hide_note_popup(WorkbookWindow* window) {
    if (!window) return;
    auto timer = static_cast<XtIntervalId>(window->note_popup[NOTE_POPUP_TIMER]);
    if (timer) XtRemoveTimeOut(timer);
    window->note_popup[NOTE_POPUP_TIMER] = 0;
    auto shell = reinterpret_cast<Widget>(window->note_popup[NOTE_POPUP_SHELL]);
    if (shell) {
        if (XtIsRealized(shell)) XtUnmapWidget(shell);
        XtDestroyWidget(shell);
    }
    window->note_popup[NOTE_POPUP_SHELL] = 0;
    window->note_popup[NOTE_POPUP_LABEL] = 0;
}
