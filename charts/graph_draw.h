// Graphs drawn onto X drawables, and the questions the window asks about a
// workbook's graphs before it draws them.
#pragma once
#include <X11/Xlib.h>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"

// Draws the graph into the drawable, filling it with the chart background
// first. A drawable of 16 pixels or less either way is not drawn ("graph
// window is too small" to the bell and message line), a null one is
// reported as such.
void draw_graph(int workbook, int graph, Display* display, Drawable drawable);
