// What the dialogs of a graph window share: the work dialog on the graph
// window's shell, multi-line text fields, the end of every stored change
// (modified switch, redraw unless deferred), help for the owning main window,
// and closing a window's dialogs when the window closes.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

struct ColorMenu;
struct GraphWindow;
struct WorkbookWindow;

// A prompt dialog on the graph window's shell without its text field and
// selection label, Apply shown, autoUnmanage off; the callback serves OK,
// Apply, Cancel and Help with the client data. Left unmanaged.
Widget create_graph_dialog(GraphWindow* graph_window, const char* name, XtCallbackProc callback,
                           XtPointer client_data);
// The workbook of the graph window's owner (0 without one).
int graph_window_workbook(const GraphWindow* graph_window);
// The whole text of a multi-line text widget, and replacing it with the
// insertion point at its end.
std::string text_widget_string(Widget text);
void set_text_widget_string(Widget text, const char* value);
// After a dialog stored into the graph: the window is marked modified and,
// unless it defers redrawing, redrawn.
void graph_dialog_stored(GraphWindow* graph_window);
// The help topic in the owning main window's help browser.
void show_graph_help(GraphWindow* graph_window, const char* topic);
// Unmanages the window's general options, axis, data set and rotation
// dialogs that exist and frees the data set dialog's working copy; for the
// window's closing.
void close_graph_dialogs(GraphWindow* graph_window);
// Frees the dialog records of a window record that goes (their widgets go
// with its shell) and empties their slots.
void free_graph_dialogs(GraphWindow* graph_window);

// Form attachments of a dialog's layout: the top below the widget above (the
// form's top without one) and the left edge at a percentage of the form's
// width (the form's left edge for a negative one).
void place_in_form(Widget widget, Widget above, int left_percent);
// A label "<base>L" and, right of it, a text field "<base>T" of the columns
// in a form "<form_name>" of the parent; the field is returned, the form in
// *form when asked.
Widget create_labelled_field(Widget parent, const char* form_name, const char* base, int columns, Widget* form);
// A colour menu of a graph dialog: the window's dialog colours, but none
// above 31, the highest colour a graph description holds.
void build_graph_color_menu(WorkbookWindow* window, ColorMenu* menu, Widget parent, int with_default,
                            const char* stem);
