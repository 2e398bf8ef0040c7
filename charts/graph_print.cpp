#include "charts/graph_print.h"

#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/range_attr.h"
#include "output/graphics_output.h"
#include "output/print_render.h"

void collect_graph_fonts(int, int, PrintJob*) {}

void print_graph(int workbook, int graph, GraphicsContext* context, double x, double y, double width,
                 double height) {
    Workbook* book = workbook_by_number(workbook);
    if (!book || !graph_by_number(workbook, graph)) return;
    // The chart's background: the workbook's default cell background.
    output_set_fill_mode(context, 1);
    output_set_fill_color(context, palette_rgb24(book->default_attributes[DEFAULT_BACKGROUND]));
    output_move_to(context, x, y - height);
    output_fill_rectangle_to(context, x + width, y);
}
