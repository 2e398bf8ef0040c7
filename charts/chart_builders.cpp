#include "charts/chart_builders.h"

#include <cmath>
#include <string>
#include <vector>

#include "charts/axes.h"
#include "charts/datasets.h"
#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/legend.h"
#include "charts/shapes.h"
#include "charts/surface.h"
#include "charts/text.h"
#include "model/qlg_error.h"

namespace {

// The data sets' box under the identity with decorations off, never empty
// nor flat, narrowed or widened to the manual axis limits.
BoundingBox data_box(GraphObject* data, const GraphDescription* d) {
    BoundingBox box;
    init_empty_box(&box);
    Matrix2D identity;
    set_identity_matrix(&identity);
    const int decorations = bbox_with_decorations();
    set_bbox_with_decorations(0);
    obj_bbox(data, &box, &identity);
    set_bbox_with_decorations(decorations);
    ensure_box_extent(&box);
    box_from_axis_limits(&box, d);
    return box;
}

// The box under the identity with decorations off.
BoundingBox plain_box(GraphObject* o) {
    BoundingBox box;
    init_empty_box(&box);
    Matrix2D identity;
    set_identity_matrix(&identity);
    const int decorations = bbox_with_decorations();
    set_bbox_with_decorations(0);
    obj_bbox(o, &box, &identity);
    set_bbox_with_decorations(decorations);
    return box;
}

// The first data set that is not empty, else data set 0.
DatasetData* first_with_data(GraphObject* const* sets) {
    for (int i = 0; i < GRAPH_DATASETS; ++i)
        if (!(dataset_data(sets[i])->flags & DATASET_EMPTY)) return dataset_data(sets[i]);
    return dataset_data(sets[0]);
}

bool is_null_object(const GraphObject* o) { return !o || o->dispatch == nullobj_func; }

// Copies of the data sets' legend entries, data set 0 on top, each further
// one under those before it; null when there is none.
GraphObject* stacked_legend(GraphObject* const* sets) {
    GraphObject* legend = nullptr;
    for (int i = 0; i < GRAPH_DATASETS; ++i) {
        GraphObject* entry = dataset_data(sets[i])->legend_object;
        if (!is_null_object(entry)) legend = attach_below(legend, entry, 1);
    }
    return legend;
}

// The rectangle the data are clipped to: neither outline nor fill.
GraphObject* clip_rectangle(const BoundingBox& box) {
    ColourSlot* background = current_graph_background();
    return create_rectangle(box.minimum.x, box.minimum.y, box.maximum.x, box.maximum.y, line_style_by_index(1), 1,
                            background, marker_by_index(1), fill_pattern_by_index(1), background, nullptr);
}

// The markers of data sets 19 down to 0 in one list, or the null object.
GraphObject* marker_plot(GraphObject* const* sets, const BoundingBox& box) {
    GraphObject* markers = nullptr;
    for (int i = GRAPH_DATASETS - 1; i >= 0; --i) markers = build_marker_plot(dataset_data(sets[i]), markers, &box);
    return markers ? markers : create_null_object();
}

// The chart title over the object: the description's title and a newline,
// centred above.
GraphObject* titled(GraphObject* object, const GraphDescription* d) {
    const std::string title = std::string(d->title ? d->title : "") + "\n";
    ColourSlot* colour = d->title_color ? colour_slot_by_index(static_cast<int>(d->title_color))
                                        : current_graph_foreground();
    auto font = [](unsigned value, int fallback) { return value ? static_cast<int>(value) : fallback; };
    GraphObject* text = create_text_block(0, 0, 1, 0, title.c_str(), colour,
                                          font(d->title_font_family, current_graph_font_family()),
                                          font(d->title_font_style, current_graph_font_style()),
                                          font(d->title_font_size, current_graph_font_size()));
    GraphObject* link = create_link(object);
    send_message(link, OBJ_ATTACH, {text, 0.5, 1.0, 0.5, 0.0});
    return link;
}

// The plot of the xy family over the 20 data sets: grid lines, the data
// clipped to the rounded box, the frame (with the legend given) and the
// markers. The box comes back rounded to the ticks.
GraphObject* xy_plot(Display* display, Drawable drawable, GraphDescription* d, GraphObject* const* sets,
                     GraphObject* data, GraphObject* legend, BoundingBox* box) {
    *box = data_box(data, d);
    GraphObject* grid = nullptr;
    GraphObject* frame = build_frame(display, drawable, d, first_with_data(sets), box, legend, &grid);
    GraphObject* chart = create_display_list();
    if (grid) obj_add(chart, grid);
    obj_add(chart, create_clip(data, clip_rectangle(*box)));
    obj_add(chart, frame);
    obj_add(chart, marker_plot(sets, *box));
    return chart;
}

}  // namespace

GraphObject* build_xy_chart(Display* display, Drawable drawable, GraphDescription* d) {
    // Made in order, so that each stacked data set adds to those before it;
    // listed from 19 down, so that data set 0 is drawn last, on top.
    GraphObject* sets[GRAPH_DATASETS] = {};
    for (int i = 0; i < GRAPH_DATASETS; ++i) sets[i] = create_dataset(display, d, i);
    GraphObject* data = create_display_list();
    for (int i = GRAPH_DATASETS - 1; i >= 0; --i) obj_add(data, sets[i]);
    BoundingBox box;
    return xy_plot(display, drawable, d, sets, data, stacked_legend(sets), &box);
}

GraphObject* build_pie_chart(Display* display, Drawable drawable, GraphDescription* d) {
    (void)drawable;
    GraphObject* sets[GRAPH_DATASETS] = {};
    for (int i = 0; i < GRAPH_DATASETS; ++i) sets[i] = create_dataset(display, d, i);
    const int used = count_used_datasets(d, GRAPH_DATASETS);
    GraphObject* grid = nullptr;
    if (used == 0) {
        for (GraphObject* set : sets) obj_destroy(set);
        grid = create_null_object();
    } else {
        grid = pie_grid(sets, GRAPH_DATASETS, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(used)))));
    }
    GraphObject* chart = create_display_list();
    obj_add(chart, create_null_object());
    obj_add(chart, grid);
    return titled(chart, d);
}

GraphObject* build_surface_chart(Display* display, Drawable drawable, GraphDescription* d) {
    GraphObject* set = create_dataset(display, d, 0);
    BoundingBox box;
    init_empty_box(&box);
    Matrix2D identity;
    set_identity_matrix(&identity);
    obj_bbox(set, &box, &identity);
    if (!box.valid) init_unit_box(&box);
    else ensure_box_extent(&box);
    box_from_axis_limits(&box, d);
    send_message(set, OBJ_VIEW3D, {&box, static_cast<double>(d->theta), static_cast<double>(d->phi)});
    GraphObject* grid = nullptr;
    GraphObject* frame = build_frame(display, drawable, d, dataset_data(set), &box, nullptr, &grid);
    GraphObject* chart = create_display_list();
    if (grid) obj_add(chart, grid);
    obj_add(chart, frame);
    obj_add(chart, set);
    return chart;
}

void contour_levels(GraphDescription* d, DatasetData* data, const BoundingBox* box) {
    int count = static_cast<int>(d->z_axis.ticks) + 1;
    double step = 0, first = 0, last = 0;
    std::vector<double> ticks;
    choose_ticks(d->z_axis.log, data->ranges[RANGE_Z].format, d->z_axis.auto_tick, box->minimum.z, box->maximum.z,
                 10.0, &count, &step, &first, &last, &ticks);
    if (ticks.size() < 2) {
        // Told; the heights' own limits serve as the two levels.
        report_graph_warning(1000, nullptr, nullptr, GR_TOO_FEW_CONTOURS, nullptr);
        ticks = {box->minimum.z, box->maximum.z};
    }
    const double lowest = ticks.front(), highest = ticks.back();
    const int bands = static_cast<int>(ticks.size()) - 1;
    send_message(data->plot, OBJ_CONTOURS, {lowest, highest, bands, data->shading, data->shading_count});
    if (!(data->flags & DATASET_SHOWS_LEGEND)) return;

    // One bar legend entry a band, lowest first, each under those before.
    const bool scientific = is_sci_notate(lowest) || is_sci_notate(highest);
    char* own_legend = data->legend;
    ColourSlot* own_fill = data->fill_colour;
    GraphObject* legend = nullptr;
    for (int b = 0; b < bands; ++b) {
        const double middle = ticks[static_cast<size_t>(b)] + (highest - lowest) / (2.0 * bands);
        char low[64], high[64];
        gr_number_to_string(scientific, -1, ticks[static_cast<size_t>(b)], low, sizeof low);
        gr_number_to_string(scientific, -1, ticks[static_cast<size_t>(b) + 1], high, sizeof high);
        std::string text = std::string(low) + "-" + high;
        data->legend = text.data();
        data->fill_colour = contour_level_colour(static_cast<float>(middle), static_cast<float>(lowest),
                                                 static_cast<float>(highest), bands, own_fill, data->shading,
                                                 data->shading_count);
        GraphObject* entry = bar_legend_entry(data);
        if (!is_null_object(entry)) legend = attach_below(legend, entry, 0);
        else obj_destroy(entry);
    }
    data->legend = own_legend;
    data->fill_colour = own_fill;
    if (!legend) return;
    if (data->legend_object) obj_destroy(data->legend_object);
    data->legend_object = legend;
}

GraphObject* build_contour_chart(Display* display, Drawable drawable, GraphDescription* d) {
    GraphObject* set = create_dataset(display, d, 0);
    DatasetData* data = dataset_data(set);
    BoundingBox box = data_box(set, d);
    const bool usable = !(data->flags & (DATASET_EMPTY | DATASET_ERROR));
    if (usable) contour_levels(d, data, &box);
    GraphObject* legend = nullptr;
    if (usable && !is_null_object(data->legend_object)) legend = create_link(obj_copy(data->legend_object));
    GraphObject* grid = nullptr;
    GraphObject* frame = build_frame(display, drawable, d, data, &box, legend, &grid);
    GraphObject* chart = create_display_list();
    if (grid) obj_add(chart, grid);
    obj_add(chart, create_clip(set, clip_rectangle(box)));
    obj_add(chart, frame);
    return chart;
}

GraphObject* build_control_chart(Display* display, Drawable drawable, GraphDescription* d) {
    // The lower part: each data set's lower variances under the X axis.
    d->kind = CHART_CONTROL_LOWER;
    GraphObject* lower = create_link(build_xy_chart(display, drawable, d));

    // The upper part: the Y values over the same X axis, its own X axis kept
    // in place but not drawn.
    d->kind = CHART_CONTROL_UPPER;
    GraphObject* sets[GRAPH_DATASETS] = {};
    GraphObject* data = create_display_list();
    for (int i = GRAPH_DATASETS - 1; i >= 0; --i) {
        sets[i] = create_dataset(display, d, i);
        obj_add(data, sets[i]);
    }
    BoundingBox box;
    GraphObject* upper = xy_plot(display, drawable, d, sets, data, nullptr, &box);
    GraphObject* legend = stacked_legend(sets);
    d->kind = CHART_CONTROL;

    // The upper data area as tall as the whole lower chart, its bottom right
    // corner on the lower chart's top right corner.
    const BoundingBox below = plain_box(lower);
    const double upper_height = static_cast<double>(box.maximum.y) - box.minimum.y;
    if (below.valid && upper_height > 0) {
        Matrix2D scale;
        set_scale_matrix(1.0f, static_cast<float>((below.maximum.y - below.minimum.y) / upper_height), &scale);
        obj_transform(upper, &scale);
    }
    send_message(lower, OBJ_ATTACH, {upper, 1.0, 1.0, 1.0, 0.0});
    if (!legend) return lower;
    GraphObject* chart = create_link(lower);
    send_message(chart, OBJ_ATTACH, {legend, 1.0, 0.5, -0.2, 0.5});
    return chart;
}
