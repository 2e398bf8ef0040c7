// The start-up picture shown in the middle of the screen for a few seconds,
// in a window of its own that the window manager leaves alone.
#pragma once
#include <X11/Intrinsic.h>

void show_splash_screen(Widget shell);
// Time-out procedure that takes the picture away again; called with a null
// id before the time-out, it takes the time-out away too.
void remove_splash_screen(XtPointer client_data, XtIntervalId* id);
// For each event the loop takes: a key or button pressed while the picture
// is up takes it away (the user works and the picture would hide what comes
// up in the middle of the screen). True when the event was a press on the
// picture itself, which then goes no further.
bool splash_takes_event(const XEvent* event);
// The splash window while it is shown, else 0.
Window splash_window();
