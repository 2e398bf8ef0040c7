// The chart builders, one per family of chart kinds, and the plots of one
// data set: the xy family (lines, areas, bars, stacked bars, scatter, hi-lo,
// box, histogram and polar charts) with their markers and stacked legends,
// pies laid out in a grid, the two-part control chart, and surface and
// contour charts with the contour level legend.
#pragma once
#include <X11/Xlib.h>

#include "charts/graph_object.h"

struct BoundingBox;
struct GraphDescription;
struct GraphValue;
struct DatasetData;

// Kinds 0, 3, 4, 5, 6, 8, 9, 13 and 14 (and the lower part of a control
// chart, kind 11).
GraphObject* build_xy_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_pie_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_surface_chart(Display* display, Drawable drawable, GraphDescription* description);
GraphObject* build_contour_chart(Display* display, Drawable drawable, GraphDescription* description);
// Kind 10: the xy machinery run as kinds 11 and 12; the description reads
// kind 10 again afterwards, whatever the build reported.
GraphObject* build_control_chart(Display* display, Drawable drawable, GraphDescription* description);

// The plot and legend entry of a data set of the xy family: bars when the
// data set is drawn as bars, lines otherwise (the old ones destroyed).
void build_dataset_plot(DatasetData* data);
// The pie of a data set in unit coordinates (centre 0, 0, radius 1), with
// its slice labels and its legend text underneath, as the data set's plot.
void build_pie_dataset(DatasetData* data);
// The markers of a data set that lie within the data box (give or take a
// thousandth of its size), added to the list (made on the first marker);
// the list, or null when it is still empty.
GraphObject* build_marker_plot(DatasetData* data, GraphObject* markers, const BoundingBox* box);
// The smallest spacing of the non-empty values: 1 for fewer than two or
// none below 1e37.
double smallest_gap(const GraphValue* values, int count);
// The horizontal shift of a data set's bars, lines and markers when it is
// skewed among the data sets in use; 0 otherwise.
double skew_offset(const DatasetData* data);
// A legend entry (swatch or line sample with the legend text beside it),
// or the null object when the legend is off or the X range has no values.
GraphObject* bar_legend_entry(DatasetData* data);
GraphObject* line_legend_entry(DatasetData* data);
// The pies of the data sets with labels in rows of per_row, side by side,
// rows one under the other; the data sets without labels are destroyed.
// The null object when no pie remains.
GraphObject* pie_grid(GraphObject** datasets, int count, int per_row);
// Sends the levels of the Z ticks to the contour surface of data set 0 and,
// with its legend on, makes its legend one entry per band, lowest first.
void contour_levels(GraphDescription* description, DatasetData* data, const BoundingBox* box);
