#include "window/keyevent.h"

#include <Xm/DrawingA.h>

// Keys move the cursor and start cell entry once keyboard input and cell
// entry are built; until then a key in a pane or header strip does nothing.
void handle_sheet_key(SheetView*, XEvent*) {}

XEvent* sheet_input_event(SheetView* view, void* call_data) {
    auto* reason = static_cast<XmDrawingAreaCallbackStruct*>(call_data);
    if (!view || !reason || !reason->event) return nullptr;
    XEvent* event = reason->event;
    if (event->type == KeyPress || event->type == KeyRelease) {
        handle_sheet_key(view, event);
        return nullptr;
    }
    return event;
}
