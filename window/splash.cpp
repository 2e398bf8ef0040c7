#include "window/splash.h"

namespace {
Display* g_splash_display = nullptr;
Window g_splash_window = 0;
}  // namespace

// The picture itself is not drawn yet: only the display is remembered, and
// no window is made, so there is nothing to take away.
void show_splash_screen(Widget shell) {
    if (shell) g_splash_display = XtDisplay(shell);
}

void remove_splash_screen(XtPointer, XtIntervalId*) {
    if (g_splash_display && g_splash_window) {
        XDestroyWindow(g_splash_display, g_splash_window);
        g_splash_window = 0;
    }
}
