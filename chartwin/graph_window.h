// Graph editor and viewer windows of a main window: top-level windows that
// draw one graph into an off-screen pixmap and copy it onto their drawing
// area. An editor works on a scratch graph and saves it into a workbook
// graph; a viewer shows a workbook graph read-only, sharing the main
// window's pixmap of that graph with its chart cells.
#pragma once
#include <X11/Intrinsic.h>

struct WorkbookWindow;
struct GraphFileMenuRecord;
struct GraphEditMenuRecord;
struct GraphOptionsMenuRecord;

// One graph editor or viewer window; a record is free while its graph
// number is 0, and is reused after closing (never freed while its main
// window lives).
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
    int modified;            // 1: the graph changed since it was opened or saved;
                             // MODIFIED_DISCARDED: so, and the main window's
                             // question was answered Discard (the next change sets 1)
    int resize_guard;
};

// What follows a successful naming of an editor's graph.
constexpr int GRAPH_PENDING_CLOSE = 2;
constexpr int GRAPH_PENDING_KEEP = 3;

// The first free editor (viewer) record of the window, built with its
// widgets when its table entry is empty; null after reporting message 20
// (21) when all 20 are in use.
GraphWindow* new_graph_editor_window(WorkbookWindow* window);
GraphWindow* new_graph_viewer_window(WorkbookWindow* window);
// Builds a record and its widget tree; the shell is realized, not mapped.
GraphWindow* create_graph_window(WorkbookWindow* window, int viewer);
// Maps the window of a record whose graph number is set, sized to its graph.
void open_graph_window(GraphWindow* graph_window);
// Draws the graph into the pixmap (busy cursor meanwhile) and copies it onto
// the drawing area.
void redraw_graph_window(GraphWindow* graph_window);
// Copies the whole pixmap onto the drawing area.
void copy_graph_pixmap(GraphWindow* graph_window);
// Sizes the drawing area (and the shell around it) to width x height pixels
// and stores the graph's size when its pixel size changed (the window is
// then modified); then redraws.
void resize_graph_window(GraphWindow* graph_window, int height, int width);
// Frees the record for reuse and unmaps the window; the graph itself stays.
void close_graph_window(GraphWindow* graph_window);
// Closes every viewer, then every editor of the window; the editors'
// scratch graphs are deleted (a new workbook replaces the old one).
void close_all_graph_windows(WorkbookWindow* window);
// Closes every viewer showing workbook graph n.
void close_graph_viewers(WorkbookWindow* window, int graph);
// Closes every editor whose graph is workbook graph n itself (a duplicate).
void close_graph_editors_showing(WorkbookWindow* window, int graph);
// The first viewer of the window showing workbook graph n, or null.
GraphWindow* find_graph_viewer(WorkbookWindow* window, int graph);
// Takes a free viewer, shows workbook graph n in it with the main window's
// shared pixmap of n and opens it: 1, or 0 when none is free (reported).
int open_viewer_on_graph(int workbook, int graph);
// Closes the viewers of workbook graph n and the editors showing n itself
// (a duplicate would draw a missing graph, and its Close would delete
// whatever graph later took the slot), frees the main window's pixmap of n
// and deletes it; when a chart cell showed it, the spill-over of the
// workbook's cells is computed again.
void delete_graph_everywhere(int workbook, int graph);
// Copies the shared pixmap onto every viewer showing graph n.
void copy_graph_to_viewers(WorkbookWindow* window, int graph);
// Resizes every viewer showing graph n to the graph's pixel size.
void resize_graph_viewers(WorkbookWindow* window, int graph);
// 1 when an open graph editor of the window has unsaved changes.
int graph_editors_modified(WorkbookWindow* window);
// How many open graph editors of the window have unsaved changes; *first,
// when given, gets the first of them (null when none has).
int count_modified_graph_editors(WorkbookWindow* window, GraphWindow** first);
// The unsaved changes of every editor answered Discard in the main window's
// question; graph_editors_changed_since_discard is 1 when an editor has
// changed since (or was never asked about).
void mark_graph_edits_discarded(WorkbookWindow* window);
int graph_editors_changed_since_discard(WorkbookWindow* window);
// Before an emergency save: the graph of every editor with unsaved changes
// goes into the workbook as the editor's Save puts it there (into the graph
// it edits, a new graph into a free workbook graph slot), without drawing
// anything; standard error names each graph rescued, and one that no free
// slot could take.
void rescue_graph_edits(WorkbookWindow* window);
void mark_graph_window_modified(GraphWindow* graph_window);
// Opens an editor on a scratch copy of workbook graph n (a double click on a
// chart cell): 1 when done or when an editor already saves into n, 0 for no
// such graph or no free editor or scratch slot.
int open_graph_editor(int workbook, int graph);
// Opens a new editor on a scratch copy of workbook graph n, saving into n
// (Graph > Edit Graph); 0 when none opened.
int edit_graph_in_new_editor(WorkbookWindow* window, int graph);
// Destroys the graph windows of a main window that goes, with their records
// and the scratch graphs of their editors, and the graph selection dialog's
// record.
void destroy_graph_windows(WorkbookWindow* window);

// Naming and saving an editor's graph: the name prompt "gnameD" with the
// graph's name, and the save question "gSaveOrNotD" of a modified editor
// being closed (pending action 2).
void show_graph_name_prompt(GraphWindow* graph_window);
void show_graph_save_question(GraphWindow* graph_window);
// The name prompt's OK with the entered text: a new workbook graph holds a
// copy of the graph and becomes the target; 0 (reported) when all workbook
// graph slots are in use, and nothing changes.
int save_graph_as(GraphWindow* graph_window, const char* name);
// Save: into the target when there is one, else through the name prompt.
void save_graph_window(GraphWindow* graph_window);
