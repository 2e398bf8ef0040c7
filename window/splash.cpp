#include "window/splash.h"

#include <X11/cursorfont.h>
#include <X11/xpm.h>

#include "window/splash_picture.h"

namespace {
Display* g_splash_display = nullptr;
Window g_splash_window = 0;
XtIntervalId g_splash_timer = 0;

constexpr unsigned long kSplashTimeout = 6000;  // ms
}  // namespace

void show_splash_screen(Widget shell) {
    if (!shell) return;
    Display* display = XtDisplay(shell);
    g_splash_display = display;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int root_width = DisplayWidth(display, screen), root_height = DisplayHeight(display, screen);

    XpmAttributes attributes = {};
    attributes.valuemask = XpmSize | XpmExactColors | XpmCloseness;
    attributes.exactColors = False;
    attributes.closeness = 40000;
    Pixmap picture = None;
    if (XpmCreatePixmapFromData(display, root, const_cast<char**>(splash_xpm), &picture, nullptr, &attributes) !=
            XpmSuccess ||
        !picture)
        return;
    const int width = static_cast<int>(attributes.width), height = static_cast<int>(attributes.height);
    g_splash_window = XCreateSimpleWindow(display, root, (root_width - width) / 2, (root_height - height) / 2,
                                          attributes.width, attributes.height, 0, BlackPixel(display, screen),
                                          WhitePixel(display, screen));
    XSetWindowAttributes window_attributes = {};
    window_attributes.override_redirect = True;
    window_attributes.save_under = True;
    XChangeWindowAttributes(display, g_splash_window, CWOverrideRedirect | CWSaveUnder, &window_attributes);
    XSetWindowBackgroundPixmap(display, g_splash_window, picture);
    XFreePixmap(display, picture);
    XpmFreeAttributes(&attributes);
    Cursor watch = XCreateFontCursor(display, XC_watch);
    XDefineCursor(display, g_splash_window, watch);
    XFreeCursor(display, watch);
    // A click on the picture is the picture's: let through, it would reach
    // the root window, where a window manager takes it for a click on the
    // desktop and takes the keyboard from every window of the program.
    XSelectInput(display, g_splash_window, ButtonPressMask | ButtonReleaseMask);
    XMapRaised(display, g_splash_window);
    g_splash_timer =
        XtAppAddTimeOut(XtWidgetToApplicationContext(shell), kSplashTimeout, remove_splash_screen, nullptr);
}

void remove_splash_screen(XtPointer, XtIntervalId* id) {
    // Called by the time-out (its id given) or before it, which then goes.
    if (!id && g_splash_timer) XtRemoveTimeOut(g_splash_timer);
    g_splash_timer = 0;
    if (g_splash_display && g_splash_window) {
        XDestroyWindow(g_splash_display, g_splash_window);
        g_splash_window = 0;
    }
}

bool splash_takes_event(const XEvent* event) {
    if (!g_splash_window || !event || (event->type != ButtonPress && event->type != KeyPress)) return false;
    // The user is at work: the picture would hide the dialogs that come up
    // in the middle of the screen, and a click on it goes nowhere else.
    const bool on_splash = event->xany.window == g_splash_window;
    remove_splash_screen(nullptr, nullptr);
    return on_splash;
}

Window splash_window() { return g_splash_window; }
