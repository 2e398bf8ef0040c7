#include "charts/graph_draw.h"

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/qlg_error.h"

// The chart builders that turn a description into lines, areas and texts
// are not written yet: a graph is shown as its empty background.
void draw_graph(int workbook, int graph, Display* display, Drawable drawable) {
    if (!display || !drawable) {
        report_error(workbook, 1000, REPORT_MESSAGE_LINE, nullptr, GR_NULL_WINDOW, nullptr);
        return;
    }
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (!XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth)) return;
    if (width <= 16 || height <= 16) {
        report_error(workbook, 1000, REPORT_MESSAGE_LINE, nullptr, GR_WINDOW_TOO_SMALL, nullptr);
        return;
    }
    if (!graph_by_number(workbook, graph)) return;
    XGCValues values = {};
    values.foreground = WhitePixel(display, DefaultScreen(display));
    GC gc = XCreateGC(display, drawable, GCForeground, &values);
    XFillRectangle(display, drawable, gc, 0, 0, width, height);
    XFreeGC(display, gc);
}
