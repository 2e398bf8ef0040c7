/*
 * Prints one chart from the tree of its last screen drawing. collect_graph_fonts has to run first,
 * as print_graph looks up the reference font registered there. print_graph works out points per
 * pixel, measures the tree through the resulting matrix, then draws it on a page of its own or at
 * a place on the current page. Both paths put back the font that was selected before.
 */
#include "charts/graph_print.h"

#include <cmath>

#include "charts/attributes.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_instance.h"
#include "charts/graph_object.h"
#include "charts/graph_slots.h"
#include "model/cell.h"
#include "model/page_setup.h"
#include "model/qlg_error.h"
#include "output/graphics_output.h"
#include "output/print_engine.h"
#include "output/print_render.h"
#include "window/repaint.h"
#include "window/xfonts.h"

namespace {

constexpr int kReferenceFamily = 1, kReferenceStyle = 1, kReferenceSize = 3;

int code(int value, int fallback) { return value >= 1 ? value : fallback; }

}  // namespace

void collect_graph_fonts(int workbook, int graph, Display* display, Drawable drawable, PrintJob* job) {
    GraphDescription* d = graph_by_number(workbook, graph);
    GraphInstance* instance = graph_instance(workbook, graph);
    if (!d || !instance || !job) return;
    set_graph_context(d);
    register_print_font(job, code(static_cast<int>(d->font_family), 1), code(static_cast<int>(d->font_style), 1),
                        code(static_cast<int>(d->font_size), 1), 1, 1, 0);
    // print_graph looks this font up with the same arguments, so the two calls must stay alike.
    register_print_font(job, kReferenceFamily, kReferenceStyle, kReferenceSize, 1, 1, 0);
    if (instance->tree) obj_collect(instance->tree, display, drawable, job);
}

void print_graph(int workbook, int graph, Display* display, Drawable drawable, PrintJob* job, float x, float y,
                 int standalone, double width, double height) {
    if (!display || !drawable) {
        report_graph_error(1000, nullptr, nullptr, GR_NULL_WINDOW, nullptr);
        return;
    }
    GraphDescription* d = graph_by_number(workbook, graph);
    GraphInstance* instance = graph_instance(workbook, graph);
    Workbook* book = workbook_by_number(workbook);
    if (!d || !instance || !instance->tree || !job || !job->context || !book) return;
    GraphicsContext* c = job->context;
    const PageSettings page = book->page_settings;
    set_graph_context(d);
    load_graph_colours(display, workbook);
    XGCValues values = {};
    values.background = colour_slot_pixel(current_graph_background());
    // Made after the last early return: a return added below would leak it and, once the font is
    // set, leave the reference font selected.
    GC gc = XCreateGC(display, drawable, GCBackground, &values);

    const int kept_font = output_font_index(c);
    output_set_font(c, print_font_index(job, kReferenceFamily, kReferenceStyle, kReferenceSize, 1, 1, 0));
    // Points per pixel: the reference font's "0" and line on paper and on
    // the screen; in a sheet's cells, the cells' own, so that the chart
    // covers on paper what it covers on the screen.
    const int char_width = graph_char_width(workbook), line_height = graph_line_height(workbook);
    // If "0" is 6 points wide on paper and 8 pixels wide on the screen, sx is 0.75. A screen size
    // of 0 gives 1.0 instead of a division by zero.
    double sx = char_width > 0 ? output_text_width(c, "0") / char_width : 1.0;
    double sy = line_height > 0 ? font_point_size(kReferenceSize) / static_cast<double>(line_height) : 1.0;
    const bool in_cells = !standalone && width > 0 && height > 0;
    if (in_cells) {
        int pixel_width = 1, pixel_height = 1;
        graph_pixel_size(workbook, graph, &pixel_width, &pixel_height);
        sx = width / pixel_width;
        sy = height / pixel_height;
    }
    Matrix2D scale, p;
    set_scale_matrix(static_cast<float>(sx), static_cast<float>(sy), &scale);
    // The same p measures the tree and draws it, so the layout below fits what is printed.
    compose_matrices(&instance->window, &scale, &p);
    BoundingBox box;
    init_empty_box(&box);
    set_bbox_with_decorations(1);
    obj_bbox(instance->tree, &box, &p);
    transform_box(&p, &box, &box);
    // An invalid box counts as 0 by 0, which keeps the page scale at 1 and, outside cells, gives
    // the background no size.
    const double dx = box.valid ? box.maximum.x - box.minimum.x : 0.0;
    const double dy = box.valid ? box.maximum.y - box.minimum.y : 0.0;
    const int background = palette_rgb24(static_cast<int>(d->background_color));

    // The background starts at (0, 0), so each branch has to place the origin before calling this.
    // Outside cells a plot 360 wide gets a background of 360 / 0.9 = 400.
    auto draw_background_and_tree = [&] {
        output_set_fill_mode(c, 1);
        output_set_fill_color(c, background);
        output_move_to(c, 0, 0);
        // The plot box is 90% of the graph's area: this covers the whole
        // (in cells, the whole area is the cells').
        if (in_cells)
            output_fill_rectangle_by(c, width, -height);
        else
            output_fill_rectangle_by(c, std::fabs(dx) / 0.9, -std::fabs(dy) / 0.9);
        // A tree whose drawing reported an error showed only its background
        // on the screen: the paper shows the same.
        if (!instance->drawn_with_error) obj_draw_output(instance->tree, &p, display, drawable, gc, job);
    };

    if (standalone) {
        int page_height = 0, page_width = 0;
        page_size_points(&page, &page_height, &page_width);
        double printable_width, printable_height;
        int orientation = 1;
        // Swapped before the margins are taken off, so the margins apply to the page as turned.
        if (page.orientation) {
            std::swap(page_width, page_height);
            orientation = 2;
        }
        printable_width = page_width - page.left_margin - page.right_margin;
        printable_height = page_height - page.top_margin - page.bottom_margin;
        output_set_orientation(c, orientation);
        output_set_page_size(c, page_width, page_height);
        output_set_option(c, 1, book->printer_settings.page_size_setup_disabled ? 0 : 1);
        double s = 1.0;
        // The smaller ratio keeps both sides inside the margins: 468 / 312 = 1.5 and 648 / 216 = 3
        // give 1.5. A chart too large for the page is shrunk the same way.
        if (page.graph_expand && dx > 0 && dy > 0) s = std::min(printable_width / dx, printable_height / dy);
        double x0 = page.left_margin;
        if (page.center_mode == 2 || page.center_mode == 4) x0 = page.left_margin + (printable_width - s * dx) / 2;
        // Measured up from the bottom edge: a page 792 high with margins of 72 gives 648 + 72 =
        // 720. Centring a chart 448 high lowers that by (648 - 448) / 2 = 100, to 620.
        double y0 = printable_height + page.bottom_margin;
        if (page.center_mode == 3 || page.center_mode == 4)
            y0 = printable_height + page.bottom_margin - (printable_height - s * dy) / 2;
        output_begin_page(c);
        output_set_line_cap(c, 1);
        output_set_line_join(c, 1);
        // Divided by s to suit the scale set next: x0 = 72, s = 2 and a minimum of 10 give 26, and
        // (26 + 10) * 2 is 72 again.
        output_set_origin(c, (x0 - s * box.minimum.x) / s, (y0 - s * dy + s * box.maximum.y) / s);
        output_set_device_scale(c, s, s);
        draw_background_and_tree();
        output_end_page(c);
    } else {
        // The sheet's page is still in use, so these are read before they change and put back
        // after the drawing.
        const double origin_x = output_origin_x(c), origin_y = output_origin_y(c);
        const int cap = output_line_cap(c), join = output_line_join(c), mode = output_fill_mode(c);
        output_set_line_cap(c, 1);
        output_set_line_join(c, 1);
        output_translate(c, x, y);
        draw_background_and_tree();
        output_set_origin(c, origin_x, origin_y);
        output_set_line_join(c, join);
        output_set_line_cap(c, cap);
        output_set_fill_mode(c, mode);
    }
    output_set_font(c, kept_font);
    XFreeGC(display, gc);
}
