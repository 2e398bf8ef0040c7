// The menu bar of a graph editor: File, Edit and Options (Help is built with
// the window). Every entry's callback receives the GraphWindow.
#pragma once
#include <X11/Intrinsic.h>

struct GraphWindow;

struct GraphFileMenuRecord {
    Widget pane;     // "gfile"
    Widget cascade;  // "gfileB"
    Widget redraw, save, save_as, duplicate, print, print_as, close;
};

struct GraphEditMenuRecord {
    Widget pane;     // "gedit"
    Widget cascade;  // "geditB"
    Widget datasets, rotate;
};

struct GraphOptionsMenuRecord {
    Widget pane;     // "gopts"
    Widget cascade;  // "goptsB"
    Widget general, x_axis, y_axis, aux_y_axis, z_axis;
};

// Each builds its pulldown and cascade on the editor's menu bar. The File
// menu also makes Close the shell's answer to the window manager's close.
GraphFileMenuRecord* create_graph_file_menu(GraphWindow* graph_window);
GraphEditMenuRecord* create_graph_edit_menu(GraphWindow* graph_window);
GraphOptionsMenuRecord* create_graph_options_menu(GraphWindow* graph_window);
// Frees the menu records and the print dialog record of a window that goes.
void free_graph_menus(GraphWindow* graph_window);

// Rotate... is sensitive for surface graphs only; for any other kind the
// rotation dialog closes.
void update_rotate_entry(GraphWindow* graph_window);

// File menu entries.
void graph_redraw_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void graph_save_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void graph_save_as_callback(Widget widget, XtPointer client_data, XtPointer call_data);
void graph_duplicate_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Close and the window manager's close: a modified editor asks first,
// otherwise its graph is deleted and the window closed.
void close_graph_window_callback(Widget widget, XtPointer client_data, XtPointer call_data);
// Duplicate: a new workbook graph holding a copy of the window's graph,
// shown in an editor of its own; 0 when there was no free editor or slot.
int duplicate_graph_window(GraphWindow* graph_window);
