#include "chartwin/graph_window.h"

#include "window/mainform.h"

int graph_editors_modified(WorkbookWindow* window) {
    if (!window) return 0;
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number != 0 && editor->modified) return 1;
    return 0;
}

void close_graph_window(GraphWindow* graph_window) {
    if (!graph_window) return;
    graph_window->graph_number = 0;
    graph_window->target_number = 0;
    if (graph_window->shell && XtIsRealized(graph_window->shell))
        XUnmapWindow(XtDisplay(graph_window->shell), XtWindow(graph_window->shell));
}

void close_all_graph_windows(WorkbookWindow* window) {
    if (!window) return;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number != 0) close_graph_window(viewer);
    for (GraphWindow* editor : window->graph_editors)
        if (editor && editor->graph_number != 0) close_graph_window(editor);
}

// The viewer windows are built with the graph windows; until then no graph
// window can be opened, and there is no viewer to copy to or to resize.
int open_graph_viewer(int, int) { return 0; }
void redraw_graph_window(GraphWindow*) {}
void copy_graph_to_viewers(WorkbookWindow*, int) {}
void resize_graph_viewers(WorkbookWindow*, int) {}
