// The Help menu of the main window.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The Help pulldown; its entries are not built yet.
struct HelpMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "helpPD"
    Widget cascade;  // "helpB"
};

// Adds the cascade "helpB" with its (so far empty) pulldown "helpPD" to the
// window's menu bar and makes it the menu bar's help menu, at its right end.
HelpMenuRecord* build_help_menu(WorkbookWindow* window);

// Opens the help browser at the topic (named after a dialog's title). The
// help browser is not built yet, so no topic can be shown: nothing happens.
void show_help_topic(WorkbookWindow* window, const char* topic);
