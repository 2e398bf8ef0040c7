// Graph editor and viewer windows of a main window.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;
struct GraphFileMenuRecord;
struct GraphEditMenuRecord;
struct GraphOptionsMenuRecord;

// One graph editor or viewer window; a record is free while its graph
// number is 0, and is reused after closing.
struct GraphWindow {
    int graph_number;        // the graph shown; 0 = free
    int target_number;       // editors: the workbook graph Save writes to; 0 = not saved yet
    WorkbookWindow* owner;
    Widget shell;            // "graphEditor"
    Widget form;             // "geForm"
    Widget menuBar;          // "geMenuBar" for editors; null for viewers
    Widget frame;            // "geFrame"
    Widget drawingArea;      // "geGraphArea"
    Widget separator;        // "geSep"
    Widget buttonRow;        // "geRC" (viewers)
    Widget buttons[4];       // viewers: cancel, redraw, print, help; editors: the help cascade
    Widget helpPulldown;     // editors
    Widget aboutB;           // editors
    GraphFileMenuRecord* file_menu;
    GraphEditMenuRecord* edit_menu;
    GraphOptionsMenuRecord* options_menu;
    void* general_dialog;
    void* x_axis_dialog;
    void* y_axis_dialog;
    void* aux_y_axis_dialog;
    void* z_axis_dialog;
    void* dataset_dialog;
    void* rotation_dialog;
    void* edit_text_prompt;  // "geditTextD"
    void* graph_name_prompt; // "gnameD"
    Widget save_question;    // "gSaveOrNotD"
    void* export_dialog;
    void* print_dialog;
    int decoration_height;
    int decoration_width;
    int defer_redraw;
    Pixmap pixmap;
    int pending_action;      // after naming: 2 close the window, 3 keep it open
    int modified;            // the graph changed since it was opened or saved
    int resize_guard;
};

// 1 when an open graph editor of the window has unsaved changes.
int graph_editors_modified(WorkbookWindow* window);
void close_graph_window(GraphWindow* graph_window);
// Closes every graph viewer, then every graph editor of the window.
void close_all_graph_windows(WorkbookWindow* window);

// Opens a graph viewer on workbook graph 1..100; 1 when a graph window shows
// it afterwards.
int open_graph_viewer(int workbook, int graph);
// Redraws a graph window's chart into its pixmap and onto its drawing area.
void redraw_graph_window(GraphWindow* graph_window);
// Copies the window's pixmap of the graph onto every viewer showing it.
void copy_graph_to_viewers(WorkbookWindow* window, int graph);
// Resizes every viewer showing the graph to the graph's pixel size.
void resize_graph_viewers(WorkbookWindow* window, int graph);
