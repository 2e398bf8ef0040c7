// The Search, View, Tools and Options menus of the main window, and what
// every pulldown shares: the range a command takes.
#pragma once
#include <X11/Intrinsic.h>

#include "model/range_util.h"

struct WorkbookWindow;

// Each pulldown record: its window, pane, cascade and entry widgets in menu
// order (callbacks get the window as client data).
struct SearchMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "searchPD"
    Widget cascade;  // "searchB"
    Widget findB;
    Widget findNextB;
    Widget findPrevB;
};

constexpr int ZOOM_CHOICES = 7;

struct ViewMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "viewPD"
    Widget cascade;  // "viewB"
    Widget topB;
    Widget bottomB;
    Widget gotoB;
    Widget setTitlesB;
    Widget clearTitlesB;
    Widget newViewB;
    Widget zoomB;    // the zoom cascade
    Widget zoomPD;
    Widget zoom_toggles[ZOOM_CHOICES];  // 200, 150, 100, 75, 50, 25, Custom
};

struct ToolsMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "toolPD"
    Widget cascade;  // "toolB"
    Widget recalcB;
    Widget protectB;  // the protection cascade
    Widget protLevelB[3];
    Widget goalB;
    Widget sortB;
    Widget extractB;
    Widget overlayEditB;
};

constexpr int OPTIONS_ENTRIES = 13;

struct OptionsMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "optionsPD"
    Widget cascade;  // "optionsB"
    Widget entries[OPTIONS_ENTRIES];  // cellDefaultsB .. qgraphOptsB
};

SearchMenuRecord* build_search_menu(WorkbookWindow* window);
ViewMenuRecord* build_view_menu(WorkbookWindow* window);
ToolsMenuRecord* build_tools_menu(WorkbookWindow* window);
OptionsMenuRecord* build_options_menu(WorkbookWindow* window);

// The command range of an editing command: an active selection is
// deactivated (its range stays recorded); otherwise the cursor cell is
// selected without a repaint and deactivated at once. Returns the recorded
// selection; false without an active view.
bool take_selection_or_cursor(WorkbookWindow* window, RangeRef* range);

// Search > Find Next / Find Previous (findPrevB searches backwards): nothing
// before any find, else continue_find.
void find_next_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Continues the workbook's find from its last match in the direction of the
// entry.
void continue_find(WorkbookWindow* window, Widget entry);
// View > Create New View: the first free view slot 1..9, else MAX_VIEWS_ERROR.
void new_view_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Tools > Recalculate: a full recalculation, also in manual mode.
void recalc_callback(Widget widget, XtPointer client_data, XtPointer call_data);
