// Axis objects and the chart frame.
#include "charts/axes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "charts/datasets.h"
#include "charts/geometry.h"
#include "charts/graph_context.h"
#include "charts/graph_desc.h"
#include "charts/graph_util.h"
#include "charts/shapes.h"
#include "charts/text.h"
#include "model/cell_text.h"
#include "model/date.h"
#include "model/qlalloc.h"
#include "model/qlg_error.h"

namespace {

// Bits of AxisData::flags. The tick mode is a two-bit number held in bits 3 and 4, so it is
// written and read with kTickModeShift: crossing, mode 2, is stored as 0x10.
enum AxisFlag : int {
    AXIS_AUTO_TICKS = 0x01,
    AXIS_GRID = 0x02,
    AXIS_EXPLODED = 0x04,
    AXIS_TICK_MODE = 0x18,  // 0 inside, 1 outside, 2 crossing
    AXIS_AUTO_SCALE = 0x20,
    AXIS_LOG = 0x40,
};
constexpr int kTickModeShift = 3;

// The state behind an axis object. The axis owns the label texts, the title, the tick values and
// the drawn list; the ColourSlot pointers are borrowed from the shared table. Another owned
// pointer added here needs its line in both free_axis_data and axis_copy.
struct AxisData {
    int kind;
    int flags;
    int tick_count;
    int minor_ticks;
    // Stays 0 for a numeric axis. Above 0 it makes prepare_axis place one tick per category
    // instead of choosing ticks.
    int label_count;
    char** labels;  // owned, label_count of them (null entries for empty labels)
    ColourSlot* label_colour;
    int label_family, label_style, label_size;
    // The number format of the data range. It decides whether numeric_labels writes dates, times
    // or plain numbers.
    int format;
    float maximum, minimum;
    // The extent the axis ended up with after the ticks were chosen, as against the limits above,
    // which come from the description.
    float axis_maximum, axis_minimum;
    char* title;
    ColourSlot* title_colour;
    int title_family, title_style, title_size;
    ColourSlot* grid_colour;
    ColourSlot* axis_colour;
    GraphObject* list;
    // Also the length of values; the two must change together, since axis_copy and axis_ticks read
    // that many entries.
    int ticks;       // the tick values the axis was drawn with
    double* values;  // owned
};

AxisData* axis_of(GraphObject* o) { return static_cast<AxisData*>(o->data); }

// AXIS_R has no block of its own: it falls to the default, so the radial axis of a polar chart
// takes its settings from the Y axis block.
const GraphAxis& axis_block(const GraphDescription* d, int kind) {
    switch (kind) {
    case AXIS_X: return d->x_axis;
    case AXIS_Z: return d->z_axis;
    case AXIS_YAUX: return d->yaux_axis;
    default: return d->y_axis;
    }
}

int axis_name_message(int kind) {
    switch (kind) {
    case AXIS_X: return GR_X_AXIS;
    case AXIS_Z: return GR_Z_AXIS;
    case AXIS_YAUX: return GR_AUX_Y_AXIS;
    case AXIS_R: return GR_R_AXIS;
    default: return GR_Y_AXIS;
    }
}

// Null when there is no data set, which new_axis_data takes as general number format and no
// category labels. The radial axis shares the Y range through the default case.
const GraphRange* axis_range(const DatasetData* data, int kind) {
    if (!data) return nullptr;
    switch (kind) {
    case AXIS_X: return &data->ranges[RANGE_X];
    case AXIS_Z: return &data->ranges[RANGE_Z];
    case AXIS_YAUX: return &data->ranges[RANGE_MEDIAN];
    default: return &data->ranges[RANGE_Y];
    }
}

// Index 0 in a description means that no colour was chosen, so it gives the current foreground and
// not slot 0.
ColourSlot* slot_or_foreground(int index) { return index ? colour_slot_by_index(index) : current_graph_foreground(); }
// As with colours, a 0 in the description stands for "not set" and takes the current graph font
// value.
int font_or_default(int value, int fallback) { return value ? value : fallback; }

// Releases the owned parts before the record itself. The drawn list may still be null, as it is
// only filled in by finish_axis.
void free_axis_data(AxisData* a) {
    for (int i = 0; i < a->label_count; ++i) release_string(a->labels[i]);
    QLfree(a->labels);
    release_string(a->title);
    QLfree(a->values);
    if (a->list) obj_destroy(a->list);
    QLfree(a);
}

// ---- the classes ----

GraphWord axis_create(GraphObject*, const GraphWord*) { return constructor_word(&build_axis); }
// The data goes first, because axis_of needs the object to reach it.
GraphWord axis_destroy(GraphObject* self, const GraphWord*) {
    free_axis_data(axis_of(self));
    free_object(self);
    return GraphWord();
}
// Starts from a plain copy of the record, which suits the numbers and the shared colour pointers,
// then replaces each owned pointer with a duplicate. A pointer left shared would be freed twice,
// once with each object.
GraphWord axis_copy(GraphObject* self, const GraphWord*) {
    const AxisData* from = axis_of(self);
    AxisData* a = static_cast<AxisData*>(QLmalloc(sizeof(AxisData)));
    *a = *from;
    // Cleared before the count is tested, so that a copy of an axis without labels does not keep
    // the pointer of the source.
    a->labels = nullptr;
    if (from->label_count > 0) {
        a->labels = static_cast<char**>(QLcalloc(static_cast<size_t>(from->label_count), sizeof(char*)));
        // Null entries, which mark empty labels, stay null in the copy.
        for (int i = 0; i < from->label_count; ++i) a->labels[i] = strdup_or_null(from->labels[i]);
    }
    a->title = strdup_or_null(from->title);
    a->values = nullptr;
    if (from->ticks > 0) {
        a->values = static_cast<double*>(QLmalloc(sizeof(double) * static_cast<size_t>(from->ticks)));
        std::copy_n(from->values, from->ticks, a->values);
    }
    // The drawn pieces are copied rather than built again, so copying needs neither the
    // description nor the display.
    a->list = from->list ? obj_copy(from->list) : nullptr;
    return GraphWord(create_object(nullptr, a, axis_func));
}

// The state behind a frame object. It owns the title and the list of everything drawn for the
// frame; theta and phi are the viewing angles surface_frame projects with.
struct FrameData {
    int kind;  // 0 surface, 1 xy, 2 polar
    float theta, phi;
    char* title;
    ColourSlot* title_colour;
    int title_family, title_style, title_size;
    GraphObject* list;
};

FrameData* frame_of(GraphObject* o) { return static_cast<FrameData*>(o->data); }

GraphWord frame_create(GraphObject*, const GraphWord*) { return constructor_word(&build_frame); }
GraphWord frame_destroy(GraphObject* self, const GraphWord*) {
    FrameData* f = frame_of(self);
    release_string(f->title);
    if (f->list) obj_destroy(f->list);
    QLfree(f);
    free_object(self);
    return GraphWord();
}
// Same scheme as axis_copy: a plain copy, then duplicates of the two owned members.
GraphWord frame_copy(GraphObject* self, const GraphWord*) {
    const FrameData* from = frame_of(self);
    FrameData* f = static_cast<FrameData*>(QLmalloc(sizeof(FrameData)));
    *f = *from;
    f->title = strdup_or_null(from->title);
    f->list = from->list ? obj_copy(from->list) : nullptr;
    return GraphWord(create_object(nullptr, f, frame_func));
}

// Every other message goes to the drawn list.
GraphMethod to_list(const char* name, GraphObject* list, int message, GraphObject** receiver) {
    // An object without a drawn list cannot answer, so the message is reported and the caller gets
    // nop_method, which it can call like any other method.
    if (!list) {
        report_graph_error(1000, nullptr, name, GR_BAD_CMD, nullptr);
        return nop_method;
    }
    // The receiver is passed along so that the search can name an object of the list, in place of
    // the axis or frame, as the one the method runs on.
    return find_method(list, message, receiver);
}

// ---- pieces ----

GraphObject* attach(GraphObject* base, GraphObject* child, double bx, double by, double cx, double cy) {
    // Joins child to base so that the point (bx, by) of the base's box meets the point (cx, cy) of
    // the child's. Both are fractions of the box with y upwards: 0.5, 0.0 on the base with 0.5,
    // 1.0 on the child puts the child centred below. Values outside 0 to 1 lie beyond the box and
    // leave a gap.
    GraphObject* link = create_link(base);
    send_message(link, OBJ_ATTACH, {child, bx, by, cx, cy});
    return link;
}

// The end points are given in data coordinates, so the line follows whatever scaling or projection
// is later applied to the list holding it.
GraphObject* line_3d(const Vector3& a, const Vector3& b, const LineStyle* style, int width, ColourSlot* colour) {
    GraphObject* line = create_line(style, width, colour, marker_by_index(1), 0);
    obj_add(line, create_point_3d(a.x, a.y, a.z, 0, 0, 0));
    obj_add(line, create_point_3d(b.x, b.y, b.z, 0, 0, 0));
    return line;
}

// Where tick value t of the axis lies.
struct AxisPlace {
    Vector3 origin;  // the point of value 0 with the running coordinate 0
    int along;       // 0 x, 1 y, 2 z: the coordinate the value sets
    // Copies the origin and overwrites the running coordinate only. With origin (2, 0, 0) and
    // along 1, the value 5 gives (2, 5, 0).
    Vector3 at(double t) const {
        Vector3 v = origin;
        (along == 0 ? v.x : along == 1 ? v.y : v.z) = static_cast<float>(t);
        return v;
    }
};

std::string number_label(double value, int scientific, int decimals) {
    char buffer[128];
    gr_number_to_string(scientific, decimals, value, buffer, sizeof buffer);
    return buffer;
}

// The label texts of numeric ticks.
std::vector<std::string> numeric_labels(const AxisData* a, const std::vector<double>& ticks) {
    std::vector<std::string> labels;
    char buffer[DATE_TEXT_SIZE];
    // Dates are labelled by whole days, so the tick is floored to a serial number; the time branch
    // below passes the fraction on, since it carries the time of day.
    if (is_date_format(a->format)) {
        for (double t : ticks) {
            // Emptied for each tick, so that a call that writes nothing gives an empty label and
            // not the text of the tick before.
            buffer[0] = '\0';
            format_date(static_cast<DateSerial>(std::floor(t)), a->format, buffer, sizeof buffer);
            labels.emplace_back(buffer);
        }
        return labels;
    }
    if (is_time_format(a->format)) {
        for (double t : ticks) {
            buffer[0] = '\0';
            format_time(t, a->format, buffer, sizeof buffer);
            labels.emplace_back(buffer);
        }
        return labels;
    }
    std::vector<double> values;
    for (double t : ticks) {
        if (!(a->flags & AXIS_LOG)) {
            values.push_back(t);
            continue;
        }
        // On a log axis the tick is a power of ten and the label shows the number itself, rounded
        // to 1, 2 or 5 times the decade. Tick 1.30103 has decade 1 and m 2, giving 20. The 0.001
        // catches ticks just under a whole power: 1.9999 counts as decade 2 and gives 100, not 50.
        const double decade = std::floor(t + 0.001);
        const double m = std::pow(10.0, t - decade);
        values.push_back(std::pow(10.0, decade) * (m < 1.5 ? 1 : m < 3.5 ? 2 : 5));
    }
    // Decided once from the first and last value and used for all, so that one axis does not mix
    // plain and scientific labels.
    const int scientific = !values.empty() && (is_sci_notate(values.front()) || is_sci_notate(values.back()));
    const int decimals = label_decimals(values, scientific);
    for (double v : values) labels.push_back(number_label(v, scientific, decimals));
    return labels;
}

// What build_axis_line needs to draw one axis. The AxisData is borrowed here; finish_axis hands it
// to the axis object.
struct AxisBuild {
    Display* display;
    Drawable drawable;
    AxisData* a;
    AxisPlace place;
    bool horizontal;
    int side;  // vertical axes: 0 left, 1 right
    bool with_title;
};

// Gives 0 when there is no display or drawable or the geometry cannot be read. build_axis_line
// takes 0 as "width unknown" and then keeps the labels level.
int window_width(Display* display, Drawable drawable) {
    if (!display || !drawable) return 0;
    Window root;
    int x, y;
    unsigned w = 0, h, border, depth;
    if (!XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth)) return 0;
    return static_cast<int>(w);
}

// The axis line, tick marks, labels and title into a display list.
GraphObject* build_axis_line(const AxisBuild& b, const std::vector<double>& ticks,
                             const std::vector<std::string>& labels) {
    AxisData* a = b.a;
    GraphObject* list = create_display_list();
    // Without ticks there is no line either. The ends are ordered by value, so the line runs from
    // low to high even if the ticks descend.
    if (!ticks.empty())
        obj_add(list, line_3d(b.place.at(std::min(ticks.front(), ticks.back())),
                              b.place.at(std::max(ticks.front(), ticks.back())), line_style_by_index(2), 2,
                              a->axis_colour));
    const int mode = (a->flags & AXIS_TICK_MODE) >> kTickModeShift;
    const MarkerStyle* major = marker_by_index(b.horizontal ? 9 : 11);
    const MarkerStyle* minor = marker_by_index(b.horizontal ? 10 : 12);
    // The part of the mark's height that lies on a horizontal axis: 0 puts its bottom there, so it
    // points up into the plot, 1 its top, so it hangs below, and 0.5 makes it straddle the line.
    const double v = mode == 0 ? 0.0 : mode == 1 ? 1.0 : 0.5;
    const double s = b.side;
    // The same across a vertical axis, mirrored by side. Inside ticks on a left axis (s 0) give 0,
    // the mark's left edge, so it reaches right into the plot; on a right axis they give 1 and it
    // reaches left.
    const double across = mode == 0 ? s : mode == 1 ? 1 - s : 0.5;
    bool turned = false;
    // Labels are turned upright when the widest takes more than 55 percent of the spacing,
    // estimated from the whole window width. At 600 pixels with 7 labels the spacing is 100, so a
    // 60 pixel label turns them all. The size test also keeps the divisor above 0.
    if (b.horizontal && labels.size() > 1) {
        int widest = 0;
        for (const std::string& l : labels) {
            int w = 0, ascent = 0, descent = 0;
            measure_text(l.c_str(), a->label_family, a->label_style, a->label_size, &w, &ascent, &descent);
            widest = std::max(widest, w);
        }
        const int width = window_width(b.display, b.drawable);
        turned = width > 0 && widest > 0.55 * width / static_cast<double>(labels.size() - 1);
    }
    // Each mark hangs on a tack at the tick's data position, which ties it to the data while its
    // offset is measured on the mark's own box.
    auto tick_mark = [&](double t, const MarkerStyle* style) {
        const Vector3 p = b.place.at(t);
        GraphObject* mark = create_marker(0, 0, style, a->axis_colour);
        GraphObject* tack = create_tack_3d(p.x, p.y, p.z, 0, 0, 0);
        return b.horizontal ? attach(tack, mark, 0.5, -0.5, 0.5, v) : attach(tack, mark, 0.5, 0.5, across, 0.5);
    };
    for (size_t i = 0; i < ticks.size() && i < labels.size(); ++i) {
        // An empty label drops the whole tick: its mark, its text and the minor ticks after it.
        // finish_axis relies on this to draw a bare axis line.
        if (labels[i].empty()) continue;
        GraphObject* group = tick_mark(ticks[i], major);
        GraphObject* label = create_text_block(0, 0, turned ? 0.0f : 1.0f, turned ? 1.0f : 0.0f, labels[i].c_str(),
                                               a->label_colour, a->label_family, a->label_style, a->label_size);
        // Radial labels lie among the rings and spokes of a polar chart, so they get a box of
        // background colour behind them.
        if (a->kind == AXIS_R) label = add_margin_box(label);
        // Horizontal axes put the label's top centre below the mark. Vertical ones put it beside
        // the mark: side 0 gives -0.5 with the label's right edge, side 1 gives 1.5 with its left
        // edge.
        if (b.horizontal) group = attach(group, label, 0.5, -0.5, 0.5, 1.0);
        else group = attach(group, label, 2 * s - 0.5, 0.5, 1 - s, 0.5);
        obj_add(list, group);
        // Minor ticks divide the gap to the next major tick evenly, so none follow the last one.
        // Four minor ticks make 5 parts: between 10 and 20 they fall on 12, 14, 16 and 18.
        if (i + 1 < ticks.size() && a->minor_ticks > 0) {
            const int parts = a->minor_ticks + 1;
            for (int k = 1; k < parts; ++k)
                obj_add(list, tick_mark(ticks[i] + (ticks[i + 1] - ticks[i]) * k / parts, minor));
        }
    }
    // The title is joined to the finished list as a whole, so that it clears the labels as well as
    // the line.
    if (!b.with_title || text_is_empty(a->title)) return list;
    GraphObject* title = create_text_block(0, 0, b.horizontal ? 1.0f : 0.0f, b.horizontal ? 0.0f : 1.0f, a->title,
                                           a->title_colour, a->title_family, a->title_style, a->title_size);
    GraphObject* titled = create_display_list();
    if (b.horizontal) obj_add(titled, attach(list, title, 0.5, 0.0, 0.5, 1.0));
    else obj_add(titled, attach(list, title, s, 0.5, 1 - s, 0.5));
    return titled;
}

// Gathers settings, fonts, colours and category texts from the description and the data set. The
// record starts zeroed, so the drawn list and the tick values stay null until finish_axis and
// prepare_axis set them.
AxisData* new_axis_data(GraphDescription* d, DatasetData* data, int kind) {
    const GraphAxis& block = axis_block(d, kind);
    AxisData* a = static_cast<AxisData*>(QLcalloc(1, sizeof(AxisData)));
    a->kind = kind;
    int mode = block.tick_out ? 1 : 0;
    // A radial axis has plot on both sides, so ticks asked to point outwards cross the line
    // instead.
    if (kind == AXIS_R && mode == 1) mode = 2;
    a->flags = (block.auto_tick ? AXIS_AUTO_TICKS : 0) | (block.grid_lines ? AXIS_GRID : 0) |
               (block.exploded ? AXIS_EXPLODED : 0) | (mode << kTickModeShift) |
               (block.auto_scale ? AXIS_AUTO_SCALE : 0) | (block.log && kind != AXIS_R ? AXIS_LOG : 0);
    a->tick_count = static_cast<int>(block.ticks);
    a->minor_ticks = static_cast<int>(block.minor_ticks);
    a->label_colour = slot_or_foreground(static_cast<int>(block.tick_color));
    a->label_family = font_or_default(static_cast<int>(block.tick_font_family), current_graph_font_family());
    a->label_style = font_or_default(static_cast<int>(block.tick_font_style), current_graph_font_style());
    a->label_size = font_or_default(static_cast<int>(block.tick_font_size), current_graph_font_size());
    const GraphRange* range = axis_range(data, kind);
    // Without a data range the labels use the general number format.
    a->format = range ? range->format : NUMBER_FORMAT_GENERAL;
    a->minimum = block.scale_min;
    a->maximum = block.scale_max;
    // A copy, because the axis frees its title and may outlive the description.
    a->title = strdup_or_null(block.label);
    a->title_colour = slot_or_foreground(static_cast<int>(block.label_color));
    a->title_family = font_or_default(static_cast<int>(block.label_font_family), current_graph_font_family());
    a->title_style = font_or_default(static_cast<int>(block.label_font_style), current_graph_font_style());
    a->title_size = font_or_default(static_cast<int>(block.label_font_size), current_graph_font_size());
    a->grid_colour = slot_or_foreground(static_cast<int>(block.grid_color));
    a->axis_colour = slot_or_foreground(static_cast<int>(block.axis_color));
    // Category labels: the texts of the first data set's range of the axis.
    if (range && range->count > 0 && range->uniform_kind == GRAPH_VALUE_TEXT && range->values) {
        // Reached only when the whole range is marked as text; otherwise label_count stays 0 and
        // the axis is numeric. Each entry's kind is still tested, and one that is not text becomes
        // a null label.
        a->label_count = range->count;
        a->labels = static_cast<char**>(QLcalloc(static_cast<size_t>(range->count), sizeof(char*)));
        for (int i = 0; i < range->count; ++i)
            a->labels[i] = range->values[i].kind == GRAPH_VALUE_TEXT ? strdup_or_null(range->values[i].text) : nullptr;
    }
    return a;
}

// Returns a pointer into the box, not a value, because prepare_axis writes the new limits back
// through it.
float* box_low(BoundingBox* box, int along) {
    return along == 0 ? &box->minimum.x : along == 1 ? &box->minimum.y : &box->minimum.z;
}
float* box_high(BoundingBox* box, int along) {
    return along == 0 ? &box->maximum.x : along == 1 ? &box->maximum.y : &box->maximum.z;
}

// An axis whose ticks are chosen: its values run along the coordinate
// 'along' of the box, whose range on it becomes the ticks'.
struct PreparedAxis {
    // Handed to the axis object by finish_axis. PreparedAxis has no destructor that frees it, so
    // each prepared axis has to be finished exactly once.
    AxisData* a;
    int along;
    std::vector<double> ticks;
    std::vector<std::string> labels;
};

// First half of making an axis: reads the settings, chooses ticks and labels, and moves the box's
// range on this coordinate to fit them. Drawing is left to finish_axis, because its origin often
// depends on the box after other axes have been prepared too.
PreparedAxis prepare_axis(GraphDescription* d, DatasetData* data, int kind, BoundingBox* box, int along) {
    PreparedAxis p = {new_axis_data(d, data, kind), along, {}, {}};
    AxisData* a = p.a;
    char name[128];
    expand_message(name, sizeof name, axis_name_message(kind), nullptr, 0);
    const GraphAxis& block = axis_block(d, kind);
    // Limits set by hand are checked in local copies, so any adjustment is kept in the axis and
    // the description stays as it was.
    if (!block.auto_scale) {
        float low = block.scale_min, high = block.scale_max;
        prepare_axis_limits(a->flags & AXIS_LOG ? 1 : 0, &low, 1, &high, 1, name);
        a->minimum = low;
        a->maximum = high;
    }
    // Matters only when automatic ticks are off: a fixed count of 2 or less becomes 3 before
    // choose_ticks sees it.
    if (!(a->flags & AXIS_AUTO_TICKS) && a->tick_count <= 2) {
        // Told, and the axis drawn with 3: the error switch is left.
        report_graph_warning(1000, nullptr, name, GR_TOO_FEW_TICS, nullptr);
        a->tick_count = 3;
    }
    float* low = box_low(box, along);
    float* high = box_high(box, along);
    // Categories sit at whole numbers from 0 and replace the box's range: 4 labels give ticks 0 to
    // 3 and a range of 0 to 3. A null label keeps its place as an empty text, so later categories
    // do not shift.
    if (a->label_count > 0) {
        for (int i = 0; i < a->label_count; ++i) {
            p.ticks.push_back(i);
            p.labels.emplace_back(a->labels[i] ? a->labels[i] : "");
        }
        *low = 0.0f;
        *high = static_cast<float>(std::max(a->label_count - 1, 0));
    } else {
        // Numeric ticks come from the box's current range, or from 0 to 1 when the box holds
        // nothing yet.
        int count = a->tick_count;
        double step = 0, first = 0, last = 0;
        choose_ticks(a->flags & AXIS_LOG ? 1 : 0, a->format, a->flags & AXIS_AUTO_TICKS ? 1 : 0,
                     box->valid ? *low : 0.0, box->valid ? *high : 1.0, 10.0, &count, &step, &first, &last, &p.ticks);
        // The range then takes the first and last tick, so that the plot begins and ends on a
        // tick. If no ticks came back it is left alone.
        if (!p.ticks.empty()) {
            *low = static_cast<float>(p.ticks.front());
            *high = static_cast<float>(p.ticks.back());
        }
        p.labels = numeric_labels(a, p.ticks);
    }
    // Limits that single precision cannot tell apart are pulled apart.
    if (!(*high > *low)) {
        // A single category gets here with the range 0 to 0. The widening works on a copy of the
        // box, from which only this coordinate is taken, so the other axes' ranges are not
        // disturbed.
        BoundingBox widened = *box;
        widened.valid = 1;
        ensure_box_extent(&widened);
        *low = *box_low(&widened, along);
        *high = *box_high(&widened, along);
    }
    box->valid = 1;
    // Recorded after any widening, so these match the box the axis is drawn in.
    a->axis_minimum = *low;
    a->axis_maximum = *high;
    a->ticks = static_cast<int>(p.ticks.size());
    // Kept as doubles for the grid lines that add_grid draws later; null when there are no ticks.
    a->values = a->ticks ? static_cast<double*>(QLmalloc(sizeof(double) * p.ticks.size())) : nullptr;
    for (int i = 0; i < a->ticks; ++i) a->values[i] = p.ticks[static_cast<size_t>(i)];
    return p;
}

// The axis object of a prepared axis placed at origin.
// Its values run along the coordinate place_along (the box's, unless given).
GraphObject* finish_axis(Display* display, Drawable drawable, PreparedAxis& p, const Vector3& origin, bool horizontal,
                         int side, bool with_title, bool labelled = true, int place_along = -1) {
    // Unlabelled axes get one empty text per tick, which makes build_axis_line skip all marks and
    // draw the line alone.
    if (!labelled) p.labels.assign(p.ticks.size(), "");
    // place_along lets values of one coordinate be drawn along another, as the upright Z axis
    // does; -1 keeps the prepared one.
    AxisBuild b = {display, drawable, p.a, {origin, place_along >= 0 ? place_along : p.along}, horizontal, side,
                   with_title};
    p.a->list = build_axis_line(b, p.ticks, p.labels);
    // From here the axis object owns the data and the drawn list.
    return create_object(nullptr, p.a, axis_func);
}

// Returns a copy of the values; with 0 ticks the null pointer is never read and the result is
// empty.
std::vector<double> axis_ticks(GraphObject* axis) {
    const AxisData* a = axis_of(axis);
    return std::vector<double>(a->values, a->values + a->ticks);
}

// Grid lines at the ticks of one axis across the plot.
void add_grid(GraphObject* list, GraphObject* axis, const Vector3& from, const Vector3& to, int along) {
    const AxisData* a = axis_of(axis);
    for (double t : axis_ticks(axis)) {
        // from and to give the two coordinates that stay fixed; whatever they hold in the running
        // one is overwritten by the tick value.
        Vector3 p = from, q = to;
        (along == 0 ? p.x : along == 1 ? p.y : p.z) = static_cast<float>(t);
        (along == 0 ? q.x : along == 1 ? q.y : q.z) = static_cast<float>(t);
        obj_add(list, line_3d(p, q, line_style_by_index(2), 1, a->grid_colour));
    }
}

Vector3 point(float x, float y, float z = 0.0f) { return {x, y, z, VECTOR_VALID}; }

// ---- frames by kind ----

GraphObject* chart_title(const FrameData* f) {
    return create_text_block(0, 0, 1, 0, f->title, f->title_colour, f->title_family, f->title_style, f->title_size);
}

// The outline (or background) with the title centred above and the legend
// to the right.
GraphObject* titled(GraphObject* base, const FrameData* f, GraphObject* legend, bool with_title) {
    // The title's bottom centre meets the base's top centre. The legend is joined at -0.2 of its
    // own width, which leaves a gap of a fifth of that width beside the base.
    GraphObject* link = create_link(base);
    if (with_title && f->title) send_message(link, OBJ_ATTACH, {chart_title(f), 0.5, 1.0, 0.5, 0.0});
    if (legend) send_message(link, OBJ_ATTACH, {legend, 1.0, 0.5, -0.2, 0.5});
    return link;
}

GraphObject* outline(const BoundingBox* box, ColourSlot* colour) {
    return create_rectangle(box->minimum.x, box->minimum.y, box->maximum.x, box->maximum.y, line_style_by_index(2), 2,
                            colour, marker_by_index(1), fill_pattern_by_index(1), current_graph_background(), nullptr);
}

// X and a vertical axis at the edges of the box (the X axis at mid height
// and not drawn, for the upper part of a control chart); exploded ones hang
// outside it from its lower left corner.
void xy_axes(Display* display, Drawable drawable, GraphDescription* d, DatasetData* data, BoundingBox* box,
             int vertical_kind, bool hide_x, GraphObject* list, GraphObject** grid) {
    // Both axes are prepared before either is finished: each starts at an edge of the box that
    // preparing the other one may move to a tick.
    PreparedAxis px = prepare_axis(d, data, AXIS_X, box, 0);
    PreparedAxis py = prepare_axis(d, data, vertical_kind, box, 1);
    // For a Y range of 0 to 10 the hidden X axis lies at 5.
    const float x_at = hide_x ? (box->minimum.y + box->maximum.y) / 2 : box->minimum.y;
    GraphObject* x_axis = finish_axis(display, drawable, px, point(0, x_at), true, 0, true);
    GraphObject* y_axis = finish_axis(display, drawable, py, point(box->minimum.x, 0), false, 0, true);
    for (GraphObject* axis : {x_axis, y_axis}) {
        if (!(axis_of(axis)->flags & AXIS_GRID)) continue;
        // Made on the first axis that wants a grid, so the caller's pointer stays null when
        // neither does. The grid is not added to the frame's list; the caller gets it separately
        // and decides when it is drawn.
        if (!*grid) *grid = create_display_list();
        if (axis == x_axis) add_grid(*grid, axis, point(0, box->minimum.y), point(0, box->maximum.y), 0);
        else add_grid(*grid, axis, point(box->minimum.x, 0), point(box->maximum.x, 0), 1);
    }
    GraphObject* corner = nullptr;
    // An ordinary axis goes straight into the list. Exploded ones hang on a single link at the
    // box's lower left corner, made when first needed and shared if both are exploded.
    auto place = [&](GraphObject* axis, bool exploded, bool horizontal) {
        if (!exploded) {
            obj_add(list, axis);
            return;
        }
        if (!corner) corner = create_link(create_tack(box->minimum.x, box->minimum.y, 0, 0));
        if (horizontal) send_message(corner, OBJ_ATTACH_FIXED, {axis, 0.0, -1.0, 0.0, 1, 1.0, 0});
        else send_message(corner, OBJ_ATTACH_FIXED, {axis, -1.0, 0.0, 1.0, 0, 0.0, 1});
    };
    // Read before the X axis may be wrapped by create_nodraw, since axis_of fits only the axis
    // object itself.
    const bool x_exploded = axis_of(x_axis)->flags & AXIS_EXPLODED;
    const bool y_exploded = axis_of(y_axis)->flags & AXIS_EXPLODED;
    place(hide_x ? create_nodraw(x_axis) : x_axis, x_exploded, true);
    place(y_axis, y_exploded, false);
    // Added once, after both axes have had their turn to hang on it.
    if (corner) obj_add(list, corner);
}

}  // namespace

// Finds the method for a message but does not run it. Create, destroy and copy are answered here
// with the object as receiver; everything else, drawing included, is looked up in the drawn list.
GraphMethod axis_func(GraphObject* object, int message, GraphObject** receiver) {
    if (!object) return dispatch_to("axis_func", nullptr, message, receiver, nullptr);
    *receiver = object;
    switch (message) {
    case OBJ_CREATE: return axis_create;
    case OBJ_DESTROY: return axis_destroy;
    case OBJ_COPY: return axis_copy;
    default: return to_list("axis_func", axis_of(object)->list, message, receiver);
    }
}

// Works like axis_func, with the frame's own list behind it.
GraphMethod frame_func(GraphObject* object, int message, GraphObject** receiver) {
    if (!object) return dispatch_to("frame_func", nullptr, message, receiver, nullptr);
    *receiver = object;
    switch (message) {
    case OBJ_CREATE: return frame_create;
    case OBJ_DESTROY: return frame_destroy;
    case OBJ_COPY: return frame_copy;
    default: return to_list("frame_func", frame_of(object)->list, message, receiver);
    }
}

// Puts a background coloured box behind the object, reaching 10 percent past it on each side: a
// label 50 wide gets a box 60 wide. The corners are given relative to the object, so they follow
// its size and place.
GraphObject* add_margin_box(GraphObject* object) {
    GraphObject* list = create_display_list();
    ColourSlot* background = current_graph_background();
    GraphObject* box = create_polygon(line_style_by_index(1), 1, background, marker_by_index(1),
                                      fill_pattern_by_index(1), background, nullptr);
    obj_add(box, create_relative_point(object, -0.1f, -0.1f, 0, 0));
    obj_add(box, create_relative_point(object, -0.1f, 1.1f, 0, 0));
    obj_add(box, create_relative_point(object, 1.1f, 1.1f, 0, 0));
    obj_add(box, create_relative_point(object, 1.1f, -0.1f, 0, 0));
    // The box goes in before the object so that it is drawn beneath it.
    obj_add(list, box);
    obj_add(list, object);
    return list;
}

// Makes a single axis outside a frame. The box is changed as well: its range on the axis's
// coordinate becomes that of the ticks.
GraphObject* build_axis(Display* display, Drawable drawable, GraphDescription* d, DatasetData* data, int kind,
                        BoundingBox* box) {
    switch (kind) {
    case AXIS_X: {
        PreparedAxis p = prepare_axis(d, data, kind, box, 0);
        return finish_axis(display, drawable, p, point(0, box->minimum.y), true, 0, true);
    }
    // The ticks come from the box's z range (2) but are placed along y (1), with the labels on the
    // right side.
    case AXIS_Z: {
        // Upright: the z values run up the page.
        PreparedAxis p = prepare_axis(d, data, kind, box, 2);
        return finish_axis(display, drawable, p, point(0, 0), false, 1, true, true, 1);
    }
    default: {
        PreparedAxis p = prepare_axis(d, data, kind, box, 1);
        return finish_axis(display, drawable, p, point(box->minimum.x, 0), false, 0, true);
    }
    }
}

namespace {

// Fills in what all frame kinds share. The list is created at once, so a kind that draws nothing
// still has an empty list to answer messages.
FrameData* new_frame_data(GraphDescription* d, int kind) {
    FrameData* f = static_cast<FrameData*>(QLcalloc(1, sizeof(FrameData)));
    f->kind = kind;
    f->theta = d->theta;
    f->phi = d->phi;
    std::string title = d->title ? d->title : "";
    // The added line end leaves a blank line under the title. It also means the title is never an
    // empty text, even when the description has none.
    title += "\n";
    f->title = strdup_or_null(title.c_str());
    f->title_colour = slot_or_foreground(static_cast<int>(d->title_color));
    f->title_family = font_or_default(static_cast<int>(d->title_font_family), current_graph_font_family());
    f->title_style = font_or_default(static_cast<int>(d->title_font_style), current_graph_font_style());
    f->title_size = font_or_default(static_cast<int>(d->title_font_size), current_graph_font_size());
    f->list = create_display_list();
    return f;
}

// Draws a polar chart's radial axis, rings, spokes and half axes, and leaves the box as a square
// around the origin that holds the outermost tick.
void polar_frame(Display* display, Drawable drawable, GraphDescription* d, DatasetData* data, BoundingBox* box,
                 FrameData* f, GraphObject* legend) {
    float radius = 0.0f;
    // The radius is the largest distance from 0 on any side: x from -3 to 2 and y from -1 to 4
    // give 4. Without data, or with all of it at the origin, it is 1.
    if (box->valid)
        for (float v : {box->minimum.x, box->maximum.x, box->minimum.y, box->maximum.y})
            radius = std::max(radius, std::fabs(v));
    if (!(radius > 0)) radius = 1.0f;
    // The radial axis runs from 0 to the radius on a copy, as the real box has negative x values
    // that must not reach the tick choice.
    BoundingBox radial = *box;
    radial.valid = 1;
    radial.minimum.x = 0.0f;
    radial.maximum.x = radius;
    PreparedAxis p = prepare_axis(d, data, AXIS_R, &radial, 0);
    // Taken after the ticks are chosen, because the last tick may lie beyond the data: everything
    // below is drawn out to this value.
    const float r = radial.maximum.x;
    // Must precede the grid code, which takes ticks, flags and colours from the finished axis. It
    // is added to the list only after the rings and spokes, so its label boxes cover them.
    GraphObject* axis = finish_axis(display, drawable, p, point(0, 0), true, 0, false);
    const AxisData* a = axis_of(axis);
    // The other three half axes, unlabelled.
    for (const Vector3& end : {point(-r, 0), point(0, r), point(0, -r)})
        obj_add(f->list, line_3d(point(0, 0), end, line_style_by_index(2), 2, a->axis_colour));
    if (a->flags & AXIS_GRID) {
        const std::vector<double> ticks = axis_ticks(axis);
        // Starts at 1 because the first tick is the low end of the range, at the centre, where a
        // ring would have no size.
        for (size_t i = 1; i < ticks.size(); ++i)
            obj_add(f->list, create_arc(0, 0, static_cast<float>(ticks[i]), 0.0f, 6.2831855f, line_style_by_index(2),
                                        1, a->grid_colour));
    }
    if (d->x_axis.grid_lines) {
        // The X axis block controls the spokes. A count is used only when it is set by hand and
        // not 0; otherwise there are 12, one every 30 degrees. The loop starts at 1 because the
        // axis itself lies at angle 0.
        const int n = !d->x_axis.auto_tick && d->x_axis.ticks ? static_cast<int>(d->x_axis.ticks) : 12;
        ColourSlot* grid = slot_or_foreground(static_cast<int>(d->x_axis.grid_color));
        for (int k = 1; k < n; ++k) {
            const double angle = 2 * 3.14159265358979323846 * k / n;
            obj_add(f->list, line_3d(point(0, 0), point(static_cast<float>(r * std::cos(angle)),
                                                        static_cast<float>(r * std::sin(angle))),
                                     line_style_by_index(2), 1, grid));
        }
    }
    obj_add(f->list, axis);
    ColourSlot* background = current_graph_background();
    // A square over the full extent gives the title and legend a box to attach to.
    GraphObject* square = create_rectangle(-r, -r, r, r, line_style_by_index(1), 1, background, marker_by_index(1),
                                           fill_pattern_by_index(1), background, nullptr);
    obj_add(f->list, titled(square, f, legend, true));
    // Hands the final range back, equal on both coordinates, so that data drawn in this box shares
    // the axis's scale and centre.
    box->minimum.x = box->minimum.y = -r;
    box->maximum.x = box->maximum.y = r;
    box->valid = 1;
}

// Builds the walls, grids and X and Y axes in data coordinates, projects them together, then fits
// an upright Z axis beside the result.
void surface_frame(Display* display, Drawable drawable, GraphDescription* d, DatasetData* data, BoundingBox* box,
                   FrameData* f) {
    // All three are prepared before the corners are read, because each call may move the box's
    // range and the walls and axes have to meet at the final corners.
    PreparedAxis px = prepare_axis(d, data, AXIS_X, box, 0);
    PreparedAxis py = prepare_axis(d, data, AXIS_Y, box, 1);
    PreparedAxis pz = prepare_axis(d, data, AXIS_Z, box, 2);
    const Vector3 low = box->minimum, high = box->maximum;
    GraphObject* x_axis = finish_axis(display, drawable, px, point(0, low.y, low.z), true, 0, false);
    GraphObject* y_axis = finish_axis(display, drawable, py, point(low.x, 0, low.z), false, 0, false);
    // Built at the origin with its z values running along y; the matrix below moves it to its
    // place.
    GraphObject* z_axis = finish_axis(display, drawable, pz, point(0, 0), false, 1, true, true, 1);
    GraphObject* turned = create_display_list();  // walls, grids, X and Y axes
    const AxisData* xa = axis_of(x_axis);
    const AxisData* ya = axis_of(y_axis);
    const AxisData* za = axis_of(z_axis);
    auto wall = [&](const Vector3 (&c)[4], ColourSlot* colour) {
        GraphObject* polygon = create_polygon(line_style_by_index(2), 1, colour, marker_by_index(1),
                                              fill_pattern_by_index(1), current_graph_background(), nullptr);
        for (const Vector3& v : c) obj_add(polygon, create_point_3d(v.x, v.y, v.z, 0, 0, 0));
        obj_add(turned, polygon);
    };
    // The two walls stand at the high end of y and of x; the floor has no polygon of its own, only
    // grid lines.
    const Vector3 back_y[4] = {point(low.x, high.y, low.z), point(high.x, high.y, low.z),
                               point(high.x, high.y, high.z), point(low.x, high.y, high.z)};
    const Vector3 back_x[4] = {point(high.x, low.y, low.z), point(high.x, high.y, low.z),
                               point(high.x, high.y, high.z), point(high.x, low.y, high.z)};
    wall(back_y, xa->axis_colour);
    wall(back_x, ya->axis_colour);
    // Each axis's grid on the two of the floor and back walls that hold it.
    if (xa->flags & AXIS_GRID) {
        // Each X tick gives two lines that meet at the back edge: one across the floor, one up the
        // wall at the high end of y. The Y grid does the same with the other wall.
        add_grid(turned, x_axis, point(0, low.y, low.z), point(0, high.y, low.z), 0);
        add_grid(turned, x_axis, point(0, high.y, low.z), point(0, high.y, high.z), 0);
    }
    if (ya->flags & AXIS_GRID) {
        add_grid(turned, y_axis, point(low.x, 0, low.z), point(high.x, 0, low.z), 1);
        add_grid(turned, y_axis, point(high.x, 0, low.z), point(high.x, 0, high.z), 1);
    }
    if (za->flags & AXIS_GRID) {
        add_grid(turned, z_axis, point(low.x, high.y, 0), point(high.x, high.y, 0), 2);
        add_grid(turned, z_axis, point(high.x, low.y, 0), point(high.x, high.y, 0), 2);
    }
    // These axes were finished without titles, so the titles are added here, level and beside the
    // axis: to the right for X, to the left for Y.
    auto titled_axis = [&](GraphObject* axis, const AxisData* a, bool x) -> GraphObject* {
        if (text_is_empty(a->title)) return axis;
        GraphObject* title = create_text_block(0, 0, 1, 0, a->title, a->title_colour, a->title_family, a->title_style,
                                               a->title_size);
        return x ? attach(axis, title, 0.7, 0.5, 0.0, 0.5) : attach(axis, title, 0.3, 0.5, 1.0, 0.5);
    };
    obj_add(turned, titled_axis(x_axis, xa, true));
    obj_add(turned, titled_axis(y_axis, ya, false));
    // Sent once the list is complete and while the Z axis is still outside it, so that the
    // projection takes in the walls, grids and two axes but leaves the Z axis upright.
    send_message(turned, OBJ_VIEW3D, {box, static_cast<double>(f->theta), static_cast<double>(f->phi)});
    // The upright Z axis, scaled to the projected height of the z extent at
    // the front right corner.
    Vector3 bottom = point(high.x, low.y, low.z), top = point(high.x, low.y, high.z);
    // Both ends of the front right edge go through the same view as the list, so the Z axis can be
    // matched to where that edge lands.
    project_to_view(&bottom, box, &bottom, f->theta, f->phi);
    project_to_view(&top, box, &top, f->theta, f->phi);
    const double extent = static_cast<double>(high.z) - low.z;
    // A z range without extent would divide by 0, so it keeps the scale 1.
    const float scale = extent != 0 ? static_cast<float>((top.y - bottom.y) / extent) : 1.0f;
    // Shifts x to the projected corner and maps z values to page height. With z from 10 to 30 and
    // projected heights from -0.5 to 0.5 the scale is 0.05 and the offset -1.0, so 10 lands on
    // -0.5 and 30 on 0.5.
    Matrix2D m = {1.0f, 0.0f, bottom.x, 0.0f, scale, static_cast<float>(bottom.y - scale * low.z)};
    obj_transform(z_axis, &m);
    GraphObject* all = create_display_list();
    obj_add(all, turned);
    obj_add(all, z_axis);
    // The title is attached to both parts together, so it is centred over the walls and the Z
    // axis.
    GraphObject* link = create_link(all);
    send_message(link, OBJ_ATTACH, {chart_title(f), 0.5, 1.0, 0.5, 0.0});
    obj_add(f->list, link);
}

}  // namespace

// Builds the frame for the chart kind and takes over the legend: it is either placed in the frame
// or destroyed, so the caller must not use it afterwards. The box comes back with the ranges of
// the chosen ticks, and grid is null unless an axis drawn by xy_axes asked for one.
GraphObject* build_frame(Display* display, Drawable drawable, GraphDescription* d, DatasetData* data,
                         BoundingBox* box, GraphObject* legend, GraphObject** grid) {
    *grid = nullptr;
    const int kind = d->kind;
    FrameData* f = new_frame_data(d, kind == CHART_SURFACE ? 0 : kind == CHART_POLAR ? 2 : 1);
    switch (kind) {
    case CHART_PIE:
    case CHART_CONTROL:
    case 15:
        // These kinds have no axes here: the frame keeps its empty list and the box is not
        // changed.
        if (legend) obj_destroy(legend);
        break;
    case CHART_POLAR: polar_frame(display, drawable, d, data, box, f, legend); break;
    case CHART_SURFACE:
        if (legend) obj_destroy(legend);
        surface_frame(display, drawable, d, data, box, f);
        break;
    case CHART_CONTROL_LOWER: {
        if (legend) obj_destroy(legend);
        // The lower part takes its vertical axis from the auxiliary Y settings and carries no
        // title; the upper part below has the title and a hidden X axis.
        xy_axes(display, drawable, d, data, box, AXIS_YAUX, false, f->list, grid);
        // Drawn after xy_axes, because the outline has to follow the box as the ticks left it.
        obj_add(f->list, outline(box, slot_or_foreground(static_cast<int>(d->x_axis.axis_color))));
        break;
    }
    case CHART_CONTROL_UPPER: {
        if (legend) obj_destroy(legend);
        xy_axes(display, drawable, d, data, box, AXIS_Y, true, f->list, grid);
        obj_add(f->list, titled(outline(box, slot_or_foreground(static_cast<int>(d->x_axis.axis_color))), f,
                                nullptr, true));
        break;
    }
    default:
        xy_axes(display, drawable, d, data, box, AXIS_Y, false, f->list, grid);
        obj_add(f->list, titled(outline(box, slot_or_foreground(static_cast<int>(d->x_axis.axis_color))), f,
                                legend, true));
        break;
    }
    // The frame object owns the data from here on, and frame_destroy frees it.
    return create_object(nullptr, f, frame_func);
}
