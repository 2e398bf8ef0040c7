// The Help menu of the main window, the "Help on" pick and the About box.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

struct HelpMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "helpPD"
    Widget cascade;  // "helpB"
    Widget aboutB;
    Widget helpOnB;
    Widget ovB;
    Widget aboutDialog;  // built by the first About
};

// Adds the cascade "helpB" with its pulldown "helpPD" (About, Help on...,
// Index...) to the window's menu bar and makes it the menu bar's help menu,
// at its right end.
HelpMenuRecord* build_help_menu(WorkbookWindow* window);
// About: the information dialog "aboutDialog", built on first use.
void about_callback(Widget widget, XtPointer window, XtPointer call_data);
void show_about_box(WorkbookWindow* window);
// Help on: the user picks a widget of the window with the question-arrow
// cursor; the first help callback from it up through its parents runs.
void help_on_callback(Widget widget, XtPointer window, XtPointer call_data);
// Index: the help topic "Overview".
void help_overview_callback(Widget widget, XtPointer window, XtPointer call_data);
