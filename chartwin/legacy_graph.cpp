/*
 * Gives callers access to workbook graphs through plain records and bit masks, translating chart
 * types, styles, switches and angles between the legacy codes and the values the graph keeps. A
 * setter tests the graph number, then handles the masked fields one after another and collects the
 * bits of those it passed on; a getter fills the whole record and hands out new copies of the
 * texts. The three axes share one setter and one getter that work through a table of accessors.
 * The viewer calls look up the graph's viewer through the main window of the workbook, so closing,
 * printing and measuring depend on one being open. The graph itself is the only state kept between
 * calls.
 */
#include "chartwin/legacy_graph.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "charts/axes.h"
#include "charts/axis_accessors.h"
#include "charts/graph_desc.h"
#include "charts/graph_slots.h"
#include "chartwin/graph_print_dialog.h"
#include "chartwin/graph_window.h"
#include "fileio/legacy_codes.h"
#include "model/page_setup.h"
#include "model/qlalloc.h"
#include "model/range_util.h"
#include "model/wb_options.h"
#include "window/mainform.h"
#include "window/motif-util.h"
#include "window/repaint.h"

namespace {

// The records hold angles in degrees and the graph holds radians; the view angle setter and getter
// convert with this value.
constexpr double PI = 3.141592653589793;

// The gate in front of every call that takes an existing graph number. The range is tested before
// the lookup, so a number outside 1..100 never reaches graph_by_number.
bool workbook_graph(int workbook, int graph) {
    return graph >= 1 && graph <= 100 && graph_by_number(workbook, graph) != nullptr;
}

// Turns a null text into an empty one, so the caller of a getter can treat each text field alike:
// read it, then free it.
char* copy_of(const char* text) { return QLstrdup(text ? text : ""); }

// A limit the float field of an axis can hold: not finite is refused, a
// magnitude beyond the float range is brought to its edge.
bool axis_limit(double value, float* out) {
    // Must come before the clamping: NaN fails both comparisons below and would be stored as it
    // is. On refusal *out keeps its old value. A finite 1e300 passes and becomes FLT_MAX.
    if (!std::isfinite(value)) return false;
    *out = static_cast<float>(value < -FLT_MAX ? -FLT_MAX : value > FLT_MAX ? FLT_MAX : value);
    return true;
}

// The result tells the caller which fields took effect, not merely which were asked for. With mask
// 0x005 (label and ticks), a label and major_ticks of 1, the label is set, the ticks are refused
// and 0x001 comes back. A refused field does not stop the ones after it.
int set_axis(int workbook, int graph, int code, const LegacyAxisAttributes* axis, int mask) {
    if (!workbook_graph(workbook, graph) || !axis) return 0;
    const GraphAxisAccessors* a = graph_axis_accessors(code);
    int applied = 0;
    if ((mask & LEGACY_AXIS_LABEL) && axis->label) {
        a->set_label(workbook, graph, axis->label);
        applied |= LEGACY_AXIS_LABEL;
    }
    if ((mask & LEGACY_AXIS_LABEL_STYLE) && axis->label_font_style >= 1 && axis->label_font_style <= 4) {
        a->set_label_font_style(workbook, graph, legacy_font_style(axis->label_font_style));
        applied |= LEGACY_AXIS_LABEL_STYLE;
    }
    if ((mask & LEGACY_AXIS_TICKS) && axis->major_ticks >= 2 && axis->major_ticks <= 255) {
        a->set_ticks(workbook, graph, axis->major_ticks);
        applied |= LEGACY_AXIS_TICKS;
    }
    // Shared by both limits; it is read only right after axis_limit has returned true and filled
    // it.
    float limit = 0;
    if ((mask & LEGACY_AXIS_MIN) && axis_limit(axis->minimum, &limit)) {
        a->set_scale_min(workbook, graph, limit);
        applied |= LEGACY_AXIS_MIN;
    }
    if ((mask & LEGACY_AXIS_MAX) && axis_limit(axis->maximum, &limit)) {
        a->set_scale_max(workbook, graph, limit);
        applied |= LEGACY_AXIS_MAX;
    }
    // The on/off fields have no invalid value, so unlike the fields above they need only their
    // mask bit. Each row ties a bit to its record field and to the setter of the chosen axis; a
    // further switch needs one more row here and its line in get_axis.
    const struct {
        int bit;
        int value;
        void (*set)(int, int, int);
    } switches[] = {
        {LEGACY_AXIS_LOG, axis->log, a->set_log},
        {LEGACY_AXIS_AUTO_TICK, axis->auto_tick, a->set_auto_tick},
        {LEGACY_AXIS_AUTO_SCALE, axis->auto_scale, a->set_auto_scale},
        {LEGACY_AXIS_TICKS_OUT, axis->ticks_out, a->set_tick_out},
        {LEGACY_AXIS_EXPLODED, axis->exploded, a->set_exploded},
        {LEGACY_AXIS_GRID, axis->grid_lines, a->set_grid_lines},
    };
    for (const auto& s : switches)
        if (mask & s.bit) {
            s.set(workbook, graph, legacy_switch(s.value));
            applied |= s.bit;
        }
    return applied;
}

// Takes no mask: every field is overwritten, including the label pointer, which is not freed
// first. A caller that reuses a record frees the old label before calling again. On a return of 0
// the record is untouched.
int get_axis(int workbook, int graph, int code, LegacyAxisAttributes* axis) {
    if (!workbook_graph(workbook, graph) || !axis) return 0;
    const GraphAxisAccessors* a = graph_axis_accessors(code);
    axis->label = copy_of(a->get_label(workbook, graph));
    axis->label_font_style = font_style_to_legacy(a->get_label_font_style(workbook, graph));
    axis->major_ticks = a->get_ticks(workbook, graph);
    axis->minimum = a->get_scale_min(workbook, graph);
    axis->maximum = a->get_scale_max(workbook, graph);
    axis->log = a->get_log(workbook, graph);
    axis->auto_tick = a->get_auto_tick(workbook, graph);
    axis->auto_scale = a->get_auto_scale(workbook, graph);
    axis->ticks_out = a->get_tick_out(workbook, graph);
    axis->exploded = a->get_exploded(workbook, graph);
    axis->grid_lines = a->get_grid_lines(workbook, graph);
    return 1;
}

// A range text as the data set keeps it: a reference in its canonical form
// seen from the current sheet, a range name as given; false for anything else.
bool store_range(int workbook, int graph, int dataset, int current_sheet, const char* text,
                 void (*set)(int, int, int, const char*)) {
    if (!text) return false;
    RangeRef range{};
    // A plain reference is tried first and rewritten, so different spellings of the same cells are
    // stored alike. Only a text that is no reference goes on to the name test below.
    if (parse_range(workbook, text, current_sheet, &range)) {
        const char* canonical = range_text(workbook, range, current_sheet);
        // Without a canonical text nothing is stored, and the caller leaves the bit out of its
        // mask.
        if (!canonical) return false;
        set(workbook, graph, dataset, canonical);
        return true;
    }
    // Only the success of this parse counts; the range it finds is dropped. Storing the text keeps
    // the data set tied to the name instead of the cells it stands for at the moment.
    if (!parse_range_or_name(workbook, text, current_sheet, &range)) return false;
    set(workbook, graph, dataset, text);
    return true;
}

}  // namespace

// Fields are applied independently, so a refused type still lets the title through. The reserved
// field is not read.
int legacy_set_graph_attributes(int workbook, int graph, const LegacyGraphAttributes* attributes, int mask) {
    if (!workbook_graph(workbook, graph) || !attributes) return 0;
    int applied = 0;
    if ((mask & LEGACY_GRAPH_TYPE) && attributes->type >= 0 && attributes->type <= 7) {
        const int kind = legacy_graph_kind(attributes->type);
        // Setting the type the graph already has changes nothing, which spares the segment and
        // histogram settings of its data sets. The bit is reported as applied all the same.
        if (kind != get_graph_type(workbook, graph)) {
            set_graph_type(workbook, graph, kind);
            // A change to line or bar also brings every data set into step: segment type 0 for
            // line, 2 for bar, and the histogram setting off. The other kinds leave the data sets
            // as they are.
            if (kind == CHART_LINE || kind == CHART_BAR) {
                set_all_datasets_segment_type(workbook, graph, kind == CHART_LINE ? 0 : 2);
                set_all_datasets_histogram(workbook, graph, 0);
            }
        }
        applied |= LEGACY_GRAPH_TYPE;
    }
    if ((mask & LEGACY_GRAPH_SHADE) && attributes->shade_type >= 0 && attributes->shade_type <= 2) {
        // The record has one shade type but the graph keeps one per data set, so the value goes to
        // all of them.
        for (int dataset = 0; dataset < GRAPH_DATASETS; ++dataset)
            set_dataset_shade_type(workbook, graph, dataset, attributes->shade_type);
        applied |= LEGACY_GRAPH_SHADE;
    }
    if (mask & LEGACY_GRAPH_LIVE_REDRAW) {
        set_graph_live_redraw(workbook, graph, legacy_switch(attributes->live_redraw));
        applied |= LEGACY_GRAPH_LIVE_REDRAW;
    }
    if (mask & LEGACY_GRAPH_LEGEND) {
        set_graph_legend(workbook, graph, legacy_switch(attributes->legend));
        applied |= LEGACY_GRAPH_LEGEND;
    }
    if ((mask & LEGACY_GRAPH_TITLE) && attributes->title) {
        set_graph_title(workbook, graph, attributes->title);
        applied |= LEGACY_GRAPH_TITLE;
    }
    if ((mask & LEGACY_GRAPH_TITLE_STYLE) && attributes->title_font_style >= 1 && attributes->title_font_style <= 4) {
        set_graph_title_font_style(workbook, graph, legacy_font_style(attributes->title_font_style));
        applied |= LEGACY_GRAPH_TITLE_STYLE;
    }
    return applied;
}

int legacy_get_graph_attributes(int workbook, int graph, LegacyGraphAttributes* attributes) {
    if (!workbook_graph(workbook, graph) || !attributes) return 0;
    attributes->type = graph_kind_to_legacy(get_graph_type(workbook, graph));
    // Data set 0 speaks for the whole graph; that matches what the setter wrote as long as no data
    // set was shaded separately since.
    attributes->shade_type = get_dataset_shade_type(workbook, graph, 0);
    attributes->live_redraw = get_graph_live_redraw(workbook, graph);
    attributes->legend = get_graph_legend(workbook, graph);
    attributes->reserved = 0;
    attributes->title = copy_of(get_graph_title(workbook, graph));
    attributes->title_font_style = font_style_to_legacy(get_graph_title_font_style(workbook, graph));
    return 1;
}

// The six axis calls differ only in the axis code they pass on; the checks on graph number and
// record are made in set_axis and get_axis.
int legacy_set_x_axis(int workbook, int graph, const LegacyAxisAttributes* axis, int mask) {
    return set_axis(workbook, graph, AXIS_X, axis, mask);
}
int legacy_set_y_axis(int workbook, int graph, const LegacyAxisAttributes* axis, int mask) {
    return set_axis(workbook, graph, AXIS_Y, axis, mask);
}
int legacy_set_z_axis(int workbook, int graph, const LegacyAxisAttributes* axis, int mask) {
    return set_axis(workbook, graph, AXIS_Z, axis, mask);
}
int legacy_get_x_axis(int workbook, int graph, LegacyAxisAttributes* axis) {
    return get_axis(workbook, graph, AXIS_X, axis);
}
int legacy_get_y_axis(int workbook, int graph, LegacyAxisAttributes* axis) {
    return get_axis(workbook, graph, AXIS_Y, axis);
}
int legacy_get_z_axis(int workbook, int graph, LegacyAxisAttributes* axis) {
    return get_axis(workbook, graph, AXIS_Z, axis);
}

// The segment has to be handled before the line style, because the line style step depends on what
// the segment step left in the graph.
int legacy_set_dataset(int workbook, int graph, int dataset, int current_sheet,
                       const LegacyDatasetAttributes* attributes, int mask) {
    if (!workbook_graph(workbook, graph) || !attributes || dataset < 0 || dataset >= GRAPH_DATASETS) return 0;
    int applied = 0;
    const struct {
        int bit;
        const char* text;
        void (*set)(int, int, int, const char*);
    } ranges[] = {
        {LEGACY_DATASET_X, attributes->x_range, set_dataset_x_range},
        {LEGACY_DATASET_Y, attributes->y_range, set_dataset_y_range},
        {LEGACY_DATASET_Z, attributes->z_range, set_dataset_z_range},
    };
    // Each range stands alone: a text that does not parse loses its own bit and leaves the stored
    // range as it was, while the others are still applied.
    for (const auto& r : ranges)
        if ((mask & r.bit) && store_range(workbook, graph, dataset, current_sheet, r.text, r.set)) applied |= r.bit;
    if ((mask & LEGACY_DATASET_MARKER) && attributes->marker >= 0 && attributes->marker <= 5) {
        set_dataset_marker(workbook, graph, dataset, attributes->marker);
        applied |= LEGACY_DATASET_MARKER;
    }
    // The graph has no segment type for "no line"; it is expressed as line style 1. So segment 0
    // writes the line style, while 1 and 2 write segment types 0 and 1.
    if ((mask & LEGACY_DATASET_SEGMENT) && attributes->segment >= 0 && attributes->segment <= 2) {
        if (attributes->segment == 0)
            set_dataset_line_style(workbook, graph, dataset, 1);
        else
            set_dataset_segment_type(workbook, graph, dataset, attributes->segment - 1);
        applied |= LEGACY_DATASET_SEGMENT;
    }
    // After a segment of 0 in the same call, a line style applied on top would bring the line
    // back. Segment 0 with line style 2 and both bits set therefore returns 0x20 without 0x10.
    if ((mask & LEGACY_DATASET_LINE_STYLE) && attributes->line_style >= 1 && attributes->line_style <= 5 &&
        !((applied & LEGACY_DATASET_SEGMENT) && get_dataset_line_style(workbook, graph, dataset) == 1)) {
        set_dataset_line_style(workbook, graph, dataset, legacy_line_style(attributes->line_style));
        applied |= LEGACY_DATASET_LINE_STYLE;
    }
    if ((mask & LEGACY_DATASET_LEGEND) && attributes->legend) {
        set_dataset_legend(workbook, graph, dataset, attributes->legend);
        applied |= LEGACY_DATASET_LEGEND;
    }
    if (mask & LEGACY_DATASET_DISABLED) {
        set_dataset_disabled(workbook, graph, dataset, legacy_switch(attributes->disabled));
        applied |= LEGACY_DATASET_DISABLED;
    }
    return applied;
}

int legacy_get_dataset(int workbook, int graph, int dataset, LegacyDatasetAttributes* attributes) {
    if (!workbook_graph(workbook, graph) || !attributes || dataset < 0 || dataset >= GRAPH_DATASETS) return 0;
    attributes->x_range = copy_of(get_dataset_x_range(workbook, graph, dataset));
    attributes->y_range = copy_of(get_dataset_y_range(workbook, graph, dataset));
    attributes->z_range = copy_of(get_dataset_z_range(workbook, graph, dataset));
    attributes->legend = copy_of(get_dataset_legend(workbook, graph, dataset));
    attributes->marker = get_dataset_marker(workbook, graph, dataset);
    const int style = get_dataset_line_style(workbook, graph, dataset);
    // The reverse of the setter's rule: line style 1 reads as segment 0 whatever segment type is
    // stored, and any other style lets the segment type decide.
    attributes->segment = style == 1 ? 0 : fill_type_to_legacy(get_dataset_segment_type(workbook, graph, dataset));
    attributes->line_style = line_style_to_legacy(style);
    attributes->disabled = get_dataset_disabled(workbook, graph, dataset);
    return 1;
}

int legacy_set_view_angles(int workbook, int graph, const LegacyViewAngles* angles, int mask) {
    if (!workbook_graph(workbook, graph) || !angles) return 0;
    int applied = 0;
    // Values out of range are refused, not brought to the edge, and NaN fails the comparisons too.
    // A theta of 30 is stored as about 0.5236.
    if ((mask & LEGACY_THETA) && angles->theta >= 1 && angles->theta <= 89) {
        set_graph_theta(workbook, graph, static_cast<float>(angles->theta * PI / 180));
        applied |= LEGACY_THETA;
    }
    if ((mask & LEGACY_PHI) && angles->phi >= -89 && angles->phi <= -1) {
        set_graph_phi(workbook, graph, static_cast<float>(angles->phi * PI / 180));
        applied |= LEGACY_PHI;
    }
    return applied;
}

int legacy_get_view_angles(int workbook, int graph, LegacyViewAngles* angles) {
    if (!workbook_graph(workbook, graph) || !angles) return 0;
    // The graph keeps the angle as a float, so a value set as 30 can come back slightly off;
    // compare with a tolerance.
    angles->theta = get_graph_theta(workbook, graph) * 180 / PI;
    angles->phi = get_graph_phi(workbook, graph) * 180 / PI;
    return 1;
}

// The attribute, axis, data set and angle setters contain no redraw call of their own, so a caller
// can make several changes and then call this once.
int legacy_redraw_graph(int workbook, int graph) {
    if (!workbook_graph(workbook, graph)) return 0;
    redraw_graph(workbook, graph);
    return 1;
}

int legacy_close_viewer(int workbook, int graph) {
    if (!workbook_graph(workbook, graph)) return 0;
    GraphWindow* viewer = find_graph_viewer(window_by_workbook(workbook), graph);
    if (!viewer) return 0;
    close_graph_window(viewer);
    return 1;
}

int legacy_print_graph(int workbook, int graph, int, const char* path) {
    if (!workbook_graph(workbook, graph)) return 0;
    GraphWindow* viewer = find_graph_viewer(window_by_workbook(workbook), graph);
    if (!viewer) return 0;
    // A local copy: the path and destination chosen below are meant for this one job and are not
    // written back to the workbook's setup here.
    PrinterSettings settings{};
    get_print_setup(workbook, &settings);
    if (path && *path) {
        // A path cut to fit would name another file.
        if (strlen(path) >= sizeof settings.output_path) return 0;
        // The length test above has kept one byte for the terminator, so nothing is cut here.
        snprintf(settings.output_path, sizeof settings.output_path, "%s", path);
        settings.destination = 1;
    } else {
        // Replaces the destination from the workbook's setup, so a call without a path goes to the
        // printer even if the setup says file.
        settings.destination = 0;
    }
    return print_graph_window(viewer, &settings);
}

int legacy_delete_graph(int workbook, int graph) {
    if (!workbook_graph(workbook, graph)) return 0;
    delete_graph_everywhere(workbook, graph);
    return 1;
}

int legacy_graph_name(int workbook, int graph, char* buffer, size_t size) {
    if (!workbook_graph(workbook, graph) || !buffer || size == 0) return 0;
    // The first byte decides the direction, so a caller who wants to read the name must clear it
    // beforehand. For the same reason a graph cannot be given an empty name through this call.
    if (buffer[0]) {
        // The name ends at the terminator or at the end of the buffer.
        const std::string name(buffer, strnlen(buffer, size));
        set_graph_name(workbook, graph, name.c_str());
        if (GraphWindow* viewer = find_graph_viewer(window_by_workbook(workbook), graph))
            set_shell_title(viewer->shell, get_graph_name(workbook, graph));
        return 1;
    }
    const char* name = get_graph_name(workbook, graph);
    if (!name) name = "";
    // Size is at least 1 here, so the subtraction cannot wrap around. With a size of 8 the name
    // "Quarterly" comes back as "Quarter".
    const size_t length = std::min(strlen(name), size - 1);
    memcpy(buffer, name, length);
    buffer[length] = '\0';
    return 1;
}

int legacy_copy_graph(int workbook, int graph, int* copy) {
    if (!workbook_graph(workbook, graph)) return 0;
    // The slot is taken before anything is copied; when there is none, *copy stays as it was. The
    // pointer may be null if the caller does not need the number.
    const int target = new_graph(workbook);
    if (!target) return 0;
    copy_graph(workbook, graph, workbook, target);
    if (copy) *copy = target;
    return 1;
}

int legacy_view_graph(int workbook, int graph) {
    if (!workbook_graph(workbook, graph)) return 0;
    // Keeps repeated calls from using up a further viewer record for the same graph.
    if (find_graph_viewer(window_by_workbook(workbook), graph)) return 1;
    return open_viewer_on_graph(workbook, graph);
}

// There is no graph to check yet, so this is the one call that passes the workbook number straight
// on without the usual gate.
int legacy_new_graph(int workbook, int* graph) {
    const int made = new_graph(workbook);
    if (!made) return 0;
    if (graph) *graph = made;
    return 1;
}

int legacy_set_viewer_geometry(int workbook, int graph, const LegacyViewerGeometry* geometry, int mask) {
    if (!workbook_graph(workbook, graph) || !geometry) return 0;
    // The position bits count as applied from the start, with no check on the values; they take
    // effect only if a viewer is found below.
    int applied = mask & (LEGACY_VIEWER_X | LEGACY_VIEWER_Y);
    // The size goes into the graph in the window's units; without a window
    // there are none to measure it in.
    const int char_width = graph_char_width(workbook), line_height = graph_line_height(workbook);
    // The graph stores its width in character widths and its height in line heights: 400 pixels at
    // a character width of 8 become 50.0. The test for a positive unit also prevents a division by
    // zero.
    if ((mask & LEGACY_VIEWER_WIDTH) && geometry->width >= 1 && char_width > 0) {
        set_graph_width(workbook, graph, static_cast<float>(geometry->width) / static_cast<float>(char_width));
        applied |= LEGACY_VIEWER_WIDTH;
    }
    if ((mask & LEGACY_VIEWER_HEIGHT) && geometry->height >= 1 && line_height > 0) {
        set_graph_height(workbook, graph, static_cast<float>(geometry->height) / static_cast<float>(line_height));
        applied |= LEGACY_VIEWER_HEIGHT;
    }
    if (!applied) return 0;
    redraw_graph(workbook, graph);
    WorkbookWindow* window = window_by_workbook(workbook);
    // Opening sizes a window to its graph, so closing and opening again is what brings the new
    // size to the viewer. A request for the position alone takes the same path.
    if (GraphWindow* viewer = find_graph_viewer(window, graph)) {
        close_graph_window(viewer);
        open_viewer_on_graph(workbook, graph);
        // Looked up again because opening takes any free record, which need not be the one just
        // closed, and because it may have failed; then there is no shell to move.
        if (GraphWindow* reopened = find_graph_viewer(window, graph)) {
            if (applied & LEGACY_VIEWER_X) XtVaSetValues(reopened->shell, XmNx, geometry->x, nullptr);
            if (applied & LEGACY_VIEWER_Y) XtVaSetValues(reopened->shell, XmNy, geometry->y, nullptr);
        }
    }
    return applied;
}

int legacy_get_viewer_geometry(int workbook, int graph, LegacyViewerGeometry* geometry) {
    if (!workbook_graph(workbook, graph) || !geometry) return 0;
    // These values stand unless a realized viewer can be measured, so x and y of -1 tell the
    // caller that the size was worked out from the graph.
    geometry->x = -1;
    geometry->y = -1;
    // Adding 0.5 before the cut rounds to the nearest pixel, which undoes the division in the
    // setter: 33.4 units of 7 pixels make 233.8 and give 234, not 233.
    geometry->width = static_cast<int>(get_graph_width(workbook, graph) * graph_char_width(workbook) + 0.5);
    geometry->height = static_cast<int>(get_graph_height(workbook, graph) * graph_line_height(workbook) + 0.5);
    GraphWindow* viewer = find_graph_viewer(window_by_workbook(workbook), graph);
    if (viewer && viewer->shell && XtIsRealized(viewer->shell)) {
        Display* display = XtDisplay(viewer->shell);
        // Sends the waiting requests and waits until the server has processed them, so a move or
        // resize requested just before is not missed.
        XSync(display, False);
        XWindowAttributes attributes;
        Window child = 0;
        int x = 0, y = 0;
        // The attributes give a position relative to the parent, which is often a window manager's
        // frame, so the shell's corner is translated to the root window instead. Both calls must
        // succeed before any field is replaced; place and size thus come from the same source.
        if (XGetWindowAttributes(display, XtWindow(viewer->shell), &attributes) &&
            XTranslateCoordinates(display, XtWindow(viewer->shell), attributes.root, 0, 0, &x, &y, &child)) {
            geometry->x = x;
            geometry->y = y;
            geometry->width = attributes.width;
            geometry->height = attributes.height;
        }
    }
    return 1;
}

// The id belongs to the viewer's shell, not to the graph. Closing only unmaps the shell and frees
// its record for reuse, so an id kept from earlier may later show another graph; ask again after a
// viewer was closed or reopened.
unsigned long legacy_viewer_window(int workbook, int graph) {
    if (!workbook_graph(workbook, graph)) return 0;
    GraphWindow* viewer = find_graph_viewer(window_by_workbook(workbook), graph);
    if (!viewer || !viewer->shell || !XtIsRealized(viewer->shell)) return 0;
    return XtWindow(viewer->shell);
}
