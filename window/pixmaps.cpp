#include "window/pixmaps.h"

#include <X11/IntrinsicP.h>

#include <cmath>

#include "charts/graph_draw.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_window.h"
#include "dialogs/dialog_fields.h"
#include "model/cell.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/paint.h"
#include "window/repaint.h"

int graph_in_viewer(WorkbookWindow* window, int graph) {
    if (!window) return 0;
    for (GraphWindow* viewer : window->graph_viewers)
        if (viewer && viewer->graph_number == graph) return 1;
    return 0;
}

int update_graph_pixmap(WorkbookWindow* window, int graph, int repaint) {
    if (!window || graph < 1 || graph >= GRAPH_PIXMAP_COUNT || !window->shell || !XtIsRealized(window->shell))
        return 0;
    const int workbook = window->workbook;
    Display* display = XtDisplay(window->shell);
    set_busy_cursor(window, 1);
    const bool in_viewer = graph_in_viewer(window, graph) != 0;
    const bool in_cell = graph_in_cell(workbook, graph) != 0;
    const bool exists = graph_by_number(workbook, graph) != nullptr;
    Pixmap& pixmap = window->graph_pixmaps[graph];
    bool changed = false;
    if ((in_viewer || in_cell) && exists) {
        // A chart of no pixel at all still gets a pixmap of one, which the
        // chart library then finds too small to draw into.
        int width = 1, height = 1;
        graph_pixel_size(workbook, graph, &width, &height);
        if (pixmap) {
            Window root;
            int x, y;
            unsigned old_width = 0, old_height = 0, border, depth;
            XGetGeometry(display, pixmap, &root, &x, &y, &old_width, &old_height, &border, &depth);
            if (static_cast<int>(old_width) != width || static_cast<int>(old_height) != height) {
                XFreePixmap(display, pixmap);
                pixmap = 0;
            }
        }
        if (!pixmap) {
            pixmap = XCreatePixmap(display, XtWindow(window->shell), static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), static_cast<unsigned>(window->shell->core.depth));
            changed = true;
            // A chart too small to draw leaves the pixmap as it is: the cells
            // and viewers show it as an empty cell, not as whatever the
            // server's memory held.
            const Workbook* book = workbook_by_number(workbook);
            XGCValues values = {};
            values.foreground = palette_pixel(window, book ? book->default_attributes[DEFAULT_BACKGROUND] : 0);
            GC fill = XCreateGC(display, pixmap, GCForeground, &values);
            XFillRectangle(display, pixmap, fill, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XFreeGC(display, fill);
        }
        // A viewer shows the chart now, so a chart too small to draw says so
        // at once; one shown only in cells says so when a cell is painted
        // (the sheet drawn on the screen may not be the chart's).
        const int too_small = draw_graph(workbook, graph, display, pixmap, in_viewer ? 1 : 0);
        window->graph_size_untold[graph] = too_small && !in_viewer ? 1 : 0;
        window->graph_pixmap_sheets[graph] = active_sheet(window);
    } else if (pixmap) {
        XFreePixmap(display, pixmap);
        pixmap = 0;
        changed = true;
        window->graph_size_untold[graph] = 0;
    }
    if (in_viewer) {
        if (changed) resize_graph_viewers(window, graph);
        else copy_graph_to_viewers(window, graph);
    }
    if (in_cell && repaint) {
        if (changed) {
            mark_chart_cells_for_spill(workbook, graph);
            update_spill_over(workbook);
        } else {
            repaint_workbook(workbook);
        }
    }
    set_busy_cursor(window, 0);
    return 1;
}

int prepare_graph_pixmap(WorkbookWindow* window, int graph) { return update_graph_pixmap(window, graph, 0); }
int refresh_graph_pixmap(WorkbookWindow* window, int graph) { return update_graph_pixmap(window, graph, 1); }
