// Printing a workbook's chart through the graphics output layer: the fonts
// a chart needs registered with the print job before the output opens, and
// the chart tree of its last screen drawing drawn on a page of its own or
// inside a sheet page.
#pragma once
#include <X11/Xlib.h>

struct PrintJob;

// Registers the graph's default font, the reference font (family 1, style
// 1, size 3) and every font of its tree; nothing when the graph has no
// instance.
void collect_graph_fonts(int workbook, int graph, Display* display, Drawable drawable, PrintJob* job);
// Prints graph n as last drawn on the screen (nothing when it never was):
// standalone on a page of its own by the page settings (size, orientation,
// margins, centring, expanded to the page), or embedded with its top-left
// corner at (x, y) of the current page. Points per pixel come from the
// reference font's sizes on paper and on the screen; embedded with a width
// and height (points), the graph's pixels are spread over them instead: a
// chart cell gives the paper extent of the cells its pixels cover on the
// screen, so that it prints over the same cells, none of it cut.
void print_graph(int workbook, int graph, Display* display, Drawable drawable, PrintJob* job, float x, float y,
                 int standalone, double width = 0, double height = 0);
