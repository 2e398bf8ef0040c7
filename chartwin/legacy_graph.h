// Workbook graphs (numbers 1..100) read and changed in the terms of the
// legacy line format: its chart type, segment and line style codes, angles
// in degrees, switches as any non-zero value, and masks that say which
// fields of a record a call applies; and the graph viewers of a graph, found
// by its number. Every function takes the workbook and graph numbers first
// and returns 0 when the number is outside 1..100 or its slot is empty;
// otherwise 1, or the mask of the fields it applied.
#pragma once
#include <cstddef>

struct GraphWindow;
struct WorkbookWindow;

// Legacy chart types: 0 line (also scatter, area and any kind without a type
// of its own), 1 histogram, 2 bar (and stacked bar), 3 pie, 4 surface,
// 5 contour, 6 polar, 7 hi-lo (and box and control).
struct LegacyGraphAttributes {
    int type;
    int shade_type;        // 0 none, 1 directed light, 2 z height
    int live_redraw;
    int legend;
    int reserved;
    char* title;
    int title_font_style;  // 1 normal, 2 bold, 3 italic, 4 bold italic
};

enum LegacyGraphMask : int {
    LEGACY_GRAPH_TYPE = 0x01,
    LEGACY_GRAPH_SHADE = 0x02,
    LEGACY_GRAPH_LIVE_REDRAW = 0x04,
    LEGACY_GRAPH_LEGEND = 0x08,
    LEGACY_GRAPH_TITLE = 0x10,
    LEGACY_GRAPH_TITLE_STYLE = 0x20,
};

struct LegacyAxisAttributes {
    char* label;
    int label_font_style;
    int major_ticks;
    double minimum;
    double maximum;
    int log;
    int auto_tick;
    int auto_scale;
    int ticks_out;
    int exploded;
    int grid_lines;
};

enum LegacyAxisMask : int {
    LEGACY_AXIS_LABEL = 0x001,
    LEGACY_AXIS_LABEL_STYLE = 0x002,
    LEGACY_AXIS_TICKS = 0x004,
    LEGACY_AXIS_MIN = 0x008,
    LEGACY_AXIS_MAX = 0x010,
    LEGACY_AXIS_LOG = 0x020,
    LEGACY_AXIS_AUTO_TICK = 0x040,
    LEGACY_AXIS_AUTO_SCALE = 0x080,
    LEGACY_AXIS_TICKS_OUT = 0x100,
    LEGACY_AXIS_EXPLODED = 0x200,
    LEGACY_AXIS_GRID = 0x400,
};

// Segment: 0 no line, 1 line, 2 spline. Line style: 1 solid, 2 dotted,
// 3 dashed, 4 long dashed, 5 dot-dashed.
struct LegacyDatasetAttributes {
    char* x_range;
    char* y_range;
    char* z_range;
    int marker;
    int line_style;
    int segment;
    char* legend;
    int disabled;
};

enum LegacyDatasetMask : int {
    LEGACY_DATASET_X = 0x01,
    LEGACY_DATASET_Y = 0x02,
    LEGACY_DATASET_Z = 0x04,
    LEGACY_DATASET_MARKER = 0x08,
    LEGACY_DATASET_LINE_STYLE = 0x10,
    LEGACY_DATASET_SEGMENT = 0x20,
    LEGACY_DATASET_LEGEND = 0x40,
    LEGACY_DATASET_DISABLED = 0x80,
};

// Surface view angles in degrees.
struct LegacyViewAngles {
    double theta;
    double phi;
};

enum LegacyAngleMask : int { LEGACY_THETA = 0x1, LEGACY_PHI = 0x2 };

// A viewer's place and size in pixels.
struct LegacyViewerGeometry {
    int x;
    int y;
    int width;
    int height;
};

enum LegacyGeometryMask : int {
    LEGACY_VIEWER_X = 0x1,
    LEGACY_VIEWER_Y = 0x2,
    LEGACY_VIEWER_WIDTH = 0x4,
    LEGACY_VIEWER_HEIGHT = 0x8,
};

// The texts a getter hands out are new copies (QLmalloc) the caller frees
// with QLfree; a setter copies the texts it applies and never applies a null
// text.

int legacy_set_graph_attributes(int workbook, int graph, const LegacyGraphAttributes* attributes, int mask);
int legacy_get_graph_attributes(int workbook, int graph, LegacyGraphAttributes* attributes);
int legacy_set_x_axis(int workbook, int graph, const LegacyAxisAttributes* axis, int mask);
int legacy_set_y_axis(int workbook, int graph, const LegacyAxisAttributes* axis, int mask);
int legacy_set_z_axis(int workbook, int graph, const LegacyAxisAttributes* axis, int mask);
int legacy_get_x_axis(int workbook, int graph, LegacyAxisAttributes* axis);
int legacy_get_y_axis(int workbook, int graph, LegacyAxisAttributes* axis);
int legacy_get_z_axis(int workbook, int graph, LegacyAxisAttributes* axis);
// Data set 0..19; range texts are read relative to the current sheet.
int legacy_set_dataset(int workbook, int graph, int dataset, int current_sheet,
                       const LegacyDatasetAttributes* attributes, int mask);
int legacy_get_dataset(int workbook, int graph, int dataset, LegacyDatasetAttributes* attributes);
// Theta is applied within 1..89 degrees, phi within -89..-1.
int legacy_set_view_angles(int workbook, int graph, const LegacyViewAngles* angles, int mask);
int legacy_get_view_angles(int workbook, int graph, LegacyViewAngles* angles);

int legacy_redraw_graph(int workbook, int graph);
// Closes the first viewer showing the graph; 0 when there is none.
int legacy_close_viewer(int workbook, int graph);
// Prints the graph through the first viewer showing it with the workbook's
// printer settings: to the file of a non-empty path only, else to the
// printer. The third argument is not read. What printing returns: 0 without
// a viewer, for a path longer than the settings hold, or when the output
// cannot be opened.
int legacy_print_graph(int workbook, int graph, int unused, const char* path);
// Deletes the graph with its viewers and its image; a chart cell that showed
// it gives up its space to spill-over again.
int legacy_delete_graph(int workbook, int graph);
// A non-empty buffer names the graph (and retitles its viewer); an empty one
// receives the name, at most size - 1 bytes and the terminator.
int legacy_graph_name(int workbook, int graph, char* buffer, size_t size);
// A new workbook graph holding a copy of the graph, its number in *copy; 0
// when every slot is in use.
int legacy_copy_graph(int workbook, int graph, int* copy);
// 1 when a viewer shows the graph already, else what opening one gives.
int legacy_view_graph(int workbook, int graph);
// A new workbook graph from the defaults, its number in *graph; 0 when every
// slot is in use.
int legacy_new_graph(int workbook, int* graph);
// x and y place the viewer's shell; a width or height of at least 1 pixel
// resizes the graph (in the window's graph units) and a viewer showing it,
// which is opened again at the given place. The applied mask, 0 for none.
int legacy_set_viewer_geometry(int workbook, int graph, const LegacyViewerGeometry* geometry, int mask);
// The graph's size in pixels with x and y -1, or the place and size of the
// shell of a viewer showing it.
int legacy_get_viewer_geometry(int workbook, int graph, LegacyViewerGeometry* geometry);
// The window of the shell of the first viewer showing the graph, or 0.
unsigned long legacy_viewer_window(int workbook, int graph);
