// The display buffers of a double-buffered pane. The X server offers no
// multi-buffering extension here, so the two buffers are off-screen pixmaps
// of the pane window's size: the painter draws into the back one, which is
// then copied onto the window at once (show_view_buffer) and becomes the
// front one.
#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include "window/kept_pictures.h"
#include "window/view.h"

namespace {

bool has_buffers(const SheetPane* pane) { return pane->buffer_a && pane->buffer_a != pane->buffer_b; }

// Every drawable of the pane is its window (or none before it is realized).
void draw_into_window(SheetPane* pane) {
    Drawable window = pane->widget && XtIsRealized(pane->widget) ? XtWindow(pane->widget) : 0;
    pane->buffer_a = pane->buffer_b = pane->back_buffer = pane->drawable = window;
}

Pixmap make_buffer(Widget widget, GC gc, unsigned width, unsigned height, unsigned depth) {
    Display* display = XtDisplay(widget);
    Pixmap pixmap = XCreatePixmap(display, XtWindow(widget), width, height, depth);
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);
    return pixmap;
}

}  // namespace

int create_pane_buffers(SheetPane* pane) {
    if (!pane) return 0;
    free_pane_buffers(pane);
    Widget widget = pane->widget;
    if (!widget || !XtIsRealized(widget)) return 0;
    Display* display = XtDisplay(widget);
    Pixel background = 0;
    XtVaGetValues(widget, XmNbackground, &background, nullptr);
    XGCValues values = {};
    values.foreground = background;
    GC gc = XCreateGC(display, XtWindow(widget), GCForeground, &values);
    const unsigned width = widget->core.width > 0 ? widget->core.width : 1;
    const unsigned height = widget->core.height > 0 ? widget->core.height : 1;
    const unsigned depth = widget->core.depth;
    pane->buffer_a = make_buffer(widget, gc, width, height, depth);
    pane->buffer_b = make_buffer(widget, gc, width, height, depth);
    XFreeGC(display, gc);
    pane->back_buffer = pane->buffer_b;
    pane->drawable = XtWindow(widget);
    return 2;
}

void resize_pane_buffers(SheetPane* pane) {
    if (pane && has_buffers(pane)) create_pane_buffers(pane);
}

void free_pane_buffers(SheetPane* pane) {
    if (!pane) return;
    // What the buffers held is gone with them.
    forget_buffer_pictures(pane);
    if (has_buffers(pane) && pane->widget) {
        Display* display = XtDisplay(pane->widget);
        XFreePixmap(display, pane->buffer_a);
        XFreePixmap(display, pane->buffer_b);
    }
    draw_into_window(pane);
}
