// The start-up picture shown in the middle of the screen for a few seconds,
// in a window of its own that the window manager leaves alone.
#pragma once
#include <X11/Intrinsic.h>

void show_splash_screen(Widget shell);
// Time-out procedure that takes the picture away again.
void remove_splash_screen(XtPointer client_data, XtIntervalId* id);
// The splash window while it is shown, else 0.
Window splash_window();
