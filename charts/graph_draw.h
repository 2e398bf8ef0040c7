// Graphs drawn onto X drawables: the chart tree rebuilt from the description
// and the sheet, fitted into the drawable with room for its labels and
// markers, and drawn; the current graph context of a graph without drawing;
// the orientation cube of the rotation dialog.
#pragma once
#include <X11/Xlib.h>

#include "charts/graph_desc.h"
#include "charts/graph_slots.h"

// Builds and draws graph n into the drawable (a window or a pixmap),
// creating its instance on the first drawing. A drawable of 16 pixels or
// less either way is left untouched; one whose labels and markers leave
// the data 16 pixels or less gets the chart squeezed. Either is told with
// report_graph_size ("graph window is too small" with the bell on the
// message line), unless report_size is 0, and returns 1: a caller that
// draws off the screen tells it when the chart reaches the screen. A chart
// whose building reported an error shows only its background and tells
// that error alone; it returns 0.
int draw_graph(int workbook, int graph, Display* display, Drawable drawable, int report_size = 1);
// Sets the current graph context from graph n and loads its colours.
void prepare_graph_context(int workbook, int graph, Display* display, Drawable drawable);
// The unit cube seen from the view angles (radians, in the order message 42
// takes them) on a white window.
void draw_compass(Display* display, Window window, GC gc, double theta, double phi);
