// Keyboard input of the sheet panes.
#pragma once
#include <X11/Xlib.h>

struct SheetView;

// A key press or release in a pane or header strip of the view.
void handle_sheet_key(SheetView* view, XEvent* event);
