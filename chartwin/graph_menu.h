// The Graph menu of the main window: new graphs of the 13 kinds, each in a
// new graph editor, and edit, view, insert and delete of the workbook's
// graphs, picked in the graph selection dialog "gseldDialog".
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;

constexpr int NEW_GRAPH_KINDS = 13;

struct GraphMenuRecord {
    WorkbookWindow* window;
    Widget pane;                          // "graph"
    Widget cascade;                       // "graphB"
    Widget new_pane;                      // "newGraph"
    Widget new_cascade;                   // "newGraphB"
    Widget new_buttons[NEW_GRAPH_KINDS];  // in menu order, scatB .. boxB
    Widget edit, view, insert, remove;    // gmEditB, gmViewB, gmInsertB, gmDeleteB
};

// What the selection dialog was opened for (the window's
// graph_selection_purpose).
enum GraphSelectAction : int {
    GRAPH_SELECT_EDIT = 0,
    GRAPH_SELECT_VIEW = 1,
    GRAPH_SELECT_INSERT = 2,
    GRAPH_SELECT_DELETE = 3,
};

// The kind each new-graph button makes, in menu order.
extern const int new_graph_button_kinds[NEW_GRAPH_KINDS];

// Adds the cascade "graphB" with its pulldown to the window's menu bar.
GraphMenuRecord* create_graph_menu(WorkbookWindow* window);
// A new scratch graph of the kind in a new editor: from the selection (which
// is then cleared) when there is one, else empty. 1 when an editor opened.
int new_graph_in_editor(WorkbookWindow* window, int kind);
// Opens the selection dialog for an action, the Graph cascade insensitive
// while it is up.
void open_graph_select_dialog(WorkbookWindow* window, int action);
// "(n) name" for each workbook graph, n = 1..100.
void fill_graph_select_list(WorkbookWindow* window);
// OK, Apply, Cancel, Help and no-match of the dialog.
void graph_select_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Carries out an action on workbook graph n.
void perform_graph_action(WorkbookWindow* window, int action, int graph);
