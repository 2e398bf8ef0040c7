#include "charts/chart_builders.h"

#include "charts/axes.h"
#include "charts/datasets.h"
#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/shapes.h"
#include "model/qlg_error.h"

#include <vector>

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

// The first data set that is not empty, else data set 0.
DatasetData* first_with_data(GraphObject* const* sets, int count) {
    for (int i = 0; i < count; ++i)
        if (!(dataset_data(sets[i])->flags & DATASET_EMPTY)) return dataset_data(sets[i]);
    return dataset_data(sets[0]);
}

// The data sets (19 first, so that 0 lies on top), their box and the frame:
// what every builder shares.
GraphObject* framed_data_sets(Display* display, Drawable drawable, GraphDescription* d, int count) {
    GraphObject* sets[GRAPH_DATASETS] = {};
    for (int i = 0; i < count; ++i) sets[i] = create_dataset(display, d, i);
    GraphObject* data = create_display_list();
    for (int i = count - 1; i >= 0; --i) obj_add(data, sets[i]);
    BoundingBox box = data_box(data, d);
    GraphObject* grid = nullptr;
    GraphObject* frame = build_frame(display, drawable, d, first_with_data(sets, count), &box, nullptr, &grid);
    GraphObject* chart = create_display_list();
    if (grid) obj_add(chart, grid);
    obj_add(chart, data);
    obj_add(chart, frame);
    return chart;
}

}  // namespace

GraphObject* build_xy_chart(Display* display, Drawable drawable, GraphDescription* d) {
    return framed_data_sets(display, drawable, d, GRAPH_DATASETS);
}

GraphObject* build_pie_chart(Display* display, Drawable drawable, GraphDescription* d) {
    return framed_data_sets(display, drawable, d, GRAPH_DATASETS);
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

GraphObject* build_contour_chart(Display* display, Drawable drawable, GraphDescription* d) {
    GraphObject* set = create_dataset(display, d, 0);
    DatasetData* data = dataset_data(set);
    GraphObject* sets[1] = {set};
    (void)sets;
    BoundingBox box = data_box(set, d);
    if (!(data->flags & (DATASET_EMPTY | DATASET_ERROR))) {
        // The levels are the Z axis ticks over the data's heights.
        int count = static_cast<int>(d->z_axis.ticks) + 1;
        double step = 0, first = 0, last = 0;
        std::vector<double> ticks;
        choose_ticks(d->z_axis.log, data->ranges[RANGE_Z].format, d->z_axis.auto_tick, box.minimum.z, box.maximum.z,
                     10.0, &count, &step, &first, &last, &ticks);
        if (ticks.size() < 2) {
            report_graph_error(1000, nullptr, nullptr, GR_TOO_FEW_CONTOURS, nullptr);
            ticks = {box.minimum.z, box.maximum.z};
        }
        send_message(data->plot, OBJ_CONTOURS, {ticks.front(), ticks.back(), static_cast<int>(ticks.size() - 1),
                                                 data->shading, data->shading_count});
    }
    GraphObject* grid = nullptr;
    GraphObject* frame = build_frame(display, drawable, d, data, &box, nullptr, &grid);
    GraphObject* clip_shape = create_rectangle(box.minimum.x, box.minimum.y, box.maximum.x, box.maximum.y,
                                               line_style_by_index(1), 1, current_graph_background(),
                                               marker_by_index(1), fill_pattern_by_index(1),
                                               current_graph_background(), nullptr);
    GraphObject* chart = create_display_list();
    if (grid) obj_add(chart, grid);
    obj_add(chart, create_clip(set, clip_shape));
    obj_add(chart, frame);
    return chart;
}

GraphObject* build_control_chart(Display* display, Drawable drawable, GraphDescription* d) {
    // The lower part: the chart kind switched while it is built.
    d->kind = CHART_CONTROL_LOWER;
    GraphObject* chart = framed_data_sets(display, drawable, d, GRAPH_DATASETS);
    d->kind = CHART_CONTROL;
    return chart;
}

void build_dataset_plot(DatasetData*) {}

void build_pie_dataset(DatasetData*) {}
