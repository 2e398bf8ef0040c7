// The plots of one data set: bars (histogram bins, skewed pairs, shaded by
// height), lines with their fills down to 0, hi-lo segments and boxes, the
// markers drawn outside the clip, the legend entries, and the pie of a data
// set with its exploded runs and percentage labels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "charts/chart_builders.h"
#include "charts/datasets.h"
#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/legend.h"
#include "charts/shapes.h"
#include "charts/text.h"
#include "model/qlg_error.h"

namespace {

// The bound for searches of the largest and smallest value and the cap on a pie's sum; it still
// fits in a float.
constexpr double kLargest = 1e37;

// The number of value i of the range; false when it is empty or missing.
bool value_at(const GraphRange& range, int i, double* value) {
    // Out of range, *value is left as it was; for an empty cell it is written all the same.
    // Callers must go by the result, not by the number.
    if (i < 0 || i >= range.count || !range.values) return false;
    int empty = 0;
    *value = range_value_number(&range.values[i], &empty);
    return !empty;
}

struct Cell {
    // Row and column count only when valid is not 0.
    int valid = 0, row = 0, column = 0;
};

Cell cell_of(const GraphRange& range, int i) {
    Cell c;
    range_value_cell(&range, i, &c.valid, &c.row, &c.column);
    return c;
}

GraphObject* selectable_point(double x, double y, const Cell& first, const Cell& second) {
    return create_selectable_point(static_cast<float>(x), static_cast<float>(y), 0, 0, first.valid, first.row,
                                   first.column, second.valid, second.row, second.column);
}

bool is_null_object(const GraphObject* o) { return !o || o->dispatch == nullobj_func; }

// Takes over both objects and destroys the ones they replace. A null legend means that the present
// one stays, which is how the pie calls it.
void replace_plot(DatasetData* data, GraphObject* plot, GraphObject* legend) {
    if (data->plot) obj_destroy(data->plot);
    data->plot = plot;
    if (legend) {
        if (data->legend_object) obj_destroy(data->legend_object);
        data->legend_object = legend;
    }
}

// The ramp slot of a bar of height y among bars up to max_y: slot 0 for a
// bar of 0 or below and for data whose largest value is not above 0.
ColourSlot* bar_fill(const DatasetData* data, double y, double max_y) {
    // Without shading, the bars share the one fill colour.
    if (data->shade_type == 0 || !data->shading || data->shading_count <= 0) return data->fill_colour;
    const int count = data->shading_count;
    // Written as negations so that a value that is not a number also lands in slot 0.
    if (!(max_y > 0) || !(y > 0)) return &data->shading[0];
    const double slot = std::trunc(y / max_y * count);
    // With 5 slots and a largest bar of 10, a height of 3.9 gives 1.95 and so slot 1. The largest
    // bar itself gives 5, one past the end, and is held at slot 4.
    return &data->shading[slot >= count ? count - 1 : static_cast<int>(slot)];
}

// The sample becomes the linked object of a new link, so the caller must go on with the returned
// link. The leading space keeps the text off the sample.
GraphObject* legend_text_beside(GraphObject* sample, const DatasetData* data) {
    GraphObject* link = create_link(sample);
    const std::string text = std::string(" ") + (data->legend ? data->legend : "");
    GraphObject* label = create_text_block(0, 0, 1, 0, text.c_str(), data->legend_colour, data->legend_family,
                                           data->legend_style, data->legend_size);
    // The label's left middle goes onto the sample's right middle.
    send_message(link, OBJ_ATTACH, {label, 1.0, 0.5, 0.0, 0.5});
    return link;
}

bool shows_legend(const DatasetData* data) {
    return (data->flags & DATASET_SHOWS_LEGEND) && data->ranges[RANGE_X].count > 0;
}

// ---- bars ----

void build_bar_plot(DatasetData* data) {
    const GraphRange& x = data->ranges[RANGE_X];
    const GraphRange& y = data->ranges[RANGE_Y];
    // Leaves before replace_plot, so an earlier plot stays in place.
    if (x.count <= 0) return;
    const int n = std::min(x.count, y.count);
    GraphObject* list = create_display_list();
    std::vector<double> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    std::vector<bool> placed(static_cast<size_t>(n), false);
    if (data->flags & DATASET_HISTOGRAM) {
        // Bins given by their left edges: each bar covers its bin.
        std::vector<double> xs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) value_at(x, i, &xs[static_cast<size_t>(i)]);
        // Half the width of the first bin, used to shift the midpoints below onto edges; a single
        // bin is made 1 wide.
        const double c = n > 1 ? (xs[1] - xs[0]) / 2 : 0.5;
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (i == 0) {
                left[k] = xs[0];
                right[k] = xs[0] + 2 * c;
            } else {
                const double middle = (xs[k - 1] + xs[k]) / 2;
                left[k] = middle + c;
                // For edges 0, 2 and 4 the bars run 0 to 2, 2 to 4 and 4 to 6. The last bin has no
                // right neighbour, so its width is taken from the gap on its left.
                right[k] = (i + 1 < n ? (xs[k] + xs[k + 1]) / 2 : xs[k] + (xs[k] - middle)) + c;
            }
            placed[k] = true;
        }
    } else {
        // The narrowest gap sets the width of all bars, so that neighbours do not overlap even
        // where x values are close.
        double gap = smallest_gap(x.values, x.count);
        if (!(gap > 0)) {
            // Told once; the bars are drawn with the gap found.
            char context[32];
            snprintf(context, sizeof context, "data set %d", data->number + 1);
            report_graph_warning(1001, nullptr, context, GR_DEGENERATE_BARS, nullptr);
            // Only a gap that is not a number or is below 0 is changed; a gap of 0, from repeated
            // x values, gives bars without width.
            if (!(gap >= 0)) gap = 0;
        }
        // A single set's bar covers 0.7 of the gap. With two skewed sets and a gap of 1, each bar
        // is 0.245 wide and the centres are 0.35 apart, which leaves 0.105 between them.
        const double half = data->flags & DATASET_SKEW ? 0.245 * gap / std::max(data->in_use, 1) : 0.35 * gap;
        const double offset = skew_offset(data);
        for (int i = 0; i < n; ++i) {
            double xi = 0;
            const size_t k = static_cast<size_t>(i);
            // A row without an x value stays unplaced and is passed over when the bars are made.
            if (!value_at(x, i, &xi)) continue;
            left[k] = xi - half + offset;
            right[k] = xi + half + offset;
            placed[k] = true;
        }
    }
    // The largest value has to be known before the first bar is made, as bar_fill measures heights
    // against it.
    double max_y = -kLargest;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        if (value_at(y, i, &v) && (!any || v > max_y)) {
            max_y = v;
            any = true;
        }
    }
    const LineStyle* style = get_line_style(&data->line);
    const int width = get_line_width(&data->line);
    for (int i = 0; i < n; ++i) {
        double v = 0;
        const size_t k = static_cast<size_t>(i);
        if (!placed[k] || !value_at(y, i, &v)) continue;
        // Runs from 0 to the value, so a negative value hangs below the axis.
        GraphObject* bar = create_rectangle(static_cast<float>(left[k]), 0.0f, static_cast<float>(right[k]),
                                            static_cast<float>(v), style, width, get_line_colour(&data->line),
                                            marker_by_index(1), data->pattern, bar_fill(data, v, max_y),
                                            data->fill_background);
        obj_add(list, bar);
        const Cell cx = cell_of(x, i), cy = cell_of(y, i);
        // Built from the finished bar and added after it; when none is made, the bar stands alone.
        if (GraphObject* pick = make_selectable_polygon(bar, cx.valid, cx.row, cx.column, cy.valid, cy.row, cy.column))
            obj_add(list, pick);
    }
    // The entry is a null object rather than a null pointer when the legend is hidden, so the old
    // entry is replaced in that case too.
    replace_plot(data, list, bar_legend_entry(data));
}

// ---- lines ----

void build_line_plot(DatasetData* data) {
    const GraphRange& x = data->ranges[RANGE_X];
    const GraphRange& y = data->ranges[RANGE_Y];
    const GraphRange& lo = data->ranges[RANGE_LO];
    const GraphRange& hi = data->ranges[RANGE_HI];
    const GraphRange& lo_var = data->ranges[RANGE_LO_VAR];
    const GraphRange& hi_var = data->ranges[RANGE_HI_VAR];
    const double offset = skew_offset(data);
    const bool polar = data->flags & DATASET_POLAR;
    // In a box chart the pattern belongs to the boxes built further down, so the area under the
    // line is not filled.
    const bool fills = !pattern_is_empty(data->pattern) && data->kind != CHART_BOX;
    const LineStyle* style = get_line_style(&data->line);
    const int width = get_line_width(&data->line);
    ColourSlot* colour = get_line_colour(&data->line);

    // Collected apart because the display list draws its children in order: areas at the back,
    // then boxes and segments, with the lines on top.
    std::vector<GraphObject*> areas, boxes, segments, lines;
    GraphObject* line = nullptr;
    GraphObject* area = nullptr;
    double first_x = 0, last_x = 0;
    // Closes the present run: the area gets its last point on the base line and is handed over.
    // The line is already in its list, so forgetting the pointer is enough. Without an open run
    // nothing is added.
    auto end_line = [&] {
        if (area) {
            // A polar area closes at the origin, any other straight below its last point.
            obj_add(area, create_point(polar ? 0.0f : static_cast<float>(last_x), 0.0f, 0, 0));
            areas.push_back(area);
        }
        line = area = nullptr;
    };
    // The count comes from y; value_at refuses rows past the end of a shorter x range, so these
    // count as missing.
    const int n = y.count;
    for (int i = 0; i < n; ++i) {
        double xi = 0, yi = 0;
        if (!value_at(x, i, &xi) || !value_at(y, i, &yi)) {
            // A gap splits the line: y values of 1, 2, empty, 4 give one line of two points and
            // another of one, each with its own area.
            end_line();
            continue;
        }
        xi += offset;
        if (!line) {
            line = create_line(style, width, colour, marker_by_index(1), get_line_smooth(&data->line));
            lines.push_back(line);
            first_x = xi;
            if (fills) {
                area = create_polygon(line_style_by_index(1), 1, colour, marker_by_index(1), data->pattern,
                                      data->fill_colour, data->fill_background);
                // The area starts on the base line below the first point, matching the point that
                // end_line adds at the other end.
                obj_add(area, create_point(polar ? 0.0f : static_cast<float>(first_x), 0.0f, 0, 0));
            }
        }
        obj_add(line, create_point(static_cast<float>(xi), static_cast<float>(yi), 0, 0));
        // The cells behind the point, picked beside the line.
        lines.push_back(selectable_point(xi, yi, cell_of(x, i), cell_of(y, i)));
        if (area) obj_add(area, create_point(static_cast<float>(xi), static_cast<float>(yi), 0, 0));
        last_x = xi;
    }
    // The last run has no gap after it to close it; without this call its area would be lost.
    end_line();

    if (lo.count > 0 && hi.count > 0)
        for (int i = 0; i < n; ++i) {
            double xi = 0, l = 0, h = 0;
            // A missing bound drops this segment alone and does not break the line.
            if (!value_at(x, i, &xi) || !value_at(lo, i, &l) || !value_at(hi, i, &h)) continue;
            xi += offset;
            segments.push_back(create_line_segment(static_cast<float>(xi), static_cast<float>(l),
                                                   static_cast<float>(xi), static_cast<float>(h),
                                                   line_style_by_index(2), width, colour, marker_by_index(1)));
        }
    if (lo_var.count > 0 && hi_var.count > 0) {
        // The box is a fifth of the smallest gap wide: with a gap of 1 it reaches 0.1 to each side
        // of x.
        const double half = 0.1 * smallest_gap(x.values, x.count);
        for (int i = 0; i < n; ++i) {
            double xi = 0, l = 0, h = 0;
            if (!value_at(x, i, &xi) || !value_at(lo_var, i, &l) || !value_at(hi_var, i, &h)) continue;
            xi += offset;
            boxes.push_back(create_rectangle(static_cast<float>(xi - half), static_cast<float>(l),
                                             static_cast<float>(xi + half), static_cast<float>(h),
                                             line_style_by_index(2), width, colour, marker_by_index(1),
                                             data->pattern, data->fill_colour, data->fill_background));
            // The two ends of a box come from different cells, so each gets its own point to pick.
            boxes.push_back(selectable_point(xi, l, cell_of(x, i), cell_of(lo_var, i)));
            boxes.push_back(selectable_point(xi, h, cell_of(x, i), cell_of(hi_var, i)));
        }
    }
    GraphObject* list = create_display_list();
    for (const auto* part : {&areas, &boxes, &segments, &lines})
        for (GraphObject* o : *part) obj_add(list, o);
    replace_plot(data, list, line_legend_entry(data));
}

}  // namespace

// The result is never negative: 0 when a value occurs twice, and 1 when fewer than two values are
// present, so callers have a usable width even for a single point. The values 3, 1 and 7 give 2.
double smallest_gap(const GraphValue* values, int count) {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count && values; ++i) {
        int empty = 0;
        const float number = range_value_number(&values[i], &empty);
        // Empty cells are left out, or they would count as values and produce false gaps.
        if (!empty) v.push_back(number);
    }
    if (v.size() < 2) return 1.0;
    // The smallest difference of any two values is that of two neighbours
    // once they are in order.
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
    double gap = kLargest;
    for (size_t i = 1; i < v.size(); ++i) gap = std::min(gap, static_cast<double>(v[i]) - v[i - 1]);
    // If no gap is below the starting bound, 1 is returned instead of that bound.
    return gap >= kLargest ? 1.0 : gap;
}

// Spreads the sets evenly around the true x value. With three sets in use and a gap of 1,
// positions 0, 1 and 2 give about -0.233, 0 and 0.233. Bars, lines and markers use the same
// offset, so they stay lined up.
double skew_offset(const DatasetData* data) {
    if (!(data->flags & DATASET_SKEW) || data->in_use <= 0) return 0.0;
    const GraphRange& x = data->ranges[RANGE_X];
    const double gap = smallest_gap(x.values, x.count);
    const int n = data->in_use, p = data->position;
    return (2.0 * p - n + 1) * 0.35 * gap / n;
}

// Hi-lo segments and boxes are made by the line builder as well; a set with the bars flag gets
// none.
void build_dataset_plot(DatasetData* data) {
    if (data->flags & DATASET_BARS) build_bar_plot(data);
    else build_line_plot(data);
}

// The caller owns the result, which is a null object when there is nothing to show, never a null
// pointer.
GraphObject* bar_legend_entry(DatasetData* data) {
    if (!shows_legend(data)) return create_null_object();
    GraphObject* swatch = create_legend_swatch(get_line_style(&data->line), get_line_width(&data->line),
                                               get_line_colour(&data->line), marker_by_index(1), data->pattern,
                                               data->fill_colour, data->legend_family, data->legend_style,
                                               data->legend_size);
    return legend_text_beside(swatch, data);
}

GraphObject* line_legend_entry(DatasetData* data) {
    if (!shows_legend(data)) return create_null_object();
    ColourSlot* colour = get_line_colour(&data->line);
    GraphObject* sample =
        create_legend_line_sample(get_line_style(&data->line), get_line_width(&data->line), colour, marker_by_index(1),
                                  data->legend_family, data->legend_style, data->legend_size);
    if (line_has_marker(&data->line)) {
        // The marker at the centre of the sample.
        GraphObject* centred = create_link(sample);
        // Half of each box on both sides puts centre on centre.
        send_message(centred, OBJ_ATTACH,
                     {create_marker(0, 0, get_line_marker(&data->line), colour), 0.5, 0.5, 0.5, 0.5});
        // The link takes the place of the bare sample, so the text is set beside sample and marker
        // as one.
        sample = centred;
    }
    return legend_text_beside(sample, data);
}

// Adds to the list it is given and returns it, so the sets of a graph can be passed through one
// after another. The caller must keep the returned pointer: a null list is replaced once there is
// something to add, and stays null otherwise.
GraphObject* build_marker_plot(DatasetData* data, GraphObject* markers, const BoundingBox* box) {
    if (!data || (data->flags & (DATASET_EMPTY | DATASET_BARS)) || !box || !box->valid) return markers;
    const GraphRange& x = data->ranges[RANGE_X];
    const GraphRange& y = data->ranges[RANGE_Y];
    const GraphRange& lo = data->ranges[RANGE_LO];
    const GraphRange& hi = data->ranges[RANGE_HI];
    const GraphRange& median = data->ranges[RANGE_MEDIAN];
    // A margin of a thousandth of the box keeps points on the very edge from being lost to float
    // rounding: for 0 to 10, values from -0.01 to 10.01 pass.
    const double tx = (static_cast<double>(box->maximum.x) - box->minimum.x) / 1000;
    const double ty = (static_cast<double>(box->maximum.y) - box->minimum.y) / 1000;
    auto in_x = [&](double v) { return v >= box->minimum.x - tx && v <= box->maximum.x + tx; };
    auto in_y = [&](double v) { return v >= box->minimum.y - ty && v <= box->maximum.y + ty; };
    // The list is made at the first object, so a set without visible markers creates nothing.
    auto add = [&](GraphObject* o) {
        if (!markers) markers = create_display_list();
        obj_add(markers, o);
    };
    const double offset = skew_offset(data);
    ColourSlot* colour = get_line_colour(&data->line);
    const MarkerStyle* own = get_line_marker(&data->line);
    const MarkerStyle* alternate = own ? alternate_marker(own) : nullptr;
    const bool with_own = line_has_marker(&data->line);
    const bool with_range = lo.count > 0 && hi.count > 0;
    for (int i = 0; i < x.count; ++i) {
        double xi = 0, v = 0;
        if (!value_at(x, i, &xi)) continue;
        xi += offset;
        // The shifted x is tested, as that is where the marker would be drawn.
        if (!in_x(xi)) continue;
        const Cell cx = cell_of(x, i);
        if (with_range)
            for (const GraphRange* r : {&lo, &hi})
                if (value_at(*r, i, &v) && in_y(v)) {
                    add(create_marker(static_cast<float>(xi), static_cast<float>(v), marker_by_index(7), colour));
                    add(selectable_point(xi, v, cx, cell_of(*r, i)));
                }
        // Medians use the alternate of the set's own marker, so they can be told from the y
        // values; without an own marker there is no alternate and no median is shown.
        if (median.count > 0 && alternate && !marker_is_invisible(alternate) && value_at(median, i, &v) && in_y(v)) {
            add(create_marker(static_cast<float>(xi), static_cast<float>(v), alternate, colour));
            add(selectable_point(xi, v, cx, cell_of(median, i)));
        }
        // No point to pick is added here, because build_line_plot has already made one for the
        // same x and y cells.
        if (with_own && value_at(y, i, &v) && in_y(v))
            add(create_marker(static_cast<float>(xi), static_cast<float>(v), own, colour));
    }
    return markers;
}

void build_pie_dataset(DatasetData* data) {
    const GraphRange& labels = data->ranges[RANGE_X];
    const GraphRange& slices = data->ranges[RANGE_Y];
    if (labels.count <= 0) return;
    const int n = std::min(labels.count, slices.count);
    // The whole range is checked and summed before anything is built, so an error leaves the
    // earlier plot untouched.
    double total = 0;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        if (!value_at(slices, i, &v)) continue;
        if (v < 0) {
            report_graph_error(1001, nullptr, nullptr, GR_NEG_PIE_DATA, nullptr);
            return;
        }
        total += v;
    }
    if (total > kLargest) {
        // Told; the pie is drawn with the sum held there.
        report_graph_warning(1001, nullptr, nullptr, GR_PIE_DATA_TOO_LARGE, nullptr);
        total = kLargest;
    }
    // Also catches a sum that is not a number; past this point dividing by the total is defined.
    if (!(total > 0)) {
        report_graph_error(1000, nullptr, nullptr, GR_PIE_DATA_TOO_SMALL, nullptr);
        return;
    }
    constexpr double pi = std::numbers::pi;
    GraphObject* pie = create_display_list();
    // a0 is the angle in radians where the next slice starts; dx and dy shift the slices of the
    // present run and are 0 while slices are in place.
    double a0 = 0, dx = 0, dy = 0;
    bool exploded = false;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        double v = 0;
        if (!value_at(slices, i, &v)) {
            // An empty cell (or a run of them) turns the slices after it out
            // or back, the run out together along its middle.
            exploded = !exploded;
            while (i + 1 < n && !value_at(slices, i + 1, &v)) ++i;
            // Cleared first, so slices after the second gap go back to the centre.
            dx = dy = 0;
            if (exploded) {
                double run = 0;
                // Adds up the slices to the next empty cell, as the shift has to be the same for
                // the whole run.
                for (int j = i + 1; j < n && value_at(slices, j, &v); ++j) run += v;
                run = std::min(run, kLargest);
                // Half the run's angle past its start. For the cells 2, empty, 1, 1 the total is
                // 4, a0 is pi and the run is 2, so the middle is 3 pi / 2 and the run moves
                // straight down by 0.2.
                const double m = a0 + run / total * pi;
                dx = 0.2 * std::cos(m);
                dy = 0.2 * std::sin(m);
            }
            continue;
        }
        const double f = v / total;
        // A slice of 1 in a total of 4 spans a quarter of the circle.
        const double a1 = a0 + 2 * pi * f;
        // Colours go through slots 3 to 15 and start over with the 14th slice. k counts drawn
        // slices, so empty cells use up no colour.
        GraphObject* wedge = create_wedge(static_cast<float>(dx), static_cast<float>(dy), 1.0f, static_cast<float>(a0),
                                          static_cast<float>(a1), get_line_style(&data->line),
                                          get_line_width(&data->line), get_line_colour(&data->line), data->pattern,
                                          colour_slot_by_index(k % 13 + 3), data->fill_background);
        obj_add(pie, wedge);
        const Cell cl = cell_of(labels, i), cs = cell_of(slices, i);
        if (GraphObject* pick = make_selectable_polygon(wedge, cl.valid, cl.row, cl.column, cs.valid, cs.row, cs.column))
            obj_add(pie, pick);
        const GraphValue& label = labels.values[i];
        // A label cell that holds no text leaves the name empty; the percentage is shown all the
        // same.
        const char* name = label.kind == GRAPH_VALUE_TEXT && label.text ? label.text : "";
        // The first call only measures, so a name of any length fits. The extra character is for
        // the closing zero that snprintf writes.
        const int size = snprintf(nullptr, 0, "%s\n^(%.1f%%)", name, f * 100);
        std::string text(static_cast<size_t>(size) + 1, '\0');
        snprintf(text.data(), text.size(), "%s\n^(%.1f%%)", name, f * 100);
        const double h = (a0 + a1) / 2;
        // The label's anchor lies at 1.2 times the radius along the slice's middle and shares its
        // shift, so the label moves out with the slice.
        GraphObject* tack = create_link(create_tack(static_cast<float>(1.2 * std::cos(h) + dx),
                                                    static_cast<float>(1.2 * std::sin(h) + dy), 0, 0));
        GraphObject* words = create_text_block(0, 0, 1, 0, text.c_str(), data->label_colour, data->label_family,
                                               data->label_style, data->label_size);
        // On the left half of the pie the words are held by their right edge, on the right half by
        // their left one, so they run away from the pie. A middle angle of pi gives 1, an angle of
        // 0 gives 0.
        const double side = h >= pi / 2 && h <= 3 * pi / 2 ? 1.0 : 0.0;
        send_message(tack, OBJ_ATTACH, {words, 0.0, 0.0, side, 0.5});
        obj_add(pie, tack);
        // Only drawn slices move the angle on; an empty cell leaves no opening in the circle.
        a0 = a1;
        ++k;
    }
    GraphObject* link = create_link(pie);
    GraphObject* legend = create_text_block(0, 0, 1, 0, data->legend ? data->legend : "", data->legend_colour,
                                            data->legend_family, data->legend_style, data->legend_size);
    // The top middle of the legend goes onto the bottom middle of the pie with its labels.
    send_message(link, OBJ_ATTACH, {legend, 0.5, 0.0, 0.5, 1.0});
    // The legend is already part of the plot here, so the separate legend object is left alone.
    replace_plot(data, link, nullptr);
}

// Takes over the sets: the ones used become part of the grid and the others are destroyed, so the
// caller must not use the array's objects afterwards.
GraphObject* pie_grid(GraphObject** datasets, int count, int per_row) {
    if (per_row < 1) per_row = 1;
    GraphObject* rows = nullptr;
    GraphObject* row = nullptr;
    int in_row = 0;
    auto close_row = [&] {
        if (!row) return;
        if (!rows) {
            rows = row;
        } else {
            // The whole grid so far is wrapped in a new link, so the next row is placed below all
            // earlier rows and not just the first.
            rows = create_link(rows);
            // With a grid from 0 to 10 high and a row from 0 to 4, the target is -1 and the row's
            // own point 4.4. The row moves down by 5.4 and its top ends at -1.4.
            send_message(rows, OBJ_ATTACH, {row, 0.5, -0.1, 0.5, 1.1});
        }
        row = nullptr;
        in_row = 0;
    };
    for (int i = 0; i < count; ++i) {
        GraphObject* set = datasets[i];
        const DatasetData* data = dataset_data(set);
        // Sets without a pie are dropped and take up no place, so the ones after them move up.
        if (!data || (data->flags & DATASET_EMPTY) || data->ranges[RANGE_X].count <= 0 || is_null_object(data->plot)) {
            if (set) obj_destroy(set);
            continue;
        }
        if (!row) {
            row = set;
        } else {
            // Side by side and level: its left middle (less a tenth) on the
            // row's right middle (plus a tenth).
            row = create_link(row);
            // The last 1 fixes y, so the set keeps its own height. Pies are built around y = 0, so
            // their centres stay level even when labels make one box taller than the next.
            send_message(row, OBJ_ATTACH_FIXED, {set, 1.1, 0.5, -0.1, 0, 0.5, 1});
        }
        if (++in_row == per_row) close_row();
    }
    // Places a last row that did not fill up.
    close_row();
    return rows ? rows : create_null_object();
}
