#include "dialogs/helpmenu.h"

#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>

#include <cstdio>

#include "dialogs/helpbrowser.h"
#include "model/options.h"
#include "model/qlalloc.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/sysinfo.h"
#include "window/toolbar.h"

namespace {

constexpr unsigned X_CURSOR_QUESTION_ARROW = 92;
constexpr int SYMBOL_SIZE = 48;

// The program's symbol in the dialog's foreground on its background.
Pixmap make_about_symbol(WorkbookWindow* window, Widget dialog) {
    Display* display = XtDisplay(dialog);
    Pixel foreground = 0, background = 0;
    XtVaGetValues(dialog, XmNforeground, &foreground, XmNbackground, &background, nullptr);
    Screen* screen = XtScreen(dialog);
    Pixmap symbol = XCreatePixmap(display, RootWindowOfScreen(screen), SYMBOL_SIZE, SYMBOL_SIZE,
                                  static_cast<unsigned>(DefaultDepthOfScreen(screen)));
    GC gc = XCreateGC(display, symbol, 0, nullptr);
    XSetForeground(display, gc, background);
    XFillRectangle(display, symbol, gc, 0, 0, SYMBOL_SIZE, SYMBOL_SIZE);
    if (window->icon_pixmap) {
        XSetForeground(display, gc, foreground);
        XSetClipMask(display, gc, window->icon_pixmap);
        XFillRectangle(display, symbol, gc, 0, 0, SYMBOL_SIZE, SYMBOL_SIZE);
    }
    XFreeGC(display, gc);
    return symbol;
}

}  // namespace

HelpMenuRecord* build_help_menu(WorkbookWindow* window) {
    auto* record = static_cast<HelpMenuRecord*>(QLcalloc(1, sizeof(HelpMenuRecord)));
    record->window = window;
    record->pane = create_cascade_menu(window->menuBar, &record->cascade, "help");
    XtVaSetValues(window->menuBar, XmNmenuHelpWidget, record->cascade, nullptr);
    record->aboutB = create_push_gadget(record->pane, "aboutB", about_callback, window);
    record->helpOnB = create_push_gadget(record->pane, "helpOnB", help_on_callback, window);
    record->ovB = create_push_gadget(record->pane, "ovB", help_overview_callback, window);
    return record;
}

void about_callback(Widget, XtPointer client_data, XtPointer) {
    show_about_box(static_cast<WorkbookWindow*>(client_data));
}

void show_about_box(WorkbookWindow* window) {
    HelpMenuRecord* menu = window ? window->help_menu : nullptr;
    if (!menu) return;
    if (!menu->aboutDialog) {
        KernelVersion kernel;
        ProcessorInfo processor;
        kernel_version(&kernel);
        processor_info(&processor);
        char text[1024];
        snprintf(text, sizeof text,
                 "\nQellLite version %s\n\nLinux Version: %d.%d.%d\nCPU Type: %s\nCPU Vendor ID: %s\n"
                 "FPU Available: %s\nFDIV Bug Present: %s\n",
                 QELL_VERSION, kernel.major, kernel.minor, kernel.patch, processor.cpu, processor.vendor,
                 processor.fpu, processor.fdiv);
        Widget dialog = XmCreateInformationDialog(window->shell, const_cast<char*>("aboutDialog"), nullptr, 0);
        XmString message = text_to_compound_string(text);
        XtVaSetValues(dialog, XmNmessageString, message, XmNmessageAlignment, XmALIGNMENT_BEGINNING,
                      XmNsymbolPixmap, make_about_symbol(window, dialog), nullptr);
        XmStringFree(message);
        char title[64];
        snprintf(title, sizeof title, "QellLite Version %s", QELL_VERSION);
        set_dialog_title(dialog, title);
        XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
        XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
        menu->aboutDialog = dialog;
    }
    XtManageChild(menu->aboutDialog);
}

void help_on_callback(Widget, XtPointer client_data, XtPointer) {
    auto* window = static_cast<WorkbookWindow*>(client_data);
    if (!window || !window->shell) return;
    hide_tool_tip(window);
    Display* display = XtDisplay(window->shell);
    Cursor cursor = XCreateFontCursor(display, X_CURSOR_QUESTION_ARROW);
    XEvent event = {};
    Widget picked = XmTrackingEvent(window->shell, cursor, False, &event);
    for (Widget widget = picked; widget; widget = XtParent(widget)) {
        if (XtHasCallbacks(widget, XmNhelpCallback) != XtCallbackHasSome) continue;
        XmAnyCallbackStruct help = {};
        help.reason = XmCR_HELP;
        help.event = &event;
        XtCallCallbacks(widget, XmNhelpCallback, &help);
        break;
    }
    XFreeCursor(display, cursor);
}

void help_overview_callback(Widget, XtPointer client_data, XtPointer) {
    show_help_topic(static_cast<WorkbookWindow*>(client_data), "Overview");
}
