/*
 * Gives the graph dialog entry points one shared body: the bell rings and, when the graph window
 * has an owner, the entry's name goes into that workbook's message line.
 */
#include "chartwin/graph_dialogs.h"

#include "chartwin/graph_window.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"

// The graph dialogs are not part of the program yet: each entry says so in
// the main window's message line.
namespace {

// A null graph window, or one without an owner, still rings the bell. Only the message is left
// out, because the workbook number is read through the owner.
void not_available(GraphWindow* graph_window, const char* entry) {
    ring_bell();
    if (graph_window && graph_window->owner)
        set_message_line_format(graph_window->owner->workbook, "%s: not available yet", entry);
}

}  // namespace

void open_dataset_dialog(GraphWindow* graph_window) { not_available(graph_window, "Data Sets"); }
void open_rotation_dialog(GraphWindow* graph_window) { not_available(graph_window, "Rotate"); }
void open_general_graph_dialog(GraphWindow* graph_window) { not_available(graph_window, "General"); }
void open_x_axis_dialog(GraphWindow* graph_window) { not_available(graph_window, "X Axis"); }
void open_y_axis_dialog(GraphWindow* graph_window) { not_available(graph_window, "Y Axis"); }
void open_yaux_axis_dialog(GraphWindow* graph_window) { not_available(graph_window, "Aux. Y Axis"); }
void open_z_axis_dialog(GraphWindow* graph_window) { not_available(graph_window, "Z Axis"); }
