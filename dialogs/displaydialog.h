// The display options dialog (which parts of the main window show) and the
// copy options dialog (which attributes a values copy carries), both of the
// Options menu.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The six display switches in the dialog's order: menu bar, tool bar, edit
// line, row and column buttons, sheet tabs, message line.
constexpr int DISPLAY_OPTION_TOGGLES = 6;

struct DisplayOptionsDialog {
    Widget dialog;  // "dispoptsShell"
    Widget toggles[DISPLAY_OPTION_TOGGLES];
};

// Formats, fonts, justification, colours, as the dialog lists them.
constexpr int COPY_OPTION_TOGGLES = 4;

struct CopyOptionsDialog {
    Widget dialog;  // "cpoptsShell"
    Widget toggles[COPY_OPTION_TOGGLES];
};

// The CopyOptionMask bit of each copy options toggle.
extern const int COPY_OPTION_BITS[COPY_OPTION_TOGGLES];

void create_display_options_dialog(WorkbookWindow* window);
// Builds the dialog on first use, shows it and fills it.
void open_display_options_dialog(WorkbookWindow* window);
// The window's display switches into the toggles; nothing before the dialog is built.
void fill_display_options_dialog(WorkbookWindow* window);
void display_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);

void create_copy_options_dialog(WorkbookWindow* window);
void open_copy_options_dialog(WorkbookWindow* window);
void fill_copy_options_dialog(WorkbookWindow* window);
void copy_options_callback(Widget widget, XtPointer client_data, XtPointer call_data);

// The Options menu entries (the window as client data).
void display_options_entry(Widget widget, XtPointer client_data, XtPointer call_data);
void copy_options_entry(Widget widget, XtPointer client_data, XtPointer call_data);
