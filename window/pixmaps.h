// The off-screen images of the charts a window shows in cells and in its
// graph viewers: one pixmap per workbook graph 1..100, made when something
// first shows the graph, redrawn after its data changed and freed when
// nothing shows it any more.
#pragma once

struct WorkbookWindow;

// 1 when one of the window's 20 graph viewers shows the graph.
int graph_in_viewer(WorkbookWindow* window, int graph);
// Brings the graph's pixmap up to date (see the module comment); with
// repaint the chart cells are redrawn. Returns 1 (0 for a number outside
// 1..100).
int update_graph_pixmap(WorkbookWindow* window, int graph, int repaint);
// update_graph_pixmap without and with the repaint of the chart cells.
int prepare_graph_pixmap(WorkbookWindow* window, int graph);
int refresh_graph_pixmap(WorkbookWindow* window, int graph);
