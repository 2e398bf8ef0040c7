// The Search, View, Tools and Options menus of the main window.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// Each pulldown record: its window, pane and cascade; the entries are not
// built yet, so the pulldowns are empty.
struct SearchMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "searchPD"
    Widget cascade;  // "searchB"
};

struct ViewMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "viewPD"
    Widget cascade;  // "viewB"
    Widget newViewB;
    Widget setTitlesB;
    Widget clearTitlesB;
};

struct ToolsMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "toolPD"
    Widget cascade;  // "toolB"
};

struct OptionsMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "optionsPD"
    Widget cascade;  // "optionsB"
};

SearchMenuRecord* build_search_menu(WorkbookWindow* window);
ViewMenuRecord* build_view_menu(WorkbookWindow* window);
ToolsMenuRecord* build_tools_menu(WorkbookWindow* window);
OptionsMenuRecord* build_options_menu(WorkbookWindow* window);
