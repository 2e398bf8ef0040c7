// Printing a workbook's chart through the graphics output layer: the fonts
// a chart needs registered with the print job, and the chart drawn into a
// box of the page. Charts are so far drawn as their empty background, on
// paper as on the screen.
#pragma once

struct PrintJob;
struct GraphicsContext;

// Registers the fonts and fill patterns graph n needs with the job; nothing
// while charts draw only their background.
void collect_graph_fonts(int workbook, int graph, PrintJob* job);
// Draws graph n with its top-left corner at (x, y) in world units (y up), in
// a box of the given size.
void print_graph(int workbook, int graph, GraphicsContext* context, double x, double y, double width,
                 double height);
