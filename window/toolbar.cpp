#include "window/toolbar.h"

#include <X11/Shell.h>
#include <X11/xpm.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include "model/qlalloc.h"
#include "model/settings.h"
#include "window/mainform.h"

namespace {

void tool_tip_delay_timeout(XtPointer client_data, XtIntervalId*) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    Toolbar* toolbar = window->toolbar;
    if (!toolbar) return;
    toolbar->tip_timer = 0;  // it has fired
    if (toolbar->tip_widget) show_tool_tip(toolbar->tip_widget, window, 0, 0, 1);
}

void tool_tip_persist_timeout(XtPointer client_data, XtIntervalId*) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (window->toolbar) window->toolbar->tip_timer = 0;
    hide_tool_tip(window);
}

}  // namespace

void build_toolbar(WorkbookWindow* window) {
    if (!window) return;
    window->toolbar = static_cast<Toolbar*>(QLcalloc(1, sizeof(Toolbar)));
}

void make_toolbar_icon(Widget button, ToolbarIcon* icon) {
    Display* display = XtDisplay(button);
    Screen* screen = XtScreen(button);
    XpmAttributes attributes = {};
    attributes.valuemask = XpmSize | XpmExactColors | XpmCloseness;
    attributes.exactColors = False;
    attributes.closeness = 40000;
    Pixmap picture = None, mask = None;
    int status = XpmCreatePixmapFromData(display, RootWindowOfScreen(screen), const_cast<char**>(icon->xpm),
                                         &picture, &mask, &attributes);
    if (status < XpmSuccess || !picture) return;
    icon->picture = picture;
    icon->mask = mask;
    icon->width = static_cast<uint16_t>(attributes.width);
    icon->height = static_cast<uint16_t>(attributes.height);
    XpmFreeAttributes(&attributes);

    Pixel background = 0;
    XtVaGetValues(button, XmNbackground, &background, nullptr);
    Pixmap composed = XCreatePixmap(display, RootWindowOfScreen(screen), icon->width, icon->height,
                                    static_cast<unsigned>(DefaultDepthOfScreen(screen)));
    XGCValues values = {};
    values.foreground = background;
    GC gc = XCreateGC(display, composed, GCForeground, &values);
    XFillRectangle(display, composed, gc, 0, 0, icon->width, icon->height);
    if (mask) XSetClipMask(display, gc, mask);
    XCopyArea(display, picture, composed, gc, 0, 0, icon->width, icon->height, 0, 0);
    XFreeGC(display, gc);
    icon->composed = composed;
}

Widget create_toolbar_button(Widget parent, const char* name, ToolbarIcon* icon, ToolbarIcon* insensitive_icon,
                             XtCallbackProc callback, WorkbookWindow* window, const char* tip) {
    Arg args[1];
    XtSetArg(args[0], XmNtraversalOn, False);
    Widget button = XmCreatePushButton(parent, const_cast<char*>(name), args, 1);
    if (icon) {
        if (!icon->composed) make_toolbar_icon(button, icon);
        if (icon->composed)
            XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, icon->composed, nullptr);
    }
    if (insensitive_icon) {
        if (!insensitive_icon->composed) make_toolbar_icon(button, insensitive_icon);
        if (insensitive_icon->composed)
            XtVaSetValues(button, XmNlabelInsensitivePixmap, insensitive_icon->composed, nullptr);
    }
    if (tip) add_tool_tip_handlers(button, window, tip);
    if (callback) XtAddCallback(button, XmNactivateCallback, callback, window);
    XtManageChild(button);
    return button;
}

void add_tool_tip_handlers(Widget widget, WorkbookWindow* window, const char* text) {
    XtAddEventHandler(widget, EnterWindowMask, False, tool_tip_enter, window);
    XtAddEventHandler(widget, LeaveWindowMask, False, tool_tip_leave, window);
    set_widget_help_text(widget, window, text);
}

void set_widget_help_text(Widget widget, WorkbookWindow* window, const char* text) {
    // Settings texts live for the whole run, so the widget can point at them.
    XtVaSetValues(widget, XmNuserData, const_cast<char*>(text), nullptr);
    XtAddCallback(widget, XmNhelpCallback, show_help_tip, window);
}

void show_help_tip(Widget widget, XtPointer client_data, XtPointer call_data) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (!window || !window->toolbar) return;
    hide_tool_tip(window);
    window->toolbar->tip_widget = widget;
    auto* reason = static_cast<XmAnyCallbackStruct*>(call_data);
    XEvent* event = reason ? reason->event : nullptr;
    if (event && (event->type == ButtonPress || event->type == ButtonRelease))
        show_tool_tip(widget, window, event->xbutton.x_root - 2, event->xbutton.y_root + 2, 0);
    else
        show_tool_tip(widget, window, 0, 0, 1);
}

void show_tool_tip(Widget widget, WorkbookWindow* window, int x, int y, int below) {
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar || !widget) return;
    if (!toolbar->tip_shell) {
        Arg args[2];
        XtSetArg(args[0], XmNallowShellResize, True);
        XtSetArg(args[1], XmNinitialResourcesPersistent, False);
        toolbar->tip_shell =
            XtCreatePopupShell("tipShell", overrideShellWidgetClass, window->shell, args, 2);
        XtSetArg(args[0], XmNinitialResourcesPersistent, False);
        toolbar->tip_label = XmCreateLabel(toolbar->tip_shell, const_cast<char*>("tipLabel"), args, 1);
    }
    if (toolbar->tip_timer) XtRemoveTimeOut(toolbar->tip_timer);
    toolbar->tip_timer = 0;

    char* text = nullptr;
    XtVaGetValues(widget, XmNuserData, &text, nullptr);
    if (!text) text = settings_record()->tipUnknownLabel;
    XmString label = XmStringCreateLocalized(text);
    XtVaSetValues(toolbar->tip_label, XmNlabelString, label, nullptr);
    XmStringFree(label);

    if (below) {
        Dimension height = 0;
        XtVaGetValues(widget, XmNheight, &height, nullptr);
        Position root_x = 0, root_y = 0;
        XtTranslateCoords(widget, 0, static_cast<Position>(height), &root_x, &root_y);
        x = root_x;
        y = root_y;
    }
    XtVaSetValues(toolbar->tip_shell, XmNx, x, XmNy, y, nullptr);
    XtManageChild(toolbar->tip_label);
    XtPopup(toolbar->tip_shell, XtGrabNone);
    XMapRaised(XtDisplay(toolbar->tip_shell), XtWindow(toolbar->tip_shell));

    toolbar->tip_timer = XtAppAddTimeOut(XtWidgetToApplicationContext(widget),
                                         static_cast<unsigned long>(settings_record()->tipPersist),
                                         tool_tip_persist_timeout, window);
}

void hide_tool_tip(WorkbookWindow* window) {
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar) return;
    if (toolbar->tip_timer) {
        XtRemoveTimeOut(toolbar->tip_timer);
        toolbar->tip_timer = 0;
        toolbar->tip_widget = nullptr;
    }
    if (toolbar->tip_shell) {
        XtPopdown(toolbar->tip_shell);
        XtDestroyWidget(toolbar->tip_shell);
        toolbar->tip_shell = nullptr;
        toolbar->tip_label = nullptr;
    }
}

void tool_tip_enter(Widget widget, XtPointer client_data, XEvent*, Boolean*) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    Toolbar* toolbar = window ? window->toolbar : nullptr;
    if (!toolbar) return;
    if (widget != toolbar->tip_widget) hide_tool_tip(window);
    int delay = settings_record()->tipDelay;
    if (delay < 0) return;  // hover tips are off
    if (toolbar->tip_timer) XtRemoveTimeOut(toolbar->tip_timer);
    toolbar->tip_timer = XtAppAddTimeOut(XtWidgetToApplicationContext(widget), static_cast<unsigned long>(delay),
                                         tool_tip_delay_timeout, window);
    toolbar->tip_widget = widget;
}

void tool_tip_leave(Widget, XtPointer client_data, XEvent*, Boolean*) {
    hide_tool_tip(static_cast<WorkbookWindow*>(client_data));
}

// The option menus of the tool bar are not built yet, so there is nothing
// to show the format in.
void update_toolbar_format_menus(WorkbookWindow*, int, int) {}
