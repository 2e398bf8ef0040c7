// The Graph menu of the main window.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

// The Graph pulldown; its entries (new graphs of each kind, edit, view,
// insert, delete) are not built yet.
struct GraphMenuRecord {
    WorkbookWindow* window;
    Widget pane;     // "graph"
    Widget cascade;  // "graphB"
};

// Adds the cascade "graphB" with its (so far empty) pulldown "graph" to the
// window's menu bar.
GraphMenuRecord* create_graph_menu(WorkbookWindow* window);
