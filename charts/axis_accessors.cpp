/*
 * Builds one constant table of getter and setter pointers for each of four axes and hands out the
 * table that matches an axis code. A caller looks the table up once, then calls through its
 * members, so the same code can serve X, Y, Z or the auxiliary Y axis. The tables hold no graph
 * state, only function addresses.
 */
#include "charts/axis_accessors.h"

#include "charts/axes.h"
#include "charts/graph_desc.h"

namespace {

// Pastes the axis name into each accessor name, so x turns the first pair into
// get_graph_x_auto_scale and set_graph_x_auto_scale. The initialiser is positional: its order must
// match the members of GraphAxisAccessors. Many neighbours share a signature, so swapping
// scale_min with scale_max would still compile and silently exchange the limits.
#define AXIS_FAMILY(a)                                                                                   \
    {get_graph_##a##_auto_scale,        set_graph_##a##_auto_scale,                                      \
     get_graph_##a##_scale_min,         set_graph_##a##_scale_min,                                       \
     get_graph_##a##_scale_max,         set_graph_##a##_scale_max,                                       \
     get_graph_##a##_axis_auto_tick,    set_graph_##a##_axis_auto_tick,                                  \
     get_graph_##a##_ticks,             set_graph_##a##_ticks,                                           \
     get_graph_##a##_minor_ticks,       set_graph_##a##_minor_ticks,                                     \
     get_graph_##a##_axis_log,          set_graph_##a##_axis_log,                                        \
     get_graph_##a##_tick_out,          set_graph_##a##_tick_out,                                        \
     get_graph_##a##_exploded,          set_graph_##a##_exploded,                                        \
     get_graph_##a##_axis_color,        set_graph_##a##_axis_color,                                      \
     get_graph_##a##_grid_lines,        set_graph_##a##_grid_lines,                                      \
     get_graph_##a##_grid_color,        set_graph_##a##_grid_color,                                      \
     get_graph_##a##_label,             set_graph_##a##_label,                                           \
     get_graph_##a##_label_font_family, set_graph_##a##_label_font_family,                               \
     get_graph_##a##_label_font_style,  set_graph_##a##_label_font_style,                                \
     get_graph_##a##_label_font_size,   set_graph_##a##_label_font_size,                                 \
     get_graph_##a##_label_color,       set_graph_##a##_label_color,                                     \
     get_graph_##a##_tick_font_family,  set_graph_##a##_tick_font_family,                                \
     get_graph_##a##_tick_font_style,   set_graph_##a##_tick_font_style,                                 \
     get_graph_##a##_tick_font_size,    set_graph_##a##_tick_font_size,                                  \
     get_graph_##a##_tick_color,        set_graph_##a##_tick_color}

const GraphAxisAccessors x_family = AXIS_FAMILY(x);
const GraphAxisAccessors y_family = AXIS_FAMILY(y);
const GraphAxisAccessors z_family = AXIS_FAMILY(z);
const GraphAxisAccessors yaux_family = AXIS_FAMILY(yaux);

#undef AXIS_FAMILY

}  // namespace

// The pointer refers to a table with static storage: it stays valid for the whole run and must not
// be freed.
const GraphAxisAccessors* graph_axis_accessors(int axis_code) {
    switch (axis_code) {
    case AXIS_X: return &x_family;
    case AXIS_Y: return &y_family;
    case AXIS_Z: return &z_family;
    case AXIS_YAUX: return &yaux_family;
    // AXIS_R (3) has no table and ends here, as does a code outside the enum, so test the result
    // before calling through it.
    default: return nullptr;
    }
}
