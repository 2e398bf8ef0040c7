// Keyboard input of the sheet panes.
#pragma once
#include <X11/Xlib.h>

struct SheetView;

// A key press or release in a pane or header strip of the view.
void handle_sheet_key(SheetView* view, XEvent* event);
// The event of a pane's or header strip's input callback: a key goes to
// handle_sheet_key and gives null, any other event is returned.
XEvent* sheet_input_event(SheetView* view, void* call_data);
